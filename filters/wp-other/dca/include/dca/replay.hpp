// A return to a place of a revisable-form document: the format context and
// the format units kept for contexts 0 and 1 change as the document goes on
// and are not in the SaveData, so the document is read again silently from
// its start up to the place (sf::SilentReplay).
#pragma once

#include <cstdint>

#include "sf/frame.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace dca {

// `startOver(doc)` puts the document back as its open left it. The place
// is the SaveData; its position is where the stream is set afterwards.
template <class Traits, class StartOver>
int16_t ReturnByReplay(typename Traits::Doc& d, StartOver startOver) {
  const typename Traits::SaveData place = d.save;
  startOver(d);
  if (place.position != 0) {
    d.save = place;
    sf::SilentReplay<Traits>(d, [&startOver](typename Traits::Doc& doc) {
      startOver(doc);
      return sf::FilterStreamSeek(doc.fs(), 0, HOSTSEEK_SET) == 0;
    });
  }
  d.save = place;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(place.position), HOSTSEEK_SET) == 0 ? 0 : -1;
}

}  // namespace dca
