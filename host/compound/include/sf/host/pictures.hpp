// Picture references (SOEMBEDGRAPHIC): where a picture's data lies, and
// reading it.
//
// A location is resolved by its kind:
//   1 a linked file: the path under the companion-file policy of kind 1
//     (files.hpp): its file-name part, looked up in the document's
//     directory, never outside it; the whole file;
//   2 a storage: the backslash-separated path in the stream field, from
//     the document's root storage;
//   4 length bytes at offset in the document file itself;
//   6 length bytes at offset in the stream whose backslash-separated path
//     stands in the stream field (0x0FFFFFFF: to the end of the stream).
// Offsets and lengths are clamped to the data: an offset beyond it (or
// below 0) resolves to nothing, a length that reaches beyond it is cut,
// each with a message. Only the locations the content flags name are read:
// the first with SO_GRAPHIC_FIRST, the second with SO_GRAPHIC_SECOND or
// SO_GRAPHIC_OBJECT. A reference whose flags name only locations of kind 0
// (the RTF plug-in sends kind 0 with flag 1) is a placeholder of its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/sink.hpp"

namespace sf::host {

// One text for a reference as the rendering shows it: FileId, object kind,
// flags, sizes, crops, displayed size, borders and both locations; or the
// placeholder of its size.
std::string DescribeGraphicRef(const SoGraphicRef& ref);

struct ResolvedLocation {
  int which = 0;      // 1 the first location, 2 the second
  int32_t kind = 0;
  // Bytes (kinds 1, 4, 6) or a storage (kind 2); null when unresolved.
  std::unique_ptr<HostFileBase> file;
  std::string description;  // where the data was found
};

struct ResolvedPicture {
  std::vector<ResolvedLocation> locations;  // those the flags name, in order
  std::vector<std::string> messages;        // what could not be resolved or was cut
  bool placeholder = false;
  // The location that holds the picture's bytes: the first when it has
  // them, else the second; null when none.
  const ResolvedLocation* Picture() const;
};

// Resolves one location of a reference against the document file.
std::unique_ptr<HostFileBase> ResolveLocation(HostFileBase& document, const SoGraphicLocation& location,
                                              std::string* description, std::vector<std::string>* messages);
// Resolves the locations the flags of a reference name.
ResolvedPicture ResolvePicture(HostFileBase& document, const SoGraphicRef& ref);

// Reads picture data with a plug-in: the one that lists fileId, or, for 0,
// the first that accepts the data among every plug-in but the plain-text
// one (which accepts anything). The rendering of what the plug-in sent, or
// empty with a message when no plug-in reads it.
struct PictureReading {
  bool read = false;
  std::string plugin;
  uint16_t fileId = 0;
  std::string rendering;
  std::string message;
};
PictureReading ReadPicture(const Registry& registry, HostFileBase& data, uint16_t fileId);

// A sink that resolves every reference of a document as it comes (the
// document file must outlive it) and keeps the resolved pictures, so that
// they can be written out or read after the document is closed.
class PictureCollector final : public OutputSink {
 public:
  explicit PictureCollector(HostFileBase& document) : document_(document) {}
  void OnCall(const Call& call) override;

  struct Entry {
    SoGraphicRef ref{};
    ResolvedPicture resolved;
  };
  const std::vector<Entry>& pictures() const { return pictures_; }

  // Writes the bytes of every resolved location to DIR/picture-NNN.dat
  // (NNN counts the references from 1; a further block of a picture goes to
  // picture-NNN-2.dat), names that the host chooses; storages are not
  // written. With a registry, each picture is also read with a plug-in
  // (ReadPicture). One line per finding in *report; false when a file
  // cannot be written.
  bool Extract(const std::filesystem::path& directory, std::vector<std::string>* report,
               const Registry* registry = nullptr) const;

 private:
  HostFileBase& document_;
  std::vector<Entry> pictures_;
};

// The tree of a compound file with sizes, one line per entry: "storage",
// "stream" or "root", the size of a stream, and the path ('/' between
// names, control characters as \xNN). Empty with a message for a file that
// is not a compound file.
std::vector<std::string> ListCompound(HostFileBase& file, std::string* error);

}  // namespace sf::host
