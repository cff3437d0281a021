// Lotus PIC graphs: the plotter-like pictures a spreadsheet writes for its
// charts. 17 bytes not read, then one-byte opcodes with big-endian
// operands: move, draw, polygon, text, text size and colour, up to the
// first opcode not known. No header and no frame: the frame is fixed,
// 600 units per inch with y up.
//
// The plug-in reads through its block reader (4096-byte blocks in a locked
// global block taken at the open). Per document:
//
//   Open      takes the block and puts the reader at 17
//   Section   the fixed frame; current point, text size, pen, brush and
//             font back to their defaults
//   Read      background mode, pen, font and brush, then one opcode per
//             round, a break after each that drew
//   Tell      the reader's position (the SaveData also holds the current
//             point and the text size)
//   Seek      ReplayTo: the pen and brush colour, the font record sent at
//             every read and the alignment that texts 9 to 15 repeat lie
//             outside the SaveData, so a return reads the section again
//             silently up to the place, then seeks the reader there
//   Close     frees the block
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/raster/block_reader.hpp"
#include "sf/replay.hpp"

namespace lotusgraph {

namespace {

struct Blocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = true;
  static constexpr bool kSeekInsideBlock = true;
};
using Reader = sf::raster::BlockReader<Blocks>;

constexpr uint16_t kFileLotusPic = 1509;
constexpr uint32_t kFirstOpcode = 17;
constexpr uint16_t kPointsPerCall = 128;
constexpr uint16_t kMaxTextChars = 503;

#pragma pack(push, 1)
struct PicSave {
  uint32_t position;  // the next byte to read
  int16_t x;          // the current point
  int16_t y;
  int16_t charWidth;  // set by the size opcode
  int16_t textHeight;
};
#pragma pack(pop)
static_assert(sizeof(PicSave) == 12);

struct PicState {
  Reader reader;
  SoVectorHeader header{};
  SoPen pen{};
  SoBrush brush{};
  SoLogFont font{};
  uint16_t align = 0;  // the alignment bits of the last text
  // The SaveData a read left at its last break, and whether the state
  // above belongs to it (a return there needs no replay).
  PicSave here{};
  bool consistent = true;
};

using Doc = sf::Doc<PicSave, PicState>;

void Bind(Doc& d) { d.state.reader.Bind(d.fs()->hostFile); }

int16_t SWord(Reader& r) { return static_cast<int16_t>(r.GetWordBigEndian()); }

// The 16 colours of the PC colour adapters, as 0x00bbggrr.
constexpr uint32_t PaletteColor(unsigned i) {
  const uint32_t high = (i & 8) ? 0x55 : 0;
  const uint32_t blue = ((i & 1) ? 0xAA : 0) + high;
  uint32_t green = ((i & 2) ? 0xAA : 0) + high;
  const uint32_t red = ((i & 4) ? 0xAA : 0) + high;
  if (i == 6) green = 0x55;  // brown
  return blue << 16 | green << 8 | red;
}
static_assert(PaletteColor(6) == 0x000055AA && PaletteColor(7) == 0x00AAAAAA && PaletteColor(8) == 0x00555555 &&
              PaletteColor(15) == 0x00FFFFFF && PaletteColor(1) == 0x00AA0000);

void SendPen(Doc& d, const SoPen& pen) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof pen, &pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.brush); }
void SendFont(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &d.state.font); }

// What the section starts from.
void Defaults(Doc& d) {
  PicState& st = d.state;
  d.save.x = d.save.y = 0;
  d.save.charWidth = 120;
  d.save.textHeight = 240;
  st.font = SoLogFont{};
  st.font.pitchAndFamily = 16;
  st.font.weight = 400;
  st.pen = SoPen{SO_PEN_SOLID, 1, 1, 0};
  st.brush = SoBrush{};
  st.align = 0;
}

// c + 1 points, sent in calls of 128 under the one count.
void Polygon(Doc& d, int opcode) {
  Reader& r = d.state.reader;
  const bool outlined = opcode == 0xD0;
  if (outlined) {
    SoPen black = d.state.pen;
    black.color = 0;
    SendPen(d, black);
  }
  const uint16_t mode = outlined ? 2 : 1;
  d.out.SetDrawAttr(SO_DRAWATTR_FILLMODE, 2, &mode);
  const auto n = static_cast<uint16_t>((r.GetByte() & 0xFF) + 1);
  const SoPolyStart start{SO_POLY_GON, n};
  d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
  SoPoint points[kPointsPerCall];
  uint16_t held = 0;
  for (uint16_t i = 0; i < n; ++i) {
    points[held].x = SWord(r);
    points[held].y = SWord(r);
    if (++held == kPointsPerCall) {
      d.out.DrawObject(SO_OBJ_POINTS, sizeof points, points);
      held = 0;
    }
  }
  if (held != 0) d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(held * sizeof(SoPoint)), points);
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

// The turn of a text from the high nibble of its parameter: quarter turns.
constexpr int16_t TextAngle(unsigned high) {
  switch (high) {
    case 1: return 2700;
    case 2: return 1800;
    case 3: return 900;
    default: return 0;
  }
}

struct Alignment {
  uint16_t bits;
  bool down;  // the text point moves down by half the text height
};
// Low nibbles 0 to 8; 9 to 15 keep the last text's alignment.
constexpr Alignment kAlignments[9] = {{14, true}, {8, true},  {6, false}, {10, true}, {14, false},
                                      {0, false}, {2, false}, {8, false}, {10, false}};

void Text(Doc& d) {
  PicState& st = d.state;
  Reader& r = st.reader;
  const auto t = static_cast<unsigned>(r.GetByte() & 0xFF);
  uint8_t record[sizeof(SoTextAtHead) + kMaxTextChars];
  uint16_t n = 0;
  // Up to the zero byte or the end of the data; what the buffer cannot
  // hold is read and dropped.
  for (int c = r.GetByte(); c > 0; c = r.GetByte()) {
    if (n < kMaxTextChars) record[sizeof(SoTextAtHead) + n++] = static_cast<uint8_t>(c);
  }
  const int16_t angle = TextAngle(t >> 4);
  SoLogFont& font = st.font;
  if (d.save.charWidth != font.width || d.save.textHeight != font.height || angle != font.orientation) {
    font.height = d.save.textHeight;
    font.width = 0;
    font.escapement = font.orientation = angle;
    SendFont(d);
  }
  SoTextAtHead head{d.save.x, d.save.y, st.align, n};
  const unsigned low = t & 0x0F;
  if (low < std::size(kAlignments)) {
    st.align = head.align = kAlignments[low].bits;
    if (kAlignments[low].down) {
      head.y = static_cast<int16_t>(head.y - static_cast<uint16_t>(d.save.textHeight) / 2);
    }
  }
  std::memcpy(record, &head, sizeof head);
  d.out.DrawObject(SO_OBJ_TEXTAT, static_cast<uint16_t>(sizeof head + n), record);
}

void SetColor(Doc& d, int opcode) {
  const uint32_t color = PaletteColor(static_cast<unsigned>(opcode - 0xB0));
  d.state.pen.color = color;
  d.state.brush.color = color;
  SendPen(d, d.state.pen);
  SendBrush(d);
}

enum class Step { Drew, Set, End };

Step Opcode(Doc& d, int opcode) {
  Reader& r = d.state.reader;
  switch (opcode) {
    case 0xA0: {
      d.save.x = SWord(r);
      d.save.y = SWord(r);
      return Step::Set;
    }
    case 0xA2: {
      SoLineObject line{{d.save.x, d.save.y}, {0, 0}};
      line.to.x = SWord(r);
      line.to.y = SWord(r);
      d.out.DrawObject(SO_OBJ_LINE, sizeof line, &line);
      d.save.x = line.to.x;
      d.save.y = line.to.y;
      return Step::Drew;
    }
    case 0x30:
    case 0xD0: Polygon(d, opcode); return Step::Drew;
    case 0xA7: r.GetByte(); return Step::Set;
    case 0xA8: Text(d); return Step::Drew;
    case 0xAC: {
      d.save.charWidth = SWord(r);
      d.save.textHeight = SWord(r);
      return Step::Set;
    }
    default:
      if (opcode >= 0xB0 && opcode <= 0xBF) {
        SetColor(d, opcode);
        return Step::Set;
      }
      return Step::End;
  }
}

int16_t Read(Doc& d) {
  PicState& st = d.state;
  Bind(d);
  const uint16_t transparent = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &transparent);
  SendPen(d, st.pen);
  SendFont(d);
  SendBrush(d);
  for (;;) {
    const int opcode = st.reader.GetByte();
    const Step step = Opcode(d, opcode);
    if (step == Step::End) break;
    if (step != Step::Drew) continue;
    st.here = d.save;
    st.here.position = st.reader.Tell();
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
    // An outlined polygon's black pen gives way to the pen's own colour
    // (a read that stops here sends the pen when it begins again).
    if (opcode == 0xD0) SendPen(d, st.pen);
  }
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

// ---- returns ----

PicSave SectionStart() { return {kFirstOpcode, 0, 0, 120, 240}; }

bool SamePlace(const PicSave& a, const PicSave& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool ToSectionStart(Doc& d) {
  Defaults(d);
  d.save.position = kFirstOpcode;
  d.state.here = d.save;
  Bind(d);
  return d.state.reader.Seek(kFirstOpcode) == 0;
}

}  // namespace

int16_t ReplayTo(Doc& d);

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(PicSave);
  static constexpr uint16_t kPrivateDataSize = 1678;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileLotusPic, FILECLASS_BITMAP, "Lotus PIC", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:07:38";
  using SaveData = PicSave;
  using SectionData = sf::NoSectionData;
  using State = PicState;
  using Doc = lotusgraph::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileLotusPic) return SF_OPEN_BADID;
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_PC);
    Reader& r = d.state.reader;
    if (!r.HasBuffer() && !r.TakeBuffer()) return SF_OPEN_NOMEMORY;
    r.Reset();
    Bind(d);
    r.Seek(kFirstOpcode);
    Defaults(d);
    d.save.position = r.Tell();
    d.state.here = d.save;
    return 0;
  }

  static int16_t Section(Doc& d) {
    Defaults(d);
    SoVectorHeader& h = d.state.header;
    h = SoVectorHeader{};
    h.size = sizeof h;
    h.top = 2311;
    h.right = 3200;
    h.xUnitsPerInch = h.yUnitsPerInch = 600;
    h.flags = SO_VECFLAG_NOPALETTE | SO_VECFLAG_YUP;
    h.background = 0x00FFFFFF;
    d.out.SetSectionType(SO_SECTION_VECTOR);
    d.out.DefineVector(h);
    return 0;
  }

  static int16_t Read(Doc& d) { return lotusgraph::Read(d); }

  static int16_t Tell(Doc& d) {
    d.save.position = d.state.reader.Tell();
    return 0;
  }

  static int16_t Seek(Doc& d) { return ReplayTo(d); }

  static void Close(Doc& d) { d.state.reader.ReleaseBuffer(); }
};

// The colours, the font record and the alignment at the place are those a
// read up to it leaves: unless the state already stands there, the section
// is read again silently up to the place. Then the reader goes to the place
// (0, or -1 when the host's seek or read fails; a place at or past the end
// of the data leaves the reader at its end).
int16_t ReplayTo(Doc& d) {
  PicState& st = d.state;
  const PicSave place = d.save;
  Bind(d);
  if (SamePlace(place, SectionStart())) {
    st.consistent = true;
    return ToSectionStart(d) ? 0 : -1;
  }
  if (!(st.consistent && SamePlace(place, st.here))) {
    const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) { return ToSectionStart(doc); });
    st.consistent = end == sf::ReplayEnd::Reached;
    st.here = place;
  }
  return st.reader.Seek(place.position);
}

}  // namespace lotusgraph

SF_DEFINE_FILTER(lotusgraph::Traits)
