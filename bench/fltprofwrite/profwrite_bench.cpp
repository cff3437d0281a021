// Professional Write documents through the plug-in.
//
//   fltprofwrite_bench [benchmark flags]           runs the benchmarks
//   fltprofwrite_bench --write FILE [wrapped|flagged]  writes a generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSize = 4u << 20;

// The 1024-byte header with the layout's mark at 641, margins 5 and 65, a
// header and a footer line, then the page prefix's form feed.
std::string Header(const char* mark, char version) {
  std::string b(1024, '\0');
  b.replace(641, 6, mark);
  b[649] = version;
  b[10] = 6;
  b[12] = 66;
  const std::string header = "Page header", footer = "Page footer";
  b[328] = static_cast<char>(header.size());
  b.replace(329, header.size(), header);
  b[484] = static_cast<char>(footer.size());
  b.replace(485, footer.size(), footer);
  return b + "\x0C";
}

// A word, bold or underlined now and then (each letter followed by its
// attribute byte), and a command every so often.
void Word(std::string& t, unsigned n) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  const char* word = kWords[n % 12];
  if (n % 11 == 3) {
    for (const char* p = word; *p != '\0'; ++p) {
      t += static_cast<char>(*p | 0x80);
      t += static_cast<char>(n % 2 == 0 ? 0x02 : 0x01);
    }
  } else if (n % 97 == 5) {
    t += "*JUSTIFY YES*";
  } else {
    t += word;
  }
}

// Wrapped lines: paragraphs of five lines, indented by blanks now and then,
// a blank line between some.
Bytes Wrapped(size_t bytes) {
  std::string t = Header("WRD PC", '1') + "\r";
  for (unsigned n = 0; t.size() < bytes; ++n) {
    if (n % 4 == 0) t += "    ";
    for (unsigned line = 0; line < 5; ++line) {
      for (unsigned w = 0; w < 9; ++w) {
        Word(t, n + line + w);
        t += ' ';
      }
      t += line < 4 ? "wrapping\r" : "end.\r";
    }
    if (n % 3 == 0) t += "\r";
  }
  t += '\x0E';
  return Bytes(t.begin(), t.end());
}

// Flagged lines: each line a flag (0 continues, 1 and 3 end a paragraph),
// a hidden run now and then.
Bytes Flagged(size_t bytes) {
  std::string t = Header("TYPE 3", '0');
  for (unsigned n = 0; t.size() < bytes; ++n) {
    for (unsigned line = 0; line < 5; ++line) {
      t += line == 4 ? (n % 5 == 0 ? '\x03' : '\x01') : '\x00';
      if (line == 0 && n % 3 == 0) t += "  ";
      for (unsigned w = 0; w < 9; ++w) {
        Word(t, n + line + w);
        t += ' ';
      }
    }
  }
  t += '\x0E';
  return Bytes(t.begin(), t.end());
}

Bytes Make(const std::string& kind) { return kind == "flagged" ? Flagged(kSize) : Wrapped(kSize); }

const Bytes& Document(bool flagged) {
  static const Bytes wrapped = Wrapped(kSize);
  static const Bytes flaggedDoc = Flagged(kSize);
  return flagged ? flaggedDoc : wrapped;
}

void ReadAll(benchmark::State& state, bool flagged, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(PW_PLUGIN);
  sfbench::ReadAll(state, plugin, Document(flagged), flagged ? 1014 : 1012, "bench.pw", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_ProfWrite_Wrapped_PluginAlone(benchmark::State& s) { ReadAll(s, false, OutputMode::NoOp); }
void BM_ProfWrite_Wrapped_HostDecoding(benchmark::State& s) { ReadAll(s, false, OutputMode::Decode); }
void BM_ProfWrite_Wrapped_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, false, OutputMode::Decode, BreakPolicy::Every());
}
void BM_ProfWrite_Flagged_PluginAlone(benchmark::State& s) { ReadAll(s, true, OutputMode::NoOp); }
void BM_ProfWrite_Flagged_HostDecoding(benchmark::State& s) { ReadAll(s, true, OutputMode::Decode); }

BENCHMARK(BM_ProfWrite_Wrapped_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfWrite_Wrapped_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfWrite_Wrapped_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfWrite_Flagged_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfWrite_Flagged_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, Make); }
