// The databases of the fixtures folder, as make_fixtures writes them (the
// tests check that the stored files are still these).
#pragma once

#include <string>

#include "builder.hpp"

namespace mdbtest {

inline std::string Letters(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

// Two user tables beside two system tables. The first has a column of
// every delivered kind, its properties inline, its rows over two data
// pages, memos inline and on the memo page; the second its properties on
// a page of their own.
inline Writer Sample() {
  Writer w;
  Table people;
  people.name = "Customers";
  people.columns = {{"Name", kText, 30},    {"Age", kByte},       {"Rank", kInteger},  {"Visits", kLong},
                    {"Balance", kCurrency}, {"Ratio", kSingle},   {"Score", kDouble},  {"Joined", kDateTime},
                    {"Active", kYesNo},     {"Notes", kMemo, 0},  {"Story", kMemo, 0}, {"Photo", kOle}};
  people.properties = {{0, 2260, -1, {}},          {3, 1440, 0, "Standard"},
                       {4, 0, 2, "Currency"}, {5, 0, 1, "Percent"},
                       {6, 1700, 3, "Fixed"}, {7, 0, -1, "Medium Date"}};
  people.rowsPerPage = 2;
  people.rows = {
      {Txt("Ada Lovelace"), Int(36), Int(-1), Int(100000), Int(12345678), Real(0.25), Real(1234.5), Real(35000.5),
       Int(1), MemoHere("Met at the fair"), MemoThere(Letters(129)), None()},
      {Txt("Bob"), Int(255), Int(32767), Int(-7), Int(-25000), Real(-1.5), Real(-0.001), Real(2.0), Int(0),
       MemoHere(""), MemoThere("short story"), None()},
      {Txt(""), None(), None(), None(), None(), None(), None(), None(), Int(1), None(), None(), None()},
      {Txt("Cyd\tCharisse"), Int(1), Int(-32768), Int(2147483647), Int(30000000000LL), Real(3.5e10), Real(2),
       Real(36525.75), Int(1), MemoHere(Letters(128, 'A')), MemoThere(""), None()},
  };
  Table orders;
  orders.name = "Orders";
  orders.columns = {{"Id", kLong}, {"Item", kText, 20}, {"When", kDateTime}, {"Paid", kYesNo}};
  orders.propertiesElsewhere = true;
  orders.properties = {{1, 100, -1, {}}, {2, 0, -1, std::string("mm/dd/yy hh:nn")}};
  orders.rows = {{Int(1), Txt("Tea"), Real(35065.5), Int(1)}, {Int(2), Txt("Cake"), Real(35066.25), Int(0)}};
  w.tables = {people, orders};
  return w;
}

// A table of six rows over three data pages whose chain goes round (the
// last page links back to the second), then a table of one row.
inline Writer Paged() {
  Table t;
  t.name = "T";
  t.columns = {{"N", kLong}};
  for (int i = 0; i < 6; ++i) t.rows.push_back({Int(i)});
  t.rowsPerPage = 2;
  Table u;
  u.name = std::string(1, 'U');
  u.columns = t.columns;
  u.rows = {{Int(0)}};
  Writer w;
  w.tables = {t, u};
  return w;
}
inline Bytes Cycle() {
  Writer w = Paged();
  Bytes b = w.Write();
  const std::vector<uint32_t>& pages = w.layout.dataPages[0];
  w.SetWordIn(b, pages[2] * kPage + 12, pages[1]);
  return b;
}

}  // namespace mdbtest
