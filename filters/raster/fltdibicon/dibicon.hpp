// The bitmap, icon and cursor plug-in: its records and the per-document state.
#pragma once

#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"

namespace dibicon {

#pragma pack(push, 1)
// Kept by the host at every place.
struct SaveData {
  uint32_t position;    // the next unread byte of the host file
  uint16_t rows;        // scan lines delivered of the current image
  uint16_t pending;     // 1 while an RLE skip is pending
  uint8_t skipValue;    // what skipped pixels are (always 0)
  uint16_t skipColumn;  // where the pending skip ends
  uint16_t skipLine;
};

// The description of the current image, kept by the host per section.
struct Image {
  uint32_t imageSize;  // from the information header; not used
  uint32_t width;
  uint32_t height;
  uint16_t bits;       // the file's bits per pixel
  uint16_t lineBytes;  // bytes a row of the file (WinWord: the record's)
  uint16_t index;      // icons and cursors: the image (the x resolution word)
  uint16_t yResolution;
  uint16_t paletteEntries;
  uint32_t coding;     // kCoding*
  uint32_t pixelPos;   // the first pixel byte
  uint8_t mask[512];  // the icon's transparency mask
};
#pragma pack(pop)
static_assert(sizeof(SaveData) == 13 && sizeof(Image) == 542);

inline constexpr uint16_t kKindInfo = 0;      // an information header
inline constexpr uint16_t kKindIcon = 1;      // an image of an icon or cursor file
inline constexpr uint16_t kKindCorel2 = 2;    // a Corel Draw 2.x monochrome record
inline constexpr uint16_t kKindWinWord = 4;   // a WinWord monochrome record
inline constexpr uint16_t kKindMetafile = 5;  // a metafile's bitmap

inline constexpr uint32_t kCodingPlain = 0;
inline constexpr uint32_t kCodingRle8 = 1;
inline constexpr uint32_t kCodingRle4 = 2;
inline constexpr uint32_t kCodingFour = 16;  // 4-byte pixels
inline constexpr uint32_t kCodingTwo = 32;   // 2-byte pixels

inline constexpr uint32_t kIconDirectory = 6;
inline constexpr uint16_t kFirstRleRead = 8;
// Run-length codes can end a bitmap or skip lines in two bytes: an image
// of more pixels than this, and more than kRlePixelsPerByte a byte of its
// file, is refused rather than delivered from next to nothing.
inline constexpr uint64_t kRleFreePixels = 1u << 24;
inline constexpr uint64_t kRlePixelsPerByte = 1024;
// Each line costs the host a call however narrow it is, and codes skip 255
// lines in four bytes: an image of more lines than kRleFreeLines, and more
// than kRleLinesPerByte a byte of its file, is refused too.
inline constexpr uint64_t kRleFreeLines = 1024;
inline constexpr uint64_t kRleLinesPerByte = 16;

// A moveable global block, locked while held.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }
  bool Allocate(uint32_t bytes);
  void Free();
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  HGLOBAL16 handle_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// One colour component of a 2- or 4-byte pixel.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};
struct Channels {
  Channel red, green, blue;
};

struct IconEntry {
  uint32_t height = 0;
  uint32_t offset = 0;
  uint8_t header[40] = {};
};

struct State {
  uint16_t fileId = 0;
  uint16_t kind = 0;
  uint32_t headerPos = 0;
  uint32_t pixelPos = 0;  // from the file header (information-header kinds)
  uint16_t imageCount = 1;
  Channels channels;
  GlobalBlock line;   // the scan line delivered
  GlobalBlock input;  // a row of 2- or 4-byte pixels as read
  // The RLE reader's own buffer; given back to the file at each row's end.
  uint8_t rle[256] = {};
  uint16_t rleCount = 0;
  uint16_t rleNext = 0;
  uint16_t rleWant = kFirstRleRead;  // the size of the next refill
  bool rleEnded = false;
  void Reset() {
    line.Free();
    input.Free();
    fileId = kind = 0;
    headerPos = pixelPos = 0;
    imageCount = 1;
    channels = {};
    rleCount = rleNext = 0;
    rleWant = kFirstRleRead;
    rleEnded = false;
  }
};

using DibDoc = sf::Doc<SaveData, State, Image>;

// What Section sends beside the SectionData.
struct Description {
  uint16_t flags = 0;
  uint16_t depth = 0;
  uint32_t paletteAt = 0;
  uint16_t paletteEntrySize = 0;
  uint32_t readBytes = 0;
};

uint32_t LineBytes(const Image& s, uint16_t kind);
uint32_t InputBytes(const Image& s);
int16_t Describe(DibDoc& d, Description* out);
// The first icon image from index on that has an information header (not
// a PNG image); the image count when there is none.
uint16_t NextIconImage(DibDoc& d, uint16_t index);

struct Traits {
  static constexpr uint16_t kSaveDataSize = 13;
  static constexpr uint16_t kPrivateDataSize = 579;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::DirectNoStream;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1500, FILECLASS_BITMAP, "Windows Bitmap"}, {1514, FILECLASS_BITMAP, "OS/2 Bitmap"},
      {1516, FILECLASS_BITMAP, "Windows Cursor"}, {1515, FILECLASS_BITMAP, "Windows Icon"},
      {1520, FILECLASS_BITMAP, "Corel Draw 2.x"}, {1521, FILECLASS_BITMAP, "Corel Draw 3.0"},
      {1537, FILECLASS_BITMAP, "Corel Draw 4.0"}, {5003, FILECLASS_BITMAP, "WinWord Bitmap"},
      {5005, FILECLASS_BITMAP, "Windows Bitmap"}, {1541, FILECLASS_BITMAP, "Corel Draw 5.0"},
  };
  static constexpr char kBuildDate[] = "Dec 30 1994";
  static constexpr char kBuildTime[] = "11:15:01";
  using SaveData = dibicon::SaveData;
  using SectionData = dibicon::Image;
  using State = dibicon::State;
  using Doc = DibDoc;
  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info);
  static int16_t Section(Doc& d);
  static int16_t Read(Doc& d);
  static int16_t Seek(Doc& d);
  static void Close(Doc& d);
};

}  // namespace dibicon
