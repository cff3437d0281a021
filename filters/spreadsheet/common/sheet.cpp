/*
 * Shared helpers for the spreadsheet readers: numbers narrowed by clamping, column letters, blank
 * cells, and cell text cut into chunks the host accepts.
 */
#include "sheet/sheet.hpp"

#include <algorithm>
#include <cmath>

namespace sheet {

int32_t SaturateToInt32(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int16_t SaturateToInt16(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 32767.0) return INT16_MAX;
  if (value <= -32768.0) return INT16_MIN;
  return static_cast<int16_t>(value);
}

void ColumnLetters(uint32_t index, char* out) {
  size_t n = 0;
  // Index 255 gives 255 / 26 = 9 (I) and 255 % 26 = 21 (V). The cap at 26 keeps the first letter
  // within Z, so out needs three bytes at most.
  if (index > 25) out[n++] = static_cast<char>(64 + std::min<uint32_t>(index / 26, 26));
  out[n++] = static_cast<char>(65 + index % 26);
  out[n] = '\0';
}

SoValueCell EmptyCell() {
  SoValueCell cell{};
  cell.size = sizeof(SoValueCell);
  cell.format.storage = SO_STORAGE_EMPTY;
  return cell;
}

void EmitCellText(const sf::Output& out, const SoTextCellInfo& info, const uint8_t* text, size_t length,
                  size_t firstChunk) {
  firstChunk = std::clamp<size_t>(firstChunk, 1, SO_TEXTCHUNK_MAX);
  size_t chunk = std::min(length, firstChunk);
  // Sent even for length 0, so an empty text still yields one call.
  out.EmitCellText(info, static_cast<uint16_t>(chunk), text, chunk < length ? 1 : 0);
  for (size_t at = chunk; at < length; at += chunk) {
    chunk = std::min<size_t>(length - at, SO_TEXTCHUNK_MAX);
    out.EmitCellTextMore(static_cast<uint16_t>(chunk), text + at, at + chunk < length ? 1 : 0);
  }
}

}  // namespace sheet
