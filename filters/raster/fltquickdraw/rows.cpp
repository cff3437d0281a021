// Rows of a bitmap opcode, one at a time into the row block:
//
//   Bytes     a count (a byte, a word when rows are over 250 bytes), then
//             PackBits over that many bytes into the row's bytes
//   Unpacked  row bytes as they stand; direct pixels converted
//   Triples   red, green, blue for each pixel
//   Words     a count, then PackBits over 16-bit pixels (5 bits a
//             component), each widened to three bytes
//   Planes    a count, then PackBits over the component planes (red, green,
//             blue; alpha first when there are four, and dropped), spread
//             to every third byte
//
// Whatever a count holds beyond the row is passed over, so that the next
// row starts at its own count; a count that ends before the row leaves
// the rest of it 0.
#include <algorithm>
#include <cstring>

#include "picture.hpp"
#include "sf/raster/packbits.hpp"

namespace quickdraw {

namespace {

// The count bytes of a packed row, read through the block reader.
class CountedSource {
 public:
  CountedSource(Reader& r, uint32_t count) : r_(r), left_(count) {}
  bool Ended() const { return left_ == 0; }
  int GetByte() {
    if (left_ == 0) return -1;
    --left_;
    return r_.GetByte();
  }
  size_t Read(uint8_t* out, size_t n) {
    const auto k = static_cast<uint32_t>(std::min<size_t>(n, left_));
    r_.Read(out, k);
    left_ -= k;
    return k;
  }
  void Skip(size_t n) {
    const auto k = static_cast<uint32_t>(std::min<size_t>(n, left_));
    r_.Skip(k);
    left_ -= k;
  }
  // Passes over what the row did not use.
  void SkipRest() { Skip(left_); }

 private:
  Reader& r_;
  uint32_t left_;
};

// PackBits over units of kUnit bytes (a count below 128: that many plus one
// units as they stand; above 128: one unit repeated 257 - count times; 128:
// nothing): put(unit) for each of the first `limit` units.
template <size_t kUnit, class Put>
void UnpackUnits(CountedSource& source, uint32_t limit, Put&& put) {
  uint8_t units[128 * kUnit];
  uint32_t done = 0;
  while (done < limit && !source.Ended()) {
    const int n = source.GetByte() & 0xFF;
    if (n < 128) {
      const uint32_t kept = std::min<uint32_t>(static_cast<uint32_t>(n) + 1, limit - done);
      const size_t got = source.Read(units, kept * kUnit) / kUnit;
      for (size_t k = 0; k < got; ++k) put(units + k * kUnit);
      done += static_cast<uint32_t>(got);
      if (got < kept) return;
    } else if (n > 128) {
      if (source.Read(units, kUnit) < kUnit) return;
      const uint32_t run = std::min<uint32_t>(257u - static_cast<uint32_t>(n), limit - done);
      for (uint32_t k = 0; k < run; ++k) put(units);
      done += run;
    }
  }
}

uint32_t RowCount(const Doc& d, Reader& r) {
  return d.state.pixels.rowBytes > 250 ? r.GetWordBigEndian() : static_cast<uint32_t>(r.GetByte() & 0xFF);
}

// Four 2-bit pixels a byte become two bytes of two 4-bit pixels: n bytes
// into 2 n, from the end so that nothing is overwritten before it is read.
void SpreadPairs(uint8_t* row, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t v = row[i];
    row[2 * i] = static_cast<uint8_t>((v >> 6 & 3) << 4 | (v >> 4 & 3));
    row[2 * i + 1] = static_cast<uint8_t>((v >> 2 & 3) << 4 | (v & 3));
  }
}

// A 16-bit pixel (red in bits 10-14, green 5-9, blue 0-4) as three bytes.
void PutWordPixel(uint8_t* rgb, uint32_t v) {
  rgb[0] = static_cast<uint8_t>((v >> 10 & 0x1F) << 3);
  rgb[1] = static_cast<uint8_t>((v >> 5 & 0x1F) << 3);
  rgb[2] = static_cast<uint8_t>((v & 0x1F) << 3);
}

bool IndexedPacked(Doc& d, uint8_t* row) {
  State& st = d.state;
  const uint32_t count = RowCount(d, st.reader);
  if (count > 4u * st.header.width) return false;
  CountedSource source(st.reader, count);
  sf::raster::UnpackBitsRow(source, row, st.pixels.rowBytes);
  source.SkipRest();
  if (st.pixels.pixelSize == 2) SpreadPairs(row, st.pixels.rowBytes);
  return true;
}

void Unpacked(Doc& d, uint8_t* row) {
  State& st = d.state;
  Reader& r = st.reader;
  const Pixels& px = st.pixels;
  if (!px.direct) {
    r.Read(row, px.rowBytes);
    if (px.pixelSize == 2) SpreadPairs(row, px.rowBytes);
    return;
  }
  const uint32_t width = st.header.width;
  const uint32_t pixelBytes = px.pixelSize / 8u;
  for (uint32_t x = 0; x < width; ++x) {
    if (px.pixelSize == 16) {
      PutWordPixel(row + 3 * x, r.GetWordBigEndian());
    } else {
      r.Skip(1);
      r.Read(row + 3 * x, 3);
    }
  }
  r.Skip(px.rowBytes - width * pixelBytes);
}

void Words(Doc& d, uint8_t* row) {
  State& st = d.state;
  CountedSource source(st.reader, RowCount(d, st.reader));
  uint8_t* at = row;
  UnpackUnits<2>(source, st.header.width, [&at](const uint8_t* unit) {
    PutWordPixel(at, uint32_t{unit[0]} << 8 | unit[1]);
    at += 3;
  });
  source.SkipRest();
}

void Planes(Doc& d, uint8_t* row) {
  State& st = d.state;
  CountedSource source(st.reader, RowCount(d, st.reader));
  const uint32_t width = st.header.width;
  // planes count from 1 (red) to 3 (blue), each to every third byte from
  // its own offset; an alpha plane before them is plane 0, dropped
  const uint32_t planes = st.pixels.planes;
  uint32_t x = 0;
  uint32_t plane = planes == 4 ? 0 : 1;
  UnpackUnits<1>(source, planes * width, [&](const uint8_t* unit) {
    if (plane > 0) row[3 * x + plane - 1] = unit[0];
    if (++x == width) {
      x = 0;
      ++plane;
    }
  });
  source.SkipRest();
}

}  // namespace

bool DecodeRow(Doc& d) {
  State& st = d.state;
  uint8_t* row = st.row.data();
  std::memset(row, 0, st.rowLength);
  switch (st.pixels.packing) {
    case Packing::Bytes: return IndexedPacked(d, row);
    case Packing::Unpacked: Unpacked(d, row); return true;
    case Packing::Triples: st.reader.Read(row, 3u * st.header.width); return true;
    case Packing::Words: Words(d, row); return true;
    case Packing::Planes: Planes(d, row); return true;
  }
  return true;
}

}  // namespace quickdraw
