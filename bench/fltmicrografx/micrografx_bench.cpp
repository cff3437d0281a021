// A generated level-2 (run-length coded) Micrografx drawing of 100 000
// records: a font table, then lines, rectangles, ellipses, polylines of 40
// points, polygons in compound groups of three members, transformed
// groups, text objects with their characters and text styles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// Low byte first; bits above the sixteenth are dropped, and a negative value comes out in two's
// complement.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Contents coded as the format's level 2 does: runs of four or more equal
// bytes, and every 255, as 255, count, value.
void Emit(Bytes& b, uint8_t type, const Bytes& body, uint32_t* records) {
  // The size is that of the body before coding, in one byte, or as 255 and a 16-bit word from 255
  // bytes up. Size and type are themselves not run-length coded.
  if (body.size() < 255) {
    b.push_back(static_cast<uint8_t>(body.size()));
  } else {
    b.push_back(255);
    Put16(b, static_cast<int>(body.size()));
  }
  b.push_back(type);
  for (size_t i = 0; i < body.size();) {
    // A run stops at 255 because its count is one byte: 300 equal bytes become runs of 255 and 45.
    size_t n = 1;
    while (i + n < body.size() && body[i + n] == body[i] && n < 255) ++n;
    // A coded run takes three bytes, so shorter repeats are copied as they are. A 255 must be
    // coded even when alone, since it marks a run: 5 5 5 5 255 7 7 becomes 255 4 5, 255 1 255, 7
    // 7.
    if (n >= 4 || body[i] == 255) {
      b.insert(b.end(), {255, static_cast<uint8_t>(n), body[i]});
    } else {
      b.insert(b.end(), body.begin() + static_cast<ptrdiff_t>(i), body.begin() + static_cast<ptrdiff_t>(i + n));
    }
    i += n;
  }
  ++*records;
}

Bytes Of(std::initializer_list<int> words) {
  Bytes b;
  for (int v : words) Put16(b, v);
  return b;
}

// The 34-byte common part, the 21-byte kind part, the 13-byte extension.
Bytes Object(uint8_t kind, uint8_t style, int x, int y, const Bytes& part, uint32_t i) {
  Bytes b = {kind, style};
  const Bytes common = Of({0, 0, x, y, x + 600, y + 400, static_cast<int>(i % 4) * 450, 0, 0});
  b.insert(b.end(), common.begin(), common.end());
  b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), 0, 0});
  // The fields so far take 24 bytes; zeros fill the common part up to 34.
  b.resize(34, 0);
  Bytes p = part;
  // Pads the kind part to its fixed size, and would cut a longer one; the longest passed in, that
  // of the text objects, has 18 bytes.
  p.resize(21, 0);
  b.insert(b.end(), p.begin(), p.end());
  const Bytes extension = Of({0, 0, 2 + static_cast<int>(i % 3), 0, 0, 0, 0});
  // Seven words make 14 bytes and the last is left out, so every object body has 34 + 21 + 13 = 68
  // bytes.
  b.insert(b.end(), extension.begin(), extension.begin() + 13);
  return b;
}

Bytes Fill(uint32_t i) { return {static_cast<uint8_t>(0x20 + (i % 3) * 0x50), static_cast<uint8_t>(i), 0x80, 0x40, 0}; }

Bytes Make(size_t records) {
  // Written directly and not through Emit, so n does not count these bytes.
  Bytes b = {1, 255, 2, 0, 0, 0, 0, 0, 0};
  uint32_t n = 0;
  Emit(b, 33, Of({5}), &n);
  for (int f = 0; f < 4; ++f) {
    Bytes entry = {static_cast<uint8_t>(f + 1)};
    const Bytes words = Of({100 + 20 * f, 0, 0, 0, 400});
    entry.insert(entry.end(), words.begin(), words.end());
    entry.insert(entry.end(), {0, 0, 0, 0, 0, 0, 1, 0});
    const std::string face = f % 2 == 0 ? "Times New Roman" : "Arial";
    entry.insert(entry.end(), face.begin(), face.end());
    // The fields before the face name take 19 bytes, which leaves 32 for the name and its zero
    // padding.
    entry.resize(51, 0);
    Emit(b, 21, entry, &n);
  }
  // The limit is on records, not on turns: eight turns emit 17 records. It is checked only between
  // turns, so a group is never cut off from its members. For 100000, the loop stops at exactly
  // that number and the closing record makes one more.
  for (uint32_t i = 0; n < records; ++i) {
    const int x = static_cast<int>((i * 37) % 3000);
    const int y = static_cast<int>((i * 53) % 4500);
    switch (i % 8) {
      case 0: Emit(b, 7, Object(6, 0, x, y, Of({x + 300, y + 200, x, y}), i), &n); break;
      case 1: {
        Bytes part = Fill(i);
        const Bytes rect = Of({x, y, x + 500, y + 300, 60});
        part.insert(part.end(), rect.begin(), rect.end());
        Emit(b, 7, Object(static_cast<uint8_t>(i % 16 == 1 ? 11 : 10), 1, x, y, part, i), &n);
        break;
      }
      case 2: {
        Bytes part = Fill(i);
        const Bytes rect = Of({x, y, x + 400, y + 400});
        part.insert(part.end(), rect.begin(), rect.end());
        Emit(b, 7, Object(3, 2, x, y, part, i), &n);
        break;
      }
      case 3: {
        Bytes part = Fill(i);
        // The count must agree with the 40 points in the record that follows the object.
        const Bytes count = Of({0, 40});
        part.insert(part.end(), count.begin(), count.end());
        Emit(b, 7, Object(8, 0, x, y, part, i), &n);
        Bytes points;
        for (int k = 0; k < 40; ++k) {
          Put16(points, x + k * 20);
          Put16(points, y + (k % 2) * 90);
        }
        Emit(b, 6, points, &n);
        break;
      }
      case 4: {
        // A compound group of three polygons.
        Bytes group = Fill(i);
        // The 3 is the number of member objects; the loop below must write as many, each followed
        // by its own record of four points.
        group.insert(group.end(), {0, 0, 0, 0, 3, 0});
        Emit(b, 7, Object(17, 0, x, y, group, i), &n);
        for (int k = 0; k < 3; ++k) {
          Bytes part = Fill(i + static_cast<uint32_t>(k));
          part.insert(part.end(), {0, 0, 4, 0});
          Emit(b, 7, Object(1, 0, x, y, part, i), &n);
          Emit(b, 6, Of({x, y, x + 100 * (k + 1), y, x + 100 * (k + 1), y + 100, x, y + 100}), &n);
        }
        break;
      }
      case 5: {
        // A transformed group of one line.
        Emit(b, 7, Object(2, 0, x, y, {0, 0, 0, 0, 1, 0}, i), &n);
        Emit(b, 7, Object(6, 1, x, y, Of({x + 100, y + 100, x, y}), i), &n);
        break;
      }
      case 6: {
        const std::string text = "Quarterly figures, region " + std::to_string(i);
        Bytes part = Of({0});
        // Here i % 8 is 6, so i % 4 is 2 and each text object gets 3, the number the third font
        // entry starts with.
        part.push_back(static_cast<uint8_t>(1 + i % 4));
        // The first word is the length of the characters, which follow in a record of their own.
        const Bytes rest = Of({static_cast<int>(text.size()), 120, 0, 0, x, y, 0});
        part.insert(part.end(), rest.begin(), rest.end());
        part.push_back(static_cast<uint8_t>(i % 3));
        Emit(b, 7, Object(5, 0, x, y, part, i), &n);
        Emit(b, 8, Bytes(text.begin(), text.end()), &n);
        break;
      }
      default: {
        Bytes style = {0, static_cast<uint8_t>((i % 3) * 8), 0, 0, 0, 0, static_cast<uint8_t>(1 + i % 4),
                       static_cast<uint8_t>(i % 16)};
        const Bytes rest = Of({0, 140, 0});
        style.insert(style.end(), rest.begin(), rest.end());
        Emit(b, 31, style, &n);
        break;
      }
    }
  }
  // An empty body leaves just two bytes, the size 0 and the type.
  Emit(b, 254, {}, &n);
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(100000);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(MICROGRAFX_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1517, "bench.drw", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

// The size asked for is ignored: --write gives the same drawing as the one measured.
int main(int argc, char** argv) { return sfbench::Main(argc, argv, [](size_t) { return Make(100000); }); }
