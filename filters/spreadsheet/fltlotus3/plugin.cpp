// Lotus release 3 to 5 worksheets: the plug-in's description and entry
// points.
#include "chart.hpp"
#include "lotus3.hpp"

namespace {

struct Lotus3Traits {
  static constexpr uint16_t kSaveDataSize = 27;
  static constexpr uint16_t kPrivateDataSize = 13286;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = sizeof(SoIndexBlock);
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = lotus3::kFileTypes;
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "00:00:00";
  using SaveData = lotus3::Save;
  using SectionData = lotus3::ChartModel;
  using State = lotus3::State;

  static int16_t Open(lotus3::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return lotus3::Open(d, fileId, info);
  }
  static int16_t Section(lotus3::Doc& d) { return lotus3::Section(d); }
  static int16_t Read(lotus3::Doc& d) { return lotus3::Read(d); }
  static int16_t Tell(lotus3::Doc& d) {
    d.save.position = d.state.reader.Tell();
    return 0;
  }
  static int16_t Seek(lotus3::Doc& d) { return d.state.reader.Seek(d.save.position) ? int16_t{0} : int16_t{-1}; }
  static void Close(lotus3::Doc& d) { lotus3::Close(d); }
};

using Lotus3Frame = sf::Frame<Lotus3Traits>;

lotus3::Doc* DocOf(uint16_t inst) {
  auto* instance = Lotus3Frame::Lookup(inst);
  return instance == nullptr ? nullptr : &instance->doc;
}

}  // namespace

SF_DEFINE_FILTER(Lotus3Traits)

// Draws the chart of the section being read: 0 when it is complete, else
// the answer of the break that stopped it (the next call goes on).
SF_EXPORT int16_t CHARTDONE(uint16_t inst) {
  lotus3::Doc* d = DocOf(inst);
  return d == nullptr ? 0 : lotus3::ChartDone(*d);
}
