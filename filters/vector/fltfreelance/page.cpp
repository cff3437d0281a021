// A page's pre-scan: the records from the one that ended the previous page
// up to this page's record; and the page's palette.
#include <algorithm>
#include <cstring>

#include "freelance.hpp"

namespace freelance {

namespace {

// Record types.
constexpr uint16_t kSetup = 2;
constexpr uint16_t kPage = 3;
constexpr uint16_t kMasterPage = 4;
constexpr uint16_t kPalette = 6;
constexpr uint16_t kGroupEnd = 12;
constexpr uint16_t kEnd = 14;
constexpr uint16_t kStyleCount = 29;
constexpr uint16_t kGroupStart = 59;
constexpr uint16_t kPath = 63;
constexpr uint16_t kBlockListStart = 83;
constexpr uint16_t kBlockListEnd = 84;
constexpr uint16_t kColorTable = 87;
constexpr uint16_t kPastEnd = 0x7FFF;

struct Rgb {
  uint8_t r, g, b;
};
// The order is the palette index order, since SendPalette sends the entries one by one. The length
// must stay equal to the 40 that SendPalette stores in paletteEntries.
constexpr Rgb kBuiltin[40] = {
    {127, 96, 79},   {161, 98, 82},   {128, 98, 16},   {130, 130, 63},  {63, 98, 31},    {60, 97, 62},
    {55, 96, 94},    {16, 65, 96},    {66, 66, 130},   {98, 96, 161},   {98, 65, 129},   {96, 49, 129},
    {96, 33, 98},    {98, 33, 82},    {129, 63, 98},   {0, 0, 0},       {208, 177, 161}, {224, 161, 117},
    {210, 176, 106}, {192, 194, 124}, {130, 193, 104}, {129, 192, 151}, {127, 194, 188}, {113, 178, 207},
    {177, 177, 210}, {159, 159, 224}, {192, 161, 224}, {226, 159, 222}, {239, 145, 235}, {226, 159, 200},
    {241, 143, 188}, {47, 47, 47},    {16, 0, 0},      {82, 34, 16},    {47, 17, 0},     {16, 16, 0},
    {0, 16, 0},      {0, 18, 12},     {0, 18, 31},     {0, 0, 0}};

// Units per inch from the setup record's span and divisor; a divisor of 0
// or a result of 0 or less gives 1440, one past 16 bits the largest.
uint16_t UnitsPerInch(int16_t left, int16_t right, int32_t divisor) {
  if (divisor == 0) return 1440;
  // The difference is taken in 16 bits and wraps: left -20000 and right 20000 give -25536, not
  // 40000, and with a positive divisor that ends as 1440.
  const auto span = static_cast<int16_t>(static_cast<uint16_t>(right) - static_cast<uint16_t>(left));
  // The division comes first and truncates, so a span of 14400 with divisor 260 gives 55 * 26 =
  // 1430, where multiplying first would give 1440. 64 bits hold the product before it is clamped.
  const int64_t units = (static_cast<int64_t>(span) / divisor) * 26;
  if (units <= 0) return 1440;
  return static_cast<uint16_t>(std::min<int64_t>(units, 0xFFFF));
}

void ReadSetup(Doc& d) {
  FlState& st = d.state;
  Skip(d, 258);
  GetLong(d);
  const auto divisor = static_cast<int32_t>(GetLong(d));
  // Each coordinate takes four bytes in the record, of which the low word is kept as a signed
  // value.
  st.left = static_cast<int16_t>(GetLong(d) & 0xFFFF);
  st.bottom = static_cast<int16_t>(GetLong(d) & 0xFFFF);
  st.right = static_cast<int16_t>(GetLong(d) & 0xFFFF);
  st.top = static_cast<int16_t>(GetLong(d) & 0xFFFF);
  st.unitsPerInch = UnitsPerInch(st.left, st.right, divisor);
  st.haveSetup = true;
}

void ReadPageRecord(Doc& d) {
  FlState& st = d.state;
  GetInt(d);
  const uint16_t master = GetInt(d);
  char name[81];
  // All 80 bytes are read even when the name is shorter, because the background index follows at a
  // fixed place.
  for (int i = 0; i < 80; ++i) name[i] = static_cast<char>(GetC(d) & 0xFF);
  name[80] = 0;
  st.background = GetLong(d);
  if (name[0] != 0) d.out.SetSectionName(name);
  Put16(d.save, at::kPageMaster, master);
  Put32(d.save, at::kAfterPage, RecordEnd(d));
  // Both flags are raised anew for each page, so that its master page is positioned and drawn
  // before the page's own records.
  Put16(d.save, at::kMasterDue, 1);
  Put16(d.save, at::kMasterUnplaced, 1);
}

// A master page's place in the table is the order in which it was first met. Ignoring a known
// start keeps those places stable when the same records are scanned again; masters beyond
// kMaxMasters are dropped.
void NoteMaster(FlState& st, uint32_t start) {
  const auto known = st.masters.begin() + st.masterCount;
  if (std::find(st.masters.begin(), known, start) != known) return;
  if (st.masterCount < kMaxMasters) st.masters[st.masterCount++] = start;
}

// The sum of the lengths selects the palette layout in SendPalette, so a record must count once
// however often it is scanned: one of 1351 bytes counted twice would give 2702 and fall back to
// the built-in colours.
void NotePalette(FlState& st, uint32_t start, uint16_t length) {
  if (std::find(st.seen6.begin(), st.seen6.end(), start) != st.seen6.end()) return;
  if (st.seen6.size() < 4096) st.seen6.push_back(start);
  st.sum6 += length;
  if (!st.have6) {
    st.first6 = start;
    st.have6 = true;
  }
}

// A stored block, known by its start.
void AddBlock(FlState& st, const StoredBlock& block) {
  for (uint16_t i = 0; i < st.blockCount; ++i) {
    if (st.blocks[i].start == block.start) return;
  }
  if (st.blockCount < kMaxBlocks) st.blocks[st.blockCount++] = block;
}

// Also the bounds guard for the slot at blockCount, which ScanPath writes before the block is
// counted.
bool Indexing(const FlState& st) { return st.inBlockList && st.blockCount < kMaxBlocks; }

// A path: its pen and brush, its start point and, inside the stored-block
// list, its extent for the block.
void ScanPath(Doc& d) {
  FlState& st = d.state;
  // Steps back over the four-byte record header, as a block is replayed from its header.
  const uint32_t start = st.rec.dataStart - 4;
  // The count includes itself and the two bytes read next, hence the minimum of 3; a count of 5
  // leaves 2 bytes to skip.
  const int n = std::max(GetC(d) & 0xFF, 3);
  GetC(d);
  // Must be set before ReadRecordPoint, which takes the coordinate width from it.
  st.draw.wide = (GetC(d) & 1) != 0;
  Skip(d, static_cast<uint32_t>(n - 3));
  ReadPen(d);
  ReadBrush(d);
  Skip(d, 7);
  ReadRecordPoint(d);
  if (!Indexing(st)) return;
  const auto minX = static_cast<int16_t>(GetInt(d));
  const auto minY = static_cast<int16_t>(GetInt(d));
  const auto maxX = static_cast<int16_t>(GetInt(d));
  const auto maxY = static_cast<int16_t>(GetInt(d));
  // A path outside any group is a stored block of its own.
  if (st.blockDepth == 0) {
    AddBlock(st, StoredBlock{start, minX, maxY, maxX, minY});
    return;
  }
  // Inside a group the first free slot collects the extent and is not counted until GroupEnd.
  // Paths spanning 0,0 to 10,10 and -5,2 to 8,20 leave minimum -5,0 and maximum 10,20.
  StoredBlock& b = st.blocks[st.blockCount];
  if (!st.blockExtentSet) {
    b = StoredBlock{st.blockStart, minX, maxY, maxX, minY};
    st.blockExtentSet = true;
  } else {
    b.minX = std::min(b.minX, minX);
    b.minY = std::min(b.minY, minY);
    b.maxX = std::max(b.maxX, maxX);
    b.maxY = std::max(b.maxY, maxY);
  }
}

// Only the end that brings the depth back to 0 stores a block, so nested groups belong to the
// outermost one. A group without paths is stored with a zero extent, and an end without a start is
// ignored.
void GroupEnd(FlState& st) {
  if (!Indexing(st) || st.blockDepth <= 0) return;
  if (--st.blockDepth == 0 && st.blockOpen) {
    StoredBlock b = st.blockExtentSet ? st.blocks[st.blockCount] : StoredBlock{};
    b.start = st.blockStart;
    AddBlock(st, b);
    st.blockOpen = false;
  }
}

void GroupStart(FlState& st) {
  if (!Indexing(st)) return;
  if (st.blockDepth == 0) {
    st.blockStart = st.rec.dataStart - 4;
    st.blockOpen = true;
    st.blockExtentSet = false;
  }
  if (st.blockDepth < 0x7FFF) ++st.blockDepth;
}

void ReadColorTable(Doc& d) {
  Skip(d, 22);
  for (uint8_t& c : d.state.colorTable) c = static_cast<uint8_t>(GetInt(d) & 0xFF);
}

}  // namespace

// Of the text state only pl and ll are cleared here; outline counters, bullet and alignment carry
// on from the page before.
void ResetDrawAttributes(Doc& d) {
  DrawState& dr = d.state.draw;
  dr.font = SoLogFont{};
  dr.font.height = 400;
  dr.font.weight = 400;
  dr.font.pitchAndFamily = 0x20;
  std::memcpy(dr.font.faceName, "Arial", 6);
  dr.pen = SoPen{SO_PEN_SOLID, 10, 10, 0x00FFFFFF};
  dr.brush = SoBrush{SO_BRUSH_SOLID, 0, 0};
  dr.pathGroup.size = 12;
  d.state.text.pl = d.state.text.ll = 0;
  d.state.header.size = sizeof(SoVectorHeader);
  d.save.b[at::kInChart] = 0;
  d.save.b[at::kTextFrames] = 0;
  Put16(d.save, at::kChartPending, 0xFFFF);
  Put16(d.save, at::kBlockReplay, 0);
  Put16(d.save, at::kNestedReplay, 0);
}

void PrescanPage(Doc& d) {
  FlState& st = d.state;
  ResetDrawAttributes(d);
  st.header.flags = SO_VECFLAG_PALETTE | SO_VECFLAG_YUP;
  bool afterContinued = false;
  for (;;) {
    const uint16_t type = ReadRecordHeader(d);
    // The flag of the previous record tells whether this one continues it. A continued path record
    // starts in the middle of the path's data, so ScanPath must not take it for a path header.
    const bool continued = afterContinued;
    afterContinued = st.rec.cont;
    switch (type) {
      case kSetup: ReadSetup(d); break;
      case kPage:
        ReadPageRecord(d);
        SkipRecord(d);
        return;
      case kMasterPage: NoteMaster(st, st.rec.dataStart - 4); break;
      case kPalette: NotePalette(st, st.rec.dataStart - 4, st.rec.length); break;
      case kStyleCount:
        st.styles = GetInt(d);
        // The style count follows the latest record, but the place of the style records stays that
        // of the first.
        if (!st.have29) {
          st.after29 = RecordEnd(d);
          st.have29 = true;
        }
        break;
      case kBlockListStart:
        st.inBlockList = true;
        st.blockDepth = 0;
        st.blockOpen = false;
        break;
      case kBlockListEnd: st.inBlockList = false; break;
      case kGroupStart: GroupStart(st); break;
      case kGroupEnd: GroupEnd(st); break;
      case kPath:
        if (!continued) ScanPath(d);
        break;
      case kColorTable: ReadColorTable(d); break;
      case kEnd:
      case kPastEnd:
        SkipRecord(d);
        return;
      default: break;
    }
    // The handlers stop wherever they have what they need; this moves on to the next record
    // header.
    SkipRecord(d);
  }
}

void SendPalette(Doc& d) {
  FlState& st = d.state;
  d.out.BeginPalette();
  bool builtin = true;
  if (st.have6) {
    // The palette record lies away from the current position, which is restored below so that the
    // page's read starts where the pre-scan stopped.
    const uint32_t back = Tell(d);
    SeekTo(d, st.first6);
    // Two words step over the record header, since first6 is the header's position.
    GetInt(d);
    GetInt(d);
    uint16_t entries = 0;
    if (st.sum6 == 1351 || st.sum6 == 6725 || st.sum6 == 6727) {
      for (uint8_t& m : st.schemeMap) m = static_cast<uint8_t>(GetInt(d) & 0xFF);
      Skip(d, 289);
      entries = 256;
    } else if (st.sum6 == 3325) {
      Skip(d, 325);
      entries = 120;
    }
    // An entry is four bytes: blue, green, red and one that is ignored. With any other length sum,
    // entries is 0 and the built-in palette is sent.
    for (uint16_t i = 0; i < entries; ++i) {
      const auto blue = static_cast<uint16_t>(GetC(d) & 0xFF);
      const auto green = static_cast<uint16_t>(GetC(d) & 0xFF);
      const auto red = static_cast<uint16_t>(GetC(d) & 0xFF);
      GetC(d);
      d.out.DefinePaletteEntry(red, green, blue);
    }
    if (entries != 0) {
      builtin = false;
      st.paletteEntries = entries;
    }
    SeekTo(d, back);
  }
  if (builtin) {
    for (const Rgb& c : kBuiltin) d.out.DefinePaletteEntry(c.r, c.g, c.b);
    st.paletteEntries = 40;
  }
  d.out.EndPalette();
  st.header.background = IndexColor(d, st.background);
}

}  // namespace freelance
