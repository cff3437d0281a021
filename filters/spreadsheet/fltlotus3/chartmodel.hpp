// The chart model of a chart section: what the set-up reads from the chart
// record and the chart-settings records, the layout and the value scale.
// It is the section's SectionData (6869 bytes, field by field as below),
// so that a return to a place inside a chart gets it back from the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/hostif.h"

namespace lotus3 {

#pragma pack(push, 1)

// A range of cells: first row, column and sheet, then the last ones.
struct ChartRange {
  uint16_t firstRow;
  uint8_t firstColumn;
  uint8_t firstSheet;
  uint16_t lastRow;
  uint8_t lastColumn;
  uint8_t lastSheet;
};
static_assert(sizeof(ChartRange) == 8);

struct ChartSeries {
  ChartRange range;
  uint8_t colour;     // from the file, not drawn
  uint8_t fill;       // 7 solid, 8 hollow, else the hatch
  uint8_t penStyle;
  uint8_t symbol;     // marker kind 1 to 24
  uint8_t unused;
  uint8_t dataLabel;  // non-zero: every value is labelled
  int32_t scaledMaximum;
  int32_t scaledMinimum;
  double maximum;
  double minimum;
  int32_t scaledSum;  // of the magnitudes
  double sum;
  char legend[16];
};
static_assert(offsetof(ChartSeries, fill) == 9 && offsetof(ChartSeries, dataLabel) == 13);
static_assert(offsetof(ChartSeries, maximum) == 22 && offsetof(ChartSeries, scaledSum) == 38);
static_assert(offsetof(ChartSeries, legend) == 50 && sizeof(ChartSeries) == 66);

struct ChartTextSize {
  uint8_t unused[2];
  int16_t size;
  uint8_t unusedValue[4];
};
static_assert(sizeof(ChartTextSize) == 8);

struct ChartBox {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

inline constexpr int kChartSeries = 24;
inline constexpr int kCategoryLabels = 256;

struct ChartModel {
  uint16_t chartNumber;
  ChartSeries series[kChartSeries];
  ChartTextSize sizes[3];  // sz1, sz2, sz3
  char name[16];
  uint8_t type;
  uint8_t stacked;
  char xTitle[64];
  char yTitle[64];
  char title1[128];
  char title2[256];
  char note1[256];
  char note2[256];
  char categories[kCategoryLabels][16];
  SoVectorHeader header;
  ChartBox legendBox;  // a right edge of 0: no legend
  ChartBox titleBox;
  ChartBox notesBox;
  ChartBox plotBox;
  uint16_t seriesCount;
  uint16_t categoryCount;
  uint16_t smallestRow;
  uint16_t largestRow;
  uint8_t smallestColumn;
  uint8_t largestColumn;
  uint8_t smallestSheet;
  uint8_t largestSheet;
  uint32_t namedSeries;  // bit k: series k's data range was read
  double maximum;
  uint32_t unusedScale;
  double minimum;
  int32_t scaledRange;
  int32_t scaledMinimum;
  int32_t scaledMaximum;
  int32_t scaledStep;
  int16_t zeroLine;  // y of the value 0
  int16_t power;     // the power of ten of the scaled values
  int16_t plotDrop;  // how far the renderer lowered the plot's top
  uint16_t settings;
  uint8_t notesSettings[3];
  uint8_t symbols;
  uint8_t threeD;
  int16_t entryHeight;
  uint16_t labelWidth;
};
#pragma pack(pop)

static_assert(offsetof(ChartModel, series) == 2);
static_assert(offsetof(ChartModel, sizes) == 1586);
static_assert(offsetof(ChartModel, name) == 1610);
static_assert(offsetof(ChartModel, type) == 1626 && offsetof(ChartModel, stacked) == 1627);
static_assert(offsetof(ChartModel, xTitle) == 1628 && offsetof(ChartModel, yTitle) == 1692);
static_assert(offsetof(ChartModel, title1) == 1756 && offsetof(ChartModel, title2) == 1884);
static_assert(offsetof(ChartModel, note1) == 2140 && offsetof(ChartModel, note2) == 2396);
static_assert(offsetof(ChartModel, categories) == 2652);
static_assert(offsetof(ChartModel, header) == 6748 && sizeof(SoVectorHeader) == 20);
static_assert(offsetof(ChartModel, legendBox) == 6768 && offsetof(ChartModel, plotBox) == 6792);
static_assert(offsetof(ChartModel, seriesCount) == 6800 && offsetof(ChartModel, categoryCount) == 6802);
static_assert(offsetof(ChartModel, smallestRow) == 6804 && offsetof(ChartModel, largestSheet) == 6811);
static_assert(offsetof(ChartModel, namedSeries) == 6812 && offsetof(ChartModel, maximum) == 6816);
static_assert(offsetof(ChartModel, unusedScale) == 6824 && offsetof(ChartModel, minimum) == 6828);
static_assert(offsetof(ChartModel, scaledRange) == 6836 && offsetof(ChartModel, scaledStep) == 6848);
static_assert(offsetof(ChartModel, zeroLine) == 6852 && offsetof(ChartModel, power) == 6854);
static_assert(offsetof(ChartModel, plotDrop) == 6856 && offsetof(ChartModel, settings) == 6858);
static_assert(offsetof(ChartModel, notesSettings) == 6860 && offsetof(ChartModel, symbols) == 6863);
static_assert(offsetof(ChartModel, threeD) == 6864 && offsetof(ChartModel, entryHeight) == 6865);
static_assert(offsetof(ChartModel, labelWidth) == 6867 && sizeof(ChartModel) == 6869);

}  // namespace lotus3
