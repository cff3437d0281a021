// A large Word 5 document, generated: paragraphs of text with tabs and line
// breaks, a character run every few words (bold and plain by turns) and one
// paragraph run per paragraph, properties shared within each page as Word
// writes them.
//
//   fltworddos_bench [benchmark flags]   runs the benchmarks
//   fltworddos_bench --write FILE [MB]   writes the document (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPage = 128;

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

struct RunEnd {
  uint32_t end;  // file offset
  int prop;      // index into the property list
};

// Property pages: up to 20 runs a page, each property stored once a page.
void AppendPages(Bytes& f, const std::vector<RunEnd>& runs, const std::vector<Bytes>& props) {
  size_t i = 0;
  while (i < runs.size()) {
    Bytes page(kPage, 0);
    Put32(page, 0, i == 0 ? 128 : runs[i - 1].end);
    std::vector<int> placed(props.size(), -1);
    size_t count = 0;
    size_t top = 127;
    while (i < runs.size() && count < 20) {
      const int p = runs[i].prop;
      const size_t need = placed[static_cast<size_t>(p)] < 0 ? props[static_cast<size_t>(p)].size() + 1 : 0;
      if (4 + 6 * (count + 1) + need > top) break;
      if (placed[static_cast<size_t>(p)] < 0) {
        const Bytes& b = props[static_cast<size_t>(p)];
        top -= need;
        page[top] = static_cast<uint8_t>(b.size());
        std::memcpy(page.data() + top + 1, b.data(), b.size());
        placed[static_cast<size_t>(p)] = static_cast<int>(top);
      }
      Put32(page, 4 + 6 * count, runs[i].end);
      Put16(page, 8 + 6 * count, static_cast<uint32_t>(placed[static_cast<size_t>(p)] - 4));
      ++count;
      ++i;
    }
    page[127] = static_cast<uint8_t>(count);
    f.insert(f.end(), page.begin(), page.end());
  }
}

Bytes MakeWord5(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Bytes f(kPage, 0);
  f[0] = 0x31, f[1] = 0xBE, f[4] = 0x00, f[5] = 0xAB;
  std::vector<RunEnd> chars;
  std::vector<RunEnd> paras;
  unsigned n = 0;
  int toggle = 0;
  while (f.size() - kPage < textBytes) {
    const std::string head = "Paragraph " + std::to_string(n) + "\t";
    f.insert(f.end(), head.begin(), head.end());
    for (int w = 0; w < 14; ++w) {
      const std::string word = std::string(kWords[(n + static_cast<unsigned>(w)) % 12]) + " ";
      f.insert(f.end(), word.begin(), word.end());
      if (w % 4 == 3) {
        chars.push_back({static_cast<uint32_t>(f.size()), toggle});
        toggle ^= 1;
      }
      if (w == 9) f.push_back(11);
    }
    f.push_back(13);
    f.push_back(10);
    chars.push_back({static_cast<uint32_t>(f.size()), toggle});
    paras.push_back({static_cast<uint32_t>(f.size()), static_cast<int>(n % 2)});
    ++n;
  }
  const auto textEnd = static_cast<uint32_t>(f.size());
  f.resize((f.size() + kPage - 1) / kPage * kPage, 0);
  Put32(f, 14, textEnd);
  const std::vector<Bytes> charProps = {Bytes{0, 0x01, 24, 0}, Bytes{0, 0x60, 20, 0}};
  Bytes justified(16, 0);
  justified[1] = 3;
  justified[6] = 0xA0, justified[7] = 0x05;
  Bytes tabbed(30, 0);
  tabbed[22] = 0xA0, tabbed[23] = 0x05, tabbed[24] = 0x01;
  const std::vector<Bytes> paraProps = {justified, tabbed};
  AppendPages(f, chars, charProps);
  Put16(f, 18, static_cast<uint32_t>(f.size() / kPage));
  AppendPages(f, paras, paraProps);
  Put16(f, 20, static_cast<uint32_t>(f.size() / kPage));
  Put16(f, 22, static_cast<uint32_t>(f.size() / kPage));
  f.resize(f.size() + kPage, 0);
  Put16(f, 24, static_cast<uint32_t>(f.size() / kPage));
  Put16(f, 26, static_cast<uint32_t>(f.size() / kPage));
  Put16(f, 28, static_cast<uint32_t>(f.size() / kPage));
  f.resize(f.size() + kPage, 0);
  return f;
}

const Bytes& Document5MB() {
  static const Bytes doc = MakeWord5(5u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WORDDOS_PLUGIN);
  sfbench::ReadAll(state, plugin, Document5MB(), 1001, "bench.doc", mode, policy);
}

void BM_Word5_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_Word5_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

// A host that stops at every paragraph: each read begins where the last
// stopped, and must not cost more the further it is into the document.
void BM_Word5_StopAtEveryBreak(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every());
}

BENCHMARK(BM_Word5_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word5_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word5_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeWord5); }
