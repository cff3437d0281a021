// The plug-in's description and entry points; the reading is in header.cpp
// (open) and reader.cpp (reads).
#include <cstdint>

#include "profwrite.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace profwrite {
namespace {

// Describes the filter to the host and opens documents. The file id picks only the type name
// reported; the layout comes from signature bytes in the data. Open resets the state and save
// data, then Identify stores the layout that ReadHeader depends on, so that order must hold before
// any Read.
struct Traits {
  static constexpr uint16_t kSaveDataSize = 325;
  static constexpr uint16_t kPrivateDataSize = 372;
  static constexpr uint16_t kValue3 = 208;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  // The last row doubles as the fallback in RowOf, so appending a row changes the name given for
  // unlisted ids.
  static constexpr sf::FileType kFileTypes[] = {
      {1012, FILECLASS_WORDPROCESSOR, "PFS: WRITE A", CHARSET_PC},
      {1013, FILECLASS_WORDPROCESSOR, "PFS: WRITE B", CHARSET_PC},
      {1014, FILECLASS_WORDPROCESSOR, "Professional Write 1", CHARSET_PC},
      {1015, FILECLASS_WORDPROCESSOR, "Professional Write 2", CHARSET_PC},
      {1016, FILECLASS_WORDPROCESSOR, "IBM Writing Assistant", CHARSET_PC},
      {1017, FILECLASS_WORDPROCESSOR, "PFS: First Choice 2.0", CHARSET_PC},
      {1058, FILECLASS_WORDPROCESSOR, "PFS: First Choice 3.0", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:04:39";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = profwrite::State;
  using Doc = profwrite::Doc;

  // The row of the FileId; any id not listed takes the last row's name.
  static const sf::FileType& RowOf(uint16_t fileId) {
    for (const sf::FileType& row : kFileTypes) {
      if (row.id == fileId) return row;
    }
    return kFileTypes[std::size(kFileTypes) - 1];
  }

  static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, RowOf(fileId), CHARSET_PC);
    d.state = State{};
    // ReadLines ORs bits into pendingSubDoc, so leftovers here would announce absent header or
    // footer lines.
    d.save = Save{};
    // Must precede ReadHeader, which clears it for layout 6; layouts 1 to 5 keep the 1.
    d.save.skipFirstCR = 1;
    d.save.fontHalfPoints = 24;
    // Zero also covers a "WRD PC" or "TYPE 2" mark whose byte at 649 is neither '1' nor '2'.
    if (Identify(d) == 0) return -1;
    ReadHeader(d);
    return 0;
  }

  static int16_t Read(Doc& d) { return profwrite::Read(d); }
};

}  // namespace
}  // namespace profwrite

SF_DEFINE_FILTER(profwrite::Traits)
