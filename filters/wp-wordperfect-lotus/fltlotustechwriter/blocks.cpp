// Format blocks: their command lines, the format specifications, named
// styles, the paragraph format they resolve to, and the tab stops.
//
// A block is read by ReadBlockLines in one of three passes: Forward (the
// read itself) acts on every command; BackB and BackC (Seek's re-read of
// the blocks in force, RereadSets) act only on what fills the B-line or the
// C-line set and pass over the rest as the forward read does, so that they
// end where it ended.
#include <algorithm>
#include <cstring>

#include "manuscript.hpp"
#include "sf/tabs.hpp"

namespace manuscript {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kGroup = 0x13;
constexpr int kGroupClose = ')';
constexpr int kEscape = 0xFF;

enum class Pass { Forward, BackB, BackC };

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A group whose 0x13 has been read, skipped to its own close; false when
// the data ends first. The byte after a 0x13 belongs to it: ')' closes a
// group, anything else opens one more.
bool SkipGroup(Stream* s) {
  uint32_t depth = 1;
  for (;;) {
    const int c = Get(s);
    if (c < 0) return false;
    if (c != kGroup) continue;
    const int n = Get(s);
    if (n < 0) return false;
    if (n == kGroupClose) {
      if (--depth == 0) return true;
    } else {
      ++depth;
    }
  }
}

// The rest of a command line, up to a CR followed by LF; groups in it are
// skipped whole. False when the data ends first.
bool SkipCommandLine(Stream* s) {
  int c = Get(s);
  for (;;) {
    if (c < 0) return false;
    if (c == kCr) {
      c = Get(s);
      if (c == kLf) return true;
      continue;  // a CR alone does not end the line; look at what follows it
    }
    if (c == kGroup && !SkipGroup(s)) return false;
    c = Get(s);
  }
}

// Bytes up to a NUL, the first `max` kept (terminated); false at the end
// of the data.
bool ReadName(Stream* s, char (&name)[kStyleNameMax + 1]) {
  int kept = 0;
  for (;;) {
    const int c = Get(s);
    if (c < 0) {
      name[kept] = 0;
      return false;
    }
    if (c == 0) break;
    if (kept < kStyleNameMax) name[kept++] = static_cast<char>(c);
  }
  name[kept] = 0;
  return true;
}

// The document's attribute mask bits and the attribute bits they give.
struct MaskBit {
  uint16_t documentBit;
  uint16_t attr;
};
constexpr MaskBit kMaskBits[] = {
    {0x1000, kDoubleUnderline}, {0x400, kDoubleUnderline}, {0x800, kSmallCaps},
    {0x200, kUnderline},        {0x20, kStrikeOut},        {0x10, kSuperscript},
    {0x08, kSubscript},         {0x04, kItalic},           {0x02, kWordUnderline},
    {0x01, kBold},
};

constexpr uint16_t MaskOf(int32_t value) {
  const auto v = static_cast<int16_t>(static_cast<uint16_t>(value));
  if (v < 0) return 0;
  uint16_t mask = 0;
  for (const MaskBit& b : kMaskBits) {
    if ((v & b.documentBit) != 0) mask |= b.attr;
  }
  return mask;
}
static_assert(MaskOf(1) == kBold && MaskOf(0x1000) == kDoubleUnderline && MaskOf(99999) == 0);

bool IsTabKind(int c) { return c == 'R' || c == 'C' || c == 'D' || c == 'I'; }

// Columns with an optional kind letter each, separated by ','. Entries past
// the list's slots are read and dropped; the count stops at the slots.
int16_t ReadTabList(Stream* s, TabList& list) {
  int count = 0;
  for (;;) {
    const auto column = static_cast<int16_t>(ReadDecimal(s, 2));
    const bool kept = count < kTabSlots;
    if (kept) list.column[count] = column;
    int c = Get(s);
    if (IsTabKind(c)) {
      if (kept) list.kind[count] = static_cast<int16_t>(c);
      c = Get(s);
    }
    if (kept) ++count;
    if (c != ',') {
      if (c >= 0) Unget(s);
      return static_cast<int16_t>(count);
    }
  }
}

void NoteSettingChange(Doc& d, bool changed) {
  if (changed && d.state.firstBlockRead) d.state.laterChange = true;
}

enum class Target { CSet, BSet, Heading, Text };

// One format setting (a letter and its value) into the target.
void ReadFormatSpec(Doc& d, Target target, int level) {
  Stream* s = d.fs();
  OverrideSet* set = target == Target::CSet   ? &d.state.cSet
                     : target == Target::BSet ? &d.state.bSet
                                              : nullptr;
  LevelFormat* format = target == Target::Heading ? &d.save.heading[level]
                        : target == Target::Text  ? &d.save.text[level]
                                                  : nullptr;
  // (LevelFormat is packed: its fields are written through the record,
  // never through pointers to them.)
  const int letter = Get(s);
  switch (letter) {
    case 'A': {
      const uint16_t mask = MaskOf(ReadDecimal(s, 5));
      if (set) set->attrMask = mask;
      if (format) format->attrMask = mask;
      break;
    }
    case 'F': {
      const auto font = static_cast<uint16_t>(ReadDecimal(s, 1));
      if (set) set->font = font;
      if (format) format->font = font;
      break;
    }
    case 'I': {
      const auto mode = static_cast<int16_t>(ReadDecimal(s, 1));
      if (set) set->indentMode = mode;
      if (format) format->indentMode = mode;
      break;
    }
    case 'J': {
      const int c = Get(s);
      if (c < 0) break;
      if (set) set->justify = static_cast<int16_t>(c);
      if (format) format->justify = static_cast<int16_t>(c);
      break;
    }
    case 'L': {
      const auto spacing = static_cast<uint16_t>(ReadDecimal(s, 4));
      if (set) set->spacing = spacing;
      if (format) format->spacing = spacing;
      break;
    }
    case 'T': {
      if (set) {
        set->tabCount = ReadTabList(s, set->tabs);
        if (!d.state.seeking) d.save.pending |= kPendingTabs;
      } else {
        TabList& list = target == Target::Heading ? d.state.settings.headingTabs[level]
                                                  : d.state.settings.textTabs[level];
        const TabList before = list;
        format->tabCount = ReadTabList(s, list);
        NoteSettingChange(d, std::memcmp(&before, &list, sizeof list) != 0);
      }
      break;
    }
    default:
      if (letter >= 0) Unget(s);
      break;
  }
}

// Scans the named-style area for `name` and reads the 'B' 'F' specifications
// of its body into the B-line set; the stream comes back where it was.
void ApplyNamedStyle(Doc& d) {
  Stream* s = d.fs();
  char wanted[kStyleNameMax + 1];
  const bool complete = ReadName(s, wanted);
  const int32_t back = Tell(s);
  if (!complete) return;  // the data ended in the name
  if (sf::FilterStreamSeek(s, d.state.settings.styleArea, HOSTSEEK_SET) != 0) {
    sf::FilterStreamSeek(s, back, HOSTSEEK_SET);
    return;
  }
  for (;;) {
    const int c = Get(s);
    if (c < 0) break;
    if (c != 'F') continue;
    const int n = Get(s);
    if (n <= 0) break;  // a NUL or the end of the data after the 'F'
    if (n != 'N') {
      Unget(s);
      continue;
    }
    char name[kStyleNameMax + 1];
    if (!ReadName(s, name) || name[0] == 0) break;
    if (std::strcmp(name, wanted) != 0) continue;
    // The body, up to the next "FN".
    for (;;) {
      const int b = Get(s);
      if (b < 0) break;
      if (b != 'B' && b != 'F') continue;
      const int next = Get(s);
      if (next < 0) break;
      if (b == 'B' && next == 'F') {
        ReadFormatSpec(d, Target::BSet, 0);
      } else if (b == 'F' && next == 'N') {
        break;
      } else {
        Unget(s);
      }
    }
    break;
  }
  sf::FilterStreamSeek(s, back, HOSTSEEK_SET);
}

// Passes over the named styles after the "FN" that opens the area: each
// one's name, then up to the next "FN"; an "FN" followed by a NUL ends the
// area. False when the data ends first.
bool PassStyleArea(Stream* s) {
  for (;;) {
    int c;
    do {
      c = Get(s);
      if (c < 0) return false;
    } while (c != 0);
    for (;;) {
      c = Get(s);
      if (c < 0) return false;
      if (c != 'F') continue;
      c = Get(s);
      if (c < 0) return false;
      if (c == 'N') break;
      Unget(s);
    }
    c = Get(s);
    if (c < 0) return false;
    if (c == 0) return true;
  }
}

// "I": a level indent: [level digit] ['-'] two digits, the level digit
// only when `level` is 0 (none came after the 'F').
void ReadLevelIndent(Doc& d, int level) {
  Stream* s = d.fs();
  bool negative = false;
  int32_t value = 0;
  int c = Get(s);
  if (level == 0 && c >= '1' && c <= '9') {
    const int c2 = Get(s);
    if (c2 == '-') {
      level = c - '0';
      negative = true;
      value = ReadDecimal(s, 2);
    } else if (IsDigit(c2)) {
      const int c3 = Get(s);
      if (IsDigit(c3)) {
        level = c - '0';
        value = (c2 - '0') * 10 + (c3 - '0');
      } else {
        value = (c - '0') * 10 + (c2 - '0');
        if (c3 >= 0) Unget(s);
      }
    } else {
      value = c - '0';
      if (c2 >= 0) Unget(s);
    }
  } else {
    if (c == '-') {
      negative = true;
    } else if (c >= 0) {
      Unget(s);
    }
    value = ReadDecimal(s, 2);
  }
  Settings& g = d.state.settings;
  if (level == 0) {
    const auto v = static_cast<int16_t>(value);
    NoteSettingChange(d, g.defaultLevelIndent != v);
    g.defaultLevelIndent = v;
  } else if (level < kLevelIndents) {
    const auto v = static_cast<int16_t>(negative ? -value : value);
    NoteSettingChange(d, g.levelIndent[level] != v);
    g.levelIndent[level] = v;
  }
  // A level indent for level 9 has no entry: it is ignored.
}

bool InNote(const Doc& d) { return d.save.subdoc == kSubdocNote; }

// An optional level digit 1 to 9; the byte after is left unread otherwise.
int ReadLevelDigit(Stream* s) {
  const int c = Get(s);
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 0) Unget(s);
  return 0;
}

enum class LineEnd { Next, BlockEnds, DocumentEnds, DataEnds };

struct BlockContext {
  Pass pass;
  int32_t start;  // where the block began
  bool hadC = false;
  bool hadB = false;  // (the back passes: a 'B' line was met)
};

// "B" lines (the 'B' read). The forward read resets the set at a block's
// first B line outside a note; a back pass starts from that line.
void ReadBLine(Doc& d, BlockContext& k) {
  Stream* s = d.fs();
  Save& v = d.save;
  if (k.pass == Pass::Forward) {
    if (InNote(d)) {
      v.setsTouched |= kNoteChangedB;
    } else if ((v.blockFlags & kBlockHadB) == 0) {
      v.bLinePos = Tell(s) - 1;
      ResetOverrideSet(d.state.bSet);
      v.blockFlags |= kBlockHadB;
      v.setsTouched &= static_cast<uint8_t>(~kNoteChangedB);
    }
  } else if (!k.hadB) {
    ResetOverrideSet(d.state.bSet);
    k.hadB = true;
  }
  OverrideSet& b = d.state.bSet;
  const int command = Get(s);
  switch (command) {
    case 'R': b.margin[kMarginRight] = static_cast<int16_t>(ReadDecimal(s, 2)); break;
    case 'F': ReadFormatSpec(d, Target::BSet, 0); break;
    case 'G':
      if (d.state.settings.styleArea >= 0) ApplyNamedStyle(d);
      break;
    case 'L': b.margin[kMarginLeft] = static_cast<int16_t>(ReadDecimal(s, 2)); break;
    case 'M': b.margin[kMarginFirst] = static_cast<int16_t>(ReadDecimal(s, 2)); break;
    default:
      if (command >= 0) Unget(s);  // (a CR stays for the line's end)
      break;
  }
}

void ReadCLine(Doc& d, BlockContext& k) {
  Stream* s = d.fs();
  Save& v = d.save;
  if (k.pass == Pass::Forward) {
    if (InNote(d)) {
      v.setsTouched |= kNoteChangedC;
    } else if (!k.hadC) {
      v.cLinePos = Tell(s) - 1;
    }
  }
  k.hadC = true;
  OverrideSet& c = d.state.cSet;
  const int command = Get(s);
  switch (command) {
    case 'W':
      if (k.pass == Pass::Forward) v.blockFlags &= static_cast<uint8_t>(~kBlockResetsB);
      c.margin[kMarginFirst] = static_cast<int16_t>(ReadDecimal(s, 2));
      break;
    case 'F': ReadFormatSpec(d, Target::CSet, 0); break;
    case 'L': c.margin[kMarginLeft] = static_cast<int16_t>(ReadDecimal(s, 2)); break;
    case 'R': c.margin[kMarginRight] = static_cast<int16_t>(ReadDecimal(s, 2)); break;
    default:
      if (command >= 0) Unget(s);
      break;
  }
}

// "F" lines: format definitions of an outline level.
LineEnd ReadFLine(Doc& d, BlockContext& k) {
  Stream* s = d.fs();
  const int32_t at = Tell(s) - 1;
  int level = ReadLevelDigit(s);
  const int command = Get(s);
  if (command < 0) return LineEnd::DataEnds;
  Settings& g = d.state.settings;
  if (command == 'N') {
    // The named-style area: noted in a first block, and passed over
    // wherever it was noted (a back pass meets it again).
    const bool noted = k.pass == Pass::Forward ? d.save.mode == kModeFirstBlock : g.styleArea == at;
    if (!noted) return LineEnd::Next;
    if (k.pass == Pass::Forward) {
      NoteSettingChange(d, g.styleArea != at);
      g.styleArea = at;
    }
    return PassStyleArea(s) ? LineEnd::Next : LineEnd::DataEnds;
  }
  const bool forward = k.pass == Pass::Forward;
  switch (command) {
    case 'T':
    case 'H':
      if (!forward) break;
      if (level == 0) level = ReadLevelDigit(s);
      ReadFormatSpec(d, command == 'T' ? Target::Text : Target::Heading, level);
      break;
    case 'S':
      if (k.pass == Pass::BackC) break;
      if (forward && InNote(d)) d.save.setsTouched |= kNoteChangedB;
      ReadFormatSpec(d, Target::BSet, 0);
      break;
    case 'I':
      if (forward) ReadLevelIndent(d, level);
      break;
    default:
      Unget(s);
      break;
  }
  return LineEnd::Next;
}

// "P": a header or footer definition.
void ReadPLine(Doc& d) {
  Stream* s = d.fs();
  int c = Get(s);
  if (c >= '1' && c <= '9') {
    d.save.pageSet = c == '4' ? 1 : 2;
    c = Get(s);
  } else {
    d.save.pageSet = 3;
  }
  if (c != 'H' && c != 'F') {
    if (c >= 0) Unget(s);
    return;
  }
  const int b = Get(s);
  if (b != 'B') {
    if (b >= 0) Unget(s);
    return;
  }
  d.save.headerKind = c == 'H' ? 1 : 2;
}

// "T": text starts.
void StartText(Doc& d) {
  Save& v = d.save;
  if (v.mode == kModeFirstBlock) {
    // (A header never begins inside a note, which a "*R" in its block
    // could otherwise ask for.)
    if (v.headerKind != 0 && v.subdoc == kSubdocNone) {
      d.out.Break(SO_BREAK_SUBDOCBEGIN);
      d.out.SetSubdocType(v.headerKind, v.pageSet);
      v.subdoc = kSubdocHeader;
      SetAttributes(d, 0);
    }
  } else {
    const uint16_t mask = v.headingMode != 0 && d.state.settings.b1 ? kBold : 0;
    SetAttributes(d, mask);
  }
}

// One command line from its first byte.
LineEnd ReadCommandLine(Doc& d, BlockContext& k) {
  Stream* s = d.fs();
  Save& v = d.save;
  Settings& g = d.state.settings;
  const bool forward = k.pass == Pass::Forward;
  const int c = Get(s);
  if (c < 0) return LineEnd::DataEnds;
  // Text starts at a group or an escape byte, which is left for the text.
  if ((c == kGroup && g.revision != 1) || (c == kEscape && g.revision == 1)) {
    Unget(s);
    if (forward) v.mode = kModeText;
    return LineEnd::BlockEnds;
  }
  switch (c) {
    case '*': {
      const int what = Get(s);
      if (what == 'E') return LineEnd::DocumentEnds;
      if (what == 'B') {
        if (forward) {
          const int x = Get(s);
          if (x == '1') {
            NoteSettingChange(d, !g.b1);
            g.b1 = true;
          } else if (x >= 0) {
            Unget(s);
          }
          v.bLinePos = -1;
          v.cLinePos = -1;
          SetAttributes(d, 0);
          v.mode = kModeBlock;
          // The sets are left as they are, with no block to read them back
          // from: a return before they are next reset replays.
          v.setsTouched |= kNoteChangedB | kNoteChangedC;
        }
        return SkipCommandLine(s) ? LineEnd::BlockEnds : LineEnd::DataEnds;
      }
      if (what == 'R' && forward) {
        const auto revision = static_cast<uint16_t>(ReadDecimal(s, 1));
        NoteSettingChange(d, g.revision != revision);
        g.revision = revision;
        v.mode = kModeFirstBlock;
      } else if (what >= 0 && what != 'R') {
        Unget(s);
      }
      break;
    }
    case '+':
      if (forward) ++v.level;
      break;
    case '-':
      if (forward) --v.level;
      break;
    case 'B':
      if (k.pass != Pass::BackC) ReadBLine(d, k);
      break;
    case 'C':
      if (k.pass != Pass::BackB) ReadCLine(d, k);
      break;
    case 'F': {
      const LineEnd end = ReadFLine(d, k);
      if (end != LineEnd::Next) return end;
      break;
    }
    case 'P':
      if (forward) ReadPLine(d);
      break;
    case 'S':
      if (forward) {
        if (g.b1) v.headingMode = 1;
        const int b = Get(s);
        if (b == 'B') {
          const int three = Get(s);
          if (three == '3') {
            v.headingMode = 0;
          } else if (three >= 0) {
            Unget(s);
          }
        } else if (b >= 0) {
          Unget(s);
        }
      }
      break;
    case 'T':
      if (forward) {
        StartText(d);
        v.mode = kModeText;
      }
      return SkipCommandLine(s) ? LineEnd::BlockEnds : LineEnd::DataEnds;
    default:
      break;
  }
  return SkipCommandLine(s) ? LineEnd::Next : LineEnd::DataEnds;
}

// The lines of one block up to the command that ends it; a back pass also
// ends at `limit` (what lies there was not read yet at the place).
LineEnd ReadBlockLines(Doc& d, Pass pass, uint32_t limit) {
  Stream* s = d.fs();
  BlockContext k{pass, Tell(s)};
  for (;;) {
    if (pass != Pass::Forward && sf::FilterStreamTell(s) >= limit) return LineEnd::BlockEnds;
    const LineEnd end = ReadCommandLine(d, k);
    if (end != LineEnd::Next) return end;
  }
}

int FirstGivenJustify(const OverrideSet& c, const OverrideSet& b, const LevelFormat* levels[],
                      int count) {
  if (c.justify != kNotGiven) return c.justify;
  if (b.justify != kNotGiven) return b.justify;
  for (int i = 0; i < count; ++i) {
    const int16_t j = levels[i]->justify;
    if (j != kNotGiven) return j;
  }
  return kNotGiven;
}

constexpr uint16_t AlignOf(int justify) {
  switch (justify) {
    case '1': return SO_ALIGN_RIGHT;
    case '2': return SO_ALIGN_CENTER;
    case '3': return SO_ALIGN_JUSTIFY;
    default: return SO_ALIGN_LEFT;
  }
}

constexpr uint16_t TabTypeOf(int kind) {
  switch (kind) {
    case 'R': return SO_TAB_RIGHT;
    case 'C': return SO_TAB_CENTER;
    case 'D':
    case 'I': return SO_TAB_DECIMAL;
    default: return SO_TAB_LEFT;
  }
}

// The tab list in force and its count; null when none.
const TabList* TabsInForce(const Doc& d, int level, bool heading, int& count) {
  const State& st = d.state;
  const Settings& g = st.settings;
  if (st.cSet.tabs.column[0] >= 0) {
    count = st.cSet.tabCount;
    return &st.cSet.tabs;
  }
  if (st.bSet.tabs.column[0] >= 0) {
    count = st.bSet.tabCount;
    return &st.bSet.tabs;
  }
  const TabList* lists = heading ? g.headingTabs : g.textTabs;
  const LevelFormat* formats = heading ? d.save.heading : d.save.text;
  for (const int l : {level, 0}) {
    if (lists[l].column[0] >= 0) {
      count = formats[l].tabCount;
      return &lists[l];
    }
  }
  return nullptr;
}

void SendTabStops(Doc& d, int level, bool heading) {
  int count = 0;
  const TabList* list = TabsInForce(d, level, heading, count);
  if (list == nullptr || count <= 0) return;
  count = std::min(count, kTabSlots);
  sf::TabStopWriter writer(d.out);
  for (int i = 0; i < count; ++i) {
    const int kind = list->kind[i];
    const uint16_t type = TabTypeOf(kind);
    const uint16_t alignChar = kind == 'D' ? '.' : kind == 'I' ? ',' : 0;
    writer.Add(sf::TabEntry{type, 0, alignChar, int32_t{list->column[i]} * kTwipsPerColumn});
  }
}

}  // namespace

int32_t ReadDecimal(Stream* s, int digits) {
  int32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const int c = Get(s);
    if (!IsDigit(c)) {
      if (c >= 0) Unget(s);
      break;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

BlockEnd ReadFormatBlock(Doc& d) {
  d.save.blockFlags |= kBlockResetsB;
  const LineEnd end = ReadBlockLines(d, Pass::Forward, 0);
  // The document's settings are those of its blocks up to its first text
  // outside a header or footer.
  if (d.save.mode == kModeText && d.save.subdoc == kSubdocNone) d.state.firstBlockRead = true;
  d.state.readUpTo = std::max(d.state.readUpTo, sf::FilterStreamTell(d.fs()));
  switch (end) {
    case LineEnd::DocumentEnds: return BlockEnd::DocumentEnd;
    case LineEnd::DataEnds: return BlockEnd::DataEnd;
    default: return BlockEnd::Next;
  }
}

void ApplyParagraphFormat(Doc& d) {
  Save& v = d.save;
  const State& st = d.state;
  const Settings& g = st.settings;
  const OverrideSet& c = st.cSet;
  const OverrideSet& b = st.bSet;
  const int level = std::min<int>(v.level, kLevels - 1);
  const bool heading = v.headingMode != 0;

  if ((v.pending & kPendingMargins) != 0 && v.subdoc == kSubdocNone) {
    d.out.SetMargins(0, kPageRight);
    v.pending &= static_cast<uint8_t>(~kPendingMargins);
  }

  // The level formats after the two sets, in the order they are consulted.
  const LevelFormat hL = v.heading[level];
  const LevelFormat h0 = v.heading[0];
  const LevelFormat tL = v.text[level];
  const LevelFormat t0 = v.text[0];
  const LevelFormat* withHeading[] = {&hL, &h0, &tL, &t0};
  const LevelFormat* withoutHeading[] = {&tL, &t0};
  const LevelFormat** levels = heading ? withHeading : withoutHeading;
  const int levelCount = heading ? 4 : 2;

  int mode = 0;
  if (c.indentMode != kNotGiven) {
    mode = c.indentMode;
  } else if (b.indentMode != kNotGiven) {
    mode = b.indentMode;
  } else {
    for (int i = 0; i < levelCount; ++i) {
      if (levels[i]->indentMode != kNotGiven) {
        mode = levels[i]->indentMode;
        break;
      }
    }
  }

  int distance = 5;
  if (c.tabs.column[0] >= 0) {
    distance = c.tabs.column[0];
  } else if (b.tabs.column[0] >= 0) {
    distance = b.tabs.column[0];
  } else if (heading) {
    if (g.headingTabs[level].column[0] >= 0) {
      distance = g.headingTabs[level].column[0];
    } else if (g.headingTabs[0].column[0] >= 0) {
      distance = g.headingTabs[0].column[0];
    }
  } else if (g.textTabs[level].column[0] >= 1) {
    distance = g.textTabs[level].column[0];
  } else if (g.textTabs[0].column[0] >= 1) {
    distance = g.textTabs[0].column[0];
  }

  int left = 0;
  int first = 0;
  if (mode == 1) {
    first = distance;
  } else if (mode >= 2) {
    left = distance;
  }
  if (c.margin[kMarginLeft] != kNotGiven) {
    left += c.margin[kMarginLeft];
  } else if (b.margin[kMarginLeft] != kNotGiven) {
    left += b.margin[kMarginLeft];
  }
  if (level >= 2) {
    int sum = 0;
    for (int i = 0; i <= level - 2; ++i) {
      const int16_t entry = g.levelIndent[i];
      sum += i == 0 || entry == kIndentUnset ? g.defaultLevelIndent : entry;
    }
    const int offset = sum > 60 ? 60 : sum > 0 ? sum : 0;
    left += offset;
    first += offset;
  }
  if (left != v.leftSent || first != v.firstSent) {
    d.out.SetParaIndents(left * kTwipsPerColumn, 0, first * kTwipsPerColumn);
    v.leftSent = static_cast<int16_t>(left);
    v.firstSent = static_cast<int16_t>(first);
  }

  const uint16_t align = AlignOf(FirstGivenJustify(c, b, levels, levelCount));
  if (align != v.alignSent) {
    d.out.SetParaAlign(align);
    v.alignSent = align;
  }

  uint16_t font = c.font != 0 ? c.font : b.font;
  for (int i = 0; font == 0 && i < levelCount; ++i) font = levels[i]->font;
  if (font != v.fontSent) {
    d.out.SelectFont(font);
    v.fontSent = font;
  }

  uint16_t spacing = c.spacing != 100 ? c.spacing : b.spacing;
  for (int i = 0; spacing == 100 && i < levelCount; ++i) spacing = levels[i]->spacing;
  if (spacing != v.spacingSent) {
    d.out.SetParaSpacing(SO_SPACING_EXACT, static_cast<int32_t>(uint32_t{spacing} * 24u / 10u), 0,
                         0);
    v.spacingSent = spacing;
  }

  if ((v.pending & kPendingTabs) != 0) {
    v.pending &= static_cast<uint8_t>(~kPendingTabs);
    SendTabStops(d, level, heading);
  }
}

bool RereadSets(Doc& d, uint32_t place) {
  Stream* s = d.fs();
  State& st = d.state;
  ResetOverrideSet(st.bSet);
  ResetOverrideSet(st.cSet);
  st.seeking = true;
  bool ok = true;
  const Save& v = d.save;
  const struct {
    int32_t from;
    Pass pass;
  } passes[] = {{v.bLinePos, Pass::BackB}, {v.cLinePos, Pass::BackC}};
  for (const auto& p : passes) {
    if (p.from < 0 || !ok) continue;
    if (sf::FilterStreamSeek(s, p.from, HOSTSEEK_SET) != 0 ||
        ReadBlockLines(d, p.pass, place) == LineEnd::DataEnds) {
      ok = false;
    }
  }
  st.seeking = false;
  return ok;
}

}  // namespace manuscript
