// WordStar 4 to 7: one text section of 7-bit text, attribute toggles, dot
// commands and (release 5 on) length-prefixed extended sequences.
//
// The whole formatting state lives in the SaveData (the first 538 bytes of
// the private data), so a place carries it all; the rest of the private
// data is the line buffer of a dot line's argument.
//
// A read:   Read -> SendStateInForce (attributes, stops, margins, indents,
//           alignment, spacing, font, size; the open note's kind) ->
//           Reader::Run, one line at a time (ReadLine, then EndLine's
//           paragraph measurement) until a paragraph break is answered
//           with a stop, 0x1A, the end of the data or a failed seek.
//
// A line:   bytes -> text, toggles, line ends (CR LF hard, 0x8D soft), an
//           extended sequence (font, format level, tab run, note), or, when
//           it begins with a dot, a dot line: its two command letters go to
//           DotCommand, which reads the argument into the line buffer
//           (ReadDotLine seeks back) and the rest of the line is read again
//           with nothing sent.
//
// Paragraphs: the indents and the right margin are rebuilt from the lines'
//           layout (leading soft spaces, lengths) and sent at the line that
//           ends the paragraph, before its break.
//
// Notes (sequences of kinds 3 to 6) are sub-documents; the flags of one in
// the SaveData:
//   inNote     set at the note's header, cleared at its trailer (the length
//              word again); noteLeft counts its bytes down.
//   noteKind   the sequence's kind, so that a read that begins inside the
//              note can name it again (the number is looked up again from
//              the note's start, which noteLeft gives).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"
#include "wpother/wpother.hpp"

namespace wordstar {
namespace {

constexpr int32_t kColumn = 144;    // twips in a column
constexpr int16_t kPageColumns = 65;
constexpr int kMaxTabs = 100;
constexpr int kMaxListedTabs = 99;  // what a ruler or .TB may keep
constexpr int kLineCells = 1024;
constexpr uint8_t kTabLeft = 1;
constexpr uint8_t kTabDecimal = 0x2E;
constexpr uint8_t kAlignLeft = 1;
constexpr uint8_t kAlignCentre = 3;

#pragma pack(push, 1)
struct TabEntry {
  int32_t position;  // hundredths of a column; -1 ends the list
  uint8_t kind;      // kTabLeft or kTabDecimal
};

struct Save {
  uint32_t position;       // 0: the frame's tell and seek
  int32_t lineHeight;      // 4: twips, 0 or less: none
  uint16_t lineSpacing;    // 8: lines
  uint8_t attrs;           // 10: wpother flags
  uint8_t noteAttrs;       // 11: the main text's, while a note is read
  uint8_t inNote;          // 12
  uint8_t noteKind;        // 13: the open note's sequence kind
  uint8_t level;           // 14: format level 0-3
  uint8_t continues;       // 15: this line continues a paragraph
  uint8_t lastSoft;        // 16: the last line ended without a paragraph break
  uint8_t noteHigh;        // 17: the note's length word
  uint8_t noteLow;         // 18
  uint8_t align;           // 19: kAlignLeft or kAlignCentre
  uint8_t noteAlign;       // 20
  uint8_t firstLinePending;  // 21
  int16_t noteLeft;        // 22: bytes of the note still to read
  int16_t leftIndent;      // 24: columns
  int16_t rightMargin;     // 26
  int16_t measured;        // 28: right margin measured from the lines
  int16_t firstIndent;     // 30
  uint16_t tabCount;       // 32
  uint16_t font;           // 34
  uint16_t fontSize;       // 36: half-points
  TabEntry tabs[kMaxTabs];  // 38
};
#pragma pack(pop)
static_assert(sizeof(Save) == 538);
static_assert(offsetof(Save, noteLeft) == 22 && offsetof(Save, tabCount) == 32 && offsetof(Save, tabs) == 38);

struct State {
  sf::Formatting fmt;
  // The number of the note whose text begins at noteStart, so that reads
  // beginning inside the note do not look it up again.
  uint32_t noteStart = UINT32_MAX;
  uint16_t noteNumber = 1;
  uint16_t cellCount = 0;                  // of the line buffer, its 0 cell included
  std::array<uint16_t, kLineCells> cells{};
};

using Doc = sf::Doc<Save, State>;

constexpr sf::FormatOrder kOrder{wpother::kFlagAttrOrder, {}, {}};
// What a read's start sends after the attributes and the stops, in order.
constexpr sf::FormatItem kStartItems[] = {sf::FormatItem::Margins, sf::FormatItem::Indents,
                                          sf::FormatItem::Align,   sf::FormatItem::Spacing,
                                          sf::FormatItem::Font,    sf::FormatItem::Size};

// ---- the state ----

void SetDefaultTabs(Save& v) {
  v.tabCount = 12;
  for (int i = 0; i < 12; ++i) v.tabs[i] = {500 * (i + 1), kTabLeft};
  v.tabs[12] = {-1, 0};
}

void InitialState(Save& v) {
  v = Save{};
  v.lineHeight = 240;
  v.lineSpacing = 1;
  v.align = kAlignLeft;
  v.noteAlign = kAlignLeft;
  v.firstLinePending = 1;
  v.rightMargin = kPageColumns;
  v.measured = kPageColumns;
  v.font = 5;
  v.fontSize = 24;
  SetDefaultTabs(v);
}

// A SaveData handed back by the host is used only within its bounds.
void ValidateSave(Save& v) {
  v.tabCount = std::min<uint16_t>(v.tabCount, kMaxTabs);
  v.attrs &= wpother::kFlagMask;
  v.noteAttrs &= wpother::kFlagMask;
  if (v.align != kAlignCentre) v.align = kAlignLeft;
  if (v.noteAlign != kAlignCentre) v.noteAlign = kAlignLeft;
  if (v.inNote > 1) v.inNote = 1;
  if (v.inNote == 0) v.noteKind = 0;
  if (v.noteLeft < 0) v.noteLeft = 0;
  if (v.level > 3) v.level = 3;
}

int32_t Twips(int16_t columns) { return kColumn * columns; }

sf::FormatValues ValuesOf(const Save& v) {
  sf::FormatValues f;
  f.attrs = wpother::AttrBitsOf(v.attrs);
  f.font = v.font;
  f.size = v.fontSize;
  f.align = SO_ALIGN_LEFT;
  f.leftIndent = Twips(v.leftIndent);
  f.rightIndent = Twips(static_cast<int16_t>(kPageColumns - v.rightMargin));
  f.firstIndent = Twips(v.firstIndent);
  if (v.lineHeight > 0) {
    f.spacingRule = SO_SPACING_EXACT;
    f.lineSpacing = static_cast<int32_t>(static_cast<uint32_t>(v.lineHeight) * v.lineSpacing);
  } else {
    f.spacingRule = SO_SPACING_LINES;
    f.lineSpacing = 240 * v.lineSpacing;
  }
  f.leftMargin = 0;
  f.rightMargin = Twips(kPageColumns);
  return f;
}

using TabList = sf::TabStops<kMaxTabs>;

// The kept stops as the host takes them: hundredths of a column in twips,
// no leader.
TabList TabListOf(const Save& v) {
  TabList list;
  for (int i = 0; i < v.tabCount && i < kMaxTabs; ++i) {
    const TabEntry e = v.tabs[i];
    const auto twips = static_cast<int32_t>(static_cast<int64_t>(e.position) * kColumn / 100);
    list.Add(e.kind == kTabDecimal ? SO_TAB_DECIMAL : SO_TAB_LEFT, twips, 0);
  }
  return list;
}

// The format's own calls go out whenever it makes them; the formatting in
// force records them, for the attributes a note gives back.
void SendTabStops(Doc& d) { d.state.fmt.SendTabs(d.out, TabListOf(d.save).stops()); }

void SendSpacing(Doc& d) {
  d.state.fmt.SendAlways(d.out, ValuesOf(d.save), std::array{sf::FormatItem::Spacing});
}

void SendIndents(Doc& d) {
  d.state.fmt.SendAlways(d.out, ValuesOf(d.save), std::array{sf::FormatItem::Indents});
}

// A ruler sets the indent columns without a paragraph's end: the host is
// given them at once, so that it holds what a read from here would send.
void SyncIndents(Doc& d) {
  const sf::FormatValues f = ValuesOf(d.save);
  d.state.fmt.Indents(d.out, f.leftIndent, f.rightIndent, f.firstIndent);
}

void SendFont(Doc& d) {
  d.state.fmt.SendAlways(d.out, ValuesOf(d.save), std::array{sf::FormatItem::Font, sf::FormatItem::Size});
}

void SendAlign(Doc& d, uint16_t align) {
  d.state.fmt.Forget(sf::FormatItem::Align);
  d.state.fmt.Align(d.out, align);
}

void EndTabList(Save& v) {
  if (v.tabCount < kMaxTabs) v.tabs[v.tabCount] = {-1, 0};
}

// ---- the stream ----

class Bytes {
 public:
  explicit Bytes(Doc& d) : v_(d.save), s_(d.fs()) {}
  // The next byte, -1 at the end; counted off the note being read.
  int Get() {
    const int b = sf::FilterStreamGetByte(s_);
    if (v_.inNote != 0 && v_.noteLeft > 0) --v_.noteLeft;
    return b;
  }
  // The next byte, not counted.
  int Raw() { return sf::FilterStreamGetByte(s_); }
  // Gives the byte Get delivered back, as though it were not read.
  void PutBack(int b) {
    if (b < 0) return;
    --s_->cursor;
    ++s_->bytesLeft;
    if (v_.inNote != 0) v_.noteLeft = static_cast<int16_t>(std::min(v_.noteLeft + 1, 0x7FFF));
  }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  bool Seek(uint32_t to) { return sf::FilterStreamSeek(s_, static_cast<int32_t>(to), HOSTSEEK_SET) == 0; }
  int Word() {
    const int lo = Get();
    const int hi = Get();
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
  }

 private:
  Save& v_;
  sf::FilterStream* s_;
};

// ---- measures and rulers in the line buffer ----

bool IsBlank(uint16_t c) { return c == ' '; }
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

enum class MeasureMode { Tab, Height };

// A measure of .TB (hundredths of a column) or .LH (twips): terms of
// digits with an optional two-digit fraction, joined by + - * /, and a
// unit. 32-bit arithmetic that wraps.
int32_t ParseMeasure(std::span<const uint16_t> cells, MeasureMode mode, uint8_t level) {
  const bool height = mode == MeasureMode::Height;
  size_t i = 0;
  while (i < cells.size() && (IsBlank(cells[i]) || cells[i] == '+' || cells[i] == '-')) ++i;
  bool fraction = false;
  auto term = [&]() {
    uint32_t value = 0;
    while (i < cells.size() && IsDigit(cells[i])) value = value * 10u + (cells[i++] - '0');
    if (i < cells.size() && (cells[i] == '.' || (height && cells[i] == ','))) {
      ++i;
      fraction = true;
      int digits = 0;
      while (i < cells.size() && IsDigit(cells[i])) {
        if (digits < 2) value = value * 10u + (cells[i] - '0');
        ++digits;
        ++i;
      }
      for (; digits < 2; ++digits) value *= 10u;
    }
    return value;
  };
  uint32_t result = term();
  while (i < cells.size()) {
    const uint16_t op = cells[i];
    if (op != '+' && op != '-' && op != '*' && op != '/') break;
    ++i;
    const uint32_t next = term();
    switch (op) {
      case '+': result += next; break;
      case '-': result -= next; break;
      case '*': result *= next; break;
      default:
        if (next != 0) {
          const int64_t q = static_cast<int64_t>(static_cast<int32_t>(result)) / static_cast<int32_t>(next);
          result = static_cast<uint32_t>(q);
        }
        break;
    }
  }
  enum class Unit { None, Inches, Points, Centimetres } unit = Unit::None;
  if (i < cells.size()) {
    const uint16_t c = cells[i];
    if (c == '"') {
      unit = Unit::Inches;
    } else if (level >= 3) {
      if (c == 'p' || c == 'P') unit = Unit::Points;
      if (c == 'c' || c == 'C') unit = Unit::Centimetres;
      if (c == 'i' || c == 'I') unit = Unit::Inches;
    }
  }
  if (!height) {
    if (!fraction) result *= 100u;
    switch (unit) {
      case Unit::Inches: return static_cast<int32_t>(result * 10u);
      case Unit::Points: return 0;
      case Unit::Centimetres: return static_cast<int32_t>(result * 4u);
      case Unit::None: return static_cast<int32_t>(result == 0 ? 0 : result - 100u);
    }
    return 0;
  }
  // Height: the value in hundredths of its unit, then twips.
  const int64_t hundredths = fraction ? static_cast<int32_t>(result) : static_cast<int64_t>(static_cast<int32_t>(result)) * 100;
  int64_t twips = 0;
  switch (unit) {
    case Unit::Inches: twips = hundredths * 15; break;
    case Unit::Points: twips = hundredths * 20 / 100; break;
    case Unit::Centimetres: twips = hundredths * 57 / 10; break;
    case Unit::None: twips = hundredths * 30 / 100; break;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(twips)));
}

// Inserts a stop in ascending order; a position already kept is not added.
void InsertTabStop(Save& v, int32_t position, bool decimal) {
  int at = 0;
  while (at < v.tabCount && v.tabs[at].position < position) ++at;
  if (at < v.tabCount && v.tabs[at].position == position) return;
  if (v.tabCount >= kMaxTabs) return;
  for (int i = v.tabCount; i > at; --i) v.tabs[i] = v.tabs[i - 1];
  v.tabs[at] = {position, decimal ? kTabDecimal : kTabLeft};
  ++v.tabCount;
}

constexpr bool IsRulerChar(uint16_t c) {
  switch (c) {
    case '-': case '!': case '#': case 'L': case 'l': case 'R': case 'r': case 'P': case 'p': case ' ':
      return true;
    default:
      return false;
  }
}

// The cells before the terminating 0.
std::span<const uint16_t> ArgumentOf(const State& st) {
  const size_t n = st.cellCount == 0 ? 0 : st.cellCount - 1u;
  return {st.cells.data(), n};
}

bool IsRulerLine(std::span<const uint16_t> arg) {
  int rights = 0;
  int lefts = 0;
  bool dash = false;
  for (const uint16_t c : arg) {
    if (!IsRulerChar(c)) return false;
    if (c == 'R' || c == 'r') ++rights;
    if (c == 'L' || c == 'l') ++lefts;
    if (c == '-') dash = true;
  }
  return rights == 1 && lefts <= 1 && dash;
}

void ParseRuler(Save& v, std::span<const uint16_t> arg) {
  v.leftIndent = 0;
  v.rightMargin = kPageColumns;
  v.tabCount = 0;
  for (size_t i = 0; i < arg.size() && v.tabCount < kMaxListedTabs; ++i) {
    const uint16_t c = arg[i];
    const auto column = static_cast<int16_t>(std::min<size_t>(i + 3, 0x7FFF));
    if (c == '!' || c == '#') {
      v.tabs[v.tabCount++] = {static_cast<int32_t>(i) * 100 + 300, c == '#' ? kTabDecimal : kTabLeft};
    } else if (c == 'L' || c == 'l') {
      v.leftIndent = column;
    } else if (c == 'R' || c == 'r') {
      v.rightMargin = std::min(column, kPageColumns);
    }
  }
  EndTabList(v);
  v.measured = v.rightMargin;
}

// ---- the text ----

enum class Go { On, Stop, End };

// What ended a line.
enum class LineEnd { Paragraph, Soft, Stop, End };

struct Line {
  bool atStart = true;
  bool dotAllowed = true;
  bool dot = false;
  int lead = 0;
  int columns = 0;
  int letters = 0;
  std::array<uint8_t, 4> letter{};
  bool commandSeen = false;
  uint8_t keptAttrs = 0;
};

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), in_(d) {}

  int16_t Run() {
    for (;;) {
      Line line;
      v_.continues = v_.lastSoft;
      if (v_.align == kAlignCentre && v_.lastSoft == 0) {
        v_.align = kAlignLeft;
        SendAlign(d_, SO_ALIGN_LEFT);
      }
      const LineEnd end = ReadLine(line);
      if (line.commandSeen) v_.attrs = line.keptAttrs;
      if (end == LineEnd::Stop || end == LineEnd::End) return 0;
      if (EndLine(line, end == LineEnd::Soft) == Go::Stop) return 0;
    }
  }

 private:
  const sf::Output& out() const { return d_.out; }

  // ---- the end of the document ----

  void CloseNote() {
    if (v_.inNote != 0) d_.out.Break(SO_BREAK_SUBDOCEND, 0);
  }
  LineEnd EndOfDocument(uint16_t error) {
    if (error != 0) d_.out.ReportError(error);
    CloseNote();
    d_.out.Break(SO_BREAK_EOF, 0);
    return LineEnd::End;
  }

  // ---- one line ----

  void Toggle(Line& line, uint8_t flag, uint16_t attr) {
    v_.attrs ^= flag;
    if (!line.dot) st_.fmt.Attr(out(), attr, (v_.attrs & flag) != 0);
    line.dotAllowed = false;
  }

  void Emit(Line& line, uint16_t c) {
    if (!line.dot) d_.out.EmitChar(c);
    ++line.columns;
  }

  void StartOfParagraphCount(Line& line, int n) {
    line.lead += n;
    if (firstOfParagraph_) firstLead_ += n;
  }

  LineEnd ReadLine(Line& line) {
    for (;;) {
      int b = in_.Get();
      if (b < 0) return EndOfDocument(SO_ERROR_TRUNCATED);
      if (v_.inNote != 0 && b == v_.noteLow && v_.noteLeft <= 2) {
        const int next = in_.Get();
        if (next == v_.noteHigh) {
          in_.Get();
          EndNote();
          return LineEnd::Soft;
        }
        in_.PutBack(next);
      }
      if (line.dot && line.letters < 4) {
        line.letter[static_cast<size_t>(line.letters++)] =
            static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
        if (line.letters == 2) {
          if (!line.commandSeen) {
            line.commandSeen = true;
            line.keptAttrs = v_.attrs;
            v_.attrs = 0;
          }
          DotCommand(line.letter[0], line.letter[1]);
        }
      }
      switch (b) {
        case 0x02: case 0x82: Toggle(line, wpother::kFlagBold, SO_ATTR_BOLD); break;
        case 0x13: case 0x93: Toggle(line, wpother::kFlagUnderline, SO_ATTR_UNDERLINE); break;
        case 0x19: case 0x99: Toggle(line, wpother::kFlagItalic, SO_ATTR_ITALIC); break;
        case 0x14: case 0x94: Toggle(line, wpother::kFlagSuperscript, SO_ATTR_SUPERSCRIPT); break;
        case 0x16: case 0x96: Toggle(line, wpother::kFlagSubscript, SO_ATTR_SUBSCRIPT); break;
        case 0x06: case 0x07: case 0x86: case 0x87: line.atStart = false; break;
        case 0x09: case 0x89:
          if (!line.dot) d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
          line.atStart = false;
          line.columns += 8;
          break;
        case 0x0D: return HardLineEnd(line);
        case 0x8D: return SoftLineEnd(line);
        case 0x0F:
          Emit(line, 0x20);
          line.atStart = false;
          line.dotAllowed = false;
          break;
        case 0x1E: case 0x1F: case 0x9E: case 0x9F:
          if (!line.dot) d_.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
          ++line.columns;
          line.atStart = false;
          line.dotAllowed = false;
          break;
        case 0x1A: CloseNote(); d_.out.Break(SO_BREAK_EOF, 0); return LineEnd::End;
        case 0x1B: case 0x9B: {
          const int c = in_.Get();
          if (c < 0) return EndOfDocument(SO_ERROR_TRUNCATED);
          in_.Get();
          if (c != 0xFF) Emit(line, static_cast<uint16_t>(c));
          line.atStart = false;
          line.dotAllowed = false;
          break;
        }
        case 0x1D: case 0x9D:
          switch (Sequence(line)) {
            case Go::On: break;
            case Go::Stop: return LineEnd::Stop;
            case Go::End: return LineEnd::End;
          }
          if (noteBegun_) {
            noteBegun_ = false;
            return LineEnd::Paragraph;
          }
          break;
        case 0xA0:
          line.dotAllowed = false;
          if (line.atStart) StartOfParagraphCount(line, 1);
          if (line.atStart || !line.dot) ++line.columns;
          break;
        default: {
          const int c = b & 0x7F;
          if (c < 0x20) break;
          if (c == '.' && line.atStart && line.dotAllowed) {
            line.dot = true;
            line.letters = 0;
          }
          line.atStart = false;
          Emit(line, static_cast<uint16_t>(c));
          break;
        }
      }
    }
  }

  LineEnd HardLineEnd(Line& line) {
    ++line.columns;
    const int next = in_.Get();
    if (next == 0x8A) {
      if (!line.dot) d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_DEFAULT);
    } else if (next != 0x0A && next != 0x8C) {
      in_.PutBack(next);
    }
    if ((next != 0x0A && line.atStart) || line.dot) return LineEnd::Soft;
    return LineEnd::Paragraph;
  }

  LineEnd SoftLineEnd(Line& line) {
    ++line.columns;
    const int next = in_.Get();
    if (next == 0x0A || next == 0x8A || next == 0x8C) return LineEnd::Soft;
    in_.PutBack(next);
    return line.dot ? LineEnd::Soft : LineEnd::Paragraph;
  }

  // ---- extended sequences ----

  // Puts the stream at the end of a sequence: `from` plus what is left of
  // it. The bytes passed over are counted off the note being read.
  Go PassOver(uint32_t from, int32_t left) {
    if (left <= 0) return Go::On;
    const uint32_t to = from + static_cast<uint32_t>(left);
    const uint32_t here = in_.Tell();
    // A sequence too short for what its kind reads ends where the reads did.
    if (to <= here) return Go::On;
    if (v_.inNote != 0) {
      v_.noteLeft = static_cast<int16_t>(std::max<int64_t>(0, v_.noteLeft - static_cast<int64_t>(to - here)));
    }
    if (!in_.Seek(to)) {
      EndOfDocument(SO_ERROR_BADDATA);
      return Go::End;
    }
    return Go::On;
  }

  Go Sequence(Line& line) {
    const int length = in_.Word();
    const int kind = in_.Get();
    if (length < 0 || kind < 0) {
      EndOfDocument(SO_ERROR_TRUNCATED);
      return Go::End;
    }
    const uint32_t afterKind = in_.Tell();
    int32_t left = std::max(0, length - 1);
    switch (kind) {
      case 0: {
        const int level = in_.Get();
        left = std::max(0, length - 2);
        v_.level = level == 0x55 ? 2 : level == 0x60 ? 3 : 1;
        line.dotAllowed = true;
        return PassOver(afterKind + 1, left);
      }
      case 2: {
        const int w1 = in_.Word();
        const int w2 = in_.Word();
        const int w3 = in_.Word();
        left = std::max(0, length - 7);
        if (w1 >= 0 && w2 >= 0 && w3 >= 0) {
          v_.fontSize = (w3 & 0x8000) != 0 ? static_cast<uint16_t>(w2 / 10) : static_cast<uint16_t>(2 * w1 / 15);
          v_.font = static_cast<uint16_t>(w3 & 0xFF);
          if (!line.dot) SendFont(d_);
        }
        line.dotAllowed = false;
        return PassOver(afterKind + 6, left);
      }
      case 3: case 4: case 5: case 6:
        if (v_.inNote == 0 && !line.dot) return BeginNote(static_cast<uint16_t>(length), static_cast<uint8_t>(kind));
        line.dotAllowed = false;
        return PassOver(afterKind, left);
      case 9: TabRun(line); return PassOver(afterKind, left);
      default:
        line.dotAllowed = false;
        return PassOver(afterKind, left);
    }
  }

  void TabRun(Line& line) {
    for (int i = 0; i < 4; ++i) in_.Get();
    const int k = in_.Get();
    int n = in_.Get();
    if (n <= 0) n = 1;
    if (k == '!') {
      if (!line.dot) SendAlign(d_, SO_ALIGN_CENTER);
      v_.align = kAlignCentre;
    } else {
      if (k != 0xA0) line.atStart = false;
      if (line.atStart) {
        StartOfParagraphCount(line, n);
      } else if (!line.dot) {
        d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      }
    }
    line.columns += n;
    line.dotAllowed = false;
  }

  // ---- notes ----

  Go BeginNote(uint16_t length, uint8_t kind) {
    v_.noteLow = static_cast<uint8_t>(length & 0xFF);
    v_.noteHigh = static_cast<uint8_t>(length >> 8);
    v_.inNote = 1;
    v_.noteKind = kind;
    v_.noteAttrs = v_.attrs;
    v_.attrs = 0;
    v_.noteAlign = v_.align;
    v_.align = kAlignLeft;
    v_.noteLeft = static_cast<int16_t>(std::clamp(length - 6, 0, 0x7FFF));
    for (int i = 0; i < 5; ++i) in_.Get();
    const uint16_t number = kind == 6 ? 0 : NoteNumberAt(in_.Tell(), v_.noteLeft);
    d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0);
    SendNoteKind(number);
    // The note's text is read without the main text's attributes and
    // centring: the host is given that, and the main text's back at the end.
    st_.fmt.Attrs(out(), 0);
    st_.fmt.Align(out(), SO_ALIGN_LEFT);
    noteBegun_ = true;
    return Go::On;
  }

  void SendNoteKind(uint16_t number) {
    if (v_.noteKind == 6) {
      d_.out.SetSubdocType(SO_SUBDOC_OTHERNOTE, 4);
    } else {
      d_.out.SetSubdocType(SO_SUBDOC_FOOTNOTE, number);
    }
  }

  void EndNote() {
    v_.lastSoft = 1;
    v_.attrs = v_.noteAttrs;
    v_.align = v_.noteAlign;
    v_.inNote = 0;
    v_.noteKind = 0;
    v_.noteLeft = 0;
    v_.noteAttrs = 0;
    d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    st_.fmt.Attrs(out(), wpother::AttrBitsOf(v_.attrs));
    st_.fmt.Align(out(), v_.align == kAlignCentre ? SO_ALIGN_CENTER : SO_ALIGN_LEFT);
  }

 public:
  // The number of the note whose text begins here: an embedded sequence of
  // a note kind and length 9 whose flags byte has 0x10 and 0x20 holds it.
  // 1 when there is none; the stream is left where it was.
  uint16_t FindNoteNumber(int32_t count) {
    const uint32_t start = in_.Tell();
    uint16_t number = 1;
    while (count > 1) {
      const int b = in_.Raw();
      if (b < 0) break;
      --count;
      if (b != 0x1D && b != 0x9D) continue;
      const int lo = in_.Raw();
      const int hi = in_.Raw();
      const int kind = in_.Raw();
      count -= 3;
      if (lo < 0 || hi < 0 || kind < 0) break;
      const int length = lo | hi << 8;
      if (kind >= 3 && kind <= 6) {
        if (length != 9) break;
        in_.Raw();
        in_.Raw();
        const int n0 = in_.Raw();
        const int n1 = in_.Raw();
        const int flags = in_.Raw();
        count -= 5;
        if (n0 < 0 || n1 < 0 || flags < 0) break;
        if ((flags & 0x30) == 0x30) {
          number = static_cast<uint16_t>(n0 | n1 << 8);
          break;
        }
        continue;
      }
      const int32_t skip = std::min<int32_t>(std::max(0, length - 1), std::max<int32_t>(count, 0));
      count -= skip;
      if (skip > 0 && !in_.Seek(in_.Tell() + static_cast<uint32_t>(skip))) break;
    }
    in_.Seek(start);
    return number;
  }

  uint16_t NoteNumberAt(uint32_t start, int32_t count) {
    if (st_.noteStart != start) {
      st_.noteNumber = FindNoteNumber(count);
      st_.noteStart = start;
    }
    return st_.noteNumber;
  }

  // A read that begins inside a note names it again: its number is looked
  // up from the start of its text, as its header did.
  void ResendNoteKind() {
    if (v_.inNote == 0) return;
    uint16_t number = 1;
    if (v_.noteKind != 6) {
      const int32_t total = (v_.noteLow | v_.noteHigh << 8) - 6;
      const int32_t read = total - v_.noteLeft;
      const uint32_t here = in_.Tell();
      if (v_.noteLeft > 0 && read >= 0 && static_cast<uint32_t>(read) <= here) {
        const uint32_t start = here - static_cast<uint32_t>(read);
        if (start == st_.noteStart) {
          number = st_.noteNumber;
        } else if (in_.Seek(start)) {
          number = NoteNumberAt(start, total);
          in_.Seek(here);
        }
      }
    }
    SendNoteKind(number);
  }

 private:
  // ---- dot commands ----

  // The rest of the line into the line buffer; the stream goes back.
  void ReadDotLine() {
    const uint32_t start = in_.Tell();
    uint16_t n = 0;
    auto store = [&](int c) {
      if (n < kLineCells - 1) st_.cells[n++] = static_cast<uint16_t>(c);
    };
    for (;;) {
      int b = in_.Raw();
      if (b == 0x0D) {
        const int next = in_.Raw();
        if (next == 0x0A || next == 0x8A) break;
        b = next;
      }
      if (b < 0 || b == 0x1A || b == 0x8A || b == 0x8C || b == 0x8D) break;
      if (b == 0x0B || b == 0x8B || b == 0xA0) {
        store(b);
      } else if (b == 0x1D || b == 0x9D) {
        store(0x1D);
        const int lo = in_.Raw();
        const int hi = in_.Raw();
        if (lo < 0 || hi < 0) break;
        store(lo);
        store(hi);
        int length = lo | hi << 8;
        bool ended = false;
        while (length-- > 0) {
          const int c = in_.Raw();
          if (c < 0) {
            ended = true;
            break;
          }
          store(c);
        }
        if (ended) break;
      } else {
        store(b & 0x7F);
      }
    }
    st_.cells[n++] = 0;
    st_.cellCount = n;
    in_.Seek(start);
  }

  std::span<const uint16_t> Argument() const {
    std::span<const uint16_t> arg = ArgumentOf(st_);
    // A 0 cell read from the line ends the argument too.
    const auto zero = std::find(arg.begin(), arg.end(), uint16_t{0});
    return arg.first(static_cast<size_t>(zero - arg.begin()));
  }

  static constexpr int Key(char a, char b) { return 100 * a + b; }

  static bool PassedOver(int key) {
    static constexpr int kKeys[] = {
        Key('A', 'V'), Key('A', 'W'), Key('B', 'N'), Key('B', 'P'), Key('C', 'B'), Key('C', 'C'), Key('C', 'O'),
        Key('C', 'P'), Key('C', 'V'), Key('C', 'W'), Key('D', 'F'), Key('D', 'M'), Key('E', '#'), Key('E', 'I'),
        Key('E', 'L'), Key('F', '#'), Key('F', '1'), Key('F', '2'), Key('F', '3'), Key('F', 'I'), Key('F', 'M'),
        Key('G', 'O'), Key('H', '1'), Key('H', '2'), Key('H', '3'), Key('H', 'E'), Key('H', 'M'), Key('I', 'F'),
        Key('I', 'X'), Key('K', 'R'), Key('L', '#'), Key('L', 'M'), Key('L', 'Q'), Key('M', 'A'), Key('M', 'B'),
        Key('M', 'T'), Key('O', 'C'), Key('O', 'J'), Key('O', 'P'), Key('P', '#'), Key('P', 'A'), Key('P', 'C'),
        Key('P', 'E'), Key('P', 'F'), Key('P', 'G'), Key('P', 'L'), Key('P', 'M'), Key('P', 'N'), Key('P', 'O'),
        Key('P', 'R'), Key('P', 'S'), Key('R', 'M'), Key('R', 'P'), Key('R', 'V'), Key('S', 'R'), Key('S', 'V'),
        Key('T', 'C'), Key('U', 'J'), Key('U', 'L'), Key('X', 'E'), Key('X', 'L'), Key('X', 'Q'), Key('X', 'R'),
        Key('X', 'W'), Key('X', 'X')};
    static_assert(std::size(kKeys) == 65);
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
  }

  void DotCommand(uint8_t first, uint8_t second) {
    const int key = 100 * first + second;
    if (PassedOver(key)) return;
    ReadDotLine();
    const std::span<const uint16_t> arg = Argument();
    switch (key) {
      case Key('L', 'S'):
        v_.lineSpacing = wpother::ParseWordDigits(arg);
        SendSpacing(d_);
        return;
      case Key('L', 'H'):
        v_.lineHeight = !arg.empty() && arg[0] == 'a' ? 0 : ParseMeasure(arg, MeasureMode::Height, v_.level);
        SendSpacing(d_);
        return;
      case Key('R', 'R'): Ruler(arg); return;
      case Key('T', 'B'): TabSet(arg); return;
      default:
        if (IsRulerLine(arg)) {
          ParseRuler(v_, arg);
          SendTabStops(d_);
          SyncIndents(d_);
        }
        return;
    }
  }

  void Ruler(std::span<const uint16_t> arg) {
    if (v_.level == 0) {
      ParseRuler(v_, arg);
      SendTabStops(d_);
      SyncIndents(d_);
      return;
    }
    size_t i = 0;
    while (i < arg.size() && IsBlank(arg[i])) ++i;
    if (i < arg.size() && IsDigit(arg[i])) {
      v_.leftIndent = arg[i] == '1' || arg[i] == '2' ? 5 : 0;
      v_.rightMargin = kPageColumns;
      v_.tabCount = 0;
      for (int32_t at = (v_.leftIndent + 5) * 100; at < 6000 && v_.tabCount < kMaxListedTabs; at += 500) {
        v_.tabs[v_.tabCount++] = {at, kTabLeft};
      }
      EndTabList(v_);
    } else {
      ParseRuler(v_, arg);
    }
    SendTabStops(d_);
    SyncIndents(d_);
  }

  static bool IsSeparator(uint16_t c) { return c == ' ' || c == ','; }

  void TabSet(std::span<const uint16_t> arg) {
    v_.tabCount = 0;
    size_t i = 0;
    auto skipSeparators = [&]() {
      while (i < arg.size() && IsSeparator(arg[i])) ++i;
    };
    skipSeparators();
    bool first = true;
    while (i < arg.size()) {
      bool decimal = false;
      if (arg[i] == '#') {
        decimal = true;
        ++i;
        skipSeparators();
      }
      const size_t from = i;
      while (i < arg.size() && !IsSeparator(arg[i])) ++i;
      if (i == from && !decimal) break;
      const int32_t position = ParseMeasure(arg.subspan(from, i - from), MeasureMode::Tab, v_.level);
      skipSeparators();
      if (first) {
        v_.tabs[0] = {position, decimal ? kTabDecimal : kTabLeft};
        v_.tabCount = 1;
        first = false;
      } else if (v_.tabCount < kMaxListedTabs) {
        InsertTabStop(v_, position, decimal);
      }
    }
    EndTabList(v_);
    SendTabStops(d_);
  }

  // ---- the end of a line: the paragraph's measures ----

  Go EndLine(const Line& line, bool soft) {
    const int16_t length = static_cast<int16_t>(std::min(line.columns > 0 ? line.columns - 1 : 0, 0x7FFF));
    if (v_.firstLinePending != 0) {
      v_.firstLinePending = 0;
      if (!soft && length > kPageColumns) v_.measured = length;
      v_.measured = std::min(v_.measured, v_.rightMargin);
    } else if (!line.dot) {
      if (soft) {
        if (v_.continues != 0) {
          if (length > v_.measured) v_.measured = length;
        } else if (length != 0) {
          v_.measured = length;
        }
        v_.measured = std::min(v_.measured, v_.rightMargin);
      } else if (v_.continues == 0 && length <= kPageColumns) {
        v_.measured = kPageColumns;
      }
    }
    v_.lastSoft = soft ? 1 : 0;
    if (!soft) {
      if (!line.dot) {
        const bool firstDiffers = !line.atStart && firstLead_ != v_.firstIndent;
        if (v_.measured != v_.rightMargin || line.lead != v_.leftIndent || firstDiffers) {
          v_.leftIndent = static_cast<int16_t>(std::min(line.lead, 0x7FFF));
          v_.rightMargin = v_.measured;
          if (!line.atStart) v_.firstIndent = static_cast<int16_t>(std::min(firstLead_, 0x7FFF));
          SendIndents(d_);
        }
      }
      if (d_.out.Break(SO_BREAK_PARAGRAPH, 0)) return Go::Stop;
      firstOfParagraph_ = true;
      firstLead_ = 0;
    } else if (!line.dot) {
      firstOfParagraph_ = false;
    }
    return Go::On;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  Bytes in_;
  bool firstOfParagraph_ = true;
  int firstLead_ = 0;
  bool noteBegun_ = false;
};

// The state in force, as every read begins with it.
void SendStateInForce(Doc& d, Reader& reader) {
  const sf::FormatValues values = ValuesOf(d.save);
  d.state.fmt.BeginRead(d.out, values);
  reader.ResendNoteKind();
  wpother::EmitCharAttributes(d.out, d.state.fmt, d.save.attrs);
  d.state.fmt.SendTabs(d.out, TabListOf(d.save).stops());
  d.state.fmt.SendAlways(d.out, values, kStartItems);
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(Save);
  static constexpr uint16_t kPrivateDataSize = 2588;
  static constexpr uint16_t kValue3 = 800;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1003, FILECLASS_WORDPROCESSOR, "WordStar 4 and Below", CHARSET_PC},
      {1002, FILECLASS_WORDPROCESSOR, "WordStar 5", CHARSET_PC},
      {1050, FILECLASS_WORDPROCESSOR, "WordStar 6", CHARSET_PC},
      {1067, FILECLASS_WORDPROCESSOR, "WordStar 7", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:33:38";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wordstar::State;
  using Doc = wordstar::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
    bool listed = false;
    sf::FileTypeRow<Traits>(fileId, &listed);
    // An id not listed is read as the latest release.
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(listed ? fileId : uint16_t{1067}), CHARSET_PC);
    InitialState(d.save);
    d.state = State{};
    d.state.fmt = sf::Formatting(kOrder);
    return 0;
  }

  static int16_t Read(Doc& d) {
    ValidateSave(d.save);
    Reader reader(d);
    SendStateInForce(d, reader);
    return reader.Run();
  }
};

}  // namespace
}  // namespace wordstar

SF_DEFINE_FILTER(wordstar::Traits)
