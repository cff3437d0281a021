// Worksheets with charts for the chart tests, the fixtures and the
// benchmark: a sheet of values in columns (one series a column, category
// labels in column A) and one chart over them.
#pragma once

#include <string>
#include <vector>

#include "wk3_builder.hpp"

namespace wk3 {

struct ChartSheet {
  Builder::ChartRecord chart;
  std::vector<std::vector<double>> series;  // series k in column k + 1
  std::vector<std::string> categories;      // labels in column A
  std::vector<std::string> legends;         // legend texts (chart text slots 0 to 5)
  std::vector<int> named;                   // series given a data range (default: all)
  std::string title, subtitle, note;
  uint8_t dataLabels = 0;                   // bit k: series k is labelled
  std::vector<uint8_t> symbols;             // series formats: symbol kinds
};

inline void AddChart(Builder& b, const ChartSheet& c) {
  const uint8_t number = c.chart.number;
  const uint16_t last = static_cast<uint16_t>(c.series.empty() ? 0 : c.series[0].size() - 1);
  std::vector<int> named = c.named;
  if (named.empty()) {
    for (size_t k = 0; k < c.series.size(); ++k) named.push_back(static_cast<int>(k));
  }
  for (int k : named) {
    const uint16_t rows = static_cast<uint16_t>(c.series[static_cast<size_t>(k)].size() - 1);
    const uint8_t column = static_cast<uint8_t>(k + 1);
    if (k < 6) {
      b.ChartRange(number, static_cast<uint8_t>(0x39 + k), 0, 0, column, rows, column);
    } else if (k < 19) {
      b.ChartRange(number, 'G', static_cast<uint8_t>(34 + 5 * (k - 6)), 0, column, rows, column);
    } else {
      b.ChartRange(number, 'H', static_cast<uint8_t>(35 + 5 * (k - 19)), 0, column, rows, column);
    }
    if ((c.dataLabels >> k) & 1) b.ChartCell(number, static_cast<uint8_t>(0x40 + k), 0, 0, 0);
  }
  if (!c.categories.empty()) b.ChartRange(number, '?', 0, 0, 0, static_cast<uint16_t>(c.categories.size() - 1), 0);
  for (size_t k = 0; k < c.legends.size() && k < 6; ++k) b.ChartText(number, static_cast<uint8_t>(k), c.legends[k]);
  if (!c.title.empty()) b.ChartText(number, 12, c.title);
  if (!c.subtitle.empty()) b.ChartText(number, 13, c.subtitle);
  if (!c.note.empty()) b.ChartText(number, 14, c.note);
  for (size_t k = 0; k < c.symbols.size(); ++k) {
    b.SeriesFormat(number, static_cast<uint8_t>(k), 1, c.symbols[k], 2);
  }
  (void)last;
  b.Chart(c.chart);
}

// The values of the chart sheet: row r holds category r's label and the
// series' values (a value of exactly 1e300 leaves the cell out).
inline void AddCells(Builder& b, const ChartSheet& c) {
  size_t rows = c.categories.size();
  for (const auto& s : c.series) rows = std::max(rows, s.size());
  for (size_t r = 0; r < rows; ++r) {
    const uint16_t row = static_cast<uint16_t>(r);
    if (r < c.categories.size()) b.Label(row, 0, 0, "'" + c.categories[r]);
    for (size_t k = 0; k < c.series.size(); ++k) {
      if (r < c.series[k].size() && c.series[k][r] != 1e300) {
        b.Number(row, 0, static_cast<uint8_t>(k + 1), c.series[k][r]);
      }
    }
  }
}

// A whole file of one sheet and the charts over it (all read the same
// cells, from the first chart's table).
inline Bytes ChartFile(const std::vector<ChartSheet>& charts) {
  Builder b;
  size_t rows = 1;
  size_t columns = 1;
  for (const ChartSheet& c : charts) {
    rows = std::max(rows, c.categories.size());
    for (const auto& s : c.series) rows = std::max(rows, s.size());
    columns = std::max(columns, c.series.size() + 1);
  }
  b.Bof(0x1000, static_cast<uint16_t>(rows - 1), 0, static_cast<uint8_t>(columns - 1));
  for (const ChartSheet& c : charts) AddChart(b, c);
  if (!charts.empty()) AddCells(b, charts[0]);
  return b.End().Take();
}

}  // namespace wk3
