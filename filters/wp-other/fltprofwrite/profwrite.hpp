// Professional Write and its relatives: DOS documents of single-byte lines
// with attribute bytes after marked characters, in six layouts told apart
// by signatures (not by the FileId):
//
//   layout  signature                        text from   reading loop
//   1, 2    "WRD PC"/"TYPE 2" at 641, '1'/'2' 1024 + prefix wrapped lines
//   3       "IBM   " at 641                  1024 + prefix wrapped lines, own coding
//   4, 5    "TYPE 3", "TYPE 4" at 641        1024 + prefix flagged lines
//   6       "GERBILDOC" at 9                 512         version 2: wrapped lines
//                                                        with spacing codes;
//                                                        version 3: flag-byte lines
//
// Open (header.cpp): Identify, then the layout's header (margins, tabs, the
// four header and footer lines), then the page prefix; the stream is left
// on the first text byte.
// Read (reader.cpp): the tab stops, the prologue, the header and footer
// lines still pending (one DeliverStep each, which may stop the read),
// then the layout's loop until a paragraph break the host stops at or the
// end of the text. Tell and seek are the frame's: the place is the stream
// position and the SaveData; the loops keep their line state in locals, so
// a read always begins at a line's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"

namespace profwrite {

inline constexpr int kMaxStops = 99;       // stops held; -1 follows the last
inline constexpr int kSentStops = 30;      // stops sent at a read's start
inline constexpr int32_t kColumn = 144;    // twips in a column
inline constexpr uint32_t kLayout6Text = 512;
inline constexpr uint32_t kPageAt = 1024;  // layouts 1 to 5: the page prefix

// Attribute bits of charAttrs and of the decoded attribute sets.
enum : uint8_t { kUnderline = 0x01, kBold = 0x02, kItalic = 0x04, kSuper = 0x08, kSub = 0x10 };

// pendingSubDoc bits.
enum : uint16_t { kCloseOpen = 0x01, kHeader1 = 0x02, kHeader2 = 0x04, kFooter1 = 0x08, kFooter2 = 0x10 };

#pragma pack(push, 1)
struct Save {
  int32_t position;         // kept by the frame's tell and seek
  uint8_t unused4[2];
  int16_t leftMargin;       // columns
  int16_t rightMargin;
  int16_t lastLeftIndent;   // flagged lines: the left indent last sent
  int16_t lastFirstIndent;  // flagged lines: the first-line indent last sent
  uint16_t pendingSubDoc;
  int16_t tabCount;
  uint8_t charAttrs;
  uint8_t subDocStyle;      // 0x01 underline, 0x02 bold, 0x04 italic
  uint8_t skipFirstCR;
  uint8_t hiddenState;      // 0, 1 or 2: characters dropped at 2
  uint8_t doubleSpaced;     // the text's line spacing in force: 1 for 480
  uint8_t subDocOpen;
  uint8_t fontHalfPoints;
  int16_t tabColumn[100];   // ascending, -1 after the last
  uint8_t tabKind[100];     // 0 left, '.' decimal, 255 none
};
#pragma pack(pop)
static_assert(sizeof(Save) == 325);
static_assert(offsetof(Save, leftMargin) == 6 && offsetof(Save, lastLeftIndent) == 10 &&
              offsetof(Save, pendingSubDoc) == 14 && offsetof(Save, tabCount) == 16 &&
              offsetof(Save, charAttrs) == 18 && offsetof(Save, hiddenState) == 21 &&
              offsetof(Save, subDocOpen) == 23 && offsetof(Save, fontHalfPoints) == 24 &&
              offsetof(Save, tabColumn) == 25 && offsetof(Save, tabKind) == 225);

// Alignment of a header or footer line.
enum : uint8_t { kCentred = 0, kLeft = 1, kRight = 2 };

struct State {
  uint8_t layout = 0;        // 1 to 6
  uint16_t version = 2;      // layout 6: 2 or 3
  uint32_t lineAt[4] = {};   // header 1, header 2, footer 1, footer 2
  uint16_t lineLength[4] = {};
  uint8_t footerStyle = 0;
  uint8_t headerStyle = 0;
  uint8_t headerAlign = kCentred;
  uint8_t footerAlign = kCentred;
};

using Doc = sf::Doc<Save, State>;

// The layout of the document at the stream (0 when it fits none); the
// stream is left at 0. Sets d.state.layout and version.
int Identify(Doc& d);

// The layout's header, then for layouts 1 to 5 the page prefix: the stream
// is left on the first byte of the text.
void ReadHeader(Doc& d);

// A margin record after its 7: the length, the type and, for type 1, the
// margins; the rest skipped. True when it replaced the margins.
bool ReadMarginRecord(Doc& d);

// One SFSTREAMREAD.
int16_t Read(Doc& d);

}  // namespace profwrite
