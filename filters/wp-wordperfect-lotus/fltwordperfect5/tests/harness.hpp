// Reading built documents through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "wp/builder.hpp"

namespace wp5test {

using Lines = std::vector<std::string>;

inline sf::host::TraceResult Trace(const wp::Bytes& bytes, uint16_t fileId = 1038,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WP5_PLUGIN, bytes, fileId, policy);
}

// The same under a keyboard code page.
inline sf::host::TraceResult TraceUnder(uint16_t codePage, const wp::Bytes& bytes) {
  PlatformSetKBCodePage(codePage);
  auto r = Trace(bytes);
  PlatformSetKBCodePage(1252);
  return r;
}

// What follows the format state the first read sends (its last call is
// SOSETPARAINDENTS), less the end of the data.
inline Lines Body(const Lines& lines) {
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("SOSETPARAINDENTS", 0) != 0) ++at;
  Lines out(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, lines.size())), lines.end());
  if (!out.empty() && out.back() == "SOBREAK code=SO_BREAK_EOF info=0") out.pop_back();
  return out;
}

// The body of a document whose area holds just these bytes.
inline Lines BodyOf(const wp::Bytes& area, uint16_t codePage = 1252) {
  wp::Wp5Builder b;
  b.Raw(area);
  return Body(TraceUnder(codePage, b.Build()).lines);
}

inline Lines Only(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

inline std::string Char(uint16_t c) {
  char buffer[64];
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(buffer, sizeof buffer, "SOEMITCHAR character=0x%04X '%s%c'", c,
                  c == '\'' || c == '\\' ? "\\" : "", static_cast<char>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "SOEMITCHAR character=0x%04X", c);
  }
  return buffer;
}

inline std::string Special(const std::string& name, const std::string& cls) {
  return "SOEMITSPECIAL code=" + name + " class=" + cls;
}

inline const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
inline const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0";
inline const std::string kBadData = "SOREPORTERROR error=SO_ERROR_BADDATA";

}  // namespace wp5test
