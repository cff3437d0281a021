// The open (tables, the refusal, the type names), the page moves through
// the tables, damaged links, and returns to places.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/counting_file.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace mm36test {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1006;

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t id = kFileId) {
  return sf::host::TraceDocument(MM36_PLUGIN, bytes, id, sf::host::BreakPolicy::Sections());
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}, {"SO_BREAK_SUBDOCBEGIN", "<"},
                  {"SO_BREAK_SUBDOCEND", ">"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

TEST(MultiMate36Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MM36_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 62);
  EXPECT_EQ(info.privateDataSize, 971);
  EXPECT_EQ(info.value3, 64);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1006, 1007}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:52:24");
  const std::pair<uint16_t, const char*> names[] = {
      {1006, "MultiMate 3.6"}, {1007, "MultiMate Advantage II"}, {1039, "MultiMate Advantage II"}};
  for (const auto& [id, name] : names) {
    const auto r = Trace(LetterDocument(), id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_STREQ(r.openInfo.typeName, name) << id;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  }
}

TEST(MultiMate36Open, TheStoredFixturesAreWhatTheWriterMakes) {
  // (shared-blocks.mm is a fuzzer's input, kept as it was found)
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(MM36_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltmultimate_fixtures";
  }
}

TEST(MultiMate36Open, Refusals) {
  const Bytes good = Writer().Tables().Page("text" + kEnd).Build();
  Bytes link255 = good;
  link255[1023] = 0xFF;
  Bytes lowFirst = good;
  lowFirst[512] = 1;
  Bytes noLine = good;
  noLine[2 * 512 + 4] = 'x';
  EXPECT_TRUE(Trace(good).opened);
  for (const Bytes& b : {link255, lowFirst, noLine, Bytes(600, 0), Bytes{}}) EXPECT_FALSE(Trace(b).opened);
}

TEST(MultiMate36Pages, TheTables) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  Writer three;
  three.Tables().Page("one" + kEnd).Page("two" + kEnd).Page("three" + kEnd);
  Bytes skipped = three.Build();
  skipped[512 + 1] = 1;  // page 2 stepped over
  Bytes ended = three.Build();
  ended[512 + 1] = 0;  // the list ends after page 1 for the pages of the blocks
  Bytes held = three.Build();
  held[512 + 1] = held[512 + 2];  // page 2 starts in page 3's block
  Bytes cyclic = Writer().Tables().Page(std::string(2 * 510, 'x') + kEnd).Build();
  cyclic[512 + 256 + 3] = 2;  // block 3 links back to block 2
  const Case cases[] = {
      {"three pages", three.Build(), "one||two||three|$"},
      {"a page byte of 1 is stepped over", skipped, "one||three|$"},
      // (page 3 is still read: the move steps over 0 and 1; its blocks have
      // no page, so none follows it)
      {"a page byte of 0 ends the list", ended, "one||three|$"},
      // (the block is read once, with the page whose chain holds it)
      {"a first block of another page", held, "one||three|$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.bytes), c.text) << c.what;
  const std::string text = TextOf(cyclic);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '$');
  EXPECT_LE(text.size(), 256u * 510u);
}

// A fuzzed table whose pages share blocks and whose chains go round: each
// block is read for one page once, and the output stays in proportion.
TEST(MultiMate36Pages, SharedBlocksAreReadOnce) {
  const Bytes bytes = wpother::build::ReadFile(std::string(MM36_FIXTURES_DIR) + "/shared-blocks.mm");
  ASSERT_FALSE(bytes.empty());
  const auto r = Trace(bytes);
  ASSERT_TRUE(r.opened);
  EXPECT_LT(r.lines.size(), 16 * bytes.size());
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), kEof);
}

// A page in consecutive blocks is read on without a seek: the reads after
// the open go on where the last one ended. Blocks written back to front
// are sought one by one.
TEST(MultiMate36Pages, ConsecutiveBlocksAreReadWithoutSeeks) {
  const auto jumpsOf = [](const Bytes& bytes) { return sftest::JumpsAfterOpen(MM36_PLUGIN, kFileId, bytes); };
  const std::string text = std::string(8 * 510, 'x') + kEnd;
  EXPECT_EQ(jumpsOf(Writer().Tables().Page(text).Build()), 0u);
  EXPECT_GE(jumpsOf(Writer().Tables().Scatter().Page(text).Build()), 4u);
}

TEST(MultiMate36Text, HeadersLikeFourPointZero) {
  const Bytes doc = Writer()
                        .Tables()
                        .Page("body\xAE\xD7" "h1\xD7\xD7" "h2\xD7")
                        .Page("\xD7" "h3\xD7")
                        .Build();
  EXPECT_EQ(TextOf(doc), "body|<h1><h2>|<h3>$");
  EXPECT_EQ(sftest::TraceLinesOf(Trace(doc).lines, {"SOSETSUBDOCTYPE"}),
            (Lines{"SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=2",
                   "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=1"}));
}

// The ruler sends no line spacing of its own: the read's start and each
// format line do.
TEST(MultiMate36Text, TheRulerSendsNoSpacing) {
  const Lines lines = Trace(Writer().Tables().Page("a\x11" "b" + kEnd).Build()).lines;
  size_t rulers = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("SOSETMARGINS", 0) != 0) continue;
    ++rulers;
    EXPECT_EQ(lines[i + 1].rfind("SOSETPARAINDENTS", 0), 0u) << lines[i + 1];
  }
  EXPECT_EQ(rulers, 3u);  // the read's start, the format line, the column change
}

TEST(MultiMate36Places, AReturnReadsTheSameAgain) {
  for (const Bytes& doc : {LetterDocument(), PagesDocument(), AdvantageDocument()}) {
    for (int steps : {1, 2, 4}) {
      const Return r = ReadAfterReturnTo(MM36_PLUGIN, kFileId, doc, steps);
      EXPECT_FALSE(r.straight.empty()) << steps;
      EXPECT_EQ(r.again, r.straight) << steps;
    }
  }
}

}  // namespace
}  // namespace mm36test
