// Writes the fixture databases into the folder given:
//   fltrbase_fixtures filters/database/fltrbase/tests/fixtures
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures.hpp"

namespace {

bool WriteFile(const std::string& path, const rbtest::Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is reported here too, since the stream keeps its fail state and the write then
  // does nothing; the folder must already exist.
  return static_cast<bool>(f);
}

bool Write(const std::string& dir, const std::string& name, const rbtest::Database& db) {
  const rbtest::Files f = db.Write();
  // Name "X" gives X1.RBF for the schema and X2.RBF for the data, which is skipped if the schema
  // fails.
  return WriteFile(dir + "/" + name + "1.RBF", f.schema) && WriteFile(dir + "/" + name + "2.RBF", f.data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // A failure on X skips EMPTY, and files already written stay.
  const bool ok = Write(dir, "X", rbtest::Sample()) && Write(dir, "EMPTY", rbtest::Empty());
  if (!ok) std::fprintf(stderr, "cannot write the fixtures to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
