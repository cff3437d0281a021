// The Ami Pro plug-in: its SFGETINFO answers, file types and entry points.
// The head is read at open (head.cpp), styles, layouts and rulers in
// styles.cpp, the text in text.cpp.
#include "amipro.hpp"
#include "sf/openinfo.hpp"

namespace ami {
namespace {

struct AmiTraits {
  static constexpr uint16_t kSaveDataSize = 54;
  static constexpr uint16_t kPrivateDataSize = 5091;
  static constexpr uint16_t kValue3 = 240;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileIdAmiPro, FILECLASS_WORDPROCESSOR, "Ami Professional", CHARSET_ANSI},
      {kFileIdAmi, FILECLASS_WORDPROCESSOR, "Ami", CHARSET_ANSI},
      {kFileIdProWrite, FILECLASS_WORDPROCESSOR, "Professional Write PLUS", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:28:28";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = ami::State;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    const int16_t result = OpenDocument(d, fileId);
    if (result != -4 && info != nullptr) sf::FillOpenInfo<AmiTraits>(info, fileId, CHARSET_ANSI);
    return result;
  }

  // Called again at every return to a place: the table arrays of the
  // first call are kept.
  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_TEXT);
    AllocateTableArrays(d);
    ReportLostMemory(d);
    return 0;
  }

  static int16_t Read(Doc& d) { return ReadText(d); }

  static void Close(Doc& d) { CloseDocument(d); }
};

}  // namespace
}  // namespace ami

SF_DEFINE_FILTER(ami::AmiTraits)

// Exported for other modules that skip Ami Pro codes; the reader here calls
// ami::SkipGroups directly.
SF_EXPORT int16_t BRACKETBOY(void* stream, uint16_t n, uint16_t /*inst*/) {
  if (stream != nullptr) ami::SkipGroups(static_cast<sf::FilterStream*>(stream), n);
  return 0;
}
