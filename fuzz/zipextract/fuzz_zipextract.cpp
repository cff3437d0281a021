// Mutated archives through the archive plug-in and the host: the listing,
// then every listed member (and a number past the last) written out through
// Document::DoSpecial into a memory file. The result must be one of the
// eight codes, a member never grows past its listed size, and a member
// written whole (result 0) has exactly that size.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/archive.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/platform.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "zipextract: %s\n", what);
    std::abort();
  }
}

uint32_t gCancelAt = 0;
uint32_t gCalls = 0;

int16_t Progress(uint32_t /*value*/, uint32_t percent) {
  Check(percent <= 100, "a percentage above 100");
  ++gCalls;
  return gCancelAt != 0 && gCalls == gCancelAt ? 1 : 0;
}

HGLOBAL16 Request(int fd, uint32_t member) {
  const HGLOBAL16 block = GlobalAlloc(GHND, SF_EXTRACT_REQUEST_SIZE);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  p[0] = static_cast<uint8_t>(fd);
  p[1] = static_cast<uint8_t>(fd >> 8);
  p[12] = static_cast<uint8_t>(member);
  p[13] = static_cast<uint8_t>(member >> 8);
  GlobalUnlock(block);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(SF_FUZZ_PLUGIN, &error);
    if (!p) {
      std::fprintf(stderr, "cannot load %s: %s\n", SF_FUZZ_PLUGIN, error.c_str());
      std::abort();
    }
    return p;
  }();
  static const int fd = memfd_create("member", 0);
  sf::host::MemoryFile file(std::vector<uint8_t>(data, data + size));
  sf::host::ArchiveListing listing;  // outlives the document, which calls it to the end
  sf::host::Document doc(plugin, file);
  doc.AddSink(&listing);
  doc.SetOutputBudget(64 * (size + 64));
  if (!doc.Open(1802, "fuzz.zip")) return 0;
  doc.ReadToEnd();
  gCancelAt = size > 0 ? data[size - 1] % 5u : 0;
  const auto& members = listing.members();
  const size_t count = std::min<size_t>(members.size(), 64);
  for (size_t i = 0; i <= count; ++i) {
    Check(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "the memory file cannot be reset");
    const HGLOBAL16 block = Request(fd, static_cast<uint32_t>(i));
    uint16_t result = 0xFFFF;
    gCalls = 0;
    Check(doc.DoSpecial(block, &Progress, 0, &result), "SFDOSPECIAL was not called");
    GlobalFree(block);
    Check(result <= SF_EXTRACT_CANCELLED, "a result word outside the codes");
    struct stat st {};
    Check(fstat(fd, &st) == 0, "fstat");
    const auto written = static_cast<uint64_t>(st.st_size);
    if (i == members.size()) {
      Check(result == SF_EXTRACT_NOMEMBER && written == 0, "a member past the last");
      continue;
    }
    if (i == count) continue;
    Check(written <= members[i].size, "more written than the listed size");
    if (result == SF_EXTRACT_DONE) Check(written == members[i].size, "a whole member of another size");
    if (result >= SF_EXTRACT_ENCRYPTED && result != SF_EXTRACT_CANCELLED) Check(written == 0, "a refused member wrote");
  }
  return 0;
}
