// Presentations: a record file of pages, master pages (page templates),
// palettes, stored blocks (bullet symbols) and drawing objects. Every page
// is one vector drawing section.
//
//   Open      checks the header, puts the stream at the first record
//   Section   pre-scans from the record that ended the previous page up to
//             and including this page's record (setup, palettes, master
//             pages, stored blocks, styles), sends the palette and header
//   Read      the page's master page (and its master first), then the
//             page's drawing records up to the next page or master page
//             record, which it steps back onto before the section break
//   Tell      the frame's: the stream position in the SaveData
//   Seek      the stream to the place, and the section read again silently
//             up to it before the next read (pens, brushes, the segment
//             table, the colour tables and the tables of master pages and
//             stored blocks live outside the SaveData)
//
// The SaveData is a byte layout of 57 bytes with fields at odd offsets,
// reached through the little-endian accessors below.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart.hpp"
#include "sf/frame.hpp"

namespace freelance {

constexpr uint16_t kFileFreelance = 1526;

// ---- the SaveData ----

struct FlSave {
  uint8_t b[57];
};
static_assert(sizeof(FlSave) == 57);

// Offsets of its fields.
namespace at {
constexpr int kPosition = 0;        // 32: the stream position
constexpr int kMasterDue = 4;       // 16: the page's master page still to be drawn
constexpr int kMasterUnplaced = 6;  // 16: the master page not yet positioned
constexpr int kAfterPage = 8;       // 32: just after the page record
constexpr int kContinued = 12;      // 16: 0, 63 a path, 64 a text block
constexpr int kPointsSent = 14;     // 16: points of the current segment sent
constexpr int kSegments = 16;       // 16: segments of the current path
constexpr int kSegment = 18;        // 16: the current segment
constexpr int kReadCount = 20;      // 32: bytes of the current record read
constexpr int kInChart = 24;        // 8
constexpr int kTextFrames = 25;     // 8: text blocks get a visible frame
constexpr int kXformOpen = 26;      // 8
constexpr int kBlockReplay = 27;    // 16: a stored block is replayed
constexpr int kNestedReplay = 29;   // 16: a nested master page is replayed
constexpr int kPathData = 31;       // 32: data position of the current path
constexpr int kPageMaster = 35;     // 16: the page's master page number (-1 none)
constexpr int kTextData = 37;       // 32
constexpr int kChartPending = 41;   // 16: -1 none
constexpr int kLevel = 43;          // 16
constexpr int kTextResume = 45;     // 16
constexpr int kTextWindow = 47;     // 16
constexpr int kRecordLength = 49;   // 16: length of the current record
constexpr int kRecordCont = 51;     // 16: its continuation flag
constexpr int kLastX = 53;          // 16: the last point sent
constexpr int kLastY = 55;          // 16
}  // namespace at

inline uint16_t U16(const FlSave& s, int off) {
  return static_cast<uint16_t>(s.b[off] | (s.b[off + 1] << 8));
}
inline int16_t S16(const FlSave& s, int off) { return static_cast<int16_t>(U16(s, off)); }
inline uint32_t U32(const FlSave& s, int off) {
  return U16(s, off) | (static_cast<uint32_t>(U16(s, off + 2)) << 16);
}
inline void Put16(FlSave& s, int off, uint16_t v) {
  s.b[off] = static_cast<uint8_t>(v);
  s.b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(FlSave& s, int off, uint32_t v) {
  Put16(s, off, static_cast<uint16_t>(v));
  Put16(s, off + 2, static_cast<uint16_t>(v >> 16));
}

// ---- the rest of the per-document data ----

constexpr int kMaxMasters = 12;
constexpr int kMaxBlocks = 15;
constexpr uint16_t kPointsPerCall = 128;

struct StoredBlock {
  uint32_t start;  // the record header of its first record
  int16_t minX, maxY, maxX, minY;
};

struct Segment {
  uint16_t points;  // points to send (the joint point not counted)
  bool bezier;
};

// What a page's drawing starts from and what the objects change.
struct DrawState {
  SoPen pen{};
  SoBrush brush{};
  SoLogFont font{};
  SoGroupStart pathGroup{};
  uint32_t textColor = 0;
  bool wide = false;  // 32-bit coordinates in the current object
};

// The record being read: its continuation flag, length and where its data
// began; the read count is in the SaveData.
struct RecordState {
  uint16_t type = 0;
  uint16_t length = 0;
  bool cont = false;
  uint32_t dataStart = 0;
};

// A text block being read, and the text state that carries over from one
// block to the next (outline counters, bullet, colour, alignment).
struct TextState {
  // The block.
  bool rotated = false;
  uint16_t frameWord = 0;  // the low word of L
  int16_t angle = 0;
  uint16_t length = 0;     // T
  SoRect box{};            // minimum x, maximum y, maximum x, minimum y
  SoPoint pivot{};
  // The window over the text and where the next one begins.
  uint8_t window[1024];
  uint16_t windowStart = 0;
  uint16_t windowLength = 0;
  uint16_t offset = 0;  // the next byte of the text to interpret
  uint32_t afterWindow = 0;
  RecordState afterWindowRecord;
  uint32_t textEnd = 0;  // the record's end once the text was read
  RecordState textEndRecord;
  // The run: a count word, then up to 1022 characters.
  uint8_t run[1024];
  uint16_t runCount = 0;
  // Interpretation.
  bool inCommand = false;
  uint8_t attrStep = 0;  // 0 none, 1 group letter, 2 attribute letter, 3 up to '=', 4 the value
  char attrGroup = 0, attrName = 0;
  char value[80];
  uint16_t valueLength = 0;
  char token[8];
  uint8_t tokenLength = 0;
  bool firstAttr = true;
  bool paraStart = true;
  bool stylePending = false;
  bool fontChanged = false;
  bool colourLocked = false;
  int16_t commandLevel = 0;
  // Carried over.
  std::array<uint8_t, 4> counters{};
  uint8_t bulletKind = 0;
  int16_t bulletSize = 0;
  uint32_t bulletColour = 0;
  uint16_t align = 1;
  int16_t ip = 0, indentFirst = 0, pr = 0, pl = 0, ll = 0;
  std::array<uint16_t, 10> levelStyles{};
};

// The style records after the style count, read once: for each style
// number its first record's place among them and its entries, each
// attribute once with the last value it is given there (applying a style
// only assigns).
struct StyleEntry {
  char group, name;
  std::string value;
};
struct Style {
  uint32_t index;
  std::vector<StyleEntry> entries;
};

struct FlState {
  sf::FilterStream* fs = nullptr;
  uint32_t fileSize = 0;
  SoVectorHeader header{};
  DrawState draw;
  RecordState rec;

  // Gathered by the pre-scans of the pages read so far.
  bool haveSetup = false;
  int16_t left = 0, bottom = 0, right = 0, top = 0;
  uint16_t unitsPerInch = 1440;
  uint32_t sum6 = 0;
  uint32_t first6 = 0;
  bool have6 = false;
  std::vector<uint32_t> seen6;  // starts of the type-6 records counted
  uint16_t paletteEntries = 40;
  uint32_t after29 = 0;
  bool have29 = false;
  uint16_t styles = 0;
  std::array<uint32_t, kMaxMasters> masters{};
  uint16_t masterCount = 0;
  std::array<StoredBlock, kMaxBlocks> blocks{};
  uint16_t blockCount = 0;
  bool inBlockList = false;
  int16_t blockDepth = 0;
  bool blockOpen = false;      // a grouped block has begun
  bool blockExtentSet = false;
  uint32_t blockStart = 0;
  uint32_t background = 0;     // the page's background colour index
  std::array<uint8_t, 64> colorTable{};
  std::array<uint8_t, 18> schemeMap{};

  // The current path.
  std::vector<Segment> segments;
  bool pathClosed = false;
  SoPoint joint{};
  bool jointDue = false;
  uint32_t pointBytesLeft = 0;  // what the record and its continuations still hold

  TextState text;
  ChartState chart;
  bool stylesRead = false;
  std::unordered_map<uint16_t, Style> styleTable;
  // Records a page's stored-block bullets may still replay (a page of many
  // bullets on a large block draws each no more than the data allows).
  uint32_t replayBudget = 0;
  // The stored-block replay's end bound (0 none).
  uint32_t blockBound = 0;

  // The master pages being drawn (a chain that returns to one stops).
  std::array<uint16_t, kMaxMasters + 1> chain{};
  uint16_t chainDepth = 0;

  // Returns: the SaveData and drawing state the page's read began with,
  // the place of the last break, and a place waiting for its replay.
  // The drawing and text state each page began with the first time it was
  // announced (by the position its announcement began from), so that a page
  // announced again at a return begins as it did.
  struct PageStart {
    uint32_t begin;
    DrawState draw;
    TextState text;
  };
  std::vector<PageStart> pageStarts;
  FlSave sectionBegin{};  // the SaveData the section's announcement began from
  FlSave sectionSave{};
  DrawState sectionDraw;
  TextState sectionText;
  FlSave here{};
  bool consistent = false;
  bool replayDue = false;
};

using Doc = sf::Doc<FlSave, FlState>;

// ---- record primitives (records.cpp) ----

int GetC(Doc& d);
uint16_t GetInt(Doc& d);
uint32_t GetLong(Doc& d);
uint32_t Tell(Doc& d);
int16_t SeekTo(Doc& d, uint32_t position);
int16_t SeekBy(Doc& d, int32_t offset);
void Skip(Doc& d, uint32_t count);
void AddCount(Doc& d, uint32_t n);
// One point of an object, 32-bit coordinates when the width flag is set.
SoPoint ReadRecordPoint(Doc& d);
// The next record's header: type (continuation flag apart), length.
uint16_t ReadRecordHeader(Doc& d);
void SkipRecord(Doc& d);
uint32_t RecordEnd(const Doc& d);

// ---- colours and attributes (records.cpp) ----

uint32_t IndexColor(const Doc& d, uint32_t index);
void ReadPen(Doc& d);
void ReadBrush(Doc& d);
void SendPen(Doc& d);
void SendBrush(Doc& d);
bool Replaying(const Doc& d);

// ---- the page (page.cpp) ----

void ResetDrawAttributes(Doc& d);
void PrescanPage(Doc& d);
void SendPalette(Doc& d);

// ---- the drawing (draw.cpp) ----

int16_t ReadPage(Doc& d);
// A break that stops; the place after it is noted first.
bool Break(Doc& d, uint16_t code);

// ---- text blocks (text.cpp) ----

int16_t DrawTextBlock(Doc& d, bool first);
bool IsPlaceholderText(Doc& d);
void ApplyTextStyle(Doc& d, uint16_t style, bool colourLocked);
// The objects of the stored blocks that bullets draw (draw.cpp).
int16_t ReplayStoredBlock(Doc& d, uint16_t block);
// Data of the record and its continuation records.
int DataByte(Doc& d);
uint16_t DataWord(Doc& d);
SoPoint DataPoint(Doc& d);
bool ReadColourOverride(Doc& d);

// ---- charts (chart.cpp, chartdraw.cpp) ----

// The start record clears the chart state; an item record (sub-type 20 or
// 30) is read into it; the end record draws the chart (1 when a break
// stopped, the chart then pending in +41).
void StartChart(Doc& d);
int16_t ChartRecord(Doc& d);
int16_t EndChart(Doc& d);
int16_t ChartData(Doc& d, uint16_t count, uint16_t item);
// One stored double as a scaled integer: truncated, times 128 or divided
// by 128 as the value scale says; magnitudes from 2^31 saturate, values
// of 2^32 or more (and infinities, NaNs and denormals) read 0.
int32_t ReadChartValue(Doc& d);
// The value with the scale undone as decimal text; its length.
size_t SendValueText(const Doc& d, int32_t value, char* buffer);
void PrepareLegendEntries(Doc& d);
int16_t SetupChartArea(Doc& d);
int16_t ChartDone(Doc& d);
// The alignment of a pie label by the slice's middle angle.
int16_t MidAngleAlign(int32_t mid);

Doc* DocOf(uint16_t inst);

}  // namespace freelance
