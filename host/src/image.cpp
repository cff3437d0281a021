/*
 * Assembles bitmaps that arrive as a stream of calls into whole images, and reads and writes
 * images as PNG and PNM files. ImageSink takes a header, then palette entries, then bands: Begin
 * sets up an Assembly, Band appends rows to it, and End fills what never came with white and hands
 * the result over. Palette entries count only before the first band, since that band fixes the
 * pixel kind. When the stream goes back to an earlier place, NotePlace and ReturnedTo let the sink
 * pass over what it has already built. The file functions report failure through an error string
 * that may be null.
 */
#include "sf/host/image.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace sf::host {

namespace fs = std::filesystem;

// ---- images ----

Rgb Image::At(uint32_t x, uint32_t y) const {
  // The coordinates are widened before multiplying, so a large image does not wrap at 32 bits.
  // Neither they nor the palette index are checked here: the caller keeps x and y inside an image
  // for which Valid holds.
  const size_t at = size_t{y} * RowBytes() + size_t{x} * Channels();
  switch (kind) {
    case PixelKind::Bilevel:
    case PixelKind::Grey: return {pixels[at], pixels[at], pixels[at]};
    case PixelKind::Indexed: return palette[pixels[at]];
    case PixelKind::Rgb: return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  return {};
}

// Checks what the writers rely on: exactly RowBytes bytes for each row, only 0 or 255 in a Bilevel
// image, and a palette colour for every Indexed pixel. An image of no rows can pass, so WriteImage
// tests the dimensions itself.
bool Image::Valid() const {
  if (pixels.size() != RowBytes() * height) return false;
  if (kind == PixelKind::Bilevel) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0 || v == 255; });
  }
  if (kind != PixelKind::Indexed) return true;
  if (palette.empty() || palette.size() > 256) return false;
  return std::all_of(pixels.begin(), pixels.end(), [&](uint8_t v) { return v < palette.size(); });
}

// Grey and Bilevel values are repeated in all three channels. An index past the palette becomes a
// default Rgb instead of an out-of-range read, which End needs because its pixels may still hold
// such indices.
Image ToRgb(const Image& image) {
  if (image.kind == PixelKind::Rgb) return image;
  Image rgb;
  rgb.width = image.width;
  rgb.height = image.height;
  rgb.kind = PixelKind::Rgb;
  // Sized from the pixels present, not from width times height: End calls this while rows at the
  // end may still be absent.
  rgb.pixels.resize(image.pixels.size() * 3);
  uint8_t* out = rgb.pixels.data();
  for (uint8_t v : image.pixels) {
    const Rgb c = image.kind == PixelKind::Indexed
                      ? (v < image.palette.size() ? image.palette[v] : Rgb{})
                      : Rgb{v, v, v};
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  }
  return rgb;
}

// The PNM extensions match the magic WritePnm chooses: Indexed falls under ppm because its pixels
// are expanded to RGB there.
const char* ImageExtension(const Image& image, ImageFormat format) {
  if (format == ImageFormat::Png) return "png";
  switch (image.kind) {
    case PixelKind::Bilevel: return "pbm";
    case PixelKind::Grey: return "pgm";
    default: return "ppm";
  }
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Returns false so that a caller can store the message and fail in one expression, as in "ok ||
// Fail(...)".
bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

// Bilevel goes out as 8-bit grey, since its bytes are already 0 or 255. An Indexed image keeps its
// indices and hands libpng the palette as a colour map of three bytes an entry; WriteImage has
// already limited it to 256 entries.
bool WritePng(const Image& image, const fs::path& to, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  // Pictures written here are looked at, not kept: writing about four
  // times faster is worth a file up to twice the size.
  png.flags = PNG_IMAGE_FLAG_FAST;
  std::vector<uint8_t> colormap;
  switch (image.kind) {
    case PixelKind::Bilevel:
    case PixelKind::Grey: png.format = PNG_FORMAT_GRAY; break;
    case PixelKind::Rgb: png.format = PNG_FORMAT_RGB; break;
    case PixelKind::Indexed:
      png.format = PNG_FORMAT_RGB_COLORMAP;
      png.colormap_entries = static_cast<png_uint_32>(image.palette.size());
      for (const Rgb& c : image.palette) colormap.insert(colormap.end(), {c.r, c.g, c.b});
      break;
  }
  const bool ok = png_image_write_to_file(&png, to.c_str(), 0, image.pixels.data(),
                                          static_cast<png_int_32>(image.RowBytes()),
                                          colormap.empty() ? nullptr : colormap.data()) != 0;
  // Copied before png_image_free, so the text does not depend on the state of the png structure
  // afterwards.
  const std::string message = png.message;
  png_image_free(&png);
  return ok || Fail(error, to.string() + ": " + message);
}

// Writes the binary PNM formats row by row through one reused buffer. Each kind fills the buffer
// with the bytes its format wants: packed bits, palette colours looked up, or the samples as they
// are.
bool WritePnm(const Image& image, const fs::path& to, std::string* error) {
  File f(std::fopen(to.c_str(), "wb"));
  if (!f) return Fail(error, to.string() + ": " + std::strerror(errno));
  const char* magic = image.kind == PixelKind::Bilevel ? "P4" : image.kind == PixelKind::Grey ? "P5" : "P6";
  // A bitmap header has no maximum value, so its raster starts right after the height's newline;
  // the other formats state 255 first.
  std::fprintf(f.get(), "%s\n%u %u\n%s", magic, image.width, image.height,
               image.kind == PixelKind::Bilevel ? "" : "255\n");
  std::vector<uint8_t> row;
  const size_t rowBytes = image.RowBytes();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.pixels.data() + y * rowBytes;
    switch (image.kind) {
      case PixelKind::Bilevel:
        // Eight pixels to a byte, high bit first, each row starting on a new byte. A width of 10
        // takes (10 + 7) / 8 = 2 bytes, pixel 9 is bit 0x40 of the second, and the zeroed rest is
        // padding.
        row.assign((image.width + 7) / 8, 0);
        for (uint32_t x = 0; x < image.width; ++x) {
          if (in[x] == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // 1 is black
        }
        break;
      case PixelKind::Indexed:
        row.resize(size_t{image.width} * 3);
        for (uint32_t x = 0; x < image.width; ++x) {
          const Rgb c = in[x] < image.palette.size() ? image.palette[in[x]] : Rgb{};
          row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
        }
        break;
      default: row.assign(in, in + rowBytes); break;
    }
    std::fwrite(row.data(), 1, row.size(), f.get());
  }
  // The error flag has to be read before the stream is closed. Closing flushes buffered data and
  // can itself fail, so its result counts too; release() keeps the unique_ptr from closing the
  // file a second time.
  const bool written = std::ferror(f.get()) == 0;
  return (std::fclose(f.release()) == 0 && written) || Fail(error, to.string() + ": cannot be written");
}

// ---- reading ----

// The tokens of a PNM header and of the plain formats' samples.
class PnmReader {
 public:
  explicit PnmReader(std::FILE* f) : f_(f) {}
  int Get() { return std::fgetc(f_); }
  // The next decimal number, skipping white space and comments.
  std::optional<uint32_t> Number() {
    int c = Get();
    for (;;) {
      if (c == '#') {
        while (c != '\n' && c != EOF) c = Get();
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        c = Get();
      } else {
        break;
      }
    }
    // The end of the file lands here too, as EOF is no digit.
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint64_t>(c - '0');
      // Tested after each digit, so the 64-bit value stays below ten times the limit plus ten and
      // cannot wrap, however many digits follow.
      if (v > 0xFFFFFFFFu) return std::nullopt;
      c = Get();
    }
    // Exactly one character past the number has been consumed. In a binary file that is the single
    // separator after the header, so the next read starts at the first byte of the raster.
    last_ = c;  // the white space after the number
    return static_cast<uint32_t>(v);
  }
  // A plain PBM sample: one digit, white space optional.
  std::optional<uint32_t> Bit() {
    for (int c = Get(); c != EOF; c = Get()) {
      // Samples may stand without gaps: "101" is three pixels here, where Number would read one
      // hundred and one. Characters other than digits 0 and 1 and comments are passed over.
      if (c == '0' || c == '1') return static_cast<uint32_t>(c - '0');
      if (c == '#') {
        while (c != '\n' && c != EOF) c = Get();
      }
    }
    return std::nullopt;
  }
  int last() const { return last_; }

 private:
  std::FILE* f_;
  int last_ = EOF;
};

// The counterpart of Fail for the readers, which return an optional.
std::optional<Image> None(std::string* error, const std::string& what) {
  Fail(error, what);
  return std::nullopt;
}

// Lets libpng convert any PNG to 8-bit RGB, so palettes, grey and deeper samples need no code of
// their own.
std::optional<Image> ReadPng(const fs::path& from, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, from.c_str()) == 0) {
    const std::string message = png.message;
    png_image_free(&png);
    return None(error, from.string() + ": " + message);
  }
  // Checked once the header is known and before the pixels are allocated, so a small file cannot
  // ask for a huge buffer.
  if (uint64_t{png.width} * png.height > kMaxImagePixels) {
    png_image_free(&png);
    return None(error, from.string() + ": more than 2^28 pixels");
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
  png.format = PNG_FORMAT_RGB;
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  const png_color white{255, 255, 255};
  // The RGB format has no alpha, so transparent pixels are blended onto this white background. A
  // row stride of 0 means rows packed without padding.
  const bool ok = png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr) != 0;
  const std::string message = png.message;
  png_image_free(&png);
  if (!ok) return None(error, from.string() + ": " + message);
  return image;
}

}  // namespace

bool WriteImage(const Image& image, ImageFormat format, const fs::path& to, std::string* error) {
  if (image.width == 0 || image.height == 0 || !image.Valid()) {
    return Fail(error, to.string() + ": not a whole image");
  }
  return format == ImageFormat::Png ? WritePng(image, to, error) : WritePnm(image, to, error);
}

// Reads all six formats, P1 to P6: the digit decides both the kind of sample and whether samples
// are text or binary. The result keeps its own kind; ReadImage is what turns it into RGB.
std::optional<Image> ReadPnm(const fs::path& from, std::string* error) {
  File f(std::fopen(from.c_str(), "rb"));
  if (!f) return None(error, from.string() + ": " + std::strerror(errno));
  PnmReader in(f.get());
  const int p = in.Get();
  const int kind = in.Get();
  if (p != 'P' || kind < '1' || kind > '6') return None(error, from.string() + ": not a PNM file");
  const bool bits = kind == '1' || kind == '4';
  const bool plain = kind <= '3';
  const auto width = in.Number();
  const auto height = in.Number();
  // Bitmaps state no maximum, and calling Number for one would eat into the raster; 1 stands in
  // and passes the checks below.
  const auto maxval = bits ? std::optional<uint32_t>(1) : in.Number();
  if (!width || !height || !maxval || *width == 0 || *height == 0 || *width > 0xFFFF || *height > 0xFFFF) {
    return None(error, from.string() + ": bad PNM header");
  }
  if (*maxval == 0 || *maxval > 255) return None(error, from.string() + ": samples of more than 8 bits");
  if (uint64_t{*width} * *height > kMaxImagePixels) return None(error, from.string() + ": more than 2^28 pixels");
  Image image;
  image.width = *width;
  image.height = *height;
  image.kind = bits ? PixelKind::Bilevel : (kind == '2' || kind == '5') ? PixelKind::Grey : PixelKind::Rgb;
  image.pixels.resize(image.RowBytes() * image.height);
  const uint32_t max = *maxval;
  // Spreads 0..max over 0..255, rounding to nearest: with max 100 a sample of 50 gives (12750 +
  // 50) / 100 = 128. Samples above max are clamped, otherwise they would wrap in the cast to a
  // byte.
  auto scale = [max](uint32_t v) { return static_cast<uint8_t>((std::min(v, max) * 255 + max / 2) / max); };
  const size_t samples = image.pixels.size();
  if (plain) {
    for (size_t i = 0; i < samples; ++i) {
      const auto v = bits ? in.Bit() : in.Number();
      if (!v) return None(error, from.string() + ": ends early");
      // PNM bitmaps use 1 for black, the opposite of the Bilevel bytes, so the value is inverted
      // here and in the packed case below.
      image.pixels[i] = bits ? (*v != 0 ? 0 : 255) : scale(*v);
    }
    return image;
  }
  if (bits) {
    std::vector<uint8_t> row((image.width + 7) / 8);
    for (uint32_t y = 0; y < image.height; ++y) {
      if (std::fread(row.data(), 1, row.size(), f.get()) != row.size()) {
        return None(error, from.string() + ": ends early");
      }
      for (uint32_t x = 0; x < image.width; ++x) {
        image.pixels[size_t{y} * image.width + x] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
      }
    }
    return image;
  }
  // One byte per sample in the same order as Image keeps them, so the raster is read straight into
  // place and rescaled afterwards only if its maximum is not 255.
  if (std::fread(image.pixels.data(), 1, samples, f.get()) != samples) {
    return None(error, from.string() + ": ends early");
  }
  if (max != 255) {
    for (uint8_t& v : image.pixels) v = scale(v);
  }
  return image;
}

// Chooses the reader by the file's first bytes, never by its extension, and returns RGB for a PNM
// of any kind.
std::optional<Image> ReadImage(const fs::path& from, std::string* error) {
  // Zeroed because a file may be shorter than the PNG signature: the leftover zeros then fail the
  // comparison and the file is tried as PNM. The block below closes this handle before a reader
  // opens the file again.
  uint8_t magic[8] = {};
  {
    File f(std::fopen(from.c_str(), "rb"));
    if (!f) return None(error, from.string() + ": " + std::strerror(errno));
    if (std::fread(magic, 1, sizeof magic, f.get()) < 2) return None(error, from.string() + ": too short");
  }
  if (png_sig_cmp(magic, 0, sizeof magic) == 0) return ReadPng(from, error);
  auto pnm = ReadPnm(from, error);
  if (!pnm) return std::nullopt;
  return ToRgb(*pnm);
}

// ---- pixel forms ----

std::optional<BitmapForm> BitmapFormOf(uint16_t flags, uint16_t bitsPerPixel, std::string* why) {
  // Requires exactly one form flag and a depth that form allows. Other flags, such as the row
  // order or MINISWHITE, are ignored here. The reason goes to why only when it is not null.
  struct Form {
    uint16_t flag;
    BitmapForm form;
    const char* name;
    std::initializer_list<uint16_t> depths;
  };
  static const Form kForms[] = {
      {SO_BITMAP_MONO, BitmapForm::Mono, "MONO", {1}},
      {SO_BITMAP_GRAY, BitmapForm::Grey, "GRAY", {1, 2, 4, 6, 8}},
      {SO_BITMAP_PALETTE, BitmapForm::Palette, "PALETTE", {1, 2, 4, 8}},
      {SO_BITMAP_RGB, BitmapForm::Rgb, "RGB", {24}},
      {SO_BITMAP_BGR, BitmapForm::Bgr, "BGR", {24}},
  };
  const Form* found = nullptr;
  int named = 0;
  for (const Form& f : kForms) {
    if ((flags & f.flag) != 0) {
      found = &f;
      ++named;
    }
  }
  if (named != 1) {
    if (why != nullptr) {
      *why = named == 0 ? "the flags name no pixel form (MONO, GRAY, PALETTE, RGB or BGR)"
                        : "the flags name more than one pixel form";
    }
    return std::nullopt;
  }
  if (std::find(found->depths.begin(), found->depths.end(), bitsPerPixel) == found->depths.end()) {
    if (why != nullptr) *why = std::string(found->name) + " at " + std::to_string(bitsPerPixel) + " bits per pixel";
    return std::nullopt;
  }
  return found->form;
}

// ---- section images ----

std::string SectionImage::Name() const {
  // Section 3 gives "003" for its first image and "003-2" for its second, so the usual single
  // image has no suffix.
  char name[48];
  if (part > 1) std::snprintf(name, sizeof name, "%03zu-%zu", section, part);
  else std::snprintf(name, sizeof name, "%03zu", section);
  return name;
}

std::string SectionImage::Describe() const {
  // Indexed by the value of BitmapForm, so the order must follow that enumeration.
  static const char* const kNames[] = {"MONO", "GRAY", "PALETTE", "RGB", "BGR"};
  std::string s = std::to_string(header.width) + " x " + std::to_string(header.height);
  const auto form = BitmapFormOf(header.flags, header.bitsPerPixel, nullptr);
  if (form) {
    s += std::string(", ") + kNames[static_cast<int>(*form)] + " at " + std::to_string(header.bitsPerPixel) +
         (header.bitsPerPixel == 1 ? " bit" : " bits");
  }
  if (!assembled) return s + ", not assembled: " + note;
  if (!complete) s += ", incomplete: " + std::to_string(rows) + " of " + std::to_string(header.height) + " rows";
  return s;
}

// What the sink builds for the image in progress.
struct ImageSink::Assembly {
  SectionImage out;
  BitmapForm form = BitmapForm::Mono;
  std::vector<Rgb> colours;   // sent before the first band
  bool started = false;       // a band came: the colours are fixed
  bool outOfPalette = false;  // an Indexed pixel has no colour
  std::array<uint8_t, 256> levels{};  // grey values of Mono and Grey samples
  // While rows are being added, image.pixels holds exactly this many rows; out.rows counts only
  // those really copied, so the two differ by the gaps.
  uint32_t stored = 0;        // rows in image.pixels, including gaps
  // Rows the host could not copy, before the last one stored: made white
  // when the image ends.
  std::vector<std::pair<uint32_t, uint32_t>> gaps;  // first row, count

  Image& image() { return out.image; }
};

// A place in the stream as the sink saw it. Holding the Assembly by shared_ptr keeps its address
// from being reused, so comparing pointers in ReturnedTo tells images apart even after one has
// ended.
struct ImageSink::Noted final : SinkPlace {
  size_t section = 0;
  std::shared_ptr<const Assembly> image;  // the image in progress then
  uint64_t line = 0;
};

namespace {

constexpr size_t kMaxColours = 65536;  // colours kept of one table

// One sample of `bits` (at most 8) from a line packed high bit first; the
// sample lies inside the line.
inline uint32_t Sample(const uint8_t* line, uint64_t index, unsigned bits) {
  const uint64_t bit = index * bits;
  const unsigned shift = static_cast<unsigned>(bit & 7);
  // Two bytes are joined into a 16-bit window so a sample may cross a byte boundary. At 6 bits,
  // sample 1 starts at bit 6: shift is 6, the second byte is needed, and the window moves right by
  // 16 - 6 - 6 = 4. The second byte is read only then, as it may lie past the end of the line.
  uint32_t word = uint32_t{line[bit >> 3]} << 8;
  if (shift + bits > 8) word |= line[(bit >> 3) + 1];
  return (word >> (16 - bits - shift)) & ((1u << bits) - 1);
}

// White in the image's kind (the last colour of an Indexed image's table).
uint8_t WhiteValue(const Image& image) {
  // Holds only once End has appended white to the palette; when no white was needed, nothing is
  // filled with this value.
  return image.kind == PixelKind::Indexed ? static_cast<uint8_t>(image.palette.size() - 1) : 255;
}

// Swaps rows from both ends towards the middle. It needs at least one row, or height - 1 would
// wrap, and pixels already at full height.
void FlipRows(Image& image) {
  const size_t rowBytes = image.RowBytes();
  for (uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image.pixels.begin() + static_cast<ptrdiff_t>(top * rowBytes),
                     image.pixels.begin() + static_cast<ptrdiff_t>((top + 1) * rowBytes),
                     image.pixels.begin() + static_cast<ptrdiff_t>(bottom * rowBytes));
  }
}

}  // namespace

void ImageSink::OnCall(const Call& call) {
  switch (call.id) {
    case SO_DEFINEBITMAP:
      if (!call.recordNull) Begin(call.As<SoBitmapHeader>());
      break;
    case SO_BEGINPALETTE:
      // After the first band the kind and palette are settled, and during a replay the same
      // entries would be added twice.
      if (current_ && !current_->started && !replaying_) {
        current_->colours.clear();
        current_->out.paletteEntries = 0;
      }
      break;
    case SO_DEFINEPALETTEENTRY:
      if (current_ && !current_->started && !replaying_) {
        // Counts every entry sent, even those past the limit that are not kept.
        ++current_->out.paletteEntries;
        if (current_->colours.size() < kMaxColours) {
          current_->colours.push_back({static_cast<uint8_t>(call.arg(0)), static_cast<uint8_t>(call.arg(1)),
                                       static_cast<uint8_t>(call.arg(2))});
        }
      }
      break;
    case SO_EMITSCANLINES:
      if (current_ && !replaying_) Band(call.data);
      break;
    case SO_BREAK:
      if (call.arg(0) == SO_BREAK_EOF || call.arg(0) == SO_BREAK_SECTION) {
        // A replayed break belongs to a section already passed, so it must not end the image in
        // progress; it still advances the section number below.
        if (!replaying_) End();
        if (call.arg(0) == SO_BREAK_SECTION) {
          ++section_;
          partsInSection_ = 0;
          // A replay reaches the section of the image in progress, whose
          // header the host already has: its bands go on from the top.
          if (replaying_ && current_ && current_->out.section == section_) {
            replaying_ = false;
            line_ = 0;
          }
        }
      }
      break;
    default: break;
  }
}

// No image is recorded during a replay, because the current image is then not the one the stream
// is going through.
std::shared_ptr<const SinkPlace> ImageSink::NotePlace() const {
  auto noted = std::make_shared<Noted>();
  noted->section = section_;
  noted->image = replaying_ ? nullptr : current_;
  noted->line = line_;
  return noted;
}

// Works out where the stream now stands from the first place this sink noted itself; places noted
// by others are skipped. Rows that come again are not stored twice, since Band drops those below
// stored.
void ImageSink::ReturnedTo(const SinkPlaces& noted) {
  for (const auto& place : noted) {
    const auto* mine = dynamic_cast<const Noted*>(place.get());
    if (mine == nullptr) continue;
    section_ = mine->section;
    if (current_ && mine->image == current_) {
      line_ = mine->line;  // inside the image in progress
      replaying_ = false;
    } else if (current_ && mine->image == nullptr && section_ == current_->out.section) {
      line_ = 0;  // before its first band
      replaying_ = false;
    } else {
      // Palette entries, bands and ends are now ignored until the stream reaches the current
      // image's section again or a new header arrives.
      replaying_ = true;  // an image already ended, or an earlier section
    }
    return;
  }
}

void ImageSink::Finish() { End(); }

// Closes the previous image and prepares the next. A header that cannot be assembled still gets an
// Assembly with a note, so the image is reported at the end instead of vanishing.
void ImageSink::Begin(const SoBitmapHeader& header) {
  End();
  replaying_ = false;
  line_ = 0;
  auto a = std::make_shared<Assembly>();
  a->out.section = section_;
  a->out.part = ++partsInSection_;
  a->out.header = header;
  std::string why;
  // Multiplied in 64 bits, so a huge width and height cannot wrap to a small count and pass the
  // limit.
  const uint64_t pixels = uint64_t{header.width} * header.height;
  const auto form = BitmapFormOf(header.flags, header.bitsPerPixel, &why);
  if (pixels == 0) {
    a->out.note = "an image of no pixels";
  } else if (pixels > kMaxImagePixels) {
    a->out.note = "more than 2^28 pixels";
  } else if (!form) {
    a->out.note = why;
  } else {
    a->out.assembled = true;
    a->form = *form;
    Image& image = a->image();
    image.width = header.width;
    image.height = header.height;
    image.kind = a->form == BitmapForm::Mono   ? PixelKind::Bilevel
                 : a->form == BitmapForm::Grey ? PixelKind::Grey
                                               : PixelKind::Rgb;  // Palette decides at its first band
    if (a->form == BitmapForm::Mono || a->form == BitmapForm::Grey) {
      const unsigned max = (1u << header.bitsPerPixel) - 1;
      const bool zeroIsWhite = (header.flags & SO_BITMAP_MINISWHITE) != 0;
      // Works out the grey of each possible sample once, so Band only looks it up. At 4 bits, 7
      // becomes (1785 + 7) / 15 = 119, or 136 when zero is white. At 1 bit only 0 and 255 result,
      // as a Bilevel image requires.
      for (unsigned v = 0; v <= max; ++v) {
        const auto level = static_cast<uint8_t>((v * 255 + max / 2) / max);
        a->levels[v] = zeroIsWhite ? static_cast<uint8_t>(255 - level) : level;
      }
    }
  }
  current_ = std::move(a);
}

void ImageSink::Band(std::span<const uint8_t> data) {
  Assembly& a = *current_;
  const SoBitmapHeader& h = a.out.header;
  const uint64_t first = line_;
  line_ += h.linesPerBand;
  if (!a.out.assembled) return;
  Image& image = a.image();
  try {
    if (!a.started) {
      a.started = true;
      // Samples have at most 8 bits, but a larger table does not fit an Indexed image, so such an
      // image stays RGB.
      if (a.form == BitmapForm::Palette && a.colours.size() <= 256) {
        image.kind = PixelKind::Indexed;
        image.palette = a.colours;
      }
      // Room for what the header declares, within reason: a damaged header
      // may declare far more than comes.
      image.pixels.reserve(std::min<size_t>(image.RowBytes() * image.height, size_t{64} << 20));
    }
    // Lines are padded to whole bytes: 10 pixels at 1 bit take 2 bytes. The stride follows the
    // band's width, while no more than the image's width is copied.
    const uint64_t stride = (uint64_t{h.bandWidth} * h.bitsPerPixel + 7) / 8;
    const uint32_t width = std::min(h.width, h.bandWidth);
    const size_t rowBytes = image.RowBytes();
    const unsigned bits = h.bitsPerPixel;
    for (uint64_t i = 0; i < h.linesPerBand; ++i) {
      const uint64_t row = first + i;
      // Stops at the image's last row or at the first line not wholly in the data.
      if (row >= image.height || (i + 1) * stride > data.size()) break;
      if (row < a.stored) continue;  // assembled already (a return to a place)
      if (row > a.stored) {
        // Lines the host could not copy (a band over its limit).
        const auto count = static_cast<uint32_t>(row - a.stored);
        image.pixels.resize(image.pixels.size() + size_t{count} * rowBytes);
        // Only noted for now: white in an Indexed image is a palette entry that End picks after
        // the last band.
        a.gaps.emplace_back(a.stored, count);
        a.stored = static_cast<uint32_t>(row);
      }
      const uint8_t* in = data.data() + i * stride;
      image.pixels.resize(image.pixels.size() + rowBytes, 255);
      uint8_t* out = image.pixels.data() + image.pixels.size() - rowBytes;
      switch (a.form) {
        case BitmapForm::Mono:
        case BitmapForm::Grey:
          if (bits == 8) {
            for (uint32_t x = 0; x < width; ++x) out[x] = a.levels[in[x]];
          } else {
            for (uint32_t x = 0; x < width; ++x) out[x] = a.levels[Sample(in, x, bits)];
          }
          break;
        case BitmapForm::Palette:
          if (image.kind == PixelKind::Indexed) {
            const size_t colours = image.palette.size();
            for (uint32_t x = 0; x < width; ++x) {
              const uint32_t v = bits == 8 ? in[x] : Sample(in, x, bits);
              // The raw index is kept even without a colour; End turns it into black once the
              // palette's final size is known.
              out[x] = static_cast<uint8_t>(v);
              if (v >= colours) a.outOfPalette = true;
            }
          } else {
            for (uint32_t x = 0; x < width; ++x) {
              // This branch has more than 256 colours and samples of at most 8 bits, so the index
              // is always within the table.
              const Rgb c = a.colours[bits == 8 ? in[x] : Sample(in, x, bits)];
              out[3 * x] = c.r, out[3 * x + 1] = c.g, out[3 * x + 2] = c.b;
            }
          }
          break;
        case BitmapForm::Rgb:
          // With a band width of 0 the data may be empty and its pointer null, which memcpy must
          // not be given even for no bytes.
          if (width != 0) std::memcpy(out, in, size_t{width} * 3);
          break;
        case BitmapForm::Bgr:
          for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
          }
          break;
      }
      ++a.stored;
      ++a.out.rows;
    }
  } catch (const std::bad_alloc&) {
    // Frees what was built and keeps the reason. Later bands then only advance the line.
    a.out.assembled = false;
    a.out.note = "not enough memory";
    image = Image{};
  }
}

void ImageSink::End() {
  if (!current_) return;
  // Taken out of current_ first, so a further End, from Finish after an end-of-file break for
  // example, finds nothing to do.
  const std::shared_ptr<Assembly> a = std::move(current_);
  current_.reset();
  SectionImage& out = a->out;
  Image& image = out.image;
  // Judged by rows really copied, before the filling below brings the pixels to full height.
  out.complete = out.assembled && out.rows == out.header.height;
  if (out.assembled) {
    try {
      // No band came, so Band never chose the kind; the choice is made here by the same rule and
      // the image becomes all white.
      if (!a->started && a->form == BitmapForm::Palette && a->colours.size() <= 256) {
        image.kind = PixelKind::Indexed;
        image.palette = a->colours;
      }
      // Lines narrower than the image leave their last pixels undelivered.
      const uint32_t delivered = std::min(out.header.width, out.header.bandWidth);
      const bool narrow = a->stored > 0 && delivered < image.width;
      const bool white = a->stored < image.height || !a->gaps.empty() || narrow;
      if (image.kind == PixelKind::Indexed) {
        // A pixel without a colour is black and pixels not delivered are
        // white: each gets a colour after the table's, or, when the table
        // has no room for them, the image becomes RGB.
        const size_t colours = image.palette.size();
        // With 16 colours and both extras, black becomes index 16 and white 17. With 256 colours
        // and white needed, the sum is 257, more than a byte can index, so the pixels are
        // expanded.
        if (colours + (a->outOfPalette ? 1 : 0) + (white ? 1 : 0) > 256) {
          image = ToRgb(image);
        } else {
          if (a->outOfPalette) {
            // Every index without a colour becomes the first free one, where black is added next.
            // White goes in after it, because WhiteValue takes the last entry.
            for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(std::min<size_t>(v, colours));
            image.palette.push_back({0, 0, 0});
          }
          if (white) image.palette.push_back({255, 255, 255});
        }
      }
      // Read only now, as turning the image into RGB triples the bytes in a row.
      const size_t rowBytes = image.RowBytes();
      const uint8_t whiteValue = WhiteValue(image);
      if (narrow) {
        const size_t from = size_t{delivered} * image.Channels();
        // Covers stored rows only; those never reached are added whole by the resize below. Gap
        // rows get a white tail here and are then filled completely.
        for (uint32_t row = 0; row < a->stored; ++row) {
          std::fill(image.pixels.begin() + static_cast<ptrdiff_t>(row * rowBytes + from),
                    image.pixels.begin() + static_cast<ptrdiff_t>((row + 1) * rowBytes), whiteValue);
        }
      }
      for (const auto& [row, count] : a->gaps) {
        std::fill_n(image.pixels.begin() + static_cast<ptrdiff_t>(row * rowBytes), size_t{count} * rowBytes,
                    whiteValue);
      }
      image.pixels.resize(rowBytes * image.height, whiteValue);
      // Comes last, because gaps and stored rows are numbered in the order they arrived. In an
      // incomplete image the white rows added at the end move to the top.
      if ((out.header.flags & SO_BITMAP_BOTTOMUP) != 0) FlipRows(image);
    } catch (const std::bad_alloc&) {
      out.assembled = false;
      out.note = "not enough memory";
      image = Image{};
    }
  }
  // The image goes either to the callback or to the list, never to both, and is moved out of the
  // Assembly. A noted place may still hold that Assembly, but uses it only for its identity.
  if (ended_) {
    ended_(std::move(out));
  } else {
    images_.push_back(std::move(out));
  }
}

}  // namespace sf::host
