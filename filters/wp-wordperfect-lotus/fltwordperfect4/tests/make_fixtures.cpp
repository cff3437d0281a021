// Writes the fixtures into the folder given: make_fixtures DIR
#include <cstdio>
#include <string>

#include "fixtures.hpp"

// Builds the fixtures in memory and writes each in binary mode under its own name, giving 1 at the
// first that fails and 2 for a wrong argument count. The folder must already exist, since fopen
// creates none.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const wp4test::Fixture& f : wp4test::Fixtures()) {
    const std::string path = std::string(argv[1]) + "/" + f.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(out);
  }
  return 0;
}
