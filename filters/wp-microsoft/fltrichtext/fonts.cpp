// The font table ("fonttbl"): read byte by byte where it stands, each font
// declared with its number, family and face name.
#include "reader.hpp"

namespace rtf {
namespace {

// Reads the group byte by byte with its brace depth; -1 at the end of
// the data and once the group's closing brace has been read.
struct FontScan {
  sf::FilterStream* s;
  int32_t depth = 1;
  bool closed = false;
  int Next() {
    if (closed) return -1;
    const int c = sf::FilterStreamGetByte(s);
    if (c < 0) {
      StepBack(s, c);
      return -1;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) {
      closed = true;
      return -1;
    }
    return c;
  }
  bool To(int wanted) {
    for (int c = Next(); c >= 0; c = Next()) {
      if (c == wanted) return true;
    }
    return false;
  }
  // Up to the next "\f" that a digit follows (other words such as
  // "\flomajor" may come first), leaving the digits to be read.
  bool ToFontNumber() {
    for (;;) {
      if (!To('\\')) return false;
      const int c = Next();
      if (c < 0) return false;
      if (c != 'f') continue;
      const int d = sf::FilterStreamGetByte(s);
      StepBack(s, d);
      if (d >= '0' && d <= '9') return true;
    }
  }
  // Bytes up to `stop` into name, cut to fit; only bytes of the font's own
  // group are kept. In a face name control words are not part of the name
  // and \'hh stands for its byte. False when the group or the data ends
  // first.
  bool Collect(char* name, int stop, int32_t entryDepth, bool face) {
    int count = 0;
    name[0] = '\0';
    auto keep = [&](int c) {
      if (count < kNameSize - 1) {
        name[count++] = static_cast<char>(c);
        name[count] = '\0';
      }
    };
    for (int c = Next(); c >= 0; c = Next()) {
      if (c == stop) return true;
      if (c == '{' || c == '}' || depth != entryDepth) continue;
      if (face && c == '\\') {
        const int escaped = Escape();
        if (escaped >= 0) keep(escaped);
        continue;
      }
      keep(c);
    }
    return false;
  }
  // After a backslash in a face name: the byte of a hex escape, or -1 for
  // a control word, which is passed over with its number and a space
  // after it. Braces are left to Next().
  int Escape() {
    int c = sf::FilterStreamGetByte(s);
    if (c == '\'') {
      int value = 0;
      for (int i = 0; i < 2; ++i) {
        c = sf::FilterStreamGetByte(s);
        const int h = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (h < 0) {
          StepBack(s, c);
          break;
        }
        value = value * 16 + h;
      }
      return value;
    }
    auto letter = [](int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); };
    auto digit = [](int b) { return (b >= '0' && b <= '9') || b == '-'; };
    if (!letter(c)) {
      StepBack(s, c);
      return -1;
    }
    while (letter(c)) c = sf::FilterStreamGetByte(s);
    while (digit(c)) c = sf::FilterStreamGetByte(s);
    if (c != ' ') StepBack(s, c);
    return -1;
  }
};

uint16_t FamilyOf(const char* word) {
  switch (word[0] == '\0' ? '\0' : word[1]) {
    case 'd': return SO_FAMILY_DECORATIVE;
    case 'm': return SO_FAMILY_MODERN;
    case 'r': return SO_FAMILY_ROMAN;
    case 's':
      if (word[2] == 'c') return SO_FAMILY_SCRIPT;
      if (word[2] == 'y') return SO_FAMILY_SYMBOL;
      return SO_FAMILY_SWISS;
    default: return SO_FAMILY_ANY;
  }
}

}  // namespace

Flow Reader::FontTable() {
  tok_.code = Code::None;
  out_.BeginFontTable();
  FontScan scan{s_};
  for (;;) {
    if (!scan.ToFontNumber()) break;
    const int32_t entryDepth = scan.depth;
    const uint16_t number = GetNum(s_);
    if (!scan.To('\\')) break;
    if (!scan.Collect(st_.name, ' ', entryDepth, false)) break;
    const uint16_t family = FamilyOf(st_.name);
    if (!scan.Collect(st_.name, ';', entryDepth, true)) break;
    out_.DefineFont(number, family, st_.name);
  }
  out_.EndFontTable();
  if (!scan.closed) return Flow::Go;
  return CloseGroup(false);
}

}  // namespace rtf
