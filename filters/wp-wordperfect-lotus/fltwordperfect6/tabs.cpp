// Tab sets, the tab-stop list sent to the host, and the next and previous
// stop from a position.
#include <algorithm>

#include "internal.hpp"

namespace wp6 {

namespace {

constexpr uint16_t kMaxStops = 40;
constexpr int32_t kDefaultStep = 720;

constexpr uint16_t TabType(uint8_t t) {
  switch (t & 3) {
    case 1: return SO_TAB_CENTER;
    case 2: return SO_TAB_RIGHT;
    case 3: return SO_TAB_DECIMAL;
    default: return SO_TAB_LEFT;
  }
}

}  // namespace

// 18 stops from 0 to 12240 twips, 720 apart. SendTabStops later leaves out a stop that ends up at
// 0.
void DefaultTabs(TabTable& t) {
  t.count = 18;
  t.relative = true;
  t.offset = 1440;
  for (uint16_t i = 0; i < t.count; ++i) {
    t.stops[i] = SoTabStop{SO_TAB_LEFT, ' ', ' ', i * kDefaultStep};
  }
}

void ReadTabSet(TabTable& t, const uint8_t* data, uint32_t size, uint16_t decimalChar,
                uint16_t leaderChar) {
  // Reads past the data give 0, so a short tab set becomes an empty or shorter list.
  auto byte = [&](uint32_t at) -> uint8_t { return at < size ? data[at] : 0; };
  auto word = [&](uint32_t at) -> uint16_t {
    return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8));
  };
  t.count = 0;
  const uint8_t r = byte(0);
  t.relative = r != 0;
  // With r = 0 the offset is 0 and the positions stay as stored; otherwise it is taken off each
  // stop below.
  t.offset = r * Twips(word(1));
  const uint8_t n = byte(3);
  for (uint32_t e = 0; e < n && 4 + 3 * e + 3 <= size; ++e) {
    const uint32_t at = 4 + 3 * e;
    const uint8_t type = byte(at);
    const int32_t p = Twips(word(at + 1));
    if ((type & 0x80) == 0) {
      if (t.count >= kMaxStops) continue;
      SoTabStop stop{};
      stop.type = TabType(type);
      stop.position = p - t.offset;
      stop.leaderChar = (type & 0x10) != 0 ? leaderChar : uint16_t{' '};
      stop.alignChar = stop.type == SO_TAB_DECIMAL ? decimalChar : uint16_t{' '};
      t.stops[t.count++] = stop;
    } else {
      if (t.count == 0) continue;  // nothing to repeat yet
      // The low seven bits are the number of copies, each p further on than the stop before it: a
      // stop at 720 with 5 copies 720 apart gives stops up to 4320.
      for (uint8_t k = type & 0x7F; k > 0 && t.count < kMaxStops; --k) {
        SoTabStop copy = t.stops[t.count - 1];
        copy.position += p;
        t.stops[t.count++] = copy;
      }
    }
  }
  // NextTabStop goes on in steps of 720 after the last stop, so left stops at that distance at the
  // end of the list add nothing. The first stop stays in any case.
  while (t.count > 1 && t.stops[t.count - 1].type == SO_TAB_LEFT &&
         t.stops[t.count - 1].position - t.stops[t.count - 2].position == kDefaultStep) {
    --t.count;
  }
}

void SendTabStops(Doc& d) {
  const TabTable& t = d.state.tabs;
  Fields& f = d.save.f;
  f.decimalStop = 0;
  // Inside a table only the stops inside the cell, from its left edge.
  const bool table = f.tableOpen != 0;
  int32_t cellLeft = 0, cellWidth = 0;
  if (table) {
    const uint8_t cell = std::min<uint8_t>(f.tabCell, kMaxColumns - 1);
    // Left edge of the cell, from the widths of the columns before it; absolute stops are made
    // relative to it.
    cellLeft = f.leftMargin + f.indentBase;
    for (uint8_t k = 0; k < cell; ++k) cellLeft += d.save.columns[k].width;
    cellWidth = d.save.columns[cell].width;
  }
  d.out.BeginTabStops();
  for (uint16_t i = 0; i < t.count; ++i) {
    SoTabStop stop = t.stops[i];
    if (table) {
      stop.position = t.relative ? stop.position + f.leftIndent : stop.position - cellLeft;
      if (stop.position < 0 || stop.position >= cellWidth) continue;
    } else {
      stop.position = t.relative ? stop.position + f.indentBase + f.leftIndent
                                 : stop.position - f.leftMargin;
    }
    if (stop.position == 0) continue;
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

void SendDecimalStop(const Doc& d, int32_t position) {
  d.out.BeginTabStops();
  d.out.DefineTabStop(SoTabStop{SO_TAB_DECIMAL, '.', ' ', position});
  d.out.EndTabStops();
}

// First stop strictly beyond x, which relies on the list being in ascending order. After the last
// stop it goes 720 on from x, so 4000 gives 4720.
int32_t NextTabStop(const TabTable& t, int32_t x) {
  const int32_t base = t.relative ? 0 : 1440;
  for (uint16_t i = 0; i < t.count; ++i) {
    if (t.stops[i].position - base > x) return t.stops[i].position - base;
  }
  return x + kDefaultStep;
}

// Last stop before x; a stop exactly at x does not count. Before the first stop the answer is 0,
// and with an empty list it is 720 back, but not below 0.
int32_t PreviousTabStop(const TabTable& t, int32_t x) {
  const int32_t base = t.relative ? 0 : 1440;
  uint16_t first = t.count;
  for (uint16_t i = 0; i < t.count; ++i) {
    if (t.stops[i].position - base >= x) {
      first = i;
      break;
    }
  }
  if (first > 0) return t.stops[first - 1].position - base;
  if (t.count > 0 || x <= kDefaultStep) return 0;
  return x - kDefaultStep;
}

}  // namespace wp6
