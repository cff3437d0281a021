// WordPerfect Graphics 2 pictures: a 16-byte header ("\xFFWPC", the offset
// of the first record, product and file type, major version 2, an
// encryption key that must be 0) and records of a class byte, a type byte,
// an extension (the number of records that belong to this one) and a body
// length, the last two a byte or, behind 0xFF, one or two words. Drawings
// (polylines, splines, Bezier curves, rectangles, arcs, compound paths,
// text) and bitmaps (stored or run-length rows) share the one record
// stream. A picture another document embeds (FileId 5001) is its records
// alone, from position 0.
//
// The file is read through the WPG build of the block reader, never the
// frame's stream. One section per document, whichever the scan meets first:
//
//   Open ──> Section (ScanForSection) ──┬── bitmap: Read = ReadBitmap,
//            notes the palette, the       │   a row per round (StoredRows,
//            bitmap's extent and the      │   RunLengthRows), a scan-line
//            object capsule's choice      │   break after each, break 2
//                                         │   after the last
//                                         └── drawing: Read = ReadDrawing,
//                                             a record per round, a vector
//                                             break after each drawn one
//   Tell     the block reader's position (the SaveData holds the rest)
//   Seek     wpg::ReturnToPlace: pen, brush, font, transform, pending text and the
//            bitmap's unit size, XOR flag and previous row lie outside the
//            SaveData, so a return reads the section again silently up to
//            the place (unless the reader stands there already).
//
// Every record body is read bounded by its length (reads beyond it give
// 0 and take nothing), and the reader then goes on at the record's end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/truncation.hpp"
#include "sf/raster/wpg_blocks.hpp"
#include "sf/replay.hpp"
#include "wpg/palette.hpp"
#include "wpg/records.hpp"
#include "wpg/returns.hpp"
#include "wpg/rows.hpp"

namespace perfectdraw2 {

namespace {

using Reader = sf::raster::WpgBlockReader;
using wpg::Body;
using wpg::PointSender;
using wpg::VariableLength;

constexpr uint16_t kFileWpg2 = 1527;
constexpr uint16_t kFileEmbedded = 5001;
constexpr int kEndOfData = 0xFF;
constexpr uint16_t kMaxTextChars = 1024;
constexpr uint16_t kMaxCurveNodes = 21844;  // 3n + 1 points in a count word
constexpr uint16_t kFontWeight = 400;
constexpr uint8_t kFontPitchAndFamily = 81;

// Object header flags (the high byte drives the drawing).
constexpr uint16_t kOutlined = 0x8000;
constexpr uint16_t kClosed = 0x4000;
constexpr uint16_t kFilled = 0x2000;

#pragma pack(push, 1)
struct WpgSave {
  uint32_t position;      // the next byte of the block reader
  uint32_t reserved;
  uint32_t recordLength;  // body length of the record being read
  uint16_t repeats;       // repeats of the bitmap row still to deliver
  uint32_t compoundLeft;  // records of the compound path still to come, plus one
  uint16_t paintMode;     // of the open compound path
  uint16_t rows;          // bitmap rows delivered
  uint8_t xformGroupOpen;
  uint8_t reserved2[9];
  SoBrush savedBrush;     // when the compound path started
  SoPen savedPen;
};
struct TransformList {
  uint16_t count;
  SoTransformEntry entry;
};
#pragma pack(pop)
static_assert(sizeof(WpgSave) == 50);
static_assert(sizeof(TransformList) == 30);
static_assert(sizeof(SoLogFont) == 50);

enum class PendingText : uint8_t { None, At, Run };

// What the drawing read keeps from record to record.
struct DrawState {
  SoPen pen{};
  SoBrush brush{};
  SoLogFont font{};
  SoTransformEntry xform{};
  uint16_t flags = 0;  // of the current object
  PendingText pending = PendingText::None;
  SoTextAtHead textAt{};
  SoTextFrameStart frame{};
};

// What the bitmap read keeps from row to row.
struct BitmapState {
  uint8_t unit = 0;  // bytes per run unit
  bool xorRow = false;
  uint32_t column = 0;
  uint8_t lastUnit[256] = {};  // the unit of the last run, as read
};

struct WpgState {
  Reader reader;
  SoBitmapHeader bitmap{};
  SoVectorHeader vector{};
  uint8_t precision = 0;  // 0: 16-bit coordinates
  bool bitmapMode = false;
  uint8_t compression = 0;
  uint16_t height = 0;
  uint32_t rowBytes = 0;
  // The row being built and the row before it; a 0x7E code exchanges them.
  wpg::RowBuffer rowBuffers[2];
  uint8_t currentRow = 0;
  uint8_t* Current() const { return rowBuffers[currentRow].data(); }
  // Rows of 16 and 32 bits go out in the host's forms, built here.
  wpg::RowBuffer delivered;
  uint8_t wide = 0;  // the depth code of such rows, else 0
  uint8_t* Previous() const { return rowBuffers[currentRow ^ 1].data(); }
  uint64_t fileSize = 0;
  wpg::ColourTable colours;
  SoRect groupBounds{};
  DrawState draw;
  BitmapState raster;
  // The place the open left (the host's place of the section's start), and
  // whether the section was announced since the last read: then that place
  // is where the section's read begins.
  WpgSave openPlace{};
  bool announced = false;
  // Where the section's read begins and its state there.
  WpgSave start{};
  DrawState drawStart;
  // The state above belongs to what Tell gives now (a return there needs
  // no replay); false after a replay that did not reach its place.
  bool consistent = true;
};

using Doc = sf::Doc<WpgSave, WpgState>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

// ---- record bodies ----

struct RecordHead {
  uint8_t type = kEndOfData;
  uint32_t extension = 0;
  uint32_t length = 0;
};

RecordHead ReadHead(Reader& r) {
  RecordHead h;
  r.GetByte();  // class
  h.type = static_cast<uint8_t>(r.GetByte() & 0xFF);
  if (h.type == kEndOfData) return h;
  h.extension = VariableLength(r);
  h.length = VariableLength(r);
  return h;
}

// A coordinate: a word, or with 32-bit precision the second word of two.
int16_t Coordinate(const WpgState& st, Body& b) {
  if (st.precision != 0) b.Word();
  return b.SWord();
}

SoPoint GetPoint(const WpgState& st, Body& b) {
  SoPoint p;
  p.x = Coordinate(st, b);
  p.y = Coordinate(st, b);
  return p;
}

uint32_t PointBytes(const WpgState& st) { return st.precision != 0 ? 8 : 4; }

// A matrix element: a fraction word, then the integer word; kept in 16 bits.
int16_t Element(Body& b, int32_t scale, int32_t denominator) {
  const uint16_t fraction = b.Word();
  const int16_t integer = b.SWord();
  return static_cast<int16_t>(int32_t{integer} * scale + fraction / denominator);
}

// The object header at the start of records 21 to 29 and 33: the flags and
// the transform of the object (a fresh entry each time).
void ObjectHeader(WpgState& st, Body& b) {
  SoTransformEntry& e = st.draw.xform;
  e = SoTransformEntry{};
  const uint16_t flags = b.Word();
  st.draw.flags = flags;
  if (flags & 0x80) b.Word();
  if (flags & 0x20) b.Word();
  auto scales = [&e](int16_t x, int16_t y, int16_t unit) {
    if (x != unit) {
      e.kind |= SO_XFORM_SCALEX;
      e.scaleXDenom = unit;
      e.scaleXNum = x;
    }
    if (y != unit) {
      e.kind |= SO_XFORM_SCALEY;
      e.scaleYDenom = unit;
      e.scaleYNum = y;
    }
  };
  auto shears = [&e](int16_t x, int16_t y) {
    if (x != 0) {
      e.kind |= SO_XFORM_SHEARX;
      e.shearXDenom = 1000;
      e.shearX = x;
    }
    if (y != 0) {
      e.kind |= SO_XFORM_SHEARY;
      e.shearYDenom = 1000;
      e.shearY = y;
    }
  };
  if (flags & 0x10) {
    b.Word();
    e.angle = static_cast<int16_t>(10 * b.SWord());
    const int16_t sx = Element(b, 100, 655);
    const int16_t sy = Element(b, 100, 655);
    scales(sx, sy, 100);
    const int16_t hx = Element(b, 1000, 65);
    const int16_t hy = Element(b, 1000, 65);
    shears(hx, hy);
  } else {
    if (flags & 0x08) {
      const int16_t sx = Element(b, 1000, 65);
      const int16_t sy = Element(b, 1000, 65);
      scales(sx, sy, 1000);
    }
    if (flags & 0x04) {
      const int16_t hx = Element(b, 1000, 65);
      const int16_t hy = Element(b, 1000, 65);
      shears(hx, hy);
    }
  }
  if (flags & 0x02) {
    b.Word();
    const auto tx = static_cast<int16_t>(b.Dword() & 0xFFFF);
    b.Word();
    const auto ty = static_cast<int16_t>(b.Dword() & 0xFFFF);
    if (tx != 0) {
      e.kind |= SO_XFORM_OFFSETX;
      e.offsetX = tx;
    }
    if (ty != 0) {
      e.kind |= SO_XFORM_OFFSETY;
      e.offsetY = ty;
    }
  }
  if (flags & 0x01) {
    b.Dword();
    b.Dword();
  }
}

// ---- attributes ----

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.draw.pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.draw.brush); }
void SendFont(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &d.state.draw.font); }

void SendTransform(Doc& d, const SoTransformEntry& e) {
  const TransformList list{1, e};
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof list, &list);
}

void SendObjectTransform(Doc& d) {
  if (d.state.draw.xform.kind != 0) SendTransform(d, d.state.draw.xform);
}

void ResetFont(SoLogFont& f) {
  const int16_t height = f.height;
  const int16_t width = f.width;
  f = SoLogFont{};
  f.height = height;
  f.width = width;
  f.weight = kFontWeight;
  f.pitchAndFamily = kFontPitchAndFamily;
}

uint32_t ColourOf(Body& b) {
  const uint32_t red = b.Byte();
  const uint32_t green = b.Byte();
  const uint32_t blue = b.Byte();
  b.Byte();
  return red | (green << 8) | (blue << 16);
}

// Outline and fill of an object without them: pen and brush sent as none
// around it, their styles put back after it.
class Overrides {
 public:
  explicit Overrides(Doc& d) : d_(d), flags_(d.state.draw.flags) {
    DrawState& ds = d.state.draw;
    if ((flags_ & kOutlined) == 0) {
      penStyle_ = ds.pen.style;
      ds.pen.style = SO_PEN_NONE;
      SendPen(d);
    }
    if ((flags_ & kFilled) == 0) {
      brushStyle_ = ds.brush.style;
      ds.brush.style = SO_BRUSH_HOLLOW;
      SendBrush(d);
    }
  }
  ~Overrides() {
    DrawState& ds = d_.state.draw;
    if ((flags_ & kOutlined) == 0) {
      ds.pen.style = penStyle_;
      SendPen(d_);
    }
    if ((flags_ & kFilled) == 0) {
      ds.brush.style = brushStyle_;
      SendBrush(d_);
    }
  }
  Overrides(const Overrides&) = delete;
  Overrides& operator=(const Overrides&) = delete;

 private:
  Doc& d_;
  uint16_t flags_;
  uint16_t penStyle_ = 0;
  uint16_t brushStyle_ = 0;
};

// ---- drawing objects ----

// The points the body holds of `wanted` (groups of `per` points).
uint16_t HeldCount(const WpgState& st, const Body& b, uint32_t wanted, uint32_t per) {
  const uint32_t held = b.left() / (PointBytes(st) * per);
  return static_cast<uint16_t>(std::min(wanted, held));
}

// Records 21 (polyline, polygon) and 22 (spline).
void Poly(Doc& d, Body& b, uint16_t open, uint16_t closed) {
  WpgState& st = d.state;
  const bool isClosed = (st.draw.flags & kClosed) != 0;
  const uint16_t n = HeldCount(st, b, b.Word(), 1);
  PointSender points(d.out, isClosed ? closed : open, n);
  for (uint16_t i = 0; i < n; ++i) points.Add(GetPoint(st, b));
}

// Record 23: nodes of three points (control in, node, control out).
// Open: the node 0, the points after it in order, the last one twice.
// Closed: node 0, the points after it, then control in 0 and node 0.
bool Polycurve(Doc& d, Body& b) {
  WpgState& st = d.state;
  const uint16_t wanted = b.Word();
  if (wanted > kMaxCurveNodes) {
    d.out.ReportError(SO_ERROR_BADDATA);
    return false;
  }
  const uint16_t nodes = HeldCount(st, b, wanted, 3);
  if (nodes == 0) return false;
  SendObjectTransform(d);
  const bool isClosed = (st.draw.flags & kClosed) != 0;
  const auto count = static_cast<uint16_t>(3 * nodes + (isClosed ? 1 : 0));
  Overrides around(d);
  PointSender points(d.out, isClosed ? SO_POLY_CLOSEDBEZIER : SO_POLY_BEZIER, count);
  const SoPoint a = GetPoint(st, b);
  const SoPoint node0 = GetPoint(st, b);
  points.Add(node0);
  for (uint16_t i = 1; i + 3 <= count; ++i) points.Add(GetPoint(st, b));
  if (isClosed) {
    points.Add(a);
    points.Add(node0);
  } else {
    const SoPoint last = GetPoint(st, b);
    points.Add(last);
    points.Add(last);
  }
  return true;
}

void Rectangle(Doc& d, Body& b) {
  const SoPoint p1 = GetPoint(d.state, b);
  const SoPoint p2 = GetPoint(d.state, b);
  const SoPoint radii = GetPoint(d.state, b);
  const SoRoundRectObject o{{p1.x, p1.y, p2.x, p2.y}, radii.x, radii.y};
  Overrides around(d);
  d.out.DrawObject(SO_OBJ_ROUNDRECT, sizeof o, &o);
}

void Arc(Doc& d, Body& b) {
  const SoPoint c = GetPoint(d.state, b);
  const SoPoint r = GetPoint(d.state, b);
  const SoRect box{static_cast<int16_t>(c.x - r.x), static_cast<int16_t>(c.y - r.y),
                   static_cast<int16_t>(c.x + r.x), static_cast<int16_t>(c.y + r.y)};
  Overrides around(d);
  d.out.DrawObject(SO_OBJ_ELLIPSE, sizeof box, &box);
}

void CloseTextGroup(Doc& d) {
  if (d.save.xformGroupOpen == 0) return;
  d.out.DrawObject(SO_OBJ_XFORMGROUPDONE, 0, nullptr);
  d.save.xformGroupOpen = 0;
}

void CompoundEnd(Doc& d);

// A compound path begun while another is open ends that one first, and a
// text group still open is closed before it, so groups always nest.
void CompoundStart(Doc& d, const RecordHead& h) {
  WpgState& st = d.state;
  CloseTextGroup(d);
  if (d.save.compoundLeft != 0) CompoundEnd(d);
  d.save.compoundLeft = h.extension + 1;
  d.save.paintMode = static_cast<uint16_t>(SO_PAINT_OUTLINE | ((st.draw.flags & kFilled) ? SO_PAINT_FILL : 0));
  d.save.savedPen = st.draw.pen;
  d.save.savedBrush = st.draw.brush;
  SoXformGroupStart g{};
  g.group.size = sizeof(SoGroupStart);
  g.group.bounds = st.groupBounds;
  if (st.draw.xform.kind != 0) {
    g.group.flags = 1;
    g.transform = st.draw.xform;
    d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof g, &g);
    st.draw.xform.kind = 0;
  } else {
    d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof g.group, &g.group);
  }
}

void CompoundEnd(Doc& d) {
  CloseTextGroup(d);
  d.save.compoundLeft = 0;
  d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.save.savedPen);
  d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.save.savedBrush);
  d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
  const uint16_t mode = d.save.paintMode;
  d.out.DrawObject(SO_OBJ_GROUPPAINT, 2, &mode);
  SendPen(d);
  SendBrush(d);
}

void TextLine(Doc& d, Body& b) {
  WpgState& st = d.state;
  st.draw.pending = PendingText::At;
  ObjectHeader(st, b);
  SendObjectTransform(d);
  b.Word();
  SoTextAtHead& t = st.draw.textAt;
  t.x = Coordinate(st, b);
  t.y = Coordinate(st, b);
  const uint8_t horizontal = b.Byte();
  t.align = horizontal == 0 ? SO_TA_LEFT : horizontal == 2 ? SO_TA_RIGHT : SO_TA_CENTER;
  const uint8_t vertical = b.Byte();
  if (vertical == 2 || vertical == 3) t.align = static_cast<uint16_t>(t.align + SO_TA_BASELINE);
  const auto turn = static_cast<int16_t>(10u * b.Dword());
  if (turn != st.draw.font.escapement) {
    st.draw.font.escapement = turn;
    st.draw.font.orientation = turn;
    SendFont(d);
  }
}

void TextBlock(Doc& d, Body& b) {
  WpgState& st = d.state;
  st.draw.pending = PendingText::Run;
  ObjectHeader(st, b);
  const int16_t x1 = Coordinate(st, b);
  const int16_t y1 = Coordinate(st, b);
  const int16_t x2 = Coordinate(st, b);
  const int16_t y2 = Coordinate(st, b);
  st.draw.frame = SoTextFrameStart{{x1, y2, x2, y1}, {0, 0, 0, 0, 0}};
  if (st.draw.xform.kind != 0) {
    CloseTextGroup(d);
    SoXformGroupStart g{};
    g.group = {sizeof(SoGroupStart), st.draw.frame.rect, 1};
    g.transform = st.draw.xform;
    g.transform.centerX = 0;
    g.transform.centerY = 0;
    if (g.transform.angle != 0) {
      g.transform.kind = static_cast<uint16_t>((g.transform.kind & (SO_XFORM_OFFSETX | SO_XFORM_OFFSETY)) |
                                               SO_XFORM_ROTATE);
    }
    d.out.DrawObject(SO_OBJ_XFORMGROUPSTART, sizeof g, &g);
    d.save.xformGroupOpen = 1;
    st.draw.xform.kind = 0;
  }
  SendFont(d);
}

// Record 15: the characters of the body, with the function groups that
// set the font size and the text colour taken from among them.
uint16_t DecodeText(Doc& d, Body& b, char* chars) {
  WpgState& st = d.state;
  uint16_t n = 0;
  while (b.left() > 0) {
    const uint8_t c = b.Byte();
    if (c < 0x7F) {
      if (n < kMaxTextChars) chars[n++] = static_cast<char>(c);
    } else if (c == 0x80 || c == 0x81) {
      if (n < kMaxTextChars) chars[n++] = ' ';
    } else if (c == 0x83 || c == 0x84) {
      if (n < kMaxTextChars) chars[n++] = '-';
    } else if (c == 0xD3 || c == 0xD4 || c == 0xE0 || c == 0xE1) {
      const uint8_t sub = b.Byte();
      // The group's size counts its lead byte, sub-code and size word.
      const uint32_t size = std::max<uint16_t>(b.Word(), 4);
      uint32_t rest = size - 4;
      if (c == 0xD4 && sub == 0x1B && rest >= 8) {
        b.Skip(2);
        b.Word();
        b.Word();
        const uint16_t s = b.Word();
        st.draw.font.height = static_cast<int16_t>(s / 4);
        st.draw.font.width = static_cast<int16_t>(s / 4 / 2);
        SendFont(d);
        rest -= 8;
      } else if (c == 0xE1 && sub == 0x0C && rest >= 3) {
        b.Byte();
        const uint16_t flags = b.Word();
        rest -= 3;
        if ((flags & 0x40) && rest >= 3) {
          const uint32_t red = b.Byte();
          const uint32_t green = b.Byte();
          const uint32_t blue = b.Byte();
          rest -= 3;
          const uint32_t colour = red | (green << 8) | (blue << 16);
          d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &colour);
        }
      }
      b.Skip(std::min(rest, b.left()));
    } else if (c == 0xF0) {
      b.Skip(std::min<uint32_t>(3, b.left()));
    }
  }
  return n;
}

bool TextData(Doc& d, Body& b) {
  WpgState& st = d.state;
  struct {
    SoTextAtHead head;
    char chars[kMaxTextChars];
  } at{};
  struct {
    SoTextRunHead head;
    char chars[kMaxTextChars];
  } run{};
  static_assert(sizeof at == 8 + kMaxTextChars && sizeof run == 2 + kMaxTextChars);
  const PendingText pending = st.draw.pending;
  const uint16_t n = DecodeText(d, b, pending == PendingText::At ? at.chars : run.chars);
  if (pending == PendingText::None) return false;
  if (pending == PendingText::At) {
    at.head = st.draw.textAt;
    at.head.count = n;
    d.out.DrawObject(SO_OBJ_TEXTAT, static_cast<uint16_t>(sizeof at.head + n), &at);
    return true;
  }
  d.out.DrawObject(SO_OBJ_TEXTFRAMESTART, sizeof(SoTextFrameStart), &st.draw.frame);
  const uint16_t indents[3] = {0, 0, 0};
  d.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents);
  const uint16_t align = SO_ALIGN_LEFT;
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, 2, &align);
  run.head.count = n;
  d.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(sizeof run.head + n), &run);
  d.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  d.out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
  CloseTextGroup(d);
  return true;
}

constexpr uint16_t HatchOf(uint16_t pattern) {
  switch (pattern) {
    case 8:
    case 9: return SO_HATCH_HORIZONTAL;
    case 10:
    case 11: return SO_HATCH_VERTICAL;
    case 12:
    case 13: return SO_HATCH_FDIAGONAL;
    case 14:
    case 15: return SO_HATCH_BDIAGONAL;
    case 4:
    case 5:
    case 18:
    case 25:
    case 27: return SO_HATCH_CROSS;
    default: return SO_HATCH_DIAGCROSS;
  }
}

void DefaultAttributes(Doc& d) {
  DrawState& ds = d.state.draw;
  const uint16_t transparent = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &transparent);
  ds.brush.style = SO_BRUSH_SOLID;
  ds.brush.color = 0;
  SendBrush(d);
  ds.pen.style = SO_PEN_SOLID;
  ds.pen.widthX = 5;
  ds.pen.widthY = 5;
  ds.pen.color = 0;
  SendPen(d);
}

// One record of the drawing read; true when it drew something.
bool DrawRecord(Doc& d, Body& b, const RecordHead& h, uint32_t& startLeft) {
  WpgState& st = d.state;
  DrawState& ds = st.draw;
  switch (h.type) {
    case 1:
      startLeft = h.extension + 1;
      DefaultAttributes(d);
      return false;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25: {
      ObjectHeader(st, b);
      if (h.type == 23) return Polycurve(d, b);
      SendObjectTransform(d);
      if (h.type == 21) {
        if (ds.flags & kClosed) {
          Overrides around(d);
          Poly(d, b, SO_POLY_LINE, SO_POLY_GON);
        } else {
          Poly(d, b, SO_POLY_LINE, SO_POLY_GON);
        }
        return true;
      }
      if (h.type == 22) {
        Overrides around(d);
        Poly(d, b, SO_POLY_SPLINE, SO_POLY_CLOSEDSPLINE);
        return true;
      }
      if (h.type == 24) {
        Rectangle(d, b);
      } else {
        Arc(d, b);
      }
      return true;
    }
    case 26:
      ObjectHeader(st, b);
      CompoundStart(d, h);
      return false;
    case 27: ObjectHeader(st, b); return false;
    case 28: TextLine(d, b); return false;
    case 29: TextBlock(d, b); return false;
    case 15: return TextData(d, b);
    case 37:
      ds.pen.color = ColourOf(b);
      SendPen(d);
      return false;
    case 43:
      ds.pen.widthX = b.SWord();
      ds.pen.widthY = b.SWord();
      SendPen(d);
      return false;
    case 44:
      b.Word();
      ds.pen.widthX = b.SWord();
      b.Word();
      ds.pen.widthY = b.SWord();
      SendPen(d);
      return false;
    case 49:
      if (b.Byte() != 0) b.Word();
      ds.brush.color = ColourOf(b);
      if (startLeft == 0) SendBrush(d);
      return false;
    case 51: {
      const uint32_t colour = ColourOf(b);
      if (ds.brush.style == SO_BRUSH_HATCHED) d.out.SetDrawAttr(SO_DRAWATTR_BKCOLOR, 4, &colour);
      return false;
    }
    case 53: {
      const uint16_t p = b.Word();
      if (p >= 4 && p <= 31) {
        ds.brush.style = SO_BRUSH_HATCHED;
        ds.brush.hatch = HatchOf(p);
      } else {
        ds.brush.style = SO_BRUSH_SOLID;
      }
      if (startLeft == 0) SendBrush(d);
      return false;
    }
    default: return false;
  }
}

// The drawing's end closes what its records left open.
void CloseGroups(Doc& d) {
  CloseTextGroup(d);
  if (d.save.compoundLeft != 0) CompoundEnd(d);
}

int16_t ReadDrawing(Doc& d) {
  WpgState& st = d.state;
  Reader& r = st.reader;
  uint32_t startLeft = 0;
  for (;;) {
    const RecordHead h = ReadHead(r);
    if (h.type == kEndOfData) {
      CloseGroups(d);
      d.out.Break(SO_BREAK_EOF);
      return -1;
    }
    d.save.recordLength = h.length;
    Body b(r, h.length);
    const bool drawn = h.type != 2 && DrawRecord(d, b, h, startLeft);
    if (startLeft != 0) --startLeft;
    b.SkipRest();
    if (h.type == 2) {
      CloseGroups(d);
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    if (d.save.compoundLeft != 0) {
      if (--d.save.compoundLeft == 0) {
        CompoundEnd(d);
      } else if (drawn) {
        d.out.DrawObject(SO_OBJ_SUBPATHDONE, 0, nullptr);
      }
    }
    if (drawn) {
      if (st.draw.xform.kind != 0) {
        SoTransformEntry reset{};
        reset.kind = SO_XFORM_RESET;
        SendTransform(d, reset);
        st.draw.xform.kind = 0;
      }
      if (d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
    }
  }
}

// ---- bitmaps ----

enum class Step { Go, Stop, Ended };

// The image's end: the last row, or rows more than the file allows.
Step EndImage(Doc& d) {
  d.out.Break(SO_BREAK_EOF);
  return Step::Ended;
}

// A row of 16 or 32 bits a pixel in a form the host shows: 16-bit grey as
// its high byte, 16-bit colour (5 bits a component, the first named in the
// high bits) and 32-bit colour (blue, green, red and a byte not shown) as
// 24-bit blue, green, red.
const uint8_t* Widen(const WpgState& st) {
  const uint8_t* in = st.Current();
  uint8_t* out = st.delivered.data();
  const uint32_t width = st.bitmap.width;
  auto five = [](uint32_t v) { return static_cast<uint8_t>(((v & 31) << 3) | ((v & 31) >> 2)); };
  for (uint32_t x = 0; x < width; ++x) {
    switch (st.wide) {
      case 5: out[x] = in[2 * x + 1]; break;
      case 6:
      case 7: {
        const uint32_t w = in[2 * x] | (uint32_t{in[2 * x + 1]} << 8);
        const uint8_t high = five(w >> 10);
        const uint8_t middle = five(w >> 5);
        const uint8_t low = five(w);
        out[3 * x] = st.wide == 6 ? low : high;  // blue
        out[3 * x + 1] = middle;
        out[3 * x + 2] = st.wide == 6 ? high : low;
        break;
      }
      default:
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
        break;
    }
  }
  return out;
}

// The current row delivered and counted, with its break.
Step DeliverRow(Doc& d) {
  WpgState& st = d.state;
  if (sf::raster::OutputOverBound(st.reader.AtEnd(), uint64_t{d.save.rows} + 1, st.rowBytes, st.fileSize)) {
    d.out.ReportError(SO_ERROR_TRUNCATED);
    return EndImage(d);
  }
  d.out.EmitScanLines(st.wide != 0 ? Widen(st) : st.Current());
  ++d.save.rows;
  if (d.save.rows >= st.height) return EndImage(d);
  return d.out.Break(SO_BREAK_SCANLINE) ? Step::Stop : Step::Go;
}

Step DeliverRepeats(Doc& d) {
  while (d.save.repeats != 0) {
    --d.save.repeats;
    const Step s = DeliverRow(d);
    if (s != Step::Go) return s;
  }
  return Step::Go;
}

Step StoredRows(Doc& d) {
  WpgState& st = d.state;
  for (;;) {
    st.reader.Read(st.Current(), st.rowBytes);
    const Step s = DeliverRow(d);
    if (s != Step::Go) return s;
  }
}

// `count` bytes of `unit` (of `size` bytes, reversed when asked) from the
// column on, cut at the row's end.
void WriteUnits(WpgState& st, const uint8_t* unit, uint32_t size, uint32_t times, bool reversed) {
  BitmapState& bs = st.raster;
  uint8_t* row = st.Current();
  for (uint32_t t = 0; t < times && bs.column < st.rowBytes; ++t) {
    for (uint32_t i = 0; i < size && bs.column < st.rowBytes; ++i) {
      row[bs.column++] = unit[reversed ? size - 1 - i : i];
    }
  }
}

void Fill(WpgState& st, uint8_t value, uint32_t count) {
  BitmapState& bs = st.raster;
  const uint32_t k = std::min(count, st.rowBytes - bs.column);
  std::memset(st.Current() + bs.column, value, k);
  bs.column += k;
  std::memset(bs.lastUnit, value, sizeof bs.lastUnit);
}

// One opcode of run-length data.
Step RunLengthOp(Doc& d) {
  WpgState& st = d.state;
  BitmapState& bs = st.raster;
  Reader& r = st.reader;
  const auto op = static_cast<uint8_t>(r.GetByte());
  const uint32_t u = bs.unit;
  switch (op) {
    case 0x7D: bs.unit = static_cast<uint8_t>(r.GetByte()); break;
    case 0x7E:
      st.currentRow ^= 1;
      bs.xorRow = true;
      break;
    case 0x7F: Fill(st, 0x00, (uint32_t{static_cast<uint8_t>(r.GetByte())} + 1) * u); break;
    case 0xFF: Fill(st, 0xFF, (uint32_t{static_cast<uint8_t>(r.GetByte())} + 1) * u); break;
    case 0xFD: WriteUnits(st, bs.lastUnit, u, uint32_t{static_cast<uint8_t>(r.GetByte())} + 1, false); break;
    case 0xFE: {
      d.save.repeats = static_cast<uint16_t>(static_cast<uint8_t>(r.GetByte()) + 1);
      if (r.AtEnd()) break;
      const Step s = DeliverRepeats(d);
      if (s != Step::Go) return s;
      break;
    }
    default:
      if (op & 0x80) {
        r.Read(bs.lastUnit, u);
        WriteUnits(st, bs.lastUnit, u, (op & 0x7Fu) + 1, true);
      } else {
        const uint32_t n = ((op & 0x7Fu) + 1) * u;
        const uint32_t k = std::min(n, st.rowBytes - bs.column);
        r.Read(st.Current() + bs.column, k);
        r.Skip(n - k);
        bs.column += k;
      }
      break;
  }
  if (r.AtEnd()) {
    d.out.ReportError(SO_ERROR_TRUNCATED);
    return EndImage(d);
  }
  if (bs.column >= st.rowBytes) {
    if (bs.xorRow) {
      uint8_t* row = st.Current();
      const uint8_t* before = st.Previous();
      for (uint32_t i = 0; i < st.rowBytes; ++i) row[i] ^= before[i];
      bs.xorRow = false;
    }
    bs.column = 0;
    return DeliverRow(d);
  }
  return Step::Go;
}

Step RunLengthRows(Doc& d) {
  for (;;) {
    const Step s = RunLengthOp(d);
    if (s != Step::Go) return s;
  }
}

int16_t ReadBitmap(Doc& d) {
  if (d.save.rows >= d.state.height) {
    EndImage(d);
    return 0;
  }
  if (DeliverRepeats(d) != Step::Go) return 0;
  if (d.state.compression == 0) {
    StoredRows(d);
  } else {
    RunLengthRows(d);
  }
  return 0;
}

// ---- the section scan ----

struct Depth {
  uint8_t code;
  uint16_t bits;      // in the file
  uint16_t flags;     // of the rows delivered
  uint16_t shown;     // bits a pixel of the rows delivered
  uint16_t entries;   // palette entries sent (above 2)
};
constexpr Depth kDepths[] = {
    {1, 1, SO_BITMAP_MONO, 1, 0},       {2, 2, SO_BITMAP_PALETTE, 2, 4},   {3, 4, SO_BITMAP_PALETTE, 4, 16},
    {4, 8, SO_BITMAP_PALETTE, 8, 256},  {5, 16, SO_BITMAP_GRAY, 8, 256},   {6, 16, SO_BITMAP_BGR, 24, 256},
    {7, 16, SO_BITMAP_BGR, 24, 256},    {8, 24, SO_BITMAP_BGR, 24, 256},   {10, 24, SO_BITMAP_BGR, 24, 256},
    {9, 32, SO_BITMAP_BGR, 24, 256},    {11, 32, SO_BITMAP_BGR, 24, 256},  {12, 8, SO_BITMAP_GRAY, 8, 256},
};

const Depth* DepthOf(uint8_t code) {
  for (const Depth& depth : kDepths) {
    if (depth.code == code) return &depth;
  }
  return nullptr;
}

void Palette(WpgState& st, Body& b, bool wide) {
  const uint32_t first = b.Word();
  const uint32_t count = b.Word();
  const uint32_t entryBytes = wide ? 8 : 4;
  for (uint32_t i = first; i < 256 && i < first + count && b.left() >= entryBytes; ++i) {
    auto part = [&b, wide]() { return static_cast<uint8_t>(wide ? b.Word() & 0xFF : b.Byte()); };
    const uint8_t red = part();
    const uint8_t green = part();
    const uint8_t blue = part();
    part();
    st.colours.Set(i, {red, green, blue});
  }
}

void StartRecord(Doc& d, Body& b) {
  WpgState& st = d.state;
  SoVectorHeader& v = st.vector;
  v.xUnitsPerInch = b.Word();
  v.yUnitsPerInch = b.Word();
  st.precision = b.Byte();
  v.left = Coordinate(st, b);
  v.bottom = Coordinate(st, b);
  v.right = Coordinate(st, b);
  v.top = Coordinate(st, b);
  v.flags = SO_VECFLAG_YUP;
  v.background = 0x00FFFFFF;
  ResetFont(st.draw.font);
  SendFont(d);
}

void BitmapExtent(WpgState& st, Body& b) {
  ObjectHeader(st, b);
  SoBitmapHeader& h = st.bitmap;
  if (st.draw.xform.kind & SO_XFORM_SCALEY) h.flags = SO_BITMAP_BOTTOMUP;
  const int16_t x1 = Coordinate(st, b);
  const int16_t y1 = Coordinate(st, b);
  const int16_t x2 = Coordinate(st, b);
  const int16_t y2 = Coordinate(st, b);
  h.width = static_cast<uint16_t>(x2 - x1);
  h.height = static_cast<uint16_t>(y2 - y1);
  h.xResolution = b.Word();
  h.yResolution = b.Word();
}

// 1-based number of the last representation of kind 2, or 0.
uint16_t Capsule(WpgState& st, Body& b) {
  ObjectHeader(st, b);
  for (int i = 0; i < 4; ++i) Coordinate(st, b);
  const uint16_t n = b.Word();
  uint16_t chosen = 0;
  for (uint32_t i = 1; i <= n && b.left() >= 8; ++i) {
    const uint8_t kind = b.Byte();
    b.Skip(7);
    if (kind == 2) chosen = static_cast<uint16_t>(i);
  }
  return chosen;
}

void NoteSectionStart(Doc& d) {
  WpgState& st = d.state;
  d.save.position = st.reader.Tell();
  st.start = d.save;
  st.drawStart = st.draw;
  st.consistent = true;
}

int16_t BitmapSection(Doc& d, Body& b) {
  WpgState& st = d.state;
  SoBitmapHeader& h = st.bitmap;
  h.width = b.Word();
  h.height = b.Word();
  const Depth* depth = DepthOf(b.Byte());
  st.compression = b.Byte();
  b.Forget();  // the pixel data follows at once
  // No image for a depth outside the table or rows of no pixels.
  if (depth == nullptr || h.width == 0) {
    d.out.ReportError(SO_ERROR_BADDATA);
    return -1;
  }
  st.rowBytes = wpg::RowBytes(h.width, depth->bits);
  st.wide = depth->bits == 16 || depth->bits == 32 ? depth->code : 0;
  const uint32_t shownBytes = wpg::RowBytes(h.width, depth->shown);
  const bool taken = st.wide == 0 || (st.delivered.Take() && st.delivered.Fit(shownBytes));
  if (!taken || !st.rowBuffers[0].Fit(st.rowBytes) || !st.rowBuffers[1].Fit(st.rowBytes)) {
    d.out.ReportError(st.rowBytes > wpg::kMaxRowBytes ? SO_ERROR_BADDATA : SO_ERROR_NOMEMORY);
    return -1;
  }
  st.rowBuffers[0].Clear();
  st.rowBuffers[1].Clear();
  st.currentRow = 0;
  st.height = h.height;
  h.size = sizeof(SoBitmapHeader);
  h.flags = static_cast<uint16_t>(h.flags | depth->flags);
  h.bandWidth = h.width;
  h.linesPerBand = 1;
  h.one = 1;
  h.bitsPerPixel = depth->shown;
  d.out.SetSectionType(SO_SECTION_BITMAP);
  st.bitmapMode = true;
  d.out.DefineBitmap(h);
  if (depth->entries > 2) {
    wpg::SendPalette(d.out, st.colours, depth->entries);
  }
  st.raster = BitmapState{};
  d.save.rows = 0;
  d.save.repeats = 0;
  NoteSectionStart(d);
  return 0;
}

int16_t VectorSection(Doc& d, uint32_t drawingStart) {
  WpgState& st = d.state;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  st.bitmapMode = false;
  SoVectorHeader& v = st.vector;
  v.size = sizeof(SoVectorHeader);
  v.flags = static_cast<uint16_t>(v.flags | SO_VECFLAG_NOPALETTE);
  d.out.DefineVector(v);
  st.reader.Seek(drawingStart);
  st.draw.xform = SoTransformEntry{};
  st.draw.flags = 0;
  st.groupBounds = {v.left, v.top, v.right, v.bottom};
  NoteSectionStart(d);
  return 0;
}

bool StartsDrawing(uint8_t type) {
  return type == 15 || type == 16 || type == 17 || (type >= 21 && type <= 26) || (type >= 28 && type <= 31);
}

int16_t ScanForSection(Doc& d) {
  WpgState& st = d.state;
  Reader& r = st.reader;
  uint32_t drawingStart = r.Tell();
  uint16_t wanted = 0;  // the object image the capsule chose
  uint16_t images = 0;
  for (;;) {
    const RecordHead h = ReadHead(r);
    if (h.type == kEndOfData) return -1;
    Body b(r, h.length);
    switch (h.type) {
      case 1: StartRecord(d, b); break;
      case 12: Palette(st, b, false); break;
      case 13: Palette(st, b, true); break;
      case 14: return BitmapSection(d, b);
      case 18:
        if (wanted != 0 && ++images == wanted) {
          b.Word();
          b.Forget();
          drawingStart = r.Tell();
        }
        break;
      case 27: BitmapExtent(st, b); break;
      case 33:
        wanted = Capsule(st, b);
        images = 0;
        break;
      default:
        if (StartsDrawing(h.type)) return VectorSection(d, drawingStart);
        break;
    }
    b.SkipRest();
  }
}

// ---- returns ----

bool ToSectionStart(Doc& d) {
  WpgState& st = d.state;
  d.save = st.start;
  st.draw = st.drawStart;
  st.raster = BitmapState{};
  if (st.bitmapMode) {
    st.rowBuffers[0].Clear();
    st.rowBuffers[1].Clear();
    st.currentRow = 0;
  }
  return st.reader.Seek(st.start.position) == 0;
}

// The state of a document just opened (the reader aside).
void ToOpenState(WpgState& st) {
  st.bitmap = SoBitmapHeader{};
  st.vector = SoVectorHeader{};
  st.precision = 0;
  st.bitmapMode = false;
  st.draw = DrawState{};
  st.raster = BitmapState{};
  st.wide = 0;
  st.colours.Reset();
  st.consistent = true;
  st.announced = false;
}

void FreeRows(WpgState& st) {
  st.rowBuffers[0].Free();
  st.rowBuffers[1].Free();
  st.delivered.Free();
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(WpgSave);
  static constexpr uint16_t kPrivateDataSize = 5984;
  static constexpr uint16_t kValue3 = 768;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileWpg2, FILECLASS_BITMAP, "WordPerfect 2 Graphic (WPG)"}};
  static constexpr char kBuildDate[] = "Dec 29 1994";
  static constexpr char kBuildTime[] = "13:28:58";
  using SaveData = perfectdraw2::WpgSave;
  using SectionData = sf::NoSectionData;
  using State = perfectdraw2::WpgState;
  using Doc = perfectdraw2::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileWpg2 && fileId != kFileEmbedded) return SF_OPEN_BADID;
    WpgState& st = d.state;
    d.save = WpgSave{};
    st.reader.Reset();
    Bind(d);
    ToOpenState(st);
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(kFileWpg2), CHARSET_ANSI);
    if (!st.rowBuffers[0].Take() || !st.rowBuffers[1].Take()) {
      FreeRows(st);
      return SF_OPEN_NOMEMORY;
    }
    st.fileSize = sf::raster::FileSize(d.fs()->hostFile);
    if (fileId == kFileEmbedded) {
      st.openPlace = d.save;
      return 0;
    }
    Reader& r = st.reader;
    r.GetDwordLittleEndian();  // the identifier
    const uint32_t first = r.GetDwordLittleEndian();
    r.Skip(2);  // product and file type
    if (r.GetByte() != 2) {
      FreeRows(st);
      return SF_OPEN_BADSTRUCTURE;
    }
    r.GetByte();  // minor version
    if (r.GetWordLittleEndian() != 0) {
      FreeRows(st);
      return SF_OPEN_PASSWORD;
    }
    r.Seek(first);
    d.save.position = r.Tell();
    st.openPlace = d.save;
    return 0;
  }

  static int16_t Section(Doc& d) {
    Bind(d);
    const int16_t r = ScanForSection(d);
    d.state.announced = r == 0;
    return r;
  }

  static int16_t Read(Doc& d) {
    Bind(d);
    d.state.announced = false;
    return d.state.bitmapMode ? ReadBitmap(d) : ReadDrawing(d);
  }

  static int16_t Tell(Doc& d) {
    d.save.position = d.state.reader.Tell();
    return 0;
  }

  static int16_t Seek(Doc& d) {
    Bind(d);
    return wpg::ReturnToPlace<Traits>(d, ToSectionStart, ToOpenState);
  }

  static void Close(Doc& d) { FreeRows(d.state); }
};


}  // namespace perfectdraw2

SF_DEFINE_FILTER(perfectdraw2::Traits)
