// Raw Group 3 fax pages: nothing but one-dimensional rows, each after an
// end-of-line code, the bits of each byte stored least significant first,
// and no header. The page's width is found by decoding its first row at
// 2432, 2048 and 1728 pixels, its height by counting the end-of-line codes.
//
// The plug-in reads the host file itself into an input block of 4608 bytes
// whose bits are reversed as they come in; the block slides on whenever
// fewer than 4096 bytes are left ahead of the next row. Per document:
//
//   Open      clears the page and the positions
//   Section   ProbeFaxPage: the width (a report when none decodes) and
//             the rows, the whole file scanned; then back to where the
//             page begins; describes the page
//   Read      DecodeFaxRow per round (a damaged row goes out as far as it
//             was decoded), a scan-line break after each, break 2 after the
//             last row (or at once on a page of no rows)
//   Tell      the block's file position; the input place and the rows
//             live in the SaveData
//   Seek      reloads the block of the saved place
#include <algorithm>
#include <array>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/ccitt.hpp"

namespace ccittg3 {

namespace {

namespace cc = sf::raster::ccitt;

constexpr uint16_t kFileId = 1505;
constexpr uint32_t kBlockBytes = 4608;
constexpr uint32_t kAhead = 4096;        // bytes a row may need ahead of it
constexpr uint32_t kProbeLimit = 1024;   // retries of a width stop here
constexpr uint32_t kRowBlockBytes = 432;  // 3456 pixels
constexpr uint16_t kWidths[] = {2432, 2048, 1728};
constexpr int kEndOfPageCodes = 6;
constexpr uint32_t kMaxRows = 0xFFFF;     // the bitmap header's limit

// The fax copy of the decoders' results.
constexpr int kNoCode = 200;
constexpr int kPastWidth = 201;
constexpr int kNoEol = -1;

#pragma pack(push, 1)
struct SaveData {
  uint32_t unused;
  uint16_t rows;           // rows delivered
  uint16_t endOfPage;      // cleared by each section
  uint32_t blockPosition;  // file position of the block's first byte, at the last tell
  uint32_t input;          // file position of the next input byte
  uint16_t bit;            // bit position in it (0 = first)
  uint32_t hostPosition;   // the host file's position at the last tell
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 22);

constexpr std::array<uint8_t, 256> MakeReversal() {
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
    t[b] = static_cast<uint8_t>(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kReversed = MakeReversal();

struct State {
  std::array<uint8_t, kBlockBytes> block{};
  uint32_t blockStart = 0;  // file position of block[0]
  uint32_t blockBytes = 0;  // bytes in the block (fewer at the file's end)
  bool loaded = false;
  uint16_t width = 1728;
  uint16_t height = 0;
  uint16_t rowBytes = 216;
  std::array<uint8_t, kRowBlockBytes> row{};
};

using Doc = sf::Doc<SaveData, State>;

HostFile* File(Doc& d) { return d.fs()->hostFile; }

// The block from a file position on, its bits reversed.
void Load(Doc& d, uint32_t at) {
  State& s = d.state;
  s.blockStart = at;
  s.blockBytes = 0;
  s.loaded = true;
  if (sf::HostFileSeek(File(d), static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return;
  uint16_t got = 0;
  sf::HostFileRead(File(d), s.block.data(), static_cast<uint16_t>(kBlockBytes), &got);
  s.blockBytes = std::min<uint32_t>(got, kBlockBytes);
  for (uint32_t i = 0; i < s.blockBytes; ++i) s.block[i] = kReversed[s.block[i]];
}

// The block holds the next input byte and, where the file has them, the
// bytes a row may need after it.
void Slide(Doc& d) {
  State& s = d.state;
  const uint32_t input = d.save.input;
  const bool full = s.blockBytes == kBlockBytes;  // the file may go on
  if (!s.loaded || input < s.blockStart || input - s.blockStart > s.blockBytes ||
      (full && s.blockStart + s.blockBytes - input < kAhead)) {
    Load(d, input);
  }
}

cc::Position Here(const Doc& d) {
  const State& s = d.state;
  return cc::Position{s.block.data(), s.blockBytes, d.save.input - s.blockStart, d.save.bit};
}

void MoveTo(Doc& d, const cc::Position& pos) {
  d.save.input = d.state.blockStart + static_cast<uint32_t>(pos.byte);
  d.save.bit = static_cast<uint16_t>(pos.bit);
}

// One row at the page's width into the row block: the next end-of-line
// code, then the row; 0, kNoCode, kPastWidth or kNoEol (no code left).
int DecodeFaxRow(Doc& d) {
  Slide(d);
  State& s = d.state;
  std::fill(s.row.begin(), s.row.begin() + s.rowBytes, uint8_t{0});
  cc::Position pos = Here(d);
  if (cc::FindCcittEol(pos) == 0) return kNoEol;
  const int r = cc::DecodeMhRow(pos, s.row.data(), s.width);
  MoveTo(d, pos);
  switch (r) {
    case cc::kNoCode: return kNoCode;
    case cc::kPastWidth: return kPastWidth;
    default: return 0;
  }
}

void SetWidth(State& s, uint16_t width) {
  s.width = width;
  s.rowBytes = static_cast<uint16_t>((width + 7) / 8);
}

// Whether a width decodes a row from the page's start, retrying after each
// failure while the input moved and is still near the start; `failed`
// counts the rows that did not decode before it (the reads deliver them
// too, as far as they decode).
bool ProbeWidth(Doc& d, uint32_t input, uint16_t bit, uint16_t width, uint32_t& failed) {
  SetWidth(d.state, width);
  d.save.input = input;
  d.save.bit = bit;
  failed = 0;
  for (;;) {
    const uint32_t before = d.save.input;
    const uint16_t beforeBit = d.save.bit;
    const int r = DecodeFaxRow(d);
    if (r == 0) return true;
    const bool moved = d.save.input != before || d.save.bit != beforeBit;
    if (r == kNoEol || !moved || d.save.input >= kProbeLimit) return false;
    ++failed;
  }
}

// Whether a bit from the position up to a byte of the block is 1.
bool OnesBefore(const cc::Position& from, size_t endByte) {
  if (from.byte >= endByte) return false;
  if ((from.data[from.byte] & (0xFFu >> from.bit)) != 0) return true;
  return std::any_of(from.data + from.byte + 1, from.data + endByte, [](uint8_t b) { return b != 0; });
}

// The rows after the first: a code after data bits ends a row, codes one
// after another (only fill bits between them) end the page at the sixth,
// and data after the last code is a last row. A code is looked for in the
// block; where the file goes on past it, the search goes on in the next
// block from 2 bytes before the end (a code may begin in them).
uint32_t CountRows(Doc& d) {
  uint32_t rows = 1;
  int codes = 0;
  bool data = false;  // since the last code
  while (rows < kMaxRows) {
    Slide(d);
    const State& s = d.state;
    cc::Position pos = Here(d);
    bool passed = false;
    if (cc::FindCcittEol(pos, &passed) == 0) {
      if (s.blockBytes == kBlockBytes) {
        const size_t resume = kBlockBytes - 2;
        data = data || OnesBefore(pos, resume);
        MoveTo(d, cc::Position{pos.data, pos.size, std::max(pos.byte, resume), pos.byte >= resume ? pos.bit : 0});
        Load(d, d.save.input);
        continue;
      }
      return data || OnesBefore(pos, s.blockBytes) ? rows + 1 : rows;
    }
    MoveTo(d, pos);
    if (data || passed) {
      ++rows;
      codes = 1;
      data = false;
    } else if (++codes == kEndOfPageCodes) {
      break;
    }
  }
  return rows;
}

void ProbeFaxPage(Doc& d) {
  State& s = d.state;
  const uint32_t blockAt = s.loaded ? s.blockStart : 0;
  Load(d, blockAt);
  const uint32_t input = d.save.input;
  const uint16_t bit = d.save.bit;
  s.height = 0;
  for (const uint16_t width : kWidths) {
    uint32_t failed = 0;
    if (ProbeWidth(d, input, bit, width, failed)) {
      s.height = static_cast<uint16_t>(std::min(failed + CountRows(d), kMaxRows));
      break;
    }
  }
  d.save.input = input;
  d.save.bit = bit;
  Load(d, blockAt);
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 22;
  static constexpr uint16_t kPrivateDataSize = 316;
  static constexpr uint16_t kValue3 = 443;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_BITMAP, "CCITT Group 3"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:41:33";
  using SaveData = ccittg3::SaveData;
  using SectionData = sf::NoSectionData;
  using State = ccittg3::State;
  using Doc = ccittg3::Doc;

  // Any FileId: the page has no signature to check.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    std::memset(&d.save, 0, sizeof d.save);
    d.state = State{};
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(kFileId), CHARSET_ANSI);
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.save.rows = 0;
    d.save.endOfPage = 0;
    ProbeFaxPage(d);
    State& s = d.state;
    // No width decoded a row: described with no rows.
    if (s.height == 0) d.out.ReportError(SO_ERROR_BADDATA);
    d.out.SetSectionType(SO_SECTION_BITMAP);
    SoBitmapHeader h{};
    h.size = sizeof h;
    h.flags = SO_BITMAP_MONO | SO_BITMAP_MINISWHITE;
    h.width = s.width;
    h.height = s.height;
    h.bandWidth = s.width;
    h.linesPerBand = 1;
    h.bitsPerPixel = 1;
    h.one = 1;
    d.out.DefineBitmap(h);
    return 0;
  }

  static int16_t Read(Doc& d) {
    State& s = d.state;
    while (d.save.endOfPage == 0 && d.save.rows < s.height) {
      DecodeFaxRow(d);  // a damaged row goes out as far as it was decoded
      ++d.save.rows;
      d.out.EmitScanLines(s.row.data());
      if (d.save.rows == s.height) break;
      if (d.out.Break(SO_BREAK_SCANLINE)) return 0;
    }
    d.save.endOfPage = 1;
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }

  static int16_t Tell(Doc& d) {
    d.save.blockPosition = d.state.blockStart;
    d.save.hostPosition = sf::HostFileTell(File(d));
    return 0;
  }

  static int16_t Seek(Doc& d) {
    State& s = d.state;
    if (!s.loaded || d.save.blockPosition != s.blockStart) Load(d, d.save.blockPosition);
    sf::HostFileSeek(File(d), static_cast<int32_t>(d.save.hostPosition), HOSTSEEK_SET);
    return 0;
  }
};

}  // namespace ccittg3

SF_DEFINE_FILTER(ccittg3::Traits)
