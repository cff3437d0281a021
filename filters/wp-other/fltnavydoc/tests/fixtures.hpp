// Navy DIF documents for the tests, the fixtures (stored in fixtures/ by
// fltnavydoc_fixtures; a test checks that they are the same) and the
// benchmark: text with ESC 'E' paragraph ends and ESC '[' sequences.
#pragma once

#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace navytest {

using wpother::build::Bytes;
using wpother::build::Fixture;

inline const std::string kPara = "\x1B" "E";
inline std::string Csi(const std::string& s) { return "\x1B[" + s; }

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Attributes, indents, the right end, spacing, centring (one and two
// commands), special characters, rulers of both kinds, the column width.
inline std::string Letter() {
  std::string t;
  t += "Dear reader," + kPara;
  t += Csi("1m") + "Bold" + Csi("22m") + ", " + Csi("4m") + "italic" + Csi("24m") + ", " + Csi("9m") + "struck" +
       Csi("29m") + "." + kPara;
  t += Csi(" F") + " A centred title" + kPara;
  t += Csi(" F") + " Centred" + Csi(" F") + " twice" + kPara + "Left again." + kPara;
  t += Csi("5$@") + "Indented by five" + Csi("3$F") + " and eight for a while" + kPara + "back to five" + kPara;
  t += Csi("60$A") + "Right end at 60" + kPara;
  t += Csi("1$\\") + "Double spaced" + Csi("01$\\") + " then single" + kPara;
  t += "Hard" + Csi("$H") + "space, hard" + Csi("$I") + "hyphen, soft" + Csi("$a") + "hyphen, tab" + Csi("$`") + "and\ttab" + kPara;
  t += Csi("5;10;15;N") + "Left stops" + "\t" + "a" + kPara;
  t += Csi("20;30;G") + "Decimal stops\t1.5" + kPara;
  t += Csi("0 K") + Csi("1 K") + "Columns of 120" + kPara;
  t += Csi(";10;G") + Csi("7q") + "\x01\x02" "end";
  return t;
}

// Many paragraphs with a ruler now and then.
inline std::string Long(size_t paragraphs) {
  std::string t;
  for (size_t p = 0; p < paragraphs; ++p) {
    if (p % 25 == 0) t += Csi(std::to_string(4 + p % 7) + ";20;36;N");
    if (p % 40 == 39) t += Csi("12;24;G");
    t += "Paragraph " + std::to_string(p) + " with " + Csi("1m") + "bold" + Csi("22m") + " words";
    if (p % 9 == 4) t += Csi("2$F") + " indented";
    t += kPara;
  }
  return t;
}

inline std::vector<Fixture> Fixtures() { return {{"letter.dif", B(Letter())}, {"long.dif", B(Long(120))}}; }

}  // namespace navytest
