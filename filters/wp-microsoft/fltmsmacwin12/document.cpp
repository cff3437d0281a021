// Opening a document: the variant, the header, the style sheet, the piece
// table and the first run pages; tell, seek and close.
#include <algorithm>
#include <cstring>

#include "macwin12.hpp"
#include "sf/openinfo.hpp"

namespace macwin12 {

namespace {

// Header offsets of one family of variants.
struct Offsets {
  // Each value is a byte offset in the header. textStart, mainLength and settings lead to a lone
  // 32-bit value, the others to a 32-bit position followed by its 16-bit length.
  uint16_t textStart, mainLength, style, font, charBin, paraBin, section, settings, summary, piece;
};
// Works as "not in this variant" because no field listed below starts at offset 0.
constexpr uint16_t kNone = 0;
constexpr Offsets kWin1Offsets = {24, 52, 94, 178, 160, 166, kNone, kNone, 268, 274};
constexpr Offsets kWin2Offsets = {24, 52, 94, 178, 160, 166, 124, 274, 280, 286};
constexpr Offsets kMacOffsets = {20, 36, 70, 194, 118, 124, kNone, kNone, 212, 172};

// A position and its 16-bit length.
void ReadPair(wordcommon::Source& src, uint16_t at, uint32_t& pos, uint32_t& len) {
  src.Seek(at);
  pos = src.Dword();
  len = src.Word();
}

// Needs the variant, the byte order and the source's base settled first, since every read and
// every test against dataEnd below depends on them.
void ReadHeader(State& s) {
  wordcommon::Source& src = s.src;
  const Offsets& o = s.variant == kWin1 ? kWin1Offsets : s.variant == kWin2 ? kWin2Offsets : kMacOffsets;
  Header& h = s.h;
  src.Seek(o.textStart);
  h.textStart = src.Dword();
  src.Seek(o.mainLength);
  h.mainLength = src.Dword();
  ReadPair(src, o.style, h.stylePos, h.styleLen);
  ReadPair(src, o.font, h.fontPos, h.fontLen);
  ReadPair(src, o.charBin, h.charBinPos, h.charBinLen);
  ReadPair(src, o.paraBin, h.paraBinPos, h.paraBinLen);
  if (o.section != kNone) ReadPair(src, o.section, h.sectionPos, h.sectionLen);
  if (o.settings != kNone) {
    src.Seek(o.settings);
    h.settingsPos = src.Dword();
  }
  if (s.variant != kMac4) ReadPair(src, o.summary, h.summaryPos, h.summaryLen);
  ReadPair(src, o.piece, h.piecePos, h.pieceLen);
  // A text that starts beyond the data is empty; one that runs past it ends there.
  if (h.textStart >= src.dataEnd) h.mainLength = 0;
  // Tables beyond the data are absent.
  auto absent = [&](uint32_t pos, uint32_t& len) {
    // Only the length goes to 0; the position keeps its value, so later code has to test the
    // length before it uses a table.
    if (pos >= src.dataEnd) len = 0;
  };
  absent(h.stylePos, h.styleLen);
  absent(h.fontPos, h.fontLen);
  absent(h.charBinPos, h.charBinLen);
  absent(h.paraBinPos, h.paraBinLen);
  absent(h.sectionPos, h.sectionLen);
  absent(h.summaryPos, h.summaryLen);
}

void ReadSections(State& s) {
  if (s.variant != kWin2) return;
  wordcommon::Source& src = s.src;
  // A table of n entries takes 10n + 4 bytes, so 24 bytes hold 2. A length that passes here also
  // means the table starts inside the data, because ReadHeader zeroes it otherwise, and the
  // subtraction below cannot wrap.
  if (s.h.sectionLen < 4) return;
  const uint32_t count = (s.h.sectionLen - 4) / 10;
  s.sectionEntries = static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFE));
  // Only the entries the data holds.
  const uint32_t room = src.dataEnd - s.h.sectionPos >= 4 ? (src.dataEnd - s.h.sectionPos - 4) / 10 : 0;
  // With a length of 24 but only 14 bytes of data left, count is 2 and room is 1: sectionEntries
  // stays 2 while sectionCount becomes 1.
  s.sectionCount = static_cast<uint16_t>(std::min<uint32_t>({count, room, 0xFFFE}));
  if (s.h.settingsPos != 0 && s.h.settingsPos < src.dataEnd) {
    src.Seek(s.h.settingsPos + 10);
    const auto width = static_cast<int16_t>(src.Word());
    // Read as signed, so a stored 0 or anything from 0x8000 up falls back to 720.
    s.defaultTab = width > 0 ? width : int16_t{720};
  }
}

int16_t OpenDocument(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  // Cleared before the first return, so that the Close which follows a refusal sees only what this
  // call has created.
  s = State{};
  d.save = Save{};
  const sf::FileType* row = nullptr;
  for (const sf::FileType& r : kFileTypes) {
    if (r.id == fileId) row = &r;
  }
  if (row == nullptr) return -1;
  s.row = static_cast<uint8_t>(row - kFileTypes);
  s.variant = kRowVariants[s.row];
  // The low bit of the variant's value separates Windows from Macintosh, so new variants must keep
  // odd values for Windows.
  s.windows = (s.variant & 1) != 0;
  if (info != nullptr) info->fileClass = FILECLASS_WORDPROCESSOR;

  sf::FilterStream* fs = sf::FilterStreamCreate(d.file());
  if (fs == nullptr) return SF_OPEN_NOMEMORY;
  s.src.fs = fs;
  s.src.file = d.file();
  // Has to precede the first Word or Dword: Windows documents are read low byte first, Macintosh
  // ones high byte first.
  s.src.bigEndian = !s.windows;
  s.fmt.bigEndian = !s.windows;
  s.fmt.paraEntrySize = 1;

  sf::FillOpenInfo(info, *row);
  s.defaultTab = 720;
  d.save.section = 1;

  wordcommon::Source& src = s.src;
  if (!src.Measure()) return -2;
  if (s.windows) {
    src.Seek(11);
    if ((src.Word() & 1) != 0) return -4;
  } else {
    src.Seek(0);
    // A Macintosh document that does not begin with this word is taken to start 128 bytes further
    // on, and is measured again from there.
    if (src.Word() != 0xFE37) {
      src.base = 128;
      src.Measure();
    }
  }
  ReadHeader(s);
  s.onePiece = s.h.pieceLen == 0;
  // A document without a style sheet is refused with -2; any other nonzero result of
  // ReadStyleSheet is passed on unchanged.
  const int16_t styles = s.h.styleLen != 0 ? ReadStyleSheet(d) : int16_t{-2};
  if (styles != 0) return styles;
  ReadSections(s);
  ResolveNormalStyle(d);

  SetBinTable(src, s.h.charBinPos, s.h.charBinLen, s.charBins);
  SetBinTable(src, s.h.paraBinPos, s.h.paraBinLen, s.paraBins);
  // Without a piece table the text is one stretch from textStart and the run pages start at each
  // bin table's first page. With one, the first pages come from the bin windows, which must be
  // filled before page[0] is read.
  if (s.onePiece) {
    s.charRuns.wanted = s.charBins.firstPage;
    s.paraRuns.wanted = s.paraBins.firstPage;
    wordcommon::OnePiece(s.h.textStart, s.h.mainLength, s.src.dataEnd, s.pieces, s.window);
    d.save.bufferPos = s.h.textStart;
  } else {
    FillBinWindow(src, s.charBins, 0);
    FillBinWindow(src, s.paraBins, 0);
    s.charRuns.wanted = s.charBins.window.page[0];
    s.paraRuns.wanted = s.paraBins.window.page[0];
    const int16_t walked = ReadPieceArea(src, s.fmt, s.h.piecePos, s.h.pieceLen, s.h.mainLength, s.pieces);
    if (walked != 0) return walked;
    LoadPieceWindow(src, s.pieces, 0, s.window);
    d.save.bufferPos = s.window.count > 0 ? s.window.e[0].filePos : 0;
  }
  // The save starts with the same first pages, so a Seek to it before any Tell asks for them
  // again.
  d.save.paraPage = s.paraRuns.wanted;
  d.save.charPage = s.charRuns.wanted;
  return 0;
}

}  // namespace

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  const int16_t result = OpenDocument(d, fileId, info);
  // A refused document gets no close: nothing stays allocated.
  if (result != 0) Close(d);
  return result;
}

// Open also calls this after a failure part of the way, so it must cope with a document whose
// stream was never created.
void Close(Doc& d) {
  FreeStyleSheet(d);
  FreeSentPictures(d);
  if (d.state.src.fs != nullptr) {
    sf::FilterStreamDestroy(d.state.src.fs);
    d.state.src.fs = nullptr;
  }
}

namespace {
// A page in memory is named by its own number; until one is held, the page still to be fetched
// stands for it.
uint16_t PageInUse(const wordcommon::RunPageCache& c) { return c.held ? c.loaded : c.wanted; }
}  // namespace

int16_t Tell(Doc& d) {
  d.save.charPage = PageInUse(d.state.charRuns);
  d.save.paraPage = PageInUse(d.state.paraRuns);
  return 0;
}

// Only names the pages wanted; nothing is read here.
int16_t Seek(Doc& d) {
  d.state.charRuns.wanted = d.save.charPage;
  d.state.paraRuns.wanted = d.save.paraPage;
  return 0;
}

}  // namespace macwin12
