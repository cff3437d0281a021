// Writes the fixtures into the folder given: fltmultimate_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, mm36test::Fixtures()); }
