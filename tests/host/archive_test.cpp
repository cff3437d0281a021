// Writing archive members into a folder: where a stored name lands, links
// and existing files, refused members, and the bound on the bytes written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../filters/archive-exe/fltarchivelist/tests/zipwriter.hpp"
#include "sf/host/archive.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"

namespace fs = std::filesystem;

namespace {

using sf::host::ArchiveListing;
using sf::host::Document;
using sf::host::ExtractMembers;
using sf::host::ExtractOptions;
using sf::host::MemberPath;
using ziptest::M;

// Each dropped part gives one warning: "C:\\dir\\x" has two, for the drive and for the root.
// Doubled and trailing separators vanish without one, and control characters become '_' silently.
// Bytes above 0x7F are converted to UTF-8. An empty result means that nothing usable is left of
// the name, and the caller must not create a file for it.
TEST(MemberPath, StaysInsideTheFolder) {
  struct Case {
    std::string stored;
    std::string expected;
    size_t warnings;
  } cases[] = {
      {"../../x", "x", 2},
      {"/etc/x", "etc/x", 1},
      {"C:\\dir\\x", "dir/x", 2},
      {"a/./b", "a/b", 1},
      {"dir\\sub\\f", "dir/sub/f", 0},
      {"a//b/", "a/b", 0},
      {"con\x01trol\x7f", "con_trol_", 0},
      {"gr\x81n\\\x9b.txt", "gr\xc3\xbcn/\xc2\xa2.txt", 0},  // PC set: u-umlaut, cent
      {"../", "", 1},
      {"C:", "", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(MemberPath(c.stored, &warnings), c.expected) << c.stored;
    EXPECT_EQ(warnings.size(), c.warnings) << c.stored;
  }
}

class Folder {
 public:
  Folder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/sf-archive-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // remove_all deletes a symbolic link itself and not what it points to, so a link into another
  // Folder leaves that one's files alone.
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Every file and link under the folder, relative, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(path_)) {
      // is_directory follows links, so a link to a folder would be left out without the second
      // test. The iterator does not descend into such links. Plain folders are not listed, which
      // means that an empty one does not show up in the result.
      if (!e.is_directory() || e.is_symlink()) out.push_back(e.path().lexically_relative(path_).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path path_;
};

struct Outcome {
  bool ok = false;
  std::string messages;
};

// Members are collected by the listing while the document is read, so the read to the end has to
// come before the extraction. The checks are EXPECTs because gtest's ASSERT macros can only be
// used in functions that return void. If the plug-in does not load, the outcome has ok false and
// no messages.
Outcome Extract(const ziptest::Bytes& archive, const fs::path& dir, ExtractOptions options = {}) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(fs::path(SF_PLUGIN_DIR) / "fltarchivelist.so", &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  sf::host::MemoryFile file(archive);
  ArchiveListing listing;  // outlives the document, which calls it to the end
  Document doc(plugin, file);
  doc.AddSink(&listing);
  EXPECT_TRUE(doc.Open(1802, "test.zip")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), sf::host::StepResult::Ended);
  char* text = nullptr;
  size_t length = 0;
  std::FILE* messages = open_memstream(&text, &length);
  options.messages = messages;
  Outcome r;
  r.ok = ExtractMembers(doc, listing.members(), dir, options);
  // The text and length of a memory stream are only valid after a flush or a close, so the close
  // must come before the copy. The buffer then belongs to the caller and is freed here.
  std::fclose(messages);
  r.messages.assign(text, length);
  std::free(text);
  return r;
}

ziptest::Bytes Archive(std::vector<ziptest::Member> members) {
  ziptest::Archive a;
  a.members = std::move(members);
  return ziptest::Write(a);
}

// Seven members give five files. "empty/" names a folder, which Entries does not list, and "..\\"
// has no name left. Skipping that one puts out a message but does not make the extraction fail.
TEST(ExtractMembers, NamesLandInsideTheFolder) {
  Folder f;
  const Outcome r = Extract(Archive({M("../../x", "1"), M("/etc/x", "2"), M("C:\\dir\\x", "3"), M("a/./b", "4"),
                                 M("dir\\sub\\f", "5"), M("empty/", ""), M("..\\", "6")}),
                        f.path());
  EXPECT_TRUE(r.ok) << r.messages;
  const std::vector<std::string> expected = {"a/b", "dir/sub/f", "dir/x", "etc/x", "x"};
  EXPECT_EQ(f.Entries(), expected) << r.messages;
  EXPECT_EQ(f.Read("x"), "1");
  EXPECT_EQ(f.Read("etc/x"), "2");
  EXPECT_EQ(f.Read("dir/x"), "3");
  EXPECT_EQ(f.Read("a/b"), "4");
  EXPECT_EQ(f.Read("dir/sub/f"), "5");
  EXPECT_NE(r.messages.find("nothing is left of the name; skipped"), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find("the component \"..\" was dropped"), std::string::npos) << r.messages;
}

// The member behind the link fails, yet "y" after it is still written: one refused member does not
// end the extraction. "dir" stays in the list because it is the link itself.
TEST(ExtractMembers, ALinkInTheWayIsNotFollowed) {
  Folder f;
  Folder elsewhere;
  fs::create_symlink(elsewhere.path(), f.path() / "dir");
  const Outcome r = Extract(Archive({M("dir/x", "through the link"), M("y", "beside it")}), f.path());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(elsewhere.Entries().empty());
  const std::vector<std::string> expected = {"dir", "y"};
  EXPECT_EQ(f.Entries(), expected);
  // A link where the file goes is not written through either.
  Folder g;
  // The link's target does not exist yet. An open that creates files and follows links would make
  // it in the other folder, which the last check rules out.
  fs::create_symlink(elsewhere.path() / "z", g.path() / "z");
  EXPECT_FALSE(Extract(Archive({M("z", "through the link")}), g.path()).ok);
  EXPECT_FALSE(fs::exists(elsewhere.path() / "z"));
}

TEST(ExtractMembers, AnExistingFileIsKept) {
  Folder f;
  std::ofstream(f.path() / "x") << "mine";
  const Outcome r = Extract(Archive({M("x", "theirs"), M("w", "new")}), f.path());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.Read("x"), "mine");
  EXPECT_EQ(f.Read("w"), "new");
  EXPECT_NE(r.messages.find("exists; kept as it is"), std::string::npos) << r.messages;
}

// The three bad members fail for different reasons: flag bit 0 marks encryption, the method is one
// that is refused, and the CRC does not fit the data. A wrong CRC only shows once the whole member
// has been read, so what was written until then must not stay behind.
TEST(ExtractMembers, ARefusedOrDamagedMemberLeavesNoFile) {
  Folder f;
  const Outcome r = Extract(Archive({M("secret", "xxxx").Flags(1), M("tokens", "xxxx").Method(7),
                                 M("badcrc", "xxxx").Crc(1), M("good", "fine")}),
                        f.path());
  EXPECT_FALSE(r.ok);
  const std::vector<std::string> expected = {"good"};
  EXPECT_EQ(f.Entries(), expected) << r.messages;
  EXPECT_NE(r.messages.find("refused: encrypted"), std::string::npos) << r.messages;
}

TEST(ExtractMembers, MembersByNumberOrStoredName) {
  Folder f;
  ExtractOptions o;
  // A number counts members from 0, so "2" is c.txt. The unknown name makes the result false but
  // does not keep the other two from being written.
  o.members = {"2", "docs/b.txt", "nothing"};
  const Outcome r = Extract(Archive({M("a.txt", "a"), M("docs/b.txt", "b"), M("c.txt", "c")}), f.path(), o);
  EXPECT_FALSE(r.ok);  // "nothing" is no member
  const std::vector<std::string> expected = {"c.txt", "docs/b.txt"};
  EXPECT_EQ(f.Entries(), expected);
  EXPECT_NE(r.messages.find("nothing: no such member"), std::string::npos) << r.messages;
}

// An archive of one 1 MB member whose central directory names it 20 times.
ziptest::Bytes RepeatedMember() {
  const ziptest::Bytes one = Archive({M("m00", std::string(1 << 20, 'x'))});
  // These are the signatures of a central directory header and of the end record. The first range
  // runs up to the central directory and is kept as it is, so the directory's stored offset
  // remains right.
  const uint8_t central[] = {'P', 'K', 1, 2};
  const uint8_t end[] = {'P', 'K', 5, 6};
  const auto c = std::search(one.begin(), one.end(), std::begin(central), std::end(central));
  const auto e = std::search(one.begin(), one.end(), std::begin(end), std::end(end));
  ziptest::Bytes out(one.begin(), c);
  const ziptest::Bytes header(c, e);
  for (int i = 0; i < 20; ++i) {
    ziptest::Bytes h = header;
    // The name follows the 46 fixed bytes of the header, so these are the two digits of "m00". The
    // length stays the same, and the rest of the header still points to the one stored member,
    // which all 20 entries share.
    h[46 + 1] = static_cast<uint8_t>('0' + i / 10);
    h[46 + 2] = static_cast<uint8_t>('0' + i % 10);
    out.insert(out.end(), h.begin(), h.end());
  }
  ziptest::Bytes record(e, one.end());
  const auto count = static_cast<uint16_t>(20);
  const auto size = static_cast<uint32_t>(20 * header.size());
  // In the end record, offsets 8 and 10 hold the entry counts for this disk and in total, and
  // offset 12 the directory's size as four bytes, lowest first. They must match the 20 headers
  // written above.
  record[8] = record[10] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < 4; ++i) record[12 + i] = static_cast<uint8_t>(size >> (8 * i));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

TEST(ExtractMembers, TheTotalStopsAtMaxBytes) {
  Folder f;
  ExtractOptions o;
  // Each member has 1048576 bytes. Four make 4194304 and fit, while a fifth would make 5242880.
  // The bound counts the bytes written, so a small archive that names the same data many times is
  // stopped too.
  o.maxBytes = 5000000;
  const Outcome r = Extract(RepeatedMember(), f.path(), o);
  EXPECT_FALSE(r.ok);
  const std::vector<std::string> expected = {"m00", "m01", "m02", "m03"};
  EXPECT_EQ(f.Entries(), expected) << r.messages;
  EXPECT_EQ(f.Read("m03").size(), size_t{1} << 20);
  EXPECT_NE(r.messages.find("member 19 m19: skipped"), std::string::npos) << r.messages;
}

// A plug-in without special requests leaves the result word unwritten: no
// outcome, never a 0 that would read as a member written whole.
TEST(ExtractMembers, APluginWithoutRequestsGivesNoOutcome) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(fs::path(SF_PLUGIN_DIR) / "fltunformatted.so", &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(ziptest::Bytes{'t', 'e', 'x', 't'});
  Document doc(plugin, file);
  ASSERT_TRUE(doc.Open(4000, "a.txt")) << doc.message();
  const HGLOBAL16 block = GlobalAlloc(GHND, SF_EXTRACT_REQUEST_SIZE);
  // Starts at 0 on purpose: if the call left the variable alone, the check below would fail.
  uint16_t result = 0;
  EXPECT_TRUE(doc.DoSpecial(block, nullptr, 0, &result));
  EXPECT_EQ(result, Document::kNoSpecialResult);
  GlobalFree(block);
}

}  // namespace
