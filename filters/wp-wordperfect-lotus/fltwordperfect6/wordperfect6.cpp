// WordPerfect 6.0 and 6.1 documents: open, the work buffer, and the read
// over the document area.
//
// The document area is a byte stream: characters, single-byte codes,
// fixed-length functions (0xF0-0xFF: code, data, code) and group functions
// (0xD0-0xEF: code, subfunction, length L of the whole function, flags,
// optionally a list of prefix-packet numbers, data, code).
//
// The read:
//   Read -> BeginRead (owed breaks, formatting re-sent) -> the loop:
//     Frame (the next code whole in the work buffer, closing byte checked)
//     -> Single / Fixed / Group -> ParagraphEnd (position advanced before
//     the break; a stop returns 0 with the SaveData at the next code)
//   until the data end: SO_BREAK_EOF, -1.
#include <algorithm>
#include <cstring>
#include <vector>

#include "internal.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"

// Declared ahead because TableFunction calls it from inside namespace wp6, while its definition
// has to wait for Wp6Traits, which follows the reader.
SF_EXPORT int16_t GIVEROWINFORMATION(uint8_t lastRow, uint16_t inst);

namespace wp6 {

namespace {

// Less the slack, a new buffer takes 512 bytes of the file. GrowWork replaces it when a single
// function is longer than that.
constexpr uint32_t kWorkSize = 516;
constexpr uint32_t kWorkSlack = 4;  // bytes of the block never filled

// Whole sizes, both code bytes included, indexed by code - 0xF0. One uses them to find the closing
// byte: 0xF0 has size 4, so p[0] and p[3] are the code and p[1] and p[2] its data. With size 1 the
// opening byte is its own closing byte.
constexpr uint8_t kFixedSize[16] = {4, 5, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 8, 8, 1};

// Indexed by the font number that Extended works out. For most sets that is the set number itself;
// entries 15 to 19 also take the upper characters of sets 1, 5, 6, 7 and 10. Entries 0 and 12 are
// refused there before the lookup.
constexpr const char* kSetFonts[20] = {
    "Ascii", "WP MultinationalA Roman", "WP Phonetic", "WP BoxDrawing",
    "WP TypographicSymbols", "WP IconicSymbolsA", "WP MathA", "WP MathExtendedA",
    "WP Greek Century", "WP Hebrew David", "WP CyrillicA", "WP Japanese",
    "WP Als Characters", "WP Arabic Sihafa", "WP ArabicScript Sihafa",
    "WP MultiNationalB Roman", "WP IconicSymbolsB", "WP MathB", "WP MathExtendedB",
    "WP CyrillicB"};

struct Ratio {
  uint16_t num, den;
};
// Indexed by ratio - 1, because a stored ratio of 0 means normal size. With a base size of 24,
// ratio 2 gives 24 * 15 / 10 = 36.
constexpr Ratio kRatios[5] = {{2, 1}, {15, 10}, {12, 10}, {8, 10}, {6, 10}};

// The formatting a document starts with, set once by Open. Later reads take these fields from the
// SaveData instead, so a default changed here does not reach a read that resumes.
void ResetFormat(Fields& f) {
  f = Fields{};
  f.summaryPending = 1;
  f.decimalChar = '.';
  f.leaderChar = '.';
  f.lineHeight = 240;
  // Line spacing is fixed point with 8 fraction bits: 256 is single spacing, 384 is one and a
  // half.
  f.lineSpacing = 256;
  f.lineRule = SO_SPACING_LINES;
  f.topMargin = 1440;
  f.pageWidth = 12240;
  f.leftMargin = 1440;
  f.rightMargin = 1440;
  f.alignment = SO_ALIGN_LEFT;
  f.baseSize = 24;
  f.underlineMode = 1;
  f.rowHeight = 240;
  f.rowRule = 1;
}

// ---- the work buffer ----

bool GrowWork(State& s, uint32_t need) {
  const uint32_t bytes = need + kWorkSlack;
  const HGLOBAL16 h = s.work.handle;
  // The block may move while it grows, so it is unlocked first and its address taken anew
  // afterwards. Bytes already read stay in it, which is why workPos and workCount are left as they
  // are on success.
  GlobalUnlock(h);
  const HGLOBAL16 grown = GlobalReAlloc(h, bytes, GMEM_MOVEABLE);
  if (grown == 0) {
    // A failed GlobalReAlloc leaves the old block in place, so it is locked again and the buffer
    // stays usable at its old size.
    s.work.address = GlobalLock(h);
    return false;
  }
  s.work.handle = grown;
  s.work.address = GlobalLock(grown);
  // Without an address the block is of no use: it is freed and the fields cleared, so that nothing
  // frees the handle a second time. Later calls of Want then see the null address and return
  // NoMemory.
  if (s.work.address == nullptr) {
    s.work.exists = 0;
    GlobalFree(grown);
    s.work.handle = 0;
    s.workCapacity = 0;
    s.workCount = 0;
    return false;
  }
  s.workCapacity = bytes;
  return true;
}

// Short and NoMemory part ways in Reader::Short: the first ends the document normally, the second
// reports an error.
enum class Fill { Ok, Short, NoMemory };

// Makes bytes [at, at + n) lie in the work buffer. Short when the file ends
// first (or the host fails). Every refill seeks to the buffer's offset plus
// the bytes it holds, so reads elsewhere in the file never disturb it.
Fill Want(Doc& d, uint32_t at, uint32_t n) {
  State& s = d.state;
  // The usual case, with nothing moved. Any other path may shift or reallocate the buffer, so a
  // pointer taken with At must not be used after another call of Want.
  if (at >= s.workPos && at + n <= s.workPos + s.workCount) return Fill::Ok;
  if (s.work.address == nullptr) return Fill::NoMemory;
  // Growing comes before anything is moved. It also makes sure that n bytes fit into the usable
  // part, so the room in the loop below cannot reach zero while bytes are still wanted.
  if (n + kWorkSlack > s.workCapacity && !GrowWork(s, n)) return Fill::NoMemory;
  auto* data = static_cast<uint8_t*>(s.work.address);
  // The tail already read is kept and only the rest is fetched. With 512 bytes held from offset
  // 1000 and 40 wanted at 1500, keep is 12: those bytes go to the front, workPos becomes 1500 and
  // reading goes on at 1512. The ranges may overlap, hence memmove.
  if (at >= s.workPos && at < s.workPos + s.workCount) {
    const uint32_t keep = s.workPos + s.workCount - at;
    std::memmove(data, data + (at - s.workPos), keep);
    s.workCount = keep;
  } else {
    s.workCount = 0;
  }
  s.workPos = at;
  const uint32_t usable = s.workCapacity - kWorkSlack;
  HostFile* file = d.fs()->hostFile;
  while (s.workCount < n) {
    if (sf::HostFileSeek(file, static_cast<int32_t>(s.workPos + s.workCount), HOSTSEEK_SET) != 0) {
      return Fill::Short;
    }
    // Fills all the room, not just n, so that the following codes are found in the buffer. The cap
    // is there because the host's read count has 16 bits.
    const uint32_t room = std::min<uint32_t>(usable - s.workCount, 0xFFFF);
    uint16_t got = 0;
    if (sf::HostFileRead(file, data + s.workCount, static_cast<uint16_t>(room), &got) != 0) got = 0;
    // A read error counts as the end of the file. workCount still matches the bytes really held,
    // so the buffer stays consistent.
    if (got == 0) return Fill::Short;
    s.workCount += got;
  }
  return Fill::Ok;
}

// Only meaningful for an offset that Want has just returned Ok for; there is no range check here.
const uint8_t* At(const Doc& d, uint32_t at) {
  return static_cast<const uint8_t*>(d.state.work.address) + (at - d.state.workPos);
}

}  // namespace

// Reads past the work buffer, straight into the caller's memory, in pieces of at most 0xFFFF
// bytes. The result is the number of bytes obtained, which is less than count when the file ends
// or the host fails, so callers must compare the two.
uint32_t ReadAt(Doc& d, uint32_t offset, void* into, uint32_t count) {
  HostFile* file = d.fs()->hostFile;
  if (sf::HostFileSeek(file, static_cast<int32_t>(offset), HOSTSEEK_SET) != 0) return 0;
  uint32_t done = 0;
  auto* out = static_cast<uint8_t*>(into);
  while (done < count) {
    uint16_t got = 0;
    const auto ask = static_cast<uint16_t>(std::min<uint32_t>(count - done, 0xFFFF));
    if (sf::HostFileRead(file, out + done, ask, &got) != 0 || got == 0) break;
    done += got;
  }
  return done;
}

namespace {

// ---- the read ----

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), f_(d.save.f), s_(d.state) {}

  // Returns 0 when the host stopped the read at a break and -1 when the document has ended or
  // failed.
  int16_t Run() {
    if (f_.summaryPending != 0) {
      // The flag is kept with the SaveData fields, so reads that go on from a later place do not
      // send the summary again.
      f_.summaryPending = 0;
      SendSummary(d_);
    }
    if (!BeginRead()) return 0;
    // The position already lies behind a table function that still owes work, so the loop would
    // never come back to it. The rest must be done here, before the next code is read.
    if (f_.owedStage != kOwedNothing) {
      switch (Resume()) {
        case Step::Go: break;
        case Step::Stop: return 0;
        case Step::End: return -1;
      }
    }
    return Loop();
  }

 private:
  // Go carries on with the next code, Stop means the host wants no more after a break, and End
  // means the document is finished, whether normally or with an error.
  enum class Step { Go, Stop, End };

  // ---- formatting ----

  bool FontImplies(uint16_t attr) const {
    // The font can make text bold or italic by itself, independently of the attribute codes in
    // f_.attrs. Callers ask here first, so that the host is neither told twice nor made to switch
    // off what the font still has.
    const uint16_t fa = f_.fontAttrs;
    switch (attr) {
      case kBold: return (fa & kFontBold) != 0;
      case kItalic: return (fa & kFontItalic) != 0;
      case kShadow: return (fa & kFontShadow) != 0;
      case kOutline: return (fa & kFontOutline) != 0;
      case kSmallCaps: return (fa & (kFontSmallCaps | kFontSmallCaps2)) != 0;
      default: return false;
    }
  }

  // Takes exactly one bit. Subscript has no case of its own and comes out of the default, so an
  // unknown bit or a combination would be sent as subscript.
  static uint16_t HostAttr(uint16_t bit) {
    switch (bit) {
      case kHidden: return SO_ATTR_HIDDEN;
      case kBold: return SO_ATTR_BOLD;
      case kItalic: return SO_ATTR_ITALIC;
      case kShadow: return SO_ATTR_SHADOW;
      case kOutline: return SO_ATTR_OUTLINE;
      case kSmallCaps: return SO_ATTR_SMALLCAPS;
      case kUnderline: return SO_ATTR_UNDERLINE;
      case kWordUnderline: return SO_ATTR_WORDUNDERLINE;
      case kDoubleUnderline: return SO_ATTR_DOUBLEUNDERLINE;
      case kStrike: return SO_ATTR_STRIKEOUT;
      case kSuperscript: return SO_ATTR_SUPERSCRIPT;
      default: return SO_ATTR_SUBSCRIPT;
    }
  }

  // The division drops the fraction: base 24 at ratio 4 is 24 * 8 / 10 = 19. A ratio outside 1 to
  // 5 leaves the base size.
  void SendHeight() const {
    uint32_t h = f_.baseSize;
    if (f_.ratio >= 1 && f_.ratio <= 5) h = h * kRatios[f_.ratio - 1].num / kRatios[f_.ratio - 1].den;
    d_.out.SetFontHeight(static_cast<uint16_t>(h));
  }

  void SendIndents() {
    const bool table = f_.tableOpen != 0;
    // Inside a table the part of the left margin kept in indentBase does not apply. Outside, a
    // base of 720 with a left indent of 360 and a first line of -360 gives left 1080 and first
    // 720.
    const int32_t base = table ? 0 : f_.indentBase;
    const int32_t left = base + f_.leftIndent;
    const int32_t first = left + f_.firstLine;
    d_.out.SetParaIndents(left, f_.rightIndent, first);
    // Tabs and indents of the line are searched from this place on, so it has to follow each
    // change of the paragraph indents.
    s_.lineStart = first;
  }

  void SendSpacing() const {
    // The shift removes the 8 fraction bits of lineSpacing: 240 * 384 >> 8 = 360.
    d_.out.SetParaSpacing(f_.lineRule, (static_cast<int32_t>(f_.lineHeight) * f_.lineSpacing) >> 8, 0,
                          f_.spaceAfter);
  }

  // The second value is the page width less 1440, so 10800 for the default width of 12240. D1/11
  // changes the width and sends this again.
  void SendMargins() const { d_.out.SetMargins(f_.leftMargin, f_.pageWidth - 1440); }

  void LoadTabs() {
    // The SaveData keeps only where the last tab set function lies and how long it is, so each
    // read builds the table from the file again. Defaults go in first and remain if one of the
    // checks below fails.
    s_.tabs = TabTable{};
    DefaultTabs(s_.tabs);
    const uint32_t pos = f_.tabPos, len = f_.tabLen;
    // The length is compared with what is left of the file instead of adding it to pos, since that
    // sum could wrap around in 32 bits.
    if (pos == 0 || len < 8 || pos >= s_.fileSize || len > s_.fileSize - pos) return;
    std::vector<uint8_t> bytes(len);
    if (ReadAt(d_, pos, bytes.data(), len) != len) return;
    Group g;
    if (!Parse(bytes.data(), static_cast<uint16_t>(len), &g)) return;
    ReadTabSet(s_.tabs, bytes.data() + g.dataStart, g.DataSize(), f_.decimalChar, f_.leaderChar);
  }

  bool BeginRead() {
    // An owed page break goes out after the formatting is sent again, under
    // the same formatting as when the read did not stop before it (there the
    // end-of-line reset comes first).
    const uint8_t owedPage = f_.pending & (kPendingPage | kPendingSoftPage);
    // The line fields are reset because a read resumes after a break, that is, at the start of a
    // line. Stops inside a line do not occur: the loop only leaves at breaks or at the end.
    f_.pending = 0;
    s_.atLineStart = true;
    s_.pendingTabs = 0;
    s_.lineAlign = false;
    s_.lineIndents = false;

    static constexpr uint16_t kOrder[] = {kHidden, kBold, kItalic, kShadow, kOutline, kSmallCaps,
                                          kUnderline, kWordUnderline, kDoubleUnderline, kStrike,
                                          kSuperscript, kSubscript};
    // The host starts a read with all attributes off, so those on are sent again, whether they
    // come from the attribute codes or from the font.
    for (uint16_t bit : kOrder) {
      if ((f_.attrs & bit) != 0 || FontImplies(bit)) d_.out.SetCharAttr(HostAttr(bit), 1);
    }
    SendHeight();
    d_.out.SelectFont(f_.fontNumber);
    LoadTabs();
    // decimalStop holds the stop's position plus one, which leaves 0 free to mean that no decimal
    // cell stop is set.
    if (f_.decimalStop != 0) {
      SendDecimalStop(d_, f_.decimalStop - 1);
    } else {
      SendTabStops(d_);
    }
    d_.out.SetParaAlign(f_.alignment);
    SendSpacing();
    SendMargins();
    SendIndents();
    // Must follow SendHeight above, because a cell with its own size replaces the height sent
    // there.
    ResendCell();
    if ((owedPage & kPendingPage) != 0) {
      d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED);
    } else if (owedPage != 0) {
      d_.out.EmitSpecial(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
    }
    return true;
  }

  // ---- framing ----

  // A group function's framing from its first bytes (at least 4 there).
  static bool Parse(const uint8_t* p, uint16_t length, Group* g) {
    // Fills g from the framing bytes and refuses lengths that cannot be right. A nonzero length
    // argument must agree with the one stored. g.base points into the caller's bytes, so g is only
    // good as long as they stay in place.
    g->code = p[0];
    g->sub = p[1];
    g->length = static_cast<uint16_t>(p[2] | (p[3] << 8));
    g->base = p;
    if (g->length != length && length != 0) return false;
    if (g->length < 8) return false;
    g->flags = p[4];
    g->packets = 0;
    // Without the 0x80 flag the data starts at byte 7. With it, byte 5 counts the packet numbers
    // of two bytes each, which start at byte 6: two packets put the data at 8 + 2 * 2 = 12.
    g->dataStart = 7;
    if ((g->flags & 0x80) != 0) {
      g->packets = p[5];
      g->dataStart = static_cast<uint16_t>(8 + 2 * g->packets);
    }
    // One byte must be left for the closing code. A function of length 8 without packets just
    // fits, with no data at all.
    return g->dataStart + 1u <= g->length;
  }

  // ---- paragraph ends ----

  void EndOfLine() {
    // Tabs held back for a line that never got text are dropped here. Indents and alignment are
    // sent again only if the line had its own, which LineIndents and E0 record in the two flags.
    s_.pendingTabs = 0;
    if (s_.lineIndents) {
      s_.lineIndents = false;
      SendIndents();
    }
    if (s_.lineAlign) {
      s_.lineAlign = false;
      d_.out.SetParaAlign(f_.alignment);
    }
    // Needed even when no indents were sent, because tabs at the line start move lineStart without
    // setting lineIndents.
    s_.lineStart = (f_.tableOpen != 0 ? 0 : f_.indentBase) + f_.leftIndent + f_.firstLine;
    s_.atLineStart = true;
  }

  // SOBREAK(SO_BREAK_PARAGRAPH) with the position at the next code.
  Step ParagraphEnd(uint32_t next) {
    f_.position = static_cast<int32_t>(next);
    // On a stop the end-of-line reset is skipped. The next BeginRead resets the same line fields
    // and sends alignment and indents anyway.
    if (d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
    EndOfLine();
    return Step::Go;
  }

  // A paragraph end that owes a page break after it.
  Step PageEnd(uint32_t next, uint8_t owed, uint16_t special, bool paragraph) {
    f_.position = static_cast<int32_t>(next);
    if (paragraph) {
      // Recorded before the break: if the host stops there, BeginRead of the next read finds the
      // bit and sends the page break. If it does not stop, the bit is cleared again below and the
      // break goes out here, so it is sent once either way.
      f_.pending = static_cast<uint8_t>(f_.pending | owed);
      if (d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
      EndOfLine();
    }
    f_.pending = static_cast<uint8_t>(f_.pending & ~owed);
    d_.out.EmitSpecial(special, SO_CLASS_GENERATED);
    return Step::Go;
  }

  // ---- text ----

  void LineText() {
    // Tabs at a line start are only counted by E0, since an indent that follows may take their
    // place. The first text of the line releases them, so whatever puts out text should come
    // through here first.
    if (!s_.atLineStart) return;
    s_.atLineStart = false;
    for (; s_.pendingTabs > 0; --s_.pendingTabs) d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
  }

  void Char(uint16_t c) {
    LineText();
    d_.out.EmitChar(c);
  }

  void TextSpecial(uint16_t code) {
    LineText();
    d_.out.EmitSpecial(code, SO_CLASS_TEXT);
  }

  void Extended(uint8_t index, uint8_t set) {
    // A character with a host equivalent is sent as ordinary text. A result of 0 means there is
    // none, and the character is then drawn with a font named for its set.
    if (set >= 1 && set <= 6) {
      const uint16_t c = MapCharacter(set, index);
      if (c != 0) {
        Char(c);
        return;
      }
    }
    uint16_t j = index;
    uint16_t font = set;
    // The code sent is j + 33. Index 93 gives 126; from 94 on one is added, so 94 gives 128 and
    // code 127 is left out.
    const uint16_t above = index > 93 ? 1 : 0;
    switch (set) {
      case 1:
        // A font has room up to code 255. In set 1 index 221 becomes 222 + 33 = 255, and index 222
        // starts again at code 33 in font 15. Sets 5, 6, 7 and 10 go over to a second font in the
        // same way.
        if (index >= 222) {
          j = static_cast<uint16_t>(index - 222);
          font = 15;
        } else {
          j = static_cast<uint16_t>(index + 1);
        }
        break;
      case 5:
      case 6:
      case 7:
        if (index >= 222) {
          j = static_cast<uint16_t>(index - 222);
          font = static_cast<uint16_t>(16 + (set - 5));
        } else {
          j = static_cast<uint16_t>(index + above);
        }
        break;
      case 8: {
        const uint16_t i = index == 25 ? 147 : index;
        j = static_cast<uint16_t>(i + (i > 93 ? 1 : 0));
        break;
      }
      case 2:
      case 9:
      case 13:
      case 14: j = static_cast<uint16_t>(index + above); break;
      case 10:
        if (index >= 208) {
          j = static_cast<uint16_t>(index - 208);
          font = 19;
        } else {
          j = static_cast<uint16_t>(index + above);
        }
        break;
      default: break;
    }
    if (font < 1 || font > 19 || font == 12) return;
    // Held tabs go out before the font changes, so they keep the document's font. The named font
    // lasts for this one character, then the current font is selected again.
    LineText();
    d_.out.SelectFontByName(SO_FAMILY_NAMEFLAG, kSetFonts[font]);
    d_.out.EmitChar(static_cast<uint16_t>(j + 33));
    d_.out.SelectFont(f_.fontNumber);
  }

  // ---- attributes ----

  void SwitchAttr(uint16_t bit, bool on) {
    const bool was = (f_.attrs & bit) != 0;
    // A repeated on or off code changes nothing, so attributes do not nest: one off code ends any
    // number of on codes.
    if (was == on) return;
    f_.attrs = static_cast<uint16_t>(on ? f_.attrs | bit : f_.attrs & ~bit);
    // The bit is recorded but not sent while the font has the attribute itself. Otherwise a
    // bold-off code would take the bold from a bold font.
    if (FontImplies(bit)) return;
    d_.out.SetCharAttr(HostAttr(bit), on ? 1 : 0);
  }

  void Attribute(uint8_t data, bool on) {
    // A data byte with the top bit set is passed over. Of the others the low six bits are the
    // attribute number; 0 to 4 are relative sizes and stand for ratios 1 to 5.
    if ((data & 0x80) != 0) return;
    const uint8_t n = data & 0x3F;
    if (n <= 4) {
      const uint8_t ratio = static_cast<uint8_t>(n + 1);
      // Only one relative size is active at a time: a second one is ignored until the first ends,
      // and an off code counts only if it names the active size.
      if (on && f_.ratio == 0) {
        f_.ratio = ratio;
        SendHeight();
      } else if (!on && f_.ratio == ratio) {
        f_.ratio = 0;
        SendHeight();
      }
      return;
    }
    switch (n) {
      case 5: SwitchAttr(kSuperscript, on); break;
      case 6: SwitchAttr(kSubscript, on); break;
      case 7: SwitchAttr(kOutline, on); break;
      case 8: SwitchAttr(kItalic, on); break;
      case 9: SwitchAttr(kShadow, on); break;
      case 11: SwitchAttr(kDoubleUnderline, on); break;
      case 12: SwitchAttr(kBold, on); break;
      case 13: SwitchAttr(kStrike, on); break;
      case 14: SwitchAttr(f_.underlineMode != 0 ? kUnderline : kWordUnderline, on); break;
      case 15: SwitchAttr(kSmallCaps, on); break;
      default: break;
    }
  }

  uint16_t UnderlineBit() const { return f_.underlineMode != 0 ? kUnderline : kWordUnderline; }

  void SetUnderlineMode(uint8_t mode) {
    mode &= 1;
    if (mode == f_.underlineMode) return;
    const uint16_t from = f_.underlineMode != 0 ? kUnderline : kWordUnderline;
    const uint16_t to = mode != 0 ? kUnderline : kWordUnderline;
    f_.underlineMode = mode;
    // Underlining in force moves to the other bit. Without this the later off code, which looks up
    // the bit by the new mode, would not find it and the underline would stay on.
    if ((f_.attrs & from) != 0) {
      f_.attrs = static_cast<uint16_t>((f_.attrs & ~from) | to);
      d_.out.SetCharAttr(HostAttr(from), 0);
      d_.out.SetCharAttr(HostAttr(to), 1);
    }
  }

  void FontChange(const Group& g) {
    uint16_t number = f_.fontNumber;
    uint16_t attrs = f_.fontAttrs;
    // The first packet number leads to the font. Only a function without packets falls back to the
    // descriptor number in its data, and a packet that cannot be found leaves the font as it was.
    const IndexEntry* e = g.packets > 0 ? Packet(s_, g.PacketNumber(0)) : nullptr;
    if (e != nullptr) {
      number = e->a;
      attrs = e->b;
    } else if (g.packets == 0 && g.Has(4, 2)) {
      number = g.Word(4);
      if (const Descriptor* desc = DescriptorAt(s_, number)) attrs = desc->attrs;
    } else {
      return;
    }
    if (number != f_.fontNumber) {
      f_.fontNumber = number;
      d_.out.SelectFont(number);
    }
    static constexpr uint16_t kFontOrder[] = {kBold, kSmallCaps, kShadow, kOutline, kItalic};
    const uint16_t before = f_.fontAttrs;
    for (uint16_t bit : kFontOrder) {
      // FontImplies reads f_.fontAttrs, so the old and new values are put there in turn to compare
      // them. A change is sent only when the attribute codes do not hold the same attribute on:
      // text set to bold stays bold when a bold font is left.
      f_.fontAttrs = before;
      const bool was = FontImplies(bit);
      f_.fontAttrs = attrs;
      const bool now = FontImplies(bit);
      if (was != now && (f_.attrs & bit) == 0) d_.out.SetCharAttr(HostAttr(bit), now ? 1 : 0);
    }
    f_.fontAttrs = attrs;
  }

  void FontSize(const Group& g) {
    // Rounds up to whole units of 25: 600 gives 24 and 601 gives 25. If the word at 6 is missing
    // or yields less than 2, the word at 0 is tried, and 24 stands in if that is no more than 2.
    auto up = [](uint16_t v) { return static_cast<uint16_t>((v + 24u) / 25u); };
    uint16_t size = g.Has(6, 2) ? up(g.Word(6)) : 0;
    if (size < 2) {
      const uint16_t other = up(g.Word(0));
      size = other > 2 ? other : uint16_t{24};
    }
    if (size != f_.baseSize) {
      f_.baseSize = size;
      SendHeight();
    }
  }

  // ---- tabs and indents of a line ----

  void LineIndents(int32_t left, int32_t right, int32_t first) {
    const int32_t base = f_.tableOpen != 0 ? 0 : f_.indentBase;
    d_.out.SetParaIndents(left, right, first);
    (void)base;
    // Tells EndOfLine that these indents hold for this line only and the paragraph's must be sent
    // again.
    s_.lineIndents = true;
  }

  void E0(const Group& g) {
    const uint8_t sub = g.sub;
    const bool start = s_.atLineStart;
    if (sub <= 0x03) {
      // Going back a tab only has a meaning before the line has text. A tab still held back is
      // cancelled first; with none held, the line start moves to the previous stop.
      if (!start) return;
      if (s_.pendingTabs > 0) {
        --s_.pendingTabs;
      } else {
        s_.lineStart = PreviousTabStop(s_.tabs, s_.lineStart);
      }
    } else if (sub >= 0x08 && sub <= 0x0B) {
      TextSpecial(SO_SPECIAL_GROUPTAB);
    } else if ((sub & 0x3C) == 0x10) {
      // Before any text a tab is counted and lineStart moves on to the next stop, so that an
      // indent after it starts from there. Within text it is sent at once.
      if (start) {
        ++s_.pendingTabs;
        s_.lineStart = NextTabStop(s_.tabs, s_.lineStart);
      } else {
        TextSpecial(SO_SPECIAL_TAB);
      }
    } else if (sub >= 0x30 && sub <= 0x33) {
      // At the line start the whole paragraph moves to the next stop, first line included, and
      // held tabs are dropped because the indent covers them. Within a line, as after a list
      // number, a tab is sent and only the following lines move, which leaves a hanging indent.
      const int32_t next = NextTabStop(s_.tabs, s_.lineStart);
      if (!start) TextSpecial(SO_SPECIAL_TAB);
      s_.pendingTabs = 0;
      const int32_t first = start ? next : s_.lineStart;
      if (start) s_.lineStart = next;
      LineIndents(next, 0, first);
    } else if (sub >= 0x38 && sub <= 0x3B) {
      if (!start) return;
      const int32_t next = NextTabStop(s_.tabs, s_.lineStart);
      s_.pendingTabs = 0;
      s_.lineStart = next;
      const int32_t base = f_.tableOpen != 0 ? 0 : f_.indentBase;
      // Indents both sides by the same amount: with a base of 720 and the next stop at 1440 the
      // left indent is 1440 and the right one 720.
      LineIndents(next, std::max<int32_t>(0, next - base), next);
    } else if (sub == 0x40 || sub == 0x48) {
      // f_.alignment is left alone, since this holds for the current line only. lineAlign makes
      // EndOfLine send the paragraph's alignment again.
      d_.out.SetParaAlign(SO_ALIGN_CENTER);
      s_.lineAlign = true;
    } else if (sub == 0x80) {
      d_.out.SetParaAlign(SO_ALIGN_RIGHT);
      s_.lineAlign = true;
    }
  }

  // ---- group functions ----

  Step GroupFunction(const Group& g, uint32_t next) {
    const uint8_t sub = g.sub;
    const bool ignoring = f_.ignoring != 0;
    switch (g.code) {
      case 0xD0:
        if (sub == 0x01 || sub == 0x02) {
          Char(0x20);
        } else if (sub == 0x03) {
          Char(0x20);
          d_.out.EmitSpecial(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        } else if (sub == 0x04 || sub == 0x05 || sub == 0x07 || (sub >= 0x17 && sub <= 0x19)) {
          if (!ignoring) return ParagraphEnd(next);
        } else if (sub == 0x06) {
          return PageEnd(next, kPendingSoftPage, SO_SPECIAL_SOFTPAGEBREAK, true);
        } else if (sub == 0x08 || sub == 0x09 || (sub >= 0x1A && sub <= 0x1C)) {
          return PageEnd(next, kPendingPage, SO_SPECIAL_PAGEBREAK, true);
        } else if (sub >= 0x0A && sub <= 0x13) {
          // next - g.length is the offset of the function itself. It is kept in owedAt if a break
          // stops the read, so that Resume can frame the function again.
          return TableFunction(GroupKind(sub), &g, next - g.length, next, kOwedNothing, 0);
        }
        break;
      case 0xD1:
        if (sub == 0x00 && g.Has(0, 2)) {
          f_.topMargin = Twips(g.Word(0));
        } else if (sub == 0x11 && g.Has(5, 2)) {
          f_.pageWidth = Twips(g.Word(5));
          SendMargins();
        }
        break;
      case 0xD2:
        if (sub == 0x00 && g.Has(0, 2)) {
          const int32_t v = Twips(g.Word(0));
          // The page margin takes up to 1440 and the rest becomes indentBase: 2160 gives 1440 and
          // 720. Once a smaller margin has been taken, it stays and later values only change the
          // base: 1000 and then 1500 give margin 1000 and base 500.
          if (f_.leftMargin == 1440) {
            f_.leftMargin = std::min<int32_t>(v, 1440);
            f_.indentBase = v > 1440 ? v - 1440 : 0;
          } else {
            f_.indentBase = v > f_.leftMargin ? v - f_.leftMargin : 0;
          }
          SendMargins();
          // Inside a table the indents do not use indentBase, so nothing is sent; the table end
          // sends them with the new base.
          if (f_.tableOpen == 0) SendIndents();
        } else if (sub == 0x01) {
          if (f_.tableOpen == 0) SendIndents();
        }
        break;
      case 0xD3: Format(g); break;
      case 0xD4:
        switch (sub) {
          case 0x00:
            f_.decimalChar = g.Word(0);
            RetagTabs();
            break;
          case 0x02: SetUnderlineMode(g.Byte(0)); break;
          case 0x04:
          case 0x05: Move(d_, g); break;
          case 0x1A: FontChange(g); break;
          case 0x1B: FontSize(g); break;
          case 0x1E:
            f_.leaderChar = g.Word(0);
            RetagTabs();
            break;
          case 0x2A: TableDefinition(d_, g); break;
          case 0x2B: TableStart(); break;
          case 0x2C: TableColumn(d_, g); break;
          case 0x42: SwitchAttr(kHidden, true); break;
          case 0x43: SwitchAttr(kHidden, false); break;
          default: break;
        }
        break;
      case 0xDD:
        if (sub == 0x08) {
          // Until DD/09 the plain paragraph ends give no break, after this one for the start of
          // the stretch. The flag is among the SaveData fields, so a stop in between does not lose
          // it.
          f_.ignoring = 1;
          return ParagraphEnd(next);
        }
        if (sub == 0x09) f_.ignoring = 0;
        break;
      case 0xDF:
        if (sub <= 0x02) {
          // Held tabs must come before the picture, which counts as content of the line.
          LineText();
          PictureBox(d_, g);
        } else if (sub == 0x03) {
          Rule(d_, g);
        }
        break;
      case 0xE0: E0(g); break;
      default: break;
    }
    return Step::Go;
  }

  void RetagTabs() {
    // Applies the new characters to the stops already loaded. A leader of a space means the stop
    // has none, so it is left alone. LoadTabs uses the same two fields, so the change also holds
    // in later reads.
    for (uint16_t i = 0; i < s_.tabs.count; ++i) {
      SoTabStop& t = s_.tabs.stops[i];
      if (t.type == SO_TAB_DECIMAL) t.alignChar = f_.decimalChar;
      if (t.leaderChar != ' ') t.leaderChar = f_.leaderChar;
    }
    SendTabStops(d_);
  }

  void Format(const Group& g) {
    switch (g.sub) {
      case 0x00: {
        const int32_t h = Twips(g.Word(0));
        // A height of 0 asks for automatic height and is stored as 240 with the line rule; any
        // other is exact and is cut to 16 bits at most.
        f_.lineHeight = static_cast<uint16_t>(h == 0 ? 240 : std::min<int32_t>(h, 0xFFFF));
        f_.lineRule = h == 0 ? SO_SPACING_LINES : SO_SPACING_EXACT;
        SendSpacing();
        break;
      }
      case 0x01:
        f_.lineSpacing = static_cast<uint16_t>(g.Byte(1) | (g.Byte(2) << 8));
        f_.lineRule = f_.lineHeight == 240 ? SO_SPACING_LINES : SO_SPACING_EXACT;
        SendSpacing();
        break;
      case 0x04:
        // Turns the pointer into the work buffer back into a file offset, from which LoadTabs
        // reads the function again at the next read start.
        f_.tabPos = static_cast<uint32_t>(g.base - At(d_, s_.workPos)) + s_.workPos;
        f_.tabLen = g.length;
        ReadTabSet(s_.tabs, g.base + g.dataStart, g.DataSize(), f_.decimalChar, f_.leaderChar);
        SendTabStops(d_);
        break;
      case 0x05: {
        const uint8_t a = g.Byte(0);
        f_.alignment = a == 1 || a == 4 ? SO_ALIGN_JUSTIFY
                       : a == 2         ? SO_ALIGN_CENTER
                       : a == 3         ? SO_ALIGN_RIGHT
                                        : SO_ALIGN_LEFT;
        d_.out.SetParaAlign(f_.alignment);
        break;
      }
      case 0x0A: {
        // The value has 16 fraction bits and counts lines of 240, of which the first is the line
        // itself: 1.0 gives 0 extra, 1.5 gives 360 - 240 = 120. Less than one line would be
        // negative and is raised to 0.
        const int64_t v = (static_cast<int64_t>(g.Dword(0)) * 240 >> 16) - 240;
        f_.spaceAfter = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 0x7FFFFFFF));
        SendSpacing();
        break;
      }
      // The word is signed: -600 gives -720, a first line that starts left of the indent.
      case 0x0B: f_.firstLine = static_cast<int16_t>(g.Word(0)) * 6 / 5; SendIndents(); break;
      case 0x0C: f_.leftIndent = Twips(g.Word(0)); SendIndents(); break;
      case 0x0D: f_.rightIndent = Twips(g.Word(0)); SendIndents(); break;
      default: break;
    }
  }

  // ---- tables ----
  //
  // A cell, row or table end may break several times; each break ends a
  // step, with the state it concludes updated first and what follows it
  // owed in the SaveData (owedStage, owedCount, owedAt):
  //
  //   cell end, for each cell the current one covers:
  //     SO_BREAK_CELLEND  -> [kOwedAfterCellEnd] CellEnd, next cell
  //   D0/0A, 0xC6: the cell ends, the new cell's format, CellStart
  // The end-of-line reset follows the first break of a function (a read
  // that stops there starts the next line afresh too).
  //   row end: the cell ends, end-of-line reset, GIVEROWINFORMATION(0),
  //     the new row and its first cell's format,
  //     SO_BREAK_ROWEND   -> [kOwedAfterRowEnd] (page end: the page break),
  //     CellStart (soft page end: the soft page break)
  //   table end: the cell ends, end-of-line reset, GIVEROWINFORMATION(1),
  //     SO_BREAK_ROWEND   -> [kOwedAfterRowEnd] SOENDTABLE,
  //     SO_BREAK_PARAGRAPH -> [kOwedAfterParagraph] alignment, indents and
  //     tab stops as before the table
  //
  // Resume frames the function at owedAt again and goes on from the stage.

  enum class TableKind : uint8_t { None, Cell, BareCell, Row, SoftPageRow, PageRow, End };

  static TableKind GroupKind(uint8_t sub) {
    if (sub == 0x0A) return TableKind::Cell;
    if (sub >= 0x0B && sub <= 0x0D) return TableKind::Row;
    if (sub >= 0x0E && sub <= 0x10) return TableKind::PageRow;
    if (sub >= 0x11 && sub <= 0x13) return TableKind::End;
    return TableKind::None;
  }

  static TableKind SingleKind(uint8_t c) {
    if (c >= 0xBD && c <= 0xBF) return TableKind::End;
    if (c == 0xC0 || c == 0xC1 || c == 0xC3) return TableKind::SoftPageRow;
    if (c == 0xC2 || c == 0xC4 || c == 0xC5) return TableKind::Row;
    if (c == 0xC6) return TableKind::BareCell;
    return TableKind::None;
  }

  static bool IsRow(TableKind k) {
    return k == TableKind::Row || k == TableKind::SoftPageRow || k == TableKind::PageRow;
  }

  Column& CurrentColumn() { return d_.save.columns[CellIndex(f_)]; }

  void NextCell() {
    // Stops at the last record, so a row with too many cells goes on using that one instead of
    // leaving the array.
    if (f_.cell < kMaxColumns - 1) ++f_.cell;
  }

  // The cells the current one covers (its column span, at least 1, never
  // past the last record).
  uint8_t CoveredCells() {
    const uint16_t cell = CellIndex(f_);
    const uint8_t span = std::max<uint8_t>(CurrentColumn().columnSpan, 1);
    return static_cast<uint8_t>(std::min<uint32_t>(span, kMaxColumns - cell));
  }

  struct CellAttr {
    uint16_t cellBit;  // bit of the cell attribute word
    uint16_t ours;     // AttrBit (0: underline by the underline mode)
  };
  static constexpr CellAttr kCellAttrs[] = {
      {1u << 12, kBold},   {1u << 14, 0},         {1u << 11, kDoubleUnderline}, {1u << 8, kItalic},
      {1u << 9, kShadow},  {1u << 15, kSmallCaps}, {1u << 13, kStrike},         {1u << 7, kOutline},
      {1u << 5, kSuperscript}, {1u << 6, kSubscript}};

  // Scales from the base size like SendHeight, but by the cell's ratio; an active f_.ratio is not
  // combined with it.
  uint16_t CellHeight(uint8_t ratio) const {
    uint32_t h = f_.baseSize;
    if (ratio >= 1 && ratio <= 5) h = h * kRatios[ratio - 1].num / kRatios[ratio - 1].den;
    return static_cast<uint16_t>(h);
  }

  // Alignment, tab stops, attributes and size of the cell that begins.
  void CellStart() {
    const uint8_t cell = CellIndex(f_);
    const Column& c = d_.save.columns[cell];
    const uint8_t j = c.justification;
    const uint8_t align = j == 1 || j == 4 ? SO_ALIGN_JUSTIFY
                          : j == 2         ? SO_ALIGN_CENTER
                          : j == 3         ? SO_ALIGN_RIGHT
                                           : SO_ALIGN_LEFT;
    f_.tabCell = cell;
    if (j == 5) {
      const uint16_t w = c.width;
      // A decimal cell gets one stop of its own: in the middle of a narrow cell, 576 before the
      // right edge of a wider one. Width 1000 gives 500 and width 2000 gives 1424. The tab sent
      // below brings the text to it.
      const int32_t at = w < 1153 ? w / 2 : w - 576;
      SendDecimalStop(d_, at);
      f_.decimalStop = static_cast<uint16_t>(at + 1);
      TextSpecial(SO_SPECIAL_TAB);
    }
    if (align != f_.alignment) {
      f_.alignment = align;
      d_.out.SetParaAlign(align);
    }
    if (j != 5) SendTabStops(d_);
    // Collects only what this cell really switched on. Attributes already on from the text or the
    // font are passed over, so that CellEnd does not switch them off.
    uint16_t on = 0;
    for (const CellAttr& a : kCellAttrs) {
      if ((c.attrs & a.cellBit) == 0) continue;
      const uint16_t bit = a.ours != 0 ? a.ours : UnderlineBit();
      if ((f_.attrs & bit) != 0 || FontImplies(bit)) continue;
      d_.out.SetCharAttr(HostAttr(bit), 1);
      on |= bit;
    }
    // The lowest size bit wins. Its ratio is packed into bits 12 to 14 of cellAttrs beside the
    // attribute bits: size bit 1 is ratio 2, stored as 0x2000. ResendCell unpacks it from there.
    for (uint8_t size = 0; size < 5; ++size) {
      if ((c.attrs & (1u << size)) == 0) continue;
      const auto ratio = static_cast<uint8_t>(size + 1);
      d_.out.SetFontHeight(CellHeight(ratio));
      on = static_cast<uint16_t>(on | kCellSized | (ratio << 12));
      break;
    }
    f_.cellAttrs = on;
    f_.cellOn = 1;
  }

  // What CellStart switched on, off again; alignment back to left.
  void CellEnd() {
    // A second call for the same cell does nothing, so CloseTable may call this without knowing
    // how far the cell got.
    if (f_.cellOn == 0) return;
    f_.cellOn = 0;
    const uint16_t on = f_.cellAttrs;
    f_.cellAttrs = 0;
    for (const CellAttr& a : kCellAttrs) {
      // The underline kind is taken from what CellStart recorded, not from the current mode, which
      // may have changed within the cell.
      const uint16_t bit = a.ours != 0 ? a.ours : static_cast<uint16_t>(on & (kUnderline | kWordUnderline));
      if (bit != 0 && (on & bit) != 0) d_.out.SetCharAttr(HostAttr(bit), 0);
    }
    if ((on & kCellSized) != 0) SendHeight();
    if (f_.alignment != SO_ALIGN_LEFT) {
      f_.alignment = SO_ALIGN_LEFT;
      d_.out.SetParaAlign(SO_ALIGN_LEFT);
    }
  }

  // At a read start: the cell's attributes and size again (the host
  // counts attributes as off).
  void ResendCell() {
    if (f_.tableOpen == 0 || f_.cellOn == 0) return;
    const uint16_t on = f_.cellAttrs;
    for (const CellAttr& a : kCellAttrs) {
      const uint16_t bit = a.ours != 0 ? a.ours : static_cast<uint16_t>(on & (kUnderline | kWordUnderline));
      // BeginRead has just sent the attributes of the text and the font, so only those that the
      // cell adds are left to send.
      if (bit == 0 || (on & bit) == 0 || (f_.attrs & bit) != 0 || FontImplies(bit)) continue;
      d_.out.SetCharAttr(HostAttr(bit), 1);
    }
    if ((on & kCellSized) != 0) d_.out.SetFontHeight(CellHeight(static_cast<uint8_t>((on >> 12) & 7)));
  }

  void TableStart() {
    CloseTable();
    d_.out.BeginTable();
    f_.tableOpen = 1;
    // Cells change f_.alignment as they go, so the alignment before the table is kept for the
    // table end.
    f_.savedAlign = f_.alignment;
    f_.tabCell = 0;
    f_.cellOn = 0;
    f_.cellAttrs = 0;
    SendIndents();
  }

  // Called before each break of a table function. The position already points behind the function,
  // while stage, count and start offset say what is still to be done if the host stops.
  void Owe(uint8_t stage, uint8_t count, uint32_t at, uint32_t next) {
    f_.owedStage = stage;
    f_.owedCount = count;
    f_.owedAt = at;
    f_.position = static_cast<int32_t>(next);
  }

  void Settled() {
    f_.owedStage = kOwedNothing;
    f_.owedCount = 0;
    f_.owedAt = 0;
  }

  // A cell, row or table function at `at` (g null for a single-byte code),
  // from the stage given (kOwedNothing: from its start).
  Step TableFunction(TableKind kind, const Group* g, uint32_t at, uint32_t next, uint8_t stage, uint8_t count) {
    // The comparisons of stage below let a resumed call skip the parts already done, so the owed
    // stages must keep rising in the order in which the work is done.
    if (kind == TableKind::None || (stage == kOwedNothing && f_.tableOpen == 0)) return Step::Go;
    if (stage <= kOwedAfterCellEnd) {
      uint8_t left = 0;
      // The host stopped after a cell-end break, so that cell still has to be closed and passed
      // before the remaining ones are counted off.
      if (stage == kOwedAfterCellEnd) {
        CellEnd();
        NextCell();
        left = count;
      } else if (f_.rows > 0) {
        left = CoveredCells();
      }
      while (left > 0) {
        --left;
        // A cell spanning 3 columns breaks three times, with 2, 1 and 0 owed. If the second break
        // stops the read, 1 is owed: the resumed call closes that cell and sends the one break
        // left.
        Owe(kOwedAfterCellEnd, left, at, next);
        if (d_.out.Break(SO_BREAK_CELLEND)) return Step::Stop;
        // The line ends with the cell's first break, as at a read start.
        EndOfLine();
        CellEnd();
        NextCell();
      }
      if (kind == TableKind::Cell || kind == TableKind::BareCell) {
        Settled();
        if (f_.rows == 0) return Step::Go;
        EndOfLine();
        CellFormat(d_, g);
        CellStart();
        return Step::Go;
      }
      const bool lastRow = kind == TableKind::End;
      if (f_.rows > 0) {
        EndOfLine();
        // Has to come before the row height and the cell formats are set for the next row, because
        // it describes the row that just ended.
        GIVEROWINFORMATION(lastRow ? 1 : 0, d_.handle);
      }
      if (!lastRow) {
        const bool first = f_.rows == 0;
        // Held at the top, since wrapping to 0 would make the next row look like the first one and
        // drop its cell and row ends.
        if (f_.rows < 0xFFFF) ++f_.rows;
        f_.cell = 0;
        f_.rowHeight = 240;
        f_.rowRule = SO_ROWHEIGHT_AUTO;
        CellFormat(d_, g);
        // Before the first row there is nothing to end, so it goes straight on to the row start
        // below.
        if (!first) {
          Owe(kOwedAfterRowEnd, 0, at, next);
          if (d_.out.Break(SO_BREAK_ROWEND)) return Step::Stop;
        }
      } else if (f_.rows > 0) {
        Owe(kOwedAfterRowEnd, 0, at, next);
        if (d_.out.Break(SO_BREAK_ROWEND)) return Step::Stop;
      }
    }
    if (stage <= kOwedAfterRowEnd) {
      if (IsRow(kind)) {
        Settled();
        if (kind == TableKind::PageRow) d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        CellStart();
        if (kind == TableKind::SoftPageRow) d_.out.EmitSpecial(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        return Step::Go;
      }
      // Cleared before the break: Resume accepts the last stage only with the table closed, and
      // the indents sent afterwards include indentBase again.
      f_.tableOpen = 0;
      d_.out.EndTable();
      Owe(kOwedAfterParagraph, 0, at, next);
      if (d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
    }
    Settled();
    s_.lineAlign = false;
    // The value may come from a restored SaveData, so it is used only if it is one of the known
    // alignments.
    if (f_.savedAlign >= SO_ALIGN_LEFT && f_.savedAlign <= SO_ALIGN_JUSTIFY && f_.savedAlign != f_.alignment) {
      f_.alignment = f_.savedAlign;
      d_.out.SetParaAlign(f_.alignment);
    }
    f_.rows = 0;
    f_.cell = 0;
    f_.columns = 0;
    EndOfLine();
    SendIndents();
    SendTabStops(d_);
    return Step::Go;
  }

  // The table function that owes work, framed again where the SaveData
  // says, and finished from its stage. A place that does not fit (not
  // such a function, not ending at the position, a stage it has not)
  // owes nothing.
  Step Resume() {
    // Copied first because Settled clears the fields. With them cleared, each early return below
    // simply lets the loop go on at the position. The count is limited so that a bad value cannot
    // cause a long run of cell ends.
    const uint8_t stage = f_.owedStage;
    const uint8_t count = std::min<uint8_t>(f_.owedCount, kMaxColumns - 1);
    const uint32_t at = f_.owedAt;
    Settled();
    if (at >= s_.fileSize || Want(d_, at, 1) != Fill::Ok) return Step::Go;
    const uint8_t c = *At(d_, at);
    TableKind kind = TableKind::None;
    Group g;
    const Group* group = nullptr;
    uint32_t next = at + 1;
    if (c < 0xD0) {
      kind = SingleKind(c);
    } else if (c == 0xD0) {
      if (Want(d_, at, 4) != Fill::Ok) return Step::Go;
      const uint16_t length = GetLength(At(d_, at));
      if (length < 8 || Want(d_, at, length) != Fill::Ok) return Step::Go;
      // Fetched only now, as the call of Want for the whole length may have moved the buffer.
      const uint8_t* p = At(d_, at);
      if (!Parse(p, length, &g) || p[length - 1] != c) return Step::Go;
      kind = GroupKind(g.sub);
      group = &g;
      next = at + length;
    }
    // The function found must end exactly at the position; otherwise the owed place and the
    // position do not belong together.
    if (kind == TableKind::None || next != static_cast<uint32_t>(f_.position)) return Step::Go;
    const bool fits = stage == kOwedAfterCellEnd   ? f_.tableOpen != 0
                      : stage == kOwedAfterRowEnd  ? f_.tableOpen != 0 && (IsRow(kind) || kind == TableKind::End)
                      : stage == kOwedAfterParagraph ? f_.tableOpen == 0 && kind == TableKind::End
                                                     : false;
    if (!fits) return Step::Go;
    return TableFunction(kind, group, at, next, stage, count);
  }

  // ---- single-byte codes ----

  Step Single(uint8_t c, uint32_t next) {
    const bool ignoring = f_.ignoring != 0;
    if (c == 0) return Step::Go;
    if (c <= 0x20) {
      Char(MapFirstRow(c));
    } else if (c <= 0x7F) {
      Char(c);
    } else if (c == 0x80 || c == 0xCE || c == 0xCF) {
      Char(0x20);
    } else if (c == 0x81) {
      TextSpecial(SO_SPECIAL_HARDSPACE);
    } else if (c == 0x82 || c == 0x83 || c == 0x85) {
      TextSpecial(SO_SPECIAL_SOFTHYPHEN);
    } else if (c == 0x84) {
      TextSpecial(SO_SPECIAL_HARDHYPHEN);
    } else if (c == 0xB4 || c == 0xB5 || c == 0xC7) {
      // While ignoring is set the paragraph break is left out, but the page break still goes out.
      return PageEnd(next, kPendingPage, SO_SPECIAL_PAGEBREAK, !ignoring);
    } else if (c == 0xC8 || c == 0xCA) {
      return PageEnd(next, kPendingSoftPage, SO_SPECIAL_SOFTPAGEBREAK, !ignoring);
    } else if ((c >= 0xB6 && c <= 0xB9) || c == 0xC9 || c == 0xCB || c == 0xCC) {
      if (!ignoring) return ParagraphEnd(next);
    } else if (c == 0xCD) {
      Char(0x20);
      d_.out.EmitSpecial(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_TEXT);
    }
    // The table codes share no value with the branches above, so none is handled twice. A
    // single-byte code starts at next - 1 and has no group data, hence the null pointer.
    if (c >= 0xBD && c <= 0xC6) return TableFunction(SingleKind(c), nullptr, next - 1, next, kOwedNothing, 0);
    return Step::Go;
  }

  // A document that ends or fails inside a table still closes it.
  void CloseTable() {
    if (f_.tableOpen == 0) return;
    CellEnd();
    f_.tableOpen = 0;
    d_.out.EndTable();
  }

  Step End() {
    CloseTable();
    f_.position = static_cast<int32_t>(s_.fileSize);
    d_.out.Break(SO_BREAK_EOF);
    return Step::End;
  }

  Step Bad() {
    CloseTable();
    d_.out.ReportError(SO_ERROR_BADDATA);
    return Step::End;
  }

  Step NoMemory() {
    CloseTable();
    d_.out.ReportError(SO_ERROR_NOMEMORY);
    return Step::End;
  }

  // A file that ends in the middle of a function is treated as the end of the document; only a
  // lack of memory is reported.
  Step Short(Fill fill) { return fill == Fill::NoMemory ? NoMemory() : End(); }

  // One code at the position; skipDepth counts the 0xF1 stretches being
  // skipped.
  Step One(int& skipDepth) {
    const auto pos = static_cast<uint32_t>(f_.position);
    Fill fill = Want(d_, pos, 1);
    if (fill != Fill::Ok) return Short(fill);
    const uint8_t c = *At(d_, pos);
    if (c < 0xD0) {
      // The position moves on before the code is acted on, because a handler may reach a break and
      // stop the read.
      f_.position = static_cast<int32_t>(pos + 1);
      if (skipDepth > 0) return Step::Go;
      return Single(c, pos + 1);
    }
    if (c >= 0xF0) {
      const uint8_t size = kFixedSize[c - 0xF0];
      fill = Want(d_, pos, size);
      if (fill != Fill::Ok) return Short(fill);
      const uint8_t* p = At(d_, pos);
      if (p[size - 1] != c) return Bad();
      f_.position = static_cast<int32_t>(pos + size);
      if (c == 0xF1) {
        // Stretches may nest, so each start adds one and each end takes one away. An end without a
        // start is ignored, which keeps the depth from going below zero.
        if (p[1] == 0) {
          ++skipDepth;
        } else if (p[1] == 1 && skipDepth > 0) {
          --skipDepth;
        }
        return Step::Go;
      }
      if (skipDepth > 0) return Step::Go;
      if (c == 0xF0) {
        Extended(p[1], p[2]);
      } else if (c == 0xF2 || c == 0xF3) {
        Attribute(p[1], c == 0xF2);
      }
      return Step::Go;
    }
    // Two steps, since the length stands in bytes 2 and 3: first enough to read it, then the whole
    // function. The pointer is taken again afterwards because the second call may move or enlarge
    // the buffer.
    fill = Want(d_, pos, 4);
    if (fill != Fill::Ok) return Short(fill);
    const uint16_t length = GetLength(At(d_, pos));
    if (length < 8) return Bad();
    fill = Want(d_, pos, length);
    if (fill != Fill::Ok) return Short(fill);
    const uint8_t* p = At(d_, pos);
    Group g;
    if (!Parse(p, length, &g) || p[length - 1] != c) return Bad();
    f_.position = static_cast<int32_t>(pos + length);
    // A function flagged 0x40 is framed and checked like the others but has no effect, the same as
    // one inside a skipped stretch.
    if (skipDepth > 0 || (g.flags & 0x40) != 0) return Step::Go;
    return GroupFunction(g, pos + length);
  }

  static uint16_t GetLength(const uint8_t* p) { return static_cast<uint16_t>(p[2] | (p[3] << 8)); }

  int16_t Loop() {
    // Can be local although a read may stop: nothing is acted on while the depth is above zero, so
    // no break can occur inside a skipped stretch.
    int skipDepth = 0;
    for (;;) {
      switch (One(skipDepth)) {
        case Step::Go: break;
        case Step::Stop: return 0;
        case Step::End: return -1;
      }
    }
  }

  Doc& d_;
  // Part of the SaveData: position, formatting and owed work that a later read needs must be
  // stored here. What s_ holds about the current line is set afresh by BeginRead.
  Fields& f_;
  State& s_;
};

struct Wp6Traits {
  static constexpr uint16_t kSaveDataSize = 1842;
  static constexpr uint16_t kPrivateDataSize = 2609;
  static constexpr uint16_t kValue3 = 1443;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId60, FILECLASS_WORDPROCESSOR, "WordPerfect 6.0", CHARSET_ANSI},
      {kFileId61, FILECLASS_WORDPROCESSOR, "WordPerfect 6.1", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 26 1994";
  static constexpr char kBuildTime[] = "11:21:57";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wp6::State;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    State& s = d.state;
    s.fileId = fileId;
    if (info != nullptr) {
      if (fileId != kFileId60 && fileId != kFileId61) return -1;
      sf::FillOpenInfo(info, kFileTypes[0], CHARSET_ANSI);
    }
    HostFile* file = d.fs()->hostFile;
    // The size bounds the position in Read and the offsets used by LoadTabs and Resume. If the
    // host cannot tell it, 0 is stored.
    if (sf::HostFileSeek(file, 0, HOSTSEEK_END) == 0) {
      const uint32_t end = sf::HostFileTell(file);
      s.fileSize = end == sf::kHostFileTellFailed ? 0 : end;
    }
    d.save = Save{};
    ResetFormat(d.save.f);
    sf::FilterStream* fs = d.fs();
    sf::FilterStreamSeek(fs, 4, HOSTSEEK_SET);
    // The dword at offset 4 is where the document area starts, and so the first position of the
    // read.
    d.save.f.position = static_cast<int32_t>(sf::GetInstanceDwordLittleEndian(fs));
    sf::FilterStreamSeek(fs, 12, HOSTSEEK_SET);
    // A nonzero word at offset 12 refuses the document. The work buffer is allocated only after
    // this, so the early returns have nothing to free.
    if (sf::GetInstanceWordLittleEndian(fs) != 0) return -4;
    if (!s.work.Alloc(kWorkSize)) return -6;
    s.workCapacity = kWorkSize;
    s.workPos = 0;
    s.workCount = 0;
    return 0;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_TEXT);
    // The prefix has to be loaded before the read, since font changes look up packets and
    // descriptors in it.
    LoadPrefix(d);
    return 0;
  }

  static int16_t Read(Doc& d) {
    Fields& f = d.save.f;
    // A place restored from outside: its counts and positions are checked.
    if (f.position < 0 || static_cast<uint32_t>(f.position) > d.state.fileSize) {
      f.position = static_cast<int32_t>(d.state.fileSize);
    }
    // CurrentColumn and CellStart index the column records with these values, so they are limited
    // before the reader uses them.
    if (f.columns > kMaxColumns) f.columns = kMaxColumns;
    if (f.cell >= kMaxColumns) f.cell = kMaxColumns - 1;
    if (f.tabCell >= kMaxColumns) f.tabCell = kMaxColumns - 1;
    return Reader(d).Run();
  }

  static void Close(Doc& d) {
    d.state.work.Free();
    d.state.workCapacity = 0;
    d.state.workCount = 0;
    FreePrefix(d.state);
  }
};

}  // namespace

}  // namespace wp6

SF_DEFINE_FILTER(wp6::Wp6Traits)

// The row just ended, for the host: SODEFINEROW and the cells. The read
// calls it at every row end and at the table end.
SF_EXPORT int16_t GIVEROWINFORMATION(uint8_t lastRow, uint16_t inst) {
  // The host passes only the instance number, so the document is looked up from it. For an unknown
  // instance nothing is sent, and the result is 0 all the same.
  auto* instance = sf::Frame<wp6::Wp6Traits>::Lookup(inst);
  if (instance != nullptr) wp6::RowInformation(instance->doc, lastRow != 0);
  return 0;
}
