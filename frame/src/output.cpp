#include "sf/output.hpp"

namespace sf {

namespace {

// Ids that no plug-in calls get a routine that is never called either.
void NoRoutine(void) {}

template <int Id>
bool Pick(unsigned id, SoRoutine& found) {
  if (id != static_cast<unsigned>(Id)) return false;
  found = NullRoutine<Id>();
  return true;
}

template <int... Ids>
SoRoutine NullFor(unsigned id, std::integer_sequence<int, Ids...>) {
  SoRoutine found = &NoRoutine;
  const bool known = (Pick<Ids>(id, found) || ...);
  return known ? found : &NoRoutine;
}

}  // namespace

SoRoutine NullRoutineForId(unsigned id) {
  if (!SoIdIsCallable(id)) return id >= 1 && id <= 64 ? &NoRoutine : nullptr;
  return NullFor(id, CallableRoutineIds{});
}

}  // namespace sf
