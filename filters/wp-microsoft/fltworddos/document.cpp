// Opening a document, its header, property pages and section table.
#include <algorithm>
#include <cstring>

#include "worddos.hpp"

namespace worddos {

namespace {

struct VariantRow {
  uint16_t fileId;
  Variant variant;
  uint16_t charSet;
  const char* name;
};

// ChooseVariant falls back to the first row when no fileId matches, so moving another row to the
// top changes how unlisted ids are read.
constexpr VariantRow kVariants[] = {
    {1000, Variant::Word4, CHARSET_PC, "Microsoft Word 4"},
    {1047, Variant::Write, CHARSET_ANSI, "Microsoft Windows Write"},
    {1001, Variant::Word5, CHARSET_PC, "Microsoft Word 5"},
    {1076, Variant::Word6, CHARSET_PC, "Microsoft Word 6"},
};

// Saturates where a plain cast would wrap: page 65536 becomes 65535, not 0.
uint16_t ClampPage(uint32_t page) { return static_cast<uint16_t>(std::min<uint32_t>(page, 0xFFFFu)); }

// Leaves the file positioned at its end, which does no harm because ReadAt seeks before each read.
// Any failure gives 0, and DeriveLayout then leaves no run pages to search.
uint32_t FileSize(HostFile* file) {
  if (file == nullptr || sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

void ChooseVariant(State& s, uint16_t fileId, OpenInfo* info) {
  const VariantRow* row = &kVariants[0];
  bool listed = false;
  for (const VariantRow& r : kVariants) {
    if (r.fileId == fileId) {
      row = &r;
      listed = true;
    }
  }
  s.variant = row->variant;
  if (info == nullptr) return;
  info->fileClass = FILECLASS_WORDPROCESSOR;
  // An unlisted id still gets the first row's variant and name, but the character set already in
  // info is left alone.
  if (listed) info->charSet = row->charSet;
  char name[SF_TYPENAME_SIZE] = {};
  std::strncpy(name, row->name, SF_TYPENAME_SIZE - 1);
  std::memcpy(info->typeName, name, SF_TYPENAME_SIZE);
}

// h must hold at least 122 bytes. Open passes a whole page that ReadAt has zeroed, so fields
// beyond the end of a short file read as 0.
void ParseHeader(State& s, const uint8_t* h) {
  Header& hd = s.h;
  hd.textEndRaw = Dword(h + 14);
  hd.firstParaPage = Word(h + 18);
  hd.footnotePage = Word(h + 20);
  hd.afterFootnotes = Word(h + 22);
  hd.sectionPage = Word(h + 24);
  hd.sectionEnd = Word(h + 26);
  hd.page28 = Word(h + 28);
  std::memcpy(hd.styleName, h + 30, sizeof hd.styleName);
  hd.styleName[sizeof hd.styleName - 1] = '\0';
  if (s.variant == Variant::Write) hd.page96 = Word(h + 96);
  if (s.variant == Variant::Word6) hd.page120 = Word(h + 120);
  const uint8_t flag = h[116];
  s.fontTable = flag == 0 || flag == 4 || flag == 7 || flag == 9;
}

// Text ends and page ranges, each kept inside the file.
void DeriveLayout(State& s) {
  const Header& hd = s.h;
  const uint32_t filePages = ClampPage((s.fileSize + kPageSize - 1) / kPageSize);
  // The inner max keeps the upper bound from falling below kTextStart in a tiny or unreadable
  // file, since std::clamp needs its bounds in order.
  s.textEnd = std::clamp(hd.textEndRaw, kTextStart, std::max(kTextStart, s.fileSize));
  s.firstCharPage = std::max<uint16_t>(1, ClampPage((hd.textEndRaw + 127u) / kPageSize));
  s.firstParaPage = std::max<uint16_t>(1, hd.firstParaPage);
  // Both limits are exclusive: character run pages stop where the paragraph pages begin, and those
  // stop at footnotePage. FindRun treats first >= limit as having no pages.
  s.charLimit = ClampPage(std::min<uint32_t>(s.firstParaPage, filePages));
  s.paraLimit = ClampPage(std::min<uint32_t>(hd.footnotePage, filePages));
}

void FindMainTextEnd(Doc& d) {
  State& s = d.state;
  s.mainTextEnd = s.textEnd;
  if (s.h.footnotePage < s.h.afterFootnotes) {
    uint8_t v[4];
    ReadAt(DocFile(d), s.h.footnotePage * kPageSize + 8, v, sizeof v);
    // The sum is made in 64 bits so that a huge stored value is cut to textEnd and cannot wrap to
    // a small position.
    const uint64_t end = static_cast<uint64_t>(Dword(v)) + 126u;
    s.mainTextEnd = static_cast<uint32_t>(std::clamp<uint64_t>(end, kTextStart, s.textEnd));
  }
}

bool HasSectionTable(const State& s) { return s.h.sectionPage != s.h.sectionEnd; }
// Entries of 10 bytes start 4 bytes into the section page. ClampSave, ReadSectionEntry and
// AdvanceSection all count from here.
uint32_t SectionBase(const State& s) { return s.h.sectionPage * kPageSize + 4; }
uint32_t SectionTableEnd(const State& s) { return s.h.sectionEnd * kPageSize; }

}  // namespace

HostFile* DocFile(const Doc& d) { return d.fs() != nullptr ? d.fs()->hostFile : nullptr; }

// Returns the bytes read, with the buffer zeroed first, so callers that ignore the count see zeros
// for whatever was not read. Positions above 0x7FFFFFFF are refused because the seek takes a
// signed 32-bit offset.
uint16_t ReadAt(HostFile* file, uint32_t pos, uint8_t* buffer, uint16_t n) {
  std::memset(buffer, 0, n);
  if (file == nullptr || pos > 0x7FFFFFFFu) return 0;
  if (sf::HostFileSeek(file, static_cast<int32_t>(pos), HOSTSEEK_SET) != 0) return 0;
  uint16_t got = 0;
  if (sf::HostFileRead(file, buffer, n, &got) != 0 || got > n) {
    std::memset(buffer, 0, n);
    return 0;
  }
  return got;
}

int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
  // The style sheet must be released before State is overwritten, as FreeStyleSheet works from the
  // old state.
  Close(d);
  d.state = State{};
  d.save = Save{};
  State& s = d.state;
  ChooseVariant(s, fileId, info);

  uint8_t header[kPageSize];
  ReadAt(DocFile(d), 0, header, sizeof header);
  if (s.variant == Variant::Word6 && Word(header + 12) != 0) return SF_OPEN_PASSWORD;
  ParseHeader(s, header);
  s.fileSize = FileSize(DocFile(d));
  // Needs both the parsed header and fileSize. FindMainTextEnd in turn needs the textEnd set here.
  DeriveLayout(s);

  if (HasSectionTable(s)) {
    d.save.sectionPos = SectionBase(s);
  } else {
    d.save.sectionPos = 0;
    s.nextSection = s.textEnd;
  }
  FindMainTextEnd(d);
  d.save.blockPos = kTextStart;
  d.save.resumeOffset = 0;
  d.save.charPage = s.firstCharPage;
  d.save.paraPage = s.firstParaPage;
  OpenStyleSheet(d);
  return 0;
}

void Close(Doc& d) { FreeStyleSheet(d); }

// Brings a saved position back inside the document's bounds. The run pages are not touched here
// because FindRun clamps them itself.
void ClampSave(Doc& d) {
  Save& sv = d.save;
  const State& s = d.state;
  sv.blockPos = std::clamp(sv.blockPos, kTextStart, s.textEnd);
  // blockPos is clamped first, so this subtraction cannot go below zero.
  if (sv.resumeOffset > s.textEnd - sv.blockPos) {
    sv.resumeOffset = static_cast<uint16_t>(s.textEnd - sv.blockPos);
  }
  if (!HasSectionTable(s)) {
    sv.sectionPos = 0;
  } else {
    const uint32_t base = SectionBase(s);
    const uint32_t end = SectionTableEnd(s);
    // The last entry that fits whole. With base 132 and end 256, 114 / 10 * 10 is 110, so last is
    // 242 and its entry ends at 252. A saved 147 is then rounded down to the entry at 142.
    const uint32_t last = end >= base + 10 ? base + (end - base - 10) / 10 * 10 : base;
    sv.sectionPos = std::clamp(sv.sectionPos, base, last);
    sv.sectionPos = base + (sv.sectionPos - base) / 10 * 10;
  }
  sv.rowPending = sv.rowPending != 0 ? 1 : 0;
  sv.summaryDone = sv.summaryDone != 0 ? 1 : 0;
}

void LoadPage(Doc& d, RunPage& rp, uint16_t page) {
  ReadAt(DocFile(d), page * kPageSize, rp.bytes, kPageSize);
  rp.loaded = page;
  // The page's last byte is its run count, capped so that a bad count cannot lead the search too
  // far. A page that could not be read is all zeros and so has no runs.
  rp.count = static_cast<uint8_t>(std::min<int>(rp.bytes[kPageSize - 1], kMaxRuns));
  rp.index = 0;
}

// Finds the first run whose end lies after pos, starting at savedPage and walking forward only, so
// savedPage must not be beyond the page that covers pos. The page reached is written back to the
// save, where the next search begins.
void FindRun(Doc& d, RunPage& rp, uint16_t& savedPage, uint16_t first, uint16_t limit,
             uint32_t pos) {
  rp.none = true;
  if (first >= limit) return;
  uint16_t page = std::clamp<uint16_t>(savedPage, first, static_cast<uint16_t>(limit - 1));
  for (;;) {
    if (rp.loaded != page) LoadPage(d, rp, page);
    // Run entries are 6 bytes each from byte 4 and begin with the run's end, which is exclusive:
    // with ends 200, 260 and 400, position 260 belongs to the third run.
    rp.index = 0;
    while (rp.index < rp.count && Dword(rp.bytes + 4 + 6 * rp.index) <= pos) ++rp.index;
    if (rp.index < rp.count) {
      rp.none = false;
      break;
    }
    if (page + 1 >= limit) break;
    ++page;
  }
  if (rp.none) rp.index = 0;
  savedPage = page;
}

void FindCharRun(Doc& d, uint32_t pos) {
  FindRun(d, d.state.charRuns, d.save.charPage, d.state.firstCharPage, d.state.charLimit, pos);
}

void FindParaRun(Doc& d, uint32_t pos) {
  FindRun(d, d.state.paraRuns, d.save.paraPage, d.state.firstParaPage, d.state.paraLimit, pos);
}

// Copies the property stored for the current run. False means it has none or an empty one, and
// DecodeCharRun then takes the style's property instead.
bool OwnProperty(const RunPage& rp, Property& p) {
  p = Property{};
  const int32_t offset = RunPropertyOffset(rp);
  // The length byte and the bytes must lie inside the page.
  if (offset <= 0 || offset + 4 >= static_cast<int32_t>(kPageSize)) return false;
  // Property offsets count from byte 4 of the page: offset 100 puts the length byte at 104 and the
  // data at 105. The length is cut to what remains of the page.
  const int at = 4 + offset;
  const int room = static_cast<int>(kPageSize) - (at + 1);
  p.len = std::min<int>(rp.bytes[at], room);
  std::memcpy(p.b, rp.bytes + at + 1, static_cast<size_t>(p.len));
  return p.len > 0;
}

void ReadSectionEntry(Doc& d) {
  State& s = d.state;
  const uint32_t pos = d.save.sectionPos;
  if (pos == 0) {
    s.nextSection = s.textEnd;
    return;
  }
  if (pos + 10 > SectionTableEnd(s)) {
    s.nextSection = kNever;
    return;
  }
  uint8_t e[10];
  ReadAt(DocFile(d), pos, e, sizeof e);
  const auto start = static_cast<int32_t>(Dword(e));
  // Stored positions are relative to kTextStart. Zero and -128 to -1 are taken as the end of the
  // text; 300 gives 300 + kTextStart.
  s.nextSection = start == 0 || (start >= -128 && start < 0)
                      ? s.textEnd
                      : static_cast<uint32_t>(start) + kTextStart;
  s.sectionProp = Dword(e + 6);
}

bool AdvanceSection(Doc& d) {
  State& s = d.state;
  const uint32_t pos = d.save.sectionPos;
  // The walk stops at the page that ends the table.
  if (pos == 0 || pos + 20 > SectionTableEnd(s)) {
    s.nextSection = kNever;
    return false;
  }
  d.save.sectionPos = pos + 10;
  ReadSectionEntry(d);
  return true;
}

}  // namespace worddos
