// The checks every plug-in passes: the same content and formatting
// whatever the pacing, exact returns to noted places, and no crash or hang
// on damaged input; on the fixtures here and on the sample documents
// beside the checkout (the plug-in takes any file, so every word-processor
// sample is read as records too).
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "harness.hpp"
#include "sf/host/document.hpp"
#include "sf/host/validator.hpp"

namespace macworks {
namespace {

using sf::host::BreakPolicy;
using sf::host::Call;
using sf::host::Document;
using sf::host::EntryPoint;
using sf::host::MemoryFile;
using sf::host::StepResult;
using sf::host::TraceSink;

// What the host's text model holds for each character, special and break:
// attributes (all off at the start of every read), font, size, and the
// paragraph formatting, margins and tab stops that carry over.
class FormatModel final : public sf::host::OutputSink {
 public:
  void OnEntry(EntryPoint entry) override {
    if (entry == EntryPoint::StreamRead) attrs_ = 0;
  }
  void OnCall(const Call& c) override {
    switch (c.id) {
      case SO_SETCHARATTR:
        if (c.arg(1) != 0) {
          attrs_ |= 1u << c.arg(0);
        } else {
          attrs_ &= ~(1u << c.arg(0));
        }
        break;
      case SO_SETFONTHEIGHT: size_ = c.arg(0); break;
      case SO_SELECTFONT: font_ = c.arg(0); break;
      case SO_SETPARAALIGN: align_ = c.arg(0); break;
      case SO_SETPARAINDENTS: indents_ = Join({c.arg(0), c.arg(1), c.arg(2)}); break;
      case SO_SETPARASPACING: spacing_ = Join({c.arg(0), c.arg(1), c.arg(2), c.arg(3)}); break;
      case SO_SETMARGINS: margins_ = Join({c.arg(0), c.arg(1)}); break;
      case SO_BEGINTABSTOPS: pendingTabs_.clear(); break;
      case SO_DEFINETABSTOP: {
        const auto stop = c.As<SoTabStop>();
        pendingTabs_ += Join({stop.type, stop.alignChar, stop.leaderChar, stop.position}) + ";";
        break;
      }
      case SO_ENDTABSTOPS: tabs_ = pendingTabs_; break;
      case SO_EMITCHAR:
      case SO_EMITSPECIAL:
      case SO_BREAK:
        items_.push_back(Join({c.id, c.arg(0), c.arg(1)}) + " a" + std::to_string(attrs_) + " f" +
                         std::to_string(font_) + " s" + std::to_string(size_) + " al" +
                         std::to_string(align_) + " i" + indents_ + " sp" + spacing_ + " m" +
                         margins_ + " t" + tabs_);
        break;
      default: break;
    }
  }
  const std::vector<std::string>& items() const { return items_; }

 private:
  static std::string Join(std::initializer_list<int64_t> values) {
    std::string out;
    for (int64_t v : values) out += std::to_string(v) + ",";
    return out;
  }
  uint32_t attrs_ = 0;
  int64_t font_ = -1, size_ = -1, align_ = -1;
  std::string indents_, spacing_, margins_, tabs_, pendingTabs_;
  std::vector<std::string> items_;
};

struct Sample {
  std::string name;
  Bytes bytes;
};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Sample> Fixtures() {
  std::vector<Sample> out;
  for (const auto& [name, bytes] : FixtureFiles()) out.push_back({name, bytes});
  return out;
}

// The fixture files the conformance suite reads are these documents; with
// MACWORKS_WRITE_FIXTURES set they are written anew.
TEST(MacWorksConformance, FixtureFilesAreCurrent) {
  const std::filesystem::path dir(MACWORKS_FIXTURE_DIR);
  const bool write = std::getenv("MACWORKS_WRITE_FIXTURES") != nullptr;
  for (const auto& [name, bytes] : FixtureFiles()) {
    if (write) {
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
}

std::vector<Sample> Samples(bool withCorpus) {
  std::vector<Sample> out = Fixtures();
  if (!withCorpus) return out;
  const std::filesystem::path dir = std::filesystem::path(MACWORKS_CORPUS_DIR) / "word-processor";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.file_size() <= 200000) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) out.push_back({path.filename().string(), ReadFile(path)});
  return out;
}

struct Reading {
  StepResult end = StepResult::Failed;
  std::vector<std::string> lines;
  std::vector<std::string> model;
  std::vector<std::string> faults;
};

std::shared_ptr<sf::host::Plugin> LoadPlugin() {
  std::string error;
  auto plugin = sf::host::Plugin::Load(MACWORKS_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

Reading Read(const std::shared_ptr<sf::host::Plugin>& plugin, const Bytes& bytes,
             BreakPolicy policy) {
  MemoryFile file(bytes);
  TraceSink trace;
  FormatModel model;
  sf::host::Validator validator;
  Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.AddSink(&model);
  doc.AddSink(&validator);
  doc.SetPolicy(policy);
  Reading r;
  if (!doc.Open(kFileId, "")) return r;
  r.end = doc.ReadToEnd();
  doc.Close();
  validator.Finish();
  r.lines = trace.Take();
  r.model = model.items();
  r.faults = validator.faults();
  return r;
}

// The same characters, breaks and formatting of each whether the host
// stops at every break, every second or only at the end.
TEST(MacWorksConformance, PacingDoesNotChangeContentOrFormat) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  for (const Sample& sample : Samples(true)) {
    SCOPED_TRACE(sample.name);
    const Reading whole = Read(plugin, sample.bytes, BreakPolicy::Sections());
    ASSERT_NE(whole.end, StepResult::Stopped);
    EXPECT_TRUE(whole.faults.empty()) << whole.faults.front();
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
      const Reading paced = Read(plugin, sample.bytes, policy);
      EXPECT_EQ(paced.end, whole.end);
      EXPECT_TRUE(paced.faults.empty()) << paced.faults.front();
      EXPECT_EQ(Content(paced.lines), Content(whole.lines));
      EXPECT_EQ(paced.model, whole.model);
    }
  }
}

TEST(MacWorksConformance, FixturesEndNormally) {
  for (const Sample& sample : Fixtures()) {
    EXPECT_EQ(Trace(sample.bytes).end, StepResult::Ended) << sample.name;
  }
}

// A place noted at every stop (and at the start) gives, when returned to,
// exactly the calls that followed it the first time.
TEST(MacWorksConformance, ReturningToEveryPlace) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  constexpr size_t kStepsCompared = 3;
  for (const Sample& sample : Samples(true)) {
    SCOPED_TRACE(sample.name);
    MemoryFile file(sample.bytes);
    TraceSink trace;
    Document doc(plugin, file);
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(kFileId, ""));
    std::vector<std::pair<sf::host::Bookmark, size_t>> marks;  // place, lines before it
    std::vector<size_t> stepEnds;
    StepResult last = StepResult::Stopped;
    while (last == StepResult::Stopped) {
      auto mark = doc.Mark();
      ASSERT_TRUE(mark);
      marks.emplace_back(*mark, trace.lines().size());
      last = doc.Step();
      stepEnds.push_back(trace.lines().size());
      ASSERT_LT(stepEnds.size(), 200000u);
    }
    const std::vector<std::string> first = trace.lines();
    // Every place of a fixture; a stride through the long samples.
    const size_t stride = std::max<size_t>(1, marks.size() / 150);
    for (size_t m = 0; m < marks.size(); m += stride) {
      SCOPED_TRACE("place " + std::to_string(m));
      ASSERT_TRUE(doc.Restore(marks[m].first)) << doc.message();
      const size_t from = trace.lines().size();
      size_t steps = 0;
      StepResult r = StepResult::Stopped;
      while (steps < kStepsCompared && r == StepResult::Stopped) {
        r = doc.Step();
        ++steps;
      }
      const size_t begin = marks[m].second;
      const size_t end = stepEnds[std::min(m + steps, stepEnds.size()) - 1];
      const std::vector<std::string> again(trace.lines().begin() + static_cast<std::ptrdiff_t>(from),
                                           trace.lines().end());
      std::vector<std::string> before;
      for (size_t i = begin; i < end; ++i) {
        if (first[i].rfind("SOSETSECTIONTYPE", 0) != 0) before.push_back(first[i]);
      }
      ASSERT_EQ(again, before);
    }
  }
}

// A document cut short or with bytes changed ends with the end break or a
// result code, and nothing the validator objects to.
void ExpectEnds(const std::shared_ptr<sf::host::Plugin>& plugin, const Bytes& bytes,
                const std::string& what) {
  const Reading r = Read(plugin, bytes, BreakPolicy::Every());
  EXPECT_TRUE(r.end == StepResult::Ended || r.end == StepResult::Failed) << what;
  EXPECT_TRUE(r.faults.empty()) << what << ": " << r.faults.front();
  if (r.end == StepResult::Ended) {
    EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0") << what;
  } else {
    EXPECT_EQ(r.lines.back(), "SOREPORTERROR error=SO_ERROR_BADDATA") << what;
  }
}

TEST(MacWorksConformance, TruncatedAtEveryLength) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  for (const Sample& sample : Fixtures()) {
    for (size_t n = 0; n < sample.bytes.size(); ++n) {
      ExpectEnds(plugin, Bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                 sample.name + " cut at " + std::to_string(n));
    }
  }
}

TEST(MacWorksConformance, TruncatedAndMutated) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  uint32_t seed = 20261221;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const size_t fixtures = Fixtures().size();
  const std::vector<Sample> samples = Samples(true);
  for (size_t s = 0; s < samples.size(); ++s) {
    const Sample& sample = samples[s];
    const size_t size = sample.bytes.size();
    if (size == 0) continue;
    // Fewer rounds for the samples that are not Works documents at all.
    const bool fixture = s < fixtures;
    const size_t stride = std::max<size_t>(1, size / (fixture ? 61 : 12));
    const int rounds = fixture ? 80 : 12;
    for (size_t n = 0; n < size; n += stride) {
      ExpectEnds(plugin, Bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                 sample.name + " cut at " + std::to_string(n));
    }
    for (int round = 0; round < rounds; ++round) {
      Bytes bytes = sample.bytes;
      for (int k = 0; k < 4; ++k) {
        // Record kinds, control bytes and lengths are what matters here.
        static constexpr uint8_t kTokens[] = {0x80, 0x02, 0x20, 0x05, 0x09, 0xFF, 0x00, 0xF0};
        const uint32_t r = next();
        bytes[r % size] = (r & 0x100) != 0 ? kTokens[(r >> 9) % std::size(kTokens)]
                                           : static_cast<uint8_t>(r >> 12);
      }
      ExpectEnds(plugin, bytes, sample.name + " mutation " + std::to_string(round));
    }
  }
}

}  // namespace
}  // namespace macworks
