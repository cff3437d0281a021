// Legacy and WordStar for Windows documents: a container of named streams
// whose records are reached through slot tables; the page tree in
// "PAGES.!LG" names the text streams ("WORK????.!LG"), each a chain of text
// blocks; "STYLES.!LG" holds the paragraph styles and the page setup,
// "FONTS.!LG" the font names. One text section.
//
// container.cpp  the open (header, directory, page walk, styles), the font
//                table, the page walk and the text chains
// text.cpp       the read: tokens of the text, attributes and styles
//
// The place (SaveData) holds the reader's position, the current text stream
// and block, the page walk and the character state; the loaded style is
// rebuilt from the style number. Every read sends the whole state again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "wpother/bufreader.hpp"

namespace wordstarwin {

inline constexpr uint16_t kLegacy = 1062;
inline constexpr uint16_t kWordStarWin = 1064;

// The character toggles (SaveData toggles, mask, effective and the style's
// attributes) and the bits of what was sent.
enum : uint8_t {
  kBold = 0x01,
  kItalic = 0x02,
  kStrike = 0x04,
  kUnderline = 0x08,
  kDouble = 0x10,
  kCharBits = 0x1F,
  kAlignOverride = 0x80,
};

#pragma pack(push, 1)
struct Save {
  uint32_t position;     // the container position of the next text byte
  uint32_t boundary;     // the text stream's slot table end (the reader's halves)
  uint32_t textStart;    // the current text stream
  uint32_t textSize;
  uint16_t textSlots;
  uint32_t recordPos;    // the current top-level page record
  int16_t childLimit;
  uint16_t nextIndex;    // the next top-level record's slot
  int16_t endMark;       // -1: no further top-level record
  int16_t nextChild;     // -1: none
  int16_t pages;         // pages begun (-1 before the first)
  uint16_t nextSlot;     // the text chain's next slot (0: none)
  uint16_t blockRead;    // text bytes read in the current block
  uint16_t blockCount;   // text bytes in it
  uint8_t style;         // the current style
  uint8_t superDepth;
  uint8_t subDepth;
  uint8_t toggles;       // kBold ... kDouble, kAlignOverride
  uint8_t mask;          // the bits the text has set or toggled
  uint8_t effective;     // the attributes the toggles apply to
  uint16_t alignOverride;  // SO_ALIGN_*
  uint16_t sizeOverride;   // half-points (0: the style's)
  uint16_t font;           // the font in force
  uint32_t visits;         // page records the walk has visited
  uint8_t unused[10];
};
#pragma pack(pop)
static_assert(sizeof(Save) == 64);
static_assert(offsetof(Save, recordPos) == 18 && offsetof(Save, nextIndex) == 24 && offsetof(Save, pages) == 30 &&
              offsetof(Save, style) == 38 && offsetof(Save, toggles) == 41 && offsetof(Save, alignOverride) == 44 &&
              offsetof(Save, font) == 48 && offsetof(Save, visits) == 50);

// A stream of the container: its slot table and data area.
struct Stream {
  uint32_t start = 0;
  uint32_t size = 0;
  uint16_t slots = 0;
};

// One slot of a stream's table.
struct Slot {
  uint32_t offset = 0xFFFFFFFFu;  // of its record in the data area; all ones: unused
  uint16_t length = 0;
  uint16_t count = 0;  // text bytes of a text block
  uint16_t prev = 0;
  uint16_t next = 0;
  bool Used() const { return offset != 0xFFFFFFFFu; }
};

inline constexpr int kMaxTabs = 30;

struct Style {
  uint8_t number = 0;
  int32_t firstIndent = 0;  // 1/720 inch, as stored
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  uint16_t font = 0;
  int32_t lineSpacing = 288;
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  uint8_t attrs = 0;  // kBold ... kDouble
  uint16_t align = SO_ALIGN_LEFT;
  uint16_t size = 24;  // half-points
  std::array<uint16_t, kMaxTabs> tabPos{};
  std::array<uint8_t, kMaxTabs> tabKind{};
  uint8_t tabCount = 0;
};

inline constexpr uint16_t kCharAttrs[] = {SO_ATTR_BOLD, SO_ATTR_ITALIC, SO_ATTR_STRIKEOUT, SO_ATTR_UNDERLINE,
                                          SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT};
inline constexpr sf::FormatOrder kFormatOrder{kCharAttrs, {}, {}};

struct State {
  wpother::BufferedReader reader;
  uint32_t fileSize = 0;
  uint32_t dirOffset = 0;
  uint16_t entrySize = 0;
  uint16_t slotSize = 0;
  uint32_t entryCount = 0;
  uint16_t pageRecordSize = 92;
  uint16_t fontListSlot = 0;
  uint16_t fontPoolSlot = 0;
  Stream pages;
  Stream styles;
  Stream fonts;
  int32_t pageWidth = 0;
  int32_t leftMargin = 720;
  int32_t rightMargin = 720;
  int32_t rightEdge = 0;
  uint32_t walkLimit = 0;  // visits before the walk would repeat a record
  std::array<int32_t, 256> styleOffset{};  // -1: undefined
  std::array<uint16_t, 256> styleKind{};   // 239 or 240
  Style loaded;
  bool styleLoaded = false;
  sf::Formatting fmt{kFormatOrder};
};

using Doc = sf::Doc<Save, State>;

// ---- container.cpp ----

// The open after the OpenInfo: 0, or -1 for a file that is none.
int16_t OpenContainer(Doc& d);
// SFSTREAMSECTION.
int16_t SendSection(Doc& d);
// LegacyNextPage: 0 a text chain is ready, 1 the structure is damaged, -1
// the pages have ended.
int NextPage(Doc& d);
// LegacyReadTextByte: the next byte of the text chain, kTextEnd at its
// end, kTextBroken when the data ends inside a block or a link is bad.
inline constexpr int kTextEnd = -1;
inline constexpr int kTextBroken = -2;
int ReadTextByte(Doc& d);
// The slot of a text stream's table (the stream of the SaveData).
Slot TextSlot(Doc& d, uint16_t index);
// LegacyLoadStyle: the current style's record into the loaded style; with
// `recompute`, the effective attributes follow the new style where the text
// has not set them. The reader's position is kept.
void LoadStyle(Doc& d, bool recompute);
// Moves the reader to a container position (the text's half above the
// boundary). False when the host refuses.
bool SeekTo(Doc& d, uint32_t position);
void Attach(Doc& d);

// ---- text.cpp ----

int16_t ReadText(Doc& d);

}  // namespace wordstarwin
