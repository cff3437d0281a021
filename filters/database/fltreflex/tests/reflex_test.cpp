// The Reflex plug-in: field descriptions from the definitions and the
// column widths, values of every type (texts in the block, inline and in
// memo blocks), the slot places, the chain of data blocks, the bounds on
// damaged counts and sizes, and records by key. The shared suite runs on
// the fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/record_reads.hpp"
#include "support/trace_text.hpp"

namespace {

using rxtest::Bytes;
using rxtest::Database;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kReflex = 1209;
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(REFLEX_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kReflex, policy, "t.rxd");
}

std::vector<std::string> Records(const sf::host::TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}
std::vector<std::string> Values(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Records(r)) {
    if (!sftest::IsCall(line, "SOBREAK")) out.push_back(line);
  }
  return out;
}
std::vector<std::string> Fields(const sf::host::TraceResult& r) { return sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}); }

// A name and a number ("r" and 3 give "r3").
std::string Numbered(const char* name, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", name, n);
  return text;
}

std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
const std::string kNoText = Chunk("", 0);
std::string Value(const char* storage, const std::string& v) {
  return std::string("SOEMITFIELD storage=") + storage + " value=" + v;
}
std::string Num(const std::string& v) { return Value("SO_STORAGE_DOUBLE", v); }
std::string Long(const std::string& v) { return Value("SO_STORAGE_LONG", v); }
const std::string kError = Value("SO_STORAGE_ERROR", "null");
std::string Record(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }
std::string Field(int width, const std::string& name, const char* storage, const char* display, uint32_t flags,
                  int decimals, const char* align) {
  char f[16];
  std::snprintf(f, sizeof f, "0x%08X", flags);
  return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + name +
         "\" format={storage=" + storage + " display=" + display + " flags=" + f +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}}";
}

constexpr size_t kDefinitions = 2048, kWidths = 3072, kFirstData = 4096;

TEST(Reflex, FieldsFromTheDefinitionsAndWidths) {
  const auto r = TraceBytes(rxtest::Sample().Write());
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  const char* l = "SO_CELLALIGN_LEFT";
  const char* txt = "SO_STORAGE_LONGTEXT";
  const char* gen = "SO_DISPLAY_GENERAL";
  // Widths 24 and 40 from the column-width items (the one naming field 200
  // is passed over); the date base after the fields.
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD", "SOSETDATEBASE"}),
            (std::vector<std::string>{
                Field(24, "Name", txt, gen, 0, 0, l),
                Field(12, "Amount", "SO_STORAGE_DOUBLE", "SO_DISPLAY_CURRENCY", SO_FMTFLAG_THOUSANDS, 2,
                      "SO_CELLALIGN_RIGHT"),
                Field(10, "Ratio", "SO_STORAGE_DOUBLE", "SO_DISPLAY_SCIENTIFIC", 0, 3, "SO_CELLALIGN_CENTER"),
                Field(10, "Born", "SO_STORAGE_LONG", "SO_DISPLAY_DATE", 0x200100, 0x688, l),
                Field(10, "Due", "SO_STORAGE_LONG", "SO_DISPLAY_DATE", 0x12200, 0x650, l),
                Field(6, "Count", "SO_STORAGE_LONG", gen, 0, 0, "SO_CELLALIGN_RIGHT"),
                Field(40, "Remark", txt, gen, 0, 0, l),
                Field(4, "Nothing", "SO_STORAGE_ERROR", gen, 0, 0, l),
                Field(4, "Other", "SO_STORAGE_ERROR", gen, 0, 0, l),
                "SOSETDATEBASE day=2415020 flag=0",
            }));
}

TEST(Reflex, NumberAndDateFormats) {
  struct Case {
    uint8_t type, format, flags;
    const char* display;
    uint32_t formatFlags;
    int decimals;
  };
  const Case cases[] = {
      {rxtest::kNumber, 0x21, 4, "SO_DISPLAY_GENERAL", 0, 1},
      {rxtest::kNumber, 0x26, 4, "SO_DISPLAY_GENERAL", 0, 1},
      {rxtest::kNumber, 0x25, 2, "SO_DISPLAY_GENERAL", SO_FMTFLAG_THOUSANDS, 2},
      {rxtest::kNumber, 0x30, 5, "SO_DISPLAY_GENERAL", 0, 5},
      {rxtest::kDate, '1', 6, "SO_DISPLAY_DATE", 0x14100, 0x688},
      {rxtest::kDate, '2', 1, "SO_DISPLAY_DATE", 0x200200, 0x650},
      {rxtest::kDate, '3', 7, "SO_DISPLAY_DATE", 0x209800, 0x688},
      {rxtest::kDate, 0, 0, "SO_DISPLAY_DATE", 0x800, 0x688},
  };
  Database d;
  for (const Case& c : cases) d.fields.push_back({"F", c.type, c.format, c.flags, 8, 1});
  const std::vector<std::string> fields = Fields(TraceBytes(d.Write()));
  ASSERT_EQ(fields.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(fields[i], Field(8, "F", c.type == rxtest::kNumber ? "SO_STORAGE_DOUBLE" : "SO_STORAGE_LONG", c.display,
                               c.formatFlags, c.decimals, "SO_CELLALIGN_LEFT"))
        << i;
  }
}

TEST(Reflex, ValuesOfEveryType) {
  const std::string memo = rxtest::Letters(300), inBlock = rxtest::Letters(200, 'A');
  const auto r = TraceBytes(rxtest::Sample().Write());
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Records(r),
            (std::vector<std::string>{
                Chunk("Ada", 0), Num("1234.5"), Num("6.02e+23"), Long("1"), Long("36000"), Long("42"),
                Chunk("first", 0), kError, kError, Record(1),
                // A memo of 300 characters in pieces of 128; bytes 6 and 7
                // F0 7F are an empty number, 00 40 the number 2; day 0,
                // 0x8000 and text offset 0 are empty.
                Chunk(memo.substr(0, 128), 1), Chunk(memo.substr(128, 128), 1, false),
                Chunk(memo.substr(256), 0, false), Num("null"), Num("2"), Long("null"), Long("null"), Long("null"),
                kNoText, kError, kError, Record(2),
                Chunk("Bob", 0), Num("-2"), Num("0.5"), Long("2"), Long("730"), Long("-1"),
                Chunk(inBlock.substr(0, 128), 1), Chunk(inBlock.substr(128), 0, false), kError, kError, Record(3),
                kEnd}));
}

// Each memo piece's last character is dropped from its count when it is
// below blank; an inline text ends at a zero byte or after 11 characters.
TEST(Reflex, MemoPiecesAndInlineTexts) {
  std::string memo = rxtest::Letters(300);
  memo[127] = '\r';
  memo[299] = '\x1A';
  Database d;
  d.fields = {{"M", rxtest::kText}, {"I", rxtest::kText}};
  d.records = {{rxtest::MemoText(memo), rxtest::Inline("ABCDEFGHIJKLMN")}};
  EXPECT_EQ(Values(TraceBytes(d.Write())),
            (std::vector<std::string>{Chunk(memo.substr(0, 127), 1), Chunk(memo.substr(128, 128), 1, false),
                                      Chunk(memo.substr(256, 43), 0, false), Chunk("ABCDEFGHIJK", 0)}));
}

// Record i of a block ends at the block's end - (i - 1) x S, its values 8
// bytes in: with S = 40 in a 4 KB block the first record's values begin
// at the block's start + 4096 - 40 + 8.
TEST(Reflex, RecordSlotsFromTheBlockEnd) {
  Database d;
  d.fields = {{"A", rxtest::kNumber}, {"B", rxtest::kNumber}, {"T", rxtest::kText}, {"I", rxtest::kInteger}};
  ASSERT_EQ(d.Slot(), 40u);
  d.records = {{rxtest::Double(1)}, {rxtest::Double(2)}};
  Bytes b = d.Write();
  const double nine = 9, eight = 8;
  std::memcpy(b.data() + kFirstData + 4096 - 40 + 8, &nine, 8);
  std::memcpy(b.data() + kFirstData + 4096 - 80 + 8, &eight, 8);
  const std::vector<std::string> values = Values(TraceBytes(b));
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[0], Num("9"));
  EXPECT_EQ(values[4], Num("8"));
}

// Definitions and names that run into the block's next page pass over its
// 6-byte page header.
TEST(Reflex, DefinitionsOverPageHeaders) {
  Database d;
  for (int i = 0; i < 70; ++i) {
    rxtest::Field f;
    f.name = Numbered("field", 1000 + i);
    f.type = i % 2 == 0 ? rxtest::kInteger : rxtest::kNumber;
    d.fields.push_back(f);
  }
  std::vector<rxtest::Value> record;
  for (int i = 0; i < 70; ++i) {
    record.push_back(i % 2 == 0 ? rxtest::Word(static_cast<uint16_t>(i)) : rxtest::Double(i));
  }
  d.records = {record};
  const auto r = TraceBytes(d.Write());
  const std::vector<std::string> fields = Fields(r);
  ASSERT_EQ(fields.size(), 70u);
  const std::vector<std::string> values = Values(r);
  ASSERT_EQ(values.size(), 70u);
  for (int i = 0; i < 70; ++i) {
    EXPECT_NE(fields[static_cast<size_t>(i)].find("name=\"" + Numbered("field", 1000 + i) + "\""), std::string::npos)
        << i;
    EXPECT_EQ(values[static_cast<size_t>(i)], i % 2 == 0 ? Long(std::to_string(i)) : Num(std::to_string(i))) << i;
  }
}

// The chain of data blocks: keys are the record number in the low and the
// block's entry in the high 16 bits; a read stopping anywhere delivers the
// same records.
TEST(Reflex, RecordsOverAChainOfBlocks) {
  const Bytes b = rxtest::Blocks().Write();
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < 8; ++i) {
    expected.push_back(Long(std::to_string(i)));
    expected.push_back(Chunk(Numbered("r", static_cast<int>(i)), 0));
    expected.push_back(Record((i / 3) << 16 | (i % 3 + 1)));
  }
  expected.push_back(kEnd);
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
    const auto r = TraceBytes(b, policy);
    EXPECT_EQ(r.end, StepResult::Ended) << r.message;
    EXPECT_EQ(Records(r), expected);
  }
}

// Damaged counts, sizes, chains and references: how many records come
// out, and the first values.
TEST(Reflex, BoundsOnDamagedFiles) {
  const Bytes blocks = rxtest::Blocks().Write();
  constexpr size_t kSecond = kFirstData + 1024, kThird = kFirstData + 2048;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    size_t records;
  };
  const auto put16 = [](Bytes& b, size_t at, uint16_t v) { rxtest::Database::Put16(b, at, v); };
  const Case cases[] = {
      {"as written", [](Bytes&) {}, 8},
      {"an empty block in the chain is passed", [&](Bytes& b) { put16(b, kSecond + 4, 0); }, 5},
      {"a count beyond the block: the slots it holds", [&](Bytes& b) { put16(b, kThird + 4, 60000); }, 6 + 42},
      {"a chain back to its first block ends", [&](Bytes& b) { put16(b, kThird + 14, 10); }, 8},
      {"a size exponent above 16 ends the block search", [&](Bytes& b) { b[kFirstData + 1] = 17; }, 0},
      {"a first data block not found", [&](Bytes& b) { put16(b, 14, 77); }, 0},
      {"no definition block: no fields, the records still", [&](Bytes& b) { put16(b, 26, 99); }, 8},
      {"cut in the last block: the slots still in the file", [&](Bytes& b) { b.resize(kThird + 1024 - 24); }, 7},
      {"cut before the last block", [&](Bytes& b) { b.resize(kThird + 3); }, 6},
  };
  for (const Case& c : cases) {
    Bytes b = blocks;
    c.damage(b);
    const auto r = TraceBytes(b, BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    const std::vector<std::string> breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
    ASSERT_EQ(breaks.size(), c.records + 1) << c.what;
    EXPECT_EQ(breaks.back(), kEnd) << c.what;
  }
  // A slot above 1024 bytes delivers no records.
  Database wide;
  for (int i = 0; i < 80; ++i) wide.fields.push_back({"T", rxtest::kText});
  wide.dataExponent = 1;
  wide.records = {{rxtest::Inline("x")}};
  EXPECT_EQ(Records(TraceBytes(wide.Write())), std::vector<std::string>{kEnd});
}

TEST(Reflex, DamagedReferencesAndWidths) {
  Database d;
  d.fields = {{"R", rxtest::kTextRef, 0, 0, 7}, {"M", rxtest::kText, 0, 0, 8}};
  d.widths = {{0, 30}, {1, 31}};
  d.records = {{rxtest::TextAt("kept"), rxtest::MemoText("memo")}};
  Bytes b = d.Write();
  const size_t slot = kFirstData + 4096 - d.Slot() + 8;
  EXPECT_EQ(Values(TraceBytes(b)), (std::vector<std::string>{Chunk("kept", 0), Chunk("memo", 0)}));
  // A text offset outside its block and a memo block that is not there are
  // empty texts.
  for (const uint16_t offset : {uint16_t{0x8000}, uint16_t{5000}}) {
    Bytes damaged = b;
    Database::Put16(damaged, slot, offset);
    Database::Put16(damaged, slot + 2, 3);
    EXPECT_EQ(Values(TraceBytes(damaged)), (std::vector<std::string>{kNoText, kNoText})) << offset;
  }
  // A width item of length 0 ends the walk: the widths of the definitions.
  d.zeroLengthItem = true;
  const std::vector<std::string> fields = Fields(TraceBytes(d.Write()));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_NE(fields[0].find("width=7 "), std::string::npos);
  EXPECT_NE(fields[1].find("width=8 "), std::string::npos);
}

TEST(Reflex, DirectReadsByKey) {
  const Bytes bytes = rxtest::Blocks().Write();
  const sftest::KeyedRecords all = sftest::SplitRecords(Records(TraceBytes(bytes)));
  ASSERT_EQ(all.records.size(), 8u);
  sftest::DirectReads doc(Plugin(), bytes, kReflex, "t.rxd", Records);
  ASSERT_TRUE(doc.opened());
  EXPECT_EQ(doc.Read(all.keys[7]), all.records[7]);
  EXPECT_EQ(doc.Step(), all.records[0]);
  const auto place = doc.document().Mark();
  EXPECT_EQ(doc.Read(all.keys[0]), all.records[0]);
  EXPECT_EQ(doc.Read(all.keys[4]), all.records[4]);
  EXPECT_EQ(doc.document().Mark()->place, place->place);
  // Record 0, a record past its block's count, a block past the table.
  for (const uint32_t key : {0u, 4u, 0x30001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(doc.Read(key), (std::vector<std::string>{Long("null"), kNoText, Record(key)})) << key;
  }
  EXPECT_EQ(doc.Step(), all.records[1]);
}

TEST(Reflex, FixturesAreWhatTheGeneratorWrites) {
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(REFLEX_FIXTURE_DIR) / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  EXPECT_EQ(read("sample.rxd"), rxtest::Sample().Write()) << "run fltreflex_fixtures";
  EXPECT_EQ(read("blocks.rxd"), rxtest::Blocks().Write()) << "run fltreflex_fixtures";
}

}  // namespace
