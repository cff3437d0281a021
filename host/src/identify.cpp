#include "sf/host/identify.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>

#include "sf/host/document.hpp"

namespace sf::host {

namespace {

using namespace std::string_view_literals;

// Up to eight FileIds, best first.
struct Ids {
  std::array<uint16_t, 8> v{};
  size_t n = 0;
  constexpr Ids(std::initializer_list<uint16_t> ids) {
    for (uint16_t id : ids) {
      if (n < v.size()) v[n++] = id;
    }
  }
  constexpr const uint16_t* begin() const { return v.data(); }
  constexpr const uint16_t* end() const { return v.data() + n; }
};

// First bytes: `bytes` at `offset` suggest `ids`. Rows may name types no
// plug-in reads yet: a file that fits them is then refused with what its
// first bytes suggest, and no type that takes any data claims it.
// `also` at `alsoOffset` must fit too when given; a `final` row that fits
// ends the look at the rows after it.
struct SignatureRow {
  uint16_t offset;
  std::string_view bytes;
  Ids ids;
  uint16_t alsoOffset = 0;
  std::string_view also = {};
  bool final = false;
};

constexpr SignatureRow kSignatures[] = {
    {0, "\xFF\xFE"sv, {4003}},
    {0, "\xFE\xFF"sv, {4003}},
    {0, "{\\rtf"sv, {1028}},
    {0, "SuperCalc90b"sv, {1410}},
    // Access databases: their header's name at 4.
    {4, "Standard Jet DB"sv, {1218}},
    {0, "\x31\xBE\x00\x00"sv, {1000, 1001, 1076, 1047}},
    {0, "\x32\xBE\x00\x00"sv, {1000, 1001, 1076, 1047}},
    // Works for Windows 3.0 keeps its documents in the stream "MN0" of a
    // compound file: the spreadsheet plug-in (1426) refuses a word
    // processor's "MN0", and 1068 would read one with the Works for
    // Windows 2.0 character map.
    // A presentation store is the stream "PP40" of a compound file; every
    // other type refuses such a file, and 1538 refuses one without it.
    {0, "\xD0\xCF\x11\xE0"sv, {1082, 1094, 1424, 1426, 1093, 1068, 1538}},
    {0, "\xED\xDE\xAD\x0B"sv, {1538}},
    // Works for DOS and Windows 2.0: byte 0 below 6 and byte 1 0xFE.
    {0, "\x00\xFE"sv, {1048, 1049, 1068}},
    {0, "\x01\xFE"sv, {1048, 1049, 1068}},
    {0, "\x02\xFE"sv, {1048, 1049, 1068}},
    {0, "\x03\xFE"sv, {1048, 1049, 1068}},
    {0, "\x04\xFE"sv, {1048, 1049, 1068}},
    {0, "\x05\xFE"sv, {1048, 1049, 1068}},
    // Word for Windows 1 and 2; Word for the Macintosh 4 and 5, also behind
    // a 128-byte Macintosh file header.
    {0, "\x9B\xA5"sv, {1054}},
    {0, "\xDB\xA5"sv, {1065}},
    // Word for Windows 6 outside a compound file.
    {0, "\xDC\xA5"sv, {1082}},
    {0, "\xFE\x37\x00\x1C"sv, {1030}},
    {128, "\xFE\x37\x00\x1C"sv, {1030}},
    {0, "\xFE\x37\x00\x23"sv, {1073}},
    {128, "\xFE\x37\x00\x23"sv, {1073}},
    // Works for the Macintosh word processor behind a MacBinary header: the
    // Macintosh file type and creator the header keeps at 65. (The data fork
    // alone has no first bytes of its own.)
    {65, "AWWPPSI2"sv, {1060}},
    // WordPerfect: product 1, type 10 at 8 and 9, major version 0 (5.x,
    // minor 0 for 5.0) or 2 (6.x, minor 0 for 6.0) at 10.
    // WordPerfect for the Macintosh: file type 0x2C at 9, major version 2
    // (2.x) or 3 and 4 (3.x) at 10; also behind a MacBinary header.
    {0, "\xFFWPC"sv, {1059}, 9, "\x2C\x02"sv, true},
    {0, "\xFFWPC"sv, {1080}, 9, "\x2C\x03"sv, true},
    {0, "\xFFWPC"sv, {1080}, 9, "\x2C\x04"sv, true},
    {128, "\xFFWPC"sv, {1059}, 137, "\x2C\x02"sv, true},
    {128, "\xFFWPC"sv, {1080}, 137, "\x2C\x03"sv, true},
    {128, "\xFFWPC"sv, {1080}, 137, "\x2C\x04"sv, true},
    // WordPerfect Graphics 2: product 1, file type 0x16, major version 2
    // (a WordPerfect 6 document has a 2 there too, with type 10).
    {0, "\xFFWPC"sv, {1527}, 8, "\x01\x16\x02"sv, true},
    // WordPerfect Graphics 1: file type 0x16, major version 1.
    {0, "\xFFWPC"sv, {1507}, 9, "\x16\x01"sv, true},
    {0, "\xFFWPC"sv, {1005}, 9, "\x0A\x00\x00"sv, true},
    {0, "\xFFWPC"sv, {1038}, 9, "\x0A\x00"sv, true},
    {0, "\xFFWPC"sv, {1075}, 9, "\x0A\x02\x00"sv, true},
    {0, "\xFFWPC"sv, {1097}, 9, "\x0A\x02"sv, true},
    // ZIP: a local header, or the spanning marker of a spanned archive's
    // disk; a program whose archive follows its code is a self-extractor
    // first (its plug-in finds the archive at the offsets it knows), then
    // an executable.
    // Charts (versions 3 and 2) and presentations of the presentation
    // graphics program: the identifier decides.
    {0, "HGB3"sv, {1523}},
    {0, "Falc"sv, {1524}},
    {0, "HGB1"sv, {1525}},
    {0, "PK\x03\x04"sv, {1802}},
    {0, "PK\x07\x08"sv, {1802}},
    {0, "MZ"sv, {1803, 1800}},
    // Windows metafiles: the placeable header's key, or a plain metafile
    // header (memory or disk type, 9 words, version 1 or 3).
    {0, "\xD7\xCD\xC6\x9A"sv, {1508}},
    {0, "\x01\x00\x09\x00\x00\x03"sv, {1508}},
    {0, "\x02\x00\x09\x00\x00\x03"sv, {1508}},
    {0, "\x01\x00\x09\x00\x00\x01"sv, {1508}},
    {0, "\x02\x00\x09\x00\x00\x01"sv, {1508}},
    // Freelance presentations: "DEBR" at 4 and "CHAG" at 26 after the
    // first word 0x0100.
    {0, "\x00\x01"sv, {1526}, 4, "DEBR"sv},
    // Lotus PIC graphs test nothing: these are the bytes they are known to
    // begin with (other formats name their files .pic too).
    {0, "\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00"sv, {1509}},
    // Plotter files: an initialisation first, or HP-GL/2 inside a printer
    // job; only where the name suggests nothing else (kSignatureUnlessNamed).
    {0, "IN;"sv, {1522}},
    {0, "\x1B" "E\x1B%"sv, {1522}},
    // Ami Pro: the head's first tag.
    {0, "[ver]"sv, {1057}},
    // Worksheets of records: a BOF of two bytes and its version (Works for
    // DOS when the second record is 0x5405), or the first record of the
    // Works for Windows spreadsheets.
    {0, "\x00\x00\x02\x00\x04\x04"sv, {1407}, 6, "\x05\x54\x02\x00"sv, true},
    {0, "\x00\x00\x02\x00\x04\x04"sv, {1401}},
    {0, "\x00\x00\x02\x00\x05\x04"sv, {1400}},
    {0, "\x00\x00\x02\x00\x06\x04"sv, {1402}},
    {0, "\x00\x00\x02\x00\x20\x51"sv, {1412}},
    {0, "\x00\x00\x02\x00\x21\x51"sv, {1411}},
    {0, "\x20\x54\x02\x00"sv, {1418}},
    {0, "\xFF\x00\x02\x00"sv, {1426}},
    {0, "\xFF\x54\x02\x00"sv, {1426}},
    // Release 3 to 5 worksheets: a BOF of 26 bytes, version 0x1000 (release
    // 3) or 0x1002 (Windows releases 4 and 5).
    {0, "\x00\x00\x1A\x00\x00\x10"sv, {1403}},
    {0, "\x00\x00\x1A\x00\x02\x10"sv, {1421}},
    // Quattro Pro for Windows notebooks: a BOF of 2 bytes, version 0x1001.
    {0, "\x00\x00\x02\x00\x01\x10"sv, {1420}},
    // First Choice spreadsheets: 0C 'J' 'E' 'D' at offset 8.
    {8, "\x0C" "JED"sv, {1414}},
    {8, "\x0C" "GERBILDB"sv, {1214}},
    // Professional Plan worksheets: a first record of type 6 and length 12.
    {0, "\x06\x00\x0C\x00"sv, {1413}},
    // Excel worksheets of levels 2 to 4 by their BOF (version, then the
    // document type at 6: 0x20 for a chart document); level 5 workbooks
    // are compound files.
    {0, "\x09\x00\x04\x00"sv, {1529}, 6, "\x20\x00"sv, true},
    {0, "\x09\x00\x04\x00"sv, {1405}},
    {0, "\x09\x02\x06\x00"sv, {1530}, 6, "\x20\x00"sv, true},
    {0, "\x09\x02\x06\x00"sv, {1415}},
    {0, "\x09\x04\x06\x00"sv, {1531}, 6, "\x20\x00"sv, true},
    {0, "\x09\x04\x06\x00"sv, {1419}},
    // Bitmaps: OS/2 first when the information header is a core (12) or an
    // OS/2 2.x (64) one; icons and cursors by their directory's type and an
    // image count below 256 (a worksheet's first record begins as a
    // cursor's directory does).
    {0, "BM"sv, {1514}, 14, "\x0C\x00\x00\x00"sv, true},
    {0, "BM"sv, {1514}, 14, "\x40\x00\x00\x00"sv, true},
    {0, "BM"sv, {1500}, 0, {}, true},
    {0, "\x00\x00\x01\x00"sv, {1515}, 5, "\x00"sv},
    {0, "\x00\x00\x02\x00"sv, {1516}, 5, "\x00"sv},
    // MacPaint behind a MacBinary header: the file type at 65.
    {65, "PNTG"sv, {1518}},
    // Macintosh pictures: the version opcode behind the 512-byte header and
    // the picture's size and frame (version 2: the word opcode 0x0011 and
    // the version word 0x02FF), also behind a MacBinary header.
    {522, "\x00\x11\x02\xFF"sv, {1506}},
    {522, "\x11\x01"sv, {1510}},
    {650, "\x00\x11\x02\xFF"sv, {1506}, 65, "PICT"sv},
    {650, "\x11\x01"sv, {1510}, 65, "PICT"sv},
    // PCX: the manufacturer byte 10 and a version of 0, 2, 3, 4 or 5; DCX:
    // its identifier.
    // TIFF in either byte order, BigTIFF (refused by the plug-in with a
    // report), and a TIFF carried at the offset named at 20.
    {0, "II*\0"sv, {1501}},
    {0, "MM\0*"sv, {1501}},
    {0, "II+\0"sv, {1501}},
    {0, "MM\0+"sv, {1501}},
    {0, "\xC5\xD0\xD3\xC6"sv, {1504}},
    // JPEG (JFIF) by its start of image and a marker, or behind a MacBinary
    // header by its file type and creator.
    {0, "\xFF\xD8\xFF"sv, {1535}},
    {65, "JPEG8BIM"sv, {1535}},
    {0, "\x0A\x00"sv, {1502}},
    {0, "\x0A\x02"sv, {1502}},
    {0, "\x0A\x03"sv, {1502}},
    {0, "\x0A\x04"sv, {1502}},
    {0, "\x0A\x05"sv, {1502}},
    {0, "\xB1\x68\xDE\x3A"sv, {1539}},
    {0, "GIF87a"sv, {1503}},
    {0, "GIF89a"sv, {1503}},
    // WordStar 5 to 7: the release's header sequence at 0 (its release byte
    // after a length of 0x7D).
    {0, "\x1D\x7D\x00\x00\x50"sv, {1002}},
    {0, "\x1D\x7D\x00\x00\x60"sv, {1050}},
    {0, "\x1D\x7D\x00\x00\x70"sv, {1067}},
    // MacWrite II: the words 46, 46 at 0, also behind a MacBinary header of
    // its type and creator.
    {0, "\x00\x2E\x00\x2E"sv, {1032}},
    {128, "\x00\x2E\x00\x2E"sv, {1032}, 65, "MW2DMWII"sv},
    // Professional Write and its relatives: "GERBILDOC" at 9 (version 3
    // when the byte at 18 is '3'), or a mark at 641 with the version at 649.
    {9, "GERBILDOC"sv, {1058}, 18, "3"sv, true},
    {9, "GERBILDOC"sv, {1017}},
    {641, "IBM   "sv, {1016}},
    {641, "WRD PC"sv, {1012}, 649, "1"sv},
    {641, "WRD PC"sv, {1013}, 649, "2"sv},
    {641, "TYPE 2"sv, {1012}, 649, "1"sv},
    {641, "TYPE 2"sv, {1013}, 649, "2"sv},
    {641, "TYPE 3"sv, {1014}},
    {641, "TYPE 4"sv, {1015}},
    // DCA final-form text: a control sequence of class D1 or D2 at 0.
    // CEO Decision Base: page size 128 at 12 and the word 7 at 20.
    {12, "\x00\x80"sv, {1219}, 20, "\x00\x07"sv},
    {0, "\x2B\xD1"sv, {1034}},
    {0, "\x2B\xD2"sv, {1034}},
};

// Types whose first bytes are theirs alone: a file they fit is of such a
// type or of none, so when its plug-in refuses it no other type is tried
// (a ZIP archive holds documents of every kind and must never be read as
// one of them).
constexpr uint16_t kOwnsItsFirstBytes[] = {1802};

// Which files a name rule applies to, by their first bytes.
// NotText: not plain text (LooksLikeText); GemImage: the words 1 (big-endian)
// at 0 and a header length of 8 or more at 2; AmiDraw: "SM" at 0 and not
// plain text; Wpg1, Wpg2: major version 1 or 2 at 10; Micrografx: 01 FF at 0;
// Enable4, NotEnable4: two Enable 4 records fit from the text start, or not.
enum class Layout { Any, Compound, Flat, Riff, NotRiff, NotText, GemImage, AmiDraw, Wpg1, Wpg2, Micrografx, Enable4,
                    NotEnable4 };

struct NameRow {
  std::string_view extension;  // lower case, with the dot
  Layout layout;
  Ids ids;
};

constexpr NameRow kNames[] = {
    {".rtf"sv, Layout::Any, {1028}},
    // A compound file is none of the older, flat .doc formats.
    {".doc"sv, Layout::Compound, {1082}},
    {".ppt"sv, Layout::Compound, {1538}},
    {".doc"sv, Layout::Flat, {1054, 1065, 1096, 1030, 1073}},
    {".wri"sv, Layout::Any, {1047}},
    {".wps"sv, Layout::Any, {1048, 1049, 1068, 1093}},
    {".txt"sv, Layout::Any, {4005}},
    {".text"sv, Layout::Any, {4005}},
    {".asc"sv, Layout::Any, {4005}},
    {".zip"sv, Layout::Any, {1802}},
    {".dbf"sv, Layout::Any, {1201}},
    {".db"sv, Layout::Any, {1217}},
    {".mdb"sv, Layout::Any, {1218}},
    {".dtf"sv, Layout::Any, {1208}},
    {".fol"sv, Layout::Any, {1214}},
    {".rxd"sv, Layout::NotText, {1209}},
    {".fw3"sv, Layout::NotText, {1203}},
    {".sam"sv, Layout::Any, {1057}},
    {".wks"sv, Layout::Any, {1401, 1407, 1418, 1426}},
    {".wk1"sv, Layout::Any, {1402}},
    {".wke"sv, Layout::Any, {1402}},
    {".wr1"sv, Layout::Any, {1400}},
    {".wrk"sv, Layout::Any, {1400}},
    {".wk3"sv, Layout::Any, {1403}},
    {".wk4"sv, Layout::Any, {1421}},
    {".wb1"sv, Layout::Any, {1420}},
    {".wq1"sv, Layout::Any, {1412}},
    {".wq2"sv, Layout::Any, {1411}},
    {".ssf"sv, Layout::Any, {1406}},
    {".wpf"sv, Layout::Enable4, {1074, 1046}},
    {".wpf"sv, Layout::NotEnable4, {1046}},
    {".cal"sv, Layout::Any, {1410}},
    {".xls"sv, Layout::Compound, {1424}},
    {".xls"sv, Layout::Flat, {1405, 1415, 1419}},
    {".xlc"sv, Layout::Flat, {1529, 1530, 1531}},
    {".bmp"sv, Layout::Any, {1500}},
    {".dib"sv, Layout::Any, {1500}},
    {".rle"sv, Layout::Any, {1500}},
    {".ico"sv, Layout::Any, {1515}},
    {".cur"sv, Layout::Any, {1516}},
    {".wmf"sv, Layout::Any, {1508}},
    {".sdw"sv, Layout::AmiDraw, {1511}},
    {".wpg"sv, Layout::Wpg1, {1507}},
    {".wpg"sv, Layout::Wpg2, {1527}},
    {".drw"sv, Layout::Micrografx, {1517}},
    {".plt"sv, Layout::Any, {1522}},
    {".cgm"sv, Layout::Any, {1528}},
    {".hpgl"sv, Layout::Any, {1522}},
    {".hgl"sv, Layout::Any, {1522}},
    {".hpg"sv, Layout::Any, {1522}},
    // Corel Draw: 3.0 drawings are RIFF files, 2.x ones are not.
    {".cdr"sv, Layout::Riff, {1521}},
    {".cdr"sv, Layout::NotRiff, {1520}},
    {".tga"sv, Layout::Any, {1512}},
    {".tif"sv, Layout::NotText, {1501}},
    {".tiff"sv, Layout::NotText, {1501}},
    {".jpg"sv, Layout::NotText, {1535}},
    {".jpeg"sv, Layout::NotText, {1535}},
    {".jpe"sv, Layout::NotText, {1535}},
    {".jfif"sv, Layout::NotText, {1535}},
    {".mac"sv, Layout::NotText, {1518}},
    {".pntg"sv, Layout::NotText, {1518}},
    {".img"sv, Layout::GemImage, {1513}},
    {".pcx"sv, Layout::NotText, {1502}},
    {".dcx"sv, Layout::NotText, {1539}},
    {".g3"sv, Layout::NotText, {1505}},
    {".gif"sv, Layout::NotText, {1503}},
    {".pict"sv, Layout::NotText, {1506, 1510}},
    {".pct"sv, Layout::NotText, {1506, 1510}},
    {".ws"sv, Layout::Any, {1003}},
    {".rft"sv, Layout::Any, {1008}},
    {".fft"sv, Layout::Any, {1034}},
    {".vw"sv, Layout::Any, {1020}},
    {".vw3"sv, Layout::Any, {1020}},
    {".ws3"sv, Layout::Any, {1003}},
    {".ws4"sv, Layout::Any, {1003}},
    {".ws5"sv, Layout::Any, {1002}},
    {".ws6"sv, Layout::Any, {1050}},
    {".ws7"sv, Layout::Any, {1067}},
};

// dBASE tables have no signature of their own, only a header whose first
// bytes must make sense: the version (0x03 or 0x83 dBASE III, 0x04 or 0x8B
// dBASE IV), the date of the last update (a month 1-12 at 2, a day 1-31 at
// 3) and a header length of at least one field (65 or more, at 8).
// A Lotus Manuscript document begins with its first format block's
// revision command: '*', 'R' and a digit.
bool ManuscriptHead(std::span<const uint8_t> head) {
  return head.size() >= 3 && head[0] == '*' && head[1] == 'R' && head[2] >= '0' && head[2] <= '9';
}

// A Lotus OS/2 worksheet begins with its file header record 0x0100, whose
// body holds the protection word at 52. A GEM image begins with the
// big-endian words 1 and its header length (a few words): its third byte is
// 0, where the worksheet's length (54 or more, little-endian) has its low
// byte.
bool LotusOs2Head(std::span<const uint8_t> head) {
  return head.size() >= 4 && head[0] == 0x00 && head[1] == 0x01 && head[2] != 0 &&
         (head[2] | (head[3] << 8)) >= 54;
}

// A WordStar 2000 document begins with a command (0x7F) and ends its
// header with code 118 (0x7F 0x76) within its first 1024 bytes.
bool WordStar2000Head(std::span<const uint8_t> head) {
  if (head.empty() || head[0] != 0x7F) return false;
  const size_t end = std::min<size_t>(head.size(), 1024);
  for (size_t i = 0; i + 1 < end; ++i) {
    if (head[i] == 0x7F && head[i + 1] == 0x76) return true;
  }
  return false;
}

// A PC-File letter: its first line holds the right margin (';', one to
// three digits, ','), and some line begins with one of its four dot
// commands (letter case as written).
bool PcFileLetterHead(std::span<const uint8_t> head) {
  const auto lineEnd = std::find(head.begin(), head.end(), uint8_t{'\n'});
  bool margin = false;
  for (auto it = head.begin(); it != lineEnd && !margin; ++it) {
    if (*it != ';') continue;
    auto digit = it + 1;
    while (digit != lineEnd && digit - it <= 3 && *digit >= '0' && *digit <= '9') ++digit;
    margin = digit - it >= 2 && digit != lineEnd && *digit == ',';
  }
  if (!margin || lineEnd == head.end()) return false;
  for (auto it = lineEnd; it != head.end(); it = std::find(it + 1, head.end(), uint8_t{'\n'})) {
    const auto line = it + 1;
    if (head.end() - line < 3 || line[0] != '.') continue;
    const char a = static_cast<char>(line[1]);
    const char b = static_cast<char>(line[2]);
    if ((a == 'G' && b == 'R') || (a == 'E' && b == 'G') || (a == 'F' && (b == 'O' || b == 'F'))) return true;
  }
  return false;
}

// A binary metafile: its first element, BEGIN METAFILE, is class 0 and
// element 1, its header word 0x0020 to 0x003F.
bool MetafileHead(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 0 && head[1] >= 0x20 && head[1] <= 0x3F;
}

// A Volkswriter document: a ruler line (0xFA at a line start) that holds
// its left edge '\\' and then its right edge '/' before its CR.
bool VolkswriterHead(std::span<const uint8_t> head) {
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] != 0xFA || (i > 0 && head[i - 1] != '\n')) continue;
    bool left = false;
    for (size_t j = i + 1; j < head.size() && head[j] != '\r'; ++j) {
      if (head[j] == '\\') left = true;
      if (head[j] == '/' && left) return true;
    }
  }
  return false;
}

// An OfficeWriter document: its first ruler line (bytes of 32 and above
// and 16 for the stops) ends with a 17 within the first 256 bytes, and the
// header text in the second 512 bytes ends with 0xDE.
bool OfficeWriterHead(std::span<const uint8_t> head) {
  if (head.size() < 1024) return false;
  size_t end = 0;
  while (end < 256 && (head[end] >= 32 || head[end] == 16)) ++end;
  if (end == 256 || head[end] != 17) return false;
  return std::find(head.begin() + 512, head.begin() + 1024, uint8_t{0xDE}) != head.begin() + 1024;
}

// A Navy DIF document: ESC 'E' (a paragraph end) and an ESC '[' control
// (digits and ';', then a final character) both in the head.
bool NavyDifHead(std::span<const uint8_t> head) {
  bool paragraph = false, control = false;
  for (size_t i = 0; i + 1 < head.size() && !(paragraph && control); ++i) {
    if (head[i] != 0x1B) continue;
    if (head[i + 1] == 'E') paragraph = true;
    if (head[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < head.size() && ((head[j] >= '0' && head[j] <= '9') || head[j] == ';')) ++j;
    if (j > i + 2 && j < head.size() && head[j] >= 0x20 && head[j] <= 0x7E) control = true;
  }
  return paragraph && control;
}

// A Mass-11 document: a digit at 115 (the left margin) and, from 500, records
// (a 16-bit little-endian length, padded to even positions) that end exactly
// at the end of the file, at least one of them not empty. Only decided when
// the bytes looked at are the whole file.
bool Mass11Head(std::span<const uint8_t> data, bool whole) {
  constexpr size_t kFirst = 500;
  if (!whole || data.size() <= kFirst + 2 || data[115] < '0' || data[115] > '9') return false;
  size_t at = kFirst;
  bool text = false;
  while (at + 2 <= data.size()) {
    const auto length = static_cast<size_t>(data[at] | data[at + 1] << 8);
    text = text || length > 0;
    at += 2 + length;
    if (at % 2 != 0) {
      if (at == data.size()) return text;  // the last record's padding may be missing
      ++at;
    }
  }
  return at == data.size() && text;
}

// A DEC DX document of the older layout: 0x74 first, and from 118 a chain
// of blocks, each a 16-bit length (1 to 0x7FFF, low byte first) and its
// bytes, that ends where the file ends (or runs on past the bytes read,
// when they are not the whole file).
bool DecDxChain(std::span<const uint8_t> data, bool whole) {
  constexpr size_t kTextStart = 118;
  if (data.size() < kTextStart + 3 || data[0] != 0x74) return false;
  size_t at = kTextStart;
  while (at + 2 <= data.size()) {
    const size_t length = data[at] | size_t{data[at + 1]} << 8;
    if (length == 0 || length > 0x7FFF) return false;
    at += 2 + length;
  }
  return whole ? at == data.size() : at >= data.size();
}

// A XyWrite document: two or more commands in the head, each 0xAE and
// the two capitals of a command the reader knows.
bool XyWriteHead(std::span<const uint8_t> head) {
  static constexpr std::string_view kCommands[] = {"AL", "CO", "CT", "DA", "EC", "FC", "FL", "FN", "FR", "IP",
                                                   "JU", "LL", "LM", "LS", "MD", "NJ", "PG", "PN", "PT", "RF",
                                                   "RH", "RM", "RT", "SN", "SZ", "TC", "TM", "TR", "TS", "UL"};
  int found = 0;
  for (size_t i = 0; i + 2 < head.size() && found < 2; ++i) {
    if (head[i] != 0xAE) continue;
    const char pair[2] = {static_cast<char>(head[i + 1]), static_cast<char>(head[i + 2])};
    const std::string_view name(pair, 2);
    if (std::find(std::begin(kCommands), std::end(kCommands), name) != std::end(kCommands)) ++found;
  }
  return found >= 2;
}

// A WORDMARC document: its records (a big-endian length of 4 or more, a
// high byte above 5 not counted, each inside the data) read from 0 reach an
// escape block of type 2 (ESC, a length byte, 2) within the first 4 KiB;
// other escape blocks are stepped over as the plug-in's open does.
bool WordMarcHead(std::span<const uint8_t> data) {
  constexpr size_t kLimit = 4096;
  size_t at = 0, end = 0;  // the content being read, [at, end)
  size_t skip = 0;         // bytes of an escape block still to step over
  int want = 0;            // 0: ESC; 1: the length byte; 2: the type
  int length = 0;
  while (at < kLimit) {
    if (at == end) {
      const size_t next = end == 0 ? 0 : end + 2;  // past the trailing bytes
      if (next + 2 > data.size()) return false;
      const size_t l = data[next] > 5 ? data[next + 1] : size_t{data[next]} << 8 | data[next + 1];
      if (l < 4 || next + l > data.size()) return false;
      at = next + 2;
      end = next + l - 2;
      continue;
    }
    const uint8_t b = data[at++];
    if (skip > 0) {
      --skip;
    } else if (want == 0) {
      want = b == 0x1B ? 1 : 0;
    } else if (want == 1) {
      length = b;
      want = 2;
    } else {
      if (b == 2) return true;
      skip = length > 0 ? size_t(length - 1) : 0;
      want = 0;
    }
  }
  return false;
}

// A Wang IWP document: a block count of 1 to 255 at 256, the first listed
// block inside the bytes read, and its chain (links in each block's bytes
// 1022 and 1023) ending with -1 within as many links as there are blocks,
// every link inside.
bool WangHead(std::span<const uint8_t> data) {
  constexpr size_t kBlock = 1024;
  if (data.size() < 268) return false;
  const auto word = [&data](size_t at) { return static_cast<int16_t>(data[at] | data[at + 1] << 8); };
  const int count = word(256);
  if (count < 1 || count > 255) return false;
  const size_t blocks = (data.size() + kBlock - 1) / kBlock;
  int block = word(260) != 0 ? word(260) : word(262) != 0 ? word(262) : word(266);
  for (size_t links = 0; links <= blocks; ++links) {
    if (block <= 0 || static_cast<size_t>(block) * kBlock + kBlock > data.size()) return false;
    const int link = word(static_cast<size_t>(block) * kBlock + 1022);
    if (link == -1) return true;
    block = link;
  }
  return false;
}

// A Samna document: the first block index block 0 lists (the first of its
// 253 numbers above 0, after three words) inside the bytes read and
// beginning with a record's 0xF5.
bool SamnaHead(std::span<const uint8_t> data) {
  constexpr size_t kBlock = 512;
  if (data.size() < kBlock) return false;
  for (size_t at = 6; at < kBlock; at += 2) {
    const auto block = static_cast<int16_t>(data[at] | data[at + 1] << 8);
    if (block <= 0) continue;
    const size_t offset = static_cast<size_t>(block) * kBlock;
    return offset < data.size() && data[offset] == 0xF5;
  }
  return false;
}

// A Q&A Write document: "WP" at 2, the first line and the line count at
// A + B + 341 (A and B the 32-bit values at 27 and 31) inside the bytes
// read, and a first line not above the count.
bool QandAWriteHead(std::span<const uint8_t> data) {
  if (data.size() < 35 || data[2] != 'W' || data[3] != 'P') return false;
  const auto u32 = [&data](size_t at) {
    return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
  };
  // 32-bit arithmetic, as the plug-in's.
  const uint64_t at = uint64_t{static_cast<uint32_t>(u32(27) + u32(31))} + 341;
  if (at + 6 > data.size()) return false;
  const auto first = static_cast<int16_t>(data[at] | data[at + 1] << 8);
  const auto lines = static_cast<int16_t>(data[at + 2] | data[at + 3] << 8);
  return std::max<int16_t>(first, 0) <= lines;
}

// A Legacy or WordStar for Windows container: byte 3 'E' with byte 7 '3'
// or '4', or 'V' with '5'; a directory entry size; and, where the head
// holds it, the directory entry of the page tree named "PAGES.!LG".
bool LegacyHead(std::span<const uint8_t> head) {
  if (head.size() < 512) return false;
  const bool early = head[3] == 'E' && (head[7] == '3' || head[7] == '4');
  if (!early && !(head[3] == 'V' && head[7] == '5')) return false;
  const auto word = [&](size_t at) { return static_cast<uint32_t>(head[at] | (head[at + 1] << 8)); };
  const uint32_t entrySize = word(15);
  if (entrySize == 0 || word(48) >= word(510) / entrySize) return false;
  const size_t entry = size_t{word(13)} + 15 + size_t{word(48)} * entrySize;
  constexpr std::string_view kPages{"PAGES.!LG\0", 10};
  if (entry + kPages.size() > head.size()) return true;
  return std::equal(kPages.begin(), kPages.end(), head.begin() + static_cast<std::ptrdiff_t>(entry));
}

// A JustWrite or Q&A Write 3.0 document: a version byte of at most 8 at 8,
// zeros at 9 to 11, and a record signature 5A FE F0 0D within the first
// 4 KiB.
bool JustWriteHead(std::span<const uint8_t> head) {
  if (head.size() < 24 || head[8] > 8 || head[9] != 0 || head[10] != 0 || head[11] != 0) return false;
  constexpr uint8_t kRecord[] = {0x5A, 0xFE, 0xF0, 0x0D};
  const auto window = head.first(std::min<size_t>(head.size(), 4096));
  return std::search(window.begin() + 12, window.end(), std::begin(kRecord), std::end(kRecord)) != window.end();
}

// A TotalWord document: its layout area, which begins "+++LIFETREE", lies
// near the end of the file.
bool TotalWordTail(std::span<const uint8_t> tail) {
  constexpr std::string_view kArea = "+++LIFETREE";
  return std::search(tail.begin(), tail.end(), kArea.begin(), kArea.end()) != tail.end();
}

// A MultiMate 4.0 document: the word at 1022 (the first allocation block)
// names a block from 2 that lies inside the file (or past what was read of
// a larger one), and the first page's block (the word at 512) holds its
// format line (0xB3 at offset 4) within the bytes read.
bool MultiMate4Head(std::span<const uint8_t> window) {
  if (window.size() < 1024) return false;
  const auto word = [&window](size_t at) { return window[at] | static_cast<unsigned>(window[at + 1]) << 8; };
  const bool larger = window.size() >= kFramingWindow;
  const unsigned alloc = word(1022);
  if (alloc < 2 || (!larger && (uint64_t{alloc} + 1) * 512 > window.size())) return false;
  const uint64_t line = uint64_t{word(512)} * 512 + 4;
  if (word(512) < 2) return false;
  return line < window.size() && window[line] == 0xB3;
}

// A DisplayWrite document: block 0 holds the file header and the first
// index block, whose next index block (at 83) is 0xFFFF or a block inside
// the file, whose entry count (at 85) is 1 to 60, and whose first entry
// (at 89) names a block inside the file whose text (2 bytes into it)
// begins with a structured-field introducer: length 5 or more, class 0xE1
// to 0xE8. `data` is what identification read of the file; when it read
// its whole window the file may go on past it.
bool DisplayWriteHead(std::span<const uint8_t> data, bool whole) {
  if (data.size() < 96) return false;
  const auto word = [&data](size_t at) { return static_cast<size_t>((data[at] << 8) | data[at + 1]); };
  const auto inside = [&](size_t block) { return block * 512 < data.size() || !whole; };
  const size_t next = word(83);
  if (next != 0xFFFF && (next == 0 || !inside(next))) return false;
  if (data[85] < 1 || data[85] > 60) return false;
  const size_t text = word(89) * 512 + 2;
  if (word(89) == 0 || text + 5 > data.size()) return false;
  return word(text) >= 5 && data[text + 2] >= 0xE1 && data[text + 2] <= 0xE8;
}

// DCA revisable-form text: a structured-field introducer at 0 (a length of
// 5 or more, class 0xE1 to 0xE8) and another right after that field.
bool DcaRevisableHead(std::span<const uint8_t> head) {
  const auto introducer = [&head](size_t at) {
    return at + 3 <= head.size() && ((head[at] << 8) | head[at + 1]) >= 5 && head[at + 2] >= 0xE1 &&
           head[at + 2] <= 0xE8;
  };
  return introducer(0) && introducer(static_cast<size_t>((head[0] << 8) | head[1]));
}

// CEO Word: the text length + 512 (32 bits at 22) within the file, the
// first ruler record (30) and paragraph-table entry (94) inside it past the
// 512-byte header, and a code-set word (92) below 16. Without the whole
// file the places past the window are taken as inside.
bool CeoWordHead(std::span<const uint8_t> data, bool whole) {
  if (data.size() < 98) return false;
  const auto word = [&data](size_t at) { return static_cast<uint32_t>((data[at] << 8) | data[at + 1]); };
  const auto place = [&word](size_t at) { return (word(at) << 16) | word(at + 2); };
  const auto inside = [&](uint32_t at) { return at >= 512 && (!whole || at < data.size()); };
  const uint32_t end = place(22);
  return end >= 512 && (!whole || end <= data.size()) && inside(place(30)) && inside(place(94)) && word(92) < 16;
}

// A MultiMate 3.6 or Advantage II document: the page table's first byte
// (at 512) names a block from 2 whose offset 4 holds the format line's 0xB3
// within the bytes read, and block 255's link (at 1023) is not 0xFF.
bool MultiMate36Head(std::span<const uint8_t> window) {
  if (window.size() < 1024 || window[512] < 2 || window[1023] == 0xFF) return false;
  const size_t line = size_t{window[512]} * 512 + 4;
  return line < window.size() && window[line] == 0xB3;
}

// A MultiMate Note file: the kind word 256 or 130 at 0, and among its
// directory's entries (14 bytes from 4) the default format line's (kind 99,
// value 456) naming a place, within the bytes read, that holds 0xB3.
bool MultiNoteHead(std::span<const uint8_t> data) {
  if (data.size() < 4) return false;
  const auto word = [&data](size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
  const unsigned kind = word(0);
  if (kind != 256 && kind != 130) return false;
  const int base = kind == 256 ? 3588 : 1824;
  const auto term = [](unsigned v) { return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(v))); };
  const size_t count = word(2);
  for (size_t i = 0; i < count && 4 + 14 * i + 14 <= data.size(); ++i) {
    const size_t e = 4 + 14 * i;
    if (word(e) != 99 || word(e + 2) != 456) continue;
    const int64_t at = int64_t{term(word(e + 8))} + term((word(e + 10) & 0xFF) << 8) + base;
    return at >= 0 && static_cast<uint64_t>(at) < data.size() && data[static_cast<size_t>(at)] == 0xB3;
  }
  return false;
}

// CEO Write: no NUL in the first 1024 bytes, and a first line that is a
// command line of its keyword table ('.', the keyword in any case, then a
// blank, CR or 0x1E).
bool CeoWriteHead(std::span<const uint8_t> head) {
  constexpr std::string_view kKeywords[] = {
      "#", "*--", "density", "dots", "fntname", "font", "*footer-start*", "*footer-end*", "*footnote-start*",
      "*footnote-end*", "*footnote-separator-start*", "*footnote-separator-end*", "*header-start*", "*header-end*",
      "horizontal-pitch", "list-free-format", "right-justify", "space", "*user-note-start*", "*user-note-end*",
      "white-space"};
  const size_t looked = std::min<size_t>(head.size(), 1024);
  if (looked < 3 || head[0] != '.') return false;
  if (std::find(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(looked), uint8_t{0}) !=
      head.begin() + static_cast<std::ptrdiff_t>(looked)) {
    return false;
  }
  std::string keyword;
  for (size_t i = 1; i < looked && keyword.size() <= 32; ++i) {
    const uint8_t b = head[i];
    if (b == ' ' || b == '\r' || b == 0x1E) {
      return std::find(std::begin(kKeywords), std::end(kKeywords), keyword) != std::end(kKeywords);
    }
    keyword += static_cast<char>(std::tolower(b));
  }
  return false;
}

// An Enable 4 document: two records (a length word, two flag bytes and the
// data) fit the bytes read from the text start (the word at 3). The Enable 3
// header has the same first bytes, so this decides between the two.
bool Enable4Records(std::span<const uint8_t> data) {
  if (data.size() < 5) return false;
  size_t at = static_cast<size_t>(data[3] | data[4] << 8);
  for (int n = 0; n < 2; ++n) {
    if (at + 4 > data.size()) return false;
    const size_t length = static_cast<size_t>(data[at] | data[at + 1] << 8);
    if (length == 0xFFFF) return false;
    at += 4 + length;
    if (at > data.size()) return false;
  }
  return true;
}

std::optional<uint16_t> DbaseHeaderType(std::span<const uint8_t> head) {
  if (head.size() < 10) return std::nullopt;
  const unsigned headerLength = head[8] | static_cast<unsigned>(head[9]) << 8;
  if (head[2] < 1 || head[2] > 12 || head[3] < 1 || head[3] > 31 || headerLength < 65) return std::nullopt;
  switch (head[0]) {
    case 0x03:
    case 0x83: return 1201;
    case 0x04:
    case 0x8B: return 1202;
    default: return std::nullopt;
  }
}

// Paradox tables have no signature either: byte 4 is 0 or 2, the block
// size in kilobytes at 5 is 1, 2, 4, 8, 16 or 32, and the version byte at 57
// is 3 (versions 2 and 3), 4 (3.5) or up to 12 (4 and later).
std::optional<uint16_t> ParadoxHeaderType(std::span<const uint8_t> head) {
  if (head.size() < 58 || (head[4] != 0 && head[4] != 2)) return std::nullopt;
  switch (head[5]) {
    case 1: case 2: case 4: case 8: case 16: case 32: break;
    default: return std::nullopt;
  }
  const uint8_t version = head[57];
  if (version < 3 || version > 12) return std::nullopt;
  return version == 3 ? 1206 : version == 4 ? 1207 : 1217;
}

// Types whose plug-in reads whatever it is given: tried when the first bytes
// fit their signature row, when the name suggests them and the first bytes
// fit no other format, or when asked for; never in the pass over every type.
constexpr uint16_t kTakesAnyData[] = {1000, 1001, 1005, 1038, 1047, 1060, 1076, 1083, 1030, 1073, 1054, 1065, 1096,
                                      1048, 1049, 1068, 1093, 1075, 1097, 1201, 1202, 1057, 1056, 1061,
                                      1500, 1514, 1516, 1515, 1520, 1521, 1537, 5003, 5005, 1541,
                                      1059, 1080, 1035, 1512, 1518, 1044, 1045, 1513, 1023, 1430, 1431,
                                      1425, 1502, 5002, 1539, 1505, 1503, 1003, 1002, 1050, 1067, 1004, 1800, 1417, 1406, 1423,
                                      1043, 1020, 1051, 1024, 1009, 1036, 1053, 1034, 1046, 1074, 1019, 1031, 1021, 1077, 1018, 1011,
                                      1033, 1063,
                                      1508, 5000, 5006, 1501, 1504, 1206, 1207, 1217, 1511, 1509, 1522, 1506, 1510, 5004, 1528, 1527, 1215, 1507, 5001, 1008, 1081,
                                      1040, 1025, 1517, 1092, 1209, 1203};

// Headerless formats of text and function codes, known by their framing:
// every function met is closed by its own code where its table puts the
// end, and at least one function of fixed length is met. A function that
// runs past the bytes looked at passes when the file goes on, and fails
// when the file ends there.
enum class Framed : uint8_t {
  Byte,      // a character or a single-byte code
  Fixed,     // `length` bytes after the code, the last of them the code
  Length,    // a 32-bit big-endian length L, then L + 5 bytes, the last the code
  UpToCode,  // any bytes up to the next one equal to the code
  Open,      // `length` bytes after the code, not closed by it
  Header,    // as Open, but with the byte at `length` - 2 0xFF up to the next code
  Footnote,  // toggles: begins with any bytes up to a 0xFF and `length` more,
             // ends with the code alone
  Note,      // toggles: begins with `length` bytes, ends with the code alone
};

struct FramingCode {
  Framed kind = Framed::Byte;
  uint8_t length = 0;
};

using FramingTable = std::array<FramingCode, 256>;

struct FixedCodes {
  uint8_t length;
  std::initializer_list<uint8_t> codes;
};

struct OtherCode {
  uint8_t code;
  FramingCode framing;
};

constexpr FramingTable MakeFramingTable(std::initializer_list<FixedCodes> fixed, std::initializer_list<uint8_t> length,
                                        std::initializer_list<uint8_t> upToCode,
                                        std::initializer_list<OtherCode> others = {}) {
  FramingTable t{};
  for (const FixedCodes& f : fixed) {
    for (uint8_t c : f.codes) t[c] = {Framed::Fixed, f.length};
  }
  for (uint8_t c : length) t[c] = {Framed::Length, 0};
  for (uint8_t c : upToCode) t[c] = {Framed::UpToCode, 0};
  for (const OtherCode& o : others) t[o.code] = o.framing;
  return t;
}

// WordPerfect for the Macintosh 1.0: the sub-documents (D1, E2) and the
// tab set (C9) have a length as the skipped functions DF, F5, FA and FE.
constexpr FramingTable kMacWordPerfect1Framing = MakeFramingTable(
    {{1, {0xD2, 0xD7, 0xDC, 0xED, 0xF2, 0xF6, 0xFC, 0xFD}},
     {2, {0xCF, 0xE1, 0xE7, 0xE8}},
     {3, {0xC1, 0xC2, 0xC6, 0xCA, 0xD3, 0xD5, 0xD8, 0xD9, 0xDA, 0xDB, 0xE0, 0xF4, 0xF7, 0xF8, 0xFB}},
     {4, {0xEC}},
     {5, {0xC7, 0xCB, 0xCC, 0xCE, 0xD0, 0xD6, 0xDE, 0xF0}},
     {6, {0xC3, 0xC4, 0xE4}},
     {7, {0xC8, 0xE9, 0xF9}},
     {9, {0xC0, 0xC5}},
     {10, {0xE6}},
     {22, {0xE5}},
     {23, {0xDD}},
     {105, {0xF1}},
     {149, {0xE3}},
     {195, {0xF3}}},
    {0xC9, 0xD1, 0xDF, 0xE2, 0xF5, 0xFA, 0xFE}, {0xEA, 0xEB, 0xEE, 0xEF});

// WordPerfect 4: headers (D1 ... FF), footnotes (D2 or E2, toggling) and
// notes (F2, toggling) are not closed by their codes.
constexpr FramingTable kWordPerfect4Framing = MakeFramingTable(
    {{2, {0xC2, 0xCA, 0xCD, 0xCF, 0xE1, 0xE7, 0xE8}},
     {3, {0xC1, 0xC6, 0xCC, 0xCE, 0xD3, 0xD4, 0xD5, 0xD8, 0xD9, 0xDA, 0xDB, 0xDE, 0xE0, 0xEC}},
     {4, {0xC3, 0xC4}},
     {5, {0xC0, 0xC5, 0xC7, 0xCB, 0xD0, 0xD6, 0xE4, 0xF0}},
     {7, {0xC8}},
     {10, {0xE6}},
     {17, {0xEF}},
     {22, {0xE5}},
     {23, {0xDD}},
     {31, {0xEB}},
     {41, {0xC9}},
     {43, {0xEE}},
     {99, {0xF3}},
     {105, {0xF1}},
     {149, {0xE3}}},
    {}, {0xD7, 0xDC, 0xDF, 0xE9, 0xEA, 0xED},
    {{0xD1, {Framed::Header, 6}},
     {0xFF, {Framed::Open, 3}},
     {0xD2, {Framed::Footnote, 2}},
     {0xE2, {Framed::Footnote, 2}},
     {0xF2, {Framed::Note, 4}}});

struct FramingRow {
  const FramingTable* table;
  uint16_t fileId;
};

// Tried in this order; the first that fits gives its type.
constexpr FramingRow kFramings[] = {{&kMacWordPerfect1Framing, 1035}, {&kWordPerfect4Framing, 1023}};

// `whole`: the bytes are all of the file.
bool FramingFits(const FramingTable& table, std::span<const uint8_t> data, bool whole) {
  bool fixed = false;
  bool footnote = false;
  bool note = false;
  size_t at = 0;
  // The place after the bytes up to and with the next `byte` from `from`.
  auto after = [&data](size_t from, uint8_t byte) -> std::optional<size_t> {
    const auto next = std::find(data.begin() + static_cast<std::ptrdiff_t>(std::min(from, data.size())),
                                data.end(), byte);
    if (next == data.end()) return std::nullopt;
    return static_cast<size_t>(next - data.begin()) + 1;
  };
  while (at < data.size()) {
    const uint8_t code = data[at];
    const FramingCode f = table[code];
    size_t last = at;  // where the closing code must be
    switch (f.kind) {
      case Framed::Byte: ++at; continue;
      case Framed::Open: at += 1u + f.length; continue;
      case Framed::Header: {
        if (at + f.length - 1 < data.size() && data[at + f.length - 1] == 0xFF) {
          const auto next = after(at + f.length, code);
          if (!next) return fixed && !whole;
          at = *next;
        } else {
          at += 1u + f.length;
        }
        continue;
      }
      case Framed::Footnote: {
        footnote = !footnote;
        if (!footnote) {
          ++at;
          continue;
        }
        const auto next = after(at + 1, 0xFF);
        if (!next) return fixed && !whole;
        at = *next + f.length;
        continue;
      }
      case Framed::Note:
        note = !note;
        at += note ? 1u + f.length : 1u;
        continue;
      case Framed::Fixed:
        last = at + f.length;
        fixed = true;
        break;
      case Framed::Length: {
        if (at + 5 > data.size()) return fixed && !whole;
        const uint64_t length = uint64_t{data[at + 1]} << 24 | uint64_t{data[at + 2]} << 16 |
                                uint64_t{data[at + 3]} << 8 | data[at + 4];
        const uint64_t end = at + length + 9;
        if (end >= data.size()) return fixed && !whole;
        last = static_cast<size_t>(end);
        break;
      }
      case Framed::UpToCode: {
        const auto next = std::find(data.begin() + static_cast<std::ptrdiff_t>(at) + 1, data.end(), code);
        if (next == data.end()) return fixed && !whole;
        last = static_cast<size_t>(next - data.begin());
        break;
      }
    }
    if (last >= data.size()) return fixed && !whole;
    if (data[last] != code) return false;
    at = last + 1;
  }
  return fixed;
}

std::optional<uint16_t> FramingType(std::span<const uint8_t> window) {
  // After a MacBinary header (bytes 0 and 74 both 0).
  constexpr size_t kMacBinary = 128;
  const bool whole = window.size() < kFramingWindow;
  if (window.size() > 74 && window[0] == 0 && window[74] == 0) {
    window = window.size() > kMacBinary ? window.subspan(kMacBinary) : std::span<const uint8_t>{};
  }
  if (window.size() > kFramingLength) window = window.first(kFramingLength);
  for (const FramingRow& row : kFramings) {
    if (FramingFits(*row.table, window, whole)) return row.fileId;
  }
  return std::nullopt;
}

// Types that take any data whose name is enough even where the first bytes
// fit a signature row: a TARGA header often begins as a cursor's directory
// or a worksheet's first record does, and a MacPaint document has first bytes
// of its own only behind a MacBinary header. A PCX picture of a version its
// signature rows leave out is still one by its name, and so is a GIF file
// whose first bytes are damaged (its plug-in reads on); a raw fax page has no
// header at all; a WordStar 5 to 7 document is named by its release even
// where its header sequence is missing; a Macintosh picture whose opcodes
// begin with no-ops has no version where its rows expect it.
// An Ami Professional drawing tests only its first two bytes, which its
// name rule asks for already.
// A WordPerfect Graphics picture's open tests only its major version (or,
// for version 1, its encryption key), which the name rule asks for. A
// Micrografx drawing's open tests only 01 FF at 0, which is too weak for
// any file of no name, so it is suggested by its name and those bytes.
// A DEC DX 3.1 document has no first bytes of its own at all.
constexpr uint16_t kNameSuffices[] = {1512, 1518, 1502, 1539, 1505, 1503, 1002, 1050, 1067, 1511, 1522, 1506, 1510, 1020, 1034, 1528, 1527, 1507, 1008, 1517, 1021, 1077};

// Types whose first bytes suggest them only when the name suggests
// nothing else: a plotter's "IN;" also begins text files.
constexpr uint16_t kSignatureUnlessNamed[] = {1522};

bool NameSuffices(uint16_t id) {
  return std::find(std::begin(kNameSuffices), std::end(kNameSuffices), id) != std::end(kNameSuffices);
}

// The plain-text types, tried last; 4003 after a byte-order mark.
constexpr uint16_t kPlainText = 4005;
constexpr uint16_t kUnicodeText = 4003;

// Text: at most one control character (other than tab, line feed, form
// feed, carriage return, DOS end of file and escape) in 32 bytes.
constexpr size_t kControlsPerTextByte = 32;

bool FitsAt(uint16_t offset, std::string_view bytes, std::span<const uint8_t> head) {
  if (head.size() < offset + bytes.size()) return false;
  return std::equal(bytes.begin(), bytes.end(), head.begin() + offset,
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool Fits(const SignatureRow& row, std::span<const uint8_t> head) {
  return FitsAt(row.offset, row.bytes, head) && FitsAt(row.alsoOffset, row.also, head);
}

bool IsGemImage(std::span<const uint8_t> head) {
  return head.size() >= 4 && head[0] == 0 && head[1] == 1 && (head[2] << 8 | head[3]) >= 8;
}

bool IsCompound(std::span<const uint8_t> head) {
  static constexpr uint8_t kMagic[] = {0xD0, 0xCF, 0x11, 0xE0};
  return head.size() >= 4 && std::equal(std::begin(kMagic), std::end(kMagic), head.begin());
}

std::string Extension(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(base.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext;
}

bool Contains(const std::vector<uint16_t>& ids, uint16_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void AddUnique(std::vector<uint16_t>* ids, uint16_t id) {
  if (!Contains(*ids, id)) ids->push_back(id);
}

bool HasSignatureRow(uint16_t id) {
  for (const SignatureRow& row : kSignatures) {
    if (std::find(row.ids.begin(), row.ids.end(), id) != row.ids.end()) return true;
  }
  return false;
}

bool IsPlainText(uint16_t id) { return id >= 4000 && id <= 4005; }

class Ranking {
 public:
  Ranking(const Registry& registry, const IdentifyRequest& r)
      : registry_(registry), request_(r), suggestions_(Suggest(r.name, r.head, r.window, r.tail)) {}

  std::vector<Candidate> Run() {
    const Suggestions& s = suggestions_;
    // 1 and 2: the signature fits; the name's own types first.
    std::vector<uint16_t> fitting;
    for (uint16_t id : s.bySignature) {
      if (Contains(s.byName, id)) AddUnique(&fitting, id);
    }
    for (uint16_t id : s.bySignature) AddUnique(&fitting, id);
    for (uint16_t id : fitting) {
      if (!TakesAnyData(id)) Add(id);
    }
    for (uint16_t id : fitting) {
      if (TakesAnyData(id)) Add(id);
    }
    if (s.sole && !request_.plugin) return std::move(out_);
    // 3: named, tests a signature.
    for (uint16_t id : s.byName) {
      if (!TakesAnyData(id)) Add(id);
    }
    // 3b: named, takes any data, and the name is enough.
    for (uint16_t id : s.byName) {
      if (TakesAnyData(id) && NameSuffices(id)) Add(id);
    }
    // 4: every other type that tests a signature.
    for (const auto& p : registry_.plugins()) {
      if (request_.plugin && p != request_.plugin) continue;
      for (uint16_t id : p->info().fileIds) {
        if (!TakesAnyData(id)) Add(id);
      }
    }
    // 5: named, takes any data, has no signature row, and the first bytes
    // suggest nothing else.
    if (!s.signatureKnown()) {
      for (uint16_t id : s.byName) {
        if (TakesAnyData(id) && !HasSignatureRow(id)) Add(id);
      }
    }
    // A forced plug-in: the rest of its table.
    if (request_.plugin) {
      for (uint16_t id : request_.plugin->info().fileIds) Add(id);
    }
    // 6: plain text.
    if (!request_.plugin && request_.purpose == Purpose::Document && LooksLikeText(request_.head)) {
      AddPlain(HasUtf16Mark(request_.head) ? kUnicodeText : kPlainText);
    }
    return std::move(out_);
  }

 private:
  std::shared_ptr<Plugin> PluginFor(uint16_t id) const {
    if (request_.plugin) return request_.plugin->Lists(id) ? request_.plugin : nullptr;
    return registry_.ForFileId(id);
  }

  // Plain text only comes last (or when its plug-in is the forced one).
  void Add(uint16_t id) {
    if (!request_.plugin && IsPlainText(id)) return;
    AddPlain(id);
  }

  void AddPlain(uint16_t id) {
    const std::shared_ptr<Plugin> p = PluginFor(id);
    if (!p) return;
    for (const Candidate& c : out_) {
      if (c.fileId == id && c.plugin == p) return;
    }
    out_.push_back({p, id});
  }

  const Registry& registry_;
  const IdentifyRequest& request_;
  const Suggestions suggestions_;
  std::vector<Candidate> out_;
};

}  // namespace

Suggestions Suggest(std::string_view name, std::span<const uint8_t> head, std::span<const uint8_t> window,
                    std::span<const uint8_t> tail) {
  Suggestions s;
  for (const SignatureRow& row : kSignatures) {
    if (!Fits(row, head)) continue;
    for (uint16_t id : row.ids) {
      AddUnique(&s.bySignature, id);
      if (std::find(std::begin(kOwnsItsFirstBytes), std::end(kOwnsItsFirstBytes), id) !=
          std::end(kOwnsItsFirstBytes)) {
        s.sole = true;
      }
    }
    if (row.final) break;
  }
  if (const auto dbase = DbaseHeaderType(head)) AddUnique(&s.bySignature, *dbase);
  if (const auto paradox = ParadoxHeaderType(head)) AddUnique(&s.bySignature, *paradox);
  if (ManuscriptHead(head)) AddUnique(&s.bySignature, 1044);
  if (LotusOs2Head(head)) AddUnique(&s.bySignature, 1430);
  if (WordStar2000Head(head)) AddUnique(&s.bySignature, 1004);
  if (PcFileLetterHead(head)) AddUnique(&s.bySignature, 1043);
  if (VolkswriterHead(head)) AddUnique(&s.bySignature, 1020);
  if (OfficeWriterHead(head)) AddUnique(&s.bySignature, 1051);
  if (JustWriteHead(head)) AddUnique(&s.bySignature, 1066);
  if (LegacyHead(window.empty() ? head : window)) {
    AddUnique(&s.bySignature, Extension(name) == ".wsd"sv ? uint16_t{1064} : uint16_t{1062});
  }
  if (TotalWordTail(!tail.empty() ? tail : !window.empty() ? window : head)) AddUnique(&s.bySignature, 1024);
  if (DcaRevisableHead(head)) AddUnique(&s.bySignature, 1008);
  if (QandAWriteHead(window.empty() ? head : window)) AddUnique(&s.bySignature, 1040);
  if (WangHead(window.empty() ? head : window)) AddUnique(&s.bySignature, 1025);
  if (NavyDifHead(head)) AddUnique(&s.bySignature, 1019);
  if (Mass11Head(window.empty() ? head : window,
                 window.empty() ? head.size() < kHeadSize : window.size() < kFramingWindow)) {
    AddUnique(&s.bySignature, 1031);
  }
  if (DecDxChain(window.empty() ? head : window,
                 window.empty() ? head.size() < kHeadSize : window.size() < kFramingWindow)) {
    AddUnique(&s.bySignature, 1021);
  }
  if (XyWriteHead(head)) AddUnique(&s.bySignature, 1033);
  if (SamnaHead(window.empty() ? head : window)) AddUnique(&s.bySignature, 1011);
  if (DisplayWriteHead(window.empty() ? head : window,
                       window.empty() ? head.size() < kHeadSize : window.size() < kFramingWindow)) {
    AddUnique(&s.bySignature, 1009);
  }
  if (CeoWordHead(window.empty() ? head : window,
                  window.empty() ? head.size() < kHeadSize : window.size() < kFramingWindow)) {
    AddUnique(&s.bySignature, 1081);
  }
  if (CeoWriteHead(head)) AddUnique(&s.bySignature, 1092);
  if (WordMarcHead(window.empty() ? head : window)) AddUnique(&s.bySignature, 1018);
  if (MetafileHead(head)) AddUnique(&s.bySignature, 1528);
  if (s.bySignature.empty()) {
    if (const auto framed = FramingType(window.empty() ? head : window)) AddUnique(&s.bySignature, *framed);
  }
  if (MultiMate4Head(window.empty() ? head : window)) AddUnique(&s.bySignature, 1039);
  if (MultiMate36Head(window.empty() ? head : window)) AddUnique(&s.bySignature, 1006);
  if (MultiNoteHead(window.empty() ? head : window)) AddUnique(&s.bySignature, 1041);
  const std::string ext = Extension(name);
  const bool compound = IsCompound(head);
  const bool riff = FitsAt(0, "RIFF"sv, head);
  for (const NameRow& row : kNames) {
    if (row.extension != ext) continue;
    if (row.layout == Layout::Compound && !compound) continue;
    if (row.layout == Layout::Flat && compound) continue;
    if (row.layout == Layout::Riff && !riff) continue;
    if (row.layout == Layout::NotRiff && riff) continue;
    if (row.layout == Layout::NotText && LooksLikeText(head)) continue;
    if (row.layout == Layout::GemImage && !IsGemImage(head)) continue;
    if (row.layout == Layout::AmiDraw && !(FitsAt(0, "SM"sv, head) && !LooksLikeText(head))) continue;
    if (row.layout == Layout::Wpg1 && !(head.size() > 10 && head[10] == 1)) continue;
    if (row.layout == Layout::Wpg2 && !(head.size() > 10 && head[10] == 2)) continue;
    if (row.layout == Layout::Micrografx && !FitsAt(0, "\x01\xFF"sv, head)) continue;
    if (row.layout == Layout::Enable4 && !Enable4Records(window.empty() ? head : window)) continue;
    if (row.layout == Layout::NotEnable4 && Enable4Records(window.empty() ? head : window)) continue;
    for (uint16_t id : row.ids) AddUnique(&s.byName, id);
  }
  // An R:BASE data file is named with a '2' before its extension (its
  // schema file, with a '1' there, is no document of its own).
  if (ext == ".rbf"sv && name.size() >= 5 && name[name.size() - 5] == '2') AddUnique(&s.byName, 1210);
  // A DEC DX document's first byte names its layout.
  if (ext == ".dx"sv && !head.empty()) AddUnique(&s.byName, head[0] == 0x74 ? uint16_t{1021} : uint16_t{1077});
  if (!s.byName.empty()) {
    for (uint16_t id : kSignatureUnlessNamed) {
      if (Contains(s.byName, id)) continue;
      s.bySignature.erase(std::remove(s.bySignature.begin(), s.bySignature.end(), id), s.bySignature.end());
    }
  }
  return s;
}

bool TakesAnyData(uint16_t fileId) {
  return std::find(std::begin(kTakesAnyData), std::end(kTakesAnyData), fileId) != std::end(kTakesAnyData);
}

bool HasUtf16Mark(std::span<const uint8_t> head) {
  return head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
}

bool LooksLikeText(std::span<const uint8_t> head) {
  if (HasUtf16Mark(head)) return true;
  size_t controls = 0;
  for (uint8_t b : head) {
    if (b == 0) return false;
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r' && b != 0x1A && b != 0x1B) ++controls;
  }
  return controls * kControlsPerTextByte <= head.size();
}

std::vector<uint8_t> ReadHead(HostFileBase& file, size_t size) {
  std::vector<uint8_t> head(size);
  size_t got = 0;
  if (!file.ReadAt(0, head.data(), head.size(), &got)) got = 0;
  head.resize(got);
  return head;
}

std::vector<uint8_t> ReadTail(HostFileBase& file, size_t size) {
  const uint64_t length = file.Size();
  const uint64_t from = length > size ? length - size : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(length - from));
  size_t got = 0;
  if (!file.ReadAt(from, tail.data(), tail.size(), &got)) got = 0;
  tail.resize(got);
  return tail;
}

std::vector<Candidate> Identify(const Registry& registry, const IdentifyRequest& request) {
  if (request.fileId) {
    std::shared_ptr<Plugin> p = request.plugin ? request.plugin : registry.ForFileId(*request.fileId);
    if (!p) return {};
    return {Candidate{p, *request.fileId}};
  }
  return Ranking(registry, request).Run();
}

std::optional<Candidate> Choose(const std::vector<Candidate>& candidates, HostFileBase& file,
                                const std::string& path, std::string* refusal) {
  for (const Candidate& c : candidates) {
    Document probe(c.plugin, file);
    if (probe.Open(c.fileId, path)) return c;
    if (refusal != nullptr && refusal->empty()) *refusal = probe.message();
  }
  return std::nullopt;
}

std::string DescribeSuggestion(const Registry& registry, std::span<const uint8_t> head) {
  const Suggestions s = Suggest("", head);
  std::string names;
  for (uint16_t id : s.bySignature) {
    const FileTypeRow type = DescribeFileType(registry, id);
    if (type.name.empty()) continue;
    names += names.empty() ? "" : ", ";
    names += type.name;
  }
  return names.empty() ? "" : "(its first bytes suggest " + names + ")";
}

}  // namespace sf::host
