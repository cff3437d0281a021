/*
 * Matches a control word to its number through a hash index built at compile time, and applies the
 * words that describe a table row to a row definition. A lookup hashes the word, probes onward
 * from its slot and gives the table index, which the caller can pass to ApplyRowWord. That
 * function works on one open cell at a time, the one at cellCount, so cell words must come before
 * the "cellx" that closes their cell.
 */
#include "keywords.hpp"

#include <array>

namespace rtf {
namespace {

// More than twice the 125 keywords, so empty slots remain and every probe for an unknown word
// ends.
constexpr int kSlotsPow = 256;

constexpr uint32_t WordHash(const char* w) {
  uint32_t h = 2166136261u;
  for (; *w != '\0'; ++w) h = (h ^ static_cast<uint8_t>(*w)) * 16777619u;
  return h;
}

constexpr bool SameWord(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  // Equal only when both stopped at their terminator, so a prefix such as "par" does not match
  // "pard".
  return *a == *b;
}

// Open addressing over the table; the index found is the same as a search
// in table order, as the words are all different.
constexpr std::array<int16_t, kSlotsPow> BuildIndex() {
  std::array<int16_t, kSlotsPow> slots{};
  for (auto& s : slots) s = -1;
  for (int k = 0; k < kKeywordCount; ++k) {
    uint32_t i = WordHash(kKeywords[k]) % kSlotsPow;
    while (slots[i] >= 0) i = (i + 1) % kSlotsPow;
    slots[i] = static_cast<int16_t>(k);
  }
  return slots;
}

constexpr std::array<int16_t, kSlotsPow> kIndex = BuildIndex();

constexpr int Find(const char* word) {
  uint32_t i = WordHash(word) % kSlotsPow;
  while (kIndex[i] >= 0) {
    if (SameWord(kKeywords[kIndex[i]], word)) return kIndex[i];
    i = (i + 1) % kSlotsPow;
  }
  return -1;
}

// The lexer cuts words to nine letters, so "stylesheet" arrives as "styleshee" and is stored that
// way.
static_assert(Find("styleshee") == kStylesheet && Find("rdblquote") == kRdblquote);
static_assert(Find("margl") == kMargl && Find("stylesheet") == -1 && Find("") == -1);

// Reads the previous cell's right edge, so that must be final: after an edge of 3000 the next cell
// defaults to 4440.
void PrepareCell(RowDef& row, int i) {
  CellDef& cell = row.cells[i];
  cell.right = static_cast<uint16_t>(i == 0 ? 1440u : row.cells[i - 1].right + 1440u);
  cell.firstOfRange = 0;
  cell.merged = 0;
  for (CellBorder& b : cell.border) b = CellBorder{SO_BORDER_NONE, 0};
}

// Sets the width back to 15, so a "brdrw" holds only when it follows the style word.
void SetBorder(RowDef& row, uint8_t style) {
  if (row.cellCount >= kMaxCells) return;
  row.cells[row.cellCount].border[row.side & 3] = CellBorder{style, 15};
}

}  // namespace

// "b" with the number 0 is looked up as "b0" first; "li" with 0 has no such entry and falls back
// to "li".
int FindKeyword(const Token& t) {
  if (t.hasNumber && t.param == 0) {
    const size_t n = std::strlen(t.word);
    if (n > 0 && n < 9) {
      char zero[11] = {};
      std::memcpy(zero, t.word, n);
      zero[n] = '0';
      const int k = Find(zero);
      if (k >= 0) return k;
    }
  }
  return Find(t.word);
}

void StartRow(RowDef& row) {
  row.cellCount = 0;
  row.left = 0;
  row.side = 0;
  row.gap = 0;
  row.height = 0;
  row.align = 1;
  PrepareCell(row, 0);
}

// The cells, their count and the chosen side stay as they are; only StartRow clears the count.
void ResetRowAfter(RowDef& row) {
  row.align = 1;
  row.left = 0;
  row.gap = 0;
  row.height = 0;
}

RowWord ApplyRowWord(RowDef& row, int keyword, int32_t n) {
  // With kMaxCells cells closed none is open: further cell words change nothing but still report
  // their kind.
  const bool cellFree = row.cellCount < kMaxCells;
  CellDef* cell = cellFree ? &row.cells[row.cellCount] : nullptr;
  switch (keyword) {
    case kTrowd: StartRow(row); return RowWord::Row;
    case kTrql: row.align = 1; return RowWord::Row;
    case kTrqr: row.align = 2; return RowWord::Row;
    case kTrqc: row.align = 3; return RowWord::Row;
    case kTrgaph: row.gap = static_cast<uint16_t>(n); return RowWord::Row;
    case kTrrh: row.height = static_cast<int16_t>(n); return RowWord::Row;
    case kTrleft: row.left = n; return RowWord::Row;
    case kClbrdrl: row.side = 0; return RowWord::Cell;
    case kClbrdrr: row.side = 1; return RowWord::Cell;
    case kClbrdrt: row.side = 2; return RowWord::Cell;
    case kClbrdrb: row.side = 3; return RowWord::Cell;
    case kBrdrs: SetBorder(row, SO_BORDER_SINGLE); return RowWord::Cell;
    case kBrdrdb: SetBorder(row, SO_BORDER_DOUBLE); return RowWord::Cell;
    case kBrdrth: SetBorder(row, SO_BORDER_THICK); return RowWord::Cell;
    case kBrdrsh: SetBorder(row, SO_BORDER_SHADOW); return RowWord::Cell;
    case kBrdrdot: SetBorder(row, SO_BORDER_DOTTED); return RowWord::Cell;
    case kBrdrhair: SetBorder(row, SO_BORDER_HAIRLINE); return RowWord::Cell;
    case kBrdrw:
      if (cell != nullptr) cell->border[row.side & 3].width = static_cast<uint8_t>(n & 0xFF);
      return RowWord::Cell;
    case kClmgf:
      if (cell != nullptr) cell->firstOfRange = 1;
      return RowWord::Cell;
    case kClmrg:
      if (cell != nullptr) cell->merged = 1;
      return RowWord::Cell;
    case kCellx:
      if (cell != nullptr) {
        cell->right = static_cast<uint16_t>(n);
        ++row.cellCount;
        // Must follow the storing of the right edge above, which the new cell's default builds on.
        if (row.cellCount < kMaxCells) PrepareCell(row, row.cellCount);
      }
      return RowWord::Row;
    default: return RowWord::None;
  }
}

}  // namespace rtf
