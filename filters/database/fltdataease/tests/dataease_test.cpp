// The DataEase plug-in: the form's chain and definitions, the data file
// found beside the form, every kind of value built from the record's
// bytes, deleted records and the end status, the window over the data
// file, and direct record reads. The shared suite runs on the fixtures
// through sf_add_conformance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/scratch_folder.hpp"
#include "support/trace_text.hpp"

namespace {

using detest::Bytes;
using detest::Field;
using detest::Form;
using sf::host::BreakPolicy;
using sf::host::StepResult;

// The tests drive the built plug-in through the host library and judge it by the text lines its
// calls leave in a trace. Trace writes the data file to disk, keeps the form in memory and runs
// the whole document; small text builders spell the lines a test expects, and the two lists are
// compared. DirectReads steps a document by hand instead, because it mixes direct reads into a
// sequential one.
constexpr uint16_t kDataEase = 1205;
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// Loaded at the first call and kept for the process. A failed load is kept too: it is reported
// once, and later callers get the same null pointer.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(DATAEASE_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

// A form read as the host reads it, named `formName` in a folder of its
// own (below `sub` when given), its data file beside it as `dataName`
// (none when empty).
sf::host::TraceResult Trace(const Bytes& form, const Bytes& data, const std::string& formName = "T.DBA",
                            const std::string& dataName = "T.DBM", const std::string& sub = "") {
  // The folder must outlive the trace below: the plug-in opens the data file again at each load of
  // its window, not just once.
  sftest::ScratchFolder folder("fltdataease-test");
  const std::filesystem::path dir = sub.empty() ? folder.path() : folder.path() / sub;
  std::filesystem::create_directories(dir);
  if (!dataName.empty()) {
    std::ofstream f(dir / dataName, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // The form is not written to disk. The plug-in makes the data file's name from the path text
  // passed below, so that text matters even with no file behind it.
  sf::host::MemoryFile file(form, dir);
  return sf::host::TraceDocument(Plugin(), file, kDataEase, BreakPolicy::Sections(), (dir / formName).string());
}

std::vector<std::string> Values(const sf::host::TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD"});
}

std::string Txt(const std::string& s) { return "SOEMITFIELD storage=SO_STORAGE_TEXT value=\"" + s + "\""; }
// An empty value still prints the storage of its field's description, so an empty whole number is
// expected as SO_STORAGE_LONG.
std::string Null(const char* storage) { return std::string("SOEMITFIELD storage=") + storage + " value=null"; }
std::string Long(int32_t v) { return "SOEMITFIELD storage=SO_STORAGE_LONG value=" + std::to_string(v); }
std::string Record(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }

// The values of one field of one record.
std::vector<std::string> OneValue(const Field& f, const Bytes& value) {
  // With one field the record is 3 head bytes and the value, padded with zeros or cut to the
  // field's length. No end mark follows, so the reading ends where the file does.
  Form form;
  form.Add(f);
  return Values(Trace(form.Write(), form.Records({detest::Live({value})})));
}

TEST(DataEase, OpenNeedsItsDataFile) {
  const auto [form, data] = detest::Sample();
  struct Case {
    const char* what;
    std::string formName;
    std::string dataName;
    std::string sub;
    int16_t code;
  };
  // T.DBM exists in both cases without an extension, so -5 there comes from the name alone:
  // DataPath wants a '.' after the last slash, and a.b/T has its only one before it.
  const Case cases[] = {
      {"beside it", "T.DBA", "T.DBM", "", 0},
      {"found in any case", "T.DBA", "t.dbm", "", 0},
      {"a form without an extension", "T", "T.DBM", "", -5},
      {"a '.' only in the folder's name", "T", "T.DBM", "a.b", -5},
      {"no data file", "T.DBA", "", "", -5},
      {"another data file", "T.DBA", "U.DBM", "", -5},
      {"the extension after the last '.'", "T.X.DBA", "T.X.DBM", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trace(form, data, c.formName, c.dataName, c.sub).openResult, c.code) << c.what;
  }
}

TEST(DataEase, FormFaultsAreRefused) {
  Form f = detest::SampleForm();
  struct Case {
    const char* what;
    Bytes form;
    int16_t code;
  };
  Bytes badType = f.Write();
  badType[40 + 2] = 9;
  Bytes badByte13 = f.Write();
  badByte13[40 + 13] = 5;
  Bytes negative = f.Write();
  // 18 is where Write puts L, at A + B + 4 = 10 + 4 + 4. As a signed word 0x8000 is negative,
  // which Open refuses.
  detest::PutWord(negative, 18, 0x8000);
  Bytes cut = f.Write();
  cut.resize(40 + 16 * 3);
  // -3 is kept for a form whose first word cannot be read. In the third form A is 0x7FFF, so B is
  // looked for at 32769, far past its two bytes.
  const Case cases[] = {
      {"empty", {}, -3},
      {"one byte", {7}, -3},
      {"A beyond the form", {0xFF, 0x7F}, -2},
      {"a type above 8", badType, -2},
      {"byte 13 above 4", badByte13, -2},
      {"a negative definitions length", negative, -2},
      {"definitions cut", cut, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(Trace(c.form, {}).openResult, c.code) << c.what;
}

TEST(DataEase, TheSampleGivesItsValues) {
  const auto [form, data] = detest::Sample();
  const auto r = Trace(form, data);
  ASSERT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_STREQ(r.openInfo.typeName, "DataEase 4.x");
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETDATEBASE"}).front(), "SOSETDATEBASE day=2154340 flag=0");
  // Twelve lines a record, in field order. After a zero byte the telephone formats and the picture
  // keep their fixed characters and give blanks between them, while a plain formatted text or a
  // date gives null. An empty kText field is an empty string, not null.
  const std::vector<std::string> want = {
      Txt("Ann Smith"), Txt("(555)-123-4567"), Txt("123-45-6789"), Txt("AB-1234"), Txt("ABCD"), Long(42),
      Long(100000), "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=19.75",
      "SOEMITFIELD storage=SO_STORAGE_FLOAT value=0.5", Txt("01/25/94"), Txt("23:59:59"), Txt("green"),
      // the deleted record is passed over
      Txt("Bob"), Txt("(555)-   -    "), Txt("12 -  -    "), Txt("AB-12  "), Null("SO_STORAGE_TEXT"), Long(-1),
      Null("SO_STORAGE_LONG"), "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=-2.5",
      "SOEMITFIELD storage=SO_STORAGE_FLOAT value=-1.25", Null("SO_STORAGE_TEXT"), Null("SO_STORAGE_TEXT"),
      Null("SO_STORAGE_TEXT"),
      Txt(""), Txt("(   )-   -    "), Txt("   -  -    "), Txt("AB-    "), Null("SO_STORAGE_TEXT"),
      Null("SO_STORAGE_LONG"), Long(-7), "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=0",
      "SOEMITFIELD storage=SO_STORAGE_FLOAT value=3", Txt("12/31/99"), Txt("00:00:01"), Txt("blue"),
  };
  EXPECT_EQ(Values(r), want);
  // The second of the file's four records is deleted: after the first, the search starts at size
  // and finds its record at 2 * size, and the next starts at 3 * size.
  const size_t size = detest::SampleForm().RecordSize();
  const auto breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
  // A key is where its record's search began, plus 1: the second record's
  // at the deleted one.
  EXPECT_EQ(breaks, (std::vector<std::string>{Record(1), Record(static_cast<uint32_t>(size + 1)),
                                              Record(static_cast<uint32_t>(3 * size + 1)), kEnd}));
}

TEST(DataEase, FieldDescriptions) {
  const auto [form, data] = detest::Sample();
  const auto fields = sftest::TraceLinesOf(Trace(form, data).lines, {"SODEFINEFIELD"});
  ASSERT_EQ(fields.size(), 12u);
  // For texts, decimals carries a length: PHONE has width 10 and 4 fixed characters, so 14, and
  // PART, a picture, shows its 5 bytes in the record, not the 7 characters of AB-1234. For real
  // numbers it is width - digits - 1. RATE is aligned left because its number kind is 2.
  const std::pair<size_t, const char*> parts[] = {
      {0, "width=12 name=\"NAME\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 "
          "decimals=12 align=SO_CELLALIGN_LEFT}"},
      {1, "width=10 name=\"PHONE\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 "
          "decimals=14"},
      {2, "name=\"SSN\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=11"},
      {3, "name=\"PART\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=5"},
      {5, "name=\"COUNT\" format={storage=SO_STORAGE_LONG display=SO_DISPLAY_GENERAL flags=0x00000008 decimals=0 "
          "align=SO_CELLALIGN_RIGHT}"},
      {7, "name=\"PRICE\" format={storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_FIXED flags=0x00000008 decimals=2 "
          "align=SO_CELLALIGN_RIGHT}"},
      {8, "name=\"RATE\" format={storage=SO_STORAGE_FLOAT display=SO_DISPLAY_FIXED flags=0x00000008 decimals=3 "
          "align=SO_CELLALIGN_LEFT}"},
      {11, "width=6 name=\"COLOUR\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 "
           "decimals=6"},
  };
  for (const auto& [i, part] : parts) EXPECT_NE(fields[i].find(part), std::string::npos) << fields[i];
  // Names are read up to 39 characters.
  Form f;
  f.Add({.name = std::string(45, 'N'), .type = detest::kText, .width = 3, .length = 3});
  const auto one = sftest::TraceLinesOf(Trace(f.Write(), f.Records({})).lines, {"SODEFINEFIELD"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NE(one[0].find("name=\"" + std::string(39, 'N') + "\""), std::string::npos) << one[0];
}

TEST(DataEase, ValuesFromTheRecordBytes) {
  struct Case {
    const char* what;
    Field field;
    Bytes value;
    std::string shown;  // empty: the reading ends at this record
  };
  const Field phone{.name = "P", .type = detest::kFormatted, .width = 10, .length = 10, .format = 4};
  Field phone13 = phone;
  // Width 13 gives 13 + 4 = 17 characters. The first 14 use up the ten digits; the last three ask
  // for bytes beyond the field's length, which count as blanks.
  phone13.width = 13;
  const Field shortNumber{.name = "N", .type = detest::kNumber, .width = 6, .length = 2};
  const Field date{.name = "D", .type = detest::kDate, .width = 8, .length = 6};
  // Whole numbers of 1, 2 and 4 bytes give up their lowest value to mean empty: 0x80 is empty,
  // 0xFE is -2. In the picture each '0' takes the next data byte: #0-0/0-0 with 123 places 1, 2
  // and 3, and the fourth '0' finds no byte and becomes a blank.
  const Case cases[] = {
      {"telephone of width 10", phone, detest::Chars("5551234567", 10), Txt("(555)-123-4567")},
      {"telephone of width 13: three blanks after", phone13, detest::Chars("5551234567", 10),
       Txt("(555)-123-4567   ")},
      {"short 0x00 0x80: empty", shortNumber, {0x00, 0x80}, Null("SO_STORAGE_LONG")},
      {"short 0xFF 0xFF", shortNumber, {0xFF, 0xFF}, Long(-1)},
      {"byte 0x80: empty", {.name = "N", .type = detest::kNumber, .width = 3, .length = 1}, {0x80},
       Null("SO_STORAGE_LONG")},
      {"byte 0xFE", {.name = "N", .type = detest::kNumber, .width = 3, .length = 1}, {0xFE}, Long(-2)},
      {"an integer of 3 bytes ends the reading", {.name = "N", .type = detest::kNumber, .width = 3, .length = 3},
       {1, 2, 3}, ""},
      {"a number of another kind: a zero byte", {.name = "N", .type = detest::kNumber, .width = 3, .length = 2,
                                                 .kind = 5},
       {1, 2}, Txt("")},
      {"date 012594", date, detest::Chars("012594", 6), Txt("01/25/94")},
      {"date with a zero: empty", date, detest::Chars("0125", 6), Null("SO_STORAGE_TEXT")},
      {"date of width 9 ends the reading", {.name = "D", .type = detest::kDate, .width = 9, .length = 6},
       detest::Chars("012594", 6), ""},
      {"time 123456", {.name = "T", .type = detest::kTime, .width = 8, .length = 6}, detest::Chars("123456", 6),
       Txt("12:34:56")},
      {"text without its blanks", {.name = "T", .type = detest::kText, .width = 8, .length = 8},
       detest::Chars("  ab c  ", 8), Txt("ab c")},
      {"text up to its zero", {.name = "T", .type = detest::kText, .width = 8, .length = 8},
       detest::Chars("ab\0cd", 8), Txt("ab")},
      {"plain formatted with a zero: empty",
       {.name = "T", .type = detest::kFormatted, .width = 4, .length = 4, .format = 0}, detest::Chars("ab", 4),
       Null("SO_STORAGE_TEXT")},
      {"plain formatted wider than its bytes: blanks",
       {.name = "T", .type = detest::kFormatted, .width = 6, .length = 4, .format = 0}, detest::Chars("abcd", 4),
       Txt("abcd  ")},
      {"format 128: empty", {.name = "T", .type = detest::kFormatted, .width = 4, .length = 4, .format = 128},
       detest::Chars("abcd", 4), Null("SO_STORAGE_TEXT")},
      {"a picture", {.name = "T", .type = detest::kFormatted, .width = 8, .length = 3, .format = 127,
                     .picture = "#0-0/0-0"},
       detest::Chars("123", 3), Txt("#1-2/3- ")},
      {"choice 1", {.name = "C", .type = detest::kChoice, .width = 5, .length = 1, .choices = {"yes", "no"}}, {1},
       Txt("yes")},
      {"choice 0: empty", {.name = "C", .type = detest::kChoice, .width = 5, .length = 1, .choices = {"yes"}}, {0},
       Null("SO_STORAGE_TEXT")},
      {"a choice beyond its list ends the reading",
       {.name = "C", .type = detest::kChoice, .width = 5, .length = 1, .choices = {"yes"}}, {2}, ""},
      {"type 6: empty", {.name = "X", .type = 6, .width = 5, .length = 2}, {1, 2}, Null("SO_STORAGE_TEXT")},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> values = OneValue(c.field, c.value);
    // A sequential read decodes the whole record before it sends anything, so a field that fails
    // leaves no line at all, where an empty value leaves a null one.
    if (c.shown.empty()) {
      EXPECT_TRUE(values.empty()) << c.what << ": " << (values.empty() ? "" : values[0]);
    } else {
      EXPECT_EQ(values, std::vector<std::string>{c.shown}) << c.what;
    }
  }
}

// Status 1 passes a record; 16 ends the data; a field beyond the record
// ends the reading.
TEST(DataEase, StatusBytesAndBounds) {
  Form f;
  f.Add({.name = "A", .type = detest::kText, .width = 2, .length = 2});
  Bytes data = f.Records({detest::Live({detest::Chars("a", 2)}), detest::Deleted({detest::Chars("b", 2)}),
                          detest::Live({detest::Chars("c", 2)}), detest::Live({detest::Chars("d", 2)})});
  // A record is 3 + 2 = 5 bytes, so this is the fourth one's status, at 15. 16 is the lowest end
  // status.
  data[3 * f.RecordSize()] = 16;
  EXPECT_EQ(Values(Trace(f.Write(), data)), (std::vector<std::string>{Txt("a"), Txt("c")}));
  // The same values come by another way: this record is passed over, and the reading ends at 20,
  // where the file has no more bytes.
  data[3 * f.RecordSize()] = 15;
  EXPECT_EQ(Values(Trace(f.Write(), data)), (std::vector<std::string>{Txt("a"), Txt("c")})) << "15 is odd: deleted";
  // A field whose offset lies beyond the record.
  Bytes form = f.Write();
  // Bytes 9 and 10 of a definition are the field's offset. 40 + 2 exceeds the record's 5 bytes, so
  // FieldBytes gives nothing and the field fails.
  detest::PutWord(form, 40 + 9, 40);
  const auto r = Trace(form, data);
  EXPECT_TRUE(Values(r).empty());
  EXPECT_EQ(r.lines.back(), kEnd);
}

// Records over many windows of the data file, the form in a folder whose
// path is long: every window reaches the data file.
TEST(DataEase, EveryWindowReachesTheDataFile) {
  Form f;
  f.Add({.name = "N", .type = detest::kNumber, .width = 6, .length = 4});
  f.Add({.name = "T", .type = detest::kText, .width = 90, .length = 90});
  std::vector<detest::Record> records;
  // A record is 3 + 4 + 90 = 97 bytes, so a window of 2048 holds 21 of them and a piece of the
  // next: that one's number ends at 2044 but its text at 2134, which forces a new window within a
  // record.
  for (int i = 0; i < 300; ++i) records.push_back(detest::Live({detest::Long(i), detest::Chars("x", 90)}));
  const std::string sub(60, 'd');
  const auto r = Trace(f.Write(), f.Records(records), "FORM.DBA", "FORM.DBM", sub);
  ASSERT_EQ(r.end, StepResult::Ended);
  const auto values = Values(r);
  ASSERT_EQ(values.size(), 600u);
  EXPECT_EQ(values[598], Long(299));
}

// A direct read with a key a break gave delivers that record again (the
// deleted records before it passed again), moves nothing, and a key that
// finds no record gives every field empty.
TEST(DataEase, DirectReads) {
  const auto [form, data] = detest::Sample();
  const auto straight = Trace(form, data);
  const auto lines = sftest::TraceLinesOf(straight.lines, {"SOEMITFIELD", "SOBREAK"});
  // One group a record: its values, then its break. Each break opens a new group, so the last is
  // still empty when the end break stops the loop, and is taken off.
  std::vector<std::vector<std::string>> records(1);
  for (const std::string& l : lines) {
    if (l == kEnd) break;
    records.back().push_back(l);
    if (l.rfind("SOBREAK", 0) == 0) records.emplace_back();
  }
  records.pop_back();
  ASSERT_EQ(records.size(), 3u);
  sftest::ScratchFolder folder("fltdataease-test");
  folder.Write("T.DBM", data);
  sf::host::MemoryFile file(form, folder.path());
  sf::host::TraceSink trace;
  sf::host::Document doc(Plugin(), file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kDataEase, (folder.path() / "T.DBA").string()));
  ASSERT_TRUE(doc.BeginSection());
  // Takes only the lines this call added. The break among them carries the key asked for, so whole
  // groups can be compared.
  const auto direct = [&](uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    const std::vector<std::string> got(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
    return sftest::TraceLinesOf(got, {"SOEMITFIELD", "SOBREAK"});
  };
  const uint32_t size = static_cast<uint32_t>(detest::SampleForm().RecordSize());
  // Asked for before the sequential read begins. The search passes the deleted record at size and
  // delivers the one at 2 * size; recordPos stays 0, so the Step below still gives the first
  // record.
  EXPECT_EQ(direct(size + 1), records[1]);
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const auto place = doc.Mark();
  EXPECT_EQ(direct(3 * size + 1), records[2]);
  EXPECT_EQ(doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  // 0 names no record; 4 * size + 1 and 100 * size + 1 start where no records are left; size and 2
  // are not a whole number of records plus 1. The largest key either breaks that rule too or lies
  // above INT32_MAX, where no window is loaded.
  for (uint32_t key : {0u, 4 * size + 1, 100 * size + 1, size, 2u, 0xFFFFFFFFu}) {
    const auto got = direct(key);
    // Twelve empty fields and the break: a direct read that finds nothing still answers with a
    // record, not with the end break.
    ASSERT_EQ(got.size(), 13u) << key;
    for (size_t i = 0; i < 12; ++i) EXPECT_NE(got[i].find("value=null"), std::string::npos) << key << " " << got[i];
    EXPECT_EQ(got.back(), Record(key));
  }
  // The read goes on with the second record.
  const size_t before = trace.lines().size();
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  const std::vector<std::string> rest(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
  EXPECT_EQ(sftest::TraceLinesOf(rest, {"SOBREAK"}).front(), Record(size + 1));
}

TEST(DataEase, FixturesAreWhatTheGeneratorWrites) {
  const std::filesystem::path dir = DATAEASE_FIXTURE_DIR;
  auto read = [](const std::filesystem::path& p) {
    // Binary mode and buffer iterators keep each byte as it is, white space included. A file that
    // cannot be opened reads as no bytes.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::pair<const char*, std::pair<Bytes, Bytes>> tables[] = {{"SAMPLE", detest::Sample()},
                                                                    {"EMPTY", detest::Empty()}};
  // The tests above use the generator's bytes, not these files, so a changed sample needs the
  // files written again.
  for (const auto& [name, t] : tables) {
    EXPECT_EQ(read(dir / (std::string(name) + ".DBA")), t.first) << name << " (run fltdataease_fixtures)";
    EXPECT_EQ(read(dir / (std::string(name) + ".DBM")), t.second) << name << " (run fltdataease_fixtures)";
  }
}

}  // namespace
