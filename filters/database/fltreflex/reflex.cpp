// Reflex 2.0 databases: one database section; the field definitions, the
// column widths and a chain of data blocks found by block id; records are
// fixed-size slots stored from each data block's end backwards.
//
// The file (little-endian words) is a header and blocks of 2^n KB, each
// made of 1024-byte pages; the first 6 bytes of every page after a block's
// first are a page header that the definitions and names skip:
//
//   header  14 first data block id, 26 definition block id,
//           30 column-width block id
//   block   +1 size exponent n (1 KB when n <= 0; above 16 no block),
//           +2 block id
//   data    +4 record count, +14 next data block id (0 = last);
//           record i (from 1) in the slot of S bytes ending at
//           end - (i - 1) x S, its values 8 bytes in, in field order
//   definitions  +13 field count, from +19 one definition after another:
//           +0 length, +3 name length L, +5 the name, +L+7 the type,
//           +L+12 format code, +L+13 format flags, +L+14 display width,
//           +L+15 alignment code
//   column widths  from +16 items of kind and length; kind 770 items are
//           10 bytes: +4 a field number, +8 its display width
//   memo    +6 text length, the text at +8
//
// Place of a read (the SaveData), and who moves it:
//
//   recordsDelivered  records delivered so far
//   blockIndex        the entry of the block table being read
//   recordInBlock     the last record delivered from that entry (0 before
//                     its first); Advance() passes empty entries and moves
//                     on past an entry's last record
//   key               the key of the last record delivered
//
//   opened (blocks collected) --Section--> field descriptions, date base
//          --Read: ReadRecord per record--> SO_BREAK_EOF (the read gives 0)
//
// A record's key is its number within its block in the low and the block
// table entry in the high 16 bits: a direct ReadRecord with it reads that
// record again; a key naming no record gives every field empty.
#include <algorithm>
#include <cstring>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"

namespace {

constexpr uint16_t kReflex = 1209;
constexpr uint32_t kDateBase = 2415020;
constexpr uint32_t kFirstBlock = 2048;
constexpr uint32_t kPage = 1024;
constexpr uint32_t kPageHeader = 6;
constexpr int kMaxExponent = 16;
constexpr size_t kMaxBlocks = 100;
constexpr size_t kMaxFields = 250;
constexpr uint32_t kMaxSlot = 1024;
constexpr size_t kNameChars = 39;
constexpr size_t kInlineChars = 11;
constexpr uint16_t kWidthItem = 770;
constexpr size_t kMemoCache = 64;

enum FieldType : uint8_t {
  kNone = 0,
  kTextRef = 1,
  kNumber = 2,
  kDate = 3,
  kInteger = 18,
  kText = 33,
};

constexpr uint32_t BytesOf(uint8_t type) {
  switch (type) {
    case kNone: return 0;
    case kNumber: return 8;
    case kText: return 14;
    default: return 2;
  }
}

#pragma pack(push, 1)
struct ReflexSave {
  int32_t position;
  uint16_t recordsDelivered;
  uint16_t recordInBlock;
  uint16_t blockIndex;
  int32_t key;
};
#pragma pack(pop)
static_assert(sizeof(ReflexSave) == 14);

struct Block {
  uint32_t start = 0;
  uint32_t end = 0;
};

struct DataBlock {
  Block block;
  uint16_t id = 0;
  uint16_t first = 1;   // the first record whose slot lies in the file
  uint16_t last = 0;    // the last record (the count, bounded by the block)
};

struct FieldDef {
  uint32_t at = 0;         // the definition's first byte
  uint32_t pageEnd = 0;    // the end of the page it starts in
  uint16_t nameLength = 0;
  uint8_t type = kNone;
  uint8_t format = 0;
  uint8_t flags = 0;
  uint8_t width = 0;
  uint8_t align = 0;
};

struct MemoEntry {
  uint16_t id = 0;
  bool known = false;
  bool found = false;
  Block block;
};

struct ReflexState {
  sf::db::RecordFlags flags;
  uint32_t fileSize = 0;
  uint16_t fieldCount = 0;
  uint32_t slot = 8;
  DataBlock blocks[kMaxBlocks];
  uint16_t used = 0;
  FieldDef fields[kMaxFields];
  uint8_t record[kMaxSlot] = {};
  MemoEntry memos[kMemoCache];
};

using Doc = sf::Doc<ReflexSave, ReflexState>;

class Reader {
 public:
  Reader(sf::FilterStream* s, uint32_t fileSize) : s_(s), fileSize_(fileSize) {}

  uint16_t Word(uint64_t at) const {
    sf::db::SeekTo(s_, at);
    return sf::GetInstanceWordLittleEndian(s_);
  }
  int Byte(uint64_t at) const {
    sf::db::SeekTo(s_, at);
    return sf::FilterStreamGetByte(s_);
  }
  uint8_t ByteOr0(uint64_t at) const {
    const int c = Byte(at);
    return static_cast<uint8_t>(c < 0 ? 0 : c);
  }
  void Bytes(uint64_t at, void* to, size_t n) const {
    sf::db::SeekTo(s_, at);
    sf::db::ReadStreamBytes(s_, to, n, 0xFF);
  }

  // The block with this id, walking block by block from `from`; false at
  // the end of the file or at a size exponent above 16.
  bool Find(uint16_t id, uint64_t from, Block& found) const {
    for (uint64_t at = from; at + 4 <= fileSize_;) {
      const auto exponent = static_cast<int8_t>(ByteOr0(at + 1));
      if (exponent > kMaxExponent) return false;
      const uint64_t size = uint64_t{kPage} << std::max<int>(exponent, 0);
      if (Word(at + 2) == id) {
        found.start = static_cast<uint32_t>(at);
        found.end = static_cast<uint32_t>(std::min<uint64_t>(at + size, 0xFFFFFFFFu));
        return true;
      }
      at += size;
    }
    return false;
  }

  uint32_t fileSize() const { return fileSize_; }

 private:
  sf::FilterStream* s_;
  uint32_t fileSize_;
};

// ---- open: definitions, column widths, data blocks ----

void ReadDefinitions(const Reader& r, ReflexState& st, const Block& b) {
  const uint16_t count = std::min<uint16_t>(r.Word(b.start + 13u), kMaxFields);
  uint64_t at = b.start + 19u;
  uint64_t limit = b.start + uint64_t{kPage};
  st.slot = 8;
  st.fieldCount = 0;
  for (uint16_t i = 0; i < count && at < r.fileSize(); ++i) {
    FieldDef& f = st.fields[st.fieldCount++];
    const uint16_t length = r.Word(at);
    f.nameLength = r.ByteOr0(at + 3);
    f.at = static_cast<uint32_t>(at);
    f.pageEnd = static_cast<uint32_t>(limit);
    uint64_t typeAt = at + f.nameLength + 7u;
    if (typeAt >= limit) {
      limit += kPage;
      typeAt += kPageHeader;
      at += kPageHeader;
    }
    f.type = r.ByteOr0(typeAt);
    f.format = r.ByteOr0(typeAt + 5);
    f.flags = r.ByteOr0(typeAt + 6);
    f.width = r.ByteOr0(typeAt + 7);
    f.align = r.ByteOr0(typeAt + 8);
    st.slot += BytesOf(f.type);
    at += length;
    if (at >= limit) {
      limit += kPage;
      at += kPageHeader;
    }
  }
}

// The column widths: items passed over up to the first of kind 770, then
// each kind-770 item gives its field's width. The walk stops at the block's
// end, the file's end, an item of length 0 and an item of another kind.
void ReadWidths(const Reader& r, ReflexState& st, const Block& b) {
  const uint64_t end = std::min<uint64_t>(b.end, r.fileSize());
  uint64_t at = b.start + 16u;
  uint64_t limit = b.start + uint64_t{kPage};
  for (;;) {
    if (at + 4 > end) return;
    const uint16_t kind = r.Word(at);
    if (kind == kWidthItem) break;
    if (kind == 0) return;
    const uint16_t length = r.Word(at + 2);
    if (length == 0) return;
    at += length;
    if (at >= limit) {
      limit += kPage;
      at += kPageHeader;
    }
  }
  while (at + 10 <= end && r.Word(at) == kWidthItem) {
    const uint8_t field = r.ByteOr0(at + 4);
    if (field < st.fieldCount) st.fields[field].width = r.ByteOr0(at + 8);
    at += 10;
    if (limit < at + 10) {
      at = limit + 16;
      limit += kPage;
    }
  }
}

// The chain of data blocks, at most 100, ending at an id of 0, a block not
// found or an id met before. Each block's records are those whose slots
// lie within the block and within the file.
void CollectBlocks(const Reader& r, ReflexState& st, uint16_t firstId) {
  st.used = 0;
  for (uint16_t id = firstId; id != 0 && st.used < kMaxBlocks;) {
    for (uint16_t k = 0; k < st.used; ++k) {
      if (st.blocks[k].id == id) return;
    }
    Block b;
    if (!r.Find(id, kFirstBlock, b)) return;
    DataBlock& d = st.blocks[st.used++];
    d.block = b;
    d.id = id;
    const uint32_t count = r.Word(b.start + 4u);
    const uint32_t size = b.end - b.start;
    const uint32_t fits = st.slot <= kMaxSlot ? size / st.slot : 0;
    d.last = static_cast<uint16_t>(std::min(count, fits));
    // Record i ends at end - (i - 1) x S; those ending past the file are not there.
    d.first = 1;
    if (b.end > r.fileSize()) {
      const uint32_t over = b.end - r.fileSize();
      d.first = static_cast<uint16_t>(std::min<uint32_t>(1 + (over + st.slot - 1) / st.slot, 0xFFFF));
    }
    id = r.Word(b.start + 14u);
  }
}

// ---- the section: field descriptions ----

SoNumberFormat FormatOf(const FieldDef& f) {
  SoNumberFormat n{};
  n.align = f.align == 2 ? static_cast<uint16_t>(SO_CELLALIGN_CENTER)
            : f.align == 3 ? static_cast<uint16_t>(SO_CELLALIGN_RIGHT)
                           : static_cast<uint16_t>(SO_CELLALIGN_LEFT);
  switch (f.type) {
    case kTextRef:
    case kText: n.storage = SO_STORAGE_LONGTEXT; break;
    case kNumber:
      n.storage = SO_STORAGE_DOUBLE;
      n.display = SO_DISPLAY_GENERAL;
      n.decimals = f.flags;
      switch (f.format) {
        case 0x21:
        case 0x26: n.decimals = 1; break;
        case 0x22: n.display = SO_DISPLAY_SCIENTIFIC; break;
        case 0x23:
          n.display = SO_DISPLAY_CURRENCY;
          n.flags = SO_FMTFLAG_THOUSANDS;
          break;
        case 0x25: n.flags = SO_FMTFLAG_THOUSANDS; break;
        default: break;
      }
      break;
    case kDate: {
      n.storage = SO_STORAGE_LONG;
      n.display = SO_DISPLAY_DATE;
      uint32_t flags = (f.flags & 1) != 0 ? 0x200000 : 0;
      const bool bit1 = (f.flags & 2) != 0, bit2 = (f.flags & 4) != 0;
      if (f.format == '1') {
        n.decimals = 0x688;
        flags |= 0x100 | (bit1 ? 0x4000 : 0) | (bit2 ? 0x10000 : 0);
      } else if (f.format == '2') {
        n.decimals = 0x650;
        flags |= 0x200 | (bit1 ? 0x2000 : 0) | (bit2 ? 0x10000 : 0);
      } else {
        n.decimals = 0x688;
        flags |= 0x800 | (bit1 ? 0x1000 : 0) | (bit2 ? 0x8000 : 0);
      }
      n.flags = flags;
      break;
    }
    case kInteger:
      n.storage = SO_STORAGE_LONG;
      n.display = SO_DISPLAY_GENERAL;
      break;
    default: n.storage = SO_STORAGE_ERROR; break;
  }
  return n;
}

// A field's name: at most 39 characters from +5, passing over the page
// header where the name runs into the next page.
void NameOf(const Reader& r, const FieldDef& f, char* name) {
  const size_t n = std::min<size_t>(f.nameLength, kNameChars);
  uint64_t at = f.at + 5u;
  for (size_t i = 0; i < n; ++i, ++at) {
    if (at == f.pageEnd) at += kPageHeader;
    const int c = r.Byte(at);
    name[i] = static_cast<char>(c < 0 ? 0 : c);
  }
  name[n] = '\0';
}

class Database {
 public:
  explicit Database(Doc& d) : d_(d), st_(d.state), r_(d.fs(), d.state.fileSize) {}

  void DescribeFields() {
    d_.out.BeginFields();
    for (uint16_t j = 0; j < st_.fieldCount; ++j) {
      const FieldDef& f = st_.fields[j];
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      info.width = f.width;
      NameOf(r_, f, info.name);
      info.format = FormatOf(f);
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
  }

  // ---- records ----

  // Moves the place past empty entries and past an entry's last record;
  // true while a record remains.
  bool Advance() {
    ReflexSave& sv = d_.save;
    while (sv.blockIndex < st_.used) {
      const DataBlock& b = st_.blocks[sv.blockIndex];
      if (sv.recordInBlock + 1u < b.first) sv.recordInBlock = static_cast<uint16_t>(b.first - 1);
      if (sv.recordInBlock < b.last) return true;
      ++sv.blockIndex;
      sv.recordInBlock = 0;
    }
    return false;
  }

  bool More() { return Advance(); }
  uint32_t NextKey() const {
    return uint32_t{d_.save.blockIndex} << 16 | static_cast<uint16_t>(d_.save.recordInBlock + 1);
  }
  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() {}
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 0}; }

  int16_t ReadRecord(uint32_t key) {
    const auto record = static_cast<uint16_t>(key & 0xFFFF);
    const auto index = static_cast<uint16_t>(key >> 16);
    const bool present = index < st_.used && record >= st_.blocks[index].first && record <= st_.blocks[index].last;
    if (st_.flags.reading != 0) {
      Deliver(present, index, record);
      d_.save.blockIndex = index;
      d_.save.recordInBlock = record;
      d_.save.key = static_cast<int32_t>(key);
      ++d_.save.recordsDelivered;
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    // A direct read leaves the sequential read's buffer and place as they were.
    const sf::KeptStreamBuffer kept(d_.fs());
    Deliver(present, index, record);
    kept.Restore();
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

 private:
  void Deliver(bool present, uint16_t index, uint16_t record) {
    if (!present) {
      for (uint16_t j = 0; j < st_.fieldCount; ++j) EmitEmpty(st_.fields[j]);
      return;
    }
    const Block& b = st_.blocks[index].block;
    const uint32_t values = st_.slot - 8;
    r_.Bytes(uint64_t{b.end} - uint64_t{record} * st_.slot + 8, st_.record, values);
    uint32_t at = 0;
    for (uint16_t j = 0; j < st_.fieldCount; ++j) {
      const FieldDef& f = st_.fields[j];
      EmitValue(f, b, st_.record + at);
      at += BytesOf(f.type);
    }
  }

  void EmitEmpty(const FieldDef& f) {
    if (f.type == kTextRef || f.type == kText) {
      d_.out.EmitFieldText(nullptr, 0, 0);
    } else {
      d_.out.EmitField(nullptr);
    }
  }

  void EmitValue(const FieldDef& f, const Block& b, const uint8_t* v) {
    switch (f.type) {
      case kTextRef: EmitTextRef(b, static_cast<int16_t>(sf::GetWordAt(v))); return;
      case kNumber: {
        const bool empty = (v[6] & 0xF0) == 0xF0 && v[7] == 0x7F;
        double value;
        std::memcpy(&value, v, sizeof value);
        d_.out.EmitField(empty ? nullptr : &value);
        return;
      }
      case kDate: {
        const uint32_t day = sf::GetWordAt(v);
        d_.out.EmitField(day == 0 ? nullptr : &day);
        return;
      }
      case kInteger: {
        const uint16_t word = sf::GetWordAt(v);
        const int32_t value = static_cast<int16_t>(word);
        d_.out.EmitField(word == 0x8000 ? nullptr : &value);
        return;
      }
      case kText: {
        const uint16_t id = sf::GetWordAt(v);
        if (id == 1) {
          size_t n = 0;
          while (n < kInlineChars && v[3 + n] != 0) ++n;
          d_.out.EmitFieldText(n == 0 ? nullptr : v + 3, static_cast<uint16_t>(n), 0);
        } else {
          EmitMemo(id);
        }
        return;
      }
      default: d_.out.EmitField(nullptr); return;
    }
  }

  // A text held in the data block at `offset`: a length byte and its
  // characters. Offsets 0 and 1, and one outside the block, are empty.
  void EmitTextRef(const Block& b, int16_t offset) {
    const int64_t at = int64_t{b.start} + offset;
    if (offset == 0 || offset == 1 || at < b.start || at >= b.end) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    const int n = r_.Byte(static_cast<uint64_t>(at));
    uint8_t chars[255];
    const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
    r_.Bytes(static_cast<uint64_t>(at) + 1, chars, count);
    sf::db::EmitLongText(d_.out, chars, count);
  }

  // A memo block, looked for from id x 512: its text in pieces of 128, a
  // last character below blank dropped from each piece's count. The text
  // is bounded by its block and the file; a memo not found is empty.
  void EmitMemo(uint16_t id) {
    Block b;
    if (!FindMemo(id, b)) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    const uint64_t end = std::min<uint64_t>(b.end, r_.fileSize());
    const uint64_t from = uint64_t{b.start} + 8;
    uint32_t left = r_.Word(b.start + 6u);
    left = static_cast<uint32_t>(std::min<uint64_t>(left, end > from ? end - from : 0));
    if (left == 0) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    uint8_t piece[sf::db::kTextChunk];
    bool first = true;
    for (uint64_t at = from; left > 0; first = false) {
      const uint32_t n = std::min<uint32_t>(left, sf::db::kTextChunk);
      r_.Bytes(at, piece, n);
      at += n;
      left -= n;
      const uint16_t count = static_cast<uint16_t>(piece[n - 1] < ' ' ? n - 1 : n);
      const uint16_t more = left > 0 ? 1 : 0;
      if (first) {
        d_.out.EmitFieldText(piece, count, more);
      } else {
        d_.out.EmitFieldTextMore(piece, count, more);
      }
    }
  }

  bool FindMemo(uint16_t id, Block& b) {
    MemoEntry& e = st_.memos[id % kMemoCache];
    if (!e.known || e.id != id) {
      e.id = id;
      e.known = true;
      e.found = r_.Find(id, uint64_t{id} * 512, e.block);
    }
    b = e.block;
    return e.found;
  }

  Doc& d_;
  ReflexState& st_;
  Reader r_;
};

struct ReflexTraits {
  static constexpr uint16_t kSaveDataSize = 14;
  static constexpr uint16_t kPrivateDataSize = 3380;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kReflex, FILECLASS_DATABASE, "Reflex 2.0 Database", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:14:34";
  using SaveData = ReflexSave;
  using SectionData = sf::NoSectionData;
  using State = ReflexState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    ReflexState& st = d.state;
    st = ReflexState{};
    d.save = ReflexSave{};
    sf::FillOpenInfo<ReflexTraits>(info, kReflex, CHARSET_PC);
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    const Reader r(s, st.fileSize);
    const uint16_t firstData = r.Word(14);
    const uint16_t definitions = r.Word(26);
    const uint16_t widths = r.Word(30);
    Block b;
    if (r.Find(definitions, kFirstBlock, b)) ReadDefinitions(r, st, b);
    if (r.Find(widths, kFirstBlock, b)) ReadWidths(r, st, b);
    CollectBlocks(r, st, firstData);
    const uint32_t start = st.used > 0 ? st.blocks[0].block.start : 0;
    sf::db::SeekTo(s, start);
    d.save.position = static_cast<int32_t>(start);
    return 0;
  }

  static int16_t Section(Doc& d) {
    sf::FilterStream* s = d.fs();
    const uint32_t kept = sf::FilterStreamTell(s);
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Database(d).DescribeFields();
    d.out.SetDateBase(kDateBase, 0);
    sf::db::SeekTo(s, kept);
    return 0;
  }

  static int16_t Read(Doc& d) {
    Database db(d);
    return sf::db::RunRecordLoop(d.out, d.state.flags, db);
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Database(d).ReadRecord(key); }
};

}  // namespace

SF_DEFINE_FILTER(ReflexTraits)
