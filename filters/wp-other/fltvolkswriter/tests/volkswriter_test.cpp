// The open's rulers, the read's start, control bytes, layout lines, dot
// command lines and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace vwtest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1020;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(VW_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

// What the document sent after the read's start (up to its font).
Lines BodyOf(const Bytes& bytes) {
  // Run sends its attributes, margins and indents before its first font, so dropping lines through
  // the first SOSELECTFONT leaves what the text itself caused. Later font changes stay in, but the
  // opening indents are gone.
  const Lines lines = Trace(bytes).lines;
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("SOSELECTFONT", 0) != 0) ++at;
  return Slice(lines, at + 1, lines.size());
}

Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(BodyOf(bytes), names);
}

// Characters and breaks ('|' a paragraph, '$' the end, '\f' a page break).
std::string TextOf(const Bytes& bytes) {
  // Command text goes out as class characters, which classChars = false leaves out, so "..FOOT2OC
  // tail" reads as " tail $". CommandTextOf covers the other half.
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}};
  marks.classChars = false;
  return sftest::TraceText(BodyOf(bytes), marks);
}

std::string CommandTextOf(const Bytes& bytes) {
  std::string out;
  for (const std::string& line : CallsOf(bytes, {"SOEMITCLASSCHAR"})) {
    // Ordinary text is sent by EmitChar, so a class character of another class here would mean
    // that a line was sorted wrongly.
    EXPECT_NE(line.find("SO_CLASS_COMMANDTEXT"), std::string::npos) << line;
    const size_t at = line.find("character=0x");
    // The 12 passes over "character=0x"; strtoul then stops at the first character that is no hex
    // digit.
    if (at != std::string::npos) out += static_cast<char>(std::strtoul(line.c_str() + at + 12, nullptr, 16));
  }
  return out;
}

// All three are in twips: right is measured from the right page edge (12240 less the ruler's
// column), and first is the sum of the left and first-line marks, not the distance between them.
std::string Indents(int left, int right, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=" + std::to_string(right) +
         " firstLine=" + std::to_string(first);
}

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(VolkswriterOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(VW_PLUGIN, &error);
  // Stops the test here when loading fails, since info() below goes through the pointer.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // The packed Save: position 4, layout 2, font 2, attributes 6, three single bytes and nextLayout
  // 2 make 19.
  EXPECT_EQ(info.saveDataSize, 19);
  EXPECT_EQ(info.privateDataSize, 2425);
  EXPECT_EQ(info.value3, 30);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:24:39");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Volkswriter");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(VolkswriterOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(VW_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltvolkswriter_fixtures";
  }
}

// Layout 1 is the first ruler that defines one; its indents open the read.
TEST(VolkswriterOpen, RulersBecomeLayouts) {
  struct Case {
    const char* what;
    std::string rulers;
    std::string indents;
  };
  // A column is 144 twips. In the first case the backslash is at column 5 (720) and the slash at
  // 46 (6624), which leaves 12240 - 6624 = 5616. Without a slash the right edge stays at 9360,
  // hence 2880. A ruler that is turned down does not advance nextLayout, so the next one fills
  // layout 1. The CR counts as a column: 1 + 253 + 1 = 255 is too long, while 254 is accepted and
  // the second ruler becomes layout 2.
  const Case cases[] = {
      {"left and right", Ruler(Repeat("     \\", 40, ' ', "/")), Indents(720, 5616, 720)},
      {"a first-line mark", Ruler("  \\  #     /"), Indents(288, 12240 - 1584, 288 + 720)},
      {"no ruler", "", Indents(0, 2880, 0)},
      {"no mark, then one", Ruler("-----") + Ruler(" \\"), Indents(144, 2880, 144)},
      {"255 columns with the CR", Ruler(Repeat("\\", 253, '-')) + Ruler("  \\"), Indents(288, 2880, 288)},
      {"254 columns with the CR", Ruler(Repeat("\\", 252, '-')) + Ruler("  \\"), Indents(0, 2880, 0)},
      {"ended by byte 2", "\xFA   \\\x02 /\r\n", Indents(432, 2880, 432)},
      {"a 0 is no column", std::string("\xFA\0\0\\", 4), Indents(0, 2880, 0)},
  };
  for (const Case& c : cases) {
    // Takes the whole trace rather than BodyOf, because the indents wanted here are the ones sent
    // before the first font.
    const auto lines = Trace(Of(c.rulers + "text\r\n")).lines;
    const Lines indents = sftest::TraceLinesOf(lines, {"SOSETPARAINDENTS"});
    ASSERT_FALSE(indents.empty()) << c.what;
    EXPECT_EQ(indents.front(), c.indents) << c.what;
  }
}

TEST(VolkswriterText, ControlBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // A line feed gives a blank when characters came before it on the line, otherwise a paragraph:
  // in "one\n\ntwo" the first joins and the second breaks. The paragraph mark takes two bytes
  // whatever they are, so in "a\x14\r\n\nb" it uses up CR LF, and the line feed left over finds no
  // characters and breaks again. Literals are split after some hex escapes so that a following
  // letter such as b is not read as a hex digit.
  const Case cases[] = {
      {"two line feeds", "one\n\ntwo", "one |two$"},
      {"a line feed after text joins", "one\ntwo\r\n", "one two $"},
      {"blanks at a line start", "   one\n   two", "one two$"},
      {"tab and CR give nothing", "a\tb\rc", "abc$"},
      {"26 26 L ends", "a\x1A\x1ALb", "a$"},
      {"a single 26", "a\x1A" "b\x1A\x1A" "c", "abc$"},
      {"paragraph mark and its bytes", "a\x14xy   b", "a|b$"},
      {"a line feed after the mark", "a\x14\r\n\nb", "a||b$"},
      {"control bytes", "a\x01\x02\x08\x0B\x0C\x0E\x0F\x1E" "b", "ab$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Of(c.bytes)), c.text) << c.what;
}

TEST(VolkswriterText, AttributesAndFonts) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines calls;
  };
  const auto font = [](int n) { return "SOSELECTFONT number=" + std::to_string(n); };
  // Raise and Lower first switch off whichever of the two positions is on, so a raise after a
  // lower ends the subscript and starts no superscript. The paragraph mark goes through the
  // attributes in index order, so bold goes off before underline. The font number is the byte less
  // 2: 3 gives font 1 and 6 gives font 4.
  const Case cases[] = {
      {"bold toggles", "\x12" "a\x12", {Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_BOLD", false)}},
      {"strike, shadow, underline",
       "\x1C\x1D\x1F",
       {Attr("SO_ATTR_STRIKEOUT", true), Attr("SO_ATTR_SHADOW", true), Attr("SO_ATTR_UNDERLINE", true)}},
      {"raise, raise", "\x18\x18", {Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false)}},
      {"lower then raise", "\x19\x18", {Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false)}},
      {"raise then lower", "\x18\x19", {Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false)}},
      {"the mark switches off what is on",
       "\x12\x1F" "a\x14xy",
       {Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_BOLD", false),
        Attr("SO_ATTR_UNDERLINE", false)}},
      {"fonts 1 to 4", "\x03\x06", {font(1), font(4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsOf(Of(c.bytes), {"SOSETCHARATTR", "SOSELECTFONT"}), c.calls) << c.what;
  }
  const Lines centred = CallsOf(Of("\x07" "a\x14xyb"), {"SOSETPARAALIGN", "SOBREAK"});
  // The return to left alignment follows the break, and byte 7 is what arms it: a mark in a
  // paragraph without centring sends no alignment.
  EXPECT_EQ(centred, (Lines{"SOSETPARAALIGN align=SO_ALIGN_CENTER", kParagraph,
                            "SOSETPARAALIGN align=SO_ALIGN_LEFT", kEof}));
  // The length is given because the text holds a 0 byte, at which a plain literal would end.
  EXPECT_EQ(CallsOf(Of(std::string("a\0b\x16", 4)), {"SOEMITSPECIAL"}),
            (Lines{"SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
                   "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT"}));
}

TEST(VolkswriterLayouts, LayoutLinesSelectALayout) {
  const std::string rulers = Ruler(Repeat("\\", 9, ' ', "/")) + Ruler(Repeat("     \\", 40, ' ', "/"));
  struct Case {
    const char* what;
    std::string line;
    Lines calls;
    std::string command;
  };
  const std::string one = Indents(0, 12240 - 1440, 0);
  const std::string two = Indents(720, 5616, 720);
  // The CR straight after the number is taken before counting starts, so "\r\n\r\n" counts 3 and
  // gives a paragraph, while "\r\n" counts 1 and gives none. Number 250 keeps layout 1 but still
  // sends its indents again; 000 selects the default entry that rulers never fill. Lower case
  // fails the exact comparison, the stream goes back, and the dot check takes the line.
  const Case cases[] = {
      {"..LAYOUT", "..LAYOUT002\r\nx\r\n", {two}, "..LAYOUT002"},
      {"..TWFMT", "  ..TWFMT 002  \r\nx", {two}, "..TWFMT 002"},
      {"one blank line after it", "..LAYOUT002\r\n\r\nx", {kParagraph, two}, "..LAYOUT002"},
      {"a number above 199", "..LAYOUT250\r\nx", {one}, "..LAYOUT250"},
      {"the empty layout 0", "..LAYOUT000\r\nx", {Indents(0, 2880, 0)}, "..LAYOUT000"},
      {"lower case is a command line", "..layout002\r\nx", {}, "..l"},
  };
  for (const Case& c : cases) {
    // The rulers are read as text too. Each has characters before its line feed, so it ends in a
    // blank and adds no break to the calls compared below.
    const Bytes bytes = Of(rulers + c.line);
    Lines wanted = c.calls;
    wanted.push_back(kEof);
    EXPECT_EQ(CallsOf(bytes, {"SOSETPARAINDENTS", "SOBREAK"}), wanted) << c.what;
    EXPECT_EQ(CommandTextOf(bytes), c.command) << c.what;
  }
}

// Command lines: the dots and the command as command text; the footer's
// page kind gives the alignment; a page line a page break.
TEST(VolkswriterLayouts, DotCommandLines) {
  struct Case {
    const char* line;
    std::string command;
    Lines calls;
    std::string text;
  };
  const std::string page = "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT";
  // The blank before "tail" survives because blanks are skipped at the line start, not after a
  // command. A word that fails partway loses the letter that did not fit: "..HEXD" gives "..HE" as
  // command and "D" as text. In "..PAGX" nothing is left for the text, so the line feed finds no
  // characters and makes a paragraph.
  const Case cases[] = {
      {"..FOOT2OC tail\n", "..FOOT2OC", {"SOSETPARAALIGN align=SO_ALIGN_CENTER"}, " tail $"},
      {"..foot12er x\n", "..foot12er", {"SOSETPARAALIGN align=SO_ALIGN_RIGHT"}, " x $"},
      {"..HEAD1EX\n", "..HEAD1E", {"SOSETPARAALIGN align=SO_ALIGN_LEFT"}, "X $"},
      {"..HEXD\n", "..HE", {}, "D $"},
      {"..Page 2\n", "..Page", {page}, "\f 2 $"},
      {"..PAGX\n", "..PAG", {}, "|$"},
      {"...header\n", "...", {}, "header $"},
      {"..xyz\n", "..x", {}, "yz $"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Of(c.line);
    EXPECT_EQ(CommandTextOf(bytes), c.command) << c.line;
    EXPECT_EQ(CallsOf(bytes, {"SOSETPARAALIGN", "SOEMITSPECIAL"}), c.calls) << c.line;
    EXPECT_EQ(TextOf(bytes), c.text) << c.line;
  }
}

// Every read re-sends the attributes on, the margins, the layout's indents
// and the font; a return reads on as the straight read did.
TEST(VolkswriterPlaces, AReturnReadsTheSameAgain) {
  struct Case {
    Bytes doc;
    int steps;
  };
  for (const Case& c : {Case{LetterDocument(), 1}, Case{LetterDocument(), 3}, Case{LetterDocument(), 6},
                        Case{RulersDocument(), 1}}) {
    const Return r = ReadAfterReturnTo(VW_PLUGIN, kFileId, c.doc, c.steps);
    // Two empty lists would compare equal, so the straight read must have sent something.
    EXPECT_FALSE(r.straight.empty()) << c.steps;
    EXPECT_EQ(r.again, r.straight) << c.steps;
  }
  // The second line feed makes a paragraph while bold and underline are still on, so a read
  // starting there has to send both again before its text.
  const Return bold = ReadAfterReturnTo(VW_PLUGIN, kFileId, Of("\x12\x1F" "a\n\nb\x14xy"), 1);
  const Lines start = sftest::TraceLinesOf(bold.straight, {"SOSETCHARATTR", "SOSETMARGINS", "SOSELECTFONT"});
  ASSERT_GE(start.size(), 4u);
  // The first four calls are the read's own start; the mark after b later adds the calls that
  // switch both attributes off. Font 0 is the value from the open, as no font byte occurs.
  EXPECT_EQ(Slice(start, 0, 4), (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true),
                                       Margins(0, 12240), "SOSELECTFONT number=0"}));
}

}  // namespace
}  // namespace vwtest
