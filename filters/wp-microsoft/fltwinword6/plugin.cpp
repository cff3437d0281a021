// Word for Windows 6 and WordPad.
#include "winword6.hpp"

namespace {

// Compile-time description of this filter for the shared plug-in framework: constants, the types
// of its per-document data, and entry points that hold no state of their own. Each call passes the
// same Doc on to the winword6 function of its name, so whatever must last between calls lives in
// that Doc.
struct WinWord6Traits {
  static constexpr uint16_t kSaveDataSize = 21;
  static constexpr uint16_t kPrivateDataSize = 4220;
  static constexpr uint16_t kValue3 = 120;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
  static constexpr int kSlots = 64;
  // Bound by reference, so the table is not copied and keeps its exact type.
  static constexpr const auto& kFileTypes = winword6::kFileTypes;
  static constexpr char kBuildDate[] = "Jan 10 1995";
  static constexpr char kBuildTime[] = "09:10:46";
  using SaveData = winword6::Save;
  using SectionData = sf::NoSectionData;
  using State = winword6::State;

  // The path is dropped here; winword6::Open gets only the Doc, the file type and the info record.
  static int16_t Open(winword6::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return winword6::Open(d, fileId, info);
  }
  static int16_t Section(winword6::Doc& d) { return winword6::Section(d); }
  static int16_t Read(winword6::Doc& d) { return winword6::Read(d); }
  static int16_t Tell(winword6::Doc& d) { return winword6::Tell(d); }
  static int16_t Seek(winword6::Doc& d) { return winword6::Seek(d); }
  static void Close(winword6::Doc& d) { winword6::Close(d); }
};

}  // namespace

// The traits type is local to this source file, so the macro has to be used here, after the type
// is complete.
SF_DEFINE_FILTER(WinWord6Traits)
