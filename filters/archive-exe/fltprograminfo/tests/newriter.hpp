// A small writer of DOS and NE program files for the report's tests: a
// DOS header, an NE header behind it, and its segment, resident-name,
// module-reference, imported-name, entry and nonresident-name tables in
// that order after the header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace proginfotest {

using Bytes = std::vector<uint8_t>;

// Into bytes already there (a word past the end is left out).
inline void PutWord(Bytes& b, size_t at, uint16_t v) {
  // A word with just its first byte inside is left out too. PutDword checks each half on its own,
  // so a dword across the end may still store its low half.
  if (at + 1 >= b.size()) return;
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutDword(Bytes& b, size_t at, uint32_t v) {
  PutWord(b, at, static_cast<uint16_t>(v));
  PutWord(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void AddWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AddDword(Bytes& b, uint32_t v) {
  AddWord(b, static_cast<uint16_t>(v));
  AddWord(b, static_cast<uint16_t>(v >> 16));
}
inline void AddText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The 64-byte DOS header, field by field (offsets in the comments).
struct DosHeader {
  // With these defaults the sizes come to 3 x 32 - 4 = 92 paragraphs, or 1472 bytes, plus the 144
  // used in the last page less a full 512: 1104 bytes.
  uint16_t lastPage = 0x0090;     // 2
  uint16_t pages = 3;             // 4
  uint16_t relocations = 0;       // 6
  uint16_t headerParagraphs = 4;  // 8
  uint16_t minimumExtra = 0;      // 10
  uint16_t maximumExtra = 0xFFFF; // 12
  uint16_t ss = 0, sp = 0xB8, checksum = 0, ip = 0, cs = 0;  // 14 .. 22
  uint16_t relocationTable = 0x40;  // 24
  uint16_t overlay = 0;             // 26
  uint32_t newHeader = 0;           // 60
  std::string signature = "MZ";

  Bytes Write() const {
    Bytes b(64, 0);
    for (size_t i = 0; i < signature.size() && i < 2; ++i) b[i] = static_cast<uint8_t>(signature[i]);
    // The order is the layout: word i lands at 2 + 2i, so `lastPage` goes to 2 and `overlay`, the
    // thirteenth, to 26. A field inserted in the middle would shift all the later ones.
    const uint16_t words[] = {lastPage, pages, relocations, headerParagraphs, minimumExtra, maximumExtra,
                              ss,       sp,    checksum,    ip,               cs,           relocationTable,
                              overlay};
    for (size_t i = 0; i < std::size(words); ++i) PutWord(b, 2 + 2 * i, words[i]);
    // Fills bytes 28 to 59 with 0000 1110 2220 3330 four times over, so that the report's reserved
    // words can be recognised. The last word ends just before the new header's offset at 60.
    for (size_t i = 0; i < 16; ++i) PutWord(b, 28 + 2 * i, static_cast<uint16_t>(0x1110 * (i % 4)));
    PutDword(b, 60, newHeader);
    return b;
  }
};

// One entry of the segment table, four words in this order. The file offset is `sector` shifted
// left by the program's `shift`: sector 2 with shift 9 is 0x400.
struct Segment {
  uint16_t sector = 0, length = 0, flags = 0, allocation = 0;
};

// Written as a length byte, the text and the ordinal word. The report takes the first resident
// name as the module's name and the first nonresident one as the description.
struct Name {
  std::string text;
  uint16_t ordinal = 0;
};

struct NeProgram {
  DosHeader dos;
  // Write stores this over `dos.newHeader`. Below 64 the NE header would overwrite the DOS header.
  uint32_t newHeaderAt = 0x80;
  uint8_t linker = 5, revision = 10;
  uint32_t checksum = 0x12345678;
  uint16_t flags = 0x0302;
  uint16_t autoData = 2, heap = 0x400, stack = 0x2000;
  uint16_t ip = 0x10, cs = 1, sp = 0, ss = 2;
  uint16_t moveable = 2;
  uint16_t shift = 9;
  uint16_t resourceSegments = 0;
  uint8_t target = 2;
  uint8_t otherFlags = 0;
  uint16_t fastLoadStart = 0, fastLoadLength = 0;
  uint8_t windowsMajor = 3, windowsMinor = 10;
  std::vector<Segment> segments;
  std::vector<Name> resident;
  std::vector<Name> nonresident;
  std::vector<std::string> modules;
  // The one zero byte is an empty entry table; the header gives its length as 1.
  Bytes entryTable = {0};
  // Counts as the header gives them, when they should differ from the tables.
  int segmentCount = -1;
  int moduleCount = -1;

  // The tables are built apart from the headers, as each header field needs an offset or size
  // known only once the tables before it are laid out. Offsets count from the NE header, hence the
  // 64 added to each; only the nonresident table's is from the start of the file. They are cut to
  // 16 bits, so the tables must stay below 64K.
  Bytes Write() const {
    DosHeader d = dos;
    d.newHeader = newHeaderAt;
    Bytes b = d.Write();
    b.resize(newHeaderAt + 64, 0);
    const size_t ne = newHeaderAt;
    Bytes tables;
    const size_t segmentTable = 64;
    for (const Segment& s : segments) {
      AddWord(tables, s.sector);
      AddWord(tables, s.length);
      AddWord(tables, s.flags);
      AddWord(tables, s.allocation);
    }
    const size_t resourceTable = 64 + tables.size();
    // No resource table is written, so its offset is that of the resident names.
    const size_t residentTable = resourceTable;
    AddNames(tables, resident);
    const size_t moduleTable = 64 + tables.size();
    // The leading zero byte puts the first module name at offset 1, so with KERNEL and USER the
    // offsets are 1 and 8. Each is taken before the length byte is added and so points at that
    // byte.
    Bytes imported = {0};
    std::vector<uint16_t> offsets;
    for (const std::string& m : modules) {
      offsets.push_back(static_cast<uint16_t>(imported.size()));
      imported.push_back(static_cast<uint8_t>(m.size()));
      AddText(imported, m);
    }
    for (uint16_t o : offsets) AddWord(tables, o);
    const size_t importedTable = 64 + tables.size();
    tables.insert(tables.end(), imported.begin(), imported.end());
    const size_t entries = 64 + tables.size();
    tables.insert(tables.end(), entryTable.begin(), entryTable.end());
    const size_t nonresidentAt = ne + 64 + tables.size();
    const size_t before = tables.size();
    AddNames(tables, nonresident);
    // The length counts the zero byte that ends the table: for one name of 14 characters 1 + 14 +
    // 2 + 1 = 0x12.
    const size_t nonresidentLength = tables.size() - before;

    b[ne] = 'N';
    b[ne + 1] = 'E';
    b[ne + 2] = linker;
    b[ne + 3] = revision;
    PutWord(b, ne + 4, static_cast<uint16_t>(entries));
    PutWord(b, ne + 6, static_cast<uint16_t>(entryTable.size()));
    PutDword(b, ne + 8, checksum);
    PutWord(b, ne + 12, flags);
    PutWord(b, ne + 14, autoData);
    PutWord(b, ne + 16, heap);
    PutWord(b, ne + 18, stack);
    PutWord(b, ne + 20, ip);
    PutWord(b, ne + 22, cs);
    PutWord(b, ne + 24, sp);
    PutWord(b, ne + 26, ss);
    // A count of 0 or more replaces the table's size, so a test can claim 0xFFFF entries without
    // writing them.
    PutWord(b, ne + 28, static_cast<uint16_t>(segmentCount >= 0 ? segmentCount : static_cast<int>(segments.size())));
    PutWord(b, ne + 30, static_cast<uint16_t>(moduleCount >= 0 ? moduleCount : static_cast<int>(modules.size())));
    PutWord(b, ne + 32, static_cast<uint16_t>(nonresidentLength));
    PutWord(b, ne + 34, static_cast<uint16_t>(segmentTable));
    PutWord(b, ne + 36, static_cast<uint16_t>(resourceTable));
    PutWord(b, ne + 38, static_cast<uint16_t>(residentTable));
    PutWord(b, ne + 40, static_cast<uint16_t>(moduleTable));
    PutWord(b, ne + 42, static_cast<uint16_t>(importedTable));
    PutDword(b, ne + 44, static_cast<uint32_t>(nonresidentAt));
    PutWord(b, ne + 48, moveable);
    PutWord(b, ne + 50, shift);
    PutWord(b, ne + 52, resourceSegments);
    b[ne + 54] = target;
    b[ne + 55] = otherFlags;
    PutWord(b, ne + 56, fastLoadStart);
    PutWord(b, ne + 58, fastLoadLength);
    // The minor version comes first in the file, as the low byte of the word.
    b[ne + 62] = windowsMinor;
    b[ne + 63] = windowsMajor;
    // `b` ends at exactly `ne` + 64 here, which is what makes the offsets above right.
    b.insert(b.end(), tables.begin(), tables.end());
    return b;
  }

 private:
  // The length must fit its byte: a text of more than 255 bytes would be written whole behind a
  // length cut to 8 bits, and the names after it would be misread.
  static void AddNames(Bytes& b, const std::vector<Name>& names) {
    for (const Name& n : names) {
      b.push_back(static_cast<uint8_t>(n.text.size()));
      AddText(b, n.text);
      AddWord(b, n.ordinal);
    }
    b.push_back(0);
  }
};

// The two programs of the stored fixtures.
inline NeProgram Library() {
  NeProgram p;
  // Bits 0, 8, 9 and 15: SINGLEDATA, WINDOWAPI (bits 8 and 9 together give one line) and, with bit
  // 2 clear, Global Initialization.
  p.flags = 0x8301;
  p.segments = {{1, 0x0120, 0x0D50, 0x0120}, {3, 0x0040, 0x0C51, 0}};
  p.resident = {{"PRINTLIB", 0}, {"WEP", 1}};
  p.nonresident = {{"Printer support library", 0}, {"PRINTPAGE", 2}};
  p.modules = {"KERNEL"};
  return p;
}

inline NeProgram Program() {
  NeProgram p;
  p.flags = 0x0302;
  p.otherFlags = 0x08;
  p.fastLoadStart = 0x0002;
  p.fastLoadLength = 0x0030;
  // The second segment's length of 0 stands for 64K; the report shows it as 10000.
  p.segments = {{2, 0x1234, 0x1D50, 0x1234}, {5, 0, 0x0C41, 0x0800}};
  p.resident = {{"SAMPLE", 0}, {"WNDPROC", 1}};
  p.nonresident = {{"Sample program", 0}};
  p.modules = {"KERNEL", "USER"};
  return p;
}

}  // namespace proginfotest
