// WordStar 2000: one text section of text bytes and commands, each command
// a code and its parameters between two 0x7F marks.
//
// The SaveData (50 bytes) holds the state of the text: attributes, indent
// counts, sub-document, columns, alignment, header mode, font, spacing and
// the position of the last ruler. The margins and the stop list are not in
// it: Seek rebuilds them from that ruler (ReadRuler, quiet), or gives the
// defaults when no ruler has been read.
//
// A read:   Read -> Begin (attributes, stops, the first column's margins,
//           indents, alignment, font, spacing, size) -> bytes one at a time
//           until the document ends (the end of the data or code 1: the
//           open sub-document's end, then SO_BREAK_EOF) or a paragraph
//           break is answered with a stop.
//
// Line ends (0x0A, 0x0D) end paragraphs only after code 118 has ended the
// header mode; code 17 always does. A stop at code 17 or code 90 passes
// over the rest of the command first, so the next read starts behind it.
//
// Sub-documents (subdoc in the SaveData; detail, the header or footer code,
// so that a read that begins inside one names it again):
//   none --26--> footnote --26--> none
//   none --64..69--> header or footer --64..69--> none
//   none --70--> other note --70--> none
//   a code of another kind inside one does nothing.
//
// Per read (dropped when a break stops the read): the pending alignment
// (codes 19, 63, 98) and the pending indent reset (code 23), both settled at
// the next paragraph end (ParagraphReset).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace wordstar2k {
namespace {

constexpr int32_t kColumn = 144;  // twips in a column
constexpr int kMaxStops = 30;
constexpr uint8_t kHard = 0x01;
constexpr uint8_t kSoft = 0x02;
constexpr uint8_t kJustified = 0x02;
constexpr uint8_t kMark = 0x7F;
constexpr int kEnd = -1;

enum Subdoc : uint8_t { kNone = 0, kFootnote = 1, kHeaderFooter = 2, kOtherNote = 3 };

#pragma pack(push, 1)
struct Save {
  uint32_t position;        // 0: the frame's tell
  uint8_t attrs;            // 4: bits 0x01 bold, 0x02 underline, 0x04 italic, 0x08 super, 0x10 sub
  uint8_t mainAttrs;        // 5: the main text's, while a sub-document is open
  uint8_t footnoteAttrs;    // 6: left by the last footnote
  uint8_t lastEnd;          // 7: kHard, kSoft
  uint8_t indentCount;      // 8: codes 20-22
  uint8_t paraIndentCount;  // 9: code 41
  uint8_t softIndentCount;  // 10: code 40
  uint8_t rightIndentCount;  // 11: code 21
  uint8_t gapTwo;           // 12: columns between two columns
  uint8_t gapMore;          // 13: between three or more
  uint8_t detail;           // 14: the code (64-69) of the open header or footer
  uint8_t subdoc;           // 15: Subdoc
  uint8_t columns;          // 16
  uint8_t alignFlags;       // 17: kJustified
  uint8_t unused18[2];      // 18
  uint16_t headerMode;      // 20: line ends are ignored while 1
  uint16_t nextFootnote;    // 22
  int16_t firstIndent;      // 24: in stops
  int16_t leftIndent;       // 26: in stops
  uint8_t unused28[2];      // 28
  uint16_t fontSize;        // 30: half-points
  uint8_t unused32[4];      // 32
  int32_t rulerPosition;    // 36: -1 none
  uint16_t underlineMode;   // 40: '0' words only
  uint16_t lineSpacing;     // 42: twips
  uint8_t unused44[4];      // 44
  uint16_t font;            // 48
};
#pragma pack(pop)
static_assert(sizeof(Save) == 50);
static_assert(offsetof(Save, subdoc) == 15 && offsetof(Save, headerMode) == 20 && offsetof(Save, rulerPosition) == 36);

// The ruler and the first column, rebuilt from the document (not saved).
struct State {
  std::array<uint8_t, 4> next{};  // the four indent counts for the next paragraph
  int16_t leftMargin = 0;
  int16_t rightMargin = 64;
  int16_t columnLeft = 0;
  int16_t columnRight = 64;
  int16_t stopsInColumn = 0;
  int16_t stopsLeft = 0;  // at or left of the left margin
  std::array<uint16_t, kMaxStops> kinds{};
  std::array<int16_t, kMaxStops> stops{};
  int16_t stopCount = 0;
  // What the host was sent of the margins and indents, so that a paragraph
  // end can give it what a read beginning there would.
  sf::Formatting fmt;
};

using Doc = sf::Doc<Save, State>;

void DefaultStops(State& st) {
  for (int i = 0; i < 12; ++i) {
    st.kinds[static_cast<size_t>(i)] = 1;
    st.stops[static_cast<size_t>(i)] = static_cast<int16_t>(5 * (i + 1));
  }
  st.stopCount = 12;
}

void InitialState(Doc& d) {
  Save& v = d.save;
  v = Save{};
  v.lastEnd = kHard;
  v.headerMode = 1;
  v.nextFootnote = 1;
  v.fontSize = 24;
  v.rulerPosition = -1;
  v.underlineMode = '1';
  v.lineSpacing = 240;
  d.state = State{};
  DefaultStops(d.state);
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()) {}

  // ---- the ruler and the indents ----

  void ColumnBounds() {
    st_.columnLeft = st_.leftMargin;
    st_.columnRight = st_.rightMargin;
    st_.stopsInColumn = std::min<int16_t>(st_.stopCount, kMaxStops);
    st_.stopsLeft = 0;
    if (v_.columns < 2 || v_.subdoc != kNone) return;
    const int count = v_.columns;
    const int gap = count == 2 ? v_.gapTwo : v_.gapMore;
    const auto room = static_cast<int16_t>((1 - count) * gap + st_.rightMargin - st_.leftMargin);
    const auto width = static_cast<int16_t>(room / count);
    st_.columnRight = static_cast<int16_t>(st_.leftMargin + width);
    int16_t inside = 0;
    int16_t left = 0;
    for (int i = 0; i < st_.stopCount && i < kMaxStops; ++i) {
      const int16_t column = st_.stops[static_cast<size_t>(i)];
      if (column > st_.leftMargin && column < st_.columnRight) ++inside;
      if (column <= st_.leftMargin) ++left;
    }
    st_.stopsInColumn = inside;
    st_.stopsLeft = left;
  }

  int StopsAvailable() const { return st_.stopsInColumn - st_.stopsLeft; }
  int16_t Capped(int value) const { return static_cast<int16_t>(std::min(value, StopsAvailable())); }

  // The column of the n-th available stop (from 1); 0 for none.
  int32_t StopColumn(int n) const {
    n = std::min(n, StopsAvailable());
    if (n <= 0) return 0;
    const int at = st_.stopsLeft + n - 1;
    return at >= 0 && at < st_.stopCount && at < kMaxStops ? st_.stops[static_cast<size_t>(at)] : 0;
  }

  void SendIndents(bool always = true) {
    const int32_t first = v_.firstIndent > 0 ? StopColumn(v_.firstIndent) : 0;
    const int32_t left = v_.leftIndent > 0 ? StopColumn(v_.leftIndent) : 0;
    int32_t right = 0;
    const int r = v_.rightIndentCount;
    const int s = st_.stopsInColumn;
    if (r != 0 && v_.leftIndent > 0 && s > v_.leftIndent && s - r - st_.stopsLeft - v_.leftIndent >= 0) {
      const int at = s - r;  // list position s - r + 1, from 1
      if (at >= 0 && at < st_.stopCount && at < kMaxStops) right = st_.rightMargin - st_.stops[static_cast<size_t>(at)];
    }
    if (always) st_.fmt.Forget(sf::FormatItem::Indents);
    st_.fmt.Indents(d_.out, kColumn * left, kColumn * right, kColumn * first);
  }

  void SendMargins(int16_t left, int16_t right, bool always = true) {
    if (always) st_.fmt.Forget(sf::FormatItem::Margins);
    st_.fmt.Margins(d_.out, kColumn * left, kColumn * right);
  }

  void SendColumnMargins() {
    ColumnBounds();
    SendMargins(st_.columnLeft, st_.columnRight);
  }

  void SendTabStops() {
    sf::TabStops<kMaxStops> list;
    for (int i = 0; i < st_.stopCount && i < kMaxStops; ++i) {
      const auto at = static_cast<size_t>(i);
      list.Add(st_.kinds[at] == 0x2E ? SO_TAB_DECIMAL : SO_TAB_LEFT, kColumn * st_.stops[at], 0);
    }
    list.Send(d_.out);
  }

  // The ruler at the stream's position (or the default stops when no ruler
  // has been read); quiet: nothing is sent.
  void ReadRuler(bool quiet) {
    if (v_.rulerPosition == -1) {
      DefaultStops(st_);
      return;
    }
    st_.leftMargin = static_cast<int16_t>(Data() - 1);
    st_.rightMargin = static_cast<int16_t>(Data() - 1);
    if (!quiet) SendMargins(st_.leftMargin, st_.rightMargin);
    int16_t kept = 0;
    for (int i = 0; i < kMaxStops; ++i) {
      const int kind = Data();
      const int position = Data();
      auto& slotKind = st_.kinds[static_cast<size_t>(kept)];
      if (kind == 1) slotKind = 1;
      if (kind == 2) slotKind = 0x2E;
      if (position == 0xFF) continue;
      const auto column = static_cast<int16_t>(static_cast<int8_t>(static_cast<uint8_t>(position - 1)));
      if (column > st_.leftMargin && column < st_.rightMargin) st_.stops[static_cast<size_t>(kept++)] = column;
      if (kept == kMaxStops) break;
    }
    st_.stopCount = kept;
    if (!quiet) SendTabStops();
  }

  // ---- a read ----

  int16_t Run() {
    Begin();
    for (;;) {
      const int b = Byte();
      if (b < 0) return EndOfDocument();
      if (b == 0x0A || b == 0x0D) {
        if (v_.headerMode == 1) continue;
        if (ParagraphEnd()) return 0;
        continue;
      }
      if (b == kMark) {
        switch (Command()) {
          case Go::On: break;
          case Go::Stop: return 0;
          case Go::End: return EndOfDocument();
        }
        continue;
      }
      atStart_ = false;
      if (b == 0x09) {
        d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      } else if (b >= 0x20) {
        d_.out.EmitChar(static_cast<uint16_t>(b));
      }
    }
  }

 private:
  enum class Go { On, Stop, End };

  int Byte() { return sf::FilterStreamGetByte(s_); }
  // A ruler byte, 0 past the end of the data.
  int Data() {
    const int b = Byte();
    return b < 0 ? 0 : b;
  }
  // Passes over bytes up to and with the next mark; false at the end of data.
  bool ToMark() {
    for (;;) {
      const int b = Byte();
      if (b < 0) return false;
      if (b == kMark) return true;
    }
  }
  bool Skip(int n) {
    for (int i = 0; i < n; ++i) {
      if (Byte() < 0) return false;
    }
    return true;
  }

  // A number field of up to `width` bytes (0: 10): digits, blanks passed
  // over, any other byte ending it, taken with it.
  uint16_t ReadNumber(int width) {
    if (width == 0) width = 10;
    uint16_t value = 0;
    int digits = 0;
    for (int i = 0; i < width; ++i) {
      const int b = Byte();
      if (b == ' ') continue;
      if (b < '0' || b > '9') break;
      if (digits < 10) {
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(b - '0'));
        ++digits;
      }
    }
    return value;
  }

  void SendSubdocKind() {
    switch (v_.subdoc) {
      case kFootnote: d_.out.SetSubdocType(SO_SUBDOC_FOOTNOTE, static_cast<uint16_t>(v_.nextFootnote - 1)); break;
      case kHeaderFooter: {
        const int code = std::clamp<int>(v_.detail, 64, 69);
        d_.out.SetSubdocType(code < 67 ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER, static_cast<uint16_t>((code - 64) % 3 + 1));
        break;
      }
      case kOtherNote: d_.out.SetSubdocType(SO_SUBDOC_OTHERNOTE, 4); break;
      default: break;
    }
  }

  // The attributes in the order bold, italic, underline, superscript,
  // subscript; `only`: just those on, sent off.
  uint16_t UnderlineAttr() const { return v_.underlineMode == '0' ? SO_ATTR_WORDUNDERLINE : SO_ATTR_UNDERLINE; }
  void SendAttributes(uint8_t bits, bool offOnly) {
    const std::pair<uint8_t, uint16_t> order[] = {
        {0x01, SO_ATTR_BOLD}, {0x04, SO_ATTR_ITALIC}, {0x02, UnderlineAttr()}, {0x08, SO_ATTR_SUPERSCRIPT}, {0x10, SO_ATTR_SUBSCRIPT}};
    for (const auto& [bit, attr] : order) {
      const bool on = (bits & bit) != 0;
      if (offOnly) {
        if (on) d_.out.SetCharAttr(attr, SO_OFF);
      } else {
        d_.out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
      }
    }
  }

  void Toggle(uint8_t bit, uint16_t attr) {
    if ((v_.attrs & bit) != 0) {
      d_.out.SetCharAttr(attr, SO_OFF);
      v_.attrs = static_cast<uint8_t>(v_.attrs & ~bit);
    } else {
      d_.out.SetCharAttr(attr, SO_ON);
      v_.attrs = static_cast<uint8_t>(v_.attrs | bit);
    }
  }

  void SendAlignment() {
    if ((v_.alignFlags & kJustified) != 0) {
      d_.out.SetParaAlign(SO_ALIGN_JUSTIFY);
    } else {
      v_.alignFlags = 0;
      d_.out.SetParaAlign(SO_ALIGN_LEFT);
    }
  }

  void Begin() {
    SendSubdocKind();
    SendAttributes(v_.attrs, false);
    SendTabStops();
    atStart_ = true;
    pendingAlign_ = false;
    pendingReset_ = false;
    IndentsOfAParagraphStart();
    SendMargins(st_.columnLeft, st_.columnRight);
    SendIndents();
    SendAlignment();
    d_.out.SelectFont(v_.font);
    d_.out.SetParaSpacing(SO_SPACING_EXACT, v_.lineSpacing, 0, 0);
    d_.out.SetFontHeight(v_.fontSize);
  }

  // The first column and the indents a read begins with.
  void IndentsOfAParagraphStart() {
    ColumnBounds();
    v_.leftIndent = v_.indentCount;
    st_.next = {v_.indentCount, v_.paraIndentCount, v_.softIndentCount, v_.rightIndentCount};
    if ((v_.lastEnd & kHard) != 0) {
      if (v_.paraIndentCount != 0) v_.leftIndent = v_.firstIndent = Capped(v_.paraIndentCount + v_.leftIndent);
    } else if (v_.softIndentCount != 0) {
      v_.leftIndent = Capped(v_.softIndentCount + v_.leftIndent);
    }
  }

  // After a paragraph end the host read on from: the margins and indents a
  // read beginning here would send, where they differ from the host's, so
  // that the text reads the same however the host paces the reads.
  void AfterParagraphEnd() {
    IndentsOfAParagraphStart();
    SendMargins(st_.columnLeft, st_.columnRight, false);
    SendIndents(false);
  }

  int16_t EndOfDocument() {
    if (v_.subdoc != kNone) d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    d_.out.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  // ---- paragraphs ----

  void CommitIndents() {
    if (v_.rightIndentCount != 0) SendIndents();
    v_.indentCount = st_.next[0];
    v_.paraIndentCount = st_.next[1];
    v_.softIndentCount = st_.next[2];
    v_.rightIndentCount = st_.next[3];
  }

  void ParagraphReset() {
    if (pendingAlign_) {
      SendAlignment();
      pendingAlign_ = false;
    }
    if (pendingReset_) {
      v_.firstIndent = v_.leftIndent = 0;
      pendingReset_ = false;
    }
  }

  // True when the host stops the read.
  bool ParagraphEnd() {
    atStart_ = true;
    CommitIndents();
    v_.lastEnd = kHard;
    if (d_.out.Break(SO_BREAK_PARAGRAPH, 0)) return true;
    ParagraphReset();
    AfterParagraphEnd();
    return false;
  }

  // ---- commands ----

  Go Command() {
    const int code = Byte();
    if (code < 0) return Go::End;
    const Go go = Action(code);
    if (go != Go::On) return go;
    if (!ToMark()) return Go::End;
    return code == 1 ? Go::End : Go::On;
  }

  // A stop inside a command: the rest of it is passed over first.
  Go StopInCommand() {
    ToMark();
    return Go::Stop;
  }

  bool IndentCode(int code) {
    return code == 20 || code == 21 || code == 22 || code == 23 || code == 40 || code == 41 || code == 91;
  }

  Go Action(int code) {
    if (IndentCode(code) && v_.subdoc != kNone) return Go::On;
    switch (code) {
      case 1: v_.lastEnd = kHard; return Go::On;
      case 2:
        Skip(1);
        atStart_ = false;
        d_.out.EmitChar(0x20);
        return Go::On;
      case 3:
        if (v_.headerMode != 1) {
          atStart_ = true;
          v_.lastEnd = kSoft;
        }
        return Go::On;
      case 4: Toggle(0x04, SO_ATTR_ITALIC); return Go::On;
      case 5: Toggle(0x01, SO_ATTR_BOLD); return Go::On;
      case 6: Toggle(0x02, UnderlineAttr()); return Go::On;
      case 8: Toggle(0x10, SO_ATTR_SUBSCRIPT); return Go::On;
      case 9: Toggle(0x08, SO_ATTR_SUPERSCRIPT); return Go::On;
      case 16:
        atStart_ = false;
        d_.out.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        return Go::On;
      case 17: return ParagraphEnd() ? StopInCommand() : Go::On;
      case 19: d_.out.SetParaAlign(SO_ALIGN_CENTER); pendingAlign_ = true; return Go::On;
      case 63: d_.out.SetParaAlign(SO_ALIGN_RIGHT); pendingAlign_ = true; return Go::On;
      case 20:
        ++v_.indentCount;
        ++st_.next[0];
        v_.leftIndent = Capped(v_.leftIndent + 1);
        if (atStart_ && (v_.lastEnd & kHard) != 0) v_.firstIndent = v_.indentCount;
        SendIndents();
        return Go::On;
      case 21:
        ++v_.indentCount;
        ++v_.rightIndentCount;
        ++st_.next[0];
        ++st_.next[3];
        v_.leftIndent = Capped(v_.leftIndent + 1);
        v_.firstIndent = v_.leftIndent;
        SendIndents();
        return Go::On;
      case 22:
        if (v_.indentCount > 0) --v_.indentCount;
        if (st_.next[0] > 0) --st_.next[0];
        v_.leftIndent = Capped(v_.leftIndent - 1);
        if ((v_.lastEnd & kHard) != 0) v_.firstIndent = v_.leftIndent;
        SendIndents();
        return Go::On;
      case 23:
        st_.next = {};
        if (atStart_) {
          v_.indentCount = v_.paraIndentCount = v_.softIndentCount = v_.rightIndentCount = 0;
          v_.firstIndent = v_.leftIndent = 0;
        } else {
          pendingReset_ = true;
        }
        SendIndents();
        return Go::On;
      case 40:
        ++v_.softIndentCount;
        ++st_.next[2];
        v_.leftIndent = Capped(v_.leftIndent + 1);
        SendIndents();
        return Go::On;
      case 41:
        ++v_.paraIndentCount;
        ++st_.next[1];
        v_.firstIndent = Capped(v_.leftIndent + 1);
        SendIndents();
        return Go::On;
      case 26: Footnote(); return Go::On;
      case 28:
        Skip(2);
        v_.font = ReadNumber(5);
        d_.out.SelectFont(v_.font);
        return Go::On;
      case 29:
        Skip(2);
        ReadNumber(2);
        return Go::On;
      case 30: case 31:
        atStart_ = false;
        d_.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_GENERATED);
        return Go::On;
      case 64: case 65: case 66: case 67: case 68: case 69: HeaderFooter(code); return Go::On;
      case 70: OtherNote(); return Go::On;
      case 71:
        v_.lastEnd |= kHard;
        d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        return Go::On;
      case 72: v_.lastEnd = static_cast<uint8_t>(v_.lastEnd & ~kSoft); return Go::On;
      case 73: {
        const uint16_t n = ReadNumber(10);
        if (n == 254 || n == 255) d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        return Go::On;
      }
      case 74:
        atStart_ = false;
        d_.out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_GENERATED);
        return Go::On;
      case 88: case 89: SendColumnMargins(); return Go::On;
      case 90:
        Skip(1);
        return ColumnCount(ReadNumber(2));
      case 91: NewRuler(); return Go::On;
      case 96:
        v_.columns = static_cast<uint8_t>(ReadNumber(1));
        v_.gapTwo = static_cast<uint8_t>(ReadNumber(3));
        v_.gapMore = static_cast<uint8_t>(ReadNumber(3));
        return Go::On;
      case 98: {
        Skip(1);
        const int j = Byte();
        if (j == '0') {
          d_.out.SetParaAlign(SO_ALIGN_LEFT);
        } else if (j > '0') {
          d_.out.SetParaAlign(SO_ALIGN_JUSTIFY);
          v_.alignFlags |= kJustified;
        }
        pendingAlign_ = true;
        return Go::On;
      }
      case 102: v_.underlineMode = static_cast<uint16_t>(Byte()); return Go::On;
      case 105: {
        Skip(2);
        const uint16_t n = ReadNumber(5);
        static constexpr uint16_t kSpacing[] = {240, 480, 720, 360, 180, 120};
        v_.lineSpacing = n <= 5 ? kSpacing[n] : 240;
        d_.out.SetParaSpacing(SO_SPACING_EXACT, v_.lineSpacing, 0, 0);
        return Go::On;
      }
      case 118: v_.headerMode = 0; return Go::On;
      default: return Go::On;
    }
  }

  void NewRuler() {
    if (!Skip(64)) return;
    v_.rulerPosition = static_cast<int32_t>(sf::FilterStreamTell(s_));
    ReadRuler(false);
    ColumnBounds();
    v_.leftIndent = v_.firstIndent = v_.indentCount;
    if ((v_.lastEnd & kHard) != 0 && v_.paraIndentCount != 0) {
      v_.leftIndent = v_.firstIndent = Capped(v_.paraIndentCount + v_.leftIndent);
    }
    if (v_.softIndentCount != 0) v_.leftIndent = Capped(v_.softIndentCount + v_.leftIndent);
    SendIndents();
  }

  Go ColumnCount(uint16_t n) {
    if (n > 1) {
      v_.columns = static_cast<uint8_t>(std::min<uint16_t>(n, 0xFF));
      CommitIndents();
      if (d_.out.Break(SO_BREAK_PARAGRAPH, 0)) return StopInCommand();
      SendColumnMargins();
      if ((v_.lastEnd & kHard) != 0 && v_.paraIndentCount != 0) {
        v_.leftIndent = v_.firstIndent = Capped(v_.paraIndentCount + v_.leftIndent);
      } else if ((v_.lastEnd & kSoft) != 0 && v_.softIndentCount != 0) {
        v_.leftIndent = v_.firstIndent = Capped(v_.softIndentCount + v_.leftIndent);
      }
      ParagraphReset();
      AfterParagraphEnd();
      return Go::On;
    }
    const uint8_t before = v_.columns;
    v_.columns = static_cast<uint8_t>(n);
    if (before > 1) SendColumnMargins();
    return Go::On;
  }

  // ---- sub-documents ----

  void Footnote() {
    if (v_.subdoc == kFootnote) {
      v_.footnoteAttrs = v_.attrs;
      v_.attrs = v_.mainAttrs;
      v_.subdoc = kNone;
      d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    } else if (v_.subdoc == kNone) {
      d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0);
      d_.out.SetSubdocType(SO_SUBDOC_FOOTNOTE, v_.nextFootnote);
      ++v_.nextFootnote;
      v_.mainAttrs = v_.attrs;
      v_.attrs = v_.footnoteAttrs;
      v_.subdoc = kFootnote;
    }
    atStart_ = false;
    v_.lastEnd = kHard;
  }

  void HeaderFooter(int code) {
    if (v_.subdoc == kHeaderFooter) {
      v_.subdoc = kNone;
      SendAttributes(v_.attrs, true);
      v_.attrs = v_.mainAttrs;
      d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    } else if (v_.subdoc == kNone) {
      v_.subdoc = kHeaderFooter;
      v_.detail = static_cast<uint8_t>(code);
      d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0);
      SendSubdocKind();
      v_.mainAttrs = v_.attrs;
      v_.attrs = 0;
    }
  }

  void OtherNote() {
    if (v_.subdoc == kOtherNote) {
      v_.subdoc = kNone;
      v_.attrs = v_.mainAttrs;
      d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    } else if (v_.subdoc == kNone) {
      v_.subdoc = kOtherNote;
      v_.mainAttrs = v_.attrs;
      v_.attrs = 0;
      d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0);
      d_.out.SetSubdocType(SO_SUBDOC_OTHERNOTE, 4);
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  bool atStart_ = true;
  bool pendingAlign_ = false;
  bool pendingReset_ = false;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(Save);
  static constexpr uint16_t kPrivateDataSize = 193;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1004, FILECLASS_WORDPROCESSOR, "WordStar 2000", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:34:21";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wordstar2k::State;
  using Doc = wordstar2k::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    InitialState(d);
    return 0;
  }

  static int16_t Read(Doc& d) {
    if (d.save.subdoc > kOtherNote) d.save.subdoc = kNone;
    return Reader(d).Run();
  }

  // The margins and stops of the place: its ruler read again, quietly.
  static int16_t Seek(Doc& d) {
    Reader reader(d);
    if (d.save.rulerPosition != -1 &&
        sf::FilterStreamSeek(d.fs(), d.save.rulerPosition, HOSTSEEK_SET) == 0) {
      reader.ReadRuler(true);
    } else {
      const int32_t kept = d.save.rulerPosition;
      d.save.rulerPosition = -1;
      reader.ReadRuler(true);
      d.save.rulerPosition = kept;
      d.state.leftMargin = 0;
      d.state.rightMargin = 64;
    }
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET) == 0 ? 0 : -1;
  }
};

}  // namespace
}  // namespace wordstar2k

SF_DEFINE_FILTER(wordstar2k::Traits)
