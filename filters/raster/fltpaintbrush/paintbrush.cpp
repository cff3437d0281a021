// PCX images, DCX files of PCX pages (one bitmap section a page) and the
// screen snapshots a word processor keeps (uncompressed planes behind a
// short "SS" header).
//
// The plug-in reads through the frame's FilterStream. Each page's rows are
// decoded plane after plane into the plane buffer and merged into packed
// pixels for delivery; pictures without a colour table get a fixed one.
//
//   Open      keeps the FileId and, for the listed types, checks the first
//             page (LoadPage): a picture that cannot be delivered is
//             refused at once
//   Section   LoadPage (the page to read, when another is loaded: its
//             header, checks, buffers), then the description and the
//             colour table; the stream stands at the page's first row
//   Read      DecodeRow, BuildRow, the row, break 8; after the last row of
//             a page the page to read moves on: break 3 while more pages
//             are known, else 2
//   Tell/Seek the stream position, the rows delivered and the page to
//             read; a seek loads that page's header first when needed. A
//             place with no row of its page delivered is the page's first
//             row, wherever the stream stood when it was taken.
//
// A DCX page table is read one page at a time: a page whose successor's
// offset is not 0 makes one more page known.
#include <algorithm>
#include <array>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/locked_block.hpp"
#include "sf/raster/truncation.hpp"
#include "sf/readers.hpp"

namespace paintbrush {

namespace {

constexpr uint16_t kPcx = 1502;
constexpr uint16_t kSnapshot = 5002;
constexpr uint16_t kDcx = 1539;

// A DCX page table holds at most this many offsets (4 bytes of identifier,
// then the table, in the first 4096 bytes).
constexpr uint16_t kMaxPages = 1023;
constexpr uint32_t kMaxPlanes = 4;
constexpr uint32_t kPcxHeader = 128;
constexpr uint32_t kSnapshotHeader = 18;

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;  // the stream position
  uint16_t rows;      // scan lines delivered of the current page
  uint16_t page;      // the page to read, from 0
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 8);

// Where a page's colours come from.
enum class Colours : uint8_t {
  None,      // no entries
  Fixed16,   // the fixed 16-colour table
  Header,    // the header's 16 entries
  Trailing,  // the 256 entries after the page's pixel data, behind byte 12
  Fixed8,    // the fixed 8-colour table of 1-bit 3-plane pictures
  Fixed256,  // the fixed 256-colour table of 8-bit snapshots
};

struct PageHeader {
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bitsPerPlane = 0;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t xDpi = 0, yDpi = 0;
  uint8_t planes = 0;
  uint16_t bytesPerLine = 0;
  uint16_t paletteKind = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct State {
  uint16_t fileId = 0;
  int32_t loadedPage = -1;  // the page whose header is loaded
  uint16_t pageCount = 1;   // pages known so far
  uint32_t pageOffset = 0;
  uint32_t nextOffset = 0;  // the page after this one; the file size once the 256 colours were looked up
  uint64_t fileSize = 0;
  PageHeader page;
  uint32_t total = 0;  // delivered bits per pixel
  Colours colours = Colours::None;
  bool snapshot = false;
  uint32_t rowBytes = 0;    // delivered bytes per row
  uint32_t planeBytes = 0;  // planes x bytes per plane line
  sf::raster::LockedBlock planeBuffer;
  sf::raster::LockedBlock merged;
  SoBitmapHeader header{};
};

using Doc = sf::Doc<SaveData, State>;
using sf::FilterStream;

// ---- pages ----

void FreeBuffers(State& st) {
  st.planeBuffer.Free();
  st.merged.Free();
}

bool SeekTo(FilterStream* fs, uint64_t position) {
  return position <= 0x7FFFFFFF && sf::FilterStreamSeek(fs, static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

int ReadByte(FilterStream* fs) { return sf::FilterStreamGetByte(fs); }

uint16_t Word(FilterStream* fs) { return sf::GetInstanceWordLittleEndian(fs); }

// Bits per pixel as delivered: the bits of every plane together, 2 and 3
// widened to 4, 5 to 7 to 8, 16 to 24.
constexpr uint32_t DeliveredBits(uint32_t bits) {
  if (bits == 2 || bits == 3) return 4;
  if (bits >= 5 && bits <= 7) return 8;
  if (bits == 16) return 24;
  return bits;
}

// The forms the rows can be built in: the rest (no bits, 9 to 15 or above
// 24 bits, more planes than there are plane pointers, or 24 bits other than
// three planes of 8 or one of 16) is refused.
bool Deliverable(const PageHeader& p, uint32_t total) {
  if (p.planes == 0 || p.planes > kMaxPlanes || p.bitsPerPlane == 0) return false;
  if (total == 24) return (p.bitsPerPlane == 8 && p.planes == 3) || (p.bitsPerPlane == 16 && p.planes == 1);
  return total == 1 || total == 4 || total == 8;
}

Colours ColoursOf(const State& st) {
  const PageHeader& p = st.page;
  if (p.bitsPerPlane == 1 && p.planes == 3) return Colours::Fixed8;
  if (!st.snapshot) {
    if (p.version == 3) return Colours::Fixed16;
    return st.total == 8 ? Colours::Trailing : Colours::Header;
  }
  if (p.bitsPerPlane == 1 && p.planes == 4) return Colours::Fixed16;
  return st.total == 8 ? Colours::Fixed256 : Colours::None;
}

// The header of the page to read: 0, -1 when it is not a page this plug-in
// reads, -6 when its buffers cannot be had.
int16_t LoadPage(Doc& d) {
  State& st = d.state;
  FilterStream* fs = d.fs();
  const uint16_t page = d.save.page;
  FreeBuffers(st);
  st.loadedPage = -1;
  st.pageOffset = 0;
  st.nextOffset = 0;
  if (st.fileId == kDcx) {
    if (page >= kMaxPages || !SeekTo(fs, 4u * (page + 1u))) return -1;
    st.pageOffset = sf::GetInstanceDwordLittleEndian(fs);
    st.nextOffset = page + 1u < kMaxPages ? sf::GetInstanceDwordLittleEndian(fs) : 0;
    if (sf::FilterStreamTell(fs) > st.fileSize) st.nextOffset = 0;  // the table ran out
    if (st.nextOffset != 0 && page + 1u >= st.pageCount) st.pageCount = static_cast<uint16_t>(page + 2u);
    if (page + 1u > st.pageCount) st.pageCount = static_cast<uint16_t>(page + 1u);
    if (!SeekTo(fs, st.pageOffset)) return -1;
  } else if (!SeekTo(fs, 0)) {
    return -1;
  }

  PageHeader& p = st.page;
  p = PageHeader{};
  st.snapshot = st.fileId == kSnapshot;
  if (st.fileId == kPcx || st.fileId == kDcx) {
    if (ReadByte(fs) != 10) return -1;
    p.version = static_cast<uint8_t>(ReadByte(fs));
    p.encoding = static_cast<uint8_t>(ReadByte(fs));
    p.bitsPerPlane = static_cast<uint8_t>(ReadByte(fs));
    p.xMin = Word(fs);
    p.yMin = Word(fs);
    p.xMax = Word(fs);
    p.yMax = Word(fs);
    p.xDpi = Word(fs);
    p.yDpi = Word(fs);
    if (!SeekTo(fs, uint64_t{st.pageOffset} + 65)) return -1;
    p.planes = static_cast<uint8_t>(ReadByte(fs));
    p.bytesPerLine = Word(fs);
    p.paletteKind = Word(fs);
    if (!SeekTo(fs, uint64_t{st.pageOffset} + kPcxHeader)) return -1;
    p.width = int32_t{p.xMax} - p.xMin + 1;
    p.height = int32_t{p.yMax} - p.yMin + 1;
  } else if (st.snapshot) {
    if (ReadByte(fs) != 'S' || ReadByte(fs) != 'S') return -1;
    p.width = Word(fs);
    p.height = Word(fs);
    p.bytesPerLine = Word(fs);
    p.bitsPerPlane = static_cast<uint8_t>(ReadByte(fs));
    p.planes = static_cast<uint8_t>(ReadByte(fs));
    sf::SkipStreamBytes(fs, 8);
  } else {
    return -1;
  }

  st.total = DeliveredBits(uint32_t{p.bitsPerPlane} * p.planes);
  if (!Deliverable(p, st.total)) return -1;
  if (p.width <= 0 || p.height <= 0 || p.width > 0xFFFF || p.height > 0xFFFF) return -1;
  if (uint64_t{p.bytesPerLine} * 8 < uint64_t(p.width) * p.bitsPerPlane) return -1;

  SoBitmapHeader& h = st.header;
  h = SoBitmapHeader{};
  st.colours = Colours::None;
  if (st.total == 1) {
    h.flags = SO_BITMAP_MONO;
  } else if (st.total == 24) {
    h.flags = SO_BITMAP_RGB;
  } else if (!st.snapshot && p.paletteKind == 2) {
    h.flags = SO_BITMAP_GRAY;
  } else {
    h.flags = SO_BITMAP_PALETTE;
    st.colours = ColoursOf(st);
  }
  h.size = sizeof h;
  h.width = static_cast<uint16_t>(p.width);
  h.height = static_cast<uint16_t>(p.height);
  h.bandWidth = h.width;
  h.linesPerBand = 1;
  h.bitsPerPixel = static_cast<uint16_t>(st.total);
  h.one = 1;
  st.rowBytes = (static_cast<uint32_t>(p.width) * st.total + 7) / 8;

  // One byte more than the planes, so that a pixel's bits can be taken
  // two bytes at a time up to the last; the merged row has room for a
  // whole group of pixels past the width.
  st.planeBytes = uint32_t{p.planes} * p.bytesPerLine;
  if (!st.planeBuffer.Allocate(st.planeBytes + 1)) return SF_OPEN_NOMEMORY;
  const bool merges = p.planes > 1 || st.total == 24 || st.total != p.bitsPerPlane;
  if (merges && !st.merged.Allocate(st.total * static_cast<uint32_t>(p.width) / 8 + 8)) {
    FreeBuffers(st);
    return SF_OPEN_NOMEMORY;
  }
  st.loadedPage = page;
  return 0;
}

// ---- colour tables ----

struct Rgb {
  uint16_t r, g, b;
};

// Entries 0 to 15: black, the seven colours at 128, light grey, the seven
// at 255.
constexpr Rgb Fixed16(uint32_t i) {
  if (i == 0) return {0, 0, 0};
  if (i == 8) return {192, 192, 192};
  const uint16_t on = i < 8 ? 128 : 255;
  return {static_cast<uint16_t>((i & 1) != 0 ? on : 0), static_cast<uint16_t>((i & 2) != 0 ? on : 0),
          static_cast<uint16_t>((i & 4) != 0 ? on : 0)};
}

// The 256 fixed colours of 8-bit snapshots.
constexpr std::array<Rgb, 256> MakeFixed256() {
  std::array<Rgb, 256> t{};
  size_t n = 0;
  t[n++] = {0, 0, 0};
  for (uint32_t i = 1; i <= 6; ++i) {
    t[n++] = {static_cast<uint16_t>((i & 4) != 0 ? 128 : 0), static_cast<uint16_t>((i & 2) != 0 ? 128 : 0),
              static_cast<uint16_t>((i & 1) != 0 ? 128 : 0)};
  }
  t[n++] = {192, 192, 192};
  t[n++] = {0, 0, 0};
  t[n++] = {0, 0, 0};
  for (uint32_t k = 1; k <= 18; ++k) {
    const auto v = static_cast<uint16_t>(k * 255 / 19);
    t[n++] = {v, v, v};
  }
  constexpr uint16_t kLevels[6] = {0, 51, 102, 153, 204, 255};
  for (uint32_t b = 0; b < 6; ++b) {
    for (uint32_t g = 0; g < 6; ++g) {
      for (uint32_t r = 0; r < 6; ++r) {
        const bool corner = (r == 0 || r == 5) && (g == 0 || g == 5) && (b == 0 || b == 5);
        if (!corner) t[n++] = {kLevels[r], kLevels[g], kLevels[b]};
      }
    }
  }
  while (n < 248) t[n++] = {0, 0, 0};
  t[n++] = {128, 128, 128};
  for (uint32_t i = 249; i < 256; ++i) {
    t[n++] = {static_cast<uint16_t>((i & 4) != 0 ? 255 : 0), static_cast<uint16_t>((i & 2) != 0 ? 255 : 0),
              static_cast<uint16_t>((i & 1) != 0 ? 255 : 0)};
  }
  return t;
}
constexpr std::array<Rgb, 256> kFixed256 = MakeFixed256();
static_assert(kFixed256[28].r == 51 && kFixed256[235].r == 204 && kFixed256[236].r == 0 && kFixed256[248].g == 128);

void StoredEntries(Doc& d, uint32_t count) {
  FilterStream* fs = d.fs();
  for (uint32_t i = 0; i < count; ++i) {
    const int r = ReadByte(fs);
    const int g = ReadByte(fs);
    const int b = ReadByte(fs);
    d.out.DefinePaletteEntry(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  }
}

void SendColours(Doc& d) {
  State& st = d.state;
  FilterStream* fs = d.fs();
  d.out.BeginPalette();
  switch (st.colours) {
    case Colours::None: break;
    case Colours::Fixed16:
      for (uint32_t i = 0; i < 16; ++i) d.out.DefinePaletteEntry(Fixed16(i).r, Fixed16(i).g, Fixed16(i).b);
      break;
    case Colours::Header:
      if (SeekTo(fs, uint64_t{st.pageOffset} + 16)) StoredEntries(d, 16);
      break;
    case Colours::Trailing:
      if (st.nextOffset == 0) st.nextOffset = static_cast<uint32_t>(std::min<uint64_t>(st.fileSize, 0xFFFFFFFF));
      if (st.nextOffset >= 769 && SeekTo(fs, st.nextOffset - 769u) && ReadByte(fs) == 12) StoredEntries(d, 256);
      break;
    case Colours::Fixed8:
      for (uint32_t i = 0; i < 8; ++i) {
        d.out.DefinePaletteEntry((i & 4) != 0 ? 0xFFFF : 0, (i & 2) != 0 ? 0xFFFF : 0, (i & 1) != 0 ? 0xFFFF : 0);
      }
      break;
    case Colours::Fixed256:
      for (const Rgb& c : kFixed256) d.out.DefinePaletteEntry(c.r, c.g, c.b);
      break;
  }
  d.out.EndPalette();
}

uint32_t DataStart(const State& st) { return st.snapshot ? kSnapshotHeader : st.pageOffset + kPcxHeader; }

// ---- rows ----

// Past the end of the data every byte read is -1 (a run of 63 255s as a
// run byte, 255 as its value): the rest of a row at once, with the reads
// it takes (but the one that found the end) counted as the stream counts
// them one at a time.
void RestPastTheEnd(FilterStream* fs, uint8_t* out, uint32_t n, uint32_t reads) {
  std::memset(out, 0xFF, n);
  fs->bytesLeft = static_cast<int32_t>(std::max<int64_t>(int64_t{fs->bytesLeft} - reads, sf::kBytesLeftFloor));
}

// n bytes of run-coded data into out: a byte of 192 or more is a run of
// (byte & 63) copies of the next, cut at the row's end; any other byte
// stands for itself. Bytes past the end of the data are 255.
void DecodeRuns(FilterStream* fs, uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    const std::span<const uint8_t> held = sf::FilterStreamBuffered(fs);
    size_t i = 0;
    while (done < n && i < held.size()) {
      const uint8_t b = held[i];
      if (b < 192) {
        out[done++] = b;
        ++i;
        continue;
      }
      if (i + 1 == held.size()) break;  // the run's value is in the next fill
      const uint32_t k = std::min<uint32_t>(b & 63u, n - done);
      std::memset(out + done, held[i + 1], k);
      done += k;
      i += 2;
    }
    sf::FilterStreamSkip(fs, i);
    if (done == n) return;
    if (held.empty()) {
      const uint32_t rest = n - done;
      RestPastTheEnd(fs, out + done, rest, 2 * ((rest + 62) / 63) - 1);
      return;
    }
    // a run byte at the end of the held bytes
    const int b = ReadByte(fs);
    if (b < 192) {
      out[done++] = static_cast<uint8_t>(b);
      continue;
    }
    const int v = ReadByte(fs);
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(b) & 63u, n - done);
    std::memset(out + done, static_cast<uint8_t>(v), k);
    done += k;
  }
}

// n bytes as they stand (snapshots); 255 past the end of the data.
void CopyBytes(FilterStream* fs, uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    const std::span<const uint8_t> held = sf::FilterStreamBuffered(fs);
    if (held.empty()) {
      RestPastTheEnd(fs, out + done, n - done, n - done - 1);
      return;
    }
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(held.size()), n - done);
    std::memcpy(out + done, held.data(), k);
    sf::FilterStreamSkip(fs, size_t{k});
    done += k;
  }
}

// Bit i (from the most significant of byte 0) spread to the nibbles: the
// 8 pixels of a plane byte as 4 bytes of two pixels, each pixel's bit in
// bit 0 of its nibble.
constexpr std::array<uint32_t, 256> MakeSpread() {
  std::array<uint32_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t v = 0;
    for (uint32_t pixel = 0; pixel < 8; ++pixel) {
      if ((b >> (7 - pixel) & 1) == 0) continue;
      const uint32_t byte = pixel / 2;
      v |= ((pixel & 1) != 0 ? 0x01u : 0x10u) << (8 * byte);
    }
    t[b] = v;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kSpread = MakeSpread();

// Pixel x's bits of one plane (most significant bits of a byte first).
inline uint32_t PlaneBits(const uint8_t* plane, uint32_t x, uint32_t bits) {
  const uint32_t bit = x * bits;
  const uint32_t window = uint32_t{plane[bit >> 3]} << 8 | plane[(bit >> 3) + 1];
  return window >> (16 - bits - (bit & 7)) & ((1u << bits) - 1);
}

// Pixel x from every plane, the last first, so that plane 0 gives the
// least significant bits.
inline uint32_t MergedPixel(const State& st, const uint8_t* planes, uint32_t x) {
  uint32_t v = 0;
  for (uint32_t k = st.page.planes; k-- > 0;) {
    v = v << st.page.bitsPerPlane | PlaneBits(planes + k * st.page.bytesPerLine, x, st.page.bitsPerPlane);
  }
  return v;
}

void MergePlanesToNibbles(const State& st, const uint8_t* planes, uint8_t* out) {
  const auto width = static_cast<uint32_t>(st.page.width);
  if (st.page.bitsPerPlane == 1) {
    // eight pixels a plane byte at a time
    const uint32_t groups = (width + 7) / 8;
    for (uint32_t j = 0; j < groups; ++j) {
      uint32_t v = 0;
      for (uint32_t k = 0; k < st.page.planes; ++k) v |= kSpread[planes[k * st.page.bytesPerLine + j]] << k;
      std::memcpy(out + 4 * j, &v, 4);  // little-endian: pixel pair 0 first
    }
    if ((width & 1) != 0) out[width / 2] &= 0xF0;
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = MergedPixel(st, planes, x);
    if ((x & 1) == 0) {
      out[x / 2] = static_cast<uint8_t>(v << 4);
    } else {
      out[x / 2] |= static_cast<uint8_t>(v);
    }
  }
}

void MergePlanesToBytes(const State& st, const uint8_t* planes, uint8_t* out) {
  const auto width = static_cast<uint32_t>(st.page.width);
  for (uint32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(MergedPixel(st, planes, x));
}

// The delivered row, built from the plane buffer.
const uint8_t* BuildRow(const State& st) {
  const uint8_t* planes = st.planeBuffer.data();
  uint8_t* out = st.merged.data();
  const PageHeader& p = st.page;
  const auto width = static_cast<uint32_t>(p.width);
  if (out == nullptr) return planes;  // one plane of 1, 4 or 8 bits
  switch (st.total) {
    case 4: MergePlanesToNibbles(st, planes, out); break;
    case 8: MergePlanesToBytes(st, planes, out); break;
    default:
      if (p.bitsPerPlane == 16) {
        // 16-bit pixels: red in bits 10-14, green 5-9, blue 0-4
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t v = planes[2 * x] | uint32_t{planes[2 * x + 1]} << 8;
          const uint32_t c[3] = {v >> 10 & 31, v >> 5 & 31, v & 31};
          for (uint32_t i = 0; i < 3; ++i) out[3 * x + i] = static_cast<uint8_t>(c[i] << 3 | c[i] >> 2);
        }
      } else {
        const uint8_t* red = planes;
        const uint8_t* green = planes + p.bytesPerLine;
        const uint8_t* blue = planes + 2u * p.bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
          out[3 * x] = red[x];
          out[3 * x + 1] = green[x];
          out[3 * x + 2] = blue[x];
        }
      }
      break;
  }
  return out;
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 100;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kPcx, FILECLASS_BITMAP, "PCX"},
                                                {kSnapshot, FILECLASS_BITMAP, "Ami Pro Snapshot"},
                                                {kDcx, FILECLASS_BITMAP, "DCX"}};
  static constexpr char kBuildDate[] = "Jan 10 1995";
  static constexpr char kBuildTime[] = "08:20:47";
  using SaveData = paintbrush::SaveData;
  using SectionData = sf::NoSectionData;
  using State = paintbrush::State;
  using Doc = paintbrush::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    State& st = d.state;
    FreeBuffers(st);
    st.fileId = fileId;
    st.loadedPage = -1;
    st.pageCount = 1;
    d.save = SaveData{};
    bool listed = false;
    const sf::FileType& row = sf::FileTypeRow<Traits>(fileId, &listed);
    if (listed) {
      sf::FillOpenInfo(info, row, CHARSET_ANSI);
    } else if (info != nullptr) {
      info->fileClass = FILECLASS_BITMAP;
      info->charSet = CHARSET_ANSI;
    }
    // The size bounds what rows past the end of the data may deliver.
    HostFile* file = d.fs()->hostFile;
    st.fileSize = 0;
    if (sf::HostFileSeek(file, 0, HOSTSEEK_END) == 0) {
      const uint32_t size = sf::HostFileTell(file);
      st.fileSize = size == sf::kHostFileTellFailed ? 0 : size;
    }
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
    // A picture of a listed type that cannot be delivered is refused here
    // rather than by its first section; its header and buffers are kept
    // for that section.
    if (!listed) return 0;
    return LoadPage(d);
  }

  static int16_t Section(Doc& d) {
    State& st = d.state;
    if (st.loadedPage != d.save.page || !st.planeBuffer.held()) {
      const int16_t loaded = LoadPage(d);
      if (loaded != 0) return loaded;
    }
    d.save.rows = 0;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    d.out.DefineBitmap(st.header);
    if ((st.header.flags & SO_BITMAP_PALETTE) != 0) SendColours(d);
    if (!SeekTo(d.fs(), DataStart(st))) return -1;
    return 0;
  }

  static int16_t Read(Doc& d) {
    State& st = d.state;
    FilterStream* fs = d.fs();
    if (st.loadedPage != d.save.page || !st.planeBuffer.held()) {
      // a place after the last page's end: nothing more
      if (d.save.page >= st.pageCount) {
        d.out.Break(SO_BREAK_EOF);
        return 0;
      }
      return -1;
    }
    const auto height = static_cast<uint32_t>(st.page.height);
    uint8_t* planes = st.planeBuffer.data();
    while (d.save.rows < height) {
      if (st.snapshot) {
        CopyBytes(fs, planes, st.planeBytes);
      } else {
        DecodeRuns(fs, planes, st.planeBytes);
      }
      d.out.EmitScanLines(BuildRow(st));
      ++d.save.rows;
      bool last = d.save.rows == height;
      if (!last && sf::raster::OutputOverBound(fs->bytesLeft < 0, d.save.rows, st.rowBytes, st.fileSize)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        last = true;
      }
      uint16_t code = SO_BREAK_SCANLINE;
      if (last) {
        // the place after a page: no rows of the next page yet
        ++d.save.page;
        d.save.rows = 0;
        code = d.save.page < st.pageCount ? SO_BREAK_SECTION : SO_BREAK_EOF;
      }
      if (d.out.Break(code) || last) return 0;
    }
    return 0;
  }

  static int16_t Tell(Doc& d) {
    d.save.position = sf::FilterStreamTell(d.fs());
    return 0;
  }

  static int16_t Seek(Doc& d) {
    State& st = d.state;
    if ((st.loadedPage != d.save.page || !st.planeBuffer.held()) && d.save.page < st.pageCount) {
      const SaveData kept = d.save;
      const int16_t loaded = LoadPage(d);
      d.save = kept;
      if (loaded != 0) return -1;
    }
    // A place before the page's first row (the one taken at the open, or
    // after the page before) lies at its pixel data, behind the header.
    if (d.save.rows == 0 && st.loadedPage == d.save.page) return SeekTo(d.fs(), DataStart(st)) ? 0 : -1;
    return SeekTo(d.fs(), d.save.position) ? 0 : -1;
  }

  static void Close(Doc& d) { FreeBuffers(d.state); }
};

}  // namespace paintbrush

SF_DEFINE_FILTER(paintbrush::Traits)
