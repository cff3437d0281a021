// Silent replay: a section read again from its beginning with its output
// discarded, up to the place the host returns to, for a plug-in whose state
// at a place cannot be rebuilt from the SaveData alone (a table row begun
// before it, margins set far back).
//
//   static int16_t Seek(Doc& d) {     // the SaveData is the place
//     const MySave place = d.save;
//     const sf::ReplayEnd end = sf::SilentReplay<MyTraits>(d, [](Doc& d) {
//       d.save = d.state.sectionBegin;          // noted by Section
//       d.state.table = {};
//       return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position),
//                                   HOSTSEEK_SET) == 0;
//     });
//     if (end != sf::ReplayEnd::Reached) d.state.table = {};   // as if at no table
//     return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(place.position), HOSTSEEK_SET);
//   }
//
// The replay calls the plug-in's Read with an output table of routines that
// do nothing, except a break routine that, at every break, takes the place
// there as SFSTREAMTELL would give it (the frame's tell on a copy of the
// SaveData) and compares it with the place: equal stops the read there, so
// the state is the one a read that had stopped there left. It never runs on
// through the null SOBREAK (which answers 0 and would read to the end).
// Breaks that end the section or the document, the limits on breaks and
// reads and the time limit stop the read as well, and the place counts as
// not reached. Whatever the end, the SaveData is the place again afterwards
// and the document's own output table is back.
//
// Routines with answers get the null answers in the replay (no column range,
// no index blocks): a plug-in whose state depends on them rebuilds it itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sf/frame.hpp"
#include "sf/output.hpp"

namespace sf {

struct ReplayLimits {
  uint32_t maxBreaks = 1u << 24;  // breaks looked at
  uint32_t maxReads = 1u << 16;   // calls of the read
  std::chrono::milliseconds maxTime{10000};
};

enum class ReplayEnd : uint8_t {
  Reached,     // stopped at the place
  NotReached,  // the section or document ended, or a read failed, first
  OverLimit,   // a limit ran out first
  Failed       // the start could not be set up
};

// A callable taken by reference without allocating.
template <class R>
class CallRef {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cv_t<F>, CallRef>)
  explicit CallRef(F& f) : object_(&f), call_([](void* o) -> R { return (*static_cast<F*>(o))(); }) {}
  R operator()() const { return call_(object_); }

 private:
  void* object_;
  R (*call_)(void*);
};

// The replay's core: `read` is called (again while it returns 0 and the
// place is not reached) with `out` replaced by the silent table; `atPlace`
// is asked at every break. `out` is given back before it returns.
ReplayEnd RunSilently(Output& out, CallRef<int16_t> read, CallRef<bool> atPlace,
                      const ReplayLimits& limits);

// The place SFSTREAMTELL would give now, compared with `place`; the
// SaveData itself is left as it is.
template <class T>
bool SaveDataAtPlace(DocOf<T>& d, const typename T::SaveData& place) {
  const typename T::SaveData kept = d.save;
  Frame<T>::StreamTell(d.stream, d.handle);
  const bool same = std::memcmp(&d.save, &place, sizeof place) == 0;
  d.save = kept;
  return same;
}

// Replays the section from where `start(d)` puts it (false: it could not)
// up to the place the SaveData holds now; see the comment at the top.
template <class T, class Start>
ReplayEnd SilentReplay(DocOf<T>& d, Start&& start, const ReplayLimits& limits = {}) {
  const typename T::SaveData place = d.save;
  if (!start(d)) {
    d.save = place;
    return ReplayEnd::Failed;
  }
  auto read = [&d]() -> int16_t { return T::Read(d); };
  auto atPlace = [&d, &place]() -> bool { return SaveDataAtPlace<T>(d, place); };
  const ReplayEnd end =
      RunSilently(d.out, CallRef<int16_t>(read), CallRef<bool>(atPlace), limits);
  d.save = place;
  return end;
}

}  // namespace sf
