// The read: format blocks and running text in turn, the text's codes,
// attribute changes, groups with their notes, and the document's end.
//
// Sub-documents and what the SaveData keeps of them:
//
//   header or footer   subdoc = kSubdocHeader, headerKind, pageSet; begun by
//                      'T' in a first block (StartText), ended by the next
//                      NUL (EndParagraph)
//   note               subdoc = kSubdocNote, noteKind, footnotes (the next
//                      footnote's number), savedAttrs; begun and ended by
//                      groups (BeginNote, EndNote)
//
// A read that begins inside one sends its SOSETSUBDOCTYPE first.
#include <algorithm>
#include <array>

#include "manuscript.hpp"

namespace manuscript {
namespace {

constexpr int kGroup = 0x13;
constexpr int kGroupClose = ')';

enum class Step { Go, Stop, End };

// Bytes sent as they are, in both revisions (0x11 is one in revision 2
// only and is handled with the codes).
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x03; c <= 0x0F; ++c) t[static_cast<size_t>(c)] = true;
  for (int c = 0x14; c <= 0x19; ++c) t[static_cast<size_t>(c)] = true;
  t[0x1B] = true;
  for (int c = 0x20; c <= 0xFE; ++c) t[static_cast<size_t>(c)] = true;
  return t;
}();

struct AttrOf {
  uint16_t bit;
  uint16_t attr;  // SoCharAttr
};
constexpr AttrOf kBoldA{kBold, SO_ATTR_BOLD};
constexpr AttrOf kUnderlineA{kUnderline, SO_ATTR_UNDERLINE};
constexpr AttrOf kItalicA{kItalic, SO_ATTR_ITALIC};
constexpr AttrOf kSuperA{kSuperscript, SO_ATTR_SUPERSCRIPT};
constexpr AttrOf kSubA{kSubscript, SO_ATTR_SUBSCRIPT};
constexpr AttrOf kDoubleA{kDoubleUnderline, SO_ATTR_DOUBLEUNDERLINE};
constexpr AttrOf kWordA{kWordUnderline, SO_ATTR_WORDUNDERLINE};
constexpr AttrOf kSmallCapsA{kSmallCaps, SO_ATTR_SMALLCAPS};
constexpr AttrOf kStrikeA{kStrikeOut, SO_ATTR_STRIKEOUT};

// The order a mask is applied in.
constexpr AttrOf kMaskOrder[] = {kBoldA, kSmallCapsA, kStrikeA, kDoubleA, kWordA,
                                 kUnderlineA, kItalicA, kSuperA, kSubA};
// The order attributes are sent again, and switched off all at once.
constexpr AttrOf kResendOrder[] = {kBoldA, kSmallCapsA, kStrikeA, kItalicA, kDoubleA,
                                   kWordA, kUnderlineA, kSuperA, kSubA};

bool IsRevision1(const Doc& d) { return d.state.settings.revision == 1; }

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), v_(d.save) {}

  int16_t Run() {
    if (v_.mode == kModeEnded) return -1;
    const int16_t result = ReadOn();
    d_.state.readUpTo = std::max(d_.state.readUpTo, sf::FilterStreamTell(s_));
    return result;
  }

 private:
  int16_t ReadOn() {
    if (v_.subdoc == kSubdocHeader) d_.out.SetSubdocType(v_.headerKind, v_.pageSet);
    if (v_.subdoc == kSubdocNote) d_.out.SetSubdocType(v_.noteKind, NoteDetail());
    ResendAttributes(d_, false);
    ApplyParagraphFormat(d_);
    d_.out.SetFontHeight(v_.fontSize);
    for (;;) {
      if (v_.mode != kModeText) {
        switch (ReadFormatBlock(d_)) {
          case BlockEnd::DocumentEnd: return EndDocument(0);
          case BlockEnd::DataEnd: return EndDocument(-1);
          case BlockEnd::Next: break;
        }
        // The paragraph's own format, now that its block is read.
        if (v_.mode == kModeText) ApplyParagraphFormat(d_);
        continue;
      }
      switch (ReadStretch()) {
        case Step::Go: break;
        case Step::Stop: return 0;
        case Step::End: return EndDocument(-1);
      }
    }
  }

  uint16_t NoteDetail() const {
    return v_.noteKind == SO_SUBDOC_FOOTNOTE ? static_cast<uint16_t>(v_.footnotes - 1) : 4;
  }

  // "*E", or the end of the data anywhere: an open sub-document ends, then
  // the document; every later read answers -1.
  int16_t EndDocument(int16_t result) {
    if (v_.subdoc != kSubdocNone) d_.out.Break(SO_BREAK_SUBDOCEND);
    v_.subdoc = kSubdocNone;
    v_.noteKind = 0;
    v_.mode = kModeEnded;
    d_.out.Break(SO_BREAK_EOF);
    return result;
  }

  // Text up to a code that ends the stretch.
  Step ReadStretch() {
    for (;;) {
      const std::span<const uint8_t> held = sf::FilterStreamBuffered(s_);
      if (held.empty()) return Step::End;
      const uint8_t* const end = held.data() + held.size();
      const uint8_t* const stop =
          d_.out.EmitCharsWhile(held.data(), end, [](uint8_t c) { return kPlain[c]; });
      const auto sent = static_cast<size_t>(stop - held.data());
      sf::FilterStreamSkip(s_, sent);
      if (sent == held.size()) continue;
      const int c = Get(s_);
      const Step step = Code(c);
      if (step != Step::Go) return step;
      if (v_.mode != kModeText) return Step::Go;  // a block follows
    }
  }

  Step Code(int c) {
    switch (c) {
      case 0x00: return EndParagraph();
      case 0x10:
        d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        if (!IsRevision1(d_)) {
          Get(s_);
          Get(s_);
        }
        return Step::Go;
      case 0x11:
        if (IsRevision1(d_)) return BreakInText();
        d_.out.EmitChar(0x11);
        return Step::Go;
      case 0x12: return AttributeChange();
      case kGroup: return Group();
      case 0x1D: return BreakInText();
      case 0x1E: d_.out.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); return Step::Go;
      case 0x1F: d_.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); return Step::Go;
      case 0xFF: return IsRevision1(d_) ? Escape() : Step::Go;
      default: return Step::Go;  // 0x01, 0x02, 0x1A and 0x1C are dropped
    }
  }

  // NUL: the paragraph ends and a format block follows.
  Step EndParagraph() {
    State& st = d_.state;
    v_.headingMode = 0;
    if (v_.subdoc != kSubdocNote) {
      const int32_t here = Tell(s_);
      ResetOverrideSet(st.cSet);
      v_.cLinePos = here;
      v_.blockFlags &= static_cast<uint8_t>(~kBlockHadB);
      v_.setsTouched &= static_cast<uint8_t>(~kNoteChangedC);
      if ((v_.blockFlags & kBlockResetsB) != 0) {
        v_.bLinePos = here;
        ResetOverrideSet(st.bSet);
        v_.setsTouched &= static_cast<uint8_t>(~kNoteChangedB);
      }
    }
    if (v_.subdoc == kSubdocHeader) {
      v_.mode = kModeFirstBlock;
      v_.subdoc = kSubdocNone;
      d_.out.Break(SO_BREAK_SUBDOCEND);
    } else {
      v_.mode = kModeBlock;
    }
    ApplyParagraphFormat(d_);
    v_.blockFlags |= kBlockEndedByNul;
    return d_.out.Break(SO_BREAK_PARAGRAPH) ? Step::Stop : Step::Go;
  }

  // 0x1D (and 0x11 in revision 1): a paragraph ends inside the text.
  Step BreakInText() {
    ApplyParagraphFormat(d_);
    v_.blockFlags &= static_cast<uint8_t>(~kBlockEndedByNul);
    return d_.out.Break(SO_BREAK_PARAGRAPH) ? Step::Stop : Step::Go;
  }

  // 0x12 G X.
  Step AttributeChange() {
    const int g = Get(s_);
    const int x = Get(s_);
    if (g < 0 || x < 0) return Step::End;
    if (g == 0 && (x == 0 || (x & 0x80) != 0)) {
      for (const AttrOf& a : kResendOrder) {
        if ((v_.attrs & a.bit) != 0) d_.out.SetCharAttr(a.attr, SO_OFF);
      }
      v_.attrs = 0;
    }
    const auto bit = [](int value, int n) { return ((value >> n) & 1) != 0; };
    const struct {
      AttrOf a;
      bool on;
    } wanted[] = {
        {kBoldA, bit(g, 0)},
        {kWordA, bit(g, 1) && !bit(x, 1)},
        {kItalicA, bit(g, 2)},
        {kStrikeA, bit(g, 5)},
        {kSubA, bit(g, 3)},
        {kSuperA, bit(g, 4)},
        {kUnderlineA, bit(x, 1) && !bit(x, 3) && !bit(x, 5)},
        {kDoubleA, bit(x, 2) || bit(x, 4)},
        {kSmallCapsA, bit(x, 3)},
    };
    for (const auto& w : wanted) {
      const bool on = (v_.attrs & w.a.bit) != 0;
      if (on == w.on) continue;
      d_.out.SetCharAttr(w.a.attr, w.on ? SO_ON : SO_OFF);
      v_.attrs = static_cast<uint16_t>(w.on ? v_.attrs | w.a.bit : v_.attrs & ~w.a.bit);
    }
    return Step::Go;
  }

  // Revision 1: 0xFF E.
  Step Escape() {
    const int e = Get(s_);
    if (e < 0) return Step::End;
    if (e == 0x82) {
      d_.state.noteMark = true;
      return Group();
    }
    if (e == 0x81) return Step::Go;
    if (e == 0) {
      SetAttributes(d_, 0);
      return Step::Go;
    }
    constexpr AttrOf kEscapeBits[] = {kBoldA, kUnderlineA, kItalicA, kSubA, kSuperA, kStrikeA};
    for (int n = 0; n < 6; ++n) {
      const AttrOf& a = kEscapeBits[n];
      if ((e & (1 << n)) == 0 || (v_.attrs & a.bit) != 0) continue;
      d_.out.SetCharAttr(a.attr, SO_ON);
      v_.attrs |= a.bit;
    }
    return Step::Go;
  }

  // 0x13 (or 0xFF 0x82 in revision 1, with the note mark).
  Step Group() {
    State& st = d_.state;
    const bool marked = st.noteMark;
    st.noteMark = false;
    const bool revision1 = IsRevision1(d_);
    if (v_.subdoc == kSubdocNote) {
      if (revision1) {
        if (marked) EndNote();
        return Step::Go;  // an unmarked 0x13 is dropped
      }
      const int n = Get(s_);
      if (n < 0) return Step::End;
      if (n == kGroupClose) {
        EndNote();
        return Step::Go;
      }
      return SkipRestOfGroup();
    }
    if (revision1) {
      // A note never begins inside a header: its mark is dropped there.
      if (marked && v_.subdoc == kSubdocNone) BeginNote(SO_SUBDOC_OTHERNOTE);
      return Step::Go;
    }
    const int32_t number = ReadDecimal(s_, 2);
    if ((number == 1 || number == 6) && v_.subdoc == kSubdocNone) {
      BeginNote(number == 1 ? SO_SUBDOC_FOOTNOTE : SO_SUBDOC_OTHERNOTE);
      return Step::Go;
    }
    if (number == 17 || number == 23) {
      Get(s_);
      const int32_t digit = ReadDecimal(s_, 1);
      if (number == 17 && digit != 0) {
        const int b = Get(s_);
        if (b < 0) return Step::End;
        d_.out.EmitChar(static_cast<uint16_t>(b));
        d_.out.EmitChar(']');
      }
    }
    return SkipRestOfGroup();
  }

  // The rest of a group whose opening 0x13 and what followed it were read.
  Step SkipRestOfGroup() {
    uint32_t depth = 1;
    for (;;) {
      const int c = Get(s_);
      if (c < 0) return Step::End;
      if (c != kGroup) continue;
      const int n = Get(s_);
      if (n < 0) return Step::End;
      if (n == kGroupClose) {
        if (--depth == 0) return Step::Go;
      } else {
        ++depth;
      }
    }
  }

  void BeginNote(uint16_t kind) {
    d_.out.Break(SO_BREAK_SUBDOCBEGIN);
    if (kind == SO_SUBDOC_FOOTNOTE) {
      d_.out.SetSubdocType(SO_SUBDOC_FOOTNOTE, v_.footnotes);
      ++v_.footnotes;
    } else {
      d_.out.SetSubdocType(SO_SUBDOC_OTHERNOTE, 4);
    }
    Get(s_);
    v_.noteKind = static_cast<uint8_t>(kind);
    v_.subdoc = kSubdocNote;
    v_.mode = kModeBlock;
    v_.savedAttrs = v_.attrs;
    v_.attrs = 0;
    ResendAttributes(d_, true);
  }

  // The text the note interrupted goes on with its attributes.
  void EndNote() {
    v_.subdoc = kSubdocNone;
    v_.noteKind = 0;
    d_.out.Break(SO_BREAK_SUBDOCEND);
    SetAttributes(d_, v_.savedAttrs);
    ApplyParagraphFormat(d_);
  }

  Doc& d_;
  Stream* s_;
  Save& v_;
};

}  // namespace

void ApplyAttributeMask(Doc& d, uint16_t mask) {
  const uint16_t attrs = d.save.attrs;
  for (const AttrOf& a : kMaskOrder) {
    const bool on = (attrs & a.bit) != 0;
    const bool wanted = (mask & a.bit) != 0;
    if (on != wanted) d.out.SetCharAttr(a.attr, wanted ? SO_ON : SO_OFF);
  }
}

void SetAttributes(Doc& d, uint16_t mask) {
  ApplyAttributeMask(d, mask);
  d.save.attrs = mask;
}

void ResendAttributes(Doc& d, bool all) {
  const uint16_t attrs = d.save.attrs;
  for (const AttrOf& a : kResendOrder) {
    if ((attrs & a.bit) != 0) {
      d.out.SetCharAttr(a.attr, SO_ON);
    } else if (all) {
      d.out.SetCharAttr(a.attr, SO_OFF);
    }
  }
}

int16_t ReadText(Doc& d) { return Reader(d).Run(); }

}  // namespace manuscript
