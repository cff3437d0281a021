// Conformance checks that every plug-in must pass, whatever its format:
//
//  pacing      the same content whatever breaks the host stops at;
//  places      a bookmark taken at a stop continues exactly as the first
//              read did, in any order, in the same open document;
//  robustness  cut and mutated documents end within budgets, with a code
//              or the end break, leaking nothing;
//  allocation  failing the n-th global allocation gives a clean refusal or
//              a reported error;
//  records     records of database sections read directly by their keys
//              are the records the read delivered, and change nothing of it;
//  protocol    the validator passes on every run of the above.
//
// Content is compared through a model of the effective state: every content
// call (characters, breaks, cells, records, scan lines, drawing objects ...)
// together with the formatting in force when it was made. Setting what is
// already in force changes nothing, so a plug-in that re-sends its format at
// the start of a read compares equal; lost, repeated or reordered content
// does not. At the start of each SFSTREAMREAD the character attributes count
// as off.
//
// A table may be closed at a stop and opened again by the next read: after a
// row-end break that stopped, an SOENDTABLE before any other content (last
// in the read, or first in the next one) and an SOBEGINTABLE in the next read
// before any other content are one continuing table. A table closed and
// opened again within one read, or a close at a stop that the next read does
// not open again, is content as usual.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"

namespace sf::conformance {

// One content call and the state it was made in.
struct Event {
  std::string content;
  std::shared_ptr<const std::string> state;  // shared by the events of one state
  uint32_t breakNumber = 0;  // SOBREAK calls made before it in the run
  bool operator==(const Event& other) const {
    return content == other.content &&
           (state == other.state || (state && other.state && *state == *other.state));
  }
};

// Where a table stands at a stop: kept with a place, so that a return to
// it reads the reopening of the table as the first read did.
struct TableStop {
  bool atRowStop = false;          // a row-end break stopped, no content since
  std::optional<Event> closedEnd;  // the SOENDTABLE held back since then
};

// Builds the events of a run from the output calls.
class Model final : public host::OutputSink {
 public:

  void OnCall(const host::Call& call) override;
  void OnEntry(host::EntryPoint entry) override;
  void OnReturn(host::EntryPoint entry, int result) override;

  const std::vector<Event>& events() const { return events_; }
  // The state in force at the end of each section's announcement.
  const std::vector<std::map<std::string, std::string>>& sectionStates() const {
    return sectionStates_;
  }
  // The state in force now.
  const std::map<std::string, std::string>& state() const { return state_; }
  // The index of the first event of each section (its announcement).
  const std::vector<size_t>& sectionStarts() const { return sectionStarts_; }
  // For a continuation: forget the events, start from the state in force
  // at the place and ignore the announcement the host makes again there.
  void Continue(const std::map<std::string, std::string>& state, const TableStop& table = {});
  const TableStop& tableStop() const { return table_; }
  // Tables closed at a stop and opened again, taken as going on.
  size_t tablesGoingOn() const { return tablesGoingOn_; }
  void set_ignoreAnnouncements(bool ignore) { ignoreAnnouncements_ = ignore; }

 private:
  const std::shared_ptr<const std::string>& StateText();
  void ClearAttributes();
  // A content call: a table end held back at a stop is content after all.
  void Push(std::optional<Event> event);
  // SOBEGINTABLE / SOENDTABLE: true when taken as the table going on.
  bool TableGoesOn(const host::Call& call);

  std::vector<Event> events_;
  std::map<std::string, std::string> state_;
  std::vector<std::map<std::string, std::string>> sectionStates_;
  std::vector<size_t> sectionStarts_;
  std::shared_ptr<const std::string> stateText_;
  bool stateDirty_ = true;
  int listKind_ = 0;  // the id of the begin call of an open definition list
  std::string listText_;
  uint32_t breaks_ = 0;
  bool ignoreAnnouncements_ = false;
  bool inAnnouncement_ = false;
  TableStop table_;
  bool readSinceRowStop_ = false;  // a read began after the row-end stop
  size_t tablesGoingOn_ = 0;
};

// Limits for one read of a document of a given size.
struct Budget {
  uint64_t inputBytes = 0;   // bytes read from the document and companions
  uint64_t outputCalls = 0;  // output calls
  uint64_t entryCalls = 0;   // entry-point calls
  double seconds = 0;        // wall time of one run
  static Budget For(size_t documentSize);
};

// What a plug-in is tested with.
struct Subject {
  std::filesystem::path plugin;
  uint16_t fileId = 0;
};

// The plug-in at a path, loaded once for the process.
std::shared_ptr<host::Plugin> LoadPlugin(const std::filesystem::path& path, std::string* error);

struct RunResult {
  bool opened = false;
  int16_t openResult = 0;
  host::StepResult end = host::StepResult::Failed;
  int16_t failureCode = 0;
  std::string message;
  std::vector<std::string> trace;
  std::vector<Event> events;
  size_t tablesGoingOn = 0;  // tables closed at a stop and opened again
  // Validator findings and the driver's notes.
  std::vector<std::string> faults;
  // Budgets overrun, blocks leaked, files left open.
  std::vector<std::string> problems;
  bool reportedError = false;   // SOREPORTERROR was called
  size_t errorReports = 0;      // SOREPORTERROR calls
  int16_t firstErrorCode = -1;  // the code of the first one
  size_t memoryReports = 0;     // of them SO_ERROR_NOMEMORY
  // Files the plug-in opened beside the document (style sheets and the like).
  std::vector<std::filesystem::path> companions;
  uint64_t inputBytes = 0;
  uint64_t outputCalls = 0;
  uint64_t entryCalls = 0;
  std::string Outcome() const;
};

struct RunOptions {
  host::BreakPolicy policy = host::BreakPolicy::Sections();
  // Return to a place taken at this stop (1 = the first) and read on from
  // there, as a viewer does when the user goes back.
  uint32_t returnAtStop = 0;
  bool keepTrace = true;
  bool keepModel = true;  // build the events (not needed to judge a run)
  // At every stop after a record break of a database section, that record
  // is read directly by its key, and then one of these keys in turn (keys
  // that may name no record), as a viewer that jumps around a table does.
  std::vector<uint32_t> directKeys;
};

// One open, read to the end, close, with every check of a single run.
RunResult RunDocument(const Subject& subject, const std::vector<uint8_t>& bytes,
                      const std::filesystem::path& path, const RunOptions& options = {});

// What a check found: failures fail it, notes are reported only.
struct Report {
  std::vector<std::string> failures;
  std::vector<std::string> notes;
  size_t runs = 0;
  void Fail(std::string text) { failures.push_back(std::move(text)); }
  void Note(std::string text) { notes.push_back(std::move(text)); }
  void Merge(const Report& other);
  bool ok() const { return failures.empty(); }
  std::string Text() const;
};

// A document to check: its bytes and where it lies (for companion files).
struct Sample {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
  static std::optional<Sample> Read(const std::filesystem::path& path, std::string* error);
};

// The sanitizer build is many times slower: it takes a smaller sample.
struct Scale {
#ifdef SF_CONFORMANCE_SANITIZED
  size_t mutations = 16;       // mutated copies per document
  size_t everyCutBelow = 4096; // documents cut at every byte below this size
  size_t spreadCuts = 24;      // cut points of a larger document
  size_t placeSample = 16;     // places of a document with more of them
#else
  size_t mutations = 60;
  size_t everyCutBelow = 4096;
  size_t spreadCuts = 64;
  size_t placeSample = 64;
#endif
  uint32_t seed = 1;
  // Scale from the environment: SF_CONFORMANCE_SEED, SF_CONFORMANCE_MUTATIONS.
  static Scale FromEnvironment();
};

Report CheckPacing(const Subject& subject, const Sample& sample);
Report CheckPlaces(const Subject& subject, const Sample& sample, const Scale& scale);
Report CheckRobustness(const Subject& subject, const Sample& sample, const Scale& scale);
Report CheckAllocationFailure(const Subject& subject, const Sample& sample);
// Database sections only (others are skipped with a note): at the record
// stops of a read (a seeded sample in large tables) the stopped record and
// an earlier one of its section are read directly and must be what the
// read delivered; the read then goes on without a seek as if they had not
// been; keys 0, 0xFFFFFFFF and the document's size + 1 give every field
// empty.
Report CheckRecordAccess(const Subject& subject, const Sample& sample, const Scale& scale);
// Every check above.
Report CheckAll(const Subject& subject, const Sample& sample, const Scale& scale);

// The first difference of two event lists, with a few lines of each, or
// empty when they are equal. `offset` numbers the lines of `expected`.
std::string FirstDifference(const std::vector<Event>& expected, const std::vector<Event>& actual,
                            size_t offset = 0);
std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual);

// Mutations for robustness checks and the fuzzer.
struct Mutant {
  std::vector<uint8_t> bytes;
  std::string description;
};
Mutant Mutate(const std::vector<uint8_t>& bytes, uint64_t seed);

// Fails the process with a message when a run takes longer than its budget
// (a plug-in that loops without calling the host cannot be stopped), and
// names the run and writes its input when the process dies in it (a crash
// or a sanitizer report).
class Watchdog {
 public:
  static void Arm(double seconds, const std::string& what,
                  const std::vector<uint8_t>* input = nullptr,
                  const std::filesystem::path& reproducer = {});
  static void Disarm();
};

}  // namespace sf::conformance
