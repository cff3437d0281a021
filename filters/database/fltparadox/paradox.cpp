// Paradox tables of versions 2 to 4: one database section, values in typed
// storages, memo texts from the memo file beside the table.
//
// The table (little-endian words unless said):
//
//   0    record size (not used: records are located by their field sizes)
//   2    header size: the first data block starts there
//   5    block size in kilobytes
//   6    record count (32 bits)
//   33   field count
//   57   version byte: 9 selects the later header layout
//   37   encryption word (92 with version byte 9): any non-zero byte and the
//        table is refused, nothing of it decoded
//   88   type and size byte of each field (120 with version byte 9), then the
//        table name pointer and a pointer per field name; the names lie
//        zero-ended one after another within the header (FieldNamesAt)
//   data blocks: block n (from 1) at header size + (n - 1) x block size; a
//        6-byte head (next block, previous block, offset of the last record
//        from the first), then the records, each its fields one after
//        another, each exactly its size wide
//
// Values are stored big-endian with the sign bit flipped (DecodeShort,
// DecodeDate, DecodeNumber). A memo field (types 12 and 14) keeps the
// beginning of its text in the record and a 10-byte descriptor after it:
// index a at 0, block b at 1, the text's length at 4. The memo file (the
// table's path with its next-to-last letter made 'M') holds at
// 256 b + 5 a + 12 the index entry whose first byte e places the text at
// 256 b + 16 e (type 14: 44 bytes later and 166 bytes shorter).
//
// Place of a read (the SaveData), and who moves it:
//
//   position          the stream position (the frame's default tell and
//                     seek); the next record's first byte between reads
//   recordsDelivered  records delivered, low half; the high half is kept in
//   prevBlock         the word that once held the previous block's number
//   recordPos         the next record's first byte; 0 once the chain has
//                     ended (no next block, or a block past the file's end)
//   lastRecordPos     the last record of the current block
//   nextBlock, nextBlockPos, currentBlock   the chain, as the block heads say
//
//   opened --Section--> field descriptions, the date base
//          --Read: ReadRecord per record; after the current block's last
//            record EnterNextBlock--> ...
//          --the count reached, the chain ended, a record past the end of
//            the file, or as many records as the file can hold--> SO_BREAK_EOF
//
// A record's key is the position of its first byte: a direct ReadRecord
// with it delivers that record again (NamesRecord tells a key that names
// no record, which gives every field empty).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"

namespace {

constexpr uint16_t kParadox3 = 1206;
constexpr uint16_t kParadox35 = 1207;
constexpr uint16_t kParadox4 = 1217;
constexpr size_t kMaxFields = 200;
constexpr size_t kNameChars = 39;
constexpr uint32_t kDateBase = 1721425;
constexpr uint32_t kBlockHead = 6;
constexpr uint32_t kMemoDescriptor = 10;
constexpr uint8_t kLaterHeader = 9;

enum FieldType : uint8_t {
  kAlpha = 1,
  kDate = 2,
  kShort = 3,
  kMoney = 5,
  kNumber = 6,
  kMemo = 12,
  kBinaryBlob = 13,
  kFormattedMemo = 14,
  kOleBlob = 15,
  kGraphicBlob = 16,
};

// The labels of the BLOB fields, 17 characters each.
constexpr char kBlobLabels[3][19] = {"<BLOB Binary>    ", "<BLOB OLE Object>", "<BLOB Graphic>   "};

constexpr bool IsMemo(uint8_t type) { return type == kMemo || type == kFormattedMemo; }

#pragma pack(push, 1)
struct ParadoxSave {
  int32_t position;
  uint16_t recordsDelivered;  // low half
  int32_t nextBlockPos;
  int32_t lastRecordPos;
  uint16_t nextBlock;
  uint16_t currentBlock;
  uint16_t prevBlock;  // the high half of the records delivered
  int32_t recordPos;
};
#pragma pack(pop)
static_assert(sizeof(ParadoxSave) == 24);

struct FieldEntry {
  uint8_t type;
  uint8_t size;
  int32_t width;
};

struct ParadoxState {
  uint32_t recordCount = 0;
  uint32_t fileSize = 0;
  uint32_t recordBytes = 0;   // the sizes of all fields, those not delivered too
  uint32_t keptBytes = 0;     // the sizes of the fields delivered
  uint16_t fieldCount = 0;    // as the header says
  uint16_t fieldsKept = 0;    // described and delivered: at most 200
  uint16_t fieldIndex = 0;    // the field being delivered, 0 between records
  uint16_t headerSize = 0;
  uint32_t blockSize = 0;
  uint32_t namesAt = 0;       // the first field name
  bool hasMemo = false;       // a field of type 12 or 14
  bool memoWanted = false;    // ... and the memo file opened at the open
  sf::db::RecordFlags flags;
  std::string memoPath;
  sf::FilterStream* memo = nullptr;  // open only while a read runs
  uint32_t memoSize = 0;
  FieldEntry fields[kMaxFields] = {};
  sf::db::CompanionBlock memoBlock;
  char value[256 + 1] = {};
};

using Doc = sf::Doc<ParadoxSave, ParadoxState>;

// ---- value encodings ----

// Two bytes, high first, the top bit inverted; both zero is no value.
std::optional<int32_t> DecodeShort(const uint8_t* b) {
  if (b[0] == 0 && b[1] == 0) return std::nullopt;
  const auto raw = static_cast<uint16_t>(((b[0] << 8) | b[1]) ^ 0x8000);
  return static_cast<int32_t>(static_cast<int16_t>(raw));
}

// Four bytes, high first; with the top bit set the rest is the day number,
// without it (zero or a negative date) there is no value.
std::optional<int32_t> DecodeDate(const uint8_t* b) {
  if ((b[0] & 0x80) == 0) return std::nullopt;
  const uint32_t raw = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return static_cast<int32_t>(raw & 0x7FFFFFFFu);
}

// Eight bytes, high first: with the sign bit set it is cleared (a positive
// value), without it every bit is inverted (a negative one); all zero is no
// value.
std::optional<double> DecodeNumber(const uint8_t* b) {
  uint8_t little[8];
  bool zero = true;
  for (int i = 0; i < 8; ++i) {
    little[i] = b[7 - i];
    zero = zero && b[i] == 0;
  }
  if (zero) return std::nullopt;
  if ((little[7] & 0x80) != 0) {
    little[7] &= 0x7F;
  } else {
    for (uint8_t& x : little) x = static_cast<uint8_t>(~x);
  }
  double v;
  std::memcpy(&v, little, sizeof v);
  return v;
}

// ---- stream helpers ----


uint16_t WordAt(sf::FilterStream* s, uint32_t position) {
  sf::db::SeekTo(s, position);
  return sf::GetInstanceWordLittleEndian(s);
}


// Carriage returns and line feeds of a memo text are blanks.
void Blank(uint8_t* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
}

class Table {
 public:
  explicit Table(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  uint32_t Delivered() const { return (uint32_t{d_.save.prevBlock} << 16) | d_.save.recordsDelivered; }
  void CountRecord() {
    const uint32_t n = Delivered() + 1;
    d_.save.recordsDelivered = static_cast<uint16_t>(n);
    d_.save.prevBlock = static_cast<uint16_t>(n >> 16);
  }

  // As many records as the file can hold: no more are delivered, whatever
  // the count or the chain says (a chain that goes round a cycle ends).
  // Each delivered field counts as a byte at least, so that fields of no
  // size cannot make every byte of the file a record of 200 values.
  uint32_t MostRecords() const {
    return st_.fileSize / std::max<uint32_t>({st_.recordBytes, st_.fieldsKept, 1});
  }

  bool More() const {
    const uint32_t done = Delivered();
    if (done >= st_.recordCount || done >= MostRecords() || d_.save.recordPos <= 0) return false;
    return uint64_t{static_cast<uint32_t>(d_.save.recordPos)} + st_.recordBytes <= st_.fileSize;
  }
  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.recordPos); }
  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() { st_.fieldIndex = 0; }
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 0}; }

  uint32_t BlockStart(uint32_t block) const {
    return st_.headerSize + (block - 1) * st_.blockSize;
  }

  // Reads the head of the block that starts at `start` into the chain state
  // and puts recordPos on its first record.
  void EnterBlock(uint32_t start) {
    sf::db::SeekTo(s_, start);
    const uint16_t next = sf::GetInstanceWordLittleEndian(s_);
    sf::GetInstanceWordLittleEndian(s_);  // the previous block: nothing needs it
    const uint16_t lastOffset = sf::GetInstanceWordLittleEndian(s_);
    d_.save.nextBlock = next;
    d_.save.lastRecordPos = static_cast<int32_t>(start + lastOffset + kBlockHead);
    d_.save.nextBlockPos = next >= 1 ? static_cast<int32_t>(BlockStart(next)) : 0;
    d_.save.recordPos = static_cast<int32_t>(start + kBlockHead);
  }

  // After the current block's last record: the next block of the chain, or
  // the end of the chain (recordPos 0) when there is none or it lies past
  // the end of the file.
  void EnterNextBlock() {
    const auto start = static_cast<uint32_t>(d_.save.nextBlockPos);
    if (d_.save.nextBlock == 0 || uint64_t{start} + kBlockHead > st_.fileSize) {
      d_.save.recordPos = 0;
      return;
    }
    d_.save.currentBlock = d_.save.nextBlock;
    EnterBlock(start);
  }

  // True when `key` is the first byte of a record of a block: past the
  // block's head, on a record boundary, no later than the block's last
  // record, and the record inside the file.
  bool NamesRecord(uint32_t key) {
    const uint32_t first = uint32_t{st_.headerSize} + kBlockHead;
    if (key < first || uint64_t{key} + st_.recordBytes > st_.fileSize) return false;
    const uint32_t block = st_.blockSize == 0 ? 0 : (key - st_.headerSize) / st_.blockSize;
    const uint32_t start = st_.headerSize + block * st_.blockSize;
    const uint32_t into = key - start;
    if (into < kBlockHead) return false;
    if (st_.recordBytes == 0 ? into != kBlockHead : (into - kBlockHead) % st_.recordBytes != 0) return false;
    return into - kBlockHead <= WordAt(s_, start + 4);
  }

  int16_t ReadRecord(uint32_t key) {
    const bool sequential = st_.flags.reading != 0;
    if (sequential) {
      sf::db::SeekTo(s_, key);
      DeliverFields(true);
      d_.save.recordPos = static_cast<int32_t>(sf::FilterStreamTell(s_));
      if (d_.save.recordPos > d_.save.lastRecordPos) EnterNextBlock();
      CountRecord();
      st_.fieldIndex = 0;
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    // A direct read leaves the sequential read's buffer and place as they were.
    const sf::KeptStreamBuffer kept(s_);
    const bool present = NamesRecord(key);
    if (present) OpenMemoForRead();
    if (present) sf::db::SeekTo(s_, key);
    DeliverFields(present);
    CloseMemo();
    kept.Restore();
    st_.fieldIndex = 0;
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  // Opens the memo file beside the table. A memo file that is not there
  // is no error (the records' parts are the values then); one whose stream
  // cannot be had for want of memory is reported (out of memory).
  enum class MemoOpen { Opened, Missing, NoMemory };
  MemoOpen OpenMemo() {
    st_.memoSize = 0;
    HostFile* f = sf::HostFileOpenBeside(s_->hostFile, st_.memoPath.c_str());
    if (f == nullptr) return MemoOpen::Missing;
    st_.memo = sf::FilterStreamCreate(f);
    if (st_.memo == nullptr) {
      sf::HostFileClose(f);
      return MemoOpen::NoMemory;
    }
    if (sf::HostFileSeek(f, 0, HOSTSEEK_END) == 0) {
      const uint32_t size = sf::HostFileTell(f);
      if (size != sf::kHostFileTellFailed) st_.memoSize = size;
    }
    return MemoOpen::Opened;
  }

  // The memo file for a read: a missing one is given up for good, memory
  // lacking is reported and the read goes on without it.
  void OpenMemoForRead() {
    if (!st_.memoWanted) return;
    switch (OpenMemo()) {
      case MemoOpen::Opened: break;
      case MemoOpen::Missing: st_.memoWanted = false; break;
      case MemoOpen::NoMemory: d_.out.ReportError(SO_ERROR_NOMEMORY); break;
    }
  }

  void CloseMemo() { sf::db::CloseCompanionStream(st_.memo); }

  void DescribeFields() {
    const uint32_t back = sf::FilterStreamTell(s_);
    d_.out.BeginFields();
    sf::db::SeekTo(s_, st_.namesAt);
    for (uint16_t i = 0; i < st_.fieldsKept; ++i) {
      const FieldEntry& f = st_.fields[i];
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      ReadName(info.name);
      SoNumberFormat& n = info.format;
      int32_t limit = INT32_MAX;
      switch (f.type) {
        case kAlpha:
          n.storage = SO_STORAGE_TEXT;
          n.decimals = f.size;
          n.align = SO_CELLALIGN_LEFT;
          break;
        case kDate:
          n.storage = SO_STORAGE_LONG;
          n.display = SO_DISPLAY_DATE;
          n.flags = 0x214100;
          n.decimals = 0x688;
          n.align = SO_CELLALIGN_LEFT;
          break;
        case kShort:
        case kNumber:
          n.storage = f.type == kShort ? SO_STORAGE_LONG : SO_STORAGE_DOUBLE;
          n.display = SO_DISPLAY_GENERAL;
          n.decimals = 2;
          n.align = SO_CELLALIGN_RIGHT;
          break;
        case kMoney:
          n.storage = SO_STORAGE_DOUBLE;
          n.display = SO_DISPLAY_FIXED;
          n.flags = SO_FMTFLAG_THOUSANDS;
          n.decimals = 2;
          n.align = SO_CELLALIGN_RIGHT;
          break;
        case kMemo:
        case kFormattedMemo:
          n.storage = SO_STORAGE_LONGTEXT;
          n.align = SO_CELLALIGN_LEFT;
          limit = 30;
          break;
        case kBinaryBlob:
        case kOleBlob:
        case kGraphicBlob:
          n.storage = SO_STORAGE_TEXT;
          n.decimals = 20;
          n.align = SO_CELLALIGN_LEFT;
          limit = 20;
          break;
        default: break;
      }
      info.width = std::min(f.width, limit);
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
    sf::db::SeekTo(s_, back);
  }

  // The next field name: up to its zero, of which the first 39 characters
  // are kept; the names lie within the header.
  size_t ReadName(char* name) {
    size_t n = 0;
    while (sf::FilterStreamTell(s_) < st_.headerSize) {
      const int c = sf::FilterStreamGetByte(s_);
      if (c <= 0) break;
      if (n < kNameChars) name[n++] = static_cast<char>(c);
    }
    name[n] = '\0';
    return n;
  }

 private:
  // The record's fields from the stream position, each exactly its size;
  // `present` false gives every field empty and reads nothing.
  void DeliverFields(bool present) {
    for (st_.fieldIndex = 0; st_.fieldIndex < st_.fieldsKept; ++st_.fieldIndex) {
      const FieldEntry& f = st_.fields[st_.fieldIndex];
      if (!present) {
        if (IsMemo(f.type)) {
          d_.out.EmitFieldText(nullptr, 0, 0);
        } else {
          d_.out.EmitField(nullptr);
        }
        continue;
      }
      EmitValue(f);
    }
    // The fields past the 200th are not delivered; their bytes are passed over.
    if (present && st_.recordBytes > st_.keptBytes) {
      sf::db::SeekTo(s_, uint64_t{sf::FilterStreamTell(s_)} + (st_.recordBytes - st_.keptBytes));
    }
  }

  void EmitValue(const FieldEntry& f) {
    auto* v = reinterpret_cast<uint8_t*>(st_.value);
    if (IsMemo(f.type)) {
      EmitMemo(f);
      return;
    }
    sf::db::ReadStreamBytes(s_, v, f.size, 0);
    v[f.size] = 0;
    switch (f.type) {
      case kAlpha: d_.out.EmitField(v); return;  // an all-zero field is an empty text
      case kShort:
      case kDate: {
        const std::optional<int32_t> x =
            f.size >= (f.type == kShort ? 2 : 4) ? (f.type == kShort ? DecodeShort(v) : DecodeDate(v)) : std::nullopt;
        d_.out.EmitField(x ? &*x : nullptr);
        return;
      }
      case kMoney:
      case kNumber: {
        const std::optional<double> x = f.size >= 8 ? DecodeNumber(v) : std::nullopt;
        d_.out.EmitField(x ? &*x : nullptr);
        return;
      }
      case kBinaryBlob: d_.out.EmitField(kBlobLabels[0]); return;
      case kOleBlob: d_.out.EmitField(kBlobLabels[1]); return;
      case kGraphicBlob: d_.out.EmitField(kBlobLabels[2]); return;
      default: d_.out.EmitField(nullptr); return;
    }
  }

  // A memo field: the part kept in the record (size - 10 bytes), then the
  // descriptor. With the memo file open the text comes from there, else the
  // kept part is the value.
  void EmitMemo(const FieldEntry& f) {
    auto* v = reinterpret_cast<uint8_t*>(st_.value);
    const uint32_t kept = f.size > kMemoDescriptor ? f.size - kMemoDescriptor : 0;
    uint8_t descriptor[kMemoDescriptor] = {};
    sf::db::ReadStreamBytes(s_, v, kept, 0);
    sf::db::ReadStreamBytes(s_, descriptor, f.size - kept, 0);
    if (st_.memo == nullptr) {
      Blank(v, kept);
      sf::db::EmitLongText(d_.out, v, kept);
      return;
    }
    // A field narrower than its descriptor names no text.
    if (f.size < kMemoDescriptor) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    uint32_t length = descriptor[4] | (uint32_t{descriptor[5]} << 8);
    const uint32_t a = descriptor[0];
    const uint32_t b = descriptor[1];
    uint32_t skip = 0;
    if (f.type == kFormattedMemo) {
      length = length >= 166 ? length - 166 : 0;
      skip = 44;
    }
    if (length == 0) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    // The index entry, read raw: its first byte places the text.
    HostFile* file = st_.memo->hostFile;
    uint8_t entry[4] = {};
    uint16_t got = 0;
    if (sf::HostFileSeek(file, static_cast<int32_t>(256 * b + 5 * a + 12), HOSTSEEK_SET) != 0 ||
        sf::HostFileRead(file, entry, sizeof entry, &got) != 0 || got < 1) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    const uint32_t at = 256 * b + 16 * uint32_t{entry[0]} + skip;
    // The text ends at the end of the memo file.
    length = at < st_.memoSize ? std::min(length, st_.memoSize - at) : 0;
    if (length == 0 || sf::HostFileSeek(file, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    sf::db::CompanionBlock& block = st_.memoBlock;
    bool first = true;
    while (length > 0) {
      const uint32_t want = std::min<uint32_t>(length, sf::db::kCompanionBlockSize);
      sf::db::ReadCompanionBlock(st_.memo, block);
      // A read that gives less than the file held: the rest are blanks, so
      // that the value is as long as its chunks promised.
      if (block.count < want) std::memset(block.bytes + block.count, ' ', want - block.count);
      Blank(block.bytes, want);
      length -= want;
      sf::db::EmitLongTextPiece(d_.out, block.bytes, want, first, length == 0);
      first = false;
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  ParadoxState& st_;
};

struct ParadoxTraits {
  static constexpr uint16_t kSaveDataSize = 24;
  static constexpr uint16_t kPrivateDataSize = 1914;
  static constexpr uint16_t kValue3 = 57;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kParadox3, FILECLASS_DATABASE, "Paradox Version 2/3", CHARSET_PC},
      {kParadox35, FILECLASS_DATABASE, "Paradox Version 3.5", CHARSET_PC},
      {kParadox4, FILECLASS_DATABASE, "Paradox Version 4", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:03:58";
  using SaveData = ParadoxSave;
  using SectionData = sf::NoSectionData;
  using State = ParadoxState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    if (fileId != kParadox3 && fileId != kParadox35 && fileId != kParadox4) return -2;
    sf::FilterStream* s = d.fs();
    ParadoxState& st = d.state;
    sf::db::CloseCompanionStream(st.memo);
    st = ParadoxState{};
    sf::FillOpenInfo<ParadoxTraits>(info, fileId, CHARSET_PC);
    d.save = ParadoxSave{};
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);

    st.headerSize = WordAt(s, 2);
    sf::db::SeekTo(s, 5);
    const int kilobytes = sf::FilterStreamGetByte(s);
    st.blockSize = static_cast<uint32_t>(kilobytes < 0 ? 0 : kilobytes) * 1024;
    sf::db::SeekTo(s, 6);
    st.recordCount = sf::GetInstanceDwordLittleEndian(s);
    st.fieldCount = WordAt(s, 33);
    sf::db::SeekTo(s, 57);
    const bool later = sf::FilterStreamGetByte(s) == kLaterHeader;
    sf::db::SeekTo(s, later ? 92 : 37);
    bool encrypted = false;
    for (int i = 0; i < 4; ++i) encrypted = encrypted || sf::FilterStreamGetByte(s) > 0;

    // The type and size of every field: all sizes make up a record, the
    // first 200 fields are delivered.
    sf::db::SeekTo(s, later ? 120 : 88);
    for (uint32_t i = 0; i < st.fieldCount; ++i) {
      const int type = sf::FilterStreamGetByte(s);
      const int size = sf::FilterStreamGetByte(s);
      const auto t = static_cast<uint8_t>(type < 0 ? 0 : type);
      const auto z = static_cast<uint8_t>(size < 0 ? 0 : size);
      st.recordBytes += z;
      if (IsMemo(t)) st.hasMemo = st.hasMemo || i < kMaxFields;
      if (i >= kMaxFields) continue;
      st.fields[i] = {t, z, Width(t, z)};
      st.keptBytes += z;
      ++st.fieldsKept;
    }
    // The names: after the table name pointer and the field name pointers,
    // as far on as the first name's pointer lies from the table name's.
    const uint32_t pairsEnd = sf::FilterStreamTell(s);
    const uint16_t tableName = sf::GetInstanceWordLittleEndian(s);
    sf::GetInstanceWordLittleEndian(s);
    const uint16_t firstName = sf::GetInstanceWordLittleEndian(s);
    st.namesAt = static_cast<uint16_t>(pairsEnd + 4 * (st.fieldCount + 1u) + static_cast<uint16_t>(firstName - tableName));
    Table t(d);
    sf::db::SeekTo(s, st.namesAt);
    for (uint16_t i = 0; i < st.fieldsKept; ++i) {
      char name[kNameChars + 1];
      const auto length = static_cast<int32_t>(t.ReadName(name));
      st.fields[i].width = std::max(st.fields[i].width, length);
    }

    // The first block, unless it lies past the end of the file.
    d.save.currentBlock = 1;
    if (uint32_t{st.headerSize} + kBlockHead <= st.fileSize) t.EnterBlock(st.headerSize);

    if (st.hasMemo) {
      // The memo file: the table's path with its next-to-last letter made 'M'.
      const size_t length = path == nullptr ? 0 : std::strlen(path);
      if (length < 2) return -2;
      const char letter = path[length - 2];
      if (letter != 'D' && letter != 'd') return -2;
      st.memoPath.assign(path, length);
      st.memoPath[length - 2] = 'M';
      const Table::MemoOpen memo = t.OpenMemo();
      t.CloseMemo();
      if (memo == Table::MemoOpen::NoMemory) return SF_OPEN_NOMEMORY;
      st.memoWanted = memo == Table::MemoOpen::Opened;
    }
    sf::db::SeekTo(s, static_cast<uint32_t>(d.save.recordPos));
    d.save.position = d.save.recordPos;
    return encrypted ? -4 : 0;
  }

  // The display width of a field before its name is looked at.
  static int32_t Width(uint8_t type, uint8_t size) {
    switch (type) {
      case kDate: return 14;
      case kShort: return 9;
      case kMoney: return 18;
      case kNumber: return 15;
      case kMemo:
      case kFormattedMemo:
      case kBinaryBlob:
      case kOleBlob:
      case kGraphicBlob: return size > kMemoDescriptor ? size - static_cast<int32_t>(kMemoDescriptor) : 0;
      default: return size;
    }
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Table(d).DescribeFields();
    d.out.SetDateBase(kDateBase, 0);
    return 0;
  }

  static int16_t Read(Doc& d) {
    Table t(d);
    t.OpenMemoForRead();
    const int16_t result = sf::db::RunRecordLoop(d.out, d.state.flags, t);
    t.CloseMemo();
    return result;
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Table(d).ReadRecord(key); }

  static void Close(Doc& d) { sf::db::CloseCompanionStream(d.state.memo); }
};

}  // namespace

SF_DEFINE_FILTER(ParadoxTraits)
