// Multiplan 4 worksheets: the plug-in's description and entry points.
#include "multiplan.hpp"

namespace {

// Ties the worksheet reader to the filter framework at compile time: constants and type aliases
// describe the plug-in, and static forwarders pass open, section, read and close on to the
// multiplan functions, all working on one Doc type built from the same Save and State.
struct MultiplanTraits {
  // Must equal sizeof(multiplan::Save): two 16-bit words, column and row, 2 + 2 = 4.
  static constexpr uint16_t kSaveDataSize = 4;
  static constexpr uint16_t kPrivateDataSize = 827;
  static constexpr uint16_t kValue3 = 512;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  // Separate from multiplan::kSlots (20), which bounds the block slots of a cache.
  static constexpr int kSlots = 64;
  // A reference keeps the array type, so its length stays known; a pointer would lose it.
  static constexpr const auto& kFileTypes = multiplan::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:54:44";
  // Each read finds its place again from the column and row alone.
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  using SaveData = multiplan::Save;
  using SectionData = sf::NoSectionData;
  using State = multiplan::State;

  // The file id can be dropped because kFileTypes lists a single type.
  static int16_t Open(multiplan::Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return multiplan::Open(d, info);
  }
  static int16_t Section(multiplan::Doc& d) { return multiplan::Section(d); }
  static int16_t Read(multiplan::Doc& d) { return multiplan::Read(d); }
  static void Close(multiplan::Doc& d) { multiplan::Close(d); }
};

}  // namespace

// Stays outside the unnamed namespace, where definitions would get internal linkage.
SF_DEFINE_FILTER(MultiplanTraits)
