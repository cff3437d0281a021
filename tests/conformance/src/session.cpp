/*
 * Runs one document through a plug-in under fixed budgets and gathers what happened into a
 * RunResult. RunDocument takes the plug-in from a cache, builds a Session, opens the document and
 * steps it. The sinks count and check the output, Step compares the counts with the budgets, and
 * Finish closes the document and fills the result. Reading is charged to one ledger, shared by the
 * file and its stream sources. The rest words differences as text and keeps a watchdog, whose
 * detached thread and death handlers share one state and save the armed input when the process
 * hangs or dies.
 */
#include "session.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "sf/platform.h"

#ifdef SF_CONFORMANCE_SANITIZED
#include <sanitizer/common_interface_defs.h>

// An undefined-behaviour report ends the process by abort, so that the
// watchdog's signal handler names the run and keeps its input (the death
// callback is not called for these reports in every runtime).
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }
#endif

namespace sf::conformance {

// Checks the count asked for but charges only the bytes delivered. With a budget of 100 and 90
// read, a request for 20 fails with nothing delivered, even where only 5 bytes are left in the
// document. Step turns the overrun flag into a problem.
bool BudgetFile::Ledger::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) {
  *got = 0;
  if (read + count > budget) {
    overrun = true;
    return false;
  }
  // Success with no bytes marks the end of the document, apart from a budget failure.
  if (offset >= bytes.size()) return true;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes.size() - offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  read += n;
  *got = n;
  return true;
}

namespace {

class LedgerSource final : public cfb::ByteSource {
 public:
  explicit LedgerSource(std::shared_ptr<BudgetFile::Ledger> ledger) : ledger_(std::move(ledger)) {}
  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return ledger_->ReadAt(offset, buf, n, got);
  }
  uint64_t Size() override { return ledger_->bytes.size(); }

 private:
  std::shared_ptr<BudgetFile::Ledger> ledger_;
};

}  // namespace

std::shared_ptr<cfb::ByteSource> BudgetFile::SharedSource() { return std::make_shared<LedgerSource>(ledger_); }

// The limits grow with the document but leave room for a tiny one. 1000 bytes may cost 64000 +
// 4194304 = 4258304 bytes read and 200000 output calls; only beyond 3125 bytes do 64 calls a byte
// exceed that floor.
Budget Budget::For(size_t size) {
  Budget b;
  b.inputBytes = 64 * static_cast<uint64_t>(size) + (4u << 20);
  b.outputCalls = std::max<uint64_t>(200000, 64 * static_cast<uint64_t>(size));
  b.entryCalls = b.outputCalls;
  b.seconds = 20;
  return b;
}

// The cache holds a reference of its own, so a plug-in once loaded stays loaded. A failed load is
// not kept, and the next call tries again. Paths are compared as written: two spellings of one
// file make two entries.
std::shared_ptr<host::Plugin> LoadPlugin(const std::filesystem::path& path, std::string* error) {
  static std::map<std::filesystem::path, std::shared_ptr<host::Plugin>> loaded;
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  auto plugin = host::Plugin::Load(path, error);
  if (plugin) loaded.emplace(path, plugin);
  return plugin;
}

// budget_ has to be declared before file_, which takes its input limit from it: members are
// initialised in the order of their declaration.
Session::Session(std::shared_ptr<host::Plugin> plugin, const std::vector<uint8_t>& bytes,
                 const std::filesystem::path& path, bool keepTrace, bool keepModel)
    : bytes_(bytes),
      path_(path.string()),
      budget_(Budget::For(bytes.size())),
      // Companions are looked up beside the document as sfview looks them
      // up: in the folder of its path (the current folder for a bare name).
      file_(bytes, path.empty() ? std::nullopt : std::optional(path.parent_path()),
            budget_.inputBytes),
      keepTrace_(keepTrace) {
  // Taken before the document exists, so that Finish can tell what this session left behind from
  // what was there already.
  liveBefore_ = PlatformLiveBlocks();
  badFreesBefore_ = PlatformBadFrees();
  doc_ = std::make_unique<host::Document>(std::move(plugin), file_);
  doc_->AddSink(&validator_);
  if (keepTrace_) doc_->AddSink(&trace_);
  if (keepModel) doc_->AddSink(&model_);
  doc_->AddSink(&counter_);
  doc_->SetOutputBudget(budget_.outputCalls);
}

Session::~Session() { Finish(); }

void Session::Problem(std::string text) {
  if (std::find(result_.problems.begin(), result_.problems.end(), text) == result_.problems.end()) {
    result_.problems.push_back(std::move(text));
  }
}

bool Session::Open(uint16_t fileId) {
  result_.opened = doc_->Open(fileId, path_);
  result_.openResult = doc_->openResult();
  if (!result_.opened) result_.message = doc_->message();
  return result_.opened;
}

// The budgets are checked after the step, so the result of the step that passes one, even Ended,
// is replaced by Failed. From then on the document is not stepped again until ResetBudget.
host::StepResult Session::Step() {
  if (overBudget_) return host::StepResult::Failed;
  const host::StepResult r = doc_->Step();
  if (doc_->outputCalls() - outputBase_ > budget_.outputCalls) {
    Problem("budget: more than " + std::to_string(budget_.outputCalls) + " output calls");
    overBudget_ = true;
  }
  if (counter_.entries - entryBase_ > budget_.entryCalls) {
    Problem("budget: more than " + std::to_string(budget_.entryCalls) + " entry-point calls");
    overBudget_ = true;
  }
  if (file_.overrun()) {
    Problem("budget: more than " + std::to_string(budget_.inputBytes) + " bytes read");
    overBudget_ = true;
  }
  return overBudget_ ? host::StepResult::Failed : r;
}

// Lends the allowance and takes back the unused part, so the document's own remaining budget stays
// the same. A read of 10000 bytes gives back 55536 and leaves the limit raised by the 10000 spent.
// A read of 70000 gives back nothing, and the 4464 above 65536 come out of the document's budget.
std::optional<int16_t> Session::ReadRecord(uint32_t key) {
  const uint64_t before = file_.bytesRead();
  file_.Allow(kDirectReadAllowance);
  const std::optional<int16_t> answer = doc_->ReadRecord(key);
  const uint64_t spent = file_.bytesRead() - before;
  file_.GiveBack(kDirectReadAllowance - std::min(spent, kDirectReadAllowance));
  return answer;
}

// The document's call count runs on, so its limit is moved instead: after 150000 calls, a limit of
// 200000 becomes 350000.
void Session::ResetBudget() {
  outputBase_ = doc_->outputCalls();
  entryBase_ = counter_.entries;
  file_.ResetBudget();
  doc_->SetOutputBudget(outputBase_ + budget_.outputCalls);
  overBudget_ = false;
}

host::StepResult Session::Read(bool stopAtSection) {
  for (;;) {
    const host::StepResult r = Step();
    if (r == host::StepResult::Ended || r == host::StepResult::Failed) return r;
    if (stopAtSection && r == host::StepResult::SectionEnded) return r;
  }
}

// The validator stays attached and goes on receiving calls, so its faults are copied now and
// Finish reports the copy. A second call changes nothing.
void Session::FreezeProtocol() {
  if (frozen_) return;
  validator_.Finish();
  frozenFaults_ = validator_.faults();
  frozen_ = true;
}

// Runs once, whether called directly or by the destructor. The document is gone afterwards, so
// nothing that steps, marks or reads it may follow.
void Session::Finish() {
  if (finished_) return;
  finished_ = true;
  result_.failureCode = doc_->failureCode();
  if (result_.message.empty()) result_.message = doc_->message();
  // Closing comes before the validator's Finish and the taking of the trace, so that calls made
  // while closing are still included in both.
  doc_->Close();
  if (frozen_) {
    result_.faults = frozenFaults_;
  } else {
    validator_.Finish();
    result_.faults = validator_.faults();
  }
  if (keepTrace_) result_.trace = trace_.Take();
  result_.events = model_.events();
  result_.tablesGoingOn = model_.tablesGoingOn();
  result_.reportedError = counter_.errorReports > 0;
  result_.errorReports = counter_.errorReports;
  result_.firstErrorCode = counter_.firstErrorCode;
  result_.memoryReports = counter_.memoryReports;
  result_.inputBytes = file_.bytesRead();
  result_.outputCalls = doc_->outputCalls();
  result_.entryCalls = counter_.entries;
  result_.companions = doc_->companionPaths();
  for (const std::string& note : doc_->hostNotes()) {
    if (note.find("left open") != std::string::npos) Problem("child HostFile left open: " + note);
  }
  // The document has to be destroyed before the count, or blocks it still holds would pass for
  // leaks. With 12 blocks before and 15 now, 3 are reported; a count below the first is no
  // problem.
  doc_.reset();
  const uint32_t live = PlatformLiveBlocks();
  if (live > liveBefore_) {
    Problem("leak: " + std::to_string(live - liveBefore_) +
            " global block(s) still allocated after SFFREEPROC");
  }
  if (PlatformBadFrees() > badFreesBefore_) {
    Problem("bad free: " + std::to_string(PlatformBadFrees() - badFreesBefore_) +
            " free(s) of unknown or already freed handles");
  }
}

std::string RunResult::Outcome() const {
  if (!opened) return "refused (" + std::to_string(openResult) + ")";
  switch (end) {
    case host::StepResult::Ended: return "read to the end";
    case host::StepResult::Failed: return "failed (" + std::to_string(failureCode) + ")";
    default: return "stopped";
  }
}

namespace {

// The key of the record break that ended the last call, if it was one.
class LastRecordKey final : public host::OutputSink {
 public:
  void OnCall(const host::Call& call) override {
    if (call.id == SO_BREAK && call.arg(0) == SO_BREAK_RECORD) {
      key = static_cast<uint32_t>(call.arg(1));
    } else {
      key.reset();
    }
  }
  std::optional<uint32_t> key;
};

}  // namespace

RunResult RunDocument(const Subject& subject, const std::vector<uint8_t>& bytes,
                      const std::filesystem::path& path, const RunOptions& options) {
  std::string error;
  auto plugin = LoadPlugin(subject.plugin, &error);
  if (!plugin) {
    RunResult r;
    r.problems.push_back("cannot load " + subject.plugin.string() + ": " + error);
    return r;
  }
  Session s(plugin, bytes, path, options.keepTrace, options.keepModel);
  s.SetPolicy(options.policy);
  LastRecordKey last;
  // Without keys to read the sink is not added and last.key stays empty, so the remainder by the
  // list's size below is not taken for an empty list.
  if (!options.directKeys.empty()) s.document().AddSink(&last);
  if (s.Open(subject.fileId)) {
    host::StepResult r = host::StepResult::Stopped;
    uint32_t stops = 0;
    std::optional<host::Bookmark> mark;
    while (r != host::StepResult::Ended && r != host::StepResult::Failed) {
      r = s.Step();
      if (r == host::StepResult::Stopped && ++stops == options.returnAtStop) mark = s.Mark();
      if (r == host::StepResult::Stopped && last.key) {
        const uint32_t key = *last.key;
        s.ReadRecord(key);
        // Goes round the list by stop number: with 3 keys, stops 1, 2, 3 and 4 read entries 1, 2,
        // 0 and 1.
        s.ReadRecord(options.directKeys[stops % options.directKeys.size()]);
      }
    }
    // Goes back only after a read that reached the end, so an earlier failure stays the result.
    if (mark && r == host::StepResult::Ended) {
      s.FreezeProtocol();
      // The read after the return has a budget of its own, as each
      // continuation of the places check has.
      s.ResetBudget();
      if (s.Restore(*mark)) {
        r = s.Read();
      } else {
        r = host::StepResult::Failed;
      }
    }
    s.result().end = r;
  }
  // Called here and not left to the destructor: it fills the result moved out below, and it drops
  // the document while last, whose address the document was given, still exists.
  s.Finish();
  return std::move(s.result());
}

// ---- reports ----

void Report::Merge(const Report& other) {
  failures.insert(failures.end(), other.failures.begin(), other.failures.end());
  notes.insert(notes.end(), other.notes.begin(), other.notes.end());
  runs += other.runs;
}

std::string Report::Text() const {
  std::string out;
  for (const auto& f : failures) out += "FAIL " + f + "\n";
  for (const auto& n : notes) out += "note " + n + "\n";
  return out;
}

std::optional<Sample> Sample::Read(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  Sample s;
  s.path = path;
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return s;
}

// Base 0 accepts decimal, 0x hex and, after a leading 0, octal: 010 means 8. A value without
// digits gives 0, not the default.
Scale Scale::FromEnvironment() {
  Scale s;
  if (const char* seed = std::getenv("SF_CONFORMANCE_SEED")) {
    s.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 0));
  }
  if (const char* m = std::getenv("SF_CONFORMANCE_MUTATIONS")) {
    s.mutations = std::strtoul(m, nullptr, 0);
  }
  return s;
}

namespace {

std::string EventLine(const Event& e) {
  return "[" + (e.state ? *e.state : std::string()) + "] " + e.content;
}

}  // namespace

// Returns an empty string for equal lists. A list that is the start of the other differs where it
// ends: 5 lines against 7 differ at index 5. The line number counts from 0 and has offset added,
// for lists that begin further into a document.
std::string FirstDifference(const std::vector<Event>& expected, const std::vector<Event>& actual,
                            size_t offset) {
  const size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  if (i == n && expected.size() == actual.size()) return {};
  std::string out;
  const uint32_t breakNumber =
      i < expected.size() ? expected[i].breakNumber
                          : (expected.empty() ? 0 : expected.back().breakNumber);
  out += "first difference at content line " + std::to_string(offset + i) + " (after break " +
         std::to_string(breakNumber) + "; expected " + std::to_string(expected.size()) +
         " lines, got " + std::to_string(actual.size()) + ")\n";
  const size_t from = i >= 2 ? i - 2 : 0;
  for (size_t k = from; k < i; ++k) out += "    same:     " + EventLine(expected[k]) + "\n";
  for (size_t k = i; k < std::min(i + 3, expected.size()); ++k) {
    out += "    expected: " + EventLine(expected[k]) + "\n";
  }
  if (i >= expected.size()) out += "    expected: (nothing more)\n";
  for (size_t k = i; k < std::min(i + 3, actual.size()); ++k) {
    out += "    got:      " + EventLine(actual[k]) + "\n";
  }
  if (i >= actual.size()) out += "    got:      (nothing more)\n";
  return out;
}

std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
  const size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  if (i == n && expected.size() == actual.size()) return {};
  std::string out = "first difference at trace line " + std::to_string(i + 1) + "\n";
  out += "    expected: " + (i < expected.size() ? expected[i] : "(nothing more)") + "\n";
  out += "    got:      " + (i < actual.size() ? actual[i] : "(nothing more)") + "\n";
  return out;
}

// ---- watchdog ----

namespace {

struct WatchdogState {
  std::mutex mutex;
  std::condition_variable wake;
  std::chrono::steady_clock::time_point deadline{};
  std::string what;
  const std::vector<uint8_t>* input = nullptr;
  std::string reproducer;
  bool armed = false;
  bool started = false;
};

WatchdogState& Dog() {
  static WatchdogState* state = new WatchdogState;  // lives as long as its thread
  return *state;
}

// The process is dying in the armed run: say which and keep its input.
void Reproduce(const char* how) {
  WatchdogState& d = Dog();
  if (!d.armed) return;
  // Cleared first, so that a second death signal, such as an abort after a sanitizer report, does
  // not report again.
  d.armed = false;
  std::fprintf(stderr, "\nrobustness: %s: %s\n", how, d.what.c_str());
  if (d.input != nullptr && !d.reproducer.empty()) {
    if (FILE* f = std::fopen(d.reproducer.c_str(), "wb")) {
      std::fwrite(d.input->data(), 1, d.input->size(), f);
      std::fclose(f);
      std::fprintf(stderr, "robustness: reproducer: %s\n", d.reproducer.c_str());
    }
  }
  std::fflush(stderr);
}

// With the default action back in place, raising the signal again ends the process by that same
// signal, so its parent still sees a crash.
void OnSignal(int signal) {
  Reproduce("crash");
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void OnSanitizerDeath() { Reproduce("sanitizer report"); }

void InstallDeathHooks() {
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, OnSignal);
#ifdef SF_CONFORMANCE_SANITIZED
  __sanitizer_set_death_callback(OnSanitizerDeath);
#else
  (void)OnSanitizerDeath;
#endif
}

void Watch() {
  WatchdogState& d = Dog();
  std::unique_lock lock(d.mutex);
  for (;;) {
    if (!d.armed) {
      d.wake.wait(lock);
      continue;
    }
    // A timeout alone proves nothing: before this thread had the lock back, the run may have ended
    // or another Arm may have set a later deadline. Hence the second look at both.
    if (d.wake.wait_until(lock, d.deadline) == std::cv_status::timeout && d.armed &&
        std::chrono::steady_clock::now() >= d.deadline) {
      lock.unlock();
      Reproduce("hang (the run did not end within its wall-time budget)");
      // Skips static destructors and exit handlers, which could wait on the run that hangs.
      std::_Exit(3);
    }
  }
}

}  // namespace

// The name and the path are copied, but input is kept as a pointer, so the vector has to live
// until Disarm or the next Arm. Only the first call installs the handlers and starts the thread.
// 1.5 seconds become 1500 milliseconds; smaller fractions are dropped.
void Watchdog::Arm(double seconds, const std::string& what, const std::vector<uint8_t>* input,
                   const std::filesystem::path& reproducer) {
  WatchdogState& d = Dog();
  std::lock_guard lock(d.mutex);
  if (!d.started) {
    d.started = true;
    InstallDeathHooks();
    std::thread(Watch).detach();
  }
  d.what = what;
  d.input = input;
  d.reproducer = reproducer.string();
  d.deadline = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  d.armed = true;
  d.wake.notify_all();
}

void Watchdog::Disarm() {
  WatchdogState& d = Dog();
  std::lock_guard lock(d.mutex);
  d.armed = false;
  d.wake.notify_all();
}

}  // namespace sf::conformance
