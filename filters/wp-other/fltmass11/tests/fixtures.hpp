// Mass-11 documents for the tests, the fixtures (stored in fixtures/ by
// fltmass11_fixtures; a test checks that they are the same) and the
// benchmark: a 500-byte header with the left margin at 115, then records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace masstest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Attribute codes as text: 133 and a code, 129 (reset after the next byte)
// and the codes with bit 0x04 that take a selector.
inline std::string Code(uint8_t a) { return std::string("\x85") + static_cast<char>(a); }
inline std::string Select(char s) { return Code(0x04) + s; }
inline const std::string kParagraphEnd = Select(' ');
inline const std::string kReset = "\x83";
inline std::string Through129(uint8_t a, std::string_view then = {}) {
  return std::string("\x81") + static_cast<char>(a) + std::string(then);
}

class Builder {
 public:
  static constexpr uint8_t kRuler = 5, kText = 1;

  explicit Builder(std::string_view margin = "10") : bytes_(500, 0) {
    for (size_t i = 0; i < margin.size() && 115 + i < 500; ++i) bytes_[115 + i] = static_cast<uint8_t>(margin[i]);
  }
  // A record of a type and its data, padded to an even position.
  Builder& Record(uint8_t type, std::string_view data) {
    const size_t length = data.size() + 1;
    bytes_.push_back(static_cast<uint8_t>(length & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(length >> 8));
    bytes_.push_back(type);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    return *this;
  }
  Builder& Line(std::string_view text) { return Record(kText, text); }
  // A line that ends a paragraph.
  Builder& Paragraph(std::string_view text) { return Line(std::string(text) + kParagraphEnd); }
  // A ruler: two characters, two digits of line height, then one byte a
  // column from 576 twips.
  Builder& Ruler(std::string_view height, std::string_view columns) {
    return Record(kRuler, "RL" + std::string(height) + std::string(columns));
  }
  // A record of length 0.
  Builder& Empty() {
    bytes_.push_back(0);
    bytes_.push_back(0);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Every byte code and selector, commands, the character sets, rulers.
inline Bytes Letter() {
  Builder b;
  b.Ruler("12", "L...B....T....D.....V.....>...,T.....J");
  b.Paragraph("Dear reader,");
  b.Line("Bold " + Code(0x01) + "words" + kReset + " and " + Code(0x02) + "underlined" + kReset + ",");
  b.Paragraph(" sub" + Code(0x08) + "2" + kReset + " super" + Code(0x10) + "3" + kReset + " " + Select('"') + "double" +
              Select('"') + ".");
  b.Paragraph(Select('C') + "A centred title");
  b.Paragraph("Specials:" + Select('*') + Select('-') + Select('T') + Select('~') + Select('D') + Select('#') + "\x03" +
              "\x04" + Select('Q') + Code(52) + "g" + Select('P'));
  b.Paragraph("Greek " + Through129(0x40, "a") + Through129(0x40, "H") + ", lines " + Code(0x30) + "lqk" + kReset +
              ", accents " + Code(0x80) + "ie" + kReset + ".");
  b.Paragraph("\x89xA" "after 137, \x8Dx\x40" "ab" "\x8B" " then " + std::string("\x85\xFE ") + "   skipped");
  b.Paragraph("Commands <PITX=10> <B> <Columns=2> <TIme> and <a very long command that never ends within forty> .");
  b.Ruler("10", "B.....T.....R");
  b.Paragraph("Narrower.");
  b.Empty();
  b.Paragraph("After an empty record." + Select('A'));
  return b.bytes();
}

// Headers, footers and notes.
inline Bytes Notes() {
  Builder b("5 ");
  b.Line("<BH=1>Page header");
  b.Line("<EH=1>");
  b.Paragraph("Body text with a note" + Select('F') + "the note" + Select('E') + " and on.");
  b.Line("<BF=2>Footer line");
  b.Paragraph("<EF=2>After the footer.");
  b.Paragraph("<BC=1>a comment<EC=1>, then <BH=2>an open header at the end");
  return b.bytes();
}

// Many paragraphs with a ruler now and then.
inline Bytes Long(size_t paragraphs) {
  Builder b;
  for (size_t p = 0; p < paragraphs; ++p) {
    if (p % 25 == 0) b.Ruler(p % 50 == 0 ? "12" : "17", "L..B...T...T...D.J");
    std::string t = "Paragraph " + std::to_string(p) + " with " + Code(0x01) + "bold" + kReset + " words";
    if (p % 9 == 4) t += " and a note" + Select('F') + "noted" + Select('E');
    b.Line(t);
    b.Paragraph(" and a second line" + std::string(p % 2 == 0 ? "." : ""));
  }
  return b.bytes();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.m11", Letter()}, {"notes.m11", Notes()}, {"long.m11", Long(120)}};
}

}  // namespace masstest
