/*
 * Answers whether a host file is a compound file and opens its entries as new host files. Both
 * requests go through CompoundOf, which yields the compound file and the storage to search; Open
 * then finds the name there and OpenEntry wraps the result. An opened stream exposes its bytes as
 * a shared source again, so a compound file nested in a stream can be queried and opened the same
 * way.
 */
#include "sf/host/compound.hpp"

#include <cstring>
#include <utility>

namespace sf::host {

namespace {

// What CompoundOf found for a file with content of its own: the compound
// file, or null once the content was found not to be one.
struct CompoundState {
  std::shared_ptr<const cfb::CompoundFile> file;
};

// The name is escaped for display: parent "a.doc" and a name of byte 3 followed by "PIC" give
// a.doc\\x03PIC, the first backslash being the separator.
std::string EntryDescription(const std::string& parent, std::string_view name) {
  return parent + "\\" + cfb::DisplayName(cfb::WidenName(name));
}

class HostCompoundProvider final : public CompoundProvider {
 public:
  int32_t Query(HostFileBase& file, uint32_t code, uint32_t argument) override {
    if (code != HOSTQUERY_COMPOUND || argument != 0) return 1;
    return CompoundOf(file) ? 0 : 1;
  }

  std::unique_ptr<HostFileBase> Open(HostFileBase& parent, uint32_t kind,
                                     const std::string& name) override {
    const CompoundView view = CompoundOf(parent);
    if (!view || name.empty()) return nullptr;
    const int id = view.file->FindChild(view.storage, std::string_view(name));
    if (id < 0) return nullptr;
    // The name lookup ignores the entry's type, so a stream asked for as a storage, or the
    // reverse, is turned down here.
    if (kind == HOSTOPEN_STREAM && !view.file->IsStream(id)) return nullptr;
    if (kind == HOSTOPEN_STORAGE && !view.file->IsStorage(id)) return nullptr;
    return OpenEntry(view.file, id, EntryDescription(parent.Describe(), name));
  }
};

}  // namespace

CompoundProvider* DefaultCompoundProvider() {
  // Built on the first call and owned by this function, so callers must not delete it. It can be
  // shared because per-file results live in the files.
  static HostCompoundProvider provider;
  return &provider;
}

// ---- SourceFile ----

SourceFile::SourceFile(std::shared_ptr<cfb::ByteSource> source, std::string description)
    : source_(std::move(source)), size_(source_->Size()), description_(std::move(description)) {}

bool SourceFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) {
  return source_->ReadAt(offset, buffer, count, got);
}

// ---- StorageFile ----

StorageFile::StorageFile(std::shared_ptr<const cfb::CompoundFile> file, int id, std::string description)
    : file_(std::move(file)), id_(id), description_(std::move(description)) {}

bool StorageFile::ReadAt(uint64_t /*offset*/, void* /*buffer*/, size_t /*count*/, size_t* got) {
  *got = 0;
  return false;
}

// Unlike in ReadAt, got may be null here.
int32_t StorageFile::Read(void* /*buffer*/, uint32_t /*count*/, uint32_t* got) {
  if (got != nullptr) *got = 0;
  return -1;
}

int32_t StorageFile::Seek(uint16_t /*whence*/, int32_t /*offset*/) { return -1; }

int32_t StorageFile::Tell(uint32_t* /*position*/) { return -1; }

// ---- lookups ----

CompoundView CompoundOf(HostFileBase& file) {
  // A storage carries its own position in the tree, so lookups start at its id instead of the
  // root.
  if (auto* storage = dynamic_cast<StorageFile*>(&file)) return {storage->compound(), storage->id()};
  std::shared_ptr<void>& slot = file.compoundState();
  if (!slot) {
    auto state = std::make_shared<CompoundState>();
    if (std::shared_ptr<cfb::ByteSource> source = file.SharedSource()) {
      state->file = cfb::CompoundFile::Open(std::move(source), nullptr);
    }
    // Stored even when file is null, so content that failed to open is not parsed again on the
    // next call.
    slot = state;
  }
  // The slot is untyped; this cast holds only while nothing but a CompoundState is put in it.
  return {static_cast<const CompoundState*>(slot.get())->file, cfb::CompoundFile::kRootId};
}

std::unique_ptr<HostFileBase> OpenEntry(const std::shared_ptr<const cfb::CompoundFile>& file, int id,
                                        std::string description) {
  if (!file) return nullptr;
  if (file->IsStorage(id)) return std::make_unique<StorageFile>(file, id, std::move(description));
  std::shared_ptr<cfb::Stream> stream = file->OpenStream(id);
  // What the chain delivers counts: a declared size beyond it is cut anyway.
  if (!stream || stream->Size() >= kMaxDocumentSize) return nullptr;
  return std::make_unique<SourceFile>(std::make_shared<cfb::StreamSource>(std::move(stream)),
                                      std::move(description));
}

std::unique_ptr<HostFileBase> OpenWindow(HostFileBase& file, uint64_t offset, uint64_t length,
                                         std::string description) {
  std::shared_ptr<cfb::ByteSource> source = file.SharedSource();
  if (!source) return nullptr;
  auto window = std::make_shared<cfb::RangeSource>(std::move(source), offset, length);
  // The limit applies to the clamped size: kToEnd from offset 100 of a 1000-byte file counts as
  // 900.
  if (window->Size() >= kMaxDocumentSize) return nullptr;
  return std::make_unique<SourceFile>(std::move(window), std::move(description));
}

}  // namespace sf::host
