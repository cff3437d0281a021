/*
 * Feeds the inflate decoder two kinds of streams: data packed by zlib, which must come back byte
 * for byte, and blocks written bit by bit, which reach limits and damage that an encoder would not
 * produce. Both go through RunInflate, which gives the decoder fresh work blocks and gathers the
 * flushed bytes together with those still in the window. The hand-made streams start from small
 * header writers, and the codes that follow must fit the code lengths those headers declare. The
 * checksum is tested at the end, against a known value and against zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "decodetest.hpp"
#include "zip/crc32.hpp"
#include "zip/inflate.hpp"
#include "zip/tree.hpp"

namespace {

using ziptest::BitWriter;
using ziptest::Bytes;
using zip::Decoded;

// Raw deflate data of `data` as zlib writes it.
Bytes Deflate(const Bytes& data, int level, int strategy) {
  // Negative window bits make zlib write raw deflate data, without its own header and trailer; 15
  // allows distances over a 32 KiB window.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // The output must have room for the whole result, since deflate is called once with Z_FINISH and
  // has to return Z_STREAM_END.
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Owns the work blocks at their smallest permitted sizes. The spans point into the vectors, so the
// object must outlive the decoding.
struct Blocks {
  std::vector<uint8_t> literals = std::vector<uint8_t>(zip::kLiteralBlock);
  std::vector<uint8_t> distances = std::vector<uint8_t>(zip::kSmallBlock);
  std::vector<uint8_t> codeLengths = std::vector<uint8_t>(zip::kSmallBlock);
  zip::InflateBlocks Spans() { return {literals, distances, codeLengths}; }
};

// `limit` is the declared size of the output; `stopAfter` is the number of flushes after which the
// sink asks for a stop, 0 for never.
ziptest::Outcome RunInflate(const Bytes& stream, uint64_t limit, size_t stopAfter = 0) {
  Blocks blocks;
  return ziptest::RunDecoder(
      stream, zip::kInflateWindow, limit,
      [&](zip::BitReader& in, zip::Window& out) { return zip::Inflate(in, out, blocks.Spans()); }, stopAfter);
}

TEST(Inflate, GivesBackWhatZlibDeflated) {
  // The fixed seed keeps the noise the same in each run.
  std::mt19937 random(7);
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  struct Case {
    const char* what;
    Bytes data;
    int level;
    int strategy;
  } cases[] = {
      {"dynamic blocks", ziptest::Sample(300000, 1), 9, Z_DEFAULT_STRATEGY},
      {"fixed blocks", ziptest::Sample(100000, 2), 6, Z_FIXED},
      {"stored blocks", ziptest::Sample(100000, 3), 0, Z_DEFAULT_STRATEGY},
      {"literals only", ziptest::Sample(50000, 4), 6, Z_HUFFMAN_ONLY},
      {"runs", Bytes(200000, 'x'), 6, Z_RLE},
      {"noise (stored by the encoder)", noise, 9, Z_DEFAULT_STRATEGY},
      {"one byte", Bytes{'a'}, 9, Z_DEFAULT_STRATEGY},
      {"empty", Bytes{}, 9, Z_DEFAULT_STRATEGY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes packed = Deflate(c.data, c.level, c.strategy);
    // The limit is exactly the size of the data, so reaching it must not count as TooLong while
    // the end-of-block code is still to be read.
    const auto r = RunInflate(packed, c.data.size());
    EXPECT_EQ(r.decoded, Decoded::Complete);
    EXPECT_TRUE(r.bytes == c.data);
    // The window goes out whole each time it fills.
    for (size_t f : r.flushes) EXPECT_EQ(f, zip::kInflateWindow);
  }
}

// Fixed-code writers for hand-made blocks.
void Literal(BitWriter& w, unsigned symbol) {
  // Takes end-of-block and length symbols too, not just literals. The widths are those MakeFixed
  // sets: 'a' (97) becomes 0x91 in 8 bits, 256 becomes seven zero bits and 285 becomes 0xC5 in 8
  // bits.
  if (symbol < 144) w.Code(0x30 + symbol, 8);
  else if (symbol < 256) w.Code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.Code(symbol - 256, 7);
  else w.Code(0xC0 + symbol - 280, 8);
}
void FixedHeader(BitWriter& w, bool final) { w.Bits(final ? 1 : 0, 1).Bits(1, 2); }

TEST(Inflate, DistancesOfTheWholeWindowAndAFinalEmptyStoredBlock) {
  // 32768 literals in stored blocks, then a fixed block with a match of 258
  // at distance 32768 (code 29 with 13 extra bits of 8191), then a final
  // stored block of LEN 0.
  const Bytes first = ziptest::Sample(32768, 9);
  BitWriter w;
  for (size_t at = 0; at < first.size(); at += 16384) {
    w.Bits(0, 1).Bits(0, 2).Align();
    // LEN is 0x4000, or 16384, low byte first, followed by its complement 0xBFFF; two such blocks
    // fill the window once.
    w.Byte(0x00).Byte(0x40).Byte(0xFF).Byte(0xBF);
    for (size_t i = 0; i < 16384; ++i) w.Byte(first[at + i]);
  }
  FixedHeader(w, false);
  Literal(w, 285);  // length 258
  // 24577 + 8191 = 32768, as many bytes as have been produced, so this is the largest distance the
  // check in Codes lets through.
  w.Code(29, 5).Bits(8191, 13);
  Literal(w, 256);
  // The match block was not final, so the decoder must come back for another header, skip to the
  // byte boundary and accept a block without data.
  w.Bits(1, 1).Bits(0, 2).Align();
  w.Byte(0).Byte(0).Byte(0xFF).Byte(0xFF);
  const Bytes stream = w.Take();
  Bytes expected = first;
  expected.insert(expected.end(), first.begin(), first.begin() + 258);
  const auto r = RunInflate(stream, expected.size());
  EXPECT_EQ(r.decoded, Decoded::Complete);
  EXPECT_TRUE(r.bytes == expected);
}

// A dynamic block header whose code-length code gives 2 bits each to 16,
// 17, 18 and 0 (codes 01, 10, 11 and 00).
BitWriter DynamicHeader(unsigned hlit, unsigned hdist) {
  BitWriter w;
  // HCLEN 0 means four lengths, sent in the order 16, 17, 18, 0. Symbol 0 comes last there but
  // gets the lowest code, since codes of equal length go by symbol.
  w.Bits(1, 1).Bits(2, 2).Bits(hlit, 5).Bits(hdist, 5).Bits(0, 4);
  for (int i = 0; i < 4; ++i) w.Bits(2, 3);
  return w;
}

TEST(Inflate, DamagedStreamsGiveDamaged) {
  struct Case {
    const char* what;
    Bytes stream;
    Decoded expected;
  };
  std::vector<Case> cases;
  cases.push_back({"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Take(), Decoded::Damaged});
  cases.push_back({"stored LEN & NLEN not 0",
                   BitWriter().Bits(1, 1).Bits(0, 2).Byte(5).Byte(0).Byte(5).Byte(0).Take(), Decoded::Damaged});
  cases.push_back({"HLIT 30", DynamicHeader(30, 0).Take(), Decoded::Damaged});
  cases.push_back({"HDIST 30", DynamicHeader(0, 30).Take(), Decoded::Damaged});
  // Code 01 is symbol 16, which has no length before it to repeat.
  cases.push_back({"repeat 16 first", DynamicHeader(0, 0).Code(1, 2).Bits(0, 2).Take(), Decoded::Damaged});
  // Code 11 is symbol 18, and 127 makes it 11 + 127 = 138 zeros. The second one would bring the
  // total to 276, past the 258 lengths declared.
  cases.push_back({"repeats past HLIT + HDIST",
                   DynamicHeader(0, 0).Code(3, 2).Bits(127, 7).Code(3, 2).Bits(127, 7).Take(), Decoded::Damaged});
  // 258 zero lengths: no literal code at all.
  cases.push_back({"empty literal set",
                   DynamicHeader(0, 0).Code(3, 2).Bits(127, 7).Code(3, 2).Bits(109, 7).Take(), Decoded::Damaged});
  {
    // Code-length code with three one-bit codes.
    BitWriter w;
    // Three codes of one bit would need 3/2 of the code space.
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    for (int i = 0; i < 3; ++i) w.Bits(1, 3);
    w.Bits(0, 3);
    cases.push_back({"over-subscribed code lengths", w.Take(), Decoded::Damaged});
  }
  // One length of 258 is there; the single padding bit that Take adds is too short for another
  // two-bit code.
  cases.push_back({"input ends in the lengths", DynamicHeader(0, 0).Code(0, 2).Take(), Decoded::InputEnded});
  {
    BitWriter w;
    FixedHeader(w, true);
    Literal(w, 286);
    cases.push_back({"length symbol 286", w.Take(), Decoded::Damaged});
  }
  {
    BitWriter w;
    FixedHeader(w, true);
    Literal(w, 287);
    cases.push_back({"length symbol 287", w.Take(), Decoded::Damaged});
  }
  {
    BitWriter w;
    FixedHeader(w, true);
    Literal(w, 'a');
    Literal(w, 257);
    w.Code(30, 5);
    cases.push_back({"distance symbol 30", w.Take(), Decoded::Damaged});
  }
  {
    BitWriter w;
    FixedHeader(w, true);
    Literal(w, 'a');
    Literal(w, 257);
    w.Code(31, 5);
    cases.push_back({"distance symbol 31", w.Take(), Decoded::Damaged});
  }
  {
    BitWriter w;
    FixedHeader(w, true);
    Literal(w, 'a');
    Literal(w, 'b');
    Literal(w, 257);
    // Symbol 2 has base 3 and no extra bits, so it points one byte before the start of the output.
    w.Code(2, 5);  // distance 3, two bytes written
    Literal(w, 256);
    cases.push_back({"distance beyond the bytes written", w.Take(), Decoded::Damaged});
  }
  {
    BitWriter w;
    FixedHeader(w, false);
    Literal(w, 'a');
    Literal(w, 256);
    // Take pads with six zero bits. Three of them read as the header of a stored block that is not
    // final, and the input then ends in its length words.
    cases.push_back({"no final block", w.Take(), Decoded::InputEnded});
  }
  // Ends in Run, at the header of the first block.
  cases.push_back({"nothing at all", Bytes{}, Decoded::InputEnded});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The limit of 1000 is far above what these streams put out, so none of them can end at the
    // declared size.
    EXPECT_EQ(RunInflate(c.stream, 1000).decoded, c.expected);
  }
}

// A dynamic block header with HCLEN 14 whose code-length code gives two
// bits to the symbols marked (in the order 16 17 18 0 8 7 9 6 10 5 11 4 12
// 3 13 2 14 1).
BitWriter CodeLengthHeader(unsigned hlit, unsigned hdist, std::initializer_list<size_t> twoBits) {
  // `twoBits` holds positions in the order of sending, not symbols: 2, 3, 15 and 17 mark the
  // symbols 18, 0, 2 and 1. HCLEN 14 sends 18 lengths, which leaves out symbol 15.
  BitWriter w;
  w.Bits(1, 1).Bits(2, 2).Bits(hlit, 5).Bits(hdist, 5).Bits(14, 4);
  unsigned lengths[18] = {};
  for (size_t i : twoBits) lengths[i] = 2;
  for (unsigned l : lengths) w.Bits(l, 3);
  return w;
}

TEST(Inflate, IncompleteSetsAreDamagedButALoneOneBitDistanceCodeIsNot) {
  // Code lengths 0, 1 and 18 only: an incomplete code-length code.
  EXPECT_EQ(RunInflate(CodeLengthHeader(0, 0, {2, 3, 17}).Take(), 10).decoded, Decoded::Damaged);

  // 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11. Literals: 97 zeros, 'a' one bit,
  // zeros up to 255 (138 + 20), then the lengths given.
  auto lengths = [](unsigned hlit) {
    BitWriter w = CodeLengthHeader(hlit, 0, {2, 3, 15, 17});
    // 11 + 86 = 97 zeros cover the symbols 0 to 96, so the next length belongs to 'a'.
    w.Code(3, 2).Bits(86, 7);
    w.Code(1, 2);
    w.Code(3, 2).Bits(127, 7);
    w.Code(3, 2).Bits(9, 7);
    return w;
  };
  {
    // 'a' 1 bit and 256 two bits: an incomplete literal set.
    BitWriter w = lengths(0);
    // The lengths 1 and 2 fill 1/2 + 1/4 of the code space. The distance set after them is an
    // allowed one, so the result comes from the literal set alone.
    w.Code(2, 2);  // 256: 2
    w.Code(1, 2);  // distance code 0: 1
    EXPECT_EQ(RunInflate(w.Take(), 10).decoded, Decoded::Damaged);
  }
  {
    // 'a' 1 bit, 256 and 257 two bits; one distance code of one bit: "a",
    // then 3 bytes at distance 1, then the end of the block.
    BitWriter w = lengths(1);
    // 1/2 + 1/4 + 1/4 makes the literal set complete, with the codes 0 for 'a', 10 for 256 and 11
    // for 257.
    w.Code(2, 2).Code(2, 2);  // 256, 257: 2
    w.Code(1, 2);             // distance code 0: 1
    w.Code(0, 1);             // 'a'
    w.Code(3, 2);             // 257: length 3
    // At distance 1 the match overlaps its own output and repeats the 'a' three times.
    w.Code(0, 1);             // distance 1
    w.Code(2, 2);             // 256
    const auto r = RunInflate(w.Take(), 4);
    EXPECT_EQ(r.decoded, Decoded::Complete);
    EXPECT_TRUE(r.bytes == ziptest::Text("aaaa"));
  }
}

TEST(Inflate, StopsAtTheDeclaredSizeAndWhenTheSinkAsks) {
  const Bytes data = ziptest::Sample(100000, 5);
  const Bytes packed = Deflate(data, 6, Z_DEFAULT_STRATEGY);
  const auto tooLong = RunInflate(packed, 40000);
  EXPECT_EQ(tooLong.decoded, Decoded::TooLong);
  // One full window of 32768 bytes was flushed and the other 7232 were still pending; RunDecoder
  // joins them.
  EXPECT_EQ(tooLong.bytes.size(), 40000u);
  EXPECT_TRUE(std::equal(tooLong.bytes.begin(), tooLong.bytes.end(), data.begin()));

  // The sink refuses at its first flush. The size checked below shows that nothing was decoded
  // into the window after that.
  const auto stopped = RunInflate(packed, data.size(), 1);
  EXPECT_EQ(stopped.decoded, Decoded::Stopped);
  EXPECT_EQ(stopped.flushes.size(), 1u);
  EXPECT_EQ(stopped.bytes.size(), zip::kInflateWindow);

  // Cut short: what came before the cut, and InputEnded.
  const Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  const auto r = RunInflate(cut, data.size());
  // Half of the packed data lacks the final block's end, so Complete would be wrong here; the
  // bytes decoded so far must still be a correct prefix.
  EXPECT_EQ(r.decoded, Decoded::InputEnded);
  EXPECT_LT(r.bytes.size(), data.size());
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
}

TEST(Crc32, KnownValues) {
  zip::Crc32 c;
  c.Update(ziptest::Text("123456789"));
  // The published check value of CRC-32 for these nine digits.
  EXPECT_EQ(c.Value(), 0xCBF43926u);
  const Bytes data = ziptest::Sample(100003, 6);
  zip::Crc32 whole;
  whole.Update(data);
  zip::Crc32 pieces;
  // 777 does not divide 100003, so the last piece has 547 bytes. The state carried from one Update
  // to the next must give the same value as a single call.
  for (size_t at = 0; at < data.size(); at += 777) {
    pieces.Update(std::span(data).subspan(at, std::min<size_t>(777, data.size() - at)));
  }
  EXPECT_EQ(whole.Value(), static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  EXPECT_EQ(pieces.Value(), whole.Value());
}

}  // namespace
