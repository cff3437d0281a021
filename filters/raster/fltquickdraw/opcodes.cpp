// The walk over a picture's opcodes to its bitmap opcodes. Every opcode
// that is not a bitmap is passed over by its data length:
//
//   fixed       a number of bytes (most drawing opcodes)
//   text        a few bytes, then a counted string
//   word        a 16-bit length and that many bytes (comments, reserved)
//   polygon     a 16-bit size that counts itself
//   region      the same, at least the 10 bytes of a rectangle
//   long        a 32-bit length and that many bytes (QuickTime and the
//               other long data), which must lie inside the file
//
// Version 1 pictures have byte opcodes; version 2 ones 16-bit opcodes at
// even offsets. The walk ends at the end of the picture (0xFF), at the end
// of the data, and at what it cannot pass over.
#include <algorithm>

#include "picture.hpp"

namespace quickdraw {

namespace {

enum class Data : uint8_t { Fixed, Text, Word, Polygon, Region, Long, CommentWord, Pattern, Version, End, Bitmap };

struct Length {
  Data kind;
  uint16_t bytes;  // Fixed: the bytes; Text: those before the counted string
};

constexpr bool In(uint32_t op, uint32_t low, uint32_t high) { return op >= low && op <= high; }

// Opcodes 0x00 to 0xFF, byte or word.
constexpr Length ShortOpcode(uint32_t op) {
  switch (op) {
    case 0x01: return {Data::Region, 0};
    case 0x02: case 0x09: case 0x0A: case 0x10: case 0x20: return {Data::Fixed, 8};
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0xA0: return {Data::Fixed, 2};
    case 0x04: return {Data::Fixed, 1};
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21: return {Data::Fixed, 4};
    case 0x11: return {Data::Version, 0};
    case 0x12: case 0x13: case 0x14: return {Data::Pattern, 0};
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return {Data::Fixed, 6};
    case 0x23: return {Data::Fixed, 2};
    case 0x28: return {Data::Text, 4};
    case 0x29: case 0x2A: return {Data::Text, 1};
    case 0x2B: return {Data::Text, 2};
    case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: return {Data::Bitmap, 0};
    case 0xA1: return {Data::CommentWord, 0};
    case 0xFF: return {Data::End, 0};
    default: break;
  }
  if (In(op, 0x2C, 0x2F) || In(op, 0x92, 0x97) || In(op, 0x9C, 0x9F) || In(op, 0xA2, 0xAF)) return {Data::Word, 0};
  if (In(op, 0x30, 0x37) || In(op, 0x40, 0x47) || In(op, 0x50, 0x57)) return {Data::Fixed, 8};
  if (In(op, 0x60, 0x67)) return {Data::Fixed, 12};
  if (In(op, 0x68, 0x6F)) return {Data::Fixed, 4};
  if (In(op, 0x70, 0x74)) return {Data::Polygon, 0};
  // frame, paint, erase, invert and fill of a region
  if (In(op, 0x80, 0x84)) return {Data::Region, 0};
  if (In(op, 0x75, 0x77) || In(op, 0x85, 0x87)) return {Data::Fixed, 10};
  if (In(op, 0xD0, 0xFE)) return {Data::Long, 0};
  return {Data::Fixed, 0};
}

constexpr Length LengthOf(uint32_t op) {
  if (op <= 0xFF) return ShortOpcode(op);
  if (op <= 0x01FF) return {Data::Fixed, 2};
  if (op <= 0x0BFF) return {Data::Fixed, 4};
  if (op <= 0x7EFF) return {Data::Fixed, 24};
  if (op <= 0x7FFF) return {Data::Fixed, 254};
  if (op <= 0x80FF) return {Data::Fixed, 0};
  return {Data::Long, 0};
}

static_assert(LengthOf(0x0C00).bytes == 24 && LengthOf(0xFEFF).kind == Data::Long && LengthOf(0x9A).kind == Data::Bitmap);

// Passes over long data, which must end inside the file.
bool SkipLong(Doc& d) {
  Reader& r = d.state.reader;
  const uint32_t length = r.GetDwordBigEndian();
  if (r.AtEnd()) return false;
  const uint64_t end = uint64_t{r.Tell()} + length;
  if (end > d.state.fileSize) return false;
  if (length <= Blocks::kBlockSize) {
    r.Skip(length);
    return true;
  }
  return r.Seek(static_cast<uint32_t>(end)) == 0;
}

// Passes over the data of a non-bitmap opcode; false where the walk ends.
bool SkipData(Doc& d, Length length) {
  Reader& r = d.state.reader;
  switch (length.kind) {
    case Data::Fixed: r.Skip(length.bytes); return true;
    case Data::Text:
      r.Skip(length.bytes);
      r.Skip(static_cast<uint32_t>(r.GetByte() & 0xFF));
      return true;
    case Data::Word: r.Skip(r.GetWordBigEndian()); return true;
    case Data::CommentWord:
      r.Skip(2);
      r.Skip(r.GetWordBigEndian());
      return true;
    case Data::Polygon: {
      const uint16_t size = r.GetWordBigEndian();
      r.Skip(size > 2 ? size - 2u : 0u);
      return true;
    }
    case Data::Region: SkipRegion(r); return true;
    case Data::Long: return SkipLong(d);
    case Data::Pattern:
      // only the dither pattern: its type, 8 bytes of pattern and a colour
      if (r.GetWordBigEndian() != 2) return false;
      r.Skip(14);
      return true;
    case Data::Version: r.Skip(WordOpcodes(d) ? 2 : 1); return true;
    case Data::End:
    case Data::Bitmap: return false;
  }
  return false;
}

// The version opcode that must come first (zero opcodes before it are
// passed over); an embedded picture's version decides its opcodes. False
// when something else comes first.
bool ReadVersion(Doc& d) {
  State& st = d.state;
  Reader& r = st.reader;
  for (;;) {
    const uint32_t op = WordOpcodes(d) ? r.GetWordBigEndian() : static_cast<uint32_t>(r.GetByte() & 0xFF);
    if (r.AtEnd()) return false;
    if (op == 0) continue;
    if (op != 0x11) return false;
    if (WordOpcodes(d)) {
      r.Skip(2);
    } else if (st.fileId == kEmbedded) {
      if ((r.GetByte() & 0xFF) == 2) {
        st.fileId = kPict2;
        r.GetByte();  // the 0xFF that completes the version word
      } else {
        st.fileId = kPict1;
      }
    } else {
      r.GetByte();
    }
    return !r.AtEnd();
  }
}

}  // namespace

uint16_t RowsBetween(int16_t top, int16_t bottom) {
  const int32_t rows = int32_t{bottom} - top;
  return static_cast<uint16_t>(std::clamp<int32_t>(rows, 0, kMostOpcodeRows));
}

void SkipRegion(Reader& r) {
  const uint16_t size = r.GetWordBigEndian();
  r.Skip(std::max<uint16_t>(size, 10) - 2u);
}

int FindPictBitmap(Doc& d, bool first) {
  Reader& r = d.state.reader;
  if (first && !ReadVersion(d)) return kNoBitmap;
  for (;;) {
    const bool words = WordOpcodes(d);
    if (words && (r.Tell() & 1) != 0) r.GetByte();
    const uint32_t op = words ? r.GetWordBigEndian() : static_cast<uint32_t>(r.GetByte() & 0xFF);
    if (r.AtEnd()) return kNoBitmap;
    const Length length = LengthOf(op);
    if (length.kind == Data::Bitmap) return static_cast<int>(op);
    if (!SkipData(d, length) || r.AtEnd()) return kNoBitmap;
  }
}

namespace {

// Pixel map fields after the bounds: version, pack type, pack size, two
// resolutions, pixel type, pixel size, component count and size, plane
// bytes, colour table handle, reserved.
constexpr uint32_t kPixelMapBytes = 36;
constexpr uint32_t kRectanglesBytes = 16;

void SkipColourTable(Reader& r) {
  r.Skip(6);  // seed, flags
  const uint32_t entries = uint32_t{r.GetWordBigEndian()} + 1;
  r.Skip(entries * 8);
}

void ToBlank(Doc& d) { d.save.rowsInOpcode = kBlankRows; }

}  // namespace

void NextBand(Doc& d) {
  State& st = d.state;
  Reader& r = st.reader;
  const Pixels& px = st.pixels;
  if (px.packing == Packing::Unpacked) return ToBlank(d);
  const int op = FindPictBitmap(d, false);
  if (!px.direct) {
    if (op != 0x98) return ToBlank(d);
    const uint16_t rowBytes = r.GetWordBigEndian();
    const auto top = static_cast<int16_t>(r.GetWordBigEndian());
    r.Skip(2);
    const auto bottom = static_cast<int16_t>(r.GetWordBigEndian());
    r.Skip(2);
    if (WordOpcodes(d) && (rowBytes & 0x8000) != 0) {
      r.Skip(kPixelMapBytes);
      SkipColourTable(r);
    }
    r.Skip(kRectanglesBytes + 2);
    if (r.AtEnd()) return ToBlank(d);
    d.save.rowsInOpcode = RowsBetween(top, bottom);
    return;
  }
  if (op != 0x9A && op != 0x9B) return ToBlank(d);
  r.Skip(4 + 2);  // base address, row bytes
  const auto top = static_cast<int16_t>(r.GetWordBigEndian());
  r.Skip(2);
  const auto bottom = static_cast<int16_t>(r.GetWordBigEndian());
  r.Skip(2 + kPixelMapBytes + kRectanglesBytes + 2);
  if (op == 0x9B) SkipRegion(r);
  if (r.AtEnd()) return ToBlank(d);
  d.save.rowsInOpcode = RowsBetween(top, bottom);
}

}  // namespace quickdraw
