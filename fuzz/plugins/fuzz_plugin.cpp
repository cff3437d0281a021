// libFuzzer driver for one plug-in (SF_FUZZ_PLUGIN, SF_FUZZ_FILEID): the
// full open, section, read, tell and seek cycle on the input, with a break
// policy and a return to a place chosen by a hash of the input (so that the
// seeds are whole documents), and
// the budgets and checks of the conformance suite. A finding aborts with the
// check's message; libFuzzer keeps the input as crash-*, which becomes a
// fixture of the plug-in's suite.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sf/conformance/conformance.hpp"

namespace {

sf::host::BreakPolicy PolicyOf(uint8_t b) {
  switch (b % 3) {
    case 0: return sf::host::BreakPolicy::Sections();
    case 1: return sf::host::BreakPolicy::Every();
    default: return sf::host::BreakPolicy::EveryNth(2u + b / 3u % 9u);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sf::conformance::Subject subject = [] {
    sf::conformance::Subject s{SF_FUZZ_PLUGIN, SF_FUZZ_FILEID};
    std::string error;
    auto plugin = sf::conformance::LoadPlugin(s.plugin, &error);
    if (!plugin) {
      std::fprintf(stderr, "cannot load %s: %s\n", SF_FUZZ_PLUGIN, error.c_str());
      std::abort();
    }
    if (s.fileId == 0 && !plugin->info().fileIds.empty()) s.fileId = plugin->info().fileIds.front();
    return s;
  }();
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  sf::conformance::RunOptions options;
  options.policy = PolicyOf(static_cast<uint8_t>(hash));
  const auto back = static_cast<uint8_t>(hash >> 8);
  options.returnAtStop = back % 4 == 0 ? 1u + back / 4u % 16u : 0u;
  options.keepTrace = false;
  const std::vector<uint8_t> bytes(data, data + size);
  const auto r = sf::conformance::RunDocument(subject, bytes, "", options);
  if (r.faults.empty() && r.problems.empty()) return 0;
  for (const auto& f : r.faults) std::fprintf(stderr, "protocol: %s\n", f.c_str());
  for (const auto& p : r.problems) std::fprintf(stderr, "robustness: %s\n", p.c_str());
  std::abort();
}
