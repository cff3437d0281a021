// Test encoders of the legacy ZIP methods, written from the format, not
// for compression: they only need to make valid streams that use what the
// decoders must handle.
//   Shrink:  9- to 13-bit codes, widening, partial clears once the table
//            is full (which free the entries that are no prefix of
//            another), codes used as soon as they are made (the "KwKwK"
//            case)
//   Reduce:  follower sets of the most frequent next bytes, 144 escaped as
//            144 0, matches short and long for the factors 1 to 4
//   Implode: 4 or 8 KiB dictionaries, with or without the literal tree,
//            Shannon-Fano trees of varied bit lengths, length 63 and its
//            extra byte
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

// Bits least significant first.
class BitSink {
 public:
  void Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      if (used_ == 0) out_.push_back(0);
      out_.back() = static_cast<uint8_t>(out_.back() | ((value >> i) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  // A code whose first bit is its highest.
  void Code(uint32_t code, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bits((code >> i) & 1u, 1);
  }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
  unsigned used_ = 0;
};

// ---- shrink ----

struct ShrinkOptions {
  // When the table is full (else it stays full, and codes go on without
  // making entries: streams that decoders stopping at a full table refuse).
  bool partialClears = true;
};

inline Bytes Shrink(const Bytes& data, ShrinkOptions options = {}) {
  constexpr unsigned kCodes = 8192;
  constexpr uint32_t kNone = 0xFFFFFFFF;
  BitSink out;
  if (data.empty()) return out.Take();
  std::vector<uint32_t> prefix(kCodes, kNone);  // kNone: free
  std::vector<uint8_t> suffix(kCodes, 0);
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> codeOf;
  unsigned width = 9;
  uint32_t next = 257;
  auto emit = [&](uint32_t code) {
    while (code >= (1u << width)) {
      out.Bits(256, width);
      out.Bits(1, width);
      ++width;
    }
    out.Bits(code, width);
  };
  auto nextFree = [&](uint32_t from) {
    while (from < kCodes && prefix[from] != kNone) ++from;
    return from;
  };
  auto add = [&](uint32_t p, uint8_t s) {
    if (next >= kCodes) return;
    prefix[next] = p;
    suffix[next] = s;
    codeOf[{p, s}] = next;
    next = nextFree(next + 1);
  };
  auto clear = [&] {
    out.Bits(256, width);
    out.Bits(2, width);
    std::vector<bool> isPrefix(kCodes, false);
    for (uint32_t i = 257; i < kCodes; ++i) {
      if (prefix[i] != kNone && prefix[i] >= 257) isPrefix[prefix[i]] = true;
    }
    for (uint32_t i = 257; i < kCodes; ++i) {
      if (prefix[i] != kNone && !isPrefix[i]) {
        codeOf.erase({prefix[i], suffix[i]});
        prefix[i] = kNone;
      }
    }
    next = nextFree(257);
  };
  uint32_t w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    const uint8_t k = data[i];
    const auto found = codeOf.find({w, k});
    if (found != codeOf.end()) {
      w = found->second;
      continue;
    }
    emit(w);
    // A clear as soon as the table is full, before the decoder would have
    // to make an entry in it.
    if (options.partialClears && next >= kCodes) clear();
    add(w, k);
    w = k;
  }
  emit(w);
  return out.Take();
}

// ---- reduce ----

inline Bytes Reduce(const Bytes& data, unsigned factor) {
  const unsigned mask = 0x7Fu >> (factor - 1);
  const size_t maxDistance = size_t{256} << factor;
  const size_t maxLength = mask + 255 + 3;
  // The bytes of the follower layer: literals, 144 0 for 144, and the
  // escapes of matches.
  Bytes layer;
  std::vector<int64_t> last(1 << 16, -1);
  auto key = [&](size_t i) { return (data[i] << 8 | data[i + 1]) ^ (data[i + 2] << 4); };
  size_t i = 0;
  while (i < data.size()) {
    size_t bestLength = 0;
    size_t bestDistance = 0;
    if (i + 3 <= data.size()) {
      const int64_t at = last[static_cast<size_t>(key(i)) & 0xFFFF];
      if (at >= 0 && i - static_cast<size_t>(at) <= maxDistance) {
        size_t n = 0;
        while (i + n < data.size() && n < maxLength && data[static_cast<size_t>(at) + n] == data[i + n]) ++n;
        bestLength = n;
        bestDistance = i - static_cast<size_t>(at);
      }
      last[static_cast<size_t>(key(i)) & 0xFFFF] = static_cast<int64_t>(i);
    }
    const size_t high = bestDistance == 0 ? 0 : (bestDistance - 1) >> 8;
    // A match of 3 at a distance of 256 or less would be the escape 144 0.
    if (bestLength >= 3 && !(bestLength == 3 && high == 0)) {
      const size_t l = bestLength - 3;
      const auto top = static_cast<uint8_t>(high << (8 - factor));
      layer.push_back(144);
      if (l < mask) {
        layer.push_back(static_cast<uint8_t>(top | l));
      } else {
        layer.push_back(static_cast<uint8_t>(top | mask));
        layer.push_back(static_cast<uint8_t>(l - mask));
      }
      layer.push_back(static_cast<uint8_t>((bestDistance - 1) & 0xFF));
      for (size_t j = 1; j < bestLength && i + j + 3 <= data.size(); ++j) {
        last[static_cast<size_t>(key(i + j)) & 0xFFFF] = static_cast<int64_t>(i + j);
      }
      i += bestLength;
    } else {
      layer.push_back(data[i]);
      if (data[i] == 144) layer.push_back(0);
      ++i;
    }
  }
  // Follower sets: the most frequent next bytes of each byte, up to 32 (a
  // set of one, two, ... to vary the index widths).
  std::vector<std::array<uint32_t, 256>> counts(256);
  for (auto& c : counts) c.fill(0);
  uint8_t before = 0;
  for (uint8_t b : layer) {
    ++counts[before][b];
    before = b;
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (unsigned j = 0; j < 256; ++j) {
    std::vector<uint8_t> order(256);
    std::iota(order.begin(), order.end(), uint8_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](uint8_t a, uint8_t b) { return counts[j][a] > counts[j][b]; });
    const size_t limit = 1 + j % 32;
    for (size_t k = 0; k < limit && counts[j][order[k]] > 0; ++k) sets[j].push_back(order[k]);
  }
  BitSink out;
  for (unsigned j = 256; j-- > 0;) {
    out.Bits(static_cast<uint32_t>(sets[j].size()), 6);
    for (uint8_t b : sets[j]) out.Bits(b, 8);
  }
  auto indexBits = [](size_t n) {
    unsigned bits = 1;
    while ((size_t{1} << bits) < n) ++bits;
    return bits;
  };
  before = 0;
  for (uint8_t b : layer) {
    const auto& set = sets[before];
    if (set.empty()) {
      out.Bits(b, 8);
    } else {
      const auto at = std::find(set.begin(), set.end(), b);
      if (at == set.end()) {
        out.Bits(1, 1);
        out.Bits(b, 8);
      } else {
        out.Bits(0, 1);
        out.Bits(static_cast<uint32_t>(at - set.begin()), indexBits(set.size()));
      }
    }
    before = b;
  }
  return out.Take();
}

// ---- implode ----

// Bit lengths of a complete prefix code for the counts (every symbol gets
// one; at most 16 bits, else all the same length).
inline std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& counts) {
  const size_t n = counts.size();
  std::vector<uint8_t> lengths(n, 0);
  using Node = std::pair<uint64_t, size_t>;
  std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
  std::vector<size_t> parent(2 * n, 0);
  for (size_t i = 0; i < n; ++i) queue.push({uint64_t{counts[i]} + 1, i});
  size_t made = n;
  while (queue.size() > 1) {
    const Node a = queue.top();
    queue.pop();
    const Node b = queue.top();
    queue.pop();
    parent[a.second] = parent[b.second] = made;
    queue.push({a.first + b.first, made++});
  }
  const size_t root = made - 1;
  bool tooLong = false;
  for (size_t i = 0; i < n; ++i) {
    unsigned depth = 0;
    for (size_t at = i; at != root; at = parent[at]) ++depth;
    if (depth > 16) tooLong = true;
    lengths[i] = static_cast<uint8_t>(depth);
  }
  if (tooLong) {
    unsigned bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    std::fill(lengths.begin(), lengths.end(), static_cast<uint8_t>(bits));
  }
  return lengths;
}

// The codes of Shannon-Fano bit lengths as the format gives them out: in
// the order (length, symbol) from the last, each the one before plus the
// step 2^(16 - length) of the length before it; the code is the top bits.
inline std::vector<uint32_t> ShannonFanoCodes(const std::vector<uint8_t>& lengths) {
  std::vector<size_t> order(lengths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  uint32_t increment = 0;
  unsigned lastLength = 0;
  for (size_t k = order.size(); k-- > 0;) {
    const size_t s = order[k];
    code += increment;
    if (lengths[s] != lastLength) {
      lastLength = lengths[s];
      increment = 1u << (16 - lastLength);
    }
    codes[s] = code >> (16 - lengths[s]);
  }
  return codes;
}

struct ImplodeOptions {
  bool bigDictionary = false;  // general-purpose bit 1
  bool literalTree = false;    // bit 2
};

inline uint16_t ImplodeFlags(ImplodeOptions o) {
  return static_cast<uint16_t>((o.bigDictionary ? 2 : 0) | (o.literalTree ? 4 : 0));
}

inline Bytes Implode(const Bytes& data, ImplodeOptions o) {
  const unsigned lowBits = o.bigDictionary ? 7 : 6;
  const size_t dictionary = size_t{1} << (lowBits + 6);
  const size_t minimum = o.literalTree ? 3 : 2;
  const size_t maxLength = minimum + 63 + 255;
  struct Token {
    bool literal;
    uint8_t byte;
    size_t length;
    size_t distance;
  };
  std::vector<Token> tokens;
  std::vector<int64_t> last(1 << 16, -1);
  auto key = [&](size_t i) { return static_cast<size_t>((data[i] << 8 | data[i + 1]) ^ (data[i + 2] << 5)) & 0xFFFF; };
  for (size_t i = 0; i < data.size();) {
    size_t length = 0;
    size_t distance = 0;
    if (i + 3 <= data.size()) {
      const int64_t at = last[key(i)];
      if (at >= 0 && i - static_cast<size_t>(at) <= dictionary) {
        while (i + length < data.size() && length < maxLength &&
               data[static_cast<size_t>(at) + length] == data[i + length]) {
          ++length;
        }
        distance = i - static_cast<size_t>(at);
      }
      last[key(i)] = static_cast<int64_t>(i);
    }
    if (length >= minimum && length >= 3) {
      tokens.push_back({false, 0, length, distance});
      for (size_t j = 1; j < length && i + j + 3 <= data.size(); ++j) last[key(i + j)] = static_cast<int64_t>(i + j);
      i += length;
    } else {
      tokens.push_back({true, data[i], 0, 0});
      ++i;
    }
  }
  std::vector<uint32_t> literalCounts(256, 0), lengthCounts(64, 0), distanceCounts(64, 0);
  for (const Token& t : tokens) {
    if (t.literal) {
      ++literalCounts[t.byte];
    } else {
      ++lengthCounts[std::min<size_t>(t.length - minimum, 63)];
      ++distanceCounts[(t.distance - 1) >> lowBits];
    }
  }
  const auto literalLengths = CodeLengths(literalCounts);
  const auto lengthLengths = CodeLengths(lengthCounts);
  const auto distanceLengths = CodeLengths(distanceCounts);
  const auto literalCodes = ShannonFanoCodes(literalLengths);
  const auto lengthCodes = ShannonFanoCodes(lengthLengths);
  const auto distanceCodes = ShannonFanoCodes(distanceLengths);

  BitSink out;
  auto describe = [&out](const std::vector<uint8_t>& lengths) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lengths.size();) {
      size_t run = 1;
      while (i + run < lengths.size() && run < 16 && lengths[i + run] == lengths[i]) ++run;
      bytes.push_back(static_cast<uint8_t>((run - 1) << 4 | (lengths[i] - 1)));
      i += run;
    }
    out.Bits(static_cast<uint32_t>(bytes.size() - 1), 8);
    for (uint8_t b : bytes) out.Bits(b, 8);
  };
  if (o.literalTree) describe(literalLengths);
  describe(lengthLengths);
  describe(distanceLengths);
  // The data holds each code first bit highest.
  auto code = [&out](const std::vector<uint32_t>& codes, const std::vector<uint8_t>& lengths, size_t symbol) {
    out.Code(codes[symbol], lengths[symbol]);
  };
  for (const Token& t : tokens) {
    if (t.literal) {
      out.Bits(1, 1);
      if (o.literalTree) code(literalCodes, literalLengths, t.byte);
      else out.Bits(t.byte, 8);
      continue;
    }
    out.Bits(0, 1);
    out.Bits(static_cast<uint32_t>((t.distance - 1) & ((1u << lowBits) - 1)), lowBits);
    code(distanceCodes, distanceLengths, (t.distance - 1) >> lowBits);
    const size_t l = t.length - minimum;
    code(lengthCodes, lengthLengths, std::min<size_t>(l, 63));
    if (l >= 63) out.Bits(static_cast<uint32_t>(l - 63), 8);
  }
  return out.Take();
}

}  // namespace ziptest
