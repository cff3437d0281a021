// Formats, styles and the text loop.
//
//   Read ── Prologue (attributes, margins, stops, indents, spacing,
//           alignment, font, size)
//        ── per byte: Count (the four counters) ── Handle (one character)
//             format run ended ── NextFormatRun ── TakeFormat (changes sent)
//             paragraph run ended ── NextParaRun ── TakeStyle ── ParagraphEnd
//                  ── break answered 1 ──> return
//             text block ended ── NextTextBlock (a seek)
//        ── text ended (its length, the blocks or the data) ── SO_BREAK_EOF
#include <algorithm>
#include <array>
#include <utility>

#include "macwrite2.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace macwrite2 {
namespace {

// Turns the body of a MacWrite II document into calls on the host's output: characters, specials,
// breaks and the formatting between them. A Reader takes the text byte by byte while counters in
// Save run down to the next format run, paragraph run and text block; TakeFormat and TakeStyle
// then load the run's entry into State and send or flag what differs. Save holds the place in the
// text, so Restore has to rebuild the current format and style from it before Read goes on.
// Columns in State and in the tab table include the left margin.
constexpr uint32_t kBlock = 256;

// Macintosh bytes 0x80 to 0xFF in code page 437; 0x40 where it has none.
constexpr uint8_t kHighMap[128] = {
    0x8E, 0x8F, 0x80, 0x90, 0xA5, 0x99, 0x9A, 0xA0, 0x85, 0x83, 0x84, 0x40, 0x86, 0x87, 0x82, 0x8A,  // 0x80
    0x88, 0x89, 0xA1, 0x8D, 0x8C, 0x8B, 0xA4, 0xA2, 0x95, 0x93, 0x94, 0x40, 0xA3, 0x97, 0x96, 0x81,  // 0x90
    0x40, 0xF8, 0x9B, 0x9C, 0x15, 0x07, 0x14, 0xE1, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x92, 0x40,  // 0xA0
    0xEC, 0xF1, 0xF3, 0xF2, 0x9D, 0xE6, 0xEB, 0xE4, 0x40, 0xE3, 0x40, 0xA6, 0xA7, 0xEA, 0x91, 0x40,  // 0xB0
    0xA8, 0xAD, 0xAA, 0xFB, 0x9F, 0xF7, 0x40, 0xAE, 0xAF, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,  // 0xC0
    0x40, 0x40, 0x22, 0x22, 0x27, 0x27, 0xF6, 0x40, 0x98, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,  // 0xD0
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,  // 0xE0
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00,  // 0xF0
};

// Style bits and the attributes they switch, in their sending order.
constexpr std::pair<uint16_t, uint16_t> kStyleAttrs[] = {
    {0x0001, SO_ATTR_BOLD},          {0x0002, SO_ATTR_ITALIC},        {0x0004, SO_ATTR_UNDERLINE},
    {0x0008, SO_ATTR_OUTLINE},       {0x0010, SO_ATTR_SHADOW},        {0x0020, SO_ATTR_SUPERSCRIPT},
    {0x0040, SO_ATTR_SUBSCRIPT},     {0x0800, SO_ATTR_SMALLCAPS},     {0x1000, SO_ATTR_WORDUNDERLINE},
    {0x2000, SO_ATTR_DOUBLEUNDERLINE}};
// Not in kStyleAttrs because it switches no attribute: Handle tests it to send hyphens and spaces
// in their hard forms.
constexpr uint16_t kNonBreaking = 0x0080;

// Line spacing and the space before and after, in twips.
int32_t LineTwips(int32_t v, int32_t unit) {
  // The value is 16.16 fixed point. Units 0, 2, 3 and 4 scale it by 15, so 12.0 gives 180 twips.
  // Unit -1 counts lines beyond the first: 1.0 gives (1 + 1) * 240 = 480, double spacing. Another
  // unit gives 240 whatever the value. The 64-bit product keeps large values from overflowing.
  switch (unit) {
    case 0:
    case 2:
    case 3:
    case 4: return static_cast<int32_t>(int64_t{v} * 15 / 65536);
    case -1: return static_cast<int32_t>((int64_t{v} + 65536) * 240 / 65536);
    default: return 240;
  }
}
// Only unit -1 gives any space: 0.5 becomes 120 twips, while a value in another unit counts as 0.
int32_t SpaceTwips(int32_t v, int32_t unit) { return unit == -1 ? static_cast<int32_t>(int64_t{v} * 240 / 65536) : 0; }

// Code 0 and codes above 3 go out as left alignment.
uint16_t AlignOf(uint16_t code) {
  switch (code) {
    case 1: return SO_ALIGN_CENTER;
    case 2: return SO_ALIGN_RIGHT;
    case 3: return SO_ALIGN_JUSTIFY;
    default: return SO_ALIGN_LEFT;
  }
}

bool Within(int16_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

void SendIndents(const Doc& d) {
  const State& st = d.state;
  const Current& c = st.now;
  d.out.SetParaIndents((c.leftIndentColumn - st.leftMarginColumn) * kColumn, c.rightIndentColumns * kColumn,
                       (c.leftIndentColumn + c.firstLineColumn - 2 * st.leftMarginColumn) * kColumn);
}

void SendSpacing(const Doc& d) {
  const Current& c = d.state.now;
  d.out.SetParaSpacing(SO_SPACING_EXACT, c.line, c.before, c.after);
}

void SendStops(const Doc& d) {
  const Save& v = d.save;
  d.out.BeginTabStops();
  for (int i = 0; i < v.tabCount && i < kTabs; ++i) {
    const Tab t = v.tabs[i];
    SoTabStop stop{};
    switch (t.kind) {
      case 1: stop.type = SO_TAB_CENTER; break;
      case 2: stop.type = SO_TAB_RIGHT; break;
      case 3:
        stop.type = SO_TAB_DECIMAL;
        stop.alignChar = '.';
        break;
      default: stop.type = SO_TAB_LEFT; break;
    }
    stop.leaderChar = t.leader;
    // Positions go out relative to the left margin and one column short: a stop 5 columns past the
    // margin is sent as 4 columns.
    stop.position = (t.column - d.state.leftMarginColumn - 1) * kColumn;
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t ReadText() {
    Prologue();
    while (v_.textLeft >= 0) {
      // The counters drop before the byte is read, so at the checks below a run counter of 0 means
      // this byte was the run's last.
      --v_.blockCounter;
      --v_.textLeft;
      --v_.formatRunLeft;
      --v_.paraRunLeft;
      if (v_.textLeft < 0) break;
      // A block entered with a count of 0 is at -1 here: the text position is used up without a
      // read, and the next block is entered below.
      if (v_.blockCounter >= 0) {
        const int b = sf::FilterStreamGetByte(s_);
        if (b < 0) break;  // the data ends inside the text
        Handle(b);
      }
      // After the last character no run is advanced, so a final paragraph gets no paragraph break,
      // only the end of file.
      const bool more = v_.textLeft > 0;
      if (more && v_.formatRunLeft == 0) NextFormatRun();
      bool paragraphEnd = false;
      if (more && v_.paraRunLeft == 0) paragraphEnd = NextParaRun();
      // Must come before ParagraphEnd, which may return: a later read starting with the block
      // counter at 0 would count a character without reading it. When no block follows, the text
      // ends here and a pending paragraph break is not sent.
      if (more && v_.blockCounter < 1 && !NextTextBlock()) break;
      if (paragraphEnd && ParagraphEnd()) return 0;
    }
    // A further Read then skips the loop and, after the prologue, reports the end again.
    v_.textLeft = -1;
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

 private:
  void Prologue() {
    const uint16_t style = st_.now.style;
    for (const auto& [bit, attr] : kStyleAttrs) out_.SetCharAttr(attr, (style & bit) != 0 ? SO_ON : SO_OFF);
    out_.SetMargins(st_.leftMarginColumn * kColumn, st_.rightMarginColumn * kColumn);
    SendStops(d_);
    SendIndents(d_);
    SendSpacing(d_);
    out_.SetParaAlign(AlignOf(st_.now.align));
    out_.SelectFont(st_.now.font);
    out_.SetFontHeight(static_cast<uint16_t>(st_.now.size / 2));
    // The calls above have just sent these, including changes left pending when the host stopped
    // at a paragraph break.
    v_.indentsChanged = v_.spacingChanged = v_.alignChanged = 0;
    StartParagraph();
  }

  void StartParagraph() {
    // Uses the current style's indent, so the style has to be taken first.
    st_.column = st_.now.leftIndentColumn;
    st_.alignedField = false;
  }

  void Char(uint16_t c) {
    out_.EmitChar(c);
    // In an aligned field the column stays at the stop, where TabChar put it.
    if (!st_.alignedField) ++st_.column;
  }

  // Leaves the column alone; callers whose special takes up a column, such as the hard space,
  // advance it themselves.
  void Special(uint16_t code) { out_.EmitSpecial(code, SO_CLASS_TEXT); }

  // A tab: the style's first stop past the column is where the column goes;
  // a centre, right or decimal stop begins an aligned-tab field.
  void TabChar() {
    Special(SO_SPECIAL_TAB);
    st_.alignedField = false;
    for (int i = 0; i < v_.tabCount && i < kTabs; ++i) {
      const Tab t = v_.tabs[i];
      // The stops are tried in table order, and one exactly at the column is passed over. With
      // none left the tab counts as one column.
      if (t.column > st_.column) {
        st_.column = t.column;
        st_.alignedField = t.kind >= 1 && t.kind <= 3;
        return;
      }
    }
    ++st_.column;
  }

  void Handle(int b) {
    const bool nonBreaking = (st_.now.style & kNonBreaking) != 0;
    // Tested before the printable range, which contains the hyphen and would send it as a plain
    // character.
    if (b == '-' && nonBreaking) {
      Special(SO_SPECIAL_HARDHYPHEN);
      if (!st_.alignedField) ++st_.column;
      return;
    }
    if (b >= 0x21 && b <= 0x7E) {
      Char(static_cast<uint16_t>(b));
      return;
    }
    switch (b) {
      case 2: Special(SO_SPECIAL_PAGENUMBER); return;
      case 21:
      case 22:
      case 23:
      case 24:
      case 25: Special(SO_SPECIAL_DATE); return;
      case 26: Special(SO_SPECIAL_TIME); return;
      case 31: Special(SO_SPECIAL_SOFTHYPHEN); return;
      case 32:
        if (nonBreaking) {
          Special(SO_SPECIAL_HARDSPACE);
          if (!st_.alignedField) ++st_.column;
        } else {
          Char(' ');
        }
        return;
      case 9: TabChar(); return;
      case 12:
        // A form feed breaks the page only where the column is still at the paragraph's start;
        // after text it is dropped.
        if (st_.column == 0 || st_.column == st_.now.leftIndentColumn) {
          out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        }
        return;
      case 4:
      case 5:
      case 7:
      case 11:
      case 13: return;
      // 0xD0 to 0xD5 are settled here and do not reach the map.
      case 0xD0:
      case 0xD1: Char('-'); return;
      case 0xD2:
      case 0xD3: Char('"'); return;
      case 0xD4:
      case 0xD5: Char('\''); return;
      default: {
        // The map; bytes below 0x80 it gives no character for are dropped.
        const uint8_t c = b >= 0x80 ? kHighMap[b - 0x80] : 0;
        if (c != 0) Char(c);
        return;
      }
    }
  }

  // The next entry with a count, from `index` + 1 on; false when none is.
  static bool Advance(const std::vector<Run>& runs, int16_t& index, int32_t& left) {
    // Entries with no count are passed over, as a counter starting at 0 would drop to -1 and never
    // be seen at 0. From index 2, with entry 3 empty, the result is entry 4. The bound of 0x7FFF
    // keeps the index within int16_t.
    for (size_t at = static_cast<size_t>(std::max<int16_t>(index, -1) + 1); at < runs.size() && at <= 0x7FFF; ++at) {
      if (runs[at].count != 0) {
        index = static_cast<int16_t>(at);
        left = runs[at].count;
        return true;
      }
    }
    // Index and counter are left as they were, so the counter goes negative and the last run
    // covers the rest of the text.
    return false;
  }

  void NextFormatRun() {
    if (Advance(st_.formatRuns, v_.formatRunIndex, v_.formatRunLeft)) TakeFormat(d_, &out_);
  }

  // True: the paragraph ends here.
  bool NextParaRun() {
    // New tab stops go out from TakeStyle at once, ahead of the break; indents, spacing and
    // alignment are only flagged and follow it.
    if (Advance(st_.paraRuns, v_.paraRunIndex, v_.paraRunLeft)) TakeStyle(d_, false, false);
    return true;
  }

  // The next text block entered; false when the text ends there: no entry
  // is left, or it names no block.
  bool NextTextBlock() {
    if (v_.textBlockIndex < 0 || static_cast<size_t>(v_.textBlockIndex) + 1 >= st_.textBlocks.size() ||
        v_.textBlockIndex == 0x7FFF) {
      return false;
    }
    ++v_.textBlockIndex;
    const Run& b = st_.textBlocks[static_cast<size_t>(v_.textBlockIndex)];
    if (b.index == 0) return false;
    // Blocks are numbered from 1, so block 3 begins 512 bytes past the base.
    const uint32_t at = st_.base + (uint32_t{b.index} - 1u) * kBlock;
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return false;
    v_.blockCounter = static_cast<int16_t>(std::min<int32_t>(b.count, 0x7FFF));
    return true;
  }

  // The break, then what the new style changed; true when the host stopped
  // the read (what changed then goes out in the next read's prologue).
  bool ParagraphEnd() {
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {})) return true;
    if (v_.indentsChanged != 0) SendIndents(d_);
    if (v_.spacingChanged != 0) SendSpacing(d_);
    if (v_.alignChanged != 0) out_.SetParaAlign(AlignOf(st_.now.align));
    v_.indentsChanged = v_.spacingChanged = v_.alignChanged = 0;
    StartParagraph();
    return false;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
};

}  // namespace

void TakeFormat(Doc& d, const sf::Output* send) {
  State& st = d.state;
  const int16_t run = d.save.formatRunIndex;
  if (!Within(run, st.formatRuns.size())) return;
  const int index = st.formatRuns[static_cast<size_t>(run)].index;
  // Neighbouring runs that share an entry send nothing.
  if (index == st.now.formatIndex) return;
  st.now.formatIndex = index;
  // An index past the table is a format of nothing set.
  const CharFormat f = static_cast<size_t>(index) < st.formats.size() ? st.formats[static_cast<size_t>(index)] : CharFormat{};
  if (send != nullptr) {
    if (f.font != st.now.font) send->SelectFont(f.font);
    if (f.size != st.now.size) send->SetFontHeight(static_cast<uint16_t>(f.size / 2));
    for (const auto& [bit, attr] : kStyleAttrs) {
      // Only bits that differ are sent: from 0x0001 to 0x0003 italic goes on and bold is not
      // repeated.
      if (((f.style ^ st.now.style) & bit) != 0) send->SetCharAttr(attr, (f.style & bit) != 0 ? SO_ON : SO_OFF);
    }
  }
  st.now.font = f.font;
  st.now.size = f.size;
  st.now.style = f.style;
}

void TakeStyle(Doc& d, bool opening, bool keepTabs) {
  State& st = d.state;
  Save& v = d.save;
  const int16_t run = v.paraRunIndex;
  if (!Within(run, st.paraRuns.size())) return;
  const int index = st.paraRuns[static_cast<size_t>(run)].index;
  if (index == st.now.styleIndex) return;
  st.now.styleIndex = index;
  static const ParaStyle kNone{};
  const ParaStyle& p = static_cast<size_t>(index) < st.styles.size() ? st.styles[static_cast<size_t>(index)] : kNone;
  Current& c = st.now;
  const int left = st.leftMarginColumn + ColumnsOf(st, p.left);
  const int first = st.leftMarginColumn + ColumnsOf(st, p.first);
  // With several columns the style's own right indent is ignored and the text is held to one
  // column's width: margins at 10 and 75 with a width of 30 give an indent of 35. With one column
  // a negative indent becomes 0.
  const int right = st.columns > 1 ? st.rightMarginColumn - st.leftMarginColumn - st.columnWidth
                                   : ColumnsOf(st, std::max(p.right, 0));
  if (left != c.leftIndentColumn || first != c.firstLineColumn || right != c.rightIndentColumns) {
    v.indentsChanged = 1;
  }
  c.leftIndentColumn = left;
  c.firstLineColumn = first;
  c.rightIndentColumns = right;
  const int32_t line = LineTwips(p.line, p.lineUnit), before = SpaceTwips(p.before, p.beforeUnit),
                after = SpaceTwips(p.after, p.afterUnit);
  if (line != c.line || before != c.before || after != c.after) v.spacingChanged = 1;
  c.line = line;
  c.before = before;
  c.after = after;
  if (p.align != c.align) v.alignChanged = 1;
  c.align = p.align;
  if (keepTabs) return;
  std::array<Tab, kTabs> tabs{};
  int16_t count = 0;
  for (int i = 0; i < kTabs; ++i) {
    const auto& t = p.tabs[i];
    Tab& out = tabs[static_cast<size_t>(count)];
    // The shifted test also rejects positions from -1.0 up to just below 0.
    if (t.position != -1 && (t.position >> 16) != -1) {
      out.kind = t.kind >= 1 && t.kind <= 3 ? t.kind : 0;
      out.leader = t.leader;
      out.column = static_cast<int16_t>(std::clamp(st.leftMarginColumn + ColumnsOf(st, t.position), -0x7FFF, 0x7FFF));
      out.decimal = t.decimal;
    } else if (opening) {
      // At the opening, slots without a stop get one every 5 columns, so slot 2 lands 15 columns
      // past the margin. Later styles skip such slots, and their stops close up without gaps.
      out.column = static_cast<int16_t>(st.leftMarginColumn + 5 * (i + 1));
    } else {
      continue;
    }
    ++count;
  }
  bool changed = count != v.tabCount;
  for (int i = 0; i < count && !changed; ++i) {
    const Tab a = v.tabs[i];
    const Tab& b = tabs[static_cast<size_t>(i)];
    changed = a.kind != b.kind || a.leader != b.leader || a.column != b.column || a.decimal != b.decimal;
  }
  v.tabCount = count;
  for (int i = 0; i < kTabs; ++i) v.tabs[i] = tabs[static_cast<size_t>(i)];
  // SendStops reads the saved table, so it has to be stored first. At the opening nothing is sent,
  // as the prologue does that.
  if (changed && !opening) SendStops(d);
}

int16_t Restore(Doc& d) {
  const State& st = d.state;
  const Save& v = d.save;
  // An index equal to the list's size passes, which lets 0 stand for an empty list; TakeFormat and
  // TakeStyle then take nothing and the defaults remain.
  if (!Within(v.formatRunIndex, st.formatRuns.size() + 1) || !Within(v.paraRunIndex, st.paraRuns.size() + 1) ||
      !Within(v.textBlockIndex, st.textBlocks.size() + 1) || v.tabCount < 0 || v.tabCount > kTabs) {
    return -1;
  }
  // What the entries give, without output; the stops and the changed flags
  // stay as they were saved.
  const uint8_t flags[] = {v.indentsChanged, v.spacingChanged, v.alignChanged};
  d.state.now = Current{};
  TakeFormat(d, nullptr);
  // The stops are kept because the saved table may hold the opening's default stops, which this
  // call would not make again.
  TakeStyle(d, false, true);
  // TakeStyle compared against a blank state and may have set the flags, so the saved ones are put
  // back.
  d.save.indentsChanged = flags[0];
  d.save.spacingChanged = flags[1];
  d.save.alignChanged = flags[2];
  return sf::FilterStreamSeek(d.fs(), v.position, HOSTSEEK_SET);
}

// Returns 0 both at a stop and at the end; the break sent tells them apart.
int16_t Read(Doc& d) { return Reader(d).ReadText(); }

}  // namespace macwrite2
