// What the WordPerfect plug-ins' tests read built documents with: traces
// through the host, the lines of single calls, and a return to a place.
// For the tests only (needs GoogleTest and sfhost).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace wp::tracetest {

using Lines = std::vector<std::string>;

inline const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0";
inline const std::string kSubBegin = "SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0";
inline const std::string kSubEnd = "SOBREAK code=SO_BREAK_SUBDOCEND info=0";
inline const std::string kBadData = "SOREPORTERROR error=SO_ERROR_BADDATA";

inline std::string Char(char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return std::string("SOEMITCHAR character=0x") + hex + " '" + c + "'";
}

inline std::string Margins(int left, int right) {
  return "SOSETMARGINS left=" + std::to_string(left) + " right=" + std::to_string(right);
}

inline size_t IndexOf(const Lines& lines, const std::string& line, size_t from = 0) {
  if (from > lines.size()) return lines.size();
  const auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), line);
  return static_cast<size_t>(it - lines.begin());
}

inline Lines Slice(const Lines& lines, size_t from, size_t to) {
  from = std::min(from, lines.size());
  to = std::min(std::max(to, from), lines.size());
  return Lines(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// The lines after the first read's format state (up to and with its last
// call, `lastOfStart`), less the end of the data.
inline Lines After(const Lines& lines, std::string_view lastOfStart) {
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(lastOfStart, 0) != 0) ++at;
  Lines out = Slice(lines, at + 1, lines.size());
  if (!out.empty() && out.back() == kEof) out.pop_back();
  return out;
}

// A read stopping at every break: a mark after `steps` stops, the rest, a
// return to the mark and the rest again.
struct Return {
  Lines straight;
  Lines again;
};

inline Return ReadAfterReturnTo(const char* pluginPath, uint16_t fileId, const std::vector<uint8_t>& bytes,
                                int steps) {
  Return r;
  std::string error;
  auto plugin = sf::host::Plugin::Load(pluginPath, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return r;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(fileId, ""));
  for (int i = 0; i < steps; ++i) EXPECT_EQ(doc.Step(), sf::host::StepResult::Stopped) << i;
  const auto mark = doc.Mark();
  EXPECT_TRUE(mark);
  if (!mark) return r;
  const size_t from = trace.lines().size();
  doc.ReadToEnd();
  const size_t mid = trace.lines().size();
  EXPECT_TRUE(doc.Restore(*mark)) << doc.message();
  doc.ReadToEnd();
  r.straight = Slice(trace.lines(), from, mid);
  r.again = Slice(trace.lines(), mid, trace.lines().size());
  return r;
}

}  // namespace wp::tracetest
