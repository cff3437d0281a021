// Listing a generated archive of 20,000 members through the host, and
// writing out a generated member of 100 MB deflated.
//   fltarchivelist_bench                         the benchmarks
//   fltarchivelist_bench --write FILE            writes the listing's archive
//   fltarchivelist_bench --write FILE deflated   writes the deflated member's
//   fltarchivelist_bench --write FILE KIND       a member of 4 MB made by the
//       test encoders: shrunk, reduced1 to reduced4, imploded (4 KiB, two
//       trees), imploded8k (8 KiB), imploded3 (4 KiB, three trees),
//       imploded8k3
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/plugin_bench.hpp"
#include "sf/platform.h"
#include "encoders.hpp"
#include "zipwriter.hpp"

namespace {

// The file id under which both the listing and the extraction benchmarks open their archives.
constexpr uint16_t kZip = 1802;
constexpr size_t kMembers = 20000;

// The member count is fixed (what a listing costs grows with the members,
// not the bytes), so the size asked for is not used.
sfbench::Bytes MakeArchive(size_t /*bytes*/) {
  ziptest::Archive a;
  a.members.reserve(kMembers);
  for (size_t i = 0; i < kMembers; ++i) {
    // A hundred members to a folder, 200 folders in all: member 250 is folder2/document250.txt.
    ziptest::Member m = ziptest::M("folder" + std::to_string(i / 100) + "/document" + std::to_string(i) + ".txt",
                                   "member " + std::to_string(i) + " of the benchmark archive\n");
    // The first value steps through 28 numbers from 0x5A21, which keeps its low five bits between
    // 1 and 28 and leaves the higher bits alone.
    m.Stamp(static_cast<uint16_t>(0x5A21 + i % 28), static_cast<uint16_t>(0x6000 + i % 1800));
    // The length is given because the bytes contain zeros; without it the string would stop after
    // the third byte. One member in ten carries this field, and one in fifty a comment as well.
    if (i % 10 == 0) m.Extra(std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9));
    if (i % 50 == 0) m.Comment("a comment on member " + std::to_string(i));
    a.members.push_back(std::move(m));
  }
  a.comment = "generated for the listing benchmark";
  return ziptest::Write(a);
}

// The unpacked size. ExtractDeflated also reports it as the bytes done per iteration. The size_t
// comes before the shift so that the arithmetic is not done in int.
constexpr size_t kDeflatedBytes = size_t{100} << 20;

// Text of words and numbers, about 4:1 under deflate.
std::string Text(size_t n) {
  static const char* const kWords[] = {"the ", "archive ", "member ", "of ", "records ", "office, ", "page\n"};
  std::string out;
  // Room for the overshoot: the last pass starts at n - 1 at most and adds no more than an
  // 8-letter word and 5 digits.
  out.reserve(n + 16);
  uint32_t x = 12345;
  while (out.size() < n) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same text on every
    // run.
    x = x * 1103515245u + 12345u;
    // Picks by the upper bits, since the low bits of such a generator repeat after short periods.
    out += kWords[(x >> 16) % 7];
    // True when the top five bits are zero, about one pass in 32; the numbers break up the
    // repeated words.
    if ((x >> 27) == 0) out += std::to_string(x % 100000);
  }
  out.resize(n);
  return out;
}

std::string Deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib write a raw deflate stream without its own header and checksum,
  // which is the form a ZIP member holds.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Asked after deflateInit2, because the bound depends on the stream's settings. An output of
  // this size lets a single Z_FINISH call take in the whole input.
  std::string out(deflateBound(&z, data.size()), '\0');
  // The cast is for zlib's non-const input pointer; deflate does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  // zlib counts the available bytes in a 32-bit uInt, so one call like this suits inputs below 4
  // GB; the 100 MB text fits.
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

sfbench::Bytes MakeDeflated() {
  const std::string text = Text(kDeflatedBytes);
  ziptest::Member m = ziptest::M("big.txt", Deflate(text));
  // The member was given packed bytes, so the unpacked size and the checksum of the unpacked text
  // are set here explicitly.
  m.Method(8).Size(static_cast<uint32_t>(text.size())).Crc(ziptest::Crc32(text));
  ziptest::Archive a;
  a.members.push_back(std::move(m));
  return ziptest::Write(a);
}

constexpr size_t kLegacyBytes = size_t{4} << 20;

// One row ties the word given to `--write` to the method and flags stored in the member.
// MakeLegacy also picks the encoder and its options from them.
struct LegacyKind {
  const char* name;
  uint16_t method;
  uint16_t flags;
};
// The order matters: the benchmarks at the end of the file take rows by index, such as 4 for
// reduced4 and 8 for imploded8k3. A row put in between would time another kind under the old name.
constexpr LegacyKind kLegacyKinds[] = {
    {"shrunk", 1, 0},   {"reduced1", 2, 0},  {"reduced2", 3, 0}, {"reduced3", 4, 0},   {"reduced4", 5, 0},
    {"imploded", 6, 0}, {"imploded8k", 6, 2}, {"imploded3", 6, 4}, {"imploded8k3", 6, 6}};

// A member of the legacy methods, made by the test encoders.
sfbench::Bytes MakeLegacy(const LegacyKind& kind) {
  const std::string text = Text(kLegacyBytes);
  const ziptest::Bytes data(text.begin(), text.end());
  ziptest::Bytes packed;
  if (kind.method == 1) {
    packed = ziptest::Shrink(data);
  } else if (kind.method < 6) {
    // Methods 2 to 5 become the factors 1 to 4.
    packed = ziptest::Reduce(data, kind.method - 1u);
  } else {
    // Flag 2 asks for the 8 KiB window and flag 4 for the third tree, so flags 6 sets both.
    packed = ziptest::Implode(data, {(kind.flags & 2) != 0, (kind.flags & 4) != 0});
  }
  ziptest::Member m = ziptest::M(std::string(kind.name) + ".txt", std::string(packed.begin(), packed.end()));
  m.Method(kind.method).Flags(kind.flags).Size(static_cast<uint32_t>(text.size())).Crc(ziptest::Crc32(text));
  ziptest::Archive a;
  a.members.push_back(std::move(m));
  return ziptest::Write(a);
}

// An empty kind, and any name not in the table, falls through to the listing's archive.
sfbench::Bytes MakeByKind(const std::string& kind) {
  if (kind == "deflated") return MakeDeflated();
  for (const LegacyKind& k : kLegacyKinds) {
    if (kind == k.name) return MakeLegacy(k);
  }
  return MakeArchive(0);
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
  // Shown beside the time, so that the cost per member can be worked out.
  state.counters["members"] = kMembers;
}

void ListDecoded(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Archive(), kZip, "bench.zip", sf::host::OutputMode::Decode);
}

void ListStoppingAtEveryMember(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Archive(), kZip, "bench.zip", sf::host::OutputMode::Decode,
                   sf::host::BreakPolicy::Every());
}

void ExtractMember(benchmark::State& state, const sfbench::Bytes& archive, size_t bytes);

// Member 0 written to /dev/null through Document::DoSpecial (the archive
// opened once).
void ExtractDeflated(benchmark::State& state) {
  // Kept between calls: the benchmark library may call this function several times while it
  // settles the iteration count, and packing 100 MB each time would be slow.
  static const sfbench::Bytes archive = MakeDeflated();
  ExtractMember(state, archive, kDeflatedBytes);
}

// Member 0 of `archive` written to /dev/null, `bytes` long.
void ExtractMember(benchmark::State& state, const sfbench::Bytes& archive, size_t bytes) {
  sf::host::MemoryFile file(archive);
  sf::host::Document doc(Plugin(), file);
  if (!doc.Open(kZip, "bench.zip")) {
    state.SkipWithError("the archive is refused");
    return;
  }
  const int fd = open("/dev/null", O_WRONLY);
  // GHND gives a movable block filled with zeros, so the request bytes not set below are zero.
  const HGLOBAL16 block = GlobalAlloc(GHND, SF_EXTRACT_REQUEST_SIZE);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  // The descriptor goes in as 16 bits, low byte first: descriptor 5 is 05 00.
  p[0] = static_cast<uint8_t>(fd);
  p[1] = static_cast<uint8_t>(fd >> 8);
  GlobalUnlock(block);
  for (auto _ : state) {
    // Set anew on each pass, so a result left by an earlier extraction cannot pass for this one's.
    uint16_t result = 0xFFFF;
    doc.DoSpecial(block, nullptr, 0, &result);
    if (result != SF_EXTRACT_DONE) state.SkipWithError("the member is not written whole");
  }
  GlobalFree(block);
  close(fd);
  // Counts unpacked bytes, so the rates of different packing methods can be compared.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void ExtractLegacy(benchmark::State& state, const LegacyKind* kind) {
  // One archive per kind, made when first asked for and found again by the address of its table
  // row.
  static std::vector<std::pair<const LegacyKind*, sfbench::Bytes>> made;
  auto found = std::find_if(made.begin(), made.end(), [kind](const auto& m) { return m.first == kind; });
  if (found == made.end()) {
    made.emplace_back(kind, MakeLegacy(*kind));
    // Set again because emplace_back may move the elements and leave the old iterator invalid.
    found = made.end() - 1;
  }
  ExtractMember(state, found->second, kLegacyBytes);
}

BENCHMARK(ListAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractDeflated)->Unit(benchmark::kMillisecond);
// Five of the nine legacy kinds are timed; `--write` can produce the others as well.
BENCHMARK_CAPTURE(ExtractLegacy, shrunk, &kLegacyKinds[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractLegacy, reduced1, &kLegacyKinds[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractLegacy, reduced4, &kLegacyKinds[4])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractLegacy, imploded, &kLegacyKinds[5])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExtractLegacy, imploded8k3, &kLegacyKinds[8])->Unit(benchmark::kMillisecond);
BENCHMARK(ListDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(ListStoppingAtEveryMember)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeByKind); }
