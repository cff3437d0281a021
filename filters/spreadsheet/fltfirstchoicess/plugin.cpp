// First Choice spreadsheets: the plug-in's description and entry points.
#include "firstchoice.hpp"

namespace {

struct FirstChoiceTraits {
  static constexpr uint16_t kSaveDataSize = 20;
  static constexpr uint16_t kPrivateDataSize = 1908;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 256;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = firstchoice::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:42:53";
  // The SaveData is the whole place of the walk: tell and seek keep and
  // move nothing.
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  using SaveData = firstchoice::Save;
  using SectionData = sf::NoSectionData;
  using State = firstchoice::State;

  static int16_t Open(firstchoice::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return firstchoice::Open(d, info);
  }
  static int16_t Section(firstchoice::Doc& d) { return firstchoice::Section(d); }
  static int16_t Read(firstchoice::Doc& d) { return firstchoice::Read(d); }
};

}  // namespace

SF_DEFINE_FILTER(FirstChoiceTraits)
