// Writes the fixtures into the folder given: fltjustwrite_fixtures DIR
#include "fixtures.hpp"
#include "wpother/builders.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, jwtest::StoredFixtures()); }
