// TIFF images: one bitmap section per image file directory (IFD), rows
// delivered one per call, read straight from the host file.
//
//   Open      reads the header (for 1504 at the base offset named at 20)
//             and walks the IFD headers once to fix the order the images
//             are shown in (ShowOrder)
//   Section   reads the IFD the SaveData names (ReadIfd, Validate), decides
//             whether it can be shown (Showable), sends the description and
//             the ColorMap as a palette
//   Read      one row per round (GetRow), a scan-line break after each;
//             after the last row break 3 and the next IFD of the order, or
//             break 2 after the last image
//   Tell/Seek the SaveData holds the IFD and the rows delivered; a seek to
//             another IFD reads it again
//
// Strips stored plain, LZW, PackBits or fax coded (Compression 2, 3 and 4)
// are decoded here; the other compressions end their image with a report.
// A coded strip is read and decoded once, when its first row is asked for:
// LZW and PackBits strips into a block of their rows, fax strips one row a
// call from the stored strip (ccittrows.hpp), the place in the strip kept
// in the SaveData with the last row, so a return goes on exactly.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "ccittrows.hpp"
#include "jpeg.hpp"
#include "lzw.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/packbits.hpp"
#include "sf/raster/truncation.hpp"

namespace taggedjfif {

namespace {

#pragma pack(push, 1)
struct SaveData {
  uint32_t unused;
  uint32_t ifdList[20];  // the IFDs still to be shown, the last one next (19 used)
  uint16_t ifdCount;
  uint32_t ifd;          // offset of the IFD being shown
  uint32_t rows;         // rows delivered of the current image
  uint32_t ccittOffset;
  uint16_t ccittBit;
  uint16_t ccittEnd;
  uint8_t referenceRow[1536];
  // JPEG: the MCU row held, its rows held and delivered, and the entropy
  // decoder at its start
  uint32_t mcuRow;
  uint16_t buffer;
  uint16_t held;
  uint16_t delivered;
  uint32_t blockPos;
  uint16_t blockCount;
  uint16_t blockLeft;
  uint16_t readPos;
  uint16_t bitsHeld;
  uint32_t bits;
  int16_t dc[4];
  uint32_t rowCounter;
  uint16_t restartsToGo;
  uint16_t nextRestart;
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 1680);

constexpr size_t kMaxSections = 1024;
constexpr size_t kMaxQueued = 19;
constexpr uint64_t kMaxDecoded = uint64_t{256} << 20;

// Errors of reading an IFD.
constexpr int kErrConversion = 1;
constexpr int kErrRead = -1;
constexpr int kErrRowMissing = 1;
constexpr int kErrNoMemory = 1001;

enum class Kind : uint8_t { Short, Long, Rational };

struct KeptTag {
  uint16_t tag;
  Kind kind;
};

enum Slot : uint8_t {
  kNewSubfileType, kImageWidth, kImageLength, kBitsPerSample, kCompression, kPhotometric, kFillOrder,
  kStripOffsets, kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kPlanarConfiguration,
  kGrayResponseUnit, kGrayResponseCurve, kT4Options, kResolutionUnit, kPredictor, kColorMap,
  kTileOffsets, kTileByteCounts, kSubIfds, kJpegProc, kJpegInterchangeFormat,
  kJpegInterchangeFormatLength, kJpegRestartInterval, kJpegQTables, kJpegDcTables, kJpegAcTables,
  kYCbCrCoefficients, kYCbCrSubSampling, kYCbCrPositioning, kReferenceBlackWhite, kSlotCount
};

constexpr KeptTag kKeptTags[kSlotCount] = {
    {254, Kind::Long},  {256, Kind::Short}, {257, Kind::Short}, {258, Kind::Short}, {259, Kind::Short},
    {262, Kind::Short}, {266, Kind::Short}, {273, Kind::Long},  {277, Kind::Short}, {278, Kind::Short},
    {279, Kind::Long},  {284, Kind::Short}, {290, Kind::Short}, {291, Kind::Short}, {292, Kind::Long},
    {296, Kind::Short}, {317, Kind::Short}, {320, Kind::Short}, {324, Kind::Long},  {325, Kind::Long},
    {330, Kind::Long},  {512, Kind::Short}, {513, Kind::Long},  {514, Kind::Long},  {515, Kind::Short},
    {519, Kind::Long},  {520, Kind::Long},  {521, Kind::Long},  {529, Kind::Rational}, {530, Kind::Short},
    {531, Kind::Short}, {532, Kind::Long},
};

constexpr int SlotOf(uint16_t tag) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (kKeptTags[i].tag == tag) return i;
  }
  return -1;
}

constexpr uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 3:
    case 6: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 1;
  }
}

struct Entry {
  bool present = false;
  std::vector<uint32_t> values;  // in the kept type (a rational: numerator, denominator)
};

struct Ifd {
  std::array<Entry, kSlotCount> entries;
  uint32_t next = 0;
  int error = 0;  // of reading or validation; 0 when the IFD is sound

  bool Has(Slot s) const { return entries[s].present; }
  uint32_t Count(Slot s) const { return static_cast<uint32_t>(entries[s].values.size()); }
  uint32_t Get(Slot s, uint32_t fallback, uint32_t index = 0) const {
    const Entry& e = entries[s];
    return e.present && index < e.values.size() ? e.values[index] : fallback;
  }
};

// What an IFD describes, taken from its entries once it is read.
struct Image {
  uint32_t width = 0, height = 0, bits = 1, samples = 1, compression = 1, photometric = 0;
  uint32_t fillOrder = 1, predictor = 1, planar = 1, rowsPerStrip = 0, strips = 0;
  uint64_t rowBytes = 0;

  bool Ccitt() const { return compression >= 2 && compression <= 4; }
  bool Decodable() const {
    return compression == 1 || compression == 5 || compression == 6 || compression == 32773 || Ccitt();
  }
  // The rows of strip s (the last strip holds what is left).
  uint32_t RowsIn(uint32_t s) const {
    const uint64_t before = uint64_t{s} * rowsPerStrip;
    return before >= height ? 0 : static_cast<uint32_t>(std::min<uint64_t>(rowsPerStrip, height - before));
  }
};

// The JPEG decoder's bytes: the file from the TIFF's base (0 for JPEG files).
struct FileSource final : jpeg::ByteSource {
  HostFile* file = nullptr;
  uint32_t base = 0;
  size_t Read(uint64_t pos, uint8_t* out, size_t n) override;
};

struct State {
  uint32_t base = 0;
  uint64_t fileSize = 0;  // from the base on
  bool bigEndian = false;
  bool bigTiff = false;
  uint16_t fileId = 0;
  std::vector<uint32_t> order;  // the IFDs in the order they are shown
  // the IFDs still to be shown while each of the order is shown
  std::vector<std::vector<uint32_t>> pending;
  // rows and bytes delivered over every image, each image to the furthest
  // row it was read to (rows read again after a return are not counted)
  uint64_t rowsOut = 0;
  uint64_t bytesOut = 0;
  std::vector<uint32_t> furthest;
  // the IFD in memory
  bool loaded = false;
  uint32_t loadedIfd = 0;
  size_t shownIndex = 0;
  Ifd ifd;
  Image image;
  bool showable = false;
  bool ended = false;  // the image's end break was sent
  SoBitmapHeader header{};
  std::vector<uint8_t> row;
  // the strip in memory: as stored (fax coding) or its decoded rows
  int64_t strip = -1;
  int stripError = 0;
  std::vector<uint8_t> stripBytes;
  std::vector<uint8_t> decoded;
  // fax coding: the last row decoded (the next row's reference) and the
  // row being decoded
  CcittCoding coding;
  std::vector<uint8_t> lastRow;
  std::vector<uint8_t> ccittRow;
  // JPEG (files and Compression 6): the decoder, the rows of the MCU row
  // it decoded last (-1: none since its place was set) and the start of
  // the scan data
  jpeg::Decoder decoder;
  FileSource source;
  std::vector<uint8_t> mcuRows;
  int64_t decodedRow = -1;
  jpeg::Place scanStart;

  void FreeIfd() {
    loaded = false;
    ifd = Ifd{};
    image = Image{};
    showable = false;
    ended = false;
    row = {};
    strip = -1;
    stripError = 0;
    stripBytes = {};
    decoded = {};
    lastRow = {};
    ccittRow = {};
    mcuRows = {};
    decodedRow = -1;
  }
};

using Doc = sf::Doc<SaveData, State>;

size_t ReadFile(HostFile* file, uint64_t at, uint8_t* out, size_t n);

size_t FileSource::Read(uint64_t pos, uint8_t* out, size_t n) { return ReadFile(file, base + pos, out, n); }

// n bytes at pos (from the TIFF's base); how many were read.
size_t ReadFile(HostFile* file, uint64_t at, uint8_t* out, size_t n) {
  if (at > 0x7FFFFFFFu || sf::HostFileSeek(file, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return 0;
  size_t total = 0;
  while (total < n) {
    const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(n - total, 0x8000));
    uint16_t got = 0;
    if (sf::HostFileRead(file, out + total, piece, &got) != 0 || got == 0) break;
    total += got;
    if (got < piece) break;
  }
  return total;
}

size_t ReadAt(Doc& d, uint64_t pos, uint8_t* out, size_t n) { return ReadFile(d.file(), d.state.base + pos, out, n); }

uint64_t FileSize(Doc& d) {
  if (sf::HostFileSeek(d.file(), 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(d.file());
  return size == sf::kHostFileTellFailed ? 0 : size;
}

uint32_t Word(const State& st, const uint8_t* p) {
  return st.bigEndian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}
uint32_t Long(const State& st, const uint8_t* p) {
  return st.bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                      : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The entry's values in the type its tag is kept as: BYTE and SHORT widen,
// LONG narrows to SHORT clamped at 65535, a RATIONAL asked for as SHORT is
// taken as SHORT data; every other pairing fails.
int ConvertEntry(const State& st, uint16_t type, uint32_t count, const uint8_t* data, Kind kind,
                 std::vector<uint32_t>& out) {
  out.clear();
  out.reserve(kind == Kind::Rational ? size_t{count} * 2 : count);
  const auto each = [&](uint32_t size, auto get) {
    for (uint32_t i = 0; i < count; ++i) out.push_back(get(data + size_t{i} * size));
  };
  const auto byte = [](const uint8_t* p) { return uint32_t{*p}; };
  const auto word = [&](const uint8_t* p) { return Word(st, p); };
  const auto dword = [&](const uint8_t* p) { return Long(st, p); };
  switch (kind) {
    case Kind::Short:
      if (type == 1) each(1, byte);
      else if (type == 3 || type == 5) each(2, word);
      else if (type == 4) each(4, [&](const uint8_t* p) { return std::min<uint32_t>(Long(st, p), 65535); });
      else return kErrConversion;
      return 0;
    case Kind::Long:
      if (type == 1) each(1, byte);
      else if (type == 3) each(2, word);
      else if (type == 4) each(4, dword);
      else return kErrConversion;
      return 0;
    case Kind::Rational:
      if (type != 5) return kErrConversion;
      for (uint32_t i = 0; i < count; ++i) {
        out.push_back(Long(st, data + size_t{i} * 8));
        out.push_back(Long(st, data + size_t{i} * 8 + 4));
      }
      return 0;
  }
  return kErrConversion;
}

// The entries of the IFD at offset and the next IFD's offset; the first
// error is kept and reading goes on where it can. With `only` just that
// slot's values are read (the walk at open needs the SubIFDs alone).
Ifd ReadIfd(Doc& d, uint32_t offset, int only = -1) {
  State& st = d.state;
  Ifd ifd;
  const auto fail = [&](int error) {
    if (ifd.error == 0) ifd.error = error;
  };
  uint8_t head[2];
  if (ReadAt(d, offset, head, 2) != 2) {
    fail(kErrRead);
    return ifd;
  }
  const uint32_t count = Word(st, head);
  std::vector<uint8_t> raw(size_t{count} * 12);
  if (ReadAt(d, uint64_t{offset} + 2, raw.data(), raw.size()) != raw.size()) {
    fail(kErrRead);
    return ifd;
  }
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = raw.data() + size_t{i} * 12;
    const int slot = SlotOf(static_cast<uint16_t>(Word(st, e)));
    if (slot < 0 || (only >= 0 && slot != only)) continue;
    const uint16_t type = static_cast<uint16_t>(Word(st, e + 2));
    const uint32_t n = Long(st, e + 4);
    const uint64_t size = uint64_t{n} * TypeSize(type);
    const uint8_t* values = e + 8;
    if (size > 4) {
      const uint32_t at = Long(st, e + 8);
      if (at + size > st.fileSize) {
        fail(kErrRead);
        continue;
      }
      data.resize(size);
      if (ReadAt(d, at, data.data(), data.size()) != size) {
        fail(kErrRead);
        continue;
      }
      values = data.data();
    }
    Entry& kept = ifd.entries[static_cast<size_t>(slot)];
    const int error = ConvertEntry(st, type, n, values, kKeptTags[slot].kind, kept.values);
    if (error != 0) {
      kept.values.clear();
      fail(error);
      continue;
    }
    kept.present = true;
  }
  uint8_t next[4];
  const uint64_t nextAt = uint64_t{offset} + 2 + raw.size();
  if (ReadAt(d, nextAt, next, 4) == 4) {
    const uint32_t n = Long(st, next);
    if (n != 0 && ReadAt(d, n, head, 2) == 2) ifd.next = n;
  }
  return ifd;
}

// The checks an IFD must pass (0) and the values derived from it.
int Validate(const State& st, Ifd& ifd, Image& im) {
  if (!ifd.Has(kImageWidth)) return 4;
  if (!ifd.Has(kImageLength)) return 5;
  im.width = ifd.Get(kImageWidth, 0);
  im.height = ifd.Get(kImageLength, 0);
  if (im.width == 0) return 16;
  if (im.height == 0) return 17;
  im.compression = ifd.Get(kCompression, 1);
  if (!ifd.Has(kStripOffsets) && im.compression != 6) return 6;
  im.strips = ifd.Count(kStripOffsets);
  im.bits = ifd.Get(kBitsPerSample, 1);
  if (im.bits != 1 && im.bits != 4 && im.bits != 6 && im.bits != 8) return 12;
  im.samples = ifd.Get(kSamplesPerPixel, 1);
  im.photometric = ifd.Get(kPhotometric, 0);
  if (im.photometric > 3 && im.photometric != 6) return 9;
  im.predictor = ifd.Get(kPredictor, 1);
  if (im.predictor != 1 && im.predictor != 2) return 10;
  if (im.predictor == 2 && im.bits != 8) return 18;
  im.fillOrder = ifd.Get(kFillOrder, 1);
  im.planar = ifd.Get(kPlanarConfiguration, 1);
  im.rowsPerStrip = ifd.Get(kRowsPerStrip, 65535);
  if (im.rowsPerStrip == 0 || im.rowsPerStrip > im.height || im.strips == 1) im.rowsPerStrip = im.height;
  im.rowBytes = (uint64_t{im.width} * im.bits * im.samples + 7) / 8;
  const bool twoD = im.compression == 4 || (im.compression == 3 && (ifd.Get(kT4Options, 0) & 1) != 0);
  if (twoD && im.rowBytes > 1536) return 16;
  if (!ifd.Has(kStripByteCounts) && im.strips > 0) {
    // Each strip runs to the next one's start, the last to the end of the file.
    Entry& counts = ifd.entries[kStripByteCounts];
    counts.present = true;
    counts.values.resize(im.strips);
    for (uint32_t s = 0; s < im.strips; ++s) {
      const uint64_t at = ifd.Get(kStripOffsets, 0, s);
      const uint64_t end = s + 1 < im.strips ? ifd.Get(kStripOffsets, 0, s + 1) : st.fileSize;
      const uint64_t toEnd = st.fileSize > at ? st.fileSize - at : 0;
      counts.values[s] = static_cast<uint32_t>(end > at ? end - at : (toEnd < 4097 ? toEnd : 4096));
    }
  }
  return 0;
}

// Whether the rows of a sound IFD can be produced and described.
bool Showable(const Ifd& ifd, const Image& im) {
  if (ifd.Has(kTileOffsets)) return false;
  if (!im.Decodable()) return false;
  if (im.compression == 6) {
    // JPEG data: where it begins is known from TileByteCounts alone
    if (!ifd.Has(kTileByteCounts) || im.bits != 8) return false;
    switch (im.photometric) {
      case 0:
      case 1: return im.samples == 1;
      case 2:
      case 6: return im.samples == 3;
      default: return false;
    }
  }
  if (im.planar == 2 && im.samples > 1) return false;
  for (uint32_t i = 0; i < ifd.Count(kBitsPerSample); ++i) {
    if (ifd.Get(kBitsPerSample, 0, i) != im.bits) return false;
  }
  switch (im.photometric) {
    case 0:
    case 1: return im.samples == 1;
    case 2: return im.samples == 3 && im.bits == 8;
    case 3: return im.samples == 1 && im.bits != 6;
    default: return false;
  }
}

SoBitmapHeader Describe(const Image& im) {
  SoBitmapHeader h{};
  h.size = sizeof h;
  h.width = static_cast<uint16_t>(im.width);
  h.bandWidth = h.width;
  h.height = static_cast<uint16_t>(im.height);
  h.linesPerBand = 1;
  h.bitsPerPixel = static_cast<uint16_t>(std::min<uint64_t>(uint64_t{im.bits} * im.samples, 0xFFFF));
  h.one = 1;
  h.xResolution = 72;
  h.yResolution = 72;
  switch (im.photometric) {
    case 0:
    case 1:
      h.flags = h.bitsPerPixel < 2 ? SO_BITMAP_MONO : SO_BITMAP_GRAY;
      if (im.photometric == 0) h.flags |= SO_BITMAP_MINISWHITE;
      break;
    case 3: h.flags = SO_BITMAP_PALETTE; break;
    default: h.flags = SO_BITMAP_RGB; break;
  }
  return h;
}

// The order the IFDs are shown in: after an IFD its next IFD and then its
// SubIFDs are queued, and the last queued is shown next. An offset shown or
// queued before is not queued again. `pending` gets the queue while each
// IFD is shown.
std::vector<uint32_t> ShowOrder(Doc& d, uint32_t first, std::vector<std::vector<uint32_t>>& pending) {
  std::vector<uint32_t> order;
  std::vector<uint32_t> queue;
  pending.clear();
  std::unordered_set<uint32_t> met{first};
  uint32_t current = first;
  while (order.size() < kMaxSections) {
    order.push_back(current);
    const Ifd ifd = ReadIfd(d, current, kSubIfds);
    const auto enqueue = [&](uint32_t offset) {
      if (offset != 0 && queue.size() < kMaxQueued && met.insert(offset).second) queue.push_back(offset);
    };
    enqueue(ifd.next);
    for (uint32_t sub : ifd.entries[kSubIfds].values) enqueue(sub);
    pending.push_back(queue);
    if (queue.empty()) break;
    current = queue.back();
    queue.pop_back();
  }
  return order;
}

void ReverseBits(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    p[i] = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  }
}

// Horizontal differencing undone in place (8-bit samples): every byte adds
// the byte one pixel before it.
void UndoPredictor(uint8_t* row, size_t n, uint32_t samples) {
  const size_t step = samples == 3 ? 3 : 1;
  for (size_t i = step; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
}

// Reads strip s as stored (bounded by the file) and decodes it as its
// compression asks; a fault of its data is kept as the strip's error.
void LoadStrip(Doc& d, uint32_t s) {
  State& st = d.state;
  const Image& im = st.image;
  const uint64_t at = st.ifd.Get(kStripOffsets, 0, s);
  uint64_t count = st.ifd.Get(kStripByteCounts, 0, s);
  count = std::min(count, at < st.fileSize ? st.fileSize - at : 0);
  st.stripBytes.resize(count);
  st.stripBytes.resize(ReadAt(d, at, st.stripBytes.data(), count));
  if (im.fillOrder == 2) ReverseBits(st.stripBytes.data(), st.stripBytes.size());
  st.strip = s;
  st.stripError = 0;
  const size_t rowBytes = st.row.size();
  const size_t expected = size_t{st.image.RowsIn(s)} * rowBytes;
  if (im.compression == 5) {
    st.stripError = DecodeLzwStrip(st.stripBytes, expected, st.decoded);
  } else if (im.compression == 32773) {
    // rows while the strip lasts: the rest are 0
    st.decoded.clear();
    sf::raster::SpanSource source(st.stripBytes);
    for (size_t done = 0; done < expected && !source.Ended(); done += rowBytes) {
      st.decoded.resize(done + rowBytes);
      sf::raster::UnpackBitsRow(source, st.decoded.data() + done, rowBytes);
    }
  }
}

// The next fax-coded row, from the place and last row the SaveData holds.
void GetCcittRow(Doc& d, bool firstOfStrip, uint8_t* out, size_t n) {
  State& st = d.state;
  CcittPlace place{d.save.ccittOffset, d.save.ccittBit, d.save.ccittEnd != 0};
  if (firstOfStrip) {
    place = {};
    std::fill(st.lastRow.begin(), st.lastRow.end(), uint8_t{0});
  }
  DecodeCcittRow(st.stripBytes, st.coding, place, st.lastRow.data(), st.ccittRow.data(), st.ccittRow.size());
  std::swap(st.lastRow, st.ccittRow);
  std::memcpy(out, st.lastRow.data(), std::min(n, st.lastRow.size()));
  d.save.ccittOffset = place.offset;
  d.save.ccittBit = place.bit;
  d.save.ccittEnd = place.end ? 1 : 0;
}

// Row number `row` (0-based) into the row block; `ended` when the data ran
// out before it. Gives 0 or the row's error.
int GetRow(Doc& d, uint32_t row, bool& ended) {
  State& st = d.state;
  const Image& im = st.image;
  const uint32_t s = row / im.rowsPerStrip;
  const uint32_t inStrip = row % im.rowsPerStrip;
  if (s >= st.ifd.Count(kStripOffsets) || s >= st.ifd.Count(kStripByteCounts)) return kErrRowMissing;
  uint8_t* out = st.row.data();
  const size_t n = st.row.size();
  ended = false;
  if (im.compression == 1) {
    const uint64_t at = st.ifd.Get(kStripOffsets, 0, s) + uint64_t{inStrip} * n;
    const size_t got = at < st.fileSize ? ReadAt(d, at, out, n) : 0;
    std::fill(out + got, out + n, uint8_t{0});
    ended = got < n;
    if (im.fillOrder == 2) ReverseBits(out, got);
  } else {
    if (st.strip != s) LoadStrip(d, s);
    if (st.stripError != 0) return st.stripError;
    if (im.Ccitt()) {
      GetCcittRow(d, inStrip == 0, out, n);
    } else {
      const size_t at = size_t{inStrip} * n;
      const size_t got = at < st.decoded.size() ? std::min(n, st.decoded.size() - at) : 0;
      if (got > 0) std::memcpy(out, st.decoded.data() + at, got);
      std::fill(out + got, out + n, uint8_t{0});
      ended = got < n;
    }
  }
  if (im.predictor == 2) UndoPredictor(out, n, im.samples);
  return 0;
}

void SendPalette(Doc& d) {
  const State& st = d.state;
  const uint32_t n = 1u << st.header.bitsPerPixel;
  d.out.BeginPalette();
  for (uint32_t i = 0; i < n; ++i) {
    // missing entries are black
    const auto high = [&](uint32_t k) { return static_cast<uint16_t>(st.ifd.Get(kColorMap, 0, k) >> 8); };
    d.out.DefinePaletteEntry(high(i), high(n + i), high(2 * n + i));
  }
  d.out.EndPalette();
}

// ---- JPEG rows (files and TIFF Compression 6)

bool OverBound(State& st, uint32_t rows);

jpeg::Place SavedPlace(const SaveData& save) {
  jpeg::Place p;
  p.blockPos = save.blockPos;
  p.count = save.blockCount;
  p.readPos = save.readPos;
  p.bitsHeld = save.bitsHeld;
  p.bits = save.bits;
  for (size_t i = 0; i < 4; ++i) p.dc[i] = save.dc[i];
  p.restartsToGo = save.restartsToGo;
  p.nextRestart = save.nextRestart;
  return p;
}

void SavePlace(SaveData& save, const jpeg::Place& p, uint32_t rowCounter) {
  save.blockPos = p.blockPos;
  save.blockCount = p.count;
  save.blockLeft = static_cast<uint16_t>(p.count - std::min(p.readPos, p.count));
  save.readPos = p.readPos;
  save.bitsHeld = p.bitsHeld;
  save.bits = p.bits;
  for (size_t i = 0; i < 4; ++i) save.dc[i] = p.dc[i];
  save.rowCounter = rowCounter;
  save.restartsToGo = p.restartsToGo;
  save.nextRestart = p.nextRestart;
}

// The start of the image: no MCU row held, the decoder at the scan data.
void StartJpegRows(Doc& d) {
  State& st = d.state;
  st.source.file = d.file();
  st.decoder.Restore(st.scanStart);
  st.decodedRow = -1;
  d.save.mcuRow = 0;
  d.save.buffer = 0;
  d.save.held = 0;
  d.save.delivered = 0;
  SavePlace(d.save, st.scanStart, 0);
}

// Makes the decoder hold what the SaveData names: the MCU row it names
// decoded (when rows of it are held), the place after it.
void RestoreJpegRows(Doc& d) {
  State& st = d.state;
  st.source.file = d.file();
  const uint32_t row = d.save.mcuRow;
  if (d.save.held == 0) {
    // nothing decoded yet: the scan's start (a SaveData taken before the
    // section began has no place of its own)
    st.decoder.Restore(st.scanStart);
    st.decodedRow = -1;
    return;
  }
  if (st.decodedRow == int64_t{row}) return;
  st.decoder.Restore(SavedPlace(d.save));
  st.decoder.DecodeMcuRow(st.mcuRows, row);
  st.decodedRow = row;
}

// Rows held are delivered first, then MCU rows are decoded in turn; the
// SaveData names the start of the MCU row held and how many of its rows
// were delivered. Gives true at the image's last row.
bool ReadJpegRows(Doc& d, bool& stopped) {
  State& st = d.state;
  jpeg::Decoder& dec = st.decoder;
  st.source.file = d.file();
  const uint32_t height = dec.height();
  const size_t rowBytes = dec.rowBytes();
  stopped = false;
  while (d.save.rows < height) {
    if (d.save.delivered >= d.save.held) {
      const uint32_t next = d.save.held > 0 ? d.save.mcuRow + 1 : d.save.mcuRow;
      if (next >= dec.mcuRows()) break;
      d.save.mcuRow = next;
      d.save.buffer = static_cast<uint16_t>(next & 1);
      SavePlace(d.save, dec.place(), d.save.rows);
      dec.DecodeMcuRow(st.mcuRows, next);
      st.decodedRow = next;
      const uint32_t first = next * dec.rowsPerMcuRow();
      d.save.held = static_cast<uint16_t>(std::min<uint32_t>(dec.rowsPerMcuRow(), height - first));
      d.save.delivered = 0;
    }
    st.row.assign(st.mcuRows.begin() + static_cast<std::ptrdiff_t>(size_t{d.save.delivered} * rowBytes),
                  st.mcuRows.begin() + static_cast<std::ptrdiff_t>(size_t{d.save.delivered + 1u} * rowBytes));
    ++d.save.delivered;
    ++d.save.rows;
    d.out.EmitScanLines(st.row.data());
    if (d.save.rows == height) break;
    if (OverBound(st, d.save.rows)) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      break;
    }
    if (d.out.Break(SO_BREAK_SCANLINE)) {
      stopped = true;
      return false;
    }
  }
  return true;
}

// A TIFF image's JPEG data: its tables as the IFD lists them, the frame
// its entries describe, the data at the TileByteCounts value + 3.
int StartTiffJpeg(Doc& d) {
  State& st = d.state;
  const Ifd& ifd = st.ifd;
  const Image& im = st.image;
  jpeg::Decoder::TiffTables tables;
  const auto load = [&](Slot slot, size_t most, std::vector<std::vector<uint8_t>>& to) {
    for (uint32_t i = 0; i < ifd.Count(slot) && i < 4; ++i) {
      std::vector<uint8_t> bytes(most);
      bytes.resize(ReadAt(d, ifd.Get(slot, 0, i), bytes.data(), most));
      to.push_back(std::move(bytes));
    }
  };
  load(kJpegQTables, 64, tables.q);
  load(kJpegDcTables, 16 + 256, tables.dc);
  load(kJpegAcTables, 16 + 256, tables.ac);
  const bool grey = im.photometric <= 1;
  const bool ycc = im.photometric == 6;
  const auto colour = grey ? jpeg::ColourSpace::Grey : ycc ? jpeg::ColourSpace::YCbCr : jpeg::ColourSpace::AsStored;
  const auto h = static_cast<uint8_t>(ycc ? ifd.Get(kYCbCrSubSampling, 2, 0) : 1);
  const auto v = static_cast<uint8_t>(ycc ? ifd.Get(kYCbCrSubSampling, 2, 1) : 1);
  st.source.file = d.file();
  st.source.base = st.base;
  const uint64_t dataPos = uint64_t{ifd.Get(kTileByteCounts, 0)} + 3;
  const int r = st.decoder.SetUp(st.source, tables, static_cast<uint16_t>(im.width), static_cast<uint16_t>(im.height),
                                 grey ? 1 : 3, h, v, colour, static_cast<uint16_t>(ifd.Get(kJpegRestartInterval, 0)),
                                 dataPos);
  st.scanStart = st.decoder.place();
  return r;
}

// Reads the IFD the SaveData names and prepares its rows.
void LoadIfd(Doc& d) {
  State& st = d.state;
  st.FreeIfd();
  st.loaded = true;
  const uint32_t offset = d.save.ifd;  // a copy: the SaveData is packed
  st.loadedIfd = offset;
  const auto at = std::find(st.order.begin(), st.order.end(), offset);
  st.shownIndex = at == st.order.end() ? st.order.size() : static_cast<size_t>(at - st.order.begin());
  if (st.bigTiff) {
    st.ifd.error = kErrConversion;
  } else {
    st.ifd = ReadIfd(d, offset);
  }
  if (st.ifd.error == 0) st.ifd.error = Validate(st, st.ifd, st.image);
  st.showable = st.ifd.error == 0 && Showable(st.ifd, st.image);
  st.header = Describe(st.image);
  if (st.showable) {
    const Image& im = st.image;
    const bool oneRow = im.compression == 1 || im.compression == 6 || im.Ccitt();
    const uint64_t decoded = oneRow ? im.rowBytes : im.rowBytes * im.rowsPerStrip;
    if (decoded + 128 > kMaxDecoded) {
      st.ifd.error = kErrNoMemory;
      st.showable = false;
    } else {
      st.row.assign(im.rowBytes, 0);
    }
    if (st.showable && im.Ccitt()) {
      st.coding = {im.compression, (st.ifd.Get(kT4Options, 0) & 1) != 0, im.width};
      st.lastRow.assign(im.rowBytes, 0);
      st.ccittRow.assign(im.rowBytes, 0);
    }
    if (st.showable && im.compression == 6 && StartTiffJpeg(d) != jpeg::kOk) st.showable = false;
  }
}

bool ShowsPixels(const SoBitmapHeader& h) {
  switch (h.flags & ~SO_BITMAP_MINISWHITE) {
    case SO_BITMAP_MONO: return h.bitsPerPixel == 1;
    case SO_BITMAP_GRAY: return h.bitsPerPixel == 4 || h.bitsPerPixel == 6 || h.bitsPerPixel == 8;
    case SO_BITMAP_PALETTE: return h.bitsPerPixel == 1 || h.bitsPerPixel == 4 || h.bitsPerPixel == 8;
    case SO_BITMAP_RGB: return h.bitsPerPixel == 24;
    default: return false;
  }
}

// What the document delivers stays in proportion to its file, over all its
// images (IFDs may share their strips, which may repeat rows).
bool OverBound(State& st, uint32_t rows) {
  namespace r = sf::raster;
  if (st.furthest.size() != st.order.size()) st.furthest.assign(st.order.size(), 0);
  if (st.shownIndex < st.furthest.size() && rows > st.furthest[st.shownIndex]) {
    const uint32_t more = rows - st.furthest[st.shownIndex];
    st.furthest[st.shownIndex] = rows;
    st.rowsOut += more;
    st.bytesOut += uint64_t{more} * st.row.size();
  }
  return st.rowsOut > r::kFreeRows + r::kRowsPerFileByte * st.fileSize ||
         st.bytesOut > r::kFreeOutputBytes + r::kOutputBytesPerFileByte * st.fileSize;
}

// The IFDs still to be shown while image `index` of the order is shown.
void SetPending(Doc& d, size_t index) {
  const State& st = d.state;
  SaveData& save = d.save;
  save.ifdCount = 0;
  if (index >= st.pending.size()) return;
  const std::vector<uint32_t>& queue = st.pending[index];
  for (size_t i = 0; i < queue.size() && i < kMaxQueued; ++i) {
    save.ifdList[i] = queue[i];
    save.ifdCount = static_cast<uint16_t>(i + 1);
  }
}

// The image's end: break 3 and the next IFD of the order (the last of the
// IFD list taken off it), or break 2.
void EndImage(Doc& d) {
  State& st = d.state;
  d.save.rows = st.header.height;
  st.ended = true;
  if (st.shownIndex + 1 < st.order.size()) {
    d.save.ifd = st.order[st.shownIndex + 1];
    const uint16_t count = d.save.ifdCount;
    if (count > 0) d.save.ifdCount = static_cast<uint16_t>(count - 1);
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = 1680;
  static constexpr uint16_t kPrivateDataSize = 7356;
  static constexpr uint16_t kValue3 = 667;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::DirectNoStream;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1501, FILECLASS_BITMAP, "TIFF"},
      {1504, FILECLASS_BITMAP, "TIFF"},
      {1535, FILECLASS_BITMAP, "JPEG File Interchange Format"},
  };
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:22:00";
  using SaveData = taggedjfif::SaveData;
  using SectionData = sf::NoSectionData;
  using State = taggedjfif::State;
  using Doc = taggedjfif::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    State& st = d.state;
    st = State{};
    d.save = SaveData{};
    st.fileId = fileId;
    sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(fileId), CHARSET_ANSI);
    const uint64_t total = FileSize(d);
    st.fileSize = total;
    if (fileId == 1535) {
      st.source.file = d.file();
      const int r = st.decoder.Open(st.source, 0);
      if (r != jpeg::kOk) return static_cast<int16_t>(r);
      st.scanStart = st.decoder.place();
      st.order = {0};
      return 0;
    }
    uint8_t head[8];
    if (ReadAt(d, 0, head, 8) != 8) return -2;
    const auto isMark = [](const uint8_t* p) { return (p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M'); };
    if (!isMark(head)) {
      uint8_t at[4];
      if (fileId != 1504 || ReadAt(d, 20, at, 4) != 4) return -2;
      st.base = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
      if (st.base >= total || ReadAt(d, 0, head, 8) != 8 || !isMark(head)) return -2;
      st.fileSize = total - st.base;
    }
    st.bigEndian = head[0] == 'M';
    st.bigTiff = Word(st, head + 2) == 43;
    const uint32_t first = Long(st, head + 4);
    st.order = st.bigTiff ? std::vector<uint32_t>{first} : ShowOrder(d, first, st.pending);
    d.save.ifd = first;
    return 0;
  }

  static int16_t Section(Doc& d) {
    State& st = d.state;
    d.out.SetSectionType(SO_SECTION_BITMAP);
    if (st.fileId == 1535) {
      SoBitmapHeader h{};
      h.size = sizeof h;
      h.width = h.bandWidth = st.decoder.width();
      h.height = st.decoder.height();
      h.linesPerBand = 1;
      h.bitsPerPixel = static_cast<uint16_t>(8 * st.decoder.components());
      h.one = 1;
      h.xResolution = h.yResolution = 72;
      h.flags = st.decoder.components() == 1 ? SO_BITMAP_GRAY : SO_BITMAP_RGB;
      st.header = h;
      st.loaded = st.showable = true;
      st.ended = false;
      d.save.rows = 0;
      StartJpegRows(d);
      d.out.DefineBitmap(h);
      return 0;
    }
    d.save.rows = 0;
    d.save.ccittOffset = 0;
    d.save.ccittBit = 0;
    d.save.ccittEnd = 0;
    LoadIfd(d);
    SetPending(d, st.shownIndex);
    if (st.showable && st.image.compression == 6) StartJpegRows(d);
    if (st.ifd.error != 0 || !st.showable) d.out.ReportError(SO_ERROR_BADDATA);
    if (!ShowsPixels(st.header)) {
      // no form the host can show: an empty image
      st.header.flags = SO_BITMAP_MONO;
      st.header.bitsPerPixel = 1;
      st.header.width = st.header.bandWidth = st.header.height = 0;
    }
    d.out.DefineBitmap(st.header);
    if ((st.header.flags & SO_BITMAP_PALETTE) != 0) SendPalette(d);
    return 0;
  }

  static int16_t Read(Doc& d) {
    State& st = d.state;
    if (st.fileId == 1535) {
      if (st.ended) return 0;
      bool stopped = false;
      if (ReadJpegRows(d, stopped)) {
        st.ended = true;
        d.save.rows = st.header.height;
        d.out.Break(SO_BREAK_EOF);
      }
      return 0;
    }
    if (!st.loaded) LoadIfd(d);
    if (st.ended) return 0;
    const uint32_t height = st.header.height;
    if (!st.showable || height == 0) {
      EndImage(d);
      return 0;
    }
    if (st.image.compression == 6) {
      bool stopped = false;
      if (ReadJpegRows(d, stopped)) EndImage(d);
      return 0;
    }
    while (d.save.rows < height) {
      bool ended = false;
      const int error = GetRow(d, d.save.rows, ended);
      if (error != 0) {
        d.out.ReportError(SO_ERROR_BADDATA);
        return static_cast<int16_t>(error);
      }
      ++d.save.rows;
      d.out.EmitScanLines(st.row.data());
      if (d.save.rows == height) break;
      if (OverBound(st, d.save.rows)) {
        d.out.ReportError(SO_ERROR_TRUNCATED);
        break;
      }
      if (d.out.Break(SO_BREAK_SCANLINE)) return 0;
    }
    EndImage(d);
    return 0;
  }

  // Two-dimensional fax coding: the last row decoded goes with the place
  // in the strip (the next row is decoded against it).
  static int16_t Tell(Doc& d) {
    State& st = d.state;
    if (st.showable && st.image.Ccitt() && st.coding.UsesReference()) {
      std::memcpy(d.save.referenceRow, st.lastRow.data(), std::min(st.lastRow.size(), sizeof d.save.referenceRow));
    }
    return 0;
  }

  static int16_t Seek(Doc& d) {
    State& st = d.state;
    if (st.fileId == 1535) {
      st.ended = false;
      RestoreJpegRows(d);
      return 0;
    }
    if (!st.loaded || st.loadedIfd != d.save.ifd) {
      LoadIfd(d);
      st.decodedRow = -1;
    }
    st.ended = false;
    if (st.showable && st.image.compression == 6) RestoreJpegRows(d);
    if (st.showable && st.image.Ccitt() && st.coding.UsesReference()) {
      std::memcpy(st.lastRow.data(), d.save.referenceRow, std::min(st.lastRow.size(), sizeof d.save.referenceRow));
    }
    return 0;
  }

  static void Close(Doc& d) { d.state.FreeIfd(); }
};

}  // namespace taggedjfif

SF_DEFINE_FILTER(taggedjfif::Traits)
