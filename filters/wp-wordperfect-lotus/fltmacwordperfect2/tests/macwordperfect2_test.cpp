// The open, the format every read sends first and the codes of the
// document area.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "harness.hpp"

namespace macwptest {
namespace {

// What the document area sent after the first read's format state (its
// last call selects the font), less the end of the data.
Lines Body(const Lines& lines) {
  // The prefix SOSELECT matches the call by number as well as SOSELECTFONTBYNAME, so the scan
  // stops at whichever font selection comes first.
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("SOSELECT", 0) != 0) ++at;
  // Without a font selection `at` equals the size and at + 1 would lie past the end; the clamp
  // turns that case into an empty result.
  Lines out(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, lines.size())), lines.end());
  // Just the normal end is dropped. A trace that ends in an error keeps its last line, so a
  // comparison of the body still shows the failure.
  if (!out.empty() && out.back() == kEof) out.pop_back();
  return out;
}

Lines BodyOf(MacWpBuilder& b) { return Body(LinesOf(b.Build())); }

TEST(MacWpOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWP_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 396);
  EXPECT_EQ(info.privateDataSize, 3850);
  EXPECT_EQ(info.value3, 432);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1059, 1080}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:57:26");
}

TEST(MacWpOpen, NamesTheFirstTypeForBoth) {
  // 1059 and 1080 are the ids the plug-in reports for itself. 4000 is not among them, yet it must
  // open with the same name, class and character set, so the id passed in does not decide the
  // answer.
  for (uint16_t id : {uint16_t{1059}, uint16_t{1080}, uint16_t{4000}}) {
    const auto r = Trace(TextDocument().Build(), id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_STREQ(r.openInfo.typeName, "Mac WordPerfect 2.0") << id;
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_MAC);
  }
}

TEST(MacWpOpen, APasswordIsRefused) {
  MacWpBuilder b;
  b.Encryption(0x1234).Text("secret");
  const auto r = Trace(b.Build());
  EXPECT_EQ(r.openResult, -4);
  // The same content is built again behind the 128-byte header: the refusal must not depend on
  // where the document proper starts.
  EXPECT_EQ(Trace(b.Build(true)).openResult, -4);
}

TEST(MacWpOpen, MacBinaryHeaderOnlyWhenBytes0And74AreZero) {
  MacWpBuilder b;
  b.Text("Plain").Paragraph();
  const Lines plain = LinesOf(b.Build());
  EXPECT_EQ(LinesOf(b.Build(true)), plain);
  // A first byte 0 with byte 74 set: no header; the document proper is at
  // 0 and its pointer 16 then points into the 128 bytes.
  Bytes odd = b.Build(true);
  odd[74] = 1;
  const Lines lines = LinesOf(odd);
  EXPECT_NE(lines, plain);
  // Unequal traces could come from some small difference. The missing P, the first letter of
  // "Plain", shows that the text itself was not reached.
  EXPECT_FALSE(Contains(lines, "SOEMITCHAR character=0x0050 'P'"));
}

TEST(MacWpOpen, TheHeaderChangesNothingButPictureOffsets) {
  // Under Every the document is read in many pieces, so the places where reading resumes are
  // compared too, not just one long read.
  for (BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    EXPECT_EQ(LinesOf(TableDocument().Build(), policy), LinesOf(TableDocument().Build(true), policy));
    Lines plain = LinesOf(BoxDocument().Build(), policy);
    Lines wrapped = LinesOf(BoxDocument().Build(true), policy);
    ASSERT_EQ(plain.size(), wrapped.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == wrapped[i]) continue;
      // A line that differs must be a picture call. Text, breaks and format have to be equal with
      // and without the header.
      ASSERT_EQ(plain[i].rfind("SOEMBEDGRAPHIC", 0), 0u) << plain[i];
      const auto offset = [](const std::string& line) {
        const size_t at = line.find("offset=");
        return std::stol(line.substr(at + 7));
      };
      // Picture offsets count from the start of the file, not of the document proper, so the 128
      // bytes of header show up in them as exactly that difference.
      EXPECT_EQ(offset(wrapped[i]) - offset(plain[i]), 128);
    }
  }
}

TEST(MacWpFormat, TheFirstReadSendsTheInitialFormat) {
  MacWpBuilder b;
  b.Text("x");
  const Lines lines = LinesOf(b.Build());
  // The order counts as well as the content, and Body() relies on the font selection coming last
  // before the text. The right margin is a position from the left edge of the page: 12240 - 1440 =
  // 10800. An empty tab list is still sent as a begin and end pair, and 24 half points are 12
  // points.
  const Lines expected = {
      "SOSETSECTIONTYPE type=SO_SECTION_TEXT",
      "SOSETPARAALIGN align=SO_ALIGN_LEFT",
      "SOSETMARGINS left=1440 right=10800",
      "SOSETPARAINDENTS left=0 right=0 firstLine=0",
      "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
      "SOBEGINTABSTOPS",
      "SOENDTABSTOPS",
      "SOSETFONTHEIGHT halfPoints=24",
      "SOSELECTFONT number=0",
      "SOEMITCHAR character=0x0078 'x'",
      kEof,
  };
  EXPECT_EQ(lines, expected);
}

TEST(MacWpFormat, CharactersAndAttributes) {
  struct Case {
    const char* what;
    Bytes area;
    Lines body;
  };
  // Encodes one fixed function in a scratch builder and takes just its document area. The deduced
  // return type is a plain value, so the bytes are copied out before the builder goes away.
  const auto fixed = [](uint8_t code, std::initializer_list<uint8_t> data) {
    MacWpBuilder b;
    b.Fixed(code, data);
    return b.body();
  };
  // Each pair becomes one C3 function: the attribute number, then the flags, with 1 for on and 0
  // or 0x80 for off.
  const auto attrs = [](std::initializer_list<std::pair<uint8_t, uint8_t>> list) {
    MacWpBuilder b;
    for (const auto& [n, f] : list) b.Fixed(0xC3, {n, f});
    return b.body();
  };
  // In C0 a first data byte other than 0 is the character itself, and the 7 and 200 after it are
  // ignored; with 0 the other two bytes choose an extended character, which may have no
  // counterpart and then sends nothing. Repeated on or off codes for bold send one call each way,
  // while a size attribute sends the height again even if it stays 14. Large, switched off with
  // flags 0, leaves 28 in force; 0x80 is needed to get back to 24.
  const Case cases[] = {
      {"C0 with a character", fixed(0xC0, {0x41, 7, 200}), {"SOEMITCHAR character=0x0041 'A'"}},
      {"C0 mapped", fixed(0xC0, {0, 19, 4}), {"SOEMITCHAR character=0x00A2"}},
      {"C0 past the set", fixed(0xC0, {0, 9, 3}), {}},
      {"C0 set without map", fixed(0xC0, {0, 1, 2}), {}},
      {"bold twice, off twice", attrs({{0, 1}, {0, 1}, {0, 0}, {0, 0}}),
       {"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF"}},
      {"off without on", attrs({{1, 0}}), {}},
      {"unknown numbers", attrs({{5, 1}, {8, 1}, {19, 1}}), {}},
      {"large over fine", attrs({{17, 1}, {15, 1}}),
       {"SOSETFONTHEIGHT halfPoints=14", "SOSETFONTHEIGHT halfPoints=14"}},
      {"large off with flags 0 keeps it", attrs({{15, 1}, {15, 0}}),
       {"SOSETFONTHEIGHT halfPoints=28", "SOSETFONTHEIGHT halfPoints=28"}},
      {"large off with bit 7", attrs({{15, 1}, {15, 0x80}}),
       {"SOSETFONTHEIGHT halfPoints=28", "SOSETFONTHEIGHT halfPoints=24"}},
      {"hard hyphen, dash, soft hyphen, hard space, page number", {0x2D, 0x96, 0x97, 0xA0, 0xA1, 0x05},
       {"SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_TEXT", "SOEMITCHAR character=0x002D '-'",
        "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
        "SOEMITSPECIAL code=SO_SPECIAL_PAGENUMBER class=SO_CLASS_TEXT"}},
  };
  for (const Case& c : cases) {
    // A fresh builder for each case keeps attributes and heights of one case out of the next.
    MacWpBuilder b;
    b.Raw(c.area);
    EXPECT_EQ(BodyOf(b), c.body) << c.what;
  }
}

TEST(MacWpFormat, SizeAttributesRewrittenByTheDocument) {
  // Bit 0: fine is given in points (denominator 0), 9 points.
  MacWpBuilder b;
  Bytes sizes(11, 0);
  sizes.push_back(0x01);
  // Five words follow the flags. The first belongs to fine: with bit 0 set its 9 is a size in
  // points and comes out as 18 half points, whatever the font height is.
  for (uint32_t w : {9u, 80u, 120u, 150u, 200u}) MacWpBuilder::PutWordBE(sizes, w);
  b.Variable(0xD1, 0x04, sizes).Text("a").Paragraph().Attr(17, true).Text("fine").Paragraph().Text("b");
  EXPECT_TRUE(Contains(BodyOf(b), "SOSETFONTHEIGHT halfPoints=18"));
  // The table travels with the place: a read after a return to after D1 04
  // gives the same heights.
  for (int steps : {1, 2}) {
    // Stop 1 lies before the fine attribute, so the table must still be there when the attribute
    // is read. Stop 2 lies after it, with fine still on and just "b" to come, so there the 18 can
    // come from nowhere but the format sent at the start of the read.
    const Return r = ReadAfterReturn(b.Build(), steps);
    ASSERT_TRUE(r.reached);
    EXPECT_EQ(r.again, r.straight) << steps;
    EXPECT_TRUE(Contains(r.again, "SOSETFONTHEIGHT halfPoints=18")) << steps;
  }
}

TEST(MacWpFormat, AReturnSelectsTheFontInForceThere) {
  MacWpBuilder b;
  b.Text("one").Paragraph();
  b.Variable(0xD1, 0x01, FontData(3, "Geneva")).Attr(0, true).Text("two").Paragraph();
  b.Variable(0xD1, 0x01, FontData(7, "")).Text("three").Paragraph();
  const Return before = ReadAfterReturn(b.Build(), 1);
  EXPECT_EQ(before.again, before.straight);
  // Guards the index below, since a short trace would otherwise be read past its end.
  ASSERT_GT(before.again.size(), 9u);
  // The straight read has gone on over both font changes before the return, so number 0 proves
  // that the font goes back with the place. In a first read this call has index 8; after a return
  // it has index 7.
  EXPECT_EQ(before.again[7], "SOSELECTFONT number=0");
  // The second stop follows "two": Geneva and bold are in force there, and font 7, read later in
  // the straight read, must not show.
  const Return after = ReadAfterReturn(b.Build(), 2);
  EXPECT_EQ(after.again, after.straight);
  EXPECT_TRUE(Contains(after.again, "SOSELECTFONTBYNAME family=0 face=\"Geneva\"")) << after.again[9];
  EXPECT_TRUE(Contains(after.again, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"));
}

TEST(MacWpFormat, MarginsAndIndents) {
  MacWpBuilder b;
  b.Variable(0xD0, 0x01, MarginData(1800, 720)).Text("x").Paragraph();
  b.Text("y").Code(0x84).Text("z").Paragraph();
  const Lines body = BodyOf(b);
  // The left margin stays at 1440 and the rest goes into the indent: 1800 - 1440 = 360. The right
  // one is 12240 - 720 = 11520. Code 84 within a line adds 720 to the left indent, 360 to 1080,
  // and leaves firstLine, which is not relative to left, at 360. The paragraph end takes the
  // indent back.
  const Lines expected = {
      "SOSETMARGINS left=1440 right=11520",
      "SOSETPARAINDENTS left=360 right=0 firstLine=360",
      "SOEMITCHAR character=0x0078 'x'",
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOEMITCHAR character=0x0079 'y'",
      "SOSETPARAINDENTS left=1080 right=0 firstLine=360",
      "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_GENERATED",
      "SOEMITCHAR character=0x007A 'z'",
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOSETPARAINDENTS left=360 right=0 firstLine=360",
  };
  EXPECT_EQ(body, expected);
  // An indent at the start of a line moves the first line with it.
  MacWpBuilder c;
  // 84 adds 720 on the left, 85 adds 720 on both sides, and 83 takes 720 off the first line alone.
  c.Code(0x84).Code(0x85).Code(0x83).Text("w");
  EXPECT_EQ(Only(BodyOf(c), {"SOSETPARAINDENTS"}),
            (Lines{"SOSETPARAINDENTS left=720 right=0 firstLine=720",
                   "SOSETPARAINDENTS left=1440 right=720 firstLine=1440",
                   "SOSETPARAINDENTS left=1440 right=720 firstLine=720"}));
}

TEST(MacWpFormat, TabStops) {
  // More than 40 stops: 40; a repeat before any stop is ignored.
  MacWpBuilder b;
  Bytes tabs{0xFF, 0x00, 0xFE};
  MacWpBuilder::PutTwips(tabs, 100);
  // Positions start at 1440 and are sent less 1440, so the first stop comes out at 0. That value
  // also shows that the early repeat entry left no stop behind.
  for (int i = 0; i < 45; ++i) {
    tabs.push_back(0x01);
    MacWpBuilder::PutTwips(tabs, 1440 + 100 * i);
  }
  tabs.push_back(0xFF);
  b.Variable(0xD0, 0x04, tabs);
  const Lines body = BodyOf(b);
  EXPECT_EQ(Only(body, {"SODEFINETABSTOP"}).size(), 40u);
  EXPECT_EQ(Only(body, {"SODEFINETABSTOP"}).front(),
            "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x0020 ' ' position=0}");
  // A repeat entry copies the last stop on; decimal stops take the
  // decimal character.
  MacWpBuilder r;
  // Kind 0x23 gives a decimal stop with a dot leader. 2880 - 1440 = 1440 is the first position;
  // the repeat entry then adds copies 720 apart, at 2160 and 2880.
  Bytes rep{0xFF, 0x00, 0x23};
  MacWpBuilder::PutTwips(rep, 2880);
  rep.push_back(0xFE);
  MacWpBuilder::PutTwips(rep, 720);
  rep.push_back(0xFF);
  r.Variable(0xD0, 0x04, rep);
  EXPECT_EQ(Only(BodyOf(r), {"SODEFINETABSTOP"}),
            (Lines{"SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=1440}",
                   "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=2160}",
                   "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' position=2880}"}));
}

TEST(MacWpFormat, TabsFromTheMarginKeepTheirPlacesAfterAReturn) {
  MacWpBuilder b;
  b.Variable(0xD0, 0x01, MarginData(2160, 1440));
  // Flag 1 measures stops from the left margin: 2160 + 720 = 2880, sent as 2880 - 1440 = 1440.
  b.Variable(0xD0, 0x04, TabData(0x01, {{0, 720}}));
  b.Text("one").Paragraph().Text("two").Paragraph().Text("three");
  const Lines stops = Only(BodyOf(b), {"SODEFINETABSTOP"});
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=1440}");
  // The return must give 1440 again; adding the margin a second time to a stop already converted
  // would move it.
  const Return r = ReadAfterReturn(b.Build(), 1);
  EXPECT_EQ(r.again, r.straight);
  EXPECT_TRUE(Contains(r.again, stops[0]));
}

TEST(MacWpFormat, SpacingAlignmentAndParagraphEnds) {
  MacWpBuilder b;
  b.Variable(0xD0, 0x00, Concat({Twips(0), Twips(300)}));
  b.Variable(0xD0, 0x02, Concat({Twips(0), Twips(40)}));
  b.Variable(0xD0, 0x06, {0, 3});
  b.Fixed(0xC1, {1, 0, 0, 0, 0, 0}).Text("c").Break(0x0A).Text("d");
  // The line height 300 is doubled to 600 by the spacing value 40. C1 centers one line: after the
  // paragraph break the justified alignment set by D0 06 is sent again, before the "d".
  const Lines expected = {
      "SOSETPARASPACING rule=SO_SPACING_EXACT line=300 before=0 after=0",
      "SOSETPARASPACING rule=SO_SPACING_EXACT line=600 before=0 after=0",
      "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY",
      "SOSETPARAALIGN align=SO_ALIGN_CENTER",
      "SOEMITCHAR character=0x0063 'c'",
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY",
      "SOEMITCHAR character=0x0064 'd'",
  };
  EXPECT_EQ(BodyOf(b), expected);
}

TEST(MacWpFormat, ReturnsToEveryPlaceGiveTheStraightRead) {
  for (const Fixture& f : Fixtures()) {
    for (int steps = 1;; ++steps) {
      const Return r = ReadAfterReturn(f.bytes, steps);
      // A read that ends before the wanted number of stops reports reached as false, which ends
      // the loop for this fixture once its stops are used up.
      if (!r.reached) break;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

TEST(MacWpDamage, EndsAndBrokenFunctions) {
  struct Case {
    const char* what;
    Bytes area;
    std::string last;
  };
  // A first data byte of 0 in CD begins the hidden stretch and nothing ends it here. Running out
  // of data inside it is a normal end, not an error.
  const Bytes hidden = {0xCD, 0, 0, 0, 0, 0, 0, 0, 0xCD, 'h', 'i'};
  const Bytes badFixed = {0xC3, 0, 1, 0xC4};
  // The length is the big-endian word after the two code bytes, here 3.
  const Bytes shortL = {0xD0, 0x00, 0x00, 0x03, 0, 0, 0, 0};
  Bytes badClose = MacWpBuilder::VariableBytes(0xD0, 0x06, {0, 1});
  // A variable function ends with its own code again, so D1 in place of D0 breaks the frame.
  badClose.back() = 0xD1;
  // The length announces 0x20, that is 32 bytes, but two follow it.
  const Bytes cut = {0xD0, 0x06, 0x00, 0x20, 1, 2};
  const Case cases[] = {
      {"inside a hidden stretch", hidden, kEof},
      {"a fixed function not closed", badFixed, "SOREPORTERROR error=SO_ERROR_BADDATA"},
      {"a length below 4", shortL, "SOREPORTERROR error=SO_ERROR_BADDATA"},
      {"a closing code of another function", badClose, "SOREPORTERROR error=SO_ERROR_BADDATA"},
      {"a function cut short", cut, "SOREPORTERROR error=SO_ERROR_BADDATA"},
  };
  for (const Case& c : cases) {
    MacWpBuilder b;
    b.Text("ok").Raw(c.area);
    const auto r = Trace(b.Build());
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), c.last) << c.what;
    if (c.last != kEof) {
      EXPECT_EQ(r.end, StepResult::Failed) << c.what;
    }
    // Just the hidden case contains an h, so for the others this check holds by itself.
    EXPECT_FALSE(Contains(r.lines, "SOEMITCHAR character=0x0068 'h'")) << c.what;
  }
}

TEST(MacWpFixtures, StoredFilesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::string(MACWP_FIXTURES_DIR) + "/" + f.name, std::ios::binary);
    ASSERT_TRUE(in) << f.name;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.name << ": run fltmacwordperfect2_fixtures";
  }
}

}  // namespace
}  // namespace macwptest
