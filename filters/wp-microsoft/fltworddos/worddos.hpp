// Word for DOS 4, 5 and 6 and Windows Write documents: the shared layout,
// the per-document state and the parts of the reader.
//
// A document is a 128-byte header, the text from byte 128, then 128-byte
// pages: character property pages, paragraph property pages, the footnote
// table, the section table, the font table and the summary. Each property
// page lists runs (end position and property offset) over the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/platform.h"

namespace worddos {

enum class Variant : uint8_t { Word4 = 0, Write = 1, Word5 = 2, Word6 = 3 };

inline constexpr uint32_t kPageSize = 128;
inline constexpr uint32_t kBlockSize = 1024;
inline constexpr uint32_t kTextStart = 128;
inline constexpr uint32_t kNever = 0xFFFFFFFFu;
inline constexpr int kMaxRuns = 20;
inline constexpr int kStyleCount = 128;
inline constexpr int kEntryMapSize = 126;
inline constexpr int kMaxCells = 50;
inline constexpr int kCollectSize = 68;
inline constexpr int kNameSize = 256;
inline constexpr int32_t kNotDecoded = -1;  // no paragraph property decoded yet
inline constexpr uint8_t kDefaultStyle = 30;
inline constexpr int32_t kLeftMargin = 1440;
inline constexpr int32_t kRightEdge = 1440 + 8640;

#pragma pack(push, 1)
// Everything needed to resume reading.
struct Save {
  uint32_t blockPos;      // file offset of the current text block
  uint32_t sectionPos;    // file offset of the current section table entry, 0 without a table
  uint16_t charPage;      // current character property page
  uint16_t paraPage;      // current paragraph property page
  uint16_t resumeOffset;  // where reading resumes, from blockPos
  uint16_t rowPending;    // a row break still owes its table end
  uint16_t summaryDone;   // the summary has been sent, or must not be
};
#pragma pack(pop)
static_assert(sizeof(Save) == 18);
static_assert(offsetof(Save, sectionPos) == 4);
static_assert(offsetof(Save, charPage) == 8);
static_assert(offsetof(Save, paraPage) == 10);
static_assert(offsetof(Save, resumeOffset) == 12);
static_assert(offsetof(Save, rowPending) == 14);
static_assert(offsetof(Save, summaryDone) == 16);

// One property page in memory and the run that holds the position.
struct RunPage {
  uint16_t loaded = 0;  // page number held; 0 = none (page 0 is the header)
  uint8_t count = 0;    // runs on the page, at most kMaxRuns
  uint8_t index = 0;    // the current run
  bool none = true;     // no run covers the position: the defaults apply
  uint8_t bytes[kPageSize] = {};
};

enum PropKind { kCharProp = 0, kParaProp = 1 };

// Where a style's two properties lie in the style sheet, and where they
// were loaded to in the pool.
struct StyleSlot {
  uint32_t pos[2];      // file position of the length byte, 0 = none
  uint8_t pending[2];   // length still to be loaded
  uint8_t length[2];    // length once loaded
  uint16_t at[2];       // offset of the loaded length byte in the pool
  bool loaded[2];
};

struct StylePool {
  HGLOBAL16 handle = 0;
  uint8_t* data = nullptr;
  uint32_t used = 0;
  uint32_t size = 0;
};

// A property as decoded: the run's own bytes, then its style's beyond them.
struct Property {
  uint8_t b[kPageSize] = {};
  int len = 0;
};

// The character attributes in the order their changes are sent.
inline constexpr uint16_t kAttrOrder[] = {
    SO_ATTR_HIDDEN,          SO_ATTR_BOLD, SO_ATTR_ITALIC,    SO_ATTR_STRIKEOUT, SO_ATTR_UNDERLINE,
    SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_CAPS, SO_ATTR_SMALLCAPS, SO_ATTR_SUBSCRIPT, SO_ATTR_SUPERSCRIPT,
};
// A read's start sends nothing by itself: its first paragraph and run send
// what they need (format.cpp).
inline constexpr sf::FormatOrder kFormatOrder{kAttrOrder, {}, {}};

struct CharState {
  uint16_t font = 0;
  uint16_t size = 24;
  uint32_t attrs = 0;  // sf::AttrBit of each attribute on
  bool special = false;
};

// The paragraph as the table and the style need it; its format is in the
// formatting in force (State::fmt).
struct ParaState {
  uint8_t style = 0;
  bool inTable = false, cellEnd = false, hadTabs = false;
  uint16_t place = 0;
  int16_t rowHeight = 0;
  int32_t lastOffset = kNotDecoded;  // page and offset of the property decoded last
};

struct Row {
  int16_t left = 0;
  uint16_t gap = 0;
  uint16_t align = SO_ALIGN_LEFT;
  uint16_t cells = 0;
  uint16_t width[kMaxCells] = {};
  uint8_t byte18[kMaxCells] = {};
  uint8_t flags[kMaxCells] = {};
  uint8_t widths[kMaxCells] = {};
  uint16_t colours[kMaxCells] = {};
};

struct Header {
  uint32_t textEndRaw = 0;
  uint16_t firstParaPage = 0;  // 18
  uint16_t footnotePage = 0;   // 20
  uint16_t afterFootnotes = 0; // 22
  uint16_t sectionPage = 0;    // 24
  uint16_t sectionEnd = 0;     // 26
  uint16_t page28 = 0;         // summary (Word) or font table (Write)
  uint16_t page96 = 0;         // Write: end of the font table
  uint16_t page120 = 0;        // Word 6: the page before the font table
  char styleName[64] = {};
};

// ---- the runs a read visits, for rebuilding a table row ----

struct RunRef {
  uint16_t page;
  uint8_t index;
};

constexpr int kMaxReplay = 200;

// The runs a read from the text's start visits before a position, in the
// order it visits them; the last kMaxReplay are kept.
struct ReadRuns {
  RunRef ring[kMaxReplay] = {};
  int count = 0;               // runs visited, of which the last kMaxReplay are in ring
  bool holdsPosition = false;  // the last one goes on past the position

  RunRef At(int i) const { return ring[i % kMaxReplay]; }
};

// How far that walk has gone in this open document, so that reads that move
// forward go on from there instead of walking from the text's start again.
struct RunWalk {
  bool started = false;
  bool pastLast = false;  // from `at` no run follows: the defaults apply
  uint32_t at = 0;        // the end of the last run visited
  uint32_t lastFrom = 0;  // where the walk stood before it visited that run
  uint16_t page = 0;
  RunPage walk;
  ReadRuns runs;
};

struct State {
  Variant variant = Variant::Word4;
  bool fontTable = false;
  Header h;
  uint32_t fileSize = 0;
  uint32_t textEnd = kTextStart;
  uint32_t mainTextEnd = kTextStart;
  uint32_t nextSection = kNever;
  uint32_t sectionProp = 0;
  uint16_t firstCharPage = 1, charLimit = 1;  // character pages [first, limit)
  uint16_t firstParaPage = 1, paraLimit = 1;  // paragraph pages [first, limit)
  RunPage charRuns, paraRuns;
  RunWalk runWalk;  // see RunsBefore
  uint8_t block[kBlockSize] = {};
  uint32_t blockGot = 0;
  StyleSlot slots[kStyleCount] = {};
  uint8_t entryMap[kEntryMapSize] = {};
  StylePool pool;
  HostFile* styleFile = nullptr;  // the style sheet, read with positioned reads
  // A style's properties could not be loaded for want of memory: the style
  // counts as having none, and the loss is reported once (see ReportLoss).
  enum class Loss : uint8_t { None, Unreported, Reported } styleLoss = Loss::None;
  sf::Formatting fmt{kFormatOrder};  // what the host has been sent
  CharState chr;
  ParaState para;
  Row row;
  bool force = false;
  bool replaying = false;      // a table row is being rebuilt, without output
  bool tableStepDone = false;  // the next paragraph decode already counts in its row
  uint8_t collect[kCollectSize] = {};
  uint8_t collected = 0;
};

using Doc = sf::Doc<Save, State>;

// ---- little-endian values in a buffer ----
inline uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---- document.cpp ----
// Reads n bytes at a file position; what is not delivered is zero. The count read.
uint16_t ReadAt(HostFile* file, uint32_t pos, uint8_t* buffer, uint16_t n);
HostFile* DocFile(const Doc& d);
int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info);
void Close(Doc& d);
void ClampSave(Doc& d);
// Moves a page's cursor to the run that holds pos; updates the saved page.
void FindRun(Doc& d, RunPage& rp, uint16_t& savedPage, uint16_t first, uint16_t limit,
             uint32_t pos);
void FindCharRun(Doc& d, uint32_t pos);
void FindParaRun(Doc& d, uint32_t pos);
void LoadPage(Doc& d, RunPage& rp, uint16_t page);
inline uint32_t RunEnd(const RunPage& rp) {
  return rp.none ? kNever : Dword(rp.bytes + 4 + 6 * rp.index);
}
inline int32_t RunPropertyOffset(const RunPage& rp) {
  return rp.none ? -1 : static_cast<int16_t>(Word(rp.bytes + 8 + 6 * rp.index));
}
// The run's own property; false when it has none.
bool OwnProperty(const RunPage& rp, Property& p);
void ReadSectionEntry(Doc& d);
bool AdvanceSection(Doc& d);

// ---- stylesheet.cpp ----
void OpenStyleSheet(Doc& d);
void FreeStyleSheet(Doc& d);
// Loads what is pending of a style; the property of the asked kind as a
// length and bytes, or null when the style has none.
const uint8_t* StyleProperty(Doc& d, unsigned code, PropKind kind, int& length);
// Appends the style's bytes beyond the property's own length.
void MergeStyle(Doc& d, Property& p, unsigned code, PropKind kind);
// Reports a style lost for want of memory, once per document, where the
// host sees the output (not while a row is rebuilt).
void ReportLoss(Doc& d);
int16_t Section(Doc& d);

// ---- read.cpp (and text.hpp for the parts of the read) ----
int16_t Read(Doc& d);

}  // namespace worddos
