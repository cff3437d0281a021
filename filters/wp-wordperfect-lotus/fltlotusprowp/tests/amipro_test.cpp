// What the Ami Pro plug-in sends for a document's head, styles, layouts,
// rulers, text and codes, and how it meets damaged documents.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/files.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "sf/stream.hpp"
#include "support/trace_text.hpp"

namespace amitest {
namespace {

using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;
using sftest::TraceLinesOf;

// The id Trace opens documents with unless a test passes its own; the type name test ties it to
// "Ami Professional".
constexpr uint16_t kFileId = 1057;

// Runs the plug-in over a document held in memory. An open that fails still gives a result, so a
// test about damaged input reads openResult itself; Of checks it for the others.
sf::host::TraceResult Trace(const std::string& doc, BreakPolicy policy = BreakPolicy::Sections(),
                            uint16_t fileId = kFileId) {
  return sf::host::TraceDocument(AMI_PLUGIN, ToBytes(doc), fileId, policy);
}

// Only the calls named, in the order they were sent. The check is an EXPECT because a gtest ASSERT
// cannot be used in a function that returns a value; after a failed open the caller still gets a
// list, so tests check its size before they index it.
Lines Of(const std::string& doc, std::initializer_list<const char*> names) {
  const auto r = Trace(doc);
  EXPECT_EQ(r.openResult, 0);
  return TraceLinesOf(r.lines, names);
}

// The text alone: a paragraph end shows as \n and a page break as \f, while font, ruler and
// attribute calls leave no mark.
std::string TextOf(const std::string& doc) { return sftest::TraceText(Trace(doc).lines); }

// Compares whole lines, so a call counts only when each of its arguments matches. std::count gives
// a signed number; the cast lets callers compare with 1u or 2u.
size_t Count(const Lines& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The lines after the read start (from the first character on).
Lines AfterStart(const Lines& lines) {
  // The first font height ends the read start and is itself dropped. What the start sends on its
  // own, such as the left alignment, therefore can't be mistaken for something a style or a code
  // sent. With no font height at all the result is empty.
  auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return sftest::IsCall(l, "SOSETFONTHEIGHT"); });
  return at == lines.end() ? Lines{} : Lines(at + 1, lines.end());
}

// A left stop with a blank leader. Kind 0 in a layout and kind 1 in an inline ruler both come out
// as this line, with only the position differing.
std::string Stop(int position) {
  return "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=" +
         std::to_string(position) + "}";
}

const std::string kHello = Document("", "Hello world\r\n\r\n");

// Each kind of failure has its own result: -4 for a protected document, -2 for a head that never
// reaches "[edoc]", -1 for a frame with no layout before it. The last document lacks "[edoc]" too,
// so its -1 also shows that the frame's failure is the one reported.
TEST(AmiOpen, Results) {
  struct Case {
    const char* what;
    std::string doc;
    int16_t result;
  };
  const Case cases[] = {
      {"minimal", kHello, 0},
      {"protected", "[encrypt]and more\r\n[edoc]\r\nx\r\n>", -4},
      {"protected, nothing after the tag", "[encrypt]", -4},
      {"head cut before [edoc]", "[ver]\r\n\t4\r\n[tag]\r\n\tBody Text\r\n", -2},
      {"no tag at all", "just some words\r\nand more\r\n", -2},
      {"empty", "", -2},
      {"second pass cut", "[ver]\r\n" + Layout("Standard", 1440, 10800, {}) + "[tag]\r\n", -2},
      {"frame without its layout", "[ver]\r\n[frm]\r\n\t1\r\n\t0\r\n", -1},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so blocks left behind by one case are not blamed on the next. The
    // result r is still alive at the comparison, so the blocks must be gone by the time the trace
    // returns, not when r goes.
    const uint32_t before = PlatformLiveBlocks();
    const auto r = Trace(c.doc);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    EXPECT_EQ(PlatformLiveBlocks(), before) << c.what;
  }
}

TEST(AmiOpen, FailedOpensFreeTheFramesAndTheIndex) {
  // Frames and an embedded index, then a head that never reaches "[edoc]".
  std::string doc = "[ver]\r\n" + Layout("Standard", 1440, 10800, {});
  // The frames come after a layout because a frame without one ends the open with -1, and this
  // test needs the head to be read on until it runs out.
  for (int i = 0; i < 12; ++i) doc += "[frm]\r\n\t1\r\n\t0\r\n\t0\r\n\t0\r\n\t100\r\n\t100\r\n\t0\r\n\t0\r\n\t0\r\n\tx\r\n\t0\r\n\t0\r\n\t1\r\n\t1\r\n\t0\r\n\t0\r\n\t0\r\n";
  const std::string index = "[Embedded]\r\n1.bmp,0,0,0,0,\r\n2.bmp,0,0,0,0,\r\n";
  // Taken before the index is appended, as the pointer has to give the offset of "[Embedded]"
  // itself.
  const size_t indexAt = doc.size();
  doc += index;
  const std::string pointer = std::to_string(indexAt);
  // The pointer fills the last 10 bytes: the offset right-aligned in eight columns, then CR LF.
  // Here the offset is 1096, so four spaces go before it. The subtraction is unsigned, so an
  // offset may have at most eight digits.
  doc += std::string(8 - pointer.size(), ' ') + pointer + "\r\n";
  const uint32_t before = PlatformLiveBlocks();
  EXPECT_EQ(Trace(doc).openResult, -2);
  EXPECT_EQ(PlatformLiveBlocks(), before);
}

// The same document is opened under each id, so the name follows from the id and not from the
// content. 1234 stands for an id without a name of its own and gets the name of 1057.
TEST(AmiOpen, TypeNamesAndCharacterSet) {
  struct Case {
    uint16_t fileId;
    const char* name;
  };
  for (const Case& c : {Case{1057, "Ami Professional"}, Case{1056, "Ami"}, Case{1061, "Professional Write PLUS"},
                        Case{1234, "Ami Professional"}}) {
    const auto r = Trace(kHello, BreakPolicy::Sections(), c.fileId);
    ASSERT_EQ(r.openResult, 0) << c.fileId;
    EXPECT_STREQ(reinterpret_cast<const char*>(r.openInfo.typeName), c.name) << c.fileId;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  }
}

TEST(AmiHead, WithoutLayoutTheDefaultPageAndTwentyStops) {
  const Lines lines = Of(kHello, {"SOSETMARGINS", "SODEFINETABSTOP"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "SOSETMARGINS left=1440 right=10800");
  // One margins line and twenty stops. There may be more, since the first paragraph sends its
  // ruler again.
  ASSERT_GE(lines.size(), 21u);
  // The stops are 720 apart, from 720 to 14400; they go on past the right margin at 10800.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[1 + static_cast<size_t>(i)], Stop(720 * (i + 1))) << i;
}

// The Standard layout stands between two others, so neither taking the first layout nor taking the
// last one would pass.
TEST(AmiHead, OnlyTheStandardLayoutSuppliesThePage) {
  const std::string head = Layout("Other", 2000, 9000, {{0, 500}}) + Layout("Standard", 3000, 8000, {{3, 700}}) +
                           Layout("Third", 4000, 7000, {{0, 900}});
  const Lines lines = Of(Document(head, "x\r\n\r\n"), {"SOSETMARGINS", "SODEFINETABSTOP"});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SOSETMARGINS left=3000 right=8000");
  EXPECT_EQ(lines[1], "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x0020 ' ' position=700}");
}

// Decimal fields, seen through the indent code: first line = a + b,
// right = d, left = a + c.
TEST(AmiFields, DecimalFields) {
  struct Case {
    const char* code;
    const char* indents;
  };
  const Case cases[] = {
      {"<:I12,34,0,0>", "left=12 right=0 firstLine=46"},
      {"<:I-5>", "left=-5 right=0 firstLine=-5"},         // '>' ends the field and the code
      {"<:I,7,,9>", "left=0 right=9 firstLine=7"},         // empty fields are 0
      {"<:I1,[,2>", "left=0 right=-1 firstLine=0"},        // '[' gives -1 and stays
      {"<:I 12 34,0,0>", "left=12 right=0 firstLine=46"},  // a space after digits ends a field
      {"<:I1-2,0,0,0>", "left=1 right=0 firstLine=1"},     // '-' inside the digits ends the number
  };
  for (const Case& c : cases) {
    // The last indents line is the one the code sent; those of the read start come before it.
    const Lines lines = Of(Document("", std::string("x") + c.code + "\r\n\r\n"), {"SOSETPARAINDENTS"});
    EXPECT_EQ(lines.back(), std::string("SOSETPARAINDENTS ") + c.indents) << c.code;
  }
}

TEST(AmiStyles, DefinitionsOfTheBodyTextStyle) {
  struct Case {
    const char* what;
    StyleDef style;
    const char* expected;
  };
  // Each definition keeps the default name "Body Text", the style of a paragraph that names none,
  // so the text needs no "@name@" to use it.
  StyleDef plain;
  StyleDef swiss;
  // Changes only the family number, from 17 to 18; the face name is sent as it stands.
  swiss.fontFlags = 0x4000;
  StyleDef justified;
  justified.align = 0x18;
  StyleDef left;
  left.align = 0x0A;
  StyleDef lines15;
  // One and a half lines: 1.5 x 240 = 360. The height field stays at 240 here, whereas with flags
  // 0 below the height itself, 300, is sent as an exact spacing.
  lines15.spacingFlags = 2;
  lines15.before = 120;
  lines15.after = 60;
  StyleDef exact;
  exact.spacingFlags = 0;
  exact.height = 300;
  StyleDef indented;
  indented.align = 0x14;  // centred, right indent from the base
  // Both offsets count from the base: left is 100 + 20 = 120 and first line is 100 + 50 = 150.
  indented.indentBase = 100;
  indented.firstOffset = 50;
  indented.leftOffset = 20;
  StyleDef bold;
  // 0x1 is bold and 0x4 is underline. The size is in twentieths of a point and is sent in half
  // points, so 280 becomes 28.
  bold.fontFlags = 0x1 | 0x4;
  bold.size = 280;
  const Case cases[] = {
      {"roman face", plain, "SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|17 face=\"Times New Roman\""},
      {"swiss face", swiss, "SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|18 face=\"Times New Roman\""},
      {"justified", justified, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"},
      {"1.5 lines", lines15, "SOSETPARASPACING rule=SO_SPACING_LINES line=360 before=120 after=60"},
      {"exact", exact, "SOSETPARASPACING rule=SO_SPACING_EXACT line=300 before=0 after=0"},
      {"indents", indented, "SOSETPARAINDENTS left=120 right=0 firstLine=150"},
      {"centred", indented, "SOSETPARAALIGN align=SO_ALIGN_CENTER"},
      {"bold", bold, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"},
      {"underline", bold, "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON"},
      {"size", bold, "SOSETFONTHEIGHT halfPoints=28"},
  };
  for (const Case& c : cases) {
    const Lines lines = AfterStart(Trace(Document(Style(c.style), "x\r\n\r\n")).lines);
    // Exactly once: a value sent twice fails just as a missing one does.
    EXPECT_EQ(Count(lines, c.expected), 1u) << c.what;
  }
  // 0x0A is left: nothing to send after the read start's left alignment.
  EXPECT_EQ(TraceLinesOf(AfterStart(Trace(Document(Style(left), "x\r\n\r\n")).lines), {"SOSETPARAALIGN"}).size(), 0u);
}

TEST(AmiStyles, StyleNamesDropSpacesAndAreFoundOnce) {
  StyleDef body;
  // Three spaces here against one in the usual name; the two match only because spaces don't
  // count.
  body.name = "Body   Text";
  body.size = 300;
  const Lines lines = AfterStart(Trace(Document(Style(body), "one\r\n\r\ntwo\r\n\r\n")).lines);
  EXPECT_EQ(Count(lines, "SOSETFONTHEIGHT halfPoints=30"), 1u);  // two paragraphs, sent once
}

TEST(AmiStyles, TabListsOfStyles) {
  StyleDef none;
  none.tabList = true;  // a count of 0
  StyleDef two;
  two.tabList = true;
  // The low part of the kind word is the type, 2 for centre and 4 for decimal; 0x8000 adds the dot
  // leader. A decimal stop also gets '.' as its align character.
  two.tabs = {{0x8002, 1000}, {4, 2000}};
  // A count of 0: the ruler in force is sent, no list of the style.
  const Lines noList = TraceLinesOf(AfterStart(Trace(Document(Style(none), "x\r\n\r\n")).lines), {"SOBEGINTABSTOPS", "SODEFINETABSTOP"});
  // The begin line and the twenty default stops, as the document has no layout.
  EXPECT_EQ(noList.size(), 21u);
  const Lines lines = TraceLinesOf(AfterStart(Trace(Document(Style(two), "x\r\n\r\n")).lines), {"SODEFINETABSTOP"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x002E '.' position=1000}");
  EXPECT_EQ(lines[1], "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0020 ' ' position=2000}");
}

TEST(AmiStyles, ExplicitStyles) {
  StyleDef body;
  StyleDef heading;
  heading.name = "Heading";
  heading.size = 400;
  heading.fontFlags = 0x1;
  const std::string head = Style(body) + Style(heading);
  // Loaded from the head on first use, then found among the slots.
  const Lines lines = AfterStart(Trace(Document(head, "@Heading@Title\r\n\r\nbody\r\n\r\n@Heading@Again\r\n\r\n")).lines);
  // Twice, because the body paragraph between the headings goes back to its own size and weight,
  // and the second heading has to send them again.
  EXPECT_EQ(Count(lines, "SOSETFONTHEIGHT halfPoints=40"), 2u);
  EXPECT_EQ(Count(lines, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"), 2u);
  EXPECT_EQ(TextOf(Document(head, "@Heading@Title\r\n\r\n@Missing@Still here\r\n\r\n")), "Title\nStill here\n");
  // A style not in the head changes nothing.
  const Lines missing = AfterStart(Trace(Document(Style(body), "a\r\n\r\n@Missing@b\r\n\r\n")).lines);
  // The one line is the face of Body Text. Its size of 240 is the 24 half points already in force
  // from the read start, so no height is sent, and it has no attributes.
  EXPECT_EQ(TraceLinesOf(missing, {"SOSETFONTHEIGHT", "SOSELECTFONTBYNAME", "SOSETCHARATTR"}).size(), 1u);
}

TEST(AmiText, CharactersAndCodes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // An '@' names a style only at the start of a paragraph, and "@@" there is a plain '@'. An
  // unknown code is skipped up to the '>' that matches its '<', so groups nested inside it go too.
  // "cut" has no \n because the text ends before its paragraph does.
  const Case cases[] = {
      {"one\r\ntwo\r\n\r\n", "onetwo\n"},  // joined lines: no break, no space
      {"a<<b>>c<;>d<[>e\r\n\r\n", "a<b>c>d[e\n"},
      {"a@mid@dle\r\n\r\n", "a@mid@dle\n"},
      {"@@at\r\n\r\n", "@at\n"},
      {"one\r\n\r\n\r\ntwo\r\n\r\n", "one\n\ntwo\n"},
      {"cut>here\r\n\r\n", "cut"},  // a single '>' ends the text
      {"x<:Nskipped 1,2>y<Zunknown <nested> code>z\r\n\r\n", "xyz\n"},
      {"a<:F<hidden>text>b\r\n\r\n", "ab\n"},
      {"a\tb\r\n\r\n", "a\tb\n"},
      {"a<:p<x>>b\r\n\r\n", "a\fb\n"},
      {"a<:Rq1,2,3>b\r\n\r\n", "ab\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Document("", c.text)), c.expected) << c.text;
}

TEST(AmiText, CodedCharactersAndSpecials) {
  // After '\' a character is raised by 0x80: 'A' (0x41) gives 0xC1 and 0x7F gives 0xFF. After '/'
  // it is raised by 0x40: 'a' (0x61) gives 0xA1, and '`' (0x60) would give 0xA0, which goes out as
  // a hard space. After '*' the 'a' drops by 0x20 to 0x41.
  const Lines lines = Of(Document("", "<\\A><\\\x7F><*a><*7><**></a></`><:D><:P>\r\n\r\n"),
                         {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL"});
  const Lines expected = {
      "SOEMITCHAR character=0x00C1",
      "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT",
      "SOEMITCHAR character=0x0041 'A'",
      "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT",
      "SOEMITSPECIAL code=SO_SPECIAL_LINEBREAK class=SO_CLASS_TEXT",
      "SOEMITCHAR character=0x00A1",
      "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
      "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT",
      "SOEMITSPECIAL code=SO_SPECIAL_PAGENUMBER class=SO_CLASS_TEXT",
  };
  EXPECT_EQ(lines, expected);
}

TEST(AmiText, AttributesAlignmentAndSpacingCodes) {
  // The second "<+!>" sends nothing, as bold is already on. "<+ >" turns off what is still on,
  // underline and then italic, and says nothing of bold, which is off by then.
  const Lines attrs = Of(Document("", "<+!><+!>bold<-!><+\"><+#>x<+ >y\r\n\r\n"), {"SOSETCHARATTR"});
  const Lines expectedAttrs = {
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",    "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"};
  EXPECT_EQ(attrs, expectedAttrs);

  struct Case {
    const char* code;
    const char* spacing;
  };
  // Negative numbers count in half lines: -2 is 1.5 x 240 = 360 and -3 is 2 x 240 = 480. A
  // positive number is an exact height, and 0 or no number falls back to at least 240.
  const Case spacing[] = {
      {"<:S+-2>", "rule=SO_SPACING_LINES line=360"}, {"<:S+-3>", "rule=SO_SPACING_LINES line=480"},
      {"<:S+300>", "rule=SO_SPACING_EXACT line=300"}, {"<:S+0>", "rule=SO_SPACING_ATLEAST line=240"},
      {"<:S>", "rule=SO_SPACING_ATLEAST line=240"},
  };
  for (const Case& c : spacing) {
    const Lines lines = AfterStart(Trace(Document("", std::string("x") + c.code + "\r\n\r\n")).lines);
    EXPECT_EQ(TraceLinesOf(lines, {"SOSETPARASPACING"}),
              Lines{std::string("SOSETPARASPACING ") + c.spacing + " before=0 after=0"})
        << c.code;
  }

  // Centred by a code: back to left at the paragraph's end.
  const Lines align = AfterStart(Trace(Document("", "<+B>centred\r\n\r\nplain\r\n\r\n")).lines);
  EXPECT_EQ(TraceLinesOf(align, {"SOSETPARAALIGN"}),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_LEFT"}));
}

TEST(AmiText, FontCode) {
  StyleDef body;
  // In "1Courier" the leading digit is not part of the face. "<:f200>" gives a size alone and
  // leaves Courier in force, so no face follows the 20. The last two lines expected are the
  // style's own size and face, put back when the paragraph ends.
  const Lines lines = AfterStart(Trace(Document(Style(body), "a<:f300,1Courier,0>b<:f200>c\r\n\r\n")).lines);
  const Lines fonts = TraceLinesOf(lines, {"SOSETFONTHEIGHT", "SOSELECTFONTBYNAME"});
  const Lines expected = {"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|17 face=\"Times New Roman\"",
                          "SOSETFONTHEIGHT halfPoints=30",
                          "SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|17 face=\"Courier\"",
                          "SOSETFONTHEIGHT halfPoints=20",
                          "SOSETFONTHEIGHT halfPoints=24",
                          "SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|17 face=\"Times New Roman\""};
  EXPECT_EQ(fonts, expected);
}

TEST(AmiRulers, InlineAndDefaultRulers) {
  // The second number is the count of stops, and a kind and a position follow for each: 1,500 and
  // 3,900. "<:R>" without numbers goes back to the default ruler.
  const Lines lines = AfterStart(Trace(Document("", "a<:R1,2,1,500,3,900>b\r\n\r\n<:R>c\r\n\r\n")).lines);
  const Lines stops = TraceLinesOf(lines, {"SODEFINETABSTOP", "SOBEGINTABSTOPS"});
  // The first paragraph's ruler (20 default stops), the inline ruler, the default ruler.
  ASSERT_EQ(stops.size(), 21u + 3u + 21u);
  EXPECT_EQ(stops[22], Stop(500));
  EXPECT_EQ(stops[23], "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x0020 ' ' position=900}");
  EXPECT_EQ(stops[25], Stop(720));
}

TEST(AmiRulers, TheSampleInlineRulerKeepsThirtyStops) {
  const std::string path = std::string(AMI_CORPUS_DIR) + "/word-processor/testAmiPro12.sam";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample documents";
  // Binary, so that the CR LF pairs reach the plug-in as they are stored.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Lines lines = AfterStart(Trace(doc).lines);
  // The inline ruler: the list after the layout's, which the first
  // paragraph sends.
  const auto first = std::find(lines.begin(), lines.end(), "SOENDTABSTOPS");
  const auto begin = std::find(first, lines.end(), "SOBEGINTABSTOPS");
  const auto end = std::find(begin, lines.end(), "SOENDTABSTOPS");
  ASSERT_NE(end, lines.end());
  // Less one for the begin line itself.
  EXPECT_EQ(end - begin - 1, 30);
  EXPECT_EQ(*(begin + 1), Stop(282));
}

// The sample's text, written out by hand: an empty paragraph of rulers and
// fonts and a blank line, a heading, then one paragraph of eleven sentences
// over wrapped lines, which the final '>' ends.
TEST(AmiText, TheSampleText) {
  const std::string path = std::string(AMI_CORPUS_DIR) + "/word-processor/testAmiPro12.sam";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample documents";
  std::ifstream in(path, std::ios::binary);
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected = "\n\nSluwe Sjaantje sloeg de slome slager\n";
  // Each sentence brings its own space, because wrapped lines are joined without one. No \n
  // follows the last sentence, as the '>' comes before a paragraph end.
  for (int i = 0; i < 11; ++i) expected += "Sluwe Sjaantje sloeg de slome slager. ";
  EXPECT_EQ(sftest::TraceText(Trace(doc).lines), expected);
}

// A read resumed at a paragraph: the page values and ruler in force, then
// the paragraph values in force, as the read that went on has them.
TEST(AmiPlaces, AResumedReadSendsWhatIsInForce) {
  StyleDef body;
  body.align = 0x14;  // centred
  StyleDef other;
  other.name = "Other";
  const std::string doc = Document(Style(body) + Style(other) + Layout("Standard", 2000, 9000, {{0, 800}}),
                                   "centred<:I100,0,50,0>\r\n\r\n@Other@same paragraph values\r\n\r\n");
  // Stops at each break, so that the second paragraph is sent by a resumed read.
  const auto r = Trace(doc, BreakPolicy::Every());
  const Lines& lines = r.lines;
  const auto brk = std::find(lines.begin(), lines.end(), "SOBREAK code=SO_BREAK_PARAGRAPH info=0");
  ASSERT_NE(brk, lines.end());
  // All that was sent after the first paragraph break, beginning with what the resumed read sends
  // at its start.
  const Lines second(brk + 1, lines.end());
  const Lines sent = TraceLinesOf(second, {"SOSETMARGINS", "SOSETPARAINDENTS", "SOSETPARAALIGN", "SODEFINETABSTOP"});
  const Lines expected = {"SOSETMARGINS left=2000 right=9000", "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                          "SOSETPARAALIGN align=SO_ALIGN_CENTER", Stop(800),
                          "SOSETPARAINDENTS left=150 right=0 firstLine=100"};
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(r.faults.empty());
}

// A read resumed after a paragraph break starts with the font size in
// force there, so a blank paragraph or the end right after the stop has the
// size the read that went on has.
TEST(AmiPlaces, AResumedReadStartsWithTheSizeInForce) {
  StyleDef body;
  body.size = 200;  // 10 points
  const std::string doc = Document(Style(body) + Layout("Standard", 1440, 10800, {}), "small\r\n\r\n\r\n");
  for (const BreakPolicy& policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const Lines sizes = TraceLinesOf(Trace(doc, policy).lines, {"SOSETFONTHEIGHT"});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), "SOSETFONTHEIGHT halfPoints=24");  // the start of the document
    // Any later height must be the 20 of the style's 200. A resumed read that began with the
    // document's 24 again would fail here.
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], "SOSETFONTHEIGHT halfPoints=20");
  }
}

// The exported group skipper: n groups whose '<' has been read.
TEST(AmiExport, BracketBoySkipsNestedGroups) {
  void* lib = dlopen(AMI_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using BracketBoyFn = int16_t (*)(void*, uint16_t, uint16_t);
  auto bracketBoy = reinterpret_cast<BracketBoyFn>(dlsym(lib, "BRACKETBOY"));
  ASSERT_NE(bracketBoy, nullptr);
  struct Case {
    const char* text;
    uint16_t n;
    int next;
  };
  // "<x>y>z" shows that an inner group must close before the outer one does. In "<<>q" the doubled
  // '<' is a character and opens no group, so the first '>' is the end. With n = 0 nothing is
  // read, and text that runs out leaves the stream at its end, where the next byte is -1.
  const Case cases[] = {{"a>b", 1, 'b'},    {"<x>y>z", 1, 'z'}, {"<<>q", 1, 'q'},
                        {"x>y>z", 2, 'z'},  {"abc", 1, -1},     {"a>b", 0, 'a'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sf::host::MemoryFile file(ToBytes(c.text));
    sf::FilterStream* s = sf::FilterStreamCreate(file.c());
    ASSERT_NE(s, nullptr);
    // The result is 0 even for "abc", where no '>' is found; only the position of the stream tells
    // the cases apart.
    EXPECT_EQ(bracketBoy(s, c.n, 1), 0);
    EXPECT_EQ(sf::FilterStreamGetByte(s), c.next);
    sf::FilterStreamDestroy(s);
  }
  dlclose(lib);
}

// The stored fixtures (read by the conformance checks and the golden
// traces) are what the builder makes; AMI_WRITE_FIXTURES=1 writes them.
TEST(AmiFixtures, StoredFixturesAreTheBuiltOnes) {
  for (const auto& [name, doc] : Fixtures()) {
    const std::string path = std::string(AMI_FIXTURE_DIR) + "/" + name;
    // The temporary stream is closed at the end of this statement, so the read below sees the
    // whole file, and a run that writes also checks what it wrote.
    if (std::getenv("AMI_WRITE_FIXTURES") != nullptr) std::ofstream(path, std::ios::binary) << doc;
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fixture that is absent reads as an empty string and fails here, since none of the built
    // documents is empty.
    EXPECT_EQ(stored, doc) << name;
  }
}

}  // namespace
}  // namespace amitest
