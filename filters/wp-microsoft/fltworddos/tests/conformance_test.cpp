// The checks every plug-in passes: the same content whatever the pacing,
// exact returns to noted places, no crash, hang or leak on damaged input or
// when memory runs out; on fixtures and on the sample documents beside the
// checkout.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "fixture.hpp"
#include "sf/platform.h"

namespace wdtest {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

struct Sample {
  std::string name;
  Bytes bytes;
  uint16_t fileId;
};

// Byte 1 carries bold (0x01) and italic (0x02), byte 2 the size in half points, so 24 is 12-point,
// and byte 3 underline (0x01) and hidden (0x80).
Bytes Char(uint8_t b1, uint8_t size = 24, uint8_t b3 = 0) { return Bytes{0, b1, size, b3}; }

// Long enough to need many property pages. A pair of character runs takes 12 bytes of entries and
// 5 of property, so 14 of the 120 runs fit a page and they fill nine; a paragraph takes 6 + 17
// bytes, so five fit and the 60 fill twelve.
Sample LongWord5() {
  DocSpec spec;
  std::string text;
  std::vector<Run> chars;
  std::vector<Run> paras;
  for (int i = 0; i < 60; ++i) {
    text += "Paragraph " + std::to_string(i) + " with\ttabs, a " +
            std::string(static_cast<size_t>(i % 7) * 9, 'x') + " and an end.";
    chars.push_back({static_cast<uint32_t>(text.size()), Char(static_cast<uint8_t>(i % 4), 20)});
    text += "\x0Bsecond line\n";
    chars.push_back({static_cast<uint32_t>(text.size()), std::nullopt});
    Bytes para(16, 0);
    para[1] = static_cast<uint8_t>(i % 4);
    para[6] = static_cast<uint8_t>(i * 10);
    paras.push_back({static_cast<uint32_t>(text.size()), para});
  }
  spec.text = text;
  spec.chars = chars;
  spec.paras = paras;
  spec.sections = {static_cast<uint32_t>(text.size() / 2), static_cast<uint32_t>(text.size())};
  spec.summary = {"A title", "Someone"};
  return {"long-word5", BuildDocument(spec), kWord5};
}

Sample Tables() {
  DocSpec spec;
  spec.text = "intro\nA\nB\nC\nD\nE\nF\nmiddle\nG\nH\n";
  // The first row is A, B and C; the second is D, then E and F in one cell, because E does not end
  // its cell. The paragraph without a property closes that table. The second table runs to the end
  // of the text, so only the document's end can close it.
  spec.paras = {{6, std::nullopt},
                {8, TableCell(0, true, 1000)},  {10, TableCell(1, true, 1100)},
                {12, TableCell(2, true, 1200)}, {14, TableCell(0, true, 1300)},
                {16, TableCell(1, false, 1400)}, {18, TableCell(1, true, 1500)},
                {25, std::nullopt},
                {27, TableCell(0, true, 1600)}, {29, TableCell(1, true, 1700)}};
  return {"tables", BuildDocument(spec), kWord5};
}

Sample HiddenPictures() {
  DocSpec spec;
  // The literal is split after \x0B because the next letter, a, is a hex digit and would be read
  // as part of the escape.
  spec.text = "text\n.G.A.PCX;1;1\n.g.b.tif;0.25\x0B" "after\n";
  spec.chars = {{5, std::nullopt}, {30, Char(0, 24, 0x80)}, {37, std::nullopt}};
  return {"hidden-pictures", BuildDocument(spec), kWord5};
}

// Each picture is 46 bytes standing in the text as a paragraph of its own: a 40-byte header, with
// that length at byte 30, and 6 bytes of data, counted at byte 32. The paragraphs therefore end at
// 8, 54, 100, 146 and 153.
Sample WritePictures() {
  DocSpec spec;
  spec.fileId = kWrite;
  spec.text = "before\r\n";
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  for (int i = 0; i < 3; ++i) {
    Bytes h(40, 0);
    h[0] = 0x88;
    h[10] = 100;
    h[12] = 50;
    h[30] = 40;
    h[32] = 6;
    h[36] = 0xE8, h[37] = 0x03;
    h[38] = 0xE8, h[39] = 0x03;
    // The data holds 13 and 10, the pair that ends the paragraphs around it, so a reader has to go
    // by the lengths and not look for line ends here.
    h.insert(h.end(), {10, 10, 13, 10, 0, 1});
    spec.text.append(h.begin(), h.end());
    Bytes p(17, 0);
    p[16] = 0x10;
    spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), p});
  }
  spec.text += "after\r\n";
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  return {"write-pictures", BuildDocument(spec), kWrite};
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Sample> Samples() {
  // The corpus files come last and are skipped when absent. The order matters to FlippedBytes,
  // which draws from one random sequence: the built samples get the same damage with or without
  // the corpus.
  std::vector<Sample> out = {LongWord5(), Tables(), HiddenPictures(), WritePictures()};
  const std::filesystem::path dir = std::filesystem::path(WORDDOS_CORPUS_DIR) / "word-processor";
  const std::pair<const char*, uint16_t> known[] = {{"testWindowsWrite.wri", kWrite},
                                                    {"testMSWriteFile.wri", kWord4}};
  for (const auto& [name, id] : known) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / name, ec)) out.push_back({name, ReadFile(dir / name), id});
  }
  return out;
}

TEST(WordDosConformance, SameContentWhateverThePacing) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    // The reference is one read under Read's default policy. It has to reach the end, since a
    // paced read that broke off at the same point would otherwise match it.
    const Result whole = Read(s.bytes, s.fileId);
    ASSERT_EQ(whole.end, StepResult::Ended);
    EXPECT_TRUE(whole.faults.empty()) << ::testing::PrintToString(whole.faults);
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2),
                                     BreakPolicy::EveryNth(3), BreakPolicy::EveryNth(7)}) {
      const Result paced = Read(s.bytes, s.fileId, policy);
      EXPECT_EQ(paced.end, StepResult::Ended);
      EXPECT_TRUE(paced.faults.empty()) << ::testing::PrintToString(paced.faults);
      EXPECT_EQ(Content(paced.lines), Content(whole.lines)) << policy.n;
    }
  }
}

TEST(WordDosConformance, ReturnsExactlyToNotedPlaces) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    sf::host::MemoryFile file(s.bytes);
    sf::host::TraceSink sink;
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(s.fileId, "doc"));
    struct Noted {
      sf::host::Bookmark mark;
      size_t line;
    };
    std::vector<Noted> places;
    auto stepToEnd = [&doc] {
      for (int n = 0; n < 100000; ++n) {
        const StepResult r = doc.Step();
        if (r == StepResult::Ended || r == StepResult::Failed) return r;
      }
      return StepResult::Failed;
    };
    for (int n = 0; n < 100000; ++n) {
      auto mark = doc.Mark();
      ASSERT_TRUE(mark);
      // The line count is taken with the mark, before the step, so it is the index of the first
      // line that a read from this mark has to repeat.
      places.push_back({*mark, sink.lines().size()});
      const StepResult r = doc.Step();
      ASSERT_NE(r, StepResult::Failed) << doc.message();
      if (r == StepResult::Ended) break;
    }
    // This has to be a copy: the sink keeps its lines, and each restored read below adds more.
    const std::vector<std::string> original = sink.lines();
    for (size_t i = 1; i < places.size(); ++i) {
      const size_t from = sink.lines().size();
      ASSERT_TRUE(doc.Restore(places[i].mark)) << doc.message();
      ASSERT_EQ(stepToEnd(), StepResult::Ended);
      const std::vector<std::string> again(sink.lines().begin() + static_cast<long>(from),
                                           sink.lines().end());
      const std::vector<std::string> expected(original.begin() + static_cast<long>(places[i].line),
                                              original.end());
      ASSERT_EQ(Content(again), Content(expected)) << "place " << i;
    }
  }
}

// Damaged input is read with output routines that do nothing: it must end
// with a result code or the end break, without crash or hang.
void ExpectSurvives(const Bytes& bytes, uint16_t fileId, const std::string& what) {
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(LoadPlugin(), file);
  doc.SetOutputMode(sf::host::OutputMode::NoOp);
  // Refusing to open and failing later are both accepted. The count catches a read whose steps
  // reach no end; a single Step that does not return would hang the test itself.
  if (!doc.Open(fileId, "doc")) return;
  for (int n = 0; n < 100000; ++n) {
    const StepResult r = doc.Step();
    if (r == StepResult::Ended || r == StepResult::Failed) return;
  }
  ADD_FAILURE() << what << ": no end";
}

TEST(WordDosConformance, TruncatedAtEveryLength) {
  for (const Sample& s : Samples()) {
    // The bound is inclusive: n = 0 gives an empty file and the last n the uncut one.
    for (size_t n = 0; n <= s.bytes.size(); ++n) {
      ExpectSurvives(Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(n)), s.fileId,
                     s.name + " cut at " + std::to_string(n));
    }
  }
}

TEST(WordDosConformance, FlippedBytes) {
  // The fixed seed lets a failing round be repeated, as the C++ standard fixes this generator's
  // sequence.
  std::mt19937 random(20261221);
  for (const Sample& s : Samples()) {
    for (int round = 0; round < 400; ++round) {
      Bytes b = s.bytes;
      const int flips = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < flips; ++i) {
        // The sample must not be empty, or the remainder divides by zero. A byte may be hit twice
        // or get its old value, so a round can change fewer bytes than flips says.
        const size_t at = random() % b.size();
        b[at] = static_cast<uint8_t>(random());
      }
      ExpectSurvives(b, s.fileId, s.name + " round " + std::to_string(round));
      // The same damage read under every pacing.
      if (round % 20 == 0) {
        // Unlike ExpectSurvives, Read passes the output on to the trace and the validator. It
        // gives up by itself only at 1000000 steps, so the lower limit here is what exposes a read
        // without end.
        const Result paced = Read(b, s.fileId, BreakPolicy::Every());
        EXPECT_LT(paced.reads, 100000);
      }
    }
  }
}

TEST(WordDosConformance, MemoryRunningOutAndNoLeaks) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "worddos-test-memory";
  std::filesystem::create_directories(dir);
  StyleSpec styles[] = {{30, Char(0x01), Bytes{0, 1}}, {7, Char(0x02), std::nullopt}};
  const Bytes sheet = BuildStyleSheet({styles[0], styles[1]});
  {
    std::ofstream out(dir / "s.sty", std::ios::binary);
    out.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
  }
  DocSpec spec;
  spec.text = "one\ntwo\n";
  // A property byte with its low bit set names a style by the bits above: 7 << 1 | 1 is 15, style
  // 7. The run ends at 2, so it covers the first two letters.
  spec.chars = {{2, Bytes{7 << 1 | 1}}, {8, std::nullopt}};
  spec.styleName = "s.sty";
  const Bytes doc = BuildDocument(spec);
  const Result normal = Read(doc, kWord5, BreakPolicy::Sections(), dir);
  // Italic can come only from style 7 in the sheet, so this shows that the sheet was found and
  // read; without that the loop would not test the allocations made for it.
  ASSERT_TRUE(Has(normal.lines, "SO_ATTR_ITALIC"));
  // Counted after a full read, so blocks kept once the plug-in is loaded belong to the baseline
  // and are not taken for leaks.
  const uint32_t live = PlatformLiveBlocks();
  for (uint32_t n = 1; n <= 12; ++n) {
    PlatformFailNthAlloc(n);
    const Result r = Read(doc, kWord5, BreakPolicy::Sections(), dir);
    // Disarmed before the checks, or a count not yet used up could strike a later allocation.
    PlatformFailNthAlloc(0);
    EXPECT_EQ(PlatformLiveBlocks(), live) << n;
    // A failed allocation may keep the document from opening, but one that opens must give its
    // whole text; only the styling may be lost.
    if (r.opened) {
      EXPECT_EQ(PlainText(r.lines), "one\ntwo\n") << n;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wdtest

namespace wdtest {
namespace {

// The style sheet the styled fixtures name: style 30 (the default) gives
// plain 12-point text and left paragraphs, style 5 italic characters and
// centred paragraphs with a right tab stop, style 7 underlined characters.
Bytes StyledSheet() {
  Bytes centred(30, 0);
  centred[1] = 1;
  centred[22] = 0xA0, centred[23] = 0x0F;  // a right tab at 4000
  centred[24] = 2;
  return BuildStyleSheet({{30, Char(0x00), Bytes{0, 0}},
                          {5, Char(0x02), centred},
                          {7, Char(0x00, 24, 0x01), std::nullopt}});
}

// Paragraphs of style 5 and of the default style; runs of their own, of
// style 7 and of the paragraph's style.
DocSpec StyledSpec(uint16_t fileId) {
  DocSpec spec;
  spec.fileId = fileId;
  spec.styleName = "STYLED.STY";
  spec.text = "Centred\tright\nplain text, underlined and bold\nback to the style\n";
  const auto style = [](uint8_t code) { return Bytes{static_cast<uint8_t>(code << 1 | 1)}; };
  // Ends are text offsets, and the three lines end at 14, 46 and 64. The second paragraph names no
  // style and so takes the default. Bold covers 7 to 14 and 37 to 45, style 7 covers 26 to 37, and
  // the other runs fall back on their paragraph's style.
  spec.paras = {{14, style(5)}, {46, std::nullopt}, {64, style(5)}};
  spec.chars = {{7, std::nullopt}, {14, Char(0x01)}, {26, std::nullopt},
                {37, style(7)},    {45, Char(0x01)}, {64, std::nullopt}};
  return spec;
}

// Its last run is bold: the attribute is on at the end of the document.
Sample AttributeAtEnd() {
  DocSpec spec = StyledSpec(kWord5);
  // The added line takes offsets 64 to 80 and its bold run starts at 75, so that run ends exactly
  // with the text.
  spec.text += "the end is bold\n";
  spec.paras.push_back({80, std::nullopt});
  spec.chars.push_back({75, std::nullopt});
  spec.chars.push_back({80, Char(0x01)});
  return {"attribute-at-end", BuildDocument(spec), kWord5};
}

// With WORDDOS_WRITE_FIXTURES set to a folder, writes the fixtures the
// shared conformance suite reads (see the plug-in's CMakeLists.txt).
TEST(WordDosFixtures, Write) {
  const char* dir = std::getenv("WORDDOS_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "WORDDOS_WRITE_FIXTURES not set";
  // The folder must exist already: ofstream creates files but not folders.
  auto write = [dir](const std::string& name, const Bytes& bytes) {
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (const Sample& s : {LongWord5(), Tables(), HiddenPictures(), AttributeAtEnd()}) {
    write(s.name + ".doc", s.bytes);
  }
  write("write-pictures.wri", WritePictures().bytes);
  write("styled.sty", StyledSheet());
  write("styled-word4.doc", BuildDocument(StyledSpec(kWord4)));
  write("styled-word5.doc", BuildDocument(StyledSpec(kWord5)));
  write("styled-word6.doc", BuildDocument(StyledSpec(kWord6)));
}

}  // namespace
}  // namespace wdtest
