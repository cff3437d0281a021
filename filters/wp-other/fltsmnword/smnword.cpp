// Samna documents: 512-byte blocks in the order index blocks give (index
// block k at k x 254 x 512: three words, the second 1 when another index
// block follows, then 253 block numbers), holding records that begin with
// 0xF5 and a type: lines (characters with attribute bytes, or characters
// and attribute runs, and a ruler number), rulers (a map of ruler numbers
// to slots and up to 60 definitions of margins and tab stops), the start
// of the text, the end.
//
// Read:  the attributes and indents of the SaveData re-announced; the
//        place taken up (Blocks::Enter); then record by record (Record)
//        until a line's paragraph end is answered with a stop (Line, which
//        notes the line's start and how many of its characters are done)
//        or the document ends.
// Tell:  the SaveData as the read left it: the place is the start of the
//        line a stop came in and the count of its characters already
//        delivered, since a line cannot be taken up in its middle (its
//        mode, counts and runs lie before that point).
// Seek:  the rulers are not in the SaveData: the document is read again
//        silently from its start up to the place (sf::SilentReplay); then
//        the index block whose list names the place's block is looked up
//        (Blocks::Locate).
//
// Line states (Line):
//
//   record start --ruler--> tabs, margins --mode--> characters --+--> rest skipped --> line end
//                                                  ^             |
//                                                  +-- 17: break-+ (a stop returns)
//
// A read that takes up a line after a stop goes through its first
// characters again without output (Char with `quiet`), so that the blank
// counts, the count-down of 208 and the attributes are as they were.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"
#include "sf/tabs.hpp"

namespace smnword {
namespace {

constexpr uint16_t kFileId = 1011;
constexpr int32_t kBlock = 512;
constexpr int kEntries = 253;
constexpr int32_t kIndexSpan = 254 * kBlock;
constexpr int kRulers = 60;
constexpr int kRulerTabs = 30;
constexpr int kKeptChars = 200;
constexpr int32_t kColumn = 144;
constexpr int kEnd = -1;

// Line flags.
constexpr uint8_t kFirstLine = 0x01;     // the line begins a paragraph
constexpr uint8_t kParagraphEnd = 0x02;  // the line held a paragraph end

// Attribute byte.
constexpr uint8_t kHidden = 0x01;
constexpr uint8_t kAttrMask = 0x40 | 0x20 | 0x10 | 0x08 | 0x04;

#pragma pack(push, 1)
struct Save {
  int32_t position;     // the place: a record's start (or where records were looked for)
  int32_t lineCount;    // lines delivered before the line at the place
  int16_t indexPos;     // the entry of the index block naming the place's block
  int16_t blockOffset;  // the place's offset in its block (512: at its end)
  uint8_t lineFlags;    // kFirstLine, kParagraphEnd
  uint8_t firstBlanks;  // leading blanks of the paragraph's first line
  uint8_t rightMargin;  // columns of the ruler in force
  uint8_t leftMargin;
  uint8_t charAttrs;    // attribute bits on
  uint8_t firstIndent;  // columns last sent
  uint8_t leftIndent;
  uint8_t textStarted;  // the start-of-text record was met
  uint16_t lineDone;    // characters of the line at the place already delivered
};
#pragma pack(pop)
static_assert(sizeof(Save) == 22 && offsetof(Save, lineFlags) == 12 && offsetof(Save, rightMargin) == 14 &&
              offsetof(Save, leftIndent) == 18 && offsetof(Save, textStarted) == 19);

constexpr uint16_t kAttrOrder[] = {SO_ATTR_BOLD, SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT, SO_ATTR_UNDERLINE,
                                   SO_ATTR_DOUBLEUNDERLINE};
constexpr uint16_t kResendAttrs[] = {SO_ATTR_BOLD, SO_ATTR_UNDERLINE, SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_SUPERSCRIPT,
                                     SO_ATTR_SUBSCRIPT};
constexpr sf::FormatItem kResend[] = {sf::FormatItem::Attrs, sf::FormatItem::Indents};
constexpr sf::FormatOrder kOrder{kAttrOrder, kResendAttrs, kResend};

// The sf::AttrBit set of an attribute byte.
constexpr uint32_t AttrBits(uint8_t attrs) {
  constexpr struct {
    uint8_t bit;
    uint16_t attr;
  } kBits[] = {{0x40, SO_ATTR_BOLD},     {0x20, SO_ATTR_UNDERLINE}, {0x10, SO_ATTR_DOUBLEUNDERLINE},
               {0x08, SO_ATTR_SUPERSCRIPT}, {0x04, SO_ATTR_SUBSCRIPT}};
  uint32_t bits = 0;
  for (const auto& b : kBits) {
    if ((attrs & b.bit) != 0) bits |= sf::AttrBit(b.attr);
  }
  return bits;
}

struct Ruler {
  bool defined = false;
  uint8_t left = 0;
  uint8_t right = 75;
  sf::TabStops<kRulerTabs> tabs;
};

struct Index {
  int32_t ordinal = -1;  // the index block loaded (-1 none)
  std::array<int16_t, 3> header{};
  std::array<int16_t, kEntries> entries{};
};


// A place in the block stream.
struct Place {
  int32_t position;
  int16_t indexPos;
  int16_t blockOffset;
  int32_t index;
};

// What one line has met so far.
struct LineState {
  Place start;
  uint8_t startFlags = 0;
  uint8_t startFirstBlanks = 0;
  uint32_t leftBlanks = 0;
  bool leading = true;     // no other character yet, no tab
  bool endsBlank = false;  // the last character sent a blank
  bool joined = false;     // a 196: the next line follows directly
  bool last208 = false;
};

// A line being read: its characters from the record (mode 0) or from
// those kept with their runs.
struct LineCursor {
  LineState ls;
  int mode = 0;
  int32_t remaining = 0;  // characters still to take
  uint32_t done = 0;      // characters taken
  size_t next = 0;        // the next kept one
  std::array<uint8_t, kKeptChars> chars{};
  std::array<uint8_t, kKeptChars> attrs{};
};

// Where a read that stopped inside a line was, so that the next read goes
// on there without going through the line again while the SaveData is
// still the stop's.
struct Pending {
  bool valid = false;
  Save at;            // the SaveData the stop left
  Save live;          // the reader's own at the stop
  int32_t index = 0;  // the index block loaded
  uint32_t stream = 0;
  uint32_t left = 0;  // bytes of the record after the 17
};

struct State {
  sf::Formatting fmt{kOrder};
  Index index;
  int32_t placeIndex = 0;  // the index block of the SaveData's place
  uint32_t fileSize = 0;
  std::array<uint8_t, kRulers> map{};
  std::array<Ruler, kRulers> rulers{};
  LineCursor line;
  Pending pending;
};

using Doc = sf::Doc<Save, State>;

// The byte stream of the listed blocks, its cursor in the SaveData
// (indexPos, blockOffset) and the loaded index block.
class Blocks {
 public:
  explicit Blocks(Doc& d) : v_(d.save), st_(d.state), s_(d.fs()) {}

  // Index block `ordinal` (missing bytes read as 0). An entry naming a
  // block an earlier entry of the list named is passed over, so that a
  // short file cannot list its blocks over and over.
  void Load(int32_t ordinal) {
    Index& x = st_.index;
    if (x.ordinal == ordinal) return;
    x.ordinal = ordinal;
    sf::FilterStreamSeek(s_, ordinal * kIndexSpan, HOSTSEEK_SET);
    const auto word = [this]() {
      const int lo = sf::FilterStreamGetByte(s_);
      const int hi = sf::FilterStreamGetByte(s_);
      return static_cast<int16_t>((lo < 0 ? 0 : lo) | (hi < 0 ? 0 : hi) << 8);
    };
    for (int16_t& w : x.header) w = word();
    std::bitset<32768> seen;
    for (int16_t& e : x.entries) {
      e = word();
      if (e <= 0) continue;
      if (seen[static_cast<size_t>(e)]) e = 0;
      seen.set(static_cast<size_t>(e));
    }
  }

  // Whether index block `ordinal` follows the loaded one in the chain.
  bool Follows(int32_t ordinal) const {
    return st_.index.header[1] == 1 && static_cast<int64_t>(ordinal) * kIndexSpan < st_.fileSize;
  }

  // The next listed block after indexPos, entered; false when none is.
  bool Advance() {
    for (;;) {
      if (++v_.indexPos >= kEntries) {
        const int32_t next = st_.index.ordinal + 1;
        if (!Follows(next)) {
          v_.indexPos = kEntries - 1;
          return false;
        }
        Load(next);
        v_.indexPos = 0;
      }
      const int16_t block = st_.index.entries[static_cast<size_t>(v_.indexPos)];
      if (block <= 0) continue;
      sf::FilterStreamSeek(s_, block * kBlock, HOSTSEEK_SET);
      v_.blockOffset = 0;
      return true;
    }
  }

  int Get() {
    if (v_.blockOffset >= kBlock && !Advance()) return kEnd;
    const int c = sf::FilterStreamGetByte(s_);
    if (c >= 0) ++v_.blockOffset;
    return c;
  }

  Place Here() const {
    const int16_t block = st_.index.entries[static_cast<size_t>(std::clamp<int>(v_.indexPos, 0, kEntries - 1))];
    return {block * kBlock + v_.blockOffset, v_.indexPos, v_.blockOffset, st_.index.ordinal};
  }

  // The open's place: index block 0, its first listed block.
  void Start() {
    st_.index.ordinal = -1;
    Load(0);
    v_.indexPos = -1;
    v_.blockOffset = kBlock;
    if (!Advance()) v_.blockOffset = kBlock;
    const Place p = Here();
    v_.position = p.position;
    st_.placeIndex = p.index;
  }

  // The stream at the SaveData's place (its index block noted in placeIndex).
  void Enter() {
    Load(st_.placeIndex);
    sf::FilterStreamSeek(s_, v_.position, HOSTSEEK_SET);
  }

  // Finds the index block whose list names the block of the SaveData's
  // place (the entry at indexPos first, else any entry), walking the chain
  // from block 0 as far as the file reaches. 0, or -1 when none names it.
  int16_t Locate() {
    const int32_t offset = v_.blockOffset;
    if (offset < 0 || offset > kBlock || v_.position < offset || (v_.position - offset) % kBlock != 0) return -1;
    const int32_t block = (v_.position - offset) / kBlock;
    if (block <= 0 || block > 0x7FFF) return -1;
    int32_t found = -1;
    int16_t entry = -1;
    for (int32_t k = 0;; ++k) {
      Load(k);
      const auto& list = st_.index.entries;
      if (v_.indexPos >= 0 && v_.indexPos < kEntries && list[static_cast<size_t>(v_.indexPos)] == block) {
        found = k;
        entry = v_.indexPos;
        break;
      }
      if (found < 0) {
        const auto at = std::find(list.begin(), list.end(), static_cast<int16_t>(block));
        if (at != list.end()) {
          found = k;
          entry = static_cast<int16_t>(at - list.begin());
        }
      }
      if (!Follows(k + 1)) break;
    }
    if (found < 0) return -1;
    Load(found);
    v_.indexPos = entry;
    st_.placeIndex = found;
    sf::FilterStreamSeek(s_, v_.position, HOSTSEEK_SET);
    return 0;
  }

 private:
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
};

// The body of a record: `left` bytes, reads past them give -1.
class Body {
 public:
  Body(Blocks& b, uint32_t length) : b_(b), left_(length) {}
  int Next() {
    if (left_ == 0) return kEnd;
    --left_;
    const int c = b_.Get();
    if (c < 0) {
      truncated_ = true;
      left_ = 0;
    }
    return c;
  }
  int Word() {
    const int lo = Next();
    const int hi = Next();
    return (lo < 0 ? 0 : lo) | (hi < 0 ? 0 : hi) << 8;
  }
  void Skip(uint32_t n) {
    while (n-- > 0 && Next() >= 0) {
    }
  }
  void SkipRest() { Skip(left_); }
  uint32_t Left() const { return left_; }
  bool Truncated() const { return truncated_; }

 private:
  Blocks& b_;
  uint32_t left_;
  bool truncated_ = false;
};

enum class Outcome { Goes, Stopped, Failed };

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), out_(d.out), blocks_(d) {}

  int16_t Run() {
    sf::FormatValues inForce;
    inForce.attrs = AttrBits(v_.charAttrs);
    inForce.leftIndent = v_.leftIndent * kColumn;
    inForce.firstIndent = v_.firstIndent * kColumn;
    st_.fmt.BeginRead(out_, inForce);
    uint16_t resume = 0;
    if (st_.pending.valid && std::memcmp(&v_, &st_.pending.at, sizeof v_) == 0) {
      const int16_t r = GoOn();
      if (r != 1) return r;
    } else {
      blocks_.Enter();
      resume = v_.lineDone;
      v_.lineDone = 0;
    }
    st_.pending.valid = false;
    for (;;) {
      const Place at = blocks_.Here();
      const int b = blocks_.Get();
      if (b == kEnd) return End(at);
      if (b != 0xF5) continue;
      const int type = blocks_.Get();
      if (type == kEnd || type == 255) return End(at);
      const bool line = type == 1 && v_.textStarted != 0;
      const int lo = blocks_.Get();
      const int hi = lo < 0 ? kEnd : blocks_.Get();
      if (hi < 0) return line ? int16_t{-1} : End(at);
      const auto length = static_cast<uint32_t>(lo | hi << 8);
      Body body(blocks_, length);
      if (line) {
        const Outcome o = Line(body, length, at, resume);
        if (o == Outcome::Stopped) return 0;
        if (o == Outcome::Failed) return -1;
      } else if (type == 3) {
        Rulers(body);
      } else {
        if (type == 254) v_.textStarted = 1;
        body.SkipRest();
      }
      resume = 0;
      if (body.Truncated()) return End(blocks_.Here());
    }
  }

 private:
  // The rest of the line a stop came in, where the stop left it: 1 when
  // the read goes on with the next record.
  int16_t GoOn() {
    const Pending p = st_.pending;
    st_.pending.valid = false;
    v_ = p.live;
    blocks_.Load(p.index);
    sf::FilterStreamSeek(d_.fs(), static_cast<int32_t>(p.stream), HOSTSEEK_SET);
    Body body(blocks_, p.left);
    const Outcome o = Characters(body, 0);
    if (o == Outcome::Stopped) return 0;
    if (o == Outcome::Failed) return -1;
    return 1;
  }

  int16_t End(const Place& at) {
    v_.position = at.position;
    v_.indexPos = at.indexPos;
    v_.blockOffset = at.blockOffset;
    v_.lineDone = 0;
    st_.placeIndex = at.index;
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  // A ruler record: the map, 96 bytes, then one definition per slot while
  // they fit in the record.
  void Rulers(Body& body) {
    for (uint8_t& slot : st_.map) slot = static_cast<uint8_t>(std::max(body.Next(), 0));
    body.Skip(96);
    for (Ruler& r : st_.rulers) r = Ruler{};
    for (Ruler& r : st_.rulers) {
      if (body.Left() < 2) break;
      const int words = body.Word();
      const uint32_t size = 2u * static_cast<uint32_t>(words);  // after the count
      if (words == 0) continue;
      if (size > body.Left()) break;
      const uint32_t after = body.Left() - size;
      r.defined = true;
      bool left = false, right = false;
      if (words > 6) {
        body.Skip(12);
        for (int i = 0; i < words - 6; ++i) {
          const int kind = body.Next();
          const int column = body.Next();
          if (column < 0) break;
          if (kind == 'L') {
            if (!left) r.left = static_cast<uint8_t>(column);
            left = true;
          } else if (kind == 'R') {
            if (!right) r.right = static_cast<uint8_t>(column);
            right = true;
          } else if (!r.tabs.full()) {
            r.tabs.Add(kind == 'N' ? uint16_t{SO_TAB_DECIMAL} : uint16_t{SO_TAB_LEFT}, column * kColumn, 0);
          }
        }
      }
      if (body.Left() > after) body.Skip(body.Left() - after);
      if (body.Truncated()) break;
    }
    body.SkipRest();
  }

  // The ruler of a line's ruler number: its tab stops, and its margins
  // when they are not the ones in force.
  void ApplyRuler(int number) {
    if (number < 1 || number > kRulers) return;
    const int slot = st_.map[static_cast<size_t>(number - 1)];
    if (slot < 1 || slot > kRulers) return;
    const Ruler& r = st_.rulers[static_cast<size_t>(slot - 1)];
    if (!r.defined) return;
    st_.fmt.Tabs(out_, r.tabs);
    if (r.left == v_.leftMargin && r.right == v_.rightMargin) return;
    v_.leftMargin = r.left;
    v_.rightMargin = r.right;
    st_.fmt.Margins(out_, r.left * kColumn, r.right * kColumn);
    SendIndents(r.left, r.left);
  }

  void SendIndents(uint8_t left, uint8_t first) {
    v_.leftIndent = left;
    v_.firstIndent = first;
    st_.fmt.Indents(out_, left * kColumn, 0, first * kColumn);
  }

  // A line record of `q` bytes after its length; `resume` of its
  // characters were delivered before.
  Outcome Line(Body& body, uint32_t q, const Place& start, uint16_t resume) {
    LineCursor& lc = st_.line;
    lc.ls = LineState{start, v_.lineFlags, v_.firstBlanks};
    ApplyRuler(body.Next());
    body.Skip(7);
    lc.mode = body.Next();
    lc.done = 0;
    lc.next = 0;
    if (lc.mode == 0) {
      lc.remaining = std::max<int32_t>(static_cast<int32_t>(q / 2) - 8, 0);
    } else {
      const int count = body.Word();
      int kept = 0;
      for (int i = 0; i < count; ++i) {
        const int c = body.Next();
        if (c < 0) break;
        if (kept < kKeptChars) lc.chars[static_cast<size_t>(kept++)] = static_cast<uint8_t>(c);
      }
      std::fill(lc.attrs.begin(), lc.attrs.end(), uint8_t{0});
      for (int covered = 0; covered < kept;) {
        const int a = body.Next();
        const int n = body.Next();
        if (n < 0) break;
        const int upTo = std::min(kept, covered + n);
        std::fill(lc.attrs.begin() + covered, lc.attrs.begin() + upTo, static_cast<uint8_t>(a));
        covered = upTo;
      }
      lc.remaining = kept;
    }
    return Characters(body, resume);
  }

  // The line's characters from where its cursor is, then its end.
  Outcome Characters(Body& body, uint16_t resume) {
    LineCursor& lc = st_.line;
    while (lc.remaining > 0) {
      --lc.remaining;
      int c = 0, a = 0;
      if (lc.mode == 0) {
        c = body.Next();
        a = body.Next();
        if (a < 0) break;
      } else {
        c = lc.chars[lc.next];
        a = lc.attrs[lc.next];
        ++lc.next;
      }
      const bool quiet = lc.done < resume;
      ++lc.done;
      if (Char(lc.ls, c, a, quiet, lc.remaining, lc.done)) {
        st_.pending.left = body.Left();
        return Outcome::Stopped;
      }
    }
    body.SkipRest();
    if (body.Truncated()) return Outcome::Failed;
    EndLine(lc.ls);
    return Outcome::Goes;
  }

  void EndLine(LineState& ls) {
    if ((v_.lineFlags & kParagraphEnd) != 0) {
      v_.lineFlags = kFirstLine;
      v_.firstBlanks = 0;
    } else {
      v_.lineFlags = 0;
      if (!ls.endsBlank && !ls.joined) Emit(' ');
    }
    if (v_.lineCount < INT32_MAX) ++v_.lineCount;
  }

  void Emit(uint16_t c) {
    out_.EmitChar(c);
  }

  void Blank(LineState& ls, bool quiet) {
    if (!quiet) Emit(' ');
    ls.endsBlank = true;
  }

  void Special(LineState& ls, bool quiet, uint16_t code) {
    if (!quiet) out_.EmitSpecial(code, SO_CLASS_TEXT);
    ls.endsBlank = false;
  }

  // One character with its attribute byte; true when the host stopped at
  // the paragraph end. `quiet`: the character was delivered before a stop
  // (only the line's state is brought up to date).
  bool Char(LineState& ls, int c, int a, bool quiet, int32_t& remaining, uint32_t done) {
    // `done`: the characters of the line taken, this one included.
    const auto attr = static_cast<uint8_t>(a);
    // What the host was sent is charAttrs whenever the read is not quiet
    // (the quiet characters end where the stop that sent them was).
    if ((attr & kHidden) == 0 && (attr & kAttrMask) != v_.charAttrs) {
      v_.charAttrs = static_cast<uint8_t>(attr & kAttrMask);
      if (!quiet) st_.fmt.Attrs(out_, AttrBits(v_.charAttrs));
    }
    const bool after208 = ls.last208;
    ls.last208 = c == 208;
    if (c == 175 || c == 250) {
      if (ls.leading) {
        ++ls.leftBlanks;
        if ((ls.startFlags & kFirstLine) != 0 && v_.firstBlanks < 255) ++v_.firstBlanks;
      }
      return false;
    }
    ls.leading = false;
    switch (c) {
      case 0: case 1: case 32: case 94: case 209: Blank(ls, quiet); break;
      case 17: return ParagraphEnd(ls, quiet, done);
      case 26: Special(ls, quiet, SO_SPECIAL_TAB); break;
      case 35: Special(ls, quiet, SO_SPECIAL_PAGENUMBER); break;
      case 249: Special(ls, quiet, SO_SPECIAL_HARDSPACE); break;
      case 196:
        // A hyphen at a line's end that joins the next line without a blank.
        Special(ls, quiet, SO_SPECIAL_SOFTHYPHEN);
        ls.joined = true;
        break;
      case 208:
        Blank(ls, quiet);
        remaining = std::max<int32_t>(remaining - (after208 ? 4 : 8), 0);
        break;
      case 27: case 159: case kEnd: break;
      default:
        if ((attr & kHidden) != 0) break;
        if (!quiet) Emit(static_cast<uint16_t>(c));
        ls.endsBlank = false;
        break;
    }
    return false;
  }

  // Character 17: the indents the leading blanks give, the break, the flag.
  bool ParagraphEnd(LineState& ls, bool quiet, uint32_t done) {
    const auto column = [this](uint32_t blanks) {
      return static_cast<uint8_t>(std::min<uint32_t>(v_.leftMargin + blanks, 255));
    };
    const uint8_t left = column(ls.leftBlanks);
    const uint8_t first = column(v_.firstBlanks);
    if (left != v_.leftIndent || first != v_.firstIndent) {
      v_.leftIndent = left;
      v_.firstIndent = first;
      if (!quiet) st_.fmt.Indents(out_, left * kColumn, 0, first * kColumn);
    }
    v_.lineFlags |= kParagraphEnd;
    ls.endsBlank = false;
    if (quiet) return false;
    Save at = v_;
    at.position = ls.start.position;
    at.indexPos = ls.start.indexPos;
    at.blockOffset = ls.start.blockOffset;
    at.lineFlags = ls.startFlags;
    at.firstBlanks = ls.startFirstBlanks;
    at.lineDone = static_cast<uint16_t>(std::min<uint32_t>(done, 0xFFFF));
    const Save live = v_;
    if (!sf::Stop(d_, SO_BREAK_PARAGRAPH, at)) return false;
    st_.placeIndex = ls.start.index;
    st_.pending = Pending{true, at, live, st_.index.ordinal, sf::FilterStreamTell(d_.fs()), 0};
    return true;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  Blocks blocks_;
};

// The open's state: index block 0 and its first block, no rulers, no text.
void StartOver(Doc& d) {
  d.save = Save{};
  d.save.rightMargin = 75;
  d.save.lineFlags = kFirstLine;
  d.state.map = {};
  d.state.rulers = {};
  Blocks(d).Start();
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 22;
  static constexpr uint16_t kPrivateDataSize = 4386;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "Samna", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:16:24";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = smnword::State;
  using Doc = smnword::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    d.state = State{};
    sf::FilterStream* s = d.fs();
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) d.state.fileSize = sf::FilterStreamTell(s);
    StartOver(d);
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  static int16_t Tell(Doc&) { return 0; }

  static int16_t Seek(Doc& d) {
    const Save place = d.save;
    StartOver(d);
    if (std::memcmp(&d.save, &place, sizeof place) == 0) return 0;
    d.save = place;
    sf::SilentReplay<Traits>(d, [](Doc& doc) {
      StartOver(doc);
      return true;
    });
    d.save = place;
    return Blocks(d).Locate();
  }
};

}  // namespace
}  // namespace smnword

SF_DEFINE_FILTER(smnword::Traits)
