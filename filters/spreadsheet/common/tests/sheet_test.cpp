// The shared sheet rules: record walk, host range, narrowing, letters and
// chunked cell texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output_recorder.hpp"
#include "sheet/records.hpp"
#include "sheet/sheet.hpp"

namespace {

// The last case would wrap in 32 bits: UINT32_MAX - 2 + 4 + 100 comes to 101, far before the
// record. A walk that seeks there would read the same records again, so the sum has to stop at
// UINT32_MAX.
TEST(SheetRecords, NextRecordStartNeverGoesBack) {
  EXPECT_EQ(sheet::NextRecordStart(10, 4, 0), 14u);
  EXPECT_EQ(sheet::NextRecordStart(10, 4, 65535), 65549u);
  EXPECT_EQ(sheet::NextRecordStart(UINT32_MAX - 2, 4, 100), UINT32_MAX);
}

// A reader over bytes, as a plug-in's own reader behaves.
struct BytesReader {
  std::vector<uint8_t> bytes;
  uint32_t at = 0;
  // The end is reported as -1, which no data byte can equal, and the position stays put. A Seek
  // beyond the data is accepted, and the next Byte then reports the end.
  int Byte() { return at < bytes.size() ? bytes[at++] : -1; }
  uint32_t Tell() const { return at; }
  void Seek(uint32_t position) { at = position; }
};

TEST(SheetRecords, HeadersAndBodiesStayInsideTheirRecord) {
  // A record of 3 bytes, one that claims 6 of the 2 left, and a cut header.
  BytesReader r{{0x0E, 0x00, 0x03, 0x00, 1, 2, 3, 0x0F, 0x00, 0x06, 0x00, 9, 8}};
  sheet::RecordHeader h;
  uint8_t body[5];
  ASSERT_TRUE(sheet::ReadRecordHeader(r, h));
  EXPECT_EQ(h.start, 0u);
  EXPECT_EQ(h.type, 0x0E);
  EXPECT_EQ(h.length, 3);
  sheet::ReadRecordBody(r, h, body, 2);  // fewer than the record holds: the reader goes to its end
  EXPECT_EQ(body[0], 1);
  EXPECT_EQ(body[1], 2);
  // 4 header bytes and 3 body bytes, although only 2 were asked for. The next header read depends
  // on this position.
  EXPECT_EQ(r.Tell(), 7u);
  ASSERT_TRUE(sheet::ReadRecordHeader(r, h));
  sheet::ReadRecordBody(r, h, body, 5);  // the data ends inside it: zeros
  // The first two places held 1 and 2 from the earlier record and the last three were never
  // written, so the zeros must come from this read.
  EXPECT_EQ(std::vector<uint8_t>(body, body + 5), (std::vector<uint8_t>{9, 8, 0, 0, 0}));
  // The end follows the claimed length, 7 + 4 + 6 = 17, although the data stops at 13.
  EXPECT_EQ(h.End(), 17u);
  // A header takes 4 bytes; with 3 the read has to fail instead of returning a half-filled header.
  BytesReader cut{{0x0E, 0x00, 0x03}};
  EXPECT_FALSE(sheet::ReadRecordHeader(cut, h));
}

// A range that runs past the last column is cut to it. One that starts beyond it, or whose end
// lies before its start, gives no range at all, which differs from a range of one column.
TEST(SheetRange, ClampHostRange) {
  struct Case {
    uint16_t first, last, lastColumn;
    std::optional<sheet::ColumnRange> expected;
  };
  const Case cases[] = {
      {0, 2, 2, sheet::ColumnRange{0, 2}}, {1, 1, 2, sheet::ColumnRange{1, 1}},
      {1, 9, 2, sheet::ColumnRange{1, 2}}, {0, 32767, 0, sheet::ColumnRange{0, 0}},
      {2, 2, 2, sheet::ColumnRange{2, 2}}, {3, 9, 2, std::nullopt},
      {5, 9, 2, std::nullopt},             {1, 0, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet::ClampHostRange(c.first, c.last, c.lastColumn), c.expected) << c.first << "-" << c.last;
  }
}

TEST(SheetNumbers, SaturatingNarrowing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int32_t to32;
    int16_t to16;
  };
  // -1.9 gives -1 because the fraction is cut towards zero, not rounded down. 40000.5 fits 32 bits
  // but not 16, so the two results part there.
  const Case cases[] = {{0.0, 0, 0},           {-1.9, -1, -1},      {40000.5, 40000, INT16_MAX},
                        {-40000.0, -40000, INT16_MIN}, {3e9, INT32_MAX, INT16_MAX}, {-3e9, INT32_MIN, INT16_MIN},
                        {inf, INT32_MAX, INT16_MAX},  {-inf, INT32_MIN, INT16_MIN}, {nan, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(sheet::SaturateToInt32(c.value), c.to32) << c.value;
    EXPECT_EQ(sheet::SaturateToInt16(c.value), c.to16) << c.value;
  }
  // Integer arguments have to saturate too. Keeping just the low bits would turn 2^40 into 0 here,
  // and 70000 into 4464 in the 16-bit case below.
  EXPECT_EQ(sheet::SaturateToInt32(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(sheet::SaturateToInt32(-(int64_t{1} << 40)), INT32_MIN);
  EXPECT_EQ(sheet::SaturateToInt16(int64_t{70000}), INT16_MAX);
  EXPECT_EQ(sheet::SaturateToInt16(int64_t{-5}), -5);
}

TEST(SheetNames, ColumnLetters) {
  // The pairs sit on the edges: 25 to 26 goes from one letter to two, and 51 to 52 moves the first
  // letter on.
  const std::pair<uint32_t, const char*> cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"},
                                                    {27, "AB"}, {51, "AZ"},  {52, "BA"}, {255, "IV"}};
  for (const auto& [index, letters] : cases) {
    // Two letters and the terminating zero, the longest name the function writes.
    char out[3];
    sheet::ColumnLetters(index, out);
    EXPECT_STREQ(out, letters) << index;
  }
}

// (first-chunk calls, their count and more; continuation counts and more)
std::vector<std::string> Chunks(size_t length, size_t first = SO_TEXTCHUNK_MAX) {
  // The expected lists hold the chunks of a single call, so the record has to start empty with
  // each new recorder.
  sftest::RecordingOutput rec;
  const std::vector<uint8_t> text(length, 'x');
  SoTextCellInfo info{};
  info.size = sizeof info;
  sheet::EmitCellText(rec.out, info, text.data(), text.size(), first);
  std::vector<std::string> out;
  for (const auto& c : sftest::Recorder::Get().calls) {
    // A first call carries the cell info ahead of its count, a continuation does not, so count and
    // more flag sit one argument earlier there. The result reads "128/1" for a first chunk with
    // more to come and "+44/0" for a closing continuation.
    const bool more = c.id == SO_EMITCELLTEXTMORE;
    const int64_t count = more ? c.args[0] : c.args[1];
    const int64_t again = more ? c.args[2] : c.args[3];
    out.push_back(std::string(more ? "+" : "") + std::to_string(count) + (again ? "/1" : "/0"));
  }
  return out;
}

// 128 and 129 lie on either side of the chunk limit: a text that fills the chunk exactly must not
// announce more, and one byte over needs a continuation of 1.
TEST(SheetText, ChunkedCellText) {
  EXPECT_EQ(Chunks(0), (std::vector<std::string>{"0/0"}));
  EXPECT_EQ(Chunks(128), (std::vector<std::string>{"128/0"}));
  EXPECT_EQ(Chunks(129), (std::vector<std::string>{"128/1", "+1/0"}));
  EXPECT_EQ(Chunks(300), (std::vector<std::string>{"128/1", "+128/1", "+44/0"}));
  // A first chunk of 80, the continuations of 128.
  EXPECT_EQ(Chunks(80, 80), (std::vector<std::string>{"80/0"}));
  // The smaller limit holds for the first chunk alone: 80 + 128 + 92 = 300.
  EXPECT_EQ(Chunks(300, 80), (std::vector<std::string>{"80/1", "+128/1", "+92/0"}));
}

}  // namespace
