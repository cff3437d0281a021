// WordPerfect 5.0, 5.1 and 5.1 Japan documents as one text section.
//
// A document is a 16-byte header (the document area's offset at 4, the
// encryption word at 12), a prefix of index blocks and packets from 16 on
// (summary, font list and names, initial codes, graphics, numbered names)
// and the document area: a stream of byte codes. 0x20 to 0x7F are text
// (0x2D a hard hyphen), 0x00 to 0x1F and 0x80 to 0xBF single-byte codes,
// 0xC0 to 0xC7 fixed-length functions (code, data, code again) and 0xD0 to
// 0xFF variable-length functions (code, subfunction, 16-bit length L, then
// L bytes ending in the length again and the code).
//
// Where a read is (all of it in the SaveData, so that a return to a place
// reads on exactly as a read straight through would):
//
//   open ──► position = document area, stretch mode 0, begun 0
//     │ the first read (Read::Begin): the summary; initial codes found
//     ▼
//   stretch mode 2: position = initial codes, resume position = document
//     │ area, stretch bytes left = their length; every code counts down
//     │ (ReadLoop::CountDown); at 0, or when a function crosses the end
//     │ (reported once as bad data), ReadLoop::EndStretch seeks to the
//     ▼ resume position
//   stretch mode 0: the document area until the end of the data
//
// Pending bits carry what a stopped break still owes to the next read
// (Read::SendPending): 2 a page break, 4 a soft page break (set around the
// paragraph end of code 0x8C), 1 a table end. Table work that a stop left
// unfinished is owed as a sequence and its next step (tables.cpp), and
// done first by the next read.
//
// Note text (0xD9 subfunction 2) is read in place as a sub-document: the
// format state outside it is copied to State::outer, and stretch mode 1
// counts down the note's bytes; at 0 the copy comes back. A return to a
// place inside a note (Seek) rebuilds that copy by reading the section
// again silently up to the place (reader.cpp, ReadLoop::Rebuild).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"

namespace wp5 {

#pragma pack(push, 1)
// One table column: its width and defaults, and what the current row gives
// the cell in it.
struct ColumnRecord {
  uint16_t width;
  uint8_t shading;       // 0-255
  uint8_t rowSpan;       // bits 0-5: rows the current cell still spans
  uint8_t columnSpan;    // bits 0-5: columns spanned; bit 7: joined with the cell above
  uint8_t previousSpan;  // the column span of the row before
  uint16_t attributes;   // bit n: attribute n
  uint8_t justification;
  SoBorder top;
  SoBorder left;
  SoBorder bottom;
  SoBorder right;
  uint8_t unused;
};

// The format state the host copies out and back (1452 bytes). Twips unless
// said otherwise.
struct Save {
  uint32_t position;        // kept by the default tell and seek
  uint32_t resumePosition;  // the document area while the initial codes are read
  int32_t pageWidth;        // right edge given to SOSETMARGINS
  int32_t leftMargin;
  uint8_t lineRule;
  uint8_t begun;  // 0 until the first read of the section began
  uint16_t figureBorders;
  uint16_t userBoxBorders;
  uint16_t lineHeight;
  uint16_t lineSpacing;  // 256ths of a line
  int32_t indentBase;
  int32_t leftIndent;
  int32_t firstIndent;
  int32_t rightIndent;
  uint16_t subdocKind;
  uint16_t subdocDetail;
  uint8_t alignment;
  uint8_t savedAlignment;
  uint8_t lineHasText;
  uint8_t inTable;
  uint8_t stretchMode;  // kStretch*
  uint8_t decimalChar;
  uint16_t stretchLeft;
  uint8_t codeAttrs;  // attributes switched on by attribute codes
  uint8_t fontAttrs;  // attributes the current font implies
  uint8_t baseSize;   // half-points, 0 unknown
  uint8_t fontNumber;
  uint8_t sizeAttrs;
  uint8_t underlineMode;  // 1 continuous, 0 words only
  int32_t tabSetPosition;
  uint16_t topMargin;
  uint8_t pending;  // kPending*
  uint8_t tableShading;
  uint16_t rowsSoFar;
  uint16_t tableColumns;  // at most 32
  uint16_t spanLeft;
  uint16_t tableLeftEdge;
  ColumnRecord columns[32];
  uint16_t rowHeight;
  uint16_t rowHeightRule;
  uint16_t cellGap;
  uint16_t tableAlign;
  uint16_t cellAttrs;
  uint16_t cellJustification;
  // 1 once a function crossing the end of a counted stretch was reported.
  uint8_t stretchDamageReported;
  // Table work a stop at one of its breaks left owed (tables.cpp): which
  // sequence, its next step, and where its function begins in the file.
  uint8_t owedSequence;
  uint8_t owedStep;
  uint8_t tableOpen;     // 1 while a table begun has not ended
  uint8_t cellFormatOn;  // the current cell's attributes and alignment are sent
  uint8_t unused;
  uint16_t cellIndex;
  uint32_t owedFunction;
  uint8_t reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(Save) == 1452);
static_assert(offsetof(Save, stretchLeft) == 52);
static_assert(offsetof(Save, columns) == 76);
static_assert(offsetof(Save, cellJustification) == 1430);
static_assert(sizeof(ColumnRecord) == 42);

inline constexpr uint8_t kStretchNone = 0;
inline constexpr uint8_t kStretchNote = 1;
inline constexpr uint8_t kStretchInitialCodes = 2;

inline constexpr uint8_t kPendingTableEnd = 1;
inline constexpr uint8_t kPendingPageBreak = 2;
inline constexpr uint8_t kPendingSoftPageBreak = 4;

// A global block of the platform, freed with its owner.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }

  // False when the block cannot be had (nothing is then held).
  bool Allocate(uint32_t bytes);
  void Free();
  uint8_t* data() const { return data_; }
  bool held() const { return handle_ != 0; }

 private:
  HGLOBAL16 handle_ = 0;
  uint8_t* data_ = nullptr;
};

struct TabStop {
  uint16_t type;
  uint16_t alignChar;
  uint16_t leaderChar;
  int32_t position;
};

// A table code (0xDC, 0xDD) as read, before what it does is done; read
// again from the file when a stop left its work owed.
struct TableCode {
  uint32_t at = 0;  // file position of its code byte
  uint8_t code = 0;
  uint8_t sub = 0;
  // cell start
  uint8_t flags = 0;
  uint8_t column = 0;
  uint8_t columnSpan = 0;
  uint8_t rowSpan = 0;
  uint16_t attributes = 0;
  uint16_t justification = 0;
  // row start: the height and the borders and shading of its first cells
  uint16_t heightRule = 0;
  uint16_t height = 0;
  uint8_t described = 0;  // cells given by descriptors, at most 32
  std::array<uint8_t, 32> edges{};
  std::array<uint8_t, 32> sides{};
};

// A tab set as the file holds it (0xD0 subfunction 4), kept so that a
// read's start need not read it again.
struct RawTabSet {
  int32_t from = 0;  // its file position; 0 none
  bool absolute = false;
  uint16_t offset = 0;
  std::array<uint16_t, 40> positions{};
  std::array<uint8_t, 20> types{};
};

// Everything of one document that is not in the SaveData.
struct State {
  // The code page's three entries, decided at open.
  uint8_t set1At178 = 0xAA;
  uint8_t set1At179 = 0xBA;
  uint8_t set8At25 = 0xB5;

  uint32_t fileSize = 0;
  bool hasSummary = false;
  uint32_t summaryOffset = 0;
  uint16_t summaryLength = 0;
  bool hasInitialCodes = false;
  uint32_t initialCodesOffset = 0;
  uint16_t initialCodesLength = 0;
  // From the first font entry; 0 when there is none.
  uint8_t firstFontSize = 0;

  // Offsets of the graphics' data: graphicsCount + 1 uint32 entries.
  GlobalBlock graphics;
  uint16_t graphicsCount = 0;
  // Numbered names: per entry int32 data offset, int32 data length, word number.
  GlobalBlock numberedNames;
  uint16_t numberedNameCount = 0;

  std::array<TabStop, 40> tabs{};
  // The format state outside the note being read.
  Save outer{};
  // The SaveData as the section began (for the silent replay).
  Save sectionStart{};
  bool returned = false;  // a seek to a place came since the last read
  TableCode tableCode;
  bool tableCodeRead = false;  // tableCode holds the code at tableCode.at, read whole
  RawTabSet rawTabs;
  bool resetAlignment = false;
  bool absoluteTabs = false;
  bool tabsSent = false;
  int32_t horizontal = 0;  // estimated, twips from the line start
};

using Doc = sf::Doc<Save, State>;

inline constexpr uint16_t kFileId50 = 1005;
inline constexpr uint16_t kFileId51 = 1038;
inline constexpr uint16_t kFileIdJapan = 1083;

// Units of 1200ths of an inch as twips, truncating toward zero.
constexpr int32_t Twips(int32_t v) { return v * 6 / 5; }

// The bytes of one variable-length function after its length word, up to
// its closing byte: a handler asks Need(n) before it reads n more.
class Body {
 public:
  Body(sf::FilterStream* s, uint32_t length) : s_(s), limit_(length == 0 ? 0 : length - 1) {}
  bool Need(uint32_t more) const { return uint64_t{used_} + more <= limit_; }
  int Byte() {
    ++used_;
    const int c = sf::FilterStreamGetByte(s_);
    if (c < 0) {
      cut_ = true;
      return 0;
    }
    return c;
  }
  uint16_t Word() {
    const int low = Byte();
    return static_cast<uint16_t>(Byte() << 8 | low);
  }
  void Skip(uint32_t n);
  uint32_t used() const { return used_; }
  uint32_t left() const { return limit_ - used_; }
  bool cut() const { return cut_; }
  sf::FilterStream* stream() const { return s_; }

 private:
  sf::FilterStream* s_;
  uint32_t limit_;
  uint32_t used_ = 0;
  bool cut_ = false;
};

// What a handler came to.
enum class Handled : uint8_t {
  Done,     // the rest of the function is skipped and its closing byte checked
  Closing,  // the closing byte comes next, with nothing skipped
  Short,    // the function is too short for what it holds: bad data
  Stop,     // a break stopped the read
  Entered   // reading goes on inside the function (note text)
};

inline constexpr uint8_t kTableCode = 0xDC;
inline constexpr uint8_t kPageEndTableCode = 0xDD;

// plugin.cpp
void ResetFormat(Save& v);
// A read that begins inside a note after a return to a place: the format
// state outside the note, read again silently from the section's start.
void RebuildOuterFormat(Doc& d);

// prefix.cpp
int16_t Section(Doc& d);
// Sends the summary's properties when the section found one; the stream
// is left where it was.
void SendSummary(Doc& d);
// What the first read of the section takes from the prefix: the base
// size, the summary and the initial codes.
void BeginSection(Doc& d);
// What the face-name cleaning keeps of a name; depth carries the open
// parentheses from one name to the next.
void CleanFaceName(const char* name, size_t length, int& depth, char* out, size_t outSize);

// characters.cpp
// Decides the code page's entries of the character maps for this document.
void AdaptToCodePage(State& state, uint16_t codePage);
void EmitExtendedChar(Doc& d, int index, int set);
// The 16-bit code a Japanese set and index give; false when nothing is
// sent, unknown set when the unknown-character special is.
enum class JapaneseResult { Code, Nothing, Unknown };
JapaneseResult JapaneseCode(int set, int index, uint16_t& code);
void SetAttribute(Doc& d, int number, bool on);
void SendFontHeight(Doc& d);
void ResendAttributes(Doc& d);
// SOSETCHARATTR(attr, 0) for each attribute on in v.
void AttributesOff(Doc& d, const Save& v);

// The font attributes of a font change's flags byte.
void FontChange(Doc& d, uint8_t flags);
// The current cell's attributes on or off, and its sizes.
void SetCellAttributes(Doc& d, bool on);
// The same for the cell that the format state v is in.
void SetCellAttributes(Doc& d, const Save& v, bool on);
void SetCellSizes(Doc& d);

// functions.cpp: the handlers of codes 0xD0 to 0xD3, 0xD8 and 0xDA.
Handled PageFormat(Doc& d, int sub, Body& b, uint32_t length);
Handled Font(Doc& d, int sub, Body& b, uint32_t length);
Handled Definitions(Doc& d, int sub, Body& b);
Handled Settings(Doc& d, int sub, Body& b);
Handled DisplayField(Doc& d, int sub, Body& b, uint32_t length);
Handled Box(Doc& d, int sub, Body& b);
// The border a 4-bit border code gives.
SoBorder Border(int code);

// tables.cpp
// The tab set at the stream (the body of 0xD0 subfunction 4); sends the
// stops when `send`.
void ReadTabSet(Doc& d, Body& b, uint32_t length, bool send);
// Reads the last tab set again from the file (none: the table is cleared).
void ReloadTabSet(Doc& d, bool send);
void SendTabStops(Doc& d);
void TabOrMargin(Doc& d, int flags, uint16_t position);
void Indent(Doc& d, int flags);
Handled TableDefinition(Doc& d, Body& b);
// 0xDC and 0xDD: parsed whole, and run after the closing byte is checked.
Handled ParseTableCode(Doc& d, int code, int sub, Body& b);
bool RunTableCode(Doc& d);  // true: a break stopped the read
// The table work a stop left owed; true: a break stopped the read again.
bool RunOwedTableWork(Doc& d);
void GiveRowInformation(Doc& d);
// The cell's attributes and alignment again, at a read's start inside one.
void ResendCellFormat(Doc& d);

// reader.cpp
int16_t Read(Doc& d);
// The paragraph-end indent reset.
void EndParagraph(Doc& d);

}  // namespace wp5
