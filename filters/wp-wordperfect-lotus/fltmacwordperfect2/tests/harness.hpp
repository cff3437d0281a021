// Reading built documents through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace macwptest {

using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;
using sf::host::StepResult;

inline constexpr uint16_t kFileId3 = 1080;
inline const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0";
inline const std::string kEndTable = "SOENDTABLE";

inline sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = kFileId3,
                                   BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MACWP_PLUGIN, bytes, fileId, policy);
}

inline Lines LinesOf(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return Trace(bytes, kFileId3, policy).lines;
}

inline Lines Only(const Lines& lines, std::initializer_list<std::string> prefixes) {
  Lines out;
  for (const std::string& l : lines) {
    for (const std::string& p : prefixes) {
      if (l.rfind(p, 0) == 0) {
        out.push_back(l);
        break;
      }
    }
  }
  return out;
}

inline bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A document read with a stop at every break: `steps` reads, a mark, the
// rest; then a return to the mark and the rest again. Gives what the
// straight read sent after the mark and what the read after the return sent.
struct Return {
  bool reached = false;  // the document had that many stops
  Lines straight;
  Lines again;
};

inline Return ReadAfterReturn(const Bytes& bytes, int steps) {
  Return r;
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWP_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return r;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(kFileId3, ""));
  for (int i = 0; i < steps; ++i) {
    if (doc.Step() != StepResult::Stopped) return r;
  }
  r.reached = true;
  const auto mark = doc.Mark();
  EXPECT_TRUE(mark);
  if (!mark) return r;
  const size_t from = trace.lines().size();
  doc.ReadToEnd();
  const size_t mid = trace.lines().size();
  EXPECT_TRUE(doc.Restore(*mark)) << doc.message();
  doc.ReadToEnd();
  const Lines& all = trace.lines();
  r.straight.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(mid));
  r.again.assign(all.begin() + static_cast<std::ptrdiff_t>(mid), all.end());
  return r;
}

}  // namespace macwptest
