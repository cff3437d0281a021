// A test plug-in built from the frame in one of its build options, chosen by
// compile definitions:
//   PROBE_MODE     0 buffered, 1 direct (own FilterStream), 2 direct without stream code
//   PROBE_SLOTS    63 or 64
//   PROBE_SECTION  0 or 1 (a 13-byte SectionData)
//   PROBE_TELL     0 the default tell, 1 the tell that keeps nothing
//   PROBE_SEEK     0 the seek follows the tell, 1 the default seek whatever the tell
//   PROBE_GETLONG  0 none, 1 or 2: an extra export GETLONG (two signatures)
//
// The host drives it through the entry points only: it writes a command into
// the SaveData with SFSETDATA, calls SFSTREAMREAD, and reads the results back
// with SFGETDATA; output goes through the host's routines.
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"

#ifndef PROBE_MODE
// Carries out one command from the SaveData for each read call, so that a test can reach a single
// part of the frame and see what it gave. Open has to come first: it stores the path and, in the
// direct build, creates the stream the later commands read from. Read then picks the action, and
// ReadByte, Tell and Seek hide which kind of stream or file lies below. Results go back into the
// SaveData at the end of Read. In the direct build, Close destroys the stream that Open made.
#define PROBE_MODE 0
#endif
#ifndef PROBE_SLOTS
#define PROBE_SLOTS 64
#endif
#ifndef PROBE_SECTION
#define PROBE_SECTION 0
#endif
#ifndef PROBE_TELL
#define PROBE_TELL 0
#endif
#ifndef PROBE_SEEK
#define PROBE_SEEK 0
#endif
#ifndef PROBE_GETLONG
#define PROBE_GETLONG 0
#endif

#include "probe_protocol.hpp"

#if PROBE_GETLONG == 1
// Kept out of line so that the use in Read stays a real call, whose target depends on how the
// symbol is bound. The base constant in the result tells which definition ran: an argument of 5
// gives kGetLongA + 5.
SF_EXPORT __attribute__((noinline)) int32_t GETLONG(uint16_t value) {
  return probe::kGetLongA + value;
}
#elif PROBE_GETLONG == 2
// Same name as the other variant but two parameters and another base, so a call bound to the wrong
// library gives a different number. The sum is formed unsigned and converted last; 5 and 7 give
// kGetLongB + 12.
SF_EXPORT __attribute__((noinline)) int32_t GETLONG(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(probe::kGetLongB + a + b);
}
#endif

namespace {

using probe::ProbeSave;
using probe::ProbeSection;

// Lives with one document, from Open to Close. The stream pointer stays null outside the direct
// build, and an empty path means Open was given none.
struct ProbeState {
  sf::FilterStream* own = nullptr;  // direct mode: the plug-in's own stream
  char path[300] = {};
  uint16_t fileId = 0;
};

#if PROBE_SECTION
using SectionT = ProbeSection;
#else
using SectionT = sf::NoSectionData;
#endif

using Doc = sf::Doc<ProbeSave, ProbeState, SectionT>;

// Compile-time settings the frame reads. Open and Read are only declared here, as their bodies use
// helpers defined further down. kTell and kSeek exist only when their options are set; otherwise
// the frame's defaults apply.
struct ProbeTraits {
  static constexpr uint16_t kSaveDataSize = probe::kSaveDataSize;
  static constexpr uint16_t kPrivateDataSize = probe::kPrivateDataSize;
  static constexpr uint16_t kValue3 = probe::kValue3;
  static constexpr uint16_t kValue10 = probe::kValue10;
#if PROBE_MODE == 0
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
#elif PROBE_MODE == 1
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
#else
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::DirectNoStream;
#endif
  static constexpr int kSlots = PROBE_SLOTS;
  static constexpr sf::FileType kFileTypes[] = {
      {probe::kFileIds[0], FILECLASS_SPREADSHEET, "Probe Sheet"},
      {probe::kFileIds[1], FILECLASS_VECTOR, "Probe Chart"},
      {probe::kFileIds[2], FILECLASS_WORDPROCESSOR, "Probe Text"}};
  static constexpr char kBuildDate[] = "Aug 24 1994";
  static constexpr char kBuildTime[] = "08:41:03";
#if PROBE_TELL
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
#endif
#if PROBE_SEEK
  static constexpr sf::TellKind kSeek = sf::TellKind::Position;
#endif
  using SaveData = ProbeSave;
  using SectionData = SectionT;
  using State = ProbeState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info);
  static int16_t Read(Doc& d);
#if PROBE_MODE == 1
  // Counterpart of the FilterStreamCreate in Open. The pointer is cleared so that the state does
  // not keep the address of a destroyed stream.
  static void Close(Doc& d) {
    sf::FilterStreamDestroy(d.state.own);
    d.state.own = nullptr;
  }
#endif
};

}  // namespace

SF_DEFINE_FILTER(ProbeTraits)

namespace {

// ---- reading through whichever stream this build has ----

#if PROBE_MODE == 2
int ReadByte(Doc& d) {
  uint8_t byte = 0;
  uint16_t got = 0;
  // A read at the end of the file may succeed with a count of 0, so the count is checked as well
  // as the status. Both cases become -1, the same end mark the stream builds give.
  if (sf::HostFileRead(d.file(), &byte, 1, &got) != 0 || got != 1) return -1;
  return byte;
}
int64_t Tell(Doc& d) { return sf::HostFileTell(d.file()); }
int16_t Seek(Doc& d, int32_t offset, uint16_t whence) {
  return sf::HostFileSeek(d.file(), offset, whence);
}
#else
// The buffered build borrows the stream the frame holds; the direct build uses the one made in
// Open, so this is valid only after Open succeeded.
sf::FilterStream* Stream(Doc& d) {
#if PROBE_MODE == 0
  return d.fs();
#else
  return d.state.own;
#endif
}
int ReadByte(Doc& d) { return sf::FilterStreamGetByte(Stream(d)); }
int64_t Tell(Doc& d) { return sf::FilterStreamTell(Stream(d)); }
int16_t Seek(Doc& d, int32_t offset, uint16_t whence) {
  return sf::FilterStreamSeek(Stream(d), offset, whence);
}
#endif

// Returns the first byte, 0 to 255, or -1 if the companion opened but gave no byte, or -2 if it
// did not open. opened is set to 1 or 0 on each path, and an opened companion is closed before
// returning.
int64_t OpenBesideAndReadFirst(Doc& d, int64_t& opened) {
#if PROBE_MODE == 2
  HostFile* companion = sf::HostFileOpenBeside(d.file(), d.state.path);
  opened = companion != nullptr;
  if (companion == nullptr) return -2;
  uint8_t byte = 0;
  uint16_t got = 0;
  const int64_t first = sf::HostFileRead(companion, &byte, 1, &got) == 0 && got == 1 ? byte : -1;
  sf::HostFileClose(companion);
  return first;
#else
  sf::FilterStream* companion = sf::FilterStreamOpenBeside(Stream(d), d.state.path);
  opened = companion != nullptr;
  if (companion == nullptr) return -2;
  const int first = sf::FilterStreamGetByte(companion);
  sf::FilterStreamCloseFile(companion);
  return first;
#endif
}

// ---- every output routine once, with arguments id * 16 + position ----

constexpr uint16_t W(int id, int k) { return static_cast<uint16_t>(id * 16 + k); }
// Gives each argument its own value, so a swapped argument or a wrong routine shows up in the
// recording. Positions stay below 16, which keeps the ranges of neighbouring ids apart: D(7, 3) is
// 115 and D(8, 1) would be 129.
constexpr int32_t D(int id, int k) { return id * 16 + k; }

void CallEveryRoutine(const sf::Output& o) {
  static const SoTabStop tab{};
  static const SoValueCell cell{};
  static const SoTextCellInfo textInfo{};
  static const SoColumnInfo column{};
  static const SoFieldInfo field{};
  // Not const like its neighbours, because the index block routines take a block they can change.
  static SoIndexBlock block{};
  static const SoBitmapHeader bitmap{};
  static const SoVectorHeader vector{};
  static const SoCellFormat cellFormat{};
  static const SoGraphicRef graphic{};
  static const SoPosition position{};
  static const SoSheetInfo sheet{};
  static const SoDocProperty property{};
  static const char text[] = "x";

  o.EmitChar(W(1, 1));
  o.EmitClassChar(W(2, 1), W(2, 2));
  o.EmitSpecial(W(3, 1), W(3, 2));
  o.SetCharAttr(W(4, 1), W(4, 2));
  o.SetFontHeight(W(5, 1));
  o.SetParaAlign(W(6, 1));
  o.SetParaIndents(D(7, 1), D(7, 2), D(7, 3));
  o.BeginTabStops();
  o.EndTabStops();
  o.DefineTabStop(tab);
  o.SetMargins(D(11, 1), D(11, 2));
  o.SetSubdocType(W(12, 1), W(12, 2));
  // The answer is ignored here, so a host that asks to stop still sees the remaining routines.
  o.Break(W(13, 1), static_cast<uint32_t>(D(13, 2)));
  o.EmitCell(cell);
  // Pointers and structures use up a position too: the cell info is 1 and the text is 3, so the
  // numbers are W(15, 2) = 242 and W(15, 4) = 244.
  o.EmitCellText(textInfo, W(15, 2), text, W(15, 4));
  o.EmitCellTextMore(W(16, 1), text, W(16, 3));
  o.EmitField(text);
  o.EmitFieldText(text, W(18, 2), W(18, 3));
  o.EmitFieldTextMore(text, W(19, 2), W(19, 3));
  o.BeginColumns();
  o.BeginFields();
  o.DefineColumn(column);
  o.DefineField(field);
  o.EndColumns();
  o.EndFields();
  o.SetSectionType(W(26, 1));
  o.SetSectionName(text);
  o.SetDateBase(static_cast<uint32_t>(D(28, 1)), W(28, 2));
  o.ReportError(W(29, 1));
  uint16_t first = 0;
  uint16_t last = 0;
  o.GetColumnRange(first, last);
  o.StoreIndexBlock(block);
  o.LoadIndexBlock(W(35, 1), block);
  o.DefineBitmap(bitmap);
  o.BeginPalette();
  o.DefinePaletteEntry(W(38, 1), W(38, 2), W(38, 3));
  o.EndPalette();
  o.EmitScanLines(text);
  o.BeginFontTable();
  o.DefineFont(static_cast<uint32_t>(D(42, 1)), W(42, 2), text);
  o.EndFontTable();
  o.SelectFont(static_cast<uint32_t>(D(44, 1)));
  o.SelectFontByName(W(45, 1), text);
  o.SetParaSpacing(W(46, 1), D(46, 2), D(46, 3), D(46, 4));
  o.EmitArchiveField(W(47, 1), W(47, 2), text);
  o.BeginArchiveInfo();
  o.EndArchiveInfo();
  o.DefineVector(vector);
  o.DrawObject(W(52, 1), W(52, 2), text);
  o.SetDrawAttr(W(53, 1), W(53, 2), text);
  o.BeginTable();
  o.EndTable();
  o.DefineRow(D(56, 1), W(56, 2), W(56, 3), W(56, 4), W(56, 5), W(56, 6));
  o.DefineCell(cellFormat);
  o.EmbedGraphic(graphic);
  o.MovePosition(position);
  o.DrawRule(position, static_cast<uint32_t>(D(60, 2)), W(60, 3), D(60, 4), D(60, 5));
  o.SetSheetInfo(sheet);
  o.BeginDocProperty(D(62, 3), property);
  o.EndDocProperty();
}

}  // namespace

namespace {

int16_t ProbeTraits::Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
  // Refused before anything is allocated, so this path has nothing to undo.
  if (fileId == probe::kRefusedFileId) return SF_OPEN_BADID;
#if PROBE_MODE == 1
  d.state.own = sf::FilterStreamCreate(d.file());
  if (d.state.own == nullptr) return SF_OPEN_NOMEMORY;
#endif
  d.state.fileId = fileId;
  if (path != nullptr) {
    const size_t n = std::strlen(path);
    // Leaves room for the terminator: of a 400-character path the first 299 are kept and the zero
    // goes to index 299.
    const size_t keep = n < sizeof d.state.path - 1 ? n : sizeof d.state.path - 1;
    std::memcpy(d.state.path, path, keep);
    d.state.path[keep] = '\0';
  }
  // The caller may pass no info block, and the open must succeed all the same.
  if (info != nullptr) {
    info->fileClass = FILECLASS_SPREADSHEET;
    info->charSet = CHARSET_ANSI;
    // Six bytes: the five letters and the terminator.
    std::memcpy(info->typeName, "Probe", 6);
  }
  return 0;
}

// Returns 0 for a command it carried out and -1 for an unknown one. Both that case and kCmdNone
// leave before the results are stored, so the SaveData keeps its earlier values.
int16_t ProbeTraits::Read(Doc& d) {
  ProbeSave& s = d.save;
  const uint16_t command = s.command;
  const uint16_t arg = s.arg;
  const uint32_t count = s.count;
  const int32_t offset = s.offset;
  int64_t result = 0;
  int64_t result2 = 0;
  switch (command) {
    case probe::kCmdNone:
      return 0;
    case probe::kCmdOutputAll:
      CallEveryRoutine(d.out);
      break;
    case probe::kCmdSlot: {
      const auto* inst = SfFrame::Lookup(d.handle);
      // The bound follows the build: with 63 slots, index 63 gives -1 instead of reading past the
      // table; with 64 it gives the last entry.
      if (arg < ProbeTraits::kSlots) {
        result = static_cast<int64_t>(reinterpret_cast<uintptr_t>(inst->table[arg]));
      } else {
        result = -1;
      }
      result2 = ProbeTraits::kSlots;
      break;
    }
    case probe::kCmdReadBytes: {
      for (uint32_t i = 0; i < count; ++i) {
        const int c = ReadByte(d);
        // Reading goes on after the end, so this counts every failed read: 2049 reads of a
        // 2048-byte file give 1.
        if (c < 0) ++result;
        // An end mark is emitted too, as 0xFFFF, which no data byte can equal. A nonzero argument
        // turns the output off and leaves just the count and the position.
        if (arg == 0) d.out.EmitChar(static_cast<uint16_t>(c));
      }
      result2 = Tell(d);
      break;
    }
    case probe::kCmdSeek:
      result = Seek(d, offset, arg);
      // Taken even after a failed seek, so the host can see where the stream stands then.
      result2 = Tell(d);
      break;
    case probe::kCmdTell:
      result = Tell(d);
      break;
    case probe::kCmdBreak:
      for (uint32_t i = 0; i < count; ++i) {
        // Counts before asking, so the call that stops the loop is included: a stop on the third
        // call gives 3, and no stop gives count.
        ++result;
        if (d.out.Break(arg, static_cast<uint32_t>(offset))) break;
      }
      break;
    case probe::kCmdBreakAnswer:
      result = d.out.BreakAnswer(arg, static_cast<uint32_t>(offset));
      break;
    case probe::kCmdColumnRange: {
      // Two different fill values, so the host can tell outputs that were never written from real
      // ones, and first from last.
      uint16_t first = 0xAAAA;
      uint16_t last = 0xBBBB;
      d.out.GetColumnRange(first, last);
      result = first;
      result2 = last;
      break;
    }
    case probe::kCmdIndexBlock: {
      SoIndexBlock block{};
      result = d.out.LoadIndexBlock(arg, block);
      // Stores the same block the load was given, so whatever the load put into it goes back to
      // the host.
      result2 = d.out.StoreIndexBlock(block);
      break;
    }
    case probe::kCmdOpenBeside:
      // result2 is passed by reference and receives the opened flag.
      result = OpenBesideAndReadFirst(d, result2);
      break;
    case probe::kCmdGetLong:
#if PROBE_GETLONG == 1
      result = GETLONG(arg);
#elif PROBE_GETLONG == 2
      result = GETLONG(arg, count);
#else
      result = -1;
#endif
      break;
    default:
      return -1;
  }
  // Written once the command is finished; the host reads them from the SaveData after this call
  // returns.
  s.result = result;
  s.result2 = result2;
  return 0;
}

}  // namespace
