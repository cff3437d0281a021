/*
 * Decodes sequential Huffman JPEG data of 8-bit samples, one MCU row at a time, into rows of grey
 * or three-byte pixels. Open reads the headers of a whole JPEG stream, while SetUp takes tables
 * and sizes from TIFF fields; both end in Start, which checks them, builds the lookup tables and
 * allocates planes for one MCU row. DecodeMcuRow must then be called for the rows in order: it
 * takes blocks through the bit reader, transforms them into the planes and has Convert turn these
 * into pixels. place_ holds the input position, held bits, DC predictors and restart counts, so
 * Restore can go on from a copy of it taken between MCU rows.
 */
#include "jpeg.hpp"

#include <algorithm>
#include <cstring>

namespace taggedjfif::jpeg {

namespace {

// Natural-order position of each zig-zag index.
constexpr std::array<uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// ReadTables and NextFrameMarker give this for a bad segment; ReadHeaders turns it into kRefused.
constexpr int kSegmentError = 1;

// 0xC4, 0xC8 and 0xCC lie within the range but start no frame, so NextFrameMarker hands them to
// ReadTables.
bool IsFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
bool IsRestart(uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// The signed value of s magnitude bits: when the top bit is 0 the value is negative. For s = 3, 4
// to 7 stand for themselves and 0 to 3 become -7 to -4, so 2 gives 2 - 8 + 1 = -5.
int32_t Extend(uint32_t v, unsigned s) {
  if (s == 0) return 0;
  const auto value = static_cast<int32_t>(v);
  return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
}

// 0 to 255 for -256 to 511 (the range of the colour conversion), each
// value clamped.
struct RangeLimit {
  std::array<uint8_t, 768> table{};
  constexpr RangeLimit() {
    for (int i = 0; i < 768; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i < 256 ? 0 : i > 511 ? 255 : i - 256);
  }
};
constexpr RangeLimit kRange;

uint8_t Clamp(int64_t v) {
  // The unsigned cast turns anything below -256 into a huge number, so one comparison tests both
  // ends of the table. Colour sums stay inside it, but samples of damaged blocks can fall outside
  // and take the line below.
  if (static_cast<uint64_t>(v + 256) < 768) return kRange.table[static_cast<size_t>(v + 256)];
  return v < 0 ? 0 : 255;
}

// The separable integer inverse DCT (13-bit constants, 2 extra fraction
// bits between the passes), down the columns and then along the rows, in
// 64-bit arithmetic so that no coefficient of damaged data overflows.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
// Each constant is the fraction in its name times 8192 (13 bits), rounded: 0.541196100 * 8192 =
// 4433.5 gives 4433.
constexpr int64_t kFix0298631336 = 2446, kFix0390180644 = 3196, kFix0541196100 = 4433, kFix0765366865 = 6270,
                  kFix0899976223 = 7373, kFix1175875602 = 9633, kFix1501321110 = 12299, kFix1847759065 = 15137,
                  kFix1961570560 = 16069, kFix2053119869 = 16819, kFix2562915447 = 20995, kFix3072711026 = 25172;

// Divides by 2^n, rounding to nearest with halves upwards: Descale(5, 1) is 3 and Descale(-5, 1)
// is -2. n must be at least 1.
constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 8-point pass over in[0], in[step], ... into out[0], out[ostep], ...
template <int kShift>
inline void Idct8(const int64_t* in, int step, int64_t* out, int ostep) {
  // Even inputs first: 2 and 6 give the rotated pair tmp2 and tmp3, 0 and 4 the sum and
  // difference, scaled by 2^13 to match the products. They combine into tmp10 to tmp13.
  int64_t z2 = in[2 * step], z3 = in[6 * step];
  int64_t z1 = (z2 + z3) * kFix0541196100;
  int64_t tmp2 = z1 + z3 * -kFix1847759065;
  int64_t tmp3 = z1 + z2 * kFix0765366865;
  z2 = in[0];
  z3 = in[4 * step];
  int64_t tmp0 = (z2 + z3) * (int64_t{1} << kConstBits);
  int64_t tmp1 = (z2 - z3) * (int64_t{1} << kConstBits);
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  // Odd inputs, 7 down to 1. The sums z1 to z4 have to be taken before tmp0 to tmp3 are scaled in
  // place.
  tmp0 = in[7 * step];
  tmp1 = in[5 * step];
  tmp2 = in[3 * step];
  tmp3 = in[1 * step];
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * kFix1175875602;
  tmp0 *= kFix0298631336;
  tmp1 *= kFix2053119869;
  tmp2 *= kFix3072711026;
  tmp3 *= kFix1501321110;
  z1 *= -kFix0899976223;
  z2 *= -kFix2562915447;
  z3 = z3 * -kFix1961570560 + z5;
  z4 = z4 * -kFix0390180644 + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  // Each even term plus its odd term gives output k, and minus it output 7 - k. The shift removes
  // the scale of the constants, and in the second pass the two extra bits and the factor 8 of both
  // passes as well.
  out[0] = Descale(tmp10 + tmp3, kShift);
  out[7 * ostep] = Descale(tmp10 - tmp3, kShift);
  out[1 * ostep] = Descale(tmp11 + tmp2, kShift);
  out[6 * ostep] = Descale(tmp11 - tmp2, kShift);
  out[2 * ostep] = Descale(tmp12 + tmp1, kShift);
  out[5 * ostep] = Descale(tmp12 - tmp1, kShift);
  out[3 * ostep] = Descale(tmp13 + tmp0, kShift);
  out[4 * ostep] = Descale(tmp13 - tmp0, kShift);
}

// Coefficients (natural order, de-quantised) to samples, level shifted and
// clamped.
void InverseDct(const int32_t* coef, uint8_t* out, size_t stride) {
  std::array<int64_t, 64> in;
  for (int i = 0; i < 64; ++i) in[static_cast<size_t>(i)] = coef[i];
  std::array<int64_t, 64> work;
  for (int c = 0; c < 8; ++c) {
    const int64_t* col = in.data() + c;
    // The OR is 0 just when all seven are 0. The column is then constant, and dc * 4 is exactly
    // what the pass would give: dc * 8192 shifted down by 11.
    const int64_t ac = col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56];
    if (ac == 0) {
      const int64_t dc = col[0] * (1 << kPass1Bits);
      for (int r = 0; r < 8; ++r) work[static_cast<size_t>(8 * r + c)] = dc;
      continue;
    }
    Idct8<kConstBits - kPass1Bits>(col, 8, work.data() + c, 8);
  }
  for (int r = 0; r < 8; ++r) {
    std::array<int64_t, 8> row;
    // The shift is 13 + 2 + 3 = 18. A lone DC of 80 leaves the first pass as 320, and 320 * 8192
    // >> 18 is 10; the level shift makes it 138.
    Idct8<kConstBits + kPass1Bits + 3>(work.data() + 8 * r, 1, row.data(), 1);
    uint8_t* o = out + static_cast<size_t>(r) * stride;
    for (int c = 0; c < 8; ++c) o[c] = Clamp(row[static_cast<size_t>(c)] + 128);
  }
}

// YCbCr to RGB in 16-bit fixed point.
struct ColourTables {
  std::array<int32_t, 256> crR{}, cbB{}, crG{}, cbG{};
  constexpr ColourTables() {
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      // 91882 / 65536 is 1.402 and 116130 / 65536 is 1.772. Red and blue each need one table, so
      // these entries are already rounded and shifted down.
      crR[static_cast<size_t>(i)] = (91882 * x + 32768) >> 16;
      cbB[static_cast<size_t>(i)] = (116130 * x + 32768) >> 16;
      // Green adds two entries, so both keep their 16 fraction bits and Convert shifts the sum.
      // The rounding half is in cbG alone, or it would count twice.
      crG[static_cast<size_t>(i)] = -46802 * x;
      cbG[static_cast<size_t>(i)] = -22554 * x + 32768;
    }
  }
};
constexpr ColourTables kColour;

// Builds the decoding tables from counts and values. With one 2-bit and five 3-bit codes, the
// 2-bit code is 0, the 3-bit codes start at (0 + 1) * 2 = 2 and run to 6, maxCode[3] is 6 and
// valOffset[3] is 1 - 2 = -1, so code 4 finds values[3].
void Prepare(HuffTable& t) {
  // code lengths in canonical order, then codes
  std::array<int32_t, 17> minCode{};
  int32_t code = 0;
  int index = 0;
  t.maxCode.fill(-1);
  t.lookLength.fill(0);
  t.lookSymbol.fill(0);
  for (int l = 1; l <= 16; ++l) {
    const int n = t.counts[static_cast<size_t>(l)];
    minCode[static_cast<size_t>(l)] = code;
    t.valOffset[static_cast<size_t>(l)] = index - code;
    for (int i = 0; i < n; ++i, ++code, ++index) {
      if (l <= 8 && index < 256) {
        const int spare = 8 - l;
        // A code of l bits owns every 8-bit pattern that begins with it: code 5 of 3 bits fills
        // entries 160 to 191. The limit of 256 matters for damaged counts that hold more codes
        // than l bits allow.
        const int64_t first = int64_t{code} << spare;
        for (int64_t e = first; e < first + (int64_t{1} << spare) && e < 256; ++e) {
          t.lookLength[static_cast<size_t>(e)] = static_cast<uint8_t>(l);
          t.lookSymbol[static_cast<size_t>(e)] = t.values[static_cast<size_t>(index)];
        }
      }
    }
    // A length without codes gets -1, which no code read from the input can be at or below, so
    // DecodeSymbol goes on to the next length.
    t.maxCode[static_cast<size_t>(l)] = n > 0 ? code - 1 : -1;
    code <<= 1;
  }
  t.maxCode[17] = 0x7FFFFFFF;
}

}  // namespace

// ---- input

bool Decoder::Refill() {
  // the bytes not yet taken move to the front; more are read after them,
  // or an end-of-image marker is made up when the data has ended
  const size_t left = place_.count - place_.readPos;
  // The callers come here with at most one byte left, so nearly the whole block is free for the
  // read. That byte must survive, since it may be the 0xFF of a marker whose second byte comes
  // with the next read.
  std::memmove(block_.data(), block_.data() + place_.readPos, left);
  place_.blockPos += place_.readPos;
  place_.readPos = 0;
  const size_t got = source_->Read(uint64_t{place_.blockPos} + left, block_.data() + left, block_.size() - left);
  size_t count = left + got;
  // Each further call at the end of the data makes the marker again, so a search for a marker ends
  // there too.
  if (got == 0) {
    block_[count++] = 0xFF;
    block_[count++] = 0xD9;
  }
  place_.count = static_cast<uint16_t>(count);
  return true;
}

// The block's bytes are not part of a Place, so they are read again from blockPos. Tables, sizes
// and planes stay as they are, so the place must come from the same picture.
void Decoder::Restore(const Place& place) {
  place_ = place;
  size_t got = source_->Read(place.blockPos, block_.data(), std::min<size_t>(place.count, block_.size()));
  // A count taken at the end of the data includes the made-up marker, which the source cannot give
  // back.
  if (got < place.count) {
    // the made-up marker at the end of the data
    if (got + 2 > block_.size()) got = block_.size() - 2;
    block_[got] = 0xFF;
    block_[got + 1] = 0xD9;
    place_.count = static_cast<uint16_t>(got + 2);
  }
  place_.readPos = std::min(place_.readPos, place_.count);
}

int Decoder::Byte() {
  if (place_.readPos >= place_.count) Refill();
  return block_[place_.readPos++];
}

// Undoes the two bytes NextMarker took last. Valid only straight after it, while both are still in
// the block.
void Decoder::PutBack() {
  if (place_.readPos >= 2) place_.readPos = static_cast<uint16_t>(place_.readPos - 2);
}

uint16_t Decoder::Word() {
  // The high byte is read in a statement of its own, because the order in which the operands of |
  // are evaluated is not fixed.
  const int high = Byte();
  return static_cast<uint16_t>(high << 8 | Byte());
}

// With 10 bytes left in a block of 512, a skip of 25 moves blockPos on by 512 + 15 and leaves the
// block empty, so the next Byte refills from there.
void Decoder::Skip(uint32_t n) {
  const uint32_t left = place_.count - place_.readPos;
  if (n <= left) {
    place_.readPos = static_cast<uint16_t>(place_.readPos + n);
    return;
  }
  // past the block: the next byte is read from there
  place_.blockPos = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{place_.blockPos} + place_.count + (n - left), 0x7FFFFFFF));
  place_.count = place_.readPos = 0;
}

// The next marker: bytes up to a 0xFF skipped, fill bytes skipped, 0xFF
// 0x00 passed over. The 0xFF before it stays in the same block, so the
// two can be put back.
int Decoder::NextMarker() {
  for (;;) {
    if (place_.count - place_.readPos < 2) Refill();
    if (block_[place_.readPos] != 0xFF) {
      ++place_.readPos;
      continue;
    }
    const uint8_t m = block_[place_.readPos + 1];
    if (m == 0xFF) {
      ++place_.readPos;
      continue;
    }
    place_.readPos = static_cast<uint16_t>(place_.readPos + 2);
    if (m != 0x00) return m;
  }
}

// ---- headers

int Decoder::Open(ByteSource& source, uint64_t pos) {
  *this = Decoder{};
  source_ = &source;
  place_.blockPos = static_cast<uint32_t>(std::min<uint64_t>(pos, 0x7FFFFFFF));
  if (Byte() != 0xFF) {
    // a MacBinary header: its file type and creator say "JPEG8BIM"
    uint8_t type[8];
    if (source.Read(65, type, 8) != 8 || std::memcmp(type, "JPEG8BIM", 8) != 0) return kRefused;
    // Dropping the whole place also empties the block; otherwise Byte would go on with the bytes
    // read at the first position.
    place_ = Place{};
    place_.blockPos = 128;
    if (Byte() != 0xFF) return kRefused;
  }
  if (Byte() != 0xD8) return kRefused;
  return ReadHeaders();
}

// The frame must come first and the scan next, with table segments allowed before either. The
// search also stops at a start or end of image, the made-up one included, so a stream without a
// frame or scan is refused here.
int Decoder::ReadHeaders() {
  uint8_t marker = 0;
  if (NextFrameMarker(marker) != 0 || (marker != 0xC0 && marker != 0xC1)) return kRefused;
  if (const int r = ReadFrame(); r != kOk) return r;
  if (NextFrameMarker(marker) != 0 || marker != 0xDA) return kRefused;
  if (const int r = ReadScan(); r != kOk) return r;
  return Start();
}

int Decoder::NextFrameMarker(uint8_t& marker) {
  for (;;) {
    const int m = NextMarker();
    marker = static_cast<uint8_t>(m);
    if (IsFrame(marker) || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return 0;
    // These markers carry no length word, so reading one as a segment would swallow the data after
    // it.
    if (marker == 0x01 || IsRestart(marker)) continue;
    if (ReadTables(marker) != 0) return kSegmentError;
  }
}

int Decoder::ReadTables(uint8_t marker) {
  const uint16_t length = Word();
  if (length < 2) return kSegmentError;
  // The length counts its own two bytes. left must drop with every byte taken, as one segment can
  // hold several tables.
  int32_t left = length - 2;
  switch (marker) {
    case 0xC4:  // DHT
      while (left > 0) {
        const int tcth = Byte();
        --left;
        if (left < 16) return kSegmentError;
        HuffTable t;
        t.defined = true;
        int sum = 0;
        for (size_t l = 1; l <= 16; ++l) {
          t.counts[l] = static_cast<uint8_t>(Byte());
          sum += t.counts[l];
        }
        left -= 16;
        if (sum > 256 || sum > left) return kSegmentError;
        for (int i = 0; i < sum; ++i) t.values[static_cast<size_t>(i)] = static_cast<uint8_t>(Byte());
        left -= sum;
        const int number = tcth & 0x0F;
        // The table is stored only when it has been read whole, so a bad one leaves its slot as it
        // was. A later table of the same number replaces it.
        if (number > 3) return kSegmentError;
        ((tcth & 0x10) != 0 ? acTables_ : dcTables_)[static_cast<size_t>(number)] = t;
      }
      return 0;
    case 0xCC:  // DAC: checked, not kept
      for (; left >= 2; left -= 2) {
        if (Byte() >= 32) return kSegmentError;
        Byte();
      }
      Skip(static_cast<uint32_t>(left));
      return 0;
    case 0xDB:  // DQT
      while (left > 0) {
        const int pqtq = Byte();
        --left;
        const int number = pqtq & 0x0F;
        const bool wide = (pqtq >> 4) != 0;
        if (number > 3 || left < (wide ? 128 : 64)) return kSegmentError;
        auto& q = q_[static_cast<size_t>(number)];
        // The values keep the zig-zag order of the segment; DecodeBlock indexes them by the same
        // order.
        for (auto& v : q) v = wide ? Word() : static_cast<uint16_t>(Byte());
        left -= wide ? 128 : 64;
        qDefined_[static_cast<size_t>(number)] = true;
      }
      return 0;
    case 0xDD:  // DRI
      if (length != 4) return kSegmentError;
      restartInterval_ = Word();
      return 0;
    case 0xE0: {  // APP0: a JFIF segment of version 1 says YCbCr
      uint8_t head[6] = {};
      const int32_t n = std::min<int32_t>(left, 6);
      for (int32_t i = 0; i < n; ++i) head[i] = static_cast<uint8_t>(Byte());
      // Only an unknown colour space is set, so this has no effect once ReadFrame has made its
      // choice.
      if (length >= 16 && std::memcmp(head, "JFIF\0\1", 6) == 0 && colour_ == ColourSpace::Unknown) {
        colour_ = ColourSpace::YCbCr;
      }
      Skip(static_cast<uint32_t>(left - n));
      return 0;
    }
    default: Skip(static_cast<uint32_t>(left)); return 0;
  }
}

int Decoder::ReadFrame() {
  const uint16_t length = Word();
  const int precision = Byte();
  height_ = Word();
  width_ = Word();
  const int count = Byte();
  // 8 is the length word, precision, height, width and component count; each component adds three
  // bytes, so three need 17.
  if (height_ == 0 || width_ == 0 || count == 0 || length < 8 + 3 * count) return kRefused;
  if (precision != 8 || count == 2 || count == 4) return kUnsupported;
  if (count > 4) return kRefused;
  components_.assign(static_cast<size_t>(count), Component{});
  for (Component& c : components_) {
    c.id = static_cast<uint8_t>(Byte());
    const int hv = Byte();
    c.h = static_cast<uint8_t>(hv >> 4);
    c.v = static_cast<uint8_t>(hv & 15);
    c.tq = static_cast<uint8_t>(Byte());
  }
  Skip(static_cast<uint32_t>(length - 8 - 3 * count));
  if (count == 1) {
    colour_ = ColourSpace::Grey;
  } else if (colour_ == ColourSpace::Unknown) {
    const Component* c = components_.data();
    // Without a JFIF segment, the component numbers 1, 4, 5 mean that Convert passes the samples
    // on unconverted.
    colour_ = c[0].id == 1 && c[1].id == 4 && c[2].id == 5 ? ColourSpace::AsStored : ColourSpace::YCbCr;
  }
  return kOk;
}

int Decoder::ReadScan() {
  const uint16_t length = Word();
  scanCount_ = Byte();
  if (scanCount_ < 1 || scanCount_ > 4 || length < 2 * scanCount_ + 3) return kRefused;
  for (int i = 0; i < scanCount_; ++i) {
    const int id = Byte();
    const int tables = Byte();
    // Two scan entries with the same number find the same component; the comparison of scanOrder_
    // below catches that.
    const auto at = std::find_if(components_.begin(), components_.end(), [&](const Component& c) { return c.id == id; });
    if (at == components_.end()) return kRefused;
    at->td = static_cast<uint8_t>(tables >> 4);
    at->ta = static_cast<uint8_t>(tables & 15);
    scanOrder_[static_cast<size_t>(i)] = static_cast<int>(at - components_.begin());
  }
  // Three components with a length of 12 leave 12 - 2 - 1 - 6 = 3 bytes, the spectral selection
  // and approximation, which are not used. Entropy-coded data starts right after them.
  Skip(static_cast<uint32_t>(std::max(0, length - 2 - 1 - 2 * scanCount_)));
  // the first scan must hold every component, each once
  if (scanCount_ != components()) return kUnsupported;
  for (int i = 0; i < scanCount_; ++i) {
    for (int j = 0; j < i; ++j) {
      if (scanOrder_[static_cast<size_t>(i)] == scanOrder_[static_cast<size_t>(j)]) return kUnsupported;
    }
  }
  return kOk;
}

int Decoder::SetUp(ByteSource& source, const TiffTables& tables, uint16_t width, uint16_t height, int components,
                   uint8_t hLuma, uint8_t vLuma, ColourSpace colour, uint16_t restartInterval, uint64_t dataPos) {
  *this = Decoder{};
  source_ = &source;
  width_ = width;
  height_ = height;
  colour_ = colour;
  restartInterval_ = restartInterval;
  if (width == 0 || height == 0) return kRefused;
  if (components != 1 && components != 3) return kUnsupported;
  for (size_t i = 0; i < tables.q.size() && i < 4; ++i) {
    // A table too short is left undefined rather than refused; Start refuses the picture only if a
    // component uses it.
    if (tables.q[i].size() < 64) continue;
    for (size_t k = 0; k < 64; ++k) q_[i][k] = tables.q[i][k];
    qDefined_[i] = true;
  }
  const auto huff = [](const std::vector<std::vector<uint8_t>>& from, std::array<HuffTable, 4>& to) {
    for (size_t i = 0; i < from.size() && i < 4; ++i) {
      // Sixteen counts, then as many symbols as they add up to, as in a DHT segment without its
      // class and number byte.
      const auto& b = from[i];
      if (b.size() < 16) continue;
      HuffTable t;
      size_t sum = 0;
      for (size_t l = 1; l <= 16; ++l) sum += t.counts[l] = b[l - 1];
      if (sum > 256 || b.size() < 16 + sum) continue;
      std::copy(b.begin() + 16, b.begin() + 16 + static_cast<std::ptrdiff_t>(sum), t.values.begin());
      t.defined = true;
      to[i] = t;
    }
  };
  huff(tables.dc, dcTables_);
  huff(tables.ac, acTables_);
  components_.assign(static_cast<size_t>(components), Component{});
  scanCount_ = components;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = components_[i];
    c.id = static_cast<uint8_t>(i + 1);
    // Component i takes table i, or the last one when there are fewer: with two tables, the third
    // component uses table 1. With none it takes 0, which Start finds undefined.
    const auto slot = [&](size_t n) { return static_cast<uint8_t>(std::min(i, n > 0 ? n - 1 : 0)); };
    c.tq = slot(tables.q.size());
    c.td = slot(tables.dc.size());
    c.ta = slot(tables.ac.size());
    if (i == 0) c.h = hLuma, c.v = vLuma;
    scanOrder_[i] = static_cast<int>(i);
  }
  // Must come before Start, whose range check would otherwise apply to sampling factors that mean
  // nothing for one component.
  if (components == 1) components_[0].h = components_[0].v = 1;
  place_ = Place{};
  place_.blockPos = static_cast<uint32_t>(std::min<uint64_t>(dataPos, 0x7FFFFFFF));
  return Start();
}

int Decoder::Start() {
  // Comes first because the factors are divisors below, and components can bring 0 from the
  // stream.
  for (const Component& c : components_) {
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return kRefused;
  }
  hmax_ = vmax_ = 1;
  for (const Component& c : components_) hmax_ = std::max(hmax_, c.h), vmax_ = std::max(vmax_, c.v);
  for (const Component& c : components_) {
    // Replication needs whole factors: 3 beside 2 has none. The table numbers are tested against 3
    // before they index the four slots.
    if (hmax_ % c.h != 0 || vmax_ % c.v != 0) return kUnsupported;
    if (c.tq > 3 || !qDefined_[c.tq] || c.td > 3 || !dcTables_[c.td].defined || c.ta > 3 || !acTables_[c.ta].defined) {
      return kRefused;
    }
  }
  for (HuffTable& t : dcTables_) Prepare(t);
  for (HuffTable& t : acTables_) Prepare(t);
  // Rounded up to whole MCUs: a width of 100 with hmax 2 gives (100 + 15) / 16 = 7 MCUs, or 112
  // columns. The planes take this full width because StoreBlock writes whole blocks past the
  // picture's right edge.
  mcusPerRow_ = (width_ + 8u * hmax_ - 1) / (8u * hmax_);
  for (Component& c : components_) {
    const uint32_t w = (uint32_t{width_} * c.h + hmax_ - 1) / hmax_;
    const uint32_t h = (uint32_t{height_} * c.v + vmax_ - 1) / vmax_;
    c.blocksWide = (w + 7) / 8;
    c.blocksHigh = (h + 7) / 8;
    c.planeWidth = scanCount_ == 1 ? c.blocksWide * 8 : mcusPerRow_ * c.h * 8u;
    // A single component is not interleaved, so its sampling factors are dropped and each MCU row
    // becomes one row of blocks, eight lines high.
    if (scanCount_ == 1) {
      // one component: its MCU is one block, and an MCU row is vmax block rows
      c.h = c.v = 1;
      hmax_ = vmax_ = 1;
      c.blocksWide = (width_ + 7u) / 8;
      c.blocksHigh = (height_ + 7u) / 8;
      c.planeWidth = c.blocksWide * 8;
    }
    c.plane.assign(size_t{c.planeWidth} * 8u * c.v, 0);
  }
  for (Component& c : components_) {
    // the sample of each column (upsampling by replication)
    const uint32_t dx = hmax_ / c.h;
    c.column.resize(width_);
    // With dx = 2 the columns 0, 1, 2, 3 take samples 0, 0, 1, 1.
    for (uint32_t x = 0; x < width_; ++x) c.column[x] = x / dx;
  }
  // Only the decoding state is reset. The input position stays, as it already points at the first
  // entropy-coded byte.
  place_.bits = 0;
  place_.bitsHeld = 0;
  place_.dc = {};
  place_.restartsToGo = restartInterval_;
  place_.nextRestart = 0;
  return kOk;
}

// ---- entropy decoding

void Decoder::FillBits() {
  // Leaves 25 to 32 bits held, enough for the longest code of 16 bits. A 0xFF 0x00 pair gives one
  // data byte 0xFF, and both its bytes are stepped over.
  while (place_.bitsHeld <= 24) {
    if (place_.count - place_.readPos < 2) Refill();
    const uint8_t b = block_[place_.readPos];
    if (b == 0xFF) {
      if (block_[place_.readPos + 1] != 0x00) {
        // a marker: it stays in the input, zero bits stand for data
        place_.bits <<= 8;
        place_.bitsHeld = static_cast<uint16_t>(place_.bitsHeld + 8);
        continue;
      }
      ++place_.readPos;
    }
    ++place_.readPos;
    place_.bits = place_.bits << 8 | b;
    place_.bitsHeld = static_cast<uint16_t>(place_.bitsHeld + 8);
  }
}

uint32_t Decoder::GetBits(unsigned n) {
  if (n == 0) return 0;
  if (place_.bitsHeld < n) FillBits();
  place_.bitsHeld = static_cast<uint16_t>(place_.bitsHeld - n);
  // Bits are taken from the top of those held; the ones already used stay above bitsHeld, and the
  // mask removes them.
  return (place_.bits >> place_.bitsHeld) & ((1u << n) - 1);
}

int Decoder::DecodeSymbol(const HuffTable& t) {
  if (place_.bitsHeld < 16) FillBits();
  const unsigned held = place_.bitsHeld;
  // Length 0 in the table means that no code of up to 8 bits matches, so the search below starts
  // at 9.
  const uint32_t look = (place_.bits >> (held - 8)) & 0xFF;
  if (const uint8_t l = t.lookLength[look]; l != 0) {
    place_.bitsHeld = static_cast<uint16_t>(held - l);
    return t.lookSymbol[look];
  }
  // the code bit by bit from 9 bits on (16 are held)
  unsigned l = 9;
  int32_t code = 0;
  for (; l <= 16; ++l) {
    code = static_cast<int32_t>((place_.bits >> (held - l)) & ((1u << l) - 1));
    if (code <= t.maxCode[l]) break;
  }
  // No code matches: 16 bits are dropped so that decoding moves on. Symbol 0 reads as a zero
  // difference for DC and as the end of the block for AC.
  if (l > 16) {
    place_.bitsHeld = static_cast<uint16_t>(held - 16);
    return 0;
  }
  place_.bitsHeld = static_cast<uint16_t>(held - l);
  const int32_t index = t.valOffset[l] + code;
  return index >= 0 && index < 256 ? t.values[static_cast<size_t>(index)] : 0;
}

// At a restart: the bits held are dropped and the expected marker looked
// for. Markers one or two ahead (and markers that are no restart) are left
// in the input, so the MCUs before them read zero bits; markers one or two
// behind are dropped; any other restart marker is taken as the expected one.
void Decoder::Restart() {
  // FillBits never passes a marker, so dropping what it read ahead cannot lose the one looked for.
  place_.bits = 0;
  place_.bitsHeld = 0;
  const int expected = 0xD0 + place_.nextRestart;
  for (;;) {
    const int m = NextMarker();
    if (m == expected || m < 0xC0) {
      if (m == expected) break;
      continue;
    }
    if (!IsRestart(static_cast<uint8_t>(m))) {
      PutBack();
      break;
    }
    // Distance modulo 8. If 0xD3 is expected and 0xD5 found, it is 2 ahead and stays; the next two
    // restarts expect 0xD4 and 0xD5, and the second takes it. 0xD1 gives 6, which is two behind.
    const int ahead = (m - expected) & 7;
    if (ahead == 1 || ahead == 2) {
      PutBack();
      break;
    }
    if (ahead == 6 || ahead == 7) continue;
    break;
  }
  place_.dc = {};
  place_.restartsToGo = restartInterval_;
  place_.nextRestart = static_cast<uint16_t>((place_.nextRestart + 1) & 7);
}

bool Decoder::DecodeBlock(Component& c, int index, int32_t* block) {
  std::fill(block, block + 64, 0);
  const auto& q = q_[c.tq];
  const int s = DecodeSymbol(dcTables_[c.td]);
  // A size above 11 cannot occur with 8-bit samples, so it counts as no difference and takes no
  // bits.
  const int32_t diff = s <= 11 ? Extend(GetBits(static_cast<unsigned>(s)), static_cast<unsigned>(s)) : 0;
  const auto i = static_cast<size_t>(index);
  // The stream codes each DC as the difference from the previous block of the same component; this
  // is why the blocks must be decoded in order and why Restart clears dc.
  place_.dc[i] = static_cast<int16_t>(place_.dc[i] + diff);
  block[0] = place_.dc[i] * q[0];
  const HuffTable& ac = acTables_[c.ta];
  bool anyAc = false;
  for (int k = 1; k < 64; ++k) {
    const int rs = DecodeSymbol(ac);
    const int r = rs >> 4;
    const int size = rs & 15;
    if (size == 0) {
      if (r != 15) break;
      // A run of 16 zeros: 15 here and one from the loop. Any other symbol of size 0 ends the
      // block.
      k += 15;
      continue;
    }
    // Symbol 0x23 at k = 1 skips two zeros and puts a 3-bit value at k = 3, natural position 16. A
    // run past 63 ends the block, which keeps the write inside it.
    k += r;
    if (k > 63) break;
    const int32_t v = size <= 10 ? Extend(GetBits(static_cast<unsigned>(size)), static_cast<unsigned>(size)) : 0;
    block[kZigZag[static_cast<size_t>(k)]] = v * q[static_cast<size_t>(k)];
    anyAc = anyAc || v != 0;
  }
  return anyAc;
}

// A block of a DC value alone is flat: the transform of it, (dc + 4) >> 3,
// without the transform.
void Decoder::StoreBlock(const int32_t* block, bool anyAc, Component& c, uint32_t x, uint32_t y) {
  uint8_t* out = c.plane.data() + size_t{y} * c.planeWidth + x;
  if (anyAc) {
    InverseDct(block, out, c.planeWidth);
    return;
  }
  const uint8_t v = Clamp(((int64_t{block[0]} + 4) >> 3) + 128);
  for (int r = 0; r < 8; ++r) std::memset(out + size_t(r) * c.planeWidth, v, 8);
}

bool Decoder::DecodeMcuRow(std::vector<uint8_t>& rows, uint32_t mcuRow) {
  std::array<int32_t, 64> block;
  const auto nextMcu = [&] {
    if (restartInterval_ == 0) return;
    // The restart is done before the first MCU of the next interval, not after the last of this
    // one, so no marker is looked for after the final MCU. With an interval of 4, MCUs 0 to 3
    // count down to 0 and MCU 4 restarts.
    if (place_.restartsToGo == 0) Restart();
    --place_.restartsToGo;
  };
  if (scanCount_ == 1) {
    Component& c = components_[0];
    const uint32_t blockRow = mcuRow;
    if (blockRow < c.blocksHigh) {
      for (uint32_t bx = 0; bx < c.blocksWide; ++bx) {
        nextMcu();
        const bool anyAc = DecodeBlock(c, 0, block.data());
        StoreBlock(block.data(), anyAc, c, bx * 8, 0);
      }
    }
  } else {
    for (uint32_t mx = 0; mx < mcusPerRow_; ++mx) {
      nextMcu();
      for (int s = 0; s < scanCount_; ++s) {
        // Blocks come in the scan's order of components, but predictors and planes go by the
        // frame's index.
        const int index = scanOrder_[static_cast<size_t>(s)];
        Component& c = components_[static_cast<size_t>(index)];
        for (uint32_t by = 0; by < c.v; ++by) {
          for (uint32_t bx = 0; bx < c.h; ++bx) {
            const bool anyAc = DecodeBlock(c, index, block.data());
            // With h = 2, block bx = 1 of MCU 3 starts at column (3 * 2 + 1) * 8 = 56 of the
            // plane.
            StoreBlock(block.data(), anyAc, c, (mx * c.h + bx) * 8, by * 8);
          }
        }
      }
    }
  }
  // The size does not depend on mcuRow, so the last MCU row can hold lines below height_, which
  // the caller has to leave out.
  rows.resize(size_t{rowsPerMcuRow()} * rowBytes());
  Convert(rows);
  return true;
}

// Upsampling by replication and the colour conversion of the MCU row.
void Decoder::Convert(std::vector<uint8_t>& rows) {
  const size_t n = components_.size();
  const uint32_t count = rowsPerMcuRow();
  std::array<uint32_t, 4> dy{};
  for (size_t i = 0; i < n; ++i) dy[i] = vmax_ / components_[i].v;
  for (uint32_t y = 0; y < count; ++y) {
    uint8_t* out = rows.data() + size_t{y} * rowBytes();
    if (n == 1) {
      std::memcpy(out, components_[0].plane.data() + size_t{y} * components_[0].planeWidth, width_);
      continue;
    }
    const uint8_t* p0 = components_[0].plane.data() + size_t{y / dy[0]} * components_[0].planeWidth;
    const uint8_t* p1 = components_[1].plane.data() + size_t{y / dy[1]} * components_[1].planeWidth;
    const uint8_t* p2 = components_[2].plane.data() + size_t{y / dy[2]} * components_[2].planeWidth;
    const bool ycc = colour_ == ColourSpace::YCbCr;
    const uint32_t* x1 = components_[1].column.data();
    const uint32_t* x2 = components_[2].column.data();
    const uint32_t* x0 = components_[0].column.data();
    for (uint32_t x = 0; x < width_; ++x, out += 3) {
      const uint8_t a = p0[x0[x]], b = p1[x1[x]], c = p2[x2[x]];
      if (!ycc) {
        out[0] = a, out[1] = b, out[2] = c;
        continue;
      }
      out[0] = Clamp(int64_t{a} + kColour.crR[c]);
      // The two green entries are added before the shift so that they are rounded once. Neutral
      // chroma, 128 for both, gives 32768 >> 16 = 0 and leaves the luma value.
      out[1] = Clamp(int64_t{a} + ((kColour.cbG[b] + kColour.crG[c]) >> 16));
      out[2] = Clamp(int64_t{a} + kColour.cbB[b]);
    }
  }
}

}  // namespace taggedjfif::jpeg
