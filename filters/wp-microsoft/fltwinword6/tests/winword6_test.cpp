// Word for Windows 6 documents written here: plain and as the stream
// "WordDocument" of a compound file; opening, the text's bytes, fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::cfb_writer::PutLe16;
using sf::cfb_writer::PutLe32;

// A character run: its text bytes [from, to) and its modifier list.
struct CharRun {
  uint32_t from, to;
  Bytes list;
};

struct DocSpec {
  std::string text;
  uint16_t format = 101;
  uint8_t flags = 0;
  uint16_t charSet = 0;
  std::vector<CharRun> runs;                // sorted, may leave gaps
  std::vector<std::string> fonts;
  std::vector<std::string> summary;         // the six strings after the two skipped
  std::vector<uint32_t> pieces;             // lengths of the pieces the text is cut into
};

constexpr uint32_t kTextAt = 512;

void Align(Bytes& b, size_t to) { b.resize((b.size() + to - 1) / to * to, 0); }

Bytes Build(const DocSpec& spec) {
  Bytes b(kTextAt, 0);
  PutLe16(b, 0, 0xA5DC);
  PutLe16(b, 2, spec.format);
  b[11] = spec.flags;
  PutLe16(b, 20, spec.charSet);
  const auto n = static_cast<uint32_t>(spec.text.size());
  PutLe32(b, 24, kTextAt);
  PutLe32(b, 52, n);
  b.insert(b.end(), spec.text.begin(), spec.text.end());
  // Pieces: the text in the order given, stored in the file in reverse.
  if (!spec.pieces.empty()) {
    Align(b, 16);
    const auto area = static_cast<uint32_t>(b.size());
    std::vector<uint32_t> cps{0};
    for (uint32_t len : spec.pieces) cps.push_back(cps.back() + len);
    b.push_back(1);  // a modifier list the reader passes over
    b.push_back(2);
    b.push_back(0);
    b.push_back(0x55);
    b.push_back(0x66);
    b.push_back(2);
    const auto k = static_cast<uint32_t>(spec.pieces.size());
    const size_t lengthAt = b.size();
    b.resize(b.size() + 4 + 4 * (k + 1) + 8 * k, 0);
    PutLe32(b, lengthAt, 4 * (k + 1) + 8 * k);
    for (uint32_t i = 0; i <= k; ++i) PutLe32(b, lengthAt + 4 + 4 * i, cps[i]);
    const size_t desc = lengthAt + 4 + 4 * (k + 1);
    // Each piece's bytes again, in reverse order, after the table.
    std::vector<uint32_t> at(k);
    for (uint32_t i = k; i-- > 0;) {
      at[i] = static_cast<uint32_t>(b.size());
      b.insert(b.end(), spec.text.begin() + cps[i], spec.text.begin() + cps[i + 1]);
    }
    for (uint32_t i = 0; i < k; ++i) PutLe32(b, desc + 8 * i + 2, at[i]);
    PutLe32(b, 352, area);
    PutLe32(b, 356, static_cast<uint32_t>(desc + 8 * k - area));
  }
  if (!spec.runs.empty()) {
    Align(b, 512);
    const auto page = static_cast<uint32_t>(b.size());
    Bytes p(512, 0);
    const auto r = static_cast<uint8_t>(spec.runs.size());
    p[511] = r;
    uint32_t prop = 4 * (r + 1u) + r;
    prop = (prop + 1) / 2 * 2;
    for (uint8_t j = 0; j < r; ++j) {
      PutLe32(p, 4u * j, kTextAt + spec.runs[j].from);
      const Bytes& l = spec.runs[j].list;
      if (l.empty()) continue;
      p[4u * (r + 1) + j] = static_cast<uint8_t>(prop / 2);
      p[prop] = static_cast<uint8_t>(l.size());
      std::copy(l.begin(), l.end(), p.begin() + prop + 1);
      prop = (prop + 1 + static_cast<uint32_t>(l.size()) + 1) / 2 * 2;
    }
    PutLe32(p, 4u * r, kTextAt + spec.runs.back().to);
    b.insert(b.end(), p.begin(), p.end());
    const auto bin = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 10, 0);
    PutLe32(b, bin, kTextAt);
    PutLe32(b, bin + 4, kTextAt + n);
    PutLe16(b, bin + 8, static_cast<uint16_t>(page / 512));
    PutLe32(b, 184, bin);
    PutLe32(b, 188, 10);
  }
  if (!spec.fonts.empty()) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 2, 0);
    for (const std::string& f : spec.fonts) {
      b.push_back(static_cast<uint8_t>(f.size() + 6));
      for (int i = 0; i < 5; ++i) b.push_back(0);
      b.insert(b.end(), f.begin(), f.end());
      b.push_back(0);
    }
    PutLe16(b, at, static_cast<uint16_t>(b.size() - at));
    PutLe32(b, 208, at);
    PutLe32(b, 212, static_cast<uint32_t>(b.size() - at));
  }
  if (!spec.summary.empty()) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4, 0);  // two bytes, then the two strings not sent (empty)
    for (const std::string& s : spec.summary) {
      b.push_back(static_cast<uint8_t>(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    PutLe32(b, 344, at);
    PutLe32(b, 348, static_cast<uint32_t>(b.size() - at));
  }
  return b;
}

Bytes Compound(const Bytes& document, const char* name = "WordDocument") {
  using sf::cfb_writer::Node;
  std::vector<Node> children;
  children.push_back(Node::Stream(name, document));
  children.push_back(Node::Text("ObjectPool", "x"));
  return sf::cfb_writer::Write(Node::Storage("Root Entry", std::move(children))).bytes;
}

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId = 1082,
                           sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WINWORD6_PLUGIN, bytes, fileId, policy);
}

std::string Text(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  const auto r = Read(bytes, 1082, policy);
  EXPECT_TRUE(r.opened) << r.openResult << " " << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults[0]);
  return sftest::TraceText(r.lines);
}

// Special-character runs: the list of code 117 with bit 0 set.
const Bytes kSpecial = {117, 1};

TEST(WinWord6Info, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WINWORD6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 21);
  EXPECT_EQ(info.privateDataSize, 4220);
  EXPECT_EQ(info.value3, 120);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1082, 1094}));
  EXPECT_EQ(info.buildDate, "Jan 10 1995");
  EXPECT_EQ(info.buildTime, "09:10:46");
  EXPECT_EQ(info.sectionDataSize, 0);
}

TEST(WinWord6Open, Results) {
  struct Case {
    const char* what;
    DocSpec spec;
    uint16_t fileId;
    int16_t result;
    uint16_t charSet;
  };
  auto with = [](uint16_t format, uint8_t flags, uint16_t charSet) {
    DocSpec s;
    s.text = "A\r";
    s.format = format;
    s.flags = flags;
    s.charSet = charSet;
    return s;
  };
  const Case cases[] = {
      {"format 100", with(100, 0, 0), 1082, -7, 0},
      {"format 101", with(101, 0, 0), 1082, 0, 3},
      {"format 104", with(104, 0, 0), 1082, 0, 3},
      {"format 105", with(105, 0, 0), 1082, -7, 0},
      {"encrypted", with(101, 1, 0), 1082, -4, 0},
      {"Macintosh set", with(101, 0, 256), 1082, 0, 2},
      {"WordPad", with(101, 0, 0), 1094, 0, 3},
  };
  // A plain file without the document's first word is not one.
  Bytes other = Build(with(104, 0, 0));
  other[0] = 0xFF;
  other[1] = 0xFE;
  EXPECT_EQ(Read(other).openResult, -7);
  for (const Case& c : cases) {
    const auto r = Read(Build(c.spec), c.fileId);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    if (c.result != 0) continue;
    EXPECT_STREQ(r.openInfo.typeName, "Word for Windows 6.0") << c.what;
    EXPECT_EQ(r.openInfo.charSet, c.charSet) << c.what;
    EXPECT_EQ(r.openInfo.fileClass, 0x78) << c.what;
  }
}

TEST(WinWord6Open, CompoundReadsAsPlain) {
  DocSpec spec;
  spec.text = "One\rTwo\r";
  spec.fonts = {"Times New Roman"};
  const Bytes plain = Build(spec);
  const auto a = Read(plain), b = Read(Compound(plain));
  ASSERT_EQ(b.openResult, 0) << b.message;
  EXPECT_EQ(a.lines, b.lines);
  const auto missing = Read(Compound(plain, "Contents"));
  EXPECT_EQ(missing.openResult, -5);
}

TEST(WinWord6Text, Bytes) {
  struct Case {
    std::string text;
    std::vector<CharRun> runs;
    std::string expected;
  };
  const Case cases[] = {
      {"a\rb\r", {}, "a\nb"},                      // the last mark ends the document
      {"a\vb\fc\r", {}, "a\nb\fc"},                 // line and page breaks
      {std::string("x\x1E" "y\x1F" "z\xA0w\r"), {}, "xyzw"},  // hyphens and the hard space are specials
      {std::string("\xE9t\xE9\r"), {}, "\xE9t\xE9"},
      {std::string("a\x01\x02\x05\x06\x08" "b\r"), {}, "ab"},   // other controls send nothing
      {std::string("a\x13" "b\x15" "c\r"), {}, "abc"},         // field marks need the special bit
  };
  for (const Case& c : cases) {
    DocSpec spec;
    spec.text = c.text;
    spec.runs = c.runs;
    EXPECT_EQ(Text(Build(spec)), c.expected) << c.text;
  }
}

TEST(WinWord6Text, SpecialsAndFields) {
  auto doc = [](const std::string& text, uint32_t from, uint32_t to) {
    DocSpec spec;
    spec.text = text;
    const auto n = static_cast<uint32_t>(text.size());
    if (from > 0) spec.runs.push_back({0, from, {}});
    spec.runs.push_back({from, to, kSpecial});
    if (to < n) spec.runs.push_back({to, n, {}});
    return Build(spec);
  };
  // A field whose instructions are hidden and whose result (with its
  // accented letters) is shown; nested fields inside the instructions.
  const std::string nested = std::string("A\x13" "IF \x13" "DATE\x14" "x\x15 \x14r\xE9s\x15" "B\r");
  EXPECT_EQ(Text(doc(nested, 0, static_cast<uint32_t>(nested.size()))), "Ar\xE9sB");
  // SYMBOL with and without a quoted face.
  const std::string sym = std::string("\x13SYMBOL 183 \\f \"Wingdings\"\x15.\r");
  auto r = Read(doc(sym, 0, static_cast<uint32_t>(sym.size())));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSELECTFONTBYNAME", "SOEMITCLASSCHAR"}),
            (std::vector<std::string>{"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_ANY face=\"Wingdings\"",
                                      "SOEMITCLASSCHAR character=0x00B7 class=SO_CLASS_GENERATED"}));
  const std::string bare = std::string("\x13SYMBOL 183\x15.\r");
  r = Read(doc(bare, 0, static_cast<uint32_t>(bare.size())));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSELECTFONTBYNAME"}),
            (std::vector<std::string>{"SOSELECTFONTBYNAME family=SO_FAMILY_NAMEFLAG|SO_FAMILY_SYMBOL face=\"SYMBOL\""}));
  // Page number, date and time under the special bit.
  const std::string specials = std::string("a\x00\x03\x04" "b\r", 7);
  r = Read(doc(specials, 1, 4));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOEMITSPECIAL"}).size(), 3u);
}

TEST(WinWord6Text, FieldResultAcrossStops) {
  DocSpec spec;
  spec.text = std::string("\x13" "REF x\x14" "one\r\xE9two\x15" "end\rlast\r");
  // Only the field's marks carry the special bit.
  spec.runs = {{0, 1, kSpecial}, {1, 6, {}}, {6, 7, kSpecial}, {7, 15, {}}, {15, 16, kSpecial}, {16, static_cast<uint32_t>(spec.text.size()), {}}};
  const Bytes doc = Build(spec);
  const std::string expected = "one\n\xE9twoend\nlast";
  EXPECT_EQ(Text(doc), expected);
  EXPECT_EQ(Text(doc, sf::host::BreakPolicy::Every()), expected);
}

TEST(WinWord6Text, Pieces) {
  DocSpec spec;
  for (int i = 0; i < 40; ++i) spec.text += "piece " + std::to_string(i) + "\r";
  std::string expected = spec.text.substr(0, spec.text.size() - 1);
  for (char& c : expected) c = c == '\r' ? '\n' : c;
  for (size_t at = 0; at < spec.text.size(); at += 7) {
    spec.pieces.push_back(static_cast<uint32_t>(std::min<size_t>(7, spec.text.size() - at)));
  }
  const Bytes doc = Build(spec);
  EXPECT_EQ(Text(doc), expected);
  EXPECT_EQ(Text(doc, sf::host::BreakPolicy::Every()), expected);
  EXPECT_EQ(Text(Compound(doc)), expected);
}

TEST(WinWord6Section, FontsAndSummary) {
  DocSpec spec;
  spec.text = "x\r";
  spec.fonts = {"Arial", std::string(80, 'F')};
  spec.summary = {"Title", "", "", "line\r\none", "Author", ""};
  const auto r = Read(Build(spec));
  const auto fonts = sftest::TraceLinesOf(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], "SODEFINEFONT number=0 family=SO_FAMILY_NAMEFLAG face=\"Arial\"");
  EXPECT_EQ(fonts[1], "SODEFINEFONT number=1 family=SO_FAMILY_NAMEFLAG face=\"" + std::string(70, 'F') + "\"");
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOSETMARGINS"}),
            (std::vector<std::string>{"SOSETMARGINS left=1440 right=10800"}));
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBEGINDOCPROPERTY"}).size(), 3u);
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOEMITSPECIAL"}).size(), 1u);
}

// The sample documents: their format numbers, set and pieces.
TEST(WinWord6Corpus, Formats) {
  const std::filesystem::path dir = std::filesystem::path(SF_CORPUS_DIR) / "word-processor";
  if (!std::filesystem::exists(dir / "simple-table.doc")) GTEST_SKIP() << "no sample documents";
  struct Case {
    const char* name;
    int16_t result;
    uint16_t charSet;
  };
  const Case cases[] = {
      {"57843.doc", 0, 3},       {"Bug60942b.doc", 0, 3},         {"Word95.doc", 0, 3},
      {"Bug50955.doc", 0, 3},    {"TestInvertedClassID.doc", 0, 2}, {"simple-table.doc", -7, 0},
  };
  for (const Case& c : cases) {
    std::ifstream in(dir / c.name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto r = Read(bytes);
    EXPECT_EQ(r.openResult, c.result) << c.name;
    if (c.result != 0) continue;
    EXPECT_EQ(r.openInfo.charSet, c.charSet) << c.name;
    EXPECT_TRUE(r.faults.empty()) << c.name;
  }
}

// Writes the conformance fixtures (set WINWORD6_WRITE_FIXTURES to a folder).
TEST(WinWord6Fixtures, Write) {
  const char* dir = std::getenv("WINWORD6_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP();
  DocSpec spec;
  spec.text = std::string("Plain text\r\x13" "SYMBOL 183 \"Symbol\"\x15 and \x13REF a\x14r\xE9sult\x15.\r"
                          "tab\there\vline\r");
  spec.runs = {{0, 11, {}}, {11, 48, kSpecial}, {48, static_cast<uint32_t>(spec.text.size()), {}}};
  spec.fonts = {"Times New Roman", "Arial"};
  spec.summary = {"Title", "Subject", "", "Comment\r\nline", "Author", "Editor"};
  auto write = [dir](const char* name, const Bytes& b) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write("word6-plain.doc", Build(spec));
  spec.pieces = {5, 20, static_cast<uint32_t>(spec.text.size() - 25)};
  write("word6-compound.doc", Compound(Build(spec)));
}

}  // namespace
