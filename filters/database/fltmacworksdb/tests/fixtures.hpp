// The databases of the fixtures folder, as make_fixtures writes them (the
// tests check that the stored files are still these).
#pragma once

#include "builder.hpp"
#include "support/fixture_files.hpp"

namespace mwtest {

using sftest::Letters;

// Texts, numbers in every display, dates, a time, runs and an early end.
inline Database Sample() {
  Database d;
  d.fields = {{"Name", 0, 0, 0, 0, 144},
              {"Count", kNumber, 0, 0, 0, 72},
              {"Price", kNumber | kThousands | 2, 1 | 0x40, 0, 0, 73},
              {"Share", kNumber | 1, 2, 0, 0},
              {"Size", kNumber | 2, 3 | 0xC0, 0, 0},
              {"Mass", kNumber | 3, 4, 0, 0},
              {"Born", kNumber, 5, 0, 0},
              {"Wed", kNumber, 6, 0, 0x60},
              {"At", kNumber, 7 | 0xC0, 0, 0},
              {"Note", 0, 0x80, 0, 0, 300}};
  d.records = {
      {Text("Ada"), Number(100), Number(1234.5), Number(0.25), Number(-3), Number(6.02e23), Number(30000),
       Number(31000.5), Number(0.5), Text(Letters(200))},
      {Text("Bob"), Run(3), Number(7), Number(1), Empty(), Number(2), Text("")},
      {Text(""), End()},
      {Text("Cyd"), Raw({3, 1, 2, 3}), Run(0), Number(1), Number(2), Number(3), Number(4), Number(5), Number(6),
       Text("last")},
  };
  return d;
}

}  // namespace mwtest
