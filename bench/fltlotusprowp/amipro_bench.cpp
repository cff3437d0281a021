// Ami Pro documents through the plug-in.
//
//   fltlotusprowp_bench [benchmark flags]   runs the benchmarks
//   fltlotusprowp_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// A head of ten styles and two layouts; paragraphs of words with bold and
// italic runs, a font change, a coded character and a tab; an explicit
// style every fifth paragraph, an inline ruler and a spacing code every
// twentieth, lines wrapped at about 70 characters. With frames: four
// picture frames and kTables three-by-four tables (number cells, an empty
// cell, a cell of two paragraphs) in the head, a picture anchored every
// tenth paragraph and the next table every twenty-fifth (a table is laid
// out at its first anchor only).
constexpr int kTables = 200;

std::string Frames() {
  std::string head;
  for (int i = 1; i <= 4; ++i) {
    amitest::FrameDef f;
    f.object = f.anchor = i;
    f.right = 4320 + 360 * i;
    amitest::ImageDef img;
    img.width = i % 2 == 0 ? 0 : 2000;
    img.height = i % 2 == 0 ? 0 : 1000;
    head += amitest::Picture(f, img);
  }
  for (int i = 1; i <= kTables; ++i) {
    amitest::TableDef t;
    t.rows = 3;
    t.columns = 4;
    t.cells.clear();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (r == 1 && c == 2) continue;
        const std::string text = c == 3 ? std::to_string(100 * r + i) + ".50"
                                 : c == 1 ? "two\r\n\r\nparagraphs"
                                          : "cell " + std::to_string(r) + "," + std::to_string(c);
        t.cells.push_back({r, c, 0, 1, 1, 0x1111, text});
      }
    }
    head += amitest::Table(10 + i, t);
  }
  return head;
}

Bytes MakeDocument(size_t textBytes, bool frames) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::string head;
  for (int i = 0; i < 10; ++i) {
    amitest::StyleDef s;
    s.name = i == 0 ? "Body Text" : "Style " + std::to_string(i);
    s.size = 200 + 20 * i;
    s.fontFlags = i % 3 == 1 ? 0x1 : 0;
    s.align = i % 4 == 2 ? 0x14 : 0x101;
    s.leftOffset = 120 * i;
    head += amitest::Style(s);
  }
  head += amitest::Layout("Standard", 1440, 10800, {{0, 720}, {2, 2880}, {3, 5760}, {0x4004, 8640}});
  head += amitest::Layout("Wide", 720, 11520, {{0, 1440}});
  if (frames) head += Frames();
  std::string text;
  text.reserve(textBytes + 1024);
  unsigned n = 0;
  while (text.size() < textBytes) {
    if (n % 5 == 1) text += "@Style " + std::to_string(1 + n % 9) + "@";
    if (n % 20 == 0) text += "<:R1,3,1,1000,3,5000,4,8000><:S+-2>";
    if (n % 3 == 0) text += "\t";
    if (frames && n % 10 == 4) text += "<:A" + std::to_string(1 + n / 10 % 4) + ">";
    if (frames && n % 25 == 7 && n / 25 < kTables) text += "<:t" + std::to_string(11 + n / 25) + ">\r\n";
    text += "Paragraph " + std::to_string(n) + ": ";
    size_t line = 0;
    for (unsigned w = 0; w < 60; ++w) {
      const std::string word = kWords[(n + w) % 12];
      std::string piece;
      if (w % 9 == 3) {
        piece = "<+!>" + word + "<-!>";
      } else if (w % 11 == 5) {
        piece = "<+\">" + word + "<-\">";
      } else if (w % 17 == 8) {
        piece = "<:f280,1Courier New,0,0,0>" + word + "<:f240>";
      } else if (w % 13 == 12) {
        piece = word + "<\\i>";
      } else {
        piece = word;
      }
      text += piece + " ";
      line += piece.size() + 1;
      if (line > 70) {
        text += "\r\n";
        line = 0;
      }
    }
    // The paragraph's last line end, then the blank line.
    text += line == 0 ? "\r\n" : "\r\n\r\n";
    ++n;
  }
  std::string doc = amitest::Document(head, text);
  if (frames) {
    std::vector<amitest::EmbeddedDef> entries;
    for (int i = 1; i <= 4; ++i) entries.push_back({i, i % 2 == 0 ? "wmf" : "bmp", std::string(4000, 'p'), 0, 0, ""});
    doc = amitest::WithIndex(doc, entries);
  }
  return Bytes(doc.begin(), doc.end());
}

Bytes MakeDocument(size_t textBytes) { return MakeDocument(textBytes, false); }

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& GeneratedWithFrames() {
  static const Bytes doc = MakeDocument(5u << 20, true);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(AMI_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1057, "bench.sam", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Ami_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Ami_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Ami_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}

void BM_Ami_Frames_PluginAlone(benchmark::State& s) { ReadAll(s, GeneratedWithFrames(), OutputMode::NoOp); }
void BM_Ami_Frames_HostDecoding(benchmark::State& s) { ReadAll(s, GeneratedWithFrames(), OutputMode::Decode); }
void BM_Ami_Frames_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, GeneratedWithFrames(), OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_Ami_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ami_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ami_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ami_Frames_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ami_Frames_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ami_Frames_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
