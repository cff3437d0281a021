// Byte sources of the chart readers: every byte of a chart's records comes
// through one of these, chosen for each open document, so that the drawing
// code reads a chart the same way from the document itself or from a chart
// file that a presentation names.
//
//   PlainByteReader      the document's FilterStream
//   ChartFileByteReader  a companion chart file, read 1024 bytes at a time;
//                        the file is opened and closed again for each block
//                        (nothing stays open between two bytes), and its
//                        place (block number, offset in the block) lives in
//                        a BlockCursor the caller keeps (in its SaveData)
//
// Both give 255 for every byte past the end of the data, so a word read
// there is 0xFFFF, the end mark of a chart.
#pragma once

#include <cstdint>

#include "sf/hostif.h"
#include "sf/stream.hpp"

namespace sf::chart {

inline constexpr uint16_t kEndOfData = 0xFFFF;

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // The next byte; 255 past the end.
  virtual uint8_t Byte() = 0;
  // Passes over n bytes: 0, or -1 when the data ends there.
  virtual int16_t Skip(uint32_t n) = 0;
  // True once a byte past the end was asked for.
  virtual bool AtEnd() const = 0;
  // The place of the next byte in the data it comes from.
  virtual uint32_t Position() const = 0;

  // Two bytes, the first the low one.
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  int16_t SignedWord() { return static_cast<int16_t>(Word()); }
  // Four bytes, the first the least significant.
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
};

class PlainByteReader final : public ByteSource {
 public:
  void Attach(FilterStream* stream) { stream_ = stream; }
  uint8_t Byte() override {
    const int c = FilterStreamGetByte(stream_);
    return static_cast<uint8_t>(c);  // -1 gives 255
  }
  int16_t Skip(uint32_t n) override;
  bool AtEnd() const override { return stream_->bytesLeft < 0; }
  uint32_t Position() const override { return FilterStreamTell(stream_); }

 private:
  FilterStream* stream_ = nullptr;
};

// The place in a chart file: the block loaded (1024 bytes each) and the
// offset of the next byte in it.
struct BlockCursor {
  uint16_t offset;
  uint16_t block;
};
static_assert(sizeof(BlockCursor) == 4);

class ChartFileByteReader final : public ByteSource {
 public:
  static constexpr uint16_t kBlockSize = 1024;
  static constexpr uint16_t kNameSize = 64;

  // The document the chart files lie beside, and where the place is kept.
  void Attach(HostFile* document, BlockCursor* cursor) {
    document_ = document;
    cursor_ = cursor;
  }
  // The chart file (at most kNameSize - 1 bytes are kept); forgets the
  // block loaded.
  void SetName(const char* name);
  const char* Name() const { return name_; }

  // Opens the file, reads block `block` into the buffer and closes it
  // again; the cursor is not moved. False when the file does not open or
  // cannot be read (a block past the file's end is read as empty).
  bool Load(uint16_t block);
  uint16_t LoadedBlock() const { return loaded_; }
  uint16_t Count() const { return count_; }
  const uint8_t* Data() const { return block_; }

  uint8_t Byte() override;
  int16_t Skip(uint32_t n) override;
  bool AtEnd() const override { return ended_; }
  uint32_t Position() const override {
    return static_cast<uint32_t>(cursor_->block) * kBlockSize + cursor_->offset;
  }

 private:
  bool LoadNext(uint32_t blocks);

  HostFile* document_ = nullptr;
  BlockCursor* cursor_ = nullptr;
  char name_[kNameSize] = {};
  uint8_t block_[kBlockSize] = {};
  uint16_t count_ = 0;
  uint16_t loaded_ = 0xFFFF;
  bool ended_ = false;
};

}  // namespace sf::chart
