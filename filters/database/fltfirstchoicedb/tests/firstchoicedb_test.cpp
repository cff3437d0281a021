// The First Choice database plug-in: value cleaning, widths from the width
// table or the first record, names from the form's labels, both page
// layouts, the older layout's damaged chains, keys and direct reads, and
// the refusals. The shared suite runs on the fixtures through
// sf_add_conformance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using fctest::Bytes;
using fctest::Database;
using sf::host::BreakPolicy;
using sf::host::StepResult;

// Builds First Choice databases in memory, runs them through the plug-in and compares the calls it
// makes, as text lines, with expected lines spelled by Chunk, RecordBreak and Field. Records
// narrows a trace to its value and break lines, and RecordPositions gives the keys, so
// expectations follow the builder's layout. Below Trace, Reader drives a Document for
// single-record reads, and one test calls the entry points itself, collecting breaks in gBreaks.
// The last test compares the builder's bytes with the stored fixtures or writes them.
constexpr uint16_t kFileId = 1214;

// The static loads the plug-in on the first call and shares it with the later ones. A failed load
// is reported in the test that asks first, and the null pointer is then kept for the rest of the
// run.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(FIRSTCHOICEDB_PLUGIN, &error);
    // EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a lambda that
    // returns one.
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kFileId, policy);
}

// Chunk("Lee", 0) gives SOEMITFIELDTEXT chars="Lee" count=3 more=0. An empty text must come as a
// null pointer with count 0. `more` is 1 when another chunk of the same value follows, and `first`
// is false for those following chunks, which arrive by the MORE call.
std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
// The key is the byte position of the record's first page, not its number.
std::string RecordBreak(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// SOEMITFIELD is kept although no expectation uses it, so that a value sent by that call shows up
// as a mismatch.
std::vector<std::string> Records(const std::vector<std::string>& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}
std::vector<std::string> Records(const sf::host::TraceResult& r) { return Records(r.lines); }

// Only the width and the name vary: each field is expected as left-aligned long text, whatever its
// values look like.
std::string Field(const std::string& name, int width) {
  return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + name +
         "\" format={storage=SO_STORAGE_LONGTEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 "
         "align=SO_CELLALIGN_LEFT}}";
}

// A one-field database of the given values.
Database OneField(bool newer, std::vector<std::string> values) {
  Database db;
  db.newer = newer;
  db.labels = {"Value:"};
  // Each value becomes a record of its own. Widths stay empty, so a newer file gets no width table
  // unless the caller adds one.
  for (std::string& v : values) db.records.push_back({std::move(v)});
  return db;
}

// A second record, "next", follows each case, so a value that is cut or read too far also shows in
// what comes after it.
TEST(FirstChoiceDb, ValuesAreCleaned) {
  struct Case {
    const char* what;
    std::string stored;
    std::vector<std::string> chunks;
  };
  const std::string x128(128, 'x');
  // A return after a hyphen vanishes and joins the word, other inner returns become blanks, and
  // control characters go without a blank. 300 characters arrive as 128 + 128 + 44; of 1100 only 8
  // x 128 = 1024 arrive, the last chunk with more=0. The literal "a\x01" "b" is split because
  // \x01b would be read as one escape.
  const Case cases[] = {
      {"blanks around", "  New York ", {Chunk("New York", 0)}},
      {"a broken word", "data-\rbase", {Chunk("data-base", 0)}},
      {"a line end", "first\rline", {Chunk("first line", 0)}},
      {"a line end first and last", "\r first\r\r", {Chunk("first", 0)}},
      {"control characters", "a\x01" "b\tc", {Chunk("abc", 0)}},
      {"300 characters", std::string(300, 'x'),
       {Chunk(x128, 1), Chunk(x128, 1, false), Chunk(std::string(44, 'x'), 0, false)}},
      {"over 1024", std::string(1100, 'x'),
       {Chunk(x128, 1), Chunk(x128, 1, false), Chunk(x128, 1, false), Chunk(x128, 1, false), Chunk(x128, 1, false),
        Chunk(x128, 1, false), Chunk(x128, 1, false), Chunk(x128, 0, false)}},
      {"empty", "", {Chunk("", 0)}},
      {"blanks only", "   ", {Chunk("", 0)}},
  };
  // The stored lengths differ by layout: the builder counts a return twice in the newer one, so
  // "first\rline" has the length 11 there and 10 in the older.
  for (bool newer : {true, false}) {
    for (const Case& c : cases) {
      const Database db = OneField(newer, {c.stored, "next"});
      const sf::host::TraceResult r = Trace(db.Write());
      ASSERT_TRUE(r.opened) << c.what;
      const std::vector<uint32_t> keys = db.RecordPositions();
      std::vector<std::string> expected = c.chunks;
      expected.push_back(RecordBreak(keys[0]));
      expected.push_back(Chunk("next", 0));
      expected.push_back(RecordBreak(keys[1]));
      expected.push_back(kEnd);
      EXPECT_EQ(Records(r), expected) << c.what << (newer ? " newer" : " older");
      // gtest evaluates the message only on a failure, so front() is not called on an empty list.
      EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    }
  }
}

TEST(FirstChoiceDb, WidthsFromTheTableOrTheFirstRecord) {
  struct Case {
    const char* what;
    std::vector<std::string> widths;
    std::string first;
    int width;
  };
  // Table digits are gathered across letters, at most three: "ab w0x4y5" gives 045, so 45, and
  // "W1234" gives 123. Zero and numbers too large, such as 257 from "xw2a5b7", fall back to 10. A
  // measured width is the trimmed length plus 2, held between 10 and 250: a, ten blanks and b make
  // 12, so 14.
  const Case cases[] = {
      {"W25", {"W25"}, "", 25},
      {"w and letters between", {"xw2a5b7"}, "", 10},
      {"w, then three digits", {"ab w0x4y5"}, "", 45},
      {"three digits of 4", {"W1234"}, "", 123},
      {"W0", {"W0"}, "", 10},
      {"W300", {"W300"}, "", 10},
      {"no letter", {"25"}, "", 10},
      {"measured: 2 characters", {}, "ab", 10},
      {"measured: 20 characters", {}, std::string(20, 'c'), 22},
      {"measured: inner blanks count", {}, "  a          b  \r", 14},
      {"measured: 300 characters", {}, std::string(300, 'c'), 250},
      {"measured: inner blanks and returns", {}, "aaaa\r\r  bbbb  ", 14},
  };
  for (const Case& c : cases) {
    // The newer layout, because the builder writes a width table only there.
    Database db = OneField(true, {c.first});
    db.widths = c.widths;
    const auto fields = sftest::TraceLinesOf(Trace(db.Write()).lines, {"SODEFINEFIELD"});
    // The assertion guards the index below it.
    ASSERT_EQ(fields.size(), 1u) << c.what;
    EXPECT_EQ(fields[0], Field("Value", c.width)) << c.what;
  }
}

// Values of 30 characters measure 32, which tells a measured width from the fixed 10. F255 is the
// 256th field and the last one measured.
TEST(FirstChoiceDb, FieldsPast256HaveTheWidth10) {
  Database db;
  std::vector<std::string> values;
  for (int i = 0; i < 260; ++i) {
    std::string label = "F";
    label += std::to_string(i);
    db.labels.push_back(label);
    values.push_back(std::string(30, 'v'));
  }
  db.records = {values};
  const sf::host::TraceResult r = Trace(db.Write());
  const auto fields = sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"});
  ASSERT_EQ(fields.size(), 260u);
  EXPECT_EQ(fields[255], Field("F255", 32));
  EXPECT_EQ(fields[256], Field("F256", 10));
  // One chunk for each of the 260 values, then the record break and the end break: fields past 256
  // lose their width but not their values.
  EXPECT_EQ(Records(r).size(), 260u + 2);
}

TEST(FirstChoiceDb, NamesFromTheFormLabels) {
  Database db = OneField(true, {"v"});
  // The names drop the colon and trailing blanks, and 50 characters are cut to 39.
  db.labels = {"Last Name:", std::string(50, 'L'), "", "Zip  "};
  db.records = {{"a", "b", "c", "d"}};
  const auto fields = sftest::TraceLinesOf(Trace(db.Write()).lines, {"SODEFINEFIELD"});
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], Field("Last Name", 10));
  EXPECT_EQ(fields[1], Field(std::string(39, 'L'), 10));
  EXPECT_EQ(fields[2], Field("", 10));
  EXPECT_EQ(fields[3], Field("Zip", 10));
}

// The Contacts database's records, the third record's notes spanning two
// pages.
std::vector<std::string> ContactRecords(const Database& db, const std::vector<uint32_t>& keys) {
  (void)db;
  const std::string n128(128, 'n');
  // Ray's notes, 200 n and "data-\rbase", split into 128 n and then 72 n with "data-base". The
  // records take 4, 5 and 4 lines before the end break; the direct-read test slices by these
  // counts, so a changed line here moves its indexes.
  return {Chunk("Lee", 0),      Chunk("New York", 0), Chunk("first line", 0), RecordBreak(keys[0]),
          Chunk("Ray", 0),      Chunk("Paris", 0),    Chunk(n128, 1),
          Chunk(std::string(72, 'n') + "data-base", 0, false), RecordBreak(keys[1]),
          Chunk("Orr", 0),      Chunk("", 0),         Chunk("x", 0),          RecordBreak(keys[2]),
          kEnd};
}

TEST(FirstChoiceDb, ReadsBothLayouts) {
  for (bool newer : {true, false}) {
    const Database db = fctest::Contacts(newer);
    const sf::host::TraceResult r = Trace(db.Write());
    ASSERT_TRUE(r.opened) << newer;
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_DATABASE);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    EXPECT_STREQ(r.openInfo.typeName, "First Choice (Database)");
    // Newer widths come from the items W12, w30 and W0, the last giving 10. Older ones are
    // measured on the first record: "Lee" and "New York" give 10, "first line" has 10 characters
    // and gives 12.
    const std::vector<std::string> section = {"SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
                                              "SOSETDATEBASE day=2415020 flag=1",
                                              "SOBEGINFIELDS",
                                              Field("Last Name", newer ? 12 : 10),
                                              Field("City", newer ? 30 : 10),
                                              Field("Notes", newer ? 10 : 12),
                                              "SOENDFIELDS"};
    EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETSECTIONTYPE", "SOSETDATEBASE", "SOBEGINFIELDS", "SODEFINEFIELD",
                                             "SOENDFIELDS"}),
              section)
        << newer;
    const std::vector<uint32_t> keys = db.RecordPositions();
    EXPECT_EQ(Records(r), ContactRecords(db, keys)) << newer;
    // Stopping at every break and going on must neither lose nor repeat a line.
    EXPECT_EQ(Records(Trace(db.Write(), BreakPolicy::Every())), ContactRecords(db, keys)) << newer;
  }
}

// Older layout: a record chain that comes back to a record, and one shorter
// than the header's count: each record is delivered once.
TEST(FirstChoiceDb, OlderChainsThatLoopOrEndEarly) {
  Database db = fctest::Contacts(false);
  // Taken before the damage: the patches and the header count change bytes in place, so the
  // positions hold for all three files.
  const std::vector<uint32_t> keys = db.RecordPositions();
  Bytes loop = db.Write();
  // The word at + 2 of a record's first page names the next record's page; the last record now
  // leads back to the first.
  Database::PutWord(loop, keys[2] + 2, static_cast<uint16_t>(keys[0] / 128));
  // With a count of 9, the header cannot be what stops the loop after three records.
  Database::PutWord(loop, 6, 9);
  db.headerCount = 7;
  const Bytes shorter = db.Write();
  // A record whose own page chain comes back to its first page.
  Bytes pageLoop = fctest::Contacts(false).Write();
  // The word at + 0 links the pages of one record; here the page names itself.
  Database::PutWord(pageLoop, keys[2], static_cast<uint16_t>(keys[2] / 128));
  for (const Bytes* bytes : std::initializer_list<const Bytes*>{&loop, &shorter, &pageLoop}) {
    const sf::host::TraceResult r = Trace(*bytes);
    ASSERT_TRUE(r.opened);
    const std::vector<std::string> got = Records(r);
    ASSERT_EQ(std::count(got.begin(), got.end(), kEnd), 1);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("SOBREAK code=SO_BREAK_RECORD", 0) == 0; }), 3);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  }
}

TEST(FirstChoiceDb, Refusals) {
  const Bytes newer = fctest::Contacts(true).Write();
  const Bytes older = fctest::Contacts(false).Write();
  const std::vector<uint32_t> newerKeys = fctest::Contacts(true).RecordPositions();
  // Works on a copy, so each case starts from an undamaged file. Offsets are not checked against
  // the size.
  auto patched = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  // Words are little-endian: {0x00, 0x10} is page 4096, far past the end. In the newer layout the
  // form is at page 8, so 9 misses it and a width table at 8 lands on it. Ray's record has two
  // pages, so newerKeys[1] + 128 is its continuation. The two unpatched files at the end must
  // open, which ties each refusal to its patch.
  const Case cases[] = {
      {"no records", patched(newer, 6, {0, 0}), -3},
      {"signature byte", patched(newer, 8, {0x0D}), -2},
      {"signature text", patched(newer, 12, {'b'}), -2},
      {"newer: form page past the end", patched(newer, 0, {0x00, 0x10}), -3},
      {"newer: last page past the end", patched(newer, 2, {0x00, 0x10}), -3},
      {"newer: form elsewhere", patched(newer, 0, {9, 0}), -2},
      {"newer: width table elsewhere", patched(newer, 32, {8, 0}), -2},
      {"newer: width table not named", patched(newer, 32, {0xFF, 0xFF}), -2},
      {"newer: continuation of another kind", patched(newer, newerKeys[1] + 128, {3}), -2},
      {"newer: more records than counted", patched(newer, 6, {2, 0}), -2},
      {"newer: a block past the last page", patched(newer, newerKeys[2] + 2, {5, 0}), -2},
      {"newer: no form", patched(newer, 8 * 128, {0}), -2},
      {"older: form page none", patched(older, 0, {0xFF, 0xFF}), -3},
      {"older: a chain page past the end", patched(older, 128, {0x00, 0x10}), -2},
      {"short file", Bytes(older.begin(), older.begin() + 20), -2},
      {"newer layout", newer, 0},
      {"older layout", older, 0},
  };
  for (const Case& c : cases) {
    sf::host::MemoryFile file(c.bytes);
    EXPECT_EQ(sf::host::TraceDocument(Plugin(), file, kFileId, BreakPolicy::Sections()).openResult, c.result)
        << c.what;
  }
}

// Keeps one document open across sequential and direct reads, with all its calls gathered in one
// trace. Member order matters: doc is built after the file and the sink it is given, and destroyed
// before them.
struct Reader {
  explicit Reader(const Bytes& bytes) : file(bytes), doc(Plugin(), file) {
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
  }
  sf::host::MemoryFile file;
  sf::host::TraceSink trace;
  sf::host::Document doc;
  // The trace only grows, so the lines added by this read are those past the size noted before it.
  std::vector<std::string> Direct(uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    return Records(std::vector<std::string>(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end()));
  }
};

TEST(FirstChoiceDb, DirectReadsLocateTheRecordAtTheKey) {
  for (bool newer : {true, false}) {
    const Database db = fctest::Contacts(newer);
    const std::vector<uint32_t> keys = db.RecordPositions();
    const std::vector<std::string> all = ContactRecords(db, keys);
    const std::vector<std::string> second(all.begin() + 4, all.begin() + 9);
    const std::vector<std::string> third(all.begin() + 9, all.begin() + 13);
    const Bytes bytes = db.Write();
    Reader reader(bytes);
    ASSERT_TRUE(reader.doc.Open(kFileId, "t.fol"));
    ASSERT_TRUE(reader.doc.BeginSection());
    // A direct read before any sequential one; the Step after it must still deliver the first
    // record.
    EXPECT_EQ(reader.Direct(keys[2]), third) << newer;
    ASSERT_EQ(reader.doc.Step(), StepResult::Stopped);
    const auto place = reader.doc.Mark();
    ASSERT_TRUE(place);
    EXPECT_EQ(reader.Direct(keys[1]), second) << newer;
    EXPECT_EQ(reader.Direct(keys[2]), third) << newer;
    EXPECT_EQ(reader.doc.Mark()->place, place->place) << "a direct read changes the SaveData";
    // The header, a byte inside a record, the largest key and a position past the end: none starts
    // a record. The read still succeeds, with one empty value per field and a break carrying the
    // key asked for.
    for (uint32_t key : {0u, keys[1] + 1, 0xFFFFFFFFu, static_cast<uint32_t>(bytes.size() + 1)}) {
      const std::vector<std::string> expected = {Chunk("", 0), Chunk("", 0), Chunk("", 0), RecordBreak(key)};
      EXPECT_EQ(reader.Direct(key), expected) << key;
    }
    const size_t before = reader.trace.lines().size();
    ASSERT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
    const std::vector<std::string> rest =
        Records(std::vector<std::string>(reader.trace.lines().begin() + static_cast<ptrdiff_t>(before),
                                         reader.trace.lines().end()));
    // Only the Step moved the sequential read, so the rest begins with the second record in spite
    // of the direct reads between.
    EXPECT_EQ(rest, std::vector<std::string>(all.begin() + 4, all.end())) << newer;
  }
}

// Global because the break routine is a plain function and has no other way to hand its calls to
// the test.
std::vector<std::pair<uint16_t, uint32_t>> gBreaks;
int16_t AnswerZero(uint16_t code, uint32_t info, uint32_t, uint32_t) {
  gBreaks.emplace_back(code, info);
  return 0;
}

// Driven as a host would, with a record break of the test's own answering
// every break 0: the read returns after the end break all the same.
TEST(FirstChoiceDb, ReadReturnsAfterTheEndBreakWhateverTheAnswer) {
  const Database db = fctest::Contacts(false);
  sf::host::MemoryFile file(db.Write());
  const sf::host::EntryPoints& e = Plugin()->entry();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  // Set before the read, so its breaks reach AnswerZero. The cast only fits the table's general
  // routine type; the parameters must match what the plug-in passes for a break.
  e.setSortN(SO_BREAK, reinterpret_cast<SoRoutine>(&AnswerZero), inst);
  OpenInfo info{};
  ASSERT_EQ(e.streamOpen(stream, kFileId, "t.fol", &info, inst), 0);
  ASSERT_EQ(e.streamSection(stream, inst), 0);
  // Leaves only the breaks of the read itself to compare.
  gBreaks.clear();
  // A single read must run through all three records, since no answer stops it, and still return
  // after the end break.
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  const std::vector<uint32_t> keys = db.RecordPositions();
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {SO_BREAK_RECORD, keys[0]}, {SO_BREAK_RECORD, keys[1]}, {SO_BREAK_RECORD, keys[2]}, {SO_BREAK_EOF, 0}};
  EXPECT_EQ(gBreaks, expected);
  // Taken down in the reverse order of the setup: the document, the stream, then the instance.
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
}

// Fixtures: FIRSTCHOICEDB_WRITE_FIXTURES=DIR writes them from the builder.
TEST(FirstChoiceDb, FixturesAreWhatTheBuilderWrites) {
  Database loop = fctest::Contacts(false);
  // The header counts 9 records while the chain ends after 3.
  loop.headerCount = 9;
  const std::pair<const char*, Database> fixtures[] = {{"contacts3.fol", fctest::Contacts(true)},
                                                       {"contacts2.fol", fctest::Contacts(false)},
                                                       {"shortchain.fol", loop}};
  // With the variable set the files are written and nothing is compared; a run without it does the
  // comparing.
  const char* write = std::getenv("FIRSTCHOICEDB_WRITE_FIXTURES");
  for (const auto& [name, db] : fixtures) {
    const Bytes bytes = db.Write();
    if (write != nullptr) {
      std::ofstream(std::filesystem::path(write) / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      continue;
    }
    // A missing fixture reads as no bytes and fails the comparison, since the builder writes at
    // least a header page.
    std::ifstream in(std::filesystem::path(FIRSTCHOICEDB_FIXTURE_DIR) / name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name;
  }
}

}  // namespace
