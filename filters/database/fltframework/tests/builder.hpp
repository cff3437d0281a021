// Writes Framework III files for the tests, the fixtures and the benchmark:
// the word at 0 (the first frame's place in paragraphs), then frames of
// whole 16-byte paragraphs: text frames (ruler, tab byte, named tab
// rulers, the text), containers, lists of linked texts, name frames and
// frames of any other type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

enum Type : uint8_t { kText = 0, kLinkedText = 4, kContainer = 10, kContainer2 = 12, kList = 21, kName = 2 };

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The pieces of a text one after another.
inline std::string Join(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const std::string& p : pieces) s.append(p);
  return s;
}

// Control sequences of a text.
inline std::string Attrs(uint8_t bits, bool off = false) {
  return std::string{'\0', static_cast<char>(off ? 0x85 : 0x05), static_cast<char>(bits), '\0'};
}
inline std::string Ruler(uint8_t left, uint8_t rightColumn, uint8_t align, uint8_t tab) {
  return std::string{'\0', '\x01', static_cast<char>(left), static_cast<char>(rightColumn), static_cast<char>(align),
                     static_cast<char>(tab), '\0'};
}
inline std::string PageBreak(uint8_t page) { return std::string{'\0', '\x03', static_cast<char>(page), '\0'}; }

struct Frame {
  uint16_t id = 0;
  uint8_t type = kText;
  uint16_t count = 0;                 // type 0, 4, name frames: the text's length (set by Write)
  std::string text;                   // text and name frames
  uint16_t nameId = 0;                // at + 30
  uint8_t rulerFlags = 0;             // at + 83
  uint16_t left = 0, rightColumn = 65;
  uint8_t align = 1;                  // alignment and indent byte (1: left)
  uint8_t tab = 255;                  // tab byte
  std::vector<std::pair<uint8_t, std::string>> rulers;  // named tab rulers: id, columns
  std::vector<uint16_t> ids;          // children of containers, entries of lists
  uint16_t lengthOverride = 0xFFFF;   // a damaged length word

  Bytes Write() const {
    Bytes b(96, 0);
    Put16(b, 2, id);
    b[5] = type;
    Put16(b, 30, nameId);
    if (type == kContainer || type == kContainer2) {
      Put16(b, 6, static_cast<uint32_t>(ids.size()));
      for (size_t i = 0; i < ids.size(); ++i) Put16(b, 89 + 2 * i, ids[i]);
    } else if (type == kList) {
      Put16(b, 6, static_cast<uint32_t>(ids.size()));
      Put16(b, 8, 16);
      for (size_t i = 0; i < ids.size(); ++i) Put16(b, 16 + 2 * i, ids[i]);
    } else {
      b[83] = rulerFlags;
      Put16(b, 84, left);
      Put16(b, 86, rightColumn);
      b[88] = align;
      b[89] = tab;
      size_t at = 90;
      for (const auto& [rid, columns] : rulers) {
        b.resize(std::max(b.size(), at + columns.size() + 2), 0);
        b[at++] = rid;
        for (char c : columns) b[at++] = static_cast<uint8_t>(c);
        b[at++] = 0;
      }
      const size_t textAt = std::max<size_t>(b.size(), 96);
      b.resize(textAt, 0);
      b.insert(b.end(), text.begin(), text.end());
      Put16(b, 6, static_cast<uint32_t>(text.size()));
      Put16(b, 8, static_cast<uint32_t>(textAt));
    }
    b.resize((b.size() + 15) / 16 * 16, 0);
    Put16(b, 0, lengthOverride != 0xFFFF ? lengthOverride : static_cast<uint32_t>(b.size() / 16));
    return b;
  }
};

struct File {
  uint16_t firstParagraph = 4;
  std::vector<Frame> frames;

  Bytes Write() const {
    Bytes out(std::max<size_t>(size_t{firstParagraph} * 16, 2), 0);
    out[0] = static_cast<uint8_t>(firstParagraph);
    out[1] = static_cast<uint8_t>(firstParagraph >> 8);
    for (const Frame& f : frames) {
      const Bytes b = f.Write();
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

inline Frame TextFrame(uint16_t id, std::string text) {
  Frame f;
  f.id = id;
  f.text = std::move(text);
  return f;
}
inline Frame NameFrame(uint16_t id, std::string text) {
  Frame f;
  f.id = id;
  f.type = kName;
  f.text = std::move(text);
  return f;
}
inline Frame Container(uint16_t id, std::vector<uint16_t> children, uint8_t type = kContainer) {
  Frame f;
  f.id = id;
  f.type = type;
  f.ids = std::move(children);
  return f;
}

}  // namespace fwtest
