// The pieces every part of the report is written with: the output
// primitives (text, numbers, labels, headings, the title block), the
// layouts of tab stops and indents, the line tables the interpreter runs
// (report.cpp) and the bit lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "programinfo.hpp"
#include "sf/hostif.h"
#include "sf/tabs.hpp"

namespace proginfo {

// ---- output primitives ----

inline void Char(Doc& d, uint8_t c) { d.out.EmitChar(c); }

inline void Text(Doc& d, const char* text) {
  for (; *text != '\0'; ++text) Char(d, static_cast<uint8_t>(*text));
}

inline void Tab(Doc& d) { d.out.EmitSpecial(SO_SPECIAL_TAB, 0); }
inline void LineBreak(Doc& d) { d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, 0); }
// A paragraph break inside a line (the title block's): the line goes on
// whatever the host answers; only the break that ends a line can stop.
inline void InnerParagraph(Doc& d) { d.out.Break(SO_BREAK_PARAGRAPH); }

// A 16-bit value in base 10 or 16 (lower-case digits), padded with '0' to
// `digits`.
inline void Number(Doc& d, uint16_t value, unsigned base, unsigned digits) {
  char text[18];
  unsigned n = 0;
  do {
    const unsigned digit = value % base;
    text[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value = static_cast<uint16_t>(value / base);
  } while (value != 0 && n < sizeof text);
  for (unsigned pad = n; pad < digits && pad < sizeof text; ++pad) Char(d, '0');
  while (n > 0) Char(d, static_cast<uint8_t>(text[--n]));
}

inline void Hex1(Doc& d, uint16_t v) { Number(d, v, 16, 1); }
inline void Hex4(Doc& d, uint16_t v) { Number(d, v, 16, 4); }
inline void Hex8(Doc& d, uint32_t v) {
  Hex4(d, static_cast<uint16_t>(v >> 16));
  Hex4(d, static_cast<uint16_t>(v));
}
inline void Dec(Doc& d, uint16_t v) { Number(d, v, 10, 1); }
inline void Version(Doc& d, uint16_t major, uint16_t minor) {
  Dec(d, major);
  Char(d, '.');
  Number(d, minor, 10, 2);
}
// A value of up to 17 bits: the high word in hex1, then the low in hex4.
inline void Hex5(Doc& d, uint32_t v) {
  Hex1(d, static_cast<uint16_t>(v >> 16));
  Hex4(d, static_cast<uint16_t>(v));
}

inline void Heading(Doc& d, const char* text) {
  d.out.SetCharAttr(SO_ATTR_BOLD, 1);
  d.out.SetCharAttr(SO_ATTR_UNDERLINE, 1);
  Text(d, text);
  d.out.SetCharAttr(SO_ATTR_BOLD, 0);
  d.out.SetCharAttr(SO_ATTR_UNDERLINE, 0);
  LineBreak(d);
}

// The label ends at the right tab stop, the value begins at the left one;
// repetitions of a line leave the label out.
inline void Label(Doc& d, const char* label, bool first) {
  Tab(d);
  if (first) {
    d.out.SetCharAttr(SO_ATTR_ITALIC, 1);
    Text(d, label);
    d.out.SetCharAttr(SO_ATTR_ITALIC, 0);
  }
  Tab(d);
}

inline void TitleBlock(Doc& d, const char* title, const char* second = nullptr) {
  d.out.SetCharAttr(SO_ATTR_BOLD, 1);
  d.out.SetFontHeight(28);
  Text(d, title);
  if (second != nullptr) {
    InnerParagraph(d);
    Text(d, second);
  }
  InnerParagraph(d);
  InnerParagraph(d);
  d.out.SetFontHeight(24);
  d.out.SetCharAttr(SO_ATTR_ITALIC, 1);
  Text(d, "Technical File Information:");
  d.out.SetCharAttr(SO_ATTR_BOLD, 0);
  d.out.SetCharAttr(SO_ATTR_ITALIC, 0);
  InnerParagraph(d);
  InnerParagraph(d);
  d.out.SetFontHeight(20);
}

inline void ColumnHeadings(Doc& d, uint16_t attr, std::span<const char* const> headings) {
  for (size_t i = 0; i < headings.size(); ++i) {
    if (i > 0) Tab(d);
    d.out.SetCharAttr(attr, 1);
    Text(d, headings[i]);
    d.out.SetCharAttr(attr, 0);
  }
}

// ---- layouts ----

struct Stop {
  uint16_t kind;
  int16_t position;
};

struct Layout {
  std::array<Stop, 6> stops{};
  uint8_t stopCount = 0;
  bool tabs = true;               // false: only the font height
  bool indentsFirst = false;      // the indents go before the stops
  int16_t left = 0, first = 0;    // the indents (the right one is 0)
};

inline constexpr Stop R(int16_t at) { return {SO_TAB_RIGHT, at}; }
inline constexpr Stop L(int16_t at) { return {SO_TAB_LEFT, at}; }

inline constexpr Layout kLabelled{{R(2880), L(3100)}, 2, true, false, 3100, 0};
inline constexpr Layout kSegmentColumns{{R(720), R(1440), R(2520), R(3240), R(3960), L(4140)}, 6, true, false, 4140, 0};
inline constexpr Layout kModuleColumn{{L(3744)}, 1, true, false, 3744, 0};
inline constexpr Layout kPlain{{}, 0, false, false, 0, 0};
inline constexpr Layout kExportColumns{{L(920), L(1740), L(3100)}, 3, true, true, 720, 720};
inline constexpr Layout kImportColumns{{L(720), L(1440)}, 2, true, true, 720, 720};

inline void SendLayout(Doc& d, const Layout& layout) {
  d.out.SetFontHeight(20);
  if (!layout.tabs) return;
  if (layout.indentsFirst) d.out.SetParaIndents(layout.left, 0, layout.first);
  sf::TabStops<6> stops;
  for (uint8_t i = 0; i < layout.stopCount; ++i) {
    stops.Add(sf::TabEntry{layout.stops[i].kind, 0, 0, layout.stops[i].position});
  }
  stops.Send(d.out);
  if (!layout.indentsFirst) d.out.SetParaIndents(layout.left, 0, layout.first);
}

// ---- the line tables ----

// What a line does after its value: the table's repeat count and next
// link, stay on the line for another repetition, go to the line it has put
// in the SaveData, or end the part.
enum class Then : uint8_t { Table, Again, Goto, EndPart };

struct ReportLine {
  const char* label;             // nullptr: the line shows no label (or its own)
  uint16_t repeat;
  int16_t next;                  // -1: the part ends after this line
  bool (*holds)(const Doc&);     // nullptr: always shown
  Then (*value)(Doc&);
};

inline const ProgramState& S(const Doc& d) { return d.state; }
inline uint16_t DosWord(const Doc& d, size_t at) { return S(d).dos.Word(at); }
inline uint16_t NeWord(const Doc& d, size_t at) { return S(d).newHeader.Word(at); }
inline uint8_t NeByte(const Doc& d, size_t at) { return S(d).newHeader.Byte(at); }
inline uint16_t NeFlags(const Doc& d) { return NeWord(d, 12); }
inline uint8_t NeOtherFlags(const Doc& d) { return NeByte(d, 55); }
// A table of the NE header: its 16-bit offset from the new header.
inline uint32_t NeTable(const Doc& d, size_t at) { return NewHeaderOffset(S(d)) + NeWord(d, at); }
inline uint32_t NonresidentNames(const Doc& d) { return S(d).newHeader.Dword(44); }

template <size_t At>
inline Then DosHex4(Doc& d) {
  Hex4(d, DosWord(d, At));
  return Then::Table;
}
template <size_t At>
inline Then NeHex4(Doc& d) {
  Hex4(d, NeWord(d, At));
  return Then::Table;
}
inline Then Nothing(Doc&) { return Then::Table; }

inline bool HasNewHeader(const Doc& d) { return S(d).hasNewHeader != 0; }

// ---- bit lines ----

// The text of a set bit, or nullptr when the bit shows nothing.
using BitText = const char* (*)(const Doc&, unsigned bit, char (&scratch)[16]);

// One paragraph per shown bit, from repeatIndex upwards; after the last
// shown bit the line ends.
inline Then BitLine(Doc& d, uint32_t bits, unsigned count, BitText text) {
  char scratch[16];
  unsigned bit = d.save.repeatIndex;
  for (; bit < count; ++bit) {
    if ((bits >> bit & 1u) != 0 && text(d, bit, scratch) != nullptr) break;
  }
  if (bit < count) Text(d, text(d, bit, scratch));
  unsigned later = bit + 1;
  for (; later < count; ++later) {
    if ((bits >> later & 1u) != 0 && text(d, later, scratch) != nullptr) break;
  }
  // The line's last repetition is the one before `later`.
  d.save.repeatIndex = static_cast<uint16_t>(later < count ? bit : count - 1);
  return Then::Table;
}

inline const char* BitNumber(unsigned bit, const char* tail, char (&scratch)[16]) {
  unsigned n = 0;
  for (const char* p = "Bit "; *p != '\0'; ++p) scratch[n++] = *p;
  if (bit >= 10) scratch[n++] = static_cast<char>('0' + bit / 10);
  scratch[n++] = static_cast<char>('0' + bit % 10);
  for (const char* p = tail; *p != '\0' && n + 1 < sizeof scratch; ++p) scratch[n++] = *p;
  scratch[n] = '\0';
  return scratch;
}

inline const char* NeFlagText(const Doc& d, unsigned bit, char (&scratch)[16]) {
  const uint16_t flags = NeFlags(d);
  switch (bit) {
    case 0: return "SINGLEDATA";
    case 1: return "MULTIPLEDATA";
    case 2: return nullptr;
    case 3: return "PROTMODE";
    case 8: return (flags & 0x0200) != 0 ? nullptr : "NOTWINDOWCOMPAT";
    case 9: return (flags & 0x0100) != 0 ? "WINDOWAPI" : "WINDOWCOMPAT";
    case 11: return "First Segment contains Loader";
    case 13: return "Linker detected Errors";
    case 14: return "Resides above EMS Bank Line";
    case 15: return (flags & 0x0004) != 0 ? "Per-Process Initialization" : "Global Initialization";
    default: return BitNumber(bit, " is set", scratch);
  }
}

inline const char* NeOtherFlagText(const Doc&, unsigned bit, char (&scratch)[16]) {
  switch (bit) {
    case 0: return "Support for EAs and Long File Names";
    case 1: return "Runs in 3.x Protected Mode";
    case 2: return "Supports Proportional Fonts";
    case 3: return "Contains a Fast-Load Area";
    default: return BitNumber(bit, " is Set", scratch);
  }
}

// A part: its run of lines, line 0 first, and its layout.
struct PartEntry {
  std::span<const ReportLine> lines;
  const Layout* layout;
};

// The most rows a table whose length comes from a count in the file shows:
// 256, and one more for every 64 bytes of the file. A program has far fewer
// (each row takes more of the file than that); a count from a damaged
// header that runs a table over the rest of the file stops there, so the
// report stays in proportion to the file.
inline uint32_t RowLimit(const Doc& d) { return static_cast<uint32_t>(256 + d.state.fileSize / 64); }

// The PE parts (pereport.cpp), by part number (kPeHeaders to kPeSections).
PartEntry PePart(uint16_t part);

}  // namespace proginfo
