// Writes the fixtures into the folder given: fltceoword_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, ceotest::Fixtures()); }
