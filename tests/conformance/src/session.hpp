// One open document under the checks: the driver with its sinks, a budgeted
// host file and the counts a run is judged by.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sf/cfb/byte_source.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"

namespace sf::conformance {

// A document in memory whose reads stop (as an I/O error) past a budget.
// A compound document's streams are read through the same budget.
class BudgetFile final : public host::HostFileBase {
 public:
  BudgetFile(const std::vector<uint8_t>& bytes, std::optional<std::filesystem::path> directory,
             uint64_t budget)
      : ledger_(std::make_shared<Ledger>(bytes, budget)), directory_(std::move(directory)) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    return ledger_->ReadAt(offset, buffer, count, got);
  }
  uint64_t Size() const override { return ledger_->bytes.size(); }
  std::optional<std::filesystem::path> Directory() const override { return directory_; }
  std::string Describe() const override { return "document under test"; }
  std::shared_ptr<cfb::ByteSource> SharedSource() override;
  uint64_t bytesRead() const { return ledger_->read; }
  void ResetBudget() {
    ledger_->budget += ledger_->read;
    ledger_->overrun = false;
  }
  bool overrun() const { return ledger_->overrun; }
  // Widens the budget by `bytes` for reading the host asks for on its own
  // account (a direct record read), and gives back what that reading did
  // not use.
  void Allow(uint64_t bytes) { ledger_->budget += bytes; }
  void GiveBack(uint64_t bytes) { ledger_->budget -= std::min(bytes, ledger_->budget); }

  // The bytes and the budget, shared with the sources of streams opened
  // inside the document (they may outlive the file).
  struct Ledger {
    Ledger(const std::vector<uint8_t>& b, uint64_t limit) : bytes(b), budget(limit) {}
    bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got);
    std::vector<uint8_t> bytes;
    uint64_t budget;
    uint64_t read = 0;
    bool overrun = false;
  };

 private:
  std::shared_ptr<Ledger> ledger_;
  std::optional<std::filesystem::path> directory_;
};

// Counts entry points and error reports.
class Counter final : public host::OutputSink {
 public:
  void OnCall(const host::Call& call) override {
    if (call.id != SO_REPORTERROR) return;
    if (errorReports++ == 0) firstErrorCode = static_cast<int16_t>(call.arg(0));
    if (call.arg(0) == SO_ERROR_NOMEMORY) ++memoryReports;
  }
  void OnEntry(host::EntryPoint /*entry*/) override { ++entries; }
  uint64_t entries = 0;
  size_t errorReports = 0;
  size_t memoryReports = 0;
  int16_t firstErrorCode = -1;
};

class Session {
 public:
  Session(std::shared_ptr<host::Plugin> plugin, const std::vector<uint8_t>& bytes,
          const std::filesystem::path& path, bool keepTrace = true, bool keepModel = true);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Open(uint16_t fileId);
  void SetPolicy(host::BreakPolicy policy) { doc_->SetPolicy(policy); }
  // One step within the budgets; Failed (with a problem noted) past them.
  host::StepResult Step();
  // Steps until the end, a failure, or (with stopAtSection) a section end.
  host::StepResult Read(bool stopAtSection = false);
  std::optional<host::Bookmark> Mark() { return doc_->Mark(); }
  bool Restore(const host::Bookmark& mark) { return doc_->Restore(mark); }
  // Starts the budgets anew (for each continuation of one open document).
  void ResetBudget();
  // A direct read of the record of `key`, its own reading counted apart
  // from the document's budget up to kDirectReadAllowance: a plug-in may
  // have to fill its buffer at the record and again where its read stood,
  // and the host asks for such reads at every record.
  std::optional<int16_t> ReadRecord(uint32_t key);
  static constexpr uint64_t kDirectReadAllowance = 64u << 10;
  // Ends the protocol check here (before a return to a place: the validator
  // follows one read from the start, and a return into a table or a list
  // would look unbalanced to it).
  void FreezeProtocol();
  // Closes the document and runs the end-of-run checks.
  void Finish();

  host::Document& document() { return *doc_; }
  Model& model() { return model_; }
  // The result so far (complete after Finish).
  RunResult& result() { return result_; }
  bool overBudget() const { return overBudget_; }

 private:
  void Problem(std::string text);

  const std::vector<uint8_t>& bytes_;
  std::string path_;
  Budget budget_;
  BudgetFile file_;
  std::unique_ptr<host::Document> doc_;
  host::Validator validator_;
  host::TraceSink trace_;
  Model model_;
  Counter counter_;
  RunResult result_;
  uint32_t liveBefore_ = 0;
  uint32_t badFreesBefore_ = 0;
  uint64_t outputBase_ = 0;
  uint64_t entryBase_ = 0;
  bool finished_ = false;
  bool overBudget_ = false;
  bool keepTrace_ = true;
  bool frozen_ = false;
  std::vector<std::string> frozenFaults_;
};

}  // namespace sf::conformance
