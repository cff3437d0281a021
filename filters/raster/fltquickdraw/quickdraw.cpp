// Macintosh pictures (PICT, version 1 and 2, files and pictures embedded in
// other documents): the bitmap, as one bitmap section the size of the
// picture frame. Vector opcodes are passed over.
//
// The plug-in reads through its block reader, whose block is a locked
// global block. Per document:
//
//   Open      takes the block; passes over the file header (512 bytes,
//             behind a 128-byte MacBinary header when the byte at 65 is
//             'P'; an embedded picture has neither); reads the frame;
//             FindPictBitmap walks to the first bitmap opcode, whose pixel
//             map describes the rows (OpenIndexed, OpenDirect); takes the
//             row block; leaves the reader at the first row
//   Section   the bitmap header, and the colour table of an indexed pixel
//             map (read where the open found it)
//   Read      DecodeRow, a scan-line break after each row; when an opcode's
//             rows run out NextBand finds the band that continues it, or
//             switches to blank rows, which fill the frame; break 2 after
//             the frame's last row
//   Tell/Seek the reader's position, the rows still owed and the rows left
//             in the current opcode (kBlankRows once blank rows are being
//             delivered), so a return lands in the bitmap or the blank rows
//             alike
#include <algorithm>
#include <cstring>

#include "picture.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/truncation.hpp"

namespace quickdraw {

namespace {

constexpr uint32_t kTypeAt = 65;  // a MacBinary header's file type
constexpr uint32_t kMacBinaryBytes = 128;
constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kRectanglesBytes = 16;  // source and destination
constexpr uint16_t kScreenDpi = 72;

uint32_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, 0, HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

struct Bounds {
  int16_t top, left, bottom, right;
};

Bounds ReadBounds(Reader& r) {
  Bounds b{};
  b.top = static_cast<int16_t>(r.GetWordBigEndian());
  b.left = static_cast<int16_t>(r.GetWordBigEndian());
  b.bottom = static_cast<int16_t>(r.GetWordBigEndian());
  b.right = static_cast<int16_t>(r.GetWordBigEndian());
  return b;
}

// The pixel map fields behind the bounds.
struct PixelMap {
  uint16_t packType;
  uint32_t xResolution, yResolution;  // 16.16
  uint16_t pixelSize, componentCount;
};

PixelMap ReadPixelMap(Reader& r) {
  PixelMap m{};
  r.Skip(2);  // version
  m.packType = r.GetWordBigEndian();
  r.Skip(4);  // pack size
  m.xResolution = r.GetDwordBigEndian();
  m.yResolution = r.GetDwordBigEndian();
  r.Skip(2);  // pixel type
  m.pixelSize = r.GetWordBigEndian();
  m.componentCount = r.GetWordBigEndian();
  r.Skip(2 + 12);  // component size; plane bytes, colour table handle, reserved
  return m;
}

// The row block, the width and the row's length; the source and
// destination rectangles, the transfer mode and the mask region passed
// over so that the reader stands at the first row.
int16_t FinishOpen(Doc& d, uint32_t width, bool region) {
  State& st = d.state;
  if (width == 0 || width > 0xFFFF) return -7;
  SoBitmapHeader& h = st.header;
  h.width = static_cast<uint16_t>(width);
  h.bandWidth = h.width;
  st.rowLength = (width * h.bitsPerPixel + 7) / 8;
  if (!st.row.Allocate(width * 3 + 10)) return SF_OPEN_NOMEMORY;
  Reader& r = st.reader;
  r.Skip(kRectanglesBytes + 2);
  if (region) SkipRegion(r);
  return 0;
}

// 0x90, 0x91 (rows as they stand), 0x98, 0x99 (PackBits rows): a 1-bit
// bitmap, or in a version 2 picture a pixel map of 1, 2, 4 or 8 bits with
// its colour table.
int16_t OpenIndexed(Doc& d, int op) {
  State& st = d.state;
  Reader& r = st.reader;
  Pixels& px = st.pixels;
  SoBitmapHeader& h = st.header;
  const uint16_t word = r.GetWordBigEndian();
  px.rowBytes = word & 0x7FFFu;
  const Bounds b = ReadBounds(r);
  d.save.rowsInOpcode = RowsBetween(b.top, b.bottom);
  px.pixelMap = WordOpcodes(d) && (word & 0x8000) != 0;
  bool unpacked = op == 0x90 || op == 0x91 || px.rowBytes < 8;
  uint32_t width = 0;
  if (!px.pixelMap) {
    px.pixelSize = 1;
    h.flags = SO_BITMAP_MONO | SO_BITMAP_MINISWHITE;
    h.bitsPerPixel = 1;
    h.xResolution = h.yResolution = kScreenDpi;
    width = px.rowBytes * 8;
  } else {
    const PixelMap m = ReadPixelMap(r);
    if (m.pixelSize != 1 && m.pixelSize != 2 && m.pixelSize != 4 && m.pixelSize != 8) return -7;
    unpacked = unpacked || m.packType == 1;
    px.pixelSize = m.pixelSize;
    h.flags = SO_BITMAP_PALETTE;
    h.bitsPerPixel = m.pixelSize == 2 ? 4 : m.pixelSize;
    h.xResolution = static_cast<uint16_t>(m.xResolution >> 16);
    h.yResolution = static_cast<uint16_t>(m.yResolution >> 16);
    width = px.rowBytes * 8 / m.pixelSize;
    r.Skip(6);  // seed, flags
    st.colourTable = r.Tell();
    r.Skip((uint32_t{r.GetWordBigEndian()} + 1) * 8);
  }
  px.packing = unpacked ? Packing::Unpacked : Packing::Bytes;
  return FinishOpen(d, width, op == 0x91 || op == 0x99);
}

// 0x9A, 0x9B: a pixel map of 16- or 32-bit pixels, delivered as RGB.
int16_t OpenDirect(Doc& d, int op) {
  State& st = d.state;
  Reader& r = st.reader;
  Pixels& px = st.pixels;
  SoBitmapHeader& h = st.header;
  r.Skip(4);  // base address
  px.rowBytes = r.GetWordBigEndian() & 0x7FFFu;
  const Bounds b = ReadBounds(r);
  d.save.rowsInOpcode = RowsBetween(b.top, b.bottom);
  const PixelMap m = ReadPixelMap(r);
  if (m.pixelSize != 16 && m.pixelSize != 32) return -7;
  px.direct = true;
  px.pixelMap = true;
  px.pixelSize = m.pixelSize;
  px.planes = m.componentCount == 4 ? 4 : 3;
  // pack type 0 is the default of the pixel size; short rows are never packed
  uint16_t packType = m.packType == 0 ? (m.pixelSize == 16 ? 3 : 4) : m.packType;
  if (px.rowBytes < 8) packType = 1;
  switch (packType) {
    case 1: px.packing = Packing::Unpacked; break;
    case 2: px.packing = Packing::Triples; break;
    case 3: px.packing = Packing::Words; break;
    case 4: px.packing = Packing::Planes; break;
    default: return -7;
  }
  h.flags = SO_BITMAP_RGB;
  h.bitsPerPixel = 24;
  return FinishOpen(d, px.rowBytes * 8 / m.pixelSize, op == 0x9B);
}

uint16_t FrameRows(const State& st) { return static_cast<uint16_t>(int32_t{st.frameBottom} - st.frameTop); }

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 90;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kPict1, FILECLASS_BITMAP, "Macintosh PICT"},
                                                {kPict2, FILECLASS_BITMAP, "Macintosh (PICT2)"},
                                                {kEmbedded, FILECLASS_BITMAP, "Macintosh (PICT)"}};
  static constexpr char kBuildDate[] = "Dec 26 1994";
  static constexpr char kBuildTime[] = "10:58:42";
  using SaveData = quickdraw::SaveData;
  using SectionData = sf::NoSectionData;
  using State = quickdraw::State;
  using Doc = quickdraw::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kPict1 && fileId != kPict2 && fileId != kEmbedded) return -1;
    State& st = d.state;
    st.row.Free();
    d.save = SaveData{};
    st.header = SoBitmapHeader{};
    st.header.size = sizeof(SoBitmapHeader);
    st.header.linesPerBand = 1;
    st.header.one = 1;
    st.pixels = Pixels{};
    st.colourTable = 0;
    Reader& r = st.reader;
    if (!r.HasBuffer() && !r.TakeBuffer()) return SF_OPEN_NOMEMORY;
    r.Reset();
    Bind(d);
    // every kind is named as the first
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(kPict1), CHARSET_ANSI);
    st.fileId = fileId;
    st.fileSize = FileSize(d.fs()->hostFile);
    if (fileId != kEmbedded) {
      r.Skip(kTypeAt);
      if (r.GetByte() == 'P') r.Skip(kMacBinaryBytes);
      r.Skip(kHeaderBytes - kTypeAt - 1);
    }
    r.Skip(2);  // picture size
    st.frameTop = static_cast<int16_t>(r.GetWordBigEndian());
    st.frameLeft = static_cast<int16_t>(r.GetWordBigEndian());
    st.frameBottom = static_cast<int16_t>(r.GetWordBigEndian());
    st.frameRight = static_cast<int16_t>(r.GetWordBigEndian());
    if (st.frameBottom <= st.frameTop || r.AtEnd()) return -7;
    const int op = FindPictBitmap(d, true);
    if (op == kNoBitmap) return -7;
    const int16_t opened = op == 0x9A || op == 0x9B ? OpenDirect(d, op) : OpenIndexed(d, op);
    if (opened != 0) return opened;
    st.header.height = FrameRows(st);
    d.save.rowsToDeliver = st.header.height;
    d.save.position = r.Tell();
    return 0;
  }

  static int16_t Section(Doc& d) {
    State& st = d.state;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    d.out.DefineBitmap(st.header);
    if (st.pixels.direct || !st.pixels.pixelMap || st.colourTable == 0) return 0;
    Bind(d);
    Reader& r = st.reader;
    const uint32_t back = r.Tell();
    r.Seek(st.colourTable);
    const uint32_t entries = std::min<uint32_t>(uint32_t{r.GetWordBigEndian()} + 1, 1u << st.header.bitsPerPixel);
    d.out.BeginPalette();
    for (uint32_t i = 0; i < entries; ++i) {
      r.Skip(2);  // the pixel value
      const uint16_t red = r.GetWordBigEndian();
      const uint16_t green = r.GetWordBigEndian();
      const uint16_t blue = r.GetWordBigEndian();
      d.out.DefinePaletteEntry(red >> 8, green >> 8, blue >> 8);
    }
    d.out.EndPalette();
    r.Seek(back);
    return 0;
  }

  static int16_t Read(Doc& d) {
    State& st = d.state;
    Reader& r = st.reader;
    Bind(d);
    if (d.save.rowsToDeliver == 0) return 0;
    uint8_t* row = st.row.data();
    for (;;) {
      while (!Blank(d) && d.save.rowsInOpcode == 0) NextBand(d);
      if (Blank(d)) {
        std::memset(row, 0, st.rowLength);
      } else if (!DecodeRow(d)) {
        d.out.ReportError(SO_ERROR_BADDATA);
        return -1;
      }
      d.out.EmitScanLines(row);
      if (--d.save.rowsToDeliver == 0) break;
      if (!Blank(d) && --d.save.rowsInOpcode == 0) NextBand(d);
      const uint32_t delivered = st.header.height - d.save.rowsToDeliver;
      if (sf::raster::OutputOverBound(Blank(d) || r.AtEnd(), delivered, st.rowLength, st.fileSize)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        d.save.rowsToDeliver = 0;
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

  static int16_t Seek(Doc& d) {
    Bind(d);
    return d.state.reader.Seek(d.save.position);
  }

  static void Close(Doc& d) {
    d.state.reader.ReleaseBuffer();
    d.state.row.Free();
  }
};

}  // namespace quickdraw

SF_DEFINE_FILTER(quickdraw::Traits)
