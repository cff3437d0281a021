// WordPerfect Graphics 1 pictures: a 16-byte header (an identifier, the
// offset of the first record, an encryption key at 12 that must be 0) and
// records of a type byte and a body length (a byte, or behind 0xFF one or
// two words). Drawings (lines, polylines, polygons, rectangles, ellipses
// and arcs, curves, text) and bitmaps share the record stream; a colour map
// before the drawing makes its colours palette indexes. A picture another
// document embeds (FileId 5001) is its records alone, from position 0.
//
// The file is read through the WPG build of the block reader. One section,
// whichever the scan meets first:
//
//   Open ──> Section (ScanForSection) ──┬── bitmap: Read = ReadBitmap, a
//            colour maps, the picture's   │   row per round, a scan-line
//            size                         │   break after each, row repeats
//                                         └── drawing: Read = ReadDrawing,
//                                             a record per round, a vector
//                                             break after each drawn one
//   Tell     the block reader's position (the SaveData holds the counters)
//   Seek     wpg::ReturnToPlace: pen, brush, font, alignment, background mode and the
//            row buffer lie outside the SaveData, so a return reads the
//            section again silently up to the place (unless the reader
//            stands there already).
#include <algorithm>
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

namespace perfectdraw1 {

namespace {

using Reader = sf::raster::WpgBlockReader;
using wpg::Body;

constexpr uint16_t kFileWpg1 = 1507;
constexpr uint16_t kFileEmbedded = 5001;
constexpr int kEndOfData = 0xFF;
constexpr uint16_t kMaxTextChars = 1024;
constexpr uint16_t kTransparent = 1;
constexpr uint16_t kOpaque = 2;
constexpr uint32_t kPaletteIndex = 0x01000000;
constexpr uint32_t kPaletteRelative = 0x02000000;

#pragma pack(push, 1)
struct Wpg1Save {
  uint32_t position;     // the next byte of the block reader
  uint32_t reserved;
  uint32_t dataLeft;     // of the bitmap, still to decode
  uint16_t repeats;      // of the last completed row, still to deliver
  uint16_t rows;         // bitmap rows delivered
  uint32_t rowPosition;  // where the codes of the last completed row began
};
struct TransformList {
  uint16_t count;
  SoTransformEntry entry;
};
#pragma pack(pop)
static_assert(sizeof(Wpg1Save) == 20);

// What the drawing read keeps from record to record.
struct DrawState {
  SoPen pen{};
  SoBrush brush{};
  SoLogFont font{};
  uint16_t align = 0;  // of the last text attributes
  uint16_t bkMode = kTransparent;
};

struct Wpg1State {
  Reader reader;
  SoBitmapHeader bitmap{};
  SoVectorHeader vector{};
  bool bitmapMode = false;
  bool paletteMode = false;
  uint8_t depth = 0;
  uint32_t rowBytes = 0;
  uint32_t column = 0;
  wpg::RowBuffer row;
  uint64_t fileSize = 0;
  wpg::ColourTable colours;
  DrawState draw;
  Wpg1Save openPlace{};
  bool announced = false;
  Wpg1Save start{};
  DrawState drawStart;
  bool consistent = true;
};

using Doc = sf::Doc<Wpg1Save, Wpg1State>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

struct RecordHead {
  uint8_t type = kEndOfData;
  uint32_t length = 0;
};

RecordHead ReadHead(Reader& r) {
  RecordHead h;
  h.type = static_cast<uint8_t>(r.GetByte() & 0xFF);
  if (h.type == kEndOfData) return h;
  h.length = wpg::VariableLength(r);
  return h;
}

SoPoint GetPoint(Body& b) {
  SoPoint p;
  p.x = b.SWord();
  p.y = b.SWord();
  return p;
}

// ---- attributes ----

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.draw.pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.draw.brush); }
void SendFont(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &d.state.draw.font); }

void SetBkMode(Doc& d, uint16_t mode) {
  d.state.draw.bkMode = mode;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &mode);
}

// A colour byte: a palette index once a colour map was seen, else the
// table's colour.
uint32_t ColourOf(const Wpg1State& st, uint8_t index) {
  if (st.paletteMode) return kPaletteIndex + index;
  const wpg::Rgb& c = st.colours[index];
  return c.red | (uint32_t{c.green} << 8) | (uint32_t{c.blue} << 16);
}

uint32_t RgbOf(const Wpg1State& st, Body& b) {
  const uint32_t red = b.Byte();
  const uint32_t green = b.Byte();
  const uint32_t blue = b.Byte();
  b.Byte();
  return (red | (green << 8) | (blue << 16)) + (st.paletteMode ? kPaletteRelative : 0);
}

struct FillStyle {
  uint16_t style;
  uint16_t hatch;
};

constexpr FillStyle FillOf(uint8_t s) {
  if (s == 0) return {SO_BRUSH_HOLLOW, 0xFFFF};
  if ((s >= 2 && s <= 4) || s == 31 || (s >= 33 && s <= 38)) return {SO_BRUSH_HATCHED, SO_HATCH_BDIAGONAL};
  if (s >= 5 && s <= 7) return {SO_BRUSH_HATCHED, SO_HATCH_DIAGCROSS};
  if ((s >= 8 && s <= 10) || s == 41 || s == 42) return {SO_BRUSH_HATCHED, SO_HATCH_VERTICAL};
  if ((s >= 18 && s <= 20) || s == 39 || s == 40) return {SO_BRUSH_HATCHED, SO_HATCH_HORIZONTAL};
  if (s >= 21 && s <= 23) return {SO_BRUSH_HATCHED, SO_HATCH_CROSS};
  if (s >= 24 && s <= 26) return {SO_BRUSH_HATCHED, SO_HATCH_FDIAGONAL};
  return {SO_BRUSH_SOLID, 0};
}

constexpr uint16_t PenOf(uint8_t s) {
  switch (s) {
    case 0: return SO_PEN_NONE;
    case 1: return SO_PEN_SOLID;
    case 3:
    case 10:
    case 11: return SO_PEN_DOT;
    case 4:
    case 8:
    case 15: return SO_PEN_DASHDOT;
    case 6: return SO_PEN_DASHDOTDOT;
    case 2:
    case 5:
    case 7:
    case 9:
    case 12:
    case 13:
    case 14: return SO_PEN_DASH;
    default: return SO_PEN_SOLID;
  }
}

void FillAttributes(Doc& d, Body& b) {
  Wpg1State& st = d.state;
  const uint8_t s = b.Byte();
  const uint8_t c = b.Byte();
  const FillStyle f = FillOf(s);
  st.draw.brush.style = f.style;
  if (f.hatch != 0xFFFF) st.draw.brush.hatch = f.hatch;
  st.draw.brush.color = s == 255 ? 0x00FFFFFF : ColourOf(st, c);
  SendBrush(d);
  SetBkMode(d, kOpaque);
}

void LineAttributes(Doc& d, Body& b) {
  Wpg1State& st = d.state;
  st.draw.pen.style = PenOf(b.Byte());
  st.draw.pen.color = ColourOf(st, b.Byte());
  st.draw.pen.widthX = st.draw.pen.widthY = b.SWord();
  SendPen(d);
  SetBkMode(d, kOpaque);
}

// ---- objects ----

void Poly(Doc& d, Body& b, uint16_t kind) {
  const uint16_t wanted = b.Word();
  const auto n = static_cast<uint16_t>(std::min<uint32_t>(wanted, b.left() / 4));
  wpg::PointSender points(d.out, kind, n);
  for (uint16_t i = 0; i < n; ++i) points.Add(GetPoint(b));
}

// True when it turned the ellipse (a reset is due).
bool Ellipse(Doc& d, Body& b) {
  const int16_t cx = b.SWord();
  const int16_t cy = b.SWord();
  const int16_t rx = b.SWord();
  const int16_t ry = b.SWord();
  const int16_t turn = b.SWord();
  const auto start = static_cast<int16_t>(10 * b.SWord());
  const auto end = static_cast<int16_t>(10 * b.SWord());
  const uint16_t flags = b.Word();
  const SoRect box{static_cast<int16_t>(cx - rx), static_cast<int16_t>(cy - ry), static_cast<int16_t>(cx + rx),
                   static_cast<int16_t>(cy + ry)};
  if (turn != 0) {
    TransformList list{1, {}};
    list.entry.kind = SO_XFORM_ROTATE;
    list.entry.centerX = cx;
    list.entry.centerY = cy;
    list.entry.angle = static_cast<int16_t>(10 * turn);
    d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof list, &list);
  }
  if (start == 0 && end == 3600) {
    d.out.DrawObject(SO_OBJ_ELLIPSE, sizeof box, &box);
  } else {
    const SoAngleArcObject arc{box, start, end};
    const uint16_t code = (flags & 1) ? SO_OBJ_PIEANGLES : (flags & 2) ? SO_OBJ_CHORDANGLES : SO_OBJ_ANGLEARC;
    d.out.DrawObject(code, sizeof arc, &arc);
  }
  return turn != 0;
}

void TextAt(Doc& d, Body& b, int16_t x, int16_t y, uint32_t length) {
  struct {
    SoTextAtHead head;
    char chars[kMaxTextChars];
  } t{};
  const auto n = static_cast<uint16_t>(std::min<uint32_t>({length, b.left(), kMaxTextChars}));
  for (uint16_t i = 0; i < n; ++i) t.chars[i] = static_cast<char>(b.Byte());
  t.head = {x, y, d.state.draw.align, n};
  d.out.DrawObject(SO_OBJ_TEXTAT, static_cast<uint16_t>(sizeof t.head + n), &t);
}

void GraphicsText(Doc& d, Body& b) {
  const uint16_t length = b.Word();
  const int16_t x = b.SWord();
  const int16_t y = b.SWord();
  TextAt(d, b, x, y, length);
}

void TextAttributes(Doc& d, Body& b) {
  Wpg1State& st = d.state;
  SoLogFont& f = st.draw.font;
  f.width = b.SWord();
  f.height = b.SWord();
  uint16_t face = 0;
  for (int i = 0; i < 6; ++i) face = b.Word();
  if (face == 3408) {
    f.pitchAndFamily = 33;
    f.weight = 700;
  } else if (face == 6480) {
    f.pitchAndFamily = 48;
    f.width = 0;
    f.weight = 400;
  } else {
    f.pitchAndFamily = 81;
    f.weight = 700;
  }
  b.Byte();
  const uint8_t horizontal = b.Byte();
  uint16_t align = horizontal == 1 ? SO_TA_CENTER : horizontal == 2 ? SO_TA_RIGHT : SO_TA_LEFT;
  const uint8_t vertical = b.Byte();
  align = static_cast<uint16_t>(align + (vertical == 1 ? SO_TA_BASELINE : vertical == 4 ? 0 : SO_TA_BOTTOM));
  st.draw.align = align;
  const uint32_t colour = ColourOf(st, b.Byte());
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &colour);
  const auto turn = static_cast<int16_t>(10 * b.SWord());
  f.escapement = f.orientation = turn;
  SendFont(d);
  SetBkMode(d, kTransparent);
}

void ColourMap(Wpg1State& st, Body& b) {
  const uint32_t first = b.Word();
  const uint32_t count = b.Word();
  for (uint32_t i = first; i < first + count && i < 256 && b.left() >= 3; ++i) {
    const uint8_t red = b.Byte();
    const uint8_t green = b.Byte();
    const uint8_t blue = b.Byte();
    st.colours.Set(i, {red, green, blue});
  }
}

// Record 24: a 32-bit value that must be 0, the turn, the text length + 63,
// x, two words, y, the font's width and height, 64 bytes, the text.
bool GraphicsText2(Doc& d, Body& b) {
  Wpg1State& st = d.state;
  if (b.Dword() != 0) return false;
  const auto turn = static_cast<int16_t>(10 * b.SWord());
  const int32_t length = int32_t{b.Word()} - 63;
  if (length < 0) return false;
  const int16_t x = b.SWord();
  b.Word();
  b.Word();
  const int16_t y = b.SWord();
  SoLogFont& f = st.draw.font;
  f.escapement = f.orientation = turn;
  f.width = static_cast<int16_t>(b.Word() / 2);
  f.height = static_cast<int16_t>(uint32_t{b.Word()} * 3 / 4);
  b.Skip(64);
  SetBkMode(d, kTransparent);
  SendFont(d);
  TextAt(d, b, x, y, static_cast<uint32_t>(length));
  return true;
}

void ColourAttributes(Doc& d, Body& b) {
  Wpg1State& st = d.state;
  const uint16_t f = b.Word();
  if (f & 0x8000) b.Word();
  if (f & 0x4000) b.Word();
  if (f & 0x2000) b.Word();
  if (f & 0x1000) b.Skip(4);
  if (f & 0x0800) {
    st.draw.pen.color = RgbOf(st, b);
    SendPen(d);
  }
  if (f & 0x0400) b.Skip(4);
  if (f & 0x0080) b.Skip(2);
  if (f & 0x0040) b.Skip(2);
  if (f & 0x0020) b.Skip(4);
  if (f & 0x0010) b.Skip(4);
  if (f & 0x0008) {
    b.Word();
    st.draw.brush.color = RgbOf(st, b);
    SendBrush(d);
  }
}

// A length inside a body, coded as a record length.
uint32_t InnerLength(Body& b) {
  const uint8_t first = b.Byte();
  if (first != 0xFF) return first;
  const uint16_t w = b.Word();
  if ((w & 0x8000) == 0) return w;
  return (uint32_t{w & 0x7FFFu} << 16) + b.Word();
}

// Record 47 of sub-kind 31: a closed curve; the records after it up to the
// next record 49 (or the end of the data) belong to it and are skipped.
bool ClosedCurve(Doc& d, Body& b) {
  if (b.Byte() != 31) return false;
  InnerLength(b);
  Poly(d, b, SO_POLY_CLOSEDBEZIER);
  b.SkipRest();
  Reader& r = d.state.reader;
  for (;;) {
    const uint32_t at = r.Tell();
    const RecordHead h = ReadHead(r);
    if (h.type == kEndOfData) {
      r.Seek(at);  // the drawing read ends there
      break;
    }
    Body skipped(r, h.length);
    skipped.SkipRest();
    if (h.type == 49) break;
  }
  return true;
}

// One record of the drawing read; true when it drew something.
bool DrawRecord(Doc& d, Body& b, const RecordHead& h, bool& turned) {
  switch (h.type) {
    case 1: FillAttributes(d, b); return false;
    case 2: LineAttributes(d, b); return false;
    case 5: {
      const SoPoint from = GetPoint(b);
      const SoPoint to = GetPoint(b);
      const SoLineObject line{from, to};
      d.out.DrawObject(SO_OBJ_LINE, sizeof line, &line);
      return true;
    }
    case 6: Poly(d, b, SO_POLY_LINE); return true;
    case 8: Poly(d, b, SO_POLY_GON); return true;
    case 7: {
      const int16_t x = b.SWord();
      const int16_t y = b.SWord();
      const int16_t w = b.SWord();
      const int16_t hgt = b.SWord();
      const SoRect r{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + hgt)};
      d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof r, &r);
      return true;
    }
    case 9: turned = Ellipse(d, b); return true;
    case 12: GraphicsText(d, b); return true;
    case 13: TextAttributes(d, b); return false;
    case 14: ColourMap(d.state, b); return false;
    case 19:
      b.Skip(4);
      Poly(d, b, SO_POLY_BEZIER);
      return true;
    case 24: return GraphicsText2(d, b);
    case 36: ColourAttributes(d, b); return false;
    case 47: return ClosedCurve(d, b);
    default: return false;
  }
}

int16_t ReadDrawing(Doc& d) {
  Wpg1State& st = d.state;
  Reader& r = st.reader;
  SetBkMode(d, st.draw.bkMode);
  for (;;) {
    const RecordHead h = ReadHead(r);
    if (h.type == kEndOfData) {
      d.out.Break(SO_BREAK_EOF);
      return -1;
    }
    Body b(r, h.length);
    bool turned = false;
    const bool drawn = h.type != 16 && DrawRecord(d, b, h, turned);
    b.SkipRest();
    if (h.type == 16) {
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    if (turned) {
      TransformList reset{1, {}};
      reset.entry.kind = SO_XFORM_RESET;
      d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof reset, &reset);
    }
    if (drawn && d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
  }
}

// ---- bitmaps ----

enum class Step { Go, Stop, Ended };

Step EndImage(Doc& d) {
  d.out.Break(SO_BREAK_EOF);
  return Step::Ended;
}

Step Truncated(Doc& d) {
  d.out.ReportError(SO_ERROR_TRUNCATED);
  return EndImage(d);
}

Step DeliverRow(Doc& d) {
  Wpg1State& st = d.state;
  if (sf::raster::OutputOverBound(st.reader.AtEnd(), uint64_t{d.save.rows} + 1, st.rowBytes, st.fileSize)) {
    return Truncated(d);
  }
  d.out.EmitScanLines(st.row.data());
  ++d.save.rows;
  if (d.save.rows >= st.bitmap.height) return EndImage(d);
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

// A byte of bitmap data (counted against what is left), or -1 when none is.
int DataByte(Doc& d) {
  if (d.save.dataLeft == 0) return -1;
  --d.save.dataLeft;
  const int b = d.state.reader.GetByte();
  if (d.state.reader.AtEnd()) {
    d.save.dataLeft = 0;
    return -1;
  }
  return b & 0xFF;
}

// A source byte into the row (two bytes of 4-bit pixels for 2-bit data),
// cut at the row's end.
void Put(Wpg1State& st, uint8_t v) {
  uint8_t* row = st.row.data();
  if (st.depth == 2) {
    const uint8_t pair[2] = {static_cast<uint8_t>(((v >> 6) << 4) | ((v >> 4) & 3)),
                             static_cast<uint8_t>((((v >> 2) & 3) << 4) | (v & 3))};
    for (uint8_t p : pair) {
      if (st.column < st.rowBytes) row[st.column++] = p;
    }
  } else if (st.column < st.rowBytes) {
    row[st.column++] = v;
  }
}

// The codes of rows, one row per round.
Step DecodeRows(Doc& d) {
  Wpg1State& st = d.state;
  for (;;) {
    if (st.column == 0) {
      if (d.save.dataLeft == 0) return Truncated(d);
      d.save.rowPosition = st.reader.Tell();
    }
    const int b = DataByte(d);
    if (b < 0) return Truncated(d);
    const int n = b & 0x7F;
    if (b == 0) {
      const int m = DataByte(d);
      if (m < 0) return Truncated(d);
      d.save.repeats = static_cast<uint16_t>(m);
      const Step s = DeliverRepeats(d);
      if (s != Step::Go) return s;
      continue;
    }
    if (b == 0x80) {
      const int m = DataByte(d);
      if (m < 0) return Truncated(d);
      for (int i = 0; i < m && st.column < st.rowBytes; ++i) Put(st, 0xFF);
    } else if (b & 0x80) {
      const int v = DataByte(d);
      if (v < 0) return Truncated(d);
      for (int i = 0; i < n && st.column < st.rowBytes; ++i) Put(st, static_cast<uint8_t>(v));
    } else {
      for (int i = 0; i < n; ++i) {
        const int v = DataByte(d);
        if (v < 0) return Truncated(d);
        Put(st, static_cast<uint8_t>(v));
      }
    }
    if (st.column >= st.rowBytes) {
      st.column = 0;
      const Step s = DeliverRow(d);
      if (s != Step::Go) return s;
    }
  }
}

int16_t ReadBitmap(Doc& d) {
  if (d.save.rows >= d.state.bitmap.height) {
    EndImage(d);
    return 0;
  }
  if (DeliverRepeats(d) != Step::Go) return 0;
  DecodeRows(d);
  return 0;
}

// ---- the section scan ----

void NoteSectionStart(Doc& d) {
  Wpg1State& st = d.state;
  d.save.position = st.reader.Tell();
  st.start = d.save;
  st.drawStart = st.draw;
  st.consistent = true;
}

int16_t BitmapSection(Doc& d, Body& b, uint32_t fieldBytes) {
  Wpg1State& st = d.state;
  SoBitmapHeader& h = st.bitmap;
  h = SoBitmapHeader{};
  h.width = b.Word();
  h.height = b.Word();
  const uint16_t code = b.Word();
  b.Word();
  b.Word();
  const uint32_t left = b.left();
  b.Forget();
  (void)fieldBytes;
  uint16_t bits = 0;
  uint16_t entries = 0;
  uint16_t flags = SO_BITMAP_PALETTE;
  switch (code) {
    case 1: bits = 1; flags = SO_BITMAP_MONO; break;
    case 2: bits = 4; entries = 16; break;
    case 4: bits = 4; entries = 16; break;
    case 8: bits = 8; entries = 256; break;
    case 24: bits = 24; flags = SO_BITMAP_BGR; entries = 256; break;
    default: break;
  }
  st.rowBytes = wpg::RowBytes(h.width, bits);
  if (bits == 0 || h.width == 0) {
    d.out.ReportError(SO_ERROR_BADDATA);
    return -1;
  }
  if (!st.row.Fit(st.rowBytes)) {
    d.out.ReportError(st.rowBytes > wpg::kMaxRowBytes ? SO_ERROR_BADDATA : SO_ERROR_NOMEMORY);
    return -1;
  }
  st.row.Clear();
  st.depth = static_cast<uint8_t>(code);
  h.size = sizeof(SoBitmapHeader);
  h.flags = flags;
  h.bandWidth = h.width;
  h.linesPerBand = 1;
  h.bitsPerPixel = bits;
  h.one = 1;
  d.out.SetSectionType(SO_SECTION_BITMAP);
  st.bitmapMode = true;
  d.out.DefineBitmap(h);
  if (entries > 2) wpg::SendPalette(d.out, st.colours, entries);
  st.column = 0;
  d.save.dataLeft = left;
  d.save.rows = 0;
  d.save.repeats = 0;
  NoteSectionStart(d);
  d.save.rowPosition = d.save.position;
  st.start = d.save;
  return 0;
}

int16_t VectorSection(Doc& d, uint32_t drawingStart, bool paletteSeen) {
  Wpg1State& st = d.state;
  SoLogFont& f = st.draw.font;
  const int16_t height = f.height;
  const int16_t width = f.width;
  const int16_t weight = f.weight;
  f = SoLogFont{};
  f.height = height;
  f.width = width;
  f.weight = weight;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  st.bitmapMode = false;
  SoVectorHeader& v = st.vector;
  if (v.right - v.left > 0 && v.top - v.bottom > 0) {
    st.paletteMode = paletteSeen;
    v.flags = static_cast<uint16_t>(v.flags | (paletteSeen ? SO_VECFLAG_PALETTE : SO_VECFLAG_NOPALETTE));
    d.out.DefineVector(v);
    if (paletteSeen) wpg::SendPalette(d.out, st.colours, 256);
  } else {
    d.out.ReportError(SO_ERROR_BADDATA);
  }
  st.reader.Seek(drawingStart);
  NoteSectionStart(d);
  return 0;
}

bool StartsDrawing(uint8_t type) { return (type >= 5 && type <= 9) || type == 12 || type == 13 || type == 19; }

int16_t ScanForSection(Doc& d) {
  Wpg1State& st = d.state;
  Reader& r = st.reader;
  const uint32_t drawingStart = r.Tell();
  bool paletteSeen = false;
  for (;;) {
    const RecordHead h = ReadHead(r);
    if (h.type == kEndOfData) return -1;
    Body b(r, h.length);
    switch (h.type) {
      case 14:
        ColourMap(st, b);
        paletteSeen = true;
        break;
      case 15: {
        b.Skip(2);
        SoVectorHeader& v = st.vector;
        v = SoVectorHeader{};
        v.size = sizeof(SoVectorHeader);
        v.right = b.SWord();
        v.top = b.SWord();
        v.xUnitsPerInch = v.yUnitsPerInch = 1200;
        v.flags = SO_VECFLAG_YUP;
        v.background = 0x00FFFFFF;
        break;
      }
      case 11: return BitmapSection(d, b, 10);
      case 20:
        b.Skip(10);
        return BitmapSection(d, b, 20);
      default:
        if (StartsDrawing(h.type)) return VectorSection(d, drawingStart, paletteSeen);
        break;
    }
    b.SkipRest();
  }
}

// ---- returns ----

bool ToSectionStart(Doc& d) {
  Wpg1State& st = d.state;
  d.save = st.start;
  st.draw = st.drawStart;
  st.column = 0;
  if (st.bitmapMode) st.row.Clear();
  return st.reader.Seek(st.start.position) == 0;
}

void ToOpenState(Wpg1State& st) {
  st.bitmap = SoBitmapHeader{};
  st.vector = SoVectorHeader{};
  st.bitmapMode = false;
  st.paletteMode = false;
  st.depth = 0;
  st.column = 0;
  st.draw = DrawState{};
  st.colours.Reset();
  st.consistent = true;
  st.announced = false;
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(Wpg1Save);
  static constexpr uint16_t kPrivateDataSize = 5802;
  static constexpr uint16_t kValue3 = 768;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileWpg1, FILECLASS_BITMAP, "WordPerfect Graphic (WPG)"},
                                                {kFileEmbedded, FILECLASS_BITMAP, "WordPerfect Graphic (WPG)"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:31:59";
  using SaveData = perfectdraw1::Wpg1Save;
  using SectionData = sf::NoSectionData;
  using State = perfectdraw1::Wpg1State;
  using Doc = perfectdraw1::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileWpg1 && fileId != kFileEmbedded) return SF_OPEN_BADID;
    Wpg1State& st = d.state;
    d.save = Wpg1Save{};
    st.reader.Reset();
    Bind(d);
    ToOpenState(st);
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
    if (!st.row.Take()) {
      st.row.Free();
      return SF_OPEN_NOMEMORY;
    }
    st.fileSize = sf::raster::FileSize(d.fs()->hostFile);
    Reader& r = st.reader;
    if (fileId != kFileEmbedded) {
      r.GetDwordLittleEndian();  // the identifier
      const uint32_t first = r.GetDwordLittleEndian();
      r.Seek(12u);
      if (r.GetWordLittleEndian() != 0) {
        st.row.Free();
        return SF_OPEN_PASSWORD;
      }
      r.Seek(first);
    }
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

  static void Close(Doc& d) { d.state.row.Free(); }
};


}  // namespace perfectdraw1

SF_DEFINE_FILTER(perfectdraw1::Traits)
