// Returns to a place. The SaveData alone lets a read go on from a place
// (richtext.hpp), but the row definition, the margins and the picture's
// sizes are kept outside it: a return rebuilds them by reading the document
// again, without output, up to the place, from the last checkpoint before
// it (noted where earlier reads stopped) or from the body's start.
#include "reader.hpp"

namespace rtf {
namespace {

Checkpoint Snapshot(const Save& save, const State& st, uint32_t at) {
  return Checkpoint{at, save, st};
}

void Apply(const Checkpoint& c, State& st) { static_cast<Kept&>(st) = c.kept; }

}  // namespace

void NoteCheckpoint(Checkpoints& marks, const Save& save, const State& st, uint32_t at) {
  if (marks.spacing == 0) marks.spacing = kFirstSpacing;
  const uint32_t last = marks.count > 0 ? marks.at[marks.count - 1].position : 0;
  if (at < last || at - last < marks.spacing) return;
  if (marks.count == kCheckpoints) {
    uint8_t kept = 0;
    for (int i = 0; i < kCheckpoints; i += 2) marks.at[kept++] = marks.at[i];
    marks.count = kept;
    marks.spacing = marks.spacing <= 0x7FFFFFFFu ? marks.spacing * 2 : 0xFFFFFFFFu;
  }
  marks.at[marks.count++] = Snapshot(save, st, at);
}

// The SaveData given back is kept as it is; only what is kept outside it is
// rebuilt.
void RebuildState(Doc& d) {
  const Checkpoints& marks = d.state.checkpoints;
  Checkpoint from{};
  from.position = d.state.bodyStart;
  from.save.levels[0] = DefaultFormat();
  from.kept.leftMargin = kDefaultLeftMargin;
  from.kept.rightEdge = kDefaultRightEdge;
  for (int i = 0; i < marks.count && marks.at[i].position <= d.save.position; ++i) from = marks.at[i];
  Save save = from.save;
  State st{};
  st.macCharSet = d.state.macCharSet;
  st.charset = d.state.charset;
  st.bodyStart = d.state.bodyStart;
  Apply(from, st);
  if (sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(from.position), HOSTSEEK_SET) != 0) return;
  const sf::Output silent;
  Reader(save, st, d.fs(), silent).Replay(d.save.position);
  static_cast<Kept&>(d.state) = st;
}

}  // namespace rtf
