// Tracing a built presentation and picking lines out of the trace.
#pragma once

#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/document.hpp"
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

}  // namespace fltest
