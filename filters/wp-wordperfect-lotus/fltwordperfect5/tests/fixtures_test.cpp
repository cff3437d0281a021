// The fixture files are what the builder gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixtures.hpp"

namespace wp5test {
namespace {

// Compares the builder's documents, byte for byte, with the files of the same names in
// WP5_FIXTURES_DIR; a file that cannot be opened stops the test, a differing one lets the rest be
// compared.
TEST(Wp5Fixtures, FilesAreWhatTheBuilderGives) {
  for (const auto& [name, bytes] : Fixtures()) {
    std::ifstream in(std::string(WP5_FIXTURES_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name << ": run fltwordperfect5_fixtures tests/fixtures";
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, bytes) << name << ": run fltwordperfect5_fixtures tests/fixtures";
  }
}

}  // namespace
}  // namespace wp5test
