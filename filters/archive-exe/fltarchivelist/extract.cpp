// Extraction of one member (SFDOSPECIAL):
//
//   Request   lock the request block, take the descriptor and the member
//             number (no lock: NOMEMORY)
//   Find      the member's central header, counting file members in
//             central-directory order (FindMember; none: NOMEMBER)
//   Blocks    the three work blocks, then the local header is checked
//             (CheckLocal): "PK" 3 4 with the central header's method, else
//             DAMAGED; encryption in either header: ENCRYPTED; a method not
//             decoded: METHOD. Nothing is written before this passes.
//   Decode    the input and output buffers, then the method (Decode) into
//             the window, whose every flush is written and reported
//             (MemberSink); the final progress call of 100, the last write
//   Verify    the size and the CRC-32 of the central header
//
// The first outcome other than DONE stands: a short write stays a short
// write, a cancel a cancel. Sizes, CRC and the input's length come from the
// central header (a local header may leave them to a data descriptor).
#include "extract.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "hostinput.hpp"
#include "sf/platform.h"
#include "sf/stream.hpp"
#include "zip/crc32.hpp"
#include "zip/decode.hpp"
#include "zip/inflate.hpp"
#include "zip/legacy.hpp"
#include "zipformat.hpp"

namespace ziparchive {
namespace {


// A moveable global block, locked while it lives.
class LockedBlock {
 public:
  explicit LockedBlock(size_t bytes) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE, static_cast<uint32_t>(bytes));
    if (handle_ != 0) data_ = static_cast<uint8_t*>(GlobalLock(handle_));
    if (data_ != nullptr) size_ = bytes;
  }
  ~LockedBlock() {
    if (data_ != nullptr) GlobalUnlock(handle_);
    if (handle_ != 0) GlobalFree(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::span<uint8_t> bytes() const { return {data_, size_}; }

 private:
  HGLOBAL16 handle_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The host's request block, locked for the call.
class RequestLock {
 public:
  explicit RequestLock(HGLOBAL16 block) : block_(block), data_(static_cast<uint8_t*>(GlobalLock(block))) {}
  ~RequestLock() {
    if (data_ != nullptr) GlobalUnlock(block_);
  }
  RequestLock(const RequestLock&) = delete;
  RequestLock& operator=(const RequestLock&) = delete;

  bool ok() const { return data_ != nullptr; }
  // A block too small to hold the member number names no member.
  bool whole() const { return GlobalSize(block_) >= SF_EXTRACT_REQUEST_SIZE; }
  int16_t Word(size_t at) const { return static_cast<int16_t>(data_[at] | data_[at + 1] << 8); }

 private:
  HGLOBAL16 block_;
  uint8_t* data_;
};

// The central header of member `number`, if the directory has it.
bool FindMember(Doc& d, int16_t number, zip::CentralHeader* found) {
  if (number < 0) return false;
  zip::Input in(FileOf(d));
  uint64_t at = d.state.firstCentralPos;
  int count = 0;
  while (at < d.state.fileSize) {
    std::array<uint8_t, zip::kCentralHeaderSize> raw{};
    if (in.ReadAt(at, raw.data(), raw.size()) != raw.size() ||
        zip::SignatureOf(std::span(raw).first(zip::kSignatureSize)) != zip::Signature::CentralHeader) {
      return false;
    }
    const zip::CentralHeader h = zip::CentralHeader::From(raw);
    std::array<uint8_t, zip::kMaxNameBytes> name{};
    const size_t kept = std::min<size_t>(h.nameLength, name.size());
    if (in.ReadAt(at + zip::kCentralHeaderSize, name.data(), kept) != kept) return false;
    if (zip::IsFileMember(std::span(name).first(kept)) && count++ == number) {
      *found = h;
      return true;
    }
    at += zip::kCentralHeaderSize + h.FollowingBytes();
  }
  return false;
}

// Stored, shrunk, reduced (2 to 5), imploded and deflated.
constexpr bool Decodes(uint16_t method) { return method <= 6 || method == 8; }

// The local header's verdict, and where the member's data begins.
uint16_t CheckLocal(Doc& d, const zip::CentralHeader& central, uint64_t* dataAt) {
  zip::Input in(FileOf(d));
  std::array<uint8_t, zip::kLocalHeaderSize> raw{};
  const uint64_t at = central.localHeaderOffset;
  if (in.ReadAt(at, raw.data(), raw.size()) != raw.size() ||
      zip::SignatureOf(std::span(raw).first(zip::kSignatureSize)) != zip::Signature::LocalHeader) {
    return SF_EXTRACT_DAMAGED;
  }
  const zip::LocalHeader local = zip::LocalHeader::From(raw);
  if (local.method != central.method) return SF_EXTRACT_DAMAGED;
  if ((local.flags & 1u) != 0 || central.Encrypted()) return SF_EXTRACT_ENCRYPTED;
  if (!Decodes(central.method)) return SF_EXTRACT_METHOD;
  *dataAt = at + zip::kLocalHeaderSize + local.nameLength + local.extraLength;
  return SF_EXTRACT_DONE;
}

// The member's compressed bytes, read on from the start of its data.
class MemberSource final : public zip::Source {
 public:
  MemberSource(HostFile* file, uint64_t at, uint32_t packedSize) : file_(file), left_(packedSize) {
    if (at >= zip::kPositionLimit || sf::HostFileSeek(file_, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) {
      left_ = 0;
    }
  }
  size_t Read(uint8_t* into, size_t count) override {
    const auto ask = static_cast<uint16_t>(std::min<uint64_t>({count, left_, 0xFFFF}));
    if (ask == 0) return 0;
    uint16_t got = 0;
    const int16_t r = sf::HostFileRead(file_, into, ask, &got);
    got = std::min(got, ask);
    left_ -= got;
    if (r != 0 || got == 0) left_ = 0;
    return got;
  }

 private:
  HostFile* file_;
  uint64_t left_;
};

// Writes and reports the output, keeping the first outcome that is not
// DONE and the CRC of everything decoded.
class MemberSink final : public zip::Sink {
 public:
  MemberSink(int handle, uint32_t size, SFPROGRESS_FN progress, uint32_t value)
      : handle_(handle), size_(size), progress_(progress), value_(value) {}

  bool Flush(std::span<const uint8_t> bytes) override {
    Write(bytes);
    total_ += bytes.size();
    if (Progress(Percent()) != 0) Set(SF_EXTRACT_CANCELLED);
    return result_ == SF_EXTRACT_DONE;
  }
  // The call of 100, then what is still buffered.
  void Finish(std::span<const uint8_t> pending) {
    Progress(100);
    if (!pending.empty()) Write(pending);
    total_ += pending.size();
  }

  void Set(uint16_t result) {
    if (result_ == SF_EXTRACT_DONE) result_ = result;
  }
  uint16_t result() const { return result_; }
  uint32_t crc() const { return crc_.Value(); }

 private:
  void Write(std::span<const uint8_t> bytes) {
    crc_.Update(bytes);
    uint16_t wrote = LWrite(handle_, bytes.data(), static_cast<uint16_t>(bytes.size()));
    if (wrote == 0xFFFF) wrote = 0;
    if (wrote < bytes.size()) Set(SF_EXTRACT_SHORTWRITE);
  }
  uint32_t Percent() const {
    if (size_ == 0) return 100;
    return static_cast<uint32_t>(std::min<uint64_t>(total_ * 100 / size_, 100));
  }
  int16_t Progress(uint32_t percent) const { return progress_ != nullptr ? progress_(value_, percent) : 0; }

  int handle_;
  uint32_t size_;
  SFPROGRESS_FN progress_;
  uint32_t value_;
  uint64_t total_ = 0;
  uint16_t result_ = SF_EXTRACT_DONE;
  zip::Crc32 crc_;
};

struct WorkBlocks {
  LockedBlock large{zip::kLiteralBlock};
  LockedBlock first{zip::kSmallBlock};
  LockedBlock second{zip::kSmallBlock};
  bool ok() const { return large.ok() && first.ok() && second.ok(); }
};

// Decodes the member's data into the window; DONE, or what stopped it.
uint16_t Decode(const zip::CentralHeader& central, zip::BitReader& bits, zip::PackedInput& input,
                zip::Window& window, const WorkBlocks& work) {
  const zip::InflateBlocks blocks{work.large.bytes(), work.first.bytes(), work.second.bytes()};
  zip::Decoded decoded = zip::Decoded::Complete;
  switch (central.method) {
    case 0: {
      // Stored: every byte of the input, which ends where the data does.
      bool ended = false;
      const bool whole = window.Stored(
          central.packedSize, [&input](uint8_t* into, size_t n) { return input.Take(into, n); }, &ended);
      if (!whole && !ended) decoded = zip::Refused(window);
      break;
    }
    case 1: decoded = zip::Unshrink(bits, window, blocks); break;
    case 6: decoded = zip::Explode(bits, window, central.flags, blocks); break;
    case 8: decoded = zip::Inflate(bits, window, blocks); break;
    default: decoded = zip::Unreduce(bits, window, central.method - 1u, blocks); break;
  }
  switch (decoded) {
    case zip::Decoded::Complete:
    case zip::Decoded::Stopped:  // the sink holds the reason
      return SF_EXTRACT_DONE;
    default:
      return SF_EXTRACT_DAMAGED;
  }
}

uint16_t Extract(Doc& d, uint16_t requestBlock, SFPROGRESS_FN progress, uint32_t value) {
  const RequestLock request(requestBlock);
  if (!request.ok()) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
    return SF_EXTRACT_NOMEMORY;
  }
  if (!request.whole()) return SF_EXTRACT_NOMEMBER;
  const int handle = request.Word(SF_EXTRACT_REQUEST_HANDLE);
  zip::CentralHeader central;
  if (!FindMember(d, request.Word(SF_EXTRACT_REQUEST_MEMBER), &central)) return SF_EXTRACT_NOMEMBER;

  const WorkBlocks work;
  if (!work.ok()) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
    return SF_EXTRACT_NOMEMORY;
  }
  uint64_t dataAt = 0;
  const uint16_t verdict = CheckLocal(d, central, &dataAt);
  if (verdict != SF_EXTRACT_DONE || handle == -1) return verdict;

  const LockedBlock inputBuffer(zip::PackedInput::kPiece);
  const LockedBlock outputBuffer(central.method == 8 ? zip::kInflateWindow : zip::kLegacyWindow);
  if (!inputBuffer.ok() || !outputBuffer.ok()) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
    return SF_EXTRACT_NOMEMORY;
  }
  MemberSource source(FileOf(d), dataAt, central.packedSize);
  zip::PackedInput input(source, inputBuffer.bytes());
  zip::BitReader bits(input);
  MemberSink sink(handle, central.size, progress, value);
  zip::Window window(outputBuffer.bytes(), central.size, sink);
  sink.Set(Decode(central, bits, input, window, work));
  sink.Finish(window.Pending());
  if (window.Produced() != central.size || sink.crc() != central.crc) sink.Set(SF_EXTRACT_DAMAGED);
  return sink.result();
}

}  // namespace

void ExtractMember(Doc& d, uint16_t requestBlock, SFPROGRESS_FN progress, uint32_t progressValue,
                   uint16_t* result) {
  if (result != nullptr) *result = SF_EXTRACT_DONE;
  const uint16_t outcome = Extract(d, requestBlock, progress, progressValue);
  if (result != nullptr) *result = outcome;
}

}  // namespace ziparchive
