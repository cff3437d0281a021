#include "sf/replay.hpp"

#include <array>
#include <cstdint>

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

// The run reaches its break routine through the routine's two user words,
// which carry its address. (No thread-local pointer: a plug-in is loaded with
// dlopen, and a library's dynamic thread-local block is scanned by the leak
// checker through a guess at its layout that can read garbage from the heap
// and crash the checker at exit.)
void UserWordsOf(const Run* run, uint32_t (&words)[2]) {
  const auto address = reinterpret_cast<uintptr_t>(run);
  words[0] = static_cast<uint32_t>(address);
  words[1] = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
}

Run* RunOf(uint32_t user1, uint32_t user2) {
  const uint64_t address = (static_cast<uint64_t>(user2) << 32) | user1;
  return reinterpret_cast<Run*>(static_cast<uintptr_t>(address));
}

bool TimeIsUp(const Run& run) { return std::chrono::steady_clock::now() >= run.deadline; }

int16_t ReplayBreak(uint16_t code, uint32_t /*info*/, uint32_t user1, uint32_t user2) {
  Run* run = RunOf(user1, user2);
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

  Run run{&atPlace, &limits, std::chrono::steady_clock::now() + limits.maxTime};
  uint32_t user[2];
  UserWordsOf(&run, user);
  const Output kept = out;
  out = Output(table.data(), static_cast<int>(table.size()), user);
  for (uint32_t reads = 0;; ++reads) {
    if (reads >= limits.maxReads || TimeIsUp(run)) {
      run.overLimit = true;
      break;
    }
    const int16_t result = read();
    if (run.reached || run.ended || run.overLimit || result != 0) break;
  }
  out = kept;
  if (run.reached) return ReplayEnd::Reached;
  return run.overLimit ? ReplayEnd::OverLimit : ReplayEnd::NotReached;
}

}  // namespace sf
