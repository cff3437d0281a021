// What the readers of the headerless WordPerfect formats (Macintosh 1.0
// and 4) share: the test for a password-protected document and the return
// into a sub-document, whose outer formats only a reading of the section
// from its beginning gives back.
//
// A plug-in's State has `start` (the SaveData as the section began),
// `returned` (a seek happened since the last read) and `replaying`.
#pragma once

#include <cstdint>

#include "sf/readers.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace wp::headerless {

// FE FF 61 61 and a non-zero checksum at `start`: the text is enciphered
// (an unprotected document cannot start so). The stream is left anywhere.
inline bool Enciphered(sf::FilterStream* s, uint32_t start) {
  constexpr int kProtected[4] = {0xFE, 0xFF, 0x61, 0x61};
  sf::FilterStreamSeek(s, static_cast<int32_t>(start), HOSTSEEK_SET);
  bool same = true;
  for (int b : kProtected) same = sf::FilterStreamGetByte(s) == b && same;
  return same && sf::GetWordBigEndian(s) != 0;
}

// The frame's seek, marked for the next read.
template <class Doc>
int16_t MarkedSeek(Doc& d) {
  d.state.returned = true;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
}

// True once after a seek (not in the replay's own reads).
template <class Doc>
bool TakeReturn(Doc& d) {
  if (!d.state.returned || d.state.replaying) return false;
  d.state.returned = false;
  return true;
}

// The section read again silently from its beginning up to the place the
// SaveData holds, `reset(d)` clearing the private state first; true when
// the place was reached. The SaveData and the stream are at the place
// again afterwards.
template <class Traits, class Doc, class Reset>
bool ReplayToPlace(Doc& d, Reset&& reset) {
  const uint32_t position = d.save.position;
  d.state.replaying = true;
  const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [&reset](Doc& doc) {
    doc.save = doc.state.start;
    reset(doc);
    return sf::FilterStreamSeek(doc.fs(), static_cast<int32_t>(doc.save.position), HOSTSEEK_SET) == 0;
  });
  d.state.replaying = false;
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(position), HOSTSEEK_SET);
  return end == sf::ReplayEnd::Reached;
}

}  // namespace wp::headerless
