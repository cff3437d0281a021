// The read: characters of the text stream, each run of them after a token
// of the token stream.
//
// A read sends the attributes that are on (the host keeps the rest over a
// stop); the first read after a section is announced (also the one of a
// return to a place) sends the margins, size and font first. Then
// paragraphs up to the first break the host stops at. A character 13 or a
// token of kind 14 or 15 ends a paragraph; the end of the last text or
// token record ends the document.
//
// The paragraph format of the loaded style is owed after a section and
// after a style token that loads another style (formatPending_, carried
// over a stop); it goes out right before the first content of a paragraph
// (a character, a field, a special, or the paragraph's end), so a style
// token before a paragraph's first character gives that paragraph its
// format, and a run of style tokens sends one format.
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
    if (st_.announced) {
      out_.SetMargins(st_.leftMargin, st_.rightEdge);
      out_.SetFontHeight(v_.size);
      out_.SelectFont(v_.font);
    }
    for (const AttrBit& a : kAttrs) {
      if ((v_.attrs & a.bit) != 0) out_.SetCharAttr(a.attr, SO_ON);
    }
    formatPending_ = st_.announced || st_.formatOwed;
    st_.announced = st_.formatOwed = false;
    for (;;) {
      const uint16_t code = Paragraph();
      st_.formatOwed = formatPending_;  // a format not yet sent goes out after the stop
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

  // Before a paragraph's first content: the format owed.
  void Content() {
    if (!paraStart_) return;
    paraStart_ = false;
    if (formatPending_) SendFormat();
  }

  // The field a token leaves for a following character 5.
  static uint8_t FieldOf(const Token& t) {
    if (t.kind != 48) return 0;
    switch (t.value) {
      case 2: return kFieldPage;
      case 4: return kFieldTime;
      case 7: return kFieldDate;
      default: return 0;
    }
  }

  // The paragraph's characters and tokens: the break that ends it.
  uint16_t Paragraph() {
    paraStart_ = true;
    for (;;) {
      while (v_.run == 0) {
        const Token t = ReadToken(d_);
        v_.run = t.run;
        if (t.kind >= 0) v_.attrs = static_cast<uint8_t>((v_.attrs & ~kFieldMask) | FieldOf(t));
        const int ends = Act(t);
        if (ends == SO_BREAK_PARAGRAPH) Content();
        if (ends != 0) return static_cast<uint16_t>(ends);
      }
      if (v_.run < 0) return SO_BREAK_EOF;
      const int c = st_.textIn.GetByte(st_.reader);
      --v_.run;
      if (c >= 32) {
        Content();
        out_.EmitChar(static_cast<uint16_t>(c));
      } else if (c == 13) {
        Content();
        return SO_BREAK_PARAGRAPH;
      } else if (c == 5) {
        Content();
        Field();
      } else if (c < 0) {
        // This text record has ended: on in the next one.
        ++v_.run;
        if (!NextTextRecord(d_)) {
          v_.run = -1;
          return SO_BREAK_EOF;
        }
      }
    }
  }

  void Field() {
    switch (v_.attrs & kFieldMask) {
      case kFieldPage: out_.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT); break;
      case kFieldTime: out_.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT); break;
      case kFieldDate: out_.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT); break;
      default: break;
    }
  }

  void Special(uint16_t which) {
    Content();
    out_.EmitSpecial(which, SO_CLASS_TEXT);
  }

  // One token: 0, or the break that ends the paragraph.
  int Act(const Token& t) {
    switch (t.kind) {
      case -2:
      case -1:
        if (NextTokenRecord(d_)) {
          v_.run = 0;
          return 0;
        }
        v_.run = -1;
        return SO_BREAK_EOF;
      case 0: v_.run = t.run == 0xAA ? t.value : 0; return 0;
      case 14:
      case 15: return SO_BREAK_PARAGRAPH;
      case 16: Special(SO_SPECIAL_PAGEBREAK); return 0;
      case 22: Special(SO_SPECIAL_HARDHYPHEN); return 0;
      case 23: Special(SO_SPECIAL_SOFTHYPHEN); return 0;
      case 26: Special(SO_SPECIAL_HARDSPACE); return 0;
      case 42: Special(SO_SPECIAL_TAB); return 0;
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
        LoadStyle(d_, true);
        formatPending_ = true;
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
