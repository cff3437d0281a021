// The executable report over programs of the tests' writer: which report a
// file gets, the DOS header lines, the NE information and its tables, and
// how the tables end where the file does; the stored fixtures are what the
// writer makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "newriter.hpp"
#include "pewriter.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace proginfotest {
namespace {

using sf::host::StepResult;
using sf::host::TraceResult;

// The FileId passed with each traced document.
constexpr uint16_t kExecutable = 1800;

// Runs the plugin over bytes in memory. The tests that need the open result, the error lines or a
// cut file's trace call this directly; the others go through Report.
TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(PROGINFO_PLUGIN, bytes, kExecutable, sf::host::BreakPolicy::Every());
}

// The report's text: a paragraph a line, tabs and line breaks as such.
std::string Report(const Bytes& bytes) {
  // The checks are EXPECTs, so a failed open still returns whatever text there is and the caller's
  // own checks add to the message. `faults.front()` is evaluated only when the check before it
  // fails, which means the list isn't empty.
  const TraceResult r = Trace(bytes);
  EXPECT_EQ(r.openResult, 0);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  return sftest::TraceText(r.lines);
}

// A plain substring search. The expected texts carry their leading tab and closing line break so
// that a longer label or value can't match by accident.
bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The lines of the report, without the paragraph marks.
std::vector<std::string> Lines(const std::string& text) {
  // Text after the last line break is dropped, so a report must end in one for its last line to be
  // compared.
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

// The bare 64-byte header is enough, since the report reads sizes from the fields and not from the
// file's length. A last page of 0 is shown as a full one, 0200, and a maximum of 0 extra
// paragraphs adds "(Load High)". The memory is (96 - 2) x 16 = 1504 bytes, shown as 2K.
TEST(ProgramInfo, ADosProgramGetsTheDosHeaderOnly) {
  DosHeader dos;
  dos.lastPage = 0;
  dos.pages = 3;
  dos.headerParagraphs = 2;
  dos.minimumExtra = 0;
  dos.maximumExtra = 0;
  const std::string text = Report(dos.Write());
  const std::vector<std::string> expected = {
      "MS-DOS EXECUTABLE FILE",
      "",
      "Technical File Information:",
      "",
      "Header Information",  // the heading ends with a line break of its own
      "",
      "\tSignature:\t5a4d",
      "\tLast Page Size:\t0200",
      "\tTotal Pages in File:\t0003",
      "\tRelocation Items:\t0000",
      "\tParagraphs in Header:\t0002",
      "\tMinimum Extra Paragraphs:\t0000",
      "\tMaximum Extra Paragraphs:\t0000 (Load High)",
      "\tInitial Stack Segment:\t0000",
      "\tInitial Stack Pointer:\t00b8",
      "\tComplemented Checksum:\t0000",
      "\tInitial Instruction Pointer:\t0000",
      "\tInitial Code Segment:\t0000",
      "\tRelocation Table Offset:\t0040",
      "\tOverlay Number:\t0000",
      "\tMemory Needed:\t2K",
  };
  // The whole report is compared, so a line too many fails as well as one missing.
  EXPECT_EQ(Lines(text), expected) << text;
}

// Each case breaks one condition for a new header: the relocation table's offset at 24, the MZ
// signature, the header's offset at 60, the length of the file, or the two letters at the new
// header. All must fall back to the plain DOS report instead of failing.
TEST(ProgramInfo, WhichFilesGetTheDosReport) {
  NeProgram ne = Program();
  Bytes relocationAt1C = ne.Write();
  PutWord(relocationAt1C, 24, 0x1C);
  Bytes notAProgram(200, 'x');
  Bytes newHeaderAt4 = ne.Write();
  PutDword(newHeaderAt4, 60, 4);
  Bytes thirty = DosHeader().Write();
  // The cut takes away the field at 60, so no new header can be found.
  thirty.resize(30);
  Bytes lx = ne.Write();
  lx[ne.newHeaderAt] = 'L';
  lx[ne.newHeaderAt + 1] = 'X';
  struct Case {
    const char* what;
    Bytes bytes;
    const char* signature;
  } cases[] = {
      {"relocation table at 0x1C", relocationAt1C, "5a4d"},
      {"no MZ", notAProgram, "7878"},
      {"new header at 4", newHeaderAt4, "5a4d"},
      {"30 bytes", thirty, "5a4d"},
      {"LX", lx, "5a4d"},
      {"empty", Bytes{}, "0000"},
  };
  for (const Case& c : cases) {
    const std::string text = Report(c.bytes);
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(text.rfind("MS-DOS EXECUTABLE FILE\n", 0), 0u) << c.what << "\n" << text;
    EXPECT_TRUE(Has(text, std::string("\tSignature:\t") + c.signature + "\n")) << c.what;
    // TheNeProgram expects the first two of these lines in a file with a new header, so their
    // absence shows that none was accepted. "General Information" is the heading of the NE part.
    EXPECT_FALSE(Has(text, "Reserved:")) << c.what;
    EXPECT_FALSE(Has(text, "Offset to New Header:")) << c.what;
    EXPECT_FALSE(Has(text, "General Information")) << c.what;
  }
  // The bytes a short file lacks read as 0.
  EXPECT_TRUE(Has(Report(thirty), "\tOverlay Number:\t0000\n"));
}

// The library's report differs from the program's in its title and in showing "Library:" where a
// program has "Module Name:".
TEST(ProgramInfo, TheNeLibrary) {
  const std::string text = Report(Library().Write());
  EXPECT_EQ(text.rfind("DYNAMIC LINK LIBRARY FILE\n\nTechnical File Information:\n\nGeneral Information\n\n", 0), 0u)
      << text;
  EXPECT_TRUE(Has(text, "\tDescription:\tPrinter support library\n"));
  EXPECT_TRUE(Has(text, "\tLibrary:\tPRINTLIB\n"));
  EXPECT_FALSE(Has(text, "Module Name:"));
  // The flags are 0x8301. Bit 8 is set but has no line of its own while bit 9 is set too; bit 9
  // then reads WINDOWAPI. Bit 15 reads "Global" because bit 2 is clear.
  EXPECT_TRUE(Has(text, "\tFlags:\tSINGLEDATA\n\t\tWINDOWAPI\n\t\tGlobal Initialization\n")) << text;
  EXPECT_FALSE(Has(text, "NOTWINDOWCOMPAT"));
}

TEST(ProgramInfo, TheNeProgram) {
  const std::string text = Report(Program().Write());
  // The offsets follow from the writer's layout with the header at 0x80. The segment table is at
  // 0x80 + 64 = 0xc0, and its two entries of 8 bytes put the resident names at 0xd0. Those take 9
  // + 10 + 1 bytes, so the module references are at 0xe4; after their two words come the imported
  // names at 0xe8, 13 bytes long, then the entry table at 0xf5 and the nonresident names at 0xf6.
  // A change to Program() or to the writer moves these numbers.
  const std::string information =
      "WINDOWS EXECUTABLE FILE\n\nTechnical File Information:\n\nGeneral Information\n\n"
      "\tDescription:\tSample program\n"
      "\tModule Name:\tSAMPLE\n"
      "\tOperating System:\tMicrosoft Windows\n"
      "\tExpected Windows Version:\t3.10\n"
      "\tSignature:\t454e\n"
      "\tLinker Version:\t5.10\n"
      "\tChecksum:\t12345678\n"
      "\tAutomatic Data Segment:\t2\n"
      "\tInitial Heap Size:\t0400\n"
      "\tInitial Stack Size:\t2000\n"
      "\tInitial CS:IP:\t1:0010\n"
      "\tInitial SS:SP:\t2:0000\n"
      "\tSegment Table:\toffset - 000000c0\nentries - 0002\n"
      "\tResource Table:\toffset - 000000d0\nsegments - 0000\n"
      "\tResident-Name Table:\toffset - 000000d0\n"
      "\tModule-Reference Table:\toffset - 000000e4\nentries - 0002\n"
      "\tImported-Names Table:\toffset - 000000e8\n"
      "\tEntry Table:\toffset - 000000f5\nlength - 0001\n"
      "\tNonresident-Name Table:\toffset - 000000f6\nlength - 0012\n"
      "\tMoveable Entry Points:\t2\n"
      "\tAlignment:\t512 bytes\n"
      "\tFlags:\tMULTIPLEDATA\n\t\tWINDOWAPI\n"
      "\tAdditional Information:\tContains a Fast-Load Area\n"
      "\tFast-Load Start:\t0002\n"
      "\tFast-Load Length:\t0030\n"
      "\t\t\n"
      "Segment Table\n"
      "\n"
      "\tNum\tType\tOffset\tLength\tAlloc\tFlags\n"
      "\t1\tCODE\t00000400\t01234\t01234\tEXECUTEREAD, PRELOAD, NONCONFORMING, NOIOPL, relocs, (moveable), "
      "(discardable), (nonshared)\n"
      "\t2\tDATA\t00000a00\t10000\t00800\tREADWRITE, NONSHARED, PRELOAD, NOEXPANDDOWN, NOIOPL, (fixed), "
      "(nondiscardable)\n"
      "\n"
      "Resident-Name Table (Exported Functions)\n"
      "\n"
      "\tEntry Table Index\tName\n"
      "\t0\tSAMPLE\n"
      "\t1\tWNDPROC\n"
      "\n"
      "Nonresident-Name Table (Exported Functions)\n"
      "\n"
      "\tEntry Table Index\tName\n"
      "\t0\tSample program\n"
      "\n"
      "Imported-Name Table (Link-Time Imports)\n"
      "\n"
      "\tKERNEL\n"
      "\tUSER\n"
      "\n"
      "Header Information\n\n"
      "\tSignature:\t5a4d\n";
  // Only the beginning is compared, up to the first line of the DOS part, which
  // ADosProgramGetsTheDosHeaderOnly covers.
  EXPECT_EQ(text.substr(0, information.size()), information) << text;
  // The pattern DosHeader::Write puts at 28, four words to a row; the second row has no label.
  EXPECT_TRUE(Has(text, "\tReserved:\t0000 1110 2220 3330\n\t\t0000 1110 2220 3330\n")) << text;
  EXPECT_TRUE(Has(text, "\tOffset to New Header:\t00000080\n"));
  // The DOS part comes last, without a title of its own.
  EXPECT_FALSE(Has(text, "MS-DOS EXECUTABLE FILE"));
}

// The rule goes by the target byte and not by the system's name: 2 and 3 show the version, while 4
// doesn't, although its text names Windows. A value not in the list reads "Unknown".
TEST(ProgramInfo, OnlyAWindowsTargetShowsTheExpectedVersion) {
  const struct {
    uint8_t target;
    const char* system;
    bool version;
  } cases[] = {{1, "Microsoft/IBM OS/2", false}, {2, "Microsoft Windows", true}, {3, "Microsoft DOS4.x", true},
               {4, "Microsoft Windows 386", false}, {9, "Unknown", false}};
  for (const auto& c : cases) {
    NeProgram p = Program();
    p.target = c.target;
    const std::string text = Report(p.Write());
    // The braces turn the byte into an int; streamed as it is, it would print as a character.
    EXPECT_TRUE(Has(text, std::string("\tOperating System:\t") + c.system + "\n")) << int{c.target};
    EXPECT_EQ(Has(text, "Expected Windows Version:"), c.version) << int{c.target};
  }
}

// Each expected text runs up to the empty line that closes the part, so an extra flag line would
// fail the match. With no flag set the label is missing altogether, but 0x0004 leaves a label with
// nothing behind it: bit 2 has no text and only changes the wording of bit 15. 0x6820 is bits 5,
// 11, 13 and 14, and the 0x87 of the other flags is bits 0, 1, 2 and 7; bits without a name show
// their number.
TEST(ProgramInfo, FlagLines) {
  const struct {
    uint16_t flags;
    uint8_t other;
    const char* lines;
  } cases[] = {
      {0x0000, 0x00, "\tAlignment:\t512 bytes\n\t\t\n"},
      {0x0100, 0x00, "\tFlags:\tNOTWINDOWCOMPAT\n\t\t\n"},
      {0x0200, 0x00, "\tFlags:\tWINDOWCOMPAT\n\t\t\n"},
      {0x8004, 0x00, "\tFlags:\tPer-Process Initialization\n\t\t\n"},
      {0x0004, 0x00, "\tFlags:\t\n\t\t\n"},
      {0x6820, 0x00, "\tFlags:\tBit 5 is set\n\t\tFirst Segment contains Loader\n\t\tLinker detected Errors\n"
                     "\t\tResides above EMS Bank Line\n\t\t\n"},
      {0x0008, 0x87, "\tFlags:\tPROTMODE\n\tAdditional Information:\tSupport for EAs and Long File Names\n"
                     "\t\tRuns in 3.x Protected Mode\n\t\tSupports Proportional Fonts\n\t\tBit 7 is Set\n\t\t\n"},
  };
  for (const auto& c : cases) {
    NeProgram p = Program();
    p.flags = c.flags;
    p.otherFlags = c.other;
    const std::string text = Report(p.Write());
    EXPECT_TRUE(Has(text, c.lines)) << std::hex << c.flags << "\n" << text;
  }
}

// A length of 0 reads as 10000 when the segment has a sector and as 00000 when it has none, while
// an allocation of 0 is 10000 in both cases. The linker version is set for each case because it
// has a part in the row: flags of 0 with linker 5 show a DPL text, and the rows for linker 4 that
// list their flags show none. The shift cases stop before the flags, as only the offset matters
// there: 0x1234 shifted by 20 is 0x123400000, of which 23400000 is left.
TEST(ProgramInfo, SegmentRows) {
  const struct {
    Segment segment;
    uint16_t shift;
    uint8_t linker;
    const char* row;
  } cases[] = {
      {{1, 0x10, 0x0000, 0x10}, 4, 5, "\t1\tCODE\t00000010\t00010\t00010\tEXECUTEREAD, LOADONCALL, NONCONFORMING, "
                                      "286 DPL = 1, (fixed), (nondiscardable), (nonshared)\n"},
      {{1, 0, 0x7BF8, 0}, 9, 5, "\t1\tCODE\t00000200\t10000\t10000\tEXECUTEONLY, PRELOAD, CONFORMING, IOPL, "
                                 "32-bit, HUGE, relocs, iterated, (moveable), (discardable), (shared)\n"},
      {{0, 0, 0x0021, 0}, 9, 4, "\t1\tDATA\t00000000\t00000\t10000\tREADWRITE, SHARED, LOADONCALL, NOEXPANDDOWN, "
                                 "(fixed), (nondiscardable)\n"},
      {{2, 8, 0x00A1, 8}, 9, 4, "\t1\tDATA\t00000400\t00008\t00008\tREADONLY, LOADONCALL, NOEXPANDDOWN, (fixed), "
                                 "(nondiscardable), (shared)\n"},
      {{2, 8, 0x0206, 8}, 9, 4, "\t1\ttype 6\t00000400\t00008\t00008\tREADWRITE, LOADONCALL, EXPANDDOWN, "
                                 "(fixed), (nondiscardable), (nonshared)\n"},
      // Shifts of 16 and more: the offset in 64 bits cut to 32, 0 from 32 on.
      {{0x1234, 1, 0, 1}, 16, 4, "\t1\tCODE\t12340000\t00001\t00001\t"},
      {{0x1234, 1, 0, 1}, 20, 4, "\t1\tCODE\t23400000\t00001\t00001\t"},
      {{0x1234, 1, 0, 1}, 40, 4, "\t1\tCODE\t00000000\t00001\t00001\t"},
  };
  for (const auto& c : cases) {
    // With a single segment the row's number is always 1, so the expected rows can start with it.
    NeProgram p = Program();
    p.segments = {c.segment};
    p.shift = c.shift;
    p.linker = c.linker;
    const std::string text = Report(p.Write());
    EXPECT_TRUE(Has(text, c.row)) << c.row << "\n" << text;
  }
  // The unit is 1 shifted left by the field and shown in 16 bits, so 16 is the first shift that
  // gives 0.
  for (const uint16_t shift : {uint16_t{16}, uint16_t{40}}) {
    NeProgram p = Program();
    p.shift = shift;
    EXPECT_TRUE(Has(Report(p.Write()), "\tAlignment:\t0 bytes\n")) << shift;
  }
}

// The size is (pages x 32 - header paragraphs + minimum extra) x 16 bytes, corrected by the last
// page when that isn't 0. The expected values agree with adding 1023 and dividing by 1024 towards
// zero: 1504 gives 2, and the 1 - 512 = -511 of the third case gives 0. In the last case -4096 +
// 1023 = -3073 gives -3, and 65536 - 3 = 65533. The fourth is 34602480 bytes, just under 33792K.
TEST(ProgramInfo, MemoryNeeded) {
  const struct {
    uint16_t lastPage, pages, header, minimum;
    const char* shown;
  } cases[] = {
      {0, 3, 2, 0, "2K"},       // (96 - 2) x 16 = 1504 bytes
      {0x90, 3, 4, 0, "2K"},    // 1472 + 144 - 512
      {1, 1, 0x20, 0, "0K"},    // one byte of image
      {0, 0xFFFF, 0, 0xFFFF, "33792K"},
      {0, 0, 0x100, 0, "65533K"},  // -3K, shown by its low 16 bits
  };
  for (const auto& c : cases) {
    DosHeader dos;
    dos.lastPage = c.lastPage;
    dos.pages = c.pages;
    dos.headerParagraphs = c.header;
    dos.minimumExtra = c.minimum;
    EXPECT_TRUE(Has(Report(dos.Write()), std::string("\tMemory Needed:\t") + c.shown + "\n")) << c.shown;
  }
}

// Every table ends where the file does: a name table without its end, a
// segment count past the entries, module references past the end.
TEST(ProgramInfo, TablesEndAtTheEndOfTheFile) {
  NeProgram p = Program();
  // Both counts are far past the tables, so their rows run on into whatever bytes follow.
  p.segmentCount = 0xFFFF;
  p.moduleCount = 0xFFFF;
  Bytes bytes = p.Write();
  // Cut inside the nonresident table (after its first name).
  bytes.erase(bytes.end() - 3, bytes.end());
  // Trace is used in place of Report because the error lines are needed as well as the text.
  const TraceResult r = Trace(bytes);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const std::vector<std::string> errors = sftest::TraceLinesOf(r.lines, {"SOREPORTERROR"});
  // Exactly one error is expected, although more than one table runs past the end.
  EXPECT_EQ(errors, std::vector<std::string>{"SOREPORTERROR error=SO_ERROR_TRUNCATED"});
  const std::string text = sftest::TraceText(r.lines);
  // The cut took the name's ordinal word and the zero byte that ends the table but left its text
  // whole. 65279 is 0xFEFF, the value the report shows for an ordinal with both bytes past the
  // end; in 16 bits it is also -1 + (-1 x 256). The next table must still follow.
  EXPECT_TRUE(Has(text, "\t65279\tSample program\n\nImported-Name Table")) << text;
  EXPECT_LT(text.size(), 8000u) << text;
  // This line is in the DOS part, which comes last, so finding it shows that the report went on to
  // its end.
  EXPECT_TRUE(Has(text, "\tMemory Needed:"));
}

// A count from a damaged header does not run a table over the rest of the
// file: 256 rows, and one more for every 64 bytes of the file.
TEST(ProgramInfo, CountsFromADamagedHeaderAreBounded) {
  NeProgram p = Program();
  // 400 real entries are more than the limit. The file has 7032 bytes, so the limit is 256 + 109 =
  // 365 rows, and both tables must stop there while good entries are still left.
  p.segments.assign(400, Segment{1, 0x10, 0x0D50, 0x10});
  p.segmentCount = 0xFFFF;
  p.modules.assign(400, "KERNEL");
  p.moduleCount = 0xFFFF;
  const Bytes bytes = p.Write();
  const std::string text = Report(bytes);
  // The same sum as RowLimit in reportkit.hpp; the two must be changed together.
  const size_t limit = 256 + bytes.size() / 64;
  size_t segments = 0;
  size_t modules = 0;
  for (const std::string& line : Lines(text)) {
    // The flags have bit 0 clear, so each row is of type CODE, a text no other table contains.
    if (line.starts_with("\t") && line.find("\tCODE\t") != std::string::npos) ++segments;
    if (line == "\tKERNEL") ++modules;
  }
  // Equality and not an upper bound: a table that stopped early would fail too.
  EXPECT_EQ(segments, limit);
  EXPECT_EQ(modules, limit);
  EXPECT_TRUE(Has(text, "\tMemory Needed:"));
}

TEST(ProgramInfo, LongNamesAreCutAt255Bytes) {
  NeProgram p = Program();
  // 300 % 256 is 44, the length that the length byte would hold for 300. The second name has the
  // longest length a byte can give, and "AFTER" shows that the reader goes on at the right place
  // behind it.
  p.resident = {{std::string(300 % 256, 'a'), 7}, {std::string(255, 'b'), 8}, {"AFTER", 9}};
  const std::string text = Report(p.Write());
  EXPECT_TRUE(Has(text, "\t7\t" + std::string(44, 'a') + "\n\t8\t" + std::string(255, 'b') + "\n\t9\tAFTER\n"));
}

// ---- PE files ----

TEST(ProgramInfo, ThePeLibrary) {
  const std::string text = Report(PeProgram().Write());
  // The characteristics 0x210E are bits 1, 2, 3, 8 and 13, one line each. Of these only the first
  // follows the label's tab. The texts are compared byte for byte, spacing included.
  const std::string header =
      "WINDOWS NT PORTABLE EXECUTABLE\nDYNAMIC LINK LIBRARY FILE\n\nTechnical File Information:\n\n"
      "Image File Header\n\n"
      "\tSignature:\t00004550\n"
      "\tMachine:\tIntel 386\n"
      "\tNumber of Sections:\t0003\n"
      "\tTime Date Stamp:\t2f000000\n"
      "\tSymbols Pointer:\t00000000\n"
      "\tNumber of Symbols:\t00000000\n"
      "\tSize of Optional Header\t00e0\n"
      "\tCharacteristics:\tFile is executable  (i.e. no unresolved external references).\n"
      "Line nunbers stripped from file.\nLocal symbols stripped from file.\n32 bit word machine.\n"
      "File is a DLL.\n\n"
      "\n\nImage Optional Header\n\n"
      "\tMagic:\t010b\n"
      "\tLink Version:\t6.00\n";
  EXPECT_EQ(text.substr(0, header.size()), header) << text;
  // Each piece is looked up on its own, so their order isn't checked, except where one piece runs
  // across the end of a part into the next heading. The data directories that are all zero leave
  // no line: Base Relocation, number 5, follows Import, number 1, directly. The entry points are
  // those the writer gives, 0x1000 and 0x10 more for each function.
  const char* expected[] = {
      "\tImage Base:\t10000000\n",
      "\tOperating System Version:\t4.00\n\tImage Version:\t1.02\n\tSubsystem Version:\t4.00\n",
      "\tSubsystem:\tImage runs in the Windows GUI subsystem.\n\tDLL Characteristics:\t0000\n",
      "\tLoader Flags:\t00000000\n\tSize of Data Directory:\t00000010\n"
      "\tExport Directory Virtual Address: \t2000\n\tExport Directory Size: \t0100\n"
      "\tImport Directory Virtual Address: \t3000\n\tImport Directory Size: \t003c\n"
      "\tBase Relocation Table \t\n\tVirtual Address: \t5000\n\tBase Relocation Table Size: \t0010\n\t\t\n",
      "Export Table\n\n\tName:\tSAMPLE.DLL\n\tCharacteristics:\t00000000\n\tTime Date Stamp:\t2f000001\n"
      "\tVersion:\t1.02\n\tBase:\t00000001\n\tNumber of Functions:\t00000002\n\tNumber of Names:\t00000002\n"
      "\nOrdinal\tEntry Point\tName\n0000\t00001000\tFirstFunction\n0001\t00001010\tSecondFunction\n\t\t\n",
      // Each descriptor's block ends at its zero entry, and each begins
      // with a paragraph of its own.
      "Import Table\n\n\nKERNEL32.dll\nOrdinal\tFunction Name\t\n\n0100\tExitProcess\n0101\tGetModuleHandleA\n"
      "\n\n\nUSER32.dll\nOrdinal\tFunction Name\t\n\n0100\tMessageBoxA\n\n\n\nSection Table\n",
      "Section Table\n\n\tSection name:\t.text\n\tVirtual Size:\t00000010\n\tVirtual Address:\t00001000\n"
      "\tSize of raw data:\t00000200\n\tPointer to Raw Data:\t00000400\n",
      "\tSection name:\t.idata\n",
      "\t\t\nHeader Information\n\n\tSignature:\t5a4d\n",
  };
  for (const char* e : expected) EXPECT_TRUE(Has(text, e)) << e << "\n" << text;
  EXPECT_TRUE(Has(text, "\tOffset to New Header:\t00000080\n"));
}

// Each lambda starts from the default library and changes one field, so a case depends on nothing
// else. Where no set bit has a text, the field is shown as a number instead: 0x0140 in base 10 is
// 0320, and a section's 0x00300008 is cut to its low word, 0008.
TEST(ProgramInfo, PeHeaderValues) {
  const struct {
    const char* what;
    PeProgram pe;
    const char* shown;
  } cases[] = {
      {"machine 0x14C", [] { PeProgram p; p.machine = 0x14C; return p; }(), "\tMachine:\tIntel 386\n"},
      {"machine 0x8664", [] { PeProgram p; p.machine = 0x8664; return p; }(), "\tMachine:\t\n"},
      {"machine 0", [] { PeProgram p; p.machine = 0; return p; }(), "\tMachine:\tUnknown\n"},
      {"subsystem 7", [] { PeProgram p; p.subsystem = 7; return p; }(),
       "\tSubsystem:\tImage run  in the Posix character subsystem..\n"},
      {"subsystem 9", [] { PeProgram p; p.subsystem = 9; return p; }(), "\tSubsystem:\tUnknown subsystem.\n"},
      {"a program", [] { PeProgram p; p.characteristics = 0x0102; return p; }(),
       "WINDOWS NT PORTABLE EXECUTABLE FILE\n\nTechnical"},
      {"DLL characteristics", [] { PeProgram p; p.dllCharacteristics = 0x000E; return p; }(),
       "\tDLL Characteristics:\tDll has a thread termination routine.\nDll has a thread initialization routine.\n\n"},
      {"DLL characteristics in base 10", [] { PeProgram p; p.dllCharacteristics = 0x0140; return p; }(),
       "\tDLL Characteristics:\t0320\n"},
      {"loader flags", [] { PeProgram p; p.loaderFlags = 3; return p; }(),
       "\tLoader Flags:\tBreak on load.\nDebug on load.\n\n"},
      {"section bits 5, 29, 30", [] { PeProgram p; p.textCharacteristics = 0x60000020; return p; }(),
       "\tCharacteristics:\tSection contains code\nSection is executable\nSection is readable\n\n\t\t\n"},
      {"no section bit listed", [] { PeProgram p; p.textCharacteristics = 0x00300008; return p; }(),
       "\tCharacteristics:\t0008\n\t\t\n"},
  };
  for (const auto& c : cases) {
    const std::string text = Report(c.pe.Write());
    EXPECT_TRUE(Has(text, c.shown)) << c.what << "\n" << text;
  }
}

// The three programs cover an empty export table, one whose count is far too large and one that is
// absent. In the first two the import table must still follow.
TEST(ProgramInfo, ExportLists) {
  PeProgram none;
  none.exports.clear();
  EXPECT_TRUE(Has(Report(none.Write()), "\tNumber of Names:\t00000000\n\n - No exported functions\n\t\t\nImport Table\n"));
  // A name count past the tables: the list ends where the name pointers
  // leave the section's raw data.
  PeProgram huge;
  // The field is 64 bits wide, so this largest 32-bit count stays distinct from the -1 that means
  // "as many as there are".
  huge.nameCount = 0xFFFFFFFF;
  const std::string text = Report(huge.Write());
  EXPECT_TRUE(Has(text, "\tNumber of Names:\tffffffff\n")) << text;
  EXPECT_TRUE(Has(text, "0001\t00001010\tSecondFunction\n")) << text;
  EXPECT_TRUE(Has(text, "Import Table\n")) << text;
  // A generous bound that only has to catch a list that runs on.
  EXPECT_LT(text.size(), 40000u);
  // No ".edata": no export part.
  PeProgram noSection;
  // This drops the section and clears its data directory. ".idata" then becomes the second
  // section, with its raw data at 0x600 but still at address 0x3000, so the import lookup must go
  // by the section table.
  noSection.withExports = false;
  EXPECT_FALSE(Has(Report(noSection.Write()), "Export Table"));
}

// Each lookup entry is 8 bytes with a zero upper half. Read 4 bytes at a time, that zero would
// look like the end of the list after ExitProcess, so GetModuleHandleA is the name that proves the
// width. The characteristics leave out the DLL bit, 0x2000.
TEST(ProgramInfo, Pe32PlusImportsAre64BitsWide) {
  PeProgram p;
  p.pe32Plus = true;
  p.characteristics = 0x0022;
  const std::string text = Report(p.Write());
  EXPECT_TRUE(Has(text, "\tSize of Optional Header\t00f0\n")) << text;
  EXPECT_TRUE(Has(text, "\tMagic:\t020b\n"));
  EXPECT_TRUE(Has(text, "KERNEL32.dll\nOrdinal\tFunction Name\t\n\n0100\tExitProcess\n0101\tGetModuleHandleA\n\n"))
      << text;
  // The optional header is 240 bytes here and not 224, so the section names come out right only if
  // the section table is found by the size stored in the file.
  EXPECT_TRUE(Has(text, "\tSection name:\t.text\n"));
  EXPECT_TRUE(Has(text, "\tSection name:\t.idata\n"));
}

// The library cut anywhere (inside the import table, inside the section
// table, in the headers) is reported as far as it goes, and the report ends.
TEST(ProgramInfo, ACutPeFileEnds) {
  const Bytes whole = PeProgram().Write();
  const PeProgram p;
  // The section table starts at 0x178. The cuts fall 7 bytes into the second section's entry, 20
  // bytes into the third's, inside the export directory, inside the export ordinals, in the
  // padding after the export names, between the headers and the first raw data, and 8 bytes into
  // the optional header.
  const size_t cuts[] = {p.SectionTable() + 40 + 7, p.SectionTable() + 100, 0x600 + 30, 0x600 + 70, 0x600 + 0x90,
                         0x200, 0xA0};
  for (const size_t cut : cuts) {
    const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const TraceResult r = Trace(bytes);
    // A cut file may report an error, so only the end of the run, the faults and the length are
    // checked.
    EXPECT_EQ(r.end, StepResult::Ended) << cut << " " << r.message;
    EXPECT_TRUE(r.faults.empty()) << cut;
    const std::string text = sftest::TraceText(r.lines);
    // The heading of the DOS part, which is written last, so even the shortest file gets that far.
    EXPECT_TRUE(Has(text, "Header Information")) << cut;
    EXPECT_LT(text.size(), 20000u) << cut;
  }
}

// Any file opens, under any FileId, with the class and character set of
// the executable type; a null OpenInfo is accepted.
TEST(ProgramInfo, OpenInformation) {
  const TraceResult r = Trace(Program().Write());
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_STREQ(r.openInfo.typeName, "Executable");

  std::string error;
  // The second half calls the entry points directly, to pass what Trace doesn't: another FileId
  // and a null OpenInfo.
  const auto plugin = sf::host::Plugin::Load(PROGINFO_PLUGIN, &error);
  // An ASSERT, as everything below uses the plugin.
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = Program().Write();
  // The locals are destroyed in reverse order, so the file goes first, then its bytes, and the
  // plugin stays loaded until both are gone.
  sf::host::MemoryFile file(bytes);
  const sf::host::EntryPoints& e = plugin->entry();
  // The calls go in pairs around the reading: allocProc and freeProc, localUp and localDown,
  // streamOpen and streamClose. They are undone in reverse order, and `inst` ties them together.
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(e.streamOpen(stream, 1234, "", nullptr, inst), 0);
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  // No output routine is installed: every break is answered 0, so the first
  // read writes the whole report.
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
}

// Binary mode and the stream buffer's iterators keep each byte as it is, without line-end
// translation or skipped blanks. A file that can't be opened gives no bytes, which the comparison
// then reports as a difference.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture files the shared checks and golden traces read are these
// programs; with PROGINFO_WRITE_FIXTURES set they are written anew.
TEST(ProgramInfo, FixtureFilesAreCurrent) {
  const std::filesystem::path dir(PROGINFO_FIXTURE_DIR);
  // Only the variable's presence counts, not its value.
  const bool write = std::getenv("PROGINFO_WRITE_FIXTURES") != nullptr;
  const std::pair<const char*, Bytes> files[] = {
      {"nelibrary.dll", Library().Write()}, {"neprogram.exe", Program().Write()}, {"pelibrary.dll", PeProgram().Write()}};
  for (const auto& [name, bytes] : files) {
    if (write) {
      // The stream must be closed before the file is read back below; leaving this block does
      // that. Writing replaces the old file as a whole.
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Also checked after writing, so a fixture that couldn't be written fails here. A change to
    // the writer or to the three programs needs the fixtures written anew, and the golden traces
    // made from them go out of date with it.
    EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
}

}  // namespace
}  // namespace proginfotest
