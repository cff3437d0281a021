// The prefix before the document area: the index of packets, the font
// table, the graphics and numbered-name tables, the initial codes and the
// summary.
//
// Index block at 16 (and wherever the chain leads): word mark 0xFFFB, word
// count, word size, int32 next block, four entries of word type, int32
// length, int32 offset. Every count, offset and length in it comes from
// the document: walks stop at the file's end, tables are sized from what
// the file can hold, and the chain only goes forward.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sf/readers.hpp"
#include "wordperfect5.hpp"

namespace wp5 {
namespace {

constexpr uint32_t kIndexAt = 16;
constexpr uint16_t kBlockMark = 0xFFFB;
constexpr int kEntriesPerBlock = 4;

constexpr uint16_t kPacketSummary = 1;
constexpr uint16_t kPacketFontList = 2;
constexpr uint16_t kPacketInitialCodes = 3;
constexpr uint16_t kPacketFontNames = 7;
constexpr uint16_t kPacketGraphics = 8;
constexpr uint16_t kPacketFontList51 = 15;
constexpr uint16_t kPacketNumberedNames = 21;

constexpr uint32_t kFontEntrySize = 86;
constexpr uint32_t kNamesMax = 0xFFFF;
constexpr uint32_t kNamesPadding = 10;
constexpr size_t kFaceNameMax = 49;

constexpr uint32_t kNumberedEntrySize = 10;
constexpr uint16_t kStoredNameMax = 40;
constexpr uint16_t kNumberSearch = 20;

constexpr size_t kTitleMax = 68;

struct Packet {
  bool found = false;
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct Packets {
  Packet summary;
  Packet fontList;
  Packet initialCodes;
  Packet fontNames;
  Packet graphics;
  Packet numberedNames;
};

uint32_t FileSize(sf::FilterStream* s) {
  if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) != 0) return 0;
  return sf::FilterStreamTell(s);
}

void Record(Packets& p, uint16_t type, uint32_t length, uint32_t offset) {
  const Packet packet{true, offset, length};
  switch (type) {
    case kPacketSummary: p.summary = packet; break;
    case kPacketFontList:
    case kPacketFontList51: p.fontList = packet; break;
    case kPacketInitialCodes: p.initialCodes = Packet{true, offset, length & 0xFFFF}; break;
    case kPacketFontNames: p.fontNames = packet; break;
    case kPacketGraphics:
      if (length == 2) p.graphics = packet;
      break;
    case kPacketNumberedNames: p.numberedNames = packet; break;
    default: break;
  }
}

// The index chain: each next block must lie beyond the one before and
// inside the file, so a chain that loops or points outside ends there.
Packets WalkIndex(sf::FilterStream* s, uint32_t fileSize) {
  Packets packets;
  uint32_t block = kIndexAt;
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(block), HOSTSEEK_SET) != 0) return packets;
  for (;;) {
    const uint16_t mark = sf::GetInstanceWordLittleEndian(s);
    sf::GetInstanceWordLittleEndian(s);  // entry count
    sf::GetInstanceWordLittleEndian(s);  // block size
    const uint32_t next = sf::GetInstanceDwordLittleEndian(s);
    if (mark != kBlockMark || s->bytesLeft < 0) break;
    for (int i = 0; i < kEntriesPerBlock; ++i) {
      const uint16_t type = sf::GetInstanceWordLittleEndian(s);
      const uint32_t length = sf::GetInstanceDwordLittleEndian(s);
      const uint32_t offset = sf::GetInstanceDwordLittleEndian(s);
      if (s->bytesLeft < 0) break;
      Record(packets, type, length, offset);
    }
    if (next == 0 || next <= block || next >= fileSize) break;
    block = next;
    if (sf::FilterStreamSeek(s, static_cast<int32_t>(block), HOSTSEEK_SET) != 0) break;
  }
  return packets;
}

// Entry 0 the offset just after the sizes, entry k the running sum of the
// sizes before it; the count is bounded by the sizes the file can hold.
void ReadGraphics(Doc& d, const Packet& packet) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  st.graphics.Free();
  st.graphicsCount = 0;
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(packet.offset), HOSTSEEK_SET) != 0) return;
  uint32_t n = sf::GetInstanceWordLittleEndian(s);
  if (s->bytesLeft < 0) return;
  n = std::min(n, st.fileSize / 4);
  if (!st.graphics.Allocate((n + 1) * 4)) {
    d.out.ReportError(SO_ERROR_NOMEMORY);  // pictures become linked files
    return;
  }
  uint8_t* table = st.graphics.data();
  for (uint32_t k = 1; k <= n; ++k) {
    const uint32_t size = sf::GetInstanceDwordLittleEndian(s);
    std::memcpy(table + k * 4, &size, 4);
  }
  uint64_t sum = sf::FilterStreamTell(s);
  for (uint32_t k = 0; k <= n; ++k) {
    if (k > 0) {
      uint32_t size = 0;
      std::memcpy(&size, table + k * 4, 4);
      sum += size;
    }
    const auto entry = static_cast<uint32_t>(sum);
    std::memcpy(table + k * 4, &entry, 4);
  }
  st.graphicsCount = static_cast<uint16_t>(n);
}

// The number formed by the digits from the first digit within the first
// 20 bytes of the name, up to a non-digit or the 20th byte.
uint16_t NameNumber(const uint8_t* name, uint16_t stored) {
  const uint16_t limit = std::min(stored, kNumberSearch);
  uint16_t at = 0;
  while (at < limit && (name[at] < '0' || name[at] > '9')) ++at;
  uint32_t number = 0;
  while (at < limit && name[at] >= '0' && name[at] <= '9') {
    number = number * 10 + static_cast<uint32_t>(name[at] - '0');
    ++at;
  }
  return static_cast<uint16_t>(number);
}

// Word count, then per entry: word name length, the name, int32 data
// length, the data. An entry that runs past its packet ends the table.
void ReadNumberedNames(Doc& d, const Packet& packet) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  st.numberedNames.Free();
  st.numberedNameCount = 0;
  const uint64_t packetEnd = std::min<uint64_t>(uint64_t{packet.offset} + packet.length, st.fileSize);
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(packet.offset + 2), HOSTSEEK_SET) != 0) return;
  uint32_t m = sf::GetInstanceWordLittleEndian(s);
  if (s->bytesLeft < 0) return;
  m = std::min(m, st.fileSize / 6);  // an entry takes at least six bytes
  if (m == 0) return;
  if (!st.numberedNames.Allocate(m * kNumberedEntrySize)) {
    d.out.ReportError(SO_ERROR_NOMEMORY);  // no picture finds its numbered name
    return;
  }
  uint8_t* table = st.numberedNames.data();
  uint32_t count = 0;
  for (; count < m; ++count) {
    const uint16_t nameLength = sf::GetInstanceWordLittleEndian(s);
    uint8_t name[kStoredNameMax] = {};
    const uint16_t stored = std::min(nameLength, kStoredNameMax);
    for (uint16_t i = 0; i < stored; ++i) name[i] = static_cast<uint8_t>(sf::FilterStreamGetByte(s));
    if (nameLength > stored) sf::FilterStreamSeek(s, nameLength - stored, HOSTSEEK_CUR);
    const uint32_t dataLength = sf::GetInstanceDwordLittleEndian(s);
    const uint64_t dataAt = sf::FilterStreamTell(s);
    if (s->bytesLeft < 0 || dataAt > packetEnd || dataAt + dataLength > packetEnd) break;
    const auto offset = static_cast<uint32_t>(dataAt);
    const uint16_t number = NameNumber(name, stored);
    uint8_t* entry = table + count * kNumberedEntrySize;
    std::memcpy(entry, &offset, 4);
    std::memcpy(entry + 4, &dataLength, 4);
    std::memcpy(entry + 8, &number, 2);
    if (sf::FilterStreamSeek(s, static_cast<int32_t>(dataLength), HOSTSEEK_CUR) != 0) break;
  }
  st.numberedNameCount = static_cast<uint16_t>(count);
}

// The names packet in one read behind the stream, capped at the file's
// size and 64 KiB; false when it cannot be had. The padding stays zero.
bool ReadNames(Doc& d, const Packet& packet, GlobalBlock& block, uint32_t& got) {
  got = 0;
  if (packet.offset >= d.state.fileSize) return false;
  const uint32_t length =
      std::min({packet.length, d.state.fileSize - packet.offset, kNamesMax});
  if (!block.Allocate(length + kNamesPadding)) {
    d.out.ReportError(SO_ERROR_NOMEMORY);  // the font table comes out empty
    return false;
  }
  HostFile* file = d.fs()->hostFile;
  uint16_t read = 0;
  if (sf::HostFileSeek(file, static_cast<int32_t>(packet.offset), HOSTSEEK_SET) != 0 ||
      sf::HostFileRead(file, block.data(), static_cast<uint16_t>(length), &read) != 0) {
    return false;
  }
  got = std::min<uint32_t>(read, length);
  return true;
}

void SendFontTable(Doc& d, const Packet& list, const Packet& names) {
  sf::FilterStream* s = d.fs();
  d.out.BeginFontTable();
  GlobalBlock block;
  uint32_t namesLength = 0;
  if (ReadNames(d, names, block, namesLength)) {
    int depth = 0;
    uint32_t number = 0;
    uint64_t at = list.offset;
    const uint64_t end = std::min<uint64_t>(uint64_t{list.offset} + list.length, d.state.fileSize);
    while (at + kFontEntrySize <= end) {
      if (sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) break;
      const uint16_t w1 = sf::GetInstanceWordLittleEndian(s);
      uint16_t words[8];
      for (uint16_t& w : words) w = sf::GetInstanceWordLittleEndian(s);
      const uint16_t nameAt = sf::GetInstanceWordLittleEndian(s);
      if (s->bytesLeft < 0 || w1 == 0xFFFF) break;
      if (number == 0) d.state.firstFontSize = static_cast<uint8_t>(words[3] / 5);
      const char* name = "";
      size_t nameLength = 0;
      if (nameAt < namesLength) {
        name = reinterpret_cast<const char*>(block.data() + nameAt);
        nameLength = strnlen(name, namesLength - nameAt);
      }
      char face[kFaceNameMax + 1];
      CleanFaceName(name, nameLength, depth, face, sizeof face);
      d.out.DefineFont(number, SO_FAMILY_ANY, face);
      ++number;
      at += kFontEntrySize;
    }
  }
  block.Free();
  d.out.EndFontTable();
}

}  // namespace

void CleanFaceName(const char* name, size_t length, int& depth, char* out, size_t outSize) {
  size_t kept = 0;
  bool afterClose = false;
  const size_t limit = outSize - 1;
  for (size_t i = 0; i < length && name[i] != 0; ++i) {
    const char c = name[i];
    if (c == '(') {
      ++depth;
      afterClose = false;
      continue;
    }
    if (c == ')') {
      if (depth > 0) {
        --depth;
        afterClose = true;
      }
      continue;
    }
    if (depth > 0) continue;
    if (c == ' ' && afterClose) continue;
    afterClose = false;
    if (c >= '0' && c <= '9') break;
    if (c == ' ' && kept == 0) continue;
    if (kept < limit) out[kept++] = c;
  }
  while (kept > 0 && out[kept - 1] == ' ') --kept;
  out[kept] = 0;
}

int16_t Section(Doc& d) {
  sf::FilterStream* s = d.fs();
  State& st = d.state;
  Save& v = d.save;
  st.sectionStart = v;
  d.out.SetSectionType(SO_SECTION_TEXT);
  st.fileSize = FileSize(s);
  const Packets packets = WalkIndex(s, st.fileSize);

  st.hasSummary = packets.summary.found;
  st.summaryOffset = packets.summary.offset;
  st.summaryLength = static_cast<uint16_t>(packets.summary.length);
  st.hasInitialCodes = packets.initialCodes.found;
  st.initialCodesOffset = packets.initialCodes.offset;
  st.initialCodesLength = static_cast<uint16_t>(packets.initialCodes.length);
  st.firstFontSize = 0;

  if (packets.graphics.found) {
    ReadGraphics(d, packets.graphics);
  } else {
    st.graphics.Free();
    st.graphicsCount = 0;
  }
  if (packets.fontNames.found && packets.fontList.found) {
    SendFontTable(d, packets.fontList, packets.fontNames);
  }
  if (packets.numberedNames.found) {
    ReadNumberedNames(d, packets.numberedNames);
  } else {
    st.numberedNames.Free();
    st.numberedNameCount = 0;
  }
  sf::FilterStreamSeek(s, static_cast<int32_t>(v.position), HOSTSEEK_SET);
  return 0;
}

// The section's starting place is taken before SFSTREAMSECTION, and every
// return to it gives that SaveData back after the section is announced
// again: what the prefix changes in the format state is done here, by the
// first read, so that a return to the start reads the same again.
void BeginSection(Doc& d) {
  Save& v = d.save;
  const State& st = d.state;
  v.begun = 1;
  if (st.firstFontSize != 0) v.baseSize = st.firstFontSize;
  SendSummary(d);
  if (st.hasInitialCodes && v.stretchMode == kStretchNone) {
    v.stretchMode = kStretchInitialCodes;
    v.stretchLeft = st.initialCodesLength;
    v.resumePosition = v.position;
    v.position = st.initialCodesOffset;
    sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(v.position), HOSTSEEK_SET);
  }
}

void SendSummary(Doc& d) {
  const State& st = d.state;
  if (!st.hasSummary) return;
  sf::FilterStream* s = d.fs();
  const uint32_t back = sf::FilterStreamTell(s);
  uint32_t left = st.summaryLength;
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(st.summaryOffset), HOSTSEEK_SET) == 0) {
    const auto next = [&]() -> int {
      if (left == 0) return -1;
      --left;
      return sf::FilterStreamGetByte(s);
    };
    const auto skip = [&]() {
      for (int c = next(); c > 0; c = next()) {
      }
    };
    const auto emit = [&](int c, bool lineBreaks) {
      if (c == 10 && lineBreaks) {
        d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
      } else {
        d.out.EmitChar(static_cast<uint16_t>(c));
      }
    };
    const auto property = [&](uint16_t kind, bool lineBreaks) {
      if (left == 0) return;
      d.out.BeginDocProperty(-1, SoDocProperty{kind, 0});
      for (int c = next(); c > 0; c = next()) emit(c, lineBreaks);
      d.out.EndDocProperty();
    };
    skip();
    if (left != 0) {
      // The title: at most 68 bytes are kept, less trailing blanks.
      uint8_t title[kTitleMax];
      size_t kept = 0;
      for (int c = next(); c > 0; c = next()) {
        if (kept < kTitleMax) title[kept++] = static_cast<uint8_t>(c);
      }
      while (kept > 0 && title[kept - 1] == ' ') --kept;
      d.out.BeginDocProperty(-1, SoDocProperty{SO_DOCPROP_TITLE, 0});
      for (size_t i = 0; i < kept; ++i) emit(title[i], true);
      d.out.EndDocProperty();
    }
    property(SO_DOCPROP_SUBJECT, false);
    property(SO_DOCPROP_AUTHOR, false);
    skip();
    property(SO_DOCPROP_COMMENTS, true);
    skip();
    property(SO_DOCPROP_KEYWORDS, false);
  }
  sf::FilterStreamSeek(s, static_cast<int32_t>(back), HOSTSEEK_SET);
}

}  // namespace wp5
