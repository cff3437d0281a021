// Vector sections as SVG drawings, through scripts of the scripted plug-in.
// Each drawing must equal its expected file (tests/host/svg/NAME.svg; run
// with SF_UPDATE_SVG=1 to write them after an intended change), be
// well-formed for xmllint and render with rsvg-convert.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/svg.hpp"
#include "sf/host/validator.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

const std::string kScriptPlugin = std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so";
const fs::path kExpected = fs::path(SF_SOURCE_DIR) / "tests/host/svg";

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct Played {
  std::vector<SectionDrawing> drawings;
  std::vector<std::string> faults;
};

Played Play(const std::string& script) {
  Played out;
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  EXPECT_NE(plugin, nullptr) << error;
  if (!plugin) return out;
  MemoryFile file(Bytes(script));
  SvgSink drawings;
  Validator validator;
  Document doc(plugin, file);
  doc.AddSink(&drawings);
  doc.AddSink(&validator);
  EXPECT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  drawings.Finish();
  validator.Finish();
  out.drawings = drawings.drawings();
  out.faults = validator.faults();
  return out;
}

std::string Header(int left, int top, int right, int bottom, int perInch, int flags, const char* background) {
  return "SODEFINEVECTOR {w:20 w:" + std::to_string(left) + " w:" + std::to_string(top) + " w:" +
         std::to_string(right) + " w:" + std::to_string(bottom) + " w:" + std::to_string(perInch) + " w:" +
         std::to_string(perInch) + " w:" + std::to_string(flags) + " d:" + background + "}\n";
}

// n points in calls of at most 128.
std::string Points(int n) {
  std::string out;
  for (int done = 0; done < n;) {
    const int now = std::min(128, n - done);
    out += "SODRAWOBJECT 787 " + std::to_string(now * 4) + " {";
    for (int i = 0; i < now; ++i) {
      const int k = done + i;
      out += (i ? " w:" : "w:") + std::to_string(k % 100) + " w:" + std::to_string((k * 7) % 50);
    }
    out += "}\n";
    done += now;
  }
  return out;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct Case {
  const char* name;
  std::string script;
};

const std::string kPalette = "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 255 0 0\nSODEFINEPALETTEENTRY 0 0 255\nSOENDPALETTE\n";

const Case kCases[] = {
    // a palette before the header, attributes before the section type, the shapes
    {"shapes",
     "section\nSOSETDRAWATTR 257 10 {w:1 w:3 w:3 d:0x01000001}\nSOSETSECTIONTYPE 6\n" + kPalette +
         Header(0, 0, 1000, 500, 1000, 2, "0xFFFFFF") +
         "read\n"
         "SODRAWOBJECT 773 8 {w:10 w:10 w:990 w:10}\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x01000000 w:0}\n"
         "SODRAWOBJECT 777 8 {w:100 w:100 w:300 w:200}\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x01000009 w:0}\n"  // past the palette: black
         "SODRAWOBJECT 771 8 {w:400 w:100 w:600 w:300}\n"
         "SOSETDRAWATTR 258 8 {w:1 d:0 w:0}\n"
         "SODRAWOBJECT 784 12 {w:650 w:100 w:950 w:300 w:40 w:20}\n"
         "SODRAWOBJECT 785 8 {w:5 w:5 d:0x0000FF00}\n"
         "SOSETDRAWATTR 257 10 {w:5 w:1 w:1 d:0}\n"
         "SODRAWOBJECT 775 4 {w:2 w:3}\nSODRAWOBJECT 787 12 {w:10 w:400 w:60 w:480 w:110 w:400}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SOSETDRAWATTR 257 10 {w:1 w:2 w:2 d:0x000000FF}\n"
         "SODRAWOBJECT 775 4 {w:3 w:4}\nSODRAWOBJECT 787 16 {w:200 w:400 w:250 w:300 w:300 w:500 w:350 w:400}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SOSETDRAWATTR 262 4 {d:0x00800000}\n"
         "SODRAWOBJECT 786 12 {w:400 w:450 w:24 w:4 x:413C2622}\n"
         "SODRAWOBJECT 801 4 {w:0 w:0}\n"
         "SOBREAK 2 0\n"},
    // y pointing up, a frame of no height at 0 units per inch, a palette
    // after the header, a path from the current point of 300 points
    {"flat",
     "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 100, 0, 0, 4, "0x00C0C0C0") + kPalette +
         "read\nSODRAWOBJECT 791 4 {w:0 w:0}\nSODRAWOBJECT 775 4 {w:7 w:0}\n" + Points(300) +
         "SODRAWOBJECT 776 0 null\nSOBREAK 2 0\n"},
};

TEST(SvgSink, EachDrawingIsItsExpectedFileAndRenders) {
  const bool update = std::getenv("SF_UPDATE_SVG") != nullptr;
  const fs::path scratch = fs::temp_directory_path() / ("svg_test_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  for (const Case& c : kCases) {
    const Played p = Play(c.script);
    EXPECT_TRUE(p.faults.empty()) << c.name << ": " << (p.faults.empty() ? "" : p.faults[0]);
    ASSERT_EQ(p.drawings.size(), 1u) << c.name;
    const std::string& svg = p.drawings[0].svg;
    const fs::path expected = kExpected / (std::string(c.name) + ".svg");
    if (update) std::ofstream(expected, std::ios::binary) << svg;
    EXPECT_EQ(svg, Slurp(expected)) << c.name;
    const fs::path file = scratch / (std::string(c.name) + ".svg");
    std::ofstream(file, std::ios::binary) << svg;
    EXPECT_EQ(Shell("xmllint --noout " + file.string()), 0) << c.name;
    EXPECT_EQ(Shell("rsvg-convert -w 200 -o " + (scratch / "out.png").string() + " " + file.string()), 0) << c.name;
  }
  fs::remove_all(scratch);
}

TEST(SvgSink, SectionsAreNumberedAcrossBitmapsAndDrawings) {
  const Played p = Play(
      "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:0x44 w:8 w:1 w:8 w:1 w:1 w:1 w:72 w:72}\nread\n"
      "SOEMITSCANLINES {x:00}\nSOBREAK 8 0\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 10, 10, 72, 0, "0xFFFFFF") + "read\nSOBREAK 2 0\n");
  ASSERT_EQ(p.drawings.size(), 1u);
  EXPECT_EQ(p.drawings[0].Name(), "002");
}

}  // namespace
