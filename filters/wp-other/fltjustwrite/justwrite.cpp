// The plug-in's traits and entry points (see justwrite.hpp).
#include "sf/openinfo.hpp"
#include "justwrite.hpp"

namespace justwrite {
namespace {

// Connects the format's code to the plug-in interface. Open rebuilds the working state and reads
// the file's structure, Section prepares the streams and Read sends the text. Tell and Seek save
// and restore a place, which is held in the save data alone.
struct Traits {
  static constexpr uint16_t kSaveDataSize = 71;
  static constexpr uint16_t kPrivateDataSize = 2419;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1066, FILECLASS_WORDPROCESSOR, "JustWrite 1.0", CHARSET_ANSI},
                                                {1069, FILECLASS_WORDPROCESSOR, "JustWrite 2.0", CHARSET_ANSI},
                                                {1079, FILECLASS_WORDPROCESSOR, "Q&A Write 3.0", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:48:32";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = justwrite::State;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    // Every type names itself as the first.
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_ANSI);
    // Rebuilt in place, so no style position or buffer of an earlier document survives;
    // OpenDocument clears the save data itself.
    d.state.~State();
    new (&d.state) State();
    return OpenDocument(d);
  }
  static int16_t Section(Doc& d) { return SendSection(d); }
  static int16_t Read(Doc& d) { return ReadText(d); }
  static int16_t Tell(Doc& d) {
    d.save.text = d.state.textIn.Mark();
    d.save.token = d.state.tokenIn.Mark();
    return 0;
  }
  static int16_t Seek(Doc& d) {
    State& st = d.state;
    // Must come before the restores, which read through this reader.
    Attach(d);
    const Save& v = d.save;
    if (!st.textIn.Restore(st.reader, v.text) || !st.tokenIn.Restore(st.reader, v.token)) return -1;
    // A place holds only the style's number. The load is uncharged, so the restored allowance
    // stays as saved.
    if (st.loadedStyle != v.style) LoadStyle(d);
    return 0;
  }
};

}  // namespace
}  // namespace justwrite

SF_DEFINE_FILTER(justwrite::Traits)
