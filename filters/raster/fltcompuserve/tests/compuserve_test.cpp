// What the shared checks, the golden traces and the peer comparison do not
// pin down: depths and colour tables, interlaced rows, several images,
// returns into an image, and damaged code streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::host::TraceDocument;

// The file id under which this file's documents are opened, both through TraceDocument in Read and
// through doc.Open in the return test.
constexpr uint16_t kGif = 1503;

std::vector<std::string> Lines(const std::vector<std::string>& lines, std::initializer_list<std::string> names) {
  return sftest::TraceLinesOf(lines, names);
}
std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string> names) {
  return Lines(r.lines, names);
}

// The pixels of each delivered row, as the trace shows them ("02 03 ...").
std::vector<std::string> Rows(const std::vector<std::string>& lines) { return sftest::ScanLineRows(lines); }
std::vector<std::string> Rows(const sf::host::TraceResult& r) { return Rows(r.lines); }

// Scan-line breaks are dropped, so what remains is the order in which sections and the document
// ended. Whole lines are kept, and a comparison with kSection or kEnd therefore also checks
// info=0.
std::vector<std::string> EndBreaks(const sf::host::TraceResult& r) {
  std::vector<std::string> ends;
  for (const std::string& line : Lines(r, {"SOBREAK"})) {
    if (line.find("SO_BREAK_SCANLINE") == std::string::npos) ends.push_back(line);
  }
  return ends;
}

const std::string kSection = "SOBREAK code=SO_BREAK_SECTION info=0";
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// Codes packed least significant bit first into sub-blocks, with the
// minimum code size before them and the terminating sub-block after.
struct CodeWriter {
  Bytes bytes;
  // Codes not yet written out: the low `count` bits of `bits`. Between calls of Put count stays
  // below 8, because the loop there moves out whole bytes.
  uint32_t bits = 0;
  uint32_t count = 0;
  // The code goes in above the bits still waiting and is not masked, so it must be less than 1 <<
  // width. Putting 4, 1 and 6 at 3 bits gives 4 | 1 << 3 | 6 << 6 = 0x18C with nine bits waiting:
  // byte 0x8C goes out and a single 1 bit stays for the next code.
  void Put(uint32_t code, uint32_t width) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  Bytes Finish(uint8_t codeSize) {
    // The last byte is filled up with zero bits at the top.
    if (count > 0) bytes.push_back(static_cast<uint8_t>(bits));
    Bytes out = {codeSize};
    // A sub-block's length is one byte, hence pieces of at most 255. With no bytes the loop adds
    // nothing, and the result is the code size followed by the terminating zero.
    for (size_t at = 0; at < bytes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    return out;
  }
};

// Pixels as one code each, a clear code before the table would widen the
// codes, then the end code (or none).
Bytes Encode(const Bytes& pixels, uint8_t codeSize, bool endCode = true) {
  const uint32_t clear = 1u << codeSize;
  const uint32_t width = codeSize + 1u;
  // How many pixels go out between clear codes. Code size 2 has clear code 4, end code 5 and 3-bit
  // codes, which leaves 8 - 6 = 2 pixels; code size 4 leaves 32 - 18 = 14. The decoder's table
  // grows with the codes it reads, so without these clears it would soon expect wider codes than
  // the ones written here.
  const uint32_t room = (1u << width) - (clear + 2);
  CodeWriter w;
  w.Put(clear, width);
  uint32_t since = 0;
  for (uint8_t p : pixels) {
    // A pixel must be below the clear code, or it would be read as a control code or a table
    // entry.
    w.Put(p, width);
    if (++since == room) {
      w.Put(clear, width);
      since = 0;
    }
  }
  if (endCode) w.Put(clear + 1, width);
  return w.Finish(codeSize);
}

// One image as Gif::Add writes it. Nothing checks the stated size against the data, which lets the
// tests announce more pixels than the codes deliver, or fewer.
struct Image {
  uint16_t width = 1;
  uint16_t height = 1;
  bool interlaced = false;
  uint8_t localBits = 0;  // 0: none
  Bytes data;             // code size, sub-blocks
};

void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Entry i of a table as (i, 2i, 3i).
void Table(Bytes& b, uint8_t bits) {
  for (uint32_t i = 0; i < (1u << bits); ++i) {
    b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i)});
  }
}

// Builds a file by appending, so the order of the calls is the order of the blocks. End returns a
// copy with the trailer and leaves b without it; that is how a test can read b itself as a file
// that simply stops.
struct Gif {
  Bytes b;
  explicit Gif(uint8_t globalBits, const char* signature = "GIF89a") {
    b.assign(signature, signature + 6);
    // The screen stays 8 by 8 although the tests add images up to 60000 pixels wide, so the widths
    // they expect have to come from the image's own descriptor.
    Word(b, 8);
    Word(b, 8);
    // The top bit announces a table and the low three bits hold its size less one: 4 bits give
    // 0x83 and 16 entries. This is byte 10 of the file, which TablesLocalAndNone overwrites.
    b.push_back(globalBits == 0 ? 0 : static_cast<uint8_t>(0x80 | (globalBits - 1)));
    b.insert(b.end(), {0, 0});
    if (globalBits != 0) Table(b, globalBits);
  }
  Gif& Extension(uint8_t label, const Bytes& data) {
    // The data goes into a single sub-block, so it can be at most 255 bytes long.
    b.insert(b.end(), {'!', label, static_cast<uint8_t>(data.size())});
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);
    return *this;
  }
  Gif& Add(const Image& image) {
    b.push_back(',');
    Word(b, 0);
    Word(b, 0);
    Word(b, image.width);
    Word(b, image.height);
    uint8_t packed = image.interlaced ? 0x40 : 0;
    if (image.localBits != 0) packed = static_cast<uint8_t>(packed | 0x80 | (image.localBits - 1));
    b.push_back(packed);
    if (image.localBits != 0) {
      Table(b, image.localBits);
      // The table just appended is the last 3 << localBits bytes. Raising them by 100 tells a
      // local table from a global one: entry 1 becomes (101, 102, 103) instead of (1, 2, 3).
      for (size_t i = b.size() - (3u << image.localBits); i < b.size(); ++i) b[i] = static_cast<uint8_t>(b[i] + 100);
    }
    b.insert(b.end(), image.data.begin(), image.data.end());
    return *this;
  }
  Bytes End() const {
    Bytes out = b;
    out.push_back(';');
    return out;
  }
};

// Row r of a picture of `width` pixels holds (r + x) % colours.
Bytes Picture(uint16_t width, uint16_t height, uint32_t colours) {
  Bytes p;
  for (uint32_t r = 0; r < height; ++r) {
    // Neighbouring rows are shifted by one colour, so a row delivered in the wrong place shows up.
    // Row 2 at width 3 and 16 colours is 2, 3, 4. Rows that lie `colours` apart are equal.
    for (uint32_t x = 0; x < width; ++x) p.push_back(static_cast<uint8_t>((r + x) % colours));
  }
  return p;
}

// The rows in the order an interlaced image stores them.
Bytes Interlace(const Bytes& pixels, uint16_t width, uint16_t height) {
  Bytes out;
  // Four passes, each given by its first row and its step. Nine rows are stored as 0 8, then 4,
  // then 2 6, then 1 3 5 7. A pass that starts at or beyond the height stores nothing, so a single
  // row needs just the first pass.
  for (auto [start, step] : {std::pair<size_t, size_t>{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (size_t r = start; r < height; r += step) {
      out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(r * width),
                 pixels.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
    }
  }
  return out;
}

// Upper-case digits with single spaces, the form in which the trace shows a row's bytes.
std::string Hex(const Bytes& row) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : row) {
    if (!s.empty()) s += ' ';
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

sf::host::TraceResult Read(const Bytes& bytes) {
  auto r = TraceDocument(GIF_PLUGIN, bytes, kGif);
  // A fault fails the test without ending it, so the caller still gets the result and its own
  // checks run.
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
  return r;
}

TEST(Gif, DepthsByTableSize) {
  struct Case {
    uint8_t bits;
    const char* header;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {1, "flags=0x0008(SO_BITMAP_PALETTE) width=10 height=2 bandWidth=10 linesPerBand=1 bitsPerPixel=1", {"55 40", "AA 80"}},
      {4, "flags=0x0008(SO_BITMAP_PALETTE) width=10 height=2 bandWidth=10 linesPerBand=1 bitsPerPixel=4", {"01 23 45 67 89", "12 34 56 78 9A"}},
      {5, "flags=0x0008(SO_BITMAP_PALETTE) width=10 height=2 bandWidth=10 linesPerBand=1 bitsPerPixel=8", {"00 01 02 03 04 05 06 07 08 09", "01 02 03 04 05 06 07 08 09 0A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    // With 32 colours the values at 4 bits still fit the table, since the highest one is row 1
    // plus column 9 = 10. At 1 bit the pixels alternate: 0101010101 packs to 55 and, with its last
    // two pixels at the top of the byte, 40.
    const uint32_t colours = c.bits == 1 ? 2 : 32;
    // The code size is at least 2 even where the table has two entries, so it does not follow the
    // bitmap's depth.
    const auto r = Read(Gif(c.bits).Add({.width = 10, .height = 2, .data = Encode(Picture(10, 2, colours), std::max<uint8_t>(c.bits, 2))}).End());
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
    EXPECT_EQ(std::string(r.openInfo.typeName), "GIF");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    const auto defines = Lines(r, {"SODEFINEBITMAP"});
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_NE(defines[0].find(c.header), std::string::npos) << defines[0];
    const auto entries = Lines(r, {"SODEFINEPALETTEENTRY"});
    ASSERT_EQ(entries.size(), 1u << c.bits);
    EXPECT_EQ(entries.back(), "SODEFINEPALETTEENTRY red=" + std::to_string((1 << c.bits) - 1) + " green=" +
                                  std::to_string((2 * ((1 << c.bits) - 1)) & 255) + " blue=" +
                                  std::to_string((3 * ((1 << c.bits) - 1)) & 255));
    if (c.bits == 4) {
      EXPECT_EQ(Rows(r), (std::vector<std::string>{"01 23 45 67 89", "12 34 56 78 9A"}));
    } else {
      EXPECT_EQ(Rows(r), c.rows);
    }
  }
}

TEST(Gif, TablesLocalAndNone) {
  // a local table is sent in place of the global one; the pixels follow it
  const auto local = Read(Gif(1).Add({.width = 4, .height = 1, .localBits = 2, .data = Encode({3, 2, 1, 0}, 2)}).End());
  const auto entries = Lines(local, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(entries.size(), 4u);
  // The global table has two entries and no offset, so both the count of four and the 101 show
  // that the local table was sent.
  EXPECT_EQ(entries[1], "SODEFINEPALETTEENTRY red=101 green=102 blue=103");
  EXPECT_EQ(Rows(local), std::vector<std::string>{"32 10"});
  // no table at all: MONO at 1 bit, GRAY above
  struct Case {
    uint8_t screenBits;
    const char* flags;
  };
  for (const Case& c : {Case{1, "flags=0x0004(SO_BITMAP_MONO)"}, Case{4, "flags=0x0002(SO_BITMAP_GRAY)"}}) {
    Gif g(0);
    // Byte 10 follows the six signature bytes and the two screen sizes. Without its top bit it
    // announces no table but still states a depth: 4 bits are written as 3.
    g.b[10] = static_cast<uint8_t>(c.screenBits - 1);
    const auto r = Read(g.Add({.width = 2, .height = 1, .data = Encode({1, 0}, 2)}).End());
    EXPECT_NE(Lines(r, {"SODEFINEBITMAP"}).front().find(c.flags), std::string::npos) << c.flags;
    EXPECT_TRUE(Lines(r, {"SOBEGINPALETTE"}).empty());
  }
}

TEST(Gif, InterlacedRowsInDisplayOrder) {
  // The heights are chosen by pass: 1 fills just the first, 4 leaves the second empty, 5 is the
  // smallest that fills all four, and 9 and 19 bring further rows to the first.
  for (uint16_t height : {uint16_t{1}, uint16_t{4}, uint16_t{5}, uint16_t{9}, uint16_t{19}}) {
    SCOPED_TRACE(height);
    const Bytes pixels = Picture(3, height, 16);
    const auto r = Read(Gif(4).Add({.width = 3, .height = height, .interlaced = true, .data = Encode(Interlace(pixels, 3, height), 4)}).End());
    ASSERT_TRUE(r.opened);
    const auto rows = Rows(r);
    ASSERT_EQ(rows.size(), height);
    for (size_t y = 0; y < height; ++y) {
      // Three pixels at 4 bits take two bytes, the last half byte being zero: row 2 with pixels 2,
      // 3, 4 is "23 40".
      Bytes packed = {static_cast<uint8_t>(pixels[3 * y] << 4 | pixels[3 * y + 1]), static_cast<uint8_t>(pixels[3 * y + 2] << 4)};
      EXPECT_EQ(rows[y], Hex(packed)) << y;
    }
  }
}

TEST(Gif, ImagesAndExtensions) {
  Gif g(2);
  g.Extension(0xFE, {'h', 'i'});
  g.Add({.width = 2, .height = 2, .data = Encode({0, 1, 2, 3}, 2)});
  g.Extension(0xF9, {0, 0, 0, 0});
  g.Extension(0x01, Bytes(12, 'x'));
  g.Add({.width = 1, .height = 1, .data = Encode({2}, 2)});
  const auto r = Read(g.End());
  EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
  // The extensions before and between the images must add neither sections nor rows.
  EXPECT_EQ(Lines(r, {"SOSETSECTIONTYPE"}).size(), 2u);
  EXPECT_EQ(EndBreaks(r), (std::vector<std::string>{kSection, kEnd}));
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"01", "23", "20"}));
  // no trailer: the end of the file ends the last image too
  EXPECT_EQ(EndBreaks(Read(g.b)), (std::vector<std::string>{kSection, kEnd}));
}

TEST(Gif, CodesOfTheTable) {
  // a code at the next free entry (twice, the second widening the codes),
  // and one beyond it, which stands for the next free entry
  CodeWriter w;
  // Code 4 clears, and 1 gives one pixel. Code 6 is the next free entry, the last string plus its
  // own first pixel, so two pixels; 7 likewise gives three and fills the 3-bit range. The next
  // free entry is now 8, so 10 lies beyond it and is taken as 8, giving four. Code 5 ends the data
  // after 1 + 2 + 3 + 4 = 10 pixels.
  for (auto [code, width] : {std::pair{4u, 3u}, {1u, 3u}, {6u, 3u}, {7u, 3u}, {10u, 4u}, {5u, 4u}}) w.Put(code, width);
  const auto r = Read(Gif(2).Add({.width = 10, .height = 1, .data = w.Finish(2)}).End());
  EXPECT_EQ(Rows(r), std::vector<std::string>{"11 11 11 11 11"});
  EXPECT_TRUE(Lines(r, {"SOREPORTERROR"}).empty());
  // pixels go on across rows from the codes' strings
  const auto wide = Read(Gif(2).Add({.width = 2, .height = 3, .data = w.Finish(2)}).End());
  // The strings are 1, 2, 3 and 4 pixels long, so the two-pixel rows end inside them. Six of the
  // ten pixels are enough for the image.
  EXPECT_EQ(Rows(wide), (std::vector<std::string>{"11", "11", "11"}));
  // a row wider than 4096 pixels
  const Bytes pixels = Picture(5000, 2, 4);
  const auto big = Read(Gif(2).Add({.width = 5000, .height = 2, .data = Encode(pixels, 2)}).End());
  ASSERT_EQ(Rows(big).size(), 2u);
  // 5000 pixels at 4 bits are 2500 bytes. The codes of this picture also run over many sub-blocks.
  EXPECT_NE(Lines(big, {"SOEMITSCANLINES"}).front().find("bytes=2500"), std::string::npos);
}

TEST(Gif, DamagedData) {
  struct Case {
    const char* what;
    Bytes data;
    std::vector<std::string> rows;
    size_t reports;
  };
  const Bytes pixels = {1, 2, 3, 1, 2, 3};
  Bytes cut = Encode(pixels, 2, false);
  cut.resize(cut.size() - 2);  // the last code's byte and the terminator
  cut.push_back(0);
  // Pixels that never come are delivered as zeros, and the image keeps its full three rows with
  // one report. After 1, 2, 3, 1 the second row is "10 00" and the third "00 00". At code size 1
  // the codes are 2 bits wide, with 2 as clear and 3 as end; the pixels 1, 0, 1 fill the first row
  // as "10 10" and the fourth starts the next.
  const Case cases[] = {
      {"an end code before the last row", Encode({1, 2, 3, 1}, 2), {"12 30", "10 00", "00 00"}, 1},
      {"the data ends early", Encode({1, 2}, 2, false), {"12 00", "00 00", "00 00"}, 1},
      {"a code size of 1", [] { CodeWriter w; for (uint32_t c : {2u, 1u, 0u, 1u, 1u, 3u}) w.Put(c, 2); return w.Finish(1); }(), {"10 10", "10 00", "00 00"}, 1},
      {"a code size of 12: zero pixels", Bytes{12, 1, 0xFF, 0}, {"00 00", "00 00", "00 00"}, 1},
      {"no code size", Bytes{}, {"00 00", "00 00", "00 00"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gif g(2);
    const auto r = Read(g.Add({.width = 3, .height = 3, .data = c.data}).End());
    ASSERT_TRUE(r.opened);
    // Damaged pixels do not fail the document: it still has to reach its normal end.
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
    EXPECT_EQ(Rows(r), c.rows);
    EXPECT_EQ(Lines(r, {"SOREPORTERROR"}).size(), c.reports);
  }
  // without "GIF" the file is reported and read on
  const auto unsigned_ = Read(Gif(2, "XYZ89a").Add({.width = 1, .height = 1, .data = Encode({3}, 2)}).End());
  EXPECT_EQ(Lines(unsigned_, {"SOREPORTERROR"}).size(), 1u);
  EXPECT_EQ(Rows(unsigned_), std::vector<std::string>{"30"});
  // no width or no height: 0 by 0, the first read ends the image
  for (auto [width, height] : {std::pair<uint16_t, uint16_t>{0, 4}, {4, 0}}) {
    // The second image proves that reading gets past the unused codes of the empty one: its pixel
    // 2 is the one row delivered, while the empty image still ends with a section break.
    const auto r = Read(Gif(2).Add({.width = width, .height = height, .data = Encode({1}, 2)}).Add({.width = 1, .height = 1, .data = Encode({2}, 2)}).End());
    EXPECT_NE(Lines(r, {"SODEFINEBITMAP"}).front().find("width=0 height=0"), std::string::npos);
    EXPECT_EQ(EndBreaks(r), (std::vector<std::string>{kSection, kEnd}));
    EXPECT_EQ(Rows(r), std::vector<std::string>{"20"});
  }
  // a huge image of few codes ends with the truncation report
  const auto huge = Read(Gif(2).Add({.width = 60000, .height = 60000, .data = Encode({1}, 2)}).End());
  EXPECT_EQ(huge.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Lines(huge, {"SOREPORTERROR"}).size(), 2u);  // the data's end, then the truncation
  // The descriptor announces 60000 rows of 30000 bytes for a handful of codes, so the output has
  // to stop long before the stated height.
  EXPECT_LT(Rows(huge).size(), 1000u);
}

// A return to row 10 delivers row 10 next, also in an interlaced image.
TEST(Gif, AReturnRestartsTheImage) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const Bytes pixels = Picture(2, 16, 16);
    Gif g(4);
    // A first image of three rows makes the mark fall into the second one, so a return has to
    // restore the image as well as the row.
    g.Add({.width = 2, .height = 3, .data = Encode({1, 2, 3, 4, 5, 6}, 4)});
    g.Add({.width = 2, .height = 16, .interlaced = interlaced, .data = Encode(interlaced ? Interlace(pixels, 2, 16) : pixels, 4)});
    const Bytes bytes = g.End();
    std::string error;
    auto plugin = sf::host::Plugin::Load(GIF_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    // The file and the sink are declared before the document that uses them, so they are destroyed
    // after it.
    sf::host::MemoryFile file(bytes);
    sf::host::TraceSink sink;
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    // The loop below needs a stop at the breaks between rows; it could otherwise run past the
    // moment when exactly 13 rows are out.
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(kGif, "a.gif"));
    std::optional<sf::host::Bookmark> mark;
    size_t markLine = 0;
    size_t rows = 0;
    sf::host::StepResult step = sf::host::StepResult::Stopped;
    while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
      step = doc.Step();
      rows = Rows(sink.lines()).size();
      // Three rows of the first image and rows 0 to 9 of the second are out, so row 10 comes next.
      // Testing `mark` keeps the first such stop if a later step adds no row.
      if (rows == 3 + 10 && !mark) {
        mark = doc.Mark();
        markLine = sink.lines().size();
      }
    }
    ASSERT_EQ(step, sf::host::StepResult::Ended);
    ASSERT_TRUE(mark.has_value());
    // Copied before the return, because the sink goes on appending to the same lines.
    const std::vector<std::string> straight = sink.lines();
    ASSERT_EQ(Rows(straight).size(), 3u + 16u);
    ASSERT_TRUE(doc.Restore(*mark));
    // Taken after Restore, so the comparison covers just what the following steps deliver.
    const size_t from = sink.lines().size();
    while (doc.Step() == sf::host::StepResult::Stopped) {
    }
    const std::vector<std::string> again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
    const std::vector<std::string> after(straight.begin() + static_cast<std::ptrdiff_t>(markLine), straight.end());
    EXPECT_EQ(Rows(again), Rows(after));
    ASSERT_FALSE(Rows(again).empty());
    // Row 10 starts at pixel 10 * 2 = 20 and holds 10 and 11, so "AB" is expected. `pixels` is in
    // display order in both rounds, although the interlaced file stores this row seventh.
    EXPECT_EQ(Rows(again).front(), Hex({static_cast<uint8_t>(pixels[20] << 4 | pixels[21])}));
  }
}

}  // namespace
