// Writes the fixture databases into the folder given:
//   fltreflex_fixtures filters/database/fltreflex/tests/fixtures
#include "fixtures.hpp"
#include "support/fixture_files.hpp"

int main(int argc, char** argv) {
  return sftest::WriteFixtureFiles(argc, argv,
                                   {{"sample.rxd", rxtest::Sample().Write()}, {"blocks.rxd", rxtest::Blocks().Write()}});
}
