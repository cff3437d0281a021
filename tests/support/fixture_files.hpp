// The main of a test fixture writer: the files given, written into the
// folder named on the command line; and long texts for the fixtures.
//
//   int main(int argc, char** argv) {
//     return sftest::WriteFixtureFiles(argc, argv, {{"a.ext", Bytes()}});
//   }
//
// Include "support/fixture_files.hpp" (header only, no test framework).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sftest {

// n letters a to z over and over from `first` (long texts for fixtures).
inline std::string Letters(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

inline int WriteFixtureFiles(int argc, char** argv,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : files) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
    if (!ok) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace sftest
