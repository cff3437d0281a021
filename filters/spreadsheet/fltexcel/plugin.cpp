// Excel worksheets, workbooks and charts: the plug-in's description, its
// entry points and the routines it exports for its chart code.
#include "excel.hpp"

namespace excel {
namespace {

struct ExcelTraits {
  static constexpr uint16_t kSaveDataSize = 83;
  static constexpr uint16_t kPrivateDataSize = 12426;
  static constexpr uint16_t kValue3 = 100;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::DirectNoStream;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = excel::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 29 1994";
  static constexpr char kBuildTime[] = "13:15:26";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = excel::State;

  // The document HostFile is handed over again at every entry point.
  static void Enter(Doc& d) {
    d.state.document = d.file();
    d.state.reader.Attach(d.state.book != nullptr ? d.state.book : d.state.document);
  }

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return excel::Open(d, fileId, info);
  }
  static int16_t Section(Doc& d) {
    Enter(d);
    return ChartSectionDue(d) ? ChartSection(d) : SheetSection(d);
  }
  static int16_t Read(Doc& d) {
    Enter(d);
    return ChartSectionDue(d) ? ReadChart(d) : ReadSheet(d);
  }
  static int16_t Tell(Doc& d) {
    Enter(d);
    const Reader& r = d.state.reader;
    d.save.position = r.Tell();
    d.save.bufferCount = r.count();
    d.save.bufferIndex = r.index();
    d.save.bufferPosition = r.position();
    return 0;
  }
  static int16_t Seek(Doc& d) {
    Enter(d);
    const int16_t result = d.state.reader.Seek(d.save.position);
    d.state.chartReplayDue = false;
    if (ChartSectionDue(d)) SeekChart(d);
    return result;
  }
  static void Close(Doc& d) {
    Enter(d);
    excel::Close(d);
  }
};

using ExcelFrame = sf::Frame<ExcelTraits>;

Doc* DocOf(uint16_t inst) {
  auto* instance = ExcelFrame::Lookup(inst);
  return instance == nullptr ? nullptr : &instance->doc;
}

}  // namespace
}  // namespace excel

SF_DEFINE_FILTER(excel::ExcelTraits)

// Two words of the record being read, low word first.
SF_EXPORT uint32_t GETLONG(uint16_t inst) {
  excel::Doc* d = excel::DocOf(inst);
  if (d == nullptr) return 0;
  const uint32_t low = excel::BodyWord(*d);
  return low | static_cast<uint32_t>(excel::BodyWord(*d)) << 16;
}

// Red, green, blue and an unused byte of the record being read, as a
// palette-relative colour. The caller counts the four bytes itself.
SF_EXPORT uint32_t GETCOLOR(uint16_t inst) {
  excel::Doc* d = excel::DocOf(inst);
  if (d == nullptr) return 0;
  uint8_t rgb[4];
  const uint32_t consumed = d->save.consumed;
  excel::BodyBytes(*d, rgb, sizeof rgb);
  d->save.consumed = consumed;
  return 0x02000000u + (uint32_t{rgb[2]} << 16) + (uint32_t{rgb[1]} << 8) + rgb[0];
}

// The display type, flags and decimals of a built-in number format.
SF_EXPORT void GETSOFORMAT(int16_t index, SoValueCell* cell, uint16_t inst) {
  excel::Doc* d = excel::DocOf(inst);
  if (d == nullptr || cell == nullptr) return;
  excel::GetSoFormat(index, *cell, d->state.level);
}

// The chart builder: draws the chart of the section being read; 0 when it
// is complete, else the answer of the break that stopped it.
SF_EXPORT int16_t SOCHARTDONE(uint16_t inst) {
  excel::Doc* d = excel::DocOf(inst);
  return d == nullptr ? 0 : excel::ChartDone(*d);
}
