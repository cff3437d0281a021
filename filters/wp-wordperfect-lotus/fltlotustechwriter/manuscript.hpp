// Lotus Manuscript documents: the reading state the host keeps, the private
// data of one open document, and the routines the format blocks (blocks.cpp)
// and the running text (text.cpp) share.
//
// A document mixes text with format blocks. At its start, and after every
// NUL in the text, comes a block of command lines (each begins with its
// command character and ends with CR LF) up to a command that starts text
// again ('T', or a group or escape byte). The format of a paragraph is
// resolved from layers: the C-line set and the B-line set of the blocks in
// force (filled by the lines that begin with 'C' and 'B'), the heading or
// text format of the paragraph's outline level, and the defaults.
//
// Reading modes (SaveData `mode`) and who moves between them:
//
//   kModeFirstBlock --'T' / group byte--> kModeText   (ReadFormatBlock)
//   kModeBlock      --'T' / group byte--> kModeText   (ReadFormatBlock)
//   kModeFirstBlock, kModeBlock --"*B"--> kModeBlock  (ReadFormatBlock)
//   kModeText --NUL--> kModeBlock, or kModeFirstBlock at a header's end
//                                                     (EndParagraph)
//   kModeText --a note begins--> kModeBlock           (BeginNote)
//   any --"*E" or the end of the data--> kModeEnded   (EndDocument)
//
// Where a read resumes is the SaveData alone, with what Seek rebuilds: the
// B-line and C-line sets are read again from the blocks whose positions
// the SaveData holds (RereadSets); the document's own settings (revision,
// named-style area, B1 flag, level indents, level tab lists) are those of
// the first block unless a later block changed them, and then the silent
// replay rebuilds them (manuscript.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/stream.hpp"

namespace manuscript {

inline constexpr uint16_t kFileIdManuscript1 = 1044;
inline constexpr uint16_t kFileIdManuscript2 = 1045;

inline constexpr int kLevels = 10;           // outline levels 0 to 9
inline constexpr int kLevelIndents = 9;      // level-indent entries 0 to 8
inline constexpr int kTabSlots = 50;
inline constexpr int16_t kNotGiven = -1;
inline constexpr int16_t kIndentUnset = 100;  // a level indent that takes the default
inline constexpr int kStyleNameMax = 15;

// Units: horizontal values are character columns, spacing percent of a line.
inline constexpr int32_t kTwipsPerColumn = 144;
inline constexpr int32_t kPageRight = 11520;

// Reading modes.
inline constexpr uint16_t kModeFirstBlock = 0;
inline constexpr uint16_t kModeBlock = 1;
inline constexpr uint16_t kModeText = 2;
inline constexpr uint16_t kModeEnded = 3;  // every later read answers -1 at once

// Format-block flags.
inline constexpr uint8_t kBlockEndedByNul = 0x01;
inline constexpr uint8_t kBlockHadB = 0x02;
inline constexpr uint8_t kBlockResetsB = 0x04;

// Pending flags.
inline constexpr uint8_t kPendingTabs = 0x02;
inline constexpr uint8_t kPendingMargins = 0x08;

// Sub-document states.
inline constexpr uint16_t kSubdocNone = 0;
inline constexpr uint16_t kSubdocHeader = 1;
inline constexpr uint16_t kSubdocNote = 2;

// Set-change flags (SaveData `setsTouched`): a note's format block changed
// the B-line or the C-line set, which the re-read of the main blocks cannot
// give back; a return to such a place replays the document.
inline constexpr uint8_t kNoteChangedB = 0x01;
inline constexpr uint8_t kNoteChangedC = 0x02;

// Attribute bits of masks and of the attribute word.
inline constexpr uint16_t kBold = 0x01;
inline constexpr uint16_t kUnderline = 0x02;
inline constexpr uint16_t kItalic = 0x04;
inline constexpr uint16_t kSuperscript = 0x08;
inline constexpr uint16_t kSubscript = 0x10;
inline constexpr uint16_t kDoubleUnderline = 0x20;
inline constexpr uint16_t kWordUnderline = 0x40;
inline constexpr uint16_t kSmallCaps = 0x80;
inline constexpr uint16_t kStrikeOut = 0x100;

#pragma pack(push, 1)
// The format of one outline level (-1 or the value noted: not given).
struct LevelFormat {
  uint16_t attrMask;  // [0]
  int16_t indentMode;  // [-1]
  uint16_t font;       // [0]
  uint16_t spacing;    // [100]
  int16_t justify;     // [-1]
  int16_t tabCount;    // heading formats [-1], text formats [0]
};
static_assert(sizeof(LevelFormat) == 12);

struct Save {
  uint32_t position;       // 0: the frame's tell and seek keep it
  uint16_t mode;           // 4: kMode*
  uint16_t ones[2];        // 6: 1 from the open on
  uint8_t blockFlags;      // 10: kBlock*
  uint8_t noteKind;        // 11: SO_SUBDOC_FOOTNOTE or SO_SUBDOC_OTHERNOTE while a note is read
  uint16_t headingMode;    // 12
  uint16_t subdoc;         // 14: kSubdoc*
  uint16_t pageSet;        // 16: of the header or footer (from P)
  uint16_t headerKind;     // 18: 1 header, 2 footer, 0 none
  uint16_t alignSent;      // 20
  uint16_t fontSent;       // 22
  uint16_t spacingSent;    // 24
  int16_t leftSent;        // 26: columns
  int16_t firstSent;       // 28: columns
  uint8_t pending;         // 30: kPending*
  uint8_t setsTouched;     // 31: kNoteChanged*
  uint16_t footnotes;      // 32: the footnote counter
  uint16_t fontSize;       // 34: half points
  uint16_t attrs;          // 36: attribute bits in force
  uint16_t savedAttrs;     // 38: those of the text a note interrupted
  uint16_t level;          // 40: outline level, used as min(level, 9)
  int32_t cLinePos;        // 42: where the C-line set is read back from, -1 none
  int32_t bLinePos;        // 46: the same for the B-line set
  LevelFormat heading[kLevels];  // 50
  LevelFormat text[kLevels];     // 170
};
#pragma pack(pop)
static_assert(sizeof(Save) == 290);
static_assert(offsetof(Save, blockFlags) == 10);
static_assert(offsetof(Save, noteKind) == 11);
static_assert(offsetof(Save, pending) == 30);
static_assert(offsetof(Save, setsTouched) == 31);
static_assert(offsetof(Save, level) == 40);
static_assert(offsetof(Save, cLinePos) == 42);
static_assert(offsetof(Save, heading) == 50);
static_assert(offsetof(Save, text) == 170);

struct TabList {
  int16_t column[kTabSlots];
  int16_t kind[kTabSlots];  // 'R', 'C', 'D', 'I' or -1
};

// The B-line or C-line set (ResetOverrideSet gives its empty state, tabs
// not given). `margin` holds the C-line W, L and R values, or
// the B-line M, L and R values.
struct OverrideSet {
  uint16_t attrMask = 0;
  int16_t indentMode = kNotGiven;
  TabList tabs{};
  int16_t margin[3] = {kNotGiven, kNotGiven, kNotGiven};
  uint16_t font = 0;
  uint16_t spacing = 100;
  int16_t justify = kNotGiven;
  int16_t tabCount = 0;
};
inline constexpr int kMarginFirst = 0;  // C-line W, B-line M
inline constexpr int kMarginLeft = 1;
inline constexpr int kMarginRight = 2;

// What the document's blocks define for the whole document, outside the
// SaveData.
struct Settings {
  int32_t styleArea = -1;  // position of the named-style area
  uint16_t revision = 2;
  bool b1 = false;
  int16_t defaultLevelIndent = 0;
  int16_t levelIndent[kLevelIndents];
  TabList headingTabs[kLevels];
  TabList textTabs[kLevels];
};

struct State {
  Settings settings;
  OverrideSet bSet;
  OverrideSet cSet;
  Save sectionBegin{};     // the place the open leaves, where a replay starts
  bool firstBlockRead = false;  // the blocks before the first text (headers aside) were read
  bool laterChange = false;     // a later block changed the Settings (a return replays)
  uint32_t readUpTo = 0;        // how far the reads of this open have come
  bool noteMark = false;        // revision 1: the 0x13 handled now came as 0xFF 0x82
  bool seeking = false;         // the sets are being read back (no flags are raised)
};

using Doc = sf::Doc<Save, State>;
using Stream = sf::FilterStream;

// ---- the stream ----

inline int Get(Stream* s) { return sf::FilterStreamGetByte(s); }
// Gives back the byte just read (valid only right after a Get that gave one).
inline void Unget(Stream* s) {
  --s->cursor;
  ++s->bytesLeft;
}
inline int32_t Tell(const Stream* s) { return static_cast<int32_t>(sf::FilterStreamTell(s)); }

// Up to `digits` characters '0' to '9' as a decimal value (0 when none);
// the first other character is left unread.
int32_t ReadDecimal(Stream* s, int digits);

// ---- state at open (manuscript.cpp) ----

void ResetSave(Save& v);
void ResetSettings(Settings& g);
void ResetOverrideSet(OverrideSet& set);

// ---- format blocks, formats and styles (blocks.cpp) ----

// Next: text follows, or another block ("*B"); DocumentEnd: "*E"; DataEnd: the data ended.
enum class BlockEnd { Next, DocumentEnd, DataEnd };

// One format block from the stream position.
BlockEnd ReadFormatBlock(Doc& d);
void ApplyParagraphFormat(Doc& d);
// The B-line and C-line sets as they stood at `place`, read again from the
// positions the SaveData holds; false when a block cannot be read back.
bool RereadSets(Doc& d, uint32_t place);

// ---- text and attributes (text.cpp) ----

void ApplyAttributeMask(Doc& d, uint16_t mask);
void ResendAttributes(Doc& d, bool all);
// The attribute word becomes `mask`, the host told of every change.
void SetAttributes(Doc& d, uint16_t mask);
int16_t ReadText(Doc& d);

}  // namespace manuscript
