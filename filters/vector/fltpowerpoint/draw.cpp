// The slide drawing: one read draws the whole slide, without breaks.
//
//   DrawSlide ─> (master pass) ─> slide pass ─> EndSlide (break 3, or 2)
//   a pass:  MakeOrder ─> Prepare (text blocks, rotation records, groups,
//            polygons, shape by shape) ─> DrawShape in drawing order
//   a shape: rotation ─> pen ─> brush ─> turn ─> geometry ─> flip reset
//            ─> text ─> turn reset ─> rotation end
//
// Shapes are 32-byte records of the drawing's shape array; their rotation
// records (26 bytes) come in order from the record array, freeform
// polygons from the data block at a running offset, text blocks from the
// text store. Every read goes through the store's bounded views: what an
// object does not hold draws nothing. Nothing of a slide is kept between
// reads but the drawing-order work array, so each slide's output is the
// same whichever slide the host showed before it.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "powerpoint.hpp"

namespace ppt {

namespace {

// Both sizes serve as stride and as length: record i starts at i times the size, and a tail
// shorter than one record is ignored. An array of 70 bytes therefore holds two shapes.
constexpr size_t kShapeSize = 32;
constexpr size_t kRotationSize = 26;
// Longer polygons go out in several SO_OBJ_POINTS calls: 300 points leave Poly as 128, 128 and 44.
constexpr uint16_t kPointsPerCall = 128;
// The cap on the characters gathered between two flushes. Text passes over what exceeds it without
// drawing it, which also keeps a run's length within its 16-bit prefix.
constexpr size_t kTextBuffer = 500;
// Combined by OR with a palette index to make a colour; standing alone it means index 0.
constexpr uint32_t kPaletteColour = 0x01000000u;
constexpr uint16_t kFallbackLine = 1;
constexpr uint16_t kFallbackFill = 4;

// The low three bits of a record's first word. The values 5 to 7 have no name here; such shapes
// get a pen, a brush and any text, but no geometry.
enum ShapeKind : uint16_t { kLine = 0, kGeometric = 1, kFreeform = 2, kArc = 3, kGroup = 4 };
enum TextKind : uint16_t { kTitleBlock = 0, kBodyBlock = 1, kNextBlock = 4 };

#pragma pack(push, 1)
// Packed so that the first entry follows the count directly, whatever the entry's own alignment.
// There is one type per length because SendTransform passes sizeof the list as the attribute's
// size.
struct TransformList1 {
  uint16_t count;
  SoTransformEntry entries[1];
};
struct TransformList2 {
  uint16_t count;
  SoTransformEntry entries[2];
};
struct TransformList3 {
  uint16_t count;
  SoTransformEntry entries[3];
};
#pragma pack(pop)

// Narrows to the host's 16-bit coordinates without clamping, so a result out of range wraps: 40000
// becomes -25536.
int16_t I16(int32_t v) { return static_cast<int16_t>(v); }

// One shape of the array, its fields named.
struct Shape {
  // Nothing is parsed ahead; each accessor decodes these 32 bytes when called. Several accessors
  // read the same bytes under different meanings, so check kind() before using the ones at offset
  // 24 and beyond.
  View rec;
  // The index in the shape array, which stays the same when the drawing order changes. It is what
  // gets compared with the drawing's title and body numbers.
  uint16_t number = 0;
  // The first word packs the kind in bits 0 to 2, the fill type in bits 3 to 5 and the line style
  // in bits 6 to 9. A word of 0x0059 gives kind 1, fill type 3 and line style 1.
  uint16_t kind() const { return rec.U16(0) & 7; }
  uint16_t fillType() const { return (rec.U16(0) >> 3) & 7; }
  uint16_t lineStyle() const { return (rec.U16(0) >> 6) & 0xF; }
  bool hasText() const { return (rec.U8(2) & 0x01) != 0; }
  bool hasRotation() const { return (rec.U8(2) & 0x04) != 0; }
  bool turned() const { return (rec.U8(3) & 0x0C) != 0; }
  bool apexMirrored() const { return (rec.U8(3) & 0x10) != 0; }
  int32_t L() const { return rec.S16(4); }
  int32_t T() const { return rec.S16(6); }
  int32_t R() const { return rec.S16(8); }
  int32_t B() const { return rec.S16(10); }
  uint8_t fillPattern() const { return rec.U8(12); }
  uint8_t fillColour() const { return rec.U8(13); }
  uint8_t lineWidth() const { return rec.U8(15); }
  uint8_t lineColour() const { return rec.U8(17); }
  // The low 12 bits name the outline and the top 4 hold the turn code: 0x2FFD is geometry 4093
  // with turn code 2. In an arc the same word is the start angle, in a group the first member.
  uint16_t geometry() const { return rec.U16(24) & 0x0FFF; }
  uint16_t turnCode() const { return rec.U16(24) >> 12; }
  int16_t arcStart() const { return rec.S16(24); }
  int16_t arcSweep() const { return rec.S16(26); }
  uint16_t adjustment() const { return rec.U16(26); }
  // Members are given as a run of shape numbers, both ends included. They come straight from the
  // record, and MoveGroup checks them against the shape count.
  uint32_t firstMember() const { return rec.U16(24); }
  uint32_t lastMember() const { return rec.U32(28); }
};

// What preparing a shape attached to it.
struct Attached {
  TextBlock text;
  // Stays empty for a shape without the rotation flag and for one whose record lies past the end
  // of the array; DrawShape then skips rotation and indent alike.
  View rotation;  // its rotation record, when the record array held it
  bool hasPolygon = false;
  View polygon;   // the polygon's head and the points the block holds
  // The number of points really present in the block, which can be lower than the count in the
  // polygon's head.
  uint16_t points = 0;
};

// Draws the passes of one slide. The last pen and brush live in State, not here, so what the
// master pass sent still counts as current in the slide pass.
class SlideDrawer {
 public:
  explicit SlideDrawer(Doc& d) : d_(d), s_(d.state) {}

  void Pass(const Drawing& drawing, bool master);

 private:
  void MakeOrder(size_t count);
  void MoveGroup(int group, uint32_t first, uint32_t last);
  void Prepare(const Drawing& drawing, std::vector<Shape>& shapes, std::vector<Attached>& attached);
  void DrawShape(const Shape& shape, Attached& a);

  // Attributes.
  void SendPen(const Shape& shape);
  void SendBrush(const Shape& shape);
  void SendTransform(const SoTransformEntry* entries, uint16_t count);
  void ResetTransform();
  bool Turn(const Shape& shape);

  // Geometry.
  void Geometry(const Shape& shape, const Attached& a);
  void GeometricShape(const Shape& shape);
  void Freeform(const Shape& shape, const Attached& a);
  void Poly(uint16_t kind, const std::vector<SoPoint>& points);
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rect(uint16_t code, const Shape& shape);

  // Text.
  void Text(const Shape& shape, const TextBlock& block, int16_t indent);
  void SendParagraph(View para, uint16_t type, int16_t indent, bool first);
  SoLogFont FontOf(uint16_t number) const;
  void FlushText(std::vector<uint8_t>& buffer);

  Doc& d_;
  State& s_;
  // A doubly linked list indexed by shape number, with -1 for no neighbour. Its storage is
  // borrowed from State between MakeOrder and the end of Pass, and it may be longer than the
  // current shape count.
  std::vector<OrderLink> order_;
  int head_ = -1;
  // The paragraph settings last sent in the text being drawn.
  std::array<int16_t, 3> indents_{};
  // Together with the indents and alignment this is what SendParagraph compares against; the first
  // paragraph of each text ignores the old values and overwrites them.
  std::array<int16_t, 2> spacing_{};
  uint16_t align_ = 0;
};

// The highest index is itself valid: with highest 7 and fallback 4, index 7 stays 7 and index 9
// becomes 4.
uint16_t Colour(uint16_t index, uint16_t highest, uint16_t fallback) { return index > highest ? fallback : index; }

// ---- the drawing order ----

void SlideDrawer::MakeOrder(size_t count) {
  // The work array grows with the shape count and is kept between reads.
  std::vector<OrderLink>& work = s_.order;
  // The array never shrinks, so after a larger drawing it has stale links past count. Walks must
  // be bounded by the count and not by order_.size().
  if (work.size() < count) work.resize(count);
  // Swapping takes the storage without a copy; Pass swaps it back when it is done.
  order_.swap(work);
  for (size_t i = 0; i < count; ++i) {
    // The order starts as the array order: three shapes get next links 1, 2, -1 and prev links -1,
    // 0, 1.
    order_[i].prev = static_cast<int>(i) - 1;
    order_[i].next = i + 1 < count ? static_cast<int>(i + 1) : -1;
  }
  head_ = count > 0 ? 0 : -1;
}

// Moves the run of shapes first..last of the drawing order to just after
// the group. A run that does not reach from first to last in order, that
// holds the group itself, or numbers outside the shapes leave the order
// as it is. Walks are bounded by the shape count.
void SlideDrawer::MoveGroup(int group, uint32_t first, uint32_t last) {
  // Pass must have stored the count and run MakeOrder before any group is moved.
  const size_t count = s_.orderCount;
  if (first >= count || last >= count || first > last) return;
  const int from = static_cast<int>(first);
  const int to = static_cast<int>(last);
  int at = from;
  for (size_t guard = 0;; ++guard) {
    // Tested before the end of the run, so a group that is itself the last member is refused as
    // well. Linking a run behind one of its own shapes would close the list into a loop.
    if (at == group || guard > count) return;
    if (at == to) break;
    at = order_[static_cast<size_t>(at)].next;
    // The list ended before the last member turned up, which can happen when an earlier group has
    // already moved part of the run. Nothing has been changed yet at this point.
    if (at < 0) return;
  }
  if (order_[static_cast<size_t>(group)].next == from) return;  // already there
  // Unlink from..to.
  const int before = order_[static_cast<size_t>(from)].prev;
  const int after = order_[static_cast<size_t>(to)].next;
  if (before >= 0) {
    order_[static_cast<size_t>(before)].next = after;
  } else {
    // The run stood at the head. The group is not part of it and so comes later in the list, which
    // means that after is a real shape here and the list does not become empty.
    head_ = after;
  }
  if (after >= 0) order_[static_cast<size_t>(after)].prev = before;
  // Link it in behind the group.
  const int behind = order_[static_cast<size_t>(group)].next;
  order_[static_cast<size_t>(group)].next = from;
  order_[static_cast<size_t>(from)].prev = group;
  order_[static_cast<size_t>(to)].next = behind;
  if (behind >= 0) order_[static_cast<size_t>(behind)].prev = to;
}

// Goes through the shapes in array order, since texts, rotation records and polygons are all
// handed out in sequence: skipping one shape would give every later one its neighbour's data.
// Drawing has to wait until this is finished, because each group met on the way can still change
// the order.
void SlideDrawer::Prepare(const Drawing& drawing, std::vector<Shape>& shapes, std::vector<Attached>& attached) {
  TextHolder texts(s_.store.Get(drawing.textStore));
  const View records = s_.store.Get(drawing.records);
  const View data = s_.store.Get(drawing.data);
  size_t nextRecord = 0;
  uint64_t polygonAt = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& shape = shapes[i];
    Attached& a = attached[i];
    if (shape.hasText()) {
      // The title is tested first, so a shape that is both title and body number loads the title
      // block.
      const uint16_t kind = shape.number == drawing.title ? kTitleBlock
                            : shape.number == drawing.body ? kBodyBlock
                                                           : kNextBlock;
      a.text = texts.Load(kind);
    }
    if (shape.hasRotation()) {
      // Taken in order while the array holds them.
      const View r = records.Sub(nextRecord * kRotationSize, kRotationSize);
      // A record cut off by the end of the array is not attached. With 60 bytes, the first two
      // flagged shapes get a record and the third is drawn without one.
      if (r.size() == kRotationSize) a.rotation = r;
      ++nextRecord;
    }
    // The run is checked against the order as earlier groups have left it, so the result depends
    // on the sequence in which the groups stand in the array.
    if (shape.kind() == kGroup) MoveGroup(static_cast<int>(i), shape.firstMember(), shape.lastMember());
    if (shape.kind() == kFreeform && polygonAt < data.size()) {
      const uint16_t count = data.U16(polygonAt);
      // A polygon is a 12-byte head followed by 4 bytes per point. In a block of 32 bytes, a first
      // polygon that states 10 points has room for (32 - 12) / 4 = 5, and 5 are kept.
      const uint64_t room = data.size() > polygonAt + 12 ? (data.size() - polygonAt - 12) / 4 : 0;
      a.hasPolygon = true;
      a.points = static_cast<uint16_t>(std::min<uint64_t>(count, room));
      a.polygon = data.Sub(polygonAt, 12 + uint64_t{a.points} * 4);
      // Advances by the stated count, not the clipped one. After a clipped polygon the offset
      // therefore lies past the end of the data, and later freeforms get no polygon instead of
      // reading from the wrong place.
      polygonAt += 12 + uint64_t{count} * 4;
    }
  }
}

// Draws one drawing, the master's or the slide's. The count and the order must be set up before
// Prepare, as MoveGroup works on both, and only then does the walk along the links begin. An
// absent drawing returns before the work array is borrowed.
void SlideDrawer::Pass(const Drawing& drawing, bool master) {
  if (!drawing.present) return;
  const View array = s_.store.Get(drawing.shapes);
  // Only the shapes the array holds.
  const size_t count = std::min<size_t>(drawing.shapeCount, array.size() / kShapeSize);
  std::vector<Shape> shapes(count);
  for (size_t i = 0; i < count; ++i) {
    shapes[i].rec = array.Sub(i * kShapeSize, kShapeSize);
    shapes[i].number = static_cast<uint16_t>(i);
  }
  std::vector<Attached> attached(count);
  s_.orderCount = count;
  MakeOrder(count);
  Prepare(drawing, shapes, attached);
  int at = head_;
  // The guard limits the walk to one step per shape, so even a faulty link could not keep it
  // running.
  for (size_t guard = 0; at >= 0 && guard < count; ++guard) {
    const Shape& shape = shapes[static_cast<size_t>(at)];
    const bool placeholder = shape.number == drawing.title || shape.number == drawing.body;
    // The master's title and body shapes are left out only here. They still went through Prepare,
    // which keeps the texts and records of the shapes after them in step.
    if (!(master && placeholder)) DrawShape(shape, attached[static_cast<size_t>(at)]);
    at = order_[static_cast<size_t>(at)].next;
  }
  // Gives the work array back to State for the next pass or read.
  order_.swap(s_.order);
}

// ---- attributes ----

int16_t PenWidth(uint8_t code) {
  switch (code) {
    case 1: return 5;
    case 2: case 7: return 16;
    case 3: case 8: case 9: return 30;
    case 4: case 10: return 45;
    case 5: return 60;
    case 6: return 75;
    default: return 2;
  }
}

// Styles 3 to 6 have a pattern and the rest are solid. Style 0 does not arrive here, because
// SendPen handles it by the fill type.
uint16_t PenStyle(uint16_t style) {
  switch (style) {
    case 3: return SO_PEN_DOT;
    case 4: case 5: return SO_PEN_DASH;
    case 6: return SO_PEN_DASHDOT;
    default: return SO_PEN_SOLID;
  }
}

// The hatch of a fill pattern, or -1 for a solid fill.
int HatchOf(uint8_t pattern) {
  // SendBrush asks only for fill types other than 0, 2 and 4; those three are settled without
  // looking at the pattern.
  switch (pattern) {
    case 6: case 8: case 29: case 31: case 36: case 37: case 38: return SO_HATCH_DIAGCROSS;
    case 9: case 13: case 24: case 32: return SO_HATCH_FDIAGONAL;
    case 10: case 14: case 22: case 25: case 33: return SO_HATCH_BDIAGONAL;
    case 11: case 15: case 26: case 34: return SO_HATCH_VERTICAL;
    case 12: case 16: case 27: case 35: return SO_HATCH_HORIZONTAL;
    case 19: case 20: case 21: return SO_HATCH_CROSS;
    default: return -1;
  }
}

bool SamePen(const SoPen& a, const SoPen& b) {
  return a.style == b.style && a.widthX == b.widthX && a.widthY == b.widthY && a.color == b.color;
}

bool SameBrush(const SoBrush& a, const SoBrush& b) {
  return a.style == b.style && a.color == b.color && a.hatch == b.hatch;
}

// A shape with line style 0 takes its edge from the fill: fill type 2 gives palette index 0, other
// filled types the fill colour, and an unfilled shape no pen at all. The width from the record
// still applies in the two filled cases.
void SlideDrawer::SendPen(const Shape& shape) {
  SoPen pen{};
  const int16_t width = PenWidth(shape.lineWidth());
  pen.widthX = pen.widthY = width;
  pen.color = kPaletteColour | Colour(shape.lineColour(), s_.highestColour, kFallbackLine);
  if (shape.lineStyle() == 0) {
    if (shape.fillType() == 2) {
      pen.style = SO_PEN_SOLID;
      pen.color = kPaletteColour;
    } else if (shape.fillType() != 0) {
      pen.style = SO_PEN_SOLID;
      pen.color = kPaletteColour | Colour(shape.fillColour(), s_.highestColour, kFallbackFill);
    } else {
      pen.style = SO_PEN_NONE;
      pen.widthX = pen.widthY = 2;
    }
  } else {
    pen.style = PenStyle(shape.lineStyle());
  }
  // A pen equal to the last one sent is suppressed. This relies on each pen going through this
  // method, and on DrawSlide clearing penSent when a slide begins.
  if (s_.penSent && SamePen(pen, s_.pen)) return;
  s_.pen = pen;
  s_.penSent = true;
  d_.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof pen, &pen);
}

void SlideDrawer::SendBrush(const Shape& shape) {
  SoBrush brush{};
  const uint32_t fill = kPaletteColour | Colour(shape.fillColour(), s_.highestColour, kFallbackFill);
  brush.color = fill;
  switch (shape.fillType()) {
    case 0:
      brush.style = SO_BRUSH_HOLLOW;
      break;
    case 2:
      brush.style = SO_BRUSH_SOLID;
      brush.color = kPaletteColour;
      break;
    case 4:
      brush.style = SO_BRUSH_SOLID;
      break;
    // The remaining fill types follow the pattern: a known one becomes a hatch in the fill colour,
    // an unknown one a solid fill.
    default: {
      const int hatch = HatchOf(shape.fillPattern());
      brush.style = hatch < 0 ? uint16_t{SO_BRUSH_SOLID} : uint16_t{SO_BRUSH_HATCHED};
      // A solid fill stores hatch 0 whatever its pattern was, so that SameBrush sees two solid
      // fills of one colour as equal.
      brush.hatch = hatch < 0 ? uint16_t{0} : static_cast<uint16_t>(hatch);
      break;
    }
  }
  if (s_.brushSent && SameBrush(brush, s_.brush)) return;
  s_.brush = brush;
  s_.brushSent = true;
  d_.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof brush, &brush);
}

// Sends the entries as one list, in the order given. The count must be 1, 2 or 3: any value other
// than 1 or 2 reads three entries.
void SlideDrawer::SendTransform(const SoTransformEntry* entries, uint16_t count) {
  if (count == 1) {
    TransformList1 l{1, {entries[0]}};
    d_.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof l, &l);
  } else if (count == 2) {
    TransformList2 l{2, {entries[0], entries[1]}};
    d_.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof l, &l);
  } else {
    TransformList3 l{3, {entries[0], entries[1], entries[2]}};
    d_.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof l, &l);
  }
}

void SlideDrawer::ResetTransform() {
  SoTransformEntry reset{};
  reset.kind = SO_XFORM_RESET;
  SendTransform(&reset, 1);
}

// All fields but the kind and the centre stay 0, so the caller has to fill in the scale, offset or
// angle that the kind announces.
SoTransformEntry At(uint16_t kind, int32_t cx, int32_t cy) {
  SoTransformEntry e{};
  e.kind = kind;
  e.centerX = I16(cx);
  e.centerY = I16(cy);
  return e;
}

// The turn or flip of a geometric shape; true when one was set.
bool SlideDrawer::Turn(const Shape& shape) {
  const uint16_t code = shape.turnCode();
  // A turn needs both one of the flag bits and a code from 1 to 7. The code field has 4 bits, so 0
  // and 8 to 15 can occur and leave the shape as it is.
  if (shape.kind() != kGeometric || !shape.turned() || code < 1 || code > 7) return false;
  const int32_t cx = (shape.R() - shape.L()) / 2 + shape.L();
  const int32_t cy = (shape.B() - shape.T()) / 2 + shape.T();
  // A scale never has a denominator of 0.
  const auto w = I16(std::max<int32_t>(shape.R() - shape.L(), 1));
  const auto h = I16(std::max<int32_t>(shape.B() - shape.T(), 1));
  // The three possible steps in the order they are sent: a scale, a rotation and a vertical
  // mirroring. The even codes 2, 4 and 6 only mirror (both axes, horizontal, vertical), codes 1
  // and 3 make a quarter turn, and 5 and 7 add the mirroring to it.
  SoTransformEntry e[3] = {At(SO_XFORM_SCALEX | SO_XFORM_SCALEY, cx, cy), At(SO_XFORM_ROTATE, cx, cy),
                           At(SO_XFORM_SCALEY, cx, cy)};
  e[2].scaleYDenom = 1;
  e[2].scaleYNum = -1;
  switch (code) {
    case 2:
      e[0].scaleXDenom = 1, e[0].scaleXNum = -1, e[0].scaleYDenom = 1, e[0].scaleYNum = -1;
      SendTransform(e, 1);
      return true;
    case 4:
      e[0] = At(SO_XFORM_SCALEX, cx, cy);
      e[0].scaleXDenom = 1, e[0].scaleXNum = -1;
      SendTransform(e, 1);
      return true;
    case 6:
      SendTransform(&e[2], 1);
      return true;
    default:
      break;
  }
  // A quarter turn swaps the sides, so the shape is first scaled to the swapped size and fits its
  // rectangle again once turned. With w = 200 and h = 100, x is scaled by 100/200 and y by
  // 200/100, giving 100 by 200 before the turn.
  e[0].scaleXDenom = w, e[0].scaleXNum = h, e[0].scaleYDenom = h, e[0].scaleYNum = w;
  // Angles are in tenths of a degree: 90 degrees for codes 1 and 7, 270 for codes 3 and 5.
  e[1].angle = code == 1 || code == 7 ? 900 : 2700;
  SendTransform(e, code == 1 || code == 3 ? 2 : 3);
  return true;
}

// ---- geometry ----

void SlideDrawer::Poly(uint16_t kind, const std::vector<SoPoint>& points) {
  // The start carries the total number of points, not that of the first block. An empty list still
  // sends a start and a done with nothing between them.
  const SoPolyStart start{kind, static_cast<uint16_t>(points.size())};
  d_.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
  for (size_t at = 0; at < points.size(); at += kPointsPerCall) {
    const size_t n = std::min<size_t>(kPointsPerCall, points.size() - at);
    d_.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(n * sizeof(SoPoint)), points.data() + at);
  }
  d_.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

void SlideDrawer::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const SoLineObject line{{I16(x1), I16(y1)}, {I16(x2), I16(y2)}};
  d_.out.DrawObject(SO_OBJ_LINE, sizeof line, &line);
}

void SlideDrawer::Rect(uint16_t code, const Shape& shape) {
  const SoRect r{I16(shape.L()), I16(shape.T()), I16(shape.R()), I16(shape.B())};
  d_.out.DrawObject(code, sizeof r, &r);
}

// The outlines of the geometric shapes, from the rectangle (L, T, R, B),
// its width and height and the adjustment's ax, ay and m.
void SlideDrawer::GeometricShape(const Shape& shape) {
  const int32_t L = shape.L(), T = shape.T(), R = shape.R(), B = shape.B();
  const int32_t w = R - L, h = B - T;
  // The adjustment is an inset in 21600ths of a side: with w = 400, a value of 5400 gives ax =
  // 100. The product is formed in 64 bits because a 16-bit width times a 16-bit adjustment can
  // pass the 32-bit range.
  const int32_t ax = static_cast<int32_t>(int64_t{w} * shape.adjustment() / 21600);
  const int32_t ay = static_cast<int32_t>(int64_t{h} * shape.adjustment() / 21600);
  // The smaller of the two insets, for an outline whose arms need the same inset on both axes.
  const int32_t m = std::min(ax, ay);
  std::vector<SoPoint> p;
  const auto pt = [&p](int32_t x, int32_t y) { p.push_back({I16(x), I16(y)}); };
  // Most cases only collect corners in p and break to the polygon call at the end. A case that
  // sends its own objects must return, or an extra polygon would follow.
  switch (shape.geometry()) {
    case 0:
      pt(L + w / 2, T), pt(R, T + h / 2), pt(L + w / 2, B), pt(L, T + h / 2);
      break;
    case 1:
      // The adjustment moves the apex along the top edge, measured from the right when mirrored.
      // With L = 0, R = 400 and ax = 100 it stands at 100 or at 300.
      pt(L, B), pt(shape.apexMirrored() ? R - ax : L + ax, T), pt(R, B);
      break;
    case 2:
      pt(L, T), pt(L, B), pt(R, B);
      break;
    case 3:
      pt(L + ax, T), pt(R, T), pt(R - ax, B), pt(L, B);
      break;
    case 4:
      pt(R, B), pt(L, B), pt(L + ax, T), pt(R - ax, T);
      break;
    case 5:
      pt(L + ax, T), pt(R - ax, T), pt(R, T + h / 2), pt(R - ax, B), pt(L + ax, B), pt(L, T + h / 2);
      break;
    case 6:
      pt(L + ay, T), pt(R - ay, T), pt(R, T + ay), pt(R, B - ay), pt(R - ay, B), pt(L + ay, B), pt(L, B - ay),
          pt(L, T + ay);
      break;
    case 7:
      pt(L + m, T), pt(R - m, T), pt(R - m, T + m), pt(R, T + m), pt(R, B - m), pt(R - m, B - m), pt(R - m, B),
          pt(L + m, B), pt(L + m, B - m), pt(L, B - m), pt(L, T + m), pt(L + m, T + m);
      break;
    case 8:
      // A five-pointed star of ten corners at fixed fractions of the sides; the adjustment plays
      // no part in it.
      pt(L + w / 2, T), pt(L + 3 * w / 5, B - 5 * h / 8), pt(R, B - 5 * h / 8), pt(R - 3 * w / 10, B - 3 * h / 8),
          pt(R - w / 6, B), pt(L + w / 2, B - h / 4), pt(L + w / 6, B), pt(L + 3 * w / 10, B - 3 * h / 8),
          pt(L, B - 5 * h / 8), pt(L + 2 * w / 5, B - 5 * h / 8);
      break;
    case 9:
      pt(L, T + h / 4), pt(L, T + h / 4 + h / 2), pt(L + ax, T + h / 4 + h / 2), pt(L + ax, B), pt(R, T + h / 2),
          pt(L + ax, T), pt(L + ax, T + h / 4);
      break;
    case 10:
      pt(L, T + h / 8), pt(L, B - h / 8), pt(L + ax, B - h / 8), pt(L + ax, B), pt(R, T + h / 2), pt(L + ax, T),
          pt(L + ax, T + h / 8);
      break;
    case 11:
      pt(L, T), pt(L + ax, T), pt(R, T + h / 2), pt(L + ax, B), pt(L, B);
      break;
    case 12:
      pt(L + ay, T), pt(R, T), pt(R, B - ay), pt(R - ay, B), pt(L, B), pt(L, T + ay);
      // The silhouette of the box goes first, so that its fill does not cover the three inner
      // edges. These all start from the front corner at (R - ay, T + ay).
      Poly(SO_POLY_GON, p);
      Line(R - ay, T + ay, L, T + ay);
      Line(R - ay, T + ay, R - ay, B);
      Line(R - ay, T + ay, R, T);
      return;
    case 13: {
      const SoGroupStart g{12, {I16(R), I16(B), I16(L), I16(T)}, 0};
      d_.out.DrawObject(SO_OBJ_GROUPSTART, sizeof g, &g);
      // The body ends a fifth of the height above B, and the strip below is left for the pointer,
      // whose tip (L + ax, B) follows the adjustment. With T = 0 and B = 100, D is 80.
      const int32_t D = B - h / 5;
      pt(R - w / 7, D), pt(R - w / 14, D), pt(R, D - h / 14), pt(R, D - h / 7), pt(R, T + h / 7), pt(R, T + h / 7),
          pt(R, T + h / 14), pt(R - w / 14, T), pt(R - w / 7, T), pt(R - w / 7, T), pt(L + w / 7, T),
          pt(L + w / 7, T), pt(L + w / 14, T), pt(L, T + h / 14), pt(L, T + h / 7), pt(L, T + h / 7),
          pt(L, D - h / 7), pt(L, D - h / 7), pt(L, D - h / 14), pt(L + w / 14, D), pt(L + w / 7, D),
          pt(L + w / 7, D), pt(L + w / 7, D);
      Poly(SO_POLY_BEZIER, p);
      p.clear();
      pt(L + w / 6, D), pt(L + ax, B), pt(L + w / 6 + w / 12, D);
      Poly(SO_POLY_LINE, p);
      d_.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
      // Both outlines are collected in one group and painted together once it is closed, so the
      // paint call has to come after the group's end.
      const uint16_t paint = SO_PAINT_FILLOUTLINE;
      d_.out.DrawObject(SO_OBJ_GROUPPAINT, sizeof paint, &paint);
      return;
    }
    case 14: {
      // Each coordinate: from the near side (L or T) or the far one (R or
      // B), a fraction n / dn of the size, and a number of fourteenths.
      struct C {
        bool far;
        int n, dn, fourteenths;
      };
      struct P {
        C x, y;
      };
      constexpr C k0{false, 0, 1, 0}, k1{true, 0, 1, 0}, kHalf{false, 1, 2, 0};
      constexpr C kHalfLess{false, 1, 2, -1}, kHalfMore{false, 1, 2, 1};
      const auto n = [](int a, int b) { return C{false, a, b, 0}; };
      const auto f = [](int a, int b) { return C{true, a, b, 0}; };
      // The 32 corners of a sixteen-pointed star, starting at the top middle and passing the L
      // side first. Opposite sides use the same fractions, measured from the far edge.
      const P star[] = {
          {kHalf, k0},         {kHalfLess, n(1, 7)}, {n(8, 25), n(1, 20)}, {n(3, 10), n(1, 5)},
          {n(3, 20), n(3, 20)}, {n(1, 5), n(3, 10)}, {n(1, 20), n(8, 25)}, {n(1, 7), kHalfLess},
          {k0, kHalf},         {n(1, 7), kHalfMore}, {n(1, 20), f(8, 25)}, {n(1, 5), f(3, 10)},
          {n(3, 20), f(3, 20)}, {n(3, 10), f(1, 5)}, {n(8, 25), f(1, 20)}, {kHalfLess, f(1, 7)},
          {kHalf, k1},         {kHalfMore, f(1, 7)}, {f(8, 25), f(1, 20)}, {f(3, 10), f(1, 5)},
          {f(3, 20), f(3, 20)}, {f(1, 5), f(3, 10)}, {f(1, 20), f(8, 25)}, {f(1, 7), kHalfMore},
          {k1, kHalf},         {f(1, 7), kHalfLess}, {f(1, 20), n(8, 25)}, {f(1, 5), n(3, 10)},
          {f(3, 20), n(3, 20)}, {f(3, 10), n(1, 5)}, {f(8, 25), n(1, 20)}, {kHalfMore, n(1, 7)},
      };
      const auto along = [](int32_t from, int32_t to, int32_t size, C c) {
        // With a size of 140, half less one fourteenth is 70 - 10 = 60 from the near edge, and
        // 8/25 from the far edge is 44 before it, as the division drops the fraction.
        const int32_t part = static_cast<int32_t>(int64_t{size} * c.n / c.dn) + c.fourteenths * (size / 14);
        return c.far ? to - part : from + part;
      };
      for (const P& q : star) pt(along(L, R, w, q.x), along(T, B, h, q.y));
      break;
    }
    case 4093:
      Rect(SO_OBJ_RECTANGLE, shape);
      return;
    case 4094: {
      // Both corner sizes come from the height's inset, so the corners keep equal sides in a wide
      // rectangle too: ay = 100 sends 200 and 200.
      const SoRoundRectObject r{{I16(L), I16(T), I16(R), I16(B)}, I16(2 * ay), I16(2 * ay)};
      d_.out.DrawObject(SO_OBJ_ROUNDRECT, sizeof r, &r);
      return;
    }
    case 4095:
      Rect(SO_OBJ_ELLIPSE, shape);
      return;
    // An unknown geometry draws no outline; its pen and brush have been sent by then and any text
    // still follows.
    default:
      return;
  }
  Poly(SO_POLY_GON, p);
}

// The points keep their own coordinates and the group's transform fits them to the shape. The
// offset carries the polygon's corner (pl, pt) to (L, T) and the scale is centred on that corner.
// With pl = 0, pr = 1000, L = 200 and R = 700, offsetX is 200 and scaleX is 500/1000.
void SlideDrawer::Freeform(const Shape& shape, const Attached& a) {
  if (!a.hasPolygon) return;
  const View poly = a.polygon;
  const bool closed = poly.U16(2) != 0;
  const int32_t pl = poly.S16(4), pt = poly.S16(6), pr = poly.S16(8), pb = poly.S16(10);
  SoXformGroupStart g{};
  g.group = SoGroupStart{12, {I16(pl), I16(pt), I16(pr), I16(pb)}, 1};
  SoTransformEntry& e = g.transform;
  e = At(SO_XFORM_OFFSETX | SO_XFORM_OFFSETY | SO_XFORM_SCALEX | SO_XFORM_SCALEY, pl, pt);
  e.offsetX = I16(shape.L() - pl);
  e.offsetY = I16(shape.T() - pt);
  // Differences below 1 are raised to 1, which keeps a flat or reversed rectangle from giving a
  // denominator of 0.
  e.scaleXDenom = I16(std::max<int32_t>(pr - pl, 1));
  e.scaleXNum = I16(std::max<int32_t>(shape.R() - shape.L(), 1));
  e.scaleYDenom = I16(std::max<int32_t>(pb - pt, 1));
  e.scaleYNum = I16(std::max<int32_t>(shape.B() - shape.T(), 1));
  d_.out.DrawObject(SO_OBJ_GROUPSTART, sizeof g, &g);
  std::vector<SoPoint> points(a.points);
  for (uint16_t i = 0; i < a.points; ++i) {
    points[i] = {poly.S16(12 + uint64_t{i} * 4), poly.S16(14 + uint64_t{i} * 4)};
  }
  Poly(SO_POLY_GON, points);
  d_.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
  const auto paint = [this](uint16_t how) { d_.out.DrawObject(SO_OBJ_GROUPPAINT, sizeof how, &how); };
  if (closed) {
    paint(SO_PAINT_FILLOUTLINE);
  } else {
    // An open figure is painted in two steps, with the outline last so that it lies over the fill.
    paint(SO_PAINT_FILL);
    paint(SO_PAINT_OUTLINE);
  }
}

// Tenths of a degree from sixteenths.
int16_t Tenths(int32_t sixteenths) { return I16(sixteenths / 16 * 10); }

void SlideDrawer::Geometry(const Shape& shape, const Attached& a) {
  switch (shape.kind()) {
    case kLine:
      Line(shape.L(), shape.T(), shape.R(), shape.B());
      break;
    case kGeometric:
      GeometricShape(shape);
      break;
    case kFreeform:
      Freeform(shape, a);
      break;
    case kArc: {
      const int32_t start = shape.arcStart();
      const int32_t sweep = shape.arcSweep();
      // The second angle is the end and not the sweep. A start of 1440 sixteenths with a sweep of
      // -720 sends 900 and 450, and the negative sweep selects the other arc object. Tenths drops
      // fractions of a degree.
      const SoAngleArcObject arc{{I16(shape.L()), I16(shape.T()), I16(shape.R()), I16(shape.B())}, Tenths(start),
                                 Tenths(start + sweep)};
      d_.out.DrawObject(sweep < 0 ? SO_OBJ_ANGLEARC2 : SO_OBJ_ANGLEARC, sizeof arc, &arc);
      break;
    }
    // A group draws nothing itself; its effect is the change of order made in Prepare.
    default:
      break;
  }
}

// ---- text ----

SoLogFont SlideDrawer::FontOf(uint16_t number) const {
  SoLogFont f{};
  const View e = s_.fonts.Entry(number);
  // A missing or short entry leaves the font all zero instead of partly filled.
  if (e.size() >= sizeof f) std::memcpy(&f, e.data(), sizeof f);
  // The name may fill its whole field in the entry, so a terminator is forced into the last byte.
  f.faceName[sizeof f.faceName - 1] = '\0';
  return f;
}

// Paragraph runs: after the 32-bit length, the bullet flags, colour and
// character, the bullet font at +4 and size at +6, the outline level at
// +12, the alignment at +14, the spacing at +16 and +18.
constexpr uint64_t kRunBody = 4;

// Sends the paragraph's indents, spacing and alignment, each only when it differs from the last
// one sent. The first paragraph of a text sends all three, since the remembered values belong to
// another text.
void SlideDrawer::SendParagraph(View para, uint16_t type, int16_t indent, bool first) {
  const View ruler = s_.store.Get(type < s_.rulerObjects.size() ? s_.rulerObjects[type] : 0xFFFF);
  const uint64_t level = para.U8(kRunBody + 12);
  // The ruler holds two 16-bit words per level, and the second goes out first. At level 2 the
  // words lie at 8 and 10: with 100 and 300 there and an indent of 50, the result is 350, 150, 50.
  const std::array<int16_t, 3> indents = {I16(ruler.S16(level * 4 + 2) + indent), I16(ruler.S16(level * 4) + indent),
                                          indent};
  const int16_t before = para.S16(kRunBody + 16);
  // The second value is a sum: words of 10 and 5 are sent as 10 and 15.
  const std::array<int16_t, 2> spacing = {before, I16(before + para.S16(kRunBody + 18))};
  uint16_t align = 1;
  // The stored codes 0, 1, 2 and 3 become 1, 3, 2 and 4; an unknown code is treated like 0.
  switch (para.U16(kRunBody + 14)) {
    case 1: align = 3; break;
    case 2: align = 2; break;
    case 3: align = 4; break;
    default: break;
  }
  if (first || indents != indents_) d_.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents.data());
  if (first || spacing != spacing_) d_.out.SetDrawAttr(SO_DRAWATTR_PARASPACING, sizeof spacing, spacing.data());
  if (first || align != align_) d_.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, sizeof align, &align);
  indents_ = indents;
  spacing_ = spacing;
  align_ = align;
}

void SlideDrawer::FlushText(std::vector<uint8_t>& buffer) {
  if (buffer.empty()) return;
  std::vector<uint8_t> run(2 + buffer.size());
  // The run starts with its length, low byte first: 300 characters give 0x2C, 0x01.
  run[0] = static_cast<uint8_t>(buffer.size());
  run[1] = static_cast<uint8_t>(buffer.size() >> 8);
  std::memcpy(run.data() + 2, buffer.data(), buffer.size());
  d_.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(run.size()), run.data());
  buffer.clear();
}

// Sends one text frame. Each turn of the outer loop handles the part of a character run up to its
// end or the next line end, whichever comes first: font, colour, then the characters. A text
// without characters still sends its paragraph settings and both closing objects.
void SlideDrawer::Text(const Shape& shape, const TextBlock& block, int16_t indent) {
  const int32_t L = shape.L(), T = shape.T(), R = shape.R(), B = shape.B();
  const SoTextFrameStart frame{{I16(L + 75), I16(T + 75), I16(R + (R - L) / 240), I16(B)}, {0, I16(R - L), 0, 0, 0}};
  d_.out.DrawObject(SO_OBJ_TEXTFRAMESTART, sizeof frame, &frame);
  // Only the characters the block holds.
  const uint32_t size = std::max<uint32_t>(block.chars.elementSize, 1);
  const uint64_t length = std::min<uint64_t>(block.length(), block.chars.bytes.size() / size);
  const auto charAt = [&block](uint64_t i) { return block.chars.Element(static_cast<uint32_t>(i)).U8(0); };
  // Copies, because seeking moves the position within the runs and the block is constant.
  Runs paragraphs = block.paragraphs;
  Runs characters = block.characters;
  paragraphs.Seek(0);
  View para = paragraphs.Current();
  SendParagraph(para, block.type, indent, true);
  // The bullet is only noted here. It may borrow font, height and colour from the first character
  // run of the paragraph, which is not known until the loop reaches it.
  bool bulletDue = (para.U8(kRunBody) & 0x03) != 0;
  std::vector<uint8_t> buffer;
  buffer.reserve(kTextBuffer);
  uint64_t pos = 0;
  while (pos < length) {
    characters.Seek(pos);
    const View run = characters.Current();
    uint64_t end = characters.end;
    // The last run holds every character after it; a run of length 0
    // still takes one.
    if (characters.index + 1 >= characters.count()) end = length;
    // Keeps end above pos and within the text, so every turn of the loop moves on: a run that ends
    // at 5 when pos is 5 gets an end of 6, if the text is that long.
    end = std::min(std::max(end, pos + 1), length);

    SoLogFont font = FontOf(run.U16(kRunBody));
    const int16_t points = run.S16(kRunBody + 2);
    const uint8_t style = run.U8(kRunBody + 4);
    // The size is scaled by 46/5 in whole numbers: 20 becomes a height of 184.
    font.height = I16(int32_t{points} * 46 / 5);
    font.italic = (style & 0x02) != 0 ? 1 : 0;
    const uint32_t colour = kPaletteColour | run.U16(kRunBody + 6);
    if (bulletDue) {
      const uint8_t flags = para.U8(kRunBody);
      SoLogFont bullet = (flags & 0x0C) != 0 ? FontOf(para.U16(kRunBody + 4)) : FontOf(run.U16(kRunBody));
      const int16_t bulletSize = para.S16(kRunBody + 6);
      // Without either of the top two flag bits the bullet has the height of the text. Otherwise a
      // negative size is absolute and a positive one a percentage of the run's height: at a text
      // size of 20, -15 gives 138 and 50 gives 92.
      if (flags < 64) {
        bullet.height = font.height;
      } else if (bulletSize < 0) {
        bullet.height = I16(-int32_t{bulletSize} * 46 / 5);
      } else {
        bullet.height = I16(int32_t{points} * 46 / 5 * bulletSize / 100);
      }
      bullet.italic = font.italic;
      bullet.underline = 0;
      bullet.strikeOut = 0;
      d_.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof bullet, &bullet);
      const uint32_t bulletColour = (flags & 0x30) != 0 ? kPaletteColour | para.U8(kRunBody + 1) : colour;
      d_.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, sizeof bulletColour, &bulletColour);
      // A text run in the form FlushText builds: a length of 2, the bullet character and a tab.
      const uint8_t mark[4] = {2, 0, para.U8(kRunBody + 2), 9};
      d_.out.DrawObject(SO_OBJ_TEXTRUN, sizeof mark, mark);
      bulletDue = false;
    }
    font.underline = (style & 0x04) != 0 ? 1 : 0;
    font.strikeOut = (run.U8(kRunBody + 5) & 0x01) != 0 ? 1 : 0;
    // Has to follow the bullet, which has just set its own font and colour.
    d_.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof font, &font);
    d_.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, sizeof colour, &colour);

    bool lineEnd = false;
    while (pos < end) {
      const uint8_t c = charAt(pos);
      // The line end is not consumed here. The text before it must be flushed first, and only then
      // does pos step over it.
      if (c == 13 || c == 11) {
        lineEnd = true;
        break;
      }
      ++pos;
      // A tab in the text becomes two spaces.
      if (c == 9) {
        for (int k = 0; k < 2; ++k)
          if (buffer.size() < kTextBuffer) buffer.push_back(' ');
      } else if (buffer.size() < kTextBuffer) {
        buffer.push_back(c);
      }
    }
    FlushText(buffer);
    if (lineEnd) {
      d_.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
      ++pos;
      // The paragraph is looked up at the character after the line end, where the next line
      // begins. The rest of the character run is picked up by the outer loop, which sends its font
      // again.
      paragraphs.Seek(pos);
      para = paragraphs.Current();
      SendParagraph(para, block.type, indent, false);
      bulletDue = (para.U8(kRunBody) & 0x03) != 0;
    }
  }
  // Closes the last line, which has no line end of its own, before the frame is closed.
  d_.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  d_.out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
}

// ---- a shape ----

void SlideDrawer::DrawShape(const Shape& shape, Attached& a) {
  int16_t indent = 0;
  bool rotated = false;
  bool group = false;
  if (!a.rotation.empty()) {
    const View r = a.rotation;
    // The first byte of the rotation record tells which parts count: bit 0x04 the text indent at
    // 12, bit 0x10 the angle at 20. A record can therefore supply an indent without rotating
    // anything.
    if ((r.U8(0) & 0x04) != 0) indent = r.S16(12);
    if ((r.U8(0) & 0x10) != 0) {
      SoTransformEntry e = At(SO_XFORM_ROTATE, (shape.R() - shape.L()) / 2 + shape.L(),
                              (shape.B() - shape.T()) / 2 + shape.T());
      e.angle = Tenths(r.S16(20));
      // A shape flagged for text is rotated by a transform group around geometry and text, ended
      // by its own closing object. Without the flag a plain transform is enough, and a reset has
      // to end it.
      if (shape.hasText()) {
        SoXformGroupStart g{};
        g.group = SoGroupStart{12, {I16(shape.L()), I16(shape.T()), I16(shape.R()), I16(shape.B())}, 1};
        g.transform = e;
        d_.out.DrawObject(SO_OBJ_XFORMGROUPSTART, sizeof g, &g);
        group = true;
      } else {
        SendTransform(&e, 1);
        rotated = true;
      }
    }
  }
  SendPen(shape);
  SendBrush(shape);
  const bool turned = Turn(shape);
  // The even turn codes are the pure mirrorings. They are reset before the text so that it is not
  // drawn mirrored, while a quarter turn stays in force and turns the text along.
  const bool flip = turned && (shape.turnCode() % 2 == 0);
  Geometry(shape, a);
  if (flip) ResetTransform();
  if (shape.hasText() && a.text.present) Text(shape, a.text, indent);
  if (turned && !flip) ResetTransform();
  // One reset ends the turn and the rotation together, so this one is needed only when no turn was
  // set.
  if (rotated && !turned) ResetTransform();
  if (group) d_.out.DrawObject(SO_OBJ_XFORMGROUPDONE, 0, nullptr);
  // Drops the text and views as soon as the shape is drawn; the walk in Pass reaches each shape
  // once.
  a = Attached{};
}

}  // namespace

// Draws the current slide in one read. The closing EndSlide runs even when there is nothing to
// show, so each read ends the same way.
int16_t DrawSlide(Doc& d) {
  State& s = d.state;
  if (s.shown && s.current != Tree::kNone) {
    const uint16_t transparent = 1;
    const uint16_t winding = 2;
    d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, sizeof transparent, &transparent);
    d.out.SetDrawAttr(SO_DRAWATTR_FILLMODE, sizeof winding, &winding);
    // Each slide sends its own first pen and brush.
    s.penSent = false;
    s.brushSent = false;
    const SlideRecord& slide = *s.records[static_cast<size_t>(s.current)];
    SlideDrawer drawer(d);
    // The master's shapes go first and so lie beneath the slide's own. One drawer serves both
    // passes, and each pass builds its order anew.
    if ((slide.drawing.flags & Drawing::kMasterShapesFirst) != 0 && s.master) drawer.Pass(s.master->drawing, true);
    drawer.Pass(slide.drawing, false);
  }
  EndSlide(d);
  return 0;
}

}  // namespace ppt
