// The constant tables of Mass-11 documents: the three alternate character
// sets (as code page 437) and the embedded-command keywords.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mass11 {

// A map covers the text bytes 30 to 127; an entry not listed is 0 and goes
// out as a blank.
constexpr int kMapFirst = 30;
constexpr int kMapLast = 127;
using CharMap = std::array<uint8_t, kMapLast - kMapFirst + 1>;

struct MapEntry {
  char from;
  uint8_t to;
};

template <size_t N>
constexpr CharMap MakeMap(const MapEntry (&entries)[N]) {
  CharMap map{};
  for (const MapEntry& e : entries) map[static_cast<uint8_t>(e.from) - kMapFirst] = e.to;
  return map;
}

// Switch 1 (attribute code 0x40): symbols and Greek letters.
inline constexpr MapEntry kSet1[] = {
    {'!', 0xFB}, {'"', 0xA9}, {'#', 0xC4}, {'$', 0xF4}, {'%', 0xF5}, {'&', 0xB3}, {'\'', 0xDA}, {'(', 0xC0},
    {')', 0xBF}, {'*', 0xD9}, {'3', 0x5C}, {'4', 0x2F}, {'7', 0x3E}, {'8', 0x5B}, {'9', 0xF9}, {':', 0x5D},
    {';', 0xF1}, {'<', 0xF3}, {'>', 0xF2}, {'B', 0xEC}, {'C', 0xF6}, {'F', 0xE8}, {'G', 0xE2}, {'H', 0x7E},
    {'J', 0xE9}, {'O', 0xF0}, {'R', 0xF8}, {'S', 0xE4}, {'U', 0x14}, {'V', 0xFB}, {'W', 0xEA}, {'\\', 0xEF},
    {'`', 0xAA}, {'a', 0xE0}, {'b', 0xE1}, {'d', 0xEB}, {'e', 0xEE}, {'f', 0xED}, {'m', 0xE6}, {'p', 0xE3},
    {'s', 0xE5}, {'t', 0xE7}, {'u', 0xF7}, {'v', 0x9F}, {'{', 0x1B}, {'|', 0x18}, {'}', 0x1A}, {'~', 0x19}};

// Switch 2 (0x30): line drawing.
inline constexpr MapEntry kSet2[] = {
    {'#', 0x2F}, {'$', 0xBA}, {'%', 0xFA}, {'&', 0xC4}, {'(', 0x5C}, {'*', 0xCD}, {'-', 0xC7}, {'0', 0xB5},
    {'1', 0xD5}, {'2', 0xB8}, {'3', 0xD4}, {'4', 0xBE}, {'5', 0xD6}, {'6', 0xB7}, {'7', 0xD3}, {'8', 0xBD},
    {'9', 0xC6}, {';', 0xCF}, {'=', 0xB6}, {'F', 0x2F}, {'J', 0x5C}, {'T', 0x2F}, {'Y', 0x5C}, {'Z', 0xF0},
    {'[', 0xD1}, {']', 0xD2}, {'^', 0xB3}, {'`', 0xDB}, {'a', 0xCD}, {'b', 0xCE}, {'c', 0xCA}, {'d', 0xC9},
    {'e', 0xCB}, {'f', 0xBB}, {'g', 0xC8}, {'h', 0xBC}, {'j', 0xD9}, {'k', 0xBF}, {'l', 0xDA}, {'m', 0xC0},
    {'n', 0xC5}, {'o', 0xD8}, {'p', 0xD7}, {'q', 0xC4}, {'r', 0xCC}, {'t', 0xC3}, {'u', 0xB4}, {'v', 0xC1},
    {'w', 0xC2}, {'x', 0xB3}, {'y', 0xB9}, {'z', 0xBA}, {'}', 0xF9}, {'~', 0xDB}};

// Switch 3 (0x80): accented letters and currency.
inline constexpr MapEntry kSet3[] = {
    {'\x1E', 0x9E}, {'\x1F', 0x9F}, {' ', 0xDB}, {'!', 0xAD}, {'"', 0x9B}, {'#', 0x9C}, {'%', 0x9D}, {')', 0xA9},
    {'*', 0xA6},    {'+', 0xAE},    {'0', 0xF8}, {'1', 0xF1}, {'2', 0xFD}, {'5', 0xE6}, {'6', 0x14}, {'7', 0xD9},
    {':', 0xA7},    {';', 0xAF},    {'<', 0xAC}, {'=', 0xAB}, {'?', 0xA8}, {'@', 0x91}, {'B', 0x8F}, {'C', 0x8E},
    {'D', 0x8E},    {'E', 0x8F},    {'F', 0x92}, {'G', 0x80}, {'I', 0x90}, {'Q', 0xA5}, {'V', 0x99}, {'\\', 0x9A},
    {'_', 0xE1},    {'`', 0x85},    {'a', 0xA0}, {'b', 0x83}, {'c', 0x84}, {'d', 0x84}, {'e', 0x86}, {'f', 0x91},
    {'g', 0x87},    {'h', 0x8A},    {'i', 0x82}, {'j', 0x88}, {'k', 0x89}, {'l', 0x8D}, {'m', 0xA1}, {'n', 0x8C},
    {'o', 0x8B},    {'p', 0xF0},    {'q', 0xA4}, {'r', 0xA5}, {'s', 0xA2}, {'t', 0x93}, {'u', 0x94}, {'v', 0x94},
    {'x', 0x8D},    {'y', 0x97},    {'z', 0xA3}, {'{', 0x96}, {'|', 0x81}, {'}', 0x98}};

// Indexed by the switch (1 to 3).
inline constexpr std::array<CharMap, 3> kMaps = {MakeMap(kSet1), MakeMap(kSet2), MakeMap(kSet3)};

// The embedded-command keywords in the order they are tried. A word's
// capitals up to and including its first small letter are the shortest
// abbreviation accepted (all of it when it has none). "I11" stands twice.
inline constexpr std::string_view kKeywords =
    "BB Eb PItch CW Columns Document DAte DR FIle Font PS GF Bh EH BF EF LS Orientation Arc BOX BC EC CIRcle Line "
    "Join CI Number NS LN LF LM LR LT OF Page XY DP PL PT So Vt VERtical SCale TIme VR "
    "I1 I2 I3 I4 I5 I6 I7 I8 I9 I10 I11 I11 I12 I13 I14 I15 I16 I17 I18 I19 I20 "
    "N1 N2 N3 N4 N5 N6 N7 N8 N9 N10 N11 N12 N13 N14 N15 N16 N17 N18 N19 N20 "
    "T1s T2s T3s T4s T5s T6s T7s T8s T9s T10s T11s T12s T13s T14s T15s T16s T17s T18s T19s T20s";

constexpr size_t CountWords(std::string_view s) {
  size_t n = 0;
  bool inWord = false;
  for (char c : s) {
    if (c != ' ' && !inWord) ++n;
    inWord = c != ' ';
  }
  return n;
}
static_assert(CountWords(kKeywords) == 106);

// The shortest abbreviation of a keyword.
constexpr size_t Abbreviation(std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] >= 'a' && word[i] <= 'z') return i + 1;
  }
  return word.size();
}
static_assert(Abbreviation("PItch") == 3 && Abbreviation("BOX") == 3 && Abbreviation("T1s") == 3);

constexpr char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first keyword a command name matches (empty when none): the name is
// no shorter than the word's abbreviation and no longer than the word, and
// its first abbreviation-length characters are the word's, both in capitals.
constexpr std::string_view MatchKeyword(std::string_view name) {
  std::string_view rest = kKeywords;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    const size_t abbreviation = Abbreviation(word);
    if (name.size() < abbreviation || name.size() > word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < abbreviation && same; ++i) same = Capital(name[i]) == Capital(word[i]);
    if (same) return word;
  }
  return {};
}
static_assert(MatchKeyword("PITX") == "PItch" && MatchKeyword("B").empty() && MatchKeyword("bh") == "Bh");

}  // namespace mass11
