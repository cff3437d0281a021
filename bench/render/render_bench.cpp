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

using namespace sf::host;

namespace {

// Lines of words with some Windows-1252 letters, CR LF line ends.
std::vector<uint8_t> Text(size_t bytes) {
  static const char* const kWords[] = {"the", "stream", "filter", "reads", "caf\xE9", "na\xEFve",
                                       "\x80" "5",  "document", "text", "\xE9t\xE9", "plain",
                                       "\x93quoted\x94", "and", "a", "tab\there"};
  std::vector<uint8_t> out;
  out.reserve(bytes + 128);
  uint32_t seed = 12345;
  size_t column = 0;
  while (out.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % std::size(kWords)];
    out.insert(out.end(), word, word + std::strlen(word));
    column += std::strlen(word) + 1;
    if (column > 70) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(bytes);
  return out;
}

const std::vector<uint8_t>& Sample(size_t bytes) {
  static size_t size = 0;
  static std::vector<uint8_t> text;
  if (size != bytes) {
    text = Text(bytes);
    size = bytes;
  }
  return text;
}

std::shared_ptr<Plugin> PlainText() {
  static std::shared_ptr<Plugin> plugin = [] {
    std::string error;
    auto p = Plugin::Load(std::string(SF_PLUGIN_DIR) + "/fltunformatted.so", &error);
    if (!p) std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return plugin;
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
