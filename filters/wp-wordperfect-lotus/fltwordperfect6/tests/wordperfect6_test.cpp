// What the WordPerfect 6 plug-in sends for its codes, functions, prefix
// packets and tab sets, and how it meets damaged documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"

namespace wp6test {
namespace {

using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kFileId = 1097;

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                            uint16_t fileId = kFileId) {
  return sf::host::TraceDocument(WP6_PLUGIN, bytes, fileId, policy);
}

bool Starts(const std::string& line, const std::string& name) {
  return line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ');
}

Lines Only(const Lines& lines, std::initializer_list<const char*> names) {
  Lines out;
  for (const std::string& l : lines) {
    for (const char* n : names) {
      if (Starts(l, n)) {
        // characters without their printed form
        out.push_back(Starts(l, "SOEMITCHAR") ? l.substr(0, 27) : l);
        break;
      }
    }
  }
  return out;
}

// The lines after the first read's opening state (up to the first
// character, special or break that the document area sends).
Lines Body(const Lines& lines) {
  auto at = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return Starts(l, "SOSETPARAINDENTS"); });
  if (at == lines.end()) return {};
  return Lines(at + 1, lines.end());
}

std::string Char(uint16_t c) {
  char b[48];
  std::snprintf(b, sizeof b, "SOEMITCHAR character=0x%04X", c);
  return b;
}

bool HasPrefix(const Lines& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
}

std::string Text(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (Starts(l, "SOEMITCHAR")) {
      out += static_cast<char>(std::stoul(l.substr(l.find("0x") + 2, 4), nullptr, 16) & 0xFF);
    } else if (Starts(l, "SOEMITSPECIAL")) {
      if (l.find("SO_SPECIAL_TAB ") != std::string::npos) out += '\t';
      if (l.find("SO_SPECIAL_PAGEBREAK") != std::string::npos) out += '\f';
    } else if (l.find("SO_BREAK_PARAGRAPH") != std::string::npos) {
      out += '\n';
    }
  }
  return out;
}

TEST(Wp6Info, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 1842);
  EXPECT_EQ(info.privateDataSize, 2609);
  EXPECT_EQ(info.value3, 1443);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1075, 1097}));
  EXPECT_EQ(info.buildDate, "Dec 26 1994");
  EXPECT_EQ(info.buildTime, "11:21:57");
}

// ---- characters ----

struct CharCase {
  const char* what;
  Bytes area;
  Lines expected;  // characters and font selections sent
};

TEST(Wp6Characters, Table) {
  const std::string byName = "SOSELECTFONTBYNAME";
  const CharCase cases[] = {
      {"first row 0x05", {0x05}, {Char(0xE4)}},
      {"first row 0x20", {0x20}, {Char(0xDF)}},
      {"space codes", {0x80, 0xCE, 0xCF}, {Char(0x20), Char(0x20), Char(0x20)}},
      {"set 1 index 27", {0xF0, 27, 1, 0xF0}, {Char(0xE1)}},
      {"set 4 index 0", {0xF0, 0, 4, 0xF0}, {Char(0x95)}},
      {"set 12 sends nothing", {0xF0, 5, 12, 0xF0}, {}},
  };
  for (const CharCase& c : cases) {
    Builder b;
    b.Raw() = c.area;
    const auto r = Trace(b.Build());
    EXPECT_EQ(Only(Body(r.lines), {"SOEMITCHAR", "SOSELECTFONTBYNAME"}), c.expected) << c.what;
  }
}

struct FontCharCase {
  uint8_t index, set;
  uint16_t j33;
  const char* font;
};

TEST(Wp6Characters, OutsideTheMapsThroughCharacterSetFonts) {
  const FontCharCase cases[] = {
      {200, 1, 234, "WP MultinationalA Roman"},
      {25, 8, 181, "WP Greek Century"},
      {230, 1, 41, "WP MultiNationalB Roman"},
      {100, 6, 134, "WP MathA"},
      {210, 10, 35, "WP CyrillicB"},
  };
  for (const FontCharCase& c : cases) {
    Builder b;
    b.Extended(c.index, c.set);
    const Lines body = Only(Body(Trace(b.Build()).lines),
                            {"SOEMITCHAR", "SOSELECTFONTBYNAME", "SOSELECTFONT"});
    ASSERT_EQ(body.size(), 3u) << int(c.set) << "/" << int(c.index);
    EXPECT_NE(body[0].find(std::string("\"") + c.font + "\""), std::string::npos) << body[0];
    EXPECT_NE(body[0].find("SO_FAMILY_NAMEFLAG"), std::string::npos) << body[0];
    EXPECT_EQ(body[1], Char(c.j33)) << int(c.set) << "/" << int(c.index);
    EXPECT_EQ(body[2], "SOSELECTFONT number=0");
  }
}

// ---- attributes, sizes, hidden text ----

TEST(Wp6Attributes, SwitchesSizesAndHiddenText) {
  Builder b;
  b.AttrOn(12).Text("b").AttrOff(12).AttrOn(12).AttrOn(12).Text("x");  // on twice: one call
  b.AttrOn(1).Text("l").AttrOn(0).AttrOff(1);                          // 15/10, then 2/1 refused
  b.AttrOn(14).Text("u");
  b.Group(0xD4, 0x42, {}).Text("h").Group(0xD4, 0x43, {});
  b.Fixed(0xF2, {0x8C});  // bit 7: ignored
  const Lines body = Only(Body(Trace(b.Build()).lines), {"SOSETCHARATTR", "SOSETFONTHEIGHT"});
  const Lines expected = {
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
      "SOSETFONTHEIGHT halfPoints=36",
      "SOSETFONTHEIGHT halfPoints=24",
      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_HIDDEN state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_HIDDEN state=SO_OFF",
  };
  EXPECT_EQ(body, expected);
}

struct SizeCase {
  Bytes data;
  const char* height;  // nullptr: unchanged (no call)
};

TEST(Wp6Attributes, FontSizeFunction) {
  auto w = [](uint16_t a, uint16_t at6) {
    Bytes d(8, 0);
    SetWord(d, 0, a);
    SetWord(d, 6, at6);
    return d;
  };
  const SizeCase cases[] = {
      {w(0, 500), "SOSETFONTHEIGHT halfPoints=20"},
      {w(0, 501), "SOSETFONTHEIGHT halfPoints=21"},     // rounded up
      {w(700, 20), "SOSETFONTHEIGHT halfPoints=28"},    // below 2: the word at 0
      {w(40, 0), nullptr},                              // neither: 24, unchanged
      {Bytes{0x20, 0x03}, "SOSETFONTHEIGHT halfPoints=32"},  // the word at 6 absent
  };
  for (const SizeCase& c : cases) {
    Builder b;
    b.Group(0xD4, 0x1B, c.data).Text("x");
    const Lines body = Only(Body(Trace(b.Build()).lines), {"SOSETFONTHEIGHT"});
    if (c.height == nullptr) {
      EXPECT_TRUE(body.empty());
    } else {
      EXPECT_EQ(body, Lines{c.height});
    }
  }
}

TEST(Wp6Framing, SkippedGroupsAndTheHiddenStretch) {
  Builder b;
  b.Text("a").Group(0xD0, 0x04, {}, {}, 0x40).Text("b");  // flags bit 6: nothing
  b.Fixed(0xF1, {0, 0, 0}).Text("c").Fixed(0xF1, {0, 0, 0}).Text("d");
  b.Fixed(0xF1, {1, 0, 0}).Text("e").Fixed(0xF1, {1, 0, 0}).Text("f");
  EXPECT_EQ(Text(Trace(b.Build()).lines), "abf");
}

// ---- paragraph ends, page ends, the ignored stretch ----

TEST(Wp6Breaks, IgnoredStretchAlsoAfterAReturnInsideIt) {
  Builder b;
  b.Text("one").HardReturn().Group(0xDD, 0x08, {}).Text("two").HardReturn().Byte(0xB6);
  b.Byte(0xC7).Text("x").Group(0xD0, 0x08, {}).Group(0xDD, 0x09, {}).Text("three").HardReturn();
  const Bytes doc = b.Build();
  const auto whole = Trace(doc);
  EXPECT_EQ(Text(whole.lines), "one\n\ntwo\fx\n\fthree\n");
  // Stopping at every break gives the same content.
  const auto every = Trace(doc, BreakPolicy::Every());
  EXPECT_EQ(Only(every.lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"}),
            Only(whole.lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"}));
}

TEST(Wp6Breaks, OwedPageBreakGoesOutOnce) {
  Builder b;
  b.Text("a").Byte(0xC7).Text("b").Byte(0xC8).Text("c");
  const Bytes doc = b.Build();
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Trace(doc, policy);
    EXPECT_EQ(Text(r.lines), "a\n\fb\nc");
    EXPECT_EQ(Only(r.lines, {"SOEMITSPECIAL"}).size(), 2u);
  }
}

// ---- line-start tabs and indents ----

TEST(Wp6Lines, TabsAndIndentsAtALineStart) {
  Builder b;
  b.Tab().Tab().Group(0xE0, 0x00, {}).Text("x").Tab().Text("y").HardReturn();
  b.Tab().HardReturn();  // an empty line with a pending tab: no tab sent
  b.Group(0xE0, 0x30, {}).Text("i").HardReturn();
  const auto r = Trace(b.Build(), BreakPolicy::Every());
  EXPECT_EQ(Text(r.lines), "\tx\ty\n\ni\n");
  EXPECT_TRUE(HasPrefix(r.lines, "SOSETPARAINDENTS left=720 right=0 firstLine=720"));
}

// ---- tab sets ----

std::vector<int32_t> StopPositions(const Lines& lines) {
  std::vector<int32_t> out;
  auto begin = std::find_if(lines.rbegin(), lines.rend(),
                            [](const std::string& l) { return Starts(l, "SOBEGINTABSTOPS"); });
  for (auto it = begin.base(); it != lines.end() && !Starts(*it, "SOENDTABSTOPS"); ++it) {
    const size_t at = it->find("position=");
    if (at != std::string::npos) out.push_back(std::stoi(it->substr(at + 9)));
  }
  return out;
}

TEST(Wp6Tabs, DefaultsRepeatsAndTheTrailingLeftStops) {
  {
    Builder b;
    b.Text("x");
    const Lines lines = Trace(b.Build()).lines;
    std::vector<int32_t> expected;
    for (int32_t p = 720; p <= 12240; p += 720) expected.push_back(p);
    EXPECT_EQ(StopPositions(lines), expected);  // the stop at 0 is not sent
  }
  {
    // 600 WordPerfect units are 720 twips; a repeat of 5 after the stop at
    // 720 gives stops to 4320, and the trailing left stops 720 apart go.
    Builder b;
    b.TabSet(1, 0, {{0, 600}, {0x85, 600}}).Text("x");
    EXPECT_EQ(StopPositions(Trace(b.Build()).lines), std::vector<int32_t>{720});
  }
  {
    Builder b;
    b.TabSet(1, 0, {{0x83, 600}, {2, 600}, {0x82, 600}, {1, 3000}}).Text("x");
    EXPECT_EQ(StopPositions(Trace(b.Build()).lines), (std::vector<int32_t>{720, 1440, 2160, 3600}));
  }
  {
    // A count of 255 and repeats of 127: at most 40 stops.
    std::vector<std::pair<uint8_t, uint16_t>> entries(255, {0xFF, 10});
    entries[0] = {1, 10};
    Builder b;
    b.TabSet(1, 0, entries).Text("x");
    EXPECT_EQ(StopPositions(Trace(b.Build()).lines).size(), 40u);
  }
}

TEST(Wp6Tabs, TheTabSetIsReadAgainAtAReturn) {
  Builder b;
  b.TabSet(1, 0, {{1, 600}, {2, 1200}}).Text("a").HardReturn().Text("b").HardReturn();
  const auto r = Trace(b.Build(), BreakPolicy::Every());
  EXPECT_EQ(StopPositions(r.lines), (std::vector<int32_t>{720, 1440}));
  EXPECT_EQ(Text(r.lines), "a\nb\n");
}

// ---- the prefix: fonts and summary ----

TEST(Wp6Prefix, FontNamesLoseTheirStyleWords) {
  Builder b;
  b.Font("Times New Roman");
  b.Font("Helvetica Narrow Bold");
  b.Font("Univers 55 Roman");
  b.Font("");
  b.Font("Arial Bold Italic");
  b.Text("x");
  const Lines fonts = Only(Trace(b.Build()).lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 5u);
  EXPECT_NE(fonts[0].find("face=\"Times New Roman\""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("face=\"Helvetica Narrow\""), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[2].find("face=\"Univers\""), std::string::npos) << fonts[2];
  EXPECT_NE(fonts[3].find("face=\"Courier\""), std::string::npos) << fonts[3];
  EXPECT_NE(fonts[4].find("face=\"Arial\""), std::string::npos) << fonts[4];
}

TEST(Wp6Prefix, FontChangeByPacket) {
  Builder b;
  b.Font("Courier");
  const uint16_t second = b.Font("Arial");
  b.Group(0xD4, 0x1A, Bytes(8, 0), {second}).Text("x");
  b.Group(0xD4, 0x1A, Bytes(8, 0), {999}).Text("y");  // no such packet
  const Lines body = Only(Body(Trace(b.Build()).lines), {"SOSELECTFONT"});
  EXPECT_EQ(body, Lines{"SOSELECTFONT number=1"});
}

TEST(Wp6Prefix, SummaryKindsAndSkippedRecords) {
  Builder b;
  b.Summary({{31, "Typist", u"Jo"}, {43, "Other", u"no"}, {17, "Title", u"T\u0119"}});
  b.Text("x");
  const Lines lines = Trace(b.Build()).lines;
  const Lines props = Only(lines, {"SOBEGINDOCPROPERTY"});
  ASSERT_EQ(props.size(), 2u);
  EXPECT_NE(props[0].find("kind=SO_DOCPROP_LASTEDITOR"), std::string::npos) << props[0];
  EXPECT_NE(props[1].find("kind=SO_DOCPROP_TITLE"), std::string::npos) << props[1];
  EXPECT_EQ(Text(lines), "JoTx");
}

TEST(Wp6Prefix, DamagedIndexAndSummaryAreHarmless) {
  {
    Builder b;  // a summary record of length 0, then one too long
    Bytes d = {0, 0, 17, 0, 0, 0, 0xFF, 0xFF, 17, 0};
    b.Add(0x12, d);
    b.Text("x");
    const auto r = Trace(b.Build());
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(Text(r.lines), "x");
  }
  {
    Builder b;  // index offset 0 reads as 16
    b.indexOffset = 0;
    b.Font("Arial");
    b.Text("x");
    EXPECT_TRUE(HasPrefix(Trace(b.Build()).lines, "SODEFINEFONT number=0 family=SO_FAMILY_ANY face=\"Arial\""));
  }
  {
    Builder b;  // N = 0
    b.Text("x");
    Bytes doc = b.Build();
    SetWord(doc, 18, 0);
    EXPECT_EQ(Text(Trace(doc).lines), "x");
    SetWord(doc, 18, 0xFFFF);  // more entries than the file holds
    EXPECT_EQ(Text(Trace(doc).lines), "x");
  }
}

// ---- open, damage, memory ----

struct OpenRun {
  int16_t open = 0;
  uint32_t leaked = 0;
};

// Opens a document directly (OpenInfo given or not), reads its section
// twice, and closes it; failNth makes that allocation after the stream's
// fail.
OpenRun OpenDirect(const Bytes& bytes, uint16_t fileId, bool withInfo, uint32_t failNth = 0) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP6_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  const auto& e = plugin->entry();
  sf::host::MemoryFile file(bytes);
  const uint32_t before = PlatformLiveBlocks();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  OpenInfo info{};
  PlatformFailNthAlloc(failNth);
  OpenRun run;
  run.open = e.streamOpen(stream, fileId, "x.wpd", withInfo ? &info : nullptr, inst);
  PlatformFailNthAlloc(0);
  if (run.open == 0) {
    e.streamSection(stream, inst);
    e.streamSection(stream, inst);
  }
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
  run.leaked = PlatformLiveBlocks() - before;
  return run;
}

TEST(Wp6Open, Results) {
  Builder b;
  b.Font("Arial");
  b.Summary({{17, "Title", u"T"}});
  b.Text("x");
  const Bytes doc = b.Build();
  EXPECT_EQ(OpenDirect(doc, 1097, true).open, 0);
  EXPECT_EQ(OpenDirect(doc, 1075, true).open, 0);
  EXPECT_EQ(OpenDirect(doc, 1000, true).open, -1);
  EXPECT_EQ(OpenDirect(doc, 1000, false).open, 0);
  EXPECT_EQ(OpenDirect(doc, 1097, true, 1).open, -6);
  const OpenRun twice = OpenDirect(doc, 1097, true);
  EXPECT_EQ(twice.leaked, 0u);  // a second section call frees the first's tables
  Builder locked;
  locked.encryption = 0x1234;
  EXPECT_EQ(OpenDirect(locked.Build(), 1097, true).open, -4);
}

TEST(Wp6Open, TypeNameIsTheSameForBothVersions) {
  Builder b;
  b.Text("x");
  for (uint16_t id : {uint16_t{1075}, uint16_t{1097}}) {
    const auto r = Trace(b.Build(), BreakPolicy::Sections(), id);
    EXPECT_EQ(std::string(r.openInfo.typeName), "WordPerfect 6.0");
    EXPECT_EQ(r.openInfo.fileClass, 0x78);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

TEST(Wp6Damage, GroupLengthsAndTheEndOfTheFile) {
  {
    Builder b;  // a 2 KiB function grows the work buffer
    b.Text("a").Group(0xD4, 0x77, Bytes(2048, 0x41)).Text("b");
    EXPECT_EQ(Text(Trace(b.Build()).lines), "ab");
  }
  {
    Builder b;  // length 0: bad data, not a hang
    b.Text("a").Raw().insert(b.Raw().end(), {0xD4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD4});
    const auto r = Trace(b.Build());
    EXPECT_TRUE(HasPrefix(r.lines, "SOREPORTERROR error=SO_ERROR_BADDATA"));
  }
  {
    Builder b;  // a prefix count that does not fit
    b.Text("a").Raw().insert(b.Raw().end(), {0xD4, 0x1A, 0x0A, 0x00, 0x80, 0x09, 0, 0, 0, 0xD4});
    EXPECT_TRUE(HasPrefix(Trace(b.Build()).lines, "SOREPORTERROR error=SO_ERROR_BADDATA"));
  }
  {
    Builder b;  // cut by the end of the file
    b.Text("a").Raw().insert(b.Raw().end(), {0xD4, 0x00, 0x40, 0x00, 0x00});
    const auto r = Trace(b.Build());
    EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
    EXPECT_FALSE(HasPrefix(r.lines, "SOREPORTERROR"));
  }
  {
    Builder b;  // a closing byte that differs
    b.Text("a").Raw().insert(b.Raw().end(), {0xF2, 0x0C, 0xF3});
    EXPECT_TRUE(HasPrefix(Trace(b.Build()).lines, "SOREPORTERROR error=SO_ERROR_BADDATA"));
  }
}

// ---- the fixture documents of the shared checks ----

Bytes SampleDocument() {
  Builder b;
  b.Font("Times New Roman");
  b.Font("Helvetica Narrow Bold");
  b.Summary({{17, "Title", u"Sample"}, {5, "Author", u"Tester"}});
  b.TabSet(1, 0, {{0, 600}, {3, 1800}, {0x12, 3000}});
  b.Text("Plain ").AttrOn(12).Text("bold").AttrOff(12).Text(" and ").AttrOn(8).Text("italic");
  b.AttrOff(8).Byte(0x05).Extended(200, 1).Extended(27, 1).HardReturn();
  b.Tab().Text("tabbed").Tab().Text("twice").HardReturn();
  b.Group(0xD3, 0x05, {2}).Text("centred").HardReturn();
  b.Group(0xD4, 0x1B, {0, 0, 0, 0, 0, 0, 0x58, 0x02}).AttrOn(1).Text("large").AttrOff(1);
  b.Byte(0xC7).Text("next page").Byte(0xCA).Text("soft");
  b.Group(0xDD, 0x08, {}).Text("ignored").HardReturn().Group(0xDD, 0x09, {}).Text("end").HardReturn();
  return b.Build();
}

Bytes BreaksDocument() {
  Builder b;
  b.minor = 0;
  for (int i = 0; i < 30; ++i) {
    b.Text("line " + std::to_string(i));
    if (i % 7 == 3) b.Byte(0xC7);
    else if (i % 5 == 1) b.Group(0xD0, 0x06, {});
    else b.HardReturn();
    if (i % 4 == 0) b.Group(0xE0, 0x30, {}).Text("indented");
  }
  return b.Build();
}

TEST(Wp6Fixtures, StoredFilesAreCurrent) {
  const std::pair<const char*, Bytes> files[] = {
      {"sample.wpd", SampleDocument()}, {"breaks.wpd", BreaksDocument()}};
  for (const auto& [name, bytes] : files) {
    const std::string path = std::string(WP6_FIXTURE_DIR) + "/" + name;
    if (std::getenv("WP6_WRITE_FIXTURES") != nullptr) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr) << path;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    Bytes stored;
    for (int c; (c = std::fgetc(f)) != EOF;) stored.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    EXPECT_EQ(stored, bytes) << name << ": WP6_WRITE_FIXTURES=1 writes them again";
  }
}

}  // namespace
}  // namespace wp6test
