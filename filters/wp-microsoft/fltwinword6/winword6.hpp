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
//   section            the section the text is in
//   tableState         bit 0: the text is in a table; bit 1: the stop is at
//                      a row end; bit 2: a table is open (SOBEGINTABLE sent,
//                      no SOENDTABLE since); bit 3: the open table's first
//                      row is being read
//   fieldFlags         bit 0: a result was seen; bit 1: field text class
//
// Read() rebuilds the piece window, the runs, the section and the table
// state from them, sends the format in force and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "location.hpp"
#include "paragraph.hpp"
#include "picture.hpp"
#include "table.hpp"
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

inline constexpr uint8_t kInTable = 0x01;
inline constexpr uint8_t kRowEndStop = 0x02;
inline constexpr uint8_t kTableOpen = 0x04;
inline constexpr uint8_t kFirstRow = 0x08;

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

// The character formatting. kind: bits 0-1 the script kind (1 raised, 2
// lowered), bits 2-4 the underline kind, 0x20 object, 0x40 embedded
// object, 0x80 data run. attr: 0x01 bold, 0x02 all capitals, 0x04 italic,
// 0x08 hidden, 0x10 strike-through, 0x20 shadow, 0x40 special character,
// 0x80 outline. extra: 0x01 small capitals, 0x02 lowered by position,
// 0x04 raised by position.
struct CharState {
  uint16_t style = 0;
  uint16_t language = 0;  // kept
  uint16_t font = 0;
  uint16_t size = 20;  // half-points
  uint8_t colour = 0;  // kept
  uint8_t kind = 0;
  uint8_t attr = 0;
  uint8_t extra = 0;
  uint16_t symbolFont = 0;
  uint8_t symbolChar = 0;
  uint32_t picture = 0;  // a special character's picture position (kept)

  bool Special() const { return (attr & 0x40) != 0; }
  uint8_t Script() const { return kind & 3; }
  uint8_t Underline() const { return (kind >> 2) & 7; }
  bool operator==(const CharState&) const = default;
};

using wordcommon::ParaKey;
using wordcommon::ParaState;
using wordcommon::PictureState;
using wordcommon::TabScratch;


inline constexpr uint16_t kNoStyle = 0x0FFF;  // a based-on number naming none

// A style of the style sheet: where its definition lies and the two words
// that say what it is; its records once resolved (character styles are
// built again whenever named: they start from the formatting in force).
struct StyleInfo {
  uint32_t def = 0;     // sheet offset of the definition's bytes after its length; 0: none
  uint16_t length = 0;  // L
  uint16_t word1 = 0, word2 = 0;
  uint8_t state = 0;    // 0 not resolved, 1 being resolved, 2 resolved
  uint16_t down = 0;    // while resolving: the style based on this one
  uint16_t Identifier() const { return word1 & 0x0FFF; }
  uint8_t Kind() const { return word2 & 0x0F; }
  uint16_t BasedOn() const { return static_cast<uint16_t>(word2 >> 4); }
};

struct ResolvedStyle {
  CharState chr;
  ParaState para;
};

inline constexpr uint32_t kSheetInMemory = 1048576;  // the style sheet's bytes held

struct StyleSheet {
  uint16_t count = 0;  // N
  uint32_t pos = 0;    // file position of the sheet
  uint32_t length = 0; // its bytes inside the data
  uint32_t held = 0;   // its first bytes in `bytes`
  uint8_t* bytes = nullptr;
  StyleInfo* info = nullptr;
  ResolvedStyle* resolved = nullptr;  // entry i built when info[i].state == 2
  HGLOBAL16 handles[3] = {};
  int16_t exists[3] = {};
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
  StyleSheet styles;
  // The piece-table area (its modifier lists) held in memory, when it has
  // lists and fits one block: lists are applied again at every run.
  uint8_t* area = nullptr;
  uint32_t areaLength = 0;
  HGLOBAL16 areaHandle = 0;
  int16_t areaExists = 0;
  // The formatting in force (what the host was sent), the one being built
  // and the character formatting of the paragraph's style.
  CharState chr, newChar, styleChar;
  ParaState para, newPara;
  bool force = false;
  ParaKey paraKey;
  bool paraKeyValid = false;
  // The character run in force covers [charStart, charEnd).
  uint32_t charStart = 0, charEnd = 0;
  bool charFound = false;
  uint32_t boundary = 0;  // the next file position where a run or the section ends
  // The paragraph run: the piece whose text holds the paragraph's mark,
  // that piece's modifier word and where the run ends in it.
  bool paraFound = false;
  uint16_t paraPiece = 0;
  uint16_t paraModifier = 0;
  uint32_t paraEnd = 0;
  // Sections: the table's count and where the current one ends.
  uint16_t sectionCount = 0;
  uint32_t sectionEnd = 0;
  bool sectionMarginsValid = false;  // the margins are those of the properties at sectionProperties
  uint32_t sectionProperties = 0;
  int32_t leftMargin = kDefaultMargin, rightMargin = kDefaultMargin, pageWidth = kPageWidth;
  wordcommon::TableRow tableRow;
  PictureState picture;
  TabScratch tabScratch;
  uint8_t fieldClass = 0;
  uint8_t instructionLength = 0;
  char instruction[kInstructionSize + 1] = {};
};

using Doc = sf::Doc<Save, State>;

inline wordcommon::RunContext CharContext(State& s) { return {s.src, s.fmt, s.charBins, s.onePiece}; }
inline wordcommon::RunContext ParaContext(State& s) { return {s.src, s.fmt, s.paraBins, s.onePiece}; }

// ---- document.cpp ----
int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
void Close(Doc& d);
int16_t Tell(Doc& d);
int16_t Seek(Doc& d);
// The section's start: its type and the font table.
int16_t Section(Doc& d);

// ---- stylesheet.cpp ----
// Reads the style sheet's layout (and its first bytes): 0 or SF_OPEN_NOMEMORY.
int16_t ReadStyleSheet(Doc& d);
void FreeStyleSheet(Doc& d);
// The resolved records of style s, or null when the sheet has no
// paragraph style s (a character style s is built over cur).
const ResolvedStyle* ResolveStyle(Doc& d, uint16_t s);
// Character style s built over the character formatting c (code 80).
bool BuildCharacterStyle(Doc& d, uint16_t s, CharState& c);
// Applies a style's definition part (at sheet offset at, n bytes).
void ApplyStylePart(Doc& d, uint32_t at, uint32_t n, CharState& c, ParaState& p, const CharState& style);

// ---- modifiers.cpp ----
// The bytes code c's operand takes at list[0..left); more than left when
// it does not fit (the list then ends).
uint32_t OperandSize(uint8_t code, const uint8_t* operand, uint32_t left);

// What a list changes; style is the character formatting of the
// paragraph's style, which toggles refer to. paragraph: the list belongs
// to a paragraph run or a style's paragraph part (the row's cell codes act
// there); section: a section's properties (margins); building: a style's
// own definition, which names no other paragraph style.
struct Target {
  CharState& chr;
  ParaState& para;
  const CharState* style;
  bool section = false;
  bool building = false;
};
void ApplyList(Doc& d, const uint8_t* list, uint32_t length, Target& t);
// The list at the stream's position, n bytes (operands read in order).
void ApplyStreamList(Doc& d, uint32_t n, Target& t);
void ApplyPieceModifier(Doc& d, uint16_t m, Target& t);
// Sends what differs between s.chr and c, then makes it the one in force.
void EmitCharChanges(Doc& d, const CharState& c);
// Sends what differs between s.para and p, then makes it the one in force.
void EmitParaChanges(Doc& d, const ParaState& p);

// ---- format.cpp ----
// The runs in force applied: paragraph and/or character boundary crossed.
void ApplyRuns(Doc& d, bool paragraph, bool characters);

// ---- picture.cpp ----
// A run with the special bit was applied: the header at its picture
// position (nothing for an embedded object but its number).
void ReadPictureHeader(Doc& d, const CharState& c);
// The picture character in force: its reference, or nothing.
void EmitPicture(Doc& d);

// ---- section.cpp ----
// At open: the section table's count.
void ReadSectionTable(Doc& d);
// At a boundary: the margins of the next section that ends after cp.
void SendSectionMargins(Doc& d, uint32_t cp);
// At a read's start: the section that holds cp.
void EnterSection(Doc& d, uint32_t cp);

// ---- text.cpp ----
int16_t Read(Doc& d);

}  // namespace winword6
