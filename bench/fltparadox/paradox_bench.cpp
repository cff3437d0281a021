// The Paradox plug-in on a generated table of 100 000 records, in records
// per second; `--write FILE` writes the table for other readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Also the factor in SetItemsProcessed() below, so the records per second stay right when the
// table is resized here.
constexpr size_t kRecords = 100000;

Bytes MakeTable(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  pxtest::Table t;
  t.version = 9;
  t.blockKb = 4;
  t.fields = {{"Name", 1, 20}, {"Born", 2, 4}, {"Count", 3, 2}, {"Amount", 5, 8}, {"Rate", 6, 8}};
  // The 4096 has to follow blockKb, 4 KB less 6 bytes, and the fields must be set before
  // RecordSize() is asked. The division rounds down, so only whole records go into a block.
  const size_t perBlock = (4096 - 6) / t.RecordSize();
  for (size_t i = 0; i < kRecords; ++i) {
    // True at i = 0 as well, so blocks.back() has a block to return from the first record on.
    if (i % perBlock == 0) t.blocks.emplace_back();
    // Cells stand in the order of t.fields. Every seventh record, from the first, has an empty
    // date. The Count arithmetic is unsigned and wraps below 10000; the cast brings it back, so i
    // = 0 gives -10000 and i = 19999 gives 9999.
    t.blocks.back().push_back({pxtest::Text(kNames[i % 8]), i % 7 == 0 ? Bytes{} : pxtest::Date(700000 + static_cast<int32_t>(i % 40000)),
                               pxtest::Short(static_cast<int16_t>(i % 20000 - 10000)),
                               pxtest::Number(static_cast<double>(i % 100000) / 100.0),
                               pxtest::Number(static_cast<double>(i) * 0.001)});
  }
  return t.Write().first;
}

// Built on the first call and kept, so later benchmarks read the same bytes without building them
// again.
const Bytes& Generated() {
  static const Bytes doc = MakeTable("");
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(PARADOX_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1217, "bench.db", mode, policy);
  // Has to come after the read, when iterations() holds the number of passes run.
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

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeTable); }
