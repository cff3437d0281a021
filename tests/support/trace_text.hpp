// The text of a canonical trace (the lines `sfview --trace` and
// sf::host::TraceDocument give), for tests that compare what a document
// says rather than how it was sent.
//
//   sftest::TraceText(lines)                  characters, tabs, line and
//                                             page breaks, paragraph ends
//   sftest::TraceText(lines, marks)           with a plug-in's own marks
//   sftest::TraceLinesOf(lines, {"SOBREAK"})  the lines of some routines
//   sftest::LinesWith(lines, "SO_OBJ_LINE")   the lines that hold a text
//   sftest::Joined(lines)                     the lines, each ended by \n
//   sftest::ScanLineRows(lines)               the pixels of each scan-line
//                                             band ("01 02 ...")
//
// Link sftest_support and include "support/trace_text.hpp".
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sftest {

// What each call becomes in the text. A special character or break code
// (its name as the trace prints it) not listed gives nothing.
struct TextMarks {
  std::vector<std::pair<std::string_view, std::string_view>> specials = {
      {"SO_SPECIAL_TAB", "\t"}, {"SO_SPECIAL_LINEBREAK", "\n"}, {"SO_SPECIAL_PAGEBREAK", "\f"}};
  std::vector<std::pair<std::string_view, std::string_view>> breaks = {{"SO_BREAK_PARAGRAPH", "\n"}};
  std::string_view picture;           // for each SOEMBEDGRAPHIC
  bool classChars = true;             // SOEMITCLASSCHAR counts as a character
  bool skipDocProperties = false;     // nothing between SOBEGINDOCPROPERTY and SOENDDOCPROPERTY
};

// True when the line is a call of the routine `name` ("SOBREAK", not "SOBREAKX").
inline bool IsCall(std::string_view line, std::string_view name) {
  return line.substr(0, name.size()) == name && (line.size() == name.size() || line[name.size()] == ' ');
}

// The lines that are calls of the routines named, in their order (names as
// string views or C strings).
template <class Name>
std::vector<std::string> TraceLinesOf(const std::vector<std::string>& lines, std::initializer_list<Name> names) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const Name& name : names) {
      if (IsCall(line, name)) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// The lines that hold `part` anywhere, in their order.
inline std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::string_view part) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// How many lines begin with `prefix` (a call's name, or a call with its
// first arguments).
inline size_t CountStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1u : 0u;
  return n;
}

// The lines as one text, each ended by a newline (for failure messages).
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The pixels of each SOEMITSCANLINES call as the trace prints them (the
// bytes between the brackets, "01 02 ..."); a band printed as its size and
// hash stays its whole line.
inline std::vector<std::string> ScanLineRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : TraceLinesOf(lines, {"SOEMITSCANLINES"})) {
    const size_t open = line.find('[');
    rows.push_back(open == std::string::npos ? line : line.substr(open + 1, line.find(']') - open - 1));
  }
  return rows;
}

namespace detail {

inline void AppendMark(std::string& out, std::string_view line,
                       const std::vector<std::pair<std::string_view, std::string_view>>& marks) {
  for (const auto& [code, text] : marks) {
    const size_t at = line.find(code);
    // The whole code: SO_SPECIAL_PAGEBREAK is not SO_SPECIAL_PAGEBREAKX.
    const size_t end = at + code.size();
    if (at != std::string_view::npos && (end == line.size() || line[end] == ' ')) {
      out += text;
      return;
    }
  }
}

}  // namespace detail

// The document's text: each character by the low byte of its code
// ("character=0x0041" gives 'A'), specials, breaks and pictures by the marks.
inline std::string TraceText(const std::vector<std::string>& lines, const TextMarks& marks = {}) {
  std::string out;
  bool property = false;
  for (const std::string& line : lines) {
    if (marks.skipDocProperties) {
      if (IsCall(line, "SOBEGINDOCPROPERTY")) property = true;
      if (IsCall(line, "SOENDDOCPROPERTY")) property = false;
      if (property) continue;
    }
    if (IsCall(line, "SOEMITCHAR") || (marks.classChars && IsCall(line, "SOEMITCLASSCHAR"))) {
      const size_t at = line.find("character=0x");
      if (at != std::string::npos) {
        out += static_cast<char>(std::strtoul(line.c_str() + at + 12, nullptr, 16) & 0xFF);
      }
    } else if (IsCall(line, "SOEMITSPECIAL")) {
      detail::AppendMark(out, line, marks.specials);
    } else if (IsCall(line, "SOBREAK")) {
      detail::AppendMark(out, line, marks.breaks);
    } else if (IsCall(line, "SOEMBEDGRAPHIC")) {
      out += marks.picture;
    }
  }
  return out;
}

}  // namespace sftest
