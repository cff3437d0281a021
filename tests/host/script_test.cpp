// The driver, the decoder, the trace and the validator, exercised through
// the scripted plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"

using namespace sf::host;

namespace {

// The directory comes from the build through SF_TEST_PLUGIN_DIR. The same library serves the whole
// suite, because the document it opens is itself the script: a test writes down the calls the
// plug-in shall make, plays them through the driver, and then looks at the trace lines, the
// validator's faults or the driver's result. Script lines after "section" are played while a
// section is being announced, those after "read" while its content is being streamed.
const std::string kScriptPlugin = std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so";

// The braces select the iterator-pair constructor, since string iterators do not convert to
// uint8_t. The vector therefore holds exactly the script's characters, without a terminating zero.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs a whole script in one go and returns the trace lines, the faults and the way it ended. The
// type number 4999 is the one the tests further down pass to Document::Open themselves. Without a
// policy argument the reading stops at section ends.
TraceResult Play(const std::string& script, BreakPolicy policy = BreakPolicy::Sections()) {
  return TraceDocument(kScriptPlugin, Bytes(script), 4999, policy);
}

// Builds the text for failure messages. Each line gets its own newline, the last one too, and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Matches a fragment anywhere in a line, so expectations can leave out a line's beginning or end.
// An empty list never matches, which makes a script without output fail its expectation.
bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A row is filled by position, so the order of the fields matters. In a script record, w is a
// 16-bit word, d a 32-bit one, t40 a text of 40 bytes and x raw hex bytes. The size word has to
// equal the sum: a column {w:46 d:12 t40:"AA"} is 2 + 4 + 40 = 46 bytes, and a cell is 16 bytes of
// words and format followed by a 10-byte value, 26 in all.
struct Decoded {
  // Kept as text because it is pasted behind SOSETSECTIONTYPE; the test also compares it with "2"
  // and "4" to choose extra set-up lines.
  const char* section;  // the section type line to use
  const char* call;     // one script line
  // Looked up as a fragment among all the lines of the run, since the set-up lines and the final
  // break are traced as well.
  const char* trace;    // its trace line
};

// Every routine, with records and enumerations, through the decoder.
const Decoded kDecoded[] = {
    {"0", "SOEMITCHAR 0x41", "SOEMITCHAR character=0x0041 'A'"},
    {"0", "SOEMITCLASSCHAR 0xFF 1", "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT"},
    {"0", "SOEMITSPECIAL 5 1", "SOEMITSPECIAL code=SO_SPECIAL_LINEBREAK class=SO_CLASS_TEXT"},
    {"0", "SOEMITSPECIAL 11 1", "SOEMITSPECIAL code=SO_SPECIAL_GROUPTAB class=SO_CLASS_TEXT"},
    {"0", "SOSETCHARATTR 2 1", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"},
    {"0", "SOSETFONTHEIGHT 24", "SOSETFONTHEIGHT halfPoints=24"},
    {"0", "SOSETPARAALIGN 3", "SOSETPARAALIGN align=SO_ALIGN_CENTER"},
    {"0", "SOSETPARAINDENTS 720 0 -360", "SOSETPARAINDENTS left=720 right=0 firstLine=-360"},
    {"0", "SOBEGINTABSTOPS", "SOBEGINTABSTOPS"},
    {"0", "SODEFINETABSTOP {w:4 w:0x2E w:0x2E d:2880}",
     "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=2880}"},
    {"0", "SOENDTABSTOPS", "SOENDTABSTOPS"},
    {"0", "SOSETMARGINS 1440 10800", "SOSETMARGINS left=1440 right=10800"},
    {"0", "SOSETSUBDOCTYPE 2 3", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=3"},
    {"0", "SOBREAK 20 0", "SOBREAK code=SO_BREAK_CELLEND info=0"},
    {"1", "SOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:1 w:1 d:-7}",
     "SOEMITCELL cell={size=26 format={storage=SO_STORAGE_LONG display=SO_DISPLAY_GENERAL flags=0x00000000 "
     "decimals=0 align=SO_CELLALIGN_RIGHT} attr=0x0001 value=-7}"},
    {"1", "SOEMITCELL {w:26 w:6 w:0 d:0 w:0 w:0 w:0 x:0000000000000080FF3F}",
     "SOEMITCELL cell={size=26 format={storage=SO_STORAGE_EXTENDED display=SO_DISPLAY_GENERAL "
     "flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT} attr=0x0000 value=1 [00 00 00 00 00 00 00 80 FF 3F]}"},
    {"1", "SOEMITCELLTEXT {w:6 w:2 w:4} 3 \"a\\\"b\" 1", "SOEMITCELLTEXT info={size=6 align=SO_CELLALIGN_CENTER attr=0x0004} count=3 chars=\"a\\\"b\" more=1"},
    {"1", "SOEMITCELLTEXTMORE 2 \"\\xE9!\" 0", "SOEMITCELLTEXTMORE count=2 chars=\"\\xE9!\" more=0"},
    {"2", "SOEMITFIELD {d:42}", "SOEMITFIELD storage=SO_STORAGE_LONG value=42"},
    {"2", "SOEMITFIELD null", "SOEMITFIELD storage=SO_STORAGE_LONG value=null"},
    {"2", "SOEMITFIELDTEXT null 0 0", "SOEMITFIELDTEXT chars=null count=0 more=0"},
    {"2", "SOEMITFIELDTEXTMORE \"xy\" 2 0", "SOEMITFIELDTEXTMORE chars=\"xy\" count=2 more=0"},
    {"1", "SOBEGINCOLUMNS", "SOBEGINCOLUMNS"},
    {"1", "SODEFINECOLUMN {w:46 d:12 t40:\"AA\"}", "SODEFINECOLUMN column={size=46 width=12 title=\"AA\"}"},
    {"1", "SOENDCOLUMNS", "SOENDCOLUMNS"},
    {"2", "SOBEGINFIELDS", "SOBEGINFIELDS"},
    {"2", "SODEFINEFIELD {w:58 d:8 t40:\"NAME\" w:11 w:0 d:0 w:30 w:0}",
     "SODEFINEFIELD field={size=58 width=8 name=\"NAME\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL "
     "flags=0x00000000 decimals=30 align=SO_CELLALIGN_LEFT}}"},
    {"2", "SOENDFIELDS", "SOENDFIELDS"},
    {"1", "SOSETSECTIONNAME \"Sheet 2\"", "SOSETSECTIONNAME name=\"Sheet 2\""},
    {"1", "SOSETDATEBASE 2415019 0", "SOSETDATEBASE day=2415019 flag=0"},
    {"0", "SOREPORTERROR 2", "SOREPORTERROR error=SO_ERROR_TRUNCATED"},
    {"1", "SOGETCOLUMNRANGE 1 {w:0 w:0}", "SOGETCOLUMNRANGE one=1 -> first=1 last=0"},
    {"1", "SOLOADINDEXBLOCK 3 {d:0}", "SOLOADINDEXBLOCK number=3 -> -1"},
    {"4", "SODEFINEBITMAP {w:20 w:0x44 w:16 w:2 w:16 w:1 w:1 w:1 w:72 w:72}",
     "SODEFINEBITMAP header={size=20 flags=0x0044(SO_BITMAP_MONO|SO_BITMAP_MINISWHITE) width=16 height=2 "
     "bandWidth=16 linesPerBand=1 bitsPerPixel=1 one=1 xResolution=72 yResolution=72}"},
    {"4", "SOBEGINPALETTE", "SOBEGINPALETTE"},
    {"4", "SODEFINEPALETTEENTRY 0xFFC0 0 255", "SODEFINEPALETTEENTRY red=192 green=0 blue=255"},
    {"4", "SOENDPALETTE", "SOENDPALETTE"},
    {"4", "SOEMITSCANLINES {x:A55A}", "SOEMITSCANLINES bytes=2 pixels=[A5 5A]"},
    {"0", "SOBEGINFONTTABLE", "SOBEGINFONTTABLE"},
    {"0", "SODEFINEFONT 3 0x1002 \"Tms Rmn\"", "SODEFINEFONT number=3 family=SO_FAMILY_NAMEFLAG|SO_FAMILY_ROMAN face=\"Tms Rmn\""},
    {"0", "SOENDFONTTABLE", "SOENDFONTTABLE"},
    {"0", "SOSELECTFONT 3", "SOSELECTFONT number=3"},
    {"0", "SOSELECTFONTBYNAME 0x1007 \"SYMBOL\"", "SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_SYMBOL face=\"SYMBOL\""},
    {"0", "SOSETPARASPACING 2 360 0 120", "SOSETPARASPACING rule=SO_SPACING_LINES line=360 before=0 after=120"},
    {"5", "SOEMITARCHIVEFIELD 1 12 \"name.txt\"", "SOEMITARCHIVEFIELD field=SO_ARCFIELD_NAME count=12 text=\"name.txt\""},
    {"5", "SOEMITARCHIVEFIELD 9 4 {d:1234}", "SOEMITARCHIVEFIELD field=SO_ARCFIELD_SIZE count=4 value=1234"},
    {"5", "SOEMITARCHIVEFIELD 15 4 \"TFFT\"", "SOEMITARCHIVEFIELD field=SO_ARCFIELD_FLAGS count=4 text=\"TFFT\""},
    {"5", "SOBEGINARCHIVEINFO", "SOBEGINARCHIVEINFO"},
    {"5", "SOENDARCHIVEINFO", "SOENDARCHIVEINFO"},
    {"6", "SODEFINEVECTOR {w:20 w:0 w:0 w:100 w:100 w:72 w:72 w:2 d:0xFFFFFF}",
     "SODEFINEVECTOR header={size=20 left=0 top=0 right=100 bottom=100 xUnitsPerInch=72 yUnitsPerInch=72 "
     "flags=0x0002(SO_VECFLAG_PALETTE) background=0x00FFFFFF}"},
    {"6", "SODRAWOBJECT 773 8 {w:1 w:2 w:3 w:-4}", "SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(1,2) to=(3,-4)}"},
    {"6", "SODRAWOBJECT 786 10 {w:5 w:6 w:26 w:2 x:4869}",
     "SODRAWOBJECT code=SO_OBJ_TEXTAT count=10 data={x=5 y=6 align=26 count=2} chars=\"Hi\""},
    {"6", "SODRAWOBJECT 776 0 null", "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null"},
    {"6", "SOSETDRAWATTR 257 10 {w:0 w:1 w:1 d:0x01000005}",
     "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=1 widthY=1 color=0x01000005}"},
    {"6", "SOSETDRAWATTR 265 2 {w:0}", "SOSETDRAWATTR code=SO_DRAWATTR_TRANSFORM count=2 data={count=0 entries=[]}"},
    {"6", "SOSETDRAWATTR 265 30 {w:1 w:0xC0 w:5 w:6 w:0 w:0 w:1 w:1 w:1 w:1 w:2 w:1 w:4 w:3 w:0}",
     "SOSETDRAWATTR code=SO_DRAWATTR_TRANSFORM count=30 data={count=1 entries=[{kind=0x00C0 center=(5,6) "
     "offset=(0,0) scaleX=1/1 scaleY=1/1 shearX=1/2 shearY=3/4 angle=0}]}"},
    {"0", "SOBEGINTABLE", "SOBEGINTABLE"},
    {"0", "SOENDTABLE", "SOENDTABLE"},
    {"0", "SODEFINEROW 0 0 1 108 1 2", "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=108 align=SO_ALIGN_LEFT cells=2"},
    {"0", "SODEFINECELL {w:1440 w:3 w:64 w:15 d:0 w:0 w:0 d:0 w:1 w:15 d:0xFF w:0x42 w:0 d:0 w:1}",
     "SODEFINECELL cell={width=1440 merge=0x0003(SO_MERGE_LEFT|SO_MERGE_RIGHT) shading=64 "
     "left={width=15 color=0x00000000 style=SO_BORDER_SINGLE} right={width=0 color=0x00000000 style=SO_BORDER_NONE} "
     "top={width=15 color=0x000000FF style=SO_BORDER_DOUBLE|SO_BORDER_OWNSIDE} bottom={width=0 color=0x00000000 style=SO_BORDER_NONE}}"},
    {"0", "SOMOVEPOSITION {d:2 d:0 d:1440}", "SOMOVEPOSITION position={mode=2 x=0 y=1440}"},
    {"0", "SODRAWRULE {d:4 d:1440 d:0} 0 255 2880 15",
     "SODRAWRULE position={mode=4 x=1440 y=0} color=0x00000000 shade=255 width=2880 height=15"},
    {"1", "SOSETSHEETINFO {d:16 d:0 d:100 d:1}", "SOSETSHEETINFO info={size=16 rows=100 one=1}"},
    {"0", "SOBEGINDOCPROPERTY 1 0 -1 {w:6 w:0}",
     "SOBEGINDOCPROPERTY one=1 zero=0 flag=-1 property={kind=SO_DOCPROP_TITLE zero=0}"},
    {"0", "SOENDDOCPROPERTY 1 0 -1", "SOENDDOCPROPERTY one=1 zero=0 flag=-1"},
};

// Wraps each row's call in a minimal document and looks for its trace line. The call is placed
// after "read" even where it belongs to the section's announcement, because decoding alone is
// under test here; the validator's faults are not looked at.
TEST(Decoder, EveryRoutineReachesTheTrace) {
  for (const Decoded& d : kDecoded) {
    std::string script = std::string("section\nSOSETSECTIONTYPE ") + d.section + "\n";
    // SOEMITFIELD passes a bare value without its storage, so the decoder needs field definitions
    // to interpret it. The first field has storage word 0, which is why the row {d:42} is expected
    // as SO_STORAGE_LONG with the value 42; the second is a text field.
    if (std::string(d.section) == "2") {
      script += "SOBEGINFIELDS\nSODEFINEFIELD {w:58 d:8 t40:\"N\" w:0}\nSODEFINEFIELD {w:58 d:8 t40:\"T\" w:11}\nSOENDFIELDS\n";
    }
    // SOEMITSCANLINES carries no byte count, so its length follows from the header: 16 pixels of 1
    // bit in a band of 1 line make 2 bytes, the "bytes=2" of the A55A row. The resolutions are 0
    // here, which keeps this header's trace line apart from the SODEFINEBITMAP row, where they are
    // 72.
    if (std::string(d.section) == "4") {
      script += "SODEFINEBITMAP {w:20 w:0x44 w:16 w:2 w:16 w:1 w:1 w:1 w:0 w:0}\n";
    }
    // Break code 2 is the end of the document. Without it the script would run out and the reading
    // would not end regularly.
    script += std::string("read\n") + d.call + "\nSOBREAK 2 0\n";
    const TraceResult r = Play(script);
    ASSERT_TRUE(r.opened) << d.call;
    EXPECT_TRUE(AnyContains(r.lines, d.trace)) << d.call << "\n" << Joined(r.lines);
  }
}

// A decimal field's value is copied and shown with all its 10 bytes; a
// decimal cell keeps its 8.
TEST(Decoder, DecimalFieldsCarryTenBytesAndCellsEight) {
  // The storage word 8 in the field's format makes the value a decimal. The script hands over ten
  // bytes, and the expected line closes its bracket right after the tenth, so a shorter copy would
  // not match.
  const TraceResult field = Play(
      "section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\nSODEFINEFIELD {w:58 d:15 t40:\"C\" w:8 w:1 d:8 w:2 w:1}\n"
      "SOENDFIELDS\nread\nSOEMITFIELD {x:48123456789012345678}\nSOBREAK 5 0\nSOBREAK 2 0\n");
  ASSERT_TRUE(field.opened);
  EXPECT_TRUE(AnyContains(field.lines, "SOEMITFIELD storage=SO_STORAGE_DECIMAL value=decimal"
                                       "[48 12 34 56 78 90 12 34 56 78]"))
      << Joined(field.lines);
  // Here the storage comes from the cell's own format, not from the column. The same ten bytes are
  // written into the value, but the trace has to stop after the eighth, 34.
  const TraceResult cell = Play(
      "section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\nSODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSOENDCOLUMNS\nread\n"
      "SOGETCOLUMNRANGE 1 {w:0 w:0}\nSOEMITCELL {w:26 w:8 w:0 d:0 w:0 w:0 w:0 x:48123456789012345678}\n"
      "SOBREAK 2 0\n");
  ASSERT_TRUE(cell.opened);
  // The closing "]}" is part of the fragment on purpose: it pins the end of the value, so a cell
  // shown with ten bytes would not match.
  EXPECT_TRUE(AnyContains(cell.lines, "value=decimal[48 12 34 56 78 90 12 34]}")) << Joined(cell.lines);
}

// The driver answers SOGETCOLUMNRANGE from what the section announced, so the description has to
// come before "read". Columns and rows are counted from 0 in the answer.
TEST(Decoder, SheetRangesFollowTheColumnsOrTheRows) {
  struct Case {
    const char* description;
    const char* expected;
  };
  // Two columns give 0 to 1, and 100 rows give 0 to 99. With 40000 rows the last index would be
  // 39999, which does not fit a signed 16-bit word, so the answer is held at 32767. A sheet that
  // describes neither gets first=1 last=0, a range whose end lies before its start and which is
  // therefore empty.
  const Case cases[] = {
      {"SOBEGINCOLUMNS\nSODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSODEFINECOLUMN {w:46 d:9 t40:\"B\"}\nSOENDCOLUMNS\n",
       "first=0 last=1"},
      {"SOSETSHEETINFO {d:16 d:0 d:100 d:1}\n", "first=0 last=99"},
      {"SOSETSHEETINFO {d:16 d:0 d:40000 d:1}\n", "first=0 last=32767"},
      {"", "first=1 last=0"},
  };
  for (const Case& c : cases) {
    // The record is prefilled with 7 and 7, values that no case expects, so a range that was left
    // unwritten cannot pass for an answer.
    const TraceResult r = Play(std::string("section\nSOSETSECTIONTYPE 1\n") + c.description +
                              "read\nSOGETCOLUMNRANGE 1 {w:7 w:7}\nSOBREAK 2 0\n");
    EXPECT_TRUE(AnyContains(r.lines, c.expected)) << Joined(r.lines);
  }
}

// Block numbers run on through the whole document instead of starting again with a section. The
// first section stores blocks 0 and 1, so loading 2 gives -1 there; the second section stores one
// more, which becomes number 2, and can still load block 0 from the section before.
TEST(Decoder, IndexBlocksAreKeptForTheDocument) {
  const TraceResult r = Play(
      "section\nSOSETSECTIONTYPE 1\nSOSTOREINDEXBLOCK {d:10 d:11}\nSOSTOREINDEXBLOCK {d:20}\n"
      "read\nSOLOADINDEXBLOCK 1 {d:0}\nSOLOADINDEXBLOCK 2 {d:0}\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 1\nSOSTOREINDEXBLOCK {d:30}\nread\nSOLOADINDEXBLOCK 0 {d:0}\n"
      "SOLOADINDEXBLOCK 2 {d:0}\nSOBREAK 2 0\n");
  ASSERT_TRUE(r.opened);
  // The script supplies just two entries; the 0 behind them shows that the rest of the block reads
  // as zero.
  EXPECT_TRUE(AnyContains(r.lines, "SOSTOREINDEXBLOCK -> number=0 entries=[10 11 0"));
  EXPECT_TRUE(AnyContains(r.lines, "SOSTOREINDEXBLOCK -> number=2 entries=[30 0"));
  // A load answers 0 when the block exists and -1 when it does not. Number 2 appears twice with
  // different answers, because it is stored between the two loads.
  const std::vector<std::string> loads = {
      "SOLOADINDEXBLOCK number=1 -> 0", "SOLOADINDEXBLOCK number=2 -> -1",
      "SOLOADINDEXBLOCK number=0 -> 0", "SOLOADINDEXBLOCK number=2 -> 0"};
  std::vector<std::string> got;
  for (const auto& l : r.lines) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    if (l.rfind("SOLOADINDEXBLOCK", 0) == 0) got.push_back(l);
  }
  // Comparing the whole list checks the order and the number of the loads too, which a search for
  // single fragments would not.
  EXPECT_EQ(got, loads);
}

// A document with a text, a sheet and a drawing section that stays just inside the validator's
// limits. The sheet's first text chunk has 128 bytes, the longest accepted, and announces the
// continuation that follows. The polygon announces 130 points and sends them in two calls at 4
// bytes a point: 512 bytes are 128 points, 8 bytes are 2. The sub-document and the table are
// closed before the section break, since anything still open there is a fault.
const char kGood[] =
    "section\nSOSETSECTIONTYPE 0\nSOBEGINFONTTABLE\nSODEFINEFONT 0 2 \"Times\"\nSOENDFONTTABLE\n"
    "read\nSOSELECTFONT 0\nSOBEGINTABSTOPS\nSODEFINETABSTOP {w:1 w:0 w:32 d:720}\nSOENDTABSTOPS\n"
    "SOEMITCHAR 0x41\nSOBREAK 1 0\nSOBREAK 6 0\nSOSETSUBDOCTYPE 1 3\nSOEMITCHAR 0x48\nSOBREAK 1 0\n"
    "SOBREAK 7 0\nSOBEGINTABLE\nSOEMITCHAR 0x43\nSOBREAK 20 0\nSODEFINEROW 0 0 1 108 1 1\n"
    "SODEFINECELL {w:1440}\nSOBREAK 19 0\nSOENDTABLE\nSOBREAK 3 0\n"
    "section\nSOSETSECTIONTYPE 1\nSOSETSECTIONNAME \"Sheet\"\nSOBEGINCOLUMNS\n"
    "SODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSOENDCOLUMNS\n"
    "read\nSOGETCOLUMNRANGE 1 {w:0 w:0}\nSOEMITCELLTEXT {w:6 w:0 w:0} 128 \"x\" 1\n"
    "SOEMITCELLTEXTMORE 1 \"y\" 0\nSOBREAK 4 0\nSOBREAK 3 0\n"
    "section\nSOSETSECTIONTYPE 6\nSODEFINEVECTOR {w:20 w:0 w:0 w:10 w:10 w:72 w:72 w:1 d:0}\n"
    "read\nSODRAWOBJECT 775 4 {w:2 w:130}\nSODRAWOBJECT 787 512 {x:00}\nSODRAWOBJECT 787 8 {x:00}\n"
    "SODRAWOBJECT 776 0 null\nSOBREAK 10 0\nSOBREAK 2 0\n";

// The counterpart of the broken scripts below: a validator that complained about everything would
// satisfy those, but not this one.
TEST(Validator, PassesAWellFormedScript) {
  const TraceResult r = Play(kGood);
  ASSERT_TRUE(r.opened) << r.message;
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << Joined(r.faults);
}

// SFSTREAMSECTION fails only with a negative answer: a plug-in may give 1
// for a section it announced.
TEST(Driver, OnlyANegativeSectionAnswerFails) {
  // Ends in "return " so that the loop can append the answer under test. The line stands before
  // "read" and so sets the result of the section's announcement, not that of the reading.
  const std::string section =
      "section\nSOSETSECTIONTYPE 6\nSODEFINEVECTOR {w:20 w:0 w:0 w:10 w:10 w:72 w:72 w:1 d:0}\nreturn ";
  // 0 and 1 must both lead on to the reading, -1 must stop the document before it.
  for (const int answer : {0, 1, -1}) {
    const TraceResult r = Play(section + std::to_string(answer) + "\nread\nSOBREAK 2 0\n");
    ASSERT_TRUE(r.opened) << r.message;
    if (answer < 0) {
      EXPECT_EQ(r.end, StepResult::Failed) << answer;
      EXPECT_NE(r.message.find("SFSTREAMSECTION failed (code -1)"), std::string::npos) << r.message;
    } else {
      EXPECT_EQ(r.end, StepResult::Ended) << answer << ": " << r.message;
      // The end-of-file break comes from the "read" part, so finding it last proves that the
      // reading took place after the answer 1 as well as after 0.
      EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0") << answer;
    }
  }
}

// A policy decides where the driver stops and resumes. The sinks must see the same calls in the
// same order however often that happens, and the validator must not take a resumed reading for a
// new beginning.
TEST(Driver, TheBreakPolicyDoesNotChangeTheTrace) {
  const TraceResult all = Play(kGood);
  // The reference run stops at sections. Stopping at every second or third break puts the pauses
  // in the middle of tables, sub-documents and split texts at varying places.
  for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    const TraceResult r = Play(kGood, policy);
    EXPECT_EQ(r.lines, all.lines);
    EXPECT_TRUE(r.faults.empty()) << Joined(r.faults);
  }
}

// The fault is a fragment that has to occur among the reported ones; a script may cause more than
// one. The first two rows of the table use the same script for two different faults.
struct Broken {
  const char* script;
  const char* fault;
};

// Macros instead of constants, because adjacent string literals are joined at compile time and a
// row can then go straight on with its own lines. The text ends with "read", so what follows is
// played as section content.
#define TEXT_SECTION "section\nSOSETSECTIONTYPE 0\nread\n"
#define SHEET_SECTION "section\nSOSETSECTIONTYPE 1\nread\n"
#define DRAW_SECTION "section\nSOSETSECTIONTYPE 6\nread\n"

// Each row breaks one rule and otherwise ends regularly with break 2, except where the missing end
// is the point. The numbers sit right at the limits: 129 text bytes against 128 allowed, 516 point
// bytes which are 129 points, and 6 bytes which are one and a half points. A group header has 12
// bytes plus 28 for each appended entry, so flag word 1 needs 40 and flag word 2 needs 68; 96
// bytes would suit three entries, but flag word 3 itself is refused.
const Broken kBroken[] = {
    {"section\nSOEMITCHAR 65\nSOSETSECTIONTYPE 0\nread\nSOBREAK 2 0\n", "output before SOSETSECTIONTYPE"},
    {"section\nSOEMITCHAR 65\nSOSETSECTIONTYPE 0\nread\nSOBREAK 2 0\n", "not the first call"},
    {"section\nread\nSOEMITCHAR 65\nSOBREAK 2 0\n", "output before SOSETSECTIONTYPE"},
    {"section\nSOSETSECTIONTYPE 3\nread\nSOBREAK 2 0\n", "section type 3 is not in the table"},
    {TEXT_SECTION "SOSETSECTIONTYPE 0\nSOBREAK 2 0\n", "section type outside SFSTREAMSECTION"},
    {TEXT_SECTION "SOBEGINTABSTOPS\nSOBREAK 2 0\n", "tab-stop list still open"},
    {TEXT_SECTION "SOENDTABSTOPS\nSOBREAK 2 0\n", "tab-stop list ends without having begun"},
    {TEXT_SECTION "SODEFINETABSTOP {w:1 w:0 w:32 d:0}\nSOBREAK 2 0\n", "tab stop outside a tab-stop list"},
    {TEXT_SECTION "SOBEGINTABSTOPS\nSOBEGINTABSTOPS\nSOENDTABSTOPS\nSOENDTABSTOPS\nSOBREAK 2 0\n", "begins again"},
    {"section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\nread\nSOBREAK 2 0\n", "column list still open"},
    {SHEET_SECTION "SODEFINECOLUMN {w:46 d:1 t40:\"A\"}\nSOBREAK 2 0\n", "column outside a column list"},
    {"section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\nread\nSOBREAK 2 0\n", "field list still open"},
    {"section\nSOSETSECTIONTYPE 2\nSOENDFIELDS\nread\nSOBREAK 2 0\n", "field list ends without"},
    {"section\nSOSETSECTIONTYPE 4\nSOBEGINPALETTE\nread\nSOBREAK 2 0\n", "palette still open"},
    {"section\nSOSETSECTIONTYPE 4\nSODEFINEPALETTEENTRY 1 2 3\nread\nSOBREAK 2 0\n", "palette entry outside"},
    {"section\nSOSETSECTIONTYPE 0\nSOBEGINFONTTABLE\nread\nSOBREAK 2 0\n", "font table still open"},
    {TEXT_SECTION "SOBEGINTABLE\nSOBREAK 2 0\n", "table still open"},
    {TEXT_SECTION "SOENDTABLE\nSOBREAK 2 0\n", "table ends without"},
    {"section\nSOSETSECTIONTYPE 5\nSOBEGINARCHIVEINFO\nread\nSOBREAK 2 0\n", "archive info still open"},
    {TEXT_SECTION "SOBREAK 6 0\nSOSETSUBDOCTYPE 1 3\nSOBREAK 2 0\n", "sub-document still open"},
    {TEXT_SECTION "SOBREAK 7 0\nSOBREAK 2 0\n", "sub-document ends without"},
    {TEXT_SECTION "SOBEGINDOCPROPERTY 1 0 -1 {w:6 w:0}\nSOBREAK 2 0\n", "document property still open"},
    {SHEET_SECTION "SOEMITCELLTEXT {w:6 w:0 w:0} 129 \"x\" 0\nSOBREAK 2 0\n", "text chunk of 129 bytes"},
    {SHEET_SECTION "SOEMITCELLTEXT {w:6 w:0 w:0} 1 \"x\" 2\nSOBREAK 2 0\n", "more-flag 2"},
    {SHEET_SECTION "SOEMITCELLTEXT {w:6 w:0 w:0} 1 \"x\" 1\nSOBREAK 4 0\nSOBREAK 2 0\n", "announced more"},
    {SHEET_SECTION "SOEMITCELLTEXTMORE 1 \"x\" 0\nSOBREAK 2 0\n", "continuation without"},
    {SHEET_SECTION "SOEMITCELLTEXT {w:6 w:0 w:0} 3 null 0\nSOBREAK 2 0\n", "null text with a count of 3"},
    {"section\nSOSETSECTIONTYPE 2\nread\nSOEMITFIELDTEXT \"x\" 200 0\nSOBREAK 2 0\n", "text chunk of 200 bytes"},
    {"section\nSOSETSECTIONTYPE 2\nread\nSOEMITFIELDTEXTMORE \"x\" 1 0\nSOBREAK 2 0\n", "continuation without"},
    {DRAW_SECTION "SODRAWOBJECT 775 4 {w:1 w:129}\nSODRAWOBJECT 787 516 {x:00}\nSODRAWOBJECT 776 0 null\nSOBREAK 2 0\n",
     "129 points in one call"},
    {DRAW_SECTION "SODRAWOBJECT 775 4 {w:1 w:3}\nSODRAWOBJECT 787 8 {x:00}\nSODRAWOBJECT 776 0 null\nSOBREAK 2 0\n",
     "announced 3 points but 2 came"},
    {DRAW_SECTION "SODRAWOBJECT 787 6 {x:00}\nSOBREAK 2 0\n", "not a whole number of points"},
    {DRAW_SECTION "SODRAWOBJECT 787 4 {x:00}\nSOBREAK 2 0\n", "points outside a polygon"},
    {DRAW_SECTION "SODRAWOBJECT 775 4 {w:1 w:1}\nSOBREAK 2 0\n", "polygon still open"},
    {DRAW_SECTION "SODRAWOBJECT 778 12 {w:12}\nSOBREAK 2 0\n", "group still open"},
    {DRAW_SECTION "SODRAWOBJECT 773 6 {w:1}\nSOBREAK 2 0\n", "byte count 6 does not fit the object"},
    {DRAW_SECTION "SODRAWOBJECT 778 30 {w:12 w:0 w:0 w:9 w:9 w:0}\nSODRAWOBJECT 779 0 null\nSOBREAK 2 0\n",
     "byte count 30 does not fit the object"},
    {DRAW_SECTION "SODRAWOBJECT 778 40 {w:12 w:0 w:0 w:9 w:9 w:2}\nSODRAWOBJECT 779 0 null\nSOBREAK 2 0\n",
     "group of 40 bytes does not fit its flag word 2"},
    {DRAW_SECTION "SODRAWOBJECT 782 12 {w:12 w:0 w:0 w:9 w:9 w:1}\nSODRAWOBJECT 783 0 null\nSOBREAK 2 0\n",
     "group of 12 bytes does not fit its flag word 1"},
    {DRAW_SECTION "SODRAWOBJECT 778 96 {w:12 w:0 w:0 w:9 w:9 w:3}\nSODRAWOBJECT 779 0 null\nSOBREAK 2 0\n",
     "group flag word 3"},
    {DRAW_SECTION "SODRAWOBJECT 775 4 {w:6 w:2}\nSODRAWOBJECT 787 4 {x:00}\nSODRAWOBJECT 776 0 null\nSOBREAK 2 0\n",
     "announced 2 points but 1 came"},
    {"section\nSOSETDRAWATTR 257 10 {w:0 w:1 w:1 d:0}\nSOEMITCHAR 65\nSOSETSECTIONTYPE 6\nread\nSOBREAK 2 0\n",
     "output before SOSETSECTIONTYPE"},
    {DRAW_SECTION "SOSETDRAWATTR 257 8 {w:1}\nSOBREAK 2 0\n", "byte count 8 does not fit the attribute"},
    {SHEET_SECTION "SOEMITCELL {w:24 w:9}\nSOBREAK 2 0\n", "size word 24 (expected 26)"},
    {SHEET_SECTION "SOEMITCELLTEXT {w:8 w:0 w:0} 1 \"x\" 0\nSOBREAK 2 0\n", "size word 8 (expected 6)"},
    {"section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\nSODEFINECOLUMN {w:40}\nSOENDCOLUMNS\nread\nSOBREAK 2 0\n",
     "size word 40 (expected 46)"},
    {"section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\nSODEFINEFIELD {w:46}\nSOENDFIELDS\nread\nSOBREAK 2 0\n",
     "size word 46 (expected 58)"},
    {"section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:18}\nread\nSOBREAK 2 0\n", "size word 18 (expected 20)"},
    {"section\nSOSETSECTIONTYPE 6\nSODEFINEVECTOR {w:22}\nread\nSOBREAK 2 0\n", "size word 22 (expected 20)"},
    {TEXT_SECTION "SOEMBEDGRAPHIC {w:1000}\nSOBREAK 2 0\n", "size word 1000 (expected 1128)"},
    {SHEET_SECTION "SOSETSHEETINFO {d:12}\nSOBREAK 2 0\n", "size word 12 (expected 16)"},
    {TEXT_SECTION "SODEFINETABSTOP null\nSOBREAK 2 0\n", "null record pointer"},
    {TEXT_SECTION "SOBREAK 11 0\nSOBREAK 2 0\n", "break code 11 is not in the table"},
    {TEXT_SECTION "SOBREAK 1 5\nSOBREAK 2 0\n", "break detail 5"},
    {TEXT_SECTION "SOEMITCHAR 65\n", "returned 0 without being stopped"},
    {"section\nSOSETSECTIONTYPE 4\nread\nSOEMITSCANLINES {x:00}\nSOBREAK 2 0\n", "scan lines without a bitmap header"},
};

// Drawing scripts the validator must take as they are.
TEST(Validator, PassesTheDrawingRules) {
  // The group headers follow the size rule of 12 bytes plus 28 per entry, which gives 12, 40 and
  // 68 bytes for the flag words 0, 1 and 2. The last path sends 8 and then 4 bytes, three points
  // in all, although its header says 0.
  const char* kFine[] = {
      // attributes before the section type belong to the section
      "section\nSOSETDRAWATTR 257 10 {w:0 w:1 w:1 d:0}\nSOSETDRAWATTR 263 2 {w:1}\nSOSETSECTIONTYPE 6\nread\n"
      "SOBREAK 2 0\n",
      // group headers of 0, 1 and 2 appended entries, both codes
      DRAW_SECTION "SODRAWOBJECT 778 12 {w:12 w:0 w:0 w:9 w:9 w:0}\nSODRAWOBJECT 779 0 null\n"
      "SODRAWOBJECT 778 40 {w:12 w:0 w:0 w:9 w:9 w:1 x:00000000000000000000000000000000000000000000000000000000}\n"
      "SODRAWOBJECT 779 0 null\nSODRAWOBJECT 782 12 {w:12 w:0 w:0 w:9 w:9 w:0}\nSODRAWOBJECT 783 0 null\n"
      "SODRAWOBJECT 782 68 {w:12 w:0 w:0 w:9 w:9 w:2 x:00000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000}\nSODRAWOBJECT 783 0 null\nSOBREAK 2 0\n",
      // a path from the current point announces no count and takes any number
      DRAW_SECTION "SODRAWOBJECT 775 4 {w:7 w:0}\nSODRAWOBJECT 787 8 {x:0000000000000000}\n"
      "SODRAWOBJECT 787 4 {x:00000000}\nSODRAWOBJECT 776 0 null\nSOBREAK 2 0\n",
  };
  for (const char* script : kFine) {
    const TraceResult r = Play(script);
    // An empty fault list means something only if the script was really played, so a failed
    // opening ends the test here.
    ASSERT_TRUE(r.opened) << script;
    EXPECT_TRUE(r.faults.empty()) << script << "\nfaults:\n" << Joined(r.faults);
  }
}

// Looks for the expected fault only and tolerates others, because one broken rule often brings
// further faults with it. When a message in the validator is reworded, the fragments in the table
// have to follow.
TEST(Validator, FlagsEveryBrokenScript) {
  for (const Broken& b : kBroken) {
    const TraceResult r = Play(b.script);
    ASSERT_TRUE(r.opened) << b.script;
    EXPECT_TRUE(AnyContains(r.faults, b.fault)) << b.script << "\nfaults:\n" << Joined(r.faults);
  }
}

// A database section of a long field and a text field, then the records.
std::string TableScript(const std::string& records) {
  return "section\nSOSETSECTIONTYPE 2\nSOBEGINFIELDS\nSODEFINEFIELD {w:58 d:8 t40:\"L\" w:12}\n"
         "SODEFINEFIELD {w:58 d:8 t40:\"T\" w:11}\nSOENDFIELDS\nread\n" +
         records + "SOBREAK 2 0\n";
}

// A long text has to come through SOEMITFIELDTEXT and other fields through SOEMITFIELD, in the
// order of the definitions. The validator counts the values and compares them with the number of
// fields at the record break.
TEST(Validator, ChecksThatEveryRecordHasOneValuePerField) {
  struct Case {
    std::string records;
    const char* fault;  // null: none
  };
  // In the first case "ab" and its continuation "c" are one value, so the record is complete with
  // two. Null values count as well, as its second record shows. The detail words 99 and 100 of the
  // record breaks are accepted. The remaining cases have one value too few, one too many, and each
  // kind of field sent through the other kind's routine.
  const Case cases[] = {
      {"SOEMITFIELDTEXT \"ab\" 2 1\nSOEMITFIELDTEXTMORE \"c\" 1 0\nSOEMITFIELD \"t\"\nSOBREAK 5 99\n"
       "SOEMITFIELDTEXT null 0 0\nSOEMITFIELD null\nSOBREAK 5 100\n",
       nullptr},
      {"SOEMITFIELDTEXT \"ab\" 2 0\nSOBREAK 5 99\n", "a record of 1 value(s) for 2 field(s)"},
      {"SOEMITFIELDTEXT \"ab\" 2 0\nSOEMITFIELD \"t\"\nSOEMITFIELD \"u\"\nSOBREAK 5 99\n",
       "a value for field 3 of a record of 2 field(s)"},
      {"SOEMITFIELD \"ab\"\nSOEMITFIELD \"t\"\nSOBREAK 5 99\n", "field 1 is a long text"},
      {"SOEMITFIELDTEXT \"ab\" 2 0\nSOEMITFIELDTEXT \"t\" 1 0\nSOBREAK 5 99\n", "field 2 is not a long text"},
  };
  for (const Case& c : cases) {
    const TraceResult r = Play(TableScript(c.records));
    ASSERT_TRUE(r.opened) << c.records;
    if (c.fault == nullptr) {
      EXPECT_TRUE(r.faults.empty()) << c.records << "\nfaults:\n" << Joined(r.faults);
    } else {
      EXPECT_TRUE(AnyContains(r.faults, c.fault)) << c.records << "\nfaults:\n" << Joined(r.faults);
    }
  }
}

// A bitmap section of 4 x 3 grey pixels: header, colours and bands as given.
std::string BitmapScript(const std::string& header, const std::string& colours, int bands,
                         const std::string& before = "") {
  // The text in "before" lands ahead of SOSETSECTIONTYPE, where an error report is still allowed,
  // and so belongs to this section.
  std::string script = "section\n" + before + "SOSETSECTIONTYPE 4\nSODEFINEBITMAP {" + header + "}\n" + colours + "read\n";
  // One scan-line call and one break 8 make a band. How many lines a band stands for is decided by
  // the header's lines-per-band word, not by the bytes given here.
  for (int i = 0; i < bands; ++i) script += "SOEMITSCANLINES {x:00}\nSOBREAK 8 0\n";
  return script + "SOBREAK 2 0\n";
}

TEST(Validator, ChecksBitmapHeadersColoursAndLines) {
  // The words are, in order, size, flags, width, height, band width, lines per band, bits per
  // pixel, the constant word and two resolutions: 4 x 3 pixels of 8 bits, one line to a band. The
  // ten words make up the 20 of the size word. The other cases change a word or two of this
  // header.
  const std::string grey = "w:20 w:2 w:4 w:3 w:4 w:1 w:8 w:1 w:0 w:0";
  // With 8 bits a pixel can tell 256 colours apart, so 257 entries are the smallest palette that
  // is too large.
  std::string colours257 = "SOBEGINPALETTE\n";
  for (int i = 0; i < 257; ++i) colours257 += "SODEFINEPALETTEENTRY 1 2 3\n";
  colours257 += "SOENDPALETTE\n";
  struct Case {
    std::string script;
    const char* fault;  // null: none
  };
  // At two lines per band, two bands cover four lines for a height of 3, which is fine because the
  // second band still begins inside the bitmap. Four bands of one line are a fault, since the last
  // begins after the end. A 1-bit pixel allows two palette entries, so three are refused. Flag
  // word 0x14 has two bits set that each name a pixel form.
  const Case cases[] = {
      {BitmapScript(grey, "", 3), nullptr},
      {BitmapScript("w:20 w:2 w:4 w:3 w:4 w:2 w:8 w:1", "", 2), nullptr},  // the last band runs past the end
      {BitmapScript("w:20 w:2 w:4 w:3 w:8 w:1 w:8 w:1", "", 3), "band width 8 is not the width 4"},
      {BitmapScript("w:20 w:2 w:4 w:3 w:4 w:1 w:8 w:0", "", 3), "the constant word is 0"},
      {BitmapScript("w:20 w:2 w:4 w:3 w:4 w:0 w:8 w:1", "", 3), "no lines per band"},
      {BitmapScript("w:20 w:2 w:4 w:3 w:4 w:1 w:5 w:1", "", 3), "GRAY at 5 bits per pixel"},
      {BitmapScript("w:20 w:0x14 w:4 w:3 w:4 w:1 w:24 w:1", "", 3), "more than one pixel form"},
      {BitmapScript("w:20 w:8 w:4 w:3 w:4 w:1 w:8 w:1", colours257, 3), "257 palette entries for 8 bits per pixel"},
      {BitmapScript("w:20 w:8 w:4 w:3 w:4 w:1 w:1 w:1",
                    "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 0 0 0\nSODEFINEPALETTEENTRY 1 1 1\n"
                    "SODEFINEPALETTEENTRY 2 2 2\nSOENDPALETTE\n", 3),
       "3 palette entries for 1 bits per pixel"},
      {BitmapScript(grey, "", 2), "the bitmap ends after 2 of its 3 lines"},
      {BitmapScript(grey, "", 4), "the bitmap has 4 lines for its height 3"},
      // A plug-in that met the end of its pixel data reports it and ends early.
      {BitmapScript(grey, "", 2, "SOREPORTERROR 2\n"), nullptr},
  };
  for (const Case& c : cases) {
    const TraceResult r = Play(c.script);
    ASSERT_TRUE(r.opened) << c.script;
    if (c.fault == nullptr) {
      EXPECT_TRUE(r.faults.empty()) << c.script << "\nfaults:\n" << Joined(r.faults);
    } else {
      EXPECT_TRUE(AnyContains(r.faults, c.fault)) << c.script << "\nfaults:\n" << Joined(r.faults);
    }
  }
  // An error reported in one section does not excuse the next.
  const std::string two = BitmapScript(grey, "", 2, "SOREPORTERROR 2\n");
  // The 12 characters cut off are the final "SOBREAK 2 0" and its newline. A section break takes
  // their place, so that a second bitmap section can follow in the same document. If the closing
  // line of BitmapScript changes, this number has to change with it.
  const TraceResult r = Play(two.substr(0, two.size() - 12) + "SOBREAK 3 0\n" + BitmapScript(grey, "", 1));
  // The first section lacks a line but has reported an error, the second lacks two and has not.
  // Exactly one fault is right: none would mean that the excuse was carried over, two that it was
  // not honoured.
  EXPECT_EQ(r.faults.size(), 1u) << Joined(r.faults);
  EXPECT_TRUE(AnyContains(r.faults, "ends after 1 of its 3 lines")) << Joined(r.faults);
}

// Records are read directly only while a database section is being read.
TEST(Driver, RecordsAreReadDirectlyOnlyInADatabaseSection) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_TRUE(plugin) << error;
  struct Case {
    const char* script;
    bool database;
  };
  // Both scripts have the same shape and differ in the section type and the first break, so a
  // different answer to ReadRecord can only come from these. The second "read" serves the reading
  // that resumes after the stop.
  const Case cases[] = {{"section\nSOSETSECTIONTYPE 0\nread\nSOBREAK 1 0\nread\nSOBREAK 2 0\n", false},
                        {"section\nSOSETSECTIONTYPE 2\nread\nSOBREAK 5 7\nread\nSOBREAK 2 0\n", true}};
  for (const Case& c : cases) {
    // Declared before the document and so destroyed after it.
    MemoryFile file(Bytes(c.script));
    Document doc(plugin, file);
    // With this policy the first break, code 1 or 5, already stops the reading and gives the test
    // a moment in the middle of the section.
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(4999, ""));
    EXPECT_FALSE(doc.ReadRecord(7)) << "before the section's announcement";
    ASSERT_TRUE(doc.BeginSection());
    EXPECT_FALSE(doc.BeginSection()) << "announced once";
    EXPECT_EQ(doc.ReadRecord(7).has_value(), c.database) << c.script << doc.message();
    // Step continues the section that BeginSection announced. That it still stops at the first
    // break shows that the direct read before it left the sequential reading in place.
    ASSERT_EQ(doc.Step(), StepResult::Stopped);
    EXPECT_EQ(doc.ReadRecord(7).has_value(), c.database) << c.script << doc.message();
    ASSERT_EQ(doc.Step(), StepResult::Ended);
    EXPECT_FALSE(doc.ReadRecord(7)) << "after the end";
    // The refused request after the end must leave an explanation, in the text section as well as
    // in the database section.
    EXPECT_FALSE(doc.message().empty());
  }
}

TEST(Driver, RefusalsAndFailuresCarryThePluginsCode) {
  // A refused opening keeps the plug-in's own number in openResult and repeats it in the message.
  TraceResult r = Play("open -4\nsection\n");
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.openResult, -4);
  EXPECT_NE(r.message.find("code -4"), std::string::npos) << r.message;

  // A negative return without a preceding end break is a failure of the reading, even though
  // output has already been delivered.
  r = Play(TEXT_SECTION "SOEMITCHAR 65\nreturn -3\n");
  EXPECT_EQ(r.end, StepResult::Failed);
  EXPECT_EQ(r.failureCode, -3);
  EXPECT_NE(r.message.find("code -3"), std::string::npos) << r.message;

  r = Play(TEXT_SECTION "SOBREAK 2 0\nreturn -1\n");
  // The script plug-in returns after a break 2 on its own; a -1 right after
  // it is what several plug-ins do: not a failure.
  EXPECT_EQ(r.end, StepResult::Ended);
  // The same for the announcement: "return" stands before "read" here, so the code comes from the
  // section call and the reading is not expected to take place.
  r = Play("section\nSOSETSECTIONTYPE 0\nreturn -2\nread\nSOBREAK 2 0\n");
  EXPECT_EQ(r.end, StepResult::Failed);
  EXPECT_EQ(r.failureCode, -2);
}

// The character 'B' exists only in the second section. Finding it shows that the driver went on
// past the first section's break, with a stop at every break on the way.
TEST(Driver, MinusOneAfterTheSectionBreakEndsTheSection) {
  const TraceResult r = Play(
      "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 65\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 66\nSOBREAK 2 0\n",
      BreakPolicy::Every());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(AnyContains(r.lines, "'B'"));
}

// A text section with a break between its two characters, then a sheet of one column with three
// cells of the values 1, 2 and 3. A break follows each cell, so under BreakPolicy::Every there is
// a stop between any two cells, and the distinct values show in the trace how far the reading has
// come.
const char kTwoSections[] =
    "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 65\nSOBREAK 1 0\nSOEMITCHAR 66\nSOBREAK 3 0\n"
    "section\nSOSETSECTIONTYPE 1\nSOBEGINCOLUMNS\nSODEFINECOLUMN {w:46 d:9 t40:\"A\"}\nSOENDCOLUMNS\n"
    "read\nSOGETCOLUMNRANGE 1 {w:0 w:0}\nSOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:1}\nSOBREAK 4 0\n"
    "SOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:2}\nSOBREAK 4 0\n"
    "SOEMITCELL {w:26 w:0 w:0 d:0 w:0 w:0 w:0 d:3}\nSOBREAK 2 0\n";

// The expected class and type name are in the open information although the plug-in does not write
// them, so the host has to fill them in around the opening call.
TEST(Driver, OpenInfoIsPrefilledFromThePluginsOwnRow) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(kTwoSections));
  Document doc(plugin, file);
  ASSERT_TRUE(doc.Open(4999, "")) << doc.message();
  // The script plug-in writes only the character set.
  EXPECT_EQ(doc.openInfo().fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_STREQ(doc.openInfo().typeName, "Test script");
  doc.Close();
}

TEST(Driver, ReturnsToAPlaceInALaterSection) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(kTwoSections));
  // Both sinks are declared before the document, which is given their addresses, so they are still
  // there when it is destroyed.
  TraceSink trace;
  Validator validator;
  Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.AddSink(&validator);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(4999, ""));
  std::optional<Bookmark> mark;
  size_t markedAt = 0;
  for (;;) {
    const StepResult step = doc.Step();
    ASSERT_NE(step, StepResult::Failed) << doc.message();
    if (step == StepResult::Ended) break;
    // Sections are counted from 0, so this is the sheet. The mark is taken once, at the first stop
    // after the cell with value 1, with the cells 2 and 3 still to come.
    if (!mark && doc.section() == 1 && AnyContains(trace.lines(), "value=1}")) {
      mark = doc.Mark();
      markedAt = trace.lines().size();
    }
  }
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->section, 1u);
  // What the first pass delivered after the mark. The lines are copied, because the trace goes on
  // growing during the second pass. The cast is there since iterators are advanced by a signed
  // distance.
  const std::vector<std::string> tail(trace.lines().begin() + static_cast<long>(markedAt), trace.lines().end());
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  // Counted after Restore, so that "again" holds what the continued reading delivers and can be
  // compared with the tail line by line.
  const size_t before = trace.lines().size();
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  const std::vector<std::string> again(trace.lines().begin() + static_cast<long>(before), trace.lines().end());
  // The section is announced again for the plug-in, but its output is not
  // delivered twice.
  EXPECT_EQ(again, tail);
  doc.Close();
  // Finish has to come before the faults are read, as the end of the input is judged there. The
  // validator has seen the end of the sheet twice by now and must accept both passes.
  validator.Finish();
  EXPECT_TRUE(validator.faults().empty()) << Joined(validator.faults());
}

// The validator's open lists and tables go with a bookmark: a return to a
// place inside a table expects the table's end, in the same document and in
// another one on the same file.
TEST(Driver, AReturnIntoATableKeepsItOpenForTheValidator) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(TEXT_SECTION "SOBEGINTABLE\nSOEMITCHAR 0x43\nSOBREAK 20 0\n"
                                     "SOEMITCHAR 0x44\nSOBREAK 20 0\nSOENDTABLE\nSOBREAK 2 0\n"));
  // Two validators: the first follows the document from its beginning, the other will see nothing
  // but the part after the bookmark.
  Validator validator;
  Validator other;
  Document doc(plugin, file);
  doc.AddSink(&validator);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(4999, ""));
  // The first break is the cell end after 'C', when SOBEGINTABLE has been played but SOENDTABLE
  // has not.
  ASSERT_EQ(doc.Step(), StepResult::Stopped);  // inside the table
  const auto mark = doc.Mark();
  ASSERT_TRUE(mark.has_value());
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  validator.Finish();
  EXPECT_TRUE(validator.faults().empty()) << Joined(validator.faults());
  // A second document on the same file that has read nothing itself. Its validator never sees
  // SOBEGINTABLE, so without the state kept in the bookmark it would report a table that ends
  // without having begun.
  Document fresh(plugin, file);
  fresh.AddSink(&other);
  ASSERT_TRUE(fresh.Open(4999, ""));
  ASSERT_TRUE(fresh.Restore(*mark)) << fresh.message();
  ASSERT_EQ(fresh.ReadToEnd(), StepResult::Ended);
  other.Finish();
  EXPECT_TRUE(other.faults().empty()) << Joined(other.faults());
}

TEST(Driver, BookmarksOfAnotherPluginAreRefused) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(kTwoSections));
  Document doc(plugin, file);
  ASSERT_TRUE(doc.Open(4999, ""));
  auto mark = doc.Mark();
  ASSERT_TRUE(mark.has_value());
  // A bookmark records which plug-in made it. Changing the build date alone is enough to make it
  // foreign, even though the library, the file and the document are the same.
  mark->plugin.buildDate = "Jan 02 2000";
  EXPECT_FALSE(doc.Restore(*mark));
  EXPECT_NE(doc.message().find("another plug-in"), std::string::npos);
}

// The plug-in passes two user values back with every call, and the driver finds the document
// through them. A pair kept from a document that is gone must not reach the one that now has its
// place.
TEST(Driver, CallsWithTheUserValuesOfAClosedDocumentReachNothing) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(kTwoSections));
  // Fetches the routine as a plug-in would receive it, so that the test can call it with user
  // values of its choice.
  auto emit = reinterpret_cast<SOEMITCHAR_FN>(Document::InstalledRoutine(SO_EMITCHAR));
  ASSERT_NE(emit, nullptr);
  // A number without a routine gives a null pointer, not some default routine.
  EXPECT_EQ(Document::InstalledRoutine(30), nullptr);
  std::pair<uint32_t, uint32_t> old;
  {
    // The inner block destroys this document before the next one is opened, which frees its place;
    // the pair of values outlives it.
    Document doc(plugin, file);
    ASSERT_TRUE(doc.Open(4999, ""));
    old = doc.userValues();
  }
  TraceSink trace;
  Document next(plugin, file);
  next.AddSink(&trace);
  ASSERT_TRUE(next.Open(4999, ""));
  EXPECT_EQ(next.userValues().first, old.first);  // the same place, another generation
  // The counter is shared by all documents and may already have grown, so the test compares with
  // its value before the call.
  const uint64_t before = Document::StaleCalls();
  emit(0x41, old.first, old.second);
  EXPECT_EQ(Document::StaleCalls(), before + 1);
  EXPECT_TRUE(trace.lines().empty());
  // The same routine with the current pair does arrive. This shows that the silence before came
  // from the outdated second value and not from a sink that was not connected.
  emit(0x42, next.userValues().first, next.userValues().second);
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"SOEMITCHAR character=0x0042 'B'"}));
}

}  // namespace
