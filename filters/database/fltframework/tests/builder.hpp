// Writes Framework III files for the tests, the fixtures and the benchmark:
// the word at 0 (the first frame's place in paragraphs), then frames of
// whole 16-byte paragraphs: text frames (ruler, tab byte, named tab
// rulers, the text), containers, lists of linked texts, name frames,
// sheet and database frames with their width frames, rows and cells, and
// frames of any other type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

enum Type : uint8_t {
  kText = 0,
  kName = 2,
  kLinkedText = 4,
  kCellText = 7,
  kCellText2 = 8,
  kContainer = 10,
  kContainer2 = 12,
  kTable = 14,
  kRow = 16,
  kWidths = 20,
  kList = 21
};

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
  std::vector<uint16_t> ids;          // children of containers, entries of lists, rows of
                                      // tables, cells of rows, widths of width frames
  uint16_t widthId = 0;               // tables: the id of the width frame
  bool database = false;              // tables: bit 0x08 at + 83
  uint8_t format = 0;                 // cells: the format byte at + 17
  uint16_t lengthOverride = 0xFFFF;   // a damaged length word
  uint16_t countOverride = 0xFFFF;    // a damaged count word at + 6 (tables, rows, width frames)

  Bytes Write() const {
    if (type == kRow || type == kWidths || type == kCellText || type == kCellText2) return WriteSmall();
    Bytes b(96, 0);
    Put16(b, 2, id);
    b[5] = type;
    Put16(b, 30, nameId);
    if (type == kContainer || type == kContainer2) {
      Put16(b, 6, static_cast<uint32_t>(ids.size()));
      for (size_t i = 0; i < ids.size(); ++i) Put16(b, 89 + 2 * i, ids[i]);
    } else if (type == kTable) {
      b[83] = database ? 0x08 : 0;
      Put16(b, 6, countOverride != 0xFFFF ? countOverride : static_cast<uint32_t>(ids.size()));
      Put16(b, 96, widthId);
      for (size_t i = 0; i < ids.size(); ++i) Put16(b, 98 + 2 * i, ids[i]);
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
    return Finish(b);
  }

  // Rows (cell ids from + 12), width frames (the count at + 12, widths
  // from + 18) and cells (the text from + 32).
  Bytes WriteSmall() const {
    Bytes b(type == kWidths ? 18 : type == kRow ? 12 : 32, 0);
    Put16(b, 2, id);
    b[5] = type;
    if (type == kRow || type == kWidths) {
      const size_t at = type == kRow ? 12 : 18;
      const uint32_t cells = countOverride != 0xFFFF ? countOverride : static_cast<uint32_t>(ids.size());
      Put16(b, type == kRow ? 6 : 12, cells);
      for (size_t i = 0; i < ids.size(); ++i) Put16(b, at + 2 * i, ids[i]);
    } else {
      Put16(b, 6, static_cast<uint32_t>(text.size()));
      Put16(b, 8, 32);
      b[17] = format;
      b.insert(b.end(), text.begin(), text.end());
    }
    return Finish(b);
  }

  Bytes Finish(Bytes& b) const {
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

// A sheet (or database) frame: its rows by id and its width frame's id.
inline Frame TableFrame(uint16_t id, std::vector<uint16_t> rows, uint16_t widthId, bool database = false) {
  Frame f;
  f.id = id;
  f.type = kTable;
  f.ids = std::move(rows);
  f.widthId = widthId;
  f.database = database;
  return f;
}
inline Frame WidthFrame(uint16_t id, std::vector<uint16_t> widths) {
  Frame f;
  f.id = id;
  f.type = kWidths;
  f.ids = std::move(widths);
  return f;
}
// A row: its cells' ids (an odd id is an empty cell).
inline Frame RowFrame(uint16_t id, std::vector<uint16_t> cells) {
  Frame f;
  f.id = id;
  f.type = kRow;
  f.ids = std::move(cells);
  return f;
}
// A cell (its id even): type 7 or 8 for text, its format byte.
inline Frame CellFrame(uint16_t id, std::string text, uint8_t format = 0, uint8_t type = kCellText) {
  Frame f;
  f.id = id;
  f.type = type;
  f.text = std::move(text);
  f.format = format;
  return f;
}

}  // namespace fwtest
