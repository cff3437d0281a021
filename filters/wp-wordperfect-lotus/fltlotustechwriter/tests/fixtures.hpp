// The fixture documents, as the tests build them; the files in fixtures/
// are these bytes (a test checks it), read by the conformance checks.
#pragma once

#include <string>
#include <string_view>

namespace mstest {

using namespace std::string_view_literals;

inline constexpr std::string_view kMinimal = "*R2\r\nT\r\nHello world\0*E\r\n"sv;

// Revision 2: a header, named styles, outline levels with a default level
// indent and a tab list, a heading in bold, a centred paragraph with an
// inside break, attribute codes, a footnote, another note, a group with a
// character, and level indents and tab lists defined late.
inline constexpr std::string_view kRevision2 =
    "*R2\r\n"
    "PHB\r\n"
    "T\r\n"
    "Running head\0"
    "FNQuote\0BFJ2\r\nBFL0150\r\nFNPlain\0BFJ1\r\nFN\0\r\n"
    "FI04\r\n"
    "FTT05R,10,15D\r\n"
    "*B1\r\n"
    "S\r\nT\r\nChapter one\0"
    "CFJ2\r\nCL03\r\nT\r\nCentred line\x1D" "second line\0"
    "+\r\n+\r\n+\r\nT\r\nLevel three\0"
    "-\r\n-\r\n-\r\nBGQuote\0\r\nT\r\nQuoted\x1D" "again\0"
    "T\r\nSome \x12\x05\x00" "bold italic\x12\x01\x00" " bold\x12\x00\x80" " plain\x10xy" "tab\0"sv
    "T\r\nA footnote\x13" "01xT\r\nnote \x12\x01\x00" "text\x1D" "more\x13)" " after\x1D" "and on\0"sv
    "T\r\nOther\x13" "06xT\r\nother note\x13)" " then\x13" "17x1Brest\x13)" " end\0"sv
    "FI2-03\r\nF2TT10,20\r\n+\r\n+\r\n+\r\n+\r\nT\r\nLate level\x1D" "two\0"sv
    "-\r\n-\r\n-\r\n-\r\nFTI2\r\nFTT08\r\nT\r\nLate tabs\0"sv
    "*E\r\n"sv;

// Revision 1: 0x11 breaks, escapes for attributes and notes, a tab that
// swallows nothing, a dropped group byte, and a late level indent.
inline constexpr std::string_view kRevision1 =
    "*R1\r\n"
    "T\r\nFirst\x11" "second\0"sv
    "CFJ3\r\nT\r\nText \xFF\x01" "bold\xFF\x00" " plain\x10" "tab\x13" "x\0"sv
    "T\r\nSee \xFF\x82xT\r\nnote one\x1D" "two\xFF\x82" " after\x1D" "more\0"sv
    "FI1-02\r\nFI05\r\n+\r\n+\r\n+\r\nT\r\nlate\x1D" "indent\0"sv
    "*E\r\n"sv;

struct Fixture {
  const char* file;
  std::string_view bytes;
};

inline constexpr Fixture kFixtures[] = {
    {"minimal.ms", kMinimal},
    {"revision2.ms", kRevision2},
    {"revision1.ms", kRevision1},
};

}  // namespace mstest
