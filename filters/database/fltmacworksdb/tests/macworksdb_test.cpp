// The Works for the Macintosh database plug-in: field descriptions from the
// format bytes, values (texts in chunks, extended reals reversed, runs of
// empty values, an early end), the bounds on counts and indexes, the
// MacBinary header, records by key, and reads that stop at every record.
// The shared suite runs on the fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/record_reads.hpp"
#include "support/trace_text.hpp"

namespace {

using mwtest::Bytes;
using mwtest::Database;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kWorks = 1215;
// The break line that closes a whole read. It is expected last even when the table holds no
// record, so break counts below are the record breaks plus this one.
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// The static local loads the plug-in on the first call and hands the same instance to each later
// one. A failed load is reported through EXPECT, since ASSERT cannot be used in a lambda that
// returns a value; the null pointer is then what later callers get too.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(MACWORKSDB_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kWorks, policy, "t.wdb");
}

// Values and breaks, an extended value as its number only.
std::vector<std::string> Records(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  // Taken by value because the line may be cut below.
  for (std::string line :
       sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"})) {
    const size_t at = line.find("SO_STORAGE_EXTENDED value=");
    // 26 is the length of the text searched for, so the search for a space starts at the number
    // itself: "value=100 [00 00 ...]" becomes "value=100". With "value=null" there is no space
    // after it, find gives npos and the line stays whole.
    if (at != std::string::npos) line = line.substr(0, line.find(' ', at + 26));
    out.push_back(line);
  }
  return out;
}
// Without the breaks, a position in the result counts emitted fields and text chunks, and the
// result does not depend on where the records lie in the file.
std::vector<std::string> Values(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Records(r)) {
    if (!sftest::IsCall(line, "SOBREAK")) out.push_back(line);
  }
  return out;
}
std::vector<std::string> Fields(const sf::host::TraceResult& r) { return sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}); }

std::string Ext(const char* v) { return std::string("SOEMITFIELD storage=SO_STORAGE_EXTENDED value=") + v; }
const std::string kNoNumber = "SOEMITFIELD storage=SO_STORAGE_EXTENDED value=null";
// The trace line of one piece of text. `more` is 1 when another piece of the same value follows,
// and `first` is false for those later pieces. An empty text shows as chars=null with count 0,
// which is also what a field without a value gives.
std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
const std::string kNoText = Chunk("", 0);
std::string Field(int width, const std::string& name, const char* storage, const char* display, uint32_t flags,
                  int decimals, const char* align) {
  // "0x", eight digits and the closing zero take 11 of the 16 bytes.
  char f[16];
  std::snprintf(f, sizeof f, "0x%08X", flags);
  return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + name +
         "\" format={storage=" + storage + " display=" + display + " flags=" + f +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}}";
}

TEST(MacWorksDb, FieldsFromTheFormatBytes) {
  const auto r = TraceBytes(mwtest::Sample().Write());
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_MAC);
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETDATEBASE"}),
            std::vector<std::string>{"SOSETDATEBASE day=2416481 flag=0"});
  const char* x = "SO_STORAGE_EXTENDED";
  // Widths are the column step times 20 / 144, rounded up: 72 gives 10, 73 gives 11 and 300 gives
  // 42. The top two bits of f1 give the alignment. The value 3 depends on the kind of field:
  // "Size" (0xC3) is a plain number and goes right, "At" (0xC7) is a time and goes left. In "Wed",
  // f3 = 0x60 sets both the bit for the longer date form and the one that picks 0x60A800 over
  // 0x609800.
  EXPECT_EQ(Fields(r), (std::vector<std::string>{
                           Field(20, "Name", "SO_STORAGE_LONGTEXT", "SO_DISPLAY_GENERAL", 0, 0, "SO_CELLALIGN_LEFT"),
                           Field(10, "Count", x, "SO_DISPLAY_GENERAL", 0, 0, "SO_CELLALIGN_LEFT"),
                           Field(11, "Price", x, "SO_DISPLAY_CURRENCY", 8, 2, "SO_CELLALIGN_RIGHT"),
                           Field(10, "Share", x, "SO_DISPLAY_PERCENT", 0, 1, "SO_CELLALIGN_LEFT"),
                           Field(10, "Size", x, "SO_DISPLAY_FIXED", 0, 2, "SO_CELLALIGN_RIGHT"),
                           Field(10, "Mass", x, "SO_DISPLAY_SCIENTIFIC", 0, 3, "SO_CELLALIGN_LEFT"),
                           Field(10, "Born", x, "SO_DISPLAY_DATE", 0x214100, 0x688, "SO_CELLALIGN_LEFT"),
                           Field(10, "Wed", x, "SO_DISPLAY_DATE", 0x60A800, 0x8D1, "SO_CELLALIGN_LEFT"),
                           Field(10, "At", x, "SO_DISPLAY_TIME", 0xA0000, 0x1000, "SO_CELLALIGN_LEFT"),
                           Field(42, "Note", "SO_STORAGE_LONGTEXT", "SO_DISPLAY_GENERAL", 0, 0, "SO_CELLALIGN_CENTER"),
                       }));
}

TEST(MacWorksDb, ValuesRunsAndEnds) {
  const std::string letters = mwtest::Letters(200);
  const auto r = TraceBytes(mwtest::Sample().Write());
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const std::vector<std::string> values = Values(r);
  // Four records of ten fields, and one line more because the 200 letters of the first "Note" go
  // out as 128 and 72. The later records therefore start at 11, 21 and 31.
  ASSERT_EQ(values.size(), 4u * 10 + 1);
  EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 11),
            (std::vector<std::string>{Chunk("Ada", 0), Ext("100"), Ext("1234.5"), Ext("0.25"), Ext("-3"),
                                      Ext("6.02e+23"), Ext("30000"), Ext("31000.5"), Ext("0.5"),
                                      Chunk(letters.substr(0, 128), 1), Chunk(letters.substr(128), 0, false)}));
  // 254 3: three empty fields; the value index moves on by three.
  EXPECT_EQ(std::vector<std::string>(values.begin() + 11, values.begin() + 21),
            (std::vector<std::string>{Chunk("Bob", 0), kNoNumber, kNoNumber, kNoNumber, Ext("7"), Ext("1"),
                                      kNoNumber, Ext("2"), kNoNumber, kNoText}));
  // 255: the rest of the record is empty.
  EXPECT_EQ(std::vector<std::string>(values.begin() + 21, values.begin() + 31),
            (std::vector<std::string>{kNoText, kNoNumber, kNoNumber, kNoNumber, kNoNumber, kNoNumber, kNoNumber,
                                      kNoNumber, kNoNumber, kNoText}));
  // A number of 3 bytes is empty; 254 0 stands for one empty value.
  EXPECT_EQ(values[31], Chunk("Cyd", 0));
  EXPECT_EQ(values[32], kNoNumber);
  EXPECT_EQ(values[33], kNoNumber);
  EXPECT_EQ(values[34], Ext("1"));
  EXPECT_EQ(values[40], Chunk("last", 0));
  EXPECT_EQ(Records(r).back(), kEnd);
}

// The stored exponent 0x4005 is 16389, less the bias 16383 gives 6; the leading mantissa byte C8
// is 200 / 128 = 1.5625, and 1.5625 x 64 = 100. The lines are taken straight from the trace
// because Records would cut off the bytes checked here.
TEST(MacWorksDb, ExtendedBytesAreReversed) {
  Database d;
  d.fields = {{"N", mwtest::kNumber}};
  d.records = {{mwtest::Raw({10, 0x40, 0x05, 0xC8, 0, 0, 0, 0, 0, 0, 0})}};
  const auto r = TraceBytes(d.Write());
  const std::vector<std::string> lines = sftest::TraceLinesOf(r.lines, {"SOEMITFIELD"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "SOEMITFIELD storage=SO_STORAGE_EXTENDED value=100 [00 00 00 00 00 00 00 C8 05 40]");
}

// The three additions move each record by 142 bytes: 128 for the header, 5 for the block with its
// length word, and 9 for three words of 1 with a byte after each. Keys are file positions and so
// differ from the plain file's; values and field descriptions must not.
TEST(MacWorksDb, MacBinaryHeaderAndPaddedNames) {
  Database d = mwtest::Sample();
  const std::vector<std::string> plain = Values(TraceBytes(d.Write()));
  d.macBinary = true;
  d.blockBefore = true;
  d.namesPadding = 3;
  const auto r = TraceBytes(d.Write());
  EXPECT_EQ(Values(r), plain);
  EXPECT_EQ(Fields(r), Fields(TraceBytes(mwtest::Sample().Write())));
}

// An index word of 0 or 70 names no name and no value: the name is empty
// and so is every value of the field.
TEST(MacWorksDb, IndexesThatNameNothing) {
  for (const int index : {-1, 69}) {
    Database d;
    d.fields = {{"A", 0}, {"B", mwtest::kNumber}};
    d.fields[1].index = index;  // the word is index + 1: 0 or 70
    d.records = {{mwtest::Text("x"), mwtest::Number(5)}};
    Bytes b = d.Write();
    // The builder takes -1 as "the field's own index" and writes 2, so the word 0 has to be
    // patched in: 0x2E + 4 is the second column entry, + 2 its index word, + 1 the low byte.
    if (index < 0) b[0x2E + 4 + 3] = 0;
    const auto r = TraceBytes(b);
    EXPECT_EQ(Fields(r)[1], Field(10, "", "SO_STORAGE_EXTENDED", "SO_DISPLAY_GENERAL", 0, 0, "SO_CELLALIGN_LEFT"))
        << index;
    EXPECT_EQ(Values(r), (std::vector<std::string>{Chunk("x", 0), kNoNumber})) << index;
  }
}

TEST(MacWorksDb, CountsAndTheirBounds) {
  struct Case {
    const char* what;
    int records, count;
    BreakPolicy policy;
    // Record breaks expected, the closing one not counted. They are traced whether or not the
    // policy stops there, so stopping at every other record still gives 5.
    size_t breaks;
  };
  const Case cases[] = {
      {"no record", 0, 0, BreakPolicy::Sections(), 0},
      {"a stop at every record", 5, 5, BreakPolicy::Every(), 5},
      {"every other", 5, 5, BreakPolicy::EveryNth(2), 5},
      {"a count beyond the file", 2, 60000, BreakPolicy::Every(), 2},
  };
  for (const Case& c : cases) {
    Database d;
    d.fields = {{"N", mwtest::kNumber}};
    for (int i = 0; i < c.records; ++i) d.records.push_back({mwtest::Number(i)});
    // With 60000 in the header and two records stored, the read must end where the next record's
    // length word would lie past the end of the file.
    d.recordCount = c.count;
    const auto r = TraceBytes(d.Write(), c.policy);
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    const std::vector<std::string> breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
    ASSERT_EQ(breaks.size(), c.breaks + 1) << c.what;
    EXPECT_EQ(breaks.back(), kEnd) << c.what;
  }
  // More than 60 fields: the first 60.
  Database wide;
  // The builder writes all 70 fields: the 71 column entries end at 0x14A, well before the word at
  // 0x310, so the header stays well formed and the limit of 60 is what the count below shows.
  for (int i = 0; i < 70; ++i) {
    mwtest::Field f;
    f.name = std::to_string(i);
    wide.fields.push_back(f);
  }
  wide.records = {{mwtest::Text("a")}};
  Bytes b = wide.Write();
  EXPECT_EQ(Fields(TraceBytes(b)).size(), 60u);
}

TEST(MacWorksDb, DirectReadsByKey) {
  const Bytes bytes = mwtest::Sample().Write();
  const sftest::KeyedRecords all = sftest::SplitRecords(Records(TraceBytes(bytes)));
  ASSERT_EQ(all.records.size(), 4u);
  sftest::DirectReads doc(Plugin(), bytes, kWorks, "t.wdb", Records);
  ASSERT_TRUE(doc.opened());
  // The direct read comes before any step, and the first step must still deliver record 0: reading
  // by key does not move the sequential place.
  EXPECT_EQ(doc.Read(all.keys[3]), all.records[3]);
  EXPECT_EQ(doc.Step(), all.records[0]);
  const auto place = doc.document().Mark();
  EXPECT_EQ(doc.Read(all.keys[0]), all.records[0]);
  EXPECT_EQ(doc.Read(all.keys[2]), all.records[2]);
  EXPECT_EQ(doc.document().Mark()->place, place->place);
  // Three ways to miss: 0 lies before the first record, so the walk ends at once; one past a
  // record's key falls inside that record and is stepped over; the largest key lets the walk run
  // through all the records without a match. Each gives ten empty fields and a break.
  for (const uint32_t key : {0u, all.keys[1] + 1, 0xFFFFFFFFu}) {
    const std::vector<std::string> got = doc.Read(key);
    ASSERT_EQ(got.size(), 11u) << key;
    EXPECT_EQ(got[0], kNoText) << key;
    EXPECT_EQ(got[1], kNoNumber) << key;
  }
  // The misses have not moved the sequential place either: one record was stepped over before, so
  // the second comes next.
  EXPECT_EQ(doc.Step(), all.records[1]);
}

TEST(MacWorksDb, FixturesAreWhatTheGeneratorWrites) {
  // A file that cannot be opened reads as empty bytes, so a missing fixture fails the comparison
  // and shows the hint. Binary mode keeps the bytes free of newline translation.
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(MACWORKSDB_FIXTURE_DIR) / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  Database mac = mwtest::Sample();
  mac.macBinary = true;
  mac.blockBefore = true;
  mac.namesPadding = 2;
  EXPECT_EQ(read("sample.wdb"), mwtest::Sample().Write()) << "run fltmacworksdb_fixtures";
  EXPECT_EQ(read("macbinary.wdb"), mac.Write()) << "run fltmacworksdb_fixtures";
}

}  // namespace
