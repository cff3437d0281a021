// Chart sections: the set-up that SFSTREAMSECTION runs (header, palette and
// the chart's defaults); the chart's records are passed to its EOF, and
// the section ends as a worksheet's does.
#include <algorithm>
#include <cstring>

#include "chartmath.hpp"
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

enum : uint16_t {
  kChartUnits = 0x1001,
  kChartRecord = 0x1002,
  kBegin = 0x1033,
  kPalette = 0x0092,
  kExternCount = 0x0016,
  kExternSheet = 0x0017,
  kFontCount = 0x0030,
};

// Where the chart being shown begins: a chart document's or chart sheet's
// first chart record, or an embedded chart's BOF.
uint32_t ChartStart(const Doc& d) {
  if (d.save.showingChart != 0) {
    const uint16_t shown = d.save.chartsStarted;
    if (shown != 0 && shown <= d.state.chartsFilled && d.state.charts != nullptr) return d.state.charts[shown - 1];
  }
  return d.save.firstCell;
}

void SetHeader(ChartModel& c, const chart::Box& box) {
  c.header = SoVectorHeader{sizeof(SoVectorHeader), box.left,  box.top, box.right, box.bottom, 1440, 1440,
                            SO_VECFLAG_PALETTE | SO_VECFLAG_YUP, 0x00FFFFFFu};
  const chart::Box plot = chart::PlotArea(box);
  c.plot[0] = plot.left;
  c.plot[1] = plot.top;
  c.plot[2] = plot.right;
  c.plot[3] = plot.bottom;
}

// The records before the chart's first BEGIN (or up to its CHART): the
// data-link flag, the palette's place and the drawing's rectangle.
void ReadSetUpRecords(Doc& d) {
  State& s = d.state;
  ChartModel& c = s.chart;
  const bool document = IsChartDocument(s.level);
  static constexpr int32_t kNoMargins[4] = {};
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof || type == kBegin) return;
    switch (type) {
      case kExternSheet:
        BodyByte(d);
        if (BodyByte(d) == 2) c.dataLink = 0;
        break;
      case kPalette: {
        const uint16_t count = BodyWord(d);
        const uint16_t room = static_cast<uint16_t>(d.save.recordLength >= 2 ? (d.save.recordLength - 2) / 4 : 0);
        c.paletteCount = std::min(count, room);
        c.paletteRecord = c.paletteCount != 0 ? RecordStart(d) : 0;
        break;
      }
      case kChartRecord: {
        c.chartRecord = RecordStart(d);
        const auto x = static_cast<int32_t>(BodyDword(d));
        const auto y = static_cast<int32_t>(BodyDword(d));
        const auto dx = static_cast<int32_t>(BodyDword(d));
        const auto dy = static_cast<int32_t>(BodyDword(d));
        SetHeader(c, chart::DrawingBox(x, y, dx, dy, document ? s.margins : kNoMargins));
        SkipRecord(d);
        return;
      }
      default: break;
    }
    SkipRecord(d);
  }
}

void SendPalette(Doc& d) {
  ChartModel& c = d.state.chart;
  d.out.BeginPalette();
  if (c.paletteRecord != 0) {
    d.state.reader.Seek(c.paletteRecord);
    ReadHeader(d);
    BodyWord(d);
    for (uint16_t i = 0; i < c.paletteCount; ++i) {
      const uint8_t r = BodyByte(d);
      const uint8_t g = BodyByte(d);
      const uint8_t b = BodyByte(d);
      BodyByte(d);
      d.out.DefinePaletteEntry(r, g, b);
    }
    c.paletteSize = c.paletteCount;
  } else {
    for (const Rgb& e : kDefaultPalette) d.out.DefinePaletteEntry(e.r, e.g, e.b);
    c.paletteSize = 16;
  }
  d.out.EndPalette();
}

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
  // The set-up reads from the chart's beginning; the reader and the
  // SaveData are put back afterwards, so that a return to a place inside
  // the chart resumes there.
  const Save kept = d.save;
  const uint32_t position = s.reader.Tell();
  s.chart = ChartModel{};
  SetHeader(s.chart, chart::Box{0, 3000, 4000, 0});
  s.reader.Seek(ChartStart(d));
  d.save.consumed = 0;
  d.save.recordLength = 0;
  ReadSetUpRecords(d);
  d.out.DefineVector(s.chart.header);
  SendPalette(d);
  s.reader.Seek(position);
  d.save = kept;
  if (d.save.chartPhase == 0) d.save.drawProgress = 0xFFFF;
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
