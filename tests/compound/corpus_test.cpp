// Every real compound file among the sample documents opens, lists its tree and
// delivers each stream in full.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sf/cfb/compound_file.hpp"

namespace sf::cfb {
namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() {
  const char* env = std::getenv("SF_CORPUS_DIR");
  // An environment variable that is set but empty counts as unset, so the directory fixed at build
  // time is used.
  return env != nullptr && *env != '\0' ? fs::path(env) : fs::path(SF_CFB_CORPUS_DIR);
}

bool HasCompoundSignature(const fs::path& path) {
  static constexpr std::array<unsigned char, 8> kSig = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::array<char, 8> head{};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than eight bytes fails the read and counts as not compound.
  if (!in.read(head.data(), head.size())) return false;
  for (size_t i = 0; i < kSig.size(); ++i) {
    // The cast matters where char is signed: 0xD0 would be -48 there and never equal 208.
    if (static_cast<unsigned char>(head[i]) != kSig[i]) return false;
  }
  return true;
}

std::vector<fs::path> CompoundCorpusFiles() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path dir = CorpusDir();
  // A missing directory gives an empty list, which the test turns into a skip, not a failure.
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec) && HasCompoundSignature(entry.path())) out.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps runs and their messages comparable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CompoundCorpus, EveryCompoundFileListsAndReadsCompletely) {
  const std::vector<fs::path> files = CompoundCorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no compound files under " << CorpusDir();
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::string error;
    const auto source = FileSource::OpenPath(path.string(), &error);
    ASSERT_TRUE(source) << error;
    const auto file = CompoundFile::Open(source, &error);
    ASSERT_TRUE(file) << error;
    const std::vector<ListEntry> list = file->List();
    // A list with only the root would mean that no content was found.
    ASSERT_GT(list.size(), 1u);
    EXPECT_EQ(list[0].type, EntryType::kRoot);
    std::vector<uint8_t> buf;
    for (const ListEntry& e : list) {
      if (e.type != EntryType::kStream) continue;
      SCOPED_TRACE(e.path);
      const auto stream = file->OpenStream(e.id);
      ASSERT_TRUE(stream);
      EXPECT_EQ(stream->Size(), e.size);
      buf.resize(static_cast<size_t>(stream->Size()));
      // One read must fetch the whole stream, so the listed size, the size the stream offers and
      // the count returned all have to agree.
      EXPECT_EQ(stream->Read(0, buf.data(), buf.size()), e.size);
    }
  }
}

}  // namespace
}  // namespace sf::cfb
