// Reading fixture documents through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "support/trace_text.hpp"
#include "sf/host/trace.hpp"

namespace macworks {

inline constexpr uint16_t kFileId = 1060;

inline sf::host::TraceResult Trace(const Bytes& bytes,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MACWORKS_PLUGIN, bytes, kFileId, policy);
}

// Characters, specials and breaks: what must not depend on the pacing.
inline std::vector<std::string> Content(const std::vector<std::string>& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"});
}

// The characters as text; tabs as '\t', page breaks as '\f', paragraph
// ends as '\n'.
inline std::string PlainText(const std::vector<std::string>& lines) {
  sftest::TextMarks marks;
  marks.specials = {{"SO_SPECIAL_TAB", "\t"}, {"SO_SPECIAL_PAGEBREAK", "\f"}};
  marks.classChars = false;
  return sftest::TraceText(lines, marks);
}

// The lines after the opening state the first read sends (section type,
// margins, indents, spacing, font, size).
inline std::vector<std::string> AfterOpeningState(const std::vector<std::string>& lines) {
  constexpr size_t kOpening = 6;
  if (lines.size() <= kOpening) return {};
  return std::vector<std::string>(lines.begin() + kOpening, lines.end());
}

}  // namespace macworks
