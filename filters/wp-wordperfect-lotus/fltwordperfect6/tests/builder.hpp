// Small WordPerfect 6 documents for the tests: the file header, a prefix
// index with its packets, and the document area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wp/builder.hpp"

namespace wp6test {

using wp::Bytes;
using wp::PutDword;
using wp::PutWord;

inline void SetWord(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct PacketSpec {
  uint8_t type;
  uint8_t flags;
  Bytes data;
};

class Builder {
 public:
  uint8_t minor = 1;         // 0: 6.0
  uint16_t encryption = 0;
  uint16_t indexOffset = 16;  // as stored at 14 (0 reads as 16)

  // Packets: the first is number 1.
  uint16_t Add(uint8_t type, Bytes data, uint8_t flags = 0) {
    packets_.push_back({type, flags, std::move(data)});
    return static_cast<uint16_t>(packets_.size());
  }
  // A font packet (0x55) with its name as 16-bit characters.
  uint16_t Font(const std::string& name, uint8_t weight = 0, uint8_t attrs = 0) {
    Bytes d(15, 0);
    d.push_back(weight);
    d.push_back(attrs);
    d.insert(d.end(), 5, 0);
    PutWord(d, static_cast<uint32_t>(name.size()));
    for (char c : name) PutWord(d, static_cast<uint8_t>(c));
    return Add(0x55, d);
  }
  // A summary packet from (tag, name, text) records.
  struct Record {
    uint16_t tag;
    std::string name;
    std::u16string text;
  };
  uint16_t Summary(const std::vector<Record>& records) {
    Bytes d;
    for (const Record& r : records) {
      Bytes body;
      for (char c : r.name) PutWord(body, static_cast<uint8_t>(c));
      PutWord(body, 0);
      for (char16_t c : r.text) PutWord(body, c);
      PutWord(d, static_cast<uint32_t>(body.size() + 6));
      PutWord(d, r.tag);
      PutWord(d, 0);
      d.insert(d.end(), body.begin(), body.end());
    }
    return Add(0x12, d);
  }
  Bytes& Raw() { return area_; }

  // Text; a blank is the space code 0x80 (0x20 is a character of the first
  // multinational row).
  Builder& Text(const std::string& s) {
    for (char c : s) area_.push_back(c == ' ' ? uint8_t{0x80} : static_cast<uint8_t>(c));
    return *this;
  }
  Builder& Byte(uint8_t b) {
    area_.push_back(b);
    return *this;
  }
  // A fixed-length function: code, data, code.
  Builder& Fixed(uint8_t code, Bytes data) {
    area_.push_back(code);
    area_.insert(area_.end(), data.begin(), data.end());
    area_.push_back(code);
    return *this;
  }
  Builder& Extended(uint8_t index, uint8_t set) { return Fixed(0xF0, {index, set}); }
  Builder& AttrOn(uint8_t n) { return Fixed(0xF2, {n}); }
  Builder& AttrOff(uint8_t n) { return Fixed(0xF3, {n}); }
  // A group function; with packets, flags bit 7 and the list.
  Builder& Group(uint8_t code, uint8_t sub, Bytes data, std::vector<uint16_t> list = {},
                 uint8_t flags = 0) {
    Bytes g = {code, sub, 0, 0, static_cast<uint8_t>(flags | (list.empty() ? 0 : 0x80))};
    if (!list.empty()) {
      g.push_back(static_cast<uint8_t>(list.size()));
      for (uint16_t n : list) PutWord(g, n);
    }
    PutWord(g, 0);
    g.insert(g.end(), data.begin(), data.end());
    g.push_back(code);
    SetWord(g, 2, static_cast<uint32_t>(g.size()));
    area_.insert(area_.end(), g.begin(), g.end());
    return *this;
  }
  Builder& HardReturn() { return Group(0xD0, 0x04, {}); }
  Builder& Tab() { return Group(0xE0, 0x11, {}); }
  // A tab set: relative flag, tab offset (WordPerfect units), entries of
  // (type, position).
  Builder& TabSet(uint8_t relative, uint16_t offset,
                  const std::vector<std::pair<uint8_t, uint16_t>>& entries) {
    Bytes d = {relative};
    PutWord(d, offset);
    d.push_back(static_cast<uint8_t>(entries.size()));
    for (const auto& [t, p] : entries) {
      d.push_back(t);
      PutWord(d, p);
    }
    return Group(0xD3, 0x04, d);
  }

  Bytes Build() const {
    const uint32_t x = indexOffset <= 16 ? 16 : indexOffset;
    Bytes out(x, 0);
    const uint8_t head[12] = {0xFF, 'W', 'P', 'C', 0, 0, 0, 0, 1, 0x0A, 2, minor};
    for (size_t i = 0; i < sizeof head; ++i) out[i] = head[i];
    SetWord(out, 12, encryption);
    SetWord(out, 14, indexOffset);
    const uint32_t n = static_cast<uint32_t>(packets_.size()) + 1;
    PutWord(out, 2);
    PutWord(out, n);
    out.insert(out.end(), 10, 0);
    uint32_t data = static_cast<uint32_t>(out.size()) + 14 * (n - 1);
    for (const PacketSpec& p : packets_) {
      out.push_back(p.flags);
      out.push_back(p.type);
      PutDword(out, 0);
      PutDword(out, static_cast<uint32_t>(p.data.size()));
      PutDword(out, data);
      data += static_cast<uint32_t>(p.data.size());
    }
    for (const PacketSpec& p : packets_) out.insert(out.end(), p.data.begin(), p.data.end());
    const auto start = static_cast<uint32_t>(out.size());
    out[4] = static_cast<uint8_t>(start);
    out[5] = static_cast<uint8_t>(start >> 8);
    out[6] = static_cast<uint8_t>(start >> 16);
    out.insert(out.end(), area_.begin(), area_.end());
    return out;
  }

 private:
  std::vector<PacketSpec> packets_;
  Bytes area_;
};

}  // namespace wp6test
