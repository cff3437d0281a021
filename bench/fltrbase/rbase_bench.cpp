// The R:BASE plug-in on a generated database of 100 000 live records, in
// records per second; `--write DIR` writes the two files (B1.RBF, B2.RBF)
// for other readers to time.
#include <cstring>
#include <string>

#include "builder.hpp"
#include "common/plugin_bench.hpp"
#include "support/scratch_folder.hpp"

namespace {

constexpr size_t kRecords = 100000;

// Four tables of 25 000 live records each (a table counts its records in
// 16 bits), every tenth record of the chains deleted.
constexpr size_t kTables = 4;

rbtest::Files MakeDatabase() {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  rbtest::Database db;
  for (size_t table = 0; table < kTables; ++table) {
    std::string name = "BENCH   ";
    // Overwrites the first padding blank, keeping the name eight characters long: "BENCH1  " to
    // "BENCH4  ". A single digit allows for nine tables at most.
    name[5] = static_cast<char>('1' + table);
    rbtest::Table& t = db.Add(name, {{"ID", rbtest::kInteger},
                                     {"NAME", rbtest::kText, 20},
                                     {"BORN", rbtest::kDate},
                                     {"AT", rbtest::kTime},
                                     {"AMOUNT", rbtest::kCurrency},
                                     {"RATE", rbtest::kDouble}});
    size_t live = 0;
    // Ends on the live count, not on `i`: reaching 25 000 live records takes 27 777 turns, of
    // which 2777 add deleted ones.
    for (size_t i = 0; live < kRecords / kTables; ++i) {
      const auto n = static_cast<int32_t>(i);
      std::vector<rbtest::Value> v = {
          rbtest::Int(n), rbtest::Text(kNames[i % 8], 20), rbtest::Int(2191090 + n % 9000), rbtest::Int(n % 86400),
          rbtest::Currency(static_cast<int16_t>(n % 10000), static_cast<int16_t>(n % 77), 0, 0),
          rbtest::Double(n * 0.001)};
      if (i % 10 == 9) {
        t.Deleted(v);
      } else {
        t.Live(v);
        ++live;
      }
    }
  }
  return db.Write();
}

// Members are initialised in order of declaration, so `files` and `folder` are both ready when the
// constructor writes the schema. Only B1.RBF goes to disk; the data stays in memory.
struct Generated {
  rbtest::Files files = MakeDatabase();
  sftest::ScratchFolder folder{"fltrbase-bench"};
  Generated() { folder.Write("B1.RBF", files.schema); }
};

const Generated& TheDatabase() {
  // Built on first use and shared by all three benchmarks, so the generation is not timed.
  static const Generated g;
  return g;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(RBASE_PLUGIN);
  const Generated& g = TheDatabase();
  // Names the data file beside the schema in the folder, although its bytes come from the
  // `MemoryFile` below.
  const std::string path = (g.folder.path() / "B2.RBF").string();
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  for (auto _ : state) {
    // A new file and document for each iteration, so opening is timed along with the full read.
    sf::host::MemoryFile file(g.files.data, g.folder.path());
    sf::host::Document doc(plugin, file);
    doc.SetOutputMode(mode);
    doc.SetPolicy(policy);
    // Any outcome but `Ended` stops the benchmark with an error, so a partial read never counts as
    // a fast one.
    if (!doc.Open(1210, path) || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      state.SkipWithError("read failed");
      return;
    }
  }
  // Bytes cover the data file alone, without the schema, and items the live records alone,
  // although the deleted ones lie in the same data.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.files.data.size()));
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

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments. Without a folder after it, `--write`
  // falls through to the benchmarks.
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    const rbtest::Files f = MakeDatabase();
    const std::string dir = argv[2];
    // The data file is written only if the schema was; a failure of either gives exit code 1.
    return sfbench::WriteDocument((dir + "/B1.RBF").c_str(), f.schema) &&
                   sfbench::WriteDocument((dir + "/B2.RBF").c_str(), f.data)
               ? 0
               : 1;
  }
  return sfbench::RunBenchmarks(argc, argv);
}
