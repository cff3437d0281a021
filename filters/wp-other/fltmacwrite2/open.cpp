// The open: MacBinary test, header, the chained tables, the text tables.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "macwrite2.hpp"
#include "sf/stream.hpp"

namespace macwrite2 {
namespace {

constexpr uint32_t kBlock = 256;

// Big-endian numbers read directly from the stream; nullopt at the end of
// the data.
std::optional<uint32_t> DirectNumber(sf::FilterStream* s, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = sf::FilterStreamGetByte(s);
    if (b < 0) return std::nullopt;
    v = v << 8 | static_cast<uint32_t>(b);
  }
  return v;
}

// Data read through the block chain. A block's last two bytes (from 254)
// link to the next block: a number n >= 1, or -n for a run of contiguous
// blocks beginning at block n with its 16-bit length, whose blocks are used
// whole but for the last, which links again. A link to block 0, past the
// end of the file, or more links than the file has blocks end the data.
class ChainReader {
 public:
  ChainReader(sf::FilterStream* s, uint32_t base, uint32_t fileBlocks, uint16_t counter)
      : s_(s), base_(base), fileBlocks_(fileBlocks), counter_(counter) {}

  // A byte, -1 when the data has ended.
  int Byte() {
    if (ended_) return -1;
    if (counter_ >= 254 && runLeft_ == 0) {
      if (!FollowLink()) return End();
    } else if (counter_ >= 256) {
      --runLeft_;  // the next block of the run, right after this one
      counter_ = 0;
    }
    const int b = sf::FilterStreamGetByte(s_);
    if (b < 0) return End();
    ++counter_;
    return b;
  }

  std::optional<uint32_t> Number(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int b = Byte();
      if (b < 0) return std::nullopt;
      v = v << 8 | static_cast<uint32_t>(b);
    }
    return v;
  }
  std::optional<uint16_t> Word() {
    const auto v = Number(2);
    if (!v) return std::nullopt;
    return static_cast<uint16_t>(*v);
  }
  std::optional<int32_t> Long() {
    const auto v = Number(4);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }
  bool Skip(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (Byte() < 0) return false;
    }
    return true;
  }

  bool ended() const { return ended_; }
  int16_t runLeft() const { return static_cast<int16_t>(std::min<uint32_t>(runLeft_, 0x7FFF)); }
  // An upper bound of the bytes the chain can still deliver.
  uint64_t MostLeft() const { return uint64_t{fileBlocks_} * kBlock; }

 private:
  int End() {
    ended_ = true;
    return -1;
  }

  bool FollowLink() {
    const int hi = sf::FilterStreamGetByte(s_);
    const int lo = sf::FilterStreamGetByte(s_);
    if (hi < 0 || lo < 0 || ++links_ > fileBlocks_) return false;
    const auto link = static_cast<int16_t>(hi << 8 | lo);
    const uint32_t block = link < 0 ? static_cast<uint32_t>(-int32_t{link}) : static_cast<uint32_t>(link);
    if (block == 0 || block > fileBlocks_) return false;
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(base_ + (block - 1) * kBlock), HOSTSEEK_SET) != 0) {
      return false;
    }
    counter_ = 0;
    runLeft_ = 0;
    if (link < 0) {
      const int a = sf::FilterStreamGetByte(s_);
      const int b = sf::FilterStreamGetByte(s_);
      if (a < 0 || b < 0) return false;
      counter_ = 2;
      const auto length = static_cast<int16_t>(a << 8 | b);
      // The run's blocks after this one, within the file.
      if (length >= 1) runLeft_ = std::min<uint32_t>(static_cast<uint32_t>(length) - 1, fileBlocks_ - block);
    }
    return true;
  }

  sf::FilterStream* s_;
  uint32_t base_;
  uint32_t fileBlocks_;
  uint32_t counter_;
  uint32_t runLeft_ = 0;
  uint32_t links_ = 0;
  bool ended_ = false;
};

// A table's entries: length / size of them, at most what the chain can
// still hold.
uint32_t EntriesOf(int32_t length, uint32_t size, const ChainReader& chain) {
  if (length <= 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint32_t>(length) / size, chain.MostLeft() / size));
}

// The table's bytes after its whole entries.
bool SkipRest(ChainReader& c, int32_t length, uint32_t entries, uint32_t size) {
  if (length <= 0) return true;
  const uint64_t rest = static_cast<uint32_t>(length) - uint64_t{entries} * size;
  return rest < size && c.Skip(static_cast<uint32_t>(rest));
}

bool ReadFormats(ChainReader& c, State& st) {
  const auto length = c.Long();
  if (!length) return false;
  const uint32_t n = EntriesOf(*length, 10, c);
  for (uint32_t i = 0; i < n; ++i) {
    if (!c.Skip(2)) return false;
    CharFormat f;
    const auto font = c.Word(), size = c.Word(), style = c.Word();
    if (!style || !c.Skip(2)) return false;
    f.font = *font;
    f.size = *size;
    f.style = *style;
    st.formats.push_back(f);
  }
  return SkipRest(c, *length, n, 10);
}

bool ReadStyles(ChainReader& c, State& st) {
  const auto length = c.Long();
  if (!length) return false;
  const uint32_t n = EntriesOf(*length, 202, c);
  for (uint32_t i = 0; i < n; ++i) {
    ParaStyle p;
    if (!c.Skip(2)) return false;
    const auto align = c.Word();
    if (!align || !c.Skip(2)) return false;
    p.align = *align;
    int32_t* longs[] = {&p.left,     &p.first,    &p.right,      &p.line,      &p.before,
                        &p.after,    &p.lineUnit, &p.beforeUnit, &p.afterUnit};
    for (int32_t* v : longs) {
      const auto x = c.Long();
      if (!x) return false;
      *v = *x;
    }
    for (auto& t : p.tabs) {
      const int kind = c.Byte(), leader = c.Byte();
      const auto position = c.Long();
      const int decimal = c.Byte();
      if (!position || decimal < 0 || c.Byte() < 0) return false;
      t.kind = static_cast<uint8_t>(kind);
      t.leader = static_cast<uint8_t>(leader);
      t.position = *position;
      t.decimal = static_cast<uint8_t>(decimal);
    }
    // 2 + 2 + 2 + 36 + 160 = 202: the entry is read whole.
    st.styles.push_back(p);
  }
  return SkipRest(c, *length, n, 202);
}

// Repetitions of (26 bytes, a count, 49 bytes, 12 more for a count of 0),
// each followed by a marker, until a marker 2 (at most `most` of them when
// given). False at the end of the data.
bool SkipGroups(ChainReader& c, uint16_t marker, uint32_t most) {
  for (uint32_t n = 0; marker != 2 && n < most; ++n) {
    const auto count = (c.Skip(26), c.Word());
    if (!count || !c.Skip(49) || (*count == 0 && !c.Skip(12))) return false;
    const auto next = c.Word();
    if (!next) return false;
    marker = *next;
  }
  return !c.ended();
}

// Runs of a run table: entries of a 16-bit index (a block number for the
// text blocks) and a count (16-bit for the text blocks, else 32-bit).
bool ReadRuns(ChainReader& c, std::vector<Run>& runs, bool textBlocks) {
  const auto length = c.Long();
  if (!length) return false;
  const uint32_t size = textBlocks ? 4 : 6;
  const uint32_t n = EntriesOf(*length, size, c);
  runs.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto index = c.Word();
    const auto count = textBlocks ? c.Number(2) : c.Number(4);
    if (!count) return false;
    runs.push_back({*index, static_cast<int32_t>(*count)});
  }
  return SkipRest(c, *length, n, size);
}

// The first entry from `at` on whose count is not 0 (the table's size when
// none is).
size_t FirstCounted(const std::vector<Run>& runs, size_t at) {
  while (at < runs.size() && runs[at].count == 0) ++at;
  return at;
}

}  // namespace

int16_t OpenDocument(Doc& d) {
  sf::FilterStream* s = d.fs();
  State& st = d.state;
  Save& v = d.save;
  // 1. A MacBinary header of this type and creator.
  sf::FilterStreamSeek(s, 65, HOSTSEEK_SET);
  std::array<char, 8> kind{};
  for (char& c : kind) c = static_cast<char>(sf::FilterStreamGetByte(s));
  st.base = std::memcmp(kind.data(), "MW2DMWII", 8) == 0 ? 128 : 0;
  // 2. The header, read directly.
  std::array<int, 512> h{};
  sf::FilterStreamSeek(s, static_cast<int32_t>(st.base), HOSTSEEK_SET);
  for (int& b : h) b = sf::FilterStreamGetByte(s);
  const auto word = [&h](size_t at) { return static_cast<uint16_t>((h[at] & 0xFF) << 8 | (h[at + 1] & 0xFF)); };
  const auto fixed = [&](size_t at) { return static_cast<int32_t>(uint32_t{word(at)} << 16 | word(at + 2)); };
  if (h[0] != 0 || h[1] != 46 || h[2] != 0 || h[3] != 46) return 1;
  const uint16_t pageRecords = word(148);
  const int resolution = h[265] & 0xFF;  // the word's low byte
  st.twipsPerUnit = resolution == 0 ? 20 : 1440 / resolution;
  st.columns = std::max<int>(1, word(174));
  const int pageColumns = static_cast<int>(int64_t{fixed(154) >> 16} * 20 / kColumn);
  st.leftMarginColumn = ColumnsOf(st, fixed(166));
  st.rightMarginColumn = pageColumns - ColumnsOf(st, fixed(170));
  st.columnWidth = (st.rightMarginColumn - st.leftMarginColumn) / st.columns - ColumnsOf(st, fixed(176));

  // 3. The chained data from block 3.
  sf::FilterStreamSeek(s, 0, HOSTSEEK_END);
  const uint32_t size = sf::FilterStreamTell(s);
  if (size <= st.base + 512) return 1;
  const uint32_t fileBlocks = (size - st.base + kBlock - 1) / kBlock;
  sf::FilterStreamSeek(s, static_cast<int32_t>(st.base + 512), HOSTSEEK_SET);
  ChainReader c(s, st.base, fileBlocks, 0);
  const auto first = c.Long();
  if (!first) return 1;
  if (*first > 0) {
    const auto n = c.Word();
    if (!n) return 1;
    for (uint32_t i = 0; i < *n; ++i) {
      if (!c.Skip(2)) return 1;
      for (int strings = 0; strings < 2; ++strings) {
        const int length = c.Byte();
        if (length < 0 || !c.Skip(static_cast<uint32_t>(length))) return 1;
      }
    }
  }
  const auto zero = c.Long();
  if (!zero || *zero != 0) return 1;
  const auto u = c.Word();
  if (!u || !c.Skip(uint32_t{*u} * 42)) return 1;
  if (!ReadFormats(c, st) || !ReadStyles(c, st)) return 1;
  for (int group = 0; group < 2; ++group) {
    const auto marker = (c.Skip(101), c.Word());
    if (!marker || !SkipGroups(c, *marker, 2)) return 1;
  }
  std::optional<uint16_t> tablesBlock;
  for (uint32_t i = 0; i < pageRecords; ++i) {
    const auto block = (c.Skip(38), c.Word());
    const auto value = (c.Skip(42), c.Long());
    if (!block || !value) return 1;
    if (*value == 0) {
      if (c.Byte() != 0xFF || !c.Word()) return 1;
    }
    if (*block == 0 && !c.Skip(12)) return 1;
    const auto marker = c.Word();
    if (!marker || !SkipGroups(c, *marker, UINT32_MAX)) return 1;
    tablesBlock = *block;
  }
  if (!tablesBlock || *tablesBlock == 0 || *tablesBlock > fileBlocks) return 1;

  // 4. The text tables' block: the text length read directly, the rest
  // through the chain.
  sf::FilterStreamSeek(s, static_cast<int32_t>(st.base + (*tablesBlock - 1u) * kBlock), HOSTSEEK_SET);
  const auto textLength = DirectNumber(s, 4);
  if (!textLength) return 1;
  ChainReader t(s, st.base, fileBlocks, 4);
  if (!ReadRuns(t, st.textBlocks, true) || !ReadRuns(t, st.formatRuns, false) || !ReadRuns(t, st.paraRuns, false)) {
    return 1;
  }
  v.runBlocksLeft = t.runLeft();
  v.textLeft = static_cast<int32_t>(*textLength);
  if (v.textLeft < 0) v.textLeft = 0;

  // The first runs with a count current, the first text block entered.
  v.formatRunIndex = static_cast<int16_t>(std::min<size_t>(FirstCounted(st.formatRuns, 0), 0x7FFF));
  v.paraRunIndex = static_cast<int16_t>(std::min<size_t>(FirstCounted(st.paraRuns, 0), 0x7FFF));
  const auto count = [](const std::vector<Run>& runs, int16_t at) {
    return at >= 0 && static_cast<size_t>(at) < runs.size() ? runs[static_cast<size_t>(at)].count : 0;
  };
  v.formatRunLeft = count(st.formatRuns, v.formatRunIndex);
  v.paraRunLeft = count(st.paraRuns, v.paraRunIndex);
  TakeFormat(d, nullptr);
  TakeStyle(d, true, false);
  v.textBlockIndex = 0;
  if (!st.textBlocks.empty()) {
    const Run& b = st.textBlocks[0];
    v.blockCounter = static_cast<int16_t>(std::min<int32_t>(b.count, 0x7FFF));
    if (b.index == 0 || b.index > fileBlocks) return 1;
    sf::FilterStreamSeek(s, static_cast<int32_t>(st.base + (b.index - 1u) * kBlock), HOSTSEEK_SET);
  } else {
    v.blockCounter = -1;
  }
  v.position = static_cast<int32_t>(sf::FilterStreamTell(s));
  return 0;
}

}  // namespace macwrite2
