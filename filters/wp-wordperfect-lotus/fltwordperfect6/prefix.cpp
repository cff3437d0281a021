// The prefix index before the document area: the packets the function codes
// point into by number, the font table, and the document summary.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "internal.hpp"
#include "sf/readers.hpp"

namespace wp6 {

namespace {

constexpr uint32_t kIndexEntrySize = 14;
constexpr uint32_t kDescriptorSize = 123;
// Two bytes of style, two of width and three of colour, as ReadLineStyle writes them.
constexpr uint32_t kLineStyleSize = 7;
// Four 16-bit line numbers, a flag byte and three bytes of colour.
constexpr uint32_t kBorderSetSize = 12;
constexpr uint16_t kMaxNameLength = 31;

constexpr std::array<std::string_view, 40> kStyleWords = {
    "Roman", "Regular", "Light", "Bold", "Italic", "Black", "Narrow", "Plain",
    "Heavy", "Thin", "Ultra", "Extra", "Demi", "Semi", "8", "7", "100", "200",
    "300", "Math", "PI", "Emphasized", "PS", "Oblique", "Legal", "Medium", "Book",
    "Thin", "Compact", "Wide", "Expanded", "Condensed", "Extended", "Compressed",
    "Demi-Bold", "Half-Height", "Dbl-High", "Double", "Triple", "Normal"};

IndexEntry* Entries(const State& s) { return static_cast<IndexEntry*>(s.index.address); }

// A font name: up to 31 16-bit characters, their low bytes; a digit after a
// blank ends it (the blank dropped); empty is "Courier".
std::string ReadFontName(StreamIn& in, uint16_t* attrs) {
  // The attributes are the second byte, with 0x10 added when the first is 0x80 or more.
  const uint8_t w = in.Byte();
  const uint8_t v = in.Byte();
  *attrs = static_cast<uint16_t>((w >= 0x80 ? 0x10 : 0) | v);
  in.Skip(5);
  const uint16_t length = std::min(in.Word(), kMaxNameLength);
  std::string name;
  bool cut = false;
  for (uint16_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(in.Word() & 0xFF);
    if (cut || in.ended) continue;
    if (c == 0) {
      cut = true;
      continue;
    }
    // Drops a trailing size: "Helvetica 12" becomes "Helvetica", while "Univers55" stays whole
    // because no blank comes before the digit.
    if (c >= '0' && c <= '9' && !name.empty() && name.back() == ' ') {
      name.pop_back();
      cut = true;
      continue;
    }
    name += c;
  }
  if (name.empty()) name = "Courier";
  return StripStyleWords(std::move(name));
}

void ReadPictureEntry(StreamIn& in, IndexEntry& e, uint16_t number, uint32_t fileSize) {
  // Without a packet list the entry holds its data itself, so it refers to its own number.
  if ((e.flags & 1) == 0) {
    e.a = number;
    return;
  }
  in.Seek(e.offset);
  const uint16_t m = in.Word() & 0xFF;
  // Two parallel lists follow the count: m packet numbers, then m kinds. The numbers are passed
  // over first, and the one belonging to kind j is fetched later from offset + 2 * (j + 1). A
  // match at j = 1 thus reads the word at offset + 4.
  in.Skip(2u * m);
  int32_t j1 = -1, jA = -1;
  for (uint16_t j = 0; j < m && !in.ended; ++j) {
    const uint16_t v = in.Word();
    if (v == 1 && j1 < 0) j1 = j;
    if (v == 0xA000 && jA < 0) jA = j;
  }
  auto wordAt = [&](uint32_t at) {
    // A position past the end of the file gives 0, which Packet treats as no packet.
    if (at + 2 > fileSize) return uint16_t{0};
    in.Seek(at);
    return in.Word();
  };
  // Reads straight on behind the list of kinds, so this has to happen before a call of wordAt
  // moves the stream. The letters O, L, E are looked for in the low bytes, with at most one other
  // word in front of them.
  if (jA >= 1) {
    const uint16_t a = in.Word(), b = in.Word();
    const bool o = (a & 0xFF) == 'O' || (b & 0xFF) == 'O';
    if (o) {
      const uint16_t l = (a & 0xFF) == 'O' ? b : in.Word();
      const uint16_t ee = in.Word();
      if ((l & 0xFF) == 'L' && (ee & 0xFF) == 'E') e.b = wordAt(e.offset + 2u * static_cast<uint32_t>(jA + 1));
    }
  }
  if (j1 >= 0) e.a = wordAt(e.offset + 2u * static_cast<uint32_t>(j1 + 1));
}

void ReadLineStyle(StreamIn& in, const IndexEntry& e, uint8_t* out) {
  in.Seek(e.offset);
  const uint16_t n = in.Word();
  in.Skip(2u * n);
  in.Word();
  // The stored length includes the two words read next, so they are taken off before the rest is
  // skipped.
  const uint16_t k = static_cast<uint16_t>(in.Word() - 4);
  in.Word();
  const uint16_t style = in.Word();
  in.Skip(k);
  in.Word();
  in.Byte();
  const uint16_t width = in.Word();
  in.Skip(8);
  // Stored byte by byte, low byte first: with records of 7 bytes every second one starts at an odd
  // offset, where a plain 16-bit access would be misaligned.
  out[0] = static_cast<uint8_t>(style);
  out[1] = static_cast<uint8_t>(style >> 8);
  out[2] = static_cast<uint8_t>(width);
  out[3] = static_cast<uint8_t>(width >> 8);
  for (int i = 0; i < 3; ++i) out[4 + i] = in.Byte();
}

void ReadBorderSet(StreamIn& in, const IndexEntry& e, uint8_t* out) {
  std::memset(out, 0, kBorderSetSize);
  in.Seek(e.offset);
  const uint16_t m = in.Word();
  uint16_t words[5] = {};
  for (uint16_t i = 0; i < m; ++i) {
    const uint16_t w = in.Word();
    // All m words are read to reach the data behind them, but four sides need no more than the
    // first few.
    if (i < 5) words[i] = w;
  }
  in.Word();
  in.Skip(in.Word());
  in.Word();
  const uint8_t which = in.Byte();
  // Only the sides present use up a word. With which = 0x06 and words 7 and 9, right gets 7, top
  // gets 9, and left and bottom stay 0.
  int next = 0;
  for (int side = 0; side < 4; ++side) {
    if ((which & (1 << side)) == 0) continue;
    out[2 * side] = static_cast<uint8_t>(words[next]);
    out[2 * side + 1] = static_cast<uint8_t>(words[next] >> 8);
    ++next;
  }
  out[8] = in.Byte();
  if ((out[8] & 1) != 0) {
    in.Skip(18);
    for (int i = 0; i < 3; ++i) out[9 + i] = in.Byte();
  }
}

uint16_t SummaryKind(uint16_t tag) {
  switch (tag) {
    case 5: return SO_DOCPROP_AUTHOR;
    case 13: return SO_DOCPROP_COMMENTS;
    case 17: return SO_DOCPROP_TITLE;
    case 26: return SO_DOCPROP_KEYWORDS;
    case 31: return SO_DOCPROP_LASTEDITOR;
    case 46: return SO_DOCPROP_SUBJECT;
    default: return 0;
  }
}

}  // namespace

// Drops the earlier contents first. Zero bytes succeed with a null address, so users must test the
// address as well as the result. The count is left at 0 for the caller to set.
bool Block::Alloc(uint32_t bytes) {
  Free();
  if (bytes == 0) return true;
  return sf::AllocLockedBlock(bytes, &handle, &address, &exists) == 0;
}

// Clearing exists makes a second call do nothing but reset the fields again.
void Block::Free() {
  if (exists != 0) {
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
  handle = 0;
  address = nullptr;
  exists = 0;
  count = 0;
}

const IndexEntry* Packet(const State& s, uint16_t number) {
  // Entry 0 is a placeholder, so 0 serves as "no packet" throughout. The pointer returned is valid
  // until FreePrefix releases the index.
  if (s.index.address == nullptr || number == 0 || number >= s.index.count) return nullptr;
  return &Entries(s)[number];
}

uint16_t DescriptorCount(const State& s) { return static_cast<uint16_t>(s.descriptors.count); }

const Descriptor* DescriptorAt(const State& s, uint16_t i) {
  if (s.descriptors.address == nullptr || i >= s.descriptors.count) return nullptr;
  return &static_cast<const Descriptor*>(s.descriptors.address)[i];
}

bool IsStyleWord(const std::string& previous, const std::string& word) {
  if (std::find(kStyleWords.begin(), kStyleWords.end(), word) == kStyleWords.end()) return false;
  // Exceptions where the word belongs to the family name: in "Times New Roman" the word before is
  // "New", so "Roman" stays, and "Helvetica Narrow" stays whole too.
  auto begins = [&](std::string_view p) { return previous.compare(0, p.size(), p) == 0; };
  if (word == "Roman" && begins("Ne")) return false;
  if ((word == "Light" || word == "Narrow") && begins("He")) return false;
  if (word == "Bold" && begins("Br")) return false;
  return true;
}

std::string StripStyleWords(std::string name) {
  if (name.size() > 50) name.resize(50);
  // Takes one word off the end per round: "Univers Bold Italic" becomes "Univers Bold", then
  // "Univers". A name without a blank is returned as it is, so a single style word survives as a
  // name.
  for (;;) {
    const size_t blank = name.find_last_of(' ');
    if (blank == std::string::npos) return name;
    const std::string last = name.substr(blank + 1);
    const size_t before = name.find_last_of(' ', blank == 0 ? 0 : blank - 1);
    const std::string previous =
        before == std::string::npos || blank == 0 ? name.substr(0, blank)
                                                  : name.substr(before + 1, blank - before - 1);
    if (!IsStyleWord(previous, last)) return name;
    name.resize(blank);
  }
}

void FreePrefix(State& s) {
  s.index.Free();
  s.descriptors.Free();
  s.lineStyles.Free();
  s.borderSets.Free();
  // With 0 here SendSummary finds no packet and sends nothing.
  s.summaryEntry = 0;
}

// Works in passes: read the index and count the line styles, border sets and fonts, allocate their
// tables, define the fonts of the descriptor list, then visit each packet for its details. A
// failed allocation only leaves its table empty; the error is reported at the end and the result
// is still 0.
int16_t LoadPrefix(Doc& d) {
  State& s = d.state;
  FreePrefix(s);
  StreamIn in{d.fs()};
  in.Seek(14);
  uint32_t x = in.Word();
  if (x <= 16) x = 16;
  in.Seek(x + 2);
  d.out.BeginFontTable();
  // The entry count sits inside entry 0. With x = 16 it is read at 18, and the ten bytes skipped
  // below lead to entry 1 at 30.
  uint32_t n = in.Word();
  // An index cannot hold more entries than the file has room for.
  const uint32_t room = s.fileSize > x ? (s.fileSize - x) / kIndexEntrySize + 1 : 0;
  if (in.ended || n > room) n = std::min(n, room);
  bool short_ = false;
  if (n >= 2 && !s.index.Alloc(n * sizeof(IndexEntry))) short_ = true;
  if (n >= 2 && !short_) {
    s.index.count = n;
    IndexEntry* e = Entries(s);
    e[0] = IndexEntry{};
    in.Skip(10);
    uint32_t lineStyles = 0, borderSets = 0, fonts = 0;
    int32_t pool = -1, descriptors = -1;
    for (uint32_t i = 1; i < n; ++i) {
      IndexEntry& entry = e[i];
      entry = IndexEntry{};
      entry.flags = in.Byte();
      entry.type = in.Byte();
      in.Dword();
      entry.size = in.Dword();
      entry.offset = in.Dword();
      if (in.ended) {
        // Only entries read completely are counted; the one cut off by the end of the file is left
        // out.
        s.index.count = i;
        break;
      }
      switch (entry.type) {
        case 0x12: s.summaryEntry = static_cast<uint16_t>(i); break;
        case 0x20: pool = static_cast<int32_t>(i); break;
        case 0x22: descriptors = static_cast<int32_t>(i); break;
        // The position in the line style table. The last pass counts the same packets in the same
        // order, so both counters must advance on the same types.
        case 0x42: entry.a = static_cast<uint16_t>(lineStyles++); break;
        case 0x44: entry.a = static_cast<uint16_t>(borderSets++); break;
        case 0x55: entry.a = static_cast<uint16_t>(fonts++); break;
        default: break;
      }
    }
    n = s.index.count;
    if (!s.lineStyles.Alloc(lineStyles * kLineStyleSize)) {
      // A count of 0 keeps the last pass from writing into a table that is not there.
      lineStyles = 0;
      short_ = true;
    }
    s.lineStyles.count = lineStyles;
    if (!s.borderSets.Alloc(borderSets * kBorderSetSize)) {
      borderSets = 0;
      short_ = true;
    }
    s.borderSets.count = borderSets;

    uint32_t defined = 0;
    if (pool > 0 && descriptors > 0) {
      const IndexEntry poolEntry = e[pool];
      const IndexEntry descEntry = e[descriptors];
      uint32_t count = std::min(descEntry.size, s.fileSize) / kDescriptorSize;
      if (count > 0xFFFF) count = 0xFFFF;
      if (count > 0 && !s.descriptors.Alloc(count * sizeof(Descriptor))) short_ = true;
      if (count > 0 && s.descriptors.address != nullptr) {
        auto* table = static_cast<Descriptor*>(s.descriptors.address);
        in.Seek(descEntry.offset + 22);
        uint32_t kept = 0;
        for (; kept < count; ++kept) {
          const uint16_t offset = in.Word();
          // The first name offset outside the pool ends the list; the descriptors before it are
          // kept.
          if (in.ended || offset >= poolEntry.size) break;
          table[kept] = Descriptor{offset, 0};
          in.Skip(kDescriptorSize - 2);
        }
        s.descriptors.count = kept;
        // The names are read in a second loop because each one moves the stream into the pool,
        // which would lose the place in the descriptor list.
        for (uint32_t i = 0; i < kept; ++i) {
          in.Seek(poolEntry.offset + table[i].nameOffset + 15);
          uint16_t attrs = 0;
          const std::string name = ReadFontName(in, &attrs);
          table[i].attrs = attrs;
          d.out.DefineFont(i, SO_FAMILY_ANY, name.c_str());
        }
        if (kept > 0) d.save.f.fontAttrs = table[0].attrs;
        // Descriptor fonts take the numbers from 0, and the fonts from 0x55 packets follow. After
        // 40 descriptors the third such packet has a = 2 and becomes font 42.
        defined = kept;
      }
    }

    uint32_t line = 0, border = 0;
    for (uint32_t i = 1; i < n; ++i) {
      IndexEntry& entry = e[i];
      switch (entry.type) {
        case 0x25: {
          in.Seek(entry.offset + 2);
          const uint16_t named = in.Word();
          const uint16_t size = in.Word();
          if (const IndexEntry* font = Packet(s, named); font != nullptr && !in.ended) {
            d.save.f.fontNumber = font->a;
            d.save.f.fontAttrs = font->b;
          }
          // A size below 25 would come out as 0 and leaves the base size alone; 600 gives 24.
          if (!in.ended && size / 25 != 0) d.save.f.baseSize = static_cast<uint16_t>(size / 25);
          break;
        }
        case 0x40: ReadPictureEntry(in, entry, static_cast<uint16_t>(i), s.fileSize); break;
        case 0x42:
          if (line < s.lineStyles.count) {
            ReadLineStyle(in, entry, static_cast<uint8_t*>(s.lineStyles.address) + kLineStyleSize * line);
          }
          ++line;
          break;
        case 0x43: {
          in.Seek(entry.offset);
          // Passes a list of as many words as the count says, and three more words: 10 bytes for a
          // count of 2.
          in.Skip(2u * (in.Word() + 3u));
          const auto v = static_cast<int16_t>(in.Word());
          // Maps 0 down to -9 onto 10 up to 100, so -3 gives 40. Values outside that range give 0.
          entry.a = v >= -9 && v <= 0 ? static_cast<uint16_t>((1 - v) * 10) : 0;
          break;
        }
        case 0x44:
          if (border < s.borderSets.count) {
            ReadBorderSet(in, entry, static_cast<uint8_t*>(s.borderSets.address) + kBorderSetSize * border);
          }
          ++border;
          break;
        case 0x55: {
          in.Seek(entry.offset + 15);
          uint16_t attrs = 0;
          const std::string name = ReadFontName(in, &attrs);
          entry.b = attrs;
          entry.a = static_cast<uint16_t>(entry.a + defined);
          d.out.DefineFont(entry.a, SO_FAMILY_ANY, name.c_str());
          break;
        }
        default: break;
      }
    }
  }
  d.out.EndFontTable();
  // Reading goes on without the table, but not silently.
  if (short_) d.out.ReportError(SO_ERROR_NOMEMORY);
  return 0;
}

void SendSummary(Doc& d) {
  const IndexEntry* packet = Packet(d.state, d.state.summaryEntry);
  if (packet == nullptr) return;
  const uint32_t size = std::min(packet->size, d.state.fileSize);
  if (packet->offset >= d.state.fileSize) return;
  StreamIn in{d.fs()};
  in.Seek(packet->offset);
  uint32_t left = size;
  while (left >= 6 && !in.ended) {
    const uint16_t length = in.Word();
    const uint16_t tag = in.Word();
    in.Word();
    // The length includes the three header words, so less than 6 would make body wrap below. One
    // larger than what is left ends the summary.
    if (length < 6 || length > left || in.ended) break;
    left -= length;
    uint32_t body = length - 6u;
    const uint16_t kind = SummaryKind(tag);
    if (kind == 0) {
      in.Skip(body);
      continue;
    }
    // The name, up to its terminating 0.
    while (body >= 2) {
      body -= 2;
      if (in.Word() == 0) break;
    }
    // A record with a name but no value sends no property at all, so Begin and End stay paired
    // around actual text.
    if (body >= 2 && !in.ended) {
      d.out.BeginDocProperty(-1, SoDocProperty{kind, 0});
      for (; body >= 2; body -= 2) {
        const uint16_t c = in.Word();
        if (in.ended) break;
        const uint8_t set = static_cast<uint8_t>(c >> 8);
        const uint8_t low = static_cast<uint8_t>(c);
        uint16_t out = 0;
        // The high byte selects a character set: set 0 passes the low byte through, 1 to 6 are
        // mapped, and higher ones are dropped. A 0, such as a terminator, is not sent either.
        if (set == 0) {
          out = low;
        } else if (set <= 6) {
          out = MapCharacter(set, low);
        }
        if (out != 0) d.out.EmitChar(out);
      }
      d.out.EndDocProperty();
    }
    // Covers an odd last byte or a value too short to send, so that the stream stands at the next
    // record.
    in.Skip(body);
  }
}

}  // namespace wp6
