// Chart sections and the drawing's stage frame: the section call (loading,
// name, header), the read (drawing, the section's end) and DrawChart, which
// runs the renderer's steps from the SaveData's progress words.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "chart.hpp"
#include "chartkit/chartkit.hpp"
#include "sf/platform.h"
#include "sheet/sheet.hpp"

namespace lotusos2 {

FloatingPoint::FloatingPoint() : attached_(FpAttach() == 0) { std::fegetenv(&env_); }
FloatingPoint::~FloatingPoint() {
  std::fesetenv(&env_);
  if (attached_) FpRelease();
}

namespace {

SoLogFont DefaultFont() {
  SoLogFont f{};
  f.height = 300;
  f.pitchAndFamily = 0x10;
  std::memcpy(f.faceName, "Arial", 6);
  return f;
}

// ---- pens, brushes, boxes ----

int32_t PenColour(int32_t c) { return c == 0 || c == -3 ? -1 : c; }
int32_t BrushColour(int32_t c) { return c == 0 || c == -3 ? -2 : c; }

chartkit::Pen PenFromItem(const ColourItem& item) {
  chartkit::Pen p;
  p.style = chart::PenStyleOf(item.style);
  int16_t width = static_cast<int16_t>(item.second & 0xFFFF);
  if (width == -1) width = 1;
  p.widthX = p.widthY = width;
  p.color = chart::ColourFromIndex(PenColour(item.colour));
  return p;
}

chartkit::Pen NoPen() {
  chartkit::Pen p;
  p.style = SO_PEN_NONE;
  p.widthX = p.widthY = 1;
  p.color = 0;
  return p;
}

// Styles 9 to 14 hatch, 15 is hollow, every other style is solid.
chartkit::Brush BrushOf(const ColourItem& item) {
  constexpr uint16_t kHatches[] = {1, 0, 3, 2, 4, 5};
  chartkit::Brush b;
  b.style = SO_BRUSH_SOLID;
  b.hatch = 0;
  if (item.style >= 9 && item.style <= 14) {
    b.style = SO_BRUSH_HATCHED;
    b.hatch = kHatches[item.style - 9];
  } else if (item.style == 15) {
    b.style = SO_BRUSH_HOLLOW;
  }
  b.color = chart::ColourFromIndex(BrushColour(item.colour));
  return b;
}

chartkit::Brush Hollow() {
  chartkit::Brush b;
  b.style = SO_BRUSH_HOLLOW;
  b.color = 0;
  b.hatch = 0;
  return b;
}

// A brush also makes the back mode opaque in the item's back colour.
void SendBrush(Doc& d, const ColourItem& item) {
  chartkit::SetBackMode(d.out, 2);
  chartkit::SetBackColor(d.out, chart::ColourFromIndex(item.second));
  chartkit::SetBrush(d.out, BrushOf(item));
}

// The box with its fill and frame; nothing when both are off.
void DrawFramedBox(Doc& d, const Attributes& a, const chartkit::Rect32& box) {
  if (a.fill.on == 0 && a.line.on == 0) return;
  if (a.fill.on != 0) {
    SendBrush(d, a.fill);
  } else {
    chartkit::SetBrush(d.out, Hollow());
  }
  chartkit::SetPen(d.out, a.line.on != 0 ? PenFromItem(a.line) : NoPen());
  chartkit::Rectangle(d.out, box);
}

// ---- the renderers' steps ----

struct Frame {
  int32_t L, T, R, B, W, H;
};

Frame FrameOf(const ChartDescription& c) {
  return {c.plot.left, c.plot.top, c.plot.right, c.plot.bottom, int32_t{c.plot.right} - c.plot.left,
          int32_t{c.plot.top} - c.plot.bottom};
}

void PlotArea(Doc& d, const ChartDescription& c) {
  const Frame f = FrameOf(c);
  DrawFramedBox(d, c.plotArea, {f.L, f.T, f.R, f.B});
}

enum class Renderer { Series, Stacked, Pie };

Renderer RendererOf(const ChartDescription& c) {
  if (c.type == 5) return Renderer::Pie;
  return c.stacked != 0 ? Renderer::Stacked : Renderer::Series;
}

// The step after `stage` for the renderer (the pie has no plot area,
// gridlines or axes).
uint16_t NextStage(Renderer r, uint16_t stage) {
  const uint16_t next = static_cast<uint16_t>(stage + 1);
  return r == Renderer::Pie && next < kStageTitles ? uint16_t{kStageTitles} : next;
}

// One piece: its progress is written, then the break.
bool Piece(Doc& d) { return d.out.Break(SO_BREAK_VECTORRECORD); }

// The series, columns or slices step: one piece per series or point. True
// when a break answer stopped it.
bool DataStep(Doc& d, Renderer r, int16_t& answer) {
  Save& v = d.save;
  const ChartDescription& c = d.section;
  if (r == Renderer::Series) {
    for (int i = static_cast<int16_t>(v.lastSeriesDrawn) + 1; i < c.seriesCount; ++i) {
      v.lastSeriesDrawn = static_cast<uint16_t>(i);
      if (Piece(d)) return answer = 1, true;
    }
    return false;
  }
  if (r == Renderer::Stacked) {
    for (int i = static_cast<int16_t>(v.lastPointDrawn) + 1; i < c.pointCount; ++i) {
      v.lastPointDrawn = static_cast<uint16_t>(i);
      if (Piece(d)) return answer = 1, true;
    }
    return false;
  }
  const double total = c.pieTotal;
  for (int j = static_cast<int16_t>(v.lastPointDrawn) + 1; j < c.pointCount; ++j) {
    v.lastPointDrawn = static_cast<uint16_t>(j);
    const double share = std::clamp(PointValue(d, 0, j) / total, -1.0, 1.0);
    const int32_t end = static_cast<int16_t>(v.pieAngle) + static_cast<int32_t>(share * 3600);
    v.pieAngle = static_cast<uint16_t>(sheet::SaturateToInt16(int64_t{end}));
    if (Piece(d)) return answer = 1, true;
  }
  return false;
}

// The reader the drawing walks: the chart's records of the chart index,
// gathered again when the state holds another chart's.
void SetUpReader(Doc& d) {
  if (d.state.chart.chart == d.save.chartIndex) return;
  auto scratch = std::make_unique<ChartDescription>();
  LoadChart(d, *scratch, d.save.chartIndex);
}

}  // namespace

int16_t DrawChart(Doc& d) {
  Save& v = d.save;
  const ChartDescription& c = d.section;
  SoLogFont font = DefaultFont();
  font.height = static_cast<int16_t>((int32_t{c.plot.right} - c.plot.left) / 50);
  chartkit::SetFont(d.out, font);
  SetUpReader(d);
  const Renderer r = RendererOf(c);
  if (r == Renderer::Pie && v.drawStage < kStageTitles) v.drawStage = kStageTitles;
  while (v.drawStage < kStageFinish) {
    const uint16_t stage = v.drawStage;
    if (stage == kStageData) {
      int16_t answer = 0;
      if (DataStep(d, r, answer)) return answer;
      v.drawStage = NextStage(r, stage);
      continue;
    }
    if (stage == kStagePlotArea) PlotArea(d, c);
    v.drawStage = NextStage(r, stage);
    if (Piece(d)) return 1;
  }
  v.chartDone = 1;
  ++v.chartIndex;
  return 0;
}

bool NextLoadableChart(Doc& d) {
  Save& v = d.save;
  std::fenv_t env;
  std::fegetenv(&env);
  auto scratch = std::make_unique<ChartDescription>();
  bool found = false;
  for (; v.chartIndex < d.state.chartCount; ++v.chartIndex) {
    if (LoadChart(d, *scratch, v.chartIndex)) {
      found = true;
      break;
    }
  }
  std::fesetenv(&env);
  return found;
}

namespace {

// The chart of chartIndex into the description, or the next one that
// loads; false when none does.
bool LoadCurrent(Doc& d, bool report) {
  Save& v = d.save;
  ChartDescription& c = d.section;
  bool loaded = v.chartIndex < d.state.chartCount && LoadChart(d, c, v.chartIndex, report);
  while (!loaded && uint32_t{v.chartIndex} + 1 < d.state.chartCount) {
    ++v.chartIndex;
    loaded = LoadChart(d, c, v.chartIndex, report);
  }
  return loaded;
}

}  // namespace

int16_t ChartSection(Doc& d) {
  Save& v = d.save;
  ChartDescription& c = d.section;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  FloatingPoint fp;
  if (!fp.Attached()) return -1;
  ResetProgress(v);
  LoadCurrent(d, true);
  if (c.sectionName[0] != 0) d.out.SetSectionName(c.sectionName);
  SoVectorHeader header = c.header;
  header.left = sheet::SaturateToInt16(int64_t{header.left} - 100);
  header.bottom = sheet::SaturateToInt16(int64_t{header.bottom} - 100);
  header.right = sheet::SaturateToInt16(int64_t{header.right} + 100);
  header.top = sheet::SaturateToInt16(int64_t{header.top} + 100);
  d.out.DefineVector(header);
  return 0;
}

int16_t ReadChart(Doc& d) {
  FloatingPoint fp;
  if (!fp.Attached()) return -1;
  Save& v = d.save;
  const uint16_t count = d.state.chartCount;
  // A place taken before the section's announcement (its start) brings
  // back the description of before the load.
  if (v.chartDone == 0 && d.section.pointCount == 0) LoadCurrent(d, false);
  if (v.chartDone == 0) {
    if (v.chartIndex < count && d.section.pointCount > 0) {
      if (DrawChart(d) != 0) return 0;
    } else {
      // Nothing of this section could be loaded: it ends at once.
      v.chartDone = 1;
      v.chartIndex = count;
    }
  }
  if (v.chartIndex < count && NextLoadableChart(d)) {
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
  return 0;
}

}  // namespace lotusos2
