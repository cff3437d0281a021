// The Framework III plug-in on generated files of about 4 MB, in bytes per
// second: text frames (`--write FILE` writes that file for other readers
// to time), and sheet and database frames of 200 rows of 10 text cells.
#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Containers of ten text frames of about 2 KB each, until the size is met.
Bytes MakeFile(size_t bytes) {
  const std::string paragraph = fwtest::Join({"Some words of a paragraph, ", fwtest::Attrs(1), "in bold", fwtest::Attrs(0, true),
                                              " and plain again,\tafter a tab.\r"});
  std::string text;
  while (text.size() < 2000) text += paragraph;
  text += fwtest::Ruler(5, 60, 1, 5);
  fwtest::File f;
  uint16_t id = 1;
  size_t size = 64;
  while (size < bytes && id < 60000) {
    std::vector<uint16_t> children;
    for (int i = 0; i < 10; ++i) children.push_back(static_cast<uint16_t>(id + 1 + i));
    f.frames.push_back(fwtest::Container(id, children));
    for (int i = 0; i < 10; ++i) {
      fwtest::Frame t = fwtest::TextFrame(static_cast<uint16_t>(id + 1 + i), text);
      t.tab = 8;
      f.frames.push_back(t);
      size += text.size() + 96;
    }
    id = static_cast<uint16_t>(id + 11);
  }
  return f.Write();
}

// Sheets and databases by turns, each followed by its width frame, rows
// and cells (ids are found from the table on, so each table uses the
// same ones).
Bytes MakeTables(size_t bytes) {
  fwtest::File f;
  size_t size = 64;
  for (uint16_t table = 1; size < bytes; ++table) {
    std::vector<uint16_t> rows;
    for (uint16_t r = 0; r < 200; ++r) rows.push_back(static_cast<uint16_t>(1000 + r));
    f.frames.push_back(fwtest::TableFrame(table, rows, 900, table % 2 == 0));
    f.frames.push_back(fwtest::WidthFrame(900, std::vector<uint16_t>(10, 12)));
    for (uint16_t r = 0; r < 200; ++r) {
      std::vector<uint16_t> cells;
      for (uint16_t c = 0; c < 10; ++c) cells.push_back(static_cast<uint16_t>(2000 + 2 * (r * 10 + c)));
      f.frames.push_back(fwtest::RowFrame(static_cast<uint16_t>(1000 + r), cells));
    }
    for (uint16_t k = 0; k < 2000; ++k) {
      f.frames.push_back(fwtest::CellFrame(static_cast<uint16_t>(2000 + 2 * k), "Cell text " + std::to_string(k),
                                           k % 3 == 0 ? 0xC0 : 0));
    }
    size += 112 + 48 + 200 * 48 + 2000 * 48;
  }
  return f.Write();
}

const Bytes& Tables() {
  static const Bytes doc = MakeTables(4u << 20);
  return doc;
}

const Bytes& Generated() {
  static const Bytes doc = MakeFile(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FRAMEWORK_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1203, "bench.fw3", mode, sf::host::BreakPolicy::Sections());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Generated().size()));
}

void ReadTables(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FRAMEWORK_PLUGIN);
  sfbench::ReadAll(state, plugin, Tables(), 1203, "bench.fw3", mode, sf::host::BreakPolicy::Sections());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Tables().size()));
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }
void BM_TablesPluginAlone(benchmark::State& state) { ReadTables(state, sf::host::OutputMode::NoOp); }
void BM_TablesHostDecoding(benchmark::State& state) { ReadTables(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablesPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablesHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeFile); }
