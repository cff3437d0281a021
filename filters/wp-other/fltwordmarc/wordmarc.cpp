// WORDMARC documents: records of a 16-bit big-endian length (the whole
// record: the length, its content and two trailing bytes) whose content is
// text, a few control bytes (paragraph end, tabs, hyphens, a hard space)
// and escape blocks (ESC, a length byte N, a type byte T, its bytes) for
// format blocks (tabs, margins, spacing, decimal characters), attributes,
// page breaks, centring, indents and special text.
//
// The record layer is transparent to the text: Records::Get counts a
// record's content down and goes on into the next record. Only a format
// block keeps to its record: its subtypes are read through the record's
// bounded reader (zeros past its end), so a damaged one cannot eat the
// next record's length.
//
// Where a read stops (only at a paragraph end) and what the next read
// takes from the SaveData:
//   recordCount   the record reader's count at the stop (0 at a record
//                 boundary, else the content left + 2), written by the stop's
//                 snapshot; a read goes on in that record.
//   tabDefPos,    the last tab definition (its count byte and what its
//   tabDefLeft    record holds from there): parsed again by a read that does
//                 not go on where the last one ended (a return to a place).
//   paraEndArmed  set by an escape of type 11; control 4 ends a paragraph
//                 only then, and clears it.
//   tabCounter    non-zero once the paragraph's decimal-tab scan is done;
//                 with decimalBits (the stops it marked) cleared at the
//                 paragraph's end, so they are 0 at every place.
//   the attribute flags, lineUnits, margins, indent: what the read's start
//                 announces again (sf::Formatting::BeginRead).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/records.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace wordmarc {
namespace {

constexpr uint16_t kFileId = 1018;
constexpr int kEnd = -1;
constexpr int kEsc = 27;
constexpr size_t kMaxTabs = 100;  // columns kept, and stops that can be marked decimal
constexpr int32_t kColumn = 144;  // twips

#pragma pack(push, 1)
struct Save {
  int32_t position;
  uint16_t recordCount;
  uint16_t tabDefLeft;
  int32_t tabDefPos;  // 0: none
  uint8_t boldOn;
  uint8_t underlineOn;
  uint8_t superOn;
  uint8_t subOn;
  uint8_t italicOn;
  int16_t tabCounter;
  uint8_t unused19;
  int16_t paraEndArmed;
  int16_t lineUnits;  // of 120 twips
  int32_t leftMargin;
  int32_t rightMargin;
  int32_t indent;
  uint8_t decimalChar[kMaxTabs];
  uint8_t decimalBits[13];
};
#pragma pack(pop)
static_assert(sizeof(Save) == 149 && offsetof(Save, tabDefPos) == 8 && offsetof(Save, boldOn) == 12 &&
              offsetof(Save, tabCounter) == 17 && offsetof(Save, paraEndArmed) == 20 &&
              offsetof(Save, leftMargin) == 24 && offsetof(Save, indent) == 32 && offsetof(Save, decimalChar) == 36 &&
              offsetof(Save, decimalBits) == 136);

// The attributes in the order a read's start sends those on.
constexpr uint16_t kAttrs[] = {SO_ATTR_BOLD, SO_ATTR_UNDERLINE, SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT, SO_ATTR_ITALIC,
                               SO_ATTR_STRIKEOUT};
constexpr uint16_t kResendAttrs[] = {SO_ATTR_BOLD, SO_ATTR_UNDERLINE, SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT,
                                     SO_ATTR_ITALIC};
constexpr sf::FormatItem kResend[] = {sf::FormatItem::Attrs, sf::FormatItem::Spacing, sf::FormatItem::Indents,
                                      sf::FormatItem::Margins};
constexpr sf::FormatOrder kOrder{kAttrs, kResendAttrs, kResend};

struct State {
  sf::Formatting fmt{kOrder};
  std::array<uint16_t, kMaxTabs> columns{};  // of the last tab definition
  size_t columnCount = 0;
  bool readBefore = false;  // a read has returned since the open
  uint32_t endedAt = 0;     // where it left the stream
};

using Doc = sf::Doc<Save, State>;

// The record layer: a bounded reader over the content of the record the
// stream is in, the two trailing bytes dropped before the next length.
class Records {
 public:
  Records(sf::FilterStream* s, uint16_t count) : s_(s), rec_(s, 0) { Resume(count); }

  // Goes on in a record with the count a stop noted (0: at a boundary).
  void Resume(uint16_t count) {
    inRecord_ = count >= 2;
    Bound(inRecord_ ? count - 2u : 0u);
  }
  uint16_t Count() const { return inRecord_ ? static_cast<uint16_t>(rec_.Left() + 2) : uint16_t{0}; }

  // The next content byte, -1 at the end of the data.
  int Get() {
    if (rec_.Left() == 0 && !NextRecord()) return kEnd;
    return rec_.Next();
  }
  // count content bytes on, across records.
  void Skip(uint32_t count) {
    while (count > 0) {
      if (rec_.Left() == 0 && !NextRecord()) return;
      const auto step = static_cast<uint32_t>(std::min<uint64_t>(count, rec_.Left()));
      rec_.Skip(step);
      if (rec_.Truncated()) return;
      count -= step;
    }
  }
  void SkipRest() { rec_.SkipRest(); }
  // The record's own reader (bounded by what is left of it).
  sf::RecordReader& record() { return rec_; }

 private:
  // A reader of the next count bytes (made in place: it is a plain record).
  void Bound(uint64_t count) { std::construct_at(&rec_, s_, count); }

  // A length below 4 is taken as 4 (no content); a high byte above 5 is
  // not part of it.
  bool NextRecord() {
    for (;;) {
      if (inRecord_) {
        sf::FilterStreamGetByte(s_);
        sf::FilterStreamGetByte(s_);
        inRecord_ = false;
      }
      const int high = sf::FilterStreamGetByte(s_);
      if (high < 0) return false;
      const int low = sf::FilterStreamGetByte(s_);
      if (low < 0) return false;
      const unsigned length = std::max(high > 5 ? unsigned(low) : unsigned(high << 8 | low), 4u);
      Bound(length - 4);
      inRecord_ = true;
      if (length > 4) return true;
    }
  }

  sf::FilterStream* s_;
  sf::RecordReader rec_;
  bool inRecord_ = false;  // the trailing bytes are due
};

int Less(int n, int by) { return std::max(n - by, 0); }

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out), in_(s_, 0) {}

  int16_t Run() {
    const uint32_t at = Tell();
    const bool goesOn = st_.readBefore && st_.endedAt == at;
    in_.Resume(v_.recordCount);
    Prologue(at, goesOn);
    const int16_t result = Loop();
    st_.readBefore = true;
    st_.endedAt = Tell();
    return result;
  }

  // The open's test: an escape block of type 2 before the end of the data.
  static bool HasFormatBlock(Records& in) {
    for (;;) {
      const int b = in.Get();
      if (b == kEnd) return false;
      if (b != kEsc) continue;
      const int n = in.Get();
      const int t = in.Get();
      if (t == kEnd) return false;
      if (t == 2) return true;
      in.Skip(static_cast<uint32_t>(Less(n, 1)));
    }
  }

 private:
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  void SeekTo(uint32_t at) { sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET); }
  int Get() { return in_.Get(); }

  // The formatting in force announced again; the tab definition parsed
  // again unless this read goes on where the last one ended (the host then
  // holds its list).
  void Prologue(uint32_t at, bool goesOn) {
    sf::FormatValues f;
    const uint8_t flags[] = {v_.boldOn, v_.underlineOn, v_.superOn, v_.subOn, v_.italicOn};
    for (size_t i = 0; i < std::size(flags); ++i) {
      if (flags[i] != 0) f.attrs |= sf::AttrBit(kResendAttrs[i]);
    }
    f.spacingRule = SO_SPACING_EXACT;
    f.lineSpacing = int32_t{v_.lineUnits} * 120;
    f.leftIndent = v_.indent;
    f.leftMargin = v_.leftMargin;
    f.rightMargin = v_.rightMargin;
    st_.fmt.BeginRead(out_, f);
    if (goesOn) return;
    if (v_.tabDefPos == 0) {
      st_.columnCount = 0;
      if (st_.readBefore) st_.fmt.SendTabs(out_, TabList());  // a return: clear a later list
      return;
    }
    SeekTo(static_cast<uint32_t>(v_.tabDefPos));
    sf::RecordReader r(s_, v_.tabDefLeft);
    ReadColumns(r);
    SeekTo(at);
    st_.fmt.SendTabs(out_, TabList());
  }

  int16_t Loop() {
    for (;;) {
      const int b = Get();
      switch (b) {
        case kEnd: out_.Break(SO_BREAK_EOF, 0); return 0;
        case kEsc: Escape(); break;
        case 0:
        case 11: break;
        case 4:
          if (v_.paraEndArmed != 0) {
            v_.paraEndArmed = 0;
            if (ParagraphEnd()) return 0;
          }
          break;
        case 5: out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT); break;
        case 6: out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); break;
        case 7: out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
        case 8:
          if (v_.tabCounter == 0) DecimalScan();
          Tab();
          break;
        case 9: Tab(); break;
        case 13:
          if (ParagraphEnd()) return 0;
          break;
        default:
          if ((v_.boldOn | v_.italicOn) != 0) PlainAgain();
          out_.EmitChar(static_cast<uint16_t>(b));
          break;
      }
    }
  }

  void Tab() {
    ++tabsInParagraph_;
    out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
  }

  // Bold and italic (from an escape of type 7) end at the next text byte.
  void PlainAgain() {
    SetAttr(SO_ATTR_BOLD, v_.boldOn, false);
    SetAttr(SO_ATTR_ITALIC, v_.italicOn, false);
  }
  void SetAttr(uint16_t attr, uint8_t& flag, bool on) {
    flag = on ? 1 : 0;
    st_.fmt.Attr(out_, attr, on);
  }
  void Char(int c) {
    if (c >= 0) out_.EmitChar(static_cast<uint16_t>(c));
  }

  // A paragraph's end: its resets are made before the break (the stop's
  // place has them) and sent after it, also when the host stops there.
  bool ParagraphEnd() {
    const bool centred = centred_;
    const bool marked = std::any_of(std::begin(v_.decimalBits), std::end(v_.decimalBits), [](uint8_t b) { return b != 0; });
    centred_ = false;
    v_.indent = 0;
    v_.tabCounter = 0;
    std::fill(std::begin(v_.decimalBits), std::end(v_.decimalBits), uint8_t{0});
    tabsInParagraph_ = 0;
    const uint16_t count = in_.Count();
    const bool stop = sf::Stop(d_, SO_BREAK_PARAGRAPH, [count](Save& s) { s.recordCount = count; });
    if (centred) st_.fmt.Align(out_, SO_ALIGN_LEFT);
    st_.fmt.Indents(out_, 0, 0, 0);
    if (marked) st_.fmt.Tabs(out_, TabList());
    return stop;
  }

  void EndCentring() {
    if (!centred_) return;
    centred_ = false;
    st_.fmt.Align(out_, SO_ALIGN_LEFT);
  }

  // After ESC.
  void Escape() {
    const int n = Get();
    const int t = Get();
    if (t == kEnd) return;
    switch (t) {
      case 1: case 9: case 13: case 18: case 20: case 21: case 22: case 23: case 24: case 26: case 28:
        in_.Skip(static_cast<uint32_t>(Less(n, 1)));
        return;
      case 2: FormatBlock(n); return;
      case 3:
        in_.Skip(static_cast<uint32_t>(Less(n, 1)));
        out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        EndCentring();
        return;
      case 4:
      case 5:
        if (n > 1) in_.Skip(1);
        SetAttr(SO_ATTR_UNDERLINE, v_.underlineOn, t == 4);
        return;
      case 6: {
        const int count = Get();
        const int c = Get();
        if (c == kEnd) return;
        st_.fmt.Attr(out_, SO_ATTR_STRIKEOUT, true);
        Char(c);
        st_.fmt.Attr(out_, SO_ATTR_STRIKEOUT, false);
        in_.Skip(static_cast<uint32_t>(Less(count, 1)));
        return;
      }
      case 7: {
        const int a = Get();
        const int c = Get();
        if (c == kEnd) return;
        if ((a & 0x40) != 0 && v_.boldOn == 0) SetAttr(SO_ATTR_BOLD, v_.boldOn, true);
        if ((a & 0x20) != 0 && v_.italicOn == 0) SetAttr(SO_ATTR_ITALIC, v_.italicOn, true);
        Char(c);
        return;
      }
      case 8: Raised(n); return;
      case 10: {
        const int high = Get();
        const int low = Get();
        if (low == kEnd) return;
        in_.Skip(static_cast<uint32_t>(Less(n, 3)));
        Number(static_cast<unsigned>(high << 8 | low));
        return;
      }
      case 11:
        in_.SkipRest();
        v_.paraEndArmed = 1;
        return;
      case 14:
        in_.Skip(2);
        centred_ = true;
        st_.fmt.Align(out_, SO_ALIGN_CENTER);
        return;
      case 15: {
        Get();
        const int b = Get();
        if (b == kEnd) return;
        v_.indent = (b + 1) * kColumn;
        st_.fmt.Indents(out_, v_.indent, 0, 0);
        return;
      }
      case 16: Char(Get()); return;
      case 17: case 19: case 25: case 27: in_.SkipRest(); return;
      default: return;  // 0, 12 and above 28: nothing (what follows is text)
    }
  }

  // Type 8: P below 7 raises the characters, above 7 lowers them.
  void Raised(int n) {
    const int p = Get();
    if (p == kEnd) return;
    if (p < 7) SetAttr(SO_ATTR_SUPERSCRIPT, v_.superOn, true);
    if (p > 7) SetAttr(SO_ATTR_SUBSCRIPT, v_.subOn, true);
    for (int i = Less(n, 2); i > 0; --i) {
      const int c = Get();
      if (c == kEnd) break;
      Char(c);
    }
    SetAttr(SO_ATTR_SUPERSCRIPT, v_.superOn, false);
    SetAttr(SO_ATTR_SUBSCRIPT, v_.subOn, false);
  }

  void Number(unsigned value) {
    char digits[6];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) out_.EmitChar(static_cast<uint16_t>(digits[--count]));
  }

  // A format block: its subtypes to the end of its record.
  void FormatBlock(int n) {
    if (n == 1 || n == 2) {
      in_.SkipRest();
      return;
    }
    sf::RecordReader& r = in_.record();
    r.Skip(1);
    r.Byte();
    while (r.Left() > 0) {
      switch (r.Byte()) {
        case 1: {
          v_.tabDefPos = static_cast<int32_t>(Tell());
          v_.tabDefLeft = static_cast<uint16_t>(r.Left());
          ReadColumns(r);
          std::fill(std::begin(v_.decimalBits), std::end(v_.decimalBits), uint8_t{0});
          st_.fmt.SendTabs(out_, TabList());
          break;
        }
        case 2: Margins(r); break;
        case 3: {
          r.Skip(2);
          const int a = r.Byte();
          v_.lineUnits = static_cast<int16_t>(2 * a);
          st_.fmt.Spacing(out_, SO_SPACING_EXACT, a * 240, 0, 0);
          break;
        }
        case 5: r.Skip(3); break;
        case 7: {
          const int count = r.Byte();
          for (int i = 0; i < count && r.Left() > 0; ++i) {
            r.Skip(1);
            const uint8_t c = r.Byte();
            if (i < int{kMaxTabs}) v_.decimalChar[i] = c;
          }
          break;
        }
        case 8: {
          r.Skip(2);
          const int a = r.Byte();
          v_.lineUnits = static_cast<int16_t>(a);
          st_.fmt.Spacing(out_, SO_SPACING_EXACT, a * 120, 0, 0);
          break;
        }
        case 9: r.Skip(5); break;
        case 10: {
          r.Skip(4);
          r.Skip(r.WordBE());
          break;
        }
        default: r.Skip(2u * r.Byte()); break;
      }
    }
  }

  // A count and big-endian columns, the first 100 kept; none past the
  // record's end.
  void ReadColumns(sf::RecordReader& r) {
    const int count = r.Byte();
    size_t kept = 0;
    for (int i = 0; i < count && r.Left() >= 2; ++i) {
      const uint16_t column = r.WordBE();
      if (kept < kMaxTabs) st_.columns[kept++] = column;
    }
    st_.columnCount = kept;
  }

  void Margins(sf::RecordReader& r) {
    const int count = r.Byte();
    for (int i = 0; i < count && r.Left() >= 2; ++i) {
      const int32_t value = (int32_t{r.WordBE()} - 1) * kColumn;
      if (i == 0) v_.leftMargin = value;
      if (i == 1) v_.rightMargin = value;
    }
    st_.fmt.Margins(out_, v_.leftMargin, v_.rightMargin);
  }

  static bool Marked(const Save& v, size_t stop) {
    return stop < kMaxTabs && (v.decimalBits[stop / 8] & (1u << (stop % 8))) != 0;
  }

  // The stops of the last definition, those marked decimal with their
  // characters.
  sf::TabStops<kMaxTabs> TabList() const {
    sf::TabStops<kMaxTabs> tabs;
    for (size_t i = 0; i < st_.columnCount; ++i) {
      const bool decimal = Marked(v_, i);
      tabs.Add(sf::TabEntry{decimal ? uint16_t{SO_TAB_DECIMAL} : uint16_t{SO_TAB_LEFT}, ' ',
                            decimal ? uint16_t{v_.decimalChar[i]} : uint16_t{0}, int32_t{st_.columns[i]} * kColumn});
    }
    return tabs;
  }

  // The first decimal tab of a paragraph: the paragraph ahead (to 13, to a
  // 4 that may end it, or to the end of the data) is scanned; each 8 marks
  // the stop it reaches, counting the tabs met in the paragraph so far.
  void DecimalScan() {
    const uint32_t at = Tell();
    const uint16_t count = in_.Count();
    bool added = false;
    int stop = tabsInParagraph_;
    const auto mark = [&](int s) {
      if (s >= int{kMaxTabs}) return;
      uint8_t& byte = v_.decimalBits[s / 8];
      const auto bit = static_cast<uint8_t>(1u << (s % 8));
      added = added || (byte & bit) == 0;
      byte |= bit;
    };
    mark(stop++);
    for (;;) {
      const int b = Get();
      if (b == kEnd || b == 13 || b == 4) break;
      if (b == 9) ++stop;
      if (b == 8) mark(stop++);
    }
    v_.tabCounter = static_cast<int16_t>(std::min(stop, 0x7FFF));
    SeekTo(at);
    in_.Resume(count);
    if (added) st_.fmt.Tabs(out_, TabList());
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  Records in_;
  bool centred_ = false;      // a centring escape: the paragraph's end sends left
  int tabsInParagraph_ = 0;   // every read starts at a paragraph's start
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 149;
  static constexpr uint16_t kPrivateDataSize = 564;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "WORDMARC", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 26 1994";
  static constexpr char kBuildTime[] = "11:20:38";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wordmarc::State;
  using Doc = wordmarc::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    const int32_t position = d.save.position;
    d.state = State{};
    d.save = Save{};
    d.save.position = position;
    d.save.lineUnits = 2;
    d.save.rightMargin = 9216;
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
    Records in(d.fs(), 0);
    const bool found = Reader::HasFormatBlock(in);
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
    return found ? 0 : -1;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace wordmarc

SF_DEFINE_FILTER(wordmarc::Traits)
