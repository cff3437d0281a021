// What the WordPerfect 6 plug-in sends for its codes, functions, prefix
// packets and tab sets, and how it meets damaged documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One of the two file ids the plug-in lists for itself; Trace uses it unless a test passes
// another.
constexpr uint16_t kFileId = 1097;

// Loads the plug-in, reads the whole document and returns each call it made to the host as a line
// of text. With the default policy the tests treat the result as the straight read, which they
// compare with reads stopped at more breaks.
sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                            uint16_t fileId = kFileId) {
  return sf::host::TraceDocument(WP6_PLUGIN, bytes, fileId, policy);
}

// The name must be followed by a blank or the end of the line. Without that, SOSELECTFONT would
// also match the lines of SOSELECTFONTBYNAME.
bool Starts(const std::string& line, const std::string& name) {
  return line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ');
}

// Keeps the order of the trace, not that of the names, and takes a line once even if two names
// match it. A character line is cut to 27 letters: 21 for "SOEMITCHAR character=" and 6 for a code
// such as 0x00E4, the same length that Char builds.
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
  // A trace without an indents line gives an empty body, not the whole trace. The indents line
  // itself is left out as well.
  if (at == lines.end()) return {};
  return Lines(at + 1, lines.end());
}

// Must print the code as the trace does, with four upper-case hex digits, because the tests
// compare whole lines with it.
std::string Char(uint16_t c) {
  char b[48];
  std::snprintf(b, sizeof b, "SOEMITCHAR character=0x%04X", c);
  return b;
}

// A plain prefix without the word boundary of Starts, so a test can give a call together with its
// first arguments and leave the rest open.
bool HasPrefix(const Lines& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
}

// Folds a trace into one short string: a tab is \t, a page break \f, a paragraph end \n, a cell
// end | and a row end /. Characters keep their low byte only, and other specials, such as a soft
// page break, leave no mark. Text sent inside a document property is included too.
std::string Text(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (Starts(l, "SOEMITCHAR")) {
      out += static_cast<char>(std::stoul(l.substr(l.find("0x") + 2, 4), nullptr, 16) & 0xFF);
    } else if (Starts(l, "SOEMITSPECIAL")) {
      // The blank after the name keeps longer names that begin the same way from counting as a
      // tab.
      if (l.find("SO_SPECIAL_TAB ") != std::string::npos) out += '\t';
      if (l.find("SO_SPECIAL_PAGEBREAK") != std::string::npos) out += '\f';
    } else if (l.find("SO_BREAK_PARAGRAPH") != std::string::npos) {
      out += '\n';
    } else if (l.find("SO_BREAK_CELLEND") != std::string::npos) {
      out += '|';
    } else if (l.find("SO_BREAK_ROWEND") != std::string::npos) {
      out += '/';
    }
  }
  return out;
}

TEST(Wp6Info, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // The 64 column records of 27 bytes take 1728 of these bytes, which leaves 114 for the rest of
  // the saved state. A changed field or column record shows up here first, and would also move the
  // offsets used in RestoredPlacesOutOfRange.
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

// Each case is a document area of its own, and the comparison takes characters and named fonts
// together, so a character that is found but sent through an unexpected font fails as well. In the
// extended function the index comes before the set: 27, 1 is index 27 of set 1.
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
    // Written straight into the area, because Text would turn a 0x20 into the space code 0x80, and
    // 0x20 is one of the cases.
    b.Raw() = c.area;
    const auto r = Trace(b.Build());
    EXPECT_EQ(Only(Body(r.lines), {"SOEMITCHAR", "SOSELECTFONTBYNAME"}), c.expected) << c.what;
  }
}

struct FontCharCase {
  uint8_t index, set;
  // The character code expected while the named font is selected, not a code of the document's own
  // font.
  uint16_t j33;
  const char* font;
};

// A character outside the maps takes exactly three calls: select the font by name, send the code,
// go back to font 0. The last call matters, since otherwise the text after it would stay in the
// symbol font.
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
  // Switching on an attribute that is already on sends nothing, so bold appears as on, off, on
  // although the document switches it on three times.
  b.AttrOn(12).Text("b").AttrOff(12).AttrOn(12).AttrOn(12).Text("x");  // on twice: one call
  // 24 half points times 15/10 are 36. The second size attribute sends nothing while the first is
  // on, and switching the first off brings back 24.
  b.AttrOn(1).Text("l").AttrOn(0).AttrOff(1);                          // 15/10, then 2/1 refused
  b.AttrOn(14).Text("u");
  b.Group(0xD4, 0x42, {}).Text("h").Group(0xD4, 0x43, {});
  // 0x8C is attribute 12 with bit 7 set. Were the bit merely masked off, the function would count
  // as bold.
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

// 25 units make one half point: 500 gives 20, 501 is rounded up to 21 and 700 gives 28. The word
// at 6 comes first, and the word at 0 is used when that one is too small or absent, as in the last
// case, where 0x0320 is 800 and gives 32.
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
      // The opening state already has the height at 24, so a function that ends at 24 must not
      // send a call.
      EXPECT_TRUE(body.empty());
    } else {
      EXPECT_EQ(body, Lines{c.height});
    }
  }
}

TEST(Wp6Framing, SkippedGroupsAndTheHiddenStretch) {
  Builder b;
  // The skipped group is a hard return, so a flag that went unnoticed would show as a line end
  // between a and b.
  b.Text("a").Group(0xD0, 0x04, {}, {}, 0x40).Text("b");  // flags bit 6: nothing
  // The stretches nest: two functions with a first byte of 0 need two with 1 before text appears
  // again. That is why e, after the first closing one, is still missing and f is the first letter
  // back.
  b.Fixed(0xF1, {0, 0, 0}).Text("c").Fixed(0xF1, {0, 0, 0}).Text("d");
  b.Fixed(0xF1, {1, 0, 0}).Text("e").Fixed(0xF1, {1, 0, 0}).Text("f");
  EXPECT_EQ(Text(Trace(b.Build()).lines), "abf");
}

// ---- paragraph ends, page ends, the ignored stretch ----

TEST(Wp6Breaks, IgnoredStretchAlsoAfterAReturnInsideIt) {
  // The characters between DD/08 and DD/09 still arrive, here "two" and "x", so the expected
  // string pins down which line and page breaks come out around them.
  Builder b;
  b.Text("one").HardReturn().Group(0xDD, 0x08, {}).Text("two").HardReturn().Byte(0xB6);
  b.Byte(0xC7).Text("x").Group(0xD0, 0x08, {}).Group(0xDD, 0x09, {}).Text("three").HardReturn();
  const Bytes doc = b.Build();
  const auto whole = Trace(doc);
  EXPECT_EQ(Text(whole.lines), "one\n\ntwo\fx\n\fthree\n");
  // Stopping at every break gives the same content.
  const auto every = Trace(doc, BreakPolicy::Every());
  // Only content is compared, because a read that was stopped may send formatting again when it
  // goes on.
  EXPECT_EQ(Only(every.lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"}),
            Only(whole.lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK"}));
}

TEST(Wp6Breaks, OwedPageBreakGoesOutOnce) {
  Builder b;
  // The first code gives a paragraph end and a page break. The second gives a paragraph end and a
  // special that Text does not show, so the count of two specials below is what proves it was
  // sent, and that stopping between the break and its special does not send either one twice.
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
  // Two tabs and an E0/00 before the first character come out as one tab, while the tab between x
  // and y is sent where it stands.
  b.Tab().Tab().Group(0xE0, 0x00, {}).Text("x").Tab().Text("y").HardReturn();
  b.Tab().HardReturn();  // an empty line with a pending tab: no tab sent
  // The indent at a line start sends no character. It moves the paragraph to the first default
  // stop, which is the left=720 checked below.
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
  // base() of the reverse iterator is the line after SOBEGINTABSTOPS, so the walk starts at the
  // first stop. stoi then reads the digits and leaves the rest of the line.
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
    // The 18 default stops run from 0 to 12240; without the one at 0 there are 17.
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
    // The repeat at the start has no stop to copy and is dropped. Then 600 units make a right stop
    // at 720, two copies follow at 1440 and 2160, and 3000 units make a centred stop at 3600. None
    // is a left stop, so the end of the list is not trimmed.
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
  // Right and centred stops again, so nothing is trimmed and the same two positions must stand in
  // the last list after each stop of the read.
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
  // "Roman" is not a style word everywhere: Times New Roman keeps it, while here it goes together
  // with the number. The empty name after it falls back to Courier.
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
  // Packets count from 1 and fonts from 0, so the second packet added is font number 1. A number
  // that names no packet sends nothing, and the font stays as it was.
  b.Group(0xD4, 0x1A, Bytes(8, 0), {second}).Text("x");
  b.Group(0xD4, 0x1A, Bytes(8, 0), {999}).Text("y");  // no such packet
  const Lines body = Only(Body(Trace(b.Build()).lines), {"SOSELECTFONT"});
  EXPECT_EQ(body, Lines{"SOSELECTFONT number=1"});
}

TEST(Wp6Prefix, SummaryKindsAndSkippedRecords) {
  Builder b;
  // Tag 31 becomes the last editor and 17 the title, while 43 has no kind and is skipped with its
  // text. The second letter of the title has no counterpart in the output, so "JoTx" holds the
  // property texts and then the x of the document.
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
    // Ten bytes: a record of length 0 with tag 17, then a length of 0xFFFF that the packet cannot
    // hold. A walk that advanced by the length alone would never leave the first one.
    Bytes d = {0, 0, 17, 0, 0, 0, 0xFF, 0xFF, 17, 0};
    b.Add(0x12, d);
    b.Text("x");
    const auto r = Trace(b.Build());
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(Text(r.lines), "x");
  }
  {
    Builder b;  // index offset 0 reads as 16
    // The builder still puts the index at 16 and stores 0 as its place, so finding the font proves
    // that 0 is read as 16.
    b.indexOffset = 0;
    b.Font("Arial");
    b.Text("x");
    EXPECT_TRUE(HasPrefix(Trace(b.Build()).lines, "SODEFINEFONT number=0 family=SO_FAMILY_ANY face=\"Arial\""));
  }
  {
    Builder b;  // N = 0
    b.Text("x");
    Bytes doc = b.Build();
    // The index starts at 16 with a word of 2, and its count is the word at 18. The same document
    // is patched twice, first with no entries and then with far more than the file has.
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
  // Counted after the plug-in is loaded and before allocProc, so the difference at the end covers
  // the instance, the stream and whatever the open and the section calls allocate.
  const uint32_t before = PlatformLiveBlocks();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  OpenInfo info{};
  // Set after localUp, so 1 is the first allocation made inside streamOpen. It is switched off
  // again right after the call, to keep the later calls and the clean-up from failing.
  PlatformFailNthAlloc(failNth);
  OpenRun run;
  run.open = e.streamOpen(stream, fileId, "x.wpd", withInfo ? &info : nullptr, inst);
  PlatformFailNthAlloc(0);
  if (run.open == 0) {
    // The sections are read only after a successful open. Close, localDown and freeProc run in
    // either case, so a failed open is cleaned up along the same path.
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
  // An unknown id is refused when an OpenInfo is passed, but the same id opens when none is given.
  EXPECT_EQ(OpenDirect(doc, 1000, true).open, -1);
  EXPECT_EQ(OpenDirect(doc, 1000, false).open, 0);
  EXPECT_EQ(OpenDirect(doc, 1097, true, 1).open, -6);
  const OpenRun twice = OpenDirect(doc, 1097, true);
  EXPECT_EQ(twice.leaked, 0u);  // a second section call frees the first's tables
  Builder locked;
  // A non-zero word at 12 of the file header marks the document as encrypted, and the open answers
  // -4.
  locked.encryption = 0x1234;
  EXPECT_EQ(OpenDirect(locked.Build(), 1097, true).open, -4);
}

TEST(Wp6Open, TypeNameIsTheSameForBothVersions) {
  Builder b;
  b.Text("x");
  // The trace is made once for each id the plug-in lists, and the file is the same both times;
  // only the id passed in differs.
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
    // Since C++17 the part before insert, with its Text call, is evaluated before the arguments.
    // So end() is taken after the "a" has been added and is still valid.
    b.Text("a").Raw().insert(b.Raw().end(), {0xD4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD4});
    const auto r = Trace(b.Build());
    EXPECT_TRUE(HasPrefix(r.lines, "SOREPORTERROR error=SO_ERROR_BADDATA"));
  }
  {
    Builder b;  // a prefix count that does not fit
    // The function is 10 bytes long in all. Its flags say that a packet list follows, and the
    // count of 9 would need 18 bytes, more than are left before the closing code.
    b.Text("a").Raw().insert(b.Raw().end(), {0xD4, 0x1A, 0x0A, 0x00, 0x80, 0x09, 0, 0, 0, 0xD4});
    EXPECT_TRUE(HasPrefix(Trace(b.Build()).lines, "SOREPORTERROR error=SO_ERROR_BADDATA"));
  }
  {
    Builder b;  // cut by the end of the file
    // The length says 64 bytes and the file has 5. A cut document ends as an ordinary end of file,
    // unlike a wrong length or closing code, which is reported as bad data.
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

// ---- tables ----

// The value of `key=` in a line, up to the next blank or brace.
std::string Field(const std::string& line, const std::string& key) {
  // The first match wins, so "width" of a cell line gives the width of the cell and not that of a
  // border, which comes later in the line.
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  // A value in braces is returned whole, braces included, which lets a test compare a complete
  // border or pass the result to Field-like searches. A plain value at the end of the line has no
  // terminator, and substr then takes everything that is left.
  if (line[from] == '{') return line.substr(from, line.find('}', from) - from + 1);
  return line.substr(from, line.find_first_of(" }", from) - from);
}

std::vector<std::string> Merges(const Lines& lines) {
  std::vector<std::string> out;
  // The first six letters are the hex value, such as 0x000A; the flag names printed after it are
  // dropped.
  for (const std::string& l : Only(lines, {"SODEFINECELL"})) out.push_back(Field(l, "merge").substr(0, 6));
  return out;
}

// What a table sends apart from re-sent formatting: text, breaks, rows,
// cells, the table brackets.
Lines TableContent(const Lines& lines) {
  return Only(lines, {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK", "SODEFINEROW", "SODEFINECELL", "SOBEGINTABLE",
                      "SOENDTABLE", "SOEMBEDGRAPHIC", "SODRAWRULE", "SOMOVEPOSITION"});
}

TEST(Wp6Tables, JoinOverTwoRowsAndTwoColumns) {
  Builder b;
  b.TableDefinition().Column(1200).Column(1200).TableStart();
  // Each row has one cell in the document but two cell ends in the trace, because the covered
  // column gets an end of its own. That is what gives "a||/" and "b||/".
  b.Row(Builder::CellData({Builder::Join(2, 2)})).Text("a");
  b.Row(Builder::CellData({Builder::Join(2, 3)})).Text("b");  // inside the join: ignored
  b.TableEnd().Text("after");
  const auto r = Trace(b.Build());
  // In the order of the cells: right and below, left and below, right and above, left and above.
  // The second row takes these from the join of the first, and its own join over three rows
  // changes nothing.
  EXPECT_EQ(Merges(r.lines), (std::vector<std::string>{"0x000A", "0x0009", "0x0006", "0x0005"}));
  EXPECT_EQ(Only(r.lines, {"SOBREAK"}),
            (Lines{"SOBREAK code=SO_BREAK_CELLEND info=0", "SOBREAK code=SO_BREAK_CELLEND info=0",
                   "SOBREAK code=SO_BREAK_ROWEND info=0", "SOBREAK code=SO_BREAK_CELLEND info=0",
                   "SOBREAK code=SO_BREAK_CELLEND info=0", "SOBREAK code=SO_BREAK_ROWEND info=0",
                   "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_EQ(Text(r.lines), "a||/b||/\nafter");
}

TEST(Wp6Tables, RowDefinitionAndBorders) {
  Builder b;
  const uint16_t thick = b.LineStyle(-4, 60, 1, 2, 3);
  const uint16_t dbl = b.LineStyle(-7, 20, 0, 0, 0);
  const uint16_t own = b.LineStyle(0, 10, 0, 0, 0);
  const uint16_t line = b.LineStyle(-3, 5, 0, 0, 0);
  // The sides go in as left, right, top, bottom, so the outer verticals are thick and the outer
  // horizontals double. Cells name their packets in another order, left, top, right, bottom.
  const uint16_t set = b.BorderSet({thick, thick, dbl, dbl});
  b.TableDefinition({set, line}, 0, 1).Column(1200, 50).Column(600, 50).TableStart();
  // 500 units are 600 twips, and flag 2 makes the height a minimum. The third packet is the right
  // side, and 0x02 is the flag for that same side, so the inner line of this cell is its own and
  // not the table's dotted one.
  b.Row(Builder::CellData({Builder::RowHeight(2, 500), Builder::Sides(0x02)}), {0, 0, own}).Text("x");
  b.Cell().Text("y");
  b.TableEnd();
  const Lines lines = Trace(b.Build()).lines;
  EXPECT_EQ(Only(lines, {"SODEFINEROW"}),
            Lines{"SODEFINEROW left=0 height=600 rule=SO_ROWHEIGHT_ATLEAST gap=60 align=SO_ALIGN_RIGHT cells=2"});
  const Lines cells = Only(lines, {"SODEFINECELL"});
  ASSERT_EQ(cells.size(), 2u);
  struct Side {
    const char* key;
    const char* first;
    const char* second;
  };
  // With a single row, top and bottom are outer sides for both cells. Left is outer for the first
  // cell and right for the second, and the two sides that meet in the middle differ: single and
  // marked as its own on one, dotted from the table on the other.
  const Side sides[] = {
      {"left", "{width=60 color=0x00030201 style=SO_BORDER_THICK}",
       "{width=5 color=0x00000000 style=SO_BORDER_DOTTED}"},  // the table's line style inside
      {"top", "{width=20 color=0x00000000 style=SO_BORDER_DOUBLE}",
       "{width=20 color=0x00000000 style=SO_BORDER_DOUBLE}"},
      {"right", "{width=10 color=0x00000000 style=SO_BORDER_SINGLE|SO_BORDER_OWNSIDE}",
       "{width=60 color=0x00030201 style=SO_BORDER_THICK}"},
      {"bottom", "{width=20 color=0x00000000 style=SO_BORDER_DOUBLE}",
       "{width=20 color=0x00000000 style=SO_BORDER_DOUBLE}"},
  };
  for (const Side& side : sides) {
    EXPECT_EQ(Field(cells[0], side.key), side.first) << side.key;
    EXPECT_EQ(Field(cells[1], side.key), side.second) << side.key;
  }
  EXPECT_EQ(Field(cells[0], "width"), "1440");
  EXPECT_EQ(Field(cells[1], "width"), "720");
}

TEST(Wp6Tables, CellJustificationAttributesAndDecimalStops) {
  Builder b;
  b.TableDefinition().Column(2400, 100, 0, 5).Column(500, 100, 0, 5).Column(1200).TableStart();
  b.Row().Text("1.5").Cell().Text("2.5");
  // Flags 3 set both the attributes and the justification: 2 is centred and bit 12 is bold. The
  // two cells before it keep the 5 of their columns, which gives them the decimal stop and the tab
  // in front of their text.
  b.Cell(Builder::CellData({Builder::CellAttrs(3, 2, 1u << 12)})).Text("c");
  b.TableEnd();
  const Lines lines = Trace(b.Build()).lines;
  const auto table = std::find(lines.begin(), lines.end(), "SOBEGINTABLE");
  // Taken from SOBEGINTABLE on, so the stops of the opening state do not count.
  const Lines stops = Only(Lines(table, lines.end()), {"SODEFINETABSTOP"});
  ASSERT_GE(stops.size(), 2u);
  EXPECT_NE(stops[0].find("type=SO_TAB_DECIMAL"), std::string::npos) << stops[0];
  // The first cell is 2400 units or 2880 twips wide and has its stop at 2304. The second, 600
  // twips wide, has it in the middle at 300.
  EXPECT_NE(stops[0].find("position=2304"), std::string::npos) << stops[0];
  EXPECT_NE(stops[1].find("position=300"), std::string::npos) << stops[1];
  EXPECT_EQ(Text(lines), "\t1.5|\t2.5|c|/\n");
  // The third cell: centred and bold, both undone at its end.
  const Lines format = Only(lines, {"SOSETPARAALIGN", "SOSETCHARATTR", "SOEMITCHAR"});
  const auto c = std::find(format.begin(), format.end(), Char('c'));
  ASSERT_NE(c, format.end());
  EXPECT_EQ(*(c - 2), "SOSETPARAALIGN align=SO_ALIGN_CENTER");
  EXPECT_EQ(*(c - 1), "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
  EXPECT_EQ(*(c + 1), "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF");
  EXPECT_EQ(*(c + 2), "SOSETPARAALIGN align=SO_ALIGN_LEFT");
}

// Every row and table end form, a cell spanning three columns, and cells
// of their own attributes: a read stopped at any break goes on as one
// that was not.
Bytes TablesDocument() {
  Builder b;
  const uint16_t line = b.LineStyle(-1, 20, 0, 0, 0);
  const uint16_t set = b.BorderSet({line, line, line, line});
  b.Text("before").HardReturn();
  b.TableDefinition({set}).Column(1200).Column(1200, 100, 0, 5).Column(1200).TableStart();
  // A join of one row sets only the column spans, so the row span stays 0 and the next row starts
  // without merges. It still gives three cell ends, the "|||" of the expected text.
  b.Row(Builder::CellData({Builder::Join(3, 1)})).Text("span").HardReturn().Text("two");
  // Flags 1 change the attributes but leave the justification to the column, so the decimal tab
  // still stands before 1.25.
  b.Row().Text("a").Cell(Builder::CellData({Builder::CellAttrs(1, 0, (1u << 12) | (1u << 1))})).Text("1.25");
  b.Cell(Builder::CellData({Builder::CellAttrs(3, 3, 1u << 8)})).Text("c");
  b.Row({}, {}, 0x0E).Text("d").Byte(0xC6).Text("e").Byte(0xC6).Text("f");
  b.Byte(0xC0).Text("g").Cell().Text("h").Cell().Text("i");
  // The join starts in the second column and goes on into the next row. Both k and m are therefore
  // followed by two cell ends, and m's cell carries the join on.
  b.Byte(0xC2).Text("j").Cell(Builder::CellData({Builder::Join(2, 2)})).Text("k");
  b.Row().Text("l").Cell().Text("m");
  b.TableEnd(0x12).Text("after").HardReturn();
  b.TableDefinition().Column(1000).TableStart().Row().Text("z").Byte(0xBD).Text("end");
  return b.Build();
}

TEST(Wp6Tables, StopsAtEveryBreakGiveTheStraightRead) {
  const Bytes doc = TablesDocument();
  const auto whole = Trace(doc);
  EXPECT_EQ(whole.end, StepResult::Ended);
  // The message after << is built only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(whole.faults.empty()) << whole.faults.front();
  EXPECT_EQ(Text(whole.lines), "before\nspan\ntwo|||/a|\t1.25|c|/\fd|\te|f|/g|\th|i|/j|\tk||/l|\tm||/\nafter\nz|/\nend");
  // The odd steps put the stops at different places, so a read goes on from cell ends, row ends
  // and table ends with different work behind it. The content has to be the same each time.
  for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    const auto r = Trace(doc, policy);
    EXPECT_EQ(TableContent(r.lines), TableContent(whole.lines));
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  }
}

TEST(Wp6Tables, EveryRowAndTableEndForm) {
  struct Form {
    uint8_t code, sub;  // sub 0: a single-byte code
    const char* special;  // what follows the row end, or nullptr
  };
  // Nine row forms and four end forms make 36 small documents. The special comes after the row end
  // and before the text of the next row.
  const Form rows[] = {
      {0xD0, 0x0B, nullptr}, {0xD0, 0x0C, nullptr}, {0xD0, 0x0D, nullptr},
      {0xD0, 0x0E, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"},
      {0xD0, 0x10, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"},
      {0xC0, 0, "SOEMITSPECIAL code=SO_SPECIAL_SOFTPAGEBREAK class=SO_CLASS_GENERATED"},
      {0xC3, 0, "SOEMITSPECIAL code=SO_SPECIAL_SOFTPAGEBREAK class=SO_CLASS_GENERATED"},
      {0xC2, 0, nullptr}, {0xC5, 0, nullptr}};
  const Form ends[] = {{0xD0, 0x11, nullptr}, {0xD0, 0x13, nullptr}, {0xBD, 0, nullptr}, {0xBF, 0, nullptr}};
  // A sub of 0 stands for a code of one byte, which the builder writes bare and without function
  // framing.
  auto add = [](Builder& b, const Form& f) {
    if (f.sub == 0) {
      b.Byte(f.code);
    } else {
      b.Group(f.code, f.sub, Builder::CellData({}));
    }
  };
  for (const Form& row : rows) {
    for (const Form& end : ends) {
      Builder b;
      b.TableDefinition().Column(1200).TableStart().Row().Text("a");
      add(b, row);
      b.Text("b");
      add(b, end);
      b.Text("c");
      const auto r = Trace(b.Build());
      // The table end also closes the last cell and its row, so both rows show the same cell end,
      // row definition and row end although the document has one row function between them.
      Lines expected = {"SOBEGINTABLE", Char('a'), "SOBREAK code=SO_BREAK_CELLEND info=0", "SODEFINEROW",
                        "SOBREAK code=SO_BREAK_ROWEND info=0"};
      if (row.special != nullptr) expected.push_back(row.special);
      for (const char* l : {"b", "SOBREAK code=SO_BREAK_CELLEND info=0", "SODEFINEROW",
                            "SOBREAK code=SO_BREAK_ROWEND info=0", "SOENDTABLE",
                            "SOBREAK code=SO_BREAK_PARAGRAPH info=0", "c", "SOBREAK code=SO_BREAK_EOF info=0"}) {
        // One-letter strings stand for characters and are turned into their trace line; longer
        // ones are trace lines already.
        expected.push_back(std::strlen(l) == 1 ? Char(static_cast<uint16_t>(l[0])) : l);
      }
      Lines got;
      for (const std::string& l : TableContent(r.lines)) {
        // Cells are left out and rows cut to their name, because widths and borders are checked
        // elsewhere and would only repeat in each of the 36 cases.
        if (Starts(l, "SODEFINECELL")) continue;
        got.push_back(Starts(l, "SODEFINEROW") ? "SODEFINEROW" : l);
      }
      EXPECT_EQ(got, expected) << std::hex << int(row.code) << "/" << int(row.sub) << " " << int(end.code) << "/"
                               << int(end.sub);
    }
  }
}

TEST(Wp6Tables, TableEndStoppedAfterTheRowEnd) {
  Builder b;
  b.TableDefinition().Column(1200).TableStart().Row().Text("a").TableEnd().Text("b");
  // The table end sends two breaks before SOENDTABLE and one after it. With a stop at each, the
  // remaining steps are owed to the next read, and each must come out once and in this order.
  const auto r = Trace(b.Build(), BreakPolicy::Every());
  const Lines content = Only(r.lines, {"SOBREAK", "SOENDTABLE", "SOEMITCHAR"});
  EXPECT_EQ(content, (Lines{Char('a'), "SOBREAK code=SO_BREAK_CELLEND info=0",
                            "SOBREAK code=SO_BREAK_ROWEND info=0", "SOENDTABLE",
                            "SOBREAK code=SO_BREAK_PARAGRAPH info=0", Char('b'),
                            "SOBREAK code=SO_BREAK_EOF info=0"}));
}

TEST(Wp6Tables, DocumentsEndingInsideATableCloseIt) {
  Builder b;
  b.TableDefinition().Column(1200).Column(1200).TableStart().Row().Text("a").Cell().Text("b");
  const Bytes whole = b.Build();
  // Without its last three bytes the document loses the b, the closing code of the second cell
  // function and one byte of its data, so it ends inside a function. Both forms must close the
  // table before the end of file.
  for (const Bytes& doc : {whole, Bytes(whole.begin(), whole.end() - 3)}) {
    const auto r = Trace(doc);
    const Lines tail = Only(r.lines, {"SOENDTABLE", "SOBREAK"});
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2], "SOENDTABLE");
    EXPECT_EQ(tail.back(), "SOBREAK code=SO_BREAK_EOF info=0");
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  }
  Builder bad;  // a closing byte that differs, inside the table
  bad.TableDefinition().Column(1200).TableStart().Row().Text("a").Raw().insert(bad.Raw().end(), {0xF2, 0x0C, 0xF3});
  const Lines lines = Trace(bad.Build()).lines;
  // The order counts here: the table is closed first and the error reported after it.
  EXPECT_EQ(Only(lines, {"SOENDTABLE", "SOREPORTERROR"}),
            (Lines{"SOENDTABLE", "SOREPORTERROR error=SO_ERROR_BADDATA"}));
}

TEST(Wp6Tables, RecordsNeverReachPastTheLastColumn) {
  Builder b;
  b.TableDefinition();
  // Six columns more than there are records; the rows below must still be sent with 64 cells.
  for (int i = 0; i < 70; ++i) b.Column(100);
  b.TableStart().Row();
  // The row starts in column 0 and 62 cells lead to column 62, so the cell with the join lies in
  // column 63, the last record. Its 127 columns are cut to the one that is left, and the cells
  // after it stay in that column.
  for (int i = 0; i < 62; ++i) b.Cell();
  b.Cell(Builder::CellData({Builder::Join(127, 127)})).Text("x");
  // The bad length stands before a valid join, which must not be reached.
  b.Cell(Builder::CellData({Bytes{0x81, 0, 0, 0x81}, Builder::Join(5, 1)}));  // a length of 0 ends the walk
  b.Cell(Builder::CellData({Bytes{0x8A, 0xFF, 0xFF}}));                      // past the function
  b.Row().TableEnd();
  b.Group(0xDF, 0x03, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0, 5, 0});  // u past the function
  const Bytes doc = b.Build();
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto r = Trace(doc, policy);
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    for (const std::string& row : Only(r.lines, {"SODEFINEROW"})) EXPECT_EQ(Field(row, "cells"), "64");
    // Two rows of 64 cells each.
    EXPECT_EQ(Only(r.lines, {"SODEFINECELL"}).size(), 128u);
  }
}

// A place restored from outside with a cell, column count, tab cell and
// owed work that no read wrote: the read goes on without reaching past the
// column records or owing anything that does not fit.
TEST(Wp6Tables, RestoredPlacesOutOfRange) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes doc = TablesDocument();
  struct Edit {
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Each edit is a byte offset into the saved state and the bytes put there, so the numbers depend
  // on the layout of the fields. Change them together with any field that is added or moved.
  const std::vector<std::vector<Edit>> edits = {
      {{69, {200, 0}}, {71, {200}}, {94, {250}}},                     // cell, columns, tab cell
      {{83, {1}}, {84, {255}}, {85, {0x40, 0, 0, 0}}},                // owed cell ends somewhere else
      {{83, {3}}, {85, {0xFF, 0xFF, 0xFF, 0x7F}}},                    // owed restores past the end
      {{83, {2}}, {69, {0xFF, 0xFF}}, {97, {0xFF, 0xFF}}, {99, {7, 0}}},  // row end; tables of nothing
  };
  for (const auto& edit : edits) {
    sf::host::MemoryFile file(doc);
    sf::host::Document d(plugin, file);
    d.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(d.Open(kFileId, ""));
    // Six stops lead to the end of the first row: the ends of "before" and "span", three cell ends
    // and the row end. The mark is therefore taken inside the table, with columns and spans in
    // use.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(d.Step(), StepResult::Stopped);
    auto mark = d.Mark();
    ASSERT_TRUE(mark);
    for (const Edit& e : edit) {
      // at() throws when an offset lies outside the saved state, so an edit cannot miss it
      // unnoticed.
      for (size_t i = 0; i < e.bytes.size(); ++i) mark->place.saveData.at(e.at + i) = e.bytes[i];
    }
    ASSERT_TRUE(d.Restore(*mark)) << d.message();
    // Only reaching the end is asked for. What the damaged places send on the way is left open.
    EXPECT_EQ(d.ReadToEnd(), StepResult::Ended);
  }
}

// ---- rules and moves ----

Bytes RuleData(uint8_t g, uint8_t h, uint16_t x, uint8_t k, uint16_t v, uint16_t thickness, uint16_t length) {
  Bytes d(28, 0);
  SetWord(d, 14, 16);
  d[16] = g;
  d[17] = h;
  SetWord(d, 18, x);
  d[21] = k;
  SetWord(d, 22, v);
  SetWord(d, 24, thickness);
  SetWord(d, 26, length);
  return d;
}

TEST(Wp6Placing, RulesAndMoves) {
  struct Case {
    const char* what;
    uint8_t code, sub;
    Bytes data;
    const char* expected;
  };
  // 12 units of thickness are 14.4 twips and come out as 14, and 120 units of length are 144. A
  // shade of 50 percent becomes 127 of 255, and the colour bytes go in from the lowest, which
  // gives 0x00332211.
  Bytes colour = RuleData(5, 0, 0, 1, 0, 12, 120);
  colour.resize(40, 0);
  colour[34] = 1;  // the byte at u + 18: a colour and a shade follow
  colour[35] = 0x11;
  colour[36] = 0x22;
  colour[37] = 0x33;
  colour[38] = 50;
  // 1200 units are 1440 twips. So 2400 units are 2880 from the page edge and 1440 from a margin of
  // one inch, 600 are 720, and a thickness of 10 is 12. In the second and fourth case the
  // thickness is the width and the length the height.
  const Case cases[] = {
      {"rule 2 inches in, 1-inch margin", 0xDF, 0x03, RuleData(0, 0, 2400, 0, 2400, 10, 1200),
       "SODRAWRULE position={mode=3 x=1440 y=1440} color=0x00000000 shade=255 width=1440 height=12"},
      {"rule left of the margin", 0xDF, 0x03, RuleData(1, 0, 600, 1, 2400, 10, 1200),
       "SODRAWRULE position={mode=3 x=720 y=0} color=0x00000000 shade=255 width=12 height=1440"},
      {"rule from the page edge, on the line", 0xDF, 0x03, RuleData(0, 1, 600, 2, 2400, 10, 1200),
       "SODRAWRULE position={mode=4 x=720 y=0} color=0x00000000 shade=255 width=1440 height=12"},
      {"rule with its own colour and shade", 0xDF, 0x03, colour,
       "SODRAWRULE position={mode=3 x=0 y=0} color=0x00332211 shade=127 width=14 height=144"},
      {"rule too short", 0xDF, 0x03, Bytes(14, 0), nullptr},
      {"relative vertical advance", 0xD4, 0x05, {0, 0xB0, 0x04}, "SOMOVEPOSITION position={mode=0 x=0 y=1440}"},
      {"absolute vertical advance to the margin", 0xD4, 0x05, {1, 0xB0, 0x04},
       "SOMOVEPOSITION position={mode=2 x=0 y=0}"},
      {"absolute horizontal advance", 0xD4, 0x04, {1, 0x58, 0x02}, "SOMOVEPOSITION position={mode=1 x=720 y=0}"},
  };
  for (const Case& c : cases) {
    Builder b;
    b.Group(c.code, c.sub, c.data).Text("x");
    const Lines got = Only(Trace(b.Build()).lines, {"SODRAWRULE", "SOMOVEPOSITION"});
    // Without an expected line the list must be empty: the function sends neither a rule nor a
    // move.
    EXPECT_EQ(got, c.expected == nullptr ? Lines{} : Lines{c.expected}) << c.what;
  }
}

// ---- pictures ----

std::string Ref(const Lines& lines, size_t n = 0) {
  // A missing picture gives an empty string, and Field then gives empty values, so the comparisons
  // fail without reading past the list.
  const Lines refs = Only(lines, {"SOEMBEDGRAPHIC"});
  return n < refs.size() ? refs[n] : "";
}

TEST(Wp6Pictures, LinkedAndEmbedded) {
  Builder b;
  const uint16_t linked = b.LinkedPicture("C:\\ART\\LOGO.WPG");
  const Bytes data = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0};
  const uint16_t embedded = b.EmbeddedPicture(data);
  // 100 bytes, of which the reference leaves out the first 64. That gives the length of 36 below,
  // and the byte 64 before the offset must be the object's first.
  const Bytes object(100, 0x4F);
  const uint16_t withObject = b.EmbeddedPicture(data, &object);
  const uint16_t content = b.BoxContent({});
  b.Text("a").Box({content, linked}).Box({content, embedded}).Box({content, withObject}).Text("b");
  b.Box({linked});  // fewer than two entries: nothing
  const Bytes doc = b.Build();
  const Lines lines = Trace(doc).lines;
  ASSERT_EQ(Only(lines, {"SOEMBEDGRAPHIC"}).size(), 3u);
  const std::string first = Ref(lines, 0), second = Ref(lines, 1), third = Ref(lines, 2);
  EXPECT_EQ(Field(first, "fileId"), "0");
  // The trace doubles each backslash of the path, and the literal doubles it once more.
  EXPECT_EQ(Field(first, "first"), "{kind=SO_GRAPHLOC_FILE path=\"C:\\\\ART\\\\LOGO.WPG\" stream=\"\" offset=0 length=0}");
  EXPECT_EQ(Field(second, "fileId"), "1527");
  EXPECT_NE(Field(second, "first").find("kind=SO_GRAPHLOC_DOCUMENT"), std::string::npos);
  EXPECT_EQ(Field(second, "flags"), "0x00000001(SO_GRAPHIC_FIRST)");
  // The data's own place in the file.
  const std::string where = Field(second, "first");
  const uint32_t offset = static_cast<uint32_t>(std::stoul(where.substr(where.find("offset=") + 7)));
  // The offset must be that of the data in the file itself, so the bytes found there are compared
  // with those that went in.
  EXPECT_EQ(Bytes(doc.begin() + offset, doc.begin() + offset + 8), data);
  EXPECT_NE(where.find("length=8}"), std::string::npos) << where;
  EXPECT_EQ(Field(third, "flags"), "0x00000003(SO_GRAPHIC_FIRST|SO_GRAPHIC_SECOND)");
  const std::string object2 = Field(third, "second");
  const uint32_t at = static_cast<uint32_t>(std::stoul(object2.substr(object2.find("offset=") + 7)));
  EXPECT_EQ(doc[at - 64], 0x4F);
  EXPECT_NE(object2.find("length=36}"), std::string::npos) << object2;
  EXPECT_EQ(Text(lines), "ab");
}

TEST(Wp6Pictures, SizesScalesAndCrops) {
  struct Case {
    const char* what;
    Builder::Content content;
    const char* sizes;  // height, width, crops, shown height and width
  };
  auto content = [](uint16_t w, uint16_t h, uint16_t sw, uint16_t sh, uint16_t scale, uint16_t offset) {
    Builder::Content c;
    c.width = w;
    c.height = h;
    c.shownWidth = sw;
    c.shownHeight = sh;
    c.scaleX = c.scaleY = scale;
    c.offsetX = c.offsetY = offset;
    return c;
  };
  // Half scale: 2880 units are 3456 twips, the picture shrinks to 1728, and the difference of 1728
  // is split into a crop of -864 on each side. Offsets: 1440 twips doubled are 2880, which is 720
  // too much on each side; 8192 of 65536 parts of an inch are 180 twips, doubled 360, and give
  // 1080 and 360.
  const Case cases[] = {
      {"no display size: the content's", content(1440, 720, 0, 0, 100, 0),
       "864 1728 {top=0 left=0 bottom=0 right=0} 864 1728"},
      {"half scale", content(2880, 2880, 2880, 2880, 50, 0),
       "1728 1728 {top=-864 left=-864 bottom=-864 right=-864} 3456 3456"},
      {"an odd shrink rounds down", content(3, 3, 10, 10, 0, 0),
       "0 0 {top=-2 left=-2 bottom=-2 right=-2} 12 12"},
      {"offsets", content(1200, 1200, 1200, 1200, 200, 8192),
       "2880 2880 {top=1080 left=360 bottom=360 right=1080} 1440 1440"},
  };
  for (const Case& c : cases) {
    Builder b;
    const uint16_t picture = b.EmbeddedPicture({0, 0});
    b.Box({b.BoxContent(c.content), picture});
    const std::string r = Ref(Trace(b.Build()).lines);
    const std::string got = Field(r, "height") + " " + Field(r, "width") + " " + Field(r, "crop") + " " +
                            Field(r, "shownHeight") + " " + Field(r, "shownWidth");
    EXPECT_EQ(got, c.sizes) << c.what;
  }
}

// After 16 bytes of header come two records. The first, of another type, has 2 data bytes that
// have to be stepped over. The second has 13: five zeros and the four corner words. With kind
// false the signature no longer matches.
Bytes PictureData(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, bool kind = true) {
  Bytes d = {0xFF, kind ? uint8_t{'W'} : uint8_t{'X'}, 'P', 'C', 16, 0, 0, 0};
  d.resize(16, 0);
  d.insert(d.end(), {0, 0x0E, 0, 2, 9, 9});  // a record of another type
  d.insert(d.end(), {0, 0x01, 0, 13, 0, 0, 0, 0, 0});
  for (uint16_t v : {x1, y1, x2, y2}) PutWord(d, v);
  return d;
}

TEST(Wp6Pictures, OneMissingDimensionFromThePictureData) {
  struct Case {
    Bytes data;
    uint16_t shownWidth, shownHeight;
    const char* shown;  // height, width
  };
  // The picture is 200 by 100. A height of 1000 units is 1200 twips and gives a width of 2400; a
  // width of 1200 gives a height of 600. Where the data cannot help, the height is the content's
  // own, 1200 units or 1440 twips.
  const Case cases[] = {
      {PictureData(10, 10, 210, 110), 0, 1000, "1200 2400"},
      {PictureData(10, 10, 210, 110), 1000, 0, "600 1200"},
      {PictureData(10, 10, 210, 110, false), 1000, 0, "1440 1200"},  // not a picture of that kind: H
      {PictureData(10, 10, 10, 10), 1000, 0, "1440 1200"},             // a zero divisor: H
  };
  for (const Case& c : cases) {
    Builder b;
    Builder::Content content;
    content.width = content.height = 1200;
    content.shownWidth = c.shownWidth;
    content.shownHeight = c.shownHeight;
    const uint16_t picture = b.EmbeddedPicture(c.data);
    b.Box({b.BoxContent(content), picture});
    const std::string r = Ref(Trace(b.Build()).lines);
    EXPECT_EQ(Field(r, "shownHeight") + " " + Field(r, "shownWidth"), c.shown);
  }
}

TEST(Wp6Pictures, ABoxInsideTheWorkBufferLeavesTheTextAround) {
  Builder b;
  const uint16_t picture = b.EmbeddedPicture(PictureData(0, 0, 100, 50));
  Builder::Content content;
  // With only the width given, the height has to come from the picture data elsewhere in the file.
  // Each box therefore interrupts the reading of the text, and the words after it show whether the
  // read went back to the right place.
  content.shownWidth = 1000;
  const uint16_t packet = b.BoxContent(content);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
  b.Text(text).Box({packet, picture}).Text(text).Box({packet, picture}).Text("end");
  const auto r = Trace(b.Build());
  EXPECT_EQ(Text(r.lines), text + text + "end");
  EXPECT_EQ(Only(r.lines, {"SOEMBEDGRAPHIC"}).size(), 2u);
}

// The options of a box change its size only for a picture; the content
// kind is the last one read, also after a return to an earlier place.
TEST(Wp6Pictures, ContentKindAfterAReturn) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP6_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  Builder b;
  const uint16_t picture = b.EmbeddedPicture({0, 0});
  Builder::Content first;
  const uint16_t pictureContent = b.BoxContent(first);
  Builder::Content other;
  other.kind = 1;
  const uint16_t otherContent = b.BoxContent(other);
  // The lengths nest: the block of 10 bytes holds a word of flags, a length of 6 and then the 6
  // bytes of the sub-block, which are its flags, 600 and 300.
  Bytes options = {1, 0, 0x00, 0x20};  // options present, a content block
  PutWord(options, 10);
  PutWord(options, 0x2000);  // a sub-block, no kind
  PutWord(options, 6);
  PutWord(options, 0x4000);  // W and H
  PutWord(options, 600);
  PutWord(options, 300);
  b.Box({pictureContent, picture}).HardReturn();
  b.Box({picture, picture}, options).HardReturn();  // no content packet: the kind of the box before
  b.Box({otherContent, picture}).HardReturn();
  sf::host::MemoryFile file(b.Build());
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kFileId, ""));
  // One step stops at the return after the first box, so the mark lies between the first box and
  // the second.
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  const auto between = doc.Mark();
  ASSERT_TRUE(between);
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  const std::string straight = Ref(trace.lines(), 1);
  // 600 units are 720 twips. The options took effect, since the kind kept from the first box is a
  // picture.
  EXPECT_EQ(Field(straight, "width"), "720");
  // The read to the end finished with the third box, whose kind is 1. Going back must also bring
  // back the kind of the first box, or the second would ignore its options this time.
  ASSERT_TRUE(doc.Restore(*between)) << doc.message();
  const size_t from = trace.lines().size();
  ASSERT_EQ(doc.Step(), StepResult::Stopped);
  EXPECT_EQ(Ref(Lines(trace.lines().begin() + static_cast<long>(from), trace.lines().end())), straight);
}

// ---- the fixture documents of the shared checks ----

Bytes SampleDocument() {
  Builder b;
  b.Font("Times New Roman");
  b.Font("Helvetica Narrow Bold");
  b.Summary({{17, "Title", u"Sample"}, {5, "Author", u"Tester"}});
  // A left stop at 720 twips, a decimal one at 2160 and a right one at 3600 whose bit 4 asks for
  // the leader character.
  b.TabSet(1, 0, {{0, 600}, {3, 1800}, {0x12, 3000}});
  b.Text("Plain ").AttrOn(12).Text("bold").AttrOff(12).Text(" and ").AttrOn(8).Text("italic");
  // Three ways for a character to go out: a byte of the first row, an extended character that
  // needs a font of its own, and one that the maps know.
  b.AttrOff(8).Byte(0x05).Extended(200, 1).Extended(27, 1).HardReturn();
  b.Tab().Text("tabbed").Tab().Text("twice").HardReturn();
  b.Group(0xD3, 0x05, {2}).Text("centred").HardReturn();
  // 0x0258 is 600 units or 24 half points, and the size attribute then makes 36 of it.
  b.Group(0xD4, 0x1B, {0, 0, 0, 0, 0, 0, 0x58, 0x02}).AttrOn(1).Text("large").AttrOff(1);
  b.Byte(0xC7).Text("next page").Byte(0xCA).Text("soft");
  b.Group(0xDD, 0x08, {}).Text("ignored").HardReturn().Group(0xDD, 0x09, {}).Text("end").HardReturn();
  return b.Build();
}

Bytes BreaksDocument() {
  Builder b;
  b.minor = 0;
  // Of the 30 lines four end with the code 0xC7, six with the D0/06 function and twenty with a
  // hard return. The two conditions do not meet below 31.
  for (int i = 0; i < 30; ++i) {
    b.Text("line " + std::to_string(i));
    if (i % 7 == 3) b.Byte(0xC7);
    else if (i % 5 == 1) b.Group(0xD0, 0x06, {});
    else b.HardReturn();
    if (i % 4 == 0) b.Group(0xE0, 0x30, {}).Text("indented");
  }
  return b.Build();
}

// Pictures (linked, in the document, with an object, sized from the
// picture data), a rule and moves between text.
Bytes PicturesDocument() {
  Builder b;
  const uint16_t line = b.LineStyle(-1, 20, 9, 8, 7);
  const uint16_t set = b.BorderSet({line, line, line, line});
  const uint16_t linked = b.LinkedPicture("LOGO.WPG");
  const uint16_t embedded = b.EmbeddedPicture(PictureData(0, 0, 300, 100));
  const Bytes object(80, 0);
  const uint16_t withObject = b.EmbeddedPicture(PictureData(0, 0, 300, 100), &object);
  Builder::Content half;
  half.scaleX = half.scaleY = 50;
  // Only the width is given, so the height comes from the 300 by 100 picture data where there is
  // any; the linked picture has none in the document.
  half.shownWidth = 2400;
  const uint16_t content = b.BoxContent(half);
  Builder::Content plain;
  plain.kind = 1;
  const uint16_t other = b.BoxContent(plain);
  b.Text("pictures").HardReturn();
  b.Box({content, linked, set}).Text("linked").HardReturn();
  b.Box({content, embedded}).Text("embedded").HardReturn();
  b.Box({other, withObject}).Text("object").HardReturn();
  b.Group(0xDF, 0x03, RuleData(0, 0, 2400, 0, 2400, 10, 1200), {line}).Text("rule").HardReturn();
  b.Group(0xD4, 0x05, {1, 0xB0, 0x04}).Group(0xD4, 0x04, {0, 0x58, 0x02}).Text("moved").HardReturn();
  return b.Build();
}

TEST(Wp6Fixtures, StoredFilesAreCurrent) {
  const std::pair<const char*, Bytes> files[] = {{"sample.wpd", SampleDocument()},
                                                 {"breaks.wpd", BreaksDocument()},
                                                 {"tables.wpd", TablesDocument()},
                                                 {"pictures.wpd", PicturesDocument()}};
  for (const auto& [name, bytes] : files) {
    const std::string path = std::string(WP6_FIXTURE_DIR) + "/" + name;
    // With the variable set the file is written first and then read back and compared like the
    // others. Without it, a change in the builder or in one of the four documents fails here until
    // the files are written again.
    if (std::getenv("WP6_WRITE_FIXTURES") != nullptr) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr) << path;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    Bytes stored;
    // fgetc gives an int, and c has to stay one: as a char, the byte 0xFF that starts each of
    // these files could be taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) stored.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    EXPECT_EQ(stored, bytes) << name << ": WP6_WRITE_FIXTURES=1 writes them again";
  }
}

}  // namespace
}  // namespace wp6test
