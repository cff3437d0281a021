// Professional Plan worksheets: the plug-in's description and entry points.
#include "profplan.hpp"

namespace {

// Describes the filter at compile time for SF_DEFINE_FILTER: sizes, types and static entry points.
// The functions hold no logic or state; they forward to the profplan namespace and return its
// results unchanged, so behaviour is changed there.
struct ProfPlanTraits {
  // Must equal sizeof(profplan::Save), which is packed to 13 bytes and held to that by a
  // static_assert; a new Save field changes both.
  static constexpr uint16_t kSaveDataSize = 13;
  static constexpr uint16_t kPrivateDataSize = 4735;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = profplan::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:10:09";
  using SaveData = profplan::Save;
  using SectionData = sf::NoSectionData;
  using State = profplan::State;

  // The FileId is not looked at: the first record decides.
  static int16_t Open(profplan::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return profplan::Open(d, info);
  }
  static int16_t Section(profplan::Doc& d) { return profplan::Section(d); }
  static int16_t Read(profplan::Doc& d) { return profplan::Read(d); }
  static int16_t Tell(profplan::Doc& d) { return profplan::Tell(d); }
  static int16_t Seek(profplan::Doc& d) { return profplan::Seek(d); }
};

}  // namespace

SF_DEFINE_FILTER(ProfPlanTraits)
