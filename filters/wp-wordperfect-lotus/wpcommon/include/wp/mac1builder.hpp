// Small WordPerfect for the Macintosh 1.0 documents built byte by byte, for
// tests, fixtures and benchmarks.
//
//   wp::Mac1Builder b;
//   b.Text("Hello ").Code(0x9D).Text("bold").Code(0x9C).Paragraph();
//   b.Footnote(1, 72, 72, wp::Mac1Builder().Text("A note.").Body());
//   wp::Bytes doc = b.Build();            // or b.Build(true): MacBinary
//
// The format has no header: text bytes, single-byte codes and functions
// that end with their own code. Numbers are big-endian; measurements are
// whole points.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace wp {

using Bytes = std::vector<uint8_t>;

class Mac1Builder {
 public:
  static void PutWordBE(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  static void PutDwordBE(Bytes& b, uint32_t v) {
    PutWordBE(b, v >> 16);
    PutWordBE(b, v & 0xFFFF);
  }

  Mac1Builder& Text(std::string_view text) {
    for (char c : text) body_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Mac1Builder& Code(uint8_t code) {
    body_.push_back(code);
    return *this;
  }
  Mac1Builder& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Mac1Builder& Paragraph() { return Code(0x0A); }

  // A fixed-length function: the code, its bytes, the code again.
  Mac1Builder& Function(uint8_t code, std::initializer_list<uint8_t> data) {
    body_.push_back(code);
    body_.insert(body_.end(), data.begin(), data.end());
    body_.push_back(code);
    return *this;
  }
  // A function with a 32-bit length: L bytes of data, a 32-bit value and
  // the code.
  Mac1Builder& LengthFunction(uint8_t code, const Bytes& data, uint32_t value = 0) {
    body_.push_back(code);
    PutDwordBE(body_, static_cast<uint32_t>(data.size()));
    body_.insert(body_.end(), data.begin(), data.end());
    PutDwordBE(body_, value);
    body_.push_back(code);
    return *this;
  }

  // ---- formats ----
  Mac1Builder& Margins(uint16_t leftPoints, uint16_t rightPoints) {
    return Raw({0xC0, 0, 0, 0, 0, static_cast<uint8_t>(leftPoints >> 8), static_cast<uint8_t>(leftPoints),
                static_cast<uint8_t>(rightPoints >> 8), static_cast<uint8_t>(rightPoints), 0xC0});
  }
  Mac1Builder& Spacing(uint8_t halfLines) { return Function(0xC1, {0, halfLines}); }
  Mac1Builder& Font(uint8_t number) { return Function(0xCB, {0, 0, 0, number}); }
  Mac1Builder& FontSize(uint8_t points) { return Function(0xF4, {0, points}); }
  Mac1Builder& LineHeight(uint8_t points) { return Function(0xD5, {0, points}); }
  Mac1Builder& Justify(uint8_t j) { return Function(0xFB, {0, j}); }
  Mac1Builder& UnderlineKind(uint8_t k) { return Function(0xDA, {0, k}); }
  Mac1Builder& Indent(uint16_t points) {
    return Function(0xCC, {0, 0, static_cast<uint8_t>(points >> 8), static_cast<uint8_t>(points)});
  }
  Mac1Builder& Center() { return Function(0xC3, {0, 0, 0, 0, 0}); }

  // C9: kind and word (points) pairs; kinds with bit 7 repeat the last stop.
  struct Tab {
    uint8_t kind;
    uint16_t points;
  };
  Mac1Builder& Tabs(std::initializer_list<Tab> stops, std::initializer_list<Tab> old = {}) {
    Bytes lists;
    for (const Tab& t : old) Pair(lists, t);
    lists.push_back(0xFF);
    for (const Tab& t : stops) Pair(lists, t);
    lists.push_back(0xFF);
    return LengthFunction(0xC9, lists);
  }

  // F3: N columns whose left margins (points) the list gives.
  Mac1Builder& Columns(std::initializer_list<uint16_t> lefts) {
    Bytes f(196, 0);
    f[0] = 0xF3;
    f[98] = static_cast<uint8_t>(lefts.size());
    size_t at = 99;
    for (uint16_t l : lefts) {
      if (at + 4 > 195) break;
      f[at] = static_cast<uint8_t>(l >> 8);
      f[at + 1] = static_cast<uint8_t>(l);
      at += 4;
    }
    f[195] = 0xF3;
    return Raw(f);
  }

  // ---- sub-documents ----
  // D1: flags (0x02 a header), margins in points, the text of the header
  // or footer. `lengthDelta` damages the length.
  Mac1Builder& Header(uint8_t flags, uint16_t left, uint16_t right, const Bytes& text,
                      int32_t lengthDelta = 0) {
    Bytes head(19, 0);
    head[0] = flags;
    head[15] = static_cast<uint8_t>(left >> 8);
    head[16] = static_cast<uint8_t>(left);
    head[17] = static_cast<uint8_t>(right >> 8);
    head[18] = static_cast<uint8_t>(right);
    return SubDocument(0xD1, head, text, lengthDelta);
  }
  // E2: the footnote number, margins in points, N1 words and N2 dwords
  // passed over, the text.
  Mac1Builder& Footnote(uint16_t number, uint16_t left, uint16_t right, const Bytes& text,
                        int32_t lengthDelta = 0, uint16_t n1 = 0, uint16_t n2 = 0) {
    Bytes head(23u + 2u * n1 + 4u * n2, 0);
    auto word = [&head](size_t at, uint16_t v) {
      head[at] = static_cast<uint8_t>(v >> 8);
      head[at + 1] = static_cast<uint8_t>(v);
    };
    word(1, number);
    word(11, left);
    word(13, right);
    word(19, n1);
    word(21u + 2u * n1, n2);
    return SubDocument(0xE2, head, text, lengthDelta);
  }

  const Bytes& Body() const { return body_; }

  // With `macBinary`, behind a 128-byte MacBinary header.
  Bytes Build(bool macBinary = false) const {
    if (!macBinary) return body_;
    Bytes out(128, 0);
    constexpr std::string_view kName = "Document";
    out[1] = static_cast<uint8_t>(kName.size());
    for (size_t i = 0; i < kName.size(); ++i) out[2 + i] = static_cast<uint8_t>(kName[i]);
    const auto n = static_cast<uint32_t>(body_.size());
    for (int i = 0; i < 4; ++i) out[83 + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  static void Pair(Bytes& b, const Tab& t) {
    b.push_back(t.kind);
    PutWordBE(b, t.points);
  }

  Mac1Builder& SubDocument(uint8_t code, const Bytes& head, const Bytes& text, int32_t lengthDelta) {
    body_.push_back(code);
    const auto length = static_cast<uint32_t>(head.size() + text.size()) + static_cast<uint32_t>(lengthDelta);
    PutDwordBE(body_, length);
    body_.insert(body_.end(), head.begin(), head.end());
    body_.insert(body_.end(), text.begin(), text.end());
    body_.insert(body_.end(), 4, 0);
    body_.push_back(code);
    return *this;
  }

  Bytes body_;
};

}  // namespace wp
