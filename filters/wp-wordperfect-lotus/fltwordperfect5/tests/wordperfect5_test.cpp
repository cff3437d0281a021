// The plug-in's answers about itself, the open, the codes of the document
// area, extended characters, attributes and the failure exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "sf/host/plugin.hpp"

namespace wp5test {
namespace {

using sf::host::StepResult;
using wp::Bytes;
using wp::Wp5Builder;

// Page breaks, hard or soft, are expected under this class; hyphens, hard spaces and the
// unknown-character special are expected under kText.
const std::string kGenerated = "SO_CLASS_GENERATED";
const std::string kText = "SO_CLASS_TEXT";

TEST(Wp5Info, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP5_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // This equals sizeof(Save), which a static_assert in wordperfect5.hpp also pins, so a new field
  // there has to take its bytes from the unused or reserved ones.
  EXPECT_EQ(info.saveDataSize, 1452);
  EXPECT_EQ(info.privateDataSize, 3445);
  EXPECT_EQ(info.value3, 543);
  EXPECT_EQ(info.sectionDataSize, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1005, 1038, 1083}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "13:04:44");
}

TEST(Wp5Open, TypeNameClassAndCharacterSet) {
  Wp5Builder b;
  b.Text("x");
  // Id 0 is none of the three file ids the plug-in lists, yet it opens and takes the 5.1 name;
  // only 1005 gives 5.0.
  const struct {
    uint16_t id;
    const char* name;
  } cases[] = {{1005, "WordPerfect 5.0"}, {1038, "WordPerfect 5.1"}, {1083, "WordPerfect 5.1"},
               {0, "WordPerfect 5.1"}};
  for (const auto& c : cases) {
    const auto r = Trace(b.Build(), c.id);
    ASSERT_TRUE(r.opened) << c.id;
    EXPECT_EQ(r.openInfo.fileClass, 0x78);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    EXPECT_STREQ(r.openInfo.typeName, c.name) << c.id;
  }
}

TEST(Wp5Open, PasswordProtectedDocumentIsRefused) {
  Wp5Builder b;
  // A non-zero encryption word in the header refuses the open with -4, before even the opening
  // format state is sent.
  b.Encryption(0x1234).Text("secret");
  const auto r = Trace(b.Build());
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.openResult, -4);
  EXPECT_TRUE(r.lines.empty());
}

TEST(Wp5Read, FormatStateComesFirstAndTheEndOfDataEndsTheRead) {
  Wp5Builder b;
  b.Text("Hi");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  // The order matters as well as the values. They are twips: line=240 is 12 points, left=1440 is
  // one inch, and right=12240 is the right edge, 8.5 inches from the left of the page, not the
  // width of a right margin.
  const Lines expected = {"SOSETSECTIONTYPE type=SO_SECTION_TEXT",
                          "SOSELECTFONT number=0",
                          "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                          "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=0 after=0",
                          "SOSETMARGINS left=1440 right=12240",
                          "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                          Char('H'),
                          Char('i'),
                          kEof};
  EXPECT_EQ(r.lines, expected);
  EXPECT_TRUE(r.faults.empty());
}

TEST(Wp5Read, SingleByteCodes) {
  // Each area is a document of its own, so no state passes between cases. 0xC8 and 0xCF must not
  // take the byte after them as data: 'a' and 'b' still appear. Some codes give two lines in a
  // fixed order, as 0x0B gives a space and then the soft page break.
  const struct {
    Bytes area;
    Lines expected;
  } cases[] = {
      {{0x7F}, {Char(0x7F)}},
      {{0x2D}, {Special("SO_SPECIAL_HARDHYPHEN", kText)}},
      {{0xC8, 'a', 0xCF, 'b'}, {Char('a'), Char('b')}},
      {{0x00, 0x01, 0x1F, 0x90, 0x83, 0xBF}, {}},
      {{0x0A}, {kParagraph}},
      {{0x91, 0x99, 0x87, 0x88, 0xAF, 0xB0},
       {kParagraph, kParagraph, kParagraph, kParagraph, kParagraph, kParagraph}},
      {{0x0B}, {Char(' '), Special("SO_SPECIAL_SOFTPAGEBREAK", kGenerated)}},
      {{0x0C}, {Special("SO_SPECIAL_PAGEBREAK", kGenerated)}},
      {{0x8C}, {kParagraph, Special("SO_SPECIAL_SOFTPAGEBREAK", kGenerated)}},
      {{0x0D, 0x94, 0x95}, {Char(' '), Char(' '), Char(' ')}},
      {{0xA0}, {Special("SO_SPECIAL_HARDSPACE", kText)}},
      {{0xA9, 0xAA}, {Char('-'), Char('-')}},
      {{0xAB}, {Char('-'), Special("SO_SPECIAL_SOFTPAGEBREAK", kGenerated)}},
      {{0xAC, 0xAD}, {Special("SO_SPECIAL_SOFTHYPHEN", kText), Special("SO_SPECIAL_SOFTHYPHEN", kText)}},
      {{0xAE},
       {Special("SO_SPECIAL_SOFTHYPHEN", kText), Special("SO_SPECIAL_SOFTPAGEBREAK", kGenerated)}},
  };
  for (const auto& c : cases) {
    // The cast to int makes the failure message print the byte as a hex number; a uint8_t would be
    // printed as a character.
    EXPECT_EQ(BodyOf(c.area), c.expected) << "first byte 0x" << std::hex << int(c.area[0]);
  }
}

// A break the host stops at owes the next read what came after it.
TEST(Wp5Read, SoftPageBreakAfterAStoppedParagraphEnd) {
  Wp5Builder b;
  // 0x8C is a paragraph end followed by a soft page break. When the host stops at the first, the
  // second is owed as kPendingSoftPageBreak and has to go out before 'b'.
  b.Text("a").Code(0x8C).Text("b");
  const auto all = Trace(b.Build(), 1038, sf::host::BreakPolicy::Every());
  ASSERT_EQ(all.end, StepResult::Ended) << all.message;
  // Filtering drops the paragraph ends and the format state repeated by later reads, so the
  // comparison shows that the owed break came once and in its place.
  const Lines chars = Only(all.lines, "SOEMIT");
  EXPECT_EQ(chars, (Lines{Char('a'), Special("SO_SPECIAL_SOFTPAGEBREAK", kGenerated), Char('b')}));
}

TEST(Wp5Read, FixedAndVariableLengthFunctionsAreFramed) {
  Bytes area = Wp5Builder::FixedBytes(0xC5, {1, 2, 3});
  // The functions run back to back, so one wrong length upsets all that follows: skipping too
  // little would show data such as the 30 'x' bytes as text, skipping too much would eat into the
  // next function or the final 'z'. The last one has no data at all.
  for (const Bytes& f : {Wp5Builder::FixedBytes(0xC6, {1, 2, 3, 4}),
                         Wp5Builder::FixedBytes(0xC7, {1, 2, 3, 4, 5}),
                         Wp5Builder::VariableBytes(0xD5, 0, Bytes(30, 'x')),
                         Wp5Builder::VariableBytes(0xD0, 9, Bytes(200, 0)),
                         Wp5Builder::VariableBytes(0xFF, 9, {})}) {
    area.insert(area.end(), f.begin(), f.end());
  }
  area.push_back('z');
  EXPECT_EQ(BodyOf(area), Lines{Char('z')});
}

TEST(Wp5Read, WrongClosingByteReportsBadData) {
  // The first two areas close with a code other than their own (0xC4 for 0xC3, 0xD0 for 0xD1). The
  // third gives length 0, which leaves no room for a closing byte.
  for (const Bytes& area : {Bytes{0xC3, 12, 0xC4, 'x'}, Bytes{0xD1, 1, 5, 0, 0, 0, 0, 0, 0xD0, 'x'},
                            Bytes{0xD1, 1, 0, 0, 'x'}}) {
    Wp5Builder b;
    b.Raw(area);
    const auto r = Trace(b.Build());
    EXPECT_EQ(r.end, StepResult::Failed);
    EXPECT_EQ(r.failureCode, -1);
    ASSERT_FALSE(r.lines.empty());
    // The bad-data line comes last, so the 'x' after the damaged function is never sent.
    EXPECT_EQ(r.lines.back(), kBadData);
  }
  // In a box function the same ends the document.
  Wp5Builder b;
  // The bytes are those of the second case above but for the code. Here there is no bad-data line
  // and the read ends normally, still without sending the 'x'.
  b.Raw({0xDA, 0, 5, 0, 0, 0, 0, 0, 0xD0, 'x'});
  const auto r = Trace(b.Build());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Body(r.lines), Lines{});
}

// The data ending inside a function is reported as truncation, then the
// document ends; ending between codes is the ordinary end.
TEST(Wp5Read, FunctionCutShortByTheEndOfData) {
  // The cuts fall in the data, before it, before the closing byte, inside the length word, and
  // inside a body that claims 50 bytes but has two. {0xC3, 12} must send no attribute line: a
  // function takes effect only once its closing byte has been read.
  for (const Bytes& area : {Bytes{0xC0, 1}, Bytes{0xC3}, Bytes{0xC3, 12}, Bytes{0xD0, 1},
                            Bytes{0xD0, 1, 50, 0, 1, 2}}) {
    Wp5Builder b;
    b.Raw(area);
    const auto r = Trace(b.Build());
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(Body(r.lines), Lines{"SOREPORTERROR error=SO_ERROR_TRUNCATED"});
  }
  Wp5Builder b;
  // The last function is complete, so the data ends between codes and no truncation is reported.
  b.Text("a").AttrOn(12);
  EXPECT_EQ(Body(Trace(b.Build()).lines), (Lines{Char('a'), "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}));
}

TEST(Wp5Characters, ExtendedCharacters) {
  // The rows probe both sides of the table ends (set 1 index 239 and 240, set 11 index 62 and 63)
  // and the three entries that depend on the code page. Double-byte codes skip the trail byte
  // 0x7F: set 36 index 0 is 0x8140, and index 63 would be 0x817F but gives 0x8180.
  const struct {
    uint8_t set;
    uint8_t index;
    uint16_t codePage;
    std::string expected;  // a character, or "unknown", or "" for nothing
  } cases[] = {
      {1, 239, 1252, Char(0xFD)},  {1, 240, 1252, "unknown"},   {8, 25, 1252, Char(0xB5)},
      {8, 25, 1253, Char(0xEC)},   {1, 178, 1252, Char(0xAA)},  {1, 179, 1252, Char(0xBA)},
      {1, 178, 1254, Char(0xDE)},  {1, 179, 1254, Char(0xFE)},  {8, 25, 1254, Char(0xB5)},
      {1, 178, 1253, Char(0xAA)},  {1, 0, 1252, "unknown"},     {3, 0, 1252, Char(0x7F)},
      {3, 5, 1252, "unknown"},     {4, 0, 1252, Char(0x95)},    {6, 39, 1252, Char(0xD7)},
      {6, 40, 1252, "unknown"},    {10, 65, 1252, Char(0xFF)},  {2, 0, 1252, "unknown"},
      {5, 1, 1252, "unknown"},     {7, 1, 1252, "unknown"},     {9, 1, 1252, "unknown"},
      {0, 65, 1252, ""},           {36, 0, 1252, Char(0x8140)}, {40, 10, 1252, Char(0x854A)},
      {70, 100, 1252, Char(0xE3A5)}, {50, 200, 1252, Char(0xF295)}, {11, 0, 1252, Char(0x00A1)},
      {11, 62, 1252, Char(0x00DF)}, {11, 63, 1252, "unknown"},  {36, 188, 1252, "unknown"},
      {42, 200, 1252, "unknown"},  {82, 188, 1252, "unknown"},  {12, 0, 1252, ""},
      {35, 0, 1252, ""},           {83, 0, 1252, ""},           {36, 63, 1252, Char(0x8180)},
  };
  for (const auto& c : cases) {
    // The file holds the index before the set, the reverse of the table's columns.
    const Lines body = BodyOf(Wp5Builder::FixedBytes(0xC0, {c.index, c.set}), c.codePage);
    Lines expected;
    // An unmapped character still leaves a special in the text, while an empty string means that
    // nothing at all is sent.
    if (c.expected == "unknown") {
      expected.push_back(Special("SO_SPECIAL_UNKNOWNCHAR", kText));
    } else if (!c.expected.empty()) {
      expected.push_back(c.expected);
    }
    EXPECT_EQ(body, expected) << "set " << int(c.set) << " index " << int(c.index) << " code page "
                              << c.codePage;
  }
}

// The code page is decided at each open: a document opened under 1253
// does not change the maps of one opened afterwards under 1252.
TEST(Wp5Characters, CodePageTakesEffectAtEachOpen) {
  const Bytes area = Wp5Builder::FixedBytes(0xC0, {25, 8});
  EXPECT_EQ(BodyOf(area, 1253), Lines{Char(0xEC)});
  EXPECT_EQ(BodyOf(area, 1252), Lines{Char(0xB5)});
  // Going back to 1253 checks the other direction too: the entry set for 1252 must not stay
  // behind.
  EXPECT_EQ(BodyOf(area, 1253), Lines{Char(0xEC)});
}

std::string Attr(const std::string& name, bool on) {
  return "SOSETCHARATTR attr=" + name + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(Wp5Attributes, OnAndOff) {
  Wp5Builder b;
  // Switching on what is already on, or off what is already off, sends nothing, so four codes give
  // two lines.
  b.AttrOn(12).AttrOn(12).Text("a").AttrOff(12).AttrOff(12);
  EXPECT_EQ(BodyOf(b.body()), (Lines{Attr("SO_ATTR_BOLD", true), Char('a'), Attr("SO_ATTR_BOLD", false)}));

  const struct {
    uint8_t number;
    std::string attr;
  } cases[] = {{5, "SO_ATTR_SUPERSCRIPT"}, {6, "SO_ATTR_SUBSCRIPT"},       {7, "SO_ATTR_OUTLINE"},
               {8, "SO_ATTR_ITALIC"},      {9, "SO_ATTR_SHADOW"},          {11, "SO_ATTR_DOUBLEUNDERLINE"},
               {12, "SO_ATTR_BOLD"},       {13, "SO_ATTR_STRIKEOUT"},      {14, "SO_ATTR_UNDERLINE"},
               {15, "SO_ATTR_SMALLCAPS"}};
  for (const auto& c : cases) {
    Wp5Builder one;
    one.AttrOn(c.number).AttrOff(c.number);
    EXPECT_EQ(BodyOf(one.body()), (Lines{Attr(c.attr, true), Attr(c.attr, false)})) << int(c.number);
  }
  // 10 lies in a gap between known attributes, 16 is just past the last and 255 is the largest a
  // byte holds; none may send a line.
  for (const uint8_t number : {uint8_t{10}, uint8_t{16}, uint8_t{255}}) {
    Wp5Builder none;
    none.AttrOn(number).AttrOff(number);
    EXPECT_EQ(BodyOf(none.body()), Lines{}) << int(number);
  }
}

TEST(Wp5Attributes, SizesScaleTheBaseSize) {
  Wp5Builder b;
  // With no size attribute on, the height is 24 half-points. Attribute 0 gives 48, twice that base
  // and not twice the 28 in force, so sizes do not multiply. Switching 0 off returns to 28 because
  // attribute 2 is still on.
  b.AttrOn(2).AttrOn(0).AttrOff(0).AttrOff(2).AttrOn(4).AttrOn(3);
  EXPECT_EQ(BodyOf(b.body()),
            (Lines{"SOSETFONTHEIGHT halfPoints=28", "SOSETFONTHEIGHT halfPoints=48",
                   "SOSETFONTHEIGHT halfPoints=28", "SOSETFONTHEIGHT halfPoints=24",
                   "SOSETFONTHEIGHT halfPoints=14", "SOSETFONTHEIGHT halfPoints=19"}));
}

// Every read starts with the attributes in force: stopping at each break
// gives the same characters and the attributes again after each stop.
TEST(Wp5Attributes, ResentAtEveryRead) {
  Wp5Builder b;
  b.AttrOn(12).AttrOn(14).AttrOn(1).Text("a").ParagraphEnd().Text("b");
  const auto r = Trace(b.Build(), 1038, sf::host::BreakPolicy::Every());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  size_t at = 0;
  while (r.lines[at] != kParagraph) ++at;
  // The four lines after the first paragraph end open the second read. Attributes and height come
  // before the font here, whereas a read with no attributes on starts its font state with
  // SOSELECTFONT.
  const Lines second(r.lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, r.lines.begin() + static_cast<std::ptrdiff_t>(at) + 5);
  EXPECT_EQ(second, (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_UNDERLINE", true),
                           "SOSETFONTHEIGHT halfPoints=36", "SOSELECTFONT number=0"}));
}

}  // namespace
}  // namespace wp5test
