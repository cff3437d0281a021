// The block chain and the open's refusals, the character map and the
// specials, formats and styles, and returns to places in later windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace mw2test {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

constexpr uint16_t kFileId = 1032;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MW2_PLUGIN, bytes, kFileId, policy);
}

// Characters as text, specials by name in braces, paragraph breaks as '|'.
std::string TextOf(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.rfind("SOEMITCHAR", 0) == 0) {
      out += static_cast<char>(std::stoi(line.substr(line.find("=0x") + 3, 4), nullptr, 16));
    } else if (line.rfind("SOEMITSPECIAL", 0) == 0) {
      const size_t at = line.find("SO_SPECIAL_") + 11;
      out += "{" + line.substr(at, line.find(' ', at) - at) + "}";
    } else if (line == kParagraph) {
      out += '|';
    }
  }
  return out;
}

TEST(MacWrite2Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MW2_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 133);
  EXPECT_EQ(info.privateDataSize, 3646);
  EXPECT_EQ(info.value3, 128);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:51:39");
  const auto r = Trace(Build(Plain("x\r")));
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "MacWrite II");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(MacWrite2Open, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(MW2_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltmacwrite2_fixtures";
    const auto r = Trace(f.bytes);
    EXPECT_TRUE(r.opened) << f.name;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
  // With and without the MacBinary header: the same document.
  EXPECT_EQ(Trace(Fixtures()[0].bytes).lines, Trace(Fixtures()[1].bytes).lines);
}

// Refused with 1 (the only refusal): no leading words, a MacBinary header
// of another type and creator, a value that must be 0 or 0xFF, links to
// block 0, past the file or in a cycle, tables cut by the end of the data.
TEST(MacWrite2Open, Refusals) {
  const Bytes good = Build(Plain("Some text.\r"));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes b = good;
  b[1] = 45;
  cases.push_back({"no 46", b});
  Bytes other(128, 0);
  const std::string kind = "MW2DXXXX";
  std::copy(kind.begin(), kind.end(), other.begin() + 65);
  other.insert(other.end(), good.begin(), good.end());
  cases.push_back({"MacBinary of another creator", other});
  b = good;
  b[512 + 4 + 2 + 2 + 2 + 4 + 1 + 3] = 1;  // the value after the first table
  cases.push_back({"not 0", b});
  b = good;
  b[512 + 254] = 0;
  b[512 + 255] = 0;
  cases.push_back({"a link to block 0", b});
  b = good;
  b[512 + 254] = 0x7F;
  cases.push_back({"a link past the file", b});
  b = good;
  b[512 + 254] = 0;
  b[512 + 255] = 3;
  cases.push_back({"a link to itself", b});
  b = good;
  b[512 + 254] = 0xFF;
  b[512 + 255] = 0xFD;
  cases.push_back({"a run beginning at itself", b});
  b = good;
  b.resize(900);
  cases.push_back({"cut in the tables", b});
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes);
    EXPECT_FALSE(r.opened) << c.what;
    EXPECT_EQ(r.openResult, 1) << c.what;
  }
}

// Resolutions 256 and 0 (20 twips a unit) and a column count of 0 open.
TEST(MacWrite2Open, OddResolutionsAndColumns) {
  for (uint16_t resolution : {uint16_t{256}, uint16_t{0}, uint16_t{512}}) {
    Spec s = Plain("text\r");
    s.resolution = resolution;
    s.columns = 0;
    const auto r = Trace(Build(s));
    ASSERT_TRUE(r.opened) << resolution;
    EXPECT_EQ(TextOf(r.lines), "text") << resolution;
  }
  Spec two = Plain("two columns\r");
  two.columns = 2;
  EXPECT_TRUE(Trace(Build(two)).faults.empty());
}

TEST(MacWrite2Text, CharacterMapAndSpecials) {
  struct Case {
    std::string text;
    uint16_t style;
    std::string want;
  };
  const Case cases[] = {
      {"\x80\x8E\xA5\xD2\xD5\xD0\xFF\x01z", 0, "\x8E\x82\x07\"'-z"},
      {"a-b c", 0x0080, "a{HARDHYPHEN}b{HARDSPACE}c"},
      {"a-b c", 0, "a-b c"},
      {"\x02\x15\x19\x1A\x1F", 0, "{PAGENUMBER}{DATE}{DATE}{TIME}{SOFTHYPHEN}"},
      {"\x04\x05\x07\x0B\x0Dx", 0, "|x"},  // 13 sends nothing: its paragraph run's end breaks
      {"\x0C" "a\x0C" "b", 0, "{PAGEBREAK}ab"},
      {"a\tb", 0, "a{TAB}b"},
  };
  for (const Case& c : cases) {
    Spec s = Plain(c.text);
    s.formats[0].style = c.style;
    EXPECT_EQ(TextOf(Trace(Build(s)).lines), c.want) << c.text;
  }
}

// Format runs switch font, size and attributes as they change; a
// paragraph run's end is a paragraph break, after which the new style's
// indents, spacing and alignment go out; zero-count runs are passed over.
TEST(MacWrite2Text, RunsAndStyles) {
  Spec s = Plain("");
  s.text = "bold plain\rcentred\r";
  s.formats = {{3, 24, 0x0001}, {4, 20, 0x0000}};
  s.formatRuns = {{1, 0}, {0, 5}, {1, 14}};
  Style centred;
  centred.align = 1;
  centred.left = 72 * kOne;
  centred.lineUnit = -1;
  centred.line = kOne;  // double
  s.styles = {Style{}, centred};
  s.paraRuns = {{0, 11}, {1, 0}, {1, 8}};
  const Lines lines = Trace(Build(s)).lines;
  EXPECT_EQ(TextOf(lines), "bold plain|centred");
  const size_t brk = IndexOf(lines, kParagraph);
  ASSERT_LT(brk, lines.size());
  const Lines after = Slice(lines, brk, lines.size());
  EXPECT_NE(IndexOf(after, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), after.size());
  EXPECT_NE(IndexOf(after, "SOSETPARASPACING rule=SO_SPACING_EXACT line=480 before=0 after=0"), after.size());
  EXPECT_NE(IndexOf(after, "SOSETPARAINDENTS left=1440 right=0 firstLine=1440"), after.size());
  const Lines before = Slice(lines, 0, brk);
  EXPECT_NE(IndexOf(before, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF"), before.size());
  EXPECT_NE(IndexOf(before, "SOSELECTFONT number=4"), before.size());
  EXPECT_NE(IndexOf(before, "SOSETFONTHEIGHT halfPoints=10"), before.size());
}

// A style's stops: every kind and leader, in columns from the left margin;
// the first style read at the open gets a stop every 5 columns where it
// defines none.
TEST(MacWrite2Text, TabStops) {
  Spec s = Plain("a\tb\r");
  s.styles[0].tabs = {{1, '.', 36 * kOne, '.'}, {3, 0, 72 * kOne, ','}};
  Lines lines = Trace(Build(s)).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP"), 20u);
  EXPECT_NE(IndexOf(lines, "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x002E '.' "
                           "position=576}"),
            lines.size());
  EXPECT_NE(IndexOf(lines, "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 "
                           "position=1296}"),
            lines.size());
}

TEST(MacWrite2Text, TheTextEndsWithTheData) {
  // A text length past the text blocks, and the file cut inside the text.
  Spec s = Plain("short text\r");
  s.textLengthExtra = 1000000;
  auto r = Trace(Build(s));
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(TextOf(r.lines), "short text");
  EXPECT_EQ(r.lines.back(), kEof);
  const Bytes full = Fixtures()[0].bytes;
  for (size_t cut = full.size() - 600; cut < full.size(); cut += 37) {
    r = Trace(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    if (!r.opened) continue;
    EXPECT_EQ(r.lines.back(), kEof) << cut;
    EXPECT_TRUE(r.faults.empty()) << cut << ": " << r.faults.front();
  }
}

// Places after 40 and more paragraph and format runs resume in the later
// windows and read on as the straight read did.
TEST(MacWrite2Places, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const int breaks = static_cast<int>(sftest::CountStartingWith(Trace(f.bytes).lines, kParagraph));
    for (int steps : {1, 2, breaks / 2, breaks - 4, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return r = ReadAfterReturnTo(MW2_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace mw2test
