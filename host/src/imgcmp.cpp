// imgcmp [--trim] [--cell N] [--allow P] [--diff OUT.png] A B [TOL]:
// compares two PNG or PNM files as 8-bit RGB pictures.
//
// Without options: exit 0 when they have the same size and every
// component differs by at most TOL (default 0), 1 when not (the first
// differing pixel is named).
//
// The drawing mode compares pictures that two programs drew of one
// drawing, which frame and smooth it each in their own way:
//   --trim       crops each picture to the box of its pixels that are not
//                white, then B is scaled to A's size;
//   --cell N     compares the mean colours of cells of N x N pixels (B is
//                scaled to A's size when they differ); a cell differs when
//                a component of its mean is more than TOL apart (default
//                32 in this mode);
//   --allow P    passes when at most P % of the cells differ (default 0);
//   --diff OUT   writes A in grey with the differing cells in red, as PNG.
// It prints the share of differing cells.
//
// Exit 2 when a file cannot be read or written or the usage is wrong.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/image.hpp"

using sf::host::Image;
using sf::host::ReadImage;
using sf::host::Rgb;

namespace {

constexpr int kWhiteFrom = 245;  // components at least this are white for --trim

struct Options {
  bool trim = false;
  long cell = 0;  // 0: pixel by pixel
  double allow = 0;
  std::string diff;
  long tolerance = -1;  // -1: the mode's default
  std::vector<std::string> files;
};

bool Number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    double v = 0;
    const bool hasValue = i + 1 < argc;
    if (arg == "--trim") {
      o.trim = true;
    } else if (arg == "--cell" && hasValue && Number(argv[i + 1], 1, 4096, v)) {
      o.cell = static_cast<long>(v);
      ++i;
    } else if (arg == "--allow" && hasValue && Number(argv[i + 1], 0, 100, v)) {
      o.allow = v;
      ++i;
    } else if (arg == "--diff" && hasValue) {
      o.diff = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return std::nullopt;
    } else {
      o.files.push_back(arg);
    }
  }
  if (o.files.size() == 3) {
    double v = 0;
    if (!Number(o.files[2].c_str(), 0, 255, v)) return std::nullopt;
    o.tolerance = static_cast<long>(v);
    o.files.pop_back();
  }
  if (o.files.size() != 2) return std::nullopt;
  if ((o.trim || o.allow > 0 || !o.diff.empty()) && o.cell == 0) o.cell = 8;
  if (o.tolerance < 0) o.tolerance = o.cell ? 32 : 0;
  return o;
}

Image Blank(uint32_t width, uint32_t height) {
  Image out;
  out.width = width;
  out.height = height;
  out.kind = sf::host::PixelKind::Rgb;
  out.pixels.assign(size_t{width} * height * 3, 255);
  return out;
}

void Put(Image& image, uint32_t x, uint32_t y, Rgb c) {
  uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// The box of the pixels that are not white; the whole picture when all are.
Image Trim(const Image& in) {
  uint32_t left = in.width, right = 0, top = in.height, bottom = 0;
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      const Rgb c = in.At(x, y);
      if (c.r >= kWhiteFrom && c.g >= kWhiteFrom && c.b >= kWhiteFrom) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (left > right) return in;
  Image out = Blank(right - left + 1, bottom - top + 1);
  for (uint32_t y = top; y <= bottom; ++y) {
    for (uint32_t x = left; x <= right; ++x) Put(out, x - left, y - top, in.At(x, y));
  }
  return out;
}

// Each pixel of the result the mean of the pixels of the source it covers
// (at least the one under its centre).
Image Scale(const Image& in, uint32_t width, uint32_t height) {
  Image out = Blank(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * in.height / height);
    const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * in.height / height));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * in.width / width);
      const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * in.width / width));
      uint64_t r = 0, g = 0, b = 0, n = 0;
      for (uint32_t sy = y0; sy < y1 && sy < in.height; ++sy) {
        for (uint32_t sx = x0; sx < x1 && sx < in.width; ++sx) {
          const Rgb c = in.At(sx, sy);
          r += c.r;
          g += c.g;
          b += c.b;
          ++n;
        }
      }
      if (n) Put(out, x, y, Rgb{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)});
    }
  }
  return out;
}

struct Mean {
  double r = 0, g = 0, b = 0;
};

Mean CellMean(const Image& image, uint32_t x0, uint32_t y0, uint32_t n) {
  Mean m;
  uint64_t count = 0;
  for (uint32_t y = y0; y < y0 + n && y < image.height; ++y) {
    for (uint32_t x = x0; x < x0 + n && x < image.width; ++x) {
      const Rgb c = image.At(x, y);
      m.r += c.r;
      m.g += c.g;
      m.b += c.b;
      ++count;
    }
  }
  if (count) {
    m.r /= static_cast<double>(count);
    m.g /= static_cast<double>(count);
    m.b /= static_cast<double>(count);
  }
  return m;
}

int ComparePixels(const Image& a, const Image& b, const Options& o) {
  if (a.width != b.width || a.height != b.height) {
    std::printf("imgcmp: %s is %u x %u, %s is %u x %u\n", o.files[0].c_str(), a.width, a.height, o.files[1].c_str(),
                b.width, b.height);
    return 1;
  }
  const long tolerance = o.tolerance;
  auto far = [tolerance](uint8_t x, uint8_t y) { return std::abs(int{x} - int{y}) > tolerance; };
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      const Rgb p = a.At(x, y);
      const Rgb q = b.At(x, y);
      if (far(p.r, q.r) || far(p.g, q.g) || far(p.b, q.b)) {
        std::printf("imgcmp: pixel %u,%u differs: %u %u %u against %u %u %u\n", x, y, p.r, p.g, p.b, q.r, q.g, q.b);
        return 1;
      }
    }
  }
  return 0;
}

int CompareCells(Image a, Image b, const Options& o) {
  if (o.trim) {
    a = Trim(a);
    b = Trim(b);
  }
  if (a.width != b.width || a.height != b.height) b = Scale(b, a.width, a.height);
  const auto n = static_cast<uint32_t>(o.cell);
  const uint32_t across = (a.width + n - 1) / n, down = (a.height + n - 1) / n;
  Image diff;
  if (!o.diff.empty()) {
    diff = Blank(a.width, a.height);
    for (uint32_t y = 0; y < a.height; ++y) {
      for (uint32_t x = 0; x < a.width; ++x) {
        const Rgb c = a.At(x, y);
        const auto grey = static_cast<uint8_t>(128 + (c.r * 30 + c.g * 59 + c.b * 11) / 200);
        Put(diff, x, y, Rgb{grey, grey, grey});
      }
    }
  }
  uint64_t differing = 0;
  const auto tolerance = static_cast<double>(o.tolerance);
  for (uint32_t cy = 0; cy < down; ++cy) {
    for (uint32_t cx = 0; cx < across; ++cx) {
      const Mean p = CellMean(a, cx * n, cy * n, n), q = CellMean(b, cx * n, cy * n, n);
      if (std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance) {
        continue;
      }
      ++differing;
      if (diff.width == 0) continue;
      for (uint32_t y = cy * n; y < (cy + 1) * n && y < a.height; ++y) {
        for (uint32_t x = cx * n; x < (cx + 1) * n && x < a.width; ++x) Put(diff, x, y, Rgb{255, 0, 0});
      }
    }
  }
  const uint64_t cells = uint64_t{across} * down;
  const double share = cells ? 100.0 * static_cast<double>(differing) / static_cast<double>(cells) : 0;
  std::printf("imgcmp: %llu of %llu cells differ (%.2f %%, %.2f %% allowed)\n",
              static_cast<unsigned long long>(differing), static_cast<unsigned long long>(cells), share, o.allow);
  if (diff.width != 0) {
    std::string error;
    if (!sf::host::WriteImage(diff, sf::host::ImageFormat::Png, o.diff, &error)) {
      std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
      return 2;
    }
  }
  return share <= o.allow ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = Parse(argc, argv);
  if (!options) {
    std::fputs("usage: imgcmp [--trim] [--cell N] [--allow P] [--diff OUT.png] A B [TOL]\n", stderr);
    return 2;
  }
  std::string error;
  const auto a = ReadImage(options->files[0], &error);
  if (!a) {
    std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
    return 2;
  }
  const auto b = ReadImage(options->files[1], &error);
  if (!b) {
    std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
    return 2;
  }
  return options->cell ? CompareCells(*a, *b, *options) : ComparePixels(*a, *b, *options);
}
