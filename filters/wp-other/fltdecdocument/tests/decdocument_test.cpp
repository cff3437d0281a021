// Both layouts, rulers, emphasis codes, escapes, controls, tab fields and
// wrap mode, the end of the data and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace dectest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kOlderId = 1021;
constexpr uint16_t kNewerId = 1077;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kTab = "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT";
const std::string kSoftHyphen = "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT";

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t id = kNewerId,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(DEC_PLUGIN, bytes, id, policy);
}
// A 3.1 document of this text (no CR LF added).
Lines Lines31(const std::string& text) { return Trace(Newer(text, false)).lines; }

// The characters sent, '|' for a paragraph end, '~' for a tab.
std::string TextOf(const Lines& lines) {
  sftest::TextMarks marks;
  marks.specials = {{"SO_SPECIAL_TAB", "~"}};
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  return sftest::TraceText(lines, marks);
}

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}
std::string Indents(int left, int right, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=" + std::to_string(right) +
         " firstLine=" + std::to_string(first);
}
std::string Stop(const char* type, int position) {
  const bool decimal = std::string(type) == "SO_TAB_DECIMAL";
  return std::string("SODEFINETABSTOP stop={type=") + type + " alignChar=" + (decimal ? "0x002E '.'" : "0x0000") +
         " leaderChar=0x0020 ' ' position=" + std::to_string(position) + "}";
}
bool Has(const Lines& lines, const std::string& line) { return IndexOf(lines, line) != lines.size(); }

TEST(DecDxOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(DEC_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 448);
  EXPECT_EQ(info.privateDataSize, 458);
  EXPECT_EQ(info.value3, 296);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kOlderId, kNewerId}));
  EXPECT_EQ(info.buildTime, "10:38:12");
  // The layout and the type name follow the first byte, whatever the id.
  for (const uint16_t id : {kOlderId, kNewerId}) {
    auto r = Trace(Older("x"), id);
    ASSERT_TRUE(r.opened);
    EXPECT_STREQ(r.openInfo.typeName, "DEC DX 3.0 and below");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    EXPECT_EQ(TextOf(r.lines), "x");
    r = Trace(Newer("y"), id);
    EXPECT_STREQ(r.openInfo.typeName, "DEC DX 3.1");
    EXPECT_EQ(TextOf(r.lines), "y");
  }
  const auto empty = Trace({});
  EXPECT_FALSE(empty.opened);
  EXPECT_EQ(empty.openResult, -1);
  // A header alone, or less of it: no text.
  for (const Bytes& b : {Bytes{0x74}, Bytes{0x31, 0, 0}, Header(0x74), Header(0x31)}) {
    const auto r = Trace(b);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_EQ(r.lines.back(), kEof);
    EXPECT_EQ(sftest::CountStartingWith(r.lines, "SOEMIT"), 0u);
  }
}

TEST(DecDxOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(DEC_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltdecdocument_fixtures";
    const auto r = Trace(f.bytes, f.bytes[0] == 0x74 ? kOlderId : kNewerId);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
  // Both layouts of one text give the same calls.
  EXPECT_EQ(Trace(Older(Letter(), 37), kOlderId).lines, Trace(Newer(Letter())).lines);
}

// 3.1: a carriage return and the byte after it are dropped, so lines join
// unless a |J ends them.
TEST(DecDxText, CarriageReturnsJoinLines) {
  EXPECT_EQ(TextOf(Trace(Newer("one\r\ntwo|J\r\nthree", false)).lines), "onetwo|three");
  EXPECT_EQ(TextOf(Trace(Newer("a\rxb")).lines), "ab");
  // The older layout keeps them as bytes, and control bytes are dropped.
  EXPECT_EQ(TextOf(Trace(Older("one\r\ntwo"), kOlderId).lines), "onetwo");
}

TEST(DecDxText, EmphasisCodes) {
  struct Case {
    std::string code;
    std::vector<std::string> calls;  // the attribute calls, in order
    std::string text;
  };
  const Case cases[] = {
      {"\"", {Attr("SO_ATTR_BOLD", false)}, "ab"},
      {"#", {Attr("SO_ATTR_BOLD", true)}, "ab"},
      {"$", {Attr("SO_ATTR_UNDERLINE", false)}, "ab"},
      {"%", {Attr("SO_ATTR_UNDERLINE", true)}, "ab"},
      {"(", {Attr("SO_ATTR_SUPERSCRIPT", false)}, "ab"},
      {")", {Attr("SO_ATTR_SUPERSCRIPT", true)}, "ab"},
      {"*", {Attr("SO_ATTR_SUBSCRIPT", false)}, "ab"},
      {"+", {Attr("SO_ATTR_SUBSCRIPT", true)}, "ab"},
      {"@", {}, "ab"},                                      // ignored
      {std::string("@\0#", 3), {Attr("SO_ATTR_BOLD", true)}, "ab"},  // "{@", a zero, the code
      {"@x", {}, "axb"},                                    // "{@" and another byte: read again
      {"&", {}, "ab"},
      {"'", {}, "ab"},
  };
  for (const Case& c : cases) {
    const Lines lines = Lines31("a{" + c.code + "b");
    EXPECT_EQ(TextOf(lines), c.text) << c.code;
    Lines attrs;
    for (const std::string& l : lines) {
      if (l.rfind("SOSETCHARATTR", 0) == 0) attrs.push_back(l);
    }
    EXPECT_EQ(attrs, c.calls) << c.code;
  }
  // An attribute on is sent again at the start of the next read.
  const auto r = Trace(Newer("{#a|Jb"), kNewerId, sf::host::BreakPolicy::Every());
  EXPECT_EQ(sftest::CountStartingWith(r.lines, Attr("SO_ATTR_BOLD", true)), 2u);
}

// Codes 41 and 43 before '|' 'L' open controls; 43 before '|' 'J' centres
// the line, and its end sends left.
TEST(DecDxText, ControlsAndCentredLines) {
  Lines lines = Lines31("{)|L{(horizontal_p12|L{*text");
  EXPECT_EQ(TextOf(lines), "text");
  EXPECT_TRUE(Has(lines, "SOSETFONTHEIGHT halfPoints=20"));
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETCHARATTR"), 0u);
  struct Pitch {
    std::string control;
    std::string call;  // empty: none
  };
  const Pitch pitches[] = {
      {"{(horizontal_p1", "SOSETFONTHEIGHT halfPoints=240"},
      {"{(HORIZONTAL_P20", "SOSETFONTHEIGHT halfPoints=12"},
      {"{(horizontal_p21", ""},
      {"{(horizontal_p0", ""},
      {"{(vertical_p6", "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0"},
      {"{(vertical_p8", "SOSETPARASPACING rule=SO_SPACING_EXACT line=180 before=0 after=0"},
      {"{(vertical_p0", ""},
      {"{(justify_on", "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"},
      {"{(justify_off", ""},
      {"{(other", ""},
  };
  for (const Pitch& p : pitches) {
    lines = Lines31("{)|L" + p.control + "|L{*x");
    EXPECT_EQ(TextOf(lines), "x") << p.control;
    const size_t sets = sftest::CountStartingWith(lines, "SOSETFONTHEIGHT") +
                        sftest::CountStartingWith(lines, "SOSETPARASPACING") +
                        sftest::CountStartingWith(lines, "SOSETPARAALIGN");
    EXPECT_EQ(sets, p.call.empty() ? 0u : 1u) << p.control;
    if (!p.call.empty()) {
      EXPECT_TRUE(Has(lines, p.call)) << p.control;
    }
  }
  // A page break outside controls only.
  EXPECT_EQ(sftest::CountStartingWith(Lines31("a|Lb"), "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK"), 1u);
  EXPECT_EQ(sftest::CountStartingWith(Lines31("{+|La|Lb{*c|L"), "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK"), 1u);
  // A centred line; its end sends left, and the next line is left.
  lines = Lines31("{+|JTitle|Jtext|J");
  EXPECT_EQ(TextOf(lines), "Title|text|");
  const size_t brk = IndexOf(lines, kParagraph);
  ASSERT_LT(brk + 1, lines.size());
  EXPECT_EQ(lines[brk + 1], "SOSETPARAALIGN align=SO_ALIGN_LEFT");
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), 1u);
  // Stopping at that end: the left alignment has gone out before the read returns.
  const auto r = Trace(Newer("{+|JTitle|Jtext", false), kNewerId, sf::host::BreakPolicy::Every());
  EXPECT_EQ(r.lines[IndexOf(r.lines, kParagraph) + 1], "SOSETPARAALIGN align=SO_ALIGN_LEFT");
}

TEST(DecDxText, Rulers) {
  struct Case {
    std::string letters;
    std::vector<std::string> calls;  // in order, among the ruler's calls
  };
  const std::string spacing = "SOSETPARASPACING rule=SO_SPACING_EXACT line=";
  const std::string tail = " before=0 after=0";
  const std::string margins = "SOSETMARGINS left=720 right=11520";
  const Case cases[] = {
      {"14C", {"SOBEGINTABSTOPS", Stop("SO_TAB_LEFT", 2880), "SOENDTABSTOPS", margins}},
      {"2A3B", {Stop("SO_TAB_DECIMAL", 288), Stop("SO_TAB_RIGHT", 432)}},
      {"5D", {spacing + "240" + tail, Indents(720, 0, 720)}},
      {"5F", {spacing + "480" + tail, Indents(720, 0, 720)}},
      {"5K", {spacing + "360" + tail, Indents(720, 0, 720)}},
      {"5M", {spacing + "120" + tail, Indents(720, 0, 720)}},
      {"4:E", {"SOSETPARAALIGN align=SO_ALIGN_LEFT", Indents(0, 720, 0)}},
      {"4:G", {"SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", Indents(0, 720, 0)}},
      {"5D8H", {Stop("SO_TAB_LEFT", 1152), Indents(1152, 0, 1872), Indents(1152, 0, 720)}},
      {"5D2I", {Indents(720, 0, 1008)}},
      {"25J", {"SOSETPARAALIGN align=SO_ALIGN_CENTER"}},
      {"1C2C@3C", {Stop("SO_TAB_LEFT", 432), "SOENDTABSTOPS"}},        // '@' restarts the list
      {std::string("1C@\0" "2C", 6), {Stop("SO_TAB_LEFT", 144), Stop("SO_TAB_LEFT", 288)}},  // "@" and a zero: skipped
      {"1L2C", {Stop("SO_TAB_LEFT", 288)}},
  };
  for (const Case& c : cases) {
    const Lines lines = Lines31(Ruler(c.letters) + "x");
    EXPECT_EQ(TextOf(lines), "x") << c.letters;
    size_t at = 0;
    for (const std::string& call : c.calls) {
      at = IndexOf(lines, call, at);
      EXPECT_LT(at, lines.size()) << c.letters << ": " << call;
    }
  }
  // 'J' sets the right edge to columns of 288 twips: a later move of the
  // indents measures the right indent from it.
  EXPECT_TRUE(Has(Lines31(Ruler("20J5C") + "{'|Ix"), Indents(720, 11376 - 32 * 288, 720)));
  // 'J' and 'E' send no alignment that is in force already.
  EXPECT_EQ(sftest::CountStartingWith(Lines31(Ruler("4:E") + Ruler("4:E") + "x"), "SOSETPARAALIGN"), 1u);
  // Numbers wrap in 32 bits; at most 99 stops are kept.
  EXPECT_TRUE(Has(Lines31(Ruler("1000000001C") + "x"), Stop("SO_TAB_LEFT", 144)));
  std::string many;
  for (int i = 0; i < 120; ++i) many += "1C";
  EXPECT_EQ(sftest::CountStartingWith(Lines31(Ruler(many) + "x"), "SODEFINETABSTOP"), 99u);
}

TEST(DecDxText, Escapes) {
  struct Case {
    std::string escape;
    std::string text;  // what comes out between 'a' and 'b'
  };
  const Case cases[] = {
      {"|H 2aM", "\xA0"},
      {"|H 2DM", "\x8E"},
      {"|H 2AM", ""},  // not in the set's table
      {"|H 2|;M", "\x96"},
      {"|H 2|<M", "\x81"},
      {"|H 2|>M", ""},
      {"|H 3|;M", "\x1B"},
      {"|H 3|>M", "\x19"},
      {"|H 3AM", "\xE0"},
      {"|H 3vM", "\x9F"},
      {"|H 4qM", "\xC4"},
      {"|H 4`M", "\x04"},
      {"|H 4|;M", ""},
      {std::string("|H 2@\0aM", 8), "\xA0"},
      {std::string("|H@\0 2aM", 8), "\xA0"},  // the optional "@" pair
      {"|H 2aXYZM", "\xA0"},                  // the first character counts
      {"|H 1aM", "1aM"},                       // no set: the rest is text
      {"|Hx", "x"},
      {"|H 5skippedM", ""},
      {"|H !skippedM", ""},
      {"|H #page 1M", ""},
      {"|H 2abcdefghijklmnopqrstuvwxyzM", "\xA0uvwxyzM"},  // 20 characters at most
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(Lines31("a" + c.escape + "b")), "a" + c.text + "b") << c.escape;
  }
  // A hard space; codes inside the escape are applied.
  Lines lines = Lines31("a|H  Mb");
  EXPECT_EQ(TextOf(lines), "ab");
  EXPECT_TRUE(Has(lines, "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT"));
  lines = Lines31("a|H{# 2aMb");
  EXPECT_TRUE(Has(lines, Attr("SO_ATTR_BOLD", true)));
  EXPECT_EQ(TextOf(lines), "a\xA0" "b");
}

// A tab field from |I to code 38: code 35 inside only marks it, and the
// field's end turns off what its marks name; code 39 inside it is indent
// mode, elsewhere wrap mode.
TEST(DecDxText, TabFieldsAndModes) {
  Lines lines = Lines31("a|I{#b{&c");
  EXPECT_EQ(TextOf(lines), "a~bc");
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETCHARATTR"), 0u);
  lines = Lines31("{#a|I{#b{&c");
  EXPECT_EQ(sftest::CountStartingWith(lines, Attr("SO_ATTR_BOLD", true)), 1u);
  EXPECT_EQ(lines[IndexOf(lines, Char('b')) + 1], Attr("SO_ATTR_BOLD", false));
  // Indent mode: the indents move to the next stop at each |I, after a tab
  // when text stands on the line; blanks after it and at the line's start
  // are dropped.
  lines = Lines31(Ruler("4D8C10C") + "|I{'  Item|I  more{&|J  x");
  EXPECT_EQ(TextOf(lines), "Item~more|  x");
  const size_t first = IndexOf(lines, Indents(1152, 0, 1152));
  const size_t second = IndexOf(lines, Indents(2304, 0, 2304));
  EXPECT_LT(first, IndexOf(lines, Char('I')));
  EXPECT_LT(IndexOf(lines, kTab), second);
  EXPECT_LT(second, IndexOf(lines, Char('o')));
  // Wrap mode: lines join with a blank, a word cut at the line's end gets a
  // soft hyphen, a page break is no page break; |I moves the indents too.
  lines = Lines31("{'exam|Jple, |J  and|L-|Jgo{&|Jend");
  EXPECT_EQ(TextOf(lines), "exam ple,  and- go|end");
  EXPECT_EQ(sftest::CountStartingWith(lines, kSoftHyphen), 1u);  // after "exam"; code 38 cleared it after "go"
  EXPECT_EQ(sftest::CountStartingWith(lines, kParagraph), 1u);
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK"), 0u);
  lines = Lines31(Ruler("8C") + "{'|Ix");
  EXPECT_TRUE(Has(lines, Indents(1152, 0, 1152)));
  EXPECT_EQ(TextOf(lines), "x");
  // Without modeOn a plain tab.
  lines = Lines31(Ruler("8C") + "|Ix");
  EXPECT_EQ(TextOf(lines), "~x");
}

// The older layout: a block length or block bytes cut by the end of the
// data end the text; lengths of 0 or above 0x7FFF are read past.
TEST(DecDxText, OlderBlocks) {
  Bytes b = Older("abcdef", 4);
  for (size_t cut = kHeader; cut <= b.size(); ++cut) {
    const auto r = Trace(Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(cut)), kOlderId);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << cut;
    EXPECT_EQ(r.lines.back(), kEof) << cut;
    EXPECT_TRUE(r.faults.empty()) << cut;
  }
  EXPECT_EQ(TextOf(Trace(Bytes(b.begin(), b.end() - 1), kOlderId).lines), "abcde");
  b = Header(0x74);
  const Bytes blocks = {0, 0, 0xFF, 0xFF, 0, 0x80, 2, 0, 'h', 'i', 0xFF};
  b.insert(b.end(), blocks.begin(), blocks.end());
  EXPECT_EQ(TextOf(Trace(b, kOlderId).lines), "hi");
}

// The end of the data inside any code, control, ruler or skip ends the text.
TEST(DecDxText, TheEndOfTheData) {
  for (const std::string t : {"a{", "a{@", "a{)", "a{)|", "a{+|", "a|", "a|@", "a|H", "a|H ", "a|H 2",
                              "a|H  abc", "a|H 5abc", "a|Nabc", "a|N12", "a{)|L{(hor", "a{)|L{(vertical_p",
                              "a\xFF", "a\xFF\xFF" "b"}) {
    const auto r = Trace(Newer(t, false));
    EXPECT_EQ(TextOf(r.lines), "a") << t;
    EXPECT_EQ(r.lines.back(), kEof) << t;
    EXPECT_TRUE(r.faults.empty()) << t;
  }
}

// Every read after the first re-announces what is in force, the ruler's
// stops parsed again from its place; a place after a hanging-indent
// paragraph, restored after a later ruler was read, continues as the
// first read did.
TEST(DecDxPlaces, AReturnReadsTheSameAgain) {
  const std::string text = Ruler("8D14H20C") + "Hanging one" + kLine + "two|I{'in{&" + kLine + Ruler("4D6C") + "later" +
                           kLine + "last" + kLine;
  for (const Bytes& b : {Newer(text), Older(text, 7)}) {
    const uint16_t id = b[0] == 0x74 ? kOlderId : kNewerId;
    for (int steps : {1, 2, 3}) {
      const Return r = ReadAfterReturnTo(DEC_PLUGIN, id, b, steps);
      EXPECT_FALSE(r.straight.empty()) << steps;
      EXPECT_EQ(r.again, r.straight) << steps;
    }
  }
  // After the first paragraph: its ruler parsed again sends its stops.
  const Return r = ReadAfterReturnTo(DEC_PLUGIN, kNewerId, Newer(text), 1);
  EXPECT_EQ(r.again.front(), "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0");
  EXPECT_TRUE(Has(r.again, Stop("SO_TAB_LEFT", 2880)));
  EXPECT_EQ(TextOf(r.again), "two~in|later|last|");
  for (const Fixture& f : Fixtures()) {
    const uint16_t id = f.bytes[0] == 0x74 ? kOlderId : kNewerId;
    const int breaks = static_cast<int>(sftest::CountStartingWith(Trace(f.bytes, id).lines, kParagraph));
    for (int steps : {1, 2, breaks / 2, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return ret = ReadAfterReturnTo(DEC_PLUGIN, id, f.bytes, steps);
      EXPECT_EQ(ret.again, ret.straight) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace dectest
