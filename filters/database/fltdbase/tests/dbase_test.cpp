// The dBASE plug-in: field descriptions, value conversions, deleted
// records, the record count and key, direct record reads, and damaged
// headers. The shared suite (pacing, places, robustness, allocation, record
// access) runs on the fixtures and samples through sf_add_conformance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using dbasetest::Bytes;
using dbasetest::Table;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kDbase3 = 1201;
constexpr uint16_t kDbase4 = 1202;

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(DBASE_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                            uint16_t fileId = kDbase3) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, fileId, policy);
}

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}

std::string Value(const char* text) {
  return text == nullptr ? "SOEMITFIELD storage=SO_STORAGE_TEXT value=null"
                         : std::string("SOEMITFIELD storage=SO_STORAGE_TEXT value=\"") + text + "\"";
}

std::string RecordBreak(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }

// "F0", "F1" ... (built without operator+, which gcc 12 warns of here).
std::string NumberedName(char first, int i) {
  std::string name(1, first);
  name += std::to_string(i);
  return name;
}

const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// The values and breaks of a trace.
std::vector<std::string> Records(const sf::host::TraceResult& r) { return Lines(r, {"SOEMITFIELD", "SOBREAK"}); }

TEST(Dbase, DeliversThePresentRecordsAsText) {
  const Table t = dbasetest::People();
  const sf::host::TraceResult r = Trace(t.Write());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_DATABASE);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_STREQ(r.openInfo.typeName, "DBase III");
  const uint32_t first = t.HeaderLength() + 1;
  const uint32_t rl = t.RecordLength();
  const std::vector<std::string> expected = {
      Value("ab"),   Value("12.50"), Value("12/20/94"), Value("T"), Value("(Memo File)"), RecordBreak(first + rl),
      Value(nullptr), Value(nullptr), Value("  /  /  "), Value(" "), Value("(Memo File)"),
      RecordBreak(first + 2 * rl),
      Value(" lead"), Value("-3"),   Value("12/27/26"), Value("?"), Value("(Memo File)"),
      RecordBreak(first + 3 * rl),   kEnd};
  EXPECT_EQ(Records(r), expected);
}

TEST(Dbase, DescribesEachField) {
  Table t = dbasetest::People();
  t.fields.push_back({"ELEVENCHARS", 'F', 4});
  t.fields.push_back({"X", 'C', 200});
  const sf::host::TraceResult r = Trace(t.Write());
  const auto fields = Lines(r, {"SOSETSECTIONTYPE", "SOBEGINFIELDS", "SODEFINEFIELD", "SOENDFIELDS"});
  auto field = [](const char* name, int width, int length, const char* align) {
    return std::string("SODEFINEFIELD field={size=58 width=") + std::to_string(width) + " name=\"" + name +
           "\" format={storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=" +
           std::to_string(length) + " align=" + align + "}}";
  };
  const std::vector<std::string> expected = {
      "SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
      "SOBEGINFIELDS",
      field("NAME", 10, 10, "SO_CELLALIGN_LEFT"),
      field("AMOUNT", 7, 7, "SO_CELLALIGN_RIGHT"),
      field("BORN", 8, 8, "SO_CELLALIGN_LEFT"),
      field("MEMBER", 7, 1, "SO_CELLALIGN_LEFT"),
      field("NOTES", 10, 10, "SO_CELLALIGN_LEFT"),
      field("ELEVENCHARS", 11, 4, "SO_CELLALIGN_LEFT"),
      field("X", 200, 200, "SO_CELLALIGN_LEFT"),
      "SOENDFIELDS"};
  EXPECT_EQ(fields, expected);
}

// How the bytes of one field become its value.
TEST(Dbase, ConvertsEachTypeOfField) {
  struct Case {
    char type;
    uint8_t length;
    std::string bytes;
    const char* value;  // null: the empty value
  };
  const Case cases[] = {
      {'C', 6, "ab    ", "ab"},
      {'C', 6, "  ab  ", "  ab"},
      {'C', 4, "    ", nullptr},
      {'N', 7, "  12.50", "12.50"},
      {'N', 7, "  1 2  ", "1 2  "},
      {'N', 5, "     ", nullptr},
      {'F', 8, "  1.5e+3", "1.5e+3"},
      {'D', 8, "19941220", "12/20/94"},
      {'D', 8, "        ", "  /  /  "},
      {'D', 6, "199412", "12/  /94"},  // missing digits are blanks
      {'D', 10, "1994122099", "12/20/94"},
      {'M', 10, "          ", "(Memo File)"},
      {'M', 4, "\x01\x02\x03\x04", "(Memo File)"},
      {'L', 1, " ", " "},
      {'L', 1, "T", "T"},
      {'I', 4, "ab  ", "ab  "},
  };
  for (const Case& c : cases) {
    Table t;
    // A field after the one tried shows that exactly its length was read.
    t.fields = {{"F", c.type, c.length}, {"NEXT", 'C', 3}};
    t.records = {{false, {c.bytes, "end"}}};
    const sf::host::TraceResult r = Trace(t.Write());
    const std::vector<std::string> expected = {Value(c.value), Value("end"), RecordBreak(t.HeaderLength() + 1u),
                                               kEnd};
    EXPECT_EQ(Records(r), expected) << c.type << " " << c.bytes;
  }
}

TEST(Dbase, RecordCountAndEnd) {
  struct Case {
    const char* what;
    Table table;
    size_t records;
  };
  Table none = dbasetest::People();
  none.records.clear();
  Table allDeleted = dbasetest::People();
  for (auto& rec : allDeleted.records) rec.deleted = true;
  Table fewer = dbasetest::People();
  fewer.countInHeader = 3;  // the first three: one deleted, two present
  Table more = dbasetest::People();
  more.countInHeader = 1000;  // records the data does not hold are not delivered
  Table unmarked = more;
  unmarked.endMark = false;
  const Case cases[] = {
      {"no records", none, 0},
      {"every record deleted", allDeleted, 0},
      {"a count below the records", fewer, 2},
      {"a count beyond the data", more, 3},
      {"a count beyond the data, no end mark", unmarked, 3},
  };
  for (const Case& c : cases) {
    const sf::host::TraceResult r = Trace(c.table.Write());
    ASSERT_EQ(r.end, StepResult::Ended) << c.what << ": " << r.message;
    const auto breaks = Lines(r, {"SOBREAK"});
    ASSERT_EQ(breaks.size(), c.records + 1) << c.what;
    EXPECT_EQ(breaks.back(), kEnd) << c.what;
  }
}

// The count is the 32-bit value: a table of 65537 records gives them all.
TEST(Dbase, CountsRecordsBeyond65535) {
  Table t;
  t.fields = {{"N", 'N', 1}};
  t.records.resize(65537);
  for (size_t i = 0; i < t.records.size(); ++i) t.records[i].values = {std::string(1, static_cast<char>('0' + i % 10))};
  const sf::host::TraceResult r = Trace(t.Write());
  ASSERT_EQ(r.end, StepResult::Ended);
  const auto breaks = Lines(r, {"SOBREAK"});
  ASSERT_EQ(breaks.size(), 65538u);
  EXPECT_EQ(breaks[65536], RecordBreak(t.HeaderLength() + 1u + 65536u * 2u));
}

// A read stopped at a record goes on with the next one; the read that sends
// the end break gives 1.
TEST(Dbase, ReadsStopAtRecordsAndEndWithOne) {
  const Bytes bytes = dbasetest::People().Write();
  sf::host::MemoryFile file(bytes);
  const auto plugin = Plugin();
  const sf::host::EntryPoints& e = plugin->entry();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  // Unknown types are refused; a null OpenInfo is accepted.
  EXPECT_EQ(e.streamOpen(stream, 1200, "", nullptr, inst), -2);
  EXPECT_EQ(e.streamOpen(stream, kDbase4, "", nullptr, inst), 0);
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  // No output routine is installed: every break is answered 0, so the first
  // read delivers every record and ends.
  EXPECT_EQ(e.streamRead(stream, inst), 1);
  EXPECT_EQ(e.streamRead(stream, inst), 1);
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);

  const sf::host::TraceResult every = Trace(bytes, BreakPolicy::Every(), kDbase4);
  EXPECT_EQ(every.end, StepResult::Ended);
  EXPECT_EQ(every.lines, Trace(bytes, BreakPolicy::Sections(), kDbase4).lines);
}

// A document read by the host with the trace's sink and direct record reads.
struct Reader {
  explicit Reader(const Bytes& bytes) : file(bytes), doc(Plugin(), file) {
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
  }
  sf::host::MemoryFile file;
  sf::host::TraceSink trace;  // outlives the document, which calls it as it closes
  sf::host::Document doc;
  std::vector<std::pair<size_t, size_t>> directs;  // the lines of each direct read
  std::vector<std::string> Direct(uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    directs.emplace_back(before, trace.lines().size());
    return {trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end()};
  }
};

TEST(Dbase, DirectReadsLeaveTheSequenceAsItWas) {
  const Table t = dbasetest::People();
  const Bytes bytes = t.Write();
  const std::vector<std::string> sequence = Records(Trace(bytes));
  const uint32_t first = t.HeaderLength() + 1u + t.RecordLength();  // the first is deleted
  const uint32_t second = first + t.RecordLength();
  const uint32_t third = second + t.RecordLength();
  const std::vector<std::string> record2(sequence.begin() + 6, sequence.begin() + 12);
  Reader reader(bytes);
  ASSERT_TRUE(reader.doc.Open(kDbase3, ""));
  EXPECT_FALSE(reader.doc.ReadRecord(first)) << "no section is announced yet";
  ASSERT_TRUE(reader.doc.BeginSection());
  EXPECT_EQ(reader.Direct(second), record2);  // before any read
  ASSERT_EQ(reader.doc.Step(), StepResult::Stopped);
  EXPECT_EQ(reader.Direct(second), record2);  // between records 1 and 3
  const auto place = reader.doc.Mark();
  ASSERT_TRUE(place);
  EXPECT_EQ(reader.Direct(third), std::vector<std::string>(sequence.begin() + 12, sequence.begin() + 18));
  EXPECT_EQ(reader.doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  // Keys that name no record: every field empty, then the break with the key.
  const std::vector<uint32_t> strangers = {0, first - 1, first + 1, t.HeaderLength(), third + t.RecordLength() * 5,
                                           0xFFFFFFFF, static_cast<uint32_t>(bytes.size() + 1)};
  for (uint32_t key : strangers) {
    std::vector<std::string> empty(t.fields.size(), Value(nullptr));
    empty.push_back(RecordBreak(key));
    EXPECT_EQ(reader.Direct(key), empty) << key;
  }
  // The deleted first record is named by its key all the same.
  EXPECT_EQ(reader.Direct(first - t.RecordLength())[0], Value("gone"));
  ASSERT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
  EXPECT_FALSE(reader.doc.ReadRecord(second)) << "the section has ended";
  // Without the direct reads, the records are those of a plain read.
  std::vector<std::string> sequential;
  size_t next = 0;
  for (const auto& [from, to] : reader.directs) {
    sequential.insert(sequential.end(), reader.trace.lines().begin() + static_cast<ptrdiff_t>(next),
                      reader.trace.lines().begin() + static_cast<ptrdiff_t>(from));
    next = to;
  }
  sequential.insert(sequential.end(), reader.trace.lines().begin() + static_cast<ptrdiff_t>(next),
                    reader.trace.lines().end());
  EXPECT_EQ(sftest::TraceLinesOf(sequential, {"SOEMITFIELD", "SOBREAK"}), sequence);
}

// The field list ends at the terminator, at the end of the data, at 400
// fields, and where the fields could not fit the record.
TEST(Dbase, FieldListEnds) {
  const size_t before = 3;
  Table t;
  for (size_t i = 0; i < before; ++i) t.fields.push_back({NumberedName('F', static_cast<int>(i)), 'C', 2});
  t.records = {{false, {"a", "b", "c"}}};
  Bytes bytes = t.Write();
  // The header length claims two more descriptors after the terminator (as
  // where a table keeps more after its field list).
  const uint16_t hl = static_cast<uint16_t>(t.HeaderLength() + 64);
  bytes[8] = static_cast<uint8_t>(hl);
  bytes[9] = static_cast<uint8_t>(hl >> 8);
  bytes.insert(bytes.begin() + t.HeaderLength(), 64, 'Z');
  const sf::host::TraceResult r = Trace(bytes);
  EXPECT_EQ(Lines(r, {"SODEFINEFIELD"}).size(), before);
  const std::vector<std::string> expected = {Value("a"), Value("b"), Value("c"), RecordBreak(hl + 1u), kEnd};
  EXPECT_EQ(Records(r), expected);

  // A header cut inside the field list.
  const Bytes cut(bytes.begin(), bytes.begin() + 32 + 32 + 5);
  const sf::host::TraceResult c = Trace(cut);
  EXPECT_EQ(c.end, StepResult::Ended);
  EXPECT_EQ(Lines(c, {"SODEFINEFIELD"}).size(), 1u);
  EXPECT_EQ(Records(c), std::vector<std::string>{kEnd});

  // No room for a field below a header length of 64.
  Bytes small = bytes;
  small[8] = 63;
  small[9] = 0;
  EXPECT_TRUE(Lines(Trace(small), {"SODEFINEFIELD"}).empty());

  // More fields than the record length allows: only as many as fit.
  Table wide;
  for (int i = 0; i < 450; ++i) wide.fields.push_back({NumberedName('W', i), 'C', 1});
  wide.records = {{false, {}}};
  Bytes w = wide.Write();
  EXPECT_EQ(Lines(Trace(w), {"SODEFINEFIELD"}).size(), 400u);
  w[10] = 11;  // record length 11: ten fields
  w[11] = 0;
  EXPECT_EQ(Lines(Trace(w), {"SODEFINEFIELD"}).size(), 10u);
  wide.records.clear();  // without records every field is described
  EXPECT_EQ(Lines(Trace(wide.Write()), {"SODEFINEFIELD"}).size(), 400u);
}

TEST(Dbase, DamagedHeaders) {
  const Bytes bytes = dbasetest::People().Write();
  Bytes zeroLength = bytes;
  zeroLength[10] = zeroLength[11] = 0;
  EXPECT_EQ(Trace(zeroLength).openResult, -2) << "records of length 0";
  Table empty = dbasetest::People();
  empty.records.clear();
  Bytes emptyZero = empty.Write();
  emptyZero[10] = emptyZero[11] = 0;
  EXPECT_EQ(Trace(emptyZero).end, StepResult::Ended) << "no records, length 0";
  for (size_t n : {size_t{0}, size_t{5}, size_t{12}, bytes.size() - 30}) {
    const sf::host::TraceResult r = Trace(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)));
    EXPECT_EQ(r.end, StepResult::Ended) << "cut at " << n << ": " << r.message;
    EXPECT_TRUE(r.faults.empty()) << "cut at " << n;
  }
  // A record cut short: its missing bytes are blanks, and no record is
  // delivered whose deletion flag lies past the end.
  const Table t = dbasetest::People();
  const size_t third = t.HeaderLength() + 3u * t.RecordLength();
  const Bytes cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(third + 3));
  const std::vector<std::string> expected = {Value(" l"), Value(nullptr), Value("  /  /  "), Value(" "),
                                             Value("(Memo File)"), RecordBreak(static_cast<uint32_t>(third + 1)),
                                             kEnd};
  const auto records = Records(Trace(cut));
  ASSERT_GE(records.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(records.end() - static_cast<ptrdiff_t>(expected.size()), records.end()),
            expected);
}

// The fixture files the conformance suite reads are the builder's tables;
// with DBASE_WRITE_FIXTURES set they are written anew.
TEST(Dbase, FixtureFilesAreCurrent) {
  Table deleted = dbasetest::People();
  deleted.records.insert(deleted.records.begin(), deleted.records.begin(), deleted.records.end());
  Table empty = dbasetest::People();
  empty.records.clear();
  Table odd = dbasetest::People();
  odd.version = 0x8B;
  odd.countInHeader = 7;
  odd.endMark = false;
  const std::map<std::string, Bytes> files = {{"people3.dbf", dbasetest::People().Write()},
                                              {"deleted.dbf", deleted.Write()},
                                              {"empty.dbf", empty.Write()},
                                              {"odd.dbf", odd.Write()}};
  const std::filesystem::path dir(DBASE_FIXTURE_DIR);
  const bool write = std::getenv("DBASE_WRITE_FIXTURES") != nullptr;
  for (const auto& [name, b] : files) {
    if (write) {
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::ifstream in(dir / name, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), b) << name;
  }
}

}  // namespace
