#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "harness.hpp"

namespace rtftest {

TEST(RichTextDebug, Dump) {
  const auto r = Trace(std::string(
      std::getenv("RTF_DOC") ? std::getenv("RTF_DOC") : "{\\rtf1 x}"));
  for (const auto& l : r.lines) std::printf("%s\n", l.c_str());
  for (const auto& l : r.faults) std::printf("FAULT %s\n", l.c_str());
}

}  // namespace rtftest
