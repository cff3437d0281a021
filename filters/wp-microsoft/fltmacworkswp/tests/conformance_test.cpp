// What the shared conformance suite (sf_add_conformance: pacing, returns to
// places, robustness, allocation failure, protocol) does not check for this
// plug-in: that the fixture files are the documents the builder makes, and
// the plug-in's own rule for how a document ends: the end break, or after a
// damaged record header SO_ERROR_BADDATA, always as the last call; also for
// the other formats' word-processor samples, which it reads as records.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.hpp"

namespace macworks {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture files the conformance suite reads are these documents; with
// MACWORKS_WRITE_FIXTURES set they are written anew.
TEST(MacWorksConformance, FixtureFilesAreCurrent) {
  const std::filesystem::path dir(MACWORKS_FIXTURE_DIR);
  const bool write = std::getenv("MACWORKS_WRITE_FIXTURES") != nullptr;
  for (const auto& [name, bytes] : FixtureFiles()) {
    if (write) {
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
}

TEST(MacWorksConformance, FixturesEndNormally) {
  for (const auto& [name, bytes] : FixtureFiles()) {
    EXPECT_EQ(Trace(bytes).end, StepResult::Ended) << name;
  }
}

void ExpectEnds(const Bytes& bytes, const std::string& what) {
  const sf::host::TraceResult r = Trace(bytes, BreakPolicy::Every());
  ASSERT_TRUE(r.end == StepResult::Ended || r.end == StepResult::Failed) << what;
  ASSERT_FALSE(r.lines.empty()) << what;
  EXPECT_EQ(r.lines.back(), r.end == StepResult::Ended ? "SOBREAK code=SO_BREAK_EOF info=0"
                                                       : "SOREPORTERROR error=SO_ERROR_BADDATA")
      << what;
}

Bytes Cut(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(MacWorksConformance, DamagedFixturesEndWithTheEndBreakOrBadData) {
  uint32_t seed = 20261221;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const auto& [name, bytes] : FixtureFiles()) {
    for (size_t n = 0; n < bytes.size(); ++n) {
      ExpectEnds(Cut(bytes, n), name + " cut at " + std::to_string(n));
    }
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = bytes;
      for (int k = 0; k < 4; ++k) {
        // Record kinds, control bytes and lengths are what matters here.
        static constexpr uint8_t kTokens[] = {0x80, 0x02, 0x20, 0x05, 0x09, 0xFF, 0x00, 0xF0};
        const uint32_t r = next();
        damaged[r % damaged.size()] = (r & 0x100) != 0 ? kTokens[(r >> 9) % std::size(kTokens)]
                                                       : static_cast<uint8_t>(r >> 12);
      }
      ExpectEnds(damaged, name + " mutation " + std::to_string(round));
    }
  }
}

TEST(MacWorksConformance, OtherFormatsReadAsRecordsEndTheSameWay) {
  const std::filesystem::path dir = std::filesystem::path(MACWORKS_CORPUS_DIR) / "word-processor";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "no corpus";
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.file_size() <= 200000) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const Bytes bytes = ReadFile(path);
    const std::string name = path.filename().string();
    ExpectEnds(bytes, name);
    const size_t stride = std::max<size_t>(1, bytes.size() / 12);
    for (size_t n = 0; n < bytes.size(); n += stride) ExpectEnds(Cut(bytes, n), name + " cut");
  }
}

}  // namespace
}  // namespace macworks
