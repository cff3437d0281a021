// The object store on its own: the handle table, what counts as a handle,
// objects that cannot be loaded, trees made from list objects and their
// walks, and the counted arrays and runs read out of loaded data.
#include <gtest/gtest.h>

#include <cstring>

#include "builder.hpp"
#include "store.hpp"

namespace {

using namespace ppttest;
using ppt::Store;
using ppt::Tree;
using ppt::View;

ppt::Source MemorySource(const Bytes& bytes) {
  ppt::Source s;
  s.read = [&bytes](uint64_t offset, uint8_t* buffer, uint64_t count) -> uint64_t {
    if (offset >= bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, static_cast<size_t>(n));
    return n;
  };
  s.size = bytes.size();
  return s;
}

TEST(PptStore, TableValuesLoseTheirFlagBits) {
  StoreBuilder b;
  Bytes big(0x10010, 0);
  big.back() = 0x5A;
  const uint16_t h = b.Add(big, 0xC000, 0x4000);  // size high word 0xC001
  const uint16_t small = b.Add({1, 2, 3}, 0x8000, 0xC000);
  const Bytes file = b.Build();
  Store s;
  ASSERT_EQ(s.Open(MemorySource(file)), Store::Opened::Ok);
  EXPECT_EQ(s.SizeOf(h), 0x10010u);
  const View v = s.Get(h);
  ASSERT_EQ(v.size(), 0x10010u);
  EXPECT_EQ(v.U8(0x1000F), 0x5A);
  EXPECT_EQ(s.Get(small).U8(2), 3);
  EXPECT_TRUE(s.Loaded(h));
  EXPECT_EQ(s.Uses(h), 1);
  s.Get(h);
  EXPECT_EQ(s.Uses(h), 1);  // loaded once
}

TEST(PptStore, ValuesThatAreNoHandles) {
  StoreBuilder b;
  for (int i = 0; i < 6; ++i) b.Add(Bytes(4, static_cast<uint8_t>(i)));
  b.AddRaw(100, 0x30000000);  // reaches far past the stream
  b.AddRaw(0, 20);            // empty
  const Bytes file = b.Build();
  Store s;
  ASSERT_EQ(s.Open(MemorySource(file)), Store::Opened::Ok);
  const uint32_t n = s.count();
  for (uint32_t value : {0x8005u, n, n + 1, 0xFFFFu, 0x10003u}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(s.IsHandle(value));
    EXPECT_TRUE(s.Get(value).empty());
  }
  EXPECT_EQ(s.Get(5).U8(0), 5);
  EXPECT_TRUE(s.Get(6).empty());
  EXPECT_FALSE(s.Loaded(6));
  EXPECT_FALSE(s.memoryFailed());
  EXPECT_TRUE(s.Get(7).empty());
  // A read outside an object is 0, a window outside it empty.
  const View v = s.Get(5);
  EXPECT_EQ(v.U32(2), 0x0505u);
  EXPECT_TRUE(v.Sub(4, 10).empty());
  EXPECT_EQ(v.Sub(3, 10).size(), 1u);
}

TEST(PptStore, BadMagic) {
  Bytes file = StoreBuilder().Build();
  Store s;
  ASSERT_EQ(s.Open(MemorySource(file)), Store::Opened::Ok);
  for (size_t at : {size_t{0}, size_t{3}}) {
    Bytes bad = file;
    bad[at] ^= 0xFF;
    EXPECT_EQ(s.Open(MemorySource(bad)), Store::Opened::BadMagic) << at;
  }
  // The other byte order of the same store.
  Bytes swapped = file;
  swapped[0] = 0x0B, swapped[1] = 0xAD, swapped[2] = 0xDE, swapped[3] = 0xED;
  EXPECT_EQ(s.Open(MemorySource(swapped)), Store::Opened::BadMagic);
  EXPECT_EQ(s.Open(MemorySource(Bytes{0xED, 0xDE})), Store::Opened::BadMagic);
}

// Elements A, B (flags 1 and 2: the first child of A, last of its level), C.
Tree ThreeNodes(uint16_t current = 0) {
  const Bytes list = ListObject({{0, {'A'}}, {3, {'B'}}, {0, {'C'}}}, 2, current);
  return Tree::FromList(View(list.data(), list.size()));
}

char Name(const Tree& t, int node) { return node == Tree::kNone ? '-' : static_cast<char>(t.node(node).data[0]); }

TEST(PptTree, ListsBecomeTrees) {
  Tree t = ThreeNodes();
  ASSERT_EQ(t.size(), 3u);
  const int a = t.first();
  EXPECT_EQ(Name(t, a), 'A');
  EXPECT_EQ(Name(t, t.node(a).child), 'B');
  EXPECT_EQ(t.node(t.node(a).child).next, Tree::kNone);
  EXPECT_EQ(Name(t, t.node(a).next), 'C');
  EXPECT_EQ(t.node(t.node(a).next).parent, Tree::kNone);
  EXPECT_EQ(t.current(), Tree::kNone);
  EXPECT_EQ(Name(t, t.Step(1, 3)), 'C');
  EXPECT_EQ(Name(t, t.current()), 'C');
  // The list's current element, 1-based in walking order.
  EXPECT_EQ(Name(ThreeNodes(2), ThreeNodes(2).current()), 'B');

  // A child flag puts the new node in front of the children there.
  const Bytes two = ListObject({{0, {'P'}}, {1, {'X'}}, {2, {'Y'}}, {1, {'Z'}}}, 2);
  Tree u = Tree::FromList(View(two.data(), two.size()));
  std::string order;
  for (int n = u.Step(1, 1); n != Tree::kNone; n = u.Step(2, 1)) order += Name(u, n);
  EXPECT_EQ(order, "PZXY");
  // Elements the object does not hold are no nodes.
  Bytes cut = ListObject({{0, {'A'}}, {0, {'B'}}}, 2);
  cut[0] = 200;
  EXPECT_EQ(Tree::FromList(View(cut.data(), cut.size())).size(), 2u);
}

TEST(PptTree, Steps) {
  struct Case {
    uint16_t flags;
    int16_t count;
    char start;  // the current node before ('-' none)
    char result;
    char after;  // the current node after
  };
  const Case cases[] = {
      {0, 1, 'C', 'A', 'A'},         // no flags: from the start
      {1, 2, '-', 'B', 'B'},         // pre-order: A, its child B
      {2, 1, 'A', 'B', 'B'},         // on from the current node
      {2, 1, 'B', 'C', 'C'},         // up and on to the sibling
      {2, 1, 'C', '-', 'C'},         // past the end: nothing, current kept
      {2, -1, 'C', 'B', 'B'},        // back: the last descendant of A
      {2, -1, 'B', 'A', 'A'},        // back to the parent
      {2, -1, 'A', '-', 'A'},
      {0x202, 1, 'A', 'C', 'C'},     // no descent into children
      {0x80, 0, 'B', 'A', 'A'},      // to the parent
      {0x80, 5, 'A', '-', 'A'},      // a top-level node has none
      {0x40, 1, '-', 'B', 'B'},      // nodes with children passed over
      {0x41, 2, '-', 'C', 'C'},
      {0x20, 1, '-', 'A', 'A'},      // nodes without children passed over
      {0x20, 2, '-', '-', '-'},      // only A has children
      {1, 0, 'B', '-', '-'},         // count 0 with flag 1: before the first
      {2, 0, 'B', '-', 'B'},
      {1, 0x7FFF, '-', 'C', 'C'},    // as far as it goes
      {1, 4, 'B', '-', 'B'},         // short of four: nothing, current kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " count " << c.count << " from " << c.start);
    Tree t = ThreeNodes();
    if (c.start != '-') {
      int n = t.Step(1, 1);
      while (Name(t, n) != c.start) n = t.Step(2, 1);
    }
    EXPECT_EQ(Name(t, t.Step(c.flags, c.count)), c.result);
    EXPECT_EQ(Name(t, t.current()), c.after);
  }
}

TEST(PptArrays, CountedArraysAndRuns) {
  ByteWriter w;
  w.Word(3).Dword(2).Text("abcdef");               // a counted array
  w.Word(8).Dword(77).Word(8).Dword(3);            // runs of 8-byte records
  w.Dword(2).Dword(0x11).Dword(0).Dword(0x22).Dword(3).Dword(0x33);
  const Bytes bytes = w.bytes();
  const View v(bytes.data(), bytes.size());
  uint64_t at = 0;
  const ppt::CountedArray a = ppt::ReadCountedArray(v, at);
  EXPECT_EQ(at, 12u);
  EXPECT_EQ(a.Element(1).U8(0), 'd');
  EXPECT_TRUE(a.Element(2).empty());
  ppt::Runs r = ppt::ReadRuns(v, at);
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(r.value, 77u);
  // Run lengths 2, 0, 3: ends 2, 2, 5.
  const std::pair<uint64_t, uint32_t> seeks[] = {{0, 0}, {1, 0}, {2, 2}, {4, 2}, {5, 2}, {900, 2}, {1, 0}};
  for (const auto& [position, run] : seeks) {
    r.Seek(position);
    EXPECT_EQ(r.index, run) << position;
    EXPECT_EQ(r.Current().U32(4), run == 0 ? 0x11u : 0x33u);
  }
  // Past the array's count: its last run.
  EXPECT_EQ(r.Base(3).U32(4), 0x33u);
  EXPECT_EQ(r.Base(0xFFFFFFFF).U32(4), 0x33u);

  // Counts whose bytes lie beyond the data: the part there is, in 64 bits.
  ByteWriter huge;
  huge.Word(0xFFFF).Dword(0xFFFFFFFF).Text("xy");
  const Bytes hb = huge.bytes();
  uint64_t off = 0;
  const ppt::CountedArray h = ppt::ReadCountedArray(View(hb.data(), hb.size()), off);
  EXPECT_EQ(off, 6u + 0xFFFFull * 0xFFFFFFFFull);
  EXPECT_EQ(h.bytes.size(), 2u);
  EXPECT_EQ(h.Element(0).size(), 2u);
  EXPECT_TRUE(h.Element(1).empty());
}

}  // namespace
