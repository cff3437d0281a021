// What the plug-in sends for each kind of record, its answers about
// itself, and how it deals with damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"

namespace macworks {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;
using Lines = std::vector<std::string>;

const Lines kOpeningState = {
    "SOSETSECTIONTYPE type=SO_SECTION_TEXT",
    "SOSETMARGINS left=1440 right=10800",
    "SOSETPARAINDENTS left=0 right=0 firstLine=0",
    "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
    "SOSELECTFONT number=0",
    "SOSETFONTHEIGHT halfPoints=24",
};

std::string Char(char c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "SOEMITCHAR character=0x%04X '%c'",
                static_cast<unsigned>(static_cast<unsigned char>(c)), c);
  return buffer;
}

void AddChars(Lines& lines, std::string_view text) {
  for (char c : text) lines.push_back(Char(c));
}

const std::string kParagraphBreak = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";
const std::string kBadData = "SOREPORTERROR error=SO_ERROR_BADDATA";

TEST(MacWorksInfo, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWORKS_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 32);
  EXPECT_EQ(info.privateDataSize, 44);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.value10, 0);
  EXPECT_EQ(info.sectionDataSize, 0);
  EXPECT_EQ(info.fileIds, std::vector<uint16_t>{1060});
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:00:19");
}

TEST(MacWorksOpen, TakesAnyIdAndAnyFile) {
  for (const uint16_t id : {uint16_t{1060}, uint16_t{4000}, uint16_t{0}}) {
    const auto r = sf::host::TraceDocument(MACWORKS_PLUGIN, {'n', 'o', 't'}, id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_EQ(r.openInfo.fileClass, 0x78);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_MAC);
    EXPECT_STREQ(r.openInfo.typeName, "Microsoft Works (MAC) 2.0");
  }
}

// Format changes, a paragraph record with tabs, a page break and a
// document record with margins and page texts: the calls in full.
TEST(MacWorksRead, RecordStreamGivesTheCallsInOrder) {
  Builder b;
  b.Document(1020, 120, 180, "&CTitle &Bnow", "&Ipage");
  b.Paragraph('R', 3, 432, 36, 18, {0x4120, Tab(0, 72), Tab(2, 360), Tab(3, 400)});
  b.Text("ab" + FormatChange(7, 18, 0x03) + "c" + FormatChange(7, 10, 0x02) + "d\te");
  b.Text("f", true, 0x02);
  const auto r = Trace(b.bytes());
  ASSERT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty());

  Lines expected = kOpeningState;
  expected.push_back("SOSETMARGINS left=1440 right=10080");
  expected.push_back("SOSETPARAINDENTS left=0 right=0 firstLine=0");
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_CENTER");
  AddChars(expected, "Title ");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
  AddChars(expected, "now");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF");
  expected.push_back(kParagraphBreak);
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_LEFT");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON");
  AddChars(expected, "page");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF");
  expected.push_back(kParagraphBreak);
  expected.push_back("SOSETPARAINDENTS left=0 right=-720 firstLine=0");
  expected.push_back("SOBEGINTABSTOPS");
  expected.push_back("SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' "
                     "leaderChar=0x0020 ' ' position=5760}");
  expected.push_back("SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 "
                     "leaderChar=0x0020 ' ' position=1440}");
  expected.push_back("SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 "
                     "leaderChar=0x0020 ' ' position=7200}");
  expected.push_back("SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 "
                     "leaderChar=0x0020 ' ' position=8000}");
  expected.push_back("SOENDTABSTOPS");
  expected.push_back("SOSETPARASPACING rule=SO_SPACING_LINES line=480 before=0 after=0");
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_RIGHT");
  expected.push_back("SOSETPARAINDENTS left=720 right=1440 firstLine=360");
  AddChars(expected, "ab");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON");
  expected.push_back("SOSETFONTHEIGHT halfPoints=36");
  expected.push_back("SOSELECTFONT number=7");
  AddChars(expected, "c");
  expected.push_back("SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF");
  expected.push_back("SOSETFONTHEIGHT halfPoints=20");
  AddChars(expected, "d");
  expected.push_back("SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT");
  AddChars(expected, "e");
  expected.push_back(kParagraphBreak);
  expected.push_back("SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT");
  AddChars(expected, "f");
  expected.push_back(kParagraphBreak);
  expected.push_back(kEnd);
  EXPECT_EQ(r.lines, expected);
}

// Every style bit reaches the host as its attribute, on and off again.
TEST(MacWorksRead, StyleBitsAndTheirAttributes) {
  struct Case {
    uint8_t bit;
    const char* attr;
  };
  const Case cases[] = {{0x01, "SO_ATTR_BOLD"},      {0x02, "SO_ATTR_ITALIC"},
                        {0x04, "SO_ATTR_UNDERLINE"}, {0x08, "SO_ATTR_OUTLINE"},
                        {0x10, "SO_ATTR_SHADOW"},    {0x20, "SO_ATTR_SUPERSCRIPT"},
                        {0x40, "SO_ATTR_SUBSCRIPT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    Builder b;
    b.Text(FormatChange(0, 12, c.bit) + "x" + FormatChange(0, 12, 0x80) + "y");
    const Lines lines = AfterOpeningState(Trace(b.bytes()).lines);
    const std::string on = std::string("SOSETCHARATTR attr=") + c.attr + " state=SO_ON";
    const std::string off = std::string("SOSETCHARATTR attr=") + c.attr + " state=SO_OFF";
    EXPECT_EQ(lines, (Lines{on, Char('x'), off, Char('y'), kParagraphBreak, kEnd}));
  }
}

// A read after a stop sends the state in force first: margins, indents,
// spacing, the attributes that are on, font and size.
TEST(MacWorksRead, ReadAfterAStopSendsTheStateAgain) {
  Builder b;
  b.Document(1020, 120, 120, "", "");
  b.Paragraph('C', 2, 400, 10, 5);
  b.Text(FormatChange(4, 9, 0x7F) + "one");
  b.Text("two");
  const auto r = Trace(b.bytes(), BreakPolicy::Every());
  ASSERT_EQ(r.end, StepResult::Ended);
  size_t at = 0;
  for (const std::string& line : r.lines) {
    ++at;
    if (line == kParagraphBreak) break;
  }
  const Lines next(r.lines.begin() + static_cast<std::ptrdiff_t>(at), r.lines.end());
  Lines expected = {
      "SOSETMARGINS left=1440 right=10800",
      "SOSETPARAINDENTS left=200 right=2800 firstLine=100",
      "SOSETPARASPACING rule=SO_SPACING_LINES line=360 before=0 after=0",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_SHADOW state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_OUTLINE state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_ON",
      "SOSELECTFONT number=4",
      "SOSETFONTHEIGHT halfPoints=18",
  };
  const Lines state = expected;
  AddChars(expected, "two");
  expected.push_back(kParagraphBreak);
  // The read that finds the end starts with the state too.
  expected.insert(expected.end(), state.begin(), state.end());
  expected.push_back(kEnd);
  EXPECT_EQ(next, expected);
}

TEST(MacWorksRead, ControlBytesOfTextRuns) {
  Builder b;
  b.Text(std::string("a\x01\x1F") + Object() + "b\xFF" + "\x7F\xFE", false);
  b.Text("c");
  const Lines lines = AfterOpeningState(Trace(b.bytes()).lines);
  EXPECT_EQ(lines, (Lines{Char('a'), Char('b'),
                          "SOEMITSPECIAL code=SO_SPECIAL_CHAR255 class=SO_CLASS_TEXT",
                          "SOEMITCHAR character=0x007F", "SOEMITCHAR character=0x00FE",
                          Char('c'), kParagraphBreak, kEnd}));
}

TEST(MacWorksRead, ParagraphRecords) {
  struct Case {
    const char* name;
    Builder doc;
    Lines expected;
  };
  std::vector<Case> cases;
  {
    // Length 16: no tab entries, the list in force stays.
    Builder b;
    b.Paragraph('L', 0, 540, 0, 0);
    cases.push_back({"no tabs", b, {}});
  }
  {
    // Length 21: two entries, the odd byte ignored, the next record found.
    Builder b;
    b.Paragraph('L', 0, 540, 0, 0, {Tab(1, 288), Tab(3, 72)}, true);
    b.Text("x");
    cases.push_back({"two tabs",
                     b,
                     {"SOBEGINTABSTOPS",
                      "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' "
                      "leaderChar=0x0020 ' ' position=5760}",
                      "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 "
                      "leaderChar=0x0020 ' ' position=1440}",
                      "SOENDTABSTOPS", Char('x'), kParagraphBreak}});
  }
  {
    // A page break flag comes before the new format.
    Builder b;
    b.Paragraph('F', 2, 540, 0, 0, {}, false, 0x02);
    cases.push_back({"page break",
                     b,
                     {"SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT",
                      "SOSETPARASPACING rule=SO_SPACING_LINES line=360 before=0 after=0",
                      "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"}});
  }
  {
    // Spacing codes: bit 0x80 and unknown codes are single; an unknown
    // alignment is kept but not sent, so 'L' after it is a change.
    Builder b;
    b.Paragraph('X', 3, 540, 0, 0);
    b.Paragraph('X', 0x83, 540, 0, 0);
    b.Paragraph('L', 7, 540, 0, 0);
    cases.push_back({"codes",
                     b,
                     {"SOSETPARASPACING rule=SO_SPACING_LINES line=480 before=0 after=0",
                      "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
                      "SOSETPARAALIGN align=SO_ALIGN_LEFT"}});
  }
  {
    // Indents in points, the right one from the paragraph's right edge;
    // a negative first-line indent stays negative.
    Builder b;
    b.Paragraph('L', 0, 500, 72, -18);
    cases.push_back({"indents", b, {"SOSETPARAINDENTS left=1440 right=800 firstLine=-360"}});
  }
  {
    // Shorter than the fixed part: skipped, the next record read.
    Builder b;
    b.Record(0x80, 0, {'C', 2, 0, 0});
    b.Text("y");
    cases.push_back({"too short", b, {Char('y'), kParagraphBreak}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.expected.push_back(kEnd);
    EXPECT_EQ(AfterOpeningState(Trace(c.doc.bytes()).lines), c.expected);
  }
}

TEST(MacWorksRead, DocumentRecordShorterThan240IsSkipped) {
  Builder b;
  b.Document(1020, 120, 120, "Head", "Foot", 239);
  b.Text("x");
  EXPECT_EQ(AfterOpeningState(Trace(b.bytes()).lines), (Lines{Char('x'), kParagraphBreak, kEnd}));
}

// The document starts after a MacBinary header when any of the first three
// bytes is not 0.
TEST(MacWorksOpen, MacBinaryHeader) {
  Builder plain;
  plain.Text("hello");
  const Lines expected = Trace(plain.bytes()).lines;
  for (const size_t marked : {size_t{0}, size_t{1}, size_t{2}}) {
    Builder wrapped(true);
    wrapped.Text("hello");
    Bytes bytes = wrapped.bytes();
    bytes[0] = bytes[1] = bytes[2] = 0;
    bytes[marked] = 1;
    EXPECT_EQ(Trace(bytes).lines, expected) << marked;
  }
  // Three zero bytes: read from 32, whatever follows them.
  Bytes zeros = plain.bytes();
  zeros[3] = 0x55;
  EXPECT_EQ(Trace(zeros).lines, expected);
}

TEST(MacWorksRead, EmptyAndHeaderOnlyFilesEnd) {
  for (const size_t size : {size_t{0}, size_t{3}, size_t{32}}) {
    const auto r = Trace(Bytes(size, 0));
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(r.lines.back(), kEnd);
  }
}

// A record header cut short anywhere after its kind byte, or with the
// length 0xFFFF, is reported as damaged data and the read gives -1.
TEST(MacWorksRead, DamagedRecordHeader) {
  Builder b;
  b.Text("ok");
  const Bytes good = b.bytes();
  const Bytes header = {0x20, 0, 0, 0, 0, 4};
  for (size_t cut = 1; cut < header.size(); ++cut) {
    SCOPED_TRACE(cut);
    Bytes bytes = good;
    bytes.insert(bytes.end(), header.begin(), header.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto r = Trace(bytes);
    EXPECT_EQ(r.end, StepResult::Failed);
    EXPECT_EQ(r.failureCode, -1);
    EXPECT_EQ(AfterOpeningState(r.lines), (Lines{Char('o'), Char('k'), kParagraphBreak, kBadData}));
  }
  Bytes minusOne = good;
  minusOne.insert(minusOne.end(), {0x20, 0, 0, 0, 0xFF, 0xFF, 'z'});
  const auto r = Trace(minusOne);
  EXPECT_EQ(r.end, StepResult::Failed);
  EXPECT_EQ(r.failureCode, -1);
  EXPECT_EQ(r.lines.back(), kBadData);
}

// A text run whose data ends early: the missing bytes are ignored and the
// document ends.
TEST(MacWorksRead, TextRunCutShort) {
  Builder b;
  b.RecordHeader(0x20, 0, 100).Raw({'a', 'b'});
  EXPECT_EQ(AfterOpeningState(Trace(b.bytes()).lines),
            (Lines{Char('a'), Char('b'), kParagraphBreak, kEnd}));
}

// Control sequences never read past their record's body.
TEST(MacWorksRead, ControlSequencesClampedToTheBody) {
  struct Case {
    const char* name;
    std::string run;
  };
  const Case cases[] = {
      {"format change", "ab" + FormatChange(3, 30, 1).substr(0, 4)},
      {"object", "ab" + Object().substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.Text(c.run);
    b.Text("next");
    Lines expected = {Char('a'), Char('b'), kParagraphBreak};
    AddChars(expected, "next");
    expected.push_back(kParagraphBreak);
    expected.push_back(kEnd);
    EXPECT_EQ(AfterOpeningState(Trace(b.bytes()).lines), expected);
  }
}

// Page-text lengths are clamped to 99 and to the body; the record after
// the document record is still found.
TEST(MacWorksRead, PageTextLengthsClamped) {
  const std::string longText(120, 'a');
  Builder b;
  b.Document(1020, 120, 120, longText, "abcdefghijklmnop", 240, 200, 99);
  b.Text("x");
  const std::string text = PlainText(Trace(b.bytes()).lines);
  EXPECT_EQ(text, std::string(99, 'a') + "\n" + "abcdefghi\n" + "x\n");
}

TEST(MacWorksRead, PageTextCodes) {
  Builder b;
  b.Document(1020, 120, 120, "a&&b&Zc&", "&L&Rd");
  const Lines lines = AfterOpeningState(Trace(b.bytes()).lines);
  Lines expected = {"SOSETMARGINS left=1440 right=10800",
                    "SOSETPARAINDENTS left=0 right=0 firstLine=0"};
  AddChars(expected, "a&bc");
  expected.push_back(kParagraphBreak);
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_LEFT");
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_RIGHT");
  AddChars(expected, "d");
  expected.push_back(kParagraphBreak);
  // The page text changed the alignment: the paragraph format's comes back.
  expected.push_back("SOSETPARAALIGN align=SO_ALIGN_LEFT");
  expected.push_back(kEnd);
  EXPECT_EQ(lines, expected);
}

// Attributes a page text switches on that the character format does not
// hold are switched off before its break; those it holds stay on.
TEST(MacWorksRead, PageTextAttributesDoNotReachTheText) {
  Builder b;
  b.Text(FormatChange(0, 12, 0x01) + "x");
  b.Document(1020, 120, 120, "&B&Ih", "");
  b.Text("y");
  const Lines lines = AfterOpeningState(Trace(b.bytes()).lines);
  Lines expected = {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", Char('x'), kParagraphBreak,
                    "SOSETMARGINS left=1440 right=10800",
                    "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                    "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
                    "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON", Char('h'),
                    "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF", kParagraphBreak, Char('y'),
                    kParagraphBreak, kEnd};
  EXPECT_EQ(lines, expected);
}

// After the page texts (set with indents 0) the paragraph's indents return.
TEST(MacWorksRead, IndentsReturnAfterThePageTexts) {
  Builder b;
  b.Paragraph('L', 0, 540, 36, 0);
  b.Document(1020, 120, 120, "h", "");
  b.Text("y");
  const Lines lines = AfterOpeningState(Trace(b.bytes()).lines);
  const Lines expected = {"SOSETPARAINDENTS left=720 right=0 firstLine=0",
                          "SOSETMARGINS left=1440 right=10800",
                          "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                          Char('h'),
                          kParagraphBreak,
                          "SOSETPARAINDENTS left=720 right=0 firstLine=0",
                          Char('y'),
                          kParagraphBreak,
                          kEnd};
  EXPECT_EQ(lines, expected);
}

// A stop after the first page text: the next read goes on with the second
// text, sends the record's page break only once, and then reads on after
// the record instead of taking page text for a record header.
TEST(MacWorksRead, StopAfterTheFirstPageText) {
  Builder b;
  b.Document(1020, 120, 120, "&CHead", "Foot", 240, -1, -1, 0x02);
  b.Text("body");
  const auto whole = Trace(b.bytes());
  const auto paced = Trace(b.bytes(), BreakPolicy::Every());
  ASSERT_EQ(paced.end, StepResult::Ended);
  EXPECT_TRUE(paced.faults.empty());
  EXPECT_EQ(Content(paced.lines), Content(whole.lines));
  EXPECT_EQ(PlainText(paced.lines), "\fHead\nFoot\nbody\n");
  // The second read: the state, the alignment given back, indents 0 for
  // the second page text.
  const auto first = std::find(paced.lines.begin(), paced.lines.end(), kParagraphBreak);
  ASSERT_NE(first, paced.lines.end());
  const Lines second(first + 1, first + 9);
  EXPECT_EQ(second, (Lines{"SOSETMARGINS left=1440 right=10800",
                           "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                           "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
                           "SOSELECTFONT number=0", "SOSETFONTHEIGHT halfPoints=24",
                           "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                           "SOSETPARAINDENTS left=0 right=0 firstLine=0", Char('F')}));
}

// A return to the start after the document record was read sends the
// margins in force at the start, not the record's.
TEST(MacWorksRead, ReturnSendsTheMarginsInForceThere) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWORKS_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  Builder b;
  b.Text("before");
  b.Document(1020, 240, 240, "", "");
  b.Text("after");
  sf::host::MemoryFile file(b.bytes());
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kFileId, ""));
  const auto start = doc.Mark();
  ASSERT_TRUE(start);
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const auto middle = doc.Mark();
  ASSERT_TRUE(middle);
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);

  for (const auto& [mark, margins] :
       {std::pair{*start, "SOSETMARGINS left=1440 right=10800"},
        std::pair{*middle, "SOSETMARGINS left=1440 right=10800"}}) {
    ASSERT_TRUE(doc.Restore(mark)) << doc.message();
    const size_t from = trace.lines().size();
    ASSERT_EQ(doc.Step(), StepResult::Stopped);
    EXPECT_EQ(trace.lines()[from], margins);
  }
  // After the record: its margins.
  ASSERT_TRUE(doc.Restore(*middle));
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const auto after = doc.Mark();
  ASSERT_TRUE(after);
  ASSERT_TRUE(doc.Restore(*start));
  ASSERT_TRUE(doc.Restore(*after));
  const size_t from = trace.lines().size();
  ASSERT_NE(doc.Step(), StepResult::Failed);
  EXPECT_EQ(trace.lines()[from], "SOSETMARGINS left=2880 right=9360");
}

}  // namespace
}  // namespace macworks
