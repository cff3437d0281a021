// Opening a document and the plug-in's entry points.
#include <cstring>

#include "reader.hpp"
#include "sf/openinfo.hpp"
#include "sf/platform.h"

namespace rtf {
namespace {

constexpr char kTypeName[] = "Microsoft Rich Text Format";
constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, kTypeName}};

enum class Found { Yes, Brace, End };

// Reads up to the byte wanted. A brace met first ends the search too
// (stepped back over) when stopAtBrace is set.
Found ReadUpTo(sf::FilterStream* s, int wanted, bool stopAtBrace) {
  for (;;) {
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) return Found::End;
    if (c == wanted) return Found::Yes;
    if (stopAtBrace && (c == '{' || c == '}')) {
      StepBack(s, c);
      return Found::Brace;
    }
  }
}

int16_t OpenDocument(Doc& d, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.save = Save{};
  d.state = DocState{};
  sf::FillOpenInfo(info, kFileTypes[0]);  // the character set once the words say it
  if (sf::FilterStreamSeek(s, 0, HOSTSEEK_SET) != 0) return -1;
  if (ReadUpTo(s, '{', false) != Found::Yes) return -1;
  if (sf::FilterStreamGetByte(s) != '\\') return -1;
  Token t{};
  ReadToken(s, t, false);
  if (std::strcmp(t.word, "rtf") != 0) return -1;
  uint16_t charSet = CHARSET_ANSI;
  // The character-set word; a group that starts or ends first leaves the
  // default and is read as part of the body.
  const Found found = ReadUpTo(s, '\\', true);
  if (found == Found::End) return -1;
  if (found == Found::Yes) {
    ReadToken(s, t, false);
    if (std::strcmp(t.word, "mac") == 0) {
      charSet = CHARSET_MAC;
      d.state.macCharSet = 1;
    } else if (std::strcmp(t.word, "pc") == 0) {
      charSet = CHARSET_PC;
    }
  }
  switch (charSet) {
    case CHARSET_MAC: d.state.charset = &sf::charsets::kMacRomanReverse; break;
    case CHARSET_PC: d.state.charset = &sf::charsets::kCp437Reverse; break;
    default: d.state.charset = sf::charsets::ReverseOfCodePage(GetKBCodePage()); break;
  }
  if (info != nullptr) info->charSet = charSet;
  d.state.leftMargin = kDefaultLeftMargin;
  d.state.rightEdge = kDefaultRightEdge;
  d.save.levels[0] = DefaultFormat();
  d.state.bodyStart = sf::FilterStreamTell(s);
  d.save.position = d.state.bodyStart;
  return 0;
}

struct RichTextTraits {
  static constexpr uint16_t kSaveDataSize = 416;
  static constexpr uint16_t kPrivateDataSize = 2403;
  static constexpr uint16_t kValue3 = 1230;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr auto& kFileTypes = rtf::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:15:20";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = rtf::DocState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return OpenDocument(d, info);
  }
  static int16_t Read(Doc& d) { return Reader(d).Run(); }
  // The frame's return to the noted position, with the state kept outside
  // the SaveData rebuilt for that place.
  static int16_t Seek(Doc& d) {
    RebuildState(d);
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace rtf

SF_DEFINE_FILTER(rtf::RichTextTraits)

// Exported for the font-table reader of other modules; the reader here
// calls rtf::GetNum directly.
SF_EXPORT uint16_t GETNUM(void* stream, uint16_t /*inst*/) {
  if (stream == nullptr) return 0;
  return rtf::GetNum(static_cast<sf::FilterStream*>(stream));
}
