// The Works for the Macintosh database plug-in on a generated database of
// 50 000 records, in records per second; `--write FILE` writes it for other
// readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr size_t kRecords = 50000;

// The kind is ignored, so --write gives the same database as the one the benchmarks read.
Bytes MakeDatabase(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  mwtest::Database d;
  // The five fields stand in the same order as the five cells of each record pushed below.
  d.fields = {{"Name", 0, 0, 0, 0, 144},
              {"Count", mwtest::kNumber},
              {"Price", mwtest::kNumber | 2, 1},
              {"Born", mwtest::kNumber, 5},
              {"Rate", mwtest::kNumber | 3, 3}};
  d.records.reserve(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    const auto x = static_cast<double>(i);
    // Record 14, for example, holds "Gustav" (14 % 8 is 6), 14, 0.14, an empty Born cell because
    // 14 is a multiple of 7, and 0.014. Otherwise Born runs from 30000 to 38999 and starts over.
    d.records.push_back({mwtest::Text(kNames[i % 8]), mwtest::Number(x), mwtest::Number(x / 100.0),
                         i % 7 == 0 ? mwtest::Empty() : mwtest::Number(30000.0 + static_cast<double>(i % 9000)),
                         mwtest::Number(x * 0.001)});
  }
  // The count is a field of its own beside the vector, so it has to be set to the number of
  // records pushed.
  d.recordCount = static_cast<int>(kRecords);
  return d.Write();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDatabase("");
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MACWORKSDB_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1215, "bench.wdb", mode, policy);
  // Set after the read loop, when the iteration count is final: 20 iterations count as 1,000,000
  // records.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRecords));
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }
void BM_StopAtEveryRecord(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every());
}

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopAtEveryRecord)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeDatabase); }
