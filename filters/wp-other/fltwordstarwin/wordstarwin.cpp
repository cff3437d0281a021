// The plug-in's traits and entry points (see wordstarwin.hpp).
#include "sf/openinfo.hpp"
#include "wordstarwin.hpp"

namespace wordstarwin {
namespace {

struct Traits {
  static constexpr uint16_t kSaveDataSize = 64;
  static constexpr uint16_t kPrivateDataSize = 1553;
  static constexpr uint16_t kValue3 = 32;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  // The order matters: Open takes entry 1 for kWordStarWin and entry 0 for any other id.
  static constexpr sf::FileType kFileTypes[] = {{kLegacy, FILECLASS_WORDPROCESSOR, "Legacy", CHARSET_ANSI},
                                                {kWordStarWin, FILECLASS_WORDPROCESSOR, "WordStar for Windows",
                                                 CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:49:24";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wordstarwin::State;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (info != nullptr) {
      // The class found on entry is put back after FillOpenInfo, so the caller's value outlasts
      // whatever the table entry supplies.
      const uint16_t fileClass = info->fileClass;
      sf::FillOpenInfo(info, kFileTypes[fileId == kWordStarWin ? 1 : 0], CHARSET_ANSI);
      info->fileClass = fileClass;
    }
    // Rebuilt in place so that an open starts from the defaults: no loaded style, side margins of
    // 720 and a page record size of 92.
    d.state.~State();
    new (&d.state) State();
    return OpenContainer(d);
  }
  static int16_t Section(Doc& d) { return SendSection(d); }
  static int16_t Read(Doc& d) { return ReadText(d); }
  static int16_t Tell(Doc& d) {
    Attach(d);
    d.save.position = d.state.reader.Tell();
    return 0;
  }
  static int16_t Seek(Doc& d) {
    Attach(d);
    const int16_t result = SeekTo(d, d.save.position) ? int16_t{0} : int16_t{-1};
    // The SaveData keeps just the style's number, so a loaded style with another number is
    // replaced. Passing false leaves the restored effective attributes alone, and the check runs
    // even after a failed seek.
    if (!d.state.styleLoaded || d.state.loaded.number != d.save.style) LoadStyle(d, false);
    return result;
  }
};

}  // namespace
}  // namespace wordstarwin

SF_DEFINE_FILTER(wordstarwin::Traits)
