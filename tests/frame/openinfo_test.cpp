// Open information from a plug-in's rows of file types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sf/openinfo.hpp"

namespace sftest {
namespace {

struct Rows {
  static constexpr sf::FileType kFileTypes[] = {
      {1000, FILECLASS_WORDPROCESSOR, "First type", CHARSET_PC},
      {1047, FILECLASS_WORDPROCESSOR, "Second type"},
      {1050, FILECLASS_SPREADSHEET,
       "A type name far longer than the thirty-nine bytes the host keeps", CHARSET_MAC}};
};

struct OpenCase {
  uint16_t fileId;
  uint16_t charSetGiven;
  uint16_t fileClass;
  const char* name;
  uint16_t charSet;  // after the call; the host's 3 before
};

const OpenCase kCases[] = {
    {1000, 0, FILECLASS_WORDPROCESSOR, "First type", CHARSET_PC},
    {1047, 0, FILECLASS_WORDPROCESSOR, "Second type", CHARSET_ANSI},  // no row set: the host's
    {1047, CHARSET_MAC, FILECLASS_WORDPROCESSOR, "Second type", CHARSET_MAC},
    {1050, 0, FILECLASS_SPREADSHEET, "A type name far longer than the thirty-", CHARSET_MAC},
    {4242, 0, FILECLASS_WORDPROCESSOR, "First type", CHARSET_ANSI},  // not listed: the first row
    {4242, CHARSET_PC, FILECLASS_WORDPROCESSOR, "First type", CHARSET_PC},
};

TEST(OpenInfo, ClassTypeNameAndCharacterSetFromTheFileIdsRow) {
  for (const OpenCase& c : kCases) {
    OpenInfo info;
    std::memset(&info, 0x55, sizeof info);
    info.charSet = CHARSET_ANSI;
    const sf::FileType& row = sf::FillOpenInfo<Rows>(&info, c.fileId, c.charSetGiven);
    SCOPED_TRACE(c.fileId);
    EXPECT_EQ(info.fileClass, c.fileClass);
    EXPECT_EQ(info.charSet, c.charSet);
    EXPECT_EQ(std::string(info.typeName, strnlen(info.typeName, sizeof info.typeName)), c.name);
    // Terminated, and nothing of what was there before is left after the name.
    for (size_t i = std::strlen(c.name); i < sizeof info.typeName; ++i) {
      EXPECT_EQ(info.typeName[i], 0) << i;
    }
    EXPECT_EQ(std::strncmp(row.name, c.name, std::strlen(c.name)), 0);
  }
  bool listed = true;
  EXPECT_EQ(sf::FileTypeRow<Rows>(4242, &listed).id, 1000);
  EXPECT_FALSE(listed);
  EXPECT_EQ(sf::FillOpenInfo<Rows>(nullptr, 1047).id, 1047);  // a null info is left alone
}

}  // namespace
}  // namespace sftest
