// CEO Word: one text section in the Windows character set.
//
// The file: a big-endian header in its first 512 bytes (the text length +
// 512 at 22, the first ruler record at 30, a record with the justification
// bit at 50, the code set at 92, the first paragraph-table entry at 94),
// then the text as single bytes in one of two code sets. Ruler records (50
// bytes) are taken one after another as the text's ruler codes ask; the
// paragraph table's 10-byte entries count the paragraphs after which a
// further (empty) paragraph break goes out.
//
// Open:  the header (Header), the first entry's count, the stream at 512.
// Read:  a break still owed first (Start), the attributes on, the ruler
//        and the alignment in force (Reannounce); then text bytes (Handle)
//        until a break is answered with a stop or the text ends.
// Every place is in the SaveData (the next ruler record and table entry
// included): the frame's tell and seek.
#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace ceoword {
namespace {

constexpr uint16_t kFileId = 1081;
constexpr uint32_t kTextStart = 512;
constexpr uint16_t kColumn = 144;       // twips
constexpr uint16_t kPageRight = 11520;  // the right text edge
constexpr uint16_t kPageLeft = 1440;
constexpr uint32_t kRulerRecord = 50;
constexpr uint32_t kTableEntry = 10;
constexpr uint8_t kMaxStops = 30;
constexpr uint8_t kStopSlots = 32;
constexpr uint16_t kNewerCodeSet = 3;

// Attribute bits (SaveData bytes 35 and 36).
constexpr uint8_t kBold = 0x01;
constexpr uint8_t kUnderline = 0x04;
constexpr uint8_t kDoubleUnderline = 0x08;
constexpr uint8_t kHidden = 0x20;
constexpr uint8_t kStrike = 0x40;
constexpr uint8_t kSubscript = 0x02;
constexpr uint8_t kSuperscript = 0x04;

#pragma pack(push, 1)
struct Stop {
  int32_t position;  // twips
  uint8_t kind;      // SO_TAB_LEFT or SO_TAB_DECIMAL
};

struct Save {
  uint32_t position;      // the frame's tell and seek
  uint32_t textLeft;      // text bytes still to read
  uint16_t pending;       // spaces waiting for what follows them
  uint16_t countdown;     // paragraphs left of the current table entry
  uint16_t owed;          // a paragraph break is owed to the host
  uint16_t reserved14;
  uint32_t nextEntry;     // the next paragraph-table entry
  uint32_t nextRuler;     // the next ruler record
  uint16_t current;       // the position on the line, twips
  uint16_t leftIndent;
  uint16_t rightLimit;    // tab movement ends here
  uint8_t decimal;        // the character decimal stops align on
  uint8_t reserved31[4];
  uint8_t attrs;          // kBold, kUnderline, kDoubleUnderline, kHidden, kStrike
  uint8_t shifts;         // kSubscript, kSuperscript
  uint16_t align;         // the alignment in force (0 none sent yet)
  uint8_t stopCount;
  Stop stops[kStopSlots];
  uint16_t lineSpacing;   // twips
  uint16_t extraLeft;     // set by an indent code
  uint16_t extraFirst;
  uint16_t rightMargin;
  uint16_t spaceBefore;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 210);
static_assert(offsetof(Save, nextEntry) == 16 && offsetof(Save, current) == 24 && offsetof(Save, decimal) == 30);
static_assert(offsetof(Save, attrs) == 35 && offsetof(Save, align) == 37 && offsetof(Save, stops) == 40);
static_assert(offsetof(Save, lineSpacing) == 200 && offsetof(Save, spaceBefore) == 208);

struct State {
  uint16_t codeSet = 0;
  uint16_t defaultAlign = SO_ALIGN_LEFT;
};

using Doc = sf::Doc<Save, State>;

// ---- the code sets ----

enum class Act : uint8_t {
  Char, Ignore, Space, Ruler, SoftHyphen, Tab, ParagraphEnd, Centre, HardSpace, Indent, IndentDroppingSpaces,
  PageEnd, Mapped, BoldOn, BoldOff, UnderlineOn, UnderlineOff, DoubleOn, DoubleOff, SuperOn, SuperOff, SubOn,
  SubOff, StrikeOn, StrikeOff, HiddenOn, HiddenOff
};

struct Code {
  uint8_t byte;
  Act act;
};

constexpr Code kNewerCodes[] = {
    {0x00, Act::Ignore},       {0x02, Act::Ignore},       {0x16, Act::Ignore},      {0x18, Act::Ignore},
    {0x82, Act::Ignore},       {0x87, Act::Ignore},       {0x8E, Act::Ignore},      {0x8F, Act::Ignore},
    {0x96, Act::Ignore},       {0x98, Act::Ignore},       {0x06, Act::Ruler},       {0x07, Act::SoftHyphen},
    {0x09, Act::Tab},          {0x0A, Act::ParagraphEnd}, {0x0D, Act::Centre},      {0x0E, Act::DoubleOn},
    {0x0F, Act::DoubleOff},    {0x14, Act::UnderlineOn},  {0x15, Act::UnderlineOff}, {0x17, Act::SuperOn},
    {0x1A, Act::SuperOff},     {0x1C, Act::BoldOn},       {0x1D, Act::BoldOff},     {0x20, Act::Space},
    {0x86, Act::HardSpace},    {0x89, Act::Indent},       {0x8A, Act::PageEnd},     {0x94, Act::HiddenOn},
    {0x95, Act::HiddenOff},    {0x9A, Act::SubOn},        {0x97, Act::SubOff},      {0x9C, Act::StrikeOn},
    {0x9D, Act::StrikeOff},
};

constexpr Code kOlderCodes[] = {
    {0x00, Act::Ignore},      {0xC9, Act::Ignore},       {0xCA, Act::Ignore},   {0xCD, Act::Ignore},
    {0xD8, Act::Ignore},      {0xD9, Act::Ignore},       {0xDA, Act::Ignore},   {0xDB, Act::Ignore},
    {0xE5, Act::Ignore},      {0xE6, Act::Ignore},       {0x20, Act::Space},    {0xC1, Act::Centre},
    {0xC2, Act::Tab},         {0xCB, Act::IndentDroppingSpaces}, {0xCC, Act::ParagraphEnd}, {0xCF, Act::SubOn},
    {0xD0, Act::SuperOn},     {0xD1, Act::Ruler},        {0xD2, Act::SuperOff}, {0xD3, Act::SubOff},
    {0xD4, Act::HiddenOn},    {0xD5, Act::HiddenOff},    {0xD6, Act::StrikeOn}, {0xD7, Act::StrikeOff},
    {0xDC, Act::UnderlineOn}, {0xDD, Act::DoubleOn},     {0xDE, Act::BoldOn},   {0xDF, Act::DoubleOff},
    {0xE0, Act::BoldOff},     {0xE4, Act::PageEnd},      {0xE7, Act::SoftHyphen}, {0xE8, Act::UnderlineOff},
};

template <bool Newer>
constexpr std::array<Act, 256> ActTable() {
  std::array<Act, 256> t{};
  for (Act& a : t) a = Act::Char;
  if constexpr (Newer) {
    for (unsigned b = 0xA0; b <= 0xFF; ++b) t[b] = Act::Mapped;
    for (const Code& c : kNewerCodes) t[c.byte] = c.act;
  } else {
    for (const Code& c : kOlderCodes) t[c.byte] = c.act;
  }
  return t;
}
constexpr auto kNewer = ActTable<true>();
constexpr auto kOlder = ActTable<false>();

// The newer set's bytes from 0xA0 in the Windows set (0: nothing).
constexpr std::array<uint8_t, 96> kUpperMap = [] {
  constexpr uint8_t kPairs[][2] = {
      {0xA2, 0xBD}, {0xA6, 0xA4}, {0xA7, 0xA2}, {0xA8, 0xA3}, {0xAB, 0xA1}, {0xAC, 0xBF}, {0xAD, 0xA9}, {0xAE, 0xAE},
      {0xAF, 0x86}, {0xB0, 0xBB}, {0xB1, 0xAB}, {0xB2, 0xB6}, {0xB3, 0x99}, {0xB4, 0x83}, {0xB5, 0xA5}, {0xB6, 0xB1},
      {0xBB, 0xA7}, {0xBC, 0xB0}, {0xBD, 0xA8}, {0xBE, 0xB4}, {0xBF, 0x86}, {0xC0, 0xC1}, {0xC1, 0xC0}, {0xC2, 0xC2},
      {0xC3, 0xC4}, {0xC4, 0xC3}, {0xC5, 0xC5}, {0xC6, 0xC6}, {0xC7, 0xC7}, {0xC8, 0xC9}, {0xC9, 0xC8}, {0xCB, 0xCB},
      {0xCC, 0xCD}, {0xCD, 0xCC}, {0xCE, 0xCE}, {0xCF, 0xCF}, {0xD0, 0xD1}, {0xD1, 0xD3}, {0xD2, 0xD2}, {0xD3, 0xD4},
      {0xD4, 0xD6}, {0xD6, 0xD8}, {0xD7, 0x8C}, {0xD8, 0xDA}, {0xD9, 0xD9}, {0xDA, 0xDB}, {0xDB, 0xDC}, {0xE0, 0xE1},
      {0xE1, 0xE0}, {0xE2, 0xE2}, {0xE3, 0xE4}, {0xE4, 0xE3}, {0xE5, 0xE5}, {0xE6, 0xE6}, {0xE7, 0xE7}, {0xE8, 0xE9},
      {0xE9, 0xE8}, {0xEB, 0xEB}, {0xEC, 0xED}, {0xED, 0xEC}, {0xEE, 0xEE}, {0xEF, 0xEF}, {0xF0, 0xF1}, {0xF1, 0xF3},
      {0xF2, 0xF2}, {0xF3, 0xF4}, {0xF4, 0xF6}, {0xF6, 0xF8}, {0xF7, 0x9C}, {0xF8, 0xFA}, {0xF9, 0xF9}, {0xFA, 0xFB},
      {0xFB, 0xFC}, {0xFC, 0xDF}, {0xFD, 0xFF}};
  std::array<uint8_t, 96> m{};
  for (const auto& p : kPairs) m[p[0] - 0xA0] = p[1];
  return m;
}();

// ---- reading the file ----

int Byte(sf::FilterStream* s) { return sf::FilterStreamGetByte(s); }

// A big-endian word or long; -1 when the data ends first.
int32_t Word(sf::FilterStream* s) {
  const int hi = Byte(s);
  const int lo = Byte(s);
  return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
}

int64_t Long(sf::FilterStream* s) {
  const int32_t hi = Word(s);
  const int32_t lo = Word(s);
  return hi < 0 || lo < 0 ? -1 : (int64_t{hi} << 16) | lo;
}

bool SeekTo(sf::FilterStream* s, int64_t at) {
  return at >= 0 && at <= INT32_MAX && sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

// The count of the paragraph-table entry at `at` (0 when it cannot be read).
uint16_t EntryCount(sf::FilterStream* s, uint32_t at) {
  const int32_t count = SeekTo(s, at) ? Word(s) : -1;
  return count < 0 ? 0 : static_cast<uint16_t>(count);
}

Save OpenedSave() {
  Save v{};
  v.lineSpacing = 240;
  v.rightMargin = kPageRight;
  return v;
}

// The header: text length, first ruler, default alignment, code set, the
// first table entry. The stream is left at the text.
void Header(Doc& d) {
  sf::FilterStream* s = d.fs();
  Save& v = d.save;
  const int64_t length = SeekTo(s, 22) ? Long(s) : -1;
  v.textLeft = length > kTextStart ? static_cast<uint32_t>(length - kTextStart) : 0;
  const int64_t ruler = SeekTo(s, 30) ? Long(s) : -1;
  v.nextRuler = ruler > 0 ? static_cast<uint32_t>(ruler) : 0;
  const int64_t record = SeekTo(s, 50) ? Long(s) : -1;
  bool justified = false;
  if (record >= 0 && SeekTo(s, record)) {
    const int32_t version = Word(s);
    const int32_t flags = version > 9 && SeekTo(s, record + 8) ? Word(s) : -1;
    justified = flags >= 0 && (flags & 0x04) != 0;
  }
  d.state.defaultAlign = justified ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT;
  const int32_t codeSet = SeekTo(s, 92) ? Word(s) : -1;
  d.state.codeSet = codeSet < 0 ? 0 : static_cast<uint16_t>(codeSet);
  const int64_t entry = SeekTo(s, 94) ? Long(s) : -1;
  if (entry >= 0 && entry <= UINT32_MAX - kTableEntry) {
    v.countdown = EntryCount(s, static_cast<uint32_t>(entry));
    v.nextEntry = static_cast<uint32_t>(entry) + kTableEntry;
  }
  SeekTo(s, kTextStart);
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    const int16_t r = Start();
    if (r == 0) v_.position = sf::FilterStreamTell(s_);
    return r;
  }

 private:
  bool Newer() const { return st_.codeSet >= kNewerCodeSet; }
  bool Hidden() const { return (v_.attrs & kHidden) != 0; }

  int16_t Start() {
    if (v_.owed != 0) {
      // The further break of the paragraph table, owed by a read that stopped
      // at the paragraph's own break.
      if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save& s) { s.owed = 0; })) return 0;
      v_.owed = 0;
    }
    Reannounce();
    return Loop();
  }

  // The attributes on, the ruler, the alignment in force; the line begins
  // at the left indent.
  void Reannounce() {
    if ((v_.attrs & kBold) != 0) out_.SetCharAttr(SO_ATTR_BOLD, SO_ON);
    if ((v_.attrs & kUnderline) != 0) out_.SetCharAttr(SO_ATTR_UNDERLINE, SO_ON);
    if ((v_.attrs & kDoubleUnderline) != 0) out_.SetCharAttr(SO_ATTR_DOUBLEUNDERLINE, SO_ON);
    if ((v_.attrs & kStrike) != 0) out_.SetCharAttr(SO_ATTR_STRIKEOUT, SO_ON);
    if ((v_.shifts & kSubscript) != 0) out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
    if ((v_.shifts & kSuperscript) != 0) out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
    const uint16_t align = v_.align;
    SendRuler();
    if (align != 0 && align != SO_ALIGN_LEFT) SetAlign(align);
    v_.current = v_.leftIndent;
  }

  // ---- formatting ----

  void SetAlign(uint16_t align) {
    v_.align = align;
    out_.SetParaAlign(align);
  }

  int32_t RightIndent() const { return int32_t{kPageRight} - v_.rightMargin; }

  void SendIndents() const {
    out_.SetParaIndents(int32_t{v_.leftIndent} + v_.extraLeft, RightIndent(), int32_t{v_.leftIndent} + v_.extraFirst);
  }

  void SendRuler() {
    out_.SetMargins(kPageLeft, kPageRight);
    SetAlign(SO_ALIGN_LEFT);
    out_.SetParaSpacing(SO_SPACING_LINES, v_.lineSpacing, v_.spaceBefore, 0);
    SendIndents();
    sf::TabStopWriter w(out_);
    for (uint8_t i = 0; i < v_.stopCount && i < kMaxStops; ++i) {
      const Stop& stop = v_.stops[i];
      if (stop.position == 0) continue;
      const bool decimal = stop.kind == SO_TAB_DECIMAL;
      w.Add(sf::TabEntry{decimal ? uint16_t{SO_TAB_DECIMAL} : uint16_t{SO_TAB_LEFT}, ' ',
                         decimal ? uint16_t{v_.decimal} : uint16_t{' '}, stop.position});
    }
  }

  // A stop in position order (while fewer than kMaxStops are kept).
  static void InsertStop(Save& r, int32_t position, uint8_t kind) {
    if (r.stopCount >= kMaxStops) return;
    uint8_t at = 0;
    while (at < r.stopCount && static_cast<uint32_t>(r.stops[at].position) <= static_cast<uint32_t>(position)) ++at;
    for (uint8_t i = r.stopCount; i > at; --i) r.stops[i] = r.stops[i - 1];
    r.stops[at] = {position, kind};
    ++r.stopCount;
  }

  // A column byte of a ruler: 144 x (byte - 1), and 0 for the bytes 0 and 1.
  static int32_t StopAt(int byte) { return byte > 1 ? int32_t{kColumn} * (byte - 1) : 0; }

  // The next ruler record, read where the ruler code stands; the stream
  // is set back after. A record cut short by the end of the data changes
  // nothing.
  void ReadRuler() {
    const uint32_t back = sf::FilterStreamTell(s_);
    const uint32_t at = v_.nextRuler;
    v_.nextRuler = at <= UINT32_MAX - kRulerRecord ? at + kRulerRecord : at;
    Save ruled = v_;
    if (SeekTo(s_, at) && ReadRulerRecord(ruled)) {
      v_ = ruled;
      SendRuler();
    }
    SeekTo(s_, back);
  }

  bool ReadRulerRecord(Save& r) {
    std::array<int, 10> head{};
    for (int& b : head) {
      b = Byte(s_);
      if (b < 0) return false;
    }
    r.lineSpacing = static_cast<uint16_t>(120 * head[3]);
    r.decimal = static_cast<uint8_t>(head[6]);
    r.leftIndent = static_cast<uint16_t>(StopAt(head[8]));
    r.rightMargin = static_cast<uint16_t>(kColumn * head[9]);
    r.rightLimit = r.rightMargin;
    const int n = Byte(s_);
    if (n < 0) return false;
    r.stopCount = 0;
    bool indentPlaced = r.leftIndent <= kColumn;
    for (int i = 0; i < n; ++i) {
      const int b = Byte(s_);
      if (b < 0) return false;
      const int32_t position = StopAt(b);
      if (!indentPlaced && position > r.leftIndent) {
        AddStop(r, r.leftIndent, SO_TAB_LEFT);
        indentPlaced = true;
      }
      AddStop(r, position, SO_TAB_LEFT);
    }
    const int m = Byte(s_);
    if (m < 0) return false;
    for (int i = 0; i < m; ++i) {
      const int b = Byte(s_);
      if (b < 0) return false;
      InsertStop(r, StopAt(b), SO_TAB_DECIMAL);
    }
    return true;
  }

  static void AddStop(Save& r, int32_t position, uint8_t kind) {
    if (r.stopCount >= kMaxStops) return;
    r.stops[r.stopCount++] = {position, kind};
  }

  // The first stop past `position` (compared unsigned), else 720 on.
  uint32_t NextTab(uint32_t position) const {
    for (uint8_t i = 0; i < v_.stopCount && i < kMaxStops; ++i) {
      const auto p = static_cast<uint32_t>(v_.stops[i].position);
      if (p > position) return p;
    }
    return position + 720;
  }

  // ---- text ----

  void Flush() {
    if (v_.pending == 0) return;
    if (v_.current < v_.rightLimit) v_.current = static_cast<uint16_t>(v_.current + uint32_t{kColumn} * v_.pending);
    for (uint16_t i = 0; i < v_.pending; ++i) {
      if (Hidden()) {
        out_.EmitClassChar(0x20, SO_CLASS_MARKUP);
      } else {
        out_.EmitChar(0x20);
      }
    }
    v_.pending = 0;
  }

  void Character(uint8_t c) {
    Flush();
    if (Hidden()) {
      out_.EmitClassChar(c, SO_CLASS_MARKUP);
    } else {
      out_.EmitChar(c);
    }
    if (v_.current < v_.rightLimit) v_.current = static_cast<uint16_t>(v_.current + kColumn);
  }

  void Special(uint16_t code) {
    Flush();
    out_.EmitSpecial(code, SO_CLASS_TEXT);
  }

  // A tab: the spaces waiting before it are taken up by the columns it
  // passes; one tab goes out for each stop reached until none is left.
  void Tab(bool stepFirst) {
    uint32_t position = v_.current;
    do {
      if (stepFirst) position += kColumn;
      stepFirst = true;
      if (position < v_.rightLimit) {
        const uint32_t tab = NextTab(position);
        const uint32_t columns = (tab - position) / kColumn;
        v_.pending = static_cast<uint16_t>(v_.pending > columns ? v_.pending - columns : 0);
        position = tab;
      } else {
        v_.pending = 0;
      }
      out_.EmitSpecial(SO_SPECIAL_TAB, Hidden() ? SO_CLASS_MARKUP : SO_CLASS_TEXT);
    } while (v_.pending > 0);
    v_.current = static_cast<uint16_t>(position > UINT16_MAX ? UINT16_MAX : position);
  }

  void Indent() {
    if (v_.current > v_.leftIndent) {
      Special(SO_SPECIAL_TAB);
      if (v_.current < v_.rightLimit) {
        const uint32_t tab = NextTab(v_.current);
        v_.extraLeft = static_cast<uint16_t>(tab - v_.leftIndent);
        v_.current = static_cast<uint16_t>(tab);
        SendIndents();
      }
    } else if (v_.current < v_.rightLimit) {
      const uint32_t tab = NextTab(v_.current);
      v_.extraLeft = static_cast<uint16_t>(tab - v_.leftIndent);
      v_.extraFirst = v_.extraLeft;
      v_.current = static_cast<uint16_t>(tab);
      SendIndents();
    }
  }

  void Switch(uint8_t& bits, uint8_t bit, uint16_t attr, bool on) {
    bits = static_cast<uint8_t>(on ? bits | bit : bits & ~bit);
    out_.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  }

  // What a paragraph end changes, on `v`: the line starts at the left
  // indent, the table entry counts down (its end loads the next entry and
  // owes a further break unless hidden mode is on), the indents of an
  // indent code end, centring ends. The calls are not sent here.
  void EndParagraph(Save& v) const {
    v.current = v.leftIndent;
    if (v.countdown > 0) --v.countdown;
    if (v.countdown == 0) {
      const uint32_t back = sf::FilterStreamTell(s_);
      v.countdown = EntryCount(s_, v.nextEntry);
      if (v.nextEntry <= UINT32_MAX - kTableEntry) v.nextEntry += kTableEntry;
      SeekTo(s_, back);
      if ((v.attrs & kHidden) == 0) v.owed = 1;
    }
    v.extraLeft = 0;
    v.extraFirst = 0;
    if (v.align == SO_ALIGN_CENTER) v.align = st_.defaultAlign;
  }

  // The paragraph's own break (when `own`), then what it ends: the
  // further break the table owes, then the indents and alignment that
  // change. A stop at either break leaves the state after the paragraph
  // end in the SaveData (the owed break still to be sent at the first).
  // True when a break stopped the read.
  bool ParagraphBreak(bool own) {
    Flush();
    Save after = v_;
    EndParagraph(after);
    const bool indents = v_.extraLeft != 0 || v_.extraFirst != 0;
    const bool realign = after.align != v_.align;
    if (own && sf::Stop(d_, SO_BREAK_PARAGRAPH, after)) return true;
    const bool owed = after.owed != 0;
    after.owed = 0;
    v_ = after;
    if (owed && sf::Stop(d_, SO_BREAK_PARAGRAPH, after)) return true;
    if (indents) SendIndents();
    if (realign) out_.SetParaAlign(v_.align);
    return false;
  }

  // A page end: the paragraph it closes, the page break, then the
  // paragraph's end. A stop at the first break leaves the page end to be
  // read again (at the line's start, where it sends no break).
  bool PageEnd() {
    if (v_.current > v_.leftIndent) {
      Flush();
      Save again = v_;
      again.current = again.leftIndent;
      again.textLeft += 1;
      const uint32_t at = sf::FilterStreamTell(s_) - 1;
      SeekTo(s_, at);
      again.position = at;
      if (sf::Stop(d_, SO_BREAK_PARAGRAPH, again)) return true;
      Byte(s_);
    }
    if (!Hidden()) Special(SO_SPECIAL_PAGEBREAK);
    return ParagraphBreak(false);
  }

  int16_t EndText() {
    Flush();
    v_.textLeft = 0;
    out_.Break(SO_BREAK_EOF, 0);
    return -1;
  }

  int16_t Loop() {
    for (;;) {
      const int b = Byte(s_);
      if (b < 0 || v_.textLeft == 0) return EndText();
      --v_.textLeft;
      if (Handle(static_cast<uint8_t>(b))) return 0;
    }
  }

  // One byte; true when a break stopped the read.
  bool Handle(uint8_t b) {
    if (b >= 0x21 && b <= 0x7E) {
      Character(b);
      return false;
    }
    switch ((Newer() ? kNewer : kOlder)[b]) {
      case Act::Char: Character(b); return false;
      case Act::Ignore: return false;
      case Act::Mapped:
        if (kUpperMap[b - 0xA0] != 0) Character(kUpperMap[b - 0xA0]);
        return false;
      case Act::Space: ++v_.pending; return false;
      case Act::Ruler:
        Flush();
        ReadRuler();
        return ParagraphBreak(false);
      case Act::SoftHyphen: Special(SO_SPECIAL_SOFTHYPHEN); return false;
      case Act::HardSpace: Special(SO_SPECIAL_HARDSPACE); return false;
      case Act::Tab: Tab(Newer()); return false;
      case Act::ParagraphEnd: return ParagraphBreak(true);
      case Act::Centre: SetAlign(SO_ALIGN_CENTER); return false;
      case Act::Indent: Indent(); return false;
      case Act::IndentDroppingSpaces:
        v_.pending = 0;
        Indent();
        return false;
      case Act::PageEnd: return PageEnd();
      case Act::BoldOn: Switch(v_.attrs, kBold, SO_ATTR_BOLD, true); return false;
      case Act::BoldOff: Switch(v_.attrs, kBold, SO_ATTR_BOLD, false); return false;
      case Act::UnderlineOn: Switch(v_.attrs, kUnderline, SO_ATTR_UNDERLINE, true); return false;
      case Act::UnderlineOff: Switch(v_.attrs, kUnderline, SO_ATTR_UNDERLINE, false); return false;
      case Act::DoubleOn: Switch(v_.attrs, kDoubleUnderline, SO_ATTR_DOUBLEUNDERLINE, true); return false;
      case Act::DoubleOff: Switch(v_.attrs, kDoubleUnderline, SO_ATTR_DOUBLEUNDERLINE, false); return false;
      case Act::SuperOn: Switch(v_.shifts, kSuperscript, SO_ATTR_SUPERSCRIPT, true); return false;
      case Act::SuperOff: Switch(v_.shifts, kSuperscript, SO_ATTR_SUPERSCRIPT, false); return false;
      case Act::SubOn: Switch(v_.shifts, kSubscript, SO_ATTR_SUBSCRIPT, true); return false;
      case Act::SubOff: Switch(v_.shifts, kSubscript, SO_ATTR_SUBSCRIPT, false); return false;
      case Act::StrikeOn:
        Switch(v_.attrs, kStrike, SO_ATTR_STRIKEOUT, true);
        if (v_.textLeft > 0 && Byte(s_) >= 0) --v_.textLeft;
        return false;
      case Act::StrikeOff: Switch(v_.attrs, kStrike, SO_ATTR_STRIKEOUT, false); return false;
      case Act::HiddenOn: v_.attrs |= kHidden; return false;
      case Act::HiddenOff: v_.attrs = static_cast<uint8_t>(v_.attrs & ~kHidden); return false;
    }
    return false;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 210;
  static constexpr uint16_t kPrivateDataSize = 218;
  static constexpr uint16_t kValue3 = 100;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 63;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "CEO Word", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Aug 24 1994";
  static constexpr char kBuildTime[] = "18:43:14";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = ceoword::State;
  using Doc = ceoword::Doc;

  // Every file opens.
  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_ANSI);
    d.save = OpenedSave();
    d.state = State{};
    Header(d);
    d.save.position = kTextStart;
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace ceoword

SF_DEFINE_FILTER(ceoword::Traits)
