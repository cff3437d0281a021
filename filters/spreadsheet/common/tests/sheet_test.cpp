// The shared sheet rules: record walk, host range, narrowing, letters and
// chunked cell texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output_recorder.hpp"
#include "sheet/sheet.hpp"

namespace {

TEST(SheetRecords, NextRecordStartNeverGoesBack) {
  EXPECT_EQ(sheet::NextRecordStart(10, 4, 0), 14u);
  EXPECT_EQ(sheet::NextRecordStart(10, 4, 65535), 65549u);
  EXPECT_EQ(sheet::NextRecordStart(UINT32_MAX - 2, 4, 100), UINT32_MAX);
}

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
  const Case cases[] = {{0.0, 0, 0},           {-1.9, -1, -1},      {40000.5, 40000, INT16_MAX},
                        {-40000.0, -40000, INT16_MIN}, {3e9, INT32_MAX, INT16_MAX}, {-3e9, INT32_MIN, INT16_MIN},
                        {inf, INT32_MAX, INT16_MAX},  {-inf, INT32_MIN, INT16_MIN}, {nan, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(sheet::SaturateToInt32(c.value), c.to32) << c.value;
    EXPECT_EQ(sheet::SaturateToInt16(c.value), c.to16) << c.value;
  }
  EXPECT_EQ(sheet::SaturateToInt32(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(sheet::SaturateToInt32(-(int64_t{1} << 40)), INT32_MIN);
  EXPECT_EQ(sheet::SaturateToInt16(int64_t{70000}), INT16_MAX);
  EXPECT_EQ(sheet::SaturateToInt16(int64_t{-5}), -5);
}

TEST(SheetNames, ColumnLetters) {
  const std::pair<uint32_t, const char*> cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"},
                                                    {27, "AB"}, {51, "AZ"},  {52, "BA"}, {255, "IV"}};
  for (const auto& [index, letters] : cases) {
    char out[3];
    sheet::ColumnLetters(index, out);
    EXPECT_STREQ(out, letters) << index;
  }
}

// (first-chunk calls, their count and more; continuation counts and more)
std::vector<std::string> Chunks(size_t length, size_t first = SO_TEXTCHUNK_MAX) {
  sftest::RecordingOutput rec;
  const std::vector<uint8_t> text(length, 'x');
  SoTextCellInfo info{};
  info.size = sizeof info;
  sheet::EmitCellText(rec.out, info, text.data(), text.size(), first);
  std::vector<std::string> out;
  for (const auto& c : sftest::Recorder::Get().calls) {
    const bool more = c.id == SO_EMITCELLTEXTMORE;
    const int64_t count = more ? c.args[0] : c.args[1];
    const int64_t again = more ? c.args[2] : c.args[3];
    out.push_back(std::string(more ? "+" : "") + std::to_string(count) + (again ? "/1" : "/0"));
  }
  return out;
}

TEST(SheetText, ChunkedCellText) {
  EXPECT_EQ(Chunks(0), (std::vector<std::string>{"0/0"}));
  EXPECT_EQ(Chunks(128), (std::vector<std::string>{"128/0"}));
  EXPECT_EQ(Chunks(129), (std::vector<std::string>{"128/1", "+1/0"}));
  EXPECT_EQ(Chunks(300), (std::vector<std::string>{"128/1", "+128/1", "+44/0"}));
  // A first chunk of 80, the continuations of 128.
  EXPECT_EQ(Chunks(80, 80), (std::vector<std::string>{"80/0"}));
  EXPECT_EQ(Chunks(300, 80), (std::vector<std::string>{"80/1", "+128/1", "+92/0"}));
}

}  // namespace
