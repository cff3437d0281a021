// Chains and their end, attribute runs (also across windows), format
// lines, tabs and indents, and returns to places.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace wangtest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

constexpr uint16_t kFileId = 1025;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kPage = "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT";

sf::host::TraceResult Trace(const Bytes& b, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WANG_PLUGIN, b, kFileId, policy);
}

Bytes One(const Chain& c) {
  Builder b;
  const size_t first = b.Add(c);
  return b.Build({first});
}

std::string TextOf(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.rfind("SOEMITCHAR", 0) == 0) {
      out += static_cast<char>(std::stoi(line.substr(line.find("=0x") + 3, 4), nullptr, 16));
    } else if (line == kParagraph) {
      out += '|';
    } else if (line == kPage) {
      out += '^';
    } else if (line.find("SO_SPECIAL_TAB") != std::string::npos) {
      out += '>';
    }
  }
  return out;
}

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(WangOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WANG_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 34);
  EXPECT_EQ(info.privateDataSize, 1267);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildTime, "10:47:53");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_STREQ(r.openInfo.typeName, "WangIWP");  // the host's, from the plug-in's row
}

TEST(WangOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(WANG_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltwangoffice_fixtures";
    const auto r = Trace(f.bytes);
    EXPECT_TRUE(r.opened) << f.name;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

TEST(WangText, ChainsParagraphsAndCharacters) {
  const Lines lines = Trace(LetterDocument()).lines;
  EXPECT_EQ(TextOf(lines),
            "|Dear reader,|A centred line|Indented by the first stop|Col>one>1.5>22.25|a b c de|x, after a lone "
            "31^Second page.|Its end.");
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), lines.size());
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE"), 1u);
}

// Codes 25 and 26: bold, lowered and (double) underline.
TEST(WangText, AttributeCodes) {
  for (const auto& [code, line] : {std::pair<uint8_t, const char*>{25, "SO_ATTR_UNDERLINE"},
                                   std::pair<uint8_t, const char*>{26, "SO_ATTR_DOUBLEUNDERLINE"}}) {
    const Lines lines = Trace(One({"ab", {{1, 0}, {1, code}}})).lines;
    const size_t b = IndexOf(lines, Char('b'));
    const Lines before = Slice(lines, IndexOf(lines, Char('a')), b);
    EXPECT_NE(IndexOf(before, Attr("SO_ATTR_BOLD", true)), before.size()) << int{code};
    EXPECT_NE(IndexOf(before, Attr("SO_ATTR_SUBSCRIPT", true)), before.size()) << int{code};
    EXPECT_NE(IndexOf(before, Attr(line, true)), before.size()) << int{code};
  }
}

// A format line without a tab code: no stops, the right edge from its blanks.
TEST(WangText, FormatLines) {
  const Lines lines = Trace(One({Format('3', "          ") + "x", {}})).lines;
  const size_t begin = IndexOf(lines, "SOBEGINTABSTOPS");
  ASSERT_LT(begin + 1, lines.size());
  EXPECT_EQ(lines[begin + 1], "SOENDTABSTOPS");
  EXPECT_NE(IndexOf(lines, Margins(0, 10 * 144 + 288)), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=720 before=0 after=0"), lines.size());
}

// Two decimal tabs in a line mark two stops and send the list once; after
// the paragraph the plain list is back.
TEST(WangText, DecimalTabs) {
  const Lines lines = Trace(One({Format('W', "  \x82  \x82  \x82  ") + "a\x85" "1.5\x85" "2.25\x83" "b", {}})).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOBEGINTABSTOPS"), 3u);  // the format line's, the marked one, the plain one
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL"), 2u);
}

// More than 100 runs are read back across windows: the attributes follow
// every run to the last.
TEST(WangText, ManyRuns) {
  const Lines lines = Trace(ManyRunsDocument()).lines;
  EXPECT_GT(sftest::CountStartingWith(lines, "SOSETCHARATTR"), 300u);
  EXPECT_NE(TextOf(lines).find("w259 "), std::string::npos);
}

TEST(WangText, ACyclicChainEnds) {
  Builder b;
  const size_t first = b.AddCycle(std::string(1500, 'c'));
  const auto r = Trace(b.Build({first}));
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_EQ(r.lines.back(), kEof);
}

// However the list and the links point, each block is read once: chains
// listed again, a chain running on into the next one's blocks, and chains
// at the header's block have no text of their own (each is an empty page).
TEST(WangText, ChainsSharingBlocksReadEachBlockOnce) {
  Builder b;
  const size_t one = b.Add({std::string(1500, 'a'), {}});
  const size_t two = b.Add({"bb", {}});
  std::vector<size_t> list(100, one);
  list.insert(list.begin() + 1, two);
  list.push_back(0);
  const std::string text = TextOf(Trace(b.Build(list)).lines);
  EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 1500);
  EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), 2);
  EXPECT_EQ(std::count(text.begin(), text.end(), '^'), 101);  // one for each chain after the first
  EXPECT_EQ(text.find('^'), 1500u);

  Builder header;
  const std::string pages = TextOf(Trace(header.Build(std::vector<size_t>(200, 0))).lines);
  EXPECT_EQ(pages.find_first_not_of('^'), std::string::npos);
  EXPECT_LT(pages.size(), 200u);
}

TEST(WangText, NoChainsAndCutFiles) {
  Builder empty;
  auto r = Trace(empty.Build({}, 0));
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(TextOf(r.lines), "");
  const Bytes full = LetterDocument();
  for (size_t cut = 0; cut < full.size(); cut += 97) {
    r = Trace(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_TRUE(r.opened) << cut;
    EXPECT_EQ(r.lines.back(), kEof) << cut;
    EXPECT_TRUE(r.faults.empty()) << cut << ": " << r.faults.front();
  }
}

TEST(WangPlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const int breaks = static_cast<int>(sftest::CountStartingWith(Trace(f.bytes).lines, kParagraph));
    for (int steps : {1, 2, breaks / 2, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return r = ReadAfterReturnTo(WANG_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace wangtest
