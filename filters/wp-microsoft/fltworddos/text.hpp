// What the parts of the read share: the read loop (read.cpp), character
// and paragraph formatting (format.cpp), tables (tables.cpp), pictures
// (pictures.cpp) and the return to a place inside a table (places.cpp,
// which also describes the flags a read resumes by).
#pragma once

#include <cstdint>

#include "worddos.hpp"

namespace worddos {

// Character attributes as the formatting in force keeps them.
inline constexpr uint32_t kHidden = sf::AttrBit(SO_ATTR_HIDDEN);

// What decoding the paragraph at a position came to.
enum class Outcome { Done, Stopped, Moved, MovedStopped };

// A run whose property offset lies past the page's last property decodes
// nothing: the paragraph keeps the properties before it.
constexpr int32_t kNoKey = -2;

// A property value of two bytes, or the one byte there is, or the fallback.
inline int32_t Value16(const Property& p, int at, int32_t fallback) {
  if (p.len >= at + 2) return static_cast<int16_t>(Word(p.b + at));
  if (p.len == at + 1) return p.b[at];
  return fallback;
}

inline uint16_t Unsigned16(const Property& p, int at) {
  if (p.len >= at + 2) return Word(p.b + at);
  if (p.len == at + 1) return p.b[at];
  return 0;
}

// A Write paragraph whose (merged) property marks it as a picture.
inline bool IsWritePicture(const State& s, const Property& p) {
  return s.variant == Variant::Write && p.len > 16 && (p.b[16] & 0x10) != 0;
}

// ---- read.cpp ----
uint32_t Position(const Doc& d, uint32_t offset);
// Keeps pos as the place a read resumes at.
void KeepPosition(Doc& d, uint32_t pos);
void LoadBlock(Doc& d);
// Moves the reading position to pos, with the runs that hold it.
void MoveTo(Doc& d, uint32_t pos);
// What tells paragraph properties apart; kNoKey when the run decodes nothing.
int32_t PropertyKey(const RunPage& rp);
// Decodes the paragraph property of the run at the position (also while a
// row is rebuilt, see places.cpp).
Outcome DecodeOneParagraph(Doc& d, uint32_t pos);

// ---- format.cpp ----
// Decodes the character run at the position and sends what changed.
void DecodeCharRun(Doc& d);
// The tab stops of a paragraph property; true when there are some.
bool SendTabs(Doc& d, const Property& p, bool inTable);
// Indents, spacing and alignment that changed (all of them at a read's start).
void SendParagraphFormat(Doc& d, const Property& p, bool hasTabs);
// The start of a read: attributes count as off, the paragraph format as
// the defaults, font and size as unknown.
void BeginFormatting(Doc& d);

// ---- pictures.cpp ----
// Hidden text that names a linked picture has been collected.
bool Recognised(const State& s);
// At a paragraph or line end: sends the picture the hidden text named.
void PictureCheck(Doc& d);
// Collects a character of hidden text.
void Collect(State& s, uint8_t c);
// A Write picture paragraph at pos: the reading position moves past it.
Outcome WritePicture(Doc& d, uint32_t pos);

// ---- tables.cpp ----
// The last row, with the table's end. True: stopped before the end.
bool SendRowClosing(Doc& d);
// A paragraph's part in its table. True: the host stopped at a row break.
bool TableStep(Doc& d, const Property& p, bool inTable, bool cellEnd);

// ---- places.cpp ----
// A read that begins inside a table an earlier read began rebuilds its row.
void RebuildRow(Doc& d, uint32_t pos);

}  // namespace worddos
