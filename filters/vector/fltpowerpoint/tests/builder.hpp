// Builds presentation stores in memory for the tests and the fixtures: the
// object store (header, root block, objects, handle table) and, over it,
// the document's objects (slide list, slides, drawings, palette, colour
// schemes, fonts, rulers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"

namespace ppttest {

using Bytes = std::vector<uint8_t>;
using sftest::ByteWriter;

inline constexpr uint32_t kAbsent = 0x8000;  // a value that names no object

// The store: objects numbered from 0 in the order added.
class StoreBuilder {
 public:
  uint16_t Add(Bytes object, uint16_t sizeFlags = 0, uint16_t offsetFlags = 0) {
    objects_.push_back(Entry{std::move(object), sizeFlags, offsetFlags, -1, -1});
    return static_cast<uint16_t>(objects_.size() - 1);
  }
  // An entry whose table values are given as they stand.
  uint16_t AddRaw(uint32_t size, uint32_t offset) {
    objects_.push_back(Entry{{}, 0, 0, static_cast<int64_t>(size), static_cast<int64_t>(offset)});
    return static_cast<uint16_t>(objects_.size() - 1);
  }
  Bytes& Object(uint16_t handle) { return objects_[handle].bytes; }
  uint16_t next() const { return static_cast<uint16_t>(objects_.size()); }
  void SetRoot(Bytes root) { root_ = std::move(root); }
  // Table entries beyond the objects added (they name nothing).
  void SetCount(uint16_t n) { count_ = n; }

  Bytes Build() const {
    ByteWriter w;
    w.Word(0xDEED).Word(0x0BAD).Dword(0).Dword(0).Word(0).Word(static_cast<uint16_t>(root_.size())).Dword(0);
    w.Bytes(root_);
    std::vector<uint32_t> offsets;
    for (const auto& o : objects_) {
      offsets.push_back(static_cast<uint32_t>(w.size()));
      w.Bytes(o.bytes);
    }
    w.Align(4);
    const uint32_t table = static_cast<uint32_t>(w.size());
    const uint16_t n = count_ != 0 ? count_ : static_cast<uint16_t>(objects_.size());
    for (uint16_t i = 0; i < n; ++i) {
      if (i >= objects_.size()) {
        w.Dword(0).Dword(0);
        continue;
      }
      const auto& o = objects_[i];
      const uint32_t size = o.rawSize >= 0 ? static_cast<uint32_t>(o.rawSize) : static_cast<uint32_t>(o.bytes.size());
      const uint32_t offset = o.rawOffset >= 0 ? static_cast<uint32_t>(o.rawOffset) : offsets[i];
      w.Dword(size | uint32_t{o.sizeFlags} << 16).Dword(offset | uint32_t{o.offsetFlags} << 16);
    }
    Bytes out = w.bytes();
    Put32(out, 8, table);
    Put16(out, 12, n);
    return out;
  }

  static void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
  }

 private:
  struct Entry {
    Bytes bytes;
    uint16_t sizeFlags, offsetFlags;
    int64_t rawSize, rawOffset;
  };
  std::vector<Entry> objects_;
  Bytes root_ = Bytes(4, 0);
  uint16_t count_ = 0;
};

// A list object of `d`-byte elements, each with its flags.
struct ListElement {
  uint8_t flags = 0;
  Bytes data;
};
inline Bytes ListObject(const std::vector<ListElement>& elements, uint32_t d, uint16_t current = 0) {
  ByteWriter w;
  w.Word(static_cast<uint16_t>(elements.size())).Dword(d).Word(current).Fill(8);
  for (const ListElement& e : elements) {
    w.Byte(e.flags).Fill(5);
    Bytes data = e.data;
    data.resize(d);
    w.Bytes(data);
  }
  return w.bytes();
}

// A list with entries (count at +6, entry size at +12, entries from +18).
inline Bytes EntryListObject(const std::vector<Bytes>& entries, uint16_t entrySize) {
  ByteWriter w;
  w.Fill(6).Word(static_cast<uint16_t>(entries.size())).Fill(4).Word(entrySize).Fill(4);
  for (const Bytes& e : entries) {
    Bytes b = e;
    b.resize(entrySize);
    w.Word(0).Bytes(b);
  }
  return w.bytes();
}

inline Bytes Handle32(uint32_t h) { return ByteWriter().Dword(h).bytes(); }

struct Rgb {
  uint8_t r, g, b;
};
inline void Colours(ByteWriter& w, const std::vector<Rgb>& colours) {
  // 16-bit components whose high byte is the colour; the low byte is noise.
  for (const Rgb& c : colours) w.Word(static_cast<uint16_t>(c.r << 8 | 0x11)).Word(static_cast<uint16_t>(c.g << 8 | 0x22)).Word(static_cast<uint16_t>(c.b << 8 | 0x33)).Word(0);
}

struct DrawingSpec {
  Bytes shapes;         // 32-byte shape records
  uint16_t shapeCount = 0;
  uint16_t title = 0xFFFF, body = 0xFFFF;
  uint16_t flags = 0;
  uint16_t scheme = 0;
  Bytes records;        // the record array (26-byte rotation records)
  Bytes data;           // the data block (freeform polygons)
  Bytes textStore;      // the text store
};

struct SlideSpec {
  DrawingSpec drawing;
};

struct PresentationSpec {
  int16_t left = 0, top = 0, right = 5760, bottom = 4320;
  std::vector<SlideSpec> slides;
  int slideCount = -1;  // the holder's count; -1: the number of slides
  bool listIsHolder = false;  // the holder names itself as its list
  bool master = true;
  DrawingSpec masterDrawing;
  uint16_t paletteCount = 16;
  uint16_t defaultHigh = 15;
  std::vector<Rgb> defaultColours;  // default: 16 greys
  struct Scheme {
    uint16_t high = 7;
    std::vector<Rgb> colours;
  };
  std::vector<Scheme> schemes = {Scheme{}};
  uint16_t schemesFrom = 0;  // the scheme list's entries before the schemes name nothing
  std::vector<Bytes> fonts;   // 50-byte records
  std::vector<Bytes> rulers;  // ruler objects (pairs per level)
  uint16_t rulerEntrySize = 4;
};

inline uint16_t AddDrawing(StoreBuilder& s, const DrawingSpec& d) {
  const auto opt = [&](const Bytes& b) -> uint32_t { return b.empty() ? kAbsent : s.Add(b); };
  const uint32_t text = opt(d.textStore);
  const uint32_t shapes = opt(d.shapes);
  const uint32_t records = opt(d.records);
  const uint32_t data = opt(d.data);
  ByteWriter w;
  w.Dword(text).Dword(shapes).Word(d.shapeCount).Fill(4).Word(d.title).Word(d.body).Word(d.flags).Word(d.scheme);
  w.Fill(8).Dword(records).Dword(data);
  return s.Add(w.bytes());
}

inline uint16_t AddSlide(StoreBuilder& s, const DrawingSpec& d, uint16_t value) {
  const uint16_t drawing = AddDrawing(s, d);
  ByteWriter w;
  w.Fill(8).Dword(drawing).Dword(kAbsent).Fill(4).Word(value).Word(static_cast<uint16_t>(value + 1)).Fill(4).Word(static_cast<uint16_t>(value + 2)).Fill(2);
  return s.Add(w.bytes());
}

inline std::vector<Rgb> Greys(int n, int step = 16) {
  std::vector<Rgb> out;
  for (int i = 0; i < n; ++i) out.push_back({static_cast<uint8_t>(i * step), static_cast<uint8_t>(i * step), static_cast<uint8_t>(i * step)});
  return out;
}

inline Bytes Build(const PresentationSpec& p, StoreBuilder s = {}) {
  // Slides and their list.
  std::vector<ListElement> elements;
  for (size_t i = 0; i < p.slides.size(); ++i) {
    const uint16_t slide = AddSlide(s, p.slides[i].drawing, static_cast<uint16_t>(10 * (i + 1)));
    elements.push_back({0, ByteWriter().Fill(6).Dword(slide).bytes()});
  }
  uint16_t list = s.Add(ListObject(elements, 10));
  if (p.listIsHolder) list = s.next();
  const uint16_t holder = s.Add(ByteWriter().Fill(6).Dword(list).Fill(2)
                                    .Word(static_cast<uint16_t>(p.slideCount >= 0 ? p.slideCount : static_cast<int>(p.slides.size())))
                                    .Fill(6).bytes());
  const uint32_t master = p.master ? AddSlide(s, p.masterDrawing, 0) : kAbsent;

  ByteWriter def;
  def.Fill(6).Word(p.defaultHigh).Fill(2);
  Colours(def, p.defaultColours.empty() ? Greys(16) : p.defaultColours);
  const uint16_t defaultPalette = s.Add(def.bytes());
  const uint16_t palette = s.Add(ByteWriter().Word(p.paletteCount).Fill(2).Dword(defaultPalette).bytes());

  std::vector<Bytes> schemeEntries(p.schemesFrom, Handle32(kAbsent));
  for (const auto& scheme : p.schemes) {
    ByteWriter w;
    w.Fill(52).Word(scheme.high).Fill(2);
    std::vector<Rgb> colours = scheme.colours;
    if (colours.empty()) {
      for (int i = 0; i <= scheme.high; ++i) colours.push_back({static_cast<uint8_t>(0x80 + i), 0, static_cast<uint8_t>(i)});
    }
    Colours(w, colours);
    schemeEntries.push_back(Handle32(s.Add(w.bytes())));
  }
  const uint16_t schemes = s.Add(EntryListObject(schemeEntries, 4));

  std::vector<Bytes> fontEntries = p.fonts;
  const uint16_t fonts = s.Add(EntryListObject(fontEntries, 50));
  std::vector<Bytes> rulerEntries;
  for (const Bytes& r : p.rulers) rulerEntries.push_back(Handle32(s.Add(r)));
  const uint16_t rulers = s.Add(EntryListObject(rulerEntries, p.rulerEntrySize));

  ByteWriter doc;
  doc.Fill(8).SignedWord(p.left).SignedWord(p.top).SignedWord(p.right).SignedWord(p.bottom);
  doc.Fill(34 - 16).Dword(holder).Fill(4).Dword(master);
  doc.Fill(78 - 46).Dword(rulers).Dword(schemes).Dword(palette).Fill(8).Dword(fonts);
  doc.Fill(148 - 102);
  const uint16_t document = s.Add(doc.bytes());
  s.SetRoot(ByteWriter().Word(0).Word(document).bytes());
  return s.Build();
}

// A presentation of n empty slides.
inline PresentationSpec Slides(int n) {
  PresentationSpec p;
  p.slides.resize(static_cast<size_t>(n));
  return p;
}

}  // namespace ppttest
