// Plain text: 7-bit and 8-bit ASCII and ANSI text, and UTF-16 text with a
// byte-order mark, as one text section of plain paragraphs.
#include <cstdint>

#include "sf/frame.hpp"

namespace {

#pragma pack(push, 1)
struct PlainSave {
  uint32_t position;
  uint16_t previousChar;
};
#pragma pack(pop)
static_assert(sizeof(PlainSave) == 6);
static_assert(offsetof(PlainSave, previousChar) == 4);

struct PlainState {
  uint16_t fileId;
  uint16_t isUnicode;
  uint16_t isBigEndian;
};

constexpr uint16_t kAscii7 = 4000;
constexpr uint16_t kAscii8 = 4004;
constexpr uint16_t kAnsi7 = 4002;
constexpr uint16_t kUnicode = 4003;
constexpr uint16_t kUnlistedUnicode = 1999;

constexpr uint16_t kCR = 13;
constexpr uint16_t kLF = 10;
constexpr int kMaxChars = 2048;  // a chunk ends after the 2049th character
constexpr int kMaxTabs = 10;     // ... or after the 11th tab

using Doc = sf::Doc<PlainSave, PlainState>;

// The chunk loop shared by all readers. `next` deals with one byte or code
// unit and tells what became of it.
enum class Step { Counted, CountedTab, Uncounted, LineEnd, End };

struct Chunker {
  Doc& d;
  uint16_t previous;
  uint16_t breakKind = SO_BREAK_PARAGRAPH;

  // A CR or LF ends the chunk unless it completes a pair with the one
  // before, in which case it is swallowed.
  Step LineEnd(uint16_t unit, uint16_t& becomes) const {
    if ((unit == kCR && previous == kLF) || (unit == kLF && previous == kCR)) {
      becomes = 0;
      return Step::Uncounted;
    }
    becomes = unit;
    return Step::LineEnd;
  }

  template <class Next>
  int16_t Run(Next&& next) {
    for (;;) {
      int chars = 0;
      int tabs = 0;
      while (breakKind != SO_BREAK_EOF) {
        uint16_t becomes = previous;
        const Step step = next(becomes);
        if (step == Step::End) {
          breakKind = SO_BREAK_EOF;
          break;
        }
        previous = becomes;
        if (step == Step::LineEnd) break;
        if (step == Step::Counted || step == Step::CountedTab) ++chars;
        if (step == Step::CountedTab) ++tabs;
        if (chars > kMaxChars || tabs > kMaxTabs) break;
      }
      if (d.out.Break(breakKind, 0)) {
        d.save.previousChar = previous;
        return 0;
      }
    }
  }
};

int16_t Read8Bit(Doc& d, bool sevenBit, bool dropBackspace) {
  Chunker chunk{d, d.save.previousChar};
  sf::FilterStream* s = d.fs();
  return chunk.Run([&](uint16_t& becomes) {
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) return Step::End;
    const auto byte = static_cast<uint16_t>(c);
    becomes = byte;
    if (byte == kCR || byte == kLF) return chunk.LineEnd(byte, becomes);
    if (byte == 9) {
      d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      return Step::CountedTab;
    }
    if (byte == 12) {
      d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      return Step::Counted;
    }
    if (byte >= 0x20 && byte <= 0x7E) {
      d.out.EmitChar(byte);
      return Step::Counted;
    }
    if (sevenBit) {
      if (byte == 8) becomes = 0;
      return Step::Uncounted;
    }
    if (byte == 0) {
      becomes = 0;
      return Step::Uncounted;
    }
    if (byte == 8 && dropBackspace) return Step::Uncounted;
    d.out.EmitChar(byte);
    return Step::Counted;
  });
}

int16_t ReadUnicode(Doc& d, bool bigEndian) {
  Chunker chunk{d, d.save.previousChar};
  sf::FilterStream* s = d.fs();
  return chunk.Run([&](uint16_t& becomes) {
    const int first = sf::FilterStreamGetByte(s);
    if (first < 0) return Step::End;
    const int second = sf::FilterStreamGetByte(s);
    if (second < 0) return Step::End;  // a last odd byte is dropped
    const auto unit = static_cast<uint16_t>(bigEndian ? (first << 8) | second
                                                      : (second << 8) | first);
    becomes = unit;
    switch (unit) {
      case kCR:
      case kLF:
        return chunk.LineEnd(unit, becomes);
      case 9:
        d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        return Step::CountedTab;
      case 0x2028:
        d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
        return Step::Counted;
      case 0x2029:
        return Step::LineEnd;
      case 0xFEFF:
        return Step::Uncounted;
      default:
        d.out.EmitChar(unit);
        return Step::Counted;
    }
  });
}

struct PlainTraits {
  static constexpr uint16_t kSaveDataSize = 6;
  static constexpr uint16_t kPrivateDataSize = 14;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {4000, FILECLASS_WORDPROCESSOR, "ASCII 7 bit"},
      {4004, FILECLASS_WORDPROCESSOR, "ASCII 8 bit"},
      {4002, FILECLASS_WORDPROCESSOR, "ANSI 7 bit"},
      {4005, FILECLASS_WORDPROCESSOR, "ANSI 8 bit"},
      {4003, FILECLASS_WORDPROCESSOR, "Unicode"},
  };
  static constexpr char kBuildDate[] = "Dec 13 1994";
  static constexpr char kBuildTime[] = "08:41:03";
  using SaveData = PlainSave;
  using SectionData = sf::NoSectionData;
  using State = PlainState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    d.state.isUnicode = 0;
    d.state.isBigEndian = 0;
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    if (info != nullptr) {
      uint16_t charSet = CHARSET_PC;
      if (fileId == kAscii7 || fileId == kAscii8) {
        charSet = CHARSET_PC;
      } else if (fileId == kUnicode || fileId == kUnlistedUnicode) {
        sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
        const int a = sf::FilterStreamGetByte(s);
        const int b = a < 0 ? -1 : sf::FilterStreamGetByte(s);
        if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
          charSet = CHARSET_UNICODE;
          d.state.isUnicode = 1;
          d.state.isBigEndian = a == 0xFE ? 1 : 0;
        } else {
          sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
          charSet = CHARSET_ANSI;
        }
      } else {
        charSet = CHARSET_ANSI;
      }
      info->charSet = charSet;
    }
    d.save.position = sf::FilterStreamTell(s);
    d.save.previousChar = 0;
    d.state.fileId = fileId;
    return 0;
  }

  static int16_t Read(Doc& d) {
    if (d.state.isUnicode != 0) return ReadUnicode(d, d.state.isBigEndian != 0);
    const uint16_t id = d.state.fileId;
    if (id == kAscii7 || id == kAnsi7) return Read8Bit(d, true, false);
    return Read8Bit(d, false, id == kAscii8);
  }
};

}  // namespace

SF_DEFINE_FILTER(PlainTraits)
