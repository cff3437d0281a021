// The three benchmarks of a database plug-in on one generated table, in
// records per second: the plug-in alone, the host decoding every call, and
// a host stopping at every record.
//
//   int main(int argc, char** argv) {
//     static const sfbench::RecordTable table{PLUGIN, 1209, "bench.rxd", 50000, Make};
//     sfbench::AddRecordBenchmarks(table);
//     return sfbench::MainByKind(argc, argv, Make);
//   }
#pragma once

#include <string>

#include "common/plugin_bench.hpp"

namespace sfbench {

struct RecordTable {
  const char* plugin;
  uint16_t fileId;
  const char* name;
  size_t records;
  Bytes (*make)(const std::string& kind);
};

inline void ReadRecords(benchmark::State& state, const RecordTable& t, sf::host::OutputMode mode,
                        sf::host::BreakPolicy policy) {
  static const auto plugin = LoadPlugin(t.plugin);
  static const Bytes doc = t.make("");
  ReadAll(state, plugin, doc, t.fileId, t.name, mode, policy);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.records));
}

inline void AddRecordBenchmarks(const RecordTable& t) {
  using sf::host::BreakPolicy;
  using sf::host::OutputMode;
  const struct {
    const char* name;
    OutputMode mode;
    BreakPolicy policy;
  } runs[] = {{"BM_PluginAlone", OutputMode::NoOp, BreakPolicy::Sections()},
              {"BM_HostDecoding", OutputMode::Decode, BreakPolicy::Sections()},
              {"BM_StopAtEveryRecord", OutputMode::Decode, BreakPolicy::Every()}};
  for (const auto& run : runs) {
    benchmark::RegisterBenchmark(run.name, [&t, mode = run.mode, policy = run.policy](benchmark::State& state) {
      ReadRecords(state, t, mode, policy);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace sfbench
