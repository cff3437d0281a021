// MacWrite II documents for the tests, the fixtures (stored in fixtures/ by
// fltmacwrite2_fixtures; a test checks that they are the same) and the
// benchmark: the header, the chained tables laid out in 256-byte blocks
// with their links (and a run of contiguous blocks), the text-table block
// and the text blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace mw2test {

using wpother::build::Bytes;
using wpother::build::Fixture;

struct Format {
  uint16_t font = 3, size = 24, style = 0;
};

struct StyleTab {
  uint8_t kind = 0, leader = 0;
  int32_t position = -1;  // 16.16 layout units; -1 none
  uint8_t decimal = '.';
};

struct Style {
  uint16_t align = 0;
  int32_t left = 0, first = 0, right = 0;
  int32_t line = 0, before = 0, after = 0;
  int32_t lineUnit = 99, beforeUnit = 99, afterUnit = 99;
  std::vector<StyleTab> tabs;
};

struct Run {
  uint16_t index;
  uint32_t count;
};

inline constexpr int32_t kOne = 65536;  // 1.0 in 16.16

struct Spec {
  bool macBinary = false;
  uint16_t resolution = 72;
  uint16_t columns = 1;
  int32_t pageWidth = 612 * kOne, leftMargin = 72 * kOne, rightMargin = 72 * kOne, columnSpace = 18 * kOne;
  std::vector<Format> formats{Format{}};
  std::vector<Style> styles{Style{}};
  std::string text;
  std::vector<Run> formatRuns, paraRuns;
  size_t textBlockBytes = 200;  // text bytes a text block holds
  bool runOfBlocks = true;      // the chained tables pass a run of contiguous blocks
  bool firstTable = true;       // the skipped first table has an entry
  size_t pageRecordGroups = 1;  // repetitions before a page record's marker 2
  int32_t textLengthExtra = 0;  // added to the text length the tables give
};

class BlockFile {
 public:
  BlockFile() : blocks_(2, std::array<uint8_t, 256>{}) {}

  size_t Count() const { return blocks_.size(); }
  size_t New() {
    blocks_.push_back({});
    return blocks_.size();
  }
  std::array<uint8_t, 256>& At(size_t block) { return blocks_[block - 1]; }

  // Lays bytes through the chain from `block` at `counter`: a link at 254
  // to the next block allocated; the first link after `runAfter` bytes (0:
  // none) starts a run of `runLength` contiguous blocks.
  void Chain(const Bytes& data, size_t block, size_t counter, size_t runAfter = 0, uint16_t runLength = 3) {
    size_t cur = block, runLeft = 0;
    bool runDone = runAfter == 0;
    for (size_t i = 0; i < data.size(); ++i) {
      if (counter == 254 && runLeft == 0) {
        const size_t next = New();
        const bool run = !runDone && i >= runAfter;
        const auto link = static_cast<uint16_t>(run ? -static_cast<int>(next) : static_cast<int>(next));
        At(cur)[254] = static_cast<uint8_t>(link >> 8);
        At(cur)[255] = static_cast<uint8_t>(link);
        cur = next;
        counter = 0;
        if (run) {
          At(cur)[0] = static_cast<uint8_t>(runLength >> 8);
          At(cur)[1] = static_cast<uint8_t>(runLength);
          counter = 2;
          runLeft = runLength - 1u;
          runDone = true;
        }
      } else if (counter == 256) {
        --runLeft;
        cur = New();
        counter = 0;
      }
      At(cur)[counter++] = data[i];
    }
  }

  Bytes Bytes_() const {
    Bytes out;
    for (const auto& b : blocks_) out.insert(out.end(), b.begin(), b.end());
    return out;
  }

 private:
  std::vector<std::array<uint8_t, 256>> blocks_;
};

class Out {
 public:
  Out& Byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  Out& Word(uint16_t w) { return Byte(static_cast<uint8_t>(w >> 8)).Byte(static_cast<uint8_t>(w)); }
  Out& Long(uint32_t v) { return Word(static_cast<uint16_t>(v >> 16)).Word(static_cast<uint16_t>(v)); }
  Out& Fill(size_t n, uint8_t b = 0) {
    bytes.insert(bytes.end(), n, b);
    return *this;
  }
  Out& Str(const std::string& s) {
    Byte(static_cast<uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // A group repetition: 26 bytes, a count, 49 bytes, 12 more for a count of 0.
  Out& Group(uint16_t count) {
    Fill(26).Word(count).Fill(49);
    return count == 0 ? Fill(12) : *this;
  }
  Bytes bytes;
};

inline Bytes Build(const Spec& s) {
  BlockFile f;
  // The header.
  auto put = [&f](size_t at, std::initializer_list<uint8_t> b) {
    for (uint8_t x : b) {
      f.At(1 + at / 256)[at % 256] = x;
      ++at;
    }
  };
  auto putLong = [&put](size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    put(at, {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
             static_cast<uint8_t>(u)});
  };
  put(0, {0, 46, 0, 46});
  put(148, {0, 1});
  putLong(154, s.pageWidth);
  putLong(166, s.leftMargin);
  putLong(170, s.rightMargin);
  put(174, {static_cast<uint8_t>(s.columns >> 8), static_cast<uint8_t>(s.columns)});
  putLong(176, s.columnSpace);
  put(264, {static_cast<uint8_t>(s.resolution >> 8), static_cast<uint8_t>(s.resolution)});

  // The chained tables; the page record's block number is patched in once
  // the chain's blocks are known.
  Out c;
  if (s.firstTable) {
    c.Long(1).Word(1).Word(7).Str("name").Str("x");
  } else {
    c.Long(0);
  }
  c.Long(0).Word(1).Fill(42, 0x42);
  c.Long(static_cast<uint32_t>(s.formats.size() * 10));
  for (const Format& fm : s.formats) c.Word(0).Word(fm.font).Word(fm.size).Word(fm.style).Word(0);
  c.Long(static_cast<uint32_t>(s.styles.size() * 202));
  for (const Style& st : s.styles) {
    c.Word(0).Word(st.align).Word(0);
    for (int32_t v : {st.left, st.first, st.right, st.line, st.before, st.after, st.lineUnit, st.beforeUnit,
                      st.afterUnit}) {
      c.Long(static_cast<uint32_t>(v));
    }
    for (size_t i = 0; i < 20; ++i) {
      const StyleTab t = i < st.tabs.size() ? st.tabs[i] : StyleTab{};
      c.Byte(t.kind).Byte(t.leader).Long(static_cast<uint32_t>(t.position)).Byte(t.decimal).Byte(0);
    }
  }
  c.Fill(101).Word(2);             // a header-and-footer group ended at once
  c.Fill(101).Word(1).Group(0).Word(2);  // one with a repetition
  c.Fill(38);
  const size_t blockAt = c.bytes.size();
  c.Word(0).Fill(42).Long(0).Byte(0xFF).Word(0);
  for (size_t i = 0; i < s.pageRecordGroups; ++i) c.Word(1).Group(static_cast<uint16_t>(i));
  c.Word(2);
  f.New();  // block 3
  BlockFile probe = f;
  probe.Chain(c.bytes, 3, 0, s.runOfBlocks ? 300 : 0);
  const auto tablesBlock = static_cast<uint16_t>(probe.Count() + 1);
  c.bytes[blockAt] = static_cast<uint8_t>(tablesBlock >> 8);
  c.bytes[blockAt + 1] = static_cast<uint8_t>(tablesBlock);
  f.Chain(c.bytes, 3, 0, s.runOfBlocks ? 300 : 0);

  // The text tables.
  const size_t tables = f.New();
  std::vector<std::string> pieces;
  for (size_t at = 0; at < s.text.size(); at += s.textBlockBytes) pieces.push_back(s.text.substr(at, s.textBlockBytes));
  Out t;
  t.Long(static_cast<uint32_t>(pieces.size() * 4));
  const size_t firstTextBlockAt = t.bytes.size();
  for (const std::string& p : pieces) t.Word(0).Word(static_cast<uint16_t>(p.size()));
  t.Long(static_cast<uint32_t>(s.formatRuns.size() * 6));
  for (const Run& r : s.formatRuns) t.Word(r.index).Long(r.count);
  t.Long(static_cast<uint32_t>(s.paraRuns.size() * 6));
  for (const Run& r : s.paraRuns) t.Word(r.index).Long(r.count);
  BlockFile probe2 = f;
  probe2.Chain(t.bytes, tables, 4);
  size_t next = probe2.Count() + 1;
  for (size_t i = 0; i < pieces.size(); ++i) {
    t.bytes[firstTextBlockAt + 4 * i] = static_cast<uint8_t>((next + i) >> 8);
    t.bytes[firstTextBlockAt + 4 * i + 1] = static_cast<uint8_t>(next + i);
  }
  const auto length = static_cast<uint32_t>(static_cast<int32_t>(s.text.size()) + s.textLengthExtra);
  for (int i = 0; i < 4; ++i) f.At(tables)[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
  f.Chain(t.bytes, tables, 4);
  for (const std::string& p : pieces) {
    const size_t b = f.New();
    for (size_t i = 0; i < p.size(); ++i) f.At(b)[i] = static_cast<uint8_t>(p[i]);
  }
  Bytes out = f.Bytes_();
  if (s.macBinary) {
    Bytes mac(128, 0);
    const std::string kind = "MW2DMWII";
    std::copy(kind.begin(), kind.end(), mac.begin() + 65);
    out.insert(out.begin(), mac.begin(), mac.end());
  }
  return out;
}

// A plain document: one format, one style, the text as one paragraph run
// per paragraph ("\r" ends each).
inline Spec Plain(const std::string& text) {
  Spec s;
  s.text = text;
  s.formatRuns = {{0, static_cast<uint32_t>(text.size())}};
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || i + 1 == text.size()) {
      s.paraRuns.push_back({0, static_cast<uint32_t>(i + 1 - start)});
      start = i + 1;
    }
  }
  return s;
}

// 45 formats, 45 styles, 45 format runs and 45 paragraph runs (so that
// every window of 40 reloads), special characters and Macintosh bytes,
// text in many blocks.
inline Spec Full() {
  Spec s;
  s.formats.clear();
  s.styles.clear();
  constexpr uint16_t kStyles[] = {0x0000, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                  0x0800, 0x1000, 0x2000, 0x0080, 0x0003, 0x0000};
  for (uint16_t i = 0; i < 45; ++i) {
    s.formats.push_back({static_cast<uint16_t>(i % 4 == 0 ? 3 : 20 + i % 3), static_cast<uint16_t>(20 + 2 * (i % 5)),
                         kStyles[i % 14]});
  }
  constexpr int32_t kUnits[] = {0, 2, -1, 7, 3, 4};
  for (int i = 0; i < 45; ++i) {
    Style st;
    st.align = static_cast<uint16_t>(i % 5);
    st.left = (i % 4) * 36 * kOne;
    st.first = (i % 3 == 1 ? 18 : i % 3 == 2 ? -18 : 0) * kOne;
    st.right = (i % 6 == 5 ? -36 : (i % 3) * 36) * kOne;
    st.lineUnit = kUnits[i % 6];
    st.line = st.lineUnit == -1 ? (i % 2) * kOne : (12 + i % 4) * kOne;
    st.beforeUnit = i % 2 == 0 ? -1 : 0;
    st.before = kOne / 2;
    st.afterUnit = i % 3 == 0 ? -1 : 5;
    st.after = kOne;
    if (i % 7 != 0) {
      for (int k = 0; k < 1 + i % 5; ++k) {
        st.tabs.push_back({static_cast<uint8_t>((i + k) % 5), static_cast<uint8_t>(k == 1 ? '.' : 0),
                           (36 + 72 * k) * kOne, static_cast<uint8_t>(k == 3 ? ',' : '.')});
      }
    }
    s.styles.push_back(st);
  }
  static const char* kSpecials[] = {"page \x02, date \x15 or \x19, time \x1A, soft\x1Fhyphen",
                                    "Mac bytes \x80 \x8E \xA5 \xD2quoted\xD3 \xD4it\xD5s \xD0 dash \xFF",
                                    "a tab\there, a centred\tfield, a form feed\x0C inside",
                                    "after a page break, ignored \x04\x05\x07\x0B\x01",
                                    "non-breaking - and blank"};
  for (int p = 0; p < 45; ++p) {
    std::string para = std::string(p % 5 == 3 ? "\x0C" : "") + "Paragraph " + std::to_string(p) + ": ";
    para += kSpecials[p % 5];
    para += p % 9 == 8 ? std::string(300, 'w') : std::string(" and some words to fill it.");
    para += "\r";
    s.paraRuns.push_back({static_cast<uint16_t>(p), static_cast<uint32_t>(para.size())});
    s.text += para;
  }
  // A zero-count run of each kind, then 45 runs of formats over the text.
  s.paraRuns.insert(s.paraRuns.begin() + 3, {7, 0});
  const size_t step = s.text.size() / 45;
  s.formatRuns.push_back({5, 0});
  for (size_t j = 0; j < 45; ++j) {
    const size_t count = j + 1 == 45 ? s.text.size() - step * 44 : step;
    s.formatRuns.push_back({static_cast<uint16_t>(j), static_cast<uint32_t>(count)});
  }
  return s;
}

inline std::vector<Fixture> Fixtures() {
  Spec mac = Full();
  mac.macBinary = true;
  Spec small = Plain("One paragraph.\rA second one\twith a tab.\r");
  small.firstTable = false;
  small.runOfBlocks = false;
  small.pageRecordGroups = 0;
  return {{"full.mw2", Build(Full())}, {"macbinary.mw2", Build(mac)}, {"small.mw2", Build(small)}};
}

}  // namespace mw2test
