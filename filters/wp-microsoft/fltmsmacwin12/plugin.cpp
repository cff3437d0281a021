// Word for Macintosh 4 and 5 and Word for Windows 1 and 2.
#include "macwin12.hpp"

namespace {

// Hands the filter framework this reader's constants, types and entry points, each entry point a
// plain forward to the macwin12 function of the same name.
struct MacWin12Traits {
  // Must equal sizeof(Save), which macwin12.hpp asserts: two 32-bit fields, four 16-bit and three
  // bytes, packed, give 8 + 8 + 3 = 19.
  static constexpr uint16_t kSaveDataSize = 19;
  static constexpr uint16_t kPrivateDataSize = 4394;
  static constexpr uint16_t kValue3 = 74;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
  static constexpr int kSlots = 64;
  // Row order matters: kRowVariants gives the variant of the same row, so both arrays change
  // together.
  static constexpr const auto& kFileTypes = macwin12::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "13:03:25";
  using SaveData = macwin12::Save;
  using SectionData = sf::NoSectionData;
  using State = macwin12::State;

  static int16_t Open(macwin12::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return macwin12::Open(d, fileId, info);
  }
  static int16_t Section(macwin12::Doc& d) { return macwin12::Section(d); }
  static int16_t Read(macwin12::Doc& d) { return macwin12::Read(d); }
  static int16_t Tell(macwin12::Doc& d) { return macwin12::Tell(d); }
  static int16_t Seek(macwin12::Doc& d) { return macwin12::Seek(d); }
  static void Close(macwin12::Doc& d) { macwin12::Close(d); }
};

}  // namespace

SF_DEFINE_FILTER(MacWin12Traits)
