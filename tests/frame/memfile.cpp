/*
 * Serves the host's file routines from a byte vector, so that tests can see each call a stream
 * filter makes and choose which one fails. The constructor fills the routine table; a routine
 * recovers its MemFile from the HostFile pointer, records the call first and then answers, so
 * failed calls are in the list too. Open requests carry no file of their own, so they go to the
 * single Opener, which records them and hands out MemFiles that it keeps owning.
 */
#include "memfile.hpp"

#include <algorithm>

namespace sftest {

namespace {

// The caller has already counted the current call in seen, so n = 2 hits the second call and no
// other; n = 0 matches nothing.
bool Nth(uint32_t& n, uint32_t seen) { return n != 0 && seen == n; }

int32_t CloseRoutine(HostFile* self) {
  MemFile* m = MemFile::Of(self);
  m->calls.emplace_back(Op::Close);
  m->closed = true;
  return m->closeAnswer;
}

int32_t ReadRoutine(HostFile* self, void* buffer, uint32_t count, uint32_t* got) {
  MemFile* m = MemFile::Of(self);
  m->calls.emplace_back(Op::Read, count);
  ++m->readsSeen;
  if (m->failReads || Nth(m->failNthRead, m->readsSeen)) {
    if (got != nullptr) *got = 0x12345;  // garbage that a caller must not trust
    return 1;
  }
  const uint32_t size = static_cast<uint32_t>(m->data.size());
  // A seek may leave pos past the end. The comparison keeps the unsigned subtraction from
  // wrapping: size 10 and pos 12 give 0 bytes, not a huge count.
  const uint32_t available = m->pos < size ? size - m->pos : 0;
  const uint32_t n = std::min(count, available);
  if (n != 0) std::memcpy(buffer, m->data.data() + m->pos, n);
  m->pos += n;
  // Only the reported count grows; the buffer and pos still follow the real n.
  if (got != nullptr) *got = n + m->overDeliver;
  return 0;
}

int32_t SeekRoutine(HostFile* self, uint16_t whence, int32_t offset) {
  MemFile* m = MemFile::Of(self);
  m->calls.emplace_back(Op::Seek, whence, offset);
  ++m->seeksSeen;
  if (m->failSeeks || Nth(m->failNthSeek, m->seeksSeen)) return 1;
  int64_t base = 0;
  if (whence == HOSTSEEK_CUR) base = m->pos;
  if (whence == HOSTSEEK_END) base = static_cast<int64_t>(m->data.size());
  const int64_t target = base + offset;
  // A target before the start fails and leaves pos as it was, while one past the end is accepted.
  if (target < 0) return 1;
  m->pos = static_cast<uint32_t>(target);
  return 0;
}

int32_t TellRoutine(HostFile* self, uint32_t* position) {
  MemFile* m = MemFile::Of(self);
  m->calls.emplace_back(Op::Tell);
  if (m->failTells) return 1;
  *position = m->pos;
  return 0;
}

int32_t QueryRoutine(HostFile* self, uint32_t code, uint32_t argument) {
  MemFile* m = MemFile::Of(self);
  m->calls.emplace_back(Op::Query, code, argument);
  return m->queryAnswer;
}

}  // namespace

MemFile::MemFile(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
  vt.close = &CloseRoutine;
  vt.read = &ReadRoutine;
  vt.unused = nullptr;
  vt.seek = &SeekRoutine;
  vt.tell = &TellRoutine;
  vt.query = &QueryRoutine;
  vt.open = &OpenRoutine;
}

size_t MemFile::Count(Op op) const {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [op](const HostCall& c) { return c.op == op; }));
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = PatternByte(i);
  return v;
}

Opener& Opener::Get() {
  static Opener opener;
  return opener;
}

void Opener::Reset() {
  // Clearing opened destroys the MemFiles, so HostFile pointers handed out earlier must no longer
  // be used.
  calls.clear();
  succeedKinds.clear();
  companionBytes.clear();
  opened.clear();
}

int32_t OpenRoutine(HostFile** result, uint32_t kind, void* spec, uint32_t mode) {
  Opener& o = Opener::Get();
  HostCall call(Op::Open, kind, mode);
  if (kind == HOSTOPEN_PATH) {
    call.name = static_cast<const char*>(spec);
  } else {
    const auto* s = static_cast<const HostOpenSpec*>(spec);
    // The name must be terminated inside its 256 bytes.
    call.name.assign(s->name, strnlen(s->name, sizeof s->name));
    call.parent = s->parent;
    call.specTailZero = std::all_of(s->name + call.name.size(), s->name + sizeof s->name,
                                    [](char c) { return c == 0; });
  }
  o.calls.push_back(call);
  // The request is recorded by now, so a refused kind still shows in calls; *result is left
  // untouched.
  if (std::find(o.succeedKinds.begin(), o.succeedKinds.end(), kind) == o.succeedKinds.end()) {
    return 1;
  }
  o.opened.push_back(std::make_unique<MemFile>(o.companionBytes));
  *result = o.opened.back()->file();
  return 0;
}

}  // namespace sftest
