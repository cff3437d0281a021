// CEO Write: one text section in the IBM PC character set.
//
// The document is a stream of lines ending in CR LF that only wrap text;
// paragraphs end with their own control bytes (0x1B, 0x1C); single control
// bytes toggle attributes (for one line), move indents and mark tabs; 0x0F
// escapes select special characters; a line whose first byte is '.' is a
// command line: a keyword and an argument (headers, footers, notes, fonts,
// spacing, rulers).
//
// Read:  the format in force (Start), then line by line (Line): the line's
//        start (attributes off, centring ended by a paragraph break, the
//        indents when owed), its bytes (Byte, Spaces, Escape, Command),
//        its end (a paragraph break is where a read may stop).
// Font substitutions ("fntname") live in a global block outside the
// SaveData, which keeps only their count; every other place is in the
// SaveData: the frame's tell and seek.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/platform.h"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"
#include "wpother/wpother.hpp"

namespace ceowrite {
namespace {

constexpr uint16_t kFileId = 1092;
constexpr uint16_t kMaxStops = 100;
constexpr size_t kNameBytes = 22;      // a font name and its terminator
constexpr size_t kKeywordBytes = 127;
constexpr size_t kArgumentCells = 1024;
constexpr uint16_t kGrowBy = 5;        // substitution entries a growth adds
constexpr uint16_t kMaxLineBreaks = 66;  // "white-space" lines sent at most
constexpr char kDefaultFont[] = "Courier New";

// Attribute bits (SaveData byte 10), in the order a line's start ends them.
struct AttrBit {
  uint8_t bit;
  uint16_t attr;
};
constexpr AttrBit kAttrOrder[] = {{0x01, SO_ATTR_BOLD},        {0x04, SO_ATTR_ITALIC},
                                  {0x02, SO_ATTR_UNDERLINE},   {0x08, SO_ATTR_SUPERSCRIPT},
                                  {0x10, SO_ATTR_SUBSCRIPT},   {0x20, SO_ATTR_STRIKEOUT},
                                  {0x40, SO_ATTR_DOUBLEUNDERLINE}};

// The attribute a toggle byte flips (0: none).
constexpr uint8_t ToggleBit(uint8_t b) {
  switch (b) {
    case 0x1E: return 0x01;
    case 0x1F: return 0x02;
    case 0x13: return 0x04;
    case 0x18: return 0x08;
    case 0x19: return 0x10;
    case 0x10:
    case 0x11: return 0x20;
    case 0x08: return 0x40;
    default: return 0;
  }
}

constexpr uint16_t AttrOf(uint8_t bit) {
  for (const AttrBit& a : kAttrOrder) {
    if (a.bit == bit) return a.attr;
  }
  return 0;
}

// SaveData byte 12: bit 0 the last line ended without a paragraph break;
// bits 1-3 the sub-document open (kOpen*), kept so that a read inside one
// announces it again.
constexpr uint8_t kNoBreak = 0x01;
enum Open : uint8_t { kOpenNone, kOpenHeader, kOpenFooter, kOpenFootnote, kOpenOther };

#pragma pack(push, 1)
struct Stop {
  int32_t column;  // from the left margin
  uint8_t kind;    // 1 left, 4 decimal
};

struct Save {
  uint32_t position;       // the frame's tell and seek
  int32_t lineHeight;      // twips
  uint16_t lineSpacing;    // hundredths of a line
  uint8_t attrs;
  uint8_t align;           // 1 left, 3 centred, 4 justified
  uint8_t lineFlags;       // kNoBreak, the open sub-document << 1
  uint16_t leftMargin;     // columns
  uint16_t rightMargin;
  int16_t leftIndent;      // columns from the left margin
  int16_t firstIndent;
  uint16_t columnTwips;
  uint16_t leader;
  uint16_t nextFootnote;
  uint16_t freeList;       // page-break lines are ignored
  uint16_t stopCount;
  Stop stops[kMaxStops];
  char font[kNameBytes];
  uint16_t substitutions;  // entries of the substitution block in use
};
#pragma pack(pop)
static_assert(sizeof(Save) == 555);
static_assert(offsetof(Save, attrs) == 10 && offsetof(Save, leftMargin) == 13 && offsetof(Save, columnTwips) == 21);
static_assert(offsetof(Save, stopCount) == 29 && offsetof(Save, stops) == 31 && offsetof(Save, font) == 531);
static_assert(offsetof(Save, substitutions) == 553);

// An entry of the substitution block: the substitute, the name it replaces.
struct Substitution {
  char substitute[kNameBytes];
  char replaced[kNameBytes];
};
static_assert(sizeof(Substitution) == 44);

struct State {
  std::array<uint16_t, kArgumentCells> cells{};  // the last command line's argument
  uint16_t cellCount = 0;
  int16_t mark = -1;                              // its justification mark
  HGLOBAL16 block = 0;                            // the substitution block
  uint16_t capacity = 0;                          // its entries
  bool memoryReported = false;
};

using Doc = sf::Doc<Save, State>;

Save OpenedSave() {
  Save v{};
  v.lineHeight = 240;
  v.lineSpacing = 100;
  v.align = SO_ALIGN_LEFT;
  v.leftMargin = 5;
  v.rightMargin = 80;
  v.columnTwips = 144;
  v.nextFootnote = 1;
  v.stopCount = 12;
  for (uint16_t i = 0; i < 12; ++i) v.stops[i] = {int32_t{5} * (i + 1), 1};
  std::memcpy(v.font, kDefaultFont, sizeof kDefaultFont);
  return v;
}

void FreeBlock(State& st) {
  if (st.block != 0) GlobalFree(st.block);
  st.block = 0;
  st.capacity = 0;
}

// The character of a 0x0F escape (m, o): 0 unknown, -1 nothing at all.
int EscapeChar(int m, int o) {
  if (o < 0x20) return -1;
  if (m == '0') {
    switch (o) {
      case 42: return 0xF9;
      case 43: return 0xF8;
      case 47: return 0xE1;
      case 52: return 0xA3;
      case 67: return 0x8E;
      case 87: return 0xED;
      case 140: return 0xEE;
      default: return 0;
    }
  }
  if (m == '1') {
    if (o == 0x90 || o == 0x91) return -1;
    return o == 130 ? 0xFD : 0;
  }
  return 0;
}

// Hundredths from cells: blanks skipped, digits, then after a '.' at most
// two more digits (2 gives 200, 1.5 gives 150).
uint16_t ParseHundredths(std::span<const uint16_t> cells) {
  size_t i = 0;
  while (i < cells.size() && (cells[i] == ' ' || cells[i] == '\t')) ++i;
  uint32_t whole = 0;
  while (i < cells.size() && cells[i] >= '0' && cells[i] <= '9') whole = (whole * 10 + (cells[i++] - '0')) & 0xFFFF;
  uint32_t fraction = 0;
  if (i < cells.size() && cells[i] == '.') {
    ++i;
    for (uint32_t scale = 10; scale >= 1 && i < cells.size() && cells[i] >= '0' && cells[i] <= '9'; scale /= 10) {
      fraction += (cells[i++] - '0') * scale;
    }
  }
  return static_cast<uint16_t>(whole * 100 + fraction);
}

// The command numbers of the keywords.
struct Keyword {
  std::string_view word;
  uint16_t number;
};
constexpr Keyword kKeywords[] = {
    {"#", 164},
    {"*--", 230},
    {"density", 1828},
    {"dots", 361},
    {"fntname", 2059},
    {"font", 1823},
    {"*footer-start*", 235},
    {"*footer-end*", 238},
    {"*footnote-start*", 547},
    {"*footnote-end*", 548},
    {"*footnote-separator-start*", 573},
    {"*footnote-separator-end*", 574},
    {"*header-start*", 234},
    {"*header-end*", 237},
    {"horizontal-pitch", 267},
    {"list-free-format", 1945},
    {"right-justify", 119},
    {"space", 473},
    {"*user-note-start*", 477},
    {"*user-note-end*", 478},
    {"white-space", 1857},
};

uint16_t NumberOf(std::string_view keyword) {
  for (const Keyword& k : kKeywords) {
    if (k.word == keyword) return k.number;
  }
  return 0;
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    const int16_t r = Start();
    v_.position = sf::FilterStreamTell(s_);
    return r;
  }

 private:
  int32_t W() const { return v_.columnTwips; }
  uint8_t OpenSubdoc() const { return static_cast<uint8_t>((v_.lineFlags >> 1) & 0x07); }
  void SetOpenSubdoc(uint8_t open) { v_.lineFlags = static_cast<uint8_t>((v_.lineFlags & kNoBreak) | (open << 1)); }

  int16_t Start() {
    SendTabStops();
    out_.SetMargins(W() * v_.leftMargin, W() * v_.rightMargin);
    out_.SetParaAlign(v_.align);
    SendSpacing();
    out_.SelectFontByName(SO_FAMILY_ANY, v_.font);
    out_.SetFontHeight(static_cast<uint16_t>(v_.columnTwips / 6));
    Announce();
    firstLine_ = true;
    sendIndents_ = true;
    for (;;) {
      const int r = Line();
      if (r != 0) return 0;
    }
  }

  // The open sub-document's kind, again at a read's start.
  void Announce() {
    switch (OpenSubdoc()) {
      case kOpenHeader: out_.SetSubdocType(SO_SUBDOC_HEADER, 3); break;
      case kOpenFooter: out_.SetSubdocType(SO_SUBDOC_FOOTER, 3); break;
      case kOpenFootnote: out_.SetSubdocType(SO_SUBDOC_FOOTNOTE, static_cast<uint16_t>(v_.nextFootnote - 1)); break;
      case kOpenOther: out_.SetSubdocType(SO_SUBDOC_OTHERNOTE, 0); break;
      default: break;
    }
  }

  // ---- formatting ----

  void SendTabStops() const {
    sf::TabStopWriter w(out_);
    for (uint16_t i = 0; i < v_.stopCount && i < kMaxStops; ++i) {
      const Stop& stop = v_.stops[i];
      const bool decimal = stop.kind == SO_TAB_DECIMAL;
      w.Add(sf::TabEntry{decimal ? uint16_t{SO_TAB_DECIMAL} : uint16_t{SO_TAB_LEFT}, v_.leader,
                         decimal ? uint16_t{'.'} : uint16_t{0}, W() * stop.column});
    }
  }

  void SendSpacing() const {
    out_.SetParaSpacing(SO_SPACING_EXACT, int32_t{v_.lineSpacing} * v_.lineHeight / 100, 0, 0);
  }

  void SendIndents() const { out_.SetParaIndents(W() * v_.leftIndent, 0, W() * v_.firstIndent); }

  static int16_t Columns(int32_t c) {
    return static_cast<int16_t>(std::clamp<int32_t>(c, INT16_MIN, INT16_MAX));
  }

  // ---- lines ----

  int Next() { return sf::FilterStreamGetByte(s_); }

  // One line: 0 on to the next, 1 the read returns.
  int Line() {
    column_ = 0;
    hasText_ = false;
    for (const AttrBit& a : kAttrOrder) {
      if ((v_.attrs & a.bit) != 0) out_.SetCharAttr(a.attr, SO_OFF);
    }
    v_.attrs = 0;
    if (v_.align == SO_ALIGN_CENTER && (v_.lineFlags & kNoBreak) == 0) {
      v_.align = SO_ALIGN_LEFT;
      out_.SetParaAlign(SO_ALIGN_LEFT);
    }
    if (sendIndents_) {
      SendIndents();
      sendIndents_ = false;
    }
    bool first = true;
    for (;;) {
      const int b = Next();
      if (b < 0 || b == 0x1A) return End();
      if (b == '.' && first && !hasText_) {
        Command();
        return LineEnd(false);
      }
      first = false;
      switch (b) {
        case 0x03:
        case 0x05:
        case 0x06:
        case 0x0E:
        case 0x17: break;
        case 0x04:
          out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
          Counted();
          break;
        case 0x07:
        case 0x1D:
          v_.align = SO_ALIGN_CENTER;
          out_.SetParaAlign(SO_ALIGN_CENTER);
          break;
        case 0x0D: {
          // A CR without its LF is reported; the read goes on with the
          // byte after it (a read returns only at a stop or the end).
          const int lf = Next();
          if (lf < 0) return End();
          if (lf != 0x0A) {
            wpother::GiveBack(s_);
            out_.ReportError(SO_ERROR_BADDATA);
            break;
          }
          if (hasText_) out_.EmitChar(0x20);
          return LineEnd(false);
        }
        case 0x0F: Escape(); break;
        case 0x14: IndentHere(); break;
        case 0x16:
          out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
          Counted();
          break;
        case 0xF7:
          out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
          Counted();
          break;
        case 0x1B: return LineEnd(true);
        case 0x1C:
          v_.leftIndent = 0;
          v_.firstIndent = 0;
          sendIndents_ = true;
          return LineEnd(true);
        case 0x20: Spaces(); break;
        default:
          if (const uint8_t bit = ToggleBit(static_cast<uint8_t>(b)); bit != 0) {
            v_.attrs ^= bit;
            out_.SetCharAttr(AttrOf(bit), (v_.attrs & bit) != 0 ? SO_ON : SO_OFF);
          } else {
            out_.EmitChar(static_cast<uint16_t>(b));
            Counted();
          }
          break;
      }
    }
  }

  void Counted() {
    ++column_;
    hasText_ = true;
  }

  // A line's end: with a paragraph break the read may stop there.
  int LineEnd(bool paragraph) {
    if (!paragraph) {
      v_.lineFlags |= kNoBreak;
      firstLine_ = false;
      return 0;
    }
    v_.lineFlags = static_cast<uint8_t>(v_.lineFlags & ~kNoBreak);
    firstLine_ = true;
    return out_.Break(SO_BREAK_PARAGRAPH, 0) ? 1 : 0;
  }

  int End() {
    if (OpenSubdoc() != kOpenNone) {
      SetOpenSubdoc(kOpenNone);
      out_.Break(SO_BREAK_SUBDOCEND, 0);
    }
    out_.Break(SO_BREAK_EOF, 0);
    return 1;
  }

  // A run of spaces: a tab after it takes the stops the run passes; at a
  // line's start only the part beyond the indent goes out.
  void Spaces() {
    const uint16_t from = column_;
    uint16_t n = 1;
    int after = Next();
    while (after == 0x20) {
      if (n < UINT16_MAX) ++n;
      after = Next();
    }
    if (after >= 0) wpother::GiveBack(s_);
    column_ = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{from} + n, UINT16_MAX));
    uint32_t out = n;
    if (after == 0x04) {
      TabsOverSpaces(from, column_);
      hasText_ = true;
      return;
    }
    if (!hasText_) {
      if (after == 0x0F) {
        const int mark = Next();
        if (mark >= 0) wpother::GiveBack(s_);
        out = mark == 0x7F ? 0 : n;
      } else if (after == 0x14 || v_.align == SO_ALIGN_CENTER) {
        out = 0;
      } else {
        const int32_t indent = int32_t{v_.leftMargin} + (firstLine_ ? v_.firstIndent : v_.leftIndent);
        const int32_t beyond = int32_t{column_} - std::max<int32_t>(indent, from);
        out = beyond > 0 ? static_cast<uint32_t>(std::min<int32_t>(beyond, n)) : 0;
      }
    }
    for (uint32_t i = 0; i < out; ++i) out_.EmitChar(0x20);
    if (out > 0) hasText_ = true;
  }

  // One tab for each kept stop from the first at or after the run's first
  // column to the last at or before its last (columns from the margin).
  void TabsOverSpaces(uint16_t first, uint16_t last) const {
    const int32_t lo = int32_t{first} - v_.leftMargin;
    const int32_t hi = int32_t{last} - v_.leftMargin;
    for (uint16_t i = 0; i < v_.stopCount && i < kMaxStops; ++i) {
      const int32_t c = v_.stops[i].column;
      if (c >= lo && c <= hi) out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
    }
  }

  void Escape() {
    const int m = Next();
    const int o = Next();
    if (m < 0 || o < 0) return;
    ++column_;
    if (m == 0x7F) {
      v_.firstIndent = Columns(int32_t{column_} - v_.leftMargin);
      v_.leftIndent = Columns(int32_t{v_.firstIndent} + o);
      SendIndents();
      return;
    }
    const int c = EscapeChar(m, o);
    if (c < 0) {
      if (m == '1' && o >= 0x20) --column_;
      return;
    }
    if (c == 0) {
      out_.EmitSpecial(SO_SPECIAL_UNKNOWNCHAR, SO_CLASS_TEXT);
    } else {
      out_.EmitChar(static_cast<uint16_t>(c));
    }
    hasText_ = true;
  }

  void IndentHere() {
    ++column_;
    const int16_t here = Columns(int32_t{column_} - v_.leftMargin);
    if (!hasText_) {
      v_.leftIndent = here;
      v_.firstIndent = here;
    } else {
      v_.firstIndent = v_.leftIndent;
      v_.leftIndent = here;
      out_.EmitChar(0x20);
    }
    SendIndents();
  }

  // ---- command lines ----

  // The keyword (to the first blank, lower case), the argument cells to
  // the line's end, the number and justification mark of 0x1E codes; then
  // the command's action.
  void Command() {
    std::array<char, kKeywordBytes> keyword{};
    size_t kept = 0;
    uint16_t number = 0;
    bool numbered = false;
    st_.cellCount = 0;
    st_.mark = -1;
    bool inKeyword = true;
    bool coded = false;
    for (;;) {
      int b = Next();
      if (b < 0) break;
      if (b == 0x0D) {
        const int lf = Next();
        if (lf >= 0 && lf != 0x0A) wpother::GiveBack(s_);
        break;
      }
      if (b == 0x1E) {
        coded = true;
        inKeyword = false;
        const int code = Next();
        if (code == 0x1F) {
          numbered = true;
          int digit = Next();
          while (digit >= '0' && digit <= '9') {
            number = static_cast<uint16_t>(number * 10 + (digit - '0'));
            digit = Next();
          }
          if (digit >= 0) wpother::GiveBack(s_);
        } else if (code == 0x11) {
          const int flag = Next();
          st_.mark = flag == '1' ? 1 : 0;
          if (flag == 0x0D && flag >= 0) wpother::GiveBack(s_);
        } else if (code == 0x0D) {
          wpother::GiveBack(s_);
        }
        continue;
      }
      if (inKeyword) {
        if (b == ' ' || b == '\t') {
          inKeyword = false;
        } else if (kept < keyword.size()) {
          keyword[kept++] = static_cast<char>(std::tolower(b));
        }
        continue;
      }
      if (!coded && st_.cellCount < kArgumentCells) st_.cells[st_.cellCount++] = static_cast<uint16_t>(b);
    }
    if (!numbered) number = NumberOf(std::string_view(keyword.data(), kept));
    Act(number);
  }

  std::span<const uint16_t> Argument() const { return {st_.cells.data(), st_.cellCount}; }

  void BeginSubdoc(uint8_t open, uint16_t kind, uint16_t detail) {
    if (OpenSubdoc() != kOpenNone) out_.Break(SO_BREAK_SUBDOCEND, 0);
    SetOpenSubdoc(open);
    out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
    out_.SetSubdocType(kind, detail);
  }

  void EndSubdoc() {
    if (OpenSubdoc() == kOpenNone) return;
    SetOpenSubdoc(kOpenNone);
    out_.Break(SO_BREAK_SUBDOCEND, 0);
  }

  void Act(uint16_t number) {
    switch (number) {
      case 164: Ruler(); break;
      case 230:
        if (v_.freeList == 0) out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        break;
      case 1828:
        if (const uint16_t n = wpother::ParseWordDigits(Argument()); n != 0) {
          v_.lineHeight = 1440 / n;
          SendSpacing();
        }
        break;
      case 2059: AddSubstitution(); break;
      case 1823: SelectFont(); break;
      case 235: BeginSubdoc(kOpenFooter, SO_SUBDOC_FOOTER, 3); break;
      case 547:
        BeginSubdoc(kOpenFootnote, SO_SUBDOC_FOOTNOTE, v_.nextFootnote);
        v_.nextFootnote = static_cast<uint16_t>(v_.nextFootnote + 1);
        break;
      case 573:
      case 477: BeginSubdoc(kOpenOther, SO_SUBDOC_OTHERNOTE, 0); break;
      case 234: BeginSubdoc(kOpenHeader, SO_SUBDOC_HEADER, 3); break;
      case 238:
      case 548:
      case 574:
      case 237:
      case 478: EndSubdoc(); break;
      case 267:
        if (const uint16_t n = wpother::ParseWordDigits(Argument()); n != 0) {
          v_.columnTwips = static_cast<uint16_t>(1440 / n);
          out_.SetFontHeight(static_cast<uint16_t>(v_.columnTwips / 6));
          // Margins, stops and indents are kept in columns: their twips
          // change with the pitch, as the next read's start sends them.
          out_.SetMargins(W() * v_.leftMargin, W() * v_.rightMargin);
          SendTabStops();
          SendIndents();
        }
        break;
      case 1945: v_.freeList = 1; break;
      case 119: {
        const bool justify = st_.mark == 1 || (st_.mark < 0 && st_.cellCount > 0 && st_.cells[0] == 'Y');
        v_.align = justify ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT;
        out_.SetParaAlign(v_.align);
        break;
      }
      case 473:
        v_.lineSpacing = ParseHundredths(Argument());
        SendSpacing();
        break;
      case 1857: {
        const uint16_t n = std::min(wpother::ParseWordDigits(Argument()), kMaxLineBreaks);
        for (uint16_t i = 0; i < n; ++i) out_.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
        break;
      }
      default: break;
    }
  }

  // The ruler: flag bits of each cell (0x04 left margin, 0x08 right
  // margin, 0x40 a stop, decimal with 0x80).
  void Ruler() {
    v_.leftMargin = 0;
    v_.rightMargin = st_.cellCount;
    v_.stopCount = 0;
    bool rightMarked = false;
    for (uint16_t i = 0; i < st_.cellCount; ++i) {
      const auto flags = static_cast<uint8_t>(st_.cells[i]);
      if ((flags & 0x04) != 0) {
        if (rightMarked) {
          AddStop(int32_t{i} - v_.leftMargin, 1);
          v_.rightMargin = st_.cellCount;
        } else {
          v_.leftMargin = i;
        }
      }
      if ((flags & 0x08) != 0) {
        v_.rightMargin = i;
        rightMarked = true;
      }
      if ((flags & 0x40) != 0) AddStop(int32_t{i} - v_.leftMargin, (flags & 0x80) != 0 ? 4 : 1);
    }
    out_.SetMargins(W() * v_.leftMargin, W() * v_.rightMargin);
    SendTabStops();
  }

  void AddStop(int32_t column, uint8_t kind) {
    if (v_.stopCount >= kMaxStops) return;
    v_.stops[v_.stopCount++] = {column, kind};
  }

  // A word of the argument from `at` (blanks before it skipped), cut at
  // 21 characters.
  size_t Word(size_t at, char (&into)[kNameBytes]) const {
    std::memset(into, 0, kNameBytes);
    while (at < st_.cellCount && st_.cells[at] == ' ') ++at;
    size_t n = 0;
    for (; at < st_.cellCount && st_.cells[at] != ' '; ++at) {
      if (n < kNameBytes - 1) into[n++] = static_cast<char>(st_.cells[at]);
    }
    return at;
  }

  // Room for one more entry: the block grows by five (the address is taken
  // again after growing). False when it cannot be had (reported once).
  bool RoomFor(uint16_t index) {
    if (index < st_.capacity) return true;
    const auto bytes = static_cast<uint32_t>((st_.capacity + kGrowBy) * sizeof(Substitution));
    const HGLOBAL16 grown = st_.block == 0 ? GlobalAlloc(GHND, bytes) : GlobalReAlloc(st_.block, bytes, GHND);
    if (grown == 0) {
      if (!st_.memoryReported) out_.ReportError(SO_ERROR_NOMEMORY);
      st_.memoryReported = true;
      return false;
    }
    st_.block = grown;
    st_.capacity = static_cast<uint16_t>(st_.capacity + kGrowBy);
    return index < st_.capacity;
  }

  void AddSubstitution() {
    const uint16_t count = v_.substitutions;  // a packed field: no reference to it
    const uint16_t index = std::min(count, st_.capacity);
    if (index == UINT16_MAX || !RoomFor(index)) return;
    Substitution e{};
    const size_t next = Word(0, e.replaced);
    Word(next, e.substitute);
    auto* entries = static_cast<Substitution*>(GlobalLock(st_.block));
    if (entries == nullptr) return;
    entries[index] = e;
    GlobalUnlock(st_.block);
    v_.substitutions = static_cast<uint16_t>(index + 1);
  }

  void SelectFont() {
    std::memset(v_.font, 0, kNameBytes);
    for (size_t i = 0; i < st_.cellCount && i < kNameBytes - 1; ++i) v_.font[i] = static_cast<char>(st_.cells[i]);
    const uint16_t count = v_.substitutions;
    const uint16_t held = std::min(count, st_.capacity);
    if (held > 0 && st_.block != 0) {
      const auto* entries = static_cast<const Substitution*>(GlobalLock(st_.block));
      if (entries != nullptr) {
        for (uint16_t i = held; i-- > 0;) {
          if (std::strncmp(entries[i].replaced, v_.font, kNameBytes) == 0) {
            std::memcpy(v_.font, entries[i].substitute, kNameBytes);
            v_.font[kNameBytes - 1] = '\0';
            break;
          }
        }
        GlobalUnlock(st_.block);
      }
    }
    out_.SelectFontByName(SO_FAMILY_ANY, v_.font);
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  uint16_t column_ = 0;
  bool hasText_ = false;
  bool firstLine_ = true;    // the line is a paragraph's first
  bool sendIndents_ = true;  // the indents go out at the next line's start
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 555;
  static constexpr uint16_t kPrivateDataSize = 2611;
  static constexpr uint16_t kValue3 = 534;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 63;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "CEO Write", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Aug 24 1994";
  static constexpr char kBuildTime[] = "18:44:00";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = ceowrite::State;
  using Doc = ceowrite::Doc;

  // Every file opens.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    FreeBlock(d.state);
    d.state = State{};
    d.save = OpenedSave();
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  static void Close(Doc& d) { FreeBlock(d.state); }
};

}  // namespace
}  // namespace ceowrite

SF_DEFINE_FILTER(ceowrite::Traits)
