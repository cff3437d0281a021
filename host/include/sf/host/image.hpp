// Pictures: the host's 8-bit images, their files, and the sink that
// assembles bitmap sections into them.
//
// An Image is the host's picture of anything it draws or assembles: 8 bits
// a component, rows top first without gaps, one of four kinds:
//   Bilevel  one byte a pixel, 0 (black) or 255 (white)
//   Grey     one byte a pixel, 0 black to 255 white
//   Indexed  one byte a pixel into `palette` (at most 256 colours; every
//            byte is below the palette's size)
//   Rgb      three bytes a pixel, red, green, blue
// WriteImage writes one as PNG (grey for Bilevel and Grey, a palette image
// for Indexed, else 8-bit RGB) or as PNM (PBM for Bilevel, PGM for Grey,
// PPM otherwise); ReadImage reads a PNG or PNM file back as RGB (for the
// tests and imgcmp). Whoever draws (a later drawing renderer) fills an
// Image and writes it the same way.
//
// ImageSink, an OutputSink, assembles the image of each bitmap section:
//
//   SODEFINEBITMAP        begins the section's image: width x height, the
//                         pixel form its flags and depth name (BitmapFormOf)
//   SODEFINEPALETTEENTRY  adds a colour (the low byte of each word)
//   SOEMITSCANLINES       the next lines-per-band lines of
//                         ceil(band width x bits per pixel / 8) bytes each
//                         (as the host copies them); a line's pixels past
//                         the width and its bytes past its last pixel are
//                         ignored, lines past the height too; pixels past
//                         a band width below the width stay white
//   SOBREAK 3 or 2        ends the image (so do a second SODEFINEBITMAP in
//                         the section and Finish)
//
// Forms: MONO at 1 bit is Bilevel; GRAY at 1, 2, 4, 6 or 8 bits is Grey,
// scaled to 0-255; for both 0 is black unless MINISWHITE makes it white.
// PALETTE at 1, 2, 4 or 8 bits is Indexed through the colours sent before
// the first band (at most 256; with more it is assembled as Rgb); an index
// beyond them is black. RGB and BGR at 24 bits are Rgb. BOTTOMUP images are
// delivered last row first and flipped. Pixels are packed from the high bit
// of each byte.
//
// Rows not delivered stay white and the image is marked incomplete (a
// raster plug-in that meets the end of its pixel data reports
// SO_ERROR_TRUNCATED and ends the section there). An image of no pixels,
// of more than 2^28 pixels, or of a form not listed above is not assembled:
// its SectionImage says why. Memory grows with the rows delivered, not with
// what the header declares.
//
// Returning to a place: the sink notes the section and line it had reached;
// after a return, lines already assembled are left as they are, and images
// already ended are not changed, so an image is that of one straight read.
// The section number is 1 + the number of section breaks (code 3) before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/sink.hpp"

namespace sf::host {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class PixelKind : uint8_t { Bilevel, Grey, Indexed, Rgb };

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelKind kind = PixelKind::Rgb;
  std::vector<uint8_t> pixels;  // height rows of RowBytes()
  std::vector<Rgb> palette;     // Indexed only

  size_t Channels() const { return kind == PixelKind::Rgb ? 3 : 1; }
  size_t RowBytes() const { return size_t{width} * Channels(); }
  // The colour of a pixel (inside the image).
  Rgb At(uint32_t x, uint32_t y) const;
  // The pixels fill the rows and every index has its colour.
  bool Valid() const;
};

// The same picture as Rgb.
Image ToRgb(const Image& image);

enum class ImageFormat { Png, Pnm };
// "png", or for PNM "pbm", "pgm" or "ppm" by the image's kind.
const char* ImageExtension(const Image& image, ImageFormat format);
// Writes the image; false with a message in *error.
bool WriteImage(const Image& image, ImageFormat format, const std::filesystem::path& to,
                std::string* error);
// A PNG or PNM file (by its first bytes) as Rgb; nullopt with a message.
std::optional<Image> ReadImage(const std::filesystem::path& from, std::string* error);
// A PNM file (P1 to P6, maximum value 1 to 255, scaled to 0-255) in its
// own kind: Bilevel for PBM, Grey for PGM, Rgb for PPM.
std::optional<Image> ReadPnm(const std::filesystem::path& from, std::string* error);

// The pixel forms a bitmap header can name.
enum class BitmapForm { Mono, Grey, Palette, Rgb, Bgr };
// The form of flags and depth, or nullopt with the reason in *why ("flags
// name no pixel form", "GRAY at 3 bits per pixel", ...): exactly one of
// MONO, GRAY, PALETTE, RGB and BGR, at a depth listed above.
std::optional<BitmapForm> BitmapFormOf(uint16_t flags, uint16_t bitsPerPixel, std::string* why);

// The images are limited to this many pixels.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

// One bitmap section's image.
struct SectionImage {
  size_t section = 0;  // from 1
  size_t part = 1;     // 2, 3 ... for further headers in the same section
  SoBitmapHeader header{};
  size_t paletteEntries = 0;  // colours sent
  bool assembled = false;     // false: image is empty, note says why
  bool complete = false;      // every row delivered
  uint32_t rows = 0;          // rows delivered
  std::string note;
  Image image;
  // "001", or "001-2" for a further part: the file name without extension.
  std::string Name() const;
  // "576 x 720, MONO at 1 bit" and what went wrong, for messages.
  std::string Describe() const;
};

class ImageSink final : public OutputSink {
 public:
  using Ended = std::function<void(SectionImage&&)>;
  // The images are kept (images()).
  ImageSink() = default;
  // Each image is handed to `ended` when it ends and not kept.
  explicit ImageSink(Ended ended) : ended_(std::move(ended)) {}

  void OnCall(const Call& call) override;
  bool TakesCharRuns() const override { return true; }
  void OnChars(std::span<const uint16_t> /*chars*/) override {}
  std::shared_ptr<const SinkPlace> NotePlace() const override;
  void ReturnedTo(const SinkPlaces& noted) override;
  // Ends the image in progress (a document that ended without its break).
  void Finish();

  const std::vector<SectionImage>& images() const { return images_; }

 private:
  struct Assembly;
  struct Noted;
  void Begin(const SoBitmapHeader& header);
  void Band(std::span<const uint8_t> data);
  void End();

  Ended ended_;
  std::vector<SectionImage> images_;  // kept ones
  std::shared_ptr<Assembly> current_;  // the image being assembled
  size_t section_ = 1;
  size_t partsInSection_ = 0;
  // Line of the current image the next band starts at.
  uint64_t line_ = 0;
  // After a return to a place before the current image, or into an image
  // already ended: bands change nothing until the next header.
  bool replaying_ = false;
};

}  // namespace sf::host
