// Bitmap sections assembled into pictures, and the picture files, through
// scripts of the scripted plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/image.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

// SF_TEST_PLUGIN_DIR has to come from the build as a string literal, because it is passed straight
// to the std::string constructor.
const std::string kScriptPlugin = std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so";

// A bitmap section: its header and colours, then one band a line each.
std::string Section(unsigned flags, unsigned width, unsigned height, unsigned bits, unsigned linesPerBand = 1) {
  // The record is ten words, so its first word, 20, is its own size in bytes. The width goes in
  // twice: as the picture's width and as the width of a band. Tests that need the two to differ
  // write the record out by hand.
  return "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:" + std::to_string(flags) + " w:" +
         std::to_string(width) + " w:" + std::to_string(height) + " w:" + std::to_string(width) + " w:" +
         std::to_string(linesPerBand) + " w:" + std::to_string(bits) + " w:1 w:72 w:72}\n";
}

// Each band is followed by break 8, the last one too, so a script still has to add its own SOBREAK
// 3 (another section follows) or SOBREAK 2 (the end).
std::string Band(const std::string& hex) { return "SOEMITSCANLINES {x:" + hex + "}\nSOBREAK 8 0\n"; }

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Plays the script with every break answered 1 and keeps its images.
std::vector<SectionImage> Assemble(const std::string& script) {
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  EXPECT_NE(plugin, nullptr) << error;
  // The ASSERT macros return without a value and cannot be used in a function that returns one, so
  // the failure is recorded by EXPECT and the function left by hand. Callers then fail on the
  // number of images.
  if (!plugin) return {};
  MemoryFile file(Bytes(script));
  // Declared before the document, like the file, so that both are destroyed after it; the document
  // is given the address of this sink.
  ImageSink images;
  Document doc(plugin, file);
  doc.SetPolicy(BreakPolicy::Every());
  doc.AddSink(&images);
  EXPECT_TRUE(doc.Open(4999, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  // The images are taken after the document is closed and the sink finished, so that a last
  // section still being gathered is counted in.
  images.Finish();
  return images.images();
}

// Goes through At, so grey levels and palette indices come out as colours and one comparison
// serves each pixel kind.
std::vector<Rgb> Row(const Image& image, uint32_t y) {
  std::vector<Rgb> row;
  for (uint32_t x = 0; x < image.width; ++x) row.push_back(image.At(x, y));
  return row;
}

std::vector<Rgb> Greys(std::initializer_list<uint8_t> values) {
  std::vector<Rgb> row;
  for (uint8_t v : values) row.push_back({v, v, v});
  return row;
}

// A directory of its own for one test, removed with its contents when the object goes out of
// scope, also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/sfimage-test-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

TEST(ImageSink, OneBitWhoseZeroIsWhite) {
  // 576 x 720, flags 0x44, a 72-byte band a line: line y starts with the
  // byte y % 256, the rest of each band is zero.
  std::string script = Section(0x44, 576, 720, 1);
  script += "read\n";
  for (unsigned y = 0; y < 720; ++y) {
    char hex[3];
    // Two digits and the terminating zero fill the three characters exactly; the remainder by 256
    // keeps the number to two digits.
    std::snprintf(hex, sizeof hex, "%02X", y % 256);
    // 576 pixels at one bit are 72 bytes, or 144 hex digits: the two of the line's byte and 142
    // zeros.
    script += Band(std::string(hex) + std::string(142, '0'));
  }
  script += "SOBREAK 2 0\n";
  const auto images = Assemble(script);
  ASSERT_EQ(images.size(), 1u);
  const SectionImage& s = images[0];
  ASSERT_TRUE(s.assembled) << s.note;
  EXPECT_TRUE(s.complete);
  EXPECT_EQ(s.rows, 720u);
  EXPECT_EQ(s.image.kind, PixelKind::Bilevel);
  ASSERT_EQ(s.image.width, 576u);
  ASSERT_EQ(s.image.height, 720u);
  for (uint32_t y = 0; y < 720; y += 7) {
    // The first eight pixels, which hold the line's byte, are checked one by one; beyond them each
    // pixel is a zero bit, and one in thirteen is enough.
    for (uint32_t x = 0; x < 576; x += (x < 8 ? 1 : 13)) {
      // The highest bit is the leftmost pixel. For y = 7 the byte is 00000111, so pixels 5, 6 and
      // 7 are set and, with flag 0x40 making zero white, come out black.
      const bool bit = x < 8 && ((y % 256) & (0x80u >> x)) != 0;
      ASSERT_EQ(s.image.At(x, y).r, bit ? 0 : 255) << x << "," << y;
    }
  }
}

// A sample v of n bits becomes v * 255 / (2^n - 1), and flag 0x40 turns the result round. At 4
// bits 8 gives 136, shown as 255 - 136 = 119. At 6 bits the bytes 01 5A BF split into 0, 21, 42
// and 63, which give 0, 85, 170 and 255.
TEST(ImageSink, GreyLevelsScaleToTheFullRange) {
  struct Case {
    const char* what;
    unsigned flags;
    unsigned bits;
    const char* band;
    std::vector<Rgb> pixels;
  };
  const Case cases[] = {
      {"1-bit MONO, 0 black", 0x04, 1, "A0", Greys({255, 0, 255})},
      {"1-bit GRAY, 0 black", 0x02, 1, "A0", Greys({255, 0, 255})},
      {"2-bit GRAY", 0x02, 2, "1B", Greys({0, 85, 170, 255})},
      {"4-bit GRAY, 0 white", 0x42, 4, "0F8F", Greys({255, 0, 119, 0})},
      {"6-bit GRAY", 0x02, 6, "015ABF", Greys({0, 85, 170, 255})},
      {"6-bit GRAY ends", 0x02, 6, "03F000", Greys({0, 255, 0})},
      {"8-bit GRAY, 0 white", 0x42, 8, "00FF40", Greys({255, 0, 191})},
      {"8-bit GRAY", 0x02, 8, "00FF40", Greys({0, 255, 64})},
  };
  for (const Case& c : cases) {
    // The width follows from the expected pixels, so bits left over in the band are padding:
    // 03F000 holds four 6-bit samples, of which three are shown.
    const auto width = static_cast<unsigned>(c.pixels.size());
    const auto images = Assemble(Section(c.flags, width, 1, c.bits) + "read\n" + Band(c.band) + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u) << c.what;
    ASSERT_TRUE(images[0].assembled) << c.what << ": " << images[0].note;
    EXPECT_EQ(Row(images[0].image, 0), c.pixels) << c.what;
    // The kind follows the flag and not the depth: one bit with the GRAY flag is still Grey, and
    // Bilevel is expected for MONO alone.
    EXPECT_EQ(images[0].image.kind, c.flags == 0x04 ? PixelKind::Bilevel : PixelKind::Grey) << c.what;
  }
}

// The entries are given as words whose high bytes must be dropped: 0xFFC0 0x1210 0xAB20 is the
// colour C0 10 20.
TEST(ImageSink, PaletteEntriesCountTheirLowBytesAndAnIndexBeyondThemIsBlack) {
  const std::string palette =
      "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 0xFFC0 0x1210 0xAB20\nSODEFINEPALETTEENTRY 1 2 3\nSOENDPALETTE\n";
  const Rgb c0{0xC0, 0x10, 0x20};
  const Rgb c1{1, 2, 3};
  const Rgb black{0, 0, 0};
  struct Case {
    unsigned bits;
    const char* band;
  };
  // The three bands spell the same indices 0, 1, 2, 3 at different depths; 1B is 00 01 10 11 in
  // binary. Two entries are defined, so indices 2 and 3 have no colour and are expected black.
  for (const Case& c : {Case{2, "1B"}, Case{8, "00010203"}, Case{4, "0123"}}) {
    const auto images = Assemble(Section(0x08, 4, 1, c.bits) + palette + "read\n" + Band(c.band) + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0].image;
    EXPECT_EQ(images[0].paletteEntries, 2u);
    EXPECT_EQ(image.kind, PixelKind::Indexed) << c.bits;
    // The image has to count as valid although its band names indices beyond the defined entries.
    EXPECT_TRUE(image.Valid());
    EXPECT_EQ(Row(image, 0), (std::vector<Rgb>{c0, c1, black, black})) << c.bits;
  }
}

TEST(ImageSink, OrderAndLayoutOfTheLines) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::vector<Rgb>> rows;
  };
  // Flag 0x01 added to GRAY means bottom-up: the first band, 0A, ends in the last row. With two
  // lines a band, 01020304 fills rows 1 2 and 3 4. In the case of height 3 the second band brings
  // a fourth line, 04, which must be dropped while the image still counts as complete.
  const Case cases[] = {
      {"bottom-up lines are flipped", Section(0x03, 1, 3, 8) + "read\n" + Band("0A") + Band("14") + Band("1E"),
       {Greys({30}), Greys({20}), Greys({10})}},
      {"two lines a band", Section(0x02, 2, 4, 8, 2) + "read\n" + Band("01020304") + Band("05060708"),
       {Greys({1, 2}), Greys({3, 4}), Greys({5, 6}), Greys({7, 8})}},
      {"the last band runs past the height", Section(0x02, 1, 3, 8, 2) + "read\n" + Band("0102") + Band("0304"),
       {Greys({1}), Greys({2}), Greys({3})}},
      {"BGR is swapped", Section(0x20, 2, 1, 24) + "read\n" + Band("010203040506"), {{{3, 2, 1}, {6, 5, 4}}}},
      {"RGB as it comes", Section(0x10, 2, 1, 24) + "read\n" + Band("010203040506"), {{{1, 2, 3}, {4, 5, 6}}}},
  };
  for (const Case& c : cases) {
    const auto images = Assemble(c.script + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u) << c.what;
    ASSERT_TRUE(images[0].complete) << c.what << ": " << images[0].Describe();
    // An ASSERT, because the loop below reads as many rows as are expected and must not go past
    // the image.
    ASSERT_EQ(images[0].image.height, c.rows.size()) << c.what;
    for (uint32_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(Row(images[0].image, y), c.rows[y]) << c.what << " row " << y;
  }
}

TEST(ImageSink, RowsNotDeliveredStayWhite) {
  const Rgb white{255, 255, 255};
  struct Case {
    const char* what;
    std::string script;
    PixelKind kind;
  };
  // The colours are chosen so that a delivered row is black in each case, the palette's single
  // entry included. White is not in that palette, yet the missing rows have to show it.
  const Case cases[] = {
      {"grey", Section(0x02, 2, 3, 8), PixelKind::Grey},
      {"bottom-up", Section(0x03, 2, 3, 8), PixelKind::Grey},
      {"palette", Section(0x08, 2, 3, 8) + "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 0 0 0\nSOENDPALETTE\n",
       PixelKind::Indexed},
      {"RGB", Section(0x10, 2, 3, 24), PixelKind::Rgb},
  };
  for (const Case& c : cases) {
    // Six zero bytes are one full row of two 24-bit pixels. At 8 bits a row takes two of them, and
    // the four left over must not be counted as further rows.
    const auto images = Assemble(c.script + "SOREPORTERROR 2\nread\n" + Band("000000000000") + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u) << c.what;
    const SectionImage& s = images[0];
    ASSERT_TRUE(s.assembled) << c.what << ": " << s.note;
    EXPECT_FALSE(s.complete) << c.what;
    EXPECT_EQ(s.rows, 1u) << c.what;
    EXPECT_EQ(s.image.kind, c.kind) << c.what;
    EXPECT_TRUE(s.image.Valid()) << c.what;
    // The case's label also selects the expected row, so renaming the case means changing this
    // comparison too.
    const bool bottomUp = std::string(c.what) == "bottom-up";
    for (uint32_t y = 0; y < 3; ++y) {
      // A bottom-up picture receives its lowest row first, so the one delivered band is row 2
      // there and row 0 in the other cases.
      const bool delivered = y == (bottomUp ? 2u : 0u);
      EXPECT_EQ(s.image.At(1, y), delivered ? Rgb{} : white) << c.what << " row " << y;
    }
    EXPECT_NE(s.Describe().find("incomplete: 1 of 3 rows"), std::string::npos) << s.Describe();
  }
}

TEST(ImageSink, PixelsPastANarrowBandStayWhite) {
  // Band width 2 of a width of 3 (the validator reports it): the third
  // pixel of each line is not delivered.
  const Rgb white{255, 255, 255};
  // Red as entry 0 sets the delivered pixels apart from both the white of missing ones and the
  // black of an index without an entry.
  const Rgb red{255, 0, 0};
  const std::string palette = "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 255 0 0\nSOENDPALETTE\n";
  struct Case {
    const char* what;
    std::string script;
    std::vector<Rgb> row;
  };
  // Written out instead of built by Section, which makes the band as wide as the picture: here the
  // picture's width is 3 and the band's is 2.
  const Case cases[] = {
      {"grey", "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:2 w:3 w:2 w:2 w:1 w:8 w:1}\n", {{}, {}, white}},
      {"palette", "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:8 w:3 w:2 w:2 w:1 w:8 w:1}\n" + palette,
       {red, red, white}},
  };
  for (const Case& c : cases) {
    const auto images = Assemble(c.script + "read\n" + Band("0000") + Band("0000") + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u) << c.what;
    EXPECT_TRUE(images[0].image.Valid()) << c.what;
    for (uint32_t y = 0; y < 2; ++y) EXPECT_EQ(Row(images[0].image, y), c.row) << c.what;
  }
}

TEST(ImageSink, ImagesThatAreNotAssembled) {
  struct Case {
    std::string header;
    const char* note;
  };
  // 65535 x 4097 is 268,496,895, just above 2^28 = 268,435,456; one row fewer would be below it.
  // Flags 0x12 set GRAY and RGB together, and flags 0 set neither.
  const Case cases[] = {
      {Section(0x02, 0, 5, 8), "no pixels"},
      {Section(0x02, 65535, 4097, 8), "more than 2^28 pixels"},
      {Section(0x02, 4, 1, 3), "GRAY at 3 bits per pixel"},
      {Section(0x10, 4, 1, 8), "RGB at 8 bits per pixel"},
      {Section(0x00, 4, 1, 8), "no pixel form"},
      {Section(0x12, 4, 1, 8), "more than one pixel form"},
  };
  for (const Case& c : cases) {
    const auto images = Assemble(c.header + "read\n" + Band("00") + "SOBREAK 2 0\n");
    // A section that cannot be assembled is still listed, with the reason in its note and no
    // pixels, and the read goes on to its normal end.
    ASSERT_EQ(images.size(), 1u) << c.note;
    EXPECT_FALSE(images[0].assembled) << c.note;
    EXPECT_TRUE(images[0].image.pixels.empty()) << c.note;
    EXPECT_NE(images[0].Describe().find(c.note), std::string::npos) << images[0].Describe();
  }
}

TEST(ImageSink, SectionsAreNumberedAndAReturnChangesNothing) {
  // A grey picture of four bands, a text section and an RGB picture of two bands. The text section
  // yields no image but uses up number 002, hence the names 001 and 003.
  std::string script = Section(0x02, 2, 4, 8) + "read\n" + Band("0102") + Band("0304") + Band("0506") +
                       Band("0708") + "SOBREAK 3 0\n" + "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 65\nSOBREAK 3 0\n" +
                       Section(0x10, 1, 2, 24) + "read\n" + Band("010203") + Band("040506") + "SOBREAK 2 0\n";
  const auto straight = Assemble(script);
  ASSERT_EQ(straight.size(), 2u);
  EXPECT_EQ(straight[0].Name(), "001");
  EXPECT_EQ(straight[1].Name(), "003");

  // Back from the first image's third line to its first, and from the
  // second image's first line to before the text section: the images are
  // those of the straight read.
  std::string error;
  auto plugin = Plugin::Load(kScriptPlugin, &error);
  ASSERT_NE(plugin, nullptr) << error;
  MemoryFile file(Bytes(script));
  ImageSink images;
  Document doc(plugin, file);
  doc.SetPolicy(BreakPolicy::Every());
  doc.AddSink(&images);
  ASSERT_TRUE(doc.Open(4999, ""));
  std::vector<Bookmark> marks;  // marks[n]: after n steps of the straight read
  size_t at = 0;                // steps of the straight read done
  int returns = 0;
  // Starting from Stopped lets the first pass take marks[0] before any step. The increment runs
  // after the step, so at the top of the loop the count is that of the straight read's steps done.
  for (StepResult r = StepResult::Stopped; r != StepResult::Ended; ++at) {
    ASSERT_NE(r, StepResult::Failed) << doc.message();
    // A mark is taken the first time a position is reached. Steps repeated after a return find at
    // below marks.size() and keep the earlier marks.
    if (at == marks.size()) {
      auto mark = doc.Mark();
      ASSERT_TRUE(mark);
      marks.push_back(*mark);
    }
    // The replay passes position 3 again, so the number of returns is part of the condition;
    // without it the loop would jump back for ever.
    if ((returns == 0 && at == 3) || (returns == 1 && at == 7)) {
      // The count has to go back with the document: after marks[1] is restored, the next step is
      // the second one of the straight read once more.
      at = returns == 0 ? 1 : 5;
      ASSERT_TRUE(doc.Restore(marks[at])) << doc.message();
      ++returns;
    }
    r = doc.Step();
  }
  // Without this the comparison below could pass on a read that never went back.
  EXPECT_EQ(returns, 2);
  doc.Close();
  images.Finish();
  ASSERT_EQ(images.images().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(images.images()[i].complete);
    EXPECT_EQ(images.images()[i].image.pixels, straight[i].image.pixels) << i;
  }
}

TEST(ImageFiles, ThePngReadBackEqualsThePnm) {
  const std::string palette = "SOBEGINPALETTE\nSODEFINEPALETTEENTRY 200 10 20\nSODEFINEPALETTEENTRY 0 90 0\nSOENDPALETTE\n";
  struct Case {
    const char* what;
    std::string script;
    const char* extension;
  };
  // The extension follows the pixel kind. PNM has no palette form, so indexed pictures are written
  // as colours in a ppm. The incomplete one delivers one row of three, so its files must also
  // carry white, which is not among the palette's two entries.
  const Case cases[] = {
      {"mono", Section(0x04, 10, 2, 1) + "read\n" + Band("A5C0") + Band("0F00"), "pbm"},
      {"grey", Section(0x02, 3, 2, 4) + "read\n" + Band("0F30") + Band("9AB0"), "pgm"},
      {"palette", Section(0x08, 4, 2, 2) + palette + "read\n" + Band("1B") + Band("E4"), "ppm"},
      {"incomplete palette", Section(0x08, 4, 3, 2) + palette + "read\n" + Band("1B"), "ppm"},
      {"BGR", Section(0x20, 2, 2, 24) + "read\n" + Band("0102030405FF") + Band("807F00FFFFFF"), "ppm"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto images = Assemble(c.script + "SOBREAK 2 0\n");
    ASSERT_EQ(images.size(), 1u) << c.what;
    const Image& image = images[0].image;
    ASSERT_EQ(std::string(ImageExtension(image, ImageFormat::Pnm)), c.extension) << c.what;
    const fs::path png = dir.path() / (std::string(c.what) + ".png");
    const fs::path pnm = dir.path() / (std::string(c.what) + "." + c.extension);
    std::string error;
    ASSERT_TRUE(WriteImage(image, ImageFormat::Png, png, &error)) << error;
    ASSERT_TRUE(WriteImage(image, ImageFormat::Pnm, pnm, &error)) << error;
    const auto fromPng = ReadImage(png, &error);
    ASSERT_TRUE(fromPng) << error;
    const auto fromPnm = ReadImage(pnm, &error);
    ASSERT_TRUE(fromPnm) << error;
    EXPECT_EQ(fromPng->pixels, fromPnm->pixels) << c.what;
    // Comparing the two files with each other would miss an error common to both, so the PNG is
    // also held against the image in memory.
    EXPECT_EQ(fromPng->pixels, ToRgb(image).pixels) << c.what;
  }
}

TEST(ImageFiles, PlainAndScaledPnm) {
  TempDir dir;
  struct Case {
    std::string text;
    std::vector<Rgb> pixels;
  };
  // The same file is overwritten for each case, so a picture has to be read before the next one is
  // written.
  auto write = [&](const std::string& text) {
    const fs::path path = dir.path() / "a.pnm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path;
  };
  // In P1 and P4 a set bit is black: 80 40 over ten pixels blackens the first and the last.
  // Samples of P2 and P5 are scaled by the stated maximum, so 15 of 15 and 3 of 3 become 255. The
  // explicit length of the P5 text keeps its zero byte, at which a plain literal would end.
  const Case cases[] = {
      {"P1\n# a comment\n3 1\n1 0 1\n", Greys({0, 255, 0})},
      {"P1\n3 1\n101", Greys({0, 255, 0})},
      {"P2\n2 1\n15\n0 15\n", Greys({0, 255})},
      {"P3 1 1 255 1 2 3\n", {{1, 2, 3}}},
      {std::string("P5\n2 1\n3\n\x00\x03", 11), Greys({0, 255})},
      {std::string("P4\n10 1\n\x80\x40", 10), Greys({0, 255, 255, 255, 255, 255, 255, 255, 255, 0})},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto image = ReadImage(write(c.text), &error);
    ASSERT_TRUE(image) << c.text << ": " << error;
    EXPECT_EQ(Row(*image, 0), c.pixels) << c.text;
  }
  // An unknown type, a maximum of 65535, three bytes of pixels where 2 x 2 x 3 = 12 are due, and a
  // width of zero. Each must be refused with a message.
  for (const char* bad : {"P7\n1 1\n", "P5\n2 1\n65535\n", "P6\n2 2\n255\nabc", "P2\n0 1\n255\n"}) {
    std::string error;
    EXPECT_FALSE(ReadImage(write(bad), &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
