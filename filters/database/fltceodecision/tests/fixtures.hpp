// The database of the fixtures folder, as make_fixtures writes it (the
// tests check that the stored file is still this one).
#pragma once

#include "builder.hpp"
#include "support/fixture_files.hpp"

namespace dbtest {

using sftest::Letters;

// Texts in every alignment, numbers, money, compact numbers, a field of
// another type, empty values in every state, a text over a page boundary.
inline Database Sample() {
  Database d;
  d.fields = {{"Name", kText, 0, 16, 0, 16},
              {"City", kText, 1, 12, 0, 12},
              {"Amount", kNumberType, kNumber, 20, 2, 14},
              {"Price", kNumberType, kMoney, 20, 0, 8},
              {"Ratio", kNumberType, kCompact, 10, 3, 10},
              {"Code", kNumberType, 7, 4, 0, 4},
              {"Misc", kOtherType, 0, 0, 0, 4},
              {"Note", kText, 2, 120, 0, 40},
              {"Small", kNumberType, kMoney, 12, 2, 8}};
  d.records = {
      {Text("Ada"), Text("Paris"), Decimal("123456", "50"), Decimal("5"), Compact(3, "12345"), Text("AB12"), Empty(1),
       Text(Letters(120)), Decimal("7", "25")},
      {Text("Bob"), Empty(2), Decimal("0"), Decimal("1234567", "", '-'), Compact(0, "5"), Empty(3), Empty(),
       Text("short"), Empty()},
      {Text("Cyd"), Text("Oslo"), Decimal("12345678901234567", "999999999999999", '-'), Decimal("1000"),
       Compact(9, "1"), Empty(), Empty(), Empty(), Decimal("1")},
  };
  return d;
}

}  // namespace dbtest
