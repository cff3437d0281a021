// The executable report: what one open program file holds between calls.
//
// The SaveData is the report's place: the part being written, the line of
// that part and the repetition of the line, and for the tables of a
// portable executable the file positions the next row reads from. The
// headers read at open (and the entries read since) live in the state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"

namespace proginfo {

#pragma pack(push, 1)
struct ProgramSave {
  uint16_t reportState;  // the part being written (see ReportPart); 0 when done
  int16_t lineIndex;     // the next line of the part; -1 when the part is done
  uint16_t repeatIndex;  // the repetition of that line
  uint16_t sectionCount;
  uint16_t sectionIndex;
  uint8_t reserved[4];
  uint32_t entryCount;
  uint32_t entriesListed;
  uint32_t tablePos1;
  uint32_t tablePos2;
  uint32_t tablePos3;
  uint16_t importIndex;
  uint32_t sectionTablePos;
};
#pragma pack(pop)
static_assert(sizeof(ProgramSave) == 40);
static_assert(offsetof(ProgramSave, reportState) == 0);
static_assert(offsetof(ProgramSave, lineIndex) == 2);
static_assert(offsetof(ProgramSave, repeatIndex) == 4);
static_assert(offsetof(ProgramSave, sectionCount) == 6);
static_assert(offsetof(ProgramSave, sectionIndex) == 8);
static_assert(offsetof(ProgramSave, entryCount) == 14);
static_assert(offsetof(ProgramSave, entriesListed) == 18);
static_assert(offsetof(ProgramSave, tablePos1) == 22);
static_assert(offsetof(ProgramSave, tablePos2) == 26);
static_assert(offsetof(ProgramSave, tablePos3) == 30);
static_assert(offsetof(ProgramSave, importIndex) == 34);
static_assert(offsetof(ProgramSave, sectionTablePos) == 36);

// The parts of the report, in the order a file of each kind has them.
enum ReportPart : uint16_t {
  kReportDone = 0,
  kDosHeader = 1,
  kNeInformation = 2,
  kNeSegments = 3,
  kNeResidentNames = 4,
  kNeNonresidentNames = 5,
  kNeImportedModules = 6,
  kPeHeaders = 7,
  kPeSectionScan = 8,
  kPeExports = 9,
  kPeExportList = 10,
  kPeImports = 11,
  kPeSections = 12,
  kPartCount = 13
};

// A little-endian structure as read from the file.
template <size_t N>
struct Bytes {
  std::array<uint8_t, N> b{};
  uint8_t Byte(size_t at) const { return at < N ? b[at] : uint8_t{0}; }
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8); }
  uint32_t Dword(size_t at) const { return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16; }
  void Clear() { b.fill(0); }
  uint8_t* data() { return b.data(); }
  static constexpr size_t size() { return N; }
};

inline constexpr size_t kDosHeaderSize = 64;
inline constexpr size_t kNewHeaderSize = 64;
inline constexpr size_t kPeHeaderSize = 248;
inline constexpr size_t kSectionHeaderSize = 40;
inline constexpr size_t kExportDirectorySize = 40;
inline constexpr size_t kImportDescriptorSize = 20;
inline constexpr size_t kSegmentEntrySize = 8;

struct ProgramState {
  Bytes<kDosHeaderSize> dos;
  Bytes<kNewHeaderSize> newHeader;
  Bytes<kPeHeaderSize> pe;
  Bytes<kSectionHeaderSize> section;
  uint32_t exportAddress = 0;  // ".edata": virtual address and raw-data position
  uint32_t exportRaw = 0;
  uint32_t importAddress = 0;  // ".idata"
  uint32_t importRaw = 0;
  uint64_t exportEnd = 0;  // the end of each one's raw data in the file
  uint64_t importEnd = 0;
  uint32_t importTable = 0;  // the file position of the first import descriptor
  Bytes<kExportDirectorySize> exportDirectory;
  Bytes<kImportDescriptorSize> importDescriptor;
  Bytes<kSegmentEntrySize> segment;
  uint16_t hasNewHeader = 0;
  uint16_t isWindowsTarget = 0;
  uint64_t fileSize = 0;
};

using Doc = sf::Doc<ProgramSave, ProgramState>;

// The new header's place in the file (DOS header offset 60).
inline uint32_t NewHeaderOffset(const ProgramState& s) { return s.dos.Dword(60); }

// Reads of the headers and table entries straight from the HostFile
// (headers.cpp): 0, or -1 for a failed seek or read or a short read. The
// structure is cleared first, so what a short read leaves out reads as 0.
int16_t ReadAt(HostFile* file, uint64_t position, uint8_t* into, uint16_t count, uint16_t* got = nullptr);
int16_t ReadSectionHeader(Doc& d, uint32_t index);
int16_t ReadExportDirectory(Doc& d);
int16_t ReadImportDescriptor(Doc& d);

// Finds the ".edata" and ".idata" sections of a PE file (pereport.cpp).
void ScanSections(Doc& d);

// SFSTREAMREAD and SFSTREAMSEEK of the report (report.cpp).
int16_t ReadReport(Doc& d);
int16_t SeekReport(Doc& d);

}  // namespace proginfo
