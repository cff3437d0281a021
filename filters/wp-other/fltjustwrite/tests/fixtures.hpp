// The stored fixtures, as the builder makes them.
#pragma once

#include <string>
#include <vector>

#include "builder.hpp"

namespace jwtest {

struct Fixture {
  std::string name;
  jwbuild::Bytes bytes;
};

inline std::vector<Fixture> Fixtures() {
  using namespace jwbuild;
  std::vector<Fixture> out;
  out.push_back({"sample.jw", Build(Sample()).bytes});
  // Version 0 (records from 173), 1 (64 bytes after the header block),
  // 7 (a scan for the first record after m + 24 bytes).
  struct Variant {
    uint8_t version;
    bool pad;
    const char* name;
  };
  for (const Variant& v : {Variant{0, false, "version0.jw"}, Variant{1, true, "version1.jw"},
                           Variant{7, true, "version7.jw"}}) {
    Document doc = Sample();
    doc.version = v.version;
    doc.headerPad = v.pad;
    if (v.version == 0) doc.fontRecord = false;
    out.push_back({v.name, Build(doc).bytes});
  }
  return out;
}

// Every stored fixture: the sample's and the one record read many times.
inline std::vector<Fixture> StoredFixtures() {
  std::vector<Fixture> out = Fixtures();
  out.push_back({"passes.jw", jwbuild::OneRecordManyTimes(30000)});
  return out;
}

}  // namespace jwtest
