// MacPaint documents: a page of 576 x 720 black-and-white pixels in 720
// PackBits rows of 72 bytes, behind a 512-byte header (not read) and, in
// files from a Macintosh, a 128-byte MacBinary header.
//
// The plug-in reads through its block reader, whose block is a locked
// global block. Per document:
//
//   Open      takes the block, finds where the rows begin (640 when the
//             byte at 65 is 'P', the file type of a MacBinary header;
//             else 512) and leaves the reader there
//   Section   announces the fixed page
//   Read      one row per round (UnpackBitsRow, bounded to the row), a
//             scan-line break after each, break 2 after the 720th whatever
//             the file still holds or lacks
//   Tell/Seek the block reader's position and the rows still to deliver
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/block_reader.hpp"
#include "sf/raster/packbits.hpp"

namespace macpaint {

namespace {

struct Blocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = true;
  static constexpr bool kSeekInsideBlock = true;
};
using Reader = sf::raster::BlockReader<Blocks>;

constexpr uint16_t kWidth = 576;
constexpr uint16_t kHeight = 720;
constexpr uint32_t kRowBytes = kWidth / 8;
constexpr uint32_t kTypeAt = 65;        // the file type in a MacBinary header
constexpr uint32_t kMacBinaryBytes = 128;
constexpr uint32_t kHeaderBytes = 512;

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;  // the next byte of the file to read
  uint16_t rowsLeft;  // rows still to deliver
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 6);

struct State {
  Reader reader;
  uint8_t row[1024] = {};  // a row uses 72 bytes
};

using Doc = sf::Doc<SaveData, State>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 6;
  static constexpr uint16_t kPrivateDataSize = 1070;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1518, FILECLASS_BITMAP, "Macintosh Paint"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:09:15";
  using SaveData = macpaint::SaveData;
  using SectionData = sf::NoSectionData;
  using State = macpaint::State;
  using Doc = macpaint::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != 1518) return -1;
    Reader& r = d.state.reader;
    if (!r.HasBuffer() && !r.TakeBuffer()) return SF_OPEN_NOMEMORY;
    r.Reset();
    Bind(d);
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(fileId), CHARSET_ANSI);
    r.Skip(kTypeAt);
    if (r.GetByte() == 'P') r.Skip(kMacBinaryBytes);
    r.Skip(kHeaderBytes - kTypeAt - 1);
    // (the place taken now, before the section, is the first row's too)
    d.save.position = r.Tell();
    d.save.rowsLeft = kHeight;
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.save.rowsLeft = kHeight;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    SoBitmapHeader h{};
    h.size = sizeof h;
    h.flags = SO_BITMAP_MONO | SO_BITMAP_MINISWHITE;
    h.width = kWidth;
    h.height = kHeight;
    h.bandWidth = kWidth;
    h.linesPerBand = 1;
    h.bitsPerPixel = 1;
    h.one = 1;
    d.out.DefineBitmap(h);
    return 0;
  }

  static int16_t Read(Doc& d) {
    Bind(d);
    if (d.save.rowsLeft == 0) return 0;
    while (d.save.rowsLeft > 0) {
      sf::raster::UnpackBitsRow(d.state.reader, d.state.row, kRowBytes);
      d.out.EmitScanLines(d.state.row);
      if (--d.save.rowsLeft == 0) break;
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

  static void Close(Doc& d) { d.state.reader.ReleaseBuffer(); }
};

}  // namespace macpaint

SF_DEFINE_FILTER(macpaint::Traits)
