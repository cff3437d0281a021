// MultiMate Note files: a directory of notes with a common default format
// line, read as one text section, the notes one after the other.
//
// Every character is stored as a pair, the character and an attribute byte
// (0x02 clear: underline; 0x20: a graphics character); the codes are
// MultiMate's, without pages, text columns, headers or footers. The
// directory's entries are 14 bytes: kind, value, and for the default format
// line (kind 99, value 456) and each note (kind 1, value: its number) a
// position made of two words and the base of the kind word, and a note's
// length in bytes.
//
// Open:  the kind word, the directory (default format line, the notes in
//        number order), the default format line.
// Read:  NoteLoop::Run, one SFSTREAMREAD:
//          read start ─► paragraph start ─► units (Act) ─► paragraph end ─► SOBREAK
//                            ▲     ▲                │ note's length read     │
//                            │     └── NextNote ◄───┘                        │
//                            └───────────────── the host goes on ◄───────────┘
//        A stop returns; the SaveData is all a return needs.
// Seek:  the saved format line read again when another one is held (the
//        default's stops when it is -1), then the saved position.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "multimate/multimate.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace multinote {
namespace {

constexpr int32_t kColumn = 144;  // twips in a column
constexpr int kMaxNotes = 250;
constexpr int32_t kDefaultLine = -1;
constexpr uint16_t kUnderline = 0x40;  // in the attribute flags, beside multimate::kBold and the others
constexpr uint8_t kMarkup = 0x01;

#pragma pack(push, 1)
struct Save {
  uint32_t position;
  uint8_t flags;  // kMarkup
  uint8_t right;  // right margin column
  uint8_t attrs;  // multimate::kBold ... kStrikeOut, kUnderline
  uint8_t unused;
  uint16_t size;     // half-points
  uint8_t attrByte;  // of the last unit
  uint8_t note;      // index of the current note
  uint16_t count;    // bytes of the current note read
  uint16_t length;   // of the current note
  uint16_t font;
  uint16_t spacing;     // twips per line
  int32_t formatLine;   // just after the 0xB3 of the format line in force; kDefaultLine
};
#pragma pack(pop)
static_assert(sizeof(Save) == 24);
static_assert(offsetof(Save, size) == 8 && offsetof(Save, attrByte) == 10 && offsetof(Save, count) == 12);
static_assert(offsetof(Save, font) == 16 && offsetof(Save, spacing) == 18 && offsetof(Save, formatLine) == 20);

struct NoteText {
  uint32_t position;
  uint16_t length;
};

struct State {
  multimate::Ruler defaults;  // the default format line's stops
  uint8_t defaultRight = 0;
  multimate::Ruler ruler;  // the stops in force
  int32_t held = kDefaultLine;
  uint16_t noteCount = 0;
  std::array<NoteText, kMaxNotes> notes{};
};

using Doc = sf::Doc<Save, State>;

bool SeekTo(sf::FilterStream* s, uint32_t at) {
  return sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

// To a note's text; a place the stream cannot go to reads as the end of
// the data.
void SeekText(sf::FilterStream* s, uint32_t at) {
  if (sf::FilterStreamTell(s) == at) return;
  if (!SeekTo(s, at)) sf::FilterStreamSeek(s, 0, HOSTSEEK_END);
}

int Word(sf::FilterStream* s) {
  const int lo = sf::FilterStreamGetByte(s);
  const int hi = sf::FilterStreamGetByte(s);
  return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
}

// P + 256 x (Q's low byte) + base, each a signed 16-bit number, summed in
// 32 bits.
uint32_t PositionOf(int p, int q, int base) {
  const auto term = [](int v) { return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(v))); };
  return static_cast<uint32_t>(term(p) + term((q & 0xFF) << 8) + term(base));
}

// The units of a note: bytes read, with the note's count of them.
class Units {
 public:
  Units(sf::FilterStream* s, Save& v) : s_(s), v_(v) {}
  int Byte() { return sf::FilterStreamGetByte(s_); }
  void Count(int n) { v_.count = static_cast<uint16_t>(std::min(0xFFFF, v_.count + n)); }
  bool Left() const { return v_.count < v_.length; }
  // The byte just read is read again next.
  void PutBack(int b) {
    if (b < 0) return;
    const uint32_t at = sf::FilterStreamTell(s_);
    if (at > 0) SeekTo(s_, at - 1);
  }

 private:
  sf::FilterStream* s_;
  Save& v_;
};

// A note's format line after its 0xB3: the attribute byte, the spacing code
// and its attribute byte, then ruler characters with theirs to 0xAE or the
// end of the data; only the spacing, the stops (0xAF) and the right margin
// (where 0xAE stands) are taken.
void ReadFormatLine(Units& in, Save& v, multimate::Ruler& r) {
  in.Byte();
  v.spacing = multimate::SpacingOf(in.Byte(), v.spacing);
  in.Byte();
  in.Count(3);
  int column = 2;
  r.stopCount = 0;
  for (;;) {
    const int b = in.Byte();
    in.Byte();
    in.Count(2);
    if (b < 0) break;
    ++column;
    if (b == 0xAE) break;
    if (b == 0xAF && r.stopCount < multimate::kMaxStops && column - 1 <= 0xFF) {
      r.stops[r.stopCount++] = static_cast<uint8_t>(column - 1);
    }
  }
  r.marks.fill(0);
  v.right = static_cast<uint8_t>(std::min(column - 1, 255));
}

void EmitRuler(const Save& v, multimate::Ruler& r, const sf::Output& out, int right) {
  out.SetMargins(0, right * kColumn);
  out.SetParaIndents(0, 0, 0);
  out.SetParaSpacing(SO_SPACING_LINES, v.spacing, 0, 0);
  r.marks.fill(0);
  multimate::EmitTabStops(r, out);
}

// The attribute flags on (`on`) or off, underline first.
void EmitAttrs(const sf::Output& out, uint8_t attrs, bool on) {
  if ((attrs & kUnderline) != 0) out.SetCharAttr(SO_ATTR_UNDERLINE, on ? SO_ON : SO_OFF);
  const auto rest = static_cast<uint16_t>(attrs & ~kUnderline);
  multimate::EmitAttributeChanges(out, on ? 0 : rest, on ? rest : 0);
}

// The reading loop of one SFSTREAMREAD.
class NoteLoop {
 public:
  explicit NoteLoop(Doc& d) : d_(d), v_(d.save), st_(d.state), out_(d.out), in_(d.fs(), d.save) {}

  int16_t Run() {
    EmitAttrs(out_, v_.attrs, true);
    out_.SetFontHeight(v_.size);
    t_.indent = 0;
    R_ = v_.right;
    out_.SelectFont(v_.font);
    margins_ = align_ = true;
    code_ = SO_BREAK_PARAGRAPH;
    for (;;) {
      ParagraphStart();
      ended_ = false;
      while (!ended_) Unit();
      if (Attr(multimate::kSuperscript)) Set(multimate::kSuperscript, false);
      if (Attr(multimate::kSubscript)) Set(multimate::kSubscript, false);
      // The paragraph's decimal stops go out with it; the next one gets the
      // plain list again.
      if (tabs_) multimate::EmitTabStops(st_.ruler, out_);
      if (code_ == SO_BREAK_EOF) {
        out_.Break(SO_BREAK_EOF, 0);
        return 0;
      }
      if (out_.Break(code_, 0)) return 0;
    }
  }

 private:
  uint16_t Class() const { return (v_.flags & kMarkup) != 0 ? SO_CLASS_MARKUP : SO_CLASS_TEXT; }
  bool Attr(uint16_t bit) const { return (v_.attrs & bit) != 0; }
  void Set(uint16_t bit, bool on) {
    multimate::SetAttribute(out_, bit, on);
    v_.attrs = static_cast<uint8_t>(on ? v_.attrs | bit : v_.attrs & ~bit);
  }
  void Toggle(uint16_t bit) { Set(bit, !Attr(bit)); }

  void ParagraphStart() {
    if (margins_) {
      EmitRuler(v_, st_.ruler, out_, R_);
      margins_ = indent_ = tabs_ = false;
    } else {
      if (indent_) {
        out_.SetParaIndents(t_.indent * kColumn, 0, t_.indent * kColumn);
        indent_ = false;
      }
      if (tabs_) {
        multimate::EmitTabStops(st_.ruler, out_);
        tabs_ = false;
      }
    }
    if (align_) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      align_ = false;
    }
    t_.StartParagraph();
  }

  void Send(int ch) { multimate::SendChar(out_, ch, (v_.flags & kMarkup) != 0); }
  void Step() {
    ++t_.column;
    t_.paraStart = false;
  }

  // One unit: the character and (but for 0xB3) its attribute byte; the
  // end of the data counts two bytes and does nothing else.
  void Unit() {
    if (!in_.Left()) {
      NextNote();
      return;
    }
    const int b = in_.Byte();
    if (b == 0xB3) {
      in_.Count(1);
    } else {
      const int a = in_.Byte();
      in_.Count(2);
      if (b < 0) return;
      if (a >= 0) TakeAttributeByte(static_cast<uint8_t>(a));
      if (a >= 0 && (a & 0x20) != 0) {
        Send(multimate::MapChar(b));
        Step();
        return;
      }
    }
    multimate::DecimalAlign(t_, b, '.');
    Act(b);
  }

  void TakeAttributeByte(uint8_t a) {
    if (a == v_.attrByte) return;
    v_.attrByte = a;
    const bool on = (a & 0x02) == 0;
    if (on == Attr(kUnderline)) return;
    out_.SetCharAttr(SO_ATTR_UNDERLINE, on ? SO_ON : SO_OFF);
    v_.attrs = static_cast<uint8_t>(on ? v_.attrs | kUnderline : v_.attrs & ~kUnderline);
  }

  void Act(int b) {
    switch (b) {
      case 0x00:
      case 0x04:
      case 0x11:
      case 0x1B:
      case 0x9F:
      case 0xC1:
      case 0xD7:
      case 0xEB:
      case 0xEF: return;
      case 0x0D:
      case 0x0F:
      case 0x7F:
      case 0xC3: ++t_.column; return;
      case 0x13: Markup(); return;
      case 0x17: Toggle(multimate::kDoubleUnderline); return;
      case 0x18: Set(Attr(multimate::kSubscript) ? multimate::kSubscript : multimate::kSuperscript,
                     !Attr(multimate::kSubscript));
        return;
      case 0x19: Set(Attr(multimate::kSuperscript) ? multimate::kSuperscript : multimate::kSubscript,
                     !Attr(multimate::kSuperscript));
        return;
      case 0x1A:
        multimate::Indent(t_, st_.ruler, R_, out_, Class());
        indent_ = true;
        return;
      case 0x1D:
        out_.SetParaAlign(SO_ALIGN_CENTER);
        align_ = true;
        t_.column = 2000;
        return;
      case 0x9E: Font(); return;
      case 0xAE:
        ended_ = true;
        t_.indent = 0;
        return;
      case 0xAF: multimate::Tab(t_, st_.ruler, R_, out_, Class()); return;
      case 0xB2: Toggle(multimate::kBold); return;
      case 0xB3: FormatLine(); return;
      case 0xC5: Toggle(multimate::kStrikeOut); return;
      case 0xC7: Toggle(multimate::kShadow); return;
      case 0xE6: Numbered(); return;
      case 0xED:
        out_.EmitSpecial(SO_SPECIAL_HARDSPACE, Class());
        Step();
        return;
      case 0xF7:
        out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, Class());
        Step();
        return;
      case 0xFE:
        if (multimate::DecimalTab(t_, st_.ruler, R_, out_, Class())) tabs_ = true;
        return;
      default:
        Send(b);
        Step();
        return;
    }
  }

  void Markup() {
    v_.flags ^= kMarkup;
    if (in_.Left()) {
      const int next = in_.Byte();
      if (next == 0xAE) {
        in_.Byte();
        in_.Count(2);
      } else {
        in_.PutBack(next);
      }
    }
    t_.column = 0;
  }

  // 0x9E and a font code: a size digit selects font and size, a letter the
  // font alone (sent at once, as a read that begins after it sends it).
  void Font() {
    if (!in_.Left()) return;
    const int b = in_.Byte();
    const bool digit = b >= '1' && b <= '9';
    if (!digit && !((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) {
      in_.PutBack(b);
      return;
    }
    in_.Byte();
    in_.Count(2);
    v_.font = multimate::FontOf(b);
    out_.SelectFont(v_.font);
    if (digit) {
      v_.size = multimate::SizeOfDigit(b);
      out_.SetFontHeight(v_.size);
    }
  }

  void FormatLine() {
    const auto at = static_cast<int32_t>(sf::FilterStreamTell(d_.fs()));
    v_.formatLine = st_.held = at;
    ReadFormatLine(in_, v_, st_.ruler);
    ended_ = true;
    margins_ = true;
    t_.indent = 0;
    R_ = v_.right;
  }

  // 0xE6 and up to three digits: the character of that number.
  void Numbered() {
    int n = 0;
    for (int digits = 0; digits < 3 && in_.Left(); ++digits) {
      const int b = in_.Byte();
      if (b < '0' || b > '9') {
        in_.PutBack(b);
        break;
      }
      in_.Byte();
      in_.Count(2);
      n = n * 10 + (b - '0');
    }
    if (n >= 32 && n <= 254) Send(n);
    Step();
  }

  // The note's length is read: the paragraph ends, and the next note
  // begins with the default format (its ruler at the next paragraph when
  // this note had a line of its own), or the document ends.
  void NextNote() {
    ended_ = true;
    const int next = v_.note + 1;
    if (next >= st_.noteCount) {
      code_ = SO_BREAK_EOF;
      return;
    }
    v_.note = static_cast<uint8_t>(next);
    v_.flags = static_cast<uint8_t>(v_.flags & ~kMarkup);
    EmitAttrs(out_, v_.attrs, false);
    if (v_.size != 24) {
      v_.size = 24;
      out_.SetFontHeight(24);
    }
    v_.attrs = 0;
    v_.attrByte = 3;
    if (v_.formatLine != kDefaultLine || st_.held != kDefaultLine) margins_ = true;
    st_.ruler = st_.defaults;
    v_.right = st_.defaultRight;
    v_.formatLine = st_.held = kDefaultLine;
    const NoteText& n = st_.notes[static_cast<size_t>(next)];
    SeekText(d_.fs(), n.position);
    v_.count = 0;
    v_.length = n.length;
    t_.indent = 0;
    R_ = v_.right;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  Units in_;
  multimate::TabState t_;
  uint16_t code_ = SO_BREAK_PARAGRAPH;
  bool margins_ = false, align_ = false, indent_ = false, tabs_ = false, ended_ = false;
  int R_ = 0;
};

// The directory: the default format line's position and the notes in
// number order (1 to 250; a note of place 0 is none). A note whose text
// lies in an earlier note's is left out: no text is read twice.
bool ReadDirectory(sf::FilterStream* s, State& st, uint32_t* line) {
  SeekTo(s, 0);
  const int kind = Word(s);
  const int base = kind == 256 ? 3588 : kind == 130 ? 1824 : -1;
  if (base < 0) return false;
  const int count = Word(s);
  if (count < 0) return false;
  std::array<uint16_t, kMaxNotes + 1> placeOf{};
  bool found = false;
  for (int i = 0; i < count; ++i) {
    const int k = Word(s);
    const int value = Word(s);
    if (value < 0) break;
    if (k == 99 && value == 456) {
      Word(s);
      Word(s);
      const int p = Word(s);
      const int q = Word(s);
      Word(s);
      if (q < 0) break;
      *line = PositionOf(p, q, base);
      found = true;
    } else {
      for (int n = 0; n < 5; ++n) Word(s);
      if (k == 1 && value > 0 && value <= kMaxNotes) placeOf[static_cast<size_t>(value)] = static_cast<uint16_t>(i);
    }
  }
  if (!found) return false;
  st.noteCount = 0;
  const int last = std::min(count, kMaxNotes);
  for (int number = 1; number <= last; ++number) {
    const uint16_t place = placeOf[static_cast<size_t>(number)];
    if (place == 0) continue;
    SeekTo(s, 4 + 14u * place + 8);
    const int p = Word(s);
    const int q = Word(s);
    const int length = Word(s);
    NoteText n{PositionOf(p, q, base), static_cast<uint16_t>(length < 0 ? 0 : length)};
    const uint64_t end = uint64_t{n.position} + n.length;
    const bool overlaps = std::any_of(st.notes.begin(), st.notes.begin() + st.noteCount, [&](const NoteText& o) {
      return n.length > 0 && o.length > 0 && n.position < uint64_t{o.position} + o.length && o.position < end;
    });
    if (!overlaps) st.notes[st.noteCount++] = n;
  }
  return true;
}

int16_t OpenDocument(Doc& d) {
  sf::FilterStream* s = d.fs();
  Save& v = d.save;
  State& st = d.state;
  v = Save{};
  st = State{};
  v.size = 24;
  v.attrByte = 3;
  v.spacing = 240;
  v.formatLine = kDefaultLine;
  st.defaults.decimal = st.ruler.decimal = '.';
  st.defaults.width = st.ruler.width = kColumn;
  uint32_t line = 0;
  if (!ReadDirectory(s, st, &line)) return -1;
  if (!SeekTo(s, line) || sf::FilterStreamGetByte(s) != 0xB3) return -1;
  Units in(s, v);
  ReadFormatLine(in, v, st.defaults);
  st.ruler = st.defaults;
  st.defaultRight = v.right;
  v.count = 0;
  // A file without notes ends at the first read.
  if (st.noteCount > 0) {
    v.length = st.notes[0].length;
    v.position = st.notes[0].position;
    SeekText(s, v.position);
  } else {
    v.position = sf::FilterStreamTell(s);
  }
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 24;
  static constexpr uint16_t kPrivateDataSize = 1001;
  static constexpr uint16_t kValue3 = 64;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{1041, FILECLASS_WORDPROCESSOR, "MultiMate Note", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:54:03";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = multinote::State;
  using Doc = multinote::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    return OpenDocument(d);
  }

  static int16_t Read(Doc& d) { return NoteLoop(d).Run(); }

  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    State& st = d.state;
    sf::FilterStream* s = d.fs();
    // The format line in force, unless its stops are the ones held; the
    // line spacing and count of the place are kept.
    if (v.formatLine != st.held) {
      if (v.formatLine == kDefaultLine) {
        st.ruler = st.defaults;
      } else {
        const Save kept = v;
        SeekTo(s, static_cast<uint32_t>(v.formatLine));
        Units in(s, v);
        ReadFormatLine(in, v, st.ruler);
        v.count = kept.count;
        v.spacing = kept.spacing;
        v.right = kept.right;
      }
      st.held = v.formatLine;
    }
    SeekText(s, v.position);
    return 0;
  }
};

}  // namespace
}  // namespace multinote

SF_DEFINE_FILTER(multinote::Traits)
