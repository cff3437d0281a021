// Writes the fixture files into the folder given:
//   fltframework_fixtures filters/database/fltframework/tests/fixtures
#include "fixtures.hpp"
#include "support/fixture_files.hpp"

int main(int argc, char** argv) {
  return sftest::WriteFixtureFiles(argc, argv,
                                   {{"texts.fw3", fwtest::Texts().Write()}, {"nested.fw3", fwtest::Nested().Write()},
                                    {"mixed.fw3", fwtest::Mixed().Write()}});
}
