// Plug-ins loaded side by side that export the same names: every internal
// call of a plug-in binds to its own definition.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "session.hpp"

namespace sftest {
namespace {

int64_t OwnGetLong(Plugin& p, uint16_t arg, uint32_t count) {
  Session s(p, Pattern(1));
  return s.Run(probe::kCmdGetLong, arg, count).result;
}

// Every entry SFGETRTNS hands out lies in the library that handed it out.
void ExpectRoutinesInside(Plugin& p, const char* name) {
  void* table[SF_ROUTINES_COUNT] = {};
  p.getRtns(table, SF_ROUTINES_COUNT);
  Dl_info own{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(p.getRtns), &own), 0);
  for (int i = 0; i < SF_ROUTINES_COUNT; ++i) {
    if (table[i] == nullptr) continue;
    Dl_info where{};
    ASSERT_NE(dladdr(table[i], &where), 0);
    EXPECT_EQ(where.dli_fbase, own.dli_fbase) << name << " entry " << i + 1;
  }
}

struct LoadOrder {
  const char* label;
  int firstMode;
};

void PrintTo(const LoadOrder& o, std::ostream* os) { *os << o.label; }

class SideBySideTest : public testing::TestWithParam<LoadOrder> {};

TEST_P(SideBySideTest, EachPlugInCallsItsOwnGetLong) {
  // The first one may even be loaded into the global scope: the second must
  // still not bind to it.
  Plugin a(ProbePath("probe_getlong_a"), RTLD_NOW | GetParam().firstMode);
  Plugin b(ProbePath("probe_getlong_b"));
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  ASSERT_NE(a.Symbol("GETLONG"), b.Symbol("GETLONG"));
  Recorder::Get().Reset();
  EXPECT_EQ(OwnGetLong(a, 5, 0), probe::kGetLongA + 5);
  EXPECT_EQ(OwnGetLong(b, 5, 7), static_cast<int32_t>(probe::kGetLongB + 12));
  ExpectRoutinesInside(a, "a");
  ExpectRoutinesInside(b, "b");
  // The same with the order of loading turned round.
  Plugin c(ProbePath("probe_buffered"), RTLD_NOW | GetParam().firstMode);
  ASSERT_TRUE(c.ok()) << c.error();
  ExpectRoutinesInside(c, "c");
  EXPECT_EQ(OwnGetLong(b, 1, 1), static_cast<int32_t>(probe::kGetLongB + 2));
}

INSTANTIATE_TEST_SUITE_P(Loading, SideBySideTest,
                         testing::Values(LoadOrder{"local", RTLD_LOCAL},
                                         LoadOrder{"global", RTLD_GLOBAL}),
                         [](const testing::TestParamInfo<LoadOrder>& i) { return i.param.label; });

TEST(FrameExportTest, PlugInsExportNothingButTheirEntryPoints) {
  Plugin a(ProbePath("probe_buffered"));
  ASSERT_TRUE(a.ok()) << a.error();
  // Frame helpers and module data stay inside.
  for (const char* hidden : {"GETLONG", "FilterStreamCreate", "_ZN2sf18FilterStreamCreateEP8HostFile",
                             "sfModuleDescription"}) {
    EXPECT_EQ(a.Symbol(hidden), nullptr) << hidden;
  }
}

}  // namespace
}  // namespace sftest
