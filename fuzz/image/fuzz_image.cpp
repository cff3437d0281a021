// The input is a run of output calls for the image sink, as a raster
// plug-in and the host's returns to places might send them: bitmap headers
// (small, of any form and depth), colour tables, bands of the size the host
// copies or shorter, breaks, and places noted and returned to. Every image
// that ends is checked and written out as PNG and as PNM.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sf/host/image.hpp"

namespace {

using namespace sf::host;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to n bytes, zero-padded when the input ends.
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n, 0);
    for (size_t i = 0; i < n && at_ < size_; ++i) out[i] = data_[at_++];
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Ended(SectionImage&& s) {
  if (!s.assembled) {
    Check(s.image.pixels.empty() && !s.note.empty());
    return;
  }
  const Image& image = s.image;
  Check(image.width == s.header.width && image.height == s.header.height);
  Check(image.Valid());
  Check(s.rows <= image.height);
  Check(s.complete == (s.rows == image.height));
  std::string error;
  Check(WriteImage(image, ImageFormat::Png, "/dev/null", &error));
  Check(WriteImage(image, ImageFormat::Pnm, "/dev/null", &error));
  Check(ToRgb(image).pixels.size() == size_t{image.width} * image.height * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kBits[] = {1, 2, 3, 4, 6, 8, 16, 24, 32};
  Input in(data, size);
  ImageSink sink(Ended);
  SoBitmapHeader header{};
  SinkPlaces noted;
  while (in.more()) {
    Call call;
    switch (in.Byte() % 7) {
      case 0: {
        header.size = 20;
        header.flags = in.Byte() & 0x7F;
        header.width = in.Byte() % 80;
        header.height = in.Byte() % 80;
        const uint8_t band = in.Byte();
        header.bandWidth = (band & 0x80) != 0 ? band % 80 : header.width;
        header.linesPerBand = in.Byte() % 5;
        header.bitsPerPixel = kBits[in.Byte() % 9];
        header.one = 1;
        call.id = SO_DEFINEBITMAP;
        call.record = {reinterpret_cast<const uint8_t*>(&header), sizeof header};
        sink.OnCall(call);
        break;
      }
      case 1: call.id = SO_BEGINPALETTE; sink.OnCall(call); break;
      case 2: {
        call.id = SO_DEFINEPALETTEENTRY;
        // Whole words: only their low bytes count.
        for (int i = 0; i < 3; ++i) call.Push(in.Byte() | (in.Byte() << 8));
        const int entries = 1 + in.Byte() % 8;
        for (int i = 0; i < entries; ++i) sink.OnCall(call);
        break;
      }
      case 3: call.id = SO_ENDPALETTE; sink.OnCall(call); break;
      case 4: {
        // The size the host copies for the last header, or less (a band
        // over the host's limit).
        const size_t full = (size_t{header.bandWidth} * header.bitsPerPixel + 7) / 8 * header.linesPerBand;
        const uint8_t cut = in.Byte();
        const std::vector<uint8_t> band = in.Bytes(cut < 200 ? full : full * cut / 256);
        call.id = SO_EMITSCANLINES;
        call.data = band;
        sink.OnCall(call);
        break;
      }
      case 5: {
        static constexpr int64_t kCodes[] = {SO_BREAK_SCANLINE, SO_BREAK_SECTION, SO_BREAK_EOF};
        call.id = SO_BREAK;
        call.Push(kCodes[in.Byte() % 3]);
        call.Push(0);
        sink.OnCall(call);
        break;
      }
      case 6: {
        const uint8_t b = in.Byte();
        if ((b & 1) != 0 || noted.empty()) {
          if (noted.size() < 16) noted.push_back(sink.NotePlace());
        } else {
          sink.ReturnedTo({noted[(b >> 1) % noted.size()]});
        }
        break;
      }
    }
  }
  sink.Finish();
  return 0;
}
