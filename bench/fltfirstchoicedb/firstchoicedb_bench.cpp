// The First Choice database plug-in on generated databases of 50 000
// records; records per second. `--write FILE KIND` writes the database of
// the kind ("newer" or "older") for other readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Used both to fill the database and to work out the records rate, so the two stay in step.
constexpr size_t kRecords = 50000;

Bytes MakeDatabase(const std::string& kind) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  // Any kind other than "older" gives the newer form.
  fctest::Database db = fctest::Contacts(kind != "older");
  // The sample's own records are dropped, while the rest of what Contacts set up is kept.
  db.records.clear();
  db.records.reserve(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    // Record 61, for example, is "  Farida ", "City 61" and a text ending in one n; record 60 has
    // an empty third field, as 60 divides by 3.
    db.records.push_back({std::string("  ") + kNames[i % 8] + " ", "City " + std::to_string(i % 1000),
                          i % 3 == 0 ? std::string() : "line one\rline-\rtwo " + std::string(i % 60, 'n')});
  }
  return db.Write();
}

void ReadAll(benchmark::State& state, const char* kind, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FIRSTCHOICEDB_PLUGIN);
  // Both databases are built on the first call, whichever kind it asks for, and before the reading
  // starts.
  static const Bytes newer = MakeDatabase("newer");
  static const Bytes older = MakeDatabase("older");
  // The string is made so that the contents are compared, not the pointers.
  sfbench::ReadAll(state, plugin, std::string(kind) == "older" ? older : newer, 1214, "bench.fol", mode);
  // Set after the reading, when the iteration count is final. Ten iterations in two seconds would
  // show as 250000 records per second.
  state.counters["records"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kRecords),
                                                 benchmark::Counter::kIsRate);
}

void BM_NewerPluginAlone(benchmark::State& state) { ReadAll(state, "newer", sf::host::OutputMode::NoOp); }
void BM_NewerHostDecoding(benchmark::State& state) { ReadAll(state, "newer", sf::host::OutputMode::Decode); }
void BM_OlderPluginAlone(benchmark::State& state) { ReadAll(state, "older", sf::host::OutputMode::NoOp); }
void BM_OlderHostDecoding(benchmark::State& state) { ReadAll(state, "older", sf::host::OutputMode::Decode); }

BENCHMARK(BM_NewerPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewerHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeDatabase); }
