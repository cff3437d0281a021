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
//   summaryDone                the summary strings were sent
//
// Read() rebuilds the piece window, the runs and the buffer from them
// (RestorePosition), sends the format in force again and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "location.hpp"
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
inline constexpr int kMaxTabs = 51;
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
  uint8_t tableState;     // kept for the table and field state; 0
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
static_assert(offsetof(Save, summaryDone) == 18);

struct CharState {
  uint16_t font = 0;
  uint16_t size = 20;  // half-points
  uint8_t colour = 0;
  uint8_t attr1 = 0;   // 0x02 bold ... 0x80 italic
  uint8_t attr2 = 0;   // 0x01 hidden ... 0x08 special character ...
  bool Special() const { return (attr2 & 0x08) != 0; }
};

struct TabEntry {
  int32_t pos = 0;
  uint8_t descriptor = 0;
};

// Fixed room for the stops of each paragraph state and style: nothing
// points into a pool that moves when it grows.
struct ParaState {
  int16_t line = 240;
  uint16_t before = 0, after = 0;
  int16_t left = 0, first = 0, right = 0;
  uint16_t border[4] = {};
  uint8_t align = 0;
  uint8_t style = 0;
  uint8_t inTable = 0, rowEnd = 0;
  uint8_t tabCount = 0;
  TabEntry tabs[kMaxTabs];
};

struct StyleEntry {
  CharState chr;
  ParaState para;
  uint32_t charDef = kNoDefinition;  // position of the definition's length byte
  uint32_t paraDef = kNoDefinition;
  uint8_t resolved = 0;
  uint8_t basedOn = kBasedOnNothing;  // index of the style it is based on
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
  StyleSheet styles;
  CharState sentChar, newChar, styleChar;
  ParaState sentPara, newPara;
  // Sections: the count of the section table and where the current one ends.
  uint16_t sectionCount = 0;
  uint32_t sectionEnd = 0;
  int32_t leftMargin = kDefaultMargin, rightMargin = kDefaultMargin, pageWidth = kPageWidth;
  uint8_t rowAlign = 1;
  bool force = false;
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

// ---- section.cpp ----
int16_t Section(Doc& d);
void SendSectionMargins(Doc& d);

// ---- text.cpp ----
int16_t Read(Doc& d);

}  // namespace macwin12
