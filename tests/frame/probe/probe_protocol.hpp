// What the probe plug-in and its tests agree on: the SaveData through which
// the test gives commands and gets results, and the probe's constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace probe {

#pragma pack(push, 1)
struct ProbeSave {
  uint32_t position;  // the default tell keeps the stream position here
  uint16_t command;
  uint16_t arg;
  uint32_t count;
  int32_t offset;
  int64_t result;
  int64_t result2;
  uint8_t tail[5];  // untouched by the probe: makes the size odd
};
struct ProbeSection {
  uint8_t bytes[13];
};
#pragma pack(pop)

inline constexpr uint16_t kSaveDataSize = 37;
inline constexpr uint16_t kSectionDataSize = 13;
static_assert(sizeof(ProbeSave) == kSaveDataSize);
static_assert(offsetof(ProbeSave, command) == 4);
static_assert(offsetof(ProbeSave, result) == 16);
static_assert(offsetof(ProbeSave, tail) == 32);
static_assert(sizeof(ProbeSection) == kSectionDataSize);

inline constexpr uint16_t kPrivateDataSize = 301;
inline constexpr uint16_t kValue3 = 12;
inline constexpr uint16_t kValue10 = 256;
inline constexpr uint16_t kFileIds[3] = {1400, 1530, 5003};
inline constexpr uint16_t kRefusedFileId = 0xDEAD;

inline constexpr int32_t kGetLongA = 0x0A000000;
inline constexpr uint32_t kGetLongB = 0x0B000000u;

enum Command : uint16_t {
  kCmdNone = 0,
  kCmdOutputAll = 1,    // every output routine once
  kCmdSlot = 2,         // result: the routine pointer in slot `arg`; result2: slot count
  kCmdReadBytes = 3,    // `count` byte reads, each sent through routine 1 unless arg != 0;
                        // result: reads that gave -1, result2: tell afterwards
  kCmdSeek = 4,         // seek to `offset` with whence `arg`; result: answer, result2: tell
  kCmdTell = 5,         // result: tell
  kCmdBreak = 6,        // up to `count` breaks of code `arg` (detail `offset`) until one stops;
                        // result: breaks sent
  kCmdBreakAnswer = 7,  // result: the break helper's answer for code `arg`
  kCmdColumnRange = 8,  // result, result2: first and last of the range
  kCmdIndexBlock = 9,   // result: load answer for block `arg`, result2: store answer
  kCmdOpenBeside = 10,  // the companion named by the open path: result: its first byte
                        // (-2 when it did not open), result2: 1 when it opened
  kCmdGetLong = 11,     // result: the plug-in's own GETLONG(arg[, count])
};

}  // namespace probe
