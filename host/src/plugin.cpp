/*
 * Finds plug-in libraries, loads them with dlopen and answers which one handles a file type id and
 * what that type is called. Plugin::Load binds the exported functions, questions the library
 * through its getInfo entry and keeps the ids and sizes it reports. The same library file may also
 * carry a table of type rows in an ELF section, which can be read without loading it.
 * Registry::ScanFor uses those rows to load a single library and falls back on Registry::Scan,
 * which loads them all, whenever the rows cannot settle the choice. The DescribeFileType functions
 * prefer a plug-in's own rows, then a table built into the host, then the range the id falls in.
 */
#include "sf/host/plugin.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace sf::host {

namespace fs = std::filesystem;

namespace {

// Stores the address of `symbol` in a typed function pointer; false, with `*out` untouched, when
// the library does not export it.
template <class Fn>
bool Bind(void* handle, const char* symbol, Fn* out) {
  void* address = ::dlsym(handle, symbol);
  if (address == nullptr) return false;
  static_assert(sizeof(Fn) == sizeof(void*));
  // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
  // function pointer; the assertion above makes sure both have the same size.
  std::memcpy(out, &address, sizeof address);
  return true;
}

// On failure `*missing` names the first absent symbol in table order, and `e` is left partly
// filled, so the caller must not use it.
bool BindAll(void* handle, EntryPoints* e, std::string* missing) {
  struct Item {
    const char* name;
    bool ok;
  };
  // The lookups all run while this table is being built, before any result is checked. A new entry
  // point needs a row here and a larger array size.
  const std::array<Item, 21> items = {{
      {"SFGETRTNS", Bind(handle, "SFGETRTNS", &e->getRtns)},
      {"SFSTREAMOPEN", Bind(handle, "SFSTREAMOPEN", &e->streamOpen)},
      {"SFSTREAMSEEK", Bind(handle, "SFSTREAMSEEK", &e->streamSeek)},
      {"SFSTREAMTELL", Bind(handle, "SFSTREAMTELL", &e->streamTell)},
      {"SFSTREAMREAD", Bind(handle, "SFSTREAMREAD", &e->streamRead)},
      {"SFALLOCPROC", Bind(handle, "SFALLOCPROC", &e->allocProc)},
      {"SFFREEPROC", Bind(handle, "SFFREEPROC", &e->freeProc)},
      {"SFGETINFO", Bind(handle, "SFGETINFO", &e->getInfo)},
      {"SFGETDATA", Bind(handle, "SFGETDATA", &e->getData)},
      {"SFSETDATA", Bind(handle, "SFSETDATA", &e->setData)},
      {"SFLOCALUP", Bind(handle, "SFLOCALUP", &e->localUp)},
      {"SFLOCALDOWN", Bind(handle, "SFLOCALDOWN", &e->localDown)},
      {"SFSETSORTN", Bind(handle, "SFSETSORTN", &e->setSortN)},
      {"SFSETUSER", Bind(handle, "SFSETUSER", &e->setUser)},
      {"SFSTREAMSECTION", Bind(handle, "SFSTREAMSECTION", &e->streamSection)},
      {"SFSTREAMCLOSE", Bind(handle, "SFSTREAMCLOSE", &e->streamClose)},
      {"SFGETSECTIONDATA", Bind(handle, "SFGETSECTIONDATA", &e->getSectionData)},
      {"SFSETSECTIONDATA", Bind(handle, "SFSETSECTIONDATA", &e->setSectionData)},
      {"SFSTREAMREADRECORD", Bind(handle, "SFSTREAMREADRECORD", &e->streamReadRecord)},
      {"SFDOSPECIAL", Bind(handle, "SFDOSPECIAL", &e->doSpecial)},
      {"WEP", Bind(handle, "WEP", &e->wep)},
  }};
  for (const Item& item : items) {
    if (!item.ok) {
      *missing = item.name;
      return false;
    }
  }
  return true;
}

// Joins the first two bytes low byte first, whatever the host's byte order: 0x34, 0x12 gives
// 0x1234.
uint16_t Word(const std::array<unsigned char, SFINFO_MAXSIZE>& b) {
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

// Puts the SFINFO questions to a plug-in one at a time, all through one shared buffer, and stops
// at the first bad answer. `info` then holds only what was read so far, so a false result means it
// must be discarded. `error` must not be null.
bool ReadPluginInfo(SFGETINFO_FN getInfo, PluginInfo* info, std::string* error) {
  std::array<unsigned char, SFINFO_MAXSIZE> buffer{};
  auto ask = [&](uint16_t code) {
    // Clearing first means that a plug-in writing fewer bytes than are read leaves zeros there,
    // not remains of the previous answer.
    buffer.fill(0);
    // Exactly 1 counts as an answer; any other result, other nonzero values included, is a
    // failure.
    if (getInfo(buffer.data(), code, 0) != 1) {
      *error = "SFGETINFO does not answer code " + std::to_string(code);
      return false;
    }
    return true;
  };
  auto text = [&]() {
    const auto* p = reinterpret_cast<const char*>(buffer.data());
    // The length is bounded by the buffer, so an answer that fills it without a terminating zero
    // is still read within it.
    return std::string(p, strnlen(p, buffer.size()));
  };
  if (!ask(SFINFO_SAVEDATASIZE)) return false;
  info->saveDataSize = Word(buffer);
  if (!ask(SFINFO_ROUTINETABLEOFFSET)) return false;
  info->privateDataSize = Word(buffer);
  if (!ask(SFINFO_VALUE3)) return false;
  info->value3 = Word(buffer);
  if (!ask(SFINFO_VALUE4)) return false;
  info->value4 = Word(buffer);
  if (!ask(SFINFO_VALUE5)) return false;
  info->value5 = Word(buffer);
  if (!ask(SFINFO_FILETYPECOUNT)) return false;
  // The count must be saved before the ids are asked for, since that question overwrites the
  // buffer.
  const uint16_t count = Word(buffer);
  // With at most 15 ids of two bytes, the loop below reads no further than byte 29 of the buffer.
  if (count < 1 || count > 15) {
    *error = "SFGETINFO code 6 gives " + std::to_string(count) + " file types (1 to 15 expected)";
    return false;
  }
  if (!ask(SFINFO_FILETYPEIDS)) return false;
  // The ids are appended, so a PluginInfo used before would otherwise keep its old ones.
  info->fileIds.clear();
  for (uint16_t i = 0; i < count; ++i) {
    info->fileIds.push_back(static_cast<uint16_t>(buffer[2u * i] | (buffer[2u * i + 1] << 8)));
  }
  if (!ask(SFINFO_BUILDDATE)) return false;
  info->buildDate = text();
  if (!ask(SFINFO_BUILDTIME)) return false;
  info->buildTime = text();
  if (!ask(SFINFO_VALUE10)) return false;
  info->value10 = Word(buffer);
  if (!ask(SFINFO_SECTIONDATASIZE)) return false;
  info->sectionDataSize = Word(buffer);
  if (!ask(SFINFO_SIGNATURE)) return false;
  // Unlike the words above, the signature is taken in the host's own byte order.
  std::memcpy(&info->signature, buffer.data(), sizeof info->signature);
  if (info->signature != SFINFO_SIGNATURE_VALUE) {
    *error = "SFGETINFO code 12 gives a wrong signature";
    return false;
  }
  // The saved data has to fit in the private data: 80 of 80 bytes passes, 100 of 80 does not. As
  // the saved size is at least 1, a private size of 0 is refused too.
  if (info->saveDataSize == 0 || info->saveDataSize > info->privateDataSize) {
    *error = "SFGETINFO codes 1 and 2 give inconsistent sizes";
    return false;
  }
  return true;
}

// Returns null on failure, with a message that starts with the path; `error` may be null when the
// caller does not want it.
std::shared_ptr<Plugin> Plugin::Load(const fs::path& path, std::string* error) {
  std::string ignored;
  std::string& message = error != nullptr ? *error : ignored;
  // dlopen would wait on a FIFO; only a regular file is a library.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    message = path.string() + ": " + (fs::exists(path, ec) ? "not a regular file" : "no such plug-in");
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here and not in the middle of a later call.
  // RTLD_LOCAL keeps the symbols out of the lookups of other libraries, which matters because all
  // plug-ins export the same names.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    message = path.string() + ": " + (why != nullptr ? why : "cannot be loaded");
    return nullptr;
  }
  std::shared_ptr<Plugin> plugin(new Plugin());
  // From here the Plugin owns the handle, so the early returns below unload the library through
  // its destructor.
  plugin->handle_ = handle;
  plugin->path_ = path;
  // The name is the file name without its last extension: "abc.so" becomes "abc".
  plugin->name_ = path.stem().string();
  std::string missing;
  if (!BindAll(handle, &plugin->entry_, &missing)) {
    message = path.string() + ": no entry point " + missing;
    return nullptr;
  }
  std::string why;
  if (!ReadPluginInfo(plugin->entry_.getInfo, &plugin->info_, &why)) {
    message = path.string() + ": " + why;
    return nullptr;
  }
  // The rows count only when they are the table SFGETINFO reports.
  std::vector<FileTypeRow> rows = ReadFileTypeRows(path);
  // Ids must agree in number and order: rows 1201, 1202 match ids 1201, 1202 but not 1202, 1201.
  // The sizes are compared first because std::equal is given no end for the second list.
  const bool same = rows.size() == plugin->info_.fileIds.size() &&
                    std::equal(rows.begin(), rows.end(), plugin->info_.fileIds.begin(),
                               [](const FileTypeRow& row, uint16_t id) { return row.fileId == id; });
  // A mismatch is no error: the plug-in loads with no rows, Row then finds nothing, and names come
  // from the host's table.
  if (same) plugin->rows_ = std::move(rows);
  return plugin;
}

namespace {

// sizeof counts the terminating zero, 12 bytes in all, so comparing that many matches the whole
// section name and not merely its beginning.
constexpr char kRowsSection[] = "sffiletypes";
// The same upper limit that ReadPluginInfo sets for the number of ids.
constexpr size_t kMaxRows = 15;
constexpr uint64_t kMaxNames = 1u << 16;

// Reads `count` bytes at `offset` of the file; false past its end.
bool ReadBytes(std::ifstream& in, uint64_t offset, void* to, size_t count) {
  // A read that ran past the end leaves the stream in a failed state, in which later seeks and
  // reads would fail as well.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(to), static_cast<std::streamsize>(count));
  return in.good() || (in.eof() && static_cast<size_t>(in.gcount()) == count);
}

}  // namespace

// Reads the rows from the file's bytes, so none of the library's code runs. The result is empty
// for an unreadable file, another format, a missing section or a bad entry count alike; callers
// cannot tell these apart.
std::vector<FileTypeRow> ReadFileTypeRows(const fs::path& library) {
  std::vector<FileTypeRow> rows;
  std::ifstream in(library, std::ios::binary);
  Elf64_Ehdr eh{};
  if (!in || !ReadBytes(in, 0, &eh, sizeof eh)) return rows;
  // The headers are read straight into structs, so class, byte order and entry size must match
  // them exactly. The last test also refuses a file with no section headers, which makes the
  // indexing of `headers` below valid.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum) {
    return rows;
  }
  // The section headers and their names in one read each (a library has a
  // few dozen sections; a table out of all proportion is not one of ours).
  std::vector<Elf64_Shdr> headers(eh.e_shnum);
  if (!ReadBytes(in, eh.e_shoff, headers.data(), headers.size() * sizeof(Elf64_Shdr))) return rows;
  const Elf64_Shdr& names = headers[eh.e_shstrndx];
  // The size is a 64-bit number from the file and is checked before memory is allocated for it.
  if (names.sh_size > kMaxNames) return rows;
  std::vector<char> text(static_cast<size_t>(names.sh_size));
  if (!ReadBytes(in, names.sh_offset, text.data(), text.size())) return rows;
  for (const Elf64_Shdr& sh : headers) {
    // The order of the tests matters: the offset must lie inside the names before it is
    // subtracted, or the unsigned difference would wrap. With 100 bytes of names, an offset of 90
    // leaves 10, too few for the 12 compared.
    if (sh.sh_type != SHT_PROGBITS || sh.sh_name >= text.size() ||
        text.size() - sh.sh_name < sizeof kRowsSection ||
        std::memcmp(text.data() + sh.sh_name, kRowsSection, sizeof kRowsSection) != 0) {
      continue;
    }
    const uint64_t count = sh.sh_size / sizeof(FileTypeEntry);
    // Bounds the allocation below, and gives up altogether instead of looking for another section
    // of the same name.
    if (count == 0 || count > kMaxRows) return rows;
    std::vector<FileTypeEntry> entries(static_cast<size_t>(count));
    if (!ReadBytes(in, sh.sh_offset, entries.data(), entries.size() * sizeof(FileTypeEntry))) return rows;
    for (const FileTypeEntry& e : entries) {
      // A name may fill its whole field without a terminating zero, hence the bounded length.
      rows.push_back({e.fileId, e.fileClass, std::string(e.name, strnlen(e.name, sizeof e.name))});
    }
    return rows;
  }
  return rows;
}

// The pointer refers into this plug-in's own rows and must not outlive it. Null does not mean the
// type is unsupported: Lists may still be true when the rows were missing or did not match.
const FileTypeRow* Plugin::Row(uint16_t fileId) const {
  for (const FileTypeRow& row : rows_) {
    if (row.fileId == fileId) return &row;
  }
  return nullptr;
}

// The function pointers in entry_ lead into the library, so whoever calls them must hold the
// shared_ptr until the call has returned.
Plugin::~Plugin() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

// Goes by the ids the plug-in reported when asked, not by its rows, so it also works for a library
// without any.
bool Plugin::Lists(uint16_t fileId) const {
  return std::find(info_.fileIds.begin(), info_.fileIds.end(), fileId) != info_.fileIds.end();
}

namespace {

// Only a final ".so" counts; "abc.so.1" has the extension ".1" and is passed over. If the listing
// fails midway, `ec` is set and the paths found until then are still returned.
std::vector<fs::path> Libraries(const fs::path& directory, std::error_code& ec) {
  std::vector<fs::path> libraries;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".so") libraries.push_back(it->path());
  }
  // Directory order is unspecified, and the lookups take the first match, so sorting is what makes
  // the choice between two plug-ins for one id repeatable.
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

}  // namespace

// Loads all libraries of the directory. Failures do not stop the scan: they are collected in
// problems_, and the remaining libraries are still tried.
Registry Registry::Scan(const fs::path& directory) {
  Registry registry;
  std::error_code ec;
  const std::vector<fs::path> libraries = Libraries(directory, ec);
  if (ec) registry.problems_.push_back(directory.string() + ": " + ec.message());
  for (const fs::path& library : libraries) {
    std::string error;
    if (auto plugin = Plugin::Load(library, &error)) {
      registry.plugins_.push_back(std::move(plugin));
    } else {
      registry.problems_.push_back(error);
    }
  }
  return registry;
}

// Aims to load one library only. For id 1202, with a.so listing 1201 and b.so listing 1202, just
// b.so is opened with dlopen.
Registry Registry::ScanFor(const fs::path& directory, uint16_t fileId) {
  std::error_code ec;
  const std::vector<fs::path> libraries = Libraries(directory, ec);
  // Scan lists the directory again and records the problem in its registry.
  if (ec) return Scan(directory);
  // The first library in name order whose rows list the id is the one a
  // whole scan would find, provided every library carries its rows.
  std::optional<fs::path> chosen;
  for (const fs::path& library : libraries) {
    const std::vector<FileTypeRow> rows = ReadFileTypeRows(library);
    // A library without rows might handle the id too, and only loading it can tell.
    if (rows.empty()) return Scan(directory);
    const bool lists = std::any_of(rows.begin(), rows.end(),
                                   [fileId](const FileTypeRow& row) { return row.fileId == fileId; });
    // The loop goes on after a choice is made, because later libraries must still be checked for
    // rows.
    if (lists && !chosen) chosen = library;
  }
  if (!chosen) return Scan(directory);
  // This message is dropped: if the load fails, Scan tries the library again and records the
  // failure itself.
  std::string error;
  std::shared_ptr<Plugin> plugin = Plugin::Load(*chosen, &error);
  // Rows that are not the table SFGETINFO reports mislead: ask them all.
  if (!plugin || plugin->rows().empty() || !plugin->Lists(fileId)) return Scan(directory);
  // Holds one plug-in and no problems, so a lookup of an id that this plug-in does not list finds
  // nothing, even if another library in the directory handles it.
  Registry registry;
  registry.plugins_.push_back(std::move(plugin));
  return registry;
}

// The match is exact, case included. The returned shared_ptr keeps the library loaded even after
// the registry is gone.
std::shared_ptr<Plugin> Registry::Find(const std::string& name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin;
  }
  return nullptr;
}

// When several plug-ins list the id, the one whose path sorts first wins.
std::shared_ptr<Plugin> Registry::ForFileId(uint16_t fileId) const {
  for (const auto& plugin : plugins_) {
    if (plugin->Lists(fileId)) return plugin;
  }
  return nullptr;
}

// A "plugins" directory next to the running executable comes first, then the directory set at
// build time, if any. The fallbacks are returned without checking that they exist.
fs::path DefaultPluginDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / "plugins";
    if (fs::is_directory(beside, ec)) return beside;
  }
#ifdef SF_BUILD_PLUGIN_DIR
  return fs::path(SF_BUILD_PLUGIN_DIR);
#else
  // A relative path, so it depends on the working directory of the process.
  return fs::path("plugins");
#endif
}

namespace {

// Names of the types no plug-in of this build describes; a built plug-in's
// rows come from the plug-in itself.
constexpr FileTypeInfo kKnownTypes[] = {
    {1005, FILECLASS_WORDPROCESSOR, "WordPerfect 5.0"},
    {1030, FILECLASS_WORDPROCESSOR, "Mac Word 4.0"},
    {1038, FILECLASS_WORDPROCESSOR, "WordPerfect 5.1"},
    {1048, FILECLASS_WORDPROCESSOR, "Microsoft Works 1.0"},
    {1049, FILECLASS_WORDPROCESSOR, "Microsoft Works 2.0"},
    {1054, FILECLASS_WORDPROCESSOR, "Word for Windows 1.0"},
    {1056, FILECLASS_WORDPROCESSOR, "Ami"},
    {1057, FILECLASS_WORDPROCESSOR, "Ami Professional"},
    {1061, FILECLASS_WORDPROCESSOR, "Professional Write PLUS"},
    {1065, FILECLASS_WORDPROCESSOR, "Word for Windows 2.0"},
    {1068, FILECLASS_WORDPROCESSOR, "Microsoft Works (Windows)"},
    {1073, FILECLASS_WORDPROCESSOR, "Mac Word 5.0"},
    {1075, FILECLASS_WORDPROCESSOR, "WordPerfect 6.0"},
    {1076, FILECLASS_WORDPROCESSOR, "Microsoft Word 6"},
    {1082, FILECLASS_WORDPROCESSOR, "Word for Windows 6.0"},
    {1083, FILECLASS_WORDPROCESSOR, "WordPerfect 5.1 Japan"},
    {1093, FILECLASS_WORDPROCESSOR, "Microsoft Works (Windows) 3"},
    {1094, FILECLASS_WORDPROCESSOR, "Chicago WordPad"},
    {1096, FILECLASS_WORDPROCESSOR, "Word for Windows 2.0"},
    {1097, FILECLASS_WORDPROCESSOR, "WordPerfect 6.1"},
    {1201, FILECLASS_DATABASE, "DBase III"},
    {1202, FILECLASS_DATABASE, "DBase IV"},
    {1205, FILECLASS_DATABASE, "DataEase 4.x"},
    {1206, FILECLASS_DATABASE, "Paradox Version 2/3"},
    {1207, FILECLASS_DATABASE, "Paradox Version 3.5"},
    {1208, FILECLASS_DATABASE, "Q&A Database"},
    {1210, FILECLASS_DATABASE, "RBase "},
    {1211, FILECLASS_DATABASE, "RBase 5000"},
    {1214, FILECLASS_DATABASE, "First Choice (Database)"},
    {1217, FILECLASS_DATABASE, "Paradox Version 4"},
    {1218, FILECLASS_DATABASE, "Microsoft Access"},
    {1215, FILECLASS_DATABASE, "Mac Works 2.0 (DB)"},
    {1209, FILECLASS_DATABASE, "Reflex 2.0 Database"},
    {1219, FILECLASS_DATABASE, "CEO Decision Base"},
    {1203, FILECLASS_DATABASE, "Framework III "},
    {1403, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Release 3"},
    {1421, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Windows Release 4 or 5"},
    {1420, FILECLASS_SPREADSHEET, "Quattro Pro for Windows"},
    {1414, FILECLASS_SPREADSHEET, "First Choice (Spreadsheet)"},
    {1413, FILECLASS_SPREADSHEET, "PFS:Professional Plan"},
    {1425, FILECLASS_SPREADSHEET, "Microsoft Multiplan 4.x"},
    {1417, 0x7A, "Mac Works 2.0 (SS)"},
    {1406, 0x79, "Enable SpreadSheet"},
    {1423, 0x79, "CEO Spreadsheet"},
    {1410, 0x79, "SuperCalc 5"},
    {1405, FILECLASS_SPREADSHEET, "Microsoft Excel"},
    {1415, FILECLASS_SPREADSHEET, "Microsoft Excel 3"},
    {1419, FILECLASS_SPREADSHEET, "Microsoft Excel 4"},
    {1424, FILECLASS_SPREADSHEET, "Microsoft Excel 5"},
    {1430, FILECLASS_SPREADSHEET, "Lotus 1-2-3 OS/2 Release 2"},
    {1431, FILECLASS_VECTOR, "Lotus 1-2-3 OS/2 Chart"},
    {1506, FILECLASS_BITMAP, "Macintosh (PICT2)"},
    {1508, FILECLASS_VECTOR, "Windows Meta File"},
    {1510, FILECLASS_BITMAP, "Macintosh PICT"},
    {1529, FILECLASS_VECTOR, "Excel 2.x Chart"},
    {1530, FILECLASS_VECTOR, "Excel 3.0 Chart"},
    {1531, FILECLASS_VECTOR, "Excel 4.0 Chart"},
    {1802, FILECLASS_ARCHIVE, "PKZip"},
    {1803, FILECLASS_ARCHIVE, "Self-Extracting PKZip File"},
    {5000, FILECLASS_VECTOR, "Word for Windows Meta File"},
    {5004, FILECLASS_BITMAP, "Macintosh (PICT)"},
    {5006, FILECLASS_VECTOR, "Word for Windows 6 Meta Picture"},
};

// A guess from the number alone, for ids that kKnownTypes lacks. The table has to be asked first,
// as it is finer: 1508 is a vector type there, while its range here says bitmap.
uint8_t ClassOfRange(uint16_t id) {
  if (id >= 1201 && id <= 1220) return FILECLASS_DATABASE;
  if (id >= 1400 && id <= 1431) return FILECLASS_SPREADSHEET;
  if (id >= 1500 && id <= 1541) return FILECLASS_BITMAP;
  if (id == 1802 || id == 1803) return FILECLASS_ARCHIVE;
  if (id >= 5000 && id <= 5006) return FILECLASS_BITMAP;
  // Also covers the gaps between the ranges, so 1300 or 1432 counts as a word processor type.
  return FILECLASS_WORDPROCESSOR;
}

}  // namespace

FileTypeInfo DescribeFileType(uint16_t fileId) {
  // A linear search, since the table is not in order of id: 1218 stands before 1215.
  for (const FileTypeInfo& row : kKnownTypes) {
    if (row.fileId == fileId) return row;
  }
  return FileTypeInfo{fileId, ClassOfRange(fileId), ""};
}

// `plugin` may be null, which goes directly to the host's table. The row is returned as a copy and
// stays valid after the plug-in is unloaded.
FileTypeRow DescribeFileType(const Plugin* plugin, uint16_t fileId) {
  if (plugin != nullptr) {
    if (const FileTypeRow* row = plugin->Row(fileId)) return *row;
  }
  const FileTypeInfo host = DescribeFileType(fileId);
  return FileTypeRow{fileId, host.fileClass, host.name};
}

// Takes the first row found in registry order. Plug-ins that list the id but have no rows are
// passed over, so a later one may supply the name.
FileTypeRow DescribeFileType(const Registry& registry, uint16_t fileId) {
  for (const auto& plugin : registry.plugins()) {
    if (const FileTypeRow* row = plugin->Row(fileId)) return *row;
  }
  return DescribeFileType(nullptr, fileId);
}

}  // namespace sf::host
