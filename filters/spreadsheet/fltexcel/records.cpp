// The buffered reader and the record walk.
#include <algorithm>
#include <cstring>

#include "excel.hpp"
#include "sheet/sheet.hpp"

namespace excel {

// Drops the buffer's bytes and reads the next stretch, so that position_ stays the file offset of
// the buffer's first byte. False at the end of the file or on a failure, with the buffer left
// empty.
bool Reader::Refill() {
  if (failed_ || file_ == nullptr) return false;
  position_ += count_;
  index_ = 0;
  count_ = 0;
  // The file is put where the buffer ends before every read: nothing else
  // may have moved it meanwhile.
  if (sf::HostFileSeek(file_, static_cast<int32_t>(position_), HOSTSEEK_SET) != 0) return false;
  uint16_t got = 0;
  // An error that still delivered bytes counts as a read.
  if (sf::HostFileRead(file_, buffer_.data(), static_cast<uint16_t>(buffer_.size()), &got) != 0 && got == 0) {
    return false;
  }
  count_ = std::min<uint16_t>(got, static_cast<uint16_t>(buffer_.size()));
  return count_ > 0;
}

// A target inside the buffer, or just past its last byte, moves the index alone; any other drops
// the buffer, and the next read refills from there. After a failure the short way is barred, so a
// new file seek must succeed first.
int16_t Reader::Seek(uint32_t position) {
  if (!failed_ && position >= position_ && position - position_ <= count_) {
    index_ = static_cast<uint16_t>(position - position_);
    return 0;
  }
  position_ = position;
  count_ = 0;
  index_ = 0;
  const int16_t result = file_ == nullptr ? int16_t{-1}
                                          : sf::HostFileSeek(file_, static_cast<int32_t>(position), HOSTSEEK_SET);
  failed_ = result != 0 || position > INT32_MAX;
  return failed_ ? int16_t{-1} : int16_t{0};
}

size_t Reader::Bytes(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (index_ >= count_ && !Refill()) break;
    const size_t take = std::min<size_t>(n - done, static_cast<size_t>(count_ - index_));
    std::memcpy(out + done, buffer_.data() + index_, take);
    index_ = static_cast<uint16_t>(index_ + take);
    done += take;
  }
  return done;
}

// The reader must stand at a record's first byte. The count of consumed bytes covers the body
// alone, not these four.
int32_t ReadHeader(Doc& d) {
  Reader& r = d.state.reader;
  const int32_t type = r.Word();
  const int32_t length = type < 0 ? -1 : r.Word();
  d.save.consumed = 0;
  if (type < 0 || length < 0) {
    d.save.recordType = 0;
    d.save.recordLength = 0;
    return -1;
  }
  d.save.recordType = static_cast<uint16_t>(type);
  d.save.recordLength = static_cast<uint16_t>(length);
  return type;
}

// Holds until the record is skipped: with a header at 100 and two body words read, Tell gives 108
// and consumed 4, so 100.
uint32_t RecordStart(const Doc& d) { return d.state.reader.Tell() - d.save.consumed - 4; }

// Counts from the body's start, so it works however much of the body was read.
void SkipRecord(Doc& d) {
  const uint32_t bodyStart = d.state.reader.Tell() - d.save.consumed;
  d.state.reader.Seek(sheet::NextRecordStart(bodyStart, 0, d.save.recordLength));
  d.save.consumed = 0;
  d.save.recordLength = 0;
}

void BackToRecordStart(Doc& d) {
  d.state.reader.Seek(RecordStart(d));
  d.save.consumed = 0;
  d.save.recordLength = 0;
}

// Reads stop at the record's end and the rest is zero-filled, so a short record yields zeros, not
// its neighbour's bytes.
size_t BodyBytes(Doc& d, uint8_t* out, size_t n) {
  const uint32_t left = d.save.consumed < d.save.recordLength ? d.save.recordLength - d.save.consumed : 0;
  const size_t take = std::min<size_t>(n, left);
  const size_t got = d.state.reader.Bytes(out, take);
  d.save.consumed += static_cast<uint32_t>(got);
  std::memset(out + got, 0, n - got);
  return got;
}

uint8_t BodyByte(Doc& d) {
  uint8_t b = 0;
  BodyBytes(d, &b, 1);
  return b;
}

uint16_t BodyWord(Doc& d) {
  uint8_t b[2];
  BodyBytes(d, b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t BodyDword(Doc& d) {
  const uint32_t low = BodyWord(d);
  return low | static_cast<uint32_t>(BodyWord(d)) << 16;
}

void BodySkip(Doc& d, uint32_t n) {
  uint8_t scratch[16];
  while (n > 0) {
    const uint32_t take = std::min<uint32_t>(n, sizeof scratch);
    if (BodyBytes(d, scratch, take) < take) return;
    n -= take;
  }
}

// No nesting is counted: the first EOF met ends the pass.
bool PassToEof(Doc& d) {
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0) return false;
    SkipRecord(d);
    if (type == kEof) return true;
  }
}

}  // namespace excel
