// The rows of an image: plain, run-length coded at 8 and 4 bits, and 2- or
// 4-byte pixels taken apart by their component masks; the icon mask; the
// breaks at a row's and an image's end.
#include <algorithm>
#include <cstring>

#include "dibicon.hpp"

namespace dibicon {

namespace {

uint32_t ReadRow(DibDoc& d, uint8_t* buffer, uint32_t count) {
  uint32_t total = 0;
  while (total < count) {
    const auto piece = static_cast<uint16_t>(std::min<uint32_t>(count - total, 0xF000));
    uint16_t got = 0;
    if (sf::HostFileRead(d.file(), buffer + total, piece, &got) != 0) break;
    total += got;
    if (got < piece) break;
  }
  return total;
}

// At least `need` bytes in the RLE buffer (fewer only at the end of the
// data).
bool Ensure(DibDoc& d, uint16_t need) {
  State& st = d.state;
  if (st.rleCount - st.rleNext >= need) return true;
  if (st.rleEnded) return false;
  const auto kept = static_cast<uint16_t>(st.rleCount - st.rleNext);
  std::memmove(st.rle, st.rle + st.rleNext, kept);
  st.rleNext = 0;
  st.rleCount = kept;
  // Small reads first: a row's codes are often a few bytes, and what is
  // read past them is read again for the next row.
  const auto want = static_cast<uint16_t>(std::min<size_t>(sizeof st.rle - kept, std::max<uint16_t>(st.rleWant, need)));
  st.rleWant = static_cast<uint16_t>(std::min<size_t>(sizeof st.rle, st.rleWant * 2u));
  uint16_t got = 0;
  if (sf::HostFileRead(d.file(), st.rle + kept, want, &got) != 0) got = 0;
  if (got < want) st.rleEnded = true;
  st.rleCount = static_cast<uint16_t>(kept + got);
  return st.rleCount >= need;
}

int NextByte(DibDoc& d) {
  State& st = d.state;
  if (!Ensure(d, 1)) return -1;
  return st.rle[st.rleNext++];
}

// The bytes read ahead go back to the file, so that the position stands at
// the next row's first code.
void GiveBack(DibDoc& d) {
  State& st = d.state;
  const int32_t unused = st.rleCount - st.rleNext;
  if (unused > 0) sf::HostFileSeek(d.file(), -unused, HOSTSEEK_CUR);
  st.rleCount = st.rleNext = 0;
  st.rleEnded = false;
  st.rleWant = kFirstRleRead;
}

template <int Bits>
void Put(uint8_t* row, uint32_t column, uint32_t value) {
  if constexpr (Bits == 8) {
    row[column] = static_cast<uint8_t>(value);
  } else {
    row[column / 2] = static_cast<uint8_t>(row[column / 2] | ((value & 0xF) << (column % 2 == 0 ? 4 : 0)));
  }
}

// One row of RLE8 (Bits 8) or RLE4 (Bits 4) codes. Skipped pixels and the
// rest of a row ended early are 0 (the buffer is cleared first). False
// when the data ended before the row did.
template <int Bits>
bool DecodeRleRow(DibDoc& d, uint8_t* row) {
  SaveData& v = d.save;
  const uint32_t width = d.section.width;
  const uint32_t line = v.rows;
  uint32_t column = 0;
  if (v.pending != 0) {
    if (line < v.skipLine) return true;
    column = std::min<uint32_t>(v.skipColumn, width);
    v.pending = 0;
  }
  bool whole = true;
  bool done = false;
  while (!done && column < width) {
    const int count = NextByte(d);
    const int second = count < 0 ? -1 : NextByte(d);
    if (second < 0) {
      whole = false;
      break;
    }
    if (count > 0) {
      // An encoded run; at 4 bits the two nibbles alternate, high first.
      const uint32_t end = std::min<uint32_t>(width, column + static_cast<uint32_t>(count));
      for (uint32_t i = 0; column < end; ++i, ++column) {
        Put<Bits>(row, column, Bits == 8 ? static_cast<uint32_t>(second)
                                         : (i % 2 == 0 ? static_cast<uint32_t>(second) >> 4 : static_cast<uint32_t>(second) & 0xFu));
      }
      continue;
    }
    switch (second) {
      case 0: done = true; break;  // end of line
      case 1:                      // end of bitmap: every later row is 0
        v.pending = 1;
        v.skipLine = static_cast<uint16_t>(std::max(static_cast<uint32_t>(d.section.height), 1u) - 1);
        v.skipColumn = static_cast<uint16_t>(width);
        done = true;
        break;
      case 2: {  // delta
        const int dx = NextByte(d);
        const int dy = dx < 0 ? -1 : NextByte(d);
        if (dy < 0) {
          whole = false;
          done = true;
          break;
        }
        const uint32_t endColumn = column + static_cast<uint32_t>(dx);
        if (dy != 0) {
          v.pending = 1;
          v.skipColumn = static_cast<uint16_t>(std::min<uint32_t>(endColumn, 0xFFFF));
          v.skipLine = static_cast<uint16_t>(std::min<uint32_t>(line + static_cast<uint32_t>(dy), 0xFFFF));
          done = true;
        } else {
          column = endColumn;
        }
        break;
      }
      default: {  // an absolute run of `second` pixels, padded to a word
        const uint32_t pixels = static_cast<uint32_t>(second);
        const uint32_t bytes = Bits == 8 ? pixels : (pixels + 1) / 2;
        for (uint32_t i = 0; i < bytes && whole; ++i) {
          const int b = NextByte(d);
          if (b < 0) {
            whole = false;
            break;
          }
          if constexpr (Bits == 8) {
            if (column < width) Put<8>(row, column, static_cast<uint32_t>(b));
            ++column;
          } else {
            for (uint32_t half = 0; half < 2 && i * 2 + half < pixels; ++half, ++column) {
              if (column < width) Put<4>(row, column, half == 0 ? static_cast<uint32_t>(b) >> 4 : static_cast<uint32_t>(b) & 0xFu);
            }
          }
        }
        if (whole && bytes % 2 == 1 && NextByte(d) < 0) whole = false;
        if (!whole) done = true;
        break;
      }
    }
  }
  // A row that ended at its width: its end-of-line code, when it follows,
  // belongs to it.
  if (whole && !done && Ensure(d, 2) && d.state.rle[d.state.rleNext] == 0 &&
      d.state.rle[d.state.rleNext + 1] == 0) {
    d.state.rleNext = static_cast<uint16_t>(d.state.rleNext + 2);
  }
  GiveBack(d);
  return whole;
}

uint8_t Component(uint32_t pixel, const Channel& c) {
  const uint32_t value = (pixel & c.mask) >> c.shift;
  if (c.bits <= 0) return 0;
  if (c.bits >= 8) return static_cast<uint8_t>(value >> (c.bits - 8));
  // Bit replication: the component's bits repeated down to eight.
  uint32_t out = 0;
  int filled = 0;
  while (filled < 8) {
    out = (out << c.bits) | value;
    filled += c.bits;
  }
  return static_cast<uint8_t>(out >> (filled - 8));
}

// 2- or 4-byte pixels to blue, green, red.
bool ConvertRow(DibDoc& d, uint8_t* row, int pixelBytes) {
  State& st = d.state;
  const uint32_t bytes = st.input.size();
  uint8_t* in = st.input.data();
  const uint32_t got = ReadRow(d, in, bytes);
  if (got < bytes) std::memset(in + got, 0, bytes - got);
  const uint32_t width = d.section.width;
  const Channels& ch = st.channels;
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* p = in + static_cast<size_t>(x) * static_cast<size_t>(pixelBytes);
    const uint32_t pixel = pixelBytes == 4 ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24
                                           : static_cast<uint32_t>(p[0] | p[1] << 8);
    row[3 * x] = Component(pixel, ch.blue);
    row[3 * x + 1] = Component(pixel, ch.green);
    row[3 * x + 2] = Component(pixel, ch.red);
  }
  return got == bytes;
}

// The transparency mask on row `r` (counted in file order): at 4 bits a
// transparent pixel shows entry 15, at 1 bit the mask is XOR-ed in.
void ApplyIconMask(DibDoc& d, uint8_t* row) {
  const Image& s = d.section;
  if (s.bits != 1 && s.bits != 4) return;
  const uint32_t stride = (s.width + 31) / 32 * 4;
  const uint32_t at = stride * d.save.rows;
  if (at + stride > sizeof s.mask) return;
  const uint8_t* mask = s.mask + at;
  if (s.bits == 4) {
    for (uint32_t x = 0; x < s.width; ++x) {
      if ((mask[x / 8] >> (7 - x % 8)) & 1) row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 == 0 ? 0xF0 : 0x0F));
    }
  } else {
    for (uint32_t i = 0; i < (s.width + 7) / 8; ++i) row[i] = static_cast<uint8_t>(row[i] ^ mask[i]);
  }
}

// The image's end: break 3 with the next icon image named, or 2.
int16_t EndImage(DibDoc& d) {
  State& st = d.state;
  if (st.kind == kKindIcon) {
    // (This moves the file; the next section seeks for itself.)
    const uint16_t next = NextIconImage(d, static_cast<uint16_t>(d.section.index + 1));
    if (next < st.imageCount) {
      // The place after this break is where the next image begins.
      d.section.index = next;
      d.save.rows = 0;
      d.save.pending = 0;
      d.out.Break(SO_BREAK_SECTION);
      return 0;
    }
  }
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

// One row into the scan-line buffer; false when the data ended first.
bool FillRow(DibDoc& d, uint8_t* row, uint32_t line) {
  const Image& s = d.section;
  switch (s.coding) {
    case kCodingPlain: {
      const uint32_t want = d.state.kind == kKindWinWord ? s.lineBytes : line;
      const uint32_t got = ReadRow(d, row, want);
      if (got < want) std::memset(row + got, 0, line - got);
      return got == want;
    }
    case kCodingRle8: std::memset(row, 0, line); return DecodeRleRow<8>(d, row);
    case kCodingRle4: std::memset(row, 0, line); return DecodeRleRow<4>(d, row);
    case kCodingFour: return ConvertRow(d, row, 4);
    case kCodingTwo: return ConvertRow(d, row, 2);
    default: return true;
  }
}

}  // namespace

int16_t Traits::Read(DibDoc& d) {
  State& st = d.state;
  SaveData& v = d.save;
  const Image& s = d.section;
  uint8_t* row = st.line.data();
  if (row == nullptr) return -1;
  const uint32_t line = LineBytes(s, st.kind);
  if (st.line.size() < line || (InputBytes(s) != 0 && st.input.size() < InputBytes(s))) return -1;
  // An image without pixels (no width or no height) ends at once.
  while (s.width != 0 && v.rows < s.height) {
    const bool whole = FillRow(d, row, line);
    if (st.kind == kKindIcon) ApplyIconMask(d, row);
    d.out.EmitScanLines(row);
    ++v.rows;
    if (v.rows >= s.height) break;
    if (!whole) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      break;
    }
    if (d.out.Break(SO_BREAK_SCANLINE)) return 0;
  }
  return EndImage(d);
}

}  // namespace dibicon
