// The open, the codes, sub-documents, columns and returns to places.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace macwp1test {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kFileId = 1035;

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MACWP1_PLUGIN, bytes, kFileId, policy);
}

Lines LinesOf(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return Trace(bytes, policy).lines;
}

// What the document sent after the first read's format state.
Lines BodyOf(const Bytes& bytes) { return After(LinesOf(bytes), "SOSETFONTHEIGHT"); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MacWp1Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWP1_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 192);
  EXPECT_EQ(info.privateDataSize, 384);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:59:18");
  const auto r = Trace(TextOf("x"));
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Mac WordPerfect 1.0");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_MAC);
}

TEST(MacWp1Open, OnlyAProtectedDocumentIsRefused) {
  struct Case {
    Bytes start;
    int16_t result;
  };
  const Case cases[] = {
      {{0xFE, 0xFF, 0x61, 0x61, 0x12, 0x34}, -4},
      {{0xFE, 0xFF, 0x61, 0x61, 0x00, 0x01}, -4},
      {{0xFE, 0xFF, 0x61, 0x61, 0x00, 0x00}, 0},
      {{0xFE, 0xFF, 0x61, 0x62, 0x12, 0x34}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    for (bool macBinary : {false, true}) {
      const Bytes doc = Mac1Builder().Raw(c.start).Text("secret").Build(macBinary);
      const auto r = Trace(doc);
      EXPECT_EQ(r.openResult, c.result) << macBinary;
      if (c.result != 0) {
        EXPECT_TRUE(r.lines.empty());
      }
    }
  }
}

TEST(MacWp1Open, AMacBinaryCopyGivesTheSameOutput) {
  for (BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    for (const Mac1Builder& b : {TextDocument(), NotesDocument(), ColumnsDocument()}) {
      EXPECT_EQ(LinesOf(b.Build(true), policy), LinesOf(b.Build(), policy));
    }
  }
  // A first byte 0 with byte 74 set is no header: the 128 bytes are text.
  Bytes odd = Mac1Builder().Text("Plain").Build(true);
  odd[74] = 'Z';
  EXPECT_EQ(BodyOf(odd).front(), Char('D'));
}

TEST(MacWp1Open, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::string(MACWP1_FIXTURES_DIR) + "/" + f.name, std::ios::binary);
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, f.bytes) << f.name << ": run fltmacwordperfect1_fixtures";
  }
}

TEST(MacWp1Codes, BytesAndFunctions) {
  struct Case {
    const char* what;
    Bytes bytes;
    Lines body;
  };
  const Case cases[] = {
      {"0x00 is dropped", {'a', 0x00, 'b'}, {Char('a'), Char('b')}},
      {"0x81 sends nothing and shifts nothing", {'a', 0x81, 'b'}, {Char('a'), Char('b')}},
      {"a header of 19 bytes is passed over", Concat({Mac1Builder().Header(0x02, 72, 72, {}).Body(), {'x'}}),
       {Char('x')}},
      {"specials", {0x2D, 0xA0, 0x89, 0x8F},
       {"SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_PAGENUMBER class=SO_CLASS_TEXT"}},
      {"E1 gives a character, 0xFF as a class character", {0xE1, 0x8A, 0xE1, 0xE1, 0xFF, 0xE1, 0xE1, 0x00, 0xE1},
       {"SOEMITCHAR character=0x008A", "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT"}},
      {"an attribute goes on and off once", {0x9D, 0x9D, 'a', 0x9C, 0x9C},
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", Char('a'), "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF"}},
      {"a damaged function is reported and the reading goes on after its last byte",
       {0xC2, 0x00, 0x10, 'A', 'B'}, {kBadData, Char('B')}},
      {"a function cut by the end of the data", {'a', 0xEA, 'b'}, {Char('a'), kBadData}},
      {"a skipped function with a length", Concat({Mac1Builder().LengthFunction(0xDF, {'x', 'y'}).Body(), {'z'}}),
       {Char('z')}},
      {"the date and the time, once each", {0xEB, 0xE1, 0xE2, 0xE0, 0xE7, 0xEB},
       {"SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_TIME class=SO_CLASS_TEXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyOf(c.bytes), c.body) << c.what;
}

TEST(MacWp1Codes, TabSets) {
  struct Case {
    Mac1Builder doc;
    std::vector<int> positions;
  };
  const Case cases[] = {
      // A repeat entry 0xFE: two more stops, 36 points apart.
      {Mac1Builder().Tabs({{0, 36}, {0xFE, 36}}), {720, 1440, 2160}},
      // A repeat before any stop is passed over; the old list is dropped.
      {Mac1Builder().Tabs({{0xFE, 36}, {2, 72}}, {{0, 10}}), {1440}},
      // No more than 40 stops.
      {Mac1Builder().Tabs({{0, 10}, {0x80, 10}}), std::vector<int>(40)},
  };
  for (const Case& c : cases) {
    const Lines stops = sftest::TraceLinesOf(BodyOf(c.doc.Body()), {"SODEFINETABSTOP"});
    ASSERT_EQ(stops.size(), c.positions.size());
    for (size_t i = 0; i < stops.size(); ++i) {
      if (c.positions[i] == 0) continue;
      EXPECT_NE(stops[i].find("position=" + std::to_string(c.positions[i]) + "}"), std::string::npos) << stops[i];
    }
  }
}

TEST(MacWp1Codes, ColumnsMoveTheLeftMarginPerEntry) {
  const Lines margins = sftest::TraceLinesOf(BodyOf(ColumnsDocument().Build()), {"SOSETMARGINS"});
  // 0x87 (first column), 0x8C (second), 0x0B (first again), 0x88 (the
  // margins before the columns).
  EXPECT_EQ(margins, (Lines{Margins(1440, 10800), Margins(6480, 10800), Margins(1440, 10800),
                            Margins(1440, 10800)}));
  // Without a column list the codes change nothing.
  EXPECT_EQ(BodyOf(Mac1Builder().Code(0x87).Text("a").Code(0x0B).Code(0x88).Build()),
            (Lines{Char('a'), Char(' ')}));
}

TEST(MacWp1SubDocuments, AStopAtTheBeginningKeepsTheNoteAndItsEnd) {
  Mac1Builder b;
  b.Margins(90, 54).Code(0x9D).Text("Bo");
  b.Footnote(7, 36, 36, Mac1Builder().Code(0xB2).Text("note").Body());
  b.Text("dy");
  for (BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::Sections()}) {
    const Lines lines = LinesOf(b.Build(), policy);
    const size_t begin = IndexOf(lines, kSubBegin);
    const size_t end = IndexOf(lines, kSubEnd);
    ASSERT_LT(end, lines.size());
    // Exactly the note's text between the breaks.
    EXPECT_EQ(sftest::TraceText(Slice(lines, begin, end)), "note");
    EXPECT_NE(IndexOf(lines, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=7", begin), lines.size());
    EXPECT_NE(IndexOf(lines, Margins(720, 11520), begin), lines.size());
    // After it the margins and attributes before it.
    const Lines after = Slice(lines, end, lines.size());
    const Lines italic = sftest::TraceLinesOf(after, {"SOSETCHARATTR"});
    EXPECT_EQ(std::count(italic.begin(), italic.end(), "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON"), 0);
    const size_t margins = IndexOf(after, Margins(1800, 11160));
    const size_t bold = IndexOf(after, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
    const size_t text = IndexOf(after, Char('d'));
    EXPECT_LT(margins, text);
    EXPECT_LT(bold, text);
  }
}

TEST(MacWp1SubDocuments, DamagedAndNestedOnesEndCleanly) {
  struct Case {
    const char* what;
    Mac1Builder doc;
    std::string text;
    int errors;
  };
  // N2 = 100 with no bytes for it.
  Bytes claiming = Mac1Builder().Footnote(1, 36, 36, Mac1Builder().Text("ab").Body()).Body();
  claiming[27] = 100;
  const Case cases[] = {
      {"a footnote nested in a header is passed over",
       Mac1Builder()
           .Header(0x02, 72, 72,
                   Mac1Builder().Text("H1").Footnote(1, 36, 36, Mac1Builder().Text("N").Body()).Text("H2").Body())
           .Text("body"),
       "H1H2body", 0},
      {"a footnote whose header claims more than its length", Mac1Builder().Raw(claiming).Text("body"), "body", 1},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.doc.Build());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what << ": " << (r.faults.empty() ? "" : r.faults.front());
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), kBadData), c.errors) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(sftest::TraceText(r.lines), c.text) << c.what;
    }
  }
}

TEST(MacWp1SubDocuments, ACountPastTheLengthEndsTheNoteWhereItsLengthSays) {
  // The note's last function, D8 00, takes two bytes of the trailer and is
  // not closed; its bytes pass the length, so the note ends at the end its
  // length gives and "after" is body text again.
  Mac1Builder note;
  note.Text("ab").Code(0xD8).Code(0x00);
  const auto r = Trace(Mac1Builder().Footnote(1, 36, 36, note.Body()).Text("after").Build());
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), kBadData), 2);
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), kSubBegin), 1);
  EXPECT_EQ(sftest::TraceText(r.lines), "abafter");
  EXPECT_EQ(IndexOf(r.lines, Char('a')) + 1, IndexOf(r.lines, Char('b')));
  EXPECT_LT(IndexOf(r.lines, Char('b')), IndexOf(r.lines, kSubEnd));
  EXPECT_LT(IndexOf(r.lines, kSubEnd), IndexOf(r.lines, Char('f')));
}

TEST(MacWp1SubDocuments, ADocumentCutInsideOneEndsIt) {
  const Bytes whole = NotesDocument().Build();
  const auto at = [&whole](std::string_view text) {
    return static_cast<size_t>(std::search(whole.begin(), whole.end(), text.begin(), text.end()) - whole.begin());
  };
  // Cut in a note's text, and inside a function in a note's text.
  Bytes inFunction(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at("Second.") + 3));
  inFunction.insert(inFunction.end(), {0xC0, 0x00, 0x00});
  for (const Bytes& doc : {Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at("The note.") + 4)),
                           inFunction}) {
    const size_t cut = doc.size();
    for (BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
      const auto r = Trace(doc, policy);
      ASSERT_GE(r.lines.size(), 2u);
      EXPECT_TRUE(r.faults.empty()) << cut << ": " << (r.faults.empty() ? "" : r.faults.front());
      EXPECT_EQ(r.lines[r.lines.size() - 2], kSubEnd) << cut;
      EXPECT_EQ(r.lines.back(), kEof) << cut;
    }
  }
}

TEST(MacWp1SubDocuments, AReturnIntoOneEndsItWithItsOwnOuterFormat) {
  // Each sub-document has other margins around it: a header, a footnote
  // inside a paragraph, a footer.
  Mac1Builder b;
  b.Margins(90, 54).Text("A");
  b.Header(0x02, 72, 72, Mac1Builder().Text("Head").Paragraph().Text("er").Body());
  b.Margins(100, 60).Text("B");
  b.Footnote(3, 36, 36, Mac1Builder().Text("No").Paragraph().Text("te").Body());
  b.Margins(110, 66).Text("C");
  b.Header(0x00, 72, 72, Mac1Builder().Text("Foot").Paragraph().Text("er").Body());
  b.Text("D");
  const Bytes doc = b.Build();
  // Stops: 1 header begins, 2 its paragraph, 3 it ends, 4 note begins, 5
  // its paragraph, 6 it ends, 7 footer begins, 8 its paragraph, 9 it ends.
  const struct {
    int steps;
    std::string outer;
  } cases[] = {{1, Margins(1800, 11160)}, {2, Margins(1800, 11160)}, {4, Margins(2000, 11040)},
               {5, Margins(2000, 11040)}, {8, Margins(2200, 10920)}};
  for (const auto& c : cases) {
    const Return r = ReadAfterReturnTo(MACWP1_PLUGIN, kFileId, doc, c.steps);
    EXPECT_EQ(r.again, r.straight) << c.steps;
    const size_t end = IndexOf(r.again, kSubEnd);
    ASSERT_LT(end, r.again.size()) << c.steps;
    const size_t next = std::min(IndexOf(r.again, kSubBegin, end), r.again.size());
    const Lines after = Slice(r.again, end, next);
    EXPECT_NE(IndexOf(after, c.outer), after.size()) << c.steps;
  }
}

}  // namespace
}  // namespace macwp1test
