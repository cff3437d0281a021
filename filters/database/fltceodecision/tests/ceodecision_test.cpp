// The CEO Decision Base plug-in: the header checks, field descriptions,
// values (texts as stored, numbers and money as grouped text, compact
// numbers), values over page boundaries, the states of empty values, the
// end of the slots, records by key and the 63-slot output table. The shared
// suite runs on the fixture through sf_add_conformance.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "plugin.hpp"
#include "recorder.hpp"
#include "memfile.hpp"
#include "support/record_reads.hpp"
#include "support/trace_text.hpp"

namespace {

using dbtest::Bytes;
using dbtest::Database;
using sf::host::BreakPolicy;
using sf::host::StepResult;

// The one file id the tests open with successfully; HeaderChecks passes 1218 and expects the open
// to return -2.
constexpr uint16_t kDecision = 1219;
// Two different values, so that an output call which swapped or dropped one of them would fail the
// comparison.
constexpr uint32_t kUser1 = 0x11223344u, kUser2 = 0x55667788u;
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// The static is initialised on the first call, so the plug-in is loaded once and shared by the
// tests that go through here. EXPECT_TRUE is used because the ASSERT forms return void and can't
// stand in a lambda that returns a pointer.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(CEODECISION_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                                 uint16_t fileId = kDecision) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, fileId, policy, "t.dcb");
}

// Keeps only the value and break calls, in trace order, so the comparisons don't depend on field
// definitions or other calls.
std::vector<std::string> Records(const sf::host::TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}
// Leaves out the breaks, whose info holds a file position. This lets results be compared between
// files whose slots stand at different places, as with the moved base in HeaderChecks.
std::vector<std::string> Values(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Records(r)) {
    if (!sftest::IsCall(line, "SOBREAK")) out.push_back(line);
  }
  return out;
}
std::string Str(const std::string& v) { return "SOEMITFIELD storage=SO_STORAGE_TEXT value=\"" + v + "\""; }
const std::string kNoStr = "SOEMITFIELD storage=SO_STORAGE_TEXT value=null";
// The count is taken from the text itself, so an expected text can't disagree with its length.
// With more=0, the whole text must arrive in one call.
std::string Num(const std::string& v) {
  return "SOEMITFIELDTEXT chars=\"" + v + "\" count=" + std::to_string(v.size()) + " more=0";
}
const std::string kNoNum = "SOEMITFIELDTEXT chars=null count=0 more=0";
std::string Dbl(const std::string& v) { return "SOEMITFIELD storage=SO_STORAGE_DOUBLE value=" + v; }
const std::string kError = "SOEMITFIELD storage=SO_STORAGE_ERROR value=null";
// The key of a record is the file position of its slot: 3968 for the first one in the sample.
std::string Record(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }
std::string Field(int width, const std::string& name, const char* storage, const char* display, int decimals,
                  const char* align) {
  return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + name +
         "\" format={storage=" + storage + " display=" + display + " flags=0x00000000 decimals=" +
         std::to_string(decimals) + " align=" + align + "}}";
}

// For text fields the expected decimals are the stored length (16, 12 and 120), not the display
// width: Note is 40 wide but has 120. The number field with subtype 7, Code, comes out as
// right-aligned text with 0 decimals.
TEST(CeoDecision, FieldDescriptions) {
  const auto r = TraceBytes(dbtest::Sample().Write());
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  const char* t = "SO_STORAGE_TEXT";
  const char* g = "SO_DISPLAY_GENERAL";
  const char* right = "SO_CELLALIGN_RIGHT";
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD", "SOSETDATEBASE", "SOSETSECTIONNAME"}),
            (std::vector<std::string>{
                Field(16, "Name", t, g, 16, "SO_CELLALIGN_LEFT"),
                Field(12, "City", t, g, 12, "SO_CELLALIGN_CENTER"),
                Field(14, "Amount", "SO_STORAGE_LONGTEXT", g, 0, right),
                Field(8, "Price", "SO_STORAGE_LONGTEXT", g, 0, right),
                Field(10, "Ratio", "SO_STORAGE_DOUBLE", "SO_DISPLAY_SCIENTIFIC", 3, right),
                Field(4, "Code", t, g, 0, right),
                Field(4, "Misc", "SO_STORAGE_ERROR", g, 0, "SO_CELLALIGN_LEFT"),
                Field(40, "Note", t, g, 120, right),
                Field(8, "Small", "SO_STORAGE_LONGTEXT", g, 0, right),
            }));
}

// Values by kind and state: states 0, 2 and 3 are empty; the note runs over
// the slot's first page boundary, and the money value after it (stored in
// 12 bytes) is read 12 bytes further on.
TEST(CeoDecision, ValuesOfEveryKind) {
  const auto r = TraceBytes(dbtest::Sample().Write());
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // With nine fields the descriptions take 12 + 9 * 384 = 3468 bytes, or 28 pages after page 3, so
  // the records start at page 31, byte 3968. The values end at 214, and (214 + 45) / 128 + 1 gives
  // 3 pages, a slot of 384 bytes. The three keys are thus 3968, 4352 and 4736.
  const uint32_t first = static_cast<uint32_t>(dbtest::Sample().RecordsPage() * 128), slot = dbtest::Sample().Slot();
  // Note starts at byte 126 of the slot and ends at 269, with the page headers at 128 and 256
  // between its pieces, so Small starts at 270. Surplus fraction digits are cut, not rounded:
  // fifteen nines with two decimals show as .99. Misc gives the error value whether its state is 1
  // or 0.
  EXPECT_EQ(Records(r),
            (std::vector<std::string>{
                Str("Ada"), Str("Paris"), Num("123,456.50"), Num("$5"), Dbl("123.45"), Str("AB12"), kError,
                Str(dbtest::Letters(120)), Num("$7.25"), Record(first),
                Str("Bob"), kNoStr, Num("0.00"), Num("$-1,234,567"), Dbl("0.5"), kNoStr, kError, Str("short"), kNoNum,
                Record(first + slot),
                Str("Cyd"), Str("Oslo"), Num("-12,345,678,901,234,567.99"), Num("$1,000"), Dbl("0"), kNoStr, kError,
                kNoStr, Num("$1.00"), Record(first + 2 * slot), kEnd}));
}

TEST(CeoDecision, NumberAndMoneyTexts) {
  struct Case {
    const char* what;
    uint16_t subtype, decimals, grouping;
    dbtest::Value value;
    const char* shown;
  };
  // The decimals cut the stored fraction, so 5.75 with none is $5 and not $6. Missing fraction
  // digits are zero nibbles, so 1234.5 with two decimals ends in .50.
  const Case cases[] = {
      {"grouped, two decimals", dbtest::kNumber, 2, ',', dbtest::Decimal("123456", "50"), "123,456.50"},
      {"money without decimals", dbtest::kMoney, 0, ',', dbtest::Decimal("5", "75"), "$5"},
      {"all zero", dbtest::kNumber, 0, ',', dbtest::Decimal("0"), "0"},
      {"grouping off", dbtest::kNumber, 1, 0, dbtest::Decimal("1234567", "5"), "1234567.5"},
      {"another separator", dbtest::kNumber, 0, '.', dbtest::Decimal("1234567"), "1.234.567"},
      {"three digits take no separator", dbtest::kNumber, 0, ',', dbtest::Decimal("999"), "999"},
      {"negative money", dbtest::kMoney, 2, ',', dbtest::Decimal("1234", "5", '-'), "$-1,234.50"},
      {"at most 15 decimals", dbtest::kNumber, 20, 0, dbtest::Decimal("1", "123456789012345"),
       "1.123456789012345"},
  };
  for (const Case& c : cases) {
    Database d;
    d.grouping = c.grouping;
    // The display width keeps its default of 10, yet longer texts such as 1.123456789012345 are
    // expected whole.
    d.fields = {{"N", dbtest::kNumberType, c.subtype, 20, c.decimals}};
    d.records = {{c.value}};
    EXPECT_EQ(Values(TraceBytes(d.Write())), std::vector<std::string>{Num(c.shown)}) << c.what;
  }
}

TEST(CeoDecision, CompactNumbers) {
  struct Case {
    int n;
    const char* digits;
    char sign;
    const char* shown;
  };
  // In the first case the digits are stored as 12 34 50 from byte 4 on, and the count 3 puts the
  // point after the third digit. A count of 0 puts it before the first, so 25 reads as 0.25.
  const Case cases[] = {
      {3, "12345", ' ', "123.45"},   // fraction digits 4 5 0 0 0 0 0 0
      {3, "12345", '-', "-123.45"},
      {0, "25", ' ', "0.25"},
      {8, "123456785", ' ', "12345678.5"},  // 8 integer digits, 6 of fraction
      {9, "1", ' ', "0"},            // more than 8 integer digits
  };
  for (const Case& c : cases) {
    Database d;
    d.fields = {{"C", dbtest::kNumberType, dbtest::kCompact, 10, 2}};
    d.records = {{dbtest::Compact(c.n, c.digits, c.sign)}};
    EXPECT_EQ(Values(TraceBytes(d.Write())), std::vector<std::string>{Dbl(c.shown)}) << c.digits;
  }
}

// Values of every length read at their stored length, at most 261 bytes;
// one of 261 runs over two page boundaries, and the next value stands 24
// bytes further on; a longer one is cut at 261 and still moves the next.
TEST(CeoDecision, LongValuesOverPageBoundaries) {
  for (const uint16_t length : {uint16_t{261}, uint16_t{290}}) {
    Database d;
    // The long text starts at 44 and fills 84 bytes of the first page and 116 of the second. With
    // length 261, the last 61 bytes run from 268 to 328 and the number starts at 329. With 290 it
    // starts at 358 and ends at 377, still inside the 384-byte slot, so both lengths cross the
    // same two boundaries.
    d.fields = {{"L", dbtest::kText, 0, length}, {"N", dbtest::kNumberType, dbtest::kNumber, 20, 0}};
    d.records = {{dbtest::Text(dbtest::Letters(length)), dbtest::Decimal("42")}};
    EXPECT_EQ(Values(TraceBytes(d.Write())),
              (std::vector<std::string>{Str(dbtest::Letters(std::min<size_t>(length, 261))), Num("42")}))
        << length;
  }
}

TEST(CeoDecision, HeaderChecks) {
  const Bytes good = dbtest::Sample().Write();
  struct Case {
    const char* what;
    size_t at;
    uint16_t word;
    uint16_t fileId;
  };
  const Case cases[] = {
      {"another file id", 0, 0, 1218},
      {"a page size of 256", 12, 256, kDecision},
      {"a word at 20 other than 7", 20, 6, kDecision},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    // Position 0 marks the case that leaves the bytes alone and changes only the file id.
    if (c.at != 0) Database::Put16(b, c.at, c.word);
    EXPECT_EQ(TraceBytes(b, BreakPolicy::Sections(), c.fileId).openResult, -2) << c.what;
  }
  // A base moves every page position; the records come out the same.
  Database moved = dbtest::Sample();
  // The page numbers in the file stay the same and only the base at byte 8 changes, so the first
  // slot moves from 3968 to 4224. The keys move with it, which is why only the values are
  // compared.
  moved.base = 256;
  EXPECT_EQ(Values(TraceBytes(moved.Write())), Values(TraceBytes(good)));
}

// The slots go on while the next one fits in the file: one ending at the
// file's end is delivered, a part of one is not.
TEST(CeoDecision, TheLastSlot) {
  const Database d = dbtest::Sample();
  const Bytes b = d.Write();
  struct Case {
    const char* what;
    size_t size;
    size_t records;
  };
  // The full file is 5120 bytes. At 5119 the third slot, 4736 to 5119, lacks its last byte and is
  // dropped whole; the 100 bytes added in the second case are too few for another 384-byte slot.
  const Case cases[] = {
      {"the last slot ends at the end", b.size(), 3},
      {"bytes after it", b.size() + 100, 3},
      {"cut by one byte", b.size() - 1, 2},
      {"not even the first slot", d.RecordsPage() * 128 + 10, 0},
  };
  for (const Case& c : cases) {
    Bytes cut = b;
    // Both shortens the file and, for the longer case, pads it with zeros.
    cut.resize(c.size, 0);
    const auto r = TraceBytes(cut, BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    const std::vector<std::string> breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
    // One break for each record and one for the end of the file, so a file without a whole slot
    // still gives one.
    ASSERT_EQ(breaks.size(), c.records + 1) << c.what;
    EXPECT_EQ(breaks.back(), kEnd) << c.what;
  }
}

TEST(CeoDecision, DirectReadsByKey) {
  const Database d = dbtest::Sample();
  const Bytes bytes = d.Write();
  const sftest::KeyedRecords all = sftest::SplitRecords(Records(TraceBytes(bytes)));
  ASSERT_EQ(all.records.size(), 3u);
  sftest::DirectReads doc(Plugin(), bytes, kDecision, "t.dcb", Records);
  ASSERT_TRUE(doc.opened());
  EXPECT_EQ(doc.Read(all.keys[2]), all.records[2]);
  // The direct read of the third record must not move the sequential position, so the first step
  // still gives the first record.
  EXPECT_EQ(doc.Step(), all.records[0]);
  const auto place = doc.document().Mark();
  EXPECT_EQ(doc.Read(all.keys[0]), all.records[0]);
  EXPECT_EQ(doc.document().Mark()->place, place->place);
  // Before the record area, between two slots, past the file.
  for (const uint32_t key : {0u, all.keys[0] + 128, all.keys[2] + d.Slot(), 0xFFFFFFFFu}) {
    const std::vector<std::string> got = doc.Read(key);
    // A key that names no slot still gives a full record: nine empty values and a break that
    // repeats the key asked for.
    ASSERT_EQ(got.size(), 10u) << key;
    EXPECT_EQ(got[0], kNoStr) << key;
    EXPECT_EQ(got[2], kNoNum) << key;
    EXPECT_EQ(got[9], Record(key)) << key;
  }
  // After all the direct reads, good and bad, stepping goes on with the second record.
  EXPECT_EQ(doc.Step(), all.records[1]);
}

// The 63-slot output table: SFSETSORTN with id 64 changes nothing, and every
// output call carries the two user values.
TEST(CeoDecision, SixtyThreeOutputSlots) {
  sftest::Plugin p(CEODECISION_PLUGIN);
  sftest::MemFile file(dbtest::Sample().Write());
  // The recorder is one shared object, so calls left from earlier use have to be cleared first.
  sftest::Recorder::Get().Reset();
  const uint16_t inst = p.allocProc();
  void* stream = nullptr;
  p.localUp(file.file(), &stream, inst);
  for (int id : sftest::CallableIdList()) p.setSortN(static_cast<uint16_t>(id), sftest::RecorderForId(id), inst);
  // The id 64 gets the recorder of SO_BREAK.
  p.setSortN(64, sftest::RecorderForId(SO_BREAK), inst);
  p.setUser(kUser1, kUser2, inst);
  OpenInfo info{};
  ASSERT_EQ(p.streamOpen(stream, kDecision, "t.dcb", &info, inst), 0);
  EXPECT_EQ(p.streamSection(stream, inst), 0);
  EXPECT_EQ(p.streamRead(stream, inst), 0);
  const auto& calls = sftest::Recorder::Get().calls;
  // This stops the test before calls.back() could be used on an empty list.
  ASSERT_GT(calls.size(), 30u);
  EXPECT_EQ(calls.back().id, SO_BREAK);
  for (const auto& c : calls) {
    EXPECT_EQ(c.user1, kUser1) << c.id;
    EXPECT_EQ(c.user2, kUser2) << c.id;
  }
  // The teardown runs in the reverse order of the setup: the stream is closed, then taken down,
  // and the instance is freed last because the other two calls still need it.
  p.streamClose(stream, inst);
  void* back = nullptr;
  p.localDown(stream, &back, inst);
  p.freeProc(inst);
}

TEST(CeoDecision, FixtureIsWhatTheGeneratorWrites) {
  std::ifstream in(std::filesystem::path(CEODECISION_FIXTURE_DIR) / "sample.dcb", std::ios::binary);
  // Stream buffer iterators copy the raw bytes without skipping white space. A file that can't be
  // opened reads as empty and fails the comparison, so any change to the builder or the sample
  // needs the fixture written again.
  EXPECT_EQ((Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), dbtest::Sample().Write())
      << "run fltceodecision_fixtures";
}

}  // namespace
