// The rulers, the read's start, the control bytes, the areas as header and
// footer, and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace owtest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1051;
const std::string kParagraphBreak = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kPageBreak = "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_GENERATED";
const std::string kAlignLeft = "SOSETPARAALIGN align=SO_ALIGN_LEFT";
const std::string kAlignCentre = "SOSETPARAALIGN align=SO_ALIGN_CENTER";
const std::string kTabChar = "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT";

sf::host::TraceResult Trace(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(OW_PLUGIN, bytes, kFileId, policy);
}

// A document of that body, with an empty header and footer.
Bytes Body(const std::string& body, const std::string& ruler = kFirstRuler) {
  return Document(ruler, kEnd, kEnd, body + kEnd);
}

// What the body sent: after the footer's end, less the closing break.
Lines BodyOf(const Bytes& bytes) {
  const Lines lines = Trace(bytes).lines;
  size_t at = 0;
  for (int ends = 0; at < lines.size() && ends < 2; ++at) ends += lines[at] == kSubEnd ? 1 : 0;
  Lines out = Slice(lines, at, lines.size());
  if (!out.empty() && out.back() == kEof) out.pop_back();
  return out;
}

Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(BodyOf(bytes), names);
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  marks.specials.push_back({"SO_SPECIAL_HARDSPACE", " "});
  return sftest::TraceText(BodyOf(bytes), marks);
}

std::string Indents(int left) { return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=0 firstLine=0"; }
std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}
std::string Spacing(int line) {
  return "SOSETPARASPACING rule=SO_SPACING_EXACT line=" + std::to_string(line) + " before=0 after=0";
}
std::string Stop(int twips) {
  return "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=" +
         std::to_string(twips) + "}";
}

TEST(OfficeWriterOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(OW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 18);
  EXPECT_EQ(info.privateDataSize, 277);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:01:09");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "OfficeWriter");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(OfficeWriterOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(OW_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltofficewriter_fixtures";
  }
}

TEST(OfficeWriterOpen, AFileWithoutItsFirstRulerIsRefused) {
  for (const std::string& bytes : {std::string(), std::string("W----\x10----"), std::string(600, 'x')}) {
    EXPECT_FALSE(Trace(Bytes(bytes.begin(), bytes.end())).opened) << bytes.size();
  }
}

// The read's start: bold and underline always, the margins of the ruler's
// width, its spacing and stops, indents and alignment reset, size and font.
TEST(OfficeWriterOpen, TheFirstRulerGivesSpacingStopsAndWidth) {
  const Lines lines = Trace(Body("x")).lines;
  const Lines start = Slice(lines, 0, IndexOf(lines, "SOSELECTFONT number=1") + 1);
  const Lines wanted = {Attr("SO_ATTR_BOLD", false), Attr("SO_ATTR_UNDERLINE", false), Margins(0, 9648),
                        Spacing(360), Indents(0), kAlignLeft, "SOBEGINTABSTOPS", Stop(1440), Stop(2880),
                        "SOENDTABSTOPS", "SOSETFONTHEIGHT halfPoints=24", "SOSELECTFONT number=1"};
  ASSERT_GE(start.size(), wanted.size());
  EXPECT_EQ(Slice(start, start.size() - wanted.size(), start.size()), wanted);
}

TEST(OfficeWriterText, ControlBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"a run of 0 bytes", std::string("\0\0\0A", 4), "A"},
      {"runs of 250 and then 0", std::string("\xFA\xFA\0\0B", 5), "B"},
      {"1 sends the next byte", "\x01\x11" "a", "\x11" "a"},
      {"other bytes are dropped", "a\x02\x80\x0D\x0A" "b", "ab"},
      {"ends", "a\x11" "b\x7F" "c", "a|b|c"},
      {"a hard space and a fixed tab", "a\xF0" "b\x1E" "c", "a b\tc"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Body(c.bytes)), c.text) << c.what;
}

TEST(OfficeWriterText, AttributesFontsAndCentring) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines calls;
  };
  const Case cases[] = {
      {"toggles", "\x13\xFE\x18\x19\x13",
       {Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_SUPERSCRIPT", true),
        Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_BOLD", false)}},
      {"a font from its digit", "\x9F" "3", {"SOSELECTFONT number=2"}},
      {"centred to a paragraph end", "\x04" "a\x11", {kAlignCentre, kParagraphBreak, kAlignLeft}},
      {"centred to a line end", "\x04" "a\x7F", {kAlignCentre, kParagraphBreak, kAlignLeft}},
      {"centred to a page end", "\x04" "a\xC1", {kAlignCentre, kParagraphBreak, kAlignLeft}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsOf(Body(c.bytes), {"SOSETCHARATTR", "SOSELECTFONT", "SOSETPARAALIGN", "SOBREAK"}), c.calls)
        << c.what;
  }
}

// Stops at 1440 and 2880 (columns 10 and 20); an indent tab's column becomes
// the paragraph's left indent, which its break puts back to 0.
TEST(OfficeWriterText, TabsAndHangingIndents) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines calls;
  };
  const Case cases[] = {
      {"a tab to each stop, then an indent tab", "\x10\x10\x1A\x11",
       {kTabChar, kTabChar, Indents(21 * 144), kParagraphBreak, Indents(0)}},
      {"a tab past the last stop moves on two", "\x10\x10\x10\x1A\x11",
       {kTabChar, kTabChar, kTabChar, Indents(23 * 144), kParagraphBreak, Indents(0)}},
      {"an indent tab takes no stop's column", "abc\x1A\x11", {Indents(3 * 144), kParagraphBreak, Indents(0)}},
      {"a fixed tab counts one and passes a stop", "\x1E\x10\x1A\x11",
       {kTabChar, kTabChar, Indents(21 * 144), kParagraphBreak, Indents(0)}},
      {"a page end: the page break before the indents' reset", "ab\x1A" "c\xC1",
       {Indents(2 * 144), kParagraphBreak, kPageBreak, Indents(0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsOf(Body(c.bytes), {"SOSETPARAINDENTS", "SOBREAK", "SOEMITSPECIAL"}), c.calls) << c.what;
  }
  // A line end with a hanging indent starts the next line's column there:
  // the next indent tab's column counts on from 2.
  EXPECT_EQ(CallsOf(Body("ab\x1A" "c\x7F" "de\x1A\x11"), {"SOSETPARAINDENTS"}),
            (Lines{Indents(288), Indents(0), Indents(4 * 144), Indents(0)}));
}

TEST(OfficeWriterText, RulersInTheText) {
  const std::string same = kRuler + Ruler('2', {5}, 67);
  EXPECT_EQ(CallsOf(Body(same + "a"), {"SOSETPARASPACING", "SOSETMARGINS", "SODEFINETABSTOP"}),
            (Lines{Spacing(480), Stop(720)}));
  const std::string narrow = kRuler + Ruler('Q', {}, 40);
  EXPECT_EQ(CallsOf(Body(narrow + "a"), {"SOSETPARASPACING", "SOSETMARGINS", "SOBEGINTABSTOPS"}),
            (Lines{Spacing(60), Margins(0, 40 * 144), "SOBEGINTABSTOPS"}));
  // A ruler cut off by the end of the data changes nothing.
  const Bytes cut = Document(kFirstRuler, kEnd, kEnd, "a" + kRuler + "H--");
  EXPECT_EQ(CallsOf(cut, {"SOSETPARASPACING", "SOREPORTERROR"}), (Lines{kBadData}));
}

// The header and the footer are sub-documents, balanced also where the data
// ends inside them or a text runs on without its end.
TEST(OfficeWriterAreas, HeaderAndFooterAreBalanced) {
  const auto shape = [](const Bytes& bytes) {
    std::string s;
    for (const std::string& line : Trace(bytes).lines) {
      if (line == kSubBegin) s += '(';
      if (line == kSubEnd) s += ')';
      if (line == "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3") s += 'H';
      if (line == "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=3") s += 'F';
      if (line == kBadData) s += '!';
      if (line == kEof) s += '$';
    }
    return s;
  };
  EXPECT_EQ(shape(LetterDocument()), "(H)(F)$");
  EXPECT_EQ(shape(CutDocument()), "(H)(F!)$");
  EXPECT_EQ(shape(RulersDocument()), "(H)(F)!$");
  EXPECT_EQ(shape(LongHeaderDocument()), "(H)(F)$");
  EXPECT_EQ(shape(FooterEndDocument()), "(H)(F)$");
  Bytes inHeader = LetterDocument();
  inHeader.resize(520);
  EXPECT_EQ(shape(inHeader), "(H!)$");
  EXPECT_EQ(shape(Document(kFirstRuler, "", "", "")), "(H!)$");
}

// Every read re-sends what is in force; a return reads on as the straight
// read did, inside the header and footer too.
TEST(OfficeWriterPlaces, AReturnReadsTheSameAgain) {
  struct Case {
    const char* what;
    Bytes doc;
    std::vector<int> steps;
  };
  const Case cases[] = {{"letter", LetterDocument(), {1, 2, 4, 7, 11}},
                        {"rulers", RulersDocument(), {1, 2, 4, 7}},
                        {"long header", LongHeaderDocument(), {1}}};
  for (const Case& c : cases) {
    for (int steps : c.steps) {
      const Return r = ReadAfterReturnTo(OW_PLUGIN, kFileId, c.doc, steps);
      EXPECT_FALSE(r.straight.empty()) << c.what << " " << steps;
      EXPECT_EQ(r.again, r.straight) << c.what << " " << steps;
    }
  }
}

// A stop inside a raised run: the next read raises the rest again; a stop
// at a page end has sent its page break.
TEST(OfficeWriterPlaces, AStopKeepsWhatAReadLeavesInForce) {
  const Lines every = Trace(Body("\x18" "a\x11" "b\x18\x11" "c\xC1" "d"), sf::host::BreakPolicy::Every()).lines;
  const size_t second = IndexOf(every, kParagraphBreak, IndexOf(every, kParagraphBreak) + 1);
  const Lines afterFirst = Slice(every, IndexOf(every, kParagraphBreak), second);
  EXPECT_NE(IndexOf(afterFirst, Attr("SO_ATTR_SUPERSCRIPT", true)), afterFirst.size());
  const size_t page = IndexOf(every, kParagraphBreak, second + 1);
  ASSERT_LT(page + 1, every.size());
  EXPECT_EQ(every[page + 1], kPageBreak);
}

}  // namespace
}  // namespace owtest
