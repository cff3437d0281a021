/*
 * Builds a list of archive members from a plug-in's output calls and writes chosen members out to
 * disk. Field calls fill one member until an archive-member break closes it and gives it a number,
 * by which extraction later asks for it. To write a member, its stored name is turned into a
 * relative path, the folders are made and opened below the target folder, and the document's
 * DoSpecial has the plug-in write into a temporary file there. That file takes the final name only
 * when the result says done. The progress routine finds its member through one global pointer, so
 * members are written one after another.
 */
#include "sf/host/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "sf/host/render.hpp"
#include "sf/platform.h"

namespace sf::host {

// ---- the listing ----

void ArchiveListing::OnCall(const Call& call) {
  // The first field after a break starts a new member. Fields may come in any order, and a
  // repeated one replaces the earlier value.
  if (call.id == SO_EMITARCHIVEFIELD) {
    if (!current_) current_ = ArchiveMember{};
    // The text ends at the first zero byte or at the end of the data, so it needs no terminator.
    const auto text = [&call] {
      const auto* p = reinterpret_cast<const char*>(call.data.data());
      return std::string(p, strnlen(p, call.data.size()));
    };
    switch (call.arg(0)) {
      case SO_ARCFIELD_NAME: current_->name = text(); break;
      case SO_ARCFIELD_PATH:
        current_->path = text();
        current_->hasPath = true;
        break;
      case SO_ARCFIELD_SIZE:
        if (call.data.size() >= 4) {
          uint32_t v = 0;
          // The value is little-endian, so the loop runs from the last byte to the first: 10 27 00
          // 00 gives 0x2710, which is 10000. Data shorter than four bytes leaves the size as it
          // was.
          for (size_t i = 4; i-- > 0;) v = v << 8 | call.data[i];
          current_->size = v;
        }
        break;
      default: break;
    }
  } else if (call.id == SO_BREAK && call.arg(0) == SO_BREAK_ARCHIVEMEMBER) {
    EndMember();
  }
}

// A break with no field before it adds no member and uses up no number.
void ArchiveListing::EndMember() {
  if (!current_) return;
  current_->number = next_++;
  members_.push_back(std::move(*current_));
  current_.reset();
}

// ---- the place of a member ----

std::string MemberPath(std::string_view stored, std::vector<std::string>* warnings) {
  // As an example, C:\docs\..\a.txt becomes docs/a.txt with three warnings: for the drive, the
  // leading slash and the "..". A ".." is dropped, not resolved, so docs stays. The result is
  // empty when no component is left.
  auto warn = [warnings](std::string w) {
    if (warnings != nullptr) warnings->push_back(std::move(w));
  };
  std::string name(stored);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    warn("the drive " + name.substr(0, 2) + " was dropped");
    name.erase(0, 2);
  }
  if (!name.empty() && name[0] == '/') warn("the leading '/' was dropped");

  CharsetConverter pc(CHARSET_PC);
  std::string out;
  size_t at = 0;
  // The last component has no slash after it, so its end is clipped to the name's size; `at` then
  // passes the size and ends the loop.
  while (at <= name.size()) {
    const size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view part = std::string_view(name).substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      warn("the component \"" + std::string(part) + "\" was dropped");
      continue;
    }
    std::string clean(part);
    for (char& c : clean) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) c = '_';
    }
    if (!out.empty()) out += '/';
    pc.Append(clean, out);
  }
  return out;
}

const char* ExtractResultText(uint16_t result) {
  switch (result) {
    case SF_EXTRACT_DONE: return "done";
    case SF_EXTRACT_SHORTWRITE: return "a write was cut short";
    case SF_EXTRACT_DAMAGED: return "damaged data (or a size or CRC that does not match)";
    case SF_EXTRACT_ENCRYPTED: return "refused: encrypted";
    case SF_EXTRACT_METHOD: return "refused: its method is not supported";
    case SF_EXTRACT_NOMEMBER: return "no such member";
    case SF_EXTRACT_NOMEMORY: return "out of memory";
    case SF_EXTRACT_CANCELLED: return "cancelled";
    case Document::kNoSpecialResult: return "no outcome (the plug-in writes no members out)";
    default: return "unknown result";
  }
}

// ---- writing members out ----

namespace {

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // The swap leaves the old descriptor in `o`, which closes it when it goes. With a temporary, as
  // in `out = Fd()`, that is at the end of the statement.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string Errno() { return std::strerror(errno); }

// The folder of `relative` (all but its last component) under `root`, made
// and opened one component at a time without following links.
Fd OpenParent(int root, const std::string& relative, std::string* leaf, std::string* error) {
  // The walk starts on a duplicate, so closing it leaves `root` open. For a/b/c.txt it makes and
  // opens a, then b, and gives c.txt as the leaf.
  Fd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  size_t at = 0;
  for (;;) {
    const size_t slash = relative.find('/', at);
    if (slash == std::string::npos) {
      *leaf = relative.substr(at);
      return dir;
    }
    const std::string part = relative.substr(at, slash - at);
    at = slash + 1;
    // A name that exists already is accepted here; the open below decides whether it is a real
    // folder. O_NOFOLLOW makes a symbolic link fail there instead of leading out of the root.
    if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + relative.substr(0, slash) + ": " + Errno();
      return Fd();
    }
    Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) {
      *error = relative.substr(0, slash) + " is not a folder of ours (" + Errno() + ")";
      return Fd();
    }
    dir = std::move(next);
  }
}

bool Exists(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The progress routine of the member being written (SFDOSPECIAL's
// routine has no context of its own).
struct Progress {
  const ExtractOptions* options = nullptr;
  std::string label;
  // 101 lies outside 0 to 100, so the first report differs from it and is shown, even when it is
  // 0.
  uint32_t lastShown = 101;
};
Progress* gProgress = nullptr;

int16_t OnProgress(uint32_t /*value*/, uint32_t percent) {
  Progress* p = gProgress;
  if (p == nullptr) return 0;
  if (p->options->progress && percent != p->lastShown) {
    std::fprintf(p->options->messages, "sfview: %s: %u%%\n", p->label.c_str(), percent);
    p->lastShown = percent;
  }
  return p->options->cancel != nullptr && *p->options->cancel != 0 ? 1 : 0;
}

// The request block of SFDOSPECIAL.
class RequestBlock {
 public:
  // Both numbers go in as 16-bit words, low byte first: member 300 (0x012C) is stored as 2C 01.
  // ok_ stays false when the block cannot be locked.
  RequestBlock(int fd, uint32_t member) : block_(GlobalAlloc(GHND, SF_EXTRACT_REQUEST_SIZE)) {
    auto* p = static_cast<uint8_t*>(GlobalLock(block_));
    if (p == nullptr) return;
    const auto h = static_cast<uint16_t>(fd);
    const auto m = static_cast<uint16_t>(member);
    p[SF_EXTRACT_REQUEST_HANDLE] = static_cast<uint8_t>(h);
    p[SF_EXTRACT_REQUEST_HANDLE + 1] = static_cast<uint8_t>(h >> 8);
    p[SF_EXTRACT_REQUEST_MEMBER] = static_cast<uint8_t>(m);
    p[SF_EXTRACT_REQUEST_MEMBER + 1] = static_cast<uint8_t>(m >> 8);
    GlobalUnlock(block_);
    ok_ = true;
  }
  ~RequestBlock() {
    if (block_ != 0) GlobalFree(block_);
  }
  RequestBlock(const RequestBlock&) = delete;
  RequestBlock& operator=(const RequestBlock&) = delete;
  bool ok() const { return ok_; }
  HGLOBAL16 handle() const { return block_; }

 private:
  HGLOBAL16 block_;
  bool ok_ = false;
};

class Extractor {
 public:
  Extractor(Document& doc, const ExtractOptions& options) : doc_(doc), options_(options) {}

  bool Run(const std::filesystem::path& dir, const std::vector<ArchiveMember>& members) {
    std::error_code ec;
    // The error is not looked at, because the open that follows shows whether the folder can be
    // used.
    std::filesystem::create_directories(dir, ec);
    root_ = Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.ok()) {
      Say(dir.string() + ": " + Errno());
      return false;
    }
    dir_ = dir.string();
    bool ok = true;
    // One stands before `ok` in the expression, so the remaining members are still tried after one
    // has failed.
    for (const ArchiveMember* m : Chosen(members, &ok)) ok = One(*m) && ok;
    return ok;
  }

 private:
  void Say(const std::string& line) const { std::fprintf(options_.messages, "sfview: %s\n", line.c_str()); }

  // The members the options name, in the order named (all by default).
  std::vector<const ArchiveMember*> Chosen(const std::vector<ArchiveMember>& members, bool* ok) const {
    std::vector<const ArchiveMember*> chosen;
    if (options_.members.empty()) {
      for (const ArchiveMember& m : members) chosen.push_back(&m);
      return chosen;
    }
    for (const std::string& want : options_.members) {
      // Up to nine digits are taken as a member number, which std::stoul can hold on any platform.
      // "12" selects number 12, while a text of ten digits is compared with the stored names.
      const bool number = !want.empty() && want.size() <= 9 &&
                          std::all_of(want.begin(), want.end(), [](char c) { return c >= '0' && c <= '9'; });
      const auto found = std::find_if(members.begin(), members.end(), [&](const ArchiveMember& m) {
        return number ? m.number == std::stoul(want) : m.Stored() == want;
      });
      if (found == members.end()) {
        Say(want + ": no such member");
        *ok = false;
      } else {
        chosen.push_back(&*found);
      }
    }
    return chosen;
  }

  bool One(const ArchiveMember& m) {
    std::vector<std::string> warnings;
    const std::string relative = MemberPath(m.Stored(), &warnings);
    const std::string label = "member " + std::to_string(m.number) + " " + m.Stored();
    for (const std::string& w : warnings) Say(label + ": " + w);
    if (relative.empty()) {
      Say(label + ": nothing is left of the name; skipped");
      return true;
    }
    // With a limit of 100 and 80 taken, a member of 30 is skipped and the total stays at 80, so a
    // later one of 20 still fits.
    if (total_ + m.size > options_.maxBytes) {
      Say(label + ": skipped: its " + std::to_string(m.size) + " bytes would take the total past " +
          std::to_string(options_.maxBytes));
      return false;
    }
    total_ += m.size;

    std::string leaf;
    std::string error;
    const Fd parent = OpenParent(root_.get(), relative, &leaf, &error);
    const std::string target = dir_ + "/" + relative;
    if (!parent.ok()) {
      Say(label + ": " + error);
      return false;
    }
    // This check spares the plug-in the work; the renaming at the end tests again, in one step
    // with taking the name.
    if (Exists(parent.get(), leaf)) {
      Say(label + ": " + target + " exists; kept as it is");
      return false;
    }
    std::string temporary = ".";
    // At most 200 bytes of the leaf are used, which leaves room for the suffix under the usual
    // limit of 255. Process id and counter keep the names apart, and O_EXCL refuses a name already
    // there.
    temporary.append(leaf, 0, 200);
    temporary.append(".part-").append(std::to_string(::getpid())).append("-").append(std::to_string(++made_));
    Fd out(::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.ok()) {
      Say(label + ": cannot make a file beside " + target + ": " + Errno());
      return false;
    }
    uint16_t result = SF_EXTRACT_NOMEMORY;
    const RequestBlock request(out.get(), m.number);
    Progress progress{&options_, label};
    gProgress = &progress;
    const bool called = request.ok() && doc_.DoSpecial(request.handle(), &OnProgress, m.number, &result);
    // `progress` is a local of this call, so the global pointer must not outlive it.
    gProgress = nullptr;
    out = Fd();
    if (!called) {
      ::unlinkat(parent.get(), temporary.c_str(), 0);
      Say(label + ": " + (request.ok() ? doc_.message() : std::string("out of memory")));
      return false;
    }
    if (result != SF_EXTRACT_DONE) {
      ::unlinkat(parent.get(), temporary.c_str(), 0);
      Say(label + ": " + ExtractResultText(result));
      return false;
    }
    if (!Rename(parent.get(), temporary, leaf)) {
      const std::string why = Errno();
      ::unlinkat(parent.get(), temporary.c_str(), 0);
      Say(label + ": " + target + (errno == EEXIST ? " exists; kept as it is" : ": " + why));
      return false;
    }
    Say(label + " -> " + target + ": " + ExtractResultText(result));
    return true;
  }

  // The temporary file takes its name, unless the name is taken.
  static bool Rename(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean that the call or its flag is not supported here. Other errors, EEXIST
    // among them, are the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a link fails the same way.
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
    ::unlinkat(dir, from.c_str(), 0);
    return true;
  }

  Document& doc_;
  const ExtractOptions& options_;
  Fd root_;
  std::string dir_;
  uint64_t total_ = 0;
  uint64_t made_ = 0;
};

}  // namespace

bool ExtractMembers(Document& doc, const std::vector<ArchiveMember>& members, const std::filesystem::path& dir,
                    const ExtractOptions& options) {
  return Extractor(doc, options).Run(dir, members);
}

}  // namespace sf::host
