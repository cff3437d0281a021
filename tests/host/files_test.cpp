/*
 * Checks how the host serves files to plug-ins, from single reads up to finding companion files
 * beside a document. Memory and disk files are used through the same C record of functions, which
 * c() hands out and FromC maps back to its object. Opens through that record depend on a context:
 * a ScopedOpenContext puts a LooseFiles in place, which knows the document's folder and keeps
 * count of the files it has opened. The disk tests build small trees in a temporary folder that is
 * removed with its object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sf/host/files.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

// The bytes count up from 0 and wrap after 255, so in the short files used here a byte's value is
// its offset.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the name in place, which needs a writable array.
    char pattern[] = "/tmp/sfhost-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path Write(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// Of 10 bytes the first read takes 4 and the second, asking for 16, gets the remaining 6, starting
// with value 4. A read at the end is a success with 0 bytes; a caller tells the end by the count
// and not by the return value.
TEST(HostFile, ReadDeliversAtMostWhatRemains) {
  MemoryFile file(Bytes(10));
  HostFile* c = file.c();
  uint8_t buffer[16] = {};
  uint32_t got = 99;
  ASSERT_EQ(c->read(c, buffer, 4, &got), 0);
  EXPECT_EQ(got, 4u);
  ASSERT_EQ(c->read(c, buffer, 16, &got), 0);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(buffer[0], 4);
  ASSERT_EQ(c->read(c, buffer, 16, &got), 0);
  EXPECT_EQ(got, 0u);
}

// Position 25 is accepted in a file of 10 bytes, and reading there delivers nothing without
// failing. From 25 a step of -26 would land at -1, as would -11 from the end; both are refused.
// One before the end is 9. A whence other than the three known ones fails as well.
TEST(HostFile, SeekPastTheEndSucceedsAndBelowZeroFails) {
  MemoryFile file(Bytes(10));
  HostFile* c = file.c();
  uint32_t where = 0;
  EXPECT_EQ(c->seek(c, HOSTSEEK_SET, 25), 0);
  ASSERT_EQ(c->tell(c, &where), 0);
  EXPECT_EQ(where, 25u);
  uint8_t b = 0;
  uint32_t got = 7;
  EXPECT_EQ(c->read(c, &b, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_NE(c->seek(c, HOSTSEEK_CUR, -26), 0);
  EXPECT_NE(c->seek(c, HOSTSEEK_END, -11), 0);
  EXPECT_EQ(c->seek(c, HOSTSEEK_END, -1), 0);
  ASSERT_EQ(c->tell(c, &where), 0);
  EXPECT_EQ(where, 9u);
  EXPECT_NE(c->seek(c, 7, 0), 0);
}

TEST(HostFile, QueryAndCompoundOpensFailForAPlainFile) {
  MemoryFile file(Bytes(4));
  HostFile* c = file.c();
  EXPECT_NE(c->query(c, HOSTQUERY_COMPOUND, 0), 0);
  LooseFiles context;
  ScopedOpenContext scope(&context);
  HostOpenSpec spec{};
  spec.parent = c;
  std::strcpy(spec.name, "WordDocument");
  // A value that is not null, so that the check below shows the failed open itself writing null. A
  // caller can then rely on the pointer as well as on the return code.
  HostFile* result = reinterpret_cast<HostFile*>(1);
  EXPECT_NE(c->open(&result, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(c->open(&result, HOSTOPEN_STORAGE, &spec, HOSTOPEN_READ), 0);
}

TEST(HostFile, PointerMapsBackToTheObject) {
  MemoryFile file(Bytes(1));
  EXPECT_EQ(HostFileBase::FromC(file.c()), &file);
  // A record that no HostFileBase made must give null, so that a wrong pointer is noticed instead
  // of being used as an object.
  HostFile stranger{};
  EXPECT_EQ(HostFileBase::FromC(&stranger), nullptr);
}

TEST(OsFile, RefusesTwoGibibytesAndMore) {
  TempDir dir;
  const fs::path big = dir.path() / "big";
  { std::ofstream(big) << ""; }
  // The limit itself is the first size refused, and one byte less is still opened. Only the size
  // is changed, so the test needs hardly any disk space.
  fs::resize_file(big, kMaxDocumentSize);  // sparse
  std::string error;
  EXPECT_EQ(OsFile::Open(big, &error), nullptr);
  EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
  fs::resize_file(big, kMaxDocumentSize - 1);
  EXPECT_NE(OsFile::Open(big, &error), nullptr);
}

// Reads anywhere, short and long, give the file's bytes (short ones come
// from a window read ahead).
TEST(OsFile, ReadsAtAnyPlaceGiveTheFilesBytes) {
  TempDir dir;
  const fs::path path = dir.path() / "doc";
  std::vector<uint8_t> bytes(200000);
  // The second term shifts the pattern every 251 bytes. With i * 7 alone it would repeat every 256
  // bytes, and data from a wrong block could pass as right.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size())); }
  std::string error;
  auto file = OsFile::Open(path, &error);
  ASSERT_NE(file, nullptr) << error;
  // The places jump back and forth, cross block borders and run over the end. At 199000 only 1000
  // of the 2048 bytes are left, at 199999 one, and at 200000 or 250000 none.
  const std::pair<uint64_t, size_t> kReads[] = {
      {0, 2048},      {2048, 2048}, {65000, 2048},  {100, 10},    {199000, 2048},
      {199999, 5},    {200000, 3},  {250000, 3},    {0, 150000},  {70000, 40000},
      {131072, 2048}, {65535, 1},   {1000, 65536},  {1, 2048},
  };
  for (const auto& [offset, count] : kReads) {
    std::vector<uint8_t> got(count, 0xEE);
    size_t delivered = 99;
    ASSERT_TRUE(file->ReadAt(offset, got.data(), count, &delivered)) << offset;
    const size_t expected = offset >= bytes.size() ? 0 : std::min(count, bytes.size() - offset);
    ASSERT_EQ(delivered, expected) << offset << " " << count;
    // The offset is limited to the file's size because an iterator past the end of the vector
    // would be undefined, even for comparing no bytes.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(delivered),
                           bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(offset, bytes.size()))))
        << offset << " " << count;
  }
}

// A file read at many places in turn (a sheet stored column by column and
// read row by row) keeps a block for each place: the system reads stay
// about one a block, not one a read.
TEST(OsFile, ReadsWalkingManyPlacesAtOnceKeepTheirBlocks) {
  TempDir dir;
  const fs::path path = dir.path() / "columns";
  constexpr size_t kPlaces = 60;
  constexpr size_t kStride = 150000;  // each place well apart from the next
  std::vector<uint8_t> bytes(kPlaces * kStride);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
  { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size())); }
  std::string error;
  auto file = OsFile::Open(path, &error);
  ASSERT_NE(file, nullptr) << error;
  constexpr size_t kRead = 20;
  constexpr size_t kRows = 3000;  // 60 000 bytes a place: 4 blocks each
  std::vector<uint8_t> got(kRead);
  // Going row by row puts successive reads 150000 bytes apart, so a single window read ahead would
  // be replaced at nearly every read.
  for (size_t row = 0; row < kRows; ++row) {
    for (size_t place = 0; place < kPlaces; ++place) {
      const uint64_t offset = place * kStride + row * kRead;
      size_t delivered = 0;
      ASSERT_TRUE(file->ReadAt(offset, got.data(), kRead, &delivered));
      ASSERT_EQ(delivered, kRead);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
          << offset;
    }
  }
  // 60000 bytes cover 3 whole blocks of 16 KiB, and 2 more allow for the parts at either end,
  // since a place need not start on a block border. That makes 60 * 5 = 300 system reads at most
  // for 180000 calls.
  const uint64_t blocks = kPlaces * ((kRows * kRead) / (16 << 10) + 2);
  EXPECT_LE(file->systemReads(), blocks);
}

TEST(OsFile, RefusesDirectoriesAndMissingFiles) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(OsFile::Open(dir.path(), &error), nullptr);
  EXPECT_EQ(OsFile::Open(dir.path() / "none", &error), nullptr);
}

// A FIFO blocks an open for reading until a writer comes: the host must not
// wait (the alarm ends the test if it does).
TEST(OsFile, AFifoIsRefusedWithoutWaiting) {
  TempDir dir;
  const fs::path fifo = dir.path() / "doc.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(20);
  // The checks from here to the end are EXPECTs, which carry on after a failure. An ASSERT would
  // return early and leave the alarm running into a later test.
  std::string error;
  EXPECT_EQ(OsFile::Open(fifo, &error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // Nor as a companion, by its exact name or another case.
  EXPECT_EQ(OpenCompanion(dir.path(), "doc.txt"), nullptr);
  // No file has this exact name, so the lookup that ignores case has to find the FIFO and refuse
  // it too.
  EXPECT_EQ(OpenCompanion(dir.path(), "DOC.TXT"), nullptr);
  ::alarm(0);
}

// "victim/link/../x.doc" opens the x.doc beside the link's target; its
// companions are looked up there too, not in victim/.
TEST(OsFile, CompanionsAreLookedUpInTheFolderOfTheFileOpened) {
  // The system follows "link" to real/sub first and then goes up to real. Shortening the path as
  // text would remove "link/.." and give victim/x.doc, so the decoys there have other contents to
  // show which file was opened.
  TempDir dir;
  fs::create_directories(dir.path() / "real" / "sub");
  fs::create_directories(dir.path() / "victim");
  std::ofstream(dir.path() / "real" / "x.doc") << "document";
  std::ofstream(dir.path() / "real" / "x.sty") << "real companion";
  std::ofstream(dir.path() / "victim" / "x.doc") << "decoy";
  std::ofstream(dir.path() / "victim" / "x.sty") << "decoy companion";
  fs::create_symlink(dir.path() / "real" / "sub", dir.path() / "victim" / "link");
  std::string error;
  auto doc = OsFile::Open(dir.path() / "victim" / "link" / ".." / "x.doc", &error);
  ASSERT_NE(doc, nullptr) << error;
  // The expected folder is made canonical because the temporary folder may itself be reached
  // through a link.
  const fs::path real = fs::canonical(dir.path() / "real");
  EXPECT_EQ(doc->Directory(), real);
  EXPECT_EQ(doc->path(), real / "x.doc");
  char first[8] = {};
  size_t got = 0;
  ASSERT_TRUE(doc->ReadAt(0, first, sizeof first, &got));
  EXPECT_EQ(std::string(first, got), "document");
  auto companion = OpenCompanion(*doc->Directory(), "x.sty");
  ASSERT_NE(companion, nullptr);
  char text[32] = {};
  ASSERT_TRUE(companion->ReadAt(0, text, sizeof text, &got));
  EXPECT_EQ(std::string(text, got), "real companion");
  // A document reached through a symbolic link to it keeps the link's folder.
  fs::create_symlink(dir.path() / "real" / "x.doc", dir.path() / "victim" / "alias.doc");
  auto alias = OsFile::Open(dir.path() / "victim" / "alias.doc", &error);
  ASSERT_NE(alias, nullptr) << error;
  EXPECT_EQ(alias->Directory(), fs::canonical(dir.path() / "victim"));
}

struct PathCase {
  const char* path;
  const char* name;  // null: refused
};

// A relative path is cut down to its last part, so "sub\\DATA.DBT" is looked for beside the
// document and not in a subfolder. Absolute paths, drive letters and ".." anywhere are refused
// outright, not reduced to a name. A path without a last part gives none either.
TEST(Companion, PathsMapToTheirFileNamePart) {
  const PathCase cases[] = {
      {"DATA.DBT", "DATA.DBT"},
      {"sub\\DATA.DBT", "DATA.DBT"},
      {"sub/dir/memo.dbt", "memo.dbt"},
      {"C:\\DATA\\X.DBT", nullptr},
      {"C:X.DBT", nullptr},
      {"/etc/passwd", nullptr},
      {"\\ROOT.TXT", nullptr},
      {"..\\X.DBT", nullptr},
      {"a/../X.DBT", nullptr},
      {"", nullptr},
      {"dir/", nullptr},
      {"..", nullptr},
  };
  for (const PathCase& c : cases) {
    const auto name = CompanionNameFromPath(c.path);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.path;
    } else {
      ASSERT_TRUE(name.has_value()) << c.path;
      EXPECT_EQ(*name, c.name) << c.path;
    }
  }
}

// Backslash and colon are refused although a Linux file name may contain them, because document
// paths use them as separators. The longest name accepted has 255 characters.
TEST(Companion, NamesWithSeparatorsDotsOrOverlongAreRefused) {
  EXPECT_TRUE(CompanionNameAcceptable("MEMO.DBT"));
  EXPECT_FALSE(CompanionNameAcceptable("a/b"));
  EXPECT_FALSE(CompanionNameAcceptable("a\\b"));
  EXPECT_FALSE(CompanionNameAcceptable("c:b"));
  EXPECT_FALSE(CompanionNameAcceptable("."));
  EXPECT_FALSE(CompanionNameAcceptable(".."));
  EXPECT_FALSE(CompanionNameAcceptable(""));
  EXPECT_TRUE(CompanionNameAcceptable(std::string(255, 'a')));
  EXPECT_FALSE(CompanionNameAcceptable(std::string(256, 'a')));
}

TEST(Companion, ExactMatchFirstThenCaseInsensitive) {
  TempDir dir;
  dir.Write("memo.dbt", "lower");
  // Mixed case on disk: finding it as "OTHER.TXT" means that case is ignored on both sides.
  // Changing only the requested name to lower case would not be enough.
  dir.Write("Other.txt", "other");
  auto exact = OpenCompanion(dir.path(), "memo.dbt");
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->Size(), 5u);
  auto upper = OpenCompanion(dir.path(), "MEMO.DBT");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->Size(), 5u);
  EXPECT_NE(OpenCompanion(dir.path(), "OTHER.TXT"), nullptr);
  EXPECT_EQ(OpenCompanion(dir.path(), "missing"), nullptr);
}

// Both links hold absolute targets. What decides is where the target lies: "inner" stays within
// the folder and opens, "link" leads out and does not.
TEST(Companion, SymbolicLinksLeavingTheDirectoryAreRefused) {
  TempDir outside;
  TempDir dir;
  const fs::path secret = outside.Write("secret", "x");
  fs::create_symlink(secret, dir.path() / "link");
  dir.Write("real", "y");
  fs::create_symlink(dir.path() / "real", dir.path() / "inner");
  EXPECT_EQ(OpenCompanion(dir.path(), "link"), nullptr);
  EXPECT_NE(OpenCompanion(dir.path(), "inner"), nullptr);
}

// The two kinds take different arguments: a path as plain text, or a HostOpenSpec with the parent
// and a bare name. Both end in a lookup in the context's folder, where "doc.dbt" finds DOC.DBT by
// ignoring case. The scope must be in place before the first open.
TEST(Companion, OpenKindsThroughTheHostFileRecord) {
  TempDir dir;
  dir.Write("DOC.DBF", "document");
  dir.Write("DOC.DBT", "memo");
  std::string error;
  auto doc = OsFile::Open(dir.path() / "DOC.DBF", &error);
  ASSERT_NE(doc, nullptr) << error;
  HostFile* c = doc->c();
  LooseFiles context(dir.path());
  ScopedOpenContext scope(&context);

  HostFile* opened = nullptr;
  char path[] = "C:\\DB\\doc.dbt";
  EXPECT_NE(c->open(&opened, HOSTOPEN_PATH, path, HOSTOPEN_READ), 0);  // absolute: refused
  // The folder part is dropped, so this opens the DOC.DBT beside the document; the 4 bytes read
  // are its "memo".
  char relative[] = "sub\\doc.dbt";
  ASSERT_EQ(c->open(&opened, HOSTOPEN_PATH, relative, HOSTOPEN_READ), 0);
  ASSERT_NE(opened, nullptr);
  uint8_t buffer[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(opened->read(opened, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(context.count(), 1u);
  // The count drops to 0 with this close: the context lets go of the file, and the pointer must
  // not be used again until another open sets it.
  opened->close(opened);
  EXPECT_EQ(context.count(), 0u);

  HostOpenSpec spec{};
  spec.parent = c;
  std::strcpy(spec.name, "doc.dbt");
  ASSERT_EQ(c->open(&opened, HOSTOPEN_BESIDE, &spec, HOSTOPEN_READ), 0);
  opened->close(opened);
  std::strcpy(spec.name, "../DOC.DBT");
  EXPECT_NE(c->open(&opened, HOSTOPEN_BESIDE, &spec, HOSTOPEN_READ), 0);
  // Fills the whole array, leaving no room for a terminator. The open must refuse such a name
  // without reading on past the array to find its end.
  std::memset(spec.name, 'a', sizeof spec.name);  // not terminated
  EXPECT_NE(c->open(&opened, HOSTOPEN_BESIDE, &spec, HOSTOPEN_READ), 0);
  // The document's own file is the host's: a plug-in's close leaves it open.
  c->close(c);
  EXPECT_EQ(HostFileBase::FromC(c), doc.get());
}

}  // namespace
