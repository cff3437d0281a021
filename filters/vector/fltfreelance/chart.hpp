// Charts: the chart records fill in the chart state (chart.cpp); at the
// chart end the builder (chartdraw.cpp) draws from it, reading the series
// values and label strings again from the file at the places noted here.
//
//   501 start   clears the state, keeps the option byte, kind, rectangle
//   502 data    item headers (20) name the item and its count; item data
//               (30) is read by GETCHTDATA
//   503 end     legend entries, chart area, titles, then the series one by
//               one with a break after each
//
// Drawing goes through phases kept in the SaveData (+24) with the next
// series (+41), so a stop anywhere in it goes on from there:
//
//   kSetup     the chart area (legend, or data table up to its first break)
//   kTableRows the data table's rows and columns
//   kTitles    the titles
//   kPrologue  the renderer's frame and settings
//   kSeries    series +41 onwards, then the axes and the last break
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sf/hostif.h"

namespace freelance {

constexpr int kMaxSeries = 26;
constexpr int kMaxNames = 27;
// The most bytes a name list or a title holds in all (the text work area).
constexpr uint32_t kNameArea = 1024;

namespace phase {
constexpr uint8_t kNone = 0;
constexpr uint8_t kRecords = 1;  // between the start and end records
constexpr uint8_t kSetup = 2;
constexpr uint8_t kTableRows = 3;
constexpr uint8_t kTitles = 4;
constexpr uint8_t kPrologue = 5;
constexpr uint8_t kSeries = 6;
}  // namespace phase

struct LegendEntry {
  char name[25];
  char label[25];
  uint32_t colour;
  uint16_t one;
  uint16_t points;
  uint16_t flags;
};

struct NameList {
  std::array<std::string, kMaxNames> names;
  uint16_t longest = 0;
  bool present = false;
  bool Any() const {
    for (const std::string& s : names)
      if (!s.empty()) return true;
    return false;
  }
};

struct ChartState {
  // The start record.
  uint8_t option = 0;
  uint8_t type = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  // The item announced by the last item header.
  uint16_t item = 0;
  uint16_t count = 0;
  // Counts.
  uint16_t points = 0;      // P
  uint16_t labelCount = 0;
  uint16_t series = 0;      // N
  uint16_t labelItems = 0;
  uint32_t firstLabel = 0;  // record start of the first category label item
  uint32_t lastSeries = 0;
  std::array<uint32_t, kMaxSeries> seriesAt{};  // record starts, 0 none
  // Values.
  std::array<int32_t, 4> item257{};
  int32_t axisMin = 0, axisMax = 0, major = 0, minor = 0;
  int16_t scale = 1;  // 1, 128 or -128
  std::array<uint16_t, kMaxSeries> style{};
  std::array<uint16_t, kMaxSeries> flags{};
  // Settings.
  bool depth = false;
  uint8_t nameLabels = 0;
  uint8_t dataTable = 0;
  uint8_t labelOptions = 0;
  uint8_t plotFrame = 0;
  uint32_t axisOptions = 0;
  bool legendOn = false;
  uint8_t legendCode = 0;
  uint32_t legendColour = 0x01000000u;
  int32_t fontHeight = 0;
  bool italic = false, underline = false, strike = false;
  uint32_t outlineColour = 0x02000000u;
  uint32_t valueColour = 0x02000000u;
  // Text lists: the place after the item's sub-type byte, 0 none.
  uint32_t categoryLabels = 0;
  uint32_t valueLabels = 0;
  uint32_t titleBelow = 0;   // 1281
  uint32_t titleAxis = 0;    // 1282
  uint32_t mainTitle = 0;    // 512
  uint16_t mainTitleLines = 0;
  NameList seriesNames;
  NameList categoryNames;
  // Built at the chart end.
  std::array<LegendEntry, kMaxSeries> legend{};
  uint16_t legendCount = 0;
  // The chart area and the font the builder draws with.
  int32_t plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
  int32_t font = 1;  // the font height in use
  int32_t tableX0 = 0, tableW = 0, tableR = 0, tableTop = 0, tableLeft = 0, tableRight = 0, labelRowY = 0;
  // Where the read goes on after the chart (the end record's end).
  uint32_t after = 0;
};

}  // namespace freelance
