// Writes the fixture databases into the folder given:
//   fltmacworksdb_fixtures filters/database/fltmacworksdb/tests/fixtures
#include "fixtures.hpp"
#include "support/fixture_files.hpp"

int main(int argc, char** argv) {
  mwtest::Database mac = mwtest::Sample();
  mac.macBinary = true;
  mac.blockBefore = true;
  mac.namesPadding = 2;
  return sftest::WriteFixtureFiles(argc, argv, {{"sample.wdb", mwtest::Sample().Write()}, {"macbinary.wdb", mac.Write()}});
}
