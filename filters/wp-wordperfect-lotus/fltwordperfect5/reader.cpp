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
    CheckRestored();
    if (d_.state.returned) {
      d_.state.returned = false;
      if (v_.stretchMode == kStretchNote) RebuildOuterFormat(d_);
    }
    if (v_.begun == 0) BeginSection(d_);
    if (RunOwedTableWork(d_)) return 0;
    if (SendPending() == Step::Stop) return 0;
    StartOver();
    for (;;) {
      switch (Turn()) {
        case Step::Go: continue;
        case Step::Stop: return 0;
        case Step::Cut:
          d_.out.ReportError(SO_ERROR_TRUNCATED);
          [[fallthrough]];
        case Step::End:
          CloseOpen();
          d_.out.Break(SO_BREAK_EOF);
          return -1;
        case Step::Fail: CloseOpen(); return -1;
      }
    }
  }

 private:
  // The SaveData may come from the host: what indexes or counts is kept
  // within what the document and the records can hold.
  void CheckRestored() {
    const uint32_t size = d_.state.fileSize;
    if (v_.tableColumns > 32) v_.tableColumns = 32;
    if (v_.cellIndex > v_.tableColumns) v_.cellIndex = v_.tableColumns;
    if (v_.stretchMode > kStretchInitialCodes) {
      v_.stretchMode = kStretchNone;
      v_.stretchLeft = 0;
    }
    if (v_.stretchMode != kStretchNone && uint64_t{v_.position} + v_.stretchLeft > size) {
      v_.stretchLeft = static_cast<uint16_t>(v_.position < size ? size - v_.position : 0);
    }
    if (v_.tabSetPosition < 0 || static_cast<uint32_t>(v_.tabSetPosition) >= size) v_.tabSetPosition = 0;
  }

  // A document that ends or fails inside tables and notes closes them,
  // innermost first.
  void CloseOpen() {
    for (;;) {
      if (v_.tableOpen > 0) {
        v_.tableOpen = 0;
        d_.out.EndTable();
      }
      if (v_.stretchMode != kStretchNote) return;
      LeaveNote();
      d_.out.Break(SO_BREAK_SUBDOCEND);
    }
  }

  Step SendPending() {
    const uint8_t pending = v_.pending;
    if ((pending & kPendingTableEnd) != 0 && v_.tableOpen > 0) {
      d_.out.EndTable();
      v_.tableOpen = 0;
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

  // What a read's start does, and a note's start and end too: the note has
  // a format state of its own, and the text after it the one before it,
  // whether or not the host stopped there.
  void StartOver() {
    d_.state.resetAlignment = false;
    d_.state.absoluteTabs = false;
    d_.state.tabsSent = false;
    d_.state.horizontal = 0;
    v_.lineHasText = 0;
    ResendFormat();
  }

  // The format state in force, as the host must have it before the first
  // character of this read.
  void ResendFormat() {
    if (v_.subdocKind != 0) d_.out.SetSubdocType(v_.subdocKind, v_.subdocDetail);
    ResendAttributes(d_);
    d_.out.SelectFont(v_.fontNumber);
    EndParagraph(d_);
    d_.out.SetParaAlign(v_.alignment);
    ReloadTabSet(d_, true);
    d_.out.SetParaSpacing(v_.lineRule,
                          static_cast<int32_t>((uint32_t{v_.lineHeight} * v_.lineSpacing) >> 8),
                          0, 0);
    d_.out.SetMargins(v_.leftMargin, v_.pageWidth);
    const int32_t x = v_.inTable != 0 ? 0 : v_.indentBase;
    d_.out.SetParaIndents(x, v_.rightIndent, x);
    ResendCellFormat(d_);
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

  // The format state outside the note comes back.
  void LeaveNote() {
    const uint32_t position = v_.position;
    v_ = d_.state.outer;
    v_.position = position;
    v_.stretchMode = kStretchNone;
    v_.stretchLeft = 0;
    v_.subdocKind = 0;
    v_.subdocDetail = 0;
    ReloadTabSet(d_, false);
  }

  Step EndStretch() {
    const uint8_t mode = v_.stretchMode;
    v_.stretchMode = kStretchNone;
    v_.stretchLeft = 0;
    if (mode == kStretchInitialCodes) {
      v_.position = v_.resumePosition;
      sf::FilterStreamSeek(s_, static_cast<int32_t>(v_.resumePosition), HOSTSEEK_SET);
      return Step::Go;
    }
    if (mode != kStretchNote) return Step::Go;
    // The note's function ends in its length, subfunction and code again.
    sf::FilterStreamSeek(s_, 4, HOSTSEEK_CUR);
    const Save inside = v_;
    LeaveNote();
    if (d_.out.Break(SO_BREAK_SUBDOCEND)) return Step::Stop;
    AttributesOff(d_, inside);
    if (inside.inTable != 0 && inside.cellFormatOn != 0) SetCellAttributes(d_, inside, false);
    StartOver();
    return Step::Go;
  }

  enum class Count { Fits, Ended, Stop };

  // Takes a function's further bytes from the stretch's countdown (`read`
  // of them are read already). A function that crosses the end of the
  // stretch ends it there: the rest of it is not read.
  Count CountDown(uint32_t bytes, uint32_t read) {
    if (v_.stretchMode == kStretchNone) return Count::Fits;
    if (bytes <= v_.stretchLeft) {
      v_.stretchLeft = static_cast<uint16_t>(v_.stretchLeft - bytes);
      return Count::Fits;
    }
    if (v_.stretchDamageReported == 0) {
      v_.stretchDamageReported = 1;
      d_.out.ReportError(SO_ERROR_BADDATA);
    }
    if (v_.stretchMode == kStretchNote) {
      const uint32_t at = sf::FilterStreamTell(s_);
      sf::FilterStreamSeek(s_, static_cast<int32_t>(at - read + v_.stretchLeft), HOSTSEEK_SET);
    }
    return EndStretch() == Step::Stop ? Count::Stop : Count::Ended;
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
    switch (CountDown(count + 1u, 0)) {
      case Count::Fits: break;
      case Count::Ended: return Step::Go;
      case Count::Stop: return Step::Stop;
    }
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
      case 0xC1: TabOrMargin(d_, data[0], static_cast<uint16_t>(data[4] << 8 | data[3])); break;
      case 0xC2: Indent(d_, data[0]); break;
      case 0xC3: SetAttribute(d_, data[0], true); break;
      case 0xC4: SetAttribute(d_, data[0], false); break;
      default: break;  // 0xC5 to 0xC7: nothing to send
    }
    return Step::Go;
  }

  // Note text, read in place as a sub-document while no counted stretch
  // runs; a function too short to hold any is skipped whole.
  Handled Note(int sub, Body& b, uint32_t length) {
    if (sub != 2 || v_.stretchMode != kStretchNone || length < 7) return Handled::Done;
    d_.state.outer = v_;
    const Save outside = v_;
    ResetFormat(v_);
    v_.begun = 1;
    ReloadTabSet(d_, false);
    d_.state.horizontal = 0;
    b.Skip(3);
    v_.stretchMode = kStretchNote;
    v_.stretchLeft = static_cast<uint16_t>(length - 7);
    v_.subdocKind = kNoteKind;
    v_.subdocDetail = 0;
    if (d_.out.Break(SO_BREAK_SUBDOCBEGIN)) return Handled::Stop;
    AttributesOff(d_, outside);
    if (outside.inTable != 0 && outside.cellFormatOn != 0) SetCellAttributes(d_, outside, false);
    StartOver();  // the sub-document's kind first
    return Handled::Entered;
  }

  Handled Dispatch(int y, int sub, Body& b, uint32_t length) {
    switch (y) {
      case 0xD0: return PageFormat(d_, sub, b, length);
      case 0xD1: return Font(d_, sub, b, length);
      case 0xD2: return Definitions(d_, sub, b);
      case 0xD3: return Settings(d_, sub, b);
      case 0xD8: return DisplayField(d_, sub, b, length);
      case 0xD9: return Note(sub, b, length);
      case kBoxCode: return Box(d_, sub, b);
      case kTableCode:
      case kPageEndTableCode: return ParseTableCode(d_, y, sub, b);
      default: return Handled::Done;  // skipped whole
    }
  }

  // Code, subfunction, length L, then L bytes ending in the closing code.
  // A handler reads only within them; what it leaves is skipped.
  Step Variable(int y) {
    const uint32_t at = sf::FilterStreamTell(s_) - 1;
    const int sub = sf::FilterStreamGetByte(s_);
    const int low = sf::FilterStreamGetByte(s_);
    const int high = sf::FilterStreamGetByte(s_);
    if (sub == kEnd || low == kEnd || high == kEnd) return Step::Cut;
    const uint32_t length = static_cast<uint32_t>(high << 8 | low);
    switch (CountDown(3 + length, 3)) {
      case Count::Fits: break;
      case Count::Ended: return Step::Go;
      case Count::Stop: return Step::Stop;
    }
    if (length < 1) {
      d_.out.ReportError(SO_ERROR_BADDATA);
      return Step::Fail;
    }
    if (uint64_t{at} + 4 + length > d_.state.fileSize) return Step::Cut;
    if (y == kTableCode || y == kPageEndTableCode) d_.state.tableCode.at = at;
    Body b(s_, length);
    const Handled handled = Dispatch(y, sub, b, length);
    switch (handled) {
      case Handled::Short:
        if (y == kBoxCode) return Step::End;
        d_.out.ReportError(SO_ERROR_BADDATA);
        return Step::Fail;
      case Handled::Stop: return Step::Stop;
      case Handled::Entered: return Step::Go;
      case Handled::Done:
        if (b.left() != 0) sf::FilterStreamSeek(s_, static_cast<int32_t>(b.left()), HOSTSEEK_CUR);
        break;
      case Handled::Closing: break;
    }
    const int closing = sf::FilterStreamGetByte(s_);
    if (closing == kEnd) return Step::Cut;
    if (closing != y) {
      if (y == kBoxCode) return Step::End;
      d_.out.ReportError(SO_ERROR_BADDATA);
      return Step::Fail;
    }
    if (y == kTableCode || y == kPageEndTableCode) {
      d_.state.tableCodeRead = true;
      if (RunTableCode(d_)) return Step::Stop;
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
