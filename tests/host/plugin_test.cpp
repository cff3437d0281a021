/*
 * Checks how plug-in libraries are loaded, questioned and chosen. Real plug-ins are loaded
 * directly or copied into a temporary directory and scanned, while two stand-alone routines give
 * faulty answers to the information check. The later tests build on what loading yields: the file
 * types a plug-in lists decide which library a registry returns for an id, and its rows take
 * precedence over the host's own names and classes. Files that are not libraries must end up as
 * problems of the registry without stopping the scan.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "sf/host/plugin.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

const fs::path kPlainText = fs::path(SF_PLUGIN_DIR) / "fltunformatted.so";

TEST(Plugin, ReadsEveryInformationCode) {
  std::string error;
  auto plugin = Plugin::Load(kPlainText, &error);
  ASSERT_NE(plugin, nullptr) << error;
  const PluginInfo& i = plugin->info();
  EXPECT_EQ(plugin->name(), "fltunformatted");
  EXPECT_EQ(i.saveDataSize, 6);
  EXPECT_EQ(i.privateDataSize, 14);
  EXPECT_EQ(i.value3, 0);
  EXPECT_EQ(i.value4, 400);
  EXPECT_EQ(i.value5, 440);
  // The comparison includes the order, which is also that of the rows checked further down.
  EXPECT_EQ(i.fileIds, (std::vector<uint16_t>{4000, 4004, 4002, 4005, 4003}));
  // Date and time are fixed strings, so the plug-in cannot answer with the moment of its own
  // compilation.
  EXPECT_EQ(i.buildDate, "Dec 13 1994");
  EXPECT_EQ(i.buildTime, "08:41:03");
  EXPECT_EQ(i.value10, 0);
  EXPECT_EQ(i.sectionDataSize, 0);
  EXPECT_EQ(i.signature, SFINFO_SIGNATURE_VALUE);
  EXPECT_TRUE(plugin->Lists(4003));
  EXPECT_FALSE(plugin->Lists(1999));
}

// An information routine that answers codes 1 to 12 and gives a wrong signature. The three codes
// set to 1 keep its other answers acceptable, so that the signature is what gets refused.
int16_t WrongSignature(void* result, uint16_t code, uint16_t) {
  std::memset(result, 0, 4);
  if (code == SFINFO_FILETYPECOUNT || code == SFINFO_SAVEDATASIZE || code == SFINFO_ROUTINETABLEOFFSET) {
    const uint16_t one = 1;
    // Copied bytewise because the result is an untyped pointer; two of the four cleared bytes are
    // set.
    std::memcpy(result, &one, 2);
  }
  if (code == SFINFO_SIGNATURE) {
    const uint32_t other = 0x12345678;
    std::memcpy(result, &other, 4);
  }
  return code >= 1 && code <= 12 ? 1 : 0;
}

// Returns 0 for one code without touching the result, and otherwise answers as the routine above.
int16_t SilentOnCode9(void* result, uint16_t code, uint16_t inst) {
  return code == SFINFO_BUILDTIME ? 0 : WrongSignature(result, code, inst);
}

TEST(Plugin, InformationIsChecked) {
  PluginInfo info;
  std::string error;
  EXPECT_FALSE(ReadPluginInfo(&WrongSignature, &info, &error));
  EXPECT_NE(error.find("signature"), std::string::npos) << error;
  // This routine's signature is wrong too, yet the message must name code 9: the missing answer is
  // what has to be reported.
  EXPECT_FALSE(ReadPluginInfo(&SilentOnCode9, &info, &error));
  EXPECT_NE(error.find("code 9"), std::string::npos) << error;
}

TEST(Plugin, LibrariesThatAreNotPluginsAreRefused) {
  char pattern[] = "/tmp/sfplugins-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // directory is scanned.
  std::ofstream(dir / "broken.so") << "not a library";
  fs::copy_file(kPlainText, dir / "fltunformatted.so");
  const Registry registry = Registry::Scan(dir);
  ASSERT_EQ(registry.plugins().size(), 1u);
  EXPECT_EQ(registry.plugins()[0]->name(), "fltunformatted");
  ASSERT_EQ(registry.problems().size(), 1u);
  EXPECT_NE(registry.problems()[0].find("broken.so"), std::string::npos);
  // Compares pointers: the registry must hand out the plug-in it holds, not load another. An id
  // that no plug-in lists gives null.
  EXPECT_EQ(registry.ForFileId(4005), registry.plugins()[0]);
  EXPECT_EQ(registry.ForFileId(1028), nullptr);
  fs::remove_all(dir);
}

TEST(Plugin, TypesAreDescribedByThePluginsOwnRows) {
  std::string error;
  auto plugin = Plugin::Load(kPlainText, &error);
  ASSERT_NE(plugin, nullptr) << error;
  // In the order of the plug-in's file ids, since the vectors are compared element by element.
  const std::vector<FileTypeRow> rows = {{4000, FILECLASS_WORDPROCESSOR, "ASCII 7 bit"},
                                         {4004, FILECLASS_WORDPROCESSOR, "ASCII 8 bit"},
                                         {4002, FILECLASS_WORDPROCESSOR, "ANSI 7 bit"},
                                         {4005, FILECLASS_WORDPROCESSOR, "ANSI 8 bit"},
                                         {4003, FILECLASS_WORDPROCESSOR, "Unicode"}};
  EXPECT_EQ(plugin->rows(), rows);
  EXPECT_EQ(DescribeFileType(plugin.get(), 4005).name, "ANSI 8 bit");
  // Not listed by the plug-in: the host's name and the class of the range.
  EXPECT_EQ(DescribeFileType(plugin.get(), 1005).name, "WordPerfect 5.0");
  EXPECT_EQ(DescribeFileType(plugin.get(), 1202).fileClass, FILECLASS_DATABASE);
  // The host keeps no name of its own for a built plug-in's types.
  EXPECT_STREQ(DescribeFileType(4005).name, "");
  EXPECT_EQ(DescribeFileType(4005).fileClass, FILECLASS_WORDPROCESSOR);
  Registry registry;
  registry.Add(plugin);
  EXPECT_EQ(DescribeFileType(registry, 4003).name, "Unicode");
}

// The classic worksheet plug-in's databases: the Works for DOS one is of
// the database class, the Works for Windows ones are read as sheets, inside
// the range the host would take for databases.
TEST(Plugin, WorksheetRowsOverTheHostsRanges) {
  std::string error;
  auto plugin = Plugin::Load(fs::path(SF_PLUGIN_DIR) / "fltclassicsheet.so", &error);
  ASSERT_NE(plugin, nullptr) << error;
  Registry registry;
  registry.Add(plugin);
  const std::pair<uint16_t, uint8_t> cases[] = {{1204, FILECLASS_DATABASE},    {1216, FILECLASS_SPREADSHEET},
                                                {1220, FILECLASS_SPREADSHEET}, {1402, FILECLASS_SPREADSHEET},
                                                {1428, FILECLASS_SPREADSHEET}};
  for (const auto& [id, fileClass] : cases) {
    EXPECT_EQ(DescribeFileType(registry, id).fileClass, fileClass) << id;
  }
  EXPECT_EQ(DescribeFileType(registry, 1216).name, "MS Works/Win Database");
  EXPECT_EQ(DescribeFileType(registry, 1220).name, "MS Works/Win DB 3");
}

// A forced type loads only the plug-in a whole scan would give for it; a
// library without rows, or an id no rows list, falls back to the whole scan.
TEST(Plugin, AForcedTypeLoadsOnlyItsPlugin) {
  char pattern[] = "/tmp/sfplugins-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::copy_file(kPlainText, dir / "fltunformatted.so");
  fs::copy_file(fs::path(SF_PLUGIN_DIR) / "fltclassicsheet.so", dir / "fltclassicsheet.so");
  // A second library listing the same ids after it in name order.
  fs::copy_file(kPlainText, dir / "zz-second.so");
  // Both fltunformatted.so and its copy list 4005. The first in name order wins, and neither the
  // copy nor the worksheet plug-in is loaded.
  Registry one = Registry::ScanFor(dir, 4005);
  ASSERT_EQ(one.plugins().size(), 1u);
  EXPECT_EQ(one.plugins()[0]->name(), "fltunformatted");
  EXPECT_EQ(one.ForFileId(4005), one.plugins()[0]);
  // None of the three libraries lists 1999, so the rows cannot decide and all three are loaded.
  EXPECT_EQ(Registry::ScanFor(dir, 1999).plugins().size(), 3u);
  // A file without readable rows might be anything, so from here on the same id leads to the whole
  // scan: three plug-ins and one problem. The choice for 4005 must stay the same.
  std::ofstream(dir / "broken.so") << "not a library";
  const Registry whole = Registry::ScanFor(dir, 4005);
  EXPECT_EQ(whole.plugins().size(), 3u);
  EXPECT_EQ(whole.problems().size(), 1u);
  EXPECT_EQ(whole.ForFileId(4005)->name(), "fltunformatted");
  fs::remove_all(dir);
}

TEST(Plugin, RowsOfALibraryWithoutThem) {
  EXPECT_TRUE(ReadFileTypeRows("/nonexistent.so").empty());
  const fs::path notElf = fs::temp_directory_path() / "sf-rows-not-elf.so";
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape. The file starts with the ELF magic but is shorter than an ELF header, so checking the
  // first four bytes is not enough to read on.
  std::ofstream(notElf) << "\x7F" "ELF but not really";
  EXPECT_TRUE(ReadFileTypeRows(notElf).empty());
  fs::remove(notElf);
}

}  // namespace
