// What the shared checks, the golden traces and the peer comparison do not
// pin down: the merging of planes, the colour tables, runs, the pages of a
// DCX file, snapshots and the pictures that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::host::TraceDocument;

// These repeat the FileIds the plug-in keeps in its own unnamed namespace, where a test cannot
// reach them. A change on either side has to be made on both, or the pictures built below are
// opened as the wrong type.
constexpr uint16_t kPcx = 1502;
constexpr uint16_t kSnapshot = 5002;
constexpr uint16_t kDcx = 1539;

// A fixture that cannot be opened gives an empty vector rather than an error here, so a wrong name
// or directory shows up as a document that is not opened.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(PCX_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string> names) {
  return sftest::TraceLinesOf(r.lines, names);
}

// The pixels of each delivered row, as the trace shows them ("02 03 ...").
std::vector<std::string> Rows(const sf::host::TraceResult& r) { return sftest::ScanLineRows(r.lines); }

// Builds the whole trace line, because the colour tests compare lines for equality; components are
// decimal, as the host shows them.
std::string Entry(int r, int g, int b) {
  return "SODEFINEPALETTEENTRY red=" + std::to_string(r) + " green=" + std::to_string(g) +
         " blue=" + std::to_string(b);
}

// The defaults make the smallest useful picture: one row of eight 1-bit pixels in one plane of one
// byte. A case therefore names only the fields it is about, and must name them in the order
// declared here, as designated initializers require.
struct Header {
  uint8_t version = 5;
  uint8_t bits = 1;
  uint16_t xMin = 0;
  uint16_t xMax = 7;
  uint16_t yMax = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 1;
  uint16_t paletteKind = 1;
  // Only borrowed: the vector has to live until Pcx has copied from it. Null leaves the table at
  // zero.
  const Bytes* colours = nullptr;  // the header's table, from byte 16
};

// Stores v low byte first, the order in which the plug-in reads its words; at + 1 must lie inside
// b.
void Word(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Lays out the 128 bytes that LoadPage reads and puts data behind them unchanged. The data must
// already be run-coded: a byte of 192 or more is taken as a run, so such a pixel has to be written
// as 0xC1 and its value. The y minimum stays 0, which makes the height yMax + 1.
Bytes Pcx(const Header& h, const Bytes& data) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = h.version;
  b[2] = 1;
  b[3] = h.bits;
  Word(b, 4, h.xMin);
  Word(b, 8, h.xMax);
  Word(b, 10, h.yMax);
  // Stops at 48 bytes, 16 entries of three, so that a longer table cannot run into the plane count
  // at byte 65.
  for (size_t i = 0; h.colours != nullptr && i < h.colours->size() && i < 48; ++i) b[16 + i] = (*h.colours)[i];
  b[65] = h.planes;
  Word(b, 66, h.bytesPerLine);
  Word(b, 68, h.paletteKind);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The 256-colour table as it follows the pixel data: byte 12, then entry
// i as (i, 255 - i, 7).
Bytes Trailer() {
  // With this byte the table is 1 + 256 * 3 = 769 bytes long, exactly the distance SendColours
  // steps back from the end of the page.
  Bytes b = {12};
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
  return b;
}

Bytes Dcx(const std::vector<Bytes>& pages) {
  Bytes b = {0xB1, 0x68, 0xDE, 0x3A};
  // The first page lies behind the identifier, one offset a page and the closing zero: 12 for one
  // page, 16 for two. The tests that patch single bytes of a DCX file count on these places.
  uint32_t at = static_cast<uint32_t>(4 + 4 * (pages.size() + 1));
  for (const Bytes& p : pages) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(at >> (8 * k)));
    at += static_cast<uint32_t>(p.size());
  }
  // The zero offset ends the table. Without it LoadPage would take the first four bytes of page 0
  // as another page's offset and count one page too many.
  b.insert(b.end(), 4, 0);
  for (const Bytes& p : pages) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Bytes 10 to 17 stay zero; LoadPage skips them. The rows are stored as they are, bytesPerLine *
// planes bytes each, with no run coding.
Bytes Snapshot(uint16_t width, uint16_t height, uint16_t bytesPerLine, uint8_t bits, uint8_t planes,
               const Bytes& rows) {
  Bytes b(18, 0);
  b[0] = 'S';
  b[1] = 'S';
  Word(b, 2, width);
  Word(b, 4, height);
  Word(b, 6, bytesPerLine);
  b[8] = bits;
  b[9] = planes;
  for (uint8_t v : rows) b.push_back(v);
  return b;
}

// Used for nearly every document, so that a fault recorded while tracing fails the test even when
// the rows are right. It has to be EXPECT: ASSERT returns without a value, which a function with a
// result does not allow.
sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId = kPcx) {
  auto r = TraceDocument(PCX_PLUGIN, bytes, fileId);
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
  return r;
}

TEST(Pcx, MergesPlanesIntoPackedPixels) {
  struct Case {
    const char* what;
    Header h;
    Bytes data;
    const char* header;
    std::vector<std::string> rows;
  };
  // In the case of 2 bits x 2 planes, 0xC1 0xE4 is a run of one that carries 0xE4. Plane 0 is then
  // 0x1B, pixels 0 1 2 3, and plane 1 is 0xE4, pixels 3 2 1 0. Plane 1 gives the upper two bits,
  // so the pixels are 12, 9, 6 and 3, or C9 63. The five-pixel case also checks that the unused
  // last nibble is zero.
  const Case cases[] = {
      // 4 planes of 1 bit: plane 3 gives the most significant bit
      {"1 bit x 4 planes", {.planes = 4}, {0x80, 0x40, 0x20, 0x10}, "flags=0x0008(SO_BITMAP_PALETTE) width=8 height=1 bandWidth=8 linesPerBand=1 bitsPerPixel=4", {"12 48 00 00"}},
      {"1 bit x 4 planes, each plane its own pixel", {.xMax = 4, .planes = 4}, {0x80, 0x40, 0x20, 0x18}, "width=5", {"12 48 80"}},
      {"1 bit x 2 planes widened to 4 bits", {.planes = 2}, {0xC1, 0xF0, 0x3C}, "bitsPerPixel=4", {"11 33 22 00"}},
      {"2 bits x 1 plane widened to 4 bits", {.bits = 2, .xMax = 3}, {0x1B}, "bitsPerPixel=4", {"01 23"}},
      {"2 bits x 2 planes", {.bits = 2, .xMax = 3, .planes = 2}, {0x1B, 0xC1, 0xE4}, "bitsPerPixel=4", {"C9 63"}},
      {"4 bits x 1 plane as it is", {.bits = 4, .xMax = 2, .bytesPerLine = 2}, {0x12, 0x3F}, "bitsPerPixel=4", {"12 3F"}},
      {"4 bits x 2 planes into bytes", {.bits = 4, .xMax = 1, .planes = 2}, {0x12, 0x34}, "bitsPerPixel=8", {"31 42"}},
      {"8 bits x 1 plane as it is", {.bits = 8, .xMax = 2, .bytesPerLine = 3}, {0x10, 0x20, 0x30}, "bitsPerPixel=8", {"10 20 30"}},
      {"1 bit x 1 plane", {.xMax = 9, .bytesPerLine = 2}, {0xA5, 0x80}, "flags=0x0004(SO_BITMAP_MONO) width=10 height=1 bandWidth=10 linesPerBand=1 bitsPerPixel=1", {"A5 80"}},
      {"8 bits x 3 planes as RGB", {.bits = 8, .xMax = 1, .planes = 3, .bytesPerLine = 2}, {1, 2, 3, 4, 5, 6}, "flags=0x0010(SO_BITMAP_RGB) width=2 height=1 bandWidth=2 linesPerBand=1 bitsPerPixel=24", {"01 03 05 02 04 06"}},
      // red in bits 10-14, green 5-9, blue 0-4, widened as (c << 3) | (c >> 2)
      {"16 bits x 1 plane as RGB", {.bits = 16, .xMax = 1, .bytesPerLine = 4}, {0x00, 0x7C, 0x21, 0x04}, "flags=0x0010(SO_BITMAP_RGB) width=2 height=1 bandWidth=2 linesPerBand=1 bitsPerPixel=24", {"FF 00 00 08 08 08"}},
      {"grey by the palette interpretation", {.bits = 8, .xMax = 0, .paletteKind = 2}, {0x44}, "flags=0x0002(SO_BITMAP_GRAY)", {"44"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Read(Pcx(c.h, c.data));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
    EXPECT_EQ(std::string(r.openInfo.typeName), "PCX");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    const auto defines = Lines(r, {"SODEFINEBITMAP"});
    ASSERT_EQ(defines.size(), 1u);
    // Looked for as a part of the line, so a case can give just the fields it is about.
    EXPECT_NE(defines[0].find(c.header), std::string::npos) << defines[0];
    EXPECT_NE(defines[0].find("xResolution=0 yResolution=0"), std::string::npos) << defines[0];
    EXPECT_EQ(Rows(r), c.rows);
  }
}

TEST(Pcx, RunsAreCutAtTheRowEnd) {
  struct Case {
    const char* what;
    Bytes data;
    std::vector<std::string> rows;
  };
  // Each picture is two rows of eight bytes. In the second case 0xCA asks for ten copies of 0x11,
  // but only seven fit behind 0x05; the other three are dropped, not carried over, and row 1
  // starts at 0xC2. Its last byte lies past the end of the data and reads as 255. In the third
  // case 0xC0 yields no pixel but still uses up the 0x09 behind it.
  const Case cases[] = {
      {"a run of five", {0xC5, 0x7F, 0x01, 0x02, 0x03, 0xC1, 0xC5, 0, 0, 0, 0, 0, 0, 0}, {"7F 7F 7F 7F 7F 01 02 03", "C5 00 00 00 00 00 00 00"}},
      {"a run past the row end is cut there", {0x05, 0xCA, 0x11, 0xC2, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, {"05 11 11 11 11 11 11 11", "22 22 33 44 55 66 77 FF"}},
      {"a run of none", {0xC0, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, {"01 02 03 04 05 06 07 08", "FF FF FF FF FF FF FF FF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Read(Pcx({.bits = 8, .yMax = 1, .bytesPerLine = 8}, c.data));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(Rows(r), c.rows);
  }
}

TEST(Pcx, ColourTables) {
  Bytes stored(48);
  // Every component differs and none wraps, as the largest is 3 * 47 + 1 = 142. Entry 15 starts at
  // index 45, hence 136, 139, 142 below.
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(3 * i + 1);
  // version 3: the fixed table; others: the header's
  const auto fixed = Read(Pcx({.version = 3, .planes = 4, .colours = &stored}, {0, 0, 0, 0}));
  const auto header = Read(Pcx({.version = 5, .planes = 4, .colours = &stored}, {0, 0, 0, 0}));
  const auto fixedEntries = Lines(fixed, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(fixedEntries.size(), 16u);
  // Bit 0 of the index switches red, bit 1 green and bit 2 blue; index 8 is the light grey that
  // breaks the pattern.
  const std::vector<std::string> expected = {
      Entry(0, 0, 0),       Entry(128, 0, 0),     Entry(0, 128, 0),     Entry(128, 128, 0),
      Entry(0, 0, 128),     Entry(128, 0, 128),   Entry(0, 128, 128),   Entry(128, 128, 128),
      Entry(192, 192, 192), Entry(255, 0, 0),     Entry(0, 255, 0),     Entry(255, 255, 0),
      Entry(0, 0, 255),     Entry(255, 0, 255),   Entry(0, 255, 255),   Entry(255, 255, 255)};
  EXPECT_EQ(fixedEntries, expected);
  const auto headerEntries = Lines(header, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(headerEntries.size(), 16u);
  EXPECT_EQ(headerEntries[0], Entry(1, 4, 7));
  EXPECT_EQ(headerEntries[15], Entry(136, 139, 142));

  // 8 bits: the table 769 bytes before the end behind byte 12; without the
  // 12, an empty table
  Bytes pixels = {0x2A};
  Bytes withTable = pixels;
  const Bytes trailer = Trailer();
  withTable.insert(withTable.end(), trailer.begin(), trailer.end());
  const auto trailing = Read(Pcx({.bits = 8, .xMax = 0}, withTable));
  const auto entries = Lines(trailing, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries[0], Entry(0, 255, 7));
  EXPECT_EQ(entries[255], Entry(255, 0, 7));
  EXPECT_EQ(Rows(trailing), std::vector<std::string>{"2A"});
  // Index 1 is the marker byte, right behind the single pixel byte. The 13 stays in withTable,
  // which page1 below reuses to get a page without colours.
  withTable[1] = 13;
  EXPECT_TRUE(Lines(Read(Pcx({.bits = 8, .xMax = 0}, withTable)), {"SODEFINEPALETTEENTRY"}).empty());
  // The file is 129 bytes long, too short to hold 769 bytes of table, so nothing is looked up.
  EXPECT_TRUE(Lines(Read(Pcx({.bits = 8, .xMax = 0}, pixels)), {"SODEFINEPALETTEENTRY"}).empty());

  // a DCX page's table lies before the next page's offset
  const Bytes page1 = Pcx({.bits = 8, .xMax = 0}, withTable);
  // Page 0 is not the last page, so its table is found by stepping back from the offset of page 1
  // and not from the end of the file.
  Bytes page0 = Pcx({.bits = 8, .xMax = 0}, {0x01});
  page0.insert(page0.end(), trailer.begin(), trailer.end());
  const auto dcx = Read(Dcx({page0, page1}), kDcx);
  const auto dcxEntries = Lines(dcx, {"SODEFINEPALETTEENTRY", "SOBEGINPALETTE"});
  // The two lines beyond the 256 entries are the SOBEGINPALETTE of each page; the first of them is
  // why entry 0 is at index 1.
  ASSERT_EQ(dcxEntries.size(), 258u);  // 256 entries of page 0, none of page 1
  EXPECT_EQ(dcxEntries[1], Entry(0, 255, 7));

  // 1 bit x 3 planes: the fixed 8-colour table, whatever the version (its
  // components are sent as 0xFFFF, which the host takes as 255)
  const auto eight = Read(Pcx({.version = 5, .planes = 3, .colours = &stored}, {0x80, 0x40, 0x20}));
  const auto eightEntries = Lines(eight, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(eightEntries.size(), 8u);
  // Here bit 0 of the index is blue and bit 2 red, the reverse of the fixed 16-colour table; entry
  // 6 is thus red and green.
  EXPECT_EQ(eightEntries[1], Entry(0, 0, 255));
  EXPECT_EQ(eightEntries[6], Entry(255, 255, 0));
  EXPECT_EQ(Rows(eight), std::vector<std::string>{"12 40 00 00"});
}

TEST(Pcx, DcxPagesAreSections) {
  const auto r = Read(Fixture("pages3.dcx"), kDcx);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
  EXPECT_EQ(std::string(r.openInfo.typeName), "DCX");
  EXPECT_EQ(Lines(r, {"SOSETSECTIONTYPE"}).size(), 3u);
  std::vector<std::string> ends;
  // Dropping the breaks between rows leaves one line for the end of each page.
  for (const std::string& line : Lines(r, {"SOBREAK"})) {
    if (line.find("SO_BREAK_SCANLINE") == std::string::npos) ends.push_back(line);
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"SOBREAK code=SO_BREAK_SECTION info=0",
                                            "SOBREAK code=SO_BREAK_SECTION info=0",
                                            "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_EQ(Rows(r).size(), 6u + 9u + 5u);

  // an empty page table, and a page offset past the end: refused
  EXPECT_EQ(Read(Dcx({}), kDcx).openResult, -1);
  Bytes far = Dcx({Pcx({}, {0})});
  // The low byte of page 0's offset: 12 becomes 240, while the file has only 12 + 128 + 1 = 141
  // bytes.
  far[4] = 0xF0;
  EXPECT_EQ(Read(far, kDcx).openResult, -1);
  // a second page that cannot be read ends the document with its section
  Bytes second = Dcx({Pcx({}, {0x55}), Pcx({}, {0x66})});
  // The table takes 16 bytes and page 0 takes 128 + 1, so this is the first byte of page 1, which
  // must be 10. Open checks page 0 alone; the document therefore opens, delivers that page and
  // fails when the next section loads its header.
  second[16 + 128 + 1] = 0;
  const auto r2 = Read(second, kDcx);
  EXPECT_EQ(Rows(r2), std::vector<std::string>{"55"});
  EXPECT_EQ(r2.end, sf::host::StepResult::Failed);
  EXPECT_EQ(r2.failureCode, -1);
}

TEST(Pcx, Snapshots) {
  // 8 bits: the fixed 256-colour table
  const auto eight = Read(Snapshot(3, 2, 4, 8, 1, {1, 2, 3, 0xC5, 4, 5, 6, 7}), kSnapshot);
  ASSERT_TRUE(eight.opened);
  EXPECT_EQ(std::string(eight.openInfo.typeName), "Ami Pro Snapshot");
  EXPECT_EQ(eight.end, sf::host::StepResult::Ended) << eight.message;
  const auto entries = Lines(eight, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries[0], Entry(0, 0, 0));
  EXPECT_EQ(entries[1], Entry(0, 0, 128));
  EXPECT_EQ(entries[7], Entry(192, 192, 192));
  EXPECT_EQ(entries[9], Entry(0, 0, 0));
  // The grey ramp is k * 255 / 19 in whole numbers, for k from 1 to 18: 13 at entry 10, 241 at
  // entry 27.
  EXPECT_EQ(entries[10], Entry(13, 13, 13));
  EXPECT_EQ(entries[27], Entry(241, 241, 241));
  EXPECT_EQ(entries[28], Entry(51, 0, 0));      // the cube, red innermost
  EXPECT_EQ(entries[32], Entry(0, 51, 0));      // (255, 0, 0) left out
  // The cube without its eight corners has 216 - 8 = 208 colours, entries 28 to 235; black fills
  // up to 247.
  EXPECT_EQ(entries[235], Entry(204, 255, 255));
  EXPECT_EQ(entries[236], Entry(0, 0, 0));
  EXPECT_EQ(entries[248], Entry(128, 128, 128));
  EXPECT_EQ(entries[249], Entry(0, 0, 255));
  EXPECT_EQ(entries[255], Entry(255, 255, 255));
  // uncompressed: 0xC5 is a pixel; the rest of each plane line is dropped
  EXPECT_EQ(Rows(eight), (std::vector<std::string>{"01 02 03", "04 05 06"}));

  // 1 bit x 3 planes: the 8 fixed colours; 1 bit x 4 planes: the 16
  const auto three = Read(Fixture("snapshot3planes.ss"), kSnapshot);
  EXPECT_EQ(Lines(three, {"SODEFINEPALETTEENTRY"}).size(), 8u);
  EXPECT_EQ(Rows(three).front(), "51 51 62 62 53");
  const auto four = Read(Fixture("snapshot4planes.ss"), kSnapshot);
  EXPECT_EQ(Lines(four, {"SODEFINEPALETTEENTRY"}).size(), 16u);
  // other snapshots: no table
  EXPECT_TRUE(Lines(Read(Snapshot(2, 1, 1, 4, 1, {0x12}), kSnapshot), {"SODEFINEPALETTEENTRY"}).empty());
}

TEST(Pcx, RefusesWhatCannotBeDelivered) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t fileId;
  };
  // Each picture should break one rule and pass the others, or the wrong check could refuse it.
  // Five 1-bit planes would be widened to 8 bits, so the limit on planes is what stops them. The
  // width of 65536 comes with 0x2000 bytes a line, just enough for its bits, so the limit on width
  // decides. 88 pixels of 8 bits, however, need 88 bytes where the line has 12.
  const Case cases[] = {
      {"first byte not 10", [] { Bytes b = Pcx({}, {0}); b[0] = 11; return b; }(), kPcx},
      {"more than 4 planes", Pcx({.planes = 5, .bytesPerLine = 1}, Bytes(5, 0)), kPcx},
      {"no planes", Pcx({.planes = 0}, {0}), kPcx},
      {"no bits", Pcx({.bits = 0}, {0}), kPcx},
      {"x max below x min", Pcx({.xMin = 5, .xMax = 3}, {0}), kPcx},
      {"a width of 65536", Pcx({.xMin = 0, .xMax = 0xFFFF, .bytesPerLine = 0x2000}, {0}), kPcx},
      {"plane lines too short", Pcx({.bits = 8, .xMax = 87, .bytesPerLine = 12}, {0}), kPcx},
      {"no bytes a plane line", Pcx({.bytesPerLine = 0}, {0}), kPcx},
      {"12 bits (4 x 3)", Pcx({.bits = 4, .planes = 3, .bytesPerLine = 4}, Bytes(12, 0)), kPcx},
      {"32 bits (8 x 4)", Pcx({.bits = 8, .planes = 4, .bytesPerLine = 8}, Bytes(32, 0)), kPcx},
      {"24 bits of one 24-bit plane", Pcx({.bits = 24, .bytesPerLine = 24}, Bytes(24, 0)), kPcx},
      {"a snapshot without SS", [] { Bytes b = Snapshot(2, 1, 1, 8, 1, {1}); b[1] = 'T'; return b; }(), kSnapshot},
      {"a FileId not listed", Pcx({}, {0}), 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(PCX_PLUGIN, c.bytes, c.fileId);
    // Open runs LoadPage for the listed types only. For this FileId the refusal comes from the
    // same function, but first when Section calls it.
    if (c.fileId == 1500) {
      // a FileId not listed opens, and its section is refused
      EXPECT_TRUE(r.opened);
      EXPECT_EQ(r.end, sf::host::StepResult::Failed);
      EXPECT_EQ(r.failureCode, -1);
    } else {
      EXPECT_FALSE(r.opened);
      EXPECT_EQ(r.openResult, -1);
    }
    // On both ways LoadPage fails before the bitmap is described, so the host is never given a
    // size for a refused picture.
    EXPECT_TRUE(Lines(r, {"SODEFINEBITMAP"}).empty());
  }
}

TEST(Pcx, ShortFilesAndHugeHeaders) {
  // rows are delivered to the height from 255s past the end
  const auto cut = Read(Pcx({.bits = 8, .xMax = 2, .yMax = 2, .bytesPerLine = 3}, {1, 2, 3, 4}));
  ASSERT_TRUE(cut.opened);
  // The fourth byte starts row 1; the five bytes after it are filled with 255. The picture is
  // small enough to stay within the bound on output, so no error is reported.
  EXPECT_EQ(Rows(cut), (std::vector<std::string>{"01 02 03", "04 FF FF", "FF FF FF"}));
  EXPECT_TRUE(Lines(cut, {"SOREPORTERROR"}).empty());

  // a huge picture over a few bytes ends with the truncation report
  const auto huge = Read(Pcx({.bits = 8, .xMax = 59999, .yMax = 59999, .bytesPerLine = 60000}, {1, 2, 3}));
  ASSERT_TRUE(huge.opened);
  // Going over the bound is no failure: Read reports the truncation once, treats that row as the
  // last and closes with the end-of-file break.
  EXPECT_EQ(huge.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Lines(huge, {"SOREPORTERROR"}).size(), 1u);
  // A loose limit, far below the 60000 rows the header claims, so that the test does not depend on
  // the exact bound.
  EXPECT_LT(Rows(huge).size(), 1000u);
}

}  // namespace
