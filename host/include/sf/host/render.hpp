// The readable rendering of a document.
//
// Text sections become UTF-8 text (characters converted from the
// document's character set: 1 CP437, 2 Macintosh Roman, 3 Windows 1252,
// 4 EBCDIC 037 through tables of what iconv gives for each byte, 6 UTF-16
// with iconv), one line per paragraph, tabs as tabs,
// page breaks as form feeds, line breaks as line ends, table cells
// separated by tabs and rows by line ends, sub-documents (headers, footers,
// notes) and document properties marked in brackets. Sheets and databases
// become tab-separated rows with the column or field names first; archives
// a listing of the members; bitmaps and drawings a one-line summary.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sf/host/sink.hpp"
#include "sf/host/table_convert.hpp"

namespace sf::host {

// Converts bytes of a document character set to UTF-8; bytes it cannot
// convert become U+FFFD.
class CharsetConverter {
 public:
  // Character set 3 follows the code page: 1253 and 1254 convert as
  // iconv converts those, any other as 1252.
  explicit CharsetConverter(uint16_t charSet, uint16_t codePage = 1252);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;
  // Appends the UTF-8 form of the bytes (UTF-16 little-endian units for
  // character set 6).
  void Append(std::string_view bytes, std::string& out);
  // The same, but a sequence the bytes end inside is left for later: the
  // count of bytes used.
  size_t AppendWhole(std::string_view bytes, std::string& out);
  // Append the UTF-8 form of characters of a single-byte set (the low
  // byte of each); only when singleByte().
  void AppendUnits(std::span<const uint16_t> units, std::string& out) const;
  // The same up to the first unit above 0xFF (at most all): how many went.
  size_t AppendByteUnits(std::span<const uint16_t> units, std::string& out) const;
  void AppendUnit(uint16_t unit, std::string& out) const {
    const auto& e = (*table_)[unit & 0xFF];
    out.append(e.data(), static_cast<unsigned char>(e[3]));
  }
  bool unicode() const { return unicode_; }
  // The single-byte sets convert through a table of what iconv gives for
  // each byte.
  bool singleByte() const { return table_ != nullptr; }
  // A single-byte set that gives unit 9 as a tab.
  bool tabIsItself() const { return table_ != nullptr && (*table_)[9][0] == '\t' && (*table_)[9][3] == 1; }
  // The iconv name of a character set ("CP1252" for unknown ones).
  static const char* NameOf(uint16_t charSet);

 private:
  size_t Convert(std::string_view bytes, std::string& out, bool last);
  template <class Unit>
  void AppendThroughTable(std::span<const Unit> units, std::string& out) const;
  template <bool StopAboveByte>
  size_t AppendUnitsThroughTable(std::span<const uint16_t> units, std::string& out) const;

  void* cd_ = nullptr;
  bool unicode_;
  // Per byte: up to three bytes of UTF-8, then their count.
  const convert::Table* table_ = nullptr;
  std::unique_ptr<convert::Table> ownTable_;  // built from iconv
  std::unique_ptr<convert::HighPlanes> planes_;  // of an ASCII-compatible table
};

class Renderer final : public OutputSink {
 public:
  // Writes to a stdio stream, or collects the text when out is null.
  explicit Renderer(std::FILE* out = nullptr);
  ~Renderer() override;
  void OnOpened(uint16_t fileId, const OpenInfo& info) override;
  // The code page character set 3 is shown in (sfview --codepage).
  void SetCodePage(uint16_t codePage) { codePage_ = codePage; }
  // Database records end with the key their record break gave (sfview --keys).
  void ShowRecordKeys(bool show) { recordKeys_ = show; }
  void OnCall(const Call& call) override;
  bool TakesCharRuns() const override { return true; }
  void OnChars(std::span<const uint16_t> chars) override;
  // Writes what is still held.
  void Finish();
  const std::string& text() const { return collected_; }

 private:
  // A paragraph interrupted by a sub-document or a property.
  struct Held {
    std::string text;
    bool begun = false;
    size_t tabs = 0;
  };

  void Take(const Call& call);
  void Emit(std::string_view utf8);
  void Flush();       // pending source bytes and held units into the line
  void ConvertHeldUnits();
  void FlushWhole();  // ... but a sequence they end inside
  // Keeps what is held below a bound: a long paragraph goes out in pieces.
  void Bound();
  void WritePiece();
  void EmitHeldTabs();
  bool LineOpen() const { return !line_.empty() || !heldUnits_.empty() || begun_ || heldTabs_ > 0; }
  Held TakeLine();
  void RestoreLine();
  void EndLine();
  void Character(uint16_t c);
  void AppendSingleByte(std::span<const uint16_t> chars);
  void AppendWide(uint16_t c);
  void Special(int64_t code);
  void Break(int64_t code);
  void EndSection();
  void SheetCell(std::string value);
  std::string TakeCellText();

  std::FILE* out_;
  std::string collected_;
  std::string output_;
  std::unique_ptr<CharsetConverter> converter_;
  uint16_t charSet_ = CHARSET_ANSI;
  uint16_t codePage_ = 1252;
  int sectionType_ = -1;
  size_t sections_ = 0;
  std::string raw_;   // source bytes not yet converted
  // Characters of a single-byte set not yet converted (and the tabs among
  // them as unit 9, where the set gives it as a tab): a line is converted
  // in one go, not a run between tabs at a time.
  std::vector<uint16_t> heldUnits_;
  std::string line_;  // the paragraph so far (what is not yet written), UTF-8
  bool begun_ = false;    // a piece of the paragraph was written
  size_t heldTabs_ = 0;   // tabs the written part ended with, not yet written
  int tableDepth_ = 0;
  std::vector<Held> savedLines_;  // paragraphs interrupted by sub-documents
  // The open sub-documents, innermost last: the label, and whether it was
  // printed (a read that goes on inside one sends its kind again).
  struct Subdoc {
    std::string label;
    bool shown = false;
  };
  std::vector<Subdoc> subdocs_;
  bool inProperty_ = false;
  std::string propertyLabel_;
  // sheets and databases
  std::vector<std::string> titles_;
  std::vector<std::string> cells_;
  std::string cellText_;
  std::optional<std::string> cellValue_;
  uint16_t rangeFirst_ = 1, rangeLast_ = 0;
  bool columnOrder_ = false;
  uint32_t rows_ = 0;
  bool headerDone_ = false;
  std::vector<std::string> record_;
  bool recordKeys_ = false;             // each record's key as a last column
  std::optional<int64_t> recordKey_;    // the key of the record break being taken
  std::vector<uint16_t> storages_;
  std::vector<SoNumberFormat> fieldFormats_;  // the database section's fields, in order
  uint32_t dateBase_ = 0;  // SOSETDATEBASE: the Julian day of date value 0
  // archives
  std::vector<std::pair<int64_t, std::string>> member_;
  uint32_t members_ = 0;  // members listed in the section: the number extraction uses
  // bitmaps and drawings
  std::string summary_;
  uint64_t units_ = 0;
};

}  // namespace sf::host
