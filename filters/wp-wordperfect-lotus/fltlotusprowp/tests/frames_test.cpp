// Pictures and tables of Ami Pro documents: the picture references, their
// sizes and borders, the table calls, number cells, and reads that stop
// inside tables or return to places before pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"

namespace amitest {
namespace {

using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;
using sf::host::StepResult;
using sftest::IsCall;

// Both ways of reading use this id: Trace hands it to TraceDocument, and the tests that step by
// hand give it to Document::Open.
constexpr uint16_t kFileId = 1057;

// With no policy given a read uses Sections; tests of stopping and resuming pass Every or EveryNth
// instead.
sf::host::TraceResult Trace(const std::string& doc, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(AMI_PLUGIN, ToBytes(doc), kFileId, policy);
}

Lines Pictures(const Lines& lines) { return sftest::TraceLinesOf(lines, {"SOEMBEDGRAPHIC"}); }

// The table calls, breaks and pictures with the text between them as one
// "'text'" line each; formatting left out.
Lines Condensed(const Lines& lines) {
  // Calls matched by neither test below, such as fonts and indents, do not flush, so text split
  // only by formatting stays one entry. Leaving formatting out also lets paced and straight reads
  // compare equal, since a resumed read sends its page values again.
  Lines out;
  std::string text;
  const auto flush = [&] {
    if (!text.empty()) out.push_back("'" + text + "'");
    text.clear();
  };
  for (const std::string& line : lines) {
    if (IsCall(line, "SOEMITCHAR") || IsCall(line, "SOEMITSPECIAL")) {
      // Any special becomes a tab here, whichever special it is, so traces that differ only in the
      // kind of special condense to the same text.
      text += IsCall(line, "SOEMITCHAR") ? sftest::TraceText({line}) : std::string("\t");
      continue;
    }
    for (const char* name : {"SOBREAK", "SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL",
                             "SOEMBEDGRAPHIC", "SOREPORTERROR"}) {
      if (IsCall(line, name)) {
        flush();
        out.push_back(line);
        break;
      }
    }
  }
  // Text after the last listed call has nothing to push it out, so it is flushed here.
  flush();
  return out;
}

std::string Head() { return Style(StyleDef{}) + Layout("Standard", 1440, 10800, {{0, 1440}}); }

// One picture frame with its index entry, anchored in the text.
std::string OnePicture(const EmbeddedDef& entry, const FrameDef& frame = {}, const ImageDef& image = {}) {
  return WithIndex(Document(Head() + Picture(frame, image), "x<:A1>y\r\n"), {entry});
}

// Builds one location exactly as a trace line prints it, with the stream name left empty, so that
// callers can search for it as a substring.
std::string Location(const char* kind, const std::string& path, long offset, long length) {
  return std::string("{kind=") + kind + " path=\"" + path + "\" stream=\"\" offset=" + std::to_string(offset) +
         " length=" + std::to_string(length) + "}";
}

// The extension is matched without regard to case, and one that is not known leaves the file id at
// 0 unless the entry's two numbers are set. With 12 and 34 the first location becomes offset 12,
// length 34. Only "ole" puts the embedded data in the second location, and with zero numbers it
// raises the SECOND flag alone. An entry with neither data nor a file name sends no call.
TEST(AmiPictures, ReferencesByIndexEntry) {
  const std::string data = "picture-bytes";
  struct Case {
    const char* what;
    EmbeddedDef entry;
    const char* fileId;  // null: nothing sent
    const char* flags;
    bool firstIsData;    // else the second location holds A and B
    long firstOffset, firstLength;  // when not the data
  };
  const Case cases[] = {
      {"upper-case BMP", {1, "BMP", data, 0, 0, ""}, "1500", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"wmf", {1, "wmf", data, 0, 0, ""}, "5000", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"sdw", {1, "sdw", data, 0, 0, ""}, "1511", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"pcx", {1, "PcX", data, 0, 0, ""}, "1502", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"tgf: the host identifies it", {1, "tgf", data, 0, 0, ""}, "0", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"unknown, C 0", {1, "jpeg", data, 0, 0, ""}, "0", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"two letters are no kind", {1, "wm", data, 0, 0, ""}, "0", "0x00000001(SO_GRAPHIC_FIRST)", true, 0, 0},
      {"unknown, C not 0", {1, "xyz", data, 12, 34, ""}, "5002", "0x00000001(SO_GRAPHIC_FIRST)", false, 12, 34},
      {"ole, C not 0", {1, "ole", data, 12, 34, ""}, "5002", "0x00000003(SO_GRAPHIC_FIRST|SO_GRAPHIC_SECOND)",
       false, 12, 34},
      {"ole, C 0", {1, "ole", data, 0, 0, ""}, "0", "0x00000002(SO_GRAPHIC_SECOND)", false, 0, 0},
      {"nothing to point at", {1, "bmp", "", 0, 0, ""}, nullptr, nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doc = OnePicture(c.entry);
    const auto r = Trace(doc);
    ASSERT_EQ(r.openResult, 0);
    EXPECT_TRUE(r.faults.empty());
    const Lines refs = Pictures(r.lines);
    // This case leaves the loop before the data is searched for: its data string is empty, and
    // find would report a match at 0.
    if (c.fileId == nullptr) {
      EXPECT_TRUE(refs.empty());
      continue;
    }
    ASSERT_EQ(refs.size(), 1u);
    const std::string& ref = refs[0];
    // The space after the id is part of the match; without it an expected 150 would also accept
    // 1502.
    EXPECT_NE(ref.find(std::string("fileId=") + c.fileId + " "), std::string::npos) << ref;
    EXPECT_NE(ref.find(std::string("flags=") + c.flags + " "), std::string::npos) << ref;
    // The expected offset comes from the built document itself, so changes to the builder's header
    // or styles do not disturb it.
    const long at = static_cast<long>(doc.find(data));
    const std::string dataAt = Location("SO_GRAPHLOC_DOCUMENT", "", at, static_cast<long>(data.size()));
    const std::string other = Location("SO_GRAPHLOC_DOCUMENT", "", c.firstOffset, c.firstLength);
    const bool ole = c.entry.extension == "ole";
    const std::string first = c.firstIsData ? dataAt : other;
    // Entries other than "ole" must still carry a second location, of the document kind with
    // offset and length 0.
    const std::string second = ole ? dataAt : Location("SO_GRAPHLOC_DOCUMENT", "", 0, 0);
    EXPECT_NE(ref.find("first=" + first + " second=" + second + "}"), std::string::npos) << ref;
  }
}

// An entry with a file name and no data becomes a location of the file kind: the name is its path,
// offset and length are 0, and the file id stays 0.
TEST(AmiPictures, ALinkedFile) {
  const Lines refs = Pictures(Trace(OnePicture({1, "bmp", "", 0, 0, "scan.bmp"})).lines);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_NE(refs[0].find("fileId=0 "), std::string::npos);
  EXPECT_NE(refs[0].find("first=" + Location("SO_GRAPHLOC_FILE", "scan.bmp", 0, 0)), std::string::npos) << refs[0];
}

// A small difference from the frame's width is dropped and a larger one becomes a crop: 2860
// against 2880 gives crop 0, while 2840 gives right = 2840 - 2880 = -40. The shown size is the
// frame's in both. For borders, side value 0x1 draws all four, and an unknown line type gives
// width 0 and no style even on the chosen sides.
TEST(AmiPictures, SizesCropsAndBorders) {
  struct Case {
    const char* what;
    long width, height;
    int sides, line;
    // Only a part of the reference line, so a case can check sizes alone or borders alone.
    const char* expected;
  };
  // The frame is 2880 by 1440.
  const Case cases[] = {
      {"20 narrower takes the frame's width", 2860, 1440, 0, 0,
       "height=1440 width=2880 crop={top=0 left=0 bottom=0 right=0} shownHeight=1440 shownWidth=2880"},
      {"40 narrower keeps its own", 2840, 1440, 0, 0,
       "height=1440 width=2880 crop={top=0 left=0 bottom=0 right=-40} shownHeight=1440 shownWidth=2880"},
      {"all sides, double", 2880, 1440, 0x1, 8,
       "borderLeft={width=60 color=0x00000000 style=SO_BORDER_DOUBLE} borderTop={width=60 color=0x00000000 "
       "style=SO_BORDER_DOUBLE} borderBottom={width=60 color=0x00000000 style=SO_BORDER_DOUBLE} "
       "borderRight={width=60 color=0x00000000 style=SO_BORDER_DOUBLE}"},
      {"left and top of an unknown line type", 2880, 1440, 0x2 | 0x8, 13,
       "borderLeft={width=0 color=0x00000000 style=SO_BORDER_NONE} borderTop={width=0 color=0x00000000 "
       "style=SO_BORDER_NONE}"},
      {"top only, thick single", 2880, 1440, 0x8, 7,
       "borderLeft={width=0 color=0x00000000 style=SO_BORDER_NONE} borderTop={width=240 color=0x00000000 "
       "style=SO_BORDER_SINGLE} borderBottom={width=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDef f;
    // Both flags are on in every case, leaving the picture's size, the sides and the line type as
    // the only things that vary.
    f.keepWidth = f.keepHeight = 1;
    f.sides = c.sides;
    f.line = c.line;
    ImageDef img;
    img.width = c.width;
    img.height = c.height;
    const Lines refs = Pictures(Trace(OnePicture({1, "bmp", "data", 0, 0, ""}, f, img)).lines);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_NE(refs[0].find(c.expected), std::string::npos) << refs[0];
  }
}

// Reads to the end from each place noted at a stop, in reverse and in a
// shuffled order, in the same open document: the calls of `names` from
// there must be the straight read's.
void ExpectReturnsGiveTheStraightRead(const std::string& text, std::initializer_list<const char*> names) {
  // The ASSERT macros need a function that returns void, and a failing one leaves only this
  // helper: the calling test carries on after it.
  std::string error;
  auto plugin = sf::host::Plugin::Load(AMI_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = ToBytes(text);
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  // Stopping at every break gives the largest set of places to return to.
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kFileId, ""));
  // A bookmark together with the number of trace lines sent before it was taken; the straight
  // read's lines from that index on are what a read from the bookmark must produce.
  struct Place {
    sf::host::Bookmark mark;
    size_t from;
  };
  std::vector<Place> places;
  for (;;) {
    // The mark is taken before each step, so the first place is the very start of the document and
    // the last is where the final step began.
    const auto mark = doc.Mark();
    ASSERT_TRUE(mark) << doc.message();
    places.push_back({*mark, sink.lines().size()});
    const StepResult step = doc.Step();
    if (step != StepResult::Stopped) {
      ASSERT_EQ(step, StepResult::Ended) << doc.message();
      break;
    }
  }
  // A copy, because the returns below append their own lines to the same sink.
  const Lines straight = sink.lines();
  const auto from = [&](const Lines& lines, size_t at) {
    return sftest::TraceLinesOf(Lines(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end()), names);
  };
  std::vector<size_t> order(places.size());
  // Last place first: with 4 places the order is 3, 2, 1, 0. Going backwards means each return
  // follows a read that has already passed that place, so state left over from later text would
  // show up as a difference.
  for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::vector<size_t> shuffled = order;
  // The fixed seed repeats the same order on each run with the same standard library, so a failure
  // can be reproduced.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(29));
  // Each place is now visited twice, once in each order; 4 places make 8 returns.
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (const size_t i : order) {
    SCOPED_TRACE("place " + std::to_string(i));
    ASSERT_TRUE(doc.Restore(places[i].mark)) << doc.message();
    // Taken after the restore and before the read, so that only the lines of this return are
    // compared.
    const size_t at = sink.lines().size();
    ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
    EXPECT_EQ(from(sink.lines(), at), from(straight, places[i].from));
  }
  doc.Close();
}

// The wide frame's picture follows the last picture that took its frame's
// size: before the tall one and after it the two differ.
TEST(AmiPictures, ReturnsToPlacesSizePicturesAsTheStraightRead) {
  const std::string doc = PicturesDocument();
  const Lines refs = Pictures(Trace(doc).lines);
  ASSERT_EQ(refs.size(), 7u);
  // Guards the fixture: if these two were equal, a return that forgot which size came before would
  // pass unnoticed.
  EXPECT_NE(refs[1], refs[3]) << "the wide frame's picture is sized by the one before it";
  ExpectReturnsGiveTheStraightRead(doc, {"SOEMBEDGRAPHIC"});
}

// ---- tables ----

std::string TableDocument(const TableDef& t, const std::string& text = "<:t1>\r\nafter\r\n",
                          const StyleDef& tableText = {}) {
  StyleDef tt = tableText;
  // The name is forced whatever the caller passed, because the reader switches to the table text
  // style inside a table; this is how a test's number kind and flags reach its cells.
  tt.name = "TableText";
  return Document(Style(StyleDef{}) + Style(tt) + Layout("Standard", 1440, 10800, {{0, 1440}}) + Table(1, t), text);
}

// A cell without shading or borders. The default width is the one a column gets when no width
// entry names it.
std::string Cell(const char* merge, int width = 1540) {
  const std::string none = "{width=0 color=0x00000000 style=SO_BORDER_NONE}";
  return std::string("SODEFINECELL cell={width=") + std::to_string(width) + " merge=" + merge +
         " shading=0 left=" + none + " right=" + none + " top=" + none + " bottom=" + none + "}";
}

const char* const kCellEnd = "SOBREAK code=SO_BREAK_CELLEND info=0";
const char* const kRowEnd = "SOBREAK code=SO_BREAK_ROWEND info=0";
const char* const kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const char* const kRow = "SODEFINEROW left=0 height=300 rule=SO_ROWHEIGHT_EXACT gap=50 align=SO_ALIGN_LEFT cells=2";

// The row and its cells are defined after the last cell's text but before that cell's end, so each
// row runs A1, cell end, B1, row, two cells, cell end, row end. The line end behind "after" is a
// single one and makes no paragraph break, so the end of the text follows directly.
TEST(AmiTables, TwoByTwo) {
  TableDef t;
  t.cells = {{0, 0, 0, 1, 1, 0, "A1"}, {0, 1, 0, 1, 1, 0, "B1"}, {1, 0, 0, 1, 1, 0, "A2"}, {1, 1, 0, 1, 1, 0, "B2"}};
  const auto r = Trace(TableDocument(t));
  EXPECT_TRUE(r.faults.empty());
  const Lines expected = {"SOBEGINTABLE", "'A1'",    kCellEnd,    "'B1'",   kRow,         Cell("0x0000"),
                          Cell("0x0000"), kCellEnd,  kRowEnd,     "'A2'",   kCellEnd,     "'B2'",
                          kRow,           Cell("0x0000"), Cell("0x0000"), kCellEnd, kRowEnd, "SOENDTABLE",
                          kParagraph,     "'after'", "SOBREAK code=SO_BREAK_EOF info=0"};
  EXPECT_EQ(Condensed(r.lines), expected);
}

TEST(AmiTables, EmptyCellsSpansAndRowValues) {
  TableDef t;
  // Turns the row rule from EXACT, as in kRow, to ATLEAST for both rows.
  t.rowFlags = 1;
  // Row 1 becomes 500 high and row 0 keeps 300; the entry for row 7 lies outside the two rows and
  // has no effect.
  t.heights = {{1, 500}, {7, 900}};
  // Column 0 becomes 2000 + 120 = 2120 wide and the row gap is 120 / 2 = 60. Column 1 keeps 1540,
  // and the entry for column 5 is ignored.
  t.widths = {{0, 2000, 120}, {5, 10, 10}};
  // A span over both columns of the first row; the second row is empty.
  t.cells = {{0, 0, 0x100, 1, 2, 0x2143, "wide"}, {0, 1, 0x80, 1, 1, 0, "covered"}};
  const Lines lines = Condensed(Trace(TableDocument(t)).lines);
  const std::string row0 = "SODEFINEROW left=0 height=300 rule=SO_ROWHEIGHT_ATLEAST gap=60 align=SO_ALIGN_LEFT cells=2";
  const std::string row1 = "SODEFINEROW left=0 height=500 rule=SO_ROWHEIGHT_ATLEAST gap=60 align=SO_ALIGN_LEFT cells=2";
  // The covered cell's text is never sent, but its cell end is, so both rows have two cell ends.
  // It repeats the spanning cell's right, top and bottom borders and has no left one, as that edge
  // lies inside the span.
  const Lines expected = {
      "SOBEGINTABLE",
      "'wide'",
      kCellEnd,
      row0,
      "SODEFINECELL cell={width=2120 merge=0x0002(SO_MERGE_RIGHT) shading=0 left={width=40 color=0x00000000 "
      "style=SO_BORDER_SINGLE} right={width=80 color=0x00000000 style=SO_BORDER_SINGLE} top={width=10 "
      "color=0x00000000 style=SO_BORDER_SINGLE} bottom={width=20 color=0x00000000 style=SO_BORDER_SINGLE}}",
      "SODEFINECELL cell={width=1540 merge=0x0001(SO_MERGE_LEFT) shading=0 left={width=0 color=0x00000000 "
      "style=SO_BORDER_NONE} right={width=80 color=0x00000000 style=SO_BORDER_SINGLE} top={width=10 "
      "color=0x00000000 style=SO_BORDER_SINGLE} bottom={width=20 color=0x00000000 style=SO_BORDER_SINGLE}}",
      kCellEnd,
      kRowEnd,
      kCellEnd,
      row1,
      Cell("0x0000", 2120),
      Cell("0x0000"),
      kCellEnd,
      kRowEnd,
      "SOENDTABLE",
      kParagraph,
      "'after'",
      "SOBREAK code=SO_BREAK_EOF info=0"};
  EXPECT_EQ(lines, expected);
}

// Kind 1 drops trailing zeros, so 12.50 is sent as 12.5, but 1,250.50 stays as written. Flag 0x100
// puts the currency sign in front, and a sign already there is not doubled. Kind 2 bypasses the
// formatter in NumberChar. Text that is not a plain number, such as 1.2.3 or --5, comes out
// unchanged, codes and single line ends inside a number are passed over, and the two long digit
// strings arrive whole.
TEST(AmiTables, NumberCells) {
  struct Case {
    const char* text;
    int kind, flags;
    const char* sent;
  };
  const Case cases[] = {
      {"12.50", 1, 0, "12.5"},
      {"12.00", 1, 0, "12"},
      {"1,250.50", 1, 0, "1,250.50"},
      {"-7", 4, 0x40, "-(7%)"},
      {"-7", 4, 0x20, "7-%"},
      {"5%", 4, 0, "5%"},
      {"12", 3, 0x100, "$12"},
      {"12", 3, 0, "12$"},
      {"$12", 3, 0x100, "$12"},
      {"-3", 0, 0x20 | 0x40, "(3-)"},
      {"12.50", 2, 0, "12.50"},
      {"1.2.3", 1, 0, "1.2.3"},
      {"12 apples", 1, 0, "12 apples"},
      {"1<+!>2", 1, 0, "12"},
      {"12\r\n34", 1, 0, "1234"},
      {"--5", 1, 0, "--5"},
      {"1234567890123456789012345678901234567890123456789012345678901234", 1, 0,
       "1234567890123456789012345678901234567890123456789012345678901234"},
      {"12345678901234567890123456789012345678901234567890123456789012345", 1, 0,
       "12345678901234567890123456789012345678901234567890123456789012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TableDef t;
    t.rows = t.columns = 1;
    t.cells = {{0, 0, 0, 1, 1, 0, c.text}};
    StyleDef style;
    style.numberKind = c.kind;
    style.numberFlags = c.flags;
    const auto r = Trace(TableDocument(t, "<:t1>\r\n", style));
    EXPECT_TRUE(r.faults.empty());
    // With one cell and nothing after the anchor, the whole text is the cell's value and a single
    // newline.
    EXPECT_EQ(sftest::TraceText(r.lines), std::string(c.sent) + "\n");
  }
  // Outside tables numbers are text.
  EXPECT_EQ(sftest::TraceText(Trace(TableDocument({}, "12.50\r\n")).lines), "12.50");
}

// The tables fixture: multi-paragraph cells, empty cells, a spanned cell,
// a last row of empty cells, two tables and one read twice.
TEST(AmiTables, StopsAtEveryBreakRepeatAndLoseNothing) {
  const std::string doc = TablesDocument();
  const Lines straight = Condensed(Trace(doc).lines);
  // Makes sure the straight read contains tables at all; otherwise the comparisons below could
  // agree on nothing.
  ASSERT_NE(std::count(straight.begin(), straight.end(), "SOENDTABLE"), 0);
  // The three policies stop at different breaks, so reads resume both directly after a stop and
  // after breaks that were passed without one.
  for (const BreakPolicy& policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    const auto r = Trace(doc, policy);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(Condensed(r.lines), straight);
  }
  ExpectReturnsGiveTheStraightRead(doc, {"SOEMITCHAR", "SOBREAK", "SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW"});
}

TEST(AmiTables, TheTextEndingInACellEndsTheTable) {
  TableDef t;
  t.rows = t.columns = 1;
  // Appending the byte as a char keeps it in the string; inside a literal it would end the text
  // there. The reader takes 0 as the end of the data: it closes the table, sends the end of file
  // break and never reaches "rest", nor a cell or row end.
  t.cells = {{0, 0, 0, 1, 1, 0, std::string("cut") + '\0' + "rest"}};
  const auto r = Trace(TableDocument(t));
  EXPECT_TRUE(r.faults.empty());
  const Lines expected = {"SOBEGINTABLE", "'cut'", "SOENDTABLE", "SOBREAK code=SO_BREAK_EOF info=0"};
  EXPECT_EQ(Condensed(r.lines), expected);
}

// An anchor code cut by the end of the data: the table is read, and a stop
// inside it resumes it (the return position behind the code is the end).
TEST(AmiTables, AnAnchorAtTheEndOfTheData) {
  TableDef t;
  t.cells = {{0, 0, 0, 1, 1, 0, "A1"}, {1, 1, 0, 1, 1, 0, "B2"}};
  std::string doc = TableDocument(t, "x<:t1 ");
  doc.resize(doc.size() - 3);  // no closing '>' and line end
  for (const BreakPolicy& policy : {BreakPolicy::Sections(), BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
    const auto r = Trace(doc, policy);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines lines = Condensed(r.lines);
    ASSERT_GE(lines.size(), 3u);
    // Two calls follow the table's end, which puts it third from last.
    EXPECT_EQ(lines[lines.size() - 3], "SOENDTABLE");
    // Exactly once: a stop inside the table must neither lose the last cell nor read it again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "'B2'"), 1);
  }
}

// The code names the very table being read. ColonCode passes over it while a table's return
// position is set, and since no break is sent the two halves join into one word.
TEST(AmiTables, ATableCodeInsideATableIsSkipped) {
  TableDef t;
  t.rows = t.columns = 1;
  t.cells = {{0, 0, 0, 1, 1, 0, "in<:t1>side"}};
  const Lines lines = Condensed(Trace(TableDocument(t)).lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOBEGINTABLE"), 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "'inside'"), lines.end());
}

// A table frame is laid out at the first of its anchors only, also when
// the read returns to a place before it.
TEST(AmiTables, ATableIsLaidOutAtItsFirstAnchorOnly) {
  TableDef t;
  // 40 by 50 is 2000 cells, and with 201 anchors a layout at each would come to 402,000 cells.
  t.rows = 40;
  t.columns = 50;
  t.cells = {{0, 0, 0, 1, 1, 0, "only"}};
  std::string text = "one<:t1>\r\n";
  for (int i = 0; i < 200; ++i) text += "<:t1>";
  text += "\r\nafter\r\n";
  const std::string doc = TableDocument(t, text);
  const Lines lines = Condensed(Trace(doc).lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOBEGINTABLE"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "'only'"), 1);
  ExpectReturnsGiveTheStraightRead(doc, {"SOBEGINTABLE", "SOEMITCHAR"});
}

TEST(AmiTables, AbsurdSizesAndIndices) {
  struct Case {
    int rows, columns;
  };
  // Negative, zero and oversized counts, alone and combined. The row, column and span numbers
  // below also point outside most of these tables.
  const Case cases[] = {{30000, 30000}, {-5, 3}, {3, -5}, {0, 0}, {4097, 1}, {1, 300}, {2000, 2000}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    TableDef t;
    t.rows = c.rows;
    t.columns = c.columns;
    t.heights = {{5000, 1}, {-3, 1}, {1, 200}};
    t.widths = {{300, 1, 1}, {1, 500, 0}};
    t.cells = {{0, 0, 0x100, 9000, 9000, 0xFFFF, "spans everything"},
               {1, 299, 0, 1, 1, 0, "far right"},
               {0, 0, 0x100, -4, -4, 0, "negative spans"},
               {3, 0, 0, 1, 1, 0, "third row"}};
    std::string doc = TableDocument(t);
    // A negative column, written as the entry's second field.
    doc.insert(doc.find("[tble]"), "0,-1,0,1,1,0,0,1\r\nleft of the table\r\n>\r\n");
    // Counted before the read so that the last check can show every block it allocated was
    // released, whatever the sizes were.
    const uint32_t before = PlatformLiveBlocks();
    const auto r = Trace(doc, BreakPolicy::Every());
    EXPECT_EQ(r.openResult, 0);
    EXPECT_EQ(r.end, StepResult::Ended) << r.message;
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    // Bounds the output, not just the absence of faults: 2000 by 2000 taken literally would be
    // four million cells.
    EXPECT_LT(r.lines.size(), 4000u);
    EXPECT_EQ(PlatformLiveBlocks(), before);
  }
}

// Returns to places call the section start again: its arrays are kept.
TEST(AmiTables, RepeatedSectionStartsKeepTheirArrays) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(AMI_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = ToBytes(TablesDocument());
  // Counted after the plugin is loaded, since the plugin outlives the block below and its own
  // allocations must not enter the comparison.
  const uint32_t before = PlatformLiveBlocks();
  {
    sf::host::MemoryFile file(bytes);
    sf::host::Document doc(plugin, file);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(kFileId, ""));
    const auto start = doc.Mark();
    ASSERT_TRUE(start);
    ASSERT_EQ(doc.Step(), StepResult::Stopped);
    // The level with the document open and its first section begun. Each return to the start runs
    // the section start again, and a fresh set of arrays beside the old one would raise this count
    // on every round.
    const uint32_t reading = PlatformLiveBlocks();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(doc.Restore(*start)) << doc.message();
      ASSERT_EQ(doc.Step(), StepResult::Stopped);
      EXPECT_EQ(PlatformLiveBlocks(), reading);
    }
    doc.Close();
  }
  EXPECT_EQ(PlatformLiveBlocks(), before);
}

// When the table arrays cannot be had, the loss is reported once and the
// cells' texts come as paragraphs, whatever the pacing.
TEST(AmiTables, WithoutArraysTheCellsAreParagraphs) {
  const std::string doc = TablesDocument();
  const auto failing = [&doc](uint32_t n, BreakPolicy policy) {
    // Resetting first makes n count from this trace's own first allocation, and passing 0
    // afterwards keeps the failure from reaching the next trace.
    PlatformResetCounts();
    PlatformFailNthAlloc(n);
    auto r = Trace(doc, policy);
    PlatformFailNthAlloc(0);
    return r;
  };
  std::optional<uint32_t> arrays;
  // Which allocation belongs to the table arrays is found by trial, so the test does not depend on
  // its number. The right one leaves no table begun and exactly one memory error; a failure
  // elsewhere does not give both.
  for (uint32_t n = 1; n <= 8 && !arrays; ++n) {
    const Lines lines = failing(n, BreakPolicy::Sections()).lines;
    if (std::count(lines.begin(), lines.end(), "SOBEGINTABLE") == 0 &&
        std::count(lines.begin(), lines.end(), "SOREPORTERROR error=SO_ERROR_NOMEMORY") == 1) {
      arrays = n;
    }
  }
  ASSERT_TRUE(arrays) << "no allocation failure left the tables without their arrays";
  const auto r = failing(*arrays, BreakPolicy::Sections());
  EXPECT_TRUE(r.faults.empty());
  const std::string text = sftest::TraceText(r.lines);
  EXPECT_NE(text.find("Before the tables\nA1\nB1\nA2\nB2\nBetween the tables\n"), std::string::npos) << text;
  // Number cells are still formatted without the arrays: the percent and bracket forms appear as
  // they do inside a table.
  EXPECT_NE(text.find("spans two\n12.50%\nfirst\nsecond paragraph\n-(7%)\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "SOENDTABLE"), 0);
  // Condensed keeps SOREPORTERROR, so equality also shows that stopping at every break does not
  // report the loss again.
  EXPECT_EQ(Condensed(failing(*arrays, BreakPolicy::Every()).lines), Condensed(r.lines));
}

}  // namespace
}  // namespace amitest
