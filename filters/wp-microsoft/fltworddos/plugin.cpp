// Word for DOS 4, 5 and 6 and Windows Write.
#include "worddos.hpp"

namespace {

// Ties the reader in namespace worddos to the filter framework. The constants describe the format
// to it, and the static methods pass each call on unchanged to the worddos function of the same
// name. Nothing is kept here: what must last between calls lives in the Doc, whose Save and State
// types are named below.
struct WordDosTraits {
  static constexpr uint16_t kSaveDataSize = 18;
  static constexpr uint16_t kPrivateDataSize = 4575;
  static constexpr uint16_t kValue3 = 256;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1000, FILECLASS_WORDPROCESSOR, "Microsoft Word 4"},
      {1047, FILECLASS_WORDPROCESSOR, "Microsoft Windows Write"},
      {1001, FILECLASS_WORDPROCESSOR, "Microsoft Word 5"},
      {1076, FILECLASS_WORDPROCESSOR, "Microsoft Word 6"},
  };
  static constexpr char kBuildDate[] = "Jan 10 1995";
  static constexpr char kBuildTime[] = "08:52:30";
  // The whole position is in the SaveData: tell and seek have nothing to do.
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  using SaveData = worddos::Save;
  using SectionData = sf::NoSectionData;
  using State = worddos::State;

  static int16_t Open(worddos::Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    return worddos::Open(d, fileId, path, info);
  }
  // Sends the font table and sets summaryDone, which Read tests, so it has to run before the first
  // Read.
  static int16_t Section(worddos::Doc& d) { return worddos::Section(d); }
  static int16_t Read(worddos::Doc& d) { return worddos::Read(d); }
  static void Close(worddos::Doc& d) { worddos::Close(d); }
};

}  // namespace

SF_DEFINE_FILTER(WordDosTraits)
