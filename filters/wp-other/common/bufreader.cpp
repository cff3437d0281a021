/*
 * Serves byte reads and seeks from one or two small buffers cut from a single array. Reset lays
 * the buffers out and keeps the attached file; reads then go through the active one. Absolute
 * seeks choose the buffer by the boundary, while relative seeks stay in the current one.
 */
#include "wpother/bufreader.hpp"

#include <algorithm>

#include "sf/stream.hpp"

namespace wpother {

void BufferedReader::Reset(uint16_t halves, uint16_t halfSize) {
  halves_ = halves >= 2 ? 2 : 1;
  halfSize_ = std::clamp<uint16_t>(halfSize, 1, static_cast<uint16_t>(kBytes / halves_));
  readSize_ = halfSize_;
  active_ = 0;
  for (uint8_t i = 0; i < 2; ++i) {
    sf::PrivateBuffer& h = half_[i];
    HostFile* file = h.file;
    h = sf::PrivateBuffer{};
    h.file = file;
    // With one half of 512 bytes, the second half's data starts at the end of bytes_; Select never
    // activates it then.
    h.data = bytes_.data() + i * halfSize_;
    h.cursor = h.data;
    h.size = readSize_;
  }
}

void BufferedReader::Attach(HostFile* file) {
  for (sf::PrivateBuffer& h : half_) h.file = file;
}

void BufferedReader::SetReadSize(uint16_t bytes) {
  readSize_ = std::clamp<uint16_t>(bytes, 1, halfSize_);
  for (sf::PrivateBuffer& h : half_) h.size = readSize_;
}

int BufferedReader::Fill() {
  sf::PrivateBuffer& h = half_[active_];
  h.size = readSize_;
  return sf::RefillPrivateBuffer(h);
}

void BufferedReader::Select(uint8_t half) { active_ = half < halves_ ? half : 0; }

int16_t BufferedReader::Seek(int32_t position, Whence whence, uint32_t boundary) {
  int64_t target = position;
  if (whence == Whence::Current) {
    target += Tell();
  } else if (whence == Whence::End) {
    HostFile* file = half_[active_].file;
    if (file == nullptr || sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return -1;
    const uint32_t end = sf::HostFileTell(file);
    if (end == sf::kHostFileTellFailed) return -1;
    target += end;
  }
  // Checked in 64 bits, so the narrowing to int32_t below loses nothing.
  if (target < 0 || target > INT32_MAX) return -1;
  if (whence != Whence::Current) Select(static_cast<uint64_t>(target) >= boundary ? 1 : 0);
  sf::PrivateBuffer& h = half_[active_];
  h.size = readSize_;
  return sf::PrivateBufferSeek(h, static_cast<int32_t>(target), false);
}

uint16_t BufferedReader::GetWordLittleEndian() {
  return sf::GetBufferedWordLittleEndian(half_[active_]);
}

uint32_t BufferedReader::GetDwordLittleEndian() {
  // The low word needs its own statement: the operands of | have no fixed evaluation order, and
  // each call advances the cursor.
  const uint32_t low = GetWordLittleEndian();
  return low | (uint32_t{GetWordLittleEndian()} << 16);
}

}  // namespace wpother
