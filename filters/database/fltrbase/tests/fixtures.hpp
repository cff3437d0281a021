// The fixture databases, written by fltrbase_fixtures and compared with the
// files in fixtures/ by the tests.
#pragma once

#include "builder.hpp"

namespace rbtest {

// X2.RBF with X1.RBF: a system table, a table left out (record count -1),
// and two user tables with every column type, deleted records along the
// links of both.
inline Database Sample() {
  Database db;
  Table& sys = db.Add("SYSINFO ", {{"SYSNAME", kText, 8}});
  sys.Live({Text("system", 8)});
  Table& people = db.Add("PEOPLE  ", {{"ID", kInteger},
                                       {"HEIGHT", kReal},
                                       {"NAME", kText, 12},
                                       {"BORN", kDate},
                                       {"WAKES", kTime},
                                       {"SALARY", kCurrency},
                                       {"RATIO", kDouble},
                                       {"REMARKS", kNote}});
  people.Live({Int(1), Real(1.75f), Text("Ann", 12), Int(2191090), Int(6 * 3600 + 30 * 60), Currency(4550, 12, 0, 0),
               Double(0.125), Note("Likes the night shift.")});
  people.Deleted({Int(2), Real(1.6f), Text("Bob", 12), Int(2191190), Int(0), Currency(0, 1, 0, 0), Double(1.5),
                  Note("gone")});
  people.Live({Int(3), Empty4(), Text("Carl Mortimer", 12), Empty4(), Int(86401), Currency(-1234, 0, 0, 0),
               Raw({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}), Note("")});
  people.Live({Int(0x7FFFFFFF), Real(-2.5f), Text("", 12), Int(0), Int(86400), Currency(-1, -1, -1, -1),
               Double(-3e10), Note("abcd")});
  Table& skipped = db.Add("OLDSTUFF", {{"X", kInteger}});
  skipped.Live({Int(99)});
  skipped.recordCount = -1;
  Table& parts = db.Add("PARTS   ", {{"PARTNO", kInteger}, {"LABEL", kText, 150}, {"PRICE", kCurrency},
                                     {"WEIGHT", kDouble}, {"NOTE", kNote}});
  parts.Deleted({Int(10), Text("old bolt", 150), Currency(100, 0, 0, 0), Double(0.5), Note("deleted")});
  parts.Live({Int(11), Text(std::string(130, 'w') + "end", 150), Currency(9999, 9999, 9999, 9999), Double(2.25),
              Note(std::string(140, 'n'))});
  parts.Deleted({Int(12), Text("x", 150), Currency(0, 0, 0, 0), Double(0), Note("x")});
  parts.Live({Int(13), Text("washer", 150), Currency(0, 0, 0, 0), Double(1e-3), Note("M8, zinc")});
  return db;
}

// A table with no record and one with a record count of 0 before a
// table with records: the reads go straight to the breaks.
inline Database Empty() {
  Database db;
  Table& none = db.Add("NONE    ", {{"A", kInteger}});
  (void)none;
  Table& zero = db.Add("ZERO    ", {{"A", kInteger}});
  zero.Live({Int(5)});
  zero.recordCount = 0;
  Table& one = db.Add("ONE     ", {{"A", kInteger}, {"T", kText, 6}});
  one.Live({Int(6), Text("six", 6)});
  return db;
}

}  // namespace rbtest
