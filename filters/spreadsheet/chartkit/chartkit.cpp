/*
 * Turns chart shapes, attributes and texts into packed binary records and hands each to the host
 * with its code and byte count. Coordinates go through Narrow first, fixed-size records leave
 * through Attr or Object, and texts are cut by Cut and joined to their head by WithText. No state
 * is kept between calls, so the caller must order those that belong together, such as a group's
 * start, content and end; Polygon and TextFrame send their whole sequence themselves. DateText
 * stands apart: it formats a day number into the caller's buffer and sends nothing.
 */
#include "chartkit/chartkit.hpp"

#include <algorithm>
#include <cstring>

#include "sheet/sheet.hpp"

namespace chartkit {

namespace {

// The widening to int64_t picks the integer overload; a plain int32_t would be ambiguous between
// that one and the double one.
int16_t N(int32_t v) { return sheet::SaturateToInt16(int64_t{v}); }

// The byte count sent is the size of T, so a parameter's type fixes its record: a uint32_t colour
// sends 4 bytes, a uint16_t mode 2.
template <class T>
int16_t Attr(const sf::Output& out, uint16_t code, const T& data) {
  return out.SetDrawAttr(code, static_cast<uint16_t>(sizeof data), &data);
}

template <class T>
int16_t Object(const sf::Output& out, uint16_t code, const T& data) {
  return out.DrawObject(code, static_cast<uint16_t>(sizeof data), &data);
}

#pragma pack(push, 1)
// Packed because color would otherwise be aligned to offset 8, and the record would grow from 10
// bytes to 12.
struct PenRecord {
  uint16_t style;
  int16_t widthX, widthY;
  uint32_t color;
};
struct BrushRecord {
  uint16_t style;
  uint32_t color;
  uint16_t hatch;
};
#pragma pack(pop)
static_assert(sizeof(PenRecord) == 10 && sizeof(BrushRecord) == 8);
static_assert(sizeof(SoLogFont) == 50 && sizeof(SoXformGroupStart) == 40 && sizeof(SoTextFrameStart) == 18);

// A head record followed by up to kMaxText characters, in one buffer.
template <class Head>
int16_t WithText(const sf::Output& out, uint16_t code, const Head& head, const char* text, size_t n) {
  // There is no room beyond kMaxText characters, so n must already have come through Cut.
  unsigned char buffer[sizeof(Head) + kMaxText];
  std::memcpy(buffer, &head, sizeof head);
  // memcpy must not be given a null pointer even for zero bytes, and a null text arrives here with
  // n 0.
  if (n != 0) std::memcpy(buffer + sizeof head, text, n);
  return out.DrawObject(code, static_cast<uint16_t>(sizeof head + n), buffer);
}

size_t Cut(const char* text, size_t length) { return text == nullptr ? 0 : std::min(length, kMaxText); }

}  // namespace

SoRect Narrow(const Rect32& r) { return SoRect{N(r.left), N(r.top), N(r.right), N(r.bottom)}; }
SoPoint Narrow(const Point32& p) { return SoPoint{N(p.x), N(p.y)}; }

int16_t SetPen(const sf::Output& out, const Pen& pen) {
  return Attr(out, SO_DRAWATTR_PEN, PenRecord{pen.style, N(pen.widthX), N(pen.widthY), pen.color});
}

int16_t SetBrush(const sf::Output& out, const Brush& brush) {
  return Attr(out, SO_DRAWATTR_BRUSH, BrushRecord{brush.style, brush.color, brush.hatch});
}

int16_t SetFont(const sf::Output& out, const SoLogFont& font) { return Attr(out, SO_DRAWATTR_FONT, font); }
int16_t SetTextColor(const sf::Output& out, uint32_t color) { return Attr(out, SO_DRAWATTR_TEXTCOLOR, color); }
int16_t SetBackColor(const sf::Output& out, uint32_t color) { return Attr(out, SO_DRAWATTR_BKCOLOR, color); }
int16_t SetBackMode(const sf::Output& out, uint16_t mode) { return Attr(out, SO_DRAWATTR_BKMODE, mode); }
int16_t SetTextAlign(const sf::Output& out, uint16_t align) { return Attr(out, SO_DRAWATTR_TEXTALIGN, align); }

int16_t Rectangle(const sf::Output& out, const Rect32& r) { return Object(out, SO_OBJ_RECTANGLE, Narrow(r)); }

int16_t Ellipse(const sf::Output& out, const Rect32& r) { return Object(out, SO_OBJ_ELLIPSE, Narrow(r)); }

int16_t Line(const sf::Output& out, Point32 from, Point32 to) {
  return Object(out, SO_OBJ_LINE, SoLineObject{Narrow(from), Narrow(to)});
}

int16_t Polygon(const sf::Output& out, uint16_t kind, const Point32* points, size_t count) {
  if (points == nullptr) count = 0;
  // The start record holds the count in 16 bits, so points past 65535 are dropped before it is
  // written and it still matches the points sent.
  count = std::min<size_t>(count, UINT16_MAX);
  int16_t answer = Object(out, SO_OBJ_POLYSTART, SoPolyStart{kind, static_cast<uint16_t>(count)});
  SoPoint chunk[SO_POINTS_MAX];
  for (size_t at = 0; at < count;) {
    const size_t n = std::min<size_t>(SO_POINTS_MAX, count - at);
    for (size_t i = 0; i < n; ++i) chunk[i] = Narrow(points[at + i]);
    // The answer returned is that of the last points call, or the start record's when there are no
    // points; the end record's is not passed on.
    answer = out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(n * sizeof(SoPoint)), chunk);
    at += n;
  }
  out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
  return answer;
}

int16_t TextAt(const sf::Output& out, Point32 at, uint16_t align, const char* text, size_t length) {
  const size_t n = Cut(text, length);
  const SoPoint p = Narrow(at);
  return WithText(out, SO_OBJ_TEXTAT, SoTextAtHead{p.x, p.y, align, static_cast<uint16_t>(n)}, text, n);
}

int16_t Pie(const sf::Output& out, const Rect32& r, Point32 start, Point32 end) {
  return Object(out, SO_OBJ_PIE, SoArcObject{Narrow(r), Narrow(start), Narrow(end)});
}

int16_t Arc(const sf::Output& out, const Rect32& r, Point32 start, Point32 end) {
  return Object(out, SO_OBJ_ARC, SoArcObject{Narrow(r), Narrow(start), Narrow(end)});
}

int16_t PieAngles(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle) {
  return Object(out, SO_OBJ_PIEANGLES, SoAngleArcObject{Narrow(r), startAngle, endAngle});
}

int16_t AngleArc(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle) {
  return Object(out, SO_OBJ_ANGLEARC, SoAngleArcObject{Narrow(r), startAngle, endAngle});
}

int16_t AngleArcBack(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle) {
  return Object(out, SO_OBJ_ANGLEARC2, SoAngleArcObject{Narrow(r), startAngle, endAngle});
}

int16_t GroupStart(const sf::Output& out, const Rect32& bounds) {
  return Object(out, SO_OBJ_GROUPSTART, SoGroupStart{sizeof(SoGroupStart), Narrow(bounds), 0});
}

int16_t GroupDone(const sf::Output& out) { return out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr); }

int16_t GroupPaint(const sf::Output& out, uint16_t mode) { return Object(out, SO_OBJ_GROUPPAINT, mode); }

int16_t ChartLabel(const sf::Output& out, const Rect32& r, int16_t angle, uint16_t align, const char* text,
                   size_t length) {
  return ChartLabel(out, r, angle, 0, align, text, length);
}

int16_t ChartLabel(const sf::Output& out, const Rect32& r, int16_t angle, int16_t second, uint16_t align,
                   const char* text, size_t length) {
  const size_t n = Cut(text, length);
  return WithText(out, SO_OBJ_CHARTLABEL,
                  SoChartLabelHead{Narrow(r), angle, second, align, static_cast<uint16_t>(n)}, text, n);
}

int16_t TurnedGroupStart(const sf::Output& out, const Rect32& bounds, Point32 center, int16_t angle) {
  // Zeroed first, so that a field not set below goes out as 0 and not as stack contents.
  SoXformGroupStart g{};
  // The size of the inner group part alone, not of the 40-byte record that is sent.
  g.group.size = sizeof(SoGroupStart);
  g.group.bounds = Narrow(bounds);
  g.group.flags = 1;
  g.transform.kind = SO_XFORM_ROTATE;
  const SoPoint c = Narrow(center);
  g.transform.centerX = c.x;
  g.transform.centerY = c.y;
  g.transform.angle = angle;
  return Object(out, SO_OBJ_XFORMGROUPSTART, g);
}

int16_t TurnedGroupDone(const sf::Output& out) { return out.DrawObject(SO_OBJ_XFORMGROUPDONE, 0, nullptr); }

int16_t TextFrame(const sf::Output& out, const Rect32& r, const char* text, size_t length) {
  Object(out, SO_OBJ_TEXTFRAMESTART, SoTextFrameStart{Narrow(r), {0, 0, 0, 0, 0}});
  const size_t n = Cut(text, length);
  // A null or empty text still sends a run, with count 0, so the frame has the same four calls
  // whatever the text.
  WithText(out, SO_OBJ_TEXTRUN, SoTextRunHead{static_cast<uint16_t>(n)}, text, n);
  out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  return out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
}

int DateText(int32_t serial, char* out) {
  if (serial < 1 || serial > 73050) return -1;
  // A first guess that ignores leap days, so it can be one year too high near the turn of a year.
  int32_t year = serial / 365;
  // (year + 3) / 4 counts the leap days before the guessed year; a remainder no larger than that
  // still belongs to the year before. Serial 366 gives year 1 and remainder 1, so it steps back to
  // year 0, while 367 leaves remainder 2 and stays in year 1.
  if ((year + 3) / 4 >= serial % 365) --year;
  // The day of the year from 0, after taking off the earlier years and their leap days. Serial
  // 36891 has year 100: 36891 - 36500 - 25 - 1 = 365, the last day of a leap year.
  int32_t day = serial - 365 * year - (year > 0 ? (year - 1) / 4 + 1 : 0) - 1;
  static constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  // Stops at December without testing its length, so month stays a valid index.
  while (month < 11) {
    const int32_t days = kMonthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
    if (day < days) break;
    day -= days;
    ++month;
  }
  const int32_t fields[3] = {month + 1, day + 1, year % 100};
  for (int i = 0; i < 3; ++i) {
    const int32_t f = fields[i] < 0 ? 0 : fields[i];
    out[3 * i] = static_cast<char>('0' + f / 10 % 10);
    out[3 * i + 1] = static_cast<char>('0' + f % 10);
    if (i < 2) out[3 * i + 2] = '/';
  }
  out[8] = 0;
  return 8;
}

}  // namespace chartkit
