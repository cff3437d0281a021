// The chart reader's document: its place (the SaveData), the chart being
// drawn and the drawing state. Shared by the open and section code
// (harvard.cpp) and the drawing (draw.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/bytes.hpp"
#include "sf/frame.hpp"

namespace harvard {

inline constexpr uint16_t kFileChart3 = 1523;
inline constexpr uint16_t kFileChart2 = 1524;
inline constexpr uint16_t kFilePresentation = 1525;

enum FileKind : uint8_t { kPresentation = 1, kChart2 = 2, kChart3 = 3, kChartPages = 4 };

inline constexpr uint16_t kUnitsPerInch = 2978;
inline constexpr uint16_t kMaxText = 1023;
inline constexpr uint16_t kNameSize = sf::chart::ChartFileByteReader::kNameSize;
inline constexpr uint16_t kPageNameSize = 16;
inline constexpr uint16_t kPointsPerCall = 128;
inline constexpr uint16_t kTransparent = 1;
inline constexpr uint16_t kOpaque = 2;

// Every field lies on its own width, so the layout has no padding.
struct Save {
  uint32_t position;       // the stream position (the frame's tell)
  uint16_t handled;        // bytes of the open group, or the symbol record's counter
  uint16_t open;           // 1 while a group or symbol record goes on in the next read
  sf::chart::BlockCursor cursor;  // presentations: the place in the chart file
  uint32_t searchFrom;     // presentations: where the search for this chart began
  uint32_t behindChart;    // presentations: just behind this chart's record
  uint16_t chart;          // presentations: the chart's number, 0 for the first
  int16_t textX;           // version-2 charts: where the next text line goes
  int16_t textY;
  uint16_t page;           // several-page charts: the page, 0 for the first
};
static_assert(sizeof(Save) == 28);
static_assert(offsetof(Save, cursor) == 8 && offsetof(Save, searchFrom) == 12 &&
              offsetof(Save, chart) == 20 && offsetof(Save, page) == 26);

struct TransformList {
  uint16_t count;
  SoTransformEntry entry;
};
static_assert(sizeof(TransformList) == 30);

// What a section draws with; a fresh one at each section.
struct Drawing {
  SoPen pen{};
  SoBrush brush{};
  SoLogFont font{};
  uint32_t hatchColor = 0;
  uint32_t secondFill = 0;
  uint16_t outline = 1;
  uint16_t bkMode = kOpaque;
  SoTransformEntry single{};    // kind 1: nothing to undo
  SoTransformEntry group{};     // for the next drawing group
  bool groupTransform = false;  // a transform was read for the next group
  uint32_t groupStart = 0;      // where the open group's records begin
  uint32_t groupLength = 0;
  // Version 2.
  uint8_t bullet = 1;  // draws nothing until record 50 names one
  uint8_t bulletAlign = 1;
  uint16_t symbolAlign = 8;
  uint16_t pointCount = 0;  // of record 12, for record 16
  SoPoint firstPoint{};     // the point buffer's first point
  uint32_t symbolEnd = 0;   // where the open symbol record ends
  uint16_t symbolLength = 0;
};

struct State {
  FileKind kind = kChart3;
  int16_t chartKind = kChart3;  // of the current section; -1 when none
  sf::chart::PlainByteReader plain;
  sf::chart::ChartFileByteReader chartFile;
  sf::chart::ByteSource* source = nullptr;
  uint16_t blockChart = 0;       // the chart the loaded block belongs to
  int32_t pageNames = -1;        // where the page-name table is; -1 when none
  uint16_t rec30[2] = {0, 0};
  int16_t floatScale = 0;
  uint16_t paletteEntries = 64;
  SoVectorHeader header{};
  Drawing draw;
  // The place a read starts at in this section, where the last read
  // stopped, and whether the drawing state is the one a read stopping
  // there leaves.
  Save sectionBegin{};  // the place before the section's announcement
  Save readStart{};
  Save here{};
  bool consistent = true;
  bool replayDue = false;
  bool recordBreak = false;  // inside a break a stop may take effect at
  bool stopPending = false;  // an inner break answered stop
  uint8_t text[1024 + 8];
};

using Doc = sf::Doc<Save, State>;

// ---- reading (through the document's byte source) ----

inline sf::chart::ByteSource& Src(Doc& d) { return *d.state.source; }
inline uint8_t Byte(Doc& d) { return Src(d).Byte(); }
inline uint16_t Word(Doc& d) { return Src(d).Word(); }
inline int16_t SWord(Doc& d) { return Src(d).SignedWord(); }
inline int16_t Skip(Doc& d, int32_t n) { return n > 0 ? Src(d).Skip(static_cast<uint32_t>(n)) : int16_t{0}; }
inline uint32_t Where(Doc& d) { return Src(d).Position(); }
inline bool Ended(Doc& d) { return Src(d).AtEnd(); }

// ---- harvard.cpp ----
// Fresh drawing state for a section.
void ResetDrawing(Doc& d);
// The end of the chart's data: the next chart of a presentation (break 3)
// or the end of the document (break 2).
void EndOfChart(Doc& d);
// The default 64 colours, between the palette's begin and end.
void SendDefaultPalette(Doc& d);

// ---- draw.cpp ----
int16_t ReadChart3(Doc& d);
int16_t ReadChart2(Doc& d);
// A break after which the read may stop (the end of a record); true: stop.
bool RecordBreak(Doc& d);

}  // namespace harvard
