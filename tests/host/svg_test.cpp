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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/svg.hpp"
#include "sf/host/validator.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

// Plays small scripts through the scripted plug-in and checks the SVG text the drawing sink makes
// of them. The table cases go through Play, which attaches an SvgSink and a Validator to one
// Document, and their output is compared byte for byte with files in the source tree. Other tests
// hand calls straight to a sink through Feed, or step a Document and restore a mark, to show that
// going back in the input neither repeats nor loses output. The transform test needs no document:
// it maps single points through lists of entries. Script text is built by Header and Points, so
// the sizes they state must agree with the values they write.
const std::string kScriptPlugin = std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so";
// Expected files are read from the source tree, not from the build directory, so a run in update
// mode changes the checked-out files themselves.
const fs::path kExpected = fs::path(SF_SOURCE_DIR) / "tests/host/svg";

// The braces pick the iterator-range constructor, since string iterators do not convert to
// uint8_t; the result is one byte for each character, with no terminator added.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// What one run leaves behind, copied out because the sinks live only as long as Play. Both lists
// are empty when the plug-in does not load, so callers check the number of drawings before they
// index.
struct Played {
  std::vector<SectionDrawing> drawings;
  std::vector<std::string> faults;
};

// Reads the whole script in one go, without stops. The checks are EXPECT rather than ASSERT
// because gtest's ASSERT macros return without a value and so cannot be used in a function that
// returns one; a failure is recorded and the caller still gets a result.
Played Play(const std::string& script) {
  Played out;
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  EXPECT_NE(plugin, nullptr) << error;
  if (!plugin) return out;
  MemoryFile file(Bytes(script));
  // The file and both sinks are declared before the document, so they are destroyed after it and
  // the pointers given to AddSink stay valid for its whole life.
  SvgSink drawings;
  Validator validator;
  Document doc(plugin, file);
  doc.AddSink(&drawings);
  doc.AddSink(&validator);
  EXPECT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  // Both sinks are finished after the document is closed and before their results are copied, so
  // the copies hold whatever closing or finishing still adds.
  drawings.Finish();
  validator.Finish();
  out.drawings = drawings.drawings();
  out.faults = validator.faults();
  return out;
}

// Writes the header line of a script. Its leading 20 is the byte size of the record: eight words
// of 2 bytes, itself included, and one 4-byte background colour. One resolution serves both axes.
// The background is passed as text, so that a case can choose how the number is written, such as
// 0xFFFFFF or 0x00C0C0C0.
std::string Header(int left, int top, int right, int bottom, int perInch, int flags, const char* background) {
  return "SODEFINEVECTOR {w:20 w:" + std::to_string(left) + " w:" + std::to_string(top) + " w:" +
         std::to_string(right) + " w:" + std::to_string(bottom) + " w:" + std::to_string(perInch) + " w:" +
         std::to_string(perInch) + " w:" + std::to_string(flags) + " d:" + background + "}\n";
}

// n points in calls of at most 128.
std::string Points(int n) {
  // For n = 300 this gives three calls of 128, 128 and 44 points, stating 512, 512 and 176 bytes.
  // With n = 0 the loop does not run and the text is empty.
  std::string out;
  for (int done = 0; done < n;) {
    const int now = std::min(128, n - done);
    // Each point is two words, hence 4 bytes a point; this count has to match the words written
    // between the braces.
    out += "SODRAWOBJECT 787 " + std::to_string(now * 4) + " {";
    for (int i = 0; i < now; ++i) {
      // Counts points over the whole run and not within the call, so the pattern goes on across a
      // call boundary: the first point of the second call is k = 128, written as 28 and 46 (896
      // modulo 50). The moduli keep x below 100 and y below 50 for any n.
      const int k = done + i;
      out += (i ? " w:" : "w:") + std::to_string(k % 100) + " w:" + std::to_string((k * 7) % 50);
    }
    out += "}\n";
    // Advances by the number written, so the last, shorter call brings done exactly to n and ends
    // the loop.
    done += now;
  }
  return out;
}

// Reads in binary so that line ends are compared as they are. A file that cannot be opened gives
// an empty string, so a missing expected file shows up as a failed comparison and not as a read
// error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only a comparison with 0 is meaningful: std::system returns a wait status, not the plain exit
// code. A tool that is not installed also gives a value other than 0, so the rendering checks fail
// rather than being skipped. Output is discarded, so run the command by hand to see its message.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The name does double duty as the stem of the expected file and of the scratch file, so it must
// be unique in the table and fit for a file name.
struct Case {
  const char* name;
  std::string script;
};

// Defined above the table because the table's initializer reads it: within one source file,
// globals are initialized in the order they are written.
const std::string kPalette = "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 255 0 0\nSODEFINEPALETTEENTRY 0 0 255\nSOENDPALETTE\n";

// The number after an object or attribute id is the byte size of the braces that follow: w is 2
// bytes, b 1, d 4, t32 32, and x one for each pair of hex digits. For example, five w, eight b and
// a t32 make 10 + 8 + 32 = 50. Keep the two in step when editing a line. Each script must yield
// exactly one drawing, and a new case needs its expected file before the test passes without
// update mode.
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
    // every arc, chord and pie, the shapes at the current point, splines
    // through their points, a flood fill (not drawn) inside a block
    {"curves",
     "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 1200, 900, 600, 1, "0xFFFFFF") +
         "read\n"
         "SOSETDRAWATTR 257 10 {w:0 w:4 w:4 d:0x00000000}\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x0000FFFF w:0}\n"
         "SODRAWOBJECT 768 16 {w:0 w:0 w:200 w:200 w:200 w:100 w:100 w:0}\n"
         "SODRAWOBJECT 769 16 {w:200 w:0 w:400 w:200 w:400 w:100 w:300 w:200}\n"
         "SODRAWOBJECT 774 16 {w:400 w:0 w:600 w:200 w:600 w:100 w:500 w:0}\n"
         "SODRAWOBJECT 799 16 {w:600 w:0 w:800 w:200 w:700 w:200 w:800 w:100}\n"
         "SODRAWOBJECT 788 12 {w:800 w:0 w:1000 w:200 w:0 w:900}\n"
         "SODRAWOBJECT 789 12 {w:0 w:200 w:200 w:400 w:450 w:2250}\n"
         "SODRAWOBJECT 790 12 {w:200 w:200 w:400 w:400 w:0 w:2700}\n"
         "SODRAWOBJECT 800 12 {w:400 w:200 w:600 w:400 w:0 w:900}\n"
         "SODRAWOBJECT 791 4 {w:650 w:250}\nSODRAWOBJECT 793 4 {w:750 w:350}\n"
         "SODRAWOBJECT 791 4 {w:900 w:300}\nSODRAWOBJECT 795 4 {w:80 w:50}\n"
         "SODRAWOBJECT 791 4 {w:0 w:500}\nSODRAWOBJECT 796 8 {w:100 w:400 w:200 w:500}\n"
         "SODRAWOBJECT 797 6 {w:300 w:500 w:-1800}\n"
         "SODRAWOBJECT 791 4 {w:500 w:500}\nSODRAWOBJECT 798 8 {w:90 w:60 w:450 w:900}\n"
         "SODRAWOBJECT 808 12 {w:600 w:500 w:700 w:400 w:800 w:500}\n"
         "SODRAWOBJECT 809 12 {w:800 w:500 w:900 w:400 w:1000 w:500}\n"
         "SODRAWOBJECT 810 12 {w:1000 w:500 w:1100 w:600 w:1000 w:700}\n"
         "SODRAWOBJECT 811 12 {w:100 w:700 w:200 w:700 w:150 w:620}\n"
         "SODRAWOBJECT 812 20 {w:350 w:700 w:450 w:700 w:350 w:620 w:1 w:0 w:0 w:1}\n"
         "SODRAWOBJECT 813 20 {w:550 w:700 w:650 w:700 w:550 w:620 w:0 w:1 w:-1 w:0}\n"
         "SODRAWOBJECT 814 20 {w:750 w:700 w:850 w:700 w:750 w:620 w:1 w:1 w:-1 w:-1}\n"
         "SODRAWOBJECT 802 8 {w:0 w:750 w:1200 w:900}\n"
         "SODRAWOBJECT 775 4 {w:5 w:4}\nSODRAWOBJECT 787 16 {w:50 w:850 w:150 w:780 w:250 w:850 w:350 w:780}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SODRAWOBJECT 775 4 {w:6 w:4}\nSODRAWOBJECT 787 16 {w:500 w:800 w:600 w:760 w:700 w:800 w:600 w:880}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SODRAWOBJECT 772 8 {w:10 w:10 d:0x000000FF}\n"
         "SODRAWOBJECT 803 0 null\n"
         "SOBREAK 2 0\n"},
    // compound paths under both fill modes, a repaint, paint modes,
    // hatches over an opaque and a clear background, a clip, transforms
    // of the attribute and of both group kinds
    {"paths",
     "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 1000, 1000, 500, 1, "0xFFFFFF") +
         "read\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x00FF0000 w:0}\n"
         "SODRAWOBJECT 778 12 {w:12 w:0 w:0 w:400 w:400 w:0}\n"
         "SODRAWOBJECT 777 8 {w:0 w:0 w:400 w:400}\n"
         "SODRAWOBJECT 791 4 {w:100 w:100}\nSODRAWOBJECT 792 4 {w:300 w:100}\nSODRAWOBJECT 792 4 {w:300 w:300}\n"
         "SODRAWOBJECT 792 4 {w:100 w:300}\nSODRAWOBJECT 780 0 null\n"
         "SODRAWOBJECT 779 0 null\nSODRAWOBJECT 781 2 {w:3}\n"
         "SOSETDRAWATTR 257 10 {w:0 w:12 w:12 d:0x000000FF}\nSODRAWOBJECT 781 2 {w:1}\n"
         "SOSETDRAWATTR 259 2 {w:2}\n"
         "SODRAWOBJECT 778 12 {w:12 w:500 w:0 w:900 w:400 w:0}\n"
         "SODRAWOBJECT 771 8 {w:500 w:0 w:900 w:400}\nSODRAWOBJECT 771 8 {w:600 w:100 w:800 w:300}\n"
         "SODRAWOBJECT 779 0 null\nSODRAWOBJECT 781 2 {w:2}\n"
         "SOSETDRAWATTR 263 2 {w:2}\nSOSETDRAWATTR 264 4 {d:0x00C0FFC0}\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x00008000 w:4}\n"
         "SODRAWOBJECT 777 8 {w:0 w:500 w:200 w:700}\n"
         "SOSETDRAWATTR 263 2 {w:1}\nSOSETDRAWATTR 258 8 {w:2 d:0x00800000 w:2}\n"
         "SODRAWOBJECT 777 8 {w:250 w:500 w:450 w:700}\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x00808080 w:0}\n"
         "SODRAWOBJECT 771 8 {w:500 w:500 w:700 w:700}\nSOSETDRAWATTR 266 2 {w:1}\n"
         "SOSETDRAWATTR 258 8 {w:0 d:0x00000000 w:0}\nSODRAWOBJECT 777 8 {w:450 w:450 w:600 w:600}\n"
         "SOSETDRAWATTR 266 2 {w:0}\n"
         // rotated a quarter turn about (850, 600); a list of no entries changes nothing
         "SOSETDRAWATTR 265 30 {w:1 w:2 w:850 w:600 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:900}\n"
         "SOSETDRAWATTR 265 2 {w:0}\n"
         "SODRAWOBJECT 777 8 {w:800 w:500 w:900 w:550}\n"
         "SOSETDRAWATTR 265 30 {w:1 w:1 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0 w:0}\n"
         // scaled twice across about its corner, then sheared
         "SODRAWOBJECT 782 40 {w:12 w:0 w:750 w:300 w:1000 w:1 w:0x50 w:0 w:750 w:0 w:0 w:1 w:2 w:0 w:0 w:2 w:1 "
         "w:0 w:0 w:0}\n"
         "SODRAWOBJECT 777 8 {w:0 w:800 w:100 w:900}\nSODRAWOBJECT 783 0 null\n"
         "SODRAWOBJECT 778 40 {w:12 w:600 w:800 w:1000 w:1000 w:1 w:0x0C w:0 w:0 w:100 w:-50 w:0 w:0 w:0 w:0 w:0 "
         "w:0 w:0 w:0 w:0}\n"
         "SODRAWOBJECT 775 4 {w:2 w:3}\nSODRAWOBJECT 787 12 {w:500 w:900 w:600 w:1000 w:700 w:900}\n"
         "SODRAWOBJECT 776 0 null\nSODRAWOBJECT 779 0 null\nSODRAWOBJECT 781 2 {w:3}\n"
         "SOBREAK 2 0\n"},
    // fonts, alignments and escapement, an opaque background, a label in
    // its box, a text frame line under line, characters of the IBM PC set,
    // y pointing up
    {"text",
     "charset 1\nsection\nSOSETSECTIONTYPE 6\n" + Header(0, 1000, 1000, 0, 500, 5, "0xFFFFFF") +
         "read\n"
         "SOSETDRAWATTR 256 50 {w:-80 w:0 w:0 w:0 w:700 b:1 b:1 b:0 b:0 b:0 b:0 b:0 b:0x22 t32:\"Arial\"}\n"
         "SOSETDRAWATTR 262 4 {d:0x000000FF}\n"
         "SODRAWOBJECT 786 12 {w:500 w:900 w:6 w:4 x:43616665}\n"
         "SOSETDRAWATTR 263 2 {w:2}\nSOSETDRAWATTR 264 4 {d:0x0000FFFF}\n"
         "SODRAWOBJECT 786 12 {w:500 w:800 w:26 w:4 x:63616682}\nSOSETDRAWATTR 263 2 {w:1}\n"
         "SOSETDRAWATTR 256 50 {w:60 w:0 w:450 w:0 w:400 b:0 b:0 b:1 b:0 b:0 b:0 b:0 b:0x12 t32:\"Times New Roman\"}\n"
         "SOSETDRAWATTR 260 2 {w:10}\n"
         "SODRAWOBJECT 791 4 {w:100 w:600}\nSODRAWOBJECT 794 7 {w:8 w:3 x:3C263E}\n"
         "SOSETDRAWATTR 260 2 {w:0}\n"
         "SODRAWOBJECT 801 21 {w:600 w:700 w:900 w:500 w:900 w:0 w:30 w:5 x:4C6162656C}\n"
         "SODRAWOBJECT 804 18 {w:100 w:400 w:900 w:0 w:0 w:0 w:0 w:0 w:0}\n"
         "SOSETDRAWATTR 269 2 {w:3}\n"
         "SOSETDRAWATTR 256 50 {w:-60 w:0 w:0 w:0 w:400 b:0 b:0 b:0 b:0 b:0 b:0 b:0 b:0x31 t32:\"Courier\"}\n"
         "SODRAWOBJECT 806 7 {w:5 x:4669727374}\nSODRAWOBJECT 807 0 null\n"
         "SODRAWOBJECT 806 6 {w:4 x:7365636F}\n"
         "SOSETDRAWATTR 256 50 {w:-100 w:0 w:0 w:0 w:700 b:0 b:0 b:0 b:0 b:0 b:0 b:0 b:0x22 t32:\"Arial\"}\n"
         "SODRAWOBJECT 806 4 {w:2 x:6E64}\nSODRAWOBJECT 807 0 null\nSODRAWOBJECT 805 0 null\n"
         "SOBREAK 2 0\n"},
    // relative coordinates, open and closed polylines and Beziers, the
    // other pen styles and hatches, nearest palette colours, paragraph
    // words of a text frame (not drawn)
    {"modes",
     "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 800, 600, 400, 2, "0xFFFFFF") + kPalette +
         "read\n"
         "SOSETDRAWATTR 257 10 {w:2 w:6 w:6 d:0x020000F0}\nSODRAWOBJECT 773 8 {w:20 w:20 w:780 w:20}\n"
         "SOSETDRAWATTR 257 10 {w:3 w:6 w:6 d:0x02F00000}\nSODRAWOBJECT 773 8 {w:20 w:50 w:780 w:50}\n"
         "SOSETDRAWATTR 257 10 {w:4 w:6 w:6 d:0x00000000}\nSODRAWOBJECT 773 8 {w:20 w:80 w:780 w:80}\n"
         "SOSETDRAWATTR 257 10 {w:6 w:6 w:6 d:0x00808080}\nSODRAWOBJECT 773 8 {w:20 w:110 w:780 w:110}\n"
         "SOSETDRAWATTR 267 2 {w:1}\n"
         "SODRAWOBJECT 791 4 {w:20 w:150}\nSODRAWOBJECT 792 4 {w:100 w:0}\nSODRAWOBJECT 792 4 {w:0 w:50}\n"
         "SODRAWOBJECT 793 4 {w:60 w:40}\n"
         "SOSETDRAWATTR 267 2 {w:0}\n"
         "SODRAWOBJECT 775 4 {w:1 w:4}\nSODRAWOBJECT 787 16 {w:250 w:150 w:300 w:250 w:350 w:150 w:400 w:250}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x000000FF w:0}\n"
         "SODRAWOBJECT 775 4 {w:4 w:7}\n"
         "SODRAWOBJECT 787 28 {w:450 w:200 w:450 w:120 w:600 w:120 w:600 w:200 w:600 w:280 w:450 w:280 w:450 w:200}\n"
         "SODRAWOBJECT 776 0 null\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x00000000 w:1}\nSODRAWOBJECT 777 8 {w:20 w:350 w:200 w:550}\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x00000000 w:3}\nSODRAWOBJECT 777 8 {w:220 w:350 w:400 w:550}\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x00000000 w:5}\nSODRAWOBJECT 777 8 {w:420 w:350 w:600 w:550}\n"
         "SOSETDRAWATTR 258 8 {w:2 d:0x00000000 w:9}\nSODRAWOBJECT 777 8 {w:620 w:350 w:780 w:550}\n"
         "SODRAWOBJECT 804 18 {w:620 w:150 w:780 w:300 w:0 w:0 w:0 w:0 w:0}\n"
         "SOSETDRAWATTR 268 6 {w:10 w:0 w:20}\nSOSETDRAWATTR 270 4 {w:0 w:40}\n"
         "SODRAWOBJECT 806 6 {w:4 x:54657874}\nSODRAWOBJECT 805 0 null\n"
         "SOBREAK 2 0\n"},
};

TEST(SvgSink, EachDrawingIsItsExpectedFileAndRenders) {
  // Only the presence of the variable counts, so SF_UPDATE_SVG=0 also rewrites the files.
  const bool update = std::getenv("SF_UPDATE_SVG") != nullptr;
  // The process id in the name keeps test processes running at the same time out of each other's
  // scratch files.
  const fs::path scratch = fs::temp_directory_path() / ("svg_test_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  for (const Case& c : kCases) {
    const Played p = Play(c.script);
    EXPECT_TRUE(p.faults.empty()) << c.name << ": " << (p.faults.empty() ? "" : p.faults[0]);
    // An ASSERT here, because the next line indexes the first drawing.
    ASSERT_EQ(p.drawings.size(), 1u) << c.name;
    const std::string& svg = p.drawings[0].svg;
    const fs::path expected = kExpected / (std::string(c.name) + ".svg");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back below. In update mode the comparison therefore checks only that the
    // write succeeded.
    if (update) std::ofstream(expected, std::ios::binary) << svg;
    EXPECT_EQ(svg, Slurp(expected)) << c.name;
    const fs::path file = scratch / (std::string(c.name) + ".svg");
    // Written afresh even though the expected file may hold the same bytes, so the tools judge
    // what this run produced. Again the temporary stream closes before xmllint opens the file.
    std::ofstream(file, std::ios::binary) << svg;
    EXPECT_EQ(Shell("xmllint --noout " + file.string()), 0) << c.name;
    EXPECT_EQ(Shell("rsvg-convert -w 200 -o " + (scratch / "out.png").string() + " " + file.string()), 0) << c.name;
  }
  fs::remove_all(scratch);
}

// The first section is a bitmap and yields no drawing, yet it takes number 001. The list therefore
// has one element, at index 0, whose name is 002: a drawing's index in the list is not its section
// number.
TEST(SvgSink, SectionsAreNumberedAcrossBitmapsAndDrawings) {
  const Played p = Play(
      "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:0x44 w:8 w:1 w:8 w:1 w:1 w:1 w:72 w:72}\nread\n"
      "SOEMITSCANLINES {x:00}\nSOBREAK 8 0\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 10, 10, 72, 0, "0xFFFFFF") + "read\nSOBREAK 2 0\n");
  ASSERT_EQ(p.drawings.size(), 1u);
  EXPECT_EQ(p.drawings[0].Name(), "002");
}

}  // namespace

namespace {

// The braces zero every field, so a test sets just what it needs. Centres default to 0, and a
// denominator left alone is 0, which the zero-denominator case relies on.
SoTransformEntry Entry(uint16_t kind) {
  SoTransformEntry e{};
  e.kind = kind;
  return e;
}

// The point (x, y) goes in and (toX, toY) is expected out. The yUp flag matters to rotation, whose
// direction on the page must stay the same whichever way y points.
struct Mapping {
  const char* what;
  std::vector<SoTransformEntry> entries;
  bool yUp;
  double x, y, toX, toY;
};

// The entries are built once and combined into lists below, so a change to one, such as scale or
// move, alters the expected points of each row that uses it.
std::vector<Mapping> Mappings() {
  SoTransformEntry rotate = Entry(SO_XFORM_ROTATE);
  rotate.centerX = 100;
  rotate.centerY = 100;
  // Angles are in tenths of a degree, so 900 is a quarter turn. The point (200, 100) lies 100 to
  // the right of the centre and ends 100 above it: y = 0 when y points down, y = 200 when it
  // points up.
  rotate.angle = 900;
  SoTransformEntry scale = Entry(SO_XFORM_SCALEX | SO_XFORM_SCALEY);
  scale.scaleXNum = 2;
  scale.scaleXDenom = 1;
  scale.scaleYNum = 2;
  scale.scaleYDenom = 1;
  // With scale it shows that order matters. In {scale, move} the point (5, 5) is moved to (15, 0)
  // and then doubled to (30, 0); in {move, scale} it is doubled to (10, 10) and then moved to (20,
  // 5).
  SoTransformEntry move = Entry(SO_XFORM_OFFSETX | SO_XFORM_OFFSETY);
  move.offsetX = 10;
  move.offsetY = -5;
  // Adds half of y to x: (0, 10) becomes (5, 10).
  SoTransformEntry shearX = Entry(SO_XFORM_SHEARX);
  shearX.shearX = 1;
  shearX.shearXDenom = 2;
  // The shear is measured from the centre: x = 12 is 2 past 10, so y changes by 2 * -3 and goes
  // from 1 to -5.
  SoTransformEntry shearY = Entry(SO_XFORM_SHEARY);
  shearY.shearY = -3;
  shearY.shearYDenom = 1;
  shearY.centerX = 10;
  // Numerators are set while the denominators stay 0 from Entry. Each such part must be left out
  // rather than divided by 0, so (3, 4) comes back unchanged.
  SoTransformEntry zero = Entry(SO_XFORM_SCALEX | SO_XFORM_SHEARX | SO_XFORM_SHEARY);
  zero.scaleXNum = 5;
  zero.shearX = 7;
  zero.shearY = 7;
  // Reset and offset share one entry, which shows that reset discards the earlier entries but not
  // the entry's own offset: (5, 5) becomes (6, 5), with no doubling.
  SoTransformEntry reset = Entry(SO_XFORM_RESET | SO_XFORM_OFFSETX);
  reset.offsetX = 1;
  SoTransformEntry offsetXOnly = Entry(SO_XFORM_OFFSETX);
  offsetXOnly.offsetX = 3;
  offsetXOnly.offsetY = 99;  // its bit is not set
  return {
      // a quarter turn counter-clockwise on the page about (100, 100)
      {"rotation, y down", {rotate}, false, 200, 100, 100, 0},
      {"rotation, y up", {rotate}, true, 200, 100, 100, 200},
      // the last entry acts first: moved, then scaled
      {"scale then move", {scale, move}, false, 5, 5, 30, 0},
      {"move then scale", {move, scale}, false, 5, 5, 20, 5},
      {"shear x by 1/2", {shearX}, false, 0, 10, 5, 10},
      {"shear y by -3 about x 10", {shearY}, false, 12, 1, 12, -5},
      {"zero denominators drop scale and shear", {zero}, false, 3, 4, 3, 4},
      {"reset drops the entries before it", {scale, reset}, false, 5, 5, 6, 5},
      {"translation across only", {offsetXOnly}, false, 1, 1, 4, 1},
      {"no entries", {}, false, 7, 8, 7, 8},
  };
}

TEST(SvgTransform, EntriesMapPoints) {
  for (const Mapping& m : Mappings()) {
    double x = 0, y = 0;
    ListTransform(m.entries, m.yUp).Apply(m.x, m.y, x, y);
    // The tolerance allows for floating-point rounding; the text of the row is printed because the
    // loop gives no other hint of which mapping failed.
    EXPECT_NEAR(x, m.toX, 1e-9) << m.what;
    EXPECT_NEAR(y, m.toY, 1e-9) << m.what;
  }
}

}  // namespace

namespace {

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Paints of one path are bounded, so a run of 2-byte paint calls cannot
// copy a long path without end; a new path may be painted again.
TEST(SvgSink, RepaintsOfOnePathAreBounded) {
  std::string script = "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 100, 100, 100, 1, "0xFFFFFF") +
                       "read\nSODRAWOBJECT 778 12 {w:12 w:0 w:0 w:100 w:100 w:0}\n"
                       "SODRAWOBJECT 777 8 {w:0 w:0 w:50 w:50}\nSODRAWOBJECT 779 0 null\n";
  // Forty paints of the same path, well past the limit, so the count below shows the limit itself
  // and not the number of calls.
  for (int i = 0; i < 40; ++i) script += "SODRAWOBJECT 781 2 {w:3}\n";
  script += "SODRAWOBJECT 777 8 {w:1 w:1 w:2 w:2}\nSODRAWOBJECT 781 2 {w:3}\nSOBREAK 2 0\n";
  const Played p = Play(script);
  ASSERT_EQ(p.drawings.size(), 1u);
  // Of the forty paints, eight copies are expected. The shape at (1, 1) that follows must still
  // appear twice, which shows that the limit starts afresh with a new path and does not silence
  // the rest of the drawing.
  EXPECT_EQ(Count(p.drawings[0].svg, "<path d=\"M0,0"), 8u);
  EXPECT_EQ(Count(p.drawings[0].svg, "<path d=\"M1,1"), 2u);
}

}  // namespace

namespace {

// The calls of a drawing handed to the sink as the host would, for places
// noted and returned to.
struct Feed {
  SvgSink sink;
  // Keeps the bytes of every call for as long as the feed lives, so a call may refer to them
  // without owning them. When the outer vector grows it moves the inner ones, whose bytes stay
  // where they were.
  std::vector<std::vector<uint8_t>> kept;

  // The bytes are stored first and then attached to the call from their stored place, not from the
  // parameter, which ends with this function. The record flag chooses the field: the section
  // header travels as a record, everything else as data.
  void Send(uint16_t id, std::vector<int64_t> args, std::vector<uint8_t> bytes, bool record = false) {
    kept.push_back(std::move(bytes));
    Call call;
    call.id = id;
    for (int64_t a : args) call.Push(a);
    (record ? call.record : call.data) = kept.back();
    sink.OnCall(call);
  }
  // Sends the same header that the free function of this name writes for (0, 0, 100, 100) at 100
  // per inch with flags 1, but as the raw bytes of the structure.
  void Header() {
    SoVectorHeader h{20, 0, 0, 100, 100, 100, 100, 1, 0xFFFFFF};
    const auto* p = reinterpret_cast<const uint8_t*>(&h);
    Send(SO_DEFINEVECTOR, {}, {p, p + sizeof h}, true);
  }
  // A square of side 10 at the top edge. Its path starts with "Mx,0", so tests can tell from the
  // SVG text which squares were drawn. The cast is needed because x + 10 is an int, which braces
  // would refuse to narrow.
  void Rect(int16_t x) {
    const SoRect r{x, 0, static_cast<int16_t>(x + 10), 10};
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    Send(SO_DRAWOBJECT, {SO_OBJ_RECTANGLE, 8}, {p, p + sizeof r});
  }
  void Break(int64_t code) { Send(SO_BREAK, {code, 0}, {}); }
};

// A section already written, announced and drawn again after a return to a
// place inside it, changes nothing; the next section is drawn as usual.
TEST(SvgSink, ASectionReachedAgainByAReturnChangesNothing) {
  Feed f;
  f.Header();
  // Noted after the header, so the place lies inside the first section, which is complete by the
  // time of the return.
  const auto place = f.sink.NotePlace();
  f.Rect(1);
  f.Break(SO_BREAK_SECTION);
  f.sink.ReturnedTo({place});
  f.Header();
  // Uses 50 where the first pass used 1, so any trace of the repeated section would be visible as
  // "M50,0" in either drawing.
  f.Rect(50);
  f.Break(SO_BREAK_SECTION);
  f.Header();
  f.Rect(2);
  f.Break(SO_BREAK_EOF);
  // Finish is not called: the end-of-file break alone must have completed the second drawing.
  const auto& drawings = f.sink.drawings();
  ASSERT_EQ(drawings.size(), 2u);
  EXPECT_EQ(drawings[0].Name(), "001");
  EXPECT_EQ(drawings[1].Name(), "002");
  EXPECT_NE(drawings[0].svg.find("M1,0"), std::string::npos);
  EXPECT_EQ(drawings[0].svg.find("M50,0"), std::string::npos);
  EXPECT_NE(drawings[1].svg.find("M2,0"), std::string::npos);
  EXPECT_EQ(drawings[1].svg.find("M50,0"), std::string::npos);
}

}  // namespace

namespace {

// Two drawings read with a stop at every break; after the end, the
// document returns to the place of one stop and reads on to the end again.
// Whichever stop it returns to, the drawings are those of a read without a
// return: each once, whole.
TEST(SvgSink, AReturnLeavesEachDrawingAsAReadWithoutOne) {
  // The pen changes between the first and the second stop, so stops differ in attributes as well
  // as in the objects drawn so far.
  const std::string drawing = Header(0, 0, 100, 100, 100, 1, "0xFFFFFF") +
                              "read\nSODRAWOBJECT 777 8 {w:1 w:1 w:5 w:5}\nSOBREAK 10 0\n"
                              "SOSETDRAWATTR 257 10 {w:0 w:2 w:2 d:0x000000FF}\n"
                              "SODRAWOBJECT 777 8 {w:10 w:10 w:20 w:20}\nSOBREAK 10 0\n"
                              "SODRAWOBJECT 771 8 {w:30 w:30 w:60 w:60}\nSOBREAK 10 0\n";
  // The second section has one more object than the first, so the two drawings differ and a mix-up
  // between them cannot pass.
  const std::string script = "section\nSOSETSECTIONTYPE 6\n" + drawing + "SOBREAK 3 0\nsection\nSOSETSECTIONTYPE 6\n" +
                             drawing + "SODRAWOBJECT 773 8 {w:0 w:0 w:99 w:99}\nSOBREAK 2 0\n";
  const std::vector<SectionDrawing> plain = Play(script).drawings;
  ASSERT_EQ(plain.size(), 2u);
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  // Each round starts over with a new file, sink and document, so one return cannot influence the
  // next; only the loaded plug-in is shared.
  for (int at = 1; at <= 6; ++at) {
    MemoryFile file(Bytes(script));
    SvgSink sink;
    Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(4999, "")) << doc.message();
    std::optional<Bookmark> mark;
    int stops = 0;
    StepResult r = StepResult::Stopped;
    while (r != StepResult::Ended && r != StepResult::Failed) {
      r = doc.Step();
      // The counter rises only on a stop, because && evaluates its right side only then. The mark
      // is taken while the document stands at stop number at, but it is used only after the end
      // has been reached.
      if (r == StepResult::Stopped && ++stops == at) mark = doc.Mark();
    }
    ASSERT_EQ(r, StepResult::Ended) << at;
    // Fails when the script gave fewer stops than at, which would otherwise leave nothing to
    // return to.
    ASSERT_TRUE(mark) << at;
    ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
    EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << at;
    doc.Close();
    sink.Finish();
    ASSERT_EQ(sink.drawings().size(), 2u) << "return to stop " << at;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(sink.drawings()[i].Name(), plain[i].Name()) << at;
      EXPECT_EQ(sink.drawings()[i].svg, plain[i].svg) << "return to stop " << at;
    }
  }
}

// A return to a stop inside the drawing in progress: the drawing goes on
// from that place, its objects after it drawn once.
TEST(SvgSink, AReturnInsideTheDrawingInProgressDrawsItsObjectsOnce) {
  const std::string script = "section\nSOSETSECTIONTYPE 6\n" + Header(0, 0, 100, 100, 100, 1, "0xFFFFFF") +
                             "read\nSODRAWOBJECT 777 8 {w:1 w:1 w:5 w:5}\nSOBREAK 10 0\n"
                             "SOSETDRAWATTR 258 8 {w:0 d:0x000000FF w:0}\n"
                             "SODRAWOBJECT 777 8 {w:10 w:10 w:20 w:20}\nSOBREAK 10 0\n"
                             "SODRAWOBJECT 771 8 {w:30 w:30 w:60 w:60}\nSOBREAK 10 0\nSOBREAK 2 0\n";
  const std::vector<SectionDrawing> plain = Play(script).drawings;
  ASSERT_EQ(plain.size(), 1u);
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(script));
  SvgSink sink;
  Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.Step(), StepResult::Stopped);
  const auto mark = doc.Mark();
  ASSERT_TRUE(mark);
  // This step draws the square at (10, 10) before the return. Reading on from the mark sends it a
  // second time, so the drawing must have been cut back to the first stop for it to appear once.
  EXPECT_EQ(doc.Step(), StepResult::Stopped);
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended);
  doc.Close();
  sink.Finish();
  ASSERT_EQ(sink.drawings().size(), 1u);
  // Comparing the whole text also checks the attributes: the new brush must apply to the objects
  // after the mark and not to the first square.
  EXPECT_EQ(sink.drawings()[0].svg, plain[0].svg);
}

}  // namespace

namespace {

// A place noted after another is no longer in the drawing once a return to
// the earlier one cut it back and other output followed: a return to it
// leaves the drawing as it is, whole (a fuzz finding: the clip bracket
// open at the later place was closed in a drawing that never opened it).
TEST(SvgSink, AReturnPastAnEarlierReturnsCutLeavesTheDrawingWhole) {
  Feed f;
  f.Header();
  f.Rect(1);
  const auto early = f.sink.NotePlace();
  f.Rect(2);
  // The bytes 1, 0 are the word 1 in little-endian order and switch the clip on, so the place
  // noted next has a group open that the earlier place does not.
  f.Send(SO_SETDRAWATTR, {SO_DRAWATTR_CLIP, 2}, {1, 0});
  const auto late = f.sink.NotePlace();
  f.sink.ReturnedTo({early});
  // Puts other output where the square at 2 and the clip stood before the cut, so the later place
  // no longer describes this drawing.
  for (int16_t x = 3; x < 9; ++x) f.Rect(x);
  f.sink.ReturnedTo({late});
  f.Rect(40);
  f.Break(SO_BREAK_EOF);
  ASSERT_EQ(f.sink.drawings().size(), 1u);
  const std::string& svg = f.sink.drawings()[0].svg;
  // Opening and closing group tags must balance; closing the clip group of the stale place would
  // add one "</g>" too many. The last square before the second return, at 8, must survive it, and
  // the one at 40 must still be added.
  EXPECT_EQ(Count(svg, "<g "), Count(svg, "</g>")) << svg;
  EXPECT_NE(svg.find("M8,0"), std::string::npos);
  EXPECT_NE(svg.find("M40,0"), std::string::npos);
}

}  // namespace
