// Writes the fixture tables (and memo files) into the folder given:
//   fltparadox_fixtures filters/database/fltparadox/tests/fixtures
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures.hpp"

namespace {

// Builds each fixture table in memory and writes it as a .db file, with a .mb memo file beside it
// when there is one to write. A failed write stops the run, as main chains the tables with &&, and
// gives exit code 1.
bool WriteFile(const std::string& path, const pxtest::Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool Write(const std::string& dir, const std::string& name, const pxtest::Table& t, bool withMemo) {
  const auto [table, memo] = t.Write();
  bool ok = WriteFile(dir + "/" + name + ".db", table);
  if (withMemo && !memo.empty()) ok = ok && WriteFile(dir + "/" + name + ".mb", memo);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Passing false keeps nomemo.mb from being written; that table must be read with its memo file
  // absent.
  const bool ok = Write(dir, "sample4", pxtest::Sample4(), true) && Write(dir, "sample3", pxtest::Sample3(), true) &&
                  Write(dir, "nomemo", pxtest::NoMemo(), false) && Write(dir, "empty", pxtest::Empty(), true);
  if (!ok) std::fprintf(stderr, "cannot write the fixtures to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
