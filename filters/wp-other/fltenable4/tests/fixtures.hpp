// A writer of Enable 4 documents and the fixture documents (stored in
// fixtures/ by fltenable4_fixtures; a test checks that they are the same).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wpother/builders.hpp"

namespace en4test {

using Bytes = std::vector<uint8_t>;
using wpother::build::Fixture;
using namespace std::string_view_literals;

class Writer {
 public:
  Writer() : bytes_(16, 0) { bytes_[3] = 16; }  // the text starts at 16
  Writer& Record(uint8_t f1, uint8_t f2, std::string_view data) {
    Put(static_cast<uint8_t>(data.size() & 0xFF));
    Put(static_cast<uint8_t>(data.size() >> 8));
    Put(f1);
    Put(f2);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // A text line: its attribute code first; f1 0x04 ends the paragraph, f2
  // 0x10 (f1 0) wraps to the next line.
  Writer& Line(std::string_view text, uint8_t attr = 0x10, uint8_t f1 = 0x04, uint8_t f2 = 0) {
    std::string data(1, static_cast<char>(attr));
    data += text;
    return Record(f1, f2, data);
  }
  Writer& Wrap(std::string_view text, uint8_t attr = 0x10) { return Line(text, attr, 0, 0x10); }
  Writer& Empty() { return Record(0, 0, {}); }
  // A ruler: its characters, and the byte after them (20 to 23: ignored).
  Writer& Ruler(std::string_view chars, uint8_t marker = 0) {
    std::string data;
    data += static_cast<char>(chars.size() & 0xFF);
    data += static_cast<char>(chars.size() >> 8);
    data += chars;
    data += static_cast<char>(marker);
    return Record(0x08, 0, data);
  }
  // A layout record of kind g, h and the text after it.
  Writer& Layout(char g, char h, std::string_view rest = {}) {
    std::string data("\x01\x00xy"sv);  // a count of 1 and its 1 + 1 bytes
    data += g;
    data += h;
    data += rest;
    return Record(0xC0, 0x48, data);
  }
  // The font record: (font number, size in points) each.
  Writer& Fonts(const std::vector<std::pair<uint16_t, uint16_t>>& fonts) {
    std::string data("\x00\x00\x09\x00\x00"sv);
    data += static_cast<char>(fonts.size());
    data += '\0';
    for (const auto& [number, points] : fonts) {
      data += static_cast<char>(number & 0xFF);
      data += static_cast<char>(number >> 8);
      data += "\x00\x00"sv;
      const int twentieths = points * 20;
      data += static_cast<char>(twentieths & 0xFF);
      data += static_cast<char>(twentieths >> 8);
      data.append(7, '\0');
    }
    return Record(0x80, 0, data);
  }
  Writer& Raw(std::string_view b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Writer& End() { return Raw("\xFF\xFF\x00\x00"sv); }
  Bytes Build() const { return bytes_; }

 private:
  void Put(uint8_t b) { bytes_.push_back(b); }
  Bytes bytes_;
};

inline const std::string kRuler = "-----L----T---------N---------T----------------------------------R";

// Attributes, commands, tabs, specials, runs, wrapped lines.
inline Bytes LetterDocument() {
  return Writer()
      .Ruler(kRuler)
      .Wrap("Dear \xF8\x04reader\xF8\x10, this line wraps")
      .Line("onto the next one.")
      .Line("Today is %date, at %time; %nothing here.")
      .Line("Tab\tto a stop and\t12.50 decimal")
      .Line("\xF8\x44" "bold underlined\xF8\xC0" "sub\xF8\x10 \xF8\x08italic\xF8\x80" "sup\xF8\x10" " end")
      .Line("Hard\x07space, hard\xC4hyphen, \xF4\x05*, \xF5\x03spaces")
      .Empty()
      .Line("\xF8\xFD\x04O" "struck\xF8\xFD\x04O plain")
      .End()
      .Build();
}

// Rulers: margins as indents, a justified one, a hanging indent, decimal
// stops on their own characters, an ignored one.
inline Bytes RulersDocument() {
  return Writer()
      .Ruler("-----L" + std::string(59, '-') + "R")
      .Line("Indented by the margins")
      .Ruler("L---1------T-----X,---\xF4\x04N-\xF4\x03^---J")
      .Line("one\ttwo#\xF5\x02" "hanging", 0x10, 0x04)
      .Line("Justified")
      .Ruler("L--T--R", 21)
      .Line("An ignored ruler clears the stops")
      .Ruler(kRuler)
      .Line("Back to the default")
      .End()
      .Build();
}

// A font table, font changes, layouts (spacing, an owed page break, a page
// break).
inline Bytes FontsDocument() {
  return Writer()
      .Fonts({{1, 12}, {5, 10}, {9, 18}})
      .Ruler(kRuler)
      .Line("\xF8\xE6\x01" "Font one\xF8\xE6\x02" " font two")
      .Layout(6, '\r', "ls xg  2.5")
      .Line("Spaced two and a half")
      .Layout(8, '\f')
      .Line("a short line, its page break owed", 0x10, 0, 0)
      .Layout(10, '\n')
      .Line("\xF8\xE7\x00" "centred"sv)
      .Line("after it")
      .End()
      .Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter4.wpf", LetterDocument()}, {"rulers4.wpf", RulersDocument()}, {"fonts4.wpf", FontsDocument()}};
}

}  // namespace en4test
