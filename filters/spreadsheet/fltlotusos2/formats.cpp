// Lotus OS/2 worksheets: the number-format cache and the mapping of the
// file's format codes to the host's number formats.
#include <algorithm>

#include "lotusos2.hpp"

namespace lotusos2 {

namespace {

constexpr uint32_t kFormatEntrySize = 66;
constexpr uint32_t kFormatsPerRecord = 30;
// Entries follow an 11-byte head, so a full record takes 11 + 30 * 66 = 1991 bytes.
constexpr uint32_t kFirstEntry = 11;

// Reads the format entry (set, index) from the number-format records;
// false when the records before the next other record do not hold it.
bool LoadFormat(Doc& d, uint8_t set, uint8_t index, Format& f) {
  const State& s = d.state;
  if (s.firstNumberFormat == kNone) return false;
  // The caller may be in the middle of reading other records, so the file position is put back
  // before returning.
  const uint32_t kept = Tell(d);
  Seek(d, s.firstNumberFormat);
  uint32_t want = index;
  bool found = false;
  Header h;
  while (ReadHeader(d, h) && IsNumberFormat(h.type)) {
    const uint8_t* b = ReadBody(d, h, h.length);
    if (h.length < 2 || b[1] != set) continue;
    // Only records of the wanted set count down the index. Index 35 passes over the set's first
    // record and takes entry 5 of the next, at 11 + 66 * 5 = 341.
    if (want >= kFormatsPerRecord) {
      want -= kFormatsPerRecord;
      continue;
    }
    const uint32_t at = kFirstEntry + kFormatEntrySize * want;
    // The whole entry must lie within the record; this covers the fixed offsets read below, the
    // last of which is 53.
    if (at + kFormatEntrySize > h.length) break;
    const uint8_t* e = b + at;
    f.code = WordAt(e);
    f.custom = WordAt(e + 6);
    f.textAlign = e[8];
    f.valueAlign = e[9];
    f.style = e[53];
    found = true;
    break;
  }
  Seek(d, kept);
  return found;
}

}  // namespace

// The cache is kept in key order and searched in five probes from entry 15;
// a miss takes the least recently used entry to the last probe's place.
const Format* LookUpFormat(Doc& d, uint8_t set, uint8_t index) {
  auto& cache = d.state.cache;
  int probe = 15;
  int step = 8;
  int last = probe;
  for (;;) {
    last = probe;
    const Format& e = cache[static_cast<size_t>(probe)];
    // The key alone is not enough: filled is set only after a successful load, so a cleared entry
    // cannot pass for a cached format.
    if (e.filled && e.set == set && e.index == index) {
      cache[static_cast<size_t>(probe)].stamp = ++d.state.useCounter;
      return &cache[static_cast<size_t>(probe)];
    }
    if (step == 0) break;
    const bool up = e.set < set || (e.set == set && e.index < index);
    // The steps 8, 4, 2 and 1 keep the probe within entries 0 to 30. Step 0 ends the search after
    // the fifth probe, with last at the place for a new entry.
    probe += up ? step : -step;
    step /= 2;
  }
  // Each hit or load takes a new, higher stamp, so the lowest stamp marks the entry used longest
  // ago; on a tie the lower position is taken.
  int taken = 0;
  for (int i = 1; i < kCacheEntries; ++i) {
    if (cache[static_cast<size_t>(i)].stamp < cache[static_cast<size_t>(taken)].stamp) taken = i;
  }
  // The rotation brings the entry to be reused to last and shifts those between by one place,
  // keeping their order among themselves. Entries move, so a pointer returned earlier is good only
  // until the next miss.
  if (taken < last) {
    std::rotate(cache.begin() + taken, cache.begin() + taken + 1, cache.begin() + last + 1);
  } else if (taken > last) {
    std::rotate(cache.begin() + last, cache.begin() + taken, cache.begin() + taken + 1);
  }
  Format& f = cache[static_cast<size_t>(last)];
  f = Format{};
  f.set = set;
  f.index = index;
  if (!LoadFormat(d, set, index, f)) {
    // Clearing the entry makes a later request for the same key search the file again.
    f = Format{};
    return nullptr;
  }
  f.filled = true;
  f.stamp = ++d.state.useCounter;
  return &f;
}

namespace {

// Codes below the base of their range give a negative count, which becomes 0: 192 - 201 is -9.
uint16_t Decimals(int value) { return static_cast<uint16_t>(std::max(value, 0)); }

// The order goes into the cell's decimals field, which for dates and times holds the places of the
// parts, packed as in ApplyCustom.
struct DateRow {
  uint16_t display;
  uint32_t flags;
  uint16_t order;
};
// Indexed by code - 601, so the rows must stay in code order, one for each code from 601 to 609.
constexpr DateRow kDates[] = {
    {SO_DISPLAY_DATE, 0x00212200, 0x0650}, {SO_DISPLAY_DATE, 0x00202200, 0x0050},
    {SO_DISPLAY_DATE, 0x00012200, 0x0408}, {SO_DISPLAY_DATE, 0x00214100, 0x0688},
    {SO_DISPLAY_DATE, 0x00204100, 0x0088}, {SO_DISPLAY_TIME, 0x000C0000, 0x1000},
    {SO_DISPLAY_TIME, 0x000A0000, 0x1000}, {SO_DISPLAY_TIME, 0x00040000, 0x1000},
    {SO_DISPLAY_TIME, 0x00020000, 0x1000},
};

// The values index the place array in ApplyCustom, which reads them back as 1 to 4; a change of
// order must be made there too.
enum class Element : uint8_t { None, Time, Day, Year, Month };

constexpr Element ElementOf(uint8_t code) {
  if (code >= 16 && code <= 21) return Element::Time;
  if (code == 22 || code == 23) return Element::Day;
  if (code == 26 || code == 27) return Element::Year;
  if (code == 24 || code == 25 || (code >= 28 && code <= 33)) return Element::Month;
  return Element::None;
}

// A custom format: the 'Q' element list gives the date and time parts and
// their order; anything else leaves the cell general.
void ApplyCustom(Doc& d, uint16_t number, SoValueCell& cell) {
  const State& s = d.state;
  if (s.p031B == kNone) return;
  const uint32_t kept = Tell(d);
  Seek(d, s.p031B);
  Header h;
  while (ReadHeader(d, h) && h.type != kEndOfSheets && h.type != kEndOfCharts) {
    if (h.type != kCustomFormat) {
      ReadBody(d, h, 0);
      continue;
    }
    const uint8_t* b = ReadBody(d, h, h.length);
    if (h.length < 2 || WordAt(b) != number) continue;
    const uint32_t k = WordAt(b + 6);
    // The element list follows k items of 14 bytes: with k = 2 its type byte is at 8 + 28 + 10 =
    // 46.
    const uint32_t typeAt = 8 + k * 14 + 10;
    if (typeAt >= h.length || b[typeAt] != 'Q') break;
    uint16_t place[5] = {};  // by Element
    uint16_t next = 1;
    // The list ends at a byte of 12 or 0, or at the end of the record. Only the first element of
    // each kind takes a place, so repeats do not shift the order.
    for (uint32_t i = typeAt + 1; i < h.length && b[i] != 12 && b[i] != 0; ++i) {
      const Element e = ElementOf(b[i]);
      if (e != Element::None && place[static_cast<int>(e)] == 0) place[static_cast<int>(e)] = next++;
    }
    const uint16_t time = place[1], day = place[2], year = place[3], month = place[4];
    if (day != 0 || month != 0 || year != 0) {
      // The bits are added, not ORed, so the cell must come in with them clear.
      cell.format.flags += 0x0100;
      if (year != 0) cell.format.flags += 0x010000;
      if (month != 0) cell.format.flags += 0x4000;
      if (day != 0) cell.format.flags += 0x200000;
      if (time != 0) {
        cell.format.display = SO_DISPLAY_DATETIME;
        cell.format.flags += 0x0C0000;
      } else {
        cell.format.display = SO_DISPLAY_DATE;
      }
    } else {
      cell.format.display = SO_DISPLAY_TIME;
      cell.format.flags += 0x0C0000;
    }
    // Three bits hold each place, which is at most 4, with 0 for an absent part. Codes 22, 24, 26
    // put day first, month second and year third: 0x40 + 0x10 + 0x600 = 0x0650, the order in the
    // first row of kDates.
    cell.format.decimals = static_cast<uint16_t>(((month & 7) << 3) | ((day & 7) << 6) | ((year & 7) << 9) |
                                                 ((time & 7) << 12));
    break;
  }
  Seek(d, kept);
}

}  // namespace

void ApplyFormat(Doc& d, const Format& f, SoValueCell& cell) {
  const int code = f.code;
  SoNumberFormat& n = cell.format;
  // Set before the ranges are tested, because codes outside them, and a custom format that is not
  // found, leave the cell as it stands here.
  n.display = SO_DISPLAY_GENERAL;
  n.decimals = 0;
  if (code >= 1 && code <= 63) {
    n.display = SO_DISPLAY_FIXED;
    // Each range has its own base for the decimals: code 3 gives 2 here, and 203, 303 and 403 give
    // 2 in the ranges below.
    n.decimals = Decimals(code - 1);
  } else if (code >= 64 && code <= 127) {
    n.display = SO_DISPLAY_SCIENTIFIC;
    n.decimals = Decimals(code - 101);
  } else if (code >= 192 && code <= 255) {
    n.display = SO_DISPLAY_FIXED;
    n.flags |= 0x09;
    n.decimals = Decimals(code - 201);
  } else if (code >= 256 && code <= 319) {
    n.display = SO_DISPLAY_CURRENCY;
    n.flags |= 0x09;
    n.decimals = Decimals(code - 301);
  } else if (code >= 384 && code <= 447) {
    n.display = SO_DISPLAY_PERCENT;
    n.decimals = Decimals(code - 401);
  } else if (code >= 601 && code <= 609) {
    const DateRow& r = kDates[code - 601];
    n.display = r.display;
    n.flags |= r.flags;
    n.decimals = r.order;
  } else if (code == 0xFFFD) {
    ApplyCustom(d, f.custom, cell);
  }
  // The cell's earlier alignment is passed in, as codes other than 1 to 5 keep it. The attributes,
  // in contrast, are replaced outright.
  n.align = ValueAlignment(f.valueAlign, n.align);
  cell.attr = StyleAttributes(f.style);
}

uint16_t TextAlignment(uint8_t code) {
  switch (code) {
    case 2: return SO_CELLALIGN_CENTER;
    case 3: return SO_CELLALIGN_RIGHT;
    case 4: return SO_CELLALIGN_FILL;
    default: return SO_CELLALIGN_LEFT;
  }
}

uint16_t ValueAlignment(uint8_t code, uint16_t before) {
  switch (code) {
    case 1:
    case 5: return SO_CELLALIGN_LEFT;
    case 2: return SO_CELLALIGN_CENTER;
    case 3: return SO_CELLALIGN_RIGHT;
    case 4: return SO_CELLALIGN_FILL;
    default: return before;
  }
}

uint16_t StyleAttributes(uint8_t style) {
  // 0xFF means no attributes; tested as bits it would switch on all four. Other values combine
  // freely: 0x21 is italic and bold.
  if (style == 0xFF) return 0;
  uint16_t attr = (style & 0x01) ? SO_CELLATTR_ITALIC : 0;
  if (style & 0x02) attr |= SO_CELLATTR_UNDERLINE;
  if (style & 0x10) attr |= SO_CELLATTR_STRIKEOUT;
  if (style & 0x20) attr |= SO_CELLATTR_BOLD;
  return attr;
}

}  // namespace lotusos2
