// Enable 3 word-processor documents: one text section of line records.
//
// A record opens with a flag byte and a length (ReadHeader); it is a line of
// text with inline codes, a ruler line (margins, stops, justification), a
// header, footer or footnote mark, or data to pass over (Classify).
// Paragraphs end by the records' flags (LineEnd).
//
//   Read: kHeader ─ReadHeader─► Classify ─► kText / kTextAlt ─► TextLine ─► LineEnd ─► kHeader
//                       │                └► kSkip ─► (data passed over) ─► kText
//                       └ the end of the data ─► SO_BREAK_EOF
//   A stop only comes at LineEnd's paragraph break, with the state at
//   kHeader: the SaveData (position, formatting, the record kind and flag
//   the next header looks at) is the place. Seek rebuilds the stops and
//   margins from the last ruler line the place had (SaveData offset 4).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "wpother/wpother.hpp"

namespace enable3 {
namespace {

constexpr int32_t kColumn = 144;  // twips in a column
constexpr int kMaxStops = 160;  // room in the SaveData
// Stops kept from a ruler line. Every read's start sends the whole list
// again, and a paragraph can be a single byte (a record of length 0): with
// 160 stops a document of empty lines would give some 170 output calls for
// each byte. 40 stops (a stop every second column of a line) keep it below
// 64.
constexpr int kStopsKept = 40;
// Characters the runs of one line may give, for each of its text bytes: a
// run of three bytes gives up to 255, which a file of runs alone would turn
// into 85 output calls for each byte.
constexpr int kRunPerByte = 40;

enum : uint8_t { kHeader = 1, kText = 2, kSkip = 3, kTextAlt = 4 };
enum : uint8_t { kKindNone = 0, kKindText = 1, kKindSkipped = 3 };
enum : uint16_t { kStopLeft = 0, kStopRight = 1, kStopCenter = 2, kStopDecimal = 3 };

#pragma pack(push, 1)
struct TabStop {
  uint16_t column;
  uint16_t kind;
};
struct Save {
  uint32_t position;
  int32_t ruler;  // the text count byte of the last ruler line's record; -1
  uint16_t ended;
  uint8_t attrs;  // wpother::kFlagBold ... kFlagSubscript
  uint8_t state;
  uint8_t kind;  // of the current record
  uint8_t sub;   // open sub-document: 0, 1 header or footer, 2 footnote
  uint8_t justified;
  uint8_t flag;  // of the current record
  uint8_t left;  // margin columns
  uint8_t right;
  uint16_t size;  // half-points
  std::array<TabStop, kMaxStops> stops;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 660);
static_assert(offsetof(Save, attrs) == 10 && offsetof(Save, flag) == 15 && offsetof(Save, size) == 18);
static_assert(offsetof(Save, stops) == 20);

constexpr sf::FormatOrder kOrder{wpother::kFlagAttrOrder, {}, {}};

struct State {
  bool continues = true;  // the current line continues the paragraph
  uint16_t length = 0;    // bytes of the record still to read
  uint16_t text = 0;      // text bytes of the record
  uint16_t stopCount = 0;
  sf::Formatting fmt{kOrder};
};

using Doc = sf::Doc<Save, State>;

bool SeekTo(sf::FilterStream* s, uint32_t at) {
  return sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}
void PutBack(sf::FilterStream* s) { SeekTo(s, sf::FilterStreamTell(s) - 1); }
void Pass(sf::FilterStream* s, uint32_t n) { SeekTo(s, sf::FilterStreamTell(s) + n); }

// ---- Ruler lines ----

// What a ruler line's characters set: margins, justification, stops. `out`
// is null when the stops are only rebuilt (a seek).
struct RulerScan {
  Save& v;
  State& st;
  void Add(int column, uint16_t kind) {
    if (st.stopCount >= kStopsKept || column > 0xFFFF) return;
    v.stops[st.stopCount++] = TabStop{static_cast<uint16_t>(column), kind};
  }
  // One character (a run of `n` when `n` > 1 is given through Run).
  void Single(int ch, int column) {
    switch (ch) {
      case 'L': v.left = static_cast<uint8_t>(std::min(column, 255)); break;
      case 'R':
      case 'J':
        v.right = static_cast<uint8_t>(std::min(column, 255));
        v.justified = ch == 'J';
        break;
      case 'A':
      case 'I':
      case 'X':
      case 'a':
      case 'i':
      case 'T': Add(column, kStopLeft); break;
      case 'N': Add(column, kStopDecimal); break;
      default: break;
    }
  }
  void Run(int ch, int first, int n) {
    if (n <= 0) return;
    const int last = first + n - 1;
    switch (ch) {
      case 'N': Add(last, kStopDecimal); break;
      case 'X': Add(first, kStopLeft); break;
      case '^': Add(first + (n - 1) / 2, kStopCenter); break;
      case 'a':
      case 'A':
      case 'I':
      case 'i': Add(last, kStopLeft); break;
      case 'T':
        for (int c = first; c <= last; ++c) Add(c, kStopLeft);
        break;
      default: break;
    }
  }
  // `count` ruler bytes from the stream.
  void Characters(sf::FilterStream* s, int count) {
    st.stopCount = 0;
    int column = 0;
    for (int i = 0; i < count; ++i) {
      const int ch = sf::FilterStreamGetByte(s);
      if (ch < 0) break;
      if (ch == 0xF4 && i + 2 < count) {
        const int n = sf::FilterStreamGetByte(s);
        const int what = sf::FilterStreamGetByte(s);
        i += 2;
        if (n < 0 || what < 0) break;
        Run(what, column, n);
        column += n;
        continue;
      }
      Single(ch, column);
      ++column;
    }
  }
};

void SendTabStops(const Save& v, const State& st, const sf::Output& out) {
  out.BeginTabStops();
  for (int i = 0; i < st.stopCount; ++i) {
    const TabStop t = v.stops[static_cast<size_t>(i)];
    SoTabStop stop{};
    stop.type = t.kind == kStopRight    ? SO_TAB_RIGHT
                : t.kind == kStopCenter ? SO_TAB_CENTER
                : t.kind == kStopDecimal ? SO_TAB_DECIMAL
                                         : SO_TAB_LEFT;
    stop.alignChar = t.kind == kStopDecimal ? '.' : 0;
    stop.leaderChar = 0;
    stop.position = t.column * kColumn;
    out.DefineTabStop(stop);
  }
  out.EndTabStops();
}

void SendMargins(const Save& v, const sf::Output& out) {
  out.SetMargins(v.left * kColumn, v.right * kColumn);
  out.SetParaIndents(v.left * kColumn, 0, v.left * kColumn);
}

// ---- Records ----

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), v_(d.save), st_(d.state), out_(d.out) {}

  int16_t Run() {
    SendMargins(v_, out_);
    out_.SetParaAlign(v_.justified != 0 ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT);
    st_.fmt.BeginRead(out_, {});
    wpother::EmitCharAttributes(out_, st_.fmt, v_.attrs);
    SendTabStops(v_, st_, out_);
    out_.SetFontHeight(v_.size);
    for (;;) {
      switch (v_.state) {
        case kSkip:
          Pass(s_, st_.length);
          st_.length = 0;
          st_.text = 0;
          st_.continues = false;
          v_.state = kText;
          break;
        case kText:
        case kTextAlt:
          v_.state = kHeader;
          if (SubDocumentRecord()) break;
          TextLine();
          if (LineEnd()) return 0;
          break;
        default:
          if (!ReadHeader()) {
            v_.ended = 1;
            v_.state = kHeader;
            // A header, footer or footnote still open ends first.
            if (v_.sub != 0) {
              v_.sub = 0;
              out_.Break(SO_BREAK_SUBDOCEND, 0);
            }
            out_.Break(SO_BREAK_EOF, 0);
            return 0;
          }
          if (v_.state == kHeader) Classify();
          break;
      }
    }
  }

 private:
  int Byte() { return sf::FilterStreamGetByte(s_); }

  // The record's flag byte, length and text count. False at the end of the
  // document (the end marks, or the end of the data at a record header).
  bool ReadHeader() {
    uint32_t length = 0;
    uint32_t text = 0;
    const int x = Byte();
    const int y = Byte();
    if (x < 0 || y < 0) return false;
    if (y != 0xFF && v_.kind != kKindNone) {
      PutBack(s_);
      length = static_cast<uint32_t>(x);
      if (v_.kind == kKindSkipped) {
        if ((v_.flag & 0x08) != 0) length |= High();
      } else if ((v_.flag & 0x26) == 0 && v_.flag != 0 && length != 0) {
        text = Count();
        --length;
      } else {
        text = length;
      }
    } else {
      v_.flag = static_cast<uint8_t>(x);
      // 0xFF 0xFF 0xFF: the end (before the flag's skip bit is looked at).
      if (x == 0xFF && y == 0xFF) {
        const int next = Byte();
        if (next == 0xFF || next < 0) return false;
        PutBack(s_);
      }
      if (y != 0xFF) {
        PutBack(s_);
        if (v_.flag != 0) {
          length = text = v_.flag;
          v_.state = kText;
          v_.kind = kKindNone;
        }
      } else if ((v_.flag & 0x01) != 0) {
        v_.state = v_.kind = kSkip;
        length = Count();
        if ((v_.flag & 0x08) != 0) length |= High();
      } else {
        v_.state = kHeader;
        v_.kind = kKindText;
        const int l = Byte();
        if (l < 0) return false;
        length = static_cast<uint32_t>(l);
        if (length == 0xFF) {
          if (v_.flag == 0xFF) return false;
          const int next = Byte();
          if (next == 0xFF || next < 0) return false;
          PutBack(s_);
          if ((v_.flag & 0x02) != 0) {
            text = length;
          } else {
            text = Count();
            --length;
          }
        } else if ((v_.flag & 0x26) != 0 || v_.flag == 0) {
          text = length;
        } else if (length != 0) {
          text = Count();
          --length;
        }
      }
    }
    st_.length = static_cast<uint16_t>(length);
    // A text count beyond the record is the record.
    st_.text = static_cast<uint16_t>(std::min(text, length));
    return true;
  }
  uint32_t Count() {
    const int b = Byte();
    return b < 0 ? 0 : static_cast<uint32_t>(b);
  }
  uint32_t High() { return Count() << 8; }

  void Classify() {
    st_.continues = true;
    fullWidth_ = false;
    const uint8_t f = v_.flag;
    if ((f & 0x08) != 0 && (f & 0x01) == 0) {
      Ruler();
    } else if (f == 0x50) {
      Pass(s_, st_.length);
    } else if (f == 0) {
      if (st_.length == 0) st_.continues = false;
      v_.state = kText;
    } else {
      // Each bit adds its own: the paragraph's end, a full-width line.
      if ((f & 0x04) != 0 || (f & 0x42) == 0x42) {
        st_.continues = false;
        v_.state = kText;
      }
      if ((f & 0x20) != 0) {
        v_.state = kText;
        fullWidth_ = true;
      }
      if ((f & 0x02) != 0) v_.state = kTextAlt;
      if ((f & 0x50) != 0) {
        v_.state = kTextAlt;
        fullWidth_ = true;
      }
    }
  }

  // A ruler record: a ruler line (its marker byte 0) sets margins, stops and
  // justification; another ruler record changes nothing.
  void Ruler() {
    const uint32_t countAt = sf::FilterStreamTell(s_) - 1;
    const uint32_t start = countAt + 1;
    SeekTo(s_, start + 1 + st_.text + 9);
    const bool line = Byte() == 0;
    SeekTo(s_, start + 1);
    if (line) {
      v_.ruler = static_cast<int32_t>(countAt);
      const uint8_t justified = v_.justified;
      RulerScan{v_, st_}.Characters(s_, st_.text - 1);
      SendMargins(v_, out_);
      SendTabStops(v_, st_, out_);
      if (v_.justified != justified) out_.SetParaAlign(v_.justified != 0 ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT);
    }
    SeekTo(s_, start + st_.length);
  }

  // A header, footer or footnote mark (the byte 10 after the text), or a
  // page break: true when the record was one (and is passed over).
  bool SubDocumentRecord() {
    if (st_.length <= st_.text + 10) return false;
    const uint32_t start = sf::FilterStreamTell(s_);
    SeekTo(s_, start + st_.text + 10);
    const int code = Byte();
    switch (code) {
      case 1:
      case 2:
      case 3:
      case 16: {
        const bool note = code == 3 || code == 16;
        if (v_.sub != 0) {
          v_.sub = 0;
          out_.Break(SO_BREAK_SUBDOCEND, 0);
        } else {
          v_.sub = note ? 2 : 1;
          out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
          out_.SetSubdocType(note ? SO_SUBDOC_FOOTNOTE : code == 1 ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER,
                             note ? 1 : 3);
        }
        break;
      }
      case 10: out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED); break;
      case 0:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
      case 11:
      case 12:
      case 13:
      case 17:
      case 18:
      case 24: break;
      default: SeekTo(s_, start); return false;
    }
    SeekTo(s_, start + st_.length);
    return true;
  }

  // The text bytes, then the rest of the record passed over.
  void TextLine() {
    const uint32_t start = sf::FilterStreamTell(s_);
    int left = st_.text;
    int runs = kRunPerByte * st_.text;
    while (left > 0) {
      const int b = Byte();
      --left;
      if (b < 0) break;
      switch (b) {
        case 0x09: out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
        case 0xF4: {
          if (left < 2) {
            left = 0;
            break;
          }
          const int n = std::min(Byte(), runs);
          const int ch = Byte();
          left -= 2;
          runs -= std::max(n, 0);
          for (int i = 0; i < n && ch >= 0; ++i) {
            if (ch == 0x09) {
              out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
            } else {
              out_.EmitChar(static_cast<uint16_t>(ch));
            }
            ++chars_;
          }
          break;
        }
        case 0xF5: {
          if (left < 1) break;
          const int n = Byte();
          --left;
          const int32_t x = kColumn * std::max(n, 0) + kColumn * v_.left;
          out_.SetParaIndents(x, 0, x);
          indented_ = true;
          break;
        }
        case 0xF8: left -= Attribute(left); break;
        default:
          if (b == 0x10 || b == 0x11 || b >= 0x1E) {
            out_.EmitChar(static_cast<uint16_t>(b));
            ++chars_;
          }
          break;
      }
    }
    SeekTo(s_, start + st_.length);
  }

  // The byte after 0xF8 (`left` text bytes remain): the bytes taken.
  int Attribute(int left) {
    if (left < 1) return 0;
    const int a = Byte();
    if (a < 0) return 1;
    switch (a) {
      case 0xF1:
      case 0xF4:
      case 0xF5:
      case 0xF8:
      case 0xF9:
      case 0xFC:
      case 0xFD: {
        const int passed = std::min(2, left - 1);
        Pass(s_, static_cast<uint32_t>(passed));
        return 1 + passed;
      }
      default: break;
    }
    if (a >= 0xD0 && a <= 0xDF) {
      if ((v_.attrs & wpother::kFlagSubscript) == 0) {
        v_.attrs |= wpother::kFlagSubscript;
        out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
      }
    } else if ((v_.attrs & wpother::kFlagSubscript) != 0) {
      out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_OFF);
    }
    if (a < 0xCF) {
      struct Bit {
        int code;
        uint8_t flag;
        uint16_t attr;
      };
      static constexpr Bit kBits[] = {{0x04, wpother::kFlagBold, SO_ATTR_BOLD},
                                      {0x08, wpother::kFlagItalic, SO_ATTR_ITALIC},
                                      {0x40, wpother::kFlagUnderline, SO_ATTR_UNDERLINE},
                                      {0x80, wpother::kFlagSuperscript, SO_ATTR_SUPERSCRIPT}};
      if ((a & 0xCC) != 0) {
        for (const Bit& bit : kBits) {
          if ((a & bit.code) != 0 && (v_.attrs & bit.flag) == 0) {
            v_.attrs |= bit.flag;
            out_.SetCharAttr(bit.attr, SO_ON);
          }
        }
      } else {
        for (const Bit& bit : kBits) {
          if ((v_.attrs & bit.flag) != 0) out_.SetCharAttr(bit.attr, SO_OFF);
        }
        v_.attrs = 0;
      }
    }
    // The host's attributes are the ones just sent.
    st_.fmt.Forget(sf::FormatItem::Attrs);
    return 1;
  }

  // True when the read stops.
  bool LineEnd() {
    if (!fullWidth_ && v_.left != 0) ++chars_;
    if (v_.flag == 0 && chars_ == 0) st_.continues = false;
    if (st_.continues) return false;
    if (fullWidth_) {
      out_.SetMargins(0, v_.right > 80 ? 23040 : 11520);
      out_.SetParaIndents(0, 0, 0);
    }
    chars_ = 0;
    const bool wide = fullWidth_;
    fullWidth_ = false;
    if (out_.Break(SO_BREAK_PARAGRAPH, 0)) return true;
    // An indent of 0xF5 holds for its paragraph, as a read that begins
    // after it has the margin's.
    if (wide || indented_) SendMargins(v_, out_);
    indented_ = false;
    return false;
  }

  Doc& d_;
  sf::FilterStream* s_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  bool fullWidth_ = false;
  bool indented_ = false;
  int chars_ = 0;
};

int16_t OpenDocument(Doc& d) {
  sf::FilterStream* s = d.fs();
  Save& v = d.save;
  v = Save{};
  d.state = State{};
  v.ruler = -1;
  v.state = kHeader;
  v.flag = 1;
  v.right = 80;
  v.size = 24;
  d.state.continues = true;
  if (!SeekTo(s, 3)) return -7;
  const int lo = sf::FilterStreamGetByte(s);
  const int hi = sf::FilterStreamGetByte(s);
  const int version = sf::FilterStreamGetByte(s);
  if (lo < 0 || hi < 0 || version < 0 || version >= 64) return -7;
  const auto start = static_cast<uint32_t>(lo | hi << 8);
  if (!SeekTo(s, start)) return -7;
  v.position = start;
  return 0;
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 660;
  static constexpr uint16_t kPrivateDataSize = 669;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {1046, FILECLASS_WORDPROCESSOR, "Enable Word Processor 3.x", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:40:17";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = enable3::State;
  using Doc = enable3::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    return OpenDocument(d);
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // The margins, stops and justification of the last ruler line the place
  // had, read again by the ruler's own rules, then the place.
  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    State& st = d.state;
    sf::FilterStream* s = d.fs();
    st.continues = false;
    st.length = st.text = 0;
    st.stopCount = 0;
    if (v.ruler >= 0 && SeekTo(s, static_cast<uint32_t>(v.ruler))) {
      const int count = sf::FilterStreamGetByte(s);
      sf::FilterStreamGetByte(s);
      if (count > 0) RulerScan{v, st}.Characters(s, count - 1);
    }
    SeekTo(s, v.position);
    return 0;
  }
};

}  // namespace
}  // namespace enable3

SF_DEFINE_FILTER(enable3::Traits)
