// libFuzzer driver for one plug-in (SF_FUZZ_PLUGIN, SF_FUZZ_FILEID): the
// full open, section, read, tell and seek cycle on the input, with a break
// policy and a return to a place chosen by a hash of the input (so that the
// seeds are whole documents), direct record reads at the record stops of
// database sections (the key just given and keys taken from the input), and
// the budgets and checks of the conformance suite. A finding aborts with the check's message; libFuzzer keeps the
// input as crash-*, which becomes a fixture of the plug-in's suite.
//
// Companion files: the fixtures (listed one a line in SF_FUZZ_FIXTURE_LIST)
// are read once at the start; each companion file one of them opens (a
// style sheet beside it, for example) is noted. The input is then also
// given, as that companion, to the fixture that opens it: written in a
// scratch folder beside a copy of the fixture and its other companions, so
// that the companion's parser is fuzzed as well as the document's.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/conformance/conformance.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

sf::host::BreakPolicy PolicyOf(uint8_t b) {
  switch (b % 3) {
    case 0: return sf::host::BreakPolicy::Sections();
    case 1: return sf::host::BreakPolicy::Every();
    default: return sf::host::BreakPolicy::EveryNth(2u + b / 3u % 9u);
  }
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

const sf::conformance::Subject& TheSubject() {
  static const sf::conformance::Subject subject = [] {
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
  return subject;
}

// A fixture that opens companion files, copied into its own scratch folder.
struct WithCompanions {
  fs::path document;  // the copy in the scratch folder
  Bytes bytes;
  std::vector<std::pair<std::string, Bytes>> companions;
};

struct Companions {
  fs::path scratch;
  std::vector<WithCompanions> fixtures;
  ~Companions() {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
  }
};

const Companions& TheCompanions() {
  static const Companions companions = [] {
    Companions c;
#ifdef SF_FUZZ_FIXTURE_LIST
    std::ifstream list(SF_FUZZ_FIXTURE_LIST);
    std::string line;
    sf::conformance::RunOptions plain;
    plain.keepTrace = false;
    plain.keepModel = false;
    while (std::getline(list, line)) {
      if (line.empty()) continue;
      const fs::path fixture(line);
      const Bytes bytes = ReadBytes(fixture);
      const auto r = sf::conformance::RunDocument(TheSubject(), bytes, fixture, plain);
      if (r.companions.empty()) continue;
      if (c.scratch.empty()) {
        c.scratch = fs::temp_directory_path() / ("sffuzz-" + std::to_string(::getpid()));
        fs::create_directories(c.scratch);
      }
      const fs::path folder = c.scratch / std::to_string(c.fixtures.size());
      fs::create_directories(folder);
      WithCompanions w{folder / fixture.filename(), bytes, {}};
      WriteBytes(w.document, bytes.data(), bytes.size());
      for (const fs::path& companion : r.companions) {
        Bytes b = ReadBytes(companion);
        WriteBytes(folder / companion.filename(), b.data(), b.size());
        w.companions.emplace_back(companion.filename().string(), std::move(b));
      }
      c.fixtures.push_back(std::move(w));
    }
#endif
    return c;
  }();
  return companions;
}

void Judge(const sf::conformance::RunResult& r, const std::string& what) {
  if (r.faults.empty() && r.problems.empty()) return;
  if (!what.empty()) std::fprintf(stderr, "%s\n", what.c_str());
  for (const auto& f : r.faults) std::fprintf(stderr, "protocol: %s\n", f.c_str());
  for (const auto& p : r.problems) std::fprintf(stderr, "robustness: %s\n", p.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sf::conformance::Subject& subject = TheSubject();
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  sf::conformance::RunOptions options;
  options.policy = PolicyOf(static_cast<uint8_t>(hash));
  const auto back = static_cast<uint8_t>(hash >> 8);
  options.returnAtStop = back % 4 == 0 ? 1u + back / 4u % 16u : 0u;
  options.keepTrace = false;
  // Direct record reads with keys from the input (and ones that name no
  // record), wherever a read stops at a record.
  options.directKeys = {0, 0xFFFFFFFFu, static_cast<uint32_t>(size + 1)};
  for (size_t at = hash % 61; at + 4 <= size && options.directKeys.size() < 8; at += 1 + size / 5) {
    uint32_t key = 0;
    for (size_t k = 0; k < 4; ++k) key |= uint32_t{data[at + k]} << (8 * k);
    options.directKeys.push_back(key);
  }
  const Bytes bytes(data, data + size);
  Judge(sf::conformance::RunDocument(subject, bytes, "", options), "");

  // The input as a companion of a fixture that opens one.
  const Companions& c = TheCompanions();
  if (c.fixtures.empty()) return 0;
  const WithCompanions& w = c.fixtures[(hash >> 16) % c.fixtures.size()];
  const auto& [name, original] = w.companions[(hash >> 24) % w.companions.size()];
  const fs::path companion = w.document.parent_path() / name;
  if (!WriteBytes(companion, data, size)) return 0;
  const auto r = sf::conformance::RunDocument(subject, w.bytes, w.document, options);
  WriteBytes(companion, original.data(), original.size());
  Judge(r, "the input as the companion " + name + " of " + w.document.filename().string());
  return 0;
}
