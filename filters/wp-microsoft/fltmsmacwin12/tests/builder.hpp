// Small Word for Windows 1 and 2 and Word for Macintosh 4 and 5 documents
// built in memory, with where their parts lie so that tests can damage
// them, and a reader that drives the plug-in through the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"

namespace mw12test {

inline constexpr uint16_t kMac4 = 1030;
inline constexpr uint16_t kMac5 = 1073;
inline constexpr uint16_t kWin1 = 1054;
inline constexpr uint16_t kWin2 = 1065;
inline constexpr uint16_t kWin2b = 1096;

using Bytes = std::vector<uint8_t>;

struct Font {
  uint32_t number;   // Macintosh: the stored number
  uint16_t family;   // Windows: the stored family value
  std::string name;
};

struct DocSpec {
  uint16_t fileId = kWin2;
  bool macHeader = false;  // a 128-byte file header in front
  // The main text in pieces; one piece when there is one entry and
  // `inPieces` is false. Pieces are stored in order with a gap after each
  // unless `adjacent`.
  std::vector<std::string> pieces{"Hello\r\n"};
  bool inPieces = false;
  bool adjacent = false;
  uint16_t modifierLists = 0;  // lists in the piece area before the table
  std::string trailing;        // text after the main text (not read)
  std::vector<Font> fonts;
  // Summary strings in storage order (Windows: two skipped strings first).
  std::vector<std::string> summary;
  bool encrypted = false;
  bool noStyleSheet = false;
  uint32_t charPageEvery = 0;  // a character run page (and bin entry) per this many bytes
  uint32_t paraPageEvery = 0;
};

// Where the builder put things (positions from the document's start, not
// counting the Macintosh file header).
struct Layout {
  uint32_t base = 0;
  uint32_t textStart = 0;
  uint32_t firstCharPage = 0;  // file position of the first character run page
  uint32_t charBin = 0, charBinLenAt = 0;
  uint32_t fontTable = 0, fontLenAt = 0;
  uint32_t summary = 0, summaryLen = 0;
  uint32_t pieceArea = 0;
  uint32_t pieceTable = 0;  // after the type byte and length
  uint32_t textStartAt = 0; // header offset of the text start
};

Bytes Build(const DocSpec& spec, Layout* layout = nullptr);

// Writes a value at a document position in the document's byte order.
void Put16At(Bytes& doc, const DocSpec& spec, const Layout& layout, uint32_t pos, uint32_t v);
void Put32At(Bytes& doc, const DocSpec& spec, const Layout& layout, uint32_t pos, uint32_t v);

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId,
                           sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections());

// Characters and breaks as text.
std::string PlainText(const std::vector<std::string>& lines);
std::vector<std::string> Only(const std::vector<std::string>& lines,
                              std::initializer_list<const char*> names);

}  // namespace mw12test
