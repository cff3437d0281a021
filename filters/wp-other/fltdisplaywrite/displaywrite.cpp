// DisplayWrite 3, 4 and 5: one text section of revisable-form DCA text kept
// in a chain of 512-byte blocks.
//
// The container: block 0 begins with an 83-byte file header and the first
// index block (next index block, entry count, entries of a first block and
// a text byte count); every later index block begins with 6 bytes passed
// over. An entry's text starts 2 bytes into its first block and skips the
// 2-byte header of every block after (510 text bytes a block). The
// document stream is the entries' texts in chain order: structured fields
// (a 5-byte introducer: length, class, type, flags), text units among them.
//
// Read:  a fresh document reads the first index block and the fields up to
//        the first text unit (NextTextUnit); every read then finds its
//        place in the index (Locate), re-sends the state the SaveData holds
//        (Reannounce) and reads text bytes (Handle) until a break is
//        answered with a stop or the document ends (EndDocument).
// Seek:  the document read again silently from its start up to the place
//        (sf::SilentReplay): the format context and the format units kept
//        for contexts 0 and 1 change as the document goes on and are not
//        in the SaveData.
//
// The format units a context keeps are held as read: applying them again
// (E3 fields, D4 04) reads nothing.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dca/dca.hpp"
#include "dca/replay.hpp"
#include "dca/sequence.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace displaywrite {
namespace {

constexpr uint16_t kFileId3 = 1009;
constexpr uint16_t kFileId4 = 1036;
constexpr uint16_t kFileId5 = 1053;
constexpr uint32_t kBlock = 512;
constexpr uint16_t kBlockText = 510;
constexpr uint16_t kFileHeader = 83;
constexpr uint16_t kLaterHeader = 6;
constexpr uint16_t kMaxEntries = 150;
constexpr uint16_t kEndOfChain = 0xFFFF;
constexpr uint16_t kMaxWalk = 100;  // index blocks a search for a place reads
constexpr uint16_t kPendingBlanks = 514;

#pragma pack(push, 1)
struct Save {
  uint32_t position;         // the frame's tell and seek
  int32_t indentSent;        // the indents in force are (this, 0, this)
  uint16_t backspaces;       // left over from the last flush
  uint8_t pendingUnit;       // the type + 1 of a text unit met at a stop, still to be entered
  uint8_t reserved;
  uint16_t entryOffset;      // the next text byte within the current entry
  uint16_t column;
  uint8_t lineHasText;
  uint8_t previous;          // the byte handled last
  int32_t lineSpacing;
  uint16_t lineMultiplier;
  uint16_t tabCount;
  uint16_t subdocKind;
  uint16_t subdocDetail;
  uint16_t indentLevel;
  uint16_t fieldLeft;        // bytes left in the current structured field
  int32_t leftEdge;
  int32_t rightEdge;
  int32_t leftIndent;        // set by an indent tab (0 none)
  int32_t firstIndent;
  int32_t tabPosition[dca::kMaxTabStops];
  uint8_t tabKind[dca::kMaxTabStops];
  uint8_t align;
  uint8_t subdocOpen;
  uint8_t generated;         // a generated-text span is on
  uint16_t font;
  uint16_t fontSize;         // half-points
  int16_t shift;             // 1 superscript, -1 subscript
  uint8_t bold;
  uint8_t underline;
  uint8_t strike;
  uint16_t codePage;         // added to every text byte (0 or 256)
};
#pragma pack(pop)
static_assert(sizeof(Save) == 264);
static_assert(offsetof(Save, entryOffset) == 12 && offsetof(Save, lineSpacing) == 18);
static_assert(offsetof(Save, tabCount) == 24 && offsetof(Save, fieldLeft) == 32);
static_assert(offsetof(Save, leftEdge) == 34 && offsetof(Save, tabPosition) == 50);
static_assert(offsetof(Save, tabKind) == 210 && offsetof(Save, align) == 250);
static_assert(offsetof(Save, font) == 253 && offsetof(Save, shift) == 257 && offsetof(Save, codePage) == 262);

struct Entry {
  uint16_t block = 0;
  uint16_t bytes = 0;
};

// The index block in hand and where the reading is in it.
struct Container {
  std::array<Entry, kMaxEntries> entries{};
  uint16_t count = 0;
  uint16_t next = kEndOfChain;
  uint16_t current = 0;
  bool last = false;
  bool setPosition = true;  // the stream is to be set from the current entry
  uint32_t textRead = 0;    // text bytes read since the chain's start
  std::bitset<0x10000> visited;  // index blocks read since the chain's start
};

// The units kept for format contexts 0 and 1.
struct KeptFormat {
  dca::PageFormat page;
  bool tabsKept = false;
  dca::TabList tabs;
};

struct State {
  Container c;
  uint32_t fileBlocks = 0;
  uint8_t context = 0;
  std::array<KeptFormat, 2> kept{};
  dca::TabList tabs;  // the SaveData's list, as the routines take it
  dca::PendingBlanks<kPendingBlanks> blanks;
  // What this read has sent of the tab stops and the spacing.
  bool tabsSent = false;
  dca::TabList sentTabs;
  bool spacingSent = false;
  int32_t sentSpacing = 0;
  bool damaged = false;         // the index chain runs in a circle
  bool excessReported = false;  // an index block listed more entries than are kept
};

using Doc = sf::Doc<Save, State>;

Save OpenedSave() {
  Save v{};
  v.leftEdge = 1440;
  v.rightEdge = 10800;
  v.align = SO_ALIGN_LEFT;
  v.fontSize = 24;
  return v;
}

void LoadTabs(const Save& v, dca::TabList& tabs) {
  tabs.count = v.tabCount <= dca::kMaxTabStops ? v.tabCount : dca::kMaxTabStops;
  for (uint16_t i = 0; i < dca::kMaxTabStops; ++i) {
    tabs.position[i] = v.tabPosition[i];
    tabs.kind[i] = v.tabKind[i];
  }
}

void StoreTabs(const dca::TabList& tabs, Save& v) {
  v.tabCount = tabs.count;
  for (uint16_t i = 0; i < dca::kMaxTabStops; ++i) {
    v.tabPosition[i] = tabs.position[i];
    v.tabKind[i] = tabs.kind[i];
  }
}

class Reader : public dca::SequenceParams<Reader> {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  // A read that stops keeps its place itself (the host asks for it only
  // when it marks one).
  int16_t Run() {
    const int16_t r = Start();
    st_.c.textRead -= run_;  // counted ahead, not read
    if (r == 0) v_.position = sf::FilterStreamTell(s_);
    return r;
  }

 private:
  int16_t Start() {
    LoadTabs(v_, st_.tabs);
    if (v_.position == 0) {
      ResetIndex();
      sf::FilterStreamSeek(s_, 0, HOSTSEEK_SET);
      if (!ReadIndexBlock(0, true)) return EndDocument();
      const int r = NextTextUnit();
      if (r < 0) return EndDocument();
      if (r == 0) return 0;
      v_.position = sf::FilterStreamTell(s_);
    }
    if (!Locate(v_.position)) {
      out_.ReportError(SO_ERROR_BADDATA);
      return -1;
    }
    Reannounce();
    if (v_.pendingUnit != 0 && EnterTextUnit(static_cast<uint8_t>(v_.pendingUnit - 1)) == 0) return 0;
    return Loop();
  }

  // ---- the container ----

  int RawByte() const { return sf::FilterStreamGetByte(s_); }

  void ResetIndex() {
    st_.c = Container{};
    v_.entryOffset = 0;
    run_ = 0;
  }

  // The index block at `block` (the first with the file header) into the
  // index. False when the chain has run through more blocks than the file
  // has (it goes round in a circle).
  bool ReadIndexBlock(uint16_t block, bool first) {
    Container& c = st_.c;
    // A chain that comes back to a block runs in a circle.
    if (c.visited.test(block)) {
      st_.damaged = true;
      return false;
    }
    c.visited.set(block);
    sf::FilterStreamSeek(s_, static_cast<int32_t>(uint32_t{block} * kBlock + (first ? kFileHeader : kLaterHeader)),
                         HOSTSEEK_SET);
    c.next = sf::GetInstanceWordBigEndian(s_);
    const int listed = RawByte();
    sf::SkipStreamBytes(s_, 3);
    const uint16_t count = listed > 0 ? static_cast<uint16_t>(listed) : 0;
    if (count > kMaxEntries && !st_.excessReported) {
      st_.excessReported = true;
      out_.ReportError(SO_ERROR_BADDATA);
    }
    c.count = count < kMaxEntries ? count : kMaxEntries;
    for (uint16_t i = 0; i < c.count; ++i) {
      c.entries[i].block = sf::GetInstanceWordBigEndian(s_);
      c.entries[i].bytes = sf::GetInstanceWordBigEndian(s_);
      sf::SkipStreamBytes(s_, 3);
    }
    c.last = c.next == kEndOfChain;
    c.current = 0;
    return true;
  }

  // On to the current entry's text, past entries without any and along the
  // chain; false at its end.
  bool NextTextBlock() {
    Container& c = st_.c;
    for (;;) {
      while (c.current < c.count && c.entries[c.current].bytes == 0) ++c.current;
      if (c.current < c.count) break;
      if (c.last || !ReadIndexBlock(c.next, false)) return false;
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(uint32_t{c.entries[c.current].block} * kBlock + 2),
                         HOSTSEEK_SET);
    v_.entryOffset = 0;
    c.setPosition = false;
    return true;
  }

  // The next byte of the document stream, or -1 at its end.
  int TextByte() {
    if (run_ > 0) {
      --run_;
      ++v_.entryOffset;
      return RawByte();
    }
    Container& c = st_.c;
    if (c.setPosition && !NextTextBlock()) return -1;
    for (;;) {
      const uint16_t bytes = c.current < c.count ? c.entries[c.current].bytes : 0;
      if (v_.entryOffset < bytes) {
        // An index that lists more text than the file holds is damaged.
        const uint32_t limit = st_.fileBlocks * kBlockText;
        if (++c.textRead > limit) {
          st_.damaged = true;
          return -1;
        }
        if (v_.entryOffset != 0 && v_.entryOffset % kBlockText == 0) sf::SkipStreamBytes(s_, 2);
        ++v_.entryOffset;
        // The bytes up to the block's end or the entry's are read straight on.
        const uint32_t next = v_.entryOffset;
        uint32_t run = next % kBlockText == 0 ? 0 : std::min<uint32_t>(bytes - next, kBlockText - next % kBlockText);
        run = std::min(run, limit - c.textRead);
        c.textRead += run;
        run_ = run;
        return RawByte();
      }
      ++c.current;
      if (!NextTextBlock()) return -1;
    }
  }

  // A byte of the current structured field; -1 at its end.
  int FieldByte() {
    if (v_.fieldLeft == 0) return -1;
    --v_.fieldLeft;
    return TextByte();
  }

  // Finds the entry of the index block in hand whose text holds the raw
  // position, from the current entry on.
  bool LocateInBlock(uint32_t position) {
    Container& c = st_.c;
    for (uint16_t i = c.current; i < c.count; ++i) {
      const Entry& e = c.entries[i];
      const uint32_t start = uint32_t{e.block} * kBlock + 2;
      const uint32_t span = uint32_t{e.bytes} + 2u * (e.bytes / kBlockText);
      if (position < start || position > start + span) continue;
      const uint32_t distance = position - start;
      c.textRead -= run_;
      run_ = 0;
      c.current = i;
      c.setPosition = false;
      v_.entryOffset = static_cast<uint16_t>(distance - 2u * (distance / kBlock));
      return true;
    }
    return false;
  }

  // The index entry of the place, along the chain from its start when the
  // index block in hand does not hold it; the stream is set there.
  bool Locate(uint32_t position) {
    if (!LocateInBlock(position)) {
      ResetIndex();
      bool found = false;
      for (uint16_t walked = 0; walked < kMaxWalk && !found; ++walked) {
        const bool read = walked == 0 ? ReadIndexBlock(0, true)
                                      : !st_.c.last && ReadIndexBlock(st_.c.next, false);
        if (!read) return false;
        found = LocateInBlock(position);
      }
      if (!found) return false;
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(position), HOSTSEEK_SET);
    return true;
  }

  // ---- structured fields ----

  // Reads fields until a text unit begins: 1 it does, 0 a break stopped the
  // read, -1 the document ends.
  int NextTextUnit() {
    for (;;) {
      const int hi = TextByte();
      const int lo = TextByte();
      const int cls = TextByte();
      const int type = TextByte();
      const int flags = TextByte();
      if (hi < 0 || lo < 0 || cls < 0 || type < 0 || flags < 0) return -1;
      const int length = (hi << 8) | lo;
      v_.fieldLeft = static_cast<uint16_t>(length > 5 ? length - 5 : 0);
      if (cls == 0xE8 && type <= 7) return EnterTextUnit(static_cast<uint8_t>(type));
      if (!StructuredField(static_cast<uint8_t>(cls), static_cast<uint8_t>(type), static_cast<uint8_t>(flags))) {
        return -1;
      }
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
  bool StructuredField(uint8_t cls, uint8_t type, uint8_t flags) {
    switch (cls) {
      case 0xE1:
        if (type == 6 || (type == 1 && flags == 2)) return false;
        break;
      case 0xE2:
        // The fields of the context follow inside this one.
        if (type == 1 || type == 2 || type == 4) {
          st_.context = type == 1 ? 0 : type == 2 ? 1 : 3;
          return true;
        }
        break;
      case 0xE3:
        if (type == 1 || type == 3) ApplyKept(0);
        if (type == 2) ApplyKept(1);
        break;
      case 0xE6:
        if (type == 1) PageFormatUnit();
        if (type == 2) LineFormatUnit();
        break;
      default: break;
    }
    PassField();
    return true;
  }

  void PageFormatUnit() {
    const dca::PageFormat pf = dca::ReadPageFormat<4>([this] { return FieldByte(); });
    if (st_.context <= 1) st_.kept[st_.context].page = pf;
    if (st_.context != 1) ApplyPageFormat(pf);
  }

  // One byte passed over, the unit byte, the tab-stop list.
  void LineFormatUnit() {
    const bool enough = v_.fieldLeft >= 6;
    FieldByte();
    const int unit = FieldByte();
    if (unit < 0) return;
    dca::TabList tabs;
    dca::ReadTabStops(tabs, v_.fieldLeft, static_cast<uint8_t>(unit), [this] { return FieldByte(); });
    if (st_.context <= 1) {
      st_.kept[st_.context].tabsKept = true;
      st_.kept[st_.context].tabs = tabs;
    }
    if (st_.context != 1 && enough) SetTabs(tabs);
  }

  void ApplyKept(size_t context) {
    const KeptFormat& k = st_.kept[context];
    ApplyPageFormat(k.page);
    if (k.tabsKept) SetTabs(k.tabs);
  }

  // ---- formatting ----

  void SetTabs(const dca::TabList& tabs) {
    st_.tabs = tabs;
    StoreTabs(tabs, v_);
    SendTabs(false);
  }

  void SendTabs(bool always) {
    if (!always && st_.tabsSent && st_.sentTabs == st_.tabs) return;
    dca::SendTabStops(out_, st_.tabs);
    st_.tabsSent = true;
    st_.sentTabs = st_.tabs;
  }

  void SendSpacing() {
    const int32_t height = int32_t{v_.lineMultiplier} * v_.lineSpacing / 2;
    if (st_.spacingSent && st_.sentSpacing == height) return;
    out_.SetParaSpacing(SO_SPACING_EXACT, height, 0, 0);
    st_.spacingSent = true;
    st_.sentSpacing = height;
  }

  void ClearIndents() {
    if (v_.leftIndent == 0 && v_.firstIndent == 0 && v_.indentSent == 0) return;
    v_.leftIndent = 0;
    v_.firstIndent = 0;
    v_.indentSent = 0;
    out_.SetParaIndents(0, 0, 0);
  }

  void ApplyPageFormat(const dca::PageFormat& pf) {
    if (!pf.valid) return;
    if (pf.left != v_.leftEdge || pf.right != v_.rightEdge) {
      v_.leftEdge = pf.left;
      v_.rightEdge = pf.right;
      out_.SetMargins(v_.leftEdge, v_.rightEdge);
    }
    ClearIndents();
    v_.lineSpacing = static_cast<int16_t>(pf.spacing);
    v_.lineMultiplier = pf.multiplier;
    SendSpacing();
    if (pf.align != v_.align) {
      v_.align = pf.align;
      out_.SetParaAlign(v_.align);
    }
    if (pf.width / 6 != v_.fontSize) {
      v_.fontSize = static_cast<uint16_t>(pf.width / 6);
      out_.SetFontHeight(v_.fontSize);
    }
    if (pf.font != v_.font) {
      v_.font = pf.font;
      out_.SelectFont(v_.font);
    }
  }

  void SendIndentLevel() {
    const int32_t x = v_.indentLevel >= 1 ? dca::StopPosition(st_.tabs, static_cast<uint16_t>(v_.indentLevel - 1)) : 0;
    v_.indentSent = x;
    out_.SetParaIndents(x, 0, x);
  }

  // Every read begins with the state the SaveData holds.
  void Reannounce() {
    if (v_.subdocOpen != 0) out_.SetSubdocType(v_.subdocKind, v_.subdocDetail);
    SendTabs(true);
    out_.SetMargins(v_.leftEdge, v_.rightEdge);
    out_.SetParaIndents(v_.indentSent, 0, v_.indentSent);
    out_.SetParaAlign(v_.align);
    out_.SelectFont(v_.font);
    out_.SetFontHeight(v_.fontSize);
    dca::SendAttributesOn(out_, v_);
    st_.blanks.Reset();
    st_.blanks.SetBackspaces(v_.backspaces);
  }

  // The shift ends; when full, the indent level, the indents and the
  // alignment too. Sends what changes when `send`.
  void EndParagraphState(Save& v, bool full, bool send) const {
    dca::EndParagraphState(out_, v, full, send, true);
  }

  uint16_t IndentColumn(const Save& v) const {
    return static_cast<uint16_t>(dca::StopPosition(st_.tabs, v.indentLevel) / dca::kColumn);
  }

  void LineEnd(Save& v, bool full, bool send, uint8_t byte) const {
    EndParagraphState(v, full, send);
    v.column = full ? 0 : IndentColumn(v);
    v.lineHasText = 0;
    v.previous = byte;
  }

  // A paragraph end (0x06 full, 0x0D the shift only): the state after it
  // is the place a stop leaves, and is taken whatever the answer.
  bool ParagraphEnd(bool full, uint8_t byte) {
    Flush();
    Save after = v_;
    LineEnd(after, full, false, byte);
    after.backspaces = st_.blanks.backspaces();
    const Save before = v_;
    const bool stop = sf::Stop(d_, SO_BREAK_PARAGRAPH, after);
    v_ = before;
    LineEnd(v_, full, true, byte);
    return stop;
  }

  // ---- text ----

  uint16_t SpecialClass() const { return v_.generated != 0 ? SO_CLASS_GENERATED : SO_CLASS_TEXT; }

  void Flush() {
    if (st_.blanks.empty()) return;
    dca::FlushPendingBlanks(out_, st_.blanks);
    v_.backspaces = st_.blanks.backspaces();
  }

  void AddBlank(dca::Blank b) {
    if (st_.blanks.full()) Flush();
    st_.blanks.Add(b);
  }

  void Backspace() {
    st_.blanks.Backspace();
    v_.backspaces = st_.blanks.backspaces();
  }

  int16_t EndDocument() {
    Flush();
    if (st_.damaged) {
      st_.damaged = false;
      out_.ReportError(SO_ERROR_BADDATA);
    }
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
      const int r = Handle(static_cast<uint8_t>(b));
      if (r > 0) return 0;
      if (r < 0) return EndDocument();
      v_.previous = static_cast<uint8_t>(b);
    }
  }

  void Text(uint8_t b) {
    Flush();
    out_.EmitChar(static_cast<uint16_t>(b + v_.codePage));
    ++v_.column;
    v_.lineHasText = 1;
  }

  void Shift(int16_t towards) {
    if (v_.shift == towards) return;
    if (v_.shift == 0) {
      out_.SetCharAttr(towards > 0 ? SO_ATTR_SUPERSCRIPT : SO_ATTR_SUBSCRIPT, SO_ON);
      v_.shift = towards;
    } else {
      out_.SetCharAttr(v_.shift > 0 ? SO_ATTR_SUPERSCRIPT : SO_ATTR_SUBSCRIPT, SO_OFF);
      v_.shift = 0;
    }
  }

  // One byte: 1 a stop, -1 the end, 0 on.
  int Handle(uint8_t b) {
    switch (b) {
      case 0x05: {
        const uint16_t column = dca::NextTabColumn(st_.tabs, v_.column);
        AddBlank({true, column});
        v_.column = column;
        v_.lineHasText = 1;
        return 0;
      }
      case 0x06: return ParagraphEnd(true, b) ? 1 : 0;
      case 0x0D: return ParagraphEnd(false, b) ? 1 : 0;
      case 0x09: Shift(1); return 0;
      case 0x38: Shift(-1); return 0;
      case 0x0C:
        Flush();
        LineEnd(v_, false, true, b);
        out_.EmitChar(0x40);
        return 0;
      case 0x15: {
        Flush();
        const uint8_t previous = v_.previous;
        LineEnd(v_, false, true, b);
        if (previous != 0x40 && previous != 0xCA) out_.EmitClassChar(0x40, SO_CLASS_GENERATED);
        return 0;
      }
      case 0x16:
      case 0x1A:
      case 0x36: Backspace(); return 0;
      case 0x2B: return ControlSequence();
      case 0x39: IndentTab(); return 0;
      case 0x3A:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        LineEnd(v_, true, true, b);
        return 0;
      case 0x40:
        AddBlank({false, 0});
        ++v_.column;
        v_.lineHasText = 1;
        return 0;
      case 0x41:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SpecialClass());
        return 0;
      case 0x60:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SpecialClass());
        return 0;
      case 0xCA:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
        ++v_.column;
        v_.lineHasText = 1;
        return 0;
      default:
        if (b > 0x40) Text(b);
        return 0;
    }
  }

  void IndentTab() {
    Flush();
    ++v_.indentLevel;
    v_.column = dca::NextTabColumn(st_.tabs, v_.column);
    v_.leftIndent = dca::StopPosition(st_.tabs, v_.indentLevel);
    if (v_.lineHasText == 0) {
      v_.firstIndent = v_.leftIndent;
    } else {
      out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
    }
    SendIndentLevel();
  }

  // ---- control sequences ----

  friend class dca::SequenceParams<Reader>;
  int SequenceByte() { return FieldByte(); }

  int ControlSequence() {
    const int cls = FieldByte();
    const int count = FieldByte();
    const int type = FieldByte();
    if (cls < 0 || count < 0 || type < 0) return 0;
    BeginParams(count);
    const uint16_t code = static_cast<uint16_t>((cls << 8) | type);
    const dca::Taken taken = CharacterSequence(code, v_, out_);
    if (taken == dca::Taken::PassRest) PassParams();
    if (taken != dca::Taken::No) return 0;
    switch (code) {
      case 0xD201: {
        const int unit = Param();
        if (unit < 0) return 0;
        dca::TabList tabs;
        dca::ReadTabStops(tabs, ParamsLeft(), static_cast<uint8_t>(unit), [this] { return Param(); });
        PassParams();
        SetTabs(tabs);
        return 0;
      }
      case 0xD209: {
        const int multiplier = Param();
        if (multiplier < 0) return 0;
        v_.lineMultiplier = static_cast<uint16_t>(multiplier);
        SendSpacing();
        return 0;
      }
      case 0xD211: {
        const int left = ParamWord();
        const int right = ParamWord();
        if (left < 0 || right < 0) return 0;
        v_.leftEdge = static_cast<int16_t>(left);
        v_.rightEdge = static_cast<int16_t>(right);
        out_.SetMargins(v_.leftEdge, v_.rightEdge);
        if (v_.leftIndent != 0 || v_.firstIndent != 0) ClearIndents();
        return 0;
      }
      case 0xD215: {
        const int value = ParamWord();
        if (value < 0) return 0;
        v_.lineSpacing = static_cast<int16_t>(value);
        SendSpacing();
        return 0;
      }
      case 0xD402:
        v_.indentLevel = 0;
        SendIndentLevel();
        st_.context = 2;
        return 0;
      case 0xD404:
        v_.indentLevel = 0;
        SendIndentLevel();
        ApplyKept(0);
        return 0;
      case 0xD405: {
        const dca::PageFormat pf = dca::ReadPageFormat<4>([this] { return Param(); });
        ApplyPageFormat(pf);
        PassParams();
        return 0;
      }
      case 0xD40F: Centring(); return 0;
      case 0xD447:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_PAGENUMBER, SpecialClass());
        break;
      case 0xD862: v_.generated = 1; break;
      case 0xD866: v_.generated = 0; break;
      case 0xD988:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_DATE, SpecialClass());
        break;
      case 0xD989:
        Flush();
        out_.EmitSpecial(SO_SPECIAL_TIME, SpecialClass());
        break;
      default: break;
    }
    PassParams();
    return 0;
  }

  // The alignment, then the spaces that follow as markup; the first other
  // byte is handled next.
  void Centring() {
    const int code = Param();
    if (code < 0) return;
    v_.align = code == 1 ? SO_ALIGN_CENTER : code == 2 ? SO_ALIGN_RIGHT : SO_ALIGN_LEFT;
    out_.SetParaAlign(v_.align);
    while (v_.fieldLeft > 0) {
      const int b = FieldByte();
      if (b != 0x40) {
        held_ = b;
        return;
      }
      out_.EmitClassChar(0x40, SO_CLASS_MARKUP);
    }
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  int held_ = -1;
  uint32_t run_ = 0;  // text bytes that follow in the current block of the current entry
};

void StartOver(Doc& d) {
  const uint32_t blocks = d.state.fileBlocks;
  d.save = OpenedSave();
  d.state = State{};
  d.state.fileBlocks = blocks;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 264;
  static constexpr uint16_t kPrivateDataSize = 1419;
  static constexpr uint16_t kValue3 = 1480;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId3, FILECLASS_WORDPROCESSOR, "IBM DisplayWrite 3", CHARSET_EBCDIC},
      {kFileId4, FILECLASS_WORDPROCESSOR, "IBM DisplayWrite 4", CHARSET_EBCDIC},
      {kFileId5, FILECLASS_WORDPROCESSOR, "IBM DisplayWrite 5", CHARSET_EBCDIC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:23:58";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = displaywrite::State;
  using Doc = displaywrite::Doc;

  // Every file opens; the type name is the first row's for every id.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_EBCDIC);
    sf::FilterStream* s = d.fs();
    uint32_t size = 0;
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) size = sf::FilterStreamTell(s);
    d.state.fileBlocks = (size + kBlock - 1) / kBlock;
    StartOver(d);
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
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
}  // namespace displaywrite

SF_DEFINE_FILTER(displaywrite::Traits)
