// Builds small Works for the Macintosh word-processor documents in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace macworks {

using Bytes = std::vector<uint8_t>;

// A format change inside a text run: font number, size in points, style
// bits (0x01 bold, 0x02 italic, 0x04 underline, 0x08 outline, 0x10 shadow,
// 0x20 superscript, 0x40 subscript).
inline std::string FormatChange(uint16_t font, uint8_t points, uint8_t style) {
  std::string s;
  s += '\x02';
  s += static_cast<char>(font >> 8);
  s += static_cast<char>(font & 0xFF);
  s += static_cast<char>(points);
  s += static_cast<char>(style);
  s += '\0';
  return s;
}

// A 67-byte object inside a text run.
inline std::string Object() { return std::string(1, '\x05') + std::string(67, '\x07'); }

// A tab entry: type 0 left, 1 decimal, 2 right, 3 centre; position in points.
inline uint16_t Tab(unsigned type, unsigned points) {
  return static_cast<uint16_t>(((type & 3) << 14) | (points & 0x0FFF));
}

class Builder {
 public:
  // With a MacBinary header the document starts at 128.
  explicit Builder(bool macBinary = false) {
    // The 32-byte file header follows; everything starts as zeros.
    bytes_.assign(macBinary ? 128 + 32 : 32, 0);
    if (macBinary) {
      bytes_[1] = 9;
      const char name[] = "Sample";
      for (size_t i = 0; i + 1 < sizeof name; ++i) bytes_[2 + i] = static_cast<uint8_t>(name[i]);
      // The Macintosh file type and creator of a Works word-processor file.
      const char typeAndCreator[] = "AWWPPSI2";
      for (size_t i = 0; i + 1 < sizeof typeAndCreator; ++i) {
        bytes_[65 + i] = static_cast<uint8_t>(typeAndCreator[i]);
      }
    }
  }

  Builder& Record(uint8_t kind, uint8_t flags2, const Bytes& body) {
    RecordHeader(kind, flags2, static_cast<uint16_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }

  // A header that states its own length, whatever follows.
  Builder& RecordHeader(uint8_t kind, uint8_t flags2, uint16_t length) {
    const uint8_t header[] = {kind, 0, flags2, 0, static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length & 0xFF)};
    bytes_.insert(bytes_.end(), std::begin(header), std::end(header));
    return *this;
  }

  Builder& Text(std::string_view text, bool endsParagraph = true, uint8_t flags2 = 0) {
    return Record(endsParagraph ? 0x20 : 0x00, flags2, Bytes(text.begin(), text.end()));
  }

  // Alignment code, spacing code, right edge, left and first-line indents
  // in points, tab entries; `oddByte` adds a byte the reader ignores.
  Builder& Paragraph(char align, uint8_t spacing, int16_t right, int16_t left, int16_t first,
                     const std::vector<uint16_t>& tabs = {}, bool oddByte = false,
                     uint8_t flags2 = 0) {
    Bytes body = {static_cast<uint8_t>(align), spacing, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int16_t w : {right, left, first}) Word(body, static_cast<uint16_t>(w));
    for (uint16_t t : tabs) Word(body, t);
    if (oddByte) body.push_back(0xEE);
    return Record(0x80, flags2, body);
  }

  // Page width and margins in 1/120 inch, the two page texts (their length
  // bytes as given: `length1`/`length2` override the real lengths).
  Builder& Document(uint16_t width, uint16_t left, uint16_t right, std::string_view text1,
                    std::string_view text2, uint16_t bodyLength = 240, int length1 = -1,
                    int length2 = -1, uint8_t flags2 = 0) {
    Bytes body(bodyLength < 332 ? 332 : bodyLength, 0);
    Put(body, 28, width);
    Put(body, 120, left);
    Put(body, 124, right);
    body[130] = static_cast<uint8_t>(length1 >= 0 ? length1 : static_cast<int>(text1.size()));
    for (size_t i = 0; i < text1.size() && 131 + i < 230; ++i)
      body[131 + i] = static_cast<uint8_t>(text1[i]);
    body[230] = static_cast<uint8_t>(length2 >= 0 ? length2 : static_cast<int>(text2.size()));
    for (size_t i = 0; i < text2.size() && 231 + i < body.size(); ++i)
      body[231 + i] = static_cast<uint8_t>(text2[i]);
    body.resize(bodyLength);
    return Record(0x02, flags2, body);
  }

  Builder& Raw(const Bytes& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  static void Word(Bytes& b, uint16_t w) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  static void Put(Bytes& b, size_t at, uint16_t w) {
    b[at] = static_cast<uint8_t>(w >> 8);
    b[at + 1] = static_cast<uint8_t>(w & 0xFF);
  }

  Bytes bytes_;
};

// A document with every kind of record, for the checks that read a whole
// document many times.
inline Bytes SampleDocument(bool macBinary = false) {
  Builder b(macBinary);
  b.Document(1020, 150, 90, "&CPage &B&&Head&X", "&RFoot &Inote", 332);
  b.Paragraph('C', 2, 432, 36, 18, {Tab(0, 72), Tab(1, 288), Tab(2, 360), Tab(3, 400)}, true);
  b.Text("Hello " + FormatChange(3, 14, 0x01) + "bold\tworld" + FormatChange(3, 14, 0x03) +
         "x" + Object() + "y\xff");
  b.Text("not ended ", false);
  b.Text(FormatChange(0, 12, 0x00) + "second paragraph");
  b.Record(0x01, 0, {1, 2, 3, 4});
  b.Paragraph('R', 3, 400, 0, 0, {}, false, 0x02);
  b.Text("after the page break");
  b.Text(FormatChange(9, 10, 0x7C) + "styled", true, 0x02);
  b.Paragraph('F', 0x82, 468, 0, 0);
  b.Text("last");
  return b.bytes();
}

// A document whose page texts use every code, with records around them.
inline Bytes PageTextsDocument() {
  Builder b;
  b.Paragraph('C', 0, 400, 30, 10, {Tab(1, 100)});
  b.Text(FormatChange(2, 10, 0x05) + "styled before");
  b.Document(1100, 100, 100, "&R&I&&One&B", "&CTwo", 300, -1, -1, 0x02);
  b.Text("after" + FormatChange(2, 10, 0x00) + " plain");
  b.Document(1000, 200, 50, "", "&LOnly second");
  b.Text("end");
  return b.bytes();
}

// The fixture files of the conformance suite, by file name.
inline std::vector<std::pair<std::string, Bytes>> FixtureFiles() {
  return {{"sample.wps", SampleDocument()},
          {"macbinary.wps", SampleDocument(true)},
          {"pagetexts.wps", PageTextsDocument()}};
}

}  // namespace macworks
