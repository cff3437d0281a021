// Binary-encoded Computer Graphics Metafiles: a metafile descriptor, then
// pictures, each a picture descriptor and a body of control, primitive and
// attribute elements. Every picture is one vector section.
//
// An element is a big-endian header word (class in bits 12-15, id in bits
// 5-11, parameter bytes in bits 0-4); a length of 31 is the long form, a
// second word giving the partition's length (bits 0-14) and whether more
// partitions follow (bit 15). Odd lengths are followed by a pad byte.
// VDC values are 16-bit words (32-bit and real VDCs are not read).
//
//   Open ──> Section (PreScan: descriptors up to BEGIN PICTURE BODY,
//            then the header) ──> Read ... Read ──> BEGIN PICTURE:
//            SO_BREAK_SECTION, the next Section starts at it; END METAFILE
//            or the end of the data: SO_BREAK_EOF
//
//   Read: ReadElement per element; a primitive ends with SO_BREAK_VECTORRECORD
//         (the SaveData holds the position after it, which pen is current
//         and the kind of the last text).
//
//   Returns: Section keeps, per picture, the state that carries from
//   picture to picture as it stood at the picture's first announcement
//   (Picture::carried) and puts it back when that picture is announced
//   again. Seek (ReturnTo) restores the state at the picture body's start
//   and reads silently up to the place (pens, brush, font and colour table
//   at a place are what the elements before it left).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"

namespace cgm {

namespace {

constexpr uint16_t kFileCgm = 1528;
constexpr uint16_t kUnitsPerInch = 480;
constexpr uint16_t kPointsPerCall = 128;
constexpr uint16_t kMaxColour = 255;
constexpr uint32_t kHostColour = 0x02000000;
constexpr size_t kMaxFaces = 256;        // font-list names looked up
constexpr size_t kMaxPictures = 4096;    // pictures whose first state is kept
constexpr uint16_t kMaxPolyPoints = 0xFFFF;

#pragma pack(push, 1)
struct CgmSave {
  uint32_t position;     // the frame's tell
  uint16_t zero;
  uint16_t edgeCurrent;  // 1: the last pen sent was the edge pen
  uint16_t lastText;     // SO_OBJ_TEXTAT or SO_OBJ_TEXTRUN
};
#pragma pack(pop)
static_assert(sizeof(CgmSave) == 10);

struct Rgb {
  uint16_t r, g, b;
};

// The metafile and picture descriptor values.
struct Descriptor {
  uint16_t version = 0;
  uint16_t vdcType = 0;
  uint16_t integerPrecision = 0;
  uint16_t realPrecision[3] = {0, 0, 0};
  uint16_t indexPrecision = 0;
  uint16_t colourPrecision = 16;
  uint16_t colourIndexPrecision = 0;
  uint16_t maxColourIndex = kMaxColour;
  Rgb extentMin{0, 0, 0};
  Rgb extentMax{255, 255, 255};
  uint32_t fontListPos = 0;      // of its header; 0: none
  uint32_t charSetListPos = 0;
  uint16_t colourSelection = 0;  // 0 indexed, 1 direct
  uint16_t scalingMode = 0;
  uint16_t lineWidthMode = 0;    // 0 absolute, 1 scaled
  uint16_t markerSizeMode = 0;
  uint16_t edgeWidthMode = 0;
  uint16_t vdcIntegerPrecision = 0;
  uint16_t vdcRealPrecision[3] = {0, 0, 0};
  uint16_t transparency = 0;
  uint16_t clipIndicator = 0;
  uint16_t charSetIndex = 0;
};

struct TextAlign {
  uint16_t horizontal = 0;
  uint16_t vertical = 0;
  uint16_t bits = 0;       // the host's alignment bits
  uint16_t paragraph = SO_ALIGN_LEFT;
};

// What carries from picture to picture.
struct Carried {
  Descriptor desc;
  SoVectorHeader header{};
  SoGroupStart group{};
  uint32_t auxColour = 0;
  SoLogFont font{};
  uint16_t markerType = 1;
  int16_t markerSize = 0;
  uint32_t markerColour = 0;
  TextAlign align;
  SoPoint lastTextAt{0, 0};
  Rgb table[256];
};

// What a picture starts afresh: the pens and the brush.
struct Drawing {
  SoPen line{};
  SoPen edge{};
  SoBrush brush{};
  uint16_t savedEdgeStyle = 0;
  bool fontDue = true;
  bool frameOpen = false;  // a restricted text's frame awaits its final part
  bool groupOpen = false;  // ... and its turned group
};

struct Picture {
  uint32_t begin;  // where its pre-scan starts (0 for the first)
  uint32_t bodyStart = 0;
  uint32_t end = 0;  // its closing break's position, once met (0: not yet)
  Carried carried;
};

// The state at the body's start of the picture being read.
struct BodyStart {
  CgmSave save{};
  Carried carried;
  Drawing drawing;
};

struct FaceList {
  uint32_t position = 0;  // of the font list they were read from
  std::vector<std::array<char, 32>> names;
};

struct CgmState {
  Carried c;
  Drawing dr;
  uint32_t fileSize = 0;
  std::vector<Picture> pictures;
  size_t current = SIZE_MAX;  // index into pictures of the section announced last
  BodyStart body;
  FaceList faces;
  std::vector<SoPoint> points;   // polygon set
  std::vector<uint8_t> text;     // object records with characters
  // The place the last read left off at, and whether the state belongs to it.
  uint32_t herePosition = 0;
  bool consistent = false;
  // Where a section announced after a return starts (the place given).
  uint32_t beginAt = 0;
  bool pendingBegin = false;
};

using Doc = sf::Doc<CgmSave, CgmState>;

// ---- elements ----

struct Header {
  uint16_t cls = 0;
  uint16_t id = 0;
  uint32_t start = 0;  // of the header word
  bool end = false;    // the data ended in the header
};

// Reads one element's parameters through a byte counter: reads past the
// element give zeros. Points of a primitive read on across partitions
// (Follow); everything else stays in the first.
class Element {
 public:
  Element(sf::FilterStream* s, uint32_t fileSize) : s_(s), fileSize_(fileSize) {}

  Header ReadHeader() {
    Header h;
    h.start = sf::FilterStreamTell(s_);
    const int hi = sf::FilterStreamGetByte(s_);
    const int lo = sf::FilterStreamGetByte(s_);
    if (lo < 0) {
      h.end = true;
      return h;
    }
    const auto word = static_cast<uint16_t>((hi << 8) | lo);
    h.cls = word >> 12;
    h.id = (word >> 5) & 0x7F;
    uint16_t length = word & 0x1F;
    more_ = false;
    if (length == 31) {
      const int a = sf::FilterStreamGetByte(s_);
      const int b = sf::FilterStreamGetByte(s_);
      if (b < 0) {
        h.end = true;
        return h;
      }
      const auto part = static_cast<uint16_t>((a << 8) | b);
      more_ = (part & 0x8000) != 0;
      length = part & 0x7FFF;
    }
    SetPartition(length);
    return h;
  }

  void Follow() { follow_ = true; }
  // The first partition's length, made `length` when that is larger.
  void Widen(uint16_t length) {
    if (length <= partLength_) return;
    SetPartition(length, static_cast<uint16_t>(partLeft_ + (length - partLength_)));
  }

  int Next() {
    while (partLeft_ == 0) {
      if (!follow_ || !more_ || end_) return -1;
      NextPartition();
    }
    --partLeft_;
    const int c = sf::FilterStreamGetByte(s_);
    if (c < 0) end_ = true;
    return c < 0 ? 0xFF : c;
  }
  uint8_t Byte() {
    const int c = Next();
    return c < 0 ? uint8_t{0} : static_cast<uint8_t>(c);
  }
  uint16_t Word() {
    const uint16_t hi = Byte();
    return static_cast<uint16_t>((hi << 8) | Byte());
  }
  int16_t SWord() { return static_cast<int16_t>(Word()); }
  SoPoint Point() {
    SoPoint p;
    p.x = SWord();
    p.y = SWord();
    return p;
  }
  // Bytes left in this partition (and, when following, in the others).
  uint16_t PartLeft() const { return partLeft_; }
  bool Left() const { return partLeft_ > 0 || (follow_ && more_ && !end_); }
  uint16_t Length() const { return partLength_; }

  // Parameter bytes from here to the element's end that the data holds,
  // every partition counted; the stream is left where it was.
  uint32_t RemainingTotal() {
    const uint32_t here = sf::FilterStreamTell(s_);
    uint32_t total = Held(here, partLeft_);
    uint32_t at = here + partLeft_ + (partOdd_ ? 1 : 0);
    bool more = more_;
    while (more && at + 2 <= fileSize_) {
      sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET);
      const int a = sf::FilterStreamGetByte(s_);
      const int b = sf::FilterStreamGetByte(s_);
      if (b < 0) break;
      const auto part = static_cast<uint16_t>((a << 8) | b);
      more = (part & 0x8000) != 0;
      const uint16_t length = part & 0x7FFF;
      total += Held(at + 2, length);
      at += 2u + length + (length & 1u);
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(here), HOSTSEEK_SET);
    return total;
  }

  // Skips what is left of the element, every further partition included.
  void Finish() {
    Skip(partLeft_);
    partLeft_ = 0;
    if (partOdd_) sf::FilterStreamGetByte(s_);
    partOdd_ = false;
    while (more_ && !end_) {
      NextPartition();
      Skip(partLeft_);
      partLeft_ = 0;
      if (partOdd_) sf::FilterStreamGetByte(s_);
      partOdd_ = false;
    }
  }

  bool End() const { return end_; }

 private:
  void SetPartition(uint16_t length) { SetPartition(length, length); }
  void SetPartition(uint16_t length, uint16_t left) {
    partLength_ = length;
    partLeft_ = left;
    partOdd_ = (length & 1) != 0;
  }
  void NextPartition() {
    if (partOdd_) sf::FilterStreamGetByte(s_);
    const int a = sf::FilterStreamGetByte(s_);
    const int b = sf::FilterStreamGetByte(s_);
    if (b < 0) {
      end_ = true;
      more_ = false;
      SetPartition(0);
      return;
    }
    const auto part = static_cast<uint16_t>((a << 8) | b);
    more_ = (part & 0x8000) != 0;
    SetPartition(part & 0x7FFF);
  }
  uint32_t Held(uint32_t at, uint32_t length) const {
    return at >= fileSize_ ? 0 : std::min(length, fileSize_ - at);
  }
  void Skip(uint32_t n) {
    if (n == 0) return;
    const uint32_t at = sf::FilterStreamTell(s_);
    if (at + n > fileSize_) {
      sf::FilterStreamSeek(s_, static_cast<int32_t>(fileSize_), HOSTSEEK_SET);
      end_ = true;
      return;
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(at + n), HOSTSEEK_SET);
  }

  sf::FilterStream* s_;
  uint32_t fileSize_;
  uint16_t partLength_ = 0;
  uint16_t partLeft_ = 0;
  bool partOdd_ = false;
  bool more_ = false;
  bool follow_ = false;
  bool end_ = false;
};

// ---- colours ----

uint8_t Scale(uint16_t value, uint16_t minimum, uint16_t maximum) {
  const uint32_t top = maximum == 0 ? 255u : maximum;
  const auto difference = static_cast<uint16_t>(value - minimum);
  return static_cast<uint8_t>(uint32_t{difference} * 255u / top);
}

uint32_t HostColour(const Descriptor& dc, const Rgb& c) {
  return kHostColour + Scale(c.r, dc.extentMin.r, dc.extentMax.r) +
         (uint32_t{Scale(c.g, dc.extentMin.g, dc.extentMax.g)} << 8) +
         (uint32_t{Scale(c.b, dc.extentMin.b, dc.extentMax.b)} << 16);
}

uint16_t Component(Element& e, const Descriptor& dc) {
  return dc.colourPrecision == 16 ? e.Word() : e.Byte();
}

Rgb ReadRgb(Element& e, const Descriptor& dc) {
  Rgb c;
  c.r = Component(e, dc);
  c.g = Component(e, dc);
  c.b = Component(e, dc);
  return c;
}

// The bytes of one colour as the selection mode and the precision have it.
uint16_t ColourBytes(const Descriptor& dc) {
  if (dc.colourSelection == 0) return 2;
  return dc.colourPrecision == 16 ? 6 : 3;
}

uint16_t MaxIndex(const Descriptor& dc) { return std::min(dc.maxColourIndex, kMaxColour); }

uint32_t IndexedColour(const Carried& c, uint16_t index) {
  if (index > MaxIndex(c.desc)) index = 1;
  return HostColour(c.desc, c.table[index]);
}

// A colour as the colour selection mode has it.
uint32_t ReadColour(Element& e, const Carried& c) {
  if (c.desc.colourSelection != 0) return HostColour(c.desc, ReadRgb(e, c.desc));
  return IndexedColour(c, e.Word());
}

// ---- defaults ----

void DefaultTable(Rgb (&table)[256]) {
  for (Rgb& e : table) e = {0, 0, 0};
  table[0] = {255, 255, 255};
}

void OpenDefaults(CgmState& st) {
  Carried& c = st.c;
  c = Carried{};
  DefaultTable(c.table);
  c.header = SoVectorHeader{sizeof(SoVectorHeader), 0, 0, 3836, 5035, kUnitsPerInch, kUnitsPerInch,
                            SO_VECFLAG_NOPALETTE | SO_VECFLAG_YUP, 0x00FFFFFF};
  // No VDC EXTENT: the frame stays the default one.
  c.group = SoGroupStart{12, {c.header.left, c.header.top, c.header.right, c.header.bottom}, 0};
  c.font = SoLogFont{};
  c.font.weight = 400;
  c.font.quality = 1;
  st.dr = Drawing{};
}

// ---- output ----

void SendLinePen(Doc& d) {
  d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.dr.line);
  d.save.edgeCurrent = 0;
}

void SendEdgePen(Doc& d) {
  d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.dr.edge);
  d.save.edgeCurrent = 1;
}

void LinePen(Doc& d) {
  if (d.save.edgeCurrent != 0) SendLinePen(d);
}

void EdgePen(Doc& d) {
  if (d.save.edgeCurrent == 0) SendEdgePen(d);
}

void SendBrush(Doc& d, const SoBrush& b) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &b); }

void SendFontIfDue(Doc& d) {
  if (!d.state.dr.fontDue) return;
  d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof(SoLogFont), &d.state.c.font);
  d.state.dr.fontDue = false;
}

template <class T>
void Object(Doc& d, uint16_t code, const T& record) {
  d.out.DrawObject(code, sizeof record, &record);
}

void Bare(Doc& d, uint16_t code) { d.out.DrawObject(code, 0, nullptr); }

void PolyStart(Doc& d, uint16_t kind, uint16_t count) { Object(d, SO_OBJ_POLYSTART, SoPolyStart{kind, count}); }

void Poly(Doc& d, uint16_t kind, const SoPoint* points, size_t count) {
  PolyStart(d, kind, static_cast<uint16_t>(count));
  for (size_t at = 0; at < count; at += kPointsPerCall) {
    const size_t k = std::min<size_t>(kPointsPerCall, count - at);
    d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), points + at);
  }
  Bare(d, SO_OBJ_POLYDONE);
}

// ---- the pre-scan ----

void ReadScaling(Carried& c, Element& e) {
  c.desc.scalingMode = e.Word();
  e.Word();
  const uint16_t factor = e.Word();
  uint32_t units = kUnitsPerInch;
  if (c.desc.scalingMode != 0) {
    const uint32_t metric = uint32_t{factor} * 26u / 100u;
    if (metric >= 1) units = static_cast<uint16_t>(metric);
  }
  c.header.xUnitsPerInch = c.header.yUnitsPerInch = static_cast<uint16_t>(units);
}

void ReadVdcExtent(Carried& c, Element& e) {
  const int16_t x1 = e.SWord();
  const int16_t y1 = e.SWord();
  const int16_t x2 = e.SWord();
  const int16_t y2 = e.SWord();
  c.group.bounds = SoRect{x1, y2, x2, y1};
  c.header.flags = y1 < y2 ? uint16_t{SO_VECFLAG_NOPALETTE | SO_VECFLAG_YUP} : uint16_t{SO_VECFLAG_NOPALETTE};
}

void AuxiliaryColour(Doc& d, Element& e) {
  d.state.c.auxColour = ReadColour(e, d.state.c);
  d.out.SetDrawAttr(SO_DRAWATTR_BKCOLOR, 4, &d.state.c.auxColour);
}

void Transparency(Doc& d, Element& e, bool send) {
  d.state.c.desc.transparency = e.Word();
  if (!send) return;
  const uint16_t mode = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &mode);
}

// One descriptor element; false at BEGIN PICTURE BODY.
bool PreScanElement(Doc& d, Element& e, const Header& h) {
  Carried& c = d.state.c;
  Descriptor& dc = c.desc;
  switch (h.cls) {
    case 0:
      if (h.id == 4) return false;
      if ((h.id == 1 || h.id == 3) && e.Length() != 0) {
        const uint16_t n = e.Byte();
        e.Widen(static_cast<uint16_t>((n + 2) & ~1u));
      }
      return true;
    case 1:
      switch (h.id) {
        case 1: dc.version = e.Word(); break;
        case 3: dc.vdcType = e.Word(); break;
        case 4: dc.integerPrecision = e.Word(); break;
        case 5: for (uint16_t& w : dc.realPrecision) w = e.Word(); break;
        case 6: dc.indexPrecision = e.Word(); break;
        case 7: dc.colourPrecision = e.Word(); break;
        case 8: dc.colourIndexPrecision = e.Word(); break;
        case 9: dc.maxColourIndex = e.Word(); break;
        case 10:
          dc.extentMin = ReadRgb(e, dc);
          dc.extentMax = ReadRgb(e, dc);
          break;
        case 13: dc.fontListPos = h.start; break;
        case 14: dc.charSetListPos = h.start; break;
        default: break;
      }
      return true;
    case 2:
      switch (h.id) {
        case 1: ReadScaling(c, e); break;
        case 2: dc.colourSelection = e.Word(); break;
        case 3: dc.lineWidthMode = e.Word(); break;
        case 4: dc.markerSizeMode = e.Word(); break;
        case 5: dc.edgeWidthMode = e.Word(); break;
        case 6: ReadVdcExtent(c, e); break;
        case 7: c.header.background = HostColour(dc, ReadRgb(e, dc)); break;
        default: break;
      }
      return true;
    case 3:
      switch (h.id) {
        case 1: dc.vdcIntegerPrecision = e.Word(); break;
        case 2: for (uint16_t& w : dc.vdcRealPrecision) w = e.Word(); break;
        case 3: AuxiliaryColour(d, e); break;
        case 4: Transparency(d, e, true); break;
        case 6: dc.clipIndicator = e.Word(); break;
        default: break;
      }
      return true;
    default: return true;
  }
}

// From where the stream stands to the picture body (or END METAFILE, which
// is left for the read, or the end of the data).
void PreScan(Doc& d) {
  sf::FilterStream* s = d.fs();
  for (;;) {
    Element e(s, d.state.fileSize);
    const Header h = e.ReadHeader();
    if (h.end) break;
    if (h.cls == 0 && h.id == 2) {
      sf::FilterStreamSeek(s, static_cast<int32_t>(h.start), HOSTSEEK_SET);
      break;
    }
    const bool goOn = PreScanElement(d, e, h);
    e.Finish();
    if (!goOn || e.End()) break;
  }
}

// ---- primitives ----

// The points of a polyline or polygon, every partition read.
void PolyPoints(Doc& d, Element& e, uint16_t kind) {
  e.Follow();
  const uint32_t total = std::min<uint32_t>(e.RemainingTotal() / 4, kMaxPolyPoints);
  PolyStart(d, kind, static_cast<uint16_t>(total));
  SoPoint batch[kPointsPerCall];
  for (uint32_t done = 0; done < total;) {
    const auto k = static_cast<uint16_t>(std::min<uint32_t>(kPointsPerCall, total - done));
    for (uint16_t i = 0; i < k; ++i) batch[i] = e.Point();
    d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(k * sizeof(SoPoint)), batch);
    done += k;
  }
  Bare(d, SO_OBJ_POLYDONE);
}

void DisjointPolyline(Doc& d, Element& e) {
  LinePen(d);
  e.Follow();
  const uint32_t pairs = e.RemainingTotal() / 8;
  for (uint32_t i = 0; i < pairs; ++i) {
    const SoPoint a = e.Point();
    const SoPoint b = e.Point();
    Object(d, SO_OBJ_LINE, SoLineObject{a, b});
  }
}

void Line(Doc& d, int x1, int y1, int x2, int y2) {
  const SoLineObject l{{static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
                       {static_cast<int16_t>(x2), static_cast<int16_t>(y2)}};
  Object(d, SO_OBJ_LINE, l);
}

void Marker(Doc& d, SoPoint p, uint16_t type) {
  const int h = d.state.c.markerSize / 2;
  const int x = p.x;
  const int y = p.y;
  const bool plus = type == 2 || type == 3;
  const bool cross = type == 5 || type == 3;
  if (plus) {
    Line(d, x, y - h, x, y + h);
    Line(d, x - h, y, x + h, y);
  }
  if (cross) {
    Line(d, x - h, y - h, x + h, y + h);
    Line(d, x - h, y + h, x + h, y - h);
  }
  if (!plus && !cross) {
    const SoRect r{static_cast<int16_t>(x - h), static_cast<int16_t>(y + h), static_cast<int16_t>(x + h),
                   static_cast<int16_t>(y - h)};
    Object(d, SO_OBJ_ELLIPSE, r);
  }
}

// Circles are hollow and dots solid: their brush is sent for the markers
// and the fill brush sent again after them.
void Polymarker(Doc& d, Element& e) {
  Carried& c = d.state.c;
  e.Follow();
  const uint32_t total = e.RemainingTotal() / 4;
  if (total == 0) return;
  d.state.dr.line.color = c.markerColour;
  SendLinePen(d);
  const uint16_t type = c.markerType;
  const bool round = type != 2 && type != 3 && type != 5;
  if (round) {
    SoBrush b = d.state.dr.brush;
    b.style = type == 4 ? SO_BRUSH_HOLLOW : SO_BRUSH_SOLID;
    SendBrush(d, b);
  }
  for (uint32_t i = 0; i < total; ++i) Marker(d, e.Point(), type);
  if (round) SendBrush(d, d.state.dr.brush);
}

// A string: a length byte, 255 the long form (words of a continuation bit
// and 15 bits of length follow, each part its characters). Characters go
// to the end of `out`; what the element does not hold is not taken.
void ReadString(Element& e, std::vector<uint8_t>& out) {
  uint16_t n = e.Byte();
  bool more = false;
  if (n == 255) {
    const uint16_t w = e.Word();
    more = (w & 0x8000) != 0;
    n = w & 0x7FFF;
  }
  for (;;) {
    for (uint16_t i = 0; i < n && e.PartLeft() > 0; ++i) out.push_back(e.Byte());
    if (!more || e.PartLeft() < 2 || out.size() >= 0x7FFF) break;
    const uint16_t w = e.Word();
    more = (w & 0x8000) != 0;
    n = w & 0x7FFF;
  }
  if (out.size() > 0xFFF0) out.resize(0xFFF0);
}

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t w) {
  v[at] = static_cast<uint8_t>(w);
  v[at + 1] = static_cast<uint8_t>(w >> 8);
}

void TextAt(Doc& d, SoPoint at, Element& e) {
  std::vector<uint8_t>& t = d.state.text;
  t.assign(sizeof(SoTextAtHead), 0);
  ReadString(e, t);
  const auto n = static_cast<uint16_t>(t.size() - sizeof(SoTextAtHead));
  Put16(t, 0, static_cast<uint16_t>(at.x));
  Put16(t, 2, static_cast<uint16_t>(at.y));
  Put16(t, 4, d.state.c.align.bits);
  Put16(t, 6, n);
  d.out.DrawObject(SO_OBJ_TEXTAT, static_cast<uint16_t>(t.size()), t.data());
  d.save.lastText = SO_OBJ_TEXTAT;
}

void TextRun(Doc& d, Element& e) {
  std::vector<uint8_t>& t = d.state.text;
  t.assign(2, 0);
  ReadString(e, t);
  Put16(t, 0, static_cast<uint16_t>(t.size() - 2));
  d.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(t.size()), t.data());
}

void CloseTextFrame(Doc& d) {
  Drawing& dr = d.state.dr;
  if (dr.frameOpen) Bare(d, SO_OBJ_TEXTFRAMEDONE);
  if (dr.groupOpen) Bare(d, SO_OBJ_XFORMGROUPDONE);
  dr.frameOpen = dr.groupOpen = false;
}

void Text(Doc& d, Element& e) {
  SendFontIfDue(d);
  const SoPoint at = e.Point();
  e.Word();
  d.state.c.lastTextAt = at;
  TextAt(d, at, e);
}

void RestrictedText(Doc& d, Element& e) {
  CgmState& st = d.state;
  CloseTextFrame(d);
  const int16_t dx = e.SWord();
  const int16_t dy = e.SWord();
  const SoPoint at = e.Point();
  const SoRect frame{at.x, static_cast<int16_t>(at.y + dy), static_cast<int16_t>(at.x + dx), at.y};
  if (st.c.font.orientation != 0) {
    SoXformGroupStart g{};
    g.group = SoGroupStart{12, frame, 1};
    g.transform.kind = SO_XFORM_ROTATE;
    g.transform.centerX = at.x;
    g.transform.centerY = at.y;
    g.transform.angle = st.c.font.orientation;
    Object(d, SO_OBJ_XFORMGROUPSTART, g);
    st.dr.groupOpen = true;
    st.c.font.orientation = st.c.font.escapement = 0;
    st.dr.fontDue = true;
  }
  SendFontIfDue(d);
  const uint16_t final = e.Word();
  Object(d, SO_OBJ_TEXTFRAMESTART, SoTextFrameStart{frame, {0, 0, 0, 0, 0}});
  st.dr.frameOpen = true;
  const uint16_t indents[3] = {0, 0, 0};
  d.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents);
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, 2, &st.c.align.paragraph);
  TextRun(d, e);
  Bare(d, SO_OBJ_TEXTLINEDONE);
  if (final != 0) CloseTextFrame(d);
  d.save.lastText = SO_OBJ_TEXTRUN;
}

// Appended to a restricted text whose frame is still open; otherwise
// placed where the last TEXT was.
void AppendText(Doc& d, Element& e) {
  SendFontIfDue(d);
  const uint16_t final = e.Word();
  if (d.save.lastText == SO_OBJ_TEXTRUN && d.state.dr.frameOpen) {
    TextRun(d, e);
    if (final != 0) CloseTextFrame(d);
    return;
  }
  TextAt(d, d.state.c.lastTextAt, e);
}

// Points with edge flags; each closed polygon goes out at its close flag.
void PolygonSet(Doc& d, Element& e) {
  EdgePen(d);
  e.Follow();
  const uint32_t total = e.RemainingTotal() / 6;
  Object(d, SO_OBJ_GROUPSTART, d.state.c.group);
  std::vector<SoPoint>& pts = d.state.points;
  pts.clear();
  auto flush = [&] {
    if (pts.empty()) return;
    Poly(d, SO_POLY_GON, pts.data(), std::min<size_t>(pts.size(), kMaxPolyPoints));
    Bare(d, SO_OBJ_SUBPATHDONE);
    pts.clear();
  };
  for (uint32_t i = 0; i < total; ++i) {
    pts.push_back(e.Point());
    const uint16_t flag = e.Word();
    if (flag == 2 || flag == 3) flush();
  }
  flush();
  Bare(d, SO_OBJ_GROUPDONE);
  Object(d, SO_OBJ_GROUPPAINT, uint16_t{3});
}

// Cells of a parallelogram: P the first corner, R the far corner of the
// first row, Q the corner opposite P; corner (i, j) of the grid is
// P + i (R - P) / nx + j (Q - R) / ny.
void CellArray(Doc& d, Element& e) {
  EdgePen(d);
  const SoPoint p = e.Point();
  const SoPoint q = e.Point();
  const SoPoint r = e.Point();
  const int32_t nx = e.SWord();
  const int32_t ny = e.SWord();
  e.Word();
  if (nx <= 0 || ny <= 0) return;
  auto corner = [&](int32_t i, int32_t j) {
    const int64_t x = p.x + int64_t{i} * (r.x - p.x) / nx + int64_t{j} * (q.x - r.x) / ny;
    const int64_t y = p.y + int64_t{i} * (r.y - p.y) / nx + int64_t{j} * (q.y - r.y) / ny;
    return SoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  };
  const Carried& c = d.state.c;
  SoBrush& brush = d.state.dr.brush;
  for (int32_t j = 0; j < ny; ++j) {
    for (int32_t i = 0; i < nx; ++i) {
      if (e.PartLeft() < ColourBytes(c.desc)) return;
      brush.color = ReadColour(e, d.state.c);
      SendBrush(d, brush);
      const SoPoint cell[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
      Poly(d, SO_POLY_GON, cell, 4);
    }
  }
}

SoRect Around(SoPoint c, int16_t r) {
  return SoRect{static_cast<int16_t>(c.x - r), static_cast<int16_t>(c.y + r), static_cast<int16_t>(c.x + r),
                static_cast<int16_t>(c.y - r)};
}

SoPoint Plus(SoPoint a, SoPoint b) {
  return SoPoint{static_cast<int16_t>(a.x + b.x), static_cast<int16_t>(a.y + b.y)};
}

SoThreePoints Three(Element& e) {
  SoThreePoints t;
  for (SoPoint& p : t.p) p = e.Point();
  return t;
}

void ArcCentre(Doc& d, Element& e, bool close) {
  EdgePen(d);
  const SoPoint c = e.Point();
  const SoPoint from = e.Point();
  const SoPoint to = e.Point();
  const int16_t r = e.SWord();
  const SoArcObject arc{Around(c, r), Plus(c, from), Plus(c, to)};
  uint16_t code = SO_OBJ_ARC;
  if (close) code = e.Word() == 1 ? SO_OBJ_CHORD : SO_OBJ_PIE;
  Object(d, code, arc);
}

void EllipticalArc(Doc& d, Element& e, bool close) {
  EdgePen(d);
  SoFivePoints f;
  f.p[0] = e.Point();
  f.p[1] = e.Point();
  f.p[2] = e.Point();
  f.p[3] = Plus(f.p[0], e.Point());
  f.p[4] = Plus(f.p[0], e.Point());
  uint16_t code = SO_OBJ_ELLIPARC;
  if (close) code = e.Word() == 1 ? SO_OBJ_ELLIPCHORD : SO_OBJ_ELLIPPIE;
  Object(d, code, f);
}

// A graphical primitive; false for those that end with no break.
bool Primitive(Doc& d, Element& e, uint16_t id) {
  if (id != 6) CloseTextFrame(d);
  switch (id) {
    case 1: LinePen(d); PolyPoints(d, e, SO_POLY_LINE); return true;
    case 2: DisjointPolyline(d, e); return true;
    case 3: Polymarker(d, e); return true;
    case 4: Text(d, e); return true;
    case 5: RestrictedText(d, e); return true;
    case 6: AppendText(d, e); return true;
    case 7: EdgePen(d); PolyPoints(d, e, SO_POLY_GON); return true;
    case 8: PolygonSet(d, e); return true;
    case 9: CellArray(d, e); return true;
    case 11: {
      EdgePen(d);
      const SoPoint a = e.Point();
      const SoPoint b = e.Point();
      Object(d, SO_OBJ_RECTANGLE, SoRect{a.x, a.y, b.x, b.y});
      return true;
    }
    case 12: {
      EdgePen(d);
      const SoPoint c = e.Point();
      Object(d, SO_OBJ_ELLIPSE, Around(c, e.SWord()));
      return true;
    }
    case 13: LinePen(d); Object(d, SO_OBJ_ARC3POINT, Three(e)); return true;
    case 14: {
      LinePen(d);
      const SoThreePoints t = Three(e);
      Object(d, e.Word() == 1 ? SO_OBJ_CHORD3POINT : SO_OBJ_PIE3POINT, t);
      return true;
    }
    case 15: ArcCentre(d, e, false); return true;
    case 16: ArcCentre(d, e, true); return true;
    case 17: EdgePen(d); Object(d, SO_OBJ_ELLIPSECDP, Three(e)); return true;
    case 18: EllipticalArc(d, e, false); return true;
    case 19: EllipticalArc(d, e, true); return true;
    default: return false;
  }
}

// ---- attributes ----

uint16_t PenStyle(uint16_t type) {
  switch (type) {
    case 2: return SO_PEN_DASH;
    case 3: return SO_PEN_DOT;
    case 4: return SO_PEN_DASHDOT;
    case 5: return SO_PEN_DASHDOTDOT;
    default: return SO_PEN_SOLID;
  }
}

// The escapement of an up vector, in tenths of a degree.
int16_t UpAngle(int16_t ux, int16_t uy) {
  if (ux < 0) return uy == 0 ? 900 : (uy > 0 ? 450 : 1350);
  if (ux == 0) return uy > 0 ? 0 : 1800;
  return uy == 0 ? 2700 : (uy > 0 ? 3150 : 2250);
}

// The k-th name of the font list (1-based), cut to the face name's size.
bool FaceName(Doc& d, uint16_t k, char (&face)[32]) {
  CgmState& st = d.state;
  const uint32_t list = st.c.desc.fontListPos;
  if (list == 0 || k == 0) return false;
  if (st.faces.position != list) {
    st.faces.position = list;
    st.faces.names.clear();
    sf::FilterStream* s = d.fs();
    const uint32_t back = sf::FilterStreamTell(s);
    sf::FilterStreamSeek(s, static_cast<int32_t>(list), HOSTSEEK_SET);
    Element e(s, st.fileSize);
    const Header h = e.ReadHeader();
    std::vector<uint8_t> name;
    while (!h.end && h.cls == 1 && h.id == 13 && e.PartLeft() > 0 && st.faces.names.size() < kMaxFaces) {
      name.clear();
      ReadString(e, name);
      std::array<char, 32> n{};
      std::memcpy(n.data(), name.data(), std::min<size_t>(name.size(), 31));
      st.faces.names.push_back(n);
    }
    sf::FilterStreamSeek(s, static_cast<int32_t>(back), HOSTSEEK_SET);
  }
  if (k > st.faces.names.size()) return false;
  std::memcpy(face, st.faces.names[k - 1u].data(), sizeof face);
  return true;
}

void SetHatch(SoBrush& b, uint16_t index) {
  switch (index) {
    case 1: b.hatch = SO_HATCH_HORIZONTAL; break;
    case 2: b.hatch = SO_HATCH_VERTICAL; break;
    case 3: b.hatch = SO_HATCH_FDIAGONAL; break;
    case 4: b.hatch = SO_HATCH_BDIAGONAL; break;
    case 5: b.hatch = SO_HATCH_CROSS; break;
    default: b.hatch = SO_HATCH_DIAGCROSS; break;
  }
}

void ColourTable(Carried& c, Element& e) {
  const uint16_t bytes = c.desc.colourPrecision == 16 ? 6 : 3;
  uint32_t index = e.Word();
  while (index < MaxIndex(c.desc) && e.PartLeft() >= bytes) c.table[index++] = ReadRgb(e, c.desc);
  if (index <= kMaxColour) c.table[index] = {255, 255, 255};
}

void Attribute(Doc& d, Element& e, uint16_t id) {
  Carried& c = d.state.c;
  Drawing& dr = d.state.dr;
  switch (id) {
    case 2: dr.line.style = PenStyle(e.Word()); SendLinePen(d); break;
    case 3: dr.line.widthX = dr.line.widthY = e.SWord(); SendLinePen(d); break;
    case 4: dr.line.color = ReadColour(e, c); SendLinePen(d); break;
    case 6: c.markerType = e.Word(); break;
    case 7: c.markerSize = e.SWord(); break;
    case 8: c.markerColour = ReadColour(e, c); break;
    case 10:
      if (FaceName(d, e.Word(), c.font.faceName)) dr.fontDue = true;
      break;
    case 14: {
      const uint32_t colour = ReadColour(e, c);
      d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &colour);
      break;
    }
    case 15:
      c.font.height = static_cast<int16_t>(-e.SWord());
      dr.fontDue = true;
      break;
    case 16: {
      const int16_t ux = e.SWord();
      const int16_t uy = e.SWord();
      c.font.escapement = c.font.orientation = UpAngle(ux, uy);
      dr.fontDue = true;
      break;
    }
    case 17: {
      const uint16_t path = e.Word();
      c.font.escapement = path == 1 ? 1800 : path == 2 ? 900 : path == 3 ? 2700 : 0;
      dr.fontDue = true;
      break;
    }
    case 18: {
      TextAlign& a = c.align;
      a.horizontal = e.Word();
      a.vertical = e.Word();
      const uint16_t v = a.vertical == 3 || a.vertical == 4 || a.vertical == 6 ? 24 : a.vertical == 5 ? 8 : 0;
      const uint16_t h = a.horizontal == 2 ? 6 : a.horizontal == 3 ? 2 : 0;
      a.bits = static_cast<uint16_t>(v + h);
      a.paragraph = a.horizontal == 2 ? SO_ALIGN_CENTER : a.horizontal == 3 ? SO_ALIGN_RIGHT : SO_ALIGN_LEFT;
      break;
    }
    case 19: c.desc.charSetIndex = e.Word(); break;
    case 22: {
      const uint16_t style = e.Word();
      dr.brush.style = style == 1 || style == 2 ? SO_BRUSH_SOLID : style == 3 ? SO_BRUSH_HATCHED : SO_BRUSH_HOLLOW;
      SendBrush(d, dr.brush);
      break;
    }
    case 23: dr.brush.color = ReadColour(e, c); SendBrush(d, dr.brush); break;
    case 24: SetHatch(dr.brush, e.Word()); SendBrush(d, dr.brush); break;
    case 27: dr.edge.style = PenStyle(e.Word()); SendEdgePen(d); break;
    case 28: {
      int16_t w = e.SWord();
      if (c.desc.edgeWidthMode != 0) w = e.SWord();
      dr.edge.widthX = dr.edge.widthY = w;
      SendEdgePen(d);
      break;
    }
    case 29: dr.edge.color = ReadColour(e, c); SendEdgePen(d); break;
    case 30: {
      const uint16_t visible = e.Word();
      if (visible == 0) {
        if (dr.edge.style != SO_PEN_NONE) dr.savedEdgeStyle = dr.edge.style;
        dr.edge.style = SO_PEN_NONE;
      } else if (visible == 1) {
        dr.edge.style = dr.savedEdgeStyle;
      }
      SendEdgePen(d);
      break;
    }
    case 34: ColourTable(c, e); break;
    default: break;
  }
}

// ---- the read ----

enum class After { Next, Stop, Section, End };

// Ends the section with `code`; the read returns whatever the answer.
After EndWith(Doc& d, uint16_t code, uint32_t at) {
  CloseTextFrame(d);
  CgmState& st = d.state;
  if (st.current < st.pictures.size() && st.pictures[st.current].end == 0) st.pictures[st.current].end = at;
  st.herePosition = at;
  d.out.Break(code);
  return code == SO_BREAK_SECTION ? After::Section : After::End;
}

After ReadElement(Doc& d) {
  sf::FilterStream* s = d.fs();
  CgmState& st = d.state;
  Element e(s, st.fileSize);
  const Header h = e.ReadHeader();
  if (h.end) return EndWith(d, SO_BREAK_EOF, h.start);
  if (h.cls == 0 && h.id == 3) {
    sf::FilterStreamSeek(s, static_cast<int32_t>(h.start), HOSTSEEK_SET);
    return EndWith(d, SO_BREAK_SECTION, h.start);
  }
  if (h.cls == 0 && h.id == 2) {
    e.Finish();
    return EndWith(d, SO_BREAK_EOF, sf::FilterStreamTell(s));
  }
  bool drew = false;
  if (h.cls == 3) {
    Descriptor& dc = st.c.desc;
    switch (h.id) {
      case 1: dc.vdcIntegerPrecision = e.Word(); break;
      case 2: for (uint16_t& w : dc.vdcRealPrecision) w = e.Word(); break;
      case 3: AuxiliaryColour(d, e); break;
      case 4: Transparency(d, e, false); break;
      case 6: dc.clipIndicator = e.Word(); break;
      default: break;
    }
  } else if (h.cls == 4) {
    drew = Primitive(d, e, h.id);
  } else if (h.cls == 5) {
    Attribute(d, e, h.id);
  }
  e.Finish();
  if (e.End() && !drew) return EndWith(d, SO_BREAK_EOF, sf::FilterStreamTell(s));
  if (!drew) return After::Next;
  st.herePosition = sf::FilterStreamTell(s);
  return d.out.Break(SO_BREAK_VECTORRECORD) ? After::Stop : After::Next;
}

int16_t Read(Doc& d) {
  CgmState& st = d.state;
  st.consistent = true;
  st.pendingBegin = false;
  // The pen in effect at the place again (at a picture's start the edge
  // pen): the host's pen does not depend on where it stopped the read.
  if (d.save.edgeCurrent != 0) {
    SendEdgePen(d);
  } else {
    SendLinePen(d);
  }
  st.dr.fontDue = true;
  for (;;) {
    if (ReadElement(d) != After::Next) return 0;
  }
}

// ---- sections and returns ----

Picture* PictureAt(CgmState& st, uint32_t begin) {
  for (Picture& p : st.pictures)
    if (p.begin == begin) return &p;
  return nullptr;
}

int16_t Section(Doc& d) {
  CgmState& st = d.state;
  sf::FilterStream* s = d.fs();
  const uint32_t begin = st.pendingBegin ? st.beginAt : sf::FilterStreamTell(s);
  st.pendingBegin = false;
  sf::FilterStreamSeek(s, static_cast<int32_t>(begin), HOSTSEEK_SET);
  Picture* pic = PictureAt(st, begin);
  if (pic != nullptr) {
    st.c = pic->carried;
  } else {
    // The metafile's start: its descriptor is read again, over the defaults.
    if (begin == 0) OpenDefaults(st);
  }
  if (pic == nullptr && st.pictures.size() < kMaxPictures) {
    st.pictures.push_back(Picture{begin, 0, 0, st.c});
    pic = &st.pictures.back();
  }
  st.current = pic != nullptr ? static_cast<size_t>(pic - st.pictures.data()) : SIZE_MAX;
  Drawing& dr = st.dr;
  dr = Drawing{};
  dr.line.style = dr.edge.style = SO_PEN_SOLID;
  dr.brush = SoBrush{SO_BRUSH_HOLLOW, 0, 0};
  PreScan(d);
  d.out.SetSectionType(SO_SECTION_VECTOR);
  st.c.header.left = st.c.group.bounds.left;
  st.c.header.top = st.c.group.bounds.top;
  st.c.header.right = st.c.group.bounds.right;
  st.c.header.bottom = st.c.group.bounds.bottom;
  d.out.DefineVector(st.c.header);
  const uint32_t bodyStart = sf::FilterStreamTell(s);
  if (pic != nullptr) pic->bodyStart = bodyStart;
  d.save = CgmSave{bodyStart, 0, 1, 0};
  st.body = BodyStart{d.save, st.c, st.dr};
  st.herePosition = bodyStart;
  st.consistent = true;
  return 1;
}

bool ToBodyStart(Doc& d) {
  CgmState& st = d.state;
  d.save = st.body.save;
  st.c = st.body.carried;
  st.dr = st.body.drawing;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET) == 0;
}

// A place in the body of the picture announced last, after its start.
bool InBody(const CgmState& st, uint32_t position) {
  if (st.current >= st.pictures.size()) return false;
  const Picture& p = st.pictures[st.current];
  return position > p.bodyStart && (p.end == 0 || position <= p.end);
}

// From the picture's start (where its pre-scan begins) to its body's.
bool BeforeBody(const CgmState& st, uint32_t position) {
  if (st.current >= st.pictures.size()) return false;
  const Picture& p = st.pictures[st.current];
  return position >= p.begin && position <= p.bodyStart;
}

// Breaks are at increasing positions within a picture: the position alone
// finds the place (which pen is current there is the place's own).
int16_t ReturnTo(Doc& d) {
  CgmState& st = d.state;
  const CgmSave place = d.save;
  sf::FilterStream* s = d.fs();
  if (InBody(st, place.position) && !(st.consistent && st.herePosition == place.position)) {
    if (ToBodyStart(d)) {
      auto read = [&d]() -> int16_t { return Read(d); };
      auto atPlace = [&d, &place]() { return sf::FilterStreamTell(d.fs()) == place.position; };
      const sf::ReplayEnd end =
          sf::RunSilently(d.out, sf::CallRef<int16_t>(read), sf::CallRef<bool>(atPlace), sf::ReplayLimits{});
      st.consistent = end == sf::ReplayEnd::Reached;
    }
    st.herePosition = place.position;
  } else if (BeforeBody(st, place.position)) {
    // The picture's start (or its body's): a read goes on from the body.
    ToBodyStart(d);
    st.consistent = true;
    st.beginAt = place.position;
    st.pendingBegin = true;
    return 0;
  }
  d.save = place;
  st.beginAt = place.position;
  st.pendingBegin = true;
  return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
}

}  // namespace

struct Traits {
  static constexpr uint16_t kSaveDataSize = sizeof(CgmSave);
  static constexpr uint16_t kPrivateDataSize = 3430;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileCgm, FILECLASS_VECTOR, "Computer Graphics Metafile", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:32:27";
  using SaveData = CgmSave;
  using SectionData = sf::NoSectionData;
  using State = CgmState;
  using Doc = cgm::Doc;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kFileCgm) return SF_OPEN_BADID;
    sf::FillOpenInfo<Traits>(info, fileId, CHARSET_ANSI);
    CgmState& st = d.state;
    OpenDefaults(st);
    sf::FilterStream* s = d.fs();
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    d.save = CgmSave{0, 0, 0, 0};
    return 0;
  }

  static int16_t Section(Doc& d) { return cgm::Section(d); }
  static int16_t Read(Doc& d) { return cgm::Read(d); }
  static int16_t Seek(Doc& d) { return ReturnTo(d); }
};

}  // namespace cgm

SF_DEFINE_FILTER(cgm::Traits)
