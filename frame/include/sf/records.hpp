// Bounded records: a reader that never passes the end of the record it is
// in, for record-structured formats (word processors with length-prefixed
// records, sheets, databases, drawings).
//
//   sf::RecordReader r(d.fs(), header.length);   // the body of one record
//   const uint16_t kind = r.WordBE();
//   if (r.Push(r.WordBE())) { ... read the sub-record ... }
//   r.Pop();                                     // on past what is left of it
//   ...
//   r.SkipRest();
//   if (r.Damaged()) { d.out.ReportError(r.DamageCode()); return -1; }
//
// A read past the end of the innermost record gives zeros (Next gives -1)
// and marks the record overrun (bad data: the record's content claims more
// than its length); a read past the end of the data gives the same and
// marks the reader truncated. Neither consumes anything beyond the record,
// so a damaged record cannot eat the header of the next one. A sub-record
// that claims to reach past the record it is in is cut to that record's end
// and marks it overrun.
//
// Reads count against the record whether or not the data is there, as a
// reader of a complete file would; the stream itself is only read while
// the data lasts. The reader reads through the FilterStream and leaves it
// where the last byte it took was: code that reads the stream itself
// between records (record headers) works as before.
#pragma once

#include <cstdint>

#include "sf/hostif.h"
#include "sf/stream.hpp"

namespace sf {

class RecordReader {
 public:
  static constexpr int kMaxDepth = 16;

  // A reader bounded by `limit` bytes from the stream's position (the
  // outermost record), or unbounded.
  explicit RecordReader(FilterStream* stream, uint64_t limit = kUnbounded)
      : stream_(stream), left_(limit) {
    levels_[0] = Level{limit, 0, false};
  }

  // ---- records ----

  // The record of `length` bytes from here. False when it reaches past the
  // record it is in (it is cut to that end, which is marked overrun) or the
  // records nest deeper than kMaxDepth (it shares the end of the record
  // it is in); either way it is pushed and its Pop is due.
  bool Push(uint64_t length);
  // Skips what is left of the innermost record and leaves it. True when no
  // read went past its end. The outermost record is never left.
  bool Pop();
  int Depth() const { return depth_; }

  // ---- reads ----

  // The next byte, or -1 past the record's or the data's end (see the flags).
  int Next() {
    if (left_ == 0) {
      MarkOverrun();
      return -1;
    }
    --left_;
    const int c = FilterStreamGetByte(stream_);
    if (c < 0) truncated_ = true;
    return c;
  }
  uint8_t Byte() {
    const int c = Next();
    return c < 0 ? uint8_t{0} : static_cast<uint8_t>(c);
  }
  uint16_t WordLE() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint16_t WordBE() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>((high << 8) | Byte());
  }
  uint32_t DwordLE() {
    const uint32_t low = WordLE();
    return low | (uint32_t{WordLE()} << 16);
  }
  uint32_t DwordBE() {
    const uint32_t high = WordBE();
    return (high << 16) | WordBE();
  }
  // Count bytes into `into`, zeros for those past an end; gives how many
  // were read from the data.
  uint32_t Read(void* into, uint32_t count);
  // Skips count bytes (marked overrun when they pass the record's end).
  void Skip(uint64_t count);
  // Skips to an offset from the innermost record's start when it lies ahead.
  void SkipTo(uint64_t offset);
  void SkipRest() { Skip(Left()); }

  // ---- where ----

  uint64_t Left() const { return left_; }
  // Bytes of the innermost record read (or skipped) so far.
  uint64_t Offset() const { return levels_[Top()].length - left_; }

  // ---- damage ----

  // A read went past the end of the innermost record since it was pushed.
  bool Overran() const { return levels_[Top()].overran; }
  // The data ended inside a read; kept for the reader's life.
  bool Truncated() const { return truncated_; }
  // Either, of any record of this reader.
  bool Damaged() const { return truncated_ || anyOverrun_; }
  // What SOREPORTERROR takes for the damage: SO_ERROR_TRUNCATED when the
  // data ended, else SO_ERROR_BADDATA.
  uint16_t DamageCode() const {
    return truncated_ ? uint16_t{SO_ERROR_TRUNCATED} : uint16_t{SO_ERROR_BADDATA};
  }

  static constexpr uint64_t kUnbounded = ~uint64_t{0} >> 1;

 private:
  // Set when pushed (a reader per record stays cheap to make).
  struct Level {
    uint64_t length;      // as pushed, cut to the record it is in
    uint64_t leftAfter;   // what is left of the record it is in after it
    bool overran;
  };
  int Top() const { return depth_ < kMaxDepth ? depth_ : kMaxDepth - 1; }
  void MarkOverrun() {
    levels_[Top()].overran = true;
    anyOverrun_ = true;
  }

  FilterStream* stream_;
  uint64_t left_;  // of the innermost record
  int depth_ = 0;
  bool truncated_ = false;
  bool anyOverrun_ = false;
  Level levels_[kMaxDepth];  // [0] the outermost record
};

}  // namespace sf
