// Records, attribute codes, character sets, commands and sub-documents,
// rulers, the end of the data, stops and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace masstest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1031;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MASS_PLUGIN, bytes, kFileId, policy);
}

// One text line in a document with no ruler.
sf::host::TraceResult TraceLine(const std::string& line) { return Trace(Builder().Line(line).bytes()); }

std::string Text(const Lines& lines) { return sftest::TraceText(lines); }

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

bool Has(const Lines& lines, const std::string& line) { return IndexOf(lines, line) != lines.size(); }

TEST(Mass11Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MASS_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 261);  // the 260 of the record and the attribute byte
  EXPECT_EQ(info.privateDataSize, 1772);
  EXPECT_EQ(info.value3, 806);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:50:14");
  const auto r = Trace(Builder().bytes());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Mass 11");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
}

TEST(Mass11Open, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(MASS_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltmass11_fixtures";
    const auto r = Trace(f.bytes);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

// The margin digits at 115 give the margins' base; a blank ends the number.
TEST(Mass11Open, TheLeftMargin) {
  struct Case {
    std::string digits;
    int base;
  };
  for (const Case& c : {Case{"10", 1440}, Case{"5 ", 720}, Case{"7x", 1008}, Case{"  ", 0}, Case{"x5", 0}}) {
    const Lines lines = Trace(Builder(c.digits).Line("a").bytes()).lines;
    EXPECT_TRUE(Has(lines, Margins(c.base, c.base + 10800))) << c.digits;
  }
}

// A line of odd length is padded; records of length 0 and longer than the
// line buffer read on (a long line keeps its first 1007 bytes).
TEST(Mass11Text, RecordsAndPadding) {
  EXPECT_EQ(Text(Trace(Builder().Paragraph("ab").Paragraph("cde").Line("f").bytes()).lines), "ab\ncde\nf");
  const std::string longLine = std::string(1007, 'x') + std::string(993, 'y');
  const auto r = Trace(Builder().Empty().Line(longLine).Empty().Paragraph("after").bytes());
  EXPECT_EQ(Text(r.lines), std::string(1007, 'x') + "after\n");
  EXPECT_TRUE(r.faults.empty());
  // A ruler longer than its buffer keeps 251 bytes (40 tabs at most).
  std::string columns;
  for (int i = 0; i < 300; ++i) columns += i % 4 == 0 ? 'T' : '.';
  const Lines lines = Trace(Builder().Ruler("12", columns).Paragraph("t").bytes()).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP"), 40u);
  EXPECT_EQ(Text(lines), "t\n");
}

// The bytes of a text line other than codes and commands.
TEST(Mass11Text, Bytes) {
  struct Case {
    std::string line;
    std::string text;
  };
  const Case cases[] = {
      {"a\x03" "b\x04" "c", "a  b c"},
      {std::string("a\x00\x01\x1F\x7E\x7F\xC8z", 8), "az"},  // below 32 (0 too) and from 126: dropped
      {"<", "<"},
      {"a < b > c", "a < b > c"},  // no name: the command goes out as text
  };
  for (const Case& c : cases) EXPECT_EQ(Text(TraceLine(c.line).lines), c.text) << c.line;
}

// Attribute codes: bits switch attributes on; 129 and 137 reset after the
// next byte, 131 and 139 reset; 133 and 141 leave them on.
TEST(Mass11Text, Attributes) {
  Lines lines = TraceLine(Code(0x01) + "b" + Code(0x02) + "u" + "\x83" "x").lines;
  const size_t bold = IndexOf(lines, Attr("SO_ATTR_BOLD", true));
  const size_t underline = IndexOf(lines, Attr("SO_ATTR_UNDERLINE", true));
  const size_t offBold = IndexOf(lines, Attr("SO_ATTR_BOLD", false));
  ASSERT_LT(offBold, lines.size());
  EXPECT_LT(bold, underline);
  EXPECT_LT(underline, offBold);
  EXPECT_LT(IndexOf(lines, Char('b')), underline);
  EXPECT_LT(offBold, IndexOf(lines, Char('x')));
  // 129: the attributes are reset after the code (and the one character
  // of a character set, when one is on).
  lines = TraceLine(Through129(0x08, "2")).lines;
  EXPECT_LT(IndexOf(lines, Attr("SO_ATTR_SUBSCRIPT", true)), IndexOf(lines, Attr("SO_ATTR_SUBSCRIPT", false)));
  EXPECT_LT(IndexOf(lines, Attr("SO_ATTR_SUBSCRIPT", false)), IndexOf(lines, Char('2')));
  // 137 skips a byte; 141 too, and keeps the attribute on.
  lines = TraceLine("\x89x\x10s\x8Dy\x01" "b").lines;
  EXPECT_EQ(Text(lines), "sb");
  EXPECT_LT(IndexOf(lines, Attr("SO_ATTR_SUPERSCRIPT", false)), IndexOf(lines, Attr("SO_ATTR_BOLD", true)));
  EXPECT_FALSE(Has(lines, Attr("SO_ATTR_BOLD", false)));
  // Double underline toggles and is not reset.
  lines = TraceLine(Select('"') + "d" + kReset + "e" + Select('"') + "f").lines;
  EXPECT_LT(IndexOf(lines, Char('e')), IndexOf(lines, Attr("SO_ATTR_DOUBLEUNDERLINE", false)));
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETCHARATTR"), 2u);
}

// The selectors of the codes with bit 0x04.
TEST(Mass11Text, Selectors) {
  struct Case {
    char selector;
    std::string call;
  };
  const Case cases[] = {
      {'*', "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT"},
      {'-', "SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_TEXT"},
      {'B', "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"},
      {'P', "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"},
      {'D', "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT"},
      {'T', "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT"},
      {'~', "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT"},
      {'#', Char('#')},
      {'Q', "SOEMITCLASSCHAR character=0x0051 'Q' class=SO_CLASS_MARKUP"},
  };
  for (const Case& c : cases) {
    std::string line = "a";
    line += Select(c.selector);
    line += 'b';
    const Lines lines = TraceLine(line).lines;
    const size_t at = IndexOf(lines, c.call);
    EXPECT_LT(IndexOf(lines, Char('a')), at) << c.selector;
    EXPECT_LT(at, IndexOf(lines, Char('b'))) << c.selector;
  }
  // 52: the next byte as generated text; 254 through 133 skips a byte and
  // the blanks after a blank, through 129 only the byte.
  Lines lines = TraceLine(Code(52) + "g").lines;
  EXPECT_TRUE(Has(lines, "SOEMITCLASSCHAR character=0x0067 'g' class=SO_CLASS_GENERATED"));
  EXPECT_EQ(Text(TraceLine("a\x85\xFE   b").lines), "ab");
  EXPECT_EQ(Text(TraceLine("a\x81\xFE   b").lines), "a  b");
}

// ' ' or 'A' ends the paragraph after the line, not at the code.
TEST(Mass11Text, ParagraphEndsAfterTheLine) {
  for (char s : {' ', 'A'}) {
    const Lines lines = Trace(Builder().Line("one" + Select(s) + "two").Paragraph("three").bytes()).lines;
    EXPECT_EQ(Text(lines), "onetwo\nthree\n") << s;
  }
}

// Centring holds for its line; the next line brings back the alignment.
TEST(Mass11Text, Centring) {
  const Lines lines = Trace(Builder().Ruler("12", "....J").Line(Select('C') + "c" + Select('C')).Line("n").bytes()).lines;
  const size_t centre = IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER");
  ASSERT_LT(centre, lines.size());
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), 1u);
  EXPECT_LT(centre, IndexOf(lines, Char('c')));
  const size_t back = IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", centre);
  EXPECT_LT(back, IndexOf(lines, Char('n')));
}

// The three character sets: from their switch to a reset, or for one
// character through 129; a map entry of 0 is a blank.
TEST(Mass11Text, CharacterSets) {
  struct Case {
    std::string line;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {Through129(0x40, "H") + "H", {0x7E, 'H'}},
      {Code(0x40) + "ab" + kReset + "a", {0xE0, 0xE1, 'a'}},
      {Code(0x30) + "lqk", {0xDA, 0xC4, 0xBF}},
      {Code(0x80) + "ie" + "\x8B" "e", {0x82, 0x86, 'e'}},
      {Code(0x40) + "A", {' '}},        // not in the map
      {"\x89x\x80" "e" "e", {0x86, 'e'}},  // 137 with a code of bit 0x80 maps one byte
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got;
    for (const std::string& line : TraceLine(c.line).lines) {
      if (line.rfind("SOEMITCHAR character=0x", 0) == 0) got.push_back(static_cast<uint8_t>(std::stoul(line.substr(23, 4), nullptr, 16)));
    }
    EXPECT_EQ(got, c.codes) << c.line;
  }
}

// Command names against the keywords: matched ones go out as markup,
// others as text.
TEST(Mass11Commands, Keywords) {
  struct Case {
    std::string command;
    bool markup;
  };
  const Case cases[] = {{"<PITX=12>", true}, {"<PI>", false},     {"<B>", false},      {"<pitch>", true},
                        {"<PITCHY>", false}, {"<I11>", true},     {"<T1>", false},     {"<T1S>", true},
                        {"<Col umns>", true}, {"<=3>", false},    {"<VERT=1>", true},  {"<VE>", false}};
  for (const Case& c : cases) {
    const Lines lines = TraceLine("x" + c.command + "y").lines;
    EXPECT_EQ(Text(lines), "x" + c.command + "y") << c.command;
    const char* cls = c.markup ? "class=SO_CLASS_MARKUP" : "class=SO_CLASS_TEXT";
    EXPECT_EQ(sftest::LinesWith(lines, cls).size(), c.command.size()) << c.command;
  }
  // More than 40 characters to the '>': no command, the '<' is text.
  const std::string far = "<BH=1" + std::string(40, ' ') + ">";
  const Lines lines = TraceLine(far).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOBREAK code=SO_BREAK_SUBDOC"), 0u);
  EXPECT_EQ(Text(lines), far);
}

// Headers, footers and notes open sub-documents with their kind and detail.
TEST(Mass11Commands, SubDocuments) {
  struct Case {
    std::string line;
    std::string type;  // empty: no sub-document
  };
  const Case cases[] = {
      {"<BH=1>h<EH=1>", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3"},
      {"<BH=2>h<EH=2>", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=1"},
      {"<BH>h<EH=1>", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=0"},
      {"<BF=21>f<EF=1>", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=1"},
      {"<BC=1>c<EC=1>", "SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=0"},
      {"<BC=2>c<EC=1>", ""},
      {"n" + Select('F') + "x" + Select('E'), "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=0"},
  };
  for (const Case& c : cases) {
    const auto r = TraceLine(c.line);
    EXPECT_TRUE(r.faults.empty()) << c.line << ": " << r.faults.front();
    const size_t begin = IndexOf(r.lines, kSubBegin);
    if (c.type.empty()) {
      EXPECT_EQ(begin, r.lines.size()) << c.line;
      continue;
    }
    ASSERT_LT(begin + 1, r.lines.size()) << c.line;
    EXPECT_EQ(r.lines[begin + 1], c.type) << c.line;
    EXPECT_LT(begin + 1, IndexOf(r.lines, kSubEnd)) << c.line;
  }
  // The command goes out after it acted: inside the header it opens.
  const Lines lines = TraceLine("<BH=1>").lines;
  EXPECT_LT(IndexOf(lines, kSubBegin), IndexOf(lines, "SOEMITCLASSCHAR character=0x003C '<' class=SO_CLASS_MARKUP"));
  // An end with nothing open, or a second begin inside one, sends nothing.
  for (const std::string& t : {"<EH=1>" + Select('E'), "<BH=1>" + Select('F') + "<BF=1>"}) {
    const auto r = TraceLine(t);
    EXPECT_LE(sftest::CountStartingWith(r.lines, kSubBegin), 1u) << t;
    EXPECT_TRUE(r.faults.empty()) << t << ": " << r.faults.front();
  }
}

// The end of the data inside a header ends it, then the document.
TEST(Mass11Commands, TheEndOfTheDataInsideAHeader) {
  const auto r = Trace(Builder().Line("<BH=1>open").bytes());
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], kSubEnd);
  EXPECT_EQ(r.lines.back(), kEof);
  EXPECT_TRUE(r.faults.empty());
}

// A ruler: the line height, margins, indents, alignment and tab stops.
TEST(Mass11Rulers, Settings) {
  Lines lines = Trace(Builder().Ruler("12", "").Line("x").bytes()).lines;
  EXPECT_TRUE(Has(lines, "SOSETPARASPACING rule=SO_SPACING_LINES line=300 before=0 after=0"));
  lines = Trace(Builder().Ruler("10", "").Line("x").bytes()).lines;
  EXPECT_TRUE(Has(lines, "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0"));
  // Columns from 576 twips, 144 each; base 1440 (margin 10).
  lines = Trace(Builder().Ruler("12", "L.B...<..J").Line("x").bytes()).lines;
  EXPECT_TRUE(Has(lines, Margins(1440, 1440 + 576 + 9 * 144)));
  EXPECT_TRUE(Has(lines, "SOSETPARAINDENTS left=864 right=432 firstLine=576"));
  EXPECT_TRUE(Has(lines, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"));
  // 'R' after 'J' is left aligned again.
  lines = Trace(Builder().Ruler("12", "..J..R").Line("x").bytes()).lines;
  EXPECT_FALSE(Has(lines, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"));
  EXPECT_TRUE(Has(lines, Margins(1440, 1440 + 576 + 5 * 144)));
  // Tabs with their leaders and decimal characters.
  lines = Trace(Builder().Ruler("12", "T_T,>-VD$.D.").Line("x").bytes()).lines;
  const std::vector<std::string> stops = sftest::LinesWith(lines, "SODEFINETABSTOP");
  const std::vector<std::string> expected = {
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=576}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x005F '_' position=864}",
      "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x002E '.' position=1152}",
      "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x002D '-' position=1440}",
      "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x0024 '$' leaderChar=0x0020 ' ' position=1584}",
      "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0020 ' ' position=2016}",
  };
  EXPECT_EQ(stops, expected);
}

// A stop at a paragraph end: the attributes and the character set set
// before it hold after it; a stop at a note's begin continues the note.
TEST(Mass11Places, StateCarriesOverAStop) {
  const auto every = sf::host::BreakPolicy::Every();
  auto r = Trace(Builder().Paragraph(Code(0x01) + "a").Line("b").bytes(), every);
  const size_t brk = IndexOf(r.lines, kParagraph);
  EXPECT_LT(brk, IndexOf(r.lines, Attr("SO_ATTR_BOLD", true), brk));
  EXPECT_LT(IndexOf(r.lines, Attr("SO_ATTR_BOLD", true), brk), IndexOf(r.lines, Char('b')));
  EXPECT_EQ(Text(r.lines), Text(Trace(Builder().Paragraph(Code(0x01) + "a").Line("b").bytes()).lines));
  r = Trace(Builder().Paragraph(Code(0x40) + "a").Line("a").bytes(), every);
  EXPECT_EQ(Text(r.lines), "\xE0\n\xE0");
  // Inside a line: the rest of the line after the note's begin.
  const Bytes notes = Builder().Paragraph("a" + Code(0x40) + "\x81\x04" "FH" "b<BH=1>c" + Select('E') + "d").bytes();
  const auto straight = Trace(notes);
  r = Trace(notes, every);
  EXPECT_EQ(Text(r.lines), Text(straight.lines));
  EXPECT_EQ(Text(r.lines), "a~b<BH=1>cd\n");
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(sftest::CountStartingWith(r.lines, kSubBegin), 1u);
  EXPECT_EQ(sftest::CountStartingWith(r.lines, "SOSETSUBDOCTYPE"), 1u);  // the next read's
}

TEST(Mass11Places, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const auto all = Trace(f.bytes, sf::host::BreakPolicy::Every());
    const int breaks = static_cast<int>(sftest::CountStartingWith(all.lines, "SOBREAK")) - 1;
    // Every place of the small fixtures (those inside lines among them).
    std::vector<int> places;
    for (int steps = 1; steps < breaks; steps += breaks <= 40 ? 1 : breaks / 7) places.push_back(steps);
    for (int steps : places) {
      const Return r = ReadAfterReturnTo(MASS_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

// Every cut of the fixtures ends with the end break, balanced, no fault.
TEST(Mass11Places, EveryCut) {
  for (const Fixture& f : Fixtures()) {
    const size_t step = f.bytes.size() > 3000 ? 7 : 1;
    for (size_t n = 0; n < f.bytes.size(); n += step) {
      const Bytes cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const auto r = Trace(cut);
      ASSERT_EQ(r.end, sf::host::StepResult::Ended) << f.name << " " << n;
      EXPECT_EQ(r.lines.back(), kEof) << f.name << " " << n;
      EXPECT_EQ(sftest::CountStartingWith(r.lines, kSubBegin), sftest::CountStartingWith(r.lines, kSubEnd)) << f.name << " " << n;
      EXPECT_TRUE(r.faults.empty()) << f.name << " " << n << ": " << r.faults.front();
    }
  }
}

}  // namespace
}  // namespace masstest
