// The section's start: its type, the document's font table and the page
// margins in force.
#include <algorithm>
#include <cstring>

#include "macwin12.hpp"

namespace macwin12 {

namespace {

// n name bytes, of which the first kFontNameSize are kept.
void ReadName(wordcommon::Source& src, int32_t n, char (&name)[kFontNameSize + 1]) {
  std::memset(name, 0, sizeof name);
  for (int32_t i = 0; i < n && !src.Past(); ++i) {
    const uint8_t c = src.Byte();
    if (i < kFontNameSize) name[i] = static_cast<char>(c);
  }
}

// Windows 1 and 2: a total length, then entries of a length byte (the
// entry's size minus 1), the family and the name.
void WindowsFonts(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  uint32_t number = 0;
  if (s.variant == kWin1) {
    d.out.DefineFont(0, SO_FAMILY_ROMAN, "Tms Rmn");
    d.out.DefineFont(1, SO_FAMILY_SYMBOL, "Symbol");
    d.out.DefineFont(2, SO_FAMILY_SWISS, "Helv");
    number = 3;
  }
  src.Seek(s.h.fontPos + 2);
  int32_t left = static_cast<int32_t>(s.h.fontLen) - 2;
  char name[kFontNameSize + 1];
  while (left > 0 && !src.Past()) {
    int32_t n = src.Byte();
    uint16_t family = 0;
    if (s.variant == kWin1) {
      family = src.Byte();
      left -= 2;
      n -= 1;
    } else {
      family = src.Word();
      left -= 3;
      n -= 2;
    }
    n = std::max(n, 0);
    ReadName(src, n, name);
    left -= n;
    d.out.DefineFont(number++, static_cast<uint16_t>(family + SO_FAMILY_NAMEFLAG), name);
  }
}

// Macintosh: an entry count, then entries of a 32-bit font number, a
// length byte and the name; the fonts keep their numbers.
void MacintoshFonts(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  if (s.h.fontLen == 0) return;
  src.Seek(s.h.fontPos);
  const uint16_t count = src.Word();
  char name[kFontNameSize + 1];
  for (uint16_t i = 0; i < count && !src.Past(); ++i) {
    const uint32_t number = src.Dword();
    const uint8_t n = src.Byte();
    ReadName(src, n, name);
    d.out.DefineFont(number, SO_FAMILY_ANY, name);
  }
}

}  // namespace

int16_t Section(Doc& d) {
  d.out.SetSectionType(SO_SECTION_TEXT);
  d.out.BeginFontTable();
  if (d.state.windows) {
    WindowsFonts(d);
  } else {
    MacintoshFonts(d);
  }
  d.out.EndFontTable();
  return 0;
}

namespace {

// The margins of the section whose properties come next; where it ends.
void NextSection(Doc& d) {
  State& s = d.state;
  s.leftMargin = kDefaultMargin;
  s.rightMargin = kDefaultMargin;
  s.pageWidth = kPageWidth;
  if (s.variant == kWin2 && d.save.section < s.sectionCount) {
    wordcommon::Source& src = s.src;
    src.Seek(s.h.sectionPos + 4u * (d.save.section + 1u));
    s.sectionEnd = src.Dword();
    // The section's entry: 16 bits not read, the position of its property
    // list (a length byte, then the list), -1 for none.
    src.Seek(s.h.sectionPos + 4u * (s.sectionEntries + 1u) + 6u * d.save.section + 2u);
    const uint32_t properties = src.Dword();
    if (properties != 0xFFFFFFFFu && properties < src.dataEnd) {
      src.Seek(properties);
      uint8_t list[255];
      const uint8_t n = src.Byte();
      for (uint8_t i = 0; i < n; ++i) list[i] = src.Byte();
      ApplySectionList(d, list, n);
    }
    ++d.save.section;
  } else {
    s.sectionEnd = s.h.mainLength;
  }
}

}  // namespace

void SendSectionMargins(Doc& d) {
  NextSection(d);
  const State& s = d.state;
  d.out.SetMargins(s.leftMargin, s.pageWidth - s.rightMargin);
}

void EnterSection(Doc& d, uint32_t cp) {
  State& s = d.state;
  NextSection(d);
  // A read that resumes where a section ends (a stop at its last
  // paragraph mark) is in the next one.
  while (s.sectionEnd <= cp && s.sectionEnd < s.h.mainLength && d.save.section < s.sectionCount) NextSection(d);
  d.out.SetMargins(s.leftMargin, s.pageWidth - s.rightMargin);
}

}  // namespace macwin12
