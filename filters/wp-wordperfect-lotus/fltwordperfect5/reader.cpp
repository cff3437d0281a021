// The read loop over the document area: the single-byte codes, the framing
// of fixed-length and variable-length functions and the counted stretches.
#include <cstdint>

#include "sf/readers.hpp"
#include "wordperfect5.hpp"

namespace wp5 {

void EndParagraph(Doc& d) {
  Save& v = d.save;
  if (v.leftIndent != 0 || v.rightIndent != 0 || v.firstIndent != 0) {
    v.leftIndent = 0;
    v.rightIndent = 0;
    v.firstIndent = 0;
    const int32_t base = v.inTable != 0 ? 0 : v.indentBase;
    d.out.SetParaIndents(base, v.rightIndent, base);
  }
  d.state.horizontal = 0;
  if (d.state.resetAlignment) {
    d.state.resetAlignment = false;
    d.out.SetParaAlign(v.alignment);
  }
}

namespace {

constexpr int kEnd = -1;
constexpr int32_t kCharWidth = 144;
constexpr uint16_t kNoteKind = 4;
constexpr int kBoxCode = 0xDA;

// Data bytes of the fixed-length functions 0xC0 to 0xC7 (without the code
// byte and its closing byte).
constexpr uint8_t kFixedDataBytes[8] = {2, 7, 9, 1, 1, 3, 4, 5};

// End: the data ended between codes; Cut: it ended inside a function.
enum class Step { Go, Stop, End, Cut, Fail };

class ReadLoop {
 public:
  explicit ReadLoop(Doc& d) : d_(d), v_(d.save), s_(d.fs()) {}

  int16_t Run() {
    if (v_.begun == 0) BeginSection(d_);
    if (SendPending() == Step::Stop) return 0;
    d_.state.resetAlignment = false;
    d_.state.absoluteTabs = false;
    d_.state.tabsSent = false;
    d_.state.horizontal = 0;
    v_.lineHasText = 0;
    ResendFormat();
    for (;;) {
      switch (Turn()) {
        case Step::Go: continue;
        case Step::Stop: return 0;
        case Step::Cut: d_.out.ReportError(SO_ERROR_TRUNCATED); [[fallthrough]];
        case Step::End: d_.out.Break(SO_BREAK_EOF); return -1;
        case Step::Fail: return -1;
      }
    }
  }

 private:
  Step SendPending() {
    const uint8_t pending = v_.pending;
    if ((pending & kPendingTableEnd) != 0) {
      d_.out.EndTable();
      v_.pending = static_cast<uint8_t>(pending & ~kPendingTableEnd);
      if (d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
      v_.tableColumns = 0;
      v_.alignment = v_.savedAlignment;
      d_.out.SetParaAlign(v_.alignment);
    }
    if ((pending & kPendingPageBreak) != 0) {
      d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED);
    } else if ((pending & kPendingSoftPageBreak) != 0) {
      d_.out.EmitSpecial(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
    }
    v_.pending = 0;
    return Step::Go;
  }

  // The format state in force, as the host must have it before the first
  // character of this read.
  void ResendFormat() {
    if (v_.subdocKind != 0) d_.out.SetSubdocType(v_.subdocKind, v_.subdocDetail);
    ResendAttributes(d_);
    d_.out.SelectFont(v_.fontNumber);
    EndParagraph(d_);
    d_.out.SetParaAlign(v_.alignment);
    // The tab stops come from the last tab set, which is not read yet: the
    // table stays empty and nothing is sent.
    d_.out.SetParaSpacing(v_.lineRule,
                          static_cast<int32_t>((uint32_t{v_.lineHeight} * v_.lineSpacing) >> 8),
                          0, 0);
    d_.out.SetMargins(v_.leftMargin, v_.pageWidth);
    const int32_t x = v_.inTable != 0 ? 0 : v_.indentBase;
    d_.out.SetParaIndents(x, v_.rightIndent, x);
  }

  Step Turn() {
    if (v_.stretchMode != kStretchNone) {
      if (v_.stretchLeft != 0) {
        --v_.stretchLeft;
      } else if (EndStretch() == Step::Stop) {
        return Step::Stop;
      }
    }
    const int y = sf::FilterStreamGetByte(s_);
    if (y >= 0x20 && y <= 0x7F && y != 0x2D) {
      if (v_.subdocKind != kNoteKind) d_.state.horizontal += kCharWidth;
      v_.lineHasText = 1;
      d_.out.EmitChar(static_cast<uint16_t>(y));
      return Step::Go;
    }
    if (y == kEnd) return Step::End;
    if (y >= 0xD0) return Variable(y);
    if (y >= 0xC0 && y <= 0xC7) return Fixed(y);
    return SingleByte(y);
  }

  Step EndStretch() {
    const uint8_t mode = v_.stretchMode;
    v_.stretchMode = kStretchNone;
    v_.stretchLeft = 0;
    if (mode == kStretchInitialCodes) {
      v_.position = v_.resumePosition;
      sf::FilterStreamSeek(s_, static_cast<int32_t>(v_.resumePosition), HOSTSEEK_SET);
    }
    // Note text is read as a sub-document with the notes themselves.
    return Step::Go;
  }

  // Takes a function's further bytes from the stretch's countdown. A
  // function that crosses the end of the stretch ends it there: the rest
  // of it is not read.
  bool CountDown(uint32_t bytes) {
    if (v_.stretchMode == kStretchNone) return true;
    if (bytes <= v_.stretchLeft) {
      v_.stretchLeft = static_cast<uint16_t>(v_.stretchLeft - bytes);
      return true;
    }
    if (v_.stretchDamageReported == 0) {
      v_.stretchDamageReported = 1;
      d_.out.ReportError(SO_ERROR_BADDATA);
    }
    EndStretch();
    return false;
  }

  Step ParagraphEnd() {
    if (d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
    v_.lineHasText = 0;
    EndParagraph(d_);
    return Step::Go;
  }

  void Special(uint16_t code, uint16_t cls) { d_.out.EmitSpecial(code, cls); }

  Step SingleByte(int y) {
    switch (y) {
      case 0x0A:
      case 0x91:
      case 0x99:
      case 0x87:
      case 0x88:
      case 0xAF:
      case 0xB0:
        return ParagraphEnd();
      case 0x0B:
        v_.lineHasText = 1;
        d_.out.EmitChar(0x20);
        Special(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        return Step::Go;
      case 0x0C:
        Special(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED);
        EndParagraph(d_);
        v_.lineHasText = 0;
        return Step::Go;
      case 0x0D:
      case 0x94:
      case 0x95:
        v_.lineHasText = 1;
        d_.out.EmitChar(0x20);
        return Step::Go;
      case 0x2D:
        v_.lineHasText = 1;
        Special(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT);
        return Step::Go;
      case 0x8C: {
        v_.pending = static_cast<uint8_t>(v_.pending | kPendingSoftPageBreak);
        const Step step = ParagraphEnd();
        if (step != Step::Go) return step;
        v_.pending = static_cast<uint8_t>(v_.pending & ~kPendingSoftPageBreak);
        Special(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        return Step::Go;
      }
      case 0xA0:
        Special(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        return Step::Go;
      case 0xA9:
      case 0xAA:
        v_.lineHasText = 1;
        d_.out.EmitChar(0x2D);
        return Step::Go;
      case 0xAB:
        v_.lineHasText = 1;
        d_.out.EmitChar(0x2D);
        Special(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        return Step::Go;
      case 0xAC:
      case 0xAD:
        v_.lineHasText = 1;
        Special(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
        return Step::Go;
      case 0xAE:
        v_.lineHasText = 1;
        Special(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
        Special(SO_SPECIAL_SOFTPAGEBREAK, SO_CLASS_GENERATED);
        return Step::Go;
      default:
        return Step::Go;  // ignored, one byte
    }
  }

  Step Fixed(int y) {
    const uint8_t count = kFixedDataBytes[y - 0xC0];
    if (!CountDown(count + 1u)) return Step::Go;
    int data[9];
    for (uint8_t i = 0; i < count; ++i) {
      data[i] = sf::FilterStreamGetByte(s_);
      if (data[i] == kEnd) return Step::Cut;
    }
    const int closing = sf::FilterStreamGetByte(s_);
    if (closing == kEnd) return Step::Cut;
    if (closing != y) {
      d_.out.ReportError(SO_ERROR_BADDATA);
      return Step::Fail;
    }
    switch (y) {
      case 0xC0:
        v_.lineHasText = 1;
        if (v_.subdocKind != kNoteKind) d_.state.horizontal += kCharWidth;
        EmitExtendedChar(d_, data[0], data[1]);
        break;
      case 0xC3: SetAttribute(d_, data[0], true); break;
      case 0xC4: SetAttribute(d_, data[0], false); break;
      default: break;  // tabs, indents and the others: not read yet
    }
    return Step::Go;
  }

  // Every variable-length function is read past whole for now; the skip
  // is relative to what a handler read.
  Step Variable(int y) {
    const int sub = sf::FilterStreamGetByte(s_);
    const int low = sf::FilterStreamGetByte(s_);
    const int high = sf::FilterStreamGetByte(s_);
    if (sub == kEnd || low == kEnd || high == kEnd) return Step::Cut;
    const uint32_t length = static_cast<uint32_t>(high << 8 | low);
    if (!CountDown(3 + length)) return Step::Go;
    const uint32_t consumed = 0;
    if (length < 1 || consumed > length - 1) {
      d_.out.ReportError(SO_ERROR_BADDATA);
      return Step::Fail;
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(length - 1 - consumed), HOSTSEEK_CUR);
    const int closing = sf::FilterStreamGetByte(s_);
    if (closing == kEnd) return Step::Cut;
    if (closing != y) {
      if (y == kBoxCode) return Step::End;
      d_.out.ReportError(SO_ERROR_BADDATA);
      return Step::Fail;
    }
    return Step::Go;
  }

  Doc& d_;
  Save& v_;
  sf::FilterStream* s_;
};

}  // namespace

int16_t Read(Doc& d) { return ReadLoop(d).Run(); }

}  // namespace wp5
