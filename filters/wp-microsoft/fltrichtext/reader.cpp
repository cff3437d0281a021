// Rich Text Format: opening, the read loop, formatting, tables and pictures.
#include <cstring>

#include "keywords.hpp"
#include "richtext.hpp"
#include "sf/frame.hpp"
#include "sf/platform.h"

namespace rtf {
namespace {

constexpr uint16_t kFileId = 1028;
constexpr char kTypeName[] = "Microsoft Rich Text Format";
constexpr int32_t kDefaultLeftMargin = 1800;
constexpr int32_t kDefaultRightEdge = 10440;
constexpr int32_t kPageWidth = 12240;
constexpr uint16_t kPictureDefault = 1440;
constexpr uint8_t kDeepest = kLevels - 1;
constexpr uint8_t kSticky = 255;

// Character attributes: bits of attrA | attrB << 8, in the order they are sent.
namespace bit {
enum : uint16_t {
  kBold = 0x01, kCaps = 0x02, kUnder = 0x04, kWordUnder = 0x08, kDotUnder = 0x10,
  kDoubleUnder = 0x20, kItalic = 0x40, kHidden = 0x80, kStrike = 0x100, kShadow = 0x200,
  kOutline = 0x400, kSmallCaps = 0x800, kSub = 0x1000, kSuper = 0x2000
};
}  // namespace bit
struct AttrBit {
  uint16_t mask;
  uint16_t attr;
};
constexpr AttrBit kAttrOrder[] = {
    {bit::kBold, SO_ATTR_BOLD},           {bit::kItalic, SO_ATTR_ITALIC},
    {bit::kUnder, SO_ATTR_UNDERLINE},     {bit::kWordUnder, SO_ATTR_WORDUNDERLINE},
    {bit::kDotUnder, SO_ATTR_DOTTEDUNDERLINE}, {bit::kDoubleUnder, SO_ATTR_DOUBLEUNDERLINE},
    {bit::kSmallCaps, SO_ATTR_SMALLCAPS}, {bit::kCaps, SO_ATTR_CAPS},
    {bit::kOutline, SO_ATTR_OUTLINE},     {bit::kShadow, SO_ATTR_SHADOW},
    {bit::kSub, SO_ATTR_SUBSCRIPT},       {bit::kSuper, SO_ATTR_SUPERSCRIPT},
    {bit::kStrike, SO_ATTR_STRIKEOUT},
};
constexpr uint16_t kUnderlines[] = {bit::kUnder, bit::kWordUnder, bit::kDotUnder, bit::kDoubleUnder};

uint16_t Attrs(const Format& f) { return static_cast<uint16_t>(f.attrA | (f.attrB << 8)); }
void SetAttrs(Format& f, uint16_t bits) {
  f.attrA = static_cast<uint8_t>(bits & 0xFF);
  f.attrB = static_cast<uint8_t>(bits >> 8);
}
uint16_t AttrOf(uint16_t mask) {
  for (const AttrBit& a : kAttrOrder) {
    if (a.mask == mask) return a.attr;
  }
  return 0;
}

Format DefaultFormat() {
  Format f{};
  f.lineSpacing = 240;
  f.align = SO_ALIGN_LEFT;
  f.size = 24;
  f.unicodeFallback = 1;
  return f;
}

int32_t Sum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

enum class Flow { Go, Stop, End };

void NoteCheckpoint(Checkpoints& marks, const Save& save, const State& st, uint32_t at);

class Reader {
 public:
  explicit Reader(Doc& d) : Reader(d.save, d.state, d.fs(), d.out) {
    checkpoints_ = &d.state.checkpoints;
  }
  Reader(Save& save, State& st, sf::FilterStream* s, const sf::Output& out)
      : save_(save), st_(st), s_(s), out_(out) {}

  int16_t Run() {
    st_.tabKindNext = SO_TAB_LEFT;
    st_.tabLeaderNext = 0;
    st_.tabsPending = true;
    ResendAll();
    for (;;) {
      const int c = sf::FilterStreamGetByte(s_);
      if (c < 0) return EndDocument(true);
      const Flow f = Byte(c);
      if (f == Flow::Stop && checkpoints_ != nullptr) {
        NoteCheckpoint(*checkpoints_, save_, st_, sf::FilterStreamTell(s_));
      }
      if (f != Flow::Go) return f == Flow::Stop ? 0 : -1;
    }
  }

  // Reads on up to the position `to` (or the document's end) through an
  // output that stops at no break: what a seek rebuilds the state with.
  void Replay(uint32_t to) {
    while (sf::FilterStreamTell(s_) < to) {
      const int c = sf::FilterStreamGetByte(s_);
      if (c < 0 || Byte(c) == Flow::End) return;
    }
  }

 private:
  Format& Cur() { return save_.levels[save_.level % kLevels]; }
  bool InPicture() const { return (save_.flags & kPicture) != 0; }
  uint8_t Depth() const {
    const unsigned depth = save_.level + unsigned{save_.overflow};
    return static_cast<uint8_t>(depth < kSticky ? depth : kSticky);
  }

  // ---- output of formatting ----

  void SendIndents(const Format& f) {
    out_.SetParaIndents(f.leftIndent, f.rightIndent, Sum(f.leftIndent, f.firstIndent));
  }
  void SendSpacing(const Format& f) {
    const bool exact = f.lineSpacing < 0;
    const uint32_t line = exact ? 0u - static_cast<uint32_t>(f.lineSpacing)
                                : static_cast<uint32_t>(f.lineSpacing);
    out_.SetParaSpacing(exact ? SO_SPACING_EXACT : SO_SPACING_ATLEAST, static_cast<int32_t>(line),
                        int32_t{f.spaceBefore}, int32_t{f.spaceAfter});
  }
  void ResendAll() {
    const Format& f = Cur();
    out_.SetMargins(st_.leftMargin, st_.rightEdge);
    SendIndents(f);
    out_.SetParaAlign(f.align);
    SendSpacing(f);
    const uint16_t bits = Attrs(f);
    for (const AttrBit& a : kAttrOrder) {
      if ((bits & a.mask) != 0) out_.SetCharAttr(a.attr, SO_ON);
    }
    out_.SetFontHeight(f.size);
    out_.SelectFont(f.font);
  }
  void SendDifferences(const Format& now, const Format& before) {
    if (now.size != before.size) out_.SetFontHeight(now.size);
    if (now.font != before.font) out_.SelectFont(now.font);
    const uint16_t a = Attrs(now);
    const uint16_t b = Attrs(before);
    for (const AttrBit& bit : kAttrOrder) {
      if (((a ^ b) & bit.mask) != 0) out_.SetCharAttr(bit.attr, (a & bit.mask) ? SO_ON : SO_OFF);
    }
    out_.SetParaAlign(now.align);
    SendIndents(now);
    SendSpacing(now);
  }
  void Toggle(uint16_t mask, bool on) {
    Format& f = Cur();
    const uint16_t bits = Attrs(f);
    if (on == ((bits & mask) != 0)) return;
    SetAttrs(f, static_cast<uint16_t>(on ? bits | mask : bits & ~mask));
    out_.SetCharAttr(AttrOf(mask), on ? SO_ON : SO_OFF);
  }
  void Underline(uint16_t which) {
    if ((Attrs(Cur()) & which) != 0) return;
    for (uint16_t u : kUnderlines) {
      if (u != which) Toggle(u, false);
    }
    Toggle(which, true);
  }
  void NoUnderline() {
    for (uint16_t u : kUnderlines) Toggle(u, false);
  }

  // ---- text ----

  // A row has ended and the paragraph is not in the table: the table ends.
  void TableCheck() {
    if ((save_.flags & kRowEnded) == 0) return;
    save_.flags = static_cast<uint8_t>(save_.flags & ~kRowEnded);
    if ((save_.flags & kInTable) == 0) EndTable();
  }
  void EndTable() {
    if ((save_.flags & kTableOpen) == 0) return;
    save_.flags = static_cast<uint8_t>(save_.flags & ~kTableOpen);
    out_.EndTable();
  }
  void Text(uint16_t c) {
    if (InPicture()) return;
    TableCheck();
    if (c == 0xFF) {
      out_.EmitClassChar(c, SO_CLASS_TEXT);
    } else {
      out_.EmitChar(c);
    }
  }
  void Special(uint16_t code) {
    if (InPicture()) return;
    TableCheck();
    out_.EmitSpecial(code, SO_CLASS_TEXT);
  }
  void Substitute(uint16_t c, int times = 1) {
    if (InPicture()) return;
    for (int i = 0; i < times; ++i) out_.EmitChar(c);
  }

  // ---- groups ----

  void OpenGroup() {
    save_.fallbackLeft = 0;
    if (save_.level < kDeepest) {
      save_.levels[save_.level + 1] = save_.levels[save_.level];
      ++save_.level;
    } else if (save_.overflow < kSticky) {
      ++save_.overflow;
    }
  }
  // Closes one group; formatting is sent again only when resend is set.
  // A close below the outermost group ends the document.
  Flow CloseGroup(bool resend) {
    save_.fallbackLeft = 0;
    const bool picture = InPicture() && Depth() == save_.pictureLevel;
    if (picture) save_.flags = static_cast<uint8_t>(save_.flags & ~kPicture);
    bool outermost = false;
    if (save_.overflow > 0) {
      if (save_.overflow < kSticky) --save_.overflow;
    } else if (save_.level == 0) {
      outermost = true;
    } else {
      --save_.level;
      const Format& now = save_.levels[save_.level];
      const Format& left = save_.levels[save_.level + 1];
      // The group's tab stops end with it: the restored ones are sent at the
      // next paragraph end, as after "tx".
      if (!SameTabs(now, left)) st_.tabsPending = true;
      if (resend) SendDifferences(now, left);
    }
    if (picture) EmbedPicture();
    if (outermost) {
      EndDocument(false);
      return Flow::End;
    }
    return Flow::Go;
  }
  int16_t EndDocument(bool tableCheck) {
    if (tableCheck) TableCheck();
    EndTable();
    out_.Break(SO_BREAK_EOF, 0);
    return -1;
  }
  // Skips the rest of the group the last control word stands in, and
  // closes it without sending formatting.
  Flow SkipRest() {
    tok_.code = Code::None;
    if (!SkipGroupFrom(s_, sf::FilterStreamGetByte(s_))) return Flow::Go;
    return CloseGroup(false);
  }

  // ---- the byte loop ----

  // One byte of the document; while the fallback of a \uN is passed over
  // its characters are dropped (a group brace ends the fallback).
  Flow Byte(int c) {
    if (save_.fallbackLeft == 0) return Process(c);
    switch (c) {
      case '{':
      case '}': save_.fallbackLeft = 0; return Process(c);
      case 0:
      case '\r':
      case '\n': return Process(c);
      case '\\': return FallbackControl();
      default:
        --save_.fallbackLeft;
        groupOpened_ = false;
        return Flow::Go;
    }
  }

  Flow Process(int c) {
    // Bytes the loop ignores leave a group's '{' the last thing read.
    const bool opened = groupOpened_;
    groupOpened_ = false;
    switch (c) {
      case 0: groupOpened_ = opened; return Flow::Go;
      case '\\': return ControlWord(opened);
      case '{': OpenGroup(); groupOpened_ = true; return Flow::Go;
      case '}': return CloseGroup(true);
      case '\t': Special(SO_SPECIAL_TAB); return Flow::Go;
      case '\r':
      case '\n':
        if (!InPicture()) {
          groupOpened_ = opened;
          return Flow::Go;
        }
        if (!SkipGroupFrom(s_, sf::FilterStreamGetByte(s_))) return Flow::Go;
        return CloseGroup(true);
      default: Text(static_cast<uint16_t>(c)); return Flow::Go;
    }
  }

  // A destination ("\\*") is only taken as one when it opens its group.
  Flow ControlWord(bool groupOpened) {
    ReadToken(s_, tok_, groupOpened);
    return Act();
  }

  // A control word or symbol among the fallback characters of a \uN: a
  // hex escape, a control symbol or a word that stands for a character
  // counts as one of them and is dropped; any other word (a paragraph end,
  // a formatting word) is not part of the fallback and acts as usual.
  Flow FallbackControl() {
    groupOpened_ = false;
    ReadToken(s_, tok_, false);
    const bool word = tok_.word[0] >= 'a' && tok_.word[0] <= 'z';
    if (word && !StandsForACharacter(FindKeyword(tok_))) return Act();
    --save_.fallbackLeft;
    return Flow::Go;
  }
  static bool StandsForACharacter(int k) {
    switch (k) {
      case kLquote: case kRquote: case kEmdash: case kEndash: case kBullet:
      case kLdblquote: case kRdblquote:
        return true;
      default: return false;
    }
  }

  // The token just read: its keyword's action, then its code.
  Flow Act() {
    const int k = FindKeyword(tok_);
    if (k >= 0) {
      const Flow f = Keyword(k);
        if (f != Flow::Go) return f;
    } else if (tok_.hasNumber && std::strcmp(tok_.word, "bin") == 0) {
      SkipRaw(s_, tok_.wide);
    }
    switch (tok_.code) {
      case Code::None: return Flow::Go;
      case Code::Hex: return EscapedByte(tok_.value);
      case Code::Literal: Text(tok_.value); return Flow::Go;
      case Code::HardSpace: Special(SO_SPECIAL_HARDSPACE); return Flow::Go;
      case Code::HardHyphen: Special(SO_SPECIAL_HARDHYPHEN); return Flow::Go;
      case Code::CloseGroup: return CloseGroup(true);
    }
    return Flow::Go;
  }

  // A byte written as an escape: a brace or backslash is text.
  Flow EscapedByte(uint8_t value) {
    if (value == '{' || value == '}' || value == '\\') {
      Text(value);
      return Flow::Go;
    }
    return Process(value);
  }

  // \uN: the character as the document's character set has it, and its
  // fallback passed over; without it, nothing, and the fallback is read.
  Flow Unicode(int32_t n) {
    if (!tok_.hasNumber || st_.charset == nullptr) return Flow::Go;
    const int b = st_.charset->ByteOf(static_cast<uint16_t>(n));  // negative N: N + 65536
    if (b < 0) return Flow::Go;
    const Flow f = EscapedByte(static_cast<uint8_t>(b));
    save_.fallbackLeft = Cur().unicodeFallback;
    return f;
  }

  Flow Break(uint16_t code) { return out_.Break(code, 0) ? Flow::Stop : Flow::Go; }

  // ---- keywords ----

  Flow Keyword(int k) {
    const int32_t n = tok_.param;
    Format& f = Cur();
    switch (k) {
      case kMargl: st_.leftMargin = n; SendMargins(); break;
      case kMargr: st_.rightEdge = Sum(kPageWidth, static_cast<int32_t>(0u - static_cast<uint32_t>(n)));
        SendMargins(); break;
      case kPar: TableCheck(); SendTabsIfPending(); return Break(SO_BREAK_PARAGRAPH);
      case kPard: ResetParagraph(); break;
      case kPlain: ResetCharacters(); break;
      case kPage: case kColumn: case kSect: Special(SO_SPECIAL_PAGEBREAK); break;
      case kFi: f.firstIndent = n; SendIndents(f); break;
      case kRi: f.rightIndent = n; SendIndents(f); break;
      case kLi: f.leftIndent = n; SendIndents(f); break;
      case kFooter: case kFooterl: case kFooterr: case kFooterf: case kFootnote:
      case kHeader: case kHeaderl: case kHeaderr: case kHeaderf: case kColortbl:
      case kStylesheet: case kInfo:
        return SkipRest();
      case kFonttbl: return FontTable();
      case kCell: return Cell();
      case kRow: return Row();
      case kIntbl: InTable(); break;
      case kI: case kI0: Toggle(bit::kItalic, k == kI); break;
      case kB: case kB0: Toggle(bit::kBold, k == kB); break;
      case kOutl: case kOutl0: Toggle(bit::kOutline, k == kOutl); break;
      case kShad: case kShad0: Toggle(bit::kShadow, k == kShad); break;
      case kScaps: case kScaps0: Toggle(bit::kSmallCaps, k == kScaps); break;
      case kCaps: case kCaps0: Toggle(bit::kCaps, k == kCaps); break;
      case kStrike: case kStrike0: Toggle(bit::kStrike, k == kStrike); break;
      case kUl: Underline(bit::kUnder); break;
      case kUldb: Underline(bit::kDoubleUnder); break;
      case kUlw: Underline(bit::kWordUnder); break;
      case kUld: Underline(bit::kDotUnder); break;
      case kUlnone: case kUl0: NoUnderline(); break;
      // Without a number the shift is the format's default, not 0.
      case kUp: Toggle(bit::kSuper, !tok_.hasNumber || n != 0); break;
      case kDn: Toggle(bit::kSub, !tok_.hasNumber || n != 0); break;
      case kLine: Special(SO_SPECIAL_LINEBREAK); break;
      case kTab: Special(SO_SPECIAL_TAB); break;
      case kTx: AddTab(n); break;
      case kTqr: st_.tabKindNext = SO_TAB_RIGHT; break;
      case kTqc: st_.tabKindNext = SO_TAB_CENTER; break;
      case kTqdec: st_.tabKindNext = SO_TAB_DECIMAL; break;
      case kTldot: st_.tabLeaderNext = 1; break;
      case kTlhyph: st_.tabLeaderNext = 2; break;
      case kTlul: st_.tabLeaderNext = 3; break;
      case kQl: Align(SO_ALIGN_LEFT); break;
      case kQr: Align(SO_ALIGN_RIGHT); break;
      case kQc: Align(SO_ALIGN_CENTER); break;
      case kQj: Align(SO_ALIGN_JUSTIFY); break;
      case kFs:
        if (static_cast<uint16_t>(n) != f.size) {
          f.size = static_cast<uint16_t>(n);
          out_.SetFontHeight(f.size);
        }
        break;
      case kF:
        if (static_cast<uint16_t>(n) != f.font) {
          f.font = static_cast<uint16_t>(n);
          out_.SelectFont(f.font);
        }
        break;
      case kSoftHyphen: Special(SO_SPECIAL_SOFTHYPHEN); break;
      case kSb: f.spaceBefore = static_cast<uint16_t>(n); SendSpacing(f); break;
      case kSa: f.spaceAfter = static_cast<uint16_t>(n); SendSpacing(f); break;
      case kSl: f.lineSpacing = n; SendSpacing(f); break;
      case kChpgn: Special(SO_SPECIAL_PAGENUMBER); break;
      case kChdate: Special(SO_SPECIAL_DATE); break;
      case kChtime: Special(SO_SPECIAL_TIME); break;
      case kTilde: Special(SO_SPECIAL_HARDSPACE); break;
      case kUnderscore: Special(SO_SPECIAL_HARDHYPHEN); break;
      case kObject: case kPict: StartPicture(); break;
      case kWmetafile: PictureSizes(kPictureDefault, kPictureDefault); break;
      case kPicw: case kObjw: st_.picWidth = st_.goalWidth = static_cast<uint16_t>(n); break;
      case kPich: case kObjh: st_.picHeight = st_.goalHeight = static_cast<uint16_t>(n); break;
      case kPicwgoal: st_.goalWidth = static_cast<uint16_t>(n); break;
      case kPichgoal: st_.goalHeight = static_cast<uint16_t>(n); break;
      case kObjdata: case kPicbpp:
        tok_.code = Code::None;
        if (!SkipToCloseBrace(s_)) return Flow::Go;
        return CloseGroup(true);
      case kLquote: case kRquote: Substitute('\''); break;
      case kEmdash: Substitute('-', 2); break;
      case kEndash: Substitute('-'); break;
      case kBullet: Substitute('*'); break;
      case kLdblquote: case kRdblquote: Substitute('"'); break;
      case kU: return Unicode(n);
      case kUc:
        if (tok_.hasNumber) f.unicodeFallback = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
        break;
      default: RowDefinitionWord(k, n); break;
    }
    return Flow::Go;
  }

  void Align(uint8_t align) {
    Cur().align = align;
    out_.SetParaAlign(align);
  }

  void SendMargins() {
    out_.SetMargins(st_.leftMargin, st_.rightEdge);
    out_.SetParaIndents(0, 0, 0);
  }
  void ResetParagraph() {
    Format& f = Cur();
    if (f.leftIndent != 0 || f.rightIndent != 0 || f.firstIndent != 0) {
      f.leftIndent = f.rightIndent = f.firstIndent = 0;
      out_.SetParaIndents(0, 0, 0);
    }
    if (f.lineSpacing != 240 || f.spaceBefore != 0 || f.spaceAfter != 0) {
      f.lineSpacing = 240;
      f.spaceBefore = f.spaceAfter = 0;
      out_.SetParaSpacing(SO_SPACING_ATLEAST, 240, 0, 0);
    }
    if (f.tabCount != 0) {
      f.tabCount = 0;
      st_.tabsPending = false;
      out_.BeginTabStops();
      out_.EndTabStops();
    }
    if (f.align != SO_ALIGN_LEFT) Align(SO_ALIGN_LEFT);
    save_.flags = static_cast<uint8_t>(save_.flags & ~kInTable);
  }

  void ResetCharacters() {
    Format& f = Cur();
    for (const AttrBit& a : kAttrOrder) Toggle(a.mask, false);
    if (f.font != 0) {
      f.font = 0;
      out_.SelectFont(0);
    }
    if (f.size != 0) {
      f.size = 24;
      out_.SetFontHeight(24);
    }
  }

  // ---- tab stops ----

  static bool SameTabs(const Format& a, const Format& b) {
    if (a.tabCount != b.tabCount) return false;
    for (int i = 0; i < a.tabCount && i < kMaxTabs; ++i) {
      if (a.tabPos[i] != b.tabPos[i] || a.tabKind[i] != b.tabKind[i]) return false;
    }
    return true;
  }

  void AddTab(int32_t position) {
    Format& f = Cur();
    if (f.tabCount < kMaxTabs) {
      f.tabPos[f.tabCount] = position;
      f.tabKind[f.tabCount] = static_cast<uint8_t>((st_.tabKindNext & 0x3F) | (st_.tabLeaderNext << 6));
      ++f.tabCount;
      st_.tabsPending = true;
    }
    st_.tabKindNext = SO_TAB_LEFT;
    st_.tabLeaderNext = 0;
  }
  void SendTabsIfPending() {
    if (!st_.tabsPending) return;
    static constexpr char kLeaders[] = {' ', '.', '-', '_'};
    const Format& f = Cur();
    out_.BeginTabStops();
    for (int i = 0; i < f.tabCount && i < kMaxTabs; ++i) {
      SoTabStop stop{};
      stop.type = static_cast<uint16_t>(f.tabKind[i] & 0x3F);
      stop.alignChar = stop.type == SO_TAB_DECIMAL ? uint16_t{'.'} : uint16_t{0};
      stop.leaderChar = static_cast<uint16_t>(kLeaders[f.tabKind[i] >> 6]);
      stop.position = f.tabPos[i];
      out_.DefineTabStop(stop);
    }
    out_.EndTabStops();
    st_.tabsPending = false;
  }

  // ---- tables ----

  uint8_t CellIndex() const { return save_.rowProgress & kCellIndexMask; }
  void SetCellIndex(uint8_t i) {
    save_.rowProgress = static_cast<uint8_t>((save_.rowProgress & ~kCellIndexMask) | (i & kCellIndexMask));
  }
  void SetDefined(bool on) {
    save_.rowProgress = static_cast<uint8_t>(on ? save_.rowProgress | kRowDefined
                                                : save_.rowProgress & ~kRowDefined);
  }

  void RowDefinitionWord(int k, int32_t n) {
    const RowWord what = ApplyRowWord(st_.row, k, n);
    if (what == RowWord::None) return;
    if (k == kTrowd) {
      SetCellIndex(0);
      save_.rowStart = sf::FilterStreamTell(s_);
      save_.rowProgress = static_cast<uint8_t>(save_.rowProgress | kRowFromTrowd);
    } else if (save_.rowStart == 0) {
      save_.rowStart = st_.bodyStart;
      save_.rowProgress = static_cast<uint8_t>(save_.rowProgress & ~kRowFromTrowd);
    }
    if (what == RowWord::Row) SetDefined(true);
  }

  void InTable() {
    if (st_.row.cellCount == 0) return;
    Format& f = Cur();
    f.leftIndent = f.rightIndent = 0;
    if ((save_.flags & kInTable) != 0) return;
    if ((save_.flags & kRowEnded) != 0) {
      save_.flags = static_cast<uint8_t>(save_.flags & ~kRowEnded);
      return;
    }
    if ((save_.flags & kTableOpen) != 0) {  // a new paragraph of a cell of the open table
      save_.flags = static_cast<uint8_t>(save_.flags | kInTable);
      return;
    }
    out_.BeginTable();
    SetDefined(true);
    save_.flags = static_cast<uint8_t>(save_.flags | kInTable | kTableOpen);
  }

  Flow Cell() {
    if (CellIndex() < st_.row.cellCount) SetCellIndex(static_cast<uint8_t>(CellIndex() + 1));
    if (st_.row.cellCount > 0) {
      Cur().leftIndent = 0;
      Cur().rightIndent = 0;
    }
    SendTabsIfPending();
    return Break(SO_BREAK_CELLEND);
  }

  SoBorder Border(const CellBorder& b) const {
    SoBorder out{};
    unsigned times = 1;
    if (b.style == SO_BORDER_DOUBLE) times = 3;
    if (b.style == SO_BORDER_THICK) times = 2;
    out.width = static_cast<uint16_t>(b.width * times);
    out.color = 0;
    out.style = b.style;
    return out;
  }

  void SendRowDefinition() {
    const RowDef& row = st_.row;
    const uint8_t cells = CellIndex();
    uint16_t height = 0;
    uint16_t rule = SO_ROWHEIGHT_AUTO;
    if (row.height > 0) {
      height = static_cast<uint16_t>(row.height);
      rule = SO_ROWHEIGHT_ATLEAST;
    } else if (row.height < 0) {
      height = static_cast<uint16_t>(-int32_t{row.height});
      rule = SO_ROWHEIGHT_EXACT;
    }
    out_.DefineRow(row.left, height, rule, row.gap, row.align, cells);
    uint16_t previousFlags = 0;
    for (int i = 0; i < cells && i < kMaxCells; ++i) {
      const CellDef& cell = row.cells[i];
      SoCellFormat format{};
      const uint16_t previousRight = i == 0 ? uint16_t{0} : row.cells[i - 1].right;
      format.width = static_cast<uint16_t>(cell.right - previousRight);
      uint16_t merge = 0;
      if (cell.firstOfRange != 0) {
        merge = SO_MERGE_RIGHT;
      } else if (cell.merged != 0) {
        const bool nextMerged = i + 1 < cells && i + 1 < kMaxCells && row.cells[i + 1].merged != 0;
        merge = SO_MERGE_LEFT;
        if (i > 0 && (previousFlags & SO_MERGE_RIGHT) != 0 && nextMerged) merge |= SO_MERGE_RIGHT;
      }
      format.merge = merge;
      previousFlags = merge;
      format.shading = 0;
      format.left = Border(cell.border[0]);
      format.right = Border(cell.border[1]);
      format.top = Border(cell.border[2]);
      format.bottom = Border(cell.border[3]);
      out_.DefineCell(format);
    }
  }

  Flow Row() {
    if ((save_.rowProgress & kRowDefined) != 0) {
      SetDefined(false);
      SendRowDefinition();
      ResetRowAfter(st_.row);
    }
    SetCellIndex(0);
    save_.flags = static_cast<uint8_t>(save_.flags | kRowEnded);
    return Break(SO_BREAK_ROWEND);
  }

  // ---- pictures ----

  void PictureSizes(uint16_t width, uint16_t height) {
    st_.picWidth = st_.goalWidth = width;
    st_.picHeight = st_.goalHeight = height;
  }
  void StartPicture() {
    save_.flags = static_cast<uint8_t>(save_.flags | kPicture);
    save_.pictureLevel = Depth();
    PictureSizes(kPictureDefault, kPictureDefault);
  }
  void EmbedPicture() {
    SoGraphicRef ref{};
    ref.size = SO_GRAPHICREF_SIZE;
    ref.objectKind = 0;
    ref.flags = SO_GRAPHIC_FIRST;
    ref.fileId = 0;
    ref.height = st_.picHeight;
    ref.width = st_.picWidth;
    ref.shownHeight = st_.goalHeight;
    ref.shownWidth = st_.goalWidth;
    const SoBorder frame{15, 0, SO_BORDER_SINGLE};
    ref.borderLeft = frame;
    ref.borderTop = frame;
    ref.borderBottom = frame;
    ref.borderRight = frame;
    ref.placement = 3;
    out_.EmbedGraphic(ref);
  }

  // ---- font table ----

  // Reads the group byte by byte with its brace depth; -1 at the end of
  // the data and once the group's closing brace has been read.
  struct FontScan {
    sf::FilterStream* s;
    int32_t depth = 1;
    bool closed = false;
    int Next() {
      if (closed) return -1;
      const int c = sf::FilterStreamGetByte(s);
      if (c < 0) {
        StepBack(s, c);
        return -1;
      }
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) {
        closed = true;
        return -1;
      }
      return c;
    }
    bool To(int wanted) {
      for (int c = Next(); c >= 0; c = Next()) {
        if (c == wanted) return true;
      }
      return false;
    }
    // Up to the next "\f" that a digit follows (other words such as
    // "\flomajor" may come first), leaving the digits to be read.
    bool ToFontNumber() {
      for (;;) {
        if (!To('\\')) return false;
        const int c = Next();
        if (c < 0) return false;
        if (c != 'f') continue;
        const int d = sf::FilterStreamGetByte(s);
        StepBack(s, d);
        if (d >= '0' && d <= '9') return true;
      }
    }
    // Bytes up to `stop` into name, cut to fit; only bytes of the font's own
    // group are kept. In a face name control words are not part of the name
    // and \'hh stands for its byte. False when the group or the data ends
    // first.
    bool Collect(char* name, int stop, int32_t entryDepth, bool face) {
      int count = 0;
      name[0] = '\0';
      auto keep = [&](int c) {
        if (count < kNameSize - 1) {
          name[count++] = static_cast<char>(c);
          name[count] = '\0';
        }
      };
      for (int c = Next(); c >= 0; c = Next()) {
        if (c == stop) return true;
        if (c == '{' || c == '}' || depth != entryDepth) continue;
        if (face && c == '\\') {
          const int escaped = Escape();
          if (escaped >= 0) keep(escaped);
          continue;
        }
        keep(c);
      }
      return false;
    }
    // After a backslash in a face name: the byte of a hex escape, or -1 for
    // a control word, which is passed over with its number and a space
    // after it. Braces are left to Next().
    int Escape() {
      int c = sf::FilterStreamGetByte(s);
      if (c == '\'') {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
          c = sf::FilterStreamGetByte(s);
          const int h = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
          if (h < 0) {
            StepBack(s, c);
            break;
          }
          value = value * 16 + h;
        }
        return value;
      }
      auto letter = [](int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); };
      auto digit = [](int b) { return (b >= '0' && b <= '9') || b == '-'; };
      if (!letter(c)) {
        StepBack(s, c);
        return -1;
      }
      while (letter(c)) c = sf::FilterStreamGetByte(s);
      while (digit(c)) c = sf::FilterStreamGetByte(s);
      if (c != ' ') StepBack(s, c);
      return -1;
    }
  };

  static uint16_t FamilyOf(const char* word) {
    switch (word[0] == '\0' ? '\0' : word[1]) {
      case 'd': return SO_FAMILY_DECORATIVE;
      case 'm': return SO_FAMILY_MODERN;
      case 'r': return SO_FAMILY_ROMAN;
      case 's':
        if (word[2] == 'c') return SO_FAMILY_SCRIPT;
        if (word[2] == 'y') return SO_FAMILY_SYMBOL;
        return SO_FAMILY_SWISS;
      default: return SO_FAMILY_ANY;
    }
  }

  Flow FontTable() {
    tok_.code = Code::None;
    out_.BeginFontTable();
    FontScan scan{s_};
    for (;;) {
      if (!scan.ToFontNumber()) break;
      const int32_t entryDepth = scan.depth;
      const uint16_t number = GetNum(s_);
      if (!scan.To('\\')) break;
      if (!scan.Collect(st_.name, ' ', entryDepth, false)) break;
      const uint16_t family = FamilyOf(st_.name);
      if (!scan.Collect(st_.name, ';', entryDepth, true)) break;
      out_.DefineFont(number, family, st_.name);
    }
    out_.EndFontTable();
    if (!scan.closed) return Flow::Go;
    return CloseGroup(false);
  }

  Save& save_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  Token tok_{};
  bool groupOpened_ = false;  // the last byte read opened a group
  Checkpoints* checkpoints_ = nullptr;  // where stops are noted (not while replaying)
};

// ---- returning to a place ----

Checkpoint Snapshot(const Save& save, const State& st, uint32_t at) {
  Checkpoint c{};
  c.position = at;
  c.save = save;
  c.row = st.row;
  c.leftMargin = st.leftMargin;
  c.rightEdge = st.rightEdge;
  c.picWidth = st.picWidth;
  c.picHeight = st.picHeight;
  c.goalWidth = st.goalWidth;
  c.goalHeight = st.goalHeight;
  return c;
}

void Apply(const Checkpoint& c, State& st) {
  st.row = c.row;
  st.leftMargin = c.leftMargin;
  st.rightEdge = c.rightEdge;
  st.picWidth = c.picWidth;
  st.picHeight = c.picHeight;
  st.goalWidth = c.goalWidth;
  st.goalHeight = c.goalHeight;
}

void NoteCheckpoint(Checkpoints& marks, const Save& save, const State& st, uint32_t at) {
  if (marks.spacing == 0) marks.spacing = kFirstSpacing;
  const uint32_t last = marks.count > 0 ? marks.at[marks.count - 1].position : 0;
  if (at < last || at - last < marks.spacing) return;
  if (marks.count == kCheckpoints) {
    uint8_t kept = 0;
    for (int i = 0; i < kCheckpoints; i += 2) marks.at[kept++] = marks.at[i];
    marks.count = kept;
    marks.spacing = marks.spacing <= 0x7FFFFFFFu ? marks.spacing * 2 : 0xFFFFFFFFu;
  }
  marks.at[marks.count++] = Snapshot(save, st, at);
}

// The state kept outside the SaveData (the row definition, the margins and
// the picture's sizes) holds at a place because the document is read again,
// without output, up to that place: from the last checkpoint before it, or
// from the body's start. The SaveData given back is kept as it is.
void RebuildState(Doc& d) {
  const Checkpoints& marks = d.state.checkpoints;
  Checkpoint from{};
  from.position = d.state.bodyStart;
  from.save.levels[0] = DefaultFormat();
  from.leftMargin = kDefaultLeftMargin;
  from.rightEdge = kDefaultRightEdge;
  for (int i = 0; i < marks.count && marks.at[i].position <= d.save.position; ++i) from = marks.at[i];
  Save save = from.save;
  State st{};
  st.macCharSet = d.state.macCharSet;
  st.charset = d.state.charset;
  st.bodyStart = d.state.bodyStart;
  Apply(from, st);
  if (sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(from.position), HOSTSEEK_SET) != 0) return;
  const sf::Output silent;
  Reader(save, st, d.fs(), silent).Replay(d.save.position);
  Apply(Snapshot(save, st, 0), d.state);
}

enum class Found { Yes, Brace, End };

// Reads up to the byte wanted. A brace met first ends the search too
// (stepped back over) when stopAtBrace is set.
Found ReadUpTo(sf::FilterStream* s, int wanted, bool stopAtBrace) {
  for (;;) {
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) return Found::End;
    if (c == wanted) return Found::Yes;
    if (stopAtBrace && (c == '{' || c == '}')) {
      StepBack(s, c);
      return Found::Brace;
    }
  }
}

int16_t OpenDocument(Doc& d, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.save = Save{};
  d.state = DocState{};
  if (info != nullptr) {
    info->fileClass = FILECLASS_WORDPROCESSOR;
    std::memset(info->typeName, 0, sizeof info->typeName);
    std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
  }
  if (sf::FilterStreamSeek(s, 0, HOSTSEEK_SET) != 0) return -1;
  if (ReadUpTo(s, '{', false) != Found::Yes) return -1;
  if (sf::FilterStreamGetByte(s) != '\\') return -1;
  Token t{};
  ReadToken(s, t, false);
  if (std::strcmp(t.word, "rtf") != 0) return -1;
  uint16_t charSet = CHARSET_ANSI;
  // The character-set word; a group that starts or ends first leaves the
  // default and is read as part of the body.
  const Found found = ReadUpTo(s, '\\', true);
  if (found == Found::End) return -1;
  if (found == Found::Yes) {
    ReadToken(s, t, false);
    if (std::strcmp(t.word, "mac") == 0) {
      charSet = CHARSET_MAC;
      d.state.macCharSet = 1;
    } else if (std::strcmp(t.word, "pc") == 0) {
      charSet = CHARSET_PC;
    }
  }
  switch (charSet) {
    case CHARSET_MAC: d.state.charset = &sf::charsets::kMacRomanReverse; break;
    case CHARSET_PC: d.state.charset = &sf::charsets::kCp437Reverse; break;
    default: d.state.charset = sf::charsets::ReverseOfCodePage(GetKBCodePage()); break;
  }
  if (info != nullptr) info->charSet = charSet;
  d.state.leftMargin = kDefaultLeftMargin;
  d.state.rightEdge = kDefaultRightEdge;
  d.save.levels[0] = DefaultFormat();
  d.state.bodyStart = sf::FilterStreamTell(s);
  d.save.position = d.state.bodyStart;
  return 0;
}

struct RichTextTraits {
  static constexpr uint16_t kSaveDataSize = 416;
  static constexpr uint16_t kPrivateDataSize = 2403;
  static constexpr uint16_t kValue3 = 1230;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, kTypeName}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:15:20";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = rtf::DocState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return OpenDocument(d, info);
  }
  static int16_t Read(Doc& d) { return Reader(d).Run(); }
  // The frame's return to the noted position, with the state kept outside
  // the SaveData rebuilt for that place.
  static int16_t Seek(Doc& d) {
    RebuildState(d);
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace rtf

SF_DEFINE_FILTER(rtf::RichTextTraits)

// Exported for the font-table reader of other modules; the reader here
// calls rtf::GetNum directly.
SF_EXPORT uint16_t GETNUM(void* stream, uint16_t /*inst*/) {
  if (stream == nullptr) return 0;
  return rtf::GetNum(static_cast<sf::FilterStream*>(stream));
}
