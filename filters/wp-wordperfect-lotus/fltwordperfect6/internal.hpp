// What the parts of the WordPerfect 6 reader call of each other.
#pragma once

#include <cstdint>
#include <string>

#include "sf/stream.hpp"
#include "wordperfect6.hpp"

namespace wp6 {

inline int32_t Twips(uint32_t v) { return static_cast<int32_t>(v * 6u / 5u); }

// One group function in memory: code, subfunction, length L, flags, the
// prefix-packet numbers listed, and its data.
struct Group {
  uint8_t code = 0;
  uint8_t sub = 0;
  uint8_t flags = 0;
  uint16_t length = 0;
  const uint8_t* base = nullptr;  // the function's first byte
  uint16_t packets = 0;           // prefix-packet numbers listed
  uint16_t dataStart = 0;
  uint16_t DataSize() const { return static_cast<uint16_t>(length - 1 - dataStart); }
  // Data bytes and words; outside the function they are absent (0, and
  // `Has` says so).
  bool Has(uint32_t at, uint32_t n) const { return at + n <= DataSize(); }
  uint8_t Byte(uint32_t at) const { return Has(at, 1) ? base[dataStart + at] : 0; }
  uint16_t Word(uint32_t at) const {
    return Has(at, 2) ? static_cast<uint16_t>(base[dataStart + at] | (base[dataStart + at + 1] << 8)) : 0;
  }
  uint32_t Dword(uint32_t at) const { return Word(at) | (static_cast<uint32_t>(Word(at + 2)) << 16); }
  uint16_t PacketNumber(uint16_t k) const {
    return k < packets ? static_cast<uint16_t>(base[6 + 2 * k] | (base[7 + 2 * k] << 8)) : 0;
  }
};

// A little reader over the stream: every read checked, past the end zeros.
struct StreamIn {
  sf::FilterStream* fs;
  bool ended = false;
  void Seek(uint32_t at) { ended = sf::FilterStreamSeek(fs, static_cast<int32_t>(at), HOSTSEEK_SET) != 0; }
  uint8_t Byte() {
    const int c = sf::FilterStreamGetByte(fs);
    if (c < 0) {
      ended = true;
      return 0;
    }
    return static_cast<uint8_t>(c);
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Dword() {
    const uint16_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
  void Skip(uint32_t n) {
    for (; n > 0 && !ended; --n) Byte();
  }
};

// Prefix index, fonts and summary (prefix.cpp).
int16_t LoadPrefix(Doc& d);
void FreePrefix(State& s);
void SendSummary(Doc& d);
// The entry of a prefix-packet number, or null for "none".
const IndexEntry* Packet(const State& s, uint16_t number);
uint16_t DescriptorCount(const State& s);
const Descriptor* DescriptorAt(const State& s, uint16_t i);
// The name as declared: style words at its end dropped.
std::string StripStyleWords(std::string name);
bool IsStyleWord(const std::string& previous, const std::string& word);

// The character of index i in WordPerfect set 1 to 6, or 0 when the set's
// table has none (chars.cpp).
uint16_t MapCharacter(uint8_t set, uint16_t index);
uint16_t MapFirstRow(uint8_t code);

// Tab sets (tabs.cpp).
void DefaultTabs(TabTable& t);
// Builds the tab table from the data of a tab-set function.
void ReadTabSet(TabTable& t, const uint8_t* data, uint32_t size, uint16_t decimalChar,
                uint16_t leaderChar);
// The tab stops in force: the tab table's (inside a table those of the
// cell the SaveData's tabCell names), or a decimal cell's own stop.
void SendTabStops(Doc& d);
void SendDecimalStop(const Doc& d, int32_t position);
int32_t NextTabStop(const TabTable& t, int32_t x);
int32_t PreviousTabStop(const TabTable& t, int32_t x);

// Tables (tables.cpp).
inline constexpr uint8_t kMaxColumns = 64;
// The current cell's record (a packed field read by value).
inline uint8_t CellIndex(const Fields& f) {
  const uint16_t cell = f.cell;
  return static_cast<uint8_t>(cell < kMaxColumns ? cell : kMaxColumns - 1);
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// A line style (7 bytes: style code, width, red, green, blue) or a border
// set (12 bytes: line styles of the left, right, top and bottom sides,
// flags, red, green, blue) by the index entry of its packet; null when
// there is none.
const uint8_t* LineStyle(const State& s, uint16_t packet);
const uint8_t* BorderSet(const State& s, uint16_t packet);
// A line style (an index entry of a 0x42 packet) as a border; colour null
// for the line style's own.
SoBorder LineBorder(const State& s, uint16_t packet, uint16_t flags, const uint8_t* colour);
uint32_t Colour(const uint8_t* rgb);
void TableDefinition(Doc& d, const Group& g);
void TableColumn(Doc& d, const Group& g);
// The format of the cell a cell or row function starts: its borders from
// the prefix list, then the sub-records of its data (g null: the column's
// defaults only).
void CellFormat(Doc& d, const Group* g);
// SODEFINEROW and an SODEFINECELL for each column of the row just ended.
void RowInformation(Doc& d, bool lastRow);

// Pictures, rules and moves (pictures.cpp).
void Move(Doc& d, const Group& g);
void Rule(Doc& d, const Group& g);
void PictureBox(Doc& d, const Group& g);

// Reads count bytes at a file offset into memory of its own (side reads:
// they leave the work buffer alone). The bytes read.
uint32_t ReadAt(Doc& d, uint32_t offset, void* into, uint32_t count);

}  // namespace wp6
