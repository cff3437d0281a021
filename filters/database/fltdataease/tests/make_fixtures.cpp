// Writes the fixture tables (form and data file) into the folder given:
//   fltdataease_fixtures filters/database/fltdataease/tests/fixtures
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures.hpp"

namespace {

// Turns each pair of byte vectors into two files named after the table, stopping at the first
// failure reported. Opening truncates, so a shorter table leaves no old tail; a failed open makes
// the write do nothing and yields false.
bool WriteFile(const std::string& path, const detest::Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool Write(const std::string& dir, const std::string& name, const std::pair<detest::Bytes, detest::Bytes>& t) {
  return WriteFile(dir + "/" + name + ".DBA", t.first) && WriteFile(dir + "/" + name + ".DBM", t.second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // SAMPLE goes first, and EMPTY is not attempted if it fails. The folder must already exist,
  // because opening a stream creates no directories.
  const bool ok = Write(dir, "SAMPLE", detest::Sample()) && Write(dir, "EMPTY", detest::Empty());
  if (!ok) std::fprintf(stderr, "cannot write the fixtures to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
