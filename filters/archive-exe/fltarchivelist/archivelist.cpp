// ZIP archives and self-extracting ZIP programs: one archive section that
// lists every file member of the central directory (its name, path,
// comment, method, sizes, version, CRC, date, time and status letters),
// each member followed by a member break. Nothing is decompressed here.
//
// The FilterStream only holds the HostFile: every read, seek and tell goes
// to the HostFile itself, and the reading place lives in the SaveData
// (tell and seek keep nothing). Every position is worked out in 64 bits and
// checked against the file's size before it is sought, so no length in the
// archive can wrap a position or send a seek outside the file.
//
// The walk at open (Open), from the first local header to the end record:
//
//   FirstHeader --"PK" 3 4 at 0 (or at 4 after "PK" 7 8, or at 12784 or
//       |          15512 for a self-extractor)--> LocalStep
//       +--anything else--> refused (-2)
//   LocalStep: next = after header + name + extra + compressed size
//       (WalkLocals; the same lengths again from 4 bytes further when the
//       4 bytes there are no known signature)
//       "PK" 3 4 + 26 bytes --> LocalStep        "PK" 1 2 + 42 --> CentralStep
//   CentralStep: next = after header + name + extra + comment (WalkCentral;
//       the same lengths again from 4 bytes further on an unknown signature)
//       "PK" 1 2 + 42 bytes --> CentralStep      "PK" 5 6 --> opened (0)
//   Any short read, or a next position at or past the end of the file (or
//   at 2^31 or more), fails the walk: -7 after a spanning marker, else -2.
//
// The listing (Read) resumes at nextCentralPos, which always points past the
// member last delivered: the member break is sent with nextCentralPos
// already moved on (sf::Stop), so a stop there and a return to it both go
// on with the next header.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/platform.h"
#include "sf/readers.hpp"
#include "sf/stop.hpp"
#include "archive.hpp"
#include "extract.hpp"
#include "hostinput.hpp"
#include "zipformat.hpp"

namespace {

using ziparchive::ArchiveSave;
using ziparchive::ArchiveState;
using ziparchive::Doc;
using ziparchive::FileOf;

constexpr uint16_t kZipId = 1802;
constexpr uint16_t kSelfExtractingId = 1803;
// Where the archive data of the two self-extractor programs begins.
constexpr uint64_t kSelfExtractorStarts[] = {12784, 15512};

// ---- open: the walk ----

// A signature read that failed: never a value SignatureOf gives.
constexpr auto kNoSignature = static_cast<zip::Signature>(-1);

class Walk {
 public:
  Walk(zip::Input& in, uint64_t size) : in_(in), size_(size) {}

  // Where the walk begins for a file read as `fileId`: false when no whole
  // local header is there.
  bool FindFirstHeader(uint16_t fileId) {
    if (fileId == kSelfExtractingId) {
      return std::any_of(std::begin(kSelfExtractorStarts), std::end(kSelfExtractorStarts),
                         [this](uint64_t at) { return LocalHeaderAt(at); });
    }
    std::array<uint8_t, zip::kSignatureSize> first{};
    if (in_.ReadAt(0, first.data(), first.size()) == first.size() &&
        zip::SignatureOf(first) == zip::Signature::Spanning) {
      spanning_ = true;
      return LocalHeaderAt(zip::kSignatureSize);
    }
    return LocalHeaderAt(0);
  }

  // From the first local header to the end record: true with the places of
  // the first central header and just after the end record's signature.
  bool Run(uint64_t* firstCentral, uint64_t* afterEndSignature) {
    return WalkLocals(firstCentral) && WalkCentral(afterEndSignature);
  }

  bool spanning() const { return spanning_; }

 private:
  bool LocalHeaderAt(uint64_t at) {
    if (in_.ReadAt(at, local_.data(), local_.size()) != local_.size() ||
        zip::SignatureOf(local_) != zip::Signature::LocalHeader) {
      return false;
    }
    localEnd_ = at + zip::kLocalHeaderSize;
    return true;
  }

  // The signature at a place the walk may go to: inside the file and below
  // 2^31; kNoSignature when it is not, or the read is short.
  zip::Signature SignatureAt(uint64_t at, uint8_t* into) {
    if (at >= size_ || at >= zip::kPositionLimit ||
        in_.ReadAt(at, into, zip::kSignatureSize) != zip::kSignatureSize) {
      return kNoSignature;
    }
    return zip::SignatureOf(std::span<const uint8_t>(into, zip::kSignatureSize));
  }

  // The rest of a header whose signature was just read at `at`.
  template <size_t N>
  bool RestOf(uint64_t at, std::array<uint8_t, N>& header) {
    return in_.ReadAt(at + zip::kSignatureSize, header.data() + zip::kSignatureSize,
                      N - zip::kSignatureSize) == N - zip::kSignatureSize;
  }

  // Local headers, each stepped over by its own lengths (and by the same
  // lengths again from 4 bytes further past an unknown signature), until a
  // central header.
  bool WalkLocals(uint64_t* firstCentral) {
    zip::LocalHeader header = zip::LocalHeader::From(local_);
    uint64_t from = localEnd_;
    for (;;) {
      const uint64_t next = from + header.FollowingBytes();
      *firstCentral = next;
      const zip::Signature s = SignatureAt(next, local_.data());
      if (s == kNoSignature) return false;
      if (s == zip::Signature::LocalHeader) {
        if (!RestOf(next, local_)) return false;
        header = zip::LocalHeader::From(local_);
        from = next + zip::kLocalHeaderSize;
      } else if (s == zip::Signature::CentralHeader) {
        std::copy_n(local_.begin(), zip::kSignatureSize, central_.begin());
        if (!RestOf(next, central_)) return false;
        centralEnd_ = next + zip::kCentralHeaderSize;
        return true;
      } else {
        from = next + zip::kSignatureSize;
      }
    }
  }

  // Central headers, stepped over the same way, until the end record.
  bool WalkCentral(uint64_t* afterEndSignature) {
    zip::CentralHeader header = zip::CentralHeader::From(central_);
    uint64_t from = centralEnd_;
    for (;;) {
      const uint64_t next = from + header.FollowingBytes();
      const zip::Signature s = SignatureAt(next, central_.data());
      if (s == kNoSignature) return false;
      if (s == zip::Signature::EndRecord) {
        *afterEndSignature = next + zip::kSignatureSize;
        return true;
      }
      if (s == zip::Signature::CentralHeader) {
        if (!RestOf(next, central_)) return false;
        header = zip::CentralHeader::From(central_);
        from = next + zip::kCentralHeaderSize;
      } else {
        from = next + zip::kSignatureSize;
      }
    }
  }

  zip::Input& in_;
  uint64_t size_;
  bool spanning_ = false;
  uint64_t localEnd_ = 0;    // just after the local header last read
  uint64_t centralEnd_ = 0;  // just after the central header last read
  std::array<uint8_t, zip::kLocalHeaderSize> local_{};
  std::array<uint8_t, zip::kCentralHeaderSize> central_{};
};

// ---- the listing ----

// The fields of one member, each in a buffer of at least its count + 1
// bytes, zero after the text or the value.
struct MemberText {
  std::array<char, zip::kMaxNameBytes + 1> name{};
  std::array<char, zip::kMaxNameBytes + 1> path{};
  std::array<char, zip::kMaxNameBytes + 1> comment{};
  std::array<char, 12> crc{};
  std::array<char, 12> packed{};
};

// A little-endian word or double word with a zero byte after it.
template <class T>
std::array<uint8_t, sizeof(T) + 1> Little(T value) {
  std::array<uint8_t, sizeof(T) + 1> bytes{};
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

enum class Listed { Member, Skipped, End };

class Lister {
 public:
  explicit Lister(Doc& d) : d_(d), in_(FileOf(d)) {}

  int16_t Run() {
    for (;;) {
      switch (Next()) {
        case Listed::End: return 0;
        case Listed::Skipped: break;
        case Listed::Member:
          if (sf::Stop(d_, SO_BREAK_ARCHIVEMEMBER, [](ArchiveSave&) {})) return 0;
          break;
      }
    }
  }

 private:
  // The end of the listing: an end record where a header was to be, or,
  // after a report that the directory is cut short, the end all the same.
  Listed End(bool truncated) {
    if (truncated) d_.out.ReportError(SO_ERROR_TRUNCATED);
    d_.out.Break(SO_BREAK_EOF);
    return Listed::End;
  }

  // Reads up to kMaxNameBytes of a field of `length` bytes at `at` into
  // `into` (zero after it); false when the file ends first.
  bool ReadField(uint64_t at, uint16_t length, uint8_t* into, size_t* kept) {
    *kept = std::min<size_t>(length, zip::kMaxNameBytes);
    return in_.ReadAt(at, into, *kept) == *kept;
  }

  // One central header at nextCentralPos: a member sent (its break still to
  // go), one that sends nothing, or the end.
  Listed Next() {
    const uint64_t at = static_cast<uint32_t>(d_.save.nextCentralPos);
    std::array<uint8_t, zip::kCentralHeaderSize> raw{};
    const size_t got = in_.ReadAt(at, raw.data(), raw.size());
    const bool endSignature = got >= zip::kSignatureSize &&
                              zip::SignatureOf(std::span(raw).first(zip::kSignatureSize)) ==
                                  zip::Signature::EndRecord;
    if (endSignature) return End(false);
    if (got < raw.size()) return End(true);
    const zip::CentralHeader h = zip::CentralHeader::From(raw);

    std::array<uint8_t, zip::kMaxNameBytes + 1> name{};
    std::array<uint8_t, zip::kMaxNameBytes + 1> comment{};
    size_t nameKept = 0;
    size_t commentKept = 0;
    const uint64_t nameAt = at + zip::kCentralHeaderSize;
    const uint64_t commentAt = nameAt + h.nameLength + h.extraLength;
    if (!ReadField(nameAt, h.nameLength, name.data(), &nameKept) ||
        !ReadField(commentAt, h.commentLength, comment.data(), &commentKept)) {
      return End(true);
    }
    // Past the member; a place beyond the file's end is its end, where the
    // next read finds the directory cut short.
    const uint64_t next = std::min(commentAt + h.commentLength, d_.state.fileSize);
    d_.save.nextCentralPos = static_cast<int32_t>(next);

    const std::span<const uint8_t> stored(name.data(), nameKept);
    if (!zip::IsFileMember(stored)) return Listed::Skipped;
    Send(h, stored, std::span<const uint8_t>(comment.data(), commentKept));
    return Listed::Member;
  }

  void Send(const zip::CentralHeader& h, std::span<const uint8_t> stored,
            std::span<const uint8_t> comment) {
    MemberText t;
    const auto count = static_cast<uint16_t>(stored.size());
    const auto slash = std::find(stored.rbegin(), stored.rend(), '/');
    const bool hasPath = slash != stored.rend();
    const size_t pathLength = hasPath ? static_cast<size_t>(stored.rend() - slash) - 1 : 0;
    const std::span<const uint8_t> base = hasPath ? stored.subspan(pathLength + 1) : stored;
    std::copy(base.begin(), base.end(), t.name.begin());
    std::copy_n(stored.begin(), pathLength, t.path.begin());
    std::copy(comment.begin(), comment.end(), t.comment.begin());

    const sf::Output& out = d_.out;
    out.EmitArchiveField(SO_ARCFIELD_NAME, count, t.name.data());
    if (hasPath) out.EmitArchiveField(SO_ARCFIELD_PATH, count, t.path.data());
    out.EmitArchiveField(SO_ARCFIELD_COMMENT, static_cast<uint16_t>(comment.size()), t.comment.data());
    auto number = [&out](uint16_t field, auto value) {
      const auto bytes = Little(value);
      out.EmitArchiveField(field, static_cast<uint16_t>(sizeof value), bytes.data());
    };
    auto decimal = [&out](uint16_t field, uint32_t value, std::array<char, 12>& text) {
      const size_t digits = zip::DecimalText(value, std::span(text).first<11>());
      out.EmitArchiveField(field, static_cast<uint16_t>(digits + 1), text.data());
    };
    number(SO_ARCFIELD_METHOD, static_cast<uint16_t>(zip::MethodWordOf(h.method)));
    number(SO_ARCFIELD_SIZE, h.size);
    number(SO_ARCFIELD_VERSION, h.versionMadeBy);
    decimal(SO_ARCFIELD_CRC, h.crc, t.crc);
    decimal(SO_ARCFIELD_PACKEDSIZE, h.packedSize, t.packed);
    number(SO_ARCFIELD_DATE, h.date);
    number(SO_ARCFIELD_TIME, h.time);
    const std::array<char, 5> status = zip::StatusLetters(h);
    out.EmitArchiveField(SO_ARCFIELD_FLAGS, 4, status.data());
  }

  Doc& d_;
  zip::Input in_;
};

struct ArchiveTraits {
  static constexpr uint16_t kSaveDataSize = 14;
  static constexpr uint16_t kPrivateDataSize = 4728;
  static constexpr uint16_t kValue3 = 840;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  static constexpr sf::FileType kFileTypes[] = {
      {kZipId, FILECLASS_ARCHIVE, "PKZip", CHARSET_PC},
      {kSelfExtractingId, FILECLASS_ARCHIVE, "Self-Extracting PKZip File", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Mar 17 1995";
  static constexpr char kBuildTime[] = "13:07:59";
  using SaveData = ArchiveSave;
  using SectionData = sf::NoSectionData;
  using State = ArchiveState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    sf::FillOpenInfo<ArchiveTraits>(info, fileId, CHARSET_PC);
    zip::Input in(FileOf(d));
    uint64_t size = 0;
    if (!in.Size(&size)) return SF_OPEN_BADSTRUCTURE;
    Walk walk(in, size);
    if (!walk.FindFirstHeader(fileId)) return SF_OPEN_BADSTRUCTURE;
    uint64_t firstCentral = 0;
    uint64_t afterEnd = 0;
    if (!walk.Run(&firstCentral, &afterEnd)) {
      return walk.spanning() ? SF_OPEN_VERSION : SF_OPEN_BADSTRUCTURE;
    }
    d.state = ArchiveState{};
    d.state.firstCentralPos = firstCentral;
    d.state.fileSize = size;
    d.save = ArchiveSave{};
    d.save.nextCentralPos = static_cast<int32_t>(firstCentral);
    d.save.endRecordPos = static_cast<int32_t>(afterEnd);
    return 0;
  }

  // The section, and the end record with the archive comment, read into a
  // global block as the format keeps it (nothing of it is delivered). The
  // listing starts over at the first central header.
  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_ARCHIVE);
    d.out.SetSectionName("Archive Section");
    d.save.nextCentralPos = static_cast<int32_t>(d.state.firstCentralPos);
    HGLOBAL16 handle = 0;
    void* block = nullptr;
    int16_t exists = 0;
    if (sf::AllocLockedBlock(256, &handle, &block, &exists) != 0) {
      d.out.ReportError(SO_ERROR_NOMEMORY);
      return 0;
    }
    zip::Input in(FileOf(d));
    const uint64_t endAt = static_cast<uint32_t>(d.save.endRecordPos);
    d.state.endRecord.fill(0);
    const size_t got = in.ReadAt(endAt, d.state.endRecord.data(), d.state.endRecord.size());
    d.out.BeginArchiveInfo();
    if (got == d.state.endRecord.size()) {
      const zip::EndRecord end = zip::EndRecord::From(d.state.endRecord);
      const size_t comment = std::min<size_t>(end.commentLength, zip::kMaxArchiveComment);
      in.ReadAt(endAt + zip::kEndRecordSize, block, comment);
    }
    d.out.EndArchiveInfo();
    GlobalUnlock(handle);
    GlobalFree(handle);
    return 0;
  }

  static int16_t Read(Doc& d) { return Lister(d).Run(); }

  // One member written out (the listing's place is left as it is).
  static void DoSpecial(Doc& d, uint16_t /*unused1*/, uint16_t requestBlock, SFPROGRESS_FN progress,
                        uint32_t progressValue, uint16_t* result, uint16_t /*unused2*/, uint16_t /*unused3*/) {
    ziparchive::ExtractMember(d, requestBlock, progress, progressValue, result);
  }
};

}  // namespace

SF_DEFINE_FILTER(ArchiveTraits)
