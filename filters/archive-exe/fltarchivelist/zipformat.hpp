// The ZIP structures the archive plug-in reads (little-endian, the layouts
// of the published format), and the rules the listing and the extraction of
// a member share: which central-directory entries are file members (only
// those are numbered), and how a member's method and status are described.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace zip {

inline constexpr size_t kLocalHeaderSize = 30;    // with its signature
inline constexpr size_t kCentralHeaderSize = 46;  // with its signature
inline constexpr size_t kEndRecordSize = 18;      // after its signature
inline constexpr size_t kSignatureSize = 4;
inline constexpr size_t kMaxNameBytes = 256;      // of a name or comment, read
inline constexpr size_t kMaxArchiveComment = 255;

enum class Signature { LocalHeader, CentralHeader, EndRecord, Spanning, Other };

constexpr Signature SignatureOf(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSignatureSize || bytes[0] != 'P' || bytes[1] != 'K') return Signature::Other;
  if (bytes[2] == 3 && bytes[3] == 4) return Signature::LocalHeader;
  if (bytes[2] == 1 && bytes[3] == 2) return Signature::CentralHeader;
  if (bytes[2] == 5 && bytes[3] == 6) return Signature::EndRecord;
  if (bytes[2] == 7 && bytes[3] == 8) return Signature::Spanning;
  return Signature::Other;
}

constexpr uint16_t Word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

constexpr uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A local file header, signature included.
struct LocalHeader {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t packedSize = 0;
  uint32_t size = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;

  static constexpr LocalHeader From(std::span<const uint8_t, kLocalHeaderSize> b) {
    LocalHeader h;
    h.flags = Word(b, 6);
    h.method = Word(b, 8);
    h.packedSize = Dword(b, 18);
    h.size = Dword(b, 22);
    h.nameLength = Word(b, 26);
    h.extraLength = Word(b, 28);
    return h;
  }
  // Name, extra field and data: what follows the 30 bytes.
  constexpr uint64_t FollowingBytes() const {
    return uint64_t{nameLength} + extraLength + packedSize;
  }
};

// A central-directory header, signature included.
struct CentralHeader {
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint32_t packedSize = 0;
  uint32_t size = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint32_t localHeaderOffset = 0;

  static constexpr CentralHeader From(std::span<const uint8_t, kCentralHeaderSize> b) {
    CentralHeader h;
    h.versionMadeBy = Word(b, 4);
    h.flags = Word(b, 8);
    h.method = Word(b, 10);
    h.time = Word(b, 12);
    h.date = Word(b, 14);
    h.crc = Dword(b, 16);
    h.packedSize = Dword(b, 20);
    h.size = Dword(b, 24);
    h.nameLength = Word(b, 28);
    h.extraLength = Word(b, 30);
    h.commentLength = Word(b, 32);
    h.localHeaderOffset = Dword(b, 42);
    return h;
  }
  // Name, extra field and comment: what follows the 46 bytes.
  constexpr uint64_t FollowingBytes() const {
    return uint64_t{nameLength} + extraLength + commentLength;
  }
  constexpr bool Encrypted() const { return (flags & 1u) != 0; }
};

// The end-of-central-directory record after its signature.
struct EndRecord {
  uint16_t entryCount = 0;
  uint16_t commentLength = 0;

  static constexpr EndRecord From(std::span<const uint8_t, kEndRecordSize> b) {
    return {Word(b, 6), Word(b, 16)};
  }
};

// A central entry is a file member, and takes the next member number, when
// its stored name is not empty and the last byte read of it is not '/' (of
// a name longer than kMaxNameBytes only that many bytes are read, so the
// last of them decides).
constexpr bool IsFileMember(std::span<const uint8_t> nameRead) {
  return !nameRead.empty() && nameRead.back() != '/';
}

// The method word of the listing.
enum MethodWord : uint16_t {
  kStored = 0,
  kShrunk = 1,
  kReduced = 2,
  kImploded = 3,
  kTokenized = 4,
  kDeflated = 5,
  kOtherMethod = 6
};

constexpr MethodWord MethodWordOf(uint16_t method) {
  switch (method) {
    case 0: return kStored;
    case 1: return kShrunk;
    case 2: case 3: case 4: case 5: return kReduced;
    case 6: return kImploded;
    case 7: return kTokenized;
    case 8: return kDeflated;
    default: return kOtherMethod;
  }
}

// The status letters 'T' or 'F' of bits 0 to 3: bit 0 the member cannot be
// extracted (encrypted, tokenized or of another method), bit 1 another
// method, bit 2 tokenized, bit 3 encrypted. Zero after the four.
constexpr std::array<char, 5> StatusLetters(const CentralHeader& h) {
  const MethodWord word = MethodWordOf(h.method);
  const bool other = word == kOtherMethod;
  const bool tokenized = word == kTokenized;
  const bool encrypted = h.Encrypted();
  auto letter = [](bool on) { return on ? 'T' : 'F'; };
  return {letter(encrypted || tokenized || other), letter(other), letter(tokenized),
          letter(encrypted), '\0'};
}

// The unsigned decimal digits of a value, zero-terminated; gives the count
// of digits.
inline size_t DecimalText(uint32_t value, std::span<char, 11> out) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

}  // namespace zip
