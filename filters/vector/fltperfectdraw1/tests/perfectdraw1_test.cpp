// What the shared checks and the golden traces do not pin down: the open's
// answers, colours with and without a colour map, brushes, ellipses and
// arcs, row forms, repeats (also across a stop) and the damaged forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sftest::ByteWriter;

// ---- pictures: a type byte, a length (one byte here), the body ----

struct Picture {
  ByteWriter w;
  explicit Picture(bool header = true, uint16_t key = 0) {
    if (header) w.Byte(0xFF).Text("WPC").Dword(16).Byte(1).Byte(0x16).Byte(1).Byte(0).Word(key).Word(0);
  }
  Picture& Record(uint8_t type, const Bytes& body) {
    w.Byte(type).Byte(static_cast<uint8_t>(body.size())).Bytes(body);
    return *this;
  }
  Picture& Start(int16_t width = 4800, int16_t height = 3600) {
    ByteWriter b;
    b.Word(0).SignedWord(width).SignedWord(height);
    return Record(15, b.bytes());
  }
  Bytes End() {
    w.Byte(16).Byte(0).Byte(0xFF);
    return w.bytes();
  }
};

Bytes Shorts(std::initializer_list<int> values) {
  ByteWriter b;
  for (int v : values) b.SignedWord(static_cast<int16_t>(v));
  return b.bytes();
}

Bytes Line() { return Shorts({1, 2, 3, 4}); }

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1507,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(PERFECTDRAW1_PLUGIN, bytes, fileId, policy);
}

Lines With(const Lines& lines, const std::string& part) { return sftest::LinesWith(lines, part); }

std::string All(const Lines& lines) { return sftest::Joined(lines); }

void ExpectClean(const sf::host::TraceResult& r) {
  ASSERT_TRUE(r.opened) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front() << "\n" << All(r.lines);
}

TEST(PerfectDraw1, OpenAnswers) {
  const struct {
    const char* name;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  } cases[] = {
      {"WPG 1", Picture().Start().Record(5, Line()).End(), 1507, 0},
      {"embedded", Picture(false).Start().Record(5, Line()).End(), 5001, 0},
      {"another id", Picture().Start().Record(5, Line()).End(), 1527, -1},
      {"encrypted", Picture(true, 0x55AA).Start().Record(5, Line()).End(), 1507, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes, c.fileId);
    EXPECT_EQ(r.openResult, c.result);
    if (c.result != 0) continue;
    ExpectClean(r);
    EXPECT_EQ(std::string(r.openInfo.typeName), "WordPerfect Graphic (WPG)");
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_BITMAP);
    EXPECT_EQ(With(r.lines, "SO_OBJ_LINE").size(), 1u);
  }
}

// Fill style 2 colour 1, line style 1 colour 2: colours by index with a
// colour map, by the table's colours without one.
TEST(PerfectDraw1, ColoursWithAndWithoutAColourMap) {
  for (bool mapped : {true, false}) {
    SCOPED_TRACE(mapped);
    Picture p;
    p.Start();
    if (mapped) p.Record(14, Bytes{0, 0, 3, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200});
    p.Record(1, Bytes{1, 1}).Record(2, Bytes{1, 2, 12, 0}).Record(5, Line());
    const auto r = Trace(p.End());
    ExpectClean(r);
    const Lines header = With(r.lines, "SODEFINEVECTOR");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_NE(header[0].find(mapped ? "SO_VECFLAG_PALETTE" : "SO_VECFLAG_NOPALETTE"), std::string::npos);
    EXPECT_EQ(With(r.lines, "SODEFINEPALETTEENTRY").size(), mapped ? 256u : 0u);
    const Lines brush = With(r.lines, "SO_DRAWATTR_BRUSH");
    const Lines pen = With(r.lines, "SO_DRAWATTR_PEN");
    ASSERT_EQ(brush.size(), 1u);
    ASSERT_EQ(pen.size(), 1u);
    EXPECT_NE(brush[0].find(mapped ? "color=0x01000001" : "color=0x00AA0000"), std::string::npos) << brush[0];
    EXPECT_NE(pen[0].find(mapped ? "color=0x01000002" : "color=0x0000AA00"), std::string::npos) << pen[0];
  }
}

TEST(PerfectDraw1, FillStyles) {
  const struct {
    uint8_t style;
    const char* brush;
  } cases[] = {
      {255, "style=SO_BRUSH_SOLID color=0x00FFFFFF"}, {0, "style=SO_BRUSH_HOLLOW"},
      {3, "hatch=SO_HATCH_BDIAGONAL"},               {6, "hatch=SO_HATCH_DIAGCROSS"},
      {19, "hatch=SO_HATCH_HORIZONTAL"},             {25, "hatch=SO_HATCH_FDIAGONAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    const auto r = Trace(Picture().Start().Record(1, Bytes{c.style, 4}).Record(5, Line()).End());
    ExpectClean(r);
    const Lines brush = With(r.lines, "SO_DRAWATTR_BRUSH");
    ASSERT_EQ(brush.size(), 1u);
    EXPECT_NE(brush[0].find(c.brush), std::string::npos) << brush[0];
  }
}

TEST(PerfectDraw1, EllipsesArcsAndTurns) {
  const auto r = Trace(Picture()
                           .Start()
                           .Record(9, Shorts({100, 100, 50, 40, 0, 0, 360, 0}))
                           .Record(9, Shorts({100, 100, 50, 40, 0, 90, 180, 1}))
                           .Record(9, Shorts({100, 100, 50, 40, 45, 0, 360, 0}))
                           .End());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "code=SO_OBJ_ELLIPSE ").size(), 2u);
  const Lines pie = With(r.lines, "SO_OBJ_PIEANGLES");
  ASSERT_EQ(pie.size(), 1u);
  EXPECT_NE(pie[0].find("900"), std::string::npos) << pie[0];
  EXPECT_NE(pie[0].find("1800"), std::string::npos) << pie[0];
  const Lines turns = With(r.lines, "SO_DRAWATTR_TRANSFORM");
  ASSERT_EQ(turns.size(), 2u) << All(r.lines);
  EXPECT_NE(turns[0].find("kind=0x0002 center=(100,100)"), std::string::npos) << turns[0];
  EXPECT_NE(turns[0].find("angle=450"), std::string::npos) << turns[0];
  EXPECT_NE(turns[1].find("kind=0x0001"), std::string::npos) << turns[1];
}

TEST(PerfectDraw1, AnEmptyExtentReportsBadData) {
  const auto r = Trace(Picture().Start(0, 100).Record(5, Line()).End());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(With(r.lines, "SOREPORTERROR error=SO_ERROR_BADDATA").size(), 1u) << All(r.lines);
  EXPECT_TRUE(With(r.lines, "SODEFINEVECTOR").empty());
}

TEST(PerfectDraw1, AClosedCurveWithoutItsEndRecord) {
  ByteWriter curve;
  curve.Byte(31).Byte(10).Word(2).Word(1).Word(1).Word(5).Word(5);
  const auto r = Trace(Picture().Start().Record(47, curve.bytes()).Record(5, Line()).End());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SO_POLY_CLOSEDBEZIER").size(), 1u);
  EXPECT_TRUE(With(r.lines, "SO_OBJ_LINE").empty());  // skipped with the curve up to the end
}

// ---- bitmaps ----

Bytes Bitmap(uint16_t width, uint16_t height, uint16_t depth, const Bytes& rows, bool ended = true) {
  ByteWriter body;
  body.Word(width).Word(height).Word(depth).Word(75).Word(75).Bytes(rows);
  Picture p;
  p.w.Byte(11).Byte(0xFF).Word(static_cast<uint16_t>(body.size())).Bytes(body.bytes());
  if (!ended) return p.w.bytes();
  return p.End();
}

Lines Rows(const sf::host::TraceResult& r) {
  Lines out;
  for (const std::string& l : r.lines) {
    if (l.rfind("SOEMITSCANLINES", 0) == 0 || l.rfind("SOREPORTERROR", 0) == 0 ||
        l.rfind("SOBREAK code=SO_BREAK_EOF", 0) == 0)
      out.push_back(l);
  }
  return out;
}

TEST(PerfectDraw1, RowForms) {
  const std::string eof = "SOBREAK code=SO_BREAK_EOF info=0";
  const std::string truncated = "SOREPORTERROR error=SO_ERROR_TRUNCATED";
  const struct {
    const char* name;
    Bytes bitmap;
    Lines expected;
  } cases[] = {
      {"2-bit, 5 pixels: 3 bytes of 4-bit pixels", Bitmap(5, 1, 2, {0x02, 0x1B, 0xE4}),
       {"SOEMITSCANLINES bytes=3 pixels=[01 23 32]", eof}},
      {"1-bit, 10 pixels: 2 bytes", Bitmap(10, 1, 1, {0x82, 0x5A}), {"SOEMITSCANLINES bytes=2 pixels=[5A 5A]", eof}},
      {"a repeat of 3 after row 1", Bitmap(8, 4, 1, {0x01, 0x77, 0x00, 0x03}),
       {"SOEMITSCANLINES bytes=1 pixels=[77]", "SOEMITSCANLINES bytes=1 pixels=[77]",
        "SOEMITSCANLINES bytes=1 pixels=[77]", "SOEMITSCANLINES bytes=1 pixels=[77]", eof}},
      {"0x80 fills with 0xFF", Bitmap(16, 1, 1, {0x80, 0x02}), {"SOEMITSCANLINES bytes=2 pixels=[FF FF]", eof}},
      {"runs past the row end are cut", Bitmap(8, 2, 1, {0x85, 0x11, 0x01, 0x22}),
       {"SOEMITSCANLINES bytes=1 pixels=[11]", "SOEMITSCANLINES bytes=1 pixels=[22]", eof}},
      {"height 0", Bitmap(8, 0, 1, {0x01, 0x22}), {eof}},
      {"data ending inside a run", Bitmap(8, 3, 1, {0x01, 0x22, 0x83}, false),
       {"SOEMITSCANLINES bytes=1 pixels=[22]", truncated, eof}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bitmap);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(Rows(r), c.expected) << All(r.lines);
  }
  const auto bad = Trace(Bitmap(8, 2, 13, {0x01, 0x22}));
  EXPECT_EQ(With(bad.lines, "SOREPORTERROR error=SO_ERROR_BADDATA").size(), 1u);
  EXPECT_TRUE(With(bad.lines, "SOEMITSCANLINES").empty());
}

// Repeats left pending at a stop are delivered by the next read, and the
// whole is the same at every pacing.
TEST(PerfectDraw1, ARepeatAcrossAStop) {
  const Bytes b = Bitmap(8, 4, 1, {0x01, 0x77, 0x00, 0x03});
  EXPECT_EQ(Rows(Trace(b, 1507, sf::host::BreakPolicy::Every())), Rows(Trace(b)));
}

// Two documents open at once with different colour maps, read in turn:
// each gives what it gives alone.
TEST(PerfectDraw1, TwoDocumentsWithTheirOwnColourMaps) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(PERFECTDRAW1_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  auto doc = [](uint8_t red) {
    Picture p;
    p.Record(14, Bytes{0, 0, 1, 0, red, 0, 0}).w.Byte(11).Byte(12).Word(2).Word(1).Word(8).Word(0).Word(0).Byte(
        0x82).Byte(0);
    return p.End();
  };
  const Bytes a = doc(10);
  const Bytes b = doc(200);
  sf::host::MemoryFile soloFileA(a);
  sf::host::MemoryFile soloFileB(b);
  const auto soloA = sf::host::TraceDocument(plugin, soloFileA, 1507);
  const auto soloB = sf::host::TraceDocument(plugin, soloFileB, 1507);
  EXPECT_EQ(With(soloA.lines, "SODEFINEPALETTEENTRY").at(0), "SODEFINEPALETTEENTRY red=10 green=0 blue=0");
  EXPECT_EQ(With(soloB.lines, "SODEFINEPALETTEENTRY").at(0), "SODEFINEPALETTEENTRY red=200 green=0 blue=0");
  sf::host::MemoryFile fa(a);
  sf::host::MemoryFile fb(b);
  sf::host::TraceSink ta;  // (before the documents: they end after them)
  sf::host::TraceSink tb;
  sf::host::Document da(plugin, fa);
  sf::host::Document db(plugin, fb);
  da.AddSink(&ta);
  db.AddSink(&tb);
  da.SetPolicy(sf::host::BreakPolicy::Every());
  db.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(da.Open(1507, "a.wpg"));
  ASSERT_TRUE(db.Open(1507, "b.wpg"));
  for (int i = 0; i < 50; ++i) {
    da.Step();
    db.Step();
  }
  EXPECT_EQ(With(ta.lines(), "SODEFINEPALETTEENTRY"), With(soloA.lines, "SODEFINEPALETTEENTRY"));
  EXPECT_EQ(With(tb.lines(), "SODEFINEPALETTEENTRY"), With(soloB.lines, "SODEFINEPALETTEENTRY"));
  EXPECT_EQ(With(ta.lines(), "SOEMITSCANLINES"), With(soloA.lines, "SOEMITSCANLINES"));
}

}  // namespace
