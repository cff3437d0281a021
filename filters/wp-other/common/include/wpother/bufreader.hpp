// A private reader of the host file behind a FilterStream, for formats
// whose records are reached by seeking all over the file: one buffer, or
// two halves of one buffer chosen by a boundary position, so that reading
// a slot table below the boundary and the data above it keeps both in
// memory.
//
//   wpother::BufferedReader r;
//   r.Reset(2, 256);              // two halves of 256 bytes
//   r.Attach(d.fs()->hostFile);   // at every entry point
//   r.Seek(pos, Whence::Set, boundary);
//   int c = r.GetByte();          // -1 at the end of the data
//
// Each half is an sf::PrivateBuffer: it holds the bytes of its last fill
// and the position of the first; a seek inside them only moves its cursor.
// A fill reads the read size (the half's size, or less while small records
// are read) at the position following the bytes the half held.
#pragma once

#include <array>
#include <cstdint>

#include "sf/hostif.h"
#include "sf/readers.hpp"

namespace wpother {

class BufferedReader {
 public:
  static constexpr uint16_t kBytes = 512;
  static constexpr uint32_t kNoBoundary = 0x7FFFFFFF;
  enum class Whence : uint8_t { Set = 0, Current = 1, End = 2 };

  // Empties the reader: `halves` (1 or 2) buffers of `halfSize` bytes each
  // (together at most kBytes), the first one active, the read size the
  // half's size.
  void Reset(uint16_t halves, uint16_t halfSize);
  // The host file read (a FilterStream's, taken again at each entry point).
  void Attach(HostFile* file);
  // Bytes read per fill from now on, at most the half's size (at least 1).
  void SetReadSize(uint16_t bytes);
  uint16_t ReadSize() const { return readSize_; }

  // The next byte, or -1 when the data has ended.
  int GetByte() { return sf::PrivateBufferGetByte(half_[active_]); }
  // Refills the active half after the bytes it held: its first byte, or -1.
  int Fill();
  // The position of the next byte.
  uint32_t Tell() const { return sf::PrivateBufferTell(half_[active_]); }
  // Moves to a position: from the start, from here, or from the end of the
  // file. For Set and End the half is the second for positions at or above
  // the boundary (with two halves), the first below. 0, or -1 when the
  // position is outside the file's range or the host refuses the seek.
  int16_t Seek(int32_t position, Whence whence, uint32_t boundary = kNoBoundary);
  // Gives the byte just read back (a seek one byte back in the active half).
  void PutBack() { sf::PrivateBufferSeek(half_[active_], -1, true); }
  // Two and four bytes, low first; a missing byte enters as 0xFF.
  uint16_t GetWordLittleEndian();
  uint32_t GetDwordLittleEndian();

  // Which half is active (0 or 1), for the tests.
  uint8_t ActiveHalf() const { return active_; }

 private:
  void Select(uint8_t half);

  std::array<uint8_t, kBytes> bytes_{};
  std::array<sf::PrivateBuffer, 2> half_{};
  uint16_t halfSize_ = kBytes;
  uint16_t readSize_ = kBytes;
  uint8_t halves_ = 1;
  uint8_t active_ = 0;
};

}  // namespace wpother
