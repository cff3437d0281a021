// The golden traces: every document listed in a plug-in's cases.txt is
// shown with `sfview --trace` through that plug-in under the FileId given,
// and the output must equal the stored trace byte for byte (README.md).
//
// With SF_GOLDEN_UPDATE=1 in the environment the traces are written
// instead of compared (tests/golden/update.sh); CI never sets it.
#include <glob.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_command.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char kCorpusPrefix[] = "corpus:";

struct Case {
  std::string name;      // test name: plug-in and trace, letters, digits and '_'
  std::string plugin;    // plug-in (the folder of cases.txt)
  unsigned fileId = 0;
  std::string document;  // absolute path; empty when skipped
  fs::path trace;        // stored trace
  std::string skip;      // why the case cannot run here
};

// What a failing case is called in gtest's report.
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* out) { *out << c.plugin << " " << c.fileId << " " << c.document; }

std::string TestName(const std::string& plugin, const std::string& trace) {
  std::string name = plugin + "_" + trace;
  for (char& c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return name;
}

std::vector<std::string> Glob(const std::string& pattern) {
  std::vector<std::string> found;
  glob_t g{};
  if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) found.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
  std::sort(found.begin(), found.end());
  return found;
}

// Reads every <plug-in>/cases.txt: "FileId document" per line, the document
// a path or glob under the source tree, or "corpus:" and one under the
// corpus folder. '#' starts a comment.
std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  const fs::path golden = SF_GOLDEN_DIR;
  std::vector<fs::path> lists;
  for (const auto& entry : fs::directory_iterator(golden)) {
    if (entry.is_directory() && fs::exists(entry.path() / "cases.txt")) lists.push_back(entry.path() / "cases.txt");
  }
  std::sort(lists.begin(), lists.end());
  for (const fs::path& list : lists) {
    const std::string plugin = list.parent_path().filename().string();
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      unsigned fileId = 0;
      std::string document;
      if (!(words >> fileId >> document)) continue;
      const bool corpus = document.rfind(kCorpusPrefix, 0) == 0;
      const std::string pattern = corpus ? std::string(SF_CORPUS_DIR) + "/" + document.substr(sizeof kCorpusPrefix - 1)
                                         : std::string(SF_SOURCE_DIR) + "/" + document;
      const std::vector<std::string> found = Glob(pattern);
      if (found.empty()) {
        Case c;
        c.plugin = plugin;
        c.fileId = fileId;
        c.name = TestName(plugin, document);
        c.skip = corpus ? "no corpus document matches " + pattern : "no document matches " + pattern;
        // A listed fixture that is missing is a fault; an absent corpus is not.
        if (!corpus) c.document = pattern;
        cases.push_back(c);
        continue;
      }
      for (const std::string& path : found) {
        Case c;
        c.plugin = plugin;
        c.fileId = fileId;
        c.document = path;
        const std::string traceName = fs::path(path).filename().string() + ".trace";
        c.trace = list.parent_path() / traceName;
        c.name = TestName(plugin, traceName);
        cases.push_back(c);
      }
    }
  }
  return cases;
}

std::string PluginPath(const std::string& plugin) {
  for (const char* dir : {SF_PLUGIN_DIR, SF_TEST_PLUGIN_DIR}) {
    const fs::path p = fs::path(dir) / (plugin + ".so");
    if (fs::exists(p)) return p.string();
  }
  return {};
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The first differing lines, with two lines of context before them.
std::string ShortDiff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = Lines(expected);
  const std::vector<std::string> a = Lines(actual);
  size_t first = 0;
  while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
  std::ostringstream out;
  out << "stored trace " << e.size() << " lines, output " << a.size() << " lines; first difference at line "
      << first + 1 << ":\n";
  for (size_t i = first >= 2 ? first - 2 : 0; i < first; ++i) out << "  " << e[i] << "\n";
  constexpr size_t kShown = 6;
  for (size_t i = first; i < e.size() && i < first + kShown; ++i) out << "- " << e[i] << "\n";
  for (size_t i = first; i < a.size() && i < first + kShown; ++i) out << "+ " << a[i] << "\n";
  if (first == e.size() && first == a.size()) out << "  (the texts differ only in the last line's end)\n";
  return out.str();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Golden : public testing::TestWithParam<Case> {};

TEST_P(Golden, TraceIsUnchanged) {
  const Case& c = GetParam();
  if (c.document.empty()) GTEST_SKIP() << c.skip;
  ASSERT_TRUE(fs::exists(c.document)) << c.skip;
  const std::string plugin = PluginPath(c.plugin);
  ASSERT_FALSE(plugin.empty()) << "no plug-in " << c.plugin << " in " << SF_PLUGIN_DIR;
  const sftest::CommandResult r = sftest::RunCommand(std::string(SF_SFVIEW) + " --trace --plugin " + Quote(plugin) +
                                                     " --type " + std::to_string(c.fileId) + " " + Quote(c.document));
  ASSERT_GE(r.status, 0) << "sfview did not finish on " << c.document << "\n" << r.err;
  if (const char* update = std::getenv("SF_GOLDEN_UPDATE"); update != nullptr && std::string(update) == "1") {
    std::ofstream(c.trace, std::ios::binary) << r.out;
    return;
  }
  ASSERT_TRUE(fs::exists(c.trace)) << "no stored trace " << c.trace.string()
                                   << " (tests/golden/update.sh writes it)";
  const std::string expected = ReadFile(c.trace);
  if (expected != r.out) {
    ADD_FAILURE() << c.document << " through " << c.plugin << " as " << c.fileId << ":\n"
                  << ShortDiff(expected, r.out);
  }
}

// Every document sf_add_conformance checks has its stored trace, under the
// same plug-in and FileId: a plug-in's fixture added without one fails here.
TEST(GoldenCases, CoverEveryConformanceDocument) {
  std::ifstream in(SF_CONFORMANCE_DOCUMENTS);
  ASSERT_TRUE(in) << "no " << SF_CONFORMANCE_DOCUMENTS;
  const std::vector<Case> cases = LoadCases();
  auto same = [](const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    return fs::weakly_canonical(a, ea) == fs::weakly_canonical(b, eb);
  };
  std::string missing;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string plugin, fileId, path;
    if (!(words >> plugin >> fileId)) continue;
    std::getline(words >> std::ws, path);
    const bool covered = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
      return c.plugin == plugin && (fileId == "-" || std::to_string(c.fileId) == fileId) &&
             !c.document.empty() && same(c.document, path);
    });
    if (!covered) missing += "  " + plugin + " " + fileId + " " + path + "\n";
  }
  EXPECT_TRUE(missing.empty()) << "documents of sf_add_conformance with no case in tests/golden/<plug-in>/"
                                  "cases.txt (see tests/golden/README.md):\n"
                               << missing;
}

INSTANTIATE_TEST_SUITE_P(Traces, Golden, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
