// Works word-processor documents built in memory for the tests: a 256-byte
// header, the text, the property pages, the bin tables, the font and object
// tables, and the same document as the stream "MN0" of a compound file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/trace.hpp"

namespace workstest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kWorks1 = 1048;
inline constexpr uint16_t kWorks2 = 1049;
inline constexpr uint16_t kWin2 = 1068;
inline constexpr uint16_t kWin3 = 1093;
inline constexpr uint32_t kTextStart = 256;

// A run ending `end` bytes into the text, with the property bytes after its
// length byte (none: property offset 0).
struct Run {
  uint32_t end;
  std::optional<Bytes> property;
};

struct Font {
  uint8_t number;
  uint8_t family;
  std::string name;
};

struct Object {
  uint32_t anchor;  // text offset of its byte 7
  uint16_t width = 1440, height = 720, goalWidth = 2880, goalHeight = 1440;
  Bytes data;       // from the 16-bit kind on
};

struct DocSpec {
  uint8_t first = 1;  // byte 0; byte 1 is 0xFE
  std::string text;
  std::vector<std::vector<Run>> charPages;  // each at most 24 runs
  std::vector<std::vector<Run>> paraPages;
  std::optional<std::vector<Font>> fonts;
  std::vector<Object> objects;
  uint16_t leftMargin = 1800, rightMargin = 1800, pageWidth = 12240;
};

Bytes Build(const DocSpec& spec);
// The document as "MN0" beside a storage "MatOST", in a compound file.
Bytes Compound(const Bytes& document, bool withMn0 = true);

// One run per page is fine for most tests: the whole text with one property.
std::vector<std::vector<Run>> OnePage(std::vector<Run> runs);

// Character properties: attributes, flags, font, underline, size, position.
Bytes CharProp(std::initializer_list<uint8_t> bytes);
// Paragraph properties: bytes 1 to 3 unused, then the codes.
Bytes ParaProp(std::initializer_list<uint8_t> codes);

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId,
                           sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections());

std::vector<std::string> Only(const std::vector<std::string>& lines, std::initializer_list<const char*> names);
// From the first line that names `name` on.
std::vector<std::string> After(const std::vector<std::string>& lines, const char* name);
std::string PlainText(const std::vector<std::string>& lines);

}  // namespace workstest
