// Writes the fixtures into the folder given: fltwordmarc_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, wmtest::Fixtures()); }
