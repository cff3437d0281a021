// Chart sections and the drawing's stage frame: the section call (loading,
// name, header), the read (drawing, the section's end) and DrawChart, which
// runs the renderer's steps from the SaveData's progress words.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "chart.hpp"
#include "chartkit/chartkit.hpp"
#include "sf/platform.h"
#include "sheet/sheet.hpp"

namespace lotusos2 {

// Attaches first and saves the floating-point environment after that, so the destructor puts back
// the environment as it stood once attached, and releases only what was really attached.
// ChartSection and ReadChart check Attached() and answer -1 before doing any work when it failed.
FloatingPoint::FloatingPoint() : attached_(FpAttach() == 0) { std::fegetenv(&env_); }
FloatingPoint::~FloatingPoint() {
  std::fesetenv(&env_);
  if (attached_) FpRelease();
}

namespace {

// Every field not set here is zero, so the font starts upright and without underline or strikeout.
// The 6 bytes copied are the five letters and the terminator. The height of 300 does not last:
// ChartFont puts W / 50 in its place.
SoLogFont DefaultFont() {
  SoLogFont f{};
  f.height = 300;
  f.pitchAndFamily = 0x10;
  std::memcpy(f.faceName, "Arial", 6);
  return f;
}

int16_t N16(int64_t v) { return sheet::SaturateToInt16(v); }
int16_t N16(double v) { return sheet::SaturateToInt16(v); }

// A value's share of a height, truncated and saturated.
int32_t Scaled(double h, double v, double range) {
  // The result is signed: with h 1000 and range 100 a value of 25 gives 250 and -25 gives -250. A
  // quotient that is not finite counts as 0, so such a point lies on the line it is measured from.
  const double x = h * (v / range);
  return N16(std::isfinite(x) ? std::trunc(x) : 0.0);
}

// ---- pens and brushes from colour items ----

int32_t PenColour(int32_t c) { return c == 0 || c == -3 ? -1 : c; }
// Differs from PenColour only in the replacement for 0 and -3: -2 here, -1 for a pen. The choice
// has to be made before ColourFromIndex, which gets the replaced value.
int32_t BrushColour(int32_t c) { return c == 0 || c == -3 ? -2 : c; }

chartkit::Pen PenFromItem(const ColourItem& item) {
  chartkit::Pen p;
  p.style = chart::PenStyleOf(item.style);
  // The width is the signed low word of the second value; 0xFFFF there reads as -1 and is drawn 1
  // wide. The high word is dropped, so 0x00050003 gives a width of 3.
  int16_t width = static_cast<int16_t>(item.second & 0xFFFF);
  if (width == -1) width = 1;
  p.widthX = p.widthY = width;
  p.color = chart::ColourFromIndex(PenColour(item.colour));
  return p;
}

// Sent when a line is off but the shape is still drawn; without it the shape would be outlined
// with whatever pen was in force before.
chartkit::Pen NoPen() {
  chartkit::Pen p;
  p.style = SO_PEN_NONE;
  p.widthX = p.widthY = 1;
  p.color = 0;
  return p;
}

// Styles 9 to 14 hatch, 15 is hollow, every other style is solid.
chartkit::Brush BrushOf(const ColourItem& item) {
  // Indexed by style - 9, so style 11 takes the third entry, hatch 3. The range check before the
  // lookup keeps the index within the six entries.
  constexpr uint16_t kHatches[] = {1, 0, 3, 2, 4, 5};
  chartkit::Brush b;
  b.style = SO_BRUSH_SOLID;
  b.hatch = 0;
  if (item.style >= 9 && item.style <= 14) {
    b.style = SO_BRUSH_HATCHED;
    b.hatch = kHatches[item.style - 9];
  } else if (item.style == 15) {
    b.style = SO_BRUSH_HOLLOW;
  }
  b.color = chart::ColourFromIndex(BrushColour(item.colour));
  return b;
}

chartkit::Brush Hollow() {
  chartkit::Brush b;
  b.style = SO_BRUSH_HOLLOW;
  b.color = 0;
  b.hatch = 0;
  return b;
}

// Takes a colour ready for drawing, not a record's value: callers pass a fixed colour or one that
// ColourFromIndex has already converted.
chartkit::Brush Solid(uint32_t colour) {
  chartkit::Brush b;
  b.style = SO_BRUSH_SOLID;
  b.color = colour;
  b.hatch = 0;
  return b;
}

// ---- the drawing context: what is in force, kept in the description ----

struct Draw {
  Doc& d;
  ChartDescription& c;
  // Figures taken once from the description, so it must be loaded before a Draw is built. H is top
  // minus bottom because y grows upwards: top 900 and bottom 100 give 800. K is at least 1 and G
  // is never 0, so the steps divide by them without a check; n can be 0 and is checked where it
  // divides.
  int32_t L, T, R, B, W, H, n, S, Z, K;
  double G, M;
  int16_t e;

  explicit Draw(Doc& doc)
      : d(doc),
        c(doc.section),
        L(c.plot.left),
        T(c.plot.top),
        R(c.plot.right),
        B(c.plot.bottom),
        W(int32_t{c.plot.right} - c.plot.left),
        H(int32_t{c.plot.top} - c.plot.bottom),
        n(c.pointCount),
        S(std::min<int32_t>(c.seriesCount, kMaxSeries)),
        Z(c.axis.zeroLine),
        K(std::max<int32_t>(c.axis.ticks, 1)),
        G(c.axis.range == 0 ? 1.0 : c.axis.range),
        M(c.axis.minimum),
        e(c.axis.exponent) {}

  // The font lives in the state, which is not part of what a return to a place restores. ChartFont
  // therefore builds it again from W and the style bits kept in the SaveData.
  SoLogFont& font() { return d.state.chart.font; }

  // This and the next four methods send an attribute and note it in the description. Drawing code
  // has to go through them: an attribute sent straight to chartkit would be missing from c.drawn,
  // and a resumed read would begin with an older one.
  void Pen(const chartkit::Pen& p) {
    chartkit::SetPen(d.out, p);
    c.drawn.has |= 1;
    c.drawn.pen = {p.style, N16(int64_t{p.widthX}), N16(int64_t{p.widthY}), p.color};
  }
  void Brush(const chartkit::Brush& b) {
    chartkit::SetBrush(d.out, b);
    c.drawn.has |= 2;
    c.drawn.brush = {b.style, b.color, b.hatch};
  }
  void BackMode(uint16_t mode) {
    chartkit::SetBackMode(d.out, mode);
    c.drawn.has |= 4;
    c.drawn.backMode = mode;
  }
  void BackColour(uint32_t colour) {
    chartkit::SetBackColor(d.out, colour);
    c.drawn.has |= 8;
    c.drawn.backColour = colour;
  }
  void TextColour(uint32_t colour) {
    chartkit::SetTextColor(d.out, colour);
    c.drawn.has |= 16;
    c.drawn.textColour = colour;
  }
  // A brush from an item: the back mode opaque in the item's back colour.
  void BrushFromItem(const ColourItem& item) {
    // The back mode stays opaque after this, so the code that draws text sets mode 1 again before
    // its text.
    BackMode(2);
    BackColour(chart::ColourFromIndex(item.second));
    Brush(BrushOf(item));
  }
  // Italic, underline and strikeout are kept in the SaveData's spare word.
  void SetStyle(uint8_t italic, uint8_t underline, uint8_t strike) {
    font().italic = italic;
    font().underline = underline;
    font().strikeOut = strike;
    // The kept bits are packed differently from a text style byte: strikeout is bit 2 here and bit
    // 4 there. Underline with strikeout is kept as 6, while the style byte for it is 0x12.
    d.save.unused[0] = static_cast<uint16_t>(italic | (underline << 1) | (strike << 2));
  }
  // A text style byte: 0 and '3' leave the font as it is.
  void ApplyStyle(uint8_t style) {
    // '3' is 0x33, whose bits 0, 1 and 4 would otherwise switch on all three styles. As 0 does not
    // clear anything, a caller that needs a plain start calls SetStyle(0, 0, 0) first.
    if (style == 0 || style == '3') return;
    SetStyle(style & 1, (style >> 1) & 1, (style >> 4) & 1);
  }
  void Font() { chartkit::SetFont(d.out, font()); }
  void Height(int32_t h) { font().height = N16(int64_t{h}); }

  // The chart font: height W / 50 and the kept style. Every piece begins
  // with it, so a piece is drawn alike whether the read began with it or
  // the piece before it was drawn in the same read.
  void ChartFont() {
    // Starts from the default font so that a height set by the piece before does not carry over;
    // the style does carry over, through the kept bits. A plot 10000 wide gives a height of 200.
    font() = DefaultFont();
    Height(W / 50);
    const uint16_t kept = d.save.unused[0];
    font().italic = kept & 1;
    font().underline = (kept >> 1) & 1;
    font().strikeOut = (kept >> 2) & 1;
    Font();
  }

  // What a read begins with: the chart font and the attributes the drawing
  // sent last.
  void Begin() {
    ChartFont();
    // Sent straight through chartkit because c.drawn already holds these values. Only attributes
    // whose bit is set go out, so a chart of which nothing has been drawn yet begins with the font
    // alone.
    const DrawnState s = c.drawn;
    if (s.has & 4) chartkit::SetBackMode(d.out, s.backMode);
    if (s.has & 8) chartkit::SetBackColor(d.out, s.backColour);
    if (s.has & 16) chartkit::SetTextColor(d.out, s.textColour);
    if (s.has & 2) chartkit::SetBrush(d.out, {s.brush.style, s.brush.color, s.brush.hatch});
    if (s.has & 1) chartkit::SetPen(d.out, {s.pen.style, s.pen.widthX, s.pen.widthY, s.pen.color});
  }

  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { chartkit::Line(d.out, {x1, y1}, {x2, y2}); }
  void Rect(int32_t l, int32_t t, int32_t r, int32_t b) { chartkit::Rectangle(d.out, {l, t, r, b}); }
  void Text(int32_t x, int32_t y, uint16_t align, const char* text) {
    chartkit::TextAt(d.out, {x, y}, align, text, std::strlen(text));
  }
  void Poly(uint16_t kind, const chartkit::Point32* p, size_t count) { chartkit::Polygon(d.out, kind, p, count); }
};

// A box counts as not placed only when both its width and its height are zero; a box that is flat
// in one direction is still used as the record gave it.
bool Empty(const Box& b) { return b.left == b.right && b.top == b.bottom; }

// The box with its fill and frame; nothing when both are off.
void DrawFramedBox(Draw& g, const Attributes& a, int32_t l, int32_t t, int32_t r, int32_t b) {
  // Nothing is sent here, so the earlier pen and brush stay in force. When just one of the two is
  // on, the other is sent as hollow or as no pen, or the rectangle would take it from an earlier
  // shape.
  if (a.fill.on == 0 && a.line.on == 0) return;
  if (a.fill.on != 0) {
    g.BrushFromItem(a.fill);
  } else {
    g.Brush(Hollow());
  }
  g.Pen(a.line.on != 0 ? PenFromItem(a.line) : NoPen());
  g.Rect(l, t, r, b);
}

void DrawTextBlock(Draw& g, const TextBlock& block, Box box, const char* text, bool sizeFont) {
  if (block.shown == 0) return;
  DrawFramedBox(g, block.frame, box.left, box.top, box.right, box.bottom);
  g.TextColour(chart::ColourFromIndex(block.colour));
  // Three quarters of the box height: a box from 500 down to 300 gives 150. The legend passes
  // false because it has already set one height for all its entries.
  if (sizeFont) g.Height((int32_t{box.top} - box.bottom) * 3 / 4);
  g.ApplyStyle(block.style);
  g.Font();
  g.BackMode(1);
  int32_t x = box.left, y = box.top;
  uint16_t align = 0;
  const uint8_t p = block.position;
  // Horizontal bits set x and vertical bits set y, and a later bit overrides the place chosen by
  // an earlier one. Position 0x12 gives alignment 2 | 0x18 = 26 at the right edge, with y two
  // fifths of the font height below the middle. The height must be final by now, since y is worked
  // out from it.
  if (p & 0x01) {
    align = 6;
    x = box.left / 2 + box.right / 2;
  }
  if (p & 0x02) {
    align |= 2;
    x = box.right;
  }
  if (p & 0x04) x = box.left;
  if (p & 0x08) y = box.top;
  if (p & 0x10) {
    align |= 0x18;
    y = box.bottom / 2 + box.top / 2 - (g.font().height / 5) * 2;
  }
  if (p & 0x20) {
    align |= 8;
    y = box.bottom;
  }
  // No alignment was gathered from the position byte, so the text is centred at the top of the
  // box.
  if (align == 0) {
    x = box.left / 2 + box.right / 2;
    y = box.top;
    align = 6;
  }
  g.Text(x, y, align, text);
}

// ---- markers and data labels ----

void DrawMarker(Draw& g, uint8_t marker, int32_t l, int32_t t, int32_t r, int32_t b) {
  const int32_t cx = (l + r) / 2, cy = (t + b) / 2;
  // The fifth point repeats the first and closes the outline when it is drawn as a line; the
  // polygon markers pass only the first four.
  const chartkit::Point32 diamond[5] = {{cx, t}, {r, cy}, {cx, b}, {l, cy}, {cx, t}};
  const chartkit::Point32 square[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  switch (marker) {
    case 1:
      g.Line(l, t, r, b);
      g.Line(r, t, l, b);
      break;
    case 2:
      g.Line(cx, t, cx, b);
      g.Line(l, cy, r, cy);
      break;
    case 3: g.Poly(SO_POLY_LINE, diamond, 5); break;
    case 4: g.Poly(SO_POLY_LINE, square, 5); break;
    case 5: {
      // Two overlapping triangles make a star. With t 130 and b 100, a is 10: the upward one has
      // its base at 110 and the downward one at 120.
      const int32_t a = (t - b) / 3;
      const chartkit::Point32 up[3] = {{cx, t}, {r, b + a}, {l, b + a}};
      const chartkit::Point32 down[3] = {{cx, b}, {r, t - a}, {l, t - a}};
      g.Poly(SO_POLY_GON, up, 3);
      g.Poly(SO_POLY_GON, down, 3);
      break;
    }
    case 6:
      // Built from markers 1 and 8, which draw directly, so the recursion goes one level deep.
      DrawMarker(g, 1, l, t, r, b);
      DrawMarker(g, 8, l, t, r, b);
      break;
    case 7: g.Poly(SO_POLY_GON, diamond, 4); break;
    case 8: g.Poly(SO_POLY_GON, square, 4); break;
    case 9: {
      // The middle third of the box in both directions. k comes from the width and is used for the
      // height too, which suits the square boxes the callers pass.
      const int32_t k = (r - l) / 3;
      g.Rect(l + k, t - k, r - k, b + k);
      break;
    }
    case 10: chartkit::Ellipse(g.d.out, {l, t, r, b}); break;
    default: break;
  }
}

// The data label of a point: the chart file's own text of it, else the
// value's number text. Positions other than 1 to 5 draw nothing.
void DrawDataLabel(Draw& g, int32_t x, int32_t y, uint8_t position, int series, int point, double v) {
  constexpr uint16_t kAlign[] = {26, 24, 6, 14, 30};
  if (position < 1 || position > 5) return;
  g.BackMode(1);
  // This clears the kept style as well, so pieces after a data label start with an upright font
  // until another style byte changes it.
  g.SetStyle(0, 0, 0);
  g.Height(g.W / 40);
  g.Font();
  char text[80];
  text[0] = 0;
  const ChartWork& w = g.d.state.chart;
  bool own = false;
  if (g.d.state.fileId != kWorksheet) {
    // The key holds the series in its high 16 bits and the point in the low ones, so series 2,
    // point 5 is 0x20005. The entry is an offset and a length in the chart stream; the length is
    // cut at 64 and at the stream's end, which leaves room for the terminator. An own text of
    // length 0 still counts and keeps the number from being drawn.
    const auto it = w.dataLabels.find((static_cast<uint32_t>(series) << 16) | static_cast<uint32_t>(point));
    if (it != w.dataLabels.end() && it->second.first < w.stream.size()) {
      const size_t length = std::min<size_t>({it->second.second, 64, w.stream.size() - it->second.first});
      std::memcpy(text, w.stream.data() + it->second.first, length);
      text[length] = 0;
      own = true;
    }
  }
  if (!own) chart::NumberText(v, g.e, text);
  g.Text(x, y, kAlign[position - 1], text);
}

// ---- the steps ----

void PlotArea(Draw& g) {
  const ChartDescription& c = g.c;
  if (c.subType != 2) {
    DrawFramedBox(g, c.plotArea, g.L, g.T, g.R, g.B);
    return;
  }
  const bool on = c.plotArea.line.on != 0 || c.plotArea.fill.on != 0;
  const chartkit::Pen pen = c.plotArea.line.on != 0 ? PenFromItem(c.plotArea.line) : NoPen();
  if (on) {
    g.Pen(pen);
    g.Line(g.L, g.B, g.L, g.T);
    g.Line(g.L, g.B, g.R, g.B);
  }
  // The back wall is moved right and up by this depth: W 6000 and 5 points give 100. Gridlines
  // works out the same figure for its lines on that wall, so the two formulas have to change
  // together. With no points the depth is 0.
  const int32_t depth = g.n > 0 ? g.W / (12 * g.n) : 0;
  DrawFramedBox(g, c.plotArea, g.L + depth, g.T + depth, g.R + depth, g.B + depth);
  // Joins the front corners to the back wall, with the pen that DrawFramedBox left in force.
  g.Line(g.L, g.T, g.L + depth, g.T + depth);
  g.Line(g.L, g.B, g.L + depth, g.B + depth);
  g.Line(g.R, g.B, g.R + depth, g.B + depth);
}

void Gridlines(Draw& g) {
  const ChartDescription& c = g.c;
  if (c.grid.on == 0 && c.subType != 2) return;
  // With neither grid flag set, lines are drawn below only for subType 2, and then with the fixed
  // thin grey pen instead of the record's.
  if (c.axisFlags & 0x06) {
    g.Pen(PenFromItem(c.grid));
  } else {
    chartkit::Pen p;
    p.style = SO_PEN_SOLID;
    p.widthX = p.widthY = 1;
    p.color = 0x00404040;
    g.Pen(p);
  }
  if (c.axisFlags & 0x02) {
    // One line through the middle of each category: W 1000 and 4 points give a step of 250 and
    // lines at 125, 375, 625 and 875 from the left.
    const int32_t step = g.n > 0 ? g.W / g.n : g.W;
    for (int32_t i = 0; i < g.n; ++i) {
      const int32_t x = g.L + step / 2 + i * step;
      g.Line(x, g.B, x, g.T);
    }
  }
  if ((c.axisFlags & 0x04) || c.subType == 2) {
    const int32_t b = c.subType == 2 && g.n > 0 ? g.W / (12 * g.n) : 0;
    for (int32_t i = 0; i <= g.K; ++i) {
      // H / K is rounded down before it is multiplied, exactly as in Axes, so grid lines and ticks
      // meet: H 1000 with K 3 gives 0, 333, 666 and 999. For subType 2 the line lies on the back
      // wall and a slanted piece joins it to the front edge.
      const int32_t y = g.B + i * (g.H / g.K) + b;
      g.Line(g.L + b, y, g.R + b, y);
      if (b != 0) g.Line(g.L + b, y, g.L, y - b);
    }
  }
}

bool AnyColumns(const ChartDescription& c) {
  for (int i = 0; i < std::min<int>(c.seriesCount, kMaxSeries); ++i) {
    if ((c.series[i].drawingType & 7) == 0) return true;
  }
  return false;
}

// The axis record's font: italic, underline and strikeout cleared, then
// set from its style byte.
void AxisLook(Draw& g, const AxisRecord& a, int32_t height, bool penTwice) {
  // Cleared first because ApplyStyle leaves the font alone for 0 and '3', and the style of an
  // earlier text would show in the axis labels.
  g.SetStyle(0, 0, 0);
  g.ApplyStyle(a.text.style);
  g.Height(height);
  g.Font();
  g.TextColour(chart::ColourFromIndex(a.text.colour));
  g.Pen(PenFromItem(a.pen));
  if (penTwice) g.Pen(PenFromItem(a.pen));
}

// Reads the same bits as DrawTextBlock but moves no coordinates, and falls back to 30 instead of
// 6. Position 0x21 gives 6 | 8 = 14.
uint16_t LabelAlignment(uint8_t position) {
  uint16_t a = 0;
  if (position & 0x01) a = 6;
  if (position & 0x02) a |= 2;
  if (position & 0x10) a |= 0x18;
  if (position & 0x20) a |= 8;
  return a == 0 ? 30 : a;
}

void Axes(Draw& g) {
  const ChartDescription& c = g.c;
  g.BackMode(1);
  bool centred = true;
  int32_t s = g.W;
  if (g.n > 0) {
    switch (c.type) {
      case 1:
        // Columns sit in the middle of their slot, while lines run from edge to edge. With W 1200
        // and 4 points the centred places are 150, 450, 750 and 1050, the others 0, 400, 800 and
        // 1200. A single point counts as centred, which also keeps n - 1 from being a divisor of
        // 0.
        centred = AnyColumns(c) || c.subType == 2 || g.n == 1;
        s = centred ? g.W / g.n : g.W / (g.n - 1);
        break;
      case 0: case 2: case 4:
        centred = false;
        s = g.n > 1 ? g.W / (g.n - 1) : g.W / g.n;
        break;
      default: s = g.W / g.n; break;  // 3, 6, 7 and the types past them
    }
  }
  const int32_t ch = g.H / 30;
  // up is the part of a tick inside the plot and down the part outside it: style 2 gives the
  // first, 3 the second, 4 and 6 both. Other styles give a tick of no length. The value axis uses
  // the same two for right and left.
  auto up = [](uint8_t style, int32_t t) { return style == 2 || style == 4 || style == 6 ? t : 0; };
  auto down = [](uint8_t style, int32_t t) { return style == 3 || style == 4 || style == 6 ? t : 0; };
  if (c.axisFlags & 0x08) {
    const AxisRecord& a = c.axes[0];
    AxisLook(g, a, ch, false);
    const int32_t t = g.H / 50;
    const uint16_t align = LabelAlignment(a.text.position);
    for (int32_t i = 0; i < g.n; ++i) {
      const int32_t x = g.L + i * s + (centred ? s / 2 : 0);
      const int32_t dn = down(a.tickStyle, t);
      g.Line(x, g.B + up(a.tickStyle, t), x, g.B - dn);
      // Labels exist for the first 128 points only; later points still get their tick. The copy is
      // ended by force because a label may fill its whole slot.
      if (i < kLabelSlots && c.labels[i][0] != 0) {
        char label[kLabelSize];
        std::memcpy(label, c.labels[i], kLabelSize);
        label[kLabelSize - 1] = 0;
        g.Text(x, g.B - dn - 4 * (ch / 3), align, label);
      }
    }
  }
  if (c.axisFlags & 0x10) {
    const AxisRecord& a = c.axes[1];
    AxisLook(g, a, ch, true);
    const int32_t t = g.W / 50;
    for (int32_t i = 0; i <= g.K; ++i) {
      const int32_t y = g.B + i * (g.H / g.K);
      const int32_t right = up(a.tickStyle, t), left = down(a.tickStyle, t);
      g.Line(g.L + right, y, g.L - left, y);
      char text[40];
      // The value at tick i: a range of 100 from -20 in 5 steps gives 20 at tick 2.
      chart::NumberText(g.G / g.K * i + g.M, g.e, text);
      g.Text(g.L - left - (2 * ch) / 3, y - ch / 2, 26, text);
    }
  }
  // Drawn whatever the axis flags say, with the pen in force: the value axis's when that axis is
  // shown.
  g.Line(g.L, g.Z, g.R, g.Z);
}

void DrawTitles(Draw& g) {
  ChartDescription& c = g.c;
  const bool plain = c.type == 0 && c.subType == 0;
  Box boxes[4];
  // The places are worked out on a copy, so the description keeps the boxes it was loaded with and
  // the step gives the same result if it runs again.
  std::memcpy(boxes, c.titleBoxes, sizeof boxes);
  const TextBlock* blocks = c.titleBlocks;
  // The subtitle comes first because the title is raised by its height. With T 5000 and H 1000 the
  // subtitle takes 5050 to 5150, and the title moves from 5050 to 5250 up to 5150 to 5350.
  if (blocks[kSubtitle].shown && (Empty(boxes[kSubtitle]) || plain)) {
    const int32_t bottom = g.T + g.H / 20;
    boxes[kSubtitle] = {N16(int64_t{g.L}), N16(int64_t{bottom} + g.H / 10), N16(int64_t{g.R}), N16(int64_t{bottom})};
  }
  if (blocks[kTitle].shown && (Empty(boxes[kTitle]) || plain)) {
    int64_t bottom = g.T + g.H / 20, top = bottom + g.H / 5;
    if (blocks[kSubtitle].shown) {
      const int32_t raise = int32_t{boxes[kSubtitle].top} - boxes[kSubtitle].bottom;
      bottom += raise;
      top += raise;
    }
    boxes[kTitle] = {N16(int64_t{g.L}), N16(top), N16(int64_t{g.R}), N16(bottom)};
  }
  if (blocks[kCategoryTitle].shown &&
      (Empty(boxes[kCategoryTitle]) || c.type == 6 || c.subType == 2 || c.categoryTitle != 0 || plain)) {
    const int64_t top = g.B - g.H / 16;
    // Below the plot, H / 8 high, but its lower edge stops at the bottom of the chart's frame.
    const int64_t bottom = std::max<int64_t>(top - g.H / 8, c.header.bottom);
    boxes[kCategoryTitle] = {N16(int64_t{g.L}), N16(top), N16(int64_t{g.R}), N16(bottom)};
  }
  if (blocks[kValueTitle].shown && (Empty(boxes[kValueTitle]) || c.categoryTitle != 0 || plain)) {
    const int64_t bottom = g.T + g.H / 20;
    boxes[kValueTitle] = {N16(int64_t{g.L} - g.W / 10), N16(bottom + g.H / 10), N16(int64_t{g.L} + g.W / 10),
                          N16(bottom)};
  }
  auto text = [&](int which, char* out) {
    std::memcpy(out, c.titles[which], kTitleSize);
    out[kTitleSize - 1] = 0;
  };
  char buffer[kTitleSize];
  for (int which : {int{kTitle}, int{kSubtitle}, int{kCategoryTitle}, int{kValueTitle}}) {
    if (c.type == 5 && (which == kCategoryTitle || which == kValueTitle)) continue;
    text(which, buffer);
    DrawTextBlock(g, blocks[which], boxes[which], buffer, true);
  }
}

// A key area made square about its centre.
void Square(int32_t& l, int32_t& t, int32_t& r, int32_t& b) {
  // The longer side shrinks to the shorter about its middle: 0 to 300 with a height of 100 becomes
  // 100 to 200. The signs keep left and right, and top and bottom, in the order the caller gave
  // them.
  const int32_t w = std::abs(r - l), h = std::abs(t - b);
  if (w > h) {
    const int32_t cx = l / 2 + r / 2;
    const int32_t half = (r > l ? 1 : -1) * (h / 2);
    l = cx - half;
    r = cx + half;
  } else if (h > w) {
    const int32_t cy = t / 2 + b / 2;
    const int32_t half = (t > b ? 1 : -1) * (w / 2);
    t = cy + half;
    b = cy - half;
  }
}

// Slices outnumber the series records when a pie has more than 23 points; the looks then repeat,
// slice 23 using those of series 0.
const Series& SeriesOf(const ChartDescription& c, int i) { return c.series[i % kMaxSeries]; }

void DrawLegend(Draw& g) {
  ChartDescription& c = g.c;
  if (c.legendShown == 0) return;
  const bool pie = c.type == 5;
  const int32_t entries = pie ? g.n : g.S;
  // Copies the name of entry i and returns its length. A pie names its points from the labels,
  // with nothing past slot 128; other charts name their series. The copy stops one short of the
  // slot's size, so a full slot is still ended.
  auto entryText = [&](int32_t i, char* out) {
    const char* from = pie ? (i < kLabelSlots ? c.labels[i] : "") : c.series[i].name;
    const size_t most = pie ? kLabelSize : kSeriesNameSize;
    size_t k = 0;
    for (; k < most - 1 && from[k] != 0; ++k) out[k] = from[k];
    out[k] = 0;
    return k;
  };
  // Starts at 1 because the font height below is divided by it, and all names may be empty.
  size_t longest = 1;
  char text[kLabelSize + kSeriesNameSize];
  for (int32_t i = 0; i < std::min<int32_t>(entries, kLabelSlots); ++i) longest = std::max(longest, entryText(i, text));
  const int32_t ml = static_cast<int32_t>(longest);
  int32_t left = c.legendBox.left, top = c.legendBox.top, right = c.legendBox.right, bottom = c.legendBox.bottom;
  if (Empty(c.legendBox) || (c.type == 0 && c.subType == 0)) {
    // The legend goes right of the plot or the pie, whichever reaches further, with a fifth of the
    // larger width between, and takes H / 10 for each character plus two. H 1000 and a longest
    // name of 8 give a width of 1000.
    const int32_t k = std::max(g.W, 2 * int32_t{c.pieRadius});
    const int32_t pieRight = N16(int64_t{c.pieX} + c.pieRadius);
    left = N16(int64_t{static_cast<uint16_t>(g.R) >= static_cast<uint16_t>(pieRight) ? g.R : pieRight} + k / 5);
    right = N16(int64_t{left} + int64_t{g.H / 10} * (ml + 2));
    const auto u = [](int32_t v) { return static_cast<uint16_t>(v); };
    // Edges are compared as unsigned 16-bit values, so a negative one counts as very large: -10
    // reads as 65526. An edge past the frame, or left of the legend's own left, becomes the
    // frame's right.
    if (u(right) > u(c.header.right) || u(right) < u(left)) right = c.header.right;
    top = g.T;
    bottom = g.B / 2 + g.T / 2;
  }
  DrawFramedBox(g, c.legendFrame, left, top, right, bottom);
  if (entries <= 0) return;
  const int32_t e = (top - bottom) / entries;
  const int32_t f = g.W / 50;  // the chart font, as every read begins with it
  Box tb{N16(int64_t{left} + (right - left) / 3), N16(int64_t{top}), N16(int64_t{right} - f), N16(int64_t{top} - e)};
  // The smaller of what the width and the entry height allow. A text box 600 wide with 10
  // characters allows 120, an entry 150 high allows 90, so 90 is used for every entry.
  g.Height(std::min<int32_t>(2 * (int32_t{tb.right} - tb.left) / ml, (3 * e) / 5));
  TextBlock block = c.legendText;
  // DrawTextBlock draws nothing for a block that is not shown; whether the legend appears was
  // settled by legendShown at the start.
  block.shown = 1;
  const int32_t w = right - left;
  for (int32_t i = 0; i < entries; ++i) {
    entryText(i, text);
    DrawTextBlock(g, block, tb, text, false);
    const Series& s = SeriesOf(c, i);
    const uint8_t h = s.drawingType;
    const int32_t kl = left + w / 4, kr = int32_t{tb.left} - w / 4;
    const int32_t ym = (int32_t{tb.top} + tb.bottom) / 2;
    // The three tests build the key. Drawing type 5 gets a line and a marker, types 0 and 2 a
    // filled square. A pie and a subType 2 chart get the square whatever their bits say.
    if ((h & 1) && !pie && c.subType != 2) {
      g.Pen(PenFromItem(s.attributes[2].line));
      g.Line(kl, ym, kr, ym);
    }
    if (((h & 1) == 0 && (h & 4) == 0) || pie || c.subType == 2) {
      int32_t l = kr, t = int32_t{tb.top} - e / 4, r = kl, b = int32_t{tb.bottom} + e / 4;
      Square(l, t, r, b);
      g.Pen(PenFromItem(s.attributes[1].line));
      g.BrushFromItem(s.attributes[1].fill);
      g.Rect(l, t, r, b);
    }
    if ((h & 4) && !pie && c.subType != 2) {
      int32_t l = left + w / 16, t = int32_t{tb.top} - e / 4, r = kl, b = int32_t{tb.bottom} + e / 4;
      Square(l, t, r, b);
      g.Pen(PenFromItem(s.attributes[2].line));
      g.BrushFromItem(s.attributes[2].fill);
      DrawMarker(g, s.marker, l, t, r, b);
    }
    tb.top = N16(int64_t{tb.top} - e);
    tb.bottom = N16(int64_t{tb.bottom} - e);
  }
}

// The text objects 0x2030 and line objects 0x2031 of the chart records.
void DrawTextObjects(Draw& g) {
  const std::vector<uint8_t>& s = g.d.state.chart.stream;
  bool first = g.d.state.fileId != kWorksheet;
  for (size_t at = 0; at + 4 <= s.size();) {
    const uint16_t type = static_cast<uint16_t>(s[at] | (s[at + 1] << 8));
    const uint32_t length = static_cast<uint32_t>(s[at + 2] | (s[at + 3] << 8));
    if (type == kEndOfCharts || type == 0xFFFF || length == 0xFFFF) return;
    const size_t body = at + 4;
    const size_t end = std::min(body + length, s.size());
    // Moved on before the record is looked at, so each way through the loop reaches the next one.
    // A length running past the stream is cut at its end.
    at = end;
    if (first) {
      first = false;
      if (type == kFileHeader) continue;
    }
    const uint8_t* b = s.data() + body;
    const uint32_t n = static_cast<uint32_t>(end - body);
    // Bytes past the record's end read as 0, so a field can be fetched without a check of its own.
    auto B = [&](uint32_t o) { return o < n ? b[o] : uint8_t{0}; };
    auto L32 = [&](uint32_t o) {
      return static_cast<int32_t>(uint32_t{B(o)} | (uint32_t{B(o + 1)} << 8) | (uint32_t{B(o + 2)} << 16) | (uint32_t{B(o + 3)} << 24));
    };
    auto Item = [&](uint32_t o) {
      ColourItem item{};
      item.colour = L32(o);
      if ((static_cast<uint32_t>(item.colour) & 0xFF000000u) != 0) item.colour = 0;
      item.second = L32(o + 4);
      item.style = B(o + 8);
      item.on = B(o + 9);
      return item;
    };
    if (type == 0x2030 && n >= 50) {
      TextBlock block{};
      block.frame = {Item(0), Item(10)};
      block.style = B(22);
      block.colour = L32(25);
      block.position = B(29);
      block.shown = 1;
      // The record stores left, bottom, right, top, which is why the offsets are not in rising
      // order here.
      const Box box{N16(int64_t{L32(31)}), N16(int64_t{L32(43)}), N16(int64_t{L32(39)}), N16(int64_t{L32(35)})};
      char text[256];
      size_t k = 0;
      for (; k < 255 && 50 + k < n && b[50 + k] != 0; ++k) text[k] = static_cast<char>(b[50 + k]);
      text[k] = 0;
      DrawTextBlock(g, block, box, text, true);
    } else if (type == 0x2031 && n >= 28) {
      // The drawing's own 16-bit coordinates, so the arrowheads' sums stay in range.
      const int32_t x1 = N16(int64_t{L32(12)}), y1 = N16(int64_t{L32(16)}), x2 = N16(int64_t{L32(20)}),
                    y2 = N16(int64_t{L32(24)});
      g.Pen(PenFromItem(Item(0)));
      g.Line(x1, y1, x2, y2);
      const uint8_t kind = B(10), arrows = B(11);
      if (kind == 3 || kind == 4) {
        // An arrowhead is a twentieth of the line long and as wide as it is long. For a line from
        // 0,0 to 2000,0 the head at the start is 0,0 with 100,-50 and 100,50. Bit 0 puts one at
        // the start, bit 1 at the end.
        const int32_t dx = (x2 - x1) / 20, dy = (y2 - y1) / 20;
        if (arrows & 1) {
          const chartkit::Point32 p[3] = {{x1, y1}, {x1 + dx + dy / 2, y1 + dy - dx / 2}, {x1 + dx - dy / 2, y1 + dy + dx / 2}};
          g.Poly(SO_POLY_GON, p, 3);
        }
        if (arrows & 2) {
          const chartkit::Point32 p[3] = {{x2, y2}, {x2 - dx - dy / 2, y2 - dy + dx / 2}, {x2 - dx + dy / 2, y2 - dy - dx / 2}};
          g.Poly(SO_POLY_GON, p, 3);
        }
      }
    }
  }
}

// One series of the series renderer: its pen and brush, then its points
// as polys (lines, areas) with markers and labels, or as columns.
void DrawSeries(Draw& g, int i) {
  const ChartDescription& c = g.c;
  const Series& s = c.series[i];
  const uint8_t h = s.drawingType;
  chartkit::Pen pen = NoPen();
  chartkit::Brush brush = Hollow();
  const ColourItem* brushItem = nullptr;
  if (h & 7) {
    // Lines and markers look to the third attribute set, areas and every non-column series of a
    // subType 2 chart to the second, and columns to the first. What is off stays as no pen or
    // hollow brush.
    if ((h & 5) && c.subType != 2) {
      if (s.attributes[2].line.on) pen = PenFromItem(s.attributes[2].line);
    } else {
      if (s.attributes[1].line.on) pen = PenFromItem(s.attributes[1].line);
      if (s.attributes[1].fill.on) brushItem = &s.attributes[1].fill;
    }
  } else {
    if (s.attributes[0].fill.on) brushItem = &s.attributes[0].fill;
    if (s.attributes[0].line.on || c.subType == 2) pen = PenFromItem(s.attributes[0].line);
  }
  if (brushItem != nullptr) brush = BrushOf(*brushItem);
  if (c.type == 7) {
    // The pen's colour becomes the fill and has to be read before the pen is set to 0 on the next
    // line.
    brush = Solid(pen.color);
    pen.color = 0;
    brushItem = nullptr;
  }
  if (brushItem != nullptr) {
    g.BrushFromItem(*brushItem);
  } else {
    g.Brush(brush);
  }
  g.Pen(pen);
  const chartkit::Brush seriesBrush = brush;

  const int32_t n = g.n;
  // At most 126 points are gathered at a time, which leaves two of the buffer's 128 places for
  // closing an area. A series of 300 points goes out as polys of 126, 126 and 48.
  const int32_t q = n <= 126 ? n : 126;
  const bool line = (h & 7) && c.subType != 2 && c.type != 7;
  chartkit::Point32 buffer[128];
  int32_t held = 0;
  auto flush = [&] {
    if ((h & 3) == 0 || held == 0) return;
    int32_t count = held;
    // An area is closed along the zero line, first under its last point and then under its first,
    // so its outline does not cross itself there. A series with markers only never gets this far.
    if (h & 2) {
      buffer[count++] = {buffer[held - 1].x, g.Z};
      buffer[count++] = {buffer[0].x, g.Z};
    }
    g.Poly((h & 2) ? SO_POLY_GON : SO_POLY_LINE, buffer, static_cast<size_t>(count));
  };
  for (int32_t j = 0; j < n; ++j) {
    const double v = PointValue(g.d, i, j);
    if (line) {
      const int32_t p = n == 1 ? g.W : g.W / (n - 1);
      if (j > 0 && j % q == 0) {
        flush();
        held = 0;
      }
      const int32_t x = N16(int64_t{g.L} + int64_t{j} * p);
      const int32_t y = N16(int64_t{g.Z} + Scaled(g.H, v, g.G));
      buffer[j % q] = {x, y};
      held = j % q + 1;
      if (s.labelPosition) DrawDataLabel(g, x, y, s.labelPosition, i, j, v);
      if (h & 4) {
        const int32_t m = g.H / 40;
        DrawMarker(g, s.marker, x - m, y + m, x + m, y - m);
      }
      continue;
    }
    // A slot keeps a sixth free on each side and shares the rest among all series, column series
    // or not. With W 3000, 5 points and 2 series, u is 600, gap 100 and w 200, so series 1 at
    // point 2 runs from 1500 to 1700 right of L.
    const int32_t u = g.W / n, gap = u / 6, w = (u - 2 * gap) / std::max<int32_t>(g.S, 1);
    const int32_t x1 = N16(int64_t{g.L} + int64_t{j} * u + int64_t{i} * w + gap), x2 = N16(int64_t{x1} + w);
    int32_t y1 = g.Z;
    int32_t y2 = N16(int64_t{g.Z} + Scaled(g.H, v, g.G));
    g.Rect(x1, y1, x2, y2);
    if (c.subType == 2) {
      const int32_t dd = gap / 2;
      // A negative column hangs below the zero line, so its ends are swapped to put the top face
      // on the upper edge.
      if (v < 0) std::swap(y1, y2);
      const chartkit::Point32 topFace[4] = {{x2, y2}, {x1, y2}, {x1 + dd, y2 + dd}, {x2 + dd, y2 + dd}};
      const chartkit::Point32 side[4] = {{x2, y2}, {x2 + dd, y2 + dd}, {x2 + dd, y1 + dd}, {x2, y1}};
      g.Brush(Solid(0x00808080));
      g.Poly(SO_POLY_GON, topFace, 4);
      g.Brush(Solid(0x00404040));
      g.Poly(SO_POLY_GON, side, 4);
      // The faces changed the brush; without this the next column would be filled with the side's
      // grey.
      g.Brush(seriesBrush);
    }
    if (s.labelPosition) DrawDataLabel(g, (x1 + x2) / 2, y2, s.labelPosition, i, j, v);
    // The data label changes the font only; the series' pen and brush stay.
  }
  if (line && held >= 2) flush();
}

// One category of the stacked renderer: a segment per column series.
void DrawStack(Draw& g, int i) {
  const ChartDescription& c = g.c;
  const int32_t w = g.W / g.n;
  // Each segment starts where the one before it ended, so the whole category must be drawn in one
  // piece. With H 1000 and a range of 100, values 30 and 20 end at 300 and 500 above the zero
  // line; a negative value moves the end back down.
  int32_t top = g.Z;
  for (int j = 0; j < g.S; ++j) {
    const Series& s = c.series[j];
    if (s.drawingType & 7) continue;
    const double v = PointValue(g.d, j, i);
    const int32_t x1 = N16(int64_t{g.L} + int64_t{i} * w + w / 6);
    const int32_t x2 = N16(int64_t{g.L} + int64_t{i + 1} * w - w / 6);
    const int32_t y1 = top;
    top = N16(int64_t{top} + Scaled(g.H, v, g.G));
    if (s.attributes[0].fill.on) {
      g.BrushFromItem(s.attributes[0].fill);
    } else {
      g.Brush(Hollow());
    }
    g.Pen(s.attributes[0].line.on ? PenFromItem(s.attributes[0].line) : NoPen());
    g.Rect(x1, y1, x2, top);
    if (s.labelPosition) DrawDataLabel(g, (x1 + x2) / 2, top, s.labelPosition, j, i, v);
  }
}

// One slice of the pie (series A's point j) and its label.
void DrawSlice(Draw& g, int j) {
  ChartDescription& c = g.c;
  Save& v = g.d.save;
  const double value = PointValue(g.d, 0, j);
  // The total is the sum of magnitudes, so a negative value gives a negative share and turns the
  // other way. A value of 25 in a total of 200 gives 0.125, or 450 of the full turn's 3600.
  const double share = std::clamp(value / c.pieTotal, -1.0, 1.0);
  const int32_t start = static_cast<int16_t>(v.pieAngle);
  const int32_t end = std::clamp<int32_t>(start + static_cast<int32_t>(std::trunc(share * 3600)), -3600, 3600);
  // Kept in the SaveData so that the next slice starts where this one ends, even in a later read.
  // It is stored unsigned but read back as signed, which preserves negative angles.
  v.pieAngle = static_cast<uint16_t>(static_cast<int16_t>(end));
  const Series& s = SeriesOf(c, j);
  g.Pen(PenFromItem(s.attributes[3].line));
  g.BrushFromItem(s.attributes[3].fill);
  const int32_t cx = c.pieX, cy = c.pieY, r = c.pieRadius;
  chartkit::PieAngles(g.d.out, {cx - r, cy + r, cx + r, cy - r}, static_cast<int16_t>(start), static_cast<int16_t>(end));
  char text[96];
  int length = chart::NumberText(value, g.e, text);
  std::memcpy(text + length, " (", 2);
  length += 2;
  length += chart::NumberText(share * 100, g.e, text + length);
  // Three bytes are copied but two counted: the third is the terminator, which is not part of the
  // text sent.
  std::memcpy(text + length, "%)", 3);
  length += 2;
  g.BackMode(1);
  g.Height(g.W / 20);
  g.SetStyle(0, 0, 0);
  g.Font();
  const int32_t k = (4 * r) / 3;
  chartkit::ChartLabel(g.d.out, {cx - k, cy + k, cx + k, cy - k}, static_cast<int16_t>((start + end) / 2), 30, text,
                       static_cast<size_t>(length));
}

enum class Renderer { Series, Stacked, Pie };

Renderer RendererOf(const ChartDescription& c) {
  if (c.type == 5) return Renderer::Pie;
  return c.stacked != 0 ? Renderer::Stacked : Renderer::Series;
}

// The step after `stage` for the renderer (the pie has no plot area,
// gridlines or axes).
uint16_t NextStage(Renderer r, uint16_t stage) {
  const uint16_t next = static_cast<uint16_t>(stage + 1);
  return r == Renderer::Pie && next < kStageTitles ? uint16_t{kStageTitles} : next;
}

// One piece: its progress is written, then the break.
bool Piece(Doc& d) { return d.out.Break(SO_BREAK_VECTORRECORD); }

// The series, columns or slices step: one piece per series or point. True
// when a break answer stopped it.
bool DataStep(Draw& g, Renderer r) {
  Save& v = g.d.save;
  if (r == Renderer::Series) {
    // Read as signed, so 0xFFFF means that no series has been drawn and the loop starts at 0. The
    // number is stored before the break in Piece; a read resumed there goes on with the next
    // series and does not repeat this one.
    for (int i = static_cast<int16_t>(v.lastSeriesDrawn) + 1; i < g.S; ++i) {
      v.lastSeriesDrawn = static_cast<uint16_t>(i);
      g.ChartFont();
      DrawSeries(g, i);
      if (Piece(g.d)) return true;
    }
    return false;
  }
  for (int j = static_cast<int16_t>(v.lastPointDrawn) + 1; j < g.n; ++j) {
    v.lastPointDrawn = static_cast<uint16_t>(j);
    g.ChartFont();
    if (r == Renderer::Stacked) {
      DrawStack(g, j);
    } else {
      DrawSlice(g, j);
    }
    if (Piece(g.d)) return true;
  }
  return false;
}

void Step(Draw& g, uint16_t stage) {
  switch (stage) {
    case kStagePlotArea: PlotArea(g); break;
    case kStageGridlines: Gridlines(g); break;
    case kStageAxes: Axes(g); break;
    case kStageTitles: DrawTitles(g); break;
    case kStageLegend: DrawLegend(g); break;
    case kStageTextObjects: DrawTextObjects(g); break;
    default: break;
  }
}

// The reader the drawing walks: the chart's records of the chart index,
// gathered again when the state holds another chart's.
void SetUpReader(Doc& d) {
  if (d.state.chart.chart == d.save.chartIndex) return;
  // Loaded into a scratch description because only the stream and value table in the state are
  // wanted. Loading into the section's own would clear the attributes noted in it, which Begin
  // still has to send.
  auto scratch = std::make_unique<ChartDescription>();
  LoadChart(d, *scratch, d.save.chartIndex);
}

}  // namespace

int16_t DrawChart(Doc& d) {
  Save& v = d.save;
  SetUpReader(d);
  Draw g(d);
  const Renderer r = RendererOf(g.c);
  // A read can resume after the break of the last step. The stage is then already the finish, so
  // no font or attribute is sent and the chart is only closed.
  if (v.drawStage < kStageFinish) g.Begin();
  if (r == Renderer::Pie && v.drawStage < kStageTitles) v.drawStage = kStageTitles;
  while (v.drawStage < kStageFinish) {
    const uint16_t stage = v.drawStage;
    if (stage == kStageData) {
      // The stage stays at the data step while a break stops it, so the next read comes back here
      // and goes on from the stored series or point.
      if (DataStep(g, r)) return 1;
      v.drawStage = NextStage(r, stage);
      continue;
    }
    g.ChartFont();
    Step(g, stage);
    // Moved on before the break, so a place saved at the break points to the step after this one.
    // In the other order a resumed read would draw this piece twice.
    v.drawStage = NextStage(r, stage);
    if (Piece(d)) return 1;
  }
  v.chartDone = 1;
  ++v.chartIndex;
  return 0;
}

// Leaves chartIndex on the next chart that has points, where the next section starts, or at
// chartCount when there is none. The loads go into a scratch description, and the floating-point
// environment is put back afterwards.
bool NextLoadableChart(Doc& d) {
  Save& v = d.save;
  std::fenv_t env;
  std::fegetenv(&env);
  auto scratch = std::make_unique<ChartDescription>();
  bool found = false;
  for (; v.chartIndex < d.state.chartCount; ++v.chartIndex) {
    if (LoadChart(d, *scratch, v.chartIndex)) {
      found = true;
      break;
    }
  }
  std::fesetenv(&env);
  return found;
}

namespace {

// The chart of chartIndex into the description, or the next one that
// loads; false when none does.
bool LoadCurrent(Doc& d, bool report) {
  Save& v = d.save;
  ChartDescription& c = d.section;
  bool loaded = v.chartIndex < d.state.chartCount && LoadChart(d, c, v.chartIndex, report);
  // Unlike NextLoadableChart this stops on the last chart instead of passing it, so after a
  // failure chartIndex is still valid and the description has a point count of 0.
  while (!loaded && uint32_t{v.chartIndex} + 1 < d.state.chartCount) {
    ++v.chartIndex;
    loaded = LoadChart(d, c, v.chartIndex, report);
  }
  return loaded;
}

}  // namespace

int16_t ChartSection(Doc& d) {
  Save& v = d.save;
  ChartDescription& c = d.section;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  FloatingPoint fp;
  if (!fp.Attached()) return -1;
  ResetProgress(v);
  // The answer is not needed here: when no chart loads, the section is still announced, and
  // ReadChart sees the point count of 0 and ends it.
  LoadCurrent(d, true);
  if (c.sectionName[0] != 0) d.out.SetSectionName(c.sectionName);
  // Widened on a copy, because the titles and the legend measure against the frame in the
  // description.
  SoVectorHeader header = c.header;
  header.left = sheet::SaturateToInt16(int64_t{header.left} - 100);
  header.bottom = sheet::SaturateToInt16(int64_t{header.bottom} - 100);
  header.right = sheet::SaturateToInt16(int64_t{header.right} + 100);
  header.top = sheet::SaturateToInt16(int64_t{header.top} + 100);
  d.out.DefineVector(header);
  return 0;
}

int16_t ReadChart(Doc& d) {
  FloatingPoint fp;
  if (!fp.Attached()) return -1;
  Save& v = d.save;
  const uint16_t count = d.state.chartCount;
  // A place taken before the section's announcement (its start) brings
  // back the description of before the load.
  if (v.chartDone == 0 && d.section.pointCount == 0) LoadCurrent(d, false);
  if (v.chartDone == 0) {
    if (v.chartIndex < count && d.section.pointCount > 0) {
      // The break that stopped the drawing has already been sent, so the call just succeeds;
      // chartDone is still 0 and the next read carries on.
      if (DrawChart(d) != 0) return 0;
    } else {
      // Nothing of this section could be loaded: it ends at once.
      v.chartDone = 1;
      // Setting the index to the count makes the test below choose the end of the file.
      v.chartIndex = count;
    }
  }
  // The charts left are tried before a section break is sent, so no further section is promised
  // when none of them has points.
  if (v.chartIndex < count && NextLoadableChart(d)) {
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
  return 0;
}

}  // namespace lotusos2
