// Returns to a place. The SaveData alone lets a read go on from a place
// (richtext.hpp), but the row definition, the margins and the picture's
// sizes are kept outside it: a return rebuilds them by reading the document
// again, without output, up to the place, from the last checkpoint before
// it (noted where earlier reads stopped) or from the body's start.
#include "reader.hpp"

namespace rtf {
namespace {

Checkpoint Snapshot(const Save& save, const State& st, uint32_t at) {
  Checkpoint c{};
  c.position = at;
  c.save = save;
  c.row = st.row;
  c.leftMargin = st.leftMargin;
  c.rightEdge = st.rightEdge;
  c.picWidth = st.picWidth;
  c.picHeight = st.picHeight;
  c.goalWidth = st.goalWidth;
  c.goalHeight = st.goalHeight;
  return c;
}

void Apply(const Checkpoint& c, State& st) {
  st.row = c.row;
  st.leftMargin = c.leftMargin;
  st.rightEdge = c.rightEdge;
  st.picWidth = c.picWidth;
  st.picHeight = c.picHeight;
  st.goalWidth = c.goalWidth;
  st.goalHeight = c.goalHeight;
}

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

// The state kept outside the SaveData (the row definition, the margins and
// the picture's sizes) holds at a place because the document is read again,
// without output, up to that place: from the last checkpoint before it, or
// from the body's start. The SaveData given back is kept as it is.
void RebuildState(Doc& d) {
  const Checkpoints& marks = d.state.checkpoints;
  Checkpoint from{};
  from.position = d.state.bodyStart;
  from.save.levels[0] = DefaultFormat();
  from.leftMargin = kDefaultLeftMargin;
  from.rightEdge = kDefaultRightEdge;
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
  Apply(Snapshot(save, st, 0), d.state);
}

}  // namespace rtf
