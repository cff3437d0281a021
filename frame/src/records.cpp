/*
 * Reads nested, length-prefixed records from a stream, holding each level to its declared length.
 * Push narrows left_ to the new record and stores what the enclosing one will have afterwards; Pop
 * skips any unread rest and restores it, so each Push needs its Pop.
 */
#include "sf/records.hpp"

#include <algorithm>
#include <cstring>

#include "sf/readers.hpp"

namespace sf {

bool RecordReader::Push(uint64_t length) {
  const uint64_t room = Left();
  const bool fits = length <= room;
  if (!fits) MarkOverrun();
  ++depth_;
  if (depth_ >= kMaxDepth) {  // too deep: the level in force goes on
    anyOverrun_ = true;
    return false;
  }
  const uint64_t kept = std::min(length, room);
  // With 100 bytes left, a record of 30 sets left_ to 30 and keeps 70 for Pop.
  levels_[depth_] = Level{kept, room - kept, false};
  left_ = kept;
  return fits;
}

bool RecordReader::Pop() {
  if (depth_ == 0) return !Overran();
  // A level this deep has no entry in levels_, so only the depth is undone.
  if (depth_ >= kMaxDepth) {
    --depth_;
    return false;
  }
  SkipRest();
  const bool clean = !levels_[depth_].overran;
  left_ = levels_[depth_].leftAfter;
  --depth_;
  return clean;
}

uint32_t RecordReader::Read(void* into, uint32_t count) {
  auto* out = static_cast<uint8_t*>(into);
  uint32_t got = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int c = Next();
    out[i] = c < 0 ? uint8_t{0} : static_cast<uint8_t>(c);
    if (c >= 0) ++got;
  }
  return got;
}

void RecordReader::Skip(uint64_t count) {
  if (count > Left()) {
    MarkOverrun();
    count = Left();
  }
  left_ -= count;
  while (count > 0) {
    const auto step = static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF));
    FilterStreamSkip(stream_, step);
    count -= step;
  }
  // FilterStreamSkip returns 0 even at the end of data, so a negative bytesLeft is the sign that
  // the stream ran out.
  if (stream_->bytesLeft < 0) truncated_ = true;
}

void RecordReader::SkipTo(uint64_t offset) {
  const uint64_t at = Offset();
  if (offset > at) Skip(offset - at);
}

}  // namespace sf
