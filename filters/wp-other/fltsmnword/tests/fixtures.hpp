// Samna documents for the tests, the fixtures (stored in fixtures/ by
// fltsmnword_fixtures; a test checks that they are the same) and the
// benchmark: a stream of 0xF5 records laid out in 512-byte blocks whose
// order index blocks give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wpother/builders.hpp"

namespace smntest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Character codes with a meaning.
inline constexpr uint8_t kParagraph = 17, kTab = 26, kPageNumber = 35, kHardSpace = 249, kJoin = 196,
                         kLead = 175, kLeadToo = 250, kWide = 208;
// Attribute bits.
inline constexpr uint8_t kHidden = 0x01, kBold = 0x40, kUnderline = 0x20, kDouble = 0x10, kSuper = 0x08,
                         kSub = 0x04;

// One character and its attribute byte.
using Cell = std::pair<uint8_t, uint8_t>;
using Cells = std::vector<Cell>;

inline Cells Text(std::string_view s, uint8_t attr = 0) {
  Cells c;
  for (char ch : s) c.emplace_back(static_cast<uint8_t>(ch), attr);
  return c;
}
inline Cells operator+(Cells a, const Cells& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Cells Code(uint8_t c, uint8_t attr = 0) { return {{c, attr}}; }

// One ruler definition: margins, then pairs (kind, column): tab stops,
// kind 'N' a decimal one; an 'L' or 'R' among them comes after the first
// and counts for nothing.
struct RulerDef {
  uint8_t left = 0;
  uint8_t right = 75;
  std::vector<std::pair<uint8_t, uint8_t>> tabs;
};

// The record stream.
class Records {
 public:
  // The start of the text (type 254) with `skip` bytes.
  Records& Start(size_t skip = 2) { return Record(254, Bytes(skip, 0)); }
  Records& End() { return Raw({0xF5, 0xFF}); }
  // A record of any type with its body.
  Records& Record(uint8_t type, const Bytes& body) {
    Raw({0xF5, type, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)});
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  Records& Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  // Rulers: the map (ruler number n gives slot map[n-1]) and the
  // definitions of slots 1 on (an empty one defines nothing).
  Records& Rulers(const std::vector<uint8_t>& map, const std::vector<RulerDef>& defs) {
    Bytes body(60, 0);
    for (size_t i = 0; i < map.size() && i < 60; ++i) body[i] = map[i];
    body.resize(60 + 96, 0);
    for (const RulerDef& d : defs) {
      std::vector<std::pair<uint8_t, uint8_t>> pairs{{'L', d.left}, {'R', d.right}};
      pairs.insert(pairs.end(), d.tabs.begin(), d.tabs.end());
      const size_t words = 6 + pairs.size();
      Word(body, static_cast<uint16_t>(words));
      body.resize(body.size() + 12, 0);
      for (const auto& [k, c] : pairs) {
        body.push_back(k);
        body.push_back(c);
      }
    }
    return Record(3, body);
  }
  // A line of characters each with its attribute byte (mode 0).
  Records& Line(uint8_t ruler, const Cells& cells) {
    Bytes body = LineHead(ruler, 0);
    for (const auto& [c, a] : cells) {
      body.push_back(c);
      body.push_back(a);
    }
    body.resize(16 + 2 * cells.size(), 0);  // q / 2 - 8 characters
    return Record(1, body);
  }
  // A line of characters and attribute runs (attribute, length).
  Records& RunLine(uint8_t ruler, std::string_view chars, const std::vector<std::pair<uint8_t, uint8_t>>& runs) {
    Bytes body = LineHead(ruler, 1);
    Word(body, static_cast<uint16_t>(chars.size()));
    for (char c : chars) body.push_back(static_cast<uint8_t>(c));
    for (const auto& [a, n] : runs) {
      body.push_back(a);
      body.push_back(n);
    }
    return Record(1, body);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  static void Word(Bytes& b, uint16_t w) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
  }
  static Bytes LineHead(uint8_t ruler, uint8_t mode) {
    Bytes b{ruler};
    b.resize(8, 0);
    b.push_back(mode);
    return b;
  }
  Bytes bytes_;
};

// How the stream is laid out in blocks.
struct Layout {
  // Blocks each index block lists (the last one takes the rest); index
  // block k is block k x 254, its blocks follow it.
  std::vector<size_t> perIndex;
  // The blocks of an index block in reverse file order (the list, not the
  // file, gives the order).
  bool reverse = true;
  // The list's entries at its end, 0 and -1 before them.
  bool atEnd = false;
  // The second header word of each index block (default: 1 but the last).
  std::vector<int16_t> links;
};

inline Bytes Lay(const Bytes& stream, const Layout& layout = {}) {
  constexpr size_t kBlock = 512, kEntries = 253, kSpan = 254;
  const size_t blocks = (stream.size() + kBlock - 1) / kBlock;
  std::vector<size_t> per = layout.perIndex;
  size_t listed = 0;
  for (size_t& n : per) listed += n;
  for (size_t rest = blocks - std::min(listed, blocks); rest > 0 || per.empty();) {
    per.push_back(std::min(rest, kEntries));
    rest -= per.back();
  }
  Bytes file;
  size_t next = 0;  // the next block of the stream
  for (size_t k = 0; k < per.size(); ++k) {
    const size_t n = std::min<size_t>(per[k], kEntries);
    const size_t base = k * kSpan;
    file.resize((base + n + 1) * kBlock, 0);
    uint8_t* index = file.data() + base * kBlock;
    const int16_t link = k < layout.links.size() ? layout.links[k] : (k + 1 < per.size() ? 1 : 0);
    const auto put = [index](size_t at, int16_t w) {
      index[2 * at] = static_cast<uint8_t>(w);
      index[2 * at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8);
    };
    put(0, 1);
    put(1, link);
    const size_t first = layout.atEnd ? kEntries - n : 0;
    for (size_t e = 0; e < first; ++e) put(3 + e, e % 2 == 0 ? int16_t{0} : int16_t{-1});
    for (size_t j = 0; j < n; ++j) {
      const size_t block = base + 1 + (layout.reverse ? n - 1 - j : j);
      put(3 + first + j, static_cast<int16_t>(block));
      for (size_t b = 0; b < kBlock && next * kBlock + b < stream.size(); ++b) {
        file[block * kBlock + b] = stream[next * kBlock + b];
      }
      ++next;
    }
  }
  return file;
}

// Every kind of line and character: rulers with tab stops and margins,
// attributes in both line modes, paragraph ends, joined lines, leading
// blanks, specials.
inline Records LetterRecords() {
  Records r;
  r.Record(1, Bytes(20, 'x'));  // a line record before the text: not text
  r.Start();
  r.Rulers({1, 2, 0}, {{0, 70, {{'L', 5}, {'N', 40}}}, {10, 60, {{'T', 15}}}});
  r.Line(1, Text("Dear reader,") + Code(kParagraph));
  r.Line(1, Text("This is ") + Text("bold", kBold) + Text(" and ") + Text("under", kUnderline) + Text(" and"));
  r.Line(1, Text("double", kDouble) + Text(" with ") + Text("2", kSuper) + Text(" and ") + Text("i", kSub) +
                Text(" shown.") + Code(kParagraph));
  r.Line(2, Code(kLead) + Code(kLead) + Text("Indented by two in the ruler of ten; a hyphen") + Code(kJoin));
  r.Line(2, Code(kLeadToo) + Text("ated word and a tab") + Code(kTab) + Text("then.") + Code(kParagraph));
  r.Line(3, Text("Ruler 3 maps to nothing: page ") + Code(kPageNumber) + Text(",") + Code(kHardSpace) +
                Text("hard, ") + Text("gone", kHidden) + Code('!', kHidden | kBold) + Code(27) + Code(159) +
                Text(" end.") + Code(kParagraph));
  r.RunLine(1, "Runs: bold, plain", {{kBold, 10}, {0, 7}});
  r.RunLine(1, "under then.\x11", {{kUnderline, 5}, {0, 7}});
  r.Line(1, Text("wide") + Code(kWide) + Code(kWide) + Text("r.") + Code(kParagraph) + Text("cut off here"));
  r.Record(7, Bytes{1, 2, 3});
  r.Line(1, Text("Last paragraph ") + Code(kParagraph) + Text("and one more."));
  r.End();
  r.Line(1, Text("after the end"));
  return r;
}

// Many paragraphs over blocks of two index blocks, with a second ruler
// record half way.
inline Records LongRecords(int paragraphs) {
  Records r;
  r.Start();
  r.Rulers({1, 2}, {{0, 70, {{'L', 8}, {'L', 16}}}, {4, 66, {{'N', 30}}}});
  for (int p = 0; p < paragraphs; ++p) {
    if (p == paragraphs / 2) r.Rulers({2, 1}, {{6, 64, {{'L', 12}}}, {2, 72, {{'N', 20}, {'L', 50}}}});
    const std::string n = std::to_string(p);
    r.Line(static_cast<uint8_t>(1 + p % 2), Text("Paragraph " + n + " has ") + Text("bold", kBold) + Text(" words"));
    r.Line(static_cast<uint8_t>(1 + p % 2), Text("and a second line") + Code(kTab) + Text(n) + Code(kParagraph));
  }
  r.End();
  return r;
}

inline Bytes Letter() { return Lay(LetterRecords().bytes()); }
// The place needs the second index block: index block 0 lists 2 blocks at
// the end of its list.
inline Bytes Chain() {
  Layout l;
  l.perIndex = {2};
  l.atEnd = true;
  return Lay(LongRecords(60).bytes(), l);
}

inline std::vector<Fixture> Fixtures() { return {{"letter.sam", Letter()}, {"chain.sam", Chain()}}; }

}  // namespace smntest
