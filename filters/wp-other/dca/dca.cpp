// The routines every DCA plug-in shares (see dca/dca.hpp).
#include "dca/dca.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "sf/tabs.hpp"

namespace dca {
namespace {

// Numbered runs of names; every number between them has none.
struct NameRun {
  // Font number of names[0]; the others follow on from it, so "courier 12", at index 5 of the run
  // from 80, is font 85. Inserting or removing a name therefore renumbers the rest of its run.
  uint16_t first;
  std::span<const char* const> names;
};

constexpr const char* kFrom1[] = {
    "advocate",          "delegate",    "ocr-b",        "polygo pica",       "orator",
    "light italic 10",   "ocr-m",       "scribe 10",    "large pica",        "cyrillic 22",
    "courier 10",        "prestige pica", "artisan 10", "manifold",          "bookface academic",
    "latin 10 high speed", "1403 ocr",  "courier italic 10", "ocr-a",        "pica",
    "katakana light",    "printing & publishing", "light italic 10 mod", "ocr-cd", "presentor"};
constexpr const char* kFrom80[] = {
    "scribe",           "artisan 12",   "auto elite",   "elite",             "script",
    "courier 12",       "prestige elite", "letter gothic", "high speed latin 12", "large elite",
    "dual gothic",      "light italic 12", "courier 12 italic", "polygo elite", "diplomat",
    "adjutant",         "olde world",   "light italic 12 mod"};
constexpr const char* kFrom155[] = {"boldface italic", "thesis", "title",  "modern",      "boldface",
                                    "essay",           "arcadia", "essay italic", "essay bold"};
constexpr const char* kFrom165[] = {"high speed latin psm"};
constexpr const char* kFrom221[] = {"prestige 15", "gothic 15", "courier 15", "rotated data 1 15"};

constexpr NameRun kRuns[] = {{1, kFrom1}, {80, kFrom80}, {155, kFrom155}, {165, kFrom165}, {221, kFrom221}};

constexpr std::array<const char*, kFontCount> BuildNames() {
  std::array<const char*, kFontCount> names{};
  // Unnamed numbers get an empty string, not a null pointer, so the table can be passed on or
  // compared without a check.
  for (const char*& n : names) n = "";
  for (const NameRun& run : kRuns) {
    // Evaluated at compile time, so a run reaching past kFontCount fails the build.
    for (size_t i = 0; i < run.names.size(); ++i) names[run.first + i] = run.names[i];
  }
  return names;
}

constexpr std::array<const char*, kFontCount> kNames = BuildNames();
// These checks pin names inside and at the end of runs, and two gaps, to catch a shifted list.
static_assert(std::string_view(kNames[11]) == "courier 10");
static_assert(std::string_view(kNames[97]) == "light italic 12 mod");
static_assert(std::string_view(kNames[224]) == "rotated data 1 15");
static_assert(std::string_view(kNames[30]).empty() && std::string_view(kNames[164]).empty());

}  // namespace

const char* IbmFontName(unsigned number) { return number < kFontCount ? kNames[number] : ""; }

void SendIbmFontTable(const sf::Output& out) {
  out.BeginFontTable();
  for (unsigned n = 0; n < kFontCount; ++n) out.DefineFont(n, SO_FAMILY_ANY, kNames[n]);
  out.EndFontTable();
}

void SendTextSection(const sf::Output& out) {
  out.SetSectionType(SO_SECTION_TEXT);
  SendIbmFontTable(out);
}

sf::TabEntry TabEntryOf(uint8_t kind, int32_t position) {
  // Starts as a left stop; kinds not listed below keep it unchanged.
  sf::TabEntry e{SO_TAB_LEFT, ' ', 0, position};
  switch (kind) {
    case 1: e.kind = SO_TAB_DECIMAL; e.decimal = '.'; break;
    case 2: e.kind = SO_TAB_DECIMAL; e.decimal = ','; break;
    case 5: e.kind = SO_TAB_DECIMAL; e.decimal = ':'; break;
    case 3: e.kind = SO_TAB_CENTER; break;
    case 4: e.kind = SO_TAB_RIGHT; break;
    default: break;
  }
  return e;
}

void SendTabStops(const sf::Output& out, const TabList& tabs) {
  sf::TabStops<kMaxTabStops> list;
  // The second test keeps the index inside the arrays even if a caller's copy carries a larger
  // count.
  for (uint16_t i = 0; i < tabs.count && i < kMaxTabStops; ++i) list.Add(TabEntryOf(tabs.kind[i], tabs.position[i]));
  list.Send(out);
}

uint16_t NextTabColumn(const TabList& tabs, uint16_t column) {
  // Stops are in twips, so the column is converted first. Column 10 is 1440: a stop at 1440 is not
  // past it, one at 2160 gives column 15. The list is searched in its own order, not sorted.
  const uint32_t at = uint32_t{column} * kColumn;
  for (uint16_t i = 0; i < tabs.count && i < kMaxTabStops; ++i) {
    const auto position = static_cast<uint32_t>(tabs.position[i]);
    if (position > at) return static_cast<uint16_t>(position / kColumn);
  }
  // Lands past the current column even on a multiple of 5: 7 gives 10, and 10 gives 15.
  return static_cast<uint16_t>(column - column % 5 + 5);
}

uint16_t BlanksKeptAsText(std::span<const Blank> blanks, uint16_t& backspaces) {
  auto n = static_cast<uint16_t>(blanks.size());
  if (backspaces == 0) return n;
  uint16_t b = backspaces;
  // Walks from the last blank towards the first until the backspaces or the blanks run out. Four
  // spaces and 2 backspaces stop at n = 2, so three stay text and the last becomes markup.
  while (b != 0 && n != 0) {
    --n;
    const Blank& blank = blanks[n];
    if (!blank.tab) {
      --b;
    } else if (blank.column < b) {
      // With 5 backspaces left, a tab of column 3 leaves 2, while one of column 8 uses them all
      // up.
      b = static_cast<uint16_t>(b - blank.column);
    } else {
      b = 0;
    }
  }
  // Something remains only when the blanks ran out first: one space and 3 backspaces leave 2.
  // PendingBlanks::Clear does not reset this count, so it carries over to the next flush.
  backspaces = b;
  // The limit matters for an empty list, where n + 1 would claim a blank that is not there.
  return static_cast<uint16_t>(std::min<size_t>(size_t{n} + 1, blanks.size()));
}

void SendBlanks(const sf::Output& out, std::span<const Blank> blanks, uint16_t asText, BlankClasses classes) {
  for (size_t i = 0; i < blanks.size(); ++i) {
    const bool text = i < asText;
    if (blanks[i].tab) {
      // The tab's column is not sent; it only serves the backspace walk.
      out.EmitSpecial(SO_SPECIAL_TAB, text ? classes.textTab : classes.markupTab);
    } else if (!text) {
      // 0x40 is the EBCDIC space, not the ASCII one.
      out.EmitClassChar(0x40, SO_CLASS_MARKUP);
    } else if (classes.textSpace != 0) {
      out.EmitClassChar(0x40, classes.textSpace);
    } else {
      out.EmitChar(0x40);
    }
  }
}

}  // namespace dca
