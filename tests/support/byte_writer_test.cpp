/*
 * Checks the bytes a ByteWriter produces against byte lists written out by hand. Plain values are
 * run through a writer of each order, records are opened, filled and closed in nested and counted
 * forms, and misuse must end in std::logic_error. The bytes are compared once every record is
 * closed, because bytes() throws while one is open.
 */
#include "support/byte_writer.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sftest::ByteWriter;
using sftest::CountFrom;
using sftest::LengthField;
using sftest::Order;

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, WritesValuesInEitherOrder) {
  struct Case {
    const char* what;
    std::function<void(ByteWriter&)> write;
    Bytes little, big;
  };
  const Case cases[] = {
      {"word", [](ByteWriter& w) { w.Word(0x1234); }, {0x34, 0x12}, {0x12, 0x34}},
      {"dword", [](ByteWriter& w) { w.Dword(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
      {"signed", [](ByteWriter& w) { w.SignedWord(-2).SignedDword(-1); }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"the other order once", [](ByteWriter& w) { w.Word(1, Order::Big).Word(1, Order::Little); }, {0, 1, 1, 0},
       {0, 1, 1, 0}},
      {"bytes, text, fill, align", [](ByteWriter& w) { w.Byte(7).Text("ab").Align(4).Fill(2, 9); },
       {7, 'a', 'b', 0, 9, 9}, {7, 'a', 'b', 0, 9, 9}},
  };
  for (const Case& c : cases) {
    ByteWriter little(Order::Little), big(Order::Big);
    c.write(little);
    // A case that names its order in the call, or writes single bytes only, must give the same
    // result from both writers.
    c.write(big);
    EXPECT_EQ(little.bytes(), c.little) << c.what;
    EXPECT_EQ(big.bytes(), c.big) << c.what;
  }
}

TEST(ByteWriter, FillsRecordLengthsWhenTheyClose) {
  // A big-endian record holding a little-endian one (a format that mixes
  // them), each counting its body.
  ByteWriter w(Order::Big);
  w.Byte(0xAA).Open({.width = 4});
  w.Word(0x0102);
  // Open stores the order in force with the record, so this switch leaves the outer length
  // big-endian. That length is 2 + 2 + 3 = 7: the word, the inner field and its text.
  w.SetOrder(Order::Little);
  w.Open({.width = 2}).Text("xyz").Close();
  w.SetOrder(Order::Big);
  w.Close();
  EXPECT_EQ(w.bytes(), (Bytes{0xAA, 0, 0, 0, 7, 1, 2, 3, 0, 'x', 'y', 'z'}));

  // A size in words that counts itself, padded to a whole word; a length
  // one less than the bytes; a byte-wide length.
  ByteWriter words;
  // Field 4, word 2 and byte 1 make 7 bytes; one zero pads them to 8, which is 4 words.
  words.Open({.width = 4, .from = CountFrom::LengthField, .unit = 2}).Word(0x0418).Byte(5).Close();
  EXPECT_EQ(words.bytes(), (Bytes{4, 0, 0, 0, 0x18, 0x04, 5, 0}));
  ByteWriter minus;
  minus.Open({.width = 1, .adjust = -1}).Text("abc").Close();
  EXPECT_EQ(minus.bytes(), (Bytes{2, 'a', 'b', 'c'}));
}

TEST(ByteWriter, FaultsOfTheTestThrow) {
  ByteWriter tooLong;
  // One byte holds lengths up to 255, so 256 is the first that fails.
  tooLong.Open({.width = 1}).Fill(256);
  EXPECT_THROW(tooLong.Close(), std::logic_error);
  ByteWriter open;
  open.Open();
  EXPECT_THROW(open.bytes(), std::logic_error);
  EXPECT_THROW(ByteWriter().Close(), std::logic_error);
  EXPECT_THROW(ByteWriter().Open({.width = 3}), std::logic_error);
  EXPECT_THROW(ByteWriter().Patch(0, 1, 2), std::logic_error);
}

}  // namespace
