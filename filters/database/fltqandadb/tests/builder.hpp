// Writes Q&A databases for the tests, the fixtures and the benchmark: the
// block chain from 3584 with a header, the names (an offset table in
// version 4, a form description otherwise), the field table, the settings
// and one block per record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qandatest {

using Bytes = std::vector<uint8_t>;

struct FieldSpec {
  std::string name;
  uint8_t kind = 0x20;    // the kind byte (high nibble 1: typed by the format, 2: text)
  uint8_t format = 0;     // the format byte (alignment bits 0x60, code 0x1F)
  bool noName = false;
};

// Kind bytes and format codes.
inline constexpr uint8_t kTyped = 0x10;
inline constexpr uint8_t kTextKind = 0x20;
inline constexpr uint8_t kLongTextKind = 0x30;
inline constexpr uint8_t kDateCode = 24;
inline constexpr uint8_t kTimeCode = 25;

struct Database {
  uint8_t version = 4;
  std::vector<FieldSpec> fields;
  std::vector<std::vector<std::string>> records;
  // Settings: symbol, place, blank, money decimals, separator (2 comma),
  // time and date formats.
  uint8_t symbol = '$';
  uint8_t symbolPlace = 1;
  uint8_t symbolBlank = 0;
  uint8_t moneyDecimals = 2;
  uint8_t separator = 1;
  uint8_t timeFormat = 1;
  uint8_t dateFormat = 3;
  bool withSettings = true;
  // The form description is split over two blocks after this many bytes
  // (0: one block).
  size_t formSplit = 0;

  static void PutWord(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  // A block of the given kind and data (after its 11-byte head); the
  // distance to the next block is set when the next one is added.
  static Bytes Block(uint16_t kind, const Bytes& data) {
    Bytes b(11 + data.size(), 0);
    b[0] = static_cast<uint8_t>(kind >> 8);
    b[10] = static_cast<uint8_t>(kind);
    std::copy(data.begin(), data.end(), b.begin() + 11);
    PutWord(b, 6, static_cast<uint16_t>(b.size()));
    return b;
  }

  Bytes HeaderBlock() const {
    Bytes data(40, 0);
    data[46 - 11] = version;
    return Block(8, data);
  }

  Bytes NameTableBlock() const {
    Bytes data(1 + 2 * (fields.size() + 1), 0);
    std::string names;
    for (size_t i = 0; i <= fields.size(); ++i) {
      PutWord(data, 1 + 2 * i, static_cast<uint16_t>(data.size() + names.size()));
      if (i < fields.size()) names += fields[i].name;
    }
    data.insert(data.end(), names.begin(), names.end());
    return Block(25, data);
  }

  // Labels and field marks, then 0 250.
  Bytes FormBytes() const {
    Bytes form = {0, 7};  // a 0 not followed by 250 ends nothing
    for (const FieldSpec& f : fields) {
      const std::string label = f.name.size() < 2 ? f.name + std::string(2 - f.name.size(), ' ') : f.name;
      form.push_back(static_cast<uint8_t>(label.size()));
      form.insert(form.end(), label.begin(), label.end());
      form.push_back(1);
    }
    form.push_back(0);
    form.push_back(250);
    return form;
  }

  Bytes FieldTableBlock() const {
    const size_t entry = version == 4 ? 32 : 30;
    Bytes data(entry * fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i) {
      uint8_t* e = data.data() + entry * i;
      if (fields[i].noName) {
        e[0] = 64;
        e[3] = 1;
      }
      e[2] = fields[i].kind;
      e[25] = fields[i].format;
    }
    return Block(7, data);
  }

  Bytes SettingsBlock() const {
    Bytes data(60, 0);
    data[51 - 11] = symbol;
    data[57 - 11] = symbolPlace;
    data[58 - 11] = symbolBlank;
    data[59 - 11] = static_cast<uint8_t>(moneyDecimals + 1);
    data[60 - 11] = separator;
    data[61 - 11] = timeFormat;
    data[62 - 11] = dateFormat;
    return Block(260, data);
  }

  static Bytes RecordBlock(const std::vector<std::string>& values) {
    Bytes data(3 + 2 * values.size(), 0);
    size_t at = data.size();
    PutWord(data, 1, static_cast<uint16_t>(at));
    std::string bytes;
    for (size_t i = 0; i < values.size(); ++i) {
      at += values[i].size();
      bytes += values[i];
      PutWord(data, 3 + 2 * i, static_cast<uint16_t>(at));
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
    return Block(1, data);
  }

  // The blocks in chain order.
  std::vector<Bytes> Blocks() const {
    std::vector<Bytes> blocks = {HeaderBlock()};
    if (version == 4) {
      blocks.push_back(NameTableBlock());
    } else {
      const Bytes form = FormBytes();
      const size_t split = formSplit == 0 || formSplit >= form.size() ? form.size() : formSplit;
      blocks.push_back(Block(0x0802, Bytes(form.begin(), form.begin() + static_cast<long>(split))));
      if (split < form.size()) {
        blocks.push_back(Block(0x0802, Bytes(form.begin() + static_cast<long>(split), form.end())));
      }
    }
    blocks.push_back(FieldTableBlock());
    if (withSettings) blocks.push_back(SettingsBlock());
    for (const auto& r : records) blocks.push_back(RecordBlock(r));
    return blocks;
  }

  static Bytes Chain(const std::vector<Bytes>& blocks) {
    Bytes out(3584, 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
      Bytes b = blocks[i];
      if (i + 1 < blocks.size()) PutWord(b, 4, static_cast<uint16_t>(b.size()));
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }

  Bytes Write() const { return Chain(Blocks()); }

  // Where record i's block begins in Write().
  uint32_t RecordPos(size_t i) const {
    const std::vector<Bytes> blocks = Blocks();
    uint32_t pos = 3584;
    const size_t first = blocks.size() - records.size();
    for (size_t k = 0; k < first + i; ++k) pos += static_cast<uint32_t>(blocks[k].size());
    return pos;
  }
};

// A small database of every kind of field (the fixtures' content).
inline Database People(uint8_t version) {
  Database db;
  db.version = version;
  db.fields = {{"Name", kTextKind, 0},
               {"Born", kTyped, kDateCode},
               {"Start", kTyped, kTimeCode},
               {"Salary", kTyped, 23},
               {"Rating", kTyped, 17},
               {"Notes", kLongTextKind, 0},
               {"Code", kTyped, 0x60 | 4, true}};
  db.records = {{"Ann Lee", "1961/03/07", "09:15", "52000", "1234.5", "Joined in \xFF\x01spring", "7"},
                {"Bob Ray", "1994-12-20", "12:00", "", "3", std::string(300, 'x'), ""},
                {"Cy Orr", "1994/13/01", "13:30", "1234567.891", "12", "", "-42"}};
  return db;
}

}  // namespace qandatest
