// Ami Professional drawings: a 22-byte header (the "SM" mark, the drawing's
// width and height, the end of the record data) and records of fixed
// layout, each found by its length: lines, polylines, polygons, rectangles,
// rounded rectangles, ellipses, arcs and text blocks. Shapes stored rotated
// carry their outline as corner or Bezier points and go out as polygons.
//
// One vector section, 1440 units per inch, y down.
//
//   Open ──> Section ──> Read ... Read ──> end break
//                         ^   |
//                         |   v  break answered: return (the SaveData holds
//                         |      the stream position and the next record)
//                  Seek (ReplayTo): the pen style and the background mode a
//                  record leaves lie outside the SaveData, so a return
//                  reads the section again silently up to the place.
//
// Every record is read from its own offset (nextObjectPos): a record whose
// contents run past its length reads on into the next one, and the seek to
// the next record puts the reader back in step.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace amidraw {

namespace {

constexpr uint16_t kFileAmiDraw = 1511;
constexpr uint32_t kFirstRecord = 22;
constexpr uint16_t kRecordHead = 16;       // type, a byte, length, 12 bytes
constexpr uint16_t kSkipRecordExtra = 22;  // type 14 moves the next record on
constexpr uint16_t kPointsPerCall = 128;
constexpr uint16_t kMaxTextChars = 509;   // what the text record holds
constexpr uint16_t kTransparent = 1;
constexpr uint16_t kOpaque = 2;

#pragma pack(push, 1)
struct AmiSave {
  uint32_t position;       // the stream position (the frame's tell)
  uint32_t nextObjectPos;  // the file offset of the next record
};
struct TransformList {
  uint16_t count;
  SoTransformEntry entry;
};
#pragma pack(pop)
static_assert(sizeof(AmiSave) == 8);
static_assert(sizeof(TransformList) == 30);

struct AmiState {
  SoVectorHeader header{};
  uint32_t recordEnd = 0;
  uint16_t bkMode = kTransparent;
  SoPen pen{};
  SoBrush brush{};
  // The SaveData a read left at its last break, and whether the state
  // above belongs to it (a return there needs no replay).
  AmiSave here{};
  bool consistent = true;
};

using Doc = sf::Doc<AmiSave, AmiState>;

// ---- reading ----

int Byte(sf::FilterStream* s) { return sf::FilterStreamGetByte(s); }

uint16_t Word(sf::FilterStream* s) {
  const int low = Byte(s);
  const int high = Byte(s);
  return static_cast<uint16_t>((low & 0xFF) | ((high & 0xFF) << 8));
}

int16_t SWord(sf::FilterStream* s) { return static_cast<int16_t>(Word(s)); }

// red, green, blue and a byte not read: 0x00bbggrr.
uint32_t Color(sf::FilterStream* s) {
  uint32_t c = 0;
  for (int shift = 0; shift < 24; shift += 8) c |= static_cast<uint32_t>(Byte(s) & 0xFF) << shift;
  Byte(s);
  return c;
}

// Bytes passed over (read, as the buffer may end among them).
void Skip(sf::FilterStream* s, int n) {
  for (int i = 0; i < n; ++i) Byte(s);
}

uint32_t Position(sf::FilterStream* s) { return sf::FilterStreamTell(s); }

bool AtEnd(const sf::FilterStream* s) { return s->bytesLeft < 0; }

SoPoint Point(sf::FilterStream* s) {
  SoPoint p;
  p.x = SWord(s);
  p.y = SWord(s);
  return p;
}

SoRect Rect(sf::FilterStream* s) {
  SoRect r;
  r.left = SWord(s);
  r.top = SWord(s);
  r.right = SWord(s);
  r.bottom = SWord(s);
  return r;
}

// ---- output ----

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.pen); }

void SendBkMode(Doc& d) {
  const uint16_t mode = d.state.bkMode;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &mode);
}

void PolyStart(Doc& d, uint16_t kind, uint16_t count) {
  const SoPolyStart start{kind, count};
  d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
}

// A whole poly object of points already at hand.
void Poly(Doc& d, uint16_t kind, const SoPoint* points, uint16_t count) {
  PolyStart(d, kind, count);
  d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(count * sizeof(SoPoint)), points);
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

// n points from the stream, sent in calls of at most 128. The count is not
// bounded by the record (the points may run into the next one), only by
// the data: points the file does not hold are not announced.
void StreamedPoly(Doc& d, sf::FilterStream* s, uint16_t kind, uint16_t n) {
  std::vector<SoPoint> points;
  points.reserve(std::min<uint16_t>(n, 1024));
  for (uint16_t i = 0; i < n; ++i) {
    const SoPoint p = Point(s);
    if (AtEnd(s)) break;
    points.push_back(p);
  }
  const auto count = static_cast<uint16_t>(points.size());
  PolyStart(d, kind, count);
  for (size_t at = 0; at < points.size(); at += kPointsPerCall) {
    const size_t k = std::min<size_t>(kPointsPerCall, points.size() - at);
    d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), points.data() + at);
  }
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

// ---- pens and brushes ----

// Lines, polylines: width (both widths), a byte, style as it stands, colour.
void LinePen(Doc& d, sf::FilterStream* s) {
  SoPen& pen = d.state.pen;
  pen.widthX = pen.widthY = static_cast<int16_t>(Byte(s) & 0xFF);
  Byte(s);
  pen.style = static_cast<uint16_t>(Byte(s) & 0xFF);
  pen.color = Color(s);
  SendPen(d);
}

// Arcs: width, style, colour.
void ArcPen(Doc& d, sf::FilterStream* s) {
  SoPen& pen = d.state.pen;
  pen.widthX = pen.widthY = static_cast<int16_t>(Byte(s) & 0xFF);
  pen.style = static_cast<uint16_t>(Byte(s) & 0xFF);
  pen.color = Color(s);
  SendPen(d);
}

SoBrush BrushOfKind(uint16_t kind, uint32_t fill) {
  switch (kind) {
    case 1:
    case 2: return {SO_BRUSH_SOLID, 0x00C0C0C0, 0};
    case 3: return {SO_BRUSH_SOLID, 0x00808080, 0};
    case 4: return {SO_BRUSH_SOLID, 0x00404040, 0};
    case 5: return {SO_BRUSH_SOLID, fill, 0};
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return {SO_BRUSH_HATCHED, fill, static_cast<uint16_t>(kind - 6)};
    default: return {SO_BRUSH_HOLLOW, 0, 0};
  }
}

// The pen colour and the fill of a filled object (the pen keeps its style).
void ReadLineAndFill(Doc& d, sf::FilterStream* s) {
  d.state.pen.color = Color(s);
  SendPen(d);
  const uint32_t fill = Color(s);
  Skip(s, 4);
  d.state.brush = BrushOfKind(Word(s), fill);
  // A hatched brush is drawn on an opaque background.
  if (d.state.brush.style == SO_BRUSH_HATCHED && d.state.bkMode == kTransparent) {
    d.state.bkMode = kOpaque;
    SendBkMode(d);
  }
  d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.brush);
}

// The 16-byte pen and fill field of types 5 to 11.
void PenAndFill(Doc& d, sf::FilterStream* s) {
  d.state.pen.widthX = d.state.pen.widthY = static_cast<int16_t>(Byte(s) & 0xFF);
  Byte(s);
  ReadLineAndFill(d, s);
}

// ---- records ----

struct Record {
  uint32_t at = 0;
  uint8_t type = 0;
  uint16_t length = 0;  // at least the head
  uint32_t End() const { return at + length; }
};

void Line(Doc& d, sf::FilterStream* s) {
  const SoRect r = Rect(s);
  LinePen(d, s);
  const SoLineObject line{{r.left, r.top}, {r.right, r.bottom}};
  d.out.DrawObject(SO_OBJ_LINE, sizeof line, &line);
}

void Polyline(Doc& d, sf::FilterStream* s) {
  LinePen(d, s);
  StreamedPoly(d, s, SO_POLY_LINE, Word(s));
}

void Polygon(Doc& d, sf::FilterStream* s) {
  PenAndFill(d, s);
  Skip(s, 8);
  StreamedPoly(d, s, SO_POLY_GON, Word(s));
}

void Rectangle(Doc& d, sf::FilterStream* s, const Record& rec) {
  const SoRect r = Rect(s);
  PenAndFill(d, s);
  Skip(s, 8);
  if (rec.length >= 64) {
    SoPoint p[4];
    for (SoPoint& q : p) q = Point(s);
    const bool own = p[0].x == r.left && p[0].y == r.top && p[1].x == r.left && p[1].y == r.bottom &&
                     p[2].x == r.right && p[2].y == r.bottom && p[3].x == r.right && p[3].y == r.top;
    if (!own) return Poly(d, SO_POLY_GON, p, 4);
  }
  d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof r, &r);
}

// The four corner curves of a rotated rounded rectangle (q1 to q4, q6 to
// q8 after q5, ...) joined by straight pieces whose control points repeat
// their ends.
constexpr uint8_t kRoundRectOrder[25] = {0, 1,  2,  3,  3,  4,  4,  5,  6,  7,  7,  8, 8,
                                         9, 10, 11, 11, 12, 12, 13, 14, 15, 15, 0, 0};

void RoundRect(Doc& d, sf::FilterStream* s, const Record& rec) {
  const SoRect r = Rect(s);
  PenAndFill(d, s);
  Skip(s, 8);
  SoRoundRectObject o{};
  o.rect = r;
  o.cornerWidth = SWord(s);
  o.cornerHeight = SWord(s);
  if (rec.length >= 116) {
    SoPoint q[16];
    for (SoPoint& p : q) p = Point(s);
    SoPoint bezier[25];
    for (size_t i = 0; i < 25; ++i) bezier[i] = q[kRoundRectOrder[i]];
    return Poly(d, SO_POLY_CLOSEDBEZIER, bezier, 25);
  }
  d.out.DrawObject(SO_OBJ_ROUNDRECT, sizeof o, &o);
}

void Ellipse(Doc& d, sf::FilterStream* s, const Record& rec) {
  const SoRect r = Rect(s);
  PenAndFill(d, s);
  Skip(s, 8);
  if (rec.length >= 100) {
    SoPoint p[13];
    for (SoPoint& q : p) q = Point(s);
    return Poly(d, SO_POLY_CLOSEDBEZIER, p, 13);
  }
  d.out.DrawObject(SO_OBJ_ELLIPSE, sizeof r, &r);
}

void Arc(Doc& d, sf::FilterStream* s, const Record& rec) {
  SoArcObject arc{};
  arc.rect = Rect(s);
  arc.start = Point(s);
  arc.end = Point(s);
  ArcPen(d, s);
  if (rec.length >= 55) {
    Byte(s);
    SoPoint p[4];
    for (SoPoint& q : p) q = Point(s);
    return Poly(d, SO_POLY_BEZIER, p, 4);
  }
  d.out.DrawObject(SO_OBJ_ARC, sizeof arc, &arc);
}

void SendTransform(Doc& d, const SoTransformEntry& e) {
  TransformList list{1, e};
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, sizeof list, &list);
}

// The characters up to the zero byte, the record's end or the end of the
// data, at most what the text record holds.
uint16_t ReadText(sf::FilterStream* s, const Record& rec, char* chars) {
  uint16_t n = 0;
  while (n < kMaxTextChars && Position(s) < rec.End()) {
    const int c = Byte(s);
    if (c <= 0) break;
    chars[n++] = static_cast<char>(c);
  }
  return n;
}

void TextBlock(Doc& d, sf::FilterStream* s, const Record& rec) {
  const int16_t x = SWord(s);
  const int16_t y = SWord(s);
  const int16_t w = SWord(s);
  const int16_t h = SWord(s);
  const SoRect frame{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
  SoLogFont font{};
  for (char& c : font.faceName) c = static_cast<char>(Byte(s));
  font.faceName[sizeof font.faceName - 1] = 0;
  font.pitchAndFamily = static_cast<uint8_t>(Byte(s));
  font.height = SWord(s);
  d.state.pen.color = Color(s);
  SendPen(d);
  const uint16_t flags = Word(s);
  Word(s);
  font.weight = (flags & 1) ? 700 : 400;
  font.italic = (flags & 2) ? 1 : 0;
  font.underline = (flags & (4 | 8 | 0x40)) ? 1 : 0;
  font.strikeOut = (flags & 0x80) ? 1 : 0;
  font.charSet = 255;
  d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof font, &font);
  const uint16_t rotation = Word(s);
  SoTransformEntry turn{};
  if (rotation != 0) {
    // Turned about the frame's lower left corner.
    turn.kind = SO_XFORM_ROTATE;
    turn.centerX = x;
    turn.centerY = static_cast<int16_t>(y + h);
    turn.angle = static_cast<int16_t>(3600 - rotation);
    SendTransform(d, turn);
  }
  const uint16_t extra = Word(s);
  d.out.SetDrawAttr(SO_DRAWATTR_CHAREXTRA, 2, &extra);
  const SoTextFrameStart start{frame, {0, 0, 0, 0, 0}};
  d.out.DrawObject(SO_OBJ_TEXTFRAMESTART, sizeof start, &start);
  const uint16_t indents[3] = {0, 0, 0};
  d.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents);
  const uint16_t align = SO_ALIGN_LEFT;
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, 2, &align);
  uint8_t run[2 + kMaxTextChars];
  const uint16_t n = ReadText(s, rec, reinterpret_cast<char*>(run + 2));
  run[0] = static_cast<uint8_t>(n);
  run[1] = static_cast<uint8_t>(n >> 8);
  // Text is drawn on a transparent background.
  if (d.state.bkMode == kOpaque) {
    d.state.bkMode = kTransparent;
    SendBkMode(d);
  }
  d.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(2 + n), run);
  d.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  d.out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
  if (rotation != 0) {
    turn.kind = SO_XFORM_RESET;
    SendTransform(d, turn);
  }
}

// Draws the record; false for the types that draw nothing.
bool DrawRecord(Doc& d, sf::FilterStream* s, const Record& rec) {
  switch (rec.type) {
    case 2:
    case 3: Line(d, s); return true;
    case 4: Polyline(d, s); return true;
    case 5: Polygon(d, s); return true;
    case 6:
    case 7: Rectangle(d, s, rec); return true;
    case 8:
    case 9: RoundRect(d, s, rec); return true;
    case 10:
    case 11: Ellipse(d, s, rec); return true;
    case 12: Arc(d, s, rec); return true;
    case 13: TextBlock(d, s, rec); return true;
    default: return false;
  }
}

Record ReadHead(sf::FilterStream* s, uint32_t at) {
  Record rec;
  rec.at = at;
  rec.type = static_cast<uint8_t>(Byte(s));
  Byte(s);
  const uint16_t length = Word(s);
  Skip(s, 12);
  // Shorter than its head: taken as the head alone, of no known type.
  if (length < kRecordHead) {
    rec.length = kRecordHead;
    rec.type = 0;
  } else {
    rec.length = length;
  }
  return rec;
}

int16_t Read(Doc& d) {
  AmiState& st = d.state;
  sf::FilterStream* s = d.fs();
  SendBkMode(d);
  while (d.save.nextObjectPos < st.recordEnd) {
    sf::FilterStreamSeek(s, static_cast<int32_t>(d.save.nextObjectPos), HOSTSEEK_SET);
    const Record rec = ReadHead(s, d.save.nextObjectPos);
    const bool drew = rec.type != 0 && DrawRecord(d, s, rec);
    d.save.nextObjectPos += rec.length;
    if (rec.type == 14) d.save.nextObjectPos += kSkipRecordExtra;
    sf::FilterStreamSeek(s, static_cast<int32_t>(d.save.nextObjectPos), HOSTSEEK_SET);
    if (drew) {
      st.here = {Position(s), d.save.nextObjectPos};
      if (d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
    }
  }
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

// ---- returns ----

AmiSave SectionStart() { return {kFirstRecord, kFirstRecord}; }

bool ToSectionStart(Doc& d) {
  AmiState& st = d.state;
  d.save = SectionStart();
  st.bkMode = kTransparent;
  st.pen = {};
  st.brush = {};
  st.here = d.save;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(kFirstRecord), HOSTSEEK_SET) == 0;
}

bool SamePlace(const AmiSave& a, const AmiSave& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

int16_t ReplayTo(Doc& d);

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(AmiSave);
  static constexpr uint16_t kPrivateDataSize = 1122;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileAmiDraw, FILECLASS_VECTOR, "Ami Professional Draw", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:17:47";
  using SaveData = AmiSave;
  using SectionData = sf::NoSectionData;
  using State = AmiState;
  using Doc = amidraw::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileAmiDraw) return SF_OPEN_BADID;
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    const int s0 = Byte(s);
    const int s1 = Byte(s);
    if (s0 != 'S' || s1 != 'M') return SF_OPEN_BADSTRUCTURE;
    sf::FilterStreamSeek(s, 16, HOSTSEEK_SET);
    AmiState& st = d.state;
    SoVectorHeader& h = st.header;
    h = SoVectorHeader{};
    h.size = sizeof(SoVectorHeader);
    h.right = SWord(s);
    h.bottom = SWord(s);
    h.xUnitsPerInch = h.yUnitsPerInch = 1440;
    h.flags = SO_VECFLAG_NOPALETTE;
    h.background = 0x00FFFFFF;
    st.recordEnd = Word(s);
    d.save.position = Position(s);
    d.save.nextObjectPos = kFirstRecord;
    st.here = d.save;
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_VECTOR);
    d.out.DefineVector(d.state.header);
    return 0;
  }

  static int16_t Read(Doc& d) { return amidraw::Read(d); }
  static int16_t Seek(Doc& d) { return ReplayTo(d); }
};

// The pen style and the background mode at the place are those a read up
// to it leaves: unless the state already stands there, the section is read
// again silently up to the place.
int16_t ReplayTo(Doc& d) {
  AmiState& st = d.state;
  const AmiSave place = d.save;
  sf::FilterStream* s = d.fs();
  if (SamePlace(place, SectionStart())) {
    ToSectionStart(d);
    st.consistent = true;
    return 0;
  }
  if (!(st.consistent && SamePlace(place, st.here))) {
    const sf::ReplayEnd end = sf::SilentReplay<Traits>(d, [](Doc& doc) { return ToSectionStart(doc); });
    st.consistent = end == sf::ReplayEnd::Reached;
    st.here = place;
  }
  return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
}

}  // namespace amidraw

SF_DEFINE_FILTER(amidraw::Traits)
