// Identification: the suggestion tables, the text test, the order of the
// pass with the build's plug-ins, and every corpus document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/identify.hpp"
#include "sf/host/pictures.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The first 1024 bytes of an OfficeWriter document: the ruler, and the
// header text at 512.
std::string OfficeWriterHead(const std::string& ruler, const std::string& header) {
  std::string t = ruler;
  t.resize(512, '\0');
  t += header;
  t.resize(1024, '\0');
  return t;
}

// A CEO Word file of 600 bytes: the text's end, the first ruler record and
// paragraph-table entry, the code set.
Bytes CeoWordFile(uint32_t end, uint32_t ruler, uint32_t table, uint16_t codeSet) {
  Bytes b(600, 0);
  const auto put32 = [&b](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(22, end);
  put32(30, ruler);
  put32(94, table);
  b[92] = static_cast<uint8_t>(codeSet >> 8);
  b[93] = static_cast<uint8_t>(codeSet);
  return b;
}

// A Macintosh WordPerfect 3 header behind a 128-byte MacBinary header.
Bytes MacWordPerfect3Behind128() {
  Bytes b(128, 0);
  const std::string_view header = "\xFFWPC\x10\0\0\0\x01\x2C\x03\0"sv;
  b.insert(b.end(), header.begin(), header.end());
  return b;
}

// A MacBinary header naming a file type, then a page of zeros.
Bytes MacBinaryOf(std::string_view type) {
  Bytes b(128 + 512, 0);
  std::copy(type.begin(), type.end(), b.begin() + 65);
  return b;
}

// The first bytes of a Macintosh picture file (behind a MacBinary header
// when `macBinary`): the 512-byte header, the size and frame, the version.
Bytes PictHead(std::string_view version, bool macBinary = false) {
  Bytes b = macBinary ? MacBinaryOf("PICT") : Bytes(512, 0);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 8, 0, 8});
  b.insert(b.end(), version.begin(), version.end());
  return b;
}

// A plug-in's test fixture.
Bytes PluginFixture(const std::string& path) {
  std::ifstream in(std::string(SF_SOURCE_DIR) + "/filters/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A 1-bit PCX picture of 8 x 1 pixels (one byte a plane line, the row
// 0x55), and the same as the only page of a DCX file.
Bytes PcxPicture() {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = 1;
  b[8] = 7;  // x max
  b[65] = 1;
  b[66] = 1;
  b.push_back(0x55);
  return b;
}
Bytes DcxOfOnePage() {
  Bytes b = B("\xB1\x68\xDE\x3A\x0C\0\0\0\0\0\0\0"sv);
  const Bytes page = PcxPicture();
  b.insert(b.end(), page.begin(), page.end());
  return b;
}

// The first page of a Word for DOS or Write document: the shared signature,
// then zeros.
Bytes DosWordHead() {
  Bytes b(256, 0);
  b[0] = 0x31;
  b[1] = 0xBE;
  b[5] = 0xAB;
  return b;
}

// The smallest archive: one stored, empty member named "a", then what
// follows it (written after the end record).
Bytes TinyZip(std::string_view after = {}) {
  std::string b;
  auto put = [&b](std::string_view bytes) { b += bytes; };
  put("PK\x03\x04\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0a"sv);
  put("PK\x01\x02\x0A\0\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0"sv);
  put("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0a"sv);
  put("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2F\0\0\0\x1F\0\0\0\0\0"sv);
  put(after);
  return B(b);
}

// TinyZip behind a 12784-byte program.
Bytes SelfExtractor() {
  std::string b(12784, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  const Bytes zip = TinyZip();
  b.append(zip.begin(), zip.end());
  return B(b);
}

// The first bytes of a dBASE table: version, date of the last update
// (year, month, day), record count, header length.
Bytes DbaseHead(uint8_t version, uint8_t month, uint8_t day, uint16_t headerLength) {
  Bytes b(32, 0);
  b[0] = version;
  b[1] = 94;
  b[2] = month;
  b[3] = day;
  b[8] = static_cast<uint8_t>(headerLength);
  b[9] = static_cast<uint8_t>(headerLength >> 8);
  return b;
}

// The first bytes of a Paradox table: byte 4, the block size at 5, the
// version byte at 57.
Bytes ParadoxHead(uint8_t four, uint8_t blockKb, uint8_t version) {
  Bytes b(64, 0);
  b[4] = four;
  b[5] = blockKb;
  b[57] = version;
  return b;
}

const Registry& Plugins() {
  static const Registry registry = Registry::Scan(SF_PLUGIN_DIR);
  return registry;
}

TEST(Identify, SuggestionsByNameAndFirstBytes) {
  struct Case {
    const char* name;
    Bytes head;
    std::vector<uint16_t> bySignature;
    std::vector<uint16_t> byName;
  };
  const Bytes compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  Bytes macHeader(132, 0);  // a Macintosh file header, then Mac Word 4
  macHeader[128] = 0xFE, macHeader[129] = 0x37, macHeader[131] = 0x1C;
  Bytes macWorks(160, 0);  // a MacBinary header with Works' file type and creator
  std::copy_n("AWWPPSI2", 8, macWorks.begin() + 65);
  const Case cases[] = {
      {"a.wri", DosWordHead(), {1000, 1001, 1076, 1047}, {1047}},
      {"A.WRI", DosWordHead(), {1000, 1001, 1076, 1047}, {1047}},
      {"a.doc", DosWordHead(), {1000, 1001, 1076, 1047}, {1054, 1065, 1096, 1030, 1073}},
      {"a.doc", compound, {1082, 1094, 1424, 1426, 1093, 1068, 1538}, {1082}},
      {"a.wps", compound, {1082, 1094, 1424, 1426, 1093, 1068, 1538}, {1048, 1049, 1068, 1093}},
      {"a.wks", compound, {1082, 1094, 1424, 1426, 1093, 1068, 1538}, {1401, 1407, 1418, 1426}},
      {"a", B("\x05\xFE\0\0"sv), {1048, 1049, 1068}, {}},
      {"a", B("\x06\xFE\0\0"sv), {}, {}},
      {"a.doc", B("\xDB\xA5\x2D\0"sv), {1065}, {1054, 1065, 1096, 1030, 1073}},
      {"a", B("\x9B\xA5\x21\0"sv), {1054}, {}},
      {"a", B("\xDC\xA5\x65\0"sv), {1082}, {}},
      {"a", B("\xFE\x37\0\x23"sv), {1073}, {}},
      {"a", macHeader, {1030}, {}},
      {"a", macWorks, {1060}, {}},
      // CEO Decision Base: page size 128 at 12, 7 at 20 (big-endian).
      {"a", B("\x01\x02\x03\x04\0\0\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0\x07"sv), {1219}, {}},
      {"a", B("\x01\x02\x03\x04\0\0\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0\x06"sv), {}, {}},
      {"a.RXD", B("\x01\x02\x03\x04"sv), {}, {1209}},
      {"a.fw3", B("\x04\0\0\0"sv), {}, {1203}},
      {"dir.rtf/a", B("{\\rtf1 x}"), {1028}, {}},
      {"a.txt", B("\xFF\xFEh\0"sv), {4003}, {4005}},
      {"a.wp", B("\xFFWPC\x10\0\0\0\x01\x0A\0\0"sv), {1005}, {}},
      {"a.wp", B("\xFFWPC\x10\0\0\0\x01\x0A\0\x01"sv), {1038}, {}},
      {"a.wpd", B("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01"sv), {1097}, {}},
      {"a.wpd", B("\xFFWPC\x10\0\0\0\x01\x0A\x02\0"sv), {1075}, {}},
      {"a.wpd", B("\xFFWPC\x10\0\0\0\x01\x0A"sv), {}, {}},  // too short to fit
      {"a", B("\xFFWPC\x10\0\0\0\x01\x2C\x02\0"sv), {1059}, {}},
      {"a", B("\xFFWPC\x10\0\0\0\x01\x2C\x03\0"sv), {1080}, {}},
      {"a", B("\xFFWPC\x10\0\0\0\x01\x2C\x04\0"sv), {1080}, {}},
      {"a", B("\xFFWPC\x10\0\0\0\x01\x2C\x05\0"sv), {}, {}},
      {"a", MacWordPerfect3Behind128(), {1080}, {}},
      {"a.zip", B("PK\x03\x04\x14\0"sv), {1802}, {1802}},
      {"a", B("PK\x07\x08PK\x03\x04"sv), {1802}, {}},
      {"A.ZIP", B("PK\x05\x06"sv), {}, {1802}},
      {"a.exe", B("MZ\x90\0"sv), {1803, 1800}, {}},
      // Binary metafiles: BEGIN METAFILE's header word first, or the name.
      {"a", B("\0\x3F\0\x22"sv), {1528}, {}},
      {"a", B("\0\x20"sv), {1528}, {}},
      {"a", B("\0\x40"sv), {}, {}},
      {"a", B("\0\x1F"sv), {}, {}},
      {"A.CGM", B("BEGMF \"x\";"), {}, {1528}},
      {"a", B("[ver]\r\n"), {1057}, {}},
      {"a.SAM", B("[sty]\r\n"), {}, {1057}},
      {"a.txt", B("*R2\r\nT\r\n"), {1044}, {4005}},
      {"a", B("*R1"), {1044}, {}},
      {"a", B("*Rx\r\n"), {}, {}},
      {"a", B("*R"), {}, {}},
      {".txt", B("plain"), {}, {}},
      {"", Bytes{}, {}, {}},
      {"a.doc", B("\x31\xBE"), {}, {1054, 1065, 1096, 1030, 1073}},  // too short to fit
      {"dir/PAYROLL2.RBF", B("\0\0\0\0"sv), {}, {1210}},  // an R:BASE data file, by its name
      {"payroll2.rbf", B("\0\0\0\0"sv), {}, {1210}},
      {"PAYROLL1.RBF", B("\0\0\0\0"sv), {}, {}},  // the schema file is no document
      {"2.rbf", B("\0\0\0\0"sv), {}, {1210}},
      {"a", DbaseHead(0x03, 12, 20, 65), {1201}, {}},
      {"a", DbaseHead(0x83, 1, 31, 0x0301), {1201}, {}},
      {"a.dbf", DbaseHead(0x04, 6, 1, 97), {1202}, {1201}},
      {"a", DbaseHead(0x8B, 6, 1, 97), {1202}, {}},
      {"A.DBF", DbaseHead(0x30, 6, 1, 97), {}, {1201}},  // another version: by the name only
      {"a", DbaseHead(0x03, 13, 1, 97), {}, {}},
      {"a", DbaseHead(0x03, 0, 1, 97), {}, {}},
      {"a", DbaseHead(0x03, 6, 32, 97), {}, {}},
      {"a", DbaseHead(0x03, 6, 0, 97), {}, {}},
      {"a", DbaseHead(0x03, 6, 1, 64), {}, {}},  // no room for a field
      {"a", ParadoxHead(0, 1, 3), {1206}, {}},
      {"a", ParadoxHead(2, 2, 4), {1207}, {}},
      {"a.db", ParadoxHead(0, 32, 9), {1217}, {1217}},
      {"a", ParadoxHead(2, 16, 12), {1217}, {}},
      {"A.DB", ParadoxHead(1, 2, 9), {}, {1217}},  // byte 4 neither 0 nor 2: by the name only
      {"a", ParadoxHead(0, 3, 9), {}, {}},
      {"a", ParadoxHead(0, 64, 9), {}, {}},
      {"a", ParadoxHead(0, 2, 2), {}, {}},
      {"a", ParadoxHead(0, 2, 13), {}, {}},
      {"a.Db", Bytes(57, 0), {}, {1217}},  // too short for the version byte
      {"a", B("\0\x01\0\0Standard Jet DB\0"sv), {1218}, {}},
      {"A.MDB", B("\0\x01\0\0Standard Jet"sv), {}, {1218}},
      {"a", B("\0\x01\0Standard Jet DB\0"sv), {}, {}},  // the name at 3
      {"a.wk1", B("\0\0\x02\0\x06\x04\x06\0"sv), {1402}, {1402}},
      {"a.WKS", B("\0\0\x02\0\x04\x04\x06\0"sv), {1401}, {1401, 1407, 1418, 1426}},
      {"a.wks", B("\0\0\x02\0\x04\x04\x05\x54\x02\0"sv), {1407}, {1401, 1407, 1418, 1426}},
      {"a.wr1", B("\0\0\x02\0\x05\x04"sv), {1400}, {1400}},
      {"a.wq1", B("\0\0\x02\0\x20\x51"sv), {1412}, {1412}},
      {"a.SSF", B("\0\0\0\x40\0\x32"sv), {}, {1406}},
      {"a.cal", B("SuperCalc90b\x02\x04"sv), {1410}, {1410}},
      {"a", B("SuperCalc90b"sv), {1410}, {}},
      {"b.CAL", B("text"sv), {}, {1410}},
      {"a.wq2", B("\0\0\x02\0\x21\x51"sv), {1411}, {1411}},
      {"a", B("\x20\x54\x02\0\0\0"sv), {1418}, {}},
      {"a", B("\xFF\0\x02\0\x04\x04"sv), {1426}, {}},
      {"a", B("\xFF\x54\x02\0\0\0"sv), {1426}, {}},
      {"a.WK3", B("\0\0\x1A\0\0\x10\x04\0"sv), {1403}, {1403}},
      {"a.wk4", B("\0\0\x1A\0\x02\x10\x04\0"sv), {1421}, {1421}},
      {"a", B("\0\0\x1A\0\x01\x10\x04\0"sv), {}, {}},
      {"a", B("\0\x01\x36\0\0\0"sv), {1430}, {}},
      {"a", B("\0\x01\x35\0\0\0"sv), {}, {}},
      {"a", B("\0\x01\0\x08\0\0"sv), {}, {}},
      {"a.wb1", B("\0\0\x02\0\x01\x10"sv), {1420}, {1420}},
      {"a", B("\0\0\0\0\0\0\0\0\x0C" "JED"sv), {1414}, {}},
      {"a", B("\0\0\0\0\0\0\0\0\x0C" "JEE"sv), {}, {}},
      {"a", B("\0\0\0\0\0\0\0\0\x0C" "GERBILDB3"sv), {1214}, {}},
      {"a.FOL", B("\0\0\0\0\0\0\0\0\x0C" "GERBILDA"sv), {}, {1214}},
      {"a.dtf", Bytes(64, 0), {}, {1208}},
      {"a", B("\x06\0\x0C\0\0\0"sv), {1413}, {}},
      {"a", B("\x06\0\x0B\0\0\0"sv), {}, {}},
      {"a.xls", B("\x09\0\x04\0\x07\0\x10\0"sv), {1405}, {1405, 1415, 1419}},
      {"a", B("\x09\0\x04\0\x07\0\x20\0"sv), {1529}, {}},
      {"a.XLS", B("\x09\x02\x06\0\0\0\x10\0"sv), {1415}, {1405, 1415, 1419}},
      {"a.xlc", B("\x09\x02\x06\0\0\0\x20\0"sv), {1530}, {1529, 1530, 1531}},
      {"a", B("\x09\x04\x06\0\0\0\x10\0"sv), {1419}, {}},
      {"a", B("\x09\x04\x06\0\0\0\x20\0"sv), {1531}, {}},
      {"a.xls", B("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv), {1082, 1094, 1424, 1426, 1093, 1068, 1538}, {1424}},
      // Presentation stores: their magic, or a compound file (named .ppt)
      {"a", B("\xED\xDE\xAD\x0B\0\0\0\0"sv), {1538}, {}},
      {"a.PPT", B("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv), {1082, 1094, 1424, 1426, 1093, 1068, 1538}, {1538}},
      {"a.ppt", B("\x0B\xAD\xDE\xED\0\0\0\0"sv), {}, {}},
      {"a.bmp", B("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv), {1500}, {1500}},
      {"a", B("BM\x1A\0\0\0\0\0\0\0\x1A\0\0\0\x0C\0\0\0"sv), {1514}, {}},
      {"a.dib", B("BM\x1A\0\0\0\0\0\0\0\x1A\0\0\0\x40\0\0\0"sv), {1514}, {1500}},
      {"a.RLE", B("\x28\0\0\0"sv), {}, {1500}},
      {"a.ico", B("\0\0\x01\0\x01\0"sv), {1515}, {1515}},
      {"a.cur", B("\0\0\x02\0\x01\0"sv), {1516}, {1516}},
      {"a.cdr", B("RIFF\0\0\0\0CDR4"sv), {}, {1521}},
      {"a.cdr", B("WL\0\0"sv), {}, {1520}},
      // TARGA by its name only; MacPaint by its name, or behind a MacBinary
      // header by its file type; GEM by its name and its first two words
      {"a.TGA", B("\0\0\x02\0\0\0\0\0"sv), {1516}, {1512}},
      {"a.tga", B("\0\0\x0A\0"sv), {}, {1512}},
      // TIFF by either byte order's mark (BigTIFF too, refused with a
      // report) or its name; a TIFF carried behind C5 D0 D3 C6 as 1504
      {"a", B("II*\0\x08\0\0\0"sv), {1501}, {}},
      {"a.tif", B("MM\0*\0\0\0\x08"sv), {1501}, {1501}},
      {"a.TIFF", B("II+\0\x08\0\0\0"sv), {1501}, {1501}},
      {"a", B("MM\0+\0\x08\0\0"sv), {1501}, {}},
      {"a.eps", B("\xC5\xD0\xD3\xC6\0\0\0\0"sv), {1504}, {}},
      {"a.tif", B("MMplain words\n"), {}, {}},
      // JPEG by its start of image and a marker, behind a MacBinary header
      // by its type and creator, or by its name
      {"a", B("\xFF\xD8\xFF\xE0\0\x10JFIF"sv), {1535}, {}},
      {"a.JPG", B("\xFF\xD8\xFF\xDB\0\x43\0\x08"sv), {1535}, {1535}},
      {"a.jfif", B("\xFF\xD8\xFF\xE1\0\x10\x01\x02"sv), {1535}, {1535}},
      {"a", MacBinaryOf("JPEG8BIM"), {1535}, {}},
      {"a.mac", Bytes(512, 0), {}, {1518}},
      {"a.PNTG", Bytes(512, 0), {}, {1518}},
      {"a.mac", B("words, not a picture"), {}, {}},
      {"a", MacBinaryOf("PNTG"), {1518}, {}},
      // Macintosh pictures by their version behind the header (also behind
      // a MacBinary header) or by their names
      {"a", PictHead("\0\x11\x02\xFF"sv), {1506}, {}},
      {"a.pct", PictHead("\x11\x01"sv), {1510}, {1506, 1510}},
      {"a", PictHead("\0\x11\x02\xFF"sv, true), {1506}, {}},
      {"a.PICT", PictHead("\x11\x01"sv, true), {1510}, {1506, 1510}},
      {"a.Pct", Bytes(600, 0), {}, {1506, 1510}},
      {"a.pict", B("words, not a picture"), {}, {}},
      // WordPerfect Graphics 2 by its header's product, type and major
      // version, or a .wpg name with a 2 at 10; a WordPerfect 6 document
      // (type 10) is none
      // Charts and presentations by their identifier, exactly
      {"a", B("HGB3\0\0\0\0\0\0\0/"sv), {1523}, {}},
      {"a.ch3", B("Falc\0\0\0\0"sv), {1524}, {}},
      {"a.prs", B("HGB1\x94\x01"sv), {1525}, {}},
      {"a", B("hgb3\0\0\0\0"sv), {}, {}},
      {"a", B("\xFFWPC\x10\0\0\0\x01\x16\x02\0\0\0"sv), {1527}, {}},
      {"a.WPG", B("\xFFWPC\x10\0\0\0\x01\x16\x02\0\0\0"sv), {1527}, {1527}},
      {"a.wpg", B("\0\0\0\0\0\0\0\0\0\0\x02\0"sv), {}, {1527}},
      // WordPerfect Graphics 1: file type 0x16, major version 1, or a .wpg
      // name with a 1 at 10
      {"a.wpg", B("\xFFWPC\x10\0\0\0\x01\x16\x01\0\0\0"sv), {1507}, {1507}},
      {"a", B("\xFFWPC\x10\0\0\0\x01\x16\x01\0\0\0"sv), {1507}, {}},
      {"a.WPG", B("\0\0\0\0\0\0\0\0\0\0\x01\0"sv), {}, {1507}},
      // Micrografx drawings: 01 FF at 0 with a .drw name, never the bytes alone
      {"a.drw", B("\x01\xFF\x02\0\0\0\0\0\0\x02\x07"sv), {}, {1517}},
      {"a.DRW", B("\x01\xFF\0\0\0\0\0\0\0"sv), {}, {1517}},
      {"a", B("\x01\xFF\x02\0\0\0\0\0\0\x02\x07"sv), {}, {}},
      {"a.drw", B("\x01\xFE\x02\0\0\0\0\0\0"sv), {1048, 1049, 1068}, {}},
      {"a.wpd", B("\xFFWPC\x10\0\0\0\x01\x0A\x02\0\0\0"sv), {1075}, {}},
      // Freelance presentations by their header's words
      {"a.prz", B("\0\x01\x1A\0DEBR\0\0\x04\0\x01\0\0\0\x08\0\0\0\x0A\0\0\0\x0A\0CHAG"sv), {1526}, {}},
      {"a", B("\0\x01\x1A\0DEBX"sv), {}, {}},
      {"a.img", B("\0\x01\0\x08\0\x01"sv), {}, {1513}},
      {"a.IMG", B("\0\x01\0\x09"sv), {}, {1513}},
      {"a.img", B("\0\x01\0\x07"sv), {}, {}},
      {"a.img", B("\0\x02\0\x08"sv), {}, {}},
      // PCX by its manufacturer byte and version, DCX by its identifier,
      // both also by their names
      {"a", B("\x0A\x05\x01\x08"sv), {1502}, {}},
      {"a.PCX", B("\x0A\x00\x01\x01"sv), {1502}, {1502}},
      {"a", B("\x0A\x01\x01\x01"sv), {}, {}},
      {"a.pcx", B("\x0A\x01\x01\x01"sv), {}, {1502}},
      {"a.pcx", B("words, not a picture"), {}, {}},
      {"a.Dcx", B("\xB1\x68\xDE\x3A\x10\0\0\0"sv), {1539}, {1539}},
      // A raw fax page by its name only, whatever its first bytes fit.
      {"a.g3", B("\0\x10\x35\x03"sv), {}, {1505}},
      {"a.G3", B("\0\0\x02\0\0\0\0\0"sv), {1516}, {1505}},
      {"a.g3", B("words, not a fax page"), {}, {}},
      // GIF by either version, and by its name
      {"a", B("GIF87a\x01\0"sv), {1503}, {}},
      {"a.GIF", B("GIF89a\x01\0"sv), {1503}, {1503}},
      {"a.gif", B("GIF90a\x01\0"sv), {}, {1503}},
      {"a.gif", B("words, not a picture"), {}, {}},
      // WordStar 5 to 7 by the release byte of their header sequence or by
      // name; 4 by name only; 2000 by a command at 0 and code 118
      {"a", B("\x1D\x7D\0\0\x50"sv), {1002}, {}},
      {"a.ws6", B("\x1D\x7D\0\0\x60"sv), {1050}, {1050}},
      {"a.WS", B("\x1D\x7D\0\0\x70"sv), {1067}, {1003}},
      {"a", B("\x1D\x7D\0\0\x40"sv), {}, {}},
      {"a.ws4", B("Dear reader,\r\n"), {}, {1003}},
      {"a.ws3", B("x"), {}, {1003}},
      {"a.ws5", B("x"), {}, {1002}},
      {"a.ws7", B("x"), {}, {1067}},
      {"a", B("\x7F\x1C" "00   12\x7F\x7F\x76\x7F"sv), {1004}, {}},
      {"a", B("\x7F\x76\x7F"sv), {1004}, {}},
      {"a", B("x\x7F\x76\x7F"sv), {}, {}},
      {"a", B("\x7F\x75\x7F"sv), {}, {}},
      // A PC-File letter by its margin line and a dot-command line
      {"a", B("HDR;65,x\n.GR hi\n"), {1043}, {}},
      {"a.let", B("HDR;6,x\r\ntext\n.FF\n"), {1043}, {}},
      {"a", B(";123,\n\n.EG"), {1043}, {}},
      {"a", B("a;12,b"), {}, {}},
      {"a", B("a;12,b\nplain\n"), {}, {}},
      {"a", B("a;1234,b\n.GR\n"), {}, {}},
      {"a", B("a;,b\n.GR\n"), {}, {}},
      {"a", B("a;12,b\n.gr\n"), {}, {}},
      {"a", B("a;12,b\n  .GR\n"), {}, {}},
      {"a", B("x\n;12,\n.GR\n"), {}, {}},
      // Volkswriter by its name or a ruler line with both edges
      {"a.vw", B("words"), {}, {1020}},
      {"a.VW3", B("words"), {}, {1020}},
      {"a", B("\xFA  \\   /\r\ntext"sv), {1020}, {}},
      {"a", B("text\r\n\xFA\\/\r\n"sv), {1020}, {}},
      {"a.vw", B("\xFA  \\   /"sv), {1020}, {1020}},
      {"a", B("\xFA  /   \\\r\n"sv), {}, {}},
      {"a", B("\xFA  \\ \r /\n"sv), {}, {}},
      {"a", B("x\xFA\\/\r\n"sv), {}, {}},
      // OfficeWriter by its first ruler and the header's end in the second 512 bytes
      {"a", B(OfficeWriterHead("W---\x10----\x11", "Header\xDE")), {1051}, {}},
      {"a", B(OfficeWriterHead("\x11", "\xDE")), {1051}, {}},
      {"a", B(OfficeWriterHead("W---\x10----\x11", "Header")), {}, {}},
      {"a", B(OfficeWriterHead("W--\t-\x11", "Header\xDE")), {}, {}},
      {"a", B(OfficeWriterHead(std::string(256, '-') + "\x11", "Header\xDE")), {}, {}},
      // TotalWord by its layout area (the head stands for the tail here)
      {"a", B("text\r\n..LYT +++LIFETREE\r\n..LYT 001;MR"), {1024}, {}},
      {"a.tw", B("+++LIFETREE"), {1024}, {}},
      {"a", B("++LIFETREE +++LIFETRE"), {}, {}},
      // DCA final-form text by a D1 or D2 control sequence at 0, or its name
      {"a", B("\x2B\xD2\x04\x85\0\0"sv), {1034}, {}},
      {"a", B("\x2B\xD1\x02\x8A"sv), {1034}, {}},
      {"a.FFT", B("text"), {}, {1034}},
      {"a", B("\x2B\xD4\x02\x0E"sv), {}, {}},
      // DCA revisable-form text by two structured fields at its start, or its name
      {"a", B("\0\x05\xE1\x03\0\0\x20\xE2\x05\0"sv), {1008}, {}},
      {"a", B("\0\x06\xE8\x07\0\xC1\0\x05\xE1\x06\0"sv), {1008}, {}},
      {"a.RFT", B("text"), {}, {1008}},
      {"a", B("\0\x05\xE1\x03\0\0\x20\xE9\x05\0"sv), {}, {}},
      {"a", B("\0\x04\xE1\x03\0\x05\xE1"sv), {}, {}},
      {"a", B("\0\x05\xE1\x03\0"sv), {}, {}},
      // CEO Word by the places its header gives
      {"a", CeoWordFile(560, 560, 580, 3), {1081}, {}},
      {"a", CeoWordFile(512, 512, 590, 0), {1081}, {}},
      {"a", CeoWordFile(601, 560, 580, 3), {}, {}},
      {"a", CeoWordFile(560, 100, 580, 3), {}, {}},
      {"a", CeoWordFile(560, 560, 600, 3), {}, {}},
      {"a", CeoWordFile(560, 560, 580, 16), {}, {}},
      // CEO Write by a first command line of its keywords
      {"a", B(".font Courier\r\ntext"), {1092}, {}},
      {"a", B(".*HEADER-START*\r\n"), {1092}, {}},
      {"a", B(".\x1E\x1F" "230\r\n"sv), {}, {}},
      {"a", B(".pa\r\ntext"), {}, {}},
      {"a", B(".fonts x\r\n"), {}, {}},
      {"a", B(".font x\r\n\0"sv), {}, {}},
  };
  for (const Case& c : cases) {
    const Suggestions s = Suggest(c.name, c.head);
    EXPECT_EQ(s.bySignature, c.bySignature) << c.name;
    EXPECT_EQ(s.byName, c.byName) << c.name;
  }
}

// MultiMate 4.0 by the allocation block its word at 1022 names inside the
// file.
TEST(Identify, MultiMate4ByItsAllocationBlock) {
  // The first page in block 2 with its format line, unless `line` is false.
  const auto file = [](size_t size, unsigned block, bool line = true) {
    Bytes b(size, 0);
    b[1022] = static_cast<uint8_t>(block & 0xFF);
    b[1023] = static_cast<uint8_t>(block >> 8);
    b[512] = 2;
    if (line && size > 2 * 512 + 4) b[2 * 512 + 4] = 0xB3;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool suggested;
  };
  Bytes beyond = file(kFramingWindow, 2);
  beyond[512] = 0xFF;
  beyond[513] = 0xFF;  // the first page past what was read
  const Case cases[] = {
      {"block 2 of 3", file(3 * 512, 2), true},
      {"the first page past the bytes read", beyond, false},
      {"block 3 of 3", file(3 * 512, 3), false},
      {"block 1", file(3 * 512, 1), false},
      {"too short", file(1023 + 1, 2), false},
      {"no format line", file(3 * 512, 2, false), false},
      {"past the window of a larger file", file(kFramingWindow, 5000), true},
  };
  for (const Case& c : cases) {
    const Suggestions s = Suggest("x.doc", std::span<const uint8_t>(c.bytes).first(std::min(c.bytes.size(), kHeadSize)),
                                  c.bytes);
    EXPECT_EQ(std::find(s.bySignature.begin(), s.bySignature.end(), 1039) != s.bySignature.end(), c.suggested)
        << c.what;
  }
}

// DisplayWrite: the first index block names a text block that begins with
// a structured field.
TEST(Identify, DisplayWriteByItsFirstIndexBlock) {
  const auto doc = [](uint16_t next, uint8_t count, uint16_t block, uint8_t cls, uint16_t length, size_t size) {
    std::vector<uint8_t> b(size, 0);
    b[83] = static_cast<uint8_t>(next >> 8);
    b[84] = static_cast<uint8_t>(next & 0xFF);
    b[85] = count;
    b[89] = static_cast<uint8_t>(block >> 8);
    b[90] = static_cast<uint8_t>(block & 0xFF);
    const size_t text = size_t{block} * 512 + 2;
    if (text + 5 <= size) {
      b[text] = static_cast<uint8_t>(length >> 8);
      b[text + 1] = static_cast<uint8_t>(length & 0xFF);
      b[text + 2] = cls;
    }
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> head;
    bool fits;
  };
  const Case cases[] = {
      {"one index block", doc(0xFFFF, 1, 1, 0xE8, 16, 1024), true},
      {"a next index block inside the file", doc(1, 60, 2, 0xE1, 5, 1536), true},
      {"a next index block past the end", doc(3, 1, 1, 0xE8, 16, 1024), false},
      {"no entries", doc(0xFFFF, 0, 1, 0xE8, 16, 1024), false},
      {"61 entries", doc(0xFFFF, 61, 1, 0xE8, 16, 1024), false},
      {"text past the end", doc(0xFFFF, 1, 2, 0xE8, 16, 1024), false},
      {"a class after E8", doc(0xFFFF, 1, 1, 0xE9, 16, 1024), false},
      {"a length below 5", doc(0xFFFF, 1, 1, 0xE2, 4, 1024), false},
  };
  for (const Case& c : cases) {
    const Suggestions s = Suggest("a", c.head);
    EXPECT_EQ(s.bySignature == std::vector<uint16_t>{1009}, c.fits) << c.what;
  }
}

// Professional Write and its relatives by the layout's signature; the
// layout names the FileId. First Choice databases keep their reader.
TEST(Identify, ProfessionalWriteLayouts) {
  const std::pair<const char*, uint16_t> fixtures[] = {
      {"write-a.pw", 1012},   {"write-b.pw", 1013},   {"prowrite1.pw", 1014}, {"prowrite2.pw", 1015},
      {"assistant.pw", 1016}, {"choice2.pw", 1017},   {"choice3.pw", 1058}};
  for (const auto& [name, id] : fixtures) {
    const Bytes b = PluginFixture(std::string("wp-other/fltprofwrite/tests/fixtures/") + name);
    ASSERT_GT(b.size(), 512u) << name;
    EXPECT_EQ(Suggest("x.doc", b).bySignature, (std::vector<uint16_t>{id})) << name;
  }
  Bytes refused(1100, 0);
  const std::string_view mark = "WRD PC";
  std::copy(mark.begin(), mark.end(), refused.begin() + 641);
  refused[649] = '3';
  EXPECT_TRUE(Suggest("x.doc", refused).bySignature.empty());
  Bytes database(1100, 0);
  const std::string_view db = "\x0CGERBILDB";
  std::copy(db.begin(), db.end(), database.begin() + 8);
  EXPECT_EQ(Suggest("x.fol", database).bySignature, (std::vector<uint16_t>{1214}));
}

// MultiMate 3.6 by the first page's format line and block 255's link; a
// 4.0 document fits it too and comes first.
TEST(Identify, MultiMate36ByItsFirstPage) {
  const auto file = [](uint8_t first, uint8_t link255, bool line) {
    Bytes b(4 * 512, 0);
    b[512] = first;
    b[1023] = link255;
    if (line) b[size_t{first} * 512 + 4] = 0xB3;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<uint16_t> bySignature;
  };
  Bytes four = file(2, 0, true);
  four[1022] = 3;  // the word at 1022 names allocation block 3 as well
  const Case cases[] = {
      {"a 3.6 document", file(2, 0, true), {1006}},
      {"no format line", file(2, 0, false), {}},
      {"block 255 links 0xFF", file(2, 0xFF, true), {}},
      {"the first page in block 1", file(1, 0, true), {}},
      {"a 4.0 document", four, {1039, 1006}},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> all(c.bytes);
    EXPECT_EQ(Suggest("x.doc", all.first(std::min(all.size(), kHeadSize)), all).bySignature, c.bySignature)
        << c.what;
  }
}

// MultiMate Note by its kind word and the default format line its
// directory names; a file that merely starts 00 01 is none.
TEST(Identify, MultiNoteByItsDefaultFormatLine) {
  const auto file = [](uint16_t kind, uint16_t entryKind, size_t line, uint8_t at) {
    Bytes b(4096, 0);
    b[0] = static_cast<uint8_t>(kind & 0xFF);
    b[1] = static_cast<uint8_t>(kind >> 8);
    b[2] = 2;
    b[4 + 14] = static_cast<uint8_t>(entryKind);  // the second entry
    b[4 + 14 + 2] = 456 & 0xFF;
    b[4 + 14 + 3] = 456 >> 8;
    const size_t rest = line - (kind == 130 ? 1824 : 3588);
    b[4 + 14 + 8] = static_cast<uint8_t>(rest & 0xFF);
    b[4 + 14 + 9] = static_cast<uint8_t>(rest >> 8);
    b[line] = at;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool fits;
  };
  const Case cases[] = {
      {"kind 256", file(256, 99, 3600, 0xB3), true},
      {"kind 130", file(130, 99, 1900, 0xB3), true},
      {"another kind word", file(257, 99, 3600, 0xB3), false},
      {"no default line entry", file(256, 98, 3600, 0xB3), false},
      {"no 0xB3 there", file(256, 99, 3600, 0xB4), false},
      {"merely 00 01", Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> all(c.bytes);
    const auto s = Suggest("x.not", all.first(std::min(all.size(), kHeadSize)), all).bySignature;
    EXPECT_EQ(std::find(s.begin(), s.end(), 1041) != s.end(), c.fits) << c.what;
  }
}

// Legacy and WordStar for Windows containers by the version bytes and the
// page tree's directory entry; named .wsd they are WordStar for Windows.
TEST(Identify, LegacyContainersByVersionAndDirectory) {
  const auto head = [](char letter, char digit, const char* name) {
    Bytes b(1024, 0);
    b[3] = static_cast<uint8_t>(letter);
    b[7] = static_cast<uint8_t>(digit);
    b[13] = 512 - 15 - 256;  // the directory at 512
    b[14] = 1;
    b[15] = 48;  // entries of 48 bytes
    b[510] = 144;  // three of them
    for (size_t i = 0; name[i] != 0; ++i) b[512 + i] = static_cast<uint8_t>(name[i]);
    return b;
  };
  struct Case {
    const char* what;
    const char* name;
    Bytes head;
    std::vector<uint16_t> bySignature;
  };
  Bytes noEntries = head('E', '3', "PAGES.!LG");
  noEntries[510] = 0;
  Bytes beyond = head('E', '3', "");
  beyond[14] = 4;  // the directory beyond the head: the version bytes decide
  const Case cases[] = {
      {"E3", "a", head('E', '3', "PAGES.!LG"), {1062}},
      {"E4", "a.leg", head('E', '4', "PAGES.!LG"), {1062}},
      {"V5 named .wsd", "a.WSD", head('V', '5', "PAGES.!LG"), {1064}},
      {"E3 named .wsd", "a.wsd", head('E', '3', "PAGES.!LG"), {1064}},
      {"E2", "a", head('E', '2', "PAGES.!LG"), {}},
      {"V4", "a", head('V', '4', "PAGES.!LG"), {}},
      {"another first entry", "a", head('E', '3', "PAGES.!LX"), {}},
      {"no entries", "a", noEntries, {}},
      {"the directory beyond the head", "a", beyond, {1062}},
  };
  for (const Case& c : cases) EXPECT_EQ(Suggest(c.name, c.head).bySignature, c.bySignature) << c.what;
}

// Enable documents by their name: 4.x first when two of its records fit
// from the text start, else 3.x alone.
TEST(Identify, EnableByNameAndRecords) {
  Bytes four(64, 0);
  four[3] = 16;
  four[16] = 2;  // a record of 2 bytes, then one of 0
  Bytes three = four;
  three[16] = 200;  // a first record longer than the file
  EXPECT_EQ(Suggest("a.wpf", four).byName, (std::vector<uint16_t>{1074, 1046}));
  EXPECT_EQ(Suggest("a.wpf", three).byName, (std::vector<uint16_t>{1046}));
  const auto txt = Suggest("a.txt", four).byName;
  EXPECT_EQ(std::count(txt.begin(), txt.end(), 1074) + std::count(txt.begin(), txt.end(), 1046), 0);
}

// JustWrite and Q&A Write 3.0 documents by the version byte, the zeros
// after it and a record signature in the first 4 KiB.
TEST(Identify, JustWriteByItsVersionAndARecordSignature) {
  const auto head = [](uint8_t version, size_t signatureAt, uint8_t byte10) {
    Bytes b(std::max<size_t>(512, signatureAt + 4), 0);
    b[8] = version;
    b[10] = byte10;
    const uint8_t signature[] = {0x5A, 0xFE, 0xF0, 0x0D};
    std::copy(std::begin(signature), std::end(signature), b.begin() + static_cast<std::ptrdiff_t>(signatureAt));
    return b;
  };
  struct Case {
    const char* what;
    Bytes head;
    std::vector<uint16_t> bySignature;
  };
  const Case cases[] = {
      {"version 8", head(8, 309, 0), {1066}},
      {"version 0", head(0, 173, 0), {1066}},
      {"a signature near the end of 4 KiB", head(1, 4092, 0), {1066}},
      {"version 9", head(9, 309, 0), {}},
      {"byte 10 set", head(8, 309, 1), {}},
      {"the signature past 4 KiB", head(8, 4093, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Suggest("a", c.head).bySignature, c.bySignature) << c.what;
}

TEST(Identify, OnlyFormatsWithoutSignatureTakeAnyData) {
  for (uint16_t id : std::vector<uint16_t>{1000, 1001, 1005, 1038, 1047, 1060, 1076, 1083, 1030, 1073,
                                           1054, 1065, 1096, 1048, 1049, 1068, 1093, 1075, 1097, 1201,
                                           1202, 1057, 1056, 1061, 1500, 1514, 1516, 1515, 1520, 1521,
                                           1537, 5003, 5005, 1541, 1059, 1080, 1035, 1512, 1518, 1044, 1045, 1513, 1023,
                                           1425, 1502, 5002, 1539, 1505, 1503, 1003, 1002, 1050, 1067, 1004, 1417, 1406, 1423,
                                           1043, 1020, 1051, 1024, 1009, 1036, 1053, 1034, 1046, 1074, 1019, 1031, 1021, 1077, 1018,
                                           1033, 1063,
                                           1501, 1504, 1206, 1207, 1217, 1506, 1510, 5004, 1528, 1527, 1215, 1507, 5001, 1008, 1081, 1040, 1025, 1517, 1092, 1209, 1203}) {
    EXPECT_TRUE(TakesAnyData(id)) << id;
  }
  for (uint16_t id : std::vector<uint16_t>{1028, 1082, 4005, 4999}) EXPECT_FALSE(TakesAnyData(id)) << id;
}

// A mark near the end is looked for in the tail when one is given: not in
// the head or the window then.
TEST(Identify, TheLayoutAreaInTheTail) {
  const auto area = B("..LYT +++LIFETREE\r\n");
  const auto text = B("plain text\r\n");
  EXPECT_EQ(Suggest("a", text, text, area).bySignature, (std::vector<uint16_t>{1024}));
  EXPECT_EQ(Suggest("a", area, area, text).bySignature, (std::vector<uint16_t>{}));
  EXPECT_EQ(Suggest("a", text, area).bySignature, (std::vector<uint16_t>{1024}));
  MemoryFile file(std::vector<uint8_t>(100, 'x'));
  EXPECT_EQ(ReadTail(file, 30), std::vector<uint8_t>(30, 'x'));
  EXPECT_EQ(ReadTail(file).size(), 100u);
}

// Headerless documents of text and function codes, by the framing of
// their codes.
TEST(Identify, TheFramingOfHeaderlessDocuments) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<uint16_t> bySignature;
  };
  // C0: margins (9 bytes after the code, the last the code again).
  const Bytes margins = B("\xC0\0\0\0\0\0\x48\0\x48\xC0"sv);
  const Bytes text = B("Some text\x0A"sv);
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  Bytes macBinary(128, 0);
  macBinary[1] = 3;
  Bytes longText(kFramingWindow + 10, 'a');
  longText.insert(longText.begin(), margins.begin(), margins.end());
  const Case cases[] = {
      {"a margin function and text", cat({margins, text}), {1035}},
      {"behind a MacBinary header", cat({macBinary, margins, text}), {1035}},
      {"a function with a length, then one of fixed length",
       cat({B("\xDF\0\0\0\x02xy\0\0\0\0\xDF"sv), text, margins}), {1035}},
      {"text alone", text, {}},
      {"only functions with a length", B("\xDF\0\0\0\x00\0\0\0\0\xDF"sv), {}},
      {"a function not closed by its code", cat({margins, B("\xC0\0\0\0\0\0\x48\0\x48\xC1"sv)}), {}},
      {"a function cut by the end of the file", cat({margins, B("\xC0\0\0"sv)}), {}},
      {"a length past the end of the file", cat({margins, B("\xDF\x7F\0\0\0abc"sv)}), {}},
      {"accented CP1252 text", B("caf\xE9 na\xEFve r\xE9sum\xE9 \xC0 la carte, d\xE9j\xE0 vu\r\n"sv), {}},
      {"a file longer than the scan", longText, {1035}},
      // WordPerfect 4: C0 is 4 bytes and the code (9 and the code for Mac 1.0).
      {"WordPerfect 4 margins and text", cat({B("\xC0\x0A\x4A\x09\x4A\xC0"sv), text}), {1023}},
      // A function both tables frame alike gives the first.
      {"a pitch or a font", cat({B("\xCB\x0A\x01\xF6\x01\xCB"sv), text}), {1035}},
      {"WordPerfect 4 headers, footnotes and notes are not closed by their codes",
       cat({B("\xC1\0\x02\xC1\xD1\0\0\0\0\x0C\x46"sv), text, B("\xFF\0\0\0\xE2\x01\xFF\x0A\x46"sv), text,
            B("\xE2\xF2\0\0\0\0"sv), text, B("\xF2\xD1\0\0\0\0\xFFskipped\xC0\xD1"sv)}),
       {1023}},
      {"a WordPerfect 4 function not closed by its code", B("\xC0\x0A\x4A\x09\x4A\xC1"sv), {}},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> head(c.bytes.data(), std::min(c.bytes.size(), kHeadSize));
    const std::span<const uint8_t> window(c.bytes.data(), std::min(c.bytes.size(), kFramingWindow));
    EXPECT_EQ(Suggest("a", head, window).bySignature, c.bySignature) << c.what;
  }
  // A signature comes first: an RTF file is never framed.
  const Bytes rtf = cat({B("{\\rtf1 "sv), margins});
  EXPECT_EQ(Suggest("a", rtf, rtf).bySignature, (std::vector<uint16_t>{1028}));
}

TEST(Identify, WhatLooksLikeText) {
  struct Case {
    Bytes head;
    bool text;
  };
  Bytes longText(4096, 'a');
  Bytes fewControls = longText;
  for (size_t i = 0; i < fewControls.size(); i += 64) fewControls[i] = 0x01;
  Bytes manyControls = longText;
  for (size_t i = 0; i < manyControls.size(); i += 8) manyControls[i] = 0x02;
  const Case cases[] = {
      {Bytes{}, true},
      {B("Hello\r\n\tworld\f\x1A"), true},
      {B("caf\xE9 \xC4\xB0 \x1B[1m"), true},
      {B("a\0b"sv), false},
      {B("\xFF\xFEh\0i\0"sv), true},
      {B("\xFE\xFF\0h\0i"sv), true},
      {fewControls, true},
      {manyControls, false},
      {B("\x01\x02\x03zz"), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(LooksLikeText(cases[i].head), cases[i].text) << i;
}

struct Chosen {
  std::string plugin;
  uint16_t fileId = 0;
};

std::optional<Chosen> ChooseFor(const std::string& name, const Bytes& bytes, Purpose purpose = Purpose::Document) {
  MemoryFile file(bytes);
  const Bytes head = ReadHead(file);
  const Bytes window = ReadHead(file, kFramingWindow);
  IdentifyRequest request;
  request.name = name;
  request.head = head;
  request.window = window;
  request.purpose = purpose;
  const auto chosen = Choose(Identify(Plugins(), request), file, name, nullptr);
  if (!chosen) return std::nullopt;
  return Chosen{chosen->plugin->name(), chosen->fileId};
}

TEST(Identify, PassOrderWithTheBuildsPlugins) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint16_t fileId;  // 0: refused
  };
  Bytes binary(600, 0x00);
  binary[0] = 0x07;
  Bytes cutZip = TinyZip();
  cutZip.resize(cutZip.size() - 20);  // the end record's signature cut off
  const Case cases[] = {
      // Among the types one signature fits, the extension decides.
      {"a.wri", DosWordHead(), 1047},
      {"a.doc", DosWordHead(), 1000},
      {"noname", DosWordHead(), 1000},
      // A signature-tested type comes before any type that tests nothing.
      {"a.doc", B("{\\rtf1 hello}"), 1028},
      {"a.wri", B("{\\rtf1 hello}"), 1028},
      // A .doc that fits no signature is not claimed by Word for DOS.
      {"a.doc", binary, 0},
      {"a.wps", binary, 0},
      // Works for DOS by its first two bytes, whatever the name.
      {"a.wps", B("\x01\xFE\0\0"sv), 1048},
      {"noname", B("\x03\xFE\0\0"sv), 1048},
      {"a.wri", binary, 0},
      // Text, after every type with a signature.
      {"a.doc", B("plain words\n"), 4005},
      {"a.dat", B("\xFF\xFEh\0i\0"sv), 4003},
      {"empty", Bytes{}, 4005},
      {"a.bin", binary, 0},
      // WordPerfect 5.0, 5.1 and 6.1 by their header, whatever the name.
      {"a.doc", B("\xFFWPC\x10\0\0\0\x01\x0A\0\0\0\0\0\0"sv), 1005},
      {"a.wpd", B("\xFFWPC\x10\0\0\0\x01\x0A\0\x01\0\0\0\0"sv), 1038},
      {"a.wp", B("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01\0\0\0\0"sv), 1097},
      // A ZIP archive by its first bytes, whatever the name; one its plug-in
      // refuses is read as nothing else, even with a group in braces inside.
      {"a.doc", TinyZip(), 1802},
      {"a.zip", TinyZip(), 1802},
      {"a.rtf", B("PK\x03\x04 {\\rtf1 hello}"sv), 0},
      {"noname", cutZip, 0},
      // A program with an archive where a self-extractor's begins.
      {"a.exe", SelfExtractor(), 1803},
      // Any other program is reported on, whatever the name.
      {"a.exe", B("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0"sv), 1800},
      {"noname", B("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0"sv), 1800},
      // A .zip that is something else is read as what its bytes are.
      {"a.zip", B("{\\rtf1 hello}"), 1028},
      // Ami Pro by its first tag, whatever the name; a .sam without it is
      // text (a type with a signature row is not tried by its name alone).
      {"a.txt", B("[ver]\r\n\t4\r\n[edoc]\r\nHello\r\n>\r\n"), 1057},
      {"a.sam", B("[sty]\r\n[edoc]\r\nHello\r\n>\r\n"), 4005},
      // A TARGA header that begins as a cursor's directory does: the
      // cursor type refuses it (no images), and the name is enough.
      {"a.tga", B("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\x20\x01\x02\x03"sv), 1512},
      {"a.tga", B("\0\0\x0A\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\x20\x80\x01\x02\x03"sv), 1512},
      {"a.tga", B("plain words that are not a picture\n"), 4005},
      // TIFF without a name; a text that begins "MM" is text
      {"noname", B("II*\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x01\0\0\0\0\0\0\0"sv), 1501},
      {"a.txt", B("MM is a pair of letters\n"), 4005},
      // MacPaint by its name, or by its MacBinary type whatever the name;
      // text named .mac is text.
      {"a.mac", Bytes(720, 0), 1518},
      {"noname", MacBinaryOf("PNTG"), 1518},
      {"a.mac", B("plain words\n"), 4005},
      // Lotus Manuscript by its first block's revision command, whatever the name.
      {"a.txt", B("*R2\r\nT\r\nHello world\0*E\r\n"sv), 1044},
      // GEM by its name and first words.
      {"a.img", B("\0\x01\0\x08\0\x01\0\x01\0\x55\0\x55\0\x08\0\x01\x81"sv), 1513},
      {"a.img", B("plain words\n"), 4005},
      // Macintosh pictures by their version, whatever the name; PICT 1
      // named as a picture is tried as PICT 2 first.
      {"noname", PluginFixture("raster/fltquickdraw/tests/fixtures/indexed1.pict"), 1506},
      {"a.pct", PluginFixture("raster/fltquickdraw/tests/fixtures/pict1-576x720.pict"), 1510},
      {"a.pict", B("plain words\n"), 4005},
      // PCX and DCX by their first bytes, whatever the name; a text file of
      // such a name is text.
      {"a.bin", PcxPicture(), 1502},
      {"a.dcx", DcxOfOnePage(), 1539},
      {"a.pcx", B("plain words\n"), 4005},
      {"a.dcx", B("plain words\n"), 4005},
      // GIF by its first bytes, whatever the name
      {"a.bin", B("GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;"sv), 1503},
      {"a.gif", B("plain words\n"), 4005},
  };
  for (const Case& c : cases) {
    const auto chosen = ChooseFor(c.name, c.bytes);
    EXPECT_EQ(chosen ? chosen->fileId : 0, c.fileId) << c.name << " " << (chosen ? chosen->plugin : "");
  }
}

TEST(Identify, APictureIsReadWithTheSamePassButNeverAsText) {
  // Only a plug-in that takes any data would read these bytes.
  Bytes unknown(300, 0x11);
  EXPECT_FALSE(ChooseFor("", unknown, Purpose::Picture));
  EXPECT_FALSE(ChooseFor("", unknown, Purpose::Document));
  EXPECT_FALSE(ChooseFor("", B("some words"), Purpose::Picture));
  const auto rtf = ChooseFor("", B("{\\rtf1 hello}"), Purpose::Picture);
  ASSERT_TRUE(rtf);
  EXPECT_EQ(rtf->fileId, 1028);
}

TEST(Identify, APictureWithoutFileIdIsNotClaimedByAPluginThatTakesAnyData) {
  MemoryFile unknown(Bytes(300, 0x11));
  const PictureReading refused = ReadPicture(Plugins(), unknown, 0);
  EXPECT_FALSE(refused.read);
  EXPECT_EQ(refused.message, "no plug-in reads the picture");
  // The Works for Macintosh type would have taken it.
  ASSERT_TRUE(Plugins().ForFileId(1060));
  EXPECT_TRUE(ReadPicture(Plugins(), unknown, 1060).read);
}

TEST(Identify, AForcedPluginOrFileId) {
  const auto plain = Plugins().Find("fltunformatted");
  ASSERT_TRUE(plain);
  const Bytes bom = B("\xFF\xFEh\0"sv);
  IdentifyRequest request;
  request.name = "a.bin";
  request.head = bom;
  request.plugin = plain;
  std::vector<Candidate> c = Identify(Plugins(), request);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].fileId, 4003);
  request.fileId = 4000;
  c = Identify(Plugins(), request);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].fileId, 4000);
  request.plugin = nullptr;
  request.fileId = 1;
  EXPECT_TRUE(Identify(Plugins(), request).empty());
}

TEST(Identify, TheFirstBytesNameAnUnreadFormat) {
  EXPECT_EQ(DescribeSuggestion(Plugins(), B("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01"sv)),
            "(its first bytes suggest WordPerfect 6.1)");
  EXPECT_EQ(DescribeSuggestion(Plugins(), B("nothing")), "");
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every corpus document: Write files read as Write; no document of another
// format is claimed by a Word for DOS type.
// MacWrite II by its leading words, also behind a MacBinary header of its
// type and creator; one of another creator is not suggested.
TEST(Identify, MacWrite2WithAndWithoutMacBinary) {
  for (const char* name : {"full.mw2", "macbinary.mw2", "small.mw2"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltmacwrite2/tests/fixtures/") + name);
    ASSERT_GT(b.size(), 512u) << name;
    // (A binary metafile's first element could begin so too: its plug-in
    // takes what MacWrite II refuses.)
    const std::vector<uint16_t> ids = Suggest("x", b).bySignature;
    ASSERT_FALSE(ids.empty()) << name;
    EXPECT_EQ(ids.front(), 1032) << name;
    EXPECT_EQ(ChooseFor(std::string("x/") + name, b)->fileId, 1032) << name;
  }
  Bytes other = PluginFixture("wp-other/fltmacwrite2/tests/fixtures/macbinary.mw2");
  ASSERT_GT(other.size(), 512u);
  other[69] = 'X';
  const std::vector<uint16_t> ids = Suggest("x", other).bySignature;
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 1032), ids.end());
}

// Q&A Write by "WP" at 2 and its line counts inside the file; text that
// begins so keeps its reader.
TEST(Identify, QandAWriteByItsLineCounts) {
  for (const char* name : {"letter.qa", "long.qa", "cut.qa"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltqandawrite/tests/fixtures/") + name);
    ASSERT_GT(b.size(), 400u) << name;
    const std::vector<uint16_t> ids = Suggest("x", b, b).bySignature;
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1040), ids.end()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1040) << name;
  }
  const std::string text = "  WP is a word processor, and this is a plain text file about it.\r\n";
  const Bytes plain(text.begin(), text.end());
  const auto chosen = ChooseFor("x/notes.txt", plain);
  ASSERT_TRUE(chosen);
  EXPECT_NE(chosen->fileId, 1040);
}

// Wang IWP by its block list and first chain; a cyclic chain or one
// leaving the file is not suggested.
TEST(Identify, WangByItsBlockListAndChain) {
  for (const char* name : {"letter.iwp", "runs.iwp"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltwangoffice/tests/fixtures/") + name);
    ASSERT_GT(b.size(), 2048u) << name;
    const std::vector<uint16_t> ids = Suggest("x", b, b).bySignature;
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1025), ids.end()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1025) << name;
  }
  Bytes b = PluginFixture("wp-other/fltwangoffice/tests/fixtures/letter.iwp");
  ASSERT_GT(b.size(), 2048u);
  b[1024 + 1022] = 1;  // block 1 links to itself
  b[1024 + 1023] = 0;
  const std::vector<uint16_t> ids = Suggest("x", b, b).bySignature;
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 1025), ids.end());
}

// Navy DIF by its paragraph ends and controls; a text with terminal colour
// sequences but no ESC 'E' keeps its reader.
TEST(Identify, NavyDifByItsEscapes) {
  for (const char* name : {"letter.dif", "long.dif"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltnavydoc/tests/fixtures/") + name);
    ASSERT_FALSE(b.empty()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1019) << name;
  }
  const std::string colours = "\x1B[1;31mred\x1B[0m and plain text\r\n";
  const auto chosen = ChooseFor("x/log.txt", Bytes(colours.begin(), colours.end()));
  ASSERT_TRUE(chosen);
  EXPECT_NE(chosen->fileId, 1019);
}

// Mass-11 by the margin digit at 115 and a record walk from 500 that ends
// on the file's end; texts with such a digit keep their readers.
TEST(Identify, Mass11ByItsRecords) {
  for (const char* name : {"letter.m11", "notes.m11", "long.m11"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltmass11/tests/fixtures/") + name);
    ASSERT_FALSE(b.empty()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1031) << name;
  }
  std::string line = "Sizes 12 and 14 in \xAEquoted\xAF words, caf\xE9 and na\xEFve text, line by line.\r\n";
  std::string text;
  while (text.size() < 2000) text += line;
  text[115] = '7';
  for (const std::string& t : {text, text.substr(0, 1001), text.substr(0, 1002)}) {
    const auto chosen = ChooseFor("x/letter.txt", Bytes(t.begin(), t.end()));
    ASSERT_TRUE(chosen);
    EXPECT_NE(chosen->fileId, 1031) << t.size();
  }
  // The walk must end on the file's end: bytes more or fewer are not it.
  Bytes b = PluginFixture("wp-other/fltmass11/tests/fixtures/letter.m11");
  ASSERT_FALSE(b.empty());
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  EXPECT_FALSE(ChooseFor("x/letter.m11", b) && ChooseFor("x/letter.m11", b)->fileId == 1031);
  b.resize(b.size() - 5);
  EXPECT_FALSE(ChooseFor("x/letter.m11", b) && ChooseFor("x/letter.m11", b)->fileId == 1031);
}

// DEC DX by the name .dx (the first byte choosing the layout) or, without
// it, by the older layout's block chain; text beginning with 't' keeps its
// reader.
TEST(Identify, DecDxByItsNameOrBlockChain) {
  struct Case {
    const char* fixture;
    uint16_t id;
  };
  for (const Case& c : {Case{"memo30.dx", 1021}, Case{"long30.dx", 1021}, Case{"letter31.dx", 1077},
                        Case{"long31.dx", 1077}}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltdecdocument/tests/fixtures/") + c.fixture);
    ASSERT_FALSE(b.empty()) << c.fixture;
    auto chosen = ChooseFor(std::string("x/") + c.fixture, b);
    ASSERT_TRUE(chosen) << c.fixture;
    EXPECT_EQ(chosen->fileId, c.id) << c.fixture;
    // Without the name only the block chain tells.
    chosen = ChooseFor("x/document", b);
    if (c.id == 1021) {
      ASSERT_TRUE(chosen) << c.fixture;
      EXPECT_EQ(chosen->fileId, 1021) << c.fixture;
    } else if (chosen) {
      EXPECT_NE(chosen->fileId, 1077) << c.fixture;
    }
  }
  // A chain cut short, or one running past the end, is no chain.
  Bytes b = PluginFixture("wp-other/fltdecdocument/tests/fixtures/memo30.dx");
  ASSERT_FALSE(b.empty());
  b.pop_back();
  const auto cut = ChooseFor("x/document", b);
  EXPECT_TRUE(!cut || cut->fileId != 1021);
  for (const char* text : {"the plain text of a letter, with line ends\r\n", "t\x82l\x82phone \x9C 5\r\n",
                           "th\xE9 caf\xE9 \x80 5\r\n"}) {
    std::string t;
    while (t.size() < 600) t += text;
    const auto chosen = ChooseFor("x/letter.txt", Bytes(t.begin(), t.end()));
    ASSERT_TRUE(chosen) << text;
    EXPECT_EQ(chosen->fileId, 4005) << text;
  }
}

// XyWrite by two commands in the head (Nota Bene documents look the same:
// 1063 is read only when asked for); text with guillemets around words and
// Windows text keep their readers.
TEST(Identify, XyWriteByItsCommands) {
  for (const char* name : {"letter.xy", "long.xy", "notabene.nb"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltnotabene/tests/fixtures/") + name);
    ASSERT_FALSE(b.empty()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1033) << name;
  }
  const std::string quoted =
      "He said \xAE" "quoted\xAF" " and \xAE" "Another\xAF" " word, \xAE" "one\xAF" "\r\nmore text\r\n";
  const std::string windows = "Caf\xE9 \xAE registered \xAFmacron\xAE AL\r\n\xAE FC text\r\n";
  const std::string once = "Plain text \xAE" "FC\xAF with one command only\r\n";
  for (const std::string& text : {quoted, windows, once}) {
    const auto chosen = ChooseFor("x/a.txt", Bytes(text.begin(), text.end()));
    ASSERT_TRUE(chosen) << text;
    EXPECT_NE(chosen->fileId, 1033) << text;
  }
}

// Samna by the first block its index lists, which begins with a record;
// a Samna file named .sam falls to it from Ami Pro, which keeps its own
// files and plain texts keep theirs.
TEST(Identify, SamnaByItsFirstListedBlock) {
  for (const char* name : {"letter.sam", "chain.sam"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltsmnword/tests/fixtures/") + name);
    ASSERT_FALSE(b.empty()) << name;
    for (const std::string& path : {std::string("x/") + name, std::string("x/noname")}) {
      const auto chosen = ChooseFor(path, b);
      ASSERT_TRUE(chosen) << path;
      EXPECT_EQ(chosen->fileId, 1011) << path;
    }
  }
  struct Case {
    const char* what;
    std::string name;
    Bytes bytes;
    uint16_t fileId;
  };
  Bytes unlisted = PluginFixture("wp-other/fltsmnword/tests/fixtures/letter.sam");
  ASSERT_GE(unlisted.size(), 1024u);
  const size_t first = size_t{unlisted[6]} * 512;  // the first listed block
  ASSERT_LT(first, unlisted.size());
  unlisted[first] = 0xF4;  // begins with no record
  const std::string dos = "Caf\x82 \x85 la carte, na\x8Bve r\x82sum\x82\r\n";
  const Case cases[] = {
      {"Ami Pro", "a.sam", B("[ver]\r\n\t4\r\n[edoc]\r\nHello\r\n>\r\n"), 1057},
      {"CP437 text", "a.txt", B(dos + std::string(600, 'a')), 0},
      {"CP1252 text", "a.txt", B("caf\xE9 na\xEFve r\xE9sum\xE9 \xC0 la carte\r\n" + std::string(600, 'b')), 0},
  };
  for (const Case& c : cases) {
    const auto chosen = ChooseFor("x/" + c.name, c.bytes);
    ASSERT_TRUE(chosen) << c.what;
    if (c.fileId != 0) {
      EXPECT_EQ(chosen->fileId, c.fileId) << c.what;
    }
    EXPECT_NE(chosen->fileId, 1011) << c.what;
  }
  const std::span<const uint8_t> head(unlisted.data(), std::min<size_t>(unlisted.size(), 4096));
  const std::vector<uint16_t> ids = Suggest("a", head, unlisted).bySignature;
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 1011), ids.end());
}

// WORDMARC by its records reaching a format block; texts and records that
// run past the data keep their readers.
TEST(Identify, WordMarcByItsRecords) {
  for (const char* name : {"letter.wmc", "long.wmc"}) {
    const Bytes b = PluginFixture(std::string("wp-other/fltwordmarc/tests/fixtures/") + name);
    ASSERT_FALSE(b.empty()) << name;
    const auto chosen = ChooseFor(std::string("x/") + name, b);
    ASSERT_TRUE(chosen) << name;
    EXPECT_EQ(chosen->fileId, 1018) << name;
  }
  const std::string cp437 = "Hello \x1B\x03\x02 world: caf\x82, na\x8Bve, \xC9\xCD\xBB box\r\n";
  const std::string cp1252 = "\x93Quoted\x94 text \x96 with \x80 and \xE9\r\n";
  for (const std::string& text : {cp437, cp1252}) {
    const auto chosen = ChooseFor("x/note.txt", Bytes(text.begin(), text.end()));
    if (chosen) {
      EXPECT_NE(chosen->fileId, 1018) << text;
    }
  }
  // A format block in a record that runs past the data.
  const Bytes cut = {0x00, 0x40, 0x1B, 0x03, 0x02, 0x00, 0x00, 'a'};
  EXPECT_TRUE(std::find(Suggest("x", cut).bySignature.begin(), Suggest("x", cut).bySignature.end(), 1018) ==
              Suggest("x", cut).bySignature.end());
  const Bytes whole = {0x00, 0x0A, 0x1B, 0x03, 0x02, 0x00, 0x00, 'a', 0, 0};
  const std::vector<uint16_t> ids = Suggest("x", whole).bySignature;
  EXPECT_NE(std::find(ids.begin(), ids.end(), 1018), ids.end());
}

TEST(Identify, EveryCorpusDocument) {
  const fs::path corpus = SF_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  size_t files = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(corpus, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path& path = it->path();
    const Bytes bytes = ReadFile(path);
    ++files;
    const auto chosen = ChooseFor(path.string(), bytes);
    std::string ext = path.extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool dosWord = bytes.size() >= 4 && (bytes[0] == 0x31 || bytes[0] == 0x32) && bytes[1] == 0xBE &&
                         bytes[2] == 0 && bytes[3] == 0;
    if (ext == ".wri" && dosWord) {
      ASSERT_TRUE(chosen) << path;
      EXPECT_EQ(chosen->fileId, 1047) << path;
    }
    if (chosen && (chosen->fileId == 1000 || chosen->fileId == 1001 || chosen->fileId == 1076)) {
      EXPECT_TRUE(dosWord) << path << " is claimed as FileId " << chosen->fileId;
    }
    // ZIP archives (a local header or a spanning marker first) are read
    // as archives or refused; nothing else is read as one.
    const bool zipHead = bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
                         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 7 && bytes[3] == 8));
    if (chosen) {
      EXPECT_EQ(chosen->fileId == 1802, zipHead) << path << " is claimed as FileId " << chosen->fileId;
    }
    // dBASE tables by their name or header, and nothing else.
    const bool dbaseHead = bytes.size() >= 10 && (bytes[0] == 0x03 || bytes[0] == 0x83 || bytes[0] == 0x04 ||
                                                  bytes[0] == 0x8B);
    if (ext == ".dbf") {
      ASSERT_TRUE(chosen) << path;
      EXPECT_TRUE(chosen->fileId == 1201 || chosen->fileId == 1202) << path << " is read as " << chosen->fileId;
    } else if (chosen && (chosen->fileId == 1201 || chosen->fileId == 1202)) {
      EXPECT_TRUE(dbaseHead) << path << " is claimed as FileId " << chosen->fileId;
    }
    // Paradox tables by their name or header, and nothing else.
    const std::vector<uint16_t> byHead = Suggest("", bytes).bySignature;
    const bool paradoxHead = std::any_of(byHead.begin(), byHead.end(),
                                         [](uint16_t id) { return id == 1206 || id == 1207 || id == 1217; });
    // (Tables of later versions are refused by the plug-in: nothing reads them.)
    if (ext == ".db") {
      EXPECT_TRUE(paradoxHead) << path;
      if (chosen) {
        EXPECT_TRUE(chosen->fileId == 1206 || chosen->fileId == 1207 || chosen->fileId == 1217)
            << path << " is read as " << chosen->fileId;
      }
    } else if (chosen && (chosen->fileId == 1206 || chosen->fileId == 1207 || chosen->fileId == 1217)) {
      EXPECT_TRUE(paradoxHead) << path << " is claimed as FileId " << chosen->fileId;
    }
    // There is no headerless WordPerfect for the Macintosh 1.0 document
    // in the corpus, and one WordPerfect 4 document.
    if (chosen) {
      EXPECT_NE(chosen->fileId, 1035) << path << " is claimed as Mac WordPerfect 1.0";
      EXPECT_EQ(chosen->fileId == 1023, path.filename() == "testWordPerfect_42.doc")
          << path << " is read as " << chosen->fileId;
    }
    // WordPerfect 5 documents by their header, and nothing else.
    const bool wp5 = bytes.size() >= 12 && bytes[0] == 0xFF && bytes[1] == 'W' && bytes[2] == 'P' &&
                     bytes[3] == 'C' && bytes[9] == 0x0A && bytes[10] == 0;
    if (wp5) {
      ASSERT_TRUE(chosen) << path;
      EXPECT_EQ(chosen->fileId, bytes[11] == 0 ? 1005 : 1038) << path;
    } else if (chosen) {
      EXPECT_TRUE(chosen->fileId != 1005 && chosen->fileId != 1038 && chosen->fileId != 1083)
          << path << " is claimed as FileId " << chosen->fileId;
    }
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
