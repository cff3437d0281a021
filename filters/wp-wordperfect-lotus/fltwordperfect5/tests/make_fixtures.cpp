// Writes the fixture documents into the folder given.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "fixtures.hpp"

// Writes one file per built document, over any already there under that name. Exits with 2 unless
// given exactly one argument, and with 1 at the first failed write, leaving later documents
// unwritten.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fltwordperfect5_fixtures DIR\n";
    return 2;
  }
  for (const auto& [name, bytes] : wp5test::Fixtures()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << path << ": cannot write\n";
      return 1;
    }
  }
  return 0;
}
