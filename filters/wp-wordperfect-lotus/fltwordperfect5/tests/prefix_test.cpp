// The prefix: index walk, font table, summary, initial codes, the tables
// for pictures, and a section announced again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace wp5test {
namespace {

using sf::host::StepResult;
using wp::Bytes;
using wp::Wp5Builder;

// Puts packets, both sound and damaged, into the prefix of built documents and checks what the
// plug-in sends for them. Most tests read the document once through Trace and pick out the font
// table, the properties or the characters; text in the document area shows that reading still gets
// there after a bad packet. The last test opens the document itself, because it needs marks to
// return to and the count of live memory blocks before, during and after.
Lines FontTable(const Lines& lines) {
  Lines out;
  for (const std::string& l : lines) {
    if (l.rfind("SOBEGINFONTTABLE", 0) == 0 || l.rfind("SODEFINEFONT", 0) == 0 ||
        l.rfind("SOENDFONTTABLE", 0) == 0) {
      out.push_back(l);
    }
  }
  return out;
}

std::string Font(int n, const std::string& face) {
  return "SODEFINEFONT number=" + std::to_string(n) + " family=SO_FAMILY_ANY face=\"" + face + "\"";
}

// Sizes, bracketed parts and outer blanks go from a name, and so does a stray closing bracket
// ("Odd) name"). Only the first font's 120 is sent as a height: the 100 of the second would give
// 20, and the check allows a single call.
TEST(Wp5Prefix, FontNamesAreCleanedAndTheFirstGivesTheSize) {
  Wp5Builder b;
  b.Fonts({{"Courier 10cpi", 120}, {"Helvetica (PS) 12pt", 100}, {"Times Roman 10pt (PC-8)", 0},
           {"  (a) (b)Bodoni", 0}, {"Odd) name", 0}});
  b.Text("x");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_EQ(FontTable(r.lines),
            (Lines{"SOBEGINFONTTABLE", Font(0, "Courier"), Font(1, "Helvetica"),
                   Font(2, "Times Roman"), Font(3, "Bodoni"), Font(4, "Odd name"), "SOENDFONTTABLE"}));
  // 120 / 5 half-points, sent before the font is selected.
  EXPECT_EQ(Only(r.lines, "SOSETFONTHEIGHT"), Lines{"SOSETFONTHEIGHT halfPoints=24"});
}

TEST(Wp5Prefix, FontListsThatEndEarly) {
  {
    Wp5Builder b;
    b.Fonts({}, 2, true).Fonts({{"Late", 120}});  // the last list of a type wins
    // This packet is of type 2 as well and comes last. It opens with FF FF and holds only four
    // bytes, so the table begins and ends with no font in it, not even "Late".
    b.Packet(2, Bytes{0xFF, 0xFF, 0, 0});
    const auto r = Trace(b.Build());
    EXPECT_EQ(FontTable(r.lines), (Lines{"SOBEGINFONTTABLE", "SOENDFONTTABLE"}));
  }
  {
    Wp5Builder b;
    // A list under packet type 15 is read as well and stops after its one font.
    b.Fonts({{"One", 120}}, 15, true);
    const auto r = Trace(b.Build());
    EXPECT_EQ(FontTable(r.lines), (Lines{"SOBEGINFONTTABLE", Font(0, "One"), "SOENDFONTTABLE"}));
  }
}

// A names packet that claims more than the file, a name offset past it,
// and a name without its terminator at the packet's end.
TEST(Wp5Prefix, DamagedNamesPacket) {
  Wp5Builder b;
  // Three font records of 86 bytes, each with the offset of its name at byte 18. "Arial" and its
  // zero fill bytes 0 to 5 of the names, so offset 6 is the E of "Endless".
  Bytes list(86 * 3, 0);
  list[18] = 0;       // "Arial" at 0
  list[86 + 18] = 200;  // past the packet
  list[2 * 86 + 18] = 6;  // "Unterminated"
  b.PacketWithLength(7, Bytes{'A', 'r', 'i', 'a', 'l', 0, 'E', 'n', 'd', 'l', 'e', 's', 's'},
                     0x7FFFFFF0);
  b.Packet(2, list);
  b.Text("x");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  const Lines table = FontTable(r.lines);
  // Guards the indexing below, up to table[3].
  ASSERT_GE(table.size(), 4u);
  EXPECT_EQ(table[1], Font(0, "Arial"));
  // The font stays in the list with an empty face, so the one after it is still number 2.
  EXPECT_EQ(table[2], Font(1, ""));
  // Only the start of the line is compared, as the name has no terminator and the test does not
  // fix where its face stops.
  EXPECT_EQ(table[3].rfind("SODEFINEFONT number=2", 0), 0u);
}

TEST(Wp5Prefix, CyclicAndStrayIndexChainsEnd) {
  // Wherever the link leads, even far past the end of the file, the walk over the index has to
  // stop and the text has to follow. Whether the font "Far" is found is left open.
  for (const uint32_t next : {uint32_t{16}, uint32_t{66}, uint32_t{0xFFFFFFF0}, uint32_t{40}}) {
    Wp5Builder b;
    for (int i = 0; i < 6; ++i) b.Packet(99, Bytes{1});
    b.Fonts({{"Far", 100}});
    b.NextBlock(1, next);
    b.Text("ok");
    const auto r = Trace(b.Build());
    ASSERT_EQ(r.end, StepResult::Ended) << next;
    EXPECT_EQ(Only(r.lines, "SOEMITCHAR"), (Lines{Char('o'), Char('k')}));
  }
}

std::string Property(const std::string& kind) {
  return "SOBEGINDOCPROPERTY one=1 zero=0 flag=-1 property={kind=" + kind + " zero=0}";
}
const std::string kEndProperty = "SOENDDOCPROPERTY one=1 zero=0 flag=-1";

TEST(Wp5Prefix, SummaryIsSentOnceByTheFirstRead) {
  Wp5Builder b;
  // Of the eight strings the second, third, fourth, sixth and eighth are sent, as title, subject,
  // author, comments and keywords; those marked "skip" must not show up. The line feed in the
  // comments becomes a line break special.
  b.Summary({"skip", "T", "S", "A", "skip", "C\nD", "skip", "K"});
  b.Text("x").ParagraphEnd().Text("y").ParagraphEnd();
  const auto r = Trace(b.Build(), 1038, sf::host::BreakPolicy::Every());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  const Lines expected = {"SOSETSECTIONTYPE type=SO_SECTION_TEXT",
                          Property("SO_DOCPROP_TITLE"),
                          Char('T'),
                          kEndProperty,
                          Property("SO_DOCPROP_SUBJECT"),
                          Char('S'),
                          kEndProperty,
                          Property("SO_DOCPROP_AUTHOR"),
                          Char('A'),
                          kEndProperty,
                          Property("SO_DOCPROP_COMMENTS"),
                          Char('C'),
                          Special("SO_SPECIAL_LINEBREAK", "SO_CLASS_TEXT"),
                          Char('D'),
                          kEndProperty,
                          Property("SO_DOCPROP_KEYWORDS"),
                          Char('K'),
                          kEndProperty};
  // Compared from the very first line of the trace, so the properties have to come directly after
  // the section type.
  ASSERT_GE(r.lines.size(), expected.size());
  EXPECT_EQ(Lines(r.lines.begin(), r.lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // Counted over the whole trace: under this policy the document takes several reads, and a later
  // one that sent the summary again would raise the five.
  EXPECT_EQ(Only(r.lines, "SOBEGINDOCPROPERTY").size(), 5u);
}

// The first 68 of the 80 bytes are 60 letters and 8 blanks. The blanks go only because the cut
// leaves them at the end, so 60 letters remain.
TEST(Wp5Prefix, LongTitleKeepsSixtyEightBytesLessTrailingBlanks) {
  const std::string title = std::string(60, 'a') + std::string(8, ' ') + std::string(12, 'c');
  ASSERT_EQ(title.size(), 80u);
  Wp5Builder b;
  b.Summary({"", title, "", "", "", "", "", ""});
  const auto r = Trace(b.Build());
  Lines chars;
  bool inTitle = false;
  for (const std::string& l : r.lines) {
    if (l == Property("SO_DOCPROP_TITLE")) inTitle = true;
    else if (l == kEndProperty) break;
    else if (inTitle) chars.push_back(l);
  }
  EXPECT_EQ(chars, Lines(60, Char('a')));
}

// A summary cut short: the properties stop where its length ends.
TEST(Wp5Prefix, ShortSummaryBeginsOnlyWhatItHolds) {
  Wp5Builder b;
  // The claimed length of 4 covers an empty first string, "T" with its zero, and the S. The
  // subject is therefore begun, but the author lies past the end.
  b.PacketWithLength(1, Bytes{0, 'T', 0, 'S', 0, 'A', 0}, 4);
  const auto r = Trace(b.Build());
  EXPECT_EQ(Only(r.lines, "SOBEGINDOCPROPERTY"),
            (Lines{Property("SO_DOCPROP_TITLE"), Property("SO_DOCPROP_SUBJECT")}));
}

TEST(Wp5Prefix, InitialCodesComeBeforeTheDocumentArea) {
  Wp5Builder codes;
  // Bold is never switched off, so it carries over into the document area. A left margin of 0 is
  // less than an inch and is kept whole, with no indent; the code 0x0D comes out as a blank.
  codes.AttrOn(12).Variable(0xD0, 1, Bytes(8, 0)).Code(0x0D);
  Wp5Builder b;
  b.InitialCodes(codes.body());
  b.Text("ab");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_EQ(Body(r.lines), (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
                                  "SOSETMARGINS left=0 right=12240",
                                  "SOSETPARAINDENTS left=0 right=0 firstLine=0", Char(' '), Char('a'),
                                  Char('b')}));
}

// A function that runs past the end of the initial codes ends them there,
// reported once; the document area is read all the same.
TEST(Wp5Prefix, FunctionCrossingTheEndOfTheInitialCodes) {
  Wp5Builder codes;
  // The function starts at byte 1 and takes 4 + 20 + 4 bytes, so the stretch is 29 bytes long,
  // while the packet claims only 10.
  codes.Code(0x0D).Variable(0xD0, 1, Bytes(20, 0));
  Bytes stretch = codes.body();
  Wp5Builder b;
  b.PacketWithLength(3, stretch, 10);
  b.Text("ab");
  const auto r = Trace(b.Build(), 1038, sf::host::BreakPolicy::Every());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_EQ(Body(r.lines), (Lines{Char(' '), kBadData, Char('a'), Char('b')}));
}

TEST(Wp5Prefix, PictureTablesFromDamagedCounts) {
  Wp5Builder b;
  // The packet's length of 2 covers the count alone. Two sizes of 0xFFFFFFFF would also wrap a
  // 32-bit sum of places.
  Bytes graphics;
  wp::PutWord(graphics, 0xFFFF);  // far more sizes than the file holds
  wp::PutDword(graphics, 0xFFFFFFFF);
  wp::PutDword(graphics, 0xFFFFFFFF);
  b.PacketWithLength(8, graphics, 2);
  Bytes names;
  wp::PutWord(names, 0);
  // A count of 65535 names with a single entry behind it. No box uses either table, so the test is
  // about reading them and still reaching the text.
  wp::PutWord(names, 0xFFFF);
  wp::PutWord(names, 4);
  names.insert(names.end(), {'F', 'i', 'g', '1'});
  wp::PutDword(names, 0x7FFFFFFF);  // data past the packet
  b.Packet(21, names);
  b.Text("ok");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_EQ(Only(r.lines, "SOEMITCHAR"), (Lines{Char('o'), Char('k')}));
}

// Every return to a place announces the section again: the tables of the
// call before are given back, none is left behind at the close.
TEST(Wp5Prefix, RepeatedSectionLeaksNothing) {
  Wp5Builder b;
  Bytes graphics;
  wp::PutWord(graphics, 1);
  wp::PutDword(graphics, 2);
  graphics.insert(graphics.end(), {1, 2});
  b.PacketWithLength(8, graphics, 2);
  Bytes names;
  wp::PutWord(names, 0);
  wp::PutWord(names, 1);
  wp::PutWord(names, 2);
  names.insert(names.end(), {'N', '5'});
  wp::PutDword(names, 1);
  names.push_back(9);
  b.Packet(21, names);
  b.Fonts({{"Font", 100}});
  b.Text("a").ParagraphEnd().Text("b").ParagraphEnd().Text("c");
  const Bytes bytes = b.Build();

  std::string error;
  auto plugin = sf::host::Plugin::Load(WP5_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  // Taken once the plug-in is loaded, so what loading itself holds is not counted against the
  // document.
  const uint32_t before = PlatformLiveBlocks();
  {
    sf::host::MemoryFile file(bytes);
    sf::host::Document doc(plugin, file);
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(1038, ""));
    std::vector<sf::host::Bookmark> marks;
    StepResult step = StepResult::Stopped;
    while (step == StepResult::Stopped) {
      // Marked before each step, so every place where a read begins is kept, the start of the
      // document included.
      auto mark = doc.Mark();
      ASSERT_TRUE(mark);
      marks.push_back(*mark);
      step = doc.Step();
    }
    // The document is read to its end but still open, with one set of tables held. Any set not
    // given back on a return would push the count above this.
    const uint32_t open = PlatformLiveBlocks();
    for (int round = 0; round < 5; ++round) {
      for (const auto& mark : marks) {
        ASSERT_TRUE(doc.Restore(mark)) << doc.message();
        EXPECT_EQ(PlatformLiveBlocks(), open);
      }
    }
    doc.Close();
  }
  // Checked outside the inner block, when the document and the file are gone as well.
  EXPECT_EQ(PlatformLiveBlocks(), before);
}

}  // namespace
}  // namespace wp5test
