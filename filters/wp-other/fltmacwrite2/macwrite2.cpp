// The plug-in's description and entry points; the reading is in open.cpp
// and text.cpp.
#include <cstdint>

#include "macwrite2.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace macwrite2 {
namespace {

// Binds this format's reading to the shared filter frame: Open builds the tables in the Doc's
// State, and Seek and Read then work from those tables and the Save.
struct Traits {
  // The packed Save's size: 33 bytes of counters and flags plus 20 tabs of 5 bytes.
  static constexpr uint16_t kSaveDataSize = 133;
  static constexpr uint16_t kPrivateDataSize = 3646;
  static constexpr uint16_t kValue3 = 128;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1032, FILECLASS_WORDPROCESSOR, "MacWrite II", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:51:39";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = macwrite2::State;
  using Doc = macwrite2::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    // OpenDocument appends to the State's tables, so entries left from an earlier document would
    // shift every run's index.
    d.state = State{};
    d.save = Save{};
    return OpenDocument(d);
  }

  static int16_t Seek(Doc& d) { return Restore(d); }

  static int16_t Read(Doc& d) { return macwrite2::Read(d); }
};

}  // namespace
}  // namespace macwrite2

SF_DEFINE_FILTER(macwrite2::Traits)
