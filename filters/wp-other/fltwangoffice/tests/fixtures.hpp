// Wang IWP documents for the tests, the fixtures (stored in fixtures/ by
// fltwangoffice_fixtures; a test checks that they are the same) and the
// benchmark: block 0 with the block list at 256, then each chain's text
// through linked 1024-byte blocks, its end mark 31, 255 and its runs (last
// first).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace wangtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Attribute codes: 18 x bold + 3 x position (1 raised, 2 lowered) + line
// (1 underline, 2 double).
constexpr uint8_t Code(bool bold, int position, int line) {
  return static_cast<uint8_t>(18 * (bold ? 1 : 0) + 3 * position + line);
}

struct Run {
  uint8_t count, code;
};

struct Chain {
  std::string text;       // up to its end mark
  std::vector<Run> runs;  // in text order (written last first)
  bool markInNewBlock = false;  // the end mark and runs begin a block of their own
};

class Builder {
 public:
  Builder() : blocks_(1) {}

  size_t Add(const Chain& c) {
    const size_t first = New();
    size_t cur = first, at = 0;
    auto put = [&](uint8_t b) {
      if (at == 1022) {
        const size_t next = New();
        Link(cur, static_cast<int16_t>(next));
        cur = next;
        at = 0;
      }
      blocks_[cur][at++] = b;
    };
    for (char ch : c.text) put(static_cast<uint8_t>(ch));
    std::vector<uint8_t> tail = {31, 255};
    for (auto it = c.runs.rbegin(); it != c.runs.rend(); ++it) {
      tail.push_back(it->count);
      tail.push_back(it->code);
    }
    tail.push_back(0);
    tail.push_back(255);
    if (c.markInNewBlock || at + tail.size() > 1022) {
      const size_t next = New();
      Link(cur, static_cast<int16_t>(next));
      cur = next;
      at = 0;
    }
    for (uint8_t b : tail) blocks_[cur][at++] = b;
    Link(cur, -1);
    return first;
  }

  // A chain whose last link goes back to its first block.
  size_t AddCycle(const std::string& text) {
    const size_t first = Add({text, {}});
    const size_t second = New();
    Link(first, static_cast<int16_t>(second));
    Link(second, static_cast<int16_t>(first));
    return first;
  }

  Bytes Build(const std::vector<size_t>& chains, int count = -1) {
    auto& b0 = blocks_[0];
    const auto word = [&b0](size_t at, int v) {
      b0[at] = static_cast<uint8_t>(v & 0xFF);
      b0[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    word(256, count < 0 ? static_cast<int>(chains.size()) : count);
    for (size_t i = 0; i < chains.size() && i < 2; ++i) word(260 + 2 * i, static_cast<int>(chains[i]));
    size_t at = 266;
    for (size_t i = 2; i < chains.size(); ++i, at += 2) word(at, static_cast<int>(chains[i]));
    word(at, -1);
    Bytes out;
    for (const auto& b : blocks_) out.insert(out.end(), b.begin(), b.end());
    return out;
  }

 private:
  size_t New() {
    blocks_.push_back({});
    return blocks_.size() - 1;
  }
  void Link(size_t block, int16_t to) {
    blocks_[block][1022] = static_cast<uint8_t>(static_cast<uint16_t>(to) & 0xFF);
    blocks_[block][1023] = static_cast<uint8_t>(static_cast<uint16_t>(to) >> 8);
  }
  std::vector<std::array<uint8_t, 1024>> blocks_;
};

inline std::string Format(char spacing, const std::string& marks) {
  std::string r(1, '\x86');
  r += spacing;
  r += marks;
  r += '\x83';
  return r;
}

// Paragraphs, a format line with stops, tabs, indents by stops, centring,
// decimal tabs, spaces and hard spaces, runs of every kind.
inline Chain Letter() {
  Chain c;
  c.text = Format('2', "     \x82     \x82          \x82     ") + "Dear reader,\x83" +
           "\x81" "A centred line\x83" "\x84" "Indented by the first stop\x83" +
           "Col\x82" "one\x85" "1.5\x85" "22.25\x83" "a\x88" "b\x89" "c\x8A" "d\xAB" "e\x1F" "x, after a lone 31";
  c.runs = {{5, Code(false, 0, 0)}, {8, Code(true, 0, 0)}, {6, Code(false, 0, 1)}, {10, Code(false, 1, 0)},
            {7, Code(true, 2, 1)},  {7, Code(true, 2, 2)}, {4, 12},               {200, Code(false, 0, 2)}};
  return c;
}

// More than 100 runs, read back across windows.
inline Chain ManyRuns() {
  Chain c;
  for (int i = 0; i < 260; ++i) {
    c.text += 'w';
    c.text += std::to_string(i);
    c.text += i % 9 == 8 ? '\x83' : ' ';
  }
  for (int i = 0; i < 250; ++i) c.runs.push_back({static_cast<uint8_t>(3 + i % 4), static_cast<uint8_t>((i * 7) % 27)});
  c.markInNewBlock = true;
  return c;
}

inline Bytes LetterDocument() {
  Builder b;
  const size_t one = b.Add(Letter());
  const size_t two = b.Add({"Second page.\x83Its end.", {{30, Code(true, 0, 0)}}, true});
  return b.Build({one, two});
}

inline Bytes ManyRunsDocument() {
  Builder b;
  const size_t one = b.Add(ManyRuns());
  return b.Build({one});
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.iwp", LetterDocument()}, {"runs.iwp", ManyRunsDocument()}};
}

}  // namespace wangtest
