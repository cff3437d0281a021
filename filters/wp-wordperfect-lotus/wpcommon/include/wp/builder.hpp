// Small WordPerfect 5 documents built byte by byte, for tests, fixtures
// and benchmarks.
//
//   wp::Wp5Builder b;
//   b.Summary({"", "Title", "Subject", "Author", "", "Comments", "", "Keywords"});
//   b.Fonts({{"Courier 10cpi", 120}});
//   b.Text("Hello").AttrOn(12).Text("bold").AttrOff(12).ParagraphEnd();
//   std::vector<uint8_t> doc = b.Build();
//
// The header carries "\xFFWPC", the document area's offset, product 1,
// type 10 and the version (0 0 for 5.0, 0 1 for 5.1) so that other readers
// take the documents too. The prefix is one or more index blocks of four
// entries at 16, then the packets, then the document area.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void PutDword(Bytes& b, uint32_t v) {
  PutWord(b, v & 0xFFFF);
  PutWord(b, v >> 16);
}

inline void SetDwordAt(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

struct FontSpec {
  std::string name;
  uint16_t size;  // the entry's fourth word; / 5 gives the size in half-points
};

class Wp5Builder {
 public:
  static constexpr uint32_t kIndexAt = 16;
  static constexpr uint32_t kBlockSize = 50;  // 10-byte block header, four 10-byte entries
  static constexpr uint32_t kFontEntrySize = 86;

  // ---- the header ----
  Wp5Builder& Version50() {
    minor_ = 0;
    return *this;
  }
  Wp5Builder& Encryption(uint16_t word) {
    encryption_ = word;
    return *this;
  }

  // ---- the prefix ----
  // A packet of the given type; `declaredLength` overrides the length the
  // index gives (for damaged documents).
  Wp5Builder& Packet(uint16_t type, Bytes data) {
    packets_.push_back({type, std::move(data), false, 0, false, 0});
    return *this;
  }
  Wp5Builder& PacketWithLength(uint16_t type, Bytes data, uint32_t declaredLength) {
    packets_.push_back({type, std::move(data), true, declaredLength, false, 0});
    return *this;
  }
  // A packet whose index entry points at a fixed offset instead of its data.
  Wp5Builder& PacketAt(uint16_t type, uint32_t length, uint32_t offset) {
    packets_.push_back({type, {}, true, length, true, offset});
    return *this;
  }

  // Strings of the summary packet in order: one skipped, title, subject,
  // author, one skipped, comments, one skipped, keywords.
  Wp5Builder& Summary(std::initializer_list<std::string_view> strings) {
    Bytes data;
    for (std::string_view s : strings) {
      data.insert(data.end(), s.begin(), s.end());
      data.push_back(0);
    }
    return Packet(1, std::move(data));
  }

  // A font list (type 2, or 15 for 5.1) of 86-byte entries and the names
  // packet (type 7) they address. `terminated` adds an entry of 0xFFFF.
  Wp5Builder& Fonts(std::initializer_list<FontSpec> fonts, uint16_t listType = 2,
                    bool terminated = false) {
    Bytes list;
    Bytes names;
    for (const FontSpec& f : fonts) {
      list.push_back(0);
      list.push_back(0);
      for (int i = 0; i < 8; ++i) PutWord(list, i == 3 ? f.size : 0);
      PutWord(list, static_cast<uint32_t>(names.size()));
      list.resize(list.size() + kFontEntrySize - 20, 0);
      names.insert(names.end(), f.name.begin(), f.name.end());
      names.push_back(0);
    }
    if (terminated) {
      PutWord(list, 0xFFFF);
      list.resize(list.size() + kFontEntrySize - 2, 0);
    }
    Packet(7, std::move(names));
    return Packet(listType, std::move(list));
  }

  // Initial codes: document-area bytes read before the document area.
  Wp5Builder& InitialCodes(const Bytes& codes) { return Packet(3, codes); }

  // Overrides the next-block offset of index block `block` (from 0).
  Wp5Builder& NextBlock(size_t block, uint32_t offset) {
    nextOverride_.push_back({block, offset});
    return *this;
  }

  // ---- the document area ----
  Wp5Builder& Text(std::string_view text) {
    body_.insert(body_.end(), text.begin(), text.end());
    return *this;
  }
  Wp5Builder& Code(uint8_t code) {
    body_.push_back(code);
    return *this;
  }
  Wp5Builder& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Wp5Builder& ParagraphEnd() { return Code(0x0A); }
  // A fixed-length function: the code, its data and the closing byte.
  Wp5Builder& Fixed(uint8_t code, std::initializer_list<uint8_t> data) {
    return Raw(FixedBytes(code, data));
  }
  Wp5Builder& Fixed(uint8_t code, std::initializer_list<uint8_t> data, uint8_t closing) {
    Bytes b = FixedBytes(code, data);
    b.back() = closing;
    return Raw(b);
  }
  Wp5Builder& Variable(uint8_t code, uint8_t sub, const Bytes& data) {
    return Raw(VariableBytes(code, sub, data));
  }
  Wp5Builder& Extended(uint8_t set, uint8_t index) { return Fixed(0xC0, {index, set}); }
  Wp5Builder& AttrOn(uint8_t number) { return Fixed(0xC3, {number}); }
  Wp5Builder& AttrOff(uint8_t number) { return Fixed(0xC4, {number}); }

  static Bytes FixedBytes(uint8_t code, std::initializer_list<uint8_t> data) {
    Bytes b{code};
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(code);
    return b;
  }
  // Code, subfunction, length L, the data, the length and subfunction
  // again and the closing code (L counts from the data to the closing code).
  static Bytes VariableBytes(uint8_t code, uint8_t sub, const Bytes& data) {
    const auto length = static_cast<uint32_t>(data.size() + 4);
    Bytes b{code, sub};
    PutWord(b, length);
    b.insert(b.end(), data.begin(), data.end());
    PutWord(b, length);
    b.push_back(sub);
    b.push_back(code);
    return b;
  }

  const Bytes& body() const { return body_; }

  // Where the document area begins in what Build() gives.
  uint32_t DocumentAreaOffset() const {
    uint32_t at = kIndexAt + BlockCount() * kBlockSize;
    for (const PacketSpec& p : packets_) at += static_cast<uint32_t>(p.data.size());
    return at;
  }

  Bytes Build() const {
    Bytes b{0xFF, 'W', 'P', 'C'};
    PutDword(b, DocumentAreaOffset());
    b.insert(b.end(), {0x01, 0x0A, 0x00, minor_});
    PutWord(b, encryption_);
    PutWord(b, 0);
    const uint32_t blocks = BlockCount();
    uint32_t dataAt = kIndexAt + blocks * kBlockSize;
    for (uint32_t k = 0; k < blocks; ++k) {
      const size_t blockStart = b.size();
      PutWord(b, 0xFFFB);
      PutWord(b, 5);
      PutWord(b, kBlockSize);
      PutDword(b, k + 1 < blocks ? kIndexAt + (k + 1) * kBlockSize : 0);
      for (uint32_t e = 0; e < 4; ++e) {
        const size_t i = k * 4 + e;
        if (i >= packets_.size()) {
          b.resize(b.size() + 10, 0);
          continue;
        }
        const PacketSpec& p = packets_[i];
        PutWord(b, p.type);
        PutDword(b, p.hasLength ? p.length : static_cast<uint32_t>(p.data.size()));
        PutDword(b, p.fixedOffset ? p.offset : dataAt);
        dataAt += static_cast<uint32_t>(p.data.size());
      }
      for (const auto& o : nextOverride_) {
        if (o.block == k) SetDwordAt(b, blockStart + 6, o.offset);
      }
    }
    for (const PacketSpec& p : packets_) b.insert(b.end(), p.data.begin(), p.data.end());
    b.insert(b.end(), body_.begin(), body_.end());
    return b;
  }

 private:
  struct PacketSpec {
    uint16_t type;
    Bytes data;
    bool hasLength;
    uint32_t length;
    bool fixedOffset;
    uint32_t offset;
  };
  struct NextOverride {
    size_t block;
    uint32_t offset;
  };

  uint32_t BlockCount() const {
    const auto n = static_cast<uint32_t>(packets_.size());
    return n == 0 ? 1 : (n + 3) / 4;
  }

  uint8_t minor_ = 1;
  uint16_t encryption_ = 0;
  std::vector<PacketSpec> packets_;
  std::vector<NextOverride> nextOverride_;
  Bytes body_;
};

}  // namespace wp
