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


  // ---- tables ----

  // A line style packet (0x42): style code, width, colour.
  uint16_t LineStyle(int16_t style, uint16_t width, uint8_t r, uint8_t g, uint8_t b) {
    Bytes d;
    PutWord(d, 0);  // no list
    PutWord(d, 0);
    PutWord(d, 4);  // nothing skipped after the style
    PutWord(d, 0);
    PutWord(d, static_cast<uint16_t>(style));
    PutWord(d, 0);
    d.push_back(0);
    PutWord(d, width);
    d.insert(d.end(), 8, 0);
    d.insert(d.end(), {r, g, b});
    return Add(0x42, d);
  }
  // A border set packet (0x44): line-style packets of the left, right,
  // top and bottom sides; a colour when given.
  uint16_t BorderSet(std::vector<uint16_t> sides, const uint8_t* colour = nullptr) {
    Bytes d;
    PutWord(d, static_cast<uint32_t>(sides.size()));
    for (uint16_t w : sides) PutWord(d, w);
    PutWord(d, 0);
    PutWord(d, 0);  // nothing to skip
    PutWord(d, 0);
    d.push_back(static_cast<uint8_t>((1u << sides.size()) - 1));
    d.push_back(colour != nullptr ? 1 : 0);
    if (colour != nullptr) {
      d.insert(d.end(), 18, 0);
      d.insert(d.end(), colour, colour + 3);
    }
    return Add(0x44, d);
  }
  // D4/2A: data byte 0 flags, byte 1 alignment, word 2 the left edge.
  Builder& TableDefinition(std::vector<uint16_t> list = {}, uint8_t flags = 0, uint8_t align = 0,
                           uint16_t left = 0) {
    Bytes d = {flags, align};
    PutWord(d, left);
    d.insert(d.end(), 8, 0);
    return Group(0xD4, 0x2A, d, std::move(list));
  }
  // D4/2C: width and margins in WordPerfect units, default attributes and
  // justification.
  Builder& Column(uint16_t width, uint16_t margin = 100, uint16_t attrs = 0, uint8_t justification = 0) {
    Bytes d = {0};
    PutWord(d, width);
    PutWord(d, margin);
    PutWord(d, margin);
    PutWord(d, attrs);
    d.insert(d.end(), {0, 0, justification, 0});
    return Group(0xD4, 0x2C, d);
  }
  Builder& TableStart() { return Group(0xD4, 0x2B, {0}); }
  // The data of a cell or row function: an empty block of fixed data, then
  // the cell-format sub-records.
  static Bytes CellData(std::initializer_list<Bytes> records) {
    Bytes d = {0, 0};
    for (const Bytes& r : records) d.insert(d.end(), r.begin(), r.end());
    return d;
  }
  static Bytes Join(uint8_t columns, uint8_t rows) { return {0x85, columns, rows, 0x85}; }
  static Bytes Sides(uint8_t sides) { return {0x8B, sides, 0x8B}; }
  static Bytes RowHeight(uint8_t flags, uint16_t height) {
    return {0x80, flags, static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0x80};
  }
  static Bytes CellAttrs(uint8_t flags, uint8_t justification, uint16_t attrs) {
    return {0x84, flags, justification, 0, static_cast<uint8_t>(attrs), static_cast<uint8_t>(attrs >> 8), 0, 0,
            0x84};
  }
  Builder& Row(Bytes data = CellData({}), std::vector<uint16_t> list = {}, uint8_t sub = 0x0B) {
    return Group(0xD0, sub, std::move(data), std::move(list));
  }
  Builder& Cell(Bytes data = CellData({}), std::vector<uint16_t> list = {}) {
    return Group(0xD0, 0x0A, std::move(data), std::move(list));
  }
  Builder& TableEnd(uint8_t sub = 0x11) { return Group(0xD0, sub, CellData({})); }

  // ---- pictures ----

  // A linked picture (0x40, its own entry): the file name as 16-bit characters.
  uint16_t LinkedPicture(const std::string& name) {
    Bytes d;
    for (char c : name) PutWord(d, static_cast<uint8_t>(c));
    PutWord(d, 0);
    return Add(0x40, d);
  }
  // A picture in the document: its data (0x6F), optionally an object
  // packet (0x70), and the 0x40 entry naming them.
  uint16_t EmbeddedPicture(Bytes data, const Bytes* object = nullptr) {
    const uint16_t p = Add(0x6F, std::move(data));
    Bytes d;
    if (object == nullptr) {
      PutWord(d, 1);
      PutWord(d, p);
      PutWord(d, 1);
    } else {
      const uint16_t q = Add(0x70, *object);
      PutWord(d, 2);
      PutWord(d, p);
      PutWord(d, q);
      PutWord(d, 1);
      PutWord(d, 0xA000);
      for (char c : std::string("OLE")) PutWord(d, static_cast<uint8_t>(c));
    }
    return Add(0x40, d, 1);
  }
  struct Content {
    int kind = 3;            // -1: the packet ends before the kind
    uint8_t flags = 0;
    uint16_t shownWidth = 0, shownHeight = 0;  // 0: not given
    uint16_t width = 2880, height = 2880;
    uint16_t scaleX = 100, scaleY = 100;        // percent
    uint16_t offsetX = 0, offsetY = 0;          // 1/65536 inch
  };
  // A box content packet (0x41).
  uint16_t BoxContent(const Content& c) {
    Bytes d;
    PutWord(d, 0);  // no list
    PutWord(d, 0);
    PutWord(d, 0);  // nothing skipped
    PutWord(d, 0);
    PutWord(d, 40);
    d.insert(d.end(), 10, 0);
    for (uint16_t shown : {c.shownWidth, c.shownHeight}) {
      d.push_back(shown == 0 ? 1 : 0);
      PutWord(d, shown);
    }
    if (c.kind < 0) {
      PutWord(d, 0);
      return Add(0x41, d);
    }
    PutWord(d, 3);
    d.insert(d.end(), {0, static_cast<uint8_t>(c.kind), c.flags});
    PutWord(d, 22);
    d.push_back(0);
    PutWord(d, c.width);
    PutWord(d, c.height);
    d.push_back(0);
    for (uint16_t v : {c.scaleX, c.scaleY}) {  // 16.16 parts of the whole
      PutWord(d, static_cast<uint32_t>(v % 100) * 65536u / 100u);
      PutWord(d, v / 100u);
    }
    for (uint16_t v : {c.offsetX, c.offsetY}) {
      PutWord(d, v);
      PutWord(d, 0);
    }
    return Add(0x41, d);
  }
  // DF/01 with its packets and, when given, options (the data from D + 16).
  Builder& Box(std::vector<uint16_t> list, Bytes options = {}) {
    Bytes d(16, 0);
    if (options.empty()) {
      PutWord(d, 0);
    } else {
      d.insert(d.end(), options.begin(), options.end());
    }
    return Group(0xDF, 0x01, d, std::move(list));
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
