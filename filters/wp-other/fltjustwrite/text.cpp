// The read: characters of the text stream, each run of them after a token
// of the token stream.
//
// A read sends the margins, size, font and the attributes on; the first
// read after the section, and a style token that loads another style, the
// paragraph format of the loaded style (formatPending),
// then paragraphs up to the first break the host stops at. A character 13
// or a token of kind 14 or 15 ends a paragraph; a style token before a
// paragraph's first character gives that paragraph its format at once; the end of the last text or
// token record ends the document.
#include <algorithm>

#include "sf/stop.hpp"
#include "justwrite.hpp"

namespace justwrite {
namespace {

// Default tab stops after the style's own: at most this many, so that a
// tiny interval cannot turn a paragraph format into thousands of calls.
constexpr int kMaxDefaultStops = 16;

struct AttrBit {
  uint8_t bit;
  uint16_t attr;
};
constexpr AttrBit kAttrs[] = {{kBold, SO_ATTR_BOLD},           {kItalic, SO_ATTR_ITALIC},
                              {kUnderline, SO_ATTR_UNDERLINE}, {kStrike, SO_ATTR_STRIKEOUT},
                              {kSuper, SO_ATTR_SUPERSCRIPT},   {kSub, SO_ATTR_SUBSCRIPT}};

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), out_(d.out) {}

  int16_t Run() {
    Attach(d_);
    if (!st_.prepared) {
      sf::Stop(d_, SO_BREAK_EOF, [](Save&) {});
      return 0;
    }
    out_.SetMargins(st_.leftMargin, st_.rightEdge);
    out_.SetFontHeight(v_.size);
    out_.SelectFont(v_.font);
    for (const AttrBit& a : kAttrs) {
      if ((v_.attrs & a.bit) != 0) out_.SetCharAttr(a.attr, SO_ON);
    }
    // The paragraph format carries over a stop (the host's text model): a
    // read sends it when a section (also the one of a return to a place)
    // has just been announced, or a style changes.
    formatPending_ = st_.formatOwed;
    st_.formatOwed = false;
    for (;;) {
      if (formatPending_) SendFormat();
      const uint16_t code = Paragraph();
      st_.formatOwed = formatPending_;  // a style's format not yet sent goes out after the stop
      if (sf::Stop(d_, code, [this](Save& s) {
            s.text = st_.textIn.Mark();
            s.token = st_.tokenIn.Mark();
          })) {
        return 0;
      }
      st_.formatOwed = false;
    }
  }

 private:
  void SendFormat() {
    const Style& s = st_.loaded;
    out_.SetParaIndents(s.left, s.right, s.first);
    out_.SetParaAlign(s.align);
    out_.SetParaSpacing(SO_SPACING_LINES, s.lineSpacing * 120, s.before * 60, s.after * 60);
    EmitTabStops();
    formatPending_ = false;
  }

  // JustWriteEmitTabStops: the style's stops in rising order, then default
  // stops every tab interval up to the text's width.
  void EmitTabStops() {
    const Style& s = st_.loaded;
    out_.BeginTabStops();
    int32_t last = 0;
    for (uint8_t i = 0; i < s.tabCount; ++i) {
      const uint16_t word = s.tabs[i];
      const int32_t position = (word >> 4) * 8;
      if (position <= last) continue;
      const uint16_t type = word & 0x03;
      const uint16_t leader = (word >> 2) & 0x03;
      SoTabStop stop{};
      stop.type = type == 1 ? SO_TAB_CENTER : type == 2 ? SO_TAB_RIGHT : type == 3 ? SO_TAB_DECIMAL : SO_TAB_LEFT;
      stop.alignChar = '.';
      stop.leaderChar = leader == 1 ? '.' : leader == 2 ? '_' : 0;
      stop.position = position;
      out_.DefineTabStop(stop);
      last = position;
    }
    const int32_t interval = st_.tabInterval;
    if (interval != 0) {
      const int32_t width = st_.rightEdge - st_.leftMargin - s.right;
      int n = 0;
      for (int64_t at = (int64_t{last} / interval + 1) * interval; at < width && n < kMaxDefaultStops;
           at += interval, ++n) {
        SoTabStop stop{};
        stop.type = SO_TAB_LEFT;
        stop.alignChar = '.';
        stop.position = static_cast<int32_t>(at);
        out_.DefineTabStop(stop);
      }
    }
    out_.EndTabStops();
  }

  void Attr(uint8_t bit, uint16_t attr, bool on) {
    v_.attrs = static_cast<uint8_t>(on ? v_.attrs | bit : v_.attrs & ~bit);
    out_.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  }
  void OffIfOn(uint8_t bit, uint16_t attr) {
    if ((v_.attrs & bit) != 0) Attr(bit, attr, false);
  }

  // The paragraph's characters and tokens: the break that ends it.
  uint16_t Paragraph() {
    paraStart_ = true;
    for (;;) {
      while (v_.run == 0) {
        const Token t = ReadToken(d_);
        v_.run = t.run;
        if (t.kind >= 0) {
          v_.lastKind = static_cast<uint8_t>(t.kind);
          v_.lastValue = t.value;
        }
        const int ends = Act(t);
        if (ends != 0) return static_cast<uint16_t>(ends);
      }
      if (v_.run < 0) return SO_BREAK_EOF;
      const int c = st_.textIn.GetByte(st_.reader);
      --v_.run;
      if (c >= 32) {
        out_.EmitChar(static_cast<uint16_t>(c));
        paraStart_ = false;
      } else if (c == 13) {
        return SO_BREAK_PARAGRAPH;
      } else if (c == 5) {
        Field();
        paraStart_ = false;
      } else if (c < 0) {
        // This text record has ended: on in the next one.
        ++v_.run;
        ++v_.textEntry;
        if (v_.textEntry >= st_.textCount || !LoadTextRecord(d_)) {
          v_.run = -1;
          return SO_BREAK_EOF;
        }
      }
    }
  }

  void Field() {
    if (v_.lastKind != 48) return;
    switch (v_.lastValue) {
      case 2: out_.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT); break;
      case 4: out_.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT); break;
      case 7: out_.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT); break;
      default: break;
    }
  }

  // One token: 0, or the break that ends the paragraph.
  int Act(const Token& t) {
    switch (t.kind) {
      case -2:
      case -1:
        ++v_.tokenEntry;
        if (v_.tokenEntry < st_.tokenCount && LoadTokenRecord(d_)) {
          v_.run = 0;
          return 0;
        }
        v_.run = -1;
        return SO_BREAK_EOF;
      case 0: v_.run = t.run == 0xAA ? t.value : 0; return 0;
      case 14:
      case 15: return SO_BREAK_PARAGRAPH;
      case 16: out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); return 0;
      case 22: out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT); return 0;
      case 23: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); return 0;
      case 26: out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); return 0;
      case 42: out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); return 0;
      case 34: Attr(kBold, SO_ATTR_BOLD, t.value == 1); return 0;
      case 35: Attr(kItalic, SO_ATTR_ITALIC, t.value == 1); return 0;
      case 36: Attr(kUnderline, SO_ATTR_UNDERLINE, t.value == 1 || t.value == 2); return 0;
      case 39: Attr(kStrike, SO_ATTR_STRIKEOUT, t.value == 1); return 0;
      case 37:
        v_.font = t.value;
        out_.SelectFont(t.value);
        return 0;
      case 38: {
        const auto size = static_cast<uint16_t>(t.value / 5);
        v_.size = size == 0 ? uint16_t{24} : size;
        out_.SetFontHeight(v_.size);
        return 0;
      }
      case 41: Script(static_cast<int16_t>(t.value)); return 0;
      default: break;
    }
    if ((t.kind & 0x40) != 0) {
      v_.style = t.value;
      if (t.value != st_.loadedStyle) {
        LoadStyle(d_);
        formatPending_ = true;
        // Before the paragraph's first character it is this paragraph's.
        if (paraStart_) SendFormat();
      }
    }
    return 0;
  }

  void Script(int16_t value) {
    if (value == 1) {
      OffIfOn(kSub, SO_ATTR_SUBSCRIPT);
      Attr(kSuper, SO_ATTR_SUPERSCRIPT, true);
    } else if (value == -1 || value == 2) {
      OffIfOn(kSuper, SO_ATTR_SUPERSCRIPT);
      Attr(kSub, SO_ATTR_SUBSCRIPT, true);
    } else {
      OffIfOn(kSuper, SO_ATTR_SUPERSCRIPT);
      OffIfOn(kSub, SO_ATTR_SUBSCRIPT);
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  bool formatPending_ = false;
  bool paraStart_ = true;  // no character of the paragraph sent yet
};

}  // namespace

int16_t ReadText(Doc& d) { return Reader(d).Run(); }

}  // namespace justwrite
