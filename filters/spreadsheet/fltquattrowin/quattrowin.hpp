// Quattro Pro for Windows notebooks: 16-bit little-endian records (type,
// body length, body). The open checks the BOF and reads the records before
// the first page (fonts, styles, custom number formats). Each page is one
// sheet section; its cells are stored, and delivered, column by column.
//
//   Open ──> records up to the first page (0x00CA), kept at save.position
//   Section: page records up to the dimensions (0x0096): name, widths,
//            columns; then the first cell record (FindFirstCell)
//   Read: for each (column, row) position in the host's range, the next
//         cell record at the position (NextCell) or an empty cell; SOBREAK 4
//         after each; at the page's end EndPage looks for another page
//         (break 3) or the notebook's end (break 2).
//
// The SaveData holds the walk's position and the next cell record's header,
// so a stop continues at the next position from the reader's saved place.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/readers.hpp"
#include "sheet/records.hpp"

namespace quattrowin {

#pragma pack(push, 1)
struct Save {
  uint32_t position;    // the reader's position: just behind the next cell record's header
  uint16_t row;         // walk position: row inner, column outer
  uint16_t column;
  uint16_t columns;
  uint16_t rows;
  uint16_t nextRow;     // the next cell record
  uint16_t nextColumn;
  uint16_t nextType;    // kNoRecord: the data ended; kPageNotSetUp
  uint16_t nextLength;
  uint8_t page;
  uint32_t firstCell;   // the page's first record (0x00CA): each section starts there
};
#pragma pack(pop)
static_assert(sizeof(Save) == 25);

// nextType holds a cell or page record's own type, or one of these marks;
// every other record is kept as kOtherRecord, so that a record whose type
// happens to equal a mark (a stray type 0 inside a page) is passed over
// after a stop just as in a straight read.
inline constexpr uint16_t kNoRecord = 0xFFFF;
inline constexpr uint16_t kPageNotSetUp = 0;  // before the page's set-up
inline constexpr uint16_t kOtherRecord = 1;
inline constexpr uint16_t kFileId = 1420;
inline constexpr int kFonts = 128;
inline constexpr int kFormats = 16;
inline constexpr size_t kTextChunk = 128;

// A page's walk covers at most floor + per byte x the page's size positions
// (PageBudget).
inline constexpr uint32_t kPositionFloor = 64;
inline constexpr uint32_t kPositionsPerByte = 4;

enum : uint16_t {
  kBof = 0x0000,
  kBlank = 0x000C,
  kInteger = 0x000D,
  kReal = 0x000E,
  kLabel = 0x000F,
  kFormula = 0x0010,
  kFormulaText = 0x0033,
  kPassword = 0x004B,
  kDimensions = 0x0096,
  kPageBegin = 0x00CA,
  kPageEnd = 0x00CB,
  kPageName = 0x00CC,
  kStyle = 0x00CE,
  kFont = 0x00CF,
  kDefaultWidth = 0x00D4,
  kColumnWidth = 0x00D8,
  kCustomFormat = 0x00E6,
  kGroupBegin = 0x038B,
  kGroupEnd = 0x0322,
};

// Records that stand behind the pages.
constexpr bool IsTrailer(uint16_t type) {
  return type == 0x0191 || (type >= 0x0193 && type <= 0x0197) || type == 0x0199 || type == 0x019C ||
         type == 0x019E;
}
constexpr bool IsCell(uint16_t type) { return type >= kBlank && type <= kFormula; }
constexpr uint16_t WalkType(uint16_t type) {
  return IsCell(type) || type == kPageBegin || type == kPageEnd ? type : kOtherRecord;
}

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, FILECLASS_SPREADSHEET, "Quattro Pro for Windows"},
};

using Header = sheet::RecordHeader;

class Reader {
 public:
  void Attach(HostFile* file);
  int Byte() { return sf::PrivateBufferGetByte(buffer_); }
  uint16_t Word() {
    return sf::GetRecordWordLittleEndian([this] { return Byte(); });
  }
  uint32_t Tell() const { return sf::PrivateBufferTell(buffer_); }
  bool Seek(uint32_t position);
  bool ReadHeader(Header& h) { return sheet::ReadRecordHeader(*this, h); }
  // Up to n bytes of the body from the reader's place, zeros past its end;
  // the number the record holds of them. The reader is then at the
  // record's end.
  uint32_t ReadBody(const Header& h, uint8_t* out, uint32_t n) {
    sheet::ReadRecordBody(*this, h, out, n);
    return std::min<uint32_t>(n, h.length);
  }

 private:
  sf::PrivateBuffer buffer_;
  std::array<uint8_t, 512> bytes_{};
};

struct CustomFormat {
  uint16_t number = 0;
  uint16_t display = SO_DISPLAY_GENERAL;
  uint16_t decimalsOrOrder = 0;
  uint32_t flags = 0;
};

// A style record's first 12 bytes, kept by the open.
struct StyleBody {
  std::array<uint8_t, 12> bytes{};
  bool known = false;
};
inline constexpr uint32_t kStyles = 4096;  // numbers are 12 bits

struct State {
  Reader reader;
  uint32_t dataSize = 0;
  int fontCount = 0;
  std::array<uint16_t, kFonts> fonts{};
  int32_t firstStyle = -1;
  uint32_t styleStride = 16;  // the first style record's size: they are all alike
  std::vector<StyleBody> styles;  // by number - 1
  int formatCount = 0;
  std::array<CustomFormat, kFormats> formats{};
  uint8_t text[kTextChunk + 8] = {};
};

using Doc = sf::Doc<Save, State>;

// A custom format text (the record's bytes after its number word).
CustomFormat ParseCustomFormat(uint16_t number, const uint8_t* text, size_t length);

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

}  // namespace quattrowin
