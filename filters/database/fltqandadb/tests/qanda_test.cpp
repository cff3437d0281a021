// The Q&A plug-in: value formatting, field descriptions from both kinds of
// names, the record chain and its key, direct reads, damaged chains and
// values. The shared suite (pacing, places, robustness, allocation, record
// access) runs on the fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "values.hpp"

namespace {

using qandatest::Bytes;
using qandatest::Database;
using qandatest::FieldSpec;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kFileId = 1208;

// The plug-in is loaded on the first call, and the static keeps it for the rest of the run, so all
// the tests share one loaded module. The load error is reported where it happens, inside the
// initialiser, and not again in later calls.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(QANDA_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

// The file and the document live only for this call; the checks work on the lines, faults and
// results copied into the TraceResult. Tests that need to act between two reads use Reader
// instead.
sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kFileId, policy);
}

std::string Txt(const std::string& s) { return "SOEMITFIELD storage=SO_STORAGE_TEXT value=\"" + s + "\""; }
// A null value is not the same as Txt(""). A blank number or money value and a field of an absent
// record come out as null, while an empty text value comes out as an empty string.
const std::string kNull = "SOEMITFIELD storage=SO_STORAGE_TEXT value=null";
// One piece of a long text. An empty piece is traced as null with a count of 0, `more` is 1 while
// another piece follows, and `first` is false for the continuation calls, which go through a
// different routine.
std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
std::string RecordBreak(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// Keeps only value and break lines, in the order they were sent, so a comparison covers both the
// values and the place of each break among them.
std::vector<std::string> Records(const std::vector<std::string>& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}
std::vector<std::string> Records(const sf::host::TraceResult& r) { return Records(r.lines); }

// The word "(null)" stands for a false return of FormatNumber, which keeps "no value" apart from
// an empty text.
std::string Number(std::string_view stored, uint8_t decimals, bool grouping, char sep = '.') {
  char buf[64];
  qanda::TextOut out(buf, sizeof buf);
  if (!qanda::FormatNumber(stored, decimals, grouping, sep, out)) return "(null)";
  return std::string(buf, out.size());
}

TEST(QandaValues, Numbers) {
  struct Case {
    const char* stored;
    uint8_t decimals;
    bool grouping;
    const char* shown;
  };
  // Decimals are cut, not rounded: 12.3456 with 2 gives 12.34. They are padded only when the
  // stored text has a point, so 1234.5 becomes 1234.50 but 7 stays 7. With 127 the decimals stay
  // as stored.
  const Case cases[] = {
      {"1234.5", 2, true, "1,234.50"},   {"1234.5", 2, false, "1234.50"},
      {"123", 0, true, "123"},           {"1234567.891", 127, true, "1,234,567.891"},
      {"12.3456", 2, false, "12.34"},    {"7", 2, false, "7"},
      {"-1234", 0, true, "-1,234"},      {"", 2, true, "(null)"},
      {"   ", 2, true, "(null)"},        {"1234.5", 0, true, "1,234"},
  };
  for (const Case& c : cases) EXPECT_EQ(Number(c.stored, c.decimals, c.grouping), c.shown) << c.stored;
  // The separator replaces only the decimal point. Grouping still uses a comma, so with a comma
  // separator the result has two alike: 1,234,50.
  EXPECT_EQ(Number("1234.5", 2, true, ','), "1,234,50");
}

TEST(QandaValues, Money) {
  struct Case {
    uint8_t place;
    uint8_t blank;
    uint8_t decimals;
    bool grouping;
    const char* stored;
    const char* shown;
  };
  // Place 1 puts the symbol before the amount and place 2 after it, with a space between them when
  // blank is 1. Unlike a plain number, money is padded even when no point is stored: 5 with 3
  // decimals gives $5.000.
  const Case cases[] = {
      {1, 1, 2, true, "1234.5", "$ 1,234.50"}, {1, 0, 2, true, "1234.5", "$1,234.50"},
      {2, 1, 2, false, "1234.5", "1234.50 $"}, {2, 0, 0, true, "1234.5", "1,234$"},
      {1, 0, 3, false, "5", "$5.000"},         {1, 1, 2, true, "", "(null)"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh settings, and the symbol and the decimal separator keep their
    // defaults, which the expected texts rely on.
    qanda::Settings s;
    s.symbolPlace = c.place;
    s.symbolBlank = c.blank;
    s.moneyDecimals = c.decimals;
    char buf[64];
    qanda::TextOut out(buf, sizeof buf);
    const bool present = qanda::FormatMoney(c.stored, c.grouping, s, out);
    EXPECT_EQ(present ? std::string(buf, out.size()) : "(null)", c.shown) << c.stored;
  }
}

// FormatDate has no return value to check: text it can't read as a date is written unchanged, so
// there is no null case here.
std::string Date(std::string_view stored, uint8_t format) {
  char buf[64];
  qanda::TextOut out(buf, sizeof buf);
  qanda::FormatDate(stored, format, out);
  return std::string(buf, out.size());
}

TEST(QandaValues, DatesInEveryFormat) {
  // The index is the date format number, 0 to 20. Both parts of 12/20 have two digits, so formats
  // that differ only in leading zeros, such as 3 and 7, look the same in this table; the checks
  // after the loop tell them apart.
  const char* shown[21] = {"12/20/1994",       "Dec 20, 1994", "20 Dec 1994", "12/20/94",   "20/12/94",
                           "12/20/1994",       "20/12/1994",   "12/20/94",    "20/12/94",   "12/20/1994",
                           "20/12/1994",       "December 20, 1994", "20 December 1994", "12-20-94", "12-20-1994",
                           "12-20-94",         "12-20-1994",   "20.12.94",    "20.12.1994", "1994-12-20",
                           "1994/12/20"};
  for (uint8_t f = 0; f <= 20; ++f) EXPECT_EQ(Date("1994/12/20", f), shown[f]) << int{f};
  // Leading zeros of the month go in 3 to 6, 13 and 14; of the day always.
  EXPECT_EQ(Date("1961-03-07", 3), "3/7/61");
  EXPECT_EQ(Date("1961-03-07", 7), "03/7/61");
  // The short year form applies to 1961, which becomes 61, but 2001 keeps its four digits under
  // the same format.
  EXPECT_EQ(Date("2001/03/07", 3), "3/7/2001");
  // What is not a date is shown as stored: a month outside 1 to 12 would
  // have named no month.
  for (const char* stored : {"1994/13/01", "1994/00/01", "1994/12", "soon", "", "1994/1/2/3"}) {
    // Too few parts and too many are refused just like a bad month, and an empty value gives an
    // empty text.
    EXPECT_EQ(Date(stored, 1), stored);
  }
}

TEST(QandaValues, Times) {
  struct Case {
    const char* stored;
    uint8_t format;
    const char* shown;
  };
  // Format 1 is the twelve-hour clock: exactly 12:00 and 24:00 get N and M, 12:30 is pm, and 00:15
  // turns into 12:15 am. The hour loses its leading zero but the minutes keep theirs, as in 9:05
  // am. Formats 2 and 3 keep 24 hours and differ in the separator. Text that is not a time passes
  // through.
  const Case cases[] = {
      {"12:00", 1, "12:00 N"}, {"13:30", 1, "1:30 pm"}, {"24:00", 1, "12:00 M"}, {"00:15", 1, "12:15 am"},
      {"09:05", 1, "9:05 am"}, {"12:30", 1, "12:30 pm"}, {"13:30", 2, "13:30"},  {"13:30", 3, "13.30"},
      {"noon", 1, "noon"},     {"ab:10", 1, "ab:10"},
  };
  for (const Case& c : cases) {
    char buf[64];
    qanda::TextOut out(buf, sizeof buf);
    qanda::FormatTime(c.stored, c.format, out);
    EXPECT_EQ(std::string(buf, out.size()), c.shown) << c.stored << " " << int{c.format};
  }
}

TEST(QandaValues, FieldKinds) {
  struct Case {
    uint8_t kind;
    uint8_t format;
    uint8_t type;
    uint8_t decimals;
    uint8_t grouping;
    uint16_t align;
  };
  // Only the high nibble of the kind byte counts, so 0x1F acts as 0x10. In the format byte the
  // bits 0x60 choose the alignment: 0x20 left, 0x40 right, 0x60 centre, and 0 the default, which
  // is right for numbers and money and left for the others. The remaining bits are the code, which
  // is ignored unless the high nibble is 1: kind 0x00 with code 17 is still long text.
  const Case cases[] = {
      {0x10, 24, qanda::kDate, 0, 0, SO_CELLALIGN_LEFT},     {0x10, 25, qanda::kTime, 0, 0, SO_CELLALIGN_LEFT},
      {0x10, 31, qanda::kTime, 0, 0, SO_CELLALIGN_LEFT},     {0x10, 5, qanda::kNumber, 127, 0, SO_CELLALIGN_RIGHT},
      {0x10, 4, qanda::kNumber, 0, 0, SO_CELLALIGN_RIGHT},   {0x10, 8, qanda::kNumber, 3, 0, SO_CELLALIGN_RIGHT},
      {0x1F, 13, qanda::kMoney, 2, 0, SO_CELLALIGN_RIGHT},   {0x10, 23, qanda::kMoney, 2, 1, SO_CELLALIGN_RIGHT},
      {0x10, 17, qanda::kNumber, 2, 1, SO_CELLALIGN_RIGHT},  {0x10, 0x60 | 17, qanda::kNumber, 2, 1, SO_CELLALIGN_CENTER},
      {0x10, 0x20 | 4, qanda::kNumber, 0, 0, SO_CELLALIGN_LEFT}, {0x20, 0x40, qanda::kText, 0, 0, SO_CELLALIGN_RIGHT},
      {0x20, 0, qanda::kText, 0, 0, SO_CELLALIGN_LEFT},      {0x30, 0, qanda::kLongText, 0, 0, SO_CELLALIGN_LEFT},
      {0x00, 17, qanda::kLongText, 0, 0, SO_CELLALIGN_LEFT},
  };
  for (const Case& c : cases) {
    // The last argument is the number of money decimals, which the plug-in takes from the settings
    // block. That is why it assigns kinds only after it has looked for that block.
    const qanda::FieldKind k = qanda::KindOf(c.kind, c.format, 2);
    EXPECT_EQ(k.type, c.type) << int{c.kind} << "/" << int{c.format};
    EXPECT_EQ(k.decimals, c.decimals) << int{c.kind} << "/" << int{c.format};
    EXPECT_EQ(k.grouping, c.grouping) << int{c.kind} << "/" << int{c.format};
    EXPECT_EQ(k.align, c.align) << int{c.kind} << "/" << int{c.format};
  }
}

// Size and width are the same for every field. Decimals are 20 for text storage and stay 0 for
// long text, because DescribeFields sets them only in the text branch.
std::string Field(const std::string& name, bool longText, const char* align) {
  return "SODEFINEFIELD field={size=58 width=15 name=\"" + name + "\" format={storage=" +
         (longText ? "SO_STORAGE_LONGTEXT" : "SO_STORAGE_TEXT") +
         " display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=" + (longText ? "0" : "20") + " align=" + align + "}}";
}

// The People database's expected output, its keys taken from `db`.
std::vector<std::string> PeopleRecords(const Database& db) {
  // The 300 characters of the second record's notes arrive in pieces of 128, 128 and 44, so that
  // record takes 10 lines and the other two take 8 each. DirectReadsLeaveTheSequenceAlone slices
  // this list by those counts; a change to the People records must be carried over there.
  const std::string x128(128, 'x');
  // The texts follow the builder's default settings: date format 3, time format 1, two money
  // decimals and the symbol in front without a blank. The byte pair FF 01 in the notes turns into
  // two blanks, which with the stored one makes three.
  return {Txt("Ann Lee"), Txt("3/7/61"), Txt("9:15 am"), Txt("$52,000.00"), Txt("1,234.50"),
          Chunk("Joined in   spring", 0), Txt("7"), RecordBreak(db.RecordPos(0)),
          Txt("Bob Ray"), Txt("12/20/94"), Txt("12:00 N"), kNull, Txt("3"), Chunk(x128, 1),
          Chunk(x128, 1, false), Chunk(std::string(44, 'x'), 0, false), kNull, RecordBreak(db.RecordPos(1)),
          Txt("Cy Orr"), Txt("1994/13/01"), Txt("1:30 pm"), Txt("$1,234,567.89"), Txt("12"), Chunk("", 0),
          Txt("-42"), RecordBreak(db.RecordPos(2)), kEnd};
}

TEST(Qanda, ReadsBothVersions) {
  // Version 3 stands for the files without a name offset table. The name blocks differ in size
  // between the two versions, so the record keys differ as well and are taken from each database.
  for (const uint8_t version : {uint8_t{4}, uint8_t{3}}) {
    const Database db = qandatest::People(version);
    const sf::host::TraceResult r = Trace(db.Write());
    ASSERT_TRUE(r.opened) << int{version};
    EXPECT_EQ(r.end, StepResult::Ended);
    // The message is built only when the check fails, that is when the list has an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_DATABASE);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    EXPECT_STREQ(r.openInfo.typeName, "Q&A Database");
    const std::vector<std::string> fields = {
        "SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
        "SOBEGINFIELDS",
        Field("Name", false, "SO_CELLALIGN_LEFT"),
        Field("Born", false, "SO_CELLALIGN_LEFT"),
        Field("Start", false, "SO_CELLALIGN_LEFT"),
        Field("Salary", false, "SO_CELLALIGN_RIGHT"),
        Field("Rating", false, "SO_CELLALIGN_RIGHT"),
        Field("Notes", true, "SO_CELLALIGN_LEFT"),
        Field("", false, "SO_CELLALIGN_CENTER"),
        "SOENDFIELDS"};
    // The filter also lists the section name and date base calls. Neither is in the expected
    // lines, so the test fails if the plug-in starts to send one. The last field's name is empty
    // although the builder stores "Code", because its entry carries the no-name mark.
    EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETSECTIONTYPE", "SOSETSECTIONNAME", "SOSETDATEBASE", "SOBEGINFIELDS",
                                             "SODEFINEFIELD", "SOENDFIELDS"}),
              fields)
        << int{version};
    EXPECT_EQ(Records(r), PeopleRecords(db)) << int{version};
  }
}

TEST(Qanda, FormNamesFollowTheChainOfFormBlocks) {
  Database db = qandatest::People(3);
  // The form starts with 0 7, then 4 and "Name", then 1, then the 4 that counts "Born": 2 + 5 + 1
  // + 1 = 9 bytes. The count therefore ends the first block and its text begins the second, so the
  // reader has to change blocks in the middle of a token.
  db.formSplit = 9;  // inside the second label
  const sf::host::TraceResult r = Trace(db.Write());
  const auto fields = sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"});
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[0], Field("Name", false, "SO_CELLALIGN_LEFT"));
  EXPECT_EQ(fields[1], Field("Born", false, "SO_CELLALIGN_LEFT"));
  EXPECT_EQ(fields[5], Field("Notes", true, "SO_CELLALIGN_LEFT"));
}

TEST(Qanda, LongNamesAreCutAt39) {
  for (const uint8_t version : {uint8_t{4}, uint8_t{3}}) {
    Database db;
    db.version = version;
    db.fields = {{std::string(60, 'n'), qandatest::kTextKind, 0}, {"b", qandatest::kTextKind, 0}};
    db.records = {{"1", "2"}};
    const auto fields = sftest::TraceLinesOf(Trace(db.Write()).lines, {"SODEFINEFIELD"});
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], Field(std::string(39, 'n'), false, "SO_CELLALIGN_LEFT")) << int{version};
    // The second name shows that cutting the first does not upset what follows: in the form, all
    // 60 characters must be consumed although 39 are kept. The builder pads a one-letter label to
    // two characters, since a count byte of 1 would mean a field mark, hence "b " for version 3.
    EXPECT_EQ(fields[1], Field(version == 4 ? "b" : "b ", false, "SO_CELLALIGN_LEFT")) << int{version};
  }
}

TEST(Qanda, MoreThan200FieldsDeliverTheFirst200) {
  Database db;
  std::vector<std::string> values;
  for (int i = 0; i < 230; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    std::string value = "v";
    value += std::to_string(i);
    db.fields.push_back({name, qandatest::kTextKind, 0});
    values.push_back(value);
  }
  db.records = {values, values};
  const sf::host::TraceResult r = Trace(db.Write());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}).size(), 200u);
  const std::vector<std::string> got = Records(r);
  // Each record gives 200 values and one break, and the end break comes once. Index 200 is thus
  // the first record's break and 201 the first value of the second record; the 30 values beyond
  // the limit leave no line.
  ASSERT_EQ(got.size(), 2u * 201 + 1);
  EXPECT_EQ(got[199], Txt("v199"));
  EXPECT_EQ(got[200], RecordBreak(db.RecordPos(0)));
  EXPECT_EQ(got[201], Txt("v0"));
}

// A record block whose offset words are patched after it is written.
TEST(Qanda, DamagedValueOffsetsStayInsideTheBlock) {
  Database db;
  db.fields = {{"a", qandatest::kTextKind, 0}, {"b", qandatest::kTextKind, 0}, {"c", qandatest::kLongTextKind, 0}};
  db.records = {{"one", "two", "three"}};
  const size_t at = db.RecordPos(0);
  struct Case {
    const char* what;
    uint16_t words[4];  // the first offset and the three end offsets
    std::vector<std::string> values;
  };
  // Offsets count from the block's byte 11. The three fields need 1 + 2 * 4 = 9 bytes before the
  // values, so the first starts at 9. Each end is also the next start: with 9, 12, 10, 20 the
  // second value is empty and the third runs from 10 to 20, giving "netwothree". An end of 9000 is
  // cut to the block's 31 bytes, which leaves "three" whole.
  const Case cases[] = {
      {"as written", {9, 12, 15, 20}, {Txt("one"), Txt("two"), Chunk("three", 0)}},
      {"a negative length", {9, 12, 10, 20}, {Txt("one"), Txt(""), Chunk("netwothree", 0)}},
      {"a negative first length", {12, 9, 15, 20}, {Txt(""), Txt("onetwo"), Chunk("three", 0)}},
      {"past the block", {9, 12, 15, 9000}, {Txt("one"), Txt("two"), Chunk("three", 0)}},
      {"all past the block", {9000, 9001, 9002, 9003}, {Txt(""), Txt(""), Chunk("", 0)}},
  };
  for (const Case& c : cases) {
    Bytes bytes = db.Write();
    // The words start at 12 in the block, after the 11-byte head and one more byte. Only they
    // change; the block's length and the chain stay valid.
    for (size_t i = 0; i < 4; ++i) Database::PutWord(bytes, at + 12 + 2 * i, c.words[i]);
    std::vector<std::string> expected = c.values;
    expected.push_back(RecordBreak(static_cast<uint32_t>(at)));
    expected.push_back(kEnd);
    const sf::host::TraceResult r = Trace(bytes);
    EXPECT_EQ(Records(r), expected) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what;
  }
}

TEST(Qanda, OpenNeedsTheHeaderNamesAndARecord) {
  const Database db = qandatest::People(4);
  const std::vector<Bytes> blocks = db.Blocks();
  // Removes one block and chains the rest again, so the distances close over the gap and only the
  // block's absence is tested. The order is header 0, names 1, field table 2, settings 3, then the
  // records.
  auto without = [&](size_t k) {
    std::vector<Bytes> kept = blocks;
    kept.erase(kept.begin() + static_cast<long>(k));
    return Database::Chain(kept);
  };
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  Database noRecords = db;
  noRecords.records.clear();
  Database noSettings = db;
  noSettings.withSettings = false;
  // Without a field table the database still opens, with no fields, and without settings the
  // defaults apply. Both are optional, unlike the three blocks whose absence gives -3.
  const Case cases[] = {
      {"no header", without(0), -3},
      {"no names", without(1), -3},
      {"no record", noRecords.Write(), -3},
      {"shorter than the first block", Bytes(3000, 0), -3},
      {"no field table", without(2), 0},
      {"no settings", noSettings.Write(), 0},
  };
  for (const Case& c : cases) {
    sf::host::MemoryFile file(c.bytes);
    EXPECT_EQ(sf::host::TraceDocument(Plugin(), file, kFileId, BreakPolicy::Sections()).openResult, c.result)
        << c.what;
  }
  // The chain ends at a distance of 0 or less: a record after it is not met.
  Bytes cut = db.Write();
  // The word is the header's distance, read as signed: 0xFFF0 is -16. The header itself is still
  // found, but the walk ends there, so the names are missing.
  Database::PutWord(cut, 3584 + 4, 0xFFF0);
  sf::host::MemoryFile file(cut);
  EXPECT_EQ(sf::host::TraceDocument(Plugin(), file, kFileId, BreakPolicy::Sections()).openResult, -3);
}

TEST(Qanda, StopsAtEveryRecordAndGoesOn) {
  const Database db = qandatest::People(4);
  // The policy stops the read at each record, and the next read goes on from the recordPos kept in
  // the SaveData. The output must equal that of an unbroken read, with no record lost or sent
  // twice.
  const sf::host::TraceResult r = Trace(db.Write(), BreakPolicy::Every());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Records(r), PeopleRecords(db));
}

struct Reader {
  explicit Reader(const Bytes& bytes) : file(bytes), doc(Plugin(), file) {
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
  }
  // The document is built on the file and writes to the trace, so it is declared last: members are
  // destroyed in reverse order, and both outlive it.
  sf::host::MemoryFile file;
  sf::host::TraceSink trace;
  sf::host::Document doc;
  // Returns only the value and break lines this read added, by remembering how many lines the
  // trace held before it.
  std::vector<std::string> Direct(uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    return Records(std::vector<std::string>(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end()));
  }
};

TEST(Qanda, DirectReadsLeaveTheSequenceAlone) {
  const Database db = qandatest::People(4);
  const std::vector<std::string> all = PeopleRecords(db);
  const std::vector<std::string> second(all.begin() + 8, all.begin() + 18);
  const std::vector<std::string> third(all.begin() + 18, all.begin() + 26);
  const Bytes bytes = db.Write();
  Reader reader(bytes);
  ASSERT_TRUE(reader.doc.Open(kFileId, "t.dtf"));
  ASSERT_TRUE(reader.doc.BeginSection());
  // A direct read needs no sequential read before it, and it must not use up the first record,
  // which the step below still expects.
  EXPECT_EQ(reader.Direct(db.RecordPos(2)), third);  // before any read
  ASSERT_EQ(reader.doc.Step(), StepResult::Stopped);
  const auto place = reader.doc.Mark();
  ASSERT_TRUE(place);
  EXPECT_EQ(reader.Direct(db.RecordPos(1)), second);
  EXPECT_EQ(reader.Direct(db.RecordPos(2)), third);
  EXPECT_EQ(reader.doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  const std::vector<std::string> empty = {kNull, kNull, kNull, kNull, kNull, Chunk("", 0), kNull};
  // None of these keys is the start of a record: 0 lies before the first block, 3584 holds the
  // header, and one byte into a record the low kind is taken from a data byte of 0. The two
  // largest lie past the data; the bounds check adds in 64 bits, so 0xFFFFFFFF does not wrap
  // around. The break still reports the key that was asked for.
  for (uint32_t key : {0u, 3584u, db.RecordPos(1) + 1, 0xFFFFFFFFu, static_cast<uint32_t>(bytes.size() + 1)}) {
    std::vector<std::string> expected = empty;
    expected.push_back(RecordBreak(key));
    EXPECT_EQ(reader.Direct(key), expected) << key;
  }
  const size_t before = reader.trace.lines().size();
  ASSERT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
  const std::vector<std::string> rest =
      Records(std::vector<std::string>(reader.trace.lines().begin() + static_cast<ptrdiff_t>(before),
                                       reader.trace.lines().end()));
  EXPECT_EQ(rest, std::vector<std::string>(all.begin() + 8, all.end()));
}

// The plug-in driven as a host would, with a record break of the test's own
// that answers every break 0: the read still returns after the end break.
std::vector<std::pair<uint16_t, uint32_t>> gBreaks;
// The break routine is a plain function pointer and can't carry state, so the calls are collected
// in a global.
int16_t AnswerZero(uint16_t code, uint32_t info, uint32_t, uint32_t) {
  gBreaks.emplace_back(code, info);
  return 0;
}

TEST(Qanda, ReadReturnsAfterTheEndBreakWhateverTheAnswer) {
  const Database db = qandatest::People(4);
  sf::host::MemoryFile file(db.Write());
  const sf::host::EntryPoints& e = Plugin()->entry();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  // The routine is set before the stream is opened, and for this instance only, in place of the
  // host library's own break handling.
  e.setSortN(SO_BREAK, reinterpret_cast<SoRoutine>(&AnswerZero), inst);
  OpenInfo info{};
  ASSERT_EQ(e.streamOpen(stream, kFileId, "t.dtf", &info, inst), 0);
  ASSERT_EQ(e.streamSection(stream, inst), 0);
  // Only the breaks of the read below are to count, also when the test is repeated in one process.
  gBreaks.clear();
  // An answer of 0 means go on, so this one call delivers all three records. The `ended` flag is
  // what stops the loop: recordPos is then 0, and another ReadRecord there would send an empty
  // record and a second end break, again and again.
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {{SO_BREAK_RECORD, db.RecordPos(0)},
                                                               {SO_BREAK_RECORD, db.RecordPos(1)},
                                                               {SO_BREAK_RECORD, db.RecordPos(2)},
                                                               {SO_BREAK_EOF, 0}};
  EXPECT_EQ(gBreaks, expected);
  // Taken down in reverse order of the setup: the stream is closed, then handed back, and the
  // instance it belongs to is freed last.
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
}

// Fixtures: QANDA_WRITE_FIXTURES=DIR writes them from the builder.
TEST(Qanda, FixturesAreWhatTheBuilderWrites) {
  const std::pair<const char*, Database> fixtures[] = {{"people4.dtf", qandatest::People(4)},
                                                       {"people3.dtf", qandatest::People(3)}};
  // With the variable set, the test writes the files and compares nothing. The directory must
  // exist already, as opening a file for output does not create it.
  const char* write = std::getenv("QANDA_WRITE_FIXTURES");
  for (const auto& [name, db] : fixtures) {
    const Bytes bytes = db.Write();
    if (write != nullptr) {
      std::ofstream(std::filesystem::path(write) / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      continue;
    }
    std::ifstream in(std::filesystem::path(QANDA_FIXTURE_DIR) / name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A fixture that can't be opened reads as empty and so fails the comparison.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name;
  }
}

}  // namespace
