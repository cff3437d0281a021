// The Framework III plug-in: the walk over the frames (containers, linked
// texts, frames passed over), text frames (rulers, tab stops, attributes,
// page breaks, control sequences), section names, and the bounds on damaged
// walks. The shared suite runs on the fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using fwtest::Bytes;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kFramework = 1203;

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(FRAMEWORK_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kFramework, policy, "t.fw3");
}

using fwtest::File;
using fwtest::Frame;

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string_view> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// The sections as text: each section's name (or "-") and its text, the
// sections joined by "|".
std::string Sections(const sf::host::TraceResult& r) {
  std::string out;
  std::vector<std::string> part;
  for (const std::string& line : r.lines) {
    if (line.rfind("SOSETSECTIONNAME", 0) == 0) out += line.substr(line.find('"')) + ":";
    if (line == "SOBREAK code=SO_BREAK_SECTION info=0" || line == "SOBREAK code=SO_BREAK_EOF info=0") {
      out += sftest::TraceText(part) + (line.find("EOF") != std::string::npos ? "" : "|");
      part.clear();
      continue;
    }
    part.push_back(line);
  }
  return out;
}

TEST(Framework, TextFramesAndTheirNames) {
  const auto r = TraceBytes(fwtest::Texts().Write());
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The tab after "Centred" is dropped: tabs go out only in left-aligned
  // paragraphs. The type-30 frame and the second type-4 frame with id 300
  // give nothing; the second name skips its control sequence.
  EXPECT_EQ(Sections(r),
            "\"Letters\":Plain textbold and underlined plain. \nCentredafter a ruler. \f---------- 2 ----------\n"
            "Next page. \n|\"Second\":Second text, no final return\n|The linked text. \n");
}

// The header's ruler: left margin 10 and right margin column 65 are
// indents of 1440 and 0; a regular interval of 5 gives stops every 720
// twips below the right margin column; a named ruler its own columns.
TEST(Framework, RulersAndTabStops) {
  struct Case {
    const char* what;
    uint16_t left, right;
    uint8_t flags, align, tab;
    const char* indents;
    std::vector<int32_t> stops;
  };
  const Case cases[] = {
      {"margin 10, interval 5", 10, 65, 0, 1, 5, "left=1440 right=0 firstLine=0",
       {720, 1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200, 7920, 8640}},
      {"interval 0: no stops", 10, 65, 0, 1, 0, "left=1440 right=0 firstLine=0", {}},
      {"no tabs", 0, 60, 0, 1, 255, "left=0 right=720 firstLine=0", {}},
      {"interval 30 below column 55", 0, 55, 0, 1, 30, "left=0 right=1440 firstLine=0", {4320}},
      {"flag bits clear both margins", 10, 50, 0xC0, 1, 255, "left=0 right=0 firstLine=0", {}},
      {"indent -3", 5, 65, 0, 1 | (61 << 2), 255, "left=720 right=0 firstLine=-432", {}},
      {"indent 31 is 0", 5, 65, 0, 1 | (31 << 2), 255, "left=720 right=0 firstLine=0", {}},
      {"named ruler", 0, 65, 0, 1, 0x41, "left=0 right=0 firstLine=0", {1152, 2304}},
  };
  for (const Case& c : cases) {
    Frame f = fwtest::TextFrame(1, "x\r");
    f.left = c.left;
    f.rightColumn = c.right;
    f.rulerFlags = c.flags;
    f.align = c.align;
    f.tab = c.tab;
    f.rulers = {{0x42, "\x05"}, {0x41, "\x08\x10"}};
    File file;
    file.frames = {f};
    const auto r = TraceBytes(file.Write());
    EXPECT_EQ(Lines(r, {"SOSETPARAINDENTS"}), std::vector<std::string>{std::string("SOSETPARAINDENTS ") + c.indents})
        << c.what;
    std::vector<std::string> stops;
    for (const int32_t at : c.stops) {
      stops.push_back("SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=" +
                      std::to_string(at) + "}");
    }
    EXPECT_EQ(Lines(r, {"SODEFINETABSTOP"}), stops) << c.what;
  }
}

TEST(Framework, ControlSequences) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> calls;
  };
  const std::string on = "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON";
  const std::string off = "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF";
  const Case cases[] = {
      {"bold and underline on, then off",
       fwtest::Join({"a", fwtest::Attrs(5), "b", fwtest::Attrs(0, true), "c"}),
       {on, "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON", off,
        "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF"}},
      {"italic to bold", fwtest::Join({fwtest::Attrs(2), "b", fwtest::Attrs(1)}),
       {"SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON", on, "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}},
      {"a page break in bold already", fwtest::Join({fwtest::Attrs(1), fwtest::PageBreak(7)}),
       {on, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"}},
      {"a soft hyphen", std::string("a\0\x07xyb", 6),
       {"SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_GENERATED"}},
      {"generated text in bold", std::string("\0\x0A" "abcXY\0z", 9), {on, off}},
      {"another kind passed over to its 0", std::string("\0\x09skip\0z", 8), {}},
      {"a sequence cut by the text's end", std::string("a\0\x05", 3), {}},
      // The ruler names a tab ruler: the text goes on after the sequence.
      {"a ruler naming a tab ruler", fwtest::Join({"a", fwtest::Ruler(0, 65, 1, 0x41), "b", fwtest::Attrs(1)}), {on}},
  };
  for (const Case& c : cases) {
    File file;
    file.frames = {fwtest::TextFrame(1, c.text)};
    file.frames[0].rulers = {{0x41, "\x08"}};
    const auto r = TraceBytes(file.Write());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    EXPECT_EQ(Lines(r, {"SOSETCHARATTR", "SOEMITSPECIAL"}), c.calls) << c.what;
  }
  File file;
  file.frames = {fwtest::TextFrame(1, std::string("\0\x0A" "abcXY\0z", 9))};
  EXPECT_EQ(sftest::TraceText(TraceBytes(file.Write()).lines), "XYz\n");
}

// Containers deliver their children in list order, one section each, and
// a child met again in the file is not delivered twice.
TEST(Framework, ContainersAndTheWalk) {
  EXPECT_EQ(Sections(TraceBytes(fwtest::Nested().Write())),
            "First child. \n|Grandchild one. \n|Grandchild two. \n|Last child. \n|After the container. \n");
  struct Case {
    const char* what;
    File file;
    const char* sections;
  };
  File zero;
  zero.frames = {fwtest::TextFrame(1, "one\r"), fwtest::TextFrame(2, "two\r"), fwtest::TextFrame(3, "three\r")};
  zero.frames[1].lengthOverride = 0;
  File self;
  self.frames = {fwtest::Container(5, {6, 5, 6}), fwtest::TextFrame(6, "child\r")};
  File loop;
  loop.frames = {fwtest::Container(5, {7}), fwtest::Container(7, {5, 8}), fwtest::TextFrame(8, "deep\r")};
  File deep;
  for (uint16_t i = 0; i < 12; ++i) deep.frames.push_back(fwtest::Container(static_cast<uint16_t>(40 + i), {static_cast<uint16_t>(41 + i)}));
  deep.frames.push_back(fwtest::TextFrame(52, "too deep\r"));
  File at64;
  at64.frames = {fwtest::TextFrame(1, "at 64\r")};
  const Case cases[] = {
      {"a frame of length 0 ends the walk", zero, "one \n"},
      {"a container inside itself", self, "child \n"},
      {"a container inside its child", loop, "deep \n"},
      {"more than 10 levels: the deep text is met by the walk", deep, "too deep \n"},
      {"the first frame at the word at 0 x 16", at64, "at 64 \n"},
  };
  for (const Case& c : cases) {
    const auto r = TraceBytes(c.file.Write(), BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    EXPECT_EQ(Sections(r), c.sections) << c.what;
  }
  // No frame to deliver: the open gives -3.
  File none;
  Frame unknown = fwtest::TextFrame(1, "x\r");
  unknown.type = 30;
  none.frames = {unknown, fwtest::Container(2, {})};
  EXPECT_EQ(TraceBytes(none.Write()).openResult, -3);
  EXPECT_EQ(TraceBytes(Bytes(10, 0)).openResult, -3);
}

TEST(Framework, ReadsThatStopAnywhereAgree) {
  for (const File& f : {fwtest::Texts(), fwtest::Nested()}) {
    const std::string whole = Sections(TraceBytes(f.Write()));
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
      EXPECT_EQ(Sections(TraceBytes(f.Write(), policy)), whole);
    }
  }
}

TEST(Framework, FixturesAreWhatTheGeneratorWrites) {
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(FRAMEWORK_FIXTURE_DIR) / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  EXPECT_EQ(read("texts.fw3"), fwtest::Texts().Write()) << "run fltframework_fixtures";
  EXPECT_EQ(read("nested.fw3"), fwtest::Nested().Write()) << "run fltframework_fixtures";
}

}  // namespace
