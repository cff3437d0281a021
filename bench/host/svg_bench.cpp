// Vector sections written as SVG.
//
//   svg_bench                        a generated drawing of 100 000 objects
//                                    (lines, rectangles, ellipses, rounded
//                                    rectangles, polygons, Beziers, arcs,
//                                    pies, text, painted groups) with pen
//                                    and brush changes: the calls handed to
//                                    the SVG sink alone and the document
//                                    written
//   svg_bench --write-script FILE    writes that drawing as a script of
//                                    the scripted plug-in, for
//                                    `sfview --plugin fltscript.so
//                                    --image-out DIR FILE` (whose time is
//                                    mostly the scripted plug-in's: it
//                                    gives every pointer a fresh 64 KiB
//                                    buffer)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sf/host/svg.hpp"

using namespace sf::host;

namespace {

// Counts turns of the loop in Drawing(), not calls. Ten turns make 18 draw calls, as the two poly
// shapes take three each and the group five; with 14286 pen changes, 20000 brush changes and the
// header that is 214287 ops.
constexpr int kObjects = 100000;

// One call in neutral form: args are pushed, or printed, in order, and words become the bytes of
// its record or data.
struct Op {
  uint16_t id;
  std::vector<int64_t> args;
  std::vector<uint16_t> words;  // the data, as words
};

// The drawing, as calls: one source for the sink run and the script.
std::vector<Op> Drawing() {
  std::vector<Op> ops;
  // Has to stay the first op, because Script() writes its "read" line after the first op only.
  ops.push_back({SO_DEFINEVECTOR, {}, {20, 0, 0, 20000, 15000, 1440, 1440, 1, 0xFFFF, 0x00FF}});
  uint32_t seed = 1;
  // Gives 0 to range - 1 from the upper half of a linear congruential state; range must not be 0.
  // The fixed seed makes the drawing the same on every run, so timings compare and the script
  // matches the sink run.
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16_t>((seed >> 16) % static_cast<uint32_t>(range));
  };
  // The second argument is the data length in bytes: {x, y, X, Y} gives 8. It is computed before
  // words is moved from, as a braced list is evaluated left to right.
  const auto object = [&ops](uint16_t code, std::vector<uint16_t> words) {
    ops.push_back({SO_DRAWOBJECT, {code, static_cast<int64_t>(words.size() * 2)}, std::move(words)});
  };
  for (int i = 0; i < kObjects; ++i) {
    if (i % 7 == 0) {
      const uint32_t colour = next(0xFFFF) | (uint32_t{next(0xFF)} << 16);
      // The 10 is the byte length of the five words and must change with them. The colour goes low
      // word first: 0x123456 becomes 0x3456, 0x0012.
      ops.push_back({SO_SETDRAWATTR, {SO_DRAWATTR_PEN, 10},
                     {static_cast<uint16_t>(i % 5), next(30), 0, static_cast<uint16_t>(colour), static_cast<uint16_t>(colour >> 16)}});
    }
    // Multiples of 5 end in 0 or 5, so a new brush comes just before a line or a Bezier and lasts
    // for the four objects after it.
    if (i % 5 == 0) {
      ops.push_back({SO_SETDRAWATTR, {SO_DRAWATTR_BRUSH, 8}, {static_cast<uint16_t>(i % 3), next(0xFFFF), next(0xFF), next(6)}});
    }
    // Sizes run from 20 to 919, so the far corner is at most 18999 + 919 = 19918 across and 13999
    // + 919 = 14918 down, within the header's 20000 and 15000. The minimum of 20 also keeps
    // next(w) and next(h) from dividing by zero.
    const uint16_t x = next(19000), y = next(14000), w = static_cast<uint16_t>(next(900) + 20),
                   h = static_cast<uint16_t>(next(900) + 20);
    const auto X = static_cast<uint16_t>(x + w), Y = static_cast<uint16_t>(y + h);
    switch (i % 10) {
      case 0: object(SO_OBJ_LINE, {x, y, X, Y}); break;
      case 1: object(SO_OBJ_RECTANGLE, {x, y, X, Y}); break;
      case 2: object(SO_OBJ_ELLIPSE, {x, y, X, Y}); break;
      case 3: object(SO_OBJ_ROUNDRECT, {x, y, X, Y, 60, 40}); break;
      case 4: {
        // The 12 announces the number of points and must equal the count of the loop below, which
        // adds two words for each.
        object(SO_OBJ_POLYSTART, {SO_POLY_GON, 12});
        std::vector<uint16_t> points;
        for (int k = 0; k < 12; ++k) {
          points.push_back(static_cast<uint16_t>(x + next(w)));
          points.push_back(static_cast<uint16_t>(y + next(h)));
        }
        object(SO_OBJ_POINTS, points);
        object(SO_OBJ_POLYDONE, {});
        break;
      }
      case 5: {
        // Seven points make a start and two cubic segments of three points each: 1 + 2 * 3.
        object(SO_OBJ_POLYSTART, {SO_POLY_BEZIER, 7});
        std::vector<uint16_t> points;
        for (int k = 0; k < 7; ++k) {
          points.push_back(static_cast<uint16_t>(x + next(w)));
          points.push_back(static_cast<uint16_t>(y + next(h)));
        }
        object(SO_OBJ_POINTS, points);
        object(SO_OBJ_POLYDONE, {});
        break;
      }
      case 6: object(SO_OBJ_ARC, {x, y, X, Y, X, y, x, Y}); break;
      case 7: object(SO_OBJ_PIEANGLES, {x, y, X, Y, next(3600), next(3600)}); break;
      // The 12 matches the bytes of text in the six words after it.
      case 8: object(SO_OBJ_TEXTAT, {x, y, 24, 12, 0x6548, 0x6C6C, 0x206F, 0x6F77, 0x6C72, 0x2164}); break;
      default:
        object(SO_OBJ_GROUPSTART, {12, x, y, X, Y, 0});
        object(SO_OBJ_RECTANGLE, {x, y, X, Y});
        // Inset by a quarter on each side: x = 100 and w = 80 give 120 to 160.
        object(SO_OBJ_RECTANGLE, {static_cast<uint16_t>(x + w / 4), static_cast<uint16_t>(y + h / 4),
                                  static_cast<uint16_t>(X - w / 4), static_cast<uint16_t>(Y - h / 4)});
        object(SO_OBJ_GROUPDONE, {});
        object(SO_OBJ_GROUPPAINT, {3});
        break;
    }
  }
  return ops;
}

const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = Drawing();
  return ops;
}

// Writes one line per op: name, arguments, then the words as "{w:1 w:2}", or "null" when there are
// none.
std::string Script() {
  std::string s = "section\nSOSETSECTIONTYPE 6\n";
  bool header = true;
  for (const Op& op : Ops()) {
    // Knows the three ids that Drawing() uses; a new kind of op needs its own name here, or it is
    // written as SOSETDRAWATTR.
    s += op.id == SO_DEFINEVECTOR ? "SODEFINEVECTOR" : op.id == SO_DRAWOBJECT ? "SODRAWOBJECT" : "SOSETDRAWATTR";
    for (int64_t a : op.args) {
      s += ' ';
      s += std::to_string(a);
    }
    if (op.words.empty()) {
      s += " null\n";
    } else {
      s += " {";
      for (size_t k = 0; k < op.words.size(); ++k) {
        if (k) s += ' ';
        s += "w:";
        s += std::to_string(op.words[k]);
      }
      s += "}\n";
    }
    if (header) s += "read\n";
    header = false;
  }
  return s + "SOBREAK 2 0\n";
}

void BM_SinkWritesSvg(benchmark::State& state) {
  const auto& ops = Ops();
  // Converted ahead of the loop, so the timing leaves out the copying. The words keep the
  // machine's byte order.
  std::vector<std::vector<uint8_t>> data;
  for (const Op& op : ops) {
    std::vector<uint8_t> bytes(op.words.size() * 2);
    if (!bytes.empty()) std::memcpy(bytes.data(), op.words.data(), bytes.size());
    data.push_back(std::move(bytes));
  }
  const std::filesystem::path to = std::filesystem::temp_directory_path() / "svg-bench.svg";
  size_t written = 0;
  for (auto _ : state) {
    // Runs inside the timed loop, so writing the file is part of the result. Each iteration
    // overwrites the same file, and written holds the size of the last one, not a sum.
    SvgSink sink([&](SectionDrawing&& d) {
      std::FILE* f = std::fopen(to.c_str(), "wb");
      if (f) {
        written = std::fwrite(d.svg.data(), 1, d.svg.size(), f);
        std::fclose(f);
      }
    });
    for (size_t i = 0; i < ops.size(); ++i) {
      Call call;
      call.id = ops[i].id;
      for (int64_t a : ops[i].args) call.Push(a);
      // The header travels in record, every other op in data, as the split in the plug-in calls
      // requires.
      if (call.id == SO_DEFINEVECTOR) call.record = data[i];
      else call.data = data[i];
      sink.OnCall(call);
    }
    Call end;
    end.id = SO_BREAK;
    end.Push(SO_BREAK_EOF);
    end.Push(0);
    sink.OnCall(end);
  }
  std::filesystem::remove(to);
  state.counters["svg_MB"] = static_cast<double>(written) / 1e6;
  state.counters["objects"] = kObjects;
}

BENCHMARK(BM_SinkWritesSvg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-script") == 0) {
    std::ofstream(argv[2], std::ios::binary) << Script();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
