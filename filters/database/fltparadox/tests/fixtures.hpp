// The tables of the fixtures folder, as make_fixtures writes them (the
// tests check that the stored files are still these).
#pragma once

#include <string>

#include "builder.hpp"

namespace pxtest {

// Texts of 128, 129 and 700 characters, lines of a note, an empty memo.
inline std::string Letters(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

// The later header (version byte 9) with every kind of field, its records
// over two chained blocks (stored as blocks 1 and 3, block 2 unused), and a
// memo file.
inline Table Sample4() {
  Table t;
  t.version = 9;
  t.blockKb = 1;
  t.headerSize = 0x400;
  t.fields = {{"Name", 1, 12},  {"Born", 2, 4},   {"Count", 3, 2},  {"Price", 5, 8},
              {"Ratio", 6, 8},  {"Notes", 12, 20}, {"Styled", 14, 15}, {"Bin", 13, 11},
              {"Ole", 15, 11}, {"Picture", 16, 11}};
  const Bytes none;
  t.blocks = {
      {{Text("Ada"), Date(710347), Short(36), Number(1234.5), Number(0.25), Memo{Letters(128)},
        Memo{"Bold text"}, none, none, none},
       {Text("Bob"), Date(715000), Short(-2), Number(-99.99), Number(-1e-3), Memo{Letters(129, 'A')},
        Memo{""}, none, none, none},
       {Text(""), none, none, none, none, Memo{""}, Memo{"x"}, none, none, none}},
      {{Text("Cyd Charisse"), Date(1), Short(32767), Number(0), Number(3.5e10), Memo{Letters(700)},
        Memo{"line one\r\nline two"}, none, none, none},
       {Text("Dee"), Date(730179), Short(-32767), Number(1e6), Number(2), Memo{"a\r\nb"}, Memo{""}, none, none,
        none}},
  };
  t.place = {1, 3};
  return t;
}

// The header of versions 3 (encryption at 37, fields at 88), one block.
inline Table Sample3() {
  Table t;
  t.version = 3;
  t.blockKb = 2;
  t.fields = {{"State", 1, 16}, {"Code", 1, 2}, {"Pop", 6, 8}, {"Joined", 2, 4}, {"Rank", 3, 2}};
  t.blocks = {{{Text("Alabama"), Text("AL"), Number(4903185), Date(653500), Short(22)},
               {Text("Alaska"), Text("AK"), Number(731545), Date(714400), Short(49)},
               {Text("Arizona"), Text("AZ"), Number(7278717), Date(697000), Short(48)}}};
  return t;
}

// Memo fields without a memo file beside the table: the parts kept in the
// records are the values.
inline Table NoMemo() {
  Table t;
  t.version = 4;
  t.fields = {{"Id", 3, 2}, {"Remark", 12, 30}, {"Styled", 14, 12}};
  t.blocks = {{{Short(1), Memo{"kept in the record, then more in the memo file"}, Memo{"ab"}},
               {Short(2), Memo{"two\r\nlines"}, Memo{""}}}};
  return t;
}

// No record and no data block.
inline Table Empty() {
  Table t;
  t.version = 9;
  t.fields = {{"Only", 1, 10}};
  return t;
}

}  // namespace pxtest
