// SuperCalc 5 worksheets: the plug-in's description and entry points.
#include "supercalc.hpp"

namespace {

struct SuperCalcTraits {
  static constexpr uint16_t kSaveDataSize = 18;
  static constexpr uint16_t kPrivateDataSize = 2628;
  static constexpr uint16_t kValue3 = 14;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = supercalc::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:17:06";
  using SaveData = supercalc::Save;
  using SectionData = sf::NoSectionData;
  using State = supercalc::State;

  static int16_t Open(supercalc::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return supercalc::Open(d, info);
  }
  static int16_t Section(supercalc::Doc& d) { return supercalc::Section(d); }
  static int16_t Read(supercalc::Doc& d) { return supercalc::Read(d); }
  // The document is read through the plug-in's own buffer: its position
  // is the place, and a seek also rebuilds the row style in force there.
  static int16_t Tell(supercalc::Doc& d) { return supercalc::Tell(d); }
  static int16_t Seek(supercalc::Doc& d) { return supercalc::Seek(d); }
  static void Close(supercalc::Doc& /*d*/) {}
};

}  // namespace

SF_DEFINE_FILTER(SuperCalcTraits)
