// Opening a document (plain or inside a compound file): the header, the
// piece table and the first run pages; the font table; tell, seek, close.
#include <algorithm>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

constexpr char kStreamName[] = "WordDocument";

// A 32-bit position and its 32-bit length.
void ReadPair(wordcommon::Source& src, uint16_t at, uint32_t& pos, uint32_t& len) {
  src.Seek(at);
  pos = src.Dword();
  len = src.Dword();
}

void ReadHeader(State& s) {
  wordcommon::Source& src = s.src;
  Header& h = s.h;
  src.Seek(24);
  h.textStart = src.Dword();
  src.Seek(52);
  h.mainLength = src.Dword();
  ReadPair(src, 96, h.stylePos, h.styleLen);
  ReadPair(src, 136, h.sectionPos, h.sectionLen);
  ReadPair(src, 184, h.charBinPos, h.charBinLen);
  ReadPair(src, 192, h.paraBinPos, h.paraBinLen);
  ReadPair(src, 208, h.fontPos, h.fontLen);
  ReadPair(src, 336, h.settingsPos, h.settingsLen);
  ReadPair(src, 344, h.summaryPos, h.summaryLen);
  ReadPair(src, 352, h.piecePos, h.pieceLen);
  if (h.textStart >= src.dataEnd) h.mainLength = 0;
  auto absent = [&](uint32_t pos, uint32_t& len) {
    if (pos >= src.dataEnd) len = 0;
  };
  absent(h.stylePos, h.styleLen);
  absent(h.fontPos, h.fontLen);
  absent(h.charBinPos, h.charBinLen);
  absent(h.paraBinPos, h.paraBinLen);
  absent(h.sectionPos, h.sectionLen);
  absent(h.summaryPos, h.summaryLen);
  absent(h.settingsPos, h.settingsLen);
  if (h.settingsLen > 10) {
    src.Seek(h.settingsPos + 10);
    const auto width = static_cast<int16_t>(src.Word());
    s.defaultTab = width > 0 ? width : int16_t{720};
  }
}

// The FilterStream over the document or over its "WordDocument" stream;
// 0, -5 when the stream is not there, or SF_OPEN_NOMEMORY.
int16_t OpenStream(Doc& d) {
  State& s = d.state;
  HostFile* file = d.file();
  s.document = file;
  HostFile* over = file;
  if (file->query(file, HOSTQUERY_COMPOUND, 0) == 0) {
    HostOpenSpec spec{};
    spec.parent = file;
    std::memcpy(spec.name, kStreamName, sizeof kStreamName);
    HostFile* stream = nullptr;
    if (file->open(&stream, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ) != 0 || stream == nullptr) return -5;
    s.stream = stream;
    over = stream;
  }
  s.src.fs = sf::FilterStreamCreate(over);
  if (s.src.fs == nullptr) return SF_OPEN_NOMEMORY;
  s.src.file = over;
  return 0;
}

// The piece-table area in memory when it holds modifier lists (they are
// applied at every run of their pieces' text): 0 or SF_OPEN_NOMEMORY. An
// area larger than a block is read from the document as it is needed.
int16_t HoldPieceArea(State& s) {
  if (s.pieces.lists == 0 || s.h.piecePos >= s.src.dataEnd) return 0;
  const uint32_t length = std::min(s.h.pieceLen, s.src.dataEnd - s.h.piecePos);
  if (length > SF_GLOBAL_MAXBYTES) return 0;
  void* block = nullptr;
  if (sf::AllocLockedBlock(length, &s.areaHandle, &block, &s.areaExists) != 0) return SF_OPEN_NOMEMORY;
  s.area = static_cast<uint8_t*>(block);
  uint32_t at = 0;
  while (at < length) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(length - at, 0x8000));
    const uint16_t got = s.src.ReadRaw(s.h.piecePos + at, s.area + at, n);
    at += got;
    if (got < n) break;
  }
  s.areaLength = at;
  return 0;
}

int16_t OpenDocument(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  const int16_t opened = OpenStream(d);
  if (opened != 0) return opened;
  s.fmt.pieceLength32 = true;
  s.fmt.paraEntrySize = 7;
  s.fmt.onePieceBinWindows = true;
  s.fmt.anyByteIsModifierList = true;
  wordcommon::Source& src = s.src;
  if (!src.Measure()) return -2;

  src.Seek(18);
  s.madeOnWindows = src.Byte() == 0;
  src.Seek(20);
  const uint16_t charSet = src.Word() == 256 ? uint16_t{CHARSET_MAC} : uint16_t{CHARSET_ANSI};
  // Both types (WordPad's too) report the Word 6 name.
  static_cast<void>(fileId);
  sf::FillOpenInfo(info, kFileTypes[0], charSet);
  if (info != nullptr) info->fileClass = FILECLASS_WORDPROCESSOR;

  // A plain file is a Word 6 document only with the document's own first
  // word: without it the format number alone would claim files of other
  // kinds (a UTF-16 text "h" has 104 there).
  src.Seek(0);
  const uint16_t magic = src.Word();
  if (s.stream == nullptr && magic != 0xA5DC) return -7;
  s.h.format = src.Word();
  if (s.h.format < 101 || s.h.format > 104) return -7;
  src.Seek(11);
  if ((src.Byte() & 1) != 0) return -4;
  ReadHeader(s);
  s.onePiece = s.h.pieceLen == 0;

  const int16_t styles = ReadStyleSheet(d);
  if (styles != 0) return styles;
  ReadSectionTable(d);

  SetBinTable(src, s.h.charBinPos, s.h.charBinLen, s.charBins);
  SetBinTable(src, s.h.paraBinPos, s.h.paraBinLen, s.paraBins);
  if (s.onePiece) {
    wordcommon::OnePiece(s.h.textStart, s.h.mainLength, s.src.dataEnd, s.pieces, s.window);
  } else {
    const int16_t walked = ReadPieceArea(src, s.fmt, s.h.piecePos, s.h.pieceLen, s.h.mainLength, s.pieces);
    if (walked != 0) return walked;
    const int16_t held = HoldPieceArea(s);
    if (held != 0) return held;
    LoadPieceWindow(src, s.pieces, 0, s.window);
  }
  d.save.bufferPos = s.window.count > 0 ? s.window.e[0].filePos : 0;
  s.charRuns.wanted = FindBinPage(src, s.charBins, d.save.bufferPos);
  s.paraRuns.wanted = FindBinPage(src, s.paraBins, d.save.bufferPos);
  d.save.charPage = s.charRuns.wanted;
  d.save.paraPage = s.paraRuns.wanted;
  ResolveStyle(d, 0);
  return 0;
}

uint16_t PageInUse(const wordcommon::RunPageCache& c) { return c.held ? c.loaded : c.wanted; }

}  // namespace

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  const int16_t result = OpenDocument(d, fileId, info);
  // A refused document gets no close: nothing stays open.
  if (result != 0) Close(d);
  return result;
}

void Close(Doc& d) {
  State& s = d.state;
  FreeStyleSheet(d);
  if (s.areaExists != 0) {
    GlobalUnlock(s.areaHandle);
    GlobalFree(s.areaHandle);
    s.areaExists = 0;
    s.area = nullptr;
  }
  if (s.src.fs != nullptr) {
    sf::FilterStreamDestroy(s.src.fs);
    s.src.fs = nullptr;
  }
  if (s.stream != nullptr) {
    sf::HostFileClose(s.stream);
    s.stream = nullptr;
  }
}

int16_t Tell(Doc& d) {
  d.save.charPage = PageInUse(d.state.charRuns);
  d.save.paraPage = PageInUse(d.state.paraRuns);
  return 0;
}

int16_t Seek(Doc& d) {
  d.state.charRuns.wanted = d.save.charPage;
  d.state.paraRuns.wanted = d.save.paraPage;
  return 0;
}

// The font table: a 16-bit total length, then entries of a size byte n
// (the entry's size less one), the family, weight, character set and
// alternate-name offset, and n - 5 bytes of name. Fonts are numbered from
// 0; an entry without a name ends the table.
int16_t Section(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  d.out.SetSectionType(SO_SECTION_TEXT);
  d.out.BeginFontTable();
  if (s.h.fontLen != 0) {
    const uint32_t end = s.h.fontPos + std::min(s.h.fontLen, src.dataEnd - s.h.fontPos);
    src.Seek(s.h.fontPos + 2);
    int32_t left = static_cast<int32_t>(std::min<uint32_t>(s.h.fontLen, 0x7FFFFFFF)) - 2;
    uint32_t number = 0;
    while (left > 0 && src.Tell() < end) {
      const uint8_t n = src.Byte();
      left -= n + 1;
      if (n <= 5) break;
      src.Skip(5);
      char name[kFontNameSize + 1] = {};
      const uint32_t count = n - 5u;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t c = src.Byte();
        if (i < kFontNameSize) name[i] = static_cast<char>(c);
      }
      d.out.DefineFont(number++, SO_FAMILY_NAMEFLAG, name);
    }
  }
  d.out.EndFontTable();
  return 0;
}

}  // namespace winword6
