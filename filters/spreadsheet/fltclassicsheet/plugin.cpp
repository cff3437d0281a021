// Classic WKS worksheets: the plug-in's description and entry points.
#include "classic.hpp"

namespace {

// Adapts the functions of the classic namespace to the static members that SF_DEFINE_FILTER takes,
// mostly by plain forwarding, with Save and State as the filter's data types. Tell copies the
// reader's current place into the save data, and Seek turns the bool of SeekTo into 0 or -1.
struct ClassicTraits {
  static constexpr uint16_t kSaveDataSize = 24;
  static constexpr uint16_t kPrivateDataSize = 4007;
  static constexpr uint16_t kValue3 = 128;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = classic::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:26:11";
  using SaveData = classic::Save;
  using SectionData = sf::NoSectionData;
  using State = classic::State;

  static int16_t Open(classic::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    // The path is dropped, since classic::Open works on the host file it gets from the Doc.
    return classic::Open(d, fileId, info);
  }
  static int16_t Section(classic::Doc& d) { return classic::Section(d); }
  static int16_t Read(classic::Doc& d) { return classic::Read(d); }
  static int16_t Tell(classic::Doc& d) {
    d.save.position = d.state.Tell();
    return 0;
  }
  static int16_t Seek(classic::Doc& d) { return classic::SeekTo(d) ? int16_t{0} : int16_t{-1}; }
  static void Close(classic::Doc& d) { classic::Close(d); }
};

}  // namespace

SF_DEFINE_FILTER(ClassicTraits)
