// What the shared conformance checks (sf_add_conformance) do not look at:
// returns to places in a document opened afresh (the shared check only
// reports them), a long document whose returns start from the checkpoints
// noted while reading, a picture's sizes at a place inside it, and damage
// made of this format's own tokens; and the text dump of the samples.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "harness.hpp"

namespace rtftest {

std::vector<std::filesystem::path> CorpusDocuments() {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path dir = std::filesystem::path(RTF_CORPUS_DIR) / "word-processor";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    if (std::string(head, 5) == "{\\rtf") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// With RTF_DUMP_DIR set, writes the text of every sample document there.
TEST(RichTextCorpus, DumpText) {
  const char* dir = std::getenv("RTF_DUMP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "RTF_DUMP_DIR not set";
  for (const auto& path : CorpusDocuments()) {
    const auto r = Trace(ReadFile(path));
    std::ofstream out(std::filesystem::path(dir) / (path.stem().string() + ".txt"), std::ios::binary);
    out << PlainText(r.lines);
    std::ofstream trace(std::filesystem::path(dir) / (path.stem().string() + ".trace"));
    for (const auto& l : r.lines) trace << l << '\n';
    for (const auto& l : r.faults) trace << "FAULT " << l << '\n';
  }
}


using sf::host::BreakPolicy;
using sf::host::Document;
using sf::host::MemoryFile;
using sf::host::StepResult;
using sf::host::TraceSink;

std::shared_ptr<sf::host::Plugin> LoadPlugin() {
  std::string error;
  auto plugin = sf::host::Plugin::Load(RTF_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples(bool withCorpus) {
  std::vector<Sample> out;
  for (const auto& [name, text] : Fixtures()) out.push_back({name, Bytes(text)});
  if (withCorpus) {
    for (const auto& path : CorpusDocuments()) out.push_back({path.filename().string(), ReadFile(path)});
  }
  return out;
}

// A place noted at every stop (and at the start) gives, when returned to,
// exactly the calls that followed it the first time. Places are noted at
// every stop and returned to at every `every`-th one, in a document opened
// afresh on the same file and, with sameDocument, in the one that noted them.
void ExpectReturnsToPlaces(const std::shared_ptr<sf::host::Plugin>& plugin,
                           const std::vector<Sample>& samples, size_t every, bool sameDocument) {
  constexpr int kStepsCompared = 4;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    MemoryFile file(sample.bytes);
    TraceSink trace;
    Document doc(plugin, file);
    doc.AddSink(&trace);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(kRtfId, ""));
    std::vector<std::pair<sf::host::Bookmark, size_t>> marks;  // place, lines before it
    std::vector<size_t> stepEnds;
    for (;;) {
      auto mark = doc.Mark();
      ASSERT_TRUE(mark);
      marks.emplace_back(*mark, trace.lines().size());
      const StepResult r = doc.Step();
      ASSERT_NE(r, StepResult::Failed) << doc.message();
      stepEnds.push_back(trace.lines().size());
      if (r == StepResult::Ended) break;
      ASSERT_LT(stepEnds.size(), 100000u);
    }
    const std::vector<std::string> first = trace.lines();
    // The calls of the next steps after returning to place m, without the
    // section's announcement (the host has it, or a new document gets it).
    auto continuation = [&](Document& d, TraceSink& sink, size_t m) {
      std::vector<std::string> out;
      if (!d.Restore(marks[m].first)) {
        ADD_FAILURE() << d.message();
        return std::make_pair(out, out);
      }
      const size_t from = sink.lines().size();
      size_t steps = 0;
      StepResult r = StepResult::Stopped;
      while (steps < kStepsCompared && r != StepResult::Ended && r != StepResult::Failed) {
        r = d.Step();
        ++steps;
      }
      EXPECT_NE(r, StepResult::Failed) << d.message();
      auto keep = [](const std::string& line) { return line.rfind("SOSETSECTIONTYPE", 0) != 0; };
      for (size_t i = from; i < sink.lines().size(); ++i) {
        if (keep(sink.lines()[i])) out.push_back(sink.lines()[i]);
      }
      std::vector<std::string> before;
      const size_t end = stepEnds[std::min(m + steps, stepEnds.size()) - 1];
      for (size_t i = marks[m].second; i < end; ++i) {
        if (keep(first[i])) before.push_back(first[i]);
      }
      return std::make_pair(out, before);
    };
    for (size_t m = 0; sameDocument && m < marks.size(); m += every) {
      SCOPED_TRACE("place " + std::to_string(m));
      const auto [again, before] = continuation(doc, trace, m);
      ASSERT_EQ(again, before);
    }
    // The same places given to a document opened afresh on the same file.
    for (size_t m = 0; m < marks.size(); m += every) {
      SCOPED_TRACE("new document, place " + std::to_string(m));
      TraceSink sink;
      Document fresh(plugin, file);
      fresh.AddSink(&sink);
      fresh.SetPolicy(BreakPolicy::Every());
      ASSERT_TRUE(fresh.Open(kRtfId, ""));
      const auto [again, before] = continuation(fresh, sink, m);
      ASSERT_EQ(again, before);
    }
  }
}

TEST(RichTextConformance, ReturningToEveryPlaceOfAFreshDocument) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  ExpectReturnsToPlaces(plugin, Samples(true), 1, false);
}

// A document long enough for returns to start from places noted during the
// reading: margins, rows and pictures open at the places come back the same.
TEST(RichTextConformance, ReturningToPlacesOfALongDocument) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  std::string d = "{\\rtf1\\ansi ";
  for (int i = 0; d.size() < 300 * 1024; ++i) {
    const std::string n = std::to_string(i);
    d += "\\margl" + std::to_string(1000 + i % 500) + " text of paragraph " + n + "\\par\n";
    if (i % 7 == 0) d += "\\trowd\\cellx" + std::to_string(1000 + i) + "\\cellx4000\\intbl a\\cell b\\cell\\row\n";
    if (i % 5 == 0) d += "{\\pict\\picw" + n + "\\pich7\\par 0102\\par~0304}\\pard\n";
  }
  d += "}";
  ExpectReturnsToPlaces(plugin, {{"long", Bytes(d)}}, 97, true);
}

// A place noted inside a picture group gives the picture's own sizes when
// returned to, in the same document and in one opened afresh.
TEST(RichTextConformance, PlaceInsideAPictureKeepsItsSizes) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  const auto bytes = Bytes("{\\rtf1\\ansi a\\par{\\pict\\picw2000\\pich1000\\picwgoal500"
                           "\\pichgoal400\\par 0102}b\\par}");
  MemoryFile file(bytes);
  auto pictures = [&](Document& d, TraceSink& sink) {
    EXPECT_EQ(d.ReadToEnd(), StepResult::Ended);
    return Only(sink.lines(), {"SOEMBEDGRAPHIC"});
  };
  TraceSink trace;
  TraceSink again;  // the sinks outlive the document
  Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kRtfId, ""));
  ASSERT_EQ(doc.Step(), StepResult::Stopped);  // the first paragraph
  ASSERT_EQ(doc.Step(), StepResult::Stopped);  // the paragraph inside the picture
  const auto mark = doc.Mark();
  ASSERT_TRUE(mark);
  const auto first = pictures(doc, trace);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("height=1000 width=2000"), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("shownHeight=400 shownWidth=500"), std::string::npos) << first[0];
  doc.AddSink(&again);
  ASSERT_TRUE(doc.Restore(*mark));
  EXPECT_EQ(pictures(doc, again), first);
  TraceSink sink;
  Document fresh(plugin, file);
  fresh.AddSink(&sink);
  ASSERT_TRUE(fresh.Open(kRtfId, ""));
  ASSERT_TRUE(fresh.Restore(*mark));
  EXPECT_EQ(pictures(fresh, sink), first);
}

// A document with bytes changed ends with a result, with the brackets it
// opened closed.
void ExpectEnds(const std::vector<uint8_t>& bytes, const std::string& what) {
  const auto r = Trace(bytes, BreakPolicy::Every());
  if (!r.opened) return;
  EXPECT_EQ(r.end, StepResult::Ended) << what;
  EXPECT_TRUE(r.faults.empty()) << what << ": " << r.faults.front();
}

// Bytes replaced by the format's own tokens (braces, backslashes, escapes,
// destinations, line ends), where the shared mutations change bits and runs.
TEST(RichTextConformance, TokensMutated) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const Sample& sample : Samples(true)) {
    const size_t size = sample.bytes.size();
    if (size == 0) continue;
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> bytes = sample.bytes;
      for (int k = 0; k < 4; ++k) {
        static constexpr uint8_t kTokens[] = {'{', '}', '\\', '\'', '*', '\n', '0', 0xFF};
        const uint32_t r = next();
        bytes[r % size] = (r & 0x100) != 0 ? kTokens[(r >> 9) % std::size(kTokens)]
                                           : static_cast<uint8_t>(r >> 12);
      }
      ExpectEnds(bytes, sample.name + " mutation " + std::to_string(round));
    }
  }
}

}  // namespace rtftest
