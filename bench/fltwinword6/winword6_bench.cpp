// Reading Word for Windows 6 documents through the host.
#include <benchmark/benchmark.h>

#include <string>

#include "cfb_writer.hpp"
#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::cfb_writer::PutLe16;
using sf::cfb_writer::PutLe32;

// A compound document whose WordDocument stream holds textBytes of
// paragraphs in pieces of about 4 KB, stored in the file in order.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "caf\xE9"};
  std::string text;
  for (unsigned n = 0; text.size() < textBytes; ++n) {
    if (n % 3 == 0) text += '\t';
    text += "Paragraph " + std::to_string(n) + ": ";
    for (unsigned w = 0; w < 40; ++w) text += std::string(kWords[(n + w) % 12]) + ' ';
    text += '\r';
  }
  constexpr uint32_t kTextAt = 512;
  Bytes b(kTextAt, 0);
  PutLe16(b, 0, 0xA5DC);
  PutLe16(b, 2, 101);
  PutLe32(b, 24, kTextAt);
  PutLe32(b, 52, static_cast<uint32_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  const auto area = static_cast<uint32_t>(b.size());
  std::vector<uint32_t> cps;
  for (uint32_t at = 0; at < text.size(); at += 4096) cps.push_back(at);
  cps.push_back(static_cast<uint32_t>(text.size()));
  const auto k = static_cast<uint32_t>(cps.size() - 1);
  b.push_back(2);
  const size_t lengthAt = b.size();
  b.resize(b.size() + 4 + 4 * (k + 1) + 8 * k, 0);
  PutLe32(b, lengthAt, 4 * (k + 1) + 8 * k);
  for (uint32_t i = 0; i <= k; ++i) PutLe32(b, lengthAt + 4 + 4 * i, cps[i]);
  const size_t desc = lengthAt + 4 + 4 * (k + 1);
  for (uint32_t i = 0; i < k; ++i) PutLe32(b, desc + 8 * i + 2, kTextAt + cps[i]);
  PutLe32(b, 352, area);
  PutLe32(b, 356, static_cast<uint32_t>(b.size() - area));
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream("WordDocument", b)})).bytes;
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WINWORD6_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WINWORD6_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1082, "bench.doc", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Word6_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Word6_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Word6_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Word6_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Word6_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Word6_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Word6_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
