// Styles, page layouts and tab rulers: reading a style's definition from
// the head, sending a style where it differs from what is in force, the
// page values and the rulers.
//
// The style mark (SaveData) is the slot whose formatting was sent last by
// a default-style paragraph: a following paragraph of the same style sends
// nothing again. Whatever changes the formatting in force by other means
// (a code, an explicit style, attributes switched off at a paragraph end)
// clears the mark, so that the next default-style paragraph sends what
// then differs.
#include <algorithm>
#include <cstring>

#include "amipro.hpp"

namespace ami {

namespace {

// Longer lines are cut to 19 characters, which is still more than the longest tag, so a cut line
// cannot pass for one.
constexpr int kLineSize = 20;

struct AttrFlag {
  uint16_t flag;  // bit of the "[fnt]" flags
  uint16_t attr;  // SO_ATTR_*
};

// ReadFont turns the file's flag bits into the attribute bits of CharState through this table;
// flag bits without an entry are dropped.
constexpr AttrFlag kFontFlags[] = {
    {0x1, SO_ATTR_BOLD},        {0x2, SO_ATTR_ITALIC},          {0x4, SO_ATTR_UNDERLINE},
    {0x8, SO_ATTR_WORDUNDERLINE}, {0x10, SO_ATTR_CAPS},          {0x20, SO_ATTR_SMALLCAPS},
    {0x40, SO_ATTR_DOUBLEUNDERLINE}, {0x80, SO_ATTR_STRIKEOUT}, {0x100, SO_ATTR_SUPERSCRIPT},
    {0x200, SO_ATTR_SUBSCRIPT}};

// The order a style's attributes are sent in, and the order they are
// switched off in.
constexpr uint16_t kSendOrder[] = {SO_ATTR_BOLD,      SO_ATTR_ITALIC,    SO_ATTR_UNDERLINE,
                                   SO_ATTR_WORDUNDERLINE, SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_STRIKEOUT,
                                   SO_ATTR_CAPS,      SO_ATTR_SMALLCAPS, SO_ATTR_SUBSCRIPT,
                                   SO_ATTR_SUPERSCRIPT};
// Needs the same attributes as kSendOrder: AllAttributesOff clears the whole attribute set
// afterwards, so one left out here would stay on in the output while the state says it is off.
constexpr uint16_t kOffOrder[] = {SO_ATTR_CAPS,      SO_ATTR_BOLD,       SO_ATTR_UNDERLINE,
                                  SO_ATTR_WORDUNDERLINE, SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_STRIKEOUT,
                                  SO_ATTR_ITALIC,    SO_ATTR_SMALLCAPS,  SO_ATTR_SUBSCRIPT,
                                  SO_ATTR_SUPERSCRIPT};

bool InTable(const Doc& d) { return d.save.tableReturn != 0; }

// Reads the face line, the size, a number that is not used, and the flags, in that order. Control
// characters such as the carriage return are dropped from the face, but spaces stay because the
// name goes to the host as it is.
void ReadFont(Stream* s, Style& slot) {
  size_t kept = 0;
  for (int c = GetByte(s); c >= 0 && c != '\n'; c = GetByte(s)) {
    if (c >= 32 && kept + 1 < sizeof slot.ch.face) slot.ch.face[kept++] = static_cast<char>(c);
  }
  slot.ch.face[kept] = '\0';
  // A tenth of the file's number is the unit of CharState: 240 gives 24, the size ResetForOpen
  // starts with.
  slot.ch.size = static_cast<uint16_t>(ReadNumber(s) / 10);
  ReadLongNumber(s);
  const auto flags = static_cast<uint16_t>(ReadNumber(s));
  slot.ch.family = (flags & 0x4000) != 0 ? 18 : 17;
  slot.ch.attrs = 0;
  for (const AttrFlag& f : kFontFlags) {
    if ((flags & f.flag) != 0) slot.ch.attrs |= Attr(f.attr);
  }
}

// Bits 2, 4 and 8 count only when one stands alone: 6, for example, falls to the default and gives
// left. Bit 1 is masked out.
void ReadAlignment(Stream* s, Style& slot) {
  const int16_t a = ReadNumber(s);
  switch (a & 0x0E) {
    case 2: slot.align = SO_ALIGN_RIGHT; break;
    case 4: slot.align = SO_ALIGN_CENTER; break;
    case 8: slot.align = SO_ALIGN_JUSTIFY; break;
    default: slot.align = SO_ALIGN_LEFT; break;
  }
  ReadNumber(s);
  const int32_t b = ReadNumber(s);
  const int32_t c = ReadNumber(s);
  const int32_t e = ReadNumber(s);
  // Both indents start from the same base b. With b = 720, c = -360 and e = 0 the first line
  // starts at 360 and the others at 720.
  slot.firstIndent = b + c;
  slot.leftIndent = b + e;
  // Holds only for a style without "[nfmt]", since ReadNumberFormat sets the right indent again on
  // each of its paths.
  slot.rightIndent = (a & 0x10) != 0 ? b : 0;
}

void ReadSpacing(Stream* s, Style& slot) {
  const int16_t flags = ReadNumber(s);
  const int16_t height = ReadNumber(s);
  ReadNumber(s);
  slot.spaceBefore = ReadNumber(s);
  slot.spaceAfter = ReadNumber(s);
  // The lowest flag wins, so flags of 3 give the "at least" rule. Multiples of a line count in
  // units of 240: 360 is one and a half lines, 480 is two. The height read from the file is used
  // only when none of the three flags is set.
  if ((flags & 0x1) != 0) {
    slot.lineRule = SO_SPACING_ATLEAST;
    slot.lineHeight = 240;
  } else if ((flags & 0x2) != 0) {
    slot.lineRule = SO_SPACING_LINES;
    slot.lineHeight = 360;
  } else if ((flags & 0x4) != 0) {
    slot.lineRule = SO_SPACING_LINES;
    slot.lineHeight = 480;
  } else {
    slot.lineRule = SO_SPACING_EXACT;
    slot.lineHeight = height;
  }
}

// "[nfmt]" and the tab list that may follow it.
void ReadNumberFormat(Stream* s, Style& slot) {
  slot.numberFlags = static_cast<uint16_t>(ReadNumber(s));
  slot.numberKind = static_cast<uint8_t>(ReadNumber(s));
  ReadNumber(s);
  for (int i = 0; i < 3; ++i) {
    slot.numberChars[i] = ReadCodedChar(s);
    // The end of the third line is left to the scan below, which has to see whether a line feed or
    // the next '[' comes first.
    if (i < 2) SkipLine(s);
  }
  int c = GetByte(s);
  while (c >= 0 && c != '\n' && c != '[') c = GetByte(s);
  if (c != '\n') {
    StepBack(s);
    slot.tabPos = 0;
    slot.rightIndent = 0;
    return;
  }
  // Only the place of the tab list is kept, not its stops; SendStyleTabs reads them again from
  // here. A tabPos of 0 stands for a style without a list.
  slot.tabPos = static_cast<int32_t>(Tell(s));
  bool ended = false;
  const int16_t n = ReadNumber(s, &ended);
  if (ended) {
    // The next section follows: the style has neither a tab list nor a
    // right indent there.
    slot.tabPos = 0;
    slot.rightIndent = 0;
    return;
  }
  if (n <= 0) slot.tabPos = 0;
  // The pairs are read only to get past them, because the right indent comes after the last one.
  for (int i = 0; i < n && !ended; ++i) {
    ReadNumber(s, &ended);
    if (!ended) ReadNumber(s, &ended);
  }
  slot.rightIndent = ReadNumber(s);
}

// The low three bits of kind give the type and the top two the leader. A kind of 0x4003 is a right
// tab (3) with the '-' leader (1). Unknown types become left tabs.
SoTabStop ToStop(const RulerEntry& e) {
  constexpr uint16_t kLeaders[] = {' ', '-', '.', '_'};
  SoTabStop stop{};
  switch (e.kind & 0x7) {
    case 2: stop.type = SO_TAB_CENTER; break;
    case 3: stop.type = SO_TAB_RIGHT; break;
    case 4: stop.type = SO_TAB_DECIMAL; break;
    default: stop.type = SO_TAB_LEFT; break;
  }
  stop.alignChar = stop.type == SO_TAB_DECIMAL ? uint16_t{'.'} : uint16_t{0};
  stop.leaderChar = kLeaders[(e.kind >> 14) & 0x3];
  stop.position = e.position;
  return stop;
}

// A style's tab list at pos; the stream's position is kept.
void SendStyleTabs(Doc& d, uint32_t pos) {
  Stream* s = d.fs();
  const uint32_t back = Tell(s);
  SeekTo(s, pos);
  bool ended = false;
  const int16_t n = ReadNumber(s, &ended);
  // Without stops nothing is sent at all, so the tabs in force stay; SendRuler, in contrast, sends
  // an empty list.
  if (n > 0 && !ended) {
    d.out.BeginTabStops();
    for (int i = 0; i < n && !ended; ++i) {
      const auto kind = static_cast<uint16_t>(ReadNumber(s, &ended));
      // A pair cut off by the next section is dropped whole, so no stop goes out with half its
      // values.
      if (ended) break;
      const int16_t position = ReadNumber(s, &ended);
      if (ended) break;
      if (position != 0) d.out.DefineTabStop(ToStop({kind, position}));
    }
    d.out.EndTabStops();
  }
  SeekTo(s, back);
}

// The stop count and up to 30 pairs; the pairs beyond are not read.
void ReadStops(Stream* s, int16_t count, Ruler* into, bool& ended) {
  // A negative count gives 0 stops and one above kRulerStops is cut, so the index below stays
  // inside the stops array.
  const int stored = std::clamp<int>(count, 0, kRulerStops);
  if (into != nullptr) {
    *into = Ruler{};
    into->count = static_cast<uint8_t>(stored);
  }
  for (int i = 0; i < stored && !ended; ++i) {
    const auto kind = static_cast<uint16_t>(ReadNumber(s, &ended));
    const int32_t position = ReadNumber(s, &ended);
    if (into != nullptr) into->stops[i] = {kind, position};
  }
}

// Works from the stream alone and does not touch the Doc, so that ReadAt can reuse the result for
// the same position. Only the first ruler sets the edges and stops; the others are read and
// dropped.
PageLayout ParsePageLayout(Stream* s) {
  PageLayout layout;
  bool ended = false;
  for (int i = 0; i < 14 && !ended; ++i) ReadNumber(s, &ended);
  const int rulers = std::min<int>(ReadNumber(s, &ended), kMaxRulers);
  for (int r = 0; r < rulers && !ended; ++r) {
    const int16_t left = ReadNumber(s, &ended);
    const int16_t right = ReadNumber(s, &ended);
    const int16_t count = ReadNumber(s, &ended);
    if (r == 0) {
      layout.leftEdge = left;
      layout.rightEdge = right;
      layout.hasRuler = true;
      ReadStops(s, count, &layout.ruler, ended);
    } else {
      ReadStops(s, count, nullptr, ended);
    }
  }
  return layout;
}

// The edges are taken in each case, the ruler only when nothing stronger is in force: an inline
// ruler stays, and the default ruler gives way only when replacesDefault is set.
void ApplyPageLayout(Doc& d, const PageLayout& layout, bool replacesDefault) {
  d.state.leftEdge = layout.leftEdge;
  d.state.rightEdge = layout.rightEdge;
  const bool inlineRuler = (d.save.flags & kInlineRuler) != 0;
  const bool defaultRuler = (d.save.flags & kDefaultRuler) != 0;
  if (layout.hasRuler && !inlineRuler && (replacesDefault || !defaultRuler)) {
    d.state.ruler = layout.ruler;
    d.save.flags = static_cast<uint16_t>(d.save.flags & ~kDefaultRuler);
  }
  // This changes the record only; nothing is sent here. SendPageValues sends the matching zero
  // indents.
  d.save.firstIndent = d.save.rightIndent = d.save.leftIndent = 0;
}

// A code without a first ruler gives a ruler without stops.
Ruler ParseInlineRuler(Stream* s) {
  Ruler ruler;
  bool ended = false;
  const int rulers = std::min<int>(ReadNumber(s, &ended), kMaxRulers);
  for (int r = 0; r < rulers && !ended; ++r) {
    // Each ruler starts with its stop count, without the two edges that a page layout gives before
    // it.
    const int16_t count = ReadNumber(s, &ended);
    ReadStops(s, count, r == 0 ? &ruler : nullptr, ended);
  }
  return ruler;
}

void UseInlineRuler(Doc& d, const Ruler& ruler, bool send) {
  d.state.ruler = ruler;
  // The two flags exclude each other. With kInlineRuler set, page layouts applied later leave this
  // ruler alone until SendDefaultRuler clears the flag.
  d.save.flags = static_cast<uint16_t>((d.save.flags | kInlineRuler) & ~kDefaultRuler);
  if (send) SendRuler(d);
}

}  // namespace

// Must run before the first pass, where ReadStyleAtOpen takes kEmptySlot to mean that the style
// has not been read yet.
void ResetStyles(State& st) {
  for (Style& slot : st.styles) slot = Style{};
  st.slotsUsed = 0;
  st.bodyText = kEmptySlot;
  st.tableText = kEmptySlot;
}

// The definition goes to the slot numbered slotsUsed, so a caller that needs the index must take
// it before the call, which raises the count. "[nfmt]" is taken as the last section and ends the
// reading.
void ReadStyleDefinition(Doc& d, const char* name) {
  Stream* s = d.fs();
  State& st = d.state;
  Style scratch;
  // With no slot free the definition is still read, to move the stream past it, but into a scratch
  // style that is then dropped.
  Style& slot = st.slotsUsed < kStyleSlots ? st.styles[st.slotsUsed] : scratch;
  slot = Style{};
  char line[kLineSize];
  for (bool done = false; !done && ReadLine(s, line, sizeof line);) {
    switch (FindTag(line)) {
      case kTagFnt: ReadFont(s, slot); break;
      case kTagAlgn: ReadAlignment(s, slot); break;
      case kTagSpc: ReadSpacing(s, slot); break;
      case kTagNfmt:
        ReadNumberFormat(s, slot);
        done = true;
        break;
      default: break;
    }
  }
  CopyName(slot.name, sizeof slot.name, name);
  if (st.slotsUsed < kStyleSlots) ++st.slotsUsed;
}

// Sends only what differs from d.state.ch and then makes the style's values the current ones, so
// d.state.ch must match what the host was last told.
void SendCharFormat(Doc& d, uint8_t index) {
  const CharState& want = d.state.styles[index].ch;
  CharState& now = d.state.ch;
  for (uint16_t attr : kSendOrder) {
    const bool on = (want.attrs & Attr(attr)) != 0;
    if (on != ((now.attrs & Attr(attr)) != 0)) d.out.SetCharAttr(attr, on ? 1 : 0);
  }
  if (want.size != now.size) d.out.SetFontHeight(want.size);
  // A style without a face sends no font change. The family goes out only together with a new
  // face; a different family alone sends nothing.
  if (want.face[0] != '\0' && std::strcmp(want.face, now.face) != 0) {
    d.out.SelectFontByName(static_cast<uint16_t>(want.family | 0x1000), want.face);
  }
  now = want;
  d.save.fontSize = now.size;
}

void AllAttributesOff(Doc& d) {
  CharState& now = d.state.ch;
  // With nothing to switch off the style mark stays, and the next paragraph of the same default
  // style still sends nothing.
  if (now.attrs == 0) return;
  for (uint16_t attr : kOffOrder) {
    if ((now.attrs & Attr(attr)) != 0) d.out.SetCharAttr(attr, 0);
  }
  now.attrs = 0;
  d.save.styleMark = kNoStyle;
}

void SendSpacing(Doc& d) {
  d.out.SetParaSpacing(d.save.lineRule, d.save.lineHeight, d.save.spaceBefore, d.save.spaceAfter);
}

void SendRuler(Doc& d) {
  const Ruler& r = d.state.ruler;
  d.out.BeginTabStops();
  for (int i = 0; i < std::min<int>(r.count, kRulerStops); ++i) {
    if (r.stops[i].position != 0) d.out.DefineTabStop(ToStop(r.stops[i]));
  }
  d.out.EndTabStops();
}

// Brings the output to the table or body style, comparing value by value with the SaveData, and
// only when the style mark names another slot. Pending tabs are handled apart from the mark.
void ApplyDefaultStyle(Doc& d) {
  State& st = d.state;
  Save& sv = d.save;
  st.current = InTable(d) ? st.tableText : st.bodyText;
  const Style& style = st.styles[st.current];
  if (st.current != sv.styleMark) {
    SendCharFormat(d, st.current);
    // The host takes the three indents in one call, so a difference in one of them sends all
    // three.
    if (style.leftIndent != sv.leftIndent || style.rightIndent != sv.rightIndent ||
        style.firstIndent != sv.firstIndent) {
      d.out.SetParaIndents(style.leftIndent, style.rightIndent, style.firstIndent);
      sv.leftIndent = style.leftIndent;
      sv.rightIndent = style.rightIndent;
      sv.firstIndent = style.firstIndent;
    }
    if (style.align != sv.align) {
      d.out.SetParaAlign(style.align);
      sv.align = style.align;
    }
    if (style.lineRule != sv.lineRule || style.lineHeight != sv.lineHeight ||
        style.spaceBefore != sv.spaceBefore || style.spaceAfter != sv.spaceAfter) {
      sv.lineRule = style.lineRule;
      sv.lineHeight = style.lineHeight;
      sv.spaceBefore = style.spaceBefore;
      sv.spaceAfter = style.spaceAfter;
      // SendSpacing reads its values from the SaveData, so they have to be stored first.
      SendSpacing(d);
    }
    sv.styleMark = st.current;
  }
  // An explicit style that sent its own tabs leaves this set; the default style then puts back its
  // own list, or the ruler when it has none.
  if (sv.tabsPending != 0) {
    if (style.tabPos > 0) {
      SendStyleTabs(d, static_cast<uint32_t>(style.tabPos));
    } else {
      SendRuler(d);
    }
    sv.tabsPending = 0;
  }
}

namespace {

// Makes the slot current and sends its character formatting and tabs.
void UseExplicitStyle(Doc& d, uint8_t index) {
  // Indents, alignment and spacing are not sent for an explicit style, only its characters and
  // tabs. The mark is cleared because the formatting in force is no longer that of the default
  // style.
  d.state.current = index;
  SendCharFormat(d, index);
  d.save.styleMark = kNoStyle;
  const Style& style = d.state.styles[index];
  if (style.tabPos > 0) {
    SendStyleTabs(d, static_cast<uint32_t>(style.tabPos));
    d.save.tabsPending = 1;
  }
}

// Empty entries are unused ones, so an empty name is never reported as absent.
bool KnownAbsent(const State& st, const char* name) {
  for (const auto& absent : st.absent) {
    if (absent[0] != '\0' && SameName(absent, name)) return true;
  }
  return false;
}

// The names form a ring: once it is full, the oldest is overwritten and would be searched for
// again.
void NoteAbsent(State& st, const char* name) {
  CopyName(st.absent[st.absentNext], sizeof st.absent[0], name);
  st.absentNext = (st.absentNext + 1) % State::kAbsentNames;
}

// Looks for the definition of `name` in the head and loads it; the stream's
// position is kept. False when the head does not define it.
bool LoadStyle(Doc& d, const char* name) {
  Stream* s = d.fs();
  State& st = d.state;
  const uint32_t back = Tell(s);
  SeekTo(s, 0);
  bool found = false;
  char line[kLineSize];
  while (!found && ReadLine(s, line, sizeof line)) {
    const int tag = FindTag(line);
    if (tag == kTagEdoc) break;
    if (tag == kTagTag) {
      char candidate[40];
      ReadNameLine(s, candidate, sizeof candidate);
      if (SameName(candidate, name)) {
        // All slots in use: those from the third on are taken again.
        if (st.slotsUsed >= kStyleSlots) st.slotsUsed = 2;
        // Taken before ReadStyleDefinition raises slotsUsed. After the reset to 2 the styles in
        // the later slots are forgotten, since SwitchStyle looks only below slotsUsed, while the
        // first two, where the open puts "BodyText" and "TableText", are kept.
        const auto index = static_cast<uint8_t>(st.slotsUsed);
        ReadStyleDefinition(d, name);
        UseExplicitStyle(d, index);
        found = true;
        break;
      }
    }
    SkipToTag(s);
  }
  SeekTo(s, back);
  return found;
}

}  // namespace

// Reads a name up to '@' and looks first in the loaded slots, then among the names known to be
// absent, and only then through the head. A name found nowhere leaves the formatting as it is.
void SwitchStyle(Doc& d) {
  Stream* s = d.fs();
  State& st = d.state;
  char name[40];
  size_t kept = 0;
  for (int c = GetByte(s); c >= 0 && c != '@'; c = GetByte(s)) {
    // Drops spaces as ReadNameLine does, so "Sub Head@" finds the style stored as "SubHead". The
    // two filters have to change together.
    const bool keep = (c >= 0x21 && c <= 0x3F) || (c >= 0x41 && c <= 0x7E);
    if (keep && kept + 1 < sizeof name) name[kept++] = static_cast<char>(c);
  }
  name[kept] = '\0';
  for (int i = 0; i < st.slotsUsed; ++i) {
    if (SameName(st.styles[i].name, name)) {
      UseExplicitStyle(d, static_cast<uint8_t>(i));
      return;
    }
  }
  if (KnownAbsent(st, name)) return;
  if (!LoadStyle(d, name)) NoteAbsent(st, name);
}

namespace {

// Parses the section at the stream's position and keeps what it gives.
template <class T, class Parse>
const T& ReadHere(Stream* s, HeadCache<T>& cache, Parse parse) {
  // Taken before the parse moves the stream, since the cache is keyed by where the section starts.
  const uint32_t pos = Tell(s);
  cache.value = parse(s);
  cache.pos = pos;
  return cache.value;
}

// What the section at pos gives, parsed only when another position was
// read last; the stream's position is kept.
template <class T, class Parse>
const T& ReadAt(Stream* s, HeadCache<T>& cache, uint32_t pos, Parse parse) {
  // Position 0 never counts as a hit and is parsed each time.
  if (pos == 0 || pos != cache.pos) {
    const uint32_t back = Tell(s);
    SeekTo(s, pos);
    ReadHere(s, cache, parse);
    SeekTo(s, back);
  }
  return cache.value;
}

}  // namespace

// Leaves the stream where the parse stopped, for callers that read on from there; LoadPageLayoutAt
// puts it back.
void ReadPageLayout(Doc& d, bool replacesDefault) {
  ApplyPageLayout(d, ReadHere(d.fs(), d.state.layoutCache, ParsePageLayout), replacesDefault);
}

void LoadPageLayoutAt(Doc& d, uint32_t pos, bool replacesDefault) {
  ApplyPageLayout(d, ReadAt(d.fs(), d.state.layoutCache, pos, ParsePageLayout), replacesDefault);
}

// Remembers the last name asked for together with its result, so repeated requests for one layout
// search the head once.
bool FindPageLayout(Doc& d, const char* name) {
  State& st = d.state;
  if (st.firstLayoutPos == 0) return false;
  if (!st.lastLayoutKnown || !SameName(st.lastLayoutName, name)) {
    Stream* s = d.fs();
    const uint32_t back = Tell(s);
    SeekTo(s, st.firstLayoutPos);
    uint32_t found = 0;
    char line[kLineSize];
    while (found == 0 && ReadLine(s, line, sizeof line)) {
      const int tag = FindTag(line);
      if (tag == kTagEdoc) break;
      if (tag != kTagLay) continue;
      char candidate[15];
      size_t kept = 0;
      for (int c = GetByte(s); c >= 0; c = GetByte(s)) {
        if (c == '\r') {
          GetByte(s);
          break;
        }
        // Spaces and tabs are dropped and 14 characters kept, so the name passed in must have the
        // same form to match.
        if (c != '\t' && c != ' ' && kept + 1 < sizeof candidate) candidate[kept++] = static_cast<char>(c);
      }
      candidate[kept] = '\0';
      if (!SameName(candidate, name)) continue;
      while (ReadLine(s, line, sizeof line)) {
        const int inner = FindTag(line);
        if (inner == kTagRght || inner == kTagLft) {
          // The place after the "[rght]" or "[lft]" line is where ParsePageLayout expects to
          // start. A layout that reaches "[elay]" first has none and counts as not found.
          found = Tell(s);
          break;
        }
        if (inner == kTagElay) break;
      }
      break;
    }
    SeekTo(s, back);
    CopyName(st.lastLayoutName, sizeof st.lastLayoutName, name);
    // A failed search is stored too, as 0, so the same missing name is not looked for again.
    st.lastLayoutPos = found;
    st.lastLayoutKnown = true;
  }
  if (st.lastLayoutPos == 0) return false;
  LoadPageLayoutAt(d, st.lastLayoutPos, true);
  d.save.layoutPos = st.lastLayoutPos;
  return true;
}

// Sends everything without comparing, unlike ApplyDefaultStyle. The indents are set to zero in the
// output and in the SaveData together, so later comparisons start from what the host has.
void SendPageValues(Doc& d) {
  d.out.SetMargins(d.state.leftEdge, d.state.rightEdge);
  d.out.SetParaIndents(0, 0, 0);
  d.save.firstIndent = d.save.rightIndent = d.save.leftIndent = 0;
  d.out.SetParaAlign(d.save.align);
  SendSpacing(d);
  SendRuler(d);
}

void ReadInlineRuler(Doc& d, bool send) {
  UseInlineRuler(d, ReadHere(d.fs(), d.state.rulerCache, ParseInlineRuler), send);
}

void LoadInlineRulerAt(Doc& d, uint32_t pos, bool send) {
  UseInlineRuler(d, ReadAt(d.fs(), d.state.rulerCache, pos, ParseInlineRuler), send);
}

void SetDefaultRuler(State& st) {
  st.ruler = Ruler{};
  // Gives stops at 720, 1440, 2160 and so on; a kind of 0 is a left tab with a blank leader.
  for (int i = 0; i < kDefaultStops; ++i) st.ruler.stops[i] = {0, 720 * (i + 1)};
  st.ruler.count = kDefaultStops;
}

void SendDefaultRuler(Doc& d) {
  SetDefaultRuler(d.state);
  // Marked as the default ruler, it is replaced only by a page layout applied with
  // replacesDefault, or by an inline ruler.
  d.save.flags = static_cast<uint16_t>((d.save.flags & ~kInlineRuler) | kDefaultRuler);
  d.save.rulerPos = 0;
  SendRuler(d);
}

}  // namespace ami
