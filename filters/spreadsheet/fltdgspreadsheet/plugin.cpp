// CEO Spreadsheet: the plug-in's description and entry points.
#include "dgspreadsheet.hpp"

namespace {

struct DgSpreadsheetTraits {
  static constexpr uint16_t kSaveDataSize = 14;
  static constexpr uint16_t kPrivateDataSize = 30;
  static constexpr uint16_t kValue3 = 256;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = dgspreadsheet::kFileTypes;
  static constexpr char kBuildDate[] = "Sep 22 1994";
  static constexpr char kBuildTime[] = "15:36:10";
  // The frame's tell and seek: the stream position in the first 4 bytes;
  // the cursor and the held cell address follow.
  using SaveData = dgspreadsheet::Save;
  using SectionData = sf::NoSectionData;
  using State = dgspreadsheet::State;

  static int16_t Open(dgspreadsheet::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return dgspreadsheet::Open(d, fileId, info);
  }
  static int16_t Section(dgspreadsheet::Doc& d) { return dgspreadsheet::Section(d); }
  static int16_t Read(dgspreadsheet::Doc& d) { return dgspreadsheet::Read(d); }
};

}  // namespace

SF_DEFINE_FILTER(DgSpreadsheetTraits)
