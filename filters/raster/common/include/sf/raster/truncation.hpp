// Images whose data ends before their last row: the missing bytes are the
// block reader's end value, and the rows are still delivered, as long as
// what the image delivers stays in proportion to its file. Past that (a
// header that declares a huge image over a few bytes, or codes that repeat
// rows far beyond what the file could hold) the image ends with the host's
// truncation report instead.
#pragma once

#include <cstdint>

#include "sf/stream.hpp"

namespace sf::raster {

// Bytes of rows delivered after the end of the data, beyond the free ones.
inline constexpr uint64_t kFreeOutputBytes = uint64_t{8} << 20;
inline constexpr uint64_t kOutputBytesPerFileByte = 64;
// Rows (each costs the host two calls however narrow it is).
inline constexpr uint64_t kFreeRows = 2048;
inline constexpr uint64_t kRowsPerFileByte = 16;

// The size of the host file (0 when it cannot be told); the file is left
// at its start.
inline uint64_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, 0, HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// True when rows (of rowBytes each) delivered so far are more than the
// file allows; dataEnded: the data ran out before them.
inline bool OutputOverBound(bool dataEnded, uint64_t rows, uint64_t rowBytes, uint64_t fileSize) {
  if (rows > kFreeRows + kRowsPerFileByte * fileSize) return true;
  return dataEnded && rows * rowBytes > kFreeOutputBytes + kOutputBytesPerFileByte * fileSize;
}

}  // namespace sf::raster
