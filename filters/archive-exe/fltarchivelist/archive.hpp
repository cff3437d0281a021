// The archive plug-in's document: the SaveData (the listing's place) and
// what the open found, shared by the listing and the extraction.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "zipformat.hpp"

namespace ziparchive {

#pragma pack(push, 1)
struct ArchiveSave {
  int32_t nextCentralPos;  // the next central-directory header to list
  int32_t endRecordPos;    // just after the end record's signature
  uint8_t reserved[6];
};
#pragma pack(pop)
static_assert(sizeof(ArchiveSave) == 14);

struct ArchiveState {
  uint64_t firstCentralPos = 0;
  uint64_t fileSize = 0;
  std::array<uint8_t, zip::kEndRecordSize> endRecord{};
};

using Doc = sf::Doc<ArchiveSave, ArchiveState>;

inline HostFile* FileOf(const Doc& d) { return d.fs()->hostFile; }

}  // namespace ziparchive
