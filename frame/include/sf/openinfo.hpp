// Open information: the class, type name and character set SFSTREAMOPEN
// gives back, from the plug-in's rows of file types.
//
//   static constexpr sf::FileType kFileTypes[] = {
//       {1000, FILECLASS_WORDPROCESSOR, "Example 4", CHARSET_PC},
//       {1047, FILECLASS_WORDPROCESSOR, "Example for Windows", CHARSET_ANSI}};
//   static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
//     const sf::FileType& row = sf::FillOpenInfo<MyTraits>(info, fileId);
//     ...
//
// A FileId the plug-in does not list takes the first row's class and name
// and leaves the character set as the host set it, unless one is given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/hostif.h"

namespace sf {

// The row of a FileId; the first row for one not listed (listed says which).
template <class T>
constexpr const FileType& FileTypeRow(uint16_t fileId, bool* listed = nullptr) {
  for (const FileType& row : T::kFileTypes) {
    if (row.id == fileId) {
      if (listed != nullptr) *listed = true;
      return row;
    }
  }
  if (listed != nullptr) *listed = false;
  return T::kFileTypes[0];
}

// The class and the type name (cut to fit, terminated, the rest zero) of a
// row; the character set given, else the row's when it has one and
// `useRowCharSet`, else the one already there. Nothing for a null info.
inline void FillOpenInfo(OpenInfo* info, const FileType& row, uint16_t charSet = 0,
                         bool useRowCharSet = true) {
  if (info == nullptr) return;
  info->fileClass = row.fileClass;
  char name[SF_TYPENAME_SIZE] = {};
  if (row.name != nullptr) {
    const size_t length = std::min(std::strlen(row.name), size_t{SF_TYPENAME_SIZE - 1});
    std::memcpy(name, row.name, length);
  }
  std::memcpy(info->typeName, name, sizeof name);
  if (charSet != 0) {
    info->charSet = charSet;
  } else if (useRowCharSet && row.charSet != 0) {
    info->charSet = row.charSet;
  }
}

// FileTypeRow and FillOpenInfo in one: the row of the FileId, whose
// character set counts only when the FileId is listed. Gives the row.
template <class T>
const FileType& FillOpenInfo(OpenInfo* info, uint16_t fileId, uint16_t charSet = 0) {
  bool listed = false;
  const FileType& row = FileTypeRow<T>(fileId, &listed);
  FillOpenInfo(info, row, charSet, listed);
  return row;
}

}  // namespace sf
