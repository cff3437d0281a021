// Records of 16-bit type and length read through a plug-in's own reader:
// the header, and the body bounded by the record. The reader gives
// Byte() (negative past the data), Tell() and Seek(position).
#pragma once

#include <algorithm>
#include <cstdint>

#include "sheet/sheet.hpp"

namespace sheet {

struct RecordHeader {
  uint32_t start = 0;   // where the header starts
  uint16_t type = 0;
  uint16_t length = 0;  // of the body
  uint32_t End() const { return NextRecordStart(start, 4, length); }
};

// The next header; false at the end of the data (a missing byte leaves the
// rest missing too).
template <class Reader>
bool ReadRecordHeader(Reader& r, RecordHeader& h) {
  h.start = r.Tell();
  int b[4];
  for (int& v : b) v = r.Byte();
  if (b[3] < 0) return false;
  h.type = static_cast<uint16_t>(b[0] | (b[1] << 8));
  h.length = static_cast<uint16_t>(b[2] | (b[3] << 8));
  return true;
}

// Up to n bytes of the body from the reader's place, zeros past the
// record's end or the data's; the reader is then at the record's end.
template <class Reader>
void ReadRecordBody(Reader& r, const RecordHeader& h, uint8_t* out, uint32_t n) {
  const uint32_t end = h.End();
  const uint32_t here = r.Tell();
  const uint32_t left = end > here ? end - here : 0;
  const uint32_t take = std::min(n, left);
  uint32_t i = 0;
  for (; i < take; ++i) {
    const int c = r.Byte();
    if (c < 0) break;
    out[i] = static_cast<uint8_t>(c);
  }
  std::fill(out + i, out + n, uint8_t{0});
  if (r.Tell() != end) r.Seek(end);
}

}  // namespace sheet
