/*
 * Reads OLE compound files: a small file system of storages and streams inside one file. Open runs
 * the loading steps in a fixed order, because the directory is found through the FAT, the mini
 * stream through the root directory entry, and the tree through the directory. Streams are then
 * resolved into sector lists (Chain), which ReadChain turns into reads of the source. A bad header
 * or directory makes loading fail, while damaged tables and links only shorten chains or drop
 * entries.
 */
#include "sf/cfb/compound_file.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>

namespace sf::cfb {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
// A stream of 4095 bytes lives in the mini stream, one of 4096 in ordinary sectors.
constexpr uint64_t kMiniStreamCutoff = 4096;
// The highest number a real sector can have; the markers below lie above it. Load caps
// sector_count_ at one more than this, so a test against sector_count_ also rejects the end and
// free markers.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
// Stands in for the declared size where a chain is to be followed to its end, as for the directory
// and the MiniFAT.
constexpr uint64_t kWholeChain = std::numeric_limits<uint64_t>::max();

// Header fields (byte offsets).
constexpr size_t kHdrMajorVersion = 0x1A;
constexpr size_t kHdrByteOrder = 0x1C;
constexpr size_t kHdrSectorShift = 0x1E;
constexpr size_t kHdrMiniSectorShift = 0x20;
constexpr size_t kHdrFatSectors = 0x2C;
constexpr size_t kHdrDirStart = 0x30;
constexpr size_t kHdrMiniFatStart = 0x3C;
constexpr size_t kHdrDifatStart = 0x44;
constexpr size_t kHdrDifat = 0x4C;

// Directory entry fields.
constexpr size_t kDirNameLength = 0x40;
constexpr size_t kDirType = 0x42;
constexpr size_t kDirLeft = 0x44;
constexpr size_t kDirRight = 0x48;
constexpr size_t kDirChild = 0x4C;
constexpr size_t kDirStart = 0x74;
constexpr size_t kDirSize = 0x78;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// One to three bytes left over at the end are dropped.
void DecodeTable(const uint8_t* bytes, size_t n, std::vector<uint32_t>* out) {
  for (size_t i = 0; i + 4 <= n; i += 4) out->push_back(Le32(bytes + i));
}

// Folds ASCII and Latin-1 letters only; other units compare as they stand. 0xF7 is the division
// sign, which has no capital, and the capital of 0xFF lies outside Latin-1, at 0x178.
constexpr char16_t UpperUnit(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c == 0xFF) return 0x178;
  return c;
}

EntryType TypeFromByte(uint8_t b) {
  switch (b) {
    case 1: return EntryType::kStorage;
    case 2: return EntryType::kStream;
    case 5: return EntryType::kRoot;
    default: return EntryType::kEmpty;  // unused, or kinds that hold no data for us
  }
}

bool IsChildType(EntryType t) { return t == EntryType::kStorage || t == EntryType::kStream; }

void SetError(std::string* error, const char* what) {
  if (error != nullptr) *error = what;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Length decides before any character does, so "Z" sorts before "AB". BuildTree sorts with this
// order and FindChild searches with it, so both must keep using the same function.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t ua = UpperUnit(a[i]);
    const char16_t ub = UpperUnit(b[i]);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return 0;
}

// Each byte becomes one unit of the same value; UTF-8 is not decoded. The step through unsigned
// char keeps bytes from 0x80 up from being sign-extended to 0xFFxx.
std::u16string WidenName(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (char c : name) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Gives UTF-8 with control characters spelled out: a unit of value 5 becomes the four characters
// \x05. A surrogate without its partner becomes U+FFFD, so the result is always well-formed.
std::string DisplayName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c < 0x20) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
               name[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                     (static_cast<uint32_t>(name[i + 1]) - 0xDC00),
                 &out);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(0xFFFD, &out);
    } else {
      AppendUtf8(c, &out);
    }
  }
  return out;
}

// One directory slot; its index in entries_ is the id used throughout. The left, right and child
// links are such indexes too, taken unchecked from the file, so they need a range test before use.
struct CompoundFile::Entry {
  std::u16string name;
  EntryType type = EntryType::kEmpty;
  uint32_t left = kFreeSector;
  uint32_t right = kFreeSector;
  uint32_t child = kFreeSector;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
  int parent = -1;  // set when the entry is placed in the tree
  std::vector<int> children;
};

size_t Stream::Read(uint64_t offset, void* buf, size_t n) const {
  return file_->ReadChain(chain_, offset, buf, n);
}

CompoundFile::CompoundFile(std::shared_ptr<ByteSource> source) : source_(std::move(source)) {}

CompoundFile::~CompoundFile() = default;

std::shared_ptr<CompoundFile> CompoundFile::Open(std::shared_ptr<ByteSource> source,
                                                 std::string* error) {
  if (!source) {
    SetError(error, "no data");
    return nullptr;
  }
  // The object must be owned by a shared_ptr, since OpenStream calls shared_from_this.
  std::shared_ptr<CompoundFile> file(new CompoundFile(std::move(source)));
  if (!file->Load(error)) return nullptr;
  return file;
}

bool CompoundFile::Load(std::string* error) {
  file_size_ = source_->Size();
  header_.assign(kHeaderSize, 0);
  size_t got = 0;
  if (!source_->ReadAt(0, header_.data(), kHeaderSize, &got)) {
    SetError(error, "read error");
    return false;
  }
  // The signature is tested before the length, so a short file of another kind is reported as not
  // a compound file, and only one that starts correctly is called truncated.
  if (got < kSignature.size() || std::memcmp(header_.data(), kSignature.data(), kSignature.size()) != 0) {
    SetError(error, "not a compound file");
    return false;
  }
  if (got < kHeaderSize) {
    SetError(error, "compound file header is truncated");
    return false;
  }
  const uint16_t major = Le16(&header_[kHdrMajorVersion]);
  if (major != 3 && major != 4) {
    SetError(error, "unsupported compound file version");
    return false;
  }
  if (Le16(&header_[kHdrByteOrder]) != 0xFFFE) {
    SetError(error, "bad byte order mark in compound file header");
    return false;
  }
  const uint16_t shift = Le16(&header_[kHdrSectorShift]);
  if (shift != 9 && shift != 12) {
    SetError(error, "unsupported sector size in compound file header");
    return false;
  }
  if (Le16(&header_[kHdrMiniSectorShift]) != 6) {
    SetError(error, "unsupported mini sector size in compound file header");
    return false;
  }
  version_ = major;
  sector_size_ = 1u << shift;
  // The header takes up one whole sector, and a partial last sector counts. With 512-byte sectors
  // a file of 1300 bytes has 788 after the header, hence two sectors, the second holding 276
  // bytes.
  const uint64_t after_header = file_size_ > sector_size_ ? file_size_ - sector_size_ : 0;
  sector_count_ = static_cast<uint32_t>(std::min<uint64_t>(
      (after_header + sector_size_ - 1) / sector_size_, uint64_t{kMaxRegularSector} + 1));
  LoadFat();
  if (!LoadDirectory(error)) return false;
  LoadMiniFat();
  BuildTree();
  return true;
}

// The FAT is the concatenation of the sectors the DIFAT lists: 109 numbers in the
// header, then DIFAT sectors, each ending with the number of the next. A listed
// sector that is missing reads as free entries, so chains through it end there.
void CompoundFile::LoadFat() {
  const uint32_t per_sector = sector_size_ / 4;
  // The count in the header is capped by the sectors the file has, so a damaged header cannot ask
  // for an endless table.
  const uint64_t wanted = std::min<uint64_t>(Le32(&header_[kHdrFatSectors]), sector_count_);
  std::vector<uint32_t> fat_sectors;
  for (size_t i = 0; i < std::min<uint64_t>(wanted, kHeaderDifatEntries); ++i) {
    fat_sectors.push_back(Le32(&header_[kHdrDifat + 4 * i]));
  }
  std::vector<uint8_t> buf(sector_size_);
  if (wanted > kHeaderDifatEntries) {
    // Marks the DIFAT sectors already read, so that a list that loops back ends.
    std::vector<bool> seen(sector_count_);
    uint32_t s = Le32(&header_[kHdrDifatStart]);
    while (fat_sectors.size() < wanted && s < sector_count_ && !seen[s]) {
      seen[s] = true;
      size_t got = 0;
      if (!source_->ReadAt(SectorOffset(s), buf.data(), buf.size(), &got) || got < buf.size()) break;
      // The last slot is the link to the next sector: 512 bytes hold 127 FAT sector numbers and
      // one link.
      for (uint32_t j = 0; j + 1 < per_sector && fat_sectors.size() < wanted; ++j) {
        fat_sectors.push_back(Le32(&buf[4 * j]));
      }
      s = Le32(&buf[4 * (per_sector - 1)]);
    }
  }
  fat_.clear();
  fat_.reserve(std::min<uint64_t>(uint64_t{per_sector} * fat_sectors.size(), sector_count_));
  for (uint32_t fs : fat_sectors) {
    if (fat_.size() >= sector_count_) break;  // entries for sectors beyond the file
    size_t got = 0;
    const size_t before = fat_.size();
    if (fs < sector_count_ && source_->ReadAt(SectorOffset(fs), buf.data(), buf.size(), &got)) {
      DecodeTable(buf.data(), got, &fat_);
    }
    // An entry's place in the table is its sector number, so each listed sector must fill its full
    // share even when it is missing or read short. Otherwise all later entries would shift to the
    // wrong sectors.
    fat_.resize(before + per_sector, kFreeSector);
  }
  if (fat_.size() > sector_count_) fat_.resize(sector_count_);
}

bool CompoundFile::LoadDirectory(std::string* error) {
  const Chain chain = ResolveFat(Le32(&header_[kHdrDirStart]), kWholeChain);
  std::vector<uint8_t> bytes(static_cast<size_t>(chain.size));
  // Shrinks to the bytes that arrived, so entries after a failed read are dropped instead of being
  // taken as zeros.
  bytes.resize(ReadChain(chain, 0, bytes.data(), bytes.size()));
  // Ids are ints, so the count must fit one.
  const size_t count = std::min<size_t>(bytes.size() / kDirEntrySize, INT_MAX);
  if (count == 0) {
    SetError(error, "compound file directory cannot be read");
    return false;
  }
  entries_.assign(count, Entry{});
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[i * kDirEntrySize];
    Entry& e = entries_[i];
    // The stored length is in bytes and includes the terminating zero: "Root Entry" has length 22,
    // hence 11 units, and the loop stops at the zero. The cap keeps a false length from running on
    // into the other fields.
    const size_t units = std::min<size_t>(Le16(p + kDirNameLength) / 2, kMaxNameUnits + 1);
    for (size_t u = 0; u < units; ++u) {
      const char16_t c = static_cast<char16_t>(Le16(p + 2 * u));
      if (c == 0) break;
      e.name.push_back(c);
    }
    e.type = TypeFromByte(p[kDirType]);
    e.left = Le32(p + kDirLeft);
    e.right = Le32(p + kDirRight);
    e.child = Le32(p + kDirChild);
    e.start = Le32(p + kDirStart);
    // Version 3 keeps only 32 bits of a size; the high half may hold anything.
    e.size = version_ == 3 ? Le32(p + kDirSize) : Le64(p + kDirSize);
  }
  // The mini stream and the tree both start from this entry, so nothing can be loaded without it.
  if (entries_[kRootId].type != EntryType::kRoot) {
    SetError(error, "compound file has no root entry");
    return false;
  }
  return true;
}

// The mini stream is the root entry's chain; the MiniFAT has an entry per 64 bytes of it.
void CompoundFile::LoadMiniFat() {
  const Entry& root = entries_[kRootId];
  // Must be set before any small stream is opened, as ResolveMini takes its limits from this chain
  // and ReadChain reads through it.
  mini_stream_ = ResolveFat(root.start, root.size);
  minifat_ = ReadTable(ResolveFat(Le32(&header_[kHdrMiniFatStart]), kWholeChain));
  const uint64_t mini_sectors = (mini_stream_.size + kMiniSectorSize - 1) / kMiniSectorSize;
  if (minifat_.size() > mini_sectors) minifat_.resize(static_cast<size_t>(mini_sectors));
}

// Each storage's children form a binary tree through the left and right links. The
// walk visits every entry at most once, so links that loop or share a subtree are
// dropped where they meet an entry already visited. Entries of other kinds are passed
// through but not listed. Storages nested deeper than kMaxDepth keep no children, which
// bounds the length of paths. Children are then kept sorted in the format's order,
// which lets a lookup succeed even in a badly ordered tree.
void CompoundFile::BuildTree() {
  std::vector<bool> visited(entries_.size());
  // Keeps a link back to the root from listing it as a child.
  visited[kRootId] = true;
  struct Pending {
    int id;
    int depth;
  };
  // Explicit stacks replace recursion, so a long or hostile chain of links cannot exhaust the call
  // stack.
  std::vector<Pending> storages{{kRootId, 0}};
  std::vector<int> path;
  // Follows left links and stacks each entry met. The caller pops one, lists it, then descends
  // from its right link, which yields tree order: B with left A and right C gives A, B, C. The
  // range test also ends the walk at the free marker.
  const auto descend = [&](uint32_t link) {
    for (; link < entries_.size() && !visited[link]; link = entries_[link].left) {
      visited[link] = true;
      path.push_back(static_cast<int>(link));
    }
  };
  while (!storages.empty()) {
    const auto [sid, depth] = storages.back();
    storages.pop_back();
    if (depth >= kMaxDepth) continue;
    // The reference stays valid during the walk because entries_ is not resized here.
    std::vector<int>& kids = entries_[static_cast<size_t>(sid)].children;
    descend(entries_[static_cast<size_t>(sid)].child);
    while (!path.empty()) {
      const int id = path.back();
      path.pop_back();
      Entry& e = entries_[static_cast<size_t>(id)];
      if (IsChildType(e.type)) {
        e.parent = sid;
        kids.push_back(id);
        if (e.type == EntryType::kStorage) storages.push_back({id, depth + 1});
      }
      descend(e.right);
    }
    // Among names that compare equal the stable sort keeps tree order, and FindChild then returns
    // the first of them.
    std::stable_sort(kids.begin(), kids.end(), [this](int a, int b) {
      return CompareNames(entries_[static_cast<size_t>(a)].name,
                          entries_[static_cast<size_t>(b)].name) < 0;
    });
  }
}

// Only entries placed in the tree count: the root and every listed child.
bool CompoundFile::ValidId(int id) const {
  return id >= 0 && static_cast<size_t>(id) < entries_.size() &&
         (id == kRootId || entries_[static_cast<size_t>(id)].parent >= 0);
}

// An id out of range or outside the tree reads as kEmpty. The storage and stream tests rest on
// this, so they and the lookups built on them accept any int.
EntryType CompoundFile::Type(int id) const {
  return ValidId(id) ? entries_[static_cast<size_t>(id)].type : EntryType::kEmpty;
}

bool CompoundFile::IsStorage(int id) const {
  const EntryType t = Type(id);
  return t == EntryType::kStorage || t == EntryType::kRoot;
}

bool CompoundFile::IsStream(int id) const { return Type(id) == EntryType::kStream; }

int CompoundFile::Parent(int id) const {
  return ValidId(id) ? entries_[static_cast<size_t>(id)].parent : -1;
}

std::u16string_view CompoundFile::Name(int id) const {
  if (!ValidId(id)) return {};
  return entries_[static_cast<size_t>(id)].name;
}

// Returns a reference, so the empty answer needs a list that outlives the call.
const std::vector<int>& CompoundFile::Children(int storage_id) const {
  static const std::vector<int> kNone;
  return IsStorage(storage_id) ? entries_[static_cast<size_t>(storage_id)].children : kNone;
}

// A binary search that relies on BuildTree's sorting. Case is ignored as in CompareNames, and the
// result is -1 when there is no match or the id is not a storage.
int CompoundFile::FindChild(int storage_id, std::u16string_view name) const {
  const std::vector<int>& kids = Children(storage_id);
  const auto it = std::lower_bound(kids.begin(), kids.end(), name, [this](int id, std::u16string_view n) {
    return CompareNames(entries_[static_cast<size_t>(id)].name, n) < 0;
  });
  if (it == kids.end() || CompareNames(entries_[static_cast<size_t>(*it)].name, name) != 0) return -1;
  return *it;
}

int CompoundFile::FindChild(int storage_id, std::string_view name) const {
  // The widened copy lives until the call returns, which is long enough because only an id comes
  // back.
  return FindChild(storage_id, std::u16string_view(WidenName(name)));
}

// Empty parts are skipped, so "/a//b" means "a/b" and an empty path gives the root. Parts match
// stored names, not the DisplayName form: a leading control character must be given as that byte,
// not as \x05.
int CompoundFile::FindPath(std::string_view path, char separator) const {
  int id = kRootId;
  while (!path.empty()) {
    const size_t cut = path.find(separator);
    const std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (part.empty()) continue;
    id = FindChild(id, part);
    if (id < 0) return -1;
  }
  return id;
}

// This is the size the directory declares; a stream whose chain is cut short yields fewer bytes.
uint64_t CompoundFile::StreamSize(int id) const {
  return IsStream(id) ? entries_[static_cast<size_t>(id)].size : 0;
}

// Resolves the chain once, so later reads do not walk the tables again. The stream shares
// ownership of the file, which therefore lives as long as any stream opened from it.
std::shared_ptr<Stream> CompoundFile::OpenStream(int id) const {
  if (!IsStream(id)) return nullptr;
  const Entry& e = entries_[static_cast<size_t>(id)];
  Chain chain = e.size < kMiniStreamCutoff ? ResolveMini(e.start, e.size) : ResolveFat(e.start, e.size);
  return std::make_shared<Stream>(shared_from_this(), id, std::move(chain));
}

// Resolves the chain anew on each call; for repeated reads, keep the Stream from OpenStream
// instead.
size_t CompoundFile::ReadStream(int id, uint64_t offset, void* buf, size_t n) const {
  const std::shared_ptr<Stream> stream = OpenStream(id);
  return stream ? stream->Read(offset, buf, n) : 0;
}

// Walks the tree depth first, so a storage comes before its contents. The root is listed first,
// with depth 0 and an empty path.
std::vector<ListEntry> CompoundFile::List() const {
  std::vector<ListEntry> out;
  struct Pending {
    int id;
    int depth;
    std::string path;
  };
  std::vector<Pending> todo{{kRootId, 0, std::string()}};
  while (!todo.empty()) {
    Pending p = std::move(todo.back());
    todo.pop_back();
    const Entry& e = entries_[static_cast<size_t>(p.id)];
    const auto& kids = e.children;
    // Pushed in reverse, so that they come off the stack in sorted order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      const std::string name = DisplayName(entries_[static_cast<size_t>(*it)].name);
      todo.push_back({*it, p.depth + 1, p.path.empty() ? name : p.path + "/" + name});
    }
    out.push_back({p.id, p.depth, e.type, e.name, std::move(p.path),
                   e.type == EntryType::kStream ? e.size : 0});
  }
  return out;
}

// Collects the sectors of a chain until the declared size is covered, the chain ends, or it
// returns to a sector already seen. The chain's size is what the file can really supply, never
// above the declared size.
Chain CompoundFile::ResolveFat(uint32_t start, uint64_t declared) const {
  Chain chain;
  chain.unit = sector_size_;
  chain.declared = declared;
  // Rounds up without adding first, since kWholeChain plus anything would wrap to a tiny number.
  // 1000 bytes in 512-byte sectors need 1 + 1 = 2.
  const uint64_t need = declared / sector_size_ + (declared % sector_size_ != 0 ? 1 : 0);
  std::vector<bool> seen;
  uint64_t capacity = 0;
  for (uint32_t s = start; chain.sectors.size() < need && s < sector_count_;) {
    // Allocated only once there is a sector to mark, so an empty stream costs nothing.
    if (seen.empty()) seen.resize(sector_count_);
    if (seen[s]) break;
    seen[s] = true;
    chain.sectors.push_back(s);
    // s is below sector_count_, so its offset lies inside the file and the subtraction cannot go
    // below zero.
    const uint64_t avail = std::min<uint64_t>(sector_size_, file_size_ - SectorOffset(s));
    capacity += avail;
    if (avail < sector_size_) break;  // the file ends inside this sector
    // A table shorter than the file ends the chain after this sector.
    s = s < fat_.size() ? fat_[s] : kEndOfChain;
  }
  chain.size = std::min(declared, capacity);
  return chain;
}

Chain CompoundFile::ResolveMini(uint32_t start, uint64_t declared) const {
  Chain chain;
  chain.unit = kMiniSectorSize;
  chain.mini = true;
  chain.declared = declared;
  // Adding first cannot wrap here, because OpenStream sends only sizes below the cutoff this way.
  const uint64_t need = (declared + kMiniSectorSize - 1) / kMiniSectorSize;
  const uint64_t count = (mini_stream_.size + kMiniSectorSize - 1) / kMiniSectorSize;
  std::vector<bool> seen;
  uint64_t capacity = 0;
  for (uint32_t s = start; chain.sectors.size() < need && s < count;) {
    if (seen.empty()) seen.resize(static_cast<size_t>(count));
    if (seen[s]) break;
    seen[s] = true;
    chain.sectors.push_back(s);
    // The last mini sector may be partial: in a mini stream of 100 bytes, mini sector 1 supplies
    // 36.
    const uint64_t avail = std::min<uint64_t>(kMiniSectorSize, mini_stream_.size - uint64_t{s} * kMiniSectorSize);
    capacity += avail;
    if (avail < kMiniSectorSize) break;
    s = s < minifat_.size() ? minifat_[s] : kEndOfChain;
  }
  chain.size = std::min(declared, capacity);
  return chain;
}

// Returns the number of bytes read, which is short at the chain's end or on a failure. Take
// sectors 5, 6, 9 of 512 bytes and a read of 900 bytes at offset 600: it starts 88 bytes into
// sector 6 and takes 424, then takes the other 476 from sector 9. A read from offset 0 would fetch
// sectors 5 and 6 together.
size_t CompoundFile::ReadChain(const Chain& chain, uint64_t offset, void* buf, size_t n) const {
  if (offset >= chain.size || n == 0) return 0;
  const size_t total = static_cast<size_t>(std::min<uint64_t>(n, chain.size - offset));
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < total) {
    const uint64_t pos = offset + done;
    const size_t first = static_cast<size_t>(pos / chain.unit);
    const uint64_t within = pos % chain.unit;
    // Sectors that follow one another in the file are read in one go.
    size_t last = first;
    uint64_t run = chain.unit - within;
    while (run < total - done && last + 1 < chain.sectors.size() &&
           chain.sectors[last + 1] == chain.sectors[last] + 1) {
      ++last;
      run += chain.unit;
    }
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(run, total - done));
    size_t got = 0;
    if (chain.mini) {
      // The mini stream is itself an ordinary FAT chain, so this goes one level deep. Neighbouring
      // mini sectors may lie in scattered file sectors, and the inner call splits the piece where
      // needed.
      got = ReadChain(mini_stream_, uint64_t{chain.sectors[first]} * kMiniSectorSize + within,
                      out + done, piece);
    } else if (!source_->ReadAt(SectorOffset(chain.sectors[first]) + within, out + done, piece, &got)) {
      // Bytes that arrived before the failure still count, but never more than were asked for.
      got = std::min(got, piece);
      done += got;
      break;
    }
    done += got;
    // Stopping at a short piece keeps the result contiguous: the first done bytes of the buffer
    // are filled without a gap.
    if (got < piece) break;
  }
  return done;
}

// A table cut short gives fewer entries, and ResolveMini treats a missing entry as the end of the
// chain.
std::vector<uint32_t> CompoundFile::ReadTable(const Chain& chain) const {
  std::vector<uint8_t> bytes(static_cast<size_t>(chain.size));
  bytes.resize(ReadChain(chain, 0, bytes.data(), bytes.size()));
  std::vector<uint32_t> table;
  table.reserve(bytes.size() / 4);
  DecodeTable(bytes.data(), bytes.size(), &table);
  return table;
}

}  // namespace sf::cfb
