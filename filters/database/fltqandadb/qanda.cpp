// Q&A databases: one database section, every value as text.
//
// The file is a chain of blocks from 3584 (numbers little-endian). A block
// at B:
//
//   B        high kind byte           B + 6   block length (end = B + it)
//   B + 4    distance to the next     B + 10  low kind byte
//            block (0 or less: the    B + 11  the block's data
//            end of the chain)
//
//   kind              block
//   low 8             header; its byte at 46 is the version (4: field
//                     entries of 32 bytes and a name offset table; else 30
//                     bytes and names from the form description)
//   low 25            names of version 4: at + 12 one offset per field
//                     (from + 11), the names between consecutive offsets
//   low 2, high >= 8  the form description of other versions (also with
//   (or words 50, 48  any high kind when the words at 14 and 16 are 50 and
//   at 14 and 16)     48): tokens of a count byte and its text (a label),
//                     1 marking a field, 0 and 250 ending the form
//   low 7, high <= 5  the field table, one entry a field (at most 200)
//   260               number, money, date and time settings
//   1                 a record: a byte, the offset of the first value, and
//                     the end offset of each value (from + 11)
//
// Place of a read (the SaveData):
//
//   position          the stream position (the frame's default tell/seek)
//   recordsDelivered  records delivered by the sequential read
//   blockPos          the record block being read
//   recordPos         the record block the next read starts with (its key);
//                     kEnded once the chain's end was sent
//
//   Open: header, names, field table, settings, first record (-3 when the
//         chain ends before the header, the names or the first record)
//   Section: the field descriptions
//   Read: ReadRecord(recordPos) while the answers are 0; each walks on to
//         the next record block (recordPos), or at the chain's end sends
//         the record's break and the end break, and the read returns
//
// A record's key is its block's position. A direct ReadRecord reads the
// block at its key (every field empty when no record block stands there)
// and leaves the SaveData as it was.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "values.hpp"

namespace {

using qanda::FieldKind;
using qanda::Settings;

constexpr uint16_t kFileId = 1208;
constexpr uint32_t kFirstBlock = 3584;
constexpr uint32_t kHeadSize = 11;
constexpr size_t kMaxFields = 200;
constexpr size_t kNameMax = 39;
constexpr size_t kBlockMax = 65535;
constexpr size_t kTextMax = 2 * kBlockMax;  // a value grouped and padded stays below
constexpr uint32_t kEnded = 0;              // recordPos after the chain's end (no block lies at 0)
constexpr uint16_t kRecordKind = 1;
constexpr uint16_t kSettingsKind = 260;

#pragma pack(push, 1)
struct QandaSave {
  int32_t position;
  uint16_t recordsDelivered;
  int32_t blockPos;
  int32_t recordPos;
};
#pragma pack(pop)

struct Field {
  FieldKind kind;
  bool noName = false;
};

struct QandaState {
  uint32_t fileSize = 0;
  bool version4 = false;
  uint32_t namesPos = 0;
  uint16_t fieldCount = 0;
  Settings settings;
  sf::db::RecordFlags flags;
  uint16_t fieldIndex = 0;
  bool ended = false;  // the last ReadRecord sent the end break
  std::array<Field, kMaxFields> fields{};
  std::array<uint8_t, kBlockMax + 1> block{};
  std::array<char, kTextMax + 1> text{};
};

using Doc = sf::Doc<QandaSave, QandaState>;

struct Head {
  uint32_t pos = 0;
  uint8_t high = 0;
  uint8_t low = 0;
  int16_t distance = 0;
  uint16_t length = 0;
  uint16_t word14 = 0;
  uint16_t word16 = 0;
  uint16_t kind() const { return static_cast<uint16_t>(high * 256 + low); }
  uint32_t end() const { return pos + length; }
};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsHeader(const Head& h) { return h.low == 8; }
bool IsNames4(const Head& h) { return h.low == 25; }
bool IsForm(const Head& h) { return h.low == 2 && (h.high >= 8 || (h.word14 == 50 && h.word16 == 48)); }
bool IsFieldTable(const Head& h) { return h.low == 7 && h.high <= 5; }
bool IsSettings(const Head& h) { return h.kind() == kSettingsKind; }
bool IsRecord(const Head& h) { return h.kind() == kRecordKind; }

class Database {
 public:
  explicit Database(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // The block head at pos; none when its 11 bytes lie past the data.
  std::optional<Head> HeadAt(uint64_t pos) const {
    if (pos < kFirstBlock || pos + kHeadSize > st_.fileSize) return std::nullopt;
    uint8_t b[18];
    sf::db::SeekTo(s_, pos);
    sf::db::ReadStreamBytes(s_, b, sizeof b, 0xFF);
    Head h;
    h.pos = static_cast<uint32_t>(pos);
    h.high = b[0];
    h.distance = static_cast<int16_t>(Word(b + 4));
    h.length = Word(b + 6);
    h.low = b[10];
    h.word14 = Word(b + 14);
    h.word16 = Word(b + 16);
    return h;
  }

  std::optional<Head> After(const Head& h) const {
    if (h.distance <= 0) return std::nullopt;
    return HeadAt(uint64_t{h.pos} + static_cast<uint16_t>(h.distance));
  }

  // The first block from `from` on (itself included) that `wanted` takes.
  template <class Pred>
  std::optional<Head> Find(std::optional<Head> from, Pred wanted) const {
    for (; from; from = After(*from)) {
      if (wanted(*from)) return from;
    }
    return std::nullopt;
  }
  template <class Pred>
  std::optional<Head> FindFromStart(Pred wanted) const {
    return Find(HeadAt(kFirstBlock), wanted);
  }

  // A block's bytes (at most to the end of the data) into the block buffer;
  // gives how many.
  size_t LoadBlock(const Head& h) {
    const size_t n = std::min<uint64_t>(h.length, st_.fileSize - h.pos);
    sf::db::SeekTo(s_, h.pos);
    sf::db::ReadStreamBytes(s_, st_.block.data(), n, 0);
    return n;
  }

  int16_t Open() {
    const std::optional<Head> header = FindFromStart(IsHeader);
    if (!header) return -3;
    const size_t n = LoadBlock(*header);
    st_.version4 = n > 46 && st_.block[46] == 4;
    const std::optional<Head> names = FindFromStart(st_.version4 ? IsNames4 : IsForm);
    if (!names) return -3;
    st_.namesPos = names->pos;
    if (const std::optional<Head> table = FindFromStart(IsFieldTable)) ReadFieldTable(*table);
    if (const std::optional<Head> settings = FindFromStart(IsSettings)) ReadSettings(*settings);
    const std::optional<Head> first = FindFromStart(IsRecord);
    if (!first) return -3;
    ApplySettings();
    d_.save = QandaSave{};
    d_.save.position = static_cast<int32_t>(first->pos);
    d_.save.blockPos = static_cast<int32_t>(first->pos);
    d_.save.recordPos = static_cast<int32_t>(first->pos);
    return 0;
  }

  void DescribeFields() {
    std::array<std::array<char, kNameMax + 1>, kMaxFields> names{};
    if (const std::optional<Head> block = HeadAt(st_.namesPos)) {
      if (st_.version4) {
        ReadNameTable(*block, names);
      } else {
        ReadForm(*block, names);
      }
    }
    d_.out.BeginFields();
    for (size_t i = 0; i < st_.fieldCount; ++i) {
      const Field& f = st_.fields[i];
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      info.width = 15;
      if (!f.noName) std::memcpy(info.name, names[i].data(), kNameMax);
      info.format.align = f.kind.align;
      if (f.kind.type == qanda::kLongText) {
        info.format.storage = SO_STORAGE_LONGTEXT;
      } else {
        info.format.storage = SO_STORAGE_TEXT;
        info.format.decimals = 20;
      }
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
  }

  int16_t ReadRecord(uint32_t key) {
    const bool sequential = st_.flags.reading != 0;
    st_.ended = false;
    // A direct read leaves the sequential read's stream as it was.
    std::optional<sf::KeptStreamBuffer> kept;
    if (!sequential) kept.emplace(s_);
    const std::optional<Head> h = HeadAt(key);
    const bool present = h && IsRecord(*h);
    if (present) {
      if (sequential) d_.save.blockPos = static_cast<int32_t>(key);
      DeliverValues(*h);
    } else {
      for (st_.fieldIndex = 0; st_.fieldIndex < st_.fieldCount; ++st_.fieldIndex) EmitEmpty(st_.fields[st_.fieldIndex]);
    }
    st_.fieldIndex = 0;
    if (!sequential) {
      kept->Restore();
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    const std::optional<Head> next = present ? Find(After(*h), IsRecord) : std::nullopt;
    if (next) {
      d_.save.recordPos = static_cast<int32_t>(next->pos);
      ++d_.save.recordsDelivered;
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    d_.save.recordPos = static_cast<int32_t>(kEnded);
    const int16_t answer = sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    d_.out.BreakAnswer(SO_BREAK_EOF, 0);
    st_.ended = true;
    return answer;
  }

  int16_t Read() {
    st_.flags.reading = 1;
    st_.flags.lastAnswer = 0;
    if (static_cast<uint32_t>(d_.save.recordPos) == kEnded) {
      d_.out.BreakAnswer(SO_BREAK_EOF, 0);
    } else {
      // After the end break the read returns, whatever the host answered.
      while (ReadRecord(static_cast<uint32_t>(d_.save.recordPos)) == 0 && !st_.ended) {
      }
    }
    st_.flags.reading = 0;
    return 0;
  }

 private:
  void ReadFieldTable(const Head& h) {
    const size_t entry = st_.version4 ? 32 : 30;
    const size_t n = LoadBlock(h);
    const size_t room = n > kHeadSize ? n - kHeadSize : 0;
    const size_t declared = h.length > kHeadSize ? (h.length - kHeadSize) / entry : 0;
    // Entries past the data would be read as nothing: they are not fields.
    st_.fieldCount = static_cast<uint16_t>(std::min({declared, room / entry, kMaxFields}));
    for (size_t i = 0; i < st_.fieldCount; ++i) {
      const uint8_t* e = st_.block.data() + kHeadSize + entry * i;
      Field& f = st_.fields[i];
      f.noName = Word(e) == 64 && Word(e + 3) == 1;
      rawKind_[i] = e[2];
      rawFormat_[i] = e[25];
    }
  }

  void ReadSettings(const Head& h) {
    const size_t n = LoadBlock(h);
    if (n < 63) return;
    const uint8_t* b = st_.block.data();
    Settings& s = st_.settings;
    s.symbol = b[51];
    s.symbolPlace = b[57];
    s.symbolBlank = b[58];
    s.moneyDecimals = static_cast<uint8_t>(b[59] > 0 ? b[59] - 1 : 0);
    s.decimalSeparator = b[60] == 2 ? ',' : '.';
    s.timeFormat = b[61];
    s.dateFormat = b[62];
  }

  void ApplySettings() {
    for (size_t i = 0; i < st_.fieldCount; ++i) {
      st_.fields[i].kind = qanda::KindOf(rawKind_[i], rawFormat_[i], st_.settings.moneyDecimals);
    }
  }

  // Version 4: offsets from + 12, one a field; the name of field i lies
  // between + 11 + offset i and + 11 + offset i + 1.
  void ReadNameTable(const Head& h, std::array<std::array<char, kNameMax + 1>, kMaxFields>& names) {
    const size_t n = LoadBlock(h);
    auto offset = [&](size_t i) -> size_t {
      const size_t at = 12 + 2 * i;
      return at + 2 <= n ? kHeadSize + Word(st_.block.data() + at) : n;
    };
    for (size_t i = 0; i < st_.fieldCount; ++i) {
      const size_t from = std::min(offset(i), n);
      const size_t to = std::min(offset(i + 1), n);
      const size_t len = to > from ? std::min(to - from, kNameMax) : 0;
      std::memcpy(names[i].data(), st_.block.data() + from, len);
    }
  }

  // Other versions: the labels before the field marks of the form
  // description, which may go on in the chain's next form blocks.
  void ReadForm(const Head& first, std::array<std::array<char, kNameMax + 1>, kMaxFields>& names) {
    std::optional<Head> block = first;
    size_t n = LoadBlock(*block);
    size_t at = kHeadSize;
    auto next = [&]() -> int {
      while (at >= n) {
        block = Find(After(*block), IsForm);
        if (!block) return -1;
        n = LoadBlock(*block);
        at = kHeadSize;
      }
      return st_.block[at++];
    };
    std::array<char, kNameMax + 1> label{};
    size_t field = 0;
    while (field < st_.fieldCount) {
      const int count = next();
      if (count < 0) return;
      if (count == 0) {
        const int after = next();
        if (after < 0 || after == 250) return;
      } else if (count == 1) {
        names[field++] = label;
        label = {};
      } else {
        label = {};
        for (int i = 0; i < count; ++i) {
          const int c = next();
          if (c < 0) return;
          if (static_cast<size_t>(i) < kNameMax) label[static_cast<size_t>(i)] = static_cast<char>(c);
        }
      }
    }
  }

  void EmitEmpty(const Field& f) {
    if (f.kind.type == qanda::kLongText) {
      sf::db::EmitLongText(d_.out, nullptr, 0);
    } else {
      d_.out.EmitField(nullptr);
    }
  }

  void DeliverValues(const Head& h) {
    const size_t n = LoadBlock(h);
    uint8_t* b = st_.block.data();
    auto word = [&](size_t at) -> std::optional<size_t> {
      if (at + 2 > n) return std::nullopt;
      return Word(b + at);
    };
    std::optional<size_t> start = word(12);
    for (st_.fieldIndex = 0; st_.fieldIndex < st_.fieldCount; ++st_.fieldIndex) {
      const std::optional<size_t> end = word(14 + 2 * size_t{st_.fieldIndex});
      // A value lies inside the block: a negative length or an offset past
      // the block makes it empty.
      size_t from = 0;
      size_t len = 0;
      if (start && end && *end > *start) {
        from = std::min(kHeadSize + *start, n);
        len = std::min(kHeadSize + *end, n) - from;
      }
      EmitValue(st_.fields[st_.fieldIndex], b + from, len);
      start = end;
    }
  }

  void EmitValue(const Field& f, uint8_t* bytes, size_t len) {
    if (f.kind.type == qanda::kLongText) {
      qanda::ExpandBlankPairs(bytes, len);
      sf::db::EmitLongText(d_.out, len == 0 ? nullptr : bytes, len);
      return;
    }
    const std::string_view stored(reinterpret_cast<const char*>(bytes), len);
    qanda::TextOut out(st_.text.data(), kTextMax);
    bool present = true;
    switch (f.kind.type) {
      case qanda::kNumber:
        present = qanda::FormatNumber(stored, f.kind.decimals, f.kind.grouping != 0,
                                      st_.settings.decimalSeparator, out);
        break;
      case qanda::kMoney: present = qanda::FormatMoney(stored, f.kind.grouping != 0, st_.settings, out); break;
      case qanda::kDate: qanda::FormatDate(stored, st_.settings.dateFormat, out); break;
      case qanda::kTime: qanda::FormatTime(stored, st_.settings.timeFormat, out); break;
      default:
        qanda::ExpandBlankPairs(bytes, len);
        out.Put(stored);
        break;
    }
    if (!present) {
      d_.out.EmitField(nullptr);
      return;
    }
    st_.text[out.size()] = '\0';
    d_.out.EmitField(st_.text.data());
  }

  Doc& d_;
  sf::FilterStream* s_;
  QandaState& st_;
  std::array<uint8_t, kMaxFields> rawKind_{};
  std::array<uint8_t, kMaxFields> rawFormat_{};
};

struct QandaTraits {
  static constexpr uint16_t kSaveDataSize = 14;
  static constexpr uint16_t kPrivateDataSize = 2174;
  static constexpr uint16_t kValue3 = 144;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_DATABASE, "Q&A Database", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:11:33";
  using SaveData = QandaSave;
  using SectionData = sf::NoSectionData;
  using State = QandaState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    d.state.~QandaState();
    new (&d.state) QandaState();
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) d.state.fileSize = sf::FilterStreamTell(s);
    const int16_t r = Database(d).Open();
    if (r != 0) return r;
    sf::FillOpenInfo<QandaTraits>(info, kFileId, CHARSET_PC);
    sf::db::SeekTo(s, static_cast<uint32_t>(d.save.recordPos));
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Database(d).DescribeFields();
    sf::db::SeekTo(d.fs(), static_cast<uint32_t>(d.save.recordPos));
    return 0;
  }

  static int16_t Read(Doc& d) { return Database(d).Read(); }
  static int16_t ReadRecord(Doc& d, uint32_t key) { return Database(d).ReadRecord(key); }
};

}  // namespace

SF_DEFINE_FILTER(QandaTraits)
