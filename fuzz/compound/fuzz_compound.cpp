// Opens the input as a compound file, lists the tree, looks every entry up again by
// name and reads every stream in pieces, checking what the reader promises.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sf/cfb/compound_file.hpp"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ReadWhole(const sf::cfb::Stream& stream) {
  Check(stream.Size() <= stream.DeclaredSize());
  std::vector<uint8_t> buf(1000);
  uint64_t total = 0;
  for (;;) {
    const size_t got = stream.Read(total, buf.data(), buf.size());
    if (got == 0) break;
    Check(got <= buf.size());
    total += got;
  }
  Check(total == stream.Size());
  // A read that starts inside the last sector and one past the end.
  if (total > 0) Check(stream.Read(total - 1, buf.data(), buf.size()) == 1);
  Check(stream.Read(total + 1, buf.data(), 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = std::make_shared<sf::cfb::MemorySource>(std::vector<uint8_t>(data, data + size));
  const auto file = sf::cfb::CompoundFile::Open(source, nullptr);
  if (!file) return 0;
  for (const sf::cfb::ListEntry& e : file->List()) {
    if (e.id != sf::cfb::CompoundFile::kRootId) {
      const int found = file->FindChild(file->Parent(e.id), e.name);
      Check(found >= 0 && sf::cfb::CompareNames(file->Name(found), e.name) == 0);
    }
    if (e.type != sf::cfb::EntryType::kStream) continue;
    const auto stream = file->OpenStream(e.id);
    Check(stream != nullptr);
    ReadWhole(*stream);
  }
  return 0;
}
