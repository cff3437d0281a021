// The read: the text chain's bytes as characters and tokens.
//
// A read sends the whole state (margins, indents, tab stops, alignment,
// attributes, size, spacing, font), then paragraphs up to the first break
// the host stops at. Within a read:
//
//   formatPending  a style token met inside a paragraph: the next
//                  paragraph's start sends the style's format
//   alignPending   an alignment token gave the alignment back to the
//                  style: it goes out after the next character
//   paraStart      no character of the paragraph has been sent yet
//
// None of them outlives the read: at a stop the SaveData holds the style,
// the toggles and the alignment override, from which the next read's start
// sends the same. The font of a pending format is the one the next
// paragraph has, so the stop records it.
#include <algorithm>

#include "sf/stop.hpp"
#include "wordstarwin.hpp"

namespace wordstarwin {
namespace {

// The total length of the token a control code begins.
constexpr uint8_t kTokenLength[32] = {1, 3, 4, 3, 4, 3, 3, 4, 4, 1, 1, 1, 1, 3, 1, 3,
                                      1, 1, 1, 1, 1, 6, 6, 3, 5, 5, 6, 5, 4, 1, 4, 3};

constexpr uint8_t kGroupA = 25, kGroupB = 30, kStyleToken = 28;

struct AttrBit {
  uint8_t bit;
  uint16_t attr;
};
constexpr AttrBit kToggleAttrs[] = {{kBold, SO_ATTR_BOLD},
                                    {kItalic, SO_ATTR_ITALIC},
                                    {kStrike, SO_ATTR_STRIKEOUT},
                                    {kUnderline, SO_ATTR_UNDERLINE},
                                    {kDouble, SO_ATTR_DOUBLEUNDERLINE}};

enum class End : uint8_t { None, Text, Broken };

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), out_(d.out) {}

  int16_t Run() {
    Attach(d_);
    SeekTo(d_, v_.position);
    SendState();
    for (;;) {
      BeginParagraph();
      const uint16_t code = Paragraph();
      if (code == SO_BREAK_EOF) {
        sf::Stop(d_, SO_BREAK_EOF, [this](Save& s) { s.position = st_.reader.Tell(); });
        return 0;
      }
      LookForStyle();
      const uint16_t font = formatPending_ ? st_.loaded.font : v_.font;
      if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [this, font](Save& s) {
            s.position = st_.reader.Tell();
            s.font = font;
          })) {
        return 0;
      }
    }
  }

 private:
  // ---- bytes ----

  int Byte() {
    if (end_ != End::None) return -1;
    const int c = ReadTextByte(d_);
    if (c >= 0) return c;
    end_ = c == kTextEnd ? End::Text : End::Broken;
    return -1;
  }
  uint8_t Value() {
    const int c = Byte();
    return c < 0 ? uint8_t{0} : static_cast<uint8_t>(c);
  }
  void Drop(int n) {
    for (int i = 0; i < n && end_ == End::None; ++i) Byte();
  }

  // ---- the state in force ----

  uint8_t Wanted() const { return static_cast<uint8_t>((v_.effective ^ v_.toggles) & kCharBits); }

  void Attr(uint16_t attr, bool on) { st_.fmt.Attr(out_, attr, on); }

  // LegacyEmitAttributes: what is no longer wanted off, then what is on.
  void EmitAttributes() {
    const uint8_t wanted = Wanted();
    for (const AttrBit& a : kToggleAttrs) {
      if ((wanted & a.bit) == 0) Attr(a.attr, false);
    }
    if (v_.superDepth == 0) Attr(SO_ATTR_SUPERSCRIPT, false);
    if (v_.subDepth == 0) Attr(SO_ATTR_SUBSCRIPT, false);
    for (const AttrBit& a : kToggleAttrs) {
      if ((wanted & a.bit) != 0) Attr(a.attr, true);
    }
    if (v_.superDepth > 0) Attr(SO_ATTR_SUPERSCRIPT, true);
    if (v_.subDepth > 0) Attr(SO_ATTR_SUBSCRIPT, true);
  }

  // LegacyEmitTabStops: the style's entries with a kind.
  void EmitTabStops() {
    const Style& s = st_.loaded;
    out_.BeginTabStops();
    for (uint8_t i = 0; i < s.tabCount; ++i) {
      const uint8_t kind = s.tabKind[i];
      if (kind == 0) continue;
      SoTabStop stop{};
      const uint8_t low = kind & 0x0F, high = kind >> 4;
      stop.type = low == 2 ? SO_TAB_RIGHT : low == 3 ? SO_TAB_CENTER : low == 4 ? SO_TAB_DECIMAL : SO_TAB_LEFT;
      stop.alignChar = '.';
      stop.leaderChar = high == 1 ? '.' : high == 2 ? '_' : 0;
      stop.position = 2 * static_cast<int32_t>(s.tabPos[i]);
      out_.DefineTabStop(stop);
    }
    out_.EndTabStops();
  }

  uint16_t Size() const { return v_.sizeOverride != 0 ? v_.sizeOverride : st_.loaded.size; }
  uint16_t Alignment() const { return (v_.toggles & kAlignOverride) != 0 ? v_.alignOverride : st_.loaded.align; }
  void Indents() {
    const Style& s = st_.loaded;
    out_.SetParaIndents(2 * s.leftIndent, 2 * s.rightIndent, 2 * s.firstIndent);
  }
  void Spacing() {
    const Style& s = st_.loaded;
    out_.SetParaSpacing(SO_SPACING_LINES, s.lineSpacing, s.spaceBefore, s.spaceAfter);
  }

  // The read's start.
  void SendState() {
    st_.fmt.BeginRead(out_, sf::FormatValues{});
    out_.SetMargins(2 * st_.leftMargin, 2 * st_.rightEdge);
    Indents();
    EmitTabStops();
    st_.fmt.Forget(sf::FormatItem::Align);
    st_.fmt.Align(out_, Alignment());
    EmitAttributes();
    out_.SetFontHeight(Size());
    Spacing();
    out_.SelectFont(v_.font);
  }

  // The style's paragraph format (a style met before the paragraph's text).
  void SendFormat() {
    const Style& s = st_.loaded;
    Indents();
    EmitTabStops();
    if ((v_.toggles & kAlignOverride) == 0) {
      st_.fmt.Align(out_, s.align);
      alignPending_ = false;
    }
    EmitAttributes();
    if (v_.sizeOverride == 0) out_.SetFontHeight(s.size);
    out_.SelectFont(s.font);
    v_.font = s.font;
    Spacing();
    formatPending_ = false;
  }

  void BeginParagraph() {
    if (formatPending_) SendFormat();
    if (alignPending_) st_.fmt.Align(out_, v_.alignOverride);
    paraStart_ = true;
  }

  // ---- the paragraph ----

  // The tokens up to the paragraph's end: the break that ends it.
  uint16_t Paragraph() {
    for (;;) {
      const int c = Byte();
      if (c < 0) {
        // The page's text has ended (or broken off).
        const int next = end_ == End::Broken ? 1 : NextPage(d_);
        end_ = End::None;
        if (next == 0) return SO_BREAK_PARAGRAPH;
        if (next == 1) out_.ReportError(SO_ERROR_TRUNCATED);
        return SO_BREAK_EOF;
      }
      if (c >= 32) {
        out_.EmitChar(static_cast<uint16_t>(c));
        paraStart_ = false;
      } else if (Token(static_cast<uint8_t>(c))) {
        return SO_BREAK_PARAGRAPH;
      }
      // The alignment given back goes out after the character that follows.
      if (alignPending_ && !paraStart_ && c != 23) {
        st_.fmt.Align(out_, v_.alignOverride);
        alignPending_ = false;
      }
    }
  }

  void Special(uint16_t code) {
    out_.EmitSpecial(code, SO_CLASS_TEXT);
    paraStart_ = false;
  }

  // A toggle back to the style's setting (the bits given).
  void Restore(uint8_t bits) {
    v_.toggles = static_cast<uint8_t>(v_.toggles & ~bits);
    v_.mask = static_cast<uint8_t>(v_.mask & ~bits);
    v_.effective = static_cast<uint8_t>((v_.effective & ~bits) | (st_.loaded.attrs & bits));
  }
  void Toggle(uint8_t bit) {
    v_.toggles ^= bit;
    v_.mask |= bit;
  }
  void SendBit(uint8_t bit, uint16_t attr) { Attr(attr, (Wanted() & bit) != 0); }

  // One control token; true at a paragraph's end.
  bool Token(uint8_t code) {
    switch (code) {
      case 16:
      case 17: return true;
      case 1: {
        const uint8_t font = Value();
        Drop(1);
        v_.font = font;
        out_.SelectFont(font);
        return false;
      }
      case 2: {
        const uint16_t low = Value();
        const auto size = static_cast<uint16_t>(low | (Value() << 8));
        Drop(1);
        v_.sizeOverride = static_cast<uint16_t>(size / 5);
        out_.SetFontHeight(Size());
        return false;
      }
      case 3: {
        const uint8_t value = Value();
        Drop(1);
        if (value == 2) Toggle(kItalic);
        if (value == 0) Restore(kItalic);
        SendBit(kItalic, SO_ATTR_ITALIC);
        return false;
      }
      case 4: {
        const uint8_t a = Value(), b = Value();
        Drop(1);
        if (a == 0xFF && b == 0xFF) {
          Restore(kBold);
        } else {
          Toggle(kBold);
        }
        SendBit(kBold, SO_ATTR_BOLD);
        return false;
      }
      case 5: Script(Value()); Drop(1); return false;
      case 6: {
        const uint8_t value = Value();
        Drop(1);
        if (value == 2) {
          Toggle(kUnderline);
          v_.toggles = static_cast<uint8_t>(v_.toggles & ~kDouble);
        } else if (value == 3) {
          Toggle(kDouble);
          v_.toggles = static_cast<uint8_t>(v_.toggles & ~kUnderline);
        } else if (value == 0) {
          Restore(kUnderline | kDouble);
        }
        const uint8_t wanted = Wanted();
        if ((wanted & kUnderline) == 0) Attr(SO_ATTR_UNDERLINE, false);
        if ((wanted & kDouble) == 0) Attr(SO_ATTR_DOUBLEUNDERLINE, false);
        if ((wanted & kUnderline) != 0) Attr(SO_ATTR_UNDERLINE, true);
        if ((wanted & kDouble) != 0) Attr(SO_ATTR_DOUBLEUNDERLINE, true);
        return false;
      }
      case 9: Special(SO_SPECIAL_HARDHYPHEN); return false;
      case 10:
      case 11: Special(SO_SPECIAL_SOFTHYPHEN); return false;
      case 13: {
        const uint8_t value = Value();
        Drop(1);
        if (value != 0) {
          Toggle(kStrike);
        } else {
          Restore(kStrike);
        }
        SendBit(kStrike, SO_ATTR_STRIKEOUT);
        return false;
      }
      case 14: Special(SO_SPECIAL_TAB); return false;
      case 15: {
        const uint8_t value = Value();
        Drop(1);
        if (value == 2) {
          Special(SO_SPECIAL_HARDSPACE);
        } else {
          out_.EmitChar(' ');
          paraStart_ = false;
        }
        return false;
      }
      case 18: out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); return false;
      case 19:
      case 20:
        out_.EmitChar(code == 19 ? ',' : '.');
        paraStart_ = false;
        return false;
      case 23: Alignment(Value()); Drop(1); return false;
      case kGroupA: Drop(4); SkipGroup(kGroupA); return false;
      case kGroupB: Drop(3); SkipGroup(kGroupB); return false;
      case kStyleToken: {
        const uint8_t style = Value();
        Drop(2);
        if (end_ == End::None) ChangeStyle(style, paraStart_);
        return false;
      }
      default: Drop(kTokenLength[code] - 1); return false;
    }
  }

  void Script(uint8_t value) {
    switch (value) {
      case 0:
        if (v_.superDepth < 255 && v_.superDepth++ == 0) Attr(SO_ATTR_SUPERSCRIPT, true);
        break;
      case 1:
        if (v_.subDepth < 255 && v_.subDepth++ == 0) Attr(SO_ATTR_SUBSCRIPT, true);
        break;
      case 0x81:
        if (v_.superDepth > 0 && --v_.superDepth == 0) Attr(SO_ATTR_SUPERSCRIPT, false);
        break;
      case 0x80:
        if (v_.subDepth > 0 && --v_.subDepth == 0) Attr(SO_ATTR_SUBSCRIPT, false);
        break;
      default: break;
    }
  }

  void Alignment(uint8_t value) {
    constexpr uint16_t kAligns[] = {SO_ALIGN_LEFT, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY, SO_ALIGN_CENTER};
    if (value < 4) {
      v_.alignOverride = kAligns[value];
      v_.toggles |= kAlignOverride;
      st_.fmt.Align(out_, v_.alignOverride);
    } else if (value == 4) {
      v_.toggles = static_cast<uint8_t>(v_.toggles & ~kAlignOverride);
      v_.alignOverride = st_.loaded.align;
      alignPending_ = true;
    }
  }

  // A style token: a defined style other than the current one is loaded;
  // its format goes out now at a paragraph's start, else at the next one.
  void ChangeStyle(uint8_t style, bool now) {
    if (style == v_.style || st_.styleOffset[style] < 0) return;
    v_.style = style;
    LoadStyle(d_, true);
    formatPending_ = true;
    if (now) SendFormat();
  }

  // LegacySkipGroup: a group runs to the next token of its code; inside,
  // the other group code opens a nested group (which the first code cannot
  // close), so the open groups alternate and a depth says which closes.
  void SkipGroup(uint8_t code) {
    const uint8_t other = code == kGroupA ? kGroupB : kGroupA;
    uint32_t depth = 1;
    while (depth > 0) {
      const int c = Byte();
      if (c < 0) return;
      if (c >= 32) continue;
      Drop(kTokenLength[c] - 1);
      const uint8_t closer = depth % 2 == 1 ? code : other;
      if (c == closer) {
        --depth;
      } else if (c == kGroupA || c == kGroupB) {
        ++depth;
      }
    }
  }

  // At a paragraph's end: a style token that follows is taken now (its
  // format is the next paragraph's); anything else is left for the next
  // paragraph.
  void LookForStyle() {
    const Save before = v_;
    const uint32_t at = st_.reader.Tell();
    const int c = Byte();
    if (c == kStyleToken) {
      const uint8_t style = Value();
      Drop(2);
      if (end_ == End::None) {
        if (style != v_.style && st_.styleOffset[style] >= 0) {
          v_.style = style;
          LoadStyle(d_, true);
          formatPending_ = true;
        }
        return;
      }
    }
    v_ = before;
    SeekTo(d_, at);
    end_ = End::None;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  End end_ = End::None;
  bool formatPending_ = false;
  bool alignPending_ = false;
  bool paraStart_ = true;
};

}  // namespace

int16_t ReadText(Doc& d) { return Reader(d).Run(); }

}  // namespace wordstarwin
