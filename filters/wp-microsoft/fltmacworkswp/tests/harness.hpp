// Reading fixture documents through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "sf/host/trace.hpp"

namespace macworks {

inline constexpr uint16_t kFileId = 1060;

inline sf::host::TraceResult Trace(const Bytes& bytes,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MACWORKS_PLUGIN, bytes, kFileId, policy);
}

inline bool StartsWithName(const std::string& line, const char* name) {
  const size_t n = std::char_traits<char>::length(name);
  return line.compare(0, n, name) == 0 && (line.size() == n || line[n] == ' ');
}

// The trace lines of the given routines.
inline std::vector<std::string> Only(const std::vector<std::string>& lines,
                                     std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* name : names) {
      if (StartsWithName(line, name)) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// Characters, specials and breaks: what must not depend on the pacing.
inline std::vector<std::string> Content(const std::vector<std::string>& lines) {
  return Only(lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"});
}

// The characters as text; tabs as '\t', page breaks as '\f', paragraph
// ends as '\n'.
inline std::string PlainText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (StartsWithName(line, "SOEMITCHAR")) {
      const size_t at = line.find("character=0x");
      if (at != std::string::npos) {
        out += static_cast<char>(std::stoul(line.substr(at + 12, 4), nullptr, 16) & 0xFF);
      }
    } else if (StartsWithName(line, "SOEMITSPECIAL")) {
      if (line.find("SO_SPECIAL_TAB") != std::string::npos) out += '\t';
      if (line.find("SO_SPECIAL_PAGEBREAK") != std::string::npos) out += '\f';
    } else if (StartsWithName(line, "SOBREAK")) {
      if (line.find("SO_BREAK_PARAGRAPH") != std::string::npos) out += '\n';
    }
  }
  return out;
}

// The lines after the opening state the first read sends (section type,
// margins, indents, spacing, font, size).
inline std::vector<std::string> AfterOpeningState(const std::vector<std::string>& lines) {
  constexpr size_t kOpening = 6;
  if (lines.size() <= kOpening) return {};
  return std::vector<std::string>(lines.begin() + kOpening, lines.end());
}

}  // namespace macworks
