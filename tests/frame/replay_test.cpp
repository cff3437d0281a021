// Stop with a snapshot and the silent replay, with a small plug-in built
// from the frame: one paragraph per line, a running sum of the bytes read
// kept outside the SaveData (what a replay must rebuild).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "memfile.hpp"
#include "output_recorder.hpp"
#include "sf/frame.hpp"
#include "sf/replay.hpp"
#include "sf/stop.hpp"

namespace sftest {
namespace {

#pragma pack(push, 1)
// Packed and without padding, which lets SameSave compare whole structures byte by byte.
struct LineSave {
  uint32_t position;
  uint16_t paragraphs;
  uint8_t stopped;  // set by a stop: the next read begins after a break
};
#pragma pack(pop)

// Lives only in memory: after a jump to a saved place, it can be had again only by reading the
// text from the start.
struct LineState {
  uint32_t sum = 0;
};

using LineDoc = sf::Doc<LineSave, LineState>;

struct LineTraits {
  // The packed LineSave: 4 + 2 + 1 bytes.
  static constexpr uint16_t kSaveDataSize = 7;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1, FILECLASS_WORDPROCESSOR, "Lines"}};
  static constexpr char kBuildDate[] = "Jan 01 2000";
  static constexpr char kBuildTime[] = "00:00:00";
  using SaveData = LineSave;
  using SectionData = sf::NoSectionData;
  using State = LineState;

  static int16_t Open(LineDoc&, uint16_t, const char*, OpenInfo*) { return 0; }
  // Returns 0 when a paragraph break stopped it and -1 at the end of the data. The next call goes
  // on from the stream's position.
  static int16_t Read(LineDoc& d) {
    // After a stop the SaveData still holds 1 here; cleared first, so that only a new stop sets it
    // again.
    d.save.stopped = 0;
    for (;;) {
      const int c = sf::FilterStreamGetByte(d.fs());
      if (c < 0) {
        d.out.Break(SO_BREAK_EOF);
        return -1;
      }
      // Added before the break is sent, so the sum at a stop includes the newline that ended the
      // paragraph.
      d.state.sum += static_cast<uint32_t>(c);
      d.out.EmitChar(static_cast<uint16_t>(c));
      if (c != '\n') continue;
      ++d.save.paragraphs;
      // The change goes into the snapshot. When the host declines, the SaveData keeps stopped at 0
      // and the loop reads on.
      if (sf::Stop(d, SO_BREAK_PARAGRAPH, [](LineSave& s) { s.stopped = 1; })) return 0;
    }
  }
};
using LineFrame = sf::Frame<LineTraits>;

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// A stopping place as the host would keep it, with the sum a replay to that place must rebuild.
struct Place {
  LineSave save;
  uint32_t sum;
};

struct Opened {
  explicit Opened(const std::string& text) : file(Text(text)) {
    handle = LineFrame::AllocProc();
    // The document belongs to the frame's instance, so this pointer holds only until FreeProc.
    doc = &LineFrame::Lookup(handle)->doc;
    doc->stream = sf::FilterStreamCreate(file.file());
    doc->out = output.out;
  }
  ~Opened() {
    // Destroyed while the document that holds the stream pointer still exists; FreeProc comes
    // last.
    sf::FilterStreamDestroy(doc->fs());
    LineFrame::FreeProc(handle);
  }
  // Every place a read stopping at every break leaves, with the sum there.
  std::vector<Place> ReadStoppingEverywhere() {
    // Makes each paragraph break stop the read; the end of the data finishes the loop with -1.
    Recorder::Get().answers[SO_BREAK] = 1;
    std::vector<Place> places;
    while (LineTraits::Read(*doc) == 0) {
      // Puts the stream position into the SaveData, so it must come before the copy is taken.
      LineFrame::StreamTell(doc->stream, handle);
      places.push_back({doc->save, doc->state.sum});
    }
    return places;
  }
  // Back to the text's beginning, as a plug-in's Seek would set it up.
  static bool Start(LineDoc& d) {
    // Both the SaveData and the state go back to zero, or the sum would be added on top of the old
    // one. A failed seek is reported as false.
    d.save = LineSave{};
    d.state = LineState{};
    return sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET) == 0;
  }

  MemFile file;
  RecordingOutput output;
  uint16_t handle = 0;
  LineDoc* doc = nullptr;
};

bool SameSave(const LineSave& a, const LineSave& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The break routine is a plain function that captures nothing, so the watched SaveData, the copies
// and the answer are globals.
LineSave* gWatched = nullptr;
std::vector<LineSave> gSeenAtBreak;
int16_t gAnswer = 0;
int16_t WatchingBreak(uint16_t, uint32_t, uint32_t, uint32_t) {
  gSeenAtBreak.push_back(*gWatched);
  return gAnswer;
}

TEST(Stop, TheSnapshotIsInTheSaveDataAtTheBreakAndStaysOnlyWhenTheHostStops) {
  RecordingOutput o;
  // Only the break slot is replaced; the other routines stay those of the recording output.
  o.table[static_cast<size_t>(sf::Output::SlotOf(SO_BREAK))] =
      sf::ToGeneric<SO_BREAK>(&WatchingBreak);
  LineDoc d;
  d.out = o.out;
  d.save = LineSave{10, 2, 0};
  gWatched = &d.save;
  gSeenAtBreak.clear();

  gAnswer = 0;  // declined: the SaveData is as the loop had it
  EXPECT_FALSE(sf::Stop(d, SO_BREAK_PARAGRAPH, [](LineSave& s) { s.stopped = 1; }));
  EXPECT_TRUE(SameSave(d.save, LineSave{10, 2, 0}));
  gAnswer = 1;
  // A whole SaveData can be given as the snapshot instead of a function that edits it.
  EXPECT_TRUE(sf::Stop(d, SO_BREAK_PARAGRAPH, LineSave{20, 3, 1}));
  EXPECT_TRUE(SameSave(d.save, LineSave{20, 3, 1}));
  // The end of the document stops whatever the host answers.
  gAnswer = 0;
  EXPECT_TRUE(sf::Stop(d, SO_BREAK_EOF, [](LineSave& s) { s.paragraphs = 9; }));
  EXPECT_EQ(d.save.paragraphs, 9);
  // The host was called for each of the three, the declined break and the end of the document
  // included.
  ASSERT_EQ(gSeenAtBreak.size(), 3u);
  EXPECT_EQ(gSeenAtBreak[0].stopped, 1);
  EXPECT_TRUE(SameSave(gSeenAtBreak[1], LineSave{20, 3, 1}));
}

TEST(SilentReplay, StopsExactlyAtEveryPlaceWithTheStateThereAndNoOutput) {
  Opened o("one\ntwo two\n\nthree\nfour\n");
  const std::vector<Place> places = o.ReadStoppingEverywhere();
  // One place per newline, the empty line included; they stand at positions 4, 12, 13, 19 and 24.
  ASSERT_EQ(places.size(), 5u);
  for (const Place& p : places) {
    SCOPED_TRACE(p.save.paragraphs);
    o.doc->save = p.save;
    // A wrong sum, so that the right one can only come from the replay.
    o.doc->state.sum = 12345;
    // This also clears the answer that stopped every break, so the replay cannot lean on the host
    // to stop.
    Recorder::Get().Reset();
    EXPECT_EQ(sf::SilentReplay<LineTraits>(*o.doc, &Opened::Start), sf::ReplayEnd::Reached);
    EXPECT_EQ(o.doc->state.sum, p.sum);
    EXPECT_TRUE(SameSave(o.doc->save, p.save));
    EXPECT_EQ(sf::FilterStreamTell(o.doc->fs()), p.save.position);
    EXPECT_TRUE(Recorder::Get().calls.empty());
    // The document's own output is back.
    o.doc->out.EmitChar('x');
    EXPECT_EQ(Recorder::Get().calls.size(), 1u);
  }
}

TEST(SilentReplay, GivesUpCleanlyWhenThePlaceIsNeverReachedOrALimitRunsOut) {
  Opened o("a\nb\nc\nd\n");
  const std::vector<Place> places = o.ReadStoppingEverywhere();
  ASSERT_EQ(places.size(), 4u);
  // The position of a real place with a paragraph count that the text of four lines never gives.
  LineSave nowhere = places[1].save;
  nowhere.paragraphs = 77;
  struct Case {
    LineSave place;
    sf::ReplayLimits limits;
    sf::ReplayEnd end;
  };
  sf::ReplayLimits twoBreaks;
  twoBreaks.maxBreaks = 2;
  sf::ReplayLimits noTime;
  noTime.maxTime = std::chrono::milliseconds(0);
  // The limit of two breaks is inclusive: the second place is reached with it, the fourth is not.
  // With no time at all even the first place is over the limit.
  const Case cases[] = {
      {nowhere, {}, sf::ReplayEnd::NotReached},
      {places[3].save, twoBreaks, sf::ReplayEnd::OverLimit},
      {places[1].save, twoBreaks, sf::ReplayEnd::Reached},
      {places[0].save, noTime, sf::ReplayEnd::OverLimit},
  };
  for (const Case& c : cases) {
    o.doc->save = c.place;
    Recorder::Get().Reset();
    EXPECT_EQ(sf::SilentReplay<LineTraits>(*o.doc, &Opened::Start, c.limits), c.end);
    // However the replay ends, the SaveData holds the wanted place again.
    EXPECT_TRUE(SameSave(o.doc->save, c.place));
    EXPECT_TRUE(Recorder::Get().calls.empty());
  }
  // A start that cannot be set up.
  o.doc->save = places[0].save;
  EXPECT_EQ(sf::SilentReplay<LineTraits>(*o.doc, [](LineDoc&) { return false; }),
            sf::ReplayEnd::Failed);
  EXPECT_TRUE(SameSave(o.doc->save, places[0].save));
}

}  // namespace
}  // namespace sftest
