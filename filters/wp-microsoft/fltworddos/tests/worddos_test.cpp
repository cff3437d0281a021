// Word for DOS and Write: opening, style sheet, fonts, summary, characters,
// tables and pictures.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fixture.hpp"

namespace wdtest {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

Bytes Char(uint8_t b1, uint8_t size = 24, uint8_t b3 = 0) { return Bytes{0, b1, size, b3}; }

int Count(const std::vector<std::string>& lines, const std::string& fragment) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(fragment) != std::string::npos;
  }));
}

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("worddos-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(WordDosInfo, Constants) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 18);
  EXPECT_EQ(info.privateDataSize, 4575);
  EXPECT_EQ(info.value3, 256);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1000, 1047, 1001, 1076}));
  EXPECT_EQ(info.buildDate, "Jan 10 1995");
  EXPECT_EQ(info.buildTime, "08:52:30");
  EXPECT_EQ(info.sectionDataSize, 0);
}

TEST(WordDosOpen, CharacterSetAndTypeName) {
  struct Case {
    uint16_t id;
    uint16_t charSet;
    const char* name;
  };
  const Case cases[] = {{kWord4, CHARSET_PC, "Microsoft Word 4"},
                        {kWrite, CHARSET_ANSI, "Microsoft Windows Write"},
                        {kWord5, CHARSET_PC, "Microsoft Word 5"},
                        {kWord6, CHARSET_PC, "Microsoft Word 6"}};
  for (const Case& c : cases) {
    DocSpec spec;
    spec.fileId = c.id;
    spec.text = "x\n";
    const Result r = Read(BuildDocument(spec), c.id);
    ASSERT_TRUE(r.opened) << c.id;
    EXPECT_EQ(r.info.charSet, c.charSet) << c.id;
    EXPECT_EQ(std::string(r.info.typeName), c.name);
    EXPECT_EQ(r.info.fileClass, FILECLASS_WORDPROCESSOR);
    EXPECT_EQ(r.end, StepResult::Ended);
  }
}

TEST(WordDosOpen, UnlistedIdIsReadAsWord4WithoutCharacterSet) {
  DocSpec spec;
  spec.fileId = kWord4;
  spec.text = "a\x0E\n";
  const Result r = Read(BuildDocument(spec), 1234);
  if (!r.opened && r.openResult == 0) GTEST_SKIP() << "the host does not pass unlisted ids on";
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.info.charSet, CHARSET_ANSI);  // as the host set it
  EXPECT_EQ(std::string(r.info.typeName), "Microsoft Word 4");
  EXPECT_TRUE(Has(r.lines, "SOEMITCHAR character=0x000E"));  // Word 4: no page break
}

TEST(WordDosOpen, PasswordRefusesOnlyWord6) {
  for (uint16_t id : {kWord4, kWord5, kWord6}) {
    DocSpec spec;
    spec.fileId = id;
    spec.text = "secret\n";
    spec.password = true;
    const Result r = Read(BuildDocument(spec), id);
    if (id == kWord6) {
      EXPECT_FALSE(r.opened);
      EXPECT_EQ(r.openResult, SF_OPEN_PASSWORD);
      EXPECT_TRUE(r.lines.empty());
    } else {
      EXPECT_TRUE(r.opened) << id;
      EXPECT_EQ(PlainText(r.lines), "secret\n");
    }
  }
}

TEST(WordDosStyleSheet, FoundBesideTheDocumentInAnyCase) {
  TempDir dir;
  dir.Write("normal.sty", BuildStyleSheet({{30, Char(0x01), std::nullopt}}));
  DocSpec spec;
  spec.text = "plain\n";
  spec.styleName = "C:\\WORD\\NORMAL.STY";
  const Bytes doc = BuildDocument(spec);
  const Result with = Read(doc, kWord5, BreakPolicy::Sections(), dir.path(), (dir.path() / "doc.doc").string());
  EXPECT_TRUE(Has(with.lines, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"));
  EXPECT_EQ(PlainText(with.lines), "plain\n");
  const Result without = Read(doc, kWord5);
  EXPECT_FALSE(Has(without.lines, "SO_ATTR_BOLD"));
}

TEST(WordDosStyleSheet, RunStyleAndParagraphStyle) {
  TempDir dir;
  // Style 5: italic characters, centred paragraphs; style 30: bold.
  dir.Write("my.sty", BuildStyleSheet({{5, Char(0x02), Bytes{0, 1}}, {30, Char(0x01), std::nullopt}}));
  DocSpec spec;
  spec.text = "ab\ncd\n";
  // "a": its own property names style 5 (italic from the style); "b": none,
  // so its paragraph's style.
  spec.chars = {{1, Bytes{static_cast<uint8_t>(5 << 1 | 1)}}, {6, std::nullopt}};
  spec.paras = {{3, Bytes{static_cast<uint8_t>(5 << 1 | 1)}}, {6, std::nullopt}};
  spec.styleName = "MY.STY";
  const Result r = Read(BuildDocument(spec), kWord5, BreakPolicy::Sections(), dir.path());
  const auto attrs = Only(r.lines, {"SOSETCHARATTR", "SOSETPARAALIGN", "SOEMITCHAR"});
  const std::vector<std::string> expected = {
      "SOSETPARAALIGN align=SO_ALIGN_CENTER",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
      "SOEMITCHAR character=0x0061 'a'",
      "SOEMITCHAR character=0x0062 'b'",
      "SOSETPARAALIGN align=SO_ALIGN_LEFT",
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF",
      "SOEMITCHAR character=0x0063 'c'",
      "SOEMITCHAR character=0x0064 'd'",
  };
  EXPECT_EQ(attrs, expected);
}

TEST(WordDosFonts, FixedTableAndSummaryOrder) {
  DocSpec spec;
  spec.text = "x\n";
  spec.summary = {"Title", "Author", "Keys", "Notes"};
  const Result r = Read(BuildDocument(spec), kWord5);
  const auto fonts = Only(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 64u);
  EXPECT_NE(fonts[0].find("\"courier\""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[8].find("SO_FAMILY_SWISS"), std::string::npos) << fonts[8];
  EXPECT_NE(fonts[8].find("\"helvetica\""), std::string::npos);
  EXPECT_NE(fonts[63].find("SO_FAMILY_SYMBOL"), std::string::npos);
  const auto props = Only(r.lines, {"SOBEGINDOCPROPERTY"});
  ASSERT_EQ(props.size(), 4u);
  const char* kinds[] = {"SO_DOCPROP_AUTHOR", "SO_DOCPROP_TITLE", "SO_DOCPROP_KEYWORDS",
                         "SO_DOCPROP_COMMENTS"};
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(props[i].find(kinds[i]), std::string::npos) << props[i];
  // The summary comes once, before the text, whatever the pacing.
  const Result every = Read(BuildDocument(spec), kWord5, BreakPolicy::Every());
  EXPECT_EQ(Only(every.lines, {"SOBEGINDOCPROPERTY"}).size(), 4u);
  EXPECT_EQ(PlainText(r.lines), "AuthorTitleKeysNotesx\n");
}

TEST(WordDosFonts, WriteOwnTableWithPageContinuation) {
  Bytes table = {3, 0};
  auto entry = [&](const std::string& name, uint8_t family) {
    const auto size = static_cast<uint16_t>(name.size() + 2);
    table.push_back(static_cast<uint8_t>(size));
    table.push_back(static_cast<uint8_t>(size >> 8));
    table.push_back(family);
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(0);
  };
  entry("Arial", 0x20);
  table.push_back(0xFF);  // continues on the next page
  table.push_back(0xFF);
  table.resize(128, 0);
  entry("Courier New", 0x30);
  table.push_back(1);  // an entry of size 1: the family alone
  table.push_back(0);
  table.push_back(0x10);
  DocSpec spec;
  spec.fileId = kWrite;
  spec.text = "x\r\n";
  spec.fontFlag = 0;
  spec.fontTable = table;
  spec.summary = {"never"};
  const Result r = Read(BuildDocument(spec), kWrite);
  const auto fonts = Only(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_NE(fonts[0].find("number=0"), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[0].find("\"Arial\""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("number=1"), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[1].find("\"Courier New\""), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[2].find("\"\""), std::string::npos) << fonts[2];
  EXPECT_FALSE(Has(r.lines, "SOBEGINDOCPROPERTY"));
  EXPECT_EQ(PlainText(r.lines), "x\n");
}

TEST(WordDosFonts, Word6FaceNames) {
  Bytes table = {0, 0, 2, 0, 0, 0};
  table.insert(table.end(), {0, 0});
  for (char c : std::string("Times_12")) table.push_back(static_cast<uint8_t>(c));
  table.push_back(0);
  table.insert(table.end(), {5, 0});
  for (char c : std::string("9Pin")) table.push_back(static_cast<uint8_t>(c));
  table.push_back(0xFF);
  DocSpec spec;
  spec.fileId = kWord6;
  spec.text = "x\n";
  spec.fontFlag = 4;
  spec.fontTable = table;
  spec.summary = {"T"};
  const Result r = Read(BuildDocument(spec), kWord6);
  const auto fonts = Only(r.lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_NE(fonts[0].find("\"Times \""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[0].find("SO_FAMILY_ANY"), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("number=5"), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[1].find("\"9Pin\""), std::string::npos) << fonts[1];
  EXPECT_TRUE(Has(r.lines, "SO_DOCPROP_TITLE"));
}

TEST(WordDosText, ControlBytes) {
  struct Case {
    uint16_t id;
    uint8_t byte;
    bool special;
    const char* expected;  // a fragment of the one line the byte gives; null: nothing
  };
  const Case cases[] = {
      {kWord5, 14, false, "SO_SPECIAL_PAGEBREAK"},
      {kWord6, 14, false, "SO_SPECIAL_PAGEBREAK"},
      {kWord4, 14, false, "SOEMITCHAR character=0x000E"},
      {kWrite, 14, false, "SOEMITCHAR character=0x000E"},
      {kWord5, 12, false, "SO_SPECIAL_PAGEBREAK"},
      {kWord5, 9, false, "SO_SPECIAL_TAB"},
      {kWord5, 9, true, "SOEMITCHAR character=0x0020"},
      {kWord5, 11, false, "SO_SPECIAL_LINEBREAK"},
      {kWord5, 31, false, "SO_SPECIAL_SOFTHYPHEN"},
      {kWord5, 196, false, "SO_SPECIAL_HARDHYPHEN"},
      {kWrite, 196, false, "SOEMITCHAR character=0x00C4"},
      {kWord5, 196, true, "SOEMITCHAR character=0x00C4"},
      {kWord5, 255, false, "SO_SPECIAL_HARDSPACE"},
      {kWrite, 255, false, "SOEMITCHAR character=0x00FF"},
      {kWord5, 1, true, "SO_SPECIAL_PAGENUMBER"},
      {kWord5, 1, false, "SOEMITCLASSCHAR character=0x0001"},
      {kWord5, 15, true, "SOEMITCHAR character=0x002D"},
      {kWord5, 15, false, "SOEMITCHAR character=0x0020"},
      {kWord5, 5, true, "SOEMITCLASSCHAR character=0x0020"},
      {kWord5, 200, false, "SOEMITCHAR character=0x00C8"},
      {kWord5, 13, false, nullptr},
      {kWord5, 0, false, nullptr},
      {kWord5, 20, false, nullptr},
  };
  for (const Case& c : cases) {
    DocSpec spec;
    spec.fileId = c.id;
    spec.text = std::string(1, static_cast<char>(c.byte)) + "\n";
    if (c.special) spec.chars = {{2, Char(0, 24, 0x40)}};
    const Result r = Read(BuildDocument(spec), c.id);
    const auto chars = Only(r.lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL"});
    SCOPED_TRACE(std::to_string(c.id) + " byte " + std::to_string(c.byte));
    if (c.expected == nullptr) {
      EXPECT_TRUE(chars.empty());
    } else {
      ASSERT_EQ(chars.size(), 1u);
      EXPECT_NE(chars[0].find(c.expected), std::string::npos) << chars[0];
    }
  }
}

TEST(WordDosText, AttributesChangesOnlyAndResentAfterEveryRead) {
  DocSpec spec;
  spec.text = "ab\ncd\n";
  spec.chars = {{1, Char(0x03)}, {6, Char(0x01, 20)}};
  const Result r = Read(BuildDocument(spec), kWord5);
  const std::vector<std::string> expected = {
      "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON",
      "SOSETFONTHEIGHT halfPoints=24",
      "SOSELECTFONT number=0",
      "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF",
      "SOSETFONTHEIGHT halfPoints=20",
  };
  EXPECT_EQ(Only(r.lines, {"SOSETCHARATTR", "SOSETFONTHEIGHT", "SOSELECTFONT"}), expected);
  // Stopped after the first paragraph, the second read sends font, size
  // and the attributes that are on; so does the third, which begins at the
  // end: the last run is still bold there.
  const Result every = Read(BuildDocument(spec), kWord5, BreakPolicy::Every());
  const auto sent = Only(every.lines, {"SOSETCHARATTR", "SOSETFONTHEIGHT", "SOSELECTFONT"});
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(sent[6], "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
  EXPECT_EQ(sent[7], "SOSETFONTHEIGHT halfPoints=20");
  EXPECT_EQ(sent[9], "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON");
  EXPECT_EQ(every.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(WordDosText, ParagraphFormatting) {
  Bytes para(40, 0);
  para[1] = 3;                    // justified
  para[4] = 100;                  // right indent
  para[6] = 0xA0, para[7] = 0x05; // left 1440
  para[8] = 0x30, para[9] = 0xFD; // first line -720
  para[10] = 0xF0;                // line height 240
  para[12] = 120;                 // before
  para[22] = 0x40, para[23] = 0x0B, para[24] = 0x01 | (1 << 3);  // centre tab at 2880, '.' leader
  para[26] = 0x80, para[27] = 0x16, para[28] = 0x04;             // kind 4, not last: skipped
  para[30] = 0xC0, para[31] = 0x21, para[32] = 0x03;             // decimal at 8640
  DocSpec spec;
  spec.text = "one\ntwo\n";
  spec.paras = {{4, para}, {8, std::nullopt}};
  const Result r = Read(BuildDocument(spec), kWord5);
  const auto fmt = Only(r.lines, {"SOSETPARAINDENTS", "SOSETPARASPACING", "SOSETPARAALIGN",
                                  "SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"});
  ASSERT_GE(fmt.size(), 11u);
  EXPECT_EQ(fmt[0], "SOBEGINTABSTOPS");
  EXPECT_NE(fmt[1].find("SO_TAB_CENTER"), std::string::npos) << fmt[1];
  EXPECT_NE(fmt[1].find("position=2880"), std::string::npos) << fmt[1];
  EXPECT_NE(fmt[1].find("leaderChar=0x002E"), std::string::npos) << fmt[1];
  EXPECT_NE(fmt[2].find("SO_TAB_DECIMAL"), std::string::npos) << fmt[2];
  EXPECT_EQ(fmt[3], "SOENDTABSTOPS");
  EXPECT_EQ(fmt[4], "SOSETPARAINDENTS left=1440 right=100 firstLine=720");
  EXPECT_EQ(fmt[5], "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=120 after=0");
  EXPECT_EQ(fmt[6], "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY");
  // The next paragraph has no property: defaults, and its empty tab list.
  EXPECT_EQ(fmt[7], "SOSETPARAINDENTS left=0 right=0 firstLine=0");
  EXPECT_EQ(fmt[8], "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=80 before=0 after=0");
  EXPECT_EQ(fmt[9], "SOSETPARAALIGN align=SO_ALIGN_LEFT");
  EXPECT_EQ(fmt[10], "SOBEGINTABSTOPS");
}

TEST(WordDosText, UnchangedParagraphFormatIsNotResent) {
  Bytes para = {0, 1};  // centred
  DocSpec spec;
  spec.text = "a\nb\n";
  // Two runs on two pages, both with their property at the same offset.
  spec.paras = {{2, para}, {4, para, true}};
  const Result r = Read(BuildDocument(spec), kWord5);
  EXPECT_EQ(Only(r.lines, {"SOSETPARAALIGN"}).size(), 1u);
  EXPECT_EQ(PlainText(r.lines), "a\nb\n");
}

std::vector<std::string> RowLines(const std::vector<std::string>& lines) {
  return Only(lines, {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOBREAK"});
}

TEST(WordDosTables, Word5RowOfThreeCells) {
  // Colours: left red, right green, top blue, bottom purple.
  const uint16_t colours = (1 << 8) | (2 << 11) | 3 | (4 << 3);
  DocSpec spec;
  spec.text = "A\nB\nC\nafter\n";
  spec.paras = {{2, TableCell(0, true, 1000, colours)},
                {4, TableCell(1, true, 2000)},
                {6, TableCell(2, true, 3000)},
                {12, std::nullopt}};
  const Result r = Read(BuildDocument(spec), kWord5);
  const auto rows = RowLines(r.lines);
  ASSERT_EQ(rows.size(), 12u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "SOBEGINTABLE");
  EXPECT_EQ(rows[1], "SOBREAK code=SO_BREAK_CELLEND info=0");
  EXPECT_EQ(rows[4].rfind("SODEFINEROW", 0), 0u);
  EXPECT_NE(rows[4].find("cells=3"), std::string::npos) << rows[4];
  EXPECT_NE(rows[4].find("SO_ROWHEIGHT_AUTO"), std::string::npos) << rows[4];
  EXPECT_NE(rows[5].find("width=1000"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("color=0x000000FF"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("color=0x0000FF00"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("color=0x00FF0000"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("color=0x00800080"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("SO_BORDER_NONE"), std::string::npos) << rows[5];
  EXPECT_NE(rows[6].find("width=2000"), std::string::npos) << rows[6];
  EXPECT_NE(rows[7].find("width=3000"), std::string::npos) << rows[7];
  EXPECT_EQ(rows[8], "SOBREAK code=SO_BREAK_ROWEND info=0");
  EXPECT_EQ(rows[9], "SOENDTABLE");
  EXPECT_EQ(rows[10], "SOBREAK code=SO_BREAK_PARAGRAPH info=0");
  EXPECT_EQ(rows[11], "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(WordDosTables, Word6BorderWidthsAndDoubles) {
  // left width 2 (45: double), right 0 (15), top 1 (30), bottom 3 (60).
  const uint8_t widths = static_cast<uint8_t>((2 << 4) | (0 << 6) | 1 | (3 << 2));
  DocSpec spec;
  spec.fileId = kWord6;
  spec.text = "A\nafter\n";
  spec.paras = {{2, TableCell(0, true, 1500, 0, widths, 32, 0x0F)}, {8, std::nullopt}};
  const Result r = Read(BuildDocument(spec), kWord6);
  const auto cells = Only(r.lines, {"SODEFINECELL"});
  ASSERT_EQ(cells.size(), 1u);
  const std::string& c = cells[0];
  EXPECT_NE(c.find("left={width=45"), std::string::npos) << c;
  EXPECT_NE(c.find("SO_BORDER_DOUBLE"), std::string::npos) << c;
  EXPECT_NE(c.find("right={width=15"), std::string::npos) << c;
  EXPECT_NE(c.find("top={width=30"), std::string::npos) << c;
  EXPECT_NE(c.find("bottom={width=60"), std::string::npos) << c;
}

TEST(WordDosTables, EndingInATableNeverLosesTheTableEnd) {
  DocSpec spec;
  spec.text = "A\nB\nC\nD\n";
  spec.paras = {{2, TableCell(0, true, 1000)},
                {4, TableCell(1, true, 1000)},
                {6, TableCell(0, true, 1000)},
                {8, TableCell(1, true, 1000)}};
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every(),
                                   BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    const Result r = Read(BuildDocument(spec), kWord5, policy);
    EXPECT_EQ(r.end, StepResult::Ended);
    const auto rows = RowLines(r.lines);
    EXPECT_EQ(Count(rows, "SOBEGINTABLE"), Count(rows, "SOENDTABLE"));
    EXPECT_EQ(Count(rows, "cells=2"), 2);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 2], "SOENDTABLE");
    EXPECT_EQ(rows.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  }
}

TEST(WordDosTables, StopsAtCellsKeepTheRowWhole) {
  DocSpec spec;
  spec.text = "A\nB\nC\nafter\n";
  spec.paras = {{2, TableCell(0, true, 1000)},
                {4, TableCell(1, true, 2000)},
                {6, TableCell(2, true, 3000)},
                {12, std::nullopt}};
  const Result all = Read(BuildDocument(spec), kWord5);
  const Result every = Read(BuildDocument(spec), kWord5, BreakPolicy::Every());
  EXPECT_EQ(RowLines(every.lines), RowLines(all.lines));
}

TEST(WordDosTables, StopAtARowBreakClosesTheTable) {
  DocSpec spec;
  spec.text = "A\nB\nC\nD\nafter\n";
  spec.paras = {{2, TableCell(0, true, 1000)},
                {4, TableCell(1, true, 1000)},
                {6, TableCell(0, true, 1000)},
                {8, TableCell(1, true, 1000)},
                {14, std::nullopt}};
  const Result all = Read(BuildDocument(spec), kWord5);
  EXPECT_EQ(Count(all.lines, "SOBEGINTABLE"), 1);
  const Result every = Read(BuildDocument(spec), kWord5, BreakPolicy::Every());
  EXPECT_EQ(Count(every.lines, "SOBEGINTABLE"), 2);
  EXPECT_EQ(Count(every.lines, "SOENDTABLE"), 2);
  EXPECT_EQ(Content(every.lines), Content(all.lines));
}

void ExpectSameTableWhateverThePacing(const Bytes& bytes) {
  const Result all = Read(bytes, kWord4);
  ASSERT_EQ(all.end, StepResult::Ended);
  EXPECT_EQ(Count(all.lines, "SO_BREAK_CELLEND"), 9);
  EXPECT_EQ(Count(all.lines, "SOENDTABLE"), 1);
  for (const BreakPolicy policy :
       {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    SCOPED_TRACE(policy.n);
    const Result paced = Read(bytes, kWord4, policy);
    EXPECT_EQ(paced.end, StepResult::Ended);
    EXPECT_TRUE(paced.faults.empty()) << ::testing::PrintToString(paced.faults);
    EXPECT_EQ(Content(paced.lines), Content(all.lines));
    EXPECT_EQ(RowLines(paced.lines), RowLines(all.lines));
  }
}

// A document found by fuzzing: past the third cell the paragraph runs point
// beyond their page and decode nothing, so the paragraphs keep the cell
// properties before them. A read that begins at one of them goes on with
// the same row and table, and the table is closed at the end.
//
// The second one: the run that holds the last six cells comes after runs
// on its page that end before the text begins. A read never visits those,
// so a read that begins in that run goes on with the cell before them.
TEST(WordDosTables, RunsThatDecodeNothingKeepTheTableAcrossStops) {
  for (const char* name : {"fuzz-table-pacing.doc", "fuzz-table-pacing-2.doc"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::filesystem::path(WORDDOS_FIXTURES_DIR) / name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ExpectSameTableWhateverThePacing(bytes);
  }
}

// Two cells whose runs share one property: the second is not decoded again,
// so it begins no row, whether or not a read begins at it.
TEST(WordDosTables, RunSharingThePropertyBeforeItBeginsNoRow) {
  DocSpec spec;
  spec.text = "A\nB\nC\nafter\n";
  spec.paras = {{2, TableCell(0, true, 1000)},
                {4, std::nullopt},
                {6, TableCell(1, true, 2000)},
                {12, std::nullopt}};
  Bytes bytes = BuildDocument(spec);
  // The second run, on the first one's page, points at its property.
  const size_t page = 128u * (bytes[18] + 256u * bytes[19]);
  bytes[page + 8 + 6] = bytes[page + 8];
  bytes[page + 8 + 7] = bytes[page + 9];
  const Result all = Read(bytes, kWord5);
  ASSERT_EQ(all.end, StepResult::Ended);
  EXPECT_EQ(Count(all.lines, "SODEFINEROW"), 1);
  for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
    SCOPED_TRACE(policy.n);
    const Result paced = Read(bytes, kWord5, policy);
    EXPECT_EQ(paced.end, StepResult::Ended);
    EXPECT_EQ(Content(paced.lines), Content(all.lines));
    EXPECT_EQ(RowLines(paced.lines), RowLines(all.lines));
  }
}

Bytes Hidden() { return Char(0, 24, 0x80); }

TEST(WordDosPictures, HiddenTextNamesALinkedPicture) {
  DocSpec spec;
  spec.text = ".G.LOGO.TIF;2.5;1\nnext\n";
  spec.chars = {{18, Hidden()}, {23, std::nullopt}};
  const Result r = Read(BuildDocument(spec), kWord5);
  const auto pics = Only(r.lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(pics.size(), 1u);
  const std::string& p = pics[0];
  EXPECT_NE(p.find("\"logo.tif\""), std::string::npos) << p;
  EXPECT_NE(p.find("SO_GRAPHLOC_FILE"), std::string::npos) << p;
  EXPECT_NE(p.find("height=1440"), std::string::npos) << p;
  EXPECT_NE(p.find("width=3600"), std::string::npos) << p;
  EXPECT_NE(p.find("fileId=0"), std::string::npos) << p;
  // The reference's own text is not sent beyond what showed it to be one.
  EXPECT_EQ(PlainText(r.lines), ".G[picture]\nnext\n");
}

TEST(WordDosPictures, HiddenTextWithoutSemicolonIsText) {
  DocSpec spec;
  spec.text = ".G.LOGO\n";
  spec.chars = {{8, Hidden()}};
  const Result r = Read(BuildDocument(spec), kWord5);
  EXPECT_FALSE(Has(r.lines, "SOEMBEDGRAPHIC"));
}

Bytes WritePicture(uint16_t kind, uint16_t width, uint16_t height, uint32_t dataLength,
                   uint16_t objectType = 0) {
  // The 40-byte picture header, then the data.
  Bytes h(40 + size_t{dataLength}, 0x0A);
  std::fill(h.begin(), h.begin() + 40, uint8_t{0});
  auto put16 = [&](size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, kind);
  put16(6, objectType);
  put16(10, width);
  put16(12, height);
  put16(16, dataLength);
  put16(30, 40);
  put16(32, dataLength);
  put16(36, 1000);
  put16(38, 500);
  // the data bytes look like text
  return h;
}

Bytes PictureParagraph() {
  Bytes p(17, 0);
  p[16] = 0x10;
  return p;
}

DocSpec WriteWithPictures(const std::vector<Bytes>& pictures) {
  DocSpec spec;
  spec.fileId = kWrite;
  spec.text = "before\r\n";
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  for (const Bytes& pic : pictures) {
    spec.text.append(pic.begin(), pic.end());
    spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), PictureParagraph()});
  }
  spec.text += "after\r\n";
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  return spec;
}

TEST(WordDosPictures, WriteMetafileParagraph) {
  const DocSpec spec = WriteWithPictures({WritePicture(0x88, 2880, 1440, 10)});
  const Result r = Read(BuildDocument(spec), kWrite);
  const auto pics = Only(r.lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(pics.size(), 1u);
  const std::string& p = pics[0];
  EXPECT_NE(p.find("fileId=5000"), std::string::npos) << p;
  EXPECT_NE(p.find("SO_GRAPHLOC_DOCUMENT"), std::string::npos) << p;
  EXPECT_NE(p.find("offset=176"), std::string::npos) << p;
  EXPECT_NE(p.find("length=10"), std::string::npos) << p;
  EXPECT_NE(p.find("shownHeight=720"), std::string::npos) << p;
  EXPECT_EQ(PlainText(r.lines), "before\n[picture]\nafter\n");
}

TEST(WordDosPictures, WriteObjectAndEmptyPicture) {
  const DocSpec spec = WriteWithPictures(
      {WritePicture(0xE4, 100, 100, 4, 1), WritePicture(0x88, 0, 100, 4)});
  const Result r = Read(BuildDocument(spec), kWrite);
  const auto pics = Only(r.lines, {"SOEMBEDGRAPHIC"});
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_NE(pics[0].find("objectKind=1"), std::string::npos) << pics[0];
  // The empty picture sends no reference, but its paragraph is skipped.
  EXPECT_EQ(PlainText(r.lines), "before\n[picture]\n\nafter\n");
}

TEST(WordDosPictures, StoppingAtAPictureGoesOnAfterIt) {
  const DocSpec spec = WriteWithPictures(
      {WritePicture(0x88, 10, 10, 3), WritePicture(0x88, 20, 20, 3), WritePicture(0x88, 30, 30, 3)});
  const Result all = Read(BuildDocument(spec), kWrite);
  const Result every = Read(BuildDocument(spec), kWrite, BreakPolicy::Every());
  EXPECT_EQ(every.end, StepResult::Ended);
  EXPECT_EQ(Only(every.lines, {"SOEMBEDGRAPHIC"}).size(), 3u);
  EXPECT_EQ(Content(every.lines), Content(all.lines));
}

TEST(WordDosSections, SectionStartsSendMargins) {
  DocSpec spec;
  spec.text = "one\ntwo\n";
  spec.sections = {4, 8};
  const Result r = Read(BuildDocument(spec), kWord5);
  EXPECT_EQ(Count(r.lines, "SOSETMARGINS left=1440 right=10080"), 2);
  EXPECT_EQ(PlainText(r.lines), "one\ntwo\n");
}

}  // namespace
}  // namespace wdtest

namespace wdtest {
namespace {

TEST(WordDosDamage, BoundsOfTheStructures) {
  DocSpec spec;
  spec.text = "kept\n";
  spec.summary = {"T", "A"};
  Bytes doc = BuildDocument(spec);
  const size_t charPage = 1;  // the text fits the page after the header
  // A run count far above 20 on the character page.
  doc[charPage * 128 + 127] = 250;
  // The author's offset outside the summary block.
  const size_t summary = static_cast<size_t>(doc[28] | (doc[29] << 8)) * 128;
  doc[summary + 2] = 200;
  // A section table named on a page past the end of the file.
  doc[24] = 0xF0;
  doc[25] = 0x7F;
  const Result r = Read(doc, kWord5, sf::host::BreakPolicy::Every());
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Only(r.lines, {"SOBEGINDOCPROPERTY"}).size(), 1u);
  const std::string text = PlainText(r.lines);
  EXPECT_NE(text.find("kept\n"), std::string::npos) << text;
}

TEST(WordDosDamage, StyleCodesAboveTheTableAreIgnored) {
  TempDir dir;
  dir.Write("x.sty", BuildStyleSheet({{200, Char(0x01), std::nullopt},
                                      {30, Char(0x02), std::nullopt}}));
  DocSpec spec;
  spec.text = "t\n";
  spec.styleName = "x.sty";
  const Result r = Read(BuildDocument(spec), kWord5, sf::host::BreakPolicy::Sections(), dir.path());
  EXPECT_FALSE(Has(r.lines, "SO_ATTR_BOLD"));
  EXPECT_TRUE(Has(r.lines, "SO_ATTR_ITALIC"));
}

TEST(WordDosDamage, TextEndBeyondTheFileIsClamped) {
  DocSpec spec;
  spec.text = "short\n";
  Bytes doc = BuildDocument(spec);
  doc[14] = 0xFF;
  doc[15] = 0xFF;
  doc[16] = 0x0F;
  const Result r = Read(doc, kWord5);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_EQ(PlainText(r.lines).rfind("short\n", 0), 0u);
}

}  // namespace
}  // namespace wdtest

namespace wdtest {
namespace {

// A document whose reads fail from an offset on, as a failing disk does.
class FailingFile final : public sf::host::HostFileBase {
 public:
  FailingFile(Bytes bytes, uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    if (offset + count > failFrom_) return false;
    const size_t n = offset >= bytes_.size() ? 0 : std::min(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    *got = n;
    return true;
  }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  Bytes bytes_;
  uint64_t failFrom_;
};

TEST(WordDosDamage, FailingReadEndsTheTextWithAnError) {
  DocSpec spec;
  spec.text = std::string(3000, 'a') + "\n";
  const Bytes doc = BuildDocument(spec);
  // The header, the property pages and the first text block read; the
  // second text block does not.
  FailingFile file(doc, 128 + 1024 + 10);
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  sf::host::TraceSink sink;
  sf::host::Document d(plugin, file);
  d.AddSink(&sink);
  ASSERT_TRUE(d.Open(kWord5, "doc"));
  EXPECT_EQ(d.ReadToEnd(), sf::host::StepResult::Ended);
  const auto lines = sink.Take();
  EXPECT_TRUE(Has(lines, "SOREPORTERROR error=SO_ERROR_TRUNCATED")) << lines.back();
  EXPECT_EQ(lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(PlainText(lines), std::string(1024, 'a'));
}

}  // namespace
}  // namespace wdtest
