// WordPerfect 4: one text section of headerless text and function codes.
//
// The file is text bytes 0x20-0x7F, single-byte codes and functions of
// fixed length closed by their own code, from its first byte on. Positions
// are character columns of a tenth of an inch (x 144 twips), line heights
// lines per inch, font sizes a pitch.
//
// The format state, the tab table included, is the SaveData and is sent
// again at the start of every read (ResendFormatState). Headers (D1 ... FF),
// footnotes (D2 or E2, toggling) and notes (F2, toggling) are read as
// sub-documents: the state outside one waits on a small stack in the
// private data (State::levels) and comes back when it ends.
//
// A read:   Read -> (RebuildLevels after a return into a sub-document)
//           -> ResendFormatState -> Reader::Run, one code at a time, until
//           a break is answered with a stop (0), the data ends (SO_BREAK_EOF,
//           -1) or a function is not closed by its code (SO_ERROR_BADDATA,
//           -1). Both ends first close the open sub-documents, innermost
//           first, one SO_BREAK_SUBDOCEND each.
//
// Sub-documents, one flag each in the SaveData (headerOpen, footnoteOpen,
// noteOpen) and one level each on the stack, innermost last:
//
//   D1 (L != 0xFF), no header open   --Begin: push, SUBDOCBEGIN--> header open
//   D1 while a header is open         read past, nothing changes
//   FF with a header open             --End: pop to the header's level, one
//                                       SUBDOCEND per level closed
//   FF without                        read past, nothing changes
//   D2/E2, F2                         begin their kind when it is not open,
//                                       end it (as FF) when it is
//
// Flags of a read:
//   returned   set by Seek; the next Read validates the SaveData and, when
//              the place is inside a sub-document, replays the section to
//              rebuild the stack; cleared by that Read.
//   replaying  set while the replay runs, so that its reads do not replay.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/readers.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"
#include "wp/headerless.hpp"

namespace wp4 {
namespace {

constexpr uint16_t kFileId = 1023;
constexpr uint8_t kClass = FILECLASS_WORDPROCESSOR;
constexpr char kTypeName[] = "WordPerfect 4";
constexpr int kMaxTabs = 40;
constexpr int32_t kColumn = 144;  // twips in a character column
constexpr int kMaxLevels = 3;      // a header, a footnote and a note

#pragma pack(push, 1)
struct Save {
  uint32_t position;      // 0: the frame's tell and seek
  int32_t leftMargin;     // 4
  int32_t rightEdge;      // 8: from the left page edge
  int32_t leftIndent;     // 12
  int32_t rightIndent;    // 16
  int32_t firstLine;      // 20
  uint16_t lineHeight;    // 24
  uint16_t lineSpacing;   // 26: half lines
  uint16_t fontSize;      // 28: half points
  uint8_t decimalChar;    // 30
  uint16_t subKind;       // 31: SoSubDocKind, 0 = none
  uint16_t subDetail;     // 33
  uint32_t columnData;    // 35: written by the column functions, not used
  uint8_t noteOpen;       // 39
  uint8_t footnoteOpen;   // 40
  uint8_t bold;           // 41
  uint8_t underline;      // 42
  uint8_t strike;         // 43
  uint8_t script;         // 44: one character of 1 subscript, 2 superscript
  uint8_t underlineKind;  // 45
  uint8_t headerOpen;     // 46
  uint8_t columnFlag;     // 47: written by the column functions, not used
  SoTabStop tabs[kMaxTabs];  // 48: a position of 0 or less is no stop
};
#pragma pack(pop)
static_assert(sizeof(Save) == 448);
static_assert(offsetof(Save, subKind) == 31 && offsetof(Save, noteOpen) == 39);
static_assert(offsetof(Save, headerOpen) == 46 && offsetof(Save, tabs) == 48);

enum Kind : uint8_t { kHeader = 1, kFootnote = 2, kNote = 3 };

struct Level {
  Save outer;
  uint8_t kind;
};

struct State {
  Level levels[kMaxLevels] = {};
  int depth = 0;
  Save start{};
  bool returned = false;
  bool replaying = false;
  // Per read (the format sends them again at a read's start).
  bool alignOnce = false;
  int tabsUsed = 0;
};

using Doc = sf::Doc<Save, State>;

uint8_t& OpenFlag(Save& v, uint8_t kind) {
  return kind == kHeader ? v.headerOpen : kind == kFootnote ? v.footnoteOpen : v.noteOpen;
}

// ---- the format state ----

void InitialFormat(Save& v) {
  v = Save{};
  v.leftMargin = 1440;
  v.rightEdge = 10800;
  v.lineHeight = 240;
  v.lineSpacing = 2;
  v.fontSize = 24;
  v.decimalChar = '.';
}

// 0 when the kind has no underline.
uint16_t UnderlineAttr(uint8_t kind) {
  switch (kind) {
    case 0: return SO_ATTR_WORDUNDERLINE;
    case 1: case 3: return SO_ATTR_DOUBLEUNDERLINE;
    case 2: return SO_ATTR_UNDERLINE;
    default: return 0;
  }
}

void SendTabStops(Doc& d) {
  d.out.BeginTabStops();
  for (const SoTabStop& stop : d.save.tabs) {
    const SoTabStop copy = stop;
    if (copy.position > 0) d.out.DefineTabStop(copy);
  }
  d.out.EndTabStops();
}

void SendMargins(Doc& d) { d.out.SetMargins(d.save.leftMargin, d.save.rightEdge); }

void SendIndents(Doc& d) { d.out.SetParaIndents(d.save.leftIndent, d.save.rightIndent, d.save.firstLine); }

void SendSpacing(Doc& d) {
  const auto line = static_cast<uint16_t>(d.save.lineHeight * d.save.lineSpacing);
  d.out.SetParaSpacing(SO_SPACING_EXACT, line / 2, 0, 0);
}

void ZeroIndents(Doc& d) {
  Save& v = d.save;
  if (v.leftIndent == 0 && v.rightIndent == 0 && v.firstLine == 0) return;
  v.leftIndent = v.rightIndent = v.firstLine = 0;
  d.out.SetParaIndents(0, 0, 0);
}

void ResendFormatState(Doc& d) {
  const Save& v = d.save;
  d.state.alignOnce = false;
  d.state.tabsUsed = 0;
  if (v.subKind != 0) d.out.SetSubdocType(v.subKind, v.subDetail);
  if (v.bold != 0) d.out.SetCharAttr(SO_ATTR_BOLD, SO_ON);
  if (v.strike != 0) d.out.SetCharAttr(SO_ATTR_STRIKEOUT, SO_ON);
  if (v.underline != 0) {
    if (const uint16_t attr = UnderlineAttr(v.underlineKind); attr != 0) d.out.SetCharAttr(attr, SO_ON);
  }
  d.out.SetFontHeight(v.fontSize);
  d.out.SetParaAlign(SO_ALIGN_LEFT);
  SendTabStops(d);
  SendMargins(d);
  SendIndents(d);
  SendSpacing(d);
}

// A SaveData handed back by the host is used only within its bounds.
void ValidateSave(Save& v) {
  for (uint8_t* flag : {&v.noteOpen, &v.footnoteOpen, &v.headerOpen, &v.bold, &v.underline, &v.strike}) {
    if (*flag > 1) *flag = 0;
  }
  if (v.script > 2) v.script = 0;
  if (v.subKind > SO_SUBDOC_OTHERNOTE) v.subKind = 0;
  if (v.headerOpen == 0 && v.footnoteOpen == 0 && v.noteOpen == 0) v.subKind = 0;
}

int OpenLevels(const Save& v) { return v.headerOpen + v.footnoteOpen + v.noteOpen; }

// ---- the codes ----

enum class Go { On, Stop, End };

enum : uint8_t { kDrop = 0, kSingle = 1, kFunction = 2 };

constexpr auto kByteKinds = [] {
  std::array<uint8_t, 256> k{};
  for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x2D, 0x88, 0x89, 0x8C, 0x92, 0x93, 0x94, 0x95, 0x9C, 0x9D,
                0xA0, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xBC, 0xBD}) {
    k[static_cast<size_t>(c)] = kSingle;
  }
  for (int c = 0xC0; c < 0xF4; ++c) k[static_cast<size_t>(c)] = kFunction;
  k[0xFF] = kFunction;
  return k;
}();

// The functions that are only skipped: the bytes before their closing code.
constexpr auto kSkipLength = [] {
  std::array<uint8_t, 64> n{};
  auto set = [&n](std::initializer_list<int> codes, uint8_t length) {
    for (int c : codes) n[static_cast<size_t>(c - 0xC0)] = length;
  };
  set({0xC5, 0xC7, 0xD0, 0xD6, 0xE4, 0xF0}, 4);
  set({0xC6, 0xCE, 0xD3, 0xD4, 0xD9, 0xDB, 0xDE, 0xEC}, 2);
  set({0xC8}, 6);
  set({0xC9}, 40);
  set({0xCA, 0xCD, 0xCF, 0xE7, 0xE8}, 1);
  set({0xE3}, 148);
  set({0xE5}, 21);
  set({0xE6}, 9);
  set({0xEB}, 30);
  set({0xEE}, 42);
  set({0xEF}, 16);
  set({0xDD}, 22);
  set({0xF3}, 98);
  return n;
}();

constexpr bool IsUpToCode(uint8_t c) {
  return c == 0xD7 || c == 0xDC || c == 0xDF || c == 0xE9 || c == 0xEA || c == 0xED;
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()) {}

  int16_t Run() {
    for (;;) {
      const int c = Byte();
      if (c < 0) {
        CloseLevels(0, false);
        d_.out.Break(SO_BREAK_EOF, 0);
        return -1;
      }
      if (c >= 0x20 && c < 0x80 && c != 0x2D) {
        d_.out.EmitChar(static_cast<uint16_t>(c));
        ScriptEnd();
        continue;
      }
      switch (Code(static_cast<uint8_t>(c))) {
        case Go::On: break;
        case Go::Stop: return 0;
        case Go::End: return -1;
      }
    }
  }

 private:
  int Byte() { return sf::FilterStreamGetByte(s_); }
  uint8_t Data() {
    const int b = Byte();
    return static_cast<uint8_t>(b < 0 ? 0 : b);
  }
  void Skip(uint16_t n) { sf::FilterStreamSkip(s_, n); }

  // A function not closed by its code: the document ends there.
  Go Damaged() {
    d_.out.ReportError(SO_ERROR_BADDATA);
    CloseLevels(0, false);
    return Go::End;
  }
  bool Closed(uint8_t code) { return Byte() == code; }

  void ScriptEnd() {
    if (v_.script == 0) return;
    d_.out.SetCharAttr(v_.script == 1 ? SO_ATTR_SUBSCRIPT : SO_ATTR_SUPERSCRIPT, SO_OFF);
    v_.script = 0;
  }

  // ---- sub-documents ----

  // Closes the open levels down to `depth`, innermost first, one SUBDOCEND
  // each; true when the host stops at the last of them. After a level's
  // end the host is given the format outside it again, as a read's start
  // gives it: what the level turned on goes off, the rest is sent.
  bool CloseLevels(int depth, bool formatBack = true) {
    bool stop = false;
    while (st_.depth > depth) {
      const Save inside = v_;
      const Level& level = st_.levels[--st_.depth];
      v_ = level.outer;
      v_.position = inside.position;
      v_.script = inside.script;
      stop = d_.out.Break(SO_BREAK_SUBDOCEND, 0);
      if (!stop && formatBack) FormatBack(inside);
    }
    return stop;
  }

  void FormatBack(const Save& inside) {
    if (inside.bold != 0 && v_.bold == 0) d_.out.SetCharAttr(SO_ATTR_BOLD, SO_OFF);
    if (inside.strike != 0 && v_.strike == 0) d_.out.SetCharAttr(SO_ATTR_STRIKEOUT, SO_OFF);
    if (inside.underline != 0 && (v_.underline == 0 || v_.underlineKind != inside.underlineKind)) {
      if (const uint16_t attr = UnderlineAttr(inside.underlineKind); attr != 0) d_.out.SetCharAttr(attr, SO_OFF);
    }
    ResendFormatState(d_);
  }

  // An end code: closes its kind's level and those opened inside it.
  Go End(uint8_t kind) {
    if (OpenFlag(v_, kind) == 0) return Go::On;
    int at = st_.depth;
    while (at > 0 && st_.levels[at - 1].kind != kind) --at;
    if (at == 0) {
      // Open by the SaveData but not on the stack: nothing to give back.
      OpenFlag(v_, kind) = 0;
      return Go::On;
    }
    return CloseLevels(at - 1) ? Go::Stop : Go::On;
  }

  // A level begins: the state outside goes on the stack. `margins` (the
  // left and right columns) for a header or footnote, null for a note.
  Go Begin(uint8_t kind, uint16_t subKind, uint16_t detail, const uint8_t* margins) {
    if (st_.depth >= kMaxLevels) return Go::On;
    st_.levels[st_.depth++] = {v_, kind};
    OpenFlag(v_, kind) = 1;
    v_.subKind = subKind;
    v_.subDetail = detail;
    if (margins != nullptr) {
      v_.leftMargin = margins[0] * kColumn;
      v_.rightEdge = margins[1] * kColumn;
      v_.leftIndent = v_.rightIndent = v_.firstLine = 0;
    }
    if (d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0)) return Go::Stop;
    // What a read's start would send after a stop here.
    ResendFormatState(d_);
    return Go::On;
  }

  Go Header() {
    Skip(4);
    uint8_t margins[2] = {Data(), 0};
    if (margins[0] == 0xFF) {
      for (int b = Byte(); b >= 0 && b != 0xD1; b = Byte()) {
      }
      return Go::On;
    }
    margins[1] = Data();
    if (v_.headerOpen != 0) return Go::On;
    return Begin(kHeader, SO_SUBDOC_HEADER, 3, margins);
  }

  Go Footnote() {
    if (v_.footnoteOpen != 0) return End(kFootnote);
    int last = Byte();
    while (last >= 0 && last != 0xFF) last = Byte();
    const uint8_t margins[2] = {Data(), Data()};
    return Begin(kFootnote, SO_SUBDOC_FOOTNOTE, 0xFF, margins);
  }

  Go Note() {
    if (v_.noteOpen != 0) return End(kNote);
    Skip(4);
    return Begin(kNote, SO_SUBDOC_OTHERNOTE, 0, nullptr);
  }

  // ---- formats ----

  void Flag(uint8_t& flag, uint16_t attr, bool on) {
    if ((flag != 0) == on) return;
    flag = on ? 1 : 0;
    if (attr != 0) d_.out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  }

  void Script(uint8_t kind) {
    ScriptEnd();
    v_.script = kind;
    d_.out.SetCharAttr(kind == 1 ? SO_ATTR_SUBSCRIPT : SO_ATTR_SUPERSCRIPT, SO_ON);
  }

  // A paragraph end: what it changes is in the state before the break, so
  // that a stop leaves the place the next read starts from; the host is
  // told after the break, or by the next read's start.
  Go ParagraphEnd() {
    Save& v = v_;
    const bool indents = v.leftIndent != 0 || v.rightIndent != 0 || v.firstLine != 0;
    v.leftIndent = v.rightIndent = v.firstLine = 0;
    const bool align = st_.alignOnce;
    st_.alignOnce = false;
    st_.tabsUsed = 0;
    if (d_.out.Break(SO_BREAK_PARAGRAPH, 0)) return Go::Stop;
    if (indents) d_.out.SetParaIndents(0, 0, 0);
    if (align) d_.out.SetParaAlign(SO_ALIGN_LEFT);
    return Go::On;
  }

  void Special(uint16_t code, uint16_t cls = SO_CLASS_TEXT) { d_.out.EmitSpecial(code, cls); }

  Go Single(uint8_t c) {
    switch (c) {
      case 0x09: case 0x89:
        ++st_.tabsUsed;
        Special(SO_SPECIAL_TAB);
        break;
      case 0x0A: case 0x88: case 0x8C: case 0xAF: return ParagraphEnd();
      case 0x0B: case 0x0D:
        d_.out.EmitChar(' ');
        ScriptEnd();
        break;
      case 0x0C: case 0xB0:
        Special(SO_SPECIAL_PAGEBREAK);
        st_.tabsUsed = 0;
        break;
      case 0x2D: Special(SO_SPECIAL_HARDHYPHEN, SO_CLASS_GENERATED); break;
      case 0x92: Flag(v_.strike, SO_ATTR_STRIKEOUT, true); break;
      case 0x93: Flag(v_.strike, SO_ATTR_STRIKEOUT, false); break;
      case 0x94: Flag(v_.underline, UnderlineAttr(v_.underlineKind), true); break;
      case 0x95: Flag(v_.underline, UnderlineAttr(v_.underlineKind), false); break;
      case 0x9D: Flag(v_.bold, SO_ATTR_BOLD, true); break;
      case 0x9C: Flag(v_.bold, SO_ATTR_BOLD, false); break;
      case 0xA0:
        Special(SO_SPECIAL_HARDSPACE);
        ScriptEnd();
        break;
      case 0xA9:
        d_.out.EmitChar('-');
        ScriptEnd();
        break;
      case 0xAA: case 0xAB: d_.out.EmitChar('-'); break;
      case 0xAC: case 0xAD: case 0xAE: Special(SO_SPECIAL_SOFTHYPHEN); break;
      case 0xBC: Script(2); break;
      case 0xBD: Script(1); break;
      default: break;
    }
    return Go::On;
  }

  // F1: the stops of the columns the bitmap marks, with the kinds of the
  // nibbles in turn; the trailing half-inch stops of the default are
  // dropped.
  void TabSet(const uint8_t* bitmap, const uint8_t* nibbles) {
    int slot = 0;
    for (int column = 0; column < 256 && slot < kMaxTabs; ++column) {
      if ((bitmap[column / 8] & (0x80 >> (column % 8))) == 0) continue;
      SoTabStop t = v_.tabs[slot];
      t.alignChar = 0;
      t.position = column * kColumn - v_.leftMargin;
      const uint8_t nibble = (slot % 2 == 0 ? nibbles[slot / 2] >> 4 : nibbles[slot / 2]) & 0x0F;
      switch (nibble) {
        case 0: t.type = SO_TAB_LEFT; t.leaderChar = 0; break;
        case 1: t.type = SO_TAB_CENTER; t.leaderChar = 0; break;
        case 2: t.type = SO_TAB_RIGHT; t.leaderChar = 0; break;
        case 3: t.type = SO_TAB_DECIMAL; t.alignChar = v_.decimalChar; t.leaderChar = 0; break;
        case 4: t.type = SO_TAB_LEFT; t.leaderChar = '.'; break;
        case 6: t.type = SO_TAB_RIGHT; t.leaderChar = '.'; break;
        case 7: t.type = SO_TAB_DECIMAL; t.alignChar = v_.decimalChar; t.leaderChar = '.'; break;
        default: break;
      }
      v_.tabs[slot++] = t;
    }
    int last = kMaxTabs - 1;
    while (last >= 0 && PositionOf(last) <= 0) --last;
    for (int n = last; n >= 2; --n) {
      if (PositionOf(n) - PositionOf(n - 1) != 720) break;
      if (TypeOf(n) == SO_TAB_LEFT) v_.tabs[n].position = 0;
    }
    SendTabStops(d_);
  }
  int32_t PositionOf(int slot) const { return v_.tabs[slot].position; }
  uint16_t TypeOf(int slot) const { return v_.tabs[slot].type; }

  void DecimalCharacter(uint8_t x) {
    v_.decimalChar = x;
    bool changed = false;
    for (int slot = std::max(st_.tabsUsed, 0); slot < kMaxTabs; ++slot) {
      if (PositionOf(slot) <= 0 || TypeOf(slot) != SO_TAB_DECIMAL || v_.tabs[slot].alignChar == x) continue;
      v_.tabs[slot].alignChar = x;
      changed = true;
    }
    if (changed) SendTabStops(d_);
  }

  // Reads a function's bytes before its closing code; false when it is
  // not closed by its code.
  template <size_t N>
  bool Read(uint8_t code, std::array<uint8_t, N>& data) {
    for (uint8_t& b : data) b = Data();
    return Closed(code);
  }

  Go Function(uint8_t code) {
    if (const uint8_t n = kSkipLength[code - 0xC0u]; n != 0) {
      Skip(n);
      return Closed(code) ? Go::On : Damaged();
    }
    if (IsUpToCode(code)) {
      for (int b = Byte(); b >= 0 && b != code; b = Byte()) {
      }
      return Go::On;
    }
    Save& v = v_;
    switch (code) {
      case 0xD1: return Header();
      case 0xD2: case 0xE2: return Footnote();
      case 0xF2: return Note();
      case 0xFF:
        Skip(3);
        return End(kHeader);
      case 0xF1: {
        std::array<uint8_t, 104> data;
        if (!Read(code, data)) return Damaged();
        TabSet(data.data() + 52, data.data() + 84);
        return Go::On;
      }
      default: break;
    }
    std::array<uint8_t, 4> a{};
    size_t length = 0;
    switch (code) {
      case 0xC0: case 0xCB: length = 4; break;
      case 0xC3: case 0xC4: length = 3; break;
      case 0xC1: case 0xCC: case 0xD5: case 0xD8: case 0xDA: case 0xE0: length = 2; break;
      case 0xC2: case 0xE1: length = 1; break;
      default: return Go::On;
    }
    for (size_t i = 0; i < length; ++i) a[i] = Data();
    if (!Closed(code)) return Damaged();
    switch (code) {
      case 0xC0:
        v.leftMargin = a[2] * kColumn;
        v.rightEdge = a[3] * kColumn;
        SendMargins(d_);
        ZeroIndents(d_);
        break;
      case 0xC1:
        v.lineSpacing = a[1];
        SendSpacing(d_);
        break;
      case 0xC2:
        v.firstLine -= a[0] * kColumn;
        SendIndents(d_);
        break;
      case 0xC3:
        if (a[0] != 1) {
          d_.out.SetParaAlign(SO_ALIGN_CENTER);
          st_.alignOnce = true;
        }
        break;
      case 0xC4:
        if (a[0] == 10) {
          d_.out.SetParaAlign(SO_ALIGN_RIGHT);
          st_.alignOnce = true;
        } else {
          ++st_.tabsUsed;
          Special(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
        }
        break;
      case 0xCB: {
        const unsigned pitch = a[2] >= 0x80 ? 256u - a[2] : a[2];
        if (pitch != 0) {
          v.fontSize = static_cast<uint16_t>(240u / pitch);
          d_.out.SetFontHeight(v.fontSize);
        }
        break;
      }
      case 0xCC:
        v.leftIndent = v.firstLine = a[1] * kColumn - v.leftMargin;
        SendIndents(d_);
        break;
      case 0xD5:
        if (a[1] != 0) {
          v.lineHeight = static_cast<uint16_t>(1440u / a[1]);
          SendSpacing(d_);
        }
        break;
      case 0xD8: DecimalCharacter(a[1]); break;
      case 0xDA: {
        const auto kind = static_cast<uint8_t>(a[1] & 3);
        if (v.underline != 0 && kind != v.underlineKind) {
          if (const uint16_t old = UnderlineAttr(v.underlineKind); old != 0) d_.out.SetCharAttr(old, SO_OFF);
          d_.out.SetCharAttr(UnderlineAttr(kind), SO_ON);
        }
        v.underlineKind = kind;
        break;
      }
      case 0xE0:
        if (a[0] == 0) {
          v.firstLine += a[1] * kColumn;
          v.leftIndent = v.firstLine;
          v.rightIndent += a[1] * kColumn;
        } else {
          v.leftIndent = a[1] * kColumn - v.leftMargin;
          v.rightIndent = v.rightEdge - a[0] * kColumn;
        }
        SendIndents(d_);
        break;
      case 0xE1:
        if (a[0] == 0xFF) {
          d_.out.EmitClassChar(0xFF, SO_CLASS_TEXT);
        } else {
          d_.out.EmitChar(a[0]);
        }
        ScriptEnd();
        break;
      default: break;
    }
    return Go::On;
  }

  Go Code(uint8_t c) {
    switch (kByteKinds[c]) {
      case kSingle: return Single(c);
      case kFunction: return Function(c);
      default: return Go::On;
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
};

int16_t Open(Doc& d, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.state.~State();
  new (&d.state) State();
  if (info != nullptr) {
    info->fileClass = kClass;
    info->charSet = CHARSET_PC;
    std::memset(info->typeName, 0, SF_TYPENAME_SIZE);
    std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
  }
  InitialFormat(d.save);
  if (wp::headerless::Enciphered(s, 0)) return -4;
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  d.save.position = 0;
  d.state.start = d.save;
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 448;
  static constexpr uint16_t kPrivateDataSize = 1078;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, kClass, kTypeName, CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:30:53";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wp4::State;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return wp4::Open(d, info);
  }
  static int16_t Read(Doc& d);
  // The default seek, marked: a read after it that starts inside a
  // sub-document first rebuilds the levels outside it.
  static int16_t Seek(Doc& d) { return wp::headerless::MarkedSeek(d); }
};

// The levels a return lands in: the section read again silently up to the
// place, so that the stack is the straight read's. When the place is not
// reached, each open level gets the state the section began with.
void RebuildLevels(Doc& d) {
  const bool reached = wp::headerless::ReplayToPlace<Traits>(d, [](Doc& doc) { doc.state.depth = 0; });
  if (!reached || d.state.depth != OpenLevels(d.save)) {
    d.state.depth = 0;
    for (uint8_t kind : {kHeader, kFootnote, kNote}) {
      if (OpenFlag(d.save, kind) != 0) d.state.levels[d.state.depth++] = {d.state.start, kind};
    }
  }
}

int16_t Traits::Read(Doc& d) {
  if (wp::headerless::TakeReturn(d)) {
    ValidateSave(d.save);
    if (OpenLevels(d.save) != 0) {
      RebuildLevels(d);
    } else {
      d.state.depth = 0;
    }
  }
  ResendFormatState(d);
  return Reader(d).Run();
}

}  // namespace
}  // namespace wp4

SF_DEFINE_FILTER(wp4::Traits)
