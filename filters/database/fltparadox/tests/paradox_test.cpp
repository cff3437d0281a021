// The Paradox plug-in: value encodings, field descriptions, the block chain
// and its bounds, memo texts from the memo file or the record, direct record
// reads, and the open's refusals. The shared suite (pacing, places,
// robustness with the memo file cut and mutated, allocation, record access)
// runs on the fixtures and samples through sf_add_conformance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using pxtest::Bytes;
using pxtest::Field;
using pxtest::Memo;
using pxtest::Table;
using sf::host::BreakPolicy;
using sf::host::StepResult;

// Builds small tables in memory, runs the plug-in over them through the host, and compares the
// calls it makes, as lines of text, with lines put together by the helpers here. Most tests go
// from a Table through Trace or TraceBytes to Records, which keeps the values and breaks; Long,
// Real, Null, Txt, Chunk and RecordBreak give the expected side. The key in a record's break is
// the file offset of that record, so tests work it out from the header size, the block number and
// the record size. Memo tests also need a Folder that outlives the read, since the memo file is
// looked for beside the table's path.
constexpr uint16_t kParadox4 = 1217;
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";

// Loaded on the first call and shared by the tests of this process. EXPECT_TRUE does not stop the
// caller, so after a failed load the null pointer is what later calls get too.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(PARADOX_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

// A folder of its own for a table and its memo file, removed afterwards.
class Folder {
 public:
  // The process id keeps test processes running side by side apart, and the counter separates
  // folders of one process, two of which can be alive in the same test.
  Folder() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("fltparadox-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::create_directories(path_);
  }
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would name the same folder, and the first of the two destroyed would remove it under
  // the other.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // The stream is closed when the function returns, so the bytes are in the file before the caller
  // can open it.
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path_ / name;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A table read as the host reads it, its memo file written beside it as
// `memoName` (none when empty), the document's path `tableName` in the folder.
sf::host::TraceResult Trace(const Table& t, BreakPolicy policy = BreakPolicy::Sections(),
                            const std::string& tableName = "t.db", const std::string& memoName = "t.mb",
                            uint16_t fileId = kParadox4) {
  // The folder is a local, removed only after TraceDocument has returned its result, so the memo
  // file exists for the whole read. The table itself stays in memory; only the memo file goes to
  // disk.
  const auto [table, memo] = t.Write();
  Folder folder;
  if (!memoName.empty() && !memo.empty()) folder.Write(memoName, memo);
  sf::host::MemoryFile file(table, folder.path());
  return sf::host::TraceDocument(Plugin(), file, fileId, policy, (folder.path() / tableName).string());
}

// For tables whose bytes a test has changed after Write. No folder is given and no memo file is
// written, so the tables passed here have no memo fields.
sf::host::TraceResult TraceBytes(const Bytes& bytes, uint16_t fileId = kParadox4) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, fileId, BreakPolicy::Sections(), "t.db");
}

// The values and breaks of a trace.
std::vector<std::string> Records(const sf::host::TraceResult& r) {
  // The order of the calls is kept and the field definitions drop out, so a table of one short
  // field gives two lines for each record, value then break. Tests that index into the result
  // count on this.
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}

std::string Long(int32_t v) { return "SOEMITFIELD storage=SO_STORAGE_LONG value=" + std::to_string(v); }
// 17 significant digits tell any two different doubles apart, so a value that is off in its last
// bit fails the comparison.
std::string Real(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return std::string("SOEMITFIELD storage=SO_STORAGE_DOUBLE value=") + buffer;
}
// A null still carries the storage type of its column, so the caller has to name it.
std::string Null(const char* storage) { return std::string("SOEMITFIELD storage=") + storage + " value=null"; }
std::string Txt(const std::string& s) { return "SOEMITFIELD storage=SO_STORAGE_TEXT value=\"" + s + "\""; }
// A null text pointer stands for the empty text, with a count of 0. `more` is 1 when another chunk
// of the same text follows, and `first` picks between the call that starts a text and the one that
// continues it.
std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
std::string RecordBreak(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }

// A text in chunks of 128, as a long-text field delivers it.
std::vector<std::string> Chunks(const std::string& s) {
  // An empty text still takes one call, otherwise the record would have a field too few.
  if (s.empty()) return {Chunk("", 0)};
  std::vector<std::string> out;
  // 128 characters give one chunk with more=0; 129 give a chunk of 128 with more=1, then one of a
  // single character with more=0.
  for (size_t at = 0; at < s.size(); at += 128) {
    out.push_back(Chunk(s.substr(at, 128), at + 128 < s.size() ? 1 : 0, at == 0));
  }
  return out;
}

// Block 1 follows the header directly and starts with 6 bytes of its own, so the first record lies
// at header size + 6. Set up the table before calling this, as the header is taken from it as it
// stands.
uint32_t FirstKey(const Table& t) { return static_cast<uint32_t>(t.Header().size()) + 6; }

// One field of the given type and size holding each raw value in turn.
std::vector<std::string> ValuesOf(uint8_t type, uint8_t size, const std::vector<Bytes>& stored) {
  // Each stored value becomes a record of its own in a single block. With the breaks dropped, the
  // result has one line per value, in the order given.
  Table t;
  t.fields = {{"V", type, size}};
  t.blocks.emplace_back();
  for (const Bytes& b : stored) t.blocks[0].push_back({b});
  std::vector<std::string> values;
  for (const std::string& line : Records(Trace(t))) {
    if (!sftest::IsCall(line, "SOBREAK")) values.push_back(line);
  }
  return values;
}

TEST(Paradox, StoredValuesAreBigEndianWithTheSignBitFlipped) {
  struct Case {
    const char* what;
    uint8_t type, size;
    Bytes stored;
    std::string value;
  };
  // Flipping the top bit of a short gives its value: 0x8005 becomes 0x0005 = 5, 0x7FFF becomes
  // 0xFFFF = -1. A number with the top bit set only has that bit cleared, so 0xC0 00... becomes
  // 0x40 00... = 2.0; with it clear all bits are inverted, so 0x3F FF... becomes 0xC0 00... =
  // -2.0. All bytes zero mean null, which is why a true zero is stored with its top bit set. An
  // alpha field has no null: all zeros give an empty text.
  const Case cases[] = {
      {"short 0x80 0x05", 3, 2, {0x80, 0x05}, Long(5)},
      {"short 0x7F 0xFF", 3, 2, {0x7F, 0xFF}, Long(-1)},
      {"short 0x00 0x01", 3, 2, {0x00, 0x01}, Long(-32767)},
      {"short 0xFF 0xFF", 3, 2, {0xFF, 0xFF}, Long(32767)},
      {"short zero", 3, 2, {0x00, 0x00}, Null("SO_STORAGE_LONG")},
      {"number, sign bit set", 6, 8, {0xC0, 0, 0, 0, 0, 0, 0, 0}, Real(2.0)},
      {"number, sign bit clear: inverted", 6, 8, {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Real(-2.0)},
      {"number zero stored as 0x80", 6, 8, {0x80, 0, 0, 0, 0, 0, 0, 0}, Real(0.0)},
      {"number all zero", 6, 8, Bytes(8, 0), Null("SO_STORAGE_DOUBLE")},
      {"money", 5, 8, pxtest::Number(-1234.56), Real(-1234.56)},
      {"date, top bit set", 2, 4, {0x80, 0x0B, 0x1F, 0x3D}, Long(0x0B1F3D)},
      {"date, top bit clear", 2, 4, {0x00, 0x0B, 0x1F, 0x3D}, Null("SO_STORAGE_LONG")},
      {"date zero", 2, 4, Bytes(4, 0), Null("SO_STORAGE_LONG")},
      {"alpha up to its zero", 1, 6, {'a', 'b', 0, 'c', 'd', 'e'}, Txt("ab")},
      {"alpha all zero: an empty text", 1, 4, Bytes(4, 0), Txt("")},
      {"alpha of its full size", 1, 3, {'x', 'y', 'z'}, Txt("xyz")},
      {"binary BLOB", 13, 10, Bytes(10, 7), Txt("<BLOB Binary>    ")},
      {"OLE BLOB", 15, 10, Bytes(10, 7), Txt("<BLOB OLE Object>")},
      {"graphic BLOB", 16, 10, Bytes(10, 7), Txt("<BLOB Graphic>   ")},
      {"a type of no kind", 4, 3, {1, 2, 3}, Null("SO_STORAGE_LONG")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValuesOf(c.type, c.size, {c.stored}), std::vector<std::string>{c.value}) << c.what;
  }
  // The builder's encoding round-trips through the plug-in.
  EXPECT_EQ(ValuesOf(3, 2, {pxtest::Short(-300), pxtest::Short(300)}), (std::vector<std::string>{Long(-300), Long(300)}));
  EXPECT_EQ(ValuesOf(6, 8, {pxtest::Number(0.1), pxtest::Number(-7e300)}),
            (std::vector<std::string>{Real(0.1), Real(-7e300)}));
}

TEST(Paradox, FieldDescriptionsFollowTheTypeTable) {
  Table t;
  t.fields = {{"Name", 1, 12},          {"D", 2, 4},     {"Short", 3, 2},   {"Money", 5, 8},
              {"Number", 6, 8},         {"Memo", 12, 60}, {"A name of exactly forty characters here!", 14, 11},
              {"Blob", 13, 50},         {"Other", 4, 3}};
  // No records are stored, so the calls seen come from the table's description alone.
  t.blocks = {{}};
  const sf::host::TraceResult r = Trace(t);
  ASSERT_TRUE(r.opened);
  const auto field = [](int width, const char* name, const char* format) {
    std::string quoted = name;
    // At most 39 characters of a name are expected, so the forty-character name below loses its
    // last one.
    if (quoted.size() > 39) quoted.resize(39);
    return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + quoted + "\" format={" +
           format + "}}";
  };
  // The caps worked through: Memo has 60 - 10 = 50, cut to 30; Blob has 50 - 10 = 40, cut to 20.
  // The forty-character name sits on a field of 11 - 10 = 1, which the name raises before the cap
  // brings it to 30.
  const std::vector<std::string> expected = {
      "SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
      "SOBEGINFIELDS",
      field(12, "Name", "storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=12 align=SO_CELLALIGN_LEFT"),
      field(14, "D", "storage=SO_STORAGE_LONG display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_LEFT"),
      field(9, "Short", "storage=SO_STORAGE_LONG display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT"),
      field(18, "Money", "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_FIXED flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT"),
      field(15, "Number", "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT"),
      // size - 10, at most 30 for a memo, 20 for a BLOB; a name raises the width first
      field(30, "Memo", "storage=SO_STORAGE_LONGTEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"),
      field(30, "A name of exactly forty characters here!", "storage=SO_STORAGE_LONGTEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"),
      field(20, "Blob", "storage=SO_STORAGE_TEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=20 align=SO_CELLALIGN_LEFT"),
      field(5, "Other", "storage=SO_STORAGE_LONG display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"),
      "SOENDFIELDS",
      "SOSETDATEBASE day=1721425 flag=0",
  };
  const std::vector<std::string> got = sftest::TraceLinesOf(
      r.lines, {"SOSETSECTIONTYPE", "SOBEGINFIELDS", "SODEFINEFIELD", "SOENDFIELDS", "SOSETDATEBASE"});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Records(r), std::vector<std::string>{kEnd}) << "a count of 0 gives only the end break";
}

TEST(Paradox, MemoTextsComeFromTheMemoFileInChunks) {
  // One text that fills a chunk exactly, one that runs over by a single character, and one of
  // several chunks: 700 = 5 * 128 + 60.
  const std::string s128 = pxtest::Letters(128), s129 = pxtest::Letters(129), s700 = pxtest::Letters(700);
  Table t;
  t.fields = {{"M", 12, 14}, {"F", 14, 12}};
  t.blocks = {{{Memo{s128}, Memo{s129}}, {Memo{s700}, Memo{"cr\rlf\nboth\r\n"}}, {Memo{""}, Memo{""}}}};
  const uint32_t first = FirstKey(t);
  std::vector<std::string> expected;
  auto add = [&](const std::vector<std::string>& lines) { expected.insert(expected.end(), lines.begin(), lines.end()); };
  add(Chunks(s128));
  add(Chunks(s129));
  expected.push_back(RecordBreak(first));
  add(Chunks(s700));
  // CR and LF are each replaced by a blank, not as a pair, so the closing CR LF gives two blanks
  // and the text keeps its 12 characters.
  add(Chunks("cr lf both  "));
  // A record takes 14 + 12 = 26 bytes, so the keys of the three records are 26 apart.
  expected.push_back(RecordBreak(first + 26));
  add({Chunk("", 0), Chunk("", 0), RecordBreak(first + 52), kEnd});
  // The memo file is found in any case of its name.
  for (const char* memo : {"t.mb", "t.MB", "T.mB"}) EXPECT_EQ(Records(Trace(t, BreakPolicy::Sections(), "t.db", memo)), expected) << memo;
  EXPECT_EQ(Records(Trace(t, BreakPolicy::Sections(), "T.DB", "t.mb")), expected);
  // Stopped at every record, the same.
  EXPECT_EQ(Records(Trace(t, BreakPolicy::Every())), expected);
}

TEST(Paradox, MemoTextsEndAtTheEndOfTheMemoFile) {
  Table t;
  t.fields = {{"M", 12, 10}};
  t.blocks = {{{Memo{pxtest::Letters(300)}}}};
  auto [table, memo] = t.Write();
  // The record still claims 300 characters, but the file now ends after 140. The read has to stop
  // there and close the text properly: 128 characters with more=1, then 12 with more=0.
  memo.resize(pxtest::kMemoBlock + pxtest::kMemoTextAt + 140);  // the text's first 140 characters remain
  Folder folder;
  folder.Write("t.mb", memo);
  sf::host::MemoryFile file(table, folder.path());
  const auto r = sf::host::TraceDocument(Plugin(), file, kParadox4, BreakPolicy::Sections(),
                                         (folder.path() / "t.db").string());
  const std::string kept = pxtest::Letters(140);
  EXPECT_EQ(Records(r), (std::vector<std::string>{Chunk(kept.substr(0, 128), 1), Chunk(kept.substr(128), 0, false),
                                                  RecordBreak(FirstKey(t)), kEnd}));
  // A formatted memo shorter than its 166 bytes of formatting is empty.
  Table f;
  f.fields = {{"F", 14, 10}};
  f.blocks = {{{Memo{"x"}}}};
  auto [ftable, fmemo] = f.Write();
  // A field of 10 bytes is all descriptor, so it starts at the record's first byte, and the length
  // is at byte 4, low byte first. 100 and 0 make it 100.
  ftable[FirstKey(f) + 4] = 100;  // the length, now below 166
  ftable[FirstKey(f) + 5] = 0;
  // The first folder still holds the other table's t.mb, so this memo file needs a folder of its
  // own.
  Folder other;
  other.Write("t.mb", fmemo);
  sf::host::MemoryFile ffile(ftable, other.path());
  EXPECT_EQ(Records(sf::host::TraceDocument(Plugin(), ffile, kParadox4, BreakPolicy::Sections(),
                                            (other.path() / "t.db").string())),
            (std::vector<std::string>{Chunk("", 0), RecordBreak(FirstKey(f)), kEnd}));
}

TEST(Paradox, WithoutAMemoFileTheRecordsPartIsTheValue) {
  Table t;
  t.fields = {{"M", 12, 150}, {"N", 14, 12}};
  const std::string text = pxtest::Letters(200);
  t.blocks = {{{Memo{text}, Memo{"a\r\nbc"}}}};
  const auto r = Trace(t, BreakPolicy::Sections(), "t.db", "");
  // The last 10 bytes of the field are the descriptor, which leaves 150 - 10 = 140 bytes of text
  // in the record. Of the 200 characters the first 140 come out, as chunks of 128 and 12.
  std::vector<std::string> expected = Chunks(text.substr(0, 140));
  expected.push_back(Chunk("a ", 0));  // the two bytes the record keeps, CR LF made blanks
  expected.push_back(RecordBreak(FirstKey(t)));
  expected.push_back(kEnd);
  EXPECT_EQ(Records(r), expected);
}

TEST(Paradox, RecordsFollowTheChainOfBlocks) {
  Table t;
  t.blockKb = 1;
  t.fields = {{"S", 3, 2}};
  // Blocks stored as 1, 4 and 2: read in that order.
  t.blocks = {{{pxtest::Short(1)}, {pxtest::Short(2)}}, {{pxtest::Short(3)}}, {{pxtest::Short(4)}, {pxtest::Short(5)}}};
  t.place = {1, 4, 2};
  // With blocks of 1 KB, block n starts at h + (n - 1) * 1024: block 4 at h + 3 * 1024 and block 2
  // at h + 1024. The keys therefore go down between the third and fourth record, while the values
  // keep counting up. Block 3 is not in the chain and must not show.
  const uint32_t h = static_cast<uint32_t>(t.Header().size());
  const std::vector<std::string> expected = {Long(1), RecordBreak(h + 6), Long(2), RecordBreak(h + 8),
                                             Long(3), RecordBreak(h + 3 * 1024 + 6),
                                             Long(4), RecordBreak(h + 1024 + 6), Long(5), RecordBreak(h + 1024 + 8),
                                             kEnd};
  EXPECT_EQ(Records(Trace(t)), expected);
  // Here the read halts after each record and is resumed, so its place in the chain has to survive
  // the stop, also between two blocks.
  EXPECT_EQ(Records(Trace(t, BreakPolicy::Every())), expected);
}

TEST(Paradox, TheChainEndsWhereTheFileCannotGoOn) {
  struct Case {
    const char* what;
    bool loop;
    int64_t count;
    // 0 stands for the bound worked out from the file size in the loop below, since that depends
    // on the size of the header written.
    size_t records;  // delivered
  };
  // Two blocks of 3 one-byte... two-byte records in a file of 2 KB + header.
  const Case cases[] = {
      {"the count ends the table", false, 4, 4},
      {"no next block before the count", false, 100, 6},
      {"a chain that goes round ends at what the file can hold", true, 100000, 0},
  };
  for (const Case& c : cases) {
    Table t;
    t.fields = {{"S", 3, 2}};
    t.blocks = {{{pxtest::Short(1)}, {pxtest::Short(2)}, {pxtest::Short(3)}},
                {{pxtest::Short(4)}, {pxtest::Short(5)}, {pxtest::Short(6)}}};
    t.loopChain = c.loop;
    t.countInHeader = c.count;
    const auto [table, memo] = t.Write();
    // A record takes 2 bytes, so a file of n bytes cannot hold more than n / 2 of them. This is
    // what ends a circular chain whose header claims 100000 records.
    const size_t bound = table.size() / 2;
    const auto r = Trace(t);
    EXPECT_EQ(r.end, StepResult::Ended) << c.what;
    const std::vector<std::string> lines = Records(r);
    // Counts record breaks only; the end break also starts with SOBREAK but has another code.
    const size_t records = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("SOBREAK code=SO_BREAK_RECORD", 0) == 0;
    }));
    EXPECT_EQ(records, c.records != 0 ? c.records : bound) << c.what;
    EXPECT_EQ(lines.back(), kEnd) << c.what;
    if (c.loop) {
      // Round and round: 1 2 3 4 5 6 1 2 ...
      EXPECT_EQ(lines[12], Long(1)) << c.what;
      // Compares all calls, not just values and breaks, so the bound must fall on the same record
      // however often the read is stopped.
      EXPECT_EQ(r.lines, Trace(t, BreakPolicy::Every()).lines) << "stopped at every record, the same";
    }
  }
  // A next block past the end of the file ends the table there.
  Table t;
  t.fields = {{"S", 3, 2}};
  t.blocks = {{{pxtest::Short(1)}}};
  auto [table, memo] = t.Write();
  table[t.Header().size()] = 9;  // the next block: 9, far past the end
  // The record in the block already reached is still delivered; only the step to the next block
  // ends the table, and it ends it normally.
  EXPECT_EQ(Records(TraceBytes(table)), (std::vector<std::string>{Long(1), RecordBreak(FirstKey(t)), kEnd}));
}

// Fields that take no bytes: each still counts as one for the bound, so a
// large count over a small file gives at most file size / 200 records.
TEST(Paradox, FieldsOfNoSizeCannotMultiplyTheRecords) {
  Table t;
  for (int i = 0; i < 200; ++i) t.fields.push_back({"", 1, 0});
  t.blocks = {{{}}};
  t.countInHeader = 1000000;
  const auto [table, memo] = t.Write();
  const auto r = TraceBytes(table);
  ASSERT_EQ(r.end, StepResult::Ended);
  const std::vector<std::string> lines = Records(r);
  const size_t records = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("SOBREAK code=SO_BREAK_RECORD", 0) == 0;
  }));
  // 200 fields counted as one byte each make 200 per record. The division rounds down: a file of
  // 4096 bytes would give 20 records, whatever the count in the header says.
  EXPECT_EQ(records, table.size() / 200);
  EXPECT_EQ(lines.back(), kEnd);
  // A memo field narrower than its 10-byte descriptor names no text.
  Table narrow;
  narrow.fields = {{"M", 12, 6}};
  // These six bytes are laid out like the start of a descriptor, with 5, the length of "hello", at
  // byte 4. Reading them as one would run on past the end of the field.
  narrow.blocks = {{{Bytes{0, 16, 0, 0, 5, 0}}}};
  Table withText;
  withText.fields = {{"M", 12, 10}};
  withText.blocks = {{{Memo{"hello"}}}};
  const auto [wtable, wmemo] = withText.Write();
  const auto [ntable, unused] = narrow.Write();
  Folder folder;
  // The memo file of the other table is put beside the narrow one, so the empty text below cannot
  // be put down to a missing memo file.
  folder.Write("t.mb", wmemo);
  sf::host::MemoryFile file(ntable, folder.path());
  EXPECT_EQ(Records(sf::host::TraceDocument(Plugin(), file, kParadox4, BreakPolicy::Sections(),
                                            (folder.path() / "t.db").string())),
            (std::vector<std::string>{Chunk("", 0), RecordBreak(FirstKey(narrow)), kEnd}));
}

TEST(Paradox, ACountAbove65535IsReadWhole) {
  Table t;
  t.blockKb = 32;
  t.fields = {{"S", 3, 2}};
  // (32768 - 6) / 2 = 16381 records fit in a block, so 65537 records fill four blocks (65524) and
  // leave 13 for a fifth.
  const size_t perBlock = (32 * 1024 - 6) / 2;
  const size_t total = 65537;
  for (size_t i = 0; i < total; ++i) {
    if (i % perBlock == 0) t.blocks.emplace_back();
    // The remainder keeps the value within the range of a short.
    t.blocks.back().push_back({pxtest::Short(static_cast<int16_t>(i % 30000))});
  }
  const auto r = Trace(t);
  ASSERT_EQ(r.end, StepResult::Ended);
  const std::vector<std::string> lines = Records(r);
  // Two lines for each record and the end break. A count cut to 16 bits would be 65537 - 65536 = 1
  // and give three lines.
  ASSERT_EQ(lines.size(), 2 * total + 1);
  // The last record, index 65536, holds 65536 - 2 * 30000 = 5536.
  EXPECT_EQ(lines[2 * 65536], Long(65536 % 30000));
  EXPECT_EQ(lines.back(), kEnd);
}

TEST(Paradox, FieldsPast200AreSkippedInEachRecord) {
  Table t;
  for (int i = 0; i < 210; ++i) {
    std::string name(1, 'F');  // (without operator+, which gcc 12 warns of here)
    name += std::to_string(i);
    t.fields.push_back({name, 3, 2});
  }
  t.blockKb = 2;
  pxtest::Record a, b;
  // The second record starts at 1000, so a value taken from the wrong record or the wrong field
  // shows at once.
  for (int i = 0; i < 210; ++i) {
    a.push_back(pxtest::Short(static_cast<int16_t>(i)));
    b.push_back(pxtest::Short(static_cast<int16_t>(1000 + i)));
  }
  t.blocks = {{a, b}};
  const auto r = Trace(t);
  ASSERT_TRUE(r.opened);
  // The text after << is evaluated only when the check fails, that is when there is a first fault
  // to show; front() is not called on an empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}).size(), 200u);
  const std::vector<std::string> lines = Records(r);
  // 200 values and a break make 201 lines per record.
  ASSERT_EQ(lines.size(), 2 * 201u + 1);
  EXPECT_EQ(lines[199], Long(199));
  EXPECT_EQ(lines[200], RecordBreak(FirstKey(t)));
  // The ten fields left out still take 20 bytes. If they were not passed over, the second record
  // would begin with 200, the first of them, instead of 1000.
  EXPECT_EQ(lines[201], Long(1000));
  EXPECT_EQ(lines[400], Long(1199));
  // The key moves by the whole record, 210 * 2 = 420 bytes, not by the 400 bytes delivered.
  EXPECT_EQ(lines[401], RecordBreak(FirstKey(t) + 420));
}

TEST(Paradox, EncryptedTablesAreRefused) {
  struct Case {
    const char* what;
    uint8_t version;
    size_t at;  // the byte set
    int16_t result;
  };
  // Each header has its own place for encryption, and a byte set at the other header's place must
  // not matter. For version 3 the byte set is 37 + 3 = 40, so looking at byte 37 alone would miss
  // it.
  const Case cases[] = {
      {"the later header's word at 92", 9, 92, -4},
      {"the earlier header's word at 37", 3, 37 + 3, -4},
      {"the later header ignores 37", 9, 37, 0},
      {"the earlier header ignores 92", 4, 92, 0},
  };
  for (const Case& c : cases) {
    Table t;
    t.version = c.version;
    t.fields = {{"A", 1, 4}};
    t.blocks = {{{pxtest::Text("abc")}}};
    auto [table, memo] = t.Write();
    table[c.at] = 0x5A;
    const auto r = TraceBytes(table);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    if (c.result == 0) {
      // Opening is not enough: the record must also come out unchanged by the byte that was set.
      EXPECT_EQ(Records(r), (std::vector<std::string>{Txt("abc"), RecordBreak(FirstKey(t)), kEnd})) << c.what;
    }
  }
}

TEST(Paradox, TheOpenRefusesWhatItCannotRead) {
  Table memo;
  memo.fields = {{"M", 12, 12}};
  memo.blocks = {{}};
  const auto [bytes, mb] = memo.Write();
  struct Case {
    const char* what;
    uint16_t fileId;
    const char* path;
    int16_t result;
  };
  // The path counts here because the table has a memo field, and the memo file's name follows from
  // the table's, t.db going with t.mb. No memo file is present in these cases, and that alone does
  // not refuse the open.
  const Case cases[] = {
      {"another file id", 1201, "t.db", -2},
      {"a memo table whose name has no D", kParadox4, "t.xb", -2},
      {"a memo table with a one-letter path", kParadox4, "d", -2},
      {"lower-case d", kParadox4, "t.db", 0},
      {"upper-case D", 1206, "T.DB", 0},
      {"1207", 1207, "t.Db", 0},
  };
  for (const Case& c : cases) {
    sf::host::MemoryFile file(bytes);
    const auto r = sf::host::TraceDocument(Plugin(), file, c.fileId, BreakPolicy::Sections(), c.path);
    EXPECT_EQ(r.openResult, c.result) << c.what;
  }
  // Without memo fields the path does not matter; a zeroed file opens.
  sf::host::MemoryFile zeros(Bytes(4096, 0));
  const auto r = sf::host::TraceDocument(Plugin(), zeros, kParadox4, BreakPolicy::Sections(), "x");
  EXPECT_EQ(r.openResult, 0);
  // A file of zeros has no records to give, and the read must end rather than fail or go on.
  EXPECT_EQ(r.end, StepResult::Ended);
}

// A document read by the host with the trace's sink and direct record reads.
struct Reader {
  Reader(const Bytes& bytes, const std::filesystem::path& folder)
      : file(bytes, folder), doc(Plugin(), file), path((folder / "t.db").string()) {
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
  }
  // Members are built in the order declared, whatever the initialiser list says, and destroyed in
  // reverse. The document uses the file and the sink, so both must stand before it: they are then
  // ready when it is built and still there when it goes.
  sf::host::MemoryFile file;
  sf::host::TraceSink trace;
  sf::host::Document doc;
  std::string path;
  // The sink keeps adding to one list of lines, so only those past the old end belong to this
  // read. The read is expected to return 0 even for a key that names no record.
  std::vector<std::string> Direct(uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    const std::vector<std::string> lines(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
    return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
  }
};

TEST(Paradox, DirectReadsFindTheRecordAndItsMemo) {
  const Table t = pxtest::Sample4();
  const auto [table, memo] = t.Write();
  Folder folder;
  folder.Write("t.mb", memo);
  const std::vector<std::string> sequence = Records(Trace(t));
  // The records as the sequence gave them: each ends with its break.
  std::vector<std::vector<std::string>> records(1);
  std::vector<uint32_t> keys;
  for (const std::string& line : sequence) {
    if (line == kEnd) break;
    records.back().push_back(line);
    if (line.rfind("SOBREAK", 0) == 0) {
      // The key is the number after the last '=' of the break line.
      keys.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.rfind('=') + 1))));
      // Each break opens a new, empty record, so one too many is left after the last break and is
      // removed below the loop.
      records.emplace_back();
    }
  }
  records.pop_back();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(keys[3], t.Header().size() + 2 * 1024 + 6) << "the second block of the chain is block 3";
  Reader reader(table, folder.path());
  ASSERT_TRUE(reader.doc.Open(kParadox4, reader.path));
  ASSERT_TRUE(reader.doc.BeginSection());
  // The last record, from the second block of the chain, is asked for before a single step, so
  // nothing read earlier can help to find it.
  EXPECT_EQ(reader.Direct(keys[4]), records[4]);  // before any read
  ASSERT_EQ(reader.doc.Step(), StepResult::Stopped);
  // The place after one record is kept to show that direct reads, whether forward or back, do not
  // move the sequential read.
  const auto place = reader.doc.Mark();
  ASSERT_TRUE(place);
  EXPECT_EQ(reader.Direct(keys[3]), records[3]);  // the memo of 700 characters
  EXPECT_EQ(reader.Direct(keys[0]), records[0]);
  EXPECT_EQ(reader.doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  std::vector<std::string> empty;
  // The values expected for a key that names no record, by field: 0 and 7 to 9 are text, 1 and 2
  // long, 3 and 4 double, all null, while the memos 5 and 6 give an empty chunk. The BLOB fields
  // are null here too, without the label they have in a real record.
  for (int i = 0; i < 10; ++i) empty.push_back(i == 5 || i == 6 ? Chunk("", 0) : Null(i == 0 || i >= 7 ? "SO_STORAGE_TEXT" : i <= 2 ? "SO_STORAGE_LONG" : "SO_STORAGE_DOUBLE"));
  // In turn: inside the header, one byte into a record, the start of a block, the largest key,
  // past the end of the file, and the slot after the last record of block 1. A record takes 102
  // bytes, so that last key is aligned and within the block, and only the block's own record count
  // rules it out.
  for (uint32_t key : {0u, keys[0] + 1, keys[0] - 6, 0xFFFFFFFFu, static_cast<uint32_t>(table.size() + 1),
                       keys[2] + 102}) {
    std::vector<std::string> expected = empty;
    expected.push_back(RecordBreak(key));
    EXPECT_EQ(reader.Direct(key), expected) << key;
  }
  // The sequential read must still run to its end after all these direct reads.
  ASSERT_EQ(reader.doc.ReadToEnd(), StepResult::Ended);
}

TEST(Paradox, FixturesAreWhatTheGeneratorWrites) {
  const std::filesystem::path dir = PARADOX_FIXTURE_DIR;
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::pair<const char*, Table> tables[] = {
      {"sample4", pxtest::Sample4()}, {"sample3", pxtest::Sample3()}, {"nomemo", pxtest::NoMemo()},
      {"empty", pxtest::Empty()}};
  for (const auto& [name, t] : tables) {
    const auto [table, memo] = t.Write();
    EXPECT_EQ(read(dir / (std::string(name) + ".db")), table) << name << " (run fltparadox_fixtures)";
    // Among these tables only sample4 has a memo file stored; the check after the loop makes sure
    // that nomemo has none, since with one its values would no longer come from the records.
    if (std::string(name) == "sample4") {
      EXPECT_EQ(read(dir / "sample4.mb"), memo);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "nomemo.mb"));
}

// The Paradox 4 fixture: every kind of value, the memo texts in chunks, the
// labels, and the second block's first record after the first block's last.
TEST(Paradox, TheSampleTableReadsWhole) {
  const std::filesystem::path dir = PARADOX_FIXTURE_DIR;
  std::string error;
  // Read from disk through the host's own file class, where the other tests keep the table in
  // memory.
  auto file = sf::host::OsFile::Open(dir / "sample4.db", &error);
  ASSERT_TRUE(file) << error;
  const auto r = sf::host::TraceDocument(Plugin(), *file, kParadox4, BreakPolicy::Sections(),
                                         (dir / "sample4.db").string());
  ASSERT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_STREQ(r.openInfo.typeName, "Paradox Version 4");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  const std::vector<std::string> lines = Records(r);
  // The blanks bring all three labels to 17 characters. Sample4 stores no bytes in these fields,
  // yet each record shows the label: it depends on the field's type, not on its content.
  const std::string blob[3] = {Txt("<BLOB Binary>    "), Txt("<BLOB OLE Object>"), Txt("<BLOB Graphic>   ")};
  const uint32_t first = FirstKey(pxtest::Sample4());
  std::vector<std::string> expected = {Txt("Ada"), Long(710347), Long(36), Real(1234.5), Real(0.25)};
  for (const auto& l : Chunks(pxtest::Letters(128))) expected.push_back(l);
  expected.push_back(Chunk("Bold text", 0));
  expected.insert(expected.end(), {blob[0], blob[1], blob[2], RecordBreak(first)});
  expected.insert(expected.end(), {Txt("Bob"), Long(715000), Long(-2), Real(-99.99), Real(-1e-3)});
  for (const auto& l : Chunks(pxtest::Letters(129, 'A'))) expected.push_back(l);
  expected.insert(expected.end(), {Chunk("", 0), blob[0], blob[1], blob[2], RecordBreak(first + 102)});
  // The third record stores nothing in most fields: the name is an empty text, the dates and
  // numbers are null, and the empty memo is one null chunk.
  expected.insert(expected.end(), {Txt(""), Null("SO_STORAGE_LONG"), Null("SO_STORAGE_LONG"), Null("SO_STORAGE_DOUBLE"),
                                   Null("SO_STORAGE_DOUBLE"), Chunk("", 0), Chunk("x", 0), blob[0], blob[1], blob[2],
                                   RecordBreak(first + 204)});
  // The second block of the chain is stored as block 3, two blocks of 1 KB after the first.
  const uint32_t second = first + 2 * 1024;
  expected.insert(expected.end(), {Txt("Cyd Charisse"), Long(1), Long(32767), Real(0), Real(3.5e10)});
  for (const auto& l : Chunks(pxtest::Letters(700))) expected.push_back(l);
  expected.insert(expected.end(), {Chunk("line one  line two", 0), blob[0], blob[1], blob[2], RecordBreak(second)});
  expected.insert(expected.end(), {Txt("Dee"), Long(730179), Long(-32767), Real(1e6), Real(2), Chunk("a  b", 0),
                                   Chunk("", 0), blob[0], blob[1], blob[2], RecordBreak(second + 102), kEnd});
  EXPECT_EQ(lines, expected);
}

}  // namespace
