// A writer of Enable 3 documents and the fixture documents (stored in
// fixtures/ by fltenable3_fixtures; a test checks that they are the same).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace en3test {

using Bytes = std::vector<uint8_t>;
using wpother::build::Fixture;
using namespace std::string_view_literals;

// Record flags the writer uses.
enum : uint8_t {
  kGoesOn = 0x02,     // a line of the paragraph
  kEnds = 0x04,       // the paragraph's last line
  kWide = 0x10,       // a full-width line (its own text count byte)
  kRulerFlag = 0x08,  // a ruler record
  kSkipFlag = 0x01,   // data passed over
};

class Writer {
 public:
  explicit Writer(uint8_t version = 3) : bytes_(16, 0) {
    bytes_[3] = 16;  // the text's offset
    bytes_[5] = version;
  }
  // A text record: flags with a bit of 0x26 (or 0) take the whole data as
  // text; others get a text count byte (the text, then `rest`).
  Writer& Line(uint8_t flag, std::string_view text, std::string_view rest = {}) {
    const bool counted = (flag & 0x26) == 0 && flag != 0;
    std::string data(text);
    data += rest;
    Put(flag);
    Put(0xFF);
    Put(static_cast<uint8_t>(data.size() + (counted ? 1 : 0)));
    if (counted) Put(static_cast<uint8_t>(text.size()));
    Raw(data);
    return *this;
  }
  // A ruler line: its characters ('L', 'R', 'J', stops, 0xF4 runs).
  Writer& Ruler(std::string_view chars, bool line = true) {
    std::string data(1, '\0');
    data += chars;
    data.append(10, '\0');
    data += line ? '\0' : '\x01';
    Put(kRulerFlag);
    Put(0xFF);
    Put(static_cast<uint8_t>(data.size() + 1));
    Put(static_cast<uint8_t>(chars.size() + 1));
    Raw(data);
    return *this;
  }
  // A header (1), footer (2), footnote (3) or page break (10) mark.
  Writer& Mark(uint8_t code) {
    std::string data(10, '\0');
    data += static_cast<char>(code);
    return Line(kWide, "", data);
  }
  Writer& Skip(std::string_view data) {
    Put(kSkipFlag);
    Put(0xFF);
    Put(static_cast<uint8_t>(data.size()));
    Raw(data);
    return *this;
  }
  Writer& Raw(std::string_view b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Writer& End() { return Raw("\xFF\xFF\xFF"); }
  Bytes Build() const { return bytes_; }

 private:
  void Put(uint8_t b) { bytes_.push_back(b); }
  Bytes bytes_;
};

// The default ruler of the fixtures: margins 5 and 65, stops at 10, 20
// (decimal) and 30.
inline const std::string kRuler = "-----L----T---------N---------T----------------------------------R";

// Attributes, tabs, runs, an indent, lines that go on, a full-width line.
inline Bytes LetterDocument() {
  return Writer()
      .Ruler(kRuler)
      .Line(kGoesOn, "Dear \xF8\x04reader\xF8\x00, this line goes on "sv)
      .Line(kEnds, "on the next one.")
      .Line(kEnds, "Tab\tto a stop and\t12.50 decimal")
      .Line(kEnds, "\xF4\x05-\xF8\x40underlined\xF8\x00 \xF8\x08italic\xF8\x00 \xF8\x80raised\xF8\x00 x\xF8\xD1"sv "2\xF8\x00"sv)
      .Line(kEnds, "\xF5\x04Indented four columns")
      .Line(kWide | kEnds, "A full-width line")
      .Line(kEnds, "After it")
      .Line(0, "")
      .Line(kEnds, "Skipped data\xF8\xF1\x01\x02 and codes")
      .Skip("data to pass over")
      .Line(kEnds, "The end.")
      .End()
      .Build();
}

// Rulers: a justified one with runs, one that is no ruler line, a return
// to the first.
inline Bytes RulersDocument() {
  return Writer()
      .Ruler("L---T----N----J")
      .Line(kEnds, "Justified\tone\ttwo")
      .Ruler("L\xF4\x05T-\xF4\x04N--\xF4\x05^\xF4\x03X---R")
      .Line(kEnds, "Runs\tof\tstops")
      .Ruler("L--T--R", false)
      .Line(kEnds, "Not a ruler line: the stops stay")
      .Ruler(kRuler)
      .Line(kEnds, "Back to the default")
      .End()
      .Build();
}

// A header, a footer, a footnote and a page break.
inline Bytes NotesDocument() {
  return Writer()
      .Ruler(kRuler)
      .Mark(1)
      .Line(kEnds, "Header text")
      .Mark(1)
      .Line(kEnds, "Body")
      .Mark(3)
      .Line(kEnds, "A footnote")
      .Mark(3)
      .Mark(10)
      .Line(kEnds, "Second page")
      .Mark(2)
      .Line(kEnds, "Footer text")
      .Mark(2)
      .End()
      .Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.wpf", LetterDocument()}, {"rulers.wpf", RulersDocument()}, {"notes.wpf", NotesDocument()}};
}

}  // namespace en3test
