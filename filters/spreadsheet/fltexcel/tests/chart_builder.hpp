// Chart documents and chart substreams with data cells, for the tests,
// the fixtures and the benchmark: a table of values (a series a row, its
// categories across), category labels above it, the chart records of one
// chart type, options for 3-D, data labels, markers, a legend and a title.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "biff_builder.hpp"

namespace biff {

enum class ChartKind { Columns, Stacked, Lines, Scatter, Areas, Combination, Pie };

struct ChartSpec {
  uint16_t level = 4;
  ChartKind kind = ChartKind::Columns;
  std::vector<std::vector<double>> values;  // by series, then category
  std::vector<std::string> categories;      // LABEL cells above the values (none: numbers)
  std::vector<std::string> names;           // series names
  bool threeD = false;
  uint16_t dataLabels = 0;  // ATTACHEDLABEL bits: 1 value, 2 percentage, 4 category
  uint16_t marker = 0;      // MARKERFORMAT marker word (0: none written)
  int legend = -1;          // LEGEND type (-1: no legend)
  bool gridlines = false;
  std::string title;
  std::vector<std::string> fonts;  // FONT records (level 2-4 documents)
  uint16_t titleFont = 0;          // FONTX of the title (0: none)
  bool dateCategories = false;     // a category data reference with a date format
  Bytes extraCells;                // records written after the category labels
  uint16_t palette = 0;            // entries of a PALETTE record (0: none)
};

inline Bytes ChartRect(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  Bytes b;
  for (int32_t v : {x, y, dx, dy}) Put32(b, static_cast<uint32_t>(v));
  return b;
}

inline Bytes ShortText(const std::string& text) {
  Bytes b;
  Put16(b, 0);
  b.push_back(static_cast<uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// The cells and chart records of a chart, from its BOF to its EOF.
inline Bytes ChartOf(const ChartSpec& spec) {
  Builder b(spec.level);
  b.Bof(32);
  for (const std::string& face : spec.fonts) b.Font(0, face);
  b.Record(0x0017, Bytes{0, 2});  // the data are the chart's own
  if (spec.palette != 0) {
    Bytes p;
    Put16(p, spec.palette);
    for (uint16_t i = 0; i < spec.palette; ++i) p.insert(p.end(), {static_cast<uint8_t>(i), 0, 0, 0});
    b.Record(0x0092, p);
  }
  const size_t series = spec.values.size();
  size_t categories = 0;
  for (const auto& row : spec.values) categories = std::max(categories, row.size());
  Bytes dims;
  Put16(dims, 0);
  Put16(dims, static_cast<uint32_t>(2 * categories));
  Put16(dims, 0);
  Put16(dims, 0);
  b.Record(spec.level == 2 ? 0x0000 : 0x0200, dims);
  for (size_t j = 0; j < spec.categories.size(); ++j) {
    b.Label(0, static_cast<uint16_t>(j + 1), 0, spec.categories[j]);
  }
  b.Raw(spec.extraCells);
  for (size_t k = 0; k < series; ++k) {
    for (size_t j = 0; j < spec.values[k].size(); ++j) {
      b.Number(static_cast<uint16_t>(k + 1), static_cast<uint16_t>(j + 1), 0, spec.values[k][j]);
    }
  }
  b.Record(0x1001, Bytes{0, 0});
  b.Record(0x1002, ChartRect(0, 0, 5000, 3600)).Record(0x1033, {});
  for (size_t k = 0; k < series; ++k) {
    Bytes s(4, 0);
    Put16(s, static_cast<uint32_t>(categories));
    Put16(s, static_cast<uint32_t>(spec.values[k].size()));
    b.Record(0x1003, s).Record(0x1033, {});
    if (k < spec.names.size()) b.Record(0x100D, ShortText(spec.names[k]));
    if (spec.dataLabels != 0) b.Word(0x100C, spec.dataLabels);
    if (k == 0 && spec.dateCategories) {
      Bytes ref{2, 1, 0, 0, 14, 0};
      Put16(ref, 0);
      b.Record(spec.level == 5 ? 0x1051 : 0x1004, ref);
    }
    b.Record(0x1034, {});
  }
  b.Record(0x1014, {}).Record(0x1033, {});
  switch (spec.kind) {
    case ChartKind::Columns:
    case ChartKind::Combination: b.Record(0x1017, Bytes(6, 0)); break;
    case ChartKind::Stacked: b.Record(0x1017, Bytes{0, 0, 0, 0, 2, 0}); break;
    case ChartKind::Lines: b.Record(0x1018, Bytes(2, 0)); break;
    case ChartKind::Scatter: b.Record(0x101B, Bytes(6, 0)); break;
    case ChartKind::Areas: b.Record(0x101A, Bytes(2, 0)); break;
    case ChartKind::Pie: b.Record(0x1019, Bytes(4, 0)); break;
  }
  if (spec.kind == ChartKind::Combination) b.Record(0x1018, Bytes(2, 0));
  if (spec.threeD) b.Record(0x103A, Bytes(14, 0));
  if (spec.marker != 0) {
    Bytes m(8, 0);
    Put16(m, spec.marker);
    Put16(m, 0);
    b.Record(0x1009, m);
  }
  if (spec.legend >= 0) {
    Bytes l = ChartRect(4000, 1200, 900, 1000);
    l.push_back(static_cast<uint8_t>(spec.legend));
    l.push_back(1);
    Put16(l, 0);
    b.Record(0x1015, l).Record(0x1033, {}).Record(0x1034, {});
  }
  b.Record(0x1034, {});
  for (uint16_t axis : {uint16_t{0}, uint16_t{1}}) {
    Bytes a;
    Put16(a, axis);
    a.insert(a.end(), 16, 0);
    b.Record(0x101D, a).Record(0x1033, {});
    if (spec.gridlines) b.Word(0x1021, 1);
    b.Record(0x1034, {});
  }
  if (!spec.title.empty()) {
    Bytes t;
    Put16(t, 0);
    Put16(t, 0);
    Put32(t, 0x00000080u);
    for (int32_t v : {1800, 3300, 1400, 250}) Put32(t, static_cast<uint32_t>(v));
    Put16(t, 0);
    b.Record(0x1025, t).Record(0x1033, {});
    b.Word(0x1027, 1);
    if (spec.titleFont != 0) b.Word(0x1026, spec.titleFont);
    b.Record(0x100D, ShortText(spec.title)).Record(0x1032, Bytes(4, 0)).Record(0x1034, {});
  }
  b.Record(0x1034, {});
  return b.Eof().Take();
}

}  // namespace biff
