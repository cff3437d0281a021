// The R:BASE plug-in: the open and its refusals, the settings, tables and
// columns of the schema file, the record chain and its bounds, the value of
// every column type, direct record reads, and a schema file that is gone
// at a table's end. The shared suite (pacing, places, robustness with the
// schema file cut and mutated, allocation, record access) runs on the
// fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/scratch_folder.hpp"
#include "support/trace_text.hpp"

namespace {

using rbtest::Bytes;
using rbtest::Database;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kRbase = 1210;
// Both constants are whole trace lines and are compared with ==, so the info=0 at their end is
// part of the match. A record break carries its key there instead.
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";
const std::string kNextTable = "SOBREAK code=SO_BREAK_SECTION info=0";

// The static is filled by a lambda that runs once, so the tests share one loaded plug-in. A failed
// load is therefore reported only by the first test that calls this; later callers get the same
// null pointer back without a second message.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(RBASE_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

// A database read as the host reads it: the data file as `dataName`, the
// schema file beside it as `schemaName` (none when empty).
sf::host::TraceResult Trace(const Database& db, BreakPolicy policy = BreakPolicy::Sections(),
                            const std::string& dataName = "T2.RBF", const std::string& schemaName = "T1.RBF",
                            uint16_t fileId = kRbase) {
  // Write() gives both files as bytes. Only the schema goes to disk, because the plug-in has to
  // find it through the path; the data stays in memory and is handed over as the open file.
  const rbtest::Files f = db.Write();
  sftest::ScratchFolder folder("fltrbase-test");
  if (!schemaName.empty()) folder.Write(schemaName, f.schema);
  sf::host::MemoryFile file(f.data, folder.path());
  // The path names the data file inside the scratch folder although no such file was written
  // there. It serves as the name from which the schema file's name and folder follow, which is why
  // the tests can vary dataName and schemaName independently.
  return sf::host::TraceDocument(Plugin(), file, fileId, policy, (folder.path() / dataName).string());
}

// Takes bytes that are already written, so a test can patch or cut either file between Write() and
// the read. The names are fixed to the pair that opens.
sf::host::TraceResult TraceFiles(const rbtest::Files& f, BreakPolicy policy = BreakPolicy::Sections()) {
  sftest::ScratchFolder folder("fltrbase-test");
  folder.Write("T1.RBF", f.schema);
  sf::host::MemoryFile file(f.data, folder.path());
  return sf::host::TraceDocument(Plugin(), file, kRbase, policy, (folder.path() / "T2.RBF").string());
}

// Keeps the values and the breaks in the order they were emitted and drops descriptions, section
// names and settings, so expectations on records do not depend on those lines.
std::vector<std::string> Records(const sf::host::TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}

std::string Long(int32_t v) { return "SOEMITFIELD storage=SO_STORAGE_LONG value=" + std::to_string(v); }
std::string Null(const char* storage) { return std::string("SOEMITFIELD storage=") + storage + " value=null"; }
// Builds the line the trace shows for one piece of text. An empty piece is shown as null with
// count 0, not as a pair of quotes; Chunk("AB", 0) gives chars="AB" count=2 more=0. Pieces after
// the first come from another call, hence the other line name.
std::string Chunk(const std::string& s, int more, bool first = true) {
  std::string out = first ? "SOEMITFIELDTEXT chars=" : "SOEMITFIELDTEXTMORE chars=";
  if (s.empty()) {
    out += "null";
  } else {
    out += '"';
    out += s;
    out += '"';
  }
  out += " count=";
  out += std::to_string(s.size());
  out += " more=";
  out += std::to_string(more);
  return out;
}
// The key is printed as an unsigned decimal, so 0xFFFFFFFF appears as 4294967295 and not as -1.
std::string Record(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }

// One table of one column holding the values given, one record each.
Database OneColumn(int16_t type, uint16_t length, const std::vector<rbtest::Value>& values) {
  // The reference from Add is used only while this is the database's single table. A length of 0
  // is passed for the types whose size does not come from the column, such as integers and dates.
  Database db;
  rbtest::Table& t = db.Add("T       ", {{"C", type, length}});
  for (const rbtest::Value& v : values) t.Live({v});
  return db;
}

// The values of the records of a one-column table.
std::vector<std::string> Values(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& l : Records(r)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. A
    // text value that happens to contain SOBREAK is still kept.
    if (l.rfind("SOBREAK", 0) != 0) out.push_back(l);
  }
  return out;
}

TEST(Rbase, OpenRefusals) {
  const Database db = rbtest::Sample();
  struct Case {
    const char* what;
    std::string dataName;
    std::string schemaName;
    uint16_t fileId;
    int16_t code;
  };
  // Two refusal codes are told apart: -2 when the name or the file id already rules the file out,
  // -5 when the name fits but its schema file is not beside it. T2.RBF looks for T1.RBF, so a
  // T3.RBF in the folder does not help.
  const Case cases[] = {
      {"the schema file itself", "T1.RBF", "T1.RBF", kRbase, -2},
      {"no schema file beside it", "T2.RBF", "", kRbase, -5},
      {"a schema file of another name", "T2.RBF", "T3.RBF", kRbase, -5},
      {"another file id", "T2.RBF", "T1.RBF", 1205, -2},
      {"a name shorter than five characters", "2.RB", "1.RB", kRbase, -2},
      {"the 5000 id", "T2.RBF", "T1.RBF", 1211, 0},
  };
  for (const Case& c : cases) {
    const auto r = Trace(db, BreakPolicy::Sections(), c.dataName, c.schemaName, c.fileId);
    EXPECT_EQ(r.openResult, c.code) << c.what;
    EXPECT_EQ(r.opened, c.code == 0) << c.what;
  }
  // The shortest name: "2.RBF".
  EXPECT_TRUE(Trace(db, BreakPolicy::Sections(), "2.RBF", "1.RBF").opened);
}

TEST(Rbase, SchemaWithoutAUserTableOrHeaderIsRefused) {
  Database none;
  // Neither table counts as a user table: the first is a system table by its name, the second is
  // left out because its record count is -1. With nothing to show, the open itself is refused
  // instead of giving an empty document.
  none.Add("SYSINFO ", {{"A", rbtest::kInteger}}).Live({rbtest::Int(1)});
  none.Add("GONE    ", {{"A", rbtest::kInteger}}).recordCount = -1;
  EXPECT_EQ(Trace(none).openResult, -2);
  Database cut = rbtest::Sample();
  // Only the count is set to 0; the sample's tables stay in the database. The refusal must follow
  // from the count alone.
  cut.tableCount = 0;
  EXPECT_EQ(Trace(cut).openResult, -2);
}

// Two user tables, the system table and the left-out table passed over,
// deleted records skipped along the links, the end break last.
TEST(Rbase, SampleGivesTwoSectionsWithoutTheDeletedRecords) {
  const auto r = Trace(rbtest::Sample());
  ASSERT_TRUE(r.opened);
  const auto names = sftest::TraceLinesOf(r.lines, {"SOSETSECTIONNAME"});
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0].find("\"PEOPLE  \""), std::string::npos) << names[0];
  EXPECT_NE(names[1].find("\"PARTS   \""), std::string::npos) << names[1];
  const auto breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
  std::vector<std::string> kinds;
  // Cuts each break down to its code, since the record keys in the info part depend on where the
  // records lie. Those positions are checked by the direct read test.
  for (const auto& b : breaks) kinds.push_back(b.substr(0, b.find(" info")));
  const std::string rec = "SOBREAK code=SO_BREAK_RECORD";
  // Three records, the break to the next table, two records, the end. The last table closes with
  // the end break in place of a section break, so two tables give only one section break.
  EXPECT_EQ(kinds, (std::vector<std::string>{rec, rec, rec, kNextTable.substr(0, kNextTable.find(" info")), rec,
                                             rec, kEnd.substr(0, kEnd.find(" info"))}));
  // Searches the whole trace, not just the values, so the names and contents of skipped tables and
  // deleted records may not turn up in any other call either.
  const std::string all = sftest::TraceText(r.lines);
  for (const char* gone : {"Bob", "gone", "old bolt", "deleted"}) {
    EXPECT_EQ(all.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETDATEBASE"}).front(), "SOSETDATEBASE day=260455 flag=0");
}

TEST(Rbase, FieldDescriptionsFollowTheColumnsAndSettings) {
  Database db = rbtest::Sample();
  // The settings are stored in the schema file, so they are changed before Trace writes it. The
  // places say where day, month and year stand in the date, counted from 1.
  db.datePicture = "DD.MM.YYYY";
  db.dayPlace = 1;
  db.monthPlace = 2;
  db.yearPlace = 3;
  db.timePicture = "HH:MM";
  db.currencyDecimals = 3;
  const auto r = Trace(db);
  ASSERT_TRUE(r.opened);
  const auto fields = sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"});
  ASSERT_GE(fields.size(), 8u);
  // Looks for a part of the description, so properties not named here may change freely. The list
  // runs on across both tables: indexes 0 to 7 are the columns of PEOPLE, and PARTS starts at 8.
  // Names are shown padded to eight characters.
  const auto has = [&](size_t i, const std::string& part) {
    EXPECT_NE(fields[i].find(part), std::string::npos) << fields[i] << "\n lacks " << part;
  };
  has(0, "width=10 name=\"ID      \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_GENERAL");
  has(1, "width=8 name=\"HEIGHT  \" format={storage=SO_STORAGE_FLOAT");
  has(2, "width=12 name=\"NAME    \" format={storage=SO_STORAGE_LONGTEXT");
  // Day, month, four-digit year, '.': 0x200000 | 0x4000 | 0x8000 | 0x400;
  // month place 2 in bits 3-4, day 1 in 6-7, year 3 in 9-10.
  has(3, "width=10 name=\"BORN    \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE flags=0x0020C400 "
         "decimals=1616");
  // The width of 5 is the length of the picture HH:MM, just as the date above takes 10 from
  // DD.MM.YYYY. The date's decimals add up as 2 x 8 + 1 x 64 + 3 x 512 = 1616.
  has(4, "width=5 name=\"WAKES   \" format={storage=SO_STORAGE_LONG1 display=SO_DISPLAY_TIME flags=0x00040000 "
         "decimals=4096");
  // The decimals come from currencyDecimals, set to 3 above; the column itself does not carry
  // them.
  has(5, "width=15 name=\"SALARY  \" format={storage=SO_STORAGE_DECIMAL display=SO_DISPLAY_CURRENCY "
         "flags=0x00000008 decimals=3");
  has(6, "width=15 name=\"RATIO   \" format={storage=SO_STORAGE_DOUBLE");
  has(7, "width=25 name=\"REMARKS \" format={storage=SO_STORAGE_LONGTEXT");
  // Text widths: shown at least 8 and at most 40.
  has(9, "width=40 name=\"LABEL   \"");
}

TEST(Rbase, DatePicturesGiveFlagsOrderAndWidth) {
  struct Case {
    const char* picture;
    uint8_t day, month, year;
    const char* shown;  // flags, decimals and width in the description
  };
  // Decimals are month x 8 + day x 64 + year x 512: MM/DD/YY with places 1, 2, 3 gives 8 + 128 +
  // 1536 = 1672. In the flags, 0x4000 is MM and 0x2000 MMM, 0x10000 a two-digit and 0x8000 a
  // four-digit year, 0x200000 a day; 0x100, 0x200 and 0x800 stand for slash, hyphen and blank. A
  // day place of 4 adds nothing, and the picture DD, without a separator, gets 0x800 and width 15.
  const Case cases[] = {
      {"MM/DD/YY", 2, 1, 3, "width=8 name=\"D       \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE "
                            "flags=0x00214100 decimals=1672"},
      {"YYYY-MMM-DD", 3, 2, 1, "width=11 name=\"D       \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE "
                               "flags=0x0020A200 decimals=720"},
      {"MM YY", 0, 1, 2, "width=5 name=\"D       \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE "
                         "flags=0x00014800 decimals=1032"},
      {"DD", 4, 0, 0, "width=15 name=\"D       \" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE "
                      "flags=0x00200800 decimals=0"},
  };
  for (const Case& c : cases) {
    Database db = OneColumn(rbtest::kDate, 0, {rbtest::Int(1)});
    db.tables[0].columns[0].name = "D";
    db.datePicture = c.picture;
    db.dayPlace = c.day;
    db.monthPlace = c.month;
    db.yearPlace = c.year;
    const auto fields = sftest::TraceLinesOf(Trace(db).lines, {"SODEFINEFIELD"});
    // Must be fatal, because the next line indexes the list.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_NE(fields[0].find(c.shown), std::string::npos) << c.picture << ": " << fields[0];
  }
}

TEST(Rbase, NumbersDatesAndTimes) {
  struct Case {
    const char* what;
    int16_t type;
    rbtest::Value value;
    std::string shown;
  };
  // The bounds matter here. A time is valid from 0 to 86400 inclusive, the number of seconds in a
  // day, and is empty on either side of that. A double is empty by its first four bytes alone: FF
  // FF FF 7F is 0x7FFFFFFF in little-endian order, and the 1, 2, 3, 4 behind it are ignored.
  const Case cases[] = {
      {"integer", rbtest::kInteger, rbtest::Int(-42), Long(-42)},
      {"integer empty", rbtest::kInteger, rbtest::Int(0x7FFFFFFF), Null("SO_STORAGE_LONG")},
      {"real", rbtest::kReal, rbtest::Real(2.5f), "SOEMITFIELD storage=SO_STORAGE_FLOAT value=2.5"},
      {"real empty", rbtest::kReal, rbtest::Empty4(), Null("SO_STORAGE_FLOAT")},
      {"date", rbtest::kDate, rbtest::Int(721000), Long(721000)},
      {"date empty", rbtest::kDate, rbtest::Empty4(), Null("SO_STORAGE_LONG")},
      {"time 0", rbtest::kTime, rbtest::Int(0), "SOEMITFIELD storage=SO_STORAGE_LONG1 value=0"},
      {"time 86400", rbtest::kTime, rbtest::Int(86400), "SOEMITFIELD storage=SO_STORAGE_LONG1 value=86400"},
      {"time 86401", rbtest::kTime, rbtest::Int(86401), Null("SO_STORAGE_LONG1")},
      {"time -1", rbtest::kTime, rbtest::Int(-1), Null("SO_STORAGE_LONG1")},
      {"double", rbtest::kDouble, rbtest::Double(0.25), "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=0.25"},
      {"double empty", rbtest::kDouble, rbtest::Raw({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}),
       Null("SO_STORAGE_DOUBLE")},
  };
  for (const Case& c : cases) {
    const auto values = Values(Trace(OneColumn(c.type, 0, {c.value})));
    ASSERT_EQ(values.size(), 1u) << c.what;
    EXPECT_EQ(values[0], c.shown) << c.what;
  }
}

TEST(Rbase, CurrencyWordsBecomePackedDecimals) {
  struct Case {
    const char* what;
    int16_t w0, w1, w2, w3;
    const char* bytes;  // null: empty
  };
  // Each word holds four decimal digits, the first word the lowest. Words 5 and 1 make 1 x 10000 +
  // 5 = 10005. The digits are packed from the first nonzero one, and the leading byte is 0x46 less
  // the leading zeros of the sixteen digits: 10005 has eleven, giving 0x3B. A negative value adds
  // 0x80, so 1234 has 3A and -1234 has BA. Consequently -1 in the first word cannot be a number;
  // it reads as empty.
  const Case cases[] = {
      {"1234: twelve leading zeros", 1234, 0, 0, 0, "[3A 12 34 00 00 00 00 00 00 00]"},
      {"zero", 0, 0, 0, 0, "[36 00 00 00 00 00 00 00 00 00]"},
      {"the words most significant last", 5, 1, 0, 0, "[3B 10 00 50 00 00 00 00 00 00]"},
      {"sixteen digits", 9999, 9999, 9999, 9999, "[46 99 99 99 99 99 99 99 99 00]"},
      {"negative: each word negated", -1234, 0, 0, 0, "[BA 12 34 00 00 00 00 00 00 00]"},
      {"negative by its second word", -2, -1, 0, 0, "[BB 10 00 20 00 00 00 00 00 00]"},
      {"first word 0xFFFF: empty", -1, 0, 0, 0, nullptr},
      {"second word 0x7FFF: empty", 0, 0x7FFF, 0, 0, nullptr},
      {"a word above 9999: empty", 10000, 0, 0, 0, nullptr},
      {"a negative later word of a positive value: empty", 1, 0, -5, 0, nullptr},
  };
  for (const Case& c : cases) {
    const auto values = Values(Trace(OneColumn(rbtest::kCurrency, 0, {rbtest::Currency(c.w0, c.w1, c.w2, c.w3)})));
    ASSERT_EQ(values.size(), 1u) << c.what;
    EXPECT_EQ(values[0], c.bytes ? std::string("SOEMITFIELD storage=SO_STORAGE_DECIMAL value=decimal") + c.bytes
                                 : Null("SO_STORAGE_DECIMAL"))
        << c.what;
  }
}

TEST(Rbase, TextsAreTrimmedPerPiece) {
  struct Case {
    const char* what;
    uint16_t width;
    rbtest::Value value;
    std::vector<std::string> shown;
  };
  const std::string w128(128, 'w');
  // Trimming works on each piece by itself. A width of 200 splits into 128 and 72 bytes: for "xy"
  // the first piece keeps one blank and still says more=1, and the second, all blank, arrives as
  // an empty continuation. A single blank at the end of a short text stays. The stored lengths
  // show the rounding: width 5 occupies 6 bytes, width 2 occupies 4.
  const Case cases[] = {
      {"two letters and eight blanks", 10, rbtest::Text("AB", 10), {Chunk("AB", 0)}},
      {"nine letters and one blank", 10, rbtest::Text("ABCDEFGHI", 10), {Chunk("ABCDEFGHI ", 0)}},
      {"all blanks", 10, rbtest::Text("", 10), {Chunk("", 0)}},
      {"0xFF 0xFF: empty", 10, rbtest::Raw({0xFF, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), {Chunk("", 0)}},
      {"odd length made even", 5, rbtest::Text("ABCD", 6), {Chunk("ABCD", 0)}},
      {"width below 4 reads 4", 2, rbtest::Text("AB", 4), {Chunk("AB", 0)}},
      {"a piece of 128 keeps one blank", 200, rbtest::Text("xy", 200),
       {Chunk("xy ", 1), Chunk("", 0, false)}},
      {"pieces of 128", 200, rbtest::Text(w128 + "tail", 200), {Chunk(w128, 1), Chunk("tail", 0, false)}},
  };
  for (const Case& c : cases) {
    const auto values = Values(Trace(OneColumn(rbtest::kText, c.width, {c.value})));
    // Compares the whole list, so a missing or an additional piece fails as well as a wrong one.
    EXPECT_EQ(values, c.shown) << c.what;
  }
}

TEST(Rbase, UnknownColumnTypesAreText) {
  // Covers 0, a small number, one that does not fit in a byte and a negative one. The column's
  // length of 6 is used as the text width in each case.
  for (const int16_t type : std::initializer_list<int16_t>{0, 9, 300, -3}) {
    const auto values = Values(Trace(OneColumn(type, 6, {rbtest::Text("odd", 6)})));
    EXPECT_EQ(values, std::vector<std::string>{Chunk("odd", 0)}) << type;
  }
}

TEST(Rbase, NotesFromTheirOffsets) {
  struct Case {
    const char* what;
    rbtest::Value value;
    std::vector<std::string> shown;
  };
  const std::string n140(140, 'n');
  // The literal "\xFF" "bcd" is split because b, c and d are hex digits and would otherwise be
  // taken into the escape. The note of 140 characters shows the division into 128 and 12. The last
  // case claims a length of 60000 for three characters; the text stops where the data does.
  const Case cases[] = {
      {"a short note of four", rbtest::Note("abcd"), {Chunk("abcd", 0)}},
      {"a short note beginning 0xFF", rbtest::Note("\xFF" "bcd"), {Chunk("", 0)}},
      {"an empty note", rbtest::Note(""), {Chunk("", 0)}},
      {"a note in pieces", rbtest::Note(n140), {Chunk(n140.substr(0, 128), 1), Chunk(n140.substr(128), 0, false)}},
      {"a note longer than the data ends with it", rbtest::Note("xyz", 60000), {Chunk("xyz", 0)}},
  };
  for (const Case& c : cases) {
    Database db;
    // The integer column behind the note shows that the reader moves on by the note's place in the
    // record and not by the length of its text.
    db.Add("T       ", {{"N", rbtest::kNote}, {"I", rbtest::kInteger}}).Live({c.value, rbtest::Int(9)});
    auto values = Values(Trace(db));
    std::vector<std::string> want = c.shown;
    want.push_back(Long(9));  // the field after the note is read where it lies
    EXPECT_EQ(values, want) << c.what;
  }
}

// The walk past deleted records ends at a self-link, at a link beyond the
// data, and where the data ends; a loop of live records ends when the table
// has given as many records as the data can hold. Three records of one
// integer lie at 2, 16 and 30 (44 bytes).
TEST(Rbase, BrokenChainsEndTheTable) {
  struct Case {
    const char* what;
    int16_t count;
    std::optional<int32_t> firstLink;
    std::vector<std::pair<size_t, uint32_t>> longs;  // data bytes patched
    std::vector<std::pair<size_t, uint16_t>> words;
    size_t records;
  };
  // A record here is a 10-byte head and a 4-byte integer, so 14 bytes. The link to the next record
  // is at +0 and the word at +8 is 0 for a deleted record: patching 16 and 24 makes the second
  // record deleted and its own successor. A link of 17 is read as 16. A link to 40 leaves 4 of the
  // 10 head bytes inside the 44, so no record is there. The loop stops after three because the
  // data has room for no more.
  const Case cases[] = {
      {"a deleted record linking to itself", 3, {}, {{16, 16}}, {{24, 0}}, 1},
      {"a link beyond the data", 5, {}, {{30, 0x7FFFFFF0}}, {}, 3},
      {"an odd link is taken even", 3, {}, {{2, 17}}, {}, 3},
      {"a first link beyond the data", 3, 1 << 20, {}, {}, 0},
      {"a negative first link", 3, -8, {}, {}, 0},
      {"a loop of live records", 30000, {}, {{30, 2}}, {}, 3},
      {"a head cut by the end of the data", 4, {}, {{30, 40}}, {}, 3},
  };
  for (const Case& c : cases) {
    Database db = OneColumn(rbtest::kInteger, 0, {rbtest::Int(1), rbtest::Int(2), rbtest::Int(3)});
    // Most counts are set above the three records present, so that the end of the table comes from
    // the chain or the data and not from the count.
    db.tables[0].recordCount = c.count;
    db.tables[0].firstLink = c.firstLink;
    rbtest::Files f = db.Write();
    // The patch positions in the cases are fixed numbers that rest on this layout. If the
    // generator's record size changes, the test stops here instead of patching the wrong bytes.
    ASSERT_EQ(f.data.size(), 44u);
    for (const auto& [at, v] : c.longs) rbtest::PutLong(f.data, at, v);
    for (const auto& [at, v] : c.words) rbtest::PutWord(f.data, at, v);
    const auto r = TraceFiles(f);
    ASSERT_TRUE(r.opened) << c.what;
    EXPECT_EQ(Values(r).size(), c.records) << c.what;
    // A broken chain is no failure of the document: the table closes with the ordinary end break.
    EXPECT_EQ(r.lines.back(), kEnd) << c.what;
  }
}

// A database read by the host with the trace's sink and direct reads.
struct Reader {
  // Puts the schema file into the caller's folder, so the folder has to outlive the reader; the
  // schema is needed again at the end of a table. The policy stops at every break, which lets a
  // test halt the read after one record.
  Reader(const rbtest::Files& f, const sftest::ScratchFolder& folder)
      : file(f.data, folder.path()), doc(Plugin(), file), path((folder.path() / "T2.RBF").string()) {
    folder.Write("T1.RBF", f.schema);
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
  }
  // The order of these members matters. The document is built on the file and reports to the
  // trace, so it is declared after both and destroyed before them.
  sf::host::MemoryFile file;
  sf::host::TraceSink trace;
  sf::host::Document doc;
  std::string path;
  std::vector<std::string> Direct(uint32_t key) {
    // Remembers how many lines there were instead of an iterator, since the read appends to the
    // list and may move it. What lies beyond that count belongs to this call. The result must be 0
    // even for a key that names no record.
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    const std::vector<std::string> lines(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
    return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
  }
};

// The records of the first section of a read, each with its break, and
// their keys.
std::pair<std::vector<std::vector<std::string>>, std::vector<uint32_t>> FirstTable(const sf::host::TraceResult& r) {
  // Starts with one open record; each record break closes it and opens the next. The one still
  // open at the end holds no break and is removed, so a table without records gives two empty
  // lists. The break stays in its record, so comparing with a direct read also compares the key.
  std::vector<std::vector<std::string>> records(1);
  std::vector<uint32_t> keys;
  for (const std::string& line : Records(r)) {
    if (line == kNextTable || line == kEnd) break;
    records.back().push_back(line);
    if (line.rfind("SOBREAK", 0) == 0) {
      keys.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.rfind('=') + 1))));
      records.emplace_back();
    }
  }
  records.pop_back();
  return {records, keys};
}

// The key is the data position of the record's first field; a direct read
// delivers the same record, notes included, anywhere, and leaves the place
// of the read (SaveData, stream) as it was; a key that names no live record
// gives every field empty.
TEST(Rbase, DirectReadsFindTheRecord) {
  const Database db = rbtest::Sample();
  const rbtest::Files f = db.Write();
  const auto [records, keys] = FirstTable(TraceFiles(f));
  ASSERT_EQ(records.size(), 3u);
  // 2 is where the records start, 18 the size of the system table's record and 10 this record's
  // head: the key 30 points behind the head, at the first value.
  EXPECT_EQ(keys[0], 2u + 18u + 10u);  // after the system table's record
  sftest::ScratchFolder folder("fltrbase-test");
  Reader reader(f, folder);
  ASSERT_TRUE(reader.doc.Open(kRbase, reader.path));
  // The section has to be begun first, as a direct read needs the columns of the current table.
  ASSERT_TRUE(reader.doc.BeginSection());
  EXPECT_EQ(reader.Direct(keys[2]), records[2]);  // before any read
  ASSERT_EQ(reader.doc.Step(), StepResult::Stopped);
  // Marked after the first record was delivered. The two direct reads that follow go forward and
  // back from there, so a place moved by either of them would show in the comparison.
  const auto place = reader.doc.Mark();
  ASSERT_TRUE(place);
  EXPECT_EQ(reader.Direct(keys[1]), records[1]);
  EXPECT_EQ(reader.Direct(keys[0]), records[0]);
  EXPECT_EQ(reader.doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  const std::vector<std::string> empty = {Null("SO_STORAGE_LONG"),    Null("SO_STORAGE_FLOAT"), Chunk("", 0),
                                          Null("SO_STORAGE_LONG"),    Null("SO_STORAGE_LONG1"),
                                          Null("SO_STORAGE_DECIMAL"), Null("SO_STORAGE_DOUBLE"), Chunk("", 0)};
  // From key 30 the sum adds 80 and gives 110. The 22 is the length of the note's text and the 10
  // is the head of the deleted record, since a key points behind the head.
  const uint32_t deleted = keys[0] + 10 + 4 + 4 + 12 + 4 + 4 + 8 + 8 + 4 + 22;  // Bob's record, after Ann's note
  // The keys lie before the first value, one byte off a live record, beyond the data, and on a
  // deleted record. Unlike an odd link in the chain, the odd key 31 is not rounded down to 30. The
  // break still repeats the key that was asked for.
  for (uint32_t key : {0u, 4u, keys[0] + 1, 0xFFFFFFFFu, static_cast<uint32_t>(f.data.size() + 2), deleted}) {
    std::vector<std::string> expected = empty;
    expected.push_back(Record(key));
    EXPECT_EQ(reader.Direct(key), expected) << key;
  }
  // The read goes on where it stopped: the second record next.
  const size_t before = reader.trace.lines().size();
  ASSERT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
  const std::vector<std::string> rest(reader.trace.lines().begin() + static_cast<ptrdiff_t>(before),
                                      reader.trace.lines().end());
  const auto next = sftest::TraceLinesOf(rest, {"SOBREAK"});
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front(), Record(keys[1]));
}

// The schema file gone at a table's end: the error is reported and the
// document ends (no further table is looked for).
TEST(Rbase, SchemaGoneAtTheTableEndEndsTheDocument) {
  const rbtest::Files f = rbtest::Sample().Write();
  sftest::ScratchFolder folder("fltrbase-test");
  Reader reader(f, folder);
  reader.doc.SetPolicy(BreakPolicy::Sections());
  ASSERT_TRUE(reader.doc.Open(kRbase, reader.path));
  // Has to come after Open, which would otherwise refuse the document for want of its schema. The
  // first table is already known by then, so its records are read and the loss shows only when the
  // next table is looked up.
  std::filesystem::remove(folder.path() / "T1.RBF");
  EXPECT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
  const auto& lines = reader.trace.lines();
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETSECTIONNAME"}).size(), 1u);
  const auto tail = sftest::TraceLinesOf(lines, {"SOREPORTERROR", "SOBREAK"});
  ASSERT_GE(tail.size(), 2u);
  // The error comes directly before the end break, and the read still counts as ended, so the host
  // sees a regular close and not a fault.
  EXPECT_NE(tail[tail.size() - 2].find("SOREPORTERROR"), std::string::npos) << tail[tail.size() - 2];
  EXPECT_EQ(tail.back(), kEnd);
}

// Empty tables go straight to their breaks; a table with a record count of
// 0 delivers none of its records.
TEST(Rbase, EmptyTablesGiveOnlyTheirBreaks) {
  const auto r = Trace(rbtest::Empty());
  ASSERT_TRUE(r.opened);
  const auto breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
  // Two section breaks, one record break and the end. breaks[2] belongs to the one record of ONE
  // and carries its key, so it is not compared; its two values are counted below.
  ASSERT_EQ(breaks.size(), 4u);
  EXPECT_EQ(breaks[0], kNextTable);
  EXPECT_EQ(breaks[1], kNextTable);
  EXPECT_EQ(breaks[3], kEnd);
  EXPECT_EQ(Values(r).size(), 2u);  // ONE's record
}

TEST(Rbase, ColumnsAreClampedAndEndWhereTheSchemaDoes) {
  Database many;
  std::vector<rbtest::Column> columns;
  std::vector<rbtest::Value> values;
  for (int i = 0; i < 230; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'C');
    columns.push_back({name, rbtest::kInteger, 0});
    values.push_back(rbtest::Int(i));
  }
  many.Add("WIDE    ", columns).Live(values);
  auto r = Trace(many);
  ASSERT_TRUE(r.opened);
  // 200 is the limit on columns. The values must be cut at the same column as the descriptions, or
  // the two would no longer match; the last one is column 199, counted from 0.
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}).size(), 200u);
  EXPECT_EQ(Values(r).size(), 200u);
  EXPECT_EQ(Values(r).back(), Long(199));

  // The schema file cut inside the 31st definition: 30 columns.
  rbtest::Files f = many.Write();
  const size_t columnsAt = 1024 + 42 + 18;  // after the directory of one entry
  // A definition takes 18 bytes. The cut falls at 1084 + 540 + 10 = 1634, which leaves 10 bytes of
  // the 31st definition; an incomplete definition is dropped, not filled up.
  f.schema.resize(columnsAt + 18 * 30 + 10);
  r = TraceFiles(f);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}).size(), 30u);
}

TEST(Rbase, FixturesAreWhatTheGeneratorWrites) {
  const std::filesystem::path dir = RBASE_FIXTURE_DIR;
  auto read = [](const std::filesystem::path& p) {
    // Binary mode keeps line-end bytes unchanged. A file that cannot be opened reads as empty and
    // then fails the comparison with the generated bytes.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::pair<const char*, Database> dbs[] = {{"X", rbtest::Sample()}, {"EMPTY", rbtest::Empty()}};
  for (const auto& [name, db] : dbs) {
    const rbtest::Files f = db.Write();
    EXPECT_EQ(read(dir / (std::string(name) + "1.RBF")), f.schema) << name << " (run fltrbase_fixtures)";
    EXPECT_EQ(read(dir / (std::string(name) + "2.RBF")), f.data) << name << " (run fltrbase_fixtures)";
  }
}

// The sample, every value of its records as the host shows them.
TEST(Rbase, TheSampleReadsWhole) {
  const std::filesystem::path dir = RBASE_FIXTURE_DIR;
  std::string error;
  // Reads the stored fixture from disk with its schema X1.RBF beside it, whereas the other tests
  // generate their bytes.
  auto file = sf::host::OsFile::Open(dir / "X2.RBF", &error);
  ASSERT_TRUE(file) << error;
  const auto r = sf::host::TraceDocument(Plugin(), *file, kRbase, BreakPolicy::Sections(), (dir / "X2.RBF").string());
  ASSERT_EQ(r.end, StepResult::Ended);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_STREQ(r.openInfo.typeName, "RBase ");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  const std::vector<std::string> values = Values(r);
  // The deleted record between these two is absent. In the currency values 3C is 0x46 less ten
  // leading zeros, for the six digits 124550, and BA marks -1234.
  const std::vector<std::string> want = {
      // PEOPLE: Ann
      Long(1), "SOEMITFIELD storage=SO_STORAGE_FLOAT value=1.75", Chunk("Ann", 0), Long(2191090),
      "SOEMITFIELD storage=SO_STORAGE_LONG1 value=23400",
      "SOEMITFIELD storage=SO_STORAGE_DECIMAL value=decimal[3C 12 45 50 00 00 00 00 00 00]",
      "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=0.125", Chunk("Likes the night shift.", 0),
      // Carl
      Long(3), Null("SO_STORAGE_FLOAT"), Chunk("Carl Mortime", 0), Null("SO_STORAGE_LONG"),
      Null("SO_STORAGE_LONG1"), "SOEMITFIELD storage=SO_STORAGE_DECIMAL value=decimal[BA 12 34 00 00 00 00 00 00 00]",
      Null("SO_STORAGE_DOUBLE"), Chunk("", 0),
  };
  // The list covers only the first two records, so the read may give more values. The size check
  // is fatal to keep the loop inside the vector.
  ASSERT_GE(values.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(values[i], want[i]) << i;
}

}  // namespace
