// Word for Macintosh 4 and 5 and Word for Windows 1 and 2 documents: the
// per-document state and the parts of the reader.
//
// A document begins with a header that gives the file positions of its
// tables: the text, the style sheet, the font table, the character and
// paragraph bin tables (leading to 512-byte run pages), the section table,
// the summary strings and, in documents saved in pieces, the piece-table
// area. Windows documents are little-endian and ANSI; Macintosh documents
// big-endian, in the Macintosh character set, and may carry a 128-byte
// file header in front of the document.
//
// Where a read resumes (everything is in the SaveData, nothing else
// carries over a stop):
//
//   bufferPos + bufferOffset   the next text byte, in piece `piece`
//                              (bufferOffset < 128: a break at the last
//                              byte of a buffer moves bufferPos on)
//   pieceCp                    the character position where that piece begins
//   charPage, paraPage         the run pages in use (written by tell)
//   section                    one ahead of the section being read
//   readState                  bit 0: a table is open (SOBEGINTABLE sent,
//                              no SOENDTABLE since); bit 1: the stop is
//                              at a row end; bits 2-3: the field state
//                              (0 outside, 1 instructions, 2 result)
//   summaryDone                the summary strings were sent
//
// Read() rebuilds the piece window, the runs and the buffer from them
// (RestorePosition), restores the table and field state into what it
// holds of the host's, sends the format in force again and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "location.hpp"
#include "paragraph.hpp"
#include "picture.hpp"
#include "table.hpp"
#include "sf/frame.hpp"
#include "sf/platform.h"

namespace macwin12 {

enum Variant : uint8_t { kWin1 = 3, kWin2 = 5, kMac4 = 8, kMac5 = 10 };

// The file types in row order, and the variant of each row.
inline constexpr sf::FileType kFileTypes[] = {
    {1030, FILECLASS_WORDPROCESSOR, "Mac Word 4.0", CHARSET_MAC},
    {1073, FILECLASS_WORDPROCESSOR, "Mac Word 5.0", CHARSET_MAC},
    {1054, FILECLASS_WORDPROCESSOR, "Word for Windows 1.0", CHARSET_ANSI},
    {1065, FILECLASS_WORDPROCESSOR, "Word for Windows 2.0", CHARSET_ANSI},
    {1096, FILECLASS_WORDPROCESSOR, "Word for Windows 2.0", CHARSET_ANSI},
};
inline constexpr Variant kRowVariants[] = {kMac4, kMac5, kWin1, kWin2, kWin2};

inline constexpr uint32_t kNoDefinition = 255;  // a style without this definition
inline constexpr uint8_t kBasedOnNothing = 222;
inline constexpr int32_t kPageWidth = 12440;
inline constexpr int32_t kDefaultMargin = 1440;
inline constexpr int kFontNameSize = 20;

#pragma pack(push, 1)
struct Save {
  uint32_t bufferPos;     // file position of the text buffer's first byte
  uint32_t pieceCp;       // character position where the current piece begins
  uint16_t paraPage;      // paragraph run page (tell)
  uint16_t charPage;      // character run page (tell)
  uint16_t piece;         // the current piece
  uint16_t section;       // the section whose properties are read next
  uint8_t bufferOffset;   // where reading resumes in the buffer
  uint8_t readState;      // the table and field state
  uint8_t summaryDone;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 19);
static_assert(offsetof(Save, pieceCp) == 4);
static_assert(offsetof(Save, paraPage) == 8);
static_assert(offsetof(Save, charPage) == 10);
static_assert(offsetof(Save, piece) == 12);
static_assert(offsetof(Save, section) == 14);
static_assert(offsetof(Save, bufferOffset) == 16);
static_assert(offsetof(Save, readState) == 17);
static_assert(offsetof(Save, summaryDone) == 18);

inline constexpr uint8_t kTableOpen = 0x01;
inline constexpr uint8_t kRowEndStop = 0x02;
inline constexpr uint8_t kFieldShift = 2;

struct CharState {
  uint16_t font = 0;
  uint16_t size = 20;  // half-points
  uint8_t colour = 0;  // kept, not sent
  // 0x01 kept, 0x02 bold, 0x04 all capitals, 0x08 underline, 0x10 word
  // underline, 0x20 dotted underline, 0x40 double underline, 0x80 italic
  uint8_t attr1 = 0;
  // 0x01 hidden, 0x02 strike-through, 0x04 shadow, 0x08 special
  // character, 0x10 outline, 0x20 small capitals, 0x40 subscript,
  // 0x80 superscript
  uint8_t attr2 = 0;
  uint32_t picture = 0;  // a special character's picture position (kept)
  bool Special() const { return (attr2 & 0x08) != 0; }
  bool operator==(const CharState&) const = default;
};

// The last piece list applied to a character run: a run that starts from
// the same states gets the same result without reading the list again
// (a piece's list is applied at every run of its text). Anything else that
// may have changed what a list sets (a paragraph run, a section, a row's
// end, a read's start) clears it.
struct PieceListCache {
  bool valid = false;
  uint16_t modifier = 0;
  CharState in, style, out;
};

// The paragraph record is the Word family's; its stops have fixed room
// (51), so nothing points into a pool that moves when it grows.
using wordcommon::ParaState;
using wordcommon::kMaxTabs;
using wordcommon::ParaKey;
using wordcommon::PictureState;
using wordcommon::TabScratch;


// A picture sent, by the character position of its character.
struct SentPicture {
  uint32_t cp = 0;
  uint32_t position = 0, total = 0;
  uint16_t header = 0;
};

// The pictures sent in this open, ordered by character position.
struct SentPictures {
  HGLOBAL16 handle = 0;
  int16_t exists = 0;
  SentPicture* entries = nullptr;
  uint32_t count = 0, capacity = 0;
  bool reported = false;  // a picture found no room (told once)
};

struct StyleEntry {
  CharState chr;
  ParaState para;
  uint32_t charDef = kNoDefinition;  // position of the definition's length byte
  uint32_t paraDef = kNoDefinition;
  uint8_t resolved = 0;
  uint8_t basedOn = kBasedOnNothing;  // index of the style it is based on
  bool unused = false;                // its based-on byte is 255: the normal style stands for it
};

struct StyleSheet {
  HGLOBAL16 handle = 0;
  int16_t exists = 0;
  StyleEntry* entries = nullptr;
  uint16_t builtIns = 0;  // b: StyleCode s is at index (s + b) mod 256
  uint16_t count = 0;     // N
  HGLOBAL16 permHandle = 0;
  int16_t permExists = 0;
  uint8_t* perm = nullptr;
  uint16_t permLength = 0;
};

struct Header {
  uint32_t textStart = 0, mainLength = 0;
  uint32_t stylePos = 0, styleLen = 0;
  uint32_t fontPos = 0, fontLen = 0;
  uint32_t charBinPos = 0, charBinLen = 0;
  uint32_t paraBinPos = 0, paraBinLen = 0;
  uint32_t sectionPos = 0, sectionLen = 0;
  uint32_t settingsPos = 0;
  uint32_t summaryPos = 0, summaryLen = 0;
  uint32_t piecePos = 0, pieceLen = 0;
};

inline constexpr int kInstructionSize = 50;



struct State {
  Variant variant = kWin2;
  uint8_t row = 0;
  bool windows = true;
  bool onePiece = true;
  wordcommon::Format fmt;
  wordcommon::Source src;
  Header h;
  int16_t defaultTab = 720;
  wordcommon::PieceTable pieces;
  wordcommon::PieceWindow window;
  wordcommon::BinTable charBins, paraBins;
  wordcommon::RunPageCache charRuns, paraRuns;
  wordcommon::TextBuffer text;
  uint32_t bufPos = 0;  // file position of the buffer's first byte
  uint32_t offset = 0;  // the next byte in it
  uint8_t field = 0;       // 0 outside a field, 1 in its instructions, 2 in its result
  uint8_t fieldClass = 0;  // 0 outside, 6 in instructions, 2 in the result
  uint8_t instructionLength = 0;
  char instruction[kInstructionSize + 1] = {};  // the first characters of the instructions
  StyleSheet styles;
  CharState sentChar, newChar, styleChar;
  ParaState sentPara, newPara;
  // The paragraph run last applied (the same one needs nothing again).
  ParaKey paraKey;
  bool paraKeyValid = false;
  // Sections: the count of the section table and where the current one ends.
  uint16_t sectionCount = 0;
  uint16_t sectionEntries = 0;  // the entries the table's length gives
  uint32_t sectionEnd = 0;
  int32_t leftMargin = kDefaultMargin, rightMargin = kDefaultMargin, pageWidth = kPageWidth;
  wordcommon::TableRow tableRow;
  PictureState picture;
  SentPictures sent;
  bool force = false;
  PieceListCache pieceList;
  TabScratch tabScratch;
  // The paragraph run: the piece whose text holds the paragraph's mark, and
  // that piece's modifier word.
  bool paraFound = false;
  uint16_t paraPiece = 0;
  uint16_t paraModifier = 0;
  // The character run in force ends here (a file position), when one does.
  bool charFound = false;
  uint32_t charEnd = 0;
  uint32_t paraEnd = 0;
};

using Doc = sf::Doc<Save, State>;

inline wordcommon::RunContext CharContext(State& s) {
  return {s.src, s.fmt, s.charBins, s.onePiece};
}
inline wordcommon::RunContext ParaContext(State& s) {
  return {s.src, s.fmt, s.paraBins, s.onePiece};
}

// ---- document.cpp ----
int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
void Close(Doc& d);
int16_t Tell(Doc& d);
int16_t Seek(Doc& d);

// ---- stylesheet.cpp ----
// Reads the style sheet's layout: 0, -2 when it yields no styles, or
// SF_OPEN_NOMEMORY.
int16_t ReadStyleSheet(Doc& d);
void FreeStyleSheet(Doc& d);

// ---- format.cpp ----
// Resolves the normal style (at open).
void ResolveNormalStyle(Doc& d);
// The paragraph run in force: its style, its modifier list and its piece's
// modifier; sends what differs.
void ApplyParagraphRun(Doc& d);
// The character run in force, over the paragraph's style.
void ApplyCharacterRun(Doc& d);
// A section's property list (margins; outside paragraph level).
void ApplySectionList(Doc& d, const uint8_t* list, uint32_t length);

// ---- picture.cpp ----
// A character image set the picture position pos.
void ReadPictureHeader(Doc& d, uint32_t pos);
// The picture character at character position cp.
void EmitPicture(Doc& d, uint32_t cp);
void FreeSentPictures(Doc& d);

// ---- section.cpp ----
int16_t Section(Doc& d);
// The margins of the next section, at its boundary.
void SendSectionMargins(Doc& d);
// At a read's start: the margins of the section that holds cp.
void EnterSection(Doc& d, uint32_t cp);

// ---- text.cpp ----
int16_t Read(Doc& d);

}  // namespace macwin12
