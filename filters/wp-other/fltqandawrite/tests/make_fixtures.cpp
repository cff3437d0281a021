// Writes the fixtures into the folder given: fltqandawrite_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, qatest::Fixtures()); }
