// Writes the fixture databases into the folder given:
//   fltceodecision_fixtures filters/database/fltceodecision/tests/fixtures
#include <cstdio>
#include <utility>

#include "fixtures.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::pair<const char*, dbtest::Bytes> files[] = {{"sample.dcb", dbtest::Sample().Write()}};
  for (const auto& [name, bytes] : files) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s", argv[1], name);
    std::FILE* f = std::fopen(path, "wb");
    const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
    if (!ok) {
      std::fprintf(stderr, "cannot write %s\n", path);
      return 1;
    }
  }
  return 0;
}
