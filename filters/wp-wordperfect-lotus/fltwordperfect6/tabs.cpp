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
  auto byte = [&](uint32_t at) -> uint8_t { return at < size ? data[at] : 0; };
  auto word = [&](uint32_t at) -> uint16_t {
    return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8));
  };
  t.count = 0;
  const uint8_t r = byte(0);
  t.relative = r != 0;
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
      for (uint8_t k = type & 0x7F; k > 0 && t.count < kMaxStops; --k) {
        SoTabStop copy = t.stops[t.count - 1];
        copy.position += p;
        t.stops[t.count++] = copy;
      }
    }
  }
  while (t.count > 1 && t.stops[t.count - 1].type == SO_TAB_LEFT &&
         t.stops[t.count - 1].position - t.stops[t.count - 2].position == kDefaultStep) {
    --t.count;
  }
}

void SendTabStops(const Doc& d) {
  const TabTable& t = d.state.tabs;
  const Fields& f = d.save.f;
  d.out.BeginTabStops();
  for (uint16_t i = 0; i < t.count; ++i) {
    SoTabStop stop = t.stops[i];
    stop.position = t.relative ? stop.position + f.indentBase + f.leftIndent
                               : stop.position - f.leftMargin;
    if (stop.position == 0) continue;
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

int32_t NextTabStop(const TabTable& t, int32_t x) {
  const int32_t base = t.relative ? 0 : 1440;
  for (uint16_t i = 0; i < t.count; ++i) {
    if (t.stops[i].position - base > x) return t.stops[i].position - base;
  }
  return x + kDefaultStep;
}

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
