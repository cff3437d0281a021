// Small Word for Windows 1 and 2 and Word for Macintosh 4 and 5 documents
// built in memory, with where their parts lie so that tests can damage
// them, and a reader that drives the plug-in through the host.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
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

// A run of formatting: where it begins (bytes from the text's start in
// the file) and its property bytes (none: the run has no properties).
struct Run {
  uint32_t at = 0;
  Bytes props;
};

// A paragraph's properties: its StyleCode and modifier list.
Bytes ParaProps(uint8_t style, const Bytes& list = {});

// A style of the style sheet: its based-on StyleCode and definitions
// (absent: none). A paragraph definition holds 7 bytes, then a list.
struct Style {
  uint8_t basedOn = 222;
  std::optional<Bytes> chars;
  std::optional<Bytes> para;
};

struct StyleSheet {
  uint8_t builtIns = 0;  // b: the styles before the normal one
  std::vector<Style> styles{Style{}};
};

// A section: where it ends (a character position) and its property list.
struct Section {
  uint32_t end = 0;
  std::optional<Bytes> props;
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
  // Runs with properties, all on one page each (instead of the pages
  // above); the first should begin at 0.
  std::vector<Run> charRuns, paraRuns;
  StyleSheet styles;
  std::vector<Section> sections;  // none: one section without properties
  int16_t defaultTab = 0;         // Windows 2: the settings' tab width (0: none given)
  std::vector<uint16_t> pieceModifiers;  // per piece
  std::vector<Bytes> lists;              // the modifier lists (instead of `modifierLists`)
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

// Values and codes of modifier lists.
Bytes Le16(int v);
Bytes Be16(int v);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Code16(uint8_t code, int v);  // a code with a 16-bit operand, little-endian

// One piece of text, every run without properties.
DocSpec OneParagraph(uint16_t fileId = kWin2, const std::string& text = "Some text\r\n");

// A row definition (code 152) of cells of the given widths from left, with
// their descriptors (flags, top, left, bottom, right).
Bytes RowDefinition(int left, const std::vector<int>& widths, const std::vector<std::array<int, 5>>& cells,
                    bool big = false);

// "A<7>B<7><7>after": two cells and a row end with rowCodes after the
// row-end paragraph's flags, then a paragraph outside the table; cut, the
// text ends inside the second cell.
struct TableDoc {
  uint16_t fileId = kWin2;
  Bytes rowCodes;
  bool cut = false;
};
DocSpec Table(const TableDoc& t);

// A Windows 2 document whose field marks (19, 20, 21) carry the special bit.
DocSpec Fields(const std::string& text);

// A Windows picture header (the fields its length covers are written)
// with dataBytes of picture data after it; a linked picture's name after
// the header instead.
struct WinHeader {
  uint32_t total = 0;
  uint16_t header = 8;
  uint16_t kind = 8;
  uint16_t goalWidth = 0, goalHeight = 0, scaleX = 0, scaleY = 0;
  std::array<int16_t, 4> crops{};  // left, top, right, bottom
  uint16_t frame = 0;
  std::array<uint16_t, 4> borders{};  // top, left, bottom, right
};
Bytes WinPicture(const WinHeader& h, uint32_t dataBytes, const std::string& linkedName = "");
// A Word for Macintosh 5 picture: its frame and the frame it is shown in
// (top, left, bottom, right), the length value and the data.
Bytes Mac5Picture(std::array<int16_t, 4> frame, std::array<int16_t, 4> shown, uint32_t lengthValue,
                  uint32_t dataBytes);

// One paragraph a picture ("Picture N: <1>"), then a last paragraph; the
// pictures follow the document. Their document positions and file
// offsets (a Macintosh file header counts in the offset).
struct PictureDoc {
  Bytes bytes;
  std::vector<uint32_t> positions;
  std::vector<uint32_t> fileOffsets;
};
PictureDoc PictureDocument(uint16_t fileId, const std::vector<Bytes>& pictures, bool macHeader = false,
                           void (*edit)(DocSpec&) = nullptr);

// A field of a trace line ("name=value", up to the next space) and the
// second location of an SOEMBEDGRAPHIC line (inside its braces).
std::string Field(const std::string& line, const std::string& name);
std::string Second(const std::string& line);

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId,
                           sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections());

// Characters and breaks as text.
std::string PlainText(const std::vector<std::string>& lines);
std::vector<std::string> Only(const std::vector<std::string>& lines,
                              std::initializer_list<const char*> names);

}  // namespace mw12test
