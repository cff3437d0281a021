// Small WordPerfect for the Macintosh 2 and 3 documents built byte by
// byte, for tests, fixtures and benchmarks.
//
//   wp::MacWpBuilder b;                       // version 3
//   b.Text("Hello").Attr(0, true).Text("bold").Attr(0, false).Paragraph();
//   wp::Bytes doc = b.Build();                // or b.Build(true): MacBinary
//
// The header carries "\xFFWPC", the document-area pointer (little-endian),
// product 1, file type 0x2C and the major version at 10, so that other
// readers take the documents too. Numbers in the document area are
// big-endian; measurements are 16.16 fixed-point points.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace wp {

using Bytes = std::vector<uint8_t>;

class MacWpBuilder {
 public:
  explicit MacWpBuilder(uint8_t version = 3) : version_(version) {}

  static void PutWordBE(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  static void PutDwordBE(Bytes& b, uint32_t v) {
    PutWordBE(b, v >> 16);
    PutWordBE(b, v & 0xFFFF);
  }
  // Twips as a 16.16 number of points (whole twips / 20, the rest as a
  // fraction the reader turns back into the same twips).
  static void PutTwips(Bytes& b, int32_t twips) {
    const auto t = static_cast<uint32_t>(twips);
    PutWordBE(b, (t / 20u) & 0xFFFF);
    PutWordBE(b, ((t % 20u) * 3277u) & 0xFFFF);
  }

  MacWpBuilder& Encryption(uint16_t word) {
    encryption_ = word;
    return *this;
  }
  // The prefix between the header and the document area (from offset 16).
  MacWpBuilder& Prefix(Bytes prefix) {
    prefix_ = std::move(prefix);
    return *this;
  }

  MacWpBuilder& Text(std::string_view text) {
    for (char c : text) body_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  MacWpBuilder& Code(uint8_t code) {
    body_.push_back(code);
    return *this;
  }
  MacWpBuilder& Raw(const Bytes& bytes) {
    for (uint8_t byte : bytes) body_.push_back(byte);
    return *this;
  }
  MacWpBuilder& Paragraph() { return Code(0x80); }
  MacWpBuilder& Fixed(uint8_t code, std::initializer_list<uint8_t> data) {
    body_.push_back(code);
    for (uint8_t byte : data) body_.push_back(byte);
    body_.push_back(code);
    return *this;
  }
  MacWpBuilder& Attr(uint8_t number, bool on, uint8_t flags = 0) {
    return Fixed(0xC3, {number, static_cast<uint8_t>(flags | (on ? 1 : 0))});
  }
  MacWpBuilder& Extended(uint8_t set, uint8_t index) { return Fixed(0xC0, {0, index, set}); }
  MacWpBuilder& Variable(uint8_t code, uint8_t sub, const Bytes& data) {
    return Raw(VariableBytes(code, sub, data));
  }
  // DC breaks: 0x0A paragraph end, 0x16 cell end, 0x18 row end, 0x1A table end.
  MacWpBuilder& Break(uint8_t sub) { return Variable(0xDC, sub, {}); }

  static Bytes VariableBytes(uint8_t code, uint8_t sub, const Bytes& data) {
    const auto length = static_cast<uint32_t>(data.size() + 4);
    Bytes b{code, sub};
    b.reserve(data.size() + 8);
    PutWordBE(b, length);
    for (uint8_t byte : data) b.push_back(byte);
    PutWordBE(b, length);
    b.push_back(sub);
    b.push_back(code);
    return b;
  }

  // The data of a table definition (E2 01): table and default cell
  // border kinds (top, left, bottom, right), the columns' widths.
  static Bytes TableDefinition(std::initializer_list<int32_t> widths, Bytes tableBorders = {1, 1, 1, 1},
                               Bytes cellBorders = {2, 2, 2, 2}, uint8_t rowFlags = 0, int32_t gap = 100,
                               int declaredColumns = -1) {
    Bytes b(72, 0);
    for (size_t i = 0; i < 4 && i < tableBorders.size(); ++i) b[8 + i] = tableBorders[i];
    for (size_t i = 0; i < 4 && i < cellBorders.size(); ++i) b[36 + i] = cellBorders[i];
    b[71] = rowFlags;
    PutDwordBE(b, 0);
    PutTwips(b, 0);
    PutTwips(b, gap);
    PutTwips(b, 0);
    PutTwips(b, gap);
    b.resize(95, 0);
    b.push_back(static_cast<uint8_t>(declaredColumns >= 0 ? declaredColumns
                                                            : static_cast<int>(widths.size())));
    for (int32_t w : widths) {
      b.push_back(0);
      b.push_back(0);
      PutTwips(b, w);
      PutTwips(b, w);
    }
    return b;
  }

  const Bytes& body() const { return body_; }
  uint32_t DocumentAreaOffset() const { return static_cast<uint32_t>(16 + prefix_.size()); }

  Bytes Build(bool macBinary = false) const {
    Bytes b;
    if (macBinary) {
      b.assign(128, 0);
      b[1] = 4;
      b[2] = 'T';
      b[3] = 'e';
      b[4] = 's';
      b[5] = 't';
    }
    b.insert(b.end(), {0xFF, 'W', 'P', 'C'});
    const uint32_t area = DocumentAreaOffset();
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(area >> (8 * i)));
    b.insert(b.end(), {0x01, 0x2C, version_, 0x00});
    PutWordBE(b, encryption_);
    PutWordBE(b, 0);
    b.reserve(b.size() + prefix_.size() + body_.size());
    for (uint8_t byte : prefix_) b.push_back(byte);
    for (uint8_t byte : body_) b.push_back(byte);
    return b;
  }

 private:
  uint8_t version_;
  uint16_t encryption_ = 0;
  Bytes prefix_;
  Bytes body_;
};

}  // namespace wp
