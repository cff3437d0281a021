// Works word-processor documents for DOS and Windows: opening (plain and as
// the stream "MN0"), fonts, the bytes of the text, character and paragraph
// properties, tab stops, objects and the shared checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builder.hpp"
#include "sf/conformance/conformance.hpp"

namespace workstest {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

// Content calls as short tokens: c:41 a character, m:07 a markup
// character, t:FF a class-text character, s:NAME a special.
std::vector<std::string> Tokens(const std::vector<std::string>& lines) {
  // Calls other than these three kinds leave no token. A paragraph break is a SOBREAK line, so the
  // newline that ends a test text never shows up in the expected tokens.
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Skips the 12 characters of "character=0x" and the two high digits of the value, then takes
    // the low byte: 0x0041 gives "41". Two characters that differ only in the high byte would give
    // the same token.
    auto hex = [&line] {
      const size_t at = line.find("character=0x");
      return line.substr(at + 12 + 2, 2);
    };
    if (line.rfind("SOEMITCHAR ", 0) == 0) {
      out.push_back("c:" + hex());
    } else if (line.rfind("SOEMITCLASSCHAR ", 0) == 0) {
      out.push_back((line.find("SO_CLASS_MARKUP") != std::string::npos ? "m:" : "t:") + hex());
    } else if (line.rfind("SOEMITSPECIAL ", 0) == 0) {
      // The prefix has 11 characters, and the name runs from there to the next space, so
      // SO_SPECIAL_TAB gives "s:TAB".
      const size_t at = line.find("SO_SPECIAL_");
      out.push_back("s:" + line.substr(at + 11, line.find(' ', at) - at - 11));
    }
  }
  return out;
}

// The smallest useful document: one character run and one paragraph run, each over the whole text.
// Both end exactly at the text's length, so Build stretches them over the two bytes it adds. There
// is no font table and no object; tests that need them change the returned spec.
DocSpec Plain(std::string text, std::optional<Bytes> charProp = std::nullopt) {
  DocSpec spec;
  spec.text = std::move(text);
  const auto n = static_cast<uint32_t>(spec.text.size());
  spec.charPages = OnePage({{n, std::move(charProp)}});
  spec.paraPages = OnePage({{n, std::nullopt}});
  return spec;
}

// Pins the values the plugin reports about itself. The four file ids are the same numbers as the
// constants in builder.hpp, so a change there must be made here too.
TEST(WorksInfo, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WORKS_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 27);
  EXPECT_EQ(info.privateDataSize, 621);
  EXPECT_EQ(info.value3, 384);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1048, 1049, 1068, 1093}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:29:01");
  EXPECT_EQ(info.sectionDataSize, 0);
}

// The same bytes are opened under each id, so the name and character set depend on the id alone.
// Character set 1 goes with the DOS ids and 3 with the Windows ids. The id 4242 is none of the
// plugin's own and is treated as Works 1.0.
TEST(WorksOpen, TypeNamesAndCharacterSets) {
  const Bytes doc = Build(Plain("x\n"));
  struct Case {
    uint16_t fileId;
    const char* name;
    uint16_t charSet;
  };
  for (const Case& c : {Case{kWorks1, "Microsoft Works 1.0", 1}, Case{kWorks2, "Microsoft Works 2.0", 1},
                        Case{kWin2, "Microsoft Works (Windows)", 3}, Case{kWin3, "Microsoft Works (Windows) 3", 3},
                        Case{4242, "Microsoft Works 1.0", 1}}) {
    const auto r = Read(doc, c.fileId);
    ASSERT_TRUE(r.opened) << c.fileId;
    EXPECT_STREQ(r.openInfo.typeName, c.name);
    EXPECT_EQ(r.openInfo.charSet, c.charSet);
    EXPECT_EQ(r.openInfo.fileClass, 0x78);
  }
}

// The high four bits of the family byte choose the family, so 0x22 is Swiss whatever the low bits
// say. The order of the fonts matters: 0x80 and 0x03 name no family and take the one of the font
// before, here Decorative. The first font has no font before it and becomes SO_FAMILY_ANY.
TEST(WorksFonts, FamiliesByNibbleAndNamesCutAt30) {
  DocSpec spec = Plain("x\n");
  const std::string longName(40, 'n');
  spec.fonts = std::vector<Font>{{0, 0x05, "First"},  // no family: any
                                 {1, 0x10, "Roman"},  {2, 0x22, "Swiss"},  {3, 0x31, "Modern"},
                                 {4, 0x40, "Script"}, {5, 0x50, "Symbol"}, {6, 0x60, "Any"},
                                 {7, 0x70, "Decorative"}, {8, 0x80, "Keeps"}, {9, 0x03, longName}};
  const auto r = Read(Build(spec), kWorks1);
  ASSERT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Only(r.lines, {"SODEFINEFONT"}),
            (std::vector<std::string>{
                "SODEFINEFONT number=0 family=SO_FAMILY_ANY face=\"First\"",
                "SODEFINEFONT number=1 family=SO_FAMILY_ROMAN face=\"Roman\"",
                "SODEFINEFONT number=2 family=SO_FAMILY_SWISS face=\"Swiss\"",
                "SODEFINEFONT number=3 family=SO_FAMILY_MODERN face=\"Modern\"",
                "SODEFINEFONT number=4 family=SO_FAMILY_SCRIPT face=\"Script\"",
                "SODEFINEFONT number=5 family=SO_FAMILY_SYMBOL face=\"Symbol\"",
                "SODEFINEFONT number=6 family=SO_FAMILY_ANY face=\"Any\"",
                "SODEFINEFONT number=7 family=SO_FAMILY_DECORATIVE face=\"Decorative\"",
                "SODEFINEFONT number=8 family=SO_FAMILY_DECORATIVE face=\"Keeps\"",
                "SODEFINEFONT number=9 family=SO_FAMILY_DECORATIVE face=\"" + std::string(30, 'n') + "\"",
            }));
}

// Plain leaves the fonts unset, so the header gives position and length 0 for the table. The
// plugin then defines its own 64 fonts, of which the first, the ninth and the last are checked.
TEST(WorksFonts, WithoutTableTheSixtyFourFixedFonts) {
  const auto r = Read(Build(Plain("x\n")), kWorks1);
  const auto fonts = Only(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 64u);
  EXPECT_EQ(fonts[0], "SODEFINEFONT number=0 family=SO_FAMILY_MODERN face=\"courier\"");
  EXPECT_EQ(fonts[8], "SODEFINEFONT number=8 family=SO_FAMILY_SWISS face=\"helvetica\"");
  EXPECT_EQ(fonts[63], "SODEFINEFONT number=63 family=SO_FAMILY_SYMBOL face=\"\"");
}

// A picture, data kept in the document and an object in the storage.
DocSpec WithObjects() {
  // The literal is split after each \x07 because a hex escape takes all hex digits that follow:
  // "\x07B" would be a single character. The bytes 7 are at offsets 1, 3, 5 and 7.
  DocSpec spec = Plain("A\x07" "B\x07" "C\x07" "D\x07\n");
  // 20 bytes, beginning with the 16-bit kind 0x1234. The plugin skips the first 8, so 12 are
  // reported as the picture.
  Bytes metafile = {0x34, 0x12, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0};
  // 10 bytes of kind 0x0501, which the plugin reports whole.
  Bytes kept = {0x01, 0x05, 1, 2, 3, 4, 5, 6, 7, 8};
  // 4 bytes of kind 0x4F4D; the 16-bit number 3 after it becomes the end of the name
  // "MatadorObject3".
  Bytes object = {0x4D, 0x4F, 3, 0};
  // The first byte 7 comes before any anchor: markup.
  spec.objects = {{3, 1440, 720, 2880, 1440, metafile}, {5, 100, 200, 300, 400, kept}, {7, 1, 2, 3, 4, object}};
  return spec;
}

// Follows the three kinds of object through to the graphic reference the plugin sends. Picture,
// kept data and storage object differ in their flag and in whether the first or the second
// location is filled.
TEST(WorksObjects, PictureKeptDataAndStorageObject) {
  const Bytes doc = Build(WithObjects());
  const auto r = Read(doc, kWorks1);
  ASSERT_EQ(r.end, StepResult::Ended);
  // The three bytes 7 that have an anchor become graphic references and so leave no token; only
  // the one at offset 1 does.
  EXPECT_EQ(Tokens(r.lines), (std::vector<std::string>{"c:41", "m:07", "c:42", "c:43", "c:44"}));
  const auto refs = Only(r.lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(refs.size(), 3u);
  for (const auto& ref : refs) {
    EXPECT_NE(ref.find("borderLeft={width=0 color=0x00000000 style="), std::string::npos) << ref;
  }
  // The width and height of the spec, 1440 and 720, come out as they are, and the goal sizes come
  // out below as the shown sizes.
  EXPECT_NE(refs[0].find("flags=0x00000001(SO_GRAPHIC_FIRST) fileId=5000 height=720 width=1440"), std::string::npos)
      << refs[0];
  EXPECT_NE(refs[0].find("shownHeight=1440 shownWidth=2880"), std::string::npos);
  // Data + 8, length - 8.
  const size_t data = doc.size() - 20 - 10 - 4;
  EXPECT_NE(refs[0].find("first={kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=" + std::to_string(data + 8) +
                         " length=12}"),
            std::string::npos)
      << refs[0];
  EXPECT_NE(refs[1].find("flags=0x00000002(SO_GRAPHIC_SECOND) fileId=0"), std::string::npos) << refs[1];
  // The kept data follows the 20 bytes of the picture. Its offset and length include the kind,
  // with no 8 bytes taken off.
  EXPECT_NE(refs[1].find("second={kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=" + std::to_string(data + 20) +
                         " length=10}"),
            std::string::npos)
      << refs[1];
  EXPECT_NE(refs[2].find("flags=0x00000004(SO_GRAPHIC_OBJECT)"), std::string::npos) << refs[2];
  // The literal's four backslashes are two in the trace line.
  EXPECT_NE(refs[2].find("second={kind=SO_GRAPHLOC_STORAGE path=\"\" stream=\"MatOST\\\\MatadorObject3\""),
            std::string::npos)
      << refs[2];
}

// First a byte 7 without any object table, which stays markup. Then an object with only 4 bytes of
// data: taking 8 off would go below zero, and the reported length must be 0 instead.
TEST(WorksObjects, WithoutTableNoReferenceAndShortDataLengthZero) {
  DocSpec spec = Plain("A\x07" "B\n");
  auto r = Read(Build(spec), kWorks1);
  EXPECT_TRUE(Only(r.lines, {"SOEMBEDGRAPHIC"}).empty());
  EXPECT_EQ(Tokens(r.lines), (std::vector<std::string>{"c:41", "m:07", "c:42"}));
  spec.objects = {{1, 1, 1, 1, 1, Bytes{0x22, 0x11, 0, 0}}};
  r = Read(Build(spec), kWorks1);
  const auto refs = Only(r.lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_NE(refs[0].find("fileId=0 "), std::string::npos);
  // The text around the number ties it to the end of the first location, so a zero length in the
  // second one cannot satisfy the check.
  EXPECT_NE(refs[0].find(" length=0} second="), std::string::npos) << refs[0];
}

// ---- as the stream "MN0" ----

std::string WithoutKind(std::string line) {
  for (const char* kind : {"kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\"", "kind=SO_GRAPHLOC_STREAM path=\"\" stream=\"MN0\""}) {
    // Replaces every occurrence, as a line holds a first and a second location. The loop ends
    // because the replacement does not contain the text searched for.
    for (size_t at; (at = line.find(kind)) != std::string::npos;) line.replace(at, std::strlen(kind), "kind=K");
  }
  return line;
}

// Reads one document both ways under the same id and compares line by line. Offsets must agree as
// well, which means that they count from the start of the stream and not of the compound file.
TEST(WorksCompound, Mn0ReadsAsThePlainFileApartFromTheLocationKind) {
  const Bytes plain = Build(WithObjects());
  const auto a = Read(plain, kWin3);
  const auto b = Read(Compound(plain), kWin3);
  ASSERT_EQ(b.end, StepResult::Ended);
  // Has to stop the test when it fails, since the loop below uses one index for both lists.
  ASSERT_EQ(a.lines.size(), b.lines.size());
  size_t kinds = 0;
  for (size_t i = 0; i < a.lines.size(); ++i) {
    // Counts the lines that differ as they stand; the next check then shows that they differ in
    // the location kind alone.
    if (a.lines[i] != b.lines[i]) ++kinds;
    EXPECT_EQ(WithoutKind(a.lines[i]), WithoutKind(b.lines[i]));
  }
  EXPECT_EQ(kinds, 2u);  // the picture and the kept data; the storage object keeps its kind
  const auto refs = Only(b.lines, {"SOEMBEDGRAPHIC"});
  EXPECT_NE(refs[0].find("first={kind=SO_GRAPHLOC_STREAM path=\"\" stream=\"MN0\""), std::string::npos);
  EXPECT_NE(refs[1].find("second={kind=SO_GRAPHLOC_STREAM path=\"\" stream=\"MN0\""), std::string::npos);
}

// Compound with false stores the same document as "CONTENTS", so the file is a sound compound file
// that lacks just the stream the plugin looks for. The open must fail with -5, and the conformance
// run must report no problem after the refusal.
TEST(WorksCompound, WithoutMn0RefusedAndNothingLeftOpen) {
  const Bytes doc = Compound(Build(Plain("text\n")), false);
  for (uint16_t id : {kWorks1, kWin2, kWin3}) {
    const auto t = Read(doc, id);
    EXPECT_FALSE(t.opened);
    EXPECT_EQ(t.openResult, -5);
    const auto r = sf::conformance::RunDocument({WORKS_PLUGIN, id}, doc, "no-mn0.wps");
    EXPECT_FALSE(r.opened) << r.Outcome() << " " << r.message;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  }
}

// ---- the bytes of the text ----

struct ByteCase {
  const char* what;
  uint16_t fileId;
  std::string text;
  // Gives the whole text a character property with flag 0x02, which turns the low control bytes
  // into fields.
  bool special;
  std::vector<std::string> tokens;
};

TEST(WorksBytes, Table) {
  // The same bytes mean different things by id. Only kWin2 maps characters: 0x82 becomes E9 there
  // and stays 82 elsewhere. The pair 31 17 is one hard hyphen in Windows 3, while DOS gives a soft
  // hyphen and then 2D. Byte 18 is a hard space in Windows 3 and is dropped in kWin2. In a special
  // run 2, 3 and 4 become page number, date and time. The row with 255 needs an explicit length of
  // 7 because its text holds a zero byte, and its last byte, 0x0D, gives no token.
  const std::vector<ByteCase> cases = {
      {"map 0x82 and 15", kWin2, "\x82\x0F\x14\x15\xB0\xC4", false, {"c:E9", "c:A4", "c:B6", "c:A7", "c:00", "c:2D"}},
      {"no map in Windows 3", kWin3, "\x82\x0F", false, {"c:82", "c:0F"}},
      {"no map in DOS", kWorks2, "\x82\x0F", false, {"c:82", "c:0F"}},
      {"31 17 hard hyphen", kWin3, "a\x1F\x11" "b\x1F" "c", false, {"c:61", "s:HARDHYPHEN", "c:62", "s:SOFTHYPHEN", "c:63"}},
      {"31 17 in DOS", kWorks1, "\x1F\x11", false, {"s:SOFTHYPHEN", "c:2D"}},
      {"18 in Windows 3", kWin3, "\x12", false, {"s:HARDSPACE"}},
      {"18 elsewhere", kWin2, "\x12" "a", false, {"c:61"}},
      {"196 202 in DOS", kWorks1, "\xC4\xCA", false, {"s:HARDHYPHEN", "s:HARDSPACE"}},
      {"196 202 in Windows", kWin3, "\xC4\xCA", false, {"c:C4", "c:CA"}},
      {"markup outside a special run", kWorks1, "\x01\x05\x06\x02\x03\x04\x09", false,
       {"m:01", "m:05", "m:06", "m:02", "m:03", "m:04", "s:TAB"}},
      {"fields in a special run", kWorks1, "\x01\x05\x06\x02\x03\x04\x09", true,
       {"c:20", "c:20", "c:20", "s:PAGENUMBER", "s:DATE", "s:TIME", "c:09"}},
      {"255 and others", kWorks1, std::string("\xFF\x00\x08\x0E\x1E\xC5\x0D", 7), false, {"t:FF", "c:00", "c:08", "c:0E", "c:1E", "c:C5"}},
      {"breaks", kWorks1, "\x0B\x0C\x11", false, {"s:LINEBREAK", "s:PAGEBREAK", "c:2D"}},
  };
  for (const ByteCase& c : cases) {
    // An attribute byte of 0 and the flag 0x02, with no further fields.
    const Bytes special = CharProp({0, 0x02});
    const Bytes doc = Build(Plain(c.text + "\n", c.special ? std::optional<Bytes>(special) : std::nullopt));
    const auto r = Read(doc, c.fileId);
    ASSERT_EQ(r.end, StepResult::Ended) << c.what;
    EXPECT_EQ(Tokens(r.lines), c.tokens) << c.what;
  }
}

TEST(WorksBytes, HardHyphenAcrossBlockAndRunBoundaries) {
  // The 31 is the last byte of the first 128-byte block and of a run.
  std::string text(127, 'x');
  // The 0x1F is at text offset 127 and the 0x11 at 128. The text starts at 256, a multiple of 128,
  // so the block boundary falls between the two.
  text += "\x1F\x11y\n";
  DocSpec spec = Plain(text);
  // The first run ends at 128, just after the 0x1F, so the pair is split by the runs too. The two
  // runs have different properties, so attributes change in the middle of the pair.
  spec.charPages = OnePage({{128, CharProp({1})}, {static_cast<uint32_t>(text.size()), std::nullopt}});
  for (const BreakPolicy& policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Read(Build(spec), kWin3, policy);
    const auto t = Tokens(r.lines);
    // 127 times x, one hyphen for the pair, and the y. A pair that was not joined would give 130.
    ASSERT_EQ(t.size(), 129u);
    EXPECT_EQ(t[127], "s:HARDHYPHEN");
    EXPECT_EQ(t[128], "c:79");
  }
}

// ---- character properties ----

struct CharCase {
  const char* what;
  // The bytes after the length byte, in the order attributes, flags, font, underline, size,
  // position.
  Bytes property;
  std::vector<std::string> calls;  // after the read's start, before 'b'
};

TEST(WorksCharacters, PropertiesAndShortOnes) {
  // A field counts only if its flag is set and the property is long enough to hold it. The flags
  // are 0x08 for the font, 0x10 for the size, 0x20 for the underline and 0x40 for the position, so
  // 0x78 asks for all four. In the last row 0x18 asks for font and size, but the property ends
  // after the font, so the size stays as it was. Underline 0x20 has one of the bits 5 to 7, while
  // 0x1F has none and does nothing.
  const std::vector<CharCase> cases = {
      {"bold italic strike", {7}, {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
                                   "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
                                   "SOSETCHARATTR attr=SO_ATTR_STRIKEOUT state=SO_ON"}},
      {"font size underline position", {0, 0x78, 5, 0x20, 20, 0x01},
       {"SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_ON",
        "SOSETFONTHEIGHT halfPoints=20", "SOSELECTFONT number=5"}},
      {"subscript", {0, 0x40, 0, 0, 0, 0x80}, {"SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_ON"}},
      {"underline needs a bit of 5 to 7", {0, 0x20, 0, 0x1F}, {}},
      {"flags without fields", {0, 0x78}, {}},
      {"a field beyond the length keeps its default", {0, 0x18, 3}, {"SOSELECTFONT number=3"}},
  };
  for (const CharCase& c : cases) {
    DocSpec spec = Plain("ab\n");
    // Only the 'b' has the property. The runs around it are plain, so each call between 'a' and
    // 'b' comes from the property under test.
    spec.charPages = OnePage({{1, std::nullopt}, {2, c.property}, {3, std::nullopt}});
    const auto r = Read(Build(spec), kWorks1);
    ASSERT_EQ(r.end, StepResult::Ended) << c.what;
    auto lines = After(r.lines, "SOEMITCHAR");
    // Drops the 'a' itself, so that the loop can stop at the next character, which is the 'b'.
    lines.erase(lines.begin());
    std::vector<std::string> got;
    for (const auto& line : lines) {
      if (line.rfind("SOEMITCHAR", 0) == 0) break;
      got.push_back(line);
    }
    EXPECT_EQ(got, c.calls) << c.what;
  }
}

// Stopping at every break makes each read set up its own state again. The first run covers "a\n"
// with size 20 and the second covers "b\n" with the default of 24, so a read that resumes must
// take the size of the run it starts in and not the one left from before.
TEST(WorksCharacters, ResumedRunGetsItsOwnSize) {
  DocSpec spec = Plain("a\nb\n");
  spec.charPages = OnePage({{2, CharProp({0, 0x10, 0, 0, 20})}, {4, std::nullopt}});
  const auto r = Read(Build(spec), kWorks1, BreakPolicy::Every());
  ASSERT_EQ(r.end, StepResult::Ended);
  const auto sizes = Only(r.lines, {"SOSETFONTHEIGHT"});
  // The third read begins at the end of the text, in the second run.
  EXPECT_EQ(sizes, (std::vector<std::string>{"SOSETFONTHEIGHT halfPoints=20", "SOSETFONTHEIGHT halfPoints=24",
                                             "SOSETFONTHEIGHT halfPoints=24"}));
}

// ---- paragraphs ----

std::vector<std::string> ParaCalls(const std::vector<std::string>& lines) {
  // The characters are kept among the paragraph calls as marks that show which paragraph the calls
  // belong to.
  return Only(lines, {"SOSETPARAALIGN", "SOSETPARAINDENTS", "SOSETPARASPACING", "SOBEGINTABSTOPS",
                      "SODEFINETABSTOP", "SOENDTABSTOPS", "SOEMITCHAR"});
}

TEST(WorksParagraphs, CodesAfterAPlainParagraph) {
  DocSpec spec = Plain("a\nb\n");
  // Values are 16 bits, low byte first. Code 18 gives 720 and code 17 gives 100, and code 19 adds
  // its 10 to both: left 730, right 110. Code 20 is 0xFF38, or -200, counted from the left indent:
  // 730 - 200 = 530. Code 21 is 0xFF88, or -120, and the negative value means an exact line of
  // 120. Code 15 lists three stops, first their positions 1440, 2880 and 96, then one byte each
  // for type and leader; they are sent in this order, not sorted.
  spec.paraPages = OnePage(
      {{2, std::nullopt},
       {4, ParaProp({5, 3, 17, 0x64, 0, 18, 0xD0, 2, 19, 0x0A, 0, 20, 0x38, 0xFF, 21, 0x88, 0xFF, 22, 60, 0, 23, 120, 0,
                     15, 0, 0, 3, 0xA0, 5, 0x40, 11, 0x60, 0, 0x0B, 0x2C, 0x20})}});
  const auto r = Read(Build(spec), kWorks1);
  ASSERT_EQ(r.end, StepResult::Ended);
  // Starts at the 'a', so the calls that set up the first, plain paragraph are left out.
  EXPECT_EQ(After(ParaCalls(r.lines), "SOEMITCHAR character=0x0061"),
            (std::vector<std::string>{
                "SOEMITCHAR character=0x0061 'a'",
                "SOBEGINTABSTOPS",
                "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=1440}",
                "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=2880}",
                "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x003D '=' position=96}",
                "SOENDTABSTOPS",
                "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY",
                "SOSETPARAINDENTS left=730 right=110 firstLine=530",
                "SOSETPARASPACING rule=SO_SPACING_EXACT line=120 before=60 after=120",
                "SOEMITCHAR character=0x0062 'b'",
            }));
}

TEST(WorksParagraphs, ResetAndTheSameOffsetOnAnotherPage) {
  DocSpec spec = Plain("a\nb\nc\n");
  const Bytes centred = ParaProp({5, 1});
  // Code 2 undoes the centring set just before it, so codes must be applied in order for this
  // paragraph to come out left-aligned.
  const Bytes reset = ParaProp({5, 1, 2, 0});
  // The same property offset on two pages: the second page's is decoded.
  spec.paraPages = {{{2, centred}}, {{4, reset}, {6, centred}}};
  const auto r = Read(Build(spec), kWorks1);
  ASSERT_EQ(r.end, StepResult::Ended);
  // One call for each paragraph: centred on the first page, reset and centred again on the second.
  EXPECT_EQ(Only(r.lines, {"SOSETPARAALIGN"}),
            (std::vector<std::string>{"SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                                      "SOSETPARAALIGN align=SO_ALIGN_CENTER"}));
}

TEST(WorksParagraphs, TabListsStraightAndWithStopsBetween) {
  DocSpec spec = Plain("a\nb\nc\n");
  // An explicit stop at 0x0640, which is 1600. The next paragraph has no tab code but a left
  // indent of 720, and the last has no property, so three different ways to get a tab list follow
  // each other.
  spec.paraPages = OnePage({{2, ParaProp({15, 0, 0, 1, 0x40, 0x06, 0x01})},
                            {4, ParaProp({18, 0xD0, 2})},
                            {6, std::nullopt}});
  const Bytes doc = Build(spec);
  // A paragraph with a left indent and no stops of its own gets one left stop at the indent, here
  // 0x02D0, which is 720.
  const std::vector<std::string> implicit = {
      "SOBEGINTABSTOPS",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=720}",
      "SOENDTABSTOPS"};
  // Reading straight through carries the list over from one paragraph to the next, while stopping
  // at every break builds it anew. Both must send the same lists up to the 'c'.
  for (const BreakPolicy& policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Read(doc, kWorks1, policy);
    ASSERT_EQ(r.end, StepResult::Ended);
    const auto tabs = Only(After(r.lines, "SOEMITCHAR character=0x0061"), {"SOBEGINTABSTOPS", "SODEFINETABSTOP",
                                                                            "SOENDTABSTOPS", "SOEMITCHAR"});
    std::vector<std::string> expected = {"SOEMITCHAR character=0x0061 'a'"};
    expected.insert(expected.end(), implicit.begin(), implicit.end());
    expected.push_back("SOEMITCHAR character=0x0062 'b'");
    expected.push_back("SOBEGINTABSTOPS");
    // The empty list is needed: without it the stop at 720 would stay in force for the plain
    // paragraph.
    expected.push_back("SOENDTABSTOPS");
    expected.push_back("SOEMITCHAR character=0x0063 'c'");
    // Up to 'c' (a read that begins at the end of the text sends its list too).
    EXPECT_EQ(std::vector<std::string>(tabs.begin(), tabs.begin() + static_cast<long>(std::min(tabs.size(), expected.size()))),
              expected);
  }
}

// ---- the shared checks ----

struct FixtureDoc {
  const char* name;
  Bytes bytes;
  // The id the document is meant for. The conformance test uses it only to pick out the compound
  // file.
  uint16_t fileId;
};

// A long document that mixes the features tested above. Each of the 40 paragraphs has two
// character runs, giving 80 runs on 10 pages and 40 paragraph runs on 7. The bytes must come out
// the same on each call, because the stored fixtures are compared with them.
DocSpec Formatted() {
  DocSpec spec;
  std::string text;
  std::vector<Run> chars, paras;
  for (int i = 0; i < 40; ++i) {
    text += "Paragraph " + std::to_string(i) + "\twith a tab, \x82t\xE9 and a field \x02 ";
    // The flags 0x1A are 0x02, 0x08 and 0x10 together: a special run with a font and a size. That
    // makes the 0x02 in the text a page number. The fonts 0 to 2 are the ones in the table below.
    chars.push_back({static_cast<uint32_t>(text.size()), CharProp({static_cast<uint8_t>(i % 8), 0x1A, uint8_t(i % 3), 0, 20})});
    // Adds 0 to 44 letters, so the paragraphs differ in length and the hyphen pair falls at
    // changing places within the 128-byte blocks.
    text += std::string(static_cast<size_t>(i % 5) * 11, 'x') + "\x1F\x11" "end.\n";
    chars.push_back({static_cast<uint32_t>(text.size()), std::nullopt});
    // Three kinds of paragraph in turn: a hanging indent of 720 with a first line of 0xFD30, or
    // -720; a centred one with a tab stop at 1440; and one without a property.
    if (i % 3 == 0) paras.push_back({static_cast<uint32_t>(text.size()), ParaProp({18, 0xD0, 2, 20, 0x30, 0xFD})});
    else if (i % 3 == 1) paras.push_back({static_cast<uint32_t>(text.size()), ParaProp({5, 1, 15, 0, 0, 1, 0xA0, 5, 0x0A})});
    else paras.push_back({static_cast<uint32_t>(text.size()), std::nullopt});
  }
  spec.text = text;
  auto pages = [](const std::vector<Run>& runs, size_t per) {
    std::vector<std::vector<Run>> out;
    for (size_t i = 0; i < runs.size(); i += per) {
      // The last page takes what is left, such as 4 of the 40 paragraph runs.
      out.emplace_back(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(std::min(i + per, runs.size())));
    }
    return out;
  };
  // Page aborts if the properties do not fit. Eight runs, four of them with 5 property bytes, end
  // at byte 68, and six paragraph runs end at byte 80, both well below 127.
  spec.charPages = pages(chars, 8);
  spec.paraPages = pages(paras, 6);
  spec.fonts = std::vector<Font>{{0, 0x10, "Tms Rmn"}, {1, 0x20, "Helv"}, {2, 0x30, "Courier"}};
  return spec;
}

// The one source for the conformance check, for writing the files and for comparing the stored
// ones. A change to Build, Compound or the specs behind these documents changes the bytes, and the
// stored files must then be written again.
std::vector<FixtureDoc> Fixtures() {
  DocSpec objects = WithObjects();
  return {{"formatted.wps", Build(Formatted()), kWorks1},
          {"objects.wps", Build(objects), kWin2},
          {"works3.wps", Compound(Build(Formatted())), kWin3}};
}

// Each flat document is checked under both ids, whatever id it was made for, since the two treat
// characters differently.
TEST(WorksConformance, FlatDocumentsAsWorks1AndWindows2) {
  for (const FixtureDoc& f : Fixtures()) {
    for (uint16_t id : {kWorks1, kWin2}) {
      // The Windows 3 fixture is a compound file and not a flat document.
      if (f.fileId == kWin3) continue;
      const auto report =
          sf::conformance::CheckAll({WORKS_PLUGIN, id}, {f.name, f.bytes}, sf::conformance::Scale::FromEnvironment());
      EXPECT_TRUE(report.ok()) << f.name << " as " << id << "\n" << report.Text();
    }
  }
}

// WORKS_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(WorksFixtures, Write) {
  const char* dir = std::getenv("WORKS_WRITE_FIXTURES");
  // Without the variable nothing is written, so a normal run leaves the files on disk alone.
  if (dir == nullptr) GTEST_SKIP() << "set WORKS_WRITE_FIXTURES to a folder";
  for (const FixtureDoc& f : Fixtures()) {
    // The folder must already exist, as the stream does not create it. Binary mode keeps the
    // newlines in the text from being changed on Windows.
    std::ofstream out(std::filesystem::path(dir) / f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

// Compares byte for byte. A file that is missing reads as empty and fails as well, since no
// fixture is empty.
TEST(WorksFixtures, StoredOnesAreCurrent) {
  for (const FixtureDoc& f : Fixtures()) {
    std::ifstream in(std::filesystem::path(WORKS_FIXTURES_DIR) / f.name, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.name << ": write them again with WORKS_WRITE_FIXTURES";
  }
}

}  // namespace
}  // namespace workstest
