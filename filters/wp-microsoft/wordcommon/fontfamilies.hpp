// The 64 printer fonts that DOS word-processor documents number their
// fonts by: the family of each and its lower-case face name (empty where
// the number is unassigned). Self-contained, so that any plug-in can
// compile it in.
#pragma once

#include <cstdint>

namespace sf {

struct FontFamilyName {
  uint16_t family;  // SoFontFamily
  const char* name;
};

inline constexpr int kFontFamilyNameCount = 64;

// Indexed by the document's font number.
extern const FontFamilyName FontFamilyNameTable[kFontFamilyNameCount];

}  // namespace sf
