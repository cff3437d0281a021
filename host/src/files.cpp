/*
 * Gives plug-ins host files through a record of C function pointers and backs those files with
 * memory or a descriptor. A call arrives at a C routine, which looks its record up in a
 * process-wide table of live files and forwards to the object found there, turning exceptions into
 * -1. Files a plug-in opens go to the current context, so a ScopedOpenContext must be in force
 * before an open can succeed. Companion files are looked up by bare name in one folder, while
 * streams and storages go to the installed compound provider. The table, context and provider are
 * plain statics without locks.
 */
#include "sf/host/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>

#include "sf/cfb/byte_source.hpp"

namespace sf::host {

namespace fs = std::filesystem;

namespace {

// Highest position Seek accepts, which keeps every position it sets within the 32 bits that Tell
// reports.
constexpr int64_t kMaxPosition = 0x7FFFFFFF;
constexpr size_t kMaxPathBytes = 4096;

struct LiveEntry {
  HostFileBase* file = nullptr;
  OpenContext* owner = nullptr;  // set for files a plug-in opened
};

// Keyed by the address of the C record. A lookup compares the pointer without reading through it,
// so a handle already closed is simply not found.
std::unordered_map<const HostFile*, LiveEntry>& Live() {
  static std::unordered_map<const HostFile*, LiveEntry> live;
  return live;
}

OpenContext*& Current() {
  static OpenContext* current = nullptr;
  return current;
}

// Starts as the default provider on first use. It may be set to null, after which Query answers 1
// and opening streams or storages fails. The pointer is not owned here.
CompoundProvider*& Provider() {
  static CompoundProvider* provider = DefaultCompoundProvider();
  return provider;
}

// Changes A to Z only, whatever the locale; bytes of multi-byte characters pass through unchanged.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// ---- the C routines of every host file ----

// No exception leaves a routine a plug-in calls: a failure is an answer.
template <class Fn>
int32_t Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    return -1;
  }
}

int32_t CClose(HostFile* self) {
  auto& live = Live();
  auto it = live.find(self);
  if (it == live.end()) return -1;
  OpenContext* owner = it->second.owner;
  // The document's own file belongs to the host: a plug-in's close of it
  // changes nothing.
  if (owner == nullptr) return 0;
  // Release may destroy the file, whose destructor erases this table entry, so the iterator must
  // not be used after the call.
  return owner->Release(it->second.file) ? 0 : -1;
}

int32_t CRead(HostFile* self, void* buffer, uint32_t count, uint32_t* got) {
  HostFileBase* file = HostFileBase::FromC(self);
  if (file == nullptr) return -1;
  return Guarded([&] { return file->Read(buffer, count, got); });
}

int32_t CSeek(HostFile* self, uint16_t whence, int32_t offset) {
  HostFileBase* file = HostFileBase::FromC(self);
  if (file == nullptr) return -1;
  return Guarded([&] { return file->Seek(whence, offset); });
}

int32_t CTell(HostFile* self, uint32_t* position) {
  HostFileBase* file = HostFileBase::FromC(self);
  if (file == nullptr) return -1;
  return Guarded([&] { return file->Tell(position); });
}

int32_t CQuery(HostFile* self, uint32_t code, uint32_t argument) {
  HostFileBase* file = HostFileBase::FromC(self);
  if (file == nullptr) return -1;
  return Guarded([&] { return file->Query(code, argument); });
}

// Folders in the path are dropped: "data/pic.png" opens "pic.png" in the document's directory.
std::unique_ptr<HostFileBase> OpenByPath(const char* path) {
  OpenContext* context = Current();
  if (path == nullptr || context == nullptr) return nullptr;
  const size_t length = strnlen(path, kMaxPathBytes);
  // Reaching the limit means no terminator was found, so the longest accepted path has 4095 bytes.
  if (length == kMaxPathBytes) return nullptr;
  const auto name = CompanionNameFromPath(std::string(path, length));
  const auto directory = context->DocumentDirectory();
  if (!name || !directory) return nullptr;
  return OpenCompanion(*directory, *name);
}

// The result is nulled first and set only after the file has been handed over, so a failure or
// exception on the way leaves the caller with null and -1.
int32_t OpenChild(HostFile** result, uint32_t kind, void* spec, uint32_t mode) {
  if (result == nullptr) return -1;
  *result = nullptr;
  OpenContext* context = Current();
  if (context == nullptr || spec == nullptr || mode != HOSTOPEN_READ) return -1;
  std::unique_ptr<HostFileBase> opened;
  if (kind == HOSTOPEN_PATH) {
    opened = OpenByPath(static_cast<const char*>(spec));
  } else if (kind == HOSTOPEN_BESIDE || kind == HOSTOPEN_STREAM || kind == HOSTOPEN_STORAGE) {
    HostOpenSpec copy;
    // Copied because spec is an untyped pointer with no promise of alignment; the copy also stays
    // the same while the parent works on it.
    std::memcpy(&copy, spec, sizeof copy);
    HostFileBase* parent = HostFileBase::FromC(copy.parent);
    if (parent == nullptr) return -1;
    opened = parent->Open(kind, copy);
  }
  if (!opened) return -1;
  HostFile* handle = opened->c();
  // The constructor already made this entry with no owner. Naming the owner is what lets CClose
  // release the file later instead of treating it as the host's own.
  Live()[handle].owner = context;
  context->Adopt(std::move(opened));
  *result = handle;
  return 0;
}

int32_t COpen(HostFile** result, uint32_t kind, void* spec, uint32_t mode) {
  return Guarded([&] { return OpenChild(result, kind, spec, mode); });
}

}  // namespace

// ---- HostFileBase ----

HostFileBase::HostFileBase() {
  record_.c.close = &CClose;
  record_.c.read = &CRead;
  record_.c.unused = nullptr;
  record_.c.seek = &CSeek;
  record_.c.tell = &CTell;
  record_.c.query = &CQuery;
  record_.c.open = &COpen;
  record_.self = this;
  // The address of the record is the key, so the object has to stay where it was built until its
  // destructor removes the entry.
  Live()[&record_.c] = LiveEntry{this, nullptr};
}

HostFileBase::~HostFileBase() { Live().erase(&record_.c); }

HostFileBase* HostFileBase::FromC(HostFile* file) {
  if (file == nullptr) return nullptr;
  auto& live = Live();
  auto it = live.find(file);
  return it == live.end() ? nullptr : it->second.file;
}

// Reading at or past the end succeeds with zero bytes. With size 100 and position 90, a request
// for 20 delivers 10 and moves to 100; the next one delivers 0 and still returns 0.
int32_t HostFileBase::Read(void* buffer, uint32_t count, uint32_t* got) {
  if (got == nullptr) return -1;
  *got = 0;
  if (count == 0) return 0;
  if (buffer == nullptr) return -1;
  const uint64_t size = Size();
  const auto position = static_cast<uint64_t>(position_);
  if (position >= size) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, size - position));
  size_t delivered = 0;
  if (!ReadAt(position, buffer, wanted, &delivered)) return -1;
  // Keeps the position within the size even if ReadAt reports more than it was asked for.
  delivered = std::min(delivered, wanted);
  position_ += static_cast<int64_t>(delivered);
  *got = static_cast<uint32_t>(delivered);
  return 0;
}

int32_t HostFileBase::Seek(uint16_t whence, int32_t offset) {
  int64_t base = 0;
  switch (whence) {
    case HOSTSEEK_SET: base = 0; break;
    case HOSTSEEK_CUR: base = position_; break;
    case HOSTSEEK_END: base = static_cast<int64_t>(Size()); break;
    default: return -1;
  }
  // Summed in 64 bits so that a 32-bit offset cannot wrap. With size 100, an offset of -10 from
  // the end gives 90. Targets past the end are allowed and read as empty; a refused target leaves
  // the position as it was.
  const int64_t target = base + offset;
  if (target < 0 || target > kMaxPosition) return -1;
  position_ = target;
  return 0;
}

int32_t HostFileBase::Tell(uint32_t* position) {
  if (position == nullptr) return -1;
  *position = static_cast<uint32_t>(position_);
  return 0;
}

int32_t HostFileBase::Query(uint32_t code, uint32_t argument) {
  if (CompoundProvider* provider = Provider()) return provider->Query(*this, code, argument);
  return 1;
}

std::unique_ptr<HostFileBase> HostFileBase::Open(uint32_t kind, const HostOpenSpec& spec) {
  const size_t length = strnlen(spec.name, HOSTOPENSPEC_NAMESIZE);
  // A name that fills the whole array has no terminator and is refused.
  if (length == HOSTOPENSPEC_NAMESIZE) return nullptr;
  const std::string name(spec.name, length);
  if (kind == HOSTOPEN_BESIDE) {
    const auto directory = Directory();
    if (!directory || !CompanionNameAcceptable(name)) return nullptr;
    return OpenCompanion(*directory, name);
  }
  if (kind == HOSTOPEN_STREAM || kind == HOSTOPEN_STORAGE) {
    if (CompoundProvider* provider = Provider()) return provider->Open(*this, kind, name);
  }
  return nullptr;
}

// ---- MemoryFile ----

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, std::optional<fs::path> directory)
    : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))),
      directory_(std::move(directory)) {}

bool MemoryFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) {
  *got = 0;
  const std::vector<uint8_t>& bytes = *bytes_;
  if (offset >= bytes.size()) return true;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes.size() - offset));
  if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
  *got = n;
  return true;
}

// The source shares ownership of the bytes, so it stays usable after this file is gone and nothing
// is copied.
std::shared_ptr<cfb::ByteSource> MemoryFile::SharedSource() {
  return std::make_shared<cfb::MemorySource>(bytes_);
}

// ---- OsFile ----

namespace {

// The path of the file a path opens: its folder resolved as the system
// resolves it ("link/../x" is beside the link's target, not beside the
// link), then its own name. Companions are looked up in that folder.
fs::path OpenedPath(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // The last part is kept as given. If the document itself is a link, companions are sought beside
  // the link, not beside its target.
  const fs::path name = absolute.filename();
  const fs::path folder = fs::canonical(absolute.parent_path(), ec);
  if (ec || name.empty() || name == "." || name == "..") return absolute.lexically_normal();
  return folder / name;
}

}  // namespace

std::unique_ptr<OsFile> OsFile::Open(const fs::path& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<OsFile> {
    if (error != nullptr) *error = path.string() + ": " + why;
    return nullptr;
  };
  // Without blocking: opening a FIFO for reading would wait for a writer,
  // and a terminal or device would be opened as such, before the type is
  // known. Only a regular file is kept (where the flag changes nothing).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved because close may overwrite errno before the message is built.
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size >= kMaxDocumentSize) {
    ::close(fd);
    return fail("documents of 2 GiB or more cannot be read (file positions are 32-bit)");
  }
  return std::unique_ptr<OsFile>(new OsFile(fd, size, OpenedPath(path)));
}

OsFile::~OsFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<cfb::ByteSource> OsFile::SharedSource() {
  // The source gets a descriptor of its own, so closing this file does not cut it off. The two
  // share one file offset, which ReadThrough neither uses nor moves because it reads with pread.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return cfb::FileSource::FromFd(fd, true, nullptr);
}

// The block that starts at `start`, read now unless it is kept; null when
// the read fails or no block can be had.
OsFile::Block* OsFile::BlockAt(uint64_t start) {
  if (last_ != nullptr && last_->start == start) return last_;
  Block* given = &blocks_[0];
  // Returns the block already holding this start, otherwise picks the one with the lowest use
  // stamp, the least recently used, for refilling.
  for (Block& b : blocks_) {
    if (b.start == start) return last_ = &b;
    if (b.used < given->used) given = &b;
  }
  if (!given->bytes) {
    // Buffers are allocated on first need. A failed allocation yields null instead of throwing,
    // and ReadAt then reads without a block.
    given->bytes.reset(new (std::nothrow) unsigned char[kBlockSize]);
    if (!given->bytes) return nullptr;
  }
  // Marked as holding nothing before the buffer is overwritten. If the read fails halfway, neither
  // the search nor the last_ shortcut can match the damaged contents under the old start.
  given->start = UINT64_MAX;
  size_t filled = 0;
  if (!ReadThrough(start, given->bytes.get(), kBlockSize, &filled)) return nullptr;
  given->start = start;
  given->count = filled;
  return last_ = given;
}

// Serves small reads from kept blocks, one piece per block. A read of 30 bytes starting 10 before
// a block boundary takes 10 from the first block and 20 from the next. Requests of two blocks or
// more bypass the blocks.
bool OsFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) {
  *got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  if (count >= 2 * kBlockSize) return ReadThrough(offset, out, count, got);
  while (*got < count) {
    const uint64_t at = offset + *got;
    const uint64_t start = at - at % kBlockSize;
    Block* b = BlockAt(start);
    if (b == nullptr) {
      // Without a block the rest is read as it stands.
      size_t more = 0;
      if (!ReadThrough(at, out + *got, count - *got, &more)) return false;
      *got += more;
      return true;
    }
    b->used = ++clock_;
    const auto from = static_cast<size_t>(at - start);
    if (from >= b->count) break;  // the end of the file
    const size_t n = std::min(count - *got, b->count - from);
    std::memcpy(out + *got, b->bytes.get() + from, n);
    *got += n;
    // A block that is not full ends at the end of the file, so stopping here saves a further read
    // that would find nothing.
    if (b->count < kBlockSize && from + n == b->count) break;
  }
  return true;
}

// Repeats pread until count is met, since one call may return less. Interrupted calls are retried,
// and the end of the file is a success with a smaller got.
bool OsFile::ReadThrough(uint64_t offset, unsigned char* out, size_t count, size_t* got) {
  *got = 0;
  while (*got < count) {
    ++systemReads_;
    const ssize_t n = ::pread(fd_, out + *got, count - *got, static_cast<off_t>(offset + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// ---- companion policy ----

std::optional<std::string> CompanionNameFromPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (path[0] == '/' || path[0] == '\\') return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;  // a drive
  size_t start = 0;
  // Runs one step past the last character so that the final part is checked too. "a/../b" and
  // "a/.." are refused, while "..a/b" passes and yields "b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\' || path[i] == ':') {
      if (path.compare(start, i - start, "..") == 0 && i - start == 2) return std::nullopt;
      start = i + 1;
    }
  }
  const size_t cut = path.find_last_of("/\\:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!CompanionNameAcceptable(name)) return std::nullopt;
  return name;
}

bool CompanionNameAcceptable(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  // The explicit length of 4 puts the null byte into the set; without it the string would end
  // before that character.
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

namespace {

std::unique_ptr<HostFileBase> OpenInside(const fs::path& realDirectory, const fs::path& candidate) {
  std::error_code ec;
  const fs::path real = fs::canonical(candidate, ec);
  // Both paths are fully resolved, so a link that leads to another folder is refused, while one to
  // a file in the same folder is accepted.
  if (ec || real.parent_path() != realDirectory) return nullptr;
  if (!fs::is_regular_file(real, ec) || ec) return nullptr;
  return OsFile::Open(real, nullptr);
}

}  // namespace

// An exact name wins; only when it cannot be opened are names that differ in ASCII case tried.
std::unique_ptr<HostFileBase> OpenCompanion(const fs::path& directory, const std::string& name) {
  if (!CompanionNameAcceptable(name)) return nullptr;
  std::error_code ec;
  const fs::path realDirectory = fs::canonical(directory.empty() ? fs::path(".") : directory, ec);
  if (ec) return nullptr;
  if (auto exact = OpenInside(realDirectory, realDirectory / name)) return exact;
  const std::string wanted = AsciiLower(name);
  std::vector<std::string> matches;
  for (fs::directory_iterator it(realDirectory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry != name && AsciiLower(entry) == wanted) matches.push_back(entry);
  }
  // Directory order is unspecified, so sorting makes the choice repeatable: for "Pic.png",
  // "PIC.png" is tried before "pic.png".
  std::sort(matches.begin(), matches.end());
  for (const std::string& entry : matches) {
    if (auto found = OpenInside(realDirectory, realDirectory / entry)) return found;
  }
  return nullptr;
}

// ---- providers and contexts ----

void SetCompoundProvider(CompoundProvider* provider) { Provider() = provider; }
CompoundProvider* GetCompoundProvider() { return Provider(); }

OpenContext* CurrentOpenContext() { return Current(); }

// Remembers the context it replaces, so scopes can nest; they must end in reverse order for the
// right one to come back.
ScopedOpenContext::ScopedOpenContext(OpenContext* context) : previous_(Current()) {
  Current() = context;
}

ScopedOpenContext::~ScopedOpenContext() { Current() = previous_; }

void LooseFiles::Adopt(std::unique_ptr<HostFileBase> file) { files_.push_back(std::move(file)); }

bool LooseFiles::Release(HostFileBase* file) {
  auto it = std::find_if(files_.begin(), files_.end(),
                         [file](const auto& held) { return held.get() == file; });
  if (it == files_.end()) return false;
  // Erasing destroys the file, and its destructor takes it out of the live table, so later calls
  // through its handle return -1.
  files_.erase(it);
  return true;
}

}  // namespace sf::host
