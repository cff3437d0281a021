// The bodies of WordPerfect 5 functions of tabs, tables, notes and boxes,
// for the byte builder (wp/builder.hpp): each gives the bytes between a
// variable-length function's length word and its trailing length,
// subfunction and code, to be framed with Wp5Builder::Variable.
//
//   b.Variable(0xD2, 11, wp::Wp5Codes::TableDefinition({{2400}, {2400}}));
//   b.Variable(0xDC, 1, wp::Wp5Codes::RowStart({}));
//   b.Variable(0xDC, 0, wp::Wp5Codes::CellStart({}));
//
// Lengths and positions are in 1200ths of an inch.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wp/builder.hpp"

namespace wp {

struct Wp5Column {
  uint16_t width = 1200;
  uint16_t attributes = 0;
  uint8_t justification = 0;
};
struct Wp5TableLayout {
  uint8_t flags = 0;  // 1 right, 2 centred; bit 2: placed at `position`
  uint8_t shading = 0;
  uint16_t gapLeft = 0;
  uint16_t gapRight = 0;
  uint16_t position = 0;
};
struct Wp5Cell {
  uint8_t flags = 0;  // bit 0: own justification, bit 1: own attributes
  uint8_t column = 0;
  uint8_t columnSpan = 1;
  uint8_t rowSpan = 1;
  uint16_t attributes = 0;
  uint16_t justification = 0;
};
// A cell descriptor of a row start: `cells` cells (1: the short form)
// with top and left borders in `edges`, bottom and right in `sides`
// (3 bits each) and bit 6 of `sides` for shading.
struct Wp5Descriptor {
  uint8_t cells = 1;
  uint8_t edges = 0;
  uint8_t sides = 0;
};
struct Wp5Row {
  uint8_t heightFlags = 0;  // bit 1: at least
  uint16_t height = 0;
  std::vector<Wp5Descriptor> descriptors;
  uint8_t skipped = 0;  // bytes before the height
};
struct Wp5Picture {
  int16_t shownWidth = 0;
  int16_t shownHeight = 0;
  uint16_t width = 1200;
  uint16_t height = 1200;
  uint16_t scaleX = 100;
  uint16_t scaleY = 100;
  uint16_t offsetX = 0;
  uint16_t offsetY = 0;
  uint8_t content = 0x80;
  std::string_view name;  // up to 21 bytes
  uint16_t numbered = 0;  // non-zero: look the name's number up
  uint16_t graphic = 0;
};

struct Wp5Codes {
  // 0xD0 subfunction 4: 40 positions, their types (bits 0-1 of each: 0 left,
  // 1 centre, 2 right, 3 decimal; bit 2 a dot leader) and, unless
  // absolute, the offset the positions are counted from.
  static Bytes TabSet(const std::vector<uint16_t>& positions, const std::vector<uint8_t>& types = {},
                      bool absolute = true, uint16_t offset = 0) {
    Bytes b(100, 0);
    for (size_t i = 0; i < 40; ++i) PutWord(b, i < positions.size() ? positions[i] : 0);
    for (size_t k = 0; k < 20; ++k) {
      const auto type = [&types](size_t i) -> uint8_t { return i < types.size() ? types[i] & 7 : 0; };
      b.push_back(static_cast<uint8_t>(type(2 * k) << 4 | type(2 * k + 1)));
    }
    if (!absolute) {
      PutWord(b, 0);
      PutWord(b, offset);
    }
    return b;
  }

  using Column = Wp5Column;
  using TableLayout = Wp5TableLayout;
  // 0xD2 subfunction 11.
  static Bytes TableDefinition(const std::vector<Column>& columns, TableLayout t = {},
                               uint16_t declaredColumns = 0xFFFF) {
    Bytes b(2, 0);
    PutWord(b, 0);
    b.resize(b.size() + 20, 0);
    b.push_back(t.flags);
    b.push_back(t.shading);
    PutWord(b, declaredColumns == 0xFFFF ? static_cast<uint32_t>(columns.size()) : declaredColumns);
    PutWord(b, 0);
    PutWord(b, t.gapLeft);
    PutWord(b, t.gapRight);
    b.resize(b.size() + 10, 0);
    PutWord(b, t.position);
    for (const Column& c : columns) PutWord(b, c.width);
    for (const Column& c : columns) PutWord(b, c.attributes);
    for (const Column& c : columns) b.push_back(c.justification);
    b.resize(b.size() + 5, 0);
    return b;
  }

  using Cell = Wp5Cell;
  // 0xDC subfunction 0.
  static Bytes CellStart(const Cell& c) {
    Bytes b{c.flags, c.column, c.columnSpan, c.rowSpan, 0, 0, 0, 0};
    PutWord(b, c.attributes);
    PutWord(b, c.justification);
    return b;
  }

  using Descriptor = Wp5Descriptor;
  using Row = Wp5Row;
  // 0xDC subfunction 1, 0xDD subfunctions 1 and 3.
  static Bytes RowStart(const Row& r) {
    Bytes b{0, 0, 0, r.skipped};
    b.resize(b.size() + r.skipped, 0);
    b.push_back(r.heightFlags);
    PutWord(b, r.height);
    Bytes run;
    for (const Descriptor& d : r.descriptors) {
      if (d.cells == 1) {
        run.push_back(d.edges);
        run.push_back(d.sides);
      } else {
        PutWord(run, 0x8000u | d.cells);
        run.push_back(d.edges);
        run.push_back(d.sides);
      }
    }
    b.push_back(static_cast<uint8_t>(run.empty() ? 0 : 0x80 | run.size()));
    b.insert(b.end(), run.begin(), run.end());
    return b;
  }

  // 0xD9 subfunction 2: the note's text (document-area codes).
  static Bytes Note(const Bytes& text) {
    Bytes b(3 + text.size(), 0);
    std::copy(text.begin(), text.end(), b.begin() + 3);
    return b;
  }

  using Picture = Wp5Picture;
  // 0xDA subfunctions 0 (figure) and 3 (user box).
  static Bytes Box(const Picture& p) {
    Bytes b(4, 0);
    PutWord(b, static_cast<uint16_t>(p.shownWidth));
    PutWord(b, static_cast<uint16_t>(p.shownHeight));
    b.resize(b.size() + 26, 0);
    PutWord(b, p.width);
    PutWord(b, p.height);
    PutWord(b, 0);
    PutWord(b, p.scaleX);
    PutWord(b, p.scaleY);
    PutWord(b, p.offsetX);
    PutWord(b, p.offsetY);
    b.push_back(p.content);
    std::array<uint8_t, 21> name{};
    for (size_t i = 0; i < p.name.size() && i < name.size(); ++i) name[i] = static_cast<uint8_t>(p.name[i]);
    b.insert(b.end(), name.begin(), name.end());
    b.resize(b.size() + 12, 0);
    PutWord(b, p.numbered);
    b.resize(b.size() + 25, 0);
    PutWord(b, p.graphic);
    return b;
  }
};

}  // namespace wp
