// The Access plug-in: tables as sections, values by column type, the
// stored column properties (widths and formats), variable values past 256,
// memos inline and on another page, the data-page chain and its bounds,
// direct reads by key, and the open's refusals. The shared suite (pacing,
// places, robustness, allocation, record access) runs on the fixtures and
// the corpus through sf_add_conformance.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using mdbtest::Bytes;
using mdbtest::Cell;
using mdbtest::Column;
using mdbtest::Property;
using mdbtest::Table;
using mdbtest::Writer;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kAccess = 1218;
constexpr uint32_t kPage = mdbtest::kPage;
const std::string kEnd = "SOBREAK code=SO_BREAK_EOF info=0";
const std::string kSectionEnd = "SOBREAK code=SO_BREAK_SECTION info=0";

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(ACCESS_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                                 uint16_t fileId = kAccess) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, fileId, policy, "t.mdb");
}

// The values and breaks of a trace.
std::vector<std::string> Records(const sf::host::TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
}
std::vector<std::string> Fields(const sf::host::TraceResult& r) { return sftest::TraceLinesOf(r.lines, {"SODEFINEFIELD"}); }

std::string Long(int32_t v) { return "SOEMITFIELD storage=SO_STORAGE_LONG value=" + std::to_string(v); }
std::string Real(const char* storage, double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return std::string("SOEMITFIELD storage=") + storage + " value=" + buffer;
}
std::string Double(double v) { return Real("SO_STORAGE_DOUBLE", v); }
std::string Null(const char* storage) { return std::string("SOEMITFIELD storage=") + storage + " value=null"; }
std::string Txt(const std::string& s) { return "SOEMITFIELD storage=SO_STORAGE_TEXT value=\"" + s + "\""; }
std::string Chunk(const std::string& s, int more, bool first = true) {
  return std::string(first ? "SOEMITFIELDTEXT" : "SOEMITFIELDTEXTMORE") + " chars=" +
         (s.empty() ? std::string("null") : "\"" + s + "\"") + " count=" + std::to_string(s.size()) +
         " more=" + std::to_string(more);
}
std::string RecordBreak(uint32_t key) { return "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key); }
uint32_t Key(uint32_t page, uint32_t row) { return (page << 16) | row; }

// The field line of a definition as the trace prints it.
std::string Field(int width, const std::string& name, const char* storage, const char* display, uint32_t flags,
                  int decimals, const char* align) {
  char f[16];
  std::snprintf(f, sizeof f, "0x%08X", flags);
  return "SODEFINEFIELD field={size=58 width=" + std::to_string(width) + " name=\"" + name +
         "\" format={storage=" + storage + " display=" + display + " flags=" + f +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}}";
}
constexpr const char* kRight = "SO_CELLALIGN_RIGHT";
constexpr const char* kLeft = "SO_CELLALIGN_LEFT";

// A database of one table.
Writer One(Table t) {
  Writer w;
  w.tables = {std::move(t)};
  return w;
}

// The values of the first table's records (breaks left out).
std::vector<std::string> Values(const sf::host::TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Records(r)) {
    if (line == kSectionEnd || line == kEnd) break;
    if (!sftest::IsCall(line, "SOBREAK")) out.push_back(line);
  }
  return out;
}

TEST(Access, TwoTablesAreTwoNamedSections) {
  Writer w = mdbtest::Sample();
  const Bytes bytes = w.Write();
  const auto r = TraceBytes(bytes);
  ASSERT_EQ(r.openResult, 0) << r.message;
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETSECTIONNAME", "SOSETDATEBASE"}),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"Customers\"", "SOSETDATEBASE day=2415019 flag=0",
                                      "SOSETSECTIONNAME name=\"Orders\"", "SOSETDATEBASE day=2415019 flag=0"}));
  EXPECT_EQ(r.openInfo.fileClass, 0x7A);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);

  // Widths and formats from the stored properties (inline for the first
  // table, on a page of their own for the second).
  const std::vector<std::string> fields = Fields(r);
  ASSERT_EQ(fields.size(), 16u);
  EXPECT_EQ(fields[0], Field(20, "Name", "SO_STORAGE_TEXT", "SO_DISPLAY_GENERAL", 0, 30, kLeft));
  EXPECT_EQ(fields[1], Field(12, "Age", "SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", 0, 0, kRight));
  EXPECT_EQ(fields[3], Field(12, "Visits", "SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", 8, 0, kRight));
  EXPECT_EQ(fields[4], Field(12, "Balance", "SO_STORAGE_DOUBLE", "SO_DISPLAY_CURRENCY", 0xA8, 2, kRight));
  EXPECT_EQ(fields[5], Field(12, "Ratio", "SO_STORAGE_FLOAT", "SO_DISPLAY_PERCENT", 0, 1, kRight));
  EXPECT_EQ(fields[6], Field(15, "Score", "SO_STORAGE_DOUBLE", "SO_DISPLAY_FIXED", 8, 3, kRight));
  EXPECT_EQ(fields[7], Field(12, "Joined", "SO_STORAGE_DOUBLE", "SO_DISPLAY_DATETIME", 0x212200, 0x650, kRight));
  EXPECT_EQ(fields[8], Field(12, "Active", "SO_STORAGE_LONG", "SO_DISPLAY_BOOLEAN", 0, 0, kRight));
  EXPECT_EQ(fields[9], Field(12, "Notes", "SO_STORAGE_LONGTEXT", "SO_DISPLAY_GENERAL", 0, 0, kLeft));
  EXPECT_EQ(fields[11], Field(12, "Photo", "SO_STORAGE_EMPTY", "SO_DISPLAY_GENERAL", 0, 0, kLeft));
  EXPECT_EQ(fields[13], Field(12, "Item", "SO_STORAGE_TEXT", "SO_DISPLAY_GENERAL", 0, 20, kLeft));
  EXPECT_EQ(fields[14], Field(12, "When", "SO_STORAGE_DOUBLE", "SO_DISPLAY_DATETIME", 0x2D2200, 0x4688, kRight));

  // The first table's rows over two pages, its last row's record break
  // followed by the section break; the second table ends the document.
  const std::vector<std::string> breaks = sftest::TraceLinesOf(r.lines, {"SOBREAK"});
  const uint32_t first = w.layout.dataPages[0][0];
  const uint32_t second = w.layout.dataPages[0][1];
  const uint32_t orders = w.layout.dataPages[1][0];
  EXPECT_EQ(breaks, (std::vector<std::string>{RecordBreak(Key(first, 0)), RecordBreak(Key(first, 1)),
                                              RecordBreak(Key(second, 0)), RecordBreak(Key(second, 1)), kSectionEnd,
                                              RecordBreak(Key(orders, 0)), RecordBreak(Key(orders, 1)), kEnd}));
  const std::vector<std::string> values = Values(r);
  ASSERT_EQ(values.size(), 4u * 12 + 1);  // the 129-character memo is two chunks
  EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 13),
            (std::vector<std::string>{Txt("Ada Lovelace"), Long(36), Long(-1), Long(100000), Double(1234.5678),
                                      Real("SO_STORAGE_FLOAT", 0.25), Double(1234.5), Double(35000.5), Long(128),
                                      Chunk("Met at the fair", 0), Chunk(mdbtest::Letters(128), 1),
                                      Chunk("y", 0, false), Null("SO_STORAGE_EMPTY")}));
  // Blanks for the bytes of 32 or less; a memo of 128 characters in one
  // chunk; currency beyond what 32 bits hold.
  EXPECT_EQ(values[37], Txt("Cyd Charisse"));
  EXPECT_EQ(values[41], Double(3000000));
  EXPECT_EQ(values[46], Chunk(mdbtest::Letters(128, 'A'), 0));
}

TEST(Access, ValuesByColumnType) {
  struct Case {
    const char* what;
    uint8_t type;
    Cell stored;
    std::string value;
  };
  const Case cases[] = {
      {"integer 0xFF 0xFF", mdbtest::kInteger, mdbtest::Int(0xFFFF), Long(-1)},
      {"integer 0x7FFF", mdbtest::kInteger, mdbtest::Int(0x7FFF), Long(32767)},
      {"byte 0xFF", mdbtest::kByte, mdbtest::Int(0xFF), Long(255)},
      {"long -2", mdbtest::kLong, mdbtest::Int(-2), Long(-2)},
      {"currency -1.5", mdbtest::kCurrency, mdbtest::Int(-15000), Double(-1.5)},
      {"currency above 2^31 / 10^4", mdbtest::kCurrency, mdbtest::Int(2147483648LL), Double(214748.3648)},
      {"single", mdbtest::kSingle, mdbtest::Real(-2.5), Real("SO_STORAGE_FLOAT", -2.5)},
      {"double", mdbtest::kDouble, mdbtest::Real(1e-300), Double(1e-300)},
      {"date/time", mdbtest::kDateTime, mdbtest::Real(2.5), Double(2.5)},
      {"yes/no set", mdbtest::kYesNo, mdbtest::Int(1), Long(1)},
      {"yes/no clear", mdbtest::kYesNo, mdbtest::Int(0), Long(0)},
      {"integer absent", mdbtest::kInteger, mdbtest::None(), Null("SO_STORAGE_LONG")},
      {"double absent", mdbtest::kDouble, mdbtest::None(), Null("SO_STORAGE_DOUBLE")},
      {"binary", mdbtest::kBinary, mdbtest::None(), Null("SO_STORAGE_EMPTY")},
      {"text", mdbtest::kText, mdbtest::Txt("a\nb"), Txt("a b")},
      {"empty text", mdbtest::kText, mdbtest::Txt(""), Txt("")},
  };
  for (const Case& c : cases) {
    Table t;
    t.name = "T";
    t.columns = {{"V", c.type, static_cast<uint8_t>(c.type == mdbtest::kText ? 10 : 0)}};
    t.rows = {{c.stored}};
    const auto r = TraceBytes(One(t).Write());
    EXPECT_EQ(Values(r), std::vector<std::string>{c.value}) << c.what;
  }
}

TEST(Access, FormatsAndWidthsFromTheProperties) {
  struct Case {
    const char* what;
    uint8_t type;
    uint16_t column, twips;
    int decimals;
    const char* format;
    bool withRow;
    std::string field;
  };
  const auto date = [](uint32_t flags, int order) {
    return Field(12, "V", "SO_STORAGE_DOUBLE", "SO_DISPLAY_DATETIME", flags, order, kRight);
  };
  const auto number = [](int width, const char* display, uint32_t flags, int decimals) {
    return Field(width, "V", "SO_STORAGE_DOUBLE", display, flags, decimals, kRight);
  };
  const Case cases[] = {
      {"Medium Date", mdbtest::kDateTime, 0, 0, -1, "Medium Date", true, date(0x212200, 0x650)},
      {"mm/dd/yy", mdbtest::kDateTime, 0, 0, -1, "mm/dd/yy", true, date(0x212200, 0x688)},
      {"hh", mdbtest::kDateTime, 0, 0, -1, "hh", true, date(0xC0000, 0x1000)},
      {"a quoted d", mdbtest::kDateTime, 0, 0, -1, "\"d\"", true, date(0x2B4100, 0x4688)},
      {"the 20th letter", mdbtest::kDateTime, 0, 0, -1, "0000000000000000000d", true, date(0x2B4100, 0x4688)},
      {"no property row", mdbtest::kDateTime, 0, 0, -1, "", false, date(0x2B4100, 0x4688)},
      {"1440 twips", mdbtest::kDouble, 0, 1440, -1, "", true, number(12, "SO_DISPLAY_FIXED", 8, 2)},
      {"100 twips", mdbtest::kDouble, 0, 100, 4, "", true, number(12, "SO_DISPLAY_FIXED", 8, 4)},
      {"2260 twips", mdbtest::kDouble, 0, 2260, -1, "Scientific", true, number(20, "SO_DISPLAY_SCIENTIFIC", 0, 2)},
      {"currency, no row", mdbtest::kCurrency, 0, 0, -1, "", false, number(12, "SO_DISPLAY_CURRENCY", 0xA8, 2)},
      {"currency, Fixed", mdbtest::kCurrency, 0, 0, 1, "Fixed", true, number(12, "SO_DISPLAY_FIXED", 8, 1)},
      {"integer, no row", mdbtest::kInteger, 0, 0, -1, "", false,
       Field(12, "V", "SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", 0, 0, kRight)},
      {"another column's record", mdbtest::kInteger, 1, 5000, 3, "Percent", true,
       Field(12, "V", "SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", 0, 0, kRight)},
      {"a record for slot 300", mdbtest::kInteger, 300, 5000, 3, "Percent", true,
       Field(12, "V", "SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", 0, 0, kRight)},
  };
  for (const Case& c : cases) {
    Table t;
    t.name = "T";
    t.columns = {{"V", c.type}};
    t.hasProperties = c.withRow;
    Property p;
    p.column = c.column;
    p.twips = c.twips;
    p.decimals = c.decimals;
    p.format = c.format;
    t.properties = {p};
    t.rows = {{mdbtest::None()}};
    const auto r = TraceBytes(One(t).Write());
    EXPECT_EQ(Fields(r), std::vector<std::string>{c.field}) << c.what;
  }
}

// A slot left over from the table before is not this table's: each table
// starts from the defaults.
TEST(Access, PropertiesDoNotCarryOverToTheNextTable) {
  Table a;
  a.name = "A";
  a.columns = {{"X", mdbtest::kDouble}, {"Y", mdbtest::kDouble}};
  a.properties = {{0, 0, -1, "Percent"}, {1, 3000, 5, "Scientific"}};
  a.rows = {{mdbtest::None(), mdbtest::None()}};
  Table b = a;
  b.name = "B";
  b.properties = {{0, 0, -1, "Percent"}};
  Writer w;
  w.tables = {a, b};
  const std::vector<std::string> fields = Fields(TraceBytes(w.Write()));
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], Field(26, "Y", "SO_STORAGE_DOUBLE", "SO_DISPLAY_SCIENTIFIC", 0, 5, kRight));
  EXPECT_EQ(fields[3], Field(12, "Y", "SO_STORAGE_DOUBLE", "SO_DISPLAY_FIXED", 8, 2, kRight));
}

TEST(Access, NamesAreCut) {
  Table t;
  t.name = "ABCDEFGHIJKLMNOPQ";  // 17 characters
  t.columns = {{std::string(45, 'c'), mdbtest::kLong}};
  t.rows = {{mdbtest::Int(5)}};
  const auto r = TraceBytes(One(t).Write());
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETSECTIONNAME"}),
            std::vector<std::string>{"SOSETSECTIONNAME name=\"ABCDEFGHIJKLMNOP\""});
  EXPECT_EQ(Fields(r), std::vector<std::string>{Field(12, std::string(39, 'c'), "SO_STORAGE_LONG",
                                                      "SO_DISPLAY_GENERAL", 0, 0, kRight)});
  EXPECT_EQ(Values(r), std::vector<std::string>{Long(5)});
}

// Offsets are kept modulo 256: an end below its start has wrapped, and
// every later value of the row lies 256 bytes further on.
TEST(Access, VariableValuesPast256) {
  Table t;
  t.name = "T";
  t.columns = {{"A", mdbtest::kText, 255}, {"B", mdbtest::kText, 255}, {"N", mdbtest::kLong},
               {"C", mdbtest::kText, 255}, {"M", mdbtest::kMemo}};
  const std::string a(150, 'a'), b(120, 'b');
  t.rows = {{mdbtest::Txt(a), mdbtest::Txt(b), mdbtest::Int(9), mdbtest::Txt("after"), mdbtest::MemoHere("memo")}};
  const auto r = TraceBytes(One(t).Write());
  EXPECT_EQ(Values(r), (std::vector<std::string>{Txt(a), Txt(b), Long(9), Txt("after"), Chunk("memo", 0)}));
}

// Damages a written database: the word at `at` of page `page`.
void SetWord(Bytes& b, uint32_t page, uint32_t at, uint16_t v) {
  b[page * kPage + at] = static_cast<uint8_t>(v);
  b[page * kPage + at + 1] = static_cast<uint8_t>(v >> 8);
}

Writer Memos() {
  Table t;
  t.name = "T";
  t.columns = {{"N", mdbtest::kLong}, {"M", mdbtest::kMemo}};
  t.rows = {{mdbtest::Int(1), mdbtest::MemoThere("far away")},
            {mdbtest::Int(2), mdbtest::MemoHere("near")},
            {mdbtest::Int(3), mdbtest::MemoThere("")}};
  return One(t);
}

TEST(Access, MemoOnAnotherPageLeavesTheDataPage) {
  Writer w = Memos();
  Bytes bytes = w.Write();
  const std::vector<std::string> whole = {Long(1), Chunk("far away", 0), Long(2), Chunk("near", 0), Long(3), Chunk("", 0)};
  EXPECT_EQ(Values(TraceBytes(bytes)), whole);
  EXPECT_EQ(Values(TraceBytes(bytes, BreakPolicy::Every())), whole);
  // The memo page's row without flags: that memo is empty, the rows after
  // it are still read from their own page.
  SetWord(bytes, 7, 20, static_cast<uint16_t>(0x0FFF & mdbtest::WordOf(bytes, 7 * kPage + 20)));
  EXPECT_EQ(Values(TraceBytes(bytes)),
            (std::vector<std::string>{Long(1), Chunk("", 0), Long(2), Chunk("near", 0), Long(3), Chunk("", 0)}));
  // A memo page beyond the file.
  Bytes far = w.Write();
  const uint32_t page = w.layout.dataPages[0][0];
  const uint32_t o = mdbtest::WordOf(far, page * kPage + 20) & 0x0FFF;
  // The reference is the row's last 7 variable bytes but the bitmap and
  // offsets: find the page word 7 after the memo's four marker bytes.
  bool changed = false;
  for (uint32_t i = page * kPage + o; i + 2 < (page + 1) * kPage && !changed; ++i) {
    if (far[i] == 8 && far[i + 3] == 0x40 && far[i + 5] == 7 && far[i + 6] == 0) {
      far[i + 5] = 0xFF;
      far[i + 6] = 0x7F;
      changed = true;
    }
  }
  ASSERT_TRUE(changed);
  EXPECT_EQ(Values(TraceBytes(far)),
            (std::vector<std::string>{Long(1), Chunk("", 0), Long(2), Chunk("near", 0), Long(3), Chunk("", 0)}));
}

using mdbtest::Paged;

TEST(Access, TheDataPageChain) {
  Writer w = Paged();
  const Bytes clean = w.Write();
  const std::vector<uint32_t> pages = w.layout.dataPages[0];
  ASSERT_EQ(pages.size(), 3u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"as written", [](Bytes&) {}, {0, 1, 2, 3, 4, 5}},
      {"a page of row count 0", [&](Bytes& b) { SetWord(b, pages[1], 8, 0); }, {0, 1, 4, 5}},
      {"a row without flags 1", [&](Bytes& b) { b[pages[0] * kPage + 23] = static_cast<uint8_t>((b[pages[0] * kPage + 23] & 0x0F) | 0x20); }, {0, 2, 3, 4, 5}},
      {"a first row without flags", [&](Bytes& b) { b[pages[1] * kPage + 21] &= 0x0F; }, {0, 1, 2, 3, 4, 5}},
      {"a repeated row entry", [&](Bytes& b) { SetWord(b, pages[2], 22, static_cast<uint16_t>(mdbtest::WordOf(b, pages[2] * kPage + 20))); }, {0, 1, 2, 3, 4}},
      {"a link beyond the file", [&](Bytes& b) { SetWord(b, pages[1], 12, 0x7FFF); }, {0, 1, 2, 3}},
      {"no first data page: the next table", [&](Bytes& b) { SetWord(b, w.layout.definitionPages[0], 12, 0); }, {0}},
  };
  for (const Case& c : cases) {
    Bytes b = clean;
    c.damage(b);
    const auto r = TraceBytes(b);
    std::vector<std::string> expected;
    for (int n : c.rows) expected.push_back(Long(n));
    EXPECT_EQ(Values(r), expected) << c.what;
    // The second table follows (its one row), then the end.
    EXPECT_EQ(Records(r).back(), kEnd) << c.what;
    EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETSECTIONNAME"}).back(), "SOSETSECTIONNAME name=\"U\"") << c.what;
  }
}

// Reads with a stop at every break, `steps` reads in notes the place, reads
// to the end, returns to the place and reads to the end again: the values
// and breaks of both continuations.
std::pair<std::vector<std::string>, std::vector<std::string>> ContinueTwice(const Bytes& b, uint32_t steps) {
  sf::host::MemoryFile file(b);
  sf::host::TraceSink trace;
  sf::host::Document doc(Plugin(), file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(kAccess, "t.mdb"));
  for (uint32_t i = 0; i < steps; ++i) {
    const StepResult r = doc.Step();
    EXPECT_TRUE(r == StepResult::Stopped || r == StepResult::SectionEnded) << i;
  }
  const auto place = doc.Mark();
  EXPECT_TRUE(place);
  const auto readOn = [&] {
    const size_t at = trace.lines().size();
    EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended);
    const std::vector<std::string> lines(trace.lines().begin() + static_cast<ptrdiff_t>(at), trace.lines().end());
    return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOBREAK"});
  };
  std::vector<std::string> first = readOn();
  if (!place || !doc.Restore(*place)) return {first, {}};
  return {first, readOn()};
}

// A chain that goes round ends once it entered as many pages as the file
// has, the same way when the read comes back to a place in it.
TEST(Access, AChainThatGoesRoundEnds) {
  const Bytes b = mdbtest::Cycle();
  const uint32_t filePages = static_cast<uint32_t>(b.size() / kPage);
  const auto r = TraceBytes(b);
  const std::vector<std::string> values = Values(r);
  // Page 1 once, then pages 2 and 3 in turn until filePages were entered.
  ASSERT_EQ(values.size(), 2u * filePages);
  EXPECT_EQ(values[2 * filePages - 1], Long((filePages - 1) % 2 == 1 ? 3 : 5));
  EXPECT_EQ(Records(r).back(), kEnd);

  const auto [first, second] = ContinueTwice(b, filePages);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.back(), kEnd);
}

// A place in the second table (its SaveData and SectionData) brings the
// read back to that row, also after the read went on to the end.
TEST(Access, ReturnToARowOfTheSecondTable) {
  // Three rows stop, the fourth ends the section, the second table's
  // first row stops.
  const auto [first, records] = ContinueTwice(mdbtest::Sample().Write(), 5);
  EXPECT_EQ(first, records);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], Long(2));
}

TEST(Access, DirectReadsByKey) {
  Writer w = Memos();
  Table two = Paged().tables[0];
  two.name = "P";
  w.tables.push_back(two);
  const Bytes bytes = w.Write();
  const uint32_t page = w.layout.dataPages[0][0];
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(Plugin(), file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  auto direct = [&](uint32_t key) {
    const size_t before = trace.lines().size();
    EXPECT_EQ(doc.ReadRecord(key), 0);
    const std::vector<std::string> lines(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
    return sftest::TraceLinesOf(lines, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOEMITFIELDTEXTMORE", "SOBREAK"});
  };
  ASSERT_TRUE(doc.Open(kAccess, "t.mdb"));
  ASSERT_TRUE(doc.BeginSection());
  const std::vector<std::string> third = {Long(3), Chunk("", 0), RecordBreak(Key(page, 2))};
  EXPECT_EQ(direct(Key(page, 2)), third);  // before any read
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const auto place = doc.Mark();
  EXPECT_EQ(direct(Key(page, 0)), (std::vector<std::string>{Long(1), Chunk("far away", 0), RecordBreak(Key(page, 0))}));
  EXPECT_EQ(direct(Key(page, 2)), third);
  EXPECT_EQ(doc.Mark()->place, place->place) << "a direct read changes the SaveData";
  // Keys that name no row of this table: page 0, a row past the count, the
  // other table's page, a page beyond the file.
  for (uint32_t key : {0u, Key(page, 3), Key(w.layout.dataPages[1][0], 0), 0xFFFFFFFFu,
                       static_cast<uint32_t>(bytes.size() + 1)}) {
    EXPECT_EQ(direct(key), (std::vector<std::string>{Null("SO_STORAGE_LONG"), Chunk("", 0), RecordBreak(key)})) << key;
  }
  // The read goes on with the second row.
  const size_t before = trace.lines().size();
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const std::vector<std::string> next(trace.lines().begin() + static_cast<ptrdiff_t>(before), trace.lines().end());
  EXPECT_EQ(sftest::TraceLinesOf(next, {"SOEMITFIELD", "SOEMITFIELDTEXT", "SOBREAK"}),
            (std::vector<std::string>{Long(2), Chunk("near", 0), RecordBreak(Key(page, 1))}));
}

TEST(Access, OpenRefusals) {
  Writer system;
  system.tables = {};
  EXPECT_EQ(TraceBytes(system.Write()).openResult, -3) << "only system tables";
  EXPECT_EQ(TraceBytes(Bytes(3 * kPage, 0)).openResult, -3) << "no catalogue page";
  EXPECT_EQ(TraceBytes(Memos().Write(), BreakPolicy::Sections(), 1217).openResult, -2);
  // A table whose definition page lies below 10 is no table.
  Writer low = Memos();
  Bytes b = low.Write();
  for (uint32_t i = 5 * kPage; i + 9 < 6 * kPage; ++i) {
    if (b[i + 2] == 9 && b[i + 4] == 10 && b[i + 5] == 0 && b[i + 8] == 1) b[i + 4] = 9;
  }
  EXPECT_EQ(TraceBytes(b).openResult, -3);
}

TEST(Access, FixturesAreWhatTheGeneratorWrites) {
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(ACCESS_FIXTURE_DIR) / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  EXPECT_EQ(read("sample.mdb"), mdbtest::Sample().Write()) << "run fltaccess_fixtures";
  EXPECT_EQ(read("cycle.mdb"), mdbtest::Cycle()) << "run fltaccess_fixtures";
}

}  // namespace
