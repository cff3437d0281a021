// DCA revisable-form documents through the plug-in.
//
//   fltdcarevisable_bench [benchmark flags]   runs the benchmarks
//   fltdcarevisable_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "dca/builder.hpp"

namespace {

using dca::build::Bytes;
using dca::build::Field;
using dca::build::Text;

// Generates a revisable-form stream and times the plug-in both reading it through and returning to
// a place near its end. MakeDocument joins nested fields: formats and a header first, then text
// units until the size is reached, then a closing field. Generated and Plugin each hold one shared
// object, made on first use, so all four benchmarks work on the same bytes and the same loaded
// plug-in.
constexpr uint16_t kFileId = 1008;

// The format units of context 0, a header, then body units of paragraphs
// with bold and underlined words, tabs, superscripts and centred titles;
// the page format applied again every twentieth unit.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  // These two fields are not part of the stream by themselves; they become the content of the 0xE2
  // field below.
  const Bytes units = dca::build::Join({Field(0xE6, 0x01, dca::build::RevisablePageFormat(11, 60, 1440, 10080, 240, 2, 1)),
                                        Field(0xE6, 0x02, dca::build::LineFormat(0, {{0, 11}, {4, 31}, {1, 41}}))});
  Bytes stream = dca::build::Join({Field(0xE1, 0x03, {0}), Field(0xE2, 0x01, units),
                                   Field(0xE8, 0x02, Text().Chars("Running head").RequiredReturn().bytes())});
  // Tested before a whole unit is added, so the result ends at most 600 bytes short of the size
  // asked for and may run past it. A very small size gives no text units at all.
  for (unsigned n = 0; stream.size() + 600 < bytes; ++n) {
    Text body;
    for (unsigned p = 0; p < 8; ++p) {
      // Eight consecutive sums are tested, so each unit has one or two titles: two for n = 0 (p =
      // 0 and 7), one for n = 1 (p = 6).
      if ((n + p) % 7 == 0) body.Sequence(0xD4, 0x0F, {1}).Raw({0x40, 0x40}).Chars("A title").CarriageReturn();
      for (unsigned w = 0; w < 12; ++w) {
        const char* word = kWords[(n + p + w) % 12];
        // Words 2 and 7 take this branch, words 4 and 11 the next. Each opening sequence is closed
        // right after its word, so no style runs on into the text that follows.
        if (w % 5 == 2) {
          body.Sequence(0xD1, 0x8A).Chars(word).Sequence(0xD1, 0x8E);
        } else if (w % 7 == 4) {
          body.Sequence(0xD4, 0x0A, {0, 1}).Chars(word).Sequence(0xD4, 0x0E);
        } else {
          body.Chars(word);
        }
        // In EBCDIC 0x05 is a tab and 0x40 a space, so the seventh word is followed by a tab.
        body.Raw({w == 6 ? uint8_t{0x05} : uint8_t{0x40}});
      }
      body.Chars("x").Raw({0x09}).Chars("2").Raw({0x38}).RequiredReturn();
    }
    const auto append = [&stream](const Bytes& b) { stream.insert(stream.end(), b.begin(), b.end()); };
    append(Field(0xE8, 0x07, body.bytes()));
    if (n % 20 == 19) append(Field(0xE3, 0x01));
  }
  const Bytes end = Field(0xE1, 0x06);
  stream.insert(stream.end(), end.begin(), end.end());
  return stream;
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

// A function of its own because both ReadAll and the return benchmark need the plug-in; it is
// loaded once for both.
const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(RFT_PLUGIN);
  return plugin;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  sfbench::ReadAll(state, Plugin(), Generated(), kFileId, "bench.rft", mode, policy);
}

void BM_DcaRevisable_Generated_ReturnNearTheEnd(benchmark::State& state) {
  sfbench::ReturnToTheLastPlace(state, Plugin(), Generated(), kFileId, "bench.rft");
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_DcaRevisable_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_DcaRevisable_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_DcaRevisable_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_DcaRevisable_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcaRevisable_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcaRevisable_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcaRevisable_Generated_ReturnNearTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
