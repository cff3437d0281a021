// Rules shared by the sheet plug-ins: walking records of type and length,
// the host's column range, narrowing of numbers, column and sheet letters,
// and cell texts in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sf/hostif.h"
#include "sf/output.hpp"

namespace sheet {

// The start of the record after one whose header starts at `start`: the
// header, then the body length the header gives. A walk never goes back and
// never stops in place, whatever a record's fields claim.
constexpr uint32_t NextRecordStart(uint32_t start, uint32_t headerSize, uint32_t bodyLength) {
  const uint64_t next = uint64_t{start} + headerSize + bodyLength;
  return next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
}

struct ColumnRange {
  uint16_t first = 0;
  uint16_t last = 0;
  constexpr bool operator==(const ColumnRange&) const = default;
};

// The host's columns clamped to the sheet's: 0 to lastColumn. Nothing when
// no column remains (the host's last below its first, or both right of the
// sheet): the section then ends as at its natural end.
constexpr std::optional<ColumnRange> ClampHostRange(uint16_t first, uint16_t last, uint16_t lastColumn) {
  if (last < first || first > lastColumn) return std::nullopt;
  return ColumnRange{first, last > lastColumn ? lastColumn : last};
}

// Saturating narrowing: values out of range give the nearest bound, a
// not-a-number 0.
int32_t SaturateToInt32(double value);
int16_t SaturateToInt16(double value);
constexpr int32_t SaturateToInt32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}
constexpr int16_t SaturateToInt16(int64_t value) {
  return value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : static_cast<int16_t>(value);
}

// Letters of a column or sheet: "A" to "Z" for 0 to 25, then two letters
// ("AA" for 26, "AB" for 27, "IV" for 255). `out` holds at least 3 bytes.
void ColumnLetters(uint32_t index, char* out);

// A cell that holds nothing: storage empty, all-zero format.
SoValueCell EmptyCell();

// A cell text through SOEMITCELLTEXT and SOEMITCELLTEXTMORE: a first chunk
// of at most `firstChunk` bytes, then chunks of 128; the last says more 0.
// An empty text is one first chunk of no bytes.
void EmitCellText(const sf::Output& out, const SoTextCellInfo& info, const uint8_t* text, size_t length,
                  size_t firstChunk = SO_TEXTCHUNK_MAX);

}  // namespace sheet
