// Things placed on the page: picture boxes (SOEMBEDGRAPHIC), horizontal
// rules (SODRAWRULE) and advances of the print position (SOMOVEPOSITION).
//
// A box reads its content packet and the picture data through the
// FilterStream and a linked picture's name straight from the HostFile;
// every such side read ends with the HostFile back at the document
// position (the work buffer seeks at every refill anyway).
#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace wp6 {

namespace {

constexpr uint16_t kEmbeddedFileId = 1527;

// 16.16 values stored as fraction and integer part.
uint16_t Percent(uint16_t fraction, uint16_t integer) {
  // The fraction part is worth fraction * 100 / 65536, reduced to * 25 >> 14. Fraction 0x8000 with
  // integer 1 gives 100 + 50 = 150 percent.
  return static_cast<uint16_t>(integer * 100u + ((fraction * 25u) >> 14));
}
uint16_t Inches(uint16_t fraction, uint16_t integer) {
  // Same reduction for 1200 units to the inch: fraction 0x4000 with integer 1 gives 1200 + 300 =
  // 1500. A negative value relies on the 16-bit wrap: integer 0xFFFF with fraction 0x8000 gives
  // -1200 + 600, which Offsets recovers as -600 by its cast to int16_t.
  return static_cast<uint16_t>(integer * 1200u + ((fraction * 75u) >> 12));
}

struct Box {
  uint16_t shownWidth = 2880, shownHeight = 2880;  // 0: not given
  uint8_t flags = 0;
  uint16_t width = 2880, height = 2880;  // the content, WordPerfect units
  uint16_t scaleX = 100, scaleY = 100;
  int16_t offsetX = 0, offsetY = 0;
  uint16_t borderSet = 0;
  // Packet numbers, not positions in the line style table. The side order is also the bit order of
  // the side masks in BorderFlags and ReadBorderSet.
  uint16_t lines[4] = {};  // left, right, top, bottom
  uint8_t colourGiven = 0;
  uint8_t colour[3] = {};
};

// The content packet: at most its size, never past the end of the file.
struct PacketIn {
  StreamIn in;
  uint32_t left;
  bool Out() const { return in.ended; }
  uint8_t Byte() {
    // Running out of packet raises the same flag as running out of file, so one test of Out()
    // covers both.
    if (left == 0) {
      in.ended = true;
      return 0;
    }
    --left;
    return in.Byte();
  }
  uint16_t Word() {
    // Low byte in a statement of its own: within one | expression the order of the two reads would
    // be unspecified.
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  void Skip(uint32_t n) {
    const uint32_t step = std::min(n, left);
    left -= step;
    // A skip longer than the packet uses up what is left and marks the end, without moving the
    // stream. A skip of exactly the remaining bytes is still good.
    if (step < n) in.ended = true;
    if (step > 0 && !in.ended) {
      const uint32_t at = sf::FilterStreamTell(in.fs) + step;
      in.Seek(at);
    }
  }
};

// The function's own data: reads outside it are absent.
struct DataIn {
  const Group& g;
  uint32_t at;
  bool ended = false;
  bool Out() const { return ended; }
  uint8_t Byte() {
    if (!g.Has(at, 1)) {
      ended = true;
      return 0;
    }
    return g.Byte(at++);
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  void Skip(uint32_t n) {
    // The flag is sticky: once a read or skip has missed, later Out() tests fail as well, so
    // Scales, Offsets and BorderFlags store nothing more from this reader.
    if (!g.Has(at, n)) ended = true;
    at += n;
  }
};

// Border flags G: line styles from the box function's prefix list, then
// optional blocks and the colour.
template <class Reader>
void BorderFlags(const State& s, const Group& box, Box& b, uint16_t flags, Reader& in) {
  if ((flags & 0x8000) != 0) {
    in.Skip(1);
    const uint8_t sides = in.Byte();
    if (in.Out()) return;
    // The search position carries over from side to side, so each marked side takes the next type
    // 0x42 packet of the box's list. With sides 0x05 and line styles 7 and 9 in the list, left
    // gets 7 and top gets 9. When the list runs out, the remaining sides keep what they had.
    uint16_t search = 0;
    for (int side = 0; side < 4; ++side) {
      if ((sides & (1 << side)) == 0) continue;
      for (; search < box.packets; ++search) {
        const uint16_t number = box.PacketNumber(search);
        const IndexEntry* e = Packet(s, number);
        if (e != nullptr && e->type == 0x42) {
          b.lines[side] = number;
          ++search;
          break;
        }
      }
    }
  }
  // The optional blocks lie in the order of their bits, highest first. Each one present has to be
  // stepped over for the colour to be read from the right place.
  if ((flags & 0x4000) != 0) in.Skip(2);
  if ((flags & 0x2000) != 0) in.Skip(2);
  if ((flags & 0x1000) != 0) in.Skip(8);
  if ((flags & 0x0800) != 0) in.Skip(8);
  if ((flags & 0x0400) != 0) in.Skip(7);
  if ((flags & 0x0200) != 0) {
    const uint8_t red = in.Byte(), green = in.Byte(), blue = in.Byte();
    // The colour is taken whole or not at all, so a truncated block leaves an earlier colour
    // standing.
    if (in.Out()) return;
    b.colourGiven = 1;
    b.colour[0] = red;
    b.colour[1] = green;
    b.colour[2] = blue;
  }
}

// A picture's scales and offsets (content kind 3).
template <class Reader>
void Scales(Box& b, Reader& in) {
  // Separate declarators are evaluated left to right, which gives the stored order: fraction
  // before integer, x before y.
  const uint16_t sxf = in.Word(), sxi = in.Word(), syf = in.Word(), syi = in.Word();
  if (in.Out()) return;
  b.scaleX = Percent(sxf, sxi);
  b.scaleY = Percent(syf, syi);
}

template <class Reader>
void Offsets(Box& b, Reader& in) {
  const uint16_t oxf = in.Word(), oxi = in.Word(), oyf = in.Word(), oyi = in.Word();
  if (in.Out()) return;
  b.offsetX = static_cast<int16_t>(Inches(oxf, oxi));
  b.offsetY = static_cast<int16_t>(Inches(oyf, oyi));
}

void BoxContent(Doc& d, const Group& box, const IndexEntry& packet, Box& b) {
  State& s = d.state;
  Fields& f = d.save.f;
  // Past this test the subtraction in the next statement cannot wrap. Returning here leaves the
  // box with its defaults.
  if (packet.offset >= s.fileSize) return;
  PacketIn in{StreamIn{d.fs()}, std::min(packet.size, s.fileSize - packet.offset)};
  in.in.Seek(packet.offset);
  // Counts down the declared packet size as blocks go by, apart from the reader's own limit. It
  // only decides whether the optional blocks near the end are present, and is signed and wide so
  // that oversized block lengths make it negative instead of wrapping.
  auto size = static_cast<int64_t>(packet.size);
  const uint16_t n = in.Word();
  size -= 2 * (static_cast<int64_t>(n) + 1);
  for (uint16_t i = 0; i < n && !in.Out(); ++i) {
    const uint16_t number = in.Word();
    const IndexEntry* e = Packet(s, number);
    // The first border set in the packet's list counts, and only if PictureBox found none in the
    // box function's own list.
    if (b.borderSet == 0 && e != nullptr && e->type == 0x44) b.borderSet = number;
  }
  in.Word();
  const uint16_t skipped = in.Word();
  in.Skip(skipped);
  size -= skipped + 4;
  const uint16_t l = in.Word();
  in.Skip(l);
  size -= l + 2;
  const uint16_t t = in.Word();
  size -= t + 2;
  if (in.Out() || t < 15) return;
  in.Skip(10);
  // Width, then height, each a flag byte and a word. Flag bit 0 turns the word into 0, which
  // PictureBox later replaces by a derived size.
  for (uint16_t* shown : {&b.shownWidth, &b.shownHeight}) {
    const uint8_t flag = in.Byte();
    const uint16_t w = in.Word();
    if (in.Out()) return;
    *shown = (flag & 1) != 0 ? 0 : w;
  }
  const uint16_t a = in.Word();
  size -= a + 2;
  if (in.Out() || a < 2) return;
  in.Byte();
  const uint8_t kind = in.Byte();
  const uint8_t flags = in.Byte();
  if (in.Out()) return;
  // Kept in the saved fields because BoxOptions may replace it, and tests it before reading
  // picture scales.
  f.contentKind = kind;
  b.flags = flags;
  const uint16_t q = in.Word();
  size -= q + 2;
  if (kind != 3) {
    in.Skip(q);
  } else if (q != 0) {
    in.Byte();
    const uint16_t w = in.Word(), h = in.Word();
    in.Byte();
    if (in.Out()) return;
    b.width = w;
    b.height = h;
    Scales(b, in);
    Offsets(b, in);
  }
  // What remains of the declared size tells whether another block follows: first one that is
  // skipped by its length, then the one with the border flags.
  if (size > 0 && !in.Out()) {
    const uint16_t skip = in.Word();
    in.Skip(skip);
    size -= skip + 2;
  }
  if (size > 0 && !in.Out()) {
    in.Word();
    in.Byte();
    in.Word();
    const uint16_t border = in.Word();
    if (!in.Out()) BorderFlags(s, box, b, border, in);
  }
}

// The box function's own options; what they give replaces the packet's.
void BoxOptions(Doc& d, const Group& g, Box& b) {
  Fields& f = d.save.f;
  if (g.Word(16) == 0) return;
  const uint16_t options = g.Word(18);
  uint32_t at = 20;
  // An option block is a length word and that many bytes, so a block at 20 with length 6 puts the
  // next one at 28. Blocks follow in the order of their bits, and each one present must be passed
  // to find those after it.
  if ((options & 0x8000) != 0) at += 2u + g.Word(at);
  if ((options & 0x4000) != 0) {
    const uint32_t start = at;
    const uint16_t bits = g.Word(at + 2);
    uint32_t p = at + 4;
    if ((bits & 0x8000) != 0) p += 2;
    if ((bits & 0x4000) != 0) p += 2;
    if ((bits & 0x2000) != 0) p += 5;
    if ((bits & 0x1000) != 0) p += 3;
    // Width and height take three bytes each. The position moves on even if the bytes are absent,
    // so height is not read from the place of width.
    for (uint16_t bit : {uint16_t{0x0800}, uint16_t{0x0400}}) {
      if ((bits & bit) == 0) continue;
      if (g.Has(p, 3)) {
        uint16_t& shown = bit == 0x0800 ? b.shownWidth : b.shownHeight;
        shown = (g.Byte(p) & 1) != 0 ? 0 : g.Word(p + 1);
      }
      p += 3;
    }
    // The next block is found from the stored length, not from p, so fields of this block that
    // were not read are passed over too.
    at = start + 2u + g.Word(start);
  }
  if ((options & 0x2000) != 0) {
    const uint32_t start = at;
    const uint16_t bits = g.Word(at + 2);
    uint32_t p = at + 4;
    if ((bits & 0x8000) != 0) p += 2;
    if ((bits & 0x4000) != 0) {
      // Has to come before the block below, whose layout is read only for content kind 3.
      if (g.Has(p, 1)) f.contentKind = g.Byte(p);
      p += 1;
    }
    if ((bits & 0x2000) != 0) {
      const uint32_t sub = p;
      if (f.contentKind == 3) {
        const uint16_t k = g.Word(p + 2);
        DataIn in{g, p + 4};
        if ((k & 0x8000) != 0) in.Skip(2);
        if ((k & 0x4000) != 0) {
          const uint16_t w = in.Word(), h = in.Word();
          if (!in.Out()) {
            b.width = w;
            b.height = h;
          }
        }
        if ((k & 0x2000) != 0) in.Skip(2);
        if ((k & 0x1000) != 0) Scales(b, in);
        if ((k & 0x0800) != 0) Offsets(b, in);
      }
      p = sub + 2u + g.Word(sub);
    }
    if ((bits & 0x1000) != 0) {
      if (g.Has(p, 2)) b.flags = g.Byte(p + 1);
      p += 2;
    }
    // Whichever is further, the stored end or the fields walked through. With start 40, length 4
    // and bits 0x5000, the stored end is 46 but p has reached 47, so reading goes on at 47.
    at = std::max<uint32_t>(start + 2u + g.Word(start), p);
  }
  if ((options & 0x1000) != 0) at += 2u + g.Word(at);
  if ((options & 0x0800) != 0) {
    const uint16_t x = g.Word(at + 2);
    at += 4;
    if ((x & 0x8000) != 0) at += 2;
    // Without this bit there are no border flags, and nothing follows that is used.
    if ((x & 0x4000) == 0) return;
    const uint16_t y = g.Word(at + 2);
    if (!g.Has(at, 4)) return;
    DataIn in{g, at + 4};
    BorderFlags(d.state, g, b, y, in);
  }
}

// The display dimension missing, from the first picture record of type 1
// (its bounding box). 0, or -1 when the data is not of that kind.
int16_t PictureExtent(Doc& d, uint32_t start, uint16_t& shownWidth, uint16_t& shownHeight) {
  const uint32_t end = d.state.fileSize;
  StreamIn in{d.fs()};
  in.Seek(start);
  if (in.Word() != 0x57FF) return -1;
  in.Word();
  const uint32_t o = in.Dword();
  // The offset must fit between the picture's start and the end of the file. The inner min makes
  // the room 0 when the start itself lies past the end.
  if (in.ended || o > end - std::min(end, start)) return -1;
  uint64_t at = static_cast<uint64_t>(start) + o;
  // Only the first ten records are looked at; a bounding box further on counts as not found.
  for (int record = 0; record < 10; ++record) {
    if (at >= end) return -1;
    in.Seek(static_cast<uint32_t>(at));
    in.Byte();
    const uint8_t type = in.Byte();
    if (in.ended || type == 0xFF) return -1;
    if (in.Byte() == 0xFF && (in.Word() & 0x8000) != 0) in.Word();
    // One byte, or 0xFF and a word, or, if that word has its top bit set, 31 bits in two words.
    // FF, 0x8001, 0x0010 gives 0x10010, that is 65552.
    uint32_t length = in.Byte();
    if (length == 0xFF) {
      length = in.Word();
      if ((length & 0x8000) != 0) length = ((length & 0x7FFF) << 16) + in.Word();
    }
    if (in.ended) return -1;
    if (type == 1) {
      in.Word();
      in.Word();
      const uint8_t precision = in.Byte();
      uint16_t v[4];
      for (uint16_t& c : v) {
        // With a nonzero precision a coordinate takes two words, and only the second is kept.
        if (precision != 0) in.Word();
        c = in.Word();
      }
      if (in.ended) return -1;
      // Subtracting modulo 65536 also suits negative coordinates: from 0xFFFF (-1) to 10 the
      // extent is 11.
      const auto dx = static_cast<uint16_t>(v[2] - v[0]);
      const auto dy = static_cast<uint16_t>(v[3] - v[1]);
      if (shownWidth == 0) {
        // Keeps the proportions of the bounding box: height 1200 with dx 400 and dy 300 gives
        // width 1600. The product of two 16-bit values fits 32 bits. A zero divisor gives 0, and
        // PictureBox then falls back on the content size.
        shownWidth = static_cast<uint16_t>(dy == 0 ? 0 : static_cast<uint32_t>(shownHeight) * dx / dy);
      } else {
        shownHeight = static_cast<uint16_t>(dx == 0 ? 0 : static_cast<uint32_t>(shownWidth) * dy / dx);
      }
      return 0;
    }
    at = in.ended ? end : sf::FilterStreamTell(in.fs) + static_cast<uint64_t>(length);
  }
  return -1;
}

void BackToDocument(Doc& d) {
  sf::HostFileSeek(d.fs()->hostFile, d.save.f.position, HOSTSEEK_SET);
}

int32_t Half(int32_t v) { return v >> 1; }  // rounded down

// From 1200 to 1440 units an inch, so 2880 becomes 3456. Multiplying first keeps the precision;
// the division truncates towards zero.
int32_t Tw(int32_t v) { return v * 6 / 5; }

}  // namespace

void Move(Doc& d, const Group& g) {
  const Fields& f = d.save.f;
  const int32_t v = Twips(g.Word(1));
  SoPosition p{};
  if (g.sub == 0x04) {
    p.mode = (g.Byte(0) & 1) != 0 ? SO_MOVE_HORIZONTAL : SO_MOVE_RELATIVE;
    p.x = v;
    p.y = 0;
  } else {
    p.x = 0;
    if ((g.Byte(0) & 1) != 0) {
      p.mode = SO_MOVE_VERTICAL;
      // The stored position includes the top margin while the output counts from below it. With a
      // margin of 1440, 2160 becomes 720, and anything inside the margin becomes 0.
      p.y = v > f.topMargin ? v - f.topMargin : 0;
    } else {
      p.mode = SO_MOVE_RELATIVE;
      p.y = v;
    }
  }
  d.out.MovePosition(p);
}

void Rule(Doc& d, const Group& g) {
  const Fields& f = d.save.f;
  const uint16_t u = g.Word(14);
  if (u < 16) return;
  const uint8_t gf = g.Byte(16), h = g.Byte(17), k = g.Byte(21);
  int32_t x = Twips(g.Word(18));
  const int32_t v = Twips(g.Word(22));
  int32_t thickness = Twips(g.Word(24));
  const int32_t length = Twips(g.Word(26));
  uint8_t colour[3] = {0, 0, 0};
  uint8_t shade = 100;
  if (g.packets > 0) {
    // The offsets used here are those of the records ReadLineStyle builds: width at 2, colour at
    // 4.
    if (const uint8_t* style = LineStyle(d.state, g.PacketNumber(0))) {
      std::memcpy(colour, style + 4, 3);
      if ((gf & 2) != 0) thickness = Le16(style + 2);
    }
  }
  const uint32_t own = u + 18u;
  if (g.Word(16) >= 5 && g.Has(own, 5) && (g.Byte(own) & 1) != 0) {
    for (uint32_t i = 0; i < 3; ++i) colour[i] = g.Byte(own + 1 + i);
    shade = g.Byte(own + 4);
  }
  // Unless bit 0 is set, x includes the left margin, which is taken off. A rule starting left of
  // the margin keeps its x unchanged.
  if ((h & 1) == 0 && x >= f.leftMargin) x -= f.leftMargin;
  SoPosition p{};
  p.mode = SO_RULE_PLACED;
  p.x = x;
  p.y = (k & 1) != 0 ? 0 : (v >= f.topMargin ? v - f.topMargin : 0);
  if ((k & 2) != 0) {
    p.mode = SO_RULE_ONLINE;
    p.y = 0;
  }
  const bool across = (gf & 1) != 0;
  // The shade goes from percent to a 0 to 255 scale, so 50 becomes 127. A rule running across
  // swaps the two extents.
  d.out.DrawRule(p, Colour(colour), static_cast<uint16_t>(shade * 255u / 100u), across ? thickness : length,
                 across ? length : thickness);
}

void PictureBox(Doc& d, const Group& g) {
  State& s = d.state;
  uint16_t reference = 0, content = 0;
  Box b;
  // For each of the three types the last packet in the list wins. Number 0 means none was found,
  // as Packet returns null for it.
  for (uint16_t k = 0; k < g.packets; ++k) {
    const uint16_t number = g.PacketNumber(k);
    const IndexEntry* e = Packet(s, number);
    if (e == nullptr) continue;
    if (e->type == 0x40) reference = number;
    if (e->type == 0x41) content = number;
    if (e->type == 0x44) b.borderSet = number;
  }
  if (const IndexEntry* packet = Packet(s, content)) {
    BoxContent(d, g, *packet, b);
    BackToDocument(d);
  }
  const IndexEntry* ref = Packet(s, reference);
  if (ref == nullptr || g.packets < 2) return;
  // The sources are applied in rising priority: content packet, border set, then the function's
  // own options. Changing this order changes which border and size win.
  if (const uint8_t* set = BorderSet(s, b.borderSet)) {
    for (int side = 0; side < 4; ++side) {
      const uint16_t line = Le16(set + 2 * side);
      // A 0 passes this test too, so a side missing from the set replaces a line the content
      // packet gave.
      if (line < s.index.count) b.lines[side] = line;
    }
    if (set[8] != 0) {
      b.colourGiven = 1;
      std::memcpy(b.colour, set + 9, 3);
    }
  }
  BoxOptions(d, g, b);

  // ReadPictureEntry has put the number of the data packet into a. A reference without a list of
  // its own points at itself, which is how type 0x40 turns up here, holding a file name.
  const IndexEntry* picture = Packet(s, ref->a);
  if (picture == nullptr || (picture->type != 0x40 && picture->type != 0x6F)) return;
  const bool embedded = picture->type == 0x6F;
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.objectKind = 0;
  r.fileId = embedded ? kEmbeddedFileId : 0;
  if (embedded) {
    r.first.kind = SO_GRAPHLOC_DOCUMENT;
    r.first.offset = static_cast<int32_t>(picture->offset);
    r.first.length = static_cast<int32_t>(picture->size);
  } else {
    r.first.kind = SO_GRAPHLOC_FILE;
    uint8_t raw[128] = {};
    const uint32_t got = ReadAt(d, picture->offset, raw, std::min<uint32_t>(picture->size, sizeof raw));
    // Limited by the packet, by the bytes really read and by 60, which leaves room in name for the
    // terminating 0.
    const uint32_t chars = std::min<uint32_t>({picture->size / 2, 60, got / 2});
    char name[61] = {};
    uint32_t n = 0;
    for (; n < chars && raw[2 * n] != 0; ++n) name[n] = static_cast<char>(raw[2 * n]);
    std::memcpy(r.first.path, name, n + 1);
    BackToDocument(d);
  }
  const IndexEntry* second = Packet(s, ref->b);
  if (second != nullptr && second->type == 0x70) {
    r.flags = SO_GRAPHIC_FIRST | SO_GRAPHIC_SECOND;
    r.second.offset = static_cast<int32_t>(second->offset + 64u);
    r.second.length = static_cast<int32_t>(second->size - 64u);
  } else {
    r.flags = SO_GRAPHIC_FIRST;
  }
  r.second.kind = SO_GRAPHLOC_DOCUMENT;

  if (b.shownWidth == 0 && b.shownHeight == 0) {
    b.shownWidth = b.width;
    // One dimension is missing. The result of PictureExtent needs no check, because the two tests
    // below fill in whatever is still 0.
    b.shownHeight = b.height;
  } else if ((b.shownWidth == 0 || b.shownHeight == 0) && embedded && picture->offset != 0) {
    PictureExtent(d, picture->offset, b.shownWidth, b.shownHeight);
    BackToDocument(d);
  }
  if (b.shownWidth == 0) b.shownWidth = b.width;
  if (b.shownHeight == 0) b.shownHeight = b.height;

  const auto w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
  const auto scaledW = static_cast<int32_t>(static_cast<uint32_t>(b.scaleX) * b.width / 100u);
  const auto scaledH = static_cast<int32_t>(static_cast<uint32_t>(b.scaleY) * b.height / 100u);
  const auto a = static_cast<int16_t>(static_cast<uint16_t>(b.scaleX * static_cast<int32_t>(b.offsetX) / 100));
  const auto c = static_cast<int16_t>(static_cast<uint16_t>(b.scaleY * static_cast<int32_t>(b.offsetY) / 100));
  // The scaled offset acts as a share of the content size, 1200 being the whole of it. For width
  // 2400, scale 150 and offset 120, a is 180 and xo is 360. Even the extreme 16-bit values keep
  // this product within 32 bits.
  const int32_t xo = a * w / 1200;
  const int32_t yo = c * h / 1200;
  const int32_t halfW = Half(scaledW - w), halfH = Half(scaledH - h);
  auto crop = [](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(Tw(v)))); };
  r.height = Tw(scaledH);
  r.width = Tw(scaledW);
  // The growth by scaling is split evenly and shifted by the offset. In the example above halfW is
  // 600, so left is Tw(240) = 288 and right Tw(960) = 1152, together the 1440 the picture grew by.
  // A scale below 100 makes the crops negative. The offset's sign is opposite for the two axes.
  r.cropTop = crop(halfH + yo);
  r.cropLeft = crop(halfW - xo);
  r.cropBottom = crop(halfH - yo);
  r.cropRight = crop(halfW + xo);
  r.shownHeight = Tw(b.shownHeight);
  r.shownWidth = Tw(b.shownWidth);
  const uint8_t* colour = b.colourGiven != 0 ? b.colour : nullptr;
  r.borderLeft = LineBorder(s, b.lines[0], 0, colour);
  r.borderTop = LineBorder(s, b.lines[2], 0, colour);
  r.borderBottom = LineBorder(s, b.lines[3], 0, colour);
  r.borderRight = LineBorder(s, b.lines[1], 0, colour);
  r.placement = (b.flags & 0x10) != 0 ? 2 : 3;
  d.out.EmbedGraphic(r);
}

}  // namespace wp6
