// Builds the drawing parts of a slide for the tests and fixtures: shape
// records, rotation records, freeform polygons, text stores with their
// blocks and runs, font records and rulers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "builder.hpp"

namespace ppttest {

enum Kind : uint16_t { kLine = 0, kGeometric = 1, kFreeform = 2, kArc = 3, kGroup = 4 };

struct ShapeSpec {
  uint16_t kind = kGeometric;
  uint16_t fill = 0;   // fill type
  uint16_t style = 1;  // line style
  uint8_t flags2 = 0;  // bit 0 text, bit 2 rotation record
  uint8_t flags3 = 0;  // bits 2-3 turned, bit 4 apex mirrored
  int16_t L = 100, T = 200, R = 1100, B = 800;
  uint8_t pattern = 0, fillColour = 3, lineWidth = 1, lineColour = 2;
  uint16_t w24 = 4093, w26 = 0;
  uint32_t d28 = 0;
};

inline Bytes ShapeRecord(const ShapeSpec& s) {
  ByteWriter w;
  w.Word(static_cast<uint16_t>(s.kind | s.fill << 3 | s.style << 6)).Byte(s.flags2).Byte(s.flags3);
  w.SignedWord(s.L).SignedWord(s.T).SignedWord(s.R).SignedWord(s.B);
  w.Byte(s.pattern).Byte(s.fillColour).Byte(0).Byte(s.lineWidth).Byte(0).Byte(s.lineColour).Fill(6);
  w.Word(s.w24).Word(s.w26).Dword(s.d28);
  return w.bytes();
}

inline void AddShapes(DrawingSpec& d, const std::vector<ShapeSpec>& shapes) {
  for (const ShapeSpec& s : shapes) {
    const Bytes r = ShapeRecord(s);
    d.shapes.insert(d.shapes.end(), r.begin(), r.end());
  }
  d.shapeCount = static_cast<uint16_t>(d.shapes.size() / 32);
}

// A rotation record: bit 2 an indent offset, bit 4 an angle (1/16 degree).
inline Bytes RotationRecord(int16_t angle, bool rotated = true, int16_t indent = 0, bool indented = false) {
  ByteWriter w;
  w.Byte(static_cast<uint8_t>((rotated ? 0x10 : 0) | (indented ? 0x04 : 0))).Fill(11).SignedWord(indent).Fill(6);
  w.SignedWord(angle).Fill(4);
  return w.bytes();
}

inline Bytes Polygon(const std::vector<std::pair<int16_t, int16_t>>& points, bool closed, int16_t l, int16_t t,
                     int16_t r, int16_t b, int count = -1) {
  ByteWriter w;
  w.Word(static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(points.size()))).Word(closed ? 1 : 0);
  w.SignedWord(l).SignedWord(t).SignedWord(r).SignedWord(b);
  for (const auto& [x, y] : points) w.SignedWord(x).SignedWord(y);
  return w.bytes();
}

struct ParaRun {
  uint32_t length = 0;
  uint8_t bulletFlags = 0;
  uint8_t bulletColour = 0;
  uint8_t bulletChar = 0;
  uint16_t bulletFont = 0;
  int16_t bulletSize = 0;
  uint8_t level = 0;
  uint16_t align = 0;
  int16_t spaceBefore = 0, spaceAfter = 0;
};

struct CharRun {
  uint32_t length = 0;
  uint16_t font = 0;
  int16_t size = 24;
  uint8_t style = 0;   // bit 1 italic, bit 2 underline
  uint8_t strike = 0;  // bit 0
  uint16_t colour = 1;
};

struct TextBlockSpec {
  uint16_t type = 4;
  std::string text;
  std::vector<ParaRun> paragraphs = {ParaRun{}};
  std::vector<CharRun> characters = {CharRun{}};
  int64_t charCount = -1;  // the character array's count; -1 its length
};

inline void TextBlockBytes(ByteWriter& w, const TextBlockSpec& b) {
  w.Word(b.type).Fill(14);  // the block's header
  w.Align(2);
  w.Fill(12).Fill(24);
  w.Word(1).Dword(static_cast<uint32_t>(b.charCount >= 0 ? b.charCount : static_cast<int64_t>(b.text.size())));
  w.Text(b.text);
  w.Align(2);
  w.Word(24).Dword(0).Word(24).Dword(static_cast<uint32_t>(b.paragraphs.size()));
  for (const ParaRun& p : b.paragraphs) {
    w.Dword(p.length).Byte(p.bulletFlags).Byte(p.bulletColour).Byte(p.bulletChar).Byte(0);
    w.Word(p.bulletFont).SignedWord(p.bulletSize).Fill(4).Byte(p.level).Byte(0).Word(p.align);
    w.SignedWord(p.spaceBefore).SignedWord(p.spaceAfter);
  }
  w.Word(12).Dword(0).Word(12).Dword(static_cast<uint32_t>(b.characters.size()));
  for (const CharRun& c : b.characters) {
    w.Dword(c.length).Word(c.font).SignedWord(c.size).Byte(c.style).Byte(c.strike).Word(c.colour);
  }
}

// A text store: the title's and the body's blocks (when given) at the
// offsets of its first two values, the other blocks in order from 14.
inline Bytes TextStore(const std::vector<TextBlockSpec>& blocks, int title = -1, int body = -1) {
  ByteWriter w;
  w.Dword(0).Dword(0).Fill(6);
  std::vector<uint32_t> at;
  for (const TextBlockSpec& b : blocks) {
    at.push_back(static_cast<uint32_t>(w.size()));
    TextBlockBytes(w, b);
  }
  Bytes out = w.bytes();
  if (title >= 0) StoreBuilder::Put32(out, 0, at[static_cast<size_t>(title)]);
  if (body >= 0) StoreBuilder::Put32(out, 4, at[static_cast<size_t>(body)]);
  return out;
}

// A 50-byte font record with its face.
inline Bytes FontRecord(const std::string& face, int16_t weight = 400) {
  Bytes b(50, 0);
  b[8] = static_cast<uint8_t>(weight);
  b[9] = static_cast<uint8_t>(weight >> 8);
  std::memcpy(b.data() + 18, face.data(), std::min<size_t>(face.size(), 31));
  return b;
}

// A ruler: left and first-line indents per outline level.
inline Bytes Ruler(const std::vector<std::pair<int16_t, int16_t>>& levels) {
  ByteWriter w;
  for (const auto& [left, first] : levels) w.SignedWord(left).SignedWord(first);
  return w.bytes();
}

}  // namespace ppttest
