// A large Works for DOS document, generated: paragraphs of words with tabs,
// a character run every few words (bold, italic, another size) and a
// paragraph run per paragraph with an indent and a tab stop, on 128-byte
// property pages of up to 24 runs.
//
//   fltmsintegrated_bench [benchmark flags]   runs the benchmarks
//   fltmsintegrated_bench --write FILE [MB]   writes the document (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kTextStart = 256;
constexpr size_t kRunsPerPage = 20;

void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

struct Run {
  uint32_t end;   // file position
  Bytes property;  // after its length byte; empty: none
};

// The pages of the runs at the end of f, and their bin table: gives the
// table's position and length.
std::pair<uint32_t, uint16_t> AddPages(Bytes& f, const std::vector<Run>& runs) {
  while (f.size() % 128 != 0) f.push_back(0);
  const auto first = static_cast<uint32_t>(f.size() / 128);
  std::vector<uint32_t> starts;
  uint32_t start = kTextStart;
  for (size_t i = 0; i < runs.size(); i += kRunsPerPage) {
    const size_t k = std::min(kRunsPerPage, runs.size() - i);
    Bytes page(128, 0);
    Put32(page, 0, start);
    // Runs with the same property share it, as the writing program does.
    size_t at = 4 * (k + 1) + k;
    std::vector<std::pair<Bytes, size_t>> stored;
    for (size_t r = 0; r < k; ++r) {
      const Run& run = runs[i + r];
      Put32(page, 4 * (r + 1), run.end);
      if (run.property.empty()) continue;
      size_t offset = 0;
      for (const auto& [bytes, where] : stored) {
        if (bytes == run.property) offset = where;
      }
      if (offset == 0) {
        if (at + 1 + run.property.size() > 127) std::abort();
        offset = at;
        page[at] = static_cast<uint8_t>(run.property.size());
        std::memcpy(page.data() + at + 1, run.property.data(), run.property.size());
        stored.emplace_back(run.property, at);
        at += 1 + run.property.size();
      }
      page[4 * (k + 1) + r] = static_cast<uint8_t>(offset);
    }
    page[127] = static_cast<uint8_t>(k);
    starts.push_back(start);
    start = runs[i + k - 1].end;
    f.insert(f.end(), page.begin(), page.end());
  }
  starts.push_back(start);
  const auto pos = static_cast<uint32_t>(f.size());
  const size_t count = starts.size() - 1;
  for (uint32_t s : starts) Put32(f, f.size(), s);
  for (size_t i = 0; i < count; ++i) Put16(f, f.size(), first + static_cast<uint32_t>(i));
  return {pos, static_cast<uint16_t>(std::min<size_t>(6 * count + 4, 0xFFFF))};
}

Bytes MakeWorks(size_t textBytes) {
  Bytes f(kTextStart, 0);
  f[0] = 1;
  f[1] = 0xFE;
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                       "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::vector<Run> chars, paras;
  size_t word = 0;
  while (f.size() - kTextStart < textBytes) {
    for (int sentence = 0; sentence < 6; ++sentence) {
      for (int w = 0; w < 8; ++w) {
        const char* t = kWords[word++ % 12];
        f.insert(f.end(), t, t + std::strlen(t));
        f.push_back(w == 3 ? '\t' : ' ');
      }
      const uint8_t kind = static_cast<uint8_t>(sentence % 3);
      chars.push_back({static_cast<uint32_t>(f.size()),
                       kind == 0 ? Bytes{} : kind == 1 ? Bytes{1} : Bytes{2, 0x10, 0, 0, 20}});
    }
    f.push_back('\r');
    f.push_back('\n');
    chars.push_back({static_cast<uint32_t>(f.size()), {}});
    paras.push_back({static_cast<uint32_t>(f.size()), {0, 0, 0, 18, 0xD0, 2, 15, 0, 0, 1, 0xA0, 5, 0}});
  }
  const auto textEnd = static_cast<uint32_t>(f.size());
  chars.back().end = paras.back().end = textEnd + 2;
  f.push_back('\r');
  f.push_back('\n');
  const auto [charBin, charLen] = AddPages(f, chars);
  const auto [paraBin, paraLen] = AddPages(f, paras);
  Put32(f, 34, kTextStart);
  Put32(f, 38, textEnd + 2);
  Put32(f, 46, charBin);
  Put16(f, 50, charLen);
  Put32(f, 52, paraBin);
  Put16(f, 56, paraLen);
  Put16(f, 104, 1800);
  Put16(f, 106, 1800);
  Put16(f, 110, 12240);
  Put32(f, 42, static_cast<uint32_t>(f.size()));
  return f;
}

const Bytes& Document() {
  static const Bytes doc = MakeWorks(5u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WORKS_PLUGIN);
  sfbench::ReadAll(state, plugin, Document(), 1048, "bench.wps", mode, policy);
}

void BM_Works_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_Works_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }
// Each read begins where the last stopped: it must not cost more the
// further it is into the document.
void BM_Works_StopAtEveryBreak(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every());
}

BENCHMARK(BM_Works_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Works_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Works_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeWorks); }
