// JustWrite 1.0 and 2.0 and Q&A Write 3.0 documents: a chain of records,
// each with a 20-byte header (signature, link, identifier, flags, index,
// expanded length) and run-length-compressed content. The text is two
// parallel streams: characters (text records) and 4-byte format tokens
// (token records) whose run counts say how many characters follow them.
// Paragraph formats are style records, fonts one font record, page size
// and margins the page-setup record. One text section.
//
// records.cpp  the record chain, the sub-streams that expand the contents,
//              the open, the font table and the streams' preparation, styles
// text.cpp     the read: characters and tokens
//
// The place (SaveData) is the text and token sub-streams' checkpoints, the
// table entries, the run and token counts, the character state and what
// the read has spent of the document's allowance.
//
// The allowance: a few stored bytes can stand for any number of expanded
// ones (a repeat; a directory whose entries name one record again and
// again), and every expanded byte may become a paragraph. So what the text
// and token records read expand to is spent of an allowance of four times
// the file's size (and 2 KiB): a text byte costs 1, a token byte 4 (a token
// may send a paragraph format), each chain step followed 32. A record is
// charged when the read moves past it; one loaded is cut to what is left
// (so neither stream can expand to more than the allowance), one loaded
// when it is spent ends the document. Kept in the SaveData, it is the same
// at a place however the place was reached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "wpother/bufreader.hpp"

namespace justwrite {

inline constexpr uint32_t kSignature = 0x0DF0FE5Au;
inline constexpr uint16_t kHasContent = 0x8000;

enum : uint8_t { kBold = 0x01, kItalic = 0x02, kUnderline = 0x04, kStrike = 0x08, kSuper = 0x10, kSub = 0x20 };
// The two high bits of the attribute byte: the field a character 5 stands
// for (the last token was of kind 48 with value 2, 4 or 7), else 0.
enum : uint8_t { kFieldMask = 0xC0, kFieldPage = 0x40, kFieldTime = 0x80, kFieldDate = 0xC0 };

// The allowance (see above): expanded bytes per byte of the file, the
// bytes more, the cost of one chain step.
inline constexpr uint64_t kAllowancePerByte = 4;
inline constexpr uint64_t kAllowanceSlack = 2048;
inline constexpr uint32_t kStepCost = 32;
inline constexpr uint32_t kTokenByteCost = 4;

#pragma pack(push, 1)
// A sub-stream's source state at the start of its buffered chunk, and the
// expanded position of its next byte.
struct Checkpoint {
  uint32_t start;      // the record's content
  uint32_t length;     // its expanded length
  uint32_t source;     // the file position of the chunk's compressed bytes
  uint32_t remaining;  // expanded bytes not yet produced there
  uint32_t repeat;     // a repeat pending there
  uint8_t repeatByte;
  uint32_t position;   // the expanded position of the next byte
};

struct Save {
  Checkpoint text;
  Checkpoint token;
  uint16_t textEntry;   // the current entries of the directory's tables
  uint16_t tokenEntry;
  int32_t run;          // characters left in the current run (-1: the end)
  uint16_t tokensLeft;  // in the current token record
  uint16_t style;       // the current style
  uint8_t attrs;        // kBold ... kSub, and the field (kFieldMask)
  uint16_t font;
  uint16_t size;        // half-points
  uint32_t spent;       // of the allowance
};
#pragma pack(pop)
static_assert(sizeof(Checkpoint) == 25 && sizeof(Save) == 71);
static_assert(offsetof(Save, token) == 25 && offsetof(Save, textEntry) == 50 && offsetof(Save, run) == 54 &&
              offsetof(Save, tokensLeft) == 58 && offsetof(Save, style) == 60 && offsetof(Save, attrs) == 62 &&
              offsetof(Save, font) == 63 && offsetof(Save, size) == 65 && offsetof(Save, spent) == 67);

struct Header {
  uint32_t signature = 0;
  int32_t link = 0;
  uint32_t id = 0;
  uint16_t flags = 0;
  uint16_t index = 0;
  uint32_t length = 0;
  bool Valid() const { return signature == kSignature; }
};

// A reader of one record's expanded content through the file's reader.
class SubStream {
 public:
  void Init(uint8_t* buffer, uint16_t capacity) {
    buffer_ = buffer;
    capacity_ = capacity;
    Point(0, 0);
  }
  // At the content of a record (none: length 0).
  void Point(uint32_t start, uint32_t length);
  // The next expanded byte, or -1 at the content's end.
  int GetByte(wpother::BufferedReader& r) { return next_ < count_ ? buffer_[next_++] : Refill(r); }
  uint16_t Word(wpother::BufferedReader& r);
  uint32_t Dword(wpother::BufferedReader& r);
  // To an expanded offset (relative: from the next byte); -1 at or past the
  // content's end.
  int16_t Seek(wpother::BufferedReader& r, uint32_t offset, bool relative);
  uint32_t Tell() const { return bufferPos_ + next_; }
  uint32_t Start() const { return start_; }
  uint32_t Length() const { return length_; }
  // Right after Point: the content ends after `length` expanded bytes
  // (when it is longer).
  void Cut(uint32_t length) {
    if (length >= length_) return;
    length_ = length;
    cur_.remaining = mark_.remaining = length;
  }
  Checkpoint Mark() const;
  // Back to a place Mark gave: false when the file refuses.
  bool Restore(wpother::BufferedReader& r, const Checkpoint& c);

 private:
  struct Source {
    uint32_t pos = 0;
    uint32_t remaining = 0;
    uint32_t repeat = 0;
    uint8_t byte = 0;
  };
  int Refill(wpother::BufferedReader& r);
  // Expands up to `room` bytes into `out` (null: thrown away) from the
  // current source state: the bytes produced.
  uint32_t Expand(wpother::BufferedReader& r, uint8_t* out, uint32_t room);
  void Fill(wpother::BufferedReader& r);

  uint8_t* buffer_ = nullptr;
  uint16_t capacity_ = 0;
  uint32_t start_ = 0, length_ = 0;
  Source cur_;   // after the buffered bytes
  Source mark_;  // before them
  uint32_t bufferPos_ = 0;  // the expanded position of the buffer's first byte
  uint16_t count_ = 0, next_ = 0;
};

inline constexpr int kMaxStyles = 128;
inline constexpr int kMaxTabs = 32;

struct Style {
  uint16_t align = SO_ALIGN_LEFT;
  int32_t left = 0;
  int32_t first = 0;  // absolute
  int32_t right = 0;
  int32_t lineSpacing = 2;
  int32_t before = 0;
  int32_t after = 0;
  uint8_t tabCount = 0;
  std::array<uint16_t, kMaxTabs> tabs{};
};

struct State {
  wpother::BufferedReader reader;
  std::array<uint8_t, 80> styleBytes{};
  std::array<uint8_t, 128> dirBytes{};
  std::array<uint8_t, 512> textBytes{};
  std::array<uint8_t, 512> tokenBytes{};
  SubStream styleIn, dirIn, textIn, tokenIn;
  uint32_t fileSize = 0;
  uint32_t allowance = 0;  // (see above)
  uint8_t version = 0;
  uint32_t areaStart = 0;
  uint32_t pageSetupId = 0, styleId = 0, dirId = 0, fontId = 0;
  uint16_t fontCount = 0;
  uint32_t dirPos = 0;
  std::array<int64_t, kMaxStyles> stylePos{};  // header positions, -1 unknown
  uint32_t styleFallback = 0;
  uint16_t textTable = 0, textCount = 0, tokenTable = 0, tokenCount = 0;
  bool prepared = false;  // the text and token streams are set up
  bool announced = true;   // a section has just been announced: the next read sends the margins, font, size
                           // and paragraph format
  bool formatOwed = false;  // a style's format not yet sent when the last read stopped
  // The directory reader at the last entry read of each table, so that the
  // next entry is reached by reading on (a cache: a stale one only costs a
  // longer skip).
  Checkpoint textTableAt{}, tokenTableAt{};
  int32_t pageWidth = 0, leftMargin = 0, rightEdge = 0;
  uint16_t tabInterval = 0;
  int32_t loadedStyle = -1;
  Style loaded;
};

using Doc = sf::Doc<Save, State>;

// ---- records.cpp ----
int16_t OpenDocument(Doc& d);
int16_t SendSection(Doc& d);
void Attach(Doc& d);
bool LoadTextRecord(Doc& d);
bool LoadTokenRecord(Doc& d);
// Past the current record to the next entry's: false at the table's end
// or when it cannot be loaded.
bool NextTextRecord(Doc& d);
bool NextTokenRecord(Doc& d);
// The current style's record; `charged`: the chain steps followed are
// spent of the allowance (the read's loads, not a return to a place).
void LoadStyle(Doc& d, bool charged = false);
// The next token: kind (-2 none left, -1 the data ended), run byte, value.
struct Token {
  int kind = -2;
  uint8_t run = 0;
  uint16_t value = 0;
};
Token ReadToken(Doc& d);

// ---- text.cpp ----
int16_t ReadText(Doc& d);

}  // namespace justwrite
