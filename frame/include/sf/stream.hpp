// The buffered reader over a host file, the raw host-file helpers, opening
// a companion file beside the document, and decimal text to integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sf/hostif.h"

namespace sf {

inline constexpr uint32_t kStreamBufferSize = 2048;

struct FilterStream {
  // Bytes of the buffer not yet delivered; negative after reads past the
  // end (each read past the end lowers it by one more, down to a floor
  // far below anything a reader reaches, so it never wraps).
  int32_t bytesLeft;
  uint32_t bufferCount;  // bytes held in the buffer
  uint32_t bufferPos;    // file position of the buffer's first byte
  uint8_t buffer[kStreamBufferSize];
  uint8_t* cursor;  // the next byte to deliver
  HostFile* hostFile;
  uint16_t memHandle;  // the global block holding this stream
};

inline constexpr int32_t kBytesLeftFloor = -0x40000000;

// Keeps a stream's buffer and place over a read elsewhere in the data (a
// direct record read), and puts them back: the read it interrupted goes on
// from its buffer, with no fill of its own. The next fill finds the file
// where the buffer needs it (FilterStreamFill checks the file's position).
class KeptStreamBuffer {
 public:
  explicit KeptStreamBuffer(FilterStream* stream) : stream_(stream), kept_(*stream) {}
  KeptStreamBuffer(const KeptStreamBuffer&) = delete;
  KeptStreamBuffer& operator=(const KeptStreamBuffer&) = delete;
  void Restore() const { *stream_ = kept_; }

 private:
  FilterStream* stream_;
  FilterStream kept_;  // the cursor points into the stream's own buffer, so it stays valid
};

// Null when no memory is left. The first read refills from position 0.
FilterStream* FilterStreamCreate(HostFile* file);
// Frees the stream and gives back the host file it wrapped, unclosed.
HostFile* FilterStreamDestroy(FilterStream* stream);
// First byte of the refilled buffer, or -1 at the end of the data.
int FilterStreamFill(FilterStream* stream);
// 0, or -1 when the host's seek or tell fails.
int16_t FilterStreamSeek(FilterStream* stream, int32_t offset, uint16_t whence);
uint32_t FilterStreamTell(const FilterStream* stream);

// The byte read: 0 to 255, or -1 at the end of the data.
inline int FilterStreamGetByte(FilterStream* stream) {
  if (--stream->bytesLeft < 0) {
    if (stream->bytesLeft < kBytesLeftFloor) stream->bytesLeft = kBytesLeftFloor;
    return FilterStreamFill(stream);
  }
  return *stream->cursor++;
}

// For a reader that takes bytes several at a time: those the buffer holds
// from the next one on (refilled first when none are left), to be taken
// with FilterStreamSkip. Empty at the end of the data, which then counts as
// a read past the end, as FilterStreamGetByte's -1 does.
inline std::span<const uint8_t> FilterStreamBuffered(FilterStream* stream) {
  if (stream->bytesLeft <= 0) {
    if (FilterStreamGetByte(stream) < 0) return {};
    --stream->cursor;  // given back: it comes with the rest
    ++stream->bytesLeft;
  }
  return {stream->cursor, static_cast<size_t>(stream->bytesLeft)};
}

// Moves on past count bytes by a seek (FilterStreamSkip's far case).
void FilterStreamSkipFar(FilterStream* stream, size_t count);

// Takes count bytes, as count calls of FilterStreamGetByte would: those
// FilterStreamBuffered gave in the buffer, more by a seek.
inline void FilterStreamSkip(FilterStream* stream, size_t count) {
  if (stream->bytesLeft < 0 || count > static_cast<size_t>(stream->bytesLeft)) {
    FilterStreamSkipFar(stream, count);
    return;
  }
  stream->cursor += count;
  stream->bytesLeft -= static_cast<int32_t>(count);
}

// Raw host-file helpers: 0 or -1.
int16_t HostFileRead(HostFile* file, void* buffer, uint16_t count, uint16_t* got);
int16_t HostFileSeek(HostFile* file, int32_t offset, uint16_t whence);
// The position, or 0xFFFFFFFF when the host fails.
uint32_t HostFileTell(HostFile* file);
inline constexpr uint32_t kHostFileTellFailed = 0xFFFFFFFFu;
int16_t HostFileClose(HostFile* file);

// A companion file: first the path as given, then its file-name part in the
// document's directory. Null when neither opens (also for an empty path or
// a file-name part longer than 255 bytes).
HostFile* HostFileOpenBeside(HostFile* parent, const char* path, uint16_t unused = 0);
// The same, wrapped in a new stream; null on failure, with nothing left open.
FilterStream* FilterStreamOpenBeside(FilterStream* document, const char* path,
                                     uint16_t unused = 0);
// Destroys a companion stream and closes its host file; always 0.
int16_t FilterStreamCloseFile(FilterStream* stream);

// Decimal text to an integer: leading blanks, an optional sign, digits up
// to the first other character, at most 19 characters looked at; values out
// of range wrap as the fixed-width result does.
int16_t StringToInt(const char* text);
int32_t StringToLong(const char* text);

}  // namespace sf
