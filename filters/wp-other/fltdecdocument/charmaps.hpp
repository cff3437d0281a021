// The character sets a |H escape names, mapped to code page 437: the
// supplemental set (2), the technical set (3) and the line-drawing set (4),
// looked up by the escape's first character (0x20 to 0x7E); 0 where the set
// has no character there, which drops the escape.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace decdocument {

using CharMap = std::array<uint8_t, 0x7F - 0x20>;

// Pairs of the escape character and its code page 437 code.
struct MapPair {
  char from;
  uint8_t to;
};

template <size_t N>
constexpr CharMap MakeMap(const MapPair (&pairs)[N]) {
  CharMap map{};
  for (const MapPair& p : pairs) map[static_cast<size_t>(p.from - 0x20)] = p.to;
  return map;
}

inline constexpr MapPair kSupplemental[] = {
    {'!', 0xAD}, {'"', 0x9B}, {'#', 0x9C}, {'%', 0x9D}, {'\'', 0x1B}, {'*', 0xA6}, {'+', 0xAE}, {'0', 0xF8},
    {'1', 0xF1}, {'2', 0xFD}, {'5', 0xE6}, {'6', 0x14}, {'7', 0xFA},  {':', 0xA7}, {';', 0xAF}, {'<', 0xAC},
    {'=', 0xAB}, {'?', 0xA8}, {'D', 0x8E}, {'E', 0x8F}, {'F', 0x92},  {'G', 0x80}, {'I', 0x90}, {'Q', 0xA5},
    {'V', 0x99}, {'\\', 0x9A}, {'`', 0x85}, {'a', 0xA0}, {'b', 0x83}, {'d', 0x84}, {'e', 0x86}, {'f', 0x91},
    {'g', 0x87}, {'h', 0x8A}, {'i', 0x82}, {'j', 0x88}, {'k', 0x89},  {'l', 0x8D}, {'m', 0xA1}, {'n', 0x8C},
    {'o', 0x8B}, {'q', 0xA4}, {'r', 0x95}, {'s', 0xA2}, {'t', 0x93},  {'v', 0x94}, {'y', 0x97}, {'z', 0xA3}};

inline constexpr MapPair kTechnical[] = {
    {'$', 0xF4}, {'%', 0xF5}, {'&', 0xB3}, {'<', 0xF3}, {'>', 0xF2}, {'A', 0xE0}, {'C', 0xF6}, {'G', 0xE2},
    {'H', 0x7E}, {'I', 0xF7}, {'J', 0xE9}, {'O', 0xF0}, {'S', 0xE4}, {'V', 0xFB}, {'W', 0xEA}, {']', 0xEF},
    {'`', 0xAA}, {'b', 0xE1}, {'d', 0xEB}, {'f', 0xED}, {'j', 0xE9}, {'p', 0xE3}, {'s', 0xE5}, {'t', 0xE7},
    {'v', 0x9F}};

inline constexpr MapPair kLineDrawing[] = {
    {'!', 0xE0}, {'#', 0xF6}, {'\'', 0xE2}, {'(', 0x7E}, {')', 0xF7}, {'*', 0xE9}, {'/', 0xF0}, {'3', 0xE4},
    {'6', 0xFB}, {'7', 0xEA}, {'=', 0xEF},  {'@', 0xAA}, {'B', 0xE1}, {'D', 0xEB}, {'F', 0xED}, {'J', 0xE9},
    {'P', 0xE3}, {'S', 0xE5}, {'T', 0xE7},  {'V', 0x9F}, {'`', 0x04}, {'a', 0x16}, {'f', 0xF8}, {'g', 0xF1},
    {'j', 0xD9}, {'k', 0xBF}, {'l', 0xDA},  {'m', 0xC0}, {'n', 0xC5}, {'q', 0xC4}, {'t', 0xC3}, {'u', 0xB4},
    {'v', 0xC1}, {'w', 0xC2}, {'x', 0xB3}};

inline constexpr std::array<CharMap, 3> kMaps = {MakeMap(kSupplemental), MakeMap(kTechnical), MakeMap(kLineDrawing)};

// After a '|' as the first character: the second, ';' to '>', per set.
inline constexpr std::array<std::array<uint8_t, 4>, 3> kBarMaps = {{
    {0x96, 0x81, 0x98, 0x00},
    {0x1B, 0x18, 0x1A, 0x19},
    {0x00, 0x00, 0x00, 0x00},
}};

// The code page 437 character of an escape of set 2, 3 or 4 whose collected
// characters are `chars`; 0 for none.
constexpr uint8_t MapEscape(int set, std::span<const uint8_t> chars) {
  if (set < 2 || set > 4 || chars.empty()) return 0;
  const size_t s = static_cast<size_t>(set - 2);
  uint8_t c = chars[0];
  if (c == '|') {
    if (chars.size() < 2 || chars[1] < ';' || chars[1] > '>') return 0;
    return kBarMaps[s][static_cast<size_t>(chars[1] - ';')];
  }
  if (c == '@' && chars.size() > 1 && chars[1] == 0) {
    if (chars.size() < 3) return 0;
    c = chars[2];
  }
  if (c < 0x20 || c > 0x7E) return 0;
  return kMaps[s][static_cast<size_t>(c - 0x20)];
}

}  // namespace decdocument
