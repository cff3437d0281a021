// Ami Pro documents: the reading state the host keeps, the private data of
// one open document, and the readers every part of the plug-in shares.
//
// A document is text. Its head is a run of sections opened by tag lines
// ("[tag]", "[lay]", "[frm]" ...) whose fields are decimal numbers; the
// line "[edoc]" ends the head, and the text with its markup codes ('<'
// to '>') follows. An index of embedded objects may lie behind the text,
// found through a decimal pointer in the file's last 10 bytes.
//
// The SaveData is the place a read resumes at: the stream position and
// what the text has put in force that the head alone cannot rebuild (the
// page layout and inline ruler as file positions, the indents last sent,
// the paragraph values). Everything else is rebuilt at each read's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/platform.h"
#include "sf/stream.hpp"

namespace ami {

inline constexpr uint16_t kFileIdAmiPro = 1057;
inline constexpr uint16_t kFileIdAmi = 1056;
inline constexpr uint16_t kFileIdProWrite = 1061;

inline constexpr int kStyleSlots = 40;
// A slot beyond the 40 that always holds the empty definition: the style
// of a document whose head defines no "BodyText".
inline constexpr uint8_t kEmptySlot = 40;
inline constexpr uint8_t kNoStyle = 100;  // the style mark: no definition sent
inline constexpr int kRulerStops = 30;
inline constexpr int kMaxRulers = 15;
inline constexpr int kDefaultStops = 20;
inline constexpr int32_t kDefaultLeftEdge = 1440;
inline constexpr int32_t kDefaultRightEdge = 10800;
// The largest table the arrays are made for. A table's cells are also
// limited by the size of its document, so that a few bytes of head cannot
// make a table of mostly empty cells out of proportion to them.
inline constexpr int32_t kMaxTableRows = 4096;
inline constexpr int32_t kMaxTableColumns = 256;
inline constexpr uint32_t kMaxTableCells = 65536;
inline constexpr uint32_t kBytesPerCell = 8;

// SaveData flags.
inline constexpr uint16_t kInlineRuler = 0x10;   // an inline ruler is in force
inline constexpr uint16_t kDefaultRuler = 0x20;  // the default stops are in force
inline constexpr uint16_t kPlainTable = 0x40;    // a table read without its arrays

// What a read owes a table it stopped in (Save::tablePending).
enum Pending : uint8_t {
  kOwesNothing = 0,
  kOwesTableEnd = 1,     // the end of the table (a stop at its last break 19)
  kOwesTableStart = 2,   // its begin, definition and first cell (a stop at the break before it)
  kOwesRowEnd = 3,       // break 19 of a row (a stop at the row's last break 20)
  kOwesLastRowEnd = 4,   // break 19 and then the end of the table
};
inline constexpr uint8_t kPendingLast = kOwesLastRowEnd;

// Save::inCell.
inline constexpr uint8_t kInCell = 1;
inline constexpr uint8_t kInDeeperCell = 2;  // a cell whose text sits one group deeper (tables without arrays)

#pragma pack(push, 1)
struct Save {
  uint32_t position;     // 0: kept by the frame's tell and seek
  uint32_t layoutPos;    // 4: the page layout in force (0 none)
  uint32_t rulerPos;     // 8: the inline ruler in force (0 none)
  uint16_t flags;        // 12
  int32_t firstIndent;   // 14: the indents last sent
  int32_t rightIndent;   // 18
  int32_t leftIndent;    // 22
  uint8_t styleMark;     // 26: slot whose formatting was sent last
  uint8_t tabsPending;   // 27
  uint32_t tableReturn;  // 28: position after the table code being read; 0 outside tables
  uint8_t tablePending;  // 32
  uint16_t tableFrame;   // 33
  uint16_t row;          // 35
  uint16_t column;       // 37
  // The paragraph values in force, which carry into a following paragraph
  // with an explicit style.
  uint8_t align;         // 39
  uint8_t lineRule;      // 40
  int16_t lineHeight;    // 41
  int16_t spaceBefore;   // 43
  int16_t spaceAfter;    // 45
  uint8_t inCell;        // 47: kInCell* : the read is inside a cell's text
  // The frame size of the last picture that took its frame's size; it
  // decides the size of later pictures that have none of their own.
  int16_t pictureWidth;  // 48
  int16_t pictureHeight; // 50
  // The font size in force (half-points; 0: the default 24), which the
  // next read starts with as the read that went on has it.
  uint16_t fontSize;     // 52
};
static_assert(sizeof(Save) == 54);
static_assert(offsetof(Save, align) == 39);
static_assert(offsetof(Save, inCell) == 47);
static_assert(offsetof(Save, fontSize) == 52);

// One entry of the embedded-object index.
struct EmbeddedEntry {
  uint16_t object;
  uint32_t position;  // the entry's line
};
static_assert(sizeof(EmbeddedEntry) == 6);

// One "[frm]" section of the head.
struct FrameRecord {
  uint16_t object;
  uint16_t anchor;
  uint32_t flags;        // kTableFrame, kImageFrame
  uint32_t embeddedPos;  // the frame's embedded-index line; 0 none
  uint32_t framePos;     // the frame's header, or its "[tbl]" for a table frame
  uint32_t imagePos;     // the frame's "[isd]" data; 0 none
  // Where the reading met the table frame's first anchor (the position
  // behind the code); 0 not yet. A table is laid out at that anchor only.
  uint32_t firstAnchor;
};
static_assert(sizeof(FrameRecord) == 24);

inline constexpr uint32_t kTableFrame = 0x100000;
inline constexpr uint32_t kImageFrame = 0x1 | 0x2 | 0x80000;

// Character attributes as bits of one word, by SO_ATTR_* number.
constexpr uint16_t Attr(uint16_t soAttr) { return static_cast<uint16_t>(1u << soAttr); }

struct CharState {
  uint16_t attrs = 0;
  uint16_t size = 24;  // half-points
  uint16_t family = 16;
  char face[33] = {};
};

struct Style {
  int32_t tabPos = 0;  // the style's own tab list; 0 or less: none
  int32_t rightIndent = 0;
  int32_t firstIndent = 0;
  int32_t leftIndent = 0;
  CharState ch;
  int16_t lineHeight = 240;
  int16_t spaceBefore = 0;
  int16_t spaceAfter = 0;
  uint8_t lineRule = SO_SPACING_ATLEAST;
  uint8_t align = SO_ALIGN_LEFT;
  uint16_t numberFlags = 0;
  uint8_t numberKind = 0;
  uint8_t numberChars[3] = {};
  char name[40] = {};
};

struct RulerEntry {
  uint16_t kind = 0;
  int32_t position = 0;
};

struct Ruler {
  uint8_t count = 0;
  RulerEntry stops[kRulerStops];
};

// The fields of a frame header that the plug-in uses.
struct FrameHeader {
  uint32_t flags = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t sides = 0;
  int16_t line = 0;
  uint16_t object = 0;
  uint16_t anchor = 0;
  int16_t keepWidth = 0;
  int16_t keepHeight = 0;
};

// The table arrays, one definition at a time.
struct TableRow {
  int16_t height;
  int16_t gap;
  uint16_t flags;  // 0x1: the height is a minimum
};
static_assert(sizeof(TableRow) == 6);

struct TableCell {
  uint32_t content;  // the cell's text; 0 none
  uint16_t flags;    // 0x40 the text sits one group deeper; 0x80, 0x100 span marks
  uint8_t merge;     // SO_MERGE_*
  uint8_t unused;
  uint16_t border;   // line types: left 0-3, right 4-7, top 8-11, bottom 12-15
};
static_assert(sizeof(TableCell) == 10);
#pragma pack(pop)

// A moveable global block of records, locked while it lives, grown by ten
// records at a time.
struct Block {
  HGLOBAL16 handle = 0;
  uint8_t* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  // False when the block could not grow; the records stored stay.
  bool Append(const void* record, uint32_t size);
  void Free();
  template <class T>
  T Get(uint32_t i) const {
    T v;
    std::memcpy(&v, data + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    return v;
  }
  template <class T>
  void Put(uint32_t i, const T& v) {
    std::memcpy(data + static_cast<size_t>(i) * sizeof(T), &v, sizeof(T));
  }
};

// What a page layout gives: the text area and the first ruler.
struct PageLayout {
  int32_t leftEdge = kDefaultLeftEdge;
  int32_t rightEdge = kDefaultRightEdge;
  bool hasRuler = false;
  Ruler ruler;
};

// What a section of the file at one position gives, kept for the position
// read last (0: nothing kept).
template <class T>
struct HeadCache {
  uint32_t pos = 0;
  T value;
};

struct State {
  uint32_t fileSize = 0;
  Style styles[kStyleSlots + 1];
  int slotsUsed = 0;
  uint8_t bodyText = kEmptySlot;
  uint8_t tableText = kEmptySlot;
  uint8_t current = kEmptySlot;  // the style governing the paragraph
  CharState ch;
  // Page values in force.
  int32_t leftEdge = kDefaultLeftEdge;
  int32_t rightEdge = kDefaultRightEdge;
  Ruler ruler;
  bool alignMark = false;  // a code moved the alignment off left in this paragraph
  uint32_t textStart = 0;
  uint32_t firstLayoutPos = 0;
  // Frames and objects, for the pictures and tables.
  FrameHeader frame;  // the header read last
  bool frameStored = false;  // and its record is the last of the list
  Block frames;       // FrameRecord
  Block embedded;     // EmbeddedEntry
  uint16_t maxRows = 0;
  uint16_t maxColumns = 0;
  uint32_t maxCells = 0;
  bool memoryLost = false;      // an allocation failed: SO_ERROR_NOMEMORY is owed
  bool memoryReported = false;  // and was reported (once a document)
  // The table arrays (allocated by the section start) and the definition
  // they hold.
  struct {
    HGLOBAL16 rowHandle = 0, columnHandle = 0, cellHandle = 0;
    TableRow* rows = nullptr;
    int16_t* widths = nullptr;
    TableCell* cells = nullptr;
    bool tried = false;  // allocated once a document; a failure stays
    bool ok = false;
    uint32_t loaded = 0;  // frame index + 1 of the definition held; 0 none
    int32_t rowCount = 0, columnCount = 0;
  } table;
  // What reading the head again would give, kept so that a read start or
  // a repeated code does not seek into the head each time.
  HeadCache<PageLayout> layoutCache;
  HeadCache<Ruler> rulerCache;
  // Style names looked for in the head and not found.
  static constexpr int kAbsentNames = 16;
  char absent[kAbsentNames][40] = {};
  int absentNext = 0;
  // The layout name "<:p" looked for last and where its layout is (0: none).
  char lastLayoutName[15] = {};
  uint32_t lastLayoutPos = 0;
  bool lastLayoutKnown = false;
};

using Doc = sf::Doc<Save, State>;

inline uint32_t MaxTableCells(const State& st) {
  const uint32_t bySize = st.fileSize / kBytesPerCell;
  return bySize < kMaxTableCells ? bySize : kMaxTableCells;
}
using Stream = sf::FilterStream;

// ---- readers (readers.cpp) ----

// The tags of the head, by index; kNoTag when a line is none of them.
enum Tag : int {
  kTagTag = 0, kTagFnt, kTagAlgn, kTagLay, kTagRght, kTagLft, kTagTxt, kTagElay,
  kTagFrmlay, kTagNfmt, kTagFrm, kTagTbl, kTagE, kTagW, kTagData, kTagTble,
  kTagEdoc, kTagHrght, kTagFrght, kTagHlft, kTagFlft, kTagSpc, kTagH, kTagIsd,
  kNoTag
};

// Undoes the last byte read: the next read gives it again (at the end of
// the data the next read is at the end again).
inline void StepBack(Stream* s) { sf::FilterStreamSeek(s, -1, HOSTSEEK_CUR); }
inline int GetByte(Stream* s) { return sf::FilterStreamGetByte(s); }
inline uint32_t Tell(const Stream* s) { return sf::FilterStreamTell(s); }
inline void SeekTo(Stream* s, uint32_t pos) { sf::FilterStreamSeek(s, static_cast<int32_t>(pos), HOSTSEEK_SET); }

// Bytes up to a carriage return, then one more (the line feed); tabs are
// dropped, at most length - 1 kept, zero-terminated. False when the data
// ends before the carriage return.
bool ReadLine(Stream* s, char* buffer, size_t length);
int FindTag(const char* line);
// Decimal fields. `ended` (optional) is set when the field met a '[' or
// the end of the data (the value is then -1).
int16_t ReadNumber(Stream* s, bool* ended = nullptr);
int16_t ReadNumberKeepNewline(Stream* s, bool* ended = nullptr);
int32_t ReadLongNumber(Stream* s, bool* ended = nullptr);
// A character of a field that may be written as a code ("<*x>" and the like).
uint8_t ReadCodedChar(Stream* s);
// Skips to the end of n nested code groups whose opening '<' has been read.
void SkipGroups(Stream* s, int32_t n);
// Reads up to a '[' and steps back over it (or to the end of the data).
void SkipToTag(Stream* s);
// Reads up to a line feed (or the end of the data).
void SkipLine(Stream* s);
// Reads up to the code's closing '>' (or the end of the data).
void SkipCode(Stream* s);
// The name on the rest of a line: bytes 0x21 to 0x7E, at most size - 1,
// up to the line feed.
void ReadNameLine(Stream* s, char* name, size_t size);

// ---- head (head.cpp) ----
int16_t OpenDocument(Doc& d, uint16_t fileId);
void CloseDocument(Doc& d);
void ReadFrameHeader(Doc& d);
void AddFrame(Doc& d);

// ---- styles, layouts, rulers (styles.cpp) ----
void ResetStyles(State& st);
void ReadStyleDefinition(Doc& d, const char* name);
void SendCharFormat(Doc& d, uint8_t slot);
void AllAttributesOff(Doc& d);
void ApplyDefaultStyle(Doc& d);
void SwitchStyle(Doc& d);
// Reads the page layout at the stream's position into the page values; the
// ruler only when neither an inline nor the default ruler is in force (and
// always, clearing the default ruler, when `replacesDefault`).
void ReadPageLayout(Doc& d, bool replacesDefault);
void LoadPageLayoutAt(Doc& d, uint32_t pos, bool replacesDefault);
bool FindPageLayout(Doc& d, const char* name);
void SendRuler(Doc& d);
void SendPageValues(Doc& d);
void ReadInlineRuler(Doc& d, bool send);
void LoadInlineRulerAt(Doc& d, uint32_t pos, bool send);
void SetDefaultRuler(State& st);
void SendDefaultRuler(Doc& d);
void SendSpacing(Doc& d);
bool SameName(const char* a, const char* b);
// At most size - 1 characters, zero-terminated.
void CopyName(char* to, size_t size, const char* from);

// ---- pictures (picture.cpp) ----
// At an "[isd]" section of the open.
void NoteImageData(Doc& d);
// "<:A" n: the picture of the first frame anchored as n, if any.
void SendPicture(Doc& d, uint16_t anchor);

// ---- tables (table.cpp) ----
// A frame's or a cell's line type (1 to 12; any other: none).
SoBorder LineBorder(int type);
// Reports SO_ERROR_NOMEMORY once a document when an allocation failed.
void ReportLostMemory(Doc& d);
void AllocateTableArrays(Doc& d);
void FreeTableArrays(State& st);
// The frame index of the table anchored as n by the code that ends at
// `pos`; -1 none. A frame is laid out at the first of its anchors that the
// reading meets; the later ones do nothing, so that a few bytes of text
// cannot lay out one table again and again.
int FindTableFrame(State& st, uint16_t anchor, uint32_t pos);
bool InsideTable(const Save& sv);
// Each of these answers true when the host stopped the read at a break.
bool StartTable(Doc& d, int frame, bool paragraphHasContent);
// The read start's table steps: what a stop owed, and the way back into
// the cell or to the next cell with text.
bool ResumeTable(Doc& d, bool owedOnly);
// A single '>' inside a table. `left` is set when the table ended and the
// read goes on after it.
bool EndCell(Doc& d, bool* left);
// The text ends inside a table.
void CloseTableAtEnd(Doc& d);
// A cell's text that is a number: 1 when it was sent (or the data ended),
// 0 when it is ordinary text (read from its second character on).
int FormatNumberCell(Doc& d);
// Restored table fields that cannot belong to this document are dropped.
void ValidateTablePlace(Doc& d);

// ---- text (text.cpp) ----
int16_t ReadText(Doc& d);

}  // namespace ami
