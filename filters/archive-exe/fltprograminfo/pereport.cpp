// The parts of a PE file's report: the image file header and the optional
// header with the data directory (part 7), the section scan (8), the
// export directory (9) and its list (10), the import descriptors with their
// functions (11) and one block per section (12).
//
// Everything here is read straight from the HostFile at positions the
// headers give or the SaveData keeps (tablePos1 to tablePos3, importIndex,
// entriesListed), so no part needs re-positioning after a return; a
// position outside the file, or outside the raw data of the section that
// holds the table, ends the walk.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "programinfo.hpp"
#include "reportkit.hpp"

namespace proginfo {

namespace {

uint32_t PeDword(const Doc& d, size_t at) { return S(d).pe.Dword(at); }
uint16_t PeWord(const Doc& d, size_t at) { return S(d).pe.Word(at); }
uint8_t PeByte(const Doc& d, size_t at) { return S(d).pe.Byte(at); }
uint16_t Characteristics(const Doc& d) { return PeWord(d, 22); }
bool IsPe32Plus(const Doc& d) { return PeWord(d, 24) == 0x20B; }

template <size_t At>
Then PeHex4(Doc& d) {
  Hex4(d, PeWord(d, At));
  return Then::Table;
}
template <size_t At>
Then PeHex8(Doc& d) {
  Hex8(d, PeDword(d, At));
  return Then::Table;
}
template <size_t Major>
Then PeVersion(Doc& d) {
  Version(d, PeWord(d, Major), PeWord(d, Major + 2));
  return Then::Table;
}

// Bytes at a file position up to a zero byte or 0xFF: at most 255, and
// what the file has.
void EmitNameAt(Doc& d, uint64_t position, size_t most = 255) {
  uint8_t name[255];
  uint16_t got = 0;
  ReadAt(d.fs()->hostFile, position, name, static_cast<uint16_t>(most < sizeof name ? most : sizeof name), &got);
  for (uint16_t i = 0; i < got && name[i] != 0 && name[i] != 0xFF; ++i) Char(d, name[i]);
}

bool ReadDword(Doc& d, uint64_t position, uint32_t* value) {
  uint8_t b[4];
  const bool ok = ReadAt(d.fs()->hostFile, position, b, 4) == 0;
  *value = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24;
  return ok;
}

bool ReadWord(Doc& d, uint64_t position, uint16_t* value) {
  uint8_t b[2];
  const bool ok = ReadAt(d.fs()->hostFile, position, b, 2) == 0;
  *value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return ok;
}

// A virtual address inside a section as a file position (32-bit, as the
// header's fields are).
uint32_t FilePosition(uint32_t address, uint32_t sectionAddress, uint32_t raw) {
  return address + raw - sectionAddress;
}
uint32_t ExportPosition(const Doc& d, uint32_t address) {
  return FilePosition(address, S(d).exportAddress, S(d).exportRaw);
}
uint32_t ImportPosition(const Doc& d, uint32_t address) {
  return FilePosition(address, S(d).importAddress, S(d).importRaw);
}

// True when `count` bytes at `position` lie in the file and before `end`.
bool Inside(const Doc& d, uint64_t position, uint64_t count, uint64_t end) {
  return position + count <= S(d).fileSize && position + count <= end;
}

// The texts of all set bits in one paragraph, each ending its line; false
// when no bit has a text. The line then ends with this repetition.
using BitTextOf = const char* (*)(unsigned bit);
bool AllBits(Doc& d, uint32_t bits, unsigned count, BitTextOf text) {
  bool any = false;
  for (unsigned bit = 0; bit < count; ++bit) {
    if ((bits >> bit & 1u) == 0 || text(bit) == nullptr) continue;
    Text(d, text(bit));
    LineBreak(d);
    any = true;
  }
  return any;
}

void LastRepetition(Doc& d, uint16_t repeat) { d.save.repeatIndex = static_cast<uint16_t>(repeat - 1); }

// ---- part 7: the image file header and the optional header ----

Then PeTitle(Doc& d) {
  if ((Characteristics(d) & 0x2000) != 0) {
    TitleBlock(d, "WINDOWS NT PORTABLE EXECUTABLE", "DYNAMIC LINK LIBRARY FILE");
  } else {
    TitleBlock(d, "WINDOWS NT PORTABLE EXECUTABLE FILE");
  }
  Heading(d, "Image File Header");
  return Then::Table;
}

Then Machine(Doc& d) {
  struct Name {
    uint16_t machine;
    const char* text;
  };
  constexpr Name kMachines[] = {
      {0x14C, "Intel 386"}, {0x14D, "Intel 860"}, {0x162, "MIPS R3000"}, {0x184, "DEC Alpha AXP"}, {0, "Unknown"}};
  for (const Name& n : kMachines) {
    if (n.machine == PeWord(d, 4)) Text(d, n.text);
  }
  return Then::Table;
}

const char* FileCharacteristicText(unsigned bit) {
  switch (bit) {
    case 0: return "Relocation info stripped from file.";
    case 1: return "File is executable  (i.e. no unresolved external references).";
    case 2: return "Line nunbers stripped from file.";
    case 3: return "Local symbols stripped from file.";
    case 6: return "16 bit word machine.";
    case 7: return "Low bytes of machine word are reversed.";
    case 8: return "32 bit word machine.";
    case 9: return "Debugging info stripped from file in .DBG file";
    case 12: return "System File.";
    case 13: return "File is a DLL.";
    case 15: return "High bytes of machine word are reversed.";
    default: return nullptr;
  }
}

Then FileCharacteristics(Doc& d) {
  AllBits(d, Characteristics(d), 16, FileCharacteristicText);
  LastRepetition(d, 16);
  return Then::Table;
}

// The optional header begins after two more paragraphs and its heading.
Then Magic(Doc& d) {
  InnerParagraph(d);
  InnerParagraph(d);
  Heading(d, "Image Optional Header");
  InnerParagraph(d);
  Label(d, "Magic:", true);
  Hex4(d, PeWord(d, 24));
  return Then::Table;
}

Then LinkVersion(Doc& d) {
  Version(d, PeByte(d, 26), PeByte(d, 27));
  return Then::Table;
}

Then Subsystem(Doc& d) {
  constexpr const char* kSubsystems[] = {"Unknown subsystem.",
                                         "Image doesn't require a subsystem.",
                                         "Image runs in the Windows GUI subsystem.",
                                         "Image runs in the Windows character subsystem.",
                                         nullptr,
                                         "Image runs in the OS/2 character subsystem.",
                                         nullptr,
                                         "Image run  in the Posix character subsystem.."};
  const uint16_t subsystem = PeWord(d, 92);
  const char* text = subsystem < std::size(kSubsystems) ? kSubsystems[subsystem] : nullptr;
  Text(d, text != nullptr ? text : kSubsystems[0]);
  return Then::Table;
}

Then DllCharacteristics(Doc& d) {
  const uint16_t flags = PeWord(d, 94);
  if ((flags & 0x000F) == 0) {
    Number(d, flags, 10, 4);
  } else {
    if ((flags & 0x0001) != 0) {
      Text(d, "Dll has a process initialization routine.");
      LineBreak(d);
    }
    if ((flags & 0x000A) != 0) {
      Text(d, "Dll has a thread termination routine.");
      LineBreak(d);
    }
    if ((flags & 0x0004) != 0) {
      Text(d, "Dll has a thread initialization routine.");
      LineBreak(d);
    }
  }
  LastRepetition(d, 4);
  return Then::Table;
}

Then LoaderFlags(Doc& d) {
  const uint32_t flags = PeDword(d, 112);
  if ((flags & 3) == 0) {
    Hex8(d, flags);
  } else {
    if ((flags & 1) != 0) {
      Text(d, "Break on load.");
      LineBreak(d);
    }
    if ((flags & 2) != 0) {
      Text(d, "Debug on load.");
      LineBreak(d);
    }
  }
  LastRepetition(d, 2);
  return Then::Table;
}

// The labels of the data-directory entries shown: the address line (with
// a label of its own first for the two long names) and the size line.
struct DirectoryLabels {
  const char* heading;  // a line of its own before the address, or nullptr
  const char* address;
  const char* size;
};

constexpr DirectoryLabels kDirectories[] = {
    {nullptr, "Export Directory Virtual Address: ", "Export Directory Size: "},
    {nullptr, "Import Directory Virtual Address: ", "Import Directory Size: "},
    {"Resource Directory ", "Virtual Address: ", "Resource Directory Size: "},
    {nullptr, "Exception Directory Virtual Address: ", "Exception Directory Size: "},
    {nullptr, "Security Directory Virtual Address: ", "Security Directory Size: "},
    {"Base Relocation Table ", "Virtual Address: ", "Base Relocation Table Size: "},
    {nullptr, "Debug Directory Virtual Address: ", "Debug Directory Size: "},
    {nullptr, "Copyright Directory Virtual Address: ", "Copyright Directory Size: "},
    {nullptr, "Machine Value (MIPS GP) Virtual Address: ", "Machine Value (MIPS GP) Size: "},
    {nullptr, "TLS Directory Virtual Address: ", "TLS Directory Size: "},
    {nullptr, "Load Configuration Directory Virtual Address: ", "Load Configuration Directory Size: "},
};

// Each entry of the first 11 whose address is not 0: its lines, each a
// paragraph; the line's own break ends the last of them.
Then DataDirectory(Doc& d) {
  bool first = true;
  auto line = [&d, &first](const char* label) {
    if (!first) InnerParagraph(d);
    first = false;
    Label(d, label, true);
  };
  for (size_t i = 0; i < std::size(kDirectories); ++i) {
    const uint32_t address = PeDword(d, 120 + 8 * i);
    if (address == 0) continue;
    const DirectoryLabels& labels = kDirectories[i];
    if (labels.heading != nullptr) line(labels.heading);
    line(labels.address);
    Hex4(d, static_cast<uint16_t>(address));
    line(labels.size);
    Hex4(d, static_cast<uint16_t>(PeDword(d, 124 + 8 * i)));
  }
  return Then::Table;
}

Then Nothing(Doc&) { return Then::Table; }

constexpr ReportLine kPeHeaderLines[] = {
    {nullptr, 1, 1, nullptr, PeTitle},
    {"Signature:", 1, 2, nullptr, PeHex8<0>},
    {"Machine:", 1, 3, nullptr, Machine},
    {"Number of Sections:", 1, 4, nullptr, PeHex4<6>},
    {"Time Date Stamp:", 1, 5, nullptr, PeHex8<8>},
    {"Symbols Pointer:", 1, 6, nullptr, PeHex8<12>},
    {"Number of Symbols:", 1, 7, nullptr, PeHex8<16>},
    {"Size of Optional Header", 1, 8, nullptr, PeHex4<20>},
    {"Characteristics:", 16, 9, nullptr, FileCharacteristics},
    {nullptr, 1, 10, nullptr, Magic},
    {"Link Version:", 1, 11, nullptr, LinkVersion},
    {"Size of Code:", 1, 12, nullptr, PeHex8<28>},
    {"Size of Initialized Data:", 1, 13, nullptr, PeHex8<32>},
    {"Size of Uninitialized Data:", 1, 14, nullptr, PeHex8<36>},
    {"Address of Entry Point:", 1, 15, nullptr, PeHex8<40>},
    {"Base of Code:", 1, 16, nullptr, PeHex8<44>},
    {"Base of Data:", 1, 17, nullptr, PeHex8<48>},
    {"Image Base:", 1, 18, nullptr, PeHex8<52>},
    {"Section Alignment:", 1, 19, nullptr, PeHex8<56>},
    {"File Alignment:", 1, 20, nullptr, PeHex8<60>},
    {"Operating System Version:", 1, 21, nullptr, PeVersion<64>},
    {"Image Version:", 1, 22, nullptr, PeVersion<68>},
    {"Subsystem Version:", 1, 23, nullptr, PeVersion<72>},
    {"Reserved1:", 1, 24, nullptr, PeHex8<76>},
    {"Size of Image:", 1, 25, nullptr, PeHex8<80>},
    {"Size of Headers:", 1, 26, nullptr, PeHex8<84>},
    {"Checksum:", 1, 27, nullptr, PeHex8<88>},
    {"Subsystem:", 1, 28, nullptr, Subsystem},
    {"DLL Characteristics:", 4, 29, nullptr, DllCharacteristics},
    {"Size of Stack Reserve:", 1, 30, nullptr, PeHex8<96>},
    {"Size of Stack Commit:", 1, 31, nullptr, PeHex8<100>},
    {"Size of Heap Reserve:", 1, 32, nullptr, PeHex8<104>},
    {"Size of Heap Commit:", 1, 33, nullptr, PeHex8<108>},
    {"Loader Flags:", 2, 34, nullptr, LoaderFlags},
    {"Size of Data Directory:", 1, 35, nullptr, PeHex8<116>},
    {nullptr, 1, 36, nullptr, DataDirectory},
    {"", 1, -1, nullptr, Nothing},
};

// ---- part 8: the section scan ----

// The sections were scanned at open (ScanSections); the scan's line is an
// empty paragraph.
constexpr ReportLine kScanLines[] = {
    {nullptr, 1, -1, nullptr, Nothing},
};

// ---- parts 9 and 10: the exports ----

bool HasExports(const Doc& d) { return S(d).exportRaw != 0; }
const Bytes<kExportDirectorySize>& ExportDirectory(const Doc& d) { return S(d).exportDirectory; }

Then ExportHeading(Doc& d) {
  if (!HasExports(d)) return Then::EndPart;
  Heading(d, "Export Table");
  ReadExportDirectory(d);
  const auto& dir = ExportDirectory(d);
  d.save.tablePos1 = ExportPosition(d, dir.Dword(28));
  d.save.tablePos2 = ExportPosition(d, dir.Dword(32));
  d.save.tablePos3 = ExportPosition(d, dir.Dword(36));
  d.save.entriesListed = 0;
  d.save.entryCount = 0;
  return Then::Table;
}

Then ExportName(Doc& d) {
  EmitNameAt(d, ExportPosition(d, ExportDirectory(d).Dword(12)));
  return Then::Table;
}

template <size_t At>
Then ExportHex8(Doc& d) {
  Hex8(d, ExportDirectory(d).Dword(At));
  return Then::Table;
}

Then ExportVersion(Doc& d) {
  Version(d, ExportDirectory(d).Word(8), ExportDirectory(d).Word(10));
  return Then::Table;
}

constexpr ReportLine kExportLines[] = {
    {nullptr, 1, 1, nullptr, ExportHeading},
    {"Name:", 1, 2, nullptr, ExportName},
    {"Characteristics:", 1, 3, nullptr, ExportHex8<0>},
    {"Time Date Stamp:", 1, 4, nullptr, ExportHex8<4>},
    {"Version:", 1, 5, nullptr, ExportVersion},
    {"Base:", 1, 6, nullptr, ExportHex8<16>},
    {"Number of Functions:", 1, 7, nullptr, ExportHex8<20>},
    {"Number of Names:", 1, -1, nullptr, ExportHex8<24>},
};

constexpr int16_t kExportListEnd = 3;

// The number of names, read again from the file; the list begins with
// its column headings, or says there is none.
Then ExportListHead(Doc& d) {
  uint32_t names = 0;
  ReadDword(d, uint64_t{S(d).exportRaw} + 24, &names);
  d.save.entryCount = names;
  d.save.entriesListed = 0;
  if (names == 0) {
    Text(d, " - No exported functions");
    d.save.lineIndex = kExportListEnd;
    d.save.repeatIndex = 0;
    return Then::Goto;
  }
  constexpr const char* kColumns[] = {"Ordinal", "Entry Point", "Name"};
  ColumnHeadings(d, SO_ATTR_UNDERLINE, kColumns);
  return Then::Table;
}

// One export per repetition: its ordinal index, the entry point that index
// selects and its name. The list ends at the name count, where the name
// pointers or the ordinals leave the file or the section's raw data, or at
// the row limit.
bool ExportRowFollows(const Doc& d) {
  const ProgramSave& s = d.save;
  const uint64_t end = S(d).exportEnd;
  return s.entriesListed < s.entryCount && s.entriesListed < RowLimit(d) && Inside(d, s.tablePos2, 4, end) &&
         Inside(d, s.tablePos3, 2, end);
}

// The last row goes on to the list's end line (so no empty paragraph
// comes between them).
Then ExportRow(Doc& d) {
  ProgramSave& s = d.save;
  if (!ExportRowFollows(d)) return Then::Table;
  uint16_t ordinal = 0;
  uint32_t entryPoint = 0;
  uint32_t namePointer = 0;
  ReadWord(d, s.tablePos3, &ordinal);
  ReadDword(d, uint64_t{s.tablePos1} + 4u * ordinal, &entryPoint);
  ReadDword(d, s.tablePos2, &namePointer);
  ++s.entriesListed;
  s.tablePos3 += 2;
  s.tablePos2 += 4;
  Hex4(d, ordinal);
  Tab(d);
  Hex8(d, entryPoint);
  Tab(d);
  EmitNameAt(d, ExportPosition(d, namePointer));
  return ExportRowFollows(d) ? Then::Again : Then::Table;
}

constexpr ReportLine kExportListLines[] = {
    {nullptr, 1, 1, nullptr, Nothing},
    {nullptr, 1, 2, nullptr, ExportListHead},
    {nullptr, 1, 3, nullptr, ExportRow},
    {"", 1, -1, nullptr, Nothing},
};

// ---- part 11: the imports ----

bool HasImports(const Doc& d) { return S(d).importRaw != 0; }
const Bytes<kImportDescriptorSize>& Descriptor(const Doc& d) { return S(d).importDescriptor; }

// A descriptor: read, and the positions of its lookup table and module
// name kept. The part ends at a descriptor that cannot be read whole, one
// past the section's raw data, or one without name and address table.
Then DescriptorLine(Doc& d) {
  if (!HasImports(d)) return Then::EndPart;
  d.out.SetParaIndents(0, 0, 0);
  ProgramSave& s = d.save;
  if (s.importIndex == 0) Heading(d, "Import Table");
  const uint64_t at = uint64_t{S(d).importTable} + uint64_t{s.importIndex} * kImportDescriptorSize;
  const bool read = Inside(d, at, kImportDescriptorSize, S(d).importEnd) && ReadImportDescriptor(d) == 0;
  InnerParagraph(d);
  d.out.SetParaIndents(720, 0, 720);
  const auto& desc = Descriptor(d);
  if (!read || (desc.Dword(12) == 0 && desc.Dword(16) == 0)) return Then::EndPart;
  // The lookup table, or the address table where a linker left no lookup
  // table (both hold the same entries in a file on disk).
  const uint32_t lookup = desc.Dword(0) != 0 ? desc.Dword(0) : desc.Dword(16);
  s.tablePos1 = ImportPosition(d, lookup);
  s.tablePos2 = ImportPosition(d, desc.Dword(12));
  return Then::Table;
}

Then ModuleName(Doc& d) {
  EmitNameAt(d, d.save.tablePos2);
  return Then::Table;
}

Then ImportColumns(Doc& d) {
  constexpr const char* kColumns[] = {"Ordinal", "Function Name"};
  for (const char* column : kColumns) {
    d.out.SetCharAttr(SO_ATTR_UNDERLINE, 1);
    Text(d, column);
    d.out.SetCharAttr(SO_ATTR_UNDERLINE, 0);
    Tab(d);
  }
  InnerParagraph(d);
  return Then::Table;
}

// One function imported by name per repetition: its hint and its name. A
// zero entry, an import by ordinal or the end of the file ends the
// descriptor (the next one follows); the row limit ends the part.
Then FunctionRow(Doc& d) {
  ProgramSave& s = d.save;
  SendLayout(d, kImportColumns);
  if (s.entriesListed >= RowLimit(d)) return Then::EndPart;
  const unsigned width = IsPe32Plus(d) ? 8 : 4;
  uint32_t entry = 0;
  uint32_t high = 0;
  if (!ReadDword(d, s.tablePos1, &entry) || (width == 8 && !ReadDword(d, uint64_t{s.tablePos1} + 4, &high))) {
    s.entryCount = 0;
    return Then::Table;
  }
  s.entryCount = entry;
  const bool byOrdinal = width == 8 ? (high & 0x80000000u) != 0 : (entry & 0x80000000u) != 0;
  if (entry == 0 && high == 0) return Then::Table;
  if (byOrdinal) return Then::Table;
  s.tablePos1 += width;
  ++s.entriesListed;
  const uint64_t at = ImportPosition(d, entry & 0x7FFFFFFFu);
  uint16_t hint = 0;
  ReadWord(d, at, &hint);
  Hex4(d, hint);
  Tab(d);
  EmitNameAt(d, at + 2);
  return Then::Again;
}

constexpr ReportLine kImportLines[] = {
    {nullptr, 1, 1, nullptr, DescriptorLine},
    {nullptr, 1, 2, nullptr, ModuleName},
    {nullptr, 1, 3, nullptr, ImportColumns},
    {nullptr, 1, 0, nullptr, FunctionRow},
};

// ---- part 12: the sections ----

const Bytes<kSectionHeaderSize>& Section(const Doc& d) { return S(d).section; }

// The section's header; a header the file does not hold whole ends the
// section table.
Then SectionHeading(Doc& d) {
  if (ReadSectionHeader(d, d.save.sectionIndex) != 0) {
    d.save.sectionIndex = static_cast<uint16_t>(d.save.sectionCount - 1);
    return Then::EndPart;
  }
  if (d.save.sectionIndex == 0) Heading(d, "Section Table");
  return Then::Table;
}

Then SectionName(Doc& d) {
  const auto& section = Section(d);
  for (size_t i = 0; i < 8 && section.Byte(i) != 0; ++i) Char(d, section.Byte(i));
  return Then::Table;
}

template <size_t At>
Then SectionHex8(Doc& d) {
  Hex8(d, Section(d).Dword(At));
  return Then::Table;
}
template <size_t At>
Then SectionHex4(Doc& d) {
  Hex4(d, Section(d).Word(At));
  return Then::Table;
}

const char* SectionCharacteristicText(unsigned bit) {
  switch (bit) {
    case 5: return "Section contains code";
    case 6: return "Section contains initialized data";
    case 7: return "Section contains uninitialized data";
    case 9: return "Section contains comments or other information";
    case 10: return "Section contains an overlay";
    case 11: return "Section contents will not become part of image";
    case 12: return "Section contents comdat";
    case 25: return "Section can be discarded";
    case 26: return "Section is not cachable";
    case 27: return "Section is not pageable";
    case 28: return "Section is shareable";
    case 29: return "Section is executable";
    case 30: return "Section is readable";
    case 31: return "Section is writeable";
    default: return nullptr;
  }
}

// With none of the bits listed, the low word of the characteristics in
// base 10.
Then SectionCharacteristics(Doc& d) {
  const uint32_t bits = Section(d).Dword(36);
  if (!AllBits(d, bits, 32, SectionCharacteristicText)) Number(d, static_cast<uint16_t>(bits), 10, 4);
  LastRepetition(d, 32);
  return Then::Table;
}

constexpr ReportLine kSectionLines[] = {
    {nullptr, 1, 1, nullptr, SectionHeading},
    {"Section name:", 1, 2, nullptr, SectionName},
    {"Virtual Size:", 1, 3, nullptr, SectionHex8<8>},
    {"Virtual Address:", 1, 4, nullptr, SectionHex8<12>},
    {"Size of raw data:", 1, 5, nullptr, SectionHex8<16>},
    {"Pointer to Raw Data:", 1, 6, nullptr, SectionHex8<20>},
    {"Pointer to Relocations:", 1, 7, nullptr, SectionHex8<24>},
    {"Pointer to Line Numbers:", 1, 8, nullptr, SectionHex8<28>},
    {"Number of Relocations:", 1, 9, nullptr, SectionHex4<32>},
    {"Number of Line Numbers:", 1, 10, nullptr, SectionHex4<34>},
    {"Characteristics:", 32, 11, nullptr, SectionCharacteristics},
    {"", 1, -1, nullptr, Nothing},
};

constexpr PartEntry kPeParts[] = {
    {kPeHeaderLines, &kLabelled},      // 7
    {kScanLines, &kPlain},             // 8
    {kExportLines, &kLabelled},        // 9
    {kExportListLines, &kExportColumns},  // 10
    {kImportLines, &kImportColumns},   // 11
    {kSectionLines, &kLabelled},       // 12
};
static_assert(std::size(kPeParts) == kPartCount - kPeHeaders);

// Where the import descriptors begin: at the import directory's address
// when it lies inside ".idata" (linkers put the address tables first, and
// the descriptors after them), else at the start of its raw data. The
// directory's place follows the optional header's layout (PE32+ headers
// have wider fields before it).
uint32_t ImportTableOf(const Doc& d, uint32_t sectionAddress, uint32_t sectionSize) {
  const uint32_t directory = PeDword(d, IsPe32Plus(d) ? 144 : 128);
  const uint32_t raw = S(d).section.Dword(20);
  if (directory >= sectionAddress && directory - sectionAddress < sectionSize) {
    return FilePosition(directory, sectionAddress, raw);
  }
  return raw;
}

}  // namespace

PartEntry PePart(uint16_t part) { return kPeParts[part - kPeHeaders]; }

// Every section header the file holds whole, up to the count: ".edata" and
// ".idata" give the export and import sections (the first of each name).
void ScanSections(Doc& d) {
  ProgramState& s = d.state;
  for (uint32_t i = 0; i < d.save.sectionCount; ++i) {
    if (ReadSectionHeader(d, i) != 0) break;
    const auto& h = s.section;
    const bool exports = std::equal(h.b.begin(), h.b.begin() + 7, ".edata\0");
    const bool imports = std::equal(h.b.begin(), h.b.begin() + 7, ".idata\0");
    const uint32_t raw = h.Dword(20);
    const uint64_t end = uint64_t{raw} + h.Dword(16);
    if (exports && s.exportRaw == 0) {
      s.exportAddress = h.Dword(12);
      s.exportRaw = raw;
      s.exportEnd = end;
    }
    if (imports && s.importRaw == 0) {
      s.importAddress = h.Dword(12);
      s.importRaw = raw;
      s.importEnd = end;
      s.importTable = ImportTableOf(d, h.Dword(12), std::max(h.Dword(8), h.Dword(16)));
    }
  }
  s.section.Clear();
}

}  // namespace proginfo
