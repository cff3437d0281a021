// XyWrite and Nota Bene documents: PC text in which commands stand between
// the guillemets 0xAE and 0xAF, each named by two capitals and followed by
// numbers that may carry two-letter units. Every line feed ends a
// paragraph; header, footer and note commands open blocks that the
// closing 0xAF of the command ends.
//
// Read:   Prologue (the tab list rebuilt from its TS command when it is not
//         the one last built, the block's kind when still owed, every
//         setting in force), then ReadLine after ReadLine, each ended by
//         its break (EndLine):
//
//           ReadLine --paragraph--> EndLine(PARAGRAPH) --go on--> ReadLine
//           ReadLine --RH/RF/FN---> EndLine(SUBDOCBEGIN) --go on--> the kind
//                                   sent, ReadLine
//           ReadLine --0xAF in a block, or the end of the data in one-->
//                                   EndLine(SUBDOCEND): the format of the
//                                   block's start back (EndBlock) and sent
//           ReadLine --26 or the end of the data--> SO_BREAK_EOF
//
//         Every break is a sf::Stop whose snapshot is the SaveData the
//         next read needs. CO and EC end the paragraph first and are read
//         again after the break (breakPending), then commit the held
//         format.
//
// Seek:   a place inside a block is reached by a silent replay from the
//         start, since the format of the block's start is kept outside the
//         SaveData.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace notabene {
namespace {

constexpr uint16_t kXyWriteId = 1033;
constexpr uint16_t kNotaBeneId = 1063;
constexpr int kEnd = -1;
constexpr int kOpen = 0xAE;
constexpr int kClose = 0xAF;
constexpr int32_t kPageTwips = 11232;
constexpr int32_t kColumnTwips = 144;
constexpr size_t kMaxTabs = 21;

constexpr uint8_t kInBlock = 0x01;
constexpr uint8_t kKindOwed = 0x02;

constexpr uint8_t kTabsDefault = 0, kTabsNone = 1, kTabsListed = 2;

#pragma pack(push, 1)
struct XyFormat {
  int16_t align;
  uint8_t justify;
  uint8_t fontHalfPoints;
  int16_t leftMargin;
  int16_t rightMargin;
  int16_t firstIndent;
  int16_t leftIndent;
  uint8_t attrs;  // 0x01 bold, 0x02 underline, 0x04 italic, 0x08 superscript, 0x10 subscript
  uint8_t rtFlag;
  uint8_t tabCount;
  uint8_t tabMode;    // kTabs*
  int32_t tabSource;  // where the TS command's arguments stand; -1 none
};

struct XySpacing {
  int16_t wordUnderline;  // 1: underline words only
  int16_t font;
  int16_t rule;        // SO_SPACING_*
  int32_t spaceAfter;  // twips
  uint8_t unused[4];
  int32_t lineHeight;  // half of the twips sent
};

struct Save {
  int32_t position;
  uint8_t blockFlags;    // kInBlock, kKindOwed
  uint8_t breakPending;  // a CO or EC to be read again after its paragraph's end
  XyFormat format;
  XyFormat held;  // taken by CT, made current by CO and EC
  XySpacing heldSpacing;
  int16_t subdocKind;
  int16_t subdocDetail;
  XySpacing spacing;
};
#pragma pack(pop)
static_assert(sizeof(XyFormat) == 20 && sizeof(XySpacing) == 18);
static_assert(sizeof(Save) == 86 && offsetof(Save, held) == 26 && offsetof(Save, heldSpacing) == 46 &&
              offsetof(Save, subdocKind) == 64 && offsetof(Save, spacing) == 68);

constexpr XyFormat DefaultFormat() {
  XyFormat f{};
  f.align = SO_ALIGN_LEFT;
  f.fontHalfPoints = 24;
  f.rightMargin = 78;
  f.tabCount = kMaxTabs;
  f.tabMode = kTabsDefault;
  f.tabSource = -1;
  return f;
}

constexpr XySpacing DefaultSpacing() {
  XySpacing s{};
  s.rule = SO_SPACING_EXACT;
  s.lineHeight = 120;
  return s;
}

// A tab list as columns and kinds (SO_TAB_*).
struct TabList {
  std::array<int16_t, kMaxTabs> columns{};
  std::array<uint8_t, kMaxTabs> kinds{};
  size_t count = 0;

  static TabList Default() {
    TabList t;
    for (size_t i = 0; i < kMaxTabs; ++i) {
      t.columns[i] = static_cast<int16_t>(8 * (i + 1));
      t.kinds[i] = SO_TAB_LEFT;
    }
    t.count = kMaxTabs;
    return t;
  }
};

constexpr uint16_t kAttrOrder[] = {SO_ATTR_BOLD,   SO_ATTR_UNDERLINE,   SO_ATTR_WORDUNDERLINE,
                                   SO_ATTR_ITALIC, SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT};
constexpr sf::FormatItem kResend[] = {sf::FormatItem::Spacing, sf::FormatItem::Margins, sf::FormatItem::Indents};
constexpr sf::FormatOrder kOrder{kAttrOrder, {}, kResend};
constexpr sf::FormatItem kBeforeTabs[] = {sf::FormatItem::Spacing, sf::FormatItem::Indents};
constexpr sf::FormatItem kSpacingItem[] = {sf::FormatItem::Spacing};
constexpr sf::FormatItem kIndentsItem[] = {sf::FormatItem::Indents};
constexpr sf::FormatItem kAlignItem[] = {sf::FormatItem::Align};
constexpr sf::FormatItem kAfterTabsNoAttrs[] = {sf::FormatItem::Align, sf::FormatItem::Font, sf::FormatItem::Size};

struct State {
  bool notaBene = false;
  XyFormat blockFormat = DefaultFormat();  // the format of the open block's start
  XySpacing blockSpacing = DefaultSpacing();
  uint8_t builtMode = kTabsDefault;  // of the list last built
  int32_t builtSource = -1;
  TabList tabs = TabList::Default();
  sf::Formatting fmt{kOrder};
};

using Doc = sf::Doc<Save, State>;

void Reset(Save& s, State& st) {
  s.blockFlags = 0;
  s.breakPending = 0;
  s.format = s.held = st.blockFormat = DefaultFormat();
  s.spacing = s.heldSpacing = st.blockSpacing = DefaultSpacing();
  s.subdocKind = 0;
  s.subdocDetail = 0;
  st.builtMode = kTabsDefault;
  st.builtSource = -1;
  st.tabs = TabList::Default();
}

// Units: value x numerator / denominator, to columns and to half-points.
struct Unit {
  char a, b;
  int32_t toColumns[2];
  int32_t toHalfPoints[2];
};
constexpr Unit kUnits[] = {{'I', 'N', {10, 1}, {144, 1}},       {'D', 'I', {1, 1}, {72, 5}},
                           {'P', 'I', {5, 3}, {24, 1}},         {'C', 'M', {500, 127}, {7200, 127}},
                           {'M', 'M', {50, 127}, {720, 127}},   {'C', 'I', {222, 125}, {15984, 625}},
                           {'D', 'D', {37, 250}, {552, 259}},   {'L', 'I', {5, 3}, {24, 1}},
                           {'P', 'T', {5, 36}, {2, 1}}};

enum class Target : uint8_t { Columns, HalfPoints };

// Arithmetic of the document's numbers: 32 bits, wrapping.
constexpr int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
constexpr int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Character numbers 16 to 67 after 0xFE.
constexpr uint8_t kNumbered[52] = {
    0x40, 0xF1, 0x40, 0x40, 0x40, 0x40, 0xF6, 0x40, 0xF8, 0x40, 0xFA, 0x40, 0x40, 0xFD, 0xFE, 0xFF, 0x9E, 0xCF,
    0xD1, 0xB7, 0xB8, 0xBE, 0xD3, 0xD4, 0xD6, 0xD5, 0x40, 0xB5, 0xD0, 0xD2, 0xD8, 0xD7, 0xC7, 0xB6, 0xBD, 0xDD,
    0xC6, 0xDE, 0xE0, 0x40, 0xF0, 0x40, 0xE2, 0xF2, 0xE3, 0x40, 0xF3, 0xE5, 0xE4, 0xF4, 0xE6, 0x40};

constexpr uint8_t NumberedChar(uint32_t n) {
  if (n >= 16 && n <= 67) return kNumbered[n - 16];
  switch (n) {
    case 123: return 0xED;
    case 126: return 0xEA;
    case 129: return 0xE1;
    case 142: return 0xAC;
    case 143: return 0xAB;
    case 145: return 0xFC;
    case 158: return 0xA9;
    default: return 0x40;
  }
}

// Nota Bene's own characters above 143 in hexadecimal escapes.
constexpr uint8_t NotaBeneChar(uint8_t c) {
  if (c == 0xBD) return 0x9B;
  if (c == 0xBE) return 0x9D;
  const bool at = c == 0x9B || c == 0x9D || c == 0x9E || c == 0xA9 || (c >= 0xB5 && c <= 0xB8) || c == 0xC6 ||
                  c == 0xC7 || (c >= 0xCF && c <= 0xD8) || c == 0xDD || c == 0xDE || c == 0xE0 ||
                  (c >= 0xE2 && c <= 0xE5) || (c >= 0xE7 && c <= 0xF0) || (c >= 0xF2 && c <= 0xF5) || c == 0xF7 ||
                  c == 0xF9 || c == 0xFB || c == 0xFC;
  return at ? uint8_t{0x40} : c;
}

constexpr bool Digit(int b) { return b >= '0' && b <= '9'; }
constexpr bool Letter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr int Upper(int b) { return b >= 'a' && b <= 'z' ? b - 32 : b; }
constexpr int HexDigit(int b) {
  if (Digit(b)) return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}
constexpr uint16_t Pair(int a, int b) { return static_cast<uint16_t>((a << 8) | b); }
constexpr uint16_t Pair(const char (&s)[3]) { return Pair(s[0], s[1]); }

// A number of a command's arguments.
struct Number {
  int32_t value = 0;
  bool relative = false;
  uint8_t kind = SO_TAB_LEFT;  // a tab list's R, C or D before the number
};

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    Prologue();
    for (;;) {
      const uint16_t end = ReadLine();
      if (EndLine(end)) return 0;
    }
  }

 private:
  int Get() { return sf::FilterStreamGetByte(s_); }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  void SeekTo(uint32_t at) { sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET); }

  // ---- settings ----------------------------------------------------------

  sf::FormatValues Wanted() const {
    const XyFormat f = v_.format;
    const XySpacing sp = v_.spacing;
    sf::FormatValues w;
    w.attrs = AttrBits(f.attrs, sp.wordUnderline != 0);
    w.font = static_cast<uint16_t>(sp.font);
    w.size = f.fontHalfPoints;
    w.align = f.justify != 0 ? uint16_t{SO_ALIGN_JUSTIFY} : static_cast<uint16_t>(f.align);
    const int32_t first = f.leftMargin + f.firstIndent;
    const int32_t rest = f.leftMargin + f.leftIndent;
    const int32_t right = std::max({int32_t{f.rightMargin}, first, rest});
    w.leftIndent = rest * kColumnTwips;
    w.rightIndent = kPageTwips - right * kColumnTwips;
    w.firstIndent = first * kColumnTwips;
    w.spacingRule = static_cast<uint16_t>(sp.rule);
    w.lineSpacing = Mul(2, sp.lineHeight);
    w.spaceBefore = 0;
    w.spaceAfter = sp.spaceAfter;
    w.leftMargin = 0;
    w.rightMargin = kPageTwips;
    return w;
  }

  static uint32_t AttrBits(uint8_t attrs, bool words) {
    uint32_t bits = 0;
    if (attrs & 0x01) bits |= sf::AttrBit(SO_ATTR_BOLD);
    if (attrs & 0x02) bits |= sf::AttrBit(words ? SO_ATTR_WORDUNDERLINE : SO_ATTR_UNDERLINE);
    if (attrs & 0x04) bits |= sf::AttrBit(SO_ATTR_ITALIC);
    if (attrs & 0x08) bits |= sf::AttrBit(SO_ATTR_SUPERSCRIPT);
    if (attrs & 0x10) bits |= sf::AttrBit(SO_ATTR_SUBSCRIPT);
    return bits;
  }

  void SendItems(std::span<const sf::FormatItem> items) { st_.fmt.Send(out_, Wanted(), items); }
  void SendSpacing() { SendItems(kSpacingItem); }
  void SendIndents() { SendItems(kIndentsItem); }
  void SendAlign() { SendItems(kAlignItem); }
  // The attributes that went off first, then those that came on.
  void SendAttrs() {
    const uint32_t wanted = Wanted().attrs;
    st_.fmt.Attrs(out_, wanted & st_.fmt.sent().attrs);
    st_.fmt.Attrs(out_, wanted);
  }

  void SendTabs(bool always) {
    std::array<SoTabStop, kMaxTabs> stops{};
    for (size_t i = 0; i < st_.tabs.count; ++i) {
      stops[i].type = st_.tabs.kinds[i];
      stops[i].alignChar = '.';
      stops[i].leaderChar = 0;
      stops[i].position = st_.tabs.columns[i] * kColumnTwips;
    }
    const std::span<const SoTabStop> list(stops.data(), st_.tabs.count);
    if (always) {
      st_.fmt.SendTabs(out_, list);
    } else {
      st_.fmt.Tabs(out_, list);
    }
  }

  // Everything that differs from what the host holds, in the commit order.
  void SendChanges() {
    SendItems(kBeforeTabs);
    SendTabs(false);
    SendItems(kAfterTabsNoAttrs);
    SendAttrs();
  }

  // The list of the current tab mode and source, when it is not the one
  // last built; the stream is where it was afterwards.
  void RebuildTabs() {
    const XyFormat f = v_.format;
    if (f.tabMode == st_.builtMode && f.tabSource == st_.builtSource) return;
    if (f.tabMode == kTabsListed) {
      const uint32_t at = Tell();
      if (f.tabSource >= 0 && sf::FilterStreamSeek(s_, f.tabSource, HOSTSEEK_SET) == 0) {
        ParseTabList(Get());
      }
      SeekTo(at);
    } else {
      st_.tabs = f.tabMode == kTabsNone ? TabList{} : TabList::Default();
    }
    st_.builtMode = f.tabMode;
    st_.builtSource = f.tabSource;
  }

  void SendKind() {
    v_.blockFlags = static_cast<uint8_t>(v_.blockFlags & ~kKindOwed);
    out_.SetSubdocType(static_cast<uint16_t>(v_.subdocKind), static_cast<uint16_t>(v_.subdocDetail));
  }

  void Prologue() {
    RebuildTabs();
    if ((v_.blockFlags & kKindOwed) != 0) SendKind();
    const sf::FormatValues w = Wanted();
    st_.fmt.BeginRead(out_, w);
    SendTabs(true);
    st_.fmt.SendAlways(out_, w, kAfterTabsNoAttrs);
    st_.fmt.Attrs(out_, w.attrs);
  }

  // ---- lines -------------------------------------------------------------

  // Reads to the end of a line; gives the break that ends it.
  uint16_t ReadLine() {
    for (;;) {
      const int b = Get();
      switch (b) {
        case kEnd:
        case 26: return EndOfData(b);
        case 9: out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
        case 10: return SO_BREAK_PARAGRAPH;
        case 13: break;
        case 0x7E: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
        case kOpen:
          if (const uint16_t end = Command(); end != 0) return end;
          break;
        case kClose:
          if ((v_.blockFlags & kInBlock) != 0) return SO_BREAK_SUBDOCEND;
          break;
        case 0xFA: out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT); break;
        case 0xFE: CharacterNumber(); break;
        case 0xFF: HexEscape(); break;
        default: out_.EmitChar(static_cast<uint16_t>(b)); break;
      }
    }
  }

  // The end of the data, or a 26: inside a block the block ends first and
  // the end is read again after it.
  uint16_t EndOfData(int b) {
    if ((v_.blockFlags & kInBlock) == 0) return SO_BREAK_EOF;
    if (b != kEnd) SeekTo(Tell() - 1);
    return SO_BREAK_SUBDOCEND;
  }

  // The break of a line's end; true when the read ends.
  bool EndLine(uint16_t code) {
    switch (code) {
      case SO_BREAK_EOF: out_.Break(SO_BREAK_EOF, 0); return true;
      case SO_BREAK_SUBDOCBEGIN:
        if (sf::Stop(d_, code, [](Save&) {})) return true;
        // Sent here, so no longer owed: the SaveData at the block's later
        // breaks is the same whether the host stopped here or not.
        SendKind();
        return false;
      case SO_BREAK_SUBDOCEND:
        if (sf::Stop(d_, code, [this](Save& s) { EndBlock(s); })) return true;
        EndBlock(v_);
        RebuildTabs();
        SendChanges();
        return false;
      default: return sf::Stop(d_, code, [](Save&) {});
    }
  }

  // The format and spacing of the block's start are current again.
  void EndBlock(Save& s) const {
    s.format = st_.blockFormat;
    s.spacing = st_.blockSpacing;
    s.blockFlags = 0;
  }

  // A header, footer or note; 0 when one is open already (the command is
  // then skipped).
  uint16_t StartBlock(int16_t kind, int16_t detail) {
    if ((v_.blockFlags & kInBlock) != 0) {
      SkipRest(Get());
      return 0;
    }
    st_.blockFormat = v_.format;
    st_.blockSpacing = v_.spacing;
    v_.blockFlags = kInBlock | kKindOwed;
    v_.subdocKind = kind;
    v_.subdocDetail = detail;
    return SO_BREAK_SUBDOCBEGIN;
  }

  // 0xFE and a 16-bit character number.
  void CharacterNumber() {
    const uint32_t after = Tell();
    const int lo = Get();
    const int hi = lo == kEnd ? kEnd : Get();
    if (lo != kEnd && hi != kEnd) {
      const uint32_t n = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 8);
      if (n <= 525) {
        out_.EmitChar(NumberedChar(n));
        return;
      }
    }
    out_.EmitChar(0xFE);
    // XyWrite reads the two bytes again as text; Nota Bene drops them.
    if (!st_.notaBene || hi == kEnd) SeekTo(after + (st_.notaBene && lo != kEnd ? 1 : 0));
  }

  // 0xFF and two characters.
  void HexEscape() {
    const int a = Get();
    if (a == kEnd) return;
    const int b = Get();
    if (b == kEnd) return;
    if (a == '2' && b == '0') {
      out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
      return;
    }
    if (a == '2' && b == 'D') {
      out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT);
      return;
    }
    const int hi = HexDigit(a), lo = HexDigit(b);
    if (hi < 0 || lo < 0) return;
    uint8_t code = static_cast<uint8_t>(hi * 16 + lo);
    if (code == 0xFF) return;
    if (st_.notaBene && code > 143) code = NotaBeneChar(code);
    out_.EmitChar(code);
  }

  // ---- commands ----------------------------------------------------------

  // Skips a command's rest from the byte b up to its closing 0xAF, counting
  // nested pairs; the end of the data ends it.
  void SkipRest(int b) {
    for (int depth = 0;; b = Get()) {
      if (b == kEnd) return;
      if (b == kOpen) {
        ++depth;
      } else if (b == kClose) {
        if (depth == 0) return;
        --depth;
      }
    }
  }

  // One number from its first byte b; false when b begins none. `next` is
  // the byte after it (its unit included).
  bool ReadNumber(int b, Target target, int32_t scale, bool scaled, Number& n, int& next) {
    n = Number{};
    bool negative = false;
    if (b == '+' || b == '-') {
      n.relative = true;
      negative = b == '-';
      b = Get();
    }
    if (!Digit(b) && b != '.') {
      next = b;
      return false;
    }
    uint32_t whole = 0;
    for (; Digit(b); b = Get()) whole = whole * 10 + static_cast<uint32_t>(b - '0');
    int32_t hundredths = 0;
    if (b == '.') {
      b = Get();
      for (int kept = 0; Digit(b); b = Get(), ++kept) {
        if (kept == 0) hundredths = 10 * (b - '0');
        if (kept == 1) hundredths += b - '0';
      }
    }
    int32_t value = Wrap(whole);
    if (scaled) value = Add(Mul(value, scale), Mul(hundredths, scale) / 100);
    if (Letter(b)) {
      const int c = Get();
      const Unit* unit = nullptr;
      for (const Unit& u : kUnits) {
        if (Upper(b) == u.a && Upper(c) == u.b) unit = &u;
      }
      if (unit == nullptr) {
        next = c;  // not a unit: the arguments end here
        n.value = negative ? Wrap(0u - static_cast<uint32_t>(value)) : value;
        return true;
      }
      const int32_t* r = target == Target::Columns ? unit->toColumns : unit->toHalfPoints;
      value = Add(Mul(Wrap(whole), r[0]) / r[1], Mul(hundredths, r[0]) / r[1] / 100);
      b = Get();
    }
    n.value = negative ? Wrap(0u - static_cast<uint32_t>(value)) : value;
    next = b;
    return true;
  }

  // Up to `max` numbers separated by ','; the rest of the command is
  // skipped. Gives how many were read.
  size_t ReadNumbers(std::span<Number> out, Target target, int32_t scale = 0, bool scaled = false) {
    size_t count = 0;
    int b = Get();
    for (;;) {
      Number n;
      int next = kEnd;
      if (!ReadNumber(b, target, scale, scaled, n, next)) {
        SkipRest(next);
        return count;
      }
      if (count < out.size()) out[count++] = n;
      if (next != ',') {
        SkipRest(next);
        return count;
      }
      b = Get();
    }
  }

  // One number for a setting: the new value, relative ones added to cur;
  // false when the command gave none.
  bool Setting(int32_t cur, int32_t& value, Target target, int32_t scale = 0, bool scaled = false) {
    std::array<Number, 1> n;
    if (ReadNumbers(n, target, scale, scaled) == 0) return false;
    value = n[0].relative ? Add(cur, n[0].value) : n[0].value;
    return true;
  }

  // A TS list from its first byte; the stream is after the byte that ended it.
  void ParseTabList(int b) {
    const TabList old = st_.tabs;
    TabList list;
    bool ending = false;  // a value out of range ended the list
    for (;;) {
      uint8_t kind = SO_TAB_LEFT;
      if (b == 'R' || b == 'C' || b == 'D') {
        kind = b == 'R' ? SO_TAB_RIGHT : b == 'C' ? SO_TAB_CENTER : SO_TAB_DECIMAL;
        b = Get();
      }
      Number n;
      int next = kEnd;
      if (!ReadNumber(b, Target::Columns, 0, false, n, next)) {
        SkipRest(next);
        break;
      }
      if (!ending && list.count < kMaxTabs) {
        const int32_t base = n.relative && list.count < old.count ? old.columns[list.count] : 0;
        const int32_t column = n.relative ? Add(base, n.value) : n.value;
        if (column < 0 || column > 255) {
          ending = true;
        } else {
          list.columns[list.count] = static_cast<int16_t>(column);
          list.kinds[list.count] = kind;
          ++list.count;
        }
      }
      if (next != ',') {
        SkipRest(next);
        break;
      }
      b = Get();
    }
    st_.tabs = list;
  }

  // After 0xAE; gives the break that ends the line, or 0.
  uint16_t Command() {
    const uint32_t at = Tell() - 1;
    const int a = Get();
    if (a == kEnd || a == kClose) return 0;
    const int b = Get();
    if (b == kEnd || b == kClose) return 0;
    XyFormat f = v_.format;
    XySpacing sp = v_.spacing;
    int32_t value = 0;
    switch (Pair(a, b)) {
      case Pair("AL"): {
        const int c = Get();
        sp.rule = c == '0' ? SO_SPACING_LINES : SO_SPACING_EXACT;
        v_.spacing = sp;
        SkipRest(c == '0' ? Get() : c);
        SendSpacing();
        return 0;
      }
      case Pair("CO"):
      case Pair("EC"):
        if (v_.breakPending == 0) {
          v_.breakPending = 1;
          SeekTo(at);
          return SO_BREAK_PARAGRAPH;
        }
        v_.breakPending = 0;
        SkipRest(Get());
        Commit();
        return 0;
      case Pair("CT"):
        v_.held = v_.format;
        v_.heldSpacing = v_.spacing;
        SkipRest(Get());
        return SO_BREAK_PARAGRAPH;
      case Pair("DA"): return Special(SO_SPECIAL_DATE);
      case Pair("PG"): return Special(SO_SPECIAL_PAGEBREAK);
      case Pair("PN"): return Special(SO_SPECIAL_PAGENUMBER);
      case Pair("TM"): return Special(SO_SPECIAL_TIME);
      case Pair("FC"): return Align(SO_ALIGN_CENTER, f.justify);
      case Pair("FL"): return Align(SO_ALIGN_LEFT, f.justify);
      case Pair("FR"): return Align(SO_ALIGN_RIGHT, f.justify);
      case Pair("JU"): return Align(f.align, 1);
      case Pair("NJ"): return Align(f.align, 0);
      case Pair("FN"): return StartBlock(SO_SUBDOC_FOOTNOTE, 1);
      case Pair("RF"): return StartBlock(SO_SUBDOC_FOOTER, v_.subdocDetail);
      case Pair("RH"): return StartBlock(SO_SUBDOC_HEADER, v_.subdocDetail);
      case Pair("IP"): {
        std::array<Number, 2> n;
        const size_t count = ReadNumbers(n, Target::Columns);
        if (count == 0) return 0;
        f.firstIndent = static_cast<int16_t>(n[0].relative ? Add(f.firstIndent, n[0].value) : n[0].value);
        const int32_t rest = count > 1 ? n[1].value : 0;
        f.leftIndent = static_cast<int16_t>(count > 1 && n[1].relative ? Add(f.leftIndent, rest) : rest);
        v_.format = f;
        SendIndents();
        return 0;
      }
      case Pair("LL"):
        if (Setting(sp.spaceAfter, value, Target::HalfPoints, 240, true)) {
          sp.spaceAfter = value;
          v_.spacing = sp;
          SendSpacing();
        }
        return 0;
      case Pair("LS"):
        if (Setting(sp.lineHeight, value, Target::HalfPoints, 120, true)) {
          sp.lineHeight = value;
          v_.spacing = sp;
          SendSpacing();
        }
        return 0;
      case Pair("LM"):
        if (Setting(f.leftMargin, value, Target::Columns)) {
          f.leftMargin = static_cast<int16_t>(value < 0 || value > 255 ? 0 : value);
          v_.format = f;
          SendIndents();
        }
        return 0;
      case Pair("RM"):
        if (Setting(f.rightMargin, value, Target::Columns)) {
          // Out of range: the margin stays as it was.
          if (value == 0) f.rightMargin = 77;
          if (value > 0 && value <= 255) f.rightMargin = static_cast<int16_t>(value);
          v_.format = f;
          SendIndents();
        }
        return 0;
      case Pair("MD"): Mode(); return 0;
      case Pair("PT"):
        if (Setting(sp.font, value, Target::Columns)) {
          sp.font = static_cast<int16_t>(value);
          v_.spacing = sp;
          st_.fmt.Font(out_, static_cast<uint16_t>(sp.font));
        }
        return 0;
      case Pair("RT"):
        if (Setting(0, value, Target::Columns)) {
          f.rtFlag = value == 1 ? 1 : 0;
          v_.format = f;
          SendTabs(false);
        }
        return 0;
      case Pair("SN"): SkipRest(Get()); return SO_BREAK_PARAGRAPH;
      case Pair("SZ"):
        if (Setting(f.fontHalfPoints, value, Target::HalfPoints, 0, true)) {
          f.fontHalfPoints = static_cast<uint8_t>(value >= 256 ? 240 : value <= 0 ? 24 : value);
          v_.format = f;
          st_.fmt.Size(out_, f.fontHalfPoints);
        }
        return 0;
      case Pair("TC"): return TabMode(kTabsNone, 0, -1);
      case Pair("TR"): return TabMode(kTabsDefault, kMaxTabs, -1);
      case Pair("TS"): {
        const uint32_t source = Tell();
        ParseTabList(Get());
        f.tabMode = kTabsListed;
        f.tabSource = static_cast<int32_t>(source);
        f.tabCount = static_cast<uint8_t>(st_.tabs.count);
        v_.format = f;
        st_.builtMode = f.tabMode;
        st_.builtSource = f.tabSource;
        SendTabs(false);
        return 0;
      }
      case Pair("UL"): {
        const int c = Get();
        if (c == kEnd || c == kClose) return 0;
        sp.wordUnderline = (c & 0x02) != 0 ? 1 : 0;
        v_.spacing = sp;
        SkipRest(Get());
        SendAttrs();
        return 0;
      }
      default: SkipRest(Get()); return 0;
    }
  }

  uint16_t Special(uint16_t code) {
    SkipRest(Get());
    out_.EmitSpecial(code, SO_CLASS_TEXT);
    return 0;
  }

  uint16_t Align(int16_t align, uint8_t justify) {
    XyFormat f = v_.format;
    f.align = align;
    f.justify = justify;
    v_.format = f;
    SkipRest(Get());
    SendAlign();
    return 0;
  }

  uint16_t TabMode(uint8_t mode, uint8_t count, int32_t source) {
    XyFormat f = v_.format;
    f.tabMode = mode;
    f.tabCount = count;
    f.tabSource = source;
    v_.format = f;
    SkipRest(Get());
    RebuildTabs();
    SendTabs(false);
    return 0;
  }

  // MD: an optional sign and two letters.
  void Mode() {
    struct Row {
      char a, b;
      uint8_t bits;
    };
    static constexpr Row kModes[] = {{'B', 'O', 0x01}, {'B', 'U', 0x03}, {'B', 'I', 0x05}, {'B', 'R', 0x05},
                                     {'F', 'R', 0x04}, {'F', 'U', 0x02}, {'I', 'T', 0x04}, {'N', 'M', 0x00},
                                     {'R', 'V', 0x04}, {'S', 'D', 0x10}, {'S', 'O', 0x01}, {'S', 'U', 0x08},
                                     {'U', 'L', 0x02}};
    int c = Get();
    const int sign = c == '+' || c == '-' ? c : 0;
    if (sign != 0) c = Get();
    if (c == kEnd || c == kClose) return;
    const int c2 = Get();
    if (c2 == kEnd || c2 == kClose) return;
    SkipRest(Get());
    for (const Row& r : kModes) {
      if (r.a != c || r.b != c2) continue;
      XyFormat f = v_.format;
      f.attrs = sign == '+' ? static_cast<uint8_t>(f.attrs | r.bits)
                : sign == '-' ? static_cast<uint8_t>(f.attrs & ~r.bits)
                              : r.bits;
      v_.format = f;
      SendAttrs();
      return;
    }
  }

  // CO and EC read again: the held copies become current; what changed goes
  // out in the commit order.
  void Commit() {
    v_.format = v_.held;
    v_.spacing = v_.heldSpacing;
    RebuildTabs();
    SendChanges();
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 86;
  static constexpr uint16_t kPrivateDataSize = 295;
  static constexpr uint16_t kValue3 = 164;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kXyWriteId, FILECLASS_WORDPROCESSOR, "XyWrite / Nota Bene", CHARSET_PC},
      {kNotaBeneId, FILECLASS_WORDPROCESSOR, "XyWrite / Nota Bene", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:36:14";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = notabene::State;
  using Doc = notabene::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
    const bool notaBene = fileId == kNotaBeneId;
    sf::FillOpenInfo(info, kFileTypes[notaBene ? 1 : 0], CHARSET_PC);
    d.state = State{};
    d.state.notaBene = notaBene;
    d.save = Save{};
    Reset(d.save, d.state);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // A place inside a block needs the format of the block's start: the
  // document is read again silently up to it.
  static int16_t Seek(Doc& d) {
    const int32_t position = d.save.position;
    if ((d.save.blockFlags & kInBlock) != 0) {
      const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) {
        Reset(doc.save, doc.state);
        doc.save.position = 0;
        return sf::FilterStreamSeek(doc.fs(), 0, HOSTSEEK_SET) == 0;
      });
      if (end != sf::ReplayEnd::Reached) {
        d.state.blockFormat = DefaultFormat();
        d.state.blockSpacing = DefaultSpacing();
      }
    }
    return sf::FilterStreamSeek(d.fs(), position, HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace notabene

SF_DEFINE_FILTER(notabene::Traits)
