// Archives: the members a plug-in lists, the place a stored member name is
// written to, and writing members out into a folder through SFDOSPECIAL.
//
// A member's place is made from its stored name alone and never leaves the
// folder: '\' counts as '/', a drive prefix ("C:") and leading '/' go,
// empty, "." and ".." components are dropped (with a warning), control bytes
// become '_', and the PC character set (437) becomes UTF-8. The listing does
// not carry the flag that marks a UTF-8 name, so such names come out as
// PC-set text too.
//
// Folders are made one component at a time, each opened without following
// a link; a member is written to a new temporary file beside its place and
// takes its name only when it was written whole (result 0); an existing
// file is never overwritten.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/sink.hpp"

namespace sf::host {

// One file member as the listing gives it.
struct ArchiveMember {
  uint32_t number = 0;   // in the listing, from 0: what SFDOSPECIAL takes
  std::string name;      // the NAME field (after the last '/')
  std::string path;      // the PATH field
  bool hasPath = false;  // a PATH field came (it may be empty: "/x")
  uint32_t size = 0;     // uncompressed, as listed
  // The name as stored in the archive (PATH + '/' + NAME).
  std::string Stored() const { return hasPath ? path + "/" + name : name; }
};

// Collects the file members of the archive sections a document lists.
class ArchiveListing final : public OutputSink {
 public:
  void OnCall(const Call& call) override;
  const std::vector<ArchiveMember>& members() const { return members_; }

 private:
  void EndMember();
  std::vector<ArchiveMember> members_;
  std::optional<ArchiveMember> current_;
  uint32_t next_ = 0;
};

// The relative place (components joined by '/') of a member stored as
// `stored`; empty when nothing is left of the name. What was dropped is
// described in *warnings.
std::string MemberPath(std::string_view stored, std::vector<std::string>* warnings);

// The words of the result codes ("done", "damaged data", ...).
const char* ExtractResultText(uint16_t result);

struct ExtractOptions {
  // Members by listing number or stored name (a name of digits only is a
  // number); every member when empty.
  std::vector<std::string> members;
  // A member whose listed size would take the total written past this is
  // skipped.
  uint64_t maxBytes = uint64_t{1} << 30;
  bool progress = false;            // print percentages
  std::FILE* messages = stderr;     // a line per member
  // Set (from a signal handler, say) to cancel the member being written.
  volatile const int* cancel = nullptr;
};

// Writes the chosen members of `members` (what an ArchiveListing among the
// open document's sinks collected) under `dir`, which is made when missing.
// True when every chosen member was written whole; a message for each.
bool ExtractMembers(Document& doc, const std::vector<ArchiveMember>& members, const std::filesystem::path& dir,
                    const ExtractOptions& options);

}  // namespace sf::host
