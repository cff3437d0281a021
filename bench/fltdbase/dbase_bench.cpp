// The dBASE plug-in on a generated table of 50 MB; `--write FILE [MB]`
// writes the table for other readers to time.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Fills a dBASE table with varied but repeatable records and times the plug-in on it. MakeTable
// derives each value from the record's number, so every run reads the same bytes. Generated keeps
// one table for the three benchmarks, which differ in output mode and in where reading stops, and
// main passes the same builder on for writing a file.
Bytes MakeTable(size_t bytes) {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  dbasetest::Table t;
  t.fields = {{"ID", 'N', 8},        {"NAME", 'C', 20},  {"CITY", 'C', 24}, {"AMOUNT", 'N', 12},
              {"BORN", 'D', 8},      {"MEMBER", 'L', 1}, {"NOTES", 'M', 10}, {"RATE", 'F', 10}};
  // The fields must be set first, since the record length depends on them. The division rounds
  // down.
  const size_t count = bytes / t.RecordLength();
  t.records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string id = std::to_string(i);
    // The part after the point runs from 10 to 99, so it has two digits: i = 123 gives 123.43.
    const std::string amount = std::to_string(i % 100000) + "." + std::to_string(10 + i % 90);
    const std::string year = std::to_string(1900 + i % 100);
    // Adding 101 and dropping the first digit keeps the leading zero: i = 2 gives 103, then "03".
    // Days stop at 28, so every month has them.
    const std::string month = std::to_string(101 + i % 12).substr(1);
    const std::string day = std::to_string(101 + i % 28).substr(1);
    dbasetest::Table::Record r;
    r.deleted = i % 20 == 7;
    // Values stand in the order of the fields. The padding needs an id of at most 8 digits, as the
    // subtraction is unsigned.
    r.values = {std::string(8 - id.size(), ' ') + id,
                kNames[i % 8],
                i % 5 == 0 ? std::string() : std::string("City ") + kNames[(i / 8) % 8],
                std::string(12 - amount.size(), ' ') + amount,
                year + month + day,
                i % 3 == 0 ? "T" : "F",
                i % 4 == 0 ? std::string(10, ' ') : "        12",
                "  " + std::to_string(i % 1000) + ".5"};
    t.records.push_back(std::move(r));
  }
  return t.Write();
}

const Bytes& Generated() {
  static const Bytes doc = MakeTable(50u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(DBASE_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1201, "bench.dbf", mode, policy);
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

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeTable); }
