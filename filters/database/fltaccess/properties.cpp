// The stored column properties of a table: display widths, decimals and
// display formats, read from the table's property row in the catalogue.
//
// Property row (a catalogue row, offsets from the row's start):
//
//   2, 3, 7, 11, 12   the bytes 9, 10, 16, 16, 8
//   38                the table's name, then the bytes 3 and 1
//   name end + 5      the data: inline (0x80 3), or a reference (row index,
//                     page word) to the row on another page that holds it
//
// The data is a byte-coded stream, bounded by the first word of the row
// that holds it:
//
//   start marker (inline: after the first 0xDC; elsewhere: after the first
//   0x98 from byte 20), then up to the first 0xFF or 0xDC; 0xFF count =
//   the number of records (1 without it); per record:
//     attributes up to 0xDC   0x30 decimals byte, 0x65 width in twips,
//                             0x6B column index, 0x73 a skipped word
//     format part up to 0xFD  0xE8 length string: a standard format name
//                             or a custom format scanned by its letters
//
// The attribute reader moves on by one byte after a 0x30 and by two after
// a word tag, so that the byte it lands on (the decimals byte, the word's
// high byte) is read as a tag in its turn: files are laid out for that.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "pages.hpp"

namespace mdbpages {
namespace {

struct StandardFormat {
  std::string_view name;
  int16_t word;
  uint32_t flags;
};

constexpr int16_t kDateOrder = 0x688;
constexpr uint32_t kMediumDateFlags = 0x212200;
constexpr uint32_t kLongTimeFlags = 0xC0000;

constexpr StandardFormat kStandardFormats[] = {
    {"General Number", 0, 0x8},         {"Currency", 1, 0xA8},
    {"Fixed", 4, 0x8},                  {"Standard", 0, 0x8},
    {"Percent", 2, 0},                  {"Scientific", 3, 0},
    {"General Date", kDateOrder, 0x214100}, {"Long Date", kDateOrder, 0x209800},
    {"Medium Date", 0x650, kMediumDateFlags}, {"Short Date", kDateOrder, 0x214100},
    {"Long Time", 0x1000, kLongTimeFlags}, {"Medium Time", 0x1000, 0xA0000},
    {"Short Time", 0x1000, 0x20000},
};

// Of a format string, the first 19 characters count.
constexpr size_t kFormatChars = 19;
constexpr uint16_t kTwipsPerChar = 113;

// The letters of a custom format: date letters give the flags of
// "Medium Date", time letters those of "Long Time"; text in double quotes
// is passed over.
uint32_t CustomFormatFlags(std::string_view format) {
  uint32_t flags = 0;
  bool quoted = false;
  for (const char c : format) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == 'd' || c == 'm' || c == 'w' || c == 'y') flags |= kMediumDateFlags;
    if (c == 'h' || c == 'n' || c == 's' || c == 't') flags |= kLongTimeFlags;
  }
  return flags;
}

// The stream's bytes: [begin, end) of a page.
class Stream {
 public:
  Stream(Page page, uint32_t begin, uint32_t end) : page_(page), p_(begin), end_(std::min(end, kPageSize)) {}
  bool AtEnd() const { return p_ >= end_; }
  uint8_t Peek(uint32_t ahead = 0) const { return p_ + ahead < end_ ? page_.Byte(p_ + ahead) : 0; }
  uint16_t WordAhead(uint32_t ahead) const {
    return static_cast<uint16_t>(Peek(ahead) | (Peek(ahead + 1) << 8));
  }
  void Move(uint32_t n) { p_ += n; }
  // Moves to the first byte that is `a` or `b`; false at the end.
  bool SkipTo(uint8_t a, uint8_t b) {
    while (!AtEnd() && Peek() != a && Peek() != b) ++p_;
    return !AtEnd();
  }

 private:
  Page page_;
  uint32_t p_;
  uint32_t end_;
};

struct Record {
  uint16_t width = 12;
  int16_t display = -1;
  uint32_t flags = 0;
  uint16_t decimals = 2;
  uint16_t column = 0;
};

// The format part from an 0xE8: a standard name gives its word and flags,
// a custom format the flags of its letters.
void ReadFormat(Stream& s, Record& r) {
  const uint8_t length = s.Peek(1);
  char text[kFormatChars + 1] = {};
  size_t n = 0;
  for (; n < std::min<size_t>(length, kFormatChars); ++n) text[n] = static_cast<char>(s.Peek(2 + static_cast<uint32_t>(n)));
  const std::string_view format(text, n);
  const auto standard = std::find_if(std::begin(kStandardFormats), std::end(kStandardFormats),
                                     [&](const StandardFormat& f) { return f.name == format; });
  if (standard != std::end(kStandardFormats)) {
    r.display = standard->word;
    r.flags = standard->flags;
  } else if (!format.empty()) {
    r.flags = CustomFormatFlags(format);
  }
  s.Move(2u + length);
}

// One record: false when the stream ended within its attributes (the
// record is then not stored).
bool ReadRecord(Stream& s, Record& r) {
  for (;;) {
    if (s.AtEnd()) return false;
    const uint8_t tag = s.Peek();
    if (tag == 0xDC) break;
    switch (tag) {
      case 0x30:
        r.decimals = s.Peek(1);
        s.Move(1);
        break;
      case 0x65: {
        const uint16_t twips = s.WordAhead(1);
        r.width = twips > kTwipsPerChar ? static_cast<uint16_t>(twips / kTwipsPerChar) : 12;
        s.Move(2);
        break;
      }
      case 0x6B:
        r.column = s.WordAhead(1);
        s.Move(2);
        break;
      case 0x73: s.Move(2); break;
      default: s.Move(1); break;
    }
  }
  if (s.SkipTo(0xE8, 0xFD) && s.Peek() == 0xE8) {
    ReadFormat(s, r);
    s.SkipTo(0xFD, 0xFD);
  }
  s.Move(1);  // past the 0xFD
  return true;
}

void Store(const Record& r, TableData& t) {
  if (r.column >= kSlots) return;
  Slot& slot = t.slots[r.column];
  slot.width = r.width;
  slot.decimals = r.decimals;
  slot.display = r.display;
  slot.flags = r.flags;
}

// True when the row at `o` of the page is the property row of `name`; then
// `data` is the offset of its data in the row.
bool IsPropertyRow(Page page, uint32_t o, std::string_view name, uint32_t* data) {
  constexpr uint32_t kNameAt = 38;
  if (!Page::Inside(o, kNameAt + static_cast<uint32_t>(name.size()) + 5)) return false;
  const uint8_t* b = page.bytes() + o;
  if (b[2] != 9 || b[3] != 10 || b[7] != 16 || b[11] != 16 || b[12] != 8) return false;
  if (std::memcmp(b + kNameAt, name.data(), name.size()) != 0) return false;
  const uint32_t end = kNameAt + static_cast<uint32_t>(name.size());
  if (b[end] != 3 || b[end + 1] != 1) return false;
  *data = end + 5;
  return true;
}

// The end of the row at `o`: its first word past it, within the page.
uint32_t RowEnd(Page page, uint32_t o) { return std::min<uint32_t>(o + page.Word(o), kPageSize); }

bool ReadStream(Stream s, TableData& t) {
  s.SkipTo(0xFF, 0xDC);
  uint32_t count = 1;
  if (!s.AtEnd() && s.Peek() == 0xFF) {
    count = s.Peek(1);
    s.Move(2);
  }
  for (uint32_t i = 0; i < count; ++i) {
    Record r;
    if (!ReadRecord(s, r)) return true;
    Store(r, t);
    if (s.AtEnd()) break;
  }
  return true;
}

}  // namespace

bool ReadColumnProperties(PageFile& pages, const std::vector<uint16_t>& chain, size_t index, uint16_t row,
                          TableData& t) {
  for (Slot& s : t.slots) ClearProperties(s);
  const std::string_view name(t.name, strnlen(t.name, kTableNameChars));
  for (; index < chain.size(); ++index, row = 0) {
    const uint8_t* bytes = pages.Get(chain[index]);
    if (bytes == nullptr) return false;
    const Page page(bytes);
    const uint16_t count = page.RowCount();
    for (uint16_t r = row; r < count; ++r) {
      const uint16_t entry = page.Entry(r);
      if (Page::FlagsOf(entry) == 0) continue;
      const uint32_t o = Page::OffsetOf(entry);
      uint32_t data = 0;
      if (!IsPropertyRow(page, o, name, &data)) continue;
      const uint32_t end = RowEnd(page, o);
      if (page.Byte(o + data) == 0x80 && page.Byte(o + data + 1) == 3) {
        Stream s(page, o + data, end);
        if (!s.SkipTo(0xDC, 0xDC)) return false;
        s.Move(1);
        return ReadStream(s, t);
      }
      // The data lies in a row of another page.
      const uint8_t at = page.Byte(o + data);
      const uint16_t other = page.Word(o + data + 1);
      const uint8_t* held = pages.Get(other);
      if (held == nullptr) return false;
      const Page there(held);
      if (at >= there.RowCount()) return false;
      const uint16_t e = there.Entry(at);
      if (Page::FlagsOf(e) == 0) return false;
      const uint32_t o2 = Page::OffsetOf(e);
      Stream s(there, o2 + 20, RowEnd(there, o2));
      if (!s.SkipTo(0x98, 0x98)) return false;
      s.Move(1);
      return ReadStream(s, t);
    }
  }
  return false;
}

std::vector<uint16_t> WalkChain(PageFile& pages, uint16_t first) {
  std::vector<uint16_t> chain;
  std::vector<bool> seen(pages.count(), false);
  uint32_t p = first;
  while (p != 0 && p < pages.count() && !seen[p]) {
    const uint8_t* bytes = pages.Get(p);
    if (bytes == nullptr) break;
    seen[p] = true;
    chain.push_back(static_cast<uint16_t>(p));
    p = Page(bytes).Next();
  }
  return chain;
}

}  // namespace mdbpages
