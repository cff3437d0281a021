// The Windows metafile plug-in: 16-bit GDI record files, placeable (with the
// 22-byte header drawing programs put in front) or plain, and the metafile
// pictures the Word for Windows plug-ins hand to the host.
//
// One vector section. SFSTREAMSECTION pre-scans up to 50 records for the
// frame (window origin and extent, map mode), the background and the colour
// tables, then every read walks the records and draws them.
//
//   Open ──> Section (PreScan) ──> Read ... Read ──> end break
//                                   ^   |
//                                   |   v  break answered: return
//                            Seek (ReplayTo): the objects, pen and brush lie
//                            outside the SaveData, so a return reads the
//                            section again silently up to the place.
//
// GDI objects are not decoded when they are created: the object table keeps
// the file position of each creating record, and a selection reads that
// record again (SelectObject).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/platform.h"
#include "sf/readers.hpp"
#include "sf/records.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace {

// Open refuses any id but these three with -2. The id also settles where the metafile header is
// looked for: at byte 8 under 5006, where no placeable key is accepted, and otherwise at byte 0,
// or at byte 22 behind a placeable header.
constexpr uint16_t kFileMeta = 1508;
constexpr uint16_t kFileWordMeta = 5000;
constexpr uint16_t kFileWord6Meta = 5006;
constexpr char kTypeMeta[] = "Windows Meta File";
// A frame, background, palette or coordinate mode that first appears after this many records does
// not reach the section header or the first attributes.
constexpr uint16_t kPrescanRecords = 50;
constexpr uint32_t kTableStep = 128;
constexpr uint16_t kPointsPerCall = 128;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

#pragma pack(push, 1)
// The part of the reading state that travels with a place. The packing and the two asserts below
// fix its layout: 20 bytes of plain fields, then two entries of 28 bytes. Being packed, its fields
// are copied to locals before their address is handed to an output call.
struct MetaSave {
  uint32_t position;
  // 1 from Section until the first Read. Read then empties the object table and sends the
  // attributes that open a drawing, so restoring a save with 1 in it restarts the drawing.
  uint16_t firstReadPending;
  uint16_t reserved;
  uint16_t textAlignBits;
  uint16_t bkMode;
  uint16_t updateCurrentPos;
  // The window extent a scaling entry is in force for. Zero means no scaling, and DecodeFont then
  // leaves font sizes as stored.
  int16_t curWindowExtX;
  int16_t curWindowExtY;
  // 1 or 2, and 2 exactly when transformB holds an entry. An empty list still counts 1: a single
  // SO_XFORM_RESET entry in transformA.
  uint16_t transformCount;
  SoTransformEntry transformA;
  SoTransformEntry transformB;
};
#pragma pack(pop)
static_assert(sizeof(MetaSave) == 76);
static_assert(offsetof(MetaSave, transformA) == 20 && offsetof(MetaSave, transformB) == 48);

// What the open settles and every pre-scan starts from.
struct Settled {
  SoVectorHeader header{};
  uint16_t mapMode = 7;
  int16_t declaredWidth = 0;
  int16_t declaredHeight = 0;
};

// The placeable header's box and units: the size the picture is drawn at.
struct PlacedBox {
  int32_t width = 0;  // 0: no placeable header
  int32_t height = 0;
  uint16_t unitsPerInch = 0;
};

// What a read needs beyond the SaveData. The settings and the frame stay as Section left them
// while records are drawn, but the pen, brush, index base and object table change with the
// records, so ReplayTo has to rebuild them for an earlier place.
struct MetaState {
  uint16_t fileId = 0;
  PlacedBox box;
  // Open fills this once and Section copies it to `now` before each pre-scan, so one pre-scan's
  // findings do not leak into the next.
  Settled opened;
  Settled now;
  uint16_t coordMode = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  SoPen pen{};
  SoBrush brush{};
  // The index in the file that means slot 0. It starts at 1 and drops to 0 as soon as a record
  // selects index 0.
  uint16_t indexBase = 1;
  // The object table: the position of each object's creating record.
  HGLOBAL16 tableHandle = 0;
  // A slot holds 0 when empty. No record can have position 0, because Open has read at least the
  // 16 bytes of the metafile header before the first record.
  uint32_t* table = nullptr;
  uint32_t tableSize = 0;
  uint32_t firstFree = 0;  // no empty slot lies below it
  // Limits the out-of-memory report to one per document; replays do not clear it.
  bool noMemoryReported = false;
  // The section's first record and the SaveData there.
  uint32_t sectionStart = 0;
  // Taken at the end of Section, after the pre-scan has set the background mode, and put back by
  // ToSectionStart.
  MetaSave sectionSave{};
  bool consistent = true;  // the state belongs to the stream's position
};

using Doc = sf::Doc<MetaSave, MetaState>;

// ---- reading ----

uint16_t StreamWord(sf::FilterStream* s) {
  // A byte past the end counts as 0xFF, so a whole word there is 0xFFFF. ReadHead then yields
  // function 0xFFFF, which End() accepts: a file that stops cleanly between records ends without
  // an error even if its end record is absent.
  const int low = sf::FilterStreamGetByte(s);
  const int high = sf::FilterStreamGetByte(s);
  return static_cast<uint16_t>((low < 0 ? 0xFF : low) | ((high < 0 ? 0xFF : high) << 8));
}

int16_t Signed(uint16_t v) { return static_cast<int16_t>(v); }
int16_t SWord(sf::RecordReader& r) { return Signed(r.WordLE()); }

// The size counts words and includes its own two and the function's one. A record of 5 words
// therefore has a body of 5 * 2 - 6 = 4 bytes.
struct RecordHead {
  uint32_t at = 0;  // the position of the size
  uint32_t words = 0;
  uint16_t function = 0;
  bool End() const { return function == 0 || function == 0xFFFF; }
  bool Short() const { return words < 3; }
  // Needs words >= 3; a smaller size would wrap round to a huge length, so callers test Short()
  // first. The 64-bit type keeps the largest 32-bit word count from overflowing when doubled.
  uint64_t Body() const { return uint64_t{words} * 2 - 6; }
};

RecordHead ReadHead(sf::FilterStream* s) {
  RecordHead h;
  h.at = static_cast<uint32_t>(sf::FilterStreamTell(s));
  const uint32_t low = StreamWord(s);
  h.words = low | (uint32_t{StreamWord(s)} << 16);
  h.function = StreamWord(s);
  return h;
}

// Drops the stored high byte and, when the pre-scan found a palette, puts 2 there, the Windows
// mark for a palette-relative RGB. A stored 0x010000FF becomes 0x000000FF without a palette and
// 0x020000FF with one.
uint32_t Color(const Doc& d, uint32_t stored) {
  const uint32_t rgb = stored & 0x00FFFFFF;
  return (d.state.now.header.flags & SO_VECFLAG_PALETTE) ? rgb | 0x02000000 : rgb;
}

// ---- the object table ----

bool AllocateTable(MetaState& st, uint32_t entries) {
  st.tableHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entries * 4);
  if (st.tableHandle == 0) return false;
  st.table = static_cast<uint32_t*>(GlobalLock(st.tableHandle));
  if (st.table == nullptr) return false;
  st.tableSize = entries;
  return true;
}

// Works from the handle alone, which makes it fit for a half-finished AllocateTable and for a
// second call.
void FreeTable(MetaState& st) {
  if (st.tableHandle != 0) {
    GlobalUnlock(st.tableHandle);
    GlobalFree(st.tableHandle);
  }
  st.tableHandle = 0;
  st.table = nullptr;
  st.tableSize = 0;
}

void EmptyTable(MetaState& st) {
  if (st.table != nullptr) std::fill(st.table, st.table + st.tableSize, 0u);
  st.firstFree = 0;
}

// Adds 128 slots: a table of 128 becomes 256, or 1024 bytes. The block may move, so the pointer is
// taken anew from the lock. If the reallocation fails, the old block is locked again and keeps its
// size and contents.
bool GrowTable(MetaState& st) {
  const uint32_t entries = st.tableSize + kTableStep;
  GlobalUnlock(st.tableHandle);
  const HGLOBAL16 grown = GlobalReAlloc(st.tableHandle, entries * 4, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (grown != 0) st.tableHandle = grown;
  st.table = static_cast<uint32_t*>(GlobalLock(st.tableHandle));
  if (grown == 0 || st.table == nullptr) return false;
  // The added slots must read as 0, the mark NoteObject looks for when it seeks an empty one.
  std::fill(st.table + st.tableSize, st.table + entries, 0u);
  st.tableSize = entries;
  return true;
}

// Puts the object in the lowest empty slot, as GDI does when it plays a metafile; the file's later
// indexes rely on that numbering. With slots 0 to 2 taken and 1 deleted, the next object goes into
// 1 and the one after it into 3.
void NoteObject(Doc& d, uint32_t recordAt) {
  MetaState& st = d.state;
  uint32_t slot = st.firstFree;
  while (slot < st.tableSize && st.table[slot] != 0) ++slot;
  if (slot == st.tableSize && !GrowTable(st)) {
    // The object is dropped and reading goes on; a later selection of its index finds no slot and
    // does nothing.
    if (!st.noMemoryReported) d.out.ReportError(SO_ERROR_NOMEMORY);
    st.noMemoryReported = true;
    return;
  }
  st.table[slot] = recordAt;
  st.firstFree = slot + 1;
}

void DeleteObject(MetaState& st, uint16_t index) {
  // Under base 1 index 0 wraps to 0xFFFFFFFF and fails the bound check below, so nothing is
  // cleared.
  const uint32_t slot = static_cast<uint32_t>(index) - st.indexBase;
  if (slot < st.tableSize && st.table != nullptr) {
    st.table[slot] = 0;
    // Moving the mark down, but not up, keeps the rule that no empty slot lies below it.
    st.firstFree = std::min(st.firstFree, slot);
  }
}

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.brush); }

// Reads the fields in file order and sends the font, scaled by the ratio that WindowExt puts into
// the transform. The scale is that of the moment of selection: a later extent change does not send
// the font again.
void DecodeFont(Doc& d, sf::RecordReader& r, const MetaSave& save) {
  SoLogFont font{};
  font.height = SWord(r);
  font.width = SWord(r);
  font.escapement = SWord(r);
  font.orientation = SWord(r);
  font.weight = SWord(r);
  font.italic = r.Byte();
  font.underline = r.Byte();
  font.strikeOut = r.Byte();
  font.charSet = r.Byte();
  font.outPrecision = r.Byte();
  font.clipPrecision = r.Byte();
  font.quality = r.Byte();
  font.pitchAndFamily = r.Byte();
  // The face: up to the first zero, cut to 31 bytes and its zero.
  for (size_t i = 0; i < sizeof font.faceName; ++i) {
    // A record may end before the face does; the name is then what was read so far.
    if (r.Left() == 0) break;
    const uint8_t c = r.Byte();
    if (c == 0) break;
    // The last byte is read but not stored, so the zero from the initialisation stays as
    // terminator.
    if (i + 1 < sizeof font.faceName) font.faceName[i] = static_cast<char>(c);
  }
  const Settled& now = d.state.now;
  // The product is formed in 32 bits before dividing, which holds for any two 16-bit values. With
  // a declared height of 1000 and a current extent of 2000, a stored height of -200 becomes -100.
  if (save.curWindowExtY != 0)
    font.height = static_cast<int16_t>(int32_t{font.height} * now.declaredHeight / save.curWindowExtY);
  if (save.curWindowExtX != 0)
    font.width = static_cast<int16_t>(int32_t{font.width} * now.declaredWidth / save.curWindowExtX);
  d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof font, &font);
}

// Finds the creating record through the table, decodes it as it stands in the file and sends the
// matching attribute. An index beyond the table or to an empty slot leaves the current objects
// alone. Pen and brush are also kept in the state, because PatBlt needs the pen again afterwards.
void SelectObject(Doc& d, uint16_t index) {
  MetaState& st = d.state;
  uint32_t slot = static_cast<uint32_t>(index) - st.indexBase;
  // Index 0 under base 1 wraps to this value, which shows that the file counts from 0. From here
  // on the base is 0: index 3 meant slot 2 before and means slot 3 now.
  if (slot == 0xFFFFFFFFu) {
    st.indexBase = 0;
    slot = 0;
  }
  if (st.table == nullptr || slot >= st.tableSize || st.table[slot] == 0) return;
  sf::FilterStream* s = d.fs();
  // Read's own record reader is still open on the selecting record, so the position has to be put
  // back before returning.
  const int32_t back = static_cast<int32_t>(sf::FilterStreamTell(s));
  sf::FilterStreamSeek(s, static_cast<int32_t>(st.table[slot]), HOSTSEEK_SET);
  const RecordHead h = ReadHead(s);
  sf::RecordReader r(s, h.Short() ? 0 : h.Body());
  switch (h.function) {
    case 0x02FA: {  // CreatePenIndirect
      const uint16_t style = r.WordLE();
      // Styles above 6 become 0, the solid pen.
      st.pen.style = style <= 6 ? style : 0;
      st.pen.widthX = SWord(r);
      st.pen.widthY = st.pen.widthX;
      // The width is stored as a point; its y half is stepped over to reach the colour.
      r.WordLE();
      st.pen.color = Color(d, r.DwordLE());
      SendPen(d);
      break;
    }
    case 0x02FC: {  // CreateBrushIndirect
      const uint16_t style = r.WordLE();
      // Solid (0) and hatched (2) are kept; every other style is drawn hollow.
      st.brush.style = (style == 0 || style == 2) ? style : uint16_t{SO_BRUSH_HOLLOW};
      st.brush.color = Color(d, r.DwordLE());
      const uint16_t hatch = r.WordLE();
      st.brush.hatch = hatch <= 4 ? hatch : uint16_t{SO_HATCH_DIAGCROSS};
      SendBrush(d);
      break;
    }
    case 0x0142:  // DIBCreatePatternBrush
    case 0x01F9:  // CreatePatternBrush
      // The pattern itself is not read. Colour and hatch keep the values of the brush before.
      st.brush.style = SO_BRUSH_HOLLOW;
      SendBrush(d);
      break;
    case 0x02FB:  // CreateFontIndirect
      DecodeFont(d, r, d.save);
      break;
    default:  // regions
      break;
  }
  // Without this the walk would go on from inside the creating record and take its bytes for the
  // next record head.
  sf::FilterStreamSeek(s, back, HOSTSEEK_SET);
}

// ---- the pre-scan ----

void SetFrameFromOrigin(Settled& now, int16_t x, int16_t y, int16_t width, int16_t height) {
  now.header.left = x;
  now.header.top = y;
  now.header.right = static_cast<int16_t>(x + width);
  now.header.bottom = static_cast<int16_t>(y + height);
}

// A window extent is drawn into the placeable box, so its units per inch
// are the box's scaled by extent / box: the picture keeps the size and
// shape the header gives it, also when the records use finer units.
uint16_t ScaledUnits(uint16_t unitsPerInch, int16_t extent, int32_t boxSide) {
  // With 1440 units per inch, an extent of 2000 in a box 1000 wide gives (1440 * 2000 + 500) /
  // 1000 = 2880. Half the side is added to round to the nearest unit, and signs are dropped
  // because only the size matters here. The box side must not be zero.
  const int64_t magnitude = extent < 0 ? -int64_t{extent} : int64_t{extent};
  const int64_t side = boxSide < 0 ? -int64_t{boxSide} : int64_t{boxSide};
  const int64_t units = (int64_t{unitsPerInch} * magnitude + side / 2) / side;
  // A very small extent can round to 0, which is no usable resolution: 96 units with extent 3 in a
  // box of 1000 gives 0 and is raised to 1.
  return static_cast<uint16_t>(std::clamp<int64_t>(units, 1, 0xFFFF));
}

void UnitsFromBox(const PlacedBox& box, SoVectorHeader& h, int16_t width, int16_t height) {
  // Covers both a file without a placeable header and one with an empty box, and keeps ScaledUnits
  // from dividing by zero.
  if (box.width == 0 || box.height == 0 || box.unitsPerInch == 0) return;
  h.xUnitsPerInch = ScaledUnits(box.unitsPerInch, width, box.width);
  h.yUnitsPerInch = ScaledUnits(box.unitsPerInch, height, box.height);
}

void SwapTopBottom(SoVectorHeader& h) {
  const int16_t top = h.top;
  h.top = h.bottom;
  h.bottom = top;
}

void PrescanMapMode(Settled& now, uint16_t mode) {
  now.mapMode = mode;
  constexpr uint16_t kUnits[] = {0, 1440, 256, 2560, 100, 1000, 1440};
  // Modes 7 and 8 have no fixed unit; theirs comes from the box and the window extent.
  if (mode >= 1 && mode <= 6) {
    now.header.xUnitsPerInch = now.header.yUnitsPerInch = kUnits[mode];
    if (mode >= 2) now.header.flags |= SO_VECFLAG_YUP;
  }
  // This runs for each map mode record once the flag is set, so two such records swap twice.
  // Section settles the final order after the loop.
  if (now.header.flags & SO_VECFLAG_YUP) SwapTopBottom(now.header);
}

// The colour table has to be known before DefineVector, hence its place in the pre-scan; the
// drawing pass skips the record. The header flag switched here makes Color mark all later colours
// as palette-relative.
void PrescanPalette(Doc& d, sf::RecordReader& r) {
  r.WordLE();  // version
  // Each entry takes 4 bytes, so the count is cut to what the record can hold: 256 entries
  // announced with 40 bytes left give 10.
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(r.WordLE(), r.Left() / 4));
  d.out.BeginPalette();
  d.state.now.header.flags = static_cast<uint16_t>((d.state.now.header.flags & ~SO_VECFLAG_NOPALETTE) |
                                                   SO_VECFLAG_PALETTE);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t red = r.Byte();
    const uint8_t green = r.Byte();
    const uint8_t blue = r.Byte();
    r.Byte();
    d.out.DefinePaletteEntry(red, green, blue);
  }
  d.out.EndPalette();
}

// False at the end of the records.
bool PrescanRecord(Doc& d, const RecordHead& h, sf::RecordReader& r) {
  MetaState& st = d.state;
  Settled& now = st.now;
  switch (h.function) {
    case 0x00F7: PrescanPalette(d, r); break;
    case 0x0102: d.save.bkMode = r.WordLE() == 1 ? 1 : 2; break;
    case 0x0103: PrescanMapMode(now, r.WordLE()); break;
    // 1 in the record gives mode 0, anything else mode 1; Read sends it once, at the start of the
    // drawing.
    case 0x0105: st.coordMode = r.WordLE() == 1 ? 0 : 1; break;
    case 0x0201: now.header.background = r.DwordLE(); break;
    case 0x020B: {  // SetWindowOrg
      const int16_t y = SWord(r);
      const int16_t x = SWord(r);
      st.originX = x;
      st.originY = y;
      // Makes origin and extent independent of their order. Origin (10,20) with extent 100 by 50
      // gives the frame 10,20,110,70 whichever record comes first: here the extent is already
      // known, below the extent uses the remembered origin.
      if (now.declaredHeight != 0) {
        SetFrameFromOrigin(now, x, y, now.declaredWidth, now.declaredHeight);
      } else {
        now.header.left = x;
        now.header.top = y;
      }
      break;
    }
    case 0x020C: {  // SetWindowExt
      const int16_t height = SWord(r);
      const int16_t width = SWord(r);
      // The extent counts only in the two map modes with a free scale, so a map mode record must
      // come first to change that. A zero side would leave no frame and is ignored.
      if ((now.mapMode == 7 || now.mapMode == 8) && width != 0 && height != 0) {
        SetFrameFromOrigin(now, st.originX, st.originY, width, height);
        UnitsFromBox(st.box, now.header, width, height);
        now.declaredWidth = width;
        now.declaredHeight = height;
      }
      break;
    }
    default: break;
  }
  return true;
}

// Runs the pre-scan, defines the vector header from it and leaves the stream at the first record
// again, so that Read sees the same records from the start. The SaveData is completed before it is
// copied to sectionSave, since replays begin from that copy.
int16_t Section(Doc& d) {
  MetaState& st = d.state;
  sf::FilterStream* s = d.fs();
  st.now = st.opened;
  d.save.bkMode = 0;
  st.sectionStart = static_cast<uint32_t>(sf::FilterStreamTell(s));
  d.out.SetSectionType(SO_SECTION_VECTOR);
  st.originX = st.now.header.left;
  st.originY = st.now.header.top;
  d.save.firstReadPending = 1;
  st.indexBase = 1;
  st.coordMode = 0;
  d.save.updateCurrentPos = 0;
  for (uint16_t i = 0; i < kPrescanRecords; ++i) {
    const RecordHead h = ReadHead(s);
    if (h.End() || h.Short()) break;
    sf::RecordReader r(s, h.Body());
    PrescanRecord(d, h, r);
    r.SkipRest();
    // No error is reported here: the drawing pass meets the same record and reports it then.
    if (r.Truncated()) break;
  }
  sf::FilterStreamSeek(s, static_cast<int32_t>(st.sectionStart), HOSTSEEK_SET);
  SoVectorHeader& hd = st.now.header;
  // The header must end with top above bottom exactly when y points up. An origin of 0 with a
  // height of -500 gives top 0 and bottom -500, so the flag is added; a y-up map mode with top
  // below bottom has the two swapped instead.
  if ((hd.flags & SO_VECFLAG_YUP) && hd.top < hd.bottom) {
    SwapTopBottom(hd);
  } else if (hd.top > hd.bottom) {
    hd.flags |= SO_VECFLAG_YUP;
  }
  d.out.DefineVector(hd);
  // Without an extent in the pre-scan the frame's own size becomes the reference for WindowExt and
  // DecodeFont. In a plain file with the default frame that is 100 by 100, up to the sign the axis
  // direction gives the height.
  if (st.now.declaredHeight == 0) {
    st.now.declaredWidth = static_cast<int16_t>(hd.right - hd.left);
    st.now.declaredHeight = static_cast<int16_t>(hd.bottom - hd.top);
  }
  d.save.curWindowExtX = d.save.curWindowExtY = 0;
  d.save.position = st.sectionStart;
  st.sectionSave = d.save;
  st.pen = {};
  st.brush = {};
  st.consistent = true;
  return 0;
}

// ---- drawing ----

// Reads n points of the record and sends them in calls of at most 128.
void SendPoints(Doc& d, sf::RecordReader& r, uint16_t kind, uint32_t n) {
  const SoPolyStart start{kind, static_cast<uint16_t>(n)};
  d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
  SoPoint buffer[kPointsPerCall];
  uint16_t held = 0;
  for (uint32_t i = 0; i < n; ++i) {
    buffer[held].x = SWord(r);
    buffer[held].y = SWord(r);
    if (++held == kPointsPerCall) {
      d.out.DrawObject(SO_OBJ_POINTS, sizeof buffer, buffer);
      held = 0;
    }
  }
  if (held != 0) d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(held * 4), buffer);
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

// Keeps a false count from reading beyond the record: 1000 points of 4 bytes with 40 bytes left
// become 10. The count word is an argument, so it has been consumed before Left() is asked.
uint32_t BoundedCount(sf::RecordReader& r, uint32_t count, uint32_t unit) {
  return static_cast<uint32_t>(std::min<uint64_t>(count, r.Left() / unit));
}

void PolyPolygon(Doc& d, sf::RecordReader& r) {
  const uint32_t polygons = BoundedCount(r, r.WordLE(), 2);
  std::vector<uint16_t> counts(polygons);
  // The counts of all polygons come first and the points follow in one run, so they must all be
  // read before the first point.
  for (uint16_t& c : counts) c = r.WordLE();
  const SoVectorHeader& h = d.state.now.header;
  const SoGroupStart group{12, {h.left, h.top, h.right, h.bottom}, 0};
  d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof group, &group);
  for (uint16_t c : counts) {
    // Bounded anew for each polygon; once the record is used up, the remaining ones are sent with
    // no points.
    SendPoints(d, r, SO_POLY_GON, BoundedCount(r, c, 4));
    d.out.DrawObject(SO_OBJ_SUBPATHDONE, 0, nullptr);
  }
  d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
  const uint16_t paint = 3;
  d.out.DrawObject(SO_OBJ_GROUPPAINT, sizeof paint, &paint);
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// {x, y, alignment, n, characters} at a point, or {alignment, n,
// characters} at the current point; `chars` is padded to `padded` bytes.
void SendText(Doc& d, int16_t x, int16_t y, const std::vector<uint8_t>& chars, uint32_t n) {
  // Set by bit 0 of the last text alignment record. The stored x and y are then ignored and the
  // text starts at the current point.
  const bool here = d.save.updateCurrentPos == 1;
  const size_t head = here ? 4 : 8;
  std::vector<uint8_t> rec(head + chars.size(), 0);
  size_t at = 0;
  if (!here) {
    PutWord(rec, 0, static_cast<uint16_t>(x));
    PutWord(rec, 2, static_cast<uint16_t>(y));
    at = 4;
  }
  PutWord(rec, at, d.save.textAlignBits);
  // The real character count, which may be one less than the bytes that follow when the text was
  // padded.
  PutWord(rec, at + 2, static_cast<uint16_t>(n));
  std::copy(chars.begin(), chars.end(), rec.begin() + static_cast<ptrdiff_t>(head));
  d.out.DrawObject(here ? SO_OBJ_TEXTHERE : SO_OBJ_TEXTAT, static_cast<uint16_t>(rec.size()), rec.data());
}

std::vector<uint8_t> ReadChars(sf::RecordReader& r, uint32_t n, uint32_t stored) {
  std::vector<uint8_t> chars(stored, 0);
  r.Read(chars.data(), std::min(n, stored));
  // Steps over the padding so that the fields behind the text are read in step.
  if (stored > n) r.Skip(stored - n);
  return chars;
}

// Text lengths are bounded by the record and by what one output call holds.
uint32_t TextCount(sf::RecordReader& r, uint16_t n, uint32_t head) {
  // The record length passed to the output is 16 bits wide. With a head of 8 at most 65512
  // characters are taken, 65520 bytes in all.
  return std::min<uint32_t>(BoundedCount(r, n, 1), 0xFFF0 - head);
}

void TextOut(Doc& d, sf::RecordReader& r) {
  const uint32_t n = TextCount(r, r.WordLE(), 8);
  // The string is padded to whole words and its position comes after it: 5 characters take 6
  // bytes, then y, then x.
  const uint32_t even = (n + 1) & ~1u;
  std::vector<uint8_t> chars = ReadChars(r, n, even);
  const int16_t y = SWord(r);
  const int16_t x = SWord(r);
  SendText(d, x, y, chars, n);
}

void ExtTextOut(Doc& d, sf::RecordReader& r) {
  const int16_t y = SWord(r);
  const int16_t x = SWord(r);
  const uint16_t count = r.WordLE();
  const uint16_t options = r.WordLE();
  SoRect rect{};
  // The rectangle is stored only if the opaque (2) or the clipping (4) option is set. It must be
  // read in both cases to reach the characters, though it has an effect only for clipping.
  if (options & 6) {
    rect.left = SWord(r);
    rect.top = SWord(r);
    rect.right = SWord(r);
    rect.bottom = SWord(r);
  }
  const bool clipped = (options & 4) != 0;
  // The rectangle is sent as a group of its own and then clipping is switched on, so the group has
  // to be complete before the text.
  if (clipped) {
    const SoGroupStart group{12, rect, 0};
    d.out.DrawObject(SO_OBJ_GROUPSTART, sizeof group, &group);
    d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof rect, &rect);
    d.out.DrawObject(SO_OBJ_GROUPDONE, 0, nullptr);
    const uint16_t on = 1;
    d.out.SetDrawAttr(SO_DRAWATTR_CLIP, sizeof on, &on);
  }
  const uint32_t n = TextCount(r, count, 8);
  // Here the position came first, so no padding needs to be stepped over. What follows the
  // characters, such as the spacing array, is left to SkipRest in Read.
  SendText(d, x, y, ReadChars(r, n, n), n);
  // Clipping holds for this text alone; left on, it would cut the objects after it.
  if (clipped) {
    const uint16_t off = 0;
    d.out.SetDrawAttr(SO_DRAWATTR_CLIP, sizeof off, &off);
  }
}

void DrawText(Doc& d, sf::RecordReader& r) {
  const uint16_t format = r.WordLE();
  const uint16_t count = r.WordLE();
  uint16_t frame[9] = {};
  for (int i = 0; i < 4; ++i) frame[i] = r.WordLE();
  d.out.DrawObject(SO_OBJ_TEXTFRAMESTART, sizeof frame, frame);
  // The two low bits of the format choose the alignment: 1 (centred) gives 3, 2 (right) gives 2,
  // and 0 or 3 give 1.
  const uint16_t align = (format & 3) == 1 ? 3 : (format & 3) == 2 ? 2 : 1;
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, sizeof align, &align);
  const uint32_t n = TextCount(r, count, 2);
  std::vector<uint8_t> run(2 + n, 0);
  PutWord(run, 0, static_cast<uint16_t>(n));
  r.Read(run.data() + 2, n);
  d.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(run.size()), run.data());
  d.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  d.out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
}

// Sends nothing: the bits go out with each text, and being in the SaveData they return with a
// place. A value of 0x1F gives 6 + 0x18 = 0x1E and sets the use of the current point.
void SetTextAlign(MetaSave& save, uint16_t t) {
  uint16_t bits = (t & 6) == 2 ? 2 : (t & 6) == 6 ? 6 : 0;
  if ((t & 0x18) == 8) bits += 8;
  if ((t & 0x18) == 0x18) bits += 0x18;
  save.textAlignBits = bits;
  save.updateCurrentPos = t & 1;
}

// ---- window changes ----

void SendTransform(Doc& d) {
  uint8_t list[2 + 2 * sizeof(SoTransformEntry)];
  const uint16_t count = d.save.transformCount;
  std::memcpy(list, &count, 2);
  const SoTransformEntry a = d.save.transformA;
  const SoTransformEntry b = d.save.transformB;
  std::memcpy(list + 2, &a, sizeof a);
  std::memcpy(list + 2 + sizeof a, &b, sizeof b);
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, static_cast<uint16_t>(2 + count * sizeof a), list);
}

// Takes the entry of `kind` out of the list; false when none is in it.
bool Withdraw(MetaSave& save, uint16_t kind) {
  if (save.transformB.kind == kind) {
    save.transformB.kind = SO_XFORM_RESET;
    --save.transformCount;
    return true;
  }
  if (save.transformA.kind != kind) return false;
  const bool bWasReset = save.transformB.kind == SO_XFORM_RESET;
  save.transformA = save.transformB;
  save.transformB.kind = SO_XFORM_RESET;
  if (bWasReset) {
    save.transformA.kind = SO_XFORM_RESET;
  } else {
    --save.transformCount;
  }
  return true;
}

constexpr uint16_t kTranslation = SO_XFORM_OFFSETX | SO_XFORM_OFFSETY;
constexpr uint16_t kScaling = SO_XFORM_SCALEX | SO_XFORM_SCALEY;

void WindowOrg(Doc& d, int16_t x, int16_t y) {
  MetaSave& save = d.save;
  const SoVectorHeader& h = d.state.now.header;
  if (x == h.left && y == h.top) {
    if (Withdraw(save, kTranslation)) SendTransform(d);
    return;
  }
  // The new translation goes in front and an existing scaling moves behind it. If the front is
  // already a translation it is simply replaced, and a scaling in second place stays there.
  if (save.transformA.kind == kScaling) {
    save.transformB = save.transformA;
    save.transformCount = 2;
  }
  SoTransformEntry e{};
  e.kind = kTranslation;
  e.offsetX = static_cast<int16_t>(-x);
  e.offsetY = static_cast<int16_t>(-y);
  save.transformA = e;
  SendTransform(d);
}

int16_t WithSign(int16_t magnitude, int16_t sign) {
  const int16_t m = static_cast<int16_t>(magnitude < 0 ? -magnitude : magnitude);
  return sign < 0 ? static_cast<int16_t>(-m) : m;
}

// Expresses a changed window extent as a scaling from the new extent to the declared one, since
// the vector header cannot change once drawing has begun.
void WindowExt(Doc& d, int16_t width, int16_t height) {
  MetaState& st = d.state;
  MetaSave& save = d.save;
  if (st.now.mapMode != 7 && st.now.mapMode != 8) return;
  if (width == 0 || height == 0) return;
  if (width == st.now.declaredWidth && height == st.now.declaredHeight) {
    // Back at the declared size: fonts are no longer scaled, and a scaling entry, if there is one,
    // is withdrawn.
    save.curWindowExtX = save.curWindowExtY = 0;
    if (Withdraw(save, kScaling)) SendTransform(d);
    return;
  }
  if (save.transformA.kind == kTranslation) {
    save.transformB = save.transformA;
    save.transformCount = 2;
  }
  SoTransformEntry e{};
  e.kind = kScaling;
  // Denominators carry the magnitude and numerators the sign of the new extent. With 1000 by 500
  // declared, an extent of -2000 by 250 gives -1000/2000 across and 500/250 down.
  e.scaleXDenom = WithSign(width, 1);
  e.scaleXNum = WithSign(st.now.declaredWidth, width);
  e.scaleYDenom = WithSign(height, 1);
  e.scaleYNum = WithSign(st.now.declaredHeight, height);
  save.transformA = e;
  SendTransform(d);
  // DecodeFont divides by these for fonts selected from now on.
  save.curWindowExtX = width;
  save.curWindowExtY = height;
}

// ---- the record loop ----

struct Rect4 {
  int16_t left, top, right, bottom;
};

// Records in the order bottom, right, top, left.
Rect4 ReadBox(sf::RecordReader& r) {
  // Each field needs its own statement, because the order of the reads is the order in the file.
  Rect4 b{};
  b.bottom = SWord(r);
  b.right = SWord(r);
  b.top = SWord(r);
  b.left = SWord(r);
  return b;
}

// Tells Read whether to offer a break after the record: after an Object a read may stop, after an
// Attribute it goes straight on.
enum class Drawn { Attribute, Object };

// Turns one record into output calls and may leave part of the body unread, as Read moves on by
// the record's length. Parameters are stored last to first, which is why y comes before x and
// height before width throughout.
Drawn DrawRecord(Doc& d, const RecordHead& h, sf::RecordReader& r) {
  MetaState& st = d.state;
  switch (h.function) {
    case 0x0102: {
      d.save.bkMode = r.WordLE() == 1 ? 1 : 2;
      const uint16_t mode = d.save.bkMode;
      d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &mode);
      return Drawn::Attribute;
    }
    case 0x0106: {
      const uint16_t mode = r.WordLE() == 1 ? 1 : 2;
      d.out.SetDrawAttr(SO_DRAWATTR_FILLMODE, 2, &mode);
      return Drawn::Attribute;
    }
    case 0x0108: {
      const uint16_t extra = r.WordLE();
      d.out.SetDrawAttr(SO_DRAWATTR_CHAREXTRA, 2, &extra);
      return Drawn::Attribute;
    }
    case 0x012D: SelectObject(d, r.WordLE()); return Drawn::Attribute;
    case 0x012E: SetTextAlign(d.save, r.WordLE()); return Drawn::Attribute;
    case 0x01F0: DeleteObject(st, r.WordLE()); return Drawn::Attribute;
    case 0x0142:
    case 0x01F9:
    case 0x02FA:
    case 0x02FB:
    case 0x02FC:
    // Regions are noted too, though selecting one draws nothing: they take up a slot, and leaving
    // them out would shift the indexes of later objects.
    case 0x06FF: NoteObject(d, h.at); return Drawn::Attribute;
    case 0x0201:
    case 0x0209: {
      const uint32_t color = Color(d, r.DwordLE());
      d.out.SetDrawAttr(h.function == 0x0201 ? SO_DRAWATTR_BKCOLOR : SO_DRAWATTR_TEXTCOLOR, 4, &color);
      return Drawn::Attribute;
    }
    case 0x020B: {
      const int16_t y = SWord(r);
      WindowOrg(d, SWord(r), y);
      return Drawn::Attribute;
    }
    case 0x020C: {
      const int16_t height = SWord(r);
      WindowExt(d, SWord(r), height);
      return Drawn::Attribute;
    }
    case 0x0213:
    case 0x0214: {
      SoPoint p{};
      p.y = SWord(r);
      p.x = SWord(r);
      d.out.DrawObject(h.function == 0x0213 ? SO_OBJ_LINETO : SO_OBJ_MOVETO, sizeof p, &p);
      return Drawn::Attribute;  // no break after the current point moves
    }
    case 0x0324:
    case 0x0325: {
      const uint32_t n = BoundedCount(r, r.WordLE(), 4);
      SendPoints(d, r, h.function == 0x0324 ? SO_POLY_GON : SO_POLY_LINE, n);
      return Drawn::Object;
    }
    case 0x0418:
    case 0x041B: {
      const Rect4 b = ReadBox(r);
      d.out.DrawObject(h.function == 0x0418 ? SO_OBJ_ELLIPSE : SO_OBJ_RECTANGLE, sizeof b, &b);
      return Drawn::Object;
    }
    case 0x0419:
    case 0x041F: {
      SoPixelObject p{};
      p.color = Color(d, r.DwordLE());
      p.y = SWord(r);
      p.x = SWord(r);
      d.out.DrawObject(h.function == 0x0419 ? SO_OBJ_FLOODFILL : SO_OBJ_PIXEL, sizeof p, &p);
      return Drawn::Object;
    }
    case 0x0521: TextOut(d, r); return Drawn::Object;
    case 0x0538: PolyPolygon(d, r); return Drawn::Object;
    case 0x061C: {
      int16_t v[6];
      const int16_t cornerH = SWord(r);
      const int16_t cornerW = SWord(r);
      const Rect4 b = ReadBox(r);
      v[0] = b.left;
      v[1] = b.top;
      v[2] = b.right;
      v[3] = b.bottom;
      v[4] = cornerW;
      v[5] = cornerH;
      d.out.DrawObject(SO_OBJ_ROUNDRECT, sizeof v, v);
      return Drawn::Object;
    }
    case 0x061D: {  // PatBlt: a rectangle under a thin black pen
      r.DwordLE();
      const int16_t height = SWord(r);
      const int16_t width = SWord(r);
      const int16_t y = SWord(r);
      const int16_t x = SWord(r);
      const SoPen thin{0, 1, 1, 0};
      // Sent past the state, so st.pen still holds the selected pen and SendPen can bring it back
      // after the rectangle.
      d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof thin, &thin);
      const Rect4 b{x, y, static_cast<int16_t>(x + width), static_cast<int16_t>(y + height)};
      d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof b, &b);
      SendPen(d);
      return Drawn::Object;
    }
    case 0x062F: DrawText(d, r); return Drawn::Object;
    case 0x0817:
    case 0x081A:
    case 0x0830: {
      int16_t v[8];
      // Filling from the back undoes the reversed storage: the first word in the file lands in
      // v[7], and v[0] to v[3] become left, top, right, bottom.
      for (int i = 7; i >= 0; --i) v[i] = SWord(r);
      const uint16_t code = h.function == 0x0817 ? SO_OBJ_ARC : h.function == 0x081A ? SO_OBJ_PIE : SO_OBJ_CHORD;
      d.out.DrawObject(code, sizeof v, v);
      return Drawn::Object;
    }
    case 0x0A32: ExtTextOut(d, r); return Drawn::Object;
    default: return Drawn::Attribute;  // skipped by its length
  }
}

int16_t EndOfDrawing(Doc& d) {
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

// Walks records until an object's break is accepted or the drawing ends. It returns between two
// records with the stream at the next head, so the following call simply carries on.
int16_t Read(Doc& d) {
  MetaState& st = d.state;
  sf::FilterStream* s = d.fs();
  if (d.save.firstReadPending == 1) {
    // Also serves replays: they start again from sectionSave, and slots noted beyond the place
    // must not survive into the new run.
    EmptyTable(st);
    d.save.firstReadPending = 0;
    const uint16_t mode = st.coordMode;
    d.out.SetDrawAttr(SO_DRAWATTR_COORDMODE, 2, &mode);
    // Sent directly and not kept in st.brush, which still holds its defaults until a brush is
    // selected.
    const SoBrush hollow{SO_BRUSH_HOLLOW, 0, 0};
    d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof hollow, &hollow);
  }
  // Sent at the start of every read, the first one using what the pre-scan found, or 0 if it found
  // no mode.
  const uint16_t bk = d.save.bkMode;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &bk);
  for (;;) {
    const RecordHead h = ReadHead(s);
    if (h.End()) return EndOfDrawing(d);
    if (h.Short()) {
      // Fewer words than the size and function take: the records are lost.
      sf::FilterStreamSeek(s, static_cast<int32_t>(h.at), HOSTSEEK_SET);
      d.out.ReportError(SO_ERROR_BADDATA);
      return EndOfDrawing(d);
    }
    sf::RecordReader r(s, h.Body());
    const Drawn drawn = DrawRecord(d, h, r);
    // Brings the stream to the next head however much of the body was decoded; this is also what
    // carries the walk over unknown records.
    r.SkipRest();
    // Tested after drawing, so what a cut record still yielded has already been sent before the
    // error and the end break.
    if (r.Truncated()) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      return EndOfDrawing(d);
    }
    if (drawn == Drawn::Object && d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
  }
}

// ---- returns ----

bool ToSectionStart(Doc& d) {
  MetaState& st = d.state;
  d.save = st.sectionSave;
  st.pen = {};
  st.brush = {};
  st.indexBase = 1;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(st.sectionStart), HOSTSEEK_SET) == 0;
}

int16_t ReplayTo(Doc& d);

struct MetafileTraits {
  static constexpr uint16_t kSaveDataSize = sizeof(MetaSave);
  static constexpr uint16_t kPrivateDataSize = 1146;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileMeta, FILECLASS_VECTOR, kTypeMeta, CHARSET_ANSI},
      {kFileWordMeta, FILECLASS_VECTOR, "Word for Windows Meta File", CHARSET_ANSI},
      {kFileWord6Meta, FILECLASS_VECTOR, "Word for Windows 6 Meta Picture", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:27:41";
  using SaveData = MetaSave;
  using SectionData = sf::NoSectionData;
  using State = MetaState;

  // Returns -2 for a foreign id, -6 if the object table cannot be allocated and 0 otherwise; the
  // contents are not checked. It leaves the stream at the first record, where Section takes its
  // start.
  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileMeta && fileId != kFileWordMeta && fileId != kFileWord6Meta) return -2;
    MetaState& st = d.state;
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    const uint32_t keyLow = StreamWord(s);
    const bool keyed = (keyLow | (uint32_t{StreamWord(s)} << 16)) == kPlaceableKey;
    // A plain metafile under 1508 is read as plain: taken as placeable its
    // header would be read as a frame.
    const bool placeable = fileId != kFileWord6Meta && keyed;
    // A placeable file opened under 5000 is reported as 1508.
    const uint16_t typeId = placeable ? kFileMeta : fileId;
    sf::FillOpenInfo<MetafileTraits>(info, typeId, CHARSET_ANSI);
    st.fileId = fileId;
    SoVectorHeader& h = st.opened.header;
    h = SoVectorHeader{};
    h.size = sizeof(SoVectorHeader);
    if (placeable) {
      // Skips the 4-byte key and one word; the box follows at 6 to 13 and the units per inch at
      // 14.
      sf::FilterStreamSeek(s, 6, HOSTSEEK_SET);
      h.left = Signed(StreamWord(s));
      h.top = Signed(StreamWord(s));
      h.right = Signed(StreamWord(s));
      h.bottom = Signed(StreamWord(s));
      h.xUnitsPerInch = h.yUnitsPerInch = StreamWord(s);
      // The sides are taken in 32 bits because they can exceed 16: from -20000 to 20000 is 40000.
      st.box = {int32_t{h.right} - h.left, int32_t{h.bottom} - h.top, h.xUnitsPerInch};
      sf::FilterStreamSeek(s, 22, HOSTSEEK_SET);
    } else {
      st.box = {};
      sf::FilterStreamSeek(s, fileId == kFileWord6Meta ? 8 : 0, HOSTSEEK_SET);
      h.right = h.bottom = 100;
      h.xUnitsPerInch = h.yUnitsPerInch = 72;
    }
    h.flags = SO_VECFLAG_NOPALETTE;
    h.background = 0x02FFFFFF;
    // The metafile header: type, size in words, version, file size (2),
    // object count, largest record (2), and size - 8 words more.
    StreamWord(s);
    const uint16_t headerWords = StreamWord(s);
    for (int i = 0; i < 3; ++i) StreamWord(s);
    uint16_t objects = StreamWord(s);
    StreamWord(s);
    StreamWord(s);
    // Eight words have been read by now; the usual header of 9 words leaves 2 bytes to skip, and
    // one of 8 or fewer leaves none.
    if (headerWords > 8) sf::FilterStreamSkip(s, static_cast<uint16_t>((headerWords - 8) * 2));
    // A table needs at least one slot to start from; a header that names no objects gets 128, and
    // NoteObject grows the table when it fills.
    if (objects == 0) objects = kTableStep;
    if (!AllocateTable(st, objects)) {
      FreeTable(st);
      return -6;
    }
    st.opened.mapMode = 7;
    st.opened.declaredWidth = st.opened.declaredHeight = 0;
    st.now = st.opened;
    d.save = MetaSave{};
    d.save.transformA.kind = SO_XFORM_RESET;
    d.save.transformB.kind = SO_XFORM_RESET;
    // One reset entry is the empty list that Withdraw and WindowOrg build on.
    d.save.transformCount = 1;
    return 0;
  }
  static int16_t Section(Doc& d) { return ::Section(d); }
  static int16_t Read(Doc& d) { return ::Read(d); }
  static int16_t Seek(Doc& d) { return ReplayTo(d); }
  static void Close(Doc& d) { FreeTable(d.state); }
};

// The object table, the current pen and brush and the index base at the
// place are those a read up to it leaves: unless the state already stands
// there, the section is read again silently up to the place.
int16_t ReplayTo(Doc& d) {
  MetaState& st = d.state;
  // A copy, since the replay restarts from the section's save and overwrites d.save.
  const MetaSave place = d.save;
  sf::FilterStream* s = d.fs();
  // Every place at the first record is the section's start (the one taken
  // before the pre-scan too): the read begins again as the first one.
  if (place.position == st.sectionStart) {
    ToSectionStart(d);
    st.consistent = true;
    return 0;
  }
  // Nothing has moved since the state was built, so the table, pen and brush already fit the
  // place.
  if (st.consistent && static_cast<uint32_t>(sf::FilterStreamTell(s)) == place.position) return 0;
  const sf::ReplayEnd end = sf::SilentReplay<MetafileTraits>(d, [](Doc& doc) { return ToSectionStart(doc); });
  // If the replay stopped short, the state does not belong to the place. The flag then keeps the
  // next return from taking the shortcut above and makes it replay again.
  st.consistent = end == sf::ReplayEnd::Reached;
  return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
}

}  // namespace

SF_DEFINE_FILTER(MetafileTraits)
