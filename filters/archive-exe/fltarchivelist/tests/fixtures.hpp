// The fixture archives the shared checks and the golden traces read, made
// by the tests' writer (a test checks that the stored files are these).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zipwriter.hpp"

namespace ziptest {

// Every kind of entry the listing meets: a file in a folder, one at the top,
// a folder, an empty name, member comments, the methods and status bits,
// a CRC of 0; a 20-byte archive comment, so the last read is a short one.
inline Archive Mixed() {
  Archive a;
  a.members = {
      M("docs/readme.txt", "Read me first.\n"),
      M("docs/", ""),
      M("", "nameless"),
      M("readme.txt", "0123456789").Comment("the top one"),
      M("a/b/c/deep.bin", std::string(40, 'x')).Size(4000).Method(8),
      M("secret.txt", std::string(24, '\x5A')).Size(12).Method(8).Flags(1),
      M("tokens.dat", "tok").Method(7),
      M("future.dat", "fut").Method(9),
      M("zero.crc", "").Stamp(0x2821, 0x7BBF).Crc(0).Version(0x031E).Extra(std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9)),
      M("old/shrunk.txt", "sh").Size(5).Method(1),
      M("old/reduced.txt", "re").Size(5).Method(4),
      M("old/imploded.txt", "im").Size(5).Method(6),
  };
  a.comment = "twenty bytes of note";
  return a;
}

// A long archive comment (the 46-byte read after the last member succeeds
// and meets the end record's signature) and a name longer than 256 bytes.
inline Archive LongNames() {
  Archive a;
  a.members = {
      M(std::string(200, 'p') + "/" + std::string(150, 'n'), "long").Comment(std::string(300, 'c')),
      M("short", "s"),
  };
  a.comment = "an archive comment well over twenty-four bytes long";
  return a;
}

// The first disk of a spanned archive, which holds all of it.
inline Archive Spanned() {
  Archive a;
  a.spanningMarker = true;
  a.members = {M("one.txt", "one"), M("two.txt", "two")};
  return a;
}

// The same small archive behind the two self-extractor programs.
inline Archive SelfExtracting(size_t stub) {
  Archive a;
  a.prefix = Stub(stub);
  a.members = {M("setup/install.txt", "Run setup."), M("setup/", "")};
  return a;
}

inline std::vector<std::pair<std::string, Bytes>> FixtureFiles() {
  return {{"mixed.zip", Write(Mixed())},
          {"longnames.zip", Write(LongNames())},
          {"spanned.zip", Write(Spanned())},
          {"sfx12784.exe", Write(SelfExtracting(12784))},
          {"sfx15512.exe", Write(SelfExtracting(15512))}};
}

}  // namespace ziptest
