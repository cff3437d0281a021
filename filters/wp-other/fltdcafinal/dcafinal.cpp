// DCA final-form text: one text section of EBCDIC text with single-byte
// controls and control sequences (0x2B, class, count, type, parameters),
// from offset 0 to the end of the data.
//
// Read:  the tab stops read again from the last D2 01 sequence (for their
//        kinds; the SaveData keeps their positions), then the state the
//        SaveData holds (Reannounce), then byte by byte (Handle) until a
//        paragraph break is answered with a stop or the data ends.
// The whole formatting state is in the SaveData, so a seek to the kept
// position is a return to a place.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dca/dca.hpp"
#include "dca/sequence.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace dcafinal {
namespace {

constexpr uint16_t kFileId = 1034;
constexpr uint16_t kPendingBlanks = 513;
constexpr uint16_t kJustifyWord = 100;

#pragma pack(push, 1)
struct Save {
  uint32_t position;  // the frame's tell and seek
  uint16_t tabCount;
  int32_t tabPosition[dca::kMaxTabStops];
  int32_t leftIndent;  // set by an indent tab
  int32_t firstIndent;
  int32_t leftEdge;
  int32_t rightEdge;
  uint32_t tabSequence;  // where the last D2 01 sequence begins
  uint16_t lineSpacing;
  uint16_t lineMultiplier;
  uint16_t column;
  uint16_t indentLevel;
  uint8_t lineHasText;
  uint8_t reserved;
  uint16_t backspaces;  // left over from the last flush
  uint8_t shift;        // 1 superscript, 0xFF subscript
  uint8_t bold;
  uint8_t underline;
  uint8_t strike;
  uint16_t font;
  uint16_t fontSize;  // half-points
  uint8_t align;
  uint16_t codePage;  // added to every text byte (0 or 256)
};
#pragma pack(pop)
static_assert(sizeof(Save) == 209);
static_assert(offsetof(Save, tabPosition) == 6 && offsetof(Save, leftIndent) == 166);
static_assert(offsetof(Save, leftEdge) == 174 && offsetof(Save, tabSequence) == 182);
static_assert(offsetof(Save, lineSpacing) == 186 && offsetof(Save, indentLevel) == 192);
static_assert(offsetof(Save, shift) == 198 && offsetof(Save, font) == 202 && offsetof(Save, align) == 206);

constexpr uint8_t kSuper = 1;
constexpr uint8_t kSub = 0xFF;

struct State {
  dca::TabList tabs;  // the positions of the SaveData, the kinds read again
  // The list as the last D2 01 read gave it, so that a read going straight
  // on sends it without seeking back to the sequence.
  bool listKept = false;
  uint32_t listFrom = 0;
  bool listFound = false;
  dca::TabList list;
  dca::PendingBlanks<kPendingBlanks> blanks;
};

using Doc = sf::Doc<Save, State>;

Save OpenedSave() {
  Save v{};
  v.leftEdge = 2160;
  v.rightEdge = 10800;
  v.lineSpacing = 240;
  v.lineMultiplier = 2;
  v.fontSize = 24;
  v.align = SO_ALIGN_LEFT;
  return v;
}

class Reader : public dca::SequenceParams<Reader> {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  // A read that stops keeps its place itself (the host asks for it only
  // when it marks one).
  int16_t Run() {
    RereadTabStops();
    Reannounce();
    const int16_t r = Loop();
    if (r == 0) v_.position = sf::FilterStreamTell(s_);
    return r;
  }

 private:
  int Next() const { return sf::FilterStreamGetByte(s_); }

  // ---- tab stops ----

  // A list of `bytes` bytes read from `next`: every stop kept, a 0
  // position too; the positions go to the SaveData.
  template <class NextByte>
  int32_t ReadTabStops(int32_t bytes, uint8_t unit, NextByte&& next) {
    dca::TabList& tabs = st_.tabs;
    tabs.count = 0;
    while (bytes > 0 && bytes % 3 == 0 && tabs.count < dca::kMaxTabStops) {
      const int kind = next();
      const int high = next();
      const int low = next();
      bytes -= 3;
      if (kind < 0 || high < 0 || low < 0) break;
      tabs.position[tabs.count] = dca::TabPosition(static_cast<uint16_t>((high << 8) | low), unit);
      tabs.kind[tabs.count] = static_cast<uint8_t>(kind);
      ++tabs.count;
    }
    v_.tabCount = tabs.count;
    for (uint16_t i = 0; i < dca::kMaxTabStops; ++i) v_.tabPosition[i] = tabs.position[i];
    dca::SendTabStops(out_, tabs);
    return bytes > 0 ? bytes : 0;
  }

  // The list of the last D2 01 sequence again, when the bytes kept point at
  // one (0x2B, 0xD2, a count of 3 or more, 0x01, the unit byte).
  void RereadTabStops() {
    dca::TabList& tabs = st_.tabs;
    tabs.count = std::min<uint16_t>(v_.tabCount, dca::kMaxTabStops);
    for (uint16_t i = 0; i < dca::kMaxTabStops; ++i) tabs.position[i] = v_.tabPosition[i];
    if (st_.listKept && st_.listFrom == v_.tabSequence) {
      if (st_.listFound) {
        tabs = st_.list;
        dca::SendTabStops(out_, tabs);
      }
      return;
    }
    const uint32_t back = sf::FilterStreamTell(s_);
    if (sf::FilterStreamSeek(s_, static_cast<int32_t>(v_.tabSequence), HOSTSEEK_SET) != 0) return;
    int b[5];
    for (int& x : b) x = Next();
    if (b[4] < 0) {
      out_.ReportError(SO_ERROR_BADDATA);
    } else if (b[0] == 0x2B && b[1] == 0xD2 && b[2] >= 3 && b[3] == 0x01) {
      int left = b[2] - 3;
      ReadTabStops(left, static_cast<uint8_t>(b[4]), [this, &left]() {
        if (left == 0) return -1;
        --left;
        return Next();
      });
      Keep(true);
    } else {
      Keep(false);
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(back), HOSTSEEK_SET);
  }

  void Keep(bool found) {
    st_.listKept = true;
    st_.listFrom = v_.tabSequence;
    st_.listFound = found;
    st_.list = st_.tabs;
  }

  // ---- formatting ----

  void SendSpacing() const {
    const auto product = static_cast<uint16_t>(uint32_t{v_.lineSpacing} * v_.lineMultiplier);
    out_.SetParaSpacing(SO_SPACING_EXACT, product / 2, 0, 0);
  }

  void Reannounce() {
    out_.SetMargins(v_.leftEdge, v_.rightEdge);
    out_.SetParaIndents(v_.leftIndent, 0, v_.firstIndent);
    out_.SetParaAlign(v_.align);
    dca::SendAttributesOn(out_, v_);
    out_.SelectFont(v_.font);
    out_.SetFontHeight(v_.fontSize);
    SendSpacing();
    st_.blanks.Reset();
    st_.blanks.SetBackspaces(v_.backspaces);
  }

  // The shift ends; when full, the indent level and the indents too.
  void EndParagraphState(Save& v, bool full, bool send) const {
    dca::EndParagraphState(out_, v, full, send, false);
  }

  // The column of an indent level: the k-th of the leading stops past 0.
  uint16_t IndentColumn(uint16_t level) const {
    const dca::TabList& tabs = st_.tabs;
    uint16_t k = 0;
    while (k < level && k < tabs.count && tabs.position[k] > 0) ++k;
    return k >= 1 ? static_cast<uint16_t>(tabs.position[k - 1] / dca::kColumn) : uint16_t{5};
  }

  void LineEnd(Save& v, bool full, bool send) const {
    EndParagraphState(v, full, send);
    v.column = full ? 0 : IndentColumn(v.indentLevel);
    v.lineHasText = 0;
  }

  // A paragraph end (0x06 full, 0x0D the shift only): the state after it
  // is the place a stop leaves, and is taken whatever the answer.
  bool ParagraphEnd(bool full) {
    Flush();
    Save after = v_;
    LineEnd(after, full, false);
    const Save before = v_;
    const bool stop = sf::Stop(d_, SO_BREAK_PARAGRAPH, after);
    v_ = before;
    LineEnd(v_, full, true);
    return stop;
  }

  // ---- text ----

  void Flush() {
    if (st_.blanks.empty()) return;
    dca::FlushPendingBlanks(out_, st_.blanks);
    v_.backspaces = st_.blanks.backspaces();
  }

  void AddBlank(dca::Blank b) {
    if (st_.blanks.full()) Flush();
    st_.blanks.Add(b);
  }

  void Counted() {
    ++v_.column;
    v_.lineHasText = 1;
  }

  void Special(uint16_t code) {
    Flush();
    out_.EmitSpecial(code, SO_CLASS_TEXT);
    Counted();
  }

  int16_t Loop() {
    for (;;) {
      const int b = Next();
      if (b < 0) {
        Flush();
        out_.Break(SO_BREAK_EOF, 0);
        return -1;
      }
      if (Handle(static_cast<uint8_t>(b))) return 0;
    }
  }

  void Shift(uint8_t towards) {
    if (v_.shift == towards) return;
    if (v_.shift == 0) {
      out_.SetCharAttr(towards == kSuper ? SO_ATTR_SUPERSCRIPT : SO_ATTR_SUBSCRIPT, SO_ON);
      v_.shift = towards;
    } else {
      out_.SetCharAttr(v_.shift == kSuper ? SO_ATTR_SUPERSCRIPT : SO_ATTR_SUBSCRIPT, SO_OFF);
      v_.shift = 0;
    }
  }

  // One byte; true when a break stopped the read.
  bool Handle(uint8_t b) {
    switch (b) {
      case 0x05: {
        const uint16_t column = dca::NextTabColumn(st_.tabs, v_.column);
        AddBlank({true, column});
        v_.column = column;
        v_.lineHasText = 1;
        return false;
      }
      case 0x06: return ParagraphEnd(true);
      case 0x0D: return ParagraphEnd(false);
      case 0x09: Shift(kSuper); return false;
      case 0x38: Shift(kSub); return false;
      case 0x0C:
      case 0x15:
        Flush();
        LineEnd(v_, false, true);
        return false;
      case 0x16:
      case 0x1A:
      case 0x36:
        st_.blanks.Backspace();
        v_.backspaces = st_.blanks.backspaces();
        return false;
      case 0x2B: ControlSequence(); return false;
      case 0x39: IndentTab(); return false;
      case 0x3A:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        LineEnd(v_, true, true);
        return false;
      case 0x40:
        AddBlank({false, 0});
        Counted();
        return false;
      case 0x41: Special(SO_SPECIAL_HARDSPACE); return false;
      case 0x60: Special(SO_SPECIAL_HARDHYPHEN); return false;
      case 0xCA: Special(SO_SPECIAL_SOFTHYPHEN); return false;
      default:
        if (b > 0x40) {
          Flush();
          Counted();
          out_.EmitChar(static_cast<uint16_t>(b + v_.codePage));
        }
        return false;
    }
  }

  void IndentTab() {
    Flush();
    ++v_.indentLevel;
    const uint16_t column = dca::NextTabColumn(st_.tabs, v_.column);
    v_.leftIndent = int32_t{column} * dca::kColumn;
    if (v_.lineHasText != 0) {
      out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
    } else {
      v_.firstIndent = v_.leftIndent;
    }
    v_.column = column;
    out_.SetParaIndents(v_.leftIndent, 0, v_.firstIndent);
  }

  // ---- control sequences ----

  friend class dca::SequenceParams<Reader>;
  int SequenceByte() { return Next(); }

  void ControlSequence() {
    const uint32_t at = sf::FilterStreamTell(s_) - 1;
    const int cls = Next();
    const int count = Next();
    const int type = Next();
    if (cls < 0 || count < 0 || type < 0) return;
    BeginParams(count);
    const uint16_t code = static_cast<uint16_t>((cls << 8) | type);
    const dca::Taken taken = CharacterSequence(code, v_, out_);
    if (taken == dca::Taken::PassRest) PassParams();
    if (taken != dca::Taken::No) return;
    switch (code) {
      case 0xD115: out_.EmitChar(0x7C); return;
      case 0xD201: {
        const int unit = Param();
        if (unit < 0) return;
        v_.tabSequence = at;
        ReadTabStops(ParamsLeft(), static_cast<uint8_t>(unit), [this] { return Param(); });
        PassParams();
        Keep(true);
        return;
      }
      case 0xD209: {
        const int multiplier = Param();
        if (multiplier < 0) return;
        v_.lineMultiplier = static_cast<uint16_t>(multiplier);
        SendSpacing();
        return;
      }
      case 0xD20D: Justification(); return;
      case 0xD211: {
        const int left = ParamWord();
        const int right = ParamWord();
        if (left < 0 || right < 0) return;
        if (left != 0) v_.leftEdge = left;
        if (right != 0) v_.rightEdge = right;
        v_.indentLevel = 0;
        out_.SetMargins(v_.leftEdge, v_.rightEdge);
        if (v_.leftIndent != 0 || v_.firstIndent != 0) {
          v_.leftIndent = 0;
          v_.firstIndent = 0;
          out_.SetParaIndents(0, 0, 0);
        }
        return;
      }
      case 0xD215: {
        const int value = ParamWord();
        if (value < 0) return;
        v_.lineSpacing = static_cast<uint16_t>(value);
        SendSpacing();
        return;
      }
      case 0xD447: Special(SO_SPECIAL_PAGENUMBER); break;
      case 0xD988: Special(SO_SPECIAL_DATE); break;
      case 0xD989: Special(SO_SPECIAL_TIME); break;
      default: break;
    }
    PassParams();
  }

  // A byte and a word: only the word 100 changes justification.
  void Justification() {
    const int on = Param();
    const int word = ParamWord();
    if (on < 0 || word != kJustifyWord) return;
    if (on != 0 && v_.align != SO_ALIGN_JUSTIFY) {
      v_.align = SO_ALIGN_JUSTIFY;
      out_.SetParaAlign(SO_ALIGN_JUSTIFY);
    } else if (on == 0 && v_.align == SO_ALIGN_JUSTIFY) {
      v_.align = SO_ALIGN_LEFT;
      out_.SetParaAlign(SO_ALIGN_LEFT);
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 209;
  static constexpr uint16_t kPrivateDataSize = 736;
  static constexpr uint16_t kValue3 = 576;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId, FILECLASS_WORDPROCESSOR, "IBM DCA/Final Form Text", CHARSET_EBCDIC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:43:34";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = dcafinal::State;
  using Doc = dcafinal::Doc;

  // Every file opens.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_EBCDIC);
    d.save = OpenedSave();
    d.state = State{};
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // The frame's seek; the list kept for a read going straight on is read
  // again.
  static int16_t Seek(Doc& d) {
    d.state.listKept = false;
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace dcafinal

SF_DEFINE_FILTER(dcafinal::Traits)
