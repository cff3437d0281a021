// The layouts and their signatures, header and footer lines, commands, the
// three kinds of line, stops and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace pwtest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kPage = "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_DEFAULT";
const std::string kHeaderType = "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3";
const std::string kFooterType = "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=3";

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1058, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(PW_PLUGIN, bytes, fileId, policy);
}

size_t Count(const Lines& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The text a trace delivers: paragraph breaks as '|', page breaks as '^',
// markup characters in braces.
std::string TextOf(const Lines& lines) {
  std::string out;
  bool markup = false;
  for (const std::string& line : lines) {
    const bool isMarkup = line.rfind("SOEMITCLASSCHAR", 0) == 0;
    if (markup && !isMarkup) out += '}';
    if (!markup && isMarkup) out += '{';
    markup = isMarkup;
    if (line.rfind("SOEMITCHAR", 0) == 0 || isMarkup) {
      const size_t x = line.find("=0x");
      out += static_cast<char>(std::stoi(line.substr(x + 3, 4), nullptr, 16));
    } else if (line == kParagraph) {
      out += '|';
    } else if (line == kPage) {
      out += '^';
    } else if (line == kSubBegin) {
      out += '<';
    } else if (line == kSubEnd) {
      out += '>';
    }
  }
  if (markup) out += '}';
  return out;
}

std::string Indents(int left, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=0 firstLine=" + std::to_string(first);
}
std::string Spacing(int line) {
  return "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=" + std::to_string(line) + " before=0 after=0";
}
std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

// A layout-6 version-3 document of that text with no header lines.
Bytes Choice3(const std::string& text, Header h = {}) { return B(GerbilDocument('3', h, text + kEnd)); }

TEST(ProfWriteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(PW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 325);
  EXPECT_EQ(info.privateDataSize, 372);
  EXPECT_EQ(info.value3, 208);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1012, 1013, 1014, 1015, 1016, 1017, 1058}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:04:39");
  // The type name follows the FileId, not the layout; an id not listed
  // takes the last row's.
  const Bytes doc = B(LinesDocument("TYPE 3", '0', Header{}, "x" + kEnd));
  const std::pair<uint16_t, const char*> names[] = {
      {1012, "PFS: WRITE A"},          {1013, "PFS: WRITE B"},          {1014, "Professional Write 1"},
      {1015, "Professional Write 2"},  {1016, "IBM Writing Assistant"}, {1017, "PFS: First Choice 2.0"},
      {1058, "PFS: First Choice 3.0"}, {1000, "PFS: First Choice 3.0"}};
  for (const auto& [id, name] : names) {
    const auto r = Trace(doc, id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_STREQ(r.openInfo.typeName, name) << id;
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  }
}

TEST(ProfWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(PW_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltprofwrite_fixtures";
    const auto r = Trace(f.bytes, FileIdOf(f.name));
    EXPECT_TRUE(r.opened) << f.name;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

TEST(ProfWriteOpen, OnlyTheSixSignaturesOpen) {
  const std::string text = "x" + kEnd;
  const std::pair<std::string, bool> cases[] = {
      {LinesDocument("WRD PC", '1', Header{}, text), true}, {LinesDocument("WRD PC", '2', Header{}, text), true},
      {LinesDocument("TYPE 2", '1', Header{}, text), true}, {LinesDocument("WRD PC", '3', Header{}, text), false},
      {LinesDocument("TYPE 2", ' ', Header{}, text), false}, {LinesDocument("IBM   ", '0', Header{}, text), true},
      {LinesDocument("IBM  X", '0', Header{}, text), false}, {LinesDocument("TYPE 5", '0', Header{}, text), false},
      {GerbilDocument('2', Header{}, text), true},           {std::string(), false},
      {std::string(600, 'x'), false},
  };
  for (const auto& [doc, opens] : cases) {
    const auto r = Trace(B(doc));
    EXPECT_EQ(r.opened, opens) << doc.substr(std::min<size_t>(doc.size(), 641), 9);
    if (!opens) {
      EXPECT_EQ(r.openResult, -1);
    }
  }
}

// Header lines 1 and 2 make one sub-document of two paragraphs; a footer
// of line 2 alone is the only sub-document; styles and alignment apply.
TEST(ProfWriteLines, HeaderAndFooterSubDocuments) {
  Header both;
  both.header1 = "one";
  both.header2 = "two";
  both.headerStyle = kB;
  both.headerAlign = 2;
  Lines lines = Trace(Choice3("\x40\x01x\r", both)).lines;
  EXPECT_EQ(Count(lines, kSubBegin), 1u);
  EXPECT_EQ(Count(lines, kHeaderType), 1u);
  EXPECT_EQ(TextOf(lines).substr(0, 10), "<one|two|>");
  EXPECT_EQ(Count(lines, Attr("SO_ATTR_BOLD", true)), 2u);
  EXPECT_EQ(Count(lines, "SOSETPARAALIGN align=SO_ALIGN_RIGHT"), 2u);

  Header footer;
  footer.footer2 = "foot";
  lines = Trace(Choice3("\x40\x01x\r", footer)).lines;
  EXPECT_EQ(Count(lines, kSubBegin), 1u);
  EXPECT_EQ(Count(lines, kFooterType), 1u);
  EXPECT_EQ(Count(lines, kHeaderType), 0u);
  EXPECT_EQ(TextOf(lines), "<foot|>x|");
}

// A stop at header line 1's break with line 2 pending: the next read goes
// on inside the header, announcing its kind and beginning none.
TEST(ProfWriteLines, AStopBetweenHeaderLinesLeavesTheSecondForTheNextRead) {
  Header both;
  both.header1 = "one";
  both.header2 = "two";
  std::string error;
  auto plugin = sf::host::Plugin::Load(PW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = Choice3("\x40\x01x\r", both);
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1058, ""));
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  EXPECT_EQ(TextOf(trace.lines()), "<one|");
  const size_t first = trace.lines().size();
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  const Lines second = Slice(trace.lines(), first, trace.lines().size());
  EXPECT_EQ(TextOf(second), "two|");
  EXPECT_EQ(Count(second, kHeaderType), 1u);
  EXPECT_EQ(Count(second, kSubBegin), 0u);
  doc.ReadToEnd();
  EXPECT_EQ(TextOf(trace.lines()), "<one|two|>x|");
}

TEST(ProfWriteText, EmbeddedCommands) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"a*NEW PAGE*b", "a^{*NEW PAGE*}b|"},
      {"a*new page*b", "a^{*new page*}b|"},
      {"a*N*b", "a^{*N*}b|"},
      {"a*NEW LINE*b", "a*NEW LINE*b|"},
      {"a*JUSTIFY YES*b", "a{*JUSTIFY YES*}b|"},
      {"a*JY MAYBE*b", "a*JY MAYBE*b|"},
      {"a*PRINTER 3*b", "a{*PRINTER 3*}b|"},
      {"a*CENTER*b", "a{*CENTER*}b|"},
      {"a*center", "a*center|"},
      {"a*PRINTER no close", "a{*PRINTER no close\r\x0E}"},  // the command runs to the end
  };
  for (const Case& c : cases) {
    const Lines lines = Trace(Choice3("\x40\x01" + c.text + "\r")).lines;
    EXPECT_EQ(TextOf(lines), c.want) << c.text;
  }
  // The page break comes before the command's ten characters.
  const Lines lines = Trace(Choice3("\x40\x01*NEW PAGE*\r")).lines;
  const size_t page = IndexOf(lines, kPage);
  ASSERT_LT(page + 10, lines.size());
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(lines[page + i].rfind("SOEMITCLASSCHAR", 0), 0u) << i;
}

// Wrapped lines: a line whose next line's first word would not have fitted
// goes on with a blank; a paragraph takes its indents from the leading
// blanks of its last and first lines and resets them after its break; a
// line of blanks is markup and a paragraph of its own.
TEST(ProfWriteText, WrappedLines) {
  Header h;
  h.left = 0;
  h.right = 20;
  const std::string text = "\r  Twelve chars ok\rwrapped words here\r    last line\rshort\rnext\r   \rend\r" + kEnd;
  const Lines lines = Trace(B(LinesDocument("WRD PC", '1', h, text)), 1012).lines;
  EXPECT_EQ(TextOf(lines), "Twelve chars ok wrapped words here last line|short|next|{   }|end|");
  const size_t firstBreak = IndexOf(lines, kParagraph);
  ASSERT_LT(firstBreak + 1, lines.size());
  EXPECT_EQ(lines[firstBreak - 1], Indents(4 * 144, 2 * 144));
  EXPECT_EQ(lines[firstBreak + 1], Indents(0, 0));
}

// Flagged lines: flag 1 single spacing, 3 double, both ending the line's
// paragraph; 2 twice hides what follows; a margin record replaces the
// margins.
TEST(ProfWriteText, FlaggedLines) {
  Header h;
  const std::string text = std::string("\x01one\x00", 5) + "two" + std::string("\x03three\x02shown\x02hid\x01") +
                           "\x07\x05\x01\x0B\x47" "four" + kEnd;
  const Lines lines = Trace(B(LinesDocument("TYPE 3", '0', h, text)), 1014).lines;
  EXPECT_EQ(TextOf(lines), "one|two three|shown four");
  EXPECT_NE(IndexOf(lines, Spacing(480)), lines.size());
  EXPECT_LT(IndexOf(lines, Spacing(480)), IndexOf(lines, Char('h')));
  EXPECT_NE(IndexOf(lines, Margins(10 * 144, 70 * 144)), lines.size());
}

// A version-3 ruler line replaces the stops and the margins.
TEST(ProfWriteText, RulerLine) {
  Header h;
  h.stops = {{3, false}, {7, false}};
  const Lines lines = Trace(Choice3("\x0C" "abc" "--[-T---T-]\r\x40\x01x\r", h)).lines;
  const size_t ruler = IndexOf(lines, Margins(2 * 144, 10 * 144));
  ASSERT_NE(ruler, lines.size());
  const Lines stops = Slice(lines, ruler - 4, ruler);
  EXPECT_EQ(stops.front(), "SOBEGINTABSTOPS");
  EXPECT_NE(stops[1].find("position=576"), std::string::npos);
  EXPECT_NE(stops[2].find("position=1152"), std::string::npos);
}

// At most 99 stops are held (a tab map naming 120 columns) and the first
// 30 are sent.
TEST(ProfWriteText, StopsHeldAndSent) {
  Header h;
  for (int c = 0; c < 120; ++c) h.stops.push_back({c, false});
  const Lines lines = Trace(Choice3("\x40\x01x\r", h)).lines;
  EXPECT_EQ(Count(Slice(lines, 0, IndexOf(lines, "SOENDTABSTOPS")), "SOBEGINTABSTOPS"), 1u);
  size_t defined = 0;
  for (const std::string& l : Slice(lines, 0, IndexOf(lines, "SOENDTABSTOPS"))) {
    defined += l.rfind("SODEFINETABSTOP", 0) == 0 ? 1u : 0u;
  }
  EXPECT_EQ(defined, 30u);
  // A ruler of 100 marks keeps 99; the stops sent are still 30.
  const Lines ruled = Trace(Choice3("\x0C" "abc" + std::string(100, 'T') + "\r\x40\x01x\r")).lines;
  EXPECT_TRUE(Trace(Choice3("\x0C" "abc" + std::string(100, 'T') + "\r")).faults.empty());
  EXPECT_EQ(Count(ruled, "SOBEGINTABSTOPS"), 2u);
}

// Characters of each layout's coding.
TEST(ProfWriteText, CharacterCodings) {
  Header h;
  struct Case {
    std::string doc;
    uint16_t id;
    std::string want;
  };
  const Case cases[] = {
      {LinesDocument("IBM   ", '0', h, "\r\x1F\xB0\xB2\xB9\xBC\x1A\x16\x12\x0F" + std::string("\r") + kEnd), 1016,
       "\xFE\xB3\xBF\xD9\xE0\xF6\xF0\xEB\xE4|"},
      {LinesDocument("WRD PC", '1', h, "\r" + Attr12("A", kB) + "b\r" + kEnd), 1012, "Ab|"},
      {LinesDocument("TYPE 3", '0', h, std::string("\x01") + "a\xFF\x40" "b" + kEnd), 1014, "a b"},
      {LinesDocument("TYPE 3", '0', h, std::string("\x01") + "\xE9\x40\xE9\x00" + kEnd), 1014, "\xE9i"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Trace(B(c.doc), c.id).lines), c.want) << c.id;
}

// A file cut anywhere ends with the end break, a header sub-document
// closed first, and the output stays valid.
TEST(ProfWritePlaces, ACutFileEndsCleanly) {
  for (const Fixture& f : Fixtures()) {
    for (size_t cut = 0; cut <= f.bytes.size(); cut += f.bytes.size() > 1200 ? 7u : 1u) {
      const Bytes b(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto r = Trace(b, FileIdOf(f.name));
      if (!r.opened) continue;
      ASSERT_FALSE(r.lines.empty()) << f.name << " " << cut;
      EXPECT_EQ(r.lines.back(), kEof) << f.name << " " << cut;
      EXPECT_EQ(Count(r.lines, kSubBegin), Count(r.lines, kSubEnd)) << f.name << " " << cut;
      EXPECT_TRUE(r.faults.empty()) << f.name << " " << cut << ": " << r.faults.front();
    }
  }
}

TEST(ProfWritePlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    for (int steps : {1, 2, 3, 5, 7}) {
      const Return r = ReadAfterReturnTo(PW_PLUGIN, FileIdOf(f.name), f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace pwtest
