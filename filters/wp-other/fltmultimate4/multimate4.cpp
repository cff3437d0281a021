// MultiMate 4.0: one text section read through the shared MultiMate loop.
//
// Pages are found through an index (block 1 and a chain of further index
// blocks: entry n of the k-th is the first block of page k x 254 + n) and
// their blocks through allocation chains (entry i of the j-th allocation
// block is the block after block j x 255 + i). The reader keeps a window of
// 16 consecutive pages with their continuation blocks (at most 11, a page
// being 12 blocks at most).
//
// Open:  the header block, the index and allocation lists, the first window,
//        the first format line (quietly).
// Read:  multimate::Read over Pages.
// Seek:  the window around the saved page (LoadWindow), the saved format
//        line parsed again when another one is held, the block of the saved
//        position and its place in the page's chain.
#include <array>
#include <cstddef>
#include <cstdint>

#include "multimate/multimate.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace multimate4 {
namespace {

using multimate::kBlockSize;

constexpr uint16_t kFileId = 1039;
constexpr int kWindow = 16;
constexpr int kChain = 12;       // continuation entries of a page (the last always 0)
constexpr int kIndexBlocks = 16;
constexpr int kAllocBlocks = 38;
constexpr uint16_t kPerIndex = 254;
constexpr uint16_t kPerAlloc = 255;

#pragma pack(push, 1)
struct Save {
  multimate::Common common;
  uint16_t page;        // current page index
  uint32_t formatLine;  // just after the 0xB3 of the format line in force
};
#pragma pack(pop)
static_assert(sizeof(Save) == 64);
static_assert(offsetof(Save, page) == 58 && offsetof(Save, formatLine) == 60);

struct State;
using Doc = sf::Doc<Save, State>;

uint16_t Word(sf::FilterStream* s) {
  const int lo = sf::FilterStreamGetByte(s);
  const int hi = sf::FilterStreamGetByte(s);
  if (lo < 0 || hi < 0) return 0xFFFF;
  return static_cast<uint16_t>(lo | hi << 8);
}

bool SeekTo(sf::FilterStream* s, uint32_t at) {
  return sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

// The pages and their blocks.
class Pages final : public multimate::PageSource {
 public:
  sf::FilterStream* s = nullptr;
  uint16_t* page = nullptr;  // the SaveData's page index
  uint16_t count = 0;
  std::array<uint16_t, kIndexBlocks> index{};
  std::array<uint16_t, kAllocBlocks> alloc{};
  std::array<uint16_t, kWindow> window{};
  std::array<std::array<uint16_t, kChain>, kWindow> rows{};
  uint16_t base = 0;   // page index of the window's first entry
  uint16_t entry = 0;  // window entry of the current page
  uint16_t place = 0;  // the current block's place in its chain (0: the first)
  uint16_t previous = 0;
  uint16_t current = 0;
  std::array<uint16_t, kPerAlloc> buffer{};
  int loaded = -1;  // the allocation list entry in the buffer

  uint16_t Page() const override { return *page; }

  // The block after `block` in its chain; 0 when the chain ends there.
  uint16_t Follow(uint16_t block) {
    if (block <= 1) return 0;
    const int list = block / kPerAlloc;
    if (list >= kAllocBlocks || alloc[static_cast<size_t>(list)] == 0) return 0;
    if (loaded != list) {
      loaded = -1;
      if (!SeekTo(s, alloc[static_cast<size_t>(list)] * kBlockSize)) return 0;
      for (uint16_t& w : buffer) w = Word(s);
      loaded = list;
    }
    const uint16_t next = buffer[block % kPerAlloc];
    return next == 0xFFFF ? 0 : next;
  }

  void BuildRows() {
    for (int e = 0; e < kWindow; ++e) {
      auto& row = rows[static_cast<size_t>(e)];
      row.fill(0);
      uint16_t block = window[static_cast<size_t>(e)];
      for (int i = 0; i < kChain - 1 && block > 1; ++i) {
        block = Follow(block);
        row[static_cast<size_t>(i)] = block;
      }
    }
  }

  // The window around the current page.
  void LoadWindow() {
    const uint16_t c = *page;
    if (c == 0) {
      base = 0;
    } else if (static_cast<uint16_t>(count - c) < 15) {
      base = count > kWindow ? static_cast<uint16_t>(count - kWindow) : 0;
    } else {
      base = static_cast<uint16_t>(c - 1);
    }
    entry = static_cast<uint16_t>(c - base);
    size_t list = base / kPerIndex;
    uint16_t at = base % kPerIndex;
    bool positioned = false;
    for (int e = 0; e < kWindow; ++e, ++at) {
      if (at == kPerIndex) {
        at = 0;
        ++list;
        positioned = false;
      }
      uint16_t block = 0;
      if (list < index.size() && index[list] != 0) {
        if (!positioned) positioned = SeekTo(s, index[list] * kBlockSize + 2u * at);
        block = positioned ? Word(s) : 0;
        if (block == 0xFFFF) block = 0;
      }
      window[static_cast<size_t>(e)] = block;
    }
    BuildRows();
  }

  // After a failed page move the page index stands at the page count: the
  // next block read is the end.
  bool Fail() {
    *page = count;
    return false;
  }

  bool NextPage() override {
    if (*page >= count) return Fail();
    *page = static_cast<uint16_t>(*page + 1);
    ++entry;
    if (entry > 14 && base + kWindow < count) LoadWindow();
    if (*page >= count || entry >= kWindow || window[entry] == 0) return Fail();
    const uint16_t first = window[entry];
    if (!SeekTo(s, first * kBlockSize + 2)) return Fail();
    current = previous = first;
    place = 0;
    offset = 2;
    return true;
  }

  int NextBlock() override {
    if (*page >= count || entry >= kWindow) return -1;
    previous = current;
    current = place < kChain ? rows[entry][place] : 0;
    if (place < kChain) ++place;
    if (current <= 1) {
      const bool more = *page + 1 < count && (entry + 1 >= kWindow || window[entry + 1u] != 0);
      return more ? kPageEnd : -1;
    }
    if (current == previous + 1) {
      sf::FilterStreamGetByte(s);
      sf::FilterStreamGetByte(s);
    } else if (!SeekTo(s, current * kBlockSize + 2)) {
      return -1;
    }
    const int b = sf::FilterStreamGetByte(s);
    offset = 3;
    return b;
  }

  // The place of `block` in the current page's chain (0: its first block).
  uint16_t PlaceOf(uint16_t block) const {
    if (entry >= kWindow || block == window[entry]) return 0;
    const auto& row = rows[entry];
    for (int k = 0; k < kChain; ++k) {
      if (row[static_cast<size_t>(k)] == block) return static_cast<uint16_t>(k + 1);
    }
    return 0;
  }

  // The block and offset of a stream position (an offset of 0: the block
  // before, whose chain the next read follows).
  void StandAt(uint32_t position) {
    uint32_t block = position / kBlockSize;
    offset = static_cast<uint16_t>(position % kBlockSize);
    if (offset == 0 && block > 0) --block;
    current = previous = static_cast<uint16_t>(block);
    place = PlaceOf(current);
  }
};

struct State {
  multimate::Ruler ruler;
  Pages pages;
};

int16_t OpenDocument(Doc& d) {
  sf::FilterStream* s = d.fs();
  Save& v = d.save;
  State& st = d.state;
  Pages& p = st.pages;
  p = Pages{};
  p.s = s;
  p.page = &v.page;
  multimate::StartFromHeader(s, v.common, st.ruler);
  v.page = 0;
  SeekTo(s, 508);
  p.count = Word(s);
  // A page needs a block of its own: no more pages than the file has blocks.
  sf::FilterStreamSeek(s, 0, HOSTSEEK_END);
  const uint32_t blocks = sf::FilterStreamTell(s) / kBlockSize;
  if (p.count > blocks) p.count = static_cast<uint16_t>(blocks);
  SeekTo(s, 512);
  for (uint16_t& w : p.window) w = Word(s);
  SeekTo(s, 1020);
  uint16_t nextIndex = Word(s);
  const uint16_t firstAlloc = Word(s);
  if (p.window[0] < 2) return -1;
  p.index[0] = 1;
  for (size_t i = 1; i < p.index.size() && nextIndex != 0xFFFF && nextIndex != 0; ++i) {
    p.index[i] = nextIndex;
    SeekTo(s, nextIndex * kBlockSize + 508);
    nextIndex = Word(s);
  }
  uint16_t alloc = firstAlloc;
  for (size_t j = 0; j < p.alloc.size() && alloc != 0xFFFF && alloc != 0; ++j) {
    p.alloc[j] = alloc;
    if (!SeekTo(s, alloc * kBlockSize + 510)) return -1;
    alloc = Word(s);
  }
  for (uint16_t& w : p.window) {
    if (w == 0xFFFF) w = 0;
  }
  p.BuildRows();
  const uint16_t first = p.window[0];
  p.current = p.previous = first;
  if (!multimate::OpenAtFirstFormatLine(s, p, first, v.common, &v.formatLine, st.ruler, d.out)) return -1;
  p.StandAt(v.common.position);
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 64;
  static constexpr uint16_t kPrivateDataSize = 1245;
  static constexpr uint16_t kValue3 = 64;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "MultiMate 4.0", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:53:10";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = multimate4::State;
  using Doc = multimate4::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.save = Save{};
    d.state = State{};
    return OpenDocument(d);
  }

  static int16_t Read(Doc& d) {
    d.state.pages.s = d.fs();
    d.state.pages.page = &d.save.page;
    const multimate::ReadContext ctx{d.fs(), d.out, d.save.common, &d.save.formatLine,
                                     d.state.ruler, d.state.pages, true};
    return multimate::Read(ctx);
  }

  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    State& st = d.state;
    Pages& p = st.pages;
    sf::FilterStream* s = d.fs();
    p.s = s;
    p.page = &v.page;
    if (v.page > p.count) v.page = p.count;
    const int entry = v.page - p.base;
    if (entry < 0 || (entry > 14 && p.base + kWindow < p.count)) {
      p.LoadWindow();
    } else {
      p.entry = static_cast<uint16_t>(entry);
    }
    const uint32_t at = v.common.position;
    // The format line in force, unless it is the one held (also when the
    // place is at its 0xB3: the read's start sends the ruler before it
    // reads the line again).
    if (v.formatLine != st.ruler.parsedAt) {
      p.StandAt(v.formatLine);
      SeekTo(s, v.formatLine);
      multimate::Cursor in(s, p);
      multimate::ParseFormatLine(in, v.common, st.ruler, d.out, true);
      st.ruler.parsedAt = v.formatLine;
    }
    p.StandAt(at);
    SeekTo(s, at);
    return 0;
  }
};

}  // namespace
}  // namespace multimate4

SF_DEFINE_FILTER(multimate4::Traits)
