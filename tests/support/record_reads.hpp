// Record access in the tests of the database plug-ins: a sequential read
// split into its records and their keys, and direct reads by key between
// the steps of a read, each giving the lines of the calls it made.
//
//   const sftest::KeyedRecords all = sftest::SplitRecords(lines);
//   sftest::DirectReads doc(plugin, bytes, fileId, "t.ext", filter);
//   doc.Read(all.keys[2]) == all.records[2]     a direct read
//   doc.Step()                                  the next stop of the read
//
// Link sftest_support and sfhost and include "support/record_reads.hpp".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace sftest {

// The records of a read: each record's lines up to and including its
// break, and the key its break gave. Lines from the end break on are not
// records.
struct KeyedRecords {
  std::vector<std::vector<std::string>> records;
  std::vector<uint32_t> keys;
};

inline KeyedRecords SplitRecords(const std::vector<std::string>& lines) {
  static const std::string kRecordBreak = "SOBREAK code=SO_BREAK_RECORD info=";
  KeyedRecords out;
  std::vector<std::string> current;
  for (const std::string& line : lines) {
    if (line.rfind("SOBREAK", 0) == 0 && line.rfind(kRecordBreak, 0) != 0) break;
    current.push_back(line);
    if (line.rfind(kRecordBreak, 0) == 0) {
      out.keys.push_back(static_cast<uint32_t>(std::stoul(line.substr(kRecordBreak.size()))));
      out.records.push_back(std::move(current));
      current.clear();
    }
  }
  return out;
}

// One open document that stops at every break, its section begun.
class DirectReads {
 public:
  using Filter = std::function<std::vector<std::string>(const sf::host::TraceResult&)>;

  DirectReads(std::shared_ptr<sf::host::Plugin> plugin, std::vector<uint8_t> bytes, uint16_t fileId,
              const char* name, Filter filter)
      : file_(std::move(bytes)), doc_(std::move(plugin), file_), filter_(std::move(filter)) {
    doc_.AddSink(&trace_);
    doc_.SetPolicy(sf::host::BreakPolicy::Every());
    opened_ = doc_.Open(fileId, name) && doc_.BeginSection();
  }

  bool opened() const { return opened_; }
  sf::host::Document& document() { return doc_; }

  // The calls of a direct read of `key` (its answer must be 0).
  std::vector<std::string> Read(uint32_t key) {
    return Since([&] { EXPECT_EQ(doc_.ReadRecord(key), 0) << key; });
  }

  // The calls of the read's next step (it must stop).
  std::vector<std::string> Step() {
    return Since([&] { EXPECT_EQ(doc_.Step(), sf::host::StepResult::Stopped); });
  }

 private:
  template <class F>
  std::vector<std::string> Since(F&& run) {
    const size_t before = trace_.lines().size();
    run();
    sf::host::TraceResult part;
    part.lines.assign(trace_.lines().begin() + static_cast<ptrdiff_t>(before), trace_.lines().end());
    return filter_(part);
  }

  sf::host::MemoryFile file_;
  sf::host::TraceSink trace_;
  sf::host::Document doc_;
  Filter filter_;
  bool opened_ = false;
};

}  // namespace sftest
