// Drawing records of a chart: every call sends one attribute or object of
// a vector section through the host's SOSETDRAWATTR and SODRAWOBJECT.
// Coordinates come in as 32-bit values (a chart's arithmetic is done wide)
// and are narrowed to the drawing's 16 bits by saturation, so an axis far
// out of range is drawn at the drawing's edge rather than wrapped around.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/output.hpp"

namespace chartkit {

// Colours of the drawing, by their high byte.
constexpr uint32_t PaletteIndex(uint32_t index) { return 0x01000000u | (index & 0xFFFFu); }
inline constexpr uint32_t kNearestBlack = 0x02000000u;
inline constexpr uint32_t kNearestWhite = 0x02FFFFFFu;

struct Rect32 {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Point32 {
  int32_t x = 0, y = 0;
};

struct Pen {
  uint16_t style = SO_PEN_SOLID;
  int32_t widthX = 10, widthY = 10;
  uint32_t color = 0x00FFFFFFu;
};

struct Brush {
  uint16_t style = SO_BRUSH_SOLID;
  uint32_t color = 0;
  uint16_t hatch = SO_HATCH_HORIZONTAL;
};

// The most characters a text object carries.
inline constexpr size_t kMaxText = 255;

SoRect Narrow(const Rect32& r);
SoPoint Narrow(const Point32& p);

// Attributes.
int16_t SetPen(const sf::Output& out, const Pen& pen);
int16_t SetBrush(const sf::Output& out, const Brush& brush);
int16_t SetFont(const sf::Output& out, const SoLogFont& font);
int16_t SetTextColor(const sf::Output& out, uint32_t color);
int16_t SetBackColor(const sf::Output& out, uint32_t color);
int16_t SetBackMode(const sf::Output& out, uint16_t mode);  // 1 transparent, 2 opaque
int16_t SetTextAlign(const sf::Output& out, uint16_t align);

// Objects.
int16_t Rectangle(const sf::Output& out, const Rect32& r);
int16_t Ellipse(const sf::Output& out, const Rect32& r);
int16_t Line(const sf::Output& out, Point32 from, Point32 to);
// A polyline or polygon (SO_POLY_LINE, SO_POLY_GON): the start, then the
// points in calls of at most 128, then the end.
int16_t Polygon(const sf::Output& out, uint16_t kind, const Point32* points, size_t count);
// Text at a point, cut to kMaxText characters.
int16_t TextAt(const sf::Output& out, Point32 at, uint16_t align, const char* text, size_t length);
// Pie slice and arc of the ellipse in `r`, from the start radial to the end
// radial (counter-clockwise).
int16_t Pie(const sf::Output& out, const Rect32& r, Point32 start, Point32 end);
int16_t Arc(const sf::Output& out, const Rect32& r, Point32 start, Point32 end);
// The same by angles (tenths of a degree, counter-clockwise from the
// positive x axis): a pie slice, an arc, and the arc run the other way
// round from the first angle to the second (a side's closing edge).
int16_t PieAngles(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle);
int16_t AngleArc(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle);
int16_t AngleArcBack(const sf::Output& out, const Rect32& r, int16_t startAngle, int16_t endAngle);
// A path of objects (bounds, flag word 0), ended, then painted.
int16_t GroupStart(const sf::Output& out, const Rect32& bounds);
int16_t GroupDone(const sf::Output& out);
int16_t GroupPaint(const sf::Output& out, uint16_t mode);  // SO_PAINT_FILLOUTLINE: filled and outlined
// A label placed in `r` (middle angle in tenths of a degree), cut to kMaxText.
int16_t ChartLabel(const sf::Output& out, const Rect32& r, int16_t angle, uint16_t align, const char* text,
                   size_t length);
// The same with the head's second angle word given (0 above).
int16_t ChartLabel(const sf::Output& out, const Rect32& r, int16_t angle, int16_t second, uint16_t align,
                   const char* text, size_t length);
// A group of objects drawn turned about `center` by `angle` tenths of a degree.
int16_t TurnedGroupStart(const sf::Output& out, const Rect32& bounds, Point32 center, int16_t angle);
int16_t TurnedGroupDone(const sf::Output& out);
// A text block: its frame, one run of text (cut to kMaxText), the line and
// frame ends.
int16_t TextFrame(const sf::Output& out, const Rect32& r, const char* text, size_t length);

// A day serial (1 is 1 January 1900, every fourth year a leap year, 1900
// included) as month, day and year of the century, two digits each with
// '/' between them, and a zero: 8 characters, or -1 for a serial outside
// 1 to 73050. `out` holds at least 9 bytes.
int DateText(int32_t serial, char* out);

}  // namespace chartkit
