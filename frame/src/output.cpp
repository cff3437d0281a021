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
  return NullFor(id, std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                           28, 29, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                           44, 45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56, 57,
                                           58, 59, 60, 61, 62, 63>{});
}

}  // namespace sf
