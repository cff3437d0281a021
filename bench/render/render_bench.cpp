// What `sfview FILE` does with a plain-text file: the plain-text plug-in
// read through the host, rendered as UTF-8 to /dev/null and checked by the
// validator; and the conversion of the characters alone, through the
// renderer's converter and through iconv.
//
//   render_bench                   generated CP1252 text of 8 MB and 100 MB
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/render.hpp"
#include "sf/host/validator.hpp"
#include "../common/plain_sample.hpp"

using namespace sf::host;
using sfbench::PlainText;
using sfbench::Text;

namespace {


const std::vector<uint8_t>& Sample(size_t bytes) {
  static size_t size = 0;
  static std::vector<uint8_t> text;
  if (size != bytes) {
    text = Text(bytes);
    size = bytes;
  }
  return text;
}


// Sees every call on its own: with it the driver hands characters on one
// by one, as it does for the trace.
class CallByCall final : public OutputSink {
 public:
  void OnCall(const Call& call) override { benchmark::DoNotOptimize(call.id); }
};

void Show(benchmark::State& state, bool callByCall) {
  auto plugin = PlainText();
  if (!plugin) {
    state.SkipWithError("no plug-in");
    return;
  }
  MemoryFile file(Sample(static_cast<size_t>(state.range(0))));
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    Renderer renderer(sink);
    Validator validator;
    CallByCall each;
    sf::host::Document doc(plugin, file);
    doc.AddSink(&renderer);
    doc.AddSink(&validator);
    if (callByCall) doc.AddSink(&each);
    if (!doc.Open(4005, "") || doc.ReadToEnd() != StepResult::Ended) {
      state.SkipWithError("the document was not read");
      break;
    }
    doc.Close();
    validator.Finish();
    renderer.Finish();
    if (!validator.faults().empty()) state.SkipWithError("the validator found faults");
  }
  std::fclose(sink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ShowRenderedAndValidated(benchmark::State& state) { Show(state, false); }
void BM_ShowWithACallByCallSink(benchmark::State& state) { Show(state, true); }

void BM_ConvertThroughTable(benchmark::State& state) {
  const auto& text = Sample(static_cast<size_t>(state.range(0)));
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  CharsetConverter converter(CHARSET_ANSI);
  std::string out;
  for (auto _ : state) {
    out.clear();
    converter.Append(bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ConvertThroughIconv(benchmark::State& state) {
  const auto& text = Sample(static_cast<size_t>(state.range(0)));
  iconv_t cd = ::iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("no iconv converter");
    return;
  }
  std::vector<char> out(text.size() * 3);
  for (auto _ : state) {
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(text.data()));
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
    benchmark::DoNotOptimize(dst);
  }
  ::iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ShowRenderedAndValidated)->Arg(8 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowWithACallByCallSink)->Arg(8 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertThroughTable)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertThroughIconv)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
