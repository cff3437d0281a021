#include "sf/host/table_convert.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// Some compilers' headers start vectors from an undefined value, and then
// warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SF_WIDE_VECTORS 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sf::host::convert {

HighPlanes PlanesOf(const Table& table) {
  HighPlanes planes;
  for (size_t b = 0; b < 128; ++b) {
    const Utf8& e = table[0x80 + b];
    const auto count = static_cast<unsigned char>(e[3]);
    planes.first[b] = static_cast<uint8_t>(e[0]);
    planes.second[b] = static_cast<uint8_t>(e[1]);
    planes.third[b] = static_cast<uint8_t>(e[2]);
    planes.present[b] = static_cast<uint8_t>((1u << std::min(count, static_cast<unsigned char>(3))) - 1);
  }
  return planes;
}

namespace {

// Unit by unit, two at a time (the loop's own work is then half of what a
// unit costs); each entry is copied whole, count byte included.
struct TableLoop {
  const Table& table;
  unsigned units1 = 0;  // or'ed here, not into the caller's `all`: the
  unsigned units2 = 0;  // stores through p could reach it otherwise

  // An entry read as one word, whose bytes are stored as they stand; the
  // count is its last byte.
  uint32_t Entry(uint16_t unit) const {
    uint32_t e;
    std::memcpy(&e, table[unit & 0xFFu].data(), sizeof e);
    return e;
  }
  static constexpr unsigned kCountShift = std::endian::native == std::endian::little ? 24 : 0;

  char* Put(char* p, uint32_t e) const {
    std::memcpy(p, &e, sizeof e);
    return p + ((e >> kCountShift) & 0xFFu);
  }

  char* Run(std::span<const uint16_t> units, char* p) {
    size_t i = 0;
    for (; i + 2 <= units.size(); i += 2) {
      const uint16_t a = units[i];
      const uint16_t b = units[i + 1];
      units1 |= a;
      units2 |= b;
      const uint32_t ea = Entry(a);
      const uint32_t eb = Entry(b);
      p = Put(p, ea);
      p = Put(p, eb);
    }
    if (i < units.size()) {
      units1 |= units[i];
      p = Put(p, Entry(units[i]));
    }
    return p;
  }
};

// ASCII-compatible tables without wide vectors: a window of 32 units all
// below 0x80 is narrowed in four stores; any other goes through the table
// whole. (Windows of eight, or stopping at the first unit at or above 0x80,
// make the choice too often for it to be guessed in accented text, and
// cost more than the table does.)
char* NarrowOrTable(TableLoop& loop, std::span<const uint16_t> units, char* p) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  constexpr size_t kWindow = 32;
  for (; i + kWindow <= units.size(); i += kWindow) {
    const auto* at = reinterpret_cast<const __m128i*>(units.data() + i);
    const __m128i x0 = _mm_loadu_si128(at), x1 = _mm_loadu_si128(at + 1);
    const __m128i x2 = _mm_loadu_si128(at + 2), x3 = _mm_loadu_si128(at + 3);
    const __m128i any = _mm_or_si128(_mm_or_si128(x0, x1), _mm_or_si128(x2, x3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, high), zero)) == 0xFFFF) {
      auto* out = reinterpret_cast<__m128i*>(p);
      _mm_storeu_si128(out, _mm_packus_epi16(x0, x1));
      _mm_storeu_si128(out + 1, _mm_packus_epi16(x2, x3));
      p += kWindow;
    } else {
      p = loop.Run(units.subspan(i, kWindow), p);
    }
  }
#endif
  return loop.Run(units.subspan(i), p);
}

#if defined(SF_WIDE_VECTORS)

#define SF_WIDE_TARGET [[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")]]

// Bit 3i, 3i + 1 and 3i + 2 of 48: the first, second and third byte a unit
// of a group of 16 can have.
constexpr uint64_t kFirsts = 0x249249249249;
constexpr uint64_t kSeconds = kFirsts << 1;
constexpr uint64_t kThirds = kFirsts << 2;

// Per group of 16 units of 64: where each of its 48 byte places takes its
// byte from (the first bytes, or at + 64 the second bytes), and for the
// third places, from the third bytes.
struct Layouts {
  std::array<std::array<uint8_t, 64>, 4> firstsAndSeconds{};
  std::array<std::array<uint8_t, 64>, 4> thirds{};
};

constexpr Layouts MakeLayouts() {
  Layouts l;
  for (size_t g = 0; g < 4; ++g) {
    for (size_t s = 0; s < 48; ++s) {
      const auto unit = static_cast<uint8_t>(16 * g + s / 3);
      switch (s % 3) {
        case 0: l.firstsAndSeconds[g][s] = unit; break;
        case 1: l.firstsAndSeconds[g][s] = static_cast<uint8_t>(64 + unit); break;
        default: l.thirds[g][s] = unit; break;
      }
    }
  }
  return l;
}
constexpr Layouts kLayouts = MakeLayouts();

bool HasWideVectors() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

// 64 units at a time, the last ones under a mask. The low bytes of units
// below 0x80 are themselves; those of the others are looked up in the
// planes (128 entries each: one two-register permute). Then, 16 units at a
// time, each unit's three possible bytes are laid out in a row and those it
// does not have are squeezed out. Only the bytes of the text are stored.
SF_WIDE_TARGET char* ThroughPlanes(const HighPlanes& t, std::span<const uint16_t> units, char* p,
                                   unsigned& all) {
  const __m512i first0 = _mm512_loadu_si512(&t.first[0]), first1 = _mm512_loadu_si512(&t.first[64]);
  const __m512i second0 = _mm512_loadu_si512(&t.second[0]), second1 = _mm512_loadu_si512(&t.second[64]);
  const __m512i third0 = _mm512_loadu_si512(&t.third[0]), third1 = _mm512_loadu_si512(&t.third[64]);
  const __m512i present0 = _mm512_loadu_si512(&t.present[0]);
  const __m512i present1 = _mm512_loadu_si512(&t.present[64]);
  const __m512i bit0 = _mm512_set1_epi8(1), bit1 = _mm512_set1_epi8(2), bit2 = _mm512_set1_epi8(4);
  __m512i seen = _mm512_setzero_si512();
  const uint16_t* in = units.data();
  for (size_t left = units.size(); left > 0;) {
    const size_t count = std::min<size_t>(left, 64);
    const uint64_t live = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    const __m512i x0 = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(live), in);
    const __m512i x1 = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(live >> 32), in + 32);
    seen = _mm512_or_si512(seen, _mm512_or_si512(x0, x1));
    const __m512i b = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(x0)),
                                         _mm512_cvtepi16_epi8(x1), 1);
    const uint64_t high = _mm512_movepi8_mask(b);  // lanes past the end are 0
    if (high == 0) {
      _mm512_mask_storeu_epi8(p, live, b);
      p += count;
    } else {
      const __m512i firsts = _mm512_mask_blend_epi8(high, b, _mm512_permutex2var_epi8(first0, b, first1));
      const __m512i seconds = _mm512_permutex2var_epi8(second0, b, second1);
      const __m512i thirds = _mm512_permutex2var_epi8(third0, b, third1);
      const __m512i present = _mm512_permutex2var_epi8(present0, b, present1);
      const uint64_t has0 = (~high | _mm512_test_epi8_mask(present, bit0)) & live;
      const uint64_t has1 = _mm512_test_epi8_mask(present, bit1) & high;
      const uint64_t has2 = _mm512_test_epi8_mask(present, bit2) & high;
      for (size_t g = 0; g * 16 < count; ++g) {
        const __m512i fromFirstsAndSeconds = _mm512_loadu_si512(kLayouts.firstsAndSeconds[g].data());
        const __m512i fromThirds = _mm512_loadu_si512(kLayouts.thirds[g].data());
        __m512i row = _mm512_permutex2var_epi8(firsts, fromFirstsAndSeconds, seconds);
        row = _mm512_mask_permutexvar_epi8(row, kThirds, fromThirds, thirds);
        const unsigned shift = static_cast<unsigned>(16 * g);
        const uint64_t keep = _pdep_u64((has0 >> shift) & 0xFFFF, kFirsts) |
                              _pdep_u64((has1 >> shift) & 0xFFFF, kSeconds) |
                              _pdep_u64((has2 >> shift) & 0xFFFF, kThirds);
        const auto kept = static_cast<unsigned>(_mm_popcnt_u64(keep));  // at most 48
        _mm512_mask_storeu_epi8(p, (uint64_t{1} << kept) - 1, _mm512_maskz_compress_epi8(keep, row));
        p += kept;
      }
    }
    in += count;
    left -= count;
  }
  const auto words = static_cast<unsigned>(_mm512_reduce_or_epi32(seen));
  all |= (words | words >> 16) & 0xFFFFu;
  return p;
}

#endif  // SF_WIDE_VECTORS

#if defined(SF_WIDE_VECTORS)
const bool gHasWide = HasWideVectors();
#else
const bool gHasWide = false;
#endif
bool gWide = gHasWide;  // the processor has them and they are allowed

}  // namespace

void AllowWideVectors(bool allowed) { gWide = gHasWide && allowed; }

char* ThroughTable(const Table& table, const HighPlanes* planes, std::span<const uint16_t> units,
                   char* p, unsigned& all) {
#if defined(SF_WIDE_VECTORS)
  if (planes != nullptr && gWide) return ThroughPlanes(*planes, units, p, all);
#endif
  TableLoop loop{table};
  p = planes != nullptr ? NarrowOrTable(loop, units, p) : loop.Run(units, p);
  all |= loop.units1 | loop.units2;
  return p;
}

}  // namespace sf::host::convert
