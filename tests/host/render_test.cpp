// The readable rendering of every kind of section, through the scripted
// plug-in.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <utility>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/render.hpp"
#include "sf/host/table_convert.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"

using namespace sf::host;

namespace {

std::string Render(const std::string& script, BreakPolicy policy = BreakPolicy::Sections()) {
  std::string error;
  auto plugin = Plugin::Load(std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", &error);
  EXPECT_NE(plugin, nullptr) << error;
  MemoryFile file(std::vector<uint8_t>(script.begin(), script.end()));
  Renderer renderer;
  Document doc(plugin, file);
  doc.AddSink(&renderer);
  doc.SetPolicy(policy);
  EXPECT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  renderer.Finish();
  return renderer.text();
}

struct Case {
  const char* what;
  const char* script;
  const char* text;
};

const Case kCases[] = {
    {"text with specials and a page break",
     "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x41\nSOEMITSPECIAL 1 1\nSOEMITCHAR 0xE9\n"
     "SOEMITSPECIAL 6 1\nSOEMITSPECIAL 3 1\nSOEMITSPECIAL 5 1\nSOEMITSPECIAL 4 1\nSOBREAK 1 0\n"
     "SOEMITCLASSCHAR 0x78 7\nSOEMITCLASSCHAR 0x79 3\nSOBREAK 2 0\n",
     "A\t\xC3\xA9\xC2\xA0\n\f\ny\n"},
    {"Macintosh characters", "charset 2\nsection\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x8E\nSOBREAK 2 0\n",
     "\xC3\xA9\n"},
    {"EBCDIC characters", "charset 4\nsection\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0xC1\nSOEMITCHAR 0x81\nSOBREAK 2 0\n",
     "Aa\n"},
    {"EBCDIC symbol-set characters are not shown as letters",
     "charset 4\nsection\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0xC1\nSOEMITCHAR 0x161\nSOEMITCHAR 0x1C1\n"
     "SOEMITCHAR 0x81\nSOBREAK 2 0\n",
     "A\xEF\xBF\xBD\xEF\xBF\xBD" "a\n"},
    {"a header inside a paragraph",
     "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x61\nSOBREAK 6 0\nSOSETSUBDOCTYPE 1 3\n"
     "SOEMITCHAR 0x48\nSOBREAK 1 0\nSOBREAK 7 0\nSOEMITCHAR 0x62\nSOBREAK 2 0\n",
     "[header]\nH\n[end of header]\nab\n"},
    {"a document property",
     "section\nSOSETSECTIONTYPE 0\nread\nSOBEGINDOCPROPERTY 1 0 -1 {w:6 w:0}\nSOEMITCHAR 0x54\n"
     "SOENDDOCPROPERTY 1 0 -1\nSOEMITCHAR 0x78\nSOBREAK 2 0\n",
     "[Title: T]\nx\n"},
    {"a table of two cells",
     "section\nSOSETSECTIONTYPE 0\nread\nSOBEGINTABLE\nSOEMITCHAR 0x31\nSOBREAK 20 0\nSOEMITCHAR 0x32\n"
     "SOBREAK 20 0\nSODEFINEROW 0 0 1 108 1 2\nSOBREAK 19 0\nSOENDTABLE\nSOEMITCHAR 0x7A\nSOBREAK 2 0\n",
     "1\t2\nz\n"},
    {"a sheet in row order",
     "section\nSOSETSECTIONTYPE 1\nSOSETSECTIONNAME \"S1\"\nSOBEGINCOLUMNS\nSODEFINECOLUMN {w:46 d:9 t40:\"A\"}\n"
     "SODEFINECOLUMN {w:46 d:9 t40:\"B\"}\nSOENDCOLUMNS\nread\nSOGETCOLUMNRANGE 1 {w:0 w:0}\n"
     "SOEMITCELL {w:26 w:4 w:0 d:0 w:0 w:0 w:0 g:2.5}\nSOBREAK 4 0\n"
     "SOEMITCELLTEXT {w:6 w:0 w:0} 2 \"hi\" 1\nSOEMITCELLTEXTMORE 1 \"!\" 0\nSOBREAK 4 0\n"
     "SOEMITCELL {w:26 w:9}\nSOBREAK 4 0\nSOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:-3}\nSOBREAK 2 0\n",
     "== S1 ==\nA\tB\n2.5\thi!\n\t-3\n"},
    {"a sheet in column order",
     "section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\nSODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSODEFINECOLUMN {w:46 d:9 t40:\"B\"}\n"
     "SOENDCOLUMNS\nSOSETSHEETINFO {d:16 d:0 d:2 d:1}\nread\nSOGETCOLUMNRANGE 1 {w:0 w:0}\n"
     "SOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:1}\nSOBREAK 4 0\nSOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:2}\nSOBREAK 4 0\n"
     "SOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:3}\nSOBREAK 4 0\nSOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:4}\nSOBREAK 2 0\n",
     "A\tB\n1\t3\n2\t4\n"},
    {"a database",
     "section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\nSODEFINEFIELD {w:58 d:8 t40:\"NAME\" w:11 w:0 d:0 w:20 w:0}\n"
     "SODEFINEFIELD {w:58 d:8 t40:\"MEMO\" w:12}\nSODEFINEFIELD {w:58 d:8 t40:\"N\" w:4}\nSOENDFIELDS\nread\n"
     "SOEMITFIELD \"Ann\"\nSOEMITFIELDTEXT \"long \" 5 1\nSOEMITFIELDTEXTMORE \"text\" 4 0\nSOEMITFIELD {g:7}\nSOBREAK 5 0\n"
     "SOEMITFIELD null\nSOEMITFIELDTEXT null 0 0\nSOEMITFIELD null\nSOBREAK 2 0\n",
     "NAME\tMEMO\tN\nAnn\tlong text\t7\n\t\t\n"},
    {"an archive",
     "section\nSOSETSECTIONTYPE 5\nSOSETSECTIONNAME \"Archive Section\"\nSOBEGINARCHIVEINFO\nSOENDARCHIVEINFO\nread\n"
     "SOEMITARCHIVEFIELD 1 12 \"a.txt\"\nSOEMITARCHIVEFIELD 4 12 \"dir\"\nSOEMITARCHIVEFIELD 5 2 {w:5}\n"
     "SOEMITARCHIVEFIELD 9 4 {d:1000}\nSOEMITARCHIVEFIELD 10 3 \"400\"\nSOEMITARCHIVEFIELD 7 2 {w:0x5A21}\n"
     "SOEMITARCHIVEFIELD 8 2 {w:0x6000}\nSOEMITARCHIVEFIELD 13 5 \"1234\"\nSOEMITARCHIVEFIELD 15 4 \"TFFT\"\n"
     "SOBREAK 9 0\nSOEMITARCHIVEFIELD 1 1 \"b\"\nSOEMITARCHIVEFIELD 6 4 \"note\"\nSOEMITARCHIVEFIELD 5 2 {w:9}\n"
     "SOBREAK 9 0\nSOBREAK 2 0\n",
     "== Archive Section ==\n0\tdir/a.txt\t1000\t400\tdeflated\t2025-01-01 12:00:00\t1234\tTFFT\n"
     "1\tb\t\t\tmethod 9\t \t\t\tnote\n"},
    {"a bitmap and a drawing",
     "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:4 w:8 w:2 w:8 w:1 w:1 w:1}\nread\nSOEMITSCANLINES {x:FF}\n"
     "SOBREAK 8 0\nSOEMITSCANLINES {x:00}\nSOBREAK 3 0\n"
     "section\nSOSETSECTIONTYPE 6\nSODEFINEVECTOR {w:20 w:0 w:0 w:100 w:50 w:72 w:72 w:1}\nread\n"
     "SODRAWOBJECT 771 8 {w:0 w:0 w:10 w:10}\nSOBREAK 2 0\n",
     "[bitmap 8 x 2, 1 bits per pixel, 2 bands]\n\n[drawing 0,0 to 100,50 at 72 units per inch, 1 objects]\n"},
};

TEST(Render, EveryKindOfSection) {
  for (const Case& c : kCases) EXPECT_EQ(Render(c.script), c.text) << c.what;
}

// A cell's value as shown, by storage and scale code (bits 4 to 7 of the
// format flags): code 1 means the stored number is 100 times the value;
// codes 2 to 9 (release 3 worksheets' small numbers) multiply it by 5000,
// 500, 0.05, 0.005, 0.0005, 0.00005, 1/16 and 1/64.
TEST(Render, CellValuesFollowTheirScaleCode) {
  struct ValueCase {
    const char* what;
    const char* cell;  // the SoValueCell of SOEMITCELL
    const char* shown;
  };
  const ValueCase cases[] = {
      {"long", "{w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:97}", "97"},
      {"long x100", "{w:26 w:0 w:0 d:0x10 w:0 w:0 w:0 d:97}", "0.97"},
      {"negative long x100", "{w:26 w:0 w:0 d:0x10 w:0 w:0 w:0 d:-250}", "-2.5"},
      {"long x100 with thousands", "{w:26 w:0 w:0 d:0x19 w:0 w:0 w:0 d:123456}", "1234.56"},
      {"double", "{w:26 w:4 w:0 d:0 w:0 w:0 w:0 g:12.5}", "12.5"},
      {"double x100", "{w:26 w:4 w:0 d:0x10 w:0 w:0 w:0 g:12.5}", "0.125"},
      {"float x100", "{w:26 w:2 w:0 d:0x10 w:0 w:0 w:0 f:50}", "0.5"},
      {"other flags leave the value", "{w:26 w:4 w:0 d:0x0F w:0 w:0 w:0 g:7}", "7"},
      {"date flags leave the value", "{w:26 w:4 w:6 d:0x00214100 w:0x688 w:0 w:0 g:35000}", "35000"},
      {"extended", "{w:26 w:6 w:0 d:0 w:0 w:0 w:0 x:00000000000000C0FF3F}", "1.5"},
      {"negative extended", "{w:26 w:6 w:0 d:0 w:0 w:0 w:0 x:CDCCCCCCCCCCCCCCFBBF}", "-0.1"},
      {"extended x100", "{w:26 w:6 w:0 d:0x10 w:0 w:0 w:0 x:00000000000000C0FF3F}", "0.015"},
      {"code 2", "{w:26 w:0 w:0 d:0x20 w:0 w:0 w:0 d:1}", "5000"},
      {"code 3", "{w:26 w:0 w:0 d:0x31 w:0 w:0 w:0 d:3}", "1500"},
      {"code 4", "{w:26 w:0 w:0 d:0x40 w:0 w:0 w:0 d:1}", "0.05"},
      {"code 5", "{w:26 w:0 w:0 d:0x50 w:0 w:0 w:0 d:3}", "0.015"},
      {"code 6", "{w:26 w:0 w:0 d:0x60 w:0 w:0 w:0 d:1}", "0.0005"},
      {"code 7", "{w:26 w:0 w:0 d:0x70 w:0 w:0 w:0 d:-1}", "-5e-05"},
      {"code 8", "{w:26 w:0 w:0 d:0x80 w:0 w:0 w:0 d:3}", "0.1875"},
      {"code 9", "{w:26 w:0 w:0 d:0x90 w:0 w:0 w:0 d:1}", "0.015625"},
      {"codes 10 to 15 are none", "{w:26 w:0 w:0 d:0xA0 w:0 w:0 w:0 d:7}", "7"},
  };
  for (const ValueCase& c : cases) {
    const std::string script = std::string("section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\n") +
                               "SODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSOENDCOLUMNS\nread\n" +
                               "SOGETCOLUMNRANGE 1 {w:0 w:0}\nSOEMITCELL " + c.cell + "\nSOBREAK 2 0\n";
    EXPECT_EQ(Render(script), std::string("A\n") + c.shown + "\n") << c.what;
  }
}

// A packed decimal cell (SO_STORAGE_DECIMAL): byte 0 is the sign (bit 7)
// and 70 minus the leading zero digits of a 16-digit magnitude, that is 54
// plus its number of digits; bytes 1 to 7 its first 14 digits, high nibble
// first. The decimals word places the point, except for dates and times,
// where it is their order word.
TEST(Render, PackedDecimalCells) {
  struct DecimalCase {
    const char* what;
    const char* format;  // display, flags and decimals of the cell
    const char* bytes;
    const char* shown;
  };
  const DecimalCase cases[] = {
      {"four digits, two places", "w:1 d:8 w:2", "3A1234", "12.34"},
      {"four digits, no places", "w:0 d:0 w:0", "3A1234", "1234"},
      {"negative", "w:1 d:8 w:2", "BA1234", "-12.34"},
      {"one digit", "w:0 d:0 w:0", "3750", "5"},
      {"fourteen digits", "w:4 d:0 w:4", "4412345678901234", "1234567890.1234"},
      {"sixteen digits: the last two are not stored", "w:0 d:0 w:0", "4612345678901234", "1.2345678901234e+15"},
      {"more places than digits", "w:4 d:0 w:5", "3912", "0.0012"},
      {"no digits", "w:0 d:0 w:2", "36", "0"},
      {"all digits zero", "w:0 d:0 w:0", "3C00", "0"},
      {"negative zero", "w:0 d:0 w:0", "B6", "0"},
      {"a date's order word places nothing", "w:6 d:0x00214100 w:0x688", "3B350000", "35000"},
      {"a time's order word places nothing", "w:7 d:0 w:0x1000", "3A1234", "1234"},
      {"scale code x100", "w:0 d:0x10 w:0", "3A1234", "12.34"},
      {"a nibble above 9", "w:0 d:0 w:0", "3A1A34", "#ERROR"},
  };
  for (const DecimalCase& c : cases) {
    const std::string script = std::string("section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\n") +
                               "SODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSOENDCOLUMNS\nread\n" +
                               "SOGETCOLUMNRANGE 1 {w:0 w:0}\nSOEMITCELL {w:26 w:8 " + c.format + " w:0 w:0 x:" +
                               c.bytes + "}\nSOBREAK 2 0\n";
    EXPECT_EQ(Render(script), std::string("A\n") + c.shown + "\n") << c.what;
  }
}

// A packed decimal field is 10 bytes: after the sign and length byte up to
// 18 digits, written out as they stand, the point placed by the field's
// decimals (a currency display included).
TEST(Render, PackedDecimalFields) {
  struct DecimalCase {
    const char* what;
    const char* format;  // display, flags, decimals
    const char* bytes;
    const char* shown;
  };
  const DecimalCase cases[] = {
      {"1234.50 with two decimals", "w:1 d:8 w:2", "3C123450", "1234.5"},
      {"currency with the point before all digits", "w:1 d:8 w:2", "3805", "0.05"},
      {"zero", "w:1 d:8 w:2", "36", "0"},
      {"negative", "w:1 d:8 w:2", "BC123450", "-1234.5"},
      {"sixteen digits, all kept", "w:1 d:8 w:2", "461234567890123456", "12345678901234.56"},
      {"eighteen digits, to byte 9", "w:0 d:0 w:0", "48123456789012345678", "123456789012345678"},
      {"more digits than stored: zeros", "w:0 d:0 w:0", "4A123456789012345678", "12345678901234567800"},
      {"a nibble above 9 in byte 9", "w:0 d:0 w:0", "4812345678901234567A", "#ERROR"},
      {"a date's order word places nothing", "w:6 d:0x00214100 w:0x688", "3B35", "35000"},
  };
  for (const DecimalCase& c : cases) {
    const std::string script = std::string("section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\n") +
                               "SODEFINEFIELD {w:58 d:15 t40:\"F\" w:8 " + c.format + " w:1}\nSOENDFIELDS\n" +
                               "read\nSOEMITFIELD {x:" + c.bytes + "}\nSOBREAK 5 0\nSOBREAK 2 0\n";
    EXPECT_EQ(Render(script), std::string("F\n") + c.shown + "\n") << c.what;
  }
}

// A field value as its SODEFINEFIELD format shows it: date and date-time
// displays count days from the section's date base (a Julian day number),
// times are hh:mm:ss, booleans TRUE or FALSE, the rest plain numbers.
TEST(Render, FieldValuesFollowTheirFormat) {
  struct FieldCase {
    const char* what;
    const char* format;  // storage, display, flags, order, alignment
    const char* value;   // of SOEMITFIELD
    const char* shown;
  };
  const FieldCase cases[] = {
      {"date: day 1 after the base", "w:0 w:6 d:0x214100 w:0x688 w:0", "{d:1}", "0001-01-01"},
      {"date of a later day", "w:0 w:6 d:0x214100 w:0x688 w:0", "{d:728659}", "1996-01-01"},
      {"date in a leap year", "w:0 w:6 d:0 w:0 w:0", "{d:730179}", "2000-02-29"},
      {"date as a double, its fraction dropped", "w:4 w:6 d:0 w:0 w:0", "{g:730180.75}", "2000-03-01"},
      {"date and time", "w:4 w:5 d:0 w:0 w:0", "{g:730180.75}", "2000-03-01 18:00:00"},
      {"date and time rounded to the next day", "w:4 w:5 d:0 w:0 w:0", "{g:730180.999999999}",
       "2000-03-02 00:00:00"},
      {"date as a long in a date-time field", "w:0 w:5 d:0 w:0 w:0", "{d:730180}", "2000-03-01 00:00:00"},
      {"a date too far off is its number", "w:4 w:6 d:0 w:0 w:0", "{g:1e300}", "1e+300"},
      {"time in seconds", "w:1 w:7 d:0x40000 w:0x1000 w:1", "{d:45296}", "12:34:56"},
      {"time as a fraction of a day", "w:4 w:7 d:0 w:0x1000 w:1", "{g:0.5}", "12:00:00"},
      {"boolean true", "w:0 w:8 d:0 w:0 w:1", "{d:1}", "TRUE"},
      {"boolean false", "w:1 w:8 d:0 w:0 w:1", "{d:0}", "FALSE"},
      {"fixed with thousands stays plain", "w:4 w:4 d:8 w:2 w:1", "{g:1234.5}", "1234.5"},
      {"general long", "w:0 w:0 d:0 w:2 w:1", "{d:-7}", "-7"},
      // 10-byte extended reals, low byte first (exponent word last)
      {"extended date", "w:6 w:6 d:0x214100 w:0x688 w:0", "{x:0000000000000080FF3F}", "0001-01-01"},
      {"extended date in a leap year", "w:6 w:6 d:0 w:0 w:0", "{x:00000000003044B21240}", "2000-02-29"},
      {"extended date and time", "w:6 w:5 d:0 w:0 w:0", "{x:00000000004C44B21240}", "2000-03-01 18:00:00"},
      {"extended time as a fraction of a day", "w:6 w:7 d:0xA0000 w:0x1000 w:1", "{x:0000000000000080FE3F}",
       "12:00:00"},
      {"extended number", "w:6 w:0 d:0 w:0 w:1", "{x:000000000000509A0940}", "1234.5"},
      {"extended infinity in a date field is its number", "w:6 w:6 d:0 w:0 w:0", "{x:0000000000000080FF7F}", "inf"},
  };
  for (const FieldCase& c : cases) {
    const std::string script = std::string("section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\n") +
                               "SODEFINEFIELD {w:58 d:8 t40:\"F\" " + c.format + "}\nSOENDFIELDS\n" +
                               "SOSETDATEBASE 1721425 0\nread\nSOEMITFIELD " + c.value +
                               "\nSOBREAK 5 0\nSOBREAK 2 0\n";
    EXPECT_EQ(Render(script), std::string("F\n") + c.shown + "\n") << c.what;
  }
}

// A plug-in that is stopped inside a sub-document sends its kind again at
// the next read's start, as it sends its other state: the script sends it
// after every break inside the notes, so a straight read and a read stopped
// anywhere see the same calls. The label is printed once per sub-document,
// again only when the kind changes.
TEST(Render, ASubdocumentGoingOnOverStopsIsLabelledOnce) {
  const std::string script =
      "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x61\nSOBREAK 6 0\nSOSETSUBDOCTYPE 4 0\n"
      "SOEMITCHAR 0x4E\nSOBREAK 1 0\nSOSETSUBDOCTYPE 4 0\nSOEMITCHAR 0x4F\nSOBREAK 1 0\n"
      "SOSETSUBDOCTYPE 4 0\nSOBREAK 7 0\nSOEMITCHAR 0x62\nSOBREAK 1 0\nSOBREAK 6 0\n"
      "SOSETSUBDOCTYPE 1 0\nSOEMITCHAR 0x48\nSOBREAK 1 0\nSOSETSUBDOCTYPE 1 0\nSOSETSUBDOCTYPE 2 0\n"
      "SOEMITCHAR 0x46\nSOBREAK 7 0\nSOBREAK 2 0\n";
  const std::string text = "[note]\nN\nO\n[end of note]\nab\n[header]\nH\n[footer]\nF\n[end of footer]\n";
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every(), BreakPolicy::EveryNth(2),
                                   BreakPolicy::EveryNth(3)}) {
    EXPECT_EQ(Render(script, policy), text) << static_cast<int>(policy.kind) << " " << policy.n;
  }
}

TEST(Render, BytesACharacterSetLacksBecomeReplacements) {
  CharsetConverter ansi(CHARSET_ANSI);
  std::string out;
  ansi.Append("a\x81z", out);
  EXPECT_EQ(out, "a\xEF\xBF\xBDz");
  CharsetConverter wide(CHARSET_UNICODE);
  out.clear();
  wide.Append(std::string("\x00\xD8" "A\0", 4), out);  // a lone high surrogate
  EXPECT_EQ(out.substr(out.size() - 1), "A");
}

// The single-byte sets convert through tables; iconv is what they must
// agree with, byte for byte (U+FFFD where iconv has no character).
TEST(Render, SingleByteTablesAgreeWithIconv) {
  for (const uint16_t set : {CHARSET_PC, CHARSET_MAC, CHARSET_ANSI, CHARSET_EBCDIC}) {
    const char* name = CharsetConverter::NameOf(set);
    iconv_t cd = ::iconv_open("UTF-8", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    CharsetConverter converter(set);
    ASSERT_TRUE(converter.singleByte()) << name;
    for (unsigned b = 0; b < 256; ++b) {
      char in[1] = {static_cast<char>(b)};
      char* inAt = in;
      size_t inLeft = 1;
      char buffer[8];
      char* outAt = buffer;
      size_t outLeft = sizeof buffer;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const size_t r = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
      const std::string expected = r == static_cast<size_t>(-1)
                                       ? std::string("\xEF\xBF\xBD")
                                       : std::string(buffer, static_cast<size_t>(outAt - buffer));
      std::string got;
      converter.Append(std::string_view(in, 1), got);
      EXPECT_EQ(got, expected) << name << " byte " << b;
      std::string units;
      const uint16_t unit = static_cast<uint16_t>(b);
      converter.AppendUnits(std::span<const uint16_t>(&unit, 1), units);
      EXPECT_EQ(units, expected) << name << " byte " << b;
    }
    ::iconv_close(cd);
  }
}

// Runs of every length up to past the stack room, mostly ASCII with other
// bytes at varying places: a run converts as its units one by one do, and
// the byte-unit form stops at a unit above 0xFF.
// With wide vectors (where the processor has them) and without: each run
// length past the vectors' blocks, units of both halves and above 0xFF
// (whose low byte is converted).
TEST(Render, RunsConvertAsTheirUnitsOneByOne) {
  for (const bool wide : {true, false}) {
  convert::AllowWideVectors(wide);
  for (const uint16_t set : {CHARSET_PC, CHARSET_MAC, CHARSET_ANSI, CHARSET_EBCDIC}) {
    CharsetConverter converter(set);
    for (size_t length = 0; length <= 300; length += (length < 140 ? 1 : 37)) {
      std::vector<uint16_t> units(length);
      std::string expected;
      for (size_t i = 0; i < length; ++i) {
        units[i] = static_cast<uint16_t>((i * 7 + length) % 11 == 0 ? 0x80 + (i * 13) % 128 : 0x20 + (i * 5) % 95);
        if ((i * 5 + length) % 29 == 0) units[i] = static_cast<uint16_t>(0x100 * (1 + i % 3) + units[i]);
        converter.AppendUnit(units[i], expected);
      }
      std::string got = "x";
      converter.AppendUnits(units, got);
      EXPECT_EQ(got, "x" + expected) << set << " length " << length;
      if (length == 0) continue;
      for (uint16_t& unit : units) unit &= 0xFF;
      const size_t above = length * 2 / 3;
      units[above] = 0x2014;
      std::string upTo;
      for (size_t i = 0; i < above; ++i) converter.AppendUnit(units[i], upTo);
      std::string stopped;
      EXPECT_EQ(converter.AppendByteUnits(units, stopped), above) << set << " length " << length;
      EXPECT_EQ(stopped, upTo) << set << " length " << length;
    }
  }
  }
  convert::AllowWideVectors(true);
}

// Sees every call on its own, so that the driver hands characters on one by
// one to all sinks.
class CallByCall final : public OutputSink {
 public:
  void OnCall(const Call& /*call*/) override { ++calls; }
  size_t calls = 0;
};

struct Reading {
  std::string text;
  std::vector<std::string> faults;
  uint64_t outputCalls = 0;
};

Reading ReadWith(const std::string& script, bool callByCall, BreakPolicy policy) {
  std::string error;
  auto plugin = Plugin::Load(std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", &error);
  EXPECT_NE(plugin, nullptr) << error;
  MemoryFile file(std::vector<uint8_t>(script.begin(), script.end()));
  Renderer renderer;
  Validator validator;
  CallByCall each;
  Document doc(plugin, file);
  doc.AddSink(&renderer);
  doc.AddSink(&validator);
  if (callByCall) doc.AddSink(&each);
  doc.SetPolicy(policy);
  EXPECT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  Reading r;
  r.outputCalls = doc.outputCalls();
  doc.Close();
  renderer.Finish();
  validator.Finish();
  if (callByCall) {
    EXPECT_EQ(each.calls, r.outputCalls);
  }
  r.text = renderer.text();
  r.faults = validator.faults();
  return r;
}

// Characters handed on together give the rendering, the findings (with
// their call numbers) and the call count that they give one by one.
TEST(Render, CharactersTogetherAndOneByOneAgree) {
  const char* const kScripts[] = {
      "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x41\nSOEMITCHAR 0xE9\nSOEMITSPECIAL 1 1\n"
      "SOEMITCHAR 0x80\nSOBREAK 1 0\nSOEMITCHAR 0x7A\nSOENDTABLE\nSOEMITCHAR 0x79\nSOBREAK 2 0\n",
      // characters before the section type, and in a section of another kind
      "section\nSOEMITCHAR 0x41\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x42\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 1\nread\nSOEMITCHAR 0x43\nSOBREAK 2 0\n",
      "charset 6\nsection\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x3A9\nSOEMITCHAR 0xD83D\n"
      "SOEMITCHAR 0xDE00\nSOBREAK 1 0\nSOBREAK 2 0\n",
  };
  for (const char* script : kScripts) {
    for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
      const Reading together = ReadWith(script, false, policy);
      const Reading oneByOne = ReadWith(script, true, policy);
      EXPECT_EQ(together.text, oneByOne.text) << script;
      EXPECT_EQ(together.faults, oneByOne.faults) << script;
      EXPECT_EQ(together.outputCalls, oneByOne.outputCalls) << script;
    }
  }
  EXPECT_FALSE(ReadWith(kScripts[0], false, BreakPolicy::Sections()).faults.empty());
  EXPECT_FALSE(ReadWith(kScripts[1], false, BreakPolicy::Sections()).faults.empty());
}


// Reads a document inside a sink's handling of another's characters.
class ReadsAnother final : public OutputSink {
 public:
  explicit ReadsAnother(Document* other) : other_(other) {}
  bool TakesCharRuns() const override { return true; }
  void OnCall(const Call& /*call*/) override {}
  void OnChars(std::span<const uint16_t> /*chars*/) override {
    if (other_ == nullptr) return;
    Document* other = std::exchange(other_, nullptr);
    EXPECT_EQ(other->ReadToEnd(), StepResult::Ended);
  }

 private:
  Document* other_;
};

// Characters gathered for one document stay its own when another is read
// in turns with it, or inside one of its entry points.
TEST(Render, DocumentsReadTogetherKeepTheirCharacters) {
  std::string error;
  auto plugin = Plugin::Load(std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", &error);
  ASSERT_NE(plugin, nullptr) << error;
  auto script = [](char letter) {
    std::string s = "section\nSOSETSECTIONTYPE 0\n";
    for (int read = 0; read < 3; ++read) {
      s += "read\n";
      for (int i = 0; i < 5000; ++i) s += "SOEMITCHAR " + std::to_string(letter + read) + "\n";
      s += "SOBREAK 1 0\n";
    }
    return s + "SOBREAK 2 0\n";
  };
  auto expected = [](char letter) {
    std::string text;
    for (int read = 0; read < 3; ++read) text += std::string(5000, static_cast<char>(letter + read)) + "\n";
    return text;
  };
  const std::string a = script('a'), b = script('x');
  MemoryFile fileA(std::vector<uint8_t>(a.begin(), a.end()));
  MemoryFile fileB(std::vector<uint8_t>(b.begin(), b.end()));
  for (const bool nested : {false, true}) {
    Renderer renderA, renderB;
    Document docA(plugin, fileA), docB(plugin, fileB);
    ReadsAnother readsB(nested ? &docB : nullptr);
    docA.AddSink(&renderA);
    docA.AddSink(&readsB);
    docB.AddSink(&renderB);
    docA.SetPolicy(BreakPolicy::Every());
    docB.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(docA.Open(4999, "")) << docA.message();
    ASSERT_TRUE(docB.Open(4999, "")) << docB.message();
    if (nested) {
      EXPECT_EQ(docA.ReadToEnd(), StepResult::Ended);
    } else {
      for (bool endedA = false, endedB = false; !endedA || !endedB;) {
        if (!endedA) endedA = docA.Step() == StepResult::Ended;
        if (!endedB) endedB = docB.Step() == StepResult::Ended;
      }
    }
    EXPECT_EQ(docA.outputCalls(), 3u * 5001 + 2) << nested;  // and the section type and the end
    EXPECT_EQ(docB.outputCalls(), 3u * 5001 + 2) << nested;
    docA.Close();
    docB.Close();
    renderA.Finish();
    renderB.Finish();
    EXPECT_EQ(renderA.text(), expected('a')) << nested;
    EXPECT_EQ(renderB.text(), expected('x')) << nested;
  }
}

// Calls given to a renderer straight, for documents too long to script.
struct Feed {
  Renderer& r;
  void Open(uint16_t charSet) {
    OpenInfo info{};
    info.charSet = charSet;
    r.OnOpened(4999, info);
    Routine(SO_SETSECTIONTYPE, SO_SECTION_TEXT);
  }
  void Routine(uint16_t id, int64_t arg = 0) {
    Call c;
    c.id = id;
    c.Push(arg);
    r.OnCall(c);
  }
  void Property(uint16_t kind) {
    SoDocProperty p{kind, 0};
    Call c;
    c.id = SO_BEGINDOCPROPERTY;
    c.record = {reinterpret_cast<const uint8_t*>(&p), sizeof p};
    r.OnCall(c);
  }
  void Chars(const std::vector<uint16_t>& chars, size_t run = 4096) {
    for (size_t at = 0; at < chars.size(); at += run) {
      r.OnChars(std::span<const uint16_t>(chars).subspan(at, std::min(run, chars.size() - at)));
    }
  }
};

std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  return out;
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A paragraph far longer than what the renderer holds is written out while
// it goes on, whole: no UTF-8 sequence split, a row's ending tabs still
// dropped, a property still one bracket, UTF-16 pairs kept together.
TEST(Render, LongParagraphsAreWrittenInPieces) {
  constexpr size_t kLong = 3 << 20;  // characters: beyond the output buffer too
  {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Renderer r(f);
    Feed feed{r};
    feed.Open(CHARSET_ANSI);
    std::vector<uint16_t> chars(kLong);
    for (size_t i = 0; i < kLong; ++i) chars[i] = i % 3 == 0 ? 0xE9 : i % 3 == 1 ? 'a' : 0x80;
    feed.Chars(chars);
    std::fflush(f);
    EXPECT_GT(std::ftell(f), 1 << 20) << "the paragraph is held whole";
    feed.Routine(SO_BREAK, SO_BREAK_PARAGRAPH);
    r.Finish();
    EXPECT_EQ(Contents(f), Repeat("\xC3\xA9" "a" "\xE2\x82\xAC", kLong / 3) + "\n");
    std::fclose(f);
  }
  {
    // Tabs among a long paragraph's characters, and many ending it.
    std::FILE* f = std::tmpfile();
    Renderer r(f);
    Feed feed{r};
    feed.Open(CHARSET_ANSI);
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
      feed.Chars({'a', 0xE9});
      feed.Routine(SO_EMITSPECIAL, SO_SPECIAL_TAB);
      expected += "a\xC3\xA9\t";
    }
    std::fflush(f);
    EXPECT_GT(std::ftell(f), 1 << 16) << "the paragraph is held whole";
    for (int i = 0; i < 100000; ++i) feed.Routine(SO_EMITSPECIAL, SO_SPECIAL_TAB);
    feed.Chars({'b'});
    feed.Routine(SO_BREAK, SO_BREAK_PARAGRAPH);
    r.Finish();
    EXPECT_EQ(Contents(f), expected + std::string(100000, '\t') + "b\n");
    std::fclose(f);
  }
  {
    std::FILE* f = std::tmpfile();
    Renderer r(f);
    Feed feed{r};
    feed.Open(CHARSET_ANSI);
    feed.Routine(SO_BEGINTABLE);
    feed.Chars({'x'});
    for (int i = 0; i < 300000; ++i) feed.Routine(SO_BREAK, SO_BREAK_CELLEND);
    feed.Routine(SO_BREAK, SO_BREAK_ROWEND);
    feed.Chars(std::vector<uint16_t>(100000, 'y'));
    for (int i = 0; i < 100000; ++i) feed.Routine(SO_BREAK, SO_BREAK_CELLEND);
    feed.Chars({'z'});
    feed.Routine(SO_BREAK, SO_BREAK_ROWEND);
    feed.Routine(SO_ENDTABLE);
    feed.Property(SO_DOCPROP_COMMENTS);
    feed.Chars(std::vector<uint16_t>(200000, 'c'));
    feed.Routine(SO_ENDDOCPROPERTY);
    r.Finish();
    EXPECT_EQ(Contents(f), "x\n" + std::string(100000, 'y') + std::string(100000, '\t') + "z\n" +
                               "[Comments: " + std::string(200000, 'c') + "]\n");
    std::fclose(f);
  }
  {
    std::FILE* f = std::tmpfile();
    Renderer r(f);
    Feed feed{r};
    feed.Open(CHARSET_UNICODE);
    std::vector<uint16_t> chars;
    for (size_t i = 0; i < 200001; ++i) {
      chars.push_back(i % 2 == 0 ? 0xD83D : 0xDE00);  // a pair across every boundary
    }
    chars.back() = 0x3A9;
    feed.Chars(chars, 4095);
    feed.Routine(SO_BREAK, SO_BREAK_PARAGRAPH);
    r.Finish();
    EXPECT_EQ(Contents(f), Repeat("\xF0\x9F\x98\x80", 100000) + "\xCE\xA9\n");
    std::fclose(f);
  }
}


// Given a stream, the trace is written as it comes and nothing is kept.
TEST(Trace, WrittenAsItComes) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string expected;
  {
    TraceSink trace(f);
    for (int i = 0; i < 200000; ++i) {
      const Call c = CharCall(static_cast<uint16_t>('a' + i % 26));
      trace.OnCall(c);
      expected += FormatCall(c) + "\n";
    }
    std::fflush(f);
    EXPECT_GT(std::ftell(f), 0);
    EXPECT_TRUE(trace.lines().empty());
  }
  EXPECT_EQ(Contents(f), expected);
  std::fclose(f);
}

}  // namespace

namespace {

std::string RenderChars(uint16_t charSet, uint16_t codePage, const std::vector<uint16_t>& chars,
                        bool oneByOne) {
  Renderer r;
  r.SetCodePage(codePage);
  Feed feed{r};
  feed.Open(charSet);
  if (oneByOne) {
    for (uint16_t c : chars) feed.Routine(SO_EMITCHAR, c);
  } else {
    feed.Chars(chars);
  }
  feed.Routine(SO_BREAK, SO_BREAK_EOF);
  r.Finish();
  return r.text();
}

// In the single-byte sets a character above 0xFF is a Shift-JIS code, lead
// byte high; set 3 is shown in the code page sfview is given.
TEST(Render, ShiftJisCodesAndTheCodePageOfSetThree) {
  const struct {
    uint16_t charSet;
    uint16_t codePage;
    std::vector<uint16_t> chars;
    std::string text;
  } cases[] = {
      {CHARSET_ANSI, 1252, {0x41, 0x8140, 0xE3A5, 0x42}, "A\xE3\x80\x80\xE7\xBD\x95" "B\n"},
      {CHARSET_PC, 1252, {0x8140, 0x82A0}, "\xE3\x80\x80\xE3\x81\x82\n"},
      {CHARSET_ANSI, 1252, {0xEC, 0xDE, 0xFE}, "\xC3\xAC\xC3\x9E\xC3\xBE\n"},
      {CHARSET_ANSI, 1253, {0xEC, 0xE1}, "\xCE\xBC\xCE\xB1\n"},  // mu, alpha
      {CHARSET_ANSI, 1254, {0xDE, 0xFE}, "\xC5\x9E\xC5\x9F\n"},
      // Other sets keep their own characters whatever the code page.
      {CHARSET_PC, 1253, {0x82}, "\xC3\xA9\n"},
      {CHARSET_ANSI, 1250, {0xEC}, "\xC3\xAC\n"},
  };
  for (const auto& c : cases) {
    for (const bool oneByOne : {false, true}) {
      EXPECT_EQ(RenderChars(c.charSet, c.codePage, c.chars, oneByOne), c.text)
          << "set " << c.charSet << " code page " << c.codePage << (oneByOne ? " one by one" : "");
    }
  }
  // Long runs are converted in place, short ones apart: a double-byte code
  // at either end of a long run, and an odd count, come out the same.
  for (const size_t length : {size_t{63}, size_t{64}, size_t{65}, size_t{200}, size_t{201}}) {
    std::vector<uint16_t> chars(length, 0xE9);
    chars.front() = 0x8140;
    chars.back() = 0x82A0;
    std::string text = "\xE3\x80\x80";
    for (size_t i = 2; i < length; ++i) text += "\xC3\xA9";
    text += "\xE3\x81\x82\n";
    EXPECT_EQ(RenderChars(CHARSET_ANSI, 1252, chars, false), text) << length << " characters";
  }
}

}  // namespace
