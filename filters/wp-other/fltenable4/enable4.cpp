// Enable 4 word-processor documents: one text section of records, each a
// 16-bit length, two flag bytes and data: text lines with inline codes,
// rulers (margins, stops, justification), a font table, layouts and records
// passed over. Commands after '%' are looked up in a keyword table; "date",
// "numdate" and "time" become specials. A document with a password is
// refused: nothing of it is decoded.
//
//   Section: the section type; the first font record (from the text's start)
//            into the font table.
//   Read:    record ─► empty: paragraph break │ ruler: ReadRuler, SendRuler
//                    │ layout: spacing, owed or sent page break
//                    │ text: TextLine, then a wrap or LineEnd's break
//                    └ the end marker or the end of the data: SO_BREAK_EOF
//   A stop comes only at a paragraph break, between records: the SaveData
//   (position, formatting, fonts) is the place; Seek reads the ruler record
//   in force there (SaveData offset 13) again for its stops.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace enable4 {
namespace {

using namespace std::string_view_literals;

constexpr int32_t kColumn = 144;  // twips in a column
constexpr int kMaxStops = 60;
constexpr int kFonts = 99;
constexpr uint16_t kEnd = 0xFFFF;
// Characters the runs (0xF4, 0xF5) of one line may give, for each byte of
// the line: a run of three bytes gives up to 255, which a file of runs alone
// would turn into 85 output calls for each byte.
constexpr int kRunPerByte = 40;

enum : uint8_t { kAlignLeft = 1, kAlignJustify = 4 };

#pragma pack(push, 1)
struct FontEntry {
  uint16_t number;
  uint16_t size;  // half-points
};
struct Save {
  uint32_t position;
  uint8_t align;  // kAlignLeft or kAlignJustify, from the ruler
  uint16_t font;  // index into fonts
  uint16_t left;  // margin columns
  uint16_t right;
  uint8_t attr;     // 0x04 bold, 0x08 italic, 0x40 underline, 0xC0 subscript, 0x80 superscript
  uint8_t hanging;  // the ruler has a hanging-indent mark
  uint32_t rulerAt; // the ruler record in force (its data); 0 none
  uint16_t size;    // of the current font; 0 none chosen
  uint16_t pageOwed;
  uint16_t strike;
  std::array<FontEntry, kFonts> fonts;
  uint16_t spacing;  // of the last line-spacing layout (twips); 0 none
  uint16_t unused;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 423);
static_assert(offsetof(Save, attr) == 11 && offsetof(Save, rulerAt) == 13 && offsetof(Save, size) == 17);
static_assert(offsetof(Save, strike) == 21 && offsetof(Save, fonts) == 23 && offsetof(Save, spacing) == 419);

struct State {
  sf::TabStops<kMaxStops> stops;
  uint32_t textStart = 0;
};

using Doc = sf::Doc<Save, State>;

bool SeekTo(sf::FilterStream* s, uint32_t at) {
  return sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

// A record's header; `end` at the end marker or the end of the data.
struct Record {
  uint16_t length = 0;
  uint8_t f1 = 0;
  uint8_t f2 = 0;
  uint32_t data = 0;  // where its data begins
  bool end = false;

  bool Ruler() const { return (f1 & 0x08) != 0 && (f2 & 0x02) == 0; }
  bool Text() const { return (f1 == 0 || f1 == 0x04) && (f2 == 0 || f2 == 0x10); }
  bool Layout() const { return f1 == 0xC0 && f2 == 0x48; }
  uint32_t End() const { return data + length; }
};

Record ReadRecord(sf::FilterStream* s) {
  Record r;
  const int lo = sf::FilterStreamGetByte(s);
  const int hi = sf::FilterStreamGetByte(s);
  const int f1 = sf::FilterStreamGetByte(s);
  const int f2 = sf::FilterStreamGetByte(s);
  r.length = static_cast<uint16_t>((lo < 0 ? 0 : lo) | (hi < 0 ? 0 : hi) << 8);
  // The end of the data ends the document as the end marker does.
  r.end = lo < 0 || hi < 0 || r.length == kEnd || f1 < 0 || f2 < 0;
  r.f1 = static_cast<uint8_t>(f1 & ~0x10);
  r.f2 = static_cast<uint8_t>(f2 & 0x5A);
  r.data = sf::FilterStreamTell(s);
  return r;
}

// ---- Attributes ----

void Attributes(const sf::Output& out, uint8_t a, bool on) {
  const uint16_t state = on ? SO_ON : SO_OFF;
  if ((a & 0x04) != 0) out.SetCharAttr(SO_ATTR_BOLD, state);
  if ((a & 0x08) != 0) out.SetCharAttr(SO_ATTR_ITALIC, state);
  if ((a & 0x40) != 0) out.SetCharAttr((a & 0x80) != 0 ? SO_ATTR_SUBSCRIPT : SO_ATTR_UNDERLINE, state);
  if ((a & 0x80) != 0 && (!on || (a & 0x40) == 0)) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, state);
}

// ---- Rulers ----

bool Printable(int c) { return c >= 0x20 && c <= 0x7E; }

// A ruler record's data: margins, alignment, the hanging-indent mark and the
// stops (at most 60); a ruler marked 20 to 23 after its characters changes
// nothing but the cleared stops and mark.
void ReadRuler(sf::FilterStream* s, const Record& r, Save& v, State& st) {
  st.stops.Clear();
  v.hanging = 0;
  SeekTo(s, r.data);
  const uint16_t n = sf::GetInstanceWordLittleEndian(s);
  const uint32_t chars = r.data + 2;
  const uint32_t end = std::min<uint32_t>(chars + n, r.End());
  SeekTo(s, chars + n);
  const int marker = sf::FilterStreamGetByte(s);
  if (marker >= 20 && marker <= 23) return;
  SeekTo(s, chars);
  const auto stop = [&](uint16_t type, int column, int align = 0) {
    if (column > 0xFFFF) return;
    st.stops.Add(sf::TabEntry{type, 0, static_cast<uint16_t>(align), column * kColumn});
  };
  int column = 0;
  while (sf::FilterStreamTell(s) < end) {
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) break;
    if (c == 0xF4) {
      const int k = sf::FilterStreamGetByte(s);
      const int ch = sf::FilterStreamGetByte(s);
      if (k < 0 || ch < 0) break;
      const int first = column;
      const int last = column + std::max(k, 1) - 1;
      switch (ch) {
        case '1':
        case 'A':
        case 'I':
        case 'a':
        case 'i':
          stop(SO_TAB_LEFT, last);
          v.hanging = 1;
          break;
        case 'N': {
          const int a = sf::FilterStreamGetByte(s);
          stop(SO_TAB_DECIMAL, last, a == '-' || a < 0 ? '.' : a);
          break;
        }
        case 'T':
          for (int col = first; col <= last; ++col) stop(SO_TAB_LEFT, col);
          break;
        case 'X': {
          const int a = sf::FilterStreamGetByte(s);
          if (Printable(a)) {
            stop(SO_TAB_DECIMAL, last, a);
          } else {
            stop(SO_TAB_RIGHT, last);
          }
          break;
        }
        case '^': stop(SO_TAB_CENTER, first + k / 2); break;
        default: break;
      }
      column += k;
      continue;
    }
    switch (c) {
      case 'L': v.left = static_cast<uint16_t>(column); break;
      case 'R':
      case 'r':
        v.right = static_cast<uint16_t>(column);
        v.align = kAlignLeft;
        break;
      case 'J':
      case 'j':
        v.right = static_cast<uint16_t>(column);
        v.align = kAlignJustify;
        break;
      case '1':
      case 'A':
      case 'I':
      case 'a':
      case 'i':
        stop(SO_TAB_LEFT, column);
        v.hanging = 1;
        break;
      case 'T':
      case 0x14: stop(SO_TAB_LEFT, column); break;
      case 'N': stop(SO_TAB_DECIMAL, column, '.'); break;
      case '^': stop(SO_TAB_CENTER, column); break;
      case 'X': {
        const int a = sf::FilterStreamGetByte(s);
        if (Printable(a)) {
          stop(SO_TAB_DECIMAL, column, a);
          ++column;  // the alignment character takes a column
        } else {
          stop(SO_TAB_DECIMAL, column);
          if (a >= 0) SeekTo(s, sf::FilterStreamTell(s) - 1);
        }
        break;
      }
      default: break;
    }
    ++column;
  }
}

uint16_t AlignOf(const Save& v) { return v.align == kAlignJustify ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT; }

void SendRuler(const Save& v, const State& st, const sf::Output& out) {
  out.SetParaIndents(kColumn * v.left, kColumn * (75 - v.right), kColumn * v.left);
  out.SetParaAlign(AlignOf(v));
  st.stops.Send(out);
}

// ---- Commands after '%' ----

constexpr std::string_view kKeywords[] = {
    "alt"sv,     "bin"sv,     "uni"sv,     "date"sv,    "fnum"sv,     "link"sv,        "lnum"sv,         "time"sv,
    "vtab"sv,    "lines"sv,   "pages"sv,   "pagee"sv,   "pause"sv,    "reset"sv,       "control"sv,      "density"sv,
    "include"sv, "linkend"sv, "numdate"sv, "vcenter"sv, "gr color"sv, "portrait"sv,    "landscape"sv,    "gr portrait"sv,
    "gr landscape"sv};

// ---- Reading ----

class Reader {
 public:
  explicit Reader(Doc& d) : s_(d.fs()), v_(d.save), st_(d.state), out_(d.out) {}

  int16_t Run() {
    out_.SetMargins(0, 10800);
    SendRuler(v_, st_, out_);
    Attributes(out_, v_.attr, true);
    if (v_.strike != 0) out_.SetCharAttr(SO_ATTR_STRIKEOUT, SO_ON);
    if (v_.size != 0) {
      out_.SelectFont(v_.fonts[v_.font].number);
      out_.SetFontHeight(v_.size);
    }
    out_.SetParaSpacing(SO_SPACING_LINES, 240, 0, 0);
    // A line-spacing layout holds until the next one, after a stop too.
    if (v_.spacing != 0) out_.SetParaSpacing(SO_SPACING_LINES, v_.spacing, 0, 0);
    for (;;) {
      const Record r = ReadRecord(s_);
      if (r.end) {
        out_.Break(SO_BREAK_EOF, 0);
        return -1;
      }
      if (r.length == 0) {
        if (ParagraphBreak()) return 0;
        continue;
      }
      if (r.Ruler()) {
        v_.rulerAt = r.data;
        ReadRuler(s_, r, v_, st_);
        SendRuler(v_, st_, out_);
      } else if (r.Layout()) {
        Layout(r);
      } else if (r.Text()) {
        SeekTo(s_, r.data);
        TextLine(r);
        SeekTo(s_, r.End());
        if (LineEnd(r)) return 0;
      }
      SeekTo(s_, r.End());
    }
  }

 private:
  int Byte() { return sf::FilterStreamGetByte(s_); }
  uint32_t Left(const Record& r) const {
    const uint32_t at = sf::FilterStreamTell(s_);
    return at < r.End() ? r.End() - at : 0;
  }
  // Next byte inside the record, or -1.
  int ByteIn(const Record& r) { return Left(r) > 0 ? Byte() : -1; }
  void Back() { SeekTo(s_, sf::FilterStreamTell(s_) - 1); }

  void Layout(const Record& r) {
    SeekTo(s_, r.data);
    const uint16_t m = sf::GetInstanceWordLittleEndian(s_);
    SeekTo(s_, r.data + 2 + m + 1);
    const int g = ByteIn(r);
    const int h = ByteIn(r);
    if (g == 6 && h == '\r') {
      Spacing(r);
    } else if (g == 8 && h == 0x0C) {
      v_.pageOwed = 1;
    } else if (g == 10 && h == '\n') {
      out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
    }
  }

  // A line-spacing layout: past the first blank, to a blank or 'g', two
  // bytes on, a digit and, after '.', a digit of tenths.
  void Spacing(const Record& r) {
    int c = ByteIn(r);
    while (c >= 0 && c != ' ') c = ByteIn(r);
    c = ByteIn(r);
    while (c >= 0 && c != ' ' && c != 'g') c = ByteIn(r);
    ByteIn(r);
    ByteIn(r);
    const int d = ByteIn(r);
    if (d < '0' || d > '9') return;
    int f = 0;
    if (ByteIn(r) == '.') {
      const int t = ByteIn(r);
      if (t >= '0' && t <= '9') f = t - '0';
    }
    v_.spacing = static_cast<uint16_t>(240 * (d - '0') + 24 * f);
    out_.SetParaSpacing(SO_SPACING_LINES, v_.spacing, 0, 0);
  }

  void TextLine(const Record& r) {
    tabs_ = 0;
    realign_ = false;
    runs_ = kRunPerByte * r.length;
    if (const int a = ByteIn(r); a >= 0) Code(r, a);
    for (int b = ByteIn(r); b >= 0; b = ByteIn(r)) {
      if (Printable(b) && b != '#' && b != '%' && b != '-') {
        out_.EmitChar(static_cast<uint16_t>(b));
        if (Left(r) == 1) {
          const int last = Byte();
          if (last == 0x09) {
            Back();
          } else {
            out_.EmitChar(static_cast<uint16_t>(last));
          }
        }
        continue;
      }
      switch (b) {
        case 0x07: out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); break;
        case 0x09:
          out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
          ++tabs_;
          break;
        case 0xC4: out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT); break;
        case '#': Hanging(r); break;
        case '%': Command(r); break;
        case 0xF4: {
          const int k = std::min(ByteIn(r), runs_);
          const int ch = ByteIn(r);
          runs_ -= std::max(k, 0);
          for (int i = 0; i < k && ch >= 0; ++i) {
            if (ch == 0x09) {
              out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
              ++tabs_;
            } else {
              out_.EmitChar(static_cast<uint16_t>(ch));
            }
          }
          break;
        }
        case 0xF5: {
          const int k = std::min(ByteIn(r), runs_);
          if (v_.hanging != 0 || hangingLine_) break;
          runs_ -= std::max(k, 0);
          for (int i = 0; i < k; ++i) out_.EmitChar(0x20);
          break;
        }
        case 0xF8:
          if (const int a = ByteIn(r); a >= 0) Code(r, a);
          break;
        default: out_.EmitChar(static_cast<uint16_t>(b)); break;
      }
    }
  }

  // '#' with the ruler's hanging-indent mark: the indent from the stops of
  // the tabs met (stops k - 1 and k, when the line has had k tabs and the
  // ruler both stops).
  void Hanging(const Record& r) {
    if (v_.hanging == 0) {
      out_.EmitChar('#');
      return;
    }
    const size_t k = static_cast<size_t>(tabs_);
    if (k >= 1 && k < st_.stops.size()) {
      const int32_t before = st_.stops.stops()[k - 1].position;
      const int32_t at = st_.stops.stops()[k].position;
      out_.SetParaIndents(before, kColumn * (75 - v_.right), kColumn * v_.left - at - kColumn);
      indented_ = true;
    }
    hangingLine_ = true;
    if (const int next = ByteIn(r); next >= 0 && next != ' ') Back();
  }

  // '%': a keyword of the table (its bytes taken), else '%' as it is.
  void Command(const Record& r) {
    const uint32_t start = sf::FilterStreamTell(s_);
    const uint32_t room = std::min<uint32_t>(12, Left(r));
    char word[12];
    size_t length = 0;
    size_t matched = 0;
    std::string_view name;
    for (uint32_t i = 0; i < room; ++i) {
      const int c = Byte();
      if (c < 0) break;
      const auto lower = static_cast<char>(c | 0x20);
      if (lower == ' ' && !(length == 2 && std::string_view(word, 2) == "gr"sv)) break;
      word[length++] = lower;
      const std::string_view so_far(word, length);
      const auto* hit = std::find(std::begin(kKeywords), std::end(kKeywords), so_far);
      if (hit != std::end(kKeywords)) {
        matched = length;
        name = *hit;
        break;
      }
    }
    SeekTo(s_, start + static_cast<uint32_t>(matched));
    if (matched == 0) {
      out_.EmitChar('%');
      return;
    }
    if (name == "time"sv) out_.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT);
    if (name == "date"sv || name == "numdate"sv) out_.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT);
  }

  // The code after 0xF8 (and a text line's first byte).
  void Code(const Record& r, int a) {
    if (a >= 0x01 && a <= 0xDF) {
      Attributes(out_, v_.attr, false);
      v_.attr = static_cast<uint8_t>(a);
      Attributes(out_, v_.attr, true);
      return;
    }
    switch (a) {
      case 0x00:
        if (const int next = ByteIn(r); next >= 0 && next != 0x04) Back();
        break;
      case 0xE0:
      case 0xE1:
      case 0xE2:
      case 0xE3:
      case 0xE4:
      case 0xE5:
      case 0xEA: ByteIn(r); break;
      case 0xF0:
        ByteIn(r);
        ByteIn(r);
        break;
      case 0xE6: {
        const int i = ByteIn(r);
        if (i < 0 || i == v_.font || i >= kFonts) break;
        v_.font = static_cast<uint16_t>(i);
        const FontEntry f = v_.fonts[static_cast<size_t>(i)];
        out_.SelectFont(f.number);
        // A font the table does not size keeps the size in force.
        if (f.size != 0) {
          v_.size = f.size;
          out_.SetFontHeight(f.size);
        }
        break;
      }
      case 0xE7: {
        const int x = ByteIn(r);
        if (x == 0 || x == 1) {
          out_.SetParaAlign(x == 0 ? SO_ALIGN_CENTER : SO_ALIGN_RIGHT);
          realign_ = true;
        }
        break;
      }
      case 0xFD: {
        const uint32_t at = sf::FilterStreamTell(s_);
        if (ByteIn(r) == 0x04 && ByteIn(r) == 'O') {
          v_.strike = v_.strike != 0 ? 0 : 1;
          out_.SetCharAttr(SO_ATTR_STRIKEOUT, v_.strike != 0 ? SO_ON : SO_OFF);
        } else {
          SeekTo(s_, at);
        }
        break;
      }
      default: break;
    }
  }

  // True when the read stops. A hanging indent holds for its paragraph, as
  // a read that begins after it has the ruler's.
  bool ParagraphBreak() {
    hangingLine_ = false;
    if (out_.Break(SO_BREAK_PARAGRAPH, 0)) return true;
    if (indented_) out_.SetParaIndents(kColumn * v_.left, kColumn * (75 - v_.right), kColumn * v_.left);
    indented_ = false;
    return false;
  }

  // The end of a text record: a wrap (a blank and the next record) or the
  // paragraph's end. True when the read stops.
  bool LineEnd(const Record& r) {
    if ((r.f1 & 0x04) == 0 && (r.f1 != 0 || r.f2 != 0)) {
      out_.EmitChar(0x20);
      return false;
    }
    const bool shortLine = uint32_t{r.length} + v_.left + 10 < v_.right && !hangingLine_;
    if ((r.f1 & 0x04) != 0 || v_.pageOwed != 0 || shortLine) {
      v_.pageOwed = 0;
      if (ParagraphBreak()) return true;
    }
    if (realign_) out_.SetParaAlign(AlignOf(v_));
    return false;
  }

  sf::FilterStream* s_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  int tabs_ = 0;
  int runs_ = 0;
  bool realign_ = false;
  bool hangingLine_ = false;
  bool indented_ = false;
};

// The section's pre-scan: the first font record into the font table (its
// data: a word, 0x09, a word, the count, then entries of 13 bytes: font
// number, a word, the size in twentieths of a point, 7 bytes).
void ReadFonts(sf::FilterStream* s, Save& v) {
  for (;;) {
    const Record r = ReadRecord(s);
    if (r.end) return;
    if ((r.f1 & 0x80) != 0 && r.length > 15) {
      sf::GetInstanceWordLittleEndian(s);
      if (sf::FilterStreamGetByte(s) == 0x09) {
        sf::GetInstanceWordLittleEndian(s);
        const uint16_t count = std::min<uint16_t>(sf::GetInstanceWordLittleEndian(s), kFonts);
        for (uint16_t i = 0; i < count && sf::FilterStreamTell(s) + 13 <= r.End(); ++i) {
          FontEntry& f = v.fonts[i];
          f.number = sf::GetInstanceWordLittleEndian(s);
          sf::GetInstanceWordLittleEndian(s);
          f.size = static_cast<uint16_t>(sf::GetInstanceWordLittleEndian(s) / 10);
          for (int k = 0; k < 7; ++k) sf::FilterStreamGetByte(s);
        }
        return;
      }
    }
    if (!SeekTo(s, r.End())) return;
  }
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 423;
  static constexpr uint16_t kPrivateDataSize = 849;
  static constexpr uint16_t kValue3 = 388;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1074, FILECLASS_WORDPROCESSOR, "Enable Word Processor 4.x", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:38:56";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = enable4::State;
  using Doc = enable4::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    d.save = Save{};
    d.state = State{};
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    sf::FilterStream* s = d.fs();
    if (!SeekTo(s, 3)) return -4;
    const uint16_t start = sf::GetInstanceWordLittleEndian(s);
    SeekTo(s, 6);
    for (int i = 6; i <= 10; ++i) {
      if (sf::FilterStreamGetByte(s) != 0) return -4;
    }
    Save& v = d.save;
    v.position = start;
    d.state.textStart = start;
    v.align = kAlignLeft;
    v.attr = 0x10;
    // The font table as the section's pre-scan finds it, already in the
    // SaveData of the open (a return to the very start keeps it).
    SeekTo(s, start);
    ReadFonts(s, v);
    return SeekTo(s, start) ? 0 : -4;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_TEXT);
    sf::FilterStream* s = d.fs();
    // From the text's start, wherever the stream stands (a section may be
    // asked for before a return's seek).
    const uint32_t at = sf::FilterStreamTell(s);
    SeekTo(s, d.state.textStart);
    ReadFonts(s, d.save);
    SeekTo(s, at);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // The place, and the stops of the ruler record in force there.
  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    sf::FilterStream* s = d.fs();
    d.state.stops.Clear();
    if (v.rulerAt >= 4 && SeekTo(s, v.rulerAt - 4)) {
      const Record r = ReadRecord(s);
      if (!r.end && r.Ruler() && r.data == v.rulerAt) {
        Save kept = v;
        ReadRuler(s, r, kept, d.state);
      }
    }
    SeekTo(s, v.position);
    return 0;
  }
};

}  // namespace
}  // namespace enable4

SF_DEFINE_FILTER(enable4::Traits)
