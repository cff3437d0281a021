// Control words, destinations and the skipping of groups.
#include <cstring>

#include "richtext.hpp"

namespace rtf {
namespace {

constexpr int kMaxWordStored = 10;  // letters kept; words compare by their first 9
constexpr int kMaxWordCompared = 9;
constexpr int kMaxNumberKept = 7;  // sign and digits

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
char Lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional sign and decimal digits, wrapping at 16 bits.
int32_t NumberValue(const char* text, int count) {
  int i = 0;
  bool negative = false;
  if (i < count && text[i] == '-') {
    negative = true;
    ++i;
  }
  uint16_t value = 0;
  for (; i < count && IsDigit(text[i]); ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

uint32_t AddDigit(uint32_t value, int digit) {
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  const auto d = static_cast<uint32_t>(digit);
  if (value > (kMax - d) / 10u) return kMax;
  return value * 10u + d;
}

uint8_t ReadHexByte(sf::FilterStream* s) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i) {
    const int c = sf::FilterStreamGetByte(s);
    const int h = HexValue(c);
    if (h < 0) {
      StepBack(s, c);
      break;
    }
    value = value * 16u + static_cast<unsigned>(h);
  }
  return static_cast<uint8_t>(value);
}

// Letters only, lower-cased; the byte after them is stepped back over.
void ReadLetters(sf::FilterStream* s, char* word) {
  int count = 0;
  int c = sf::FilterStreamGetByte(s);
  while (IsLetter(c)) {
    if (count < kMaxWordStored) word[count++] = Lower(c);
    c = sf::FilterStreamGetByte(s);
  }
  StepBack(s, c);
  word[count < kMaxWordCompared ? count : kMaxWordCompared] = '\0';
}

// Inside a skipped group: the byte after a backslash is dropped; a "\binN"
// also passes over its N bytes of data.
void SkipEscape(sf::FilterStream* s) {
  int c = sf::FilterStreamGetByte(s);
  if (c < 0) {
    StepBack(s, c);
    return;
  }
  if (!IsLetter(c)) return;
  char word[4] = {};
  int count = 0;
  while (IsLetter(c)) {
    if (count < 4) word[count++] = Lower(c);  // 4 stands for 4 or more
    c = sf::FilterStreamGetByte(s);
  }
  if (count != 3 || std::memcmp(word, "bin", 3) != 0 || !IsDigit(c)) {
    StepBack(s, c);
    return;
  }
  uint32_t n = 0;
  while (IsDigit(c)) {
    n = AddDigit(n, c - '0');
    c = sf::FilterStreamGetByte(s);
  }
  if (c != ' ') StepBack(s, c);
  SkipRaw(s, n);
}

// Skips to the end of the enclosing group and steps back over its '}',
// which the reader then closes.
void SkipEnclosingGroup(sf::FilterStream* s) {
  if (SkipGroupFrom(s, sf::FilterStreamGetByte(s))) StepBack(s, '}');
}

// "\*\fldinst": the instruction is dropped; an "ask" field drops its
// result as well.
void FieldInstruction(sf::FilterStream* s) {
  int c = sf::FilterStreamGetByte(s);
  while (c >= 0 && c <= ' ') c = sf::FilterStreamGetByte(s);
  StepBack(s, c);
  char name[kMaxWordStored + 1] = {};
  ReadLetters(s, name);
  const bool closed = SkipGroupFrom(s, sf::FilterStreamGetByte(s));
  if (closed && std::strcmp(name, "ask") == 0) SkipEnclosingGroup(s);
}

void Destination(sf::FilterStream* s) {
  const int c = sf::FilterStreamGetByte(s);
  if (c != '\\') {
    SkipGroupFrom(s, c);
    return;
  }
  Token inner{};
  ReadToken(s, inner, false);
  if (std::strcmp(inner.word, "fldinst") == 0) {
    FieldInstruction(s);
    return;
  }
  SkipGroupFrom(s, sf::FilterStreamGetByte(s));
}

// A control symbol: the backslash and the one byte after it, c.
void ReadSymbol(sf::FilterStream* s, Token& t, int c, bool destinations) {
  auto word = [&](const char* w) { std::strcpy(t.word, w); };
  switch (c) {
    case '{':
    case '}':
    case '\\':
      t.code = Code::Literal;
      t.value = static_cast<uint8_t>(c);
      return;
    case '-': word("-"); return;
    case '\r':
    case '\n': word("par"); return;  // a backslash at the end of a line
    case '~': t.code = Code::HardSpace; return;
    case '_': t.code = Code::HardHyphen; return;
    case '\'':
      word("'");
      t.code = Code::Hex;
      t.value = ReadHexByte(s);
      return;
    case '*':
      if (destinations) {
        Destination(s);
        t.code = Code::CloseGroup;
      }
      return;  // elsewhere "\*" is passed over and the word after it read as usual
    default: return;  // a symbol the reader does not know
  }
}

}  // namespace

uint16_t GetNum(sf::FilterStream* s) {
  uint16_t value = 0;
  int c = sf::FilterStreamGetByte(s);
  while (IsDigit(c)) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
    c = sf::FilterStreamGetByte(s);
  }
  StepBack(s, c);
  return value;
}

void ReadToken(sf::FilterStream* s, Token& t, bool destinations) {
  int letters = 0;
  bool number = false;
  char digits[kMaxNumberKept] = {};
  int kept = 0;
  t.word[0] = '\0';
  t.code = Code::None;
  t.value = 0;
  t.hasNumber = false;
  t.wide = 0;
  for (;;) {
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) {
      StepBack(s, c);
      break;
    }
    if (IsLetter(c) && !number) {
      if (letters < kMaxWordStored) t.word[letters++] = Lower(c);
      continue;
    }
    if (IsDigit(c) || (c == '-' && letters > 0 && !number)) {
      number = true;
      if (kept < kMaxNumberKept) digits[kept++] = static_cast<char>(c);
      if (IsDigit(c)) t.wide = AddDigit(t.wide, c - '0');
      continue;
    }
    if (letters == 0 && !number) {
      ReadSymbol(s, t, c, destinations);
      t.param = 0;
      return;
    }
    // What ends a word or its number: a space belongs to the control word;
    // a line end is passed over as everywhere outside pictures, where it
    // would end the picture's data early; any other byte is text or
    // structure and is read again.
    if (c != ' ' && c != '\r' && c != '\n') StepBack(s, c);
    break;
  }
  t.word[letters < kMaxWordCompared ? letters : kMaxWordCompared] = '\0';
  if (number) {
    t.hasNumber = true;
    t.param = NumberValue(digits, kept);
  } else {
    t.param = 0;
  }
}

bool SkipGroupFrom(sf::FilterStream* s, int b) {
  int32_t depth = 1;
  int c = b;
  for (;;) {
    if (c < 0) {
      StepBack(s, c);
      return false;
    }
    if (c == '\\') {
      SkipEscape(s);
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return true;
    }
    c = sf::FilterStreamGetByte(s);
  }
}

void SkipRaw(sf::FilterStream* s, uint32_t count) {
  while (count > 0) {
    if (s->bytesLeft > 0) {
      const uint32_t left = static_cast<uint32_t>(s->bytesLeft);
      const uint32_t take = count < left ? count : left;
      s->cursor += take;
      s->bytesLeft -= static_cast<int32_t>(take);
      count -= take;
      continue;
    }
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) {
      StepBack(s, c);
      return;
    }
    --count;
  }
}

bool SkipToCloseBrace(sf::FilterStream* s) {
  int c = sf::FilterStreamGetByte(s);
  while (c == ' ') c = sf::FilterStreamGetByte(s);
  for (;;) {
    if (c < 0) {
      StepBack(s, c);
      return false;
    }
    if (c == '}') return true;
    if (c == '\\') SkipEscape(s);
    c = sf::FilterStreamGetByte(s);
  }
}

}  // namespace rtf
