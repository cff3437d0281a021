// Micrografx drawings: bytes 01 FF, a compression level at 2, records from
// byte 9. A record header is a length byte (255: a 16-bit length follows)
// and a type byte, read straight from the stream; the contents are read
// through the document's byte reader, plain for levels 0 and 1, run-length
// coded from level 2 up (255, count, value: count copies of value, a count
// of 0 meaning 65536). An object record (7) describes one shape; its points
// (6) or its characters (8) follow in records of their own. Groups have no
// end record: each announces its number of members, and the reader counts
// them down (CloseFinishedGroups).
//
// One vector section, 480 units per inch.
//
//   Open ──> Section (PrescanDrawingFrame: records 1, 14, 27 give the
//              │      background and the frame; back to byte 9)
//              v
//            Read ... Read ──> record 254, or the end of the data: the
//             ^   |           groups still open are closed, end break
//             |   v  a vector break after each record that drew
//             |      (the SaveData holds the stream position, the
//             |      run-length state and the group counters)
//      Seek (ReturnTo): pens, fonts, the text record, the text base point,
//      the line counter and the format version lie outside the SaveData,
//      so a return reads the section again silently up to the place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace micrografx {

namespace {

constexpr uint16_t kFileMicrografx = 1517;
constexpr uint32_t kFirstRecord = 9;
constexpr int kXformLevels = 16;
constexpr int kGroupLevels = 24;
constexpr int kFontSlots = 16;
constexpr int16_t kFontsKept = 15;
constexpr uint16_t kMaxTextChars = 504;  // what the 512-byte output record holds
constexpr uint16_t kPointsPerCall = 128;
constexpr uint16_t kCommonPart = 34;
constexpr uint16_t kKindPart = 21;
constexpr uint16_t kFaceBytes = 32;
constexpr uint8_t kRecordEnd = 254;
// Run-length contents let a few bytes stand for a record of 16383 points.
// The points the point records send are kept to 16 for each byte of the
// data read so far (and a whole record's worth at the start), so that a
// small file cannot make the reader send millions of them; a record past
// that is read and dropped.
constexpr uint64_t kPointsPerDataByte = 16;
constexpr uint64_t kPointsAtStart = 16384;

#pragma pack(push, 1)
// One open compound group: its kind, the brush it was read with and the
// pen as it stood.
struct GroupStackEntry {
  uint8_t kind;
  uint16_t brushStyle;
  uint32_t brushColour;
  uint16_t penStyle;
  uint32_t penColour;
};

struct DrwSave {
  uint32_t position;  // the frame's tell and seek
  int16_t runRepeat;  // copies of runByte still to deliver (16-bit count)
  uint8_t runByte;
  int16_t pointsLeft;
  uint8_t objectKind;
  int16_t xformMembersLeft[kXformLevels];
  int16_t xformDepth;  // -1: none open
  int16_t clipLevel;   // the transformed group whose end turns the clip off
  int16_t spare;
  int16_t fontCount;
  int16_t groupMembersLeft[kGroupLevels];
  GroupStackEntry groupStack[kGroupLevels];
  int16_t groupDepth;  // -1: none open
};

struct FontSlot {
  uint8_t id;
  SoLogFont font;
};

struct TransformList {
  uint16_t count;
  SoTransformEntry entries[2];
};

struct GroupRecord {
  SoGroupStart head;
  SoTransformEntry entries[2];
};

struct TextObject {
  SoTextAtHead head;
  char chars[kMaxTextChars];
};
#pragma pack(pop)

static_assert(sizeof(GroupStackEntry) == 13);
static_assert(sizeof(DrwSave) == 412);
static_assert(offsetof(DrwSave, runRepeat) == 4 && offsetof(DrwSave, runByte) == 6);
static_assert(offsetof(DrwSave, pointsLeft) == 7 && offsetof(DrwSave, objectKind) == 9);
static_assert(offsetof(DrwSave, xformMembersLeft) == 10 && offsetof(DrwSave, xformDepth) == 42);
static_assert(offsetof(DrwSave, clipLevel) == 44 && offsetof(DrwSave, fontCount) == 48);
static_assert(offsetof(DrwSave, groupMembersLeft) == 50 && offsetof(DrwSave, groupStack) == 98);
static_assert(offsetof(DrwSave, groupDepth) == 410);
static_assert(sizeof(SoLogFont) == 50 && sizeof(FontSlot) == 51);
static_assert(sizeof(TransformList) == 58 && sizeof(GroupRecord) == 68);

// 16-bit counters of the SaveData counted in unsigned arithmetic (a count
// of 0 or a member count above 32767 runs through the whole range).
int16_t Minus(int16_t v, uint16_t n = 1) { return static_cast<int16_t>(static_cast<uint16_t>(v) - n); }

// ---- byte readers ----

// The document's byte reader: plain, or run-length with its state in the
// SaveData. Past the end of the data every byte is 255.
class ByteReader {
 public:
  void Attach(sf::FilterStream* stream, DrwSave* save, bool runLength) {
    stream_ = stream;
    save_ = save;
    runLength_ = runLength;
  }
  void Rebind(sf::FilterStream* stream, DrwSave* save) {
    stream_ = stream;
    save_ = save;
  }

  uint8_t Byte() { return runLength_ ? RunLength() : Plain(); }

  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | (uint32_t{Word()} << 16);
  }

  // n bytes passed over, as n calls of Byte would (runs in one step; past
  // the end of the data nothing is left to read).
  void Skip(uint32_t n) {
    while (n > 0) {
      if (runLength_ && save_->runRepeat != 0) {
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint16_t>(save_->runRepeat));
        save_->runRepeat = Minus(save_->runRepeat, static_cast<uint16_t>(take));
        n -= take;
        continue;
      }
      if (AtEnd()) {
        // Only 255s come now: each 255, 255, 255 is a run of 255 of them,
        // which leaves no copies pending.
        if (runLength_) {
          n %= 255;
          if (n == 0) break;
        } else {
          break;
        }
      }
      Byte();
      --n;
    }
  }

  bool AtEnd() const { return stream_->bytesLeft < 0; }
  sf::FilterStream* stream() const { return stream_; }

 private:
  uint8_t Plain() { return static_cast<uint8_t>(sf::FilterStreamGetByte(stream_)); }

  uint8_t RunLength() {
    if (save_->runRepeat != 0) {
      save_->runRepeat = Minus(save_->runRepeat);
      return save_->runByte;
    }
    const uint8_t b = Plain();
    if (b != 255) return b;
    const uint8_t count = Plain();
    const uint8_t value = Plain();
    save_->runByte = value;
    save_->runRepeat = Minus(static_cast<int16_t>(count));
    return value;
  }

  sf::FilterStream* stream_ = nullptr;
  DrwSave* save_ = nullptr;
  bool runLength_ = false;
};

// The contents of one record (or of a sub-record in it), bounded by its
// length: a read past it gives 0 and takes nothing, so the header of the
// next record is read where it stands.
class Body {
 public:
  Body(ByteReader& reader, uint32_t length) : reader_(reader), length_(length), left_(length) {}
  // A sub-record of `length` bytes from here, cut to what is left of this
  // one; what it takes is taken from this one now.
  Body Sub(uint32_t length) {
    const uint32_t n = std::min(length, left_);
    left_ -= n;
    return Body(reader_, n);
  }

  uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return reader_.Byte();
  }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  int16_t SWord() { return static_cast<int16_t>(Word()); }
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | (uint32_t{Word()} << 16);
  }
  SoPoint Point() {
    SoPoint p;
    p.x = SWord();
    p.y = SWord();
    return p;
  }
  // red, green, blue and a byte not used: 0x00bbggrr.
  uint32_t Colour() {
    uint32_t c = Byte();
    c |= uint32_t{Byte()} << 8;
    c |= uint32_t{Byte()} << 16;
    Byte();
    return c;
  }
  void Skip(uint32_t n) {
    n = std::min(n, left_);
    left_ -= n;
    reader_.Skip(n);
  }
  void SkipRest() { Skip(left_); }

  uint32_t Length() const { return length_; }
  uint32_t Used() const { return length_ - left_; }
  uint32_t Left() const { return left_; }

 private:
  ByteReader& reader_;
  uint32_t length_;
  uint32_t left_;
};

struct Header {
  uint8_t type = 0;
  uint32_t length = 0;
};

// Straight from the stream, never through the byte reader.
Header ReadHeader(sf::FilterStream* s) {
  Header h;
  uint32_t length = static_cast<uint8_t>(sf::FilterStreamGetByte(s));
  if (length == 255) {
    const uint32_t low = static_cast<uint8_t>(sf::FilterStreamGetByte(s));
    length = low | (uint32_t{static_cast<uint8_t>(sf::FilterStreamGetByte(s))} << 8);
  }
  h.length = length;
  h.type = static_cast<uint8_t>(sf::FilterStreamGetByte(s));
  return h;
}

// ---- state ----

struct DrwState {
  ByteReader reader;
  SoVectorHeader header{};
  int16_t angle = 0;  // of the last object
  int16_t version = 5;
  int16_t dx = 0;
  int16_t dy = 0;
  int16_t lineCounter = 0;
  bool subPath = false;
  TransformList list{};
  SoTransformEntry own{};
  uint16_t ownCount = 0;
  // The clip of the last kind-27 group, set up again after its clip path.
  uint16_t clipMembers = 0;
  SoRect clipRect{};
  uint16_t clipCount = 0;
  SoTransformEntry clipEntries[2]{};
  SoPoint textBase{};
  SoPen pen{};
  SoBrush brush{};
  SoTextAtHead text{};
  FontSlot fonts[kFontSlots]{};
  SoLogFont font{};
  SoPoint points[kPointsPerCall]{};
  uint64_t pointsSent = 0;  // by the point records so far
};

// The state the section's first read starts from, and its SaveData.
struct Start {
  DrwState state;
  DrwSave save;
};

struct DrwPrivate {
  DrwState now;
  Start start;
  // Whether `now` is the state a read that stopped at the SaveData's
  // place left (a replay that did not reach its place leaves it false).
  bool consistent = true;
};

using Doc = sf::Doc<DrwSave, DrwPrivate>;

DrwState& St(Doc& d) { return d.state.now; }

// ---- output ----

void SendFont(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &St(d).font); }
void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &St(d).pen); }
void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &St(d).brush); }

void SendWord(Doc& d, uint16_t code, uint16_t value) { d.out.SetDrawAttr(code, 2, &value); }

void Object(Doc& d, uint16_t code, uint16_t count, const void* data) { d.out.DrawObject(code, count, data); }

void Mark(Doc& d, uint16_t code) { d.out.DrawObject(code, 0, nullptr); }

void SendTransformReset(Doc& d) {
  TransformList reset{};
  reset.count = 1;
  reset.entries[0].kind = SO_XFORM_RESET;
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, 2 + sizeof(SoTransformEntry), &reset);
}

// ---- fonts ----

// Bold, italic, strike-out and underline from the flag bits 1, 2, 4, 8.
void SetFontFlags(SoLogFont& f, uint8_t flags) {
  f.weight = (flags & 1) != 0 ? 700 : 400;
  f.italic = (flags & 2) != 0 ? 1 : 0;
  f.strikeOut = (flags & 4) != 0 ? 1 : 0;
  f.underline = (flags & 8) != 0 ? 1 : 0;
}

int16_t FontCount(const Doc& d) { return std::clamp<int16_t>(d.save.fontCount, 0, kFontsKept); }

// The first of the table's entries in use with the id, else entry 0.
void SelectFontEntry(Doc& d, uint8_t id) {
  DrwState& st = St(d);
  const int16_t count = FontCount(d);
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    if (st.fonts[i].id == id) {
      slot = i;
      break;
    }
  }
  st.font = st.fonts[slot].font;
}

// Record 21: the entry goes to the next free slot; a full table reads it
// and keeps nothing.
void FontEntry(Doc& d, Body& b) {
  FontSlot entry{};
  entry.id = b.Byte();
  SoLogFont& f = entry.font;
  f.height = b.SWord();
  f.width = b.SWord();
  f.escapement = b.SWord();
  f.orientation = b.SWord();
  f.weight = b.SWord();
  f.italic = b.Byte();
  f.underline = b.Byte();
  f.strikeOut = b.Byte();
  f.charSet = b.Byte();
  f.outPrecision = b.Byte();
  f.clipPrecision = b.Byte();
  f.quality = b.Byte();
  f.pitchAndFamily = b.Byte();
  // Only the bytes 0x21 to 0x7D and 0 are kept, packed from the start.
  int kept = 0;
  for (uint16_t i = 0; i < kFaceBytes; ++i) {
    const uint8_t c = b.Byte();
    if (c == 0 || (c >= 0x21 && c <= 0x7D)) f.faceName[kept++] = static_cast<char>(c);
  }
  const int16_t count = FontCount(d);
  if (count < kFontsKept) {
    St(d).fonts[count] = entry;
    d.save.fontCount = static_cast<int16_t>(count + 1);
  }
}

// Record 2: a face name over the current font's, at most 31 bytes and
// terminated.
void FaceName(Doc& d, Body& b) {
  SoLogFont& f = St(d).font;
  const uint32_t n = std::min<uint32_t>(b.Length(), kFaceBytes - 1);
  for (uint32_t i = 0; i < n; ++i) f.faceName[i] = static_cast<char>(b.Byte());
  f.faceName[n] = '\0';
  SendFont(d);
}

// Record 31, the alignment byte: 0 gives 0, 4 and 8 bottom, 16 baseline;
// any other value leaves the bits.
void StyleAlignment(DrwState& st, uint8_t a) {
  if (a == 0) st.text.align = 0;
  if (a == 4 || a == 8) st.text.align = SO_TA_BOTTOM;
  if (a == 16) st.text.align = SO_TA_BASELINE;
}

void TextStyle(Doc& d, Body& b) {
  DrwState& st = St(d);
  b.Byte();
  StyleAlignment(st, b.Byte());
  b.Word();
  b.Word();
  SelectFontEntry(d, b.Byte());
  st.font.escapement = st.font.orientation = st.angle;
  SetFontFlags(st.font, b.Byte());
  st.font.width = 0;
  b.Word();
  st.font.height = b.SWord();
  SendFont(d);
  st.lineCounter = b.SWord();
}

// ---- groups ----

void CloseFinishedGroups(Doc& d);

bool InGroupOfKind17(const Doc& d) {
  const int16_t depth = d.save.groupDepth;
  return depth >= 0 && depth < kGroupLevels && d.save.groupStack[depth].kind == 17;
}

// A sub-path still pending belongs to the group that ends: a group of kind
// 17 ends its own, any other gets it ended first.
void EndPendingSubPath(Doc& d, uint8_t kind) {
  DrwState& st = St(d);
  if (!st.subPath) return;
  st.subPath = false;
  if (kind != 17) Mark(d, SO_OBJ_SUBPATHDONE);
}

void XformGroupStart(Doc& d, const SoRect& rect, uint16_t count, const SoTransformEntry* entries) {
  GroupRecord g{};
  g.head.size = sizeof(SoGroupStart);
  g.head.bounds = rect;
  g.head.flags = count;
  std::copy(entries, entries + count, g.entries);
  Object(d, SO_OBJ_XFORMGROUPSTART, static_cast<uint16_t>(sizeof(SoGroupStart) + count * sizeof(SoTransformEntry)),
         &g);
}

// The innermost transformed group ends (and the clip with it, when it
// was the clip's).
void EndXformGroup(Doc& d) {
  Mark(d, SO_OBJ_XFORMGROUPDONE);
  if (d.save.clipLevel == d.save.xformDepth) {
    SendWord(d, SO_DRAWATTR_CLIP, 0);
    d.save.clipLevel = -1;
  }
  d.save.xformDepth = Minus(d.save.xformDepth);
}

// The members of a group too deep to open count as members of the group
// around it; an empty one is at once one finished member.
void CountInOuterGroup(Doc& d, uint16_t members) {
  if (members == 0) {
    CloseFinishedGroups(d);
    return;
  }
  int16_t* left = nullptr;
  if (d.save.groupDepth >= 0) {
    left = &d.save.groupMembersLeft[d.save.groupDepth];
  } else if (d.save.xformDepth >= 0) {
    left = &d.save.xformMembersLeft[d.save.xformDepth];
  }
  if (left == nullptr) return;
  const uint32_t total = static_cast<uint16_t>(*left) + uint32_t{members} - 1;
  *left = static_cast<int16_t>(static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF)));
}

// The group of kind 27 has drawn its clip path: the clip goes on, and as
// many members again are drawn under it in a transformed group.
// False when that group could not open (too deep): its members then
// count in the group around.
bool StartClippedMembers(Doc& d) {
  DrwState& st = St(d);
  if (d.save.xformDepth + 1 >= kXformLevels) {
    CountInOuterGroup(d, st.clipMembers);
    return false;
  }
  SendWord(d, SO_DRAWATTR_CLIP, 1);
  d.save.xformDepth = static_cast<int16_t>(d.save.xformDepth + 1);
  d.save.xformMembersLeft[d.save.xformDepth] = static_cast<int16_t>(st.clipMembers);
  d.save.clipLevel = d.save.xformDepth;
  XformGroupStart(d, st.clipRect, st.clipCount, st.clipEntries);
  return true;
}

// Ends the innermost compound group; true when the group around it has
// one finished member more (false after a clip group, whose members are
// drawn again under the clip).
bool EndCompoundGroup(Doc& d) {
  DrwState& st = St(d);
  const int16_t level = d.save.groupDepth;
  const GroupStackEntry entry = d.save.groupStack[level];
  EndPendingSubPath(d, entry.kind);
  if (entry.kind == 17) Mark(d, SO_OBJ_SUBPATHDONE);
  Mark(d, SO_OBJ_GROUPDONE);
  if (level == 0 && entry.kind == 17) {
    st.brush.style = entry.brushStyle;
    st.brush.color = entry.brushColour;
    st.brush.hatch = 0;
    SendBrush(d);
    st.pen.style = entry.penStyle;
    st.pen.color = entry.penColour;
    SendPen(d);
  }
  if (entry.kind == 27) {
    const uint16_t paint = SO_PAINT_OUTLINE;
    Object(d, SO_OBJ_GROUPPAINT, 2, &paint);
    d.save.groupDepth = Minus(d.save.groupDepth);
    if (!StartClippedMembers(d)) return false;
    if (st.clipMembers != 0) return false;
    // No members to draw under the clip: it ends at once.
    EndXformGroup(d);
    return true;
  }
  if (level == 0) {
    const uint16_t paint = SO_PAINT_FILLOUTLINE;
    Object(d, SO_OBJ_GROUPPAINT, 2, &paint);
  }
  d.save.groupDepth = Minus(d.save.groupDepth);
  return true;
}

// One member of the innermost open group is finished: groups whose last
// member it was end, each one finished member of the group around it.
void CloseFinishedGroups(Doc& d) {
  for (;;) {
    if (d.save.groupDepth >= 0) {
      int16_t& left = d.save.groupMembersLeft[d.save.groupDepth];
      left = Minus(left);
      if (left != 0) return;
      if (!EndCompoundGroup(d)) return;
      continue;
    }
    if (d.save.xformDepth >= 0) {
      int16_t& left = d.save.xformMembersLeft[d.save.xformDepth];
      left = Minus(left);
      if (left != 0) return;
      EndPendingSubPath(d, 0);
      EndXformGroup(d);
      continue;
    }
    return;
  }
}

// At the end of the drawing every group still open ends.
void EndOpenGroups(Doc& d) {
  while (d.save.groupDepth >= 0) {
    const uint8_t kind = d.save.groupStack[d.save.groupDepth].kind;
    EndPendingSubPath(d, kind);
    if (kind == 17) Mark(d, SO_OBJ_SUBPATHDONE);
    Mark(d, SO_OBJ_GROUPDONE);
    d.save.groupDepth = Minus(d.save.groupDepth);
  }
  while (d.save.xformDepth >= 0) {
    EndPendingSubPath(d, 0);
    EndXformGroup(d);
  }
}

// ---- objects ----

uint16_t PenStyle(uint8_t style) {
  constexpr uint16_t kStyles[8] = {SO_PEN_SOLID,   SO_PEN_DASH, SO_PEN_DOT,   SO_PEN_DASHDOT,
                                   SO_PEN_DASHDOT, SO_PEN_NONE, SO_PEN_SOLID, SO_PEN_SOLID};
  return kStyles[style & 7];
}

// The 5-byte fill field: a style byte and a colour.
void ReadFillStyle(DrwState& st, Body& b) {
  const uint8_t s = b.Byte();
  st.brush.color = b.Colour();
  st.brush.hatch = 0;
  if (s < 16) {
    st.brush.style = SO_BRUSH_HOLLOW;
  } else if ((s >> 4) == 0xC) {
    st.brush.style = SO_BRUSH_HATCHED;
    st.brush.hatch = (s & 0xF) <= 5 ? (s & 0xF) : 0;
  } else {
    st.brush.style = SO_BRUSH_SOLID;
  }
}

void SetListToOwn(DrwState& st) {
  st.list.count = st.ownCount;
  st.list.entries[0] = st.own;
}

// Text point alignment of the kind-5 object.
void TextAlignment(DrwState& st, uint8_t a) {
  switch (a & 3) {
    case 0: st.text.align = 0; break;
    case 1: st.text.align = SO_TA_CENTER; break;
    case 2: st.text.align = SO_TA_RIGHT; break;
    default: break;
  }
  const int vertical = (a >> 2) & 7;
  if (vertical == 1 || vertical == 2) st.text.align |= SO_TA_BOTTOM;
  if (vertical == 4) st.text.align |= SO_TA_BASELINE;
}

enum class Effect { None, Draws, Nothing };

struct Common {
  uint8_t kind;
  uint8_t style;
  SoRect r;
};

struct Drawn {
  uint16_t code = 0;
  uint16_t count = 0;
  union {
    SoArcObject arc;
    SoRect rect;
    SoRoundRectObject round;
    SoLineObject line;
    SoPoint three[3];
  } u{};
  bool poly = false;
  uint16_t polyKind = 0;
};

int16_t RoundCorner(const SoRect& r, int16_t size) {
  const int32_t a = (int32_t{r.right} - r.left) / 3;
  const int32_t b = (int32_t{r.bottom} - r.top) / 3;
  return static_cast<int16_t>(std::min({a, b, int32_t{size}}));
}

void SubPathInKind17(Doc& d) {
  if (InGroupOfKind17(d)) St(d).subPath = true;
}

// Opens the compound group the kind part describes (or counts its members
// in the group around when it is too deep).
void OpenCompoundGroup(Doc& d, const Common& c, uint16_t members) {
  DrwState& st = St(d);
  if (d.save.groupDepth + 1 >= kGroupLevels) {
    st.list.count = 0;
    CountInOuterGroup(d, members);
    return;
  }
  d.save.groupDepth = static_cast<int16_t>(d.save.groupDepth + 1);
  const int16_t level = d.save.groupDepth;
  d.save.groupStack[level] = {c.kind, st.brush.style, st.brush.color, st.pen.style, st.pen.color};
  d.save.groupMembersLeft[level] = static_cast<int16_t>(members);
  GroupRecord g{};
  g.head.size = sizeof(SoGroupStart);
  g.head.bounds = {st.dx, st.dy, static_cast<int16_t>(st.dx + c.r.right - c.r.left),
                   static_cast<int16_t>(st.dy + c.r.bottom - c.r.top)};
  g.head.flags = st.list.count;
  std::copy(st.list.entries, st.list.entries + st.list.count, g.entries);
  Object(d, SO_OBJ_GROUPSTART,
         static_cast<uint16_t>(sizeof(SoGroupStart) + st.list.count * sizeof(SoTransformEntry)), &g);
  if (c.kind == 27) {
    st.clipMembers = members;
    st.clipRect = c.r;
    st.clipCount = st.list.count;
    std::copy(st.list.entries, st.list.entries + 2, st.clipEntries);
  }
  st.list.count = 0;
  if (members == 0) {
    // An empty group ends at once, one finished member of the group around.
    d.save.groupMembersLeft[level] = 1;
    CloseFinishedGroups(d);
  }
}

void OpenXformGroup(Doc& d, const Common& c, uint16_t members) {
  DrwState& st = St(d);
  if (d.save.xformDepth + 1 >= kXformLevels) {
    st.list.count = 0;
    CountInOuterGroup(d, members);
    return;
  }
  d.save.xformDepth = static_cast<int16_t>(d.save.xformDepth + 1);
  d.save.xformMembersLeft[d.save.xformDepth] = static_cast<int16_t>(members);
  XformGroupStart(d, c.r, st.list.count, st.list.entries);
  st.list.count = 0;
  if (members == 0) {
    EndXformGroup(d);
    CloseFinishedGroups(d);
  }
}

// Record 7.
bool ReadDrawObject(Doc& d, Body& b) {
  DrwState& st = St(d);
  st.list.count = 0;
  Common c{};
  c.kind = b.Byte();
  c.style = b.Byte();
  st.dx = b.SWord();
  st.dy = b.SWord();
  c.r.left = b.SWord();
  c.r.top = b.SWord();
  c.r.right = b.SWord();
  c.r.bottom = b.SWord();
  const int32_t w = int32_t{c.r.right} - c.r.left;
  const int32_t h = int32_t{c.r.bottom} - c.r.top;
  st.angle = b.SWord();
  const int16_t sx = b.SWord();
  const int16_t sy = b.SWord();
  const uint32_t colour = b.Colour();
  b.Word();
  b.Dword();
  b.Dword();

  // 1: the object's own entry.
  st.own = SoTransformEntry{};
  if (st.dx != 0) {
    st.own.kind |= SO_XFORM_OFFSETX;
    st.own.offsetX = st.dx;
  }
  if (st.dy != 0) {
    st.own.kind |= SO_XFORM_OFFSETY;
    st.own.offsetY = st.dy;
  }
  if (sx != 0 && w + sx != 0) {
    st.own.kind |= SO_XFORM_SCALEX;
    st.own.scaleXDenom = static_cast<int16_t>(w + sx);
    st.own.scaleXNum = static_cast<int16_t>(w);
  }
  if (sy != 0 && h + sy != 0) {
    st.own.kind |= SO_XFORM_SCALEY;
    st.own.scaleYDenom = static_cast<int16_t>(h + sy);
    st.own.scaleYNum = static_cast<int16_t>(h);
  }
  st.ownCount = st.own.kind != 0 ? 1 : 0;
  st.pen.color = colour;

  // 2: the style byte.
  bool penMarked = false;
  if (c.kind == 25 || c.kind == 29) {
    SetFontFlags(st.font, c.style);
  } else if (c.kind != 5) {
    st.pen.style = PenStyle(c.style);
    penMarked = true;
  }

  // 3: the kind part.
  Body part = b.Sub(kKindPart);
  Effect effect = Effect::Nothing;
  Drawn out;
  uint16_t members = 0;
  bool compound = false;
  bool xform = false;
  switch (c.kind) {
    case 0:
    case 9:
    case 13:
    case 14: {
      ReadFillStyle(st, part);
      SendBrush(d);
      const SoPoint start = part.Point();
      const SoPoint end = part.Point();
      const SoPoint c1 = part.Point();
      const SoPoint c2 = part.Point();
      out.u.arc = {{c1.x, c1.y, c2.x, c2.y}, start, end};
      out.count = sizeof(SoArcObject);
      out.code = c.kind == 0 ? SO_OBJ_ARC : c.kind == 9 ? SO_OBJ_PIE : c.kind == 13 ? SO_OBJ_CHORD : SO_OBJ_ARC2;
      if (c.kind == 9 || c.kind == 13) SubPathInKind17(d);
      effect = Effect::Draws;
      break;
    }
    case 1:
    case 8:
    case 16:
    case 19:
    case 23:
    case 24:
      ReadFillStyle(st, part);
      SendBrush(d);
      part.Word();
      st.lineCounter = part.SWord();
      break;
    case 2:
      part.Dword();
      members = part.Word();
      xform = true;
      break;
    case 3:
    case 10:
    case 11: {
      ReadFillStyle(st, part);
      SendBrush(d);
      const SoPoint c1 = part.Point();
      const SoPoint c2 = part.Point();
      const SoRect r{c1.x, c1.y, c2.x, c2.y};
      const int16_t corner = st.version >= 2 ? part.SWord() : int16_t{1000};
      if (c.kind == 11) {
        const int16_t radius = RoundCorner(r, corner);
        out.u.round = {r, radius, radius};
        out.code = SO_OBJ_ROUNDRECT;
        out.count = sizeof(SoRoundRectObject);
      } else {
        out.u.rect = r;
        out.code = c.kind == 3 ? SO_OBJ_ELLIPSE : SO_OBJ_RECTANGLE;
        out.count = sizeof(SoRect);
      }
      SubPathInKind17(d);
      effect = Effect::Draws;
      break;
    }
    case 5: {
      part.Word();
      SelectFontEntry(d, part.Byte());
      st.text.count = part.Word();
      st.font.height = part.SWord();
      st.font.width = part.SWord();
      st.font.escapement = st.font.orientation = st.angle;
      part.Word();
      const SoPoint at = part.Point();
      st.text.x = at.x;
      st.text.y = at.y;
      part.Word();
      TextAlignment(st, part.Byte());
      break;
    }
    case 6: {
      const SoPoint second = part.Point();
      const SoPoint first = part.Point();
      out.u.line = {first, second};
      out.code = SO_OBJ_LINE;
      out.count = sizeof(SoLineObject);
      effect = Effect::Draws;
      break;
    }
    case 15:
    case 18:
      ReadFillStyle(st, part);
      if (c.kind == 15) SendBrush(d);
      for (SoPoint& p : out.u.three) p = part.Point();
      out.poly = true;
      out.polyKind = c.kind == 15 ? SO_POLY_CLOSEDSPLINE : SO_POLY_SPLINE;
      if (c.kind == 15) SubPathInKind17(d);
      effect = Effect::Draws;
      break;
    case 17:
    case 20:
    case 27:
    case 28:
      ReadFillStyle(st, part);
      SendBrush(d);
      part.Dword();
      members = part.Word();
      compound = true;
      break;
    case 25:
    case 29: {
      d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &colour);
      part.Word();
      part.Word();
      const SoPoint base = part.Point();
      if (st.version == 5) part.Skip(6);
      st.textBase = {static_cast<int16_t>(base.x + st.dx), static_cast<int16_t>(base.y + st.dy)};
      st.own.kind &= static_cast<uint16_t>(~(SO_XFORM_OFFSETX | SO_XFORM_OFFSETY));
      st.own.offsetX = st.own.offsetY = 0;
      if (st.own.kind != 0) {
        st.own.centerX = st.dx;
        st.own.centerY = st.dy;
      } else {
        st.ownCount = 0;
      }
      break;
    }
    default:
      // Kinds with no effect (22 and 26 among them) send nothing.
      effect = Effect::None;
      break;
  }
  part.SkipRest();

  // 4: the extension.
  SetListToOwn(st);
  if (st.version >= 2 && b.Length() >= 68) {
    b.Byte();
    b.Dword();
    st.pen.widthX = st.pen.widthY = b.SWord();
    penMarked = true;
    b.Byte();
    b.Byte();
    const int16_t rx = b.SWord();
    const int16_t ry = b.SWord();
    if (rx != 0 || ry != 0 || st.angle != 0) {
      if (c.kind == 25 || c.kind == 29) {
        st.textBase.x = static_cast<int16_t>(st.textBase.x + rx);
        st.textBase.y = static_cast<int16_t>(st.textBase.y + ry);
      } else {
        SoTransformEntry turn{};
        turn.kind = SO_XFORM_ROTATE | SO_XFORM_OFFSETX | SO_XFORM_OFFSETY;
        turn.offsetX = rx;
        turn.offsetY = ry;
        turn.angle = st.angle;
        st.list.entries[0] = turn;
        st.list.entries[1] = st.own;
        st.list.count = static_cast<uint16_t>(st.ownCount + 1);
      }
    }
    if (st.version != 3 && b.Length() >= 81) {
      b.Skip(13);
      if (st.version == 5 && b.Length() > 81) b.Word();
    }
  }
  if (effect == Effect::None) {
    st.list.count = 0;
    return false;
  }

  // 5: groups.
  if (xform) OpenXformGroup(d, c, members);
  if (compound) OpenCompoundGroup(d, c, members);

  // 6, 7: the pen outside compound groups, the transform.
  if (penMarked && d.save.groupDepth < 0) SendPen(d);
  if (st.list.count != 0) {
    d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, static_cast<uint16_t>(2 + st.list.count * sizeof(SoTransformEntry)),
                      &st.list);
  }
  d.save.objectKind = c.kind;
  if (effect != Effect::Draws) return false;

  // 8: the object.
  if (out.poly) {
    const SoPolyStart start{out.polyKind, 3};
    Object(d, SO_OBJ_POLYSTART, sizeof start, &start);
    Object(d, SO_OBJ_POINTS, sizeof out.u.three, out.u.three);
    Mark(d, SO_OBJ_POLYDONE);
  } else {
    Object(d, out.code, out.count, &out.u);
  }
  CloseFinishedGroups(d);
  return true;
}

// Record 6: the points of the last object, when its kind takes them.
uint16_t PolyKindOf(uint8_t kind) {
  switch (kind) {
    case 1: return SO_POLY_GON;
    case 8:
    case 27:
    case 28: return SO_POLY_LINE;
    case 16: return SO_POLY_CLOSEDSPLINE;
    case 19: return SO_POLY_SPLINE;
    case 23: return SO_POLY_BEZIER;
    case 24: return SO_POLY_CLOSEDBEZIER;
    default: return 0;
  }
}

bool PointList(Doc& d, Body& b) {
  DrwState& st = St(d);
  const uint32_t total = b.Length() / 4;
  d.save.pointsLeft = static_cast<int16_t>(static_cast<uint16_t>(total));
  const uint16_t kind = PolyKindOf(d.save.objectKind);
  const uint64_t allowed = kPointsPerDataByte * sf::FilterStreamTell(d.fs()) + kPointsAtStart;
  if (kind == 0 || st.pointsSent + total > allowed) {
    b.SkipRest();
    d.save.pointsLeft = 0;
    CloseFinishedGroups(d);
    return false;
  }
  st.pointsSent += total;
  const SoPolyStart start{kind, static_cast<uint16_t>(total)};
  Object(d, SO_OBJ_POLYSTART, sizeof start, &start);
  uint16_t held = 0;
  for (uint32_t i = 0; i < total; ++i) {
    st.points[held++] = b.Point();
    d.save.pointsLeft = Minus(d.save.pointsLeft);
    if (held == kPointsPerCall) {
      Object(d, SO_OBJ_POINTS, kPointsPerCall * sizeof(SoPoint), st.points);
      held = 0;
    }
  }
  if (held != 0) Object(d, SO_OBJ_POINTS, static_cast<uint16_t>(held * sizeof(SoPoint)), st.points);
  Mark(d, SO_OBJ_POLYDONE);
  if ((d.save.objectKind == 1 || d.save.objectKind == 16 || d.save.objectKind == 24) && d.save.groupDepth >= 0) {
    st.subPath = true;
  }
  CloseFinishedGroups(d);
  return true;
}

void SendText(Doc& d, SoTextAtHead head, Body& b) {
  TextObject t{};
  const uint16_t kept = std::min<uint16_t>(head.count, kMaxTextChars);
  for (uint16_t i = 0; i < kept; ++i) t.chars[i] = static_cast<char>(b.Byte());
  b.Skip(static_cast<uint32_t>(head.count - kept));
  head.count = kept;
  t.head = head;
  Object(d, SO_OBJ_TEXTAT, static_cast<uint16_t>(sizeof(SoTextAtHead) + kept), &t);
}

// Record 8: the characters of the last text object.
bool Characters(Doc& d, Body& b) {
  DrwState& st = St(d);
  SendFont(d);
  SoTextAtHead head = st.text;
  head.count = static_cast<uint16_t>(std::min<uint32_t>(b.Length(), 0xFFFF));
  SendText(d, head, b);
  CloseFinishedGroups(d);
  return true;
}

// Record 34: text runs.
bool TextRuns(Doc& d, Body& b) {
  DrwState& st = St(d);
  bool drew = false;
  while (b.Left() > 0) {
    const uint8_t type = b.Byte();
    const uint16_t length = b.Word();
    Body run = b.Sub(length);
    switch (type) {
      case 1:
        SelectFontEntry(d, run.Byte());
        SetFontFlags(st.font, run.Byte());
        st.font.width = 0;
        run.Word();
        st.font.height = run.SWord();
        SendFont(d);
        break;
      case 4: {
        SoTextAtHead head = st.text;
        head.x = static_cast<int16_t>(st.textBase.x + run.SWord());
        head.y = static_cast<int16_t>(st.textBase.y + run.SWord());
        run.Dword();
        run.Word();
        run.Word();
        head.count = run.Word();
        SendText(d, head, run);
        drew = true;
        st.lineCounter = Minus(st.lineCounter);
        break;
      }
      case 14:
        st.font.escapement = st.font.orientation = run.SWord();
        SendFont(d);
        break;
      default: break;
    }
    run.SkipRest();
  }
  st.textBase.y = static_cast<int16_t>(st.textBase.y + int32_t{st.font.height} * 6 / 5);
  if (st.lineCounter == 0) CloseFinishedGroups(d);
  return drew;
}

// ---- the drawing frame ----

void PrescanDrawingFrame(Doc& d) {
  DrwState& st = St(d);
  sf::FilterStream* s = d.fs();
  SoVectorHeader& v = st.header;
  for (bool scanning = true; scanning;) {
    const Header h = ReadHeader(s);
    if (st.reader.AtEnd()) break;
    Body b(st.reader, h.length);
    switch (h.type) {
      case 1: v.background = b.Colour(); break;
      case 14: {
        const uint32_t origin = b.Dword();
        const uint32_t size = b.Dword();
        v.left = static_cast<int16_t>(origin & 0xFFFF);
        v.top = static_cast<int16_t>(origin >> 16);
        v.right = static_cast<int16_t>(v.left + static_cast<int16_t>(size & 0xFFFF));
        v.bottom = static_cast<int16_t>(v.top + static_cast<int16_t>(size >> 16));
        break;
      }
      case 27:
        v.right = static_cast<int16_t>(v.left + b.SWord());
        v.bottom = static_cast<int16_t>(v.top + b.SWord());
        scanning = false;
        break;
      case 6:
      case 7:
      case 8:
      case 20:
      case 31:
      case 34:
      case kRecordEnd: scanning = false; break;
      default: break;
    }
    b.SkipRest();
  }
  // The read meets these records again: it starts at byte 9 with no run
  // pending.
  sf::FilterStreamSeek(s, static_cast<int32_t>(kFirstRecord), HOSTSEEK_SET);
  d.save.runRepeat = 0;
  d.save.runByte = 0;
}

// ---- the read ----

int16_t Read(Doc& d) {
  DrwState& st = St(d);
  st.reader.Rebind(d.fs(), &d.save);
  sf::FilterStream* s = d.fs();
  SendWord(d, SO_DRAWATTR_BKMODE, 1);
  for (;;) {
    st.subPath = false;
    const Header h = ReadHeader(s);
    if (st.reader.AtEnd() || h.type == kRecordEnd) {
      EndOpenGroups(d);
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    Body b(st.reader, h.length);
    bool drew = false;
    switch (h.type) {
      case 2: FaceName(d, b); break;
      case 5:
        b.Word();
        b.Word();
        break;
      case 6: drew = PointList(d, b); break;
      case 7: drew = ReadDrawObject(d, b); break;
      case 8: drew = Characters(d, b); break;
      case 17: b.Byte(); break;
      case 21: FontEntry(d, b); break;
      case 31: TextStyle(d, b); break;
      case 33: st.version = b.SWord(); break;
      case 34: drew = TextRuns(d, b); break;
      default: break;  // 1, 14 and 27 (the pre-scan's), 4, 255 and others
    }
    b.SkipRest();
    if (!drew) {
      if (st.subPath) Mark(d, SO_OBJ_SUBPATHDONE);
      continue;
    }
    if (st.list.count != 0) {
      SendTransformReset(d);
      st.list.count = 0;
    }
    if (st.subPath) Mark(d, SO_OBJ_SUBPATHDONE);
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
  }
}

// ---- returns ----

bool ToSectionStart(Doc& d) {
  const Start& start = d.state.start;
  d.state.now = start.state;
  d.save = start.save;
  St(d).reader.Rebind(d.fs(), &d.save);
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(kFirstRecord), HOSTSEEK_SET) == 0;
}

}  // namespace

int16_t ReturnTo(Doc& d);

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(DrwSave);
  static constexpr uint16_t kPrivateDataSize = 2644;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileMicrografx, FILECLASS_VECTOR, "Micrografx Graphics Format", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:37:28";
  using SaveData = DrwSave;
  using SectionData = sf::NoSectionData;
  using State = DrwPrivate;
  using Doc = micrografx::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileMicrografx) return SF_OPEN_BADID;
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    const int b0 = sf::FilterStreamGetByte(s);
    const int b1 = sf::FilterStreamGetByte(s);
    if (b0 != 1 || b1 != 255) return SF_OPEN_BADSTRUCTURE;
    const int level = sf::FilterStreamGetByte(s);
    sf::FilterStreamSeek(s, static_cast<int32_t>(kFirstRecord), HOSTSEEK_SET);
    d.state.now = DrwState{};
    DrwState& st = St(d);
    st.reader.Attach(s, &d.save, level > 1);
    SoVectorHeader& v = st.header;
    v.size = sizeof(SoVectorHeader);
    v.right = 3836;
    v.bottom = 5035;
    v.xUnitsPerInch = v.yUnitsPerInch = 480;
    v.flags = SO_VECFLAG_NOPALETTE;
    v.background = 0x00FFFFFF;
    st.font.quality = 1;
    std::memset(&d.save, 0, sizeof d.save);
    d.save.position = kFirstRecord;
    d.save.xformDepth = d.save.groupDepth = d.save.clipLevel = -1;
    d.state.start = {st, d.save};
    d.state.consistent = true;
    return 0;
  }

  static int16_t Section(Doc& d) {
    DrwState& st = St(d);
    st.reader.Rebind(d.fs(), &d.save);
    PrescanDrawingFrame(d);
    d.save.position = kFirstRecord;
    d.state.start = {st, d.save};
    d.out.SetSectionType(SO_SECTION_VECTOR);
    d.out.DefineVector(st.header);
    return 0;
  }

  static int16_t Read(Doc& d) { return micrografx::Read(d); }
  static int16_t Seek(Doc& d) { return ReturnTo(d); }
};

// Unless the document already stands at the place with the state a read
// left there, the section is read again silently up to it.
int16_t ReturnTo(Doc& d) {
  const DrwSave place = d.save;
  if (std::memcmp(&place, &d.state.start.save, sizeof place) == 0) {
    ToSectionStart(d);
    d.state.consistent = true;
    return 0;
  }
  const bool here = d.state.consistent && sf::SaveDataAtPlace<Traits>(d, place);
  if (!here) {
    const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) { return ToSectionStart(doc); });
    d.state.consistent = end == sf::ReplayEnd::Reached;
  }
  d.save = place;
  St(d).reader.Rebind(d.fs(), &d.save);
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(place.position), HOSTSEEK_SET);
}

}  // namespace micrografx

SF_DEFINE_FILTER(micrografx::Traits)
