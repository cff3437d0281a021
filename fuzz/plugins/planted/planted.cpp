// A test-only plug-in with a planted fault, to show that the fuzz step
// fails when a fuzzer finds a crash: a document whose first four bytes are
// "SFZZ" makes it read past the end of a heap block. Its seed differs from
// that in its last byte, so the fuzzer has to find the fault itself. Built
// only with SF_FUZZ_PLANTED (fuzz/plugins/run.sh --check-planted).
#include <cstdint>
#include <memory>

#include "sf/frame.hpp"

namespace {

#pragma pack(push, 1)
struct PlantedSave {
  uint32_t position;
};
#pragma pack(pop)

struct PlantedState {
  uint16_t fileId;
};

using Doc = sf::Doc<PlantedSave, PlantedState>;

struct PlantedTraits {
  static constexpr uint16_t kSaveDataSize = 4;
  static constexpr uint16_t kPrivateDataSize = 12;  // the routine table after the save data
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{9001, FILECLASS_WORDPROCESSOR, "Planted fault"}};
  static constexpr char kBuildDate[] = "Jan  1 2000";
  static constexpr char kBuildTime[] = "00:00:00";
  using SaveData = PlantedSave;
  using SectionData = sf::NoSectionData;
  using State = PlantedState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
    if (info != nullptr) info->charSet = CHARSET_ANSI;
    d.save.position = 0;
    d.state.fileId = fileId;
    return 0;
  }

  static int16_t Read(Doc& d) {
    sf::FilterStream* s = d.fs();
    char head[4] = {};
    int n = 0;
    for (; n < 4; ++n) {
      const int c = sf::FilterStreamGetByte(s);
      if (c < 0) break;
      head[n] = static_cast<char>(c);
    }
    if (n == 4 && head[0] == 'S' && head[1] == 'F' && head[2] == 'Z' && head[3] == 'Z') {
      const auto block = std::make_unique<uint8_t[]>(4);
      volatile uint8_t* p = block.get();
      d.out.EmitChar(p[4 + n]);  // the planted fault
    }
    for (int i = 0; i < n; ++i) d.out.EmitChar(static_cast<uint8_t>(head[i]));
    d.out.Break(SO_BREAK_EOF, 0);
    return 0;
  }
};

}  // namespace

SF_DEFINE_FILTER(PlantedTraits)
