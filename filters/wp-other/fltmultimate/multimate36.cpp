// MultiMate 3.6 and Advantage II: one text section read through the shared
// MultiMate loop.
//
// Pages and blocks are found through two 256-byte tables in block 1: byte k
// of the page table is the first block of page k (0 ends the list, 1 is a
// page stepped over), byte b of the link table the block after block b in
// its page (0 or 1: the page ends there). The open notes for each block the
// page it belongs to (1 + its index; 0xFF: none), which gives the page the
// reading is on from the block alone, and how many blocks each page has:
// a damaged table (chains that meet or go round) reads no block twice.
//
// Open:  the header block, the tables, the pages of the blocks, the first
//        format line (quietly).
// Read:  multimate::Read over Pages.
// Seek:  the saved format line parsed again when another one is held, then
//        the block of the saved position.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "multimate/multimate.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace multimate36 {
namespace {

using multimate::kBlockSize;

constexpr int kTable = 256;
constexpr int kMaxChain = 255;  // blocks a chain is followed for
constexpr uint8_t kNoPage = 0xFF;

#pragma pack(push, 1)
struct Save {
  multimate::Common common;
  uint32_t formatLine;  // just after the 0xB3 of the format line in force
};
#pragma pack(pop)
static_assert(sizeof(Save) == 62);
static_assert(offsetof(Save, formatLine) == 58);

bool SeekTo(sf::FilterStream* s, uint32_t at) {
  return sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

class Pages final : public multimate::PageSource {
 public:
  sf::FilterStream* s = nullptr;
  uint16_t count = 0;
  std::array<uint8_t, kTable> pages{};
  std::array<uint8_t, kTable> links{};
  std::array<uint8_t, kTable> pageOf{};  // 1 + the page of each block; kNoPage
  std::array<uint16_t, kTable> owned{};  // blocks of each page
  uint16_t previous = 0;
  uint16_t current = 0;
  int steps = 0;  // blocks followed in the current chain

  uint16_t Page() const override {
    const uint8_t stored = pageOf[previous & 0xFF];
    return stored == kNoPage || stored == 0 ? 0 : static_cast<uint16_t>(stored - 1);
  }

  void NotePages() {
    pageOf.fill(kNoPage);
    for (int k = 0; k < kTable && pages[static_cast<size_t>(k)] != 0; ++k) {
      uint8_t block = pages[static_cast<size_t>(k)];
      for (int n = 0; n < kMaxChain && block > 1; ++n) {
        pageOf[block] = static_cast<uint8_t>(k + 1);
        block = links[block];
      }
    }
    owned.fill(0);
    for (uint8_t page : pageOf) {
      if (page != kNoPage) ++owned[page];
    }
  }

  // The block after `block` in the chain of the page it belongs to: a
  // chain ends at a block of another page, and after as many blocks as its
  // page has (a longer one goes round again), so that no block is read for
  // two pages or twice.
  uint16_t Follow(uint16_t block) {
    const uint8_t page = pageOf[block & 0xFF];
    const uint8_t next = links[block & 0xFF];
    if (page == kNoPage || pageOf[next] != page || ++steps >= owned[page]) return 0;
    return next;
  }

  // How far into its page's chain `block` lies.
  int StepsTo(uint16_t block) const {
    const uint8_t page = pageOf[block & 0xFF];
    if (page == kNoPage || page == 0) return 0;
    uint8_t b = pages[static_cast<size_t>(page - 1)];
    for (int n = 0; n < owned[page]; ++n) {
      if (b == block) return n;
      b = links[b];
    }
    return 0;
  }

  // A page is read from its first block only when that block is its own
  // or no page's: a first block that another page's chain holds is read
  // with that page. Everything the reading needs then follows from the
  // block alone (a return gives the same continuation as the straight
  // read), and page moves only go forward: the next page's blocks belong to
  // a later page than the previous block's.
  bool Starts(int index) const {
    const uint8_t first = pages[static_cast<size_t>(index)];
    return first > 1 && (pageOf[first] == kNoPage || pageOf[first] == index + 1);
  }

  bool NextPage() override {
    const uint8_t stored = pageOf[previous & 0xFF];
    if (stored == kNoPage) return false;
    int index = stored;
    while (index < count && index < kTable && !Starts(index)) ++index;
    if (index >= count || index >= kTable) return false;
    const uint8_t first = pages[static_cast<size_t>(index)];
    if (!SeekTo(s, first * kBlockSize + 2)) return false;
    previous = current = first;
    steps = 0;
    offset = 2;
    return true;
  }

  int NextBlock() override {
    previous = current;
    current = Follow(current);
    if (current <= 1) {
      const uint8_t stored = pageOf[previous & 0xFF];
      return stored != kNoPage && stored < (count & 0xFF) ? kPageEnd : -1;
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

  // The block and offset of a stream position (an offset of 0: the block
  // before, whose link the next read follows).
  void StandAt(uint32_t position) {
    uint32_t block = position / kBlockSize;
    offset = static_cast<uint16_t>(position % kBlockSize);
    if (offset == 0 && block > 0) --block;
    current = previous = static_cast<uint16_t>(block & 0xFF);
    steps = StepsTo(current);
  }
};

struct State {
  multimate::Ruler ruler;
  Pages pages;
};

using Doc = sf::Doc<Save, State>;

int16_t OpenDocument(Doc& d) {
  sf::FilterStream* s = d.fs();
  Save& v = d.save;
  State& st = d.state;
  Pages& p = st.pages;
  p = Pages{};
  p.s = s;
  multimate::StartFromHeader(s, v.common, st.ruler);
  SeekTo(s, 508);
  const int lo = sf::FilterStreamGetByte(s);
  const int hi = sf::FilterStreamGetByte(s);
  p.count = lo < 0 || hi < 0 ? 0 : static_cast<uint16_t>(lo | hi << 8);
  SeekTo(s, kBlockSize);
  for (uint8_t& b : p.pages) b = static_cast<uint8_t>(sf::FilterStreamGetByte(s) & 0xFF);
  for (uint8_t& b : p.links) b = static_cast<uint8_t>(sf::FilterStreamGetByte(s) & 0xFF);
  if (p.pages[0] < 2 || p.links[255] == 0xFF) return -1;
  p.NotePages();
  const uint8_t first = p.pages[0];
  p.previous = p.current = first;
  if (!multimate::OpenAtFirstFormatLine(s, p, first, v.common, &v.formatLine, st.ruler, d.out)) return -1;
  p.StandAt(v.common.position);
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 62;
  static constexpr uint16_t kPrivateDataSize = 971;
  static constexpr uint16_t kValue3 = 64;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1006, FILECLASS_WORDPROCESSOR, "MultiMate 3.6", CHARSET_PC},
                                                {1007, FILECLASS_WORDPROCESSOR, "MultiMate Advantage II", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:52:24";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = multimate36::State;
  using Doc = multimate36::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[fileId == 1006 ? 0 : 1], CHARSET_PC);
    d.save = Save{};
    d.state = State{};
    return OpenDocument(d);
  }

  static int16_t Read(Doc& d) {
    d.state.pages.s = d.fs();
    const multimate::ReadContext ctx{d.fs(), d.out, d.save.common, &d.save.formatLine,
                                     d.state.ruler, d.state.pages, false};
    return multimate::Read(ctx);
  }

  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    State& st = d.state;
    Pages& p = st.pages;
    sf::FilterStream* s = d.fs();
    p.s = s;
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
    p.StandAt(v.common.position);
    SeekTo(s, v.common.position);
    return 0;
  }
};

}  // namespace
}  // namespace multimate36

SF_DEFINE_FILTER(multimate36::Traits)
