/*
 * Loads objects from a presentation stream through a handle table and parses the trees, run arrays
 * and text blocks inside them. Open has to succeed before Get can return an object, and Get reads
 * each object's bytes when they are first wanted. The parsers take a View, and those that read
 * nested data share one offset by reference, so each leaves it where the next must begin. Trees
 * copy their data, while arrays and text blocks keep views into the store and must not outlive
 * Close.
 */
#include "store.hpp"

#include <algorithm>
#include <new>

namespace ppt {

namespace {

// Words are read low byte first, so the stream begins with the bytes ED DE AD 0B.
constexpr uint16_t kMagic0 = 0xDEED;
constexpr uint16_t kMagic1 = 0x0BAD;
constexpr size_t kHeaderSize = 20;

// A zero-filled buffer of `size` bytes; false when the memory is not there.
bool Allocate(std::vector<uint8_t>& bytes, uint64_t size) {
  try {
    // The zero fill matters because callers ignore how many bytes a read returned: after a short
    // read the tail is zeros.
    bytes.assign(static_cast<size_t>(size), 0);
    return true;
  } catch (const std::bad_alloc&) {
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
}

}  // namespace

// ---- the store ----

Store::Opened Store::Open(const Source& source) {
  Close();
  source_ = source;
  // Refers to a member of source_, so it must be bound after source_ is assigned.
  const Source::Reader& front = source_.head ? source_.head : source_.read;
  uint8_t head[kHeaderSize] = {};
  front(0, head, kHeaderSize);
  const View h(head, kHeaderSize);
  if (h.U16(0) != kMagic0 || h.U16(2) != kMagic1) return Opened::BadMagic;
  const uint32_t tableOffset = h.U32(8);
  const uint16_t n = h.U16(12);
  const uint16_t rootSize = h.U16(14);

  if (!Allocate(root_, rootSize)) return Opened::NoMemory;
  front(kHeaderSize, root_.data(), rootSize);

  std::vector<uint8_t> table;
  if (!Allocate(table, uint64_t{n} * 8)) return Opened::NoMemory;
  front(tableOffset, table.data(), table.size());
  try {
    entries_.resize(n);
  } catch (const std::bad_alloc&) {
    entries_.clear();
    return Opened::NoMemory;
  }
  const View t(table.data(), table.size());
  for (uint16_t i = 0; i < n; ++i) {
    // Each entry is 8 bytes, size then offset. Entries that a short read did not reach have size 0
    // and so yield empty views.
    entries_[i].size = TableValue(t.U32(uint64_t{i} * 8));
    entries_[i].offset = TableValue(t.U32(uint64_t{i} * 8 + 4));
  }
  return Opened::Ok;
}

bool Store::Load(Entry& e) {
  if (e.loaded || e.size == 0) return true;
  // Nothing larger than the stream is ever allocated: an object that would
  // reach past its end is left unloaded.
  if (uint64_t{e.offset} + e.size > source_.size) return false;
  if (!Allocate(e.bytes, e.size)) {
    memoryFailed_ = true;
    return false;
  }
  source_.read(e.offset, e.bytes.data(), e.size);
  return true;
}

View Store::Get(uint32_t value) {
  if (!IsHandle(value)) return {};
  Entry& e = entries_[value];
  // Recorded before loading, so a valid handle counts as the last one even when its object cannot
  // be loaded.
  last_ = static_cast<uint16_t>(value);
  if (!e.loaded) {
    // The entry stays unloaded on failure, so the next Get tries again.
    if (!Load(e)) return {};
    e.loaded = true;
    e.pinned = true;  // every object stays until the store is closed
    ++e.uses;
  }
  return View(e.bytes.data(), e.bytes.size());
}

void Store::Close() {
  entries_.clear();
  entries_.shrink_to_fit();
  root_.clear();
  root_.shrink_to_fit();
  source_ = Source{};
  last_ = kNoHandle;
  memoryFailed_ = false;
}

// ---- trees ----

Tree Tree::FromList(View list) {
  Tree t;
  const uint16_t count = list.U16(0);
  const uint32_t d = list.U32(2);
  t.dataSize_ = std::max<uint32_t>(d, 2);
  // Computed in 64 bits so that a huge d cannot wrap. With d = 10 the stride is 16 and elements
  // start at 16, 32, 48.
  const uint64_t stride = 6 + uint64_t{d};
  int cur = kNone;
  int lastTop = kNone;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 16 + i * stride;
    // Elements the object does not hold are not there at all.
    if (at >= list.size()) break;
    // Bit 0 makes the element a child of cur, and bit 1 moves cur up to the parent afterwards.
    // Flags 0, 1, 2, 0 give top-level nodes 0 and 3, with 1 and 2 as children of 0.
    const uint8_t flags = list.U8(at);
    const View data = list.Sub(at + 6, d);
    const int n = static_cast<int>(t.nodes_.size());
    t.nodes_.push_back(Node{});
    Node& node = t.nodes_.back();
    node.data.assign(data.data(), data.data() + data.size());
    if ((flags & 1) != 0 && cur != kNone) {
      // The first child of the current node, in front of its children.
      node.parent = cur;
      node.next = t.At(cur).child;
      if (node.next != kNone) t.At(node.next).prev = n;
      t.At(cur).child = n;
    } else if (cur != kNone) {
      // After the current node, at its level.
      node.parent = t.At(cur).parent;
      node.prev = cur;
      node.next = t.At(cur).next;
      if (node.next != kNone) t.At(node.next).prev = n;
      t.At(cur).next = n;
      if (node.parent == kNone && lastTop == cur) lastTop = n;
    } else {
      // At the end of the top level.
      node.prev = lastTop;
      if (lastTop != kNone) {
        t.At(lastTop).next = n;
      } else {
        t.first_ = n;
      }
      lastTop = n;
    }
    cur = n;
    // For a top-level node this sets cur to kNone, so the next element is appended after lastTop
    // whatever its bit 0 says.
    if ((flags & 2) != 0) cur = t.At(n).parent;
  }
  // The list's current element, counted from the first node.
  const int16_t wanted = static_cast<int16_t>(list.U16(6));
  t.current_ = kNone;
  // Counts nodes in walking order, children included. A number past the last node leaves no
  // current node, except 0x7FFF, which selects the last.
  if (wanted > 0) t.Step(kFromStart, wanted);
  return t;
}

// Gives the next node in preorder. Without descent only the children of `from` are passed over;
// the climb to an ancestor's sibling still happens.
int Tree::Forward(int from, bool descend) const {
  if (from == kNone) return first_;
  const Node& n = At(from);
  if (descend && n.child != kNone) return n.child;
  // The next sibling, else that of the nearest ancestor that has one. The
  // walk up is bounded by the node count, whatever the links say.
  int at = from;
  for (size_t guard = 0; at != kNone && guard <= nodes_.size(); ++guard) {
    if (At(at).next != kNone) return At(at).next;
    at = At(at).parent;
  }
  return kNone;
}

// Undoes Forward with descent: the last, deepest descendant of the previous sibling, else the
// parent.
int Tree::Backward(int from) const {
  if (from == kNone) return kNone;
  const Node& n = At(from);
  if (n.prev == kNone) return n.parent;
  int at = n.prev;
  for (size_t guard = 0; guard <= nodes_.size(); ++guard) {
    int child = At(at).child;
    if (child == kNone) return at;
    while (At(child).next != kNone) child = At(child).next;
    at = child;
  }
  return at;
}

bool Tree::Passes(int node, uint16_t flags) const {
  const bool branch = At(node).child != kNone;
  // Tested first, so kSkipBranches wins when both skip flags are set.
  if ((flags & kSkipBranches) != 0) return !branch;
  if ((flags & kSkipLeaves) != 0) return branch;
  return true;
}

int Tree::Step(uint16_t flags, int16_t count) {
  // An empty low digit turns into kFromStart. To move on from the current node a caller must set
  // another bit there, such as 0x2.
  if ((flags & 0x000F) == 0) flags |= 0x0001;
  if ((flags & 0x00F0) == 0) flags |= 0x0010;
  if ((flags & 0x0F00) == 0) flags |= 0x0100;
  const int kept = current_;
  if ((flags & kParent) != 0) {
    const int parent = current_ == kNone ? kNone : At(current_).parent;
    if (parent == kNone) return kNone;
    current_ = parent;
    return parent;
  }
  if (count == 0) {
    if ((flags & kFromStart) != 0) current_ = kNone;
    return kNone;
  }
  int at = (flags & kFromStart) != 0 ? kNone : current_;
  const bool forward = count > 0;
  const bool descend = (flags & kNoDescent) == 0;
  const bool farthest = count == kAsFarAsPossible;
  // Widened before negating, since -32768 has no positive int16_t counterpart.
  uint32_t steps = forward ? static_cast<uint32_t>(count) : static_cast<uint32_t>(-int32_t{count});
  int reached = kNone;
  // Every node is met at most once a walk; the guard holds even if the
  // links were damaged.
  for (size_t guard = 0; steps > 0 && guard <= nodes_.size(); ++guard) {
    const int next = forward ? Forward(at, descend) : Backward(at);
    if (next == kNone) break;
    at = next;
    // A node that is filtered out is walked through but does not use up a step.
    if (!Passes(at, flags)) continue;
    reached = at;
    --steps;
  }
  // Running out of nodes fails an ordinary count: 5 steps over 3 nodes give kNone, whereas
  // kAsFarAsPossible settles on the last node that passed.
  if (steps == 0 || (farthest && reached != kNone)) {
    current_ = reached;
    return reached;
  }
  current_ = kept;
  return kNone;
}

// ---- arrays, runs, text blocks ----

CountedArray ReadCountedArray(View data, uint64_t& offset) {
  CountedArray a;
  a.elementSize = data.U16(offset);
  a.count = data.U32(offset + 2);
  offset += 6;
  const uint64_t length = uint64_t{a.elementSize} * a.count;
  if (a.count != 0) a.bytes = data.Sub(offset, length);
  // Moves by the declared length even when the object holds less, so later fields then read as 0.
  offset += length;
  return a;
}

Runs ReadRuns(View data, uint64_t& offset) {
  Runs r;
  r.recordSize = data.U16(offset);
  r.value = data.U32(offset + 2);
  offset += 6;
  r.array = ReadCountedArray(data, offset);
  r.index = 0;
  r.end = r.LengthOf(0);
  return r;
}

View Runs::Base(uint32_t i) const {
  const uint32_t n = count();
  if (n == 0) return {};
  return array.Element(std::min(i, n - 1));
}

// Keeps end equal to the summed lengths of runs 0 to index. With lengths 5, 3, 4, Seek(6) gives
// index 1 and end 8, then Seek(4) returns to index 0 and end 5.
void Runs::Seek(uint64_t position) {
  const uint32_t n = count();
  if (n == 0) return;
  if (index >= n) {
    index = 0;
    end = LengthOf(0);
  }
  while (end <= position && index + 1 < n) {
    ++index;
    end += LengthOf(index);
  }
  while (index > 0 && end - LengthOf(index) > position) {
    end -= LengthOf(index);
    --index;
  }
}

TextBlock ReadTextBlock(View data, uint64_t& offset, uint16_t type) {
  TextBlock b;
  offset += offset & 1;
  b.head = data.Sub(offset, 12);
  offset += 12;
  b.frame = data.Sub(offset, 24);
  offset += 24;
  b.chars = ReadCountedArray(data, offset);
  // Characters may end on an odd offset, but the run arrays start on an even one.
  offset += offset & 1;
  b.paragraphs = ReadRuns(data, offset);
  b.characters = ReadRuns(data, offset);
  // This is the declared count, which can exceed the runs actually held, as given by
  // paragraphs.count().
  b.paragraphCount = b.paragraphs.array.count;
  b.type = type;
  b.present = true;
  return b;
}

TextBlock TextHolder::At(uint64_t& offset) {
  // The default block has present false, which is how a caller sees that the sequence has ended.
  if (offset >= store_.size()) return {};
  const uint16_t type = store_.U16(offset);
  offset += 16;
  return ReadTextBlock(store_, offset, type);
}

TextBlock TextHolder::Load(uint16_t kind) {
  if (kind == 0 || kind == 1) {
    // A local offset, so loading the title or body does not disturb the sequence position in
    // offset_.
    uint64_t at = store_.U32(kind * 4u);
    return At(at);
  }
  return At(offset_);
}

}  // namespace ppt
