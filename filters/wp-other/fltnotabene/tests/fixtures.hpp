// XyWrite and Nota Bene documents for the tests, the fixtures (stored in
// fixtures/ by fltnotabene_fixtures; a test checks that they are the same)
// and the benchmark: text lines with commands between 0xAE and 0xAF.
#pragma once

#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace xytest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// A command: 0xAE, its letters and arguments, 0xAF.
inline std::string C(const std::string& s) { return "\xAE" + s + "\xAF"; }
// A block command (RH, RF, FN) with its text.
inline std::string Block(const std::string& letters, const std::string& text) { return "\xAE" + letters + text + "\xAF"; }
// 0xFE and a character number.
inline std::string Numbered(unsigned n) {
  return std::string("\xFE") + static_cast<char>(n & 0xFF) + static_cast<char>(n >> 8);
}

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every command of the format at least once: settings with units and
// relative values, tab lists, a held format committed, blocks, character
// numbers and escapes.
inline std::string Letter() {
  std::string t;
  t += Block("RH", C("FC") + "The Letter Head" + C("MDBO") + " bold") + "\r\n";
  t += Block("RF", "Page " + C("PN")) + "\r\n";
  t += C("LM5") + C("RM70") + C("IP3,-2") + "Dear reader, this paragraph has margins and a hanging indent.\r\n";
  t += C("SZ12PT") + C("PT2") + "Twelve points in font two." + C("SZ+2PT") + " Larger.\r\n";
  t += C("MDBO") + "Bold," + C("MD+UL") + " bold underlined," + C("MD-BO") + " underlined," + C("UL2") +
       " words only," + C("MDNM") + " normal.\r\n";
  t += C("MDIT") + "Italic" + C("MDSU") + " super" + C("MDSD") + " sub" + C("MDNM") + ".\r\n";
  t += C("TS10,R30,C40.5,D50") + "a\tb\tc\td\r\n";
  t += C("TS+2,+2") + "moved\ttabs\r\n";
  t += C("TC") + "no tabs\t" + C("TR") + "default tabs\t" + C("RT1") + "\r\n";
  t += C("FR") + "Right" + C("JU") + " justified" + C("NJ") + C("FL") + " left\r\n";
  t += C("LS2") + C("LL0.5") + "Double spaced with space after." + C("AL0") + C("AL") + "\r\n";
  t += C("CT") + C("LM10") + C("SZ20") + "Changed for a while." + C("CO") + "Back to the held format.\r\n";
  t += C("LM1IN") + "One inch" + C("LM2.54CM") + " and the same in centimetres" + C("EC") + ".\r\n";
  t += "Footnote here" + Block("FN", "The note's text " + C("MDIT") + "in italic") + " and on.\r\n";
  t += "Today " + C("DA") + " at " + C("TM") + "." + C("PG") + "\r\n";
  t += "Numbers: " + Numbered(123) + Numbered(16) + Numbered(40) + Numbered(600) + " escapes: \xFF" "41\xFF" "20\xFF" "2D\xFF"
       "FF\xFF" "zz soft~hyphen hard\xFAhyphen\r\n";
  t += C("XX unknown " + C("nested") + " command") + C("SN") + "Last line\r\n\x1A";
  return t;
}

// Nota Bene: character numbers out of range and escapes above 143.
inline std::string NotaBene() {
  std::string t;
  t += C("MDBO") + "Nota Bene" + C("MDNM") + "\r\n";
  t += "Out of range " + Numbered(600) + "ok and " + Numbered(65535) + "ok\r\n";
  t += "Escapes \xFF" "BD\xFF" "BE\xFF" "E1\xFF" "C7\xFF" "41\r\n";
  t += Block("FN", "A note " + Numbered(129)) + " after the note\r\n\x1A";
  return t;
}

// Many paragraphs with a command now and then, a header every 100 (no end
// mark: the benchmark repeats it).
inline std::string Long(size_t paragraphs) {
  std::string t;
  for (size_t p = 0; p < paragraphs; ++p) {
    if (p % 100 == 0) t += Block("RH", "Header " + std::to_string(p / 100)) + "\r\n";
    if (p % 25 == 0) t += C("TS" + std::to_string(4 + p % 7) + ",20,36");
    if (p % 9 == 4) t += C("LM" + std::to_string(p % 5));
    t += "Paragraph " + std::to_string(p) + " with " + C("MDBO") + "bold" + C("MDNM") + " words and\ta tab";
    t += "\r\n";
  }
  return t;
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.xy", B(Letter())}, {"long.xy", B(Long(150) + "\x1A")}, {"notabene.nb", B(NotaBene())}};
}

}  // namespace xytest
