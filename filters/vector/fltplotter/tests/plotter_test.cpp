// What the shared checks and the golden traces do not pin down: the frame
// pre-scan and halving, parameters and their bounds, point lists and their
// breaks, pens, fills, scaling, polygon mode, labels and fonts, and the
// end of the data inside every command that reads to a terminator.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

sf::host::TraceResult Trace(const std::string& text, uint16_t fileId = 1522) {
  return sf::host::TraceDocument(PLOTTER_PLUGIN, Of(text), fileId);
}

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The lines after the background mode and the standard font every
// document begins with.
Lines Drawn(const sf::host::TraceResult& r) {
  Lines out;
  bool on = false;
  for (const std::string& l : r.lines) {
    if (on) out.push_back(l);
    if (l.find("SO_DRAWATTR_FONT") != std::string::npos && !on) on = true;
  }
  return out;
}

bool Has(const Lines& lines, const std::string& part) { return !With(lines, part).empty(); }

TEST(Plotter, OpenTakesAnyData) {
  const auto r = Trace("");
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(std::string(r.openInfo.typeName), "HP Plotter Graphic Language");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  EXPECT_NE(r.lines[1].find("left=0 top=32000 right=32000 bottom=0 xUnitsPerInch=1016 yUnitsPerInch=1016 "
                            "flags=0x0005"),
            std::string::npos)
      << r.lines[1];
  EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(Trace("IN;", 1509).openResult, -1);
}

// The commands behind a comment that takes the first 100 bytes.
std::string Padded(const char* commands) {
  std::string s = "IN;CO\"";
  s.append(120, ' ');
  s += "\";";
  s += commands;
  return s;
}

TEST(Plotter, FrameFromTheFirstBytes) {
  struct Case {
    std::string text;
    const char* frame;
    const char* later;  // a line drawn after it
  };
  const Case cases[] = {
      // A span over 32000 halves the frame and every coordinate after it.
      {"IN;IP-20000,0,20000,10000;PU;PD1000,2000;", "left=-10000 top=5000 right=10000 bottom=0",
       "points=[(500,1000)]"},
      {"IN;PS8000,6000;PU;PD1000,2000;", "left=0 top=6000 right=8000 bottom=0", "points=[(1000,2000)]"},
      // An empty frame is sent as it is; the IP itself sends no scaling.
      {"IP0,0,0,0;PU;PD5,5;", "left=0 top=0 right=0 bottom=0", "points=[(5,5)]"},
      // Past the first 100 bytes the frame stays the default.
      {Padded("IP0,0,100,100;"),
       "left=0 top=32000 right=32000 bottom=0", "SO_BREAK_EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = Trace(c.text);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_NE(r.lines[1].find(c.frame), std::string::npos) << r.lines[1];
    EXPECT_TRUE(Has(r.lines, c.later));
    // The frame's IP is not sent as scaling; one past the first bytes is.
    EXPECT_EQ(Has(r.lines, "kind=0x0030"), c.text.rfind("IN;CO", 0) == 0);
  }
}

TEST(Plotter, PointLists) {
  // PU;PD100,0,100,100; is one polyline from the current point.
  const Lines one = Drawn(Trace("PU;PD100,0,100,100;"));
  const Lines expected = {
      "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_FROMCURRENT count=0}",
      "SODRAWOBJECT code=SO_OBJ_POINTS count=8 points=[(100,0) (100,100)]",
      "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null",
      "SOBREAK code=SO_BREAK_VECTORRECORD info=0",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  EXPECT_EQ(one, expected);
  // PU10,20,30; moves to (30, 0).
  EXPECT_EQ(With(Drawn(Trace("PU10,20,30;")), "MOVETO")[0], "SODRAWOBJECT code=SO_OBJ_MOVETO count=4 data={point=(30,0)}");
  // A pen-down PA of 300 pairs: 128, 128 and 44 points, a break after each.
  std::string pa = "PD;PA";
  for (int i = 0; i < 300; ++i) {
    pa += std::to_string(i);
    pa += ',';
    pa += std::to_string(-i);
    pa += i < 299 ? ',' : ';';
  }
  const Lines down = Drawn(Trace(pa));
  const Lines blocks = With(down, "SO_OBJ_POINTS");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0].find("count=512 "), std::string::npos);
  EXPECT_NE(blocks[1].find("count=512 "), std::string::npos);
  EXPECT_NE(blocks[2].find("count=176 "), std::string::npos);
  EXPECT_NE(blocks[2].find("(299,-299)]"), std::string::npos);
  EXPECT_EQ(With(down, "SO_BREAK_VECTORRECORD").size(), 3u);
  // The same with the pen up: the last complete pair is where it goes.
  std::string pu = "PU";
  pu.append(pa, 5);
  pu += "PA1,2,3;";
  const Lines up = Drawn(Trace(pu));
  EXPECT_FALSE(Has(up, "SO_OBJ_POINTS"));
  EXPECT_EQ(With(up, "MOVETO")[0], "SODRAWOBJECT code=SO_OBJ_MOVETO count=4 data={point=(299,-299)}");
  EXPECT_EQ(With(up, "MOVETO")[1], "SODRAWOBJECT code=SO_OBJ_MOVETO count=4 data={point=(1,2)}");
}

// A pen-down list cut by a stop goes on at the next read, also after a
// return to the place of the stop.
TEST(Plotter, APolylineCutByAStopGoesOn) {
  std::string pa = "SP2;PD0,0";
  for (int i = 1; i < 300; ++i) {
    pa += ',';
    pa += std::to_string(i);
    pa += ',';
    pa += std::to_string(i % 7);
  }
  pa += ";SP3;PU;PD5,5;";
  std::string error;
  auto plugin = sf::host::Plugin::Load(PLOTTER_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(Of(pa));
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1522, "a.plt"));
  std::optional<sf::host::Bookmark> mark;
  size_t from = 0;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
    step = doc.Step();
    if (!mark && With(sink.lines(), "SO_OBJ_POINTS").size() == 1) {
      mark = doc.Mark();
      from = sink.lines().size();
    }
  }
  ASSERT_TRUE(mark.has_value());
  const Lines first(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
  EXPECT_EQ(With(first, "SO_OBJ_POLYSTART").size(), 1u);  // the second is the PD5,5
  EXPECT_EQ(With(first, "SO_OBJ_POINTS").size(), 3u);
  ASSERT_TRUE(doc.Restore(*mark));
  const size_t back = sink.lines().size();
  while (doc.Step() == sf::host::StepResult::Stopped) {
  }
  const Lines again(sink.lines().begin() + static_cast<std::ptrdiff_t>(back), sink.lines().end());
  EXPECT_EQ(again, first);
}

TEST(Plotter, PensFillsAndModes) {
  struct Case {
    const char* text;
    const char* line;  // a line the output holds
  };
  EXPECT_FALSE(Has(Drawn(Trace("PW3,12;")), "SO_DRAWATTR_PEN"));  // no pen 12: nothing
  const Case cases[] = {
      {"SP9;", "SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=10 widthY=10 color=0x00000000}"},
      {"SP-1;", "color=0x00000000}"},
      {"PC2,255,0,0;SP2;", "color=0x000000FF}"},
      {"PC2,0,128,255;SP2;", "color=0x00FF8000}"},
      // An empty colour range gives that component 0.
      {"CR0,0,0,255,0,255;PC2,255,255,255;SP2;", "color=0x00FFFF00}"},
      {"CR0,0,0,0,0,0;PC2,255,255,255;SP2;", "color=0x00000000}"},
      // Pens outside 0 to 8 change nothing.
      {"PC12,1,2,3;SP2;", "color=0x000000FF}"},
      {"PW3,2;", "widthX=3 widthY=3 color=0x000000FF}"},
      {"LT2;SP1;", "style=SO_PEN_DASH"},
      {"LT-4;SP1;", "style=SO_PEN_DASHDOT"},
      {"LT7;LT;SP1;", "style=SO_PEN_SOLID"},
      {"LT7;LT30;LT99;SP1;", "style=SO_PEN_DASHDOTDOT"},
      {"FT3,10,45;", "SO_DRAWATTR_BRUSH count=8 data={style=SO_BRUSH_HATCHED color=0x00000000 hatch=SO_HATCH_FDIAGONAL}"},
      {"FT3,10,90;", "hatch=SO_HATCH_VERTICAL}"},
      {"FT3,10,135;", "hatch=SO_HATCH_BDIAGONAL}"},
      {"FT4,10,45;", "hatch=SO_HATCH_DIAGCROSS}"},
      {"FT4,10,90;", "hatch=SO_HATCH_CROSS}"},
      {"FT10;", "hatch=SO_HATCH_CROSS}"},
      {"CF;", "style=SO_PEN_NONE"},
      {"EA10,10;", "SO_OBJ_RECTTO count=4 data={point=(10,10)}"},
      {"CI250;", "SO_OBJ_ELLIPSEHERE count=4"},
      {"WG100,30,60;", "SO_OBJ_WEDGEHERE count=8"},
      {"AA100,100,90;", "SO_OBJ_CENTERARC count=6"},
      {"AT1,2,3,4;", "SO_OBJ_ARC3TO count=8 data={through=(1,2) end=(3,4)}"},
      {"RO90;", "kind=0x000E center=(0,0) offset=(32000,0) scaleX=0/0 scaleY=0/0 shearX=0/0 shearY=0/0 angle=900"},
      {"RO45;", "kind=0x0001 center=(0,0) offset=(0,0) scaleX=0/0 scaleY=0/0 shearX=0/0 shearY=0/0 angle=450"},
      {"\x1B%0BIN;", "SO_OBJ_MOVETO count=4 data={point=(0,0)}"},
      {"IW10,20,30,40;", "SO_DRAWATTR_CLIP count=2 data={value=1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = Trace(c.text);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_TRUE(Has(r.lines, c.line));
  }
  // ER is relative for itself alone: the stored mode goes out after it.
  const Lines er = With(Drawn(Trace("PA;ER5,5;")), "COORDMODE");
  EXPECT_EQ(er, (Lines{"SOSETDRAWATTR code=SO_DRAWATTR_COORDMODE count=2 data={value=0}",
                       "SOSETDRAWATTR code=SO_DRAWATTR_COORDMODE count=2 data={value=1}",
                       "SOSETDRAWATTR code=SO_DRAWATTR_COORDMODE count=2 data={value=0}"}));
}

TEST(Plotter, Scaling) {
  // IP after the pre-scan's: a reset, then the scaling entry (the new
  // extents in the first words, as laid out: the divisors).
  const Lines ip = With(Drawn(Trace(Padded("SP1;IP0,0,16000,8000;"))), "TRANSFORM");
  ASSERT_EQ(ip.size(), 3u);  // IN's reset, then IP's
  EXPECT_NE(ip[1].find("kind=0x0001"), std::string::npos);
  EXPECT_NE(ip[2].find("kind=0x0030 center=(0,0) offset=(0,0) scaleX=32000/16000 scaleY=32000/8000"), std::string::npos)
      << ip[2];
  // P1 = P2 would have the host divide by 0: the reset alone.
  struct Case {
    const char* text;
    size_t entries;
  };
  // (the first IP is the frame's)
  const Case cases[] = {{"IP0,0,100,100;IP5,5,5,5;", 1}, {"IP0,0,100,100;SC0,0,0,100;", 1},
                        {"IP0,0,100,100;SC0,100,0,100;", 2}, {"IP0,0,100,100;SC;", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(With(Trace(c.text).lines, "TRANSFORM").size(), c.entries);
  }
  const Lines sc = With(Trace("IP0,0,100,100;SC0,200,10,110;").lines, "TRANSFORM");
  EXPECT_NE(sc.back().find("kind=0x003C center=(0,0) offset=(0,-10) scaleX=200/100 scaleY=100/100"), std::string::npos)
      << sc.back();
}

TEST(Plotter, PolygonMode) {
  const Lines lines = Drawn(Trace("IP0,0,100,100;PM;PD10,10,20,20;FP;EP;PM;PU;PD5,5;"));
  const Lines groups = With(lines, "SO_OBJ_GROUP");
  const Lines expected = {
      "SODRAWOBJECT code=SO_OBJ_GROUPSTART count=12 data={size=12 bounds={left=0 top=100 right=100 bottom=0} flags=0x0000}",
      "SODRAWOBJECT code=SO_OBJ_GROUPDONE count=0 data=null",
      "SODRAWOBJECT code=SO_OBJ_GROUPPAINT count=2 data={mode=SO_PAINT_FILL}",
      "SODRAWOBJECT code=SO_OBJ_GROUPPAINT count=2 data={mode=SO_PAINT_OUTLINE}",
      "SODRAWOBJECT code=SO_OBJ_GROUPSTART count=12 data={size=12 bounds={left=0 top=100 right=100 bottom=0} flags=0x0000}",
      "SODRAWOBJECT code=SO_OBJ_GROUPDONE count=0 data=null",  // closed unpainted at the end
  };
  EXPECT_EQ(groups, expected);
  // A new PM closes the open path without painting it.
  EXPECT_EQ(With(Drawn(Trace("PM;PD1,1;PM;")), "SO_OBJ_GROUPDONE").size(), 2u);
  // An EP with no path before it paints nothing.
  EXPECT_FALSE(Has(Drawn(Trace("EP;")), "GROUPPAINT"));
}

TEST(Plotter, LabelsAndFonts) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"LBABC\x03", "SO_OBJ_TEXTHERE count=7 data={align=8 count=3} chars=\"ABC\""},
      {"LBABC\x03", "SO_OBJ_MOVETO count=4 data={point=(330,0)}"},
      {"DT*,1;LBA;B*", "chars=\"A;B\""},
      {"LO3;LBx\x03", "data={align=0 count=1}"},
      {"LO5;LBx\x03", "data={align=14 count=1}"},
      {"LO4;LBx\x03", "data={align=14 count=1}"},
      {"LO19;LBx\x03", "data={align=2 count=1}"},
      {"LO25;LBx\x03", "data={align=8 count=1}"},
      {"SI0.19,0.27;", "height=107 width=75 escapement=0 orientation=0"},
      {"SI-0.19,0.27;", "height=107 width=-75 escapement=0 orientation=0"},  // "-0" is not below 0
      {"SI-1.5,0.27;", "height=107 width=-595 escapement=1800 orientation=0"},
      {"IP0,0,10000,7000;SR;", "height=49 width=150"},
      {"DR-1,1;", "escapement=1350 orientation=1350"},
      {"DR1,-1;", "escapement=3150 orientation=3150"},
      {"DV1;", "escapement=2700 orientation=0"},
      {"SL0.5;", "italic=1"},
      {"SL1;", "italic=1"},
      {"SL0.5;SL0;", "italic=0"},
      {"SD3,0;SS;", "width=110"},
      {"SD3,10,6,3;SS;", "width=101 escapement=0 orientation=0 weight=550"},
      {"AD4,20;SA;", "height=20 width=110"},
      {"ES1.5;", "SO_DRAWATTR_CHAREXTRA count=2 data={value=165}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = Trace(c.text);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_TRUE(Has(r.lines, c.line));
  }
  // CP2,1 in absolute mode: relative for the move, and a break.
  const Lines cp = Drawn(Trace("SD4,100;SS;CP2,1;"));
  const Lines expected = {
      "SOSETDRAWATTR code=SO_DRAWATTR_COORDMODE count=2 data={value=1}",
      "SODRAWOBJECT code=SO_OBJ_MOVETO count=4 data={point=(220,100)}",
      "SOSETDRAWATTR code=SO_DRAWATTR_COORDMODE count=2 data={value=0}",
      "SOBREAK code=SO_BREAK_VECTORRECORD info=0",
  };
  ASSERT_GE(cp.size(), 5u);
  EXPECT_EQ(Lines(cp.begin() + 1, cp.begin() + 5), expected);
}

std::string LongLabel() {
  std::string s = "LB";
  s.append(600, 'x');
  s += "\x03PU1,2;";
  return s;
}

// Damaged files: the end of the data inside a command, long parameters and
// labels. Every one ends with the end break and nothing else after it.
TEST(Plotter, DamagedCommands) {
  struct Case {
    const char* name;
    std::string text;
    const char* line;  // a line the output holds (or "")
  };
  const Case cases[] = {
      {"BP title", "BP1,\"never closed", ""},
      {"MG message", "MGno terminator", ""},
      {"escape", "\x1B%0", ""},
      {"DT", "DT*", ""},
      {"LB", "LBcut short", "chars=\"cut short\""},
      {"byte 255", "PD1,1\xFFPD2,2;", "points=[(1,1)]"},
      {"30 digits", "PU123456789012345678901234567890.123456789012345678901234567890,5;", "SO_OBJ_MOVETO"},
      {"600 characters", LongLabel(), "count=507}"},
      {"PE flags", "PE:?<=A\xC0\xC1;PU3,4;", "point=(3,4)"},
      // Sizes whose products pass 32 bits wrap (a fuzz finding: signed overflow).
      {"huge relative size", "IP0,0,30000,30000;SR1.5,22222222222222.5;ES3000000;PU7,7;", "point=(7,7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.text);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
    if (*c.line != 0) {
      EXPECT_TRUE(Has(r.lines, c.line));
    }
    EXPECT_FALSE(Has(r.lines, "(2,2)")) << "nothing after a byte 255";
  }
}

}  // namespace
