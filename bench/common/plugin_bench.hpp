// What every plug-in benchmark does the same way: load the plug-in once,
// read a document in memory to its end through the host, and write the
// generated document out for other readers to time.
//
//   static auto plugin = sfbench::LoadPlugin(MY_PLUGIN);    // SF_BENCH_PLUGIN times another build
//   sfbench::ReadAll(state, plugin, bytes, 1001, "bench.doc", sf::host::OutputMode::NoOp);
//   int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace sfbench {

using Bytes = std::vector<uint8_t>;

// The plug-in at `path`, or at SF_BENCH_PLUGIN when that is set (to time
// another build of it); null, with the reason on standard error, when it
// does not load.
inline std::shared_ptr<sf::host::Plugin> LoadPlugin(const char* path) {
  std::string error;
  const char* other = std::getenv("SF_BENCH_PLUGIN");
  auto p = sf::host::Plugin::Load(other != nullptr ? other : path, &error);
  if (!p) std::fprintf(stderr, "%s\n", error.c_str());
  return p;
}

// A file's bytes; empty when it cannot be read (a corpus document absent).
inline Bytes ReadFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each iteration opens `bytes` as `fileId` and reads it to its end.
inline void ReadAll(benchmark::State& state, const std::shared_ptr<sf::host::Plugin>& plugin,
                    const Bytes& bytes, uint16_t fileId, const char* name, sf::host::OutputMode mode,
                    sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  if (bytes.empty()) {
    state.SkipWithError("no document (corpus missing?)");
    return;
  }
  for (auto _ : state) {
    sf::host::MemoryFile file(bytes);
    sf::host::Document doc(plugin, file);
    doc.SetOutputMode(mode);
    doc.SetPolicy(policy);
    if (!doc.Open(fileId, name) || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

// Each iteration returns to the last place of a read that stops at every
// break (Document::Restore): the cost of getting back near the end.
inline void ReturnToTheLastPlace(benchmark::State& state, const std::shared_ptr<sf::host::Plugin>& plugin,
                                 const Bytes& bytes, uint16_t fileId, const char* name) {
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(plugin, file);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  if (!doc.Open(fileId, name)) {
    state.SkipWithError("open failed");
    return;
  }
  std::optional<sf::host::Bookmark> last;
  for (;;) {
    auto mark = doc.Mark();
    if (doc.Step() != sf::host::StepResult::Stopped) break;
    last = mark;
  }
  if (!last) {
    state.SkipWithError("no place");
    return;
  }
  for (auto _ : state) {
    if (!doc.Restore(*last)) {
      state.SkipWithError("restore failed");
      return;
    }
  }
}

// Writes a generated document for timing other readers on; false when it
// cannot be written.
inline bool WriteDocument(const char* path, const Bytes& doc) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  return static_cast<bool>(out);
}

inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// `--write FILE [MB]` writes the document `make` generates of MB megabytes
// (5 by default); anything else runs the benchmarks.
inline int Main(int argc, char** argv, Bytes (*make)(size_t bytes)) {
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    const size_t mb = argc >= 4 ? static_cast<size_t>(std::stoul(argv[3])) : 5;
    return WriteDocument(argv[2], make(mb << 20)) ? 0 : 1;
  }
  return RunBenchmarks(argc, argv);
}

// `--write FILE [KIND]` writes the document `make` generates of a kind the
// benchmark names (empty when none is given); anything else runs the
// benchmarks.
inline int MainByKind(int argc, char** argv, Bytes (*make)(const std::string& kind)) {
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    return WriteDocument(argv[2], make(argc >= 4 ? argv[3] : "")) ? 0 : 1;
  }
  return RunBenchmarks(argc, argv);
}

}  // namespace sfbench
