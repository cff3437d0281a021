#include "sf/replay.hpp"

#include <array>

namespace sf {

namespace {

struct Run {
  CallRef<bool>* atPlace;
  const ReplayLimits* limits;
  std::chrono::steady_clock::time_point deadline;
  uint32_t breaks = 0;
  bool reached = false;
  bool ended = false;  // the section or the document ended
  bool overLimit = false;
};

thread_local Run* tCurrent = nullptr;

bool TimeIsUp(const Run& run) { return std::chrono::steady_clock::now() >= run.deadline; }

int16_t ReplayBreak(uint16_t code, uint32_t /*info*/, uint32_t /*user1*/, uint32_t /*user2*/) {
  Run* run = tCurrent;
  if (run == nullptr) return 1;
  if (run->reached || run->ended || run->overLimit) return 1;
  if (code == SO_BREAK_EOF || code == SO_BREAK_SECTION) {
    run->ended = true;
    return 1;
  }
  ++run->breaks;
  if ((*run->atPlace)()) {
    run->reached = true;
    return 1;
  }
  if (run->breaks >= run->limits->maxBreaks || ((run->breaks & 0xFF) == 0 && TimeIsUp(*run))) {
    run->overLimit = true;
    return 1;
  }
  return 0;
}

}  // namespace

ReplayEnd RunSilently(Output& out, CallRef<int16_t> read, CallRef<bool> atPlace,
                      const ReplayLimits& limits) {
  std::array<SoRoutine, 64> table{};
  for (int id = 1; id <= 64; ++id) {
    const int slot = Output::SlotOf(id);
    if (slot >= 0) table[static_cast<size_t>(slot)] = NullRoutineForId(static_cast<unsigned>(id));
  }
  table[static_cast<size_t>(Output::SlotOf(SO_BREAK))] = ToGeneric<SO_BREAK>(&ReplayBreak);
  static constexpr uint32_t kUser[2] = {0, 0};

  Run run{&atPlace, &limits, std::chrono::steady_clock::now() + limits.maxTime};
  Run* const outer = tCurrent;
  tCurrent = &run;
  const Output kept = out;
  out = Output(table.data(), static_cast<int>(table.size()), kUser);
  for (uint32_t reads = 0;; ++reads) {
    if (reads >= limits.maxReads || TimeIsUp(run)) {
      run.overLimit = true;
      break;
    }
    const int16_t result = read();
    if (run.reached || run.ended || run.overLimit || result != 0) break;
  }
  out = kept;
  tCurrent = outer;
  if (run.reached) return ReplayEnd::Reached;
  return run.overLimit ? ReplayEnd::OverLimit : ReplayEnd::NotReached;
}

}  // namespace sf
