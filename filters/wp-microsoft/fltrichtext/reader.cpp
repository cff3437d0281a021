// The read loop: bytes, control words, groups, text and what each keyword
// does (the formatting, tables, pictures and the font table are in their
// own files).
#include <cstring>

#include "keywords.hpp"
#include "reader.hpp"

namespace rtf {
namespace {

constexpr int32_t kPageWidth = 12240;
constexpr uint8_t kDeepest = kLevels - 1;
constexpr uint8_t kSticky = 255;

int32_t Difference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The words that stand for one character: among the fallback of a \uN they
// count as one of its characters.
bool StandsForACharacter(int k) {
  switch (k) {
    case kLquote: case kRquote: case kEmdash: case kEndash: case kBullet:
    case kLdblquote: case kRdblquote:
      return true;
    default: return false;
  }
}

// The bytes that are text as they stand (no structure, no special).
constexpr bool IsPlainText(int c) {
  return c > '\r' && c != '\\' && c != '{' && c != '}' && c != 0xFF;
}

}  // namespace

int16_t Reader::Run() {
  BeginRead();
  for (;;) {
    const int c = sf::FilterStreamGetByte(s_);
    if (c < 0) return EndDocument(true);
    if (PlainText(c)) continue;
    const Flow f = Byte(c);
    if (f == Flow::Stop && checkpoints_ != nullptr) {
      NoteCheckpoint(*checkpoints_, save_, st_, sf::FilterStreamTell(s_));
    }
    if (f != Flow::Go) return f == Flow::Stop ? 0 : -1;
  }
}

void Reader::Replay(uint32_t to) {
  fmt_.BeginRead(out_, Values(Cur()));
  while (sf::FilterStreamTell(s_) < to) {
    const int c = sf::FilterStreamGetByte(s_);
    if (c < 0) return;
    if (!PlainText(c) && Byte(c) == Flow::End) return;
  }
}

// Most bytes are text with nothing pending: they go straight out.
bool Reader::PlainText(int c) {
  if (!IsPlainText(c) || save_.fallbackLeft != 0 || (save_.flags & (kPicture | kRowEnded)) != 0) {
    return false;
  }
  groupOpened_ = false;
  out_.EmitChar(static_cast<uint16_t>(c));
  return true;
}

uint8_t Reader::Depth() const {
  const unsigned depth = save_.level + unsigned{save_.overflow};
  return static_cast<uint8_t>(depth < kSticky ? depth : kSticky);
}

// ---- the byte loop ----

// One byte of the document; while the fallback of a \uN is passed over its
// characters are dropped (a group brace ends the fallback).
Flow Reader::Byte(int c) {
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

Flow Reader::Process(int c) {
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

// A destination ("\*") is only taken as one when it opens its group.
Flow Reader::ControlWord(bool groupOpened) {
  ReadToken(s_, tok_, groupOpened);
  return Act();
}

// A control word or symbol among the fallback characters of a \uN: a hex
// escape, a control symbol or a word that stands for a character counts as
// one of them and is dropped; any other word (a paragraph end, a formatting
// word) is not part of the fallback and acts as usual.
Flow Reader::FallbackControl() {
  groupOpened_ = false;
  ReadToken(s_, tok_, false);
  const bool word = tok_.word[0] >= 'a' && tok_.word[0] <= 'z';
  if (word && !StandsForACharacter(FindKeyword(tok_))) return Act();
  --save_.fallbackLeft;
  return Flow::Go;
}

// The token just read: its keyword's action, then its code.
Flow Reader::Act() {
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
Flow Reader::EscapedByte(uint8_t value) {
  if (value == '{' || value == '}' || value == '\\') {
    Text(value);
    return Flow::Go;
  }
  return Process(value);
}

// \uN: the character as the document's character set has it, and its
// fallback passed over; without it, nothing, and the fallback is read.
Flow Reader::Unicode(int32_t n) {
  if (!tok_.hasNumber || st_.charset == nullptr) return Flow::Go;
  const int b = st_.charset->ByteOf(static_cast<uint16_t>(n));  // negative N: N + 65536
  if (b < 0) return Flow::Go;
  const Flow f = EscapedByte(static_cast<uint8_t>(b));
  save_.fallbackLeft = Cur().unicodeFallback;
  return f;
}

Flow Reader::Break(uint16_t code) { return out_.Break(code, 0) ? Flow::Stop : Flow::Go; }

// ---- groups ----

void Reader::OpenGroup() {
  save_.fallbackLeft = 0;
  if (save_.level < kDeepest) {
    save_.levels[save_.level + 1] = save_.levels[save_.level];
    ++save_.level;
  } else if (save_.overflow < kSticky) {
    ++save_.overflow;
  }
}

// Closes one group. With resend the paragraph formatting is sent again
// whatever the host has (a group read as text); without it (a group skipped
// whole) only what differs from what the host has. A close below the
// outermost group ends the document.
Flow Reader::CloseGroup(bool resend) {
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
    SendDifferences(save_.levels[save_.level], save_.levels[save_.level + 1], resend);
  }
  if (picture) EmbedPicture();
  if (outermost) {
    EndDocument(false);
    return Flow::End;
  }
  return Flow::Go;
}

int16_t Reader::EndDocument(bool tableCheck) {
  if (tableCheck) TableCheck();
  EndTable();
  out_.Break(SO_BREAK_EOF, 0);
  return -1;
}

// Skips the rest of the group the last control word stands in, and closes
// it without sending formatting.
Flow Reader::SkipRest() {
  tok_.code = Code::None;
  if (!SkipGroupFrom(s_, sf::FilterStreamGetByte(s_))) return Flow::Go;
  return CloseGroup(false);
}

// ---- text ----

void Reader::Text(uint16_t c) {
  if (InPicture()) return;
  TableCheck();
  if (c == 0xFF) {
    out_.EmitClassChar(c, SO_CLASS_TEXT);
  } else {
    out_.EmitChar(c);
  }
}

void Reader::Special(uint16_t code) {
  if (InPicture()) return;
  TableCheck();
  out_.EmitSpecial(code, SO_CLASS_TEXT);
}

// The characters some words stand for, sent without the table check.
void Reader::Substitute(uint16_t c, int times) {
  if (InPicture()) return;
  for (int i = 0; i < times; ++i) out_.EmitChar(c);
}

// ---- keywords ----

Flow Reader::Keyword(int k) {
  const int32_t n = tok_.param;
  const auto n16 = static_cast<uint16_t>(n);
  Format& f = Cur();
  switch (k) {
    case kMargl: st_.leftMargin = n; SendMargins(); break;
    case kMargr: st_.rightEdge = Difference(kPageWidth, n); SendMargins(); break;
    case kPar: TableCheck(); SendTabsIfPending(); return Break(SO_BREAK_PARAGRAPH);
    case kPard: ResetParagraph(); break;
    case kPlain: ResetCharacters(); break;
    case kPage: case kColumn: case kSect: Special(SO_SPECIAL_PAGEBREAK); break;
    case kFi: f.firstIndent = n; SendIndents(); break;
    case kRi: f.rightIndent = n; SendIndents(); break;
    case kLi: f.leftIndent = n; SendIndents(); break;
    case kFooter: case kFooterl: case kFooterr: case kFooterf: case kFootnote:
    case kHeader: case kHeaderl: case kHeaderr: case kHeaderf: case kColortbl:
    case kStylesheet: case kInfo:
      return SkipRest();
    case kFonttbl: return FontTable();
    case kCell: return Cell();
    case kRow: return Row();
    case kIntbl: InTable(); break;
    case kI: case kI0: Toggle(SO_ATTR_ITALIC, k == kI); break;
    case kB: case kB0: Toggle(SO_ATTR_BOLD, k == kB); break;
    case kOutl: case kOutl0: Toggle(SO_ATTR_OUTLINE, k == kOutl); break;
    case kShad: case kShad0: Toggle(SO_ATTR_SHADOW, k == kShad); break;
    case kScaps: case kScaps0: Toggle(SO_ATTR_SMALLCAPS, k == kScaps); break;
    case kCaps: case kCaps0: Toggle(SO_ATTR_CAPS, k == kCaps); break;
    case kStrike: case kStrike0: Toggle(SO_ATTR_STRIKEOUT, k == kStrike); break;
    case kUl: Underline(SO_ATTR_UNDERLINE); break;
    case kUldb: Underline(SO_ATTR_DOUBLEUNDERLINE); break;
    case kUlw: Underline(SO_ATTR_WORDUNDERLINE); break;
    case kUld: Underline(SO_ATTR_DOTTEDUNDERLINE); break;
    case kUlnone: case kUl0: NoUnderline(); break;
    // Without a number the shift is the format's default, not 0.
    case kUp: Toggle(SO_ATTR_SUPERSCRIPT, !tok_.hasNumber || n != 0); break;
    case kDn: Toggle(SO_ATTR_SUBSCRIPT, !tok_.hasNumber || n != 0); break;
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
    case kFs: Size(n16); break;
    case kF: Font(n16); break;
    case kSoftHyphen: Special(SO_SPECIAL_SOFTHYPHEN); break;
    case kSb: f.spaceBefore = n16; SendSpacing(); break;
    case kSa: f.spaceAfter = n16; SendSpacing(); break;
    case kSl: f.lineSpacing = n; SendSpacing(); break;
    case kChpgn: Special(SO_SPECIAL_PAGENUMBER); break;
    case kChdate: Special(SO_SPECIAL_DATE); break;
    case kChtime: Special(SO_SPECIAL_TIME); break;
    case kTilde: Special(SO_SPECIAL_HARDSPACE); break;
    case kUnderscore: Special(SO_SPECIAL_HARDHYPHEN); break;
    case kObject: case kPict: StartPicture(); break;
    case kWmetafile: PictureSizes(kPictureDefault, kPictureDefault); break;
    case kPicw: case kObjw: st_.picWidth = st_.goalWidth = n16; break;
    case kPich: case kObjh: st_.picHeight = st_.goalHeight = n16; break;
    case kPicwgoal: st_.goalWidth = n16; break;
    case kPichgoal: st_.goalHeight = n16; break;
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

}  // namespace rtf
