// DCA revisable-form text: one text section of structured fields from
// offset 0 (a 5-byte introducer: length, class, type, flags): format units,
// then text units of EBCDIC text with controls and control sequences.
//
// Read:  an open header or footer again, the last tab-stop list and page
//        format again (their positions are in the SaveData), the alignment
//        in force and the attributes on; then text bytes (Handle) until a
//        break is answered with a stop or the document ends; NextTextUnit
//        reads the fields between text units.
// Seek:  the document read again silently from its start up to the place
//        (sf::SilentReplay): the format context and the units kept for
//        contexts 0 and 1 change as the document goes on and are not in the
//        SaveData.
//
// Format units are held as read, with the position they were read from:
// applying one again reads the file only when what is held came from
// elsewhere.
#include <array>
#include <cstddef>
#include <cstdint>

#include "dca/dca.hpp"
#include "dca/replay.hpp"
#include "dca/sequence.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace dcarevisable {
namespace {

constexpr uint16_t kFileId = 1008;
constexpr uint16_t kPendingBlanks = 512;
constexpr uint8_t kSuper = 1;
constexpr uint8_t kSub = 0xFF;
constexpr uint16_t kBeforeFirstField = 0xFFFF;  // the field count of a fresh document

#pragma pack(push, 1)
struct Save {
  uint32_t position;      // the frame's tell and seek
  uint32_t pagePosition;  // the last page format unit applied
  uint32_t tabPosition;   // the last tab-stop list (line format unit or D2 01)
  uint16_t tabCount;
  uint16_t subdocKind;
  uint16_t subdocDetail;
  uint16_t indentLevel;
  uint16_t fieldLeft;     // bytes left in the current structured field
  int32_t leftEdge;
  int32_t rightEdge;
  int32_t leftIndent;     // set by an indent tab
  int32_t indentSent;     // the indents in force are (this, 0, this)
  uint8_t subdocOpen;
  uint8_t generated;      // a generated-text span is on
  uint16_t font;
  uint16_t align;         // the alignment in force
  uint8_t pendingUnit;    // the type + 1 of a text unit met at a stop, still to be entered
  uint8_t previous;       // the byte handled last
  uint16_t lineSpacing;
  uint16_t lineMultiplier;
  uint16_t fontSize;      // half-points
  uint8_t shift;          // 1 superscript, 0xFF subscript
  uint8_t bold;
  uint8_t underline;
  uint8_t strike;
  uint16_t codePage;      // added to every text byte (0 or 256)
};
#pragma pack(pop)
static_assert(sizeof(Save) == 58);
static_assert(offsetof(Save, tabCount) == 12 && offsetof(Save, fieldLeft) == 20 && offsetof(Save, leftEdge) == 22);
static_assert(offsetof(Save, subdocOpen) == 38 && offsetof(Save, font) == 40 && offsetof(Save, align) == 42);
static_assert(offsetof(Save, lineSpacing) == 46 && offsetof(Save, fontSize) == 50 && offsetof(Save, shift) == 52);
static_assert(offsetof(Save, codePage) == 56);

// A unit held with the position it was read from.
template <class Unit>
struct Held {
  bool kept = false;
  uint32_t from = 0;
  bool found = false;  // the position held such a unit
  Unit unit{};
};

struct State {
  uint8_t context = 0;
  std::array<uint32_t, 2> pagePositions{};  // kept for contexts 0 and 1
  std::array<uint32_t, 2> linePositions{};
  Held<dca::PageFormat> page;     // the last page format, by its position
  Held<dca::TabList> tabs;   // the last tab-stop list, by its position
  dca::TabList inForce;
  dca::PendingBlanks<kPendingBlanks> blanks;
  uint16_t column = 0;
  bool lineHasText = false;
};

using Doc = sf::Doc<Save, State>;

Save OpenedSave() {
  Save v{};
  v.fontSize = 24;
  v.fieldLeft = kBeforeFirstField;
  v.align = SO_ALIGN_LEFT;
  return v;
}

class Reader : public dca::SequenceParams<Reader> {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  // A read that stops keeps its place itself (the host asks for it only
  // when it marks one).
  int16_t Run() {
    const int16_t r = Start();
    if (r == 0) v_.position = sf::FilterStreamTell(s_);
    return r;
  }

 private:
  int16_t Start() {
    if (v_.fieldLeft == kBeforeFirstField) {
      // Nothing is in force yet: a document that begins with a tab list or
      // a page format unit gets it now.
      v_.fieldLeft = 0;
      ApplyTabsAt(v_.tabPosition);
      ApplyPageAt(v_.pagePosition);
    } else {
      Reannounce();
    }
    if (v_.pendingUnit != 0 && EnterTextUnit(static_cast<uint8_t>(v_.pendingUnit - 1)) == 0) return 0;
    return Loop();
  }

  // Every read begins with the state in force: the open header or footer,
  // the tab list read again where it was last found, then what the
  // SaveData holds (the page format's items as later sequences left them,
  // the indents an indent tab set, the alignment, the attributes).
  void Reannounce() {
    if (v_.subdocOpen != 0) out_.SetSubdocType(v_.subdocKind, v_.subdocDetail);
    ApplyTabsAt(v_.tabPosition);
    out_.SetMargins(v_.leftEdge, v_.rightEdge);
    out_.SetParaIndents(v_.indentSent, 0, v_.indentSent);
    SendSpacing();
    out_.SetParaAlign(v_.align);
    out_.SelectFont(v_.font);
    out_.SetFontHeight(v_.fontSize);
    dca::SendAttributesOn(out_, v_);
  }

  int Next() const { return sf::FilterStreamGetByte(s_); }

  // A byte of the current structured field; -1 at its end.
  int FieldByte() {
    if (v_.fieldLeft == 0) return -1;
    --v_.fieldLeft;
    return Next();
  }

  // ---- format units ----

  // A unit read at a position, the stream and the field count given back
  // after. `read` gets the introducer's five bytes and the bounded reader.
  template <class Read>
  void ReadAt(uint32_t position, Read&& read) {
    const uint32_t back = sf::FilterStreamTell(s_);
    const uint16_t left = v_.fieldLeft;
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(position), HOSTSEEK_SET) == 0) {
      std::array<int, 5> intro{};
      for (int& x : intro) x = Next();
      if (intro[4] >= 0) read(intro);
    }
    v_.fieldLeft = left;
    sf::FilterStreamSeek(s_, static_cast<int32_t>(back), HOSTSEEK_SET);
  }

  // The page format unit at a position (an E6 01 field).
  dca::PageFormat PageAt(uint32_t position) {
    if (st_.page.kept && st_.page.from == position) return st_.page.unit;
    dca::PageFormat pf;
    ReadAt(position, [&](const std::array<int, 5>& intro) {
      const int length = (intro[0] << 8) | intro[1];
      if (intro[2] != 0xE6 || intro[3] != 0x01) return;
      v_.fieldLeft = static_cast<uint16_t>(length > 7 ? length - 5 : 0);
      FieldByte();
      FieldByte();
      pf = dca::ReadPageFormat<5>([this] { return FieldByte(); });
    });
    st_.page = {true, position, pf.valid, pf};
    return pf;
  }

  // The tab-stop list at a position (an E6 02 field or a D2 01 sequence).
  bool TabsAt(uint32_t position, dca::TabList& tabs) {
    if (st_.tabs.kept && st_.tabs.from == position) {
      tabs = st_.tabs.unit;
      return st_.tabs.found;
    }
    bool found = false;
    ReadAt(position, [&](const std::array<int, 5>& intro) {
      int bytes = 0;
      int unit = 0;
      if (intro[2] == 0xE6 && intro[3] == 0x02) {
        const int length = (intro[0] << 8) | intro[1];
        Next();
        unit = Next();
        bytes = (length > 7 ? length : 7) - 7;
      } else if (intro[0] == 0x2B && intro[1] == 0xD2 && intro[3] == 0x01) {
        unit = intro[4];
        bytes = intro[2] - 3;
      } else {
        return;
      }
      if (unit < 0 || bytes < 0) return;
      found = true;
      int left = bytes;
      dca::ReadTabStops(tabs, bytes, static_cast<uint8_t>(unit), [this, &left]() {
        if (left == 0) return -1;
        --left;
        return Next();
      });
    });
    st_.tabs = {true, position, found, tabs};
    return found;
  }

  // A unit applied again becomes the last one applied: a later read
  // start finds the list in force there.
  void ApplyTabsAt(uint32_t position) {
    dca::TabList tabs;
    if (!TabsAt(position, tabs)) return;
    v_.tabPosition = position;
    SetTabs(tabs);
  }

  void ApplyPageAt(uint32_t position) {
    const dca::PageFormat pf = PageAt(position);
    if (!pf.valid) return;
    v_.pagePosition = position;
    ApplyPageFormat(pf);
  }

  void SetTabs(const dca::TabList& tabs) {
    st_.inForce = tabs;
    v_.tabCount = tabs.count;
    dca::SendTabStops(out_, tabs);
  }

  void SendSpacing() const {
    const auto product = static_cast<uint16_t>(uint32_t{v_.lineSpacing} * v_.lineMultiplier);
    out_.SetParaSpacing(SO_SPACING_EXACT, product / 2, 0, 0);
  }

  void ClearSetIndents() {
    v_.leftIndent = 0;
    v_.indentSent = 0;
    out_.SetParaIndents(0, 0, 0);
  }

  // Every item of the unit is sent, changed or not.
  void ApplyPageFormat(const dca::PageFormat& pf) {
    if (!pf.valid) return;
    v_.leftEdge = pf.left;
    v_.rightEdge = pf.right;
    out_.SetMargins(v_.leftEdge, v_.rightEdge);
    ClearSetIndents();
    v_.lineSpacing = pf.spacing;
    v_.lineMultiplier = pf.multiplier;
    SendSpacing();
    v_.align = pf.align;
    out_.SetParaAlign(v_.align);
    v_.font = pf.font;
    v_.fontSize = static_cast<uint16_t>(pf.width / 6);
    out_.SelectFont(v_.font);
    out_.SetFontHeight(v_.fontSize);
  }

  void ApplyKept(size_t context) {
    ApplyPageAt(st_.pagePositions[context]);
    ApplyTabsAt(st_.linePositions[context]);
  }

  // ---- structured fields ----

  // Reads fields until a text unit begins: 1 it does, 0 a break stopped the
  // read, -1 the document ends.
  int NextTextUnit() {
    for (;;) {
      const uint32_t at = sf::FilterStreamTell(s_);
      std::array<int, 5> b{};
      for (int& x : b) x = Next();
      if (b[4] < 0) return -1;
      const int length = (b[0] << 8) | b[1];
      v_.fieldLeft = static_cast<uint16_t>(length > 5 ? length - 5 : 0);
      const auto cls = static_cast<uint8_t>(b[2]);
      const auto type = static_cast<uint8_t>(b[3]);
      if (cls == 0xE8 && type <= 7) return EnterTextUnit(type);
      if (!StructuredField(cls, type, at)) return -1;
    }
  }

  // A text unit begins: the open sub-document ends, a header or footer
  // opens. 1 the text follows, 0 a break stopped the read (a stop at the
  // end of a sub-document keeps the unit to enter at the next read).
  int EnterTextUnit(uint8_t type) {
    return dca::EnterTextUnit(out_, v_, type, [this] { Flush(); });
  }

  void PassField() {
    while (v_.fieldLeft > 0) {
      if (FieldByte() < 0) v_.fieldLeft = 0;
    }
  }

  // A field other than a text unit; false at the document's end.
  bool StructuredField(uint8_t cls, uint8_t type, uint32_t at) {
    const uint8_t context = st_.context;
    switch ((cls << 8) | type) {
      case 0xE106: return false;
      case 0xE201:
      case 0xE202:
      case 0xE204:
        // The fields of the context follow inside this one.
        st_.context = type == 1 ? 0 : type == 2 ? 1 : 3;
        return true;
      case 0xE301:
      case 0xE303: ApplyKept(0); break;
      case 0xE302: ApplyKept(1); break;
      case 0xE601:
        if (context <= 1) st_.pagePositions[context] = at;
        if (context != 1) {
          v_.pagePosition = at;
          FieldByte();
          FieldByte();
          const dca::PageFormat pf = dca::ReadPageFormat<5>([this] { return FieldByte(); });
          st_.page = {true, at, pf.valid, pf};
          ApplyPageFormat(pf);
        }
        break;
      case 0xE602:
        if (context <= 1) st_.linePositions[context] = at;
        if (context != 1) v_.tabPosition = at;
        if (v_.fieldLeft > 5 && context != 1) {
          FieldByte();
          const int unit = FieldByte();
          dca::TabList tabs;
          dca::ReadTabStops(tabs, v_.fieldLeft, static_cast<uint8_t>(unit < 0 ? 0 : unit),
                            [this] { return FieldByte(); });
          st_.tabs = {true, at, true, tabs};
          SetTabs(tabs);
        }
        break;
      default: break;
    }
    PassField();
    return true;
  }

  // ---- text ----

  bool Span() const { return v_.generated != 0; }
  uint16_t SpecialClass() const { return Span() ? SO_CLASS_GENERATED : SO_CLASS_TEXT; }

  // The backspace walk decides what stays text; in a generated span the
  // blanks are generated text and their markup is command text.
  void Flush() {
    dca::PendingBlanks<kPendingBlanks>& blanks = st_.blanks;
    if (blanks.empty()) return;
    const uint16_t asText = blanks.TakeForFlush();
    const dca::BlankClasses classes = Span() ? dca::BlankClasses{SO_CLASS_GENERATED, SO_CLASS_GENERATED, SO_CLASS_COMMANDTEXT}
                                             : dca::BlankClasses{};
    dca::SendBlanks(out_, blanks.blanks(), asText, classes);
    blanks.Clear();
  }

  void AddBlank(dca::Blank b) {
    if (st_.blanks.full()) Flush();
    st_.blanks.Add(b);
  }

  void Counted() {
    ++st_.column;
    st_.lineHasText = true;
  }

  void Special(uint16_t code, uint16_t cls) {
    Flush();
    out_.EmitSpecial(code, cls);
    Counted();
  }

  int16_t EndDocument() {
    Flush();
    dca::EndSubdoc(out_, v_);
    out_.Break(SO_BREAK_EOF, 0);
    return -1;
  }

  int16_t Loop() {
    for (;;) {
      int b = held_;
      held_ = -1;
      if (b < 0) {
        if (v_.fieldLeft == 0) {
          const int r = NextTextUnit();
          if (r < 0) return EndDocument();
          if (r == 0) return 0;
          continue;
        }
        b = FieldByte();
        if (b < 0) return EndDocument();
      }
      if (Handle(static_cast<uint8_t>(b))) return 0;
      v_.previous = static_cast<uint8_t>(b);
    }
  }

  // The shift ends; when full, the indent level, the indents set and the
  // alignment too. Sends what changes when `send`.
  void EndParagraphState(Save& v, bool full, bool send) const {
    dca::EndParagraphState(out_, v, full, send, true);
  }

  void NewLine() {
    st_.column = 0;
    st_.lineHasText = false;
  }

  // A paragraph end (0x06 full, 0x0D the shift only): the state after it
  // is the place a stop leaves, and is taken whatever the answer.
  bool ParagraphEnd(bool full, uint8_t byte) {
    Flush();
    Save after = v_;
    EndParagraphState(after, full, false);
    after.previous = byte;
    const Save before = v_;
    const bool stop = sf::Stop(d_, SO_BREAK_PARAGRAPH, after);
    v_ = before;
    EndParagraphState(v_, full, true);
    if (full) NewLine();
    return stop;
  }

  // One byte; true when a break stopped the read.
  bool Handle(uint8_t b) {
    switch (b) {
      case 0x05: {
        const uint16_t column = dca::NextTabColumn(st_.inForce, st_.column);
        AddBlank({true, column});
        st_.column = column;
        st_.lineHasText = true;
        return false;
      }
      case 0x06: return ParagraphEnd(true, b);
      case 0x0D: return ParagraphEnd(false, b);
      case 0x09:
        if (v_.shift == 0) {
          v_.shift = kSuper;
          out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
        }
        return false;
      case 0x38:
        if (v_.shift == 0) {
          v_.shift = kSub;
          out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
        } else if (v_.shift == kSuper) {
          v_.shift = 0;
          out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_OFF);
        }
        return false;
      case 0x0C:
        Flush();
        if (Span()) {
          out_.EmitClassChar(0x40, SO_CLASS_GENERATED);
        } else {
          out_.EmitChar(0x40);
        }
        EndParagraphState(v_, false, true);
        return false;
      case 0x15:
        Flush();
        EndParagraphState(v_, false, true);
        if (v_.previous != 0x40 && v_.previous != 0xCA) out_.EmitClassChar(0x40, SO_CLASS_GENERATED);
        return false;
      case 0x16:
      case 0x1A:
      case 0x36: st_.blanks.Backspace(); return false;
      case 0x2B: return ControlSequence();
      case 0x39: IndentTab(); return false;
      case 0x3A:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SpecialClass());
        EndParagraphState(v_, true, true);
        NewLine();
        return false;
      case 0x40:
        Counted();
        AddBlank({false, 0});
        return false;
      case 0x41: Special(SO_SPECIAL_HARDSPACE, SpecialClass()); return false;
      case 0x60: Special(SO_SPECIAL_HARDHYPHEN, SpecialClass()); return false;
      case 0xCA: Special(SO_SPECIAL_SOFTHYPHEN, SpecialClass()); return false;
      default:
        if (b > 0x40) {
          Flush();
          Counted();
          const auto c = static_cast<uint16_t>(b + v_.codePage);
          if (Span()) {
            out_.EmitClassChar(c, SO_CLASS_GENERATED);
          } else {
            out_.EmitChar(c);
          }
        }
        return false;
    }
  }

  void SendIndentLevel() {
    const uint16_t level = v_.indentLevel;
    const int32_t x = level >= 1 && level <= st_.inForce.count ? dca::StopPosition(st_.inForce, level - 1) : 0;
    v_.indentSent = x;
    out_.SetParaIndents(x, 0, x);
  }

  void IndentTab() {
    Flush();
    ++v_.indentLevel;
    st_.column = dca::NextTabColumn(st_.inForce, st_.column);
    v_.leftIndent = dca::StopPosition(st_.inForce, v_.indentLevel);
    // At a line start the first-line indent takes the left indent: both
    // go out as the level's stop.
    if (st_.lineHasText) out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
    SendIndentLevel();
  }

  // ---- control sequences ----

  friend class dca::SequenceParams<Reader>;
  int SequenceByte() { return FieldByte(); }

  // True when the text unit that follows stopped the read.
  bool ControlSequence() {
    const uint32_t at = sf::FilterStreamTell(s_) - 1;
    const int cls = FieldByte();
    const int count = FieldByte();
    const int type = FieldByte();
    if (cls >= 0 && count >= 0 && type >= 0) {
      BeginParams(count);
      Sequence(static_cast<uint16_t>((cls << 8) | type), count, at);
    }
    return false;
  }

  void Sequence(uint16_t code, int count, uint32_t at) {
    const dca::Taken taken = CharacterSequence(code, v_, out_);
    if (taken == dca::Taken::PassRest) PassParams();
    if (taken != dca::Taken::No) return;
    switch (code) {
      case 0xD201: {
        const int unit = Param();
        if (unit < 0 || count < 3) return;
        v_.tabPosition = at;
        dca::TabList tabs;
        dca::ReadTabStops(tabs, ParamsLeft(), static_cast<uint8_t>(unit), [this] { return Param(); });
        st_.tabs = {true, at, true, tabs};
        SetTabs(tabs);
        return;
      }
      case 0xD209: {
        const int multiplier = Param();
        if (multiplier < 0) return;
        v_.lineMultiplier = static_cast<uint16_t>(multiplier);
        SendSpacing();
        return;
      }
      case 0xD211: {
        const int left = ParamWord();
        const int right = ParamWord();
        if (left < 0 || right < 0) return;
        v_.leftEdge = static_cast<int16_t>(left);
        v_.rightEdge = static_cast<int16_t>(right);
        out_.SetMargins(v_.leftEdge, v_.rightEdge);
        ClearSetIndents();
        return;
      }
      case 0xD215: {
        const int value = ParamWord();
        if (value < 0) return;
        v_.lineSpacing = static_cast<uint16_t>(value);
        SendSpacing();
        return;
      }
      case 0xD402:
        v_.indentLevel = 0;
        SendIndentLevel();
        st_.context = 2;
        return;
      case 0xD404:
        v_.indentLevel = 0;
        SendIndentLevel();
        ApplyKept(0);
        return;
      case 0xD405: {
        if (Param() < 0 || Param() < 0) return;
        ApplyPageFormat(dca::ReadPageFormat<5>([this] { return Param(); }));
        return;
      }
      case 0xD40F: Centring(); return;
      case 0xD447: Special(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT); break;
      case 0xD862: v_.generated = 1; break;
      case 0xD866: v_.generated = 0; break;
      case 0xD988: Special(SO_SPECIAL_DATE, SO_CLASS_TEXT); break;
      case 0xD989: Special(SO_SPECIAL_TIME, SO_CLASS_TEXT); break;
      default: break;
    }
    PassParams();
  }

  // The alignment, then the spaces that follow as markup (command text in
  // a span); the first other byte is handled next.
  void Centring() {
    const int code = Param();
    if (code < 0) return;
    v_.align = code == 1 ? SO_ALIGN_CENTER : code == 2 ? SO_ALIGN_RIGHT : SO_ALIGN_LEFT;
    out_.SetParaAlign(v_.align);
    const uint16_t cls = Span() ? SO_CLASS_COMMANDTEXT : SO_CLASS_MARKUP;
    while (v_.fieldLeft > 0) {
      const int b = FieldByte();
      if (b != 0x40) {
        held_ = b;
        return;
      }
      out_.EmitClassChar(0x40, cls);
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  int held_ = -1;
};

void StartOver(Doc& d) {
  d.save = OpenedSave();
  d.state = State{};
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 58;
  static constexpr uint16_t kPrivateDataSize = 802;
  static constexpr uint16_t kValue3 = 1480;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "IBM DCA/RFT", CHARSET_EBCDIC}};
  static constexpr char kBuildDate[] = "Dec 26 1994";
  static constexpr char kBuildTime[] = "11:15:48";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = dcarevisable::State;
  using Doc = dcarevisable::Doc;

  // Every file opens.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_EBCDIC);
    StartOver(d);
    return 0;
  }

  static int16_t Section(Doc& d) {
    dca::SendTextSection(d.out);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // The place is reached by reading the document again from its start.
  static int16_t Seek(Doc& d) { return dca::ReturnByReplay<Traits>(d, StartOver); }
};

}  // namespace
}  // namespace dcarevisable

SF_DEFINE_FILTER(dcarevisable::Traits)
