// GEM bitmap images (IMG): monochrome, four-plane colour, and the grey and
// true-colour images of the 9-word header, as one bitmap section.
//
// The plug-in reads through its block reader over the host file. Rows are
// run coded (solid runs, pattern runs, bit strings, scan-line repeats) and
// delivered inverted: a set bit of the file is a clear bit of the row, and
// the colour tables sent are laid out for that.
//
//   Open      reads the header words, chooses the form, leaves the reader
//             at the run-coded data
//   Section   sends the header and the colour table of the form
//   Read      DecodeRow (one plane, or four planes merged into nibbles),
//             then the row as often as a scan-line repeat asks, a
//             scan-line break after each, break 2 after the last
//   Tell/Seek the block reader's position, the rows delivered and the
//             repeat still owed. While a repeat is owed the place is the
//             start of the repeated row's codes, which the read decodes
//             again after a return.
#include <algorithm>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/block_reader.hpp"
#include "sf/raster/locked_block.hpp"
#include "sf/raster/truncation.hpp"

namespace gembitmap {

namespace {

struct Blocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = 255;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = true;
};
using Reader = sf::raster::BlockReader<Blocks>;

constexpr uint32_t kRowBlock = 8192;
constexpr uint16_t kNineWords = 9;

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;  // the next byte to read; while a repeat is owed, the repeated row's first code
  uint16_t rows;      // scan lines delivered
  uint16_t repeat;    // deliveries of the current row still owed (scan-line run)
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 8);

struct State {
  SoBitmapHeader header{};
  Reader reader;
  sf::raster::LockedBlock row;  // the row block
  uint8_t plane[kRowBlock / 4] = {};
  uint16_t patternLength = 0;
  uint16_t headerLength = 0;
  uint16_t colour = 0;
  uint32_t rowBytes = 0;
  uint64_t fileSize = 0;
  bool planes4 = false;
  bool rowHeld = false;  // the row block holds the row a repeat delivers
  uint32_t rowAt = 0;    // where the current row's codes begin
};

using Doc = sf::Doc<SaveData, State>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

uint64_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, 0, HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

void Invert(uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

// The codes of one plane row into out[0, n), inverted; every run is cut at
// the row's end. At the start of the first plane, 0x00 0x00 0xFF n sets
// the repeat count, and 0x00 0x00 and another byte is nothing.
void DecodePlane(Doc& d, uint8_t* out, uint32_t n, bool firstPlane) {
  State& st = d.state;
  Reader& r = st.reader;
  uint32_t done = 0;
  while (done < n) {
    const int b = r.GetByte() & 0xFF;
    if (b == 0x00) {
      const int count = r.GetByte() & 0xFF;
      if (count == 0 && done == 0 && firstPlane) {
        if ((r.GetByte() & 0xFF) == 0xFF) d.save.repeat = static_cast<uint16_t>(r.GetByte() & 0xFF);
        st.rowAt = r.Tell();
        continue;
      }
      // a pattern run: the pattern, then repeated to count patterns (once for 0)
      const uint32_t length = st.patternLength;
      const uint32_t total = std::min<uint32_t>(length * static_cast<uint32_t>(std::max(count, 1)), n - done);
      const uint32_t kept = std::min(length, total);
      r.Read(out + done, kept);
      r.Skip(length - kept);
      Invert(out + done, kept);
      for (uint32_t i = kept; i < total; ++i) out[done + i] = out[done + i - length];
      done += total;
    } else if (b == 0x80) {
      const uint32_t count = static_cast<uint32_t>(r.GetByte() & 0xFF);
      const uint32_t kept = std::min(count, n - done);
      r.Read(out + done, kept);
      r.Skip(count - kept);
      Invert(out + done, kept);
      done += kept;
    } else {
      const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(b & 0x7F), n - done);
      std::memset(out + done, (b & 0x80) != 0 ? 0x00 : 0xFF, k);
      done += k;
    }
  }
}

// The next row into the row block.
void DecodeRow(Doc& d) {
  State& st = d.state;
  uint8_t* row = st.row.data();
  st.rowAt = st.reader.Tell();
  if (!st.planes4) {
    DecodePlane(d, row, st.rowBytes, true);
  } else {
    // Four planes of one bit a pixel each, pixel by pixel into nibbles (the
    // high one first): plane k gives bit k of each.
    const uint32_t planeBytes = (st.rowBytes + 3) / 4;
    std::memset(row, 0, st.rowBytes);
    for (uint32_t k = 0; k < 4; ++k) {
      DecodePlane(d, st.plane, planeBytes, k == 0);
      for (uint32_t j = 0; j < planeBytes; ++j) {
        const uint32_t v = st.plane[j];
        if (v == 0) continue;
        for (uint32_t i = 0; i < 8; ++i) {
          const uint32_t pixel = 8 * j + i;
          if (pixel / 2 >= st.rowBytes) break;
          if ((v >> (7 - i) & 1) != 0) row[pixel / 2] |= static_cast<uint8_t>(((pixel & 1) != 0 ? 0x01 : 0x10) << k);
        }
      }
    }
  }
  st.rowHeld = true;
}

struct Rgb {
  uint8_t r, g, b;
};

// The 16-colour table of grey images.
constexpr Rgb kIbmColours[16] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The table of four-plane images, laid out for the inverted planes: a
// component is off where its index bit is set.
constexpr Rgb PlaneColour(uint32_t i) {
  if (i == 0) return {0, 0, 0};
  if (i == 8) return {192, 192, 192};
  if (i == 15) return {255, 255, 255};
  const uint8_t on = i < 8 ? 128 : 255;
  return {static_cast<uint8_t>((i & 1) != 0 ? 0 : on), static_cast<uint8_t>((i & 2) != 0 ? 0 : on),
          static_cast<uint8_t>((i & 4) != 0 ? 0 : on)};
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 4148;
  static constexpr uint16_t kValue3 = 48;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1513, FILECLASS_BITMAP, "GEM Bitmap (IMG)"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:47:17";
  using SaveData = gembitmap::SaveData;
  using SectionData = sf::NoSectionData;
  using State = gembitmap::State;
  using Doc = gembitmap::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != 1513) return -1;
    State& st = d.state;
    st.row.Free();
    st.rowHeld = false;
    d.save = SaveData{};
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(fileId), CHARSET_ANSI);
    Bind(d);
    Reader& r = st.reader;
    r.Reset();
    st.fileSize = FileSize(d.fs()->hostFile);

    r.GetWordBigEndian();  // version
    st.headerLength = r.GetWordBigEndian();
    const uint16_t planes = r.GetWordBigEndian();
    st.patternLength = r.GetWordBigEndian();
    r.GetWordBigEndian();  // pixel width and height: not used
    r.GetWordBigEndian();
    const uint16_t width = r.GetWordBigEndian();
    const uint16_t lines = r.GetWordBigEndian();
    st.colour = st.headerLength == kNineWords ? r.GetWordBigEndian() : uint16_t{5};
    // A longer header (a palette, say) is passed over.
    if (st.headerLength > kNineWords && r.Seek(2u * st.headerLength) != 0) return -1;

    SoBitmapHeader& h = st.header;
    h = SoBitmapHeader{};
    h.size = sizeof h;
    h.linesPerBand = 1;
    h.one = 1;
    st.planes4 = false;
    if (planes == 1) {
      h.flags = SO_BITMAP_MONO;
      h.bitsPerPixel = 1;
    } else if (st.headerLength != kNineWords) {
      // rows are read as four planes
      if (planes == 2 || planes == 3 || planes > 4) return -7;
      h.flags = SO_BITMAP_PALETTE;
      h.bitsPerPixel = 4;
      st.planes4 = true;
    } else if ((st.colour & 1) != 0) {
      h.flags = SO_BITMAP_GRAY;
      h.bitsPerPixel = 8;
    } else {
      h.flags = SO_BITMAP_BGR;
      h.bitsPerPixel = 24;
    }
    // An image without pixels is described as 0 by 0 and ends at once.
    h.width = width == 0 || lines == 0 ? 0 : width;
    h.height = width == 0 || lines == 0 ? 0 : lines;
    h.bandWidth = h.width;
    st.rowBytes = uint32_t{h.width} * h.bitsPerPixel / 8 + (h.width % 8 != 0 ? 1 : 0);
    if (st.rowBytes > kRowBlock) return -3;
    if (!st.row.Allocate(kRowBlock)) return SF_OPEN_NOMEMORY;
    d.save.position = r.Tell();
    return 0;
  }

  static int16_t Section(Doc& d) {
    const SoBitmapHeader& h = d.state.header;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    d.out.DefineBitmap(h);
    if ((h.flags & (SO_BITMAP_GRAY | SO_BITMAP_PALETTE)) != 0) {
      d.out.BeginPalette();
      for (uint32_t i = 0; i < 16; ++i) {
        const Rgb c = (h.flags & SO_BITMAP_GRAY) != 0 ? kIbmColours[i] : PlaneColour(i);
        d.out.DefinePaletteEntry(c.r, c.g, c.b);
      }
      d.out.EndPalette();
    }
    return 0;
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
    // A read that goes on inside a repeat (its break was sent): the row
    // again, decoded again after a return, while the repeat asks for it.
    bool again = false;
    if (d.save.repeat != 0) {
      if (!st.rowHeld) DecodeRow(d);
      again = --d.save.repeat != 0;
    }
    for (;;) {
      if (!again) DecodeRow(d);
      ++d.save.rows;
      d.out.EmitScanLines(st.row.data());
      if (d.save.rows == height) break;
      if (sf::raster::OutputOverBound(st.reader.AtEnd(), d.save.rows, st.rowBytes, st.fileSize)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        break;
      }
      if (d.out.Break(SO_BREAK_SCANLINE)) return 0;
      again = d.save.repeat != 0 && --d.save.repeat != 0;
    }
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }

  static int16_t Tell(Doc& d) {
    d.save.position = d.save.repeat != 0 && d.state.rowHeld ? d.state.rowAt : d.state.reader.Tell();
    return 0;
  }

  static int16_t Seek(Doc& d) {
    Bind(d);
    d.state.rowHeld = false;
    return d.state.reader.Seek(d.save.position);
  }

  static void Close(Doc& d) { d.state.row.Free(); }
};

}  // namespace gembitmap

SF_DEFINE_FILTER(gembitmap::Traits)
