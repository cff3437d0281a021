// The DataEase plug-in on a generated table of 100 000 live records, in
// records per second; `--write DIR` writes the form and its data file
// (B.DBA, B.DBM) for other readers to time.
#include <cstring>
#include <string>

#include "builder.hpp"
#include "common/plugin_bench.hpp"
#include "support/scratch_folder.hpp"

namespace {

// Times the plug-in on a table made of a form file and a data file. MakeTable builds both as
// bytes, form first, and Generated keeps them and puts the data file in a scratch folder. ReadAll
// serves the form from memory under a path in that folder and opens a fresh document in each
// iteration. The count here is of live records, so it sets both the table's size and the reported
// rate.
constexpr size_t kRecords = 100000;

std::pair<detest::Bytes, detest::Bytes> MakeTable() {
  static const char* const kNames[] = {"Alice", "Bob", "Carol", "Dmitri", "Eve", "Farida", "Gustav", "Hana"};
  detest::Form f;
  f.Add({.name = "NAME", .type = detest::kText, .width = 20, .length = 20});
  f.Add({.name = "PHONE", .type = detest::kFormatted, .width = 10, .length = 10, .format = 4});
  f.Add({.name = "COUNT", .type = detest::kNumber, .width = 6, .length = 4});
  f.Add({.name = "PRICE", .type = detest::kNumber, .width = 9, .length = 8, .kind = 1, .digits = 6});
  f.Add({.name = "JOINED", .type = detest::kDate, .width = 8, .length = 6});
  f.Add({.name = "COLOUR", .type = detest::kChoice, .width = 6, .length = 1, .choices = {"red", "green", "blue"}});
  std::vector<detest::Record> records;
  // Only live records advance the count, while i numbers them all. With one in ten marked, the
  // loop makes 111 111 records, 11 111 of them with status 1.
  for (size_t i = 0, live = 0; live < kRecords; ++i) {
    const auto n = static_cast<int32_t>(i);
    // The values follow the order of the Add calls above. The choice byte counts from 1, so i = 4
    // stores 2.
    detest::Record r = detest::Live({detest::Chars(kNames[i % 8], 20), detest::Chars("5551234567", 10),
                                     detest::Long(n), detest::Double(n * 0.01), detest::Chars("012594", 6),
                                     {static_cast<uint8_t>(1 + i % 3)}});
    if (i % 10 == 9) {
      r.status = 1;
    } else {
      ++live;
    }
    records.push_back(std::move(r));
  }
  return {f.Write(), f.Records(records, true)};
}

struct Generated {
  // Initialised before the constructor body runs, so the data file's bytes are ready when it
  // writes them.
  std::pair<detest::Bytes, detest::Bytes> files = MakeTable();
  sftest::ScratchFolder folder{"fltdataease-bench"};
  Generated() { folder.Write("B.DBM", files.second); }
};

// Built on the first call and kept to the end of the program, so the scratch folder outlives each
// benchmark that reads from it.
const Generated& TheTable() {
  static const Generated g;
  return g;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(DATAEASE_PLUGIN);
  const Generated& g = TheTable();
  const std::string path = (g.folder.path() / "B.DBA").string();
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  for (auto _ : state) {
    sf::host::MemoryFile file(g.files.first, g.folder.path());
    sf::host::Document doc(plugin, file);
    doc.SetOutputMode(mode);
    doc.SetPolicy(policy);
    if (!doc.Open(1205, path) || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      state.SkipWithError("read failed");
      // Leaving at once matters: SkipWithError only marks the run as failed and does not end the
      // loop.
      return;
    }
  }
  // Bytes count the data file alone, without the form; items count live records, not those with
  // status 1.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.files.second.size()));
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
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    const auto t = MakeTable();
    const std::string dir = argv[2];
    // The data file is tried only if the form was written, and the exit code is 0 only if both
    // succeed.
    return sfbench::WriteDocument((dir + "/B.DBA").c_str(), t.first) &&
                   sfbench::WriteDocument((dir + "/B.DBM").c_str(), t.second)
               ? 0
               : 1;
  }
  return sfbench::RunBenchmarks(argc, argv);
}
