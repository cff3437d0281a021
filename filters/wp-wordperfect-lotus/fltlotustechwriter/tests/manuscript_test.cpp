// What the Lotus Manuscript plug-in sends for format blocks, paragraph
// formats, tab lists, styles, attribute codes, groups and notes, and how it
// ends a cut document and returns to places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace mstest {
namespace {

using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;
using sf::host::StepResult;
using sftest::TraceLinesOf;
using namespace std::string_literals;

// The id reaches the open, which ignores it, so either file type would give the same trace. Only
// the test that compares both types needs to pass another.
constexpr uint16_t kFileId = 1044;

// Built from the view's two ends, so the NULs that end paragraphs stay in and the length is that
// of the whole document.
std::vector<uint8_t> Bytes(std::string_view doc) { return {doc.begin(), doc.end()}; }

// Nothing is checked here: open result, faults and end come back for the caller to judge. The
// damage test relies on this to name the cut in its own messages.
sf::host::TraceResult Trace(std::string_view doc, BreakPolicy policy = BreakPolicy::Sections(),
                            uint16_t fileId = kFileId) {
  return sf::host::TraceDocument(MANUSCRIPT_PLUGIN, Bytes(doc), fileId, policy);
}

// The trace of a document that must open and keep the protocol, cut down to the calls named. The
// fault message is built only when the expectation fails, so front() is not reached on an empty
// list.
Lines Of(std::string_view doc, std::initializer_list<const char*> names) {
  const auto r = Trace(doc);
  EXPECT_EQ(r.openResult, 0);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  return TraceLinesOf(r.lines, names);
}

// The calls after the first read's opening state (from the first line
// that follows SOSETFONTHEIGHT).
Lines AfterStart(const Lines& lines) {
  // The caller must have asked Of for SOSETFONTHEIGHT as well. Without such a line there is no
  // start to cut at and the result is empty, which would make a comparison with calls fail.
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return sftest::IsCall(l, "SOSETFONTHEIGHT"); });
  return at == lines.end() ? Lines{} : Lines(at + 1, lines.end());
}

// The lines before the first character `c`.
Lines Before(const Lines& lines, char c) {
  // The quotes are part of the mark, so a letter in a parameter name or a hex digit does not count
  // as the character sent.
  const std::string mark = std::string("'") + c + "'";
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return sftest::IsCall(l, "SOEMITCHAR") && l.find(mark) != std::string::npos;
  });
  // When the character is not found, every line is returned. Names passed to Of must therefore
  // include SOEMITCHAR, or calls after the text would be taken for calls before it.
  return Lines(lines.begin(), at);
}

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// "*B0" closes the first block, so the commands in body are read in a later one, with the B1 flag
// off. The body must end its text with a NUL, since "*E" counts as a command only where a block is
// read and would otherwise be sent as text.
std::string Doc(std::string_view body) { return "*R2\r\n*B0\r\n" + std::string(body) + "*E\r\n"; }
std::string Doc1(std::string_view body) { return "*R1\r\n*B0\r\n" + std::string(body) + "*E\r\n"; }

std::string Text(std::string_view doc) {
  sftest::TextMarks marks;
  return sftest::TraceText(Trace(doc).lines, marks);
}

TEST(ManuscriptFixtures, StoredFilesAreTheBuiltOnes) {
  for (const Fixture& f : kFixtures) {
    const std::string path = std::string(MANUSCRIPT_FIXTURE_DIR) + "/" + f.file;
    // With the variable set, the files are written first and then compared, so such a run renews
    // the fixtures and checks only that they could be written.
    if (std::getenv("MANUSCRIPT_WRITE_FIXTURES") != nullptr) {
      // Binary mode keeps CR LF and control bytes as they are. The stream is a temporary and
      // closes at the end of this statement, before the file is opened for reading below.
      std::ofstream(path, std::ios::binary).write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, std::string(f.bytes)) << f.file;
  }
}

TEST(ManuscriptOpen, BothTypesOpenAsTheFirstAndReadTheMinimalDocument) {
  for (const uint16_t id : {uint16_t{1044}, uint16_t{1045}}) {
    const auto r = Trace(kMinimal, BreakPolicy::Sections(), id);
    ASSERT_EQ(r.openResult, 0) << id;
    EXPECT_EQ(r.openInfo.fileClass, 0x78);
    EXPECT_EQ(r.openInfo.charSet, 1);
    // Open fills the info with the first type's id whatever id it was given, so 1045 is expected
    // under this name too.
    EXPECT_STREQ(r.openInfo.typeName, "Lotus Manuscript 1");
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(sftest::TraceText(r.lines), "Hello world\n");
  }
  // Anything opens; what is not a document ends with the data.
  const auto junk = Trace("no blocks here");
  EXPECT_EQ(junk.openResult, 0);
  EXPECT_EQ(junk.end, StepResult::Ended);
}

// Levels add up their indents: level n takes n - 1 entries at 144 twips a column. Level 3 with
// default 4 gives 4 + 4 = 8 columns, 1152. Level 4 with -3 for level 2 gives 4 - 3 + 4 = 5
// columns, 720, and with +3 it gives 11, 1584. Three entries of 50 make 150, held at 60 columns,
// 8640.
TEST(ManuscriptFormat, ParagraphIndentsFromLevelsAndIndentLists) {
  struct Case {
    const char* what;
    std::string doc;
    std::string indents;  // the indents in force at the paragraph's text
  };
  const std::string level3 = "+\r\n+\r\n+\r\n";
  const std::string level4 = level3 + "+\r\n";
  // The last cases stay at level 0. Where no tab list is given, the first tab is the default
  // column 5, 720 twips; CL03 adds 3 to it, so 8 columns or 1152. CFT07 replaces it with 7, 1008.
  const Case cases[] = {
      {"level 3, default 4: 8 columns", Doc("FI04\r\n" + level3 + "T\r\nx\0"s), "left=1152 right=0 firstLine=1152"},
      {"FI2-03 is -3 for level 2", Doc("FI04\r\nFI2-03\r\n" + level4 + "T\r\nx\0"s), "left=720 right=0 firstLine=720"},
      {"FI203 is 3 for level 2", Doc("FI04\r\nFI203\r\n" + level4 + "T\r\nx\0"s), "left=1584 right=0 firstLine=1584"},
      {"the level digit after F", Doc("FI04\r\nF2I-03\r\n" + level4 + "T\r\nx\0"s), "left=720 right=0 firstLine=720"},
      {"a sum above 60 gives 60", Doc("FI50\r\n" + level4 + "T\r\nx\0"s), "left=8640 right=0 firstLine=8640"},
      {"FI9 is ignored", Doc("FI04\r\nFI9-99\r\n" + level3 + "T\r\nx\0"s), "left=1152 right=0 firstLine=1152"},
      {"indent mode 2 takes the first tab", Doc("CFI2\r\nCFT07\r\nT\r\nx\0"s), "left=1008 right=0 firstLine=0"},
      {"indent mode 1: first line", Doc("FTI1\r\nT\r\nx\0"s), "left=0 right=0 firstLine=720"},
      {"C-line L adds columns", Doc("FTI2\r\nCL03\r\nT\r\nx\0"s), "left=1152 right=0 firstLine=0"},
  };
  for (const Case& c : cases) {
    // The x must be the first character of the text. Only then is the last line before it an
    // indent call, and the one in force; an earlier character would put its own SOEMITCHAR line
    // there.
    const Lines before = Before(Of(c.doc, {"SOSETPARAINDENTS", "SOEMITCHAR"}), 'x');
    // Guards back() below. It leaves the whole test, so the cases after a failing one are not run.
    ASSERT_FALSE(before.empty()) << c.what;
    EXPECT_EQ(before.back(), "SOSETPARAINDENTS " + c.indents) << c.what;
  }
}

// The line as the trace prints a tab stop. The align character is zero except for decimal stops,
// which name the character they align on.
std::string Stop(const char* type, int position, const char* align = "0x0000") {
  return std::string("SODEFINETABSTOP stop={type=") + type + " alignChar=" + align +
         " leaderChar=0x0000 position=" + std::to_string(position) + "}";
}

TEST(ManuscriptFormat, TabListsOfTheSets) {
  // Columns 5, 10 and 15 become 720, 1440 and 2160 twips. A number without a letter is a left
  // stop. Tab calls of the opening state, if sent before the font height, are cut off by
  // AfterStart.
  const Lines tabs = AfterStart(Of(Doc("CFT05R,10,15D\r\nT\r\nx\0"s),
                                   {"SOSETFONTHEIGHT", "SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"}));
  EXPECT_EQ(tabs, (Lines{"SOBEGINTABSTOPS", Stop("SO_TAB_RIGHT", 720), Stop("SO_TAB_LEFT", 1440),
                         Stop("SO_TAB_DECIMAL", 2160, "0x002E '.'"), "SOENDTABSTOPS"}));
  // 'I' is a decimal stop on ','; a list of 60 keeps its first 50.
  std::string sixty;
  for (int i = 0; i < 60; ++i) {
    if (i > 0) sixty += ',';
    // Columns run from 10 to 69, two digits each and rising, so each stop is distinct.
    sixty += std::to_string(10 + i % 90);
  }
  // The second filter drops any further SOSETFONTHEIGHT lines that AfterStart lets through, so the
  // size counts tab stops alone. The limit is kTabSlots.
  const Lines many = TraceLinesOf(AfterStart(Of(Doc("BFT02I,"+ sixty + "\r\nT\r\nx\0"s),
                                                 {"SOSETFONTHEIGHT", "SODEFINETABSTOP"})),
                                  {"SODEFINETABSTOP"});
  ASSERT_EQ(many.size(), 50u);
  EXPECT_EQ(many.front(), Stop("SO_TAB_DECIMAL", 288, "0x002C ','"));
}

TEST(ManuscriptFormat, HeadingsAreBoldAfterB1) {
  const std::string doc = "*R2\r\n*B1\r\nS\r\nT\r\nHead\0T\r\nbody\0*E\r\n"s;
  const Lines lines = Of(doc, {"SOSETCHARATTR", "SOEMITCHAR"});
  EXPECT_EQ(Before(lines, 'H'), (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}));
  // The first word has no 'b', so this finds the body's first letter. Bold must go off right
  // before it: the S line holds for its own paragraph, and the next block has none.
  const Lines body = Before(lines, 'b');
  EXPECT_EQ(body.back(), "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF");
  // Without *B1 an S line does nothing.
  EXPECT_TRUE(Of("*R2\r\n*B0\r\nS\r\nT\r\nHead\0*E\r\n"s, {"SOSETCHARATTR"}).empty());
}

TEST(ManuscriptFormat, AlignmentFontAndSpacingFromTheSets) {
  struct Case {
    const char* what;
    std::string body;
    std::string line;
  };
  const Case cases[] = {
      {"CFJ2 centres", "CFJ2\r\nT\r\nx\0"s, "SOSETPARAALIGN align=SO_ALIGN_CENTER"},
      {"BFJ1 right", "BFJ1\r\nT\r\nx\0"s, "SOSETPARAALIGN align=SO_ALIGN_RIGHT"},
      {"text format J3 justifies", "FTJ3\r\nT\r\nx\0"s, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"},
      {"C-line font", "CFF3\r\nT\r\nx\0"s, "SOSELECTFONT number=3"},
      {"spacing in percent", "BFL0150\r\nT\r\nx\0"s, "SOSETPARASPACING rule=SO_SPACING_EXACT line=360 before=0 after=0"},
      {"a named style's BF specifications", "BGQuote\0\r\nT\r\nx\0"s, "SOSETPARAALIGN align=SO_ALIGN_CENTER"},
  };
  // The styles stand in the first block, and FN with an empty name ends their list. Quote comes
  // second, so BGQuote must find it by name: taking the first entry would give Plain's J1, right,
  // and not J2, centre. The spacing case expects 150 percent of a 240 twip line, 360.
  const std::string styles = "*R2\r\nFNPlain\0BFJ1\r\nFNQuote\0BFJ2\r\nFN\0\r\n*B0\r\n"s;
  for (const Case& c : cases) {
    const std::string doc = styles + c.body + "*E\r\n";
    const Lines before = Before(Of(doc, {"SOSETPARAALIGN", "SOSELECTFONT", "SOSETPARASPACING", "SOEMITCHAR"}), 'x');
    // Other calls may come before the text as well, so the line only has to be among them.
    EXPECT_TRUE(Has(before, c.line)) << c.what;
  }
}

TEST(ManuscriptAttributes, AttributeCodes) {
  struct Case {
    const char* what;
    std::string text;
    Lines after;  // the attribute calls after the 'x'
  };
  // The first byte after 0x12 holds mask bits: 0x05 is bold and italic, 0x01 bold alone. Going
  // from one to the other sends a single call, as only changed bits are told to the host.
  const Case cases[] = {
      {"12 01 00 after 12 05 00: italic off, bold kept", "\x12\x05\x00x\x12\x01\x00"s,
       {"SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}},
      {"12 00 80: all off", "\x12\x05\x00x\x12\x00\x80"s,
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}},
      {"12 02 02: underline, not word underline", "x\x12\x02\x02"s,
       {"SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON"}},
      {"12 02 00: word underline", "x\x12\x02\x00"s, {"SOSETCHARATTR attr=SO_ATTR_WORDUNDERLINE state=SO_ON"}},
      {"12 00 14: double underline", "x\x12\x00\x14"s, {"SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_ON"}},
      {"12 00 08: small capitals", "x\x12\x00\x08"s, {"SOSETCHARATTR attr=SO_ATTR_SMALLCAPS state=SO_ON"}},
  };
  for (const Case& c : cases) {
    // The NUL is written as a std::string because a plain "\0" literal would append nothing, and
    // the paragraph would then run on into "*E".
    const Lines lines = Of(Doc("T\r\n" + c.text + "\0"s), {"SOSETCHARATTR", "SOEMITCHAR"});
    const auto x = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return sftest::IsCall(l, "SOEMITCHAR"); });
    ASSERT_NE(x, lines.end()) << c.what;
    // Compared in full, so a code byte that leaked into the text would show as an extra
    // SOEMITCHAR. It also fixes that attributes still on at the paragraph's end are not switched
    // off there.
    EXPECT_EQ(Lines(x + 1, lines.end()), c.after) << c.what;
  }
}

TEST(ManuscriptText, RevisionTwoCodesAndGroups) {
  // 0x10 is one tab and swallows two bytes; group 17 with digit 1 sends its
  // character and ']'; 0x11 is a character; dropped bytes give nothing.
  EXPECT_EQ(Text(Doc("T\r\na\x10xyb\x13" "17z1Qrest\x13)c\x11\x01\x02\x1a\x1c" "d\0"s)),
            "a\tbQ]c\x11" "d\n");
  // Footnotes are numbered from 0 with the counter.
  const std::string notes = Doc("T\r\na\x13" "01xT\r\none\x13)b\x13" "01xT\r\ntwo\x13)c\0"s);
  EXPECT_EQ(Of(notes, {"SOSETSUBDOCTYPE", "SOBREAK"}),
            (Lines{"SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=0",
                   "SOBREAK code=SO_BREAK_SUBDOCEND info=0",
                   "SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1",
                   "SOBREAK code=SO_BREAK_SUBDOCEND info=0",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOBREAK code=SO_BREAK_EOF info=0"}));
  // A note's text arrives where the note stands, between its begin and end breaks, and its end
  // adds no paragraph break.
  EXPECT_EQ(Text(notes), "aonebtwoc\n");
  // Group 6 is another note; a group inside a note is skipped.
  EXPECT_TRUE(Has(Of(Doc("T\r\na\x13" "06xT\r\nn\x13" "99skip\x13)m\x13)b\0"s), {"SOSETSUBDOCTYPE"}),
                  "SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=4"));
  // The first 0x13 and ')' close the skipped group 99, not the note. So m still belongs to the
  // note, and b follows after the second pair.
  EXPECT_EQ(Text(Doc("T\r\na\x13" "06xT\r\nn\x13" "99skip\x13)m\x13)b\0"s)), "anmb\n");
}

TEST(ManuscriptText, RevisionOneCodesAndNotes) {
  // Here 0x10 swallows nothing, so c survives, and a lone 0x13 is dropped while d stays. The same
  // pair 0xFF 0x82 opens the note and closes it; the x after the opening is not sent.
  const std::string doc = Doc1("T\r\na\x11" "b\x10" "c\x13" "d\xFF\x82xT\r\nnote\xFF\x82" "e\xFF\x05" "f\0"s);
  EXPECT_EQ(Text(doc), "a\nb\tcdnoteef\n");
  EXPECT_EQ(Of(doc, {"SOSETSUBDOCTYPE", "SOBREAK"}),
            (Lines{"SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0",
                   "SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=4", "SOBREAK code=SO_BREAK_SUBDOCEND info=0",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOBREAK code=SO_BREAK_EOF info=0"}));
  // 0xFF 0x05 switches bold and italic on; 0xFF 0x00 off again.
  const Lines attrs = Of(Doc1("T\r\n\xFF\x05x\xFF\x00y\0"s), {"SOSETCHARATTR"});
  EXPECT_EQ(AfterStart(Of(Doc1("T\r\n\xFF\x05x\xFF\x00y\0"s), {"SOSETFONTHEIGHT", "SOSETCHARATTR"})),
            (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
                   "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}));
}

TEST(ManuscriptText, HeaderFromTheFirstBlockEndsAtTheNextNul) {
  const std::string doc = "*R2\r\nPHB\r\nT\r\nhead\0*B0\r\nT\r\nbody\0*E\r\n"s;
  // The NUL after "head" closes the header and leads back to a block, where "*B0" is read. Of the
  // two paragraph breaks, the first follows the header's end and the second ends "body".
  EXPECT_EQ(Of(doc, {"SOSETSUBDOCTYPE", "SOBREAK"}),
            (Lines{"SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0", "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3",
                   "SOBREAK code=SO_BREAK_SUBDOCEND info=0", "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_TRUE(Has(Of("*R2\r\nP4FB\r\nT\r\nfoot\0*E\r\n"s, {"SOSETSUBDOCTYPE"}),
                  "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=1"));
}

// Every cut of every fixture ends the document with break 2, after the end
// of a sub-document that is open, and passes the protocol checks.
TEST(ManuscriptDamage, EveryCutEndsTheDocument) {
  for (const Fixture& f : kFixtures) {
    // Starts with the empty document and stops one byte short of the whole one. Stopping at every
    // break also makes reads resume inside headers and notes.
    for (size_t n = 0; n < f.bytes.size(); ++n) {
      const auto r = Trace(f.bytes.substr(0, n), BreakPolicy::Every());
      ASSERT_EQ(r.end, StepResult::Ended) << f.file << " cut at " << n;
      EXPECT_TRUE(r.faults.empty()) << f.file << " cut at " << n << ": " << r.faults.front();
      ASSERT_FALSE(r.lines.empty());
      EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0") << f.file << " cut at " << n;
    }
  }
  // Cut inside a note: its end comes first.
  const Lines cut = Of("*R2\r\nT\r\na\x13" "01xT\r\nno", {"SOBREAK"});
  EXPECT_EQ(cut, (Lines{"SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0", "SOBREAK code=SO_BREAK_SUBDOCEND info=0",
                        "SOBREAK code=SO_BREAK_EOF info=0"}));
}

class Returns : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Loaded anew for each test and shared by the documents in it. A failed load is fatal in
    // SetUp, so the test body does not run with an empty plugin_.
    plugin_ = sf::host::Plugin::Load(MANUSCRIPT_PLUGIN, &error);
    ASSERT_TRUE(plugin_) << error;
  }
  std::shared_ptr<sf::host::Plugin> plugin_;
};

// A return to a place inside a paragraph whose block centred it goes on
// centred (the read sends no other alignment), in this open and in another;
// a read after the end answers -1 at once and sends nothing.
TEST_F(Returns, InsideAParagraphTheFormatIsInForceAgain) {
  const std::string doc = Doc("T\r\nbefore\0CFJ2\r\nT\r\none\x1Dtwo\x1Dthree\0T\r\nafter\0"s);
  sf::host::MemoryFile file(Bytes(doc));
  sf::host::TraceSink trace;
  sf::host::Document d(plugin_, file);
  d.AddSink(&trace);
  // Each step must end at a break, those of 0x1D inside a paragraph included; otherwise no mark
  // could be taken between "one" and "two".
  d.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(d.Open(kFileId, ""));
  ASSERT_EQ(d.Step(), StepResult::Stopped);  // after "before"
  ASSERT_EQ(d.Step(), StepResult::Stopped);  // after "one"
  const auto inside = d.Mark();
  ASSERT_TRUE(inside);
  // Taken before the step, so that the slice below holds just the calls this step sends.
  const size_t first = trace.lines().size();
  ASSERT_EQ(d.Step(), StepResult::Stopped);  // "two"
  const Lines two(trace.lines().begin() + static_cast<std::ptrdiff_t>(first), trace.lines().end());
  EXPECT_TRUE(Has(Before(two, 't'), "SOSETPARAALIGN align=SO_ALIGN_CENTER") ||
              !Has(Before(two, 't'), "SOSETPARAALIGN align=SO_ALIGN_LEFT"));
  // Reading on carries this open past the place and into a paragraph that is not centred, so the
  // return has to bring the centring back.
  ASSERT_EQ(d.ReadToEnd(), StepResult::Ended);
  const auto end = d.Mark();

  ASSERT_TRUE(d.Restore(*inside)) << d.message();
  // Counted after the restore, so only the calls of the step are compared. They must match those
  // of the first passage exactly.
  const size_t from = trace.lines().size();
  ASSERT_EQ(d.Step(), StepResult::Stopped);
  EXPECT_EQ(Lines(trace.lines().begin() + static_cast<std::ptrdiff_t>(from), trace.lines().end()), two);

  sf::host::MemoryFile other(Bytes(doc));
  sf::host::TraceSink otherTrace;
  sf::host::Document second(plugin_, other);
  second.AddSink(&otherTrace);
  second.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(second.Open(kFileId, ""));
  // This open has read nothing yet, so the return takes the silent replay up to the place. The
  // mark is all it gets from the first document.
  ASSERT_TRUE(second.Restore(*inside)) << second.message();
  const size_t at2 = otherTrace.lines().size();
  ASSERT_EQ(second.Step(), StepResult::Stopped);
  EXPECT_EQ(Lines(otherTrace.lines().begin() + static_cast<std::ptrdiff_t>(at2), otherTrace.lines().end()), two);

  // Skipped when the end gave no mark. Otherwise the restored SaveData carries the ended mode, and
  // that alone makes the next read answer -1.
  if (end) {
    ASSERT_TRUE(d.Restore(*end)) << d.message();
    const size_t at = trace.lines().size();
    EXPECT_EQ(d.Step(), StepResult::Failed);
    EXPECT_EQ(d.failureCode(), -1);
    EXPECT_EQ(trace.lines().size(), at);
  }
}

}  // namespace
}  // namespace mstest
