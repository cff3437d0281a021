/*
 * Turns the text bytes of a page chain into output calls for the host, one read at a time. Loop
 * takes a byte from the Cursor, filters it by the current mode and acts on it until something ends
 * the paragraph. New margins, indents, tabs, alignment and size are mostly held as pending flags
 * and sent when the next paragraph starts. Common is changed in place, so it is up to date at a
 * break that may stop the read. The ruler must already hold the format line in force when a read
 * begins.
 */
#include "multimate/multimate.hpp"

#include <cstring>

namespace multimate {
namespace {

constexpr uint16_t kSizeOfDigit[] = {48, 40, 28, 24, 20, 18, 16, 14, 13};  // font codes '1' to '9'

// The box-drawing characters of code page 437 by their arms (up, down,
// right, left: bits 0 to 3), single, double vertical, double horizontal,
// double both.
constexpr uint8_t kBox[4][16] = {
    {0, 0xB3, 0xB3, 0xB3, 0xC4, 0xC0, 0xDA, 0xC3, 0xC4, 0xD9, 0xBF, 0xB4, 0xC4, 0xC1, 0xC2, 0xC5},
    {0, 0xBA, 0xBA, 0xBA, 0xC4, 0xD3, 0xD6, 0xC7, 0xC4, 0xBD, 0xB7, 0xB6, 0xC4, 0xD0, 0xD2, 0xD7},
    {0, 0xB3, 0xB3, 0xB3, 0xCD, 0xD4, 0xD5, 0xC6, 0xCD, 0xBE, 0xB8, 0xB5, 0xCD, 0xCF, 0xD1, 0xD8},
    {0, 0xBA, 0xBA, 0xBA, 0xCD, 0xC8, 0xC9, 0xCC, 0xCD, 0xBC, 0xBB, 0xB9, 0xCD, 0xCA, 0xCB, 0xCE},
};

struct AttrBit {
  uint16_t bit;
  uint16_t attr;
};
constexpr AttrBit kAttrBits[] = {{kBold, SO_ATTR_BOLD},          {kDoubleUnderline, SO_ATTR_DOUBLEUNDERLINE},
                                 {kShadow, SO_ATTR_SHADOW},      {kSuperscript, SO_ATTR_SUPERSCRIPT},
                                 {kSubscript, SO_ATTR_SUBSCRIPT}, {kStrikeOut, SO_ATTR_STRIKEOUT}};

// Values are twips at 240 a line, so '+' gives 360, a line and a half. Any other code keeps the
// old spacing, which covers the 0 of a page end and the negative value of a failed read.
uint16_t Spacing(int code, uint16_t keep) {
  switch (code) {
    case 'Q': return 60;
    case 'H': return 120;
    case '1': return 240;
    case '+': return 360;
    case '2': return 480;
    case '=': return 600;
    case '3': return 720;
    default: return keep;
  }
}

// Column edges are stored in one byte and wrap: a right edge that starts at 0xFF becomes 0 with
// the first byte counted.
uint8_t Byte(int v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

// Widths are twips, so the default of 144 is ten columns to the inch, with a 12-point font (24
// half-points). The default also serves code 4 and a failed read.
Pitch PitchOf(int code) {
  switch (code) {
    case 1: return {288, 48};
    case 2: return {240, 40};
    case 3: return {169, 28};
    case 5: return {120, 20};
    case 6: return {109, 18};
    case 7: return {96, 16};
    case 8: return {87, 14};
    case 9: return {82, 13};
    default: return {144, 24};
  }
}

// Letters are tested first, since they lie above '9' and would otherwise all give 9. '0' gives 1,
// as does a negative code.
uint16_t FontOf(int code) {
  if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(code - 'A');
  if (code >= 'a' && code <= 'z') return static_cast<uint16_t>(code - 'a');
  if (code < '1') return 1;
  if (code > '9') return 9;
  return static_cast<uint16_t>(code - '0');
}

int MapChar(int code) {
  switch (code) {
    case 129: return 219;
    case 130: return 178;
    case 132: return 177;
    case 136: return 176;
    default: break;
  }
  // Bits 4 and 5 choose the row of line styles and the low four bits the arms. Code 21 is row 1,
  // arms up and right (5), giving 0xD3. Codes above 63 other than the four shades pass unchanged.
  if (code < 0 || code > 63) return code;
  return kBox[(code >> 4) & 3][code & 15];
}

// Both structures are reset before the header's values go in, so the width and the sizes must be
// set after the resets. The new-page flag lets the first format line take effect without ending a
// paragraph.
void StartFromHeader(sf::FilterStream* s, Common& c, Ruler& r) {
  c = Common{};
  c.flags = kNewPage;
  c.mode = 3;
  c.spacing = 240;
  sf::FilterStreamSeek(s, 440, HOSTSEEK_SET);
  const Pitch pitch = PitchOf(sf::FilterStreamGetByte(s));
  r = Ruler{};
  r.width = pitch.width;
  // One size for all nine entries: the eight text columns and the header and footer column.
  c.sizes.fill(pitch.size);
  sf::FilterStreamSeek(s, 467, HOSTSEEK_SET);
  c.font = FontOf(sf::FilterStreamGetByte(s));
  sf::FilterStreamSeek(s, 480, HOSTSEEK_SET);
  const int decimal = sf::FilterStreamGetByte(s);
  r.decimal = decimal == ',' ? ',' : '.';
}

int Cursor::Read() {
  // A page end given back is replayed from the flag, without asking the source for a block again.
  if (endGivenBack_) {
    endGivenBack_ = false;
    lastWasEnd_ = true;
    return 0;
  }
  lastWasEnd_ = false;
  // At offset 512 the block is used up, and at 0 no block is in hand; NextBlock then supplies the
  // byte itself. A page end comes out as 0, just like a stored 0x00, and lastWasEnd_ tells the two
  // apart for GiveBack.
  if (src_.offset % kBlockSize == 0) {
    const int b = src_.NextBlock();
    if (b == PageSource::kPageEnd) {
      lastWasEnd_ = true;
      return 0;
    }
    return b;
  }
  const int b = sf::FilterStreamGetByte(s_);
  if (b >= 0) ++src_.offset;
  return b;
}

// Holds one byte at most and must directly follow the Read it undoes. A page end has no byte in
// the stream to step back over, so a flag stands for it. After the last byte of a block the offset
// goes from 512 to 511, and the next Read takes the byte from the stream instead of a new block.
void Cursor::GiveBack() {
  if (lastWasEnd_) {
    endGivenBack_ = true;
    return;
  }
  const uint32_t at = sf::FilterStreamTell(s_);
  if (at == 0 || src_.offset == 0) return;
  sf::FilterStreamSeek(s_, static_cast<int32_t>(at - 1), HOSTSEEK_SET);
  --src_.offset;
}

// Walks the ruler while counting columns, the first ruler byte being column 2. A '[' there gives
// left edge 2, and a 0xAF eight bytes later a stop at 10. Stops are appended as they are met,
// which keeps a plain ruler in the rising order FindTabStop relies on.
void ParseFormatLine(Cursor& in, Common& c, Ruler& r, const sf::Output& out, bool quiet) {
  for (int k = 1; k < kColumns; ++k) {
    r.lefts[static_cast<size_t>(k)] = 0;
    r.rights[static_cast<size_t>(k)] = 0xFF;
  }
  r.lefts[0] = 0;
  // Starting at 1 makes the first ruler byte bring it to 2, that byte's own column. The right edge
  // then follows the bytes even when no '[' appears.
  r.rights[0] = 1;
  c.spacing = Spacing(in.Read(), c.spacing);
  if (!quiet) out.SetParaSpacing(SO_SPACING_LINES, c.spacing, 0, 0);
  int column = 2;
  int texts = 0;
  r.stopCount = 0;
  // Counts up to and including the first '[', so it ends equal to the left edge of text column 0.
  // The multi-column form below uses it as part of the space between columns.
  int leading = 1;
  bool leadingOn = true;
  bool open = true;
  for (;;) {
    const int b = in.Read();
    if (b == 0) {
      // The page's text ends inside the line: the reading loop sees the end.
      in.GiveBack();
      break;
    }
    ++column;
    if (leadingOn) ++leading;
    if (texts < kColumns) r.rights[static_cast<size_t>(texts)] = Byte(r.rights[static_cast<size_t>(texts)] + 1);
    if (b < 0) break;
    if (b == '[' && texts < kColumns) {
      r.lefts[static_cast<size_t>(texts)] = r.rights[static_cast<size_t>(texts)] = Byte(column - 1);
      open = true;
      leadingOn = false;
    } else if (b == ']' && texts < kColumns) {
      if (leadingOn) {
        leading = 0;
        leadingOn = false;
      }
      int next = in.Read();
      ++column;
      open = false;
      // A digit after ']' asks for that many equal columns. With edges 2 and 30 and "3" directly
      // before 0xAE, the gap is 3, so column 1 begins at 30 + 2 + 3 = 35 and ends at 63, and
      // column 2 runs from 68 to 96.
      if (next >= '2' && next <= '8') {
        const int n = next - '0';
        int gap = 0;
        for (next = in.Read(); next > 0 && next != 0xAE; next = in.Read()) ++gap;
        gap += 3;
        const int width = r.rights[0] - r.lefts[0];
        for (int k = 1; k < n; ++k) {
          const auto ku = static_cast<size_t>(k);
          r.lefts[ku] = Byte(r.rights[ku - 1] + leading + gap);
          r.rights[ku] = Byte(r.lefts[ku] + width);
        }
        // The count is fixed before copying, so copies are not copied again. A stop at 10 with
        // left edge 2 becomes 43 in a column that begins at 35. Copies past the table's 50 entries
        // are dropped.
        const int listed = r.stopCount;
        for (int k = 1; k < n; ++k) {
          for (int i = 0; i < listed && r.stopCount < kMaxStops; ++i) {
            r.stops[r.stopCount++] =
                Byte(r.lefts[static_cast<size_t>(k)] + r.stops[static_cast<size_t>(i)] - r.lefts[0]);
          }
        }
        texts = n;
      } else {
        ++texts;
      }
      if (next >= 0) in.GiveBack();
    } else if (b == 0xAE) {
      // A line that ends with no closing ']' still counts its column, and so does one with no
      // brackets at all.
      if (open && texts < kColumns) ++texts;
      break;
    } else if (b == 0xAF) {
      if (r.stopCount < kMaxStops) r.stops[r.stopCount++] = Byte(column - 1);
    }
  }
  // Marks are indexed like the stops, so old ones would point at the wrong stops of the new line.
  r.marks.fill(0);
  c.columns = static_cast<uint8_t>(texts);
  if (!quiet) c.flags = static_cast<uint8_t>(c.flags & ~kNewPage);
}

bool OpenAtFirstFormatLine(sf::FilterStream* s, PageSource& p, uint32_t first, Common& c, void* formatLine, Ruler& r,
                           const sf::Output& out) {
  // Text offsets 0 and 1 of the first page are passed over: the reading
  // starts at its format line.
  c.position = first * kBlockSize + 4;
  // The cursor goes by this offset, not the stream position, so both must name the same byte. For
  // block 3 the position is 1540, and the line held begins at 1541, just after the 0xB3.
  p.offset = 4;
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(c.position), HOSTSEEK_SET) != 0) return false;
  Cursor in(s, p);
  if (in.Read() != 0xB3) return false;
  const uint32_t at = c.position + 1;
  std::memcpy(formatLine, &at, sizeof at);
  r.parsedAt = at;
  // Quiet parsing keeps the new-page flag, and the seek below returns to the 0xB3, so the reading
  // loop meets this line again and can send its spacing.
  ParseFormatLine(in, c, r, out, true);
  sf::FilterStreamSeek(s, static_cast<int32_t>(c.position), HOSTSEEK_SET);
  c.column = 0;
  c.left = r.lefts[0];
  c.right = r.rights[0];
  return true;
}

// The search ends at the first stop not left of the column, even when that stop is out of range,
// so the stops must rise. A stop equal to the column is accepted; callers therefore move one past
// the stop they used, or the next tab would find it again.
int FindTabStop(int right, Ruler& r, int column, bool mark) {
  for (int i = 0; i < r.stopCount; ++i) {
    const int s = r.stops[static_cast<size_t>(i)];
    if (s < column) continue;
    if (s >= right) return -1;
    if (mark) r.marks[static_cast<size_t>(i)] = 1;
    return s;
  }
  return -1;
}

int FindTabStop(const Common& c, Ruler& r, int column, bool mark) { return FindTabStop(c.right, r, column, mark); }

void SendChar(const sf::Output& out, int ch, bool markup) {
  const auto c = static_cast<uint16_t>(ch);
  if (markup) {
    out.EmitClassChar(c, SO_CLASS_MARKUP);
  } else {
    out.EmitChar(c);
  }
}

// Must run before the byte is acted on, since a tab searches from the column set here. For a stop
// at 20, the decimal character is placed at 20 and leaves the column at 21, while another tab
// starts its search at 21.
void DecimalAlign(TabState& t, int b, int decimal) {
  if (t.decimalPending && (b == 0xAF || b == 0x1A || b == 0xFE || b == decimal)) {
    t.column = t.savedStop + (b == decimal ? 0 : 1);
    t.decimalPending = false;
  }
}

void Tab(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls) {
  t.paraStart = false;
  out.EmitSpecial(SO_SPECIAL_TAB, cls);
  const int s = FindTabStop(right, r, t.column, false);
  t.column = s >= 0 ? s + 1 : t.column + 1;
}

void Indent(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls) {
  const auto w = static_cast<int32_t>(r.width);
  const int s = FindTabStop(right, r, t.column, false);
  // The paragraph still counts as just begun afterwards, so repeated codes move the indent on from
  // stop to stop: with stops at 10 and 20, two codes give 20. The new indent lasts into later
  // paragraphs until it is reset.
  if (t.paraStart) {
    t.indent = s >= 0 ? s : t.indent + 1;
    out.SetParaIndents(t.indent * w, 0, t.indent * w);
    t.column = t.indent + 1;
  } else {
    out.EmitSpecial(SO_SPECIAL_TAB, cls);
    if (s >= 0) {
      // The text to follow is indented to the stop while the first line keeps the old indent;
      // t.indent itself is unchanged, so the next paragraph can go back to it.
      out.SetParaIndents(s * w, 0, t.indent * w);
      t.column = s + 1;
    } else {
      ++t.column;
    }
  }
}

bool DecimalTab(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls) {
  t.paraStart = false;
  out.EmitSpecial(SO_SPECIAL_TAB, cls);
  const int s = FindTabStop(right, r, t.column, true);
  // With no stop left the code counts as a single column and nothing is pending, so the text after
  // it is counted in the usual way.
  if (s < 0) {
    t.decimalPending = false;
    t.savedStop = t.column;
    ++t.column;
    return false;
  }
  t.decimalPending = true;
  t.savedStop = s;
  t.column = s + 1;
  return true;
}

// Sends the attribute even when it is already in that state, whereas EmitAttributeChanges sends
// differences alone.
void SetAttribute(const sf::Output& out, uint16_t bit, bool on) {
  for (const AttrBit& a : kAttrBits) {
    if (a.bit == bit) out.SetCharAttr(a.attr, on ? SO_ON : SO_OFF);
  }
}

void EmitAttributeChanges(const sf::Output& out, uint16_t old, uint16_t now) {
  for (const AttrBit& a : kAttrBits) {
    const bool was = (old & a.bit) != 0;
    const bool is = (now & a.bit) != 0;
    if (was != is) out.SetCharAttr(a.attr, is ? SO_ON : SO_OFF);
  }
}

uint16_t SpacingOf(int code, uint16_t keep) { return Spacing(code, keep); }

uint16_t SizeOfDigit(int code) { return code >= '1' && code <= '9' ? kSizeOfDigit[code - '1'] : 24; }

// Passing 0 as the old word sends every attribute that is on, which is how a read starts. Entry 8
// belongs to headers and footers, and a column beyond it falls back to entry 0.
void EmitAttributes(const Common& c, const sf::Output& out, uint16_t old) {
  EmitAttributeChanges(out, old, c.attrs[c.column < 9 ? c.column : 0]);
}

void EmitTabStops(Ruler& r, const sf::Output& out) {
  out.BeginTabStops();
  for (int i = 0; i < r.stopCount; ++i) {
    const auto iu = static_cast<size_t>(i);
    SoTabStop stop{};
    stop.type = r.marks[iu] != 0 ? SO_TAB_DECIMAL : SO_TAB_LEFT;
    stop.alignChar = r.decimal;
    stop.leaderChar = 0;
    // Columns become twips: stop 10 at a width of 144 is 1440, one inch.
    stop.position = static_cast<int32_t>(r.stops[iu] * r.width);
    out.DefineTabStop(stop);
    r.marks[iu] = 0;
  }
  out.EndTabStops();
}

void EmitRuler(const Common& c, Ruler& r, const sf::Output& out, int left, int right, bool spacing) {
  const auto w = static_cast<int32_t>(r.width);
  // The left margin stays 0 because the text column's left edge is sent as a paragraph indent
  // below.
  out.SetMargins(0, right * w);
  if (spacing) out.SetParaSpacing(SO_SPACING_LINES, c.spacing, 0, 0);
  out.SetParaIndents(left * w, 0, left * w);
  // Cleared before the list is sent, so the stops go out as left stops whatever was marked
  // earlier.
  r.marks.fill(0);
  EmitTabStops(r, out);
}

void EnterSubDocument(Common& c, const Ruler& r) {
  // An assignment, not an added bit: markup and new-page flags end here. Column 8 then starts from
  // text column 0's attributes and size, so changes inside do not reach the body.
  c.flags = kInSubDoc | kAnnounce;
  c.underline = 0;
  c.column = kSubColumn;
  c.left = r.lefts[0];
  c.right = r.rights[0];
  c.attrs[kSubColumn] = c.attrs[0];
  c.sizes[kSubColumn] = c.sizes[0];
}

// The body goes on in text column 0, whichever column the header or footer interrupted.
void LeaveSubDocument(Common& c, const Ruler& r) {
  c.flags = 0;
  c.underline = 0;
  c.column = 0;
  c.left = r.lefts[0];
  c.right = r.rights[0];
}

namespace {

// The reading loop of one SFSTREAMREAD.
class Loop {
 public:
  explicit Loop(const ReadContext& x)
      : x_(x), c_(x.save), r_(x.ruler), out_(x.out), in_(x.stream, x.pages) {}

  int16_t Run() {
    if ((c_.flags & (kInSubDoc | kAnnounce)) != 0) {
      c_.flags = static_cast<uint8_t>(c_.flags & ~kAnnounce);
      out_.SetSubdocType(c_.kind, c_.detail);
    }
    // The host may be starting from an earlier stop, so the first paragraph has to send its
    // margins, alignment and size whether or not they changed.
    margins_ = align_ = size_ = true;
    EmitAttributes(c_, out_, 0);
    if ((c_.underline & 0x40) != 0) out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
    t_.indent = c_.left;
    R_ = c_.right;
    out_.SelectFont(c_.font);
    out_.SetParaSpacing(SO_SPACING_LINES, c_.spacing, 0, 0);
    code_ = SO_BREAK_PARAGRAPH;
    for (;;) {
      ParagraphStart();
      ended_ = false;
      while (!ended_) Byte(in_.Read());
      // Raised and lowered text does not run across a paragraph end, so it is switched off before
      // the break goes out.
      if (Attr(kSuperscript)) Set(kSuperscript, false);
      if (Attr(kSubscript)) Set(kSubscript, false);
      // The paragraph's decimal stops go out with it; the next one has the
      // plain list again, as a read that begins there sends it.
      if (tabs_) EmitTabStops(r_, out_);
      if (code_ == SO_BREAK_EOF) {
        out_.Break(SO_BREAK_EOF, 0);
        return 0;
      }
      if (BreakStops()) return 0;
    }
  }

 private:
  // The break; at the end of a header or footer the SaveData a stop leaves
  // is the body's.
  bool BreakStops() {
    if (code_ != SO_BREAK_SUBDOCEND) return out_.Break(code_, 0);
    // The body's state has to be in place before the break is sent, as the read may stop there. If
    // the host goes on, the copy returns and ParagraphStart makes the same change together with
    // the loop's indent and right edge.
    const Common kept = c_;
    LeaveSubDocument(c_, r_);
    if (out_.Break(code_, 0)) return true;
    c_ = kept;
    return false;
  }

  uint16_t& Word() { return c_.attrs[c_.column < 9 ? c_.column : 0]; }
  bool Attr(uint16_t bit) { return (Word() & bit) != 0; }
  // Sending and storing belong together: the stored word is what the next read sends at its start.
  void Set(uint16_t bit, bool on) {
    SetAttribute(out_, bit, on);
    Word() = static_cast<uint16_t>(on ? Word() | bit : Word() & ~bit);
  }
  void Toggle(uint16_t bit) { Set(bit, !Attr(bit)); }

  uint16_t Size() const { return c_.sizes[c_.column < 9 ? c_.column : 0]; }

  void ParagraphStart() {
    if (code_ == SO_BREAK_SUBDOCBEGIN) {
      out_.SetSubdocType(c_.kind, c_.detail);
      code_ = SO_BREAK_PARAGRAPH;
    } else if (code_ == SO_BREAK_SUBDOCEND) {
      LeaveSubDocument(c_, r_);
      t_.indent = c_.left;
      R_ = c_.right;
      code_ = SO_BREAK_PARAGRAPH;
    }
    // EmitRuler covers indents and tab stops as well, so their flags are dropped with the margins.
    // Otherwise just the pending parts are sent.
    if (margins_) {
      EmitRuler(c_, r_, out_, t_.indent, R_, x_.rulerSpacing);
      margins_ = indent_ = tabs_ = false;
    } else {
      if (indent_) {
        const auto w = static_cast<int32_t>(r_.width);
        out_.SetParaIndents(t_.indent * w, 0, t_.indent * w);
        indent_ = false;
      }
      if (tabs_) {
        EmitTabStops(r_, out_);
        tabs_ = false;
      }
    }
    // Set at the start of a read and by a centring code, so centring lasts for one paragraph.
    if (align_) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      align_ = false;
    }
    if (size_) {
      out_.SetFontHeight(Size());
      size_ = false;
    }
    // Comes last, because the column count starts from the indent settled above.
    t_.StartParagraph();
  }

  void Send(int ch) { SendChar(out_, ch, (c_.flags & kMarkup) != 0); }
  uint16_t Class() const { return (c_.flags & kMarkup) != 0 ? SO_CLASS_MARKUP : SO_CLASS_TEXT; }
  void Special(uint16_t code) { out_.EmitSpecial(code, Class()); }
  void Step() {
    ++t_.column;
    t_.paraStart = false;
  }

  void Byte(int b) {
    // In this mode bytes take up a column but are not sent. A 0, a 0xFF or a negative value still
    // reaches Act, or the page end and the next mode change would be missed.
    if ((c_.mode & 0x10) != 0 && b != 0 && b != 0xFF && b >= 0) {
      Step();
      return;
    }
    if ((c_.mode & 0x20) != 0 && b != 0 && b != 0xFF && b >= 0) {
      Send(MapChar(b));
      Step();
      return;
    }
    DecimalAlign(t_, b, r_.decimal);
    Act(b);
  }

  void Act(int b) {
    switch (b) {
      case -1: End(); return;
      case 0x00: PageEnd(false); return;
      case 0xC1: PageEnd(true); return;
      case 0x04: ColumnByte(0); return;
      case 0x11:
      // Goes to the next text column and wraps to the first: with three columns, 2 is followed by
      // 0.
      case 0x1B: ColumnByte(c_.column + 1 < c_.columns ? c_.column + 1 : 0); return;
      case 0x0D:
      case 0x0F:
      case 0x7F:
      // Takes a column without being sent. The paragraph still counts as just begun, so an indent
      // code after it moves the whole indent.
      case 0xC3: ++t_.column; return;
      case 0xEB:
      case 0xEF: return;
      case 0x13: {
        c_.flags ^= kMarkup;
        const int next = in_.Read();
        // A 0xAE directly after the code is swallowed, so that it does not end a paragraph; any
        // other byte is given back.
        if (next >= 0 && next != 0xAE) in_.GiveBack();
        t_.column = t_.indent;
        return;
      }
      case 0x17: Toggle(kDoubleUnderline); return;
      case 0x18:
        // The two shift codes undo each other: after 0x19 has turned subscript on, 0x18 returns to
        // the normal line and a second 0x18 raises the text.
        if (Attr(kSubscript)) {
          Set(kSubscript, false);
        } else {
          Set(kSuperscript, true);
        }
        return;
      case 0x19:
        if (Attr(kSuperscript)) {
          Set(kSuperscript, false);
        } else {
          Set(kSubscript, true);
        }
        return;
      case 0x1A: Indent(); return;
      case 0x1D:
        out_.SetParaAlign(SO_ALIGN_CENTER);
        align_ = true;
        // Stops are single bytes, so none lies at or beyond 2000 and a tab in centred text finds
        // no stop.
        t_.column = 2000;
        return;
      case 0x9E: Font(); return;
      case 0x9F: SubDocument(SO_SUBDOC_FOOTER); return;
      case 0xD7: SubDocument(SO_SUBDOC_HEADER); return;
      case 0xAE:
        ended_ = true;
        // Drops an indent moved by 0x1A. The flag that code left set makes the next paragraph send
        // the restored value.
        t_.indent = c_.left;
        return;
      case 0xAF: Tab(t_, r_, c_.right, out_, Class()); return;
      case 0xB2: Toggle(kBold); return;
      case 0xB3: FormatLine(); return;
      case 0xC5: Toggle(kStrikeOut); return;
      case 0xC7: Toggle(kShadow); return;
      case 0xE6: Numbered(); return;
      case 0xED:
        Special(SO_SPECIAL_HARDSPACE);
        Step();
        return;
      case 0xF7:
        Special(SO_SPECIAL_SOFTHYPHEN);
        Step();
        return;
      case 0xFE: DecimalTab(); return;
      case 0xFF: Mode(); return;
      default:
        Send(b);
        Step();
        return;
    }
  }

  // The data ends: a header or footer open is closed first, then the end.
  void End() {
    ended_ = true;
    code_ = (c_.flags & kInSubDoc) != 0 ? SO_BREAK_SUBDOCEND : SO_BREAK_EOF;
  }

  void PageEnd(bool pageBreak) {
    ended_ = true;
    if ((c_.flags & kInSubDoc) != 0) {
      code_ = SO_BREAK_SUBDOCEND;
    } else if ((c_.flags & kMarkup) != 0) {
      // Markup does not carry over to the next page.
      c_.flags = 0;
    }
    if (x_.pages.NextPage()) {
      // The new page's format line will bring the margins, so the column change below leaves them
      // unsent while this flag is set.
      c_.flags |= kNewPage;
      if (pageBreak) out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
    } else {
      // The document ends; a header or footer open is closed first (its
      // end break, and the next byte read gives the end of the data).
      if (code_ != SO_BREAK_SUBDOCEND) code_ = SO_BREAK_EOF;
      x_.pages.offset = 0;
    }
    ColumnChange(0);
  }

  // 0x04, 0x11, 0x1B; ignored in a header or footer (its column stays 8).
  void ColumnByte(int next) {
    // At the very start of a paragraph with no indent pending, the column changes in place, which
    // avoids an empty paragraph. Anywhere else the paragraph ends first.
    if (!(t_.paraStart && !indent_)) ended_ = true;
    if ((c_.flags & kInSubDoc) != 0) return;
    ColumnChange(next);
  }

  // Keeps the old column's attributes and size, then takes the new one's
  // (`column` < 0: text column 0's edges, the index left as it is).
  void ColumnChange(int column) {
    // Word() and Size() look up the current column, so the old values must be taken before the
    // column moves. Comparing them keeps unchanged settings from being sent again.
    const uint16_t oldWord = Word();
    const uint16_t oldSize = Size();
    if (column >= 0) c_.column = static_cast<uint8_t>(column);
    if (Word() != oldWord) EmitAttributes(c_, out_, oldWord);
    if (Size() != oldSize) size_ = true;
    const size_t edges = column >= 0 && column < kColumns ? static_cast<size_t>(column) : 0;
    c_.left = r_.lefts[edges];
    c_.right = r_.rights[edges];
    t_.indent = c_.left;
    R_ = c_.right;
    if (!ended_) {
      Immediately();
    } else if ((c_.flags & kNewPage) == 0) {
      margins_ = true;
    }
  }

  // The new settings at once, inside the paragraph.
  void Immediately() {
    if (size_) {
      out_.SetFontHeight(Size());
      size_ = false;
    }
    // The whole ruler goes out next, so nothing of it stays pending for the following paragraph.
    margins_ = indent_ = tabs_ = false;
    EmitRuler(c_, r_, out_, t_.indent, R_, x_.rulerSpacing);
    t_.column = t_.indent;
  }

  void Indent() {
    multimate::Indent(t_, r_, c_.right, out_, Class());
    // Set after both forms of indent, since the next paragraph needs either the moved indent or a
    // return from the first-line form.
    indent_ = true;
  }

  void DecimalTab() {
    // The marked list goes out when this paragraph ends, and the flag then makes the next
    // paragraph send the plain one.
    if (multimate::DecimalTab(t_, r_, c_.right, out_, Class())) tabs_ = true;
  }

  void Font() {
    const int b = in_.Read();
    if (b < 0) return;
    c_.font = FontOf(b);
    if (b >= '1' && b <= '9') {
      // A digit sets the font and also the current column's size: '3' selects font 3 at 28
      // half-points, 14 points.
      c_.sizes[c_.column < 9 ? c_.column : 0] = kSizeOfDigit[b - '1'];
      out_.SelectFont(c_.font);
      out_.SetFontHeight(Size());
    } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      // A letter changes the font alone. It goes out now: a read that
      // begins after a stop sends the font, and the text must not differ.
      out_.SelectFont(c_.font);
    } else {
      in_.GiveBack();
    }
  }

  void FormatLine() {
    // Must be tested before parsing, which clears the flag. The first line of a page applies in
    // place; a later one starts a new paragraph.
    if ((c_.flags & kNewPage) == 0) ended_ = true;
    // Taken before the parse moves the stream, so it is the position just after the 0xB3.
    const uint32_t at = sf::FilterStreamTell(x_.stream);
    std::memcpy(x_.formatLine, &at, sizeof at);
    r_.parsedAt = at;
    ParseFormatLine(in_, c_, r_, out_, false);
    const bool sub = (c_.flags & kInSubDoc) != 0;
    ColumnChangeForLine(sub ? -1 : 0);
  }

  // As a column change, with text column 0's edges.
  void ColumnChangeForLine(int column) {
    const uint16_t oldWord = Word();
    const uint16_t oldSize = Size();
    if (column >= 0) c_.column = static_cast<uint8_t>(column);
    if (Word() != oldWord) EmitAttributes(c_, out_, oldWord);
    if (Size() != oldSize) size_ = true;
    c_.left = r_.lefts[0];
    c_.right = r_.rights[0];
    t_.indent = c_.left;
    R_ = c_.right;
    if (ended_) {
      // The parse has already cleared the new-page flag, so the margins are marked without testing
      // it, unlike in ColumnChange.
      margins_ = true;
    } else {
      Immediately();
    }
  }

  void SubDocument(uint16_t kind) {
    ended_ = true;
    const bool inside = (c_.flags & kInSubDoc) != 0;
    int next = in_.Read();
    // One or two digits after an opening footer code are skipped, as in 0x9F '1' '2' 0xAE; the
    // closing code takes none. The 0xAE is swallowed too, so it does not end an empty paragraph.
    if (kind == SO_SUBDOC_FOOTER && !inside && next >= '1' && next <= '9') {
      next = in_.Read();
      if (next >= '0' && next <= '9') next = in_.Read();
    }
    if (next >= 0 && next != 0xAE) in_.GiveBack();
    if (inside) {
      code_ = SO_BREAK_SUBDOCEND;
    } else {
      code_ = SO_BREAK_SUBDOCBEGIN;
      const uint16_t oldWord = Word();
      const uint16_t oldSize = Size();
      EnterSubDocument(c_, r_);
      if (Word() != oldWord) EmitAttributes(c_, out_, oldWord);
      if (Size() != oldSize) out_.SetFontHeight(Size());
      c_.kind = kind;
      uint8_t& parity = kind == SO_SUBDOC_HEADER ? c_.headerParity : c_.footerParity;
      const uint16_t page = x_.pages.Page();
      // The first header or footer of its kind gets detail 3. Later ones go by the 0-based page
      // index: even gives 2, odd gives 1.
      if (parity == 0) {
        c_.detail = 3;
        parity = static_cast<uint8_t>(1 + page % 2);
      } else {
        c_.detail = page % 2 == 0 ? 2 : 1;
      }
      t_.indent = c_.left;
      R_ = c_.right;
    }
    t_.column = t_.indent;
  }

  void Numbered() {
    int n = 0;
    int digits = 0;
    int b = in_.Read();
    // Reads three digits at most: "0651" sends character 65 and leaves the '1' as text. A value
    // outside 32 to 254 sends nothing but still takes a column.
    while (b >= '0' && b <= '9' && digits < 3) {
      n = n * 10 + (b - '0');
      ++digits;
      b = in_.Read();
    }
    if (b >= 0) in_.GiveBack();
    if (n >= 32 && n <= 254) Send(n);
    Step();
  }

  void Mode() {
    const int b = in_.Read();
    if (b < 0) return;
    c_.mode = static_cast<uint8_t>(b);
    // Bit 0x02 works in reverse: clear means underlined. The attribute is sent just when it
    // changes, and the state is kept for the start of the next read.
    const bool on = (c_.underline & 0x40) != 0;
    if ((b & 0x02) != 0 && on) {
      out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_OFF);
      c_.underline = static_cast<uint16_t>(c_.underline & ~0x40);
    } else if ((b & 0x02) == 0 && !on) {
      out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
      c_.underline = static_cast<uint16_t>(c_.underline | 0x40);
    }
    if ((b & 0x10) != 0) {
      t_.paraStart = false;
      // The byte after the sequence is dropped here and counted as one column; those after it are
      // dropped by Byte while the mode lasts.
      in_.Read();
      ++t_.column;
    }
    if ((b & 0x80) != 0) {
      t_.paraStart = false;
      ++t_.column;
    }
  }

  const ReadContext& x_;
  Common& c_;
  Ruler& r_;
  const sf::Output& out_;
  Cursor in_;
  uint16_t code_ = SO_BREAK_PARAGRAPH;
  // Settings still to be sent, apart from what ParagraphStart or Immediately has already cleared.
  bool margins_ = false, align_ = false, size_ = false, indent_ = false, tabs_ = false;
  bool ended_ = false;
  int R_ = 0;
  TabState t_;
};

}  // namespace

int16_t Read(const ReadContext& ctx) { return Loop(ctx).Run(); }

}  // namespace multimate
