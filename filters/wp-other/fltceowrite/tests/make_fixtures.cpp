// Writes the fixtures into the folder given: fltceowrite_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, cwrtest::Fixtures()); }
