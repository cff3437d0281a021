// Sequential Huffman-coded JPEG (baseline and extended, 8-bit samples, one
// or three components, sampling factors 1 to 4, restart intervals): the
// markers and tables up to the start of scan, then one MCU row a call,
// reconstructed (integer inverse DCT, upsampling by replication, YCbCr to
// RGB) into rows of 8-bit grey or red, green, blue.
//
//   Open / SetUp     the headers of a JPEG stream, or the tables and
//                    frame a TIFF IFD gives (Compression 6)
//   Start            the geometry, the Huffman look-up tables, the
//                    entropy decoder at the start of the scan data
//   DecodeMcuRow     one MCU row (8 x the largest vertical sampling
//                    factor rows); the decoder's Place before it is all a
//                    return needs to decode it again
//
// Damaged data never stops decoding: bad codes give symbol 0, the end of
// the data reads as zero bits before an end-of-image marker, and restart
// markers out of order are resynchronised on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace taggedjfif::jpeg {

inline constexpr int kOk = 0;
inline constexpr int kRefused = -2;      // not a JPEG this decoder reads, or damaged headers
inline constexpr int kNoMemory = -6;
inline constexpr int kUnsupported = -7;  // four or two components, 12-bit samples, partial or odd scans

// Where the bytes come from: n bytes at pos (positions are the file's);
// how many there were.
class ByteSource {
 public:
  virtual size_t Read(uint64_t pos, uint8_t* out, size_t n) = 0;

 protected:
  ~ByteSource() = default;
};

// The entropy decoder between two MCUs.
struct Place {
  uint32_t blockPos = 0;  // file position of the input block
  uint16_t count = 0;     // bytes in it
  uint16_t readPos = 0;
  uint16_t bitsHeld = 0;
  uint32_t bits = 0;
  std::array<int16_t, 4> dc{};
  uint16_t restartsToGo = 0;
  uint16_t nextRestart = 0;
};

struct Component {
  uint8_t id = 0;
  uint8_t h = 1, v = 1;
  uint8_t tq = 0, td = 0, ta = 0;
  // set up by Start: blocks of the component in the image, and its plane
  // (one MCU row of samples)
  uint32_t blocksWide = 0, blocksHigh = 0;
  uint32_t planeWidth = 0;
  std::vector<uint8_t> plane;
  std::vector<uint32_t> column;  // the plane's sample of each image column
};

struct HuffTable {
  bool defined = false;
  std::array<uint8_t, 17> counts{};
  std::array<uint8_t, 256> values{};
  // prepared by Start
  std::array<int32_t, 18> maxCode{};
  std::array<int32_t, 17> valOffset{};
  std::array<uint8_t, 256> lookLength{};
  std::array<uint8_t, 256> lookSymbol{};
};

enum class ColourSpace : uint8_t { Grey = 0, YCbCr = 2, AsStored = 3, Unknown = 5 };

class Decoder {
 public:
  // A JPEG stream from pos: start of image, tables, a frame (SOF0 or SOF1)
  // and the start of scan. Gives kOk or an error above.
  int Open(ByteSource& source, uint64_t pos);

  // A TIFF image's JPEG data: its tables (each as stored: 64 quantisation
  // values, or 16 counts and the values), the frame, and the position of
  // the entropy-coded data.
  struct TiffTables {
    std::vector<std::vector<uint8_t>> q, dc, ac;
  };
  int SetUp(ByteSource& source, const TiffTables& tables, uint16_t width, uint16_t height, int components,
            uint8_t hLuma, uint8_t vLuma, ColourSpace colour, uint16_t restartInterval, uint64_t dataPos);

  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  int components() const { return static_cast<int>(components_.size()); }
  uint32_t rowsPerMcuRow() const { return 8u * vmax_; }
  uint32_t mcuRows() const { return (height_ + rowsPerMcuRow() - 1) / rowsPerMcuRow(); }
  size_t rowBytes() const { return size_t{width_} * components_.size(); }

  const Place& place() const { return place_; }
  // Back to a place of this scan (the input block is read again).
  void Restore(const Place& place);

  // Decodes MCU row `mcuRow`, whose data begins at the place, into rows
  // (rowsPerMcuRow() rows of rowBytes()).
  bool DecodeMcuRow(std::vector<uint8_t>& rows, uint32_t mcuRow);

 private:
  int ReadHeaders();
  int NextFrameMarker(uint8_t& marker);
  int ReadTables(uint8_t marker);
  int ReadFrame();
  int ReadScan();
  int Start();

  // input
  bool Refill();
  int Byte();  // -1 at the end (never: the end is a marker)
  void PutBack();
  uint16_t Word();
  int NextMarker();
  void Skip(uint32_t n);

  // entropy decoding
  void FillBits();
  uint32_t GetBits(unsigned n);
  int DecodeSymbol(const HuffTable& t);
  void Restart();
  bool DecodeBlock(Component& c, int index, int32_t* block);  // true when an AC coefficient is not 0
  void StoreBlock(const int32_t* block, bool anyAc, Component& c, uint32_t x, uint32_t y);
  void Convert(std::vector<uint8_t>& rows);

  ByteSource* source_ = nullptr;
  Place place_;
  std::array<uint8_t, 4096> block_{};

  uint16_t width_ = 0, height_ = 0;
  uint8_t hmax_ = 1, vmax_ = 1;
  uint32_t mcusPerRow_ = 0;
  uint16_t restartInterval_ = 0;
  ColourSpace colour_ = ColourSpace::Unknown;
  std::vector<Component> components_;
  std::array<int, 4> scanOrder_{};  // frame index of each scan component
  int scanCount_ = 0;
  std::array<std::array<uint16_t, 64>, 4> q_{};
  std::array<bool, 4> qDefined_{};
  std::array<HuffTable, 4> dcTables_{};
  std::array<HuffTable, 4> acTables_{};
};

}  // namespace taggedjfif::jpeg
