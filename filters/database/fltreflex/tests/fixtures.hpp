// The databases of the fixtures folder, as make_fixtures writes them (the
// tests check that the stored files are still these).
#pragma once

#include "builder.hpp"
#include "support/fixture_files.hpp"

namespace rxtest {

using sftest::Letters;

// Every type, number and date formats, texts in the block and in memos,
// empty values, column widths.
inline Database Sample() {
  Database d;
  d.fields = {{"Name", kText, 0, 0, 20, 0},
              {"Amount", kNumber, 0x23, 2, 12, 3},
              {"Ratio", kNumber, 0x22, 3, 10, 2},
              {"Born", kDate, '1', 1, 10, 0},
              {"Due", kDate, '2', 6, 10, 0},
              {"Count", kInteger, 0, 0, 6, 3},
              {"Remark", kTextRef, 0, 0, 30, 0},
              {"Nothing", kNone, 0, 0, 4, 0},
              {"Other", kOther, 0, 0, 4, 0}};
  d.widths = {{0, 24}, {6, 40}, {200, 9}};
  d.records = {
      {Inline("Ada"), Double(1234.5), Double(6.02e23), Word(1), Word(36000), Word(42), TextAt("first"), {}, Word(7)},
      {MemoText(Letters(300)), RawBytes({0, 0, 0, 0, 0, 0, 0xF0, 0x7F}), RawBytes({0, 0, 0, 0, 0, 0, 0, 0x40}),
       Word(0), Word(0), Word(0x8000), Word(0), {}, Word(0)},
      {Inline("Bob"), Double(-2), Double(0.5), Word(2), Word(730), Word(0xFFFF), TextAt(Letters(200, 'A')), {},
       Word(1)},
  };
  return d;
}

// Records over several data blocks, a text in each.
inline Database Blocks() {
  Database d;
  d.fields = {{"N", kInteger}, {"T", kText}};
  d.dataExponent = 0;
  d.perBlock = 3;
  for (int i = 0; i < 8; ++i) {
    std::string text(1, 'r');
    text += static_cast<char>('0' + i);
    d.records.push_back({Word(static_cast<uint16_t>(i)), Inline(text)});
  }
  return d;
}

}  // namespace rxtest
