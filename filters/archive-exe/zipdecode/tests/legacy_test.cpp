// The legacy decoders over streams of the test encoders (every variant),
// hand-made faults, and changed bytes.
#include <gtest/gtest.h>

#include <functional>

#include "decodetest.hpp"
#include "encoders.hpp"
#include "zip/legacy.hpp"

namespace {

using ziptest::BitWriter;
using ziptest::Bytes;
using zip::Decoded;

// The spans from Spans() point into these vectors, so a Blocks object has to outlive the decoder
// run that uses them.
struct Blocks {
  std::vector<uint8_t> large = std::vector<uint8_t>(zip::kLiteralBlock);
  std::vector<uint8_t> first = std::vector<uint8_t>(zip::kSmallBlock);
  std::vector<uint8_t> second = std::vector<uint8_t>(zip::kSmallBlock);
  zip::InflateBlocks Spans() { return {large, first, second}; }
};

using Decoder = std::function<Decoded(zip::BitReader&, zip::Window&, const zip::InflateBlocks&)>;

// The limit stands for the declared size of the output. The blocks are made anew for each call, so
// no table or follower set is carried from one stream to the next.
ziptest::Outcome Decode(const Decoder& decode, const Bytes& stream, uint64_t limit) {
  Blocks blocks;
  return ziptest::RunDecoder(stream, zip::kLegacyWindow, limit, [&](zip::BitReader& in, zip::Window& out) {
    return decode(in, out, blocks.Spans());
  });
}

Decoder UnshrinkDecoder() { return [](auto& in, auto& out, const auto& b) { return zip::Unshrink(in, out, b); }; }
Decoder UnreduceDecoder(unsigned factor) {
  return [factor](auto& in, auto& out, const auto& b) { return zip::Unreduce(in, out, factor, b); };
}
Decoder ExplodeDecoder(uint16_t flags) {
  return [flags](auto& in, auto& out, const auto& b) { return zip::Explode(in, out, flags, b); };
}

// Inputs that make the encoders use what they can: text, runs (the KwKwK
// case in shrink, long matches), the byte 144, and noise that fills the
// shrink table and makes it clear.
std::vector<std::pair<const char*, Bytes>> Inputs() {
  Bytes runs;
  // Run lengths go from 40 to 280 bytes and letters from a to e; as 7 and 5 share no factor, a
  // pair of length and letter comes back only after 35 runs.
  for (int i = 0; i < 300; ++i) runs.insert(runs.end(), static_cast<size_t>(i % 7 + 1) * 40, static_cast<uint8_t>('a' + i % 5));
  Bytes escapes = ziptest::Sample(20000, 3);
  // Unreduce takes 144 as its escape, so the reduce encoder has to write each of these as 144
  // followed by 0.
  for (size_t i = 0; i < escapes.size(); i += 37) escapes[i] = 144;
  Bytes noise(120000);
  uint32_t x = 99;
  for (auto& b : noise) {
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return {{"text", ziptest::Sample(200000, 1)}, {"runs", runs}, {"escapes", escapes}, {"noise", noise},
          {"one byte", Bytes{'z'}}, {"aaaa", Bytes(4, 'a')}};
}

struct Method {
  const char* what;
  std::function<Bytes(const Bytes&)> encode;
  Decoder decode;
};

std::vector<Method> Methods() {
  std::vector<Method> m;
  m.push_back({"shrink", [](const Bytes& d) { return ziptest::Shrink(d); }, UnshrinkDecoder()});
  m.push_back({"shrink without clears", [](const Bytes& d) { return ziptest::Shrink(d, {.partialClears = false}); },
               UnshrinkDecoder()});
  // A higher factor moves bits of V from the length to the distance: the length mask goes 127, 63,
  // 31, 15 while the high distance bits grow from 1 to 4.
  for (unsigned f = 1; f <= 4; ++f) {
    m.push_back({f == 1 ? "reduce 1" : f == 2 ? "reduce 2" : f == 3 ? "reduce 3" : "reduce 4",
                 [f](const Bytes& d) { return ziptest::Reduce(d, f); }, UnreduceDecoder(f)});
  }
  for (bool big : {false, true}) {
    for (bool lit : {false, true}) {
      const ziptest::ImplodeOptions o{big, lit};
      // The encoder and the decoder's flags come from the same options, so both sides agree on
      // window size and number of trees.
      m.push_back({big ? (lit ? "implode 8K 3 trees" : "implode 8K 2 trees") : (lit ? "implode 4K 3 trees" : "implode 4K 2 trees"),
                   [o](const Bytes& d) { return ziptest::Implode(d, o); }, ExplodeDecoder(ziptest::ImplodeFlags(o))});
    }
  }
  return m;
}

TEST(Legacy, EncodedStreamsComeBackWhole) {
  for (const Method& m : Methods()) {
    for (const auto& [what, data] : Inputs()) {
      SCOPED_TRACE(std::string(m.what) + ", " + what);
      const Bytes packed = m.encode(data);
      const auto r = Decode(m.decode, packed, data.size());
      EXPECT_EQ(r.decoded, Decoded::Complete);
      // Unshrink also answers Complete when its input merely ends, so only comparing the bytes
      // shows a lost tail.
      EXPECT_TRUE(r.bytes == data) << r.bytes.size() << " of " << data.size();
    }
  }
}

TEST(Legacy, ChangedBytesNeverGoPastTheDeclaredSize) {
  const Bytes data = ziptest::Sample(30000, 2);
  for (const Method& m : Methods()) {
    SCOPED_TRACE(m.what);
    const Bytes packed = m.encode(data);
    // The step gives at most 97 positions however long the stream is, and the added 1 keeps it
    // from being 0 for streams under 97 bytes.
    for (size_t at = 0; at < packed.size(); at += packed.size() / 97 + 1) {
      Bytes changed = packed;
      changed[at] = static_cast<uint8_t>(changed[at] ^ (0x5A + at));
      const auto r = Decode(m.decode, changed, data.size());
      // The decoder's answer is left open, since a changed byte can still leave a stream that
      // decodes.
      EXPECT_LE(r.bytes.size(), data.size());
    }
  }
}

TEST(Unshrink, FaultsAreDamaged) {
  struct Case {
    const char* what;
    Bytes stream;
  };
  std::vector<Case> cases;
  cases.push_back({"a first code above 255", BitWriter().Bits(300, 9).Take()});
  cases.push_back({"control code 3", BitWriter().Bits('a', 9).Bits(256, 9).Bits(3, 9).Take()});
  {
    BitWriter w;
    w.Bits('a', 9);
    unsigned width = 9;
    // Each pair is written at the width in force before it takes effect. Four pairs widen from 9
    // to 13 bits, and the fifth, read at 13, is refused.
    for (int i = 0; i < 5; ++i) {
      w.Bits(256, width).Bits(1, width);
      ++width;
    }
    cases.push_back({"widening past 13 bits", w.Take()});
  }
  // After the first literal the next free code is 257, so 300 names an entry that can't be made
  // yet.
  cases.push_back({"a free entry past the next one", BitWriter().Bits('a', 9).Bits(300, 9).Take()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(UnshrinkDecoder(), c.stream, 100).decoded, Decoded::Damaged);
  }
  // The next free entry (257) right away: "a" then "aa".
  const auto r = Decode(UnshrinkDecoder(), BitWriter().Bits('a', 9).Bits(257, 9).Take(), 3);
  // Unshrink's loop ends when no whole code is left, not on reaching the limit of 3.
  EXPECT_EQ(r.decoded, Decoded::Complete);
  EXPECT_TRUE(r.bytes == ziptest::Text("aaa"));
}

TEST(Unreduce, DistancesBeforeTheStartGiveZeros) {
  // No follower sets; "ab", then 144 with length 0 (3 bytes) and high
  // distance bits 1 (factor 1): distance 256 + 9 + 1, before the start.
  BitWriter w;
  for (int i = 0; i < 256; ++i) w.Bits(0, 6);
  // With every set empty, bytes come as plain 8 bits without a flag bit. 0x80 & 0x7F is 0, not the
  // full mask, so the 9 is read as distance and not as extra length.
  for (uint8_t b : {uint8_t{'a'}, uint8_t{'b'}, uint8_t{144}, uint8_t{0x80}, uint8_t{9}}) w.Bits(b, 8);
  const auto r = Decode(UnreduceDecoder(1), w.Take(), 5);
  EXPECT_EQ(r.decoded, Decoded::Complete);
  EXPECT_TRUE(r.bytes == (Bytes{'a', 'b', 0, 0, 0}));
  // Cut short of the declared size.
  EXPECT_EQ(Decode(UnreduceDecoder(1), BitWriter().Bits(0, 6).Take(), 5).decoded, Decoded::InputEnded);
}

TEST(Explode, TreeDescriptionsMustGiveEveryLength) {
  auto stream = [](std::initializer_list<uint8_t> lengthTree) {
    BitWriter w;
    // The first byte is the number of run bytes less 1. In each run byte the high half is the
    // count less 1 and the low half the length less 1: 0xF5 is 16 codes of 6 bits.
    w.Bits(static_cast<uint32_t>(lengthTree.size() - 1), 8);
    for (uint8_t b : lengthTree) w.Bits(b, 8);
    // a distance tree: 64 codes of 6 bits
    w.Bits(3, 8);
    for (int i = 0; i < 4; ++i) w.Bits(0xF5, 8);
    w.Bits(1, 1).Bits('x', 8);
    return w.Take();
  };
  // 64 lengths of 6 bits in four runs of 16: fine.
  const auto fine = Decode(ExplodeDecoder(0), stream({0xF5, 0xF5, 0xF5, 0xF5}), 1);
  EXPECT_EQ(fine.decoded, Decoded::Complete);
  EXPECT_TRUE(fine.bytes == Bytes{'x'});
  EXPECT_EQ(Decode(ExplodeDecoder(0), stream({0xF5, 0xF5, 0xF5}), 1).decoded, Decoded::Damaged);         // 48
  EXPECT_EQ(Decode(ExplodeDecoder(0), stream({0xF5, 0xF5, 0xF5, 0xF5, 0x05}), 1).decoded, Decoded::Damaged);  // 65
  // The count of 64 is right here, but 16 codes of 5 bits take 16/32 and 48 of 6 bits take 48/64,
  // together 1.25 of the code space.
  EXPECT_EQ(Decode(ExplodeDecoder(0), stream({0xF4, 0xF5, 0xF5, 0xF5}), 1).decoded, Decoded::Damaged);  // over
}

}  // namespace
