// What the shared checks and the golden traces do not pin down: the entry
// values of both byte orders, the descriptions and rows of each kind, LZW
// and fax-coded strips, the IFD order (chains, SubIFDs, cycles) and the
// IFD list, returns into fax-coded strips, and the ends of images that
// cannot be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lzw_writer.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::host::TraceDocument;

// One IFD entry as a test states it. Each element of values is a full 32-bit number whatever the
// type; Builder cuts it to the width of the type when it writes the file.
struct Tag {
  uint16_t tag;
  uint16_t type;  // 1 BYTE, 3 SHORT, 4 LONG
  // Written in the order given. A RATIONAL takes two elements, so {8, 1} is the single value 8/1.
  std::vector<uint32_t> values;
};
using Tags = std::vector<Tag>;

// A TIFF: the header, `pixels` at offset 8, then each IFD with its long
// values after it, chained in the order given unless `next` names the
// chain (an index into ifds, -1 for the end).
struct Builder {
  // True writes the "MM" header and big-endian numbers, false "II" and little-endian ones.
  bool mm = false;
  // The file built so far. Nothing goes in front of it, so b.size() is also the file offset of the
  // next byte.
  Bytes b;

  // Appends the low size bytes of v in the file's byte order: Put(0x1234, 2) gives 12 34 with mm
  // set and 34 12 without. Higher bits are dropped, which is why a width of 70000 has to be given
  // as a LONG.
  void Put(uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = mm ? 8 * (size - 1 - i) : 8 * i;
      b.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  // Overwrites four bytes that must already be in b. Build writes zeros where an offset is not
  // known yet and fills them in through this.
  void PutAt(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (mm ? 8 * (3 - i) : 8 * i));
  }
  // a RATIONAL's values are given as numerator, denominator pairs
  static int Size(uint16_t type) { return type == 3 ? 2 : type == 4 || type == 5 ? 4 : 1; }

  // Works in two passes, since a next or SubIFD link may name an IFD that is laid out later. The
  // first pass writes the IFDs with zero links and notes where they and their link fields lie; the
  // second fills the links in. ifds must not be empty, and next, when given, needs an entry for
  // each IFD; subs may be shorter.
  Bytes Build(const std::vector<Tags>& ifds, const Bytes& pixels, std::vector<int> next = {},
              std::vector<std::vector<int>> subs = {}) {
    // Assigning a new header drops the bytes of an earlier call, so one Builder can build several
    // files.
    b = mm ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    // Room for the offset of the first IFD, filled in after the layout. It ends the 8-byte header,
    // so pixels start at 8, the strip offset that Image writes.
    Put(0, 4);
    b.insert(b.end(), pixels.begin(), pixels.end());
    if (next.empty()) {
      // The default chain: three IFDs get 1, 2, -1.
      for (size_t i = 0; i < ifds.size(); ++i) next.push_back(i + 1 < ifds.size() ? static_cast<int>(i + 1) : -1);
    }
    // at holds the offset of each IFD, nextField the position of its link to the next one.
    std::vector<size_t> at(ifds.size()), nextField(ifds.size());
    // Where the SubIFD offsets of an IFD are stored: the value field of its entry when they fit
    // there, otherwise the start of the array behind the IFD.
    std::vector<std::vector<size_t>> subFields(ifds.size());
    for (size_t i = 0; i < ifds.size(); ++i) {
      // TIFF wants an IFD to begin on an even offset. With three pixel bytes the file is 11 bytes
      // long here, so one byte of padding puts the IFD at 12.
      if (b.size() % 2 != 0) b.push_back(0);
      at[i] = b.size();
      // A copy, so that the SubIFDs entry can be added without touching the caller's tags. It must
      // not grow once the loop below has started, because later keeps pointers into it.
      Tags tags = ifds[i];
      // The zeros reserve one LONG for each SubIFD; the last loop replaces them with the real
      // offsets.
      if (i < subs.size() && !subs[i].empty()) tags.push_back({330, 4, std::vector<uint32_t>(subs[i].size(), 0)});
      Put(static_cast<uint32_t>(tags.size()), 2);
      std::vector<std::pair<size_t, const Tag*>> later;
      for (const Tag& t : tags) {
        Put(t.tag, 2);
        Put(t.type, 2);
        // The count is in values, not elements, so the number of elements is halved for a
        // RATIONAL.
        Put(static_cast<uint32_t>(t.type == 5 ? t.values.size() / 2 : t.values.size()), 4);
        // Decides where the values go. Two SHORTs take 4 bytes and stay in the entry; the three
        // SHORTs of an RGB BitsPerSample take 6 and go behind the IFD.
        const size_t bytes = t.values.size() * static_cast<size_t>(Size(t.type));
        const size_t field = b.size();
        if (t.tag == 330) subFields[i].push_back(field);
        if (bytes <= 4) {
          for (uint32_t v : t.values) Put(v, Size(t.type));
          // Short values sit at the start of the 4-byte field in both byte orders, with zeros
          // after them, so that the entry keeps its 12 bytes.
          for (size_t k = bytes; k < 4; ++k) b.push_back(0);
        } else {
          // The values can't be written yet, as the remaining entries must follow without a gap.
          // The position of the field is kept and a zero offset holds its place.
          later.push_back({field, &t});
          Put(0, 4);
        }
      }
      // The link comes right after the last entry. It stays 0, the end of the chain, unless the
      // last loop finds a next index of 0 or more.
      nextField[i] = b.size();
      Put(0, 4);
      for (auto& [field, t] : later) {
        PutAt(field, static_cast<uint32_t>(b.size()));
        // The offsets now lie in the array, so its start replaces the position of the entry's
        // field noted earlier. One SubIFD takes 4 bytes and never comes here; two take 8 and do.
        if (t->tag == 330) subFields[i] = {b.size()};
        for (uint32_t v : t->values) Put(v, Size(t->type));
      }
    }
    // The chain begins at ifds[0], whatever next says.
    PutAt(4, static_cast<uint32_t>(at[0]));
    for (size_t i = 0; i < ifds.size(); ++i) {
      if (next[i] >= 0) PutAt(nextField[i], static_cast<uint32_t>(at[static_cast<size_t>(next[i])]));
      if (i < subs.size()) {
        for (size_t k = 0; k < subs[i].size(); ++k) {
          // With several SubIFDs the k-th offset lies 4 * k bytes into the array: for {2, 3} the
          // offset of IFD 2 goes to its start and that of IFD 3 four bytes on. A lone SubIFD uses
          // the entry's own field.
          const size_t field = subFields[i].size() == 1 && subs[i].size() > 1 ? subFields[i][0] + 4 * k
                                                                                : subFields[i][0];
          PutAt(field, static_cast<uint32_t>(at[static_cast<size_t>(subs[i][k])]));
        }
      }
    }
    return b;
  }
};

// An image of width x height with the strip at 8 and the given extras.
Tags Image(uint32_t width, uint32_t height, uint32_t bits, uint32_t samples, uint32_t photometric,
           uint32_t compression, uint32_t stripBytes, Tags extra = {}) {
  // BitsPerSample is repeated for each sample. There is no RowsPerStrip entry, so the whole image
  // is one strip unless an extra tag says otherwise.
  Tags t = {{256, 3, {width}},       {257, 3, {height}},   {258, 3, std::vector<uint32_t>(samples, bits)},
            {259, 3, {compression}}, {262, 3, {photometric}}, {273, 4, {8}},
            {277, 3, {samples}},     {279, 4, {stripBytes}}};
  // Extras go last and may repeat a tag already written. Page counts on this: its own StripOffsets
  // entry follows the one with 8, and the rows expected of it need the later entry to win.
  t.insert(t.end(), extra.begin(), extra.end());
  return t;
}

// The tests mostly count or index what comes back, for example the SODEFINEBITMAP lines for images
// and the SOREPORTERROR lines for reports.
std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string> names) {
  return sftest::TraceLinesOf(r.lines, names);
}

// The description of the i-th image shown. An image that is missing gives an empty string, so the
// comparison fails instead of reading past the end.
std::string Header(const sf::host::TraceResult& r, size_t i = 0) {
  const auto d = Lines(r, {"SODEFINEBITMAP"});
  return i < d.size() ? d[i] : "";
}

// An empty part is found in any string, and a case may name just the piece of a line that matters
// to it.
bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(TaggedJfif, DescriptionsAndRowsOfEachKind) {
  struct Case {
    const char* what;
    bool mm;
    Tags tags;
    Bytes pixels;
    // Matched as a part of the SODEFINEBITMAP line, so later cases give just the flag or field
    // they are about.
    const char* header;
    // The bytes of each row in hex. Left empty, neither the rows nor the way the reading ended is
    // checked.
    std::vector<std::string> rows;
  };
  // Predictor 2 adds modulo 256: 200, 100, 1 becomes 200, 300 - 256 = 44 and 45, or C8 2C 2D. In
  // PackBits 0xFC means 257 - 252 = 5 copies, of which a row of 3 keeps three. The next row has
  // two literals, then a length byte with no data after it, so its last byte stays 0. The two
  // strips are listed as 10, 8, so the row stored second comes first.
  const Case cases[] = {
      {"1-bit, white is zero", false, Image(8, 2, 1, 1, 0, 1, 2), {0x0F, 0xF0},
       "flags=0x0044(SO_BITMAP_MONO|SO_BITMAP_MINISWHITE) width=8 height=2 bandWidth=8 linesPerBand=1 bitsPerPixel=1 one=1 xResolution=72 yResolution=72",
       {"0F", "F0"}},
      {"4-bit grey, big-endian", true, Image(4, 1, 4, 1, 1, 1, 2), {0x12, 0x34},
       "flags=0x0002(SO_BITMAP_GRAY) width=4 height=1 bandWidth=4 linesPerBand=1 bitsPerPixel=4", {"12 34"}},
      {"8-bit RGB", false, Image(2, 1, 8, 3, 2, 1, 6), {1, 2, 3, 4, 5, 6},
       "flags=0x0010(SO_BITMAP_RGB) width=2 height=1 bandWidth=2 linesPerBand=1 bitsPerPixel=24", {"01 02 03 04 05 06"}},
      {"RGB with Predictor 2", true, Image(2, 1, 8, 3, 2, 1, 6, {{317, 3, {2}}}), {10, 20, 30, 1, 1, 1},
       "bitsPerPixel=24", {"0A 14 1E 0B 15 1F"}},
      {"grey with Predictor 2", false, Image(3, 1, 8, 1, 1, 1, 3, {{317, 3, {2}}}), {200, 100, 1},
       "SO_BITMAP_GRAY", {"C8 2C 2D"}},
      {"bits stored least significant first", false, Image(8, 1, 1, 1, 1, 1, 1, {{266, 3, {2}}}), {0x01},
       "SO_BITMAP_MONO", {"80"}},
      {"PackBits rows, a run cut at the row end", false, Image(3, 2, 8, 1, 1, 32773, 6), {0xFC, 7, 0x01, 1, 2, 0},
       "SO_BITMAP_GRAY", {"07 07 07", "01 02 00"}},
      {"PackBits, the run crossing the row end is dropped", true, Image(2, 2, 8, 1, 1, 32773, 4), {0xFD, 9, 0x00, 5},
       "SO_BITMAP_GRAY", {"09 09", "05 00"}},
      {"two strips of one row", false,
       {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {10, 8}}, {278, 3, {1}},
        {279, 4, {2, 2}}},
       {1, 2, 3, 4}, "height=2", {"03 04", "01 02"}},
      {"ImageWidth stored as LONG 70000 is 65535", true,
       {{256, 4, {70000}}, {257, 3, {1}}, {262, 3, {1}}, {273, 4, {8}}, {279, 4, {1}}}, {0},
       "width=65535 height=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder builder{c.mm, {}};
    // The last argument is the file id: 1501 reads the bytes as a TIFF. Later tests use 1504 for a
    // TIFF behind a wrapper and 1535 for a JPEG stream.
    const auto r = TraceDocument(TIFF_PLUGIN, builder.Build({c.tags}, c.pixels), 1501);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(std::string(r.openInfo.typeName), "TIFF");
    // The text after << is evaluated when the check fails and not otherwise, so front() is not
    // called on an empty list.
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_TRUE(Has(Header(r), c.header)) << Header(r);
    if (!c.rows.empty()) {
      EXPECT_EQ(r.end, sf::host::StepResult::Ended);
      EXPECT_EQ(sftest::ScanLineRows(r.lines), c.rows);
    }
  }
}

TEST(TaggedJfif, A4BitPaletteSends16EntriesFromTheHighBytes) {
  // ColorMap for 4 bits: 16 reds, then 16 greens, then 16 blues, 48 SHORTs in all.
  std::vector<uint32_t> map(48, 0);
  for (uint32_t i = 0; i < 16; ++i) {
    // The high byte is 0x11 * i, from 0 to 255 at i = 15. The low byte 0x7F must leave no trace in
    // the 8-bit result: entry 0 is 0x007F and has to come out as 0.
    map[i] = 0x1100 * i + 0x7F;      // red
    // The high byte runs down from 255 to 255 - 15 = 240.
    map[16 + i] = 0xFF00 - 0x100 * i;  // green
    map[32 + i] = 0x0A00;              // blue
  }
  Builder builder;
  const auto r = TraceDocument(TIFF_PLUGIN, builder.Build({Image(2, 1, 4, 1, 3, 1, 1, {{320, 3, map}})}, {0x1F}), 1501);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_TRUE(Has(Header(r), "flags=0x0008(SO_BITMAP_PALETTE)"));
  const auto entries = Lines(r, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0], "SODEFINEPALETTEENTRY red=0 green=255 blue=10");
  EXPECT_EQ(entries[15], "SODEFINEPALETTEENTRY red=255 green=240 blue=10");
  // a map too short for the depth: the missing entries are black
  const auto cut = TraceDocument(TIFF_PLUGIN, builder.Build({Image(2, 1, 4, 1, 3, 1, 1, {{320, 3, {0xFF00, 0xFF00, 0xFF00}}})}, {0x01}), 1501);
  const auto cutEntries = Lines(cut, {"SODEFINEPALETTEENTRY"});
  ASSERT_EQ(cutEntries.size(), 16u);
  // The three values given are the reds of entries 0 to 2. The greens would start at index 16 and
  // the blues at 32, past the end of the map, so they count as 0.
  EXPECT_EQ(cutEntries[2], "SODEFINEPALETTEENTRY red=255 green=0 blue=0");
  EXPECT_EQ(cutEntries[3], "SODEFINEPALETTEENTRY red=0 green=0 blue=0");
}

// Each image is one row of one byte: its value names the IFD.
Tags Page(uint8_t index) { return Image(1, 1, 8, 1, 1, 1, 1, {{273, 4, {8u + index}}}); }

TEST(TaggedJfif, TheOrderOfTheImages) {
  struct Case {
    const char* what;
    size_t ifds;
    // The next argument of Builder::Build; empty chains the IFDs in order.
    std::vector<int> next;
    // For each IFD the indexes of its SubIFDs, as Builder::Build takes them.
    std::vector<std::vector<int>> subs;
    std::vector<std::string> rows;  // one per section, in the order shown
  };
  // In the SubIFD case IFD 0 queues 1, then 2 and 3, and taking from the end gives 3, 2, 1. In the
  // last case IFD 1 is reached both as the next IFD and as a SubIFD, yet has one row in the
  // result.
  const Case cases[] = {
      {"three chained IFDs in chain order", 3, {}, {}, {"00", "01", "02"}},
      {"a chain pointing back to its first IFD", 2, {1, 0}, {}, {"00", "01"}},
      {"an IFD naming itself", 1, {0}, {}, {"00"}},
      // after the first IFD its next IFD and then its SubIFDs are queued;
      // the last queued is shown first
      {"SubIFDs before the next IFD", 4, {1, -1, -1, -1}, {{2, 3}}, {"00", "03", "02", "01"}},
      {"a SubIFD that is also the next IFD is shown once", 2, {1, -1}, {{1}}, {"00", "01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Tags> ifds;
    Bytes pixels;
    // IFD i gets its strip at offset 8 + i, and the byte there is i, so the text of a row tells
    // which IFD it came from.
    for (size_t i = 0; i < c.ifds; ++i) {
      ifds.push_back(Page(static_cast<uint8_t>(i)));
      pixels.push_back(static_cast<uint8_t>(i));
    }
    Builder builder;
    const auto r = TraceDocument(TIFF_PLUGIN, builder.Build(ifds, pixels, c.next, c.subs), 1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_EQ(sftest::ScanLineRows(r.lines), c.rows);
    // Since a page has one row, there must be as many descriptions as rows. An image described
    // twice or without its row would show here.
    EXPECT_EQ(Lines(r, {"SODEFINEBITMAP"}).size(), c.rows.size());
  }
}

TEST(TaggedJfif, ImagesThatCannotBeShownEndWithAReport) {
  struct Case {
    const char* what;
    Tags tags;
  };
  // Each case departs in one respect from an image that can be shown. The last one repeats
  // StripByteCounts as a RATIONAL after the LONG entry from Image.
  const Case cases[] = {
      {"no ImageWidth", {{257, 3, {1}}, {273, 4, {8}}}},
      {"BitsPerSample 2", Image(1, 1, 2, 1, 1, 1, 1)},
      {"Photometric 4", Image(1, 1, 8, 1, 4, 1, 1)},
      {"Predictor 2 at 4 bits", Image(2, 1, 4, 1, 1, 1, 1, {{317, 3, {2}}})},
      {"grey with two samples", Image(1, 1, 8, 2, 1, 1, 2)},
      {"RGB with alpha", Image(1, 1, 8, 4, 2, 1, 4)},
      {"planar RGB", Image(1, 1, 8, 3, 2, 1, 3, {{284, 3, {2}}})},
      {"palette at 6 bits", Image(1, 1, 6, 1, 3, 1, 1)},
      {"tiles", Image(1, 1, 8, 1, 1, 1, 1, {{324, 4, {8}}})},
      {"deflate, not decoded here", Image(1, 1, 8, 1, 1, 8, 1)},
      {"a RATIONAL where a LONG is kept", Image(1, 1, 8, 1, 1, 1, 1, {{279, 5, {8, 1}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder builder;
    // a second image follows: it is still shown
    const auto r = TraceDocument(TIFF_PLUGIN, builder.Build({c.tags, Page(0)}, {0x55}), 1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    // An image that is turned down does not fail the document: reading goes on to the second image
    // and ends normally.
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    // One report, for the first image; the second must not add another.
    EXPECT_EQ(Lines(r, {"SOREPORTERROR"}).size(), 1u);
    EXPECT_EQ(sftest::ScanLineRows(r.lines), std::vector<std::string>{"55"});
  }
}

// Two strips of one PackBits row each lie at 8 and 10, but StripByteCounts has a single entry. Row
// 0 decodes 00 07 to the byte 07; row 1 has no count to go by. The image was already described and
// begun, so this ends as Failed, not as a report followed by a normal end.
TEST(TaggedJfif, AStripPastItsByteCountsIsARowError) {
  Builder builder;
  const auto r = TraceDocument(
      TIFF_PLUGIN,
      builder.Build({{{256, 3, {1}}, {257, 3, {2}}, {262, 3, {1}}, {258, 3, {8}}, {259, 3, {32773}},
                      {273, 4, {8, 10}}, {278, 3, {1}}, {279, 4, {2}}}},
                    {0x00, 0x07, 0x00, 0x08}),
      1501);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Failed);
  EXPECT_EQ(r.failureCode, 1);
  EXPECT_EQ(sftest::ScanLineRows(r.lines), std::vector<std::string>{"07"});
  EXPECT_EQ(Lines(r, {"SOREPORTERROR"}).size(), 1u);
}

// Without StripByteCounts each strip runs to the next one's start, the last
// to the end of the file: strips at 8, 1000 and 3000 of a 5000-byte file
// hold 992, 2000 and 2000 bytes. Rows of 8 bytes are PackBits literals of
// 9 bytes: strip 0 holds 110 of them, then a literal of one byte that the
// strip's end cuts off from what follows.
TEST(TaggedJfif, StripByteCountsMadeFromTheOffsets) {
  // Laid out by hand instead of with Builder, because the strips, the IFD at 4000 and the offset
  // array at 4100 need fixed places. Bytes not written below stay 0, among them the link that ends
  // the IFD chain.
  Bytes b(5000, 0);
  // Writes little-endian over bytes that are already there, to match the "II" header.
  const auto put = [&](size_t at, uint32_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Fills at to end with PackBits literals: a byte n - 1, then n copies of value, with n cut down
  // for the last one. The length of the range must not leave a remainder of 1 when divided by 9,
  // as no data byte would fit then. 992 and 2000 leave 2, a last literal of one byte, and 900
  // leaves 0.
  const auto literals = [&](size_t at, size_t end, uint8_t value) {
    while (at < end) {
      const size_t n = std::min<size_t>(8, end - at - 1);
      b[at] = static_cast<uint8_t>(n - 1);
      std::fill(b.begin() + static_cast<long>(at + 1), b.begin() + static_cast<long>(at + 1 + n), value);
      at += n + 1;
    }
  };
  literals(8, 1000, 0x11);
  literals(1000, 3000, 0x22);
  // 900 bytes make 100 rows, 400 to 499, which covers the row checked below. The strip itself goes
  // on to the end of the file.
  literals(3000, 3900, 0x33);
  b[0] = 'I', b[1] = 'I', b[2] = 42;
  put(4, 4000, 4);
  // Tag, type, count, then the value or its offset. A SHORT can be written as four little-endian
  // bytes, since that is the same as the SHORT followed by two zeros. The seven entries and the
  // link end at 4000 + 2 + 84 + 4 = 4090, clear of the array at 4100.
  const std::vector<std::array<uint32_t, 4>> entries = {{256, 3, 1, 8},     {257, 3, 1, 600},    {258, 3, 1, 8},
                                                        {259, 3, 1, 32773}, {262, 3, 1, 1},      {273, 4, 3, 4100},
                                                        {278, 3, 1, 200}};
  put(4000, static_cast<uint32_t>(entries.size()), 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 4002 + 12 * i;
    put(at, entries[i][0], 2), put(at + 2, entries[i][1], 2), put(at + 4, entries[i][2], 4), put(at + 8, entries[i][3], 4);
  }
  put(4100, 8, 4), put(4104, 1000, 4), put(4108, 3000, 4);
  const auto r = TraceDocument(TIFF_PLUGIN, b, 1501);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  const auto rows = sftest::ScanLineRows(r.lines);
  ASSERT_EQ(rows.size(), 600u);
  EXPECT_EQ(rows[109], "11 11 11 11 11 11 11 11");
  // Strip 0 ends after a literal of one byte, so the rest of the row is 0. A reader that ran on
  // past 1000 would put the 22 bytes of strip 1 here.
  EXPECT_EQ(rows[110], "11 00 00 00 00 00 00 00");
  EXPECT_EQ(rows[111], "00 00 00 00 00 00 00 00");
  // Rows 200 and 400 are the first of strips 1 and 2, with 200 rows to a strip. Strip 1 holds
  // literals for 222 rows, and the spare ones must not shift what follows.
  EXPECT_EQ(rows[200], "22 22 22 22 22 22 22 22");
  EXPECT_EQ(rows[400], "33 33 33 33 33 33 33 33");
}

TEST(TaggedJfif, OpenFindsTheHeader) {
  Builder builder;
  const Bytes tiff = builder.Build({Page(0)}, {0x42});
  // 1504: a TIFF at the base named by the 32-bit value at 20
  Bytes wrapped = {0xC5, 0xD0, 0xD3, 0xC6};
  // Brings the field with the base to offset 20; the loop below writes 32 there, low byte first.
  wrapped.resize(20, 0);
  for (uint8_t v : Bytes{32, 0, 0, 0}) wrapped.push_back(v);
  // The TIFF starts at 32, while the offsets inside it still count from its own first byte. The
  // row 42 comes out only if the base is added to them.
  wrapped.resize(32, 0);
  wrapped.insert(wrapped.end(), tiff.begin(), tiff.end());
  const auto r = TraceDocument(TIFF_PLUGIN, wrapped, 1504);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(sftest::ScanLineRows(r.lines), std::vector<std::string>{"42"});
  struct Refused {
    const char* what;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  };
  // In the third case the value at 20 is 255 in a file of 24 bytes. The last case stops after a
  // segment marker, before the segment's length.
  const Refused refused[] = {
      {"no byte-order mark", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, 1501, -2},
      {"a wrapped TIFF read as 1501", wrapped, 1501, -2},
      {"a base past the file", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}, 1504, -2},
      {"a short header", Bytes{'I', 'I', 42}, 1501, -2},
      {"a JPEG file cut in its first segment", Bytes{0xFF, 0xD8, 0xFF, 0xE0}, 1535, -2},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    const auto x = TraceDocument(TIFF_PLUGIN, c.bytes, c.fileId);
    EXPECT_FALSE(x.opened);
    EXPECT_EQ(x.openResult, c.result);
  }
  // a BigTIFF is opened and ends with a report
  Bytes big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  // The version is 43 instead of 42, the offsets are 8 bytes wide and the first IFD is named at
  // 16. The zeros carry the file past that place.
  big.resize(64, 0);
  const auto b = TraceDocument(TIFF_PLUGIN, big, 1501);
  ASSERT_TRUE(b.opened);
  EXPECT_TRUE(b.faults.empty());
  // Opening succeeds here, unlike in the refused cases, so the outcome shows as a report and a
  // normal end.
  EXPECT_EQ(b.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Lines(b, {"SOREPORTERROR"}).size(), 1u);
}

// Bits most significant first, as LZW codes and fax codes are stored.
struct BitWriter {
  Bytes bytes;
  // 0 means that the next bit starts a new byte.
  unsigned used = 0;  // bits of the last byte in use
  // Takes the highest of the width bits first: Put(256, 9) gives the bytes 80 00 with one bit of
  // the second in use. Bits not reached in the last byte stay 0.
  void Put(uint32_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      if (used == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80u >> used);
      used = (used + 1) & 7;
    }
  }
  // Characters other than 0 and 1 are skipped, so a bit string can use spaces to set its codes
  // apart.
  void Bits(const char* ones_and_zeros) {
    for (const char* c = ones_and_zeros; *c != 0; ++c) {
      if (*c == '0' || *c == '1') Put(*c == '1' ? 1 : 0, 1);
    }
  }
};

// Each pair is a code and its width in bits. The width is stated by the test and not derived,
// which lets a case hold streams that a proper writer would not make.
Bytes Codes(std::initializer_list<std::pair<uint32_t, unsigned>> codes) {
  BitWriter w;
  for (auto [code, width] : codes) w.Put(code, width);
  return w.bytes;
}

Bytes LzwEncode(const Bytes& in) { return taggedjfif_test::LzwWriter().Encode(in); }

TEST(TaggedJfif, LzwStrips) {
  Bytes counted;  // after a clear code, 254 codes of 9 bits and then 10-bit codes
  {
    BitWriter w;
    w.Put(256, 9);
    // The first code after a clear code adds no table entry and each later one adds one, so these
    // 254 codes fill 258 to 510. The width grows one code early, hence 10 bits from the next code
    // on. LzwWriter gets there by its counter: 258 + 254 = 512.
    for (uint32_t i = 0; i < 254; ++i) w.Put('A' + i % 26, 9);
    w.Put('!', 10);
    w.Put(257, 10);
    counted = w.bytes;
  }
  Bytes countedPixels;
  for (uint32_t i = 0; i < 255; ++i) countedPixels.push_back(static_cast<uint8_t>(i < 254 ? 'A' + i % 26 : '!'));
  Builder plainBuilder;
  // The expected row is taken from an uncompressed image with the same pixels, which saves writing
  // out 255 bytes. at(0) throws if that image gave no row.
  const std::string countedRow =
      sftest::ScanLineRows(TraceDocument(TIFF_PLUGIN, plainBuilder.Build({Image(255, 1, 8, 1, 1, 1, 255)}, countedPixels), 1501).lines)
          .at(0);
  struct Case {
    const char* what;
    uint32_t width, height;
    Bytes strip;
    std::vector<std::string> rows;
    int16_t failure;  // 0: the image ends well
  };
  // In the second case 66 adds 258 (65 66) and the next 65 adds 259 (66 65). Code 260 is then the
  // entry about to be made: the previous string 65 plus its own first byte, so 65 65. In the
  // failing cases 300 and 258 are used before they exist, which gives 2001; a missing clear code
  // gives 2002.
  const Case cases[] = {
      {"258 stands for 65 66", 4, 1, Codes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}), {"41 42 41 42"}, 0},
      {"the code after the new entry (65 66 then 65 65 65)", 5, 1,
       Codes({{256, 9}, {65, 9}, {66, 9}, {65, 9}, {260, 9}, {257, 9}}), {"41 42 41 41 41"}, 0},
      {"the 255th code after a clear code is 10 bits wide", 255, 1, counted, {countedRow}, 0},
      {"repeated clear codes", 2, 1, Codes({{256, 9}, {256, 9}, {7, 9}, {8, 9}, {257, 9}}), {"07 08"}, 0},
      {"a strip holding more than its rows stops at them", 2, 1,
       Codes({{256, 9}, {65, 9}, {66, 9}, {67, 9}, {257, 9}}), {"41 42"}, 0},
      {"a strip ending early leaves the rest 0", 2, 2, Codes({{256, 9}, {65, 9}, {66, 9}, {67, 9}}), {"41 42", "43 00"}, 0},
      {"a strip without a clear code", 2, 1, Codes({{65, 9}, {66, 9}, {257, 9}}), {}, 2002},
      {"a code beyond the table", 2, 1, Codes({{256, 9}, {65, 9}, {300, 9}, {257, 9}}), {}, 2001},
      {"a string code right after a clear code", 2, 1, Codes({{256, 9}, {258, 9}, {257, 9}}), {}, 2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder builder;
    const auto r = TraceDocument(
        TIFF_PLUGIN, builder.Build({Image(c.width, c.height, 8, 1, 1, 5, static_cast<uint32_t>(c.strip.size()))}, c.strip),
        1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    // For a failing strip the list is empty: no row of it may have been delivered.
    EXPECT_EQ(sftest::ScanLineRows(r.lines), c.rows);
    if (c.failure == 0) {
      EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    } else {
      EXPECT_EQ(r.end, sf::host::StepResult::Failed);
      EXPECT_EQ(r.failureCode, c.failure);
      EXPECT_EQ(Lines(r, {"SOREPORTERROR"}).size(), 1u);
    }
  }
}

// Long runs make strings longer than 255 bytes (large blank areas): every
// byte still comes out, in strips of one or many rows, with Predictor 2 too.
TEST(TaggedJfif, LzwLongRuns) {
  struct Case {
    const char* what;
    uint32_t width, height, samples;
    uint8_t value;
    Tags extra;
  };
  // In a run each new code stands for a string one byte longer than the last. 1 + 2 + ... + 44 =
  // 990, so 1000 bytes stay at strings of 44, while 120 000 bytes reach 489. The RGB case has 400
  // * 100 * 3 = 120 000 bytes as well.
  const Case cases[] = {
      {"1000 equal bytes", 1000, 1, 1, 0x41, {}},
      {"a blank area of 120 000 bytes", 1000, 120, 1, 0x00, {}},
      {"a blank RGB area with Predictor 2", 400, 100, 3, 0x00, {{317, 3, {2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same pixels serve with and without Predictor 2, because the differences of an area of
    // zeros are zeros too. Another value in that case would need differencing before the encoder.
    const Bytes pixels(size_t{c.width} * c.height * c.samples, c.value);
    const Bytes strip = LzwEncode(pixels);
    Builder builder;
    const uint32_t photometric = c.samples == 3 ? 2 : 1;
    const auto r = TraceDocument(
        TIFF_PLUGIN,
        builder.Build({Image(c.width, c.height, 8, c.samples, photometric, 5, static_cast<uint32_t>(strip.size()), c.extra)},
                      strip),
        1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    // The reference is the same picture uncompressed, and without the extra tags, since its pixels
    // are not differences.
    const auto plain = TraceDocument(
        TIFF_PLUGIN,
        builder.Build({Image(c.width, c.height, 8, c.samples, photometric, 1, static_cast<uint32_t>(pixels.size()))},
                      pixels),
        1501);
    const auto rows = sftest::ScanLineRows(r.lines);
    EXPECT_EQ(rows.size(), c.height);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both lists of long rows.
    EXPECT_TRUE(rows == sftest::ScanLineRows(plain.lines));
  }
}

// Fax-coded strips made by hand, 8 pixels wide: the row "3 white, 2 black,
// 3 white" is 18.
TEST(TaggedJfif, FaxCodedStrips) {
  // Eleven zeros and a one. A row decoder looks for this pattern, so any zeros in front of it
  // count as fill.
  constexpr const char* kEol = "000000000001";
  const std::string eol = kEol;
  struct Case {
    const char* what;
    uint32_t compression;
    uint32_t t4Options;
    uint32_t height;
    // Spaces part the codes and are skipped by BitWriter::Bits. In one-dimensional rows 1000 is 3
    // white, 11 is 2 black and 10011 is 8 white. The first case needs six zeros after its first
    // row: 4 + 2 + 4 = 10 bits, and the next row starts at bit 16.
    std::string bits;
    std::vector<std::string> rows;
  };
  // In two-dimensional rows 001 announces a white and a black run, here 3 and 2. A single 1 puts
  // the next change right under the one in the row above. The first row ends with such a 1, as the
  // row above it counts as white up to the edge; 111 then repeats the changes at 3, 5 and 8, which
  // gives 18 again.
  const Case cases[] = {
      {"modified Huffman rows start on byte boundaries", 2, 0, 2, "1000 11 1000 000000 10011 000", {"18", "00"}},
      {"one-dimensional rows after end-of-line codes", 3, 0, 2, eol + "1000 11 1000" + eol + "10011", {"18", "00"}},
      {"end-of-line codes after fill bits", 3, 0, 2, "0000" + eol + "1000 11 1000" + "0000000" + eol + "0111 0011 000111",
       {"18", "3E"}},
      {"a strip with no end-of-line code is white", 3, 0, 2, "1000 11 1000 10011", {"00", "00"}},
      {"the tag bit chooses each row's coding", 3, 1, 3, eol + "1" + "1000 11 1000" + eol + "0" + "111" + eol + "1" + "10011",
       {"18", "18", "00"}},
      {"two-dimensional rows until the end of the block", 4, 0, 3,
       "001 1000 11 1" + std::string("111") + eol + eol, {"18", "18", "00"}},
      {"an unknown code keeps what was decoded", 4, 0, 1, "001 1000 11 0000000000 0000", {"18"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    w.Bits(c.bits.c_str());
    // RowsPerStrip equals the height, so the image is one strip. Photometric is 0 below, so white
    // pixels are 0 bits and a white row reads 00.
    Tags extra = {{278, 3, {c.height}}};
    // Bit 0 of T4Options says that rows may be two-dimensional. Each end-of-line code is then
    // followed by a tag bit, 1 for a one-dimensional row and 0 for one coded against the row
    // above.
    if (c.t4Options != 0) extra.push_back({292, 4, {c.t4Options}});
    Builder builder;
    const auto r = TraceDocument(
        TIFF_PLUGIN,
        builder.Build({Image(8, c.height, 1, 1, 0, c.compression, static_cast<uint32_t>(w.bytes.size()), extra)}, w.bytes),
        1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_EQ(sftest::ScanLineRows(r.lines), c.rows);
  }
}

// A file that cannot be read gives empty bytes rather than an error, so a missing fixture shows up
// in the test that uses it.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TIFF_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The coded fixtures hold the plain one's picture (written by the same
// tools from one bilevel image): every coding gives its rows.
TEST(TaggedJfif, CodedFixturesGiveThePlainRows) {
  const auto plain = TraceDocument(TIFF_PLUGIN, ReadFixture("mono-plain-140.tif"), 1501);
  const auto expected = sftest::ScanLineRows(plain.lines);
  // Keeps the comparison below from passing on two empty lists should the plain fixture be missing
  // or fail to open.
  ASSERT_EQ(expected.size(), 140u);
  for (const char* name : {"mono-g3-1d.tif", "mono-g3-2d.tif", "mono-g3-2d-fill-lsb2msb.tif", "mono-g4-140.tif",
                           "mono-g4-mm-strips.tif", "mono-lzw.tif"}) {
    SCOPED_TRACE(name);
    const auto r = TraceDocument(TIFF_PLUGIN, ReadFixture(name), 1501);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_TRUE(Lines(r, {"SOREPORTERROR"}).empty());
    EXPECT_EQ(sftest::ScanLineRows(r.lines), expected);
  }
}

// A document that a test steps through itself, so that it can mark a place and return to it. The
// order of the members matters: doc is constructed from plugin and file, and being last it is
// destroyed first, while the sink it was given by address still exists.
struct Reading {
  std::shared_ptr<sf::host::Plugin> plugin;
  sf::host::MemoryFile file;
  sf::host::TraceSink sink;
  sf::host::Document doc;
  explicit Reading(const Bytes& bytes)
      : plugin(sf::host::Plugin::Load(TIFF_PLUGIN, nullptr)), file(bytes), doc(plugin, file) {
    doc.AddSink(&sink);
    // The return tests wait for Rows() to equal an exact number, so the reading has to stop often
    // enough that no step jumps over that row.
    doc.SetPolicy(sf::host::BreakPolicy::Every());
  }
  // Counts the rows since the document was opened, including those repeated after a Restore, as
  // the sink keeps its lines.
  size_t Rows() const { return sftest::ScanLineRows(sink.lines()).size(); }
};

// A return to a row in the middle of a fax-coded strip goes on from the
// saved place against the saved row above: the rows after it come out as
// the first time, also once another image was read in between.
TEST(TaggedJfif, AReturnIntoAFaxCodedStripDecodesExactly) {
  for (const char* name : {"mono-g4-140.tif", "mono-g3-2d.tif", "mono-g3-1d.tif", "mono-lzw.tif"}) {
    SCOPED_TRACE(name);
    const Bytes one = ReadFixture(name);
    Reading reading(one);
    ASSERT_TRUE(reading.doc.Open(1501, "a.tif"));
    std::optional<sf::host::Bookmark> mark;
    auto step = sf::host::StepResult::Stopped;
    while (step == sf::host::StepResult::Stopped || step == sf::host::StepResult::SectionEnded) {
      step = reading.doc.Step();
      // Taken once, at the first stop with 100 rows delivered, so the next row is the one with
      // index 100.
      if (!mark && reading.Rows() == 100) mark = reading.doc.Mark();
    }
    ASSERT_EQ(step, sf::host::StepResult::Ended);
    ASSERT_TRUE(mark.has_value());
    const auto straight = sftest::ScanLineRows(reading.sink.lines());
    ASSERT_EQ(straight.size(), 140u);
    ASSERT_TRUE(reading.doc.Restore(*mark));
    // The lines before this index belong to the first reading. What follows is compared with rows
    // 100 to 139 of it.
    const size_t from = reading.sink.lines().size();
    while (reading.doc.Step() == sf::host::StepResult::Stopped) {
    }
    const std::vector<std::string> again(reading.sink.lines().begin() + static_cast<std::ptrdiff_t>(from),
                                         reading.sink.lines().end());
    EXPECT_EQ(sftest::ScanLineRows(again), std::vector<std::string>(straight.begin() + 100, straight.end()));
  }
}

// The SaveData's IFD list (offsets at 4, their count at 84) holds the IFDs
// still to be shown; the last of them is shown next (its offset at 86).
TEST(TaggedJfif, TheIfdListHoldsTheImagesToCome) {
  std::vector<Tags> ifds;
  for (uint8_t i = 0; i < 4; ++i) ifds.push_back(Page(i));
  Builder builder;
  // The same chain and SubIFDs as the fourth case of TheOrderOfTheImages.
  Reading reading(builder.Build(ifds, {0, 1, 2, 3}, {1, -1, -1, -1}, {{2, 3}}));
  ASSERT_TRUE(reading.doc.Open(1501, "a.tif"));
  // Reads 2 or 4 bytes. v starts at 0, so on a little-endian host a 2-byte field comes out with
  // its upper half clear.
  const auto word = [](const std::vector<uint8_t>& save, size_t at, size_t size) {
    uint32_t v = 0;
    std::memcpy(&v, save.data() + at, size);
    return v;
  };
  std::vector<std::vector<uint32_t>> lists;
  std::vector<uint32_t> shown;
  while (reading.doc.BeginSection()) {
    // Marked before the first step of the section, when the list already lacks the image that is
    // about to be read.
    const auto mark = reading.doc.Mark();
    ASSERT_TRUE(mark.has_value());
    const auto& save = mark->place.saveData;
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < word(save, 84, 2); ++i) list.push_back(word(save, 4 + 4 * i, 4));
    lists.push_back(list);
    shown.push_back(word(save, 86, 4));
    auto step = sf::host::StepResult::Stopped;
    while (step == sf::host::StepResult::Stopped) step = reading.doc.Step();
    if (step != sf::host::StepResult::SectionEnded) break;
  }
  ASSERT_EQ(lists.size(), 4u);
  ASSERT_EQ(lists[0].size(), 3u);  // the next IFD, then the two SubIFDs
  const std::vector<uint32_t> first = lists[0];
  // The list loses its last entry from section to section and nothing is added, since the later
  // IFDs have no links of their own.
  EXPECT_EQ(lists[1], std::vector<uint32_t>(first.begin(), first.begin() + 2));
  EXPECT_EQ(lists[2], std::vector<uint32_t>(first.begin(), first.begin() + 1));
  EXPECT_TRUE(lists[3].empty());
  // shown[0] is compared with itself, because the first IFD is never in a list. The others must be
  // the entries of the first list from back to front.
  EXPECT_EQ(shown, (std::vector<uint32_t>{shown[0], first[2], first[1], first[0]}));
  EXPECT_EQ(sftest::ScanLineRows(reading.sink.lines()), (std::vector<std::string>{"00", "03", "02", "01"}));
}

// ---- JPEG

// Entropy-coded bits: 0xFF bytes stuffed, the last byte padded with ones.
struct EntropyWriter {
  Bytes bytes;
  // The bits of the byte being filled.
  uint32_t bits = 0;
  // How many bits that byte has, 0 to 7 between calls.
  unsigned held = 0;
  void Bits(const std::string& ones_and_zeros) {
    for (char c : ones_and_zeros) {
      if (c != '0' && c != '1') continue;
      bits = bits << 1 | (c == '1' ? 1u : 0u);
      if (++held == 8) Flush();
    }
  }
  // Called with eight bits held. The zero after an FF byte marks it as data; without it the
  // decoder would take FF and the next byte for a marker.
  void Flush() {
    bytes.push_back(static_cast<uint8_t>(bits));
    if (bits == 0xFF) bytes.push_back(0);
    bits = 0, held = 0;
  }
  // Ends by itself, because the eighth bit makes Bits call Flush, which sets held to 0. On a byte
  // boundary it adds nothing.
  void Pad() {
    while (held != 0) Bits("1");
  }
  // Writes past Flush on purpose of the format: a marker's FF must not get the zero that data
  // bytes get, and it has to start on a byte boundary.
  void Marker(uint8_t m) {
    Pad();
    bytes.push_back(0xFF);
    bytes.push_back(m);
  }
};

// A JPEG stream: start of image, the segments given, quantisation table 0
// of ones, DC table 0 with the codes 0 -> size 0 and 1 -> size 10, AC
// table 0 with 0 -> end of block and 1 -> a run of 15 and size 10, the
// frame, the scan of the frame's components (or the ones given), the data.
struct JpegSpec {
  // The defaults describe a grey image of one 8 x 8 block, so a test sets just what it is about.
  uint16_t width = 8, height = 8;
  // The sampling byte has the horizontal factor in its high half and the vertical one in its low
  // half: 0x21 is 2 across and 1 down.
  std::vector<Bytes> components = {{1, 0x11, 0}};  // id, sampling, table
  std::vector<uint8_t> scan;                                        // component ids; empty: all
  uint8_t sof = 0xC0;
  uint8_t precision = 8;
  // 0 leaves out the segment that defines the interval.
  uint16_t restartInterval = 0;
  Bytes before;  // segments before the tables
  // Whole segments with marker and length, not just their contents.
  Bytes tables;  // replaces the Huffman tables when not empty
  Bytes data;
};

// The length is stored high byte first and counts itself but not the marker, hence the 2 added to
// the body.
void Segment(Bytes& b, uint8_t marker, const Bytes& body) {
  b.push_back(0xFF);
  b.push_back(marker);
  const size_t n = body.size() + 2;
  b.push_back(static_cast<uint8_t>(n >> 8));
  b.push_back(static_cast<uint8_t>(n));
  b.insert(b.end(), body.begin(), body.end());
}

Bytes Jpeg(const JpegSpec& j) {
  Bytes b = {0xFF, 0xD8};
  b.insert(b.end(), j.before.begin(), j.before.end());
  Bytes dqt = {0x00};
  // One byte for precision and number, then 64 steps of 1, so the coefficients in the data are
  // used unscaled.
  dqt.resize(65, 1);
  Segment(b, 0xDB, dqt);
  if (j.tables.empty()) {
    // class and number, 16 counts (two codes of 1 bit), the values
    Bytes dht = {0x00, 2};
    // The number byte and 16 counts. With two codes of one bit the first value gets 0 and the
    // second gets 1, which lets the tests write their codes as single digits.
    dht.resize(17, 0);
    dht.push_back(0);
    dht.push_back(10);
    // 0x10 is AC table 0, placed in the same segment right after the DC table.
    dht.push_back(0x10);
    dht.push_back(2);
    dht.resize(dht.size() + 15, 0);
    dht.push_back(0x00);
    // The high half is the run of zeros, 15, and the low half the size, 10.
    dht.push_back(0xFA);
    Segment(b, 0xC4, dht);
  } else {
    b.insert(b.end(), j.tables.begin(), j.tables.end());
  }
  Bytes sof = {j.precision, static_cast<uint8_t>(j.height >> 8), static_cast<uint8_t>(j.height),
               static_cast<uint8_t>(j.width >> 8), static_cast<uint8_t>(j.width),
               static_cast<uint8_t>(j.components.size())};
  for (const auto& c : j.components) sof.insert(sof.end(), c.begin(), c.end());
  Segment(b, j.sof, sof);
  if (j.restartInterval != 0) {
    Segment(b, 0xDD, {static_cast<uint8_t>(j.restartInterval >> 8), static_cast<uint8_t>(j.restartInterval)});
  }
  std::vector<uint8_t> ids = j.scan;
  if (ids.empty()) {
    for (const auto& c : j.components) ids.push_back(c[0]);
  }
  Bytes sos = {static_cast<uint8_t>(ids.size())};
  // 0x00 gives each component DC table 0 and AC table 0, the ones defined by default.
  for (uint8_t id : ids) sos.insert(sos.end(), {id, 0x00});
  // Coefficients 0 to 63 in a single pass, as a sequential scan requires.
  sos.insert(sos.end(), {0, 63, 0});
  Segment(b, 0xDA, sos);
  b.insert(b.end(), j.data.begin(), j.data.end());
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

// The MCUs follow one another without a byte boundary; the padding comes once, at the end.
Bytes Entropy(std::initializer_list<std::string> mcus) {
  EntropyWriter w;
  for (const std::string& m : mcus) w.Bits(m);
  w.Pad();
  return w.bytes;
}

constexpr const char* kFlat = "0 0";                    // DC difference 0, end of block
// The 1 selects size 10, and 1100100000 is 512 + 256 + 32 = 800, positive because its first bit is
// 1. A DC of 800 alone gives 800 / 8 = 100 above the middle: 128 + 100 = 228, or E4. The
// difference carries over, so a kFlat block after this one is E4 too.
constexpr const char* kDc800 = "1 1100100000 0";        // DC difference +800, end of block
// The text of a row of n equal bytes, in the form ScanLineRows gives.
std::string Row(size_t n, const char* hex) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i > 0 ? std::string(" ") : std::string()) + hex;
  return s;
}

TEST(TaggedJfif, JpegSamples) {
  struct Case {
    const char* what;
    JpegSpec spec;
    std::string header;
    std::vector<std::string> rows;
  };
  JpegSpec dc800;
  dc800.data = Entropy({kDc800});
  JpegSpec grey3x1;  // 17 rows at vmax 1: three MCU rows, the last of one row
  grey3x1.height = 17;
  // The first MCU row stays at 80 and the second rises to E4. The third adds a difference of 0 and
  // keeps E4 for its single row: 8 rows of 80, then 9 of E4.
  grey3x1.data = Entropy({kFlat, kDc800, kFlat});
  JpegSpec neutral;
  neutral.components = {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}};
  neutral.data = Entropy({std::string(kFlat) + kFlat + kFlat});
  std::vector<std::string> rows17(8, Row(8, "80"));
  for (int i = 0; i < 9; ++i) rows17.push_back(Row(8, "E4"));
  const Case cases[] = {
      {"a DC of 8 x 100 alone gives 228", dc800, "SO_BITMAP_GRAY) width=8 height=8 bandWidth=8 linesPerBand=1 bitsPerPixel=8",
       std::vector<std::string>(8, Row(8, "E4"))},
      {"17 rows in three MCU rows", grey3x1, "height=17", rows17},
      {"Y 128 with Cb and Cr 128 is grey 128", neutral, "SO_BITMAP_RGB) width=8 height=8 bandWidth=8 linesPerBand=1 bitsPerPixel=24",
       std::vector<std::string>(8, Row(24, "80"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(TIFF_PLUGIN, Jpeg(c.spec), 1535);
    ASSERT_TRUE(r.opened) << r.openResult;
    EXPECT_EQ(std::string(r.openInfo.typeName), "JPEG File Interchange Format");
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_TRUE(Has(Header(r), c.header)) << Header(r);
    EXPECT_EQ(sftest::ScanLineRows(r.lines), c.rows);
    const auto breaks = Lines(r, {"SOBREAK"});
    ASSERT_FALSE(breaks.empty());
    EXPECT_TRUE(Has(breaks.back(), "SO_BREAK_EOF"));
  }
}

// A run passing coefficient 63 ends the block: the coefficients before it
// stay, as if the block had ended there.
TEST(TaggedJfif, JpegRunPastTheLastCoefficientEndsTheBlock) {
  JpegSpec past, ended;
  // The code 1 skips 15 coefficients and sets the next, so three of them set 16, 32 and 48. The
  // fourth would land on 64, past the last coefficient.
  past.data = Entropy({"0 1 1111111111 1 1111111111 1 1111111111 1"});
  ended.data = Entropy({"0 1 1111111111 1 1111111111 1 1111111111 0"});
  const auto a = TraceDocument(TIFF_PLUGIN, Jpeg(past), 1535);
  const auto b = TraceDocument(TIFF_PLUGIN, Jpeg(ended), 1535);
  ASSERT_TRUE(a.opened && b.opened);
  EXPECT_TRUE(a.faults.empty());
  EXPECT_EQ(sftest::ScanLineRows(a.lines), sftest::ScanLineRows(b.lines));
  // Both pictures must differ from flat grey; otherwise dropping the whole block would also make
  // them equal.
  EXPECT_NE(sftest::ScanLineRows(a.lines), std::vector<std::string>(8, Row(8, "80")));
}

// Restart interval 2 over eight MCUs (one a block row), RST1 missing: the
// two MCUs before RST2 read zero bits, and decoding goes on after it. A
// truncated file decodes to its end.
TEST(TaggedJfif, JpegRestartsAndTruncation) {
  JpegSpec spec;
  spec.height = 64;
  spec.restartInterval = 2;
  EntropyWriter w;
  // Prediction starts anew at a restart, so each interval opens with its own kDc800 and the second
  // MCU keeps that level.
  for (int interval = 0; interval < 4; ++interval) {
    w.Bits(kDc800);
    w.Bits(kFlat);
    if (interval == 0) w.Marker(0xD0);
    if (interval == 2) w.Marker(0xD2);
  }
  w.Pad();
  spec.data = w.bytes;
  const auto r = TraceDocument(TIFF_PLUGIN, Jpeg(spec), 1535);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  std::vector<std::string> expected(64, Row(8, "E4"));
  // The zero bits decode as kFlat with prediction reset, so MCUs 4 and 5, rows 32 to 47, come out
  // as 80. MCUs 6 and 7 follow RST2 and are E4 again.
  std::fill(expected.begin() + 32, expected.begin() + 48, Row(8, "80"));
  EXPECT_EQ(sftest::ScanLineRows(r.lines), expected);

  JpegSpec cut;
  cut.height = 24;
  // Data for one MCU where 24 rows need three.
  cut.data = Entropy({kDc800});
  Bytes bytes = Jpeg(cut);
  bytes.resize(bytes.size() - 2);  // no end of image either
  const auto t = TraceDocument(TIFF_PLUGIN, bytes, 1535);
  ASSERT_TRUE(t.opened);
  EXPECT_EQ(t.end, sf::host::StepResult::Ended);
  EXPECT_EQ(sftest::ScanLineRows(t.lines).size(), 24u);
}

TEST(TaggedJfif, JpegOpen) {
  JpegSpec plain;
  plain.data = Entropy({kFlat});
  Bytes mac(128, 0);
  // The type and creator fields of the 128-byte MacBinary header; the JPEG stream begins right
  // after it.
  std::memcpy(mac.data() + 65, "JPEG8BIM", 8);
  const Bytes jpeg = Jpeg(plain);
  mac.insert(mac.end(), jpeg.begin(), jpeg.end());
  Bytes jfxx = {0xFF, 0xE0, 0, 10, 'J', 'F', 'X', 'X', 0, 0x10, 0, 0};
  Bytes jfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
  // Applies one change to a copy of the plain image, so the cases do not affect each other.
  const auto spec = [&](auto change) {
    JpegSpec j = plain;
    change(j);
    return Jpeg(j);
  };
  // The length 19 covers itself, the number byte and 16 counts. With 255 in each, the counts add
  // up to 4080.
  Bytes bigCounts = {0xFF, 0xC4, 0, 19, 0x00};
  bigCounts.resize(bigCounts.size() + 16, 255);
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  // In this table -7 goes with frames that are well formed but of a shape not shown: 12-bit
  // samples, two or four components, a scan without all components, or factors such as 3 against
  // 2. The other refusals, progressive and arithmetic coding among them, give -2.
  const Case cases[] = {
      {"behind a MacBinary header", mac, 0},
      {"a JFXX thumbnail segment", spec([&](JpegSpec& j) { j.before = jfxx; }), 0},
      {"a JFIF segment", spec([&](JpegSpec& j) { j.before = jfif; }), 0},
      {"extended sequential", spec([](JpegSpec& j) { j.sof = 0xC1; }), 0},
      {"no start of image", Bytes{0xFF, 0xD9}, -2},
      {"progressive", spec([](JpegSpec& j) { j.sof = 0xC2; }), -2},
      {"arithmetic coding", spec([](JpegSpec& j) { j.sof = 0xC9; }), -2},
      {"Huffman counts above 256", spec([&](JpegSpec& j) { j.tables = bigCounts; }), -2},
      {"a scan naming an absent component", spec([](JpegSpec& j) { j.scan = {7}; }), -2},
      {"a quantisation table never defined", spec([](JpegSpec& j) { j.components = {{1, 0x11, 2}}; }), -2},
      {"a quantisation table number above 3", spec([](JpegSpec& j) { j.components = {{1, 0x11, 9}}; }), -2},
      {"sampling factor 5", spec([](JpegSpec& j) { j.components = {{1, 0x51, 0}}; }), -2},
      {"12-bit samples", spec([](JpegSpec& j) { j.precision = 12; }), -7},
      {"two components", spec([](JpegSpec& j) { j.components = {{1, 0x11, 0}, {2, 0x11, 0}}; }), -7},
      {"four components", spec([](JpegSpec& j) { j.components = {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}}; }), -7},
      {"a first scan of one of three components",
       spec([](JpegSpec& j) { j.components = {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, j.scan = {1}; }), -7},
      {"sampling 3 against 2", spec([](JpegSpec& j) { j.components = {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x11, 0}}; }), -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(TIFF_PLUGIN, c.bytes, 1535);
    EXPECT_EQ(r.openResult, c.result);
    if (c.result == 0) {
      ASSERT_TRUE(r.opened);
      // The accepted streams carry the same flat block, so whatever precedes the tables must leave
      // the picture unchanged.
      EXPECT_EQ(sftest::ScanLineRows(r.lines), std::vector<std::string>(8, Row(8, "80")));
    }
  }
  // a DC table the scan names but the file never defines
  Bytes acOnly = {0xFF, 0xC4, 0, 20, 0x10, 1};
  // Defines AC table 0 with one code and nothing else. It replaces both default tables, so the DC
  // table 0 named by the scan is absent.
  acOnly.resize(acOnly.size() + 15, 0);
  acOnly.push_back(0);
  EXPECT_EQ(TraceDocument(TIFF_PLUGIN, spec([&](JpegSpec& j) { j.tables = acOnly; }), 1535).openResult, -2);
}

// A return into the middle of an MCU row delivers its remaining rows
// first; returns across restart intervals decode exactly.
TEST(TaggedJfif, AReturnIntoAJpegMcuRow) {
  for (const char* name : {"rgb-420-restart.jpg", "rgb-422.jpg", "grey.jpg"}) {
    // With MCU rows of 16 lines, as in 4:2:0, rows 5 and 21 lie inside an MCU row and 16 starts
    // one. The same holds for MCU rows of 8 lines.
    for (size_t at : {5u, 16u, 21u}) {
      SCOPED_TRACE(std::string(name) + " row " + std::to_string(at));
      Reading reading(ReadFixture(name));
      ASSERT_TRUE(reading.doc.Open(1535, "a.jpg"));
      std::optional<sf::host::Bookmark> mark;
      auto step = sf::host::StepResult::Stopped;
      while (step == sf::host::StepResult::Stopped) {
        step = reading.doc.Step();
        if (!mark && reading.Rows() == at) mark = reading.doc.Mark();
      }
      ASSERT_EQ(step, sf::host::StepResult::Ended);
      ASSERT_TRUE(mark.has_value());
      const auto straight = sftest::ScanLineRows(reading.sink.lines());
      ASSERT_EQ(straight.size(), 37u);
      ASSERT_TRUE(reading.doc.Restore(*mark));
      const size_t from = reading.sink.lines().size();
      while (reading.doc.Step() == sf::host::StepResult::Stopped) {
      }
      const std::vector<std::string> again(reading.sink.lines().begin() + static_cast<std::ptrdiff_t>(from),
                                           reading.sink.lines().end());
      // The repeated rows must begin with the very row that came next at the mark, neither the
      // start of its MCU row nor the start of the next.
      EXPECT_EQ(sftest::ScanLineRows(again),
                std::vector<std::string>(straight.begin() + static_cast<std::ptrdiff_t>(at), straight.end()));
    }
  }
}

// A TIFF image with Compression 6 made from a 4:2:0 JPEG's tables and data
// (the data 3 bytes after the position its TileByteCounts entry names,
// YCbCrSubSampling 2, 2) shows that JPEG's picture.
TEST(TaggedJfif, JpegInTiffDecodesLikeTheJpeg) {
  const auto tiff = TraceDocument(TIFF_PLUGIN, ReadFixture("ycbcr-jpeg-420.tif"), 1501);
  const auto jpeg = TraceDocument(TIFF_PLUGIN, ReadFixture("rgb-420.jpg"), 1535);
  ASSERT_TRUE(tiff.opened && jpeg.opened);
  EXPECT_TRUE(tiff.faults.empty());
  // Checked besides the rows, as two pictures broken in the same way would still compare equal.
  EXPECT_TRUE(Lines(tiff, {"SOREPORTERROR"}).empty());
  EXPECT_EQ(tiff.end, sf::host::StepResult::Ended);
  EXPECT_EQ(sftest::ScanLineRows(tiff.lines), sftest::ScanLineRows(jpeg.lines));
  EXPECT_EQ(sftest::ScanLineRows(tiff.lines).size(), 37u);
  // without TileByteCounts the data cannot be found: a report, then the
  // next image
  Builder builder;
  // Compression and photometric are both 6, and the strip entries from Image are present. They do
  // not stand in for the missing tile entries.
  const auto r = TraceDocument(
      TIFF_PLUGIN, builder.Build({Image(8, 8, 8, 3, 6, 6, 1, {{530, 3, {2, 2}}}), Page(0)}, {0x55}), 1501);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Lines(r, {"SOREPORTERROR"}).size(), 1u);
  EXPECT_EQ(sftest::ScanLineRows(r.lines), std::vector<std::string>{"55"});
}

}  // namespace
