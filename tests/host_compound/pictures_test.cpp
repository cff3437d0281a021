// Picture references: resolving locations, the rendering, and sfview's
// --extract-pictures and --ls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "sf/host/compound.hpp"
#include "sf/host/files.hpp"
#include "sf/host/pictures.hpp"
#include "../support/run_command.hpp"

namespace fs = std::filesystem;
using namespace sf::host;
using sf::cfb::test::FixtureTree;
using sf::cfb::test::Pattern;

namespace {

constexpr int32_t kToEndLength = SO_GRAPHLOC_TOEND;

std::vector<uint8_t> FixtureBytes() { return sf::cfb_writer::Write(FixtureTree()).bytes; }

SoGraphicLocation Location(int32_t kind, const std::string& name, int32_t offset = 0, int32_t length = 0) {
  SoGraphicLocation l{};
  l.kind = kind;
  std::strncpy(kind == SO_GRAPHLOC_FILE ? l.path : l.stream, name.c_str(), 255);
  l.offset = offset;
  l.length = length;
  return l;
}

SoGraphicRef Ref(uint32_t flags, SoGraphicLocation first, SoGraphicLocation second = {}) {
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.flags = flags;
  r.height = 1440;
  r.width = 2880;
  r.shownHeight = 720;
  r.shownWidth = 1440;
  r.first = first;
  r.second = second;
  return r;
}

std::vector<uint8_t> Contents(HostFileBase& file) {
  std::vector<uint8_t> out(static_cast<size_t>(file.Size()));
  size_t got = 0;
  EXPECT_TRUE(file.ReadAt(0, out.data(), out.size(), &got));
  out.resize(got);
  return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& all, size_t from, size_t count) {
  return std::vector<uint8_t>(all.begin() + static_cast<ptrdiff_t>(from),
                              all.begin() + static_cast<ptrdiff_t>(from + count));
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(Pictures, EmbeddedObjectResolvesToItsPresentationStreamAndStorage) {
  MemoryFile doc(FixtureBytes());
  const SoGraphicRef ref =
      Ref(SO_GRAPHIC_FIRST | SO_GRAPHIC_OBJECT,
          Location(SO_GRAPHLOC_STREAM, "ObjectPool\\_000000001\\\x03META", 8, kToEndLength),
          Location(SO_GRAPHLOC_STORAGE, "ObjectPool\\_000000001"));
  const ResolvedPicture p = ResolvePicture(doc, ref);
  EXPECT_TRUE(p.messages.empty()) << p.messages[0];
  ASSERT_EQ(p.locations.size(), 2u);
  ASSERT_TRUE(p.locations[0].file);
  EXPECT_EQ(Contents(*p.locations[0].file), Slice(Pattern(300, 5), 8, 292));
  ASSERT_TRUE(p.locations[1].file);
  EXPECT_EQ(p.locations[1].file->c()->query(p.locations[1].file->c(), HOSTQUERY_COMPOUND, 0), 0);
  ASSERT_NE(p.Picture(), nullptr);
  EXPECT_EQ(p.Picture()->which, 1);
}

TEST(Pictures, LocationsAreClampedToTheData) {
  const std::vector<uint8_t> bytes = FixtureBytes();
  const auto size = static_cast<int32_t>(bytes.size());
  MemoryFile doc(bytes);
  MemoryFile plain(Pattern(500, 8));
  const std::vector<uint8_t> word = Pattern(20000, 1);
  struct Case {
    const char* what;
    HostFileBase* document;
    SoGraphicLocation location;
    bool resolves;
    std::vector<uint8_t> data;
    const char* message;  // a part of the one message expected, or null
  } const cases[] = {
      {"in the document", &doc, Location(SO_GRAPHLOC_DOCUMENT, "", 100, 50), true, Slice(bytes, 100, 50), nullptr},
      {"cut at the end", &doc, Location(SO_GRAPHLOC_DOCUMENT, "", size - 10, 50), true,
       Slice(bytes, bytes.size() - 10, 10), "is cut to 10 bytes"},
      {"beyond the document", &doc, Location(SO_GRAPHLOC_DOCUMENT, "", size + 100, 10), false, {}, "is beyond the data"},
      {"negative offset", &doc, Location(SO_GRAPHLOC_DOCUMENT, "", -1, 10), false, {}, "is beyond the data"},
      {"negative length", &doc, Location(SO_GRAPHLOC_DOCUMENT, "", 0, -5), false, {}, "is negative"},
      {"stream to its end", &doc, Location(SO_GRAPHLOC_STREAM, "WordDocument", 19990, kToEndLength), true,
       Slice(word, 19990, 10), nullptr},
      {"stream path from the root", &doc, Location(SO_GRAPHLOC_STREAM, "\\ObjectPool\\_000000001\\\x03PIC", 0, 76),
       true, Pattern(76, 4), nullptr},
      {"stream beyond its end", &doc, Location(SO_GRAPHLOC_STREAM, "WordDocument", 20000, 1), false, {},
       "is beyond the data"},
      {"missing stream", &doc, Location(SO_GRAPHLOC_STREAM, "Missing", 0, 1), false, {}, "not found"},
      {"storage as a stream", &doc, Location(SO_GRAPHLOC_STREAM, "ObjectPool", 0, 1), false, {}, "not a stream"},
      {"stream as a storage", &doc, Location(SO_GRAPHLOC_STORAGE, "WordDocument"), false, {}, "not a storage"},
      {"stream of a plain file", &plain, Location(SO_GRAPHLOC_STREAM, "WordDocument", 0, 1), false, {},
       "not a compound file"},
      {"unknown kind", &doc, Location(9, "", 0, 1), false, {}, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string description;
    std::vector<std::string> messages;
    auto file = ResolveLocation(*c.document, c.location, &description, &messages);
    EXPECT_EQ(file != nullptr, c.resolves);
    if (file) {
      EXPECT_EQ(Contents(*file), c.data);
    }
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.empty()) << messages[0];
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
  }
}

TEST(Pictures, OnlyTheLocationsTheFlagsNameAreRead) {
  MemoryFile doc(Pattern(1000, 3));
  const SoGraphicLocation good = Location(SO_GRAPHLOC_DOCUMENT, "", 10, 20);
  const SoGraphicLocation bad = Location(SO_GRAPHLOC_DOCUMENT, "", 5000, 20);
  struct Case {
    uint32_t flags;
    SoGraphicLocation first, second;
    std::vector<int> read;
    size_t messages;
  } const cases[] = {
      {SO_GRAPHIC_FIRST, good, bad, {1}, 0},
      {SO_GRAPHIC_SECOND, bad, good, {2}, 0},
      {SO_GRAPHIC_FIRST | SO_GRAPHIC_SECOND, good, bad, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const ResolvedPicture p = ResolvePicture(doc, Ref(c.flags, c.first, c.second));
    std::vector<int> read;
    for (const auto& l : p.locations) read.push_back(l.which);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(p.messages.size(), c.messages);
    ASSERT_NE(p.Picture(), nullptr);
    EXPECT_EQ(Contents(*p.Picture()->file), Slice(Pattern(1000, 3), 10, 20));
  }
}

TEST(Pictures, AReferenceWithoutALocationIsAPlaceholderOfItsSize) {
  MemoryFile doc(Pattern(100, 1));
  const SoGraphicRef ref = Ref(SO_GRAPHIC_FIRST, SoGraphicLocation{});
  const ResolvedPicture p = ResolvePicture(doc, ref);
  EXPECT_TRUE(p.placeholder);
  EXPECT_TRUE(p.locations.empty());
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(DescribeGraphicRef(ref), "[picture placeholder height=1440 width=2880 shownHeight=720 shownWidth=1440]");
}

TEST(Pictures, TheRenderingShowsEveryFieldOfAReference) {
  SoGraphicRef ref = Ref(SO_GRAPHIC_FIRST | SO_GRAPHIC_OBJECT,
                         Location(SO_GRAPHLOC_STREAM, "ObjectPool\\_000000001\\\x03META", 8, kToEndLength),
                         Location(SO_GRAPHLOC_STORAGE, "ObjectPool\\_000000001"));
  ref.fileId = 5006;
  ref.objectKind = 2;
  ref.cropTop = 10;
  ref.cropLeft = -20;
  EXPECT_EQ(DescribeGraphicRef(ref),
            "[picture fileId=5006 object=2 flags=FIRST|OBJECT height=1440 width=2880 crop=10,-20,0,0 "
            "shownHeight=720 shownWidth=1440 borders=none "
            "first=stream \"ObjectPool\\\\_000000001\\\\\\x03META\" offset=8 length=to-end "
            "second=storage \"ObjectPool\\\\_000000001\"]");
  ref.borderTop = SoBorder{15, 0x0000FF, SO_BORDER_DOUBLE};
  ref.first = Location(SO_GRAPHLOC_DOCUMENT, "", 5000, 1200);
  ref.second = Location(SO_GRAPHLOC_FILE, "C:\\PICS\\LOGO.BMP");
  ref.flags = 0x13;
  const std::string text = DescribeGraphicRef(ref);
  EXPECT_NE(text.find("flags=FIRST|SECOND|0x10"), std::string::npos) << text;
  EXPECT_NE(text.find("borders=left:0/0x000000/0,top:15/0x0000FF/2,bottom:0/0x000000/0,right:0/0x000000/0"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("first=document offset=5000 length=1200 second=file \"C:\\\\PICS\\\\LOGO.BMP\"]"),
            std::string::npos)
      << text;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/sfpictures-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path Write(const fs::path& name, const std::string& content) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  fs::path path_;
};

TEST(Pictures, LinkedFilesAreLookedUpOnlyBesideTheDocument) {
  TempDir dir;
  dir.Write("outside.bmp", "outside");
  const fs::path docPath = dir.Write("docs/doc.wri", "document");
  dir.Write("docs/logo.bmp", "logo");
  auto doc = OsFile::Open(docPath, nullptr);
  ASSERT_TRUE(doc);
  struct Case {
    const char* path;
    const char* data;  // null: not resolved
  } const cases[] = {
      {"logo.bmp", "logo"},
      {"C:\\PICS\\LOGO.BMP", "logo"},  // the file-name part, any case
      {"../outside.bmp", nullptr},
      {"..\\outside.bmp", nullptr},
      {"/tmp/outside.bmp", nullptr},
      {"..", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string description;
    std::vector<std::string> messages;
    auto file = ResolveLocation(*doc, Location(SO_GRAPHLOC_FILE, c.path), &description, &messages);
    if (c.data == nullptr) {
      EXPECT_FALSE(file);
      EXPECT_EQ(messages.size(), 1u);
    } else {
      ASSERT_TRUE(file);
      const std::vector<uint8_t> got = Contents(*file);
      EXPECT_EQ(std::string(got.begin(), got.end()), c.data);
    }
  }
  // A document without a directory has no linked files.
  MemoryFile memory(std::vector<uint8_t>(10, 0));
  std::string description;
  std::vector<std::string> messages;
  EXPECT_FALSE(ResolveLocation(memory, Location(SO_GRAPHLOC_FILE, "logo.bmp"), &description, &messages));
  EXPECT_TRUE(AnyContains(messages, "no directory"));
}

// ---- sfview ----

using Result = sftest::CommandResult;

Result Sfview(const std::string& args) { return sftest::RunCommand(std::string(SF_SFVIEW) + " " + args); }

// A SOEMBEDGRAPHIC line of the scripted plug-in.
std::string EmbedLine(uint16_t fileId, uint32_t flags, int32_t kind, const std::string& path, int32_t offset,
                      int32_t length) {
  const std::string zeros32(64, '0');
  return "SOEMBEDGRAPHIC {w:1128 d:0 d:" + std::to_string(flags) + " w:" + std::to_string(fileId) +
         " d:1440 d:2880 d:0 d:0 d:0 d:0 d:1440 d:2880 x:" + zeros32 + " d:0 d:" + std::to_string(kind) +
         " t256:\"" + path + "\" t256:\"\" d:" + std::to_string(offset) + " d:" + std::to_string(length) +
         " d:0 t256:\"\" t256:\"\" d:0 d:0}\n";
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Sfview, ExtractPicturesWritesTheDataAndReadsItWithThePlugin) {
  TempDir dir;
  // The linked picture is itself a script, so the scripted plug-in (which
  // lists FileId 4999) can read it.
  dir.Write("pic.txt", "section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x5A\nSOBREAK 1 0\nSOBREAK 2 0\n");
  // The data of the second picture is in the script's first line.
  const std::string script = "# data:hello\nsection\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 0x41\n" +
                             EmbedLine(4999, 1, SO_GRAPHLOC_FILE, "pic.txt", 0, 0) +
                             EmbedLine(0, 1, SO_GRAPHLOC_DOCUMENT, "", 7, 5) +
                             EmbedLine(0, 1, SO_GRAPHLOC_NONE, "", 0, 0) +
                             EmbedLine(0, 1, SO_GRAPHLOC_DOCUMENT, "", 999999, 5) + "SOBREAK 1 0\nSOBREAK 2 0\n";
  const fs::path doc = dir.Write("doc.txt", script);
  const fs::path out = dir.path() / "out";

  // A plug-in directory of the scripted plug-in alone (other test plug-ins
  // list FileId 4999 too).
  const fs::path plugins = dir.path() / "plugins";
  fs::create_directories(plugins);
  fs::create_symlink(fs::path(SF_TEST_PLUGIN_DIR) / "fltscript.so", plugins / "fltscript.so");
  const Result r = Sfview("--plugins " + plugins.string() + " --type 4999 --extract-pictures " + out.string() +
                          " " + doc.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("A[picture fileId=4999 object=0 flags=FIRST height=1440 width=2880 crop=0,0,0,0 "
                       "shownHeight=1440 shownWidth=2880 borders=none first=file \"pic.txt\" second=none]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[picture placeholder height=1440 width=2880"), std::string::npos) << r.out;
  EXPECT_EQ(Read(out / "picture-001.dat"), Read(dir.path() / "pic.txt"));
  EXPECT_EQ(Read(out / "picture-002.dat"), "hello");
  EXPECT_FALSE(fs::exists(out / "picture-003.dat"));
  EXPECT_FALSE(fs::exists(out / "picture-004.dat"));
  EXPECT_NE(r.err.find("picture 1: read by fltscript as FileId 4999: Z"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("picture 3: placeholder without data"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("picture 4: first location: document: offset 999999 is beyond the data"), std::string::npos)
      << r.err;
}

TEST(Sfview, ListsTheTreeOfACompoundFile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = FixtureBytes();
  const fs::path doc = dir.Write("doc.doc", std::string(bytes.begin(), bytes.end()));
  const Result r = Sfview("--ls " + doc.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "root                  Root Entry\n"
            "stream             0  Empty\n"
            "stream          4096  1Table\n"
            "storage               ObjectPool\n"
            "storage               ObjectPool/_000000001\n"
            "stream            20  ObjectPool/_000000001/\\x01Ole\n"
            "stream            76  ObjectPool/_000000001/\\x03PIC\n"
            "stream           300  ObjectPool/_000000001/\\x03META\n"
            "stream           100  ObjectPool/_000000001/\\x01CompObj\n"
            "storage               ObjectPool/_000000002\n"
            "stream         20000  WordDocument\n"
            "stream          4095  \\x05SummaryInformation\n");
  // A declared size beyond the stream's chain: both are shown.
  std::vector<uint8_t> longer = bytes;
  const std::u16string name = u"WordDocument";
  std::vector<uint8_t> utf16;
  for (char16_t ch : name) utf16.insert(utf16.end(), {static_cast<uint8_t>(ch), 0});
  const auto at = std::search(longer.begin(), longer.end(), utf16.begin(), utf16.end());
  ASSERT_NE(at, longer.end());
  const size_t sizeField = static_cast<size_t>(at - longer.begin()) + 120;
  const uint32_t declared = 40000;
  std::memcpy(&longer[sizeField], &declared, sizeof declared);
  const fs::path cut = dir.Write("cut.doc", std::string(longer.begin(), longer.end()));
  const Result both = Sfview("--ls " + cut.string());
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_NE(both.out.find("stream         40000  WordDocument  (its chain delivers 20480)\n"), std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("stream          4096  1Table\n"), std::string::npos) << both.out;
  const fs::path plain = dir.Write("plain.txt", "not a compound file");
  const Result refused = Sfview("--ls " + plain.string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("not a compound file"), std::string::npos);
}

}  // namespace
