// What the shared checks and the golden traces do not pin down: the open,
// the opcodes and their operands, colours, long polygons, text alignment
// and turns, and returns to places (the colours and the font brought back,
// places near the end of a file of whole blocks).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sftest::ByteWriter;
using sftest::Order;

// The first bytes of a Lotus PIC file, then the opcodes.
ByteWriter Pic() {
  ByteWriter w(Order::Big);
  w.Bytes({1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0x0C, 0x7F, 0x09, 0x06, 0x00});
  return w;
}

ByteWriter& Op(ByteWriter& w, uint8_t op, std::initializer_list<int16_t> words = {}) {
  w.Byte(op);
  for (int16_t v : words) w.SignedWord(v);
  return w;
}

ByteWriter& Text(ByteWriter& w, uint8_t t, const std::string& s) { return w.Byte(0xA8).Byte(t).Text(s).Byte(0); }

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1509) {
  return sf::host::TraceDocument(LOTUSGRAPH_PLUGIN, bytes, fileId);
}

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The lines after SODEFINEVECTOR and the four attributes every read begins with.
Lines Drawn(const sf::host::TraceResult& r) {
  Lines out;
  size_t skip = 0;
  bool on = false;
  for (const std::string& l : r.lines) {
    if (on && skip > 0) {
      --skip;
    } else if (on) {
      out.push_back(l);
    }
    if (l.rfind("SODEFINEVECTOR", 0) == 0) {
      on = true;
      skip = 4;
    }
  }
  return out;
}

TEST(LotusPic, OpensAnyDataUnderItsId) {
  ByteWriter w = Pic();
  w.Byte(0x00);
  const auto r = Trace(w.bytes());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(std::string(r.openInfo.typeName), "Lotus PIC");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_BITMAP);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  // Opcode 0 first: the fixed frame, the four attributes and the end.
  const Lines expected = {
      "SOSETSECTIONTYPE type=SO_SECTION_VECTOR",
      "SODEFINEVECTOR header={size=20 left=0 top=2311 right=3200 bottom=0 xUnitsPerInch=600 yUnitsPerInch=600 "
      "flags=0x0005(SO_VECFLAG_NOPALETTE|SO_VECFLAG_YUP) background=0x00FFFFFF}",
      "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}",
      "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=1 widthY=1 color=0x00000000}",
      "SOSETDRAWATTR code=SO_DRAWATTR_FONT count=50 data={height=0 width=0 escapement=0 orientation=0 weight=400 "
      "italic=0 underline=0 strikeOut=0 charSet=0 outPrecision=0 clipPrecision=0 quality=0 pitchAndFamily=16 "
      "faceName=\"\"}",
      "SOSETDRAWATTR code=SO_DRAWATTR_BRUSH count=8 data={style=SO_BRUSH_SOLID color=0x00000000 "
      "hatch=SO_HATCH_HORIZONTAL}",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  EXPECT_EQ(Lines(r.lines.begin() + static_cast<std::ptrdiff_t>(r.lines.size() - expected.size()), r.lines.end()),
            expected);
  EXPECT_EQ(Trace(w.bytes(), 1511).openResult, -1);
  // Nothing of the content is tested; an empty file ends at once.
  const auto empty = Trace({});
  EXPECT_TRUE(empty.opened);
  EXPECT_EQ(empty.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(LotusPic, MovesLinesAndColours) {
  ByteWriter w = Pic();
  Op(w, 0xA0, {10, 20});
  Op(w, 0xA2, {30, 40});
  Op(w, 0xA2, {-5, 60});
  Op(w, 0xA7).Byte(0x55);  // skipped with its byte
  Op(w, 0xB6);
  Op(w, 0xBF);
  Op(w, 0xC0);  // not known: the end
  Op(w, 0xA2, {1, 1});
  const Lines lines = Drawn(Trace(w.bytes()));
  const Lines expected = {
      "SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(10,20) to=(30,40)}",
      "SOBREAK code=SO_BREAK_VECTORRECORD info=0",
      "SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(30,40) to=(-5,60)}",
      "SOBREAK code=SO_BREAK_VECTORRECORD info=0",
      "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=1 widthY=1 color=0x000055AA}",
      "SOSETDRAWATTR code=SO_DRAWATTR_BRUSH count=8 data={style=SO_BRUSH_SOLID color=0x000055AA hatch=SO_HATCH_HORIZONTAL}",
      "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=1 widthY=1 color=0x00FFFFFF}",
      "SOSETDRAWATTR code=SO_DRAWATTR_BRUSH count=8 data={style=SO_BRUSH_SOLID color=0x00FFFFFF hatch=SO_HATCH_HORIZONTAL}",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  EXPECT_EQ(lines, expected);
}

TEST(LotusPic, Polygons) {
  struct Case {
    uint8_t op;
    uint8_t countByte;
    std::vector<size_t> blocks;  // bytes of each SO_OBJ_POINTS
  };
  const Case cases[] = {{0x30, 4, {20}}, {0xD0, 0, {4}}, {0x30, 199, {512, 288}}, {0xD0, 255, {512, 512}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countByte);
    ByteWriter w = Pic();
    Op(w, 0xB4);
    w.Byte(c.op).Byte(c.countByte);
    for (int i = 0; i <= c.countByte; ++i) w.SignedWord(static_cast<int16_t>(i)).SignedWord(static_cast<int16_t>(-i));
    Op(w, 0xA2, {1, 1});
    const auto r = Trace(w.bytes());
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines lines = Drawn(r);
    const size_t n = size_t{c.countByte} + 1;
    EXPECT_EQ(With(lines, "SO_OBJ_POLYSTART")[0],
              "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=" + std::to_string(n) + "}");
    const Lines blocks = With(lines, "SO_OBJ_POINTS");
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_NE(blocks[i].find("count=" + std::to_string(c.blocks[i]) + " "), std::string::npos) << blocks[i];
    }
    std::string tail = "(";
    tail += std::to_string(n - 1);
    tail += ",";
    tail += std::to_string(-static_cast<int>(n - 1));
    tail += ")]";
    EXPECT_NE(blocks.back().find(tail), std::string::npos);
    const Lines fill = With(lines, "SO_DRAWATTR_FILLMODE");
    EXPECT_EQ(fill[0], std::string("SOSETDRAWATTR code=SO_DRAWATTR_FILLMODE count=2 data={value=") +
                           (c.op == 0x30 ? "1}" : "2}"));
    // 0xD0 outlines in black and gives the pen its colour back after the break.
    const Lines pens = With(lines, "SO_DRAWATTR_PEN");
    if (c.op == 0xD0) {
      ASSERT_EQ(pens.size(), 3u);
      EXPECT_NE(pens[1].find("color=0x00000000"), std::string::npos);
      EXPECT_NE(pens[2].find("color=0x000000AA"), std::string::npos);
    } else {
      EXPECT_EQ(pens.size(), 1u);
    }
    EXPECT_EQ(With(lines, "SO_OBJ_LINE").size(), 1u);  // in step after the points
  }
}

TEST(LotusPic, TextAlignmentAndDownwardMove) {
  struct Case {
    uint8_t low;
    uint16_t align;
    int16_t y;  // from 1000 with a text height of 300
  };
  const Case cases[] = {{0, 14, 850},  {1, 8, 850},   {2, 6, 1000},  {3, 10, 850},  {4, 14, 1000}, {5, 0, 1000},
                        {6, 2, 1000},  {7, 8, 1000},  {8, 10, 1000}, {9, 10, 1000}, {10, 10, 1000}, {11, 10, 1000},
                        {12, 10, 1000}, {13, 10, 1000}, {14, 10, 1000}, {15, 10, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    ByteWriter w = Pic();
    Op(w, 0xAC, {0, 300});
    Op(w, 0xA0, {500, 1000});
    Text(w, 8, "before");  // 9 to 15 keep this alignment
    Text(w, c.low, "label");
    const Lines texts = With(Drawn(Trace(w.bytes())), "SO_OBJ_TEXTAT");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("x=500 y=" + std::to_string(c.y) + " align=" + std::to_string(c.align) + " count=5"),
              std::string::npos)
        << texts[1];
  }
}

TEST(LotusPic, TextTurnsAndFont) {
  struct Case {
    uint8_t t;
    int16_t angle;
  };
  // The high nibble counts quarter turns.
  const Case cases[] = {{0x01, 0}, {0x11, 2700}, {0x21, 1800}, {0x31, 900}, {0x41, 0}, {0xF1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ByteWriter w = Pic();
    Text(w, c.t, "x");
    const Lines fonts = With(Drawn(Trace(w.bytes())), "SO_DRAWATTR_FONT");
    ASSERT_EQ(fonts.size(), 1u);
    const std::string a = std::to_string(c.angle);
    EXPECT_NE(fonts[0].find("height=240 width=0 escapement=" + a + " orientation=" + a + " "), std::string::npos)
        << fonts[0];
  }
  // The same size and turn send the font once; a character width sends it
  // before every text.
  ByteWriter same = Pic();
  Op(same, 0xAC, {0, 240});  // a character width of 120 until then
  Text(same, 1, "a");
  Text(same, 1, "b");
  Op(same, 0xAC, {0, 200});
  Text(same, 1, "c");
  Text(same, 1, "d");
  EXPECT_EQ(With(Drawn(Trace(same.bytes())), "SO_DRAWATTR_FONT").size(), 2u);
  ByteWriter wide = Pic();
  Op(wide, 0xAC, {90, 200});
  Text(wide, 1, "a");
  Text(wide, 1, "b");
  Text(wide, 1, "c");
  EXPECT_EQ(With(Drawn(Trace(wide.bytes())), "SO_DRAWATTR_FONT").size(), 3u);
}

TEST(LotusPic, TextBounds) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t count;
    size_t lines;  // lines drawn after the text
  };
  ByteWriter longText = Pic();
  Text(longText, 5, std::string(700, 'a'));
  Op(longText, 0xA2, {1, 1});  // read in step after the dropped characters
  ByteWriter cut = Pic();
  cut.Byte(0xA8).Byte(5).Text("abc");
  const Case cases[] = {{"700 characters", longText.bytes(), 503, 1}, {"cut by the end", cut.bytes(), 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines texts = With(r.lines, "SO_OBJ_TEXTAT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("count=" + std::to_string(c.count) + "}"), std::string::npos) << texts[0];
    EXPECT_EQ(With(r.lines, "SO_OBJ_LINE").size(), c.lines);
  }
}

// Reads stopping at every break, then returns to the places in reverse
// order (every `stride`-th and the last three) and reads to the end from
// each: the continuation must be the first read's from that place on.
void ExpectReturnsRepeatNothing(const Bytes& bytes, size_t stride = 1) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(LOTUSGRAPH_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1509, "a.pic"));
  std::vector<std::pair<sf::host::Bookmark, size_t>> marks;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
    step = doc.Step();
    if (step == sf::host::StepResult::Stopped) {
      if (auto m = doc.Mark()) marks.emplace_back(*m, sink.lines().size());
    }
  }
  ASSERT_EQ(step, sf::host::StepResult::Ended);
  ASSERT_GE(marks.size(), 3u);
  const Lines first = sink.lines();
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    const auto index = static_cast<size_t>(marks.rend() - it - 1);
    if (index % stride != 0 && index + 3 < marks.size()) continue;
    SCOPED_TRACE(it->second);
    ASSERT_TRUE(doc.Restore(it->first));
    const size_t back = sink.lines().size();
    while (doc.Step() == sf::host::StepResult::Stopped) {
    }
    const Lines again(sink.lines().begin() + static_cast<std::ptrdiff_t>(back), sink.lines().end());
    const Lines straight(first.begin() + static_cast<std::ptrdiff_t>(it->second), first.end());
    // The read after a return begins with the four attributes in force.
    EXPECT_EQ(again, straight);
  }
}

TEST(LotusPic, ReturnsBringBackColoursFontAndAlignment) {
  ByteWriter w = Pic();
  Op(w, 0xB4);
  Op(w, 0xA0, {100, 100});
  Text(w, 0x18, "turned, right and bottom");
  Op(w, 0xB2);
  Op(w, 0xA2, {200, 200});
  w.Byte(0xD0).Byte(2);
  w.SignedWord(1).SignedWord(1).SignedWord(5).SignedWord(1).SignedWord(3).SignedWord(4);
  Op(w, 0xB6);
  Text(w, 0x0C, "keeps the alignment");
  Op(w, 0xAC, {0, 400});
  Text(w, 0x3F, "keeps it turned anew");
  Op(w, 0xA2, {0, 0});
  ExpectReturnsRepeatNothing(w.bytes());
}

// A file of exactly two blocks: places in the first block, at the block
// boundary and at the end.
TEST(LotusPic, ReturnsInAFileOfWholeBlocks) {
  ByteWriter w = Pic();
  while (w.size() < 8192 - 5) Op(w, 0xA2, {static_cast<int16_t>(w.size() % 3000), 7});
  while (w.size() < 8192) Op(w, 0xB1);
  ASSERT_EQ(w.size(), 8192u);
  ExpectReturnsRepeatNothing(w.bytes(), 61);
}

}  // namespace
