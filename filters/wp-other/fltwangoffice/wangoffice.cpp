// Wang IWP documents: 1024-byte blocks; each text unit is a chain of
// blocks linked through their last two bytes (listed at 256), ended by the
// bytes 31, 255 and followed by its attribute runs, stored last first.
//
// Open:  the block list; every chain walked once, each block given to the
//        first chain that reaches it (Walk with claim); the first chain's
//        runs loaded (LoadRuns) and the first made current without output.
// Read:  the prologue (the last format line parsed again, what is on
//        re-sent), then byte by byte (Reader::Next follows the links and
//        the chain ends): the run in force is counted down, control bytes
//        act, a paragraph end is the break a read stops at; a chain ends
//        where a link leaves its own blocks (Reader::Enters).
// Seek:  the chain of `chainIndex` walked and its runs loaded again, the
//        saved run made current without output, the stream back to the
//        place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stop.hpp"
#include "sf/stream.hpp"

namespace wangoffice {
namespace {

constexpr uint16_t kFileId = 1025;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kLinkAt = 1022;
constexpr int32_t kColumn = 144;
constexpr int32_t kDefaultRight = 11520;
constexpr size_t kMaxRuns = 2000;  // 20 checkpoints of 100
constexpr int kMaxStops = 200;
constexpr int kEnd = -1;

#pragma pack(push, 1)
struct Save {
  int32_t position;
  int32_t formatLinePos;  // the last format line, 0 for none
  int16_t lineSpacing;
  int16_t unused10;
  int16_t chainIndex;
  int8_t runCheckpoint;   // the current run: runCheckpoint x 100 + runIndex
  int8_t runIndex;
  int16_t runLeft;
  int16_t block;
  int16_t prevBlock;
  int16_t attrCode;
  uint8_t boldOn, underlineOn, dblUnderlineOn, superOn, subOn;
  uint8_t alignSent;  // SO_ALIGN_LEFT or SO_ALIGN_CENTER
  int32_t indent;     // twips
};
#pragma pack(pop)
static_assert(sizeof(Save) == 34 && offsetof(Save, chainIndex) == 12 && offsetof(Save, attrCode) == 22 &&
              offsetof(Save, alignSent) == 29 && offsetof(Save, indent) == 30);

struct Run {
  uint8_t count, code;
};

struct State {
  std::vector<int16_t> list;  // the chains' first blocks
  uint32_t fileBlocks = 0;
  std::vector<Run> runs;      // the current chain's, in file order
  std::vector<int16_t> stops; // the last format line's stops (columns)
  std::array<bool, kMaxStops> decimal{};
  int32_t rightEdge = kDefaultRight;
  // Each block belongs to the first chain that reaches it (`owner`, -1 for
  // none): a chain that runs into another's blocks, or round into its own,
  // ends there, so no block is read twice however the links point.
  std::vector<int16_t> owner;   // by block
  std::vector<uint32_t> owned;  // by chain: the blocks it holds
  uint32_t links = 0;           // blocks entered in the current chain
};

using Doc = sf::Doc<Save, State>;

uint32_t Tell(const Doc& d) { return sf::FilterStreamTell(d.fs()); }
void SeekTo(const Doc& d, uint32_t at) { sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(at), HOSTSEEK_SET); }

int Word(const Doc& d) {
  const int lo = sf::FilterStreamGetByte(d.fs());
  const int hi = sf::FilterStreamGetByte(d.fs());
  if (lo < 0 || hi < 0) return kEnd - 1;  // no word: the end of the data
  return static_cast<int16_t>(lo | hi << 8);
}

bool Inside(const State& st, int block) { return block > 0 && static_cast<uint32_t>(block) < st.fileBlocks; }

// Walks chain `index` to its last block (link -1); a link of 0 reads on in
// the next block. With `claim` (once, at the open) each block reached is
// given to the chain unless an earlier one holds it, and the walk ends at a
// held block; afterwards a walk keeps to the blocks the chain was given, in
// the same order. Sets `block` to the last block and `prevBlock` to the
// one before.
void Walk(Doc& d, int index, bool claim) {
  State& st = d.state;
  const int block0 = st.list[static_cast<size_t>(index)];
  const auto reaches = [&](int b) {
    return Inside(st, b) && (claim ? st.owner[static_cast<size_t>(b)] < 0 : st.owner[static_cast<size_t>(b)] == index);
  };
  const auto take = [&](int b) {
    if (!claim) return;
    st.owner[static_cast<size_t>(b)] = static_cast<int16_t>(index);
    ++st.owned[static_cast<size_t>(index)];
  };
  int block = block0, prev = 0;
  if (reaches(block)) {
    take(block);
    for (uint32_t n = 0; claim || n + 1 < st.owned[static_cast<size_t>(index)]; ++n) {
      SeekTo(d, static_cast<uint32_t>(block) * kBlock + kLinkAt);
      const int link = Word(d);
      if (link == -1 || link < kEnd) break;
      const int next = link > 0 ? link : block + 1;
      if (!reaches(next)) break;
      take(next);
      prev = block;
      block = next;
    }
  }
  d.save.block = static_cast<int16_t>(block);
  d.save.prevBlock = static_cast<int16_t>(prev);
}

// Whether chain `index` was given no block: its first is the header's, past
// the end of the file, or another chain's.
bool Shadowed(const State& st, int index) {
  const int first = st.list[static_cast<size_t>(index)];
  return !Inside(st, first) || st.owner[static_cast<size_t>(first)] != index;
}

// Where the runs of the walked chain begin: after 31, 255 at the start of
// its last block, after the 255 that begins it when the 31 ended the block
// before, else after the first 31, 255 in it; 0 for none.
uint32_t RunStart(const Doc& d) {
  const Save& v = d.save;
  if (!Inside(d.state, v.block)) return 0;
  const uint32_t base = static_cast<uint32_t>(v.block) * kBlock;
  SeekTo(d, base);
  std::array<int, kLinkAt> b{};
  for (int& x : b) x = sf::FilterStreamGetByte(d.fs());
  if (b[0] == 31 && b[1] == 255) return base + 2;
  if (b[0] == 255 && Inside(d.state, v.prevBlock)) {
    SeekTo(d, static_cast<uint32_t>(v.prevBlock) * kBlock + kLinkAt - 1);
    if (sf::FilterStreamGetByte(d.fs()) == 31) return base + 1;
  }
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] == 31 && b[i + 1] == 255) return base + static_cast<uint32_t>(i) + 2;
  }
  return 0;
}

// The walked chain's runs: pairs (count, code) up to a code of 255 or the
// end of the data, at most 2000.
void LoadRuns(Doc& d) {
  State& st = d.state;
  st.runs.clear();
  const uint32_t at = RunStart(d);
  if (at == 0) return;
  SeekTo(d, at);
  while (st.runs.size() < kMaxRuns) {
    const int count = sf::FilterStreamGetByte(d.fs());
    const int code = sf::FilterStreamGetByte(d.fs());
    if (count < 0 || code < 0 || code == 255) break;
    st.runs.push_back({static_cast<uint8_t>(count), static_cast<uint8_t>(code)});
  }
}

int CurrentRun(const Save& v) { return v.runCheckpoint * 100 + v.runIndex; }
void SetCurrentRun(Save& v, int run) {
  v.runCheckpoint = static_cast<int8_t>(run / 100);
  v.runIndex = static_cast<int8_t>(run % 100);
}

// A run made current: its code and count; `out` switches the attributes
// as the code asks (none for a quiet one, which leaves the flags).
void MakeCurrent(Doc& d, int run, const sf::Output* out) {
  Save& v = d.save;
  const Run r = d.state.runs[static_cast<size_t>(run)];
  SetCurrentRun(v, run);
  v.runLeft = r.count;
  v.attrCode = r.code;
  if (out == nullptr) return;
  const int code = r.code;
  const bool keepBold = code >= 9 && (code <= 17 || code > 26);
  const bool bold = code >= 18;
  const int rest = keepBold ? 0 : code % 18;
  const int position = rest / 3, line = rest % 3;
  struct Want {
    uint8_t& flag;
    bool on;
    uint16_t attr;
  };
  Want on[] = {{v.boldOn, keepBold ? v.boldOn != 0 : bold, SO_ATTR_BOLD},
               {v.superOn, position == 1, SO_ATTR_SUPERSCRIPT},
               {v.subOn, position == 2, SO_ATTR_SUBSCRIPT},
               {v.underlineOn, line == 1, SO_ATTR_UNDERLINE},
               {v.dblUnderlineOn, line == 2, SO_ATTR_DOUBLEUNDERLINE}};
  for (Want& w : on) {
    if (w.on && w.flag == 0) {
      out->SetCharAttr(w.attr, SO_ON);
      w.flag = 1;
    }
  }
  Want off[] = {{v.boldOn, keepBold || bold, SO_ATTR_BOLD},
                {v.underlineOn, line == 1, SO_ATTR_UNDERLINE},
                {v.dblUnderlineOn, line == 2, SO_ATTR_DOUBLEUNDERLINE},
                {v.superOn, position == 1, SO_ATTR_SUPERSCRIPT},
                {v.subOn, position == 2, SO_ATTR_SUBSCRIPT}};
  for (Want& w : off) {
    if (!w.on && w.flag != 0) {
      out->SetCharAttr(w.attr, SO_OFF);
      w.flag = 0;
    }
  }
}

// The chain of `index` entered: walked, its runs loaded, the last pair (the
// first characters') current, the stream on its first block.
void EnterChain(Doc& d, int index, const sf::Output* out) {
  Save& v = d.save;
  State& st = d.state;
  v.chainIndex = static_cast<int16_t>(index);
  const int16_t first = st.list[static_cast<size_t>(index)];
  Walk(d, index, false);
  if (Shadowed(st, index)) {
    st.runs.clear();
  } else {
    LoadRuns(d);
  }
  st.links = 0;
  if (!st.runs.empty()) MakeCurrent(d, static_cast<int>(st.runs.size()) - 1, out);
  v.block = first;
  SeekTo(d, static_cast<uint32_t>(std::max<int16_t>(first, 0)) * kBlock);
}

void SendStops(const Doc& d) {
  const State& st = d.state;
  d.out.BeginTabStops();
  for (size_t i = 0; i < st.stops.size(); ++i) {
    SoTabStop stop{};
    const bool decimal = st.decimal[i];
    stop.type = decimal ? SO_TAB_DECIMAL : SO_TAB_LEFT;
    stop.alignChar = decimal ? '.' : 0;
    stop.leaderChar = ' ';
    stop.position = st.stops[i] * kColumn + 288;
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), out_(d.out) {}

  int16_t Run() {
    Prologue();
    if (st_.list.empty()) return EndOfDocument();  // no chain: no text
    // Only the open can leave the place in a chain without blocks.
    cycled_ = Shadowed(st_, v_.chainIndex);
    for (;;) {
      const int b = TextByte();
      if (b == kChainsEnded) return EndOfDocument();
      if (b < 0) {
        out_.Break(SO_BREAK_EOF, 0);  // the data ended inside a chain
        return 0;
      }
      if (Act(b)) return 0;
    }
  }

 private:
  static constexpr int kChainsEnded = -2;

  void Prologue() {
    st_.decimal = {};
    if (v_.formatLinePos != 0 && Tell(d_) != 0) {
      const uint32_t at = Tell(d_);
      const int16_t block = v_.block;
      SeekTo(d_, static_cast<uint32_t>(v_.formatLinePos));
      FormatLine();
      SeekTo(d_, at);
      v_.block = block;
    } else if (v_.formatLinePos == 0) {
      st_.stops.clear();
      st_.rightEdge = kDefaultRight;
    }
    const std::pair<uint8_t, uint16_t> on[] = {{v_.boldOn, SO_ATTR_BOLD},
                                               {v_.underlineOn, SO_ATTR_UNDERLINE},
                                               {v_.dblUnderlineOn, SO_ATTR_DOUBLEUNDERLINE},
                                               {v_.superOn, SO_ATTR_SUPERSCRIPT},
                                               {v_.subOn, SO_ATTR_SUBSCRIPT}};
    for (const auto& [flag, attr] : on) {
      if (flag != 0) out_.SetCharAttr(attr, SO_ON);
    }
    out_.SetMargins(0, st_.rightEdge);
    out_.SetParaAlign(v_.alignSent);
    out_.SetParaIndents(v_.indent, 0, v_.indent);
    NewLine();
  }

  void NewLine() {
    tabs_ = 0;
    hasText_ = false;
    scanned_ = false;
  }

  // A byte of the chain: the link at 1022 followed (at most as many as the
  // file has blocks; a cycle ends the chain as its end mark would).
  int Next() {
    const int b = sf::FilterStreamGetByte(d_.fs());
    if (b < 0) return kEnd;
    if (Tell(d_) % kBlock == kLinkAt) {
      const int link = Word(d_);
      v_.block = static_cast<int16_t>(link < kEnd ? 0 : link);
      if (link > 0) {
        if (!Inside(st_, link) || !Enters(link)) {
          cycled_ = true;
        } else {
          SeekTo(d_, static_cast<uint32_t>(link) * kBlock);
        }
      } else {
        const int on = static_cast<int>(Tell(d_) / kBlock);
        if (Inside(st_, on) && !Enters(on)) cycled_ = true;
      }
    }
    return b;
  }

  // Whether the chain may go on into `block`: one it was given, and no more
  // blocks entered than it holds (a link back into its own blocks).
  bool Enters(int block) {
    const auto chain = static_cast<size_t>(v_.chainIndex);
    return st_.owner[static_cast<size_t>(block)] == v_.chainIndex && ++st_.links < st_.owned[chain];
  }

  // The next text byte with the run in force counted down; 31 with 255
  // ends the chain and the next one begins (a page break), or gives
  // kChainsEnded after the last.
  int TextByte() {
    for (;;) {
      if (cycled_) {
        cycled_ = false;
        if (NextChain()) continue;
        return kChainsEnded;
      }
      while (v_.runLeft <= 0 && CurrentRun(v_) > 0 && !st_.runs.empty()) MakeCurrent(d_, CurrentRun(v_) - 1, &out_);
      const int b = Next();
      if (b < 0) return b;
      if (v_.runLeft > -1) --v_.runLeft;
      if (b != 31) return b;
      const uint32_t at = Tell(d_);
      const int16_t block = v_.block;
      const int second = Next();
      if (second == 255) {
        endMark_ = at - 1;
        if (NextChain()) continue;
        return kChainsEnded;
      }
      SeekTo(d_, at);
      v_.block = block;
      return 31;
    }
  }

  // A chain without blocks is an empty page.
  bool NextChain() {
    for (int next = v_.chainIndex + 1; next < static_cast<int>(st_.list.size()); ++next) {
      EnterChain(d_, next, &out_);
      out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      if (!Shadowed(st_, next)) return true;
    }
    return false;
  }

  // The end: the mark is put back, so that a further read meets it again.
  int16_t EndOfDocument() {
    if (endMark_ != 0) SeekTo(d_, endMark_);
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  // A format line (up to 200 bytes before 131, which stays for the text):
  // the line spacing from its first byte, a stop after each 130, the right
  // edge from the columns counted.
  void FormatLine() {
    st_.stops.clear();
    int column = 0;
    int spacing = 240;
    for (int n = 0; n < 200; ++n) {
      const uint32_t at = Tell(d_);
      const int16_t block = v_.block;
      const int b = Next();
      if (b < 0) break;
      if (b == 131) {
        SeekTo(d_, at);
        v_.block = block;
        break;
      }
      if (n == 0) {
        spacing = b == 'W' ? 180 : b > 'W' ? 240 : b == '2' ? 480 : b == '3' ? 720 : b == 'H' ? 120 : b == 'Q' ? 60 : b == '0' ? 0 : 240;
        continue;
      }
      if (b == ' ') ++column;
      if (b == 130) {
        if (st_.stops.size() < kMaxStops) st_.stops.push_back(static_cast<int16_t>(column + 1));
        ++column;
      }
    }
    v_.lineSpacing = static_cast<int16_t>(spacing);
    st_.rightEdge = column * kColumn + 288;
    SendStops(d_);
    out_.SetMargins(0, st_.rightEdge);
    out_.SetParaSpacing(SO_SPACING_EXACT, v_.lineSpacing, 0, 0);
  }

  // Ahead of the first decimal tab of a line: every stop a decimal tab of
  // the paragraph reaches is marked; the list goes again when one is new.
  void ScanDecimals() {
    scanned_ = true;
    const uint32_t at = Tell(d_);
    const int16_t block = v_.block;
    const uint32_t links = st_.links;
    bool marked = false;
    const auto mark = [&](int stop) {
      if (stop >= 0 && static_cast<size_t>(stop) < st_.stops.size() && !st_.decimal[static_cast<size_t>(stop)]) {
        st_.decimal[static_cast<size_t>(stop)] = true;
        marked = true;
      }
    };
    mark(tabs_);
    int tab = tabs_ + 1;
    for (int b = Next(); b >= 0 && b != 31 && b != 131 && !cycled_; b = Next()) {
      if (b == 133) mark(tab);
      if (b == 130 || b == 132 || b == 133) ++tab;
    }
    cycled_ = false;
    SeekTo(d_, at);
    v_.block = block;
    st_.links = links;
    if (marked) SendStops(d_);
  }

  // True when the host stopped the read.
  bool Act(int b) {
    switch (b) {
      case 31:
      case 131: return ParagraphEnd();
      case 32:
      case 136:
      case 137:
      case 138: Emit(' '); return false;
      case 129:
        if (v_.alignSent != SO_ALIGN_CENTER) out_.SetParaAlign(SO_ALIGN_CENTER);
        v_.alignSent = SO_ALIGN_CENTER;
        return false;
      case 130:
        out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        ++tabs_;
        return false;
      case 132: {
        const size_t stop = static_cast<size_t>(tabs_++);
        const bool left = stop < st_.stops.size();
        const int32_t position = (left ? st_.stops[stop] : 0) * kColumn + 288;
        v_.indent = position;
        if (!left || hasText_) {
          out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
          out_.SetParaIndents(position, 0, 0);
        } else {
          out_.SetParaIndents(position, 0, position);
        }
        return false;
      }
      case 133:
        if (!scanned_) ScanDecimals();
        out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        ++tabs_;
        return false;
      case 134:
        v_.formatLinePos = static_cast<int32_t>(Tell(d_));
        v_.indent = 0;
        FormatLine();
        st_.decimal = {};
        return false;
      case 171:
        out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        hasText_ = true;
        return false;
      default:
        if (b > 31) Emit(static_cast<uint16_t>(b));
        return false;
    }
  }

  void Emit(uint16_t c) {
    out_.EmitChar(c);
    hasText_ = true;
  }

  // Raised and lowered end with the paragraph; the break; the alignment
  // and the indent put back (also in the place a stop leaves), and the
  // stops without their decimal marks.
  bool ParagraphEnd() {
    if (v_.superOn != 0) out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_OFF);
    if (v_.subOn != 0) out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_OFF);
    v_.superOn = v_.subOn = 0;
    NewLine();
    if (sf::Stop(d_, SO_BREAK_PARAGRAPH, [](Save& s) {
          s.alignSent = SO_ALIGN_LEFT;
          s.indent = 0;
        })) {
      return true;
    }
    if (v_.alignSent != SO_ALIGN_LEFT) out_.SetParaAlign(SO_ALIGN_LEFT);
    v_.alignSent = SO_ALIGN_LEFT;
    if (v_.indent != 0) {
      v_.indent = 0;
      out_.SetParaIndents(0, 0, 0);
    }
    // Decimal stops are the paragraph's: the next one has the plain list
    // again, as a read after a stop has it from the format line.
    if (std::find(st_.decimal.begin(), st_.decimal.end(), true) != st_.decimal.end()) {
      st_.decimal = {};
      SendStops(d_);
    }
    return false;
  }

  Doc& d_;
  Save& v_;
  State& st_;
  const sf::Output& out_;
  int tabs_ = 0;          // tabs of the line so far
  bool hasText_ = false;  // text already stands on the line
  bool scanned_ = false;  // the line's decimal tabs are marked
  bool cycled_ = false;   // a link left the file or went round
  uint32_t endMark_ = 0;  // where the last chain's end mark is
};

// The block list at 256: the count, a word, the first and second chain
// (each when not 0), a word, then block numbers until a negative one; at
// most 255 in all, and no more than the count.
void ReadList(Doc& d) {
  State& st = d.state;
  SeekTo(d, 256);
  const int count = Word(d);
  Word(d);
  for (int i = 0; i < 2; ++i) {
    const int b = Word(d);
    if (b > 0) st.list.push_back(static_cast<int16_t>(b));
  }
  Word(d);
  while (st.list.size() < 255) {
    const int b = Word(d);
    if (b < 0) break;
    st.list.push_back(static_cast<int16_t>(b));
  }
  st.list.resize(std::min(st.list.size(), static_cast<size_t>(std::max(count, 0))));
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 34;
  static constexpr uint16_t kPrivateDataSize = 1267;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "WangIWP", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:47:53";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = wangoffice::State;
  using Doc = wangoffice::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    if (info != nullptr) {
      // The class and the character set; the type name stays as given.
      info->fileClass = FILECLASS_WORDPROCESSOR;
      info->charSet = CHARSET_PC;
    }
    d.state = State{};
    d.save = Save{};
    Save& v = d.save;
    v.lineSpacing = 240;
    v.alignSent = SO_ALIGN_LEFT;
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_END);
    d.state.fileBlocks = (Tell(d) + kBlock - 1) / kBlock;
    ReadList(d);
    d.state.owner.assign(d.state.fileBlocks, -1);
    d.state.owned.assign(d.state.list.size(), 0);
    for (size_t i = 0; i < d.state.list.size(); ++i) Walk(d, static_cast<int>(i), true);
    if (!d.state.list.empty()) {
      EnterChain(d, 0, nullptr);
      // The first run's attributes, as its entering would switch them.
      if (!d.state.runs.empty()) ApplyQuietly(d);
    } else {
      SeekTo(d, 0);
    }
    v.position = static_cast<int32_t>(Tell(d));
    return 0;
  }

  // The flags of the current run's code, with nothing sent.
  static void ApplyQuietly(Doc& d) {
    Save& v = d.save;
    const int code = v.attrCode;
    if (code >= 9 && (code <= 17 || code > 26)) return;
    const int rest = code % 18;
    v.boldOn = code >= 18 ? 1 : 0;
    v.superOn = rest / 3 == 1 ? 1 : 0;
    v.subOn = rest / 3 == 2 ? 1 : 0;
    v.underlineOn = rest % 3 == 1 ? 1 : 0;
    v.dblUnderlineOn = rest % 3 == 2 ? 1 : 0;
  }

  static int16_t Seek(Doc& d) {
    Save& v = d.save;
    State& st = d.state;
    if (v.chainIndex < 0 || static_cast<size_t>(v.chainIndex) >= st.list.size()) {
      if (st.list.empty()) return sf::FilterStreamSeek(d.fs(), v.position, HOSTSEEK_SET);
      return -1;
    }
    const Save kept = v;
    Walk(d, v.chainIndex, false);
    LoadRuns(d);
    const int run = CurrentRun(kept);
    v = kept;
    if (!st.runs.empty()) {
      if (run < 0 || static_cast<size_t>(run) >= st.runs.size()) return -1;
      v.attrCode = st.runs[static_cast<size_t>(run)].code;
    }
    st.links = 0;
    v.block = static_cast<int16_t>(static_cast<uint32_t>(v.position) / kBlock);
    return sf::FilterStreamSeek(d.fs(), v.position, HOSTSEEK_SET);
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace wangoffice

SF_DEFINE_FILTER(wangoffice::Traits)
