// Byte builders of WordStar (4 to 7) and WordStar 2000 documents, for the
// tests, the fixtures and the benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace wpother::build {

using Bytes = std::vector<uint8_t>;

// A fixture document: its file name and bytes.
struct Fixture {
  std::string name;
  Bytes bytes;
};

// A file's bytes (none when it cannot be read).
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes of text and raw codes, for the builders of the headerless
// formats; `Self` is the builder that extends it (its calls chain).
template <class Self>
class ByteText {
 public:
  Self& Chars(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<uint8_t>(c));
    return static_cast<Self&>(*this);
  }
  Self& Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return static_cast<Self&>(*this);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// WordStar 4 to 7: text bytes, toggles, CR LF and soft line ends, dot lines
// and extended sequences (0x1D, a 16-bit length, a kind and its bytes).
class WordStarBuilder {
 public:
  // Toggle codes.
  static constexpr uint8_t kBold = 0x02, kUnderline = 0x13, kItalic = 0x19, kSuper = 0x14, kSub = 0x16;

  WordStarBuilder& Text(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  WordStarBuilder& Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  WordStarBuilder& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // A line ended by CR LF (a paragraph's end).
  WordStarBuilder& Line(std::string_view s) { return Text(s).Raw({0x0D, 0x0A}); }
  // A line ended by a soft return, with `lead` soft spaces before it.
  WordStarBuilder& SoftLine(std::string_view s, int lead = 0) {
    for (int i = 0; i < lead; ++i) bytes_.push_back(0xA0);
    return Text(s).Raw({0x8D, 0x0A});
  }
  WordStarBuilder& Lead(int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(0xA0);
    return *this;
  }
  // A dot line: ".XX argument" and CR LF.
  WordStarBuilder& Dot(std::string_view command) { return Text(".").Line(command); }
  WordStarBuilder& Toggle(uint8_t code) { return Raw({code}); }
  // An extended sequence of a kind with its bytes.
  WordStarBuilder& Sequence(uint8_t kind, const Bytes& body) {
    const auto length = static_cast<uint16_t>(body.size() + 1);
    Raw({0x1D, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), kind});
    return Raw(body);
  }
  // The header of releases 5 to 7 (0x50, 0x60, 0x70): a format-level
  // sequence of 0x7D bytes.
  WordStarBuilder& ReleaseHeader(uint8_t release) {
    Bytes body(0x7C, 0);
    body[0] = release;
    return Sequence(0, body);
  }
  WordStarBuilder& FormatLevel(uint8_t b) { return Sequence(0, {b}); }
  WordStarBuilder& Font(uint16_t w1, uint16_t w2, uint16_t w3) {
    return Sequence(2, {Lo(w1), Hi(w1), Lo(w2), Hi(w2), Lo(w3), Hi(w3)});
  }
  WordStarBuilder& TabRun(uint8_t kind, uint8_t count) { return Sequence(9, {0, 0, 0, 0, kind, count}); }
  // A note of kind 3 to 6 with its text; `number` (0: none) goes into an
  // embedded numbering sequence at the text's start.
  WordStarBuilder& Note(uint8_t kind, std::string_view text, uint16_t number = 0) {
    Bytes inner;
    if (number != 0) inner = {0x1D, 9, 0, kind, 0, 0, Lo(number), Hi(number), 0x30, 0, 0, 0};
    for (char c : text) inner.push_back(static_cast<uint8_t>(c));
    const auto length = static_cast<uint16_t>(1 + 5 + inner.size() + 3);
    Raw({0x1D, Lo(length), Hi(length), kind, 0, 0, 0, 0, 0});
    Raw(inner);
    return Raw({Lo(length), Hi(length), 0});
  }
  WordStarBuilder& End() { return Raw({0x1A}); }
  Bytes Build() const { return bytes_; }

 private:
  static uint8_t Lo(uint16_t w) { return static_cast<uint8_t>(w & 0xFF); }
  static uint8_t Hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
  Bytes bytes_;
};

// WordStar 2000: text and commands (0x7F, code, parameters, 0x7F).
class WordStar2000Builder {
 public:
  WordStar2000Builder& Text(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  WordStar2000Builder& Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  WordStar2000Builder& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  WordStar2000Builder& Code(uint8_t code, std::string_view parameters = {}) {
    bytes_.push_back(0x7F);
    bytes_.push_back(code);
    Text(parameters);
    bytes_.push_back(0x7F);
    return *this;
  }
  // The header's end: line ends count from here on.
  WordStar2000Builder& EndOfHeader() { return Code(118); }
  WordStar2000Builder& Paragraph() { return Code(17); }
  // A ruler: margins (columns) and up to 30 (kind, column) stops; kind 1
  // left, 2 decimal; a column of -1 is no stop.
  struct Stop {
    uint8_t kind;
    int column;
  };
  WordStar2000Builder& Ruler(int left, int right, std::initializer_list<Stop> stops) {
    bytes_.push_back(0x7F);
    bytes_.push_back(91);
    bytes_.insert(bytes_.end(), 64, 0x20);
    bytes_.push_back(static_cast<uint8_t>(left + 1));
    bytes_.push_back(static_cast<uint8_t>(right + 1));
    int n = 0;
    for (const Stop& s : stops) {
      if (n++ == 30) break;
      bytes_.push_back(s.kind);
      bytes_.push_back(s.column < 0 ? 0xFF : static_cast<uint8_t>(s.column + 1));
    }
    for (; n < 30; ++n) {
      bytes_.push_back(1);
      bytes_.push_back(0xFF);
    }
    bytes_.push_back(0x7F);
    return *this;
  }
  Bytes Build() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The fixture tools' main: writes each fixture (name, bytes) into the
// folder given, `tool DIR`.
template <class Fixtures>
int WriteFixtures(int argc, char** argv, const Fixtures& fixtures) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& f : fixtures) {
    const std::string path = std::string(argv[1]) + "/" + f.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
    if (out != nullptr) std::fclose(out);
    if (!written) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace wpother::build
