// The fixture documents (stored in fixtures/ by fltmultimate_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "multimate/builder.hpp"
#include "wpother/builders.hpp"

namespace mm36test {

using multimate::build::Bytes;
using multimate::build::FormatLine;
using multimate::build::Writer;
using wpother::build::Fixture;

inline const std::string kEnd = "\xAE";

// Attributes, tabs, a header and a footer, a second page with its own
// format line; the first page's chain in consecutive blocks.
inline Bytes LetterDocument() {
  std::string p1;
  p1 += "\xD7" "\xAE" "A page header" "\xD7";
  p1 += "Dear \xB2reader\xB2, \xC5struck\xC5 and \x17" "double\x17." + kEnd;
  p1 += "Tab\xAFto a stop\xAF" "and\xFE" "12.50 decimal" + kEnd;
  p1 += "\x1A\x1A" "Indented twice" + kEnd;
  while (p1.size() < 3 * multimate::build::kText) p1 += "A page of several blocks. " + kEnd;
  p1 += "\x9F" "Footer text" "\x9F" "\xC1";
  std::string p2 = FormatLine("[--\xAF---\xAF-----------]", '2');
  p2 += "Second page" + kEnd;
  return Writer().Tables().Pitch(2).Page(p1).Page(p2).Build();
}

// Twelve pages written back to front (every block is a seek); page 4's
// table byte is 1 (stepped over).
inline Bytes PagesDocument() {
  Writer w;
  w.Tables().Scatter();
  for (int i = 0; i < 12; ++i) w.Page("Page " + std::to_string(i + 1) + kEnd);
  Bytes b = w.Build();
  b[512 + 3] = 1;
  return b;
}

// A short document read as MultiMate Advantage II.
inline Bytes AdvantageDocument() {
  return Writer().Tables().Page("Advantage \xB2II\xB2" + kEnd).Page("\xD7" "Header\xD7" "Body" + kEnd).Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.mm", LetterDocument()}, {"pages.mm", PagesDocument()}, {"advantage.mm", AdvantageDocument()}};
}

}  // namespace mm36test
