// CEO Decision Base files: one database section; the field descriptions
// and the records located by a big-endian header; records are fixed runs
// of 128-byte pages, each page beginning with a 12-byte page header.
//
// The file (words high byte first, 32-bit numbers as two words, high
// first):
//
//   8     base, added to every page position
//   12    page size (128), 20: 7
//   64    the settings area's descriptor, 80 the field descriptions', 128
//         the records': the first page at + 12 (position = page x 128 +
//         base)
//   settings  + 46 a word: non-zero turns digit grouping on with the
//         separator in the byte after it
//   fields    from + 12, 384 bytes each, at most 99: + 0 number 1 to 99
//         (else the list ends), + 2 name length, + 4 the name, + 30 display
//         width, + 44 type (0 text, 1 number), + 46 alignment (text) or
//         subtype (0 number, 1 money, 2 compact number), + 50 decimals,
//         + 56 text length, + 58 number length, + 60 offset in the record
//   record    + 12 the fields' 2-bit states (field 0 in the top bits),
//         + 44 the values at their offsets; a value running over a page
//         boundary continues after the next page's header, and the later
//         values move on by 12 with it
//
// Place of a read (the SaveData), and who moves it:
//
//   recordPos         the slot of the next record (ReadRecord, sequential)
//   endFlag           set when the next slot does not fit in the file
//   key               the key of the next record (= recordPos)
//
//   opened --Section--> fields, slot size, the first slot --Read:
//          ReadRecord per slot--> SO_BREAK_EOF (the read gives 0)
//
// A record's key is its slot's position: a direct ReadRecord with it reads
// that slot again and moves nothing; a key that names no slot in the record
// area and the file gives every field empty.
#include <algorithm>
#include <cstring>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"

namespace {

constexpr uint16_t kDecision = 1219;
constexpr uint32_t kPage = 128;
constexpr uint32_t kPageHeader = 12;
constexpr uint32_t kStates = 32;
constexpr uint32_t kValuesAt = kPageHeader + kStates;
constexpr size_t kMaxFields = 99;
constexpr uint32_t kDescription = 384;
constexpr size_t kNameChars = 39;
constexpr uint32_t kMaxValue = 261;
constexpr int kIntegerDigits = 17;
constexpr int kFractionDigits = 15;

#pragma pack(push, 1)
struct DecisionSave {
  int32_t position;
  uint16_t recordsDelivered;
  uint16_t endFlag;
  int32_t recordPos;
  int32_t key;
};
#pragma pack(pop)
static_assert(sizeof(DecisionSave) == 16);

enum class Kind : uint8_t { Text, Number, Money, Compact, Other };

struct FieldEntry {
  Kind kind = Kind::Other;
  uint16_t length = 0;
  uint32_t offset = 0;
  uint16_t decimals = 0;
};

struct DecisionState {
  sf::db::RecordFlags flags;
  uint32_t fileSize = 0;
  uint32_t fieldsAt = 0;
  uint32_t recordsAt = 0;
  bool grouping = true;
  char separator = ',';
  FieldEntry fields[kMaxFields];
  uint16_t fieldCount = 0;
  uint32_t slot = kPage;
  uint8_t states[kStates] = {};
  uint8_t value[kMaxValue + 1] = {};
};

using Doc = sf::Doc<DecisionSave, DecisionState>;

uint16_t WordAt(sf::FilterStream* s, uint64_t at) {
  sf::db::SeekTo(s, at);
  return sf::GetWordBigEndian(s);
}
uint32_t LongAt(sf::FilterStream* s, uint64_t at) {
  const uint32_t high = WordAt(s, at);
  return high << 16 | sf::GetWordBigEndian(s);
}

// The digit in nibble i of `v` (0 the high nibble of byte 0).
constexpr uint8_t Nibble(const uint8_t* v, int i) {
  const uint8_t b = v[i / 2];
  return static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F);
}

// A number or money value of 20 bytes as text: "$" for money, "-" when
// negative, the integer digits without leading zeros (grouped by three
// when grouping is on), "." and as many fraction digits as the field's
// decimals. Gives the count.
size_t FormatDecimal(const uint8_t* v, bool money, uint16_t decimals, bool grouping, char separator, char* out) {
  size_t n = 0;
  if (money) out[n++] = '$';
  if (v[0] == '-') out[n++] = '-';
  char digits[kIntegerDigits];
  int count = 0;
  for (int i = 0; i < kIntegerDigits; ++i) {
    const uint8_t d = Nibble(v, 2 + i);
    if (count == 0 && d == 0) continue;
    digits[count++] = static_cast<char>('0' + d);
  }
  if (count == 0) digits[count++] = '0';
  for (int i = 0; i < count; ++i) {
    if (grouping && i > 0 && (count - i) % 3 == 0) out[n++] = separator;
    out[n++] = digits[i];
  }
  const int places = std::min<int>(decimals, kFractionDigits);
  if (places > 0) {
    out[n++] = '.';
    for (int i = 0; i < places; ++i) out[n++] = static_cast<char>('0' + Nibble(v, 21 + i));
  }
  return n;
}

// A compact number of 10 bytes: the sign at 2, the count n of integer
// digits in the low nibble of 3, the digits from the high nibble of 4: n
// integer digits and min(14 - n, 8) fraction digits, gathered as one
// integer and divided once. An n above 8 gives 0.
double CompactValue(const uint8_t* v) {
  const int n = v[3] & 0x0F;
  if (n > 8) return 0;
  const int fraction = std::min(14 - n, 8);
  int64_t digits = 0;
  for (int i = 0; i < n + fraction; ++i) digits = digits * 10 + Nibble(v, 8 + i);
  int64_t scale = 1;
  for (int i = 0; i < fraction; ++i) scale *= 10;
  const double value = static_cast<double>(digits) / static_cast<double>(scale);
  return v[2] == '-' ? -value : value;
}

class Database {
 public:
  explicit Database(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // The field table and the slot size from the descriptions; `emit` sends
  // the field descriptions too.
  void ReadFields(bool emit) {
    if (emit) d_.out.BeginFields();
    st_.fieldCount = 0;
    for (uint32_t k = 0; k < kMaxFields; ++k) {
      const uint64_t at = uint64_t{st_.fieldsAt} + 12 + uint64_t{k} * kDescription;
      const uint16_t number = WordAt(s_, at);
      if (number < 1 || number > kMaxFields) break;
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      const size_t nameLength = std::min<size_t>(WordAt(s_, at + 2), kNameChars);
      sf::db::ReadStreamBytes(s_, info.name, nameLength, 0);
      info.name[nameLength] = '\0';
      info.width = WordAt(s_, at + 30);
      const uint16_t type = WordAt(s_, at + 44);
      const uint16_t code = sf::GetWordBigEndian(s_);
      const uint16_t decimals = WordAt(s_, at + 50);
      const uint16_t textLength = WordAt(s_, at + 56);
      const uint16_t numberLength = sf::GetWordBigEndian(s_);
      FieldEntry& f = st_.fields[st_.fieldCount++];
      f = FieldEntry{};
      f.offset = LongAt(s_, at + 60);
      SoNumberFormat& n = info.format;
      n.align = SO_CELLALIGN_RIGHT;
      if (type == 0) {
        f.kind = Kind::Text;
        f.length = textLength;
        n.storage = SO_STORAGE_TEXT;
        n.decimals = textLength;
        n.align = code == 1 ? static_cast<uint16_t>(SO_CELLALIGN_CENTER)
                  : code == 2 ? static_cast<uint16_t>(SO_CELLALIGN_RIGHT)
                              : static_cast<uint16_t>(SO_CELLALIGN_LEFT);
      } else if (type == 1) {
        f.length = numberLength;
        switch (code) {
          case 0:
          case 1:
            f.kind = code == 0 ? Kind::Number : Kind::Money;
            f.decimals = decimals;
            n.storage = SO_STORAGE_LONGTEXT;
            n.display = SO_DISPLAY_GENERAL;
            break;
          case 2:
            f.kind = Kind::Compact;
            n.storage = SO_STORAGE_DOUBLE;
            n.display = SO_DISPLAY_SCIENTIFIC;
            n.decimals = decimals;
            break;
          default:
            f.kind = Kind::Text;
            n.storage = SO_STORAGE_TEXT;
            break;
        }
      } else {
        f.kind = Kind::Other;
        n.storage = SO_STORAGE_ERROR;
        n.align = SO_CELLALIGN_LEFT;
      }
      if (emit) d_.out.DefineField(info);
    }
    if (emit) d_.out.EndFields();
    // Whole pages: the last field's end and the 44 bytes before the values.
    uint64_t end = 0;
    if (st_.fieldCount > 0) {
      const FieldEntry& last = st_.fields[st_.fieldCount - 1];
      end = uint64_t{last.offset} + last.length;
    }
    st_.slot = static_cast<uint32_t>(std::min<uint64_t>((end + 45) / kPage + 1, 0xFFFFFFFFu / kPage) * kPage);
  }

  // ---- records ----

  bool Fits(uint64_t at) const { return at + st_.slot <= st_.fileSize; }

  bool More() const { return d_.save.endFlag == 0; }
  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.recordPos); }
  int16_t Read(uint32_t key) { return ReadRecord(key); }
  void EndRecord() {}
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 0}; }

  int16_t ReadRecord(uint32_t key) {
    if (st_.flags.reading != 0) {
      Deliver(true, static_cast<uint32_t>(d_.save.recordPos));
      const uint64_t next = uint64_t{static_cast<uint32_t>(d_.save.recordPos)} + st_.slot;
      d_.save.recordPos = static_cast<int32_t>(static_cast<uint32_t>(std::min<uint64_t>(next, 0xFFFFFFFFu)));
      d_.save.key = d_.save.recordPos;
      d_.save.endFlag = Fits(next) ? 0 : 1;
      ++d_.save.recordsDelivered;
      return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
    }
    // A direct read leaves the sequential read's buffer and place as they were.
    const sf::KeptStreamBuffer kept(s_);
    const bool present = key >= st_.recordsAt && (key - st_.recordsAt) % st_.slot == 0 && Fits(key);
    Deliver(present, key);
    kept.Restore();
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

 private:
  uint8_t StateOf(uint32_t k) const { return static_cast<uint8_t>(st_.states[k / 4] >> (6 - 2 * (k % 4)) & 3); }

  void EmitEmpty(const FieldEntry& f) {
    if (f.kind == Kind::Number || f.kind == Kind::Money) {
      d_.out.EmitFieldText(nullptr, 0, 0);
    } else {
      d_.out.EmitField(nullptr);
    }
  }

  // The value of field f into the zeroed value buffer, at most 261 bytes of
  // it: its place is the values' start + its offset + `shift` (12 for each
  // page boundary an earlier value ran over). Every boundary the whole
  // stored value runs over passes the next page's header and adds 12 to
  // the shift.
  void ReadValue(uint32_t slot, uint64_t& shift, const FieldEntry& f) {
    std::memset(st_.value, 0, sizeof st_.value);
    uint32_t left = f.length;
    uint32_t kept = 0;
    uint64_t at = uint64_t{slot} + kValuesAt + f.offset + shift;
    while (left > 0) {
      const uint64_t boundary = (at - slot) / kPage * kPage + kPage + slot;
      const auto piece = static_cast<uint32_t>(std::min<uint64_t>(left, boundary - at));
      const uint32_t copy = std::min(piece, kMaxValue - kept);
      if (copy > 0) {
        sf::db::SeekTo(s_, at);
        sf::db::ReadStreamBytes(s_, st_.value + kept, copy, 0);
        kept += copy;
      }
      left -= piece;
      at += piece;
      if (left > 0) {
        at += kPageHeader;
        shift += kPageHeader;
      }
    }
  }

  void Deliver(bool present, uint32_t slot) {
    if (!present) {
      for (uint16_t k = 0; k < st_.fieldCount; ++k) EmitEmpty(st_.fields[k]);
      return;
    }
    sf::db::SeekTo(s_, uint64_t{slot} + kPageHeader);
    sf::db::ReadStreamBytes(s_, st_.states, kStates, 0);
    uint64_t shift = 0;
    for (uint16_t k = 0; k < st_.fieldCount; ++k) {
      const FieldEntry& f = st_.fields[k];
      ReadValue(slot, shift, f);
      if (StateOf(k) != 1) {
        EmitEmpty(f);
        continue;
      }
      switch (f.kind) {
        case Kind::Text: d_.out.EmitField(st_.value); break;
        case Kind::Number:
        case Kind::Money: {
          char text[64];
          const size_t n =
              FormatDecimal(st_.value, f.kind == Kind::Money, f.decimals, st_.grouping, st_.separator, text);
          d_.out.EmitFieldText(text, static_cast<uint16_t>(n), 0);
          break;
        }
        case Kind::Compact: {
          const double v = CompactValue(st_.value);
          d_.out.EmitField(&v);
          break;
        }
        case Kind::Other: d_.out.EmitField(nullptr); break;
      }
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  DecisionState& st_;
};

struct DecisionTraits {
  static constexpr uint16_t kSaveDataSize = 16;
  static constexpr uint16_t kPrivateDataSize = 1562;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 63;
  static constexpr sf::FileType kFileTypes[] = {{kDecision, FILECLASS_DATABASE, "CEO Decision Base", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Aug 24 1994";
  static constexpr char kBuildTime[] = "18:40:47";
  using SaveData = DecisionSave;
  using SectionData = sf::NoSectionData;
  using State = DecisionState;

  static uint32_t AreaAt(sf::FilterStream* s, uint32_t descriptor, uint32_t base) {
    const uint64_t at = uint64_t{LongAt(s, descriptor + 12u)} * kPage + base;
    return static_cast<uint32_t>(std::min<uint64_t>(at, 0xFFFFFFFFu));
  }

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kDecision) return SF_OPEN_BADSTRUCTURE;
    sf::FilterStream* s = d.fs();
    DecisionState& st = d.state;
    st = DecisionState{};
    d.save = DecisionSave{};
    sf::FillOpenInfo<DecisionTraits>(info, kDecision, CHARSET_PC);
    const uint32_t base = LongAt(s, 8);
    if (WordAt(s, 12) != kPage || WordAt(s, 20) != 7) return SF_OPEN_BADSTRUCTURE;
    const uint32_t settings = AreaAt(s, 64, base);
    st.fieldsAt = AreaAt(s, 80, base);
    st.recordsAt = AreaAt(s, 128, base);
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    // Settings past the end of the file: grouping with ','.
    if (uint64_t{settings} + 49 <= st.fileSize) {
      st.grouping = WordAt(s, uint64_t{settings} + 46) != 0;
      const int c = sf::FilterStreamGetByte(s);
      st.separator = st.grouping ? static_cast<char>(c < 0 ? ',' : c) : ',';
    }
    // The place at the section's start is the place a return to it gives back.
    Start(d, false);
    return 0;
  }

  // The field table, the slot size and the first slot.
  static void Start(Doc& d, bool emit) {
    Database db(d);
    db.ReadFields(emit);
    d.save.recordsDelivered = 0;
    d.save.recordPos = static_cast<int32_t>(d.state.recordsAt);
    d.save.key = d.save.recordPos;
    d.save.endFlag = db.Fits(d.state.recordsAt) ? 0 : 1;
  }

  static int16_t Section(Doc& d) {
    sf::FilterStream* s = d.fs();
    const uint32_t kept = sf::FilterStreamTell(s);
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Start(d, true);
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

SF_DEFINE_FILTER(DecisionTraits)
