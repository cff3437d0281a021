/*
 * Buffers reads from a host file, and wraps the host's own file calls with uniform results. A
 * FilterStream lives in a locked global block and holds a window on the file: bufferPos is the
 * offset of its first byte, bufferCount its length, and bytesLeft what is still to be delivered.
 * Fill loads the next window, Seek moves inside the present one or empties it, and Tell derives
 * the position from the three counters. Further down are opening a second file next to a document
 * and parsing decimal text.
 */
#include "sf/stream.hpp"

#include <algorithm>
#include <cstring>

#include "sf/platform.h"

namespace sf {

// The stream starts with an empty window at offset 0, so the first fill reads from the start of
// the file wherever the host's position stands. Null is returned when memory runs out, and the
// file then stays with the caller.
FilterStream* FilterStreamCreate(HostFile* file) {
  const HGLOBAL16 handle = GlobalAlloc(GHND, sizeof(FilterStream));
  if (handle == 0) return nullptr;
  auto* stream = static_cast<FilterStream*>(GlobalLock(handle));
  if (stream == nullptr) {
    GlobalFree(handle);
    return nullptr;
  }
  stream->memHandle = handle;
  stream->bytesLeft = 0;
  stream->bufferCount = 0;
  stream->bufferPos = 0;
  stream->cursor = stream->buffer;
  stream->hostFile = file;
  return stream;
}

// Frees the stream but leaves its file open and hands it back; the handle and file are copied out
// first because they live in the block being freed.
HostFile* FilterStreamDestroy(FilterStream* stream) {
  if (stream == nullptr) return nullptr;
  HostFile* file = stream->hostFile;
  const HGLOBAL16 handle = stream->memHandle;
  GlobalUnlock(handle);
  GlobalFree(handle);
  return file;
}

int FilterStreamFill(FilterStream* stream) {
  // Steps over the window just used; bufferCount is cleared at once so that a repeated call at the
  // end of data does not step again.
  stream->bufferPos += stream->bufferCount;
  stream->bufferCount = 0;
  HostFile* file = stream->hostFile;
  if (file == nullptr) return -1;
  uint32_t where = 0;
  // Other users of the same host file may have moved it, so its position is compared with
  // bufferPos before each read.
  const bool known = file->tell(file, &where) == 0;
  if (!known || where != stream->bufferPos) {
    // Without the file at the buffer's position a read would deliver bytes
    // from elsewhere: a failed re-synchronisation ends the data.
    if (file->seek(file, HOSTSEEK_SET, static_cast<int32_t>(stream->bufferPos)) != 0) return -1;
  }
  uint32_t got = 0;
  if (file->read(file, stream->buffer, kStreamBufferSize, &got) != 0 || got > kStreamBufferSize) {
    got = 0;
  }
  stream->bufferCount = got;
  if (got == 0) return -1;  // bytesLeft stays negative
  stream->bytesLeft = static_cast<int32_t>(got) - 1;
  stream->cursor = stream->buffer + 1;
  return stream->buffer[0];
}

// With bufferPos 4096, bufferCount 1024 and bytesLeft 1000 the position is 4120. A negative
// bytesLeft carries the position on past the end of the window.
uint32_t FilterStreamTell(const FilterStream* stream) {
  const int64_t pos = static_cast<int64_t>(stream->bufferPos) + stream->bufferCount -
                      static_cast<int64_t>(stream->bytesLeft);
  return static_cast<uint32_t>(pos);
}

int16_t FilterStreamSeek(FilterStream* stream, int32_t offset, uint16_t whence) {
  uint32_t target = static_cast<uint32_t>(offset);
  HostFile* file = stream->hostFile;
  if (whence == HOSTSEEK_CUR) {
    // Unsigned addition handles a negative offset by wrapping: 100 and -10 give 90.
    target = FilterStreamTell(stream) + static_cast<uint32_t>(offset);
  } else if (whence == HOSTSEEK_END) {
    // The end is found by moving the host file itself. If the target then lies in the window, the
    // file is left there, and the next fill puts it back.
    if (file == nullptr || file->seek(file, HOSTSEEK_END, offset) != 0) return -1;
    uint32_t where = 0;
    if (file->tell(file, &where) != 0) return -1;
    target = where;
  }
  if (target >= stream->bufferPos && target - stream->bufferPos < stream->bufferCount) {
    const uint32_t into = target - stream->bufferPos;
    stream->bytesLeft = static_cast<int32_t>(stream->bufferCount - into);
    stream->cursor = stream->buffer + into;
    return 0;
  }
  stream->bytesLeft = 0;
  // Fill adds bufferCount to bufferPos, so a count left over here would shift the next read beyond
  // the target.
  stream->bufferCount = 0;
  stream->bufferPos = target;
  stream->cursor = stream->buffer;
  if (file == nullptr || file->seek(file, HOSTSEEK_SET, static_cast<int32_t>(target)) != 0) {
    return -1;
  }
  return 0;
}

void FilterStreamSkipFar(FilterStream* stream, size_t count) {
  // The sum is made in 64 bits and capped at the largest offset the signed 32-bit seek can take,
  // instead of wrapping to a negative one.
  const uint64_t target = uint64_t{FilterStreamTell(stream)} + count;
  constexpr uint64_t kFurthest = 0x7FFFFFFF;
  FilterStreamSeek(stream, static_cast<int32_t>(std::min(target, kFurthest)), HOSTSEEK_SET);
}

int16_t HostFileRead(HostFile* file, void* buffer, uint16_t count, uint16_t* got) {
  uint32_t delivered = 0;
  const int32_t result = file->read(file, buffer, count, &delivered);
  // On a host error the caller still gets the low 16 bits of the count delivered, along with -1.
  if (result != 0 || delivered > count) {
    // A host that claims more than was asked for has failed.
    if (got != nullptr) *got = result != 0 ? static_cast<uint16_t>(delivered & 0xFFFFu) : 0;
    return -1;
  }
  if (got != nullptr) *got = static_cast<uint16_t>(delivered);
  return 0;
}

int16_t HostFileSeek(HostFile* file, int32_t offset, uint16_t whence) {
  return file->seek(file, whence, offset) == 0 ? 0 : -1;
}

uint32_t HostFileTell(HostFile* file) {
  uint32_t where = 0;
  if (file->tell(file, &where) != 0) return kHostFileTellFailed;
  return where;
}

int16_t HostFileClose(HostFile* file) {
  if (file != nullptr && file->close != nullptr) file->close(file);
  return 0;
}

namespace {

// Gives "pic.bmp" for "C:\docs\pic.bmp", and an empty name for a path that ends in a separator.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

}  // namespace

// Tries the path as given first, then its bare file name next to the parent. The caller owns the
// file returned and has to close it.
HostFile* HostFileOpenBeside(HostFile* parent, const char* path, uint16_t /*unused*/) {
  if (parent == nullptr || parent->open == nullptr || path == nullptr || path[0] == '\0') {
    return nullptr;
  }
  HostFile* opened = nullptr;
  if (parent->open(&opened, HOSTOPEN_PATH, const_cast<char*>(path), HOSTOPEN_READ) == 0 &&
      opened != nullptr) {
    return opened;
  }
  const char* name = FileNamePart(path);
  const size_t length = std::strlen(name);
  // A longer name cannot be given whole, and a shortened one could name
  // another file.
  if (length == 0 || length >= HOSTOPENSPEC_NAMESIZE) return nullptr;
  HostOpenSpec spec{};
  spec.parent = parent;
  std::memcpy(spec.name, name, length);
  // The first attempt may have written a value here although it failed.
  opened = nullptr;
  if (parent->open(&opened, HOSTOPEN_BESIDE, &spec, HOSTOPEN_READ) == 0 && opened != nullptr) {
    return opened;
  }
  return nullptr;
}

FilterStream* FilterStreamOpenBeside(FilterStream* document, const char* path, uint16_t unused) {
  if (document == nullptr) return nullptr;
  HostFile* file = HostFileOpenBeside(document->hostFile, path, unused);
  if (file == nullptr) return nullptr;
  FilterStream* stream = FilterStreamCreate(file);
  if (stream == nullptr) {
    // No stream took over the file, so it has to be closed here.
    HostFileClose(file);
    return nullptr;
  }
  return stream;
}

// Unlike FilterStreamDestroy, this closes the host file too.
int16_t FilterStreamCloseFile(FilterStream* stream) {
  if (stream == nullptr) return 0;
  HostFileClose(FilterStreamDestroy(stream));
  return 0;
}

namespace {

// Counts every character looked at, blanks and sign included; digits beyond it are ignored.
constexpr int kMaxDecimalText = 19;

// Leading blanks, a sign, digits; the magnitude wraps modulo 2^64, which
// the narrowing to the result width then wraps as a two's complement
// value would.
uint64_t ParseDecimal(const char* text, bool& negative) {
  negative = false;
  uint64_t value = 0;
  if (text == nullptr) return 0;
  int i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < kMaxDecimalText && text[i] != '\0' && blank(text[i])) ++i;
  if (i < kMaxDecimalText && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  while (i < kMaxDecimalText && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  return value;
}

}  // namespace

int16_t StringToInt(const char* text) {
  bool negative = false;
  uint64_t v = ParseDecimal(text, negative);
  // Two's complement negation in unsigned arithmetic, which is defined for all values.
  if (negative) v = ~v + 1u;
  // Keeps the low 16 bits, so "40000" gives -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFFu));
}

int32_t StringToLong(const char* text) {
  bool negative = false;
  uint64_t v = ParseDecimal(text, negative);
  if (negative) v = ~v + 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFu));
}

}  // namespace sf
