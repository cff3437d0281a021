// The character codes of a modifier list that the text depends on, and the
// operand size of every code, so that a list is walked code by code.
#include <array>

#include "winword6.hpp"

namespace winword6 {

namespace {

// Operand sizes of the fixed-size codes; kVariable marks those whose size
// is read from the operand itself.
constexpr uint8_t kVariable = 0xFF;

constexpr std::array<uint8_t, 256> MakeSizes() {
  std::array<uint8_t, 256> t{};
  auto set = [&t](std::initializer_list<int> codes, uint8_t size) {
    for (int c : codes) t[static_cast<size_t>(c)] = size;
  };
  auto range = [&t](int from, int to, uint8_t size) {
    for (int c = from; c <= to; ++c) t[static_cast<size_t>(c)] = size;
  };
  set({3, 12, 15, 23, 81, 103, 108, 133, 188, 190, 191}, kVariable);
  set({2, 16, 17, 18, 19, 21, 22, 38, 39, 40, 41, 80, 93, 97, 99, 101, 102, 121, 122, 123, 124, 164, 166,
       167, 182, 183, 184, 189, 195, 197, 198},
      2);
  set({4, 5, 24, 25, 71, 75, 85, 86, 87, 88, 89, 90, 91, 92, 94, 98, 104, 117, 118, 119}, 1);
  set({20, 74, 84, 95, 105, 106, 194, 196, 200, 70, 192}, 4);
  set({68, 193, 199}, 5);
  set({73, 136, 137}, 3);
  set({187}, 12);
  set({120}, 13);
  range(26, 28, 2);
  range(30, 36, 2);
  set({42, 43, 69, 72, 96, 107, 109, 110, 140, 141, 144, 145, 148, 149, 160, 161, 165}, 2);
  range(45, 49, 2);
  range(154, 157, 2);
  range(168, 171, 2);
  range(6, 11, 1);
  set({13, 14, 29, 37, 44, 50, 51, 100, 131, 132, 138, 139, 142, 143, 146, 147, 158, 159, 162, 185, 186}, 1);
  range(65, 67, 1);
  range(150, 153, 1);
  return t;
}

constexpr std::array<uint8_t, 256> kSizes = MakeSizes();

uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

uint32_t OperandSize(uint8_t code, const uint8_t* operand, uint32_t left) {
  const uint8_t fixed = kSizes[code];
  if (fixed != kVariable) return fixed;
  switch (code) {
    case 3:
    case 81: {
      // A byte and a word not read, first f and limit l, then l - f words.
      if (left < 7) return 7;
      const uint16_t f = WordAt(operand + 3), l = WordAt(operand + 5);
      return 7u + (l > f ? 2u * (l - f) : 0u);
    }
    case 15:
    case 23: {
      // A length byte, d deletions (code 23: each with its close
      // distance), a additions and their descriptors.
      if (left < 2) return 2;
      const uint32_t d = operand[1];
      const uint32_t at = 2 + d * (code == 23 ? 4u : 2u);
      if (left <= at) return at + 1;
      const uint32_t a = operand[at];
      return at + 1 + 3 * a;
    }
    case 188:
    case 190:
      if (left < 2) return 2;
      return 2u + WordAt(operand);
    default:  // a count byte and that many bytes
      if (left < 1) return 1;
      return 1u + operand[0];
  }
}

void ApplyCharList(CharState& c, const uint8_t* list, uint32_t length) {
  uint32_t i = 0;
  while (i < length) {
    const uint8_t code = list[i++];
    const uint32_t left = length - i;
    const uint32_t size = OperandSize(code, list + i, left);
    if (size > left) return;
    const uint8_t* v = list + i;
    switch (code) {
      case 68: {
        const uint32_t pos = static_cast<uint32_t>(WordAt(v + 1)) | (static_cast<uint32_t>(WordAt(v + 3)) << 16);
        c.picture = pos;
        if (pos != 0) c.special = true;
        break;
      }
      case 74:
      case 84:
        c.special = true;
        c.symbolFont = WordAt(v + 1);
        c.symbolChar = v[3];
        break;
      case 82:
        c = CharState{};
        break;
      case 93:
        c.font = WordAt(v);
        break;
      case 117:
        c.special = (v[0] & 1) != 0;
        break;
      default:
        break;
    }
    i += size;
  }
}

}  // namespace winword6
