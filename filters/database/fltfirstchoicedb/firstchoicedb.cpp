// First Choice databases: one database section, every field a long text.
//
// The file is a run of 128-byte pages (page n at n x 128; words
// little-endian). The header (page 0):
//
//   0   the form's first page        8      0x0C
//   2   newer layout: the last page  9-16   "GERBILDB"
//       to scan; older layout: the   17     '3': the newer layout
//       first record page            22     newer: the field count
//   6   the record count             32     newer: the width-table page
//
// Newer layout: from page 8 on, a block (the form, the width table, a
// record) is a run of pages; its first page begins with 0x82, 0x83 or 0x81,
// a byte and its page count (word at 2), data from 4; each further page
// begins with the kind less its high bit and a byte, data from 2. Other
// pages are passed over.
// Older layout: each page begins with the link to the next page of its
// chain (0xFFFF: none); a record's first page has the link to the next
// record's first page after it, and its data from 4 (further pages from 2).
// The form's data begins at 8 of its first page in both.
//
// In the data an item is two length bytes (a record's: a 16-bit count,
// high byte first; the form's and the width table's: the second byte) and
// that many counted bytes of text: a byte below 0x80 counts 1 (a carriage
// return 2 in the newer layout); a byte of 0x80 or more is followed by an
// attribute byte (0x08: the byte as it is, else without its high bit;
// 0x10: a label character of the form; 0x40: a third byte follows, whose
// bit 0 ends a label) and counts 2, or 3.
//
// Place of a read (the SaveData): recordPos, the page where the next record
// is looked for (the tell and seek of the page buffer), and the records
// delivered.
//
//   Open: header, signature, the layout's checks (-2, -3), widths; the
//         buffer at the first record page
//   Section: the names from the form's labels, the field descriptions
//   Read: while records remain and one is located at recordPos: its
//         fields, recordPos on to the next record, the record's break with
//         the page it was looked for at; then the end break, and the read
//         returns whatever the answer
//
// A record's key is the page where it was looked for: a direct ReadRecord
// locates the record from there and delivers it, and leaves recordPos and
// the buffer as they were.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <optional>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/readers.hpp"

namespace {

constexpr uint16_t kFileId = 1214;
constexpr uint32_t kPage = 128;
constexpr uint16_t kNone = 0xFFFF;
constexpr size_t kWidths = 256;
constexpr uint8_t kDefaultWidth = 10;
constexpr size_t kValueMax = 1024;
constexpr size_t kNameMax = 39;
constexpr uint32_t kFirstScannedPage = 8;
constexpr uint8_t kRecordKind = 0x81;
constexpr uint8_t kFormKind = 0x82;
constexpr uint8_t kWidthKind = 0x83;
constexpr uint8_t kSignature[9] = {0x0C, 'G', 'E', 'R', 'B', 'I', 'L', 'D', 'B'};
constexpr uint8_t kCarriageReturn = 0x0D;

// The buffer's fill sizes for each kind of access.
enum class Access : uint16_t { Header = 64, PageScan = 4, ChainWalk = 8, RecordSearch = 2, Data = 512 };

#pragma pack(push, 1)
struct FirstChoiceSave {
  int32_t recordPos;
  uint16_t recordsDelivered;
};
#pragma pack(pop)

// Where the data stream stands.
struct Cursor {
  uint32_t page = 0;
  uint32_t offset = 0;    // within the page, of the next byte
  uint32_t lastPage = 0;  // newer layout: the block's last page
  uint16_t nextPage = kNone;    // older layout: the link of the current page
  uint16_t nextRecord = kNone;  // older layout: the record's next-record link
  uint32_t steps = 0;     // pages entered (a chain walks at most the file's pages)
  bool ended = false;
};

struct FirstChoiceState {
  sf::PrivateBuffer buffer;
  std::array<uint8_t, 512> bytes{};
  uint32_t fileSize = 0;
  uint32_t pages = 0;  // whole or partial pages in the file
  bool newer = false;
  uint16_t formPage = 0;
  uint32_t formLast = 0;
  uint16_t widthPage = kNone;
  uint32_t widthLast = 0;
  uint32_t firstRecordPage = 0;
  uint32_t lastPage = 0;
  uint32_t recordCount = 0;
  uint32_t fieldCount = 0;
  Cursor at;
  sf::db::RecordFlags flags;
  std::array<uint8_t, kWidths> widths{};
  char value[kValueMax + 1] = {};
};

using Doc = sf::Doc<FirstChoiceSave, FirstChoiceState>;

// One character of an item's text.
struct Char {
  int c = -1;  // -1: the data ended
  uint8_t attr = 0;
  bool wide = false;     // a byte of 0x80 or more with its attribute
  bool endsLabel = false;  // its third byte has bit 0 set
};

class Pages {
 public:
  explicit Pages(Doc& d) : d_(d), st_(d.state) { st_.buffer.file = d.fs() != nullptr ? d.fs()->hostFile : nullptr; }

  void Use(Access a) { st_.buffer.size = static_cast<uint16_t>(a); }

  bool SeekTo(uint64_t pos) {
    if (pos > INT32_MAX) {
      Empty();
      return false;
    }
    if (sf::PrivateBufferSeek(st_.buffer, static_cast<int32_t>(pos), false) == 0) return true;
    Empty();
    return false;
  }
  int Byte() { return sf::PrivateBufferGetByte(st_.buffer); }
  uint16_t Word() { return sf::GetBufferedWordLittleEndian(st_.buffer); }
  // A byte or word at a file position; -1 / none past the data.
  int ByteAt(uint64_t pos) { return pos < st_.fileSize && SeekTo(pos) ? Byte() : -1; }
  std::optional<uint16_t> WordAt(uint64_t pos) {
    if (pos + 2 > st_.fileSize || !SeekTo(pos)) return std::nullopt;
    return Word();
  }
  bool Reachable(uint64_t page) const { return page * kPage + kPage - 1 < st_.fileSize; }

  // ---- the data stream ----

  // Starts the stream at an offset of a page.
  void Start(uint32_t page, uint32_t offset, uint32_t lastPage) {
    Cursor& c = st_.at;
    c = Cursor{};
    c.page = page;
    c.offset = offset;
    c.lastPage = lastPage;
    c.steps = 1;
    if (!st_.newer) {
      c.nextPage = WordAt(uint64_t{page} * kPage).value_or(kNone);
    }
    c.ended = !SeekTo(uint64_t{page} * kPage + offset);
  }

  // The next byte of the stream, -1 at its end.
  int Next() {
    Cursor& c = st_.at;
    if (c.ended) return -1;
    if (c.offset >= kPage && !NextPage()) return -1;
    const int b = uint64_t{c.page} * kPage + c.offset < st_.fileSize ? Byte() : -1;
    if (b < 0) {
      c.ended = true;
      return -1;
    }
    ++c.offset;
    return b;
  }

  // One character; `left` counts down the item's counted bytes.
  Char NextChar(int32_t& left, bool form) {
    Char ch;
    const int b = Next();
    if (b < 0) return ch;
    if (b < 0x80) {
      ch.c = b;
      left -= b == kCarriageReturn && st_.newer ? 2 : 1;
      return ch;
    }
    const int attr = Next();
    ch.wide = true;
    ch.attr = static_cast<uint8_t>(attr < 0 ? 0 : attr);
    left -= 2;
    if ((ch.attr & 0x08) != 0) {
      ch.c = b;
    } else {
      ch.c = form && b == 0x80 ? ' ' : (b & 0x7F);
    }
    if ((ch.attr & 0x40) != 0) {
      const int extra = Next();
      ch.endsLabel = extra >= 0 && (extra & 1) != 0;
      --left;
    }
    if (attr < 0) ch.c = -1;
    return ch;
  }

  // An item's count: a record's 16 bits high first, else the second byte.
  std::optional<int32_t> ItemLength(bool record) {
    const int a = Next();
    const int b = Next();
    if (a < 0 || b < 0) return std::nullopt;
    return record ? (a << 8) | b : b;
  }

 private:
  bool NextPage() {
    Cursor& c = st_.at;
    if (++c.steps > st_.pages + 1) return Stop();
    if (st_.newer) {
      if (c.page + 1 > c.lastPage) return Stop();
      c.page += 1;
      c.offset = 2;
    } else {
      if (c.nextPage == kNone) return Stop();
      c.page = c.nextPage;
      const std::optional<uint16_t> link = WordAt(uint64_t{c.page} * kPage);
      if (!link) return Stop();
      c.nextPage = *link;
      c.offset = 2;
    }
    if (!SeekTo(uint64_t{c.page} * kPage + c.offset)) return Stop();
    return true;
  }
  bool Stop() {
    st_.at.ended = true;
    return false;
  }
  void Empty() {
    st_.buffer.bytesLeft = -1;
    st_.buffer.lastCount = 0;
    st_.buffer.filePos = INT32_MAX;
  }

  Doc& d_;
  FirstChoiceState& st_;
};

class Database {
 public:
  explicit Database(Doc& d) : d_(d), st_(d.state), p_(d) {}

  int16_t Open() {
    p_.Use(Access::Header);
    uint8_t head[34];
    std::memset(head, 0xFF, sizeof head);
    if (p_.SeekTo(0)) {
      for (uint8_t& b : head) {
        const int c = p_.Byte();
        if (c < 0) break;
        b = static_cast<uint8_t>(c);
      }
    }
    auto word = [&](size_t at) { return static_cast<uint16_t>(head[at] | (head[at + 1] << 8)); };
    st_.formPage = word(0);
    const uint16_t word2 = word(2);
    const uint16_t count = word(6);
    if (count == 0) return -3;
    if (std::memcmp(head + 8, kSignature, sizeof kSignature) != 0) return -2;
    st_.newer = head[17] == '3';
    const int16_t r = st_.newer ? OpenNewer(word2, word(22), word(32), count) : OpenOlder(word2, count);
    if (r != 0) return r;
    MeasureWidths();
    d_.save = FirstChoiceSave{};
    d_.save.recordPos = static_cast<int32_t>(st_.firstRecordPage * kPage);
    p_.Use(Access::Data);
    p_.SeekTo(st_.firstRecordPage * kPage);
    return 0;
  }

  void DescribeFields() {
    p_.Use(Access::Data);
    p_.Start(st_.formPage, 8, st_.formLast);
    d_.out.BeginFields();
    const uint32_t fields = std::max<uint32_t>(st_.fieldCount, 1);
    for (uint32_t i = 0; i < fields; ++i) {
      SoFieldInfo info{};
      info.size = sizeof(SoFieldInfo);
      info.width = i < kWidths ? st_.widths[i] : kDefaultWidth;
      NextName(info.name);
      info.format.storage = SO_STORAGE_LONGTEXT;
      d_.out.DefineField(info);
    }
    d_.out.EndFields();
    p_.SeekTo(static_cast<uint32_t>(d_.save.recordPos));
  }

  // ---- the record loop (sf::db::RunRecordLoop) ----
  bool More() {
    return d_.save.recordsDelivered < st_.recordCount && Locate(static_cast<uint32_t>(d_.save.recordPos));
  }
  uint32_t NextKey() const { return static_cast<uint32_t>(d_.save.recordPos); }
  int16_t Read(uint32_t key) {
    DeliverFields();
    d_.save.recordPos = static_cast<int32_t>(NextRecordPos(key));
    p_.SeekTo(static_cast<uint32_t>(d_.save.recordPos));
    ++d_.save.recordsDelivered;
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }
  void EndRecord() {}
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 0}; }

  int16_t ReadDirect(uint32_t key) {
    const uint32_t back = sf::PrivateBufferTell(st_.buffer);
    const uint16_t size = st_.buffer.size;
    const Cursor cursor = st_.at;
    if (NamesRecordPage(key) && Locate(key)) {
      DeliverFields();
    } else {
      for (uint32_t i = 0; i < std::max<uint32_t>(st_.fieldCount, 1); ++i) sf::db::EmitLongText(d_.out, nullptr, 0);
    }
    st_.at = cursor;
    st_.buffer.size = size;
    p_.SeekTo(back);
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  int16_t Tell() {
    d_.save.recordPos = static_cast<int32_t>(sf::PrivateBufferTell(st_.buffer));
    return 0;
  }
  int16_t Seek() { return p_.SeekTo(static_cast<uint32_t>(d_.save.recordPos)) ? 0 : -1; }

 private:
  int16_t OpenNewer(uint16_t lastPage, uint16_t fields, uint16_t widthPage, uint16_t count) {
    st_.lastPage = lastPage;
    st_.widthPage = widthPage;
    if (!p_.Reachable(st_.formPage) || !p_.Reachable(lastPage) ||
        (widthPage != kNone && !p_.Reachable(widthPage))) {
      return -3;
    }
    p_.Use(Access::PageScan);
    uint32_t records = 0;
    uint32_t left = 0;  // pages of the block in progress still to come
    uint8_t kind = 0;
    bool form = false;
    uint32_t firstRecordPages = 0;
    for (uint32_t page = kFirstScannedPage; page <= lastPage; ++page) {
      const int b = p_.ByteAt(uint64_t{page} * kPage);
      if (left > 0) {
        --left;
        if (b != (kind & 0x7F)) return -2;
        continue;
      }
      if (b != kFormKind && b != kWidthKind && b != kRecordKind) continue;
      p_.Byte();
      const uint16_t pages = p_.Word();
      const uint32_t last = page + std::max<uint16_t>(pages, 1) - 1;
      if (b == kFormKind) {
        if (page != st_.formPage) return -2;
        st_.formLast = last;
        form = true;
      } else if (b == kWidthKind) {
        if (widthPage == kNone || page != widthPage) return -2;
        st_.widthLast = last;
      } else {
        if (records == 0) {
          st_.firstRecordPage = page;
          firstRecordPages = last - page + 1;
        }
        ++records;
      }
      kind = static_cast<uint8_t>(b);
      left = last - page;
    }
    if (records != count || left != 0 || !form) return -2;
    st_.recordCount = count;
    // Every field takes at least its two length bytes in a record: no more
    // fields than the first record's data holds.
    st_.fieldCount = std::min<uint32_t>(fields, std::max<uint32_t>(1, firstRecordPages * (kPage - 2) / 2));
    return 0;
  }

  // Walks a chain of pages from `page`; false when a page is not whole in
  // the file. Stops at the end link, at a page already met, or after as
  // many pages as the file has.
  bool WalkChain(uint16_t page, std::bitset<65536>& met) {
    for (uint32_t steps = 0; page != kNone && !met[page] && steps <= st_.pages; ++steps) {
      if (!p_.Reachable(page)) return false;
      met[page] = true;
      st_.lastPage = std::max<uint32_t>(st_.lastPage, page);
      page = p_.WordAt(uint64_t{page} * kPage).value_or(kNone);
    }
    return true;
  }

  int16_t OpenOlder(uint16_t firstRecord, uint16_t count) {
    if (st_.formPage == kNone) return -3;
    st_.firstRecordPage = firstRecord;
    st_.widthPage = kNone;
    st_.lastPage = 0;
    p_.Use(Access::ChainWalk);
    std::bitset<65536> met;
    if (!WalkChain(st_.formPage, met)) return -2;
    st_.formLast = st_.lastPage;
    uint32_t records = 0;
    std::bitset<65536> firsts;
    for (uint16_t rec = firstRecord; rec != kNone && !firsts[rec] && records <= st_.pages;) {
      if (met[rec]) break;  // a record page another chain holds
      firsts[rec] = true;
      if (!WalkChain(rec, met)) return -2;
      ++records;
      rec = p_.WordAt(uint64_t{rec} * kPage + 2).value_or(kNone);
    }
    st_.recordCount = std::min<uint32_t>(records, count);
    return 0;
  }

  void MeasureWidths() {
    st_.widths.fill(kDefaultWidth);
    p_.Use(Access::Data);
    if (st_.newer && st_.widthPage != kNone) {
      p_.Start(st_.widthPage, 4, st_.widthLast);
      for (uint32_t i = 0; i < std::min<uint32_t>(kWidths, st_.fieldCount); ++i) {
        if (st_.at.page > st_.widthLast || st_.at.ended) break;
        const std::optional<int32_t> n = p_.ItemLength(false);
        if (!n) break;
        int32_t left = *n;
        bool letter = false;
        int digits = 0;
        int number = 0;
        while (left > 0) {
          const Char ch = p_.NextChar(left, true);
          if (ch.c < 0) break;
          if (!letter) {
            letter = ch.c == 'W' || ch.c == 'w';
          } else if (digits < 3 && ch.c >= '0' && ch.c <= '9') {
            number = number * 10 + (ch.c - '0');
            ++digits;
          }
        }
        if (digits > 0 && number >= 1 && number <= 250) st_.widths[i] = static_cast<uint8_t>(number);
      }
      return;
    }
    if (st_.recordCount == 0) return;
    const uint32_t last = st_.newer ? FirstRecordLast() : 0;
    p_.Start(static_cast<uint32_t>(st_.firstRecordPage), 4, last);
    for (uint32_t i = 0; st_.newer ? i < std::min<uint32_t>(kWidths, st_.fieldCount) : true; ++i) {
      const std::optional<int32_t> n = p_.ItemLength(true);
      if (!n) break;
      if (!st_.newer) {
        if (*n == 0) break;
        ++st_.fieldCount;
      }
      int32_t left = *n;
      uint32_t measure = 2;
      uint32_t pending = 0;
      bool seen = false;
      while (left > 0) {
        const Char ch = p_.NextChar(left, false);
        if (ch.c < 0) break;
        if (ch.c > ' ') {
          measure += pending + 1;
          pending = 0;
          seen = true;
        } else if (seen && (ch.c == ' ' || ch.c == kCarriageReturn)) {
          ++pending;
        }
      }
      if (i < kWidths && measure > kDefaultWidth) st_.widths[i] = static_cast<uint8_t>(std::min<uint32_t>(measure, 250));
    }
  }

  uint32_t FirstRecordLast() {
    const uint16_t pages = p_.WordAt(uint64_t{st_.firstRecordPage} * kPage + 2).value_or(1);
    return st_.firstRecordPage + std::max<uint16_t>(pages, 1) - 1;
  }

  // The name of the next field from the form's labels.
  void NextName(char* name) {
    const std::optional<int32_t> n = p_.ItemLength(false);
    if (!n) return;
    int32_t left = *n;
    Char ch;
    bool found = false;
    while (left > 0) {
      ch = p_.NextChar(left, true);
      if (ch.c < 0) return;
      if ((ch.attr & 0x10) != 0 && !ch.endsLabel) {
        found = true;
        break;
      }
    }
    if (left < 0 || ch.c < 0 || (!found && *n == 0)) return;
    size_t len = 0;
    auto add = [&](int c) {
      if (c >= ' ' && c != ':' && len < kNameMax) name[len++] = static_cast<char>(c);
    };
    add(ch.c);
    while (left > 0) {
      const Char next = p_.NextChar(left, true);
      if (next.c < 0) break;
      const bool label = (next.attr & 0x10) != 0 && !next.endsLabel;
      if (label || (next.c == ' ' && !next.wide)) add(next.c);
    }
    while (len > 0 && name[len - 1] == ' ') --len;
    name[len] = '\0';
  }

  bool NamesRecordPage(uint32_t key) const {
    if (key % kPage != 0) return false;
    const uint32_t page = key / kPage;
    if (st_.newer) return page >= st_.firstRecordPage && page <= st_.lastPage;
    return page >= 1 && page <= st_.lastPage;
  }

  // Finds the record at a page start and starts the stream at its data.
  bool Locate(uint32_t pos) {
    if (st_.newer) {
      p_.Use(Access::RecordSearch);
      uint32_t page = pos / kPage;
      for (;; ++page) {
        const int b = p_.ByteAt(uint64_t{page} * kPage);
        if (b < 0) return false;
        if (b == kRecordKind) break;
      }
      p_.Use(Access::Data);
      p_.Byte();
      const uint16_t pages = p_.Word();
      if (pages == 0) return false;
      p_.Start(page, 4, page + pages - 1);
      return true;
    }
    p_.Use(Access::Data);
    const uint32_t page = pos / kPage;
    if (page > st_.lastPage) return false;
    p_.Start(page, 4, 0);
    st_.at.nextRecord = p_.WordAt(uint64_t{page} * kPage + 2).value_or(kNone);
    p_.SeekTo(uint64_t{page} * kPage + 4);
    return true;
  }

  uint32_t NextRecordPos(uint32_t key) const {
    if (st_.newer) return (st_.at.lastPage + 1) * kPage;
    return st_.at.nextRecord == kNone ? key : uint32_t{st_.at.nextRecord} * kPage;
  }

  void DeliverFields() {
    const uint32_t fields = std::max<uint32_t>(st_.fieldCount, 1);
    for (uint32_t i = 0; i < fields; ++i) {
      const size_t n = CleanedValue();
      sf::db::EmitLongText(d_.out, n == 0 ? nullptr : st_.value, n);
    }
  }

  // The next item of the record, cleaned into the value buffer.
  size_t CleanedValue() {
    const std::optional<int32_t> n = p_.ItemLength(true);
    if (!n) return 0;
    int32_t left = *n;
    size_t len = 0;
    bool seen = false;
    int previous = 0;
    while (left > 0) {
      const Char ch = p_.NextChar(left, false);
      if (ch.c < 0) break;
      int c = ch.c;
      if (c == kCarriageReturn) {
        if (!seen) continue;
        if (previous == '-') continue;
        c = ' ';
        previous = kCarriageReturn;
      } else if (c < ' ') {
        continue;
      } else if (c == ' ' && !seen) {
        continue;
      } else {
        seen = true;
        previous = c;
      }
      if (len < kValueMax) st_.value[len++] = static_cast<char>(c);
    }
    while (len > 0 && st_.value[len - 1] == ' ') --len;
    return len;
  }

  Doc& d_;
  FirstChoiceState& st_;
  Pages p_;
};

struct FirstChoiceTraits {
  static constexpr uint16_t kSaveDataSize = 6;
  static constexpr uint16_t kPrivateDataSize = 1848;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_DATABASE, "First Choice (Database)", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:42:14";
  using SaveData = FirstChoiceSave;
  using SectionData = sf::NoSectionData;
  using State = FirstChoiceState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    if (info != nullptr) {
      info->charSet = CHARSET_PC;
      std::memset(info->typeName, 0, sizeof info->typeName);
      std::memcpy(info->typeName, "First Choice (Database)", sizeof "First Choice (Database)");
    }
    FirstChoiceState& st = d.state;
    st.~FirstChoiceState();
    new (&st) FirstChoiceState();
    sf::FilterStream* s = d.fs();
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    st.pages = (st.fileSize + kPage - 1) / kPage;
    st.buffer.data = st.bytes.data();
    st.buffer.size = static_cast<uint16_t>(Access::Header);
    st.buffer.file = s->hostFile;
    return Database(d).Open();
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    d.out.SetDateBase(2415020, 1);
    Database(d).DescribeFields();
    return 0;
  }

  static int16_t Read(Doc& d) {
    Database db(d);
    return sf::db::RunRecordLoop(d.out, d.state.flags, db);
  }
  static int16_t ReadRecord(Doc& d, uint32_t key) {
    Database db(d);
    if (d.state.flags.reading != 0) return db.Read(key);
    return db.ReadDirect(key);
  }
  static int16_t Tell(Doc& d) { return Database(d).Tell(); }
  static int16_t Seek(Doc& d) { return Database(d).Seek(); }
};

}  // namespace

SF_DEFINE_FILTER(FirstChoiceTraits)
