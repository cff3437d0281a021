// Works word-processor documents for DOS and Windows.
#include "works.hpp"

namespace {

// Binds the Works reader to the filter framework: constants describe the sizes and modes, type
// aliases name the saved and working state, and static functions forward to the works namespace.
// SF_DEFINE_FILTER receives the whole set as one type.
struct WorksTraits {
  static constexpr uint16_t kSaveDataSize = 27;
  static constexpr uint16_t kPrivateDataSize = 621;
  static constexpr uint16_t kValue3 = 384;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = works::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:29:01";
  using SaveData = works::Save;
  using SectionData = sf::NoSectionData;
  using State = works::State;

  // The path is dropped, since works::Open gets its data through the document's host file.
  static int16_t Open(works::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return works::Open(d, fileId, info);
  }
  static int16_t Section(works::Doc& d) { return works::Section(d); }
  static int16_t Read(works::Doc& d) { return works::Read(d); }
  static void Close(works::Doc& d) { works::Close(d); }
};

}  // namespace

SF_DEFINE_FILTER(WorksTraits)
