// Opening a document (the plain file or its stream "MN0"), the header, the
// bin and object tables, the property pages, the font table and closing.
#include <algorithm>
#include <cstring>

#include "fontfamilies.hpp"
#include "sf/openinfo.hpp"
#include "works.hpp"

namespace works {

namespace {

// Chooses where the document's bytes come from, turns the header into the shared State and sends
// the font table. Open wraps either the plain file or its inner stream in a FilterStream, measures
// it, then lets ReadHeader set the text range, margins and tables and the Place from which reading
// starts. The data size must be known before the header is read, because the text end and ReadRaw
// are bounded by it. LocateRun later walks the character and paragraph pages found here, keeping
// one loaded page for each kind. Close releases what Open made.
struct Traits {
  static constexpr const auto& kFileTypes = works::kFileTypes;
};

int Byte(FilterStream* fs) { return sf::FilterStreamGetByte(fs); }

// The data size of the host file, or 0 when the host cannot tell.
uint32_t DataSize(HostFile* file) {
  if (file->seek(file, HOSTSEEK_END, 0) != 0) return 0;
  uint32_t size = 0;
  if (file->tell(file, &size) != 0) size = 0;
  file->seek(file, HOSTSEEK_SET, 0);
  return size;
}

// A bin table: k entries take 6k + 4 bytes; shorter than one entry, none.
void ReadBinTable(State& s, RunPages& pages, uint32_t pos, uint16_t len, uint16_t& page) {
  pages = RunPages{};
  page = 0;
  if (len < 10) return;
  // The table holds count + 1 text positions of four bytes, then count page numbers of two. With
  // len 16 there are two entries and the page numbers start at pos + 12. Only the first number is
  // read; the pages after it are taken as consecutive.
  const uint32_t count = (len - 4u) / 6u;
  Seek(s.fs, pos + (count + 1u) * 4u);
  pages.first = Word(s.fs);
  // Page numbers stay 16-bit: the pages counted end at the last one.
  pages.count = static_cast<uint16_t>(std::min<uint32_t>(count, 0x10000u - pages.first));
  page = pages.first;
}

void ReadObjectTable(State& s, uint32_t pos, uint16_t len) {
  s.objectTable = pos;
  s.objectCount = 0;
  // With no usable table the next anchor lies past the text. This relies on textEnd being set
  // already.
  s.live.nextObject = s.textEnd + kNoObjectPast;
  if (pos == 0 || len < 44) return;
  // Each object takes a 4-byte position and a 36-byte entry, and one extra position closes the
  // list. With len 84 there are two objects, and their entries begin at pos + 12.
  s.objectCount = (len - 4u) / 40u;
  s.objectEntries = pos + (s.objectCount + 1u) * 4u;
  Seek(s.fs, pos);
  s.live.nextObject = Dword(s.fs) + kObjectBase;
  // The first position has just been read into nextObject, so the cursor starts at the second.
  s.live.objectPosCursor = pos + 4;
  s.live.objectEntryCursor = s.objectEntries;
}

void ReadHeader(State& s) {
  FilterStream* fs = s.fs;
  Seek(fs, 34);
  s.textStart = Dword(fs);
  const uint32_t endPlus2 = Dword(fs);
  s.textEnd = endPlus2 >= 2 ? endPlus2 - 2 : 0;
  // A header that claims more text than the file holds is cut to the data size.
  s.textEnd = std::min(s.textEnd, s.dataSize);
  Dword(fs);
  const uint32_t charBin = Dword(fs);
  const uint16_t charBinLen = Word(fs);
  const uint32_t paraBin = Dword(fs);
  const uint16_t paraBinLen = Word(fs);
  Seek(fs, 94);
  s.fontPos = Dword(fs);
  s.fontLen = Word(fs);
  Seek(fs, 104);
  s.leftMargin = Word(fs);
  s.rightMargin = Word(fs);
  Word(fs);
  s.pageWidth = Word(fs);
  Seek(fs, 128);
  const uint32_t objects = Dword(fs);
  const uint16_t objectsLen = Word(fs);

  // The fresh Place must come before the table readers, which store the first pages, the next
  // anchor and the object cursors in it.
  s.live = Place{};
  s.live.textPos = s.textStart;
  ReadObjectTable(s, objects, objectsLen);
  ReadBinTable(s, s.chars, charBin, charBinLen, s.live.charPage);
  ReadBinTable(s, s.paras, paraBin, paraBinLen, s.live.paraPage);
}

void LoadPage(const State& s, RunPages& pages, uint16_t page) {
  // The page already in memory is kept, so repeated lookups within one page cost no read.
  if (pages.loaded == page) return;
  ReadRaw(s, uint32_t{page} * kPage, pages.bytes, kPage);
  pages.loaded = page;
  // The last byte of a page is its run count. ReadRaw fills missing data with zeros, so a page
  // wholly outside the file has no runs.
  pages.runs = std::min(pages.bytes[kPage - 1], kMaxRuns);
}

uint32_t RunEnd(const RunPages& pages, uint8_t run) {
  // Position 0 is where the first run starts, so run r ends at position r + 1: run 0 ends at the
  // value in bytes 4 to 7, low byte first.
  const uint8_t* at = pages.bytes + 4u * (run + 1u);
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

constexpr uint16_t kFamilyByNibble[8] = {0,
                                         SO_FAMILY_ROMAN,
                                         SO_FAMILY_SWISS,
                                         SO_FAMILY_MODERN,
                                         SO_FAMILY_SCRIPT,
                                         SO_FAMILY_SYMBOL,
                                         SO_FAMILY_ANY,
                                         SO_FAMILY_DECORATIVE};

void SendFontTable(const Doc& d) {
  const State& s = d.state;
  FilterStream* fs = s.fs;
  Seek(fs, s.fontPos);
  int32_t remaining = s.fontLen;
  uint16_t family = SO_FAMILY_ANY;
  while (remaining > 0) {
    const int number = Byte(fs);
    const int familyByte = Byte(fs);
    const int length = Byte(fs);
    if (number < 0 || familyByte < 0 || length < 0) return;
    const unsigned nibble = static_cast<unsigned>(familyByte) >> 4;
    // A nibble of 0 or above 7 keeps the family of the font before it. Family byte 0x20 gives
    // nibble 2, SO_FAMILY_SWISS.
    if (nibble >= 1 && nibble <= 7) family = kFamilyByNibble[nibble];
    char name[kFontNameMax + 1] = {};
    for (int i = 0; i < length; ++i) {
      const int c = Byte(fs);
      if (c < 0) return;
      // A long name is cut, but its bytes are still read so that the next record starts in the
      // right place.
      if (i < kFontNameMax) name[i] = static_cast<char>(c);
    }
    remaining -= 3 + length;
    d.out.DefineFont(static_cast<uint32_t>(number), family, name);
  }
}

}  // namespace

uint16_t Word(FilterStream* fs) {
  // Two statements fix the order, low byte first. A byte missing at the end of the data counts as
  // 0.
  const int lo = Byte(fs);
  const int hi = Byte(fs);
  return static_cast<uint16_t>((lo < 0 ? 0 : lo) | (hi < 0 ? 0 : hi) << 8);
}

uint32_t Dword(FilterStream* fs) {
  // The low word is read in its own statement, as operands of one expression could be evaluated in
  // either order.
  const uint32_t lo = Word(fs);
  return lo | uint32_t{Word(fs)} << 16;
}

void Seek(FilterStream* fs, uint32_t pos) { sf::FilterStreamSeek(fs, static_cast<int32_t>(pos), HOSTSEEK_SET); }

uint32_t ReadRaw(const State& s, uint32_t pos, uint8_t* out, uint32_t count) {
  HostFile* file = s.fs->hostFile;
  uint32_t got = 0;
  if (pos < s.dataSize && pos <= 0x7FFFFFFFu && file->seek(file, HOSTSEEK_SET, static_cast<int32_t>(pos)) == 0) {
    if (file->read(file, out, count, &got) != 0 || got > count) got = 0;
  }
  // Whatever was not read becomes zero, so callers may use the whole buffer and need the returned
  // count only to detect a short read.
  std::memset(out + got, 0, count - got);
  return got;
}

void LocateRun(State& s, RunPages& pages, uint16_t& page, uint32_t pos) {
  pages.property = 0;
  pages.end = s.textEnd;
  if (pages.count == 0) return;
  const uint32_t last = uint32_t{pages.first} + pages.count - 1u;
  // The page kept from the last lookup is the starting point. The search goes forward only, so
  // that page must not lie beyond the wanted position.
  page = static_cast<uint16_t>(std::clamp<uint32_t>(page, pages.first, last));
  LoadPage(s, pages, page);
  while (page < last && (pages.runs == 0 || pos >= RunEnd(pages, static_cast<uint8_t>(pages.runs - 1)))) {
    ++page;
    LoadPage(s, pages, page);
  }
  for (uint8_t run = 0; run < pages.runs; ++run) {
    const uint32_t end = RunEnd(pages, run);
    if (end > pos) {
      // Property offsets, one byte each, follow the runs + 1 positions. With 3 runs, the offset of
      // run 1 is byte 16 + 1 = 17.
      pages.property = pages.bytes[4u * (pages.runs + 1u) + run];
      pages.end = end;
      return;
    }
  }
  // No run covers the position: the defaults up to the end of the text.
}

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  HostFile* file = d.file();
  HostFile* over = file;
  if (file->query(file, HOSTQUERY_COMPOUND, 0) == 0) {
    HostOpenSpec spec{};
    spec.parent = file;
    std::memcpy(spec.name, "MN0", 4);
    HostFile* stream = nullptr;
    if (file->open(&stream, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ) != 0 || stream == nullptr) return -5;
    s.mn0 = stream;
    over = stream;
  }
  s.fs = sf::FilterStreamCreate(over);
  if (s.fs == nullptr) {
    if (s.mn0 != nullptr) sf::HostFileClose(s.mn0);
    s.mn0 = nullptr;
    return SF_OPEN_NOMEMORY;
  }
  // A FileId not listed is read as the first row.
  const sf::FileType& row = sf::FileTypeRow<Traits>(fileId);
  sf::FillOpenInfo(info, row, row.charSet);
  s.fileId = row.id;
  s.windows = row.id == kWorksWin2 || row.id == kWorksWin3;
  s.map = row.id == kWorksWin2 ? CharMap::Windows2 : row.id == kWorksWin3 ? CharMap::Windows3 : CharMap::None;
  s.dataSize = DataSize(over);
  ReadHeader(s);
  // Read starts from the saved place and not from live, so the first read needs this copy.
  d.save = ToSave(s.live);
  return 0;
}

int16_t Section(Doc& d) {
  d.out.SetSectionType(SO_SECTION_TEXT);
  d.out.BeginFontTable();
  // Without a font table, the built-in family names are defined under the numbers 0 and up.
  if (d.state.fontLen > 0) {
    SendFontTable(d);
  } else {
    for (int i = 0; i < sf::kFontFamilyNameCount; ++i) {
      d.out.DefineFont(static_cast<uint32_t>(i), sf::FontFamilyNameTable[i].family, sf::FontFamilyNameTable[i].name);
    }
  }
  d.out.EndFontTable();
  return 0;
}

void Close(Doc& d) {
  State& s = d.state;
  // The FilterStream goes before the host stream it reads from. Clearing both pointers makes a
  // second call harmless.
  if (s.fs != nullptr) sf::FilterStreamDestroy(s.fs);
  s.fs = nullptr;
  if (s.mn0 != nullptr) sf::HostFileClose(s.mn0);
  s.mn0 = nullptr;
}

}  // namespace works
