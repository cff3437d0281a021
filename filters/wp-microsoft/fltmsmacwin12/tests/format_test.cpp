// Word for Windows 1 and 2 and Word for Macintosh 4 and 5: character and
// paragraph formatting, styles, modifier codes, tab stops, sections, table
// rows and fields.
#include <algorithm>
#include <array>

#include "builder.hpp"

namespace mw12test {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;
using Lines = std::vector<std::string>;

// A tab change: deletions (with close distances for code 23) and additions.
Bytes Tabs(const std::vector<int>& deletions, const std::vector<int>& additions, const std::vector<int>& closes = {},
           uint8_t descriptor = 0) {
  // Byte 1 is a placeholder for the length. Only the deletion count is stored, so closes needs as
  // many entries as deletions or must be empty.
  Bytes b{static_cast<uint8_t>(closes.empty() ? 15 : 23), 0, static_cast<uint8_t>(deletions.size())};
  for (int d : deletions) b = Cat({b, Le16(d)});
  for (int c : closes) b = Cat({b, Le16(c)});
  b.push_back(static_cast<uint8_t>(additions.size()));
  for (int a : additions) b = Cat({b, Le16(a)});
  for (size_t i = 0; i < additions.size(); ++i) b.push_back(descriptor);
  // Leaves out the code and the length byte itself: two additions alone make 10 bytes and a length
  // of 8. One byte holds it for up to 84 additions without deletions.
  b[1] = static_cast<uint8_t>(b.size() - 2);
  return b;
}

// Reads the built document and keeps the named lines, in trace order. It also expects the read to
// open, run to its end and report no faults; these checks do not stop the test, so the lines are
// still compared.
Lines Named(const DocSpec& spec, std::initializer_list<const char*> names,
            BreakPolicy policy = BreakPolicy::Sections()) {
  const auto r = Read(Build(spec), spec.fileId, policy);
  EXPECT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
  return Only(r.lines, names);
}

// The lines after the first paragraph's format: from the first character.
Lines AfterStart(const Lines& all) {
  // The names passed to Named must include SOEMITCHAR, or nothing is found and the result is
  // empty.
  const auto first = std::find_if(all.begin(), all.end(), [](const std::string& l) {
    return l.rfind("SOEMITCHAR", 0) == 0;
  });
  return Lines(first, all.end());
}

const char* kBoldOn = "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON";

TEST(MacWin12Format, CharacterFormatting) {
  // The normal style is bold (a Windows 2 image toggling bold).
  StyleSheet boldNormal;
  // The one style is StyleCode 0, which ParaProps(0) selects below.
  boldNormal.styles = {Style{222, Bytes{0x01}, std::nullopt}};
  struct Case {
    const char* what;
    DocSpec spec;
    Lines attrs;  // SOSETCHARATTR lines
  };
  // Builds a document whose single piece carries one code directly in its modifier, over text in
  // the bold style.
  auto pieceCode = [&](uint8_t code, uint8_t v) {
    DocSpec s = OneParagraph();
    s.inPieces = true;
    s.styles = boldNormal;
    s.paraRuns = {{0, ParaProps(0)}};
    // In Windows documents the code sits in bits 1 to 7 and the value in the high byte, with bit 0
    // clear: code 60 with 129 gives 0x8178. A set bit 0 refers to a list instead, as in the
    // modifiers of 1 below.
    s.pieceModifiers = {static_cast<uint16_t>((code << 1) | (v << 8))};
    return s;
  };
  DocSpec imageToggle = OneParagraph();
  imageToggle.styles = boldNormal;
  // The image's set bit meets a style that is already bold, so the result is plain text and no
  // attribute line is expected.
  imageToggle.paraRuns = {{0, ParaProps(0)}};
  imageToggle.charRuns = {{0, {0x01}}};
  DocSpec underlines = OneParagraph();
  underlines.inPieces = true;
  // Code 69 twice in one list; the second value must not clear what the first one set.
  underlines.lists = {{69, 2, 69, 3}};
  underlines.pieceModifiers = {1};  // list 0
  // A piece list over runs that start from other states each time.
  DocSpec listOverRuns = OneParagraph(kWin2, "ab cd ef\r\n");
  listOverRuns.inPieces = true;
  listOverRuns.lists = {{61, 1}};
  listOverRuns.pieceModifiers = {1};
  // Only "cd " is bold. Italic from the list applies to all three runs, so it is expected once at
  // the start and must not be sent again when bold changes.
  listOverRuns.charRuns = {{0, {}}, {3, {0x01}}, {6, {}}};
  DocSpec macPiece = OneParagraph(kMac5, "Some text\r");
  macPiece.inPieces = true;
  // Macintosh modifiers hold the code in the high byte and the value in the low one, the reverse
  // of the Windows packing.
  macPiece.pieceModifiers = {(60 << 8) | 133};  // value 5: on, not a toggle
  const Case cases[] = {
      {"129: opposite of the bold style", pieceCode(60, 129), {}},
      {"128: as the bold style", pieceCode(60, 128), {kBoldOn}},
      {"0: off", pieceCode(60, 0), {}},
      {"an image toggling bold under a bold style", imageToggle, {}},
      {"underline 3 after 2 keeps both",
       underlines,
       {"SOSETCHARATTR attr=SO_ATTR_WORDUNDERLINE state=SO_ON",
        "SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_ON"}},
      {"a Macintosh piece code 60 with low byte 133", macPiece, {kBoldOn}},
      {"a piece list over three runs",
       listOverRuns,
       {"SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON", kBoldOn, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole list, so an extra or repeated attribute line fails as well as a missing
    // one.
    EXPECT_EQ(Named(c.spec, {"SOSETCHARATTR"}), c.attrs);
  }
}

TEST(MacWin12Format, RunsDifferingOnlyInColourSendNothing) {
  DocSpec spec = OneParagraph(kWin2, "red blue\r\n");
  // Windows 2 images giving only the colour (byte 2 bit 0, byte 9).
  Bytes red(10, 0), blue(10, 0);
  // Both images set the same flag and differ in byte 9 alone, so the run change at "blue" carries
  // a colour change and nothing else.
  red[2] = blue[2] = 0x01;
  red[9] = 6;
  blue[9] = 2;
  spec.charRuns = {{0, red}, {4, blue}};
  const Lines lines = AfterStart(Named(spec, {"SOEMITCHAR", "SOSETCHARATTR", "SOSETFONTHEIGHT", "SOSELECTFONT"}));
  // A prefix test: any attribute, height or font line after the first character fails.
  for (const std::string& l : lines) EXPECT_EQ(l.rfind("SOEMITCHAR", 0), 0u) << l;
}

// An image that gives the font with only the first of its two bytes: the
// missing byte counts as 0 (Macintosh: the high byte is the one present).
TEST(MacWin12Format, FontOfShortImages) {
  struct Case {
    uint16_t fileId;
    Bytes image;
    const char* font;
  };
  // The flag byte comes first and the font last. On the Macintosh the single byte 01 is the high
  // half, 0x0100 = 256, and with 02 after it 0x0102 = 258. In Windows the first byte is the low
  // half and gives the number itself.
  const Case cases[] = {
      {kMac5, {0x00, 0x10, 0x01}, "SOSELECTFONT number=256"},
      {kMac5, {0x00, 0x10, 0x01, 0x02}, "SOSELECTFONT number=258"},
      {kWin1, {0x00, 0x08, 0x01}, "SOSELECTFONT number=1"},
      {kWin2, {0x00, 0x00, 0x02, 0x00, 0x03}, "SOSELECTFONT number=3"},
  };
  for (const Case& c : cases) {
    const bool mac = c.fileId == kMac5;
    DocSpec spec = OneParagraph(c.fileId, mac ? "ab\r" : "ab\r\n");
    // The image starts at the second character, so its font is sent after "a" and not as part of
    // the first paragraph's format.
    spec.charRuns = {{0, {}}, {1, c.image}};
    const Lines fonts = AfterStart(Named(spec, {"SOEMITCHAR", "SOSELECTFONT"}));
    // Stops the test before fonts[1] is read; fonts[0] is the first character's line.
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[1], c.font) << c.fileId;
  }
}

TEST(MacWin12Format, Styles) {
  struct Case {
    const char* what;
    StyleSheet sheet;
    uint8_t style;  // of the paragraph
    Lines expected;
  };
  // b = 2: StyleCodes 254 and 255 first, then the normal style.
  StyleSheet heading;
  heading.builtIns = 2;
  // None of the three styles has a definition, so the values expected for 254 cannot come from the
  // sheet.
  heading.styles = {Style{}, Style{}, Style{}};
  // Code 1 based on 2 based on the normal style, each adding an indent.
  StyleSheet chain;
  chain.styles = {Style{222, std::nullopt, ParaProps(0, Code16(17, 100))},
                  Style{2, std::nullopt, ParaProps(0, Code16(19, 300))},
                  Style{0, std::nullopt, ParaProps(0, Code16(16, 200))}};
  // Code 1 based on the normal style, with a paragraph definition of 7 bytes.
  StyleSheet shortDef;
  // The second definition is given as raw bytes because ParaProps would pad it to 8. It adds
  // nothing, and the base's indent of 100 must remain.
  shortDef.styles = {Style{222, std::nullopt, ParaProps(0, Code16(17, 100))},
                     Style{0, std::nullopt, Bytes{0, 0, 0, 0, 0, 0, 0}}};
  const Case cases[] = {
      {"254 without definition", heading, 254,
       {"SOSETPARAINDENTS left=0 right=0 firstLine=0",
        "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=240 after=0",
        "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
        "SOSETFONTHEIGHT halfPoints=24", "SOSELECTFONT number=2", "SOSETFONTHEIGHT halfPoints=24",
        "SOSELECTFONT number=2"}},
      {"a chain resolved bottom-up", chain, 1,
       {"SOSETPARAINDENTS left=100 right=200 firstLine=400",
        "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0", "SOSETFONTHEIGHT halfPoints=20",
        "SOSELECTFONT number=0"}},
      {"a definition under 8 bytes", shortDef, 1,
       {"SOSETPARAINDENTS left=100 right=0 firstLine=100",
        "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0", "SOSETFONTHEIGHT halfPoints=20",
        "SOSELECTFONT number=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocSpec spec = OneParagraph();
    spec.styles = c.sheet;
    spec.paraRuns = {{0, ParaProps(c.style)}};
    // Spacing is compared together with indents and fonts, because a style can set all of them and
    // the order of the lines matters too.
    EXPECT_EQ(Only(Read(Build(spec), kWin2).lines,
                   {"SOSETPARAINDENTS", "SOSETPARASPACING", "SOSETCHARATTR", "SOSETFONTHEIGHT", "SOSELECTFONT"}),
              c.expected);
  }
}

TEST(MacWin12Format, EveryReadsFirstParagraphSendsItsWholeFormat) {
  // All three paragraphs have the same format, so within one read the later ones have no reason to
  // send theirs again.
  DocSpec spec = OneParagraph(kWin2, "one\r\ntwo\r\nthree\r\n");
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const Lines lines = Named(spec, {"SOSETPARAINDENTS", "SOSETPARAALIGN", "SOBEGINTABSTOPS", "SOBREAK"}, policy);
    // Stopping at every break takes one read per paragraph, hence 3; the single section takes one.
    // A count above this would mean that a format was repeated inside a read.
    const auto reads = policy.kind == BreakPolicy::Kind::EveryBreak ? 3 : 1;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOSETPARAINDENTS left=0 right=0 firstLine=0"), reads);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOSETPARAALIGN align=SO_ALIGN_LEFT"), reads);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOBEGINTABSTOPS"), reads);
  }
}

// Left-aligned with a blank leader, which is what descriptor 0 in Tabs gives and what default
// stops look like.
std::string Stop(int pos) {
  return "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=" +
         std::to_string(pos) + "}";
}

TEST(MacWin12Format, TabStops) {
  struct Case {
    const char* what;
    uint16_t fileId;
    Bytes list;
    int16_t defaultTab;
    std::vector<int> stops;
  };
  std::vector<int> sixty, lowest;
  for (int i = 1; i <= 60; ++i) sixty.push_back(100 * i);
  // The additions run from 100 to 6000; the stops expected to remain are 100 to 5100.
  for (int i = 1; i <= 51; ++i) lowest.push_back(100 * i);
  std::vector<int> every360;
  // The bound is 9560, so the last stop is 26 * 360 = 9360. That is under 30 stops, so here the
  // width ends the list and not the count.
  for (int p = 360; p < 12440 - 2 * 1440; p += 360) every360.push_back(p);
  std::vector<int> thirty;
  // Thirty stops of 300 end at 9000. The next, 9300, would still lie below 9560, so this case
  // shows the limit on the count.
  for (int p = 300; thirty.size() < 30; p += 300) thirty.push_back(p);
  // The hanging indent adds a stop at the left indent, 1000, ahead of the two given. With a close
  // distance of 100, deleting 1000 also takes 980, and 2000 is too far away. In the case after
  // that, 1500 matches no stop, so the deletion of 2000 behind it is not carried out.
  const Case cases[] = {
      {"hanging indent", kWin2, Cat({Code16(17, 1000), Code16(19, -500), Tabs({}, {2000, 3000})}), 0,
       {1000, 2000, 3000}},
      {"default stops of 360", kWin2, {}, 360, every360},
      {"default stops, at most 30", kWin2, {}, 300, thirty},
      {"no default stops in Windows 1", kWin1, {}, 360, {}},
      {"close distances", kWin2, Cat({Tabs({}, {980, 1000, 2000}), Tabs({1000}, {}, {100})}), 0, {2000}},
      {"a deletion with no stop ends the deletions", kWin2, Cat({Tabs({}, {1000, 2000}), Tabs({1500, 2000}, {})}), 0,
       {1000, 2000}},
      {"60 additions keep the lowest 51", kWin2, Tabs({}, sixty), 0, lowest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocSpec spec = OneParagraph(c.fileId);
    spec.defaultTab = c.defaultTab;
    spec.paraRuns = {{0, ParaProps(0, c.list)}};
    Lines expected;
    for (int p : c.stops) expected.push_back(Stop(p));
    // The stops must come in ascending order, each one once.
    EXPECT_EQ(Named(spec, {"SODEFINETABSTOP"}), expected);
  }
}

TEST(MacWin12Format, SectionMargins) {
  DocSpec spec = OneParagraph(kWin2, "first\r\nsecond\r\nthird\r\n");
  // The ends are character positions just after each paragraph: 7, 7 + 8 = 15 and 15 + 7 = 22. The
  // first right margin is 12000 - 1000 = 11000.
  spec.sections = {{7, Cat({Code16(141, 720), Code16(142, 1000), Code16(139, 12000)})},
                   {15, Code16(141, 2000)},
                   {22, std::nullopt}};
  // The last section goes back to 1440 and does not keep the 2000 before it: properties do not
  // carry over from one section to the next.
  const Lines once = {"SOSETMARGINS left=720 right=11000", "SOSETMARGINS left=2000 right=11000",
                      "SOSETMARGINS left=1440 right=11000"};
  EXPECT_EQ(Named(spec, {"SOSETMARGINS"}), once);
  // A read that starts in a section sends that section's margins.
  const Lines lines = Named(spec, {"SOSETMARGINS", "SOBREAK"}, BreakPolicy::Every());
  // Each paragraph is a section of its own here, so each of the three reads begins in a new
  // section and sends its margins before anything else that is listed.
  const Lines paced = {"SOSETMARGINS left=720 right=11000", "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
                       "SOSETMARGINS left=2000 right=11000", "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
                       "SOSETMARGINS left=1440 right=11000", "SOBREAK code=SO_BREAK_EOF info=0"};
  EXPECT_EQ(lines, paced);
}

// ---- tables ----

Lines TableLines(const DocSpec& spec, BreakPolicy policy = BreakPolicy::Sections()) {
  // Reduces a trace to table structure plus a few letters that show where the text falls within
  // it. The lines of all reads are joined, so results under different break policies can be
  // compared directly.
  const auto r = Read(Build(spec), spec.fileId, policy);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
  Lines out;
  for (const std::string& l : Only(r.lines, {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOBREAK",
                                             "SOEMITCHAR"})) {
    // Relies on the trace showing the character in quotes at the end of its line. "after" has a
    // single a, so the text behind the table leaves one line.
    if (l.rfind("SOEMITCHAR", 0) == 0 && l.find("'a'") == std::string::npos && l.find("'A'") == std::string::npos &&
        l.find("'B'") == std::string::npos) {
      continue;  // only the first letter of "after"
    }
    out.push_back(l);
  }
  return out;
}

std::string Cell(int width, const std::string& borders) {
  return "SODEFINECELL cell={width=" + std::to_string(width) + " merge=0x0000 shading=0 " + borders + "}";
}

TEST(MacWin12Tables, TwoCellRow) {
  // Borders: single 2 x 15 twips in colour 6 (red), and double 1 x 15 x 3.
  const int single = 2 | (1 << 3) | (6 << 6);
  // 1 + 24 = 25 without a colour. The two lines and the space between them make the expected width
  // 3 * 15 = 45.
  const int dbl = 1 | (3 << 3);
  TableDoc t;
  // Code 146 with 1 centres the row, 153 with a negative value gives an exact height of 400, and
  // 148 sets the gap. Descriptors list top, left, bottom, right after the flags while the trace
  // has left, right, top, bottom; the second cell sets just its top border, so a mixed-up order
  // shows.
  t.rowCodes = Cat({RowDefinition(-108, {2000, 3000}, {{0, single, single, single, single}, {0, dbl, 0, 0, 0}}),
                    Code16(146, 1), Code16(153, -400), Code16(148, 108)});
  const std::string redSingle = "{width=30 color=0x000000FF style=SO_BORDER_SINGLE}";
  const std::string none = "{width=0 color=0x00000000 style=SO_BORDER_NONE}";
  const std::string doubled = "{width=45 color=0x00000000 style=SO_BORDER_DOUBLE}";
  const Lines expected = {
      "SOBEGINTABLE",
      "SOEMITCHAR character=0x0041 'A'",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SOEMITCHAR character=0x0042 'B'",
      "SOBREAK code=SO_BREAK_CELLEND info=0",
      "SODEFINEROW left=-108 height=400 rule=SO_ROWHEIGHT_EXACT gap=108 align=SO_ALIGN_CENTER cells=2",
      Cell(2000, "left=" + redSingle + " right=" + redSingle + " top=" + redSingle + " bottom=" + redSingle),
      Cell(3000, "left=" + none + " right=" + none + " top=" + doubled + " bottom=" + none),
      "SOBREAK code=SO_BREAK_ROWEND info=0",
      "SOENDTABLE",
      "SOEMITCHAR character=0x0061 'a'",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  const DocSpec spec = Table(t);
  EXPECT_EQ(TableLines(spec), expected);
  // Splitting the document into reads must not begin the table again or repeat its row, so the
  // same lines are expected.
  EXPECT_EQ(TableLines(spec, BreakPolicy::Every()), expected);
}

TEST(MacWin12Tables, RowsOfMergedAndManyCells) {
  struct Case {
    const char* what;
    uint16_t fileId;
    Bytes codes;
    std::string row;
    std::vector<int> merges;
  };
  // More cells than the 32 a row can describe, so the trace must report 32 and not 40.
  std::vector<int> forty(40, 100);
  const bool big = true;
  // Descriptor flag 1 is expected as merge 2 and flag 2 as merge 1. Code 161 takes a first cell
  // and the one after the last: 0 and 2 merge both cells of a two-cell row, with the same result
  // as the flags.
  const Case cases[] = {
      {"merged", kWin2, RowDefinition(0, {1000, 1000, 1000}, {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}),
       "cells=3", {2, 1, 0}},
      {"merged by code 161", kWin2, Cat({RowDefinition(0, {1000, 1000}, {}), {161, 0, 2}}), "cells=2", {2, 1}},
      // 40 cells (without descriptors) describe 32; an insertion past 32
      // adds nothing; codes naming cells past the count change nothing.
      {"beyond 32", kWin2, Cat({RowDefinition(0, forty, {}), {158, 30, 5}, Le16(50), {161, 31, 200}}),
       "cells=32", std::vector<int>(32, 0)},
      {"a Macintosh row", kMac5, RowDefinition(0, {1000, 1000}, {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, big), "cells=2",
       {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDoc t;
    t.fileId = c.fileId;
    t.rowCodes = c.codes;
    const Lines lines = TableLines(Table(t));
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("SODEFINEROW", 0) == 0;
    });
    // Stops the test if there is no row line, since the iterator is dereferenced next.
    ASSERT_NE(row, lines.end());
    EXPECT_NE(row->find(c.row), std::string::npos) << *row;
    std::vector<int> merges;
    for (const std::string& l : lines) {
      const auto at = l.find("merge=");
      if (l.rfind("SODEFINECELL", 0) == 0 && at != std::string::npos) {
        // Skips the 6 characters of "merge="; base 16 accepts the 0x prefix, and parsing stops at
        // the following space.
        merges.push_back(std::stoi(l.substr(at + 6), nullptr, 16));
      }
    }
    EXPECT_EQ(merges, c.merges);
    // One begin and one end also show that the text after the row is outside the table.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOBEGINTABLE"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOENDTABLE"), 1);
  }
}

TEST(MacWin12Tables, ADocumentCutInsideATableEndsIt) {
  TableDoc t;
  // The text is then "A<7>B", with no mark to end the second cell or the row, so the table must be
  // closed by the end of the document.
  t.cut = true;
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const Lines lines = TableLines(Table(t), policy);
    // Keeps lines.size() - 2 from wrapping around on a short result.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "SOENDTABLE");
    EXPECT_EQ(lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  }
}

// ---- fields ----

TEST(MacWin12Fields, SymbolFields) {
  struct Case {
    const char* what;
    std::string instruction;
    Lines expected;
  };
  // 183 is 0xB7, the character expected. A quoted name is used as the face; without one the face
  // is "SYMBOL" with the symbol family. Number 0 and other instructions leave no trace at all.
  const Case cases[] = {
      {"a quoted face", "SYMBOL 183 \\f \"Wingdings\" \\s 10",
       {"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_ANY face=\"Wingdings\"",
        "SOEMITCLASSCHAR character=0x00B7 class=SO_CLASS_GENERATED", "SOSELECTFONT number=0"}},
      {"no quotes", "SYMBOL 183",
       {"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_SYMBOL face=\"SYMBOL\"",
        "SOEMITCLASSCHAR character=0x00B7 class=SO_CLASS_GENERATED", "SOSELECTFONT number=0"}},
      {"number 0", "SYMBOL 0 \\f \"Wingdings\"", {}},
      {"not a symbol", "PAGE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field has no separator mark (20) and so no result: whatever appears between x and y
    // comes from the instruction.
    const DocSpec spec = Fields("x\x13" + c.instruction + "\x15y\r\n");
    const Lines lines = AfterStart(Named(spec, {"SOEMITCHAR", "SOSELECTFONTBYNAME", "SOEMITCLASSCHAR", "SOSELECTFONT"}));
    Lines expected = {"SOEMITCHAR character=0x0078 'x'"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    // "y" comes right after the return to font 0, so the symbol's font does not spread to the text
    // behind the field.
    expected.push_back("SOEMITCHAR character=0x0079 'y'");
    EXPECT_EQ(lines, expected);
  }
}

TEST(MacWin12Fields, InstructionsHiddenResultsWhole) {
  // A result that spans a paragraph end, with a tab in it.
  const DocSpec spec = Fields("a\x13 QUOTE \"caf\xe9\" \x14" "caf\xe9 \xe0\r\nd\xe9j\xe0\t\x15 b\t\r\nend\r\n");
  // The tab before the end mark belongs to the result, the one after it to plain text. Under
  // BreakPolicy::Every() the first tab lies in the second read, so its class shows that the
  // field's state is kept from one read to the next.
  const Lines tabs = {"SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_FIELDRESULT",
                      "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT"};
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Read(Build(spec), kWin2, policy);
    EXPECT_TRUE(r.faults.empty());
    // The quoted word in the instruction must not appear, and the same word in the result must.
    // The last paragraph's end adds no newline.
    EXPECT_EQ(PlainText(r.lines), "acaf\xe9 \xe0\nd\xe9j\xe0\t b\t\nend");
    EXPECT_EQ(Only(r.lines, {"SOEMITSPECIAL"}), tabs);
  }
}

}  // namespace
}  // namespace mw12test
