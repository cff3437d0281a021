// Reading documents held in memory through the plug-in, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sf/host/trace.hpp"

namespace rtftest {

inline constexpr uint16_t kRtfId = 1028;

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline sf::host::TraceResult Trace(const std::vector<uint8_t>& bytes,
                                   sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(RTF_PLUGIN, bytes, kRtfId, policy);
}
inline sf::host::TraceResult Trace(const std::string& text) { return Trace(Bytes(text)); }

// The trace lines that start with one of the given routine names.
inline std::vector<std::string> Only(const std::vector<std::string>& lines,
                                     std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* name : names) {
      const size_t n = std::char_traits<char>::length(name);
      if (line.compare(0, n, name) == 0 && (line.size() == n || line[n] == '(' || line[n] == ' ')) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// The text of a trace: characters, specials and breaks, the content that
// must not depend on how the host paces the reading.
inline std::vector<std::string> Content(const std::vector<std::string>& lines) {
  return Only(lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK", "SOBEGINTABLE",
                      "SOENDTABLE", "SODEFINEROW", "SODEFINECELL", "SOEMBEDGRAPHIC", "SODEFINEFONT"});
}

// The characters of a trace as a string (specials and breaks left out).
std::string PlainText(const std::vector<std::string>& lines);

}  // namespace rtftest

namespace rtftest {

// Small documents that between them use every construct the reader knows.
inline std::vector<std::pair<std::string, std::string>> Fixtures() {
  return {
      {"formatting",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
       "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
       "\\margl1440\\margr1440\\pard\\li720\\fi-360\\sb120\\sa60\\sl-300\\qj "
       "{\\b bold}{\\i italic}\\par {\\ul under}{\\uldb double}\\ulnone plain\\par "
       "\\tx1000\\tqr\\tldot\\tx3000 a\\tab b\\par\\pard\\plain\\f1\\fs28 {\\caps caps}"
       "{\\scaps small}{\\outl o}{\\shad s}{\\strike k}{\\up6 sup}{\\dn6 sub}\\par}"},
      {"groups",
       "{\\rtf1\\ansi {\\b a{\\i b{\\ul c{\\fs30 d{\\f1 e{\\fs40 f}g}h}i}j}k}l\\'7d\\{\\}\\\\"
       "\\~\\_\\-\\line\\page x\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\bullet"
       "\\par{\\header head}{\\footer foot}{\\footnote note}{\\info{\\title t}}"
       "{\\field{\\*\\fldinst { HYPERLINK \"x\" }}{\\fldrslt result}}"
       "{\\field{\\*\\fldinst ASK q \"?\"}{\\fldrslt hidden}}\\chpgn\\chdate\\chtime\\par}"},
      {"table",
       "{\\rtf1\\ansi\\pard before\\par\\trowd\\trgaph108\\trleft-108\\trrh-400\\trqc"
       "\\clbrdrt\\brdrdb\\clbrdrb\\brdrth\\clmgf\\cellx3000\\clbrdrl\\brdrs\\brdrw20\\clmrg"
       "\\cellx6000\\clmrg\\cellx9000\\pard\\intbl one\\cell two\\par more\\cell\\pard\\intbl three"
       "\\cell\\row\\trowd\\cellx2000\\cellx4000\\pard\\intbl four\\cell five\\cell\\row"
       "\\pard after\\par\\trowd\\cellx5000\\intbl last\\cell\\row}"},
      {"picture",
       "{\\rtf1\\ansi text{\\pict\\wmetafile8\\picw2000\\pich1000\\picwgoal1000\\pichgoal500\n"
       "0102030405\n0607}more{\\pict\\picw10\\pich20 abcdef}{\\pict\\bin6 }}{\\\\}x"
       "{\\object\\objw300\\objh200{\\*\\objdata 0102}{\\result{\\pict\\picbpp4 ff}}}end\\par}"},
      {"deep",
       "{\\rtf1\\ansi {{{{{{{\\b deep}\\i x}y}z}}}}w}"},
  };
}

}  // namespace rtftest
