#include "chart/bytes.hpp"

#include <cstring>

namespace sf::chart {

int16_t PlainByteReader::Skip(uint32_t n) {
  FilterStreamSkip(stream_, n);
  return AtEnd() ? int16_t{-1} : int16_t{0};
}

void ChartFileByteReader::SetName(const char* name) {
  size_t n = 0;
  while (n + 1 < kNameSize && name[n] != '\0') {
    name_[n] = name[n];
    ++n;
  }
  std::memset(name_ + n, 0, kNameSize - n);
  count_ = 0;
  loaded_ = 0xFFFF;
  ended_ = false;
}

bool ChartFileByteReader::Load(uint16_t block) {
  count_ = 0;
  loaded_ = block;
  ended_ = false;
  HostFile* file = HostFileOpenBeside(document_, name_);
  if (file == nullptr) {
    ended_ = true;
    return false;
  }
  uint16_t got = 0;
  const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(block) * kBlockSize);
  const bool read = HostFileSeek(file, at, HOSTSEEK_SET) == 0 &&
                    HostFileRead(file, block_, kBlockSize, &got) == 0 && got <= kBlockSize;
  HostFileClose(file);
  if (read) count_ = got;
  if (count_ == 0) ended_ = true;
  return read;
}

// The block `blocks` further on becomes the loaded one. A block shorter
// than 1024 bytes is the file's last: nothing follows it, and the file is
// not opened again for every byte asked for past its end.
bool ChartFileByteReader::LoadNext(uint32_t blocks) {
  if (ended_ || count_ < kBlockSize) {
    ended_ = true;
    return false;
  }
  const uint32_t next = static_cast<uint32_t>(cursor_->block) + blocks;
  if (next > 0xFFFF) {
    ended_ = true;
    return false;
  }
  cursor_->block = static_cast<uint16_t>(next);
  return Load(cursor_->block) && count_ > 0;
}

uint8_t ChartFileByteReader::Byte() {
  if (cursor_->offset < count_ && loaded_ == cursor_->block) return block_[cursor_->offset++];
  if (loaded_ != cursor_->block) {
    // The cursor was moved to another block (a return to a place).
    Load(cursor_->block);
    if (cursor_->offset >= count_) {
      ended_ = true;
      return 255;
    }
    return block_[cursor_->offset++];
  }
  if (ended_ || count_ < kBlockSize) {
    ended_ = true;
    return 255;
  }
  cursor_->offset = 0;
  if (!LoadNext(1)) return 255;
  cursor_->offset = 1;
  return block_[0];
}

int16_t ChartFileByteReader::Skip(uint32_t n) {
  if (ended_) return -1;
  const uint32_t offset = static_cast<uint32_t>(cursor_->offset) + n;
  if (offset < count_) {
    cursor_->offset = static_cast<uint16_t>(offset);
    return 0;
  }
  if (count_ < kBlockSize) {
    cursor_->offset = count_;
    ended_ = true;
    return -1;
  }
  cursor_->offset = static_cast<uint16_t>(offset % kBlockSize);
  if (!LoadNext(offset / kBlockSize)) return -1;
  return 0;
}

}  // namespace sf::chart
