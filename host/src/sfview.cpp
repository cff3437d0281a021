// sfview: shows a document through the stream-filter plug-ins.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/pictures.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"
#include "sf/platform.h"

#ifdef SF_HAVE_CONFORMANCE
#include "sf/conformance/conformance.hpp"
#endif

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

constexpr int kExitRead = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kFaultsShown = 10;
constexpr const char* kPlainTextPlugin = "fltunformatted";

void Usage(std::FILE* to) {
  std::fputs(
      "usage: sfview [options] FILE\n"
      "       sfview --list | --info PLUGIN\n"
      "       sfview --ls FILE\n"
      "options:\n"
      "  --trace              print the canonical trace of the output calls\n"
      "  --check              run the conformance checks on the file with the plug-in\n"
      "                       that reads it (pacing, returning to places, robustness,\n"
      "                       allocation failure, protocol)\n"
      "  --stop-every-break   stop the plug-in at every break (output is the same)\n"
      "  --stop-every N       stop it at every N-th break\n"
      "  --type ID            read the file as this FileId\n"
      "  --plugin NAME        read it with this plug-in\n"
      "  --plugins DIR        look for plug-ins in DIR\n"
      "  --codepage N         the keyboard code page the plug-ins see\n"
      "  --list               list the plug-ins and their file types\n"
      "  --info PLUGIN        print a plug-in's SFGETINFO answers\n"
      "  --ls FILE            list the streams and storages of a compound file\n"
      "  --extract-pictures DIR\n"
      "                       write the data of each picture the document refers to\n"
      "                       into DIR (picture-001.dat, ...) and read it where a\n"
      "                       plug-in can\n",
      to);
}

struct Options {
  std::string file;
  bool trace = false;
  bool check = false;
  BreakPolicy policy = BreakPolicy::Sections();
  std::optional<uint16_t> type;
  std::string plugin;
  std::string pluginDir;
  bool list = false;
  std::string info;
  bool ls = false;
  std::string extractDir;
};

std::optional<unsigned long> Number(const char* text, unsigned long max) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return std::nullopt;
  return v;
}

// Parses the command line; nullopt (after a message) for bad usage.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  auto bad = [](const std::string& why) -> std::optional<Options> {
    std::fprintf(stderr, "sfview: %s\n", why.c_str());
    Usage(stderr);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--trace") {
      o.trace = true;
    } else if (a == "--check") {
#ifdef SF_HAVE_CONFORMANCE
      o.check = true;
#else
      return bad("--check is not part of this build");
#endif
    } else if (a == "--stop-every-break") {
      o.policy = BreakPolicy::Every();
    } else if (a == "--stop-every") {
      const auto n = Number(value(), 0xFFFFFFFFul);
      if (!n || *n == 0) return bad("--stop-every needs a number of 1 or more");
      o.policy = BreakPolicy::EveryNth(static_cast<uint32_t>(*n));
    } else if (a == "--type") {
      const auto n = Number(value(), 0xFFFF);
      if (!n) return bad("--type needs a FileId (0 to 65535)");
      o.type = static_cast<uint16_t>(*n);
    } else if (a == "--plugin") {
      const char* v = value();
      if (v == nullptr) return bad("--plugin needs a name");
      o.plugin = v;
    } else if (a == "--plugins") {
      const char* v = value();
      if (v == nullptr) return bad("--plugins needs a directory");
      o.pluginDir = v;
    } else if (a == "--codepage") {
      const auto n = Number(value(), 0xFFFF);
      if (!n) return bad("--codepage needs a code page number");
      PlatformSetKBCodePage(static_cast<uint16_t>(*n));
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--info") {
      const char* v = value();
      if (v == nullptr) return bad("--info needs a plug-in");
      o.info = v;
    } else if (a == "--ls") {
      o.ls = true;
    } else if (a == "--extract-pictures") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return bad("--extract-pictures needs a directory");
      o.extractDir = v;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(kExitRead);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return bad("unknown option " + a);
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return bad("only one file can be shown");
    }
  }
  if (!o.list && o.info.empty() && o.file.empty()) return bad("no file given");
  if (o.ls && o.file.empty()) return bad("--ls needs a file");
  return o;
}

std::string ClassName(uint8_t fileClass) {
  switch (fileClass) {
    case FILECLASS_WORDPROCESSOR: return "word processing";
    case FILECLASS_SPREADSHEET: return "spreadsheet";
    case FILECLASS_DATABASE: return "database";
    case FILECLASS_BITMAP: return "bitmap";
    case FILECLASS_ARCHIVE: return "archive";
    case FILECLASS_VECTOR: return "drawing";
    default: return "class " + std::to_string(fileClass);
  }
}

int List(const Registry& registry) {
  for (const auto& plugin : registry.plugins()) {
    std::printf("%s\n", plugin->name().c_str());
    for (uint16_t id : plugin->info().fileIds) {
      const FileTypeInfo type = DescribeFileType(id);
      std::printf("  %5u  %-16s %s\n", id, ClassName(type.fileClass).c_str(), type.name);
    }
  }
  for (const auto& problem : registry.problems()) std::fprintf(stderr, "sfview: %s\n", problem.c_str());
  return kExitRead;
}

int Info(const Registry& registry, const std::string& which) {
  std::shared_ptr<Plugin> plugin = registry.Find(which);
  if (!plugin && (which.find('/') != std::string::npos || fs::exists(which))) {
    std::string error;
    plugin = Plugin::Load(which, &error);
    if (!plugin) {
      std::fprintf(stderr, "sfview: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  if (!plugin) {
    std::fprintf(stderr, "sfview: no plug-in %s\n", which.c_str());
    return kExitFailed;
  }
  const PluginInfo& i = plugin->info();
  std::printf("plug-in %s (%s)\n", plugin->name().c_str(), plugin->path().c_str());
  std::printf(" 1 SaveData size:        %u\n", i.saveDataSize);
  std::printf(" 2 private data size:    %u\n", i.privateDataSize);
  std::printf(" 3 value 3:              %u\n", i.value3);
  std::printf(" 4 value 4:              %u\n", i.value4);
  std::printf(" 5 value 5:              %u\n", i.value5);
  std::printf(" 6 file types:           %zu\n", i.fileIds.size());
  std::printf(" 7 file ids:            ");
  for (uint16_t id : i.fileIds) std::printf(" %u", id);
  std::printf("\n");
  std::printf(" 8 build date:           \"%s\"\n", i.buildDate.c_str());
  std::printf(" 9 build time:           \"%s\"\n", i.buildTime.c_str());
  std::printf("10 index block size:     %u\n", i.value10);
  std::printf("11 SectionData size:     %u\n", i.sectionDataSize);
  std::printf("12 signature:            0x%08X\n", i.signature);
  return kExitRead;
}

// FileIds that the name or the first bytes of a file suggest, best first.
std::vector<uint16_t> Suggest(const fs::path& path, const std::vector<uint8_t>& head) {
  std::vector<uint16_t> ids;
  auto starts = [&](std::initializer_list<uint8_t> bytes) {
    if (head.size() < bytes.size()) return false;
    return std::equal(bytes.begin(), bytes.end(), head.begin());
  };
  if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) ids.push_back(4003);
  if (starts({'{', '\\', 'r', 't', 'f'})) ids.push_back(1028);
  if (starts({0x31, 0xBE, 0x00, 0x00}) || starts({0x32, 0xBE, 0x00, 0x00})) {
    ids.insert(ids.end(), {1000, 1001, 1076, 1047});
  }
  const bool compound = starts({0xD0, 0xCF, 0x11, 0xE0});
  if (compound) ids.insert(ids.end(), {1082, 1094, 1424, 1068, 1093});
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".rtf") ids.push_back(1028);
  // A compound file is none of the older, flat .doc formats.
  if (ext == ".doc" && compound) ids.insert(ids.end(), {1082, 1065, 1096});
  if (ext == ".doc" && !compound) ids.insert(ids.end(), {1000, 1001, 1076, 1054, 1065, 1096, 1030, 1073});
  if (ext == ".wri") ids.push_back(1047);
  if (ext == ".wps") ids.insert(ids.end(), {1048, 1049, 1068, 1093});
  if (ext == ".txt" || ext == ".text" || ext == ".asc") ids.push_back(4005);
  return ids;
}

// Types whose plug-in takes any data (the format has no signature to test):
// tried when the name or the first bytes suggest them, or when asked for,
// but not when every type is tried in turn, where they would claim any file.
constexpr uint16_t kTakesAnyData[] = {1000, 1001, 1047, 1060, 1076};

bool TakesAnyData(uint16_t id) {
  return std::find(std::begin(kTakesAnyData), std::end(kTakesAnyData), id) != std::end(kTakesAnyData);
}

struct Candidate {
  std::shared_ptr<Plugin> plugin;
  uint16_t fileId;
};

std::vector<Candidate> Candidates(const Registry& registry, const Options& o, const fs::path& path,
                                  const std::vector<uint8_t>& head) {
  std::vector<Candidate> out;
  auto add = [&](const std::shared_ptr<Plugin>& p, uint16_t id) {
    for (const Candidate& c : out) {
      if (c.plugin == p && c.fileId == id) return;
    }
    out.push_back({p, id});
  };
  std::shared_ptr<Plugin> forced;
  if (!o.plugin.empty()) {
    forced = registry.Find(o.plugin);
    if (!forced) {
      std::string error;
      forced = Plugin::Load(o.plugin, &error);
    }
    if (!forced) return out;
  }
  if (o.type) {
    auto p = forced ? forced : registry.ForFileId(*o.type);
    if (p) add(p, *o.type);
    return out;
  }
  if (forced) {
    for (uint16_t id : forced->info().fileIds) add(forced, id);
    return out;
  }
  std::shared_ptr<Plugin> text;
  for (uint16_t id : Suggest(path, head)) {
    if (auto p = registry.ForFileId(id)) add(p, id);
  }
  for (const auto& p : registry.plugins()) {
    if (p->name() == kPlainTextPlugin) {
      text = p;
      continue;
    }
    for (uint16_t id : p->info().fileIds) {
      if (!TakesAnyData(id)) add(p, id);
    }
  }
  // The plain-text plug-in refuses nothing: last, as ANSI or, after a
  // byte-order mark, as Unicode.
  if (text) {
    const bool bom = head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    add(text, bom ? uint16_t{4003} : uint16_t{4005});
  }
  return out;
}

std::vector<uint8_t> Head(HostFileBase& file) {
  std::vector<uint8_t> head(512);
  size_t got = 0;
  if (!file.ReadAt(0, head.data(), head.size(), &got)) got = 0;
  head.resize(got);
  return head;
}

int ListTree(const Options& o) {
  std::string error;
  std::unique_ptr<OsFile> file = OsFile::Open(o.file, &error);
  const std::vector<std::string> lines = file ? ListCompound(*file, &error) : std::vector<std::string>{};
  if (lines.empty()) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), error.c_str());
    return kExitFailed;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return kExitRead;
}

#ifdef SF_HAVE_CONFORMANCE
// Every conformance check on the file, with the plug-in that accepted it.
int Check(const Candidate& c, const std::string& file) {
  std::string error;
  const auto sample = sf::conformance::Sample::Read(file, &error);
  if (!sample) {
    std::fprintf(stderr, "sfview: %s\n", error.c_str());
    return kExitFailed;
  }
  const sf::conformance::Subject subject{c.plugin->path(), c.fileId};
  const auto report =
      sf::conformance::CheckAll(subject, *sample, sf::conformance::Scale::FromEnvironment());
  std::fputs(report.Text().c_str(), stdout);
  std::printf("%s: %s with %s as FileId %u (%zu runs)\n", file.c_str(),
              report.ok() ? "passes every check" : "FAILS", c.plugin->name().c_str(),
              static_cast<unsigned>(c.fileId), report.runs);
  return report.ok() ? kExitRead : kExitFailed;
}
#endif

int Show(const Registry& registry, const Options& o) {
  std::string error;
  std::unique_ptr<OsFile> file = OsFile::Open(o.file, &error);
  if (!file) {
    std::fprintf(stderr, "sfview: %s\n", error.c_str());
    return kExitFailed;
  }
  const std::string path = file->path().string();
  const std::vector<Candidate> candidates = Candidates(registry, o, file->path(), Head(*file));
  if (candidates.empty()) {
    std::fprintf(stderr, "sfview: %s: no plug-in %s\n", o.file.c_str(),
                 o.plugin.empty() ? (o.type ? "lists that FileId" : "found") : ("named " + o.plugin).c_str());
    return kExitFailed;
  }
  std::optional<Candidate> chosen;
  std::string refusal;
  for (const Candidate& c : candidates) {
    Document probe(c.plugin, *file);
    if (probe.Open(c.fileId, path)) {
      chosen = c;
      break;
    }
    if (refusal.empty() || candidates.size() == 1) refusal = probe.message();
  }
  if (!chosen) {
    if (candidates.size() == 1) {
      std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), refusal.c_str());
    } else {
      std::fprintf(stderr, "sfview: %s: no plug-in reads this file\n", o.file.c_str());
    }
    return kExitFailed;
  }
#ifdef SF_HAVE_CONFORMANCE
  if (o.check) return Check(*chosen, o.file);
#endif

  TraceSink trace;
  Renderer renderer(stdout);
  Validator validator;
  Document doc(chosen->plugin, *file);
  doc.SetPolicy(o.policy);
  if (o.trace) doc.AddSink(&trace); else doc.AddSink(&renderer);
  doc.AddSink(&validator);
  PictureCollector pictures(*file);
  if (!o.extractDir.empty()) doc.AddSink(&pictures);
  if (!doc.Open(chosen->fileId, path)) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), doc.message().c_str());
    return kExitFailed;
  }
  const StepResult end = doc.ReadToEnd();
  const std::string message = doc.message();
  doc.Close();
  validator.Finish();
  if (o.trace) {
    for (const std::string& line : trace.lines()) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
  } else {
    renderer.Finish();
  }
  std::fflush(stdout);
  const auto& faults = validator.faults();
  for (size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) {
    std::fprintf(stderr, "sfview: protocol: %s\n", faults[i].c_str());
  }
  if (faults.size() > kFaultsShown) {
    std::fprintf(stderr, "sfview: protocol: %zu more\n", faults.size() - kFaultsShown);
  }
  bool extracted = true;
  if (!o.extractDir.empty()) {
    std::vector<std::string> report;
    extracted = pictures.Extract(o.extractDir, &report, &registry);
    for (const std::string& line : report) std::fprintf(stderr, "sfview: %s\n", line.c_str());
  }
  if (end == StepResult::Failed) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), message.c_str());
    return kExitFailed;
  }
  return extracted ? kExitRead : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) return kExitUsage;
  if (options->ls) return ListTree(*options);
  const fs::path dir = options->pluginDir.empty() ? DefaultPluginDirectory() : fs::path(options->pluginDir);
  if (!fs::is_directory(dir)) {
    std::fprintf(stderr, "sfview: %s: no such plug-in directory\n", dir.c_str());
    return options->pluginDir.empty() ? kExitFailed : kExitUsage;
  }
  const Registry registry = Registry::Scan(dir);
  if (options->list) return List(registry);
  if (!options->info.empty()) return Info(registry, options->info);
  return Show(registry, *options);
}
