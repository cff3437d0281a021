// Generated presentation stores, built with the tests' store builder:
// "slides", 500 slides with a colour scheme each among four (the time to
// open the store and announce every slide); "drawing", 200 slides of 40
// shapes each (every geometric type, lines, arcs, a freeform of 60 points,
// rotated shapes, a group) and two text boxes with bullets and runs, over
// a master with a logo (the time to draw every slide).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "builder.hpp"
#include "draw_builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using ppttest::Bytes;

Bytes Slides500() {
  ppttest::PresentationSpec p = ppttest::Slides(500);
  p.schemes = {{7, {}}, {3, {}}, {11, {}}, {15, {}}};
  // The remainder is an index into the four schemes above; keep it equal to their number.
  for (size_t i = 0; i < p.slides.size(); ++i) p.slides[i].drawing.scheme = static_cast<uint16_t>(i % 4);
  return ppttest::Build(p);
}

Bytes Drawing200() {
  using namespace ppttest;
  PresentationSpec p = Slides(200);
  p.fonts = {FontRecord("Arial"), FontRecord("Times New Roman", 700)};
  // The rulers differ in their pairs: the second has two levels, the others one.
  p.rulers = {Ruler({{0, 0}}), Ruler({{200, 100}, {500, 400}}), Ruler({{0, 0}}), Ruler({{0, 0}}), Ruler({{50, 50}})};
  ShapeSpec logo;
  logo.w24 = 4095, logo.fill = 4;
  AddShapes(p.masterDrawing, {logo});
  for (size_t n = 0; n < p.slides.size(); ++n) {
    DrawingSpec& d = p.slides[n].drawing;
    d.flags = 1;
    std::vector<ShapeSpec> shapes;
    // 38 figures, to which the two text shapes below are added, make 40. The 38 are two full
    // rounds of the 19 cases in the switch, so each case comes twice on every slide.
    for (int i = 0; i < 38; ++i) {
      ShapeSpec s;
      // A grid of eight to a row, 700 apart and 600 wide, rows 800 apart and 500 high, so the
      // figures do not overlap. The last, i = 37, starts at 3600, 3300.
      s.L = static_cast<int16_t>(100 + (i % 8) * 700), s.T = static_cast<int16_t>(100 + (i / 8) * 800);
      s.R = static_cast<int16_t>(s.L + 600), s.B = static_cast<int16_t>(s.T + 500);
      s.fill = static_cast<uint16_t>(i % 6), s.style = static_cast<uint16_t>(i % 8), s.pattern = static_cast<uint8_t>(i);
      s.lineWidth = static_cast<uint8_t>(i % 11), s.fillColour = static_cast<uint8_t>(i % 8), s.w26 = 4000;
      switch (i % 19) {
        case 15: s.kind = kLine; break;
        // Replaces the 4000 set for every shape above; the first value is 1440 for i = 16 and 3150
        // for i = 35.
        case 16: s.kind = kArc, s.w24 = static_cast<uint16_t>(i * 90), s.w26 = 1440; break;
        case 17: s.kind = kFreeform; break;
        case 18: s.w24 = 4093, s.flags2 = 0x04; break;
        default: s.w24 = static_cast<uint16_t>(i % 19 < 15 ? i % 19 : 4093 + i % 3); break;
      }
      // Must follow the switch, as it adds to the type set there. The type keeps the low 12 bits
      // and 1 + i % 7 goes into the top four: i = 6 gives 0x7006. The arc at 16 and the freeform
      // at 36 also match the remainder, but the test of the kind leaves them out.
      if (i % 5 == 1 && s.kind == kGeometric) s.flags3 = 0x04, s.w24 = static_cast<uint16_t>(s.w24 | (1 + i % 7) << 12);
      shapes.push_back(s);
    }
    // Two shapes marked as text, one below the other, to go with the two blocks put in the text
    // store at the end of the loop. Keep the numbers equal.
    ShapeSpec text1, text2;
    text1.flags2 = text2.flags2 = 1;
    text1.T = 3600, text1.B = 3900, text2.T = 3950, text2.B = 4300;
    shapes.push_back(text1);
    shapes.push_back(text2);
    AddShapes(d, shapes);
    std::vector<std::pair<int16_t, int16_t>> points;
    // The points reach 590 across and stay under 300 down, inside the 600 by 300 box handed to
    // Polygon().
    for (int16_t k = 0; k < 60; ++k) points.push_back({static_cast<int16_t>(k * 10), static_cast<int16_t>((k * 37) % 300)});
    d.data = Polygon(points, true, 0, 0, 600, 300);
    d.data.insert(d.data.end(), d.data.begin(), d.data.end());
    d.records = RotationRecord(720);
    const Bytes r2 = RotationRecord(-360);
    d.records.insert(d.records.end(), r2.begin(), r2.end());
    // \r parts the paragraphs and \t the columns within them. On slide 1 the first paragraph is 26
    // characters and its \r, the 27 of the first paragraph run; rewording it means counting again.
    TextBlockSpec a{4, "Slide " + std::to_string(n + 1) + ": results by region\rNorth\tup\rSouth\tdown"};
    a.paragraphs = {ParaRun{27, 0x11, 3, 0x95, 0, 0, 0, 1, 10, 5}, ParaRun{0, 0x01, 0, 0x95, 0, 0, 1, 0, 10, 5}};
    a.characters = {CharRun{8, 1, 32, 0x02, 0, 1}, CharRun{0, 0, 24, 0, 0, 2}};
    TextBlockSpec b{4, "Figures in thousands; see the appendix for the method."};
    d.textStore = TextStore({a, b});
  }
  return ppttest::Build(p);
}

// Any kind but "drawing" gives the 500 slides.
Bytes Make(const std::string& kind) { return kind == "drawing" ? Drawing200() : Slides500(); }

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PPT_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1538, "bench.ppt", mode);
}

// Built on first use, apart from the drawing store below, so a filtered run pays only for the
// store it reads.
const Bytes& SlidesDoc() {
  static const Bytes doc = Slides500();
  return doc;
}

void BM_Slides500_PluginAlone(benchmark::State& state) { ReadAll(state, SlidesDoc(), sf::host::OutputMode::NoOp); }
void BM_Slides500_HostDecoding(benchmark::State& state) { ReadAll(state, SlidesDoc(), sf::host::OutputMode::Decode); }

const Bytes& DrawingDoc() {
  static const Bytes doc = Drawing200();
  return doc;
}

void BM_Drawing200_PluginAlone(benchmark::State& state) { ReadAll(state, DrawingDoc(), sf::host::OutputMode::NoOp); }
void BM_Drawing200_HostDecoding(benchmark::State& state) { ReadAll(state, DrawingDoc(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_Slides500_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Slides500_HostDecoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing200_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drawing200_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

// The kind given after --write FILE reaches Make(), so the file written has the same content as
// the one timed.
int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, Make); }
