// Identification: which plug-in and FileId to try on a file, in which order.
//
// One pass for every caller (sfview, pictures read with FileId 0, sfcheck):
//
//   1. types whose signature the first bytes fit and whose plug-in tests a
//      signature of its own;
//   2. types whose signature the first bytes fit and whose plug-in takes any
//      data (the host's test of the first bytes stands in for the plug-in's);
//      in 1 and 2 the types the name also suggests come first, so among the
//      types one signature fits, the extension decides (".wri" gives Write);
//   3. types the name suggests whose plug-in tests a signature;
//   4. every other type whose plug-in tests a signature, in registry order;
//   5. types the name suggests whose plug-in takes any data and that have no
//      signature row, only when the first bytes fit no signature
//      identification knows (a file that looks like another format is never
//      claimed by a type that tests nothing; a type with a signature row is
//      tried only when its row fits);
//   6. plain text, last, and only for a document (never for a picture) that
//      looks like text or starts with a UTF-16 byte-order mark.
//
// First bytes that a type owns (a ZIP archive's: kOwnsItsFirstBytes) stop
// the pass after 2: a file they fit is never read as another type.
//
// A type that takes any data is never tried in pass 4: it would claim any
// file. A forced plug-in (--plugin) has all of its types ranked by the same
// passes, then the rest of its table; a forced FileId is the one candidate.
//
// Adding a format: a row in kSignatures (first bytes) and/or kNames
// (extensions) in identify.cpp, and its id in kTakesAnyData when its plug-in
// reads whatever it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace sf::host {

// What the name and the first bytes of a file suggest, best first.
struct Suggestions {
  std::vector<uint16_t> bySignature;  // the first bytes fit these types' signatures
  std::vector<uint16_t> byName;       // the extension names these types
  // The first bytes belong to a type that owns them: only the types they
  // suggest are tried (passes 3 to 6 are left out).
  bool sole = false;
  // The first bytes fit a signature row (even one whose types no plug-in lists).
  bool signatureKnown() const { return !bySignature.empty(); }
};
// `window` (ReadHead with kFramingWindow; empty: the head) is what the
// framing scan of formats without a header looks at: when no signature
// fits, a headerless format whose function codes frame the bytes as its
// own (every function closed by its code where its table puts it, at
// least one function of fixed length; after a MacBinary header) is
// suggested as if by its signature.
// `tail` (ReadTail; empty: the window, or the head) is where formats that
// keep their mark near the end are looked for.
Suggestions Suggest(std::string_view name, std::span<const uint8_t> head, std::span<const uint8_t> window = {},
                    std::span<const uint8_t> tail = {});

// The plug-in of this type reads whatever it is given (its format has no
// signature to test).
bool TakesAnyData(uint16_t fileId);

// The first bytes start with a UTF-16 byte-order mark.
bool HasUtf16Mark(std::span<const uint8_t> head);
// No NUL byte and few control characters (or a UTF-16 byte-order mark).
bool LooksLikeText(std::span<const uint8_t> head);

// The first bytes of a file, as much of them as identification looks at.
inline constexpr size_t kHeadSize = 4096;
// The framing scan looks at up to 1 MiB after a MacBinary header.
inline constexpr size_t kFramingLength = size_t{1} << 20;
inline constexpr size_t kFramingWindow = kFramingLength + 128;
std::vector<uint8_t> ReadHead(HostFileBase& file, size_t size = kHeadSize);
// The last bytes of a file (all of a smaller one), for marks kept near its end.
inline constexpr size_t kTailSize = size_t{64} << 10;
std::vector<uint8_t> ReadTail(HostFileBase& file, size_t size = kTailSize);

struct Candidate {
  std::shared_ptr<Plugin> plugin;
  uint16_t fileId = 0;
};

enum class Purpose { Document, Picture };

struct IdentifyRequest {
  std::string_view name;             // the file's name or path; empty for a picture
  std::span<const uint8_t> head;     // its first bytes (ReadHead)
  std::span<const uint8_t> window;   // for the framing scan (ReadHead with kFramingWindow), or empty
  std::span<const uint8_t> tail;     // its last bytes (ReadTail), or empty
  std::shared_ptr<Plugin> plugin;    // forced plug-in, or null
  std::optional<uint16_t> fileId;    // forced FileId
  Purpose purpose = Purpose::Document;
};

// The candidates in the order they are to be tried.
std::vector<Candidate> Identify(const Registry& registry, const IdentifyRequest& request);

// The first candidate whose plug-in opens the file (each is tried with an
// open and a close). Nullopt when none does, with the refusal of the first
// (or only) candidate in *refusal.
std::optional<Candidate> Choose(const std::vector<Candidate>& candidates, HostFileBase& file,
                                const std::string& path, std::string* refusal);

// "(its first bytes suggest NAME, NAME)" for a message, from the types the
// first bytes fit; empty when they fit no signature.
std::string DescribeSuggestion(const Registry& registry, std::span<const uint8_t> head);

}  // namespace sf::host
