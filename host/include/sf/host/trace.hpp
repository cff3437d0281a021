// The canonical trace: one line per output call, the routine's name and
// every argument decoded (records field by field, enumerations by name,
// strings quoted with escapes). Deterministic: it holds nothing the host
// chose (no break answers, no entry points), so two hosts, or one host
// with two break policies, give the same trace for the same document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/sink.hpp"

namespace sf::host {

// One call as a trace line.
std::string FormatCall(const Call& call);

// Quotes bytes: printable ASCII as is, '"' and '\\' escaped, others \xNN.
std::string Quote(std::string_view bytes);

// The name of an enumeration value, or its number.
std::string EnumName(std::string_view group, int64_t value);

// Keeps the trace lines, or, given a stdio stream, writes each line to it
// as it comes (through a buffer of its own), keeping none.
class TraceSink final : public OutputSink {
 public:
  TraceSink() = default;
  explicit TraceSink(std::FILE* out) : out_(out) {}
  ~TraceSink() override { Finish(); }
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;
  void OnCall(const Call& call) override;
  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string> Take() { return std::move(lines_); }
  // Writes what the buffer still holds.
  void Finish();

 private:
  std::FILE* out_ = nullptr;
  std::string pending_;
  std::vector<std::string> lines_;
};

// A whole document through one plug-in, for tests and tools.
struct TraceResult {
  bool opened = false;
  int16_t openResult = 0;   // SFSTREAMOPEN's answer
  StepResult end = StepResult::Failed;
  int16_t failureCode = 0;  // SFSTREAMREAD's code when end is Failed
  std::string message;
  OpenInfo openInfo{};
  std::vector<std::string> lines;      // the canonical trace
  std::vector<std::string> faults;     // what the validator found
  std::vector<std::string> hostNotes;  // what the driver noticed
};

// Reads a document held in memory with the plug-in at pluginPath.
TraceResult TraceDocument(const std::filesystem::path& pluginPath,
                          const std::vector<uint8_t>& bytes, uint16_t fileId,
                          BreakPolicy policy = BreakPolicy::Sections());
// The same with the host's column range set (Document::SetColumnRange).
TraceResult TraceDocument(const std::filesystem::path& pluginPath, const std::vector<uint8_t>& bytes,
                          uint16_t fileId, uint16_t firstColumn, uint16_t lastColumn,
                          BreakPolicy policy = BreakPolicy::Sections());
// The same with a loaded plug-in.
TraceResult TraceDocument(std::shared_ptr<Plugin> plugin, HostFileBase& file, uint16_t fileId,
                          BreakPolicy policy = BreakPolicy::Sections(),
                          const std::string& path = "");

}  // namespace sf::host
