// The bytes of Excel worksheets (levels 2 to 4) and workbook streams
// (level 5) for tests, fixtures and the benchmark: records of a type and a
// body length, cells of every kind, and the globals of a workbook with its
// sheet directory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace biff {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutDouble(Bytes& b, double v) {
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  b.insert(b.end(), bytes, bytes + 8);
}
// The 8 bytes of a formula result that is not a number: kind (0 text,
// 1 boolean, 2 error), then the value at the third byte, top word 0xFFFF.
inline Bytes SpecialResult(uint8_t kind, uint8_t value = 0) { return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF}; }
inline Bytes DoubleBytes(double v) {
  Bytes b;
  PutDouble(b, v);
  return b;
}

// Cells take an XF index (levels 3 to 5) or, at level 2, the attribute
// bits: format | font << 6 | alignment << 8.
class Builder {
 public:
  explicit Builder(uint16_t level) : level_(level) {}

  Builder& Record(uint16_t type, const Bytes& body) {
    Put16(out_, type);
    Put16(out_, static_cast<uint32_t>(body.size()));
    out_.insert(out_.end(), body.begin(), body.end());
    return *this;
  }
  Builder& Raw(const Bytes& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Builder& Bof(uint16_t docType = 16) {
    Bytes b;
    switch (level_) {
      case 2: Put16(b, 7); Put16(b, docType); return Record(0x0009, b);
      case 3: Put16(b, 0); Put16(b, docType); Put16(b, 0); return Record(0x0209, b);
      case 4: Put16(b, 0); Put16(b, docType); Put16(b, 0); return Record(0x0409, b);
      default: Put16(b, 0x0500); Put16(b, docType); Put16(b, 0x1000); Put16(b, 1993); return Record(0x0809, b);
    }
  }
  Builder& Eof() { return Record(0x000A, {}); }
  Builder& Word(uint16_t type, uint16_t value) {
    Bytes b;
    Put16(b, value);
    return Record(type, b);
  }
  // Rows and columns as the record has them: last + 1.
  Builder& Dimensions(uint16_t firstRow, uint16_t rowsEnd, uint16_t firstColumn, uint16_t columnsEnd) {
    Bytes b;
    Put16(b, firstRow);
    Put16(b, rowsEnd);
    Put16(b, firstColumn);
    Put16(b, columnsEnd);
    if (level_ != 2) Put16(b, 0);
    return Record(level_ == 2 ? 0x0000 : 0x0200, b);
  }
  Builder& ColWidth(uint8_t first, uint8_t last, uint16_t width) {
    return Record(0x0024, {first, last, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8)});
  }
  Builder& ColInfo(uint16_t first, uint16_t last, uint16_t width, uint16_t xf = 15, uint16_t options = 0) {
    Bytes b;
    Put16(b, first);
    Put16(b, last);
    Put16(b, width);
    Put16(b, xf);
    Put16(b, options);
    Put16(b, 0);
    return Record(0x007D, b);
  }
  // A font with the style bits (1 bold, 2 italic, 4 underline, 8 strikeout).
  Builder& Font(uint16_t styles, std::string_view face = "Arial") {
    Bytes b;
    Put16(b, 200);
    Put16(b, styles);
    if (level_ != 2) Put16(b, 0x7FFF);
    if (level_ == 5) {
      Put16(b, styles & 1 ? 700 : 400);
      Put16(b, 0);
      b.insert(b.end(), {0, 0, 0, 0});
    }
    b.push_back(static_cast<uint8_t>(face.size()));
    b.insert(b.end(), face.begin(), face.end());
    return Record(level_ == 2 ? 0x0031 : level_ == 5 ? 0x0031 : 0x0231, b);
  }
  Builder& Xf(uint16_t font, uint16_t format, uint16_t align = 0) {
    Bytes b;
    if (level_ == 5) {
      Put16(b, font);
      Put16(b, format);
      Put16(b, 0x0001);
      Put16(b, align);
      b.insert(b.end(), 8, 0);
      return Record(0x00E0, b);
    }
    b.push_back(static_cast<uint8_t>(font));
    b.push_back(static_cast<uint8_t>(format));
    Put16(b, 0);
    Put16(b, align);
    b.insert(b.end(), 6, 0);
    return Record(level_ == 3 ? 0x0243 : 0x0443, b);
  }

  Builder& Blank(uint16_t row, uint16_t column, uint16_t xf = 0) {
    return Record(level_ == 2 ? 0x0001 : 0x0201, Cell(row, column, xf));
  }
  Builder& Integer(uint16_t row, uint16_t column, uint16_t xf, uint16_t value) {
    Bytes b = Cell(row, column, xf);
    Put16(b, value);
    return Record(0x0002, b);
  }
  Builder& Number(uint16_t row, uint16_t column, uint16_t xf, double value) {
    Bytes b = Cell(row, column, xf);
    PutDouble(b, value);
    return Record(level_ == 2 ? 0x0003 : 0x0203, b);
  }
  Builder& Label(uint16_t row, uint16_t column, uint16_t xf, std::string_view text) {
    Bytes b = Cell(row, column, xf);
    if (level_ == 2) {
      b.push_back(static_cast<uint8_t>(text.size()));
    } else {
      Put16(b, static_cast<uint32_t>(text.size()));
    }
    b.insert(b.end(), text.begin(), text.end());
    return Record(level_ == 2 ? 0x0004 : 0x0204, b);
  }
  Builder& BoolErr(uint16_t row, uint16_t column, uint16_t xf, uint8_t value, uint8_t error) {
    Bytes b = Cell(row, column, xf);
    b.push_back(value);
    b.push_back(error);
    return Record(level_ == 2 ? 0x0005 : 0x0205, b);
  }
  Builder& Rk(uint16_t row, uint16_t column, uint16_t xf, uint32_t rk) {
    Bytes b = Cell(row, column, xf);
    Put32(b, rk);
    return Record(0x027E, b);
  }
  struct RkEntry {
    uint16_t xf;
    uint32_t rk;
  };
  Builder& MulRk(uint16_t row, uint16_t firstColumn, const std::vector<RkEntry>& entries) {
    Bytes b;
    Put16(b, row);
    Put16(b, firstColumn);
    for (const RkEntry& e : entries) {
      Put16(b, e.xf);
      Put32(b, e.rk);
    }
    Put16(b, static_cast<uint32_t>(firstColumn + entries.size() - 1));
    return Record(0x00BD, b);
  }
  // The cached result's 8 bytes, then the formula's flags and an empty
  // expression.
  Builder& Formula(uint16_t row, uint16_t column, uint16_t xf, const Bytes& result) {
    Bytes b = Cell(row, column, xf);
    b.insert(b.end(), result.begin(), result.end());
    if (level_ == 2) {
      b.insert(b.end(), {0, 0});
    } else {
      Put16(b, 0);
      if (level_ == 5) Put32(b, 0);
      Put16(b, 0);
    }
    return Record(level_ == 2 ? 0x0006 : level_ == 3 ? 0x0206 : level_ == 4 ? 0x0406 : 0x0006, b);
  }
  Builder& String(std::string_view text) {
    Bytes b;
    if (level_ == 2) {
      b.push_back(static_cast<uint8_t>(text.size()));
    } else {
      Put16(b, static_cast<uint32_t>(text.size()));
    }
    b.insert(b.end(), text.begin(), text.end());
    return Record(level_ == 2 ? 0x0007 : 0x0207, b);
  }

  size_t size() const { return out_.size(); }
  const Bytes& bytes() const { return out_; }
  Bytes Take() { return std::move(out_); }
  uint16_t level() const { return level_; }

 private:
  Bytes Cell(uint16_t row, uint16_t column, uint16_t xf) const {
    Bytes b;
    Put16(b, row);
    Put16(b, column);
    if (level_ == 2) {
      b.push_back(0);
      b.push_back(static_cast<uint8_t>(xf));
      b.push_back(static_cast<uint8_t>(xf >> 8));
    } else {
      Put16(b, xf);
    }
    return b;
  }

  uint16_t level_;
  Bytes out_;
};

// A sheet of a level-5 workbook: its name, its kind (BOUNDSHEET option
// bits 8-11: 0 worksheet, 1 macro sheet, 2 chart) and its substream
// (BOF to EOF).
struct Sheet {
  std::string name;
  uint16_t kind = 0;
  Bytes stream;
};

// A workbook stream: BOF, the given globals, one BOUNDSHEET per sheet, EOF,
// then the sheets' substreams, each BOUNDSHEET giving its sheet's position.
inline Bytes Workbook(const Bytes& globals, const std::vector<Sheet>& sheets) {
  Builder b(5);
  b.Bof(5).Raw(globals);
  std::vector<size_t> slots;
  for (const Sheet& s : sheets) {
    Bytes body;
    slots.push_back(b.size() + 4);
    Put32(body, 0);
    Put16(body, static_cast<uint32_t>(s.kind << 8));
    body.push_back(static_cast<uint8_t>(s.name.size()));
    body.insert(body.end(), s.name.begin(), s.name.end());
    b.Record(0x0085, body);
  }
  b.Eof();
  Bytes out = b.Take();
  for (size_t i = 0; i < sheets.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[slots[i] + static_cast<size_t>(k)] = static_cast<uint8_t>(at >> (8 * k));
    out.insert(out.end(), sheets[i].stream.begin(), sheets[i].stream.end());
  }
  return out;
}

// A chart substream of a level-5 workbook: BOF of type 32, a chart record
// or two, EOF.
inline Bytes ChartStream() {
  Builder b(5);
  b.Bof(32);
  Bytes units;
  Put16(units, 0);
  b.Record(0x1001, units);
  Bytes chart(16, 0);
  b.Record(0x1002, chart);
  return b.Eof().Take();
}

}  // namespace biff
