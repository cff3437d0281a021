// The record layer, escape blocks, format subtypes, decimal tabs, the open's
// test and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace wmtest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1018;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WORDMARC_PLUGIN, bytes, kFileId, policy);
}

// A document of one format block (tab stops at 10 and 20) and then the
// content given, in one record.
Bytes Doc(const Bytes& content, const Bytes& format = Builder::Tabs({10, 20})) {
  Builder b;
  b.Format(format);
  b.Raw(content);
  return b.Build();
}

std::string TextOf(const Lines& lines) { return sftest::TraceText(lines); }

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

std::string Stop(const char* type, const char* align, int position) {
  return std::string("SODEFINETABSTOP stop={type=") + type + " alignChar=" + align +
         " leaderChar=0x0020 ' ' position=" + std::to_string(position) + "}";
}

TEST(WordmarcOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WORDMARC_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 149);
  EXPECT_EQ(info.privateDataSize, 564);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 26 1994");
  EXPECT_EQ(info.buildTime, "11:20:38");
  const auto r = Trace(Doc(S("x")));
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "WORDMARC");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
}

TEST(WordmarcOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(WORDMARC_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltwordmarc_fixtures";
    const auto r = Trace(f.bytes);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

// The open needs an escape block of type 2, found through the record layer
// after other escape blocks (whose bytes are skipped).
TEST(WordmarcOpen, WantsAFormatBlock) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;
  };
  Builder later;
  later.Text("text ").Esc(1, {kEsc, 3, 2}).Record().Text("more").Esc(2, {0, 0}).Record();
  Builder hidden;
  hidden.Text("text ").Esc(1, {kEsc, 3, 2}).Record();
  Builder cut;
  cut.Text("text").Raw({kEsc, 5});
  const Case cases[] = {{"empty", {}, false},
                        {"text only", Builder().Para("Hello").Build(), false},
                        {"a format block", Doc(S("x")), true},
                        {"in a later record", later.Build(), true},
                        {"inside a skipped block", hidden.Build(), false},
                        {"cut after ESC and N", cut.Build(), false}};
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes);
    EXPECT_EQ(r.opened, c.opens) << c.name;
    if (!c.opens) {
      EXPECT_EQ(r.openResult, -1) << c.name;
    }
  }
}

// Record lengths: a high byte of 6 or more is dropped; lengths 0 to 3 are
// records without content; the end of the data inside a length ends.
TEST(WordmarcRecords, Lengths) {
  struct Case {
    const char* name;
    Bytes loose;
    std::string text;
  };
  const Case cases[] = {
      {"high byte 6", {0x06, 7, 'a', 'b', 'c', 0, 0}, "abc"},
      {"high byte 0xFF", {0xFF, 6, 'a', 'b', 0, 0}, "ab"},
      {"high byte 5", {0x05, 0, 'a', 'b', 'c'}, "abc"},  // 1280 bytes: cut by the data's end
      {"lengths 0 to 3", {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 6, 'o', 'k', 0, 0}, "ok"},
      {"a cut length", {0, 6, 'o', 'k', 0, 0, 0}, "ok"},
  };
  for (const Case& c : cases) {
    Builder b;
    b.Format(Builder::Tabs({}));
    b.Loose(c.loose);
    const auto r = Trace(b.Build());
    ASSERT_TRUE(r.opened) << c.name;
    EXPECT_EQ(TextOf(r.lines), c.text) << c.name;
    EXPECT_EQ(r.lines.back(), kEof) << c.name;
  }
}

// The text of escape blocks and control bytes.
TEST(WordmarcText, EscapesAndControls) {
  struct Case {
    const char* name;
    Bytes content;
    std::string text;
  };
  const Case cases[] = {
      {"type 10 with 0", {kEsc, 3, 10, 0, 0}, "0"},
      {"type 10 with 65535, N - 3 skipped", {kEsc, 5, 10, 0xFF, 0xFF, 'x', 'y', 'z'}, "65535z"},
      {"type 16", {kEsc, 2, 16, '@', 'z'}, "@z"},
      {"type 8 sends N - 2", {kEsc, 4, 8, 7, 'a', 'b', 'c'}, "abc"},
      {"type 8 with N 1 sends none", {kEsc, 1, 8, 7, 'a'}, "a"},
      {"skipped N - 1", {kEsc, 3, 21, 'a', 'b', 'c'}, "c"},
      {"skipped with N 0", {kEsc, 0, 21, 'c'}, "c"},
      {"type 6 skips C - 1", {kEsc, 5, 6, 3, 'S', 'x', 'y', 'z'}, "Sz"},
      {"type 6 with C 0", {kEsc, 5, 6, 0, 'S', 'z'}, "Sz"},
      {"types 0 and 29: what follows is text", {kEsc, 'a', 0, 'b', kEsc, 'c', 29, 'd'}, "bd"},
      {"type 12 and 11 bytes", {kEsc, 9, 12, 0, 11, 'a'}, "a"},
      {"type 17 skips the record", {kEsc, 1, 17, 'a', 'b'}, ""},
      {"control 4 without type 11", {'a', 4, 'b'}, "ab"},
      {"specials", {5, 6, 7, 9}, "\t"},
      {"a page break", {'a', kEsc, 2, 3, 0, 'b'}, "a\fb"},
      {"cut in a block", {'a', kEsc, 5, 8, 3, 'b'}, "ab"},
  };
  for (const Case& c : cases) {
    const auto r = Trace(Doc(c.content));
    ASSERT_TRUE(r.opened) << c.name;
    EXPECT_EQ(TextOf(r.lines), c.text) << c.name;
    EXPECT_TRUE(r.faults.empty()) << c.name << ": " << r.faults.front();
  }
  // Control 4 ends a paragraph after an escape of type 11 (which skips the
  // rest of its record), once.
  Builder armed;
  armed.Format(Builder::Tabs({})).Text("x").Esc(11, S("skipped")).Record().Text("a").Raw({4, 'b', 4, 'c'});
  EXPECT_EQ(TextOf(Trace(armed.Build()).lines), "xa\nbc");
  // The specials in their order.
  const Lines specials = sftest::TraceLinesOf(Trace(Doc({5, 6, 7, 9})).lines, {"SOEMITSPECIAL"});
  EXPECT_EQ(specials, (Lines{"SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_TEXT",
                             "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
                             "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT",
                             "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT"}));
}

TEST(WordmarcText, Attributes) {
  const auto attrs = [](const Bytes& content) {
    return sftest::TraceLinesOf(Trace(Doc(content)).lines, {"SOSETCHARATTR"});
  };
  // Type 8: P 7 neither raised nor lowered; below raised, above lowered.
  EXPECT_TRUE(attrs({kEsc, 3, 8, 7, 'a'}).empty());
  EXPECT_EQ(attrs({kEsc, 3, 8, 6, 'a'}), (Lines{Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false)}));
  EXPECT_EQ(attrs({kEsc, 3, 8, 8, 'a'}), (Lines{Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false)}));
  // Type 7: bold and italic for its character, off at the next text byte
  // (not at a tab).
  EXPECT_EQ(attrs({kEsc, 3, 7, 0x60, 'B', 9, kEsc, 3, 7, 0x40, 'C', 'd'}),
            (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_BOLD", false),
                   Attr("SO_ATTR_ITALIC", false)}));
  // Underline on and off only on a change.
  EXPECT_EQ(attrs({kEsc, 2, 4, 0, 'a', kEsc, 1, 4, 'b', kEsc, 1, 5, kEsc, 1, 5}),
            (Lines{Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_UNDERLINE", false)}));
  // Type 6: struck through around its character.
  EXPECT_EQ(attrs({kEsc, 3, 6, 1, 'S'}), (Lines{Attr("SO_ATTR_STRIKEOUT", true), Attr("SO_ATTR_STRIKEOUT", false)}));
}

// Centring and indents end at the paragraph's end.
TEST(WordmarcText, CentringAndIndents) {
  const Lines lines = Trace(Doc({kEsc, 3, 14, 0, 0, kEsc, 3, 15, 0, 4, 'a', 13, 'b', 13})).lines;
  const size_t centre = IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER");
  const size_t indent = IndexOf(lines, "SOSETPARAINDENTS left=720 right=0 firstLine=0");
  const size_t brk = IndexOf(lines, kParagraph);
  ASSERT_LT(brk, lines.size());
  EXPECT_LT(centre, brk);
  EXPECT_LT(indent, brk);
  EXPECT_EQ(Slice(lines, brk + 1, brk + 3),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_LEFT", "SOSETPARAINDENTS left=0 right=0 firstLine=0"}));
  EXPECT_EQ(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_LEFT", brk + 3), lines.size());
}

// Format subtypes: margins, both spacings, and the ones whose bytes are
// skipped; a subtype cut by the record's end reads nothing past it.
TEST(WordmarcFormat, Subtypes) {
  const Lines lines = Trace(Doc(S("x"), Builder::Join({Builder::Margins(11, 61), Builder::Spacing3(2), {5, 1, 2, 3},
                                                       {9, 1, 2, 3, 4, 5}, {10, 1, 2, 3, 4, 0, 2, 8, 8},
                                                       {99, 1, 8, 8}, Builder::Spacing8(3)})))
                          .lines;
  EXPECT_NE(IndexOf(lines, Margins(1440, 8640)), lines.size());
  const Lines spacing = sftest::TraceLinesOf(lines, {"SOSETPARASPACING"});
  EXPECT_EQ(spacing, (Lines{"SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0",
                            "SOSETPARASPACING rule=SO_SPACING_EXACT line=480 before=0 after=0",
                            "SOSETPARASPACING rule=SO_SPACING_EXACT line=360 before=0 after=0"}));
  EXPECT_EQ(TextOf(lines), "x");
  // Margins whose count names more values than the record holds.
  const Lines cut = Trace(Doc(S("x"), Bytes{2, 5, 0, 11})).lines;
  EXPECT_NE(IndexOf(cut, Margins(1440, 9216)), cut.size());
  EXPECT_EQ(TextOf(cut), "x");
}

// A tab definition of 120 columns keeps the first 100; one that names more
// columns than its record holds keeps those it holds.
TEST(WordmarcFormat, TabDefinitions) {
  std::vector<uint16_t> columns;
  for (uint16_t c = 1; c <= 120; ++c) columns.push_back(c);
  Lines lines = Trace(Doc(S("x"), Builder::Tabs(columns))).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP"), 100u);
  EXPECT_NE(IndexOf(lines, Stop("SO_TAB_LEFT", "0x0000", 100 * 144)), lines.size());
  EXPECT_EQ(TextOf(lines), "x");
  lines = Trace(Doc(S("x"), Bytes{1, 9, 0, 10, 0, 20})).lines;
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SODEFINETABSTOP"}),
            (Lines{Stop("SO_TAB_LEFT", "0x0000", 1440), Stop("SO_TAB_LEFT", "0x0000", 2880)}));
}

// The first decimal tab of a paragraph scans it: each 8 marks the stop it
// reaches (counting the tabs before it), the list goes out once, and the
// next paragraph has the left stops again.
TEST(WordmarcFormat, DecimalTabs) {
  const Bytes format = Builder::Join({Builder::Tabs({10, 20, 30}), Builder::DecimalChars(".,;")});
  const Lines lines = Trace(Doc({'a', 9, 'b', 8, '1', 8, '2', 13, 'c', 8, 'd', 13}, format)).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOBEGINTABSTOPS"), 5u);
  const size_t marked = IndexOf(lines, "SOBEGINTABSTOPS", IndexOf(lines, "SOEMITCHAR character=0x0062 'b'"));
  ASSERT_LT(marked + 4, lines.size());
  EXPECT_EQ(Slice(lines, marked + 1, marked + 4),
            (Lines{Stop("SO_TAB_LEFT", "0x0000", 1440), Stop("SO_TAB_DECIMAL", "0x002C ','", 2880),
                   Stop("SO_TAB_DECIMAL", "0x003B ';'", 4320)}));
  const size_t brk = IndexOf(lines, kParagraph);
  EXPECT_EQ(IndexOf(lines, "SOBEGINTABSTOPS", marked + 1), brk + 1);
  EXPECT_EQ(lines[brk + 3], Stop("SO_TAB_LEFT", "0x0000", 2880));
  // The second paragraph's 8 reaches the first stop.
  const size_t second = IndexOf(lines, "SOBEGINTABSTOPS", brk + 2);
  ASSERT_LT(second + 1, lines.size());
  EXPECT_EQ(lines[second + 1], Stop("SO_TAB_DECIMAL", "0x002E '.'", 1440));
  EXPECT_EQ(TextOf(lines), "a\tb\t1\t2\nc\td\n");
  // Stops from the 100th on are not marked: the list is not sent again.
  Bytes many(100, 9);
  many.push_back(8);
  std::vector<uint16_t> columns;
  for (uint16_t c = 1; c <= 100; ++c) columns.push_back(c);
  EXPECT_EQ(sftest::CountStartingWith(Trace(Doc(many, Builder::Tabs(columns))).lines, "SOBEGINTABSTOPS"), 1u);
}

// A read after a stop inside a record goes on in that record; a return to
// a place after a later tab definition sends the definition of the place.
TEST(WordmarcPlaces, StopsAndReturns) {
  Builder b;
  b.Format(Builder::Tabs({10}));
  b.Text("one").Raw({13}).Text("two").Raw({13}).Record();
  b.Format(Builder::Tabs({30, 40}));
  b.Text("three").Raw({13}).Text("four");
  const Bytes doc = b.Build();
  const auto straight = Trace(doc);
  const auto stopping = Trace(doc, sf::host::BreakPolicy::Every());
  EXPECT_EQ(TextOf(stopping.lines), TextOf(straight.lines));
  EXPECT_EQ(TextOf(straight.lines), "one\ntwo\nthree\nfour");
  const Return r = ReadAfterReturnTo(WORDMARC_PLUGIN, kFileId, doc, 1);
  EXPECT_EQ(TextOf(r.again), TextOf(r.straight));
  const size_t tabs = IndexOf(r.again, "SOBEGINTABSTOPS");
  ASSERT_LT(tabs + 1, r.again.size());
  EXPECT_EQ(r.again[tabs + 1], Stop("SO_TAB_LEFT", "0x0000", 1440));
  EXPECT_LT(tabs, IndexOf(r.again, "SOEMITCHAR character=0x0074 't'"));
}

// One-byte paragraphs under a list of 100 stops, stopping at every break:
// the list goes out once, not at every read.
TEST(WordmarcPlaces, OutputStaysInProportion) {
  std::vector<uint16_t> columns;
  for (uint16_t c = 1; c <= 100; ++c) columns.push_back(c);
  const Bytes doc = Doc(Bytes(400, 13), Builder::Tabs(columns));
  const auto r = Trace(doc, sf::host::BreakPolicy::Every());
  EXPECT_EQ(sftest::CountStartingWith(r.lines, "SOBEGINTABSTOPS"), 1u);
  EXPECT_LT(r.lines.size(), 20 * doc.size());
}

}  // namespace
}  // namespace wmtest
