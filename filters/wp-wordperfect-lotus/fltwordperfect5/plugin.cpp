// The plug-in's entry points: its types, the open and close.
#include <cstring>
#include <new>

#include "sf/readers.hpp"
#include "sf/replay.hpp"
#include "wordperfect5.hpp"

namespace wp5 {

bool GlobalBlock::Allocate(uint32_t bytes) {
  Free();
  const HGLOBAL16 handle = GlobalAlloc(GHND, bytes);
  if (handle == 0) return false;
  void* data = GlobalLock(handle);
  if (data == nullptr) {
    GlobalFree(handle);
    return false;
  }
  handle_ = handle;
  data_ = static_cast<uint8_t*>(data);
  return true;
}

void GlobalBlock::Free() {
  if (handle_ == 0) return;
  GlobalUnlock(handle_);
  GlobalFree(handle_);
  handle_ = 0;
  data_ = nullptr;
}

void ResetFormat(Save& v) {
  const uint32_t position = v.position;
  v = Save{};
  v.position = position;
  v.pageWidth = 12240;
  v.leftMargin = 1440;
  v.lineRule = SO_SPACING_ATLEAST;
  v.lineHeight = 240;
  v.lineSpacing = 256;
  v.alignment = SO_ALIGN_LEFT;
  v.decimalChar = '.';
  v.underlineMode = 1;
  v.topMargin = 1440;
}

namespace {

constexpr uint32_t kEncryptionAt = 12;
constexpr uint8_t kClass = FILECLASS_WORDPROCESSOR;

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.save = Save{};
  d.state.~State();
  new (&d.state) State();
  if (info != nullptr) {
    const char* name = fileId == kFileId50 ? "WordPerfect 5.0" : "WordPerfect 5.1";
    info->fileClass = kClass;
    info->charSet = CHARSET_ANSI;
    std::memset(info->typeName, 0, SF_TYPENAME_SIZE);
    std::memcpy(info->typeName, name, std::strlen(name));
  }
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  sf::GetInstanceDwordLittleEndian(s);  // the signature, not examined
  ResetFormat(d.save);
  AdaptToCodePage(d.state, GetKBCodePage());
  d.save.position = sf::GetInstanceDwordLittleEndian(s);
  sf::FilterStreamSeek(s, kEncryptionAt, HOSTSEEK_SET);
  if (sf::GetInstanceWordLittleEndian(s) != 0) return -4;
  // The host takes the section's starting place right after the open: the
  // stream must be where reading begins.
  sf::FilterStreamSeek(s, static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  return 0;
}

struct Wp5Traits {
  static constexpr uint16_t kSaveDataSize = 1452;
  static constexpr uint16_t kPrivateDataSize = 3445;
  static constexpr uint16_t kValue3 = 543;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId50, kClass, "WordPerfect 5.0"},
      {kFileId51, kClass, "WordPerfect 5.1"},
      {kFileIdJapan, kClass, "WordPerfect 5.1 Japan"},
  };
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "13:04:44";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wp5::State;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return wp5::Open(d, fileId, info);
  }
  static int16_t Section(Doc& d) { return wp5::Section(d); }
  static int16_t Read(Doc& d) { return wp5::Read(d); }
  // The default seek, noting the return for the next read.
  static int16_t Seek(Doc& d) {
    d.state.returned = true;
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  }
  static void Close(Doc& d) {
    d.state.graphics.Free();
    d.state.numberedNames.Free();
  }
};

}  // namespace
}  // namespace wp5

namespace wp5 {

void RebuildOuterFormat(Doc& d) {
  const uint32_t position = d.save.position;
  const sf::ReplayEnd end = sf::SilentReplay<Wp5Traits>(d, [](Doc& doc) {
    doc.save = doc.state.sectionStart;
    return sf::FilterStreamSeek(doc.fs(), static_cast<int32_t>(doc.save.position), HOSTSEEK_SET) == 0;
  });
  if (end != sf::ReplayEnd::Reached) {
    // The place was not reached: the note ends with the default format.
    Save outer{};
    ResetFormat(outer);
    outer.begun = 1;
    d.state.outer = outer;
  }
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(position), HOSTSEEK_SET);
}

}  // namespace wp5

SF_DEFINE_FILTER(wp5::Wp5Traits)

// The row and cell definitions of the current table row; the reader calls
// it at the end of each row, before the row's break.
SF_EXPORT void GIVEROWINFORMATION(uint16_t inst) {
  auto* instance = sf::Frame<wp5::Wp5Traits>::Lookup(inst);
  if (instance != nullptr) wp5::GiveRowInformation(instance->doc);
}
