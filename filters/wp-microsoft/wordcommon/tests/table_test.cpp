// The shared Word table and tab-stop code on its own: border words, cell
// shading, row definitions cut short, the cell codes at their bounds and
// the Word 6 tab merge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "paragraph.hpp"
#include "table.hpp"

namespace {

using wordcommon::BorderFlavour;

TEST(WordTables, BorderWords) {
  struct Case {
    uint16_t word;
    BorderFlavour flavour;
    uint16_t width;
    uint32_t colour;
    uint16_t style;
  };
  // MacWin2 takes the width from the low three bits in units of 15, the style from bits 3 and 4,
  // and the colour index from bit 6 up. A thick line counts twice and a double one three times, so
  // 1 | (3 << 3) | 0x20 gives 3 x 15 = 45, with bit 5 adding the shadow. Width 7 is 105 there but
  // 15 in Word6. Windows1 keeps the width from bit 6, where 6 and 7 choose dotted and hairline at
  // 15, and bit 0 doubles the line: 2 x 15 x 3 = 90.
  const Case cases[] = {
      {0, BorderFlavour::MacWin2, 0, 0, SO_BORDER_NONE},
      {2 | (1 << 3) | (6 << 6), BorderFlavour::MacWin2, 30, 0x0000FF, SO_BORDER_SINGLE},
      {1 | (2 << 3), BorderFlavour::MacWin2, 30, 0, SO_BORDER_THICK},
      {1 | (3 << 3) | 0x20, BorderFlavour::MacWin2, 45, 0, SO_BORDER_DOUBLE + SO_BORDER_SHADOW},
      // Colour indexes past the 16 colours give black.
      {1 | (1 << 3) | (20 << 6), BorderFlavour::MacWin2, 15, 0, SO_BORDER_SINGLE},
      {7 | (1 << 3), BorderFlavour::MacWin2, 105, 0, SO_BORDER_SINGLE},
      {7 | (1 << 3) | (2 << 6), BorderFlavour::Word6, 15, 0xFF0000, SO_BORDER_SINGLE},
      {3 << 6, BorderFlavour::Windows1, 45, 0, SO_BORDER_SINGLE},
      {6 << 6, BorderFlavour::Windows1, 15, 0, SO_BORDER_DOTTED},
      {(7 << 6) | 0x4000, BorderFlavour::Windows1, 15, 0, SO_BORDER_HAIRLINE + SO_BORDER_SHADOW},
      {(2 << 6) | 1, BorderFlavour::Windows1, 90, 0, SO_BORDER_DOUBLE},
      {0, BorderFlavour::Windows1, 0, 0, SO_BORDER_NONE},
  };
  for (const Case& c : cases) {
    const SoBorder b = wordcommon::BorderToSoBorder(c.word, c.flavour);
    const uint16_t width = b.width, style = b.style;
    const uint32_t colour = b.color;
    EXPECT_EQ(width, c.width) << c.word;
    EXPECT_EQ(colour, c.colour) << c.word;
    EXPECT_EQ(style, c.style) << c.word;
  }
  // The pattern sits in the high byte. Pattern 9 reads as 8, 5 percent of 255, and 12.75 is cut to
  // 12; patterns 6 and 200 give 0.
  EXPECT_EQ(wordcommon::ShadingToGrey(4 << 8), 80 * 255 / 100);
  EXPECT_EQ(wordcommon::ShadingToGrey(9 << 8), 5 * 255 / 100);  // bit 0 of the pattern does not count
  EXPECT_EQ(wordcommon::ShadingToGrey(6 << 8), 0);
  EXPECT_EQ(wordcommon::ShadingToGrey(200 << 8), 0);
}

TEST(WordTables, RowDefinitionsCutShort) {
  // Two cells, boundaries 100, 1100, 3100, the second descriptor cut after
  // the low byte of its top border.
  const std::vector<uint8_t> op = {2, 100, 0, 0x4C, 4, 0x1C, 0x0C, 1, 0, 5, 0, 6, 0, 7, 0, 8, 0, 2, 0, 9};
  wordcommon::TableRow row;
  wordcommon::ParseRowDefinition(row, op.data(), static_cast<uint32_t>(op.size()), false,
                                 wordcommon::Dialect::MacWin12);
  EXPECT_EQ(row.cells, 2);
  EXPECT_EQ(row.left, 100);
  // Widths are differences of neighbouring boundaries: 1100 - 100 and 3100 - 1100.
  EXPECT_EQ(row.width[0], 1000);
  EXPECT_EQ(row.width[1], 2000);
  EXPECT_EQ(row.cell[0].firstMerged, 1);
  EXPECT_EQ(row.cell[0].top, 5);
  EXPECT_EQ(row.cell[0].right, 8);
  EXPECT_EQ(row.cell[1].merged, 1);
  // The missing high byte counts as zero, and the borders after the cut stay 0.
  EXPECT_EQ(row.cell[1].top, 9);
  EXPECT_EQ(row.cell[1].left, 0);
  // A count of 0 keeps the cells in Word 1 and 2.
  const std::vector<uint8_t> none = {0, 50, 0};
  // This needs the row left by the first call: its two cells survive while the left edge moves to
  // 50.
  wordcommon::ParseRowDefinition(row, none.data(), 3, false, wordcommon::Dialect::MacWin12);
  EXPECT_EQ(row.cells, 2);
  EXPECT_EQ(row.left, 50);
}

TEST(WordTables, CellCodesStayInsideTheCells) {
  wordcommon::TableRow row;
  row.cells = 30;
  // Each width equals its index, so the checks below show where a cell has moved: old cell 10
  // lands in slot 12 and old cell 29 in slot 31.
  for (int i = 0; i < 30; ++i) row.width[i] = static_cast<int16_t>(i);
  wordcommon::InsertCells(row, 10, 5, 77, wordcommon::Dialect::MacWin12);  // only 2 fit
  EXPECT_EQ(row.cells, 32);
  EXPECT_EQ(row.width[10], 77);
  EXPECT_EQ(row.width[11], 77);
  EXPECT_EQ(row.width[12], 10);
  EXPECT_EQ(row.width[31], 29);
  wordcommon::InsertCells(row, 0, 1, 5, wordcommon::Dialect::MacWin12);
  EXPECT_EQ(row.cells, 32);
  wordcommon::SetCellBorders(row, 31, 255, 0x0F, 9);
  EXPECT_EQ(row.cell[31].bottom, 9);
  wordcommon::ShadeCells(row, 5, 5, 1);  // a limit not above first
  EXPECT_EQ(row.cell[5].shading, 0);
  // The limit 200 is held to the count of 32, so two cells go.
  wordcommon::DeleteCells(row, 30, 200);
  EXPECT_EQ(row.cells, 30);
  wordcommon::DeleteCells(row, 0, 10);
  EXPECT_EQ(row.cells, 20);
  // The first inserted cell, at index 10 until now, slides down to 0.
  EXPECT_EQ(row.width[0], 77);
  wordcommon::InsertCells(row, 21, 1, 1, wordcommon::Dialect::MacWin12);  // past the count
  EXPECT_EQ(row.cells, 20);
}

TEST(WordTabs, Word6MergeKeepsBothAtOnePosition) {
  wordcommon::ParaState p;
  const int32_t add[] = {1000, 2000, 3000};
  const uint8_t desc[] = {1, 2, 4};
  wordcommon::TabChange c;
  c.additions = add;
  c.descriptors = desc;
  c.additionCount = 3;
  wordcommon::ApplyTabChange(p, c, wordcommon::Dialect::Word6, false);
  ASSERT_EQ(p.tabCount, 3);  // Word 6 keeps a bar stop
  const int32_t again[] = {2000};
  const uint8_t againDesc[] = {3};
  const int32_t del[] = {1010};
  const int32_t close[] = {20};
  wordcommon::TabChange d;
  d.deletions = del;
  d.closes = close;
  d.deletionCount = 1;
  d.additions = again;
  d.descriptors = againDesc;
  d.additionCount = 1;
  // The deletion at 1010 reaches 20 either way and so takes the stop at 1000, 10 away. The new
  // stop at 2000 goes in after the old one there, leaving 3 - 1 + 1 = 3.
  wordcommon::ApplyTabChange(p, d, wordcommon::Dialect::Word6, false);
  ASSERT_EQ(p.tabCount, 3);
  EXPECT_EQ(p.tabs[0].pos, 2000);
  EXPECT_EQ(p.tabs[1].pos, 2000);
  EXPECT_EQ(p.tabs[1].descriptor, 3);
  EXPECT_EQ(p.tabs[2].pos, 3000);
}

}  // namespace
