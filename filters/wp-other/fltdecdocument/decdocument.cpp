// DEC DX documents: text from offset 118 in which emphasis codes follow a
// '{' and controls follow a '|' (rulers, tabs, line ends, page breaks,
// escapes into three DEC character sets, typesetting controls). Two
// physical layouts, told apart by the first byte: 0x74, a chain of blocks
// each behind a 16-bit length; anything else (3.1), a byte stream in which
// a carriage return and the byte after it are dropped.
//
// Read:  Reader::Run. At the document's start nothing is in force; anywhere
//        else the formatting the SaveData holds is re-announced, the stops
//        from the ruler in force parsed again at its file position
//        (Ruler(Use::Stops)). Then byte by byte (Byte) until the data ends,
//        0xFF 0xFF, or the host stops at a line end (LineEnd, whose resets
//        go out before the read returns).
//
// Everything a read needs to go on is in the SaveData; the tab kinds are
// the only thing rebuilt (from the ruler), and the tab field's marks and
// the formatting last sent live in the bytes the layout leaves unused.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "charmaps.hpp"
#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace decdocument {
namespace {

constexpr uint16_t kOlderId = 1021;
constexpr uint16_t kNewerId = 1077;
constexpr uint32_t kTextStart = 118;
constexpr uint32_t kRightLimit = 11376;  // the right indent is measured from here
constexpr int32_t kLeftMargin = 720;
constexpr int32_t kRightMargin = 11520;
constexpr size_t kMaxStops = 99;
constexpr size_t kControlText = 30;
constexpr size_t kEscapeLength = 20;
constexpr int kEnd = -1;

// Bits of Save::flags.
constexpr uint8_t kSpacingSent = 0x01;
constexpr uint8_t kIndentsSent = 0x02;
constexpr uint8_t kTabField = 0x04;     // from |I to code 38
constexpr uint8_t kMarkBold = 0x08;     // code 35 met inside the tab field
constexpr uint8_t kMarkUnderline = 0x10;  // code 37 met inside the tab field

// Save::modeBits.
constexpr uint16_t kWrapMode = 0x01;
constexpr uint16_t kIndentMode = 0x02;

// Save::controlState.
constexpr int16_t kNoControl = 0;
constexpr int16_t kOpener = 1;
constexpr int16_t kInControl = 2;
constexpr int16_t kCentred = 3;

#pragma pack(push, 1)
struct Save {
  int32_t position;       // the frame's tell and seek
  int16_t blockLeft;      // bytes left in the current block (older layout)
  int32_t rulerPos;       // just after the last ruler's |N; 0 none
  int16_t rulerBlockLeft;
  int32_t sentLeft;       // the indents last sent (kIndentsSent)
  int16_t wrapWord;       // in wrap mode: a word stands at the line's end (a soft hyphen is due)
  int32_t leftIndent;
  int32_t rightPos;
  int32_t sentRight;
  int32_t paraIndent;
  int32_t tabPos[kMaxStops];
  int32_t sentFirst;
  int16_t lineSpacing;
  uint8_t boldOn;
  uint8_t underlineOn;
  uint8_t superOn;
  uint8_t subOn;
  uint8_t flags;
  uint8_t alignState;     // 1 left, 3 centred, 4 justified; 0 none sent
  int16_t controlState;
  uint16_t modeBits;
  int16_t modeOn;         // from code 39 to code 38
};
#pragma pack(pop)
static_assert(sizeof(Save) == 448);
static_assert(offsetof(Save, rulerPos) == 6 && offsetof(Save, wrapWord) == 16 && offsetof(Save, leftIndent) == 18);
static_assert(offsetof(Save, paraIndent) == 30 && offsetof(Save, tabPos) == 34 && offsetof(Save, lineSpacing) == 434);
static_assert(offsetof(Save, boldOn) == 436 && offsetof(Save, alignState) == 441 && offsetof(Save, modeOn) == 446);

constexpr sf::FormatOrder kOrder{{}, {}, {}};

struct State {
  bool older = false;          // the block layout (first byte 0x74)
  sf::TabStops<kMaxStops> stops;  // the ruler in force's, rebuilt at every read
  bool hanging = false;        // the ruler in force has an 'H'
  sf::Formatting fmt{kOrder};
};

using Doc = sf::Doc<Save, State>;

// Differences and sums of twips, wrapping as the format's 32-bit numbers do.
int32_t Minus(uint32_t a, int32_t b) { return static_cast<int32_t>(a - static_cast<uint32_t>(b)); }
int32_t Plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// `s` stands at `at` of the text.
bool Has(std::string_view text, size_t at, std::string_view s) {
  return text.size() >= at + s.size() && text.substr(at, s.size()) == s;
}

uint16_t AlignOf(uint8_t state) {
  switch (state) {
    case 3: return SO_ALIGN_CENTER;
    case 4: return SO_ALIGN_JUSTIFY;
    default: return SO_ALIGN_LEFT;
  }
}

class Reader {
 public:
  explicit Reader(Doc& d) : v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    const Mark at = Here();
    st_.fmt.ForgetAll();
    if (at.position == kTextStart) {
      v_.rulerPos = 0;
      st_.stops.Clear();
      st_.hanging = false;
    } else {
      Reannounce(at);
    }
    if (v_.boldOn != 0) out_.SetCharAttr(SO_ATTR_BOLD, SO_ON);
    if (v_.underlineOn != 0) out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
    if (v_.superOn != 0) out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
    if (v_.subOn != 0) out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
    for (;;) {
      const int b = Next();
      switch (b) {
        case kEnd: out_.Break(SO_BREAK_EOF, 0); return 0;
        case 0xFF: {
          const Mark m = Here();
          if (Next() == 0xFF) {
            out_.Break(SO_BREAK_EOF, 0);
            return 0;
          }
          Back(m);
          break;
        }
        case '{': Emphasis(); break;
        case '|':
          if (Control()) return 0;
          break;
        default:
          if (b < 0x20) break;
          if (v_.modeBits == 0) {
            TextRun(b);
          } else {
            Text(b);
          }
          break;
      }
    }
  }

 private:
  struct Mark {
    uint32_t position;
    int16_t blockLeft;
  };

  enum class Use : uint8_t {
    Text,   // a ruler met in the text
    Again,  // parsed again at the end of a hanging-indent paragraph
    Stops   // at a read's start: only the stops are rebuilt
  };

  // ---- bytes ----

  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  Mark Here() const { return {Tell(), v_.blockLeft}; }
  void Back(const Mark& m) {
    sf::FilterStreamSeek(s_, static_cast<int32_t>(m.position), HOSTSEEK_SET);
    v_.blockLeft = m.blockLeft;
  }

  // The next byte of the text, or kEnd.
  int Next() {
    if (!st_.older) {
      const int b = sf::FilterStreamGetByte(s_);
      if (b != 13) return b;
      if (sf::FilterStreamGetByte(s_) == kEnd) return kEnd;
      return sf::FilterStreamGetByte(s_);
    }
    while (v_.blockLeft < 1) {
      // A length cut by the end of the data ends the text.
      const int lo = sf::FilterStreamGetByte(s_);
      if (lo == kEnd) return kEnd;
      const int hi = sf::FilterStreamGetByte(s_);
      if (hi == kEnd) return kEnd;
      v_.blockLeft = static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
    }
    const int b = sf::FilterStreamGetByte(s_);
    if (b != kEnd) --v_.blockLeft;
    return b;
  }

  // The next byte when it is `c` (taken), else false (left).
  bool Take(int c) {
    const Mark m = Here();
    if (Next() == c) return true;
    Back(m);
    return false;
  }

  // Skips to an 'M' (taken) or the end of the data.
  void SkipToM() {
    for (int b = Next(); b != kEnd && b != 'M'; b = Next()) {
    }
  }

  // ---- formatting ----

  void Attr(uint8_t Save::*flag, uint16_t attr, bool on) {
    v_.*flag = on ? 1 : 0;
    out_.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  }

  void Align(uint8_t state) {
    st_.fmt.Align(out_, AlignOf(state));
    v_.alignState = state;
  }

  void Spacing(int16_t line) {
    v_.lineSpacing = line;
    st_.fmt.Spacing(out_, SO_SPACING_EXACT, line, 0, 0);
    v_.flags |= kSpacingSent;
  }

  void Indents(int32_t left, int32_t right, int32_t first) {
    st_.fmt.Indents(out_, left, right, first);
    v_.sentLeft = left;
    v_.sentRight = right;
    v_.sentFirst = first;
    v_.flags |= kIndentsSent;
  }

  // What was in force where this read begins, as it was sent: spacing,
  // alignment, the ruler's stops and margins, the indents.
  void Reannounce(const Mark& at) {
    if ((v_.flags & kSpacingSent) != 0) st_.fmt.Spacing(out_, SO_SPACING_EXACT, v_.lineSpacing, 0, 0);
    if (v_.alignState != 0) st_.fmt.Align(out_, AlignOf(v_.alignState));
    if (v_.rulerPos != 0) {
      ParseRulerAt(Use::Stops);
      Back(at);
      st_.fmt.Tabs(out_, st_.stops);
      st_.fmt.Margins(out_, kLeftMargin, kRightMargin);
    } else {
      st_.stops.Clear();
      st_.hanging = false;
    }
    if ((v_.flags & kIndentsSent) != 0) st_.fmt.Indents(out_, v_.sentLeft, v_.sentRight, v_.sentFirst);
  }

  void ParseRulerAt(Use use) {
    sf::FilterStreamSeek(s_, v_.rulerPos, HOSTSEEK_SET);
    v_.blockLeft = v_.rulerBlockLeft;
    Ruler(use);
  }

  // ---- rulers ----

  void AddStop(uint16_t kind, int32_t position) {
    if (st_.stops.full()) return;
    v_.tabPos[st_.stops.size()] = position;
    st_.stops.Add(kind, position);
  }

  // The letters after |N up to 'O' or the end of the data. A number is
  // gathered in base 16 from the characters before each letter ('0' to
  // '?' are its digits; any other character counts the same way) and taken
  // as a column of 144 twips.
  void Ruler(Use use) {
    const bool apply = use != Use::Stops;
    uint32_t number = 0;
    bool indents = false;
    bool hanging = false;
    st_.stops.Clear();
    for (;;) {
      const int b = Next();
      if (b == kEnd || b == 'O') break;
      const auto twips = static_cast<int32_t>(number * 144u);
      switch (b) {
        case '@':
          if (!Take(0)) st_.stops.Clear();
          break;
        case 'A': AddStop(SO_TAB_DECIMAL, twips); break;
        case 'B': AddStop(SO_TAB_RIGHT, twips); break;
        case 'C': AddStop(SO_TAB_LEFT, twips); break;
        case 'D':
        case 'F':
        case 'K':
        case 'M':
          if (apply) {
            v_.leftIndent = twips;
            Spacing(b == 'D' ? 240 : b == 'F' ? 480 : b == 'K' ? 360 : 120);
            indents = true;
          }
          break;
        case 'E':
        case 'G':
          if (apply) {
            v_.rightPos = twips;
            const uint8_t state = b == 'E' ? 1 : 4;
            if (v_.alignState != state) Align(state);
            indents = true;
          }
          break;
        case 'H':
          if (apply) {
            v_.paraIndent = v_.leftIndent;
            v_.leftIndent = twips;
          }
          AddStop(SO_TAB_LEFT, twips);
          hanging = true;
          break;
        case 'I':
          if (apply) {
            v_.paraIndent = twips;
            indents = true;
          }
          break;
        case 'J':
          if (apply) {
            v_.rightPos = static_cast<int32_t>(number * 288u);
            Align(3);
          }
          break;
        case 'L': break;
        default:
          number = number * 16u + static_cast<uint32_t>(b - '0');
          continue;
      }
      number = 0;
    }
    st_.hanging = hanging;
    if (!apply) return;
    st_.fmt.Tabs(out_, st_.stops);
    st_.fmt.Margins(out_, kLeftMargin, kRightMargin);
    const int32_t right = Minus(kRightLimit, v_.rightPos);
    if (indents) Indents(v_.leftIndent, right, Plus(v_.leftIndent, v_.paraIndent));
    if (hanging) Indents(v_.leftIndent, right, v_.paraIndent);
  }

  // ---- emphasis codes ----

  // After '{': the code, or after "{@" and a zero byte the byte after them.
  void Emphasis() {
    int code = Next();
    if (code == '@') {
      if (!Take(0)) return;  // "{@" and another byte: that byte is read again
      code = Next();
    }
    Code(code);
  }

  // The two bytes after a code are '|' and `letter` (taken when `take`).
  bool Followed(int letter, bool take) {
    const Mark m = Here();
    const bool fits = Next() == '|' && Next() == letter;
    if (!fits || !take) Back(m);
    return fits;
  }

  void Code(int code) {
    const bool field = (v_.flags & kTabField) != 0;
    switch (code) {
      case '"': Attr(&Save::boldOn, SO_ATTR_BOLD, false); break;
      case '#':
        if (field) {
          v_.flags |= kMarkBold;
        } else {
          Attr(&Save::boldOn, SO_ATTR_BOLD, true);
        }
        break;
      case '$': Attr(&Save::underlineOn, SO_ATTR_UNDERLINE, false); break;
      case '%':
        if (field) v_.flags |= kMarkUnderline;
        Attr(&Save::underlineOn, SO_ATTR_UNDERLINE, true);
        break;
      case '&':
        v_.modeOn = 0;
        if (field) {
          EndTabField();
        } else {
          v_.modeBits &= static_cast<uint16_t>(~kWrapMode);
          v_.wrapWord = 0;
        }
        break;
      case '\'':
        v_.modeOn = 1;
        if (field) {
          v_.modeBits |= kIndentMode;
        } else {
          v_.modeBits |= kWrapMode;
          v_.wrapWord = 1;
        }
        break;
      case '(':
        if (v_.controlState == kOpener) {
          v_.controlState = kNoControl;
        } else {
          Attr(&Save::superOn, SO_ATTR_SUPERSCRIPT, false);
        }
        break;
      case ')':
        if (Followed('L', false)) {
          v_.controlState = kOpener;
        } else {
          Attr(&Save::superOn, SO_ATTR_SUPERSCRIPT, true);
        }
        break;
      case '*':
        if (v_.controlState == kInControl) {
          v_.controlState = kNoControl;
        } else {
          Attr(&Save::subOn, SO_ATTR_SUBSCRIPT, false);
        }
        break;
      case '+':
        if (Followed('L', false)) {
          v_.controlState = kInControl;
        } else if (Followed('J', true)) {
          if (v_.alignState != 3) Align(3);
          v_.controlState = kCentred;
        } else {
          Attr(&Save::subOn, SO_ATTR_SUBSCRIPT, true);
        }
        break;
      default: break;
    }
  }

  // Code 38 inside a tab field: indent mode ends, and so do the attributes
  // the field's marks name. An attribute the host has on is sent off, so
  // that what follows is the same whether or not a read begins there.
  void EndTabField() {
    v_.modeBits &= static_cast<uint16_t>(~kIndentMode);
    if ((v_.flags & kMarkBold) != 0 && v_.boldOn != 0) Attr(&Save::boldOn, SO_ATTR_BOLD, false);
    if ((v_.flags & kMarkUnderline) != 0 && v_.underlineOn != 0) Attr(&Save::underlineOn, SO_ATTR_UNDERLINE, false);
    v_.flags &= static_cast<uint8_t>(~(kTabField | kMarkBold | kMarkUnderline));
  }

  // ---- text ----

  void Text(int b) {
    if (b == ' ' && !lineHasText_ && (v_.modeBits & (kWrapMode | kIndentMode)) != 0) return;
    if ((v_.modeBits & kWrapMode) != 0) v_.wrapWord = b != '-' && b >= '!' && b <= 'z' ? 1 : 0;
    if (b != ' ') lineHasText_ = true;
    out_.EmitChar(static_cast<uint16_t>(b));
  }

  // Outside the modes: the character and the plain ones after it in the
  // buffer (and, in the older layout, in the block) go out as one run.
  void TextRun(int first) {
    out_.EmitChar(static_cast<uint16_t>(first));
    bool text = first != ' ';
    std::span<const uint8_t> held = sf::FilterStreamBuffered(s_);
    if (st_.older) held = held.first(std::min(held.size(), static_cast<size_t>(std::max<int16_t>(v_.blockLeft, 0))));
    const uint8_t* end = out_.EmitCharsWhile(held.data(), held.data() + held.size(), [&text](uint8_t c) {
      if (c < 0x20 || c == '{' || c == '|' || c == 0xFF) return false;
      text = text || c != ' ';
      return true;
    });
    const auto n = static_cast<size_t>(end - held.data());
    if (n != 0) sf::FilterStreamSkip(s_, n);
    if (st_.older) v_.blockLeft = static_cast<int16_t>(v_.blockLeft - static_cast<int16_t>(n));
    lineHasText_ = lineHasText_ || text;
  }

  // ---- controls ----

  // After '|'; true when the host stopped at a line end.
  bool Control() {
    int letter = Next();
    if (letter == '@') {
      if (Take(0)) letter = Next();
    } else if (letter == 13) {
      if (Take(10)) letter = Next();
    }
    switch (letter) {
      case 'H': Escape(); break;
      case 'I': Tab(); break;
      case 'J': return LineEnd();
      case 'L': PageOrControl(); break;
      case 'N':
        v_.rulerPos = static_cast<int32_t>(Tell());
        v_.rulerBlockLeft = v_.blockLeft;
        Ruler(Use::Text);
        break;
      default: break;
    }
    return false;
  }

  // |H: an escape into a character set, a hard space, or a group skipped.
  void Escape() {
    {
      const Mark m = Here();
      if (!(Next() == '@' && Next() == 0)) Back(m);
    }
    Mark m = Here();
    int b = Next();
    while (b == '{') {
      Emphasis();
      m = Here();
      b = Next();
    }
    if (b != ' ') {
      Back(m);
      return;
    }
    m = Here();
    const int kind = Next();
    switch (kind) {
      case ' ':
        out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        lineHasText_ = true;
        SkipToM();
        break;
      case '!':
      case '"':
      case '$':
      case '5':
      case '#': SkipToM(); break;
      case '2':
      case '3':
      case '4': {
        // At most 20 characters up to the 'M'; a longer escape ends there
        // and what follows is text.
        std::array<uint8_t, kEscapeLength> chars{};
        size_t n = 0;
        for (int c = Next(); c != kEnd && c != 'M'; c = Next()) {
          chars[n++] = static_cast<uint8_t>(c);
          if (n == chars.size()) break;
        }
        const uint8_t mapped = MapEscape(kind - '0', std::span<const uint8_t>(chars.data(), n));
        if (mapped != 0) {
          out_.EmitChar(mapped);
          lineHasText_ = true;
        }
        break;
      }
      default: Back(m); break;
    }
  }

  // |I: a tab, and a tab field begins. With modeOn the indents move to the
  // next stop to the right of the left indent in force.
  void Tab() {
    v_.flags |= kTabField;
    if (Take('{')) Emphasis();
    if (v_.modeOn == 0) {
      out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      return;
    }
    while (Take(' ')) {
    }
    const int32_t left = (v_.flags & kIndentsSent) != 0 ? v_.sentLeft : 0;
    const SoTabStop* next = nullptr;
    for (const SoTabStop& stop : st_.stops.stops()) {
      if (stop.position > left && (next == nullptr || stop.position < next->position)) next = &stop;
    }
    if (lineHasText_ || next == nullptr) out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
    if (next != nullptr) Indents(next->position, Minus(kRightLimit, v_.rightPos), next->position);
  }

  // |J: a line end; a paragraph's end unless wrap mode joins the lines.
  bool LineEnd() {
    if ((v_.modeBits & kWrapMode) != 0 && v_.wrapWord != 0) out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
    v_.wrapWord = 0;
    lineHasText_ = false;
    if ((v_.modeBits & kWrapMode) != 0 && v_.modeOn != 0) {
      out_.EmitChar(' ');
      return false;
    }
    if (st_.hanging && v_.rulerPos != 0) {
      const Mark m = Here();
      ParseRulerAt(Use::Again);
      Back(m);
    }
    const bool stop = out_.Break(SO_BREAK_PARAGRAPH, 0);
    if (v_.controlState == kCentred) {
      Align(1);
      v_.controlState = kNoControl;
    }
    return stop;
  }

  // |L: after a control opener the control's text is read for the pitch,
  // the line height and justification, and skipped; outside controls and
  // wrap mode a page break.
  void PageOrControl() {
    if (v_.controlState == kOpener) {
      Typesetting();
      v_.controlState = kInControl;
      return;
    }
    if (v_.controlState == kNoControl && (v_.modeBits & kWrapMode) == 0) {
      out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
    }
  }

  // A number of one or two digits at `at` of the control text.
  static int Number(const std::array<char, kControlText>& t, size_t n, size_t at) {
    int value = 0;
    for (size_t i = at; i < n && i < at + 2 && t[i] >= '0' && t[i] <= '9'; ++i) value = value * 10 + (t[i] - '0');
    return value;
  }

  void Typesetting() {
    const Mark start = Here();
    std::array<char, kControlText> t{};
    size_t n = 0;
    for (; n < t.size(); ++n) {
      const int c = Next();
      if (c == kEnd) break;
      t[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const std::string_view text(t.data(), n);
    if (Has(text, 0, "{(hor") && Has(text, 12, "_p")) {
      const int pitch = Number(t, n, 14);
      if (pitch >= 1 && pitch <= 20) out_.SetFontHeight(static_cast<uint16_t>(240 / pitch));
    } else if (Has(text, 0, "{(ver") && Has(text, 10, "_p")) {
      const int lines = Number(t, n, 12);
      if (lines > 0) Spacing(static_cast<int16_t>(1440 / lines));
    } else if (Has(text, 0, "{(jus") && Has(text, 9, "_on")) {
      Align(4);
    }
    // The control's own letters are skipped, never a code or a control
    // after them.
    Back(start);
    if (!(Next() == '{' && Next() == '(')) Back(start);
    for (;;) {
      const Mark m = Here();
      const int c = Next();
      if (c == kEnd || c == '{' || c == '|') {
        Back(m);
        break;
      }
    }
  }

  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  bool lineHasText_ = false;  // a character other than a blank since the line began
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 448;
  static constexpr uint16_t kPrivateDataSize = 458;
  static constexpr uint16_t kValue3 = 296;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kOlderId, FILECLASS_WORDPROCESSOR, "DEC DX 3.0 and below", CHARSET_PC},
                                                {kNewerId, FILECLASS_WORDPROCESSOR, "DEC DX 3.1", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:38:12";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = decdocument::State;
  using Doc = decdocument::Doc;

  // The layout follows the first byte, whatever the FileId asked for.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    d.state = State{};
    d.save = Save{};
    d.save.rightPos = static_cast<int32_t>(kRightLimit);
    d.save.lineSpacing = 240;
    const int first = sf::FilterStreamGetByte(d.fs());
    if (first == kEnd) return -1;
    sf::FilterStreamSeek(d.fs(), kTextStart, HOSTSEEK_SET);
    d.state.older = first == 0x74;
    sf::FillOpenInfo(info, kFileTypes[d.state.older ? 0 : 1], CHARSET_PC);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace decdocument

SF_DEFINE_FILTER(decdocument::Traits)
