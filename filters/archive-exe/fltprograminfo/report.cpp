// The report: parts of labelled lines, one paragraph per line, written by
// one interpreter from the tables below.
//
// Each part is a run of ReportLine entries, line 0 first; a line names its
// label, how often it repeats, the line that follows it (-1 ends the part),
// the condition under which it is shown and what it shows. The place is
// (reportState, lineIndex, repeatIndex) in the SaveData:
//
//   ReadReport: SendLayout(part)
//     loop: lineIndex -1 --EnterNextPart (seeks the table the next part
//                           reads; sends its layout)--> line 0 of it
//           ProduceLine: label, value (the line may move repeatIndex, stay
//                        on itself or end the part)
//           Advance: repeatIndex + 1, at the repeat count the next line
//                    whose condition holds
//           EndLine: paragraph break with the next place already in the
//                    SaveData (sf::Stop); a stop returns
//     after the last part: the end break
//
// The tables that parts 3 to 5 read in order are re-positioned by
// SeekReport from the place, which also reads again the export directory
// and the section header that later lines of parts 9 and 12 show; every
// other line finds what it reads from the headers read at open or from
// positions kept in the SaveData.
//
// Where a part is entered its layout is sent, also when a line moves on to
// it: a read that begins there sends it too, so the text comes out the same
// wherever the host stops.
#include <array>
#include <optional>
#include <cstdint>
#include <span>

#include "programinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"
#include "reportkit.hpp"

namespace proginfo {
namespace {

// ---- part 1: the DOS header ----

Then DosTitle(Doc& d) {
  if (!HasNewHeader(d)) TitleBlock(d, "MS-DOS EXECUTABLE FILE");
  Heading(d, "Header Information");
  return Then::Table;
}

Then LastPageSize(Doc& d) {
  const uint16_t bytes = DosWord(d, 2);
  Hex4(d, bytes == 0 ? uint16_t{0x200} : bytes);
  return Then::Table;
}

Then MaximumExtra(Doc& d) {
  const uint16_t paragraphs = DosWord(d, 12);
  Hex4(d, paragraphs);
  if (paragraphs == 0) Text(d, " (Load High)");
  return Then::Table;
}

Then ReservedWords(Doc& d) {
  const size_t at = 28 + 8 * size_t{d.save.repeatIndex};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) Char(d, ' ');
    Hex4(d, DosWord(d, at + 2 * i));
  }
  return Then::Table;
}

Then NewHeaderAt(Doc& d) {
  Hex8(d, NewHeaderOffset(S(d)));
  return Then::Table;
}

// The load image in K, rounded up, in 32-bit arithmetic as the 16-bit build
// did it; its low 16 bits are shown.
Then MemoryNeeded(Doc& d) {
  const int32_t lastPage = DosWord(d, 2);
  int32_t bytes = (int32_t{DosWord(d, 4)} * 32 - DosWord(d, 8) + DosWord(d, 10)) * 16;
  if (lastPage != 0) bytes += lastPage - 512;
  const int32_t kilobytes = (bytes + 1023) / 1024;
  Dec(d, static_cast<uint16_t>(static_cast<uint32_t>(kilobytes)));
  Char(d, 'K');
  return Then::Table;
}

constexpr ReportLine kDosLines[] = {
    {nullptr, 1, 1, nullptr, DosTitle},
    {"Signature:", 1, 2, nullptr, DosHex4<0>},
    {"Last Page Size:", 1, 3, nullptr, LastPageSize},
    {"Total Pages in File:", 1, 4, nullptr, DosHex4<4>},
    {"Relocation Items:", 1, 5, nullptr, DosHex4<6>},
    {"Paragraphs in Header:", 1, 6, nullptr, DosHex4<8>},
    {"Minimum Extra Paragraphs:", 1, 7, nullptr, DosHex4<10>},
    {"Maximum Extra Paragraphs:", 1, 8, nullptr, MaximumExtra},
    {"Initial Stack Segment:", 1, 9, nullptr, DosHex4<14>},
    {"Initial Stack Pointer:", 1, 10, nullptr, DosHex4<16>},
    {"Complemented Checksum:", 1, 11, nullptr, DosHex4<18>},
    {"Initial Instruction Pointer:", 1, 12, nullptr, DosHex4<20>},
    {"Initial Code Segment:", 1, 13, nullptr, DosHex4<22>},
    {"Relocation Table Offset:", 1, 14, nullptr, DosHex4<24>},
    {"Overlay Number:", 1, 15, nullptr, DosHex4<26>},
    {"Reserved:", 4, 16, HasNewHeader, ReservedWords},
    {"Offset to New Header:", 1, 17, HasNewHeader, NewHeaderAt},
    {"Memory Needed:", 1, -1, nullptr, MemoryNeeded},
};

// ---- names through the stream ----

bool StreamSeek(Doc& d, uint64_t position) {
  return position <= INT32_MAX && sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

// A name of a length byte and that many bytes, at a position: its length
// (0 when the length is 0 or cannot be read). The name is read straight
// from the HostFile, as many bytes as it has: the module names lie
// anywhere in the imported-names table, and a refill of the stream's
// buffer for each would read kilobytes for a name of a few bytes.
int EmitCountedName(Doc& d, uint64_t position) {
  uint8_t name[256];
  if (ReadAt(d.fs()->hostFile, position, name, 1) != 0 || name[0] == 0) return 0;
  const uint8_t length = name[0];
  uint16_t got = 0;
  ReadAt(d.fs()->hostFile, position + 1, name, length, &got);
  for (uint16_t i = 0; i < got; ++i) Char(d, name[i]);
  return length;
}

inline constexpr size_t kNameBufferSize = 256;

// The next name of a name table into the buffer: at most 255 bytes and a
// zero, the rest of a longer name skipped. 0 for a length of 0 and at the
// end of the file, which is reported.
int ReadCountedName(Doc& d, char (&buffer)[kNameBufferSize]) {
  buffer[0] = '\0';
  const int length = sf::FilterStreamGetByte(d.fs());
  if (length < 0) {
    d.out.ReportError(SO_ERROR_TRUNCATED);
    return 0;
  }
  size_t n = 0;
  for (int i = 0; i < length; ++i) {
    const int c = sf::FilterStreamGetByte(d.fs());
    if (c < 0) break;
    if (n + 1 < kNameBufferSize) buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return length;
}

// ---- part 2: NE information ----

Then NeTitle(Doc& d) {
  TitleBlock(d, (NeFlags(d) & 0x0001) != 0 ? "DYNAMIC LINK LIBRARY FILE" : "WINDOWS EXECUTABLE FILE");
  Heading(d, "General Information");
  return Then::Table;
}

Then Description(Doc& d) {
  d.out.SetCharAttr(SO_ATTR_BOLD, 1);
  EmitCountedName(d, NonresidentNames(d));
  d.out.SetCharAttr(SO_ATTR_BOLD, 0);
  return Then::Table;
}

Then ModuleName(Doc& d) {
  Label(d, (NeFlags(d) & 0x8000) != 0 ? "Library:" : "Module Name:", true);
  EmitCountedName(d, NeTable(d, 38));
  return Then::Table;
}

Then OperatingSystem(Doc& d) {
  constexpr const char* kSystems[] = {"Unknown", "Microsoft/IBM OS/2", "Microsoft Windows", "Microsoft DOS4.x",
                                      "Microsoft Windows 386"};
  const uint8_t target = NeByte(d, 54);
  Text(d, target < std::size(kSystems) ? kSystems[target] : kSystems[0]);
  return Then::Table;
}

bool WindowsTarget(const Doc& d) { return S(d).isWindowsTarget != 0; }

Then WindowsVersion(Doc& d) {
  Version(d, NeByte(d, 63), NeByte(d, 62));
  return Then::Table;
}

Then LinkerVersion(Doc& d) {
  Version(d, NeByte(d, 2), NeByte(d, 3));
  return Then::Table;
}

Then NeChecksum(Doc& d) {
  Hex8(d, S(d).newHeader.Dword(8));
  return Then::Table;
}

Then AutoDataSegment(Doc& d) {
  Hex1(d, NeWord(d, 14));
  return Then::Table;
}

Then InitialCsIp(Doc& d) {
  Hex1(d, NeWord(d, 22));
  Char(d, ':');
  Hex4(d, NeWord(d, 20));
  return Then::Table;
}

Then InitialSsSp(Doc& d) {
  Hex1(d, NeWord(d, 26));
  Char(d, ':');
  Hex4(d, NeWord(d, 24));
  return Then::Table;
}

// "offset - " and the table's position, then a second value when given.
void TableLine(Doc& d, uint32_t offset, const char* what = nullptr, uint16_t value = 0) {
  Text(d, "offset - ");
  Hex8(d, offset);
  if (what == nullptr) return;
  LineBreak(d);
  Text(d, what);
  Hex4(d, value);
}

Then SegmentTable(Doc& d) {
  TableLine(d, NeTable(d, 34), "entries - ", NeWord(d, 28));
  return Then::Table;
}
Then ResourceTable(Doc& d) {
  TableLine(d, NeTable(d, 36), "segments - ", NeWord(d, 52));
  return Then::Table;
}
Then ResidentNameTable(Doc& d) {
  TableLine(d, NeTable(d, 38));
  return Then::Table;
}
Then ModuleReferenceTable(Doc& d) {
  TableLine(d, NeTable(d, 40), "entries - ", NeWord(d, 30));
  return Then::Table;
}
Then ImportedNamesTable(Doc& d) {
  TableLine(d, NeTable(d, 42));
  return Then::Table;
}
Then EntryTable(Doc& d) {
  TableLine(d, NeTable(d, 4), "length - ", NeWord(d, 6));
  return Then::Table;
}
Then NonresidentNameTable(Doc& d) {
  TableLine(d, NonresidentNames(d), "length - ", NeWord(d, 32));
  return Then::Table;
}

Then MoveableEntryPoints(Doc& d) {
  Dec(d, NeWord(d, 48));
  return Then::Table;
}

// 2 to the power of the shift, as 16 bits show it (0 from 16 on).
uint16_t AlignmentOf(uint16_t shift) { return shift < 16 ? static_cast<uint16_t>(1u << shift) : uint16_t{0}; }

Then Alignment(Doc& d) {
  Dec(d, AlignmentOf(NeWord(d, 50)));
  Text(d, " bytes");
  return Then::Table;
}

bool HasNeFlags(const Doc& d) { return NeFlags(d) != 0; }
bool HasOtherFlags(const Doc& d) { return NeOtherFlags(d) != 0; }
bool HasFastLoad(const Doc& d) { return (NeOtherFlags(d) & 0x08) != 0; }

Then NeFlagLine(Doc& d) { return BitLine(d, NeFlags(d), 16, NeFlagText); }
Then NeOtherFlagLine(Doc& d) { return BitLine(d, NeOtherFlags(d), 8, NeOtherFlagText); }

constexpr ReportLine kNeLines[] = {
    {nullptr, 1, 1, nullptr, NeTitle},
    {"Description:", 1, 2, nullptr, Description},
    {nullptr, 1, 3, nullptr, ModuleName},
    {"Operating System:", 1, 4, nullptr, OperatingSystem},
    {"Expected Windows Version:", 1, 5, WindowsTarget, WindowsVersion},
    {"Signature:", 1, 6, nullptr, NeHex4<0>},
    {"Linker Version:", 1, 7, nullptr, LinkerVersion},
    {"Checksum:", 1, 8, nullptr, NeChecksum},
    {"Automatic Data Segment:", 1, 9, nullptr, AutoDataSegment},
    {"Initial Heap Size:", 1, 10, nullptr, NeHex4<16>},
    {"Initial Stack Size:", 1, 11, nullptr, NeHex4<18>},
    {"Initial CS:IP:", 1, 12, nullptr, InitialCsIp},
    {"Initial SS:SP:", 1, 13, nullptr, InitialSsSp},
    {"Segment Table:", 1, 14, nullptr, SegmentTable},
    {"Resource Table:", 1, 15, nullptr, ResourceTable},
    {"Resident-Name Table:", 1, 16, nullptr, ResidentNameTable},
    {"Module-Reference Table:", 1, 17, nullptr, ModuleReferenceTable},
    {"Imported-Names Table:", 1, 18, nullptr, ImportedNamesTable},
    {"Entry Table:", 1, 19, nullptr, EntryTable},
    {"Nonresident-Name Table:", 1, 20, nullptr, NonresidentNameTable},
    {"Moveable Entry Points:", 1, 21, nullptr, MoveableEntryPoints},
    {"Alignment:", 1, 22, nullptr, Alignment},
    {"Flags:", 16, 23, HasNeFlags, NeFlagLine},
    {"Additional Information:", 8, 24, HasOtherFlags, NeOtherFlagLine},
    {"Fast-Load Start:", 1, 25, HasFastLoad, NeHex4<56>},
    {"Fast-Load Length:", 1, 26, HasFastLoad, NeHex4<58>},
    {"", 1, -1, nullptr, Nothing},
};

// ---- part 3: the NE segment table ----

uint32_t SegmentTableAt(const Doc& d) { return NeTable(d, 34); }

Then SegmentTableHeading(Doc& d) {
  Heading(d, "Segment Table");
  return Then::Table;
}

Then SegmentColumns(Doc& d) {
  constexpr const char* kColumns[] = {"Num", "Type", "Offset", "Length", "Alloc", "Flags"};
  Tab(d);
  ColumnHeadings(d, SO_ATTR_DOUBLEUNDERLINE, kColumns);
  return Then::Table;
}

// The sector offset shifted into a file position, cut to 32 bits.
uint32_t SegmentPosition(uint16_t sector, uint16_t shift) {
  return shift < 32 ? static_cast<uint32_t>(uint64_t{sector} << shift) : 0;
}

void SegmentFlags(Doc& d, uint16_t flags) {
  const bool data = (flags & 7) != 0;
  const bool readWriteData = (flags & 0x87) == 1;
  auto bit = [flags](unsigned n) { return (static_cast<unsigned>(flags) >> n & 1u) != 0; };
  if (data) {
    Text(d, bit(7) ? "READONLY" : "READWRITE");
  } else {
    Text(d, bit(7) ? "EXECUTEONLY" : "EXECUTEREAD");
  }
  if (readWriteData) Text(d, bit(5) ? ", SHARED" : ", NONSHARED");
  Text(d, bit(6) ? ", PRELOAD" : ", LOADONCALL");
  if (data) {
    Text(d, bit(9) ? ", EXPANDDOWN" : ", NOEXPANDDOWN");
  } else {
    Text(d, bit(9) ? ", CONFORMING" : ", NONCONFORMING");
  }
  if (NeByte(d, 2) > 4) {
    Text(d, bit(10) && bit(11) ? ", NOIOPL" : bit(11) ? ", IOPL" : ", 286 DPL = 1");
    if (bit(13)) Text(d, ", 32-bit");
    if (bit(14)) Text(d, ", HUGE");
  }
  if (bit(8)) Text(d, ", relocs");
  if (bit(3)) Text(d, ", iterated");
  Text(d, bit(4) ? ", (moveable)" : ", (fixed)");
  Text(d, bit(12) ? ", (discardable)" : ", (nondiscardable)");
  if (!readWriteData) Text(d, bit(5) ? ", (shared)" : ", (nonshared)");
}

// One segment per repetition, read in order from the HostFile; the table
// ends at its count, where the file ends, or at the row limit.
Then SegmentRow(Doc& d) {
  if (d.save.repeatIndex >= NeWord(d, 28) || d.save.repeatIndex >= RowLimit(d)) return Then::EndPart;
  Bytes<kSegmentEntrySize>& entry = d.state.segment;
  entry.Clear();
  uint16_t got = 0;
  if (sf::HostFileRead(d.fs()->hostFile, entry.data(), kSegmentEntrySize, &got) != 0 || got == 0) {
    entry.Clear();
    return Then::EndPart;
  }
  ++d.save.repeatIndex;
  const uint16_t sector = entry.Word(0);
  const uint16_t flags = entry.Word(4);
  Tab(d);
  Hex1(d, d.save.repeatIndex);
  Tab(d);
  switch (flags & 7) {
    case 0: Text(d, "CODE"); break;
    case 1: Text(d, "DATA"); break;
    default:
      Text(d, "type ");
      Dec(d, flags & 7);
      break;
  }
  Tab(d);
  Hex8(d, SegmentPosition(sector, NeWord(d, 50)));
  Tab(d);
  const uint16_t length = entry.Word(2);
  Hex5(d, length == 0 && sector != 0 ? 0x10000u : length);
  Tab(d);
  const uint16_t allocation = entry.Word(6);
  Hex5(d, allocation == 0 ? 0x10000u : allocation);
  Tab(d);
  SegmentFlags(d, flags);
  return Then::Again;
}

constexpr ReportLine kSegmentLines[] = {
    {nullptr, 1, 1, nullptr, SegmentTableHeading},
    {nullptr, 1, 2, nullptr, SegmentColumns},
    {nullptr, 1, -1, nullptr, SegmentRow},
};

// ---- parts 4 and 5: resident and nonresident names ----

Then ResidentHeading(Doc& d) {
  Heading(d, "Resident-Name Table (Exported Functions)");
  return Then::Table;
}
Then NonresidentHeading(Doc& d) {
  Heading(d, "Nonresident-Name Table (Exported Functions)");
  return Then::Table;
}

Then NameColumns(Doc& d) {
  constexpr const char* kColumns[] = {"Entry Table Index", "Name"};
  Tab(d);
  ColumnHeadings(d, SO_ATTR_DOUBLEUNDERLINE, kColumns);
  return Then::Table;
}

Then NameRow(Doc& d) {
  char name[kNameBufferSize];
  if (ReadCountedName(d, name) <= 0) return Then::EndPart;
  ++d.save.repeatIndex;
  const uint16_t ordinal = sf::GetWordLittleEndian(d.fs());
  Tab(d);
  Dec(d, ordinal);
  Tab(d);
  Text(d, name);
  return Then::Again;
}

constexpr ReportLine kNameLines[] = {
    {nullptr, 1, 1, nullptr, ResidentHeading},
    {nullptr, 1, 2, nullptr, NameColumns},
    {nullptr, 1, -1, nullptr, NameRow},
    {nullptr, 1, 1, nullptr, NonresidentHeading},
};

// ---- part 6: imported modules ----

Then ModulesHeading(Doc& d) {
  Heading(d, "Imported-Name Table (Link-Time Imports)");
  return Then::Table;
}

// One module reference per repetition: its offset in the module-reference
// table, its name in the imported-names table. The list ends at the count,
// at a reference past the end of the file, or at the row limit.
Then ModuleRow(Doc& d) {
  if (d.save.repeatIndex >= NeWord(d, 30) || d.save.repeatIndex >= RowLimit(d)) return Then::EndPart;
  const uint64_t at = uint64_t{NeTable(d, 40)} + 2u * (d.save.repeatIndex % 32768u);
  uint8_t word[2];
  if (ReadAt(d.fs()->hostFile, at, word, 2) != 0) return Then::EndPart;
  const auto offset = static_cast<uint16_t>(word[0] | word[1] << 8);
  ++d.save.repeatIndex;
  Tab(d);
  EmitCountedName(d, uint64_t{NeTable(d, 42)} + offset);
  return Then::Again;
}

constexpr ReportLine kModuleLines[] = {
    {nullptr, 1, 1, nullptr, ModulesHeading},
    {nullptr, 1, -1, nullptr, ModuleRow},
};

// ---- the parts ----

constexpr PartEntry kNePartTable[] = {
    {{}, nullptr},
    {kDosLines, &kLabelled},
    {kNeLines, &kLabelled},
    {kSegmentLines, &kSegmentColumns},
    {kNameLines, &kLabelled},
    {kNameLines, &kLabelled},
    {kModuleLines, &kModuleColumn},
};

// The part of a report state; nothing once the report is done (or for a
// state no part has).
std::optional<PartEntry> PartOf(uint16_t state) {
  if (state > kReportDone && state < std::size(kNePartTable)) return kNePartTable[state];
  if (state >= kPeHeaders && state < kPartCount) return PePart(state);
  return std::nullopt;
}

int16_t Truncated(Doc& d) {
  d.out.ReportError(SO_ERROR_TRUNCATED);
  return -1;
}

bool HostSeek(Doc& d, uint64_t position) {
  return position <= INT32_MAX && sf::HostFileSeek(d.fs()->hostFile, static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

// The part after the current one, with the table it reads sought. 0, or
// -1 after the truncation is reported.
int16_t EnterNextPart(Doc& d) {
  ProgramSave& s = d.save;
  uint16_t next = kReportDone;
  int16_t line = 0;
  switch (s.reportState) {
    case kNeInformation:
      if (!HostSeek(d, SegmentTableAt(d))) return Truncated(d);
      next = kNeSegments;
      break;
    case kNeSegments:
      if (!StreamSeek(d, NeTable(d, 38))) return Truncated(d);
      next = kNeResidentNames;
      break;
    case kNeResidentNames:
      if (!StreamSeek(d, NonresidentNames(d))) return Truncated(d);
      next = kNeNonresidentNames;
      line = 3;
      break;
    case kNeNonresidentNames: next = kNeImportedModules; break;
    case kNeImportedModules: next = kDosHeader; break;
    case kPeHeaders: next = kPeSectionScan; break;
    case kPeSectionScan: next = kPeExports; break;
    case kPeExports: next = d.state.exportRaw != 0 ? kPeExportList : kPeImports; break;
    case kPeExportList: next = kPeImports; break;
    case kPeImports:
      s.sectionIndex = 0;
      next = s.sectionCount > 0 ? kPeSections : kDosHeader;
      break;
    case kPeSections:
      if (s.sectionIndex + 1u < s.sectionCount) {
        ++s.sectionIndex;
        next = kPeSections;
      } else {
        next = kDosHeader;
      }
      break;
    default: next = kReportDone; break;
  }
  if (next == kPeImports) {
    s.importIndex = 0;
    s.entriesListed = 0;
  }
  s.reportState = next;
  s.lineIndex = line;
  s.repeatIndex = 0;
  if (const auto part = PartOf(next)) SendLayout(d, *part->layout);
  return 0;
}

// Step 3: the next repetition, or the next line whose condition holds.
void Advance(Doc& d, const PartEntry& part, const ReportLine& line) {
  ProgramSave& s = d.save;
  if (++s.repeatIndex < line.repeat) return;
  s.repeatIndex = 0;
  int16_t next = line.next;
  while (next >= 0 && static_cast<size_t>(next) < part.lines.size()) {
    const ReportLine& candidate = part.lines[static_cast<size_t>(next)];
    if (candidate.holds == nullptr || candidate.holds(d)) break;
    next = candidate.next;
  }
  s.lineIndex = next >= 0 && static_cast<size_t>(next) < part.lines.size() ? next : int16_t{-1};
}

void ProduceLine(Doc& d, const PartEntry& part) {
  ProgramSave& s = d.save;
  if (s.lineIndex < 0 || static_cast<size_t>(s.lineIndex) >= part.lines.size()) {
    s.lineIndex = -1;
    return;
  }
  const ReportLine& line = part.lines[static_cast<size_t>(s.lineIndex)];
  if (line.label != nullptr) Label(d, line.label, s.repeatIndex == 0);
  switch (line.value(d)) {
    case Then::Table: Advance(d, part, line); break;
    case Then::Again:
    case Then::Goto: break;
    case Then::EndPart:
      s.lineIndex = -1;
      s.repeatIndex = 0;
      break;
  }
}

// Skips `count` entries of a name table. False when a length byte is
// missing or 0 (no read reaches such a place); a name or number cut by the
// end of the file is skipped as the read took it.
bool SkipNames(Doc& d, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const int length = sf::FilterStreamGetByte(d.fs());
    if (length <= 0) return false;
    for (int k = 0; k < length + 2; ++k) {
      if (sf::FilterStreamGetByte(d.fs()) < 0) break;
    }
  }
  return true;
}

}  // namespace

int16_t ReadReport(Doc& d) {
  if (const auto part = PartOf(d.save.reportState)) SendLayout(d, *part->layout);
  for (;;) {
    if (d.save.reportState != kReportDone && d.save.lineIndex < 0) {
      if (EnterNextPart(d) != 0) return -1;
    }
    const auto part = PartOf(d.save.reportState);
    if (!part) {
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    ProduceLine(d, *part);
    if (sf::Stop(d, SO_BREAK_PARAGRAPH, [](ProgramSave&) {})) return 0;
  }
}

int16_t SeekReport(Doc& d) {
  const ProgramSave& s = d.save;
  if (s.lineIndex == -1) return 0;
  switch (s.reportState) {
    case kNeSegments: {
      const uint64_t skip = s.lineIndex == 2 ? uint64_t{kSegmentEntrySize} * s.repeatIndex : 0;
      return HostSeek(d, uint64_t{SegmentTableAt(d)} + skip) ? 0 : Truncated(d);
    }
    case kNeResidentNames:
    case kNeNonresidentNames: {
      const uint32_t table = s.reportState == kNeResidentNames ? NeTable(d, 38) : NonresidentNames(d);
      if (!StreamSeek(d, table)) return Truncated(d);
      if (s.lineIndex == 2 && !SkipNames(d, s.repeatIndex)) return Truncated(d);
      return 0;
    }
    // The header a part's later lines show is read again.
    case kPeExports:
      if (s.lineIndex > 0) ReadExportDirectory(d);
      return 0;
    case kPeSections:
      if (s.lineIndex > 0) ReadSectionHeader(d, s.sectionIndex);
      return 0;
    default: return 0;
  }
}

}  // namespace proginfo
