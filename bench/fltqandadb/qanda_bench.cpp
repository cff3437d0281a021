// The Q&A plug-in on a generated database of 50 000 records; records per
// second. `--write FILE KIND` writes the database (any kind) for other
// readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr size_t kRecords = 50000;

// The argument is ignored, so both benchmarks and `--write` get the same bytes. The database from
// `People(4)` serves as a base: its records are cleared and replaced, and the rest is left as it
// was.
Bytes MakeDatabase(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  qandatest::Database db = qandatest::People(4);
  db.records.clear();
  db.records.reserve(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    // Adding 101 and dropping the first digit pads to two places: i = 13 gives 102, hence month
    // "02", and 114, hence day "14". Days stop at 28, so each date exists in its month.
    const std::string month = std::to_string(101 + i % 12).substr(1);
    const std::string day = std::to_string(101 + i % 28).substr(1);
    // One value per field, in field order. The sixth is empty in every third record and otherwise
    // 40 to 239 characters long, so record lengths vary.
    db.records.push_back({kNames[i % 8], std::to_string(1900 + i % 100) + "/" + month + "/" + day,
                          std::to_string(i % 24) + ":" + std::to_string(10 + i % 50),
                          std::to_string(i * 7 % 1000000) + "." + std::to_string(i % 10),
                          std::to_string(i % 100000) + ".25",
                          i % 3 == 0 ? std::string() : std::string(40 + i % 200, 'n'), std::to_string(i)});
  }
  return db.Write();
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(QANDA_PLUGIN);
  static const Bytes doc = MakeDatabase("");
  sfbench::ReadAll(state, plugin, doc, 1208, "bench.dtf", mode);
  // `kIsRate` divides the total by the measured time; ten iterations count as 500 000 records.
  state.counters["records"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kRecords),
                                                 benchmark::Counter::kIsRate);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeDatabase); }
