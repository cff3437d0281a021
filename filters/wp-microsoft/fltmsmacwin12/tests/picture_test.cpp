// Pictures of Word for Windows 1 and 2 and Word for Macintosh 4 and 5
// documents: the header at the picture position, the reference sent for
// each picture character, and the picture before it in the text.
#include <algorithm>
#include <optional>
#include <random>

#include "builder.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace mw12test {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;
using Lines = std::vector<std::string>;

// The checks here are EXPECT, so the lines are returned even after a failed read, and a caller
// must check how many it got before it indexes them.
Lines Pictures(const Bytes& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  const auto r = Read(bytes, fileId, policy);
  EXPECT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
  return Only(r.lines, {"SOEMBEDGRAPHIC"});
}

TEST(MacWin12Pictures, References) {
  // The total length of 74 is 68 header bytes plus 6 data bytes. The scales are in thousandths:
  // 500 halves the width and 2000 doubles the height. The four crops all differ, one of them
  // negative, so a mixed-up side changes the expected line.
  const WinHeader full{68 + 6, 68, 8, 2880, 1440, 500, 2000, {100, -50, 200, 150}, 0, {0x0009, 0, 0x0009, 0}};
  WinHeader linked{0, 56, 98};
  linked.frame = 3;
  // A name whose length byte claims more than the document holds.
  Bytes cut = WinPicture(linked, 0, "SHORT.BMP");
  // Index 56 equals the header length of linked, so this is the first byte after the header, where
  // the length of the name stands. The case below still expects the nine characters of SHORT.BMP.
  cut[56] = 200;
  struct Case {
    const char* what;
    uint16_t fileId;
    bool macHeader;
    Bytes picture;
    // Matched as a substring, so a case may stop early, as those ending at width do, and leave the
    // later fields unchecked.
    const char* sizes;      // from fileId to shownWidth
    const char* location;   // the first location's kind and path
    uint32_t dataFrom;      // its offset, from the picture's file offset (none: 0)
    uint32_t length;
    const char* border;     // the top border
  };
  const char* none = "width=0 color=0x00000000 style=SO_BORDER_NONE";
  const char* document = "kind=SO_GRAPHLOC_DOCUMENT path=\"\"";
  // In the first Macintosh 5 case the frames count 20 for each unit. The first, 100 by 200, gives
  // the shown 2000 by 4000, and the second, 120 by 260, gives the full 2400 by 5200. The
  // difference is split evenly, (2400 - 2000) / 2 = 200 at top and bottom and (5200 - 4000) / 2 =
  // 600 at the sides. The length value 56 less 16 leaves 40 bytes of data.
  const Case cases[] = {
      {"a header of 8 bytes: goal 1440 x 1440, scales 1000", kWin2, false, WinPicture({8 + 10, 8, 8}, 10),
       "fileId=5000 height=1440 width=1440 crop={top=0 left=0 bottom=0 right=0} shownHeight=1440 shownWidth=1440",
       document, 8, 10, none},
      // shown height (1440 + 50 - 150) x 2 = 2680, width (2880 - 300) / 2 = 1290
      {"a metafile with its sizes, crops and borders", kWin2, false, WinPicture(full, 6),
       "fileId=5000 height=1440 width=2880 crop={top=-50 left=100 bottom=150 right=200} shownHeight=2680 "
       "shownWidth=1290",
       document, 68, 6, "width=15 color=0x00000000 style=SO_BORDER_SINGLE"},
      {"a header length above the total length: no data", kWin2, false, WinPicture({20, 30, 8}, 0),
       "fileId=5000 height=0 width=0", document, 30, 0, none},
      {"a linked picture with frame kind 3: four shadow borders", kWin2, false, WinPicture(linked, 0, "C:\\PIC.BMP"),
       "fileId=1501 height=0 width=0 crop={top=0 left=0 bottom=0 right=0} shownHeight=0 shownWidth=0",
       "kind=SO_GRAPHLOC_FILE path=\"C:\\\\PIC.BMP\"", 0, 0, "width=15 color=0x00000000 style=SO_BORDER_SHADOW"},
      {"a linked name cut by the end of the data", kWin2, false, cut, "fileId=1501",
       "kind=SO_GRAPHLOC_FILE path=\"SHORT.BMP\"", 0, 0, "width=15 color=0x00000000 style=SO_BORDER_SHADOW"},
      {"kind 99: the header is part of the data", kWin1, false, WinPicture({40 + 12, 40, 99}, 12),
       "fileId=5003 height=0 width=0", document, 0, 52, none},
      {"Macintosh 5: sizes and crops from the two frames", kMac5, true,
       Mac5Picture({0, 0, 100, 200}, {0, 0, 120, 260}, 16 + 40, 40),
       "fileId=5004 height=2400 width=5200 crop={top=200 left=600 bottom=200 right=600} shownHeight=2000 "
       "shownWidth=4000",
       document, 30, 40, none},
      {"Macintosh 5: a length value below 16 gives no data", kMac5, false,
       Mac5Picture({0, 0, 10, 10}, {0, 0, 10, 10}, 12, 0), "fileId=5004 height=200 width=200", document, 30, 0, none},
      {"Macintosh 4: the picture position, no length", kMac4, false, Bytes(16, 0xAB),
       "fileId=5000 height=1440 width=1440 crop={top=0 left=0 bottom=0 right=0} shownHeight=1440 shownWidth=1440",
       document, 0, 0, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureDoc doc = PictureDocument(c.fileId, {c.picture}, c.macHeader);
    const Lines lines = Pictures(doc.bytes, c.fileId);
    // An ASSERT, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_NE(line.find(std::string("flags=0x00000001(SO_GRAPHIC_FIRST) ") + c.sizes), std::string::npos) << line;
    // Linked pictures have both numbers zero and expect offset 0, as their data is in another
    // file. Macintosh 4 also has both zero but expects the picture position itself. Kind 99 starts
    // at 0 too, but its length of 52 keeps it on the file offset.
    const uint32_t offset = c.dataFrom == 0 && c.length == 0 && c.fileId != kMac4 ? 0 : doc.fileOffsets[0] + c.dataFrom;
    // The closing brace is part of the search, so a length of 10 can't match 100.
    EXPECT_NE(line.find(std::string("first={") + c.location + " stream=\"\" offset=" + std::to_string(offset) +
                        " length=" + std::to_string(c.length) + "}"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(std::string("borderTop={") + c.border + "}"), std::string::npos) << line;
    EXPECT_NE(line.find("placement=3 "), std::string::npos) << line;
    // With a single picture in the document there is no earlier one to name, so the second
    // location stays empty.
    EXPECT_EQ(Second(line), "kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=0 length=0");
  }
}

// Three Windows 2 pictures, one a paragraph: each after the first names
// the one before it (flags 3, its data at 1120 and 1124); Macintosh
// documents never do.
TEST(MacWin12Pictures, EarlierPicture) {
  // Header lengths of 8 and 68 and data lengths of 10, 20 and 30 tell the pictures apart in the
  // references.
  const std::vector<Bytes> pictures = {WinPicture({8 + 10, 8, 8}, 10), WinPicture({68 + 20, 68, 8}, 20),
                                       WinPicture({8 + 30, 8, 8}, 30)};
  const PictureDoc doc = PictureDocument(kWin2, pictures);
  const Lines straight = Pictures(doc.bytes, kWin2);
  ASSERT_EQ(straight.size(), 3u);
  EXPECT_EQ(Field(straight[0], "flags"), "0x00000001(SO_GRAPHIC_FIRST)");
  EXPECT_EQ(Second(straight[0]), "kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=0 length=0");
  EXPECT_EQ(Field(straight[1], "flags"), "0x00000003(SO_GRAPHIC_FIRST|SO_GRAPHIC_SECOND)");
  EXPECT_EQ(Second(straight[1]), "kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=" +
                                     std::to_string(doc.fileOffsets[0] + 8) + " length=10");
  // The third picture names the second, not the first: its data starts after a 68-byte header and
  // is 20 bytes long.
  EXPECT_EQ(Second(straight[2]), "kind=SO_GRAPHLOC_DOCUMENT path=\"\" stream=\"\" offset=" +
                                     std::to_string(doc.fileOffsets[1] + 68) + " length=20");
  // The reference to the earlier picture must come out the same when the read is broken off and
  // resumed between pictures.
  EXPECT_EQ(Pictures(doc.bytes, kWin2, BreakPolicy::Every()), straight);

  const PictureDoc mac = PictureDocument(kMac5, {Mac5Picture({0, 0, 1, 1}, {0, 0, 1, 1}, 20, 4),
                                                 Mac5Picture({0, 0, 1, 1}, {0, 0, 1, 1}, 20, 4)});
  for (const std::string& line : Pictures(mac.bytes, kMac5)) {
    EXPECT_EQ(Field(line, "flags"), "0x00000001(SO_GRAPHIC_FIRST)");
  }
}

// Returns to the places between the pictures, after the later pictures
// were read in the same open, in reverse and in random order: every
// continuation is the straight read's.
TEST(MacWin12Pictures, ReturnsBetweenPictures) {
  const std::vector<Bytes> pictures = {WinPicture({8 + 10, 8, 8}, 10), WinPicture({68 + 20, 68, 8}, 20),
                                       WinPicture({8 + 30, 8, 8}, 30)};
  const PictureDoc built = PictureDocument(kWin2, pictures);
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWIN12_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(built.bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kWin2, ""));
  // Keeps the picture lines from index from onwards; rfind with position 0 matches only at the
  // start of a line.
  auto graphics = [](const Lines& lines, size_t from) {
    Lines out;
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].rfind("SOEMBEDGRAPHIC", 0) == 0) out.push_back(lines[i]);
    }
    return out;
  };
  // Each bookmark is paired with the number of trace lines at that stop, which is the index in the
  // straight read where its continuation begins.
  std::vector<std::pair<sf::host::Bookmark, size_t>> marks;
  for (;;) {
    const auto step = doc.Step();
    ASSERT_NE(step, StepResult::Failed) << doc.message();
    if (step == StepResult::Ended) break;
    const auto mark = doc.Mark();
    ASSERT_TRUE(mark.has_value());
    marks.emplace_back(*mark, trace.lines().size());
  }
  ASSERT_GE(marks.size(), 3u);
  // A copy, because every return below appends to the trace while the indexes in marks refer to
  // the straight read alone.
  const Lines all = trace.lines();
  std::vector<size_t> order(marks.size());
  // Last place first: three marks give 2, 1, 0.
  for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::vector<size_t> shuffled = order;
  // The fixed seed makes a failing order repeatable.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (size_t k : order) {
    SCOPED_TRACE("place " + std::to_string(k));
    ASSERT_TRUE(doc.Restore(marks[k].first)) << doc.message();
    // Counted after Restore, so only lines added by the following read are compared.
    const size_t before = trace.lines().size();
    ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
    EXPECT_EQ(graphics(trace.lines(), before), graphics(all, marks[k].second));
  }
  doc.Close();
}

// Picture settings of a piece's modifier (frame kind 94, scales and crops
// 95, borders 96 to 99) apply after the header was read.
TEST(MacWin12Pictures, ModifierSettings) {
  PictureDoc doc = PictureDocument(kWin2, {WinPicture({8 + 4, 8, 8}, 4)}, false, [](DocSpec& spec) {
    spec.inPieces = true;
    spec.pieceModifiers = {1};  // list 0
    // The scales come first, 500 across and 1000 down, then the crops: 10 and 30 come off the
    // width, 20 and 40 off the height.
    spec.lists = {Cat({Bytes{95, 0}, Le16(500), Le16(1000), Le16(10), Le16(20), Le16(30), Le16(40), Bytes{0},
                       Bytes{96}, Le16(0x0009)})};
  });
  const Lines lines = Pictures(doc.bytes, kWin2);
  ASSERT_EQ(lines.size(), 1u);
  SCOPED_TRACE(lines[0]);
  // Crops come off before scaling: (1440 - 40) / 2 = 700, whereas scaling first would give 680.
  // The height keeps its scale of 1000 and becomes 1380.
  EXPECT_EQ(Field(lines[0], "shownWidth"), std::to_string((1440 - 10 - 30) / 2));
  EXPECT_EQ(Field(lines[0], "shownHeight"), std::to_string(1440 - 20 - 40));
  // An 8-byte header alone gives a top border of width 0, as the first case of References shows,
  // so the 15 comes from the modifier.
  EXPECT_NE(lines[0].find("borderTop={width=15"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace mw12test
