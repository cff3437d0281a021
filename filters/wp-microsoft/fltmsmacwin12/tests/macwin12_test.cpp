// Word for Windows 1 and 2 and Word for Macintosh 4 and 5: opening, fonts,
// summary, pieces, run pages, the bytes of the text and damaged documents.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "builder.hpp"

namespace mw12test {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

// Builds the description most tests here start from. The file id picks the paragraph end, "\r\n"
// for the three Windows ids and "\r" for the rest, so the first piece is 17 bytes in a Windows
// document and 16 in a Macintosh one. Callers change single fields of the result before passing it
// to Build.
DocSpec TwoParagraphs(uint16_t fileId, bool pieces = true) {
  DocSpec spec;
  spec.fileId = fileId;
  const bool windows = fileId == kWin1 || fileId == kWin2 || fileId == kWin2b;
  const std::string end = windows ? "\r\n" : "\r";
  spec.pieces = {"First paragraph" + end, "Second one" + end};
  spec.inPieces = pieces;
  // The second value comes back in the trace beside SO_FAMILY_NAMEFLAG: 0x12 as 18 and 0x22 as 34.
  // The first value, 3 for Helv, does not survive in a Windows 2 document, where fonts are
  // numbered by position and Helv becomes 1.
  spec.fonts = {{0, 0x12, "Tms Rmn"}, {3, 0x22, "Helv"}};
  return spec;
}

TEST(MacWin12Info, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWIN12_PLUGIN, &error);
  // An assertion and not an expectation, because info() below goes through the loaded plugin.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 19);
  EXPECT_EQ(info.privateDataSize, 4394);
  EXPECT_EQ(info.value3, 74);
  // The vector comparison fixes the order of the ids as well as their values.
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1030, 1073, 1054, 1065, 1096}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "13:03:25");
  EXPECT_EQ(info.sectionDataSize, 0);
}

TEST(MacWin12Read, WindowsTwoPiecesWithSummaryAndFonts) {
  DocSpec spec = TwoParagraphs(kWin2);
  // The place in the list decides the kind of property: the first string is the title and the
  // fifth the author. The three empty strings between them must give no property at all, which the
  // outline below checks.
  spec.summary = {"The title", "", "", "", "An author"};
  const auto r = Read(Build(spec), kWin2);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(r.openInfo.charSet, 3);
  EXPECT_STREQ(r.openInfo.typeName, "Word for Windows 2.0");
  std::vector<std::string> expected = {
      "SOSETSECTIONTYPE type=SO_SECTION_TEXT",
      "SOBEGINFONTTABLE",
      "SODEFINEFONT number=0 family=SO_FAMILY_NAMEFLAG|18 face=\"Tms Rmn\"",
      "SODEFINEFONT number=1 family=SO_FAMILY_NAMEFLAG|34 face=\"Helv\"",
      "SOENDFONTTABLE",
      "SOBEGINDOCPROPERTY one=1 zero=0 flag=0 property={kind=SO_DOCPROP_TITLE zero=0}",
  };
  // The title is sent as ordinary characters between the begin and end of its property. The cast
  // to unsigned char keeps a byte above 0x7F from being widened to a negative number when it is
  // printed as four hex digits.
  for (char c : std::string("The title")) {
    char line[64];
    std::snprintf(line, sizeof line, "SOEMITCHAR character=0x%04X '%c'", static_cast<unsigned char>(c), c);
    expected.push_back(line);
  }
  // Stops the test if the trace is shorter than the expected start, since the iterator range below
  // would otherwise run past its end.
  ASSERT_GE(r.lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(r.lines.begin(), r.lines.begin() + static_cast<long>(expected.size())),
            expected);
  // Leaves out the character lines, so that the order of properties, paragraph format and breaks
  // can be compared as a whole.
  const auto outline = Only(r.lines, {"SOBEGINDOCPROPERTY", "SOENDDOCPROPERTY", "SOSETMARGINS",
                                      "SOSETPARAINDENTS", "SOSETPARASPACING", "SOSETPARAALIGN",
                                      "SOBEGINTABSTOPS", "SOENDTABSTOPS", "SOSETFONTHEIGHT",
                                      "SOSELECTFONT", "SOBREAK"});
  // The two paragraphs give one paragraph break, since the mark of the second becomes the end of
  // file. The second paragraph has the same format as the first and sends none of it again.
  const std::vector<std::string> order = {
      "SOBEGINDOCPROPERTY one=1 zero=0 flag=0 property={kind=SO_DOCPROP_TITLE zero=0}",
      "SOENDDOCPROPERTY one=1 zero=0 flag=-1",
      "SOBEGINDOCPROPERTY one=1 zero=0 flag=0 property={kind=SO_DOCPROP_AUTHOR zero=0}",
      "SOENDDOCPROPERTY one=1 zero=0 flag=-1",
      "SOSETMARGINS left=1440 right=11000",
      // A read's first paragraph sends its whole format.
      "SOSETPARAINDENTS left=0 right=0 firstLine=0",
      "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0",
      "SOSETPARAALIGN align=SO_ALIGN_LEFT",
      "SOBEGINTABSTOPS",
      "SOENDTABSTOPS",
      "SOSETFONTHEIGHT halfPoints=20",
      "SOSELECTFONT number=0",
      "SOBREAK code=SO_BREAK_PARAGRAPH info=0",
      "SOBREAK code=SO_BREAK_EOF info=0",
  };
  EXPECT_EQ(outline, order);
  // The title and author also went out as characters, yet they must not appear here: PlainText
  // gives the body text alone.
  EXPECT_EQ(PlainText(r.lines), "First paragraph\nSecond one");
}

TEST(MacWin12Read, SameTextInEveryVariantAndLayout) {
  for (uint16_t id : {kWin1, kWin2, kMac4, kMac5}) {
    for (bool pieces : {false, true}) {
      for (bool header : {false, true}) {
        // The header applies to Macintosh documents only, so the Windows ids run without it.
        if (header && (id == kWin1 || id == kWin2)) continue;
        DocSpec spec = TwoParagraphs(id, pieces);
        spec.macHeader = header;
        // Text stored after the main text. It must not reach the output, so the read has to stop
        // at the end of the main text and not at the end of the stored characters.
        spec.trailing = "not main text\r";
        SCOPED_TRACE(std::to_string(id) + (pieces ? " pieces" : " one piece") + (header ? " header" : ""));
        const auto r = Read(Build(spec), id);
        // A failure here leaves the whole test, not just this round, so the combinations after it
        // are not tried.
        ASSERT_TRUE(r.opened) << r.openResult;
        EXPECT_EQ(r.end, StepResult::Ended);
        EXPECT_TRUE(r.faults.empty());
        EXPECT_EQ(PlainText(r.lines), "First paragraph\nSecond one");
        const bool windows = id == kWin1 || id == kWin2;
        // The character set follows the family of the format: 3 for both Windows variants and 2
        // for both Macintosh ones, with or without a header.
        EXPECT_EQ(r.openInfo.charSet, windows ? 3 : 2);
      }
    }
  }
}

TEST(MacWin12Read, MacintoshFontsKeepTheirNumbersAndSummaryOrder) {
  DocSpec spec = TwoParagraphs(kMac5);
  // The numbers are deliberately neither ascending nor starting at zero: 20 and 2 must come out
  // unchanged and in this order. The second name has 30 characters and is cut to its first 20, "A
  // font name longer t".
  spec.fonts = {{20, 0, "Times"}, {2, 0, "A font name longer than twenty"}};
  // Title, subject, author, one skipped, keywords, last editor.
  spec.summary = {"T", "S", "A", "skipped", "K", "L"};
  const auto r = Read(Build(spec), kMac5);
  const auto fonts = Only(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], "SODEFINEFONT number=20 family=SO_FAMILY_ANY face=\"Times\"");
  EXPECT_EQ(fonts[1], "SODEFINEFONT number=2 family=SO_FAMILY_ANY face=\"A font name longer t\"");
  const auto props = Only(r.lines, {"SOBEGINDOCPROPERTY"});
  // Six strings give five properties because the fourth is passed over. The count has to hold
  // before the loop indexes props.
  ASSERT_EQ(props.size(), 5u);
  const char* kinds[] = {"TITLE", "SUBJECT", "AUTHOR", "KEYWORDS", "LASTEDITOR"};
  for (size_t i = 0; i < 5; ++i) EXPECT_NE(props[i].find(kinds[i]), std::string::npos) << props[i];
  // Mac Word 4 has no summary.
  spec.fileId = kMac4;
  EXPECT_TRUE(Only(Read(Build(spec), kMac4).lines, {"SOBEGINDOCPROPERTY"}).empty());
}

TEST(MacWin12Read, WindowsOneDeclaresTheFixedFontsAnd1096IsRowFour) {
  DocSpec spec = TwoParagraphs(kWin1);
  // With no fonts of its own, the document shows just the three that are declared for Windows 1 in
  // any case.
  spec.fonts.clear();
  const auto r = Read(Build(spec), kWin1);
  const std::vector<std::string> fonts = {
      "SODEFINEFONT number=0 family=SO_FAMILY_ROMAN face=\"Tms Rmn\"",
      "SODEFINEFONT number=1 family=SO_FAMILY_SYMBOL face=\"Symbol\"",
      "SODEFINEFONT number=2 family=SO_FAMILY_SWISS face=\"Helv\""};
  EXPECT_EQ(Only(r.lines, {"SODEFINEFONT"}), fonts);
  // The document calls its font 0, but numbers 0 to 2 are taken by the fixed fonts, so it is
  // declared as number 3, after them.
  spec.fonts = {{0, 0x22, "Own"}};
  EXPECT_EQ(Only(Read(Build(spec), kWin1).lines, {"SODEFINEFONT"}).back(),
            "SODEFINEFONT number=3 family=SO_FAMILY_NAMEFLAG|34 face=\"Own\"");

  // The same bytes are read under both ids, so a difference in the traces could come only from how
  // the id is handled.
  const Bytes win2 = Build(TwoParagraphs(kWin2));
  const auto a = Read(win2, kWin2);
  const auto b = Read(win2, kWin2b);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_STREQ(b.openInfo.typeName, "Word for Windows 2.0");
}

TEST(MacWin12Open, Refusals) {
  DocSpec spec = TwoParagraphs(kWin2);
  spec.encrypted = true;
  // The result tells the reasons for a refusal apart: -4 for an encrypted document, -2 for a
  // missing style sheet or a bad modifier list, -1 for an id the plugin does not know.
  EXPECT_EQ(Read(Build(spec), kWin2).openResult, -4);
  spec = TwoParagraphs(kWin2);
  spec.noStyleSheet = true;
  EXPECT_EQ(Read(Build(spec), kWin2).openResult, -2);
  for (uint16_t id : {kWin2, kMac5}) {
    spec = TwoParagraphs(id);
    spec.modifierLists = 2;
    Layout layout;
    Bytes doc = Build(spec, &layout);
    // Proves that the document opens before the byte is changed, so the refusal below is due to
    // that byte alone.
    EXPECT_TRUE(Read(doc, id).opened);
    doc[layout.base + layout.pieceArea + 5] = 3;  // the second list's type byte
    EXPECT_EQ(Read(doc, id).openResult, -2);
  }
  // The document itself is good. 1001 is not among the ids the plugin lists, and that is the only
  // cause of the refusal.
  EXPECT_EQ(Read(Build(TwoParagraphs(kWin2)), 1001).openResult, -1);
}

TEST(MacWin12Read, ManyPiecesAndBinEntriesLoseNothing) {
  for (uint16_t id : {kWin2, kMac5}) {
    DocSpec spec;
    spec.fileId = id;
    spec.inPieces = true;
    spec.pieces.clear();
    std::string expected;
    const char* end = id == kWin2 ? "\r\n" : "\r";
    for (int i = 0; i < 75; ++i) {
      // Three pieces make a paragraph: "piece 0 ", "piece 1 " and then "piece 2" with the
      // paragraph end. Most piece boundaries therefore fall inside a paragraph, where a lost or
      // repeated piece would show in the text.
      const std::string words = "piece " + std::to_string(i) + (i % 3 == 2 ? end : " ");
      spec.pieces.push_back(words);
      expected += words;
    }
    spec.modifierLists = 40;  // more lists than the index has room for
    spec.charPageEvery = 7;   // about 100 bin entries
    // Differs from the character setting so that the two kinds of page change at different places.
    // The Windows text has 690 bytes, which gives about 63 paragraph entries against 99 character
    // entries.
    spec.paraPageEvery = 11;
    SCOPED_TRACE(id);
    // Where the host breaks the read must not change the text, so both policies are held to the
    // same expected string.
    for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
      const auto r = Read(Build(spec), id, policy);
      ASSERT_TRUE(r.opened) << r.openResult;
      EXPECT_EQ(r.end, StepResult::Ended);
      std::string want;
      // Turns the stored text into the form PlainText gives: "\r" becomes one newline and "\n" is
      // dropped, so both kinds of paragraph end come out alike.
      for (char c : expected) {
        if (c == '\r') {
          want += '\n';
        } else if (c != '\n') {
          want += c;
        }
      }
      // Piece 74 closes a paragraph, as 74 % 3 is 2, so the character taken off is a newline and
      // not part of a word.
      want.pop_back();  // the last paragraph mark ends the text
      EXPECT_EQ(PlainText(r.lines), want);
    }
  }
}

// A memory document that notes the reads of 128 bytes or less.
class CountingFile final : public sf::host::HostFileBase {
 public:
  explicit CountingFile(Bytes bytes) : bytes_(std::move(bytes)) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    // Notes the count asked for, not the count delivered, and does so before the read. Repeated
    // reads are noted each time, in the order they come.
    if (count <= 128) small.push_back({offset, count});
    // The test for an offset at or past the end comes first because the subtraction is unsigned
    // and would wrap round to a huge count. For a document of 100 bytes, a read of 50 at offset 80
    // gives 20.
    const size_t n = offset >= bytes_.size() ? 0 : std::min(count, bytes_.size() - offset);
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    *got = n;
    // A short read still counts as a success; the caller learns of it from the count in got.
    return true;
  }
  uint64_t Size() const override { return bytes_.size(); }
  std::vector<std::pair<uint64_t, size_t>> small;

 private:
  Bytes bytes_;
};

TEST(MacWin12Read, AdjacentPiecesComeInOneRead) {
  DocSpec spec = TwoParagraphs(kWin2);
  // Puts the two pieces next to each other in the file, which is what lets a single read cover
  // both.
  spec.adjacent = true;
  Layout layout;
  // The test goes to TraceDocument directly, since it needs its own file object to look at the
  // reads afterwards.
  CountingFile file(Build(spec, &layout));
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWIN12_PLUGIN, &error);
  ASSERT_TRUE(plugin);
  const auto r = sf::host::TraceDocument(plugin, file, kWin2);
  EXPECT_EQ(PlainText(r.lines), "First paragraph\nSecond one");
  std::vector<std::pair<uint64_t, size_t>> text;
  for (const auto& read : file.small) {
    // Keeps the reads that start within the text, from its first byte up to but not including the
    // first character page. Small reads of other structures are noted too and have to be left out.
    if (read.first >= layout.textStart && read.first < layout.firstCharPage) text.push_back(read);
  }
  // The pieces have 17 and 12 bytes, so one read of 29 is expected. The texts must stay within 128
  // bytes together, or the read would not be noted and the list would be empty.
  const std::vector<std::pair<uint64_t, size_t>> one = {
      {layout.textStart, spec.pieces[0].size() + spec.pieces[1].size()}};
  EXPECT_EQ(text, one);
}

// A host that delivers less of the text than the document holds: the text
// ends where the delivery does.
class ShortTextFile final : public sf::host::HostFileBase {
 public:
  ShortTextFile(Bytes bytes, uint64_t cut) : bytes_(std::move(bytes)), cut_(cut) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    size_t n = offset >= bytes_.size() ? 0 : std::min(count, bytes_.size() - offset);
    // Only reads of 128 bytes or less are cut; larger ones are delivered in full. A read that
    // crosses the cut is shortened to it, and a small read that starts at or after the cut gives
    // nothing, which also keeps the unsigned subtraction from wrapping. The cut is an offset in
    // the file, not in the text.
    if (count <= 128 && offset + n > cut_) n = offset >= cut_ ? 0 : cut_ - offset;
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    *got = n;
    return true;
  }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  Bytes bytes_;
  uint64_t cut_;
};

TEST(MacWin12Read, ShortTextReadEndsTheText) {
  DocSpec spec = TwoParagraphs(kWin2, false);
  Layout layout;
  const Bytes doc = Build(spec, &layout);
  // Twenty bytes of text are delivered: the 17 of "First paragraph\r\n" and three more, "Sec".
  ShortTextFile file(doc, layout.textStart + 20);
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWIN12_PLUGIN, &error);
  ASSERT_TRUE(plugin);
  const auto r = sf::host::TraceDocument(plugin, file, kWin2);
  // Running out of text counts as a normal end, even though the last paragraph mark was not seen.
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(PlainText(r.lines), "First paragraph\nSec");
}

TEST(MacWin12Read, BytesThatNeedNoSpecialBit) {
  struct Case {
    uint8_t byte;
    bool windows;
    const char* expected;  // a fragment of the one line the byte gives; null: nothing
  };
  // Several bytes depend on the platform. 13 is a paragraph break on the Macintosh but gives
  // nothing by itself on Windows, and the hard space is 160 on Windows but 202 on the Macintosh,
  // where each is a plain character on the other.
  const Case cases[] = {
      {9, true, "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT"},
      {9, false, "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT"},
      {11, true, "SO_SPECIAL_LINEBREAK"},
      {11, false, "SO_SPECIAL_LINEBREAK"},
      {12, true, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"},
      {12, false, "SO_SPECIAL_PAGEBREAK"},
      {13, true, nullptr},
      {13, false, "SO_BREAK_PARAGRAPH"},
      {5, true, nullptr},
      {6, false, nullptr},
      {14, true, nullptr},
      {30, true, "SO_SPECIAL_HARDHYPHEN"},
      {31, false, "SO_SPECIAL_SOFTHYPHEN"},
      {160, true, "SO_SPECIAL_HARDSPACE"},
      {160, false, "SOEMITCHAR character=0x00A0"},
      {202, false, "SO_SPECIAL_HARDSPACE"},
      {202, true, "SOEMITCHAR character=0x00CA"},
      {255, true, "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT"},
      {255, false, "SOEMITCLASSCHAR character=0x00FF"},
      {0, true, "SOEMITCHAR character=0x0000"},
      {200, false, "SOEMITCHAR character=0x00C8"},
      {7, true, nullptr},
      {1, false, nullptr},
      {19, true, nullptr},
  };
  for (const Case& c : cases) {
    const uint16_t id = c.windows ? kWin2 : kMac5;
    DocSpec spec;
    spec.fileId = id;
    // Adding the byte as a char keeps a zero byte in the string, where a C string would end at it.
    // The text has no paragraph mark, so the only lines besides that of the byte are those of "a",
    // "b" and the end.
    spec.pieces = {std::string("a") + static_cast<char>(c.byte) + "b"};
    const auto r = Read(Build(spec), id);
    SCOPED_TRACE(std::to_string(c.byte) + (c.windows ? " Windows" : " Macintosh"));
    auto lines = Only(r.lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK"});
    // The lines of "a", "b" and the end must be there, or the range cut out below would be
    // invalid.
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines.front(), "SOEMITCHAR character=0x0061 'a'");
    ASSERT_EQ(lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
    // Drops "a" at the front and "b" and the end of file at the back, leaving what the tested byte
    // gave. For byte 9 the four lines come down to one.
    lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 2);
    if (c.expected == nullptr) {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
    }
  }
}


TEST(MacWin12Read, LastParagraphMarkEndsTheText) {
  DocSpec spec;
  spec.pieces = {"one\r\ntwo\r\n"};
  const auto r = Read(Build(spec), kWin2);
  // The mark after "one" gives a paragraph break; the one after "two" gives no break of its own,
  // only the end of file.
  EXPECT_EQ(Only(r.lines, {"SOBREAK"}),
            (std::vector<std::string>{"SOBREAK code=SO_BREAK_PARAGRAPH info=0",
                                      "SOBREAK code=SO_BREAK_EOF info=0"}));
}

// Damaged documents: each opens or is refused, and a read ends cleanly.
TEST(MacWin12Damage, EndsCleanly) {
  struct Damage {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each gets the
    // specification and layout beside the bytes, since the place to change differs from one
    // document to the next.
    void (*apply)(Bytes&, const DocSpec&, const Layout&);
  };
  const Damage damages[] = {
      {"run count 255", [](Bytes& b, const DocSpec&, const Layout& l) { b[l.base + l.firstCharPage + 511] = 255; }},
      {"property offset at the page end",
       [](Bytes& b, const DocSpec&, const Layout& l) { b[l.base + l.firstCharPage + 8] = 255; }},
      {"falling piece starts",
       [](Bytes& b, const DocSpec& s, const Layout& l) { Put32At(b, s, l, l.pieceTable + 4, 0x7FFFFFF0); }},
      {"text start beyond the end",
       [](Bytes& b, const DocSpec& s, const Layout& l) { Put32At(b, s, l, l.textStartAt, 0x7FFFFF00); }},
      {"bin table of length 2",
       [](Bytes& b, const DocSpec& s, const Layout& l) { Put16At(b, s, l, l.charBinLenAt, 2); }},
      {"font table of length 1",
       [](Bytes& b, const DocSpec& s, const Layout& l) { Put16At(b, s, l, l.fontLenAt, 1); }},
      {"summary length byte at the end of the data",
       [](Bytes& b, const DocSpec&, const Layout& l) {
         // Cuts the document three bytes into the summary, then makes the last byte a length of
         // 200 with none of those bytes behind it.
         b.resize(l.base + l.summary + 3);
         b.back() = 200;
       }},
  };
  for (uint16_t id : {kWin2, kWin1, kMac5}) {
    for (bool pieces : {false, true}) {
      for (const Damage& damage : damages) {
        // A new document is built for each kind of damage, so the effects do not add up. Three
        // ids, two layouts, seven kinds of damage and two policies make 84 reads.
        DocSpec spec = TwoParagraphs(id, pieces);
        spec.summary = {"a", "b", "c", "d", "e"};
        Layout layout;
        Bytes doc = Build(spec, &layout);
        damage.apply(doc, spec, layout);
        SCOPED_TRACE(std::string(damage.what) + " in " + std::to_string(id) + (pieces ? " pieces" : ""));
        for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
          const auto r = Read(doc, id, policy);
          // A refusal is an accepted outcome. Only a document that does open must be read to its
          // end without faults.
          if (!r.opened) continue;
          EXPECT_EQ(r.end, StepResult::Ended) << r.message;
          EXPECT_TRUE(r.faults.empty());
        }
      }
    }
  }
}

// The fixtures the conformance checks read, written anew when
// MACWIN12_WRITE_FIXTURES names a folder.
std::vector<std::pair<std::string, Bytes>> Fixtures() {
  // Each name is also the file name used by both tests below. The bytes must come out the same in
  // every run, because they are compared with stored files.
  std::vector<std::pair<std::string, Bytes>> out;
  {
    DocSpec spec = TwoParagraphs(kWin2);
    spec.summary = {"The title", "", "", "", "An author"};
    out.push_back({"win2-pieces.doc", Build(spec)});
  }
  {
    DocSpec spec;
    spec.fileId = kWin2;
    spec.inPieces = true;
    spec.pieces.clear();
    for (int i = 0; i < 40; ++i) {
      // Four pieces make a paragraph, so the 40 pieces give ten. The others end in a comma, a tab,
      // byte 30 and a space, which puts special characters next to piece boundaries.
      spec.pieces.push_back("Piece " + std::to_string(i) + (i % 4 == 3 ? ".\r\n" : ",\t\x1e "));
    }
    spec.modifierLists = 3;
    spec.charPageEvery = 90;
    spec.paraPageEvery = 130;
    out.push_back({"win2-many.doc", Build(spec)});
  }
  {
    DocSpec spec = TwoParagraphs(kWin1, false);
    // The literal is split after \x0c because the "a" of "and" is a hex digit and would be taken
    // into the escape. The two bytes are the line break 11 and the page break 12.
    spec.pieces = {"A Windows 1 paragraph\r\nwith\x0b" "three lines\x0c" "and a page\r\n"};
    spec.summary = {"Title", "", "", "Comment"};
    out.push_back({"win1.doc", Build(spec)});
  }
  {
    DocSpec spec = TwoParagraphs(kMac5);
    spec.summary = {"Mac title", "", "Author"};
    out.push_back({"mac5-pieces.mcw", Build(spec)});
    // The second file goes on with the same specification, so it keeps the fonts and summary of
    // the first and differs in header, layout and text.
    spec.macHeader = true;
    spec.inPieces = false;
    // Byte 0xCA is 202, the Macintosh hard space.
    spec.pieces = {"First paragraph\rSecond one\xca" "with\x09tab\r"};
    out.push_back({"mac5-header.mcw", Build(spec)});
  }
  {
    DocSpec spec = TwoParagraphs(kMac4, false);
    spec.charPageEvery = 9;
    out.push_back({"mac4.mcw", Build(spec)});
  }
  {
    TableDoc t;
    t.rowCodes = Cat({RowDefinition(-108, {2000, 3000}, {{1, 0x4A, 0x4A, 0x4A, 0x4A}, {2, 0x19, 0, 0, 0}}),
                      Code16(146, 1), Code16(153, 300), Code16(148, 108)});
    out.push_back({"win2-table.doc", Build(Table(t))});
    // Only the id and the row codes are replaced; everything else in t carries over from the
    // Windows table.
    t.fileId = kMac5;
    t.rowCodes = RowDefinition(0, {1500, 1500}, {{0, 0x4A, 0, 0, 0}, {0, 0, 0, 0, 0x4A}}, true);
    out.push_back({"mac5-table.mcw", Build(Table(t))});
  }
  {
    // Bytes 0x13, 0x14 and 0x15 open a field, separate its instruction from its result, and close
    // it. The symbol's number 183 is the byte 0xB7 of its result. The second result contains a
    // paragraph end, so that field runs over two paragraphs. The literal is split before "caf"
    // because "c" is a hex digit.
    DocSpec spec = Fields("A symbol \x13SYMBOL 183 \\f \"Wingdings\"\x14\xb7\x15, a field \x13QUOTE caf\xe9\x14"
                          "caf\xe9\r\nover\tlines\x15 end\r\n");
    spec.summary = {"Fields"};
    out.push_back({"win2-fields.doc", Build(spec)});
  }
  {
    // A bold heading style, a hanging paragraph with stops, two sections.
    DocSpec spec = OneParagraph(kWin2, "Heading\r\nItem\tone\r\nItem\ttwo\r\n");
    spec.styles.builtIns = 2;
    spec.styles.styles = {Style{}, Style{}, Style{222, Bytes{0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16}, std::nullopt}};
    // The runs begin at offsets in the text. "Heading\r\n" takes 9 bytes, so the run at 9 covers
    // both item paragraphs.
    spec.paraRuns = {{0, ParaProps(254)},
                     {9, ParaProps(0, Cat({Code16(17, 720), Code16(19, -360), {15, 5, 0, 1}, Le16(1440), {0}}))}};
    // Offsets 9 to 12 are the first "Item"; the empty run at 13 ends its formatting before the
    // tab.
    spec.charRuns = {{0, {}}, {9, {0x01}}, {13, {}}};
    spec.sections = {{9, Cat({Code16(141, 1080), Code16(142, 1080)})}, {27, std::nullopt}};
    spec.defaultTab = 360;
    out.push_back({"win2-formatted.doc", Build(spec)});
  }
  {
    // A metafile with a short header, one with sizes, crops and borders, a
    // linked picture and a kind 99 picture: each after the first names the
    // one before it.
    WinHeader linked{0, 56, 98};
    linked.frame = 2;
    // Where data follows the header, the first number is the sum of both: 8 + 24, 68 + 16 and 40 +
    // 12. The second number is the header's own length, and the data length is passed again after
    // the header. These have to be changed together.
    const std::vector<Bytes> pictures = {
        WinPicture({8 + 24, 8, 8}, 24),
        WinPicture({68 + 16, 68, 8, 2880, 1440, 500, 2000, {100, -50, 200, 150}, 0, {0x0009, 0, 0x0009, 0}}, 16),
        WinPicture(linked, 0, "CHART.BMP"), WinPicture({40 + 12, 40, 99}, 12)};
    out.push_back({"win2-pictures.doc", PictureDocument(kWin2, pictures).bytes});
    out.push_back({"mac5-pictures.mcw",
                   PictureDocument(kMac5, {Mac5Picture({0, 0, 100, 200}, {0, 0, 120, 260}, 16 + 40, 40),
                                           Mac5Picture({0, 0, 10, 10}, {0, 0, 10, 10}, 12, 0)},
                                   true)
                       .bytes});
    out.push_back({"mac4-pictures.mcw", PictureDocument(kMac4, {Bytes(16, 0xAB), Bytes(8, 0xCD)}).bytes});
  }
  return out;
}

TEST(MacWin12Fixtures, Write) {
  const char* dir = std::getenv("MACWIN12_WRITE_FIXTURES");
  // An ordinary test run skips here and writes nothing.
  if (dir == nullptr) GTEST_SKIP() << "MACWIN12_WRITE_FIXTURES not set";
  for (const auto& [name, bytes] : Fixtures()) {
    // Binary mode keeps bytes of value 10 from being changed into line ends on Windows. A file of
    // the same name is replaced.
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// Ties the stored files to the builder: after a change to the builder or to Fixtures that alters
// bytes, they have to be written again with the test above.
TEST(MacWin12Fixtures, StoredFixturesAreCurrent) {
  for (const auto& [name, bytes] : Fixtures()) {
    std::ifstream in(std::filesystem::path(MACWIN12_FIXTURES_DIR) / name, std::ios::binary);
    // The extra parentheses make this a variable; without them it would be read as a function
    // declaration. A file that cannot be opened gives no bytes and so fails the comparison under
    // its name.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name << " differs from what the builder makes";
  }
}

}  // namespace
}  // namespace mw12test
