// Listing a generated archive of 20,000 members through the host.
//   fltarchivelist_bench                    the benchmarks
//   fltarchivelist_bench --write FILE       writes the archive, for other readers
#include "common/plugin_bench.hpp"
#include "zipwriter.hpp"

namespace {

constexpr uint16_t kZip = 1802;
constexpr size_t kMembers = 20000;

// The member count is fixed (what a listing costs grows with the members,
// not the bytes), so the size asked for is not used.
sfbench::Bytes MakeArchive(size_t /*bytes*/) {
  ziptest::Archive a;
  a.members.reserve(kMembers);
  for (size_t i = 0; i < kMembers; ++i) {
    ziptest::Member m = ziptest::M("folder" + std::to_string(i / 100) + "/document" + std::to_string(i) + ".txt",
                                   "member " + std::to_string(i) + " of the benchmark archive\n");
    m.Stamp(static_cast<uint16_t>(0x5A21 + i % 28), static_cast<uint16_t>(0x6000 + i % 1800));
    if (i % 10 == 0) m.Extra(std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9));
    if (i % 50 == 0) m.Comment("a comment on member " + std::to_string(i));
    a.members.push_back(std::move(m));
  }
  a.comment = "generated for the listing benchmark";
  return ziptest::Write(a);
}

const sfbench::Bytes& Archive() {
  static const sfbench::Bytes bytes = MakeArchive(0);
  return bytes;
}

const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(ARCHIVE_PLUGIN);
  return plugin;
}

void ListAlone(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Archive(), kZip, "bench.zip", sf::host::OutputMode::NoOp);
  state.counters["members"] = kMembers;
}

void ListDecoded(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Archive(), kZip, "bench.zip", sf::host::OutputMode::Decode);
}

void ListStoppingAtEveryMember(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Archive(), kZip, "bench.zip", sf::host::OutputMode::Decode,
                   sf::host::BreakPolicy::Every());
}

BENCHMARK(ListAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(ListDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(ListStoppingAtEveryMember)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeArchive); }
