// The bytes of Lotus OS/2 worksheets for tests, fixtures and benchmarks:
// records of 16-bit type and length, cell addresses counted from 0 here
// (the file counts from 1).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace os2 {

using Bytes = std::vector<uint8_t>;

// 80-bit extended bytes of a double (finite values).
inline void PutExtended(Bytes& out, double value) {
  uint64_t mantissa = 0;
  uint16_t exponent = 0;
  if (value != 0) {
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);  // [0.5, 1)
    // Scaling [0.5, 1) by 2^64 always sets bit 63, the integer bit that the 80-bit format stores
    // explicitly; the 53 significant bits of a double fit without rounding.
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    // frexp counts from 0.5, the format from 1, hence the -1. For 1.0, e is 1, so the exponent is
    // 0x3FFF and the mantissa 0x8000000000000000.
    exponent = static_cast<uint16_t>(e - 1 + 16383);
  }
  // signbit, unlike a test for value < 0, also keeps the sign of -0.0.
  if (std::signbit(value)) exponent |= 0x8000;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(mantissa >> (8 * i)));
  out.push_back(static_cast<uint8_t>(exponent));
  out.push_back(static_cast<uint8_t>(exponent >> 8));
}

// Low byte first; bits above the low 16 are dropped, so callers must keep values in range.
inline void PutWord(Bytes& out, uint32_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}
inline void PutLong(Bytes& out, uint32_t v) {
  PutWord(out, v & 0xFFFF);
  PutWord(out, v >> 16);
}
inline void PutAddress(Bytes& out, uint32_t sheet, uint32_t column, uint32_t row) {
  // Each part is stored as 16 bits after the +1, so 65534 is the largest index; 65535 would wrap
  // to 0.
  PutWord(out, sheet + 1);
  PutWord(out, column + 1);
  PutWord(out, row + 1);
}

// One entry of a run of cells.
struct RunEntry {
  // Two skipped and kind 3 give 2 << 3 | 3 = 19. Run tests just the low two bits and writes the
  // byte unchanged.
  uint8_t flag;      // skip count << 3 | kind
  uint16_t packed = 0;  // kind 1
  double real = 0;      // kind 3
  uint8_t set = 0, index = 0;
};

// A format entry of a number-format record.
struct FormatEntry {
  uint16_t code;
  uint16_t custom = 0;
  uint8_t textAlign = 0, valueAlign = 0, style = 0xFF;
};

// Each call appends whole records to one buffer and returns the builder for chaining, so the order
// of calls is the order in the file. Nothing checks that order or adds records left out.
class Builder {
 public:
  Builder& Record(uint16_t type, const Bytes& body) {
    PutWord(out_, type);
    // The length field has 16 bits, but the body is appended whole: a body over 65535 bytes would
    // no longer match its length.
    PutWord(out_, static_cast<uint32_t>(body.size()));
    out_.insert(out_.end(), body.begin(), body.end());
    return *this;
  }
  Builder& FileHeader(uint16_t protection = 0) {
    Bytes b(54, 0);
    b[52] = static_cast<uint8_t>(protection);
    b[53] = static_cast<uint8_t>(protection >> 8);
    return Record(0x0100, b);
  }
  Builder& WorkbookInfo(uint16_t sheets, uint16_t allColumns = 1) {
    Bytes b(35, 0);
    b[29] = static_cast<uint8_t>(sheets);
    b[30] = static_cast<uint8_t>(sheets >> 8);
    b[31] = static_cast<uint8_t>(allColumns);
    return Record(0x030B, b);
  }
  Builder& Empty(uint16_t type) { return Record(type, {}); }
  // The marks between the workbook record and the cells, with chart
  // numbers in the chart block.
  Builder& Marks(std::initializer_list<uint8_t> charts = {}) {
    Empty(0x031B).Empty(0x0326).Empty(0x0321);
    // The chart number is the third of four body bytes.
    for (uint8_t n : charts) Record(0x0323, {5, 0, n, 0});
    return Empty(0x0322);
  }
  // A custom format of type 'Q' with its element codes.
  Builder& CustomFormat(uint16_t number, const Bytes& elements, char type = 'Q') {
    Bytes b;
    PutWord(b, number);
    b.insert(b.end(), 4, 0);
    PutWord(b, 0);
    b.insert(b.end(), 10, 0);
    // The type falls at offset 18, the element codes start at 19 and a zero byte closes them.
    b.push_back(static_cast<uint8_t>(type));
    b.insert(b.end(), elements.begin(), elements.end());
    b.push_back(0);
    return Record(0x031A, b);
  }
  Builder& ColumnWidth(uint32_t sheet, uint32_t column, int32_t thousandths, uint8_t flag = 1) {
    Bytes b(21, 0);
    // The first byte tells the two uses of record 0x030F apart: 1 here for one column, 8 for a
    // sheet's default.
    b[0] = 1;
    Patch(b, 9, sheet + 1);
    Patch(b, 11, column + 1);
    PatchLong(b, 15, static_cast<uint32_t>(thousandths));
    b[20] = flag;
    return Record(0x030F, b);
  }
  Builder& SheetDefaultWidth(uint32_t sheet, int32_t thousandths, uint8_t flag = 1) {
    Bytes b(44, 0);
    b[0] = 8;
    Patch(b, 9, sheet + 1);
    PatchLong(b, 35, static_cast<uint32_t>(thousandths));
    b[43] = flag;
    return Record(0x030F, b);
  }
  Builder& NumberFormats(uint8_t set, const std::vector<FormatEntry>& entries) {
    Bytes b(11, 0);
    b[1] = set;
    // No entry count is stored; it follows from the body length. Two entries give 11 + 2 * 66 =
    // 143 bytes.
    for (const FormatEntry& e : entries) {
      Bytes f(66, 0);
      Patch(f, 0, e.code);
      Patch(f, 6, e.custom);
      f[8] = e.textAlign;
      f[9] = e.valueAlign;
      f[53] = e.style;
      b.insert(b.end(), f.begin(), f.end());
    }
    return Record(0x030D, b);
  }
  Builder& Number(uint32_t sheet, uint32_t column, uint32_t row, double value, uint8_t set = 0, uint8_t index = 0,
                  uint16_t type = 0x0308) {
    Bytes b;
    PutAddress(b, sheet, column, row);
    PutWord(b, 0);
    b.push_back(set);
    b.push_back(index);
    PutExtended(b, value);
    return Record(type, b);
  }
  // A number of the record type charts read.
  Builder& ChartNumber(uint32_t sheet, uint32_t column, uint32_t row, double value) {
    return Number(sheet, column, row, value, 0, 0, 0x0309);
  }
  Builder& Label(uint32_t sheet, uint32_t column, uint32_t row, const std::string& text, uint8_t set = 0,
                 uint8_t index = 0) {
    Bytes b;
    PutAddress(b, sheet, column, row);
    // The length counts bytes, and the text follows unconverted and without a terminator. With 12
    // bytes before it, it can have at most 65523.
    PutWord(b, static_cast<uint32_t>(text.size()));
    b.push_back(set);
    b.push_back(index);
    PutWord(b, 0);
    b.insert(b.end(), text.begin(), text.end());
    return Record(0x0305, b);
  }
  Builder& Blank(uint32_t sheet, uint32_t column, uint32_t row) {
    Bytes b;
    PutAddress(b, sheet, column, row);
    return Record(0x031E, b);
  }
  // A number whose value is the text of the string-result record after it.
  Builder& StringResult(uint32_t sheet, uint32_t column, uint32_t row, const std::string& text) {
    Bytes b;
    PutAddress(b, sheet, column, row);
    PutWord(b, 0);
    PutWord(b, 0);
    // Exponent 0x7FFF with a zero mantissa, written by hand because PutExtended cannot produce it
    // from a finite double.
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F});
    Record(0x0308, b);
    Bytes r;
    // The text record repeats the cell's address and, unlike Label, has no format bytes between
    // length and text.
    PutAddress(r, sheet, column, row);
    PutWord(r, static_cast<uint32_t>(text.size()));
    r.insert(r.end(), text.begin(), text.end());
    return Record(0x0317, r);
  }
  Builder& Run(uint32_t sheet, uint32_t column, uint32_t firstRow, uint32_t lastRow,
               const std::vector<RunEntry>& entries) {
    Bytes b;
    // The last row's address comes before the first row's. The entries are not checked against
    // these rows, so the caller must make skips and cells add up.
    PutAddress(b, sheet, column, lastRow);
    PutAddress(b, sheet, column, firstRow);
    for (const RunEntry& e : entries) {
      b.push_back(e.flag);
      const uint8_t kind = e.flag & 3;
      // Entry sizes depend on the kind: 1 byte for kind 0, 3 for kind 2, 7 for kind 1 and 15 for
      // kind 3.
      if (kind == 0) continue;
      b.push_back(e.set);
      b.push_back(e.index);
      if (kind == 2) continue;
      PutWord(b, 0);
      if (kind == 1) {
        PutWord(b, e.packed);
      } else {
        PutExtended(b, e.real);
      }
    }
    return Record(0x0304, b);
  }
  Builder& End() { return Empty(0x0301); }
  // Moves the buffer out and leaves the builder empty, so call it after the last record.
  Bytes Take() { return std::move(out_); }

 private:
  // Overwrites two bytes in place without growing the body; at + 1 must already lie inside it.
  static void Patch(Bytes& b, size_t at, uint32_t w) {
    b[at] = static_cast<uint8_t>(w);
    b[at + 1] = static_cast<uint8_t>(w >> 8);
  }
  static void PatchLong(Bytes& b, size_t at, uint32_t v) {
    Patch(b, at, v & 0xFFFF);
    Patch(b, at + 2, v >> 16);
  }
  Bytes out_;
};

}  // namespace os2
