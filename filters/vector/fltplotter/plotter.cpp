// HP-GL and HP-GL/2 plotter files: text of two-letter commands, each with
// decimal parameters separated by commas or blanks, ended by ';' or by the
// next command. The plug-in keeps the plotter's state (pen position and
// up/down, coordinate mode, scaling points, pens, fill, fonts) and turns
// each command into drawing calls as it meets it.
//
// One vector section in plotter units (1016 per inch, y up).
//
//   Open ──> Section (PrescanFrame: an IP or PS within the first 100
//   bytes gives the frame) ──> Read ... Read ──> end break
//                               ^   |
//                               |   v  break answered: return (a pen-down
//                               |      polyline cut there goes on at the
//                               |      next read)
//            Seek (ReplayTo): pens, P1 and P2, modes, fonts and the brush
//            lie outside the SaveData, so a return reads the section again
//            silently up to the place.
//
// Parameters: ReadParameter (one number: its integer and hundredths),
// commands: FindCommand, the dispatch in Command, point lists in
// ReadPoints, labels and fonts in the second half of the file.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace plotter {

namespace {

constexpr uint16_t kFilePlotter = 1522;
constexpr int kEnd = 255;               // what FindCommand gives at the end
constexpr uint16_t kPointsPerCall = 128;
constexpr size_t kMaxDigits = 16;       // kept of each part of a number
constexpr uint16_t kMaxLabel = 507;
constexpr int16_t kStandardWidth = 110;
constexpr int kPrescanBytes = 100;

// The default colours of pens 0 to 8, 0x00bbggrr.
constexpr uint32_t kDefaultPens[9] = {0x00FFFFFF, 0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF,
                                      0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00808080};

#pragma pack(push, 1)
struct PlotSave {
  uint32_t position;  // the frame's tell
  uint16_t fontSent;  // the standard font went out
  uint16_t penDown;
  uint16_t polylineOpen;  // a pen-down polyline goes on at the next read
  uint16_t frameTaken;    // the pre-scan took the frame from an IP
  uint16_t encodedOpen;   // a PE command cut by a break goes on at the next read
};
struct TransformList {
  uint16_t count;
  SoTransformEntry entry;
};
#pragma pack(pop)
static_assert(sizeof(PlotSave) == 14);
static_assert(sizeof(TransformList) == 30);

struct Number {
  bool read = false;
  int16_t value = 0;    // the integer part
  int32_t wide = 0;     // the integer part in 32 bits
  int16_t fraction = 0; // hundredths, with the number's sign
  bool negative = false;  // the integer text began with '-'
};

// Everything the commands change; copied whole to go back to the section's
// start.
struct Plot {
  SoVectorHeader header{};
  uint16_t coordMode = 0;  // 0 absolute, 1 relative
  bool halve = false;
  uint16_t pens = 9;
  uint16_t fontSlot = 0;
  int16_t black[3] = {0, 0, 0};  // colour range: red, green, blue
  int16_t white[3] = {255, 255, 255};
  uint16_t savedLineType = 0;
  uint8_t terminator = 3;
  uint32_t penColors[9] = {};
  int16_t p1x = 0, p1y = 0, p2x = 32000, p2y = 32000;
  SoPen pen{SO_PEN_SOLID, 10, 10, 0};
  SoBrush brush{SO_BRUSH_SOLID, 0, 0};
  SoLogFont fonts[2]{};
  uint16_t labelAlign = 8;
  bool pathOpen = false;  // a PM compound path not yet closed
  bool justPainted = false;
};

struct PlotState {
  Plot plot;
  Plot sectionPlot;       // as the section starts
  PlotSave sectionSave{};
  SoPoint points[kPointsPerCall]{};
  // The SaveData a read left at its last break, and whether the state
  // belongs to it (a return there needs no replay).
  PlotSave here{};
  bool consistent = true;
};

using Doc = sf::Doc<PlotSave, PlotState>;

// ---- bytes ----

bool IsEnd(int c) { return c < 0 || c == 255; }

void PutBack(Doc& d);

// The next byte, or -1 at the end of the data. A byte 255 ends the data as
// well: it stays where it is, so that every loop after it meets it too.
int Byte(Doc& d) {
  const int c = sf::FilterStreamGetByte(d.fs());
  if (c == 255) PutBack(d);
  return c;
}

// The byte just read is given back.
void PutBack(Doc& d) {
  sf::FilterStream* s = d.fs();
  if (s->bytesLeft >= 0 && s->cursor > s->buffer) {
    --s->cursor;
    ++s->bytesLeft;
  } else {
    sf::FilterStreamSeek(s, static_cast<int32_t>(sf::FilterStreamTell(s) - 1), HOSTSEEK_SET);
  }
}

// Skips to and past `stop` (or to the end).
void SkipPast(Doc& d, int stop) {
  for (int c = Byte(d); !IsEnd(c) && c != stop; c = Byte(d)) {
  }
}

// ---- parameters ----

int16_t Hundredths(const char* digits, size_t n, bool negative) {
  int v = 0;
  if (n >= 1) v = (digits[0] - '0') * 10;
  if (n >= 2) v += digits[1] - '0';
  return static_cast<int16_t>(negative ? -v : v);
}

// One parameter: blanks, commas and control bytes before it, then the
// characters of a number (at most 16 of each part kept), blanks after it,
// and the ',' or ';' that ends it.
Number ReadParameter(Doc& d) {
  Number n;
  int c = Byte(d);
  while (!IsEnd(c) && (c < 0x20 || c == ' ' || c == ',')) c = Byte(d);
  char whole[kMaxDigits + 1] = {};
  char fraction[kMaxDigits + 1] = {};
  size_t wholeN = 0, fractionN = 0;
  bool any = false, inFraction = false;
  for (; !IsEnd(c) && ((c >= '0' && c <= '9') || c == '-' || c == '.'); c = Byte(d)) {
    any = true;
    if (c == '.') {
      inFraction = true;
    } else if (!inFraction) {
      if (wholeN < kMaxDigits) whole[wholeN++] = static_cast<char>(c);
    } else if (c >= '0' && c <= '9' && fractionN < kMaxDigits) {
      fraction[fractionN++] = static_cast<char>(c);
    }
  }
  while (c == ' ') c = Byte(d);
  if (!IsEnd(c) && c != ',' && c != ';') PutBack(d);
  if (!any) return n;
  n.read = true;
  n.negative = whole[0] == '-';
  n.value = sf::StringToInt(whole);
  n.wide = sf::StringToLong(whole);
  n.fraction = Hundredths(fraction, fractionN, n.negative);
  return n;
}

int16_t Value(Doc& d, bool* read = nullptr) {
  const Number n = ReadParameter(d);
  if (read != nullptr) *read = n.read;
  return n.value;
}

// A coordinate: the low 16 bits of the 32-bit value, halved first when the
// scaling asks for it.
int16_t Coord(Doc& d, bool* read = nullptr) {
  const Number n = ReadParameter(d);
  if (read != nullptr) *read = n.read;
  const int32_t v = d.state.plot.halve ? n.wide / 2 : n.wide;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}

void DiscardParameters(Doc& d) {
  while (ReadParameter(d).read) {
  }
}

// The next capital letter or escape, or kEnd.
int FindCommand(Doc& d) {
  for (;;) {
    const int c = Byte(d);
    if (IsEnd(c)) return kEnd;
    if ((c >= 'A' && c <= 'Z') || c == 27) return c;
  }
}

// ---- output ----

bool Break(Doc& d) { return d.out.Break(SO_BREAK_VECTORRECORD); }

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.plot.pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.plot.brush); }
void SendMode(Doc& d, uint16_t mode) { d.out.SetDrawAttr(SO_DRAWATTR_COORDMODE, 2, &mode); }
SoLogFont& CurrentFont(Doc& d) { return d.state.plot.fonts[d.state.plot.fontSlot & 1]; }
void SendFont(Doc& d, const SoLogFont& f) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof f, &f); }

void SetMode(Doc& d, uint16_t mode, bool always) {
  if (!always && d.state.plot.coordMode == mode) return;
  d.state.plot.coordMode = mode;
  SendMode(d, mode);
}

void MoveTo(Doc& d, SoPoint p) { d.out.DrawObject(SO_OBJ_MOVETO, sizeof p, &p); }

void SendTransform(Doc& d, const SoTransformEntry& e) {
  const TransformList list{1, e};
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof list, &list);
}

void SendReset(Doc& d) {
  SoTransformEntry e{};
  e.kind = SO_XFORM_RESET;
  SendTransform(d, e);
}

// ---- points ----

// Pairs into the point buffer from index k; see the SaveData's polyline
// flag for a list cut by a break. Gives the last break's answer.
bool ReadPoints(Doc& d, bool down, uint16_t k, bool more) {
  PlotState& st = d.state;
  d.save.polylineOpen = 1;
  while (more) {
    bool gotX = false, gotY = false;
    const int16_t x = Coord(d, &gotX);
    if (!gotX) break;
    const int16_t y = Coord(d, &gotY);
    more = gotY;
    if (!gotY) break;  // an incomplete pair is no point
    if (!down) {
      st.points[0] = {x, y};
      continue;
    }
    st.points[k++] = {x, y};
    if (k == kPointsPerCall) {
      d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), st.points);
      k = 0;
      if (Break(d)) return true;
    }
  }
  if (!down) {
    MoveTo(d, st.points[0]);
  } else {
    if (k != 0) d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), st.points);
    d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
  }
  d.save.polylineOpen = 0;
  return Break(d);
}

// PA, PR and PD: a first pair, then a polyline (pen down) or a move.
bool PlotPoints(Doc& d) {
  bool gotX = false, gotY = false;
  const int16_t x = Coord(d, &gotX);
  if (!gotX) return false;
  const int16_t y = Coord(d, &gotY);
  d.state.points[0] = {x, y};
  if (d.save.penDown) {
    const SoPolyStart start{SO_POLY_FROMCURRENT, 0};
    d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
    return ReadPoints(d, true, 1, gotY);
  }
  return ReadPoints(d, false, 1, gotY);
}

// PU: the last pair given (a missing y is 0) is where the pen goes.
bool PenUp(Doc& d) {
  d.save.penDown = 0;
  bool got = false;
  SoPoint at{};
  bool any = false;
  for (;;) {
    const int16_t x = Coord(d, &got);
    if (!got) break;
    const int16_t y = Coord(d, &got);
    at = {x, got ? y : int16_t{0}};
    any = true;
    if (!got) break;
  }
  if (!any) return false;
  d.state.points[0] = at;
  MoveTo(d, at);
  return Break(d);
}

// ---- pens and fills ----

bool PenNumber(int16_t n) { return n >= 0 && n <= 8; }

// One component: value × 255 / (white - black), 0 when the range is empty.
uint32_t Component(int16_t v, int16_t white, int16_t black) {
  const int32_t range = int32_t{white} - black;
  if (range == 0) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<uint32_t>(int32_t{v} * 255 / range) & 0xFF));
}

void PenColor(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  const int16_t n = Value(d, &read);
  if (!read) {
    for (uint16_t i = 0; i < p.pens && i < 9; ++i) p.penColors[i] = kDefaultPens[i];
    return;
  }
  bool gotR = false, gotG = false, gotB = false;
  const int16_t r = Value(d, &gotR);
  const int16_t g = gotR ? Value(d, &gotG) : int16_t{0};
  const int16_t b = gotG ? Value(d, &gotB) : int16_t{0};
  if (!PenNumber(n)) return;
  if (!gotR) {
    p.penColors[n] = kDefaultPens[n];
    return;
  }
  p.penColors[n] = Component(r, p.white[0], p.black[0]) | Component(g, p.white[1], p.black[1]) << 8 |
                   Component(b, p.white[2], p.black[2]) << 16;
}

void SelectPen(Doc& d) {
  int16_t n = Value(d);
  if (!PenNumber(n)) n = 1;
  d.state.plot.pen.color = d.state.plot.penColors[n];
  SendPen(d);
}

void PenWidth(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false, gotPen = false;
  const int16_t w = Value(d, &read);
  const int16_t n = read ? Value(d, &gotPen) : int16_t{0};
  if (!read) {
    p.pen.widthX = p.pen.widthY = 10;
  } else {
    if (gotPen && !PenNumber(n)) return;
    p.pen.widthX = p.pen.widthY = w;
    if (gotPen) p.pen.color = p.penColors[n];
  }
  SendPen(d);
}

void LineType(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  int16_t n = Value(d, &read);
  if (n < 0) n = static_cast<int16_t>(-n);
  uint16_t style = p.pen.style;
  if (!read) {
    style = SO_PEN_SOLID;
  } else {
    switch (n) {
      case 99: style = p.savedLineType; break;
      case 0:
      case 1: style = SO_PEN_DOT; break;
      case 2:
      case 3:
      case 5:
      case 6: style = SO_PEN_DASH; break;
      case 4:
      case 8: style = SO_PEN_DASHDOT; break;
      case 7: style = SO_PEN_DASHDOTDOT; break;
      default: break;
    }
    DiscardParameters(d);
  }
  p.pen.style = style;
  p.savedLineType = style;
}

void ColorRange(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  int16_t v[6] = {};
  int got = 0;
  while (got < 6) {
    v[got] = Value(d, &read);
    if (!read) break;
    ++got;
  }
  if (got == 0) {
    std::fill(std::begin(p.white), std::end(p.white), int16_t{255});
    std::fill(std::begin(p.black), std::end(p.black), int16_t{0});
    return;
  }
  for (int i = 0; i < got; ++i) (i % 2 == 0 ? p.black : p.white)[i / 2] = v[i];
}

void FillType(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  const int16_t t = Value(d, &read);
  if (!read) {
    p.brush.style = SO_BRUSH_SOLID;
    return;
  }
  bool gotSpacing = false;
  Value(d, &gotSpacing);
  const int16_t a = gotSpacing ? Value(d) : int16_t{0};
  switch (t) {
    case 1:
    case 2: p.brush.style = SO_BRUSH_SOLID; break;
    case 3:
      p.brush.style = SO_BRUSH_HATCHED;
      if (a >= 1 && a <= 89) {
        p.brush.hatch = SO_HATCH_FDIAGONAL;
      } else if (a == 90 || a == 270 || a == -90) {
        p.brush.hatch = SO_HATCH_VERTICAL;
      } else if (a >= 91 && a <= 179) {
        p.brush.hatch = SO_HATCH_BDIAGONAL;
      } else {
        p.brush.hatch = SO_HATCH_HORIZONTAL;
      }
      break;
    case 4:
      p.brush.style = SO_BRUSH_HATCHED;
      p.brush.hatch = (a == 0 || a == 90) ? SO_HATCH_CROSS : SO_HATCH_DIAGCROSS;
      break;
    case 10:
    case 11:
      p.brush.style = SO_BRUSH_HATCHED;
      p.brush.hatch = SO_HATCH_CROSS;
      break;
    default: break;
  }
  SendBrush(d);
}

void ResetDefaults(Plot& p) {
  p.coordMode = 0;
  p.terminator = 3;
  p.pens = 9;
  p.pen.style = SO_PEN_SOLID;
  p.brush.style = SO_BRUSH_SOLID;
  p.pen.widthX = p.pen.widthY = 10;
}

// ---- shapes ----

void Hollow(Doc& d) {
  d.state.plot.brush.style = SO_BRUSH_HOLLOW;
  SendBrush(d);
}

// A rectangle to a corner; `mode` for this object alone when `once`.
bool Rectangle(Doc& d, uint16_t mode, bool once) {
  const int16_t x = Coord(d);
  const int16_t y = Coord(d);
  d.state.points[0] = {x, y};
  if (once) SendMode(d, mode);
  d.out.DrawObject(SO_OBJ_RECTTO, sizeof(SoPoint), d.state.points);
  if (once) SendMode(d, d.state.plot.coordMode);
  return Break(d);
}

bool Circle(Doc& d) {
  Hollow(d);
  const int16_t r = Coord(d);
  Value(d);
  const SoRadii radii{r, r};
  d.out.DrawObject(SO_OBJ_ELLIPSEHERE, sizeof radii, &radii);
  return Break(d);
}

bool Wedge(Doc& d) {
  const int16_t r = Coord(d);
  const int16_t s = Value(d);
  const int16_t w = Value(d);
  Value(d);
  const SoWedgeHereObject wedge{r, r, static_cast<int16_t>(s * 10), static_cast<int16_t>(w * 10)};
  d.out.DrawObject(SO_OBJ_WEDGEHERE, sizeof wedge, &wedge);
  return Break(d);
}

bool CenterArc(Doc& d, uint16_t mode) {
  SetMode(d, mode, false);
  const int16_t x = Coord(d);
  const int16_t y = Coord(d);
  const int16_t w = Value(d);
  Value(d);
  const SoCenterArcObject arc{{x, y}, static_cast<int16_t>(w * 10)};
  d.out.DrawObject(SO_OBJ_CENTERARC, sizeof arc, &arc);
  return Break(d);
}

bool ThreePointArc(Doc& d, uint16_t mode) {
  SetMode(d, mode, false);
  SoArc3ToObject arc{};
  arc.through.x = Coord(d);
  arc.through.y = Coord(d);
  arc.end.x = Coord(d);
  arc.end.y = Coord(d);
  Value(d);
  d.out.DrawObject(SO_OBJ_ARC3HERE, sizeof arc, &arc);
  return Break(d);
}

// ---- scaling ----

int16_t Word16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }

// A product in 32 bits, wrapping as the plotter's arithmetic does.
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Both halved when either is over 32000.
void HalveBoth(int32_t& a, int32_t& b) {
  if (a > 32000 || b > 32000) {
    a /= 2;
    b /= 2;
  }
}

// A scaling entry; only the reset when one of its scale words is 0 (the
// host divides by them).
void SendScaling(Doc& d, SoTransformEntry e) {
  SendReset(d);
  if (e.scaleXDenom == 0 || e.scaleXNum == 0 || e.scaleYDenom == 0 || e.scaleYNum == 0) return;
  SendTransform(d, e);
}

void InputPoints(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  const int16_t x1 = Coord(d, &read);
  if (!read) {
    p.p1x = p.p1y = 0;
    return;
  }
  int32_t ox = int32_t{p.p2x} - p.p1x;
  int32_t oy = int32_t{p.p2y} - p.p1y;
  bool all = false;
  const int16_t y1 = Coord(d, &read);
  p.p1x = x1;
  p.p1y = y1;
  if (read) {
    const int16_t x2 = Coord(d, &read);
    if (read) {
      const int16_t y2 = Coord(d, &all);
      p.p2x = x2;
      p.p2y = y2;
    }
  }
  if (!all) return;
  if (d.save.frameTaken) {
    d.save.frameTaken = 0;  // the pre-scan used this one
    return;
  }
  int32_t nx = int32_t{p.p2x} - p.p1x;
  int32_t ny = int32_t{p.p2y} - p.p1y;
  HalveBoth(ox, nx);
  HalveBoth(oy, ny);
  SoTransformEntry e{};
  e.kind = SO_XFORM_SCALEX | SO_XFORM_SCALEY;
  e.scaleXDenom = Word16(nx);
  e.scaleXNum = Word16(ox);
  e.scaleYDenom = Word16(ny);
  e.scaleYNum = Word16(oy);
  SendScaling(d, e);
}

void InputRelative(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  const int16_t rx = Value(d, &read);
  if (!read) {
    p.p1x = p.p1y = 0;
    return;
  }
  const int16_t ry = Value(d, &read);
  const int32_t ex = int32_t{p.p2x} - p.p1x;
  const int32_t ey = int32_t{p.p2y} - p.p1y;
  p.p1x = Word16(Mul32(ex, rx) / 100);
  p.p1y = Word16(Mul32(ey, ry) / 100);
  if (!read) return;
  SoTransformEntry e{};
  e.kind = SO_XFORM_SCALEX | SO_XFORM_SCALEY;
  e.scaleXDenom = 8636;
  e.scaleXNum = Word16(int32_t{p.p2x} - p.p1x);
  e.scaleYDenom = 11176;
  e.scaleYNum = Word16(int32_t{p.p2y} - p.p1y);
  SendTransform(d, e);
}

void Scale(Doc& d) {
  Plot& p = d.state.plot;
  bool read = false;
  const int16_t xmin = Value(d, &read);
  if (!read) {
    SendReset(d);
    return;
  }
  const int16_t xmax = Value(d);
  const int16_t ymin = Value(d);
  const int16_t ymax = Value(d);
  int32_t ox = int32_t{p.p2x} - p.p1x;
  int32_t oy = int32_t{p.p2y} - p.p1y;
  int32_t sx = int32_t{xmax} - xmin;
  int32_t sy = int32_t{ymax} - ymin;
  HalveBoth(ox, sx);
  HalveBoth(oy, sy);
  SoTransformEntry e{};
  e.kind = SO_XFORM_SCALEX | SO_XFORM_SCALEY | SO_XFORM_OFFSETX | SO_XFORM_OFFSETY;
  e.scaleXDenom = Word16(ox);
  e.scaleXNum = Word16(sx);
  e.scaleYDenom = Word16(oy);
  e.scaleYNum = Word16(sy);
  e.offsetX = Word16(int32_t{p.p1x} - xmin);
  e.offsetY = Word16(int32_t{p.p1y} - ymin);
  SendScaling(d, e);
}

void Rotate(Doc& d) {
  const Plot& p = d.state.plot;
  const int16_t n = Value(d);
  SoTransformEntry e{};
  e.kind = SO_XFORM_ROTATE | SO_XFORM_OFFSETX | SO_XFORM_OFFSETY;
  e.angle = static_cast<int16_t>(n * 10);
  const auto dx = Word16(int32_t{p.p2x} - p.p1x);
  const auto dy = Word16(int32_t{p.p2y} - p.p1y);
  switch (e.angle) {
    case 900: e.offsetX = dx; break;
    case 1800:
      e.offsetX = dx;
      e.offsetY = dy;
      break;
    case 2700: e.offsetY = dy; break;
    default: e.kind = SO_XFORM_RESET; break;
  }
  const bool relative = p.coordMode == 1;
  if (relative) SendMode(d, 0);
  SendTransform(d, e);
  if (relative) SendMode(d, 1);
}

bool InputWindow(Doc& d) {
  bool read = false;
  const int16_t x1 = Coord(d, &read);
  if (!read) {
    const uint16_t off = 0;
    d.out.SetDrawAttr(SO_DRAWATTR_CLIP, 2, &off);
    return false;
  }
  const int16_t y1 = Coord(d);
  const int16_t x2 = Coord(d);
  const int16_t y2 = Coord(d);
  const SoGroupStart group{12, {x1, y2, x2, y1}, 0};
  d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof group, &group);
  const SoRect r{x1, y1, x2, y2};
  d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof r, &r);
  d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
  // (the clip goes out before the break, so that a read stopping there
  // keeps it)
  const uint16_t on = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_CLIP, 2, &on);
  return Break(d);
}

// ---- polygon mode ----

void ClosePath(Doc& d) {
  if (!d.state.plot.pathOpen) return;
  d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
  d.state.plot.pathOpen = false;
}

void PolygonMode(Doc& d) {
  bool read = false;
  Value(d, &read);
  if (read) return;
  Plot& p = d.state.plot;
  ClosePath(d);
  const SoGroupStart group{12, {p.p1x, p.p2y, p.p2x, p.p1y}, 0};
  d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof group, &group);
  p.pathOpen = true;
}

// EP outlines (1), FP fills (2) the path just closed, or paints the same
// path again right after a paint.
bool PaintPath(Doc& d, bool fill) {
  Plot& p = d.state.plot;
  if (fill) {
    if (p.brush.style == SO_BRUSH_HOLLOW) p.brush.style = SO_BRUSH_SOLID;
  } else {
    p.brush.style = SO_BRUSH_HOLLOW;
  }
  SendBrush(d);
  DiscardParameters(d);
  if (!p.pathOpen && !p.justPainted) return false;
  ClosePath(d);
  const uint16_t paint = fill ? SO_PAINT_FILL : SO_PAINT_OUTLINE;
  d.out.DrawObject(SO_OBJ_GROUPPAINT, sizeof paint, &paint);
  p.justPainted = true;
  return Break(d);
}

// ---- encoded polylines ----

// A number in PE's encoding: digits of 6 bits, low first, from bytes 63 to
// 126, the last from 191 to 254; the lowest bit of the sum is the sign.
// Gives false at a byte that is no digit (given back) or the end.
bool EncodedNumber(Doc& d, int32_t* out) {
  uint32_t sum = 0;
  int shift = 0;
  for (;;) {
    const int c = Byte(d);
    if (IsEnd(c)) return false;
    uint32_t digit = 0;
    bool last = false;
    if (c >= 63 && c <= 126) {
      digit = static_cast<uint32_t>(c - 63);
    } else if (c >= 191 && c <= 254) {
      digit = static_cast<uint32_t>(c - 191);
      last = true;
    } else {
      PutBack(d);
      return false;
    }
    if (shift < 30) sum |= digit << shift;
    shift += 6;
    if (last) break;
  }
  const auto magnitude = static_cast<int32_t>(sum >> 1);
  *out = (sum & 1) ? -magnitude : magnitude;
  return true;
}

bool EncodedPoint(Doc& d, SoPoint* p) {
  int32_t x = 0, y = 0;
  if (!EncodedNumber(d, &x) || !EncodedNumber(d, &y)) return false;
  *p = {Word16(x), Word16(y)};
  return true;
}

// PE: its flags are acted on; the coordinate data between them (not
// decoded) is passed over up to the ';' that ends the command.
bool EncodedPolyline(Doc& d) {
  Plot& p = d.state.plot;
  d.save.encodedOpen = 1;
  for (;;) {
    const int c = Byte(d);
    if (IsEnd(c) || c == ';') {
      d.save.encodedOpen = 0;
      return false;
    }
    SoPoint at{};
    bool move = false;
    switch (c) {
      case ':': {
        int32_t n = 0;
        if (EncodedNumber(d, &n) && n >= 0 && n <= 8) {
          p.pen.color = p.penColors[n];
          SendPen(d);
        }
        break;
      }
      case '=':
        p.coordMode = 1;
        [[fallthrough]];
      case '<':
        d.save.penDown = 0;
        move = EncodedPoint(d, &at);
        break;
      case '>': {
        int32_t ignored = 0;
        EncodedNumber(d, &ignored);
        break;
      }
      case '7':
        move = EncodedPoint(d, &at);
        at.x = static_cast<int16_t>(at.x & 0x7F);
        at.y = static_cast<int16_t>(at.y & 0x7F);
        break;
      default: break;
    }
    if (move) {
      d.state.points[0] = at;
      MoveTo(d, at);
      if (Break(d)) return true;
    }
  }
}

// ---- labels and fonts ----

bool Label(Doc& d) {
  Plot& p = d.state.plot;
  uint8_t record[sizeof(SoTextHereHead) + kMaxLabel];
  uint16_t n = 0;
  for (int c = Byte(d); !IsEnd(c) && c != p.terminator; c = Byte(d)) {
    if (n < kMaxLabel) record[sizeof(SoTextHereHead) + n++] = static_cast<uint8_t>(c);
  }
  const SoTextHereHead head{p.labelAlign, n};
  std::memcpy(record, &head, sizeof head);
  d.out.DrawObject(SO_OBJ_TEXTHERE, static_cast<uint16_t>(sizeof head + n), record);
  // The pen moves on by the standard width a character (before the break,
  // so that a read stopping there has moved).
  SendMode(d, 1);
  MoveTo(d, {Word16(int32_t{p.fonts[0].width} * n), 0});
  if (p.coordMode != 1) SendMode(d, p.coordMode);
  return Break(d);
}

void LabelOrigin(Doc& d) {
  bool read = false;
  const int16_t n = Value(d, &read);
  uint16_t bits = 8;
  if (read) {
    switch (n) {
      case 3:
      case 13: bits = 0; break;
      case 6:
      case 16: bits = 6; break;
      case 7:
      case 8:
      case 17:
      case 18: bits = 10; break;
      case 9:
      case 19: bits = 2; break;
      case 4:
      case 5:
      case 14:
      case 15: bits = 14; break;
      default: bits = 8; break;
    }
  }
  d.state.plot.labelAlign = bits;
}

void DefineTerminator(Doc& d) {
  const int t = Byte(d);
  if (IsEnd(t)) return;
  if (t == ';') {
    d.state.plot.terminator = 3;
    return;
  }
  d.state.plot.terminator = static_cast<uint8_t>(t);
  SkipPast(d, ';');
}

void FontDefinition(Doc& d, int slot) {
  SoLogFont& f = d.state.plot.fonts[slot];
  for (;;) {
    bool read = false;
    const int16_t kind = Value(d, &read);
    if (!read) return;
    const int16_t v = Value(d, &read);
    switch (kind) {
      case 1: f.charSet = 0; break;
      case 2: f.pitchAndFamily = static_cast<uint8_t>((f.pitchAndFamily & ~3) | (v == 1 ? 2 : 1)); break;
      case 3:
        if (v != 0) f.width = static_cast<int16_t>(1016 / v);  // a pitch of 0 keeps the width
        break;
      case 4: f.height = v; break;
      case 5: f.italic = static_cast<uint8_t>(v); break;
      case 6: f.weight = static_cast<int16_t>(v >= -7 && v <= 7 ? (v + 8) * 50 : 400); break;
      default: break;
    }
    if (!read) return;
  }
}

int32_t Scaled(const Number& n) { return int32_t{n.value} * 100 + n.fraction; }

void AbsoluteSize(Doc& d) {
  SoLogFont& f = CurrentFont(d);
  const Number w = ReadParameter(d);
  if (!w.read) {
    f.escapement = f.orientation = 0;
    f.height = 0;
    f.width = kStandardWidth;
  } else {
    f.width = Word16(Mul32(Scaled(w), 397) / 100);
    f.escapement = w.value < 0 ? 1800 : 0;
    const Number h = ReadParameter(d);
    if (h.read) {
      f.height = Word16(Mul32(Scaled(h), 397) / 100);
      f.orientation = h.value < 0 ? 1800 : 0;
    }
  }
  SendFont(d, f);
}

void RelativeSize(Doc& d) {
  const Plot& p = d.state.plot;
  SoLogFont& f = CurrentFont(d);
  const int32_t ex = int32_t{p.p2x} - p.p1x;
  const int32_t ey = int32_t{p.p2y} - p.p1y;
  const Number w = ReadParameter(d);
  if (!w.read) {
    f.escapement = f.orientation = 0;
    f.height = Word16(ey * 7 / 1000);
    f.width = Word16(ex * 15 / 1000);
  } else {
    f.width = Word16(Mul32(ex, Scaled(w)) / 10000);
    f.escapement = w.value < 0 ? 1800 : 0;
    const Number h = ReadParameter(d);
    if (h.read) {
      f.height = Word16(Mul32(ey, Scaled(h)) / 10000);
      f.orientation = h.value < 0 ? 1800 : 0;
    }
  }
  SendFont(d, f);
}

// Any slant but 0 is italic.
void Slant(Doc& d) {
  const Number n = ReadParameter(d);
  SoLogFont& f = CurrentFont(d);
  f.italic = (n.value != 0 || n.fraction != 0) ? 1 : 0;
  SendFont(d, f);
}

int16_t Octant(int16_t r, int16_t s) {
  if (r < 0) return s < 0 ? 2250 : s == 0 ? 1800 : 1350;
  if (r == 0) return s < 0 ? 2700 : s == 0 ? 0 : 900;
  return s < 0 ? 3150 : s == 0 ? 0 : 450;
}

void RelativeDirection(Doc& d) {
  bool gotR = false, gotS = false;
  const int16_t r = Value(d, &gotR);
  if (!gotR) return;
  const int16_t s = Value(d, &gotS);
  if (!gotS) return;
  SoLogFont& f = CurrentFont(d);
  f.orientation = f.escapement = Octant(r, s);
  SendFont(d, f);
}

void Direction(Doc& d) {
  bool read = false;
  const int16_t n = Value(d, &read);
  if (read) Value(d);
  SoLogFont& f = CurrentFont(d);
  f.escapement = n == 1 ? 2700 : n == 2 ? 1800 : n == 3 ? 900 : 0;
  SendFont(d, f);
}

void ExtraSpace(Doc& d) {
  const Number e = ReadParameter(d);
  int16_t extra = 0;
  if (e.read) {
    Value(d);
    extra = Word16(Mul32(Scaled(e), d.state.plot.fonts[0].width) / 100);
  }
  d.out.SetDrawAttr(SO_DRAWATTR_CHAREXTRA, 2, &extra);
}

bool CharacterPlot(Doc& d) {
  const SoLogFont& f = CurrentFont(d);
  bool gotC = false, gotL = false;
  const int16_t c = Value(d, &gotC);
  const int16_t l = gotC ? Value(d, &gotL) : int16_t{0};
  SoPoint by{};
  if (!gotC) {
    by.y = f.height;
  } else {
    by.x = Word16(int32_t{f.width} * c);
    by.y = gotL ? Word16(int32_t{f.height} * l) : int16_t{0};
  }
  const bool absolute = d.state.plot.coordMode == 0;
  if (absolute) SendMode(d, 1);
  MoveTo(d, by);
  if (absolute) SendMode(d, 0);
  return Break(d);
}

// ---- the command loop ----

// Values read and dropped.
void Ignore(Doc& d, int count) {
  for (int i = 0; i < count; ++i) Value(d);
}

// Handles one command; `known` false for a pair not recognised. Gives the
// break answer.
bool Command(Doc& d, int c, int e, bool* known) {
  Plot& p = d.state.plot;
  *known = true;
  if (c == 27) {
    if (e == '%') {
      if (!IsEnd(Byte(d))) {
        for (int b = Byte(d); !IsEnd(b) && b != 'A' && b != 'B'; b = Byte(d)) {
        }
      }
    }
    return false;
  }
  if (c == 'O') return false;  // OA, OC, ... output commands: no parameters
  const int pair = c << 8 | e;
  constexpr auto P = [](char a, char b) { return a << 8 | b; };
  switch (pair) {
    case P('P', 'A'):
    case P('P', 'R'):
      SetMode(d, pair == P('P', 'A') ? 0 : 1, true);
      return PlotPoints(d);
    case P('P', 'D'): d.save.penDown = 1; return PlotPoints(d);
    case P('P', 'U'): return PenUp(d);
    case P('P', 'S'): Ignore(d, 2); return false;
    case P('P', 'C'): PenColor(d); return false;
    case P('S', 'P'): SelectPen(d); return false;
    case P('P', 'W'): PenWidth(d); return false;
    case P('L', 'T'): LineType(d); return false;
    case P('C', 'R'): ColorRange(d); return false;
    case P('N', 'P'): {
      bool read = false;
      const int16_t n = Value(d, &read);
      p.pens = read ? static_cast<uint16_t>(std::clamp<int16_t>(n, 0, 9)) : uint16_t{9};
      return false;
    }
    case P('F', 'T'): FillType(d); return false;
    case P('E', 'A'):
    case P('E', 'R'): Hollow(d); return Rectangle(d, pair == P('E', 'A') ? 0 : 1, true);
    case P('R', 'A'):
    case P('R', 'R'):
      if (p.brush.style == SO_BRUSH_HOLLOW) p.brush.style = SO_BRUSH_SOLID;
      SendBrush(d);
      SetMode(d, pair == P('R', 'A') ? 0 : 1, true);
      return Rectangle(d, p.coordMode, false);
    case P('C', 'I'): return Circle(d);
    case P('E', 'W'): Hollow(d); return Wedge(d);
    case P('W', 'G'):
      p.brush.style = SO_BRUSH_SOLID;
      SendBrush(d);
      return Wedge(d);
    case P('A', 'A'): return CenterArc(d, 0);
    case P('A', 'R'): return CenterArc(d, 1);
    case P('A', 'T'): return ThreePointArc(d, 0);
    case P('R', 'T'): return ThreePointArc(d, 1);
    case P('I', 'N'):
      SetMode(d, 0, true);
      d.save.penDown = 0;
      d.state.points[0] = {0, 0};
      MoveTo(d, {0, 0});
      SendReset(d);
      Value(d);
      return false;
    case P('I', 'P'): InputPoints(d); return false;
    case P('I', 'R'): InputRelative(d); return false;
    case P('S', 'C'): Scale(d); return false;
    case P('I', 'W'): return InputWindow(d);
    case P('R', 'O'): Rotate(d); return false;
    case P('C', 'F'): {
      bool read = false;
      const int16_t m = Value(d, &read);
      if (!read) {
        p.pen.style = SO_PEN_NONE;
        p.brush.style = SO_BRUSH_SOLID;
      } else {
        Value(d);
        if (m == 0) p.brush.style = SO_BRUSH_SOLID;
        if (m == 1) p.brush.style = SO_BRUSH_HOLLOW;
        if (m == 2) p.pen.style = SO_PEN_NONE;
        if (m == 3) p.pen.style = SO_PEN_SOLID;
      }
      SendPen(d);
      return false;
    }
    case P('W', 'U'): {
      bool read = false;
      Value(d, &read);
      if (!read) p.pen.widthX = p.pen.widthY = 10;
      return false;
    }
    case P('D', 'F'): ResetDefaults(p); return false;
    case P('B', 'P'):
      for (;;) {
        bool read = false;
        const int16_t kind = Value(d, &read);
        if (!read) break;
        if (kind == 1) {
          if (IsEnd(Byte(d))) break;  // the opening quote
          SkipPast(d, '"');
        } else {
          Value(d);
        }
      }
      return false;
    case P('A', 'C'): Ignore(d, 2); return false;
    case P('P', 'M'): PolygonMode(d); return false;
    case P('E', 'P'): return PaintPath(d, false);
    case P('F', 'P'): return PaintPath(d, true);
    case P('P', 'E'): return EncodedPolyline(d);
    case P('D', 'C'):
    case P('D', 'P'):
    case P('F', 'R'): return false;
    case P('C', 'T'):
    case P('E', 'C'):
    case P('F', 'I'):
    case P('F', 'N'):
    case P('M', 'C'):
    case P('M', 'T'):
    case P('N', 'R'):
    case P('P', 'G'):
    case P('Q', 'L'):
    case P('R', 'P'):
    case P('S', 'B'):
    case P('S', 'T'):
    case P('T', 'D'):
    case P('T', 'R'): Value(d); return false;
    case P('D', 'L'):
    case P('L', 'A'):
    case P('R', 'F'):
    case P('U', 'L'):
    case P('V', 'S'): DiscardParameters(d); return false;
    case P('M', 'G'): SkipPast(d, p.terminator); return false;
    // labels, characters and fonts
    case P('L', 'B'): return Label(d);
    case P('L', 'O'): LabelOrigin(d); return false;
    case P('D', 'T'): DefineTerminator(d); return false;
    case P('S', 'S'):
      p.fontSlot = 0;
      SendFont(d, p.fonts[0]);
      return false;
    case P('S', 'A'):
      p.fontSlot = 1;
      SendFont(d, p.fonts[1]);
      return false;
    case P('S', 'D'): FontDefinition(d, 0); return false;
    case P('A', 'D'): FontDefinition(d, 1); return false;
    case P('S', 'I'): AbsoluteSize(d); return false;
    case P('S', 'R'): RelativeSize(d); return false;
    case P('S', 'L'): Slant(d); return false;
    case P('D', 'R'): RelativeDirection(d); return false;
    case P('D', 'I'): Ignore(d, 2); return false;
    case P('D', 'V'): Direction(d); return false;
    case P('E', 'S'): ExtraSpace(d); return false;
    case P('C', 'P'): return CharacterPlot(d);
    case P('S', 'M'): Byte(d); return false;
    default: *known = false; return false;
  }
}

void NoteHere(Doc& d) {
  d.state.here = d.save;
  d.state.here.position = sf::FilterStreamTell(d.fs());
}

int16_t Read(Doc& d) {
  PlotState& st = d.state;
  const uint16_t transparent = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &transparent);
  if (d.save.fontSent == 0) {
    SendFont(d, st.plot.fonts[0]);
    d.save.fontSent = 1;
  }
  if (d.save.polylineOpen) {
    const bool stop = ReadPoints(d, d.save.penDown != 0, 0, true);
    NoteHere(d);
    if (stop) return 0;
  }
  if (d.save.encodedOpen) {
    const bool stop = EncodedPolyline(d);
    NoteHere(d);
    if (stop) return 0;
  }
  for (;;) {
    const int c = FindCommand(d);
    if (c == kEnd) break;
    const int e = Byte(d);
    // A paint is repeated only right after a paint.
    if (!((c == 'E' || c == 'F') && e == 'P')) st.plot.justPainted = false;
    bool known = true;
    const bool stop = Command(d, c, IsEnd(e) ? 0 : e, &known);
    if (!known) DiscardParameters(d);
    NoteHere(d);
    if (stop) return 0;
  }
  // A path left open is closed unpainted.
  ClosePath(d);
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

// ---- the frame ----

bool IsCapital(int c) { return c >= 'A' && c <= 'Z'; }

// An IP or PS within the first 100 bytes gives the frame.
void PrescanFrame(Doc& d) {
  Plot& p = d.state.plot;
  SoVectorHeader& h = p.header;
  d.save.frameTaken = 0;
  sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
  int counted = 0;
  while (counted <= kPrescanBytes) {
    int c = Byte(d);
    while (!IsEnd(c) && !IsCapital(c) && counted <= kPrescanBytes) {
      ++counted;
      c = Byte(d);
    }
    if (IsEnd(c) || counted > kPrescanBytes) break;
    const int e = Byte(d);
    ++counted;
    if (IsEnd(e)) break;
    if (c == 'I' && e == 'P') {
      counted += 8;
      bool read = false;
      int32_t v[4] = {};
      int got = 0;
      for (; got < 4; ++got) {
        v[got] = Value(d, &read);
        if (!read) break;
      }
      if (got == 4) {
        if (v[2] - v[0] > 32000 || v[3] - v[1] > 32000) {
          p.halve = true;
          for (int32_t& x : v) x /= 2;
        }
        h.left = p.p1x = Word16(v[0]);
        h.bottom = p.p1y = Word16(v[1]);
        h.right = p.p2x = Word16(v[2]);
        h.top = p.p2y = Word16(v[3]);
        d.save.frameTaken = 1;
        break;
      }
    } else if (c == 'P' && e == 'S') {
      counted += 8;
      bool read = false;
      const int16_t x = Value(d, &read);
      if (read) {
        const int16_t y = Value(d, &read);
        if (read) {
          h.right = p.p2x = x;
          h.top = p.p2y = y;
          break;
        }
      }
    }
  }
  sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
}

// ---- returns ----

bool ToSectionStart(Doc& d) {
  d.state.plot = d.state.sectionPlot;
  d.save = d.state.sectionSave;
  d.state.here = d.save;
  return sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET) == 0;
}

bool SamePlace(const PlotSave& a, const PlotSave& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The section's first place: the host takes it before SFSTREAMSECTION,
// whose pre-scan sets the frame flag, so that flag is not compared.
bool AtSectionStart(const PlotSave& p) {
  return p.position == 0 && p.fontSent == 0 && p.penDown == 0 && p.polylineOpen == 0 && p.encodedOpen == 0;
}

}  // namespace

int16_t ReplayTo(Doc& d);

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(PlotSave);
  static constexpr uint16_t kPrivateDataSize = 1364;
  static constexpr uint16_t kValue3 = 36;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFilePlotter, FILECLASS_VECTOR, "HP Plotter Graphic Language", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:06:12";
  using SaveData = PlotSave;
  using SectionData = sf::NoSectionData;
  using State = PlotState;
  using Doc = plotter::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFilePlotter) return SF_OPEN_BADID;
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
    Plot& p = d.state.plot;
    p = Plot{};
    std::copy(std::begin(kDefaultPens), std::end(kDefaultPens), p.penColors);
    p.header = SoVectorHeader{20, 0, 32000, 32000, 0, 1016, 1016, SO_VECFLAG_NOPALETTE | SO_VECFLAG_YUP, 0x00FFFFFF};
    SoLogFont standard{};
    standard.width = kStandardWidth;
    standard.weight = 400;
    p.fonts[0] = p.fonts[1] = standard;
    d.save = PlotSave{};
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.save.penDown = 0;
    PrescanFrame(d);
    ResetDefaults(d.state.plot);
    d.save.position = 0;
    d.state.sectionPlot = d.state.plot;
    d.state.sectionSave = d.save;
    d.state.here = d.save;
    d.state.consistent = true;
    d.out.SetSectionType(SO_SECTION_VECTOR);
    d.out.DefineVector(d.state.plot.header);
    return 0;
  }

  static int16_t Read(Doc& d) { return plotter::Read(d); }
  static int16_t Seek(Doc& d) { return ReplayTo(d); }
};

// Pens, scaling, modes, fonts and the brush at the place are those a read
// up to it leaves: unless the state already stands there, the section is
// read again silently up to the place.
int16_t ReplayTo(Doc& d) {
  PlotState& st = d.state;
  const PlotSave place = d.save;
  if (AtSectionStart(place)) {
    st.consistent = true;
    return ToSectionStart(d) ? 0 : -1;
  }
  if (!(st.consistent && SamePlace(place, st.here))) {
    const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) { return ToSectionStart(doc); });
    st.consistent = end == sf::ReplayEnd::Reached;
    st.here = place;
  }
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(place.position), HOSTSEEK_SET);
}

}  // namespace plotter

SF_DEFINE_FILTER(plotter::Traits)
