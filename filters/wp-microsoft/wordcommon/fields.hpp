// The field instructions that send something of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/output.hpp"

namespace wordcommon {

// A SYMBOL field's instruction (`n` characters, not terminated): sends its
// character, numbered by the first digits after the word, in the face
// named between the last two double quotes (the symbol face without two),
// then selects `font` again. Anything else, or a number of 0, sends nothing.
inline void EmitSymbolField(const sf::Output& out, const char* text, size_t n, uint16_t font) {
  if (n <= 6 || std::memcmp(text, "SYMBOL", 6) != 0) return;
  size_t i = 6;
  while (i < n && (text[i] < '0' || text[i] > '9')) ++i;
  uint16_t number = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = static_cast<uint16_t>(number * 10 + (text[i] - '0'));
  }
  if (number == 0) return;
  size_t last = 0, before = 0;
  int quotes = 0;
  for (size_t k = 6; k < n; ++k) {
    if (text[k] != '"') continue;
    before = last;
    last = k;
    ++quotes;
  }
  if (quotes >= 2) {
    char face[256] = {};
    std::memcpy(face, text + before + 1, std::min(last - before - 1, sizeof face - 1));
    out.SelectFontByName(SO_FAMILY_NAMEFLAG | SO_FAMILY_ANY, face);
  } else {
    out.SelectFontByName(SO_FAMILY_NAMEFLAG | SO_FAMILY_SYMBOL, "SYMBOL");
  }
  out.EmitClassChar(number, SO_CLASS_GENERATED);
  out.SelectFont(font);
}

}  // namespace wordcommon
