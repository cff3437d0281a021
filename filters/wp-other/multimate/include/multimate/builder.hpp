// A small writer of MultiMate documents, for the tests, the fixtures and
// the benchmarks. 4.0: a header block, one index block (254 pages at
// most), the allocation blocks and the pages' text blocks; 3.6 (Tables()):
// a header block, the page and block-link tables in block 1 and the text
// blocks. Each page's text is ended by 0x00. NoteWriter writes Note files
// (a directory of 14-byte entries, a default format line and the notes'
// text as character and attribute pairs).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace multimate::build {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kBlock = 512;
inline constexpr size_t kText = 510;  // text bytes of a block

// A format line: 0xB3, the spacing code, the ruler bytes, 0xAE.
inline std::string FormatLine(std::string_view ruler, char spacing = '1') {
  std::string f("\xB3");
  f += spacing;
  f.append(ruler);
  f += '\xAE';
  return f;
}

// The default ruler: a text column from 2 to 61 with stops at 10, 20, 30.
inline const std::string kRuler = "[-------\xAF---------\xAF---------\xAF------------------------------]";

class Writer {
 public:
  Writer& Pitch(uint8_t code) {
    pitch_ = code;
    return *this;
  }
  Writer& FontCode(char code) {
    font_ = code;
    return *this;
  }
  Writer& Decimal(char c) {
    decimal_ = c;
    return *this;
  }
  // A page of text (its 0x00 end is added). The first page begins with two
  // bytes and its format line (`line`, default FormatLine(kRuler)).
  Writer& Page(std::string_view text) {
    pages_.emplace_back(text);
    return *this;
  }
  Writer& FirstLine(std::string_view line) {
    first_ = line;
    return *this;
  }
  // The page count word, when it is to differ from the pages written.
  Writer& Count(uint16_t n) {
    count_ = n;
    countSet_ = true;
    return *this;
  }
  // Text blocks are written in reverse order of their chains (the chains
  // then seek at every block).
  Writer& Scatter() {
    scatter_ = true;
    return *this;
  }
  // The 3.6 layout: page table and block links instead of index and
  // allocation blocks.
  Writer& Tables() {
    tables_ = true;
    return *this;
  }

  Bytes Build() const {
    std::vector<std::string> texts;
    for (size_t i = 0; i < pages_.size(); ++i) {
      std::string t = i == 0 ? std::string("  ") + first_ + pages_[i] : pages_[i];
      t += '\0';
      texts.push_back(t);
    }
    // Blocks: 0 header, 1 index, 2 allocation, then text.
    size_t total = 0;
    for (const std::string& t : texts) total += (t.size() + kText - 1) / kText;
    // Blocks in order, or each page's from the end of the file backwards.
    std::vector<std::vector<size_t>> chains;
    // 4.0: one allocation block for each 255 blocks of the file.
    size_t allocs = 1;
    while (!tables_ && (2 + allocs + total) > 255 * allocs) ++allocs;
    const size_t firstText = tables_ ? 2 : 2 + allocs;
    size_t next = firstText;
    size_t back = firstText + total;
    for (const std::string& t : texts) {
      std::vector<size_t> chain;
      for (size_t k = 0; k < (t.size() + kText - 1) / kText; ++k) chain.push_back(scatter_ ? --back : next++);
      chains.push_back(chain);
    }
    Bytes out((firstText + total) * kBlock, 0);
    auto put16 = [&out](size_t at, size_t v) {
      out[at] = static_cast<uint8_t>(v & 0xFF);
      out[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
    };
    out[440] = pitch_;
    out[467] = static_cast<uint8_t>(font_);
    out[480] = static_cast<uint8_t>(decimal_);
    put16(508, countSet_ ? count_ : texts.size());
    if (tables_) {
      for (size_t p = 0; p < chains.size() && p < 256; ++p) out[kBlock + p] = static_cast<uint8_t>(chains[p][0]);
    } else {
      for (size_t p = 0; p < chains.size() && p < 254; ++p) put16(kBlock + 2 * p, chains[p][0]);
      put16(kBlock + 508, 0xFFFF);
      put16(kBlock + 510, 2);
      for (size_t j = 0; j < allocs; ++j) put16((2 + j) * kBlock + 510, j + 1 < allocs ? 3 + j : 0xFFFF);
    }
    for (size_t p = 0; p < chains.size(); ++p) {
      const std::vector<size_t>& chain = chains[p];
      for (size_t k = 0; k < chain.size(); ++k) {
        const size_t after = k + 1 < chain.size() ? chain[k + 1] : 0;
        if (tables_ && chain[k] < 256) out[kBlock + 256 + chain[k]] = static_cast<uint8_t>(after);
        if (!tables_) put16((2 + chain[k] / 255) * kBlock + 2 * (chain[k] % 255), after);
        const std::string& t = texts[p];
        for (size_t i = 0; i < kText && k * kText + i < t.size(); ++i) {
          out[chain[k] * kBlock + 2 + i] = static_cast<uint8_t>(t[k * kText + i]);
        }
      }
    }
    return out;
  }

 private:
  uint8_t pitch_ = 4;
  char font_ = 'A';
  char decimal_ = '.';
  std::string first_ = FormatLine(kRuler);
  std::vector<std::string> pages_;
  uint16_t count_ = 0;
  bool countSet_ = false;
  bool scatter_ = false;
  bool tables_ = false;
};

// Text as Note units: each byte followed by the attribute byte `attr` (3:
// no underline, no graphics).
inline std::string Pairs(std::string_view text, uint8_t attr = 3) {
  std::string out;
  for (const char c : text) {
    out += c;
    out += static_cast<char>(attr);
  }
  return out;
}

// A Note file. Kind word 256 (position base 3588) or 130 (1824); entry 0
// of the directory names the default format line; each note gets an entry
// of kind 1 with its number. The default line and the notes' text follow
// the directory from the base on, in the order written, each note after
// the gap asked for.
class NoteWriter {
 public:
  NoteWriter& Kind(uint16_t kind) {
    kind_ = kind;
    return *this;
  }
  // The default format line as units (0xB3 first).
  NoteWriter& DefaultLine(std::string_view units) {
    line_ = units;
    return *this;
  }
  // A note numbered `number` whose text is `units` (character and
  // attribute pairs), `gap` bytes after the text before it.
  NoteWriter& Note(uint16_t number, std::string_view units, size_t gap = 0) {
    notes_.push_back({number, std::string(units), gap});
    return *this;
  }
  // A further directory entry (kind, value; the rest 0) before the notes'.
  NoteWriter& Entry(uint16_t kind, uint16_t value) {
    extra_.push_back({kind, value});
    return *this;
  }
  // Where the default line and each note's text begin, after Build().
  size_t LineAt() const { return lineAt_; }
  const std::vector<size_t>& NoteAt() const { return at_; }

  Bytes Build() {
    const size_t base = kind_ == 130 ? 1824 : 3588;
    const size_t entries = 1 + extra_.size() + notes_.size();
    Bytes out(std::max(base, 4 + 14 * entries), 0);
    auto put16 = [&out](size_t at, size_t v) {
      out[at] = static_cast<uint8_t>(v & 0xFF);
      out[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
    };
    // A position as P + 256 x (Q's low byte) + base, P below 0x8000.
    auto place = [&](size_t entry, size_t at) {
      const size_t rest = at - base;
      const size_t high = rest > 0x7FFF ? (rest - 0x7FFF + 255) / 256 : 0;
      put16(entry + 8, rest - 256 * high);
      put16(entry + 10, high);
    };
    put16(0, kind_);
    put16(2, entries);
    lineAt_ = out.size();
    out.insert(out.end(), line_.begin(), line_.end());
    put16(4, 99);
    put16(6, 456);
    place(4, lineAt_);
    size_t e = 4 + 14;
    for (const auto& [kind, value] : extra_) {
      put16(e, kind);
      put16(e + 2, value);
      e += 14;
    }
    at_.clear();
    for (const NoteText& n : notes_) {
      out.insert(out.end(), n.gap, '\0');
      at_.push_back(out.size());
      out.insert(out.end(), n.units.begin(), n.units.end());
      put16(e, 1);
      put16(e + 2, n.number);
      place(e, at_.back());
      put16(e + 12, n.units.size());
      e += 14;
    }
    return out;
  }

 private:
  struct NoteText {
    uint16_t number;
    std::string units;
    size_t gap;
  };
  uint16_t kind_ = 256;
  std::string line_ = Pairs(FormatLine(kRuler));
  std::vector<NoteText> notes_;
  std::vector<std::pair<uint16_t, uint16_t>> extra_;
  size_t lineAt_ = 0;
  std::vector<size_t> at_;
};

}  // namespace multimate::build
