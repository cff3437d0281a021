// The arithmetic of a chart that depends on nothing but its numbers: the
// colours and pen styles of the chart records, the axis scaling over the
// chart's values, and the number texts of axis labels, data labels and
// pie slices.
#pragma once

#include <cstdint>

namespace lotusos2::chart {

// A colour value of the chart records as a direct colour 0x00BBGGRR.
uint32_t ColourFromIndex(int32_t value);
// A style byte of a colour item as an SoPenStyle.
uint16_t PenStyleOf(uint8_t style);

// The value axis: its ends, range, step exponent and tick count.
struct AxisScale {
  double maximum = 0;
  double minimum = 0;
  double range = 1;   // maximum - minimum, never 0
  int16_t exponent = 0;
  int16_t ticks = 4;  // 1 to 100
};
// The axis over the values' overall maximum and minimum (for a stacked
// chart the caller passes the sums of the series' maxima and of their
// negative minima). Values that are not finite count as 0.
AxisScale ScaleAxis(double maximum, double minimum);
// The y of the value 0 between the plot's lower and upper edges.
int16_t ZeroLine(const AxisScale& axis, int16_t lower, int16_t upper);

// The text of a value by the step exponent e (appended to nothing: `out`
// gets the text and a zero, 32 bytes at least); gives its length.
int NumberText(double value, int16_t exponent, char* out);

}  // namespace lotusos2::chart
