// The style sheet: a header whose first value is the style count N, then
// N definitions, each a 16-bit length L (0: the style is not defined) and
// L bytes: word 1 (bits 0-11 the built-in identifier), word 2 (bits 0-3
// the kind, 1 paragraph style, 2 character style; bits 4-15 the based-on
// style), two words not read, the name (a length byte t, t characters, a
// zero byte and one more when t is odd), then for a paragraph style its
// paragraph part (a 16-bit length, the style number and a modifier list,
// padded to an even length), and the character part (a 16-bit length and a
// modifier list).
//
// The sheet's first megabyte is held in memory; a definition beyond it is
// read from the document when it is resolved. Each paragraph style is
// resolved once per document, the bottom of its based-on chain first; a
// style met again while its chain is resolved counts as based on nothing,
// and so does a based-on number of N or more. A style below N without a
// definition has the defaults. Character styles start from the formatting
// in force and are built again whenever named.
#include <algorithm>
#include <new>

#include "sf/readers.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

constexpr uint8_t kParagraphStyle = 1;
constexpr uint8_t kCharacterStyle = 2;
constexpr uint16_t kDefaultParagraphFont = 65;  // a character style based on it keeps the formatting in force

// A value of the sheet at offset at (0 past its end).
uint8_t SheetByte(State& s, uint32_t at) {
  const StyleSheet& sheet = s.styles;
  if (at >= sheet.length) return 0;
  if (at < sheet.held) return sheet.bytes[at];
  s.src.Seek(sheet.pos + at);
  return s.src.Byte();
}

uint16_t SheetWord(State& s, uint32_t at) {
  return static_cast<uint16_t>(SheetByte(s, at) | (SheetByte(s, at + 1) << 8));
}

// Where a definition's parts lie, inside its L bytes.
struct Parts {
  uint32_t paraAt = 0, paraLength = 0;  // the list after the style number
  uint32_t charAt = 0, charLength = 0;
};

Parts FindParts(State& s, const StyleInfo& info) {
  Parts p;
  const uint32_t end = info.def + info.length;
  const uint8_t t = SheetByte(s, info.def + 8);
  uint32_t at = info.def + 8 + 1 + t + 1 + (t & 1u);
  auto part = [&](uint32_t& from, uint32_t& length) {
    if (at + 2 > end) {
      at = end;
      return;
    }
    const uint32_t n = SheetWord(s, at);
    from = at + 2;
    length = std::min(n, end - from);
    at = from + length + (length & 1u);
  };
  if (info.Kind() == kParagraphStyle) {
    part(p.paraAt, p.paraLength);
    // The paragraph part begins with the style's number.
    if (p.paraLength >= 2) {
      p.paraAt += 2;
      p.paraLength -= 2;
    } else {
      p.paraLength = 0;
    }
  }
  part(p.charAt, p.charLength);
  return p;
}

void Free(StyleSheet& sheet) {
  for (int i = 0; i < 3; ++i) {
    if (sheet.exists[i] != 0) {
      GlobalUnlock(sheet.handles[i]);
      GlobalFree(sheet.handles[i]);
    }
  }
  sheet = StyleSheet{};
}

// Builds style k over its based-on style's records (or the defaults).
void Build(Doc& d, uint16_t k) {
  State& s = d.state;
  StyleSheet& sheet = s.styles;
  const StyleInfo& info = sheet.info[k];
  const uint16_t b = info.BasedOn();
  const ResolvedStyle* base = nullptr;
  if (info.def != 0 && b < sheet.count && sheet.info[b].state == 2) base = &sheet.resolved[b];
  auto* r = new (&sheet.resolved[k]) ResolvedStyle{};
  if (base != nullptr) {
    r->chr = base->chr;
    r->para = base->para;
    // A character style over the default paragraph font starts from the
    // defaults here (there is no formatting in force to keep).
    if (info.Kind() == kCharacterStyle && sheet.info[b].Identifier() == kDefaultParagraphFont) r->chr = CharState{};
  }
  if (info.def != 0) {
    const Parts parts = FindParts(s, info);
    const CharState toggles = r->chr;
    if (parts.paraLength > 0) ApplyStylePart(d, parts.paraAt, parts.paraLength, r->chr, r->para, toggles);
    if (parts.charLength > 0) ApplyStylePart(d, parts.charAt, parts.charLength, r->chr, r->para, toggles);
  }
  r->para.style = k;
  r->chr.style = k;
}

}  // namespace

int16_t ReadStyleSheet(Doc& d) {
  State& s = d.state;
  wordcommon::Source& src = s.src;
  StyleSheet& sheet = s.styles;
  sheet = StyleSheet{};
  if (s.h.styleLen == 0 || s.h.stylePos >= src.dataEnd) return 0;
  sheet.pos = s.h.stylePos;
  sheet.length = std::min(s.h.styleLen, src.dataEnd - s.h.stylePos);
  sheet.held = std::min(sheet.length, kSheetInMemory);
  src.Seek(sheet.pos);
  const uint32_t headerLength = src.Word();
  uint32_t count = src.Word();
  // No more styles than the sheet has room for lengths.
  const uint32_t first = 2 + headerLength;
  count = std::min<uint32_t>(count, first < sheet.length ? (sheet.length - first) / 2 : 0);
  // A block holds at most SF_GLOBAL_MAXBYTES: styles past what the
  // resolved records' block can hold are not in the sheet.
  count = std::min<uint32_t>(count, SF_GLOBAL_MAXBYTES / static_cast<uint32_t>(sizeof(ResolvedStyle)));
  if (count == 0) return 0;

  void* blocks[3] = {};
  const uint32_t sizes[3] = {sheet.held, count * static_cast<uint32_t>(sizeof(StyleInfo)),
                             count * static_cast<uint32_t>(sizeof(ResolvedStyle))};
  for (int i = 0; i < 3; ++i) {
    if (sf::AllocLockedBlock(sizes[i], &sheet.handles[i], &blocks[i], &sheet.exists[i]) != 0) {
      Free(sheet);
      return SF_OPEN_NOMEMORY;
    }
  }
  sheet.bytes = static_cast<uint8_t*>(blocks[0]);
  sheet.info = static_cast<StyleInfo*>(blocks[1]);
  sheet.resolved = static_cast<ResolvedStyle*>(blocks[2]);
  // The held bytes, in blocks the raw reader takes.
  for (uint32_t at = 0; at < sheet.held;) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(sheet.held - at, 0x8000));
    const uint16_t got = src.ReadRaw(sheet.pos + at, sheet.bytes + at, n);
    at += got;
    if (got < n) {
      sheet.held = at;
      break;
    }
  }
  for (uint32_t i = 0; i < count; ++i) new (&sheet.info[i]) StyleInfo{};
  sheet.count = static_cast<uint16_t>(count);
  uint32_t at = first;
  for (uint32_t i = 0; i < count && at + 2 <= sheet.length; ++i) {
    const uint16_t length = SheetWord(s, at);
    at += 2;
    if (length == 0) continue;
    StyleInfo& info = sheet.info[i];
    info.def = at;
    info.length = static_cast<uint16_t>(std::min<uint32_t>(length, sheet.length - at));
    info.word1 = SheetWord(s, at);
    info.word2 = SheetWord(s, at + 2);
    at += length;
  }
  return 0;
}

void FreeStyleSheet(Doc& d) { Free(d.state.styles); }

void ApplyStylePart(Doc& d, uint32_t at, uint32_t n, CharState& c, ParaState& p, const CharState& style) {
  State& s = d.state;
  const StyleSheet& sheet = s.styles;
  Target t{c, p, &style};
  t.building = true;
  if (at + n <= sheet.held) {
    ApplyList(d, sheet.bytes + at, n, t);
  } else {
    s.src.Seek(sheet.pos + at);
    ApplyStreamList(d, n, t);
  }
}

const ResolvedStyle* ResolveStyle(Doc& d, uint16_t k) {
  State& s = d.state;
  StyleSheet& sheet = s.styles;
  if (k >= sheet.count) return nullptr;
  if (sheet.info[k].state == 2) return &sheet.resolved[k];
  if (sheet.info[k].state == 1) return nullptr;
  const uint32_t pos = s.src.Tell();
  // Up the chain to a style resolved, undefined, based on none or met
  // again, each style noting the one based on it; then built from there
  // down to k.
  uint16_t i = k;
  for (;;) {
    StyleInfo& info = sheet.info[i];
    info.state = 1;
    const uint16_t b = info.BasedOn();
    if (info.def == 0 || b >= sheet.count || sheet.info[b].state != 0) break;
    sheet.info[b].down = i;
    i = b;
  }
  for (;;) {
    Build(d, i);
    sheet.info[i].state = 2;
    if (i == k) break;
    i = sheet.info[i].down;
  }
  s.src.Seek(pos);
  return &sheet.resolved[k];
}

bool BuildCharacterStyle(Doc& d, uint16_t k, CharState& c) {
  State& s = d.state;
  StyleSheet& sheet = s.styles;
  if (k >= sheet.count) return false;
  const StyleInfo& info = sheet.info[k];
  if (info.Kind() != kCharacterStyle || info.def == 0) {
    // A paragraph style named as a character style gives its characters;
    // an undefined one the defaults.
    const ResolvedStyle* r = ResolveStyle(d, k);
    c = r != nullptr ? r->chr : CharState{};
    c.style = k;
    return true;
  }
  const uint32_t pos = s.src.Tell();
  // The chain of character styles it is based on, up to one based on the
  // default paragraph font (the formatting in force stays), on a
  // paragraph style (its characters), or on none.
  uint16_t chain[64];
  int n = 0;
  uint16_t i = k;
  CharState start = c;
  for (;;) {
    chain[n++] = i;
    const uint16_t b = sheet.info[i].BasedOn();
    if (b >= sheet.count) break;
    const StyleInfo& base = sheet.info[b];
    if (base.Identifier() == kDefaultParagraphFont) break;
    if (base.Kind() != kCharacterStyle || base.def == 0) {
      const ResolvedStyle* r = ResolveStyle(d, b);
      if (r != nullptr) start = r->chr;
      break;
    }
    if (std::find(chain, chain + n, b) != chain + n || n == static_cast<int>(std::size(chain))) break;
    i = b;
  }
  c = start;
  while (n > 0) {
    const StyleInfo& part = sheet.info[chain[--n]];
    const Parts parts = FindParts(s, part);
    ParaState unused;
    const CharState toggles = c;
    if (parts.charLength > 0) ApplyStylePart(d, parts.charAt, parts.charLength, c, unused, toggles);
  }
  c.style = k;
  s.src.Seek(pos);
  return true;
}

}  // namespace winword6
