/*
 * Turns attribute flags and control bytes into host calls, parses numbers held in cells and reads
 * dot command lines. SixAttrs writes flags its caller owns and sends the attribute in the same
 * step, so the two stay matched. ReadDotLine starts once both dots are consumed and hands the
 * bytes to a DotLineReader, which echoes them, may give one back and reports the alignment.
 */
#include "wpother/wpother.hpp"

namespace wpother {

void EmitCharAttributes(const sf::Output& out, sf::Formatting& fmt, uint8_t flags) {
  // Makes fmt drop what it remembers, so that attributes equal to the last ones sent still go out
  // below.
  fmt.Forget(sf::FormatItem::Attrs);
  for (const FlagAttr& f : kFlagAttrs) fmt.Attr(out, f.attr, (flags & f.flag) != 0);
}

uint16_t ParseWordDigits(std::span<const uint16_t> cells) {
  size_t i = 0;
  while (i < cells.size() && cells[i] == ' ') ++i;
  uint16_t value = 0;
  for (; i < cells.size() && cells[i] >= '0' && cells[i] <= '9'; ++i) {
    // The cast wraps modulo 65536 at each digit: "65537" gives 1.
    value = static_cast<uint16_t>(value * 10u + (cells[i] - '0'));
  }
  return value;
}

void SixAttrs::Set(SixAttr a, bool on) const {
  flags_[a] = on ? 1 : 0;
  out_.SetCharAttr(kSixAttrs[a], on ? SO_ON : SO_OFF);
}

void SixAttrs::Raise() const {
  // With subscript on, the first call only returns to the baseline; a second one turns superscript
  // on.
  if (On(kSixSub)) {
    Set(kSixSub, false);
  } else {
    Toggle(kSixSuper);
  }
}

void SixAttrs::Lower() const {
  if (On(kSixSuper)) {
    Set(kSixSuper, false);
  } else {
    Toggle(kSixSub);
  }
}

void SixAttrs::SendOn() const {
  for (size_t i = 0; i < flags_.size(); ++i) {
    if (flags_[i] != 0) out_.SetCharAttr(kSixAttrs[i], SO_ON);
  }
}

void GiveBack(sf::FilterStream* s) {
  const uint32_t at = sf::FilterStreamTell(s);
  if (at > 0) sf::FilterStreamSeek(s, static_cast<int32_t>(at - 1), HOSTSEEK_SET);
}

namespace {

int Upper(int b) { return b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b; }

class DotLineReader {
 public:
  DotLineReader(sf::FilterStream* s, const sf::Output& out, uint8_t* alignSet)
      : s_(s), out_(out), alignSet_(alignSet) {}

  int Next() const { return sf::FilterStreamGetByte(s_); }

  void Echo(int b) const {
    // The end of the data (-1) also fails this test, so callers may echo a byte before checking
    // it.
    if (b >= 0x20) out_.EmitClassChar(static_cast<uint16_t>(b), SO_CLASS_COMMANDTEXT);
  }

  // The letters of a keyword after its first, each echoed; false (the byte
  // that breaks it taken, not echoed) when one differs.
  bool Keyword(const char* rest) const {
    for (; *rest != 0; ++rest) {
      const int b = Next();
      // Only the input is folded, so `rest` must be upper case. The end of the data matches no
      // letter and breaks the keyword too.
      if (Upper(b) != *rest) return false;
      Echo(b);
    }
    return true;
  }

  // The page number and page kind after FOOT or HEAD, and the alignment.
  void PageKind() const {
    int b = Next();
    while (b >= '0' && b <= '9') {
      Echo(b);
      b = Next();
    }
    // A line that ends here still sends an alignment, so *alignSet is written for every completed
    // FOOT or HEAD.
    if (b < 0) {
      Align(SO_ALIGN_LEFT);
      return;
    }
    Echo(b);
    int where = 0;
    const int kind = Upper(b);
    if (kind == 'O' || kind == 'E') {
      const int c = Next();
      const int upper = Upper(c);
      if (upper == 'L' || upper == 'R' || upper == 'C' || upper == 'A' || upper == 'M') {
        Echo(c);
        where = upper;
      } else if (c >= 0) {
        GiveBack(s_);
      }
    }
    // After "12OR" this sends right; L, A, M or no letter all give left.
    Align(where == 'R' ? SO_ALIGN_RIGHT : where == 'C' ? SO_ALIGN_CENTER : SO_ALIGN_LEFT);
  }

 private:
  void Align(uint8_t align) const {
    out_.SetParaAlign(align);
    if (alignSet_ != nullptr) *alignSet_ = align;
  }

  sf::FilterStream* s_;
  const sf::Output& out_;
  uint8_t* alignSet_;
};

}  // namespace

bool ReadDotLine(sf::FilterStream* s, const sf::Output& out, bool echoEightAfterDot, uint8_t& headerFooter,
                 uint8_t* alignSet) {
  const DotLineReader r(s, out, alignSet);
  r.Echo('.');
  r.Echo('.');
  const int b = r.Next();
  r.Echo(b);
  switch (Upper(b)) {
    case '.':
      if (echoEightAfterDot) {
        for (int i = 0; i < 8; ++i) {
          const int c = r.Next();
          // A line cut short still counts as a header or footer line.
          if (c < 0) break;
          r.Echo(c);
        }
      }
      headerFooter = 1;
      return false;
    case 'F':
    case 'H':
      // A broken keyword leaves headerFooter and the alignment untouched.
      if (!r.Keyword(Upper(b) == 'F' ? "OOT" : "EAD")) return true;
      r.PageKind();
      headerFooter = 1;
      return false;
    case 'P':
      if (r.Keyword("AGE")) out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      return true;
    default:
      return true;
  }
}

}  // namespace wpother
