// The stored fixtures, as the builder makes them.
#pragma once

#include <string>
#include <vector>

#include "builder.hpp"

namespace wswtest {

struct Fixture {
  std::string name;
  wswbuild::Bytes bytes;
};

inline std::vector<Fixture> Fixtures() {
  using namespace wswbuild;
  std::vector<Fixture> out;
  out.push_back({"sample.leg", Build(Sample()).bytes});
  // The later version: page records of 108 bytes, named as WordStar for
  // Windows.
  Document later = Sample();
  later.versionLetter = 'V';
  later.versionDigit = '5';
  out.push_back({"later.wsd", Build(later).bytes});
  // Slots of 24 bytes in every table; a chain whose first used slot is in
  // its middle; a block without text.
  Document wide = Sample();
  wide.slotSize = 24;
  wide.texts[0].slotOf = {3, 1, 4};
  wide.texts[1].blocks.insert(wide.texts[1].blocks.begin() + 1, Bytes{});
  out.push_back({"slots24.leg", Build(wide).bytes});
  // A page tree whose second record leads back to the first.
  Document cyclic = Sample();
  Layout l = Build(cyclic);
  Put(l.bytes, l.pageRecords[1] + 28, 1, 2);
  Put(l.bytes, l.pageRecords[1] + 30, 0, 2);
  out.push_back({"cyclic.leg", l.bytes});
  return out;
}

}  // namespace wswtest
