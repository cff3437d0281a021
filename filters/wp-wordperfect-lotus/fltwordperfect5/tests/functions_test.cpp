// The variable-length functions: their lengths, margins, display fields,
// pictures and notes, and a return into a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/render.hpp"

namespace wp5test {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

// Builds small documents around variable-length functions, reads them through the plug-in and
// compares the calls it sends, as lines of text, with those expected. Most tests go through Trace,
// where Body drops the opening format state and Only or NoteCalls picks the lines in question.
// RenderNotes and the last test load the plug-in themselves, to render the text or to mark a
// place, read on and come back to it. Notes are also read under policies that stop more often,
// since the calls must not depend on where a read begins.
const std::string kGenerated = "SO_CLASS_GENERATED";

// Matches the text anywhere in a line, while Only matches at its start.
bool Contains(const Lines& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&text](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A function of each handled kind whose length is exactly what it reads
// is read, and one byte less is damaged data (a box ends the document).
TEST(Wp5Functions, EachLengthReadsAndOneByteLessIsBadData) {
  struct Case {
    const char* what;
    uint8_t code;
    uint8_t sub;
    size_t length;  // L, from the byte after the length word to the closing code
    bool reads;
  };
  const Case cases[] = {
      {"absolute tab set", 0xD0, 4, 204, true},
      {"tab set with an offset", 0xD0, 4, 205, true},
      {"tab set one short of its offset", 0xD0, 4, 203, false},
      {"page width", 0xD0, 11, 147, true},
      {"page width, short", 0xD0, 11, 146, false},
      {"font of 32 bytes", 0xD1, 1, 32, true},
      {"font of 35 bytes", 0xD1, 1, 35, true},
      {"font of 34 bytes", 0xD1, 1, 34, false},
      {"table of one column", 0xD2, 11, 57, true},
      {"table of one column, short", 0xD2, 11, 56, false},
      {"rule", 0xDA, 5, 34, true},
      {"rule, short", 0xDA, 5, 33, false},
      {"picture", 0xDA, 0, 112, true},
      {"picture, short", 0xDA, 0, 111, false},
      {"cell start", 0xDC, 0, 13, true},
      {"cell start, short", 0xDC, 0, 12, false},
      {"row start", 0xDC, 1, 10, true},  // at 9 the subfunction byte would count a run
      {"row start, short", 0xDC, 1, 8, false},
      {"line height", 0xD0, 0, 5, true},
      {"line height, short", 0xD0, 0, 4, false},
  };
  for (const Case& c : cases) {
    // The builder adds the length, subfunction and code after the data.
    Bytes data;
    // L counts the data and four closing bytes (length word, subfunction, code): the rule's L of
    // 34 takes 30 data bytes, all zero here, and 33 takes 29.
    data.resize(c.length - 4);
    // The lengths in the cases are those of a table with one column and a box with a picture, so
    // zero data alone would not ask for them.
    if (c.code == 0xD2) data[26] = 1;              // one column
    if (c.code == 0xDA && c.sub == 0) data[48] = 0x80;  // a picture
    Wp5Builder b;
    // The z stands right behind the function, so it is sent only if reading gets past the function
    // and goes on.
    b.Variable(c.code, c.sub, data).Text("z");
    const auto r = Trace(b.Build());
    const Lines body = Body(r.lines);
    if (c.reads) {
      EXPECT_EQ(r.end, StepResult::Ended) << c.what << " " << r.message;
      EXPECT_FALSE(Contains(body, kBadData)) << c.what;
      EXPECT_TRUE(Contains(body, Char('z'))) << c.what;
    } else {
      EXPECT_FALSE(Contains(body, Char('z'))) << c.what;
      // There are two ways to fail. A short box (0xDA) ends the document as Ended, with no error
      // sent; the other short functions send kBadData and do not end as Ended.
      EXPECT_EQ(Contains(body, kBadData), c.code != 0xDA) << c.what;
      EXPECT_EQ(r.end == StepResult::Ended, c.code == 0xDA) << c.what << " " << r.message;
    }
  }
}

// Margins are in 1200ths of an inch and come out in twips, 1440 to the inch. A left margin of 2400
// is 2880 twips: 1440 stay as the margin and 1440 become the left indent. The later 1200 is 1440
// twips, which the margin takes whole, so the indent goes back to 0.
TEST(Wp5Functions, FirstMarginKeepsAnInchAndTheRestAsIndentBase) {
  // Four bytes left at zero come first, then the left and right margins as words; a right margin
  // of 0 gives right=12240, the full 8.5 inches.
  const auto margins = [](uint16_t left) {
    Bytes d(4, 0);
    wp::PutWord(d, left);
    wp::PutWord(d, 0);
    return d;
  };
  Wp5Builder b;
  b.Variable(0xD0, 1, margins(2400)).Text("a").Variable(0xD0, 1, margins(1200)).Text("b");
  const Lines lines = Only(Body(Trace(b.Build()).lines), "SOSET");
  EXPECT_EQ(lines, (Lines{"SOSETMARGINS left=1440 right=12240", "SOSETPARAINDENTS left=1440 right=0 firstLine=1440",
                          "SOSETMARGINS left=1440 right=12240", "SOSETPARAINDENTS left=0 right=0 firstLine=0"}));
}

// The lists are compared whole, so an extra special fails as well as a lacking one: "8x2" gives
// one date and one time, with nothing for the x, and "0x" gives none at all.
TEST(Wp5Functions, DisplayFieldsGiveDatesTimesAndPageNumbers) {
  const struct {
    uint8_t sub;
    Bytes format;
    Lines specials;
  } cases[] = {
      {0, {'8', 'x', '2'}, {Special("SO_SPECIAL_DATE", kGenerated), Special("SO_SPECIAL_TIME", kGenerated)}},
      {0, {'9'}, {Special("SO_SPECIAL_TIME", kGenerated)}},
      {0, {'0', 'x'}, {}},
      {3, {}, {Special("SO_SPECIAL_PAGENUMBER", kGenerated)}},
  };
  for (const auto& c : cases) {
    Wp5Builder b;
    b.Variable(0xD8, c.sub, c.format);
    EXPECT_EQ(Only(Body(Trace(b.Build()).lines), "SOEMITSPECIAL"), c.specials);
  }
}

// The value is the word in the last two bytes, low byte first. Spacing {0, 2} is 0x0200, or 2 when
// counted in 256ths, so 240 becomes 480. Height {0, 1} is 256 units of 1/1200 inch, 307 twips, and
// the double spacing still in force makes that 614: the two functions work on each other.
TEST(Wp5Functions, LineHeightAndSpacing) {
  Wp5Builder b;
  b.Variable(0xD0, 0, {0, 0, 0, 0}).Variable(0xD0, 2, {0, 0, 0, 2}).Variable(0xD0, 0, {0, 0, 0, 1});
  EXPECT_EQ(Only(Body(Trace(b.Build()).lines), "SOSETPARASPACING"),
            (Lines{"SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
                   "SOSETPARASPACING rule=SO_SPACING_LINES line=480 before=0 after=0",
                   "SOSETPARASPACING rule=SO_SPACING_EXACT line=614 before=0 after=0"}));
}

// ---- pictures ----

Lines Pictures(const Bytes& doc) { return Only(Trace(doc).lines, "SOEMBEDGRAPHIC"); }

// The crops can be checked by hand: a width of 3600 at 150 % shows 3600 / 1.5 = 2400, so 1200 must
// go. An even split would be 600 a side; the offset shifts it by 180, to 780 on the left and 420
// on the right.
TEST(Wp5Pictures, EmbeddedLinkedAndNone) {
  const Lines pictures = Pictures(PicturesDocument());
  // An assertion that stops the test, since both entries are indexed below.
  ASSERT_EQ(pictures.size(), 2u);
  // In the document: the graphics table's place and length, the crops of
  // a 150 % width with an offset, the figure borders.
  EXPECT_NE(pictures[0].find("fileId=5001 height=1200 width=3600 crop={top=0 left=780 bottom=0 right=420} "
                             "shownHeight=960 shownWidth=1200"),
            std::string::npos)
      << pictures[0];
  EXPECT_NE(pictures[0].find("first={kind=SO_GRAPHLOC_DOCUMENT"), std::string::npos) << pictures[0];
  EXPECT_NE(pictures[0].find("offset=72 length=6"), std::string::npos) << pictures[0];
  // A graphic index beyond the table: the file the box names.
  EXPECT_NE(pictures[1].find("fileId=0 "), std::string::npos) << pictures[1];
  EXPECT_NE(pictures[1].find("kind=SO_GRAPHLOC_FILE path=\"CHART.WPG\""), std::string::npos) << pictures[1];
}

TEST(Wp5Pictures, NumberedNameGivesTheSecondLocation) {
  Wp5Builder b;
  Bytes names;
  // After a zero word and the count of names, each entry is the name's length, the name, the
  // length of its data and the data.
  wp::PutWord(names, 0);
  wp::PutWord(names, 1);
  const std::string name = "Figure 12";
  wp::PutWord(names, static_cast<uint32_t>(name.size()));
  names.insert(names.end(), name.begin(), name.end());
  wp::PutDword(names, 3);
  names.insert(names.end(), {1, 2, 3});
  b.Packet(21, names);
  // The name's digits run to its 21st byte and no further.
  b.Variable(0xDA, 3, Wp5Codes::Box({0, 0, 1200, 1200, 100, 100, 0, 0, 0x80, "FIG000000000000000012", 1, 0}));
  // The first box's name ends in the number 12, as "Figure 12" in the packet does, and so gets a
  // second location. F13 has no entry with its number and keeps the first location alone.
  b.Variable(0xDA, 3, Wp5Codes::Box({0, 0, 1200, 1200, 100, 100, 0, 0, 0x80, "F13", 1, 0}));
  const Lines pictures = Pictures(b.Build());
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_NE(pictures[0].find("flags=0x00000003"), std::string::npos) << pictures[0];
  EXPECT_NE(pictures[0].find("path=\"FIG000000000000000012\""), std::string::npos) << pictures[0];
  // The search for the offset starts here, so that the first location cannot satisfy it.
  const size_t second = pictures[0].find("second=");
  ASSERT_NE(second, std::string::npos);
  // The names packet is the last one added and its three data bytes end it, so they lie directly
  // before the document area. A packet added after it would break this sum.
  EXPECT_NE(pictures[0].find("offset=" + std::to_string(b.DocumentAreaOffset() - 3) + " length=3", second),
            std::string::npos)
      << pictures[0];
  EXPECT_NE(pictures[1].find("flags=0x00000001(SO_GRAPHIC_FIRST)"), std::string::npos) << pictures[1];
}

// The box carries 1 where the boxes with pictures carry 0x80. The whole body is compared, so the
// box may send neither a graphic nor an error.
TEST(Wp5Pictures, ABoxWithoutAPictureIsReadPast) {
  Wp5Builder b;
  b.Variable(0xDA, 0, Wp5Codes::Box({0, 0, 1200, 1200, 100, 100, 0, 0, 1, "X.WPG", 0, 0})).Text("z");
  EXPECT_EQ(Body(Trace(b.Build()).lines), Lines{Char('z')});
}

// ---- notes ----

Lines NoteCalls(const Lines& lines) {
  // Keeps characters, breaks, subdocument types and alignments, in order. Attribute calls are left
  // out because they differ with the place where a read begins, which would keep traces under
  // different policies from being compared.
  Lines out;
  for (const std::string& l : lines) {
    if (l.rfind("SOEMITCHAR", 0) == 0 || l.rfind("SOSETSUBDOCTYPE", 0) == 0 ||
        l.rfind("SOBREAK", 0) == 0 || l.rfind("SOSETPARAALIGN", 0) == 0) {
      out.push_back(l);
    }
  }
  return out;
}

TEST(Wp5Notes, ANoteIsASubdocumentWithItsOwnFormat) {
  Wp5Builder note;
  note.Text("n");
  Wp5Builder b;
  // The note is called from centred, bold text but has to start left-aligned and plain, so both
  // settings must be put aside at its start and brought back at its end.
  b.Variable(0xD0, 6, {0, 2}).AttrOn(12).Text("a").Variable(0xD9, 2, Wp5Codes::Note(note.body())).Text("b");
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Trace(b.Build(), 1038, policy);
    ASSERT_EQ(r.end, StepResult::Ended) << r.message;
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines calls = NoteCalls(Body(r.lines));
    const Lines expected = {"SOSETPARAALIGN align=SO_ALIGN_CENTER",
                            Char('a'),
                            "SOBREAK code=SO_BREAK_SUBDOCBEGIN info=0",
                            "SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=0",
                            "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                            Char('n'),
                            "SOBREAK code=SO_BREAK_SUBDOCEND info=0",
                            "SOSETPARAALIGN align=SO_ALIGN_CENTER",
                            Char('b')};
    EXPECT_EQ(calls, expected) << static_cast<int>(policy.kind);
    // Bold goes off for the note and on again after it (a read that begins
    // in the note begins with attributes off).
    if (policy.kind != BreakPolicy::Kind::SectionsOnly) continue;
    EXPECT_EQ(Only(Body(r.lines), "SOSETCHARATTR"),
              (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
                     "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"}));
  }
}

// The sink and the policy are set before Open so that they hold from the first read; the text is
// taken only after Close and Finish.
std::string RenderNotes(BreakPolicy policy) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP5_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  const Bytes bytes = NotesDocument();
  sf::host::MemoryFile file(bytes);
  sf::host::Renderer renderer;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&renderer);
  doc.SetPolicy(policy);
  EXPECT_TRUE(doc.Open(1038, ""));
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  renderer.Finish();
  return renderer.text();
}

TEST(Wp5Notes, RenderedOnceWhereverTheHostStops) {
  const std::string text = RenderNotes(BreakPolicy::Sections());
  // A note is written ahead of the paragraph that calls it, not in the middle of its line. Only
  // the text before "Right" is spelled out here; the other policies are then held to the whole
  // text.
  EXPECT_EQ(text.substr(0, text.find("Right")),
            "[note]\nThe first note.\nIts second paragraph.\n[end of note]\nCentred with a note and more.\n"
            "[note]\nBold note\n[end of note]\n");
  EXPECT_EQ(RenderNotes(BreakPolicy::Every()), text);
  EXPECT_EQ(RenderNotes(BreakPolicy::EveryNth(3)), text);
}

// A note whose stretch a function runs past ends there; one too short for
// any text is skipped whole; a document that ends inside one closes it.
TEST(Wp5Notes, DamagedNotesEndBalanced) {
  Wp5Builder inside;
  inside.Text("n").Variable(0xD5, 0, Bytes(10, 0));
  Bytes crossing = Wp5Codes::Note(inside.body());
  // The inner function ends in ten data bytes and four closing ones; cutting six takes the closing
  // bytes and two of the data, while its length word still claims them.
  crossing.erase(crossing.end() - 6, crossing.end());  // the function's end lies past the note
  Wp5Builder b1;
  b1.Variable(0xD9, 2, crossing).Text("z");
  Wp5Builder b2;
  // An L of 6 leaves two data bytes before the four closing ones.
  b2.Raw({0xD9, 2, 6, 0, 0, 0, 0, 0, 2, 0xD9}).Text("z");
  Wp5Builder b3;
  // L claims 40 bytes after the length word, but the document area ends after five.
  b3.Raw({0xD9, 2, 40, 0, 0, 0, 0, 'n', 'o'});
  for (const Bytes& doc : {b1.Build(), b2.Build(), b3.Build()}) {
    const auto r = Trace(doc);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    // Equal counts also hold when no note was begun, as for b2, so the check after the loop pins
    // that document down exactly.
    EXPECT_EQ(Only(r.lines, "SOBREAK code=SO_BREAK_SUBDOCBEGIN").size(),
              Only(r.lines, "SOBREAK code=SO_BREAK_SUBDOCEND").size());
  }
  EXPECT_EQ(NoteCalls(Body(Trace(b2.Build()).lines)), Lines{Char('z')});
}

// A return to a place inside the first note, after the second was read,
// ends the first with the format outside it, not the second's.
TEST(Wp5Notes, AReturnIntoANoteGetsItsOwnOuterFormat) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP5_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = NotesDocument();
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1038, ""));
  // To the paragraph break inside the first note.
  std::optional<sf::host::Bookmark> mark;
  // Each step ends at a break. The first full stop in the document is the one ending "The first
  // note.", so the loop leaves at the break after it, still inside the note. Should the document
  // end sooner, the assertion fails instead of looping on.
  while (!mark) {
    ASSERT_EQ(doc.Step(), StepResult::Stopped) << doc.message();
    if (Contains(sink.lines(), Char('.')) && Contains(sink.lines(), "SUBDOCBEGIN")) mark = doc.Mark();
  }
  ASSERT_TRUE(mark);
  const size_t from = sink.lines().size();
  // This read goes through the second note too, which leaves that note's outer format as the
  // latest one met before the return.
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  const Lines straight(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  // Counted after Restore, so calls sent by the return itself are not taken for part of the
  // reading.
  const size_t again = sink.lines().size();
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  const Lines returned(sink.lines().begin() + static_cast<std::ptrdiff_t>(again), sink.lines().end());
  doc.Close();
  EXPECT_EQ(NoteCalls(returned), NoteCalls(straight));
  const Lines calls = NoteCalls(returned);
  // The first end found belongs to the note returned into, and the call right behind it must bring
  // back the centring of the paragraph around that note.
  const auto end = std::find(calls.begin(), calls.end(), "SOBREAK code=SO_BREAK_SUBDOCEND info=0");
  ASSERT_NE(end, calls.end());
  ASSERT_NE(end + 1, calls.end());
  EXPECT_EQ(*(end + 1), "SOSETPARAALIGN align=SO_ALIGN_CENTER");
}

}  // namespace
}  // namespace wp5test
