// TotalWord: one text section of PC text with control bytes for the
// attributes, paragraph marks and escape sequences, dot command lines, and
// numbered layouts defined in a layout area near the end of the file.
//
// Open:  nothing is read.
// Read:  the first read of an open finds the layout area (FindLayouts: after
//        "+++LIFETREE", "LYT" entries) and loads its first block; every read
//        applies the current layout (ApplyLayout: a ruler line of margin and
//        tab marks, a settings line) and returns to its place; then lines:
//        at each line start the blanks are passed over and the layout check
//        ("..LAYOUT" / "..TWFMT " and three digits selects a layout;
//        "..LYT " is where the layout area begins, the end of the text) and
//        the dot check (wpother::ReadDotLine) are made; then byte by byte
//        (Act) until a break is answered with a stop or the document ends.
// Seek:  loads the layout block of the current layout when another one is
//        loaded (LoadBlock), then returns to the place.
//
// Layouts come in blocks of 200 numbers (0-199, ..., 800-999); the table
// holds the definitions' positions of the loaded block, entry = number -
// block base. The first scan notes where each block's entries begin.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"
#include "wpother/wpother.hpp"

namespace totalword {
namespace {

constexpr uint16_t kFileId = 1024;
constexpr int32_t kColumn = 144;  // twips in a ruler column
constexpr int32_t kPageWidth = 12240;
constexpr int kBlockSize = 200;
constexpr int kBlocks = 5;
constexpr int16_t kLastLayout = 996;
constexpr int kMaxTabs = 30;
constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr uint8_t kModeText = 1;
constexpr uint8_t kModeCommand = 6;

#pragma pack(push, 1)
struct Save {
  uint32_t position;
  wpother::SixFlags attrs;  // bold, strike-out, underline, superscript, subscript, shadow
  uint8_t headerFooter;
  uint16_t layout;
  int32_t left;
  int32_t right;
  uint16_t justify;
  uint8_t align;
  uint16_t font;
  uint32_t baseHeight;
  uint32_t spacing;  // 120 for single spacing
  uint8_t readStart;  // what the next read applies (ReadStart)
};
#pragma pack(pop)
static_assert(sizeof(Save) == 35);
static_assert(offsetof(Save, attrs) == 4 && offsetof(Save, headerFooter) == 10 && offsetof(Save, layout) == 11);
static_assert(offsetof(Save, left) == 13 && offsetof(Save, right) == 17 && offsetof(Save, justify) == 21);
static_assert(offsetof(Save, align) == 23 && offsetof(Save, font) == 24 && offsetof(Save, baseHeight) == 26);
static_assert(offsetof(Save, spacing) == 30 && offsetof(Save, readStart) == 34);

// What the next read begins with.
enum ReadStart : uint8_t {
  kGoOn = 0,        // the layout's edges and tabs; the host holds the rest
  kFirstRead = 1,   // find the layouts, then everything
  kNewLayout = 2,   // a layout line's stop: the whole layout
};

// The order in which a paragraph mark switches the attributes off.
constexpr wpother::SixAttr kMarkOffOrder[] = {wpother::kSixSuper, wpother::kSixSub,  wpother::kSixUnderline,
                                              wpother::kSixShadow, wpother::kSixBold, wpother::kSixStrike};

struct Tab {
  int16_t position = -1;
  int16_t mark = -1;
};

struct State {
  std::array<uint32_t, kBlockSize> layouts{};  // definition positions of the loaded block
  std::array<uint32_t, kBlocks> blocks{};      // where each block's entries begin
  uint16_t base = 0;                           // first number of the loaded block
  std::array<Tab, kMaxTabs + 1> tabs{};        // ends with {-1, -1}
  int16_t firstIndent = 0;
  uint32_t layoutOne = 0;  // layout 1's definition, for entries of later blocks that name no ruler
};

using Doc = sf::Doc<Save, State>;

int Next(sf::FilterStream* s) { return sf::FilterStreamGetByte(s); }

void SeekTo(sf::FilterStream* s, uint32_t at) { sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET); }

// Up to n characters into a NUL-ended buffer; false when the data ends first.
template <size_t N>
bool ReadChars(sf::FilterStream* s, std::array<char, N>& to, size_t n) {
  to.fill(0);
  for (size_t i = 0; i < n && i + 1 < N; ++i) {
    const int b = Next(s);
    if (b < 0) return false;
    to[i] = static_cast<char>(b);
  }
  return true;
}

// The line height sent: the base height times the spacing factor / 120.
int32_t LineHeight(const Save& v) { return static_cast<int32_t>(v.baseHeight * v.spacing / 120u); }

// ---- The layout area -------------------------------------------------------

// Scans "LYT" entries from the stream's place into the table of the block
// that begins at `base`; with `noteBlocks` also notes where the entries of
// each later block begin. Ends at a Ctrl-Z, the end of the data or a number
// above 996.
void LoadLayoutBlock(Doc& d, uint16_t base, bool noteBlocks) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  st.layouts.fill(0);
  st.base = base;
  for (int b = Next(s); b >= 0 && b != 26; b = Next(s)) {
    if (b != 'L' || Next(s) != 'Y' || Next(s) != 'T') continue;
    const uint32_t entry = sf::FilterStreamTell(s) - 3;
    std::array<char, 4> number{};
    std::array<char, 4> code{};
    if (Next(s) < 0 || !ReadChars(s, number, 3) || !ReadChars(s, code, 3)) break;
    const int16_t n = sf::StringToInt(number.data());
    if (n > kLastLayout) break;
    if (n < 0) continue;
    if (noteBlocks && n >= kBlockSize && st.blocks[static_cast<size_t>(n / kBlockSize)] == 0) {
      st.blocks[static_cast<size_t>(n / kBlockSize)] = entry;
    }
    if (n < base + (base == 0 ? 1 : 0) || n >= base + kBlockSize) continue;
    uint32_t& slot = st.layouts[static_cast<size_t>(n - base)];
    if (std::memcmp(code.data(), ";MR", 3) == 0) {
      slot = sf::FilterStreamTell(s);
    } else if (slot == 0) {
      slot = base == 0 ? st.layouts[1] : st.layoutOne;
    }
  }
}

// Reads up to the first "+++" followed by "LIFETREE" (or the end of the
// data); block 0 begins there, and is loaded.
void FindLayouts(Doc& d) {
  sf::FilterStream* s = d.fs();
  State& st = d.state;
  st.blocks.fill(0);
  int pluses = 0;
  for (int b = Next(s); b >= 0; b = Next(s)) {
    if (b == '+') {
      ++pluses;
      continue;
    }
    if (b == 'L' && pluses >= 3) {
      const uint32_t after = sf::FilterStreamTell(s);
      std::array<char, 8> rest{};
      if (ReadChars(s, rest, 7) && std::memcmp(rest.data(), "IFETREE", 7) == 0) break;
      SeekTo(s, after);
    }
    pluses = 0;
  }
  st.blocks[0] = sf::FilterStreamTell(s);
  LoadLayoutBlock(d, 0, true);
  st.layoutOne = st.layouts[1];
}

// Makes the block that holds layout n the loaded one (when it is not).
void LoadBlockOf(Doc& d, uint16_t n) {
  State& st = d.state;
  if (n >= st.base && n < st.base + kBlockSize) return;
  const int block = n / kBlockSize;
  if (block >= kBlocks) return;
  SeekTo(d.fs(), st.blocks[static_cast<size_t>(block)]);
  LoadLayoutBlock(d, static_cast<uint16_t>(block * kBlockSize), false);
}

// Where layout n's definition begins; 0 (the start of the file) when no
// block defines it.
uint32_t LayoutPosition(const State& st, uint16_t n) {
  if (n < st.base || n >= st.base + kBlockSize) return 0;
  return st.layouts[static_cast<size_t>(n - st.base)];
}

// A settings value in hundredths: digits, an optional '.' and up to two
// decimals; '+' and '-' are passed over. A ';' ends it and is left; any
// other character ends it and is taken (`*end` is that character, or -1).
uint32_t ReadDecimal(sf::FilterStream* s, int* end) {
  uint32_t whole = 0;
  uint32_t fraction = 0;
  int decimals = -1;  // none before the point
  for (;;) {
    const int b = Next(s);
    if (b >= '0' && b <= '9') {
      const auto digit = static_cast<uint32_t>(b - '0');
      if (decimals < 0) {
        whole = whole * 10u + digit;
      } else if (decimals < 2) {
        fraction += digit * (decimals == 0 ? 10u : 1u);
        ++decimals;
      }
    } else if (b == '.' && decimals < 0) {
      decimals = 0;
    } else if (b == '+' || b == '-') {
      continue;
    } else {
      if (b == ';') wpother::GiveBack(s);
      *end = b;
      return whole * 100u + fraction;
    }
  }
}

// Applies a layout: its ruler (margins and tab stops) and its settings,
// then returns the stream to the place in the SaveData. `quiet` (a read
// that goes on after a stop) sends neither indents nor font nor line height
// and keeps the font: what the host holds may be an escape's, and a read
// without the stop would not have sent the layout's again.
class LayoutReader {
 public:
  LayoutReader(Doc& d, bool quiet) : d_(d), s_(d.fs()), out_(d.out), quiet_(quiet) {}

  void Apply(uint16_t n) {
    State& st = d_.state;
    st.firstIndent = 0;
    LoadBlockOf(d_, n);
    SeekTo(s_, LayoutPosition(st, n));
    Ruler();
    Settings();
    SendTabs();
    SeekTo(s_, d_.save.position);
  }

 private:
  static int Hex(int b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return 0;
  }

  // Line 1: up to its CR (or the data's end), or 30 tab marks.
  void Ruler() {
    Save& v = d_.save;
    State& st = d_.state;
    bool margins = false;
    int tabs = 0;
    while (tabs < kMaxTabs) {
      const int mark = Next(s_);
      if (mark < 0 || mark == kCR) break;
      if (std::strchr("\\/#@+<!,.", mark) == nullptr || mark == 0) continue;
      const int first = Next(s_);
      if (first < 0 || first == kCR) break;
      if (first == ';') continue;  // no digits: the mark is ignored
      const int second = Next(s_);
      if (second < 0 || second == kCR) break;
      if (second == ';') continue;
      const int last = Next(s_);
      const int32_t n = 16 * Hex(first) + Hex(second);
      switch (mark) {
        case '\\': v.left = (n - 1) * kColumn; margins = true; break;
        case '/': v.right = n * kColumn; margins = true; break;
        case '#': st.firstIndent = static_cast<int16_t>(n * kColumn); margins = true; break;
        case '@': break;
        default:
          st.tabs[static_cast<size_t>(tabs++)] = Tab{static_cast<int16_t>(n * kColumn), static_cast<int16_t>(mark)};
          break;
      }
      if (last < 0 || last == kCR) break;
    }
    st.tabs[static_cast<size_t>(tabs)] = Tab{};
    if (margins && !quiet_) out_.SetParaIndents(v.left, kPageWidth - v.right, v.left + st.firstIndent);
  }

  // Passes over the characters up to and including the next ';'; false
  // when the line (or the data) ends first.
  bool SkipToSemicolon() const {
    for (int b = Next(s_);; b = Next(s_)) {
      if (b < 0 || b == kCR) return false;
      if (b == ';') return true;
    }
  }

  void Align(uint8_t align) const {
    if (d_.save.align != align) out_.SetParaAlign(align);
    d_.save.align = align;
  }

  // FJ's third letter; false when the line ends with it.
  bool Justification(int c) {
    Save& v = d_.save;
    sawJustification_ = true;
    if (c == 't' && v.justify == 0) {
      Align(SO_ALIGN_JUSTIFY);
      v.justify = 1;
    } else if (c == 'f' && v.justify != 0) {
      Align(SO_ALIGN_LEFT);
      v.justify = 0;
    }
    return c >= 0 && c != kCR;
  }

  // A keyed value (LD, BL, RP, TS); false when the line ends with it.
  bool Value(int key) {
    Save& v = d_.save;
    int end = 0;
    const uint32_t value = ReadDecimal(s_, &end);
    switch (key) {
      case 'L':
        if (heightKey_ != 'B') {
          if (value != 0) v.baseHeight = 144000u / value;
          spacing_ = true;
        }
        break;
      case 'B':
        if (heightKey_ != 'L') {
          if (value != 0) v.baseHeight = 288000u / value;
          spacing_ = true;
        }
        break;
      case 'R':
        if (value < 2000) {
          v.spacing = (value + 100u) * 12u / 10u;
          spacing_ = true;
        }
        break;
      default:
        if (!quiet_) v.font = static_cast<uint16_t>(value / 100u);
        font_ = !quiet_;
        break;
    }
    return end >= 0 && end != kCR;
  }

  static int SecondOf(int key) {
    switch (key) {
      case 'L': return 'D';
      case 'B': return 'L';
      case 'R': return 'P';
      case 'T': return 'S';
      default: return -2;
    }
  }

  // One key and its value; false when the line ends. A line feed where a
  // key begins is passed over alone: the lines of a definition end with CR
  // LF as the text's do, and it would take the first setting with it.
  bool Key() {
    const int key = Next(s_);
    if (key < 0 || key == kCR) return false;
    if (key == kLF) return true;  // the ruler line's CR LF
    if (key == 'F') {
      const int second = Next(s_);
      if (second < 0 || second == kCR) return false;
      if (second != 'J' && second != 'D') return true;
      const int third = Next(s_);
      if (second == 'J') {
        if (!Justification(third)) return false;
      } else {
        heightKey_ = third == 't' ? 'B' : 'L';
        if (third < 0 || third == kCR) return false;
      }
      return third == ';' || SkipToSemicolon();
    }
    if (SecondOf(key) < 0) return SkipToSemicolon();
    const int second = Next(s_);
    if (second < 0 || second == kCR) return false;
    if (second == ';') return true;
    if (second != SecondOf(key)) return SkipToSemicolon();
    if (!Value(key)) return false;
    return SkipToSemicolon();
  }

  // Line 2: the settings up to the next CR (or the data's end).
  void Settings() {
    Save& v = d_.save;
    while (Key()) {
    }
    if (font_) out_.SelectFont(v.font);
    if (spacing_ && !quiet_) out_.SetParaSpacing(SO_SPACING_EXACT, LineHeight(v), 0, 0);
    if (!sawJustification_ && v.justify != 0) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      v.align = SO_ALIGN_LEFT;
      v.justify = 0;
    }
  }

  void SendTabs() const {
    sf::TabStopWriter w(out_);
    for (const Tab& t : d_.state.tabs) {
      if (t.position == -1 && t.mark == -1) break;
      uint16_t kind = SO_TAB_LEFT;
      uint16_t decimal = 0;
      if (t.mark == '<') kind = SO_TAB_RIGHT;
      if (t.mark == '!') kind = SO_TAB_CENTER;
      if (t.mark == ',' || t.mark == '.') {
        kind = SO_TAB_DECIMAL;
        decimal = static_cast<uint16_t>(t.mark);
      }
      w.Add(sf::TabEntry{kind, 0, decimal, t.position});
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  const bool quiet_;
  int heightKey_ = 0;  // 'L' or 'B' after an FD key
  bool font_ = false;
  bool spacing_ = false;
  bool sawJustification_ = false;
};

void ApplyLayout(Doc& d, uint16_t n, bool quiet = false) { LayoutReader(d, quiet).Apply(n); }

// ---- The text --------------------------------------------------------------

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    Start();
    int ch = Next(s_);
    bool lineStart = true;
    for (;;) {
      if (lineStart) {
        lineStart = false;
        ch = Indent(ch);
        const Check c = Checks(ch);
        if (c == Check::Stop) return 0;
        if (c == Check::Layout) {
          lineStart = true;
          ch = Next(s_);
          continue;
        }
      }
      if (Act(ch, lineStart)) return 0;
      ch = Next(s_);
    }
  }

 private:
  enum class Check { None, Layout, Stop };

  void Start() {
    Save& v = d_.save;
    if (v.readStart == kFirstRead) {
      FindLayouts(d_);
      out_.SetMargins(0, kPageWidth);
      v.readStart = kGoOn;
      v.position = 0;
      SeekTo(s_, 0);
      ApplyLayout(d_, v.layout);
      out_.SetParaAlign(SO_ALIGN_LEFT);
      v.align = SO_ALIGN_LEFT;
      out_.SelectFont(v.font);
      out_.SetParaSpacing(SO_SPACING_EXACT, LineHeight(v), 0, 0);
    } else {
      v.position = sf::FilterStreamTell(s_);
      out_.SelectFont(v.font);
      ApplyLayout(d_, v.layout, v.readStart == kGoOn);
      v.readStart = kGoOn;
    }
    Attrs().SendOn();
    out_.SetParaAlign(v.align);
  }

  // The blanks at a line start: each after the first is a step of a column,
  // sent as a blank once past the left edge and the first-line indent.
  int Indent(int ch) const {
    int32_t width = 0;
    while (ch == ' ') {
      ch = Next(s_);
      if (ch != ' ') break;
      width += kColumn;
      if (width > d_.save.left && width > d_.state.firstIndent) out_.EmitChar(' ');
    }
    return ch;
  }

  // The layout check, then the dot check, on the character at a line start.
  // A dot line leaves ch at the character after its keyword.
  Check Checks(int& ch) {
    if (ch != '.') return Check::None;
    const uint32_t after = sf::FilterStreamTell(s_);
    std::array<char, 8> word{'.'};
    size_t got = 1;
    for (int b = 0; got < word.size() && (b = Next(s_)) >= 0; ++got) word[got] = static_cast<char>(b);
    const auto is = [&](const char* w, size_t n) { return got >= n && std::memcmp(word.data(), w, n) == 0; };
    if (is("..LAYOUT", 8) || is("..TWFMT ", 8)) return LayoutLine(word);
    if (is("..LYT ", 6)) {
      out_.Break(SO_BREAK_EOF, 0);
      return Check::Stop;
    }
    SeekTo(s_, after);
    if (got >= 2 && word[1] == '.') {
      Next(s_);
      if (wpother::ReadDotLine(s_, out_, true, d_.save.headerFooter, &d_.save.align)) mode_ = kModeCommand;
      ch = Next(s_);
    }
    return Check::None;
  }

  Check LayoutLine(const std::array<char, 8>& word) {
    for (char c : word) out_.EmitClassChar(static_cast<uint8_t>(c), SO_CLASS_COMMANDTEXT);
    std::array<char, 4> digits{};
    for (size_t i = 0; i < 3; ++i) {
      const int b = Next(s_);
      if (b < 0) break;
      digits[i] = static_cast<char>(b);
      if (b >= 0x20) out_.EmitClassChar(static_cast<uint16_t>(b), SO_CLASS_COMMANDTEXT);
    }
    d_.save.layout = static_cast<uint16_t>(sf::StringToInt(digits.data()));
    for (int b = Next(s_); b >= 0 && b != kLF; b = Next(s_)) {
    }
    // The break ends the paragraph: what follows counts from nothing, in
    // text mode, as a read that begins here does.
    ParagraphEnds();
    d_.save.position = sf::FilterStreamTell(s_);
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save& v) { v.readStart = kNewLayout; })) return Check::Stop;
    ApplyLayout(d_, d_.save.layout);
    return Check::Layout;
  }

  void ParagraphEnds() {
    chars_ = 0;
    tabs_ = 0;
    mode_ = kModeText;
  }

  wpother::SixAttrs Attrs() const { return {d_.save.attrs, out_}; }

  // One byte's action; true when the read is over (a stop or the end).
  bool Act(int ch, bool& lineStart) {
    switch (ch) {
      case -1: out_.Break(SO_BREAK_EOF, 0); return true;
      case 0: out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); return false;
      case 8: Escape(); return false;
      case 9:
        ++tabs_;
        out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        return false;
      case kLF: return LineEnd(lineStart);
      case kCR: mode_ = kModeText; return false;
      case 18: Attrs().Toggle(wpother::kSixBold); return false;
      case 20: return ParagraphMark(lineStart);
      case 22: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_GENERATED); return false;
      case 24: Attrs().Raise(); return false;
      case 25: Attrs().Lower(); return false;
      case 28: Attrs().Toggle(wpother::kSixStrike); return false;
      case 29: Attrs().Toggle(wpother::kSixShadow); return false;
      case 31: Attrs().Toggle(wpother::kSixUnderline); return false;
      default:
        if (ch >= 0x20) {
          if (mode_ == kModeCommand) {
            out_.EmitClassChar(static_cast<uint16_t>(ch), SO_CLASS_COMMANDTEXT);
          } else {
            out_.EmitChar(static_cast<uint16_t>(ch));
          }
          ++chars_;
        }
        return false;
    }
  }

  // A line feed: a blank after text (the next line's blanks passed over
  // and its checks made), else a paragraph break and a new line.
  bool LineEnd(bool& lineStart) {
    tabs_ = 0;
    if (chars_ == 0) {
      ParagraphEnds();
      lineStart = true;
      return out_.Break(SO_BREAK_PARAGRAPH, 0);
    }
    out_.EmitChar(' ');
    int b = Next(s_);
    while (b == ' ') b = Next(s_);
    if (b >= 0) wpother::GiveBack(s_);
    lineStart = true;
    return false;
  }

  bool ParagraphMark(bool& lineStart) {
    Save& v = d_.save;
    lineStart = true;
    ParagraphEnds();
    Next(s_);
    Next(s_);
    for (wpother::SixAttr a : kMarkOffOrder) {
      if (Attrs().On(a)) Attrs().Set(a, false);
    }
    v.headerFooter = 0;
    return out_.Break(SO_BREAK_PARAGRAPH, 0);
  }

  // After byte 8: "4 3" sets the indents at the tab stop of the tabs met in
  // the line, "5 2 f 5" selects font f; then up to the next 8. The byte
  // after the 8 never ends the sequence.
  void Escape() {
    Save& v = d_.save;
    const State& st = d_.state;
    const int x = Next(s_);
    if (x < 0) return;
    int b = Next(s_);
    if (x == 4 && b == 3) {
      out_.SetParaIndents(TabPosition() + v.left, kPageWidth - v.right, st.firstIndent + v.left);
      b = Next(s_);
    } else if (x == 5 && b == 2) {
      const int f = Next(s_);
      b = f < 0 ? f : Next(s_);
      if (b == 5) {
        v.font = static_cast<uint16_t>(f);
        out_.SelectFont(v.font);
        b = Next(s_);
      }
    }
    while (b >= 0 && b != 8) b = Next(s_);
  }

  // The position of the k-th tab stop, k the tabs met in the line; 0 for
  // none, or more than the layout defines.
  int32_t TabPosition() const {
    if (tabs_ == 0) return 0;
    const State& st = d_.state;
    for (uint32_t i = 0; i < tabs_; ++i) {
      if (i >= kMaxTabs || st.tabs[i].position == -1) return 0;
    }
    return st.tabs[tabs_ - 1].position;
  }

  Doc& d_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  uint8_t mode_ = kModeText;
  uint32_t chars_ = 0;  // characters in the paragraph, counted from the read's start
  uint32_t tabs_ = 0;   // tabs met in the line
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 35;
  static constexpr uint16_t kPrivateDataSize = 1077;
  static constexpr uint16_t kValue3 = 80;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "TotalWord", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:23:12";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = totalword::State;
  using Doc = totalword::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.save = Save{};
    d.save.layout = 1;
    d.save.right = 9360;
    d.save.align = SO_ALIGN_LEFT;
    d.save.baseHeight = 240;
    d.save.spacing = 120;
    d.save.readStart = kFirstRead;
    d.state = State{};
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  static int16_t Seek(Doc& d) {
    LoadBlockOf(d, d.save.layout);
    SeekTo(d.fs(), d.save.position);
    return 0;
  }
};

}  // namespace
}  // namespace totalword

SF_DEFINE_FILTER(totalword::Traits)
