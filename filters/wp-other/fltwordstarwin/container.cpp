// The container: header, directory, slot tables, the page walk, the text
// chains, the styles and the font table.
//
// Every field is read at its container position through the private
// reader; a record is read only inside its stream (and its slot's length
// where the record has one): what lies outside reads as 0.
//
// The page walk (SaveData recordPos ... nextChild, pages, visits):
//
//   top-level records: nextIndex -> the record of that slot; its next (28)
//                      and end mark (30) say what follows, its first child
//                      (34) and child limit (44) begin its children
//   children:          inside the parent's record at parent + child x the
//                      record size; each names the next (30), -1 none
//
// WalkStep visits one record (a top-level record when no child is pending,
// else the child); NextPage steps until a record qualifies as a page and
// prepares its text chain. The walk is followed once at the open without
// output (WalkLimit): the number of records it visits before it would come
// back to one it has visited is the limit of `visits`, so a walk that runs
// in a circle ends as damage however its records are linked.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "wordstarwin.hpp"

namespace wordstarwin {
namespace {

constexpr uint16_t kSlotReadSize = 16;
constexpr uint16_t kReadSize = 256;
constexpr size_t kMaxFontName = 38;

// Header fields.
constexpr uint32_t kHeaderDirOffset = 13, kHeaderEntrySize = 15, kHeaderSlotSize = 19, kHeaderPages = 48,
                   kHeaderFirstPage = 50, kHeaderFonts = 104, kHeaderFont = 220, kHeaderFontList = 225,
                   kHeaderFontPool = 231, kHeaderDefaultStyle = 271, kHeaderDirSize = 510;

// The bytes at a container position, low first; bytes past the data are 0.
uint32_t At(Doc& d, uint64_t pos, int width) {
  if (pos >= d.state.fileSize || !SeekTo(d, static_cast<uint32_t>(pos))) return 0;
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const int c = d.state.reader.GetByte();
    if (c < 0) break;
    value |= static_cast<uint32_t>(c) << (8 * i);
  }
  return value;
}

// A record: `length` bytes at `pos`; fields past its end read as 0.
struct Record {
  uint64_t pos = 0;
  uint32_t length = 0;
};

uint32_t Field(Doc& d, const Record& r, uint32_t offset, int width) {
  if (uint64_t{offset} + static_cast<uint64_t>(width) > r.length) return 0;
  return At(d, r.pos + offset, width);
}

uint64_t DataArea(const State& st, const Stream& s) {
  return uint64_t{s.start} + uint64_t{st.slotSize} * s.slots + 8;
}

// The record of a slot, cut to its stream.
Record RecordOf(const State& st, const Stream& s, const Slot& slot) {
  if (!slot.Used()) return {};
  const uint64_t streamEnd = uint64_t{s.start} + s.size;
  const uint64_t pos = DataArea(st, s) + slot.offset;
  const uint64_t end = std::min<uint64_t>(pos + slot.length, streamEnd);
  return {pos, end > pos ? static_cast<uint32_t>(end - pos) : 0u};
}

Slot ReadSlot(Doc& d, const Stream& s, uint16_t index) {
  State& st = d.state;
  Slot slot;
  if (index >= s.slots) return slot;
  const uint64_t at = uint64_t{s.start} + uint64_t{index} * st.slotSize;
  const uint16_t keep = st.reader.ReadSize();
  st.reader.SetReadSize(kSlotReadSize);
  slot.offset = At(d, at + 2, 4);
  slot.length = static_cast<uint16_t>(At(d, at + 6, 2));
  slot.count = static_cast<uint16_t>(At(d, at + 10, 2));
  slot.prev = static_cast<uint16_t>(At(d, at + 12, 2));
  slot.next = static_cast<uint16_t>(At(d, at + 14, 2));
  st.reader.SetReadSize(keep);
  return slot;
}

uint64_t EntryAt(const State& st, uint32_t index) { return uint64_t{st.dirOffset} + uint64_t{index} * st.entrySize; }

// The directory entry's name is `name` (with its terminating 0).
bool EntryNamed(Doc& d, uint32_t index, std::string_view name) {
  const uint64_t at = EntryAt(d.state, index);
  for (size_t i = 0; i <= name.size(); ++i) {
    const uint32_t want = i < name.size() ? static_cast<uint8_t>(name[i]) : 0u;
    if (At(d, at + i, 1) != want) return false;
  }
  return true;
}

// 'W', 'O', 'R', 'K', four bytes other than 0, ".!LG" and its 0.
bool IsTextStreamName(Doc& d, uint32_t index) {
  const uint64_t at = EntryAt(d.state, index);
  constexpr std::string_view kHead = "WORK", kTail = ".!LG";
  for (size_t i = 0; i < 4; ++i) {
    if (At(d, at + i, 1) != static_cast<uint8_t>(kHead[i])) return false;
    if (At(d, at + 4 + i, 1) == 0) return false;
    if (At(d, at + 8 + i, 1) != static_cast<uint8_t>(kTail[i])) return false;
  }
  return At(d, at + 12, 1) == 0;
}

Stream EntryStream(Doc& d, uint32_t index) {
  const uint64_t at = EntryAt(d.state, index);
  return {At(d, at + 26, 4), At(d, at + 34, 4), static_cast<uint16_t>(At(d, at + 40, 2))};
}

// ---- the page walk ----

struct PageRecord {
  uint64_t pos = 0;
  uint16_t kind = 0;
  int16_t mark = 0;
  uint16_t flag = 0;
  uint16_t stream = 0;
};

enum class Step : uint8_t { Record, Damaged, End };

bool InsidePages(const State& st, uint64_t pos) {
  return pos >= st.pages.start && pos + st.pageRecordSize <= uint64_t{st.pages.start} + st.pages.size &&
         pos + st.pageRecordSize <= st.fileSize;
}

int16_t SignedAt(Doc& d, uint64_t pos) { return static_cast<int16_t>(At(d, pos, 2)); }

// Visits the next record of the walk `w` (a SaveData).
Step WalkStep(Doc& d, Save& w, PageRecord& rec) {
  State& st = d.state;
  if (w.nextChild < 0) {
    if (w.endMark == -1) return Step::End;
    const Slot slot = ReadSlot(d, st.pages, w.nextIndex);
    if (w.nextIndex >= st.pages.slots || !slot.Used()) return Step::Damaged;
    const uint64_t pos = DataArea(st, st.pages) + slot.offset;
    if (!InsidePages(st, pos)) return Step::Damaged;
    rec = {pos, static_cast<uint16_t>(At(d, pos + 10, 2)), SignedAt(d, pos + 18),
           static_cast<uint16_t>(At(d, pos + 66, 2)), static_cast<uint16_t>(At(d, pos + 68, 2))};
    const auto next = static_cast<uint16_t>(At(d, pos + 28, 2));
    const int16_t endMark = SignedAt(d, pos + 30);
    const int16_t firstChild = SignedAt(d, pos + 34);
    const int16_t limit = SignedAt(d, pos + 44);
    w.recordPos = static_cast<uint32_t>(pos);
    w.nextIndex = next;
    w.endMark = endMark;
    w.nextChild = firstChild < 0 ? int16_t{-1} : firstChild;
    w.childLimit = limit;
    if ((next >= st.pages.slots && endMark != -1) || limit <= firstChild || rec.stream >= st.entryCount) {
      return Step::Damaged;
    }
    return Step::Record;
  }
  const uint64_t pos = uint64_t{w.recordPos} + static_cast<uint64_t>(w.nextChild) * st.pageRecordSize;
  if (!InsidePages(st, pos)) return Step::Damaged;
  rec = {pos, static_cast<uint16_t>(At(d, pos + 10, 2)), SignedAt(d, pos + 18),
         static_cast<uint16_t>(At(d, pos + 66, 2)), static_cast<uint16_t>(At(d, pos + 68, 2))};
  const int16_t next = SignedAt(d, pos + 30);
  w.nextChild = next < 0 ? int16_t{-1} : next;
  if (w.nextChild >= w.childLimit || rec.stream >= st.entryCount) return Step::Damaged;
  return Step::Record;
}

bool Qualifies(const PageRecord& r) {
  return r.mark == -1 && (r.kind == 1 || r.kind == 2) && r.stream != 0 && (r.flag == 0 || r.flag == 3);
}

// The records the walk from the open visits before it would come back to
// one (or ends, or meets damage).
uint32_t WalkLimit(Doc& d) {
  const State& st = d.state;
  const uint64_t span = std::min<uint64_t>(st.pages.size, st.fileSize > st.pages.start ? st.fileSize - st.pages.start : 0);
  std::vector<bool> seen(static_cast<size_t>(span), false);
  Save w = d.save;
  uint32_t visits = 0;
  PageRecord rec;
  while (WalkStep(d, w, rec) == Step::Record) {
    const auto at = static_cast<size_t>(rec.pos - st.pages.start);
    if (seen[at]) break;
    seen[at] = true;
    ++visits;
  }
  return visits;
}

bool SlotFits(const Save& v, uint16_t index, const Slot& s) {
  return index < v.textSlots && s.Used() && uint64_t{s.offset} + s.length <= v.textSize;
}

// Prepares the text chain of the page record's stream: 0, or 1 when the
// stream or its chain is damaged.
int PrepareChain(Doc& d, const PageRecord& rec) {
  State& st = d.state;
  Save& v = d.save;
  if (At(d, rec.pos + 70, 4) != 0 || !IsTextStreamName(d, rec.stream)) return 1;
  const Stream text = EntryStream(d, rec.stream);
  v.textStart = text.start;
  v.textSize = text.size;
  v.textSlots = text.slots;
  const uint64_t boundary = uint64_t{text.start} + uint64_t{st.slotSize} * text.slots;
  if (boundary > INT32_MAX) return 1;
  v.boundary = static_cast<uint32_t>(boundary);
  // The first used slot from slot 1 on.
  uint16_t first = 1;
  Slot slot;
  for (; first < text.slots; ++first) {
    slot = TextSlot(d, first);
    if (slot.Used()) break;
  }
  if (first >= text.slots || !SlotFits(v, first, slot)) return 1;
  // Forward through the next links, then back to the chain's first slot;
  // each link must agree with the one it was reached by.
  uint16_t at = first;
  Slot here = slot;
  for (uint32_t steps = 0; here.next != 0; ++steps) {
    const uint16_t to = here.next;
    const Slot there = TextSlot(d, to);
    if (steps >= text.slots || !SlotFits(v, to, there) || there.prev != at) return 1;
    at = to;
    here = there;
  }
  at = first;
  here = slot;
  for (uint32_t steps = 0; here.prev != 0; ++steps) {
    const uint16_t to = here.prev;
    const Slot there = TextSlot(d, to);
    if (steps >= text.slots || !SlotFits(v, to, there) || there.next != at) return 1;
    at = to;
    here = there;
  }
  v.nextSlot = here.next;
  v.blockCount = std::min(here.count, here.length);
  v.blockRead = 0;
  return SeekTo(d, static_cast<uint32_t>(boundary + here.offset + 8)) ? 0 : 1;
}

}  // namespace

void Attach(Doc& d) { d.state.reader.Attach(d.fs() != nullptr ? d.fs()->hostFile : nullptr); }

bool SeekTo(Doc& d, uint32_t position) {
  if (position > INT32_MAX) return false;
  return d.state.reader.Seek(static_cast<int32_t>(position), wpother::BufferedReader::Whence::Set,
                             d.save.boundary) == 0;
}

Slot TextSlot(Doc& d, uint16_t index) {
  const Save& v = d.save;
  return ReadSlot(d, Stream{v.textStart, v.textSize, v.textSlots}, index);
}

int ReadTextByte(Doc& d) {
  Save& v = d.save;
  if (v.blockRead < v.blockCount) {
    ++v.blockRead;
    const int c = d.state.reader.GetByte();
    return c < 0 ? kTextBroken : c;
  }
  for (uint32_t steps = 0;; ++steps) {
    const uint16_t index = v.nextSlot;
    if (index == 0) return kTextEnd;
    const Slot slot = TextSlot(d, index);
    if (steps > v.textSlots || !SlotFits(v, index, slot)) return kTextBroken;
    if (!SeekTo(d, static_cast<uint32_t>(uint64_t{v.boundary} + slot.offset + 8))) return kTextBroken;
    v.nextSlot = slot.next;
    v.blockCount = std::min(slot.count, slot.length);
    v.blockRead = 0;
    if (v.blockCount == 0) continue;
    v.blockRead = 1;
    const int c = d.state.reader.GetByte();
    return c < 0 ? kTextBroken : c;
  }
}

int NextPage(Doc& d) {
  Save& v = d.save;
  if (v.pages >= 255) return -1;
  ++v.pages;
  PageRecord rec;
  for (;;) {
    const Step step = WalkStep(d, v, rec);
    if (step == Step::End) return -1;
    if (step == Step::Damaged) return 1;
    if (++v.visits > d.state.walkLimit) return 1;
    if (Qualifies(rec)) break;
  }
  return PrepareChain(d, rec);
}

void LoadStyle(Doc& d, bool recompute) {
  State& st = d.state;
  Save& v = d.save;
  const uint32_t keep = st.reader.Tell();
  Style s;
  s.number = v.style;
  const int32_t offset = st.styleOffset[v.style];
  if (offset >= 0) {
    const uint16_t kind = st.styleKind[v.style];
    Slot slot;
    slot.offset = static_cast<uint32_t>(offset);
    slot.length = kind;
    const Record r = RecordOf(st, st.styles, slot);
    s.size = static_cast<uint16_t>(Field(d, r, 24, 2) / 5);
    s.lineSpacing = static_cast<int32_t>(Field(d, r, 26, 1)) * 2;
    const uint32_t weight = Field(d, r, 28, 2);
    const uint32_t lines = Field(d, r, 30, 1);
    const uint32_t strike = Field(d, r, 31, 1);
    s.font = static_cast<uint16_t>(Field(d, r, 32, 1));
    const uint32_t align = Field(d, r, 56, 1) & 0x30;
    s.spaceBefore = static_cast<int32_t>(Field(d, r, 60, 2)) * 2;
    s.spaceAfter = static_cast<int32_t>(Field(d, r, 62, 2)) * 2;
    s.leftIndent = static_cast<int16_t>(Field(d, r, 64, 2));
    s.rightIndent = static_cast<int16_t>(Field(d, r, 66, 2));
    s.firstIndent = static_cast<int16_t>(Field(d, r, 68, 2));
    if (weight >= 700) s.attrs |= kBold;
    if ((lines & 0x03) == 2) s.attrs |= kUnderline;
    if ((lines & 0x03) == 3) s.attrs |= kDouble;
    if ((lines & 0x18) == 0x10) s.attrs |= kItalic;
    if ((strike & 0x10) != 0) s.attrs |= kStrike;
    s.align = align == 0x10 ? SO_ALIGN_RIGHT : align == 0x20 ? SO_ALIGN_JUSTIFY : align == 0x30 ? SO_ALIGN_CENTER
                                                                                                   : SO_ALIGN_LEFT;
    const uint32_t tabs = kind == 239 ? 111 : 112;
    for (uint32_t i = 0; i < kMaxTabs; ++i) {
      const auto pos = static_cast<uint16_t>(Field(d, r, tabs + 4 * i, 2));
      if (pos == 0) break;
      s.tabPos[s.tabCount] = pos;
      s.tabKind[s.tabCount] = static_cast<uint8_t>(Field(d, r, tabs + 4 * i + 2, 1));
      ++s.tabCount;
    }
  }
  st.loaded = s;
  st.styleLoaded = true;
  if (recompute) v.effective = static_cast<uint8_t>(((v.mask & v.effective) | (~v.mask & s.attrs)) & kCharBits);
  SeekTo(d, keep);
}

int16_t OpenContainer(Doc& d) {
  State& st = d.state;
  Save& v = d.save;
  st.reader.Reset(2, kReadSize);
  Attach(d);
  std::memset(&v, 0, sizeof v);
  v.boundary = wpother::BufferedReader::kNoBoundary;
  if (st.reader.Seek(0, wpother::BufferedReader::Whence::End) != 0) return -1;
  st.fileSize = st.reader.Tell();
  // The header.
  const uint32_t b3 = At(d, 3, 1), b7 = At(d, 7, 1);
  if (b3 == 'E' && (b7 == '3' || b7 == '4')) {
    st.pageRecordSize = 92;
  } else if (b3 == 'V' && b7 == '5') {
    st.pageRecordSize = 108;
  } else {
    return -1;
  }
  st.dirOffset = At(d, kHeaderDirOffset, 2) + 15;
  st.entrySize = static_cast<uint16_t>(At(d, kHeaderEntrySize, 2));
  st.slotSize = static_cast<uint16_t>(At(d, kHeaderSlotSize, 2));
  const uint32_t pagesEntry = At(d, kHeaderPages, 2);
  const uint32_t firstPage = At(d, kHeaderFirstPage, 4);
  const uint32_t fontsEntry = At(d, kHeaderFonts, 2);
  const auto initialFont = static_cast<uint16_t>(At(d, kHeaderFont, 1));
  st.fontListSlot = static_cast<uint16_t>(At(d, kHeaderFontList, 2));
  st.fontPoolSlot = static_cast<uint16_t>(At(d, kHeaderFontPool, 2));
  const auto styleByte = static_cast<uint8_t>(At(d, kHeaderDefaultStyle, 1));
  const uint32_t dirSize = At(d, kHeaderDirSize, 2);
  if (st.entrySize == 0) return -1;
  st.entryCount = dirSize / st.entrySize;
  // "PAGES.!LG" and the page tree's root.
  if (pagesEntry >= st.entryCount || !EntryNamed(d, pagesEntry, "PAGES.!LG")) return -1;
  st.pages = EntryStream(d, pagesEntry);
  if (firstPage >= st.pages.slots) return -1;
  const Slot root = ReadSlot(d, st.pages, static_cast<uint16_t>(firstPage));
  if (!root.Used()) return -1;
  const uint64_t rootPos = DataArea(st, st.pages) + root.offset;
  const auto pageSetup = static_cast<uint16_t>(At(d, rootPos, 2));
  st.pageWidth = static_cast<int32_t>(At(d, rootPos + 6, 2)) + 1;
  // The walk.
  v.nextChild = -1;
  v.endMark = 0;
  v.nextIndex = static_cast<uint16_t>(firstPage);
  v.pages = -1;
  st.walkLimit = WalkLimit(d);
  if (NextPage(d) != 0) return -1;
  v.position = st.reader.Tell();
  st.leftMargin = 720;
  st.rightMargin = 720;
  st.rightEdge = st.pageWidth - 720;
  // "FONTS.!LG" and "STYLES.!LG".
  if (fontsEntry >= st.entryCount || !EntryNamed(d, fontsEntry, "FONTS.!LG")) return -1;
  st.fonts = EntryStream(d, fontsEntry);
  uint32_t stylesEntry = 0;
  while (stylesEntry < st.entryCount && !EntryNamed(d, stylesEntry, "STYLES.!LG")) ++stylesEntry;
  if (stylesEntry == st.entryCount) return -1;
  st.styles = EntryStream(d, stylesEntry);
  st.styleOffset.fill(-1);
  st.styleKind.fill(0);
  bool found = false;
  uint8_t defaultStyle = 0;
  for (uint16_t i = 2; i < st.styles.slots; ++i) {
    const Slot slot = ReadSlot(d, st.styles, i);
    if ((slot.length == 240 || slot.length == 239) && slot.offset <= 0xFFFF) {
      const auto n = static_cast<uint8_t>(At(d, DataArea(st, st.styles) + slot.offset, 1));
      st.styleOffset[n] = static_cast<int32_t>(slot.offset);
      st.styleKind[n] = slot.length;
      if (!found) {
        defaultStyle = n;
      } else if (styleByte != 0) {
        defaultStyle = styleByte;
      }
      found = true;
    }
    if (i == pageSetup && slot.length == 95 && slot.Used()) {
      const Record r = RecordOf(st, st.styles, slot);
      st.leftMargin = static_cast<int32_t>(Field(d, r, 10, 2));
      st.rightMargin = static_cast<int32_t>(Field(d, r, 14, 2));
      st.rightEdge = st.pageWidth - st.rightMargin;
    }
  }
  if (!found) return -1;
  // The character state, and a style token at the text's start.
  v.style = defaultStyle;
  v.alignOverride = SO_ALIGN_LEFT;
  v.sizeOverride = 24;
  v.font = initialFont;
  if (!SeekTo(d, v.position)) return -1;
  const Save before = v;
  if (ReadTextByte(d) == 28) {
    const int n = ReadTextByte(d);
    if (n >= 0 && st.styleOffset[static_cast<size_t>(n)] >= 0) v.style = static_cast<uint8_t>(n);
    ReadTextByte(d);
    ReadTextByte(d);
  } else {
    const uint8_t style = v.style;
    v = before;
    v.style = style;
    if (!SeekTo(d, v.position)) return -1;
  }
  LoadStyle(d, true);
  v.position = st.reader.Tell();
  return 0;
}

int16_t SendSection(Doc& d) {
  State& st = d.state;
  const sf::Output& out = d.out;
  Attach(d);
  out.SetSectionType(SO_SECTION_TEXT);
  const Slot list = ReadSlot(d, st.fonts, st.fontListSlot);
  const Slot pool = ReadSlot(d, st.fonts, st.fontPoolSlot);
  const Record listRec = RecordOf(st, st.fonts, list);
  const Record poolRec = RecordOf(st, st.fonts, pool);
  const uint32_t entries = list.length > 8 ? (list.length - 8u) / 2u : 0u;
  out.BeginFontTable();
  uint32_t number = 0;
  std::string name;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = Field(d, listRec, 2 * i, 2);
    if (offset == 0 && i > 0) break;
    name.clear();
    for (uint32_t at = offset; at < poolRec.length; ++at) {
      const auto c = static_cast<char>(At(d, poolRec.pos + at, 1));
      if (c == 0) break;
      if (name.size() < kMaxFontName) name.push_back(c);
    }
    if (!name.empty()) out.DefineFont(number++, SO_FAMILY_ANY, name.c_str());
  }
  out.EndFontTable();
  SeekTo(d, d.save.position);
  return 0;
}

}  // namespace wordstarwin
