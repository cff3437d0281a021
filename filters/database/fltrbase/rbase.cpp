// R:BASE databases: the data file is the document; the schema file beside
// it (the same name with its '2' made '1') describes the settings, the
// tables and their columns. Every user table is one database section.
//
// The schema file (little-endian words), read in raw 512-byte blocks:
//
//   block at 0       word 6 the settings block, word 14 the table directory
//                    + 1, word 16 the column definitions + 1, word 50 the
//                    number of directory entries
//   settings block   27-56 date picture (Y, M, D and a separator), 57/59/61
//                    the day, month and year places (1 to 3), 63-82 time
//                    picture, 99 decimals of currency values
//   directory        42 bytes an entry: 0-7 name, 26 column count, 28
//                    record count (-1: left out), 32 first record link
//                    (32 bits), 40 number (from 1) of its first column
//   columns          18 bytes a definition, read 28 at a time: 0-7 name,
//                    10 type (its absolute value), 12 length
//
// The data file: records at even positions, each a 10-byte head (link to
// the next record, 4 bytes, a status word: 1 or more live, else deleted)
// and then the fields in column order.
//
// Place of a read (the SaveData), and who moves it:
//
//   position          the stream position (the frame's default tell); the
//                     next record's first field between reads
//   recordsDelivered  records delivered from the current table
//   nextRecordLink    the link of the record after the next one (at a
//                     section's beginning: the table's first link, which
//                     Section walks)
//   tableIndex        the directory entry of the current table
//   recordPos         the next record's first field, its key; kNoRecord once
//                     the chain has ended, kNotLocated where a table begins
//                     (a place taken there: Read walks from nextRecordLink)
//
//   opened (first user table found, its description in the SectionData)
//     --Section: fields, date base, WalkToLive from the first link-->
//     --Read: ReadRecord per record, WalkToLive after each-->
//     --count reached or chain ended: End, NextUserTable (schema reopened)
//        --> SO_BREAK_SECTION (SectionData = next table) or SO_BREAK_EOF
//
// A record's key is the position of its first field: a direct ReadRecord
// with it delivers that record again, leaving the stream and the SaveData
// as they were. A key whose head is no live record gives every field empty.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"

namespace {

constexpr uint16_t kRbase = 1210;
constexpr uint16_t kRbase5000 = 1211;
constexpr uint32_t kDateBase = 260455;
constexpr uint16_t kMaxColumns = 200;
constexpr size_t kNameChars = 8;
constexpr uint32_t kEntrySize = 42;
constexpr uint32_t kColumnSize = 18;
constexpr uint32_t kColumnRun = 504;  // 28 definitions
constexpr uint32_t kHead = 10;
constexpr int32_t kNoRecord = -1;
// recordPos before the first record of a table was looked for (no first
// field lies at 0): the read then walks from nextRecordLink itself.
constexpr int32_t kNotLocated = 0;
constexpr int32_t kEmpty32 = 0x7FFFFFFF;  // FF FF FF 7F
constexpr int32_t kDayLength = 86400;

enum ColumnType : uint16_t {
  kInteger = 1,
  kReal = 2,
  kText = 3,
  kDate = 4,
  kTime = 5,
  kCurrency = 6,
  kDouble = 7,
  kNote = 8,
};

// The system tables, passed over.
constexpr char kSystemTables[][kNameChars + 1] = {
    "VIEWS   ", "VIEWCOND", "COMPCOLS", "RULES   ", "FORMS   ", "REPORTS ", "SYSCOMP ",
    "SYSFORM ", "SYSINFO ", "SYSLABEL", "SYSREP  ", "SYSRULES", "SYSVIEWS", "SYSLO   "};

#pragma pack(push, 1)
struct RbaseSave {
  int32_t position;
  uint16_t recordsDelivered;
  int32_t nextRecordLink;
  uint16_t tableIndex;
  char tableName[10];
  int32_t recordPos;
};
static_assert(sizeof(RbaseSave) == 26);

struct ColumnEntry {
  char name[kNameChars + 1];
  uint16_t type;
  uint16_t width;  // text: the bytes in the record; others: the display width
};

struct RbaseSection {
  uint16_t tableIndex;
  uint16_t columnCount;
  int16_t recordCount;
  ColumnEntry columns[kMaxColumns];
  uint8_t unused[4];
};
static_assert(sizeof(RbaseSection) == 2610);
#pragma pack(pop)

// What the schema says of the whole database.
struct Settings {
  uint32_t directoryAt = 0;
  uint32_t columnsAt = 0;
  uint16_t tableCount = 0;
  uint32_t dateFlags = 0;
  uint16_t dateOrder = 0;
  uint16_t dateWidth = 15;
  uint16_t timeWidth = 12;
  uint16_t currencyDecimals = 0;
};

struct RbaseState {
  Settings settings;
  std::string schemaPath;
  sf::FilterStream* schema = nullptr;  // open only while the schema is read
  sf::db::CompanionBlock block;
  sf::db::RecordFlags flags;
  uint32_t fileSize = 0;
  uint16_t fieldIndex = 0;
  uint8_t piece[sf::db::kTextChunk] = {};
};

using Doc = sf::Doc<RbaseSave, RbaseState, RbaseSection>;

uint16_t Word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
int32_t Long(const uint8_t* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// The bytes a column takes in a record.
uint32_t RecordBytes(const ColumnEntry& c) {
  switch (c.type) {
    case kCurrency:
    case kDouble: return 8;
    case kText: return std::max<uint32_t>(c.width, 4);
    default: return 4;
  }
}

// ---- the settings ----

// The place of the last character of a picture that is not blank (the
// first counted 1), when that is 3 or more.
uint16_t PictureWidth(const uint8_t* picture, size_t examined, uint16_t otherwise) {
  size_t last = 0;
  for (size_t i = 0; i < examined; ++i) {
    if (picture[i] != ' ' && picture[i] != 0) last = i + 1;
  }
  return last >= 3 ? static_cast<uint16_t>(last) : otherwise;
}

uint32_t DateFlags(const uint8_t* picture) {
  constexpr size_t kLength = 30;
  size_t days = 0;
  size_t months = 0;
  size_t years = 0;
  uint32_t flags = 0;
  bool separated = false;
  for (size_t i = 0; i < kLength; ++i) {
    const uint8_t c = picture[i];
    if (c == 'D') {
      ++days;
    } else if (c == 'M') {
      ++months;
    } else if (c == 'Y') {
      ++years;
    } else if (!separated) {
      separated = true;
      switch (c) {
        case '/': flags |= 0x100; break;
        case '-': flags |= 0x200; break;
        case '.': flags |= 0x400; break;
        case ' ': flags |= 0x800; break;
        default: break;
      }
    }
  }
  if (days > 0) flags |= 0x200000;
  if (months >= 3) flags |= 0x2000;
  if (months == 1 || months == 2) flags |= 0x4000;
  if (years >= 4) flags |= 0x8000;
  if (years >= 1 && years <= 3) flags |= 0x10000;
  return flags;
}

// Month place in bits 3-4, day in 6-7, year in 9-10.
uint16_t DateOrder(const uint8_t* settings) {
  const auto place = [](uint8_t v, int shift) {
    return v >= 1 && v <= 3 ? static_cast<uint16_t>(v << shift) : uint16_t{0};
  };
  return static_cast<uint16_t>(place(settings[59], 3) | place(settings[57], 6) | place(settings[61], 9));
}

// Four words, the first lowest, each four decimal digits; a negative first
// or second word makes the value negative and every word negated. As a
// packed decimal of 10 bytes: 54 + its digits (bit 7 the sign), then the
// digits two a byte, high nibble first. False when empty (or a word is no
// four digits).
bool Currency(const uint8_t* b, uint8_t* value) {
  if (Word(b) == 0xFFFF || Word(b + 2) == 0x7FFF) return false;
  int32_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = static_cast<int16_t>(Word(b + 2 * i));
  const bool negative = w[0] < 0 || w[1] < 0;
  uint8_t digits[16];
  for (int i = 0; i < 4; ++i) {
    const int32_t v = negative ? -w[3 - i] : w[3 - i];
    if (v < 0 || v > 9999) return false;
    int32_t x = v;
    for (int k = 3; k >= 0; --k, x /= 10) digits[4 * i + k] = static_cast<uint8_t>(x % 10);
  }
  int zeros = 0;
  while (zeros < 16 && digits[zeros] == 0) ++zeros;
  std::memset(value, 0, 10);
  value[0] = static_cast<uint8_t>(0x39 + 13 - zeros + (negative ? 0x80 : 0));
  for (int i = zeros; i < 16; ++i) {
    const int at = i - zeros;
    uint8_t& to = value[1 + at / 2];
    to = static_cast<uint8_t>(to | (at % 2 == 0 ? digits[i] << 4 : digits[i]));
  }
  return true;
}

// A piece of a text without the blanks it ends in when they are two or
// more (one of them kept in a piece of 128).
size_t Trimmed(const uint8_t* p, size_t n) {
  size_t end = n;
  while (end > 0 && p[end - 1] == ' ') --end;
  if (n - end < 2) return n;
  return n == sf::db::kTextChunk ? end + 1 : end;
}

bool IsSystemName(const uint8_t* name) {
  return std::any_of(std::begin(kSystemTables), std::end(kSystemTables),
                     [&](const char* s) { return std::memcmp(s, name, kNameChars) == 0; });
}

class Table {
 public:
  explicit Table(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // ---- the schema file ----

  // The schema file beside the data: not there, or there but no stream to
  // be had for want of memory.
  enum class Schema { Opened, Missing, NoMemory };
  Schema OpenSchema() {
    if (st_.schema != nullptr) return Schema::Opened;
    HostFile* f = sf::HostFileOpenBeside(s_->hostFile, st_.schemaPath.c_str());
    if (f == nullptr) return Schema::Missing;
    st_.schema = sf::FilterStreamCreate(f);
    if (st_.schema != nullptr) return Schema::Opened;
    sf::HostFileClose(f);
    return Schema::NoMemory;
  }
  // The error a schema file that did not open is reported with.
  static uint16_t ErrorOf(Schema s) { return s == Schema::NoMemory ? SO_ERROR_NOMEMORY : SO_ERROR_TRUNCATED; }
  void CloseSchema() { sf::db::CloseCompanionStream(st_.schema); }

  // The 512 bytes of the schema file at a position, what the read did not
  // deliver zero: the count delivered, or -1 when the seek failed.
  int32_t SchemaBlock(uint64_t at) {
    sf::db::CompanionBlock& b = st_.block;
    if (st_.schema == nullptr || at > INT32_MAX ||
        sf::HostFileSeek(st_.schema->hostFile, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) {
      b.count = 0;
      std::memset(b.bytes, 0, sizeof b.bytes);
      return -1;
    }
    sf::db::ReadCompanionBlock(st_.schema, b);
    std::memset(b.bytes + b.count, 0, sizeof b.bytes - b.count);
    return b.count;
  }

  // The first block and the settings block: false when a seek fails or the
  // first block does not hold its words.
  bool ReadSettings() {
    if (SchemaBlock(0) < 52) return false;
    const uint8_t* b = st_.block.bytes;
    Settings& set = st_.settings;
    const uint16_t settingsAt = Word(b + 6);
    set.directoryAt = Word(b + 14) - 1u;
    set.columnsAt = Word(b + 16) - 1u;
    set.tableCount = Word(b + 50);
    if (SchemaBlock(settingsAt) < 0) return false;
    set.dateFlags = DateFlags(b + 27);
    set.dateOrder = DateOrder(b);
    set.dateWidth = PictureWidth(b + 27, 29, 15);
    set.timeWidth = PictureWidth(b + 63, 19, 12);
    set.currencyDecimals = b[99];
    return true;
  }

  struct Found {
    uint16_t index = 0;
    int32_t firstLink = 0;
  };

  // The first user table from directory entry `from` on, its description
  // written into the SectionData and its name into the SaveData. None when
  // the directory ends, or at an entry not wholly read.
  std::optional<Found> NextUserTable(uint32_t from) {
    const Settings& set = st_.settings;
    for (uint32_t index = from; index < set.tableCount; ++index) {
      if (SchemaBlock(uint64_t{set.directoryAt} + kEntrySize * index) < static_cast<int32_t>(kEntrySize)) break;
      const uint8_t* e = st_.block.bytes;
      const auto recordCount = static_cast<int16_t>(Word(e + 28));
      if (IsSystemName(e) || recordCount == -1) continue;
      const auto columns = static_cast<int16_t>(Word(e + 26));
      const Found found{static_cast<uint16_t>(index), Long(e + 32)};
      const uint16_t firstColumn = Word(e + 40);
      std::memcpy(d_.save.tableName, e, kNameChars);
      d_.save.tableName[kNameChars] = 0;
      RbaseSection& sec = d_.section;
      sec = RbaseSection{};
      sec.tableIndex = found.index;
      sec.recordCount = recordCount;
      ReadColumns(firstColumn, static_cast<uint16_t>(std::clamp<int16_t>(columns, 0, kMaxColumns)));
      return found;
    }
    return std::nullopt;
  }

  // The definitions from column number `first` on, 28 a block; one that
  // its block does not hold whole ends the list.
  void ReadColumns(uint16_t first, uint16_t wanted) {
    RbaseSection& sec = d_.section;
    const uint64_t start = uint64_t{st_.settings.columnsAt} + uint64_t{kColumnSize} * (first == 0 ? 0u : first - 1u);
    uint16_t n = 0;
    while (n < wanted) {
      const int32_t got = SchemaBlock(start + uint64_t{kColumnSize} * n);
      for (uint32_t at = 0; n < wanted && at + kColumnSize <= kColumnRun; at += kColumnSize) {
        if (got < static_cast<int32_t>(at + kColumnSize)) {
          sec.columnCount = n;
          return;
        }
        sec.columns[n++] = Column(st_.block.bytes + at);
      }
    }
    sec.columnCount = n;
  }

  ColumnEntry Column(const uint8_t* def) const {
    const int type = std::abs(static_cast<int>(static_cast<int16_t>(Word(def + 10))));
    const Settings& set = st_.settings;
    ColumnEntry c{};
    switch (type) {
      case kInteger: c = {{}, kInteger, 10}; break;
      case kReal: c = {{}, kReal, 8}; break;
      case kDate: c = {{}, kDate, set.dateWidth}; break;
      case kTime: c = {{}, kTime, set.timeWidth}; break;
      case kCurrency: c = {{}, kCurrency, 15}; break;
      case kDouble: c = {{}, kDouble, 15}; break;
      case kNote: c = {{}, kNote, 25}; break;
      default: {  // text, and every type not known: its length, made even
        const uint32_t length = std::min<uint32_t>(Word(def + 12), 0xFFFE);
        c = {{}, kText, static_cast<uint16_t>((length + 1u) & ~1u)};
        break;
      }
    }
    std::memcpy(c.name, def, kNameChars);
    c.name[kNameChars] = 0;
    return c;
  }

  // The description of the table the SaveData names, when the SectionData
  // holds another's (the schema file opened for it, or why not).
  Schema EnsureDescription() {
    if (d_.save.tableIndex == d_.section.tableIndex) return Schema::Opened;
    const Schema opened = OpenSchema();
    if (opened != Schema::Opened) return opened;
    char name[sizeof d_.save.tableName];
    std::memcpy(name, d_.save.tableName, sizeof name);
    NextUserTable(d_.save.tableIndex);
    std::memcpy(d_.save.tableName, name, sizeof name);
    d_.section.tableIndex = d_.save.tableIndex;
    CloseSchema();
    return Schema::Opened;
  }

  // ---- the records ----

  // As many records as the data can hold, heads and fields: a table gives
  // no more (a chain of live records may loop).
  uint32_t MostRecords() const {
    uint32_t bytes = kHead;
    for (uint16_t i = 0; i < d_.section.columnCount; ++i) bytes += RecordBytes(d_.section.columns[i]);
    return st_.fileSize / bytes;
  }

  // From a link to the first live record: its link becomes nextRecordLink,
  // its first field recordPos, and the stream stands there. The walk ends
  // (recordPos kNoRecord) at the end of the data, at a link beyond it, or
  // after as many steps as the data has heads.
  void WalkToLive(int32_t link) {
    const uint32_t steps = st_.fileSize / kHead + 1;
    for (uint32_t step = 0; step < steps; ++step) {
      const uint32_t at = static_cast<uint32_t>(link) & ~1u;
      if (link < 0 || uint64_t{at} + kHead > st_.fileSize) break;
      uint8_t head[kHead];
      sf::db::SeekTo(s_, at);
      sf::db::ReadStreamBytes(s_, head, sizeof head, 0);
      if (static_cast<int16_t>(Word(head + 8)) >= 1) {
        d_.save.nextRecordLink = Long(head);
        d_.save.recordPos = static_cast<int32_t>(at + kHead);
        return;
      }
      link = Long(head);
    }
    d_.save.recordPos = kNoRecord;
  }

  // Whether a key is the first field of a live record.
  bool NamesRecord(uint32_t key) {
    if (key < kHead || key % 2 != 0 || key > st_.fileSize) return false;
    uint8_t head[kHead];
    sf::db::SeekTo(s_, key - kHead);
    sf::db::ReadStreamBytes(s_, head, sizeof head, 0);
    return static_cast<int16_t>(Word(head + 8)) >= 1;
  }

  // ---- the record loop (sf::db::RunRecordLoop) ----

  bool More() const {
    const RbaseSave& save = d_.save;
    const int16_t count = d_.section.recordCount;
    return save.recordPos != kNoRecord && count > 0 && save.recordsDelivered < count &&
           save.recordsDelivered < MostRecords();
  }
  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.recordPos); }
  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() { st_.fieldIndex = 0; }

  // After a table's last record: the next user table, or the end.
  sf::db::TableEnd End() {
    RbaseSave& save = d_.save;
    save.recordsDelivered = 0;
    ++save.tableIndex;
    if (const Schema opened = OpenSchema(); opened != Schema::Opened) {
      d_.out.ReportError(ErrorOf(opened));
      return {SO_BREAK_EOF, 0};
    }
    const std::optional<Found> next = NextUserTable(save.tableIndex);
    CloseSchema();
    if (!next) return {SO_BREAK_EOF, 0};
    save.tableIndex = next->index;
    save.nextRecordLink = next->firstLink;
    save.recordPos = kNotLocated;
    return {SO_BREAK_SECTION, 0};
  }

  int16_t ReadRecord(uint32_t key) {
    const bool sequential = st_.flags.reading != 0;
    std::optional<sf::KeptStreamBuffer> kept;
    if (!sequential) kept.emplace(s_);
    const bool present = sequential || NamesRecord(key);
    if (present) sf::db::SeekTo(s_, key);
    const RbaseSection& sec = d_.section;
    for (st_.fieldIndex = 0; st_.fieldIndex < sec.columnCount; ++st_.fieldIndex) {
      const ColumnEntry& c = sec.columns[st_.fieldIndex];
      if (present) {
        EmitValue(c, key);
      } else if (c.type == kText || c.type == kNote) {
        d_.out.EmitFieldText(nullptr, 0, 0);
      } else {
        d_.out.EmitField(nullptr);
      }
    }
    st_.fieldIndex = 0;
    if (sequential) {
      RbaseSave& save = d_.save;
      ++save.recordsDelivered;
      if (More()) WalkToLive(save.nextRecordLink);
    } else {
      kept->Restore();
    }
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  // ---- values ----

  void EmitValue(const ColumnEntry& c, uint32_t key) {
    uint8_t b[8];
    switch (c.type) {
      case kInteger:
      case kReal:
      case kDate:
        sf::db::ReadStreamBytes(s_, b, 4, 0xFF);
        d_.out.EmitField(Long(b) == kEmpty32 ? nullptr : b);
        return;
      case kTime: {
        sf::db::ReadStreamBytes(s_, b, 4, 0xFF);
        const int32_t seconds = Long(b);
        d_.out.EmitField(seconds >= 0 && seconds <= kDayLength ? b : nullptr);
        return;
      }
      case kDouble:
        sf::db::ReadStreamBytes(s_, b, 8, 0xFF);
        d_.out.EmitField(Long(b) == kEmpty32 ? nullptr : b);
        return;
      case kCurrency: {
        sf::db::ReadStreamBytes(s_, b, 8, 0xFF);
        uint8_t value[10];
        d_.out.EmitField(Currency(b, value) ? value : nullptr);
        return;
      }
      case kNote: EmitNote(key); return;
      default: EmitText(RecordBytes(c)); return;
    }
  }

  // `total` bytes of the stream, 128 at a time, each piece trimmed, as one
  // long text. A first piece beginning 0xFF 0xFF is the empty text.
  void EmitText(uint32_t total) {
    uint8_t* piece = st_.piece;
    uint32_t left = total;
    bool first = true;
    while (left > 0) {
      const uint32_t n = std::min<uint32_t>(left, sf::db::kTextChunk);
      sf::db::ReadStreamBytes(s_, piece, n, ' ');
      left -= n;
      if (first && n >= 2 && piece[0] == 0xFF && piece[1] == 0xFF) {
        d_.out.EmitFieldText(nullptr, 0, 0);
        sf::db::SeekTo(s_, uint64_t{sf::FilterStreamTell(s_)} + left);
        return;
      }
      const auto count = static_cast<uint16_t>(Trimmed(piece, n));
      const auto more = static_cast<uint16_t>(left > 0 ? 1 : 0);
      const uint8_t* chars = count > 0 ? piece : nullptr;
      if (first) {
        d_.out.EmitFieldText(chars, count, more);
      } else {
        d_.out.EmitFieldTextMore(chars, count, more);
      }
      first = false;
    }
    if (first) d_.out.EmitFieldText(nullptr, 0, 0);
  }

  // A note: its offset (in words, from two bytes before the record's first
  // field) and its length; one of 4 is held whole, others go in pieces,
  // ending with the data at the latest.
  void EmitNote(uint32_t key) {
    uint8_t b[4];
    sf::db::ReadStreamBytes(s_, b, 4, 0xFF);
    const auto offset = static_cast<int16_t>(Word(b));
    const uint16_t length = Word(b + 2);
    const int64_t at = int64_t{key} - 2 + 2 * int64_t{offset};
    if (at < 0 || at >= st_.fileSize || length == 0) {
      d_.out.EmitFieldText(nullptr, 0, 0);
      return;
    }
    const uint32_t back = sf::FilterStreamTell(s_);
    sf::db::SeekTo(s_, static_cast<uint64_t>(at));
    if (length == 4) {
      uint8_t text[4];
      sf::db::ReadStreamBytes(s_, text, 4, ' ');
      d_.out.EmitFieldText(text[0] == 0xFF ? nullptr : text, text[0] == 0xFF ? 0 : 4, 0);
    } else {
      EmitText(static_cast<uint32_t>(std::min<int64_t>(length, int64_t{st_.fileSize} - at)));
    }
    sf::db::SeekTo(s_, back);
  }

  // ---- the section ----

  SoNumberFormat Format(const ColumnEntry& c) const {
    const Settings& set = st_.settings;
    switch (c.type) {
      case kInteger: return {SO_STORAGE_LONG, SO_DISPLAY_GENERAL, 0, 0, SO_CELLALIGN_RIGHT};
      case kReal: return {SO_STORAGE_FLOAT, SO_DISPLAY_GENERAL, 0, 0, SO_CELLALIGN_RIGHT};
      case kDate: return {SO_STORAGE_LONG, SO_DISPLAY_DATE, set.dateFlags, set.dateOrder, SO_CELLALIGN_RIGHT};
      case kTime: return {SO_STORAGE_LONG1, SO_DISPLAY_TIME, 0x40000, 0x1000, SO_CELLALIGN_RIGHT};
      case kCurrency:
        return {SO_STORAGE_DECIMAL, SO_DISPLAY_CURRENCY, SO_FMTFLAG_THOUSANDS, set.currencyDecimals,
                SO_CELLALIGN_RIGHT};
      case kDouble: return {SO_STORAGE_DOUBLE, SO_DISPLAY_GENERAL, 0, 0, SO_CELLALIGN_RIGHT};
      default: return {SO_STORAGE_LONGTEXT, SO_DISPLAY_GENERAL, 0, 0, SO_CELLALIGN_LEFT};
    }
  }

  void DescribeFields() {
    const RbaseSection& sec = d_.section;
    d_.out.BeginFields();
    for (uint16_t i = 0; i < sec.columnCount; ++i) {
      const ColumnEntry& c = sec.columns[i];
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      std::memcpy(info.name, c.name, kNameChars);
      info.format = Format(c);
      info.width = c.type == kText ? std::clamp<int32_t>(c.width, 8, 40) : c.width;
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
  }

  int16_t Section() {
    d_.out.SetSectionType(SO_SECTION_DATABASE);
    char name[kNameChars + 1];
    std::memcpy(name, d_.save.tableName, kNameChars);
    name[kNameChars] = 0;
    d_.out.SetSectionName(name);
    DescribeFields();
    d_.out.SetDateBase(kDateBase, 0);
    WalkToLive(d_.save.nextRecordLink);
    return 0;
  }

 private:
  Doc& d_;
  sf::FilterStream* s_;
  RbaseState& st_;
};

struct RbaseTraits {
  static constexpr uint16_t kSaveDataSize = 26;
  static constexpr uint16_t kPrivateDataSize = 4050;
  static constexpr uint16_t kValue3 = 126;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kRbase, FILECLASS_DATABASE, "RBase ", CHARSET_PC},
                                                {kRbase5000, FILECLASS_DATABASE, "RBase 5000", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:13:43";
  using SaveData = RbaseSave;
  using SectionData = RbaseSection;
  using State = RbaseState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    if (fileId != kRbase && fileId != kRbase5000) return -2;
    RbaseState& st = d.state;
    sf::db::CloseCompanionStream(st.schema);
    st = RbaseState{};
    d.save = RbaseSave{};
    d.section = RbaseSection{};
    sf::FillOpenInfo<RbaseTraits>(info, fileId, CHARSET_PC);
    // The schema file: the '2' before a four-character extension made '1'.
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    if (length < 5 || path[length - 5] != '2') return -2;
    st.schemaPath.assign(path, length);
    st.schemaPath[length - 5] = '1';
    sf::FilterStream* s = d.fs();
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    Table t(d);
    switch (t.OpenSchema()) {
      case Table::Schema::Opened: break;
      case Table::Schema::Missing: return -5;
      case Table::Schema::NoMemory: return SF_OPEN_NOMEMORY;
    }
    const bool read = t.ReadSettings();
    const std::optional<Table::Found> first = read ? t.NextUserTable(0) : std::nullopt;
    t.CloseSchema();
    if (!first) return -2;
    d.save.tableIndex = first->index;
    d.save.nextRecordLink = first->firstLink;
    d.save.recordPos = kNotLocated;
    sf::db::SeekTo(s, 0);
    return 0;
  }

  static int16_t Section(Doc& d) { return Table(d).Section(); }

  static int16_t Read(Doc& d) {
    Table t(d);
    if (const Table::Schema opened = t.EnsureDescription(); opened != Table::Schema::Opened) {
      d.out.ReportError(Table::ErrorOf(opened));
      d.out.BreakAnswer(SO_BREAK_EOF, 0);
      return 0;
    }
    // A place taken where the table began: its first record is found now.
    if (d.save.recordPos == kNotLocated) t.WalkToLive(d.save.nextRecordLink);
    return sf::db::RunRecordLoop(d.out, d.state.flags, t);
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Table(d).ReadRecord(key); }

  static int16_t Seek(Doc& d) {
    if (Table(d).EnsureDescription() != Table::Schema::Opened) return -1;
    return sf::FilterStreamSeek(d.fs(), d.save.position, HOSTSEEK_SET);
  }

  static void Close(Doc& d) { sf::db::CloseCompanionStream(d.state.schema); }
};

}  // namespace

SF_DEFINE_FILTER(RbaseTraits)
