// The Access plug-in on a generated database of 100 000 rows, in rows per
// second; `--write FILE` writes the database for other readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Sets both how many rows the database gets and how many items each iteration reports, so the rows
// per second stay true when it is changed.
constexpr size_t kRows = 100000;

// The kind is ignored; the parameter gives the function the signature MainByKind calls. Each value
// comes from the row's index, so every run times the same table.
Bytes MakeDatabase(const std::string& /*kind*/) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  mdbtest::Table t;
  t.name = "People";
  t.columns = {{"Name", mdbtest::kText, 20},      {"Count", mdbtest::kInteger}, {"Total", mdbtest::kLong},
               {"Amount", mdbtest::kCurrency},    {"Rate", mdbtest::kDouble},   {"Born", mdbtest::kDateTime},
               {"Active", mdbtest::kYesNo}};
  // The first number matches a column's place counted from 0: 3 is Amount, 5 is Born. Moving a
  // column means changing these too.
  t.properties = {{3, 1700, 2, "Currency"}, {5, 0, -1, "Medium Date"}};
  t.rows.reserve(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    // Signed, because the Count value goes below zero: row 0 gives -10000, where a size_t would
    // wrap to a huge number.
    const auto n = static_cast<int64_t>(i);
    // The values stand in the order of t.columns. Every seventh row, from row 0 on, has no Born
    // value, so empty cells are read as well.
    t.rows.push_back({mdbtest::Txt(kNames[i % 8]), mdbtest::Int(n % 20000 - 10000), mdbtest::Int(n * 7),
                      mdbtest::Int(n * 1234), mdbtest::Real(static_cast<double>(i) * 0.001),
                      i % 7 == 0 ? mdbtest::None() : mdbtest::Real(30000.0 + static_cast<double>(i % 9000)),
                      mdbtest::Int(n % 2)});
  }
  mdbtest::Writer w;
  w.tables = {t};
  return w.Write();
}

const Bytes& Generated() {
  // Built on first use and shared by the three benchmarks; the call comes before the timed loop,
  // so building is not measured.
  static const Bytes doc = MakeDatabase("");
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(ACCESS_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1218, "bench.mdb", mode, policy);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows));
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
