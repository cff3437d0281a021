// Returning to a place: what a read resumes by, and the rebuilding of a
// table row that an earlier read began.
//
// The place is the SaveData: blockPos + resumeOffset (the next character),
// the property pages holding it (charPage, paraPage), the section table
// entry (sectionPos) and two flags. The State adds three flags that live
// for one read. Who sets and clears each:
//
//   Save.rowPending     1 while a row-end break is being sent (SendRowInline
//                       and SendRowClosing, tables.cpp); back to 0 when the
//                       host goes on. Left at 1 when the host stopped there:
//                       the next Read sends SOENDTABLE first (the table is
//                       closed at the stop, and opened again by the row's
//                       next paragraph) and clears it.
//   Save.summaryDone    0 from SFSTREAMSECTION for Word (1 for Write); the
//                       first Read sends the summary and sets it.
//   State.force         1 from the start of a Read to its first paragraph:
//                       the paragraph format is sent whole, and an empty tab
//                       list clears the host's.
//   State.replaying     1 only inside RebuildRow, which decodes the row's
//                       earlier paragraphs with output off: DecodeOneParagraph
//                       then does the table step alone (no pictures, no
//                       format), and losses are reported later.
//   State.tableStepDone set by RebuildRow when the paragraph at the place
//                       already counts in the rebuilt row; DecodeOneParagraph
//                       clears it and skips that paragraph's table step; Read
//                       clears it after the first paragraph in any case.
//
//   SFSTREAMREAD
//     |
//     +-- rowPending = 1 --> SOENDTABLE, rowPending = 0 ---------------+
//     |                                                                 |
//     +-- rowPending = 0 --> RebuildRow(place)                          |
//     |     row begun before the place?                                 |
//     |       no:  nothing                                              |
//     |       yes: replaying = 1; decode from the row's first paragraph |
//     |            up to the place; replaying = 0;                      |
//     |            tableStepDone = the place's paragraph counts already |
//     v                                                                 v
//   force = 1: the paragraph at the place (DecodeOneParagraph; a stop at
//     a row end there returns with rowPending = 1), its character run;
//     tableStepDone = 0; force = 0
//     |
//     v
//   Loop: characters, runs, sections; a row end sets rowPending = 1 and
//     sends the break: stopped -> return (rowPending stays 1),
//     going on -> rowPending = 0; the end of the text -> SO_BREAK_EOF.
//
// RunsBefore keeps, for the open document, how far its walk over the
// paragraph runs went (State.runWalk), so that reads that go forward go on
// from there; it holds no part of the place.
#include <algorithm>

#include "text.hpp"

namespace worddos {

namespace {

void Select(Doc& d, RunPage& rp, RunRef r) {
  if (rp.loaded != r.page) LoadPage(d, rp, r.page);
  rp.index = r.index;
  rp.none = false;
}

struct TableBits {
  int32_t key = kNoKey;
  bool inTable = false, cellEnd = false;
  bool picture = false;  // a Write picture: no part of any table
  uint16_t place = 0;
};

TableBits BitsOf(Doc& d, RunPage& rp, RunRef r) {
  Select(d, rp, r);
  TableBits t;
  t.key = PropertyKey(rp);
  if (t.key == kNoKey) return t;
  Property p;
  const bool own = OwnProperty(rp, p);
  const uint8_t style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  if (own) {
    t.cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    t.inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  if (style != 0) MergeStyle(d, p, style, kParaProp);
  if (!own) {
    t.cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    t.inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  t.picture = IsWritePicture(d.state, p);
  if (t.inTable && p.len > 96) t.place = Unsigned16(p, 96);
  return t;
}

// Whether a decoded run begins a new row after the run decoded before it,
// as the read decides it: a run with the same property is not decoded again,
// unless a picture lies between them.
bool StartsRow(const TableBits& run, const TableBits& before, bool pictureBetween) {
  if (run.key == before.key && !pictureBetween) return false;
  return run.place < before.place || (run.place == 0 && before.place == 0 && before.cellEnd);
}

// The runs a read from the text's start visits before a position, in the
// order it visits them: from each run's end, the first run on the page it
// is at or a later one that ends past it. This is not the order of the runs
// on their pages: a run that ends no later than the one before it is never
// read. The last kMaxReplay are kept; none when the position lies past the
// last run.
//
// The walk depends only on the document, so the open document keeps how far
// it has gone: a read at a later position goes on from there (reading a
// document stopping at every paragraph stays linear), one at an earlier
// position walks from the start again.
ReadRuns RunsBefore(Doc& d, uint32_t pos) {
  State& s = d.state;
  RunWalk& w = s.runWalk;
  // The walk kept is the walk to pos when every step it took, the last one
  // included, is one that a walk to pos takes too.
  const bool behind = w.runs.count > 0 ? pos <= w.lastFrom : pos <= kTextStart;
  if (!w.started || behind) {
    w = RunWalk{};
    w.started = true;
    w.at = kTextStart;
    w.page = s.firstParaPage;
  }
  // Each run visited ends past the one before it, so the walk ends.
  while (!w.pastLast && w.at < pos) {
    FindRun(d, w.walk, w.page, s.firstParaPage, s.paraLimit, w.at);
    if (w.walk.none) {
      w.pastLast = true;
      break;
    }
    w.runs.ring[w.runs.count % kMaxReplay] = RunRef{w.walk.loaded, w.walk.index};
    ++w.runs.count;
    w.lastFrom = w.at;
    w.at = RunEnd(w.walk);
  }
  // Past the last run the defaults apply: no table goes on.
  if (w.pastLast && w.at < pos) return ReadRuns{};
  ReadRuns runs = w.runs;
  runs.holdsPosition = runs.count > 0 && w.at > pos;
  return runs;
}

}  // namespace

// A read that begins inside a table that an earlier read began (the host
// stopped at a cell or paragraph of it) first decodes the current row's
// earlier paragraphs without output, so that the row and the table go on
// rather than a new table opening in the middle of a row.
void RebuildRow(Doc& d, uint32_t pos) {
  State& s = d.state;
  if (pos <= kTextStart) return;
  RunPage scan;
  const ReadRuns runs = RunsBefore(d, pos);
  if (runs.count == 0) return;
  // The state at the position is the one the last decoded run left: runs
  // that decode nothing carry it on. Going back over the runs read, the row
  // begins at the first decoded run after a run that ends a row or the table.
  const int oldest = std::max(0, runs.count - kMaxReplay);
  int i = runs.count - 1;
  TableBits later;
  // Pictures take no part in tables: they are passed over.
  for (; i >= oldest; --i) {
    later = BitsOf(d, scan, runs.At(i));
    if (later.key != kNoKey && !later.picture) break;
  }
  if (i < oldest || !later.inTable) return;
  int start = i;
  bool pictureBetween = false;
  for (int j = i - 1; j >= oldest; --j) {
    const TableBits b = BitsOf(d, scan, runs.At(j));
    if (b.key == kNoKey) continue;
    if (b.picture) {
      pictureBetween = true;
      continue;
    }
    if (!b.inTable || StartsRow(later, b, pictureBetween)) break;
    start = j;
    later = b;
    pictureBetween = false;
  }
  const bool holdsPosition = runs.holdsPosition;

  const sf::Output out = d.out;
  d.out = sf::Output{};
  s.replaying = true;
  const RunPage kept = s.paraRuns;
  for (int j = start; j < runs.count; ++j) {
    Select(d, s.paraRuns, runs.At(j));
    DecodeOneParagraph(d, 0);
  }
  s.paraRuns = kept;
  s.replaying = false;
  d.out = out;
  // The paragraph at the position already counts in its row when its run
  // began before it, or when it has the property decoded last: a read that
  // had not stopped would not decode it again. Its format is still sent.
  const int32_t replayed = s.para.lastOffset;
  RunPage here;
  uint16_t herePage = d.save.paraPage;
  FindRun(d, here, herePage, s.firstParaPage, s.paraLimit, pos);
  s.para.lastOffset = kNotDecoded;
  s.tableStepDone = holdsPosition || PropertyKey(here) == replayed;
  d.save.rowPending = 0;
}

}  // namespace worddos
