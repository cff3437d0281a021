// WordPerfect for the Macintosh 1.0: one text section of headerless text
// and function codes.
//
// The document (after an optional 128-byte MacBinary header) is text bytes
// 0x20-0x7F, single-byte codes and functions: fixed-length ones closed by
// their own code, ones with a 32-bit length (L + 10 bytes in all), ones
// running up to the next byte equal to their code, and the two
// sub-documents, a header or footer (D1) and a footnote (E2), whose text is
// read with the ordinary codes. Numbers are big-endian; measurements are
// points, kept as twips.
//
// The whole format state is the SaveData, re-sent at the start of every
// read. While a sub-document is read the state outside it waits in the
// private slot (State::outer) and comes back when it ends.
//
// A read:   Read -> (RebuildOuter after a return into a sub-document)
//           -> Prologue -> Reader::Run, one code at a time, until a break is
//           answered with a stop (0), a function is damaged (reported, 0),
//           or the data ends (SO_BREAK_EOF, -1).
//
// Sub-documents (v.subCode: 0 outside, 0xD1 or 0xE2 inside):
//
//   outside --D1/E2: BeginSubDocument, SUBDOCBEGIN--> inside
//   inside  --subRead reaches subLength: EndSubDocument, SUBDOCEND--> outside
//   inside  --subRead passes subLength: BADDATA, back to its true end,
//             EndSubDocument, SUBDOCEND--> outside
//   inside  --data ends (also inside a function): SUBDOCEND--> outside, EOF
//   inside  --D1/E2: skipped whole, its bytes counted--> inside
//
// Flags of a read:
//   returned   set by Seek; the next Read validates the SaveData and, when
//              the place is inside a sub-document, replays the section to
//              rebuild the outer slot; cleared by that Read.
//   replaying  set while the replay runs, so that its reads do not replay.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/readers.hpp"
#include "sf/replay.hpp"
#include "sf/stream.hpp"
#include "wp/headerless.hpp"

namespace macwp1 {
namespace {

constexpr uint16_t kFileId = 1035;
constexpr uint8_t kClass = FILECLASS_WORDPROCESSOR;
constexpr char kTypeName[] = "Mac WordPerfect 1.0";
constexpr int kMaxTabs = 40;
constexpr uint32_t kMacBinaryLength = 128;
constexpr uint32_t kSubDocTrailer = 5;   // the bytes after a sub-document's text
constexpr uint32_t kHeaderMinimum = 19;  // a header this long or shorter is dropped

#pragma pack(push, 1)
// The reading state: what the host copies out and back, every byte used.
struct Save {
  uint32_t position;        // 0: the frame's tell and seek
  int32_t leftMargin;       // 4
  int32_t leftIndent;       // 8
  int32_t rightMargin;      // 12: from the right page edge
  int32_t rightIndent;      // 16
  int32_t firstLine;        // 20
  uint8_t lineRule;         // 24
  uint32_t lineHeight;      // 25
  uint8_t lineSpacing;      // 29: half lines
  uint16_t tabCount;        // 30
  uint16_t tabPosition[kMaxTabs];  // 32
  uint8_t tabKind[kMaxTabs];       // 112
  uint16_t subKind;         // 152: SoSubDocKind, 0 = none
  uint16_t subDetail;       // 154
  int32_t savedLeft;        // 156: margins when columns began
  int32_t savedRight;       // 160
  uint32_t subLength;       // 164
  uint32_t subRead;         // 168
  uint32_t columnList;      // 172: stream position of the column margins
  uint32_t columnEntry;     // 176: the next column's entry
  uint8_t columns;          // 180
  uint8_t column;           // 181: 0 = columns off
  uint8_t subCode;          // 182: 0xD1, 0xE2 or 0
  uint8_t decimalChar;      // 183
  uint8_t alignment;        // 184
  uint8_t underlineKind;    // 185
  uint8_t alignOnce;        // 186
  uint16_t fontNumber;      // 187
  uint16_t fontSize;        // 189: half points
  uint8_t attributes;       // 191
};
#pragma pack(pop)
static_assert(sizeof(Save) == 192);
static_assert(offsetof(Save, lineHeight) == 25 && offsetof(Save, tabCount) == 30);
static_assert(offsetof(Save, subKind) == 152 && offsetof(Save, subCode) == 182);
static_assert(offsetof(Save, fontNumber) == 187 && offsetof(Save, attributes) == 191);

// Attribute bits.
constexpr uint8_t kBold = 0x01, kUnderline = 0x02, kItalic = 0x04, kStrike = 0x08, kShadow = 0x10,
                  kOutline = 0x20, kSubscript = 0x40, kSuperscript = 0x80;

struct State {
  Save outer{};    // the reading state outside the sub-document being read
  Save start{};    // the SaveData as the section began
  bool returned = false;
  bool replaying = false;
};

using Doc = sf::Doc<Save, State>;

// ---- the format state ----

void InitialFormat(Save& v) {
  v = Save{};
  v.leftMargin = 1440;
  v.rightMargin = 1440;
  v.lineRule = SO_SPACING_EXACT;
  v.lineHeight = 240;
  v.lineSpacing = 2;
  v.decimalChar = '.';
  v.alignment = SO_ALIGN_LEFT;
  v.fontSize = 24;
}

uint16_t AttrOf(uint8_t mask) {
  switch (mask) {
    case kBold: return SO_ATTR_BOLD;
    case kItalic: return SO_ATTR_ITALIC;
    case kStrike: return SO_ATTR_STRIKEOUT;
    case kShadow: return SO_ATTR_SHADOW;
    case kOutline: return SO_ATTR_OUTLINE;
    case kSubscript: return SO_ATTR_SUBSCRIPT;
    case kSuperscript: return SO_ATTR_SUPERSCRIPT;
    default: return 0;
  }
}

// 0 when the kind has no underline.
uint16_t UnderlineAttr(uint8_t kind) {
  switch (kind) {
    case 0: return SO_ATTR_WORDUNDERLINE;
    case 1: case 3: return SO_ATTR_DOUBLEUNDERLINE;
    case 2: return SO_ATTR_UNDERLINE;
    default: return 0;
  }
}

SoTabStop TabStopOf(const Save& v, int i) {
  SoTabStop stop{};
  stop.type = SO_TAB_LEFT;
  stop.leaderChar = ' ';
  stop.position = v.tabPosition[i];
  switch (v.tabKind[i]) {
    case 1: stop.type = SO_TAB_CENTER; break;
    case 2: stop.type = SO_TAB_RIGHT; break;
    case 3: stop.type = SO_TAB_DECIMAL; stop.alignChar = v.decimalChar; break;
    case 4: stop.leaderChar = '.'; break;
    case 6: stop.type = SO_TAB_RIGHT; stop.leaderChar = '.'; break;
    case 7: stop.type = SO_TAB_DECIMAL; stop.leaderChar = '.'; stop.alignChar = v.decimalChar; break;
    default: break;
  }
  return stop;
}

void SendTabStops(Doc& d) {
  d.out.BeginTabStops();
  const int count = std::min<int>(d.save.tabCount, kMaxTabs);
  for (int i = 0; i < count; ++i) d.out.DefineTabStop(TabStopOf(d.save, i));
  d.out.EndTabStops();
}

void SendMargins(Doc& d) { d.out.SetMargins(d.save.leftMargin, 12240 - d.save.rightMargin); }

void SendIndents(Doc& d) { d.out.SetParaIndents(d.save.leftIndent, d.save.rightIndent, d.save.firstLine); }

void SendSpacing(Doc& d) {
  const Save& v = d.save;
  const uint32_t line = static_cast<uint32_t>(v.lineSpacing) * v.lineHeight / 2u;
  d.out.SetParaSpacing(v.lineRule, static_cast<int32_t>(line), 0, 0);
}

// Every attribute in force but strike-out, then the font and its size.
void ResendCharacterFormat(Doc& d) {
  const Save& v = d.save;
  struct Bit {
    uint8_t mask;
    uint16_t attr;  // 0: the underline of the kind in force
  };
  constexpr Bit kOrder[] = {{kBold, SO_ATTR_BOLD},         {kItalic, SO_ATTR_ITALIC},
                            {kShadow, SO_ATTR_SHADOW},     {kOutline, SO_ATTR_OUTLINE},
                            {kUnderline, 0},               {kSubscript, SO_ATTR_SUBSCRIPT},
                            {kSuperscript, SO_ATTR_SUPERSCRIPT}};
  for (const Bit& b : kOrder) {
    if ((v.attributes & b.mask) == 0) continue;
    const uint16_t attr = b.attr != 0 ? b.attr : UnderlineAttr(v.underlineKind);
    if (attr != 0) d.out.SetCharAttr(attr, SO_ON);
  }
  d.out.SelectFont(v.fontNumber);
  d.out.SetFontHeight(v.fontSize);
}

void ZeroIndents(Doc& d) {
  Save& v = d.save;
  if (v.leftIndent == 0 && v.rightIndent == 0 && v.firstLine == 0) return;
  v.leftIndent = v.rightIndent = v.firstLine = 0;
  d.out.SetParaIndents(0, 0, 0);
}

void Prologue(Doc& d) {
  const Save& v = d.save;
  if (v.subKind != 0) d.out.SetSubdocType(v.subKind, v.subDetail);
  d.out.SetParaAlign(v.alignment);
  SendMargins(d);
  SendIndents(d);
  SendSpacing(d);
  SendTabStops(d);
  ResendCharacterFormat(d);
}

// A SaveData handed back by the host is used only within its bounds.
void ValidateSave(Save& v) {
  if (v.tabCount > kMaxTabs) v.tabCount = kMaxTabs;
  v.columns &= 0x7F;
  if (v.column > v.columns) v.column = 0;
  if (v.subCode != 0xD1 && v.subCode != 0xE2) v.subCode = 0;
  if (v.subCode == 0) v.subKind = 0;
  if (v.subKind > SO_SUBDOC_OTHERNOTE) v.subKind = 0;
}

// Twips of a 16-bit number of points, in 16 bits.
int32_t PointsAsTwips(uint16_t points) { return static_cast<int16_t>(static_cast<uint16_t>(points * 20u)); }

uint32_t AddCapped(uint32_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// ---- the codes ----

enum class Go { On, Stop, Damaged, End };

// Single bytes that are neither text nor dropped.
enum : uint8_t { kDrop = 0, kSingle = 1, kFunction = 2 };

constexpr auto kByteKinds = [] {
  std::array<uint8_t, 256> k{};
  for (int c = 0x20; c < 0x80; ++c) k[static_cast<size_t>(c)] = kSingle;
  for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x87, 0x88, 0x89, 0x8C, 0x8F, 0x92, 0x93, 0x94, 0x95,
                0x9C, 0x9D, 0xA0, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB2, 0xB3, 0xB4,
                0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBC, 0xBD}) {
    k[static_cast<size_t>(c)] = kSingle;
  }
  for (int c = 0xC0; c < 0xFF; ++c) k[static_cast<size_t>(c)] = kFunction;
  k[0xCD] = kDrop;
  k[0xD4] = kDrop;
  return k;
}();

// The functions that are only skipped: the bytes after the code.
constexpr auto kSkipLength = [] {
  std::array<uint8_t, 64> n{};
  auto set = [&n](std::initializer_list<int> codes, uint8_t length) {
    for (int c : codes) n[static_cast<size_t>(c - 0xC0)] = length;
  };
  set({0xD2, 0xD7, 0xDC, 0xED, 0xF2, 0xF6, 0xFC, 0xFD}, 1);
  set({0xCF, 0xE7, 0xE8}, 2);
  set({0xC6, 0xCA, 0xD3, 0xD9, 0xDB, 0xF7, 0xF8}, 3);
  set({0xEC}, 4);
  set({0xC7, 0xCE, 0xD0, 0xD6, 0xDE, 0xF0}, 5);
  set({0xE4}, 6);
  set({0xC8, 0xE9, 0xF9}, 7);
  set({0xC5}, 9);
  set({0xE6}, 10);
  set({0xE5}, 22);
  set({0xDD}, 23);
  set({0xF1}, 105);
  set({0xE3}, 149);
  return n;
}();

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), s_(d.fs()) {}

  int16_t Run() {
    for (;;) {
      if (v_.subCode != 0 && v_.subRead >= v_.subLength) {
        if (!SubDocumentEnds()) return 0;
        continue;
      }
      taken_ = 0;
      const int c = Byte();
      if (c < 0) {
        EndOfData();
        return -1;
      }
      if (c >= 0x20 && c < 0x80 && c != 0x2D) {
        d_.out.EmitChar(static_cast<uint16_t>(c));
        if (v_.subCode != 0) ++v_.subRead;
        continue;
      }
      const uint8_t inside = v_.subCode;
      const Go go = Code(static_cast<uint8_t>(c));
      // A code that began a sub-document set its count itself; one that
      // ended one (the data ran out) leaves nothing to count.
      if (inside != 0 && v_.subCode == inside) v_.subRead = AddCapped(v_.subRead, taken_);
      switch (go) {
        case Go::On:
        case Go::Damaged: break;
        case Go::Stop: return 0;
        case Go::End: return -1;
      }
    }
  }

 private:
  int Byte() {
    ++taken_;
    return sf::FilterStreamGetByte(s_);
  }
  uint16_t Word() {
    const int hi = Byte();
    const int lo = Byte();
    return static_cast<uint16_t>((hi < 0 ? 0 : hi) << 8 | (lo < 0 ? 0 : lo));
  }
  uint32_t Dword() {
    const uint32_t hi = Word();
    return hi << 16 | Word();
  }
  // False when the data ends first.
  bool Skip(uint64_t n) {
    while (n > 0) {
      const std::span<const uint8_t> held = sf::FilterStreamBuffered(s_);
      if (held.empty()) return false;
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, held.size()));
      sf::FilterStreamSkip(s_, k);
      taken_ += k;
      n -= k;
    }
    return true;
  }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  // To `at` (a place after `from`, the place now being at or past `from`).
  void MoveTo(uint32_t from, uint64_t at) {
    const uint32_t now = Tell();
    if (at >= now) {
      Skip(at - now);
    } else {
      sf::FilterStreamSeek(s_, static_cast<int32_t>(std::max<uint64_t>(at, from)), HOSTSEEK_SET);
    }
  }

  // ---- ends ----

  Go EndOfData() {
    if (v_.subCode != 0) {
      CloseSubDocument();
      d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    }
    d_.out.Break(SO_BREAK_EOF, 0);
    return Go::End;
  }

  // A function not closed by its code, or cut by the end of the data.
  Go Damaged() {
    d_.out.ReportError(SO_ERROR_BADDATA);
    if (v_.subCode != 0 && sf::FilterStreamBuffered(s_).empty()) {
      CloseSubDocument();
      d_.out.Break(SO_BREAK_SUBDOCEND, 0);
    }
    return Go::Damaged;
  }

  Go Checked(uint8_t code) { return Byte() == code ? Go::On : Damaged(); }

  // ---- sub-documents ----

  void CloseSubDocument() {
    const uint32_t position = v_.position;
    v_ = d_.state.outer;
    v_.position = position;
    v_.subCode = 0;
    v_.subKind = 0;
  }

  // The bytes read reached its length (or passed it: the count was wrong,
  // and the reading goes back to where its length says it ends).
  bool SubDocumentEnds() {
    if (v_.subRead > v_.subLength) {
      d_.out.ReportError(SO_ERROR_BADDATA);
      const uint32_t now = Tell();
      const uint32_t over = v_.subRead - v_.subLength;
      sf::FilterStreamSeek(s_, static_cast<int32_t>(now > over ? now - over : 0), HOSTSEEK_SET);
    }
    const Save inside = v_;
    CloseSubDocument();
    Skip(kSubDocTrailer);
    if (d_.out.Break(SO_BREAK_SUBDOCEND, 0)) return false;
    FormatBack(inside);
    return true;
  }

  // The host is given the format outside again: what the sub-document
  // turned on goes off, and the rest is sent as a read's start sends it.
  void FormatBack(const Save& inside) {
    const uint8_t outside = v_.attributes;
    for (uint8_t mask = 1; mask != 0; mask = static_cast<uint8_t>(mask << 1)) {
      if ((inside.attributes & mask) == 0) continue;
      const bool same = (outside & mask) != 0 && (mask != kUnderline || inside.underlineKind == v_.underlineKind);
      if (same) continue;
      const uint16_t attr = mask == kUnderline ? UnderlineAttr(inside.underlineKind) : AttrOf(mask);
      if (attr != 0) d_.out.SetCharAttr(attr, SO_OFF);
    }
    Prologue(d_);
  }

  Go SubDocument(uint8_t code) {
    const uint32_t length = Dword();
    const uint32_t contentAt = Tell();
    const uint64_t whole = uint64_t{length} + kSubDocTrailer;
    if (v_.subCode != 0 || (code == 0xD1 && length <= kHeaderMinimum)) {
      // Inside a sub-document, or too short for a header: read past it.
      return Skip(whole) ? Go::On : Damaged();
    }
    Save& o = d_.state.outer;
    o = v_;
    uint32_t header = 0;
    uint16_t kind = 0;
    uint16_t detail = 0;
    int32_t left = 0;
    int32_t right = 0;
    if (code == 0xD1) {
      const int flags = Byte();
      const auto b = static_cast<uint8_t>(flags < 0 ? 0 : flags);
      kind = (b & 0x02) != 0 ? uint16_t{SO_SUBDOC_HEADER} : uint16_t{SO_SUBDOC_FOOTER};
      detail = (b & 3) != 0 ? 3 : (b & 4) != 0 ? 2 : 1;
      Skip(14);
      left = PointsAsTwips(Word());
      right = PointsAsTwips(Word());
      header = kHeaderMinimum;
    } else {
      Byte();
      detail = Word();
      kind = SO_SUBDOC_FOOTNOTE;
      Skip(8);
      left = PointsAsTwips(Word());
      right = PointsAsTwips(Word());
      Skip(4);
      const uint16_t n1 = Word();
      Skip(uint64_t{n1} * 2);
      const uint16_t n2 = Word();
      header = 23u + 2u * n1 + 4u * n2;
      if (header > length) {
        // Its own header claims more than the whole: not a footnote.
        d_.out.ReportError(SO_ERROR_BADDATA);
        MoveTo(contentAt, contentAt + whole);
        return Go::On;
      }
      Skip(uint64_t{n2} * 4);
    }
    if (sf::FilterStreamBuffered(s_).empty()) return Damaged();
    v_.subCode = code;
    v_.subKind = kind;
    v_.subDetail = detail;
    v_.subLength = length;
    v_.subRead = header;
    v_.leftMargin = left;
    v_.rightMargin = right;
    v_.leftIndent = 0;
    v_.rightIndent = 0;
    if (d_.out.Break(SO_BREAK_SUBDOCBEGIN, 0)) return Go::Stop;
    d_.out.SetSubdocType(kind, detail);
    SendMargins(d_);
    SendIndents(d_);
    return Go::On;
  }

  // ---- formats ----

  void Attribute(uint8_t mask, uint16_t attr, bool on) {
    const bool set = (v_.attributes & mask) != 0;
    if (on == set) return;
    v_.attributes = static_cast<uint8_t>(on ? v_.attributes | mask : v_.attributes & ~mask);
    if (mask == kUnderline) attr = UnderlineAttr(v_.underlineKind);
    if (attr != 0) d_.out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  }

  // The next column's left margin, told to the host now (`tell`) or by the
  // caller.
  void NextColumnMargins(bool tell = true) {
    if (v_.columns == 0) return;
    if (v_.column == 0 || v_.column >= v_.columns) {
      v_.column = 1;
      v_.columnEntry = v_.columnList;
    } else {
      ++v_.column;
    }
    const uint32_t back = Tell();
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(v_.columnEntry), HOSTSEEK_SET) == 0) {
      const uint16_t left = sf::GetWordBigEndian(s_);
      v_.leftMargin = PointsAsTwips(left);
      v_.leftIndent = 0;
    }
    v_.columnEntry += 4;
    sf::FilterStreamSeek(s_, static_cast<int32_t>(back), HOSTSEEK_SET);
    if (tell) SendColumnFormat();
  }

  void SendColumnFormat() {
    SendMargins(d_);
    SendIndents(d_);
  }

  // A paragraph end. What it changes is in the state before the break
  // (its byte in the sub-document's count too), so that a stop leaves the
  // place the next read starts from; the host is told after the break, or
  // by the next read's start.
  Go ParagraphEnd(bool columnsFirst) {
    Save& v = v_;
    const bool columns = columnsFirst && v.column != 0;
    if (columns) NextColumnMargins(false);
    const bool indents = v.leftIndent != 0 || v.rightIndent != 0 || v.firstLine != 0;
    const bool align = v.alignOnce != 0;
    v.leftIndent = v.rightIndent = v.firstLine = 0;
    v.alignOnce = 0;
    if (v.subCode != 0) v.subRead = AddCapped(v.subRead, taken_);
    taken_ = 0;
    if (d_.out.Break(SO_BREAK_PARAGRAPH, 0)) return Go::Stop;
    if (columns) SendMargins(d_);
    if (indents || columns) d_.out.SetParaIndents(0, 0, 0);
    if (align) d_.out.SetParaAlign(v.alignment);
    return Go::On;
  }

  void Special(uint16_t code) { d_.out.EmitSpecial(code, SO_CLASS_TEXT); }

  Go Single(uint8_t c) {
    switch (c) {
      case 0x09: case 0x89: Special(SO_SPECIAL_TAB); break;
      case 0x0A: return ParagraphEnd(false);
      case 0x0B:
        if (v_.column != 0) NextColumnMargins();
        d_.out.EmitChar(' ');
        break;
      case 0x0C:
        Special(SO_SPECIAL_PAGEBREAK);
        if (v_.column != 0) NextColumnMargins();
        break;
      case 0x0D: d_.out.EmitChar(' '); break;
      case 0x2D: Special(SO_SPECIAL_HARDHYPHEN); break;
      case 0x87:
        v_.savedLeft = v_.leftMargin;
        v_.savedRight = v_.rightMargin;
        NextColumnMargins();
        break;
      case 0x88: case 0xAF:
        // An end without a beginning has no margins to give back.
        if (v_.column == 0) break;
        v_.column = 0;
        v_.leftIndent = 0;
        v_.rightIndent = 0;
        v_.leftMargin = v_.savedLeft;
        v_.rightMargin = v_.savedRight;
        SendColumnFormat();
        break;
      case 0x8C: return ParagraphEnd(true);
      case 0x8F: Special(SO_SPECIAL_PAGENUMBER); break;
      case 0x92: Attribute(kStrike, SO_ATTR_STRIKEOUT, true); break;
      case 0x93: Attribute(kStrike, SO_ATTR_STRIKEOUT, false); break;
      case 0x94: Attribute(kUnderline, 0, true); break;
      case 0x95: Attribute(kUnderline, 0, false); break;
      case 0x9D: Attribute(kBold, SO_ATTR_BOLD, true); break;
      case 0x9C: Attribute(kBold, SO_ATTR_BOLD, false); break;
      case 0xA0: Special(SO_SPECIAL_HARDSPACE); break;
      case 0xA9: case 0xAA: d_.out.EmitChar('-'); break;
      case 0xAB:
        d_.out.EmitChar('-');
        if (v_.column != 0) NextColumnMargins();
        break;
      case 0xAC: case 0xAD: Special(SO_SPECIAL_SOFTHYPHEN); break;
      case 0xAE:
        Special(SO_SPECIAL_SOFTHYPHEN);
        if (v_.column != 0) NextColumnMargins();
        break;
      case 0xB0:
        v_.column = 0;
        return ParagraphEnd(false);
      case 0xB2: Attribute(kItalic, SO_ATTR_ITALIC, true); break;
      case 0xB3: Attribute(kItalic, SO_ATTR_ITALIC, false); break;
      case 0xB4: Attribute(kShadow, SO_ATTR_SHADOW, true); break;
      case 0xB5: Attribute(kShadow, SO_ATTR_SHADOW, false); break;
      case 0xB6: Attribute(kOutline, SO_ATTR_OUTLINE, true); break;
      case 0xB7: Attribute(kOutline, SO_ATTR_OUTLINE, false); break;
      case 0xBD: Attribute(kSubscript, SO_ATTR_SUBSCRIPT, true); break;
      case 0xB8: Attribute(kSubscript, SO_ATTR_SUBSCRIPT, false); break;
      case 0xBC: Attribute(kSuperscript, SO_ATTR_SUPERSCRIPT, true); break;
      case 0xB9: Attribute(kSuperscript, SO_ATTR_SUPERSCRIPT, false); break;
      default: break;
    }
    return Go::On;
  }

  // C9: the old list is passed over, the new one replaces the stops; both
  // lie within the function's length.
  Go TabSet() {
    const uint32_t length = Dword();
    const uint32_t listAt = Tell();
    uint32_t used = 0;
    auto entry = [&](int& kind, uint16_t& word) {
      if (used >= length) return false;
      kind = Byte();
      ++used;
      if (kind < 0 || kind == 0xFF) return false;
      word = Word();
      used += 2;
      return true;
    };
    int kind = 0;
    uint16_t word = 0;
    while (entry(kind, word)) {
    }
    v_.tabCount = 0;
    while (entry(kind, word)) {
      if ((kind & 0x80) != 0) {
        if (v_.tabCount == 0) continue;
        const int repeat = -static_cast<int8_t>(kind);
        for (int r = 0; r < repeat && v_.tabCount < kMaxTabs; ++r) {
          const uint16_t last = v_.tabCount;
          v_.tabPosition[last] = static_cast<uint16_t>(v_.tabPosition[last - 1] + word * 20u);
          v_.tabKind[last] = v_.tabKind[last - 1];
          v_.tabCount = static_cast<uint16_t>(last + 1);
        }
      } else if (v_.tabCount < kMaxTabs) {
        v_.tabPosition[v_.tabCount] = static_cast<uint16_t>(word * 20u);
        v_.tabKind[v_.tabCount] = static_cast<uint8_t>(kind);
        ++v_.tabCount;
      }
    }
    SendTabStops(d_);
    MoveTo(listAt, uint64_t{listAt} + length + 4);
    taken_ = static_cast<uint64_t>(length) + 9;
    return Checked(0xC9);
  }

  // Functions up to the next byte equal to their code; EB gives a date, a
  // time or both.
  Go UpToCode(uint8_t code) {
    bool date = false;
    bool time = false;
    for (;;) {
      const int b = Byte();
      if (b < 0) return Damaged();
      if (b == code) return Go::On;
      if (code != 0xEB) continue;
      if (b >= 0xE1 && b <= 0xE6 && !date) {
        date = true;
        Special(SO_SPECIAL_DATE);
      } else if ((b == 0xE0 || (b >= 0xE7 && b <= 0xE9)) && !time) {
        time = true;
        Special(SO_SPECIAL_TIME);
      }
    }
  }

  Go LengthSkipped(uint8_t code) {
    const uint32_t length = Dword();
    if (!Skip(uint64_t{length} + 4)) return Damaged();
    return Checked(code);
  }

  Go Function(uint8_t code) {
    if (const uint8_t n = kSkipLength[code - 0xC0u]; n != 0) return Skip(n) ? Go::On : Damaged();
    Save& v = v_;
    switch (code) {
      case 0xC0: {
        Skip(4);
        const uint16_t left = Word();
        const uint16_t right = Word();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.leftMargin = PointsAsTwips(left);
        v.rightMargin = PointsAsTwips(right);
        SendMargins(d_);
        ZeroIndents(d_);
        return Go::On;
      }
      case 0xC1:
        Byte();
        v.lineSpacing = static_cast<uint8_t>(std::max(Byte(), 0));
        Byte();
        SendSpacing(d_);
        return Go::On;
      case 0xC2: {
        const uint16_t w = Word();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.firstLine -= PointsAsTwips(w);
        SendIndents(d_);
        return Go::On;
      }
      case 0xC3: case 0xC4: {
        const int b = Byte();
        Skip(5);
        if (code == 0xC3 && b == 0) {
          d_.out.SetParaAlign(SO_ALIGN_CENTER);
          v.alignOnce = 1;
        } else if (code == 0xC4 && b == 0x0A) {
          d_.out.SetParaAlign(SO_ALIGN_RIGHT);
          v.alignOnce = 1;
        } else if (code == 0xC4) {
          Special(SO_SPECIAL_TAB);
        }
        return Go::On;
      }
      case 0xC9: return TabSet();
      case 0xCB:
        Skip(3);
        v.fontNumber = static_cast<uint16_t>(std::max(Byte(), 0));
        Byte();
        d_.out.SelectFont(v.fontNumber);
        return Go::On;
      case 0xCC: {
        Skip(2);
        const uint16_t w = Word();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.leftIndent = v.firstLine = PointsAsTwips(w);
        SendIndents(d_);
        return Go::On;
      }
      case 0xD1: case 0xE2: return SubDocument(code);
      case 0xD5: {
        Byte();
        const int h = std::max(Byte(), 0);
        Byte();
        v.lineRule = h == 0 ? uint8_t{SO_SPACING_LINES} : uint8_t{SO_SPACING_EXACT};
        v.lineHeight = h == 0 ? 240u : static_cast<uint32_t>(PointsAsTwips(static_cast<uint16_t>(h)));
        SendSpacing(d_);
        return Go::On;
      }
      case 0xD8: {
        Byte();
        const int x = Byte();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.decimalChar = static_cast<uint8_t>(x);
        return Go::On;
      }
      case 0xDA: {
        Byte();
        const auto kind = static_cast<uint8_t>(std::max(Byte(), 0) & 3);
        Byte();
        if (kind != v.underlineKind && (v.attributes & kUnderline) != 0) {
          if (const uint16_t old = UnderlineAttr(v.underlineKind); old != 0) d_.out.SetCharAttr(old, SO_OFF);
          d_.out.SetCharAttr(UnderlineAttr(kind), SO_ON);
        }
        v.underlineKind = kind;
        return Go::On;
      }
      case 0xE0: {
        const uint16_t w = Word();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.firstLine += PointsAsTwips(w);
        v.leftIndent = v.firstLine;
        v.rightIndent += PointsAsTwips(w);
        SendIndents(d_);
        return Go::On;
      }
      case 0xE1: {
        const int x = Byte();
        Byte();
        if (x == 0xFF) {
          d_.out.EmitClassChar(0xFF, SO_CLASS_TEXT);
        } else if (x > 0) {
          d_.out.EmitChar(static_cast<uint16_t>(x));
        }
        return Go::On;
      }
      case 0xEA: case 0xEB: case 0xEE: case 0xEF: return UpToCode(code);
      case 0xF3: {
        Skip(97);
        v.columns = static_cast<uint8_t>(std::max(Byte(), 0) & 0x7F);
        v.columnList = v.columnEntry = Tell();
        return Skip(97) ? Go::On : Damaged();
      }
      case 0xF4:
        Byte();
        v.fontSize = static_cast<uint16_t>(std::max(Byte(), 0) * 2);
        Byte();
        d_.out.SetFontHeight(v.fontSize);
        return Go::On;
      case 0xFB: {
        Byte();
        const int j = Byte();
        if (Checked(code) != Go::On) return Go::Damaged;
        v.alignment = j == 1   ? uint8_t{SO_ALIGN_CENTER}
                      : j == 2 ? uint8_t{SO_ALIGN_RIGHT}
                      : j == 3 ? uint8_t{SO_ALIGN_JUSTIFY}
                               : uint8_t{SO_ALIGN_LEFT};
        d_.out.SetParaAlign(v.alignment);
        return Go::On;
      }
      case 0xDF: case 0xF5: case 0xFA: case 0xFE: return LengthSkipped(code);
      default: return Go::On;
    }
  }

  Go Code(uint8_t c) {
    switch (kByteKinds[c]) {
      case kSingle: return Single(c);
      case kFunction: return Function(c);
      default: return Go::On;
    }
  }

  Doc& d_;
  Save& v_;
  sf::FilterStream* s_;
  uint64_t taken_ = 0;  // bytes of the code being read
};

int16_t Open(Doc& d, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.state.~State();
  new (&d.state) State();
  if (info != nullptr) {
    info->fileClass = kClass;
    info->charSet = CHARSET_MAC;
    std::memset(info->typeName, 0, SF_TYPENAME_SIZE);
    std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
  }
  InitialFormat(d.save);
  uint32_t start = 0;
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  if (sf::FilterStreamGetByte(s) == 0) {
    sf::FilterStreamSeek(s, 74, HOSTSEEK_SET);
    if (sf::FilterStreamGetByte(s) == 0) start = kMacBinaryLength;
  }
  if (wp::headerless::Enciphered(s, start)) return -4;
  sf::FilterStreamSeek(s, static_cast<int32_t>(start), HOSTSEEK_SET);
  d.save.position = sf::FilterStreamTell(s);
  d.state.start = d.save;
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 192;
  static constexpr uint16_t kPrivateDataSize = 384;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, kClass, kTypeName, CHARSET_MAC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:59:18";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = macwp1::State;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return macwp1::Open(d, info);
  }
  static int16_t Read(Doc& d);
  // The default seek, marked: a read after it that starts inside a
  // sub-document first rebuilds the state outside it.
  static int16_t Seek(Doc& d) { return wp::headerless::MarkedSeek(d); }
};

// The state outside the sub-document a return lands in: the section read
// again silently up to the place, so that the slot is the straight read's.
void RebuildOuter(Doc& d) {
  if (!wp::headerless::ReplayToPlace<Traits>(d, [](Doc&) {})) d.state.outer = d.state.start;
}

int16_t Traits::Read(Doc& d) {
  if (wp::headerless::TakeReturn(d)) {
    ValidateSave(d.save);
    if (d.save.subCode != 0) RebuildOuter(d);
  }
  Prologue(d);
  return Reader(d).Run();
}

}  // namespace
}  // namespace macwp1

SF_DEFINE_FILTER(macwp1::Traits)
