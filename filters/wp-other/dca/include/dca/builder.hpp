// Byte builders of DCA documents for the tests, fixtures and benchmarks:
// structured fields with their text and control sequences, and the
// DisplayWrite container of 512-byte blocks that holds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace dca::build {

using Bytes = std::vector<uint8_t>;

inline void Word(Bytes& b, uint16_t w) {
  b.push_back(static_cast<uint8_t>(w >> 8));
  b.push_back(static_cast<uint8_t>(w & 0xFF));
}

// EBCDIC (code page 037) of printable ASCII; other characters give '?'.
inline uint8_t Ebcdic(char c) {
  static constexpr std::string_view kAscii =
      " .<(+|&!$*);-/,%_>?`:#@'=\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr uint8_t kCodes[] = {
      0x40, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x6B, 0x6C,
      0x6D, 0x6E, 0x6F, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
      0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5,
      0xA6, 0xA7, 0xA8, 0xA9, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3,
      0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xF0, 0xF1,
      0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};
  static_assert(std::size(kCodes) == kAscii.size());
  const size_t at = kAscii.find(c);
  return at == std::string_view::npos ? uint8_t{0x6F} : kCodes[at];
}

// The bytes of a text unit: EBCDIC text, controls and control sequences.
class Text {
 public:
  Text& Chars(std::string_view s) {
    for (char c : s) bytes_.push_back(Ebcdic(c));
    return *this;
  }
  Text& Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Text& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // 0x2B, class, count (2 + parameters), type, parameters.
  Text& Sequence(uint8_t cls, uint8_t type, std::initializer_list<uint8_t> params = {}) {
    bytes_.insert(bytes_.end(), {0x2B, cls, static_cast<uint8_t>(params.size() + 2), type});
    bytes_.insert(bytes_.end(), params);
    return *this;
  }
  Text& CarriageReturn() { return Raw({0x0D}); }
  Text& RequiredReturn() { return Raw({0x06}); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A structured field: length (introducer included), class, type, flags, data.
inline Bytes Field(uint8_t cls, uint8_t type, const Bytes& data = {}, uint8_t flags = 0) {
  const auto length = static_cast<uint16_t>(data.size() + 5);
  Bytes b(data.size() + 5);
  b[0] = static_cast<uint8_t>(length >> 8);
  b[1] = static_cast<uint8_t>(length & 0xFF);
  b[2] = cls;
  b[3] = type;
  b[4] = flags;
  std::copy(data.begin(), data.end(), b.begin() + 5);
  return b;
}

// The data of a page format unit: font, character width, margins, line
// spacing value and multiplier, alignment (2 right, 3 centred, 4 justified).
inline Bytes PageFormat(uint16_t font, uint16_t width, uint16_t left, uint16_t right, uint16_t spacing,
                        uint8_t multiplier, uint8_t align) {
  Bytes b;
  Word(b, font);
  Word(b, width);
  b.insert(b.end(), 5, 0);
  Word(b, left);
  Word(b, right);
  Word(b, spacing);
  b.push_back(multiplier);
  b.insert(b.end(), 4, 0);
  b.push_back(align);
  return b;
}

// The same as revisable-form text has it: two bytes passed over first, and
// five bytes (not four) before the alignment.
inline Bytes RevisablePageFormat(uint16_t font, uint16_t width, uint16_t left, uint16_t right, uint16_t spacing,
                                 uint8_t multiplier, uint8_t align) {
  const Bytes unit = PageFormat(font, width, left, right, spacing, multiplier, align);
  Bytes b(unit.size() + 3, 0);
  std::copy(unit.begin(), unit.end() - 1, b.begin() + 2);
  b.back() = align;
  return b;
}

struct Stop {
  uint8_t kind;
  uint16_t position;  // in columns (plus one) unless the unit is 1
};

// Tab-stop entries: kind, 16-bit position.
inline Bytes TabEntries(std::initializer_list<Stop> stops) {
  Bytes b;
  for (const Stop& s : stops) {
    b.push_back(s.kind);
    Word(b, s.position);
  }
  return b;
}

// The data of a line format unit: a byte passed over, the unit byte, the list.
inline Bytes LineFormat(uint8_t unit, std::initializer_list<Stop> stops) {
  Bytes b{0, unit};
  const Bytes e = TabEntries(stops);
  b.insert(b.end(), e.begin(), e.end());
  return b;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The DisplayWrite container: the document stream cut into entries of at
// most `entryBytes` text bytes, `entriesPerIndex` entries an index block;
// the first index block in block 0 (after the 83-byte file header), later
// ones in blocks of their own, each entry's text in blocks of 510 bytes.
struct ContainerShape {
  size_t entryBytes = 4000;
  size_t entriesPerIndex = 60;
};

inline Bytes Container(const Bytes& stream, ContainerShape shape = {}) {
  struct Piece {
    size_t from;
    size_t size;
  };
  std::vector<Piece> pieces;
  for (size_t at = 0; at < stream.size(); at += shape.entryBytes) {
    pieces.push_back({at, std::min(shape.entryBytes, stream.size() - at)});
  }
  if (pieces.empty()) pieces.push_back({0, 0});
  const size_t indexBlocks = (pieces.size() + shape.entriesPerIndex - 1) / shape.entriesPerIndex;
  // Index blocks: 0, then 1 .. indexBlocks - 1; the text after them.
  std::vector<uint16_t> firstBlock(pieces.size());
  size_t next = indexBlocks;
  for (size_t i = 0; i < pieces.size(); ++i) {
    firstBlock[i] = static_cast<uint16_t>(next);
    next += std::max<size_t>(1, (pieces[i].size + 509) / 510);
  }
  Bytes file(next * 512, 0);
  for (size_t k = 0; k < indexBlocks; ++k) {
    Bytes index;
    Word(index, k + 1 < indexBlocks ? static_cast<uint16_t>(k + 1) : 0xFFFF);
    const size_t first = k * shape.entriesPerIndex;
    const size_t count = std::min(shape.entriesPerIndex, pieces.size() - first);
    index.insert(index.end(), {static_cast<uint8_t>(count), 0, 0, 0});
    for (size_t i = first; i < first + count; ++i) {
      Word(index, firstBlock[i]);
      Word(index, static_cast<uint16_t>(pieces[i].size));
      index.insert(index.end(), 3, 0);
    }
    const size_t at = k * 512 + (k == 0 ? 83 : 6);
    std::copy(index.begin(), index.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (size_t j = 0; j < pieces[i].size; ++j) {
      const size_t block = firstBlock[i] + j / 510;
      file[block * 512 + 2 + j % 510] = stream[pieces[i].from + j];
    }
  }
  return file;
}

// The format units of context 0 as the fixtures begin: a first field, then
// an E2 01 field holding a page format unit (its data given) and a line
// format unit of a left, a right and a decimal stop.
inline Bytes ContextZeroFormats(const Bytes& pageFormat) {
  const Bytes units = Join({Field(0xE6, 0x01, pageFormat), Field(0xE6, 0x02, LineFormat(0, {{0, 11}, {4, 31}, {1, 41}}))});
  return Join({Field(0xE1, 0x03, {0}), Field(0xE2, 0x01, units)});
}

// The field that ends a document.
inline Bytes EndField() { return Field(0xE1, 0x06); }

// A document stream of about `bytes` bytes for the benchmarks: the format
// units of context 0 (the page format unit's data given), a header, then
// body units of paragraphs with bold and underlined words, tabs,
// superscripts and centred titles; the page format applied again every
// twentieth unit.
inline Bytes SampleStream(size_t bytes, const Bytes& pageFormat) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Bytes stream = Join({ContextZeroFormats(pageFormat), Field(0xE8, 0x02, Text().Chars("Running head").RequiredReturn().bytes())});
  for (unsigned n = 0; stream.size() + 600 < bytes; ++n) {
    Text body;
    for (unsigned p = 0; p < 8; ++p) {
      if ((n + p) % 7 == 0) body.Sequence(0xD4, 0x0F, {1}).Raw({0x40, 0x40}).Chars("A title").CarriageReturn();
      for (unsigned w = 0; w < 12; ++w) {
        const char* word = kWords[(n + p + w) % 12];
        if (w % 5 == 2) {
          body.Sequence(0xD1, 0x8A).Chars(word).Sequence(0xD1, 0x8E);
        } else if (w % 7 == 4) {
          body.Sequence(0xD4, 0x0A, {0, 1}).Chars(word).Sequence(0xD4, 0x0E);
        } else {
          body.Chars(word);
        }
        body.Raw({w == 6 ? uint8_t{0x05} : uint8_t{0x40}});
      }
      body.Chars("x").Raw({0x09}).Chars("2").Raw({0x38}).RequiredReturn();
    }
    const auto append = [&stream](const Bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
    append(Field(0xE8, 0x07, body.bytes()));
    if (n % 20 == 19) append(Field(0xE3, 0x01));
  }
  const Bytes end = EndField();
  stream.insert(stream.end(), end.begin(), end.end());
  return stream;
}

}  // namespace dca::build
