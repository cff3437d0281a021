// Charts of the presentation graphics program, versions 2 ("Falc") and 3
// ("HGB3"), and its presentations ("HGB1"), which name chart files that lie
// beside them. Records: a 16-bit type, a 16-bit body length, the body; a
// type of 0xFFFF (what a byte source past its end gives) ends the data.
//
// A chart is one vector section; a version-3 chart marked '/' at byte 11
// holds several pages, one section each; a presentation gives one section
// per chart file it names that opens and is a chart. 2978 units per inch,
// y up, the palette before the header.
//
//   Open ─> Section ─> Read ... Read ─> end of the chart (EndOfChart)
//            │  FindNextChart (presentations), PrescanChart,
//            │  SendChartPalette, the header
//            └─ the next chart or page: break 3, then Section again
//
// All record reading goes through the document's own byte source
// (chart/bytes.hpp): the FilterStream for a chart, the chart file's
// 1024-byte blocks for a presentation, the place in it kept in the
// SaveData. The drawing state (pen, brush, font, transforms) lies outside
// the SaveData, so a return to a place reads the section again silently
// up to it (Seek marks it due, the next Read runs it); each section starts
// with a fresh drawing state, so that replay is exact.
#include "harvard.hpp"

#include <algorithm>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sf/replay.hpp"

namespace harvard {

namespace {

constexpr uint8_t kDefaultPalette[64][3] = {
    {255, 255, 128}, {0, 128, 255},   {0, 128, 255},   {255, 255, 255}, {255, 255, 0},   {0, 0, 255},
    {0, 128, 255},   {0, 128, 255},   {0, 128, 255},   {255, 255, 128}, {128, 255, 255}, {128, 255, 255},
    {255, 255, 128}, {85, 85, 85},    {22, 22, 22},    {128, 64, 0},    {0, 0, 255},     {0, 0, 255},
    {12, 12, 12},    {0, 0, 0},       {0, 128, 128},   {0, 64, 128},    {0, 128, 255},   {0, 255, 255},
    {255, 255, 128}, {255, 255, 255}, {0, 5, 38},      {0, 15, 18},     {255, 128, 0},   {255, 191, 128},
    {255, 255, 191}, {0, 0, 0},       {15, 8, 0},      {52, 26, 0},     {102, 51, 0},    {152, 76, 0},
    {202, 101, 0},   {255, 128, 0},   {253, 169, 46},  {255, 184, 84},  {255, 191, 128}, {255, 247, 188},
    {191, 70, 70},   {255, 255, 128}, {223, 166, 89},  {255, 191, 128}, {102, 148, 212}, {77, 69, 191},
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {255, 128, 0},   {255, 255, 0},   {128, 255, 0},
    {0, 255, 0},     {0, 255, 128},   {0, 255, 255},   {0, 128, 255},   {0, 0, 255},     {128, 0, 255},
    {255, 0, 255},   {255, 0, 128},   {85, 85, 85},    {169, 169, 169}};

constexpr uint16_t kRecordEnd = 1;
constexpr uint16_t kRecordChartName = 404;
constexpr uint16_t kSubtypeChart = 20;
constexpr uint16_t kSubtypePalette = 2;
constexpr uint16_t kRecordFrame2 = 10;
constexpr uint16_t kRecordBullets = 30;
constexpr uint16_t kRecordFrame3 = 516;
constexpr uint16_t kRecordPageNames = 600;
constexpr uint16_t kPaletteBlock = 1024;
constexpr uint16_t kMaxPaletteEntries = 256;

bool IsPresentation(const Doc& d) { return d.state.kind == kPresentation; }

// ---- names ----

// A zero-terminated name of at most `room` - 1 bytes into `name`; what is
// longer is passed over up to its zero or `limit` bytes in all. The bytes
// taken, the zero included when it came.
template <class NextByte>
uint32_t ReadName(NextByte&& next, char* name, uint16_t room, uint32_t limit) {
  uint32_t taken = 0;
  uint16_t kept = 0;
  while (taken < limit) {
    int c = next();
    ++taken;
    if (c <= 0) break;
    if (kept + 1 < room) name[kept++] = static_cast<char>(c);
  }
  name[kept] = '\0';
  return taken;
}

// ---- presentations ----

uint16_t StreamWord(sf::FilterStream* s) {
  const int low = sf::FilterStreamGetByte(s);
  const int high = sf::FilterStreamGetByte(s);
  return static_cast<uint16_t>((low & 0xFF) | ((high & 0xFF) << 8));
}

int16_t ChartKindOfBlock(const sf::chart::ChartFileByteReader& f) {
  if (f.Count() < 4) return -1;
  if (std::memcmp(f.Data(), "HGB3", 4) == 0) return kChart3;
  if (std::memcmp(f.Data(), "Falc", 4) == 0) return kChart2;
  return -1;
}

// The next chart the presentation names, from the search position on: its
// first block loaded, its kind (-1 when no further chart opens).
int16_t FindNextChart(Doc& d, bool announce) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  sf::FilterStreamSeek(s, static_cast<int32_t>(d.save.searchFrom), HOSTSEEK_SET);
  for (;;) {
    const uint16_t type = StreamWord(s);
    const uint16_t length = StreamWord(s);
    if (s->bytesLeft < 0 || type == kRecordEnd || type == sf::chart::kEndOfData) return -1;
    if (type != kRecordChartName) {
      sf::FilterStreamSkip(s, length);
      continue;
    }
    const uint16_t subtype = StreamWord(s);
    if (subtype != kSubtypeChart || length < 4) {
      sf::FilterStreamSkip(s, length >= 2 ? length - 2u : 0u);
      continue;
    }
    StreamWord(s);
    char name[kNameSize];
    const uint32_t taken =
        ReadName([s] { return sf::FilterStreamGetByte(s); }, name, kNameSize, length - 4u);
    sf::FilterStreamSkip(s, length - 4u - taken);
    if (s->bytesLeft < 0) return -1;
    st.chartFile.SetName(name);
    st.blockChart = d.save.chart;
    d.save.cursor = {0, 0};
    if (!st.chartFile.Load(0)) continue;
    const int16_t kind = ChartKindOfBlock(st.chartFile);
    if (kind < 0) continue;
    if (announce) d.out.SetSectionName(name);
    d.save.behindChart = sf::FilterStreamTell(s);
    return kind;
  }
}

// ---- the pre-scan ----

void ReadFrame2(Doc& d) {
  SoVectorHeader& h = d.state.header;
  const auto orientation = static_cast<int8_t>(Byte(d));
  Skip(d, 14);
  const int32_t scale = Word(d) / 50;
  const int32_t x1 = SWord(d);
  const int32_t y1 = SWord(d);
  h.left = static_cast<int16_t>(x1);
  h.bottom = static_cast<int16_t>(y1);
  const int32_t wide = orientation != 0 ? 10760 : 13925;
  const int32_t high = orientation != 0 ? 13925 : 10760;
  h.right = static_cast<int16_t>((x1 + wide) * scale / 100);
  h.top = static_cast<int16_t>((y1 + high) * scale / 100);
  d.save.textX = h.left;
  d.save.textY = h.top;
}

void SendPageName(Doc& d) {
  State& st = d.state;
  if (st.pageNames < 0) return;
  sf::FilterStream* s = d.fs();
  const uint32_t back = sf::FilterStreamTell(s);
  sf::FilterStreamSeek(s, st.pageNames + kPageNameSize * static_cast<int32_t>(d.save.page), HOSTSEEK_SET);
  char name[kPageNameSize + 1];
  ReadName([s] { return sf::FilterStreamGetByte(s); }, name, sizeof name, kPageNameSize);
  d.out.SetSectionName(name);
  sf::FilterStreamSeek(s, static_cast<int32_t>(back), HOSTSEEK_SET);
}

// Reads up to the chart's frame record (516; 10 for version 2); false when
// the data ends first.
void ResetSection(Doc& d);

bool PrescanChart(Doc& d, int16_t kind) {
  State& st = d.state;
  ResetSection(d);
  const uint16_t last = kind == kChart2 ? kRecordFrame2 : kRecordFrame3;
  for (;;) {
    const uint16_t type = Word(d);
    const uint16_t length = Word(d);
    switch (type) {
      case 0:
        Word(d);
        Byte(d);
        Byte(d);
        break;
      case kRecordFrame2: ReadFrame2(d); break;
      case kRecordBullets:
        st.rec30[0] = Word(d);
        st.rec30[1] = Word(d);
        break;
      case kRecordFrame3: {
        SoVectorHeader& h = st.header;
        h.left = SWord(d);
        h.bottom = SWord(d);
        h.right = SWord(d);
        h.top = SWord(d);
        Skip(d, length - 8);
        if (kind == kChartPages) SendPageName(d);
        break;
      }
      case kRecordPageNames:
        st.pageNames = static_cast<int32_t>(Where(d));
        Skip(d, length);
        break;
      case sf::chart::kEndOfData: return false;
      default: Skip(d, length); break;
    }
    if (type == last) return true;
    if (Ended(d)) return false;
  }
}

// ---- palettes ----

void SendPaletteFile(Doc& d, HostFile* file) {
  State& st = d.state;
  uint8_t* buffer = st.text;
  uint32_t base = 0;  // the file position of buffer[0]
  uint16_t count = 0;
  auto fill = [&](uint32_t at) {
    count = 0;
    base = at;
    uint16_t got = 0;
    if (sf::HostFileSeek(file, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return false;
    if (sf::HostFileRead(file, buffer, kPaletteBlock, &got) != 0 || got > kPaletteBlock) return false;
    count = got;
    return true;
  };
  uint16_t sent = 0;
  uint32_t background = 0;
  d.out.BeginPalette();
  if (fill(0)) {
    uint32_t at = 4;  // the file position of the record
    for (;;) {
      // The record's header and the body bytes used must be in the buffer.
      auto held = [&](uint32_t n) { return at >= base && at + n <= base + count; };
      if (!held(4) && (!fill(at) || count < 4)) break;
      const uint8_t* r = buffer + (at - base);
      const uint16_t type = static_cast<uint16_t>(r[0] | (r[1] << 8));
      const uint16_t length = static_cast<uint16_t>(r[2] | (r[3] << 8));
      if (type == 1 || type == 525) break;
      if ((type == 1552 || type == 1554) && length >= 6) {
        if (!held(10) && (!fill(at) || count < 10)) break;
        const uint8_t* body = buffer + (at - base) + 4;
        if (type == 1552) {
          if (sent < kMaxPaletteEntries) {
            d.out.DefinePaletteEntry(body[3], body[4], body[5]);
            ++sent;
          }
        } else if (body[0] == 1) {
          background = body[3] + (static_cast<uint32_t>(body[4]) << 8) + (static_cast<uint32_t>(body[5]) << 16);
        }
      }
      at += 4u + length;
      // Past the bytes a short block held: the file ends there.
      if (at >= base + count && count < kPaletteBlock) break;
    }
  }
  if (sent == 0) {
    for (const auto& c : kDefaultPalette) d.out.DefinePaletteEntry(c[0], c[1], c[2]);
    sent = 64;
  }
  d.out.EndPalette();
  st.paletteEntries = sent;
  st.header.background = background;
}

// The palette a version-3 chart names (or the default one), from a walk
// of the records after the frame; the byte source is put back after it.
void SendChartPalette(Doc& d) {
  State& st = d.state;
  const sf::chart::BlockCursor cursor = d.save.cursor;
  const uint32_t back = sf::FilterStreamTell(d.fs());
  for (;;) {
    const uint16_t type = Word(d);
    const uint16_t length = Word(d);
    if (type == sf::chart::kEndOfData || type == kRecordEnd || Ended(d)) {
      SendDefaultPalette(d);
      break;
    }
    if (type != kRecordChartName) {
      if (Skip(d, length) < 0) {
        SendDefaultPalette(d);
        break;
      }
      continue;
    }
    const uint16_t subtype = Word(d);
    if (subtype != kSubtypePalette || length < 2) {
      if (Skip(d, length >= 2 ? length - 2 : 0) < 0) {
        SendDefaultPalette(d);
        break;
      }
      continue;
    }
    char name[kNameSize];
    ReadName(
        [&d] {
          const uint8_t c = Byte(d);
          return Ended(d) ? -1 : static_cast<int>(c);
        },
        name, kNameSize, length - 2u);
    // Only the file-name part: the palette lies beside the document.
    const char* part = name;
    for (const char* p = name; *p != '\0'; ++p) {
      if (*p == '\\' || *p == ':') part = p + 1;
    }
    HostFile* file = sf::HostFileOpenBeside(d.fs()->hostFile, part);
    if (file == nullptr) {
      SendDefaultPalette(d);
    } else {
      SendPaletteFile(d, file);
      sf::HostFileClose(file);
    }
    break;
  }
  if (IsPresentation(d)) {
    d.save.cursor = cursor;
    st.chartFile.Load(cursor.block);
  } else {
    sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(back), HOSTSEEK_SET);
  }
}

}  // namespace

void SendDefaultPalette(Doc& d) {
  d.out.BeginPalette();
  for (const auto& c : kDefaultPalette) d.out.DefinePaletteEntry(c[0], c[1], c[2]);
  d.out.EndPalette();
  d.state.paletteEntries = 64;
  d.state.header.background = 0;
}

void ResetDrawing(Doc& d) {
  State& st = d.state;
  st.draw = Drawing{};
  Drawing& w = st.draw;
  w.pen = {SO_PEN_NONE, 20, 20, 0x00FFFFFF};
  w.brush = {SO_BRUSH_SOLID, 0, 0};
  w.hatchColor = 0x00FFFFFF;
  w.single.kind = SO_XFORM_RESET;
}

namespace {

void ResetSection(Doc& d) {
  State& st = d.state;
  ResetDrawing(d);
  SoVectorHeader& h = st.header;
  h = SoVectorHeader{};
  h.size = sizeof(SoVectorHeader);
  h.xUnitsPerInch = h.yUnitsPerInch = kUnitsPerInch;
  h.flags = SO_VECFLAG_PALETTE | SO_VECFLAG_YUP;
  st.floatScale = 0;
}

}  // namespace

void EndOfChart(Doc& d) {
  State& st = d.state;
  if (!IsPresentation(d)) {
    d.out.Break(SO_BREAK_EOF);
    return;
  }
  ++d.save.chart;
  d.save.cursor = {4, 0};
  d.save.searchFrom = d.save.behindChart;
  st.chartKind = FindNextChart(d, false);
  d.save.cursor = {4, 0};
  if (st.chartKind >= 0) {
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
}

struct Traits;

namespace {

int16_t Open(Doc& d, OpenInfo* info) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  char id[4];
  for (char& c : id) c = static_cast<char>(sf::FilterStreamGetByte(s));
  for (int i = 0; i < 7; ++i) sf::FilterStreamGetByte(s);
  const int pages = sf::FilterStreamGetByte(s);
  d.save = Save{};
  st.plain.Attach(s);
  st.chartFile.Attach(s->hostFile, &d.save.cursor);
  st.source = &st.plain;
  uint16_t fileId = 0;
  if (std::memcmp(id, "HGB3", 4) == 0) {
    fileId = kFileChart3;
    st.kind = pages == '/' ? kChartPages : kChart3;
  } else if (std::memcmp(id, "Falc", 4) == 0) {
    fileId = kFileChart2;
    st.kind = kChart2;
  } else if (std::memcmp(id, "HGB1", 4) == 0) {
    fileId = kFilePresentation;
    st.kind = kPresentation;
    st.source = &st.chartFile;
    st.blockChart = 0;
    d.save.searchFrom = 4;
  } else {
    return SF_OPEN_BADSTRUCTURE;
  }
  sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
  st.pageNames = -1;
  d.save.page = 0;
  d.save.position = sf::FilterStreamTell(s);
  st.consistent = true;
  st.replayDue = false;
  return 0;
}

int16_t Section(Doc& d) {
  State& st = d.state;
  st.sectionBegin = d.save;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  if (IsPresentation(d)) {
    st.chartKind = FindNextChart(d, true);
    d.save.cursor = {4, st.chartFile.LoadedBlock()};
    if (st.chartKind < 0) d.save.cursor = {4, 0};
  } else {
    st.chartKind = st.kind;
  }
  if (st.chartKind < 0) {
    ResetSection(d);
  } else {
    PrescanChart(d, st.chartKind);
  }
  if (st.chartKind == kChart3) {
    SendChartPalette(d);
  } else {
    SendDefaultPalette(d);
  }
  d.out.DefineVector(st.header);
  d.save.open = 0;
  d.save.handled = 0;
  d.save.position = sf::FilterStreamTell(d.fs());
  st.readStart = d.save;
  st.here = d.save;
  st.consistent = true;
  st.replayDue = false;
  return 0;
}

}  // namespace

int16_t ReplayTo(Doc& d);
int16_t Read(Doc& d);

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(Save);
  static constexpr uint16_t kPrivateDataSize = 2931;
  static constexpr uint16_t kValue3 = 192;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileChart3, FILECLASS_VECTOR, "Harvard Graphics 3.x Chart", CHARSET_ANSI},
      {kFileChart2, FILECLASS_VECTOR, "Harvard Graphics 2.x Chart", CHARSET_ANSI},
      {kFilePresentation, FILECLASS_VECTOR, "Harvard Graphics Presentation", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "12:34:04";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = harvard::State;
  using Doc = harvard::Doc;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return harvard::Open(d, info);
  }
  static int16_t Section(Doc& d) { return harvard::Section(d); }
  static int16_t Read(Doc& d) { return harvard::Read(d); }
  static int16_t Seek(Doc& d) { return ReplayTo(d); }
  static void Close(Doc& /*d*/) {}
};

namespace {

bool SamePlace(const Save& a, const Save& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Puts the byte source at the SaveData's place: a presentation finds its
// chart again and loads the block; a chart seeks its stream.
int16_t SeekSource(Doc& d) {
  State& st = d.state;
  if (IsPresentation(d)) {
    if (d.save.chart != st.blockChart || st.chartFile.LoadedBlock() == 0xFFFF) {
      const Save place = d.save;
      const int16_t kind = FindNextChart(d, false);
      d.save = place;
      if (kind < 0) return -1;
      st.chartKind = kind;
    }
    // Loaded again even when it is the block at hand: a read past the
    // chart's end may have come before the return.
    if (!st.chartFile.Load(d.save.cursor.block)) return -1;
  }
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
}

// The section read again, silently, from where its reads start up to the
// place: only breaks at the end of a record count as places (a record's
// inner breaks come before its own and may share its SaveData).
void Replay(Doc& d) {
  State& st = d.state;
  const Save place = d.save;
  d.save = st.readStart;
  ResetDrawing(d);
  if (SeekSource(d) == 0) {
    auto read = [&d]() -> int16_t { return harvard::Read(d); };
    auto atPlace = [&d, &place]() -> bool {
      return d.state.recordBreak && sf::SaveDataAtPlace<Traits>(d, place);
    };
    const sf::ReplayEnd end = sf::RunSilently(d.out, sf::CallRef<int16_t>(read), sf::CallRef<bool>(atPlace), {});
    st.consistent = end == sf::ReplayEnd::Reached;
  } else {
    st.consistent = false;
  }
  d.save = place;
  SeekSource(d);
  st.here = place;
}

}  // namespace

int16_t ReplayTo(Doc& d) {
  State& st = d.state;
  if (SeekSource(d) != 0) return -1;
  st.replayDue = !SamePlace(d.save, st.readStart) && !(st.consistent && SamePlace(d.save, st.here));
  if (SamePlace(d.save, st.readStart)) {
    ResetDrawing(d);
    st.consistent = true;
  }
  return 0;
}

int16_t Read(Doc& d) {
  State& st = d.state;
  if (st.replayDue) {
    st.replayDue = false;
    if (SamePlace(d.save, st.sectionBegin)) {
      // The place before the section's announcement: its reads start
      // where the announcement left the byte source.
      d.save = st.readStart;
      ResetDrawing(d);
      st.consistent = SeekSource(d) == 0;
    } else {
      Replay(d);
    }
  }
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &st.draw.bkMode);
  if (st.chartKind < 0) {
    d.out.Break(SO_BREAK_EOF);
  } else if (st.chartKind == kChart2) {
    ReadChart2(d);
  } else {
    ReadChart3(d);
  }
  st.here = d.save;
  st.here.position = sf::FilterStreamTell(d.fs());
  return 0;
}

}  // namespace harvard

SF_DEFINE_FILTER(harvard::Traits)
