// MB/s of the Rich Text Format plug-in on a generated document of
// formatted paragraphs and tables (about 4 MB). With RTF_BENCH_WRITE set
// to a path, the document is also written there, to time other readers on
// the same bytes; with RTF_BENCH_PLUGIN set, that build of the plug-in is
// timed in place of the one built here (a build from before a change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace {

constexpr uint16_t kRtfId = 1028;

const char* PluginPath() {
  const char* path = std::getenv("RTF_BENCH_PLUGIN");
  return path != nullptr && *path != '\0' ? path : RTF_PLUGIN;
}

std::string Paragraph(int i) {
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                       "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::string p = "\\pard\\plain\\s0\\ql\\li" + std::to_string((i % 4) * 360) +
                  "\\sa120\\sl276\\slmult1\\f0\\fs22 ";
  for (int w = 0; w < 60; ++w) {
    const char* word = kWords[(i * 7 + w) % 12];
    if (w % 11 == 3) {
      p += "{\\b ";
      p += word;
      p += "} ";
    } else if (w % 13 == 5) {
      p += "{\\i\\ul ";
      p += word;
      p += "} ";
    } else if (w % 17 == 7) {
      p += "caf\\'e9 ";
    } else if (w % 19 == 9) {
      p += word;
      p += "\\tab ";
    } else {
      p += word;
      p += ' ';
    }
  }
  return p + "\\par\n";
}

std::string TableRow(int i) {
  std::string r = "\\trowd\\trgaph108\\trleft-108";
  for (int c = 1; c <= 3; ++c) {
    r += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr"
         "\\brdrs\\brdrw10\\cellx" +
         std::to_string(c * 3000);
  }
  r += "\n\\pard\\plain\\intbl\\f0\\fs20 ";
  for (int c = 0; c < 3; ++c) r += "cell " + std::to_string(i) + "." + std::to_string(c) + " text\\cell ";
  return r + "\\row\n";
}

const std::vector<uint8_t>& Document() {
  static const std::vector<uint8_t> bytes = [] {
    std::string d =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
        "{\\f1\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Bench}}\\margl1440\\margr1440\n";
    for (int i = 0; d.size() < 4u * 1024 * 1024; ++i) {
      d += Paragraph(i);
      if (i % 10 == 9) {
        for (int r = 0; r < 5; ++r) d += TableRow(i * 5 + r);
        d += "\\pard\\plain\\par\n";
      }
    }
    d += "}\n";
    if (const char* path = std::getenv("RTF_BENCH_WRITE")) {
      std::ofstream(path, std::ios::binary).write(d.data(), static_cast<std::streamsize>(d.size()));
    }
    return std::vector<uint8_t>(d.begin(), d.end());
  }();
  return bytes;
}

std::shared_ptr<sf::host::Plugin> LoadPlugin(benchmark::State& state) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(PluginPath(), &error);
  if (!plugin) state.SkipWithError(error.c_str());
  return plugin;
}

void ReadWhole(benchmark::State& state, sf::host::OutputMode mode) {
  auto plugin = LoadPlugin(state);
  if (!plugin) return;
  const auto& bytes = Document();
  for (auto _ : state) {
    sf::host::MemoryFile file(bytes);
    sf::host::Document doc(plugin, file);
    doc.SetOutputMode(mode);
    if (!doc.Open(kRtfId, "") || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      state.SkipWithError("the document was not read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

// The plug-in alone: the host's routines do nothing.
void BM_RichTextNoOp(benchmark::State& state) { ReadWhole(state, sf::host::OutputMode::NoOp); }
// With the host decoding every call.
void BM_RichTextDecode(benchmark::State& state) { ReadWhole(state, sf::host::OutputMode::Decode); }

// A return to a place half way through the document and the read that
// follows it: the plug-in reads on to the place from the last place it
// stopped at before it (argument 0) or, in a document that has not read
// that far, from the start of the body (argument 1).
void BM_RichTextReturnToMiddle(benchmark::State& state) {
  auto plugin = LoadPlugin(state);
  if (!plugin) return;
  const auto& bytes = Document();
  sf::host::MemoryFile file(bytes);
  auto stepper = [&](sf::host::Document& doc) {
    doc.SetPolicy(sf::host::BreakPolicy::Every());  // decoded for no sink: it stops
    return doc.Open(kRtfId, "");
  };
  size_t stops = 0;
  {
    sf::host::Document doc(plugin, file);
    if (!stepper(doc)) return state.SkipWithError("the document was not opened");
    while (doc.Step() == sf::host::StepResult::Stopped) ++stops;
  }
  sf::host::Document doc(plugin, file);
  if (!stepper(doc)) return state.SkipWithError("the document was not opened");
  for (size_t i = 0; i < stops / 2; ++i) doc.Step();
  const auto mark = doc.Mark();
  if (!mark || stops < 2) return state.SkipWithError("no place");
  state.counters["stops"] = static_cast<double>(stops);
  // The same place given to this document, which has read up to it, or to
  // another one, which reads it again from the start of the body.
  sf::host::Document other(plugin, file);
  if (state.range(0) != 0 && !stepper(other)) return state.SkipWithError("not opened");
  sf::host::Document& target = state.range(0) != 0 ? other : doc;
  for (auto _ : state) {
    if (!target.Restore(*mark) || target.Step() == sf::host::StepResult::Failed) {
      return state.SkipWithError("the return failed");
    }
  }
}

BENCHMARK(BM_RichTextNoOp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextReturnToMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
