// The block stream and its index, line records in both modes, rulers,
// paragraph ends and joined lines, and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace smntest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1011;
const std::string kBreak = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(SAMNA_PLUGIN, bytes, kFileId, policy);
}

// The text: '|' a paragraph end, '>' a tab, '#' a page number, '~' a hard
// space, '-' the joining hyphen.
std::string TextOf(const Lines& lines) {
  sftest::TextMarks marks;
  marks.specials = {{"SO_SPECIAL_TAB", ">"},
                    {"SO_SPECIAL_PAGENUMBER", "#"},
                    {"SO_SPECIAL_HARDSPACE", "~"},
                    {"SO_SPECIAL_SOFTHYPHEN", "-"}};
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  return sftest::TraceText(lines, marks);
}

std::string TextOf(const Records& r, const Layout& layout = {}) { return TextOf(Trace(Lay(r.bytes(), layout)).lines); }

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

// A document open in one host, stopping at every break, its trace kept.
struct Opened {
  explicit Opened(const Bytes& bytes) : file(bytes), doc(Plugin(), file) {
    doc.AddSink(&trace);
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    opened = doc.Open(kFileId, "");
  }
  static std::shared_ptr<sf::host::Plugin> Plugin() {
    std::string error;
    auto plugin = sf::host::Plugin::Load(SAMNA_PLUGIN, &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
  }
  // What the trace got from `from` on.
  Lines Since(size_t from) const { return Slice(trace.lines(), from, trace.lines().size()); }

  sf::host::MemoryFile file;
  sf::host::TraceSink trace;
  sf::host::Document doc;
  bool opened = false;
};

TEST(SamnaOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(SAMNA_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 22);
  EXPECT_EQ(info.privateDataSize, 4386);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:16:24");
  const auto r = Trace(Letter());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Samna");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(SamnaOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(SAMNA_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltsmnword_fixtures";
    const auto r = Trace(f.bytes);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

TEST(SamnaText, TheLetter) {
  EXPECT_EQ(TextOf(Trace(Letter()).lines),
            "Dear reader,|This is bold and under and double with 2 and i shown.|Indented by two in the ruler of ten; "
            "a hyphen-ated word and a tab>then.|Ruler 3 maps to nothing: page #,~hard,  end.|Runs: bold, plain under "
            "then.|wide  r.|Last paragraph |and one more.");
}

// A document of the records given, the text started.
Records Doc(const std::vector<Cells>& lines, uint8_t ruler = 0) {
  Records r;
  r.Start();
  for (const Cells& c : lines) r.Line(ruler, c);
  r.End();
  return r;
}

TEST(SamnaText, LinesAndCharacters) {
  struct Case {
    const char* what;
    std::vector<Cells> lines;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a line without 17 is followed by a blank", {Text("one"), Text("two") + Code(kParagraph)}, "one two|"},
      {"a line ending with a blank has no other", {Text("one "), Text("two")}, "one two "},
      {"a line ending with 17 has none", {Text("one") + Code(kParagraph), Text("two")}, "one|two "},
      {"196 joins the next line directly", {Text("hy") + Code(kJoin), Text("phen")}, "hy-phen "},
      {"0, 1, 94, 209 and 208 are blanks",
       {Code(0) + Code(1) + Code(94) + Code(209) + Text("x") + Code(kParagraph)},
       "    x|"},
      {"27, 159 and the leading blanks send nothing",
       {Code(kLead) + Code(kLeadToo) + Text("a") + Code(27) + Code(159) + Code(kLead) + Text("b") + Code(kParagraph)},
       "ab|"},
      {"specials", {Code(kTab) + Code(kPageNumber) + Code(kHardSpace) + Code(kParagraph)}, ">#~|"},
      {"a hidden character is dropped", {Text("a") + Text("xyz", kHidden | kBold) + Text("b") + Code(kParagraph)}, "ab|"},
      {"208 drops the last 8 characters", {Text("a") + Code(kWide) + Text("b1234567") + Code(kParagraph)}, "a b "},
      {"a second 208 right after drops 4 more",
       {Code(kWide) + Code(kWide) + Text("b12345678901") + Code(kParagraph)},
       "  b "},
      {"208 counts down to nothing, not below", {Text("a") + Code(kWide) + Text("bc")}, "a "},
      {"text after 17 begins the next paragraph", {Text("a") + Code(kParagraph) + Text("b") + Code(kParagraph)}, "a|b|"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Doc(c.lines)), c.text) << c.what;
}

TEST(SamnaText, TheTextBeginsAtItsRecord) {
  Records r;
  r.Line(0, Text("before"));
  r.Record(9, Bytes{'n', 'o', 't'});
  r.Start(5);
  r.Line(0, Text("after"));
  r.End();
  EXPECT_EQ(TextOf(r), "after ");
  // The end record ends it; so does the end of the data between records.
  Records cut;
  cut.Start().Line(0, Text("a") + Code(kParagraph));
  EXPECT_EQ(TextOf(Trace(cut.bytes()).lines), "");  // no index block: nothing listed
  EXPECT_EQ(TextOf(cut), "a|");
}

// Attribute bytes: each character switches what changed, bold first; a
// hidden character changes nothing.
TEST(SamnaText, Attributes) {
  const Lines lines = Trace(Lay(Doc({Text("b", kBold | kSuper) + Text("u", kUnderline | kDouble | kSub) +
                                     Text("h", kHidden) + Text("p") + Code(kParagraph)})
                                    .bytes()))
                          .lines;
  const Lines attrs = sftest::TraceLinesOf(lines, {"SOSETCHARATTR"});
  EXPECT_EQ(attrs, (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_BOLD", false),
                          Attr("SO_ATTR_SUPERSCRIPT", false), Attr("SO_ATTR_SUBSCRIPT", true),
                          Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_DOUBLEUNDERLINE", true),
                          Attr("SO_ATTR_SUBSCRIPT", false), Attr("SO_ATTR_UNDERLINE", false),
                          Attr("SO_ATTR_DOUBLEUNDERLINE", false)}));
  EXPECT_EQ(TextOf(lines), "bup|");
}

TEST(SamnaText, RunsOfAttributes) {
  Records r;
  r.Start();
  r.RunLine(0, "boldplain", {{kBold, 4}, {0, 200}});
  r.RunLine(0, "uncovered", {{kUnderline, 2}});
  r.RunLine(0, std::string(250, 'x') + "\x11", {{0, 255}});
  r.End();
  const Lines lines = Trace(Lay(r.bytes())).lines;
  EXPECT_EQ(TextOf(lines), "boldplain uncovered " + std::string(200, 'x') + " ");
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_BOLD", false), Attr("SO_ATTR_UNDERLINE", true),
                   Attr("SO_ATTR_UNDERLINE", false)}));
}

// Leading blanks give the indents at the paragraph's end: every line's
// own for the left indent, the first line's for the first-line indent.
TEST(SamnaText, LeadingBlanksGiveIndents) {
  Records r;
  r.Start();
  r.Rulers({1}, {{5, 70, {}}});
  r.Line(1, Code(kLead) + Code(kLead) + Code(kLead) + Text("first"));
  r.Line(1, Code(kLead) + Text("then") + Code(kLead) + Code(kParagraph));
  r.Line(1, Code(kTab) + Code(kLead) + Text("tab first") + Code(kParagraph));
  r.End();
  const Lines lines = Trace(Lay(r.bytes())).lines;
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETPARAINDENTS", "SOSETMARGINS", "SOBREAK"}),
            (Lines{"SOSETPARAINDENTS left=0 right=0 firstLine=0", Margins(720, 10080),
                   "SOSETPARAINDENTS left=720 right=0 firstLine=720", "SOSETPARAINDENTS left=864 right=0 firstLine=1152",
                   kBreak, "SOSETPARAINDENTS left=720 right=0 firstLine=720", kBreak, kEof}));
}

TEST(SamnaRulers, TabsAndMargins) {
  struct Case {
    const char* what;
    uint8_t ruler;
    std::vector<uint8_t> map;
    Lines calls;
  };
  const RulerDef one{2, 60, {{'N', 20}, {'L', 9}, {'R', 1}, {'x', 30}}};
  const Lines oneCalls{"SOBEGINTABSTOPS",
                       "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=2880}",
                       "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=4320}",
                       "SOENDTABSTOPS", Margins(288, 8640), "SOSETPARAINDENTS left=288 right=0 firstLine=288"};
  const std::vector<Case> cases = {
      {"a ruler number maps to its slot", 2, {0, 1}, oneCalls},
      {"a ruler number mapping to 0 keeps margins and tabs", 1, {0, 1}, {}},
      {"a ruler number of 0", 0, {1}, {}},
      {"a ruler number above 60", 61, std::vector<uint8_t>(60, 1), {}},
      {"a slot above 60", 1, {61}, {}},
      {"a slot not defined", 1, {2}, {}},
  };
  for (const Case& c : cases) {
    Records r;
    r.Start().Rulers(c.map, {one}).Line(c.ruler, Text("a")).End();
    const Lines lines = Trace(Lay(r.bytes())).lines;
    EXPECT_EQ(sftest::TraceLinesOf(Slice(lines, 2, lines.size()),
                                   {"SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS", "SOSETMARGINS",
                                    "SOSETPARAINDENTS"}),
              c.calls)
        << c.what;
  }
}

// At most 30 stops a ruler; a definition of fewer than 6 words has no
// pairs but takes its 2d + 2 bytes; definitions that do not fit are not read.
TEST(SamnaRulers, DefinitionBounds) {
  RulerDef many{0, 75, {}};
  for (uint8_t i = 0; i < 40; ++i) many.tabs.emplace_back('T', static_cast<uint8_t>(i + 1));
  Records r;
  r.Start().Rulers({1}, {many}).Line(1, Text("a")).End();
  EXPECT_EQ(sftest::CountStartingWith(Trace(Lay(r.bytes())).lines, "SODEFINETABSTOP"), 30u);

  // Slot 1: d = 2 (6 bytes, no pairs); slot 2: margins 3 and 50.
  Bytes body(60 + 96, 0);
  body[0] = 2;
  for (const int b : {2, 0, 0xAA, 0xAA, 0xAA, 0xAA}) body.push_back(static_cast<uint8_t>(b));
  body.push_back(8);
  body.push_back(0);
  body.resize(body.size() + 12, 0);
  for (const int b : {int{'L'}, 3, int{'R'}, 50}) body.push_back(static_cast<uint8_t>(b));
  Records s;
  s.Start().Record(3, body).Line(1, Text("a")).End();
  EXPECT_EQ(sftest::TraceLinesOf(Trace(Lay(s.bytes())).lines, {"SOSETMARGINS"}), (Lines{Margins(432, 7200)}));
  // The same record cut inside its second definition: slot 2 is not defined.
  body.resize(body.size() - 3);
  Records t;
  t.Start().Record(3, body).Line(1, Text("a")).End();
  EXPECT_TRUE(sftest::TraceLinesOf(Trace(Lay(t.bytes())).lines, {"SOSETMARGINS"}).empty());
}

// A line record whose length gives fewer than no characters, one cut by
// the end of the data (the read fails), another record cut (the end).
TEST(SamnaText, ShortAndCutRecords) {
  Records r;
  r.Start().Record(1, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 0}).Line(0, Text("ok")).End();
  EXPECT_EQ(TextOf(r), " ok ");

  Records cut;
  cut.Start().Line(0, Text("whole") + Code(kParagraph)).Line(0, Text("cut here"));
  Bytes stream = cut.bytes();
  stream.resize(stream.size() - 12);
  Bytes file = Lay(stream);
  file.resize(512 + stream.size());
  const auto failed = Trace(file);
  EXPECT_EQ(failed.end, sf::host::StepResult::Failed);
  EXPECT_EQ(TextOf(failed.lines), "whole|cut h");

  Records other;
  other.Start().Line(0, Text("a")).Record(9, Bytes(40, 0));
  stream = other.bytes();
  stream.resize(stream.size() - 10);
  file = Lay(stream);
  file.resize(512 + stream.size());
  const auto ended = Trace(file);
  EXPECT_EQ(ended.end, sf::host::StepResult::Ended);
  EXPECT_EQ(ended.lines.back(), kEof);
}

// The index: entries of 0 or less passed over, the chain followed while
// the second word is 1, a block listed twice read once.
TEST(SamnaIndex, TheChainOfIndexBlocks) {
  Records r = LongRecords(8);
  const std::string whole = TextOf(r);
  ASSERT_NE(whole.find("Paragraph 7"), std::string::npos);
  Layout two;
  two.perIndex = {1};
  two.atEnd = true;
  EXPECT_EQ(TextOf(r, two), whole);
  two.links = {0};
  const std::string first = TextOf(r, two);
  EXPECT_LT(first.size(), whole.size());
  EXPECT_EQ(whole.rfind(first, 0), 0u) << "the document ends after the 253rd entry";

  Bytes file = Lay(r.bytes());
  // Entry 1 lists block 1 again, entry 2 block 2 (the first two in reverse).
  const Bytes once = file;
  file[8] = once[6];
  file[9] = once[7];
  file[10] = once[8];
  file[11] = once[9];
  const std::string again = TextOf(Trace(file).lines);
  EXPECT_LT(again.size(), whole.size());
}

TEST(SamnaPlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const int breaks = static_cast<int>(sftest::CountStartingWith(Trace(f.bytes).lines, kBreak));
    for (int steps : {1, 2, breaks / 2, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return r = ReadAfterReturnTo(SAMNA_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

// Places in the second index block, after the second ruler record, taken
// up in reverse and in a shuffled order in the same open document: each
// reads on with the rulers in force there.
TEST(SamnaPlaces, PlacesInTheSecondIndexBlock) {
  const Bytes bytes = Chain();
  Opened o(bytes);
  ASSERT_TRUE(o.opened);
  sf::host::Document& doc = o.doc;
  const sf::host::TraceSink& trace = o.trace;
  struct Mark {
    sf::host::Bookmark mark;
    size_t from;
  };
  std::vector<Mark> marks;
  for (;;) {
    const auto step = doc.Step();
    if (step != sf::host::StepResult::Stopped) break;
    marks.push_back({*doc.Mark(), trace.lines().size()});
  }
  const Lines all = trace.lines();
  ASSERT_GT(marks.size(), 50u);
  // The straight read from a mark, up to the next stop.
  const auto upToNextBreak = [](const Lines& lines, size_t from) {
    const size_t end = IndexOf(lines, kBreak, from);
    return Slice(lines, from, end == lines.size() ? end : end + 1);
  };
  std::vector<size_t> order;
  for (size_t i = marks.size(); i-- > 0;) order.push_back(i);  // reverse
  for (size_t i = 0; i < marks.size(); ++i) order.push_back((i * 37) % marks.size());  // shuffled
  for (const size_t i : order) {
    ASSERT_TRUE(doc.Restore(marks[i].mark)) << i << " " << doc.message();
    const size_t from = trace.lines().size();
    ASSERT_EQ(doc.Step(), i + 1 < marks.size() ? sf::host::StepResult::Stopped : sf::host::StepResult::Ended);
    // The read re-sends the attributes and indents, then goes on as before.
    Lines again = o.Since(from);
    Lines straight = upToNextBreak(all, marks[i].from);
    const auto content = [](const Lines& l) {
      return sftest::TraceLinesOf(l, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK", "SOSETMARGINS", "SODEFINETABSTOP"});
    };
    EXPECT_EQ(content(again), content(straight)) << "mark " << i;
  }
}

// The text flag is in the place: a return to the start does not take the
// line record before the start-of-text record as text.
TEST(SamnaPlaces, TheStartAgain) {
  Records r;
  r.Line(0, Text("not text")).Start().Line(0, Text("a") + Code(kParagraph)).Line(0, Text("b") + Code(kParagraph)).End();
  const Bytes bytes = Lay(r.bytes());
  const Return back = ReadAfterReturnTo(SAMNA_PLUGIN, kFileId, bytes, 1);
  EXPECT_EQ(TextOf(back.again), TextOf(back.straight));
  EXPECT_EQ(TextOf(back.straight), "b|");
  Opened o(bytes);
  ASSERT_TRUE(o.opened);
  sf::host::Document& doc = o.doc;
  const sf::host::TraceSink& trace = o.trace;
  const auto start = doc.Mark();
  ASSERT_TRUE(start);
  doc.ReadToEnd();
  const size_t from = trace.lines().size();
  ASSERT_TRUE(doc.Restore(*start));
  doc.ReadToEnd();
  EXPECT_EQ(TextOf(o.Since(from)), "a|b|");
}

// A place the replay from the start does not reach (its line count is
// not the document's) still reads on from the characters of its line not
// yet delivered.
TEST(SamnaPlaces, APlaceInsideALineReadsOnFromItsLine) {
  Records r;
  r.Start().Line(0, Text("one") + Code(kParagraph) + Text("two") + Code(kParagraph) + Text("three")).End();
  const Bytes bytes = Lay(r.bytes());
  Opened o(bytes);
  ASSERT_TRUE(o.opened);
  sf::host::Document& doc = o.doc;
  const sf::host::TraceSink& trace = o.trace;
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  auto mark = doc.Mark();
  ASSERT_TRUE(mark);
  mark->place.saveData[4] = 9;  // lineCount
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  size_t from = trace.lines().size();
  doc.ReadToEnd();
  EXPECT_EQ(TextOf(o.Since(from)), "two|three");
  // The same after the second paragraph end, which the quiet characters
  // pass without a break.
  ASSERT_TRUE(doc.Restore(*mark));
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  auto second = doc.Mark();
  ASSERT_TRUE(second);
  second->place.saveData[4] = 9;
  ASSERT_TRUE(doc.Restore(*second));
  from = trace.lines().size();
  doc.ReadToEnd();
  EXPECT_EQ(TextOf(o.Since(from)), "three");
}

// A place whose block no index block lists cannot be returned to.
TEST(SamnaPlaces, AnUnlistedPlaceIsRefused) {
  const Bytes bytes = Letter();
  Opened o(bytes);
  ASSERT_TRUE(o.opened);
  sf::host::Document& doc = o.doc;
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  auto mark = doc.Mark();
  ASSERT_TRUE(mark);
  ASSERT_TRUE(doc.Restore(*mark));
  mark->place.saveData[0] = 0x00;
  mark->place.saveData[1] = 0x7C;  // block 62, listed nowhere
  mark->place.saveData[10] = 0;
  mark->place.saveData[11] = 0;
  EXPECT_FALSE(doc.Restore(*mark));
}

}  // namespace
}  // namespace smntest
