// Tracing a built presentation and picking lines out of the trace.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace fltest {

using Lines = std::vector<std::string>;

inline sf::host::TraceResult Trace(const Bytes& bytes,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(FREELANCE_PLUGIN, bytes, 1526, policy);
}

inline Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

inline size_t Count(const Lines& lines, const std::string& part) { return With(lines, part).size(); }

inline bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// Reads the document stopping at every break; once `marks` vector-record
// breaks went by, marks the place, and at the end returns there.
struct Returned {
  Lines after;  // the first read from the place on
  Lines again;  // the read after the return
};

inline Returned ReturnAfter(const Bytes& bytes, size_t marks) {
  Returned out;
  std::string error;
  auto plugin = sf::host::Plugin::Load(FREELANCE_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(1526, "a.prz"));
  std::optional<sf::host::Bookmark> mark;
  size_t from = 0;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
    step = doc.Step();
    if (!mark && Count(sink.lines(), "SO_BREAK_VECTORRECORD") == marks) {
      mark = doc.Mark();
      from = sink.lines().size();
    }
  }
  EXPECT_EQ(step, sf::host::StepResult::Ended);
  EXPECT_TRUE(mark.has_value());
  if (!mark) return out;
  // (A section announced again after the return is not traced.)
  bool announcing = false;
  for (size_t i = from; i < sink.lines().size(); ++i) {
    const std::string& l = sink.lines()[i];
    if (l.rfind("SOSETSECTIONTYPE", 0) == 0) announcing = true;
    if (!announcing) out.after.push_back(l);
    if (l.rfind("SODEFINEVECTOR", 0) == 0) announcing = false;
  }
  EXPECT_TRUE(doc.Restore(*mark));
  const size_t back = sink.lines().size();
  step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) step = doc.Step();
  out.again.assign(sink.lines().begin() + static_cast<std::ptrdiff_t>(back), sink.lines().end());
  return out;
}

}  // namespace fltest
