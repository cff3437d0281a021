// Each broken build of the scripted plug-in is caught by the check meant
// for its fault, with a message that names the check and the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sf/conformance/conformance.hpp"

namespace {

using namespace sf::conformance;

Subject Broken(const std::string& kind) {
  return {std::string(SF_TEST_PLUGIN_DIR) + "/fltbroken_" + kind + ".so", 4999};
}

Subject TestPlugin(const std::string& name) {
  return {std::string(SF_TEST_PLUGIN_DIR) + "/" + name + ".so", 4999};
}

Sample Fixture(const char* name) {
  std::string error;
  auto s = Sample::Read(std::string(SF_CONFORMANCE_FIXTURES) + "/script/" + name, &error);
  EXPECT_TRUE(s) << error;
  return s ? *s : Sample{};
}

// The failures of a report that contain all the parts.
testing::AssertionResult Caught(const Report& report, std::initializer_list<const char*> parts) {
  for (const std::string& f : report.failures) {
    if (std::all_of(parts.begin(), parts.end(),
                    [&](const char* p) { return f.find(p) != std::string::npos; })) {
      std::printf("caught: %s\n", f.c_str());
      return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << "no failure names all the parts; the report:\n"
                                     << report.Text();
}

Scale Small() {
  Scale s;
  s.mutations = 8;
  return s;
}

TEST(Broken, PositionOutsideSaveDataFailsReturningToPlaces) {
  const Report r = CheckPlaces(Broken("position"), Fixture("formatted.script"), Small());
  EXPECT_TRUE(Caught(r, {"places:", "reverse order", "does not continue as the first read",
                         "first difference at content line", "expected:", "got:"}));
  // Read straight through, it is correct.
  EXPECT_TRUE(CheckPacing(Broken("position"), Fixture("formatted.script")).ok());
}

TEST(Broken, RepeatedParagraphFailsPacing) {
  const Report r = CheckPacing(Broken("repeat"), Fixture("formatted.script"));
  EXPECT_TRUE(Caught(r, {"pacing:", "stopping at every break", "other content",
                         "after break 1", "SOEMITCHAR"}));
}

TEST(Broken, EndlessEndIsStoppedByTheBudget) {
  const Sample s = Fixture("table.script");
  for (auto policy : {sf::host::BreakPolicy::Sections(), sf::host::BreakPolicy::Every()}) {
    RunOptions options;
    options.policy = policy;
    options.keepTrace = false;
    const RunResult r = RunDocument(Broken("loop"), s.bytes, s.path, options);
    ASSERT_FALSE(r.problems.empty());
    EXPECT_NE(r.problems.front().find("budget: more than"), std::string::npos)
        << r.problems.front();
  }
}

TEST(Broken, LeakedGlobalBlockFailsRobustness) {
  const Report r = CheckRobustness(Broken("leak"), Fixture("table.script"), Small());
  EXPECT_TRUE(Caught(r, {"robustness:", "leak: 1 global block(s)", "reproducer:"}));
  EXPECT_TRUE(Caught(CheckPacing(Broken("leak"), Fixture("table.script")), {"leak:"}));
}

TEST(Broken, CompanionLeftOpenFailsEveryRun) {
  const Report r = CheckPacing(Broken("openfile"), Fixture("table.script"));
  EXPECT_TRUE(Caught(r, {"robustness:", "child HostFile left open", "were left open"}));
}

TEST(Broken, ReadPastABufferIsCaughtByTheSanitizer) {
#ifndef SF_SANITIZED
  GTEST_SKIP() << "only the sanitizer build sees a read past a buffer";
#else
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  const Sample s = Fixture("table.script");
  EXPECT_DEATH(RunDocument(Broken("overread"), s.bytes, s.path), "heap-buffer-overflow");
  // Within the robustness check the dying run is named and its input kept.
  EXPECT_DEATH(CheckRobustness(Broken("overread"), s, Small()),
               "heap-buffer-overflow(.|\n)*robustness: sanitizer report: fltbroken_overread on "
               "table.script cut at [0-9]+(.|\n)*reproducer: ");
#endif
}

// The last run's attribute is still on at the end; a read that begins there
// does not send it again, so the end comes in another state.
TEST(Broken, AttributeLostAtTheEndFailsPacingAndPlaces) {
  const Report pacing = CheckPacing(Broken("endattr"), Fixture("endattr.script"));
  EXPECT_TRUE(Caught(pacing, {"pacing:", "stopping at every break", "other content",
                              "expected: [SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
                              "got:      [SOSETSECTIONTYPE", "SO_BREAK_EOF"}));
  const Report places = CheckPlaces(Broken("endattr"), Fixture("endattr.script"), Small());
  EXPECT_TRUE(Caught(places, {"places:", "does not continue as the first read", "SO_BREAK_EOF"}));
  // Where no attribute is on at the end it is sound.
  EXPECT_TRUE(CheckPacing(Broken("endattr"), Fixture("formatted.script")).ok());
}

// A companion file is opened beside the document wherever it lies, and the
// robustness check cuts and mutates it as it does the document.
TEST(Broken, CompanionParserCrashesOnACutCompanion) {
  const Sample s = Fixture("companion.script");
  // Whole, the companion gives the first section its name.
  RunOptions options;
  const RunResult whole = RunDocument(Broken("companion"), s.bytes, s.path, options);
  ASSERT_EQ(whole.companions.size(), 1u);
  EXPECT_EQ(whole.companions.front().filename(), "companion.sty");
  EXPECT_NE(std::find(whole.trace.begin(), whole.trace.end(), "SOSETSECTIONNAME name=\"Beta\""),
            whole.trace.end());
  EXPECT_TRUE(CheckPacing(Broken("companion"), s).ok());
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_DEATH(CheckRobustness(Broken("companion"), s, Small()),
               "robustness: (crash|sanitizer report): fltbroken_companion on companion.script "
               "with its companion companion.sty cut at [0-9]+(.|\n)*reproducer: ");
}

TEST(Broken, SilentLossOnAllocationFailureFailsTheAllocationCheck) {
  const Report r = CheckAllocationFailure(Broken("silentalloc"), Fixture("companion.script"));
  EXPECT_TRUE(Caught(r, {"allocation:", "companion.script (allocation", "read to the end",
                         "other content", "no out-of-memory error", "a silent difference",
                         "SOSETSECTIONNAME"}));
}

// The host gives SFSETDATA exactly the declared bytes: 32 more fault at once.
TEST(Broken, ReadPastTheSaveDataIsCaught) {
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_DEATH(CheckPlaces(Broken("setdata"), Fixture("formatted.script"), Small()),
               "robustness: (crash|sanitizer report): the places check of formatted.script");
  // Read straight through (no SFSETDATA) it is correct.
  EXPECT_TRUE(CheckPacing(Broken("setdata"), Fixture("formatted.script")).ok());
}

// The same companion, read with care and a failed allocation refused with
// the out-of-memory code, passes the checks; none of its cuts and mutants
// fails (the scripted document itself is not robust, by design).
TEST(Broken, CarefulCompanionReaderPasses) {
  const Subject sound = TestPlugin("fltcompanion_sound");
  const Sample s = Fixture("companion.script");
  Report r = CheckPacing(sound, s);
  r.Merge(CheckPlaces(sound, s, Small()));
  r.Merge(CheckAllocationFailure(sound, s));
  EXPECT_TRUE(r.ok()) << r.Text();
  const Report robustness = CheckRobustness(sound, s, Small());
  EXPECT_GT(robustness.runs, s.bytes.size() + 8 + 20);  // the companion's runs too
  for (const std::string& f : robustness.failures) {
    EXPECT_EQ(f.find("with its companion"), std::string::npos) << f;
  }
}

// Robustness is not asked of the unbroken script: it plays whatever calls a
// cut or mutated script lists, by design.
TEST(Broken, TheUnbrokenScriptPassesTheOtherChecks) {
  const Subject good{std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", 4999};
  for (const char* name : {"formatted.script", "table.script"}) {
    Report r = CheckPacing(good, Fixture(name));
    r.Merge(CheckPlaces(good, Fixture(name), Small()));
    r.Merge(CheckAllocationFailure(good, Fixture(name)));
    EXPECT_TRUE(r.ok()) << name << ":\n" << r.Text();
  }
}

// A table closed when the host stops at a row's end, before the read returns
// or as the next read begins, and opened again by the next read is one
// table going on, also on a return to a place taken at such a stop.
TEST(TableStop, ClosedAtAStopAndReopenedIsOneTable) {
  for (const char* name : {"fltrowstop_close", "fltrowstop_late"}) {
    for (const char* fixture : {"rows.script", "table.script"}) {
      Report r = CheckPacing(TestPlugin(name), Fixture(fixture));
      r.Merge(CheckPlaces(TestPlugin(name), Fixture(fixture), Small()));
      r.Merge(CheckAllocationFailure(TestPlugin(name), Fixture(fixture)));
      EXPECT_TRUE(r.ok()) << name << " on " << fixture << ":\n" << r.Text();
    }
  }
}

TEST(TableStop, TheStopsReallyCloseTheTable) {
  const Sample s = Fixture("rows.script");
  RunOptions every;
  every.policy = sf::host::BreakPolicy::Every();
  const RunResult sections = RunDocument(TestPlugin("fltrowstop_close"), s.bytes, s.path);
  const RunResult stopped = RunDocument(TestPlugin("fltrowstop_close"), s.bytes, s.path, every);
  auto count = [](const RunResult& r, const std::string& line) {
    return std::count(r.trace.begin(), r.trace.end(), line);
  };
  EXPECT_EQ(count(sections, "SOBEGINTABLE"), 2);
  // A stop after each of the three rows of which more follow.
  EXPECT_EQ(count(stopped, "SOBEGINTABLE"), 5);
  EXPECT_EQ(count(stopped, "SOENDTABLE"), 5);
  EXPECT_EQ(FirstDifference(sections.events, stopped.events), "");
}

// Closing and opening the table where the host did not stop is other
// content, even though the same closing at a stop is not (stopping at every
// break, this build reads as the reference would if it had none).
TEST(TableStop, ReopenedInsideAReadFailsPacing) {
  const Report r = CheckPacing(Broken("reopen"), Fixture("rows.script"));
  EXPECT_TRUE(Caught(r, {"pacing:", "stopping at every 2nd break", "other content",
                         "] SOENDTABLE\n"}));
  EXPECT_TRUE(Caught(r, {"pacing:", "stopping at every 3rd break", "other content"}));
}

TEST(TableStop, LostRowAfterTheReopenFails) {
  const Report r = CheckPacing(Broken("lostrow"), Fixture("rows.script"));
  EXPECT_TRUE(Caught(r, {"pacing:", "stopping at every break", "other content",
                         "SODEFINEROW", "expected:", "got:"}));
  EXPECT_FALSE(CheckPlaces(Broken("lostrow"), Fixture("rows.script"), Small()).ok());
}

}  // namespace

namespace {

// Records read directly by their keys are checked against the read that
// delivered them: each fault of a direct read fails the check; the sound
// build and documents without a database section pass.
TEST(RecordAccess, EachFaultOfADirectReadFails) {
  std::string error;
  auto lines = Sample::Read(std::string(SF_CONFORMANCE_FIXTURES) + "/records/lines.txt", &error);
  ASSERT_TRUE(lines) << error;
  auto build = [](const char* name) -> Subject {
    return {std::string(SF_TEST_PLUGIN_DIR) + "/" + name + ".so", 4998};
  };
  const Report sound = CheckRecordAccess(build("fltlines_sound"), *lines, Small());
  EXPECT_TRUE(sound.ok()) << sound.Text();
  EXPECT_TRUE(Caught(CheckRecordAccess(build("fltbroken_recordmoves"), *lines, Small()),
                     {"record access", "goes on otherwise"}));
  EXPECT_TRUE(Caught(CheckRecordAccess(build("fltbroken_recordkey"), *lines, Small()),
                     {"record access", "directly gives another record"}));
  EXPECT_TRUE(Caught(CheckRecordAccess(build("fltbroken_recordstranger"), *lines, Small()),
                     {"record access", "names no record"}));
  const Subject script{std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", 4999};
  const Report text = CheckRecordAccess(script, Fixture("formatted.script"), Small());
  EXPECT_TRUE(text.ok()) << text.Text();
  ASSERT_FALSE(text.notes.empty());
  EXPECT_NE(text.notes.front().find("no database section"), std::string::npos) << text.notes.front();
}

}  // namespace
