// sftest::ByteWriter: builds binary fixtures for tests. Words and dwords
// in either byte order, and records whose length field is filled in when
// the record closes, nested to any depth.
//
//   sftest::ByteWriter w(sftest::Order::Little);
//   w.Dword(0x9AC6CDD7);                      // a magic number
//   w.Open({.width = 4, .from = sftest::CountFrom::LengthField, .unit = 2});
//   w.Word(0x0418).Word(1).Word(2);           // a record of 10 bytes: 5 words
//   w.Close();
//   const std::vector<uint8_t>& bytes = w.bytes();
//
// A length that does not fit its field, a close without an open, and the
// bytes taken while a record is open are faults of the test: they throw
// std::logic_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sftest {

enum class Order { Little, Big };

// Where a record's length counts from: its length field's first byte (a
// size that counts itself), or the byte after the field (the body only).
enum class CountFrom { LengthField, AfterLength };

struct LengthField {
  unsigned width = 2;  // 1, 2 or 4 bytes
  CountFrom from = CountFrom::AfterLength;
  unsigned unit = 1;   // the length counts units of this many bytes (2: words)
  int64_t adjust = 0;  // added to the count (a length one more or less than the bytes)
};

class ByteWriter {
 public:
  explicit ByteWriter(Order order = Order::Little) : order_(order) {}

  Order order() const { return order_; }
  void SetOrder(Order order) { order_ = order; }
  size_t size() const { return bytes_.size(); }

  ByteWriter& Byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& Word(uint16_t v) { return Put(v, 2, order_); }
  ByteWriter& Dword(uint32_t v) { return Put(v, 4, order_); }
  // Signed values, as their two's complement.
  ByteWriter& SignedWord(int16_t v) { return Word(static_cast<uint16_t>(v)); }
  ByteWriter& SignedDword(int32_t v) { return Dword(static_cast<uint32_t>(v)); }
  // One value in the other order than the writer's, where a format mixes them.
  ByteWriter& Word(uint16_t v, Order order) { return Put(v, 2, order); }
  ByteWriter& Dword(uint32_t v, Order order) { return Put(v, 4, order); }
  ByteWriter& Bytes(const std::vector<uint8_t>& v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  // The characters as they stand (no terminator).
  ByteWriter& Text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& Fill(size_t count, uint8_t v = 0) {
    bytes_.insert(bytes_.end(), count, v);
    return *this;
  }
  // Zero bytes up to a multiple of n from the start.
  ByteWriter& Align(size_t n) {
    if (n > 1) Fill((n - bytes_.size() % n) % n);
    return *this;
  }

  // Writes the length field of a record here (zero for now); Close fills it.
  ByteWriter& Open(LengthField field = {}) {
    if (field.width != 1 && field.width != 2 && field.width != 4) throw std::logic_error("length width 1, 2 or 4");
    if (field.unit == 0) throw std::logic_error("length unit 0");
    open_.push_back(Record{bytes_.size(), field, order_});
    return Fill(field.width);
  }
  // Closes the innermost open record; its length is what was written since
  // (padded with zeros to a whole unit).
  ByteWriter& Close() {
    if (open_.empty()) throw std::logic_error("Close without Open");
    const Record r = open_.back();
    open_.pop_back();
    const size_t from = r.field.from == CountFrom::LengthField ? r.at : r.at + r.field.width;
    Fill((r.field.unit - (bytes_.size() - from) % r.field.unit) % r.field.unit);
    const int64_t length = static_cast<int64_t>((bytes_.size() - from) / r.field.unit) + r.field.adjust;
    const int64_t most = r.field.width == 4 ? int64_t{0xFFFFFFFF} : (int64_t{1} << (8 * r.field.width)) - 1;
    if (length < 0 || length > most) throw std::logic_error("record length does not fit its field");
    Patch(r.at, static_cast<uint32_t>(length), r.field.width, r.order);
    return *this;
  }
  size_t depth() const { return open_.size(); }

  // Overwrites width bytes at an offset already written.
  void Patch(size_t at, uint32_t v, unsigned width) { Patch(at, v, width, order_); }
  void Patch(size_t at, uint32_t v, unsigned width, Order order) {
    if (at + width > bytes_.size()) throw std::logic_error("patch past the end");
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = 8 * (order == Order::Little ? i : width - 1 - i);
      bytes_[at + i] = static_cast<uint8_t>(v >> shift);
    }
  }

  const std::vector<uint8_t>& bytes() const {
    if (!open_.empty()) throw std::logic_error("a record is still open");
    return bytes_;
  }
  std::string str() const {
    const auto& b = bytes();
    return std::string(b.begin(), b.end());
  }

 private:
  struct Record {
    size_t at;
    LengthField field;
    Order order;
  };
  ByteWriter& Put(uint32_t v, unsigned width, Order order) {
    Fill(width);
    Patch(bytes_.size() - width, v, width, order);
    return *this;
  }

  Order order_;
  std::vector<uint8_t> bytes_;
  std::vector<Record> open_;
};

}  // namespace sftest
