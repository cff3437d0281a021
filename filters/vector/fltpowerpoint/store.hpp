// The presentation's object store: a 20-byte header, a root block and a
// handle table giving each object's size and place in the stream. Objects
// are loaded when first asked for and stay loaded (pinned) until the store
// is closed, so a view of one stays valid as long as the store. Nothing loaded is ever written to: what a reader derives from
// an object (trees, slide records, resolved lists) lives in its own tables.
//
// Every read of loaded data goes through `View`, a bounded window: a field
// outside the object reads as 0 and a window outside it is empty, so no
// value taken from the document can reach memory the object does not own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ppt {

// A read-only window on loaded bytes. Reads outside it give 0.
class View {
 public:
  View() = default;
  View(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return data_; }

  uint8_t U8(uint64_t at) const { return at < size_ ? data_[at] : uint8_t{0}; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  int16_t S16(uint64_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(uint64_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }

  // The part of [at, at + length) that lies inside the window.
  View Sub(uint64_t at, uint64_t length) const {
    if (at >= size_) return {};
    const uint64_t left = size_ - at;
    return View(data_ + at, static_cast<size_t>(length < left ? length : left));
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Where the store's bytes come from: reads `count` bytes at `offset` into
// `buffer`, answering how many it got (fewer at the end of the data).
// `head`, when given, reads the header, the root block and the handle
// table (the document's buffered stream); `read` reads the objects.
struct Source {
  using Reader = std::function<uint64_t(uint64_t offset, uint8_t* buffer, uint64_t count)>;
  Reader read;
  Reader head;
  uint64_t size = 0;  // the stream's length
};

class Store {
 public:
  enum class Opened { Ok, BadMagic, NoMemory };
  static constexpr uint16_t kNoHandle = 0xFFFF;

  // Reads the header, the root block and the handle table.
  Opened Open(const Source& source);

  uint16_t count() const { return static_cast<uint16_t>(entries_.size()); }
  View root() const { return View(root_.data(), root_.size()); }

  // A value names an object only when bit 15 is clear and it is below N.
  bool IsHandle(uint32_t value) const { return value < entries_.size() && (value & 0x8000u) == 0; }
  // The object's bytes, loaded on first use; empty for a value that is no
  // handle, an object of size 0, one that reaches past the stream, or one
  // whose memory could not be had (`memoryFailed` then turns true).
  View Get(uint32_t value);
  // The handle last asked for through Get (kNoHandle before any).
  uint16_t last() const { return last_; }
  bool memoryFailed() const { return memoryFailed_; }
  void ClearMemoryFailure() { memoryFailed_ = false; }

  // What the table says of an entry, flag bits masked off (for tests).
  uint32_t SizeOf(uint16_t handle) const { return handle < entries_.size() ? entries_[handle].size : 0; }
  bool Loaded(uint16_t handle) const { return handle < entries_.size() && entries_[handle].loaded; }
  uint16_t Uses(uint16_t handle) const { return handle < entries_.size() ? entries_[handle].uses : 0; }

  void Close();

 private:
  struct Entry {
    uint32_t size = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    bool loaded = false;
    bool pinned = false;
    uint16_t uses = 0;
  };

  bool Load(Entry& e);

  Source source_;
  std::vector<uint8_t> root_;
  std::vector<Entry> entries_;
  uint16_t last_ = kNoHandle;
  bool memoryFailed_ = false;
};

// Masks the flag bits (14 and 15 of the high word) off a size or offset.
constexpr uint32_t TableValue(uint32_t raw) { return raw & 0x3FFFFFFFu; }

// ---- trees made from list objects ----

// A list object: element count, element data size d (low word first), the
// 1-based current element, 8 bytes; elements from +16, each a 6-byte prefix
// (flags in its first byte) and d data bytes.
class Tree {
 public:
  static constexpr int kNone = -1;
  enum Flag : uint16_t {
    kFromStart = 0x1,
    kSkipLeaves = 0x20,
    kSkipBranches = 0x40,
    kParent = 0x80,
    kNoDescent = 0x200,
  };
  static constexpr int16_t kAsFarAsPossible = 0x7FFF;

  struct Node {
    int next = kNone, prev = kNone, parent = kNone, child = kNone;
    std::vector<uint8_t> data;  // the element's data bytes (those the object holds)
    View view() const { return View(data.data(), data.size()); }
  };

  // Builds the tree of a loaded list object.
  static Tree FromList(View list);

  size_t size() const { return nodes_.size(); }
  uint32_t dataSize() const { return dataSize_; }
  int first() const { return first_; }
  int current() const { return current_; }
  void SetCurrent(int node) { current_ = node; }
  const Node& node(int i) const { return nodes_[static_cast<size_t>(i)]; }
  bool Valid(int i) const { return i >= 0 && static_cast<size_t>(i) < nodes_.size(); }

  // Moves the current node: the node reached, or kNone (the current node
  // then stays as it was, except that count 0 with kFromStart resets it).
  int Step(uint16_t flags, int16_t count);

 private:
  int Forward(int from, bool descend) const;
  int Backward(int from) const;
  bool Passes(int node, uint16_t flags) const;

  Node& At(int i) { return nodes_[static_cast<size_t>(i)]; }
  const Node& At(int i) const { return nodes_[static_cast<size_t>(i)]; }

  std::vector<Node> nodes_;
  uint32_t dataSize_ = 2;
  int first_ = kNone;
  int current_ = kNone;
};

// ---- arrays, runs and text blocks inside loaded data ----

// A counted array: element size d, element count n, then d x n bytes.
struct CountedArray {
  View bytes;  // what the object holds of the d x n bytes
  uint16_t elementSize = 0;
  uint32_t count = 0;
  View Element(uint32_t i) const {
    return i < count ? bytes.Sub(uint64_t{i} * elementSize, elementSize) : View();
  }
  // The elements the object holds whole (none when they have no size).
  uint32_t Held() const {
    if (elementSize == 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() / elementSize));
  }
};

// Reads a counted array at `offset`, moving it past the array.
CountedArray ReadCountedArray(View data, uint64_t& offset);

// A run array: run record size R, a value, then a counted array of run
// records, each beginning with its length in characters.
struct Runs {
  CountedArray array;
  uint16_t recordSize = 0;
  uint32_t value = 0;
  uint32_t index = 0;  // the current run
  uint64_t end = 0;    // the character position where the current run ends

  // Run record i; an index past the runs the object holds selects the last
  // of them (a count beyond the object cannot make a seek walk runs that
  // are not there).
  View Base(uint32_t i) const;
  uint32_t count() const { return array.Held(); }
  View Current() const { return Base(index); }
  uint32_t LengthOf(uint32_t i) const { return Base(i).U32(0); }
  // Makes the run holding `position` current (the last run when the
  // position is at or past its end).
  void Seek(uint64_t position);
};

Runs ReadRuns(View data, uint64_t& offset);

enum TextType : uint16_t { kTitleText = 0, kBodyText = 1, kOtherText = 4 };

struct TextBlock {
  CountedArray chars;
  Runs paragraphs;
  Runs characters;
  uint32_t paragraphCount = 0;  // the paragraph runs' count, as the block keeps it
  View head;                    // the 12 bytes
  View frame;                   // the 24 bytes
  uint16_t type = kOtherText;
  bool present = false;
  uint32_t length() const { return chars.count; }
};

TextBlock ReadTextBlock(View data, uint64_t& offset, uint16_t type);

// The text blocks of a drawing's text store: the title's and the body's
// blocks at the offsets of its first two 32-bit values, the others one
// after another from offset 14, each behind a 16-byte header whose first
// word is its text type.
class TextHolder {
 public:
  explicit TextHolder(View store) : store_(store) {}
  // Kind 0 the title, 1 the body, 4 the next block in sequence.
  TextBlock Load(uint16_t kind);

 private:
  TextBlock At(uint64_t& offset);
  View store_;
  uint64_t offset_ = 14;
};

// ---- lists with entries (rulers, colour schemes, fonts) ----

// Entry count at +6, entry size E at +12, entries from +18, each a 2-byte
// prefix and E bytes.
struct EntryList {
  View list;
  uint16_t count() const { return list.U16(6); }
  uint16_t entrySize() const { return list.U16(12); }
  View Entry(uint32_t i) const {
    if (i >= count()) return {};
    const uint64_t size = entrySize();
    return list.Sub(18 + uint64_t{i} * (2 + size) + 2, size);
  }
};

}  // namespace ppt
