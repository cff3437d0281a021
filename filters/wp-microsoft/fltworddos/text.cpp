// The read loop: text, character and paragraph formatting, tables,
// pictures and the summary.
#include <algorithm>
#include <array>
#include <cstring>

#include "worddos.hpp"

namespace worddos {

namespace {

// ---- character formatting ----

constexpr uint16_t kAttrOrder[] = {
    SO_ATTR_HIDDEN,    SO_ATTR_BOLD, SO_ATTR_ITALIC,    SO_ATTR_STRIKEOUT,  SO_ATTR_UNDERLINE,
    SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_CAPS, SO_ATTR_SMALLCAPS, SO_ATTR_SUBSCRIPT, SO_ATTR_SUPERSCRIPT,
};
enum : uint16_t {
  kHidden = 1 << 0,
  kBold = 1 << 1,
  kItalic = 1 << 2,
  kStrike = 1 << 3,
  kUnderline = 1 << 4,
  kDoubleUnderline = 1 << 5,
  kCaps = 1 << 6,
  kSmallCaps = 1 << 7,
  kSubscript = 1 << 8,
  kSuperscript = 1 << 9,
};

bool Recognised(const State& s) {
  return s.collected >= 3 && s.collect[0] == '.' && s.collect[1] == 'g' && s.collect[2] == '.';
}

CharState DecodeCharProperty(const State& s, const Property& p, bool special) {
  CharState n;
  n.font = 0;
  n.size = 24;
  n.special = special;
  if (p.len >= 2) {
    n.font = static_cast<uint16_t>(p.b[1] >> 2);
    if (p.b[1] & 1) n.attrs |= kBold;
    if (p.b[1] & 2) n.attrs |= kItalic;
  }
  if (p.len >= 3) n.size = p.b[2];
  if (p.len >= 4) {
    const uint8_t b3 = p.b[3];
    if (b3 & 1) n.attrs |= kUnderline;
    if (b3 & 2) n.attrs |= kStrike;
    if (b3 & 4) n.attrs |= kDoubleUnderline;
    const int caps = (b3 >> 4) & 3;
    if (caps == 1) n.attrs |= kCaps;
    if (caps == 3) n.attrs |= kSmallCaps;
    if (b3 & 0x80) n.attrs |= kHidden;
  }
  if (p.len >= 5 && s.variant == Variant::Word6 && special) n.font = p.b[4] & 0x3F;
  if (p.len >= 6) {
    const uint8_t b5 = p.b[5];
    if (b5 >= 0x80) {
      n.attrs |= kSubscript;
    } else if (b5 != 0) {
      n.attrs |= kSuperscript;
    }
  }
  return n;
}

void DecodeCharRun(Doc& d) {
  State& s = d.state;
  Property p;
  bool special = false;
  if (OwnProperty(s.charRuns, p)) {
    // The special bit is the run's own: a style reaching byte 3 does not give it.
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
    if (p.b[0] & 1) MergeStyle(d, p, p.b[0] >> 1u, kCharProp);
  } else {
    int length = 0;
    const uint8_t* style = nullptr;
    if (s.para.style != 0) style = StyleProperty(d, s.para.style, kCharProp, length);
    if (style == nullptr) style = StyleProperty(d, kDefaultStyle, kCharProp, length);
    if (style != nullptr) {
      p.len = length;
      std::memcpy(p.b, style, static_cast<size_t>(length));
    }
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
  }
  const CharState n = DecodeCharProperty(s, p, special);
  CharState& c = s.chr;
  const uint16_t changed = static_cast<uint16_t>(c.attrs ^ n.attrs);
  for (int i = 0; i < 10; ++i) {
    const auto bit = static_cast<uint16_t>(1u << i);
    if (changed & bit) d.out.SetCharAttr(kAttrOrder[i], (n.attrs & bit) ? SO_ON : SO_OFF);
  }
  if (n.size != c.size) d.out.SetFontHeight(n.size);
  if (n.font != c.font) d.out.SelectFont(n.font);
  c = n;
  if (Recognised(s)) c.attrs |= kHidden;
}

// ---- pictures ----

SoGraphicRef BlankRef() {
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.borderLeft.style = SO_BORDER_NONE;
  r.borderTop.style = SO_BORDER_NONE;
  r.borderBottom.style = SO_BORDER_NONE;
  r.borderRight.style = SO_BORDER_NONE;
  return r;
}

// A decimal number of inches as twips: digits after the point count up
// to three places.
int32_t InchesToTwips(const uint8_t* text, int length) {
  constexpr uint32_t kPowers[] = {1, 10, 100, 1000};
  uint16_t value = 0;
  int decimals = 0;
  bool point = false;
  for (int i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      if (point && decimals >= 3) continue;
      value = static_cast<uint16_t>(value * 10u + (c - '0'));
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    }
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value) * 1440u / kPowers[decimals]);
}

// Hidden text ".g.name;width;height" names a linked picture.
void EmbedCollectedPicture(Doc& d) {
  State& s = d.state;
  const uint8_t* text = s.collect;
  const int n = s.collected;
  int semi = 3;
  while (semi < n && text[semi] != ';') ++semi;
  if (semi >= n) return;
  int second = semi + 1;
  while (second < n && text[second] != ';') ++second;
  const int32_t width = InchesToTwips(text + semi + 1, second - (semi + 1));
  int32_t height = 0;
  if (second < n) {
    int third = second + 1;
    while (third < n && text[third] != ';') ++third;
    height = InchesToTwips(text + second + 1, third - (second + 1));
  }
  SoGraphicRef r = BlankRef();
  r.flags = SO_GRAPHIC_FIRST;
  r.height = height;
  r.width = width;
  r.shownHeight = height;
  r.shownWidth = width;
  r.first.kind = SO_GRAPHLOC_FILE;
  std::memcpy(r.first.path, text + 3, static_cast<size_t>(semi - 3));
  d.out.EmbedGraphic(r);
}

void PictureCheck(Doc& d) {
  if (Recognised(d.state)) EmbedCollectedPicture(d);
  d.state.collected = 0;
}

void Collect(State& s, uint8_t c) {
  if (s.collected == 0 && c != '.') return;
  if (s.collected >= kCollectSize) return;
  s.collect[s.collected++] = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

// ---- positions ----

uint32_t Position(const Doc& d, uint32_t offset) { return d.save.blockPos + offset; }

void KeepPosition(Doc& d, uint32_t pos) {
  if (pos >= d.save.blockPos && pos - d.save.blockPos <= 0xFFFFu) {
    d.save.resumeOffset = static_cast<uint16_t>(pos - d.save.blockPos);
  } else {
    d.save.blockPos = pos;
    d.save.resumeOffset = 0;
  }
}

void LoadBlock(Doc& d) {
  State& s = d.state;
  s.blockGot = ReadAt(DocFile(d), d.save.blockPos, s.block, kBlockSize);
}

// Moves the reading position to pos, with the runs that hold it.
void MoveTo(Doc& d, uint32_t pos) {
  d.save.blockPos = pos;
  d.save.resumeOffset = 0;
  FindParaRun(d, pos);
  FindCharRun(d, pos);
}

// ---- tables ----

constexpr uint32_t kBorderColours[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                        0x800080, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

int32_t Value16(const Property& p, int at, int32_t fallback) {
  if (p.len >= at + 2) return static_cast<int16_t>(Word(p.b + at));
  if (p.len == at + 1) return p.b[at];
  return fallback;
}

uint16_t Unsigned16(const Property& p, int at) {
  if (p.len >= at + 2) return Word(p.b + at);
  if (p.len == at + 1) return p.b[at];
  return 0;
}

SoBorder CellBorder(bool set, unsigned width2, unsigned colour3) {
  SoBorder b{};
  b.color = kBorderColours[colour3 & 7];
  if (set) {
    b.width = static_cast<uint16_t>(((width2 & 3) + 1) * 15);
    b.style = b.width == 45 ? SO_BORDER_DOUBLE : SO_BORDER_SINGLE;
  } else {
    b.width = 0;
    b.style = SO_BORDER_NONE;
  }
  return b;
}

void DefineRowAndCells(Doc& d) {
  const State& s = d.state;
  const Row& row = s.row;
  const int16_t h = s.para.rowHeight;
  uint16_t rule = SO_ROWHEIGHT_AUTO;
  uint16_t height = 0;
  if (h > 0) {
    rule = SO_ROWHEIGHT_ATLEAST;
    height = static_cast<uint16_t>(h);
  } else if (h < 0 && h != -80) {
    rule = SO_ROWHEIGHT_EXACT;
    height = static_cast<uint16_t>(-h);
  }
  d.out.DefineRow(row.left, height, rule, static_cast<uint16_t>(row.gap / 2u), row.align,
                  row.cells);
  for (int i = 0; i < row.cells && i < kMaxCells; ++i) {
    SoCellFormat c{};
    c.width = row.width[i];
    const uint8_t f = row.flags[i];
    const uint8_t w = row.widths[i];
    const uint16_t k = row.colours[i];
    c.left = CellBorder(f & 1, w >> 4, k >> 8);
    c.right = CellBorder(f & 2, w >> 6, k >> 11);
    c.top = CellBorder(f & 4, w, k);
    c.bottom = CellBorder(f & 8, w >> 2, k >> 3);
    d.out.DefineCell(c);
  }
}

bool RowBreak(Doc& d) { return d.out.Break(SO_BREAK_ROWEND, 0); }

// The row that a new row's first paragraph completes. True: stopped.
bool SendRowInline(Doc& d) {
  Row& row = d.state.row;
  DefineRowAndCells(d);
  row.align = SO_ALIGN_LEFT;
  row.cells = 0;
  d.save.rowPending = 1;
  if (RowBreak(d)) return true;
  d.save.rowPending = 0;
  return false;
}

// The last row, with the table's end. True: stopped before the end.
bool SendRowClosing(Doc& d) {
  State& s = d.state;
  Row& row = s.row;
  if (s.para.cellEnd && row.cells < kMaxCells) ++row.cells;
  DefineRowAndCells(d);
  d.save.rowPending = 1;
  if (RowBreak(d)) return true;
  d.save.rowPending = 0;
  d.out.EndTable();
  row.align = SO_ALIGN_LEFT;
  row.cells = 0;
  return false;
}

struct CellValues {
  int16_t height = 0;
  uint16_t place = 0, width = 0, colours = 0;
  uint8_t byte18 = 0, flags = 0, widths = 0;
};

CellValues ReadTableFields(const State& s, const Property& p, Row& row) {
  CellValues v;
  if (p.len > 90) {
    row.left = static_cast<int16_t>(Value16(p, 88, 0));
    v.height = static_cast<int16_t>(Value16(p, 90, 0));
  }
  if (p.len > 98 && row.cells == 0) row.gap = Unsigned16(p, 98);
  if (p.len > 101) {
    if (p.b[101] & 1) {
      row.align = SO_ALIGN_CENTER;
    } else if (p.b[101] & 2) {
      row.align = SO_ALIGN_RIGHT;
    }
  }
  if (p.len > 92) v.colours = Unsigned16(p, 92);
  if (p.len > 94) v.width = Unsigned16(p, 94);
  if (p.len > 96) v.place = Unsigned16(p, 96);
  if (p.len > 100) v.widths = p.b[100];
  if (p.len > 18) v.byte18 = p.b[18];
  if (s.variant == Variant::Word6 && p.len > 17 && p.b[16] == 32) v.flags = p.b[17] & 0x0F;
  return v;
}

// True: the host stopped at a row break.
bool TableStep(Doc& d, const Property& p, bool inTable, bool cellEnd) {
  State& s = d.state;
  ParaState& ps = s.para;
  Row& row = s.row;
  CellValues v;
  if (inTable) {
    v = ReadTableFields(s, p, row);
    if (!ps.inTable) {
      d.out.BeginTable();
      row.cells = 0;
    } else {
      if (ps.cellEnd && row.cells < kMaxCells - 1) ++row.cells;
      if (v.place < ps.place || (v.place == 0 && ps.place == 0 && ps.cellEnd)) {
        if (SendRowInline(d)) return true;
      }
    }
  } else if (ps.inTable) {
    if (SendRowClosing(d)) return true;
  }
  if (inTable && row.cells < kMaxCells) {
    const int i = row.cells;
    row.width[i] = v.width;
    row.byte18[i] = v.byte18;
    row.colours[i] = v.colours;
    row.flags[i] = v.flags;
    row.widths[i] = v.widths;
  }
  ps.rowHeight = v.height;
  ps.place = v.place;
  ps.inTable = inTable;
  ps.cellEnd = cellEnd;
  return false;
}

// ---- paragraph formatting ----

bool SendTabs(Doc& d, const Property& p, bool inTable) {
  if (p.len <= 22) return false;
  const int end = inTable ? std::min(p.len, 22 + 64) : p.len;
  bool begun = false;
  for (int i = 22; i + 3 <= end; i += 4) {
    const uint16_t position = Word(p.b + i);
    if (position == 0) break;
    const uint8_t type = p.b[i + 2];
    const int kind = type & 7;
    if (kind == 4) {
      const bool last = !(i + 7 <= end && Word(p.b + i + 4) != 0);
      if (!last) continue;
    }
    SoTabStop t{};
    t.type = kind == 1 ? SO_TAB_CENTER : kind == 2 ? SO_TAB_RIGHT
             : kind == 3 ? SO_TAB_DECIMAL : SO_TAB_LEFT;
    t.alignChar = kind == 3 ? '.' : 0;
    const int leader = (type >> 3) & 7;
    t.leaderChar = leader == 1 ? '.' : leader == 2 ? '-' : leader == 3 ? '_' : ' ';
    t.position = position;
    if (!begun) d.out.BeginTabStops();
    begun = true;
    d.out.DefineTabStop(t);
  }
  if (begun) d.out.EndTabStops();
  return begun;
}

void SendParagraphFormat(Doc& d, const Property& p, bool hasTabs) {
  State& s = d.state;
  ParaState& ps = s.para;
  const int32_t right = Value16(p, 4, 0);
  const int32_t left = Value16(p, 6, 0);
  const int32_t first = Value16(p, 8, 0);
  if (s.force || left != ps.left || right != ps.right || first != ps.first) {
    d.out.SetParaIndents(left, right, std::max<int32_t>(0, left + first));
    ps.left = left;
    ps.right = right;
    ps.first = first;
  }
  const int32_t line = Value16(p, 10, -80);
  const int32_t before = Value16(p, 12, 0);
  const int32_t after = Value16(p, 14, 0);
  if (s.force || line != ps.line || before != ps.before || after != ps.after) {
    d.out.SetParaSpacing(line > 0 ? SO_SPACING_EXACT : SO_SPACING_ATLEAST, line > 0 ? line : -line,
                         before, after);
    ps.line = line;
    ps.before = before;
    ps.after = after;
  }
  constexpr uint16_t kAlign[] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
  const auto align = static_cast<uint8_t>(p.len >= 2 ? p.b[1] & 3 : 0);
  if (s.force || align != ps.align) {
    d.out.SetParaAlign(kAlign[align]);
    ps.align = align;
  }
  // The first paragraph of a read clears a list the host may still hold.
  if ((ps.hadTabs || s.force) && !hasTabs) {
    d.out.BeginTabStops();
    d.out.EndTabStops();
  }
  ps.hadTabs = hasTabs;
}

// ---- Write pictures ----

enum class Outcome { Done, Stopped, Moved, MovedStopped };

uint32_t ClampToFile(const State& s, uint32_t v) { return std::min(v, s.fileSize); }

Outcome WritePicture(Doc& d, uint32_t pos) {
  State& s = d.state;
  uint8_t h[40];
  ReadAt(DocFile(d), pos, h, sizeof h);
  const uint16_t kind = Word(h);
  const uint16_t objectType = Word(h + 6);
  const uint16_t width = Word(h + 10);
  const uint16_t height = Word(h + 12);
  const uint32_t a = Dword(h + 16);
  const uint16_t headerLength = Word(h + 30);
  const uint32_t b = Dword(h + 32);
  const uint16_t hScale = Word(h + 36);
  const uint16_t vScale = Word(h + 38);

  // Past the picture first, so that a host stopping at its break goes on
  // after it.
  const uint32_t end = std::min(RunEnd(s.paraRuns), s.textEnd);
  MoveTo(d, std::max(end, pos + 1));
  s.para.lastOffset = kNotDecoded;
  if (kind != 0x88 && kind != 0xE4) return Outcome::Moved;

  if (width != 0 && height != 0) {
    SoGraphicRef r = BlankRef();
    r.height = height;
    r.width = width;
    r.shownHeight = static_cast<int32_t>(static_cast<uint32_t>(height) * vScale / 1000u);
    r.shownWidth = static_cast<int32_t>(static_cast<uint32_t>(width) * hScale / 1000u);
    const uint32_t data = ClampToFile(s, pos + headerLength);
    if (kind == 0x88) {
      r.flags = SO_GRAPHIC_FIRST;
      r.fileId = 5000;
      r.first.kind = SO_GRAPHLOC_DOCUMENT;
      r.first.offset = static_cast<int32_t>(data);
      r.first.length = static_cast<int32_t>(std::min(b, s.fileSize - data));
    } else {
      r.objectKind = objectType == 1 ? 1 : 0;
      r.flags = SO_GRAPHIC_SECOND;
      r.second.kind = SO_GRAPHLOC_DOCUMENT;
      r.second.offset = static_cast<int32_t>(data);
      r.second.length = static_cast<int32_t>(std::min(a, s.fileSize - data));
    }
    d.out.EmbedGraphic(r);
  }
  return d.out.Break(SO_BREAK_PARAGRAPH, 0) ? Outcome::MovedStopped : Outcome::Moved;
}

// ---- paragraph decode ----

// A run whose property offset lies past the page's last property decodes
// nothing: the paragraph keeps the properties before it.
constexpr int32_t kNoKey = -2;

// What tells paragraph properties apart: the page as well as the offset
// (the same offset on another page is another property). kNoKey when the
// run decodes nothing.
int32_t PropertyKey(const RunPage& rp) {
  const int32_t offset = RunPropertyOffset(rp);
  if (offset >= 124) return kNoKey;
  return rp.none ? 0 : (rp.loaded << 8) | ((offset + 1) & 0xFF);
}

Outcome DecodeOneParagraph(Doc& d, uint32_t pos) {
  State& s = d.state;
  ParaState& ps = s.para;
  // A paragraph with the property decoded last is not decoded again.
  const int32_t key = PropertyKey(s.paraRuns);
  if (key == kNoKey || key == ps.lastOffset) return Outcome::Done;
  ps.lastOffset = key;

  Property p;
  const bool own = OwnProperty(s.paraRuns, p);
  const uint8_t style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  bool cellEnd = false;
  bool inTable = false;
  if (own) {
    cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  if (style != 0) MergeStyle(d, p, style, kParaProp);
  if (!own) {
    cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  ps.style = style;

  if (s.variant == Variant::Write && p.len > 16 && (p.b[16] & 0x10) && !s.replaying) {
    return WritePicture(d, pos);
  }
  if (s.replaying) return TableStep(d, p, inTable, cellEnd) ? Outcome::Stopped : Outcome::Done;
  const bool hasTabs = SendTabs(d, p, inTable);
  // A paragraph whose run was rebuilt already counts in its row.
  const bool tableDone = s.tableStepDone;
  s.tableStepDone = false;
  if (!tableDone && TableStep(d, p, inTable, cellEnd)) return Outcome::Stopped;
  SendParagraphFormat(d, p, hasTabs);
  return Outcome::Done;
}

// Decodes the paragraph at the position, and the ones after it while they
// are pictures. 1 when the host stopped; moved tells that the position
// changed.
int16_t DecodeParagraphs(Doc& d, bool& moved) {
  moved = false;
  for (;;) {
    const uint32_t pos = Position(d, d.save.resumeOffset);
    const Outcome o = DecodeOneParagraph(d, pos);
    if (o == Outcome::Done) return 0;
    if (o == Outcome::Stopped) return 1;
    moved = true;
    if (o == Outcome::MovedStopped) return 1;
    if (d.save.blockPos >= d.state.textEnd) return 0;
  }
}

// ---- rebuilding a table row begun in an earlier read ----

void Select(Doc& d, RunPage& rp, RunRef r) {
  if (rp.loaded != r.page) LoadPage(d, rp, r.page);
  rp.index = r.index;
  rp.none = false;
}

struct TableBits {
  int32_t key = kNoKey;
  bool inTable = false, cellEnd = false;
  uint16_t place = 0;
};

TableBits BitsOf(Doc& d, RunPage& rp, RunRef r) {
  Select(d, rp, r);
  TableBits t;
  t.key = PropertyKey(rp);
  if (t.key == kNoKey) return t;
  Property p;
  const bool own = OwnProperty(rp, p);
  const uint8_t style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  if (own) {
    t.cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    t.inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  if (style != 0) MergeStyle(d, p, style, kParaProp);
  if (!own) {
    t.cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    t.inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  if (t.inTable && p.len > 96) t.place = Unsigned16(p, 96);
  return t;
}

// Whether a decoded run begins a new row after the run decoded before it,
// as the read decides it: a run with the same property is not decoded again.
bool StartsRow(const TableBits& run, const TableBits& before) {
  if (run.key == before.key) return false;
  return run.place < before.place || (run.place == 0 && before.place == 0 && before.cellEnd);
}

// The runs a read from the text's start visits before a position, in the
// order it visits them: from each run's end, the first run on the page it
// is at or a later one that ends past it. This is not the order of the runs
// on their pages: a run that ends no later than the one before it is never
// read. The last kMaxReplay are kept; none when the position lies past the
// last run.
//
// The walk depends only on the document, so the open document keeps how far
// it has gone: a read at a later position goes on from there (reading a
// document stopping at every paragraph stays linear), one at an earlier
// position walks from the start again.
ReadRuns RunsBefore(Doc& d, uint32_t pos) {
  State& s = d.state;
  RunWalk& w = s.runWalk;
  // The walk kept is the walk to pos when every step it took, the last one
  // included, is one that a walk to pos takes too.
  const bool behind = w.runs.count > 0 ? pos <= w.lastFrom : pos <= kTextStart;
  if (!w.started || behind) {
    w = RunWalk{};
    w.started = true;
    w.at = kTextStart;
    w.page = s.firstParaPage;
  }
  // Each run visited ends past the one before it, so the walk ends.
  while (!w.pastLast && w.at < pos) {
    FindRun(d, w.walk, w.page, s.firstParaPage, s.paraLimit, w.at);
    if (w.walk.none) {
      w.pastLast = true;
      break;
    }
    w.runs.ring[w.runs.count % kMaxReplay] = RunRef{w.walk.loaded, w.walk.index};
    ++w.runs.count;
    w.lastFrom = w.at;
    w.at = RunEnd(w.walk);
  }
  // Past the last run the defaults apply: no table goes on.
  if (w.pastLast && w.at < pos) return ReadRuns{};
  ReadRuns runs = w.runs;
  runs.holdsPosition = runs.count > 0 && w.at > pos;
  return runs;
}

// A read that begins inside a table that an earlier read began (the host
// stopped at a cell or paragraph of it) first decodes the current row's
// earlier paragraphs without output, so that the row and the table go on
// rather than a new table opening in the middle of a row.
void RebuildRow(Doc& d, uint32_t pos) {
  State& s = d.state;
  if (pos <= kTextStart) return;
  RunPage scan;
  const ReadRuns runs = RunsBefore(d, pos);
  if (runs.count == 0) return;
  // The state at the position is the one the last decoded run left: runs
  // that decode nothing carry it on. Going back over the runs read, the row
  // begins at the first decoded run after a run that ends a row or the table.
  const int oldest = std::max(0, runs.count - kMaxReplay);
  int i = runs.count - 1;
  TableBits later;
  for (; i >= oldest; --i) {
    later = BitsOf(d, scan, runs.At(i));
    if (later.key != kNoKey) break;
  }
  if (i < oldest || !later.inTable) return;
  int start = i;
  for (int j = i - 1; j >= oldest; --j) {
    const TableBits b = BitsOf(d, scan, runs.At(j));
    if (b.key == kNoKey) continue;
    if (!b.inTable || StartsRow(later, b)) break;
    start = j;
    later = b;
  }
  const bool holdsPosition = runs.holdsPosition;

  const sf::Output out = d.out;
  d.out = sf::Output{};
  s.replaying = true;
  const RunPage kept = s.paraRuns;
  for (int j = start; j < runs.count; ++j) {
    Select(d, s.paraRuns, runs.At(j));
    DecodeOneParagraph(d, 0);
  }
  s.paraRuns = kept;
  s.replaying = false;
  d.out = out;
  // The paragraph at the position already counts in its row when its run
  // began before it, or when it has the property decoded last: a read that
  // had not stopped would not decode it again. Its format is still sent.
  const int32_t replayed = s.para.lastOffset;
  RunPage here;
  uint16_t herePage = d.save.paraPage;
  FindRun(d, here, herePage, s.firstParaPage, s.paraLimit, pos);
  s.para.lastOffset = kNotDecoded;
  s.tableStepDone = holdsPosition || PropertyKey(here) == replayed;
  d.save.rowPending = 0;
}

// ---- characters ----

enum class Flow { Go, Stop };

Flow ParagraphEnd(Doc& d, uint32_t offset) {
  const State& s = d.state;
  PictureCheck(d);
  d.save.resumeOffset = static_cast<uint16_t>(offset + 1);
  const uint16_t code = s.para.inTable && s.para.cellEnd ? SO_BREAK_CELLEND : SO_BREAK_PARAGRAPH;
  return d.out.Break(code, 0) ? Flow::Stop : Flow::Go;
}

void Control(Doc& d, uint8_t c) {
  const State& s = d.state;
  const sf::Output& out = d.out;
  const bool special = s.chr.special;
  const bool write = s.variant == Variant::Write;
  switch (c) {
    case 1: special ? out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT) : out.EmitClassChar(1, SO_CLASS_TEXT); break;
    case 2: special ? out.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT) : out.EmitClassChar(2, SO_CLASS_TEXT); break;
    case 3: special ? out.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT) : out.EmitClassChar(3, SO_CLASS_TEXT); break;
    case 4:
    case 5:
    case 7:
    case 8: out.EmitClassChar(special ? 32 : c, SO_CLASS_TEXT); break;
    case 9: special ? out.EmitChar(32) : out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
    case 11:
      PictureCheck(d);
      out.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
      break;
    case 12: out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); break;
    case 14:
      if (s.variant == Variant::Word5 || s.variant == Variant::Word6) {
        out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      } else {
        out.EmitChar(14);
      }
      break;
    case 15: out.EmitChar(special ? '-' : 32); break;
    case 31: out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
    case 196:
      (special || write) ? out.EmitChar(196) : out.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT);
      break;
    case 255: write ? out.EmitChar(255) : out.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); break;
    default:
      if (c >= 197) out.EmitChar(c);
      break;  // 0, 6, 13 and 16 to 30 are dropped
  }
}

Flow ProcessChars(Doc& d, uint32_t from, uint32_t to) {
  State& s = d.state;
  const uint8_t* b = s.block;
  const bool collecting = (s.chr.attrs & kHidden) != 0 && s.variant != Variant::Write;
  for (uint32_t i = from; i < to; ++i) {
    const uint8_t c = b[i];
    if (c >= 32 && c <= 195) {
      if (collecting) {
        Collect(s, c);
        if (Recognised(s)) continue;
      }
      d.out.EmitChar(c);
    } else if (c == 10) {
      if (ParagraphEnd(d, i) == Flow::Stop) return Flow::Stop;
    } else {
      Control(d, c);
    }
  }
  return Flow::Go;
}

// ---- the summary ----

void SendSummary(Doc& d) {
  struct Item {
    int at;
    uint16_t kind;
  };
  constexpr Item kItems[] = {{2, SO_DOCPROP_AUTHOR},
                             {0, SO_DOCPROP_TITLE},
                             {6, SO_DOCPROP_KEYWORDS},
                             {8, SO_DOCPROP_COMMENTS}};
  uint8_t block[kPageSize];
  ReadAt(DocFile(d), d.state.h.page28 * kPageSize, block, kPageSize);
  for (const Item& item : kItems) {
    const uint16_t offset = Word(block + item.at);
    if (offset == 0 || offset >= kPageSize) continue;
    SoDocProperty prop{};
    prop.kind = item.kind;
    d.out.BeginDocProperty(-1, prop);
    for (uint32_t i = offset; i < kPageSize && block[i] != 0; ++i) d.out.EmitChar(block[i]);
    d.out.EndDocProperty();
  }
}

// ---- the read ----

// What a read returns when the host stopped it at a break sent while a
// paragraph's property was decoded (a row end or a Write picture): like
// every stop, 0. The host takes any other value there for a failure.
constexpr int16_t kStoppedInDecode = 0;

// The document ends: the last row and the table, then the end.
int16_t EndOfText(Doc& d, uint32_t pos) {
  State& s = d.state;
  KeepPosition(d, pos);
  if (s.para.inTable) {
    if (SendRowClosing(d)) return kStoppedInDecode;
    s.para.inTable = false;
  }
  d.out.Break(SO_BREAK_EOF, 0);
  return -1;
}

// A read that begins at the end of the text (the host stopped at the last
// paragraph mark) ends the document in the state a read that had not
// stopped ends it in: the attributes of the last character's run, as its
// paragraph's style gives them, are on again.
void ResumeAtEnd(Doc& d) {
  State& s = d.state;
  const uint32_t last = d.save.blockPos - 1;
  FindParaRun(d, last);
  Property p;
  const bool own = OwnProperty(s.paraRuns, p);
  s.para.style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  FindCharRun(d, last);
  DecodeCharRun(d);
}

void ResetForRead(State& s) {
  s.para = ParaState{};
  s.chr = CharState{};
  s.row = Row{};
  s.collected = 0;
  s.replaying = false;
  s.tableStepDone = false;
}

int16_t Loop(Doc& d) {
  State& s = d.state;
  Save& sv = d.save;
  uint32_t off = sv.resumeOffset;
  for (;;) {
    const uint32_t base = sv.blockPos;
    const uint32_t pos = base + off;
    const uint32_t need = std::min(kBlockSize, s.textEnd > base ? s.textEnd - base : 0);
    const bool shortBlock = s.blockGot < need;
    const uint32_t dataEnd = base + s.blockGot;
    const uint32_t textLimit = pos < s.mainTextEnd ? s.mainTextEnd : s.textEnd;
    const uint32_t paraEnd = RunEnd(s.paraRuns);
    const uint32_t charEnd = RunEnd(s.charRuns);
    uint32_t limit = std::min({base + kBlockSize, dataEnd, textLimit, s.nextSection, paraEnd, charEnd});
    limit = std::max(limit, pos);
    if (ProcessChars(d, off, limit - base) == Flow::Stop) return 0;
    off = limit - base;
    const uint32_t at = limit;

    if (at >= s.textEnd) return EndOfText(d, at);
    if (shortBlock && at >= dataEnd) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      return EndOfText(d, at);
    }
    if (at >= s.nextSection && AdvanceSection(d)) d.out.SetMargins(kLeftMargin, kRightEdge);
    if (at >= paraEnd) {
      FindParaRun(d, at);
      KeepPosition(d, at);
      const uint8_t style = s.para.style;
      bool moved = false;
      if (DecodeParagraphs(d, moved) == 1) return kStoppedInDecode;
      if (moved) {
        LoadBlock(d);
        DecodeCharRun(d);
        off = 0;
        continue;
      }
      if (s.para.style != style) DecodeCharRun(d);
    }
    if (at >= charEnd) {
      FindCharRun(d, at);
      DecodeCharRun(d);
    }
    if (off >= kBlockSize) {
      sv.blockPos = base + kBlockSize;
      sv.resumeOffset = 0;
      off = 0;
      LoadBlock(d);
    }
  }
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& sv = d.save;
  ClampSave(d);
  s.force = true;
  if (sv.summaryDone == 0 && s.variant != Variant::Write) SendSummary(d);
  sv.summaryDone = 1;
  const bool rowWasPending = sv.rowPending != 0;
  if (rowWasPending) {
    d.out.EndTable();
    sv.rowPending = 0;
  }
  sv.blockPos += sv.resumeOffset;
  sv.resumeOffset = 0;
  d.out.SetMargins(kLeftMargin, kRightEdge);
  ResetForRead(s);
  if (!rowWasPending) RebuildRow(d, sv.blockPos);
  ReportLoss(d);
  if (sv.blockPos < s.textEnd) {
    FindParaRun(d, sv.blockPos);
    FindCharRun(d, sv.blockPos);
    bool moved = false;
    const int16_t stopped = DecodeParagraphs(d, moved);
    // Only the paragraph at the position can count in a rebuilt row.
    s.tableStepDone = false;
    if (stopped == 1) return kStoppedInDecode;
    DecodeCharRun(d);
  } else if (sv.blockPos > kTextStart) {
    ResumeAtEnd(d);
  }
  s.tableStepDone = false;
  ReadSectionEntry(d);
  LoadBlock(d);
  s.force = false;
  s.collected = 0;
  return Loop(d);
}

}  // namespace worddos
