// Writes seed inputs for the compound-file fuzz target into the folder given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cfb_writer.hpp"

namespace {

using sf::cfb_writer::Node;

// Fixed contents make the seeds the same on every run; the values wrap at 256, and seed 1 starts
// 1, 8, 15.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// The 5000-byte stream is above the format's 4096-byte cutoff for the mini stream and the others
// are below it, so both kinds of storage are called for.
Node Document() {
  return Node::Storage("", {
      Node::Stream("WordDocument", Bytes(5000, 1)),
      Node::Stream("\x05SummaryInformation", Bytes(200, 2)),
      Node::Storage("ObjectPool", {Node::Storage("_000000001", {
          Node::Stream("\x03PIC", Bytes(76, 3)),
          Node::Stream("\x03META", Bytes(300, 4)),
          Node::Stream("\x01Ole", Bytes(20, 5)),
      })}),
  });
}

// Many siblings under one root, with sizes from 0 bytes for s0 to 851 for s23, so an empty stream
// is included.
Node Wide() {
  std::vector<Node> kids;
  for (int i = 0; i < 24; ++i) kids.push_back(Node::Stream("s" + std::to_string(i), Bytes(static_cast<size_t>(i * 37), 6)));
  return Node::Storage("", std::move(kids));
}

Node Deep() {
  Node n = Node::Stream("Book", Bytes(700, 7));
  // Each pass wraps the tree so far, which leaves level7 outermost and Book inside level0.
  for (int i = 0; i < 8; ++i) n = Node::Storage("level" + std::to_string(i), {std::move(n)});
  return Node::Storage("", {std::move(n), Node::Stream("MN0", Bytes(4100, 8))});
}

}  // namespace

int main(int argc, char** argv) {
  // The folder has to exist already, since opening a file does not create it.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    Node tree;
    int version;
  } seeds[] = {
      {"document-v3", Document(), 3}, {"document-v4", Document(), 4}, {"wide-v3", Wide(), 3},
      {"deep-v3", Deep(), 3},         {"empty-v3", Node::Storage("", {}), 3},
  };
  for (const auto& s : seeds) {
    const auto out = sf::cfb_writer::Write(s.tree, {s.version});
    std::ofstream f(dir + "/" + s.name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
    // A failed open shows up here too, because writing to an unopened stream sets its error state.
    if (!f) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
