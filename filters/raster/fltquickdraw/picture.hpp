// What the picture plug-in keeps per document, shared by its opcode walk
// (opcodes.cpp), its row decoders (rows.cpp) and its entry points
// (quickdraw.cpp).
#pragma once

#include <cstdint>

#include "sf/frame.hpp"
#include "sf/raster/block_reader.hpp"
#include "sf/raster/locked_block.hpp"

namespace quickdraw {

// Drawings read in 8192-byte blocks of a locked global block; a seek inside
// the block also seeks the file.
struct Blocks {
  static constexpr uint32_t kBlockSize = 8192;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = true;
  static constexpr bool kSeekInsideBlock = true;
};
using Reader = sf::raster::BlockReader<Blocks>;

inline constexpr uint16_t kPict1 = 1510;
inline constexpr uint16_t kPict2 = 1506;
inline constexpr uint16_t kEmbedded = 5004;

// The rows-left word while blank rows are delivered; rows of one opcode
// are held below it.
inline constexpr uint16_t kBlankRows = 0xFFFF;
inline constexpr uint32_t kMostOpcodeRows = 0xFFFE;

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;       // the next byte to read
  uint16_t rowsToDeliver;  // rows of the frame still owed
  uint16_t rowsInOpcode;   // rows left in the current bitmap opcode, or kBlankRows
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 8);

// How a row is stored.
enum class Packing : uint8_t {
  Bytes,      // PackBits on bytes, a count before the row (indexed)
  Unpacked,   // row bytes as they stand
  Triples,    // red, green, blue triples (direct)
  Words,      // PackBits on 16-bit pixels (direct)
  Planes,     // PackBits over component planes (direct)
};

// The first bitmap opcode's description of its rows.
struct Pixels {
  uint16_t opcode = 0;
  uint32_t rowBytes = 0;
  Packing packing = Packing::Unpacked;
  uint16_t pixelSize = 1;  // bits a pixel in the file
  uint16_t planes = 3;     // component planes of a Planes row (4: alpha first)
  bool direct = false;
  bool pixelMap = false;   // the opcode holds a pixel map (else a 1-bit bitmap)
};

struct State {
  SoBitmapHeader header{};
  Reader reader;
  sf::raster::LockedBlock row;  // width x 3 + 10 bytes
  uint16_t fileId = kPict2;     // 1506 or 1510 once an embedded picture's version is known
  Pixels pixels;
  int16_t frameTop = 0, frameLeft = 0, frameBottom = 0, frameRight = 0;
  uint32_t colourTable = 0;  // where the colour table's size word is; 0 for none
  uint32_t rowLength = 0;    // bytes of a delivered row
  uint32_t fileSize = 0;
};

using Doc = sf::Doc<SaveData, State>;

inline void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }
inline bool Blank(const Doc& d) { return d.save.rowsInOpcode == kBlankRows; }

// Rows between a top and a bottom coordinate: none when the bottom is not
// below the top, at most kMostOpcodeRows.
uint16_t RowsBetween(int16_t top, int16_t bottom);

// The opcode walk. Gives the next bitmap opcode (0x90, 0x91, 0x98, 0x99,
// 0x9A, 0x9B), the reader just behind it, or kNoBitmap: the end of the
// picture, the end of the data, an opcode that reaches past the file, or a
// pixel pattern of a kind not read. `first`: the walk from the frame, where
// the version opcode must come first (and decides an embedded picture's
// kind).
inline constexpr int kNoBitmap = 255;
int FindPictBitmap(Doc& d, bool first);

// Word opcodes (a version 2 picture).
inline bool WordOpcodes(const Doc& d) { return d.state.fileId == kPict2; }

// The bitmap opcodes that continue the first one (bands): the reader is
// left at the next opcode's first row and its rows noted, or the reader
// switched to blank rows.
void NextBand(Doc& d);

// Passes over a region (its own size word first; at least the 10 bytes of a
// rectangular one).
void SkipRegion(Reader& r);

// The next row into the row block (cleared first). False for a packed row
// whose count is beyond what its row could take.
bool DecodeRow(Doc& d);

}  // namespace quickdraw
