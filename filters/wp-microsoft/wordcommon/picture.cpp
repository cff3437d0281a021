// The Windows picture header and the shared fields of a picture reference.
#include "picture.hpp"

#include <algorithm>
#include <cstring>

namespace wordcommon {

namespace {

constexpr uint16_t kHeaderBytes = 54;  // through the right border word

// (goal - cropA - cropB) x scale / 1000 in 64 bits, then narrowed: the
// thousands and the rest are scaled apart, so that no product overflows.
int32_t Shown(int32_t goal, int32_t cropA, int32_t cropB, uint32_t scale) {
  // With goal 1440, crops 100 and 40 and scale 500, a is 1300 and v is 1 x 500 + 300 x 500 / 1000
  // = 650.
  const int64_t a = static_cast<int64_t>(goal) - cropA - cropB;
  const int64_t v = a / 1000 * scale + a % 1000 * scale / 1000;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

void PictureState::SetDefaults() {
  goalWidth = goalHeight = 1440;
  scaleX = scaleY = 1000;
  std::fill(std::begin(crop), std::end(crop), 0);
  frame = 0;
  std::fill(std::begin(border), std::end(border), uint16_t{0});
  nameLength = 0;
  name[0] = 0;
}

// Defaults go in before anything is read, so a header length of 8 or less leaves sizes at 1440 and
// scales at 1000, and one of 46 or less leaves the border words 0.
void ReadWindowsHeader(Source& src, PictureState& p, uint32_t pos, bool linked94, int nameMax) {
  p.SetDefaults();
  p.position = pos;
  uint8_t b[kHeaderBytes];
  src.ReadRaw(pos, b, kHeaderBytes);
  p.total = src.DwordAt(b);
  p.header = src.WordAt(b + 4);
  p.kind = src.WordAt(b + 6);
  if (p.header > 8) {
    p.goalWidth = src.WordAt(b + 28);
    p.goalHeight = src.WordAt(b + 30);
    p.scaleX = src.WordAt(b + 32);
    p.scaleY = src.WordAt(b + 34);
    // Crops are made signed, so a negative one adds to the extent that Shown computes.
    for (int i = 0; i < 4; ++i) p.crop[i] = static_cast<int16_t>(src.WordAt(b + 36 + 2 * i));
    p.frame = src.WordAt(b + 44);
  }
  if (p.header > 46) {
    for (int i = 0; i < 4; ++i) p.border[i] = src.WordAt(b + 46 + 2 * i);
  }
  if (p.kind != kLinkedPicture && !(linked94 && p.kind == kLinkedPicture6)) return;
  // The name's length byte, then the name: only the bytes the data holds.
  const uint64_t at = static_cast<uint64_t>(pos) + p.header;
  // The sum is 64 bits wide so that a large pos plus header cannot wrap to a small offset and pass
  // this test.
  if (at >= src.dataEnd) return;
  uint8_t length = 0;
  if (src.ReadRaw(static_cast<uint32_t>(at), &length, 1) != 1) return;
  const auto want = static_cast<uint16_t>(std::min<int>(length, std::min(nameMax, kLinkedNameMax)));
  uint8_t name[kLinkedNameMax];
  const uint16_t got = at + 1 < src.dataEnd ? src.ReadRaw(static_cast<uint32_t>(at + 1), name, want) : uint16_t{0};
  std::memcpy(p.name, name, got);
  // want is at most 255 and name has 256 bytes, which leaves room for the zero; it follows the
  // bytes read, not the length asked for.
  p.name[got] = 0;
  p.nameLength = got;
}

SoGraphicRef BlankGraphicRef() {
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.borderLeft.style = SO_BORDER_NONE;
  r.borderTop.style = SO_BORDER_NONE;
  r.borderBottom.style = SO_BORDER_NONE;
  r.borderRight.style = SO_BORDER_NONE;
  return r;
}

// Crops run left, top, right, bottom but borders run top, left, bottom, right, so one index means
// different sides in the two arrays.
void FillGraphicExtents(SoGraphicRef& r, const PictureState& p, BorderFlavour flavour) {
  r.height = p.goalHeight;
  r.width = p.goalWidth;
  r.cropLeft = p.crop[0];
  r.cropTop = p.crop[1];
  r.cropRight = p.crop[2];
  r.cropBottom = p.crop[3];
  r.shownHeight = Shown(p.goalHeight, p.crop[1], p.crop[3], p.scaleY);
  r.shownWidth = Shown(p.goalWidth, p.crop[0], p.crop[2], p.scaleX);
  r.borderTop = BorderToSoBorder(p.border[0], flavour);
  r.borderLeft = BorderToSoBorder(p.border[1], flavour);
  r.borderBottom = BorderToSoBorder(p.border[2], flavour);
  r.borderRight = BorderToSoBorder(p.border[3], flavour);
}

void CopyGraphicText(char* field, size_t size, const char* text, size_t n) {
  if (size == 0) return;
  // One byte is kept for the zero: a field of 8 with n of 20 takes 7 bytes. The test above keeps
  // size - 1 from wrapping.
  const size_t k = std::min(n, size - 1);
  std::memcpy(field, text, k);
  field[k] = 0;
}

}  // namespace wordcommon
