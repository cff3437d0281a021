// Lines, commands and their numbers and units, character numbers and
// escapes, held formats, blocks, the end of the data and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace xytest {
namespace {

using namespace wp::tracetest;

// These ids select the variant: the same plug-in gets one or the other and reads out-of-range
// character numbers and high escapes differently.
constexpr uint16_t kXyWrite = 1033;
constexpr uint16_t kNotaBene = 1063;
// The whole trace line of a paragraph end, so searches for it compare the break code and the info
// value together.
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

// Runs the plug-in over the bytes of the text. B copies by length, so the zero high byte that
// Numbered writes for numbers below 256 reaches the reader. The policy decides at which breaks a
// read stops; tests that depend on resuming pass Every().
sf::host::TraceResult Trace(const std::string& text, uint16_t fileId = kXyWrite,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(XY_PLUGIN, B(text), fileId, policy);
}

// Characters by their code, paragraph ends as '|', specials by a letter.
std::string TextOf(const Lines& lines) {
  // Breaks other than paragraph ends get no mark, so the begin and end of a block leave nothing in
  // the text: a header "in" between "a" and "out" reads "ainout".
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  marks.specials = {{"SO_SPECIAL_TAB", "\t"},       {"SO_SPECIAL_HARDSPACE", "_"}, {"SO_SPECIAL_HARDHYPHEN", "="},
                    {"SO_SPECIAL_SOFTHYPHEN", "~"}, {"SO_SPECIAL_DATE", "<date>"}, {"SO_SPECIAL_TIME", "<time>"},
                    {"SO_SPECIAL_PAGENUMBER", "#"}, {"SO_SPECIAL_PAGEBREAK", "\f"}};
  return sftest::TraceText(lines, marks);
}

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

// The calls of some routines after the read's first re-announcement (up
// to its first SOSETFONTHEIGHT).
Lines CallsAfterStart(const Lines& lines, std::initializer_list<std::string_view> names) {
  // 24 half-points is the size a read starts with, and its line closes the opening announcements,
  // so what follows it comes from the document's commands. If the line is missing, IndexOf gives
  // lines.size() and the whole trace is searched instead.
  const size_t start = IndexOf(lines, "SOSETFONTHEIGHT halfPoints=24");
  return sftest::TraceLinesOf(Slice(lines, start == lines.size() ? 0 : start + 1, lines.size()), names);
}

// Where two traces part: the line of each, or "" when they are the same.
std::string FirstDifference(const Lines& a, const Lines& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
    if (x != y) return "line " + std::to_string(i) + ": " + x + " | " + y;
  }
  return "";
}

TEST(XyWriteOpen, AnswersAboutItself) {
  std::string error;
  // A failed load fills error and must end the test here, since info() is called through plugin
  // next.
  auto plugin = sf::host::Plugin::Load(XY_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 86);
  EXPECT_EQ(info.privateDataSize, 295);
  EXPECT_EQ(info.value3, 164);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kXyWrite, kNotaBene}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:36:14");
  // Both ids have to open the same one-letter document and give the same type name, character set
  // and class. openInfo is read only once opened has been asserted.
  for (const uint16_t id : {kXyWrite, kNotaBene}) {
    const auto r = Trace("x", id);
    ASSERT_TRUE(r.opened);
    EXPECT_STREQ(r.openInfo.typeName, "XyWrite / Nota Bene");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  }
}

// Ties the stored files to the builder: a change to Letter, Long or NotaBene fails here until the
// fixtures are written again. Each file must then also read to its end without faults.
TEST(XyWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(XY_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltnotabene_fixtures";
    // The id is chosen by file name, here and in AReturnReadsTheSameAgain, so another Nota Bene
    // fixture needs both places changed.
    const auto r = sf::host::TraceDocument(XY_PLUGIN, f.bytes, f.name == "notabene.nb" ? kNotaBene : kXyWrite);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    // faults.front() is evaluated only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

// The read's start: spacing, margins, indents, the default tabs,
// alignment, font and size.
TEST(XyWriteText, TheStartOfARead) {
  // An empty document still gets the full set of opening calls, with no command to alter them. The
  // right margin of 11232 is 78 columns of 144, the base from which the RM cases count.
  const Lines lines = Trace("").lines;
  ASSERT_GE(lines.size(), 30u);
  const Lines expected = {"SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0",
                          "SOSETMARGINS left=0 right=11232",
                          "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                          "SOBEGINTABSTOPS"};
  // When the first expected line is missing, at equals lines.size() and the next assertion stops
  // the test before Slice is given a bad range.
  const size_t at = IndexOf(lines, expected[0]);
  ASSERT_LT(at + 4, lines.size());
  EXPECT_EQ(Slice(lines, at, at + 4), expected);
  // The default list fills all 21 places. Its stop at 24192 is column 168 at 144 a column, which
  // is 21 times 8.
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP"), 21u);
  EXPECT_NE(IndexOf(lines, "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=24192}"),
            lines.size());
  EXPECT_EQ(lines.back(), kEof);
}

// Text without commands: a paragraph per line feed; CR ignored; 26 ends it.
TEST(XyWriteText, LinesAndCharacters) {
  struct Case {
    std::string in, text;
  };
  // Literals are split where a hex digit follows an escape, as in "\xFA" "d", because C++ would
  // otherwise take the d into the escape. 0xFF takes two hex digits: 41 gives A, 2D a hard hyphen,
  // while zz is dropped with its marker, and so is a lone 4 at the end. 525 is still a valid
  // character number, but 600 (bytes 0x58 0x02) is not: 0xFE then stands as a character and the
  // two bytes are read again as text, X and 0x02.
  const Case cases[] = {
      {"one\ntwo\r\nthree", "one|two|three"},
      {"a\tb~c\xFA" "d", "a\tb~c=d"},
      {"end\x1A" "after", "end"},
      {"x\xFF" "41\xFF" "FF\xFF" "20\xFF" "2D\xFF" "zzy", "xA_=y"},
      {"x\xFF" "4", "x"},
      {"\xFF" "E1", "\xE1"},
      {"a" + Numbered(123) + Numbered(16) + Numbered(40) + Numbered(17) + Numbered(525) + "b", "a\xED@\xD6\xF1@b"},
      {"a" + Numbered(600) + "b", "a\xFEX\x02" "b"},
      {"a\xFE", "a\xFE"},
      {"a\xFE" "X", "a\xFEX"},
      {"»stray", "»stray"},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.in);
    EXPECT_EQ(TextOf(r.lines), c.text) << c.in;
    EXPECT_EQ(r.lines.back(), kEof) << c.in;
  }
}

// Nota Bene drops what XyWrite reads again and maps escapes above 143.
TEST(XyWriteText, TheNotaBeneVariant) {
  struct Case {
    std::string in, xy, nb;
  };
  // For 600 Nota Bene keeps the 0xFE and drops the two number bytes that XyWrite reads again; a
  // single X after 0xFE is dropped the same way. Escape 8F is 143, the last value below the mapped
  // range, and stays as it is in both. E1 lies above it and also stays, so not every high escape
  // changes.
  const Case cases[] = {
      {"a" + Numbered(600) + "b", "a\xFEX\x02" "b", "a\xFE" "b"},
      {"a\xFE" "X", "a\xFEX", "a\xFE"},
      {"\xFF" "BD\xFF" "BE\xFF" "E1\xFF" "C7\xFF" "8F", "\xBD\xBE\xE1\xC7\x8F", "\x9B\x9D\xE1@\x8F"},
      {Numbered(129), "\xE1", "\xE1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(Trace(c.in, kXyWrite).lines), c.xy) << c.in;
    EXPECT_EQ(TextOf(Trace(c.in, kNotaBene).lines), c.nb) << c.in;
  }
}

TEST(XyWriteCommands, Specials) {
  // SN ends a paragraph, hence the '|' before x, while PG gives a page break without one.
  EXPECT_EQ(TextOf(Trace(C("DA") + C("TM") + C("PN") + C("PG") + C("SN") + "x").lines), "<date><time>#\f|x");
  // Unknown commands, nested pairs and an empty one are skipped whole.
  EXPECT_EQ(TextOf(Trace("a" + C("XX 1 " + C("YY " + C("ZZ")) + " 2") + "\xAE\xAF" "b" + C("Fc") + "c").lines), "abc");
}

// Attribute modes: replaced, added, removed; the underline form of UL.
TEST(XyWriteCommands, AttributeModes) {
  struct Case {
    std::string in;
    Lines attrs;
  };
  // Calls are sent on changes only, and the full list is compared, so a superfluous call fails
  // too. MDBU turns on two attributes and MD-BO takes back just the bold. UL2 changes the form of
  // the underline: with underline on, it is switched off and word underline on; a second UL2 sends
  // nothing, and UL0 swaps them back. With no underline on, UL2 sends nothing but is remembered,
  // so the later MDFU starts as word underline.
  const Case cases[] = {
      {C("MDBU") + "a" + C("MD-BO") + "b",
       {Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_BOLD", false)}},
      {C("MDIT") + "a" + C("MD+SU") + "b" + C("MDNM"),
       {Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_ITALIC", false),
        Attr("SO_ATTR_SUPERSCRIPT", false)}},
      {C("MDSD") + C("MDRV") + C("MDQQ") + "a", {Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false),
                                                     Attr("SO_ATTR_ITALIC", true)}},
      {C("MDUL") + "a" + C("UL2") + "b" + C("UL2") + C("UL0"),
       {Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_UNDERLINE", false), Attr("SO_ATTR_WORDUNDERLINE", true),
        Attr("SO_ATTR_WORDUNDERLINE", false), Attr("SO_ATTR_UNDERLINE", true)}},
      {C("UL2") + C("MDFU"), {Attr("SO_ATTR_WORDUNDERLINE", true)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsAfterStart(Trace(c.in).lines, {"SOSETCHARATTR"}), c.attrs) << c.in;
  }
}

// Numbers with and without units, hundredths, relative values and limits.
TEST(XyWriteCommands, NumbersAndUnits) {
  // A column is 144 units. Without an IP the first line sits at the left margin, so LM moves both
  // values together.
  const auto indents = [](int left) {
    return "SOSETPARAINDENTS left=" + std::to_string(left * 144) + " right=0 firstLine=" + std::to_string(left * 144);
  };
  const auto spacing = [](int line, int after = 0) {
    return "SOSETPARASPACING rule=SO_SPACING_EXACT line=" + std::to_string(line) + " before=0 after=" + std::to_string(after);
  };
  const auto size = [](int h) { return "SOSETFONTHEIGHT halfPoints=" + std::to_string(h); };
  struct Case {
    std::string command;
    std::string call;
  };
  // Whole part and hundredths are converted separately and each is cut down: LM2.54CM is 2*500/127
  // = 7 plus (54*500/127 = 212)/100 = 2, so 9 columns and not 10. LM300 and LM-3 leave the margin
  // at 0. LS1.5 is 1.5 times 240, and LS+1 adds to the one line in force. LL1 without a unit gives
  // 240, but LL1PT 2, as the space after is not doubled. SZ+6PT adds 12 to the starting 24;
  // SZ-20PT would fall below zero and gives 24.
  const Case cases[] = {
      // columns: IN 10, DI 1, PI 5/3, CM 500/127, MM 50/127, CI 222/125, DD 37/250, LI 5/3, PT 5/36
      {"LM1IN", indents(10)},    {"LM1.5in", indents(15)},  {"LM7DI", indents(7)},    {"LM3PI", indents(5)},
      {"LM2.54CM", indents(9)}, {"LM10MM", indents(3)},    {"LM10CI", indents(17)},  {"LM100DD", indents(14)},
      {"LM3LI", indents(5)},     {"LM36PT", indents(5)},    {"LM12", indents(12)},    {"LM12.9", indents(12)},
      {"LM300", indents(0)},     {"LM-3", indents(0)},
      // half-points (twice the line height): IN 144, DI 72/5, PI 24, CM 7200/127, MM 720/127, CI 15984/625,
      // DD 552/259, LI 24, PT 2; without a unit 120 a line
      {"LS1IN", spacing(288)},   {"LS5DI", spacing(144)},   {"LS1PI", spacing(48)},   {"LS1CM", spacing(112)},
      {"LS10MM", spacing(112)},  {"LS1CI", spacing(50)},    {"LS1DD", spacing(4)},    {"LS2LI", spacing(96)},
      {"LS12PT", spacing(48)},   {"LS2", spacing(480)},     {"LS1.5", spacing(360)},  {"LS+1", spacing(480)},
      {"LL1", spacing(240, 240)}, {"LL0.25", spacing(240, 60)}, {"LL1PT", spacing(240, 2)},
      // sizes: no unit counts 0, so 24; at least 256 gives 240
      {"SZ0", size(24)},         {"SZ12", size(24)},        {"SZ12PT", size(24)},     {"SZ10PT", size(20)},
      {"SZ+6PT", size(36)},      {"SZ1IN", size(144)},      {"SZ200PT", size(240)},   {"SZ-20PT", size(24)},
  };
  for (const Case& c : cases) {
    const Lines lines = Trace(C(c.command) + "x").lines;
    EXPECT_NE(IndexOf(lines, c.call), lines.size()) << c.command << "\n" << sftest::Joined(lines);
  }
  // Every unit as half-points: 3.5 units for LL (the space after), LS (half
  // the line) and SZ (between 24 and 240 where it fits).
  struct Ratio {
    const char* unit;
    int num, den;
  };
  const Ratio ratios[] = {{"IN", 144, 1},   {"DI", 72, 5},   {"PI", 24, 1}, {"CM", 7200, 127}, {"MM", 720, 127},
                          {"CI", 15984, 625}, {"DD", 552, 259}, {"LI", 24, 1}, {"PT", 2, 1}};
  for (const Ratio& r : ratios) {
    // The same two-step cut as in the reader, in integers. For CI: 3*15984/625 = 76 and
    // (50*15984/625 = 1278)/100 = 12 make 88, where exact arithmetic would give 89.5. Computing
    // this in floating point would break the comparison.
    const int v = 3 * r.num / r.den + (50 * r.num / r.den) / 100;
    const std::string n = std::string("3.5") + r.unit;
    // LL comes first on purpose for the checks below: its space after stays in force, so the call
    // that LS causes carries both 2 * v and v.
    Lines lines = Trace(C("LL" + n) + C("LS" + n) + C("SZ" + n) + "x").lines;
    EXPECT_NE(IndexOf(lines, spacing(240, v)), lines.size()) << "LL" << n;
    EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=" + std::to_string(2 * v) +
                                 " before=0 after=" + std::to_string(v)),
              lines.size())
        << "LS" << n;
    // Of these units only IN passes the limit: 3.5IN is 432 + 72 = 504, so 240 is expected. The
    // smallest results, for DD and PT, are 7 and pass unchanged.
    EXPECT_NE(IndexOf(lines, size(v >= 256 ? 240 : v <= 0 ? 24 : v)), lines.size()) << "SZ" << n;
  }
  // Overflowing numbers wrap without harm.
  for (const std::string& big : std::vector<std::string>{"LM99999999999999IN", "LS-99999999999PT", "SZ4294967295CI", "IP77777777777,-88888888888"}) {
    // The value that comes out of such a number is not fixed here; what counts is that the command
    // is consumed whole, the x survives and no fault is recorded.
    const auto r = Trace(C(big) + "x");
    EXPECT_EQ(TextOf(r.lines), "x") << big;
    EXPECT_TRUE(r.faults.empty()) << big;
  }
}

TEST(XyWriteCommands, MarginsAndIndents) {
  struct Case {
    std::string in, call;
  };
  // The right indent counts back from column 78: RM60 gives 18 columns, 2592, and RM+5 makes it
  // 65, so 13 columns, 1872. RM300 is ignored. IP adds to the left margin: LM10 with IP5,-3 puts
  // the first line at 15 and the rest at 7. LM70 with IP20 starts the first line at column 90, 12
  // past the right edge, and the right indent becomes -12 columns, -1728.
  const Case cases[] = {
      {C("RM60"), "SOSETPARAINDENTS left=0 right=2592 firstLine=0"},
      {C("RM0"), "SOSETPARAINDENTS left=0 right=144 firstLine=0"},
      {C("RM60") + C("RM300"), "SOSETPARAINDENTS left=0 right=2592 firstLine=0"},
      {C("RM60") + C("RM+5"), "SOSETPARAINDENTS left=0 right=1872 firstLine=0"},
      {C("LM10") + C("IP5,-3"), "SOSETPARAINDENTS left=1008 right=0 firstLine=2160"},
      {C("LM10") + C("IP5"), "SOSETPARAINDENTS left=1440 right=0 firstLine=2160"},
      {C("IP5") + C("IP+2,4"), "SOSETPARAINDENTS left=576 right=0 firstLine=1008"},
      {C("LM70") + C("IP20"), "SOSETPARAINDENTS left=10080 right=-1728 firstLine=12960"},
  };
  for (const Case& c : cases) {
    const Lines lines = CallsAfterStart(Trace(c.in + "x").lines, {"SOSETPARAINDENTS"});
    ASSERT_FALSE(lines.empty()) << c.in;
    // Each command may send its own call, so the last one holds the combined result.
    EXPECT_EQ(lines.back(), c.call) << c.in;
  }
}

// Tab lists: kinds, units, relative values, the limits; TC, TR.
TEST(XyWriteCommands, TabLists) {
  const auto stop = [](const char* kind, int column) {
    return std::string("SODEFINETABSTOP stop={type=") + kind + " alignChar=0x002E '.' leaderChar=0x0000 position=" +
           std::to_string(column * 144) + "}";
  };
  struct Case {
    std::string in;
    Lines stops;
  };
  // A value over the limit ends the list: 20 after 300 is not taken. Relative values count from
  // the stop at the same position in the old list, so 10,20 with +5,-1 becomes 15,19; with -30 the
  // second would be negative and is left out. C1IN is 10 columns, so stops need not be in rising
  // order.
  const Case cases[] = {
      {C("TS"), {}},
      {C("TS,,"), {}},
      {C("TS10,R20,C1IN,D40"),
       {stop("SO_TAB_LEFT", 10), stop("SO_TAB_RIGHT", 20), stop("SO_TAB_CENTER", 10), stop("SO_TAB_DECIMAL", 40)}},
      {C("TS10,300,20"), {stop("SO_TAB_LEFT", 10)}},
      {C("TS10,20") + C("TS+5,-1"), {stop("SO_TAB_LEFT", 15), stop("SO_TAB_LEFT", 19)}},
      {C("TS10,20") + C("TS+5,-30"), {stop("SO_TAB_LEFT", 15)}},
      {C("TS10") + C("TC"), {}},
  };
  for (const Case& c : cases) {
    const Lines lines = CallsAfterStart(Trace(c.in + "x").lines, {"SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"});
    ASSERT_GE(lines.size(), 2u) << c.in;
    // The trace ends with the newest list: SOBEGINTABSTOPS, its stops, SOENDTABSTOPS. Counting
    // back over the end call and the expected stops gives the first stop, with the begin call
    // right before it. An empty list is still sent as a begin and an end.
    const size_t last = lines.size() - 1 - c.stops.size();
    ASSERT_GE(last, 1u) << c.in;
    EXPECT_EQ(lines[last - 1], "SOBEGINTABSTOPS") << c.in;
    EXPECT_EQ(Slice(lines, last, lines.size() - 1), c.stops) << c.in;
  }
  // 30 values keep 21; TR gives the default list back.
  std::string many;
  for (int i = 1; i <= 30; ++i) {
    if (i > 1) many += ',';
    many += std::to_string(i);
  }
  EXPECT_EQ(sftest::CountStartingWith(CallsAfterStart(Trace(C("TS" + many) + "x").lines, {"SODEFINETABSTOP"}),
                                      "SODEFINETABSTOP"),
            21u);
  // TC sends a list without stops, so all 21 counted here come from TR.
  const Lines back = CallsAfterStart(Trace(C("TC") + "a" + C("TR") + "b").lines, {"SODEFINETABSTOP"});
  EXPECT_EQ(back.size(), 21u);
}

// Alignment, justification, spacing rule and font.
TEST(XyWriteCommands, AlignmentSpacingAndFont) {
  struct Case {
    std::string in;
    std::initializer_list<std::string_view> names;
    Lines calls;
  };
  // Settings that change nothing send no call: NJ after FL, the second PT3, and one of AL1 and AL,
  // which together cause a single return to SO_SPACING_EXACT.
  const Case cases[] = {
      {C("FC") + C("FR") + C("JU") + C("FL") + C("NJ"),
       {"SOSETPARAALIGN"},
       {"SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_RIGHT",
        "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", "SOSETPARAALIGN align=SO_ALIGN_LEFT"}},
      {C("AL0") + C("AL1") + C("AL"),
       {"SOSETPARASPACING"},
       {"SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
        "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0"}},
      {C("PT3") + C("PT3") + C("PT0"), {"SOSELECTFONT"}, {"SOSELECTFONT number=3", "SOSELECTFONT number=0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsAfterStart(Trace(c.in + "x").lines, c.names), c.calls) << c.in;
  }
}

// CT holds the format; CO and EC end the paragraph, then make it current
// and send what changed in the commit order.
TEST(XyWriteCommands, HeldFormatCommitted) {
  for (const char* commit : {"CO", "EC"}) {
    // CT holds margin 5 and 20 points; everything set after it applies to "b" alone. The committed
    // values are therefore 5 * 144 = 720, left alignment, 40 half-points and bold off.
    const std::string doc = C("LM5") + C("SZ20PT") + "a" + C("CT") + C("LM10") + C("SZ10PT") + C("MDBO") + C("FC") +
                            "b" + C(commit) + "c";
    for (const auto policy : {sf::host::BreakPolicy::Sections(), sf::host::BreakPolicy::Every()}) {
      const Lines lines = Trace(doc, kXyWrite, policy).lines;
      EXPECT_EQ(TextOf(lines), "a|b|c") << commit;
      // The second paragraph end is the one the commit causes; the first, after "a", comes from
      // CT.
      const size_t second = IndexOf(lines, kParagraph, IndexOf(lines, kParagraph) + 1);
      ASSERT_LT(second, lines.size()) << commit;
      const Lines after = sftest::TraceLinesOf(Slice(lines, second, lines.size()),
                                               {"SOSETPARAINDENTS", "SOSETPARAALIGN", "SOSETFONTHEIGHT", "SOSETCHARATTR"});
      ASSERT_GE(after.size(), 4u) << commit;
      // Only the last four calls are compared, because a read that stops at this break and starts
      // again may announce settings before the commit sends its own.
      EXPECT_EQ(Slice(after, after.size() - 4, after.size()),
                (Lines{"SOSETPARAINDENTS left=720 right=0 firstLine=720", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                       "SOSETFONTHEIGHT halfPoints=40", Attr("SO_ATTR_BOLD", false)}))
          << commit;
    }
  }
}

// Headers, footers and notes: the break, the kind, the block's text, its
// end with the outer format back.
TEST(XyWriteBlocks, KindsAndTheirEnds) {
  struct Case {
    std::string letters, kind;
  };
  const Case cases[] = {{"RH", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=0"},
                        {"RF", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=0"},
                        {"FN", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1"}};
  for (const Case& c : cases) {
    const Lines lines = Trace("a" + Block(c.letters, C("FC") + C("MDBO") + "in") + "out").lines;
    // No paragraph end may appear between the block's begin and end, and the kind must follow the
    // begin directly.
    EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOBREAK", "SOSETSUBDOCTYPE"}),
              (Lines{kSubBegin, c.kind, kSubEnd, kEof}))
        << c.letters;
    EXPECT_EQ(TextOf(lines), "ainout") << c.letters;
    const size_t end = IndexOf(lines, kSubEnd);
    // The centring and bold set inside the block must not reach "out": exactly these two calls
    // undo them after the block's end.
    const Lines outer = sftest::TraceLinesOf(Slice(lines, end, lines.size()), {"SOSETPARAALIGN", "SOSETCHARATTR"});
    EXPECT_EQ(outer, (Lines{"SOSETPARAALIGN align=SO_ALIGN_LEFT", Attr("SO_ATTR_BOLD", false)})) << c.letters;
  }
  // FN's detail stays for a header after it; a header inside an open block
  // is skipped.
  Lines lines = Trace(Block("FN", "n") + Block("RH", "h")).lines;
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETSUBDOCTYPE"}),
            (Lines{"SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=1"}));
  // The skipped inner header leaves the spaces on both sides of it, hence two in the expected
  // text, and opens no second pair of breaks.
  lines = Trace(Block("RH", "head " + Block("RH", "inner") + " more") + "body").lines;
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOBREAK"}), (Lines{kSubBegin, kSubEnd, kEof}));
  EXPECT_EQ(TextOf(lines), "head  morebody");
}

// The end of the data or a 26 inside a block ends the block first.
TEST(XyWriteBlocks, TheEndOfTheDataInsideOne) {
  // The last document ends in the middle of an escape as well as inside the note; the block still
  // has to be closed before the end of the file.
  for (const std::string& doc : std::vector<std::string>{"\xAERHTitle", "\xAERHTi\x1A" "after", "\xAE" "FNnote\xFF"}) {
    for (const auto policy : {sf::host::BreakPolicy::Sections(), sf::host::BreakPolicy::Every()}) {
      const auto r = Trace(doc, kXyWrite, policy);
      EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBREAK"}), (Lines{kSubBegin, kSubEnd, kEof})) << doc;
      EXPECT_TRUE(r.faults.empty()) << doc << ": " << r.faults.front();
    }
  }
  // The end of the data inside commands and escapes.
  for (const std::string& doc : std::vector<std::string>{"a\xAE", "a\xAEL", "a\xAELM", "a\xAELM1", "a\xAELM1.", "a\xAETS1,", "a\xAEMD+", "a\xAEXX\xAE",
                                "a\xFF", "a\xFF" "4"}) {
    const auto r = Trace(doc);
    EXPECT_EQ(TextOf(r.lines), "a") << doc;
    EXPECT_EQ(r.lines.back(), kEof) << doc;
  }
}

// A stop right after the block's begin: the next read owes the kind; one
// after the block's end has the outer format back.
TEST(XyWritePlaces, StopsAroundBlocks) {
  const std::string doc = C("FR") + "a" + Block("RH", C("FC") + "h\nh2") + "b";
  // With a stop at every break, the block is read in several parts. The kind must appear once
  // only: neither lost at the stop after the begin nor repeated after the paragraph end inside the
  // block.
  const Lines lines = Trace(doc, kXyWrite, sf::host::BreakPolicy::Every()).lines;
  EXPECT_EQ(TextOf(lines), "ah|h2b");
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOBREAK", "SOSETSUBDOCTYPE"}),
            (Lines{kSubBegin, "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=0", kParagraph, kSubEnd, kEof}));
  const size_t end = IndexOf(lines, kSubEnd);
  // The search starts at the block's end, so the alignment announced before the block cannot
  // satisfy it.
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_RIGHT", end), lines.size());
}

TEST(XyWritePlaces, AReturnReadsTheSameAgain) {
  std::vector<Fixture> docs = Fixtures();
  // A place inside a header after other blocks with other formats.
  docs.push_back({"blocks", B(C("FC") + Block("RH", "one\ntwo") + C("FR") + C("MDBO") + "x\n" +
                              Block("FN", "n1\nn2\nn3") + C("LM9") + "after\nend")});
  for (const Fixture& f : docs) {
    const uint16_t id = f.name == "notabene.nb" ? kNotaBene : kXyWrite;
    const auto first = sf::host::TraceDocument(XY_PLUGIN, f.bytes, id, sf::host::BreakPolicy::Every());
    // The last break is the end of the file, with nothing after it to read again, so it is not
    // counted.
    const int breaks = static_cast<int>(sftest::CountStartingWith(first.lines, "SOBREAK")) - 1;
    // Long documents are sampled and short ones tried at every break: 156 breaks give a step of 22
    // and the places 1, 23, 45 up to 155. Above 12 the quotient is at least 1, so the loop
    // advances.
    for (int steps = 1; steps < breaks; steps += (breaks > 12 ? breaks / 7 : 1)) {
      const Return r = ReadAfterReturnTo(XY_PLUGIN, id, f.bytes, steps);
      // Two empty traces would also compare as equal, so the straight read must have produced
      // something.
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(FirstDifference(r.again, r.straight), "") << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace xytest
