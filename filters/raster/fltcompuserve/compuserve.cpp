// GIF files (either layout: the version is not looked at): every image a
// bitmap section of its own, in file order, decoded from its LZW codes one
// scan line at a time.
//
// The plug-in reads the host file in blocks of its own (the FilterStream
// the frame makes stays unused). Interlaced images are delivered in display
// order: the rows of the first three passes are decoded into the interlace
// block when the section starts, those of the fourth as the reading
// reaches them.
//
//   Open      the screen (header, descriptor, global table), then
//             FindNextImage: the file stands behind the first image's ','
//   Section   ReadImage (descriptor, description, StartLzw, the three
//             passes of an interlaced image), the colour table
//   Read      DecodeRow + PackRow (or a row of the interlace block), the
//             row, break 8; after the last row the rest of the image data
//             is passed over and FindNextImage decides: break 3 when
//             another image follows, else 2
//   Tell      the host file's position, the image and the rows delivered
//   Seek      the LZW state is not kept: the image is started again and
//             the read decodes the rows before the place without
//             delivering them (unless nothing happened since the place
//             was taken)
//
// A place after an image's last row names the next image at row 0.
#include <algorithm>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/locked_block.hpp"
#include "sf/raster/truncation.hpp"

namespace compuserve {

namespace {

constexpr uint16_t kGif = 1503;
constexpr uint32_t kRowBlock = 4096;    // descriptors, colour table, the row being built
constexpr uint32_t kInputBlock = 4608;  // pixel data as read
constexpr uint32_t kHostRead = 4096;    // bytes a host read asks for
constexpr uint32_t kTableSize = 4096;   // LZW entries
// A chain of entries is at most the table long, and one more character
// comes first for a code at the next free entry.
constexpr uint32_t kStackSize = kTableSize + 8;
constexpr uint32_t kMaxWidth = 12;
constexpr uint32_t kInterlaceFirst = 131072;
constexpr uint32_t kInterlaceStep = 65536;

#pragma pack(push, 1)
struct SaveData {
  uint32_t position;    // the host file's position at the tell
  uint32_t imageStart;  // the image's descriptor, just behind its ','
  uint16_t rows;        // scan lines delivered of the image
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 10);

struct Lzw {
  uint32_t codeSize = 0;
  uint32_t width = 0;  // bits a code
  uint32_t limit = 0;
  uint32_t clear = 0;
  uint32_t end = 0;
  uint32_t firstFree = 0;
  uint32_t nextFree = 0;
  int32_t previous = -1;  // none after a clear
  uint8_t firstChar = 0;
  uint32_t depth = 0;  // characters on the stack
  uint32_t bits = 0;   // bits not yet taken, least significant first
  uint32_t bitCount = 0;
  uint32_t beyondTable = 0;  // codes above the next free one
};

struct State {
  // the five blocks taken at the open
  sf::raster::LockedBlock row;
  sf::raster::LockedBlock input;
  sf::raster::LockedBlock stack;
  sf::raster::LockedBlock suffix;
  sf::raster::LockedBlock prefix;
  sf::raster::LockedBlock interlace;
  uint32_t interlaceUsed = 0;
  bool interlaceLost = false;  // it could not be taken or enlarged
  uint32_t pass2 = 0;  // rows of the interlace block before the second pass
  uint32_t pass3 = 0;

  HostFile* file = nullptr;
  uint32_t fileSize = 0;
  // The input block holds the file's bytes from inputAt on: inputLength of
  // them, the next at inputNext.
  uint32_t inputAt = 0;
  uint32_t inputLength = 0;
  uint32_t inputNext = 0;
  bool inputEnded = false;  // the last host read delivered nothing

  // sub-blocks of the pixel data
  uint32_t blockLeft = 0;  // bytes of the current sub-block not yet taken
  bool terminated = false;  // the sub-block of length 0 was reached
  int after = -1;          // the byte after the image data
  uint32_t afterAt = 0;    // and its file position

  // the screen
  uint32_t screenBits = 1;
  bool screenTable = false;
  bool imageFound = false;

  // the image
  uint32_t imageStart = 0;  // where the decoder stands
  uint32_t decodedRows = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool interlaced = false;
  uint32_t tableBits = 0;
  uint32_t tableEntries = 0;
  uint32_t tableAt = 0;
  bool hasTable = false;
  uint32_t rowBytes = 0;
  uint32_t bitsPerPixel = 0;
  Lzw lzw;
  bool dataEnded = false;  // rows from here on are 0
  bool reported = false;   // the image's damage was reported
  bool silent = false;     // rows before the place returned to: no reports
  // Damage met while the image is started goes out with its first row,
  // so that a return to the image's start sends it again.
  bool starting = false;
  bool pendingBadData = false;
  bool pendingNoMemory = false;
  SoBitmapHeader header{};

  // the place of the last tell, while nothing has moved since
  bool placeHeld = false;
  SaveData place{};
};

using Doc = sf::Doc<SaveData, State>;

// ---- the host file in blocks ----

void SeekRaw(State& st, uint32_t target) {
  if (target >= st.inputAt && target - st.inputAt <= st.inputLength) {
    st.inputNext = target - st.inputAt;
    return;
  }
  st.inputAt = target;
  st.inputLength = 0;
  st.inputNext = 0;
  st.inputEnded = false;
}

uint32_t TellRaw(const State& st) { return st.inputAt + st.inputNext; }

// The next host read behind the held bytes, the rest moved to the front
// first. False when nothing came.
bool Refill(State& st) {
  if (st.inputEnded) return false;
  uint8_t* in = st.input.data();
  const uint32_t rest = st.inputLength - st.inputNext;
  std::memmove(in, in + st.inputNext, rest);
  st.inputAt += st.inputNext;
  st.inputNext = 0;
  st.inputLength = rest;
  const uint32_t at = st.inputAt + rest;
  uint16_t got = 0;
  if (sf::HostFileSeek(st.file, static_cast<int32_t>(at), HOSTSEEK_SET) != 0 ||
      sf::HostFileRead(st.file, in + rest, static_cast<uint16_t>(kHostRead), &got) != 0 || got == 0) {
    st.inputEnded = true;
    return false;
  }
  st.inputLength += got;
  return true;
}

// The next byte of the file, or -1 at its end.
inline int RawByte(State& st) {
  if (st.inputNext == st.inputLength && !Refill(st)) return -1;
  return st.input.data()[st.inputNext++];
}

void ReadRaw(State& st, uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const int b = RawByte(st);
    out[i] = static_cast<uint8_t>(b < 0 ? 0 : b);
  }
}

// ---- records ----

// Passes extensions ('!', a label and sub-blocks); true at a ',' (the file
// then stands at the image descriptor), false at anything else.
bool FindNextImage(State& st) {
  for (;;) {
    const int b = RawByte(st);
    if (b == ',') return true;
    if (b != '!') return false;
    if (RawByte(st) < 0) return false;  // the label
    for (;;) {
      const int length = RawByte(st);
      if (length <= 0) break;
      for (int i = 0; i < length; ++i) {
        if (RawByte(st) < 0) return false;
      }
    }
  }
}

void Report(Doc& d) {
  State& st = d.state;
  if (!st.reported && st.starting) {
    st.pendingBadData = true;
  } else if (!st.reported && !st.silent) {
    d.out.ReportError(SO_ERROR_BADDATA);
  }
  st.reported = true;
}

// ---- LZW ----

// The next byte of the pixel data: sub-blocks run on into each other; the
// byte after the terminating sub-block of length 0 is noted.
inline int DataByte(State& st) {
  if (st.blockLeft != 0 && st.inputNext < st.inputLength) {
    --st.blockLeft;
    return st.input.data()[st.inputNext++];
  }
  while (st.blockLeft == 0) {
    if (st.terminated) return -1;
    const int length = RawByte(st);
    if (length < 0) return -1;
    if (length == 0) {
      st.terminated = true;
      st.afterAt = TellRaw(st);
      st.after = RawByte(st);
      return -1;
    }
    st.blockLeft = static_cast<uint32_t>(length);
  }
  const int b = RawByte(st);
  if (b < 0) return -1;
  --st.blockLeft;
  return b;
}

// The rest of the image data passed over, up to the byte after it.
void SkipData(State& st) {
  while (DataByte(st) >= 0) {
  }
}

void StartLzw(Doc& d) {
  State& st = d.state;
  Lzw& z = st.lzw;
  z = Lzw{};
  st.blockLeft = 0;
  st.terminated = false;
  st.after = -1;
  st.afterAt = 0;
  st.dataEnded = false;
  const int size = RawByte(st);
  if (size < 2 || size > 9) Report(d);
  z.codeSize = size < 0 ? 0xFF : static_cast<uint32_t>(size);
  // From 12 on the clear code lies past the tables: the image is 0.
  if (z.codeSize >= kMaxWidth) {
    st.dataEnded = true;
    return;
  }
  z.clear = 1u << z.codeSize;
  z.end = z.clear + 1;
  z.firstFree = z.clear + 2;
  z.nextFree = z.firstFree;
  z.width = z.codeSize + 1;
  z.limit = 1u << z.width;
}

// The next code, or -1 when the data ran out.
inline int NextCode(State& st) {
  Lzw& z = st.lzw;
  while (z.bitCount < z.width) {
    const int b = DataByte(st);
    if (b < 0) return -1;
    z.bits |= static_cast<uint32_t>(b) << z.bitCount;
    z.bitCount += 8;
  }
  const uint32_t code = z.bits & ((1u << z.width) - 1);
  z.bits >>= z.width;
  z.bitCount -= z.width;
  return static_cast<int>(code);
}

void EndData(Doc& d) {
  d.state.dataEnded = true;
  Report(d);
}

// One row of width pixels, a byte each, into the row block.
void DecodeRow(Doc& d) {
  State& st = d.state;
  Lzw& z = st.lzw;
  uint8_t* row = st.row.data();
  uint8_t* stack = st.stack.data();
  uint8_t* suffix = st.suffix.data();
  auto* prefix = reinterpret_cast<uint16_t*>(st.prefix.data());
  const uint32_t width = st.width;
  uint32_t x = 0;
  while (x < width && z.depth > 0) row[x++] = stack[--z.depth];
  while (x < width) {
    if (st.dataEnded) {
      std::memset(row + x, 0, width - x);
      return;
    }
    int read = NextCode(st);
    if (read < 0 || static_cast<uint32_t>(read) == z.end) {
      EndData(d);
      continue;
    }
    if (static_cast<uint32_t>(read) == z.clear || z.previous < 0) {
      if (static_cast<uint32_t>(read) == z.clear) {
        z.width = z.codeSize + 1;
        z.limit = 1u << z.width;
        z.nextFree = z.firstFree;
        do {
          read = NextCode(st);
        } while (read >= 0 && static_cast<uint32_t>(read) == z.clear);
        if (read < 0 || static_cast<uint32_t>(read) == z.end) {
          EndData(d);
          continue;
        }
      }
      // a code that is no entry yet stands for 0
      const uint32_t code = static_cast<uint32_t>(read) >= z.nextFree ? 0 : static_cast<uint32_t>(read);
      row[x++] = static_cast<uint8_t>(code);
      z.previous = static_cast<int32_t>(code);
      z.firstChar = static_cast<uint8_t>(code);
      continue;
    }
    uint32_t code = static_cast<uint32_t>(read);
    uint32_t named = code;  // the code the next entry follows
    if (code >= z.nextFree) {
      if (code > z.nextFree) ++z.beyondTable;
      stack[z.depth++] = z.firstChar;
      code = static_cast<uint32_t>(z.previous);
      named = z.nextFree;
    }
    // Every entry's prefix lies below it, so the walk ends within the table.
    while (code >= z.firstFree) {
      stack[z.depth++] = suffix[code];
      code = prefix[code];
    }
    const auto c = static_cast<uint8_t>(code);
    stack[z.depth++] = c;
    z.firstChar = c;
    if (z.nextFree < z.limit) {
      suffix[z.nextFree] = c;
      prefix[z.nextFree] = static_cast<uint16_t>(z.previous);
      ++z.nextFree;
      if (z.nextFree == z.limit && z.width < kMaxWidth) {
        z.limit <<= 1;
        ++z.width;
      }
    }
    z.previous = static_cast<int32_t>(named);
    while (x < width && z.depth > 0) row[x++] = stack[--z.depth];
  }
}

// The row packed in place: 8 pixels a byte for 1-bit tables, 2 for 2 to 4
// bits, one a byte above.
void PackRow(State& st) {
  uint8_t* row = st.row.data();
  const uint32_t width = st.width;
  if (st.bitsPerPixel == 1) {
    for (uint32_t i = 0; i < width; i += 8) {
      uint32_t v = 0;
      const uint32_t n = std::min<uint32_t>(8, width - i);
      for (uint32_t k = 0; k < n; ++k) v |= (row[i + k] & 1u) << (7 - k);
      row[i / 8] = static_cast<uint8_t>(v);
    }
  } else if (st.bitsPerPixel == 4) {
    for (uint32_t i = 0; i < width; i += 2) {
      const uint32_t low = i + 1 < width ? row[i + 1] & 0x0Fu : 0;
      row[i / 2] = static_cast<uint8_t>((row[i] & 0x0Fu) << 4 | low);
    }
  }
}

// The row appended to the interlace block, which grows as needed; when it
// cannot, the loss is reported and the rows it would have held are 0.
void StoreRow(Doc& d) {
  State& st = d.state;
  sf::raster::LockedBlock& block = st.interlace;
  if (st.interlaceLost) return;
  if (st.interlaceUsed + st.rowBytes > block.size()) {
    bool taken = false;
    if (block.held()) {
      // at least a step more, and at least twice as much while the rows of
      // the first passes need it, so that a large image is not copied
      // over and over
      const uint64_t rest = uint64_t{(st.height + 1) / 2} * st.rowBytes;
      const uint64_t doubled = std::min<uint64_t>({2 * uint64_t{block.size()}, rest, SF_GLOBAL_MAXBYTES});
      const uint64_t wanted = std::max({uint64_t{block.size()} + kInterlaceStep, doubled,
                                        uint64_t{st.interlaceUsed} + st.rowBytes});
      taken = wanted <= SF_GLOBAL_MAXBYTES && block.Resize(static_cast<uint32_t>(wanted));
    } else if (block.size() == 0 && st.interlaceUsed == 0) {
      taken = block.Allocate(std::max(kInterlaceFirst, st.rowBytes));
    }
    if (!taken) {
      st.pendingNoMemory = true;
      st.interlaceLost = true;
      return;
    }
  }
  std::memcpy(block.data() + st.interlaceUsed, st.row.data(), st.rowBytes);
  st.interlaceUsed += st.rowBytes;
}

// ---- images ----

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The image at the decoder's image start: its descriptor, description and
// decoder, and the first three passes of an interlaced image. 0, or -6
// when the row block cannot be had.
int16_t StartImage(Doc& d) {
  State& st = d.state;
  st.interlace.Free();
  st.interlaceUsed = 0;
  st.interlaceLost = false;
  st.decodedRows = 0;
  st.reported = false;
  st.placeHeld = false;
  SeekRaw(st, st.imageStart);
  uint8_t descriptor[9] = {};
  if (st.imageFound) ReadRaw(st, descriptor, sizeof descriptor);
  const uint32_t width = Word(descriptor + 4);
  const uint32_t height = Word(descriptor + 6);
  const uint8_t packed = descriptor[8];
  // An image without pixels is 0 by 0.
  st.width = width == 0 || height == 0 ? 0 : width;
  st.height = width == 0 || height == 0 ? 0 : height;
  st.interlaced = (packed & 0x40) != 0;
  uint32_t dataAt = st.imageStart + 9;
  if ((packed & 0x80) != 0) {
    st.tableBits = (packed & 7u) + 1;
    st.tableEntries = 1u << st.tableBits;
    st.tableAt = dataAt;
    st.hasTable = true;
    dataAt += 3 * st.tableEntries;
  } else {
    st.tableBits = st.screenBits;
    st.tableEntries = 1u << st.tableBits;
    st.tableAt = 13;
    st.hasTable = st.screenTable;
  }
  st.bitsPerPixel = st.tableBits == 1 ? 1 : st.tableBits <= 4 ? 4 : 8;
  st.rowBytes = (st.bitsPerPixel * st.width + 7) / 8;

  SoBitmapHeader& h = st.header;
  h = SoBitmapHeader{};
  h.size = sizeof h;
  h.flags = st.hasTable ? SO_BITMAP_PALETTE : st.bitsPerPixel == 1 ? SO_BITMAP_MONO : SO_BITMAP_GRAY;
  h.width = static_cast<uint16_t>(st.width);
  h.height = static_cast<uint16_t>(st.height);
  h.bandWidth = h.width;
  h.linesPerBand = 1;
  h.bitsPerPixel = static_cast<uint16_t>(st.bitsPerPixel);
  h.one = 1;

  // a row of one byte a pixel, however wide
  if (st.row.size() < std::max(kRowBlock, st.width) && !st.row.Allocate(std::max(kRowBlock, st.width))) {
    return SF_OPEN_NOMEMORY;
  }
  if (!st.imageFound) {
    // no image in the file: nothing to decode, and nothing follows
    st.lzw = Lzw{};
    st.dataEnded = true;
    st.terminated = true;
    st.after = ';';
    return 0;
  }
  SeekRaw(st, dataAt);
  StartLzw(d);
  if (!st.interlaced || st.height == 0) return 0;
  st.pass2 = (st.height + 7) / 8;
  st.pass3 = st.pass2 + (st.height > 4 ? (st.height - 4 + 7) / 8 : 0);
  const uint32_t evenRows = (st.height + 1) / 2;
  for (uint32_t i = 0; i < evenRows; ++i) {
    // once the data has ended the rest of the block is 0 without storing
    if (st.dataEnded && st.lzw.depth == 0) break;
    DecodeRow(d);
    PackRow(st);
    StoreRow(d);
  }
  return 0;
}

int16_t ReadImage(Doc& d) {
  State& st = d.state;
  st.starting = true;
  st.pendingBadData = false;
  st.pendingNoMemory = false;
  const int16_t result = StartImage(d);
  st.starting = false;
  return result;
}

// Row r of an interlaced image from the interlace block; null when the
// block does not hold it.
const uint8_t* StoredRow(const State& st, uint32_t r) {
  uint32_t index = 0;
  if (r % 8 == 0) {
    index = r / 8;
  } else if (r % 8 == 4) {
    index = st.pass2 + (r - 4) / 8;
  } else {
    index = st.pass3 + (r - 2) / 4;
  }
  const uint64_t at = uint64_t{index} * st.rowBytes;
  if (at + st.rowBytes > st.interlaceUsed) return nullptr;
  return st.interlace.data() + at;
}

// After the image's last row: the break that ends its section, 3 when
// another image follows (the place then names it, at row 0).
uint16_t EndImage(Doc& d) {
  State& st = d.state;
  SkipData(st);
  if (!st.terminated || st.after == ';') return SO_BREAK_EOF;
  SeekRaw(st, st.afterAt);
  if (!FindNextImage(st)) return SO_BREAK_EOF;
  d.save.imageStart = TellRaw(st);
  d.save.rows = 0;
  return SO_BREAK_SECTION;
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 10;
  static constexpr uint16_t kPrivateDataSize = 176;
  static constexpr uint16_t kValue3 = 52;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kGif, FILECLASS_BITMAP, "GIF"}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:46:15";
  using SaveData = compuserve::SaveData;
  using SectionData = sf::NoSectionData;
  using State = compuserve::State;
  using Doc = compuserve::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kGif) return -1;
    State& st = d.state;
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(fileId), CHARSET_PC);
    d.save = SaveData{};
    st.file = d.fs()->hostFile;
    if (!st.row.Allocate(kRowBlock) || !st.input.Allocate(kInputBlock) || !st.stack.Allocate(kStackSize) ||
        !st.suffix.Allocate(kTableSize) || !st.prefix.Allocate(2 * kTableSize)) {
      Close(d);
      return SF_OPEN_NOMEMORY;
    }
    st.fileSize = 0;
    if (sf::HostFileSeek(st.file, 0, HOSTSEEK_END) == 0) {
      const uint32_t size = sf::HostFileTell(st.file);
      st.fileSize = size == sf::kHostFileTellFailed ? 0 : size;
    }
    SeekRaw(st, 0);
    st.inputAt = 0;
    st.inputLength = 0;
    st.inputNext = 0;
    st.inputEnded = false;
    uint8_t screen[13] = {};
    uint32_t got = 0;
    for (; got < sizeof screen; ++got) {
      const int b = RawByte(st);
      if (b < 0) break;
      screen[got] = static_cast<uint8_t>(b);
    }
    if (got < sizeof screen || std::memcmp(screen, "GIF", 3) != 0) d.out.ReportError(SO_ERROR_BADDATA);
    st.screenBits = (screen[10] & 7u) + 1;
    st.screenTable = (screen[10] & 0x80) != 0;
    if (st.screenTable) SeekRaw(st, 13 + 3 * (1u << st.screenBits));
    st.imageFound = FindNextImage(st);
    st.imageStart = TellRaw(st);
    d.save.imageStart = st.imageStart;
    return 0;
  }

  static int16_t Section(Doc& d) {
    State& st = d.state;
    st.file = d.fs()->hostFile;
    st.imageStart = d.save.imageStart;
    d.save.rows = 0;
    st.silent = false;
    const int16_t read = ReadImage(d);
    if (read != 0) return read;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    d.out.DefineBitmap(st.header);
    if (st.hasTable) {
      const uint32_t back = TellRaw(st);
      SeekRaw(st, st.tableAt);
      d.out.BeginPalette();
      for (uint32_t i = 0; i < st.tableEntries; ++i) {
        uint8_t rgb[3];
        ReadRaw(st, rgb, 3);
        d.out.DefinePaletteEntry(rgb[0], rgb[1], rgb[2]);
      }
      d.out.EndPalette();
      SeekRaw(st, back);
    }
    return 0;
  }

  static int16_t Read(Doc& d) {
    State& st = d.state;
    st.file = d.fs()->hostFile;
    st.placeHeld = false;
    if (st.height == 0) {
      if (st.pendingBadData) d.out.ReportError(SO_ERROR_BADDATA);
      st.pendingBadData = false;
      d.out.Break(EndImage(d));
      return 0;
    }
    if (d.save.rows >= st.height) {
      d.out.Break(SO_BREAK_EOF);  // a place after the last image's end
      return 0;
    }
    if (d.save.rows == 0) {
      if (st.pendingBadData) d.out.ReportError(SO_ERROR_BADDATA);
      if (st.pendingNoMemory) d.out.ReportError(SO_ERROR_NOMEMORY);
    }
    st.pendingBadData = false;
    st.pendingNoMemory = false;
    for (;;) {
      const uint32_t r = st.decodedRows;
      st.silent = r < d.save.rows;
      const uint8_t* row = st.row.data();
      if (st.interlaced && r % 2 == 0) {
        row = StoredRow(st, r);
        if (row == nullptr) {
          std::memset(st.row.data(), 0, st.rowBytes);
          row = st.row.data();
        }
      } else {
        DecodeRow(d);
        PackRow(st);
      }
      ++st.decodedRows;
      if (st.decodedRows <= d.save.rows) continue;
      st.silent = false;
      ++d.save.rows;
      d.out.EmitScanLines(row);
      uint16_t code = SO_BREAK_SCANLINE;
      if (d.save.rows == st.height) {
        code = EndImage(d);
      } else if (sf::raster::OutputOverBound(st.dataEnded, d.save.rows, st.rowBytes, st.fileSize)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        code = EndImage(d);
      }
      if (code != SO_BREAK_SCANLINE) {
        d.out.Break(code);
        return 0;
      }
      if (d.out.Break(code)) return 0;
    }
  }

  static int16_t Tell(Doc& d) {
    State& st = d.state;
    st.file = d.fs()->hostFile;
    d.save.position = sf::HostFileTell(st.file);
    st.place = d.save;
    st.placeHeld = true;
    return 0;
  }

  static int16_t Seek(Doc& d) {
    State& st = d.state;
    st.file = d.fs()->hostFile;
    if (st.placeHeld && std::memcmp(&st.place, &d.save, sizeof d.save) == 0) {
      sf::HostFileSeek(st.file, static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
      return 0;
    }
    st.imageStart = d.save.imageStart;
    st.silent = true;
    const int16_t read = ReadImage(d);
    st.silent = false;
    return read == 0 ? int16_t{0} : int16_t{-1};
  }

  static void Close(Doc& d) {
    State& st = d.state;
    st.interlace.Free();
    st.row.Free();
    st.input.Free();
    st.stack.Free();
    st.suffix.Free();
    st.prefix.Free();
  }
};

}  // namespace compuserve

SF_DEFINE_FILTER(compuserve::Traits)
