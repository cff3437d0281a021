// WordPerfect 6.0 and 6.1 documents: the reading state the host keeps and
// the private data of one open document.
//
// The SaveData is the place: everything a read needs to go on from a break
// is in it (the stream tell and seek keep nothing). Its 1842 bytes are 114
// bytes of fields and 64 table-column records of 27 bytes.
//
// Table work a break interrupts is owed in the SaveData: owedStage says
// what is left of the table function at owedAt (its first byte), owedCount
// how many covered cells are still to end. The stop leaves the position
// after the function; the next read frames the function again there and
// finishes it exactly as a read that did not stop (TableFunction).
//
// What a read resumes by (set where, cleared where):
//   pending bit 1  page break owed      (hard page codes before their break; read start,
//                                        or right after the break when it went on)
//   pending bit 2  soft page break owed (soft page codes, the same way)
//   owedStage      the rest of a cell, row or table end (before each of its
//                  breaks; at the read start that finishes it)
//   ignoring       inside DD/08 .. DD/09: paragraph and page ends are not sent
//                  (set by DD/08 before its own paragraph end; cleared by DD/09)
//   summaryPending the document summary is still to be sent (open; first read)
// Each owed item is cleared before what it owes is sent, so a stop at an
// owed break never sends it twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/platform.h"

namespace wp6 {

inline constexpr uint16_t kFileId60 = 1075;
inline constexpr uint16_t kFileId61 = 1097;

inline constexpr uint8_t kPendingPage = 0x02;
inline constexpr uint8_t kPendingSoftPage = 0x04;

// Attribute bits of the SaveData (what the attribute codes have switched on).
enum AttrBit : uint16_t {
  kHidden = 0x0001,
  kBold = 0x0002,
  kItalic = 0x0004,
  kShadow = 0x0008,
  kOutline = 0x0010,
  kSmallCaps = 0x0020,
  kUnderline = 0x0040,
  kWordUnderline = 0x0080,
  kDoubleUnderline = 0x0100,
  kStrike = 0x0200,
  kSuperscript = 0x0400,
  kSubscript = 0x0800,
};

// Font attribute bits (what the current font implies), as the font
// descriptors give them.
enum FontBit : uint16_t {
  kFontSmallCaps = 0x01,
  kFontBold = 0x04,
  kFontItalic = 0x08,
  kFontShadow = 0x10,
  kFontOutline = 0x20,
  kFontSmallCaps2 = 0x40,
};

#pragma pack(push, 1)
struct Column {
  uint16_t width;
  uint16_t shading;
  uint8_t justification;
  int16_t rowSpan;
  uint8_t columnSpan;
  uint16_t attrs;
  uint8_t defaultJustification;
  uint16_t defaultAttrs;
  uint16_t borders[4];
  uint8_t sides;
  uint8_t colourGiven;
  uint8_t colour[3];
  uint8_t pad;  // free
};
static_assert(sizeof(Column) == 27);

struct Fields {
  int32_t position;      // 0: the next code
  uint32_t tabPos;       // 4: the last tab-set function (0 = none)
  uint16_t tabLen;       // 8
  uint8_t summaryPending;  // 10
  uint16_t decimalChar;  // 11
  uint16_t leaderChar;   // 13
  uint16_t lineHeight;   // 15
  uint16_t lineSpacing;  // 17
  uint8_t lineRule;      // 19
  int32_t spaceAfter;    // 20
  int32_t topMargin;     // 24
  int32_t pageWidth;     // 28
  int32_t leftMargin;    // 32
  int32_t rightMargin;   // 36
  int32_t indentBase;    // 40
  int32_t leftIndent;    // 44
  int32_t rightIndent;   // 48
  int32_t firstLine;     // 52
  uint8_t alignment;     // 56
  uint16_t baseSize;     // 57
  uint8_t ratio;         // 59: 0 none, 1-5 the size attributes 0-4
  uint16_t fontNumber;   // 60
  uint16_t attrs;        // 62
  uint16_t fontAttrs;    // 64
  uint8_t underlineMode; // 66: 1 spaces underlined too
  uint16_t rows;         // 67
  uint16_t cell;         // 69
  uint8_t columns;       // 71
  uint8_t tableOpen;     // 72
  uint8_t tableAlign;    // 73
  uint16_t rowHeight;    // 74
  uint8_t rowRule;       // 76
  uint16_t cellGap;      // 77
  int16_t tableLeft;     // 79
  uint8_t pending;       // 81
  uint8_t ignoring;      // 82
  uint8_t owedStage;     // 83: OwedStage
  uint8_t owedCount;     // 84: covered cells still to end
  uint32_t owedAt;       // 85: the table function owing work
  uint8_t cellOn;        // 89: the cell's formatting is switched on
  uint16_t cellAttrs;    // 90: what it switched on (AttrBit, kCellSized, ratio << 12)
  uint16_t decimalStop;  // 92: a decimal cell's own stop in force (0: the tab table's)
  uint8_t tabCell;       // 94: the cell the tab stops in force were sent for
  uint8_t savedAlign;    // 95: the alignment before the table
  uint8_t tableFlags;    // 96
  uint16_t tableBorders; // 97: index entry of the table's border set (0 none)
  uint16_t tableLine;    // 99: index entry of the table's line style (0 none)
  uint8_t tableColourGiven;  // 101
  uint8_t tableColour[3];    // 102
  uint8_t contentKind;   // 105: the last box content kind read
  uint8_t spare[8];      // 106: free
};
static_assert(sizeof(Fields) == 114);
static_assert(offsetof(Fields, spare) == 106);

enum OwedStage : uint8_t {
  kOwedNothing = 0,
  kOwedAfterCellEnd = 1,   // the cell end's own work, then owedCount more cells
  kOwedAfterRowEnd = 2,    // what follows the row end break
  kOwedAfterParagraph = 3  // a table end's restores after its paragraph break
};

inline constexpr uint16_t kCellSized = 0x8000;  // cellAttrs: the font height was sent

struct Save {
  Fields f;
  Column columns[64];
};
static_assert(sizeof(Save) == 1842);
#pragma pack(pop)

// One global block, locked while it lives.
struct Block {
  HGLOBAL16 handle = 0;
  void* address = nullptr;
  int16_t exists = 0;
  uint32_t count = 0;  // entries
  bool Alloc(uint32_t bytes);
  void Free();
};

struct IndexEntry {
  uint8_t type;
  uint16_t flags;
  uint32_t size;
  uint32_t offset;
  uint16_t a;
  uint16_t b;
};

struct Descriptor {
  uint16_t nameOffset;
  uint16_t attrs;
};

struct TabTable {
  SoTabStop stops[40];
  uint16_t count = 0;
  bool relative = true;
  int32_t offset = 1440;
};

struct State {
  uint16_t fileId = 0;
  uint32_t fileSize = 0;
  // The work buffer: bytes [filePos, filePos + count) of the file.
  Block work;
  uint32_t workCapacity = 0;
  uint32_t workPos = 0;
  uint32_t workCount = 0;
  TabTable tabs;
  // Prefix tables.
  Block index;        // IndexEntry x count
  Block descriptors;  // Descriptor x count
  Block lineStyles;   // 7 bytes each
  Block borderSets;   // 12 bytes each
  uint16_t summaryEntry = 0;
  // The current line (never carried over a break).
  bool atLineStart = true;
  uint16_t pendingTabs = 0;
  int32_t lineStart = 0;
  bool lineAlign = false;
  bool lineIndents = false;
};

using Doc = sf::Doc<Save, State>;

}  // namespace wp6
