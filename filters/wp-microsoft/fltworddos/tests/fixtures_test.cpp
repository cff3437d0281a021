// The documents of the plug-in's shared conformance checks and golden
// traces (tests/fixtures), built from their descriptions here. The checks
// themselves (pacing, places, robustness, allocation failure) are the shared
// suite's; see the plug-in's CMakeLists.txt for which FileId reads which.
//
//   WORDDOS_WRITE_FIXTURES=DIR fltworddos_tests --gtest_filter=WordDosFixtures.*
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "fixture.hpp"

namespace wdtest {
namespace {

struct Sample {
  std::string name;
  Bytes bytes;
  uint16_t fileId;
};

Bytes Char(uint8_t b1, uint8_t size = 24, uint8_t b3 = 0) { return Bytes{0, b1, size, b3}; }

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
  spec.text = "text\n.G.A.PCX;1;1\n.g.b.tif;0.25\x0B" "after\n";
  spec.chars = {{5, std::nullopt}, {30, Char(0, 24, 0x80)}, {37, std::nullopt}};
  return {"hidden-pictures", BuildDocument(spec), kWord5};
}

// A Write picture paragraph: the picture's header and its data.
Bytes WritePicture() {
  Bytes h(40, 0);
  h[0] = 0x88;
  h[10] = 100;
  h[12] = 50;
  h[30] = 40;
  h[32] = 6;
  h[36] = 0xE8, h[37] = 0x03;
  h[38] = 0xE8, h[39] = 0x03;
  h.insert(h.end(), {10, 10, 13, 10, 0, 1});
  return h;
}

// The document ends with a picture whose run is bold: after it the end
// comes in the state of the position past it (no run: the defaults).
Sample WritePictureAtEnd() {
  DocSpec spec;
  spec.fileId = kWrite;
  spec.text = "before\r\n";
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  spec.chars.push_back({static_cast<uint32_t>(spec.text.size()), std::nullopt});
  const Bytes h = WritePicture();
  spec.text.append(h.begin(), h.end());
  Bytes p(17, 0);
  p[16] = 0x10;
  spec.paras.push_back({static_cast<uint32_t>(spec.text.size()), p});
  spec.chars.push_back({static_cast<uint32_t>(spec.text.size()), Char(0x01)});
  return {"write-picture-at-end", BuildDocument(spec), kWrite};
}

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
  spec.paras = {{14, style(5)}, {46, std::nullopt}, {64, style(5)}};
  spec.chars = {{7, std::nullopt}, {14, Char(0x01)}, {26, std::nullopt},
                {37, style(7)},    {45, Char(0x01)}, {64, std::nullopt}};
  return spec;
}

// Its last run is bold: the attribute is on at the end of the document.
Sample AttributeAtEnd() {
  DocSpec spec = StyledSpec(kWord5);
  spec.text += "the end is bold\n";
  spec.paras.push_back({80, std::nullopt});
  spec.chars.push_back({75, std::nullopt});
  spec.chars.push_back({80, Char(0x01)});
  return {"attribute-at-end", BuildDocument(spec), kWord5};
}

// Every fixture the descriptions above give, by file name.
std::vector<std::pair<std::string, Bytes>> Fixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const Sample& s : {LongWord5(), Tables(), HiddenPictures(), AttributeAtEnd()}) {
    out.emplace_back(s.name + ".doc", s.bytes);
  }
  out.emplace_back("write-pictures.wri", WritePictures().bytes);
  out.emplace_back("write-picture-at-end.wri", WritePictureAtEnd().bytes);
  out.emplace_back("styled.sty", StyledSheet());
  out.emplace_back("styled-word4.doc", BuildDocument(StyledSpec(kWord4)));
  out.emplace_back("styled-word5.doc", BuildDocument(StyledSpec(kWord5)));
  out.emplace_back("styled-word6.doc", BuildDocument(StyledSpec(kWord6)));
  return out;
}

// With WORDDOS_WRITE_FIXTURES set to a folder, writes them there.
TEST(WordDosFixtures, Write) {
  const char* dir = std::getenv("WORDDOS_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "WORDDOS_WRITE_FIXTURES not set";
  for (const auto& [name, bytes] : Fixtures()) {
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// The stored fixtures are what their descriptions give.
TEST(WordDosFixtures, StoredAreCurrent) {
  for (const auto& [name, bytes] : Fixtures()) {
    std::ifstream in(std::filesystem::path(WORDDOS_FIXTURES_DIR) / name, std::ios::binary);
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, bytes) << name << " differs from its description: write the fixtures again";
  }
}

}  // namespace
}  // namespace wdtest
