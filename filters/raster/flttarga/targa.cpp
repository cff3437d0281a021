// TARGA images: colour-mapped, true-colour and grey, each stored plain or
// run-length coded, as one bitmap section.
//
// The plug-in reads through its own block reader over the host file (the
// frame's stream stays unused). Per document:
//
//   Open      reads the 18-byte header, checks the type and depths, builds
//             the bitmap header and takes the row buffers
//   Section   sends the header, then the colour map as a palette (white
//             below the map's first index) or skips it; leaves the reader
//             at the first pixel byte
//   Read      one row per round (RunBytes for coded images), a scan-line
//             break after each, break 2 after the last
//   Tell/Seek the block reader's position in the SaveData; the row count
//             and the open packet (its unit's bytes too) come back with it
//
// A run-length packet may cross row ends: its state lives in the SaveData,
// so a return to any row resumes inside the packet.
#include <algorithm>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/block_reader.hpp"
#include "sf/raster/locked_block.hpp"
#include "sf/raster/truncation.hpp"

namespace targa {

namespace {

struct Blocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = 255;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = false;
};
using Reader = sf::raster::BlockReader<Blocks>;

constexpr uint32_t kHeaderBytes = 18;
constexpr uint32_t kUnitBytes = 512;  // 128 pixels of 4 bytes

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;     // the next byte of the file to read
  uint16_t rows;         // scan lines delivered
  uint16_t packetsLeft;  // units still to hand out of the open packet (0: none open)
  uint16_t unitBytes;    // bytes of one unit: a run's pixel, or a raw packet's pixels
  uint16_t unitPos;      // the next byte of the unit
  uint8_t unit[kUnitBytes];
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 524);

enum ImageKind : uint8_t { kMapped, kTrueColour, kGrey };

struct State {
  SoBitmapHeader header{};
  Reader reader;
  sf::raster::LockedBlock line;   // the row delivered
  sf::raster::LockedBlock input;  // true colour: a row as stored
  uint32_t lineBytes = 0;
  uint32_t inputBytes = 0;
  uint64_t fileSize = 0;
  uint32_t pixelsAt = 0;  // the first pixel byte
  // from the file's header
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 0;
  uint16_t firstEntry = 0;
  uint16_t mapLength = 0;
  uint8_t entrySize = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
  ImageKind kind = kMapped;
  bool coded = false;

  void Free() {
    line.Free();
    input.Free();
  }
};

using Doc = sf::Doc<SaveData, State>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

uint64_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, 0, HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

bool DepthAllowed(ImageKind kind, uint8_t depth) {
  switch (kind) {
    case kMapped: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 6 || depth == 8;
    case kTrueColour: return depth == 16 || depth == 24 || depth == 32;
  }
  return false;
}

// n bytes of run-length coded pixel data.
void RunBytes(Doc& d, uint8_t* out, uint32_t n) {
  SaveData& s = d.save;
  Reader& reader = d.state.reader;
  const uint32_t depth = d.state.depth;
  while (n > 0) {
    if (s.packetsLeft == 0) {
      s.unitPos = 0;
      const int h = reader.GetByte();
      const uint32_t count = (static_cast<uint32_t>(h) & 0x7F) + 1;
      if ((h & 0x80) != 0) {
        s.unitBytes = static_cast<uint16_t>(depth < 8 ? 1 : depth / 8);
        s.packetsLeft = static_cast<uint16_t>(count);
      } else {
        s.unitBytes = static_cast<uint16_t>(std::max<uint32_t>(count * depth / 8, 1));
        s.packetsLeft = 1;
      }
      reader.Read(s.unit, s.unitBytes);
    }
    const uint32_t k = std::min<uint32_t>(n, s.unitBytes - s.unitPos);
    std::memcpy(out, s.unit + s.unitPos, k);
    out += k;
    n -= k;
    s.unitPos = static_cast<uint16_t>(s.unitPos + k);
    if (s.unitPos >= s.unitBytes) {
      s.unitPos = 0;
      --s.packetsLeft;
    }
  }
}

void PixelBytes(Doc& d, uint8_t* out, uint32_t n) {
  if (d.state.coded) {
    RunBytes(d, out, n);
  } else {
    d.state.reader.Read(out, n);
  }
}

constexpr uint8_t Widen5(uint32_t c) { return static_cast<uint8_t>((c & 0x1F) * 255 / 31); }

// One row into the line buffer.
void FillRow(Doc& d) {
  State& st = d.state;
  uint8_t* line = st.line.data();
  if (st.kind != kTrueColour || st.depth == 24) {
    PixelBytes(d, line, st.lineBytes);
    return;
  }
  const uint8_t* in = st.input.data();
  PixelBytes(d, st.input.data(), st.inputBytes);
  const uint32_t width = st.header.width;
  if (st.depth == 16) {
    for (uint32_t x = 0; x < width; ++x, in += 2, line += 3) {
      const uint32_t w = in[0] | static_cast<uint32_t>(in[1]) << 8;
      line[0] = Widen5(w);
      line[1] = Widen5(w >> 5);
      line[2] = Widen5(w >> 10);
    }
  } else {  // 32: the fourth byte (alpha) is dropped
    for (uint32_t x = 0; x < width; ++x, in += 4, line += 3) std::memcpy(line, in, 3);
  }
}

void SendWhite(Doc& d) { d.out.DefinePaletteEntry(0xFFFF, 0xFFFF, 0xFFFF); }

// The colour map as the palette: white for every index below the map's
// first, then the map's entries, at most 2^bits in all. Every entry of the
// map is read, also those beyond that.
void SendPalette(Doc& d) {
  State& st = d.state;
  Reader& reader = st.reader;
  const uint32_t cap = 1u << st.header.bitsPerPixel;
  const uint32_t entryBytes = (st.entrySize + 7u) / 8u;
  uint32_t sent = 0;
  d.out.BeginPalette();
  for (uint32_t i = 0; i < st.firstEntry && sent < cap; ++i, ++sent) SendWhite(d);
  for (uint32_t i = 0; i < st.mapLength; ++i) {
    uint8_t e[4] = {};
    switch (st.entrySize) {
      case 16: {
        const uint32_t w = reader.GetWordLittleEndian();
        e[0] = Widen5(w);
        e[1] = Widen5(w >> 5);
        e[2] = Widen5(w >> 10);
        break;
      }
      case 24:
      case 32: reader.Read(e, entryBytes); break;
      default: reader.Skip(entryBytes); break;
    }
    if (sent >= cap) continue;
    ++sent;
    if (st.entrySize == 16 || st.entrySize == 24 || st.entrySize == 32) {
      d.out.DefinePaletteEntry(e[2], e[1], e[0]);
    } else {
      d.out.DefinePaletteEntry(255, 255, 255);
    }
  }
  d.out.EndPalette();
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 524;
  static constexpr uint16_t kPrivateDataSize = 4670;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1512, FILECLASS_BITMAP, "Truevision TARGA"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:21:24";
  using SaveData = targa::SaveData;
  using SectionData = sf::NoSectionData;
  using State = targa::State;
  using Doc = targa::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != 1512) return -1;
    State& st = d.state;
    st.Free();
    d.save = SaveData{};
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(fileId), CHARSET_ANSI);
    Bind(d);
    st.reader.Reset();
    st.fileSize = FileSize(d.fs()->hostFile);

    Reader& r = st.reader;
    st.idLength = static_cast<uint8_t>(r.GetByte());
    st.mapType = static_cast<uint8_t>(r.GetByte());
    st.imageType = static_cast<uint8_t>(r.GetByte());
    st.firstEntry = r.GetWordLittleEndian();
    st.mapLength = r.GetWordLittleEndian();
    st.entrySize = static_cast<uint8_t>(r.GetByte());
    r.GetWordLittleEndian();  // x and y origin: not used
    r.GetWordLittleEndian();
    const uint16_t width = r.GetWordLittleEndian();
    const uint16_t height = r.GetWordLittleEndian();
    st.depth = static_cast<uint8_t>(r.GetByte());
    st.descriptor = static_cast<uint8_t>(r.GetByte());
    if (st.entrySize == 15) st.entrySize = 16;
    if (st.depth == 15) st.depth = 16;

    SoBitmapHeader& h = st.header;
    h = SoBitmapHeader{};
    h.size = sizeof h;
    h.linesPerBand = 1;
    h.one = 1;
    switch (st.imageType & ~8) {
      case 1: st.kind = kMapped; h.flags = SO_BITMAP_PALETTE; h.bitsPerPixel = st.depth; break;
      case 2: st.kind = kTrueColour; h.flags = SO_BITMAP_BGR; h.bitsPerPixel = 24; break;
      case 3: st.kind = kGrey; h.flags = SO_BITMAP_GRAY; h.bitsPerPixel = st.depth; break;
      default: return -3;
    }
    if (st.imageType > 11 || !DepthAllowed(st.kind, st.depth)) return -3;
    st.coded = (st.imageType & 8) != 0;
    st.pixelsAt = kHeaderBytes + st.idLength;
    if (st.mapType != 0) st.pixelsAt += uint32_t{st.mapLength} * ((st.entrySize + 7u) / 8u);
    if ((st.descriptor & 0x20) == 0) h.flags |= SO_BITMAP_BOTTOMUP;
    // An image without pixels is described as 0 by 0 and ends at once.
    h.width = width == 0 || height == 0 ? 0 : width;
    h.height = width == 0 || height == 0 ? 0 : height;
    h.bandWidth = h.width;

    st.lineBytes = (uint32_t{h.width} * h.bitsPerPixel + 7) / 8;
    st.inputBytes = st.kind == kTrueColour ? uint32_t{h.width} * (st.depth / 8u) : 0;
    if (!st.line.Allocate(st.lineBytes) || (st.inputBytes != 0 && !st.input.Allocate(st.inputBytes))) {
      st.Free();
      return SF_OPEN_NOMEMORY;
    }
    return 0;
  }

  static int16_t Section(Doc& d) {
    State& st = d.state;
    Bind(d);
    d.save.rows = 0;
    d.save.packetsLeft = 0;
    d.save.unitBytes = 0;
    d.save.unitPos = 0;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    d.out.DefineBitmap(st.header);
    if (st.reader.Seek(kHeaderBytes + st.idLength) != 0) return -1;
    if (st.mapType != 0 && st.kind != kTrueColour) SendPalette(d);
    return st.reader.Seek(st.pixelsAt) == 0 ? 0 : -1;
  }

  static int16_t Read(Doc& d) {
    State& st = d.state;
    Bind(d);
    const uint16_t height = st.header.height;
    if (height == 0) {
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    if (d.save.rows >= height) return 0;
    while (d.save.rows < height) {
      FillRow(d);
      ++d.save.rows;
      d.out.EmitScanLines(st.line.data());
      if (d.save.rows == height) break;
      if (sf::raster::OutputOverBound(st.reader.AtEnd(), d.save.rows, st.lineBytes, st.fileSize)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        break;
      }
      if (d.out.Break(SO_BREAK_SCANLINE)) return 0;
    }
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }

  static int16_t Tell(Doc& d) {
    d.save.position = d.state.reader.Tell();
    return 0;
  }

  // A place with no row delivered and no packet open is the image's start
  // (the place taken at the open lies before the palette and is one too).
  static int16_t Seek(Doc& d) {
    Bind(d);
    const bool start = d.save.rows == 0 && d.save.packetsLeft == 0;
    return d.state.reader.Seek(start ? d.state.pixelsAt : d.save.position);
  }

  static void Close(Doc& d) { d.state.Free(); }
};

}  // namespace targa

SF_DEFINE_FILTER(targa::Traits)
