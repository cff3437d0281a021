// The open, format lines, control codes, headers and footers, the page
// window and chains, and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "multimate/multimate.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace mm4test {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1039;

sf::host::TraceResult Trace(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MM4_PLUGIN, bytes, kFileId, policy);
}

// Characters and breaks ('|' a paragraph, '$' the end, '<' and '>' a
// header or footer, '\f' a page break, '\t' a tab).
std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}, {"SO_BREAK_SUBDOCBEGIN", "<"},
                  {"SO_BREAK_SUBDOCEND", ">"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

Bytes OnePage(const std::string& text, const std::string& line = FormatLine(multimate::build::kRuler)) {
  return Writer().FirstLine(line).Page(text).Build();
}

std::string Indents(int left, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=0 firstLine=" + std::to_string(first);
}

TEST(MultiMate4Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MM4_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 64);
  EXPECT_EQ(info.privateDataSize, 1245);
  EXPECT_EQ(info.value3, 64);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:53:10");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "MultiMate 4.0");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(MultiMate4Open, TheStoredFixturesAreWhatTheWriterMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(MM4_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltmultimate4_fixtures";
  }
}

TEST(MultiMate4Open, RefusesWhatIsNoDocument) {
  Bytes noLine = OnePage("text");
  noLine[3 * 512 + 4] = 'x';  // no 0xB3 at block offset 4
  Bytes lowFirst = OnePage("text");
  lowFirst[512] = 1;  // the first page in block 1
  for (const Bytes& b : {noLine, lowFirst, Bytes(100, 0), Bytes{}}) EXPECT_FALSE(Trace(b).opened);
}

TEST(MultiMate4Text, MapCharGivesBoxDrawing) {
  const std::pair<int, int> cases[] = {{1, 0xB3},   {5, 0xC0},   {6, 0xDA},   {15, 0xC5},  {17, 0xBA},  {36, 0xCD},
                                       {63, 0xCE},  {0, 0},      {16, 0},     {129, 219},  {130, 178}, {132, 177},
                                       {136, 176},  {65, 65},    {2, 0xB3},   {12, 0xC4}};
  for (const auto& [code, want] : cases) EXPECT_EQ(multimate::MapChar(code), want) << code;
}

TEST(MultiMate4Text, ControlCodes) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"paragraphs", "one\xAEtwo\xAE", "one|two|$"},
      {"0xE6 65 A sends A twice", "\xE6" "65A\xAE", "AA|$"},
      {"0xE6 300 sends nothing", "\xE6" "300\xAE", "|$"},
      {"0xE6 and one digit", "\xE6" "9x\xAE", "x|$"},
      {"tab", "a\xAF" "b\xAE", "a\tb|$"},
      {"controls giving nothing", "a\x0D\x0F\x7F\xC3\xEB\xEF" "b\xAE", "ab|$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(OnePage(c.text)), c.want) << c.what;
}

TEST(MultiMate4Text, APageBreak) {
  EXPECT_EQ(TextOf(Writer().Page("a\xC1").Page("b").Build()), "a\f|b$");
  EXPECT_EQ(TextOf(OnePage("a\xC1" "b")), "a$");
}

TEST(MultiMate4Text, MarkupBracketsEndAtThePage) {
  const Bytes doc = Writer().Page("a\x13" "b").Page("c\xAE").Build();
  const Lines lines = Trace(doc).lines;
  EXPECT_NE(IndexOf(lines, "SOEMITCLASSCHAR character=0x0062 'b' class=SO_CLASS_MARKUP"), lines.size());
  EXPECT_NE(IndexOf(lines, Char('c')), lines.size());
}

TEST(MultiMate4Text, HeadersAndFooters) {
  const Bytes doc = Writer()
                        .Page("body\xAE\xD7" "h1\xD7\xD7" "h2\xD7\x9F" "12f1\x9F")
                        .Page("\xD7" "h3\xD7")
                        .Build();
  EXPECT_EQ(TextOf(doc), "body|<h1><h2><f1>|<h3>$");
  const Lines kinds = sftest::TraceLinesOf(Trace(doc).lines, {"SOSETSUBDOCTYPE"});
  EXPECT_EQ(kinds, (Lines{"SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3",
                          "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=2",
                          "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=3",
                          "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=1"}));
}

TEST(MultiMate4Text, Indents) {
  // Stops at columns 10, 20, 30 (width 144); the text column from 2.
  const Lines two = sftest::TraceLinesOf(Trace(OnePage("\x1A\x1A" "x\xAE")).lines, {"SOSETPARAINDENTS"});
  // The read's start and the first format line send the ruler's first.
  ASSERT_GE(two.size(), 4u);
  EXPECT_EQ(two[1], Indents(288, 288));
  EXPECT_EQ(two[2], Indents(1440, 1440));
  EXPECT_EQ(two[3], Indents(2880, 2880));
  const Lines hang = sftest::TraceLinesOf(Trace(OnePage("ab\x1A" "x\xAE" "y\xAE")).lines, {"SOSETPARAINDENTS"});
  ASSERT_GE(hang.size(), 4u);
  EXPECT_EQ(hang[2], Indents(1440, 288));
  EXPECT_EQ(hang[3], Indents(288, 288));
}

TEST(MultiMate4Text, DecimalTabs) {
  const auto decimal = [](const Lines& lines) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find("SO_TAB_DECIMAL") != std::string::npos ? 1u : 0u;
    return n;
  };
  EXPECT_EQ(decimal(Trace(OnePage("a\xFE" "1.5\xAE")).lines), 1u);
  // The ruler's right edge is column 12: the stop at 20 lies beyond it.
  EXPECT_EQ(decimal(Trace(OnePage("a\xAF" "b\xFE" "1.5\xAE", FormatLine("[-------\xAF---]\xAF"))).lines), 0u);
}

// Each text column's ruler as the column changes (0x11) send it: margins,
// indents and stops (width 144).
TEST(MultiMate4Layout, FormatLines) {
  struct Case {
    const char* what;
    std::string line;
    Lines rulers;
  };
  const auto ruler = [](int left, int right, std::vector<int> stops) {
    Lines l{"SOSETMARGINS left=0 right=" + std::to_string(right * 144), Indents(left * 144, left * 144)};
    for (int s : stops) {
      l.push_back("SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=" +
                  std::to_string(s * 144) + "}");
    }
    return l;
  };
  const auto join = [](std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      {"one pair", "[--\xAF--]", join({ruler(2, 8, {5}), ruler(2, 8, {5}), ruler(2, 8, {5}), ruler(2, 8, {5}),
                                        ruler(2, 8, {5})})},
      {"three columns, a gap of 5", "[--\xAF--]3ab",
       join({ruler(2, 8, {5, 18, 31}), ruler(2, 8, {5, 18, 31}), ruler(15, 21, {5, 18, 31}),
             ruler(28, 34, {5, 18, 31}), ruler(2, 8, {5, 18, 31})})},
  };
  for (const Case& c : cases) {
    const Lines lines = Trace(OnePage("a\x11" "b\x11" "c\x11" "d\xAE", FormatLine(c.line))).lines;
    EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETMARGINS", "SOSETPARAINDENTS", "SODEFINETABSTOP"}), c.rulers)
        << c.what;
  }
  // At most 50 stops: 20 in column 0, 30 more for the other seven.
  std::string many = "[";
  for (int i = 0; i < 20; ++i) many += "\xAF";
  many += "]8";
  const Lines lines = Trace(OnePage("a\xAE", FormatLine(many))).lines;
  // (the read's start and the format line send it each)
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SODEFINETABSTOP"}).size(), 2 * 50u);
}

TEST(MultiMate4Pages, TheWindowAndLongChains) {
  const std::string text = TextOf(PagesDocument());
  for (int i = 1; i <= 20; ++i) {
    EXPECT_NE(text.find("Page " + std::to_string(i) + "|"), std::string::npos) << i;
  }
  // Page 6's chain is cut after 12 blocks: the 13th is not read.
  EXPECT_EQ(text.find("LOST"), std::string::npos);
}

// Chains through a second allocation block (blocks from 255 on).
TEST(MultiMate4Pages, ChainsThroughSeveralAllocationBlocks) {
  Writer w;
  for (int i = 0; i < 30; ++i) w.Page(std::string(10 * 510, 'x') + "END " + std::to_string(i) + kEnd);
  const Bytes doc = w.Build();
  ASSERT_GT(doc.size(), 300u * 512u);
  const std::string text = TextOf(doc);
  for (int i = 0; i < 30; ++i) EXPECT_NE(text.find("END " + std::to_string(i) + "|"), std::string::npos) << i;
}

// A place on page 17 (its paragraph break), restored after reading to the
// end, when the window has moved on.
TEST(MultiMate4Places, APlaceOnPage17) {
  Writer w;
  for (int i = 1; i <= 20; ++i) w.Page("Page " + std::to_string(i) + kEnd);
  // Two breaks a page: the paragraph's and the page's end.
  const Return r = ReadAfterReturnTo(MM4_PLUGIN, kFileId, w.Build(), 2 * 16 + 1);
  EXPECT_EQ(r.again, r.straight);
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  EXPECT_EQ(sftest::TraceText(r.again, marks), "|Page 18||Page 19||Page 20|");
}

// A header over stops: a stop at its end goes on in the body; a return
// inside it announces it again (no new begin); a cut inside it closes it
// before the end.
TEST(MultiMate4Places, Headers) {
  const Bytes doc = Writer().Page("\xD7" "one\xAEtwo\xAEthree\xD7" "body\xAE").Build();
  const auto every = Trace(doc, sf::host::BreakPolicy::Every()).lines;
  const size_t end = IndexOf(every, kSubEnd);
  ASSERT_NE(end, every.size());
  const Lines after = sftest::TraceLinesOf(Slice(every, end, every.size()), {"SOSETSUBDOCTYPE", "SOBREAK"});
  EXPECT_EQ(after, (Lines{kSubEnd, "SOBREAK code=SO_BREAK_PARAGRAPH info=0", kEof}));
  for (int steps : {2, 3, 4}) {
    const Return r = ReadAfterReturnTo(MM4_PLUGIN, kFileId, doc, steps);
    EXPECT_EQ(r.again, r.straight) << steps;
    ASSERT_FALSE(r.again.empty());
    if (steps < 4) {
      EXPECT_EQ(r.again.front(), "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3") << steps;
    }
  }
  Bytes cut = doc;
  cut.resize(3 * 512 + 2 + 2 + multimate::build::FormatLine(multimate::build::kRuler).size() + 6);
  const Lines lines = Trace(cut).lines;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Slice(lines, lines.size() - 2, lines.size()), (Lines{kSubEnd, kEof}));
}

TEST(MultiMate4Places, AReturnReadsTheSameAgain) {
  for (const Bytes& doc : {LetterDocument(), PagesDocument(), ColumnsDocument()}) {
    for (int steps : {1, 3, 6}) {
      const Return r = ReadAfterReturnTo(MM4_PLUGIN, kFileId, doc, steps);
      EXPECT_FALSE(r.straight.empty()) << steps;
      EXPECT_EQ(r.again, r.straight) << steps;
    }
  }
}

}  // namespace
}  // namespace mm4test
