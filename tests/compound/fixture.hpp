// Fixture documents and helpers shared by the compound-file tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "sf/cfb/compound_file.hpp"

namespace sf::cfb::test {

// Bytes that differ from sector to sector, so a misplaced sector shows.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// A word-processor document with an embedded object:
//   WordDocument (20000 bytes, FAT), 1Table (4096, FAT), \x05SummaryInformation (4095,
//   mini), Empty (0), ObjectPool/_000000001/{\x03PIC, \x03META, \x01Ole, \x01CompObj}
//   (mini), ObjectPool/_000000002 (empty storage).
inline cfb_writer::Node FixtureTree() {
  using cfb_writer::Node;
  return Node::Storage("", {
      Node::Stream("WordDocument", Pattern(20000, 1)),
      Node::Stream("1Table", Pattern(4096, 2)),
      Node::Stream("\x05SummaryInformation", Pattern(4095, 3)),
      Node::Stream("Empty", {}),
      Node::Storage("ObjectPool", {
          Node::Storage("_000000001", {
              Node::Stream("\x03PIC", Pattern(76, 4)),
              Node::Stream("\x03META", Pattern(300, 5)),
              Node::Stream("\x01Ole", Pattern(20, 6)),
              Node::Stream("\x01" "CompObj", Pattern(100, 7)),
          }),
          Node::Storage("_000000002", {}),
      }),
  });
}

inline std::shared_ptr<CompoundFile> OpenBytes(std::vector<uint8_t> bytes, std::string* error = nullptr) {
  return CompoundFile::Open(std::make_shared<MemorySource>(std::move(bytes)), error);
}

inline std::vector<uint8_t> ReadAll(const Stream& s) {
  std::vector<uint8_t> out(static_cast<size_t>(s.Size()));
  out.resize(s.Read(0, out.data(), out.size()));
  return out;
}

}  // namespace sf::cfb::test
