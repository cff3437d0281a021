// Works for the Macintosh databases: one database section, the field names
// from the names area, records of length-prefixed values, numbers and
// dates as 10-byte extended reals stored high byte first.
//
// The file (big-endian words; places from the base, 128 behind a
// MacBinary header, which any non-zero byte among the first three marks):
//
//   0x20   field count n (at most 60 are read)
//   0x22   record count
//   0x2E   n + 1 entries of 4 bytes: column position, name and value index + 1
//   0x310  non-zero when a block precedes the names
//   0x312  n entries of 4 format bytes f0 f1 f2 f3
//   0x58C  the names area: a word w (with a block first: w bytes passed
//          over and w read again; while w is 1: a byte passed over and w
//          read again), then w bytes of names, each a length byte and its
//          characters; a length of 250 or more ends the list
//   then   the records: a word L, then L bytes of values, one per value
//          index in turn: a length byte and its bytes; 254 m = m empty
//          values; 250 to 253 and 255 end the record
//
// The names and each record are held in one locked work block of n x 252
// bytes: what does not fit is passed over.
//
// Place of a read (the SaveData), and who moves it:
//
//   position          the stream position (the frame's default tell and
//                     seek): the next record's first byte between reads
//   recordsDelivered  records delivered so far: the read ends after the
//                     header's count, or at a record past the file's end
//
//   opened --Section--> names, field descriptions, the date base; the
//          stream at the first record --Read: ReadRecord per record-->
//          SO_BREAK_EOF (the read gives 1)
//
// A record's key is the position of its first byte: a direct ReadRecord
// with it reads that record again (NamesRecord walks the records from the
// first to tell a key that names none, which gives every field empty).
#include <algorithm>
#include <cstring>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/platform.h"
#include "sf/readers.hpp"

namespace {

constexpr uint16_t kMacWorksDb = 1215;
constexpr uint32_t kDateBase = 2416481;
constexpr size_t kMaxFields = 60;
constexpr uint32_t kBytesPerField = 252;
constexpr size_t kNameChars = 39;
constexpr uint8_t kRun = 254;
constexpr uint8_t kListEnd = 250;
constexpr uint16_t kNone = 0xFFFF;

#pragma pack(push, 1)
struct WorksSave {
  int32_t position;
  uint16_t recordsDelivered;
  uint16_t unused;
};
#pragma pack(pop)
static_assert(sizeof(WorksSave) == 8);

struct FieldEntry {
  int32_t column = 0;
  uint16_t index = 0;   // name and value index, kNone when it names none
  bool text = false;    // set by the field descriptions
  uint8_t format[4] = {};
};

struct WorksState {
  sf::db::RecordFlags flags;
  uint32_t base = 0;
  uint32_t fileSize = 0;
  uint16_t recordCount = 0;
  uint16_t fieldCount = 0;
  uint16_t blockBefore = 0;
  uint32_t firstRecord = 0;      // where the records begin (after the names)
  FieldEntry fields[kMaxFields + 1];
  uint16_t offsets[kMaxFields] = {};   // of the names, then of the values
  uint16_t namesRead = 0;
  uint32_t held = 0;                   // bytes of the work block in use
  HGLOBAL16 handle = 0;
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  int16_t allocated = 0;
};

using Doc = sf::Doc<WorksSave, WorksState>;

uint16_t WordAt(sf::FilterStream* s, uint32_t at) {
  sf::db::SeekTo(s, at);
  return sf::GetWordBigEndian(s);
}

class Database {
 public:
  explicit Database(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // ---- the names and the field descriptions ----

  // Reads the names area into the work block and notes each name's offset;
  // the stream is left where the records begin.
  void ReadNames() {
    sf::db::SeekTo(s_, st_.base + 0x58C);
    uint32_t w = sf::GetWordBigEndian(s_);
    if (st_.blockBefore != 0) {
      Pass(w);
      w = sf::GetWordBigEndian(s_);
    }
    while (w == 1) {
      Pass(1);
      w = sf::GetWordBigEndian(s_);
    }
    const uint32_t kept = Copy(w);
    st_.namesRead = 0;
    for (uint32_t at = 0; at < kept && st_.namesRead < kMaxFields;) {
      const uint8_t length = st_.block[at];
      if (length >= kListEnd) break;
      st_.offsets[st_.namesRead++] = static_cast<uint16_t>(at);
      at += 1u + length;
    }
    st_.firstRecord = sf::FilterStreamTell(s_);
  }

  // Passes n bytes of the stream over.
  void Pass(uint32_t n) { sf::db::SeekTo(s_, uint64_t{sf::FilterStreamTell(s_)} + n); }

  // The next n bytes of the stream into the work block, as far as it
  // holds; the rest passed over. Gives the bytes kept.
  uint32_t Copy(uint32_t n) {
    const uint32_t kept = std::min(n, st_.blockSize);
    sf::db::ReadStreamBytes(s_, st_.block, kept, 0xFF);
    if (n > kept) Pass(n - kept);
    st_.held = kept;
    return kept;
  }

  // Name k as a zero-ended string of at most 39 characters.
  void NameOf(uint16_t k, char* name) const {
    size_t n = 0;
    if (k < st_.namesRead) {
      const uint32_t at = st_.offsets[k];
      const uint32_t length = st_.block[at];
      for (; n < length && n < kNameChars && at + 1 + n < st_.held; ++n) {
        name[n] = static_cast<char>(st_.block[at + 1 + n]);
      }
    }
    name[n] = '\0';
  }

  // An index that names a name read (and so a value of the record).
  bool Named(uint16_t index) const { return index < kMaxFields && index < st_.namesRead; }

  void DescribeFields() {
    d_.out.BeginFields();
    for (uint16_t j = 0; j < st_.fieldCount; ++j) {
      FieldEntry& f = st_.fields[j];
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      if (Named(f.index)) NameOf(f.index, info.name);
      const int32_t step = std::max<int32_t>(st_.fields[j + 1].column - f.column, 0);
      info.width = (step * 20 + 143) / 144;
      info.format = FormatOf(f);
      f.text = info.format.storage == SO_STORAGE_LONGTEXT;
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
  }

  static SoNumberFormat FormatOf(const FieldEntry& f) {
    const uint8_t f0 = f.format[0], f1 = f.format[1], f3 = f.format[3];
    SoNumberFormat n{};
    n.decimals = f0 & 0x0F;
    const uint32_t thousands = (f0 & 0x10) != 0 ? SO_FMTFLAG_THOUSANDS : 0;
    const uint8_t align = f1 >> 6;
    if ((f0 & 0xC0) == 0) {
      n.storage = SO_STORAGE_LONGTEXT;
      n.flags = thousands;
      n.align = align == 1 || align == 2 ? align : static_cast<uint16_t>(SO_CELLALIGN_LEFT);
      return n;
    }
    n.storage = SO_STORAGE_EXTENDED;
    bool dated = true;
    const bool long4 = (f3 & 0x40) != 0;
    switch (f1 & 7) {
      case 0: n.display = SO_DISPLAY_GENERAL; dated = false; break;
      case 1: n.display = SO_DISPLAY_CURRENCY; dated = false; break;
      case 2: n.display = SO_DISPLAY_PERCENT; dated = false; break;
      case 3: n.display = SO_DISPLAY_FIXED; dated = false; break;
      case 4: n.display = SO_DISPLAY_SCIENTIFIC; dated = false; break;
      case 5:
        n.display = SO_DISPLAY_DATE;
        n.flags = long4 ? 0xA14100 : 0x214100;
        n.decimals = long4 ? 0x8D1 : 0x688;
        break;
      case 6: {
        const bool day = (f3 & 0x20) != 0;
        n.display = SO_DISPLAY_DATE;
        n.flags = long4 ? (day ? 0x60A800 : 0x609800) : (day ? 0x20A800 : 0x209800);
        n.decimals = long4 ? 0x8D1 : 0x688;
        break;
      }
      default:
        n.display = SO_DISPLAY_TIME;
        n.flags = 0xA0000;
        n.decimals = 0x1000;
        break;
    }
    n.flags |= thousands;
    n.align = align == 3 ? static_cast<uint16_t>(dated ? SO_CELLALIGN_LEFT : SO_CELLALIGN_RIGHT) : align;
    return n;
  }

  // ---- records ----

  bool More() const {
    return d_.save.recordsDelivered < st_.recordCount && uint64_t{NextKey()} + 2 <= st_.fileSize;
  }
  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.position); }
  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() {}
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 1}; }

  int16_t ReadRecord(uint32_t key) {
    if (st_.flags.reading != 0) {
      sf::db::SeekTo(s_, key);
      ReadValues();
      Deliver(true);
      d_.save.position = static_cast<int32_t>(sf::FilterStreamTell(s_));
      ++d_.save.recordsDelivered;
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    // A direct read leaves the sequential read's buffer and place as they were.
    const sf::KeptStreamBuffer kept(s_);
    const bool present = NamesRecord(key);
    if (present) {
      sf::db::SeekTo(s_, key);
      ReadValues();
    }
    Deliver(present);
    kept.Restore();
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  // True when a record of the table begins at `key`.
  bool NamesRecord(uint32_t key) {
    uint32_t at = st_.firstRecord;
    for (uint32_t i = 0; i < st_.recordCount && at <= key && uint64_t{at} + 2 <= st_.fileSize; ++i) {
      if (at == key) return true;
      at += 2u + WordAt(s_, at);
    }
    return false;
  }

 private:
  // The record at the stream into the work block, each value's offset by
  // its value index (kNone for the indexes it has no value for).
  void ReadValues() {
    const uint32_t length = sf::GetWordBigEndian(s_);
    const uint32_t kept = Copy(length);
    std::fill(std::begin(st_.offsets), std::end(st_.offsets), kNone);
    uint32_t index = 0;
    for (uint32_t at = 0; at < kept && index < kMaxFields;) {
      const uint8_t len = st_.block[at];
      st_.offsets[index] = static_cast<uint16_t>(at);
      if (len == kRun) {
        const uint32_t m = at + 1 < kept ? st_.block[at + 1] : 0;
        index += std::max<uint32_t>(m, 1);
        at += 2;
        continue;
      }
      if (len >= kListEnd) break;
      ++index;
      at += 1u + len;
    }
  }

  void EmitEmpty(const FieldEntry& f) {
    if (f.text) {
      d_.out.EmitFieldText(nullptr, 0, 0);
    } else {
      d_.out.EmitField(nullptr);
    }
  }

  void Deliver(bool present) {
    for (uint16_t j = 0; j < st_.fieldCount;) {
      const FieldEntry& f = st_.fields[j];
      const uint16_t at = present && Named(f.index) ? st_.offsets[f.index] : kNone;
      if (at == kNone) {
        EmitEmpty(f);
        ++j;
        continue;
      }
      const uint8_t len = st_.block[at];
      if (len == kRun) {
        // m empty fields from this one on (a count of 0 stands for one),
        // no more than the fields left.
        const uint32_t m = at + 1u < st_.held ? st_.block[at + 1] : 0;
        const uint32_t count = std::min<uint32_t>(std::max<uint32_t>(m, 1), st_.fieldCount - j);
        for (uint32_t i = 0; i < count; ++i) EmitEmpty(st_.fields[j + i]);
        j = static_cast<uint16_t>(j + count);
        continue;
      }
      if (len >= kListEnd) {
        for (; j < st_.fieldCount; ++j) EmitEmpty(st_.fields[j]);
        break;
      }
      EmitValue(f, at, len);
      ++j;
    }
  }

  void EmitValue(const FieldEntry& f, uint32_t at, uint8_t len) {
    // A value that runs past what the block holds is empty.
    if (len == 0 || at + 1u + len > st_.held) {
      EmitEmpty(f);
      return;
    }
    uint8_t* v = st_.block + at + 1;
    if (f.text) {
      sf::db::EmitLongText(d_.out, v, len);
      return;
    }
    if (len != 10) {
      d_.out.EmitField(nullptr);
      return;
    }
    uint8_t extended[10];
    for (int i = 0; i < 10; ++i) extended[i] = v[9 - i];
    d_.out.EmitField(extended);
  }

  Doc& d_;
  sf::FilterStream* s_;
  WorksState& st_;
};

void FreeBlock(WorksState& st) {
  if (st.allocated == 0) return;
  GlobalUnlock(st.handle);
  GlobalFree(st.handle);
  st.allocated = 0;
  st.handle = 0;
  st.block = nullptr;
  st.blockSize = 0;
}

struct WorksTraits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 760;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kMacWorksDb, FILECLASS_DATABASE, "Mac Works 2.0 (DB)", CHARSET_MAC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:56:10";
  using SaveData = WorksSave;
  using SectionData = sf::NoSectionData;
  using State = WorksState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    WorksState& st = d.state;
    FreeBlock(st);
    st = WorksState{};
    d.save = WorksSave{};
    sf::FillOpenInfo<WorksTraits>(info, kMacWorksDb, CHARSET_MAC);
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    sf::db::SeekTo(s, 0);
    for (int i = 0; i < 3; ++i) {
      if (sf::FilterStreamGetByte(s) > 0) st.base = 128;
    }
    st.fieldCount = std::min<uint16_t>(WordAt(s, st.base + 0x20), kMaxFields);
    st.recordCount = sf::GetWordBigEndian(s);
    const uint32_t size = uint32_t{st.fieldCount} * kBytesPerField;
    void* address = nullptr;
    if (sf::AllocLockedBlock(size == 0 ? 1 : size, &st.handle, &address, &st.allocated) != 0) {
      st.allocated = 0;
      return SF_OPEN_NOMEMORY;
    }
    st.block = static_cast<uint8_t*>(address);
    st.blockSize = size;
    sf::db::SeekTo(s, st.base + 0x2E);
    for (uint16_t j = 0; j <= st.fieldCount; ++j) {
      st.fields[j].column = static_cast<int16_t>(sf::GetWordBigEndian(s));
      const uint16_t index = sf::GetWordBigEndian(s);
      st.fields[j].index = index == 0 ? kNone : static_cast<uint16_t>(index - 1);
    }
    st.blockBefore = WordAt(s, st.base + 0x310);
    for (uint16_t j = 0; j < st.fieldCount; ++j) {
      for (uint8_t& b : st.fields[j].format) {
        const int c = sf::FilterStreamGetByte(s);
        b = static_cast<uint8_t>(c < 0 ? 0xFF : c);
      }
    }
    // The place of the first record: the SaveData at the section's start is
    // the place a return to that start gives back.
    Database(d).ReadNames();
    d.save.position = static_cast<int32_t>(st.firstRecord);
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Database db(d);
    db.ReadNames();
    d.out.SetDateBase(kDateBase, 0);
    db.DescribeFields();
    d.save.position = static_cast<int32_t>(d.state.firstRecord);
    d.save.recordsDelivered = 0;
    return 0;
  }

  static int16_t Read(Doc& d) {
    Database db(d);
    return sf::db::RunRecordLoop(d.out, d.state.flags, db);
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Database(d).ReadRecord(key); }

  static void Close(Doc& d) { FreeBlock(d.state); }
};

}  // namespace

SF_DEFINE_FILTER(WorksTraits)
