/*
 * Reads little- and big-endian numbers from a FilterStream or a PrivateBuffer, and converts
 * numbers to exponents and text. A PrivateBuffer is a window on a host file: filePos is the file
 * offset of its first byte, lastCount its length and bytesLeft the part not yet delivered. Refill,
 * Tell and Seek all rely on those three agreeing.
 */
#include "sf/readers.hpp"

#include <cmath>

namespace sf {

// Returns 0 on success and 1 on failure; the outputs are written only on success, and a block that
// cannot be locked is freed first.
int16_t AllocLockedBlock(uint32_t bytes, HGLOBAL16* handle, void** address, int16_t* exists) {
  const HGLOBAL16 h = GlobalAlloc(GHND, bytes);
  if (h == 0) return 1;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return 1;
  }
  *handle = h;
  *address = p;
  if (exists != nullptr) *exists = 1;
  return 0;
}

// The end of data has no separate signal: a high byte read as -1 after a low byte of 0x34 gives
// 0x34 - 256, which narrows to 0xFF34.
uint16_t GetWordLittleEndian(FilterStream* stream) {
  const int low = FilterStreamGetByte(stream);
  const int high = FilterStreamGetByte(stream);
  return static_cast<uint16_t>(low + 256 * high);
}

uint32_t GetInstanceDwordLittleEndian(FilterStream* stream) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = FilterStreamGetByte(stream);
    value |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
  }
  return value;
}

uint16_t GetWordBigEndian(FilterStream* stream) {
  const int high = FilterStreamGetByte(stream) & 0xFF;
  const int low = FilterStreamGetByte(stream);
  return static_cast<uint16_t>(high * 256 + low);
}

int16_t FilterStreamSkip(FilterStream* stream, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (FilterStreamGetByte(stream) < 0) {
      // The bytes not tried are still charged to bytesLeft, down to the floor: with count 10, a
      // failure at i = 3 and bytesLeft at -1, it becomes -7.
      const int64_t left = static_cast<int64_t>(stream->bytesLeft) - (count - i - 1);
      stream->bytesLeft = left < kBytesLeftFloor ? kBytesLeftFloor : static_cast<int32_t>(left);
      break;
    }
  }
  return 0;
}

int RefillPrivateBuffer(PrivateBuffer& buffer) {
  // Moves past the old window, then zeroes lastCount so that a second call after a failure does
  // not advance again.
  buffer.filePos += buffer.lastCount;
  buffer.lastCount = 0;
  buffer.bytesLeft = -1;
  if (buffer.file == nullptr || buffer.data == nullptr) return -1;
  if (HostFileSeek(buffer.file, static_cast<int32_t>(buffer.filePos), HOSTSEEK_SET) != 0) {
    return -1;
  }
  uint16_t got = 0;
  if (HostFileRead(buffer.file, buffer.data, buffer.size, &got) != 0) got = 0;
  if (got == 0) return -1;
  buffer.lastCount = got;
  // One less than was read, because the first byte is returned here and the cursor starts at the
  // second.
  buffer.bytesLeft = static_cast<int32_t>(got) - 1;
  buffer.cursor = buffer.data + 1;
  return buffer.data[0];
}

uint16_t GetBufferedWordLittleEndian(PrivateBuffer& buffer) {
  const int low = PrivateBufferGetByte(buffer);
  const int high = PrivateBufferGetByte(buffer);
  return static_cast<uint16_t>(low + 256 * high);
}

// With filePos 1000, lastCount 512 and bytesLeft 500 the position is 1012; a negative bytesLeft
// counts as 0.
uint32_t PrivateBufferTell(const PrivateBuffer& buffer) {
  const uint32_t left = buffer.bytesLeft > 0 ? static_cast<uint32_t>(buffer.bytesLeft) : 0u;
  return buffer.filePos + buffer.lastCount - left;
}

int16_t PrivateBufferSeek(PrivateBuffer& buffer, int32_t position, bool relative) {
  const int64_t target = relative ? int64_t{PrivateBufferTell(buffer)} + position : int64_t{position};
  const int64_t into = target - int64_t{buffer.filePos};
  if (buffer.data != nullptr && into >= 0 && into < int64_t{buffer.lastCount}) {
    buffer.cursor = buffer.data + into;
    buffer.bytesLeft = static_cast<int32_t>(int64_t{buffer.lastCount} - into);
    return 0;
  }
  buffer.bytesLeft = -1;
  // The next refill adds lastCount to filePos, so it has to be 0 for the refill to start at the
  // target.
  buffer.lastCount = 0;
  if (target < 0 || target > INT32_MAX) return -1;
  buffer.filePos = static_cast<uint32_t>(target);
  if (buffer.file == nullptr) return -1;
  return HostFileSeek(buffer.file, static_cast<int32_t>(target), HOSTSEEK_SET) == 0 ? int16_t{0} : int16_t{-1};
}

int16_t DecimalExponent(double value) {
  double m = std::fabs(value);
  // Written as a negated comparison so that NaN is caught together with zero.
  if (!(m > 0.0) || !std::isfinite(m)) return 0;
  int16_t e = 0;
  // 250 becomes 25, then 2.5, and stops with exponent 2.
  if (m > 1.0) {
    while (m / 10.0 >= 1.0 && e < 400) {
      m /= 10.0;
      ++e;
    }
    return e;
  }
  while (m <= 1.0 && e > -400) {
    m *= 10.0;
    --e;
  }
  return e;
}

// The buffer needs up to 12 bytes: "-2147483648" and its terminator. Digits are produced lowest
// first and copied out in reverse.
void LongToDecimalText(int32_t value, char* buffer) {
  char digits[12];
  int n = 0;
  // The magnitude of the most negative value does not fit in 32 bits.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  int out = 0;
  if (value < 0) buffer[out++] = '-';
  while (n > 0) buffer[out++] = digits[--n];
  buffer[out] = '\0';
}

}  // namespace sf
