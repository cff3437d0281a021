// Program files of DOS, 16-bit Windows and OS/2 (NE) and Windows NT (PE):
// one text section, a report of the file's headers and tables.
//
// Any file opens. The open decides which report the file gets:
//
//   ReadDosHeader (64 bytes at 0, "MZ")
//     |ok: ReadNewHeader (relocation table at 64 or later, new header at 64
//     |    or later, 64 bytes there beginning "NE" or "PE")
//     |      |"NE": NE information (part 2) and its tables, then the DOS part
//     |      |"PE": ReadPeHeader (248 bytes) --ok--> PE headers (part 7) ...
//     |      |                               --short--> DOS part only
//     |      |otherwise: DOS part only
//     |not "MZ", or short: DOS part only, of whatever the 64 bytes hold
//
// The report's place is the SaveData (tell keeps nothing); SFSTREAMSEEK
// puts the file where the part being written reads next (report.cpp).
#include <cstdint>
#include <cstring>

#include "programinfo.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace proginfo {

int16_t ReadAt(HostFile* file, uint64_t position, uint8_t* into, uint16_t count, uint16_t* got) {
  std::memset(into, 0, count);
  if (got != nullptr) *got = 0;
  if (position > INT32_MAX) return -1;
  if (sf::HostFileSeek(file, static_cast<int32_t>(position), HOSTSEEK_SET) != 0) return -1;
  uint16_t read = 0;
  const int16_t result = sf::HostFileRead(file, into, count, &read);
  if (read > count) read = count;
  if (got != nullptr) *got = read;
  if (result != 0) {
    std::memset(into, 0, count);
    return -1;
  }
  return read == count ? 0 : -1;
}

namespace {

HostFile* FileOf(Doc& d) { return d.fs()->hostFile; }

template <size_t N>
int16_t ReadStructure(Doc& d, uint64_t position, Bytes<N>& into) {
  return ReadAt(FileOf(d), position, into.data(), static_cast<uint16_t>(N));
}

int16_t ReadDosHeader(Doc& d) {
  if (ReadStructure(d, 0, d.state.dos) != 0) return -1;
  return d.state.dos.Byte(0) == 'M' && d.state.dos.Byte(1) == 'Z' ? 0 : -1;
}

// 1 for "NE", 2 for "PE", 0 for neither.
int ReadNewHeader(Doc& d) {
  const ProgramState& s = d.state;
  if (s.dos.Word(24) < 64 || NewHeaderOffset(s) < 64) return 0;
  if (ReadStructure(d, NewHeaderOffset(s), d.state.newHeader) != 0) return 0;
  const uint8_t first = s.newHeader.Byte(0);
  if (s.newHeader.Byte(1) != 'E') return 0;
  return first == 'N' ? 1 : first == 'P' ? 2 : 0;
}

// The section table follows the optional header, whose size the file
// header gives (PE32+ headers are shorter than the 248 bytes read here).
int16_t ReadPeHeader(Doc& d) {
  if (ReadStructure(d, NewHeaderOffset(d.state), d.state.pe) != 0) return -1;
  d.save.sectionTablePos = NewHeaderOffset(d.state) + 24u + d.state.pe.Word(20);
  return 0;
}

uint64_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

}  // namespace

int16_t ReadSectionHeader(Doc& d, uint32_t index) {
  const uint64_t at = uint64_t{d.save.sectionTablePos} + uint64_t{index} * kSectionHeaderSize;
  return ReadStructure(d, at, d.state.section);
}

int16_t ReadExportDirectory(Doc& d) { return ReadStructure(d, d.state.exportRaw, d.state.exportDirectory); }

int16_t ReadImportDescriptor(Doc& d) {
  const uint64_t at = uint64_t{d.state.importTable} + uint64_t{d.save.importIndex} * kImportDescriptorSize;
  ++d.save.importIndex;
  return ReadStructure(d, at, d.state.importDescriptor);
}

}  // namespace proginfo

namespace {

using proginfo::Doc;

struct ProgramInfoTraits {
  static constexpr uint16_t kSaveDataSize = 40;
  static constexpr uint16_t kPrivateDataSize = 544;
  static constexpr uint16_t kValue3 = 872;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::FileType kFileTypes[] = {{1800, FILECLASS_WORDPROCESSOR, "Executable", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "12:57:08";
  using SaveData = proginfo::ProgramSave;
  using SectionData = sf::NoSectionData;
  using State = proginfo::ProgramState;

  // Tests nothing and refuses nothing: the report is of whatever the file
  // holds.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.save = proginfo::ProgramSave{};
    d.state = proginfo::ProgramState{};
    d.state.fileSize = proginfo::FileSize(d.fs()->hostFile);
    d.save.reportState = proginfo::kDosHeader;
    if (proginfo::ReadDosHeader(d) == 0) {
      const int kind = proginfo::ReadNewHeader(d);
      if (kind == 1) {
        d.state.hasNewHeader = 1;
        d.state.isWindowsTarget = (d.state.newHeader.Byte(0x36) & 0x02) != 0 ? 1 : 0;
        d.save.reportState = proginfo::kNeInformation;
      } else if (kind == 2 && proginfo::ReadPeHeader(d) == 0) {
        d.state.hasNewHeader = 1;
        d.state.isWindowsTarget = (d.state.newHeader.Byte(0x36) & 0x02) != 0 ? 1 : 0;
        d.save.reportState = proginfo::kPeHeaders;
        d.save.sectionCount = d.state.pe.Word(6);
        proginfo::ScanSections(d);
      }
    }
    return 0;
  }

  static int16_t Read(Doc& d) { return proginfo::ReadReport(d); }
  static int16_t Seek(Doc& d) { return proginfo::SeekReport(d); }
};

}  // namespace

SF_DEFINE_FILTER(ProgramInfoTraits)
