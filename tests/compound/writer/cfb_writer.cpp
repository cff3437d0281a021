/*
 * Turns a tree of named streams and storages into the bytes of a compound file, together with a
 * map of where each part landed. A single-use builder works in three passes over one shared list
 * of directory entries. The first flattens the tree and links siblings into search trees, the
 * second computes table sizes and assigns start sectors, and the third writes everything into a
 * zero-filled buffer. The order is fixed, because table sizes depend on the entry and sector
 * counts, and the bytes depend on the final starts. The offset helpers rely on each region being
 * one contiguous run of sectors.
 */
#include "cfb_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace sf::cfb_writer {

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// A stream of exactly 4096 bytes goes to FAT sectors; one of 4095 goes to the mini stream.
constexpr uint64_t kCutoff = 4096;
constexpr uint32_t kMini = 64;
constexpr uint32_t kEntry = 128;
constexpr uint32_t kHeaderDifat = 109;

// Uppercases the Latin-1 letters. 0xF7 is the division sign and has no capital, and the capital of
// 0xFF lies outside Latin-1, at 0x178.
uint16_t Upper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<uint16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  return c;
}

std::u16string Widen(std::string_view s) {
  std::u16string out;
  // Without the unsigned char step, a byte such as 0xE9 would become 0xFFE9 where char is signed.
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Directory order: the shorter name comes first, and only equal lengths are compared by uppercased
// characters, so "Z" sorts before "AA". Names that differ only in case are equal here.
bool NameLess(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  }
  return false;
}

uint32_t Ceil(uint64_t n, uint64_t unit) { return static_cast<uint32_t>((n + unit - 1) / unit); }

struct Flat {
  // Points into the caller's tree, which must outlive the builder; the stream data is copied from
  // it only at the end.
  const Node* node = nullptr;
  std::u16string name;
  std::string path;
  uint8_t type = 0;
  uint8_t color = 1;  // black
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  // A sector number for a large stream, a mini sector number for a small one, kEnd for an empty
  // one.
  uint32_t start = 0;
  uint64_t size = 0;
  uint32_t depth = 0;  // inside its storage's tree
};

class Builder {
 public:
  explicit Builder(const Options& options)
      : version_(options.version), ss_(options.version == 4 ? 4096u : 512u) {
    if (options.version != 3 && options.version != 4) throw std::invalid_argument("version must be 3 or 4");
  }

  // The root must be entry 0: path building and the mini stream's start and size rely on that
  // index. The list is not cleared, so a builder serves one call.
  Output Build(const Node& root) {
    Flat r;
    r.node = &root;
    r.name = u"Root Entry";
    r.type = 5;
    flat_.push_back(r);
    AddChildren(0);
    PlaceStreams();
    return Emit();
  }

 private:
  // Children get consecutive entry numbers in name order and form a balanced tree;
  // the deepest level is red, which keeps the red-black rules.
  void AddChildren(uint32_t parent) {
    std::vector<const Node*> kids;
    for (const Node& n : flat_[parent].node->children) kids.push_back(&n);
    std::sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return NameLess(Widen(a->name), Widen(b->name)); });
    const auto base = static_cast<uint32_t>(flat_.size());
    for (size_t i = 0; i < kids.size(); ++i) {
      const Node& n = *kids[i];
      Flat f;
      f.node = &n;
      f.name = Widen(n.name);
      if (f.name.empty() || f.name.size() > 31) throw std::invalid_argument("bad name: " + n.name);
      // After sorting, equal names are neighbours, so comparing with the previous sibling finds
      // every duplicate. The last entry is that sibling because recursion waits until this loop is
      // done.
      if (i > 0 && !NameLess(flat_.back().name, f.name)) throw std::invalid_argument("duplicate name: " + n.name);
      f.path = parent == 0 ? n.name : flat_[parent].path + "/" + n.name;
      f.type = n.storage ? 1 : 2;
      f.size = n.storage ? 0 : n.data.size();
      flat_.push_back(f);
    }
    const auto count = static_cast<uint32_t>(kids.size());
    flat_[parent].child = Balance(base, base, base + count, 0);
    uint32_t deepest = 0;
    for (uint32_t i = base; i < base + count; ++i) deepest = std::max(deepest, flat_[i].depth);
    for (uint32_t i = base; i < base + count; ++i) {
      // A lone child sits at depth 0 and stays black, since the top of the tree must not be red.
      if (deepest > 0 && flat_[i].depth == deepest) flat_[i].color = 0;
    }
    // Indexes are used rather than references because the recursive call appends to the list and
    // may reallocate it.
    for (uint32_t i = base; i < base + count; ++i) {
      if (flat_[i].type == 1) AddChildren(i);
    }
  }

  // Links the sorted range [lo, hi) by making its middle entry the parent of both halves; an empty
  // range gives kNoStream. For entries 1 to 4 the top is 3, with 2 and 4 below it and 1 below 2.
  uint32_t Balance(uint32_t base, uint32_t lo, uint32_t hi, uint32_t depth) {
    if (lo >= hi) return kNoStream;
    const uint32_t mid = lo + (hi - lo) / 2;
    flat_[mid].depth = depth;
    flat_[mid].left = Balance(base, lo, mid, depth + 1);
    flat_[mid].right = Balance(base, mid + 1, hi, depth + 1);
    return mid;
  }

  // Large streams are only counted in the first loop: their start sectors follow the FAT, whose
  // length depends on that count.
  void PlaceStreams() {
    for (Flat& f : flat_) {
      if (f.type != 2) continue;
      if (f.size == 0) {
        f.start = kEnd;
      } else if (f.size < kCutoff) {
        f.start = mini_sectors_;
        mini_sectors_ += Ceil(f.size, kMini);
      } else {
        big_sectors_ += Ceil(f.size, ss_);
      }
    }
    layout_.sector_size = ss_;
    layout_.dir_count = Ceil(flat_.size() * kEntry, ss_);
    layout_.minifat_count = Ceil(uint64_t{mini_sectors_} * 4, ss_);
    layout_.ministream_count = Ceil(uint64_t{mini_sectors_} * kMini, ss_);
    const uint32_t data = layout_.dir_count + layout_.minifat_count + layout_.ministream_count + big_sectors_;
    const uint32_t per = ss_ / 4;
    // The FAT must also describe its own sectors and the DIFAT's, so its length is searched upward
    // until it covers all of them. With 128 entries per sector, 127 data sectors fit one FAT
    // sector (127 + 1 = 128), while 128 need two.
    for (uint32_t fat = Ceil(data, per);; ++fat) {
      // The last slot of a DIFAT sector links to the next one, which leaves per - 1 for FAT sector
      // numbers.
      const uint32_t difat = fat > kHeaderDifat ? Ceil(fat - kHeaderDifat, per - 1) : 0;
      if (uint64_t{fat} * per >= uint64_t{data} + fat + difat) {
        layout_.fat_count = fat;
        layout_.difat_count = difat;
        break;
      }
    }
    layout_.fat_start = 0;
    layout_.difat_start = layout_.fat_count;
    layout_.dir_start = layout_.difat_start + layout_.difat_count;
    layout_.minifat_start = layout_.dir_start + layout_.dir_count;
    layout_.ministream_start = layout_.minifat_start + layout_.minifat_count;
    uint32_t next = layout_.ministream_start + layout_.ministream_count;
    for (Flat& f : flat_) {
      if (f.type == 2 && f.size >= kCutoff) {
        f.start = next;
        next += Ceil(f.size, ss_);
      }
    }
    total_sectors_ = next;
    // The root entry carries the mini stream, so its start and size describe that stream.
    flat_[0].start = mini_sectors_ > 0 ? layout_.ministream_start : kEnd;
    flat_[0].size = uint64_t{mini_sectors_} * kMini;
    for (uint32_t i = 0; i < flat_.size(); ++i) {
      // An empty stream is also marked mini, though its start is kEnd and indexes nothing.
      layout_.entries[flat_[i].path] = Placed{i, flat_[i].start, flat_[i].type == 2 && flat_[i].size < kCutoff};
    }
  }

  // Links a contiguous run: start 5 and count 3 set entry 5 to 6, 6 to 7 and 7 to kEnd. A count of
  // 0 writes nothing.
  static void Chain(std::vector<uint32_t>& table, uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) table[start + i] = i + 1 < count ? start + i + 1 : kEnd;
  }

  Output Emit() {
    const uint32_t per = ss_ / 4;
    std::vector<uint32_t> fat(size_t{layout_.fat_count} * per, kFree);
    for (uint32_t i = 0; i < layout_.fat_count; ++i) fat[layout_.fat_start + i] = kFatSect;
    for (uint32_t i = 0; i < layout_.difat_count; ++i) fat[layout_.difat_start + i] = kDifSect;
    Chain(fat, layout_.dir_start, layout_.dir_count);
    Chain(fat, layout_.minifat_start, layout_.minifat_count);
    Chain(fat, layout_.ministream_start, layout_.ministream_count);
    std::vector<uint32_t> minifat(size_t{layout_.minifat_count} * per, kFree);
    for (const Flat& f : flat_) {
      if (f.type != 2 || f.size == 0) continue;
      if (f.size < kCutoff) {
        Chain(minifat, f.start, Ceil(f.size, kMini));
      } else {
        Chain(fat, f.start, Ceil(f.size, ss_));
      }
    }

    Output out;
    // The extra sector is the header's. The zero fill also supplies the padding after streams and
    // the fields not written below.
    out.bytes.assign(size_t{ss_} * (uint64_t{total_sectors_} + 1), 0);
    std::vector<uint8_t>& b = out.bytes;
    static constexpr uint8_t kSig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(kSig), std::end(kSig), b.begin());
    PutLe16(b, 0x18, 0x3E);
    PutLe16(b, 0x1A, static_cast<uint16_t>(version_));
    PutLe16(b, 0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512, 12 for 4096, and 6 below for the
    // 64-byte mini sector.
    PutLe16(b, 0x1E, version_ == 4 ? 12 : 9);
    PutLe16(b, 0x20, 6);
    PutLe32(b, 0x28, version_ == 4 ? layout_.dir_count : 0);
    PutLe32(b, 0x2C, layout_.fat_count);
    PutLe32(b, 0x30, layout_.dir_start);
    PutLe32(b, 0x38, static_cast<uint32_t>(kCutoff));
    PutLe32(b, 0x3C, layout_.minifat_count > 0 ? layout_.minifat_start : kEnd);
    PutLe32(b, 0x40, layout_.minifat_count);
    PutLe32(b, 0x44, layout_.difat_count > 0 ? layout_.difat_start : kEnd);
    PutLe32(b, 0x48, layout_.difat_count);
    for (uint32_t i = 0; i < kHeaderDifat; ++i) PutLe32(b, 0x4C + 4 * i, i < layout_.fat_count ? layout_.fat_start + i : kFree);

    for (uint32_t d = 0; d < layout_.difat_count; ++d) {
      const uint64_t at = layout_.SectorOffset(layout_.difat_start + d);
      for (uint32_t j = 0; j + 1 < per; ++j) {
        // Continues the numbering after the header's 109 slots: with 512-byte sectors, the second
        // DIFAT sector begins at FAT sector 109 + 127 = 236.
        const uint64_t k = kHeaderDifat + uint64_t{d} * (per - 1) + j;
        PutLe32(b, at + 4 * j, k < layout_.fat_count ? layout_.fat_start + static_cast<uint32_t>(k) : kFree);
      }
      PutLe32(b, at + 4 * (per - 1), d + 1 < layout_.difat_count ? layout_.difat_start + d + 1 : kEnd);
    }
    for (size_t i = 0; i < fat.size(); ++i) PutLe32(b, layout_.SectorOffset(layout_.fat_start) + 4 * i, fat[i]);
    for (size_t i = 0; i < minifat.size(); ++i) PutLe32(b, layout_.SectorOffset(layout_.minifat_start) + 4 * i, minifat[i]);

    // The directory fills whole sectors, so 5 entries at 512 bytes take 8 slots, and the last 3
    // are written as unused.
    const uint32_t dir_slots = layout_.dir_count * (ss_ / kEntry);
    for (uint32_t i = 0; i < dir_slots; ++i) WriteEntry(b, layout_.DirEntryOffset(i), i < flat_.size() ? &flat_[i] : nullptr);

    for (const Flat& f : flat_) {
      if (f.type != 2 || f.size == 0) continue;
      // A mini sector number can be turned directly into a file offset only because the mini
      // stream's own sectors are contiguous.
      const uint64_t at = f.size < kCutoff ? layout_.SectorOffset(layout_.ministream_start) + uint64_t{f.start} * kMini
                                           : layout_.SectorOffset(f.start);
      std::copy(f.node->data.begin(), f.node->data.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    out.layout = layout_;
    return out;
  }

  void WriteEntry(std::vector<uint8_t>& b, uint64_t at, const Flat* f) const {
    // An unused slot keeps type 0 from the zero fill, but its links need kNoStream, as 0 would
    // name the root entry.
    if (f == nullptr) {
      PutLe32(b, at + kDirLeft, kNoStream);
      PutLe32(b, at + kDirRight, kNoStream);
      PutLe32(b, at + kDirChild, kNoStream);
      return;
    }
    for (size_t i = 0; i < f->name.size(); ++i) PutLe16(b, at + 2 * i, f->name[i]);
    // The length is in bytes and counts the terminating zero: "Root Entry" gives 22. The
    // 31-character limit keeps name and terminator within the 64 bytes before this field.
    PutLe16(b, at + kDirNameLength, static_cast<uint16_t>((f->name.size() + 1) * 2));
    b[at + kDirType] = f->type;
    b[at + kDirType + 1] = f->color;
    PutLe32(b, at + kDirLeft, f->left);
    PutLe32(b, at + kDirRight, f->right);
    PutLe32(b, at + kDirChild, f->child);
    PutLe32(b, at + kDirStart, f->type == 1 ? 0 : f->start);
    PutLe32(b, at + kDirSize, static_cast<uint32_t>(f->size));
    PutLe32(b, at + kDirSize + 4, static_cast<uint32_t>(f->size >> 32));
  }

  int version_;
  uint32_t ss_;
  std::vector<Flat> flat_;
  uint32_t mini_sectors_ = 0;
  uint32_t big_sectors_ = 0;
  uint32_t total_sectors_ = 0;
  Layout layout_;
};

}  // namespace

Node Node::Stream(std::string name, std::vector<uint8_t> data) {
  Node n;
  n.name = std::move(name);
  n.data = std::move(data);
  return n;
}

// The text is stored without a terminating zero.
Node Node::Text(std::string name, std::string_view text) {
  return Stream(std::move(name), std::vector<uint8_t>(text.begin(), text.end()));
}

Node Node::Storage(std::string name, std::vector<Node> children) {
  Node n;
  n.name = std::move(name);
  n.storage = true;
  n.children = std::move(children);
  return n;
}

// Sector 0 begins after the header's sector, so with 512-byte sectors, sector 2 is at 1536.
uint64_t Layout::SectorOffset(uint32_t sector) const { return (uint64_t{sector} + 1) * sector_size; }

// With 512-byte sectors, the entry for sector 130 is the third one (130 % 128 = 2) in the second
// FAT sector.
uint64_t Layout::FatEntryOffset(uint32_t sector) const {
  const uint32_t per = sector_size / 4;
  return SectorOffset(fat_start + sector / per) + 4 * uint64_t{sector % per};
}

uint64_t Layout::MiniFatEntryOffset(uint32_t mini_sector) const {
  const uint32_t per = sector_size / 4;
  return SectorOffset(minifat_start + mini_sector / per) + 4 * uint64_t{mini_sector % per};
}

uint64_t Layout::DirEntryOffset(uint32_t index) const {
  const uint32_t per = sector_size / kEntry;
  return SectorOffset(dir_start + index / per) + uint64_t{kEntry} * (index % per);
}

// The buffer is never grown: an offset past its end makes at() throw std::out_of_range.
void PutLe16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLe32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<uint64_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

// Only the root's children are used; its own name and data are ignored.
Output Write(const Node& root, const Options& options) { return Builder(options).Build(root); }

}  // namespace sf::cfb_writer
