// The conformance suite of one plug-in, as GoogleTest tests: one test per
// check and document.
//
//   sfconformance_tests --plugin=PATH [--fileid=N] [--fixture=FILE[@N] ...]
//                       [--corpus=FILE[@N] ...] [gtest options]
//
// Fixtures get the full scale (every cut point below 4 KB); corpus documents,
// often large and many, a third of the cuts and places and a fifth of the
// mutations. A document read as another FileId than the plug-in's (--fileid,
// else its first listed) carries it after '@'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sf/conformance/conformance.hpp"

namespace {

using sf::conformance::Report;
using sf::conformance::Sample;
using sf::conformance::Scale;
using sf::conformance::Subject;

struct Document {
  std::string path;
  bool corpus = false;
  uint16_t fileId = 0;  // 0: the plug-in's
};

// FILE or FILE@N.
Document Named(const std::string& value, bool corpus) {
  Document d{value, corpus, 0};
  const size_t at = value.rfind('@');
  if (at != std::string::npos && at + 1 < value.size() &&
      value.find_first_not_of("0123456789", at + 1) == std::string::npos) {
    d.path = value.substr(0, at);
    d.fileId = static_cast<uint16_t>(std::stoul(value.substr(at + 1)));
  }
  return d;
}

// Not one to one: a-b.doc and a_b.doc both become a_b_doc, so main puts an index in front. The
// cast is needed because isalnum does not accept negative char values.
std::string TestName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// ADD_FAILURE does not leave the function, so one test lists all failures of its report. Notes are
// only printed.
void Expect(const Report& report) {
  for (const auto& note : report.notes) std::printf("note: %s\n", note.c_str());
  for (const auto& failure : report.failures) ADD_FAILURE() << failure;
  std::printf("%zu run(s)\n", report.runs);
}

class Check : public testing::Test {
 public:
  using Fn = Report (*)(const Subject&, const Sample&, const Scale&);
  Check(Subject subject, Document doc, Fn fn)
      : subject_(std::move(subject)), doc_(std::move(doc)), fn_(fn) {}
  void TestBody() override {
    std::string error;
    auto sample = Sample::Read(doc_.path, &error);
    // Leaves the test body when reading fails, so sample holds a value below.
    ASSERT_TRUE(sample) << error;
    Scale scale = Scale::FromEnvironment();
    if (doc_.corpus) {
      // The division applies to a count from the environment too: 1000 mutations become 200, and 7
      // become 1, which the floor raises to 2. The cuts and places have no floor, so a value below
      // 3 becomes 0.
      scale.mutations = std::max<size_t>(2, scale.mutations / 5);
      scale.everyCutBelow = 0;
      scale.spreadCuts = scale.spreadCuts / 3;
      scale.placeSample = scale.placeSample / 3;
    }
    Expect(fn_(subject_, *sample, scale));
  }

 private:
  Subject subject_;
  Document doc_;
  Fn fn_;
};

// These five wrappers give the checks one signature, so that a plain function pointer fits them
// all. Those whose check takes no scale drop it.
Report Pacing(const Subject& s, const Sample& d, const Scale&) {
  return sf::conformance::CheckPacing(s, d);
}
Report Places(const Subject& s, const Sample& d, const Scale& scale) {
  return sf::conformance::CheckPlaces(s, d, scale);
}
Report Robustness(const Subject& s, const Sample& d, const Scale& scale) {
  return sf::conformance::CheckRobustness(s, d, scale);
}
Report Allocation(const Subject& s, const Sample& d, const Scale&) {
  return sf::conformance::CheckAllocationFailure(s, d);
}
Report RecordAccess(const Subject& s, const Sample& d, const Scale& scale) {
  return sf::conformance::CheckRecordAccess(s, d, scale);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the loop: it takes GoogleTest's own options out of argv, and the loop ends
  // the program on an argument it does not know.
  testing::InitGoogleTest(&argc, argv);
  Subject subject;
  std::vector<Document> docs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* prefix) { return a.substr(std::strlen(prefix)); };
    if (a.starts_with("--plugin=")) subject.plugin = value("--plugin=");
    else if (a.starts_with("--fileid=")) subject.fileId = static_cast<uint16_t>(std::stoul(value("--fileid=")));
    else if (a.starts_with("--fixture=")) docs.push_back(Named(value("--fixture="), false));
    else if (a.starts_with("--corpus=")) docs.push_back(Named(value("--corpus="), true));
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (subject.plugin.empty()) {
    std::fprintf(stderr, "no --plugin given\n");
    return 2;
  }
  std::string error;
  // Loading here stops a bad plug-in before any test is registered, and the cache hands the same
  // plug-in to later runs with this path.
  auto plugin = sf::conformance::LoadPlugin(subject.plugin, &error);
  if (!plugin) {
    std::fprintf(stderr, "cannot load %s: %s\n", subject.plugin.c_str(), error.c_str());
    return 1;
  }
  if (subject.fileId == 0 && !plugin->info().fileIds.empty()) {
    subject.fileId = plugin->info().fileIds.front();
  }
  // From here on this type hides the function Named, which the argument loop above still uses.
  struct Named {
    const char* suite;
    Check::Fn fn;
  };
  constexpr Named kChecks[] = {
      {"Pacing", Pacing},         {"Places", Places},
      {"Robustness", Robustness}, {"Allocation", Allocation},
      {"RecordAccess", RecordAccess}};
  for (const Named& c : kChecks) {
    for (size_t k = 0; k < docs.size(); ++k) {
      const Document doc = docs[k];
      Subject own = subject;
      if (doc.fileId != 0) own.fileId = doc.fileId;
      // The index keeps names apart when two documents share a file name: a first document a.doc,
      // read as 7, becomes 0_a_doc_7.
      const std::string name = std::to_string(k) + "_" + TestName(doc.path) + "_" +
                               std::to_string(own.fileId);
      // Captured by value, since the tests are made inside RUN_ALL_TESTS, when the loop's
      // variables are gone.
      testing::RegisterTest(c.suite, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [own, doc, fn = c.fn]() -> testing::Test* {
                              return new Check(own, doc, fn);
                            });
    }
  }
  return RUN_ALL_TESTS();
}
