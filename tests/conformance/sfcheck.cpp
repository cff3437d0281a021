// Runs every conformance check on one document:
//   sfcheck --plugin=PATH [--fileid=N] [--seed=N] FILE...
// Prints each failure and note; exits 1 when a check fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sf/conformance/conformance.hpp"
#include "sf/host/files.hpp"
#include "sf/host/identify.hpp"

namespace {

// Without --fileid: the type of the plug-in that identification chooses
// for the file, else the first of its table.
uint16_t FileIdFor(const std::shared_ptr<sf::host::Plugin>& plugin, const std::string& path) {
  using namespace sf::host;
  std::string error;
  // A file that cannot be opened is not an error here: control falls through to the plug-in's
  // first type, and the caller has already read the file by its own means.
  const std::unique_ptr<OsFile> file = OsFile::Open(path, &error);
  if (file) {
    const std::vector<uint8_t> window = ReadHead(*file, kFramingWindow);
    IdentifyRequest request;
    request.name = path;
    // The head is a view into `window`, not a copy, so `window` must live as long as the request
    // does.
    request.head = std::span<const uint8_t>(window).first(std::min(window.size(), kHeadSize));
    request.window = window;
    request.plugin = plugin;
    if (const auto chosen = Choose(Identify(Registry{}, request), *file, file->path().string(), nullptr)) {
      return chosen->fileId;
    }
  }
  // Reached when the file does not open or nothing is chosen; it needs a plug-in that lists at
  // least one type.
  return plugin->info().fileIds.front();
}

}  // namespace

// Returns 2 for a bad command line or a plug-in that does not load, 1 when a file cannot be read
// or fails a check, else 0.
int main(int argc, char** argv) {
  using namespace sf::conformance;
  Subject subject;
  Scale scale = Scale::FromEnvironment();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The offsets are the prefix lengths, 9 and 7. Base 0 lets numbers be decimal, 0x hex or
    // octal, and the bare "--" test must stay last or it would swallow the known options.
    if (a.starts_with("--plugin=")) subject.plugin = a.substr(9);
    else if (a.starts_with("--fileid=")) subject.fileId = static_cast<uint16_t>(std::strtoul(a.c_str() + 9, nullptr, 0));
    else if (a.starts_with("--seed=")) scale.seed = static_cast<uint32_t>(std::strtoul(a.c_str() + 7, nullptr, 0));
    else if (a.starts_with("--")) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (subject.plugin.empty() || files.empty()) {
    std::fprintf(stderr, "usage: sfcheck --plugin=PATH [--fileid=N] [--seed=N] FILE...\n");
    return 2;
  }
  std::string error;
  auto plugin = LoadPlugin(subject.plugin, &error);
  if (!plugin) {
    std::fprintf(stderr, "cannot load %s: %s\n", subject.plugin.c_str(), error.c_str());
    return 2;
  }
  // Decided once before the loop, because the loop overwrites `fileId`; tested inside, the first
  // file's type would stick to the files after it.
  const bool identify = subject.fileId == 0;
  int failed = 0;
  int passed = 0;
  for (const std::string& file : files) {
    auto sample = Sample::Read(file, &error);
    if (!sample) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failed;
      continue;
    }
    if (identify) subject.fileId = FileIdFor(plugin, file);
    const Report r = CheckAll(subject, *sample, scale);
    std::fputs(r.Text().c_str(), stdout);
    std::printf("%s: %s (%zu runs)\n", file.c_str(), r.ok() ? "passes" : "FAILS", r.runs);
    r.ok() ? ++passed : ++failed;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
