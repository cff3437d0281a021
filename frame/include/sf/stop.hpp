// Stop with a snapshot: the SaveData a read must leave behind when the host
// stops it at a break is written before the break is sent, so that no stop
// can go out without its place.
//
//   // a row end: the next read owes the table's end
//   if (sf::Stop(d, SO_BREAK_ROWEND, [](MySave& s) { s.rowPending = 1; })) return 0;
//   // declined: the SaveData is as it was before the call, and the loop goes on
//
// The snapshot is in the SaveData while the break routine runs, so the
// frame's silent replay (sf/replay.hpp), which compares the SaveData at each
// break with the place it returns to, sees the place as a stop would leave it.
#pragma once

#include <concepts>
#include <cstdint>

#include "sf/frame.hpp"

namespace sf {

// Writes the snapshot (edit applied to the SaveData) and sends the break.
// True: the read must stop, and the SaveData holds the snapshot. False: the
// host went on, and the SaveData is given back as it was before the call.
template <class S, class St, class Se, class Edit>
  requires std::invocable<Edit&, S&>
bool Stop(Doc<S, St, Se>& d, uint16_t code, Edit&& edit, uint32_t info = 0) {
  const S kept = d.save;
  edit(d.save);
  if (d.out.Break(code, info)) return true;
  d.save = kept;
  return false;
}

// The same with the whole SaveData after the break given.
template <class S, class St, class Se>
bool Stop(Doc<S, St, Se>& d, uint16_t code, const S& after, uint32_t info = 0) {
  return Stop(d, code, [&after](S& s) { s = after; }, info);
}

}  // namespace sf
