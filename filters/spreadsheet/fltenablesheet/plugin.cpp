// Enable spreadsheets: the plug-in's description and entry points.
#include "enablesheet.hpp"

namespace {

struct EnableSheetTraits {
  static constexpr uint16_t kSaveDataSize = 18;
  static constexpr uint16_t kPrivateDataSize = 1078;
  static constexpr uint16_t kValue3 = 72;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = enablesheet::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:39:38";
  // The frame's tell and seek: the next record's position in the first 4
  // bytes; row, column, page and the defaults in force follow.
  using SaveData = enablesheet::Save;
  using SectionData = sf::NoSectionData;
  using State = enablesheet::State;

  static int16_t Open(enablesheet::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return enablesheet::Open(d, info);
  }
  static int16_t Section(enablesheet::Doc& d) { return enablesheet::Section(d); }
  static int16_t Read(enablesheet::Doc& d) { return enablesheet::Read(d); }
};

}  // namespace

SF_DEFINE_FILTER(EnableSheetTraits)
