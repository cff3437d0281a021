// The description of the current chart: what the chart loader read from the
// chart records, the chart settings and the worksheet's named ranges and
// cells, and the axis it worked out. It is the plug-in's SectionData, so a
// return to a place gets it back with the SaveData; it is cleared when a
// chart is loaded. Every field is packed: 16-bit coordinates are the
// drawing's own (record values are saturated into them), colours stay the
// records' 32-bit values until they are drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/hostif.h"

namespace lotusos2 {

inline constexpr int kMaxSeries = 23;
inline constexpr int kLabelSlots = 128;
inline constexpr int kLabelSize = 24;
inline constexpr int kTitleSize = 128;
inline constexpr int kSeriesNameSize = 32;
inline constexpr uint16_t kMaxPoints = 32767;

#pragma pack(push, 1)
// A line or a fill: 32-bit colour (a value with any of bits 24 to 31 set is
// read as 0), a second value (a pen's width in its low word, a brush's back
// colour), the style byte and whether it is drawn.
struct ColourItem {
  int32_t colour;
  int32_t second;
  uint8_t style;
  uint8_t on;
};
static_assert(sizeof(ColourItem) == 10);

// A line item and a fill item.
struct Attributes {
  ColourItem line;
  ColourItem fill;
};

struct Box {
  int16_t left, top, right, bottom;
};

// A text's look: its frame, text style (bit 0 italic, bit 1 underline,
// bit 4 strikeout; 0 and '3' leave the font as it is), colour, position
// byte and whether it is shown.
struct TextBlock {
  Attributes frame;
  uint8_t style;
  int32_t colour;
  uint8_t position;
  uint8_t shown;
};

struct AxisRecord {
  TextBlock text;  // shown is not used
  ColourItem pen;
  uint8_t tickStyle;
};

// The text attributes of 0x2019 and 0x201A (kept, not drawn).
struct TextAttributes {
  TextBlock text;
  uint16_t word;
  uint8_t bytes[2];
};

struct CellRef {
  uint16_t sheet, column, row;
};

struct Series {
  char name[kSeriesNameSize];
  CellRef first, last;  // the data range (worksheet charts), when hasRange
  uint8_t hasRange;
  uint8_t colour, style, marker;
  uint8_t labelPosition;  // 0: no data labels
  uint8_t drawingType;    // bit 0 line, bit 1 area, bit 2 markers; none: columns
  Attributes attributes[4];  // columns; areas and legend; lines and markers; pie slice
  double maximum, minimum, sum;
  // Kept from the series record, not drawn.
  uint16_t keptWord;
  uint8_t keptBits, keptByte;
  int32_t keptValue;
};

struct AxisResults {
  double maximum, minimum, range;
  int16_t exponent;
  int16_t ticks;
  int16_t zeroLine;
};

// The titles in the order of the records: title, category-axis title,
// value-axis title, subtitle.
enum Title : int { kTitle = 0, kCategoryTitle = 1, kValueTitle = 2, kSubtitle = 3 };

// The drawing attributes last sent for the chart (bits of `has`: 1 pen,
// 2 brush, 4 back mode, 8 back colour, 16 text colour): a read that goes on
// with the drawing sends them again, so that every piece is drawn with what
// a straight read has in force there.
struct DrawnState {
  uint8_t has;
  SoPen pen;
  SoBrush brush;
  uint16_t backMode;
  uint32_t backColour;
  uint32_t textColour;
};

struct ChartDescription {
  char sectionName[10];
  uint8_t chartNumber;
  uint8_t worksheet;  // values from the worksheet's cells
  uint8_t type, subType, stacked;
  uint8_t axisFlags;  // 0x02 vertical grid, 0x04 horizontal grid, 0x08 category axis, 0x10 value axis, 0x20
  uint8_t categoryTitle;
  uint8_t labelOrder, valueOrder;
  uint8_t setting;        // 0x2007
  uint8_t settingsKept;   // the chart settings' kept byte
  uint16_t settingsWords[2];
  uint8_t pieGiven;       // 0x203B was read
  uint8_t plotGiven;      // 0x2054 was read
  uint16_t pointCount;    // 0: the chart could not be loaded
  uint16_t seriesCount;
  uint32_t firstValues;   // stream offset of the first 0x2009 record (kNone: none)
  Series series[kMaxSeries];
  char labels[kLabelSlots][kLabelSize];
  char titles[4][kTitleSize];
  TextBlock titleBlocks[4];
  Box titleBoxes[4];
  SoVectorHeader header;
  Box plot;
  Attributes plotArea;
  ColourItem grid;
  AxisRecord axes[2];  // category, value
  Box legendBox;
  Attributes legendFrame;
  TextBlock legendText;
  uint8_t legendByte;
  uint8_t legendShown;
  TextAttributes textAttributes[2];
  int16_t pieX, pieY, pieRadius;
  double overallMaximum, overallMinimum;
  AxisResults axis;
  char labelTexts[2][kSeriesNameSize];  // the settings' texts 24 and 25 (kept)
  double pieTotal;  // the sum of the magnitudes of series A's points (0 counts as 1)
  DrawnState drawn;
  uint8_t spare[8137 - 7891];
};
#pragma pack(pop)
static_assert(sizeof(Series) == 162);
static_assert(offsetof(ChartDescription, series) == 35);
static_assert(offsetof(ChartDescription, labels) == 35 + kMaxSeries * 162);
static_assert(offsetof(ChartDescription, spare) == 7891);
static_assert(sizeof(ChartDescription) == 8137);

}  // namespace lotusos2
