// Inflate, as RFC 1951 has it. The state machine of one member:
//
//   Header --final bit, 2-bit type--> Stored | Fixed | Dynamic | Damaged (3)
//   Stored: align, LEN and NLEN (LEN & NLEN must be 0), LEN bytes (Stored)
//   Fixed: the fixed trees (MakeFixed), then Codes
//   Dynamic: HLIT, HDIST, HCLEN, the code-length tree, the lengths
//            (ReadLengths), the two trees (MakeDynamic), then Codes
//   Codes: literal | 256 end of block | length + distance (CopyMatch)
//   end of block --final--> Complete, else --> Header
//
// Running out of input anywhere gives InputEnded; the window ends decoding
// at the declared size (TooLong) or when its sink asks (Stopped).
#include "zip/inflate.hpp"

#include <array>

#include "zip/tree.hpp"

namespace zip {
namespace {

// The fixed code also gives lengths to 286 and 287 and to the distance symbols 30 and 31, for
// without them its sets would not be complete. The trees therefore have room for 288 and 32
// symbols, and Codes turns the four down once decoded.
constexpr size_t kLiteralSymbols = 288;
constexpr size_t kDistanceSymbols = 32;
constexpr size_t kCodeLengthSymbols = 19;

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has index 9, base 13
// and one extra bit, so it gives 13 or 14.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Symbol 29 with its 13 extra bits reaches at most 24577 + 8191 = 32768, which is exactly
// kInflateWindow.
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// HCLEN cuts this list off at its end; the symbols whose lengths are not sent keep length 0.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// The table widths must stay the same as in the Inflater constructor. With 288 symbols and 10 bits
// a tree takes 2815 nodes of two words and 1024 table entries, 13308 bytes in all.
static_assert(Tree::BytesFor(kLiteralSymbols, 10) <= kLiteralBlock);
static_assert(Tree::BytesFor(kDistanceSymbols, 8) <= kSmallBlock);
static_assert(Tree::BytesFor(kCodeLengthSymbols, 7) <= kSmallBlock);

// Holds the reader, the window and the three trees for one member. The trees live in the caller's
// blocks and are built anew for each block that needs them, so a fixed block after a dynamic one
// has to run MakeFixed again.
class Inflater {
 public:
  Inflater(BitReader& in, Window& out, const InflateBlocks& b)
      : in_(in),
        out_(out),
        literals_(b.literals, kLiteralSymbols, 10),
        distances_(b.distances, kDistanceSymbols, 8),
        codeLengths_(b.codeLengths, kCodeLengthSymbols, 7) {}

  Decoded Run() {
    for (;;) {
      const uint32_t final = in_.Bits(1);
      const uint32_t type = in_.Bits(2);
      // One test after both reads is enough, as neither value is used before it.
      if (in_.ended()) return Decoded::InputEnded;
      Decoded d = Decoded::Damaged;
      switch (type) {
        case 0: d = Stored(); break;
        case 1: d = MakeFixed() ? Codes() : Decoded::Damaged; break;
        case 2: d = MakeDynamic(); if (d == Decoded::Complete) d = Codes(); break;
        default: return Decoded::Damaged;
      }
      // Complete from a block means that the block ended; the member is complete when that block
      // also had the final bit.
      if (d != Decoded::Complete) return d;
      if (final != 0) return Decoded::Complete;
    }
  }

 private:
  Decoded Stored() {
    // The length words start on a byte boundary, so the rest of the header's last byte is dropped
    // first.
    in_.AlignToByte();
    std::array<int, 4> b{};
    for (int& v : b) v = in_.Byte();
    if (in_.ended()) return Decoded::InputEnded;
    const auto len = static_cast<uint16_t>(b[0] | b[1] << 8);
    const auto nlen = static_cast<uint16_t>(b[2] | b[3] << 8);
    if ((len & nlen) != 0) return Decoded::Damaged;
    bool ended = false;
    // A false return has two causes: `ended` tells a source that ran dry from a window that
    // refused the bytes.
    if (!out_.Stored(len, [this](uint8_t* into, size_t n) { return in_.TakeBytes(into, n); }, &ended)) {
      return ended ? Decoded::InputEnded : Refused(out_);
    }
    return Decoded::Complete;
  }

  bool MakeFixed() {
    std::array<uint8_t, kLiteralSymbols> lit{};
    for (size_t i = 0; i < kLiteralSymbols; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<uint8_t, kDistanceSymbols> dist{};
    dist.fill(5);
    return literals_.Make(lit) == Tree::Built::Complete && distances_.Make(dist) == Tree::Built::Complete;
  }

  Decoded MakeDynamic() {
    const uint32_t hlit = in_.Bits(5);
    const uint32_t hdist = in_.Bits(5);
    const uint32_t hclen = in_.Bits(4);
    if (in_.ended()) return Decoded::InputEnded;
    // Five bits can hold up to 31, but 257 + 29 = 286 literal/length codes and 1 + 29 = 30
    // distance codes are the most allowed.
    if (hlit > 29 || hdist > 29) return Decoded::Damaged;
    std::array<uint8_t, kCodeLengthSymbols> cl{};
    for (uint32_t i = 0; i < hclen + 4; ++i) cl[kCodeLengthOrder[i]] = static_cast<uint8_t>(in_.Bits(3));
    if (in_.ended()) return Decoded::InputEnded;
    if (codeLengths_.Make(cl) != Tree::Built::Complete) return Decoded::Damaged;

    const size_t nlit = hlit + 257;
    // Both sets are read as one run, so a repeat may begin in the literal lengths and go on into
    // the distance lengths.
    const size_t total = nlit + hdist + 1;
    std::array<uint8_t, kLiteralSymbols + kDistanceSymbols> lengths{};
    const Decoded read = ReadLengths(std::span(lengths).first(total));
    if (read != Decoded::Complete) return read;

    const auto lit = std::span<const uint8_t>(lengths).first(nlit);
    const auto dist = std::span<const uint8_t>(lengths).subspan(nlit, hdist + 1);
    if (literals_.Make(lit) != Tree::Built::Complete) return Decoded::Damaged;
    // A distance set of a single one-bit code, or of none (a block of
    // literals only), is the one incomplete set allowed.
    const Tree::Built d = distances_.Make(dist);
    if (d == Tree::Built::OverSubscribed || d == Tree::Built::TooLong) return Decoded::Damaged;
    // A single code of two bits is refused here. With no codes at all the block is accepted, and a
    // length symbol in it then fails in Codes, where the distance decodes to -1.
    if (d == Tree::Built::Incomplete && !LoneOneBitCode(dist) && distances_.codes() != 0) {
      return Decoded::Damaged;
    }
    return Decoded::Complete;
  }

  // No length above 1 gets past the loop, so the sum counts the one-bit codes: 0, 1, 0 gives true,
  // a lone 2 gives false.
  static bool LoneOneBitCode(std::span<const uint8_t> lengths) {
    size_t ones = 0;
    for (uint8_t l : lengths) {
      if (l > 1) return false;
      ones += l;
    }
    return ones == 1;
  }

  // The literal/length and distance lengths, with repeats 16, 17 and 18.
  Decoded ReadLengths(std::span<uint8_t> lengths) {
    size_t at = 0;
    while (at < lengths.size()) {
      const int symbol = codeLengths_.Decode(in_);
      // The end of the input is tested before the symbol, so a cut stream is reported as
      // InputEnded whatever Decode returned.
      if (in_.ended()) return Decoded::InputEnded;
      if (symbol < 0) return Decoded::Damaged;
      if (symbol < 16) {
        lengths[at++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      size_t repeat = 0;
      if (symbol == 16) {
        // Symbol 16 copies the length before it, and at the start there is none.
        if (at == 0) return Decoded::Damaged;
        value = lengths[at - 1];
        repeat = 3 + in_.Bits(2);
      } else if (symbol == 17) {
        repeat = 3 + in_.Bits(3);
      } else {
        // Symbol 18 stands for 11 to 138 zeros; 17 covers 3 to 10.
        repeat = 11 + in_.Bits(7);
      }
      if (in_.ended()) return Decoded::InputEnded;
      // `at` is below the size here, so the subtraction cannot wrap. With 258 lengths and 138 of
      // them filled, a repeat of 138 exceeds the 120 left.
      if (repeat > lengths.size() - at) return Decoded::Damaged;
      for (size_t i = 0; i < repeat; ++i) lengths[at++] = value;
    }
    return Decoded::Complete;
  }

  Decoded Codes() {
    for (;;) {
      const int symbol = literals_.Decode(in_);
      if (in_.ended()) return Decoded::InputEnded;
      // The branch also takes in -1, which must be ruled out before the cast to a byte.
      if (symbol < 256) {
        if (symbol < 0) return Decoded::Damaged;
        if (!out_.Put(static_cast<uint8_t>(symbol))) return Refused(out_);
        continue;
      }
      if (symbol == 256) return Decoded::Complete;
      const auto li = static_cast<size_t>(symbol - 257);
      if (li >= kLengthBase.size()) return Decoded::Damaged;  // 286, 287
      const size_t length = kLengthBase[li] + in_.Bits(kLengthExtra[li]);
      const int ds = distances_.Decode(in_);
      // Covers the extra length bits as well as the distance code, before either is used.
      if (in_.ended()) return Decoded::InputEnded;
      if (ds < 0 || static_cast<size_t>(ds) >= kDistanceBase.size()) return Decoded::Damaged;  // 30, 31
      const auto di = static_cast<size_t>(ds);
      const size_t distance = kDistanceBase[di] + in_.Bits(kDistanceExtra[di]);
      if (in_.ended()) return Decoded::InputEnded;
      // Produced is not reset between blocks, so a match may reach back into earlier ones. After
      // two bytes a distance of 3 is Damaged, while 2 is accepted.
      if (distance > out_.Produced()) return Decoded::Damaged;
      if (!out_.Copy(distance, length)) return Refused(out_);
    }
  }

  BitReader& in_;
  Window& out_;
  Tree literals_;
  Tree distances_;
  Tree codeLengths_;
};

}  // namespace

Decoded Inflate(BitReader& in, Window& out, const InflateBlocks& blocks) {
  // Checked before the trees are set up, because Tree relies on the size of its block. Blocks may
  // be larger than needed, but the window must have exactly this size. The alignment for 16-bit
  // words that Tree asks for is left to the caller.
  if (out.Size() != kInflateWindow || blocks.literals.size() < kLiteralBlock ||
      blocks.distances.size() < kSmallBlock || blocks.codeLengths.size() < kSmallBlock) {
    return Decoded::Damaged;
  }
  return Inflater(in, out, blocks).Run();
}

}  // namespace zip
