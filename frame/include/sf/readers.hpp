// Small readers shared by several plug-ins. Each takes the stream or the
// buffer it reads explicitly.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sf/platform.h"
#include "sf/stream.hpp"

namespace sf {

// Allocates a zero-filled moveable global block of n bytes and locks it;
// sets `exists` to 1. 0 on success, 1 when the block cannot be had (a block
// that cannot be locked is freed again).
int16_t AllocLockedBlock(uint32_t bytes, HGLOBAL16* handle, void** address, int16_t* exists);

// The little-endian word stored at an address.
inline uint16_t GetWordAt(const void* address) {
  const auto* p = static_cast<const uint8_t*>(address);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Two bytes, low first; a byte past the end enters the sum as -1, so two
// missing bytes give 0xFEFF.
uint16_t GetWordLittleEndian(FilterStream* stream);
inline uint16_t GetInstanceWordLittleEndian(FilterStream* stream) {
  return GetWordLittleEndian(stream);
}
// Four bytes, low first; past the end the value has no meaning.
uint32_t GetInstanceDwordLittleEndian(FilterStream* stream);

// Two bytes, high first; a missing first byte counts as 255 and a missing
// second as -1 (0xFF00 plus the second byte; 0xFEFF when both are missing).
uint16_t GetWordBigEndian(FilterStream* stream);
inline uint16_t GetInstanceWordBigEndian(FilterStream* stream) { return GetWordBigEndian(stream); }

// Reads and drops count bytes; at the first end of data it stops reading
// and counts the rest as read past the end, as reading on would. Gives 0.
int16_t FilterStreamSkip(FilterStream* stream, uint16_t count);
inline int16_t SkipStreamBytes(FilterStream* stream, uint16_t count) {
  return FilterStreamSkip(stream, count);
}

// A plug-in's own read buffer over a host file.
struct PrivateBuffer {
  int32_t bytesLeft = 0;   // bytes not yet delivered; negative when empty
  uint32_t lastCount = 0;  // bytes of the last fill
  uint32_t filePos = 0;    // file position of the buffer's first byte
  uint8_t* data = nullptr;
  uint8_t* cursor = nullptr;
  uint16_t size = 0;  // bytes read per fill
  HostFile* file = nullptr;
};

// Moves the buffer on past the bytes it held, reads the next fill and gives
// its first byte with the cursor on the second, or -1 when nothing was read.
int RefillPrivateBuffer(PrivateBuffer& buffer);

inline int PrivateBufferGetByte(PrivateBuffer& buffer) {
  if (--buffer.bytesLeft < 0) {
    buffer.bytesLeft = -1;
    return RefillPrivateBuffer(buffer);
  }
  return *buffer.cursor++;
}

// Two bytes of a private buffer, low first; a missing byte enters as -1.
uint16_t GetBufferedWordLittleEndian(PrivateBuffer& buffer);

// The logical position of a private buffer: the file position of the next
// byte it delivers.
uint32_t PrivateBufferTell(const PrivateBuffer& buffer);

// Moves a private buffer to a position (relative: added to the logical
// position). A target inside the bytes the buffer holds only moves the
// cursor; any other empties the buffer, makes the target its file position
// and seeks the host file there. 0, or -1 for a target before the start of
// the file or a seek the host refuses (the buffer is then empty).
int16_t PrivateBufferSeek(PrivateBuffer& buffer, int32_t position, bool relative);

// Two bytes of a private record reader, low first; refill gives the next
// byte or a negative value, and a failed refill yields a 0xFF byte.
template <class Refill>
uint16_t GetRecordWordLittleEndian(Refill&& nextByte) {
  auto byte = [&]() -> uint16_t {
    const int c = nextByte();
    return c < 0 ? uint16_t{0xFF} : static_cast<uint16_t>(c);
  };
  const uint16_t low = byte();
  const uint16_t high = byte();
  return static_cast<uint16_t>(low | (high << 8));
}

// An IEEE 80-bit extended real (ten bytes, little-endian: the 64-bit
// significand with its explicit integer bit, then the sign bit and the
// 15-bit exponent) as the nearest double. Magnitudes beyond a double's range
// give infinity of their sign and magnitudes below it zero; the format's
// infinities and not-a-numbers give the double's. `finite`, when given, is
// set false for every result that is not a finite double. Decoded by hand,
// so the value never depends on the machine's long double.
inline double ExtendedToDouble(const uint8_t* bytes, bool* finite = nullptr) {
  uint64_t significand = 0;
  std::memcpy(&significand, bytes, sizeof significand);
  const int exponent = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
  const bool negative = (bytes[9] & 0x80) != 0;
  double magnitude = 0.0;
  if (exponent == 0x7FFF) {
    // Infinity when the fraction below the integer bit is zero.
    magnitude = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
  } else if (significand != 0) {
    // A zero exponent (denormal) scales as exponent 1 does.
    const int power = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    magnitude = std::ldexp(static_cast<double>(significand), power);
  }
  if (finite != nullptr) *finite = std::isfinite(magnitude);
  return negative ? -magnitude : magnitude;
}

// The decimal exponent of a value for axis labels: 2 gives 0, 10 gives 1,
// 0.5 and 1.0 give -1, 0 gives 0.
int16_t DecimalExponent(double value);

// A signed value as decimal text with a terminating zero; the buffer holds
// at least 12 bytes.
void LongToDecimalText(int32_t value, char* buffer);

}  // namespace sf
