// The fixture letters (stored in fixtures/ by fltpcfile_fixtures; a test
// checks that they are the same).
#pragma once

#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace pcftest {

using wpother::build::Bytes;
using wpother::build::Fixture;

inline Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A letter with its margin line, the four commands, a lower-case look-alike,
// tabs, CR LF line ends and PC characters; it ends with a line feed.
inline Bytes LetterDocument() {
  return Of(
      "CUSTOMERS.HDR;65,LETTER\r\n"
      ".GR Dear @FIRST@,\n"
      "Thank you for your order of @DATE@.\tIt ships\tsoon.\r\n"
      "  .FO Page footer\n"
      ".gr is not a command\n"
      "..EG twice\n"
      "Caf\x82 cr\x8Ame br\x81l\x82\x65\n"
      ".FF\n"
      "\n"
      "Yours, the office\n");
}

// The last line has no line feed.
inline Bytes TailDocument() { return Of("X;40,\n.EG\nFirst line\nlast line"); }

// The data ends inside the first line.
inline Bytes CutDocument() { return Of("NAMES;12"); }

inline std::vector<Fixture> Fixtures() {
  return {{"letter.let", LetterDocument()}, {"tail.let", TailDocument()}, {"cut.let", CutDocument()}};
}

}  // namespace pcftest
