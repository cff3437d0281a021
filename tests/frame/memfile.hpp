// An in-memory HostFile that records every call and fails on demand, and a
// recorder of the open requests that plug-ins make through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sf/hostif.h"

namespace sftest {

enum class Op { Close, Read, Seek, Tell, Query, Open };

struct HostCall {
  explicit HostCall(Op o, int64_t first = 0, int64_t second = 0) : op(o), a(first), b(second) {}
  Op op;
  int64_t a = 0;  // read: count; seek: whence; query: code; open: kind
  int64_t b = 0;  // seek: offset; query: argument; open: mode
  std::string name;  // open: the path (kind 1) or the name in the HostOpenSpec
  const void* parent = nullptr;  // open: the parent in the HostOpenSpec
  bool specTailZero = false;     // open: every byte of the name field after the name is 0
};

struct MemFile {
  HostFile vt;  // first, so the routines find the MemFile from the HostFile
  std::vector<uint8_t> data;
  uint32_t pos = 0;
  std::vector<HostCall> calls;
  bool closed = false;

  // Failures on demand. A "fail the n-th" counter is 1-based and counts the
  // calls of that routine from now on; 0 means never.
  bool failReads = false;
  uint32_t failNthRead = 0;
  bool failSeeks = false;
  uint32_t failNthSeek = 0;
  bool failTells = false;
  uint32_t overDeliver = 0;  // extra count claimed by every read
  int32_t queryAnswer = 1;
  int32_t closeAnswer = 0;

  uint32_t readsSeen = 0;
  uint32_t seeksSeen = 0;

  explicit MemFile(std::vector<uint8_t> bytes = {});
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  HostFile* file() { return &vt; }
  static MemFile* Of(HostFile* f) { return reinterpret_cast<MemFile*>(f); }

  size_t Count(Op op) const;
  void ClearCalls() { calls.clear(); }
};

// The bytes 0, 1, 2, ... (mod 251, so that a byte tells its position).
std::vector<uint8_t> Pattern(size_t n);
inline uint8_t PatternByte(size_t i) { return static_cast<uint8_t>(i % 251u); }

// Open requests reach this one recorder (HostFile.open takes no self).
struct Opener {
  std::vector<HostCall> calls;
  // The kinds that succeed, and the file each success hands out.
  std::vector<uint32_t> succeedKinds;
  std::vector<uint8_t> companionBytes;
  std::vector<std::unique_ptr<MemFile>> opened;

  static Opener& Get();
  void Reset();
};

int32_t OpenRoutine(HostFile** result, uint32_t kind, void* spec, uint32_t mode);

}  // namespace sftest
