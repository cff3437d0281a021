// Reading documents held in memory through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace rtftest {

inline constexpr uint16_t kRtfId = 1028;

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline sf::host::TraceResult Trace(const std::vector<uint8_t>& bytes,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(RTF_PLUGIN, bytes, kRtfId, policy);
}
inline sf::host::TraceResult Trace(const std::string& text) { return Trace(Bytes(text)); }

// The trace lines of the given routines.
inline std::vector<std::string> Only(const std::vector<std::string>& lines,
                                     std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(lines, names);
}

// The text of a trace: characters, specials and breaks, the content that
// must not depend on how the host paces the reading.
inline std::vector<std::string> Content(const std::vector<std::string>& lines) {
  return Only(lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK", "SOBEGINTABLE",
                      "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOEMBEDGRAPHIC", "SODEFINEFONT"});
}

// The characters of a trace, with tabs and hard spaces and hyphens as
// characters, paragraph and row ends as line ends, cell ends as tabs.
inline std::string PlainText(const std::vector<std::string>& lines) {
  static const sftest::TextMarks kMarks = {
      {{"SO_SPECIAL_TAB", "\t"}, {"SO_SPECIAL_LINEBREAK", "\n"}, {"SO_SPECIAL_HARDSPACE", " "},
       {"SO_SPECIAL_HARDHYPHEN", "-"}},
      {{"SO_BREAK_PARAGRAPH", "\n"}, {"SO_BREAK_CELLEND", "\t"}, {"SO_BREAK_ROWEND", "\n"}},
      "[picture]"};
  return sftest::TraceText(lines, kMarks);
}

}  // namespace rtftest

namespace rtftest {

// Small documents that between them use every construct the reader knows
// (tests/fixtures).
inline std::vector<std::pair<std::string, std::string>> Fixtures() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : {"formatting", "groups", "table", "picture", "deep", "breaks", "margins",
                           "lists", "accented"}) {
    std::ifstream in(std::string(RTF_FIXTURE_DIR) + "/" + name + ".rtf", std::ios::binary);
    EXPECT_TRUE(in) << name;
    out.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return out;
}

}  // namespace rtftest
