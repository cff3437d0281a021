// The shared Word location code on its own: the piece area and the index
// of its modifier lists, bin tables longer than their window, run pages at
// their edges, in both byte orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "location.hpp"
#include "sf/host/files.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Writer {
  bool big;
  Bytes b;
  void At16(size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(big ? v >> 8 : v);
    b[at + 1] = static_cast<uint8_t>(big ? v : v >> 8);
  }
  void At32(size_t at, uint32_t v) {
    At16(at + (big ? 2 : 0), v & 0xFFFF);
    At16(at + (big ? 0 : 2), v >> 16);
  }
  void Add8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void Add16(uint32_t v) { At16(b.size(), v); }
  void Add32(uint32_t v) { At32(b.size(), v); }
};

// A document's bytes behind a Source.
class Doc {
 public:
  Doc(const Bytes& bytes, bool big) : file_(bytes) {
    fs_ = sf::FilterStreamCreate(file_.c());
    src.fs = fs_;
    src.file = file_.c();
    src.bigEndian = big;
    fmt.bigEndian = big;
    EXPECT_TRUE(src.Measure());
  }
  ~Doc() { sf::FilterStreamDestroy(fs_); }
  wordcommon::Source src;
  wordcommon::Format fmt;

 private:
  sf::host::MemoryFile file_;
  sf::FilterStream* fs_ = nullptr;
};

class Location : public ::testing::TestWithParam<bool> {};

TEST_P(Location, ModifierListsAreReachedThroughTheirIndex) {
  Writer w{GetParam(), {}};
  constexpr uint16_t kLists = 70;  // more than the index has room for
  for (uint16_t i = 0; i < kLists; ++i) {
    w.Add8(1);
    w.Add16(1u + i % 5);
    w.Add8(i);
    for (int k = 0; k < i % 5; ++k) w.Add8(0xEE);
  }
  w.Add8(2);
  w.Add16(12 * 2 + 4);
  for (uint32_t cp : {0u, 10u, 20u}) w.Add32(cp);
  for (uint32_t pos : {100u, 110u}) {
    w.Add16(0);
    w.Add32(pos);
    w.Add16(7);
  }
  const auto areaLength = static_cast<uint32_t>(w.b.size());

  Doc d(w.b, GetParam());
  wordcommon::PieceTable table;
  ASSERT_EQ(ReadPieceArea(d.src, d.fmt, 0, areaLength, 20, table), 0);
  EXPECT_EQ(table.lists, kLists);
  EXPECT_EQ(table.stride, 3);
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(table.main, 2);
  for (uint16_t k = 0; k < kLists; ++k) {
    ASSERT_TRUE(SeekModifierList(d.src, table, k)) << k;
    EXPECT_EQ(d.src.Word(), 1u + k % 5) << k;
    EXPECT_EQ(d.src.Byte(), k) << k;
  }
  EXPECT_FALSE(SeekModifierList(d.src, table, kLists));
  // The two pieces continue each other in the file.
  wordcommon::PieceWindow window;
  LoadPieceWindow(d.src, table, 0, window);
  ASSERT_EQ(window.count, 3);
  EXPECT_EQ(window.e[0].filePos, 100u);
  EXPECT_EQ(window.e[1].length, 10u);
  EXPECT_EQ(window.e[1].modifier, 7);
  EXPECT_EQ(window.e[1].continues, 1);
  // An unknown type byte, or an area that ends before the table.
  w.b[0] = 3;
  Doc bad(w.b, GetParam());
  EXPECT_EQ(ReadPieceArea(bad.src, bad.fmt, 0, areaLength, 20, table), -2);
  w.b[0] = 1;
  Doc cut(w.b, GetParam());
  EXPECT_EQ(ReadPieceArea(cut.src, cut.fmt, 0, 30, 20, table), -2);
}

// Pieces that map the same bytes of a 400-byte document again and again:
// the main text ends before the piece that would hold more bytes than the
// data; pieces that each hold distinct bytes are all kept.
TEST_P(Location, RepeatedPiecesEndTheMainText) {
  struct Case {
    std::vector<uint32_t> positions;  // file position of each 100-character piece
    uint16_t main;
    bool repeated;
  };
  const Case cases[] = {
      {{0, 100, 200, 300}, 4, false},
      {{0, 0, 0, 0, 0, 0}, 4, true},
      {{100, 100, 100, 100, 100}, 4, true},
      {{0, 50, 100, 150}, 4, false},  // overlapping, but no more than the data
      {{5000, 5000, 0, 0, 0, 0, 0}, 6, true},            // beyond the data: nothing held
  };
  for (const Case& c : cases) {
    Writer w{GetParam(), {}};
    w.b.resize(400, 'x');
    const auto area = static_cast<uint32_t>(w.b.size());
    const auto n = static_cast<uint32_t>(c.positions.size());
    w.Add8(2);
    w.Add16(12 * n + 4);
    for (uint32_t k = 0; k <= n; ++k) w.Add32(100 * k);
    for (uint32_t pos : c.positions) {
      w.Add16(0);
      w.Add32(pos);
      w.Add16(0);
    }
    const auto length = static_cast<uint32_t>(w.b.size()) - area;
    Doc d(w.b, GetParam());
    wordcommon::PieceTable table;
    ASSERT_EQ(ReadPieceArea(d.src, d.fmt, area, length, 100 * n, table), 0);
    EXPECT_EQ(table.count, n);
    EXPECT_EQ(table.main, c.main) << c.positions.size();
    EXPECT_EQ(table.repeated, c.repeated) << c.positions.size();
  }
}

TEST_P(Location, BinTablesLongerThanTheirWindow) {
  // 200 entries of 10 bytes each from position 1000, pages 5, 6, ...
  constexpr uint32_t kEntries = 200;
  Writer w{GetParam(), {}};
  w.b.resize(4096, 0);
  const auto pos = static_cast<uint32_t>(w.b.size());
  for (uint32_t i = 0; i <= kEntries; ++i) w.Add32(1000 + 10 * i);
  for (uint32_t i = 0; i < kEntries; ++i) w.Add16(5 + i);
  const auto length = static_cast<uint32_t>(w.b.size()) - pos;
  Doc d(w.b, GetParam());
  wordcommon::BinTable table;
  SetBinTable(d.src, pos, length, table);
  EXPECT_EQ(table.count, kEntries);
  EXPECT_EQ(table.firstPage, 5);
  EXPECT_EQ(table.lastPage, 5 + kEntries - 1);
  FillBinWindow(d.src, table, 0);
  for (uint32_t at : {1000u, 1009u, 1840u, 2995u, 1500u, 1000u}) {
    EXPECT_EQ(FindBinPage(d.src, table, at), 5 + (at - 1000) / 10) << at;
  }
  EXPECT_EQ(FindBinPage(d.src, table, 3000), 0);  // beyond the last entry
  EXPECT_EQ(FindBinPage(d.src, table, 999), 0);
  // A length that holds no entry, and one beyond the data.
  SetBinTable(d.src, pos, 2, table);
  EXPECT_EQ(table.count, 0);
  SetBinTable(d.src, pos, 60000, table);
  EXPECT_EQ(table.count, kEntries);
}

TEST_P(Location, RunPagesAtTheirEdges) {
  Writer w{GetParam(), {}};
  w.b.resize(2048, 0);
  // Page 1: three runs over 600..630; page 2: a run count that would reach
  // past the page.
  const size_t page = 512;
  for (uint32_t j = 0; j <= 3; ++j) w.At32(page + 4 * j, 600 + 10 * j);
  w.b[page + 16] = 0;     // run 0: no properties
  w.b[page + 17] = 100;   // run 1: properties at 200
  w.b[page + 18] = 255;   // run 2: properties at 510, cut at the page end
  w.b[page + 200] = 3;
  w.b[page + 201] = 0xAB;
  w.b[page + 510] = 40;
  w.b[page + 511] = 3;
  w.b[2 * page + 511] = 255;
  // The bin table: pages 1 and 2.
  const auto bins = static_cast<uint32_t>(w.b.size());
  for (uint32_t v : {600u, 630u, 640u}) w.Add32(v);
  w.Add16(1);
  w.Add16(2);
  Doc d(w.b, GetParam());
  wordcommon::BinTable table;
  SetBinTable(d.src, bins, 16, table);
  wordcommon::RunPageCache cache;
  cache.wanted = 1;
  const wordcommon::RunContext ctx{d.src, d.fmt, table, true};
  using wordcommon::RunKind;
  EXPECT_EQ(LoadRunPage(ctx, cache, RunKind::Character, 615), 620u);
  EXPECT_EQ(cache.reload, 255);
  uint16_t length = 0;
  const uint8_t* prop = RunProperty(d.fmt, cache, RunKind::Character, length);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(prop[0], 0xAB);
  EXPECT_EQ(LoadRunPage(ctx, cache, RunKind::Character, 625), 630u);
  prop = RunProperty(d.fmt, cache, RunKind::Character, length);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(length, 1);  // 40 bytes asked, one left in the page
  EXPECT_EQ(LoadRunPage(ctx, cache, RunKind::Character, 605), 610u);
  EXPECT_EQ(RunProperty(d.fmt, cache, RunKind::Character, length), nullptr);
  // Past the last run of page 1, page 2 is tried: its 255 runs are cut to
  // what the page holds, and its zero boundaries cover nothing.
  EXPECT_EQ(LoadRunPage(ctx, cache, RunKind::Character, 635), 0u);
  EXPECT_FALSE(cache.Covers());
  EXPECT_EQ(cache.runs, wordcommon::MaxRuns(d.fmt, RunKind::Character));
  EXPECT_EQ(wordcommon::MaxRuns(d.fmt, RunKind::Character), 101);
  // No page past the table's last.
  cache.wanted = 2;
  EXPECT_EQ(LoadRunPage(ctx, cache, RunKind::Character, 5000), 0u);
  EXPECT_EQ(cache.loaded, 2);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Location, ::testing::Values(false, true),
                         [](const auto& order) { return order.param ? "BigEndian" : "LittleEndian"; });

}  // namespace
