// Builds DataEase tables for the tests: the form file (the chain of words
// to the field definitions, the definitions, the choice table, the names,
// the pictures and choice lists) and the data file (status byte, flag
// bytes, the fields one after another).
//
//   detest::Form form;
//   form.Add({.name = "NAME", .type = detest::kText, .width = 10, .length = 10});
//   const detest::Bytes data = form.Records({detest::Live({detest::Chars("Ann", 10)})});
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace detest {

using Bytes = std::vector<uint8_t>;

enum Type : uint8_t { kText = 1, kFormatted = 2, kNumber = 3, kDate = 4, kTime = 5, kChoice = 8 };

inline void PutWord(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct Field {
  std::string name = {};
  uint8_t type = kText;
  uint8_t width = 0;   // byte 3
  uint8_t length = 0;  // byte 7
  uint8_t kind = 0;    // byte 4 (numbers)
  uint8_t digits = 0;  // byte 5
  uint8_t format = 0;  // byte 6 (texts); the choice list's index for choices
  std::string picture = {};            // format 127
  std::vector<std::string> choices = {};  // type 8: its list
  uint8_t byte13 = 0;
};

// The bytes of a text, zeros after it, `width` in all.
inline Bytes Chars(const std::string& s, size_t width, uint8_t fill = 0) {
  Bytes b(width, fill);
  std::memcpy(b.data(), s.data(), std::min(s.size(), width));
  return b;
}
inline Bytes Short(int16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)}; }
inline Bytes Long(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
inline Bytes Double(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline Bytes Float(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

struct Record {
  uint8_t status = 0;
  std::vector<Bytes> values;  // each cut or padded with zeros to its field's length
};
inline Record Live(std::vector<Bytes> v) { return {0, std::move(v)}; }
inline Record Deleted(std::vector<Bytes> v) { return {1, std::move(v)}; }

struct Form {
  std::vector<Field> fields;

  Form& Add(Field f) {
    fields.push_back(std::move(f));
    return *this;
  }

  size_t HeadBytes() const { return 3 + (fields.empty() ? 0 : (fields.size() - 1) / 8); }
  size_t RecordSize() const {
    size_t n = HeadBytes();
    for (const Field& f : fields) n += f.length;
    return n;
  }

  Bytes Write() const {
    Bytes b(40, 0);
    // A at 0 is 10; B at 12 is 4; L at 18.
    PutWord(b, 0, 10);
    PutWord(b, 12, 4);
    PutWord(b, 18, static_cast<uint16_t>(16 * fields.size()));
    // The names, the text area (pictures, then the choice lists).
    Bytes names;
    Bytes text;
    std::vector<uint16_t> nameAt;
    std::vector<uint16_t> pictureAt;
    std::vector<uint16_t> listAt;
    for (const Field& f : fields) {
      nameAt.push_back(static_cast<uint16_t>(names.size()));
      names.insert(names.end(), f.name.begin(), f.name.end());
      names.push_back(0);
      pictureAt.push_back(static_cast<uint16_t>(text.size()));
      if (!f.picture.empty()) {
        text.insert(text.end(), f.picture.begin(), f.picture.end());
        text.push_back(0);
      }
    }
    for (const Field& f : fields) {
      if (f.type != kChoice) continue;
      listAt.push_back(static_cast<uint16_t>(text.size()));
      text.push_back(static_cast<uint8_t>(f.choices.size()));
      for (const std::string& c : f.choices) {
        text.insert(text.end(), c.begin(), c.end());
        text.push_back(0);
      }
    }
    size_t offset = HeadBytes();
    size_t list = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      Bytes def(16, 0);
      PutWord(def, 0, nameAt[i]);
      def[2] = f.type;
      def[3] = f.width;
      def[4] = f.format == 127 ? static_cast<uint8_t>(pictureAt[i]) : f.kind;
      def[5] = f.digits;
      def[6] = f.type == kChoice ? static_cast<uint8_t>(list++) : f.format;
      def[7] = f.length;
      PutWord(def, 9, static_cast<uint16_t>(offset));
      def[13] = f.byte13;
      offset += f.length;
      b.insert(b.end(), def.begin(), def.end());
    }
    // The choice table: an entry of 6 bytes a list.
    PutWord(b, b.size(), static_cast<uint16_t>(6 * listAt.size()));
    for (uint16_t at : listAt) {
      const size_t e = b.size();
      b.resize(e + 6, 0);
      PutWord(b, e + 4, at);
    }
    PutWord(b, b.size(), static_cast<uint16_t>(names.size()));
    b.insert(b.end(), names.begin(), names.end());
    PutWord(b, b.size(), static_cast<uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
  }

  // The data file of the records, and the end status after them when asked.
  Bytes Records(const std::vector<Record>& records, bool endMark = false) const {
    Bytes b;
    for (const Record& r : records) {
      const size_t start = b.size();
      b.resize(start + HeadBytes(), 0);
      b[start] = r.status;
      for (size_t i = 0; i < fields.size(); ++i) {
        Bytes v = i < r.values.size() ? r.values[i] : Bytes{};
        v.resize(fields[i].length, 0);
        b.insert(b.end(), v.begin(), v.end());
      }
    }
    if (endMark) b.resize(b.size() + RecordSize(), 0), b[b.size() - RecordSize()] = 0x1A;
    return b;
  }
};

}  // namespace detest
