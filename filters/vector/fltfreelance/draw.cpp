// A page's drawing records: the master pages first (a master page's own
// master before it), then the page's paths and four-corner shapes, with
// their colour overrides and the text-frame stretches.
//
// Paths stop after every call of 128 points and after every segment; a
// stop leaves the SaveData saying which segment and how many of its points
// went out (+12 to +18, +53), and the next read goes on from there without
// a second polygon start. Nothing of a stored block or a nested master
// page stops: their breaks are not sent.
#include <algorithm>

#include "freelance.hpp"

namespace freelance {

namespace {

constexpr uint16_t kPage = 3;
constexpr uint16_t kMasterPage = 4;
constexpr uint16_t kEnd = 14;
constexpr uint16_t kStyleCount = 29;
constexpr uint16_t kSkipped43 = 43;
constexpr uint16_t kShape52 = 52;
constexpr uint16_t kPath = 63;
constexpr uint16_t kTextBlock = 64;
constexpr uint16_t kShape65 = 65;
constexpr uint16_t kFramesOn = 80;
constexpr uint16_t kFramesOff = 81;
constexpr uint16_t kOverride = 89;
constexpr uint16_t kChartStart = 501;
constexpr uint16_t kChartData = 502;
constexpr uint16_t kChartEnd = 503;
constexpr uint16_t kPastEnd = 0x7FFF;

}  // namespace

// ---- data across continuation records ----

// The next byte of the record's data, going on into its continuation
// records; -1 once the data is used up or the file ends.
int DataByte(Doc& d) {
  FlState& st = d.state;
  while (Tell(d) >= RecordEnd(d)) {
    if (!st.rec.cont || RecordEnd(d) + 4 > st.fileSize) return -1;
    if (Tell(d) != RecordEnd(d)) SeekTo(d, RecordEnd(d));
    ReadRecordHeader(d);
  }
  const int c = GetC(d);
  if (c >= 0) AddCount(d, 1);
  return c;
}

uint16_t DataWord(Doc& d) {
  const auto low = static_cast<uint16_t>(DataByte(d) & 0xFF);
  return static_cast<uint16_t>(low | ((DataByte(d) & 0xFF) << 8));
}

SoPoint DataPoint(Doc& d) {
  SoPoint p{};
  if (d.state.draw.wide) {
    p.x = static_cast<int16_t>(DataWord(d));
    DataWord(d);
    p.y = static_cast<int16_t>(DataWord(d));
    DataWord(d);
  } else {
    p.x = static_cast<int16_t>(DataWord(d));
    p.y = static_cast<int16_t>(DataWord(d));
  }
  return p;
}

// ---- colour overrides ----

namespace {

uint32_t OverrideColor(const Doc& d, uint16_t value) {
  if ((value & 0x0F00) != 0) {
    const unsigned entry = value & 0xFF;
    return 0x01000000u | (entry < d.state.colorTable.size() ? d.state.colorTable[entry] : 0u);
  }
  return 0x01000000u | value;
}

}  // namespace

// A colour override after the object: its pen and brush colours (the pen's
// also the text colour). The stream is left where it was.
bool ReadColourOverride(Doc& d) {
  const uint32_t back = Tell(d);
  const uint16_t type = GetInt(d) & 0x7FFF;
  GetInt(d);
  bool found = false;
  if (type == kOverride) {
    const uint16_t pen = GetInt(d);
    const uint16_t brush = GetInt(d);
    DrawState& dr = d.state.draw;
    dr.pen.color = OverrideColor(d, pen);
    dr.brush.color = OverrideColor(d, brush);
    dr.textColor = dr.pen.color;
    found = true;
  }
  SeekTo(d, back);
  return found;
}

namespace {

// What the record (from here) and its continuation records still hold,
// within the file; the stream is left where it was.
uint32_t ChainLeft(Doc& d) {
  FlState& st = d.state;
  const uint32_t here = Tell(d);
  auto within = [&st](uint32_t from, uint32_t to) -> uint32_t {
    to = std::min(to, st.fileSize);
    return to > from ? to - from : 0;
  };
  uint64_t total = within(here, RecordEnd(d));
  uint32_t end = RecordEnd(d);
  bool cont = st.rec.cont;
  while (cont && end <= st.fileSize && st.fileSize - end >= 4 && total < (1u << 24)) {
    SeekTo(d, end);
    const uint16_t word = GetInt(d);
    const uint16_t length = GetInt(d);
    total += within(end + 4, end + 4 + length);
    cont = (word & 0x8000) != 0;
    end += 4u + length;
  }
  SeekTo(d, here);
  return static_cast<uint32_t>(std::min<uint64_t>(total, 1u << 24));
}

void ApplyOverride(Doc& d) {
  if (!ReadColourOverride(d)) return;
  SendPen(d);
  SendBrush(d);
}

// A break after a drawn object, unless a stored block or nested master page
// is replayed; true when it stops.
bool ObjectBreak(Doc& d) { return !Replaying(d) && Break(d, SO_BREAK_VECTORRECORD); }

void SendPoints(Doc& d, const SoPoint* points, uint16_t n) {
  if (n != 0) d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(n * sizeof(SoPoint)), points);
}

// ---- paths ----

// The path header and its segment table, each segment's points cut to
// what the record's data holds.
void ReadPathHeader(Doc& d) {
  FlState& st = d.state;
  DataWord(d);
  const uint16_t count = DataWord(d);
  const int flags = DataByte(d);
  DataWord(d);
  st.joint = DataPoint(d);
  st.jointDue = true;
  SoGroupStart& g = st.draw.pathGroup;
  g.size = 12;
  g.bounds.left = static_cast<int16_t>(DataWord(d));
  g.bounds.top = static_cast<int16_t>(DataWord(d));
  g.bounds.right = static_cast<int16_t>(DataWord(d));
  g.bounds.bottom = static_cast<int16_t>(DataWord(d));
  g.flags = 0;
  st.pathClosed = flags >= 0 && (flags & 1) != 0;
  const uint32_t entries = std::min<uint32_t>(count, ChainLeft(d) / 3);
  st.segments.clear();
  st.segments.reserve(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint16_t n = DataWord(d);
    const bool bezier = (DataByte(d) & 1) != 0;
    st.segments.push_back(Segment{n, bezier});
  }
  const uint32_t pointSize = st.draw.wide ? 8 : 4;
  uint32_t left = ChainLeft(d) / pointSize;
  for (Segment& s : st.segments) {
    uint32_t n = s.bezier ? 3u * s.points : s.points;
    if (n > left) {
      n = s.bezier ? left - left % 3 : left;
      left = 0;
    } else {
      left -= n;
    }
    s.points = static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFE));
  }
  Put16(d.save, at::kSegments, static_cast<uint16_t>(st.segments.size()));
}

// The points of one segment from where it stands; 1 when a break stopped.
int16_t DrawSegment(Doc& d, const Segment& s) {
  FlState& st = d.state;
  const auto total = static_cast<uint16_t>(s.points + 1);
  uint16_t sent = U16(d.save, at::kPointsSent);
  SoPoint buffer[kPointsPerCall];
  uint16_t held = 0;
  if (sent == 0) {
    const SoPolyStart start{static_cast<uint16_t>(s.bezier ? SO_POLY_BEZIER : SO_POLY_LINE), total};
    d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
    buffer[held++] = st.joint;
    sent = 1;
  }
  SoPoint last = st.joint;
  while (sent < total) {
    last = buffer[held++] = DataPoint(d);
    ++sent;
    if (held == kPointsPerCall) {
      SendPoints(d, buffer, held);
      held = 0;
      Put16(d.save, at::kPointsSent, sent);
      Put16(d.save, at::kLastX, static_cast<uint16_t>(last.x));
      Put16(d.save, at::kLastY, static_cast<uint16_t>(last.y));
      if (ObjectBreak(d)) return 1;
    }
  }
  if (held != 0) {
    SendPoints(d, buffer, held);
    last = buffer[held - 1];
  } else if (sent == total && total > 1) {
    last = SoPoint{S16(d.save, at::kLastX), S16(d.save, at::kLastY)};
  }
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
  st.joint = last;
  st.jointDue = true;
  Put16(d.save, at::kLastX, static_cast<uint16_t>(last.x));
  Put16(d.save, at::kLastY, static_cast<uint16_t>(last.y));
  Put16(d.save, at::kSegment, static_cast<uint16_t>(U16(d.save, at::kSegment) + 1));
  Put16(d.save, at::kPointsSent, 0);
  return ObjectBreak(d) ? 1 : 0;
}

int16_t DrawPath(Doc& d, bool first) {
  FlState& st = d.state;
  if (first) {
    Put32(d.save, at::kPathData, Tell(d));
    Put16(d.save, at::kSegment, 0);
    Put16(d.save, at::kPointsSent, 0);
    ReadPathHeader(d);
    if (st.pathClosed) d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof(SoGroupStart), &st.draw.pathGroup);
  } else if (U16(d.save, at::kPointsSent) == 0) {
    st.joint = SoPoint{S16(d.save, at::kLastX), S16(d.save, at::kLastY)};
  }
  Put16(d.save, at::kContinued, kPath);
  while (U16(d.save, at::kSegment) < st.segments.size()) {
    const Segment s = st.segments[U16(d.save, at::kSegment)];
    if (s.points == 0) {
      Put16(d.save, at::kSegment, static_cast<uint16_t>(U16(d.save, at::kSegment) + 1));
      continue;
    }
    if (DrawSegment(d, s) != 0) return 1;
  }
  Put16(d.save, at::kContinued, 0);
  SkipRecord(d);
  ApplyOverride(d);
  if (st.pathClosed) {
    d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
    const uint16_t paint = SO_PAINT_FILLOUTLINE;
    d.out.DrawObject(SO_OBJ_GROUPPAINT, sizeof paint, &paint);
  }
  return ObjectBreak(d) ? 1 : 0;
}

// ---- four-corner shapes ----

constexpr SoPoint Mid(SoPoint a, SoPoint b) {
  return SoPoint{static_cast<int16_t>((a.x + b.x) / 2), static_cast<int16_t>((a.y + b.y) / 2)};
}
static_assert(Mid(SoPoint{-3, 3}, SoPoint{0, 0}).x == -1 && Mid(SoPoint{-3, 3}, SoPoint{0, 0}).y == 1);

int16_t DrawShape(Doc& d, uint8_t kind) {
  GetInt(d);
  GetInt(d);
  AddCount(d, 4);
  SoPoint c[4];
  for (SoPoint& p : c) p = ReadRecordPoint(d);
  SkipRecord(d);
  ApplyOverride(d);
  if (kind == 15) {
    const SoPoint m01 = Mid(c[0], c[1]), m12 = Mid(c[1], c[2]), m23 = Mid(c[2], c[3]), m30 = Mid(c[3], c[0]);
    const SoPoint points[13] = {m01, Mid(m01, c[1]), Mid(m12, c[1]), m12, Mid(m12, c[2]),
                                Mid(m23, c[2]), m23, Mid(m23, c[3]), Mid(m30, c[3]), m30,
                                Mid(m30, c[0]), Mid(m01, c[0]), m01};
    const SoPolyStart start{SO_POLY_CLOSEDBEZIER, 13};
    d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
    SendPoints(d, points, 13);
  } else {
    const SoPolyStart start{SO_POLY_GON, 4};
    d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
    SendPoints(d, c, 4);
  }
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
  return ObjectBreak(d) ? 1 : 0;
}

// ---- records ----

void TextFrames(Doc& d, bool on) {
  if (on) {
    DrawState& dr = d.state.draw;
    dr.pen = SoPen{SO_PEN_SOLID, 5, 5, 0x02000000};
    SendPen(d);
    dr.brush.style = SO_BRUSH_HOLLOW;
    SendBrush(d);
  }
  d.save.b[at::kTextFrames] = on ? 1 : 0;
}

// An object: its header (a length byte below 3 counts as 3), pen and brush.
int16_t DrawObject(Doc& d, uint16_t type) {
  const int n = std::max(GetC(d) & 0xFF, 3);
  const auto kind = static_cast<uint8_t>(GetC(d) & 0xFF);
  d.state.draw.wide = (GetC(d) & 1) != 0;
  Skip(d, static_cast<uint32_t>(n - 3));
  AddCount(d, static_cast<uint32_t>(n));
  ReadPen(d);
  ReadBrush(d);
  if (type == kTextBlock) return DrawTextBlock(d, true);
  return type == kPath ? DrawPath(d, true) : DrawShape(d, kind);
}

// The records every drawing reads alike; 1 when a break stopped.
int16_t Dispatch(Doc& d, uint16_t type, bool continuation) {
  if (continuation) {
    SkipRecord(d);
    return 0;
  }
  switch (type) {
    case kShape52:
    case kPath:
    case kTextBlock:
    case kShape65: return DrawObject(d, type);
    case kFramesOn: TextFrames(d, true); break;
    case kFramesOff: TextFrames(d, false); break;
    case kChartStart: StartChart(d); return 0;
    case kChartData: return ChartRecord(d);
    case kChartEnd: return EndChart(d);
    default: break;
  }
  SkipRecord(d);
  return 0;
}

constexpr uint16_t kGroupEnd = 12;
constexpr uint16_t kGroupStart = 59;
constexpr uint16_t kBlockListEnd = 84;

}  // namespace

// The objects of a stored block (its paths and shapes, not its texts),
// without breaks, up to the group end that closes it, the next block's
// start or a page, master page or list end; the stream, the record and
// the SaveData are given back as they were.
int16_t ReplayStoredBlock(Doc& d, uint16_t block) {
  FlState& st = d.state;
  if (block >= st.blockCount) return 0;
  const FlSave keptSave = d.save;
  const DrawState keptDraw = st.draw;
  const RecordState keptRec = st.rec;
  const uint32_t back = Tell(d);
  Put16(d.save, at::kBlockReplay, 1);
  const uint32_t start = st.blocks[block].start;
  const uint32_t bound =
      block + 1u < st.blockCount && st.blocks[block + 1u].start > start ? st.blocks[block + 1u].start : st.fileSize;
  SeekTo(d, start);
  int depth = 0;
  bool continuation = false;
  while (Tell(d) < bound && Tell(d) < st.fileSize && st.replayBudget > 0) {
    --st.replayBudget;
    const uint16_t type = ReadRecordHeader(d);
    const bool piece = continuation;
    continuation = st.rec.cont;
    if (type == kPage || type == kMasterPage || type == kEnd || type == kBlockListEnd || type == kPastEnd) break;
    if (type == kGroupStart) {
      ++depth;
    } else if (type == kGroupEnd) {
      if (--depth <= 0) break;
    } else if (!piece && (type == kShape52 || type == kPath || type == kShape65)) {
      DrawObject(d, type);
      if (depth == 0) break;  // a block of one object
      continue;
    }
    SkipRecord(d);
  }
  d.save = keptSave;
  st.draw = keptDraw;
  st.rec = keptRec;
  SeekTo(d, back);
  return 0;
}

namespace {

bool InChain(const FlState& st, uint16_t m) {
  return std::find(st.chain.begin(), st.chain.begin() + st.chainDepth, m) != st.chain.begin() + st.chainDepth;
}

// Master page n (1-based) and, before it, its own master; 1 when a break
// stopped. A chain that comes back to a page being drawn stops there.
int16_t ReadPageRecords(Doc& d, uint16_t n) {
  FlState& st = d.state;
  if (U16(d.save, at::kMasterUnplaced) != 0) {
    if (n == 0 || n > st.masterCount) return 0;
    SeekTo(d, st.masters[n - 1]);
    if (ReadRecordHeader(d) != kMasterPage) return 0;
    GetInt(d);
    const uint16_t m = GetInt(d);
    SkipRecord(d);
    if (m != 0xFFFF && !InChain(st, m) && st.chainDepth < std::min<uint16_t>(st.masterCount, kMaxMasters)) {
      const uint32_t back = Tell(d);
      const uint16_t nested = U16(d.save, at::kNestedReplay);
      Put16(d.save, at::kNestedReplay, 1);
      st.chain[st.chainDepth++] = m;
      ReadPageRecords(d, m);
      --st.chainDepth;
      Put16(d.save, at::kNestedReplay, nested);
      SeekTo(d, back);
    }
    Put16(d.save, at::kMasterUnplaced, 0);
  }
  for (;;) {
    const bool continuation = U16(d.save, at::kRecordCont) != 0;
    const uint16_t type = ReadRecordHeader(d);
    switch (type) {
      case kPage:
      case kMasterPage:
      case kEnd:
      case kPastEnd: return 0;
      case kStyleCount:
      case kSkipped43: SkipRecord(d); break;
      default:
        if (Dispatch(d, type, continuation) != 0) return 1;
    }
  }
}

}  // namespace

bool Break(Doc& d, uint16_t code) {
  d.state.here = d.save;
  Put32(d.state.here, at::kPosition, Tell(d));
  return d.out.Break(code);
}

int16_t ReadPage(Doc& d) {
  FlState& st = d.state;
  if (U16(d.save, at::kContinued) == kPath) {
    if (DrawPath(d, false) != 0) return 0;
  } else if (U16(d.save, at::kContinued) == kTextBlock) {
    if (DrawTextBlock(d, false) != 0) return 0;
  } else if (U16(d.save, at::kContinued) != 0) {
    Put16(d.save, at::kContinued, 0);
    SkipRecord(d);
  }
  if (S16(d.save, at::kChartPending) != -1 && ChartDone(d) != 0) return 0;
  if (U16(d.save, at::kMasterDue) != 0 && S16(d.save, at::kPageMaster) == -1) {
    Put16(d.save, at::kMasterDue, 0);  // no master page: the page's own records from here
  } else if (U16(d.save, at::kMasterDue) != 0) {
    const uint16_t master = U16(d.save, at::kPageMaster);
    st.chain[0] = master;
    st.chainDepth = 1;
    const int16_t stopped = ReadPageRecords(d, master);
    st.chainDepth = 0;
    if (stopped != 0) return 0;
    Put16(d.save, at::kMasterDue, 0);
    SeekTo(d, U32(d.save, at::kAfterPage));
    Put16(d.save, at::kRecordCont, 0);
  }
  for (;;) {
    const bool continuation = U16(d.save, at::kRecordCont) != 0;
    const uint16_t type = ReadRecordHeader(d);
    switch (type) {
      case kPage:
      case kMasterPage:
        SeekBy(d, -4);
        Put16(d.save, at::kRecordCont, 0);
        ResetDrawAttributes(d);
        Break(d, SO_BREAK_SECTION);
        return 0;
      case kEnd:
      case kPastEnd: Break(d, SO_BREAK_EOF); return 0;
      case kStyleCount:
        st.styles = GetInt(d);
        if (!st.have29) {
          st.after29 = RecordEnd(d);
          st.have29 = true;
        }
        SkipRecord(d);
        break;
      case kSkipped43: SkipRecord(d); break;
      default:
        if (Dispatch(d, type, continuation) != 0) return 0;
    }
  }
}

}  // namespace freelance
