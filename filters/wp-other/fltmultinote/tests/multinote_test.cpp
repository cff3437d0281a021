// The open (directory, default format line, refusals), the order and
// reading of the notes, their format lines and ends, and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/counting_file.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace mmntest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1041;

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(MMN_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
}

TEST(MultiNoteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MMN_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 24);
  EXPECT_EQ(info.privateDataSize, 1001);
  EXPECT_EQ(info.value3, 64);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1041}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:54:03");
  const auto r = Trace(NotesDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "MultiMate Note");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(MultiNoteOpen, TheStoredFixturesAreWhatTheWriterMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(MMN_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltmultinote_fixtures";
  }
}

TEST(MultiNoteOpen, Refusals) {
  NoteWriter w;
  w.Note(1, Pairs("text") + kEnd);
  const Bytes good = w.Build();
  Bytes kind = good;
  Put16(kind, 0, 257);
  Bytes noLine = good;
  Put16(noLine, 4, 98);  // the default line's entry is another kind
  Bytes noB3 = good;
  noB3[w.LineAt()] = 'x';
  Bytes start0001(64, 0);
  start0001[1] = 1;
  EXPECT_TRUE(Trace(good).opened);
  for (const Bytes& b : {kind, noLine, noB3, start0001, Bytes(3, 0), Bytes{}}) EXPECT_FALSE(Trace(b).opened);
}

// Notes come in number order, whatever their entries' order; the
// directory's first entry (place 0) is no note, nor a number above N.
TEST(MultiNoteNotes, TheirOrder) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  Bytes first = NoteWriter().Note(2, Pairs("two") + kEnd).Note(1, Pairs("one") + kEnd).Build();
  Bytes place0 = NoteWriter().Note(1, Pairs("one") + kEnd).Note(2, Pairs("two") + kEnd).Build();
  // note 1's entry and the default line's swapped: note 1 at place 0
  std::swap_ranges(place0.begin() + 4, place0.begin() + 18, place0.begin() + 18);
  // (three entries: the default line's and two notes)
  Bytes above = NoteWriter().Note(1, Pairs("one") + kEnd).Note(4, Pairs("four") + kEnd).Build();
  const Case cases[] = {
      {"1, 2 and 5", NoteWriter()
                         .Note(5, Pairs("five") + kEnd)
                         .Note(1, Pairs("one") + kEnd)
                         .Entry(1, 0)
                         .Note(2, Pairs("two") + kEnd)
                         .Build(),
       "one||two||five|$"},
      {"entries in reverse", first, "one||two|$"},
      {"place 0 is no note", place0, "two|$"},
      {"a number above the entry count", above, "one|$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.bytes), c.text) << c.what;
}

// A note that begins where the one before ended is read on without a
// seek; one after a gap is sought.
TEST(MultiNoteNotes, AdjacentNotesAreReadWithoutSeeks) {
  const auto jumpsOf = [](const Bytes& bytes) { return sftest::JumpsAfterOpen(MMN_PLUGIN, kFileId, bytes); };
  const std::string text = Pairs(std::string(3000, 'x')) + kEnd;
  EXPECT_EQ(jumpsOf(NoteWriter().Note(1, text).Note(2, text).Note(3, text).Build()), 0u);
  EXPECT_GE(jumpsOf(NoteWriter().Note(1, text).Note(2, text, 5000).Note(3, text, 5000).Build()), 2u);
}

// Sixty notes: the ones from the 51st on are read as well, in order.
TEST(MultiNoteNotes, MoreThanFifty) {
  std::string expected;
  for (int i = 1; i <= 60; ++i) expected += "Note " + std::to_string(i) + "||";
  expected.pop_back();  // the last note's end is the document's
  EXPECT_EQ(TextOf(ManyDocument()), expected + "$");
}

// A note's format line ends the paragraph and brings its stops and right
// margin; the next note has the default ones again.
TEST(MultiNoteNotes, FormatLinesLastToTheNoteEnd) {
  const Lines lines = Trace(LinesDocument()).lines;
  const Lines rulers = sftest::TraceLinesOf(lines, {"SOSETMARGINS", "SODEFINETABSTOP", "SOSETPARASPACING"});
  const Lines expected = {
      // the default line: stops at 10, 20, 30, the margin at 62
      Margins(0, 62 * 144), "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=1440}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=2880}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=4320}",
      // the note's own line: double spacing, stops at 7 and 12, margin at 25
      Margins(0, 25 * 144), "SOSETPARASPACING rule=SO_SPACING_LINES line=480 before=0 after=0",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=1008}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=1728}",
      // the third note (the second has length 0): the default stops
      Margins(0, 62 * 144), "SOSETPARASPACING rule=SO_SPACING_LINES line=480 before=0 after=0",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=1440}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=2880}",
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E \'.\' leaderChar=0x0000 position=4320}",
  };
  EXPECT_EQ(rulers, expected);
  EXPECT_EQ(TextOf(LinesDocument()), "Before\tthe line||After\tthe line|||Default\tstops again|$");
}

// The ends: no note at all or a single one of length 0 ends at once with
// break code 2; a note cut by the end of the file ends after its length.
TEST(MultiNoteNotes, Ends) {
  EXPECT_EQ(Trace(NoteWriter().Build()).lines.back(), kEof);
  const Lines empty = Trace(NoteWriter().Note(1, "").Build()).lines;
  EXPECT_EQ(sftest::TraceLinesOf(empty, {"SOBREAK"}), (Lines{kEof}));
  NoteWriter cut;
  cut.Note(1, Pairs("first") + kEnd).Note(2, Pairs("cut short here") + kEnd);
  Bytes bytes = cut.Build();
  bytes.resize(cut.NoteAt()[1] + 2 * 3);
  EXPECT_EQ(TextOf(bytes), "first||cut$");
}

// Notes whose text lies in an earlier note's are left out: a directory
// that points every note at one text gives it once.
TEST(MultiNoteNotes, SharedTextIsReadOnce) {
  NoteWriter w;
  w.Note(1, Pairs("shared") + kEnd);
  for (int i = 2; i <= 40; ++i) w.Entry(1, static_cast<uint16_t>(i));
  Bytes bytes = w.Build();
  // (entries: the default line's, the 39 further notes', note 1's)
  for (int i = 0; i < 39; ++i) {
    const size_t from = 4 + 14 * 40;
    const size_t to = 4 + 14 * (1 + static_cast<size_t>(i));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from + 8), bytes.begin() + static_cast<std::ptrdiff_t>(from + 14),
              bytes.begin() + static_cast<std::ptrdiff_t>(to + 8));
  }
  EXPECT_EQ(TextOf(bytes), "shared|$");
}

TEST(MultiNoteText, CodesAndAttributes) {
  const Lines lines = Trace(NotesDocument()).lines;
  EXPECT_EQ(TextOf(NotesDocument()),
            "Dear reader, underlined and double.|Tab\tto a stop\tand\t12.50 decimal|Indented|"
            "|Centred|Font bigsame, EA, hardspace|Box \xDA\xB3\xC4 markup x2|"
            "|The fifth note, struck and shadowed.|$");
  const Lines attrs = sftest::TraceLinesOf(lines, {"SOSETCHARATTR"});
  const Lines expected = {
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",          "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",     "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_DOUBLEUNDERLINE state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_ON",   "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_STRIKEOUT state=SO_ON",     "SOSETCHARATTR attr=SO_ATTR_STRIKEOUT state=SO_OFF",
      "SOSETCHARATTR attr=SO_ATTR_SHADOW state=SO_ON",        "SOSETCHARATTR attr=SO_ATTR_SHADOW state=SO_OFF",
  };
  EXPECT_EQ(attrs, expected);
  EXPECT_NE(IndexOf(lines, "SOSETFONTHEIGHT halfPoints=40"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOEMITCLASSCHAR character=0x006D 'm' class=SO_CLASS_MARKUP"), lines.size());
  EXPECT_NE(IndexOf(lines, "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E \'.\' leaderChar=0x0000 position=4320}"), lines.size());
}

// Returns at every stop of the fixtures read the same again.
TEST(MultiNotePlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const size_t breaks = sftest::TraceLinesOf(Trace(f.bytes).lines, {"SOBREAK"}).size();
    for (int steps : {1, 2, 3, 5, 8}) {
      if (static_cast<size_t>(steps) >= breaks) continue;
      const Return r = ReadAfterReturnTo(MMN_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again.back(), r.straight.back()) << f.name << " " << steps;
      EXPECT_EQ(sftest::TraceText(r.again), sftest::TraceText(r.straight)) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace mmntest
