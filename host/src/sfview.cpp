// sfview: shows a document through the stream-filter plug-ins.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sf/host/archive.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/identify.hpp"
#include "sf/host/image.hpp"
#include "sf/host/svg.hpp"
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

// Drives a whole run of the viewer from the command line to the exit code. Parse() turns the
// arguments into one Options value, main() scans for plug-ins and picks a mode, and the listing
// modes end there. Show() opens the file, identifies it, lets a plug-in accept it, then either
// checks it, extracts from it or reads it through a Document. That document feeds its calls to the
// attached sinks, which must be attached before Open() and finished after Close(). Results go to
// stdout, messages to stderr, and the exit code gathers reading, picture and image failures.
constexpr int kExitRead = 0;
constexpr int kExitFailed = 1;
// Kept apart from kExitFailed so that a caller can tell a wrong command line, or a --plugins
// directory that does not exist, from a file that could not be read.
constexpr int kExitUsage = 2;
// Caps the protocol messages printed after a reading. With 13 faults, ten are printed, followed by
// "3 more".
constexpr size_t kFaultsShown = 10;

// The stream is a parameter because --help prints to stdout as a normal result, while bad usage
// prints the same text to stderr after its message.
void Usage(std::FILE* to) {
  std::fputs(
      "usage: sfview [options] FILE\n"
      "       sfview --list | --info PLUGIN\n"
      "       sfview --ls FILE\n"
      "       sfview --extract DIR [--max-bytes N] [--progress] ARCHIVE [MEMBER...]\n"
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
      "  --keys               end each database record with the key its record break\n"
      "                       gave\n"
      "  --record S:KEY       read to database section S (from 1) and show only the\n"
      "                       record the plug-in delivers for KEY when asked directly\n"
      "  --list               list the plug-ins and their file types\n"
      "  --info PLUGIN        print a plug-in's SFGETINFO answers and type rows\n"
      "  --ls FILE            list the streams and storages of a compound file\n"
      "  --extract-pictures DIR\n"
      "                       write the data of each picture the document refers to\n"
      "                       into DIR (picture-001.dat, ...) and read it where a\n"
      "                       plug-in can\n"
      "  --extract DIR        write the members of an archive into DIR (all, or the\n"
      "                       MEMBERs named by listing number or stored name); a\n"
      "                       member's place is made from its name inside DIR only,\n"
      "                       and no existing file is overwritten\n"
      "  --max-bytes N        with --extract: skip a member that would take the total\n"
      "                       written past N bytes (default 1 GiB)\n"
      "  --progress           with --extract: print each member's percentage\n"
      "  --image-out DIR      write the picture of each bitmap section and the\n"
      "                       drawing of each vector section into DIR (001.png or\n"
      "                       001.svg for the first section, ...)\n"
      "  --image-format F     png (the default) or pnm (.pbm, .pgm or .ppm by the\n"
      "                       picture's kind)\n"
      "  --                   the end of the options (for a file named -x.txt)\n",
      to);
}

// Holds everything the command line decides except the code page, which Parse() hands straight to
// the platform layer. An empty string or optional means the option was not given, so options that
// name a directory or file are tested with empty().
struct Options {
  std::string file;
  bool trace = false;
  bool check = false;
  // --stop-every-break and --stop-every both write this field, so the later one on the command
  // line wins.
  BreakPolicy policy = BreakPolicy::Sections();
  std::optional<uint16_t> type;
  std::string plugin;
  std::string pluginDir;
  bool list = false;
  std::string info;
  bool ls = false;
  std::string extractDir;
  std::string imageDir;
  ImageFormat imageFormat = ImageFormat::Png;
  bool keys = false;
  std::optional<std::pair<size_t, uint32_t>> record;  // section from 1, key
  std::string archiveDir;             // --extract
  std::vector<std::string> members;   // after the archive, with --extract
  // 2^30 is 1073741824 bytes, the 1 GiB the usage text promises. The 64-bit type lets --max-bytes
  // go beyond 4 GiB.
  uint64_t maxBytes = uint64_t{1} << 30;
  bool progress = false;
};

// Reads a whole decimal string no greater than max. Null is accepted as input and gives nullopt,
// so callers can pass the result of value() directly even when the argument is absent.
std::optional<unsigned long> Number(const char* text, unsigned long max) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // The end test rejects trailing text, such as "12x", and text with no digits, where end still
  // points at the start. The max test keeps the callers' narrowing casts exact: 70000 for --type
  // is refused rather than cut to 16 bits.
  if (errno != 0 || *end != '\0' || v > max) return std::nullopt;
  return v;
}

// Parses the command line; nullopt (after a message) for bad usage.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  // Returns the empty optional itself, so each error can be written as a single return statement
  // and main() sees only that parsing failed.
  auto bad = [](const std::string& why) -> std::optional<Options> {
    std::fprintf(stderr, "sfview: %s\n", why.c_str());
    Usage(stderr);
    return std::nullopt;
  };
  // Turns false at "--". From then on each argument is a file or member name, even when it begins
  // with a dash.
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value it returns, so the loop does not read it again as an argument. It
    // returns null at the end of the line, and it takes the next argument as it is, even one that
    // looks like an option.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // A lone "-" is taken as a name, not as an option.
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      // With --extract already seen, the first name is the archive and later ones are members:
      // "--extract out a.arc 3 x.txt" gives file a.arc and members 3 and x.txt. In "a.arc 3
      // --extract out" the 3 comes too early and is refused as a second file.
      if (!o.file.empty() && !o.archiveDir.empty()) {
        o.members.push_back(a);
        continue;
      }
      if (!o.file.empty()) return bad("only one file can be shown");
      o.file = a;
    } else if (a == "--") {
      options = false;
    } else if (a == "--trace") {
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
      // Zero is refused here because a break count of 0 names no break to stop at.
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
      // Takes effect during parsing and is not stored in Options. Show() later reads the setting
      // back with GetKBCodePage() for the renderer.
      PlatformSetKBCodePage(static_cast<uint16_t>(*n));
    } else if (a == "--keys") {
      o.keys = true;
    } else if (a == "--record") {
      const char* v = value();
      const char* colon = v != nullptr ? std::strchr(v, ':') : nullptr;
      // Without a colon the section stays empty, which Number() rejects, so one test below covers
      // a missing value, a missing colon and bad digits. "2:15" gives section 2 and key 15;
      // "1:2:3" fails because the key would be "2:3".
      const std::string section = colon != nullptr ? std::string(v, colon) : std::string();
      const auto s = Number(section.c_str(), 0xFFFF);
      const auto key = colon != nullptr ? Number(colon + 1, 0xFFFFFFFFul) : std::nullopt;
      if (!s || *s == 0 || !key) return bad("--record needs a section (from 1) and a key: S:KEY");
      o.record = std::make_pair(static_cast<size_t>(*s), static_cast<uint32_t>(*key));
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
    } else if (a == "--extract") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return bad("--extract needs a directory");
      o.archiveDir = v;
    } else if (a == "--max-bytes") {
      // Parsed here rather than with Number(), because unsigned long is only 32 bits wide on some
      // platforms and the limit is a 64-bit count.
      char* end = nullptr;
      const char* v = value();
      errno = 0;
      const unsigned long long n = v != nullptr ? std::strtoull(v, &end, 10) : 0;
      // The order of the tests matters: end is set only when v is not null, so the null test has
      // to come before *end is read.
      if (v == nullptr || *v == '\0' || *end != '\0' || errno != 0) return bad("--max-bytes needs a number of bytes");
      o.maxBytes = n;
    } else if (a == "--progress") {
      o.progress = true;
    } else if (a == "--image-out") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return bad("--image-out needs a directory");
      o.imageDir = v;
    } else if (a == "--image-format") {
      const char* v = value();
      if (v != nullptr && std::strcmp(v, "png") == 0) o.imageFormat = ImageFormat::Png;
      else if (v != nullptr && std::strcmp(v, "pnm") == 0) o.imageFormat = ImageFormat::Pnm;
      else return bad("--image-format is png or pnm");
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      // Leaves at once with success, so --help works without a file and arguments after it are not
      // looked at.
      std::exit(kExitRead);
    } else {
      return bad("unknown option " + a);
    }
  }
  // --list and --info ask about plug-ins, so they are the modes that need no file.
  if (!o.list && o.info.empty() && o.file.empty()) return bad("no file given");
  // Reached with an empty file only when --list or --info was given too, since the test above has
  // already caught the plain case. The same holds for --extract below.
  if (o.ls && o.file.empty()) return bad("--ls needs a file");
  if (!o.archiveDir.empty() && o.file.empty()) return bad("--extract needs an archive");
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
    // A class without a case here is still shown, by its number, so listings do not fail on a
    // plug-in that reports another value.
    default: return "class " + std::to_string(fileClass);
  }
}

int List(const Registry& registry) {
  for (const auto& plugin : registry.plugins()) {
    std::printf("%s\n", plugin->name().c_str());
    for (uint16_t id : plugin->info().fileIds) {
      const FileTypeRow type = DescribeFileType(plugin.get(), id);
      std::printf("  %5u  %-16s %s\n", id, ClassName(type.fileClass).c_str(), type.name.c_str());
    }
  }
  // Problems from the scan go to stderr and leave the exit code at success, so the list on stdout
  // can be used even if some plug-ins had trouble.
  for (const auto& problem : registry.problems()) std::fprintf(stderr, "sfview: %s\n", problem.c_str());
  return kExitRead;
}

int Info(const Registry& registry, const std::string& which) {
  std::shared_ptr<Plugin> plugin = registry.Find(which);
  // The registry is asked first. A file is loaded only if the text has a slash or names something
  // that exists, so a mistyped plain name gets "no plug-in" rather than a loader's message.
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
  // The plug-in's own rows (what the host shows and pre-fills OpenInfo with).
  for (uint16_t id : i.fileIds) {
    // A null row means the plug-in lists the id but describes no type for it. The host's own
    // description is then printed and marked as such.
    const FileTypeRow* row = plugin->Row(id);
    if (row != nullptr) {
      std::printf("   %5u  class 0x%02X %-16s \"%s\"\n", id, row->fileClass, ClassName(row->fileClass).c_str(),
                  row->name.c_str());
    } else {
      const FileTypeRow host = DescribeFileType(nullptr, id);
      std::printf("   %5u  class 0x%02X %-16s \"%s\" (the host's; the plug-in has no row)\n", id, host.fileClass,
                  ClassName(host.fileClass).c_str(), host.name.c_str());
    }
  }
  std::printf(" 8 build date:           \"%s\"\n", i.buildDate.c_str());
  std::printf(" 9 build time:           \"%s\"\n", i.buildTime.c_str());
  std::printf("10 index block size:     %u\n", i.value10);
  std::printf("11 SectionData size:     %u\n", i.sectionDataSize);
  std::printf("12 signature:            0x%08X\n", i.signature);
  return kExitRead;
}

int ListTree(const Options& o) {
  std::string error;
  std::unique_ptr<OsFile> file = OsFile::Open(o.file, &error);
  // One error string serves both steps: if the file cannot be opened, lines is empty and error
  // still holds the reason from Open(). An empty listing is treated as a failure as well.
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
  // The checks are given the plug-in's path and the FileId, not the loaded plug-in object held by
  // the candidate.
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

// Writes each bitmap section's picture and each vector section's drawing
// into a folder as it ends, and says so on standard error.
class ImageWriter {
 public:
  ImageWriter(fs::path dir, ImageFormat format) : dir_(std::move(dir)), format_(format) {}
  // Must succeed before any Write(), since the writers do not create the folder. A folder that
  // already exists is not an error.
  bool Prepare() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) Report(dir_.string() + ": " + ec.message(), false);
    return !ec;
  }
  void Write(SectionImage&& section) {
    const std::string label = "image " + section.Name() + ": " + section.Describe();
    // A picture that was not assembled has nothing to write. It is reported but does not count as
    // a failure, so the exit code stays unaffected.
    if (!section.assembled) {
      Report(label, true);
      return;
    }
    const fs::path to = dir_ / (section.Name() + "." + ImageExtension(section.image, format_));
    std::string error;
    if (WriteImage(section.image, format_, to, &error)) Report(label + " -> " + to.string(), true);
    else Report(label + ": " + error, false);
  }
  void Write(SectionDrawing&& drawing) {
    const fs::path to = dir_ / (drawing.Name() + ".svg");
    std::FILE* f = std::fopen(to.string().c_str(), "wb");
    // The byte count is compared because fwrite can stop short, for example on a full disk.
    const bool written = f != nullptr && std::fwrite(drawing.svg.data(), 1, drawing.svg.size(), f) == drawing.svg.size();
    // fclose runs even after a short write, so the handle is released. Its result counts too,
    // since buffered bytes may reach the disk only then and fail there.
    const bool closed = f != nullptr && std::fclose(f) == 0;
    if (written && closed) Report("drawing " + drawing.Name() + " -> " + to.string(), true);
    else Report("drawing " + drawing.Name() + ": " + to.string() + ": cannot be written", false);
  }
  bool ok() const { return ok_; }

 private:
  void Report(const std::string& line, bool ok) {
    std::fprintf(stderr, "sfview: %s\n", line.c_str());
    // Once false, ok_ stays false, so a later success cannot hide an earlier failure from Show().
    ok_ = ok_ && ok;
  }
  fs::path dir_;
  ImageFormat format_;
  bool ok_ = true;
};

// The plug-in forced with --plugin (a name in the directory or a path);
// null when none is asked for.
std::shared_ptr<Plugin> ForcedPlugin(const Registry& registry, const Options& o, bool* missing) {
  *missing = false;
  // Null with missing false means that no plug-in was asked for; null with missing true means one
  // was asked for and not found. The caller has to test missing, not the pointer.
  if (o.plugin.empty()) return nullptr;
  // A name known to the registry wins over a path, and only when there is none is the text loaded
  // as a file.
  std::shared_ptr<Plugin> p = registry.Find(o.plugin);
  if (!p) {
    std::string error;
    p = Plugin::Load(o.plugin, &error);
  }
  *missing = !p;
  return p;
}

// Hands the calls on to another sink only while open (for --record: the
// section's announcement and the record read directly).
class Gate final : public OutputSink {
 public:
  explicit Gate(OutputSink* to) : to_(to) {}
  // Starts closed. ShowRecord() opens it after the earlier sections have been read.
  bool open = false;
  void OnCall(const Call& call) override {
    if (open) to_->OnCall(call);
  }
  // Answered by the inner sink whether or not the gate is open, so characters arrive in the form
  // that sink wants once it opens.
  bool TakesCharRuns() const override { return to_->TakesCharRuns(); }
  void OnChars(std::span<const uint16_t> chars) override {
    if (open) to_->OnChars(chars);
  }
  void OnEntry(EntryPoint entry) override {
    if (open) to_->OnEntry(entry);
  }
  void OnReturn(EntryPoint entry, int result) override {
    if (open) to_->OnReturn(entry, result);
  }
  // Passed on even while closed: opening comes before ShowRecord() can open the gate, and the
  // inner sink would otherwise miss the FileId and OpenInfo.
  void OnOpened(uint16_t fileId, const OpenInfo& info) override { to_->OnOpened(fileId, info); }

 private:
  OutputSink* to_;
};

// --record S:KEY: the sections before S are read (shown to no one), S is
// announced and its record KEY read directly.
StepResult ShowRecord(Document& doc, Gate& gate, size_t section, uint32_t key, std::string* why) {
  // Steps until section() equals S - 1. For S = 3 it goes on while section() is 0 or 1 and stops
  // at 2; for S = 1 no step is needed when section() is 0.
  while (doc.section() + 1 < section) {
    const StepResult r = doc.Step();
    // why stays empty here, and Show() then falls back to the document's own message.
    if (r == StepResult::Failed) return r;
    if (r == StepResult::Ended) {
      *why = "the document has no section " + std::to_string(section);
      return StepResult::Failed;
    }
  }
  // Opened before BeginSection(), so that the section's announcement is shown along with the
  // record.
  gate.open = true;
  if (!doc.BeginSection()) {
    *why = doc.message().empty() ? "section " + std::to_string(section) + " cannot be announced"
                                 : doc.message();
    return StepResult::Failed;
  }
  if (!doc.ReadRecord(key)) {
    *why = doc.message();
    return StepResult::Failed;
  }
  gate.open = false;
  return StepResult::Ended;
}

// Written by the signal handler and watched through the pointer in ExtractOptions. It is volatile
// so that the reading code fetches it anew each time.
volatile int gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

// --extract DIR ARCHIVE [MEMBER...]: the listing, then every member asked
// for written out; SIGINT cancels the member being written.
int ExtractAll(const Candidate& chosen, HostFileBase& file, const std::string& path, const Options& o) {
  // Tested before the document is opened, so --extract on a text or spreadsheet file ends with a
  // clear message and writes nothing.
  if (DescribeFileType(chosen.plugin.get(), chosen.fileId).fileClass != FILECLASS_ARCHIVE) {
    std::fprintf(stderr, "sfview: %s: not an archive\n", o.file.c_str());
    return kExitFailed;
  }
  ArchiveListing listing;  // outlives the document, which calls it to the end
  Document doc(chosen.plugin, file);
  doc.AddSink(&listing);
  if (!doc.Open(chosen.fileId, path)) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), doc.message().c_str());
    return kExitFailed;
  }
  // The whole listing must be read first, because members are chosen by listing number or stored
  // name. The document stays open afterwards, as ExtractMembers() works through it.
  if (doc.ReadToEnd() != StepResult::Ended) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), doc.message().c_str());
    return kExitFailed;
  }
  ExtractOptions options;
  options.members = o.members;
  options.maxBytes = o.maxBytes;
  options.progress = o.progress;
  options.cancel = &gInterrupted;
  // The handler is in place only during extraction. While the listing is read, an interrupt still
  // ends the program in the default way.
  std::signal(SIGINT, OnInterrupt);
  const bool ok = ExtractMembers(doc, listing.members(), o.archiveDir, options);
  std::signal(SIGINT, SIG_DFL);
  return ok ? kExitRead : kExitFailed;
}

int Show(const Registry& registry, const Options& o) {
  std::string error;
  std::unique_ptr<OsFile> file = OsFile::Open(o.file, &error);
  if (!file) {
    std::fprintf(stderr, "sfview: %s\n", error.c_str());
    return kExitFailed;
  }
  const std::string path = file->path().string();
  bool missing = false;
  const std::shared_ptr<Plugin> forced = ForcedPlugin(registry, o, &missing);
  if (missing) {
    std::fprintf(stderr, "sfview: %s: no plug-in named %s\n", o.file.c_str(), o.plugin.c_str());
    return kExitFailed;
  }
  const std::vector<uint8_t> window = ReadHead(*file, kFramingWindow);
  IdentifyRequest request;
  request.name = path;
  // head is a view into window, so window must outlive the request. The min keeps first() within
  // bounds for a file shorter than kHeadSize.
  request.head = std::span<const uint8_t>(window).first(std::min(window.size(), kHeadSize));
  request.window = window;
  const std::vector<uint8_t> tail = ReadTail(*file);
  request.tail = tail;
  request.plugin = forced;
  request.fileId = o.type;
  const std::vector<Candidate> candidates = Identify(registry, request);
  // A type with no candidates gets its own message here, because nothing was tried and Choose()
  // would have no refusal to explain.
  if (candidates.empty() && o.type) {
    std::fprintf(stderr, "sfview: %s: no plug-in lists that FileId\n", o.file.c_str());
    return kExitFailed;
  }
  std::string refusal;
  const std::optional<Candidate> chosen = Choose(candidates, *file, path, &refusal);
  if (!chosen) {
    // When the user forced a plug-in or type, the reason for its refusal is useful. Otherwise
    // several may have been tried, so a general message with a possible suggestion is printed
    // instead.
    if (!candidates.empty() && (forced || o.type)) {
      std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), refusal.c_str());
    } else {
      const std::string hint = DescribeSuggestion(registry, request.head);
      std::fprintf(stderr, "sfview: %s: no plug-in reads this format%s%s\n", o.file.c_str(),
                   hint.empty() ? "" : " ", hint.c_str());
    }
    return kExitFailed;
  }
#ifdef SF_HAVE_CONFORMANCE
  if (o.check) return Check(*chosen, o.file);
#endif
  // Extraction uses a Document of its own, so it branches off before the display sinks are built.
  // --check is tested earlier and wins if both are given.
  if (!o.archiveDir.empty()) return ExtractAll(*chosen, *file, path, o);

  TraceSink trace(stdout);
  Renderer renderer(stdout);
  renderer.SetCodePage(GetKBCodePage());
  renderer.ShowRecordKeys(o.keys);
  Validator validator;
  Document doc(chosen->plugin, *file);
  doc.SetPolicy(o.policy);
  // Exactly one of the two is shown, and the matching Finish() below must use the same test.
  OutputSink* shown = o.trace ? static_cast<OutputSink*>(&trace) : &renderer;
  Gate gate(shown);
  // With --record the shown sink sits behind the gate and the validator is not attached, so a
  // single record produces no protocol messages.
  if (o.record) {
    doc.AddSink(&gate);
  } else {
    doc.AddSink(shown);
    doc.AddSink(&validator);
  }
  PictureCollector pictures(*file);
  if (!o.extractDir.empty()) doc.AddSink(&pictures);
  // Declared before the two sinks because their callbacks hold a reference to it and may still
  // call it from Finish().
  ImageWriter writer(o.imageDir, o.imageFormat);
  ImageSink images([&writer](SectionImage&& image) { writer.Write(std::move(image)); });
  SvgSink drawings([&writer](SectionDrawing&& drawing) { writer.Write(std::move(drawing)); });
  if (!o.imageDir.empty()) {
    if (!writer.Prepare()) return kExitFailed;
    doc.AddSink(&images);
    doc.AddSink(&drawings);
  }
  if (!doc.Open(chosen->fileId, path)) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), doc.message().c_str());
    return kExitFailed;
  }
  std::string why;
  const StepResult end =
      o.record ? ShowRecord(doc, gate, o.record->first, o.record->second, &why) : doc.ReadToEnd();
  // ShowRecord() fills why only for failures it words itself; otherwise the document's message is
  // used. The text is copied before Close().
  const std::string message = why.empty() ? doc.message() : why;
  // Close comes before the Finish() calls, so the sinks have received the document's last calls
  // when they complete their output.
  doc.Close();
  images.Finish();
  drawings.Finish();
  validator.Finish();
  if (o.trace) trace.Finish(); else renderer.Finish();
  // Empties the buffered output first, so that messages on stderr appear after the document when
  // both go to one terminal.
  std::fflush(stdout);
  const auto& faults = validator.faults();
  // Protocol faults are only reported; they do not change the exit code.
  for (size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) {
    std::fprintf(stderr, "sfview: protocol: %s\n", faults[i].c_str());
  }
  if (faults.size() > kFaultsShown) {
    std::fprintf(stderr, "sfview: protocol: %zu more\n", faults.size() - kFaultsShown);
  }
  bool extracted = true;
  if (!o.extractDir.empty()) {
    std::vector<std::string> report;
    // Runs even when the reading failed, so pictures found before the failure can still be
    // written. The registry lets a picture be read by the plug-in for its own type.
    extracted = pictures.Extract(o.extractDir, &report, &registry);
    for (const std::string& line : report) std::fprintf(stderr, "sfview: %s\n", line.c_str());
  }
  if (end == StepResult::Failed) {
    std::fprintf(stderr, "sfview: %s: %s\n", o.file.c_str(), message.c_str());
    return kExitFailed;
  }
  // A document read to its end still gives a failure code if a picture could not be extracted or
  // an image could not be written.
  return extracted && writer.ok() ? kExitRead : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) return kExitUsage;
  // Handled before the plug-in directory is looked at, because listing a compound file uses no
  // plug-in.
  if (options->ls) return ListTree(*options);
  const fs::path dir = options->pluginDir.empty() ? DefaultPluginDirectory() : fs::path(options->pluginDir);
  if (!fs::is_directory(dir)) {
    std::fprintf(stderr, "sfview: %s: no such plug-in directory\n", dir.c_str());
    // A missing default directory is a failure of the installation, while a missing one given with
    // --plugins is a usage error.
    return options->pluginDir.empty() ? kExitFailed : kExitUsage;
  }
  // A forced type needs only its own plug-in, unless pictures are taken out
  // (they are read by the plug-ins of their own types).
  const bool onlyForced = options->type && options->plugin.empty() && options->extractDir.empty() &&
                          !options->list && options->info.empty();
  // --list and --info need the full scan because they report on plug-ins whatever type was forced,
  // and --plugin needs it to look up a name.
  const Registry registry = onlyForced ? Registry::ScanFor(dir, *options->type) : Registry::Scan(dir);
  if (options->list) return List(registry);
  if (!options->info.empty()) return Info(registry, options->info);
  return Show(registry, *options);
}
