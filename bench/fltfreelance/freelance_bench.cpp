// Generated presentations: the document setup, a palette, two master
// pages (the second on the first), then pages of paths and shapes until
// the size asked for (50 pages by default); and 50 pages of text blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using fltest::Bytes;
using fltest::operator<<;

// Points 7 apart in x, with y rising by 53 and wrapping at 900 above y0: point 16 is at y0 + 848,
// point 17 at y0 + 1.
std::vector<fltest::Pt> Wave(int n, int x0, int y0) {
  std::vector<fltest::Pt> pts;
  for (int i = 0; i < n; ++i) pts.push_back({x0 + i * 7, y0 + (i * 53) % 900});
  return pts;
}

// Twelve shapes, each followed by a path. Everything is worked out from the page number and k, so
// each run gives the same bytes.
Bytes PageObjects(int page) {
  Bytes b;
  for (int k = 0; k < 12; ++k) {
    // The modulos hold the corner below 9000 and 6000, so the 600 by 400 box drawn from it stays
    // inside the 11520 by 8640 given to SetupRecord.
    const int x = (page * 37 + k * 700) % 9000;
    const int y = (page * 53 + k * 400) % 6000;
    // Runs from 18 to 57; the brush below takes the next number, so it goes up to 58.
    const auto colour = static_cast<uint16_t>(18 + (k + page) % 40);
    b << fltest::Shape(k % 2 == 0 ? 52 : 65, static_cast<uint8_t>(k % 3 == 0 ? 15 : 0),
                       {{x, y}, {x + 600, y}, {x + 600, y + 400}, {x, y + 400}}, fltest::Pen(1, static_cast<uint8_t>(k % 11), colour),
                       fltest::Brush(static_cast<uint16_t>(colour + 1), static_cast<uint8_t>(k % 16)));
    const fltest::PathSegment curve{4, true, Wave(12, x, y)};
    // One path on each page, at k = 5, has a line of 400 points where the others have 20, so long
    // point lists are read as well as short ones.
    b << fltest::Path({x, y}, {fltest::Line(Wave(k == 5 ? 400 : 20, x, y)), curve}, k % 4 == 0,
                      fltest::Pen(0, 0, colour));
    // Holds for k = 0, 5 and 10, which gives the numbers 0x100, 0x105 and 0x10A.
    if (k % 5 == 0) b << fltest::Override(static_cast<uint16_t>(0x100 + k), colour);
  }
  return b;
}

// A size of 0 gives exactly 50 pages. A larger size adds pages until it is reached, but never
// leaves fewer than 50.
Bytes Make(size_t bytes) {
  Bytes b = fltest::Header();
  b << fltest::SetupRecord(208, 0, 0, 11520, 8640) << fltest::Palette(1351);
  b << fltest::Master() << fltest::Shape(52, 0, {{0, 0}, {11520, 0}, {11520, 8640}, {0, 8640}});
  b << fltest::Master(1) << fltest::Path({100, 8000}, {fltest::Line({{11400, 8000}})});
  const size_t target = bytes == 0 ? 0 : bytes;
  // The size is tested only between pages, so the result can pass the target by up to a page and
  // the end record.
  for (int page = 0; page < 50 || b.size() < target; ++page) {
    b << fltest::Page(2, "Page " + std::to_string(page + 1), static_cast<uint32_t>(18 + page % 40)) << PageObjects(page);
  }
  b << fltest::End();
  return b;
}

// 50 pages of text blocks: a title and a bulleted outline of 40
// paragraphs on three levels, with styles, commands and numbers.
Bytes MakeText() {
  // The header, setup, palette and styles go in before the first page, and the end record follows
  // the last one.
  Bytes b = fltest::Header();
  b << fltest::SetupRecord(208, 0, 0, 11520, 8640) << fltest::Palette(1351);
  b << fltest::Styles({{1, "fs=480,fc=20,qm=2,"}, {2, "fs=320,fe=1,fn=Times New Roman,"}, {3, "fs=240,bz=40,"}});
  // One set of fields serves every title and outline; only the text changes between blocks.
  fltest::TextFields outline;
  outline.numbering = "nxxxx,r,1nxxxxyyyy2,r,2nxxxxyyyy3,r,3";
  for (int page = 0; page < 50; ++page) {
    b << fltest::Page(-1, "Text " + std::to_string(page + 1));
    b << fltest::TextBlock("<+fs=600+fe=32>Quarterly review, part " + std::to_string(page + 1) + "<=>", outline);
    std::string text;
    for (int i = 0; i < 40; ++i) {
      // Levels go 1, 2, 3 in turn. Point 3 begins with <Level1+bu=\218> and point 4 with
      // <Level2+bu=\5>: the first level keeps one bullet number, the others take 1 + i % 22.
      text += "<Level" + std::to_string(1 + i % 3) + "+bu=\\" + std::to_string(i % 3 == 0 ? 218 : 1 + i % 22) +
              ">Point " + std::to_string(i) + ": revenue and costs by region, compared with the plan<=>";
    }
    b << fltest::TextBlock(text, outline);
  }
  b << fltest::End();
  return b;
}

// A page for each chart kind (bars, lines, pies, markers, areas, combo,
// table, one pie), each of 26 series of 200 points with names, labels, an
// axis with grid lines and a legend.
Bytes MakeCharts() {
  Bytes b = fltest::Header();
  b << fltest::SetupRecord(208, 0, 0, 11520, 8640);
  std::vector<std::string> names, points;
  // The names run from Series A to Series Z, so 26 is as many as this letter arithmetic can give.
  for (int i = 0; i < 26; ++i) names.push_back(std::string("Series ") + static_cast<char>('A' + i));
  // Only the last digit of the number is used, so P0 to P9 repeat twenty times over the 200
  // points.
  for (int j = 0; j < 200; ++j) points.push_back(std::string("P") + static_cast<char>('0' + j % 10));
  constexpr uint8_t kKinds[] = {2, 5, 6, 7, 9, 10, 11, 13};
  for (uint8_t kind : kKinds) {
    b << fltest::Page(-1, "Chart") << fltest::ChartStart(kind, 500, 8000, 11000, 500);
    // The three option bits together make 0x106.
    b << fltest::Axis(0, 5000, 1000, 250) << fltest::AxisOptions((1u << 1) | (1u << 2) | (1u << 8));
    b << fltest::Strings(1025, names) << fltest::Strings(1537, points) << fltest::LegendItems(0);
    b << fltest::Words(1880, {1});
    // Series are numbered from 1 while the names are made from 0, so series 1 goes with Series A.
    // The count must stay equal to the number of names.
    for (uint16_t i = 1; i <= 26; ++i) {
      std::vector<double> v;
      // Values lie between 1 and 190, never zero or negative. As 37 and 190 share no factor, a
      // series passes through all 190 values before it repeats. Series 1 at j = 10 gives 381 % 190
      // + 1 = 2.
      for (int j = 0; j < 200; ++j) v.push_back(static_cast<double>((j * 37 + i * 11) % 190 + 1));
      b << fltest::Series(i, v);
    }
    b << fltest::ChartEnd();
  }
  b << fltest::End();
  return b;
}

// Each of the three documents is built when first asked for and then kept, so a filtered run makes
// only those it reads.
const Bytes& GeneratedCharts() {
  static const Bytes doc = MakeCharts();
  return doc;
}

const Bytes& GeneratedText() {
  static const Bytes doc = MakeText();
  return doc;
}

const Bytes& Generated() {
  // Size 0 selects the 50 pages of paths and shapes.
  static const Bytes doc = Make(0);
  return doc;
}

// The three readers differ only in the document and the file name they pass on; each keeps its own
// static plug-in handle.
void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FREELANCE_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1526, "bench.prz", mode);
}

void ReadText(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FREELANCE_PLUGIN);
  sfbench::ReadAll(state, plugin, GeneratedText(), 1526, "text.prz", mode);
}

void ReadCharts(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(FREELANCE_PLUGIN);
  sfbench::ReadAll(state, plugin, GeneratedCharts(), 1526, "charts.prz", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }
void BM_TextPluginAlone(benchmark::State& state) { ReadText(state, sf::host::OutputMode::NoOp); }
void BM_TextHostDecoding(benchmark::State& state) { ReadText(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextHostDecoding)->Unit(benchmark::kMicrosecond);
void BM_ChartsPluginAlone(benchmark::State& state) { ReadCharts(state, sf::host::OutputMode::NoOp); }
void BM_ChartsHostDecoding(benchmark::State& state) { ReadCharts(state, sf::host::OutputMode::Decode); }
BENCHMARK(BM_ChartsPluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartsHostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

// The generator handed over is Make, so a document written this way holds paths and shapes, not
// the text blocks or charts.
int main(int argc, char** argv) { return sfbench::Main(argc, argv, Make); }
