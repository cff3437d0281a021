// The text behind "[edoc]": paragraphs, lines and markup codes.
//
// A read starts at a paragraph boundary (Start): the page layout and the
// inline ruler in force are read again from their SaveData positions and
// sent with the paragraph values in force; then the loop (Run) reads byte
// by byte. Paragraph state, local to a read:
//
//   kEmpty   nothing read yet: the first content applies the default style
//   kStyled  an explicit style ("@name@") was set
//   kCoded   a code was read, nothing sent yet
//   kContent a character, tab or special was sent
//
// A blank line ends a paragraph (ParagraphEnd, the only stop); a line end
// inside a paragraph joins the lines.
#include <cstring>

#include "amipro.hpp"
#include "sf/stop.hpp"

namespace ami {

namespace {

enum Para : uint8_t { kEmpty = 0, kStyled = 1, kCoded = 2, kContent = 4 };

// What a code did, for the reader: sent content, started a table, started
// a page layout, or has contents to skip.
enum CodeResult : int { kNothing = 0, kSent = '4', kTableStart = 't', kNewPage = 'p', kSkipContents = 'F' };

struct AttrCode {
  char code;
  uint16_t attr;
};

constexpr AttrCode kAttrCodes[] = {
    {'!', SO_ATTR_BOLD},          {'"', SO_ATTR_ITALIC},        {'#', SO_ATTR_UNDERLINE},
    {'$', SO_ATTR_WORDUNDERLINE}, {'%', SO_ATTR_STRIKEOUT},     {'&', SO_ATTR_SUPERSCRIPT},
    {'\'', SO_ATTR_SUBSCRIPT},    {'(', SO_ATTR_SMALLCAPS},     {')', SO_ATTR_DOUBLEUNDERLINE},
    {'+', SO_ATTR_CAPS}};

bool ValidAlign(uint8_t a) { return a >= SO_ALIGN_LEFT && a <= SO_ALIGN_JUSTIFY; }
bool ValidRule(uint8_t r) { return r >= SO_SPACING_ATLEAST && r <= SO_SPACING_EXACT; }
constexpr uint16_t kMaxFontSize = 3276;  // "<:f" sizes are tenths of a field of at most 32767

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), st_(d.state), sv_(d.save) {}

  int16_t Run() {
    if (Start()) return 0;
    for (;;) {
      const int c = GetByte(s_);
      switch (c) {
        case -1:
        case 0:
          CloseTableAtEnd(d_);
          d_.out.Break(SO_BREAK_EOF);
          return -1;
        case '\t':
          if (para_ == kEmpty) ApplyDefaultStyle(d_);
          d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
          para_ = kContent;
          break;
        case '\r':
          if (LineEnd()) return 0;
          break;
        case '<':
          if (Code()) return 0;
          break;
        case '>':
          if (GetByte(s_) == '>') {
            SendChar('>');
            break;
          }
          if (InsideTable(sv_)) {
            StepBack(s_);
            if (CellEnd()) return 0;
            break;
          }
          // A single '>' ends the text.
          d_.out.Break(SO_BREAK_EOF);
          return -1;
        case '@':
          At();
          break;
        case '$': case '%': case ',': case '-': case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          NumberChar(c);
          break;
        default:
          if (c >= 32) SendChar(static_cast<uint16_t>(c));
          break;
      }
    }
  }

 private:
  // The SaveData as a place: fields that cannot belong to this document are
  // taken as their defaults.
  void ValidatePlace() {
    const auto inside = [this](uint32_t pos) { return pos < st_.fileSize; };
    if (!inside(sv_.layoutPos)) sv_.layoutPos = 0;
    if (!inside(sv_.rulerPos)) sv_.rulerPos = 0;
    sv_.flags &= kInlineRuler | kDefaultRuler | kPlainTable;
    if (sv_.rulerPos == 0) sv_.flags = static_cast<uint16_t>(sv_.flags & ~kInlineRuler);
    if ((sv_.flags & kInlineRuler) != 0) sv_.flags = static_cast<uint16_t>(sv_.flags & ~kDefaultRuler);
    if (!ValidAlign(sv_.align)) sv_.align = SO_ALIGN_LEFT;
    if (!ValidRule(sv_.lineRule)) {
      sv_.lineRule = SO_SPACING_ATLEAST;
      sv_.lineHeight = 240;
    }
    ValidateTablePlace(d_);
  }

  uint8_t DefaultStyle() const { return InsideTable(sv_) ? st_.tableText : st_.bodyText; }

  // True when the read stopped in the table steps.
  bool Start() {
    ValidatePlace();
    if (ResumeTable(d_, true)) return true;
    sv_.tabsPending = 1;
    st_.ch = CharState{};
    st_.current = st_.bodyText;
    st_.alignMark = false;
    const int32_t left = sv_.leftIndent;
    const int32_t right = sv_.rightIndent;
    const int32_t first = sv_.firstIndent;
    if (sv_.layoutPos != 0) {
      LoadPageLayoutAt(d_, sv_.layoutPos, false);
    } else {
      st_.leftEdge = kDefaultLeftEdge;
      st_.rightEdge = kDefaultRightEdge;
      if ((sv_.flags & kInlineRuler) == 0) SetDefaultRuler(st_);
    }
    if ((sv_.flags & kDefaultRuler) != 0) SetDefaultRuler(st_);
    if ((sv_.flags & kInlineRuler) != 0) LoadInlineRulerAt(d_, sv_.rulerPos, true);
    if (ResumeTable(d_, false)) return true;
    st_.current = DefaultStyle();
    SendPageValues(d_);
    if (left != 0 || right != 0 || first != 0) {
      d_.out.SetParaIndents(left, right, first);
      sv_.leftIndent = left;
      sv_.rightIndent = right;
      sv_.firstIndent = first;
    }
    // The size in force where the read stopped (the default at the start).
    st_.ch.size = sv_.fontSize >= 1 && sv_.fontSize <= kMaxFontSize ? sv_.fontSize : uint16_t{24};
    sv_.fontSize = st_.ch.size;
    d_.out.SetFontHeight(st_.ch.size);
    sv_.styleMark = kNoStyle;
    return false;
  }

  // A character that may begin a number: at the start of a cell's text the
  // number formatter reads it, unless the style's numbers are text.
  void NumberChar(int c) {
    if (para_ == kEmpty) ApplyDefaultStyle(d_);
    if (InsideTable(sv_) && para_ != kContent && st_.styles[st_.current].numberKind != 2) {
      StepBack(s_);
      if (FormatNumberCell(d_) != 0) {
        para_ = kContent;
        return;
      }
    }
    d_.out.EmitChar(static_cast<uint16_t>(c));
    para_ = kContent;
  }

  // A single '>' inside a table; true when the read stops.
  bool CellEnd() {
    bool left = false;
    if (EndCell(d_, &left)) return true;
    st_.current = DefaultStyle();
    para_ = kEmpty;
    styled_ = false;
    return false;
  }

  // True when a '>' that ends a cell follows.
  bool CellEndsHere() {
    if (!InsideTable(sv_)) return false;
    const int c = GetByte(s_);
    StepBack(s_);
    return c == '>';
  }

  void SendChar(uint16_t c) {
    if (para_ == kEmpty) ApplyDefaultStyle(d_);
    d_.out.EmitChar(c);
    para_ = kContent;
  }

  // A paragraph break; true when the read stops there.
  bool ParagraphEnd() {
    const bool resetAlign = st_.alignMark;
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [resetAlign](Save& s) {
          if (resetAlign) s.align = SO_ALIGN_LEFT;
        })) {
      return true;
    }
    if (resetAlign) {
      d_.out.SetParaAlign(SO_ALIGN_LEFT);
      sv_.align = SO_ALIGN_LEFT;
      st_.alignMark = false;
    }
    st_.current = DefaultStyle();
    para_ = kEmpty;
    styled_ = false;
    return false;
  }

  // After a carriage return; true when the read stops.
  bool LineEnd() {
    if (GetByte(s_) != '\n') {
      StepBack(s_);  // a lone carriage return is ignored
      return false;
    }
    if (para_ != kContent) {
      AllAttributesOff(d_);
      if (CellEndsHere()) return false;
      return ParagraphEnd();
    }
    if (GetByte(s_) != '\r') {
      StepBack(s_);  // the two lines are one paragraph
      return false;
    }
    if (GetByte(s_) != '\n') StepBack(s_);
    const bool cellEnds = CellEndsHere();
    AllAttributesOff(d_);
    if (!cellEnds) return ParagraphEnd();
    st_.current = DefaultStyle();
    para_ = kEmpty;
    styled_ = false;
    return false;
  }

  void At() {
    if (para_ != kEmpty) {
      SendChar('@');
      return;
    }
    if (GetByte(s_) == '@') {
      SendChar('@');
      return;
    }
    StepBack(s_);
    if (st_.slotsUsed > 0) {
      SwitchStyle(d_);
    } else {
      for (int c = GetByte(s_); c >= 0 && c != '@'; c = GetByte(s_)) {
      }
    }
    para_ = kStyled;
    styled_ = true;
  }

  // True when the read stops (at a table's start).
  bool Code() {
    if (para_ == kEmpty) ApplyDefaultStyle(d_);
    const bool hadContent = para_ == kContent;
    if (para_ != kContent) para_ = kCoded;
    const int b = GetByte(s_);
    if (b == '<') {
      SendChar('<');
      return false;
    }
    const int result = RunCode(b);
    if (result == kTableStart) {
      // The table's text comes from the head; the read goes on behind the
      // code and its line end when the table is done.
      if (GetByte(s_) == '\r') {
        if (GetByte(s_) != '\n') StepBack(s_);
      } else {
        StepBack(s_);
      }
      const bool stop = StartTable(d_, tableFrame_, hadContent);
      para_ = kEmpty;
      styled_ = false;
      st_.current = DefaultStyle();
      return stop;
    }
    switch (result) {
      case kNewPage:
        d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED);
        if (sv_.align != SO_ALIGN_LEFT) {
          sv_.align = SO_ALIGN_LEFT;
          d_.out.SetParaAlign(SO_ALIGN_LEFT);
        }
        st_.alignMark = false;
        if (sv_.lineRule != SO_SPACING_ATLEAST || sv_.lineHeight != 240 || sv_.spaceBefore != 0 ||
            sv_.spaceAfter != 0) {
          sv_.lineRule = SO_SPACING_ATLEAST;
          sv_.lineHeight = 240;
          sv_.spaceBefore = sv_.spaceAfter = 0;
          SendSpacing(d_);
        }
        sv_.styleMark = kNoStyle;
        break;
      case kSkipContents:
        SkipGroups(s_, 1);
        break;
      case kSent:
        para_ = kContent;
        break;
      default:
        break;
    }
    // A line end right after a code only wraps the line; before any content
    // the paragraph may still take its style.
    if (GetByte(s_) == '\r') {
      if (GetByte(s_) != '\n') StepBack(s_);
      if (para_ != kContent) para_ = styled_ ? kStyled : kEmpty;
    } else {
      StepBack(s_);
    }
    return false;
  }

  int RunCode(int b) {
    switch (b) {
      case -1:
      case '>':  // an empty code
        return kNothing;
      case '\\': {
        const int x = GetByte(s_);
        GetByte(s_);
        if (x < 0) return kNothing;
        if (x == 127) {
          d_.out.EmitClassChar(SO_SPECIAL_CHAR255, SO_CLASS_TEXT);
        } else {
          d_.out.EmitChar(static_cast<uint16_t>((x + 128) & 0xFF));
        }
        return kSent;
      }
      case '*': {
        const int x = GetByte(s_);
        GetByte(s_);
        if (x < 0) return kNothing;
        if (x == '7') {
          d_.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
        } else if (x == '*') {
          d_.out.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
        } else {
          d_.out.EmitChar(static_cast<uint16_t>((x - 32) & 0xFF));
        }
        return kSent;
      }
      case '/': {
        const int x = GetByte(s_);
        GetByte(s_);
        if (x < 0) return kNothing;
        if (x == '`') {
          d_.out.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        } else {
          d_.out.EmitChar(static_cast<uint16_t>((x + 64) & 0xFF));
        }
        return kSent;
      }
      case ';':
      case '[':
        d_.out.EmitChar(b == ';' ? uint16_t{'>'} : uint16_t{'['});
        if (GetByte(s_) != '>') SkipCode(s_);
        return kSent;
      case '+':
      case '-': {
        const int x = GetByte(s_);
        GetByte(s_);
        AttributeCode(x, b == '+');
        return kNothing;
      }
      case ':':
        return ColonCode();
      default:
        SkipGroups(s_, 1);
        return kNothing;
    }
  }

  void AttributeCode(int x, bool on) {
    if (x == ' ') {
      AllAttributesOff(d_);
      return;
    }
    for (const AttrCode& a : kAttrCodes) {
      if (a.code != x) continue;
      const uint16_t bit = Attr(a.attr);
      if (((st_.ch.attrs & bit) != 0) != on) {
        st_.ch.attrs = static_cast<uint16_t>(on ? st_.ch.attrs | bit : st_.ch.attrs & ~bit);
        d_.out.SetCharAttr(a.attr, on ? 1 : 0);
        sv_.styleMark = kNoStyle;
      }
      return;
    }
    if (!on || x < '@' || x > 'C') return;
    const auto align = static_cast<uint8_t>(SO_ALIGN_LEFT + (x - '@'));
    if (align == sv_.align) return;
    st_.alignMark = align != SO_ALIGN_LEFT;
    d_.out.SetParaAlign(align);
    sv_.align = align;
    sv_.styleMark = kNoStyle;
  }

  int ColonCode() {
    const int letter = GetByte(s_);
    switch (letter) {
      case -1:
      case '>':
        return kNothing;
      case 'F':
        return kSkipContents;
      case 'N':
        ReadNumber(s_);
        SkipCode(s_);
        return kNothing;
      case 'A': {  // a picture frame's anchor
        const auto anchor = static_cast<uint16_t>(ReadNumber(s_));
        SkipCode(s_);
        SendPicture(d_, anchor);
        return kNothing;
      }
      case 't': {  // a table frame's anchor; tables do not nest
        const auto anchor = static_cast<uint16_t>(ReadNumber(s_));
        SkipCode(s_);
        if (sv_.tableReturn != 0) return kNothing;
        tableFrame_ = FindTableFrame(st_, anchor, Tell(s_));
        return tableFrame_ < 0 ? kNothing : kTableStart;
      }
      case 'I': {
        const int32_t a = ReadNumber(s_);
        const int32_t b = ReadNumber(s_);
        const int32_t c = ReadNumber(s_);
        const int32_t e = ReadNumber(s_);
        sv_.firstIndent = a + b;
        sv_.rightIndent = e;
        sv_.leftIndent = a + c;
        d_.out.SetParaIndents(sv_.leftIndent, sv_.rightIndent, sv_.firstIndent);
        sv_.styleMark = kNoStyle;
        SkipCode(s_);
        return kNothing;
      }
      case 'p':
        PageLayoutCode();
        return kNewPage;
      case 'R':
        RulerCode();
        return kNothing;
      case 'S':
        SpacingCode();
        return kNothing;
      case 'f':
        FontCode();
        return kNothing;
      case 'D':
        d_.out.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT);
        SkipCode(s_);
        return kSent;
      case 'P':
        d_.out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT);
        SkipCode(s_);
        return kSent;
      default:
        SkipGroups(s_, 1);
        return kNothing;
    }
  }

  void RulerCode() {
    const int c = GetByte(s_);
    if (c == '>') {
      SendDefaultRuler(d_);
      return;
    }
    if (c >= '1' && c <= '9') {
      StepBack(s_);
      sv_.rulerPos = Tell(s_);
      ReadInlineRuler(d_, true);
    }
    // Anything else: the code is passed over.
    if (c >= 0) SkipCode(s_);
  }

  void SpacingCode() {
    if (GetByte(s_) == '+') {
      const int16_t n = ReadNumber(s_);
      if (n == -3) {
        sv_.lineRule = SO_SPACING_LINES;
        sv_.lineHeight = 480;
      } else if (n == -2) {
        sv_.lineRule = SO_SPACING_LINES;
        sv_.lineHeight = 360;
      } else if (n == -1) {
        sv_.lineRule = SO_SPACING_ATLEAST;
        sv_.lineHeight = 240;
      } else if (n > 0) {
        sv_.lineRule = SO_SPACING_EXACT;
        sv_.lineHeight = n;
      }
    } else {
      StepBack(s_);
      sv_.lineRule = SO_SPACING_ATLEAST;
      sv_.lineHeight = 240;
    }
    SkipCode(s_);
    SendSpacing(d_);
    sv_.styleMark = kNoStyle;
  }

  void FontCode() {
    CharState& ch = st_.ch;
    sv_.styleMark = kNoStyle;
    const int16_t size = static_cast<int16_t>(ReadNumber(s_) / 10);
    if (size > 0 && static_cast<uint16_t>(size) != ch.size) {
      ch.size = static_cast<uint16_t>(size);
      sv_.fontSize = ch.size;
      d_.out.SetFontHeight(ch.size);
    }
    const int f = GetByte(s_);
    if (f < 0) return;
    if (f == '>') {
      const CharState& style = st_.styles[st_.current].ch;
      ch.size = style.size;
      sv_.fontSize = ch.size;
      ch.family = style.family;
      std::memcpy(ch.face, style.face, sizeof ch.face);
      d_.out.SetFontHeight(ch.size);
      if (ch.face[0] != '\0') d_.out.SelectFontByName(static_cast<uint16_t>(ch.family | 0x1000), ch.face);
      return;
    }
    if (f == ',') {
      ch.family = 16;
      ch.face[0] = '\0';
      SkipCode(s_);
      return;
    }
    ch.family = static_cast<uint16_t>((f - 32) & 0xFF);
    size_t kept = 0;
    int c = GetByte(s_);
    for (; c >= 0 && c != ',' && c != '>'; c = GetByte(s_)) {
      if (kept + 1 < sizeof ch.face) ch.face[kept++] = static_cast<char>(c);
    }
    ch.face[kept] = '\0';
    if (kept > 0) d_.out.SelectFontByName(static_cast<uint16_t>(ch.family | 0x1000), ch.face);
    if (c == ',') SkipCode(s_);
  }

  // "<:p": a name follows the code's first nested group, at the code's own level.
  void PageLayoutCode() {
    int opened = 0;
    int c = GetByte(s_);
    for (; c >= 0 && c != '>'; c = GetByte(s_)) {
      if (c == '<') ++opened;
    }
    if (c < 0 || opened == 0) return;
    int depth = opened - 1;
    char name[15];
    size_t kept = 0;
    for (c = GetByte(s_); c >= 0; c = GetByte(s_)) {
      if (c == '<') {
        ++depth;
      } else if (c == '>') {
        if (depth == 0) break;
        --depth;
      } else if (depth == 0 && kept + 1 < sizeof name) {
        name[kept++] = static_cast<char>(c);
      }
    }
    name[kept] = '\0';
    if (kept == 0) return;
    FindPageLayout(d_, name);
    SendPageValues(d_);
  }

  Doc& d_;
  Stream* s_;
  State& st_;
  Save& sv_;
  Para para_ = kEmpty;
  bool styled_ = false;
  int tableFrame_ = -1;  // the frame a table code found
};

}  // namespace

int16_t ReadText(Doc& d) { return Reader(d).Run(); }

}  // namespace ami
