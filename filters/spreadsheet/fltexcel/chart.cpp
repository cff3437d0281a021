// Chart sections: the section's header and palette; the chart's records
// are passed to its EOF, and the section ends as a worksheet's does.
#include <cstring>

#include "excel.hpp"
#include "sf/readers.hpp"

namespace excel {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kDefaultPalette[16] = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
    {255, 0, 255}, {0, 255, 255},   {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {128, 128, 0},
    {128, 0, 128}, {0, 128, 128},   {192, 192, 192}, {128, 128, 128},
};

// The drawing area when the chart gives none: 4000 by 3000, y upwards.
constexpr SoVectorHeader kFallbackHeader{
    sizeof(SoVectorHeader), 0, 3000, 4000, 0, 1440, 1440, SO_VECFLAG_PALETTE | SO_VECFLAG_YUP, 0x00FFFFFFu};

}  // namespace

int16_t ChartSection(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  if (d.save.showingChart != 0) {
    char name[32] = "Chart Obj ";
    sf::LongToDecimalText(d.save.chartsStarted, name + std::strlen(name));
    d.out.SetSectionName(name);
  } else if (s.level == 5) {
    d.out.SetSectionName(s.name);
  }
  d.out.BeginPalette();
  for (const Rgb& c : kDefaultPalette) d.out.DefinePaletteEntry(c.r, c.g, c.b);
  d.out.EndPalette();
  d.out.DefineVector(kFallbackHeader);
  return 0;
}

int16_t ReadChart(Doc& d) {
  if (d.save.chartPhase != 2) {
    if (!PassToEof(d)) {
      d.out.Break(SO_BREAK_EOF);
      return -1;
    }
    d.save.chartPhase = 2;
  }
  return EndOfSection(d);
}

}  // namespace excel
