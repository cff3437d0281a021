// WordPerfect for the Macintosh 2 and 3: the per-document state.
//
// The document proper (after an optional 128-byte MacBinary header) is a
// 16-byte header, an optional prefix (the box index of the graphics boxes)
// and the document area: text bytes, single-byte codes, fixed-length
// functions (code, data, code) and variable-length functions (code, sub,
// length L, L - 4 data bytes, trailer of L, sub and code). Numbers are
// big-endian, except the document-area pointer of the header.
#pragma once

#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/hostif.h"

namespace macwp {

inline constexpr uint16_t kFileId2 = 1059;
inline constexpr uint16_t kFileId3 = 1080;
inline constexpr int kMaxTabs = 40;
inline constexpr int kMaxColumns = 32;
inline constexpr int kSizeAttributes = 5;  // 13 extra large .. 17 fine

#pragma pack(push, 1)
struct SizePair {
  uint16_t denominator;
  uint16_t numerator;
};

// What the host copies out and back; every field at its fixed offset.
struct Save {
  uint32_t position;        // 0
  int32_t leftMargin;       // 4: the page margin
  int32_t extraLeft;        // 8: a document margin beyond the page margin
  int32_t leftIndent;       // 12
  char faceName[31];        // 16: empty when the font is given by number
  uint8_t unused47;         // 47
  uint8_t inTable;          // 48
  SizePair sizes[kSizeAttributes];  // 49: extra large, very large, large, small, fine
  uint8_t tabsFromMargin;   // 69: the last tab set counted from the margin
  uint8_t unused70[81];     // 70
  int32_t rightMargin;      // 151: distance from the right page edge
  int32_t rightIndent;      // 155
  uint8_t tableEndOwed;     // 159: SOENDTABLE goes out at the next read's start
  int32_t firstIndent;      // 160: relative, as the document sets it
  int32_t firstLine;        // 164: absolute, as SOSETPARAINDENTS takes it
  uint8_t lineRule;         // 168
  int32_t spaceAfter;       // 169
  int32_t spaceBefore;      // 173
  int32_t spacingFactor;    // 177: 120 = single
  int32_t lineHeight;       // 181
  uint16_t tabCount;        // 185
  uint16_t tabPosition[kMaxTabs];  // 187
  uint8_t tabKind[kMaxTabs];       // 267
  uint8_t tabAlign[kMaxTabs];      // 307
  uint8_t unused347[32];    // 347
  uint8_t alignment;        // 379
  uint8_t decimalChar;      // 380
  uint16_t fontNumber;      // 381
  uint16_t fontSize;        // 383: half points
  uint16_t sizeNumerator;   // 385: 0 = no size attribute
  uint16_t sizeDenominator; // 387
  uint8_t underlineMode;    // 389: 1 continuous, 0 words only
  uint8_t unused390[4];     // 390
  uint8_t attributes;       // 394
  uint8_t scripts;          // 395: 0x01 subscript, 0x02 superscript
};
#pragma pack(pop)
static_assert(sizeof(Save) == 396);
static_assert(offsetof(Save, inTable) == 48 && offsetof(Save, rightMargin) == 151);
static_assert(offsetof(Save, tabCount) == 185 && offsetof(Save, alignment) == 379);
static_assert(offsetof(Save, attributes) == 394);

struct Border {
  uint8_t kind = 0;
  uint16_t component[3] = {};
};

struct Cell {
  uint8_t kind = 0;
  int32_t width = 0;
  uint32_t attribute = 0;
  Border left, right, top, bottom;
  int32_t width2 = 0;
  uint8_t verticalSpan = 0;
  uint8_t horizontalSpan = 0;
};

enum Side { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

struct Table {
  Cell definition[kMaxColumns];
  Cell row[kMaxColumns];
  uint16_t columns = 0;  // at most kMaxColumns
  uint16_t column = 0;   // the current column
  bool firstRowGiven = false;
  uint8_t rowFlags = 0;
  int32_t rowHeight = 240;
  uint32_t left = 0;
  uint16_t gap = 0;
  Border tableBorder[4];
  Border cellBorder[4];
};

struct Boxes {
  bool indexRead = false;
  uint32_t dataBase = 0;
  uint32_t indexBase = 0;
  uint32_t entryCount = 0;
  uint32_t entriesBase = 0;
  uint32_t pendingAt = 0;  // 0 = no picture pending
  uint32_t pendingLength = 0;
  int32_t m[8] = {};       // the measurements of the last box function
};

struct State {
  uint32_t headerLength = 0;  // 0, or 128 for a MacBinary header
  uint8_t version = 0;
  bool prefix = false;
  Save start{};            // the SaveData as the section began
  bool returned = false;   // a seek happened since the last read
  bool replaying = false;
  // Per read.
  bool textOnLine = false;
  bool alignOnce = false;
  bool indentsChanged = false;
  Table table;
  Boxes boxes;
  std::vector<uint8_t> buffer;  // the data of the function being read
};

using Doc = sf::Doc<Save, State>;

// A function's data, read whole: reads past its end give zeros.
class Data {
 public:
  Data(const uint8_t* p, uint32_t n) : p_(p), n_(n) {}
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : (at_++, uint8_t{0}); }
  uint16_t Word() {
    const uint16_t hi = Byte();
    return static_cast<uint16_t>(hi << 8 | Byte());
  }
  uint32_t Dword() {
    const uint32_t hi = Word();
    return hi << 16 | Word();
  }
  // A 16.16 fixed-point number of points as twips, in 16 bits.
  int32_t Twips() {
    const uint16_t whole = Word();
    const uint16_t fraction = Word();
    return static_cast<int16_t>(static_cast<uint16_t>(whole * 20u + fraction / 3276u));
  }
  void Skip(uint32_t n) { at_ += n; }
  uint32_t Read() const { return at_; }
  uint32_t Size() const { return n_; }

 private:
  const uint8_t* p_;
  uint32_t n_;
  uint32_t at_ = 0;
};

// reader.cpp
void SendParagraphIndents(Doc& d);
void SendTabStops(Doc& d);
int32_t FixedPointsAsTwips(sf::FilterStream* s);
uint32_t GetInstanceDwordBigEndian(sf::FilterStream* s);

// tables.cpp
void TableFunction(Doc& d, uint8_t sub, Data& data, uint32_t dataAt);
// Cell, row and table ends; false when the read stops.
bool TableBreak(Doc& d, uint8_t sub);
void GiveRowInformation(Doc& d, bool lastRow);
void BoxFunction(Doc& d, Data& data);
// A table left open at the end of the document or a failure.
void CloseOpenTable(Doc& d);
void ResetTable(Table& t);

}  // namespace macwp
