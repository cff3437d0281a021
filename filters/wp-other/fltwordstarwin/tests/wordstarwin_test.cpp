// The container (header, directory, page walk, text chains), the tokens of
// the text, styles and the character state, damage and returns to places.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace wswtest {
namespace {

using namespace wswbuild;
using Lines = std::vector<std::string>;

// The id Trace passes unless a test names another; the plugin lists it along with 1064.
constexpr uint16_t kLegacy = 1062;
// Both strings are whole trace lines and are compared by equality. Damaged input has to end in
// exactly this pair: Paragraph() reports the error and returns the EOF code, then Run() makes the
// EOF stop.
const std::string kTruncated = "SOREPORTERROR error=SO_ERROR_TRUNCATED";
const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0";

// The helpers below read through here with the default policy; StopsChangeNothing passes Every()
// to compare the two.
sf::host::TraceResult Trace(const Bytes& bytes, uint16_t id = kLegacy,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WSW_PLUGIN, bytes, id, policy);
}

// Turns a trace into one short string, so a test can state its text at a glance. Attributes, fonts
// and the EOF break leave no mark, which is why a text without a final paragraph token ends
// without '|'.
std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  marks.specials = {{"SO_SPECIAL_TAB", "\\t"}, {"SO_SPECIAL_HARDSPACE", "~"}, {"SO_SPECIAL_HARDHYPHEN", "-"},
                    {"SO_SPECIAL_SOFTHYPHEN", "\\-"}, {"SO_SPECIAL_PAGEBREAK", "\\f"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

// Keeps the named calls in trace order, mixed as they came, so an expected list also checks the
// order between, say, characters and attributes. Calls that are not named go unchecked.
Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(Trace(bytes).lines, names);
}

// A document of one page whose text is these blocks.
Document OnePage(std::vector<Bytes> blocks) {
  // Starting from Sample() keeps its styles, fonts and page setup, so a test can use style and
  // font numbers without defining them. Texts and pages are replaced together because a page
  // refers to its text by index.
  Document doc = Sample();
  doc.texts = {TextStream{}};
  doc.texts[0].blocks = std::move(blocks);
  Page page;
  page.text = 0;
  doc.pages = {page};
  return doc;
}

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(WordStarWinOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WSW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // Exact values: a change to the size of the plugin's save or private data shows up here.
  EXPECT_EQ(info.saveDataSize, 64);
  EXPECT_EQ(info.privateDataSize, 1553);
  EXPECT_EQ(info.value3, 32);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1062, 1064}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:49:24");
  const Bytes sample = Build(Sample()).bytes;
  // The same bytes go in under three ids, so the type name follows from the id and not from the
  // content. 1000 is not among the plugin's ids, yet it opens and gets the name of 1062.
  for (const auto& [id, name] : {std::pair<uint16_t, const char*>{1062, "Legacy"}, {1064, "WordStar for Windows"},
                                 {1000, "Legacy"}}) {
    const auto r = Trace(sample, id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_STREQ(r.openInfo.typeName, name);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

TEST(WordStarWinOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::string(WSW_FIXTURES_DIR) + "/" + f.name, std::ios::binary);
    // The braces matter: with parentheses this line would declare a function. A file that can't be
    // opened gives empty bytes, which fail the comparison below.
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, f.bytes) << f.name << ": run fltwordstarwin_fixtures";
  }
}

TEST(WordStarWinOpen, WhatIsNoContainerIsRefused) {
  struct Case {
    const char* what;
    // An edit changes either the document before it is built or the bytes after, and ignores the
    // other argument.
    std::function<void(Document&, Bytes&)> edit;
    bool opens;
  };
  // Each version case changes one character of the sample's E3: E4 still opens, E2 and V3 do not.
  // The byte edits hit header fields at 15, 48 and 50, or names in the first three directory
  // entries: page tree, styles, fonts.
  const Case cases[] = {
      {"the sample", [](Document&, Bytes&) {}, true},
      {"version E4", [](Document& d, Bytes&) { d.versionDigit = '4'; }, true},
      {"version E2", [](Document& d, Bytes&) { d.versionDigit = '2'; }, false},
      {"version V3", [](Document& d, Bytes&) { d.versionLetter = 'V'; }, false},
      {"a directory entry size of 0", [](Document&, Bytes& b) { Put(b, 15, 0, 2); }, false},
      {"the page tree's entry past the directory", [](Document&, Bytes& b) { Put(b, 48, 6, 2); }, false},
      {"the page tree misnamed", [](Document&, Bytes& b) { b[kDirAt + 4] = 'X'; }, false},
      {"the first page record past the slots", [](Document&, Bytes& b) { Put(b, 50, 40, 4); }, false},
      {"the fonts misnamed", [](Document&, Bytes& b) { b[kDirAt + 2 * kEntrySize] = 'X'; }, false},
      {"no styles stream", [](Document&, Bytes& b) { b[kDirAt + kEntrySize] = 'X'; }, false},
      {"no style", [](Document& d, Bytes&) { d.styles[0].kind = d.styles[1].kind = d.styles[2].kind = 200; }, false},
      {"no page", [](Document& d, Bytes&) { d.pages[0].children = d.pages[1].children = {}; }, false},
      {"a text stream misnamed", [](Document& d, Bytes&) { d.texts[0].name = "WORK\0001.!LG"; }, false},
  };
  for (const Case& c : cases) {
    Document doc = Sample();
    // Edits to the bytes run here too, before the real bytes exist. The buffer has the sample's
    // size so that their offsets stay inside it; what they write is thrown away.
    Bytes scratch(Build(doc).bytes.size(), 0);
    c.edit(doc, scratch);  // the document's edits first
    Bytes bytes = Build(doc).bytes;
    Document unused = Sample();
    // The second call is for the edits to the bytes. Edits to the document land in a spare copy,
    // since theirs went into the build above.
    c.edit(unused, bytes);
    EXPECT_EQ(Trace(bytes).opened, c.opens) << c.what;
  }
  // Zeros long enough to cover the header fields, then no bytes at all: neither may open.
  EXPECT_FALSE(Trace(Bytes(600, 0)).opened);
  EXPECT_FALSE(Trace(Bytes{}).opened);
}

TEST(WordStarWinText, TheSampleReadsPageByPage) {
  // The end of a page's text breaks the paragraph when another page follows. A stream that already
  // ends with a paragraph token therefore gives an empty paragraph, seen as "||" before "Second
  // stream".
  EXPECT_EQ(TextOf(Build(Sample()).bytes),
            "The Title|Plain text with bold and italic words, a\\ttab~and 1st place.|A quote, justified|"
            "Centred by hand|Back to the style||Second stream under-lined\\-struck shown|Arial ten\\f|");
}

// The same document with 24-byte slots in every table, the later version's
// 108-byte page records, a chain stored out of order and an empty block
// reads the same.
TEST(WordStarWinText, SlotSizeVersionAndChainOrderChangeNothing) {
  const std::string text = TextOf(Build(Sample()).bytes);
  for (const Fixture& f : Fixtures()) {
    // This one breaks off at its damaged page tree, so its text is shorter; DamageEndsTheDocument
    // makes the same edit.
    if (f.name == "cyclic.leg") continue;
    EXPECT_EQ(TextOf(f.bytes), text) << f.name;
  }
}

TEST(WordStarWinText, ChainsAndGroups) {
  struct Case {
    const char* what;
    Document doc;
    std::string text;
  };
  Document middle = OnePage({Text("one "), Text("two "), Text("three")});
  // Blocks 0, 1 and 2 lie in slots 4, 1 and 2. Reading from the lowest used slot would give "two
  // three", so the start has to be found by following the links back to slot 4.
  middle.texts[0].slotOf = {4, 1, 2};  // the first used slot holds the second block
  Document empty = OnePage({Text("a"), Bytes{}, Bytes{}, Text("b")});
  // In the nested case 30 opens depth 1, the first 25 depth 2, the second 25 closes back to 1 and
  // the last 30 to 0, so "y" shows. In the dropped bytes each token's length must be exact: 7
  // takes 4 bytes, 21 takes 6, 31 takes 3. One byte too few or too many would shift the start of
  // the next token.
  const Case cases[] = {
      {"a chain found in its middle", middle, "one two three"},
      {"blocks without text", empty, "ab"},
      {"nested groups 30, 25, 25, 30",
       OnePage({Cat({Text("x"), GroupB(), Text("a"), GroupA(), Text("b"), GroupA(), Text("c"), GroupB(), Text("y")})}),
       "xy"},
      {"a group running to the end", OnePage({Cat({Text("x"), GroupA(), Text("gone")})}), "x"},
      {"tokens split over blocks", OnePage({Cat({Text("x"), {3, 2}}), Cat({{3}, Text("y"), {15}}), {2, 15}}),
       "xy~"},
      {"tokens whose bytes are dropped",
       OnePage({Cat({{7, 1, 2, 7, 8, 1, 2, 8, 21, 1, 2, 3, 4, 21, 24, 1, 2, 3, 24, 31, 1, 31, 0, 12, 29}, Text("z")})}),
       "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Build(c.doc).bytes), c.text) << c.what;
}

// Size tokens hold fifths of a half-point: 150 gives 150 / 5 = 30, and 0 falls back to the style's
// 24.
TEST(WordStarWinText, Attributes) {
  Document italicStyle = OnePage({Cat({Text("a"), Italic(2), Text("b"), Italic(0), Text("c")})});
  // Wanted() is the style's bits XOR the toggles. With italic in the style, Italic(2) gives 1 ^ 1
  // = 0 and Italic(0) clears the toggle, giving 1 ^ 0 = 1.
  italicStyle.styles[0].lines = 0x10;
  // An italic style: the toggle turns italic off, the reset gives the
  // style's italic back.
  EXPECT_EQ(CallsOf(Build(italicStyle).bytes, {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_ITALIC", false), Attr("SO_ATTR_ITALIC", true)}));
  // Two raises need two lowerings.
  const Document raised = OnePage({Cat({Script(0), Text("a"), Script(0), Text("b"), Script(0x81), Text("c"),
                                        Script(0x81), Text("d")})});
  // The depth runs 1, 2, 1, 0, and a call goes out just at the steps 0 to 1 and 1 to 0.
  EXPECT_EQ(CallsOf(Build(raised).bytes, {"SOSETCHARATTR", "SOEMITCHAR"}),
            (Lines{Attr("SO_ATTR_SUPERSCRIPT", true), "SOEMITCHAR character=0x0061 'a'",
                   "SOEMITCHAR character=0x0062 'b'", "SOEMITCHAR character=0x0063 'c'",
                   Attr("SO_ATTR_SUPERSCRIPT", false), "SOEMITCHAR character=0x0064 'd'"}));
  // Underline and double underline replace each other; bold toggles and
  // resets; strike-out.
  const Document lines = OnePage({Cat({Underline(2), Text("a"), Underline(3), Text("b"), Underline(0), Bold(),
                                       Text("c"), BoldReset(), Strike(1), Text("d"), Strike(0)})});
  // The old underline goes off before the new one comes on, so the two are not on together. Bold's
  // reset is a token value of its own, while strike-out resets on 0.
  EXPECT_EQ(CallsOf(Build(lines).bytes, {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_UNDERLINE", false),
                   Attr("SO_ATTR_DOUBLEUNDERLINE", true), Attr("SO_ATTR_DOUBLEUNDERLINE", false),
                   Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_BOLD", false), Attr("SO_ATTR_STRIKEOUT", true),
                   Attr("SO_ATTR_STRIKEOUT", false)}));
  // Font and size tokens.
  EXPECT_EQ(CallsOf(Build(OnePage({Cat({Font(1), Size(150), Text("x"), Size(0)})})).bytes,
                    {"SOSELECTFONT", "SOSETFONTHEIGHT"}),
            (Lines{"SOSETFONTHEIGHT halfPoints=24", "SOSELECTFONT number=0", "SOSELECTFONT number=1",
                   "SOSETFONTHEIGHT halfPoints=30", "SOSETFONTHEIGHT halfPoints=24"}));
}

TEST(WordStarWinText, StylesAndAlignment) {
  // A style token right after a paragraph's end gives the next paragraph
  // its format; the style's alignment, given back by token 23 with 4,
  // follows the next character.
  const Document doc = OnePage({Cat({Text("a"), Par(), StyleToken(2), Text("b"), Par(), StyleToken(1), Align(1),
                                     Text("c"), Align(4), Text("d"), Par()})});
  // LookForStyle() takes a style token right behind the paragraph's end, so the centring and bold
  // come before 'b'. Align(4) sends nothing itself: it sets alignPending_, and the loop skips
  // token 23 when sending what is pending. That is why 'd' still precedes the return to left.
  EXPECT_EQ(CallsOf(Build(doc).bytes, {"SOSETPARAALIGN", "SOEMITCHAR", "SOBREAK", "SOSETCHARATTR"}),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_LEFT", "SOEMITCHAR character=0x0061 'a'",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOSETPARAALIGN align=SO_ALIGN_CENTER",
                   Attr("SO_ATTR_BOLD", true), "SOEMITCHAR character=0x0062 'b'",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                   Attr("SO_ATTR_BOLD", false), "SOSETPARAALIGN align=SO_ALIGN_RIGHT",
                   "SOEMITCHAR character=0x0063 'c'", "SOEMITCHAR character=0x0064 'd'",
                   "SOSETPARAALIGN align=SO_ALIGN_LEFT", "SOBREAK code=SO_BREAK_PARAGRAPH info=0", kEof}));
  // A style token inside a paragraph waits for the next one; the heading's
  // format: indents, tabs, alignment, attributes, size, font, spacing.
  const Document inside = OnePage({Cat({Text("a"), StyleToken(3), Text("b"), Par(), Text("c")})});
  // At StyleToken(3) the 'a' has been sent, so paraStart_ is false and ChangeStyle() leaves the
  // format pending; 'b' keeps the old one. BeginParagraph() sends it before 'c'. Indents() doubles
  // its values, so left=1440 is a stored 720.
  const Lines calls = CallsOf(Build(inside).bytes, {"SOSETPARAINDENTS", "SOEMITCHAR", "SOSETPARAALIGN"});
  EXPECT_EQ(calls, (Lines{"SOSETPARAINDENTS left=0 right=0 firstLine=0", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                          "SOEMITCHAR character=0x0061 'a'", "SOEMITCHAR character=0x0062 'b'",
                          "SOSETPARAINDENTS left=1440 right=720 firstLine=-720",
                          "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", "SOEMITCHAR character=0x0063 'c'"}));
}

// The read's start: margins from the page setup, the style's indents and
// tabs, alignment, attributes, size, spacing and font.
TEST(WordStarWinText, TheReadsStartSendsTheWholeState) {
  Document doc = OnePage({Cat({Text("x")})});
  // The low half of the second number is the tab's kind, the high half its leader, and positions
  // are doubled. 0x12 at 1440 becomes a right tab with '.' at 2880, 0x23 a centred one with '_'.
  // An entry of 0 is skipped, so 3600 does not appear below.
  doc.styles[0].tabs = {{720, 0x01}, {1440, 0x12}, {2160, 0x23}, {2880, 0x04}, {3600, 0x00}};
  // Spacing values also reach the host doubled: 144, 100 and 50 become 288, 200 and 100.
  doc.styles[0].spacing = 144;
  doc.styles[0].before = 100;
  doc.styles[0].after = 50;
  doc.initialFont = 1;
  const Lines lines = Trace(Build(doc).bytes).lines;
  const Lines want = {"SOSETMARGINS left=2160 right=15120",
                      "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                      "SOBEGINTABSTOPS",
                      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=1440}",
                      "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x002E '.' leaderChar=0x002E '.' position=2880}",
                      "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x002E '.' leaderChar=0x005F '_' position=4320}",
                      "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=5760}",
                      "SOENDTABSTOPS",
                      "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                      "SOSETFONTHEIGHT halfPoints=24",
                      "SOSETPARASPACING rule=SO_SPACING_LINES line=288 before=200 after=100",
                      "SOSELECTFONT number=1"};
  // The margins open the state, so the comparison starts there and takes as many lines as
  // expected; an extra call in between fails it. No attribute line appears because none differs
  // from the read's starting values.
  const size_t at = wp::tracetest::IndexOf(lines, want[0]);
  ASSERT_LT(at, lines.size());
  EXPECT_EQ(wp::tracetest::Slice(lines, at, at + want.size()), want);
}

TEST(WordStarWinText, DamageEndsTheDocument) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Layout l = Build(Sample());
    Put(l.bytes, l.pageRecords[1] + 28, 1, 2);  // the second record leads back to the first
    Put(l.bytes, l.pageRecords[1] + 30, 0, 2);
    cases.push_back({"a cyclic page tree", l.bytes});
  }
  {
    // No page is met inside this circle, so counting the pages visited would not end the walk; the
    // steps between pages need a bound too.
    Layout l = Build(Sample());
    Put(l.bytes, l.pageRecords[1] + 10, 7, 2);  // its child no page either: a circle of no pages
    Put(l.bytes, l.pageRecords[1] + 28, 2, 2);
    Put(l.bytes, l.pageRecords[1] + 30, 0, 2);
    Put(l.bytes, l.pageRecords[1] + 92 + 18, 0, 2);
    cases.push_back({"a circle of records that are no pages", l.bytes});
  }
  {
    Layout l = Build(Sample());
    // The ring is closed both ways: the link at +14 leads from slot 2 on to 1, the one at +12 from
    // slot 1 back to 2. A search back for the first block therefore finds no start.
    const size_t last = TextSlotAt(l, 1, 2);  // the second stream's last block leads to its first
    Put(l.bytes, last + 14, 1, 2);
    Put(l.bytes, TextSlotAt(l, 1, 1) + 12, 2, 2);
    cases.push_back({"a ring chain", l.bytes});
  }
  {
    Layout l = Build(Sample());
    // Slot 9 does not exist, so the link has to be checked before it is used as an index.
    Put(l.bytes, TextSlotAt(l, 1, 2) + 14, 9, 2);
    cases.push_back({"a link beyond the slot table", l.bytes});
  }
  {
    Layout l = Build(Sample());
    Put(l.bytes, TextSlotAt(l, 1, 1) + 14, 1, 2);
    cases.push_back({"a link to itself", l.bytes});
  }
  {
    Bytes b = Build(Sample()).bytes;
    b.erase(b.end() - 20, b.end());
    cases.push_back({"text cut off", b});
  }
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes);
    // The damage lies behind the first page and is met while reading, so opening has to succeed.
    ASSERT_TRUE(r.opened) << c.what;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << c.what;
    // Keeps size() - 2 below from wrapping around on a short trace.
    ASSERT_GE(r.lines.size(), 2u) << c.what;
    EXPECT_EQ(r.lines[r.lines.size() - 2], kTruncated) << c.what;
    EXPECT_EQ(r.lines.back(), kEof) << c.what;
    // The first page is read whole.
    EXPECT_EQ(TextOf(c.bytes).substr(0, 10), "The Title|") << c.what;
  }
}

// A place in the middle of the second page's chain: the read from it, once
// the document has been read to the end, is the straight read's.
TEST(WordStarWinPlaces, AReturnContinuesInTheSameBlock) {
  const Bytes bytes = Build(Sample()).bytes;
  // The counts put the return at several places of the document. By then the plugin stands at its
  // end, so SeekTo() and SendState() must rebuild everything from the SaveData.
  for (int steps : {1, 3, 6, 7, 8}) {
    const auto r = wp::tracetest::ReadAfterReturnTo(WSW_PLUGIN, kLegacy, bytes, steps);
    // Two empty reads would be equal and prove nothing.
    EXPECT_FALSE(r.straight.empty()) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
}

// Stopping at every break changes nothing of the text or its format.
TEST(WordStarWinPlaces, StopsChangeNothing) {
  for (const Fixture& f : Fixtures()) {
    // Each paragraph break now ends a read, and the next one sends the whole state again. The
    // comparison below shows that this repetition alters nothing, for the cyclic fixture as well.
    const auto every = Trace(f.bytes, kLegacy, sf::host::BreakPolicy::Every());
    EXPECT_EQ(every.faults, Lines{}) << f.name;
    EXPECT_EQ(sftest::TraceText(every.lines), sftest::TraceText(Trace(f.bytes).lines)) << f.name;
  }
}

}  // namespace
}  // namespace wswtest
