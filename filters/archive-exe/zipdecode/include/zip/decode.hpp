// What every ZIP decoding method stands on: the compressed bytes in
// 512-byte pieces, a bit reader over them (least significant bit first),
// and the output window, which is the output buffer and the history of
// back references at once: when it is full it goes to its sink and starts
// over, keeping its bytes for the matches that follow.
//
// Nothing here trusts the data: the bit reader gives zero bits past the end
// of the input and remembers that it did; the window never takes a byte
// beyond the member's declared size and refuses a distance that reaches
// before the first byte produced.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zip {

// How decoding a member ended.
enum class Decoded {
  Complete,    // the method's data ended as it should
  InputEnded,  // the compressed bytes ran out before that
  Damaged,     // a code, count or distance that cannot be
  TooLong,     // more output than the declared size
  Stopped      // the sink asked to stop (a short write, a cancel)
};

// Where the compressed bytes come from.
class Source {
 public:
  virtual ~Source() = default;
  // Up to `count` next bytes into `into`; 0 when there are no more.
  virtual size_t Read(uint8_t* into, size_t count) = 0;
};

// The compressed bytes of a member through a 512-byte buffer.
class PackedInput {
 public:
  static constexpr size_t kPiece = 512;

  PackedInput(Source& source, std::span<uint8_t> buffer) : source_(source), buffer_(buffer) {}

  // The next byte, or -1 at the end of the input.
  int Byte() {
    if (at_ == count_ && !Refill()) return -1;
    return buffer_[at_++];
  }

  // Up to `count` bytes straight into `into`; fewer at the end.
  size_t Take(uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (at_ == count_ && !Refill()) break;
      const size_t n = std::min(count - done, count_ - at_);
      std::copy_n(buffer_.data() + at_, n, into + done);
      at_ += n;
      done += n;
    }
    return done;
  }

  // No more bytes are read from the source (a stop asked for by the sink).
  void Close() { closed_ = true; }

 private:
  bool Refill() {
    if (closed_) return false;
    count_ = source_.Read(buffer_.data(), std::min(buffer_.size(), kPiece));
    at_ = 0;
    if (count_ == 0) closed_ = true;
    return count_ != 0;
  }

  Source& source_;
  std::span<uint8_t> buffer_;
  size_t at_ = 0;
  size_t count_ = 0;
  bool closed_ = false;
};

// Bits least significant first. A read past the end of the input gives
// zero bits and sets ended(); the methods stop decoding there.
class BitReader {
 public:
  explicit BitReader(PackedInput& in) : in_(in) {}

  // The next n bits (n <= 32) without taking them.
  uint32_t Peek(unsigned n) {
    if (count_ < n) Refill();
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) {
    if (count_ < n) {
      ended_ = true;
      bits_ = 0;
      count_ = 0;
      return;
    }
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t Bits(unsigned n) {
    const uint32_t v = Peek(n);
    Drop(n);
    return v;
  }

  // To the next byte boundary: the bits left of the current byte go.
  void AlignToByte() { Drop(count_ % 8); }
  // A whole byte after AlignToByte (from the bits already taken in first),
  // or -1 at the end of the input.
  int Byte() {
    if (count_ >= 8) {
      const int b = static_cast<int>(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
      return b;
    }
    const int b = in_.Byte();
    if (b < 0) ended_ = true;
    return b;
  }
  // Bytes of a stored stretch after AlignToByte: those taken in first, then
  // the input's own. Fewer than asked at the end of the input.
  size_t TakeBytes(uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count && count_ >= 8) into[done++] = static_cast<uint8_t>(Byte());
    done += in_.Take(into + done, count - done);
    if (done < count) ended_ = true;
    return done;
  }

  bool ended() const { return ended_; }

 private:
  void Refill() {
    while (count_ <= 56) {
      const int b = in_.Byte();
      if (b < 0) return;
      bits_ |= static_cast<uint64_t>(b) << count_;
      count_ += 8;
    }
  }

  PackedInput& in_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  bool ended_ = false;
};

// Where full windows go.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes the bytes of a full window; false asks to stop decoding.
  virtual bool Flush(std::span<const uint8_t> bytes) = 0;
};

// The output window: a buffer of a power of two bytes that is written out
// whole as soon as it is full and then starts over, its bytes kept as the
// history.
class Window {
 public:
  // At most `limit` bytes in all.
  Window(std::span<uint8_t> buffer, uint64_t limit, Sink& sink)
      : buffer_(buffer), mask_(buffer.size() - 1), limit_(limit), sink_(sink) {
    std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
    Room();
  }

  // False when decoding must end: the declared size is reached (overLimit)
  // or the sink asked to stop (stopped).
  bool Put(uint8_t byte) {
    if (at_ == room_) return Full();
    buffer_[at_++] = byte;
    return at_ != buffer_.size() || FlushWhole();
  }

  // Bytes decoded together; false as for Put.
  bool PutBytes(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      if (at_ == room_) return Full();
      const size_t n = std::min(bytes.size(), room_ - at_);
      std::copy_n(bytes.data(), n, buffer_.data() + at_);
      at_ += n;
      bytes = bytes.subspan(n);
      if (at_ == buffer_.size() && !FlushWhole()) return false;
    }
    return true;
  }

  // A back reference of `length` bytes at `distance`, which the caller
  // checked: 1 or more, at most the window's size and Produced().
  bool Copy(size_t distance, size_t length) {
    while (length > 0) {
      if (at_ == room_) return Full();
      const size_t n = std::min(length, room_ - at_);
      size_t from = (at_ - distance) & mask_;
      if (from + n <= buffer_.size()) {
        uint8_t* out = buffer_.data() + at_;
        const uint8_t* in = buffer_.data() + from;
        if (distance >= n && distance != buffer_.size()) {
          std::copy_n(in, n, out);  // apart, or the source ahead
        } else {
          for (size_t i = 0; i < n; ++i) out[i] = in[i];  // a run repeating itself
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          buffer_[at_ + i] = buffer_[from];
          from = (from + 1) & mask_;
        }
      }
      at_ += n;
      length -= n;
      if (at_ == buffer_.size() && !FlushWhole()) return false;
    }
    return true;
  }

  // A stored stretch: `take(into, n)` gives up to n bytes of the input;
  // false as for Put, or with *inputEnded when the input had fewer.
  template <class Take>
  bool Stored(size_t length, Take&& take, bool* inputEnded) {
    while (length > 0) {
      if (at_ == room_) return Full();
      const size_t n = std::min(length, room_ - at_);
      const size_t got = take(buffer_.data() + at_, n);
      at_ += got;
      length -= got;
      if (at_ == buffer_.size() && !FlushWhole()) return false;
      if (got < n) {
        *inputEnded = true;
        return false;
      }
    }
    return true;
  }

  // Bytes produced so far (written out and buffered).
  uint64_t Produced() const { return written_ + at_; }
  uint64_t Limit() const { return limit_; }
  size_t Size() const { return buffer_.size(); }
  // Decoding wanted a byte beyond the declared size.
  bool overLimit() const { return overLimit_; }
  // The sink asked to stop.
  bool stopped() const { return stopped_; }
  // The bytes still buffered, for the last write.
  std::span<const uint8_t> Pending() const { return std::span<const uint8_t>(buffer_).first(at_); }

 private:
  // No room before the declared size (the window itself is never left
  // full: it is written out at once).
  bool Full() {
    overLimit_ = true;
    return false;
  }
  bool FlushWhole() {
    written_ += at_;
    at_ = 0;
    Room();
    if (!sink_.Flush(buffer_)) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  void Room() {
    const uint64_t left = limit_ - std::min(limit_, written_);
    room_ = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), left));
  }

  std::span<uint8_t> buffer_;
  size_t mask_;
  uint64_t limit_;
  Sink& sink_;
  size_t at_ = 0;
  size_t room_ = 0;
  uint64_t written_ = 0;
  bool overLimit_ = false;
  bool stopped_ = false;
};

// Why a window refused a byte: past the declared size, or a stop.
inline Decoded Refused(const Window& w) { return w.stopped() ? Decoded::Stopped : Decoded::TooLong; }

}  // namespace zip
