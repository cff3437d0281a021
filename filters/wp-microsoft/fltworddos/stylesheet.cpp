// The style sheet a Word document names, and the font table.
#include <algorithm>
#include <cstring>

#include "fontfamilies.hpp"
#include "sf/readers.hpp"
#include "worddos.hpp"

namespace worddos {

namespace {

// Finds the styles a Word document refers to, and sends the host its font table. OpenStyleSheet
// walks the run pages of the style file and only notes where each style's properties lie;
// StyleProperty reads them into a growing memory pool when a style is first asked for, and
// MergeStyle fills up a shorter property from them. The style file therefore stays open until
// FreeStyleSheet. When memory runs out the style is dropped, and ReportLoss tells the host once.
// Section works apart from this: it picks one of three font sources and sets summaryDone for Read.
constexpr uint32_t kPoolStep = 1024;

// Gives 0 on failure, with which OpenStyleSheet scans no run pages. The file position is left at
// the end.
uint32_t FileSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// The entry map: entry k of the style sheet's text holds style code map[k].
void ReadEntryMap(State& s, HostFile* file, uint16_t firstCharPage) {
  // The text lies between the header page and the first character page: a firstCharPage of 3 gives
  // two pages, so eight entries of 32 bytes, and 0 or 1 gives none.
  const int pages = static_cast<int>(firstCharPage) - 1;
  int k = 0;
  uint8_t page[kPageSize];
  for (int p = 0; p < pages && k < kEntryMapSize; ++p) {
    const uint16_t got = ReadAt(file, kTextStart + static_cast<uint32_t>(p) * kPageSize, page,
                                kPageSize);
    if (got == 0) break;
    for (int e = 0; e < 4 && k < kEntryMapSize; ++e, ++k) {
      if (s.entryMap[k] == 0) s.entryMap[k] = page[e * 32];
    }
  }
}

void NoteStyleRun(State& s, const uint8_t* page, int run, uint16_t pageNo, bool isChar) {
  const uint32_t end = Dword(page + 4 + 6 * run);
  const auto offset = static_cast<int16_t>(Word(page + 8 + 6 * run));
  if (offset <= 0 || offset + 4 >= static_cast<int>(kPageSize)) return;
  const int at = 4 + offset;
  // The length is cut to what is left of the page: a property at byte 120 of a 128-byte page has
  // at most 7 bytes after its length byte.
  const int length = std::min<int>(page[at], static_cast<int>(kPageSize) - (at + 1));
  if (length <= 0) return;
  // The run's end tells which 32-byte entry it formats: an end of 160 gives entry 0 and 192 gives
  // entry 1. A smaller end falls below 0 and is skipped.
  const int64_t entry = static_cast<int64_t>(end / 32) - 5;
  if (entry < 0 || entry >= kEntryMapSize) return;
  const uint8_t code = s.entryMap[entry];
  if (code >= kStyleCount) return;
  StyleSlot& slot = s.slots[code];
  const int kind = isChar ? kCharProp : kParaProp;
  if (slot.pos[kind] != 0 || slot.pending[kind] != 0) return;  // the first run of a style wins
  slot.pos[kind] = pageNo * kPageSize + static_cast<uint32_t>(at);
  slot.pending[kind] = static_cast<uint8_t>(length);
}

// Makes room for need more bytes. Growing can move the block, so slots keep offsets into the pool,
// not pointers.
bool GrowPool(StylePool& pool, uint32_t need) {
  while (pool.used + need >= pool.size) {
    if (pool.handle == 0) {
      const HGLOBAL16 h = GlobalAlloc(GHND, kPoolStep);
      if (h == 0) return false;
      auto* data = static_cast<uint8_t*>(GlobalLock(h));
      if (data == nullptr) {
        GlobalFree(h);
        return false;
      }
      pool = StylePool{h, data, 0, kPoolStep};
      continue;
    }
    GlobalUnlock(pool.handle);
    const uint32_t bigger = pool.size + kPoolStep;
    const HGLOBAL16 h = GlobalReAlloc(pool.handle, bigger, GHND);
    // When the block cannot grow, the old one is locked again and the styles loaded earlier stay
    // usable; only a failed lock empties the pool.
    pool.data = static_cast<uint8_t*>(GlobalLock(h != 0 ? h : pool.handle));
    if (h == 0 || pool.data == nullptr) {
      if (pool.data == nullptr) {
        GlobalFree(pool.handle);
        pool = StylePool{};
      }
      return false;
    }
    pool.handle = h;
    std::memset(pool.data + pool.size, 0, kPoolStep);
    pool.size = bigger;
  }
  return true;
}

// Loads both kinds of a style's property, each once, since pending is then cleared. A failure
// resets the whole slot, including a kind loaded before, so the style is not tried again and
// counts as having no properties.
void LoadPending(State& s, StyleSlot& slot) {
  for (int kind = 0; kind < 2; ++kind) {
    if (slot.pending[kind] == 0 || slot.pos[kind] == 0) continue;
    const uint8_t length = slot.pending[kind];
    if (s.styleFile == nullptr) {
      slot = StyleSlot{};
      return;
    }
    if (!GrowPool(s.pool, length + 1u)) {
      slot = StyleSlot{};
      if (s.styleLoss == State::Loss::None) s.styleLoss = State::Loss::Unreported;
      return;
    }
    uint8_t* at = s.pool.data + s.pool.used;
    ReadAt(s.styleFile, slot.pos[kind], at, static_cast<uint16_t>(length + 1));
    // The length byte read from the file may be larger than the cut length, so the cut one
    // replaces it.
    at[0] = length;
    slot.at[kind] = static_cast<uint16_t>(s.pool.used);
    slot.length[kind] = length;
    slot.loaded[kind] = true;
    slot.pending[kind] = 0;
    s.pool.used += length + 1u;
  }
}

// ---- font tables ----

struct ByteReader {
  sf::FilterStream* fs;
  bool ended = false;
  int Byte() {
    const int c = sf::FilterStreamGetByte(fs);
    if (c < 0) ended = true;
    return c;
  }
  // Low byte first. Gives 0 once the input has ended, so a caller must test ended to tell that
  // from a real 0.
  uint16_t Word() {
    const int lo = Byte();
    const int hi = lo < 0 ? -1 : Byte();
    return ended ? 0 : static_cast<uint16_t>(lo | (hi << 8));
  }
  void Skip(uint32_t n) {
    for (uint32_t i = 0; i < n && !ended; ++i) Byte();
  }
};

void WriteFonts(Doc& d) {
  const State& s = d.state;
  if (s.h.page28 >= s.h.page96) return;
  sf::FilterStream* fs = d.fs();
  if (sf::FilterStreamSeek(fs, static_cast<int32_t>(s.h.page28 * kPageSize), HOSTSEEK_SET) != 0) {
    return;
  }
  ByteReader in{fs};
  const uint16_t count = in.Word();
  for (uint32_t font = 0; font < count && !in.ended; ++font) {
    uint16_t size = in.Word();
    if (in.ended) return;
    if (size >= 255) {
      // The entry continues on the next page.
      in.Skip(kPageSize - sf::FilterStreamTell(fs) % kPageSize);
      // A second continuation mark in a row ends the table; the fonts defined so far stay.
      size = in.Word();
      if (in.ended || size >= 255) return;
    }
    char name[kNameSize] = {};
    int length = 0;
    uint16_t family = 0;
    // The size counts the family byte: 6 means the family and five name bytes. A size of 0 still
    // defines a nameless font, so the numbers of later fonts do not shift.
    if (size >= 1) {
      const int c = in.Byte();
      if (c < 0) return;
      family = static_cast<uint16_t>(c);
    }
    for (int i = 1; i < size; ++i) {
      const int c = in.Byte();
      if (c < 0) return;
      // A name too long for the buffer is cut but still read to its end, which keeps the stream at
      // the next entry.
      if (length < kNameSize - 1) name[length++] = static_cast<char>(c);
    }
    d.out.DefineFont(font, family, name);
  }
}

void Word6Fonts(Doc& d) {
  const State& s = d.state;
  if (static_cast<int>(s.h.page28) - 1 <= static_cast<int>(s.h.page120)) return;
  sf::FilterStream* fs = d.fs();
  const uint32_t at = (s.h.page120 + 1u) * kPageSize + 2;
  if (sf::FilterStreamSeek(fs, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return;
  ByteReader in{fs};
  const uint16_t count = in.Word();
  in.Skip(2);
  for (uint32_t i = 0; i < count && !in.ended; ++i) {
    const uint16_t number = in.Word();
    if (in.ended) return;
    char name[kNameSize] = {};
    int length = 0;
    for (;;) {
      const int c = in.Byte();
      if (c < 0 || c == 0xFF || c == 0) break;
      // Digits after the first character are dropped and underscores become spaces: "A_1B2" gives
      // "A B".
      if (c >= '0' && c <= '9' && length > 0) continue;
      if (length < kNameSize - 1) name[length++] = c == '_' ? ' ' : static_cast<char>(c);
    }
    d.out.DefineFont(number, SO_FAMILY_ANY, name);
  }
}

void FixedFonts(Doc& d) {
  for (int i = 0; i < sf::kFontFamilyNameCount; ++i) {
    const sf::FontFamilyName& f = sf::FontFamilyNameTable[i];
    d.out.DefineFont(static_cast<uint32_t>(i), f.family, f.name);
  }
}

}  // namespace

void OpenStyleSheet(Doc& d) {
  State& s = d.state;
  if (s.h.styleName[0] == '\0') return;
  // Read with positioned reads only: opening it takes no memory of ours.
  HostFile* file = sf::HostFileOpenBeside(DocFile(d), s.h.styleName);
  if (file == nullptr) return;
  s.styleFile = file;
  uint8_t h[kPageSize];
  ReadAt(file, 0, h, sizeof h);
  // Rounds the end of the text up to a whole page: an end at 300 gives page 3, with 128-byte
  // pages.
  const uint32_t firstChar32 = (Dword(h + 14) + 127u) / kPageSize;
  const auto firstChar = static_cast<uint16_t>(std::min<uint32_t>(firstChar32, 0xFFFFu));
  const uint16_t firstPara = Word(h + 18);
  const uint32_t filePages = (FileSize(file) + kPageSize - 1) / kPageSize;
  const auto endPage = static_cast<uint16_t>(std::min<uint32_t>(Word(h + 22), filePages));

  ReadEntryMap(s, file, firstChar);
  uint8_t page[kPageSize];
  // Pages before firstPara hold character runs, those from it on paragraph runs. The order
  // matters: the entry map must be filled first, as NoteStyleRun looks up style codes in it.
  for (uint32_t p = firstChar; p < endPage; ++p) {
    if (ReadAt(file, p * kPageSize, page, kPageSize) == 0) break;
    const int count = std::min<int>(page[kPageSize - 1], kMaxRuns);
    for (int run = 0; run < count; ++run) {
      NoteStyleRun(s, page, run, static_cast<uint16_t>(p), p < firstPara);
    }
  }
  s.charRuns.loaded = 0;
}

// The slots are left as they are; with the pool empty StyleProperty gives null for them. A second
// call finds nothing to free.
void FreeStyleSheet(Doc& d) {
  State& s = d.state;
  if (s.styleFile != nullptr) {
    sf::HostFileClose(s.styleFile);
    s.styleFile = nullptr;
  }
  if (s.pool.handle != 0) {
    GlobalUnlock(s.pool.handle);
    GlobalFree(s.pool.handle);
  }
  s.pool = StylePool{};
}

// The pointer leads into the pool and holds only until another style is loaded, which may move it.
// On null the length is 0.
const uint8_t* StyleProperty(Doc& d, unsigned code, PropKind kind, int& length) {
  length = 0;
  State& s = d.state;
  if (code >= kStyleCount) return nullptr;
  StyleSlot& slot = s.slots[code];
  LoadPending(s, slot);
  ReportLoss(d);
  if (!slot.loaded[kind] || s.pool.data == nullptr) return nullptr;
  // A pool given up after a failed lock no longer holds what was loaded.
  if (slot.at[kind] + 1u + slot.length[kind] > s.pool.used) return nullptr;
  length = slot.length[kind];
  return s.pool.data + slot.at[kind] + 1;
}

// The property's own bytes win, and the style gives only those past its end: with 3 bytes of its
// own and a style of 10, bytes 3 to 9 are copied and the length becomes 10.
void MergeStyle(Doc& d, Property& p, unsigned code, PropKind kind) {
  int length = 0;
  const uint8_t* style = StyleProperty(d, code, kind, length);
  if (style == nullptr || length <= p.len) return;
  std::memcpy(p.b + p.len, style + p.len, static_cast<size_t>(length - p.len));
  p.len = length;
}

// While a row is rebuilt the output is off and a report would be lost, so it waits; Read calls
// this again after RebuildRow.
void ReportLoss(Doc& d) {
  State& s = d.state;
  if (s.styleLoss != State::Loss::Unreported || s.replaying) return;
  d.out.ReportError(SO_ERROR_NOMEMORY);
  s.styleLoss = State::Loss::Reported;
}

int16_t Section(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_TEXT);
  d.out.BeginFontTable();
  if (s.variant == Variant::Write && s.fontTable) {
    WriteFonts(d);
  } else if (s.variant == Variant::Word6 && s.fontTable) {
    Word6Fonts(d);
  } else {
    FixedFonts(d);
  }
  d.out.EndFontTable();
  d.save.summaryDone = s.variant == Variant::Write ? 1 : 0;
  return 0;
}

}  // namespace worddos
