// Works 2.0 for the Macintosh spreadsheets: the plug-in's description and
// entry points.
#include "macworksss.hpp"

namespace {

struct MacWorksSsTraits {
  static constexpr uint16_t kSaveDataSize = 16;
  static constexpr uint16_t kPrivateDataSize = 3359;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = macworksss::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:56:47";
  // The frame's tell and seek: the stream position in the first 4 bytes;
  // the rest of the place is kept in the SaveData as the walk goes.
  using SaveData = macworksss::Save;
  using SectionData = sf::NoSectionData;
  using State = macworksss::State;

  static int16_t Open(macworksss::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return macworksss::Open(d, info);
  }
  static int16_t Section(macworksss::Doc& d) { return macworksss::Section(d); }
  static int16_t Read(macworksss::Doc& d) { return macworksss::Read(d); }
};

}  // namespace

SF_DEFINE_FILTER(MacWorksSsTraits)
