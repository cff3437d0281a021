// Q&A Write documents: a header, page settings, a directory of 11-byte line
// entries at 38 (held 50 at a time) and the lines' text, bytes of the IBM PC
// set with two-byte escapes (0xFF and a code).
//
// Open:  "WP" at 2, the page settings at A + B + 4 scaled by F / 1000, the
//        first line and the line count at A + B + 341; the first window
//        loaded; LoadLine(first line) quietly; the stream on its text.
// Read:  the prologue, then line by line (Reader::Line): characters and
//        escapes until the line's bytes are used up or a code ends it;
//        code 0x01 is the paragraph break a read stops at. A line's end
//        makes the next line current (LoadLine), whose start attributes
//        are switched as they differ.
// Seek:  LoadLine(saved line) quietly (the attribute state is the saved
//        one), the stream back to the place, the bytes left in the line
//        from the distance to its text position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace qandawrite {
namespace {

constexpr uint16_t kFileId = 1040;
constexpr int32_t kColumn = 144;
constexpr uint32_t kDirectory = 38;
constexpr int kWindow = 50;

// Attribute state bits.
enum : uint8_t { kBold = 0x01, kUnderline = 0x02, kItalic = 0x04, kSuper = 0x08, kSub = 0x10, kStrike = 0x20 };

// The six attributes in their sending order: state bit, line-entry bit,
// attribute.
struct AttrRow {
  uint8_t state, entry;
  uint16_t attr;
};
constexpr AttrRow kAttrs[] = {{kBold, 0x01, SO_ATTR_BOLD},         {kUnderline, 0x02, SO_ATTR_UNDERLINE},
                              {kSuper, 0x08, SO_ATTR_SUPERSCRIPT}, {kSub, 0x10, SO_ATTR_SUBSCRIPT},
                              {kItalic, 0x20, SO_ATTR_ITALIC},     {kStrike, 0x40, SO_ATTR_STRIKEOUT}};

#pragma pack(push, 1)
struct Save {
  int32_t position;   // kept by the frame's tell
  int16_t leftPos;    // the current line's left position (columns)
  int16_t rightPos;   // its right position
  int16_t line;       // the current line
  int16_t firstSent;  // the indents last sent
  int16_t leftSent;
  int16_t rightSent;
  int16_t font;
  int16_t lineHeight;
  uint8_t attrs;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 21);

struct Entry {
  int8_t left = 0, right = 0;
  uint16_t length = 0;
  uint32_t text = 0;  // absolute
  uint8_t attrs = 0;
};

struct State {
  int windowStart = -1;
  int loaded = 0;
  std::array<Entry, kWindow> window{};
  bool alignChanged = false;
  int16_t firstLine = 0;
  int16_t lines = 0;
  int16_t leftMargin = 0, pageWidth = 0, rightMargin = 0, rightEdge = 0;
  uint16_t left = 0;  // bytes left in the current line
};

using Doc = sf::Doc<Save, State>;

int Byte(sf::FilterStream* s) { return sf::FilterStreamGetByte(s); }

// Little-endian numbers; a byte past the end counts as 0xFF.
uint32_t Number(sf::FilterStream* s, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = Byte(s);
    v |= static_cast<uint32_t>(b < 0 ? 0xFF : b) << (8 * i);
  }
  return v;
}

void SeekTo(sf::FilterStream* s, uint32_t at) { sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET); }

// The window holding `line` (a multiple of 50 first), from the directory;
// the stream is then on its first entry's text.
void LoadWindow(Doc& d, int line) {
  State& st = d.state;
  sf::FilterStream* s = d.fs();
  st.windowStart = line / kWindow * kWindow;
  st.loaded = 0;
  SeekTo(s, kDirectory + 11u * static_cast<uint32_t>(st.windowStart));
  while (st.windowStart + st.loaded < st.lines && st.loaded < kWindow) {
    Entry& e = st.window[static_cast<size_t>(st.loaded++)];
    Number(s, 2);
    e.left = static_cast<int8_t>(Number(s, 1));
    e.right = static_cast<int8_t>(Number(s, 1));
    e.length = static_cast<uint16_t>(Number(s, 2));
    e.text = Number(s, 4) + kDirectory;
    e.attrs = static_cast<uint8_t>(Number(s, 1));
  }
  if (st.loaded > 0) SeekTo(s, st.window[0].text);
}

// Makes a line current; `out` switches the attributes its entry starts
// with where they differ from the state (none for a quiet load, which
// keeps the state). -1 for a line past the place after the last one.
int16_t LoadLine(Doc& d, int line, const sf::Output* out) {
  State& st = d.state;
  Save& v = d.save;
  if (line < 0) line = 0;
  if (line > st.lines) return -1;
  v.line = static_cast<int16_t>(line);
  if (line == st.lines) {
    // The place after the last line: no entry, nothing left to read.
    st.left = 0;
    return 0;
  }
  if (st.windowStart < 0 || line < st.windowStart || line >= st.windowStart + st.loaded) LoadWindow(d, line);
  const size_t at = static_cast<size_t>(line - st.windowStart);
  if (at >= static_cast<size_t>(st.loaded)) return -1;
  const Entry& e = st.window[at];
  v.leftPos = static_cast<int16_t>(st.leftMargin + e.left);
  v.rightPos = static_cast<int16_t>(st.rightEdge - e.right);
  st.left = e.length;
  if (out == nullptr) return 0;
  uint8_t attrs = 0;
  for (const AttrRow& a : kAttrs) {
    if ((e.attrs & a.entry) != 0) attrs |= a.state;
  }
  for (const AttrRow& a : kAttrs) {
    if (((attrs ^ v.attrs) & a.state) != 0) out->SetCharAttr(a.attr, (attrs & a.state) != 0 ? SO_ON : SO_OFF);
  }
  v.attrs = attrs;
  return 0;
}

// After a quiet load at the open or a return: the line's bytes before the
// stream position are read already.
void TakeReadPart(Doc& d) {
  State& st = d.state;
  if (st.windowStart < 0 || d.save.line >= st.lines) return;
  const Entry& e = st.window[static_cast<size_t>(d.save.line - st.windowStart)];
  const uint32_t at = sf::FilterStreamTell(d.fs());
  const uint32_t read = at >= e.text ? at - e.text : 0;
  st.left = read >= e.length ? 0 : static_cast<uint16_t>(e.length - read);
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    SendAttributes();
    out_.SetMargins(st_.leftMargin * kColumn, st_.rightEdge * kColumn);
    out_.SetParaIndents(v_.leftSent * kColumn, v_.rightSent * kColumn, v_.firstSent * kColumn);
    out_.SetParaSpacing(SO_SPACING_EXACT, v_.lineHeight, 0, 0);
    out_.SelectFont(static_cast<uint16_t>(v_.font));
    st_.alignChanged = false;
    out_.SetParaAlign(SO_ALIGN_LEFT);
    for (bool go = true; go;) {
      first_ = left_ = v_.leftPos;
      right_ = v_.rightPos;
      if (v_.line >= st_.lines) {
        out_.Break(SO_BREAK_EOF, 0);
        return 0;
      }
      const int r = Line();
      if (r < 0) return EndOfData();
      go = r == kGoOn;
      if (st_.left == 0 && LoadLine(d_, v_.line + 1, &out_) != 0) return -1;
    }
    return 0;
  }

 private:
  enum { kGoOn = 1, kStopped = 0 };

  void SendAttributes() const {
    for (const AttrRow& a : kAttrs) out_.SetCharAttr(a.attr, (v_.attrs & a.state) != 0 ? SO_ON : SO_OFF);
  }

  // A byte of the line (counted against it), -1 at the end of the data.
  int Next() {
    if (st_.left > 0) --st_.left;
    return Byte(s_);
  }

  // Spaces skipped: fewer than `limit` and no more than the line has left.
  void SkipSpaces(unsigned limit) {
    unsigned n = 0;
    while (st_.left > 0 && n + 1 < limit) {
      const uint32_t at = sf::FilterStreamTell(s_);
      if (Byte(s_) != ' ') {
        SeekTo(s_, at);
        return;
      }
      --st_.left;
      ++n;
    }
  }

  void EmitIndents() {
    const auto rightIndent = static_cast<int16_t>(st_.rightEdge - right_);
    if (left_ == v_.leftSent && rightIndent == v_.rightSent && first_ == v_.firstSent) return;
    out_.SetParaIndents(left_ * kColumn, rightIndent * kColumn, first_ * kColumn);
    v_.leftSent = static_cast<int16_t>(left_);
    v_.rightSent = rightIndent;
    v_.firstSent = static_cast<int16_t>(first_);
  }

  void Attr(uint8_t bit, uint16_t attr, bool on) {
    out_.SetCharAttr(attr, on ? SO_ON : SO_OFF);
    v_.attrs = static_cast<uint8_t>(on ? v_.attrs | bit : v_.attrs & ~bit);
  }

  // The line's bytes until they are used up or a code ends it: kGoOn,
  // kStopped (the host stopped at a paragraph end), or -1 at the end of the
  // data.
  int Line() {
    while (st_.left > 0) {
      const int b = Next();
      if (b < 0) return -1;
      if (b != 0xFF) {
        out_.EmitChar(static_cast<uint16_t>(b));
        continue;
      }
      const int code = Next();
      if (code < 0) return -1;
      switch (code) {
        case 0x01: return ParagraphEnd() ? kStopped : kGoOn;
        case 0x04: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
        case 0x21: {
          const int x = Next(), y = Next();
          if (y < 0) return -1;
          left_ = st_.leftMargin + x;
          first_ = st_.leftMargin + y;
          SkipSpaces(static_cast<unsigned>(first_));
          break;
        }
        case 0x22: {
          const int x = Next();
          if (x < 0 || Next() < 0) return -1;
          right_ = st_.rightEdge - x;
          SkipSpaces(static_cast<unsigned>(first_));
          break;
        }
        case 0x24: {
          const int digit = Next();
          if (digit < 0 || Next() < 0) return -1;
          const int lines = digit >= '1' && digit <= '9' ? digit - '0' : 1;
          v_.lineHeight = static_cast<int16_t>(240 * lines);
          out_.SetParaSpacing(SO_SPACING_EXACT, v_.lineHeight, 0, 0);
          break;
        }
        case 0x40: out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); return kGoOn;
        case 0x41:
        case 0x42:
          st_.alignChanged = true;
          out_.SetParaAlign(code == 0x41 ? SO_ALIGN_CENTER : SO_ALIGN_RIGHT);
          SkipSpaces(250);
          break;
        case 0x80: Attr(kBold, SO_ATTR_BOLD, true); break;
        case 0x81: Attr(kUnderline, SO_ATTR_UNDERLINE, true); break;
        case 0x83: Attr(kSuper, SO_ATTR_SUPERSCRIPT, true); break;
        case 0x84: Attr(kSub, SO_ATTR_SUBSCRIPT, true); break;
        case 0x85: Attr(kItalic, SO_ATTR_ITALIC, true); break;
        case 0x86: Attr(kStrike, SO_ATTR_STRIKEOUT, true); break;
        case 0x90: Attr(kBold, SO_ATTR_BOLD, false); break;
        case 0x91: Attr(kUnderline, SO_ATTR_UNDERLINE, false); break;
        case 0x93: Attr(kSuper, SO_ATTR_SUPERSCRIPT, false); break;
        case 0x94: Attr(kSub, SO_ATTR_SUBSCRIPT, false); break;
        case 0x95: Attr(kItalic, SO_ATTR_ITALIC, false); break;
        case 0x96: Attr(kStrike, SO_ATTR_STRIKEOUT, false); break;
        default:
          if (code >= 0x88 && code <= 0x8F) {
            v_.font = static_cast<int16_t>(code - 0x87);
            out_.SelectFont(static_cast<uint16_t>(v_.font));
          } else if (code >= 0x20 && code <= 0x3F) {
            Next();
            if (Next() < 0) return -1;
          }
          break;
      }
    }
    return kGoOn;
  }

  // Code 0x01; true when the host stopped the read.
  bool ParagraphEnd() {
    EmitIndents();
    first_ = left_ = v_.leftPos;
    right_ = v_.rightPos;
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save&) {})) return true;
    if (st_.alignChanged) {
      st_.alignChanged = false;
      out_.SetParaAlign(SO_ALIGN_LEFT);
    }
    return false;
  }

  // The data ended inside a line.
  int16_t EndOfData() {
    out_.ReportError(SO_ERROR_TRUNCATED);
    v_.line = st_.lines;
    st_.left = 0;
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  int first_ = 0, left_ = 0, right_ = 0;  // the paragraph's positions (columns)
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 21;
  static constexpr uint16_t kPrivateDataSize = 499;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "Q&A Write", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:10:54";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = qandawrite::State;
  using Doc = qandawrite::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    sf::FilterStream* s = d.fs();
    d.state = State{};
    d.save = Save{};
    d.save.font = 1;
    d.save.lineHeight = 240;
    SeekTo(s, 2);
    if (Byte(s) != 'W' || Byte(s) != 'P') return -1;
    SeekTo(s, 27);
    const uint32_t a = Number(s, 4), b = Number(s, 4);
    const uint32_t base = a + b;
    SeekTo(s, base + 4);
    const auto width = static_cast<int16_t>(Number(s, 2));
    const auto leftMargin = static_cast<int16_t>(Number(s, 2));
    const auto rightMargin = static_cast<int16_t>(Number(s, 2));
    SeekTo(s, base + 26);
    const auto factor = static_cast<int16_t>(Number(s, 2));
    const auto scale = [factor](int16_t v) { return static_cast<int16_t>(int32_t{v} * factor / 1000); };
    State& st = d.state;
    st.pageWidth = scale(width);
    st.leftMargin = scale(leftMargin);
    st.rightMargin = scale(rightMargin);
    st.rightEdge = static_cast<int16_t>(st.pageWidth - st.rightMargin);
    SeekTo(s, base + 341);
    st.firstLine = static_cast<int16_t>(Number(s, 2));
    st.lines = static_cast<int16_t>(Number(s, 4));
    LoadWindow(d, 0);
    if (LoadLine(d, st.firstLine, nullptr) != 0) return -1;
    const int line = d.save.line;
    if (line < st.lines) SeekTo(s, st.window[static_cast<size_t>(line - st.windowStart)].text);
    d.save.position = static_cast<int32_t>(sf::FilterStreamTell(s));
    // The first line's start attributes, as its load would switch them.
    if (line < st.lines) {
      const uint8_t entry = st.window[static_cast<size_t>(line - st.windowStart)].attrs;
      for (const AttrRow& r : kAttrs) {
        if ((entry & r.entry) != 0) d.save.attrs |= r.state;
      }
    }
    TakeReadPart(d);
    return 0;
  }

  static int16_t Seek(Doc& d) {
    if (LoadLine(d, d.save.line, nullptr) != 0) return -1;
    SeekTo(d.fs(), static_cast<uint32_t>(d.save.position));
    TakeReadPart(d);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace qandawrite

SF_DEFINE_FILTER(qandawrite::Traits)
