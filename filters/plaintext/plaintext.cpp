// Plain text: 7-bit and 8-bit ASCII and ANSI text, and UTF-16 text with a
// byte-order mark, as one text section of plain paragraphs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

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
constexpr size_t kMaxChars = 2048;  // a chunk ends after the 2049th character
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
      size_t chars = 0;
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

// What a byte of 8-bit text is: a character, a tab or page break, half of
// a line end, or a byte dropped (remembered as the byte before a CR or LF,
// or as nothing).
enum class Kind : uint8_t { Char, Tab, Page, CR, LF, Dropped, DroppedAsNothing };
using Kinds = std::array<Kind, 256>;

constexpr Kinds KindsOf(bool sevenBit, bool dropBackspace) {
  Kinds k{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 0x20 && b <= 0x7E) {
      k[b] = Kind::Char;
    } else if (sevenBit) {
      k[b] = b == 8 ? Kind::DroppedAsNothing : Kind::Dropped;
    } else if (b == 0) {
      k[b] = Kind::DroppedAsNothing;
    } else {
      k[b] = b == 8 && dropBackspace ? Kind::Dropped : Kind::Char;
    }
  }
  k[9] = Kind::Tab;
  k[12] = Kind::Page;
  k[kCR] = Kind::CR;
  k[kLF] = Kind::LF;
  return k;
}

constexpr Kinds kSevenBit = KindsOf(true, false);
constexpr Kinds kEightBit = KindsOf(false, false);
constexpr Kinds kEightBitNoBackspace = KindsOf(false, true);

// Emits the bytes up to the first that is not a character, at most up to
// end; where it stopped. On its own, so that the loop keeps what it needs
// in registers.
[[gnu::noinline]] const uint8_t* EmitCharacters(const sf::Output& out, const uint8_t* from,
                                                const uint8_t* end, const Kinds& kinds) {
  return out.EmitCharsWhile(from, end, [&kinds](uint8_t b) { return kinds[b] == Kind::Char; });
}

// The chunks of 8-bit text, read from the stream's buffer: each run of
// characters goes out in one go, the other bytes one by one. What is
// emitted and where the chunks end are as Chunker gives for 16-bit units.
int16_t Read8Bit(Doc& d, const Kinds& kinds) {
  sf::FilterStream* s = d.fs();
  uint16_t previous = d.save.previousChar;
  for (;;) {
    size_t chars = 0;
    int tabs = 0;
    uint16_t breakKind = SO_BREAK_PARAGRAPH;
    for (bool ended = false; !ended;) {
      const std::span<const uint8_t> bytes = sf::FilterStreamBuffered(s);
      if (bytes.empty()) {
        breakKind = SO_BREAK_EOF;
        break;
      }
      const uint8_t* p = bytes.data();
      size_t i = 0;
      while (i < bytes.size() && !ended) {
        // Characters, as many as the chunk has room for.
        const size_t limit = std::min(bytes.size(), i + (kMaxChars + 1 - chars));
        const auto j = kinds[p[i]] != Kind::Char
                           ? i
                           : static_cast<size_t>(EmitCharacters(d.out, p + i, p + limit, kinds) - p);
        if (j > i) {
          chars += j - i;
          previous = p[j - 1];
          i = j;
          ended = chars > kMaxChars;
          if (ended || i == limit) continue;
        }
        // A byte that is not a character.
        const uint8_t byte = p[i++];
        switch (kinds[byte]) {
          case Kind::Char:  // never reached
            break;
          case Kind::Tab:
            d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
            ++chars;
            ++tabs;
            previous = byte;
            break;
          case Kind::Page:
            d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
            ++chars;
            previous = byte;
            break;
          case Kind::CR:
          case Kind::LF:
            // The second of a CR LF or LF CR pair is swallowed.
            if (previous == (byte == kCR ? kLF : kCR)) {
              previous = 0;
            } else {
              previous = byte;
              ended = true;
            }
            break;
          case Kind::Dropped: previous = byte; break;
          case Kind::DroppedAsNothing: previous = 0; break;
        }
        ended = ended || chars > kMaxChars || tabs > kMaxTabs;
      }
      sf::FilterStreamSkip(s, i);
    }
    if (d.out.Break(breakKind, 0)) {
      d.save.previousChar = previous;
      return 0;
    }
  }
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
    if (id == kAscii7 || id == kAnsi7) return Read8Bit(d, kSevenBit);
    return Read8Bit(d, id == kAscii8 ? kEightBitNoBackspace : kEightBit);
  }
};

}  // namespace

SF_DEFINE_FILTER(PlainTraits)
