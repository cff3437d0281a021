// The Framework III plug-in on a generated file of about the size asked
// for (default 4 MB), in bytes per second; `--write FILE` writes it for
// other readers to time.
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

const Bytes& Generated() {
  static const Bytes doc = MakeFile(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FRAMEWORK_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1203, "bench.fw3", mode, sf::host::BreakPolicy::Sections());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Generated().size()));
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeFile); }
