// The bytes of Multiplan 4 worksheets as the plug-in reads them, for its
// tests, fixtures and benchmark: the header, the header block, the format
// table, the row table and the row and cell block directories.
//
//   mp4::Sheet s;
//   s.columns = 3;
//   s.rows = 30;
//   s.Put(0, 0, mp4::Number(1.5));
//   s.Put(0, 1, mp4::Text("abc"));
//   const mp4::Bytes bytes = s.Build();
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mp4 {

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& b, uint16_t w) {
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(w >> 8));
}
inline void PutDword(Bytes& b, uint32_t w) {
  PutWord(b, static_cast<uint16_t>(w));
  PutWord(b, static_cast<uint16_t>(w >> 16));
}
inline void SetWord(Bytes& b, size_t at, uint16_t w) {
  b[at] = static_cast<uint8_t>(w);
  b[at + 1] = static_cast<uint8_t>(w >> 8);
}
inline void SetDword(Bytes& b, size_t at, uint32_t w) {
  SetWord(b, at, static_cast<uint16_t>(w));
  SetWord(b, at + 2, static_cast<uint16_t>(w >> 16));
}

// Alignment bits of a cell's byte 3.
enum : uint8_t { kAlignDefault = 0, kAlignCenter = 8, kAlignLeft = 16, kAlignRight = 32 };

// A cell's bytes: byte 0 (non-zero: an attribute record of 4 bytes
// follows), byte 1 format x 4 (bit 1: the attribute record counts), byte 2
// a length or value byte, byte 3 the kind and alignment, then the value.
struct Cell {
  Bytes bytes;
};

inline Cell Make(uint8_t format, uint8_t byte2, uint8_t kind, const Bytes& value, int style = -1) {
  Cell c;
  const bool styled = style >= 0;
  c.bytes.push_back(styled ? 1 : 0);
  c.bytes.push_back(static_cast<uint8_t>((format << 2) | (styled ? 2 : 0)));
  c.bytes.push_back(byte2);
  c.bytes.push_back(kind);
  if (styled) {
    for (const uint8_t b : {uint8_t{1}, uint8_t{0}, static_cast<uint8_t>(style), uint8_t{0}}) c.bytes.push_back(b);
  }
  for (const uint8_t b : value) c.bytes.push_back(b);
  return c;
}

inline Cell Number(double v, uint8_t format = 0, uint8_t align = kAlignDefault, int style = -1) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return Make(format, 0, align, b, style);
}
inline Cell Text(const std::string& t, uint8_t align = kAlignDefault, int style = -1) {
  return Make(0, static_cast<uint8_t>(t.size()), static_cast<uint8_t>(64 | align), Bytes(t.begin(), t.end()),
              style);
}
inline Cell Error(uint8_t code = 7) { return Make(0, code, 128, Bytes(8, 0)); }
// A true/false value: byte 2 non-zero, the value in the cell's byte 8.
inline Cell Boolean(bool v) {
  Bytes b(8, 0);
  b[4] = v ? 1 : 0;
  return Make(0, 1, 192, b);
}

struct Sheet {
  uint16_t columns = 1;
  uint16_t rows = 1;
  uint16_t lock1 = 0;
  uint16_t lock2 = 0;
  uint8_t defaultWidth = 10;
  uint8_t defaultAlign = kAlignLeft;
  uint8_t defaultFormat = 0;
  std::vector<uint8_t> widths;  // per column; 255 the default
  std::vector<Bytes> formats;   // token strings, numbered from 25
  uint16_t rowsPerBlock = 8;
  uint16_t cellsPerBlock = 16;
  std::map<std::pair<uint16_t, uint16_t>, Cell> cells;  // (row, column)
  // Cell entries to write as they stand: (row, column) -> {offset, block}.
  std::map<std::pair<uint16_t, uint16_t>, std::pair<uint16_t, uint8_t>> rawEntries;

  void Put(uint16_t row, uint16_t column, Cell c) { cells[{row, column}] = std::move(c); }

  Bytes Build() const {
    Bytes out(640, 0);
    SetWord(out, 6, lock1);
    SetWord(out, 8, lock2);
    SetWord(out, 22, 640);
    out[31] = defaultWidth;
    out[56] = defaultAlign;
    out[57] = defaultFormat;
    for (size_t i = 0; i < widths.size() && 348 + i < 640; ++i) out[348 + i] = widths[i];
    // Header block: columns, rows, a word, five positions, 12 bytes, the
    // format table's start and end (filled in below).
    const size_t header = out.size();
    PutWord(out, columns);
    PutWord(out, rows);
    PutWord(out, 0);
    for (int i = 0; i < 5; ++i) PutDword(out, 0);
    out.insert(out.end(), 12, 0);
    PutDword(out, 0);
    PutDword(out, 0);
    const size_t formatStart = out.size();
    for (const Bytes& f : formats) {
      PutWord(out, static_cast<uint16_t>(f.size()));
      out.insert(out.end(), f.begin(), f.end());
    }
    SetDword(out, header + 38, static_cast<uint32_t>(formatStart));
    SetDword(out, header + 42, static_cast<uint32_t>(out.size()));

    // Cell blocks first (in memory), so that the entries know their places.
    // (Block numbers are bytes: a sheet needs cellsPerBlock large enough
    // for its cells to fit 256 blocks.)
    std::vector<Bytes> cellBlocks;
    std::map<std::pair<uint16_t, uint16_t>, std::pair<uint16_t, uint8_t>> entries = rawEntries;
    size_t inBlock = 0;
    for (const auto& [at, cell] : cells) {
      if (cellBlocks.empty() || inBlock >= cellsPerBlock || cellBlocks.back().size() + cell.bytes.size() > 0xFF00) {
        cellBlocks.emplace_back(4, 0);
        inBlock = 0;
      }
      ++inBlock;
      Bytes& b = cellBlocks.back();
      entries.try_emplace(at, static_cast<uint16_t>(b.size()), static_cast<uint8_t>(cellBlocks.size() - 1));
      b.insert(b.end(), cell.bytes.begin(), cell.bytes.end());
    }
    // Row table, then the row blocks: per row three bytes a column.
    const size_t rowTable = out.size();
    PutWord(out, rows);
    PutWord(out, 0);
    const size_t pointers = out.size();
    out.insert(out.end(), size_t{rows} * 4, 0);
    const size_t rowDirectory = out.size();
    const uint16_t perBlock = rowsPerBlock == 0 ? 1 : rowsPerBlock;
    for (uint32_t first = 0, block = 0; first < rows; first += perBlock, ++block) {
      Bytes body(4, 0);  // the record's header
      for (uint32_t r = first; r < first + perBlock && r < rows; ++r) {
        SetWord(out, pointers + 4 * r, static_cast<uint16_t>(body.size()));
        SetWord(out, pointers + 4 * r + 2, static_cast<uint16_t>(block));
        for (uint16_t c = 0; c < columns; ++c) {
          const auto e = entries.find({static_cast<uint16_t>(r), c});
          const uint16_t offset = e == entries.end() ? 0 : e->second.first;
          const uint8_t cb = e == entries.end() ? 0 : e->second.second;
          PutWord(body, offset);
          body.push_back(cb);
        }
      }
      AppendBlock(out, static_cast<uint16_t>(block), body);
    }
    const size_t cellDirectory = out.size();
    for (size_t i = 0; i < cellBlocks.size(); ++i) AppendBlock(out, static_cast<uint16_t>(i), cellBlocks[i]);
    const size_t further = out.size();
    SetDword(out, header + 6, static_cast<uint32_t>(rowTable));
    SetDword(out, header + 10, static_cast<uint32_t>(rowDirectory));
    SetDword(out, header + 14, static_cast<uint32_t>(cellDirectory));
    SetDword(out, header + 18, static_cast<uint32_t>(cellDirectory));
    SetDword(out, header + 22, static_cast<uint32_t>(further));
    return out;
  }

 private:
  // A block record: {block, m}, then m + 4 bytes; `body` holds the record
  // whole with room for its header in its first 4 bytes.
  static void AppendBlock(Bytes& out, uint16_t block, Bytes body) {
    while (body.size() < 8) body.push_back(0);
    SetWord(body, 0, block);
    SetWord(body, 2, static_cast<uint16_t>(body.size() - 8));
    out.insert(out.end(), body.begin(), body.end());
  }
};

}  // namespace mp4
