// The return to a place of a WordPerfect Graphics picture (one section, a
// drawing or a bitmap), shared by the readers of both versions.
//
// The state of the document (`d.state`) keeps:
//   openPlace   the SaveData the open left (the host's section begin)
//   announced   whether the section was announced since the open
//   start       the SaveData at the section's first record
//   consistent  whether the state is the one a read that stopped at the
//               SaveData's place left (a replay that did not reach its
//               place leaves it false)
//   reader      the block reader, with Seek(position)
// and the SaveData a `position`. `toSectionStart(d)` puts the document at
// its section's first record (false: the seek failed); `toOpenState(st)`
// gives the state of a document just opened, the reader aside.
//
// Before the section is announced again the open's place is the opened
// document; once announced it is the section's first read. Elsewhere,
// unless the reader stands at the place, the section is read again silently
// from its start up to it.
#pragma once

#include <cstdint>
#include <cstring>

#include "sf/replay.hpp"

namespace wpg {

template <class Save>
bool SamePlace(const Save& a, const Save& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T, class ToSectionStart, class ToOpenState>
int16_t ReturnToPlace(sf::DocOf<T>& d, ToSectionStart toSectionStart, ToOpenState toOpenState) {
  auto& st = d.state;
  const typename T::SaveData place = d.save;
  if (SamePlace(place, st.openPlace)) {
    if (st.announced) {
      toSectionStart(d);
      st.consistent = true;
      return 0;
    }
    const typename T::SaveData open = st.openPlace;
    toOpenState(st);
    d.save = open;
    st.reader.Seek(open.position);
    return 0;
  }
  if (SamePlace(place, st.start)) {
    toSectionStart(d);
    st.consistent = true;
    return 0;
  }
  const bool here = st.consistent && sf::SaveDataAtPlace<T>(d, place);
  if (!here) {
    const sf::ReplayEnd end = sf::SilentReplay<T>(d, toSectionStart);
    st.consistent = end == sf::ReplayEnd::Reached;
  }
  d.save = place;
  st.reader.Seek(place.position);
  return 0;
}

}  // namespace wpg
