// Word for Windows 6 and WordPad documents: the per-document state and the
// parts of the reader.
//
// A document is either a plain file or the stream "WordDocument" of a
// compound file. It begins with a header that gives the file positions of
// its tables (the text, the style sheet, the font table, the character and
// paragraph bin tables leading to 512-byte run pages, the section table,
// the summary strings and the piece-table area). Values are little-endian;
// the text is ANSI unless the header names the Macintosh character set.
//
// Where a read resumes (everything is in the SaveData, nothing else
// carries over a stop):
//
//   bufferPos          file position of the next text byte, in piece `piece`
//   pieceCp            the character position where that piece begins
//   charPage, paraPage the run pages in use (written by tell)
//   summaryDone        the summary strings were sent
//   fieldDepth         the field nesting count (2 per level, one less while
//                      in the result of the innermost level; at most 255)
//   fieldFlags         bit 0: a result was seen; bit 1: field text class
//
// Read() rebuilds the piece window and the runs from them and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "location.hpp"
#include "sf/frame.hpp"
#include "sf/platform.h"

namespace winword6 {

inline constexpr uint16_t kWord6 = 1082;
inline constexpr uint16_t kWordPad = 1094;

inline constexpr sf::FileType kFileTypes[] = {
    {kWord6, FILECLASS_WORDPROCESSOR, "Word for Windows 6.0"},
    {kWordPad, FILECLASS_WORDPROCESSOR, "Chicago WordPad"},
};

inline constexpr int32_t kPageWidth = 12240;
inline constexpr int32_t kDefaultMargin = 1440;
inline constexpr int kFontNameSize = 70;
inline constexpr int kInstructionSize = 70;

#pragma pack(push, 1)
struct Save {
  uint32_t bufferPos;
  uint32_t pieceCp;
  uint16_t paraPage;
  uint16_t charPage;
  uint16_t piece;
  uint16_t section;
  uint8_t bufferOffset;  // always 0: bufferPos names the next byte itself
  uint8_t summaryDone;
  uint8_t tableState;
  uint8_t fieldDepth;
  uint8_t fieldFlags;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 21);
static_assert(offsetof(Save, piece) == 12);
static_assert(offsetof(Save, summaryDone) == 17);
static_assert(offsetof(Save, fieldDepth) == 19);

inline constexpr uint8_t kResultSeen = 0x01;
inline constexpr uint8_t kFieldClass = 0x02;

struct Header {
  uint16_t format = 0;
  uint32_t textStart = 0, mainLength = 0;
  uint32_t stylePos = 0, styleLen = 0;
  uint32_t fontPos = 0, fontLen = 0;
  uint32_t charBinPos = 0, charBinLen = 0;
  uint32_t paraBinPos = 0, paraBinLen = 0;
  uint32_t sectionPos = 0, sectionLen = 0;
  uint32_t settingsPos = 0, settingsLen = 0;
  uint32_t summaryPos = 0, summaryLen = 0;
  uint32_t piecePos = 0, pieceLen = 0;
};

// What the character run in force says of the text.
struct CharState {
  bool special = false;
  uint16_t font = 0;
  uint16_t symbolFont = 0;
  uint8_t symbolChar = 0;
  uint32_t picture = 0;
};

struct State {
  HostFile* document = nullptr;   // kept for the document's embedded objects
  HostFile* stream = nullptr;     // "WordDocument", when one was opened
  bool madeOnWindows = false;
  bool onePiece = true;
  wordcommon::Format fmt;
  wordcommon::Source src;
  Header h;
  int16_t defaultTab = 720;
  wordcommon::PieceTable pieces;
  wordcommon::PieceWindow window;
  wordcommon::BinTable charBins, paraBins;
  wordcommon::RunPageCache charRuns, paraRuns;
  // The character run in force covers [charStart, charEnd).
  uint32_t charStart = 0, charEnd = 0;
  CharState chr;
  uint8_t fieldClass = 0;
  uint8_t instructionLength = 0;
  char instruction[kInstructionSize + 1] = {};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
void Close(Doc& d);
int16_t Tell(Doc& d);
int16_t Seek(Doc& d);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// The character state a character run's modifier list gives (only what the
// text needs: the special-character bit, the symbol and the picture).
void ApplyCharList(CharState& c, const uint8_t* list, uint32_t length);
// The bytes code c's operand takes at list[0..left); 0 past the end when it
// does not fit (the list then ends).
uint32_t OperandSize(uint8_t code, const uint8_t* operand, uint32_t left);

}  // namespace winword6
