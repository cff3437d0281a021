// The entry points, the returns to a place and the exported record
// primitives.
#include <algorithm>
#include <cstring>

#include "exports.h"
#include "freelance.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"

namespace freelance {

namespace {

void Bind(Doc& d) { d.state.fs = d.fs(); }

uint32_t FileSize(Doc& d) {
  const uint32_t back = Tell(d);
  uint32_t size = 0;
  if (sf::FilterStreamSeek(d.state.fs, 0, HOSTSEEK_END) == 0) size = Tell(d);
  SeekTo(d, back);
  return size;
}

// The header: 0x0100, its length H, "DEBR", a word, two fixed dwords, the
// version twice (high word at least 9) and "CHAG"; the records follow at
// H + 4.
int16_t ReadHeader(Doc& d) {
  if (GetInt(d) != 0x0100) return SF_OPEN_BADSTRUCTURE;
  const uint16_t length = GetInt(d);
  if (GetLong(d) != 0x52424544u) return SF_OPEN_BADSTRUCTURE;  // "DEBR"
  GetInt(d);
  if (GetLong(d) != 0x00010004u) return SF_OPEN_BADSTRUCTURE;
  if (GetLong(d) != 0x00080000u) return SF_OPEN_BADSTRUCTURE;
  const uint32_t version = GetLong(d);
  if ((version >> 16) < 9) return SF_OPEN_UNREADABLE;
  if (GetLong(d) != version) return SF_OPEN_BADSTRUCTURE;
  if (GetLong(d) != 0x47414843u) return SF_OPEN_BADSTRUCTURE;  // "CHAG"
  SeekTo(d, uint32_t{length} + 4);
  return SF_OPEN_OK;
}

// The records a page's stored-block bullets may replay in all: in
// proportion to the data, so that many bullets on a large block cannot
// draw without end.
uint32_t ReplayBudget(const FlState& st) { return st.fileSize / 8 + 4096; }

bool SamePlace(const FlSave& a, const FlSave& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(FlSave);
  static constexpr uint16_t kPrivateDataSize = 5997;
  static constexpr uint16_t kValue3 = 248;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileFreelance, FILECLASS_VECTOR, "Freelance for Windows", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:44:11";
  using SaveData = FlSave;
  using SectionData = sf::NoSectionData;
  using State = FlState;
  using Doc = freelance::Doc;

  // The FileId is not examined.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    d.state = FlState{};
    Bind(d);
    d.state.fileSize = FileSize(d);
    SeekTo(d, 0);
    const int16_t result = ReadHeader(d);
    if (result != SF_OPEN_OK) return result;
    sf::FillOpenInfo<Traits>(info, kFileFreelance, CHARSET_ANSI);
    Put16(d.save, at::kPageMaster, 0xFFFF);
    Put16(d.save, at::kChartPending, 0xFFFF);
    return SF_OPEN_OK;
  }

  static int16_t Section(Doc& d) {
    FlState& st = d.state;
    Bind(d);
    st.replayDue = false;
    Put32(d.save, at::kPosition, Tell(d));
    st.sectionBegin = d.save;
    d.out.SetSectionType(SO_SECTION_VECTOR);
    Put16(d.save, at::kContinued, 0);
    Put16(d.save, at::kMasterDue, 0);
    Put16(d.save, at::kPageMaster, 0xFFFF);
    PrescanPage(d);
    SendPalette(d);
    SoVectorHeader& h = st.header;
    h.size = sizeof h;
    h.left = st.left;
    h.top = st.top;
    h.right = st.right;
    h.bottom = st.bottom;
    h.xUnitsPerInch = h.yUnitsPerInch = st.unitsPerInch;
    h.flags = SO_VECFLAG_PALETTE | SO_VECFLAG_YUP;
    d.out.DefineVector(h);
    Put32(d.save, at::kPosition, Tell(d));
    st.sectionSave = d.save;
    const uint32_t begin = U32(st.sectionBegin, at::kPosition);
    const auto known = std::find_if(st.pageStarts.begin(), st.pageStarts.end(),
                                    [begin](const FlState::PageStart& p) { return p.begin == begin; });
    if (known != st.pageStarts.end()) {
      st.draw = known->draw;
      st.text = known->text;
    } else if (st.pageStarts.size() < 4096) {
      st.pageStarts.push_back(FlState::PageStart{begin, st.draw, st.text});
    }
    st.sectionDraw = st.draw;
    st.sectionText = st.text;
    st.replayBudget = ReplayBudget(st);
    st.here = d.save;
    st.consistent = true;
    return 0;
  }

  static int16_t Read(Doc& d);

  // The stream goes to the place; the state there is rebuilt at the next
  // read (a seek to where a section begins is followed by the section's
  // announcement, which sets up everything itself).
  static int16_t Seek(Doc& d) {
    Bind(d);
    d.state.replayDue = true;
    return SeekTo(d, U32(d.save, at::kPosition));
  }
};

namespace {

bool ToSectionStart(Doc& d) {
  FlState& st = d.state;
  d.save = st.sectionSave;
  st.draw = st.sectionDraw;
  st.text = st.sectionText;
  st.replayBudget = ReplayBudget(st);
  st.chainDepth = 0;
  st.segments.clear();
  st.chart = ChartState{};
  return SeekTo(d, U32(d.save, at::kPosition)) == 0;
}

// Pens, brushes, the path in progress and the record being read at the
// place are those a read up to it leaves: unless the state already stands
// there, the page is read again silently up to the place.
void ReturnTo(Doc& d) {
  FlState& st = d.state;
  const FlSave place = d.save;
  if (SamePlace(place, st.sectionSave) || SamePlace(place, st.sectionBegin)) {
    ToSectionStart(d);
    st.consistent = true;
    st.here = d.save;
    return;
  } else if (!(st.consistent && SamePlace(place, st.here))) {
    const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) { return ToSectionStart(doc); });
    st.consistent = end == sf::ReplayEnd::Reached;
  }
  st.here = place;
  d.save = place;
  SeekTo(d, U32(place, at::kPosition));
}

}  // namespace

int16_t Traits::Read(Doc& d) {
  Bind(d);
  if (d.state.replayDue) {
    d.state.replayDue = false;
    ReturnTo(d);
  }
  return ReadPage(d);
}

using FlFrame = sf::Frame<Traits>;

Doc* DocOf(uint16_t inst) {
  auto* instance = FlFrame::Lookup(inst);
  return instance == nullptr ? nullptr : &instance->doc;
}

}  // namespace freelance

SF_DEFINE_FILTER(freelance::Traits)

namespace {

freelance::Doc* Bound(uint16_t inst, void* stream) {
  freelance::Doc* d = freelance::DocOf(inst);
  if (d == nullptr || stream == nullptr) return nullptr;
  d->state.fs = static_cast<sf::FilterStream*>(stream);
  return d;
}

}  // namespace

SF_EXPORT int16_t DBXGETC(uint16_t inst, void* stream) {
  freelance::Doc* d = Bound(inst, stream);
  return d == nullptr ? int16_t{-1} : static_cast<int16_t>(freelance::GetC(*d));
}

SF_EXPORT uint32_t DBXTELL(uint16_t inst, void* stream) {
  freelance::Doc* d = Bound(inst, stream);
  return d == nullptr ? 0 : freelance::Tell(*d);
}

SF_EXPORT int16_t DBXSEEK(uint16_t inst, void* stream, int32_t offset, uint16_t whence) {
  freelance::Doc* d = Bound(inst, stream);
  if (d == nullptr) return -1;
  return whence == 1 ? freelance::SeekBy(*d, offset)
                     : freelance::SeekTo(*d, offset < 0 ? 0u : static_cast<uint32_t>(offset));
}

SF_EXPORT uint16_t GETINT(uint16_t inst, void* stream) {
  freelance::Doc* d = Bound(inst, stream);
  return d == nullptr ? uint16_t{0xFFFF} : freelance::GetInt(*d);
}

SF_EXPORT uint32_t GETLONG(uint16_t inst, void* stream) {
  freelance::Doc* d = Bound(inst, stream);
  return d == nullptr ? 0xFFFFFFFFu : freelance::GetLong(*d);
}

SF_EXPORT int16_t GETCHTDATA(uint16_t count, uint16_t item, uint16_t inst) {
  freelance::Doc* d = freelance::DocOf(inst);
  return d == nullptr ? 0 : freelance::ChartData(*d, count, item);
}

SF_EXPORT int16_t SETUPCHARTAREA(uint16_t inst) {
  freelance::Doc* d = freelance::DocOf(inst);
  return d == nullptr ? 0 : freelance::SetupChartArea(*d);
}

SF_EXPORT int16_t SOCHARTDONE(uint16_t inst) {
  freelance::Doc* d = freelance::DocOf(inst);
  return d == nullptr ? 0 : freelance::ChartDone(*d);
}
