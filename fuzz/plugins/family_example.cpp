// Family code in miniature: the fuzz build compiles it with the coverage
// instrumentation, as every family library, and checks that it did.
#include <cstdint>

namespace sf::family_example {

// The sum of a record's words with a branch for the fuzzer to see.
uint32_t WordSum(const uint8_t* data, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const auto word = static_cast<uint32_t>(data[i] | (data[i + 1] << 8));
    sum += word > 0x7FFFu ? word - 0x8000u : word;
  }
  return sum;
}

}  // namespace sf::family_example
