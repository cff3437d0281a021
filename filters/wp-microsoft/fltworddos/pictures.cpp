// Pictures: linked pictures that hidden text names (".g.name;width;height")
// and the pictures Write keeps in its text.
#include <algorithm>
#include <array>
#include <cstring>

#include "text.hpp"

namespace worddos {

namespace {

SoGraphicRef BlankRef() {
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.borderLeft.style = SO_BORDER_NONE;
  r.borderTop.style = SO_BORDER_NONE;
  r.borderBottom.style = SO_BORDER_NONE;
  r.borderRight.style = SO_BORDER_NONE;
  return r;
}

// A decimal number of inches as twips: digits after the point count up
// to three places.
int32_t InchesToTwips(const uint8_t* text, int length) {
  constexpr uint32_t kPowers[] = {1, 10, 100, 1000};
  uint16_t value = 0;
  int decimals = 0;
  bool point = false;
  for (int i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      // Further decimals are dropped, not rounded, which also keeps decimals a valid index into
      // kPowers.
      if (point && decimals >= 3) continue;
      value = static_cast<uint16_t>(value * 10u + (c - '0'));
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    }
  }
  // "6.25" gives value 625 with 2 decimals, so 625 * 1440 / 100 = 9000 twips.
  return static_cast<int32_t>(static_cast<uint32_t>(value) * 1440u / kPowers[decimals]);
}

// Hidden text ".g.name;width;height" names a linked picture.
void EmbedCollectedPicture(Doc& d) {
  State& s = d.state;
  const uint8_t* text = s.collect;
  const int n = s.collected;
  int semi = 3;
  while (semi < n && text[semi] != ';') ++semi;
  if (semi >= n) return;
  int second = semi + 1;
  while (second < n && text[second] != ';') ++second;
  const int32_t width = InchesToTwips(text + semi + 1, second - (semi + 1));
  int32_t height = 0;
  if (second < n) {
    int third = second + 1;
    while (third < n && text[third] != ';') ++third;
    height = InchesToTwips(text + second + 1, third - (second + 1));
  }
  SoGraphicRef r = BlankRef();
  r.flags = SO_GRAPHIC_FIRST;
  r.height = height;
  r.width = width;
  r.shownHeight = height;
  r.shownWidth = width;
  r.first.kind = SO_GRAPHLOC_FILE;
  std::memcpy(r.first.path, text + 3, static_cast<size_t>(semi - 3));
  d.out.EmbedGraphic(r);
}

// Keeps a data offset at or below fileSize, so that fileSize - data in WritePicture cannot wrap.
uint32_t ClampToFile(const State& s, uint32_t v) { return std::min(v, s.fileSize); }

}  // namespace

// Collect stores lower case, so ".G." matches as well. DecodeCharRun also asks this, to keep the
// hidden attribute on.
bool Recognised(const State& s) {
  return s.collected >= 3 && s.collect[0] == '.' && s.collect[1] == 'g' && s.collect[2] == '.';
}

void PictureCheck(Doc& d) {
  if (Recognised(d.state)) EmbedCollectedPicture(d);
  // Cleared whether or not a picture was found, so the next hidden text starts afresh.
  d.state.collected = 0;
}

void Collect(State& s, uint8_t c) {
  // Text that does not begin with a point is never collected. Once the buffer is full, further
  // characters are dropped.
  if (s.collected == 0 && c != '.') return;
  if (s.collected >= kCollectSize) return;
  s.collect[s.collected++] = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

// ---- Write pictures ----

Outcome WritePicture(Doc& d, uint32_t pos) {
  State& s = d.state;
  uint8_t h[40];
  // A header that cannot be read comes back as zeros; its kind then matches neither picture type
  // and the text is passed over.
  ReadAt(DocFile(d), pos, h, sizeof h);
  const uint16_t kind = Word(h);
  const uint16_t objectType = Word(h + 6);
  const uint16_t width = Word(h + 10);
  const uint16_t height = Word(h + 12);
  const uint32_t a = Dword(h + 16);
  const uint16_t headerLength = Word(h + 30);
  const uint32_t b = Dword(h + 32);
  const uint16_t hScale = Word(h + 36);
  const uint16_t vScale = Word(h + 38);

  // Past the picture first, so that a host stopping at its break goes on
  // after it.
  const uint32_t end = std::min(RunEnd(s.paraRuns), s.textEnd);
  // Moves at least one byte on even when the run ends at or before pos, so the reader cannot meet
  // the same picture again.
  MoveTo(d, std::max(end, pos + 1));
  s.para.lastOffset = kNotDecoded;
  if (kind != 0x88 && kind != 0xE4) return Outcome::Moved;

  // A picture with no width or height is not sent, but its paragraph break still is.
  if (width != 0 && height != 0) {
    SoGraphicRef r = BlankRef();
    r.height = height;
    r.width = width;
    // Scales are in thousandths: height 1440 with vScale 500 is shown as 720. The product is
    // unsigned because two 16-bit values can exceed a signed 32-bit integer.
    r.shownHeight = static_cast<int32_t>(static_cast<uint32_t>(height) * vScale / 1000u);
    r.shownWidth = static_cast<int32_t>(static_cast<uint32_t>(width) * hScale / 1000u);
    const uint32_t data = ClampToFile(s, pos + headerLength);
    // The kind decides which location is filled: 0x88 uses the first with length b, 0xE4 the
    // second with length a. Either length is cut at the end of the file.
    if (kind == 0x88) {
      r.flags = SO_GRAPHIC_FIRST;
      r.fileId = 5000;
      r.first.kind = SO_GRAPHLOC_DOCUMENT;
      r.first.offset = static_cast<int32_t>(data);
      r.first.length = static_cast<int32_t>(std::min(b, s.fileSize - data));
    } else {
      r.objectKind = objectType == 1 ? 1 : 0;
      r.flags = SO_GRAPHIC_SECOND;
      r.second.kind = SO_GRAPHLOC_DOCUMENT;
      r.second.offset = static_cast<int32_t>(data);
      r.second.length = static_cast<int32_t>(std::min(a, s.fileSize - data));
    }
    d.out.EmbedGraphic(r);
  }
  return d.out.Break(SO_BREAK_PARAGRAPH, 0) ? Outcome::MovedStopped : Outcome::Moved;
}

}  // namespace worddos
