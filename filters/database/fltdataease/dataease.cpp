// DataEase tables: the form file is the document (field definitions,
// names, choice lists and pictures); the records lie in the data file
// beside it, the form's path with its extension made "DBM". One database
// section; most values are texts built from the record's bytes.
//
// The form file (little-endian words):
//
//   0            A;  A + 2: B;  A + B + 4: L, the bytes of the definitions
//   40           the field definitions, 16 bytes each (L / 16 of them):
//                0-1 name offset in the name area, 2 type, 3 display width,
//                4 number kind or picture offset, 5 digits before the point
//                + 1, 6 text format or choice entry, 7 length in the
//                record, 9-10 offset in the record, 13 (4 or less)
//   40 + L       word D, the choice table (6-byte entries: the word at 4 is
//                a list's offset in the text area: a count byte, then the
//                choices zero-ended); then word E, the name area; then a
//                word, the text area
//
// The data file: records of 3 + (fields - 1) / 8 + the field lengths bytes
// from 0; the first byte of each its status (odd: deleted, above 15: the
// end of the records). It is read through a 2048-byte window, opened for
// each load of the window and closed again at once.
//
// Place of a read (the SaveData; tell and seek keep nothing else):
//
//   recordPos         where the next record is looked for (a deleted one
//                     there is passed over); moved by a sequential read only
//   recordsDelivered  records delivered
//
//   opened --Section--> field descriptions, the date base
//          --Read: ReadRecord from recordPos until the host stops it-->
//          --the end status, no window, or a field that cannot be read
//            or decoded--> SO_BREAK_EOF
//
// A record's key is the position its search began at, plus 1 (the host
// takes key 0 for one that names no record): a direct ReadRecord with it
// passes the same deleted records and delivers the same record. A key that
// finds no record (or lies between records) gives every field empty.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"

namespace {

constexpr uint16_t kDataEase = 1205;
constexpr uint32_t kDateBase = 2154340;
constexpr uint32_t kDefinitionsAt = 40;
constexpr uint32_t kDefinitionSize = 16;
constexpr size_t kWindow = 2048;
constexpr size_t kNameChars = 39;
constexpr size_t kTextMax = 255;  // characters of a built text
constexpr size_t kChoiceMax = 254;
constexpr uint8_t kEndStatus = 15;

enum FieldType : uint8_t {
  kText = 1,
  kFormatted = 2,
  kNumber = 3,
  kDate = 4,
  kTime = 5,
  kChoice = 8,
};

enum TextFormat : uint8_t {
  kPlain = 0,
  kTelephone3 = 3,
  kTelephone4 = 4,
  kPicture = 127,
};

#pragma pack(push, 1)
struct DataEaseSave {
  int32_t recordPos;
  uint16_t recordsDelivered;
  uint16_t unused;
};
static_assert(sizeof(DataEaseSave) == 8);
#pragma pack(pop)

struct Definition {
  uint16_t nameOffset;
  uint8_t type;
  uint8_t width;     // byte 3
  uint8_t kind;      // byte 4: number kind, picture offset
  uint8_t digits;    // byte 5
  uint8_t format;    // byte 6: text format, choice entry
  uint8_t length;    // byte 7
  uint16_t offset;   // bytes 9-10
};

struct DataEaseState {
  std::string path;       // the form's path, kept whole
  std::string dataPath;   // with "DBM" for its extension
  std::vector<Definition> fields;
  uint32_t recordSize = 0;
  uint32_t choiceTable = 0;
  uint32_t nameArea = 0;
  uint32_t textArea = 0;
  uint8_t window[kWindow + 1] = {};
  int64_t windowPos = -1;  // none loaded
  uint32_t windowCount = 0;
  uint16_t fieldIndex = 0;
  sf::db::RecordFlags flags;
  char text[kTextMax + 1] = {};
};

using Doc = sf::Doc<DataEaseSave, DataEaseState>;

uint16_t Word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// What a field's value came to: delivered, empty, or the reading ends.
enum class Value { Given, Empty, Fails };

class Table {
 public:
  explicit Table(Doc& d) : d_(d), s_(d.fs()), st_(d.state) {}

  // ---- the form file ----

  // n bytes of the form at a position; false when they are not all there.
  bool FormBytes(uint32_t at, void* to, size_t n) {
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(std::min<uint32_t>(at, INT32_MAX)), HOSTSEEK_SET) != 0) {
      return false;
    }
    auto* out = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i) {
      const int c = sf::FilterStreamGetByte(s_);
      if (c < 0) return false;
      out[i] = static_cast<uint8_t>(c);
    }
    return true;
  }
  std::optional<uint16_t> FormWord(uint32_t at) {
    uint8_t b[2];
    if (!FormBytes(at, b, 2)) return std::nullopt;
    return Word(b);
  }

  // A zero-ended text of the form, at most `most` characters; the count.
  size_t FormText(uint32_t at, char* to, size_t most) {
    size_t n = 0;
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(std::min<uint32_t>(at, INT32_MAX)), HOSTSEEK_SET) == 0) {
      while (n < most) {
        const int c = sf::FilterStreamGetByte(s_);
        if (c <= 0) break;
        to[n++] = static_cast<char>(c);
      }
    }
    to[n] = 0;
    return n;
  }

  // ---- the data file, through the window ----

  // The window's index of n bytes at data position p, loading the window
  // there when it does not hold them; none when they cannot be had.
  std::optional<size_t> Window(uint64_t p, size_t n) {
    if (st_.windowPos >= 0 && p >= static_cast<uint64_t>(st_.windowPos) &&
        p + n <= static_cast<uint64_t>(st_.windowPos) + st_.windowCount) {
      return static_cast<size_t>(p - static_cast<uint64_t>(st_.windowPos));
    }
    if (n > kWindow || p > INT32_MAX) return std::nullopt;
    st_.windowPos = -1;
    st_.windowCount = 0;
    HostFile* f = sf::HostFileOpenBeside(s_->hostFile, st_.dataPath.c_str());
    if (f == nullptr) return std::nullopt;
    uint16_t got = 0;
    const bool read = sf::HostFileSeek(f, static_cast<int32_t>(p), HOSTSEEK_SET) == 0 &&
                      sf::HostFileRead(f, st_.window, kWindow, &got) == 0;
    sf::HostFileClose(f);
    if (!read) return std::nullopt;
    st_.windowPos = static_cast<int64_t>(p);
    st_.windowCount = std::min<uint32_t>(got, kWindow);
    st_.window[st_.windowCount] = 0;
    if (st_.windowCount < n) return std::nullopt;
    return 0;
  }

  // ---- values ----

  // The value of field `f` of the record at `record` into `text` (or the
  // number buffer); `out` points at it when given.
  Value Decode(const Definition& f, uint64_t record, const void** out) {
    *out = nullptr;
    switch (f.type) {
      case kText: return Plain(f, record, out);
      case kFormatted: return Formatted(f, record, out);
      case kNumber: return Number(f, record, out);
      case kDate:
      case kTime: return Stamp(f, record, out);
      case kChoice: return Choice(f, record, out);
      default: return Value::Empty;
    }
  }

  // The field's bytes in the window: they must lie in the record.
  const uint8_t* FieldBytes(const Definition& f, uint64_t record, size_t n) {
    if (uint32_t{f.offset} + n > st_.recordSize) return nullptr;
    const std::optional<size_t> at = Window(record + f.offset, n);
    return at ? st_.window + *at : nullptr;
  }

  Value Plain(const Definition& f, uint64_t record, const void** out) {
    const uint8_t* b = FieldBytes(f, record, f.length);
    if (b == nullptr) return Value::Fails;
    size_t end = 0;
    while (end < f.length && b[end] != 0) ++end;
    size_t begin = 0;
    while (begin < end && b[begin] == ' ') ++begin;
    while (end > begin && b[end - 1] == ' ') --end;
    const size_t n = std::min(end - begin, kTextMax);
    std::memcpy(st_.text, b + begin, n);
    st_.text[n] = 0;
    *out = st_.text;
    return Value::Given;
  }

  Value Formatted(const Definition& f, uint64_t record, const void** out) {
    const uint8_t* b = FieldBytes(f, record, f.length);
    if (b == nullptr) return Value::Fails;
    // The field's data bytes, blanks beyond them.
    const auto data = [&](size_t i) -> uint8_t { return i < f.length ? b[i] : ' '; };
    char* t = st_.text;
    size_t n = 0;
    switch (f.format) {
      case kPlain: {
        n = std::min<size_t>(f.width, kTextMax);
        for (size_t i = 0; i < n; ++i) {
          if (data(i) == 0) return Value::Empty;
          t[i] = static_cast<char>(data(i));
        }
        break;
      }
      case kTelephone3:
      case kTelephone4: {
        // Format 3: '-' at 3 and 6; format 4: '(' at 0, ')' at 4, '-' at 5
        // and 9; the data bytes in the other places, blanks after a zero.
        n = std::min<size_t>(f.width + (f.format == kTelephone3 ? 2u : 4u), kTextMax);
        size_t next = 0;
        bool ended = false;
        for (size_t i = 0; i < n; ++i) {
          const char fixed = Fixed(f.format, i);
          if (fixed != 0) {
            t[i] = fixed;
            continue;
          }
          const uint8_t c = data(next++);
          ended = ended || c == 0;
          t[i] = ended ? ' ' : static_cast<char>(c);
        }
        break;
      }
      case kPicture: {
        char picture[kTextMax + 1];
        const size_t length = FormText(st_.textArea + f.kind, picture, std::min<size_t>(f.width, kTextMax));
        size_t next = 0;
        bool ended = false;
        for (; n < length; ++n) {
          if (picture[n] != '0') {
            t[n] = picture[n];
            continue;
          }
          const uint8_t c = data(next++);
          ended = ended || c == 0;
          t[n] = ended ? ' ' : static_cast<char>(c);
        }
        break;
      }
      default: return Value::Empty;
    }
    t[n] = 0;
    *out = t;
    return Value::Given;
  }

  static char Fixed(uint8_t format, size_t i) {
    if (format == kTelephone3) return i == 3 || i == 6 ? '-' : 0;
    switch (i) {
      case 0: return '(';
      case 4: return ')';
      case 5:
      case 9: return '-';
      default: return 0;
    }
  }

  Value Number(const Definition& f, uint64_t record, const void** out) {
    if (f.kind == 0) {
      const uint8_t* b = FieldBytes(f, record, f.length);
      if (b == nullptr) return Value::Fails;
      switch (f.length) {
        case 1:
          if (b[0] == 0x80) return Value::Empty;
          number_.l = static_cast<int8_t>(b[0]);
          break;
        case 2:
          if (Word(b) == 0x8000) return Value::Empty;
          number_.l = static_cast<int16_t>(Word(b));
          break;
        case 4: {
          const auto u = static_cast<uint32_t>(Word(b) | (uint32_t{Word(b + 2)} << 16));
          if (u == 0x80000000u) return Value::Empty;
          number_.l = static_cast<int32_t>(u);
          break;
        }
        case 8: std::memcpy(&number_.d, b, 8); break;
        default: return Value::Fails;
      }
      *out = &number_;
      return Value::Given;
    }
    if (f.kind == 1 || f.kind == 2) {
      const size_t n = f.length == 8 ? 8 : 4;
      const uint8_t* b = FieldBytes(f, record, n);
      if (b == nullptr) return Value::Fails;
      std::memcpy(&number_, b, n);
      *out = &number_;
      return Value::Given;
    }
    st_.text[0] = 0;  // other kinds: a zero byte
    *out = st_.text;
    return Value::Given;
  }

  // A date or time: 8 characters, '/' or ':' at 2 and 5, six data bytes.
  Value Stamp(const Definition& f, uint64_t record, const void** out) {
    if (f.width != 8) return Value::Fails;
    const uint8_t* b = FieldBytes(f, record, f.length);
    if (b == nullptr) return Value::Fails;
    const char separator = f.type == kDate ? '/' : ':';
    size_t next = 0;
    for (size_t i = 0; i < 8; ++i) {
      if (i == 2 || i == 5) {
        st_.text[i] = separator;
        continue;
      }
      const uint8_t c = next < f.length ? b[next] : ' ';
      ++next;
      if (c == 0) return Value::Empty;
      st_.text[i] = static_cast<char>(c);
    }
    st_.text[8] = 0;
    *out = st_.text;
    return Value::Given;
  }

  Value Choice(const Definition& f, uint64_t record, const void** out) {
    const uint8_t* b = FieldBytes(f, record, 1);
    if (b == nullptr) return Value::Fails;
    const uint8_t choice = b[0];
    if (choice == 0) return Value::Empty;
    const std::optional<uint16_t> list = FormWord(st_.choiceTable + 6u * f.format + 4u);
    uint8_t count = 0;
    if (!list || !FormBytes(st_.textArea + *list, &count, 1)) return Value::Fails;
    if (count < choice) return Value::Fails;
    // The choice-th of the zero-ended texts after the count.
    uint32_t at = st_.textArea + *list + 1u;
    for (uint8_t i = 1; i < choice; ++i) {
      char skipped[kChoiceMax + 1];
      at += static_cast<uint32_t>(FormText(at, skipped, kChoiceMax)) + 1u;
    }
    FormText(at, st_.text, kChoiceMax);
    *out = st_.text;
    return Value::Given;
  }

  // ---- records ----

  // The position of the live record from `pos` on, deleted ones passed
  // over; none at the end status or where no window can be had.
  std::optional<uint64_t> FindRecord(uint64_t pos) {
    while (true) {
      const std::optional<size_t> at = Window(pos, 1);
      if (!at) return std::nullopt;
      const uint8_t status = st_.window[*at];
      if (status > kEndStatus) return std::nullopt;
      if (status % 2 == 0) return pos;
      pos += st_.recordSize;
    }
  }

  // Whether every field of the record decodes (nothing is sent).
  bool Decodes(uint64_t record) {
    for (const Definition& f : st_.fields) {
      const void* value = nullptr;
      if (Decode(f, record, &value) == Value::Fails) return false;
    }
    return true;
  }

  int16_t ReadRecord(uint32_t key) {
    const bool sequential = st_.flags.reading != 0;
    std::optional<sf::KeptStreamBuffer> kept;
    if (!sequential) kept.emplace(s_);
    // The key is the position one on (0 names no record), a whole number
    // of records from the first.
    const bool named = key != 0 && (key - 1u) % st_.recordSize == 0;
    const std::optional<uint64_t> found = named ? FindRecord(key - 1u) : std::nullopt;
    const uint64_t record = found.value_or(0);
    const bool whole = found.has_value() && Decodes(record);
    if (!whole && sequential) {
      ended_ = true;
      st_.flags.lastAnswer = d_.out.BreakAnswer(SO_BREAK_EOF, 0);
      return st_.flags.lastAnswer;
    }
    for (st_.fieldIndex = 0; st_.fieldIndex < st_.fields.size(); ++st_.fieldIndex) {
      const void* value = nullptr;
      if (whole) Decode(st_.fields[st_.fieldIndex], record, &value);
      d_.out.EmitField(value);
    }
    st_.fieldIndex = 0;
    if (sequential) {
      ++d_.save.recordsDelivered;
      d_.save.recordPos = static_cast<int32_t>(std::min<uint64_t>(record + st_.recordSize, INT32_MAX - 1));
    } else {
      kept->Restore();
    }
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  int16_t Read() {
    st_.flags.reading = 1;
    st_.flags.lastAnswer = 0;
    while (st_.flags.lastAnswer == 0 && !ended_) ReadRecord(static_cast<uint32_t>(d_.save.recordPos) + 1u);
    st_.flags.reading = 0;
    return 0;
  }

  // ---- the section ----

  SoNumberFormat Format(const Definition& f) const {
    SoNumberFormat n{SO_STORAGE_TEXT, SO_DISPLAY_GENERAL, 0, 0, SO_CELLALIGN_LEFT};
    switch (f.type) {
      case kFormatted:
        n.decimals = f.format == kPicture       ? f.length
                     : f.format >= 128          ? f.width
                     : f.format == kTelephone3 ? static_cast<uint16_t>(f.width + 2)
                     : f.format == kTelephone4 ? static_cast<uint16_t>(f.width + 4)
                                                : f.width;
        break;
      case kNumber: {
        const bool real = f.kind == 1 || f.kind == 2;
        if (f.kind == 0) {
          n = {static_cast<uint16_t>(f.length == 8 ? SO_STORAGE_DOUBLE : SO_STORAGE_LONG), SO_DISPLAY_GENERAL,
               SO_FMTFLAG_THOUSANDS, 0, SO_CELLALIGN_RIGHT};
        } else if (real) {
          const int decimals = int{f.width} - int{f.digits} - 1;
          n = {static_cast<uint16_t>(f.length == 8 ? SO_STORAGE_DOUBLE : SO_STORAGE_FLOAT), SO_DISPLAY_FIXED,
               SO_FMTFLAG_THOUSANDS, static_cast<uint16_t>(std::max(decimals, 0)),
               static_cast<uint16_t>(f.kind == 1 ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT)};
        }
        break;
      }
      case kChoice: n.decimals = f.width; break;
      case kDate:
      case kTime: break;
      default: n.decimals = f.length; break;
    }
    return n;
  }

  void DescribeFields() {
    d_.out.BeginFields();
    for (const Definition& f : st_.fields) {
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      info.width = f.width;
      FormText(st_.nameArea + f.nameOffset, info.name, kNameChars);
      info.format = Format(f);
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
  }

 private:
  Doc& d_;
  sf::FilterStream* s_;
  DataEaseState& st_;
  bool ended_ = false;  // the end break was sent
  union {
    int32_t l;
    float f;
    double d;
  } number_ = {};
};

// The data file's name: the form's with what follows the last '.' of its
// file name made "DBM"; none when the file name has no '.'.
std::optional<std::string> DataPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  return path.substr(0, dot + 1) + "DBM";
}

struct DataEaseTraits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 3168;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kDataEase, FILECLASS_DATABASE, "DataEase 4.x", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:35:57";
  using SaveData = DataEaseSave;
  using SectionData = sf::NoSectionData;
  using State = DataEaseState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    DataEaseState& st = d.state;
    st = DataEaseState{};
    d.save = DataEaseSave{};
    sf::FillOpenInfo<DataEaseTraits>(info, fileId == kDataEase ? fileId : kDataEase, CHARSET_PC);
    st.path = path == nullptr ? "" : path;
    Table t(d);
    const std::optional<uint16_t> a = t.FormWord(0);
    if (!a) return -3;
    const std::optional<uint16_t> b = t.FormWord(*a + 2u);
    if (!b) return -2;
    const std::optional<uint16_t> l = t.FormWord(uint32_t{*a} + *b + 4u);
    if (!l || static_cast<int16_t>(*l) < 0) return -2;
    const uint32_t count = *l / kDefinitionSize;
    uint32_t lengths = 0;
    st.fields.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t def[kDefinitionSize];
      if (!t.FormBytes(kDefinitionsAt + kDefinitionSize * i, def, sizeof def)) return -2;
      if (def[2] > 8 || def[13] > 4) return -2;
      st.fields.push_back({Word(def), def[2], def[3], def[4], def[5], def[6], def[7], Word(def + 9)});
      lengths += def[7];
    }
    st.recordSize = 3 + (count == 0 ? 0 : (count - 1) / 8) + lengths;
    const uint32_t p1 = kDefinitionsAt + *l;
    const std::optional<uint16_t> dw = t.FormWord(p1);
    if (!dw) return -2;
    st.choiceTable = p1 + 2;
    const uint32_t p2 = p1 + 2 + *dw;
    const std::optional<uint16_t> ew = t.FormWord(p2);
    if (!ew) return -2;
    st.nameArea = p2 + 2;
    const uint32_t p3 = p2 + 2 + *ew;
    if (!t.FormWord(p3)) return -2;
    st.textArea = p3 + 2;
    const std::optional<std::string> data = DataPath(st.path);
    if (!data) return -5;
    st.dataPath = *data;
    HostFile* f = sf::HostFileOpenBeside(d.fs()->hostFile, st.dataPath.c_str());
    if (f == nullptr) return -5;
    sf::HostFileClose(f);
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    Table(d).DescribeFields();
    d.out.SetDateBase(kDateBase, 0);
    return 0;
  }

  static int16_t Read(Doc& d) { return Table(d).Read(); }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Table(d).ReadRecord(key); }
};

}  // namespace

SF_DEFINE_FILTER(DataEaseTraits)
