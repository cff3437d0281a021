// The open, the text, paragraph measurement, dot commands, extended
// sequences, notes and returns to places.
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

namespace wstest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

// The id only picks the type name at open. Reading takes its format level from the sequences in
// the data, so the release 5 to 7 fixtures can be traced under this id too.
constexpr uint16_t kFileId = 1003;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = kFileId,
                            BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WS_PLUGIN, bytes, fileId, policy);
}

// What the document sent after the first read's state in force (whose last
// call sets the font height), less the end.
Lines BodyOf(const Bytes& bytes) { return After(Trace(bytes).lines, "SOSETFONTHEIGHT"); }

// The cut made by BodyOf matters here: a read's start sends its own stops, indents, spacing and
// font, which would otherwise head the lists the tests compare.
Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(BodyOf(bytes), names);
}

// All three are twips, 144 to a column. The right indent is measured inward from column 65, so a
// right margin at column 40 is 144 * 25.
std::string Indents(int left, int right, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=" + std::to_string(right) +
         " firstLine=" + std::to_string(first);
}

// The position is in twips, while the filter keeps hundredths of a column: a stop kept as 400 is
// sent as 400 * 144 / 100 = 576.
std::string Stop(const char* type, int position) {
  const bool decimal = std::string(type) == "SO_TAB_DECIMAL";
  return std::string("SODEFINETABSTOP stop={type=") + type + " alignChar=" + (decimal ? "0x002E '.'" : "0x0000") +
         " leaderChar=0x0000 position=" + std::to_string(position) + "}";
}

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(WordStarOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WS_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 538);
  EXPECT_EQ(info.privateDataSize, 2588);
  EXPECT_EQ(info.value3, 800);
  // A vector comparison, so the order of the rows in kFileTypes counts as well as their ids.
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1003, 1002, 1050, 1067}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:33:38");
  struct Case {
    uint16_t fileId;
    const char* name;
  };
  // 1099 is in no row of the type table, so Open falls back to the row of 1067. It still has to
  // open, under that row's name.
  for (const Case& c : {Case{1003, "WordStar 4 and Below"}, Case{1002, "WordStar 5"}, Case{1050, "WordStar 6"},
                        Case{1067, "WordStar 7"}, Case{1099, "WordStar 7"}}) {
    // Open does not look at the data, so the same one-line document serves for each id.
    const auto r = Trace(WordStarBuilder().Line("x").End().Build(), c.fileId);
    ASSERT_TRUE(r.opened) << c.fileId;
    EXPECT_STREQ(r.openInfo.typeName, c.name);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  }
}

// A change to a fixture document fails here until the stored files are written again. The return
// test at the end reads the built bytes, so it would not notice stale files.
TEST(WordStarOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(WS_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltwordstar_fixtures";
  }
}

TEST(WordStarText, BytesBecomeTextAndParagraphs) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  // Bit seven: 0xC1 and 0xE2 less the top bit are 'A' and 'b', and 0x8D 0x0A is a soft return, so
  // "c" joins the same paragraph. CR 0x8A sends a page break and then, since the line already
  // holds "a", ends the paragraph too, hence "\f\n". An ESC takes three bytes, of which the middle
  // one is the character.
  const Case cases[] = {
      {"CR LF lines are a paragraph each", WordStarBuilder().Line("one").Line("two").Line("").End().Build(),
       "one\ntwo\n\n"},
      {"soft returns join lines", WordStarBuilder().SoftLine("one ").Line("two").End().Build(), "one two\n"},
      {"bit seven is ignored", WordStarBuilder().Raw({0xC1, 0xE2, 0x20, 0x8D, 0x0A}).Line("c").End().Build(),
       "Ab c\n"},
      {"tabs and soft hyphens", WordStarBuilder().Text("a\tb").Raw({0x1F}).Line("c").End().Build(), "a\tbc\n"},
      {"0x0F is a space, 0x06 dropped", WordStarBuilder().Raw({'a', 0x0F, 0x06, 'b'}).Line("").End().Build(),
       "a b\n"},
      {"ESC gives its character, not 0xFF",
       WordStarBuilder().Raw({0x1B, 'x', 0, 0x1B, 0xFF, 0}).Line("y").End().Build(), "xy\n"},
      {"CR 0x8A is a page break", WordStarBuilder().Text("a").Raw({0x0D, 0x8A}).Line("b").End().Build(),
       "a\f\nb\n"},
      {"nothing after 0x1A", WordStarBuilder().Line("a").End().Line("b").Build(), "a\n"},
      {"dot lines send no text", WordStarBuilder().Dot("PA").Dot("XX whatever").Line("a").End().Build(), "a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sftest::TraceText(Trace(c.bytes).lines), c.text) << c.what;
  }
}

TEST(WordStarText, AnEscapeOf0xFFSendsNothing) {
  // The 0x41 is the closing byte of the escape and is swallowed, so no 'A' comes out. The line
  // still ends a paragraph, and as its measures equal the initial ones no indents precede the
  // break.
  EXPECT_EQ(BodyOf(WordStarBuilder().Raw({0x1B, 0xFF, 0x41}).Line("").End().Build()), (Lines{kParagraph}));
}

TEST(WordStarText, TogglesSendTheirAttribute) {
  WordStarBuilder b;
  b.Toggle(b.kBold).Text("a").Toggle(b.kUnderline).Toggle(b.kBold).Toggle(b.kItalic).Toggle(b.kSuper);
  b.Toggle(b.kSub).Line("").End();
  // A toggle flips its flag, so the second bold byte sends the off call. The other four are still
  // on when the document ends: neither the paragraph's end nor 0x1A switches them off.
  EXPECT_EQ(CallsOf(b.Build(), {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_BOLD", false),
                   Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", true)}));
}

TEST(WordStarText, AReadBeginsWithTheStateInForce) {
  const Lines lines = Trace(WordStarBuilder().Line("a").End().Build()).lines;
  // The trace's first line comes before the attributes, so the five calls begin at index 1. They
  // are sent although all are off, in the order of the filter's attribute table.
  const Lines start(lines.begin() + 1, lines.begin() + 1 + 5);
  EXPECT_EQ(start, (Lines{Attr("SO_ATTR_BOLD", false), Attr("SO_ATTR_ITALIC", false), Attr("SO_ATTR_UNDERLINE", false),
                          Attr("SO_ATTR_SUPERSCRIPT", false), Attr("SO_ATTR_SUBSCRIPT", false)}));
  const Lines rest = sftest::TraceLinesOf(lines, {"SOSETMARGINS", "SOSETPARAINDENTS", "SOSETPARAALIGN",
                                                  "SOSETPARASPACING", "SOSELECTFONT", "SOSETFONTHEIGHT"});
  // The order is that of kStartItems. 9360 is 65 columns of 144 twips, and 240 is the line height
  // times a spacing of 1. The line "a" adds nothing, because its measured margin and lead match
  // the initial state.
  EXPECT_EQ(rest, (Lines{Margins(0, 9360), Indents(0, 0, 0), "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                         "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0",
                         "SOSELECTFONT number=5", "SOSETFONTHEIGHT halfPoints=24"}));
  // The default stops, one for every 5 columns. A larger count would mean that the text had caused
  // them to be sent again.
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SODEFINETABSTOP"}).size(), 12u);
}

TEST(WordStarParagraphs, TheRightMarginComesFromTheLines) {
  // A soft-returned paragraph of lines of 30 and 40 columns sets the right
  // margin at 40; a line of 70 columns by itself keeps it, one of 10 sets
  // it back to 65.
  const std::string thirty(30, 'a'), forty(40, 'b'), seventy(70, 'c'), ten(10, 'd');
  // The line "x" goes first because EndLine treats a document's first line apart, while
  // firstLinePending is set. Then 30 and 40 leave measured at 40, and "end", continuing the
  // paragraph, does not reset it. 70 is over the page's 65 and leaves 40 alone; 10 is a single
  // short line and restores 65.
  const Bytes doc =
      WordStarBuilder().Line("x").SoftLine(thirty).SoftLine(forty).Line("end").Line(seventy).Line(ten).End().Build();
  EXPECT_EQ(CallsOf(doc, {"SOSETPARAINDENTS", "SOBREAK"}),
            (Lines{kParagraph, Indents(0, 144 * 25, 0), kParagraph, kParagraph, Indents(0, 0, 0), kParagraph}));
}

TEST(WordStarParagraphs, IndentsComeFromLeadingSoftSpaces) {
  // First line led by 2 soft spaces, the last by 5: first-line indent 2,
  // left indent 5; the longest line (50) capped at the ruler's 30.
  const std::string fifty(50, 'a');
  // The argument starts right after the two command letters, so its blank is index 0, the dashes
  // are 1 to 26 and R is 27. A cell's column is its index plus 3, which puts the margin at 30.
  const Bytes doc = WordStarBuilder()
                        .Line("x")
                        .Dot("RR " + std::string(26, '-') + "R")
                        .SoftLine("first", 2)
                        .SoftLine(fifty, 5)
                        .Lead(5)
                        .Line("last")
                        .End()
                        .Build();
  // The ruler sends its own indents first, with a left indent of 0, so the paragraph's are the
  // last in the list.
  EXPECT_EQ(CallsOf(doc, {"SOSETPARAINDENTS"}).back(), Indents(144 * 5, 144 * (65 - 30), 144 * 2));
}

TEST(WordStarDotCommands, LineHeightAndSpacing) {
  struct Case {
    const char* what;
    std::vector<const char*> commands;
    std::string spacing;
  };
  // Without a unit a height counts 30 twips, so 8 gives 240; with the inch mark, 0.25 is 25
  // hundredths at 15 twips, or 375. The argument "a" leaves a height of 0, which switches the rule
  // to lines: 240 * 2 = 480. Dividing by 0 leaves the 16 as it was, 16 * 30 = 480.
  const Case cases[] = {
      {".LH 8 is 240 twips", {"LH 8"}, "rule=SO_SPACING_EXACT line=240"},
      {".LH 12 is 360 twips", {"LH 12"}, "rule=SO_SPACING_EXACT line=360"},
      {".LH a then .LS 2: lines", {"LH a", "LS 2"}, "rule=SO_SPACING_LINES line=480"},
      {".LS 2 with the line height", {"LS 2"}, "rule=SO_SPACING_EXACT line=480"},
      {".LH 0.25\" in hundredths of an inch", {"LH 0.25\""}, "rule=SO_SPACING_EXACT line=375"},
      {".LH 1\" without a fraction", {"LH 1\""}, "rule=SO_SPACING_EXACT line=1500"},
      {".LH 4*2", {"LH 4*2"}, "rule=SO_SPACING_EXACT line=240"},
      {".LH 16/0 skips the division", {"LH 16/0"}, "rule=SO_SPACING_EXACT line=480"},
  };
  for (const Case& c : cases) {
    WordStarBuilder b;
    for (const char* command : c.commands) b.Dot(command);
    // .LH and .LS each send the spacing at once, so two commands give two calls and the last one
    // holds their joint result.
    const Lines spacing = CallsOf(b.Line("a").End().Build(), {"SOSETPARASPACING"});
    ASSERT_FALSE(spacing.empty()) << c.what;
    EXPECT_EQ(spacing.back(), "SOSETPARASPACING " + c.spacing + " before=0 after=0") << c.what;
  }
}

TEST(WordStarDotCommands, TabSets) {
  struct Case {
    const char* what;
    const char* command;
    Lines stops;
  };
  // A plain number is a column counted from 1: 5 becomes 500 - 100 = 400 hundredths, or 576 twips.
  // An inch is 10 columns with nothing taken off, so 1" is 1440, and 1.5 is 50 hundredths, or 72,
  // which sorts before it. In the second case the later 20 falls on the stop set by #20 and is
  // dropped, so that stop stays decimal.
  const Case cases[] = {
      {"5, 10 and #20", "TB 5,10,#20",
       {Stop("SO_TAB_LEFT", 576), Stop("SO_TAB_LEFT", 1296), Stop("SO_TAB_DECIMAL", 2736)}},
      {"a later item without # is left", "TB #20 5 20 30",
       {Stop("SO_TAB_LEFT", 576), Stop("SO_TAB_DECIMAL", 2736), Stop("SO_TAB_LEFT", 4176)}},
      {"inches and fractions", "TB 1\",1.5", {Stop("SO_TAB_LEFT", 72), Stop("SO_TAB_LEFT", 1440)}},
      {"none", "TB", {}},
  };
  for (const Case& c : cases) {
    const Lines body = CallsOf(WordStarBuilder().Dot(c.command).Line("a").End().Build(),
                               {"SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"});
    // The begin and end calls go out even for an empty list, which is how a bare .TB clears the
    // stops.
    Lines want{"SOBEGINTABSTOPS"};
    want.insert(want.end(), c.stops.begin(), c.stops.end());
    want.push_back("SOENDTABSTOPS");
    EXPECT_EQ(body, want) << c.what;
  }
}

TEST(WordStarDotCommands, Rulers) {
  struct Case {
    const char* what;
    Bytes before;  // what sets the format level
    const char* command;
    std::vector<int> stops;  // columns x 144, left
  };
  // In "RR --!----!--R" the marks are at indexes 3 and 8 of the argument, blank included, so at
  // columns 6 and 11. At level 1 a digit picks a preset: 1 sets the left indent to 5 and stops
  // from column 10, 7 sets it to 0 and stops from column 5, both in steps of 5 and below 60.
  const Case cases[] = {
      {".RR at level 0", {}, "RR --!----!--R", {144 * 6, 144 * 11}},
      {"an unlisted command with a ruler", {}, "ZZ !--L-!--R", {144 * 4, 144 * 9}},
      {".RR 1 at level 1", WordStarBuilder().FormatLevel(0x50).Build(), "RR 1",
       {1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200, 7920}},
      {".RR 7 at level 1", WordStarBuilder().FormatLevel(0x50).Build(), "RR 7",
       {720, 1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200, 7920}},
  };
  for (const Case& c : cases) {
    // The level's bytes stand on the dot command's own line. A sequence of kind 0 leaves the line
    // at its start with a dot still allowed, so the dot after it opens a dot line.
    const Bytes doc = WordStarBuilder().Raw(c.before).Dot(c.command).Line("a").End().Build();
    Lines want{"SOBEGINTABSTOPS"};
    for (int at : c.stops) want.push_back(Stop("SO_TAB_LEFT", at));
    want.push_back("SOENDTABSTOPS");
    EXPECT_EQ(CallsOf(doc, {"SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"}), want) << c.what;
  }
  // Not a ruler: no stops are sent.
  EXPECT_TRUE(CallsOf(WordStarBuilder().Dot("ZZ --!--").Line("a").End().Build(), {"SOBEGINTABSTOPS"}).empty());
}

TEST(WordStarDotCommands, ARulersMarginsGoOutAtOnce) {
  struct Case {
    const char* ruler;
    Lines indents;
  };
  // Column 3 is the first after the command; a long soft line is measured
  // at the ruler's right margin, and the paragraph's end sends its own
  // indents where they differ.
  const std::string seventy(70, 'a');
  // In "RR ----R" the R is at index 5, column 8, so the right indent is 65 - 8 = 57 columns; the L
  // of the second ruler is at index 1, column 4, or 576 twips. The third R is capped at 65, which
  // is already in force, so the ruler sends nothing and only the paragraph's indents appear.
  const Case cases[] = {
      {"RR ----R", {Indents(0, 144 * 57, 0), Indents(144, 144 * 57, 144)}},
      {"ZZ L---R", {Indents(576, 144 * 57, 0), Indents(144, 144 * 57, 144)}},
      {"RR ---------------------------------------------------------------------R", {Indents(144, 0, 144)}},
  };
  for (const Case& c : cases) {
    const Bytes doc = WordStarBuilder().Line("x").Dot(c.ruler).SoftLine(seventy, 1).Lead(1).Line("y").End().Build();
    EXPECT_EQ(CallsOf(doc, {"SOSETPARAINDENTS"}), c.indents) << c.ruler;
  }
  // .RR 1 at a format level sets the left indent column at 5; a line led
  // by nothing sends it back to 0.
  const Bytes one = WordStarBuilder().FormatLevel(0x50).Line("x").Dot("RR 1").Line("y").End().Build();
  EXPECT_EQ(CallsOf(one, {"SOSETPARAINDENTS"}), (Lines{Indents(720, 0, 0), Indents(0, 0, 0)}));
  // Ruler 7 gives a left indent of 0 and a margin of 65, the values in force, and a ruler's
  // indents are sent only where they differ.
  const Bytes seven = WordStarBuilder().FormatLevel(0x50).Line("x").Dot("RR 7").Line("y").End().Build();
  EXPECT_TRUE(CallsOf(seven, {"SOSETPARAINDENTS"}).empty());
}

TEST(WordStarSequences, FontsAndTabRuns) {
  const Bytes doc = WordStarBuilder()
                        .Font(180, 0, 3)
                        .Font(0, 200, 0x8007)
                        .TabRun('!', 4)
                        .Line("centred")
                        .Line("left")
                        .TabRun(0xA0, 3)
                        .Text("a")
                        .TabRun('-', 2)
                        .Line("b")
                        .End()
                        .Build();
  // The first font's size is 2 * 180 / 15 = 24 half-points, sent although 24 was in force; the
  // flag 0x8000 makes the second 200 / 10 = 20. The run of 0xA0 at a line's start counts as 3
  // columns of lead, while '-' gives a tab. The indents come last because they are sent at the
  // line's end.
  EXPECT_EQ(CallsOf(doc, {"SOSELECTFONT", "SOSETFONTHEIGHT", "SOSETPARAALIGN", "SOEMITSPECIAL", "SOSETPARAINDENTS"}),
            (Lines{"SOSELECTFONT number=3", "SOSETFONTHEIGHT halfPoints=24", "SOSELECTFONT number=7",
                   "SOSETFONTHEIGHT halfPoints=20", "SOSETPARAALIGN align=SO_ALIGN_CENTER",
                   "SOSETPARAALIGN align=SO_ALIGN_LEFT", "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT",
                   Indents(144 * 3, 0, 144 * 3)}));
}

TEST(WordStarSequences, ShortAndEmptySequencesEndWhereTheirBytesDo) {
  // Lengths too small for their kind: nothing is passed over backwards.
  for (const Bytes& seq : {Bytes{0x1D, 0, 0, 2, 'A', 'B', 'C', 'D', 'E', 'F'}, Bytes{0x1D, 0, 0, 0, 0x50},
                           Bytes{0x1D, 1, 0, 9, 0, 0, 0, 0, '!', 1}}) {
    // The fonts' three words, the level byte and the tab run's six bytes are read whatever the
    // length says. Were the stream set back to the tab run's stated end, its '!' would come out as
    // text.
    const auto r = Trace(WordStarBuilder().Raw(seq).Line("text").End().Build());
    EXPECT_EQ(sftest::TraceText(r.lines), "text\n");
    EXPECT_TRUE(r.faults.empty());
  }
}

TEST(WordStarNotes, AFootnoteIsASubDocument) {
  struct Case {
    uint16_t number;
    const char* type;
  };
  for (const Case& c : {Case{7, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=7"},
                        Case{0, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1"}}) {
    WordStarBuilder b;
    b.Toggle(b.kBold).Text("a").Note(3, "n", c.number).Text("b").Line("").End();
    const Lines body = BodyOf(b.Build());
    // The main text's bold is switched off after the note is named and back on after it closes.
    // The paragraph break before 'n' comes from the note's header, which ends the line it stands
    // in. With number 0 no number is found in the note, and the lookup's default of 1 is sent.
    EXPECT_EQ(body, (Lines{Attr("SO_ATTR_BOLD", true), Char('a'), kSubBegin, c.type, Attr("SO_ATTR_BOLD", false),
                           kParagraph, Char('n'), kSubEnd, Attr("SO_ATTR_BOLD", true), Char('b'), kParagraph}));
  }
  WordStarBuilder other;
  other.Note(6, "c").Line("").End();
  // Kind 6 is named without a number lookup; its detail is the constant 4.
  EXPECT_EQ(CallsOf(other.Build(), {"SOSETSUBDOCTYPE"}), (Lines{"SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=4"}));
}

TEST(WordStarNotes, ANoteInACentredLineIsNotCentred) {
  const Bytes doc = WordStarBuilder().TabRun('!', 2).Text("t").Note(3, "n").Line("").Line("next").End().Build();
  // Centred by the tab run, left for the note, centred again after it, and left when "next"
  // begins. The note's end counts as a soft line end, so the rest of the centred line keeps its
  // alignment.
  EXPECT_EQ(CallsOf(doc, {"SOSETPARAALIGN"}),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                   "SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_LEFT"}));
}

TEST(WordStarNotes, AReturnIntoANoteNamesItAgain) {
  WordStarBuilder b;
  b.Line("a").Note(4, "first\r\nsecond\r\nthird", 9).Line("after").End();
  // The save data carries the note's kind but not its number. ResendNoteKind works out where the
  // note's text began from noteLeft and takes the number belonging to that start.
  const Return r = ReadAfterReturnTo(WS_PLUGIN, kFileId, b.Build(), 3);
  EXPECT_EQ(r.again, r.straight);
  const Lines kinds = sftest::TraceLinesOf(r.again, {"SOSETSUBDOCTYPE"});
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(kinds.empty());
  for (const std::string& kind : kinds) EXPECT_EQ(kind, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=9");
}

TEST(WordStarEnd, TheEndOfTheData) {
  struct Case {
    const char* what;
    Bytes bytes;
    Lines tail;
  };
  // The note states a length of 40, so it is still open after 'x', and both ways of ending must
  // close it before the end of file. 0x1A is a proper end and reports no error, even inside a
  // note; running out of bytes reports one, also when an ESC lacks its character.
  const Case cases[] = {
      {"no 0x1A", WordStarBuilder().Line("a").Build(), {kParagraph, "SOREPORTERROR error=SO_ERROR_TRUNCATED", kEof}},
      {"inside a note", WordStarBuilder().Raw({0x1D, 40, 0, 3, 0, 0, 0, 0, 0, 'x'}).Build(),
       {Char('x'), "SOREPORTERROR error=SO_ERROR_TRUNCATED", kSubEnd, kEof}},
      {"0x1A inside a note", WordStarBuilder().Raw({0x1D, 40, 0, 3, 0, 0, 0, 0, 0, 'x', 0x1A}).Build(),
       {Char('x'), kSubEnd, kEof}},
      {"an ESC cut short", WordStarBuilder().Raw({'a', 0x1B}).Build(),
       {Char('a'), "SOREPORTERROR error=SO_ERROR_TRUNCATED", kEof}},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes);
    ASSERT_GE(r.lines.size(), c.tail.size()) << c.what;
    // Only the tail is compared, as the state sent at the read's start and the note's opening
    // calls come before it.
    EXPECT_EQ(Lines(r.lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), r.lines.end()), c.tail) << c.what;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what;
  }
}

TEST(WordStarPlaces, AReturnGivesTheSameOutput) {
  for (const Fixture& f : Fixtures()) {
    // cut.ws7 holds a single paragraph break, so it is asked for 1 step both times instead of 3.
    for (int steps : {1, f.name == "cut.ws7" ? 1 : 3}) {
      const Return r = ReadAfterReturnTo(WS_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_EQ(r.again, r.straight) << f.name << " after " << steps;
    }
  }
}

}  // namespace
}  // namespace wstest
