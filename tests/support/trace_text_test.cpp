/*
 * Runs one small hand-written trace through TraceText, with default and then custom marks, and
 * through TraceLinesOf. Both tests share the trace and change nothing in it.
 */
#include "support/trace_text.hpp"

#include <gtest/gtest.h>

namespace {

// The tests below refer to these lines by index, so a line inserted here shifts what they expect.
const std::vector<std::string> kTrace = {
    "SOSETSECTIONTYPE type=SO_SECTION_TEXT",
    "SOEMITCHAR character=0x0041 'A'",
    "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT",
    "SOEMITCLASSCHAR character=0x0062 'b' class=SO_CLASS_GENERATED",
    "SOBREAK code=SO_BREAK_CELLEND info=0",
    "SOEMBEDGRAPHIC ref={}",
    "SOBEGINDOCPROPERTY one=1 zero=0 flag=3",
    "SOEMITCHAR character=0x0078 'x'",
    "SOENDDOCPROPERTY one=1 zero=0 flag=-1",
    "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT",
    "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
    "SOBREAK code=SO_BREAK_EOF info=0",
};

TEST(TraceText, GivesTheCharactersAndTheMarksAsked) {
  EXPECT_EQ(sftest::TraceText(kTrace), "A\tbx\f\n");

  sftest::TextMarks marks;
  // SO_BREAK_CELL stands first on purpose: it is found inside SO_BREAK_CELLEND, must be passed
  // over, and the search must go on to the next mark.
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "\n"}, {"SO_BREAK_CELL", "?"}, {"SO_BREAK_CELLEND", "|"}};
  marks.specials = {{"SO_SPECIAL_TAB", "->"}};
  marks.picture = "[picture]";
  marks.classChars = false;
  marks.skipDocProperties = true;
  // SO_BREAK_CELL is not SO_BREAK_CELLEND, nor a page break a tab.
  EXPECT_EQ(sftest::TraceText(kTrace, marks), "A->|[picture]\n");
}

TEST(TraceText, TraceLinesOfKeepsWholeRoutineNames) {
  // Two SOEMITCHAR and three SOBREAK lines match, and they come in trace order, not in the order
  // the names are given.
  const auto lines = sftest::TraceLinesOf(kTrace, {"SOBREAK", "SOEMITCHAR"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kTrace[1]);
  EXPECT_EQ(lines[1], kTrace[4]);
  EXPECT_EQ(lines[2], kTrace[7]);
  const std::initializer_list<const char*> names = {"SOEMBEDGRAPHIC"};
  EXPECT_EQ(sftest::TraceLinesOf(kTrace, names), std::vector<std::string>{kTrace[5]});
}

}  // namespace
