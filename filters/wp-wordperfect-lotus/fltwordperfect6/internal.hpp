// What the parts of the WordPerfect 6 reader call of each other.
#pragma once

#include <cstdint>
#include <string>

#include "wordperfect6.hpp"

namespace wp6 {

inline int32_t Twips(uint32_t v) { return static_cast<int32_t>(v * 6u / 5u); }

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
void SendTabStops(const Doc& d);
int32_t NextTabStop(const TabTable& t, int32_t x);
int32_t PreviousTabStop(const TabTable& t, int32_t x);

// Reads count bytes at a file offset into memory of its own (side reads:
// they leave the work buffer alone). The bytes read.
uint32_t ReadAt(Doc& d, uint32_t offset, void* into, uint32_t count);

}  // namespace wp6
