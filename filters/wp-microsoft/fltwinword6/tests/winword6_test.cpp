// Word for Windows 6 documents written here: plain and as the stream
// "WordDocument" of a compound file; opening, the text's bytes, fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder.hpp"
#include "cfb_writer.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using namespace w6test;

// Special-character runs: the list of code 117 with bit 0 set.
const Bytes kSpecial = {117, 1};

// Pins the values the plugin reports about itself. The pointer is asserted first because
// everything after it dereferences the plugin.
TEST(WinWord6Info, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WINWORD6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 21);
  EXPECT_EQ(info.privateDataSize, 4220);
  EXPECT_EQ(info.value3, 120);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1082, 1094}));
  EXPECT_EQ(info.buildDate, "Jan 10 1995");
  EXPECT_EQ(info.buildTime, "09:10:46");
  EXPECT_EQ(info.sectionDataSize, 0);
}

// Formats 101 to 104 open, and the cases test both ends and the number just outside each. Bit 0 of
// the flags gives -4 instead of -7, and a set of 256 is reported as 2 where 0 is reported as 3.
TEST(WinWord6Open, Results) {
  struct Case {
    const char* what;
    DocSpec spec;
    uint16_t fileId;
    int16_t result;
    uint16_t charSet;
  };
  auto with = [](uint16_t format, uint8_t flags, uint16_t charSet) {
    DocSpec s;
    s.text = "A\r";
    s.format = format;
    s.flags = flags;
    s.charSet = charSet;
    return s;
  };
  const Case cases[] = {
      {"format 100", with(100, 0, 0), 1082, -7, 0},
      {"format 101", with(101, 0, 0), 1082, 0, 3},
      {"format 104", with(104, 0, 0), 1082, 0, 3},
      {"format 105", with(105, 0, 0), 1082, -7, 0},
      {"encrypted", with(101, 1, 0), 1082, -4, 0},
      {"Macintosh set", with(101, 0, 256), 1082, 0, 2},
      {"WordPad", with(101, 0, 0), 1094, 0, 3},
  };
  // A plain file without the document's first word is not one.
  Bytes other = Build(with(104, 0, 0));
  // Only the first two bytes change. The same format 104 opens in the cases below, so the -7 can
  // come from nothing but the first word.
  other[0] = 0xFF;
  other[1] = 0xFE;
  EXPECT_EQ(Read(other).openResult, -7);
  for (const Case& c : cases) {
    const auto r = Read(Build(c.spec), c.fileId);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    // The remaining checks read what a successful open fills in, so refused cases stop here.
    if (c.result != 0) continue;
    EXPECT_STREQ(r.openInfo.typeName, "Word for Windows 6.0") << c.what;
    EXPECT_EQ(r.openInfo.charSet, c.charSet) << c.what;
    EXPECT_EQ(r.openInfo.fileClass, 0x78) << c.what;
  }
}

// Comparing the whole traces checks every record, not just the text. The last part stores the same
// bytes under another stream name: the container is readable but has no "WordDocument", which
// gives -5 and not -7.
TEST(WinWord6Open, CompoundReadsAsPlain) {
  DocSpec spec;
  spec.text = "One\rTwo\r";
  spec.fonts = {"Times New Roman"};
  const Bytes plain = Build(spec);
  const auto a = Read(plain), b = Read(Compound(plain));
  ASSERT_EQ(b.openResult, 0) << b.message;
  EXPECT_EQ(a.lines, b.lines);
  const auto missing = Read(Compound(plain, "Contents"));
  EXPECT_EQ(missing.openResult, -5);
}

TEST(WinWord6Text, Bytes) {
  struct Case {
    std::string text;
    std::vector<CharRun> runs;
    std::string expected;
  };
  // Some literals are split in two because a hex escape takes as many hex digits as follow:
  // "\x08b" would be one character, while "\x08" "b" is two. Keep the splits when changing the
  // texts.
  const Case cases[] = {
      {"a\rb\r", {}, "a\nb"},                      // the last mark ends the document
      {"a\vb\fc\r", {}, "a\nb\fc"},                 // line and page breaks
      {std::string("x\x1E" "y\x1F" "z\xA0w\r"), {}, "xyzw"},  // hyphens and the hard space are specials
      {std::string("\xE9t\xE9\r"), {}, "\xE9t\xE9"},
      {std::string("a\x01\x02\x05\x06\x08" "b\r"), {}, "ab"},   // other controls send nothing
      {std::string("a\x13" "b\x15" "c\r"), {}, "abc"},         // field marks need the special bit
  };
  for (const Case& c : cases) {
    DocSpec spec;
    spec.text = c.text;
    spec.runs = c.runs;
    EXPECT_EQ(Text(Build(spec)), c.expected) << c.text;
  }
}

TEST(WinWord6Text, SpecialsAndFields) {
  // Builds text whose characters from "from" up to, but not including, "to" carry the special bit.
  // The runs before and after are added only when they are not empty, so together the runs cover
  // the text without gaps.
  auto doc = [](const std::string& text, uint32_t from, uint32_t to) {
    DocSpec spec;
    spec.text = text;
    const auto n = static_cast<uint32_t>(text.size());
    if (from > 0) spec.runs.push_back({0, from, {}});
    spec.runs.push_back({from, to, kSpecial});
    if (to < n) spec.runs.push_back({to, n, {}});
    return Build(spec);
  };
  // A field whose instructions are hidden and whose result (with its
  // accented letters) is shown; nested fields inside the instructions.
  const std::string nested = std::string("A\x13" "IF \x13" "DATE\x14" "x\x15 \x14r\xE9s\x15" "B\r");
  EXPECT_EQ(Text(doc(nested, 0, static_cast<uint32_t>(nested.size()))), "Ar\xE9sB");
  // SYMBOL with and without a quoted face.
  const std::string sym = std::string("\x13SYMBOL 183 \\f \"Wingdings\"\x15.\r");
  auto r = Read(doc(sym, 0, static_cast<uint32_t>(sym.size())));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSELECTFONTBYNAME", "SOEMITCLASSCHAR"}),
            (std::vector<std::string>{"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_ANY face=\"Wingdings\"",
                                      "SOEMITCLASSCHAR character=0x00B7 class=SO_CLASS_GENERATED"}));
  // Without a quoted name the face becomes "SYMBOL", and the family changes from SO_FAMILY_ANY to
  // SO_FAMILY_SYMBOL.
  const std::string bare = std::string("\x13SYMBOL 183\x15.\r");
  r = Read(doc(bare, 0, static_cast<uint32_t>(bare.size())));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSELECTFONTBYNAME"}),
            (std::vector<std::string>{"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_SYMBOL face=\"SYMBOL\""}));
  // Page number, date and time under the special bit.
  const std::string specials = std::string("a\x00\x03\x04" "b\r", 7);
  r = Read(doc(specials, 1, 4));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOEMITSPECIAL"}).size(), 3u);
}

// The field's result holds a paragraph mark, so a read that stops at every break stops inside the
// field. The next read must still know that it is in the result: forgetting the field or taking it
// for hidden instructions would change the text after the mark.
TEST(WinWord6Text, FieldResultAcrossStops) {
  DocSpec spec;
  spec.text = std::string("\x13" "REF x\x14" "one\r\xE9two\x15" "end\rlast\r");
  // Only the field's marks carry the special bit.
  spec.runs = {{0, 1, kSpecial}, {1, 6, {}}, {6, 7, kSpecial}, {7, 15, {}}, {15, 16, kSpecial}, {16, static_cast<uint32_t>(spec.text.size()), {}}};
  const Bytes doc = Build(spec);
  const std::string expected = "one\n\xE9twoend\nlast";
  EXPECT_EQ(Text(doc), expected);
  EXPECT_EQ(Text(doc, sf::host::BreakPolicy::Every()), expected);
}

// Pieces of 7 characters against paragraphs of 8 or 9 put the piece boundaries at changing places,
// inside words and around marks. The text read must not show them, however the read is paced or
// stored.
TEST(WinWord6Text, Pieces) {
  DocSpec spec;
  for (int i = 0; i < 40; ++i) spec.text += "piece " + std::to_string(i) + "\r";
  // The last mark ends the document and sends no line break, so it is dropped before the others
  // are turned into '\n'.
  std::string expected = spec.text.substr(0, spec.text.size() - 1);
  for (char& c : expected) c = c == '\r' ? '\n' : c;
  for (size_t at = 0; at < spec.text.size(); at += 7) {
    // pieces holds lengths, not positions. The 350 characters make exactly 50 pieces; the min
    // would shorten the last one if the text no longer divided by 7.
    spec.pieces.push_back(static_cast<uint32_t>(std::min<size_t>(7, spec.text.size() - at)));
  }
  const Bytes doc = Build(spec);
  EXPECT_EQ(Text(doc), expected);
  EXPECT_EQ(Text(doc, sf::host::BreakPolicy::Every()), expected);
  EXPECT_EQ(Text(Compound(doc)), expected);
}

// The 80-letter face is cut to 70. Of the six summary entries only the three with text give a
// property. The right margin is a position from the page's left edge: 12240 - 1440 = 10800.
TEST(WinWord6Section, FontsAndSummary) {
  DocSpec spec;
  spec.text = "x\r";
  spec.fonts = {"Arial", std::string(80, 'F')};
  spec.summary = {"Title", "", "", "line\r\none", "Author", ""};
  const auto r = Read(Build(spec));
  const auto fonts = sftest::TraceLinesOf(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], "SODEFINEFONT number=0 family=SO_FAMILY_NAMEFLAG face=\"Arial\"");
  EXPECT_EQ(fonts[1], "SODEFINEFONT number=1 family=SO_FAMILY_NAMEFLAG face=\"" + std::string(70, 'F') + "\"");
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETMARGINS"}),
            (std::vector<std::string>{"SOSETMARGINS left=1440 right=10800"}));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBEGINDOCPROPERTY"}).size(), 3u);
  // The CR LF inside the fourth entry counts as one break, so one special is expected, not two.
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOEMITSPECIAL"}).size(), 1u);
}

// ---- formatting ----

// Paragraphs of text, each with its style and list, ended by marks.
struct Para {
  std::string text;
  uint16_t style = 0;
  Bytes list;
};

// Each range starts where the previous one ended and includes its own mark, so the paragraphs
// cover the text without gaps. "one", "two" and "three" give 0 to 4, 4 to 8 and 8 to 14; tests
// that add runs or sections by hand rely on this count.
DocSpec Paragraphs(const std::vector<Para>& paras) {
  DocSpec spec;
  for (const Para& p : paras) {
    const auto from = static_cast<uint32_t>(spec.text.size());
    spec.text += p.text + "\r";
    spec.paras.push_back({from, static_cast<uint32_t>(spec.text.size()), p.style, p.list});
  }
  return spec;
}

// The lines of a trace that start with one of the names.
std::vector<std::string> Lines(const Bytes& doc, std::initializer_list<const char*> names,
                               sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  // A read that fails or reports faults is recorded, but the lines found so far are still
  // returned, so the caller's comparison shows how far it got.
  const auto r = Read(doc, 1082, policy);
  EXPECT_TRUE(r.opened) << r.openResult << " " << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults[0]);
  return sftest::TraceLinesOf(r.lines, names);
}

// A code with a 16-bit operand, low byte first. Negative values go in as two's complement: -500
// becomes 0x0C 0xFE.
Bytes Le16(uint8_t code, int v) { return {code, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The record gives the first line's indent from the margin, not from the left indent, so first is
// added to left: Indents(300, 200, 100) expects firstLine=400.
std::string Indents(int left, int right, int first) {
  std::string out = "SOSETPARAINDENTS left=";
  out += std::to_string(left);
  out += " right=";
  out += std::to_string(right);
  out += " firstLine=";
  out += std::to_string(left + first);
  return out;
}

// 60 styles in use, over a sheet of more than 10000 bytes (each
// definition padded with a list of no effect): each paragraph has its
// style's indent and size.
TEST(WinWord6Styles, ManyStylesInALargeSheet) {
  std::vector<Para> paras;
  DocSpec spec;
  std::vector<StyleDef> styles(61);
  for (int i = 1; i <= 60; ++i) {
    // Code 12 with a length byte of 200 and 200 zero bytes, 202 in all. Sixty of these make 12120
    // bytes of padding alone. The indent follows the padding in the same list, so it is found only
    // if the padding is skipped by exactly its length.
    Bytes pad = {12, 200};
    pad.resize(202, 0);
    styles[static_cast<size_t>(i)].paraList = Cat({pad, Le16(17, 100 * i)});
    styles[static_cast<size_t>(i)].charList = Le16(99, 20 + 2 * i);
    std::string text = "p";
    text += std::to_string(i);
    paras.push_back({text, static_cast<uint16_t>(i), {}});
  }
  // This replaces the whole spec, so the styles have to be set after it.
  spec = Paragraphs(paras);
  spec.styles = styles;
  const Bytes doc = Build(spec);
  // Guards the point of the test: should the padding shrink, the sheet would no longer be large
  // and the test would pass without proving anything.
  ASSERT_GT(doc.size(), 12000u);
  const auto indents = Lines(doc, {"SOSETPARAINDENTS"});
  const auto sizes = Lines(doc, {"SOSETFONTHEIGHT"});
  ASSERT_EQ(indents.size(), 60u);
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(indents[static_cast<size_t>(i - 1)], Indents(100 * i, 0, 0)) << i;
    // After the read's own first SOSETFONTHEIGHT.
    std::string size = "SOSETFONTHEIGHT halfPoints=";
    size += std::to_string(20 + 2 * i);
    EXPECT_EQ(sizes[static_cast<size_t>(i)], size) << i;
  }
  // The same, stopping at every paragraph (each read resolves again).
  EXPECT_EQ(Text(doc, sf::host::BreakPolicy::Every()), Text(doc));
}

TEST(WinWord6Styles, BasedOnChains) {
  struct Case {
    const char* what;
    std::vector<StyleDef> styles;
    uint16_t style;
    std::string indents;
  };
  // Builds a style with a parent and a paragraph list. The parent 0xFFF stands for none.
  auto st = [](uint16_t basedOn, Bytes list) {
    StyleDef d;
    d.basedOn = basedOn;
    d.paraList = std::move(list);
    return d;
  };
  StyleDef undefined;
  undefined.defined = false;
  const Case cases[] = {
      // 1 on 2 on 3: bottom-up, each adds its own.
      {"chain", {st(0xFFF, {}), st(2, Le16(19, 100)), st(3, Le16(16, 200)), st(0xFFF, Le16(17, 300))}, 1,
       Indents(300, 200, 100)},
      // 1 on 2 on 1: 2 counts as based on nothing.
      {"cycle, first named", {st(0xFFF, {}), st(2, Le16(17, 300)), st(1, Le16(16, 200))}, 1, Indents(300, 200, 0)},
      {"cycle, second named", {st(0xFFF, {}), st(2, Le16(17, 300)), st(1, Le16(16, 200))}, 2, Indents(300, 200, 0)},
      {"self-based", {st(0xFFF, {}), st(1, Le16(17, 50))}, 1, Indents(50, 0, 0)},
      {"based on a number past the count", {st(0xFFF, Le16(17, 999)), st(40, Le16(16, 20))}, 1, Indents(0, 20, 0)},
      {"undefined below the count", {st(0xFFF, Le16(17, 999)), undefined}, 1, Indents(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // A first paragraph with another indent, so that the style's is sent.
    DocSpec spec = Paragraphs({{"a", 0, Le16(18, 7)}, {"b", c.style, {}}});
    spec.styles = c.styles;
    const auto indents = Lines(Build(spec), {"SOSETPARAINDENTS"});
    ASSERT_EQ(indents.size(), 2u) << c.what;
    EXPECT_EQ(indents[1], c.indents) << c.what;
  }
}

// A character style based on the default paragraph font (identifier 65)
// keeps the formatting in force; one based on another character style
// starts from that one.
TEST(WinWord6Styles, CharacterStyles) {
  // Style 3 is based on 2, which is based on 1, the default paragraph font. Applying 3 must
  // therefore turn on both italic and underline.
  StyleDef normal, defaultFont, italic, underlined;
  defaultFont.kind = 2;
  defaultFont.identifier = 65;
  italic.kind = 2;
  italic.basedOn = 1;
  italic.charList = {86, 1};
  underlined.kind = 2;
  underlined.basedOn = 2;
  underlined.charList = {94, 1};
  DocSpec spec;
  spec.text = "plain bold-italic rest\r";
  spec.paras = {{0, 23, 0, {}}};
  spec.styles = {normal, defaultFont, italic, underlined};
  // Characters 6 to 17 are "bold-italic". Bold is set before code 80 applies style 3, so bold
  // would be lost if the style started from the defaults instead of from the formatting in force.
  spec.runs = {{0, 6, {}}, {6, 17, Cat({{85, 1}, Le16(80, 3)})}, {17, 23, {}}};
  EXPECT_EQ(Lines(Build(spec), {"SOSETCHARATTR"}),
            (std::vector<std::string>{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
                                      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
                                      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
                                      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
                                      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF",
                                      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF"}));
}

// The paragraph's style gives the starting state and only the middle run, "cd ", has codes of its
// own. The expected lines are the changes on entering that run followed by those on leaving it; an
// empty list means that the run looks just like its neighbours.
TEST(WinWord6Format, CharacterCodes) {
  struct Case {
    const char* what;
    Bytes styleChars;  // the paragraph style's character part
    Bytes run;
    std::vector<std::string> lines;
  };
  // For a toggle, 0 is off, 1 is on, 128 is the style's value and 129 its opposite. The operand
  // 0x9C 0xFF is -100, and the size is held at 8 half points. Code 103 finds bold equal to the
  // listed 0 and returns it to the style's on, so nothing changes; code 108 compares with 1,
  // differs, and leaves bold off.
  const Case cases[] = {
      {"toggle 129 on a bold style", {85, 1}, {85, 129},
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}},
      {"toggle 128 on a bold style", {85, 1}, {85, 128}, {}},
      {"toggle 0 on a bold style", {85, 1}, {85, 0},
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}},
      {"toggle 1", {}, {86, 1}, {"SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
                                 "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}},
      {"size increment below 8", {}, {106, 0, 0, 0x9C, 0xFF},
       {"SOSETFONTHEIGHT halfPoints=8", "SOSETFONTHEIGHT halfPoints=20"}},
      {"size increment", {}, {106, 0, 0, 2, 0}, {"SOSETFONTHEIGHT halfPoints=26", "SOSETFONTHEIGHT halfPoints=20"}},
      {"underline kind 5 sends nothing", {}, {94, 5}, {}},
      {"double underline", {}, {94, 3}, {"SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_ON",
                                         "SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_OFF"}},
      {"script kind 1", {}, {104, 1}, {"SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_ON",
                                       "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_OFF"}},
      {"lowered by position", {}, Le16(101, 200), {"SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_ON",
                                                   "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_OFF"}},
      {"font", {}, Le16(93, 2), {"SOSELECTFONT number=2", "SOSELECTFONT number=0"}},
      {"reset to the defaults", {85, 1}, {82}, {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
                                                 "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}},
      {"reset to the style where equal (103)", {85, 1}, {85, 0, 103, 2, 85, 0},
       {}},
      {"reset to the style where equal (108), unequal kept", {85, 1}, {85, 0, 108, 2, 85, 1},
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}},
  };
  for (const Case& c : cases) {
    StyleDef normal, styled;
    styled.charList = c.styleChars;
    DocSpec spec;
    spec.text = "ab cd ef\r";
    spec.paras = {{0, 9, 1, {}}};
    spec.styles = {normal, styled};
    spec.runs = {{0, 3, {}}, {3, 6, c.run}, {6, 9, {}}};
    auto lines = Lines(Build(spec), {"SOSETCHARATTR", "SOSETFONTHEIGHT", "SOSELECTFONT"});
    // The read's own first font and size, and the style's bold, go first.
    std::vector<std::string> changes;
    // The push comes before the test, so the first font selection, which starts the collection, is
    // not collected itself. Later selections of font 0 are, and the font case expects one when its
    // run ends.
    bool started = false;
    for (const std::string& l : lines) {
      if (started) changes.push_back(l);
      if (l.rfind("SOSELECTFONT number=0", 0) == 0 && !started) started = true;
    }
    EXPECT_EQ(changes, c.lines) << c.what;
  }
}

// Margins: none without a section table; codes 164, 166 and 167 of each
// section at a read's start and at the boundary.
TEST(WinWord6Section, Margins) {
  // The section ends, 4 and 14, are the ends of "one" and of "three". The first section's right
  // margin is its page width less the right margin, 12000 - 2000 = 10000. The second names only a
  // left margin and gets 10800 from the defaults: nothing carries over from the section before.
  DocSpec spec = Paragraphs({{"one", 0, {}}, {"two", 0, {}}, {"three", 0, {}}});
  spec.sections = {{4, Cat({Le16(166, 1000), Le16(167, 2000), Le16(164, 12000)})}, {14, Le16(166, 500)}};
  const Bytes doc = Build(spec);
  const std::vector<std::string> straight = {"SOSETMARGINS left=1000 right=10000", "SOSETMARGINS left=500 right=10800"};
  EXPECT_EQ(Lines(doc, {"SOSETMARGINS"}), straight);
  EXPECT_EQ(Lines(doc, {"SOSETMARGINS"}, sf::host::BreakPolicy::Every()),
            (std::vector<std::string>{"SOSETMARGINS left=1000 right=10000", "SOSETMARGINS left=500 right=10800",
                                      "SOSETMARGINS left=500 right=10800"}));
}

// ---- tab stops ----

// A tab change (code 15, or 23 with close distances): deletions, then
// additions with their descriptors.
Bytes TabList(std::vector<std::pair<int, int>> deletions, std::vector<std::pair<int, uint8_t>> additions,
              bool closes) {
  // The layout is code, length, number of deletions, the deletions, number of additions, all the
  // added positions, then all their descriptors. With close distances, each one follows its
  // deletion's position directly.
  Bytes op = {closes ? uint8_t{23} : uint8_t{15}, 0, static_cast<uint8_t>(deletions.size())};
  for (auto [at, close] : deletions) {
    op.push_back(static_cast<uint8_t>(at & 0xFF));
    op.push_back(static_cast<uint8_t>((at >> 8) & 0xFF));
    if (closes) {
      op.push_back(static_cast<uint8_t>(close & 0xFF));
      op.push_back(static_cast<uint8_t>((close >> 8) & 0xFF));
    }
  }
  op.push_back(static_cast<uint8_t>(additions.size()));
  for (auto [at, desc] : additions) {
    op.push_back(static_cast<uint8_t>(at & 0xFF));
    op.push_back(static_cast<uint8_t>((at >> 8) & 0xFF));
  }
  for (auto [at, desc] : additions) op.push_back(desc);
  // The length leaves out the code and itself and is known only at the end. It is a single byte,
  // so without deletions a list can hold at most 84 additions: 2 + 3 * 84 = 254.
  op[1] = static_cast<uint8_t>(op.size() - 2);
  return op;
}

// The defaults describe a plain stop, with a space as leader and no alignment character, so the
// cases name only what differs.
std::string Stop(const char* type, int pos, const char* leader = "leaderChar=0x0020 ' '", const char* align = "0x0000") {
  std::string out = "SODEFINETABSTOP stop={type=";
  for (const std::string& part : {std::string(type), std::string(" alignChar="), std::string(align), std::string(" "),
                                  std::string(leader), std::string(" position="), std::to_string(pos), std::string("}")}) {
    out += part;
  }
  return out;
}

TEST(WinWord6Tabs, Stops) {
  struct Case {
    const char* what;
    Bytes styleList;  // the paragraph style's list
    Bytes list;       // the paragraph's own
    std::vector<std::string> stops;
  };
  // A descriptor has the alignment in its low three bits and the leader in the next three: 3 | (4
  // << 3) is a decimal stop with leader 4. Alignments 5 and 7 are sent as type 0, while the stop
  // at 500 with alignment 4 is not sent at all. A hanging indent adds a stop at the left indent,
  // 1000. Deleting 1050 with distance 60 covers 990 to 1110 and so removes both 1000 and 1100.
  const Case cases[] = {
      {"hanging indent and two stops", {}, Cat({Le16(17, 1000), Le16(19, -500), TabList({}, {{2000, 0}, {3000, 0}}, false)}),
       {Stop("SO_TAB_LEFT", 1000), Stop("SO_TAB_LEFT", 2000), Stop("SO_TAB_LEFT", 3000)}},
      {"deleted within the close distance", TabList({}, {{1000, 0}, {1100, 0}, {1500, 0}}, false),
       TabList({{1050, 60}}, {}, true), {Stop("SO_TAB_LEFT", 1500)}},
      {"deleted at its position only", TabList({}, {{1000, 0}, {1100, 0}}, false), TabList({{1000, 0}}, {}, false),
       {Stop("SO_TAB_LEFT", 1100)}},
      {"an addition beside a kept stop", TabList({}, {{1000, 0}}, false), TabList({}, {{1000, 2}}, false),
       {Stop("SO_TAB_LEFT", 1000), Stop("SO_TAB_RIGHT", 1000)}},
      {"alignments and leaders", {},
       TabList({}, {{100, 1 | (1 << 3)}, {200, 3 | (4 << 3)}, {300, 5 | (5 << 3)}, {400, 7}, {500, 4}}, false),
       {Stop("SO_TAB_CENTER", 100, "leaderChar=0x002E '.'"), Stop("SO_TAB_DECIMAL", 200, "leaderChar=0x0001", "0x002E '.'"),
        Stop("0", 300, "leaderChar=0x0000"), Stop("0", 400)}},
      {"negative and high positions are not sent", {}, TabList({}, {{-100, 0}, {0xF000, 0}, {700, 0}}, false),
       {Stop("SO_TAB_LEFT", 700)}},
  };
  for (const Case& c : cases) {
    StyleDef normal, styled;
    styled.paraList = c.styleList;
    // The style's stops come first and the paragraph's own list then changes them, which is what
    // lets a deletion remove a stop that the style set.
    DocSpec spec = Paragraphs({{"x", 1, c.list}});
    spec.styles = {normal, styled};
    EXPECT_EQ(Lines(Build(spec), {"SODEFINETABSTOP"}), c.stops) << c.what;
  }
}

TEST(WinWord6Tabs, LimitsAndDefaultStops) {
  // 60 additions keep the lowest 51.
  std::vector<std::pair<int, uint8_t>> many;
  // Added from the highest down, so that keeping the first 51 given would fail; the 51 lowest end
  // at 5100.
  for (int i = 60; i >= 1; --i) many.push_back({100 * i, 0});
  DocSpec spec = Paragraphs({{"x", 0, TabList({}, many, false)}});
  auto stops = Lines(Build(spec), {"SODEFINETABSTOP"});
  ASSERT_EQ(stops.size(), 51u);
  EXPECT_EQ(stops.back(), Stop("SO_TAB_LEFT", 5100));
  // A default width of 360: left stops from 360 while inside the text
  // width (12240 - 2880), at most 30 (a wider page).
  spec = Paragraphs({{"x", 0, {}}});
  spec.defaultTab = 360;
  stops = Lines(Build(spec), {"SODEFINETABSTOP"});
  // The text width is 9360 and 9360 / 360 = 26, but a stop exactly at the edge is not inside, so
  // 25 remain and the last is 25 * 360 = 9000.
  ASSERT_EQ(stops.size(), 25u);
  EXPECT_EQ(stops.front(), Stop("SO_TAB_LEFT", 360));
  EXPECT_EQ(stops.back(), Stop("SO_TAB_LEFT", 9000));
  // A page of 30000 leaves a text width of 27120, room for 75 stops, so here the limit of 30
  // decides.
  spec.sections = {{2, Le16(164, 30000)}};
  EXPECT_EQ(Lines(Build(spec), {"SODEFINETABSTOP"}).size(), 30u);
}

// ---- tables ----

// A row definition (code 190): cells with their boundaries and
// descriptors (flags, top, left, bottom, right).
struct CellDef {
  // In the expected records, flag 1 gives SO_MERGE_RIGHT and flag 2 gives SO_MERGE_LEFT.
  uint16_t flags;
  uint16_t top, left, bottom, right;
};
// Takes widths but stores boundaries, one more than there are cells: left 0 with widths 2000 and
// 3000 gives 0, 2000 and 5000. There may be fewer descriptors than cells, or none. Unlike the tab
// codes, this code's length takes two bytes.
Bytes RowDef(int16_t left, std::vector<int16_t> widths, std::vector<CellDef> cells) {
  Bytes op = {static_cast<uint8_t>(widths.size())};
  auto put = [&op](int v) {
    op.push_back(static_cast<uint8_t>(v & 0xFF));
    op.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  int at = left;
  put(at);
  for (int16_t w : widths) put(at += w);
  for (const CellDef& c : cells) {
    put(c.flags);
    put(c.top);
    put(c.left);
    put(c.bottom);
    put(c.right);
  }
  Bytes out = {190};
  out.push_back(static_cast<uint8_t>(op.size() & 0xFF));
  out.push_back(static_cast<uint8_t>(op.size() >> 8));
  out.insert(out.end(), op.begin(), op.end());
  return out;
}

// Border words: width (b & 7) x 15, kind (b >> 3) & 3, colour (b >> 6).
constexpr uint16_t kSingle = 1 | (1 << 3);            // 15 twips, single, black
// The width in the record is the total over the lines and gaps: 30 * 2 = 60 for this one and 15 *
// 3 = 45 for the double. Colours come out with red in the low byte, so this red is 0x000000FF and
// the blue 0x00FF0000.
constexpr uint16_t kThick = 2 | (2 << 3) | (6 << 6);  // 30 twips x 2, thick, red
constexpr uint16_t kDouble = 1 | (3 << 3) | (2 << 6); // 15 x 3, double, blue

// Two rows of two cells between two paragraphs; the table's borders from
// code 187, the second row's first two cells merged.
DocSpec TableDoc() {
  // Code 24 marks a paragraph as being in a table. The row lists below add code 25, which makes
  // their paragraph the end of a row.
  const Bytes cell = Cat({{24, 1}});
  // The words are top, left, bottom and right, then the two inside borders. A thick bottom and
  // double inside borders make it visible in the records which word a side was taken from.
  const Bytes tableBorders = {187,
                              kSingle & 0xFF, kSingle >> 8, kSingle & 0xFF, kSingle >> 8,
                              kThick & 0xFF, kThick >> 8, kSingle & 0xFF, kSingle >> 8,
                              kDouble & 0xFF, kDouble >> 8, kDouble & 0xFF, kDouble >> 8};
  const Bytes row1 = Cat({{24, 1, 25, 1}, tableBorders, RowDef(0, {2000, 3000}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}),
                          Le16(184, 108)});
  // The first cell brings a bottom border of its own, to be kept over the table's thick one. The
  // height of -400 asks for exactly 400: the sign selects the rule and is not part of the size.
  const Bytes row2 = Cat({{24, 1, 25, 1}, tableBorders,
                          RowDef(0, {2000, 3000}, {{1, 0, 0, kSingle, 0}, {2, 0, 0, 0, 0}}), Le16(189, -400)});
  DocSpec spec;
  auto para = [&spec](const std::string& text, const Bytes& list) {
    const auto from = static_cast<uint32_t>(spec.text.size());
    spec.text += text;
    spec.paras.push_back({from, static_cast<uint32_t>(spec.text.size()), 0, list});
  };
  para("before\r", {});
  para("a\x07", cell);
  para("b\x07", cell);
  // A row's end is a paragraph holding nothing but the mark, and it carries the whole row
  // definition. A row's layout therefore becomes known only after its cells. Other tests index
  // these paragraphs: 0 is "before" and 3 is this row end.
  para("\x07", row1);
  para("c\x07", cell);
  para("d\x07", cell);
  para("\x07", row2);
  para("after\r", {});
  para("end\r", {});
  return spec;
}

TEST(WinWord6Tables, Rows) {
  const Bytes doc = Build(TableDoc());
  const auto lines = Lines(doc, {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOBREAK"});
  const std::string single = "{width=15 color=0x00000000 style=SO_BORDER_SINGLE}";
  const std::string singleOwn = "{width=15 color=0x00000000 style=SO_BORDER_SINGLE|SO_BORDER_OWNSIDE}";
  const std::string thick = "{width=60 color=0x000000FF style=SO_BORDER_THICK}";
  const std::string dbl = "{width=45 color=0x00FF0000 style=SO_BORDER_DOUBLE}";
  const std::string dblOwn = "{width=45 color=0x00FF0000 style=SO_BORDER_DOUBLE|SO_BORDER_OWNSIDE}";
  // The sides are passed in the record's order, left, right, top, bottom, which is not the order
  // of CellDef.
  auto cellLine = [](int width, const char* merge, const std::string& l, const std::string& r, const std::string& t,
                     const std::string& b) {
    std::string out = "SODEFINECELL cell={width=";
    for (const std::string& part : {std::to_string(width), std::string(" merge="), std::string(merge),
                                    std::string(" shading=0 left="), l, std::string(" right="), r,
                                    std::string(" top="), t, std::string(" bottom="), b, std::string("}")}) {
      out += part;
    }
    return out;
  };
  // The row and cell records come after the cells' text and just before the row's end break. Text
  // and formatting records are filtered out, so only their order among the breaks is checked.
  const std::vector<std::string> expected = {
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOBEGINTABLE",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=108 align=SO_ALIGN_LEFT cells=2",
      // The first row: the table's top; inside vertical between the cells;
      // the table's bottom is not marked as the cells' own.
      cellLine(2000, "0x0000", single, dbl, single, thick),
      cellLine(3000, "0x0000", dbl, single, single, thick),
      "SOBREAK code=SO_BREAK_ROWEND info=0",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SODEFINEROW left=0 height=400 rule=SO_ROWHEIGHT_EXACT gap=0 align=SO_ALIGN_LEFT cells=2",
      // The second: the inside horizontal border on top, its own; a
      // bottom other than the table's, its own; merged cells.
      cellLine(2000, "0x0002(SO_MERGE_RIGHT)", single, dbl, dblOwn, singleOwn),
      cellLine(3000, "0x0001(SO_MERGE_LEFT)", dbl, single, dblOwn, thick),
      "SOBREAK code=SO_BREAK_ROWEND info=0",
      "SOENDTABLE",
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  EXPECT_EQ(lines, expected);
  // Stopping at every break: one table, the same rows.
  const auto every = Lines(doc, {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOBREAK"},
                           sf::host::BreakPolicy::Every());
  EXPECT_EQ(every, expected);
}

// A return to a cell break in the table's first row, after later rows
// were read, gives that row's records again.
TEST(WinWord6Tables, ReturnIntoTheFirstRow) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WINWORD6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = Build(TableDoc());
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1082, ""));
  std::optional<sf::host::Bookmark> mark;
  size_t markedAt = 0;
  int cells = 0;
  for (;;) {
    const auto step = doc.Step();
    ASSERT_NE(step, sf::host::StepResult::Failed) << doc.message();
    if (step == sf::host::StepResult::Ended) break;
    // With the policy stopping at every break, the break just reached is the last line traced. The
    // counter comes last in the condition, so it goes up only at cell ends and equals 1 just once,
    // at the end of cell "a".
    if (!trace.lines().empty() && trace.lines().back().find("SO_BREAK_CELLEND") != std::string::npos && ++cells == 1) {
      mark = doc.Mark();
      // The number of lines so far, so that the records after the mark can be told from those
      // before it.
      markedAt = trace.lines().size();
    }
  }
  ASSERT_TRUE(mark.has_value());
  // Keeps the records that define the table, its rows and its cells from a given line on. Breaks
  // and text are left out of the comparison.
  auto rows = [](const std::vector<std::string>& lines, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].rfind("SODEFINE", 0) == 0 || lines[i].rfind("SOBEGINTABLE", 0) == 0 ||
          lines[i].rfind("SOENDTABLE", 0) == 0) {
        out.push_back(lines[i]);
      }
    }
    return out;
  };
  const auto first = rows(trace.lines(), markedAt);
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  // Taken after the restore, so anything the restore itself traces is not counted as part of the
  // second read.
  const size_t before = trace.lines().size();
  ASSERT_EQ(doc.ReadToEnd(), sf::host::StepResult::Ended) << doc.message();
  EXPECT_EQ(rows(trace.lines(), before), first);
  doc.Close();
}

TEST(WinWord6Tables, CellCodesAndCuts) {
  // Codes past 32 cells and an insertion past the count: the count grows
  // by the cells inserted, held at 32; only the slots below 32 are written.
  DocSpec spec;
  auto para = [&spec](const std::string& text, const Bytes& list) {
    const auto from = static_cast<uint32_t>(spec.text.size());
    spec.text += text;
    spec.paras.push_back({from, static_cast<uint32_t>(spec.text.size()), 0, list});
  };
  // The row starts with two cells. Cells 30 to 40 are inserted with width 50, the same range is
  // then set to 70, and cells 20 to 60 get a top border among others. Each range runs past the
  // last slot, 31, so each code must stop there by itself.
  const Bytes row = Cat({{24, 1, 25, 1}, RowDef(0, {100, 100}, {}), {194, 30, 40, 50, 0}, {196, 30, 40, 70, 0},
                         {193, 20, 60, 15, kSingle & 0xFF, kSingle >> 8}});
  para("\x07", row);
  para("x\r", {});
  const auto lines = Lines(Build(spec), {"SODEFINEROW", "SODEFINECELL"});
  // One row record and 32 cells, so cell n is at lines[n + 1].
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT cells=32");
  EXPECT_NE(lines[31].find("width=70"), std::string::npos);  // cell 30: inserted, then given 70
  EXPECT_NE(lines[32].find("width=70"), std::string::npos);  // cell 31
  EXPECT_NE(lines[3].find("width=0 "), std::string::npos);   // cell 2: a slot past the old count
  EXPECT_NE(lines[21].find("top={width=15"), std::string::npos);  // cell 20 and on: the borders
  EXPECT_NE(lines[20].find("top={width=0"), std::string::npos);
  // A document whose text ends inside a table ends the table before its end.
  DocSpec cut = TableDoc();
  // Keeps "before" and the two cells of the first row, so the text stops before the row's end mark
  // and no row definition is ever read. The text is cut to the last kept paragraph's end, so
  // ranges and text still agree.
  cut.paras.resize(3);
  cut.text.resize(cut.paras.back().to);
  const auto r = Read(Build(cut));
  const auto tail = sftest::TraceLinesOf(r.lines, {"SOENDTABLE", "SOBREAK code=SO_BREAK_EOF"});
  EXPECT_EQ(tail, (std::vector<std::string>{"SOENDTABLE", "SOBREAK code=SO_BREAK_EOF info=0"}));
}

// The shading words of code 191 (the first six) and 200 (cell 6) as the
// cells' grey: the pattern in the high byte (bit 0 not counted), 4 the
// first; none, or one past the table, is no grey.
TEST(WinWord6Tables, Shading) {
  // The values test both ends of the range: 0 is none, 4 the first grey, 100 still gives one and
  // 104 is past the table.
  const uint8_t patterns[] = {0, 4, 8, 100, 104, 6};
  // The length is 12 bytes, six words of two.
  Bytes shading = {191, 12};
  for (uint8_t p : patterns) {
    // The low byte is the same non-zero value in each word, so the differing greys can come only
    // from the high byte.
    shading.push_back(0x55);
    shading.push_back(p);
  }
  DocSpec spec;
  const std::string text = "\x07x\r";
  spec.text = text;
  spec.paras = {{0, 1, 0, Cat({{24, 1, 25, 1}, RowDef(0, {10, 10, 10, 10, 10, 10, 10}, {}), shading,
                               {200, 6, 7, 0, 9}})},
                {1, 3, 0, {}}};
  std::vector<std::string> greys;
  // Cell 6 has the pattern 9; with bit 0 dropped it is 8, and so it gets the same 12 as cell 2.
  for (const std::string& l : Lines(Build(spec), {"SODEFINECELL"})) {
    const size_t at = l.find("shading=");
    greys.push_back(l.substr(at, l.find(' ', at) - at));
  }
  EXPECT_EQ(greys, (std::vector<std::string>{"shading=0", "shading=204", "shading=12", "shading=114", "shading=0",
                                             "shading=0", "shading=12"}));
}

// ---- pieces and symbols ----

TEST(WinWord6Pieces, Modifiers) {
  DocSpec spec;
  spec.text = "plain bold list\r";
  // Lengths again: "plain ", "bold " and "list" with its mark.
  spec.pieces = {6, 5, 5};
  spec.piecesInPlace = true;
  spec.paras = {{0, 16, 0, {}}};
  // A single code (bold, 85 with 1) and a list (italic, and a left indent).
  // The paragraph takes the modifier of the piece that holds its mark
  // (the list) from its start; each piece's own then gives its text's
  // characters.
  spec.lists = {Cat({{86, 1}, Le16(17, 720)})};
  // An even modifier holds one code: the code times 2, with its operand in the high byte. An odd
  // one is a list number times 2 plus 1, so 1 is lists[0]; 0 means none.
  spec.pieceModifiers = {0, static_cast<uint16_t>((85 << 1) | (1 << 8)), 1};
  // Italic starts at the first character because the paragraph's mark lies in the third piece.
  // "plain " has no modifier of its own and stays italic, "bold " swaps italic for bold, and
  // "list" swaps back.
  const std::vector<std::string> expected = {
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON", "SOSETPARAINDENTS left=720 right=0 firstLine=720",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",   "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",  "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON"};
  const Bytes doc = Build(spec);
  EXPECT_EQ(Lines(doc, {"SOSETCHARATTR", "SOSETPARAINDENTS"}), expected);
  EXPECT_EQ(Lines(Compound(doc), {"SOSETCHARATTR", "SOSETPARAINDENTS"}), expected);
}

TEST(WinWord6Text, SymbolRun) {
  DocSpec spec;
  spec.text = "a(b\r";
  // Code 74 names a font, 1, and a character, 0xB7, which take the place of the '(' in the text;
  // the '(' is never sent. Font 2 applies to all three runs, yet it has to be selected again after
  // the symbol.
  spec.runs = {{0, 1, Le16(93, 2)}, {1, 2, Cat({Le16(93, 2), {74, 0, 1, 0, 0xB7}})}, {2, 4, Le16(93, 2)}};
  const auto lines = Lines(Build(spec), {"SOSELECTFONT", "SOEMITCHAR"});
  EXPECT_EQ(lines, (std::vector<std::string>{"SOSELECTFONT number=2", "SOSELECTFONT number=2",
                                             "SOEMITCHAR character=0x0061 'a'", "SOSELECTFONT number=1",
                                             "SOEMITCHAR character=0x00B7", "SOSELECTFONT number=2",
                                             "SOEMITCHAR character=0x0062 'b'"}));
}

// The sample documents: their format numbers, set and pieces.
TEST(WinWord6Corpus, Formats) {
  const std::filesystem::path dir = std::filesystem::path(SF_CORPUS_DIR) / "word-processor";
  // Without the samples the test is skipped rather than failed.
  if (!std::filesystem::exists(dir / "simple-table.doc")) GTEST_SKIP() << "no sample documents";
  struct Case {
    const char* name;
    int16_t result;
    uint16_t charSet;
  };
  const Case cases[] = {
      {"57843.doc", 0, 3},       {"Bug60942b.doc", 0, 3},         {"Word95.doc", 0, 3},
      {"Bug50955.doc", 0, 3},    {"TestInvertedClassID.doc", 0, 2}, {"simple-table.doc", -7, 0},
  };
  for (const Case& c : cases) {
    std::ifstream in(dir / c.name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto r = Read(bytes);
    EXPECT_EQ(r.openResult, c.result) << c.name;
    if (c.result != 0) continue;
    EXPECT_EQ(r.openInfo.charSet, c.charSet) << c.name;
    EXPECT_TRUE(r.faults.empty()) << c.name;
  }
}

// Writes the conformance fixtures (set WINWORD6_WRITE_FIXTURES to a folder).
TEST(WinWord6Fixtures, Write) {
  const char* dir = std::getenv("WINWORD6_WRITE_FIXTURES");
  // An ordinary test run skips here and writes nothing.
  if (dir == nullptr) GTEST_SKIP();
  DocSpec spec;
  spec.text = std::string("Plain text\r\x13" "SYMBOL 183 \"Symbol\"\x15 and \x13REF a\x14r\xE9sult\x15.\r"
                          "tab\there\vline\r");
  spec.runs = {{0, 11, {}}, {11, 48, kSpecial}, {48, static_cast<uint32_t>(spec.text.size()), {}}};
  spec.fonts = {"Times New Roman", "Arial"};
  spec.summary = {"Title", "Subject", "", "Comment\r\nline", "Author", "Editor"};
  auto write = [dir](const char* name, const Bytes& b) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write("word6-plain.doc", Build(spec));
  // The same text again, now in three pieces; the last takes what is left after the first 25
  // characters.
  spec.pieces = {5, 20, static_cast<uint32_t>(spec.text.size() - 25)};
  write("word6-compound.doc", Compound(Build(spec)));

  // Styles (a chain, a cycle, a character style), character and paragraph
  // codes, two sections with their margins.
  DocSpec styled = Paragraphs({{"Heading", 1, {}},
                               {"Body text with a bold word and italics.", 2, Le16(19, 360)},
                               {"Quoted", 3, Cat({Le16(16, 720), {5, 1}})},
                               {"Second section", 2, Cat({Le16(20, 360), {1, 0}})}});
  // Style 1 builds on 2 and 2 on 0. Styles 3 and 4 name each other, which gives the cycle, and 4
  // is also the character style that a run applies through code 80.
  StyleDef normal, heading, body, quote, emphasis;
  heading.basedOn = 2;
  heading.paraList = Cat({Le16(21, 240), {5, 1}});
  heading.charList = Cat({{85, 1}, Le16(99, 32)});
  body.basedOn = 0;
  body.paraList = Le16(22, 120);
  quote.basedOn = 4;
  quote.paraList = Le16(17, 720);
  emphasis.kind = 2;
  emphasis.basedOn = 3;
  emphasis.charList = {86, 1};
  styled.styles = {normal, heading, body, quote, emphasis};
  // The positions are counted in the joined text: the body starts at 8, so "bold" is 25 to 29 and
  // "italics" 39 to 46, while "Second " is 55 to 62. Changing any text above shifts these and the
  // section ends below.
  styled.runs = {{0, 25, {}}, {25, 29, {85, 1}}, {29, 39, {}}, {39, 46, Le16(80, 4)}, {46, 55, {}},
                 {55, 62, Cat({{94, 3}, {104, 1}})}, {62, 70, {}}};
  styled.sections = {{55, Cat({Le16(166, 1080), Le16(167, 1080)})}, {70, Le16(164, 15840)}};
  styled.fonts = {"Times New Roman", "Arial"};
  write("word6-styles.doc", Build(styled));

  // A table (borders, merged cells, shading), tab stops and a symbol run,
  // in a compound file.
  DocSpec table = TableDoc();
  table.paras[0].list = Cat({Le16(17, 1000), Le16(19, -500), TabList({}, {{2000, 1}, {3000, 3 | (1 << 3)}}, false)});
  // Appended to the end of the first row, since shading belongs to the row definition: two words,
  // one for each cell.
  table.paras[3].list = Cat({table.paras[3].list, {191, 4, 0, 20, 0, 12}});
  table.runs = {{0, 3, {}}, {3, 4, {74, 0, 1, 0, 0xB7}}, {4, static_cast<uint32_t>(table.text.size()), {}}};
  // A single character is replaced in place, so the paragraph ranges and the run at 3 still fit.
  // The run's symbol uses font 1, the "Symbol" entry in the list below.
  table.text[3] = '(';
  table.fonts = {"Times New Roman", "Symbol"};
  table.defaultTab = 360;
  write("word6-table.doc", Compound(Build(table)));

  // Pieces in place with a single-code and a list modifier.
  DocSpec pieces;
  pieces.text = "plain bold list\rnext paragraph\r";
  pieces.pieces = {6, 5, 5, 15};
  pieces.piecesInPlace = true;
  pieces.paras = {{0, 16, 0, {}}, {16, 31, 0, Le16(17, 360)}};
  pieces.lists = {Cat({{86, 1}, Le16(17, 720)}), Cat({{5, 1}, TabList({}, {{1440, 2}}, false)})};
  // The last value, 3, is list number 1, the one with a tab stop. Its piece is the whole second
  // paragraph, mark included.
  pieces.pieceModifiers = {0, static_cast<uint16_t>((85 << 1) | (1 << 8)), 1, 3};
  write("word6-pieces.doc", Build(pieces));
  write("word6-pictures.doc", PictureFixture(true));
  write("word6-pictures-plain.doc", PictureFixture(false));
}

}  // namespace
