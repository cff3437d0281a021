// The drawing of a chart: the version-3 reader (drawing groups of shapes,
// polylines, text blocks, markers, colours and transforms) and the
// version-2 reader (text lines, free text, bullets and symbol drawings).
//
// A read stops at the break after a record (a shape, a text, a symbol
// object): the SaveData then says whether a group or a symbol record is
// open, and the next read goes on inside it. Breaks inside a record (one
// line of several, one marker of many, a bullet before its text) do not
// stop the read: what follows them was read with the record, so a stop
// answered there takes effect at the record's own break.
#include <algorithm>
#include <cstring>
#include <vector>

#include "harvard.hpp"
#include "numbers.hpp"

namespace harvard {

namespace {

// ---- output ----

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.draw.pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.draw.brush); }
void SendFont(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &d.state.draw.font); }

// The mode is stored in the drawing state as well as sent, so the state agrees with what the
// output last received.
void SetBkMode(Doc& d, uint16_t mode) {
  d.state.draw.bkMode = mode;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &mode);
}

// Wraps one entry in a list whose leading count is 1.
void SendTransform(Doc& d, const SoTransformEntry& e) {
  const TransformList list{1, e};
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof list, &list);
}

void Object(Doc& d, uint16_t code, uint16_t size, const void* data) { d.out.DrawObject(code, size, data); }
void Done(Doc& d, uint16_t code) { d.out.DrawObject(code, 0, nullptr); }

// Callers work out the corners in 32 bits, and the narrowing to 16 bits happens here. The corners
// go out in the order given, without sorting. The same four numbers serve for an ellipse when its
// code is passed.
void Rect(Doc& d, int32_t l, int32_t t, int32_t r, int32_t b, uint16_t code = SO_OBJ_RECTANGLE) {
  const SoRect rect{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                    static_cast<int16_t>(b)};
  Object(d, code, sizeof rect, &rect);
}

void Line(Doc& d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const SoLineObject line{{static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
                          {static_cast<int16_t>(x2), static_cast<int16_t>(y2)}};
  Object(d, SO_OBJ_LINE, sizeof line, &line);
}

// The count announced here has to match the points that follow, so callers pass the number of
// points really read and not the number the record claims.
void PolyStart(Doc& d, uint16_t kind, uint16_t count) {
  const SoPolyStart start{kind, count};
  Object(d, SO_OBJ_POLYSTART, sizeof start, &start);
}

// Sends the points in portions of at most kPointsPerCall, the last one shorter. A count of zero
// sends nothing, and points may then be null, as it is for an empty vector.
void Points(Doc& d, const SoPoint* points, size_t count) {
  for (size_t at = 0; at < count; at += kPointsPerCall) {
    const size_t k = std::min<size_t>(kPointsPerCall, count - at);
    Object(d, SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), points + at);
  }
}

void Poly(Doc& d, uint16_t kind, const SoPoint* points, uint16_t count) {
  PolyStart(d, kind, count);
  Points(d, points, count);
  Done(d, SO_OBJ_POLYDONE);
}

// A break inside a record: its answer is kept for the record's own break.
void InnerBreak(Doc& d) {
  // RecordBreak joins this flag to its own answer and clears it. Without the flag, a stop answered
  // here would be lost.
  if (d.out.BreakAnswer(SO_BREAK_VECTORRECORD) != 0) d.state.stopPending = true;
}

// ---- reading ----

SoPoint ReadPoint(Doc& d) {
  SoPoint p;
  p.x = SWord(d);
  p.y = SWord(d);
  return p;
}

// Up to n points, no more than the bytes up to `end` hold and the data
// gives.
void ReadPoints(Doc& d, std::vector<SoPoint>& points, uint32_t n, uint32_t end) {
  points.clear();
  const uint32_t here = Where(d);
  // A point takes four bytes, so 10 bytes before the end leave room for 2 points whatever the
  // record's count says. A position at or past the end gives none.
  const uint32_t room = end > here ? (end - here) / 4 : 0;
  n = std::min(n, room);
  // The first reservation is capped because n still comes from the file. A longer list grows as
  // its points really arrive.
  points.reserve(std::min<uint32_t>(n, 4096));
  for (uint32_t i = 0; i < n; ++i) {
    const SoPoint p = ReadPoint(d);
    // The point during which the data ran out is dropped, since its numbers may not come from the
    // file.
    if (Ended(d)) break;
    points.push_back(p);
  }
  // Kept for the version-2 free text (record 34), which is placed at this point. An empty list
  // leaves the earlier point standing.
  if (!points.empty()) d.state.draw.firstPoint = points.front();
}

// The four bytes are read in separate statements because C++ does not fix the order in which
// function arguments are evaluated. Read inside the call, they could be swapped.
uint32_t ReadColor(Doc& d) {
  const uint8_t index = Byte(d);
  const uint8_t red = Byte(d);
  const uint8_t green = Byte(d);
  const uint8_t blue = Byte(d);
  return ChartColor(index, red, green, blue, d.state.paletteEntries);
}

int32_t ReadChartFloat(Doc& d, int scale) { return ChartFloat(Src(d).Dword(), scale); }

// Six numbers: a, b, c, d at scale 2^7 (128 is 1), then the offsets.
SoTransformEntry ReadChartTransform(Doc& d) {
  // The entry starts as zeros and gets a kind bit for each part that differs from the identity. An
  // identity transform therefore keeps kind 0, which ReadChart3 takes to mean that the group has
  // no transform.
  SoTransformEntry e{};
  const int32_t a = ReadChartFloat(d, 7);
  const int32_t b = ReadChartFloat(d, 7);
  const int32_t c = ReadChartFloat(d, 7);
  const int32_t dd = ReadChartFloat(d, 7);
  const int32_t tx = ReadChartFloat(d, 0);
  const int32_t ty = ReadChartFloat(d, 0);
  // The scale is sent as a fraction over 128: a value of 192 becomes 192/128, that is 1.5, and 128
  // itself needs no entry.
  if (a != 128) {
    e.kind |= SO_XFORM_SCALEX;
    e.scaleXDenom = 128;
    e.scaleXNum = static_cast<int16_t>(a);
  }
  // The second number shears y and the third shears x. Here zero, not 128, is the neutral value.
  if (b != 0) {
    e.kind |= SO_XFORM_SHEARY;
    e.shearYDenom = 128;
    e.shearY = static_cast<int16_t>(b);
  }
  if (c != 0) {
    e.kind |= SO_XFORM_SHEARX;
    e.shearXDenom = 128;
    e.shearX = static_cast<int16_t>(c);
  }
  if (dd != 128) {
    e.kind |= SO_XFORM_SCALEY;
    e.scaleYDenom = 128;
    e.scaleYNum = static_cast<int16_t>(dd);
  }
  if (tx != 0) {
    e.kind |= SO_XFORM_OFFSETX;
    e.offsetX = static_cast<int16_t>(tx);
  }
  if (ty != 0) {
    e.kind |= SO_XFORM_OFFSETY;
    e.offsetY = static_cast<int16_t>(ty);
  }
  return e;
}

// ---- markers and bullets ----

void DrawChartMarker(Doc& d, uint16_t size, uint16_t type, SoPoint p) {
  // Other types draw nothing and make no break either.
  if (type < 1 || type > 13) return;
  const int32_t x = p.x;
  const int32_t y = p.y;
  // Offsets from the marker's centre, rounded down: a size of 100 gives h = 50 and q = 25, a size
  // of 3 gives h = 1 and q = 0.
  const int32_t h = size / 2;
  const int32_t q = size / 4;
  switch (type) {
    case 1: Rect(d, x - q, y + q, x + q, y - q); break;
    case 2:
      Line(d, x - h, y, x + h, y);
      Line(d, x, y + h, x, y - h);
      break;
    case 3:
      Line(d, x - h, y, x + h, y);
      Line(d, x, y + h, x, y - h);
      Line(d, x - h, y - h, x + h, y + h);
      Line(d, x - h, y + h, x + h, y - h);
      break;
    case 4: Rect(d, x - h, y + h, x + h, y - h); break;
    case 5:
      Line(d, x - h, y - h, x + h, y + h);
      Line(d, x - h, y + h, x + h, y - h);
      break;
    case 6:
      Line(d, x, y - h, x + h, y);
      Line(d, x, y + h, x + h, y);
      Line(d, x, y + h, x - h, y);
      Line(d, x, y - h, x - h, y);
      break;
    // A triangle with its single corner at y + h. Type 10 is the same figure mirrored, with that
    // corner at y - h.
    case 7:
      Line(d, x, y + h, x + h, y - h);
      Line(d, x - h, y - h, x + h, y - h);
      Line(d, x - h, y - h, x, y + h);
      break;
    case 8:
      Line(d, x - h, y - h, x + h, y + h);
      Line(d, x - h, y + h, x + h, y + h);
      Line(d, x - h, y + h, x + h, y - h);
      Line(d, x - h, y - h, x + h, y - h);
      break;
    case 9: Rect(d, x - h, y - h, x + h, y + h, SO_OBJ_ELLIPSE); break;
    case 10:
      Line(d, x, y - h, x + h, y + h);
      Line(d, x - h, y + h, x + h, y + h);
      Line(d, x - h, y + h, x, y - h);
      break;
    case 11:
      Line(d, x, y + h, x + q, y - h);
      Line(d, x - h, y + q, x + q, y - h);
      Line(d, x - h, y + q, x + h, y + q);
      Line(d, x - q, y - h, x + h, y + q);
      Line(d, x, y + h, x + h, y + q);
      break;
    case 12:
      Rect(d, x - h, y + h, x + h, y - h);
      Line(d, x - h, y + h, x + h, y - h);
      Line(d, x - h, y - h, x + h, y + h);
      break;
    case 13:
      Rect(d, x - q, y + h, x + q, y - h);
      Rect(d, x - h, y + q, x + h, y - q);
      break;
    default: break;
  }
  // One break for each marker drawn. A stop answered here does not end the loop in Markers; it
  // waits for the break after the whole record.
  InnerBreak(d);
}

// Draws the symbol for character code c in a cell that reaches from (x, y) to x + s and y - s. The
// brush and pen are changed in the drawing state itself, so the new colour and the solid brush
// remain after the call. A code without a case sends the attributes and makes the break but draws
// no figure.
void DrawBulletSymbol(Doc& d, int32_t x, int32_t y, uint8_t c, int32_t s, uint32_t color) {
  Drawing& w = d.state.draw;
  w.brush.style = SO_BRUSH_SOLID;
  w.brush.color = color;
  w.pen.color = color;
  SendBrush(d);
  SendPen(d);
  switch (c) {
    case 249: {
      // With s = 1000 the corners are (x, y - 250), (x + 500, y - 500) and (x, y - 750), a
      // triangle pointing towards larger x.
      const SoPoint p[3] = {{static_cast<int16_t>(x), static_cast<int16_t>(y - s / 4)},
                            {static_cast<int16_t>(x + s / 2), static_cast<int16_t>(y - s / 2)},
                            {static_cast<int16_t>(x), static_cast<int16_t>(y - 3 * s / 4)}};
      Poly(d, SO_POLY_GON, p, 3);
      break;
    }
    case 250: Rect(d, x + s / 2, y - s / 2, x + 3 * s / 4, y - 3 * s / 4, SO_OBJ_ELLIPSE); break;
    case 251:
      Line(d, x + s / 4, y - s / 2, x + s / 2, y - s);
      Line(d, x + s, y, x + s / 2, y - s);
      break;
    case 253: Rect(d, x + s / 8, y - 3 * s / 8, x + 7 * s / 8, y - 5 * s / 8); break;
    // A centred square: with s = 1000 it runs from 250 to 750 in both directions. Code 253 is the
    // flatter bar, 125 to 875 wide and 375 to 625 high.
    case 254: Rect(d, x + s / 4, y - s / 4, x + 3 * s / 4, y - 3 * s / 4); break;
    default: break;
  }
  InnerBreak(d);
}

// ---- version 3: shapes ----

void SendChartFill(Doc& d, uint16_t kind) {
  Drawing& w = d.state.draw;
  // The kind is the low digit of the shape's record type. Kinds 2 and 7 have no case here and keep
  // the brush style set by earlier records, which is how a pattern chosen by record 0x112E reaches
  // a shape.
  switch (kind) {
    case 0: w.brush.style = SO_BRUSH_HOLLOW; break;
    case 1: w.brush.style = SO_BRUSH_SOLID; break;
    case 8:
      w.brush.style = SO_BRUSH_SOLID;
      w.brush.color = w.secondFill;
      break;
    default: break;
  }
  // For a hatched brush the fill colour goes out as the background colour, shown between the lines
  // by the opaque mode, and the brush carries the colour of the lines.
  if (w.brush.style == SO_BRUSH_HATCHED) {
    SetBkMode(d, kOpaque);
    d.out.SetDrawAttr(SO_DRAWATTR_BKCOLOR, 4, &w.brush.color);
    w.brush.color = w.hatchColor;
  } else {
    SetBkMode(d, kTransparent);
  }
  SendBrush(d);
}

// A centre and two half extents. Callers turn it into a box: cx = 100 and rx = 40 give the edges
// 60 and 140, with cy + ry as top and cy - ry as bottom.
struct Shape {
  int16_t cx, cy, rx, ry;
};

Shape ReadShape(Doc& d) {
  Shape s;
  s.cx = SWord(d);
  s.cy = SWord(d);
  s.rx = SWord(d);
  s.ry = SWord(d);
  return s;
}

// The fill goes out before the figure, because attributes act on the objects sent after them. The
// other filled shapes keep the same order.
void Ellipse(Doc& d, uint16_t fill) {
  SendChartFill(d, fill);
  const Shape s = ReadShape(d);
  Rect(d, s.cx - s.rx, s.cy + s.ry, s.cx + s.rx, s.cy - s.ry, SO_OBJ_ELLIPSE);
}

// Narrows the box to 16 bits and passes the two angles on in the unit and order of the file.
SoAngleArcObject AngleArc(int32_t l, int32_t t, int32_t r, int32_t b, int16_t start, int16_t end) {
  return {{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)},
          start,
          end};
}

void Arc(Doc& d, uint16_t fill) {
  SendChartFill(d, fill);
  const Shape s = ReadShape(d);
  const uint16_t flag = Word(d);
  const int16_t start = SWord(d);
  const int16_t end = SWord(d);
  const SoAngleArcObject arc = AngleArc(s.cx - s.rx, s.cy + s.ry, s.cx + s.rx, s.cy - s.ry, start, end);
  // A non-zero flag draws a pie slice, zero just the arc. Both objects take the same data.
  Object(d, flag != 0 ? SO_OBJ_PIEANGLES : SO_OBJ_ANGLEARC, sizeof arc, &arc);
}

// Opens a group whose parts form one figure. It needs a GROUPDONE and then a Paint, as PieSide and
// Polygons do, for the figure to be painted.
void GroupStart(Doc& d, int32_t l, int32_t t, int32_t r, int32_t b) {
  const SoGroupStart g{12,
                       {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                        static_cast<int16_t>(b)},
                       0};
  Object(d, SO_OBJ_GROUPSTART, sizeof g, &g);
}

void Paint(Doc& d, uint16_t mode) { Object(d, SO_OBJ_GROUPPAINT, 2, &mode); }

// Draws the visible side of a raised pie slice as one closed band: the upper arc, then the same
// arc moved by depth and run backwards.
void PieSide(Doc& d, uint16_t fill) {
  SendChartFill(d, fill);
  const Shape s = ReadShape(d);
  const int16_t start = SWord(d);
  const int16_t end = SWord(d);
  const int32_t depth = SWord(d);
  GroupStart(d, s.cx - s.rx, s.cy, s.cx + s.rx, s.cy - s.ry - depth);
  const SoAngleArcObject top = AngleArc(s.cx - s.rx, s.cy + s.ry, s.cx + s.rx, s.cy - s.ry, start, end);
  Object(d, SO_OBJ_ANGLEARC, sizeof top, &top);
  // Start and end are swapped so that the path returns along the lower arc. With a depth of 50
  // both the top and the bottom of the box are 50 less than those of the upper arc.
  const SoAngleArcObject low =
      AngleArc(s.cx - s.rx, s.cy + s.ry - depth, s.cx + s.rx, s.cy - s.ry - depth, end, start);
  Object(d, SO_OBJ_ANGLEARC2, sizeof low, &low);
  Done(d, SO_OBJ_GROUPDONE);
  Paint(d, SO_PAINT_FILLOUTLINE);
}

// A word skipped, a count of lines and one point count each, no more
// counts than the record holds.
void ReadCounts(Doc& d, std::vector<uint16_t>& counts, uint32_t end) {
  Word(d);
  const uint16_t m = Word(d);
  const uint32_t here = Where(d);
  // A count takes two bytes: a record that claims 1000 lines with 20 bytes left yields 10 counts.
  const uint32_t room = end > here ? (end - here) / 2 : 0;
  const uint32_t n = std::min<uint32_t>(m, room);
  counts.resize(n);
  for (uint16_t& c : counts) c = Word(d);
}

// Polylines: each line its own object and break; the last break is the
// record's own.
bool Polylines(Doc& d, uint16_t kind, uint32_t end) {
  std::vector<uint16_t> counts;
  std::vector<SoPoint> points;
  ReadCounts(d, counts, end);
  // With no lines there is nothing to break after, so the group reads on.
  if (counts.empty()) return false;
  for (size_t i = 0; i < counts.size(); ++i) {
    ReadPoints(d, points, counts[i], end);
    Poly(d, kind, points.data(), static_cast<uint16_t>(points.size()));
    if (i + 1 < counts.size()) {
      InnerBreak(d);
    } else {
      // The answer goes straight back to DrawChartGroup, which stops on true. It also picks up a
      // stop answered after one of the earlier lines.
      return RecordBreak(d);
    }
  }
  return false;
}

// Sends the outlines as subpaths of one group and paints them together, so that they act as one
// area and not as separate polygons laid over each other. The group takes the bounds of the whole
// chart.
void Polygons(Doc& d, uint16_t kind, uint16_t fill, uint32_t end) {
  SendChartFill(d, fill);
  std::vector<uint16_t> counts;
  std::vector<SoPoint> points;
  ReadCounts(d, counts, end);
  const SoVectorHeader& h = d.state.header;
  GroupStart(d, h.left, h.top, h.right, h.bottom);
  for (const uint16_t count : counts) {
    ReadPoints(d, points, count, end);
    // An open outline is closed by its first point, announced with the rest.
    if (points.size() > 1 && (points.back().x != points.front().x || points.back().y != points.front().y) &&
        points.size() < 0xFFFF) {
      // Points A, B, C go out as A, B, C, A with a count of 4. The size test above keeps the count
      // within 16 bits after this addition.
      points.push_back(points.front());
    }
    Poly(d, kind, points.data(), static_cast<uint16_t>(points.size()));
    Done(d, SO_OBJ_SUBPATHDONE);
  }
  Done(d, SO_OBJ_GROUPDONE);
  // The outline flag comes from record 0x112D and is set to 1 at the start of a group.
  Paint(d, d.state.draw.outline != 0 ? SO_PAINT_FILLOUTLINE : SO_PAINT_FILL);
}

// Draws a plain rectangle, a rounded one (style 3) or a box with depth (styles 5 to 8). The word w
// is the corner size for style 3 and the depth for 5 to 8; other styles read it but do not use it.
void Box(Doc& d, uint16_t fill) {
  SendChartFill(d, fill);
  const uint16_t style = Word(d);
  const int32_t w = SWord(d);
  int32_t x1 = SWord(d);
  int32_t y1 = SWord(d);
  int32_t x2 = SWord(d);
  int32_t y2 = SWord(d);
  if (style == 3) {
    const SoRoundRectObject o{{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                               static_cast<int16_t>(y2)},
                              static_cast<int16_t>(w),
                              static_cast<int16_t>(w)};
    Object(d, SO_OBJ_ROUNDRECT, sizeof o, &o);
    return;
  }
  if (style < 5 || style > 8) {
    Rect(d, x1, y1, x2, y2);
    return;
  }
  // From here T is the larger y and B the smaller, whichever way the file gave them. The side
  // faces rely on this to join the right edges.
  if (y1 < y2) std::swap(y1, y2);
  const int32_t L = x1, T = y1, R = x2, B = y2;
  Rect(d, L, T, R, B);
  // The array holds four points, so a list passed to this helper must have no more than four
  // corners and has to fill them all.
  auto face = [&d](std::initializer_list<std::pair<int32_t, int32_t>> corners) {
    SoPoint p[4];
    size_t i = 0;
    for (const auto& [x, y] : corners) p[i++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    Poly(d, SO_POLY_GON, p, 4);
  };
  // The style sets the direction in which the depth runs from the front: 5 is (+w, -w), 6 is (+w,
  // +w), 7 is (-w, +w) and 8 is (-w, -w). Two faces join the front to its shifted copy on the
  // sides that show. For style 5 with w = 10 these are the right edge and the bottom edge, moved
  // 10 right and 10 down in y.
  switch (style) {
    case 5:
      face({{R, T}, {R, B}, {R + w, B - w}, {R + w, T - w}});
      face({{L, B}, {R, B}, {R + w, B - w}, {L + w, B - w}});
      break;
    case 6:
      face({{R, T}, {R, B}, {R + w, B + w}, {R + w, T + w}});
      face({{L, T}, {R, T}, {R + w, T + w}, {L + w, T + w}});
      break;
    case 7:
      face({{L, T}, {L, B}, {L - w, B + w}, {L - w, T + w}});
      face({{L, T}, {R, T}, {R - w, T + w}, {L - w, T + w}});
      break;
    default:
      face({{L, T}, {L, B}, {L - w, B - w}, {L - w, T - w}});
      face({{R, B}, {L, B}, {L - w, B - w}, {R - w, B - w}});
      break;
  }
  InnerBreak(d);
}

// Reads the points first and the size, type and connect words after them, so no marker can be
// drawn before the whole record is read.
void Markers(Doc& d, uint32_t end) {
  Drawing& w = d.state.draw;
  // The strokes of a marker are drawn with a solid pen. The style is saved because the connecting
  // line has to use the pen the records chose.
  const uint16_t style = w.pen.style;
  w.pen.style = SO_PEN_SOLID;
  SendPen(d);
  const uint16_t n = Word(d);
  std::vector<SoPoint> points;
  // The size, type and flag words follow the points.
  ReadPoints(d, points, n, end >= 6 ? end - 6 : 0);
  const uint16_t size = Word(d);
  const uint16_t type = Word(d);
  if (type == 12) w.brush.style = SO_BRUSH_HOLLOW;
  SendBrush(d);
  const uint16_t connect = Word(d);
  for (const SoPoint& p : points) DrawChartMarker(d, size, type, p);
  w.pen.style = style;
  SendPen(d);
  // Drawn after the pen style is put back, so a dashed or dotted line keeps its pattern between
  // the markers.
  if (connect != 0) Poly(d, SO_POLY_LINE, points.data(), static_cast<uint16_t>(points.size()));
}

// Characters of a text up to its zero: at most kMaxText kept, the rest up
// to the zero or `limit` bytes passed over. The bytes taken before the zero.
uint32_t ReadText(Doc& d, uint8_t* text, uint16_t& kept, uint32_t limit) {
  uint32_t taken = 0;
  kept = 0;
  while (taken < limit) {
    const uint8_t c = Byte(d);
    // The closing zero is consumed but not counted in the result, so the caller has to allow one
    // byte more for it.
    if (c == 0 || Ended(d)) break;
    ++taken;
    // Characters past kMaxText still count as taken. The caller computes its next skip from that
    // number and would lose its place otherwise.
    if (kept < kMaxText) {
      // 0xFD becomes a hyphen, 0xFC an asterisk and a line feed a space; other characters stay as
      // they are.
      text[kept++] = c == 0xFD ? '-' : c == 0xFC ? '*' : c == 10 ? ' ' : c;
    }
  }
  return taken;
}

// Reads a header, the text up to its zero and a tail with colour, size and flags. It then draws
// either a bullet symbol or a text frame with one run. The skips bring the reader to the end of
// the record, whatever the lengths of the header and the text.
void TextBlock(Doc& d, uint16_t length, uint32_t end) {
  State& st = d.state;
  Drawing& w = st.draw;
  SetBkMode(d, kTransparent);
  const int32_t headerLength = Word(d);
  const int32_t area = Word(d);
  Skip(d, 58);
  int32_t x1 = SWord(d);
  const int32_t y1 = SWord(d);
  int32_t x2 = SWord(d);
  const int32_t y2 = SWord(d);
  // Two words, 58 skipped bytes and four coordinates make 70 bytes of header already read; this
  // passes over the rest.
  Skip(d, headerLength - 70);
  // The run is built in place: two bytes of length, the characters from run + 2, then three zero
  // bytes. The buffer therefore has to hold kMaxText + 5 bytes.
  uint8_t* run = st.text;
  uint16_t k = 0;
  const uint32_t here = Where(d);
  const int32_t taken = static_cast<int32_t>(ReadText(d, run + 2, k, end > here ? end - here : 0));
  // The area covers the header, the text, its zero and some filler. An area of 120 with a header
  // of 80 and 5 characters leaves 120 - 5 - 80 - 1 = 34 bytes to skip.
  Skip(d, area - taken - headerLength - 1);
  Word(d);
  const uint32_t color = ReadColor(d);
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &color);
  Skip(d, 4);
  const int64_t size = ReadChartFloat(d, st.floatScale);
  const SoVectorHeader& h = st.header;
  const int64_t side = std::min<int64_t>(int64_t{h.right} - h.left, int64_t{h.top} - h.bottom);
  // The size is a percentage of the chart's shorter side: size 5 on a side of 20000 gives a height
  // of 1000. The product is formed in 64 bits so that it cannot overflow.
  w.font.height = static_cast<int16_t>(static_cast<int32_t>(size * side / 100));
  const uint16_t flags = Word(d);
  // The 16 bytes are what was read after the area: a word, the colour (4), the skipped 4, the size
  // (4) and the flags (2).
  Skip(d, int32_t{length} - area - 16);
  // An empty text gives 0 here, so it takes the text branch and sends a run without characters.
  const uint8_t first = k > 0 ? run[2] : 0;
  if (first == 249 || first == 250 || first == 251 || first == 254) {
    DrawBulletSymbol(d, x1, y1, first, w.font.height, color);
  } else {
    uint16_t align = SO_ALIGN_CENTER;
    if ((flags & 7) == 1) {
      align = SO_ALIGN_LEFT;
      // A left-aligned frame is widened by two font heights on its right side.
      x2 += 2 * w.font.height;
    } else if ((flags & 7) == 3) {
      align = SO_ALIGN_RIGHT;
    }
    const SoTextFrameStart frame{{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                                  static_cast<int16_t>(y2)},
                                 {0, 0, 0, 0, 0}};
    Object(d, SO_OBJ_TEXTFRAMESTART, sizeof frame, &frame);
    d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, 2, &align);
    const uint16_t indents[3] = {0, 0, 0};
    d.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents);
    w.font.italic = (flags & 0x200) != 0 ? 1 : 0;
    w.font.weight = (flags & 0x2000) != 0 ? 700 : 400;
    w.font.underline = (flags & 0x4000) != 0 ? 1 : 0;
    SendFont(d);
    // The length is stored low byte first.
    run[0] = static_cast<uint8_t>(k);
    run[1] = static_cast<uint8_t>(k >> 8);
    std::memset(run + 2 + k, 0, 3);
    Object(d, SO_OBJ_TEXTRUN, static_cast<uint16_t>(k + 5), run);
    Done(d, SO_OBJ_TEXTLINEDONE);
    Done(d, SO_OBJ_TEXTFRAMEDONE);
  }
  SetBkMode(d, kOpaque);
}

// A record that sets the colour or width of the pen, or its outline flag, brings back a pen that
// was switched off.
void NoneBecomesSolid(Drawing& w) {
  if (w.pen.style == SO_PEN_NONE) w.pen.style = SO_PEN_SOLID;
}

// Closes the group opened by ReadChart3. A transform set inside the group is reset first, so it
// does not reach what is drawn later. Clearing open keeps the next read from going back into this
// group.
void EndGroup(Doc& d) {
  Drawing& w = d.state.draw;
  if (w.single.kind != SO_XFORM_RESET) {
    w.single.kind = SO_XFORM_RESET;
    SendTransform(d, w.single);
  }
  d.save.open = 0;
  d.save.handled = 0;
  Done(d, SO_OBJ_XFORMGROUPDONE);
}

// The records of an open group up to its end (0x1FFF, or the end of the
// data); true when a break stopped the read first.
bool DrawChartGroup(Doc& d) {
  State& st = d.state;
  Drawing& w = st.draw;
  for (;;) {
    const uint32_t at = Where(d);
    // The distance of the coming record from the start of the group, capped because the field has
    // 16 bits.
    d.save.handled = static_cast<uint16_t>(std::min<uint32_t>(at - w.groupStart, 0xFFFF));
    const uint16_t type = Word(d);
    const uint16_t length = Word(d);
    const uint32_t end = Where(d) + length;
    if (type == sf::chart::kEndOfData || Ended(d)) {
      EndGroup(d);
      return false;
    }
    // The low digit is the fill kind and the rest names the shape: 0x1028 is base 0x1020, an
    // ellipse, with fill 8. A type such as 0x1023, whose digit is no known fill, is not a shape
    // and is skipped below.
    const uint16_t base = type & 0xFFF0;
    const uint16_t fill = type & 0x000F;
    const bool shape = (base == 0x1020 || base == 0x1030 || base == 0x1040 || base == 0x1060 ||
                        base == 0x1070 || base == 0x1090) &&
                       (fill <= 2 || fill == 7 || fill == 8);
    bool drew = true;
    if (shape) {
      switch (base) {
        case 0x1020: Ellipse(d, fill); break;
        case 0x1030: Arc(d, fill); break;
        case 0x1040: PieSide(d, fill); break;
        case 0x1060: Polygons(d, SO_POLY_GON, fill, end); break;
        case 0x1070: Box(d, fill); break;
        default: Polygons(d, SO_POLY_CLOSEDBEZIER, fill, end); break;
      }
    } else {
      // Records that only set attributes make no break. Polylines make their own, so they leave
      // this false too; a second break would follow them otherwise.
      drew = false;
      switch (type) {
        // The length is not skipped: what follows the four bytes of the record's head is read as
        // further records of the group.
        case 614: break;
        case 0x1050:
          if (Polylines(d, SO_POLY_LINE, end)) return true;
          break;
        case 0x1080:
          if (Polylines(d, SO_POLY_BEZIER, end)) return true;
          break;
        case 0x10A0:
        case 0x10A1:
          Markers(d, end);
          drew = true;
          break;
        case 0x10B0:
          TextBlock(d, length, end);
          drew = true;
          break;
        case 0x1100:
          w.pen.color = ReadColor(d);
          NoneBecomesSolid(w);
          SendPen(d);
          break;
        // Brush colour, hatch colour and second fill are just stored here. SendChartFill sends
        // them with the next shape, while pen colour and width go out at once.
        case 0x110B: w.brush.color = ReadColor(d); break;
        case 0x110C: w.hatchColor = ReadColor(d); break;
        case 0x1110:
          Skip(d, 4);
          w.secondFill = ReadColor(d);
          Skip(d, 2);
          break;
        case 0x1120:
          w.pen.widthX = w.pen.widthY = SWord(d);
          NoneBecomesSolid(w);
          SendPen(d);
          break;
        case 0x112B: {
          const uint16_t style = Word(d);
          // Styles other than 1 and 2 give a solid pen.
          w.pen.style = style == 1 ? SO_PEN_DOT : style == 2 ? SO_PEN_DASH : SO_PEN_SOLID;
          SendPen(d);
          break;
        }
        case 0x112D:
          w.outline = Word(d) != 0 ? 1 : 0;
          NoneBecomesSolid(w);
          break;
        case 0x112E: {
          const uint16_t p = Word(d);
          // Hatched is assumed first; pattern 11 turns it into a hollow brush and an unknown
          // pattern into a solid one. The style takes effect in shapes with fill kind 2 or 7, as
          // the other kinds set their own.
          w.brush.style = SO_BRUSH_HATCHED;
          switch (p) {
            case 1: case 10: w.brush.hatch = SO_HATCH_BDIAGONAL; break;
            case 3: case 9: w.brush.hatch = SO_HATCH_FDIAGONAL; break;
            case 2: case 4: case 8: w.brush.hatch = SO_HATCH_CROSS; break;
            case 5: w.brush.hatch = SO_HATCH_VERTICAL; break;
            case 6: w.brush.hatch = SO_HATCH_DIAGCROSS; break;
            case 7: w.brush.hatch = SO_HATCH_HORIZONTAL; break;
            case 11: w.brush.style = SO_BRUSH_HOLLOW; break;
            default: w.brush.style = SO_BRUSH_SOLID; break;
          }
          break;
        }
        // This transform acts on what follows inside the open group and is kept in w.single so
        // that EndGroup knows to reset it. The one from record 616 belongs to the group as a
        // whole.
        case 0x1160:
          w.single = ReadChartTransform(d);
          SendTransform(d, w.single);
          break;
        case 0x1FFF:
          EndGroup(d);
          Skip(d, length);
          return false;
        default: Skip(d, length); break;
      }
    }
    // With open still set, a stop here lets the next read continue in this group at the following
    // record.
    if (drew && RecordBreak(d)) return true;
  }
}

// ---- version 2 ----

// The characters, a byte, the style byte and the font of a text of n
// characters at (x, y). (The record's break follows the rest of its body.)
void TextAt(Doc& d, int32_t x, int32_t y, uint16_t align, uint8_t n) {
  State& st = d.state;
  Drawing& w = st.draw;
  // The head and the characters are put together in the shared text buffer and sent as one object:
  // 8 bytes of head and n characters.
  SoTextAtHead head{static_cast<int16_t>(x), static_cast<int16_t>(y), align, n};
  std::memcpy(st.text, &head, sizeof head);
  for (uint8_t i = 0; i < n; ++i) st.text[sizeof head + i] = Byte(d);
  Byte(d);
  // Bit 1 is bold, bit 2 italic and bit 3 underline. The font has to be sent before the text it
  // applies to.
  const uint8_t style = Byte(d);
  w.font.weight = (style & 0x02) != 0 ? 700 : 400;
  w.font.italic = (style & 0x04) != 0 ? 1 : 0;
  w.font.underline = (style & 0x08) != 0 ? 1 : 0;
  SendFont(d);
  Object(d, SO_OBJ_TEXTAT, static_cast<uint16_t>(n + 8), st.text);
}

// Draws one line of text at a position that moves down from line to line. The position lives in
// the SaveData, so a read that goes on after a break continues below the last line.
bool TextLine(Doc& d, uint16_t length) {
  State& st = d.state;
  Drawing& w = st.draw;
  const SoVectorHeader& h = st.header;
  SetBkMode(d, kTransparent);
  Word(d);
  const uint16_t v = Word(d);
  Skip(d, 4);
  const int32_t f = ReadChartFloat(d, st.floatScale);
  // Kind 2 is placed at the chart's right and bottom edges and leaves the running position alone.
  int32_t x = v == 2 ? h.right : d.save.textX;
  int32_t y = v == 2 ? h.bottom : d.save.textY;
  uint16_t align = v == 2 ? 8 : 0;
  Byte(d);
  const uint8_t a = Byte(d);
  // Values other than 1 to 3 keep the alignment of the line before.
  if (a >= 1 && a <= 3) w.bulletAlign = a;
  // The amount is added to the base chosen above: centred text gets 6, or 14 for kind 2, and
  // right-aligned text gets 2, or 10 for kind 2.
  if (w.bulletAlign == 2) {
    align = static_cast<uint16_t>(align + 6);
    x = (h.right - h.left) / 2;
  } else if (w.bulletAlign == 3) {
    align = static_cast<uint16_t>(align + 2);
    x = h.right;
  }
  Skip(d, 8);
  const uint8_t n = Byte(d);
  // The height is 250 times the size, so f = 4 gives 1000. A zero size or an empty line keeps the
  // former height.
  if (f != 0 && n != 0) w.font.height = static_cast<int16_t>(static_cast<int32_t>(int64_t{250} * f));
  // The move comes before the drawing, so the first line lies one height below the start: from
  // 5000 with a height of 1000 the text stands at 4000. An empty line moves down too, unless its
  // kind is 1.
  if (v != 2 && (n > 0 || v != 1)) {
    d.save.textY = static_cast<int16_t>(d.save.textY - w.font.height);
    y = d.save.textY;
  }
  if (n > 0) {
    if (v > 2 && st.rec30[0] == 1 && st.rec30[1] == 2) {
      // The symbol is drawn in a fixed cell of 1000, while the text shifts by the font height to
      // make room for it. Its inner break can only take effect after the text.
      DrawBulletSymbol(d, x, y, w.bullet, 1000, 0);
      x += w.font.height;
    }
    TextAt(d, x, y, align, n);
  } else {
    // The two bytes that TextAt reads after the characters.
    Skip(d, 2);
  }
  // The 25 bytes are the fixed part: 23 up to and including the count n, and the two after the
  // characters.
  Skip(d, int32_t{length} - n - 25);
  return n > 0 && RecordBreak(d);
}

// Takes the brush style from one byte of a body of n bytes: the eighth for kinds 2 and 4, the
// second for 5 and 6. The final skip leaves the reader behind the body in each case. The brush is
// not sent here; the records that draw filled figures send it.
void SymbolFill(Doc& d, uint16_t g) {
  Drawing& w = d.state.draw;
  const int32_t n = Word(d);
  if (g == 2 || g == 4) {
    Skip(d, 7);
    w.brush.style = Byte(d) != 0 ? SO_BRUSH_SOLID : SO_BRUSH_HOLLOW;
    Skip(d, n - 8);
  } else if (g == 5 || g == 6) {
    Skip(d, 1);
    w.brush.style = Byte(d) != 0 ? SO_BRUSH_SOLID : SO_BRUSH_HOLLOW;
    Skip(d, n - 2);
  } else {
    Skip(d, n);
  }
}

void SymbolBrush(Doc& d) {
  Drawing& w = d.state.draw;
  w.brush.style = Word(d) == 0 ? SO_BRUSH_HOLLOW : SO_BRUSH_SOLID;
  SendBrush(d);
}

// One object's records, up to type 19, the end of the data or of the
// symbol record.
void SymbolObject(Doc& d) {
  // These records carry no length, so each case has to read exactly its own body. A wrong count
  // would make the next data word pass for a type.
  State& st = d.state;
  Drawing& w = st.draw;
  const uint32_t end = w.symbolEnd;
  std::vector<SoPoint> points;
  while (Where(d) < end) {
    const uint16_t type = Word(d);
    if (type == 19 || type == sf::chart::kEndOfData || Ended(d)) return;
    switch (type) {
      case 2:
      case 24:
      case 3: {
        const uint16_t n = Word(d);
        uint16_t kind = SO_POLY_LINE;
        // Type 3 has a word that chooses between a closed, filled polygon and an open line. In
        // types 2 and 24 the word in that place is passed over.
        if (type == 3) {
          kind = Word(d) != 0 ? SO_POLY_GON : SO_POLY_LINE;
          SendBrush(d);
        } else {
          Word(d);
        }
        ReadPoints(d, points, n, end);
        Poly(d, kind, points.data(), static_cast<uint16_t>(points.size()));
        break;
      }
      case 5:
      case 6:
      case 7:
      case 21: Word(d); break;
      case 8: {
        SoTextAtHead head{};
        head.x = SWord(d);
        head.y = SWord(d);
        head.align = w.symbolAlign;
        const uint8_t n = Byte(d);
        head.count = n;
        std::memcpy(st.text, &head, sizeof head);
        for (uint8_t i = 0; i < n; ++i) st.text[sizeof head + i] = Byte(d);
        // One style byte follows for each character. The first one sets the font for the whole
        // text and the others are skipped.
        const uint8_t style = Byte(d);
        w.font.weight = (style & 0x02) != 0 ? 700 : 400;
        w.font.italic = (style & 0x04) != 0 ? 1 : 0;
        w.font.underline = (style & 0x08) != 0 ? 1 : 0;
        Skip(d, int32_t{n} - 1);
        SendFont(d);
        Byte(d);
        Object(d, SO_OBJ_TEXTAT, static_cast<uint16_t>(n + 8), st.text);
        break;
      }
      case 9: w.font.height = SWord(d); break;
      case 10: {
        const uint16_t a = Word(d);
        // The alignment stays in force for the later texts: 2 gives 14, 3 gives 10, anything else
        // 8.
        w.symbolAlign = a == 2 ? 14 : a == 3 ? 10 : 8;
        break;
      }
      // Sets the number of points that the next record 16 reads.
      case 12: w.pointCount = Word(d); break;
      case 16: {
        const uint16_t c = Word(d);
        Word(d);
        ReadPoints(d, points, w.pointCount, end);
        // The whole list is read to keep the place in the data, but at most c of its points are
        // drawn: 13 points with c = 4 send the first 4.
        const auto sent = static_cast<uint16_t>(std::min<size_t>(c, points.size()));
        Poly(d, SO_POLY_LINE, points.data(), sent);
        break;
      }
      case 22:
        Word(d);
        Word(d);
        SymbolBrush(d);
        break;
      case 23: {
        const Shape s = ReadShape(d);
        Word(d);
        SymbolBrush(d);
        Rect(d, s.cx - s.rx, s.cy + s.ry, s.cx + s.rx, s.cy - s.ry, SO_OBJ_ELLIPSE);
        break;
      }
      case 25: {
        const int16_t corner = SWord(d);
        SoRoundRectObject o{};
        o.rect.left = SWord(d);
        o.rect.top = SWord(d);
        o.rect.right = SWord(d);
        o.rect.bottom = SWord(d);
        o.cornerWidth = o.cornerHeight = corner;
        Word(d);
        SymbolBrush(d);
        Object(d, SO_OBJ_ROUNDRECT, sizeof o, &o);
        break;
      }
      default: break;
    }
  }
}

// Record 300: its objects until the counter reaches the record's length;
// true when a break stopped the read (the record stays open).
bool DrawSymbolRecords(Doc& d) {
  // Length, end and brush are kept in the drawing state and the counter in the SaveData. That is
  // why ReadChart2 can call this again after a break and go on with the next object.
  Drawing& w = d.state.draw;
  while (d.save.handled < w.symbolLength && Where(d) < w.symbolEnd && !Ended(d)) {
    const uint16_t a = Word(d);
    if (a == 20) {
      Word(d);
      const uint16_t g = Word(d);
      SymbolFill(d, g);
      const uint16_t m = Word(d);
      // A table of m entries of four bytes each, not used for the drawing.
      Skip(d, 4 * int32_t{m});
      SymbolObject(d);
      // An object cut off by the record's end has no count after it.
      const uint32_t c = Where(d) < w.symbolEnd ? Word(d) : w.symbolLength;
      // The count is in words, hence the doubling: c = 50 moves the counter by 100. For an object
      // that was cut off, adding twice the record's length ends the loop.
      d.save.handled = static_cast<uint16_t>(std::min<uint32_t>(d.save.handled + 2 * c, 0xFFFF));
      // The place after the object says whether the record goes on.
      const bool more = d.save.handled < w.symbolLength && Where(d) < w.symbolEnd && !Ended(d);
      // Settled before the break, because a stop there returns at once. After the last object the
      // next read must begin with a new record and not inside this one.
      d.save.open = more ? 1 : 0;
      if (RecordBreak(d)) return true;
    } else if (a == 4 || a == 11 || a == 13 || a == 14 || a == 15 || a < 2 || a > 25) {
      d.save.handled = static_cast<uint16_t>(std::min<uint32_t>(d.save.handled + 2u, 0xFFFF));
    }
  }
  d.save.open = 0;
  return false;
}

}  // namespace

bool RecordBreak(Doc& d) {
  State& st = d.state;
  // The flag is set just for the duration of the Break call, so that code running inside it can
  // tell this break from an inner one.
  st.recordBreak = true;
  const bool stop = d.out.Break(SO_BREAK_VECTORRECORD);
  st.recordBreak = false;
  const bool pending = st.stopPending;
  // Cleared on every record break, so a kept stop takes effect once and does not end the next read
  // as well.
  st.stopPending = false;
  return stop || pending;
}

int16_t ReadChart3(Doc& d) {
  State& st = d.state;
  Drawing& w = st.draw;
  // Goes on inside the group that the last break left open. When that group ends without another
  // stop, the loop below takes over.
  if (d.save.open != 0 && DrawChartGroup(d)) return 0;
  for (;;) {
    const uint16_t type = Word(d);
    const uint16_t length = Word(d);
    if (type == sf::chart::kEndOfData || type == 1 || Ended(d)) {
      EndOfChart(d);
      return 0;
    }
    switch (type) {
      case 517:
        if (st.chartKind == kChartPages) {
          // The next page begins at its frame record.
          for (;;) {
            const uint16_t t = Word(d);
            const uint16_t l = Word(d);
            if (t == sf::chart::kEndOfData || t == 1 || Ended(d)) {
              EndOfChart(d);
              return 0;
            }
            if (t == 513) break;
            if (t == 516) {
              // Steps back over the type and length just read, so that the next read finds record
              // 516 whole. The page number goes up before the section break is announced.
              sf::FilterStreamSeek(d.fs(), -4, HOSTSEEK_CUR);
              ++d.save.page;
              d.out.Break(SO_BREAK_SECTION);
              return 0;
            }
            Skip(d, l);
          }
        }
        break;
      case 612: {
        // Set before the group is drawn, so that a break inside it leaves the group marked open.
        // EndGroup clears it.
        d.save.open = 1;
        SoXformGroupStart g{};
        g.group.size = 12;
        g.group.bounds.left = SWord(d);
        g.group.bounds.bottom = SWord(d);
        g.group.bounds.right = SWord(d);
        g.group.bounds.top = SWord(d);
        Skip(d, 8);
        w.groupStart = Where(d);
        // The four bounds and the skipped 8 bytes take 16 bytes of the record; a shorter record
        // gives a length of 0.
        w.groupLength = length >= 16 ? length - 16u : 0u;
        const uint16_t n = w.groupTransform ? 1 : 0;
        g.group.flags = n;
        g.transform = w.group;
        // A transform from record 616 serves the next group only.
        w.groupTransform = false;
        // Each group begins with this pen width and with outlines on, whatever the group before it
        // had set.
        w.pen.widthX = w.pen.widthY = 20;
        w.outline = 1;
        SendPen(d);
        // The head of 12 bytes is followed by the 28 bytes of the transform only when there is
        // one: the object is 12 or 40 bytes long.
        Object(d, SO_OBJ_XFORMGROUPSTART, static_cast<uint16_t>(12 + 28 * n), &g);
        if (DrawChartGroup(d)) return 0;
        break;
      }
      case 616:
        w.group = ReadChartTransform(d);
        w.groupTransform = w.group.kind != 0;
        break;
      default: Skip(d, length); break;
    }
  }
}

int16_t ReadChart2(Doc& d) {
  State& st = d.state;
  Drawing& w = st.draw;
  const uint32_t white = 0x02FFFFFF;
  // Sent at the start of each read, before an open symbol record is continued.
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &white);
  if (d.save.open != 0 && DrawSymbolRecords(d)) return 0;
  for (;;) {
    const uint16_t type = Word(d);
    const uint16_t length = Word(d);
    if (type == sf::chart::kEndOfData || type == 1 || Ended(d)) {
      EndOfChart(d);
      return 0;
    }
    switch (type) {
      case 33:
        if (TextLine(d, length)) return 0;
        break;
      case 34: {
        Word(d);
        const uint8_t n = Byte(d);
        if (n > 0) {
          // The place is the first point of the last point list that ReadPoints filled.
          TextAt(d, w.firstPoint.x, w.firstPoint.y, 0, n);
        } else {
          Skip(d, 2);
        }
        // The 5 bytes are the leading word, the count and the two bytes after the characters,
        // which are passed over even when the text is empty.
        Skip(d, int32_t{length} - n - 5);
        if (n > 0 && RecordBreak(d)) return 0;
        break;
      }
      case 50: {
        const uint8_t b = Byte(d);
        Skip(d, 6);
        // Chooses the symbol that TextLine draws before its later lines; numbers other than 2, 3
        // and 4 give the round one, 250.
        w.bullet = b == 2 ? 253 : b == 3 ? 251 : b == 4 ? 254 : 250;
        break;
      }
      case 300:
        d.save.open = 1;
        d.save.handled = 0;
        w.symbolLength = length;
        // The end is kept as a position in the data, so it still holds when a later read continues
        // the record.
        w.symbolEnd = Where(d) + length;
        if (DrawSymbolRecords(d)) return 0;
        break;
      default: Skip(d, length); break;
    }
  }
}

}  // namespace harvard
