// The readers over the record file, and the pen and brush parts of the
// drawing objects.
#include "freelance.hpp"

namespace freelance {

int GetC(Doc& d) { return sf::FilterStreamGetByte(d.state.fs); }

// Past the end of the data every byte reads as 0xFF.
uint16_t GetInt(Doc& d) {
  // The low byte is read in a statement of its own because the order in which operands of | are
  // evaluated is not fixed. The mask turns a negative end-of-data result into 0xFF.
  const auto low = static_cast<uint16_t>(GetC(d) & 0xFF);
  return static_cast<uint16_t>(low | ((GetC(d) & 0xFF) << 8));
}

uint32_t GetLong(Doc& d) {
  const uint32_t low = GetInt(d);
  return low | (static_cast<uint32_t>(GetInt(d)) << 16);
}

uint32_t Tell(Doc& d) { return sf::FilterStreamTell(d.state.fs); }

int16_t SeekTo(Doc& d, uint32_t position) {
  // The seek takes a signed offset, so the top bit is dropped to keep it from going negative:
  // 0x80000010 goes to 0x10.
  return sf::FilterStreamSeek(d.state.fs, static_cast<int32_t>(position & 0x7FFFFFFF), HOSTSEEK_SET);
}

int16_t SeekBy(Doc& d, int32_t offset) {
  // The sum is made in 64 bits so that a step back past the start shows as negative and stops at 0
  // instead of wrapping.
  const int64_t to = static_cast<int64_t>(Tell(d)) + offset;
  return SeekTo(d, to < 0 ? 0u : static_cast<uint32_t>(to));
}

void Skip(Doc& d, uint32_t count) {
  if (count != 0) SeekTo(d, Tell(d) + count);
}

void AddCount(Doc& d, uint32_t n) { Put32(d.save, at::kReadCount, U32(d.save, at::kReadCount) + n); }

SoPoint ReadRecordPoint(Doc& d) {
  SoPoint p{};
  if (d.state.draw.wide) {
    // Wide coordinates take four bytes each but keep only their low 16 bits, as signed: 0x0001FFFF
    // gives -1. The count still grows by the full 8 bytes.
    p.x = static_cast<int16_t>(GetLong(d) & 0xFFFF);
    p.y = static_cast<int16_t>(GetLong(d) & 0xFFFF);
    AddCount(d, 8);
  } else {
    p.x = static_cast<int16_t>(GetInt(d));
    p.y = static_cast<int16_t>(GetInt(d));
    AddCount(d, 4);
  }
  return p;
}

uint16_t ReadRecordHeader(Doc& d) {
  RecordState& r = d.state.rec;
  const uint16_t word = GetInt(d);
  // Bit 15 is the continuation flag and the rest is the type: 0x803F is type 63, continued.
  r.cont = (word & 0x8000) != 0;
  r.type = word & 0x7FFF;
  r.length = GetInt(d);
  r.dataStart = Tell(d);
  Put32(d.save, at::kReadCount, 0);
  Put16(d.save, at::kRecordLength, r.length);
  Put16(d.save, at::kRecordCont, r.cont ? 1 : 0);
  return r.type;
}

// Counted from where the data starts, so the result does not depend on how much of the record has
// been read.
uint32_t RecordEnd(const Doc& d) { return d.state.rec.dataStart + d.state.rec.length; }

void SkipRecord(Doc& d) { SeekTo(d, RecordEnd(d)); }

// ---- colours ----

uint32_t IndexColor(const Doc& d, uint32_t index) {
  // Indexes from 18 name a palette entry directly, less 18, so 19 gives 0x01000001; lower ones go
  // through the scheme map.
  if (index >= 18) return 0x01000000u | ((index - 18) & 0xFFFF);
  return 0x01000000u | d.state.schemeMap[index];
}

bool Replaying(const Doc& d) {
  return U16(d.save, at::kBlockReplay) != 0 || U16(d.save, at::kNestedReplay) != 0;
}

void SendPen(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof(SoPen), &d.state.draw.pen); }

void SendBrush(Doc& d) { d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof(SoBrush), &d.state.draw.brush); }

namespace {

constexpr uint16_t PenStyle(unsigned code) {
  switch (code) {
    case 1: case 2: case 9: return SO_PEN_DOT;
    case 3: return SO_PEN_DASHDOT;
    case 4: case 6: return SO_PEN_DASHDOTDOT;
    case 5: return SO_PEN_DASH;
    case 8: return SO_PEN_NONE;
    case 10: return SO_PEN_INSIDEFRAME;
    default: return SO_PEN_SOLID;
  }
}
static_assert(PenStyle(10) == 6 && PenStyle(8) == 5 && PenStyle(5) == 1 && PenStyle(3) == 3);

constexpr uint16_t kHatches[6] = {1, 0, 3, 4, 2, 5};  // patterns 9 to 14

}  // namespace

void ReadPen(Doc& d) {
  const auto n = static_cast<uint8_t>(GetC(d) & 0xFF);
  const auto w = static_cast<uint8_t>(GetC(d) & 0xFF);
  const auto s = static_cast<uint8_t>(GetC(d) & 0xFF);
  // n counts its own byte too: 5 means a two-byte colour, 4 a one-byte colour.
  const uint32_t color = n == 5 ? GetInt(d) : static_cast<uint32_t>(GetC(d) & 0xFF);
  AddCount(d, n);
  SoPen& pen = d.state.draw.pen;
  // A stored width of 3 gives 8, or 40 during a replay; 255 gives at most 2560, which fits 16
  // bits.
  const int16_t width = static_cast<int16_t>((Replaying(d) ? 10 : 2) * (w + 1));
  pen.style = PenStyle(s);
  pen.widthX = pen.widthY = width;
  pen.color = IndexColor(d, color);
  SendPen(d);
}

void ReadBrush(Doc& d) {
  const auto n = static_cast<uint8_t>(GetC(d) & 0xFF);
  const bool wide = n == 6;
  const uint32_t color = wide ? GetInt(d) : static_cast<uint32_t>(GetC(d) & 0xFF);
  // This field is read only to reach the pattern byte, and is as wide as the colour.
  if (wide) GetInt(d); else GetC(d);
  const auto p = static_cast<uint8_t>(GetC(d) & 0xFF);
  AddCount(d, n);
  SoBrush& brush = d.state.draw.brush;
  brush.color = IndexColor(d, color);
  brush.hatch = 0;
  if (p >= 9 && p <= 14) {
    brush.style = SO_BRUSH_HATCHED;
    // Pattern 12 takes kHatches[3], which is 4.
    brush.hatch = kHatches[p - 9];
  } else {
    brush.style = p == 15 ? SO_BRUSH_HOLLOW : SO_BRUSH_SOLID;
  }
  if (brush.style == SO_BRUSH_HATCHED) {
    const uint16_t opaque = 2;
    d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &opaque);
    const uint32_t back = brush.color;
    d.out.SetDrawAttr(SO_DRAWATTR_BKCOLOR, 4, &back);
  } else {
    // Sent for solid and hollow brushes too, so that the opaque mode of an earlier hatched brush
    // does not carry over.
    const uint16_t transparent = 1;
    d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, 2, &transparent);
  }
  SendBrush(d);
}

}  // namespace freelance
