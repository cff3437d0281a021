// Loading plug-ins and reading what they say about themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sf/hostif.h"

namespace sf::host {

// The answers of SFGETINFO codes 1 to 12.
struct PluginInfo {
  uint16_t saveDataSize = 0;       // 1
  uint16_t privateDataSize = 0;    // 2
  uint16_t value3 = 0;             // 3
  uint16_t value4 = 0;             // 4
  uint16_t value5 = 0;             // 5
  std::vector<uint16_t> fileIds;   // 6 and 7, in table order
  std::string buildDate;           // 8
  std::string buildTime;           // 9
  uint16_t value10 = 0;            // 10
  uint16_t sectionDataSize = 0;    // 11
  uint32_t signature = 0;          // 12
};

// The entry points, bound by name.
struct EntryPoints {
  SFGETRTNS_FN getRtns = nullptr;
  SFSTREAMOPEN_FN streamOpen = nullptr;
  SFSTREAMSEEK_FN streamSeek = nullptr;
  SFSTREAMTELL_FN streamTell = nullptr;
  SFSTREAMREAD_FN streamRead = nullptr;
  SFALLOCPROC_FN allocProc = nullptr;
  SFFREEPROC_FN freeProc = nullptr;
  SFGETINFO_FN getInfo = nullptr;
  SFGETDATA_FN getData = nullptr;
  SFSETDATA_FN setData = nullptr;
  SFLOCALUP_FN localUp = nullptr;
  SFLOCALDOWN_FN localDown = nullptr;
  SFSETSORTN_FN setSortN = nullptr;
  SFSETUSER_FN setUser = nullptr;
  SFSTREAMSECTION_FN streamSection = nullptr;
  SFSTREAMCLOSE_FN streamClose = nullptr;
  SFGETSECTIONDATA_FN getSectionData = nullptr;
  SFSETSECTIONDATA_FN setSectionData = nullptr;
  SFSTREAMREADRECORD_FN streamReadRecord = nullptr;
  SFDOSPECIAL_FN doSpecial = nullptr;
  WEP_FN wep = nullptr;
};

// One row of a plug-in's file-type table (FileTypeEntry).
struct FileTypeRow {
  uint16_t fileId = 0;
  uint8_t fileClass = 0;
  std::string name;
  bool operator==(const FileTypeRow&) const = default;
};

// The rows a plug-in library keeps in its "sffiletypes" section; empty when
// it has none or they cannot be read.
std::vector<FileTypeRow> ReadFileTypeRows(const std::filesystem::path& library);

// A loaded plug-in (dlopen with RTLD_LOCAL, so plug-ins never bind to one
// another). Unloaded when the last reference goes.
class Plugin {
 public:
  // Null with a message when the library cannot be loaded, lacks an entry
  // point, or answers SFGETINFO wrongly (bad sizes, wrong signature).
  static std::shared_ptr<Plugin> Load(const std::filesystem::path& path, std::string* error);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& name() const { return name_; }  // file name without ".so"
  const std::filesystem::path& path() const { return path_; }
  const PluginInfo& info() const { return info_; }
  const EntryPoints& entry() const { return entry_; }
  bool Lists(uint16_t fileId) const;
  // Its own rows, in table order, when the library carries them and they
  // list the ids SFGETINFO gives; else empty.
  const std::vector<FileTypeRow>& rows() const { return rows_; }
  // The row of one of its FileIds; null when it has none.
  const FileTypeRow* Row(uint16_t fileId) const;

 private:
  Plugin() = default;
  void* handle_ = nullptr;
  std::string name_;
  std::filesystem::path path_;
  PluginInfo info_;
  EntryPoints entry_;
  std::vector<FileTypeRow> rows_;
};

// Reads SFGETINFO codes 1 to 12 through a 32-byte buffer; false with a
// message when an answer is missing or the signature differs.
bool ReadPluginInfo(SFGETINFO_FN getInfo, PluginInfo* info, std::string* error);

// The plug-ins of one directory, in name order.
class Registry {
 public:
  // Loads every "*.so" of the directory; the ones that fail are listed in
  // problems().
  static Registry Scan(const std::filesystem::path& directory);
  // Only the plug-in a whole scan would give for the id (the first in name
  // order whose own rows list it), found from the libraries' rows without
  // loading the others; a whole scan when some library carries no rows or
  // none lists the id.
  static Registry ScanFor(const std::filesystem::path& directory, uint16_t fileId);
  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }
  const std::vector<std::string>& problems() const { return problems_; }
  std::shared_ptr<Plugin> Find(const std::string& name) const;
  // The plug-in whose table lists the id.
  std::shared_ptr<Plugin> ForFileId(uint16_t fileId) const;
  void Add(std::shared_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

 private:
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::vector<std::string> problems_;
};

// The build's plug-in directory: "plugins" beside the running program when
// it exists, else the directory the build put them in.
std::filesystem::path DefaultPluginDirectory();

// What the host knows of a file type without a plug-in: a name for the
// types no loaded plug-in describes (formats not built), and the class by
// the FileId's range.
struct FileTypeInfo {
  uint16_t fileId = 0;
  uint8_t fileClass = 0;
  const char* name = "";
};
FileTypeInfo DescribeFileType(uint16_t fileId);

// A type's class and name: the row of the plug-in that lists it, else the
// host's own (DescribeFileType).
FileTypeRow DescribeFileType(const Registry& registry, uint16_t fileId);
FileTypeRow DescribeFileType(const Plugin* plugin, uint16_t fileId);

}  // namespace sf::host
