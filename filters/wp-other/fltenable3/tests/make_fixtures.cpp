// Writes the fixtures into the folder given: fltenable3_fixtures DIR
#include "fixtures.hpp"

int main(int argc, char** argv) { return wpother::build::WriteFixtures(argc, argv, en3test::Fixtures()); }
