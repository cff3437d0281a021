// Writes the fixtures into the folder given: fltwordstar2k_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, ws2ktest::Fixtures()); }
