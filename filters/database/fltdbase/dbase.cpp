// dBASE III and IV tables: one database section, one text value per field.
//
// The table file alone is read (a memo file beside it is never opened):
//
//   0    version (not read)          8   header length (16 bits)
//   1-3  date of the last update     10  record length (16 bits), the
//   4    record count (32 bits)          deletion flag included
//   32 + 32 i  field descriptor i: name (11 bytes, zero-ended when shorter),
//              type letter at 11, field length at 16; a descriptor that
//              begins with 0x0D ends the list
//   header length: the records, each a deletion flag ('*' deleted) and the
//              fields in descriptor order, each exactly its length wide;
//              often an end mark 0x1A after them
//
// Place of a read (the SaveData), and who moves it:
//
//   position       the stream position (the frame's default tell and seek);
//                  SFSTREAMOPEN sets it to the header length
//   nextRecordPos  the first field byte of the next record to deliver:
//                  0 after SFSTREAMOPEN (a place taken there makes the next
//                  read look for the first record itself); set by Section
//                  (LocateFirstRecord) to the first present record, moved
//                  on by the look-ahead of a sequential
//                  ReadRecord (NextPresentRecord) past deleted records
//   recordsPassed  records delivered or stepped over as deleted; a direct
//                  ReadRecord changes none of the three
//
//   opened --Section--> at the first present record
//          --Read: ReadRecord per record, stopping where the host says-->
//          --no record left (its index reaches the count, or its deletion
//            flag lies past the data)--> SO_BREAK_EOF, Read gives 1
//
// A record's key is the position of its first field byte: a direct
// ReadRecord with it delivers that record again. A key that names no record
// of the table delivers every field empty.
#include <algorithm>
#include <cstring>
#include <optional>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"

namespace {

constexpr uint16_t kDbase3 = 1201;
constexpr uint16_t kDbase4 = 1202;
constexpr size_t kMaxFields = 400;
constexpr size_t kValueBufferSize = 1024;
constexpr size_t kNameBytes = 11;
constexpr uint8_t kDeleted = '*';
constexpr uint8_t kFieldListEnd = 0x0D;
constexpr int kEndMark = 0x1A;
constexpr char kMemoLabel[] = "(Memo File)";
// nextRecordPos before the first record was looked for (no record's first
// field byte lies at 0).
constexpr int32_t kNotLocated = 0;

#pragma pack(push, 1)
struct DbaseSave {
  int32_t position;
  int32_t nextRecordPos;
  uint16_t recordsPassed;
};
#pragma pack(pop)

struct FieldEntry {
  uint8_t type;
  uint8_t length;
};

struct DbaseState {
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t fieldCount = 0;  // from the header length; the list may end sooner
  uint16_t recordLength = 0;
  uint16_t fieldIndex = 0;  // the field being delivered, 0 between records
  uint32_t fileSize = 0;
  uint32_t dataEnd = 0;     // the end of the records: the file size, less an end mark
  sf::db::RecordFlags flags;
  uint16_t fieldsKnown = 0;  // descriptors read by the section
  FieldEntry fields[kMaxFields] = {};
  char value[kValueBufferSize] = {};
};

using Doc = sf::Doc<DbaseSave, DbaseState>;

// Little-endian numbers of the header; a byte past the end counts as 0xFF.
uint32_t ReadLittle(sf::FilterStream* s, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int c = sf::FilterStreamGetByte(s);
    v |= static_cast<uint32_t>(c < 0 ? 0xFF : c) << (8 * i);
  }
  return v;
}



class Table {
 public:
  explicit Table(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // True when a record of the table has its first field byte at `key`:
  // the key lies on a record boundary, the record's index is below the
  // count and its deletion flag lies inside the data.
  bool NamesRecord(uint64_t key) const {
    if (key < uint64_t{st_.headerLength} + 1 || st_.recordLength == 0) return false;
    const uint64_t offset = key - 1 - st_.headerLength;
    if (offset % st_.recordLength != 0) return false;
    return offset / st_.recordLength < st_.recordCount && key - 1 < st_.dataEnd;
  }

  // Records remain while nextRecordPos names one (it always lies on a
  // record boundary once located).
  bool More() const { return NamesRecord(NextKey()); }

  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.nextRecordPos); }

  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() { st_.fieldIndex = 0; }
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 1}; }

  // From `start` (a deletion flag) on, steps over deleted records of the
  // table; sets nextRecordPos to the first field byte of the record found.
  void NextPresentRecord(uint64_t start) {
    for (;;) {
      sf::db::SeekTo(s_, start);
      const bool inTable = st_.recordLength != 0 &&
                           (start - st_.headerLength) / st_.recordLength < st_.recordCount;
      const int flag = inTable && start < st_.dataEnd ? sf::FilterStreamGetByte(s_) : -1;
      if (flag != kDeleted) break;
      start += st_.recordLength;
      ++d_.save.recordsPassed;
    }
    d_.save.nextRecordPos = static_cast<int32_t>(std::min<uint64_t>(start, st_.dataEnd) + 1);
  }

  void LocateFirstRecord() {
    d_.save.recordsPassed = 0;
    NextPresentRecord(st_.headerLength);
  }

  int16_t ReadRecord(uint32_t key) {
    const bool sequential = st_.flags.reading != 0;
    // A direct read leaves the sequential read's buffer as it was.
    std::optional<sf::KeptStreamBuffer> kept;
    if (!sequential) kept.emplace(s_);
    const bool present = NamesRecord(key);
    if (present) sf::db::SeekTo(s_, key);
    for (st_.fieldIndex = 0; st_.fieldIndex < st_.fieldsKnown; ++st_.fieldIndex) {
      const FieldEntry f = st_.fields[st_.fieldIndex];
      if (present) {
        EmitValue(f);
      } else {
        d_.out.EmitField(nullptr);
      }
    }
    if (sequential) {
      NextPresentRecord(uint64_t{key} - 1 + st_.recordLength);
      ++d_.save.recordsPassed;
    } else {
      kept->Restore();
    }
    st_.fieldIndex = 0;
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  void DescribeFields() {
    const uint32_t back = sf::FilterStreamTell(s_);
    d_.out.BeginFields();
    st_.fieldsKnown = 0;
    for (uint16_t i = 0; i < st_.fieldCount; ++i) {
      const uint32_t at = 32 + 32u * i;
      if (at + 32 > st_.fileSize) break;  // a descriptor the data does not hold whole
      sf::db::SeekTo(s_, at);
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      size_t read = 0;
      bool ended = false;
      while (read < kNameBytes) {
        const int c = sf::FilterStreamGetByte(s_);
        if (read == 0 && c == kFieldListEnd) {
          ended = true;
          break;
        }
        info.name[read++] = static_cast<char>(c < 0 ? 0 : c);
        if (c <= 0) break;
      }
      if (ended) break;
      sf::db::SeekTo(s_, at + 11);
      const int type = sf::FilterStreamGetByte(s_);
      for (int k = 0; k < 4; ++k) sf::FilterStreamGetByte(s_);
      const int length = sf::FilterStreamGetByte(s_);
      const FieldEntry f{static_cast<uint8_t>(type < 0 ? 0 : type),
                         static_cast<uint8_t>(length < 0 ? 0 : length)};
      info.width = static_cast<int32_t>(std::max<size_t>(read, f.length));
      info.format.storage = SO_STORAGE_TEXT;
      info.format.decimals = f.length;
      info.format.align = f.type == 'N' ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT;
      d_.out.DefineField(info);
      st_.fields[st_.fieldsKnown++] = f;
    }
    sf::db::SeekTo(s_, back);
    d_.out.EndFields();
  }

 private:
  // One field's value as text; the stream moves on by its length.
  void EmitValue(const FieldEntry& f) {
    char* v = st_.value;
    sf::db::ReadStreamBytes(s_, v, f.length, ' ');
    size_t first = 0;
    size_t end = f.length;
    switch (f.type) {
      case 'M':
        d_.out.EmitField(kMemoLabel);
        return;
      case 'D': {
        char digits[8];
        std::memset(digits, ' ', sizeof digits);
        std::memcpy(digits, v, std::min<size_t>(f.length, sizeof digits));
        const char date[] = {digits[4], digits[5], '/', digits[6], digits[7], '/', digits[2], digits[3], 0};
        std::memcpy(v, date, sizeof date);
        d_.out.EmitField(v);
        return;
      }
      case 'C':
        while (end > 0 && v[end - 1] == ' ') --end;
        break;
      case 'N':
      case 'F':
        while (first < end && v[first] == ' ') ++first;
        break;
      default: break;
    }
    if (first == end) {
      d_.out.EmitField(nullptr);
      return;
    }
    v[end] = '\0';
    d_.out.EmitField(v + first);
  }

  Doc& d_;
  sf::FilterStream* s_;
  DbaseState& st_;
};

struct DbaseTraits {
  static constexpr uint16_t kSaveDataSize = 10;
  static constexpr uint16_t kPrivateDataSize = 2256;
  static constexpr uint16_t kValue3 = 12;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kDbase3, FILECLASS_DATABASE, "DBase III", CHARSET_PC},
                                                {kDbase4, FILECLASS_DATABASE, "DBase IV", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:35:18";
  using SaveData = DbaseSave;
  using SectionData = sf::NoSectionData;
  using State = DbaseState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kDbase3 && fileId != kDbase4) return -2;
    sf::FilterStream* s = d.fs();
    DbaseState& st = d.state;
    st = DbaseState{};
    uint32_t size = 0;
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) size = sf::FilterStreamTell(s);
    st.fileSize = size;
    st.dataEnd = size;
    if (size > 0) {
      // The end mark after the records is no record's deletion flag.
      sf::db::SeekTo(s, size - 1);
      if (sf::FilterStreamGetByte(s) == kEndMark) st.dataEnd = size - 1;
    }
    sf::db::SeekTo(s, 4);
    st.recordCount = ReadLittle(s, 4);
    st.headerLength = static_cast<uint16_t>(ReadLittle(s, 2));
    st.recordLength = static_cast<uint16_t>(ReadLittle(s, 2));
    if (st.recordLength == 0 && st.recordCount != 0) return -2;
    // Every field takes at least a byte of a record, so a table with records
    // has fewer fields than its record length: a header that claims more
    // cannot make each record a run of hundreds of empty values.
    int fields = st.headerLength < 64 ? 0 : st.headerLength / 32 - 1;
    fields = std::min<int>(fields, kMaxFields);
    if (st.recordCount != 0) fields = std::min<int>(fields, st.recordLength - 1);
    st.fieldCount = static_cast<uint16_t>(fields);
    sf::FillOpenInfo<DbaseTraits>(info, fileId, CHARSET_PC);
    d.save = DbaseSave{};
    d.save.position = st.headerLength;
    d.save.nextRecordPos = kNotLocated;
    sf::db::SeekTo(s, st.headerLength);
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Table t(d);
    t.DescribeFields();
    t.LocateFirstRecord();
    return 0;
  }

  static int16_t Read(Doc& d) {
    Table t(d);
    // A place taken before the section was announced (the document's start).
    if (d.save.nextRecordPos == kNotLocated) t.LocateFirstRecord();
    return sf::db::RunRecordLoop(d.out, d.state.flags, t);
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Table(d).ReadRecord(key); }
};

}  // namespace

SF_DEFINE_FILTER(DbaseTraits)
