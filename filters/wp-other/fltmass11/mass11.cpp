// Mass-11 documents: the left margin as a column count at 115, then from
// 500 a run of records at even positions (a 16-bit length L, a type byte,
// L - 1 bytes), each a ruler (type 5) or a line of text with attribute
// codes (129 to 141) and embedded commands between '<' and '>'.
//
// A read:
//   Prologue       the kept sub-document kind, the alignment, margins and
//                  indents of a fresh page, the kept ruler parsed again, the
//                  attributes and character set in force at the place
//   ResumeLine     when the place is inside a line (a stop at a
//                  sub-document's begin or end there): the line is found
//                  (the record walk from 500, or the line still held) and
//                  handled again from its start with output held back, up
//                  to the break the read stopped at (Line::Break); what
//                  differs then from what the host holds is sent
//   Records        NextRecord, then a ruler (Ruler) or a text line (Line),
//                  whose paragraph end may stop the read; at the end of the
//                  data an open sub-document ends, then the document
//
// The places a read can stop at: after a line's paragraph end (the next
// record's position, the attributes in force after the line) and at a
// sub-document break inside a line (the byte after the code or command that
// sent it, the attributes in force at the line's start, kInLine).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/records.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"
#include "tables.hpp"

namespace mass11 {
namespace {

constexpr uint16_t kFileId = 1031;
constexpr uint32_t kMarginAt = 115;
constexpr uint32_t kFirstRecord = 500;
constexpr int32_t kRightEdge = 10800;
constexpr int32_t kColumn = 144;
constexpr size_t kLineBytes = 1007;  // kept of a text line
constexpr size_t kRulerBytes = 251;  // kept of a ruler, before its zero
constexpr size_t kMaxTabs = 40;
constexpr size_t kCommandReach = 40;  // a '>' further from the '<' ends no command
constexpr int kRulerType = 5;
constexpr int kNone = -1;

// The attribute byte of the SaveData.
constexpr uint8_t kBold = 0x01, kUnderline = 0x02, kDoubleUnderline = 0x04, kSubscript = 0x08, kSuperscript = 0x10;
constexpr uint8_t kCharSetShift = 5, kCharSetMask = 0x60;
constexpr uint8_t kInLine = 0x80;  // the place is inside the line that holds the position

struct AttrBit {
  uint8_t bit;
  uint16_t attr;
};
// The order attributes are switched in, and re-announced.
constexpr AttrBit kAttrs[] = {{kBold, SO_ATTR_BOLD},
                              {kUnderline, SO_ATTR_UNDERLINE},
                              {kDoubleUnderline, SO_ATTR_DOUBLEUNDERLINE},
                              {kSubscript, SO_ATTR_SUBSCRIPT},
                              {kSuperscript, SO_ATTR_SUPERSCRIPT}};
constexpr uint8_t kResetBits = kBold | kUnderline | kSubscript | kSuperscript;

#pragma pack(push, 1)
struct Save {
  int32_t position;
  int16_t subDocKind;    // SO_SUBDOC_* of the open header, footer or note; 0 none
  int16_t subDocDetail;
  uint8_t ruler[252];    // the data of the last ruler, zero-terminated
  uint8_t attributes;    // see kBold ... kInLine
};
#pragma pack(pop)
static_assert(sizeof(Save) == 261 && offsetof(Save, ruler) == 8 && offsetof(Save, attributes) == 260);

struct State {
  int32_t base = 0;  // the left margin, twips
  // The text line in hand.
  uint8_t line[kLineBytes + 1] = {};
  uint32_t length = 0;     // bytes kept in `line`
  uint32_t recordAt = 0;   // the record's position
  uint32_t dataAt = 0;     // the file position of line[0]
  uint32_t recordEnd = 0;  // where the record ends
  // A stop inside a line: the place, so that the next read finds the line
  // without walking the records.
  uint32_t stoppedAt = 0;
  bool stoppedInLine = false;
};

using Doc = sf::Doc<Save, State>;

constexpr bool Digit(int b) { return b >= '0' && b <= '9'; }

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    const uint32_t at = Tell();
    const Save place = v_;
    Prologue();
    if ((place.attributes & kInLine) != 0 && ResumeLine(at, place)) return 0;
    return Records();
  }

 private:
  enum class Record { End, Empty, Ruler, Text };

  int Get() { return sf::FilterStreamGetByte(s_); }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  void SeekTo(uint32_t at) { sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET); }

  // ---- output, held back while a line is handled again up to its place ----
  void Char(uint16_t c) {
    if (!quiet_) out_.EmitChar(c);
  }
  void ClassChar(uint16_t c, uint16_t cls) {
    if (!quiet_) out_.EmitClassChar(c, cls);
  }
  void Special(uint16_t code) {
    if (!quiet_) out_.EmitSpecial(code, SO_CLASS_TEXT);
  }
  void SubdocType() {
    if (!quiet_) out_.SetSubdocType(static_cast<uint16_t>(v_.subDocKind), static_cast<uint16_t>(v_.subDocDetail));
  }
  void SetAttr(uint8_t bit, bool on) {
    attrs_ = static_cast<uint8_t>(on ? attrs_ | bit : attrs_ & ~bit);
    if (!quiet_) SyncAttrs();
  }
  void SyncAttrs() {
    for (const AttrBit& a : kAttrs) {
      if (((attrs_ ^ sentAttrs_) & a.bit) == 0) continue;
      out_.SetCharAttr(a.attr, (attrs_ & a.bit) != 0 ? SO_ON : SO_OFF);
    }
    sentAttrs_ = attrs_;
  }
  void Align(uint16_t align) {
    align_ = align;
    if (!quiet_) SyncAlign();
  }
  void SyncAlign() {
    if (align_ != sentAlign_) out_.SetParaAlign(align_);
    sentAlign_ = align_;
  }

  uint8_t AttributeByte() const {
    return static_cast<uint8_t>((attrs_ & 0x1F) | (charSet_ << kCharSetShift));
  }

  // ---- the prologue ----
  void Prologue() {
    const uint8_t kept = v_.attributes;
    if (v_.subDocKind != 0) SubdocType();
    out_.SetParaAlign(SO_ALIGN_LEFT);
    out_.SetMargins(st_.base, st_.base + kRightEdge);
    out_.SetParaIndents(0, 0, 0);
    if (v_.ruler[0] != 0) Ruler();
    // The attributes and the character set last until they are reset, so
    // they carry over a stop; at a place inside a line, those of its start.
    for (const AttrBit& a : kAttrs) {
      if ((kept & a.bit) != 0) SetAttr(a.bit, true);
    }
    charSet_ = static_cast<uint8_t>((kept & kCharSetMask) >> kCharSetShift);
  }

  // ---- records ----
  Record NextRecord() {
    if ((Tell() & 1) != 0 && Get() < 0) return Record::End;
    const uint32_t at = Tell();
    const int low = Get();
    const int high = Get();
    if (low < 0 || high < 0) return Record::End;
    const uint32_t length = static_cast<uint32_t>(low | high << 8);
    if (length == 0) return Record::Empty;
    sf::RecordReader r(s_, length);
    const int type = r.Next();
    if (type < 0) return Record::End;
    if (type == kRulerType) {
      // A ruler that is empty (its first byte zero) stands for none and
      // leaves the one in force, which the kept ruler says after a stop too.
      uint8_t ruler[sizeof v_.ruler] = {};
      r.Read(ruler, std::min<uint32_t>(length - 1, kRulerBytes));
      r.SkipRest();
      if (ruler[0] == 0) return Record::Empty;
      std::copy(std::begin(ruler), std::end(ruler), v_.ruler);
      return Record::Ruler;
    }
    st_.stoppedInLine = false;  // the line held is another one now
    st_.recordAt = at;
    st_.dataAt = at + 3;
    st_.length = r.Read(st_.line, std::min<uint32_t>(length - 1, kLineBytes));
    st_.line[st_.length] = 0;
    r.SkipRest();
    st_.recordEnd = at + 2 + length;
    return Record::Text;
  }

  int16_t Records() {
    for (;;) {
      switch (NextRecord()) {
        case Record::End: return End();
        case Record::Empty: break;
        case Record::Ruler:
          Ruler();
          break;
        case Record::Text:
          if (Line()) return 0;
          break;
      }
    }
  }

  int16_t End() {
    if (v_.subDocKind != 0) {
      v_.subDocKind = 0;
      v_.subDocDetail = 0;
      if (StopAtLineEnd(SO_BREAK_SUBDOCEND)) return 0;
    }
    out_.Break(SO_BREAK_EOF, 0);
    return -1;
  }

  // A stop between records: the stream is where the next read goes on.
  bool StopAtLineEnd(uint16_t code) {
    const uint32_t at = Tell();
    const uint8_t attributes = AttributeByte();
    return sf::Stop(d_, code, [at, attributes](Save& s) {
      s.position = static_cast<int32_t>(at);
      s.attributes = attributes;
    });
  }

  // ---- a place inside a line ----
  // Finds the line that holds the place and handles it from its start with
  // output held back up to the break the read stopped at. False when the
  // place is in no line (the records go on from it).
  bool ResumeLine(uint32_t at, const Save& place) {
    if (!(st_.stoppedInLine && st_.stoppedAt == at && st_.length > 0)) {
      if (!FindLine(at)) {
        SeekTo(at);
        return false;
      }
    }
    // The prologue has put the attributes of the line's start in force.
    SeekTo(st_.recordEnd);
    lineStartAttrs_ = static_cast<uint8_t>(place.attributes & ~kInLine);
    quiet_ = true;
    resumeAt_ = at;
    resumePlace_ = place;
    return Line(true);
  }

  // The record walk from the first record to the text line whose kept bytes
  // hold `at` (a place is after at least one of them).
  bool FindLine(uint32_t at) {
    SeekTo(kFirstRecord);
    for (;;) {
      uint32_t p = Tell();
      if ((p & 1) != 0) ++p;
      if (p >= at) return false;
      SeekTo(p);
      const int low = Get();
      const int high = Get();
      if (low < 0 || high < 0) return false;
      const uint32_t length = static_cast<uint32_t>(low | high << 8);
      const uint32_t dataAt = p + 3;
      if (length > 1 && at > dataAt && at <= dataAt + std::min<uint32_t>(length - 1, kLineBytes)) {
        if (Get() == kRulerType) return false;  // no place is inside a ruler
        SeekTo(p);
        return NextRecord() == Record::Text;
      }
      SeekTo(p + 2 + length);
      if (Tell() != p + 2 + length) return false;
    }
  }

  // ---- a text line ----
  // True when the host stopped the read.
  bool Line(bool resumed = false) {
    if (!resumed) {
      lineStartAttrs_ = AttributeByte();
      if (centred_) {
        centred_ = false;
        Align(savedAlign_);
      }
    }
    paragraphEnd_ = false;
    i_ = 0;
    while (i_ < st_.length) {
      if (Byte(st_.line[i_++])) return true;
    }
    if (quiet_) Loud();  // the place was not met: the line's end stands for it
    if (paragraphEnd_) return StopAtLineEnd(SO_BREAK_PARAGRAPH);
    return false;
  }

  int Next() { return i_ < st_.length ? st_.line[i_++] : kNone; }

  // A break inside the line: the place is after the byte that asked for it.
  // While the line is handled again, the break the read stopped at turns
  // the output on and sends nothing; the others send nothing.
  enum class Went { On, Stopped, AtPlace };
  Went Break(uint16_t code) {
    const uint32_t at = st_.dataAt + i_;
    if (quiet_) {
      if (at != resumeAt_) return Went::On;
      v_.subDocKind = resumePlace_.subDocKind;
      v_.subDocDetail = resumePlace_.subDocDetail;
      Loud();
      return Went::AtPlace;
    }
    const uint8_t attributes = static_cast<uint8_t>(lineStartAttrs_ | kInLine);
    if (!sf::Stop(d_, code, [at, attributes](Save& s) {
          s.position = static_cast<int32_t>(at);
          s.attributes = attributes;
        })) {
      return Went::On;
    }
    SeekTo(at);
    st_.stoppedAt = at;
    st_.stoppedInLine = true;
    return Went::Stopped;
  }

  void Loud() {
    quiet_ = false;
    SyncAlign();
    SyncAttrs();
  }

  // While a line is handled again, the kind open at each of its bytes is not
  // known (the SaveData holds the one after the place): every begin and end
  // is taken, and the place's kind is put back at the place.
  bool OpenSubdoc(int16_t kind, int16_t detail) {
    if (v_.subDocKind != 0 && !quiet_) return false;  // one at a time: the text stays in the open one
    v_.subDocKind = kind;
    v_.subDocDetail = detail;
    const Went went = Break(SO_BREAK_SUBDOCBEGIN);
    if (went == Went::On) SubdocType();
    return went == Went::Stopped;
  }

  bool CloseSubdoc() {
    if (v_.subDocKind == 0 && !quiet_) return false;
    v_.subDocKind = 0;
    v_.subDocDetail = 0;
    return Break(SO_BREAK_SUBDOCEND) == Went::Stopped;
  }

  void Mapped(int c) {
    if (c < kMapFirst || c > kMapLast) return;
    const uint8_t m = kMaps[charSet_ - 1][static_cast<size_t>(c - kMapFirst)];
    Char(m == 0 ? uint16_t{' '} : uint16_t{m});
  }

  void Reset() {
    for (const AttrBit& a : kAttrs) {
      if ((a.bit & kResetBits) != 0 && (attrs_ & a.bit) != 0) SetAttr(a.bit, false);
    }
    charSet_ = 0;
  }

  bool Byte(int b) {
    switch (b) {
      case 3:
        Char(' ');
        Char(' ');
        return false;
      case 4: Char(' '); return false;
      case 129: {
        const int a = Next();
        if (a == kNone) return false;
        if (Code(a, true)) return true;
        if (charSet_ != 0) Mapped(Next());
        Reset();
        return false;
      }
      case 131:
      case 139: Reset(); return false;
      case 133: {
        const int a = Next();
        return a != kNone && Code(a, false);
      }
      case 137: {
        Next();
        const int a = Next();
        if (a == kNone) return false;
        if (Code(a, false)) return true;
        if (charSet_ != 0 && (a & 0x80) != 0) Mapped(Next());
        Reset();
        return false;
      }
      case 141: {
        Next();
        const int a = Next();
        return a != kNone && Code(a, false);
      }
      case '<': return Command();
      default: break;
    }
    if (b < 32 || b >= 126) return false;
    Plain(b);
    return false;
  }

  void Plain(int b) {
    if (charSet_ != 0) {
      Mapped(b);
    } else {
      Char(static_cast<uint16_t>(b));
    }
  }

  // An attribute code; true when the host stopped the read.
  bool Code(int a, bool through129) {
    if (a == 52) {
      const int c = Next();
      if (c != kNone) ClassChar(static_cast<uint16_t>(c), SO_CLASS_GENERATED);
      return false;
    }
    if (a == 254 || a == 255) {
      const int c = Next();
      if (!through129 && c == ' ') {
        while (i_ < st_.length && st_.line[i_] == ' ') ++i_;
      }
      return false;
    }
    for (const AttrBit& bit : kAttrs) {
      if ((bit.bit & kResetBits) != 0 && (a & bit.bit) != 0 && (attrs_ & bit.bit) == 0) SetAttr(bit.bit, true);
    }
    if ((a & 0x04) != 0) return Select(Next());
    if (a == 0x40) charSet_ = 1;
    if (a == 0x30) charSet_ = 2;
    if (a == 0x80) charSet_ = 3;
    return false;
  }

  bool Select(int s) {
    switch (s) {
      case kNone: return false;
      case 3:
        Char(' ');
        Char(' ');
        return false;
      case 4: Char(' '); return false;
      case ' ':
      case 'A': paragraphEnd_ = true; return false;
      case '"': SetAttr(kDoubleUnderline, (attrs_ & kDoubleUnderline) == 0); return false;
      case '#': Char('#'); return false;
      case '*': Special(SO_SPECIAL_SOFTHYPHEN); return false;
      case '-': Special(SO_SPECIAL_HARDHYPHEN); return false;
      case 'B':
      case 'P': Special(SO_SPECIAL_PAGEBREAK); return false;
      case 'D': Special(SO_SPECIAL_DATE); return false;
      case 'T': Special(SO_SPECIAL_TAB); return false;
      case '~': Special(SO_SPECIAL_HARDSPACE); return false;
      case 'C':
        if (!centred_) {
          savedAlign_ = align_;
          centred_ = true;
          Align(SO_ALIGN_CENTER);
        }
        return false;
      case 'E': return CloseSubdoc();
      case 'F': return OpenSubdoc(SO_SUBDOC_FOOTNOTE, 0);
      default: ClassChar(static_cast<uint16_t>(s), SO_CLASS_MARKUP); return false;
    }
  }

  // After '<' (at i_ - 1). A '>' within the next 40 characters ends a
  // command; an '=' before it starts the argument.
  bool Command() {
    const size_t open = i_ - 1;
    const size_t reach = std::min<size_t>(st_.length, open + 1 + kCommandReach);
    size_t close = open + 1;
    while (close < reach && st_.line[close] != '>') ++close;
    if (close >= reach) {
      Plain('<');
      return false;
    }
    size_t equals = open + 1;
    while (equals < close && st_.line[equals] != '=') ++equals;
    char name[kCommandReach] = {};
    size_t nameLength = 0;
    for (size_t k = open + 1; k < equals; ++k) {
      if (st_.line[k] > '/') name[nameLength++] = static_cast<char>(st_.line[k]);
    }
    char argument[kCommandReach] = {};
    size_t argumentLength = 0;
    for (size_t k = equals + 1; k < close; ++k) {
      if (st_.line[k] > '/') argument[argumentLength++] = static_cast<char>(st_.line[k]);
    }
    const std::string_view keyword = nameLength == 0 ? std::string_view{} : MatchKeyword({name, nameLength});
    const std::string_view arg{argument, argumentLength};
    i_ = static_cast<uint32_t>(close + 1);
    if (!keyword.empty() && Act(keyword, arg)) return true;
    const uint16_t cls = keyword.empty() ? SO_CLASS_TEXT : SO_CLASS_MARKUP;
    for (size_t k = open; k <= close; ++k) {
      if (st_.line[k] >= 32) ClassChar(st_.line[k], cls);
    }
    return false;
  }

  bool Act(std::string_view keyword, std::string_view arg) {
    const bool one = arg.find('1') != std::string_view::npos;
    const bool two = arg.find('2') != std::string_view::npos;
    if (keyword == "Bh" || keyword == "BF") {
      const size_t first = arg.find_first_of("12");
      const int16_t detail = first == std::string_view::npos ? 0 : arg[first] == '1' ? 3 : 1;
      return OpenSubdoc(keyword == "Bh" ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER, detail);
    }
    if (keyword == "BC") return one && OpenSubdoc(SO_SUBDOC_OTHERNOTE, 0);
    if (keyword == "EH" || keyword == "EF" || keyword == "EC") return (one || two) && CloseSubdoc();
    return false;
  }

  // ---- rulers ----
  // Bytes 2 and 3: two digits, the line height; from byte 4 one byte a
  // column, the first at 576 twips, up to the zero. A ruler sets what the
  // prologue starts from (the full right edge, no indents, left aligned
  // unless it justifies), so that the ruler parsed again after a stop gives
  // what the straight read has.
  void Ruler() {
    const uint8_t* r = v_.ruler;
    const auto length = static_cast<size_t>(std::find(r, r + kRulerBytes, uint8_t{0}) - r);
    const auto digit = [&](size_t k) { return k < length && Digit(r[k]) ? r[k] - '0' : 0; };
    const int n = digit(2) * 10 + digit(3);
    const int32_t lineHeight = n * 12 + (n % 10 == 2 || n % 10 == 7 ? 6 : 0);
    int32_t right = kRightEdge;
    int32_t rightReference = -1;
    int32_t left = 0;
    int32_t first = 0;
    bool justified = false;
    sf::TabStops<kMaxTabs> tabs;
    for (size_t i = 4; i < length; ++i) {
      const int32_t at = 576 + kColumn * static_cast<int32_t>(i - 4);
      const auto leader = [&] {
        switch (r[i - 1]) {
          case '_': return uint16_t{'_'};
          case ',': return uint16_t{'.'};
          case '-': return uint16_t{'-'};
          default: return uint16_t{' '};
        }
      };
      switch (r[i]) {
        case '<': rightReference = at; break;
        case '>': tabs.Add(SO_TAB_RIGHT, at, leader()); break;
        case 'B': left = at; break;
        case 'D': {
          const uint8_t after = r[i + 1];  // the zero at the latest
          const bool marks = after != 0 && std::string_view("$%()*,./:=").find(static_cast<char>(after)) != std::string_view::npos;
          tabs.Add(sf::TabEntry{SO_TAB_DECIMAL, leader(), marks ? uint16_t{after} : uint16_t{'.'}, at});
          break;
        }
        case 'J':
          right = at;
          justified = true;
          break;
        case 'L': first = at; break;
        case 'R':
          right = at;
          justified = false;
          break;
        case 'T':
        case 'W': tabs.Add(SO_TAB_LEFT, at, leader()); break;
        case 'V': tabs.Add(SO_TAB_CENTER, at, leader()); break;
        default: break;
      }
    }
    centred_ = false;  // the ruler's alignment holds from here
    Align(justified ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT);
    if (rightReference < 0) rightReference = right;
    if (right != sentRight_) {
      out_.SetMargins(st_.base, st_.base + right);
      sentRight_ = right;
    }
    const int32_t rightIndent = right - rightReference;
    if (left != sentLeft_ || rightIndent != sentRightIndent_ || first != sentFirst_) {
      out_.SetParaIndents(left, rightIndent, first);
      sentLeft_ = left;
      sentRightIndent_ = rightIndent;
      sentFirst_ = first;
    }
    out_.SetParaSpacing(SO_SPACING_LINES, 2 * lineHeight, 0, 0);
    tabs.Send(out_);
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;

  // What the read has in force and what the host has been sent (the
  // prologue's values).
  uint8_t attrs_ = 0;  // kBold ... kSuperscript
  uint8_t sentAttrs_ = 0;
  uint8_t charSet_ = 0;  // 0 none, 1 to 3
  uint16_t align_ = SO_ALIGN_LEFT;
  uint16_t sentAlign_ = SO_ALIGN_LEFT;
  uint16_t savedAlign_ = SO_ALIGN_LEFT;  // before a centred line
  bool centred_ = false;
  int32_t sentRight_ = kRightEdge;
  int32_t sentLeft_ = 0, sentRightIndent_ = 0, sentFirst_ = 0;

  // The line in hand.
  uint32_t i_ = 0;
  uint8_t lineStartAttrs_ = 0;
  bool paragraphEnd_ = false;

  // Handling a line again up to a place inside it.
  bool quiet_ = false;
  uint32_t resumeAt_ = 0;
  Save resumePlace_{};
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 261;
  static constexpr uint16_t kPrivateDataSize = 1772;
  static constexpr uint16_t kValue3 = 806;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "Mass 11", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:50:14";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = mass11::State;
  using Doc = mass11::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.state = State{};
    d.save = Save{};
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, static_cast<int32_t>(kMarginAt), HOSTSEEK_SET);
    const int first = sf::FilterStreamGetByte(s);
    const int second = sf::FilterStreamGetByte(s);
    int columns = 0;
    if (Digit(first)) {
      columns = first - '0';
      if (Digit(second)) columns = columns * 10 + (second - '0');
    }
    d.state.base = columns * kColumn;
    sf::FilterStreamSeek(s, static_cast<int32_t>(kFirstRecord), HOSTSEEK_SET);
    d.save.position = static_cast<int32_t>(kFirstRecord);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace mass11

SF_DEFINE_FILTER(mass11::Traits)
