// The input is a document: query(4, 0) on it, every storage and stream
// opened through its parent's open routine (kinds 11 and 12) and read to
// the end, parents closed before their children; the last 1128 bytes are
// also taken as a picture reference and resolved against the document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sf/host/compound.hpp"
#include "sf/host/files.hpp"
#include "sf/host/pictures.hpp"

namespace {

using namespace sf::host;

constexpr int kMaxDepth = 8;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

HostFile* Open(HostFile* parent, uint32_t kind, const std::string& name) {
  HostOpenSpec spec{};
  spec.parent = parent;
  std::strncpy(spec.name, name.c_str(), sizeof spec.name - 1);
  HostFile* child = nullptr;
  const int32_t rc = parent->open(&child, kind, &spec, HOSTOPEN_READ);
  Check((rc == 0) == (child != nullptr));
  return child;
}

void ReadToEnd(HostFile* file, uint64_t size) {
  uint8_t buffer[1000];
  uint32_t got = 0;
  uint64_t total = 0;
  while (file->read(file, buffer, sizeof buffer, &got) == 0 && got > 0) {
    Check(got <= sizeof buffer);
    total += got;
  }
  Check(total == size);
}

// Walks a storage: every child by its 8-bit name where the name has one.
void Walk(HostFile* storage, const sf::cfb::CompoundFile& file, int id, int depth) {
  if (depth > kMaxDepth) return;
  for (int child : file.Children(id)) {
    std::string name;
    bool narrow = true;
    for (char16_t unit : file.Name(child)) {
      if (unit == 0 || unit > 0xFF) narrow = false;
      name += static_cast<char>(unit);
    }
    if (!narrow || name.empty()) continue;
    const bool isStorage = file.IsStorage(child);
    HostFile* opened = Open(storage, isStorage ? HOSTOPEN_STORAGE : HOSTOPEN_STREAM, name);
    // Another entry of the same name (in another case) may be found first.
    if (opened == nullptr) continue;
    if (isStorage) {
      Check(opened->query(opened, HOSTQUERY_COMPOUND, 0) == 0);
      const CompoundView view = CompoundOf(*HostFileBase::FromC(opened));
      Walk(opened, *view.file, view.storage, depth + 1);
    } else {
      ReadToEnd(opened, HostFileBase::FromC(opened)->Size());
    }
    opened->close(opened);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  MemoryFile doc(std::vector<uint8_t>(data, data + size));
  const CompoundView view = CompoundOf(doc);
  Check((doc.c()->query(doc.c(), HOSTQUERY_COMPOUND, 0) == 0) == static_cast<bool>(view));
  if (view) Walk(doc.c(), *view.file, view.storage, 0);
  Check(files.count() == 0);

  if (size >= sizeof(SoGraphicRef)) {
    SoGraphicRef ref;
    std::memcpy(&ref, data + size - sizeof ref, sizeof ref);
    const ResolvedPicture picture = ResolvePicture(doc, ref);
    for (const ResolvedLocation& l : picture.locations) {
      if (l.file && l.file->Size() > 0) {
        std::vector<uint8_t> buffer(4096);
        size_t got = 0;
        Check(l.file->ReadAt(l.file->Size() - 1, buffer.data(), buffer.size(), &got) && got == 1);
        Check(l.file->Size() <= size || l.kind != SO_GRAPHLOC_DOCUMENT);
      }
    }
    (void)DescribeGraphicRef(ref);
  }
  return 0;
}
