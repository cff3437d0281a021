// Quattro Pro for Windows notebooks: the plug-in's description and entry
// points.
#include "quattrowin.hpp"

namespace {

struct QuattroWinTraits {
  static constexpr uint16_t kSaveDataSize = 25;
  static constexpr uint16_t kPrivateDataSize = 665;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = quattrowin::kFileTypes;
  static constexpr char kBuildDate[] = "Sep 22 1994";
  static constexpr char kBuildTime[] = "15:44:05";
  using SaveData = quattrowin::Save;
  using SectionData = sf::NoSectionData;
  using State = quattrowin::State;

  static int16_t Open(quattrowin::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return quattrowin::Open(d, info);
  }
  static int16_t Section(quattrowin::Doc& d) { return quattrowin::Section(d); }
  static int16_t Read(quattrowin::Doc& d) { return quattrowin::Read(d); }
  // The walk keeps its place in the SaveData as it goes (the stream's own
  // position knows nothing of the reader's buffer).
  static int16_t Tell(quattrowin::Doc& /*d*/) { return 0; }
  // The stream stays the instance's; the reader goes back to the saved place
  // (a place behind a record cut short by the data's end reads as that end).
  static int16_t Seek(quattrowin::Doc& d) {
    d.state.reader.Seek(d.save.position);
    return 0;
  }
};

}  // namespace

SF_DEFINE_FILTER(QuattroWinTraits)
