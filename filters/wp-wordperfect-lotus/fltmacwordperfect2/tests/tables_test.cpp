// Tables and graphics boxes.
#include "harness.hpp"

namespace macwptest {
namespace {

// Gives the text after "name=", up to a space or the closing brace of the enclosing structure, or
// an empty string if the name is absent. The first match counts, so the name must not occur
// earlier in the line as the end of a longer one.
std::string Field(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=");
  if (at == std::string::npos) return "";
  size_t end = at + name.size() + 1;
  // Spaces inside braces belong to the value: for left={width=15 color=0x00000000 style=10} the
  // depth is 1 at the inner spaces, and the whole group is returned.
  int depth = 0;
  for (; end < line.size(); ++end) {
    if (line[end] == '{') ++depth;
    if (line[end] == '}') {
      // A closing brace at depth 0 belongs to the structure around the field and ends its last
      // value.
      if (depth == 0) break;
      --depth;
    }
    if (line[end] == ' ' && depth == 0) break;
  }
  return line.substr(at + name.size() + 1, end - at - name.size() - 1);
}

Lines Cells(const Lines& lines) { return Only(lines, {"SODEFINECELL"}); }

TEST(MacWpTables, SpansAndOuterBorders) {
  const Lines lines = LinesOf(TableDocument().Build());
  const Lines cells = Cells(lines);
  // Two rows of three cells, then two rows of two: 0 to 5 belong to the first table, 6 to 9 to the
  // second.
  ASSERT_EQ(cells.size(), 10u);
  // First row: E2 02 gave the second cell a count of 2.
  EXPECT_EQ(Field(cells[0], "merge"), "0x0000");
  EXPECT_EQ(Field(cells[1], "merge"), "0x0002(SO_MERGE_RIGHT)");
  // The covered cell is still defined and points back to the left, so a span does not lower the
  // count of cells in the row.
  EXPECT_EQ(Field(cells[2], "merge"), "0x0001(SO_MERGE_LEFT)");
  // The table's borders (hairline; bottom kind 8) on the outside, the
  // default cell borders (single) inside.
  const std::string hair = "{width=15 color=0x00000000 style=SO_BORDER_HAIRLINE}";
  const std::string single = "{width=15 color=0x00000000 style=SO_BORDER_SINGLE}";
  const std::string thickDouble = "{width=45 color=0x00000000 style=10}";
  struct Want {
    size_t cell;
    std::string left, right, top, bottom;
  };
  // A side takes the table's border where it lies on the outer edge and the cell border elsewhere.
  // Cell 2 ends the first row: right and top are outer, left and bottom inner.
  const Want wants[] = {
      {0, hair, single, hair, single},
      {2, single, hair, hair, single},
      {3, hair, single, single, thickDouble},
      {4, single, single, single, thickDouble},
      {5, single, hair, single, thickDouble},
      // The second table: kinds 1 outside, 2 inside; one row in between.
      {6, hair, single, hair, single},
      {9, single, hair, single, hair},
  };
  for (const Want& w : wants) {
    const std::string& c = cells[w.cell];
    EXPECT_EQ(Field(c, "left"), w.left) << w.cell;
    EXPECT_EQ(Field(c, "right"), w.right) << w.cell;
    EXPECT_EQ(Field(c, "top"), w.top) << w.cell;
    EXPECT_EQ(Field(c, "bottom"), w.bottom) << w.cell;
  }
  EXPECT_EQ(Only(lines, {"SOBEGINTABLE", "SOENDTABLE"}),
            (Lines{"SOBEGINTABLE", "SOENDTABLE", "SOBEGINTABLE", "SOENDTABLE"}));
}

TEST(MacWpTables, RowHeightAndClampedDefinitions) {
  MacWpBuilder b;
  // 40 columns declared: 32 kept, the rest of the entries read and dropped.
  std::vector<int32_t> widths(40, 300);
  // The definition declares 40 columns but carries one entry; the loop appends the other 39, each
  // two zero bytes and two lengths. Without them the declared count would not match the data.
  Bytes def = MacWpBuilder::TableDefinition({300}, {1, 1, 1, 1}, {2, 2, 2, 2}, 0, 100, 40);
  for (int i = 1; i < 40; ++i) {
    def.insert(def.end(), {0, 0});
    MacWpBuilder::PutTwips(def, 300);
    MacWpBuilder::PutTwips(def, 300);
  }
  b.Variable(0xE2, 0x01, def);
  b.Variable(0xE2, 0x0F, Concat({{0x02}, Twips(400)}));
  // A span from the last column past the end; cell ends past the last column.
  for (int i = 0; i < 40; ++i) b.Text("c").Break(0x16);
  // The count of 5 starts in the last kept column and has nothing to cover there. The merge value
  // 0x000E is 2 + 4 + 8: right, above and below.
  b.Variable(0xE2, 0x02, {5, 1});
  b.Break(0x1A).Text("after");
  const Lines lines = LinesOf(b.Build());
  const Lines rows = Only(lines, {"SODEFINEROW"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "SODEFINEROW left=0 height=400 rule=SO_ROWHEIGHT_EXACT gap=100 align=SO_ALIGN_LEFT cells=32");
  const Lines cells = Cells(lines);
  ASSERT_EQ(cells.size(), 32u);
  EXPECT_EQ(Field(cells[31], "merge"), "0x000E(SO_MERGE_RIGHT|SO_MERGE_ABOVE|SO_MERGE_BELOW)");
  // The table holds just "c" texts, so an "a" shows that reading went on correctly after the
  // oversized definition.
  EXPECT_TRUE(Contains(lines, "SOEMITCHAR character=0x0061 'a'"));
}

TEST(MacWpTables, ATableBegunInsideAnotherEndsTheFirst) {
  MacWpBuilder b;
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({2000}));
  b.Text("x").Break(0x16);
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({1000, 1000}));
  b.Text("y").Break(0x16).Text("z").Break(0x1A).Text("after");
  const Lines lines = LinesOf(b.Build());
  // The row begun in the first table had no row end, so it is dropped without a SODEFINEROW; the
  // one row sent has the second table's two cells.
  EXPECT_EQ(Only(lines, {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW"}),
            (Lines{"SOBEGINTABLE", "SOENDTABLE", "SOBEGINTABLE",
                   "SODEFINEROW left=0 height=240 rule=SO_ROWHEIGHT_AUTO gap=100 align=SO_ALIGN_LEFT cells=2",
                   "SOENDTABLE"}));
}

TEST(MacWpTables, CellEndOutsideATableSendsNothing) {
  MacWpBuilder b;
  b.Text("x").Break(0x16).Break(0x18).Break(0x1A).Text("y");
  const Lines lines = LinesOf(b.Build());
  // The prefix SODEFINE covers rows and cells but also tab stops, so this document must not set
  // tabs.
  EXPECT_TRUE(Only(lines, {"SOBREAK code=SO_BREAK_CELLEND", "SOBREAK code=SO_BREAK_ROWEND", "SOENDTABLE",
                           "SODEFINE"})
                  .empty());
}

TEST(MacWpTables, AStopAtTheLastRowEndOwesTheTableEnd) {
  MacWpBuilder b;
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({2000}));
  b.Text("x").Break(0x1A).Text("after").Paragraph().Text("more");
  const Lines lines = LinesOf(b.Build(), BreakPolicy::Every());
  const auto rowEnd = std::find(lines.begin(), lines.end(), "SOBREAK code=SO_BREAK_ROWEND info=0");
  ASSERT_NE(rowEnd, lines.end());
  // Checked before the next line is dereferenced, since the row end could be the last call.
  ASSERT_NE(rowEnd + 1, lines.end());
  EXPECT_EQ(*(rowEnd + 1), kEndTable);  // first thing in the next read
  // The owed end must be sent once, not again when the reading goes on.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kEndTable), 1);
}

TEST(MacWpTables, ADocumentEndingInATableEndsIt) {
  Bytes full = TableDocument().Build();
  // These are byte offsets into the built file without the header. They must fall inside a table,
  // so a change to TableDocument() can make other values necessary.
  for (size_t cut : {size_t{150}, size_t{260}, size_t{300}}) {
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    const Lines lines = LinesOf(part);
    ASSERT_GE(lines.size(), 2u) << cut;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOBEGINTABLE"),
              std::count(lines.begin(), lines.end(), kEndTable))
        << cut;
    // The balance above would also hold with no table at all; this shows that the end of the table
    // comes right before the last call.
    EXPECT_EQ(lines[lines.size() - 2], kEndTable) << cut;
  }
}

TEST(MacWpTables, AReturnIntoATableGivesTheStraightRowsAfterLaterTables) {
  // Places inside the first table's rows; the straight read goes on over
  // the second table before the return.
  for (int steps : {3, 4, 6, 7}) {
    // The first table has three columns and the second two, so a column list left over from the
    // later table would give different rows after the return.
    const Return r = ReadAfterReturn(TableDocument().Build(), steps);
    ASSERT_TRUE(r.reached) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
  const Return wrapped = ReadAfterReturn(TableDocument().Build(true), 4);
  EXPECT_EQ(wrapped.again, wrapped.straight);
}

TEST(MacWpBoxes, PicturesFoundThroughTheBoxIndex) {
  const Lines lines = LinesOf(BoxDocument().Build());
  const Lines pictures = Only(lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(pictures.size(), 2u);  // box 9 has no entry
  EXPECT_EQ(Field(pictures[0], "fileId"), "5004");
  EXPECT_EQ(Field(pictures[1], "fileId"), "1507");
  // 40 is the size of the picture data alone, without the four-byte length stored before it.
  EXPECT_NE(pictures[0].find("length=40"), std::string::npos) << pictures[0];
  // A version 2 document never sends a picture.
  Bytes v2 = BoxDocument(2).Build();
  EXPECT_TRUE(Only(LinesOf(v2), {"SOEMBEDGRAPHIC"}).empty());
}

}  // namespace
}  // namespace macwptest
