// Device-independent bitmaps wherever they are kept: bitmap files (Windows
// and OS/2), the images of icon and cursor files, the previews of Corel Draw
// drawings, the monochrome picture records of WinWord and the first bitmap
// of a metafile. Every image is one bitmap section.
//
// The plug-in reads the host file directly (no buffered stream). Per
// document:
//
//   Open      finds where the first image's header is (FindCorelPreview,
//             FindMetafileDib, the icon directory) and notes the kind
//   Image   describes the image that the SectionData's index word names
//             (Describe), takes the row buffers, sends the palette and
//             leaves the file at the first pixel byte
//   Read      one row per round (plain, RLE8, RLE4, 16 or 32 bits by
//             masks), the icon mask laid on, a scan-line break after each,
//             break 3 (another icon image follows) or 2 at the image's end
//   Tell/Seek the file position in the SaveData; the row counter and a
//             pending RLE skip come back with it
#include <algorithm>
#include <bit>
#include <cstring>

#include "dibicon.hpp"
#include "sf/openinfo.hpp"

namespace dibicon {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

HostFile* FileOf(DibDoc& d) { return d.file(); }

bool SeekTo(DibDoc& d, uint32_t position) {
  return sf::HostFileSeek(FileOf(d), static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

// Up to count bytes, in pieces the host's 16-bit reads can carry; how many
// came.
uint32_t ReadInto(DibDoc& d, void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    const auto piece = static_cast<uint16_t>(std::min<uint32_t>(count - total, 0xF000));
    uint16_t got = 0;
    if (sf::HostFileRead(FileOf(d), out + total, piece, &got) != 0) break;
    total += got;
    if (got < piece) break;
  }
  return total;
}

bool ReadExactly(DibDoc& d, void* buffer, uint32_t count) { return ReadInto(d, buffer, count) == count; }

bool ReadExactlyAt(DibDoc& d, uint32_t position, void* buffer, uint32_t count) {
  return SeekTo(d, position) && ReadExactly(d, buffer, count);
}

uint32_t FileSize(DibDoc& d) {
  const uint32_t here = sf::HostFileTell(FileOf(d));
  if (sf::HostFileSeek(FileOf(d), 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(FileOf(d));
  if (here != sf::kHostFileTellFailed) SeekTo(d, here);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

bool IsDepth(uint32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The 40-byte header of the image an icon directory entry names; false
// when the entry or the header cannot be read, or the image has no such
// header (a PNG image).
bool ReadIconEntry(DibDoc& d, uint16_t index, IconEntry* entry) {
  uint8_t raw[16];
  if (!ReadExactlyAt(d, kIconDirectory + 16u * index, raw, sizeof raw)) return false;
  entry->height = raw[1] == 0 ? 256 : raw[1];
  entry->offset = U32(raw + 12);
  if (!ReadExactlyAt(d, entry->offset, entry->header, sizeof entry->header)) return false;
  return U32(entry->header) == 40;
}

// Corel Draw 3.0: the bitmap file inside the "imhd" chunk of the "page"
// list. Leaves the file at the chunk's first data byte.
bool FindCorelPreview(DibDoc& d) {
  uint8_t tag[8];
  if (!ReadExactlyAt(d, 0, tag, 4) || std::memcmp(tag, "RIFF", 4) != 0) return false;
  const uint32_t size = FileSize(d);
  uint32_t at = 12;
  bool inPage = false;
  while (at < size) {
    if (!ReadExactlyAt(d, at, tag, 8)) return false;
    const uint32_t length = U32(tag + 4);
    at += 8;
    if (inPage) {
      if (std::memcmp(tag, "imhd", 4) == 0) return SeekTo(d, at);
    } else if (std::memcmp(tag, "LIST", 4) == 0) {
      if (length < 4) return false;
      uint8_t type[4];
      if (!ReadExactly(d, type, 4)) return false;
      if (std::memcmp(type, "page", 4) == 0) {
        inPage = true;
        at += 4;
        continue;
      }
      at += 4;
      if (length - 4 > size - std::min(at, size)) return false;
      at += length - 4;
      continue;
    }
    if (length > size - std::min(at, size)) return false;
    at += length;
  }
  return false;
}

// A metafile: the first bitmap transfer record. Leaves the file at the
// record's information header.
bool FindMetafileDib(DibDoc& d) {
  uint8_t raw[6];
  if (!ReadExactlyAt(d, 2, raw, 2)) return false;
  const uint32_t size = FileSize(d);
  uint32_t at = 2u * U16(raw);
  while (at < size) {
    if (!ReadExactlyAt(d, at, raw, 6)) return false;
    const uint32_t words = U32(raw);
    const uint16_t function = U16(raw + 4);
    if (function == 0) return false;
    uint32_t skip = 0;
    switch (function) {
      case 0x0940: skip = 16; break;
      case 0x0B41: skip = 20; break;
      case 0x0F43: skip = 22; break;
      default: break;
    }
    if (skip != 0) return SeekTo(d, at + 6 + skip);
    if (words < 3 || (words - 3) > (size - at) / 2) return false;
    at += 6 + (words - 3) * 2;
  }
  return false;
}

void SetChannel(Channel* c, uint32_t mask) {
  c->mask = mask;
  c->shift = mask == 0 ? 0 : std::countr_zero(mask);
  c->bits = std::popcount(mask);
}

}  // namespace

uint16_t NextIconImage(DibDoc& d, uint16_t index) {
  for (; index < d.state.imageCount; ++index) {
    d.section.index = index;
    Description desc;
    if (Describe(d, &desc) == 0) return index;
  }
  return index;
}

// ---- buffers ----

bool GlobalBlock::Allocate(uint32_t bytes) {
  Free();
  const HGLOBAL16 handle = GlobalAlloc(GHND, std::max<uint32_t>(bytes, 1));
  if (handle == 0) return false;
  void* data = GlobalLock(handle);
  if (data == nullptr) {
    GlobalFree(handle);
    return false;
  }
  handle_ = handle;
  data_ = static_cast<uint8_t*>(data);
  size_ = bytes;
  return true;
}

void GlobalBlock::Free() {
  if (handle_ == 0) return;
  GlobalUnlock(handle_);
  GlobalFree(handle_);
  handle_ = 0;
  data_ = nullptr;
  size_ = 0;
}

uint32_t LineBytes(const Image& s, uint16_t kind) {
  const uint32_t width = s.width;
  if (s.bits >= 16) return (width * 3 + 3) & ~3u;
  if (s.bits == 0 || 8 % s.bits != 0) return 0;  // no image described
  const uint32_t perByte = 8u / s.bits;
  uint32_t bytes = (width + perByte - 1) / perByte;
  if (kind == kKindWinWord) return std::max<uint32_t>(s.lineBytes, bytes);
  if (kind == kKindCorel2) return (bytes + 1) & ~1u;
  return (bytes + 3) & ~3u;
}

uint32_t InputBytes(const Image& s) {
  if (s.coding == kCodingFour) return s.width * 4;
  if (s.coding == kCodingTwo) return (s.width * 2 + 3) & ~3u;
  return 0;
}

// The row buffers the description needs; the blocks already held are kept
// when they are the right size.
int16_t TakeBuffers(DibDoc& d) {
  State& st = d.state;
  const uint32_t line = LineBytes(d.section, st.kind);
  const uint32_t input = InputBytes(d.section);
  if (st.line.size() != line || st.line.data() == nullptr) {
    if (!st.line.Allocate(line)) {
      st.input.Free();
      return SF_OPEN_NOMEMORY;
    }
  }
  if (input == 0) {
    st.input.Free();
  } else if (st.input.size() != input || st.input.data() == nullptr) {
    if (!st.input.Allocate(input)) {
      st.line.Free();
      return SF_OPEN_NOMEMORY;
    }
  }
  return 0;
}

// ---- entry points ----

int16_t Traits::Open(DibDoc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
  State& st = d.state;
  st.Reset();
  d.save = SaveData{};
  d.section = Image{};
  st.imageCount = 1;
  uint8_t raw[40];
  switch (fileId) {
    case 1515:
    case 1516: {
      if (!ReadExactlyAt(d, 4, raw, 2)) return -3;
      const uint32_t size = FileSize(d);
      const uint32_t room = size > kIconDirectory ? (size - kIconDirectory) / 16 : 0;
      st.imageCount = static_cast<uint16_t>(std::min<uint32_t>(U16(raw), room));
      st.kind = kKindIcon;
      st.headerPos = kIconDirectory;
      if (st.imageCount == 0) return -3;
      const uint16_t first = NextIconImage(d, 0);
      if (first >= st.imageCount) return -3;
      d.section.index = first;
      break;
    }
    case 1520:
      if (!ReadExactlyAt(d, 28, raw, 4)) return -1;
      st.headerPos = U32(raw) + 2;
      st.kind = kKindCorel2;
      break;
    case 1521:
    case 1500:
    case 1514: {
      if (fileId == 1521 && !FindCorelPreview(d)) return -1;
      const uint32_t start = sf::HostFileTell(FileOf(d));
      if (start == sf::kHostFileTellFailed || !ReadExactly(d, raw, 14)) return -1;
      st.headerPos = start + 14;
      st.pixelPos = start + U32(raw + 10);
      st.kind = kKindInfo;
      break;
    }
    case 1537:
    case 1541: {
      st.headerPos = 34;
      if (!ReadExactlyAt(d, 34, raw, 40)) return -1;
      const uint16_t bits = U16(raw + 14);
      st.pixelPos = 34 + 40 + (bits < 16 ? 4u << bits : 0u);
      st.kind = kKindInfo;
      break;
    }
    case 5003:
      st.headerPos = 14;
      st.kind = kKindWinWord;
      break;
    case 5005: {
      if (!FindMetafileDib(d)) return -1;
      const uint32_t here = sf::HostFileTell(FileOf(d));
      if (here == sf::kHostFileTellFailed) return -1;
      st.headerPos = here;
      st.kind = kKindMetafile;
      break;
    }
    default: return -1;
  }
  st.fileId = fileId;
  // An image that cannot be delivered is refused here, before any output.
  if (st.kind != kKindIcon) {
    Description desc;
    if (const int16_t described = Describe(d, &desc); described != 0) return described;
  }
  const uint16_t index = d.section.index;
  d.section = Image{};
  d.section.index = index;
  const uint16_t reported = fileId == 1537 || fileId == 1541 ? uint16_t{1500} : fileId;
  sf::FillOpenInfo(info, sf::FileTypeRow<Traits>(reported), CHARSET_ANSI);
  return 0;
}

// The description of the current image in d.section and the palette's
// place; 0, or -2 for an image the plug-in cannot deliver.
int16_t Describe(DibDoc& d, Description* out) {
  State& st = d.state;
  Image& s = d.section;
  const uint16_t index = s.index;
  s = Image{};
  s.index = index;
  st.channels = {};
  out->flags = SO_BITMAP_BOTTOMUP;
  out->paletteEntrySize = 0;
  uint8_t raw[40] = {};
  int64_t width = 0;
  int64_t height = 0;
  uint32_t coding = 0;

  if (st.kind == kKindCorel2 || st.kind == kKindWinWord) {
    if (!ReadExactlyAt(d, st.headerPos, raw, 14)) return -2;
    width = U16(raw + 2);
    height = U16(raw + 4);
    if (st.kind == kKindCorel2) {
      width = std::max<int64_t>(width - 1, 0);
      height = std::max<int64_t>(height - 1, 0);
    } else {
      s.lineBytes = U16(raw + 6);
      // Lines of no bytes would come from no data at all, however many.
      if (s.lineBytes == 0 && width != 0 && height != 0) return -2;
    }
    const uint32_t bitsAt = U32(raw + 10);
    s.pixelPos = (bitsAt & 0xFFFF) == 0 && (bitsAt >> 16) == 0xFFFF ? st.headerPos + 14 : bitsAt;
    s.bits = 1;
    s.paletteEntries = 2;
    out->flags = SO_BITMAP_MONO;
  } else {
    uint32_t headerSize = 0;
    uint32_t paletteAt = 0;
    IconEntry entry;
    if (st.kind == kKindIcon) {
      if (index >= st.imageCount || !ReadIconEntry(d, index, &entry)) return -2;
      std::memcpy(raw, entry.header, sizeof raw);
      headerSize = 40;
      paletteAt = entry.offset + 40;
    } else {
      if (!ReadExactlyAt(d, st.headerPos, raw, 4)) return -2;
      headerSize = U32(raw);
      if (headerSize == 40 && !ReadExactlyAt(d, st.headerPos, raw, 40)) return -2;
      if (headerSize == 12 && !ReadExactlyAt(d, st.headerPos, raw, 12)) return -2;
      paletteAt = st.headerPos + headerSize;
    }
    if (headerSize == 40) {
      width = static_cast<int32_t>(U32(raw + 4));
      height = static_cast<int32_t>(U32(raw + 8));
      s.bits = U16(raw + 14);
      coding = U16(raw + 16);
      s.imageSize = U32(raw + 20);
      s.paletteEntries = s.bits < 16 ? U16(raw + 32) : 0;
      out->paletteEntrySize = 4;
    } else if (headerSize == 12) {
      width = static_cast<int16_t>(U16(raw + 4));
      height = static_cast<int16_t>(U16(raw + 6));
      s.bits = U16(raw + 10);
      out->paletteEntrySize = 3;
    } else {
      return -2;
    }
    if (st.kind == kKindIcon) height = entry.height;
    if (!IsDepth(s.bits)) return -2;
    // The codings a depth allows: RLE8 at 8 bits, RLE4 at 4, masks at 16 and 32.
    if (coding > 3 || (coding == 1 && s.bits != 8) || (coding == 2 && s.bits != 4) ||
        (coding == 3 && s.bits != 16 && s.bits != 32)) {
      return -2;
    }
    if (coding == 3) {
      uint8_t masks[12];
      if (headerSize != 40 || !ReadExactlyAt(d, st.headerPos + 40, masks, sizeof masks)) return -2;
      SetChannel(&st.channels.red, U32(masks));
      SetChannel(&st.channels.green, U32(masks + 4));
      SetChannel(&st.channels.blue, U32(masks + 8));
      paletteAt += 12;
    } else if (s.bits == 16) {
      SetChannel(&st.channels.red, 0x7C00);
      SetChannel(&st.channels.green, 0x03E0);
      SetChannel(&st.channels.blue, 0x001F);
    } else {
      SetChannel(&st.channels.red, 0xFF0000);
      SetChannel(&st.channels.green, 0xFF00);
      SetChannel(&st.channels.blue, 0xFF);
    }
    s.coding = coding == 1 ? kCodingRle8 : coding == 2 ? kCodingRle4 : kCodingPlain;
    if (st.kind == kKindIcon) {
      s.pixelPos = entry.offset + 40 + (s.bits < 16 ? 4u << s.bits : 0u);
    } else if (st.kind == kKindMetafile) {
      s.pixelPos = paletteAt;  // behind the palette, added below
    } else {
      s.pixelPos = st.pixelPos;
    }
    out->paletteAt = paletteAt;
  }

  if (width < 0 || width > 0xFFFF) return -2;
  if (height < 0) {
    height = -height;
    out->flags &= static_cast<uint16_t>(~SO_BITMAP_BOTTOMUP);
  }
  if (height > 0xFFFF) return -2;
  if (s.coding == kCodingRle8 || s.coding == kCodingRle4) {
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > kRleFreePixels && pixels > kRlePixelsPerByte * FileSize(d)) return -2;
    const auto lines = static_cast<uint64_t>(height);
    if (lines > kRleFreeLines && lines > kRleLinesPerByte * FileSize(d)) return -2;
  }
  // An image without pixels is described as 0 by 0 and ends at once.
  if (width == 0 || height == 0) width = height = 0;
  s.width = static_cast<uint32_t>(width);
  s.height = static_cast<uint32_t>(height);
  if (s.paletteEntries == 0 && s.bits < 16) s.paletteEntries = static_cast<uint16_t>(1u << s.bits);
  if (st.kind == kKindMetafile) {
    const uint32_t bits = s.bits;
    const uint32_t entries = s.paletteEntries;
    if (bits < 16) s.pixelPos += std::min<uint32_t>(entries, 1u << bits) * out->paletteEntrySize;
  }

  if (s.bits >= 16) {
    s.coding = s.bits == 32 ? kCodingFour : s.bits == 24 ? kCodingPlain : kCodingTwo;
    out->flags |= SO_BITMAP_BGR;
    out->depth = 24;
  } else {
    if (st.kind != kKindCorel2 && st.kind != kKindWinWord) out->flags |= SO_BITMAP_PALETTE;
    out->depth = s.bits;
  }
  const uint32_t line = LineBytes(s, st.kind);
  if (st.kind != kKindWinWord) s.lineBytes = static_cast<uint16_t>(line);
  out->readBytes = st.kind == kKindWinWord ? s.lineBytes : line;

  // The icon mask, 1 bit a pixel in rows padded to 4 bytes, behind the
  // colour rows; only 1- and 4-bit images are drawn with it.
  if (st.kind == kKindIcon && (s.bits == 1 || s.bits == 4)) {
    const uint32_t stride = (s.width + 31) / 32 * 4;
    const uint32_t bytes = stride * s.height;
    if (bytes > sizeof s.mask) return -2;
    const uint32_t got =
        SeekTo(d, s.pixelPos + line * s.height) ? ReadInto(d, s.mask, bytes) : 0;
    std::memset(s.mask + got, 0, sizeof s.mask - got);
  }
  return 0;
}

int16_t Traits::Section(DibDoc& d) {
  d.save.rows = 0;
  d.save.pending = 0;
  d.save.skipValue = 0;
  Description desc;
  const int16_t described = Describe(d, &desc);
  if (described != 0) return described;
  if (const int16_t taken = TakeBuffers(d); taken != 0) return taken;
  d.out.SetSectionType(SO_SECTION_BITMAP);
  SoBitmapHeader h{};
  h.size = sizeof h;
  h.flags = desc.flags;
  h.width = static_cast<uint16_t>(d.section.width);
  h.height = static_cast<uint16_t>(d.section.height);
  h.bandWidth = h.width;
  h.linesPerBand = 1;
  h.bitsPerPixel = desc.depth;
  h.one = 1;
  d.out.DefineBitmap(h);

  Image& s = d.section;
  if (s.paletteEntries != 0 && desc.paletteEntrySize != 0) {
    const uint32_t count = std::min<uint32_t>(s.paletteEntries, 1u << s.bits);
    d.out.BeginPalette();
    SeekTo(d, desc.paletteAt);
    uint8_t entry[4];
    for (uint32_t i = 0; i < count; ++i) {
      if (!ReadExactly(d, entry, desc.paletteEntrySize)) std::memset(entry, 0, sizeof entry);
      d.out.DefinePaletteEntry(entry[2], entry[1], entry[0]);
    }
    d.out.EndPalette();
  }
  SeekTo(d, s.pixelPos);
  return 0;
}

int16_t Traits::Seek(DibDoc& d) {
  uint32_t position = 0;
  std::memcpy(&position, &d.save, sizeof position);
  // A place where an image begins (taken before its section was
  // described): the image its index names is described again, and the read
  // starts at its first pixel byte.
  if (d.save.rows == 0 && d.save.pending == 0) {
    Description desc;
    if (Describe(d, &desc) != 0) return 0;  // the section refuses it
    if (const int16_t taken = TakeBuffers(d); taken != 0) return taken;
    return SeekTo(d, d.section.pixelPos) ? 0 : -1;
  }
  // The description restored may be another image's than the buffers were
  // taken for.
  if (IsDepth(d.section.bits)) {
    if (const int16_t taken = TakeBuffers(d); taken != 0) return taken;
  }
  return SeekTo(d, position) ? 0 : -1;
}

void Traits::Close(DibDoc& d) {
  d.state.line.Free();
  d.state.input.Free();
}

}  // namespace dibicon

SF_DEFINE_FILTER(dibicon::Traits)
