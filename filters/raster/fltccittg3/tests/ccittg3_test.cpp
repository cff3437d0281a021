// Raw fax pages: the width found by the probe, the rows counted up to the
// end-of-page codes (with and without fill bits before each code), the
// pixels against the pages' source images, pages that do not decode, cut
// pages, damaged rows, and returns to a row after the input block slid.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/image.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using sf::host::BreakPolicy;
using sf::host::Image;
using sf::host::SectionImage;
using sf::host::StepResult;

constexpr uint16_t kFax = 1505;

Bytes Fixture(const std::string& name) {
  std::ifstream in(fs::path(CCITTG3_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(CCITTG3_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

struct Page {
  std::vector<SectionImage> images;
  sf::host::TraceSink trace;
  StepResult end = StepResult::Failed;
};

// The page read through the host with the trace and the image sink.
std::unique_ptr<Page> Read(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  auto page = std::make_unique<Page>();
  sf::host::MemoryFile file(bytes);
  sf::host::ImageSink images;
  {
    sf::host::Document doc(Plugin(), file);
    doc.SetPolicy(policy);
    doc.AddSink(&page->trace);
    doc.AddSink(&images);
    EXPECT_TRUE(doc.Open(kFax, "page.g3")) << doc.message();
    page->end = doc.ReadToEnd();
    doc.Close();
  }
  images.Finish();
  page->images = images.images();
  return page;
}

Image Pbm(const std::string& name) {
  std::string error;
  auto image = sf::host::ReadPnm(fs::path(CCITTG3_FIXTURE_DIR) / name, &error);
  EXPECT_TRUE(image) << error;
  return image ? *image : Image{};
}

TEST(FaxPages, WidthRowsAndPixelsAsTheSourceImages) {
  struct Case {
    const char* page;
    const char* source;
  };
  const Case cases[] = {
      {"letter-1728.g3", "letter-1728.pbm"},
      {"letter-1728-align8.g3", "letter-1728.pbm"},
      {"lines-2048.g3", "lines-2048.pbm"},  // more than one input block
      {"lines-2432-align8.g3", "lines-2432.pbm"},
  };
  for (const Case& c : cases) {
    const auto page = Read(Fixture(c.page));
    EXPECT_EQ(page->end, StepResult::Ended) << c.page;
    ASSERT_EQ(page->images.size(), 1u) << c.page;
    const SectionImage& got = page->images[0];
    const Image want = Pbm(c.source);
    EXPECT_TRUE(got.complete) << c.page << ": " << got.Describe();
    EXPECT_EQ(got.image.width, want.width) << c.page;
    EXPECT_EQ(got.image.height, want.height) << c.page;
    EXPECT_TRUE(got.image.pixels == want.pixels) << c.page;
    EXPECT_TRUE(sftest::TraceLinesOf(page->trace.lines(), {"SOREPORTERROR"}).empty()) << c.page;
  }
}

// Six end-of-line codes one after another end the page: rows behind them
// are not counted.
TEST(FaxPages, TheEndOfPageCodesEndTheCount) {
  Bytes bytes = Fixture("letter-1728.g3");
  const Bytes more = Fixture("letter-1728.g3");
  bytes.insert(bytes.end(), more.begin(), more.end());
  const auto page = Read(bytes);
  ASSERT_EQ(page->images.size(), 1u);
  EXPECT_EQ(page->images[0].image.height, 29u);
  EXPECT_TRUE(page->images[0].image.pixels == Pbm("letter-1728.pbm").pixels);
}

// Stored most significant bit first, the page decodes at no width: the
// report, a page of no rows, and the end at the first read.
TEST(FaxPages, APageThatDoesNotDecodeEndsAtOnce) {
  for (const char* name : {"msb-first.g3", "empty"}) {
    const auto page = Read(std::string(name) == "empty" ? Bytes{} : Fixture(name));
    EXPECT_EQ(page->end, StepResult::Ended) << name;
    const auto& lines = page->trace.lines();
    EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOREPORTERROR"}).size(), 1u) << name;
    EXPECT_TRUE(sftest::TraceLinesOf(lines, {"SOEMITSCANLINES"}).empty()) << name;
    const auto breaks = sftest::TraceLinesOf(lines, {"SOBREAK"});
    ASSERT_FALSE(breaks.empty()) << name;
    EXPECT_NE(breaks.back().find("SO_BREAK_EOF"), std::string::npos) << name;
  }
}

// A cut page delivers the rows it has; a row damaged in the middle goes out
// as far as it decodes, and the rows after it are found again.
TEST(FaxPages, CutAndDamagedPages) {
  const auto cut = Read(Fixture("cut.g3"));
  EXPECT_EQ(cut->end, StepResult::Ended);
  ASSERT_EQ(cut->images.size(), 1u);
  EXPECT_EQ(cut->images[0].image.width, 1728u);
  EXPECT_GT(cut->images[0].rows, 0u);
  EXPECT_LT(cut->images[0].rows, 29u);

  Bytes damaged = Fixture("letter-1728.g3");
  const Image want = Pbm("letter-1728.pbm");
  damaged[damaged.size() / 2] ^= 0x5A;
  const auto page = Read(damaged);
  ASSERT_EQ(page->images.size(), 1u);
  const Image& got = page->images[0].image;
  EXPECT_EQ(got.width, 1728u);
  ASSERT_EQ(got.height, want.height);
  // The first and last rows are whole.
  EXPECT_TRUE(std::equal(got.pixels.begin(), got.pixels.begin() + 1728, want.pixels.begin()));
  EXPECT_TRUE(std::equal(got.pixels.end() - 1728, got.pixels.end(), want.pixels.end() - 1728));
}

// A stop at every row gives the rows of the straight read.
TEST(FaxPages, StopsAtEveryRow) {
  const Bytes bytes = Fixture("lines-2048.g3");
  const auto straight = Read(bytes);
  const auto stopped = Read(bytes, BreakPolicy::Every());
  EXPECT_EQ(stopped->end, StepResult::Ended);
  EXPECT_EQ(sftest::TraceLinesOf(stopped->trace.lines(), {"SOEMITSCANLINES"}),
            sftest::TraceLinesOf(straight->trace.lines(), {"SOEMITSCANLINES"}));
}

}  // namespace
