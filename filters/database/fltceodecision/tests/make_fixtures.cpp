// Writes the fixture database into the folder given:
//   fltceodecision_fixtures filters/database/fltceodecision/tests/fixtures
#include "fixtures.hpp"
#include "support/fixture_files.hpp"

int main(int argc, char** argv) {
  return sftest::WriteFixtureFiles(argc, argv, {{"sample.dcb", dbtest::Sample().Write()}});
}
