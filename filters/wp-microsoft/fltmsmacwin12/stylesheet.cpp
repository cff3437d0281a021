// The style sheet: the number of built-in styles, the names (not read), a
// table of character definitions, a table of paragraph definitions and the
// style list with each style's based-on code. Every length counts its own
// 2-byte field. StyleCode s is kept at index (s + b) mod 256, so that the
// built-in styles 222 to 255 come first and the normal style is at b.
// Resolving a style (format.cpp) reads its definitions when it is first
// named.
#include <algorithm>
#include <new>

#include "macwin12.hpp"
#include "sf/readers.hpp"

namespace macwin12 {

namespace {

// What a table's length leaves after its own field; never negative.
uint32_t Content(uint16_t length) { return length > 2 ? length - 2u : 0u; }

// Notes, per style, where its definition's length byte lies in a table, up
// to the table's end.
template <class Field>
void WalkDefinitions(wordcommon::Source& src, uint32_t end, StyleSheet& sheet, Field field) {
  for (uint16_t i = 0; i < sheet.count; ++i) {
    if (src.Tell() >= end || src.Past()) break;
    const uint32_t at = src.Tell();
    const uint8_t length = src.Byte();
    if (length == 255) continue;  // no definition
    sheet.entries[i].*field = at;
    src.Skip(length);
  }
}

}  // namespace

int16_t ReadStyleSheet(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  StyleSheet& sheet = s.styles;
  const uint32_t sheetEnd =
      s.h.styleLen > src.dataEnd - s.h.stylePos ? src.dataEnd : s.h.stylePos + s.h.styleLen;
  src.Seek(s.h.stylePos);
  sheet.builtIns = src.Word();
  src.Skip(Content(src.Word()));  // the names
  const uint32_t charTable = src.Tell();
  const uint32_t charEnd = std::min(sheetEnd, charTable + std::max<uint32_t>(2, src.Word()));
  src.Seek(charEnd);
  const uint32_t paraTable = src.Tell();
  const uint32_t paraEnd = std::min(sheetEnd, paraTable + std::max<uint32_t>(2, src.Word()));
  src.Seek(paraEnd);
  uint32_t count = src.Word();
  // No more styles than the style list can hold inside the style sheet.
  const uint32_t listAt = src.Tell();
  count = std::min<uint32_t>(count, listAt < sheetEnd ? (sheetEnd - listAt) / 2 : 0);
  sheet.count = 0;
  if (count == 0) return -2;

  void* entries = nullptr;
  if (sf::AllocLockedBlock(count * static_cast<uint32_t>(sizeof(StyleEntry)), &sheet.handle, &entries,
                           &sheet.exists) != 0) {
    return SF_OPEN_NOMEMORY;
  }
  sheet.entries = static_cast<StyleEntry*>(entries);
  for (uint32_t i = 0; i < count; ++i) new (&sheet.entries[i]) StyleEntry{};
  sheet.count = static_cast<uint16_t>(count);
  if (!s.onePiece) {
    void* perm = nullptr;
    if (sf::AllocLockedBlock(count + 2, &sheet.permHandle, &perm, &sheet.permExists) != 0) {
      return SF_OPEN_NOMEMORY;
    }
    sheet.perm = static_cast<uint8_t*>(perm);
  }

  for (uint32_t i = 0; i < count; ++i) {
    src.Skip(1);
    const uint8_t code = src.Byte();
    uint32_t index = kBasedOnNothing;
    if (code != kBasedOnNothing) index = (code + sheet.builtIns) % 256u;
    // A style based on one the sheet does not have is based on nothing.
    sheet.entries[i].basedOn = index < count ? static_cast<uint8_t>(index) : kBasedOnNothing;
    sheet.entries[i].unused = code == 255;
  }

  src.Seek(charTable + 2);
  WalkDefinitions(src, charEnd, sheet, &StyleEntry::charDef);
  src.Seek(paraTable + 2);
  WalkDefinitions(src, paraEnd, sheet, &StyleEntry::paraDef);
  return 0;
}

void FreeStyleSheet(Doc& d) {
  StyleSheet& sheet = d.state.styles;
  if (sheet.exists != 0) {
    GlobalUnlock(sheet.handle);
    GlobalFree(sheet.handle);
  }
  if (sheet.permExists != 0) {
    GlobalUnlock(sheet.permHandle);
    GlobalFree(sheet.permHandle);
  }
  sheet = StyleSheet{};
}

}  // namespace macwin12
