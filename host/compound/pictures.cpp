/*
 * Picture references that arrive while a document is read are turned into open byte sources and
 * messages, and afterwards into files, plug-in readings and report lines. PictureCollector
 * resolves a reference inside the output call that brings it: ResolvePicture picks the locations
 * the flags name, and ResolveLocation opens each as a linked file, a window of bytes or a
 * compound-file entry. The results stay in the collector, so Extract is useful only after the
 * reading. A location that cannot be resolved stays in the list with a null file, which users of
 * the list must test for. DescribeGraphicRef and ListCompound stand apart from this path and only
 * produce text.
 */
#include "sf/host/pictures.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "sf/host/compound.hpp"
#include "sf/host/document.hpp"
#include "sf/host/identify.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"

namespace sf::host {

namespace fs = std::filesystem;

namespace {

// Compared as unsigned, so the signed length fields are cast before each comparison.
constexpr uint32_t kToEndLength = SO_GRAPHLOC_TOEND;
// Copying in pieces keeps memory use at 64 KiB however large a picture is.
constexpr size_t kCopyChunk = 64 * 1024;
// Output calls a plug-in may make for one picture before every break stops it.
constexpr uint64_t kPictureOutputBudget = 1u << 20;

// The text fields are fixed arrays that may be filled to the last byte without a terminator;
// strnlen stops at the first NUL or at the end of the array, whichever comes first.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Known bits are written by name in table order, and whatever is left over follows as one hex
// number, so no set bit is lost. FIRST and OBJECT together give "FIRST|OBJECT"; with an unnamed
// bit 0x100 as well, "FIRST|OBJECT|0x100".
std::string FlagNames(uint32_t flags) {
  static constexpr std::pair<uint32_t, const char*> kNames[] = {
      {SO_GRAPHIC_FIRST, "FIRST"}, {SO_GRAPHIC_SECOND, "SECOND"}, {SO_GRAPHIC_OBJECT, "OBJECT"}};
  std::string out;
  uint32_t rest = flags;
  for (const auto& [bit, name] : kNames) {
    if ((flags & bit) == 0) continue;
    if (!out.empty()) out += '|';
    out += name;
    rest &= ~bit;
  }
  // The second condition covers flags of 0, which would otherwise give an empty text; they come
  // out as "0x0".
  if (rest != 0 || out.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%" PRIX32, rest);
    if (!out.empty()) out += '|';
    out += hex;
  }
  return out;
}

// Either sign alone is enough: a border with a style but no width counts as none, and so does one
// with a width but style SO_BORDER_NONE.
bool NoBorder(const SoBorder& b) { return b.width == 0 || b.style == SO_BORDER_NONE; }

// Written as width/color/style: width 15, color 0xFF and style 1 give "15/0x0000FF/1".
std::string Border(const SoBorder& b) {
  char text[64];
  std::snprintf(text, sizeof text, "%u/0x%06" PRIX32 "/%u", b.width, b.color, b.style);
  return text;
}

// Shows the values as the reference gives them, before any clamping; Window does that when the
// location is resolved.
std::string Span(int32_t offset, int32_t length) {
  std::string out = "offset=" + std::to_string(offset) + " length=";
  if (static_cast<uint32_t>(length) == kToEndLength) return out + "to-end";
  return out + std::to_string(length);
}

std::string DescribeLocation(const SoGraphicLocation& l) {
  switch (l.kind) {
    case SO_GRAPHLOC_NONE: return "none";
    case SO_GRAPHLOC_FILE: return "file " + Quote(Field(l.path, sizeof l.path));
    case SO_GRAPHLOC_STORAGE: return "storage " + Quote(Field(l.stream, sizeof l.stream));
    case SO_GRAPHLOC_DOCUMENT: return "document " + Span(l.offset, l.length);
    case SO_GRAPHLOC_STREAM: return "stream " + Quote(Field(l.stream, sizeof l.stream)) + " " + Span(l.offset, l.length);
    default: return "kind " + std::to_string(l.kind);
  }
}

bool NamesFirst(uint32_t flags) { return (flags & SO_GRAPHIC_FIRST) != 0; }
// Two flags lead to the second location, so either one, or both, names it once.
bool NamesSecond(uint32_t flags) { return (flags & (SO_GRAPHIC_SECOND | SO_GRAPHIC_OBJECT)) != 0; }

// Depends on the flags as well as the kinds: a filled location that no flag names does not count,
// and flags of 0 always give a placeholder. An unknown kind is not SO_GRAPHLOC_NONE, so such a
// reference is no placeholder and gets its message from ResolveLocation.
bool IsPlaceholder(const SoGraphicRef& r) {
  const bool first = NamesFirst(r.flags) && r.first.kind != SO_GRAPHLOC_NONE;
  const bool second = NamesSecond(r.flags) && r.second.kind != SO_GRAPHLOC_NONE;
  return !first && !second;
}

// The window [offset, offset + length) of a file, clamped, with messages.
std::unique_ptr<HostFileBase> Window(HostFileBase& file, int32_t offset, int32_t length, const std::string& what,
                                     std::string* description, std::vector<std::string>* messages) {
  const uint64_t size = file.Size();
  // The sign is tested before the cast, since a negative offset would become a huge unsigned one.
  // An offset equal to the size is refused too, so an empty file never yields a window. Past this
  // point size - start is at least 1 and cannot wrap around.
  if (offset < 0 || static_cast<uint64_t>(offset) >= size) {
    messages->push_back(what + ": offset " + std::to_string(offset) + " is beyond the data (" +
                        std::to_string(size) + " bytes)");
    return nullptr;
  }
  // The to-end length is honoured for a window of the document as well as for one of a stream,
  // because both kinds come through here.
  const bool toEnd = static_cast<uint32_t>(length) == kToEndLength;
  if (length < 0 && !toEnd) {
    messages->push_back(what + ": length " + std::to_string(length) + " is negative");
    return nullptr;
  }
  const auto start = static_cast<uint64_t>(offset);
  uint64_t count = toEnd ? size - start : static_cast<uint64_t>(length);
  // Compared with the bytes left instead of adding start and count. With 1000 bytes, offset 900
  // and length 200, 100 bytes are left, so the count is cut to 100 and the description reads
  // "bytes 900 to 1000", the end being exclusive. A length of 0 passes and asks for an empty
  // window.
  if (count > size - start) {
    if (!toEnd) {
      messages->push_back(what + ": length " + std::to_string(length) + " at offset " + std::to_string(offset) +
                          " is cut to " + std::to_string(size - start) + " bytes");
    }
    count = size - start;
  }
  *description = what + " bytes " + std::to_string(start) + " to " + std::to_string(start + count);
  auto window = OpenWindow(file, start, count, *description);
  if (!window) messages->push_back(what + ": cannot be read");
  return window;
}

std::unique_ptr<HostFileBase> LinkedFile(HostFileBase& document, const std::string& path, std::string* description,
                                         std::vector<std::string>* messages) {
  const std::string what = "linked file " + Quote(path);
  const auto directory = document.Directory();
  if (!directory) {
    messages->push_back(what + ": the document has no directory to look in");
    return nullptr;
  }
  // As the plug-ins' own companion opening does: the path as kind 1 takes
  // it, then its file-name part alone; both only inside the document's
  // directory.
  std::optional<std::string> name = CompanionNameFromPath(path);
  if (!name) {
    // Splits at either slash or a colon, so both "C:\art\logo.bmp" and "C:logo.bmp" leave
    // "logo.bmp"; a path without any of them is tried whole. The result must still pass
    // CompanionNameAcceptable before it is looked up.
    const size_t cut = path.find_last_of("/\\:");
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    if (CompanionNameAcceptable(last)) name = std::move(last);
  }
  if (!name) {
    messages->push_back(what + ": refused (no file name that can be looked up beside the document)");
    return nullptr;
  }
  auto file = OpenCompanion(*directory, *name);
  if (!file) {
    messages->push_back(what + ": not found beside the document");
    return nullptr;
  }
  *description = what + " (" + file->Describe() + ")";
  return file;
}

// Finds an entry by its path for both compound kinds. A result below 0 has already been explained
// in *messages, so callers just return null. The id belongs to the compound file in *view and must
// be used with that view. Whether the entry is a storage or a stream is left to the caller.
int CompoundEntry(HostFileBase& document, const std::string& path, const std::string& what,
                  std::vector<std::string>* messages, CompoundView* view) {
  *view = CompoundOf(document);
  if (!*view) {
    messages->push_back(what + ": the document is not a compound file");
    return -1;
  }
  const int id = view->file->FindPath(path, '\\');
  if (id < 0) messages->push_back(what + ": not found");
  return id;
}

bool WriteAll(HostFileBase& file, const fs::path& to) {
  // Mode "wb" empties a file of the same name that is already there, so a second extraction into
  // the same folder replaces the earlier pictures.
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<uint8_t> buffer(kCopyChunk);
  uint64_t at = 0;
  bool ok = true;
  while (ok && at < file.Size()) {
    size_t got = 0;
    if (!file.ReadAt(at, buffer.data(), buffer.size(), &got) || got == 0) break;
    ok = std::fwrite(buffer.data(), 1, got, out) == got;
    // Advances by what was delivered, not by the buffer size, so a short read does not leave a
    // gap.
    at += got;
  }
  // Closing comes first in the condition so that it happens even after a failed write. Its result
  // counts because buffered bytes may reach the disk only now, and a full disk may show up only
  // here.
  return std::fclose(out) == 0 && ok;
}

// Three digits are a minimum, not a limit: 7 gives "picture-007.dat" and 1000 gives
// "picture-1000.dat".
std::string PictureName(size_t number, bool second) {
  char name[32];
  std::snprintf(name, sizeof name, second ? "picture-%03zu-2.dat" : "picture-%03zu.dat", number);
  return name;
}

// The first line of a rendering, shortened for a report.
std::string FirstLine(const std::string& text) {
  constexpr size_t kMax = 100;
  // Without a line break find returns npos, and substr then takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > kMax) line = line.substr(0, kMax) + "...";
  return line;
}

// The result tells whether the plug-in accepted the data, not whether the reading succeeded; that
// is in out->read. A plug-in that opens the data and then fails gives true with read false, the
// failure's message and the rendering made so far.
bool TryRead(const std::shared_ptr<Plugin>& plugin, HostFileBase& data, uint16_t fileId, PictureReading* out) {
  // Declared before the document so that it is destroyed after it: the document's destructor may
  // still run the closing sequence, and it holds a pointer to this sink.
  Renderer renderer(nullptr);
  Document doc(plugin, data);
  doc.AddSink(&renderer);
  doc.SetOutputBudget(kPictureOutputBudget);
  if (!doc.Open(fileId, "")) {
    out->message = doc.message();
    return false;
  }
  const StepResult end = doc.ReadToEnd();
  const std::string message = doc.message();
  doc.Close();
  renderer.Finish();
  out->read = end != StepResult::Failed;
  out->plugin = plugin->name();
  out->fileId = fileId;
  out->rendering = renderer.text();
  out->message = out->read ? "" : message;
  return true;
}

}  // namespace

std::string DescribeGraphicRef(const SoGraphicRef& r) {
  const std::string size = "height=" + std::to_string(r.height) + " width=" + std::to_string(r.width);
  const std::string shown =
      "shownHeight=" + std::to_string(r.shownHeight) + " shownWidth=" + std::to_string(r.shownWidth);
  if (IsPlaceholder(r)) return "[picture placeholder " + size + " " + shown + "]";
  std::string out = "[picture fileId=" + std::to_string(r.fileId) + " object=" + std::to_string(r.objectKind) +
                    " flags=" + FlagNames(r.flags) + " " + size + " crop=" + std::to_string(r.cropTop) + "," +
                    std::to_string(r.cropLeft) + "," + std::to_string(r.cropBottom) + "," +
                    std::to_string(r.cropRight) + " " + shown + " borders=";
  // "none" stands only when all four borders are absent; if one is present, all four are listed,
  // including those without width.
  if (NoBorder(r.borderLeft) && NoBorder(r.borderTop) && NoBorder(r.borderBottom) && NoBorder(r.borderRight)) {
    out += "none";
  } else {
    out += "left:" + Border(r.borderLeft) + ",top:" + Border(r.borderTop) + ",bottom:" + Border(r.borderBottom) +
           ",right:" + Border(r.borderRight);
  }
  // Both locations are described whether or not the flags name them, so the text can show a
  // location that ResolvePicture leaves unread.
  out += " first=" + DescribeLocation(r.first) + " second=" + DescribeLocation(r.second) + "]";
  return out;
}

std::unique_ptr<HostFileBase> ResolveLocation(HostFileBase& document, const SoGraphicLocation& l,
                                              std::string* description, std::vector<std::string>* messages) {
  // Both output pointers must be set, as they are used unchecked. Success is judged by the
  // returned file, not by the description, which Window fills in before it tries to open.
  description->clear();
  const std::string path = Field(l.path, sizeof l.path);
  const std::string stream = Field(l.stream, sizeof l.stream);
  switch (l.kind) {
    case SO_GRAPHLOC_NONE: return nullptr;
    case SO_GRAPHLOC_FILE: return LinkedFile(document, path, description, messages);
    case SO_GRAPHLOC_DOCUMENT: return Window(document, l.offset, l.length, "document", description, messages);
    case SO_GRAPHLOC_STORAGE: {
      const std::string what = "storage " + Quote(stream);
      CompoundView view;
      const int id = CompoundEntry(document, stream, what, messages, &view);
      if (id < 0) return nullptr;
      // The path lookup does not look at the entry's type, so a path that leads to a stream is
      // turned down here, as one that leads to a storage is in the stream case below.
      if (!view.file->IsStorage(id)) {
        messages->push_back(what + ": not a storage");
        return nullptr;
      }
      *description = what;
      return OpenEntry(view.file, id, what);
    }
    case SO_GRAPHLOC_STREAM: {
      const std::string what = "stream " + Quote(stream);
      CompoundView view;
      const int id = CompoundEntry(document, stream, what, messages, &view);
      if (id < 0) return nullptr;
      if (!view.file->IsStream(id)) {
        messages->push_back(what + ": not a stream");
        return nullptr;
      }
      auto whole = OpenEntry(view.file, id, what);
      if (!whole) {
        messages->push_back(what + ": cannot be read (2 GiB or more)");
        return nullptr;
      }
      // Offset and length count from the start of the stream, not of the document, and are clamped
      // to the stream's own size.
      return Window(*whole, l.offset, l.length, what, description, messages);
    }
    default:
      messages->push_back("location kind " + std::to_string(l.kind) + " is unknown");
      return nullptr;
  }
}

// Storages are passed over because they hold no single run of bytes to write or read. The result
// points into locations and is valid only while that vector is left unchanged.
const ResolvedLocation* ResolvedPicture::Picture() const {
  const ResolvedLocation* found = nullptr;
  for (const ResolvedLocation& l : locations) {
    if (!l.file || dynamic_cast<const StorageFile*>(l.file.get()) != nullptr) continue;
    // The first usable location is kept, and one numbered 1 replaces it, so the first location
    // wins wherever it stands in the list.
    if (found == nullptr || l.which == 1) found = &l;
  }
  return found;
}

ResolvedPicture ResolvePicture(HostFileBase& document, const SoGraphicRef& ref) {
  ResolvedPicture out;
  out.placeholder = IsPlaceholder(ref);
  if (out.placeholder) return out;
  // A 0 marks a location that the flags do not name; the loop skips it without a message.
  const std::pair<int, const SoGraphicLocation*> named[] = {
      {NamesFirst(ref.flags) ? 1 : 0, &ref.first}, {NamesSecond(ref.flags) ? 2 : 0, &ref.second}};
  for (const auto& [which, location] : named) {
    if (which == 0) continue;
    ResolvedLocation resolved;
    resolved.which = which;
    resolved.kind = location->kind;
    std::vector<std::string> messages;
    resolved.file = ResolveLocation(document, *location, &resolved.description, &messages);
    const std::string label = which == 1 ? "first location: " : "second location: ";
    for (std::string& m : messages) out.messages.push_back(label + m);
    // ResolveLocation returns null silently for kind 0, so the message is added here. This happens
    // only when the other location is filled, since otherwise the reference is a placeholder and
    // has returned already.
    if (location->kind == SO_GRAPHLOC_NONE) out.messages.push_back(label + "named by the flags but empty");
    out.locations.push_back(std::move(resolved));
  }
  return out;
}

PictureReading ReadPicture(const Registry& registry, HostFileBase& data, uint16_t fileId) {
  PictureReading out;
  // With a FileId given, only the plug-in that lists it is tried; a refusal does not fall back to
  // identification.
  if (fileId != 0) {
    const std::shared_ptr<Plugin> plugin = registry.ForFileId(fileId);
    if (!plugin) {
      out.message = "no plug-in lists FileId " + std::to_string(fileId);
      return out;
    }
    if (!TryRead(plugin, data, fileId, &out)) out.message = plugin->name() + ": " + out.message;
    return out;
  }
  const std::vector<uint8_t> head = ReadHead(data);
  IdentifyRequest request;
  request.head = head;
  request.purpose = Purpose::Picture;
  // The search ends at the first candidate that opens the data, even if its reading then fails.
  // Each try gets a fresh result, so messages of plug-ins that refused do not reach the caller.
  for (const Candidate& c : Identify(registry, request)) {
    PictureReading attempt;
    if (TryRead(c.plugin, data, c.fileId, &attempt)) return attempt;
  }
  const std::string hint = DescribeSuggestion(registry, head);
  out.message = "no plug-in reads the picture" + (hint.empty() ? "" : " " + hint);
  return out;
}

void PictureCollector::OnCall(const Call& call) {
  // Calls without a record are dropped before one is read from them, and take no picture number.
  if (call.id != SO_EMBEDGRAPHIC || call.recordNull) return;
  Entry entry;
  entry.ref = call.As<SoGraphicRef>();
  entry.resolved = ResolvePicture(document_, entry.ref);
  pictures_.push_back(std::move(entry));
}

bool PictureCollector::Extract(const fs::path& directory, std::vector<std::string>* report,
                               const Registry* registry) const {
  std::error_code ec;
  fs::create_directories(directory, ec);
  // A directory that already exists is no error; only a failure to make it ends the extraction
  // before any picture is handled.
  if (ec) {
    report->push_back(directory.string() + ": " + ec.message());
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < pictures_.size(); ++i) {
    // Placeholders and unresolved references use up a number too, so the file names can have gaps:
    // with a placeholder second of three, picture-001.dat and picture-003.dat are written.
    const size_t number = i + 1;
    const std::string label = "picture " + std::to_string(number) + ": ";
    const ResolvedPicture& p = pictures_[i].resolved;
    if (p.placeholder) {
      report->push_back(label + "placeholder without data");
      continue;
    }
    for (const std::string& m : p.messages) report->push_back(label + m);
    const ResolvedLocation* picture = p.Picture();
    for (const ResolvedLocation& l : p.locations) {
      if (!l.file) continue;
      if (dynamic_cast<const StorageFile*>(l.file.get()) != nullptr) {
        report->push_back(label + l.description + " (a storage, not written)");
        continue;
      }
      // Compared by address: the block that Picture chose gets the plain name, even when it is the
      // second location because the first is a storage or unresolved. Only the other block gets
      // "-2".
      const fs::path to = directory / PictureName(number, &l != picture);
      if (!WriteAll(*l.file, to)) {
        report->push_back(label + to.string() + ": cannot be written");
        // One file that cannot be written makes the result false, but the remaining locations and
        // pictures are still handled.
        ok = false;
        continue;
      }
      report->push_back(label + std::to_string(l.file->Size()) + " bytes of " + l.description + " -> " +
                        to.string());
    }
    // The plug-in reads from the resolved source, not from the file just written, so this works
    // even when writing failed. A picture that no plug-in reads is reported but does not change
    // the result.
    if (registry != nullptr && picture != nullptr) {
      const PictureReading reading = ReadPicture(*registry, *picture->file, pictures_[i].ref.fileId);
      if (reading.read) {
        report->push_back(label + "read by " + reading.plugin + " as FileId " + std::to_string(reading.fileId) +
                          ": " + FirstLine(reading.rendering));
      } else {
        report->push_back(label + "not read: " + reading.message);
      }
    }
  }
  return ok;
}

std::vector<std::string> ListCompound(HostFileBase& file, std::string* error) {
  std::vector<std::string> lines;
  const CompoundView view = CompoundOf(file);
  if (!view) {
    // *error is set only on this path and is left as it was on success.
    if (error != nullptr) *error = "not a compound file";
    return lines;
  }
  for (const cfb::ListEntry& e : view.file->List()) {
    const char* type = e.type == cfb::EntryType::kRoot      ? "root"
                       : e.type == cfb::EntryType::kStorage ? "storage"
                                                            : "stream";
    const bool stream = e.type == cfb::EntryType::kStream;
    // Left empty for the root and for storages, so their size column is blank but keeps its width
    // and the paths line up.
    const std::string size = stream ? std::to_string(e.size) : "";
    const std::string path = e.type == cfb::EntryType::kRoot ? cfb::DisplayName(e.name) : e.path;
    char head[48];
    std::snprintf(head, sizeof head, "%-7s %12s  ", type, size.c_str());
    std::string line = head + path;
    // The size column is the declared one; a chain that ends early delivers less.
    if (stream) {
      const std::shared_ptr<cfb::Stream> opened = view.file->OpenStream(e.id);
      // A stream that cannot be opened counts as 0 bytes. With 5000 bytes declared and 4096
      // delivered the line ends in "(its chain delivers 4096)"; equal sizes add nothing.
      const uint64_t delivered = opened ? opened->Size() : 0;
      if (delivered != e.size) line += "  (its chain delivers " + std::to_string(delivered) + ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace sf::host
