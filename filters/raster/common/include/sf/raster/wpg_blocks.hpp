// The block reader as the WordPerfect Graphics plug-ins build it: a
// 4096-byte block inside the private data, 255 for every byte past the end
// of the data (beside the reader's own at-end state), and a seek inside the
// held block that also puts the host file at the next block position.
#pragma once

#include <cstdint>

#include "sf/raster/block_reader.hpp"

namespace sf::raster {

struct WpgBlocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = 255;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = true;
};
using WpgBlockReader = BlockReader<WpgBlocks>;

}  // namespace sf::raster
