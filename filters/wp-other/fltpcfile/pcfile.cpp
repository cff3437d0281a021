// PC-File letters: one text section of lines in the PC character set, one
// paragraph a line. The first line holds the right margin (in columns,
// after the first ';', up to the ','); a line that begins with one of four
// dot commands goes out as markup.
//
// Open:  PassOver(';') -> ReadMargin (up to ',') -> PassOver('\n'); each
//        stops at the end of the data.
// Read:  alignment, font height, margins -> ReadLine ... until a break is
//        answered with a stop or the data ends (then SO_BREAK_EOF).
//
// The SaveData is the stream position; its top bit says that the data ended
// after a paragraph break that stopped the read, so that only the end of the
// document is left (a straight read sends it at once after that break: a
// read that begins there sends it alone, not another empty line).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace pcfile {
namespace {

constexpr uint16_t kFileId = 1043;
constexpr uint32_t kColumn = 144;  // twips in a column
constexpr uint16_t kFontHeight = 14;
constexpr int kLF = 0x0A;
constexpr int kCR = 0x0D;
constexpr size_t kCommandLength = 3;
constexpr std::array<std::array<char, kCommandLength>, 4> kCommands = {
    {{'.', 'G', 'R'}, {'.', 'E', 'G'}, {'.', 'F', 'O'}, {'.', 'F', 'F'}}};

#pragma pack(push, 1)
struct Save {
  uint32_t position;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 4);

constexpr uint32_t kOnlyTheEnd = 0x80000000u;

struct State {
  int32_t rightMargin = 0;  // columns
  bool onlyTheEnd = false;  // see kOnlyTheEnd
};

using Doc = sf::Doc<Save, State>;

// Bytes up to and including `stop`, or up to the end of the data.
void PassOver(sf::FilterStream* s, int stop) {
  for (int b = sf::FilterStreamGetByte(s); b >= 0 && b != stop; b = sf::FilterStreamGetByte(s)) {
  }
}

// Every byte up to the ',' (consumed) counts as a digit, whatever it is; the
// sum wraps in 32 bits.
uint32_t ReadMargin(sf::FilterStream* s) {
  uint32_t margin = 0;
  for (int b = sf::FilterStreamGetByte(s); b >= 0 && b != ','; b = sf::FilterStreamGetByte(s)) {
    margin = margin * 10u + (static_cast<uint32_t>(b) - 0x30u);
  }
  return margin;
}

bool IsCommand(const std::array<char, kCommandLength>& taken, size_t count) {
  if (count != kCommandLength) return false;
  for (const auto& c : kCommands) {
    if (std::memcmp(c.data(), taken.data(), kCommandLength) == 0) return true;
  }
  return false;
}

class LineReader {
 public:
  explicit LineReader(Doc& d) : d_(d), s_(d.fs()) {}

  int16_t Run() {
    const auto margin = static_cast<uint32_t>(d_.state.rightMargin);
    d_.out.SetParaAlign(SO_ALIGN_LEFT);
    d_.out.SetFontHeight(kFontHeight);
    d_.out.SetMargins(0, static_cast<int32_t>(kColumn * margin));
    if (d_.state.onlyTheEnd) {
      d_.out.Break(SO_BREAK_EOF, 0);
      return 0;
    }
    for (;;) {
      const bool ended = ReadLine();
      if (!command_) d_.out.EmitChar(0x20);
      const uint16_t code = ended && count_ < 3 ? SO_BREAK_EOF : SO_BREAK_PARAGRAPH;
      if (d_.out.Break(code, 0)) {
        d_.state.onlyTheEnd = ended && code == SO_BREAK_PARAGRAPH;
        return 0;
      }
      if (ended) {
        d_.out.Break(SO_BREAK_EOF, 0);
        return 0;
      }
    }
  }

 private:
  void Emit(int b) const {
    if (b < 0x20) return;
    if (command_) {
      d_.out.EmitClassChar(static_cast<uint16_t>(b), SO_CLASS_MARKUP);
    } else {
      d_.out.EmitChar(static_cast<uint16_t>(b));
    }
  }

  // A '.' before anything but blanks: the dot and the next two bytes, up to
  // a CR or the end of the data; true when the data ended.
  bool DotTest() {
    std::array<char, kCommandLength> taken{'.'};
    size_t count = 1;
    bool ended = false;
    while (count < kCommandLength) {
      const int b = sf::FilterStreamGetByte(s_);
      if (b < 0) {
        ended = true;
        break;
      }
      taken[count++] = static_cast<char>(b);
      if (b == kCR) break;
    }
    if (IsCommand(taken, count)) command_ = true;
    for (size_t i = 0; i < count; ++i) Emit(static_cast<uint8_t>(taken[i]));
    count_ += kCommandLength;
    return ended;
  }

  // One line; true when the data ended (a line feed ends it otherwise). A
  // line feed inside a dot test is one of its bytes, not a line end.
  bool ReadLine() {
    count_ = 0;
    command_ = false;
    bool seen = false;
    for (;;) {
      const int b = sf::FilterStreamGetByte(s_);
      if (b < 0) return true;
      if (b == '.' && !seen) {
        if (DotTest()) return true;
        continue;
      }
      if (b == kLF) {
        count_ = 0;
        command_ = false;
        return false;
      }
      if (b < 0x20) continue;
      Emit(b);
      if (b != 0x20) seen = true;
      ++count_;
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  uint32_t count_ = 0;
  bool command_ = false;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 4;
  static constexpr uint16_t kPrivateDataSize = 27;
  static constexpr uint16_t kValue3 = 16;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "PC File 5.0 - Letter", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:02:16";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = pcfile::State;
  using Doc = pcfile::Doc;

  // The open information is required: without it the document is refused.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info == nullptr) return -1;
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.save.position = 0;
    sf::FilterStream* s = d.fs();
    PassOver(s, ';');
    d.state.rightMargin = static_cast<int32_t>(ReadMargin(s));
    PassOver(s, kLF);
    return 0;
  }

  static int16_t Read(Doc& d) { return LineReader(d).Run(); }

  static int16_t Tell(Doc& d) {
    d.save.position = sf::FilterStreamTell(d.fs()) | (d.state.onlyTheEnd ? kOnlyTheEnd : 0u);
    return 0;
  }

  static int16_t Seek(Doc& d) {
    d.state.onlyTheEnd = (d.save.position & kOnlyTheEnd) != 0;
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position & ~kOnlyTheEnd), HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace pcfile

SF_DEFINE_FILTER(pcfile::Traits)
