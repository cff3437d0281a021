// The read's start, structured fields, text bytes and control sequences,
// sub-documents and returns to places.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dca/said.hpp"
#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace rfttest {
namespace {

using namespace wp::tracetest;
using dca::build::Said;

// Both the id the plugin has to list as its only one and the id passed with each document opened
// here.
constexpr uint16_t kFileId = 1008;

// Sends the bytes through the built plugin, so the tests judge only the host calls it makes.
// AReadAfterAStopSendsWhatIsInForce calls TraceDocument itself, because it needs the Every policy.
sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(RFT_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

// Wraps the body in one E8 07 field between the context 0 formats and the end field, so that a
// case spells out nothing but its body bytes.
Bytes BodyDocument(const Text& body) { return Join({Formats(), Field(0xE8, 0x07, body.bytes()), End()}); }

// The lines after the first read's start (up to its font height).
Lines BodyOf(const Bytes& bytes) { return dca::build::AfterTheStart(Trace(bytes).lines); }

std::string Attr(const char* attr, bool on) { return dca::build::AttrLine(attr, on); }

TEST(DcaRevisableOpen, AnswersAboutItself) {
  std::string error;
  // A failed load ends the test at the assertion below, with the loader's message, before info()
  // is reached through the pointer.
  auto plugin = sf::host::Plugin::Load(RFT_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 58);
  EXPECT_EQ(info.privateDataSize, 802);
  EXPECT_EQ(info.value3, 1480);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  // Date and time are compared as fixed text, so a plugin that reported its own compile time would
  // fail.
  EXPECT_EQ(info.buildDate, "Dec 26 1994");
  EXPECT_EQ(info.buildTime, "11:15:48");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "IBM DCA/RFT");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_EBCDIC);
  // An exact count over the whole trace: a font dropped or defined twice fails here.
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFONT"}).size(), 225u);
}

// Compares the files on disk byte for byte with what fixtures.hpp builds now. After a change to a
// builder there, the stored files have to be written again.
TEST(DcaRevisableOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(RFT_PLUGIN_FIXTURES) + "/" + f.name), f.bytes)
        << f.name << ": run fltdcarevisable_fixtures";
  }
}

// A first field E6 02 gives the tab stops on the first read (the kept
// positions start at 0).
TEST(DcaRevisableRead, AFirstLineFormatUnitGivesTheFirstReadsTabs) {
  // Formats() is left out on purpose: the E6 02 field has to be the first in the document.
  const Bytes doc = Join({Field(0xE6, 0x02, dca::build::LineFormat(0, {{4, 11}})),
                          Field(0xE8, 0x07, Text().Chars("a").bytes()), End()});
  // The full trace is kept, since BodyOf would cut away the first read's start, which is what this
  // test looks at.
  const Lines lines = Trace(doc).lines;
  const Lines stops = sftest::TraceLinesOf(lines, {"SODEFINETABSTOP"});
  ASSERT_GE(stops.size(), 1u);
  EXPECT_EQ(stops.front(), "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x0020 ' ' position=1440}");
  // The stops have to reach the host before the first character, 0x81, the EBCDIC "a".
  EXPECT_LT(IndexOf(lines, "SOBEGINTABSTOPS"), IndexOf(lines, "SOEMITCHAR character=0x0081"));
}

TEST(DcaRevisableRead, BytesAndSequences) {
  struct Case {
    const char* what;
    Text body;
    std::string said;
  };
  // Said condenses a trace to a short string. In the generated span only the "t" after D8 66 shows
  // as itself; what stands before it comes out as marks. The last case opens a D1 sequence with
  // length 0x08 but only one byte, 0x01, after it: the read must end quietly with "a".
  const Case cases[] = {
      {"spaces and a tab", Text().Chars("A").Raw({0x40, 0x40, 0x05}).Chars("B"), "A  \tB$"},
      {"two backspaces after two spaces", Text().Raw({0x40, 0x40, 0x16, 0x1A}).Chars("x"), " ~x$"},
      {"a generated span", Text().Sequence(0xD8, 0x62).Chars("g").Raw({0x40, 0x40, 0x36, 0x36}).Chars("h")
           .Sequence(0xD8, 0x66).Chars("t"), "++~+t$"},
      {"a line end keeping the paragraph", Text().Chars("a").Raw({0x0C}).Chars("b"), "a b$"},
      {"a new line after text", Text().Chars("a").Raw({0x15}).Chars("b"), "a+b$"},
      {"centring and its markup spaces", Text().Sequence(0xD4, 0x0F, {1}).Raw({0x40, 0x40}).Chars("T"), "~~T$"},
      {"the symbol code page", Text().Sequence(0xD1, 0x01, {0, 0, 1, 3}).Raw({0x61}), "{161}$"},
      {"the field's end inside a sequence", Text().Chars("a").Raw({0x2B, 0xD1, 0x08, 0x01}), "a$"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(BodyOf(BodyDocument(c.body))), c.said) << c.what;
  // The condensed string shows "+" both for a generated character and for the 0x15 new line, so
  // the call itself is checked here for its class.
  const Lines generated = sftest::TraceLinesOf(BodyOf(BodyDocument(Text().Sequence(0xD8, 0x62).Chars("g"))),
                                               {"SOEMITCLASSCHAR"});
  EXPECT_EQ(generated, (Lines{"SOEMITCLASSCHAR character=0x0087 class=SO_CLASS_GENERATED"}));
}

TEST(DcaRevisableRead, Shifts) {
  struct Case {
    const char* what;
    Text body;
    Lines calls;
  };
  const Case cases[] = {
      {"0x09 in subscript sends nothing", Text().Raw({0x38}).Chars("x").Raw({0x09}),
       {Attr("SO_ATTR_SUBSCRIPT", true)}},
      {"0x38 in superscript ends it", Text().Raw({0x09}).Chars("x").Raw({0x38}),
       {Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false)}},
      {"a required return ends a subscript run", Text().Raw({0x38}).Chars("x").RequiredReturn(),
       {Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false)}},
  };
  // The filtered list is compared whole, so an extra or repeated attribute call fails as well as a
  // missing one.
  for (const Case& c : cases) {
    EXPECT_EQ(sftest::TraceLinesOf(BodyOf(BodyDocument(c.body)), {"SOSETCHARATTR"}), c.calls) << c.what;
  }
}

TEST(DcaRevisableFields, HeadersAndFooters) {
  struct Case {
    uint8_t type;
    const char* kind;
  };
  // The E8 field's type picks both kind and detail: type 2 is a header with detail 2, type 6 a
  // footer with detail 1. Type 7 is the body.
  const Case cases[] = {{0, "kind=SO_SUBDOC_HEADER detail=3"}, {2, "kind=SO_SUBDOC_HEADER detail=2"},
                        {3, "kind=SO_SUBDOC_HEADER detail=1"}, {4, "kind=SO_SUBDOC_FOOTER detail=3"},
                        {5, "kind=SO_SUBDOC_FOOTER detail=2"}, {6, "kind=SO_SUBDOC_FOOTER detail=1"}};
  for (const Case& c : cases) {
    const Bytes doc = Join({Formats(), Field(0xE8, c.type, Text().Chars("H").bytes()),
                            Field(0xE8, 0x07, Text().Chars("b").bytes()), End()});
    const Lines lines = sftest::TraceLinesOf(Trace(doc).lines, {"SOBREAK", "SOSETSUBDOCTYPE", "SOEMITCHAR"});
    // The order counts: the type is set after the sub-document begins and before its "H" (0xC8),
    // and the body's "b" (0x82) comes only after it is closed.
    EXPECT_EQ(lines, (Lines{kSubBegin, std::string("SOSETSUBDOCTYPE ") + c.kind, "SOEMITCHAR character=0x00C8", kSubEnd,
                            "SOEMITCHAR character=0x0082", kEof}))
        << int{c.type};
  }
  // A document that ends inside a footer closes it, also at the end of the
  // data inside the unit.
  const Bytes open = Join({Formats(), Field(0xE8, 0x05, Text().Chars("FFFF").bytes())});
  // Takes away two of the four "F" bytes, so the data stops before the footer's text is complete.
  const Bytes cut(open.begin(), open.end() - 2);
  for (const Bytes& doc : {open, cut}) {
    EXPECT_EQ(sftest::TraceLinesOf(Trace(doc).lines, {"SOBREAK"}), (Lines{kSubBegin, kSubEnd, kEof}));
  }
  // A return inside a header renders it once.
  const Return r = ReadAfterReturnTo(RFT_PLUGIN, kFileId, LetterDocument(), 1);
  EXPECT_EQ(r.again, r.straight);
  // The first break after the return is the header's own paragraph end, not a second beginning of
  // the sub-document.
  EXPECT_EQ(sftest::TraceLinesOf(r.straight, {"SOBREAK"}).front(), "SOBREAK code=SO_BREAK_PARAGRAPH info=0");
}

// Format units of contexts 0 and 1, applied again by E3 and D4 04; every
// item of a page format is sent.
TEST(DcaRevisableFields, FormatContexts) {
  const Lines lines = Trace(FormatsDocument()).lines;
  const Lines margins = sftest::TraceLinesOf(lines, {"SOSETMARGINS"});
  ASSERT_GE(margins.size(), 4u);
  // 720 and 11520 are the margins of context 1's page format in FormatsDocument.
  EXPECT_NE(std::find(margins.begin(), margins.end(), Margins(720, 11520)), margins.end());
  // The footer's text has no return, so "The end." follows it without a "|".
  EXPECT_EQ(Said(lines),
            "In context 0.|Still 0.|After E3 02.|After E3 01.|Context 2.|Back to 0 by D4 04.|A stop of its own.|"
            "Page footerThe end.|$");
}

// A read after a stop begins with what is in force, not with the last page
// format unit again: the indents of an indent tab, the alignment of a D4 0F
// kept by 0x0D, a font, margins and spacing set by sequences.
TEST(DcaRevisablePlaces, AReadAfterAStopSendsWhatIsInForce) {
  struct Case {
    const char* what;
    Text body;
    std::string sent;
  };
  // Sequence values are two bytes, high byte first: 0x02 0xD0 is 720, 0x2D 0x00 is 11520 and 0x01
  // 0x68 is 360.
  const Case cases[] = {
      {"an indent tab", Text().Raw({0x39}).Chars("a").CarriageReturn(),
       "SOSETPARAINDENTS left=1440 right=0 firstLine=1440"},
      {"centring kept by 0x0D", Text().Sequence(0xD4, 0x0F, {1}).Chars("a").CarriageReturn(),
       "SOSETPARAALIGN align=SO_ALIGN_CENTER"},
      {"a font", Text().Sequence(0xD1, 0x05, {0, 86, 0, 72, 0}).Chars("a").RequiredReturn(), "SOSELECTFONT number=86"},
      {"margins", Text().Sequence(0xD2, 0x11, {0x02, 0xD0, 0x2D, 0x00}).Chars("a").RequiredReturn(),
       "SOSETMARGINS left=720 right=11520"},
      {"spacing", Text().Sequence(0xD2, 0x15, {0x01, 0x68}).Chars("a").RequiredReturn(),
       "SOSETPARASPACING rule=SO_SPACING_EXACT line=360 before=0 after=0"},
  };
  for (const Case& c : cases) {
    Text body = c.body;
    // The second paragraph's "b" marks where the resumed read starts its text; no case has a "b"
    // in its first paragraph.
    body.Chars("b").RequiredReturn();
    // Every makes the host stop at the first paragraph's end, so the next read has to announce its
    // formatting again.
    const Lines lines =
        sf::host::TraceDocument(RFT_PLUGIN, BodyDocument(body), kFileId, sf::host::BreakPolicy::Every()).lines;
    const size_t stop = IndexOf(lines, "SOBREAK code=SO_BREAK_PARAGRAPH info=0");
    const size_t next = IndexOf(lines, "SOEMITCHAR character=0x0082", stop);
    ASSERT_LT(next, lines.size()) << c.what;
    // Holds just the calls between the stop and the "b". The expected line may stand anywhere
    // among them.
    const Lines start = Slice(lines, stop + 1, next);
    EXPECT_NE(std::find(start.begin(), start.end(), c.sent), start.end()) << c.what;
  }
}

TEST(DcaRevisablePlaces, AReturnReadsTheSameAgain) {
  struct Case {
    const char* what;
    Bytes doc;
    int steps;
  };
  // The steps count into the fixtures and the labels are only failure text, so a paragraph added
  // to a fixture can move a place away from its label.
  const Case cases[] = {
      {"in the header", LetterDocument(), 1},  {"a paragraph", LetterDocument(), 5},
      {"near the end", LetterDocument(), 11},  {"after E3 02", FormatsDocument(), 3},
      {"after D4 02", FormatsDocument(), 6},   {"after D2 01", FormatsDocument(), 8},
      {"in the footer", FormatsDocument(), 9},
  };
  for (const Case& c : cases) {
    const Return r = ReadAfterReturnTo(RFT_PLUGIN, kFileId, c.doc, c.steps);
    // Two empty traces would compare equal, so the straight read must have sent something.
    EXPECT_FALSE(r.straight.empty()) << c.what;
    // A difference means that something the read depends on was not restored with the place.
    EXPECT_EQ(r.again, r.straight) << c.what;
  }
}

}  // namespace
}  // namespace rfttest
