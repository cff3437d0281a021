// What the MultiMate plug-ins share: the reading state of their SaveData,
// the format line (text columns, tab stops, line spacing), the character
// map of graphics mode, headers and footers, and the code-by-code reading
// loop over the blocks of a page source.
//
// A document is 512-byte blocks; a page is a chain of blocks whose text
// is at offsets 2 to 511. How pages and their chains are found is the page
// source's (4.0: an index and allocation chains; 3.6: two byte tables).
//
//   Reader::Run (one SFSTREAMREAD):
//     read start ─► paragraph start ─► bytes (Act) ─► paragraph end ─► SOBREAK
//                       ▲                                               │
//                       └───────────── the host goes on ◄───────────────┘
//   A stop returns; the SaveData (Common + the source's own fields) is all
//   a return needs, the source and the format line being rebuilt by the
//   plug-in's seek.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/stream.hpp"

namespace multimate {

inline constexpr uint32_t kBlockSize = 512;
inline constexpr int kColumns = 8;     // text columns 0 to 7; 8 is headers and footers
inline constexpr int kSubColumn = 8;
inline constexpr int kMaxStops = 50;

// Flags byte of the SaveData.
enum : uint8_t {
  kInSubDoc = 0x01,     // a header or footer is being read
  kAnnounce = 0x02,     // its SOSETSUBDOCTYPE goes out at the next read
  kMarkup = 0x04,       // text goes out as markup
  kNewPage = 0x08,      // a page has begun, its format line not yet read
};

// Attribute word bits, in the order EmitAttributes compares them.
enum : uint16_t {
  kBold = 0x01,
  kDoubleUnderline = 0x02,
  kShadow = 0x04,
  kSuperscript = 0x08,
  kSubscript = 0x10,
  kStrikeOut = 0x20,
};

// The SaveData fields of offsets 0 to 57, the same in every MultiMate
// plug-in.
#pragma pack(push, 1)
struct Common {
  uint32_t position;
  uint8_t flags;
  uint8_t left;  // edges of the current text column
  uint8_t right;
  uint8_t mode;        // of the last 0xFF sequence
  uint16_t underline;  // 0x40: on
  std::array<uint16_t, 9> attrs;
  std::array<uint16_t, 9> sizes;  // half-points
  uint8_t column;                 // current text column
  uint8_t columns;                // text columns of the format line in force
  uint8_t headerParity;           // 0 until the first header, then 1 + its page's parity
  uint8_t footerParity;
  uint16_t font;
  uint16_t spacing;  // twips per line
  uint16_t kind;     // SoSubDocKind of the header or footer being read
  uint16_t detail;
};
#pragma pack(pop)
static_assert(sizeof(Common) == 58);
static_assert(offsetof(Common, flags) == 4 && offsetof(Common, mode) == 7 && offsetof(Common, attrs) == 10);
static_assert(offsetof(Common, sizes) == 28 && offsetof(Common, column) == 46 && offsetof(Common, font) == 50);
static_assert(offsetof(Common, kind) == 54 && offsetof(Common, detail) == 56);

// The format line whose columns and stops are held, and the values the
// open takes from the header block.
struct Ruler {
  uint32_t parsedAt = 0;  // just after the 0xB3 of the line held
  std::array<uint8_t, kColumns> lefts{};
  std::array<uint8_t, kColumns> rights{};
  std::array<uint8_t, kMaxStops> stops{};
  std::array<uint8_t, kMaxStops> marks{};  // decimal stops met in the paragraph
  uint8_t stopCount = 0;
  uint8_t decimal = '.';
  uint32_t width = 144;  // twips in a column
};

// Where the text bytes come from: the blocks of the pages, in order.
class PageSource {
 public:
  // The first text byte of the next block of the page; kPageEnd when the
  // page's chain ends and another page follows; -1 at the end of the last.
  static constexpr int kPageEnd = -2;
  virtual int NextBlock() = 0;
  // To the first block of the next page (its text offset 0): true, or
  // false when there is none.
  virtual bool NextPage() = 0;
  // The page index of the current page (0-based).
  virtual uint16_t Page() const = 0;
  // Offset of the next text byte in the current block.
  uint16_t offset = 0;

 protected:
  ~PageSource() = default;
};

// Pitch code of the header block: column width and font size.
struct Pitch {
  uint32_t width;
  uint16_t size;
};
Pitch PitchOf(int code);

// The font number of a font code byte ('A'-'Z', 'a'-'z': 0 to 25; '1'-'9';
// below '1': 1; above: 9).
uint16_t FontOf(int code);

// The graphics-mode character map.
int MapChar(int code);

// The header block's fields into the state after an open (pitch, font,
// decimal character) and the SaveData's start values.
void StartFromHeader(sf::FilterStream* s, Common& c, Ruler& r);

// Reads bytes of the pages: the offset in the block, the page moves, and
// one byte given back.
class Cursor {
 public:
  Cursor(sf::FilterStream* s, PageSource& src) : s_(s), src_(src) {}
  int Read();
  void GiveBack();

 private:
  sf::FilterStream* s_;
  PageSource& src_;
  bool lastWasEnd_ = false;  // the last byte was a page end, not a stream byte
  bool endGivenBack_ = false;
};

// Reads a format line after its 0xB3; `quiet` sends no line spacing and
// leaves the new-page flag.
void ParseFormatLine(Cursor& in, Common& c, Ruler& r, const sf::Output& out, bool quiet);

// The open's last step: the first page's format line (offset 4 of block
// `first`, the page source standing on that block) parsed quietly, the
// position left at it and text column 0 taken; false when there is no
// 0xB3 there. `formatLine` as in ReadContext.
bool OpenAtFirstFormatLine(sf::FilterStream* s, PageSource& p, uint32_t first, Common& c, void* formatLine, Ruler& r,
                           const sf::Output& out);

// The first stop at or right of `column` that lies left of the current
// text column's right edge, or -1; `mark` marks it as a decimal stop.
int FindTabStop(const Common& c, Ruler& r, int column, bool mark);
// The same with the right edge given.
int FindTabStop(int right, Ruler& r, int column, bool mark);

// The column count of a paragraph's text, for tabs, indents and decimal
// tabs (0xAF, 0x1A, 0xFE); `indent` is the indent column L.
struct TabState {
  int column = 0;
  int indent = 0;
  int savedStop = 0;  // of a decimal tab
  bool paraStart = true;
  bool decimalPending = false;
  // A paragraph begins at the indent column.
  void StartParagraph() {
    column = indent;
    paraStart = true;
    decimalPending = false;
  }
};
// A text character, as markup when `markup`.
void SendChar(const sf::Output& out, int ch, bool markup);
// A pending decimal tab ends at the decimal character (the column of its
// stop) or at the next tab or indent (one right of it).
void DecimalAlign(TabState& t, int b, int decimal);
// 0xAF: a tab to the next stop left of `right`; `cls` is the tab's class.
void Tab(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls);
// 0x1A: at the paragraph's start the indent moves to the next stop, later a
// tab with a first-line indent; the caller notes the indent as pending.
void Indent(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls);
// 0xFE: a tab to the next stop, marked decimal; true when a stop was found
// (the caller notes the tab list as pending).
bool DecimalTab(TabState& t, Ruler& r, int right, const sf::Output& out, uint16_t cls);

// One attribute bit on or off, and the changes from the word `old` to `now`
// (bits as kBold and the others, in their order).
void SetAttribute(const sf::Output& out, uint16_t bit, bool on);
void EmitAttributeChanges(const sf::Output& out, uint16_t old, uint16_t now);

// The line spacing of a format line's spacing code (twips; `keep` for an
// unknown code), and the font size of a size digit '1' to '9' (half-points).
uint16_t SpacingOf(int code, uint16_t keep);
uint16_t SizeOfDigit(int code);

// The attribute changes from `old` to the current text column's word.
void EmitAttributes(const Common& c, const sf::Output& out, uint16_t old);
// The tab list (marked stops decimal), marks cleared.
void EmitTabStops(Ruler& r, const sf::Output& out);
// Margins, line spacing (unless `spacing` is false), indents and the tab
// list (left stops aligned on the decimal character), marks cleared.
void EmitRuler(const Common& c, Ruler& r, const sf::Output& out, int left, int right, bool spacing);

void EnterSubDocument(Common& c, const Ruler& r);
void LeaveSubDocument(Common& c, const Ruler& r);

// One SFSTREAMREAD of a MultiMate document. `formatLine` is where the
// SaveData keeps the position just after the 0xB3 of the format line in
// force (4 bytes, any alignment); `rulerSpacing` whether EmitRuler sends
// the line spacing. Gives 0.
struct ReadContext {
  sf::FilterStream* stream;
  const sf::Output& out;
  Common& save;
  void* formatLine;
  Ruler& ruler;
  PageSource& pages;
  bool rulerSpacing;
};
int16_t Read(const ReadContext& ctx);

}  // namespace multimate
