// What a DCA document said, as the tests compare it: the trace lines of its
// text as one string (for the tests only).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dca/builder.hpp"

namespace dca::build {

inline bool IsCall(const std::string& line, const char* name) {
  const std::string n(name);
  return line.compare(0, n.size(), n) == 0 && (line.size() == n.size() || line[n.size()] == ' ');
}

inline char FromEbcdic(unsigned code) {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (dca::build::Ebcdic(static_cast<char>(c)) == code && (c == '?' || code != 0x6F)) return static_cast<char>(c);
  }
  return '?';
}

inline unsigned CodeOf(const std::string& line) {
  const size_t at = line.find("character=0x");
  return at == std::string::npos ? 0 : static_cast<unsigned>(std::strtoul(line.c_str() + at + 12, nullptr, 16));
}

// What the body says after the read's start: characters as ASCII (a unit
// above 0xFF as {hex}), '~' a markup space, '+' a generated one, tabs as
// '\t' (text), '>' (markup) and '^' (generated), '|' a paragraph end,
// '\f' a page break, '$' the end.
inline std::string Said(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (IsCall(line, "SOEMITCHAR")) {
      const unsigned code = CodeOf(line);
      if (code > 0xFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "{%X}", code);
        out += hex;
      } else {
        out += FromEbcdic(code);
      }
    } else if (IsCall(line, "SOEMITCLASSCHAR")) {
      out += line.find("SO_CLASS_MARKUP") != std::string::npos ? '~' : '+';
    } else if (line.find("SO_SPECIAL_TAB ") != std::string::npos) {
      out += line.find("SO_CLASS_TEXT") != std::string::npos ? '\t' : line.find("MARKUP") != std::string::npos ? '>' : '^';
    } else if (line.find("SO_SPECIAL_PAGEBREAK") != std::string::npos) {
      out += '\f';
    } else if (line == "SOBREAK code=SO_BREAK_PARAGRAPH info=0") {
      out += '|';
    } else if (line == "SOBREAK code=SO_BREAK_EOF info=0") {
      out += '$';
    }
  }
  return out;
}

// The lines after the first read's start: after the last SOSETFONTHEIGHT
// before the first character or break.
inline std::vector<std::string> AfterTheStart(const std::vector<std::string>& lines) {
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SOSETFONTHEIGHT", 0) == 0) at = i;
    if (lines[i].rfind("SOEMIT", 0) == 0 || lines[i].rfind("SOBREAK", 0) == 0) break;
  }
  if (at >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), lines.end());
}

// The trace line of an attribute switched on or off.
inline std::string AttrLine(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

}  // namespace dca::build
