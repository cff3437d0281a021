// Writes the fixtures into the folder given: fltmacwrite2_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, mw2test::Fixtures()); }
