// The read's start, the layouts (ruler and settings lines, blocks), control
// bytes, escapes, layout and dot command lines, and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace twtest {
namespace {

using namespace wp::tracetest;

// Passed to every trace below, and the plugin is expected to list it as its one file id.
constexpr uint16_t kFileId = 1024;

// With Sections() a plain paragraph break starts no new read: "the mark switches off" expects no
// font call after its break. Under Every(), in AStopKeepsWhatAnEscapeSet, a font call follows each
// paragraph break, because Start selects the saved font again.
Lines TraceOf(const Bytes& bytes) {
  return sf::host::TraceDocument(TW_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections()).lines;
}

// A document of `text` whose layout 1 is the given ruler and settings.
Bytes WithLayout(std::string_view text, std::string_view ruler = "\\0B;/41;", std::string_view settings = "") {
  // The text is closed by a paragraph mark, which also switches off attributes the case left on
  // and adds the last "|" to the expected text. A case that ends the text earlier, as "..LYT "
  // does, lacks that "|".
  return Of(std::string(text) + kMark + kArea + Entry("001", ruler, settings));
}

// What the document sent after the first read's start (its last call is
// the line height), less the end.
Lines BodyOf(const Bytes& bytes) {
  Lines body = After(TraceOf(bytes), "SOSETPARASPACING");
  // Start closes with SetParaAlign of the saved alignment, left on a first read. Dropping just
  // this one call leaves the alignments that the text itself causes, so expected lists need not
  // repeat it.
  if (!body.empty() && body.front() == "SOSETPARAALIGN align=SO_ALIGN_LEFT") body.erase(body.begin());
  return body;
}

// Characters and breaks ('|' a paragraph, '\f' a page break, '\t' a tab);
// command text left out. (WithLayout's documents end with a paragraph mark.)
std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}};
  marks.classChars = false;
  return sftest::TraceText(BodyOf(bytes), marks);
}

std::string CommandTextOf(const Bytes& bytes) {
  std::string out;
  for (const std::string& line : sftest::TraceLinesOf(BodyOf(bytes), {"SOEMITCLASSCHAR"})) {
    EXPECT_NE(line.find("SO_CLASS_COMMANDTEXT"), std::string::npos) << line;
    const size_t at = line.find("character=0x");
    // 12 is the length of "character=0x"; strtoul then reads the hexadecimal digits and stops at
    // the first other character, so 0x2E gives '.'.
    if (at != std::string::npos) out += static_cast<char>(std::strtoul(line.c_str() + at + 12, nullptr, 16));
  }
  return out;
}

// The values are those the host receives, in twips: right is the distance from the page's right
// edge (12240 less the ruler's edge), and first is measured from the page's left edge, not from
// left. Ruler "\0B;/41;" gives left (11 - 1) * 144 = 1440, right 12240 - 65 * 144 = 2880 and first
// 1440.
std::string Indents(int left, int right, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=" + std::to_string(right) +
         " firstLine=" + std::to_string(first);
}

// line is the product already worked out, base height * spacing factor / 120; the values set by
// Open give 240 * 120 / 120 = 240.
std::string Spacing(int line) {
  return "SOSETPARASPACING rule=SO_SPACING_EXACT line=" + std::to_string(line) + " before=0 after=0";
}

std::string Font(int n) { return "SOSELECTFONT number=" + std::to_string(n); }

std::string Align(const char* a) { return std::string("SOSETPARAALIGN align=") + a; }

TEST(TotalWordOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(TW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // The size of the packed Save, which a static_assert also fixes at 35, so a new or wider field
  // there fails the build before this check.
  EXPECT_EQ(info.saveDataSize, 35);
  // A constant in Traits that is not derived from sizeof(State), so it stays the same when State
  // changes.
  EXPECT_EQ(info.privateDataSize, 1077);
  EXPECT_EQ(info.value3, 80);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:23:12");
  // An empty document is enough here, since Open sets up the save data without reading from the
  // stream.
  const auto r = sf::host::TraceDocument(TW_PLUGIN, Of(""), kFileId, sf::host::BreakPolicy::Sections());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "TotalWord");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(TotalWordOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(TW_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run flttotalword_fixtures";
  }
}

// The first read: margins, the layout, alignment, font and line height.
TEST(TotalWordLayouts, TheFirstReadAppliesLayoutOne) {
  const Lines lines = TraceOf(WithLayout("x", "\\0B;+14;/41;", "LD6;TS2;"));
  const Lines start = sftest::TraceLinesOf(lines, {"SOSETMARGINS", "SOSETPARAINDENTS", "SOSELECTFONT",
                                                    "SOSETPARASPACING", "SODEFINETABSTOP", "SOSETPARAALIGN"});
  // Font and height come twice: first from the layout's own TS and LD settings, then from Start,
  // which sends both again after the alignment even when a layout names neither. The tab stop
  // follows the settings because Apply sends tabs last: 14 hexadecimal is 20 columns, 20 * 144 =
  // 2880. LD6 is read as 600 hundredths, and 144000 / 600 = 240.
  const Lines want = {Margins(0, 12240),
                      Indents(1440, 12240 - 9360, 1440),
                      Font(2),
                      Spacing(240),
                      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=2880}",
                      Align("SO_ALIGN_LEFT"),
                      Font(2),
                      Spacing(240),
                      Align("SO_ALIGN_LEFT")};
  EXPECT_EQ(start, want);
}

TEST(TotalWordLayouts, RulerMarks) {
  struct Case {
    const char* what;
    std::string ruler;
    Lines calls;
  };
  // A column is 144 twips, and only the left mark counts from 1: "\03;" gives (3 - 1) * 144 = 288,
  // while "#02;" gives 2 * 144 = 288. A ruler without "/" keeps the right edge 9360 set by Open,
  // hence 2880. In "\0;+02;" the ';' stands where the second digit belongs, so the mark is dropped
  // and reading resumes at '+'.
  const Case cases[] = {
      {"left and right edges", "\\0B;/41;", {Indents(1440, 2880, 1440)}},
      {"first-line indent", "\\03;#02;/30;", {Indents(288, 12240 - 6912, 288 + 288)}},
      {"no margin mark: no indents", "@05;", {}},
      {"tab kinds",
       "+01;<02;!03;.04;,05;",
       {"SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=144}",
        "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x0000 position=288}",
        "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x0000 position=432}",
        "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=576}",
        "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002C ',' leaderChar=0x0000 position=720}"}},
      {"hexadecimal digits", "+1F;", {"SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=4464}"}},
      {"a ';' before the second digit: ignored", "\\0;+02;", {"SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=288}"}},
      {"other characters passed over", "--\\02;--", {Indents(144, 2880, 144)}},
  };
  for (const Case& c : cases) {
    const Lines lines = TraceOf(WithLayout("x", c.ruler));
    // The first read's own layout (before its alignment).
    const Lines calls = sftest::TraceLinesOf(Slice(lines, 0, IndexOf(lines, Align("SO_ALIGN_LEFT"))),
                                             {"SOSETPARAINDENTS", "SODEFINETABSTOP"});
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST(TotalWordLayouts, Settings) {
  struct Case {
    const char* what;
    std::string settings;
    Lines calls;  // the layout's font, spacing and alignment
  };
  // Values are read in hundredths. LD8 gives 144000 / 800 = 180 and BL24 gives 288000 / 2400 =
  // 120. RP.5 is 50, so the factor is (50 + 100) * 12 / 10 = 180 and the height 240 * 180 / 120 =
  // 360; RP50 is 5000, not below the limit of 2000, and sends nothing. LD0 avoids the division and
  // keeps 240, but the height is still sent. FX takes only its two letters, so the TS5 right after
  // it is read as a key.
  const Case cases[] = {
      {"LD 6 lines an inch", "LD6;", {Spacing(240)}},
      {"BL 12 points", "BL12;", {Spacing(240)}},
      {"LD 8, two decimals", "LD8.00;", {Spacing(180)}},
      {"RP 50 is ignored", "RP50;", {}},
      {"RP .5", "RP.5;", {Spacing(360)}},
      {"the later of LD and BL", "LD6;BL24;", {Spacing(120)}},
      {"FD t: BL only", "FDt;BL24;LD6;", {Spacing(120)}},
      {"FD f: LD only", "FDf;BL24;LD6;", {Spacing(240)}},
      {"LD 0 leaves the height", "LD0;", {Spacing(240)}},
      {"TS font", "TS3;", {Font(3)}},
      {"FJ t justifies", "FJt;", {Align("SO_ALIGN_JUSTIFY")}},
      {"a wrong second letter", "LX6;TS4;", {Font(4)}},
      {"F and another letter", "FXTS5;", {Font(5)}},
      {"signs passed over", "TS+2;", {Font(2)}},
  };
  for (const Case& c : cases) {
    const Lines lines = TraceOf(WithLayout("x", "", c.settings));
    // The first left alignment is the one Start sends after applying the layout. Cutting there
    // keeps out Start's own font and height calls, which would otherwise appear in each case.
    const size_t end = IndexOf(lines, Align("SO_ALIGN_LEFT"));
    const Lines calls =
        sftest::TraceLinesOf(Slice(lines, 0, end), {"SOSELECTFONT", "SOSETPARASPACING", "SOSETPARAALIGN"});
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST(TotalWordText, ControlBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // A line feed becomes a blank only when characters were counted since the last paragraph end. In
  // the second case the mark takes "xy" with it and resets the count, so the line feed gives a
  // second break. For the 12 leading blanks, each after the first adds 144: the tenth step reaches
  // 1440, which is not past the left edge, and the eleventh reaches 1584, so one blank is sent.
  const Case cases[] = {
      {"a line feed after text joins", "one\r\ntwo", "one two|"},
      {"a line feed in an empty paragraph breaks", "one\x14xy\r\ntwo", "one||two|"},
      {"blanks after a joining line feed", "one\n    two", "one two|"},
      {"leading blanks past the edge", std::string(1, '\n').append(12, ' ').append("x"), "| x|"},
      {"tab", "a\tb", "a\tb|"},
      {"bell and other controls", std::string("a\x07\x01\x1E\x1B") + "b", "ab|"},
      {"the layout area ends the text", "a\r\n..LYT +++LIFETREE\r\nb", "a "},
      {"..LYT and a blank ends the text", "a\x14  ..LYT x", "a|"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(WithLayout(c.bytes, "\\0B;")), c.text) << c.what;
}

TEST(TotalWordText, AttributesEscapesAndSpecials) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines calls;
  };
  const std::string bold = "SOSETCHARATTR attr=SO_ATTR_BOLD state=";
  const std::string sup = "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=";
  const std::string sub = "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=";
  const std::string under = "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=";
  // The closing mark accounts for the last subscript SO_OFF. A mark switches off in a fixed order,
  // underline before bold, whatever order they were switched on in. The last case gives its length
  // because a plain literal would end at the NUL byte that stands for the hard space.
  const Case cases[] = {
      {"bold toggles", "\x12" "\x12", {bold + "SO_ON", bold + "SO_OFF"}},
      {"raise, then lower", "\x18\x19\x19", {sup + "SO_ON", sup + "SO_OFF", sub + "SO_ON", sub + "SO_OFF"}},
      {"the mark switches off", "\x12\x1F\x14xy",
       {bold + "SO_ON", under + "SO_ON", under + "SO_OFF", bold + "SO_OFF"}},
      {"escape 8 5 2 3 5 8 selects font 3", "\x08\x05\x02\x03\x05\x08", {Font(3)}},
      {"escape 8 4 3 at the first tab", "\t\x08\x04\x03\x08", {"SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT", Indents(1440 + 2880, 2880, 1440)}},
      {"escape 8 4 3 without a tab", "\x08\x04\x03\x08", {Indents(1440, 2880, 1440)}},
      {"escape 8 4 3 past the tabs", "\t\t\x08\x04\x03\x08",
       {"SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT", "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT",
        Indents(1440, 2880, 1440)}},
      {"the byte after the 8 never ends it", "\x08\x08\x05\x08", {}},
      {"hard space and soft hyphen", std::string("\0\x16", 2),
       {"SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_GENERATED"}},
  };
  for (const Case& c : cases) {
    // The ruler defines a single stop, at 20 * 144 = 2880. One tab before escape 8 4 3 therefore
    // gives a left indent of 2880 + 1440 = 4320; with no tab, or with two, no stop matches and the
    // left edge 1440 is sent alone.
    const Lines calls = sftest::TraceLinesOf(BodyOf(WithLayout(c.bytes, "\\0B;+14;")),
                                             {"SOSETCHARATTR", "SOSELECTFONT", "SOSETPARAINDENTS", "SOEMITSPECIAL"});
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST(TotalWordText, DotCommandLines) {
  struct Case {
    const char* what;
    std::string line;
    std::string command;
    std::string text;
    Lines calls;
  };
  const std::string page = "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT";
  // Command characters sent by Act count as characters of the paragraph too, so the line feed
  // after "..PAGE rest" or "..xy z" joins with a blank instead of breaking. The CR before it
  // returns to text mode, which is why "x" and "w" are text.
  const Case cases[] = {
      {"..PAGE", "..PAGE rest\r\nx", "..PAGE rest", "\f x|", {page}},
      {"..page", "..page rest\r\nx", "..page rest", "\f x|", {page}},
      {"..FOOT2OC", "..FOOT2OC text\r\n", "..FOOT2OC", " text |", {Align("SO_ALIGN_CENTER")}},
      {"..head1er", "..head1er", "..head1er", "|", {Align("SO_ALIGN_RIGHT")}},
      {"... and eight more", "...12345678text", "...12345678", "text|", {}},
      {"a broken keyword", "..PAXE rest", "..PAE rest", "|", {}},
      {"another command", "..xy z\r\nw", "..xy z", " w|", {}},
  };
  for (const Case& c : cases) {
    const Bytes doc = WithLayout(c.line);
    EXPECT_EQ(CommandTextOf(doc), c.command) << c.what;
    EXPECT_EQ(TextOf(doc), c.text) << c.what;
    EXPECT_EQ(sftest::TraceLinesOf(BodyOf(doc), {"SOSETPARAALIGN", "SOEMITSPECIAL"}), c.calls) << c.what;
  }
}

// A layout line selects the layout and breaks; the next read applies it.
TEST(TotalWordLayouts, LayoutLines) {
  const Bytes doc = Of("one\x14xy..LAYOUT002 rest\r\ntwo\x14xy..TWFMT 001\r\nthree" + kMark + kArea +
                       Entry("001", "\\0B;", "") + Entry("002", "\\03;", "LD6;"));
  // After the three digits, the rest of a layout line is read up to its line feed and not sent, so
  // " rest" shows up neither here nor in the text.
  EXPECT_EQ(CommandTextOf(doc), "..LAYOUT002..TWFMT 001");
  EXPECT_EQ(TextOf(doc), "one||two||three|");
  // Layout 2 has no "/" mark and keeps the right edge. Layout 1 has no settings, so going back to
  // it sends indents but no height.
  EXPECT_EQ(sftest::TraceLinesOf(BodyOf(doc), {"SOSETPARAINDENTS", "SOSETPARASPACING"}),
            (Lines{Indents(288, 2880, 288), Spacing(240), Indents(1440, 2880, 1440)}));
}

TEST(TotalWordLayouts, WithoutALayoutAreaTheFirstLinesAreLayoutOne) {
  const Lines lines = TraceOf(NoLayoutDocument());
  // With no entry found, layout 1's position is 0 and its ruler is read from the start of the
  // file. Apply then returns to the saved place, also 0, so the same lines are sent again as text
  // below.
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETPARAINDENTS", "SOSETPARASPACING"}).front(), Indents(1440, 2880, 1440));
  EXPECT_NE(IndexOf(lines, Spacing(180)), lines.size());
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}};
  EXPECT_EQ(sftest::TraceText(After(lines, "SOSETPARASPACING"), marks),
            "\\0B;/41; LD8; Text without a layout area||and without a last line end");
}

// Layout 250 lives in the second block: a return to a place behind its
// layout line loads that block again, also after layout 1's was loaded.
TEST(TotalWordLayouts, LayoutsOfTheSecondBlockAfterAReturn) {
  // The table holds one block of 200 numbers: layout 250 is entry 50 of the block with base 200.
  // Selecting layout 1 replaces that block, so the second change to 250 has to load it again.
  const Lines straight = TraceOf(BlocksDocument());
  const Lines indents = sftest::TraceLinesOf(After(straight, "SOSETPARASPACING"), {"SOSETPARAINDENTS"});
  // 250, 1, 250 again; 400 is read from the start, whose line has no marks.
  const Lines want = {Indents(2880, 12240 - 9216, 2880), Indents(288, 12240 - 6912, 288),
                      Indents(2880, 12240 - 9216, 2880)};
  EXPECT_EQ(indents, want);
  for (int steps : {2, 3, 4, 6, 8}) {
    const Return r = ReadAfterReturnTo(TW_PLUGIN, kFileId, BlocksDocument(), steps);
    EXPECT_FALSE(r.straight.empty()) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
  const Return r = ReadAfterReturnTo(TW_PLUGIN, kFileId, BlocksDocument(), 3);  // behind "..LAYOUT250"
  EXPECT_EQ(sftest::TraceLinesOf(r.again, {"SOSETPARAINDENTS"}).front(), Indents(2880, 12240 - 9216, 2880));
  // The read after a layout line first selects the saved font, still 0, and then the one named by
  // layout 250.
  EXPECT_EQ(Slice(sftest::TraceLinesOf(r.again, {"SOSELECTFONT"}), 0, 2), (Lines{Font(0), Font(7)}));
}

// A read that goes on after a stop keeps the font and indents an escape
// set (the layout is not sent again), as the read without the stop does;
// after a layout line's stop the next read sends the whole layout.
TEST(TotalWordPlaces, AStopKeepsWhatAnEscapeSet) {
  const Bytes doc = WithLayout("\t\x08\x04\x03\x08\x08\x05\x02\x03\x05\x08one\x14xytwo\x14xy..LAYOUT001\r\nthree",
                               "\\0B;+14;", "TS2;");
  const auto every = sf::host::TraceDocument(TW_PLUGIN, doc, kFileId, sf::host::BreakPolicy::Every()).lines;
  const Lines body = After(every, "SOSETPARASPACING");
  // The escape's left indent is 1440 + 2880 = 4320. Reads that merely go on send the saved font 3
  // and no indents. The read after the layout line's break also starts with font 3, then sends
  // layout 1's indents and font 2, which the last read keeps.
  EXPECT_EQ(sftest::TraceLinesOf(body, {"SOSELECTFONT", "SOSETPARAINDENTS", "SOBREAK"}),
            (Lines{Indents(4320, 2880, 1440), Font(3), "SOBREAK code=SO_BREAK_PARAGRAPH info=0", Font(3),
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", Font(3), "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
                   Font(3), Indents(1440, 2880, 1440), Font(2), "SOBREAK code=SO_BREAK_PARAGRAPH info=0", Font(2)}));
}

// Each read makes a new Reader, so its counts and mode start afresh. Whatever a later read needs
// must be in Save or be rebuilt from it, as the tabs are by applying the layout again.
TEST(TotalWordPlaces, AReturnReadsTheSameAgain) {
  for (int steps : {1, 3, 7, 12}) {
    const Return r = ReadAfterReturnTo(TW_PLUGIN, kFileId, LetterDocument(), steps);
    // Two empty traces would compare equal, so this makes sure that the return has something to
    // compare.
    EXPECT_FALSE(r.straight.empty()) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
}

}  // namespace
}  // namespace twtest
