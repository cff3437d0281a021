// One read: tab stops, prologue, pending header and footer lines, then the
// layout's loop.
//
//   Read ── SendStops, Prologue
//        ── while lines pending: DeliverStep ── 0 (a stop) ──> return
//        ── Wrapped (1-3, 6 v2) | Flagged (4, 5) | FlagBytes (6 v3)
//             line end ── LineEnd / FlaggedLineEnd / FlagLineEnd
//                  ── paragraph break answered 1 ──> return
//             14 or the end of the data ── SO_BREAK_EOF ──> return
//
// What a stop must carry over lives in the SaveData: the attributes on, the
// margins and stops, the hidden state, the line spacing and (flagged lines)
// the indents last sent, the header and footer lines still to deliver. The
// prologue re-sends them, so a read after a stop goes on in the state a
// straight read is in.
#include <array>
#include <cstring>
#include <string_view>

#include "profwrite.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace profwrite {
namespace {

using namespace std::string_view_literals;

constexpr int kEnd = -1;

// The embedded command keywords, in the order of their codes 1 to 18.
constexpr std::string_view kKeywords[] = {"N*"sv,       "NEW "sv, "PAGE*"sv,    "JUSTIFY "sv, "JY "sv,
                                          "YES*"sv,     "Y*"sv,   "NO*"sv,      "PRINTER "sv, "P "sv,
                                          "CENTER*"sv,  "C*"sv,   "GRAPH "sv,   "G "sv,       "JOIN "sv,
                                          "J "sv,       "RIGHT*"sv, "R*"sv};
enum Keyword { kN = 1, kNew = 2, kPage = 3, kJustify = 4, kJy = 5, kYes = 6, kY = 7, kNo = 8 };

// Layout 3 maps its character codes into the DOS set (8-bit arithmetic).
constexpr uint8_t MapLayout3(uint8_t c) {
  if (c >= 0xB0 && c <= 0xB1) return static_cast<uint8_t>(c + 3);
  if (c >= 0xB2 && c <= 0xB8) return static_cast<uint8_t>(c + 13);
  if (c >= 0xB9 && c <= 0xBB) return static_cast<uint8_t>(c + 32);
  if (c >= 0xBC && c <= 0xBF) return static_cast<uint8_t>(c + 36);
  if (c == 0x1F) return 0xFE;
  if (c >= 0x1A && c <= 0x1E) return static_cast<uint8_t>(c - 36);
  if (c >= 0x16 && c <= 0x19) return static_cast<uint8_t>(c - 38);
  if (c >= 0x12 && c <= 0x15) return static_cast<uint8_t>(c - 39);
  if (c >= 0x0F && c <= 0x11) return static_cast<uint8_t>(c - 43);
  return c;
}

// A character and the attributes it carries.
struct Decoded {
  int c = kEnd;  // kEnd: the data ended inside it
  uint8_t attrs = 0;
};

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    SendStops();
    const bool flagged = Layout() == 4 || Layout() == 5;
    if (flagged) SendMargins();
    Announce();
    if (!flagged) SendMargins();
    if (v_.subDocOpen != 0 || (v_.pendingSubDoc & kCloseOpen) != 0) {
      out_.SetSubdocType(OpenKind(), 3);
    }
    while (v_.pendingSubDoc != 0) {
      out_.SetParaIndents(0, 0, 0);
      out_.SetParaAlign(SO_ALIGN_LEFT);
      if (!DeliverStep()) return 0;
    }
    if (flagged) {
      out_.SetParaIndents(v_.lastLeftIndent * kColumn, 0, v_.lastFirstIndent * kColumn);
    } else {
      out_.SetParaIndents(0, 0, 0);
    }
    out_.SetParaAlign(SO_ALIGN_LEFT);
    out_.SetFontHeight(v_.fontHalfPoints);
    SendSpacing(v_.doubleSpaced != 0);
    if (flagged) return Flagged();
    if (Layout() == 6 && d_.state.version == 3) return FlagBytes();
    return Wrapped();
  }

 private:
  int Layout() const { return d_.state.layout; }

  // ---- bytes

  int Get() { return sf::FilterStreamGetByte(s_); }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  void SeekTo(uint32_t at) { sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET); }
  void PutBack() { SeekTo(Tell() - 1); }

  // Whether a text byte is followed by an attribute byte.
  bool HasAttribute(int b) const {
    if (Layout() == 3) return (b & 0xC0) == 0xC0;
    return b >= 0x80;
  }

  // A text byte with its attribute bytes, as the layout codes them.
  Decoded Decode(int b) {
    Decoded r;
    if (!HasAttribute(b)) {
      r.c = Layout() == 3 ? MapLayout3(static_cast<uint8_t>(b)) : b;
      return r;
    }
    const int a = Get();
    if (a < 0) return r;
    switch (Layout()) {
      case 1:
      case 2:
        r.c = b & 0x7F;
        r.attrs = static_cast<uint8_t>(a & 0x1F);
        break;
      case 3: {
        int c = b;
        switch (a & 0x30) {
          case 0x10: c &= ~0x80; break;
          case 0x20: c &= ~0x40; break;
          default:
            if (c != 0xE0) c &= 0x3F;
            break;
        }
        r.c = MapLayout3(static_cast<uint8_t>(c));
        r.attrs = static_cast<uint8_t>(a & 0x0F);
        break;
      }
      case 4:
      case 5:
        r.c = (a & 0x40) != 0 ? b : b & 0x7F;
        r.attrs = static_cast<uint8_t>(a & 0x1F);
        break;
      default: {
        // Layout 6: a second attribute byte (raised, lowered) when the first
        // has 0x40.
        r.c = (a & 0x08) != 0 ? b : b & 0x7F;
        r.attrs = static_cast<uint8_t>(a & (kUnderline | kBold | kItalic));
        if ((a & 0x40) != 0) {
          const int a2 = Get();
          if (a2 < 0) {
            r.c = kEnd;
            return r;
          }
          if ((a2 & 0x04) != 0) r.attrs |= kSuper;
          if ((a2 & 0x02) != 0) r.attrs |= kSub;
        }
        break;
      }
    }
    return r;
  }

  // ---- what every read re-sends

  void SendStops() const {
    std::array<SoTabStop, kSentStops> stops{};
    size_t n = 0;
    for (int i = 0; i < v_.tabCount && i < kMaxStops && n < stops.size(); ++i) {
      SoTabStop& stop = stops[n++];
      const bool decimal = v_.tabKind[i] == '.';
      stop.type = decimal ? SO_TAB_DECIMAL : SO_TAB_LEFT;
      stop.alignChar = decimal ? '.' : 0;
      stop.leaderChar = 0;
      stop.position = v_.tabColumn[i] * kColumn;
    }
    out_.BeginTabStops();
    for (size_t i = 0; i < n; ++i) out_.DefineTabStop(stops[i]);
    out_.EndTabStops();
  }

  void SendMargins() const { out_.SetMargins(v_.leftMargin * kColumn, v_.rightMargin * kColumn); }

  void Announce() const {
    constexpr std::pair<uint8_t, uint16_t> kOrder[] = {{kUnderline, SO_ATTR_UNDERLINE},
                                                       {kBold, SO_ATTR_BOLD},
                                                       {kItalic, SO_ATTR_ITALIC},
                                                       {kSuper, SO_ATTR_SUPERSCRIPT},
                                                       {kSub, SO_ATTR_SUBSCRIPT}};
    for (const auto& [bit, attr] : kOrder) out_.SetCharAttr(attr, (v_.charAttrs & bit) != 0 ? SO_ON : SO_OFF);
  }

  void SendSpacing(bool doubled) {
    v_.doubleSpaced = doubled ? 1 : 0;
    out_.SetParaSpacing(SO_SPACING_ATLEAST, doubled ? 480 : 240, 0, 0);
  }

  // Each attribute whose state differs from the set, in the order
  // underline, italic, bold, subscript, superscript.
  void ApplyAttrs(uint8_t want) {
    constexpr std::pair<uint8_t, uint16_t> kOrder[] = {{kUnderline, SO_ATTR_UNDERLINE},
                                                       {kItalic, SO_ATTR_ITALIC},
                                                       {kBold, SO_ATTR_BOLD},
                                                       {kSub, SO_ATTR_SUBSCRIPT},
                                                       {kSuper, SO_ATTR_SUPERSCRIPT}};
    if (want == v_.charAttrs) return;
    for (const auto& [bit, attr] : kOrder) {
      if (((want ^ v_.charAttrs) & bit) == 0) continue;
      out_.SetCharAttr(attr, (want & bit) != 0 ? SO_ON : SO_OFF);
      v_.charAttrs = static_cast<uint8_t>(v_.charAttrs ^ bit);
    }
  }

  // ---- header and footer lines

  // The kind of the sub-document a read begins inside: the line about to
  // continue it, or (to be closed) the footer once its lines are done.
  uint16_t OpenKind() const {
    const uint16_t pending = v_.pendingSubDoc;
    if ((pending & kCloseOpen) == 0) return (pending & (kHeader1 | kHeader2)) != 0 ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER;
    const bool footerLines = d_.state.lineLength[2] != 0 || d_.state.lineLength[3] != 0;
    return footerLines && (pending & (kFooter1 | kFooter2)) == 0 ? SO_SUBDOC_FOOTER : SO_SUBDOC_HEADER;
  }

  void StyleOff(uint8_t style) const {
    if ((style & kBold) != 0) out_.SetCharAttr(SO_ATTR_BOLD, SO_OFF);
    if ((style & kUnderline) != 0) out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_OFF);
    if ((style & kItalic) != 0) out_.SetCharAttr(SO_ATTR_ITALIC, SO_OFF);
  }

  // One step of the delivery; false when the host stopped the read.
  bool DeliverStep() {
    const uint32_t at = Tell();
    if ((v_.pendingSubDoc & kCloseOpen) != 0) {
      StyleOff(v_.subDocStyle);
      v_.pendingSubDoc &= static_cast<uint16_t>(~kCloseOpen);
      out_.Break(SO_BREAK_SUBDOCEND, 0);
      return true;
    }
    constexpr uint16_t kBits[] = {kHeader1, kHeader2, kFooter1, kFooter2};
    size_t i = 0;
    while ((v_.pendingSubDoc & kBits[i]) == 0) ++i;
    const bool header = i < 2;
    const bool first = i % 2 == 0;
    const State& st = d_.state;
    const uint8_t style = header ? st.headerStyle : st.footerStyle;
    const uint8_t align = header ? st.headerAlign : st.footerAlign;
    v_.subDocStyle = style;
    if (first || v_.subDocOpen == 0) {
      out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
      out_.SetSubdocType(header ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER, 3);
    }
    if (first) v_.subDocOpen = 1;
    SeekTo(st.lineAt[i]);
    if ((style & kBold) != 0) out_.SetCharAttr(SO_ATTR_BOLD, SO_ON);
    if ((style & kUnderline) != 0) out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
    if ((style & kItalic) != 0) out_.SetCharAttr(SO_ATTR_ITALIC, SO_ON);
    if (align == kRight) out_.SetParaAlign(SO_ALIGN_RIGHT);
    if (align == kCentred) out_.SetParaAlign(SO_ALIGN_CENTER);
    for (uint16_t n = 0; n < st.lineLength[i]; ++n) {
      const int b = Get();
      if (b < 0) break;  // a cut file: the line ends with the data
      out_.EmitChar(static_cast<uint16_t>(b));
    }
    SeekTo(at);
    v_.position = static_cast<int32_t>(at);
    v_.pendingSubDoc &= static_cast<uint16_t>(~kBits[i]);
    if (first && (v_.pendingSubDoc & kBits[i + 1]) != 0) {
      return !sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {});
    }
    // The sub-document is closed by the next step, whether the host stops
    // here or not, so that its end comes after the same indents and
    // alignment either way.
    v_.subDocOpen = 0;
    v_.pendingSubDoc |= kCloseOpen;
    return !sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {});
  }

  // ---- lines: what every loop counts

  void StartLine() {
    column_ = v_.leftMargin;
    leading_ = 0;
    hasText_ = false;
    lastBlank_ = false;
  }

  void StartParagraph() {
    firstLine_ = true;
    firstBlanks_ = 0;
    StartLine();
  }

  // A character of the text, its attributes applied: leading blanks are
  // counted, not sent; 255 goes out as a blank; '*' may begin a command.
  void Text(int c) {
    if (c == ' ' && !hasText_) {
      ++leading_;
      if (firstLine_) ++firstBlanks_;
      ++column_;
      return;
    }
    hasText_ = true;
    if (c == 255) {
      Emit(' ');
      return;
    }
    if (c == '*' && Command()) {
      lastBlank_ = false;
      return;
    }
    Emit(static_cast<uint16_t>(c));
  }

  void Emit(uint16_t c) {
    out_.EmitChar(c);
    ++column_;
    lastBlank_ = c == ' ';
  }

  // The leading blanks of a line without text, as markup.
  void BlanksAsMarkup() {
    for (int i = 0; i < leading_; ++i) out_.EmitClassChar(' ', SO_CLASS_MARKUP);
  }

  // ---- embedded commands

  // A word after a '*': up to 9 bytes, a-z raised, ended by (and holding) a
  // blank or '*'; 0 to 3, 7, 14 or the end of the data make it none.
  // Gives the keyword's code, 0 for none.
  int Word() {
    std::array<char, 9> w{};
    size_t n = 0;
    while (n < w.size()) {
      const int b = Get();
      if (b < 0 || b <= 3 || b == 7 || b == 14) return 0;
      const char c = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
      w[n++] = c;
      if (c == ' ' || c == '*') {
        const std::string_view word(w.data(), n);
        for (size_t k = 0; k < std::size(kKeywords); ++k) {
          if (kKeywords[k] == word) return static_cast<int>(k) + 1;
        }
        return 0;
      }
    }
    return 0;
  }

  // After a '*': a command goes out as markup ('*' and every byte up to and
  // including the next '*'), NEW PAGE and N also as a page break. True when
  // it was one; otherwise the stream is back after the '*'.
  bool Command() {
    const uint32_t at = Tell();
    const int code = Word();
    bool command = code != 0;
    if (code == kNew) {
      command = Word() == kPage;
    } else if (code == kJustify || code == kJy) {
      const int answer = Word();
      command = answer == kN || answer == kYes || answer == kY || answer == kNo;
    }
    SeekTo(at);
    if (!command) return false;
    if (code == kN || code == kNew) out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_DEFAULT);
    out_.EmitClassChar('*', SO_CLASS_MARKUP);
    ++column_;
    for (int b = Get(); b >= 0; b = Get()) {
      out_.EmitClassChar(static_cast<uint16_t>(b), SO_CLASS_MARKUP);
      ++column_;
      if (b == '*') break;
    }
    return true;
  }

  // ---- the end of the text and paragraph ends

  int16_t EndOfText() {
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  // A paragraph end of the wrapped and flag-byte loops: the indents from
  // the blanks when either is set, the break, the indents reset. True when
  // the host stopped the read.
  bool ParagraphEnd(int last, int first) {
    const bool indented = last != 0 || first != 0;
    if (indented) out_.SetParaIndents(last * kColumn, 0, first * kColumn);
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {})) return true;
    if (indented) out_.SetParaIndents(0, 0, 0);
    StartParagraph();
    return false;
  }

  // ---- wrapped lines (layouts 1 to 3; layout 6 version 2 with spacing codes)

  // Whether the line just ended was wrapped: the next line's first word
  // (its leading blanks skipped) would not have fitted. The stream is left
  // where it was.
  bool WrapTest(bool spacingCodes) {
    const uint32_t at = Tell();
    int b = Get();
    while (b == ' ') b = Get();
    int count = 0;
    while (b >= 0 && b != ' ' && b != 13 && b != 14 && !(spacingCodes && b == 12)) {
      if (HasAttribute(b)) {
        int a = Get();
        if (Layout() == 6) {
          while (a >= 0 && (a & 0x40) != 0) a = Get();
        }
      }
      ++count;
      b = Get();
    }
    SeekTo(at);
    return count != 0 && column_ + count > v_.rightMargin;
  }

  // A line end of the wrapped loop; true when the host stopped the read.
  bool LineEnd(bool spacingCodes) {
    if (!hasText_) {
      BlanksAsMarkup();
      return ParagraphEnd(0, 0);
    }
    if (WrapTest(spacingCodes)) {
      if (!lastBlank_) Emit(' ');
      firstLine_ = false;
      StartLine();
      return false;
    }
    return ParagraphEnd(leading_, firstBlanks_);
  }

  int16_t Wrapped() {
    const bool spacingCodes = Layout() == 6;
    StartParagraph();
    for (;;) {
      const int b = Get();
      if (b < 0 || b == 14) return EndOfText();
      if (spacingCodes && (b == 12 || b == 13)) {
        SendSpacing(b == 13);
        if (LineEnd(true)) return 0;
        continue;
      }
      if (b == 12) continue;
      if (b == 13) {
        if (v_.skipFirstCR != 0) {
          v_.skipFirstCR = 0;
          continue;
        }
        if (LineEnd(false)) return 0;
        continue;
      }
      const Decoded c = Decode(b);
      if (c.c < 0) return EndOfText();
      ApplyAttrs(c.attrs);
      Text(c.c);
    }
  }

  // ---- flagged lines (layouts 4 and 5)

  // A line's flag byte; true when the line ends a paragraph. Any other byte
  // is the line's first text byte and is put back.
  bool LineFlag(int b) {
    switch (b) {
      case 0: v_.hiddenState = 0; return false;
      case 1:
        SendSpacing(false);
        v_.hiddenState = 0;
        return true;
      case 2: v_.hiddenState = v_.hiddenState == 1 ? 2 : 1; return false;
      case 3:
        SendSpacing(true);
        v_.hiddenState = 0;
        return true;
      default: PutBack(); return false;
    }
  }

  // A paragraph end of the flagged loop: the indents when either is set or
  // the left one changed; they stay in force after the break.
  bool FlaggedParagraphEnd(int left, int first) {
    if (left != 0 || first != 0 || left != v_.lastLeftIndent) {
      out_.SetParaIndents(left * kColumn, 0, first * kColumn);
      v_.lastLeftIndent = static_cast<int16_t>(left);
      v_.lastFirstIndent = static_cast<int16_t>(first);
    }
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {})) return true;
    StartParagraph();
    return false;
  }

  // A line end of the flagged loop (the byte that ended it put back); true
  // when the host stopped the read.
  bool FlaggedLineEnd(bool endsParagraph) {
    if (!hasText_) {
      BlanksAsMarkup();
      return FlaggedParagraphEnd(0, firstBlanks_);
    }
    if (endsParagraph) return FlaggedParagraphEnd(leading_, firstBlanks_);
    Emit(' ');
    firstLine_ = false;
    StartLine();
    return false;
  }

  int16_t Flagged() {
    StartParagraph();
    for (;;) {
      const int flag = Get();
      if (flag < 0) return EndOfText();
      const bool endsParagraph = LineFlag(flag);
      for (bool lineEnded = false; !lineEnded;) {
        const int b = Get();
        switch (b) {
          case kEnd:
          case 14: return EndOfText();
          case 0: lineEnded = true; break;
          case 1:
            SendSpacing(false);
            lineEnded = true;
            break;
          case 3: SendSpacing(true); [[fallthrough]];
          case 2:
            if (v_.hiddenState == 1) {
              v_.hiddenState = 2;
            } else {
              lineEnded = true;
            }
            break;
          case 7:
            if (ReadMarginRecord(d_)) SendMargins();
            break;
          case 12: break;
          default: {
            const Decoded c = Decode(b);
            if (c.c < 0) return EndOfText();
            ApplyAttrs(c.attrs);
            if (v_.hiddenState != 2) Text(c.c);
            break;
          }
        }
        if (lineEnded) PutBack();
      }
      if (FlaggedLineEnd(endsParagraph)) return 0;
    }
  }

  // ---- flag-byte lines (layout 6 version 3)

  // A ruler line after its flag: 3 bytes skipped, then up to 13 from column
  // 0 (at most 100): 'T' a left stop, '[' the left margin, ']' the right
  // one; after 0xC2 or 0xC5 a byte is skipped. The new stops and margins
  // go out.
  void Ruler() {
    for (int i = 0; i < 3; ++i) Get();
    v_.tabCount = 0;
    for (int i = 0; i < 100; ++i) {
      v_.tabColumn[i] = -1;
      v_.tabKind[i] = 255;
    }
    int column = 0;
    for (int b = Get(); b >= 0 && b != 13; b = Get()) {
      if (column < 100) {
        if (b == 'T' && v_.tabCount < kMaxStops) {
          v_.tabColumn[v_.tabCount] = static_cast<int16_t>(column);
          v_.tabKind[v_.tabCount] = 0;
          ++v_.tabCount;
        }
        if (b == '[') v_.leftMargin = static_cast<int16_t>(column);
        if (b == ']') v_.rightMargin = static_cast<int16_t>(column);
      }
      if (b == 0xC2 || b == 0xC5) Get();
      ++column;
    }
    SendStops();
    SendMargins();
  }

  int16_t FlagBytes() {
    StartParagraph();
    for (;;) {
      const int flag = Get();
      if (flag < 0 || flag == 14) return EndOfText();
      int flags = 1;
      int second = 0;
      for (int last = flag; (last & 0x40) != 0;) {
        last = Get();
        if (last < 0) return EndOfText();
        if (++flags == 2) second = last;
      }
      if ((flag & 0x0C) == 0x0C && (flag & 0x10) == 0) {
        Ruler();
        if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {})) return 0;
        StartParagraph();
        continue;
      }
      if ((flag & 0x1C) == 0x08) {
        out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_DEFAULT);
        for (int b = Get(); b >= 0 && b != 13; b = Get()) {
        }
        continue;
      }
      const bool endsParagraph = flags == 2 && (second & 0x01) != 0;
      for (;;) {
        const int b = Get();
        if (b < 0 || b == 14) return EndOfText();
        if (b == 13) break;
        const Decoded c = Decode(b);
        if (c.c < 0) return EndOfText();
        ApplyAttrs(c.attrs);
        Text(c.c);
      }
      if (endsParagraph) {
        if (ParagraphEnd(leading_, firstBlanks_)) return 0;
        continue;
      }
      if (!lastBlank_ || !hasText_) Emit(' ');
      firstLine_ = false;
      StartLine();
    }
  }

  Doc& d_;
  Save& v_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  int column_ = 0;       // the line's column
  int leading_ = 0;      // its blanks before the first other character
  int firstBlanks_ = 0;  // the paragraph's first line's leading blanks
  bool firstLine_ = true;
  bool hasText_ = false;
  bool lastBlank_ = false;
};

}  // namespace

int16_t Read(Doc& d) { return Reader(d).Run(); }

}  // namespace profwrite
