// What the DCA text readers do alike: the parameters of a control
// sequence, the sequences that set the code page, the font and the
// attribute switches, the shift, the attributes a read re-sends, the state
// a paragraph end clears, and the headers and footers text units open.
//
// The routines take the plug-in's own SaveData and use its fields by name
// (codePage, font, fontSize, bold, underline, strike, shift, indentLevel,
// leftIndent, align, subdocOpen ...), wherever its layout puts them.
#pragma once

#include <cstdint>

#include "dca/dca.hpp"
#include "sf/hostif.h"
#include "sf/output.hpp"

namespace dca {

inline constexpr int kSymbolCodePage = 259;  // D1 01's code page of the symbol set

// A shift of 1 is raised (superscript), any other one but 0 lowered.
template <class Save>
constexpr bool Raised(const Save& v) {
  return v.shift == 1;
}
template <class Save>
constexpr bool Lowered(const Save& v) {
  return v.shift != 0 && v.shift != 1;
}

// SO_ON for each attribute the SaveData has on: bold, underline,
// strike-out, then the shift.
template <class Save>
void SendAttributesOn(const sf::Output& out, const Save& v) {
  if (v.bold != 0) out.SetCharAttr(SO_ATTR_BOLD, SO_ON);
  if (v.underline != 0) out.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
  if (v.strike != 0) out.SetCharAttr(SO_ATTR_STRIKEOUT, SO_ON);
  if (Raised(v)) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
  if (Lowered(v)) out.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
}

// The shift ends (its SO_OFF when `send`).
template <class Save>
void EndShift(const sf::Output& out, Save& v, bool send) {
  if (send && Raised(v)) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_OFF);
  if (send && Lowered(v)) out.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_OFF);
  v.shift = 0;
}

// A paragraph's end: the shift ends; a full end also ends the indent level,
// the indents (an indent tab's and, where the SaveData keeps them, the
// first-line indent and the indents last sent) and, when `alignToLeft`, an
// alignment other than left. Sends what changes when `send`.
template <class Save>
void EndParagraphState(const sf::Output& out, Save& v, bool full, bool send, bool alignToLeft) {
  EndShift(out, v, send);
  if (!full) return;
  v.indentLevel = 0;
  bool indented = v.leftIndent != 0;
  if constexpr (requires { v.firstIndent; }) indented = indented || v.firstIndent != 0;
  if constexpr (requires { v.indentSent; }) indented = indented || v.indentSent != 0;
  if (indented) {
    v.leftIndent = 0;
    if constexpr (requires { v.firstIndent; }) v.firstIndent = 0;
    if constexpr (requires { v.indentSent; }) v.indentSent = 0;
    if (send) out.SetParaIndents(0, 0, 0);
  }
  if (alignToLeft && v.align != SO_ALIGN_LEFT) {
    v.align = SO_ALIGN_LEFT;
    if (send) out.SetParaAlign(SO_ALIGN_LEFT);
  }
}

// The open header or footer ends (nothing when none is open).
template <class Save>
void EndSubdoc(const sf::Output& out, Save& v) {
  if (v.subdocOpen == 0) return;
  v.subdocOpen = 0;
  v.subdocKind = 0;
  v.subdocDetail = 0;
  out.Break(SO_BREAK_SUBDOCEND, 0);
}

// A text unit of class E8 begins (`type` 7 the body, below it a header or
// footer): the open header or footer ends, a new one opens with its kind.
// `flush` sends the blanks waiting first. 1 the text follows, 0 a break
// stopped the read; a stop at the end of a sub-document keeps the unit to
// enter (type + 1) in `pendingUnit` for the next read.
template <class Save, class Flush>
int EnterTextUnit(const sf::Output& out, Save& v, uint8_t type, Flush&& flush) {
  if (v.subdocOpen != 0) {
    flush();
    v.subdocOpen = 0;
    v.subdocKind = 0;
    v.subdocDetail = 0;
    v.pendingUnit = static_cast<uint8_t>(type + 1);
    if (out.Break(SO_BREAK_SUBDOCEND, 0)) return 0;
  }
  v.pendingUnit = 0;
  if (type == 7) return 1;
  flush();
  const SubdocKind k = SubdocOf(type);
  v.subdocOpen = 1;
  v.subdocKind = k.kind;
  v.subdocDetail = k.detail;
  if (out.Break(SO_BREAK_SUBDOCBEGIN, 0)) return 0;
  out.SetSubdocType(k.kind, k.detail);
  return 1;
}

// How CharacterSequence took a sequence: not one of its own, taken with
// the parameters left passed over, or taken with them left to the text.
enum class Taken : uint8_t { No, PassRest, KeepRest };

// A control sequence's parameter bytes, read through the reader's
// SequenceByte(): at most count - 2 of them, -1 past them and at the end of
// the source.
template <class Reader>
class SequenceParams {
 public:
  void BeginParams(int count) { left_ = count > 2 ? count - 2 : 0; }
  int ParamsLeft() const { return left_; }

  int Param() {
    if (left_ == 0) return -1;
    --left_;
    return static_cast<Reader*>(this)->SequenceByte();
  }

  int ParamWord() {
    const int hi = Param();
    const int lo = Param();
    return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
  }

  void PassParams() {
    while (left_ > 0) Param();
  }

  // D1 01 (two words: the symbol code page or not), D1 05 (font, width,
  // a byte), D1 75 (two words), and the switches of bold (D1 8A, 8E),
  // underline (D4 0A with a word, D4 0E) and strike-out (D4 72, 76). An
  // action whose parameters are missing does not happen.
  template <class Save>
  Taken CharacterSequence(uint16_t code, Save& v, const sf::Output& out) {
    switch (code) {
      case 0xD101: {
        const int first = ParamWord();
        const int second = ParamWord();
        if (first >= 0 && second >= 0) v.codePage = second == kSymbolCodePage ? 256 : 0;
        return Taken::KeepRest;
      }
      case 0xD105: {
        const int font = ParamWord();
        const int width = ParamWord();
        if (font < 0 || width < 0 || Param() < 0) return Taken::KeepRest;
        v.font = static_cast<uint16_t>(font);
        v.fontSize = static_cast<uint16_t>(width / 6);
        out.SelectFont(v.font);
        out.SetFontHeight(v.fontSize);
        return Taken::KeepRest;
      }
      case 0xD175:
        ParamWord();
        ParamWord();
        return Taken::KeepRest;
      case 0xD18A: return Switch(out, v.bold, SO_ATTR_BOLD, true, Taken::PassRest);
      case 0xD18E: return Switch(out, v.bold, SO_ATTR_BOLD, false, Taken::KeepRest);
      case 0xD40A:
        if (ParamWord() < 0) return Taken::KeepRest;
        return Switch(out, v.underline, SO_ATTR_UNDERLINE, true, Taken::KeepRest);
      case 0xD40E: return Switch(out, v.underline, SO_ATTR_UNDERLINE, false, Taken::KeepRest);
      case 0xD472: return Switch(out, v.strike, SO_ATTR_STRIKEOUT, true, Taken::PassRest);
      case 0xD476: return Switch(out, v.strike, SO_ATTR_STRIKEOUT, false, Taken::KeepRest);
      default: return Taken::No;
    }
  }

 private:
  static Taken Switch(const sf::Output& out, uint8_t& on, uint16_t attr, bool value, Taken taken) {
    on = value ? 1 : 0;
    out.SetCharAttr(attr, value ? SO_ON : SO_OFF);
    return taken;
  }

  int left_ = 0;
};

}  // namespace dca
