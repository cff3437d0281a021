// Volkswriter: one text section of PC text with control bytes for the
// attributes, fonts, centring and paragraph marks.
//
// Open:  the whole file once; after every 0xFA a ruler (ReadRuler) becomes
//        the next layout, numbered 1 to 199; then back to the start.
// Read:  attributes on, margins, the layout's indents, the font; then
//        lines: at each line start the blanks are passed over and the
//        layout check ("..LAYOUT" / "..TWFMT " and three digits) and the dot
//        check (a ".." command line, wpother::ReadDotLine) are made; then
//        byte by byte (Act) until a break is answered with a stop or the
//        document ends.
//
// The SaveData is the position (the frame's tell and seek) and the reading
// state; the layout table is built by the open and never changes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "wpother/wpother.hpp"

namespace volkswriter {
namespace {

constexpr uint16_t kFileId = 1020;
constexpr int32_t kColumn = 144;  // twips in a column
constexpr int32_t kPageWidth = 12240;
constexpr int kLayouts = 200;     // numbers 0 to 199; rulers give 1 to 199
constexpr int kMaxRulerColumns = 260;
constexpr int kValidRulerColumns = 255;
constexpr int kRulerMark = 0xFA;
constexpr uint8_t kModeText = 1;
constexpr uint8_t kModeCommand = 6;

#pragma pack(push, 1)
struct Save {
  uint32_t position;
  uint16_t layout;
  uint16_t font;
  wpother::SixFlags attrs;  // bold, strike-out, underline, superscript, subscript, shadow
  uint8_t mode;
  uint8_t headerFooter;
  uint8_t centred;
  uint16_t nextLayout;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 19);
static_assert(offsetof(Save, layout) == 4 && offsetof(Save, font) == 6 && offsetof(Save, attrs) == 8);
static_assert(offsetof(Save, mode) == 14 && offsetof(Save, centred) == 16 && offsetof(Save, nextLayout) == 17);


struct Layout {
  int32_t left = 0;
  int32_t right = 9360;
  int32_t first = 0;
};

struct State {
  std::array<Layout, kLayouts> layouts{};
};

using Doc = sf::Doc<Save, State>;

// One ruler, after its 0xFA, into `slot`; true when it defines a layout (a
// mark, and fewer than 255 columns).
bool ReadRuler(sf::FilterStream* s, Layout& slot) {
  int column = 0;
  bool marked = false;
  while (column < kMaxRulerColumns) {
    const int b = sf::FilterStreamGetByte(s);
    if (b < 0 || b == 1 || b == 2 || b == 6) break;
    if (b == 0) continue;
    const int32_t at = column * kColumn;
    if (b == '\\') {
      slot.left = at;
      marked = true;
    } else if (b == '/') {
      slot.right = at;
      marked = true;
    } else if (b == '#') {
      slot.first = at;
      marked = true;
    }
    ++column;
    if (b == 13 || b == 20) break;
  }
  return marked && column < kValidRulerColumns;
}

void FindRulers(Doc& d) {
  sf::FilterStream* s = d.fs();
  for (int b = sf::FilterStreamGetByte(s); b >= 0; b = sf::FilterStreamGetByte(s)) {
    if (b != kRulerMark || d.save.nextLayout >= kLayouts) continue;
    if (ReadRuler(s, d.state.layouts[d.save.nextLayout])) ++d.save.nextLayout;
  }
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    Save& v = d_.save;
    Attrs().SendOn();
    out_.SetMargins(0, kPageWidth);
    SendIndents();
    out_.SelectFont(v.font);
    bool lineStart = true;
    int ch = 0;
    for (;;) {
      if (lineStart) {
        lineStart = false;
        ch = SkipBlanks();
        if (LayoutCheck(ch)) {
          if (stopped_) return 0;
          lineStart = true;
          continue;
        }
        if (ch == '.' && Peek() == '.') {
          sf::FilterStreamGetByte(s_);
          if (wpother::ReadDotLine(s_, out_, false, v.headerFooter)) v.mode = kModeCommand;
          ch = Next();
        }
      }
      if (Act(ch, lineStart)) return 0;
      if (!lineStart) ch = Next();
    }
  }

 private:
  int Next() const { return sf::FilterStreamGetByte(s_); }

  int Peek() const {
    const int b = Next();
    if (b >= 0) wpother::GiveBack(s_);
    return b;
  }

  int SkipBlanks() const {
    int b = Next();
    while (b == ' ') b = Next();
    return b;
  }

  void SendIndents() const {
    const Layout& l = d_.state.layouts[d_.save.layout < kLayouts ? d_.save.layout : 1];
    out_.SetParaIndents(l.left, kPageWidth - l.right, l.left + l.first);
  }

  wpother::SixAttrs Attrs() const { return {d_.save.attrs, out_}; }

  // A layout line: true when ch begins one (it is then read to its end; a
  // stop answered to its blank line's break sets stopped_).
  bool LayoutCheck(int ch) {
    if (ch != '.') return false;
    const uint32_t after = sf::FilterStreamTell(s_);
    std::array<char, 8> word{'.'};
    size_t got = 1;
    for (; got < word.size(); ++got) {
      const int b = Next();
      if (b < 0) break;
      word[got] = static_cast<char>(b);
    }
    if (got < word.size() || (std::memcmp(word.data(), "..LAYOUT", 8) != 0 &&
                              std::memcmp(word.data(), "..TWFMT ", 8) != 0)) {
      sf::FilterStreamSeek(s_, static_cast<int32_t>(after), HOSTSEEK_SET);
      return false;
    }
    for (char c : word) out_.EmitClassChar(static_cast<uint8_t>(c), SO_CLASS_COMMANDTEXT);
    char digits[4] = {};
    for (size_t i = 0; i < 3; ++i) {
      const int b = Next();
      if (b < 0) break;
      digits[i] = static_cast<char>(b);
      if (b >= 0x20) out_.EmitClassChar(static_cast<uint16_t>(b), SO_CLASS_COMMANDTEXT);
    }
    const int16_t number = sf::StringToInt(digits);
    // A number the table has no entry for leaves the layout in force.
    if (number >= 0 && number < kLayouts) d_.save.layout = static_cast<uint16_t>(number);
    int b = Next();
    while (b == ' ') b = Next();
    int ends = 0;
    for (b = Next(); b == 13 || b == 10; b = Next()) ++ends;
    if (b >= 0) wpother::GiveBack(s_);
    if (ends > 2 && out_.Break(SO_BREAK_PARAGRAPH, 0)) {
      stopped_ = true;
      return true;
    }
    SendIndents();
    d_.save.position = sf::FilterStreamTell(s_);
    return true;
  }

  // One byte's action; true when the read is over (a stop or the end).
  bool Act(int ch, bool& lineStart) {
    Save& v = d_.save;
    switch (ch) {
      case -1:
        v.headerFooter = 0;
        out_.Break(SO_BREAK_EOF, 0);
        return true;
      case 0: out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); return false;
      case 3:
      case 4:
      case 5:
      case 6:
        v.font = static_cast<uint16_t>(ch - 2);
        out_.SelectFont(v.font);
        return false;
      case 7:
        out_.SetParaAlign(SO_ALIGN_CENTER);
        v.centred = 1;
        return false;
      case 10: {
        const bool text = chars_ > 0;
        chars_ = 0;
        lineStart = true;
        if (text) {
          out_.EmitChar(' ');
          return false;
        }
        return out_.Break(SO_BREAK_PARAGRAPH, 0);
      }
      case 18: Attrs().Toggle(wpother::kSixBold); return false;
      case 20: return ParagraphMark(lineStart);
      case 22: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); return false;
      case 24: Attrs().Raise(); return false;
      case 25: Attrs().Lower(); return false;
      case 26: return EndMark();
      case 28: Attrs().Toggle(wpother::kSixStrike); return false;
      case 29: Attrs().Toggle(wpother::kSixShadow); return false;
      case 31: Attrs().Toggle(wpother::kSixUnderline); return false;
      default:
        if (ch >= 0x20) {
          out_.EmitChar(static_cast<uint16_t>(ch));
          ++chars_;
        }
        return false;
    }
  }

  bool ParagraphMark(bool& lineStart) {
    Save& v = d_.save;
    Next();
    Next();
    int b = Next();
    while (b == ' ') b = Next();
    if (b >= 0) wpother::GiveBack(s_);
    for (uint8_t i = 0; i < v.attrs.size(); ++i) {
      const auto a = static_cast<wpother::SixAttr>(i);
      if (Attrs().On(a)) Attrs().Set(a, false);
    }
    v.mode = kModeText;
    v.headerFooter = 0;
    // The mark ends the line as well: a read that begins after it counts
    // from 0, so a straight read must too.
    chars_ = 0;
    const bool stop = out_.Break(SO_BREAK_PARAGRAPH, 0);
    if (v.centred != 0) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      v.centred = 0;
    }
    lineStart = true;
    return stop;
  }

  // 26 26 'L' ends the document; a single 26 is passed over.
  bool EndMark() {
    const uint32_t after = sf::FilterStreamTell(s_);
    if (Next() == 26 && Next() == 'L') {
      out_.Break(SO_BREAK_EOF, 0);
      return true;
    }
    sf::FilterStreamSeek(s_, static_cast<int32_t>(after), HOSTSEEK_SET);
    return false;
  }

  Doc& d_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  uint32_t chars_ = 0;
  bool stopped_ = false;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 19;
  static constexpr uint16_t kPrivateDataSize = 2425;
  static constexpr uint16_t kValue3 = 30;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "Volkswriter", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:24:39";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = volkswriter::State;
  using Doc = volkswriter::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.save = Save{};
    d.save.layout = 1;
    d.save.mode = kModeText;
    d.save.nextLayout = 1;
    d.state = State{};
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    FindRulers(d);
    d.save.position = 0;
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace volkswriter

SF_DEFINE_FILTER(volkswriter::Traits)
