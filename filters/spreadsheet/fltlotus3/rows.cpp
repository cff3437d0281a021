// Lotus release 3 to 5 worksheets: the row index (one entry per linear row,
// the position of the row record that gives the row's formats) and the row
// format table of the current row.
#include <algorithm>

#include "lotus3.hpp"

namespace lotus3 {

namespace {

// A row record's body: sheet, kind, row, then (kind 0) the column entries.
constexpr uint32_t kRowBodyBytes = 4 + kColumns * 5;

void Clear(SoIndexBlock& block) { std::fill(std::begin(block.entries), std::end(block.entries), kNoEntry); }

// The linear row of a sheet's row, or kNoEntry beyond the last sheet, its
// last row or the index.
uint32_t LinearRow(const State& s, uint32_t sheet, uint32_t row) {
  if (sheet > s.lastSheet || row >= s.RowsOf(static_cast<uint16_t>(sheet))) return kNoEntry;
  const uint32_t linear = s.sheetStart[sheet] + row;
  return linear < kIndexRows ? linear : kNoEntry;
}

}  // namespace

// Walks the row records from the first one to the end of the file, filling
// the index block by block in linear order; a full block is stored, and
// after the walk the last one. A row record that goes back into a block
// already stored is passed.
void BuildRowIndex(Doc& d) {
  State& s = d.state;
  Reader& r = s.reader;
  s.indexBuilt = true;
  if (s.firstRowRecord < 0) return;
  SoIndexBlock filling;
  Clear(filling);
  uint32_t fillingBlock = 0;
  bool any = false;
  Header h;
  uint8_t body[12];
  r.Seek(static_cast<uint32_t>(s.firstRowRecord));
  while (r.ReadHeader(h) && h.type != kEof) {
    if (h.type != kRowRecord || h.length <= 3) {
      r.Seek(h.End());
      continue;
    }
    r.ReadBody(h, body, sizeof body);
    const uint32_t linear = LinearRow(s, body[0], WordAt(body + 2));
    if (linear == kNoEntry || linear / SO_INDEXBLOCK_ENTRIES < fillingBlock) continue;
    while (linear / SO_INDEXBLOCK_ENTRIES > fillingBlock) {
      d.out.StoreIndexBlock(filling);
      Clear(filling);
      ++fillingBlock;
    }
    uint32_t entry = kNoEntry;
    switch (body[1]) {
      case 0: entry = h.start; break;
      case 1:
        if (h.length > 11) s.defaultFormat[body[0]] = static_cast<uint8_t>(((body[5] & 2) << 6) | (body[4] & 0x7F));
        break;
      case 2: {
        // The row it repeats: its entry, from the block being filled or
        // fetched back from the host.
        const uint32_t named = LinearRow(s, WordAt(body + 4), WordAt(body + 6));
        if (named == kNoEntry || named >= linear) break;
        const uint32_t namedBlock = named / SO_INDEXBLOCK_ENTRIES;
        if (namedBlock == fillingBlock) {
          entry = filling.entries[named % SO_INDEXBLOCK_ENTRIES];
        } else {
          SoIndexBlock other;
          if (d.out.LoadIndexBlock(static_cast<uint16_t>(namedBlock), other) == 0) {
            entry = other.entries[named % SO_INDEXBLOCK_ENTRIES];
          }
        }
        break;
      }
      default: break;
    }
    filling.entries[linear % SO_INDEXBLOCK_ENTRIES] = entry;
    any = true;
  }
  if (any) d.out.StoreIndexBlock(filling);
  s.indexExists = any;
}

void ParseRowEntries(State& s, const uint8_t* body, uint32_t length) {
  uint32_t column = 0;
  uint32_t at = 4;
  while (at + 4 <= length && column < kColumns) {
    const uint8_t* e = body + at;
    at += 4;
    uint32_t count = 1;
    if ((e[3] & 0x80) != 0 && at < length) count += body[at++];
    RowFormat f;
    f.format = e[0];
    f.colour = e[1] & 1;
    // The style word names a style table entry u + 17; none below.
    const int u = (static_cast<int>(WordAt(e + 1)) - 1088) / 64;
    const int entry = u + 17;
    if (u >= -17 && entry < static_cast<int>(s.styles.size())) {
      f.align = s.styles[static_cast<size_t>(entry)].align;
      f.style = s.styles[static_cast<size_t>(entry)].attr;
    }
    for (uint32_t k = 0; k < count && column < kColumns; ++k) s.rowFormats[column++] = f;
  }
}

// The row format table of the current linear row: the default entries,
// then those of its row record when the index gives one. The reader comes
// back to where it was.
void LoadRowFormats(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  s.rowFormats.fill(RowFormat{});
  if (!s.indexExists || v.linearRow >= kIndexRows || v.row >= s.RowsOf(v.sheet)) return;
  const uint32_t number = v.linearRow / SO_INDEXBLOCK_ENTRIES;
  if (number != v.block) {
    v.block = kNoBlock;
    if (d.out.LoadIndexBlock(static_cast<uint16_t>(number), s.block) != 0) return;
    v.block = static_cast<uint16_t>(number);
  }
  const uint32_t position = s.block.entries[v.linearRow % SO_INDEXBLOCK_ENTRIES];
  if (position == kNoEntry) return;
  Reader& r = s.reader;
  const uint32_t here = r.Tell();
  Header h;
  uint8_t body[kRowBodyBytes];
  if (r.Seek(position) && r.ReadHeader(h) && h.type == kRowRecord && h.length > 3) {
    const uint32_t length = std::min<uint32_t>(h.length, kRowBodyBytes);
    r.ReadBody(h, body, length);
    if (body[1] == 0) ParseRowEntries(s, body, length);
  }
  r.Seek(here);
}

}  // namespace lotus3
