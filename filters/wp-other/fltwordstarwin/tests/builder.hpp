// A writer of Legacy / WordStar for Windows containers for the tests, the
// fixtures and the benchmark: a header, a directory, "PAGES.!LG" with a
// tree of page records, "STYLES.!LG" with a page setup and styles,
// "FONTS.!LG" with a font table, and text streams whose blocks form a chain
// of slots; plus the text tokens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wswbuild {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, size_t at, uint32_t value, int width) {
  if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width), 0);
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- the text's tokens ----

inline Bytes Text(std::string_view s) { return {s.begin(), s.end()}; }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes Par() { return {16}; }
inline Bytes Font(uint8_t n) { return {1, n, 0}; }
inline Bytes Size(uint16_t fifths) {
  return {2, static_cast<uint8_t>(fifths), static_cast<uint8_t>(fifths >> 8), 2};
}
inline Bytes Italic(uint8_t v) { return {3, v, 3}; }  // 2 toggles, 0 the style's
inline Bytes Bold() { return {4, 1, 0, 4}; }          // toggles
inline Bytes BoldReset() { return {4, 0xFF, 0xFF, 4}; }
inline Bytes Script(uint8_t v) { return {5, v, 5}; }  // 0 / 0x81 super on / off, 1 / 0x80 sub
inline Bytes Underline(uint8_t v) { return {6, v, 6}; }  // 2 single, 3 double, 0 the style's
inline Bytes Strike(uint8_t v) { return {13, v, 13}; }
inline Bytes Tab() { return {14}; }
inline Bytes Space(uint8_t v) { return {15, v, 15}; }  // 2 a hard space
inline Bytes PageBreak() { return {18}; }
inline Bytes Align(uint8_t v) { return {23, v, 23}; }  // 0 left, 1 right, 2 justified, 3 centred, 4 the style's
inline Bytes StyleToken(uint8_t n) { return {28, n, 0, 28}; }
inline Bytes GroupA() { return {25, 0, 0, 0, 0}; }  // opens and closes a group of 25
inline Bytes GroupB() { return {30, 0, 0, 0}; }     // of 30

// ---- the document ----

struct Style {
  uint8_t number = 1;
  uint16_t kind = 240;  // the record's length: 239 or 240
  uint16_t size = 120;  // fifths of a half-point
  uint8_t spacing = 120;
  uint16_t weight = 400;
  uint8_t lines = 0;   // 2 underline, 3 double; 0x10 italic
  uint8_t strike = 0;  // 0x10 strike-out
  uint8_t font = 0;
  uint8_t align = 0;  // 0x10 right, 0x20 justified, 0x30 centred
  uint16_t before = 0, after = 0;
  int16_t left = 0, right = 0, first = 0;
  std::vector<std::pair<uint16_t, uint8_t>> tabs;  // position, kind
};

// A text stream: its blocks in chain order; `slotOf[i]` the slot of block
// i (default 1, 2, ...).
struct TextStream {
  std::string name = "WORK0001.!LG";
  std::vector<Bytes> blocks;
  std::vector<uint16_t> slotOf;
};

// A page record naming a text stream (-1: a record that is no page).
struct Page {
  int text = -1;
  std::vector<int> children;  // their text streams
  uint16_t kind = 1;
  uint16_t flag = 0;
};

struct Document {
  char versionLetter = 'E';
  char versionDigit = '3';
  uint16_t slotSize = 16;
  uint8_t initialFont = 0;
  uint8_t defaultStyle = 0;  // header byte 271
  uint16_t pageWidth = 8640;
  uint16_t leftMargin = 1080, rightMargin = 1080;
  std::vector<Style> styles = {Style{}};
  std::vector<std::string> fonts = {"Times New Roman", "Arial"};
  std::vector<TextStream> texts;
  std::vector<Page> pages;
  // Edits of the finished bytes' tables, for damaged documents: the page
  // records' position by number (top-level records in order), the text
  // slots' by (stream, slot).
  uint16_t RecordSize() const { return versionLetter == 'V' ? 108 : 92; }
};

struct Layout {
  Bytes bytes;
  std::vector<size_t> pageRecords;            // top-level records
  std::vector<size_t> textSlotTables;         // each text stream's slot 0
  size_t pagesSlotTable = 0;
};

constexpr size_t kEntrySize = 48;
constexpr size_t kDirAt = 512;

// One stream: slots, 8 bytes, the data area.
struct StreamBytes {
  std::string name;
  uint16_t slotCount = 0;
  Bytes table;  // slotCount x slot size
  Bytes data;
};

inline void PutSlot(StreamBytes& s, uint16_t slotSize, uint16_t index, uint32_t offset, uint16_t length,
                    uint16_t count = 0, uint16_t prev = 0, uint16_t next = 0) {
  const size_t at = size_t{index} * slotSize;
  Put(s.table, at + 2, offset, 4);
  Put(s.table, at + 6, length, 2);
  Put(s.table, at + 10, count, 2);
  Put(s.table, at + 12, prev, 2);
  Put(s.table, at + 14, next, 2);
}

inline StreamBytes NewStream(std::string name, uint16_t slots, uint16_t slotSize) {
  StreamBytes s{std::move(name), slots, Bytes(size_t{slots} * slotSize, 0), {}};
  for (uint16_t i = 0; i < slots; ++i) Put(s.table, size_t{i} * slotSize + 2, 0xFFFFFFFFu, 4);
  return s;
}

inline Layout Build(const Document& doc) {
  const uint16_t ss = doc.slotSize;
  const uint16_t rs = doc.RecordSize();
  std::vector<StreamBytes> streams;
  // PAGES: slot k + 1 holds top-level record k, its children inside it.
  StreamBytes pages = NewStream("PAGES.!LG", static_cast<uint16_t>(doc.pages.size() + 1), ss);
  std::vector<size_t> recordAt;
  const auto textEntry = [](int text) { return static_cast<uint16_t>(text < 0 ? 0 : 3 + text); };
  for (size_t k = 0; k < doc.pages.size(); ++k) {
    const Page& p = doc.pages[k];
    const size_t at = pages.data.size();
    recordAt.push_back(at);
    const size_t length = rs * (1 + p.children.size());
    pages.data.resize(at + length, 0);
    const auto fill = [&](size_t r, int text, uint16_t kind, uint16_t flag) {
      Put(pages.data, r + 10, kind, 2);
      Put(pages.data, r + 18, text < 0 ? 0 : 0xFFFF, 2);
      Put(pages.data, r + 66, flag, 2);
      Put(pages.data, r + 68, textEntry(text), 2);
    };
    fill(at, p.text, p.kind, p.flag);
    const bool last = k + 1 == doc.pages.size();
    Put(pages.data, at + 28, last ? 0 : static_cast<uint32_t>(k + 2), 2);
    Put(pages.data, at + 30, last ? 0xFFFF : 0, 2);
    Put(pages.data, at + 34, p.children.empty() ? 0xFFFF : 1, 2);
    Put(pages.data, at + 44, static_cast<uint32_t>(p.children.size() + 1), 2);
    for (size_t c = 0; c < p.children.size(); ++c) {
      const size_t r = at + rs * (c + 1);
      fill(r, p.children[c], 1, 0);
      Put(pages.data, r + 30, c + 1 == p.children.size() ? 0xFFFF : static_cast<uint32_t>(c + 2), 2);
    }
    PutSlot(pages, ss, static_cast<uint16_t>(k + 1), static_cast<uint32_t>(at), static_cast<uint16_t>(length));
  }
  // The root record: the page setup's slot and the page width.
  if (!recordAt.empty()) {
    Put(pages.data, recordAt[0], 2, 2);
    Put(pages.data, recordAt[0] + 6, doc.pageWidth - 1u, 2);
  }
  // STYLES: slot 2 the page setup, the styles from slot 3.
  StreamBytes styles = NewStream("STYLES.!LG", static_cast<uint16_t>(doc.styles.size() + 3), ss);
  {
    Bytes setup(95, 0);
    Put(setup, 10, doc.leftMargin, 2);
    Put(setup, 14, doc.rightMargin, 2);
    PutSlot(styles, ss, 2, 0, 95);
    styles.data = setup;
  }
  for (size_t i = 0; i < doc.styles.size(); ++i) {
    const Style& s = doc.styles[i];
    Bytes r(s.kind, 0);
    r[0] = s.number;
    Put(r, 24, s.size, 2);
    r[26] = s.spacing;
    Put(r, 28, s.weight, 2);
    r[30] = s.lines;
    r[31] = s.strike;
    r[32] = s.font;
    r[56] = s.align;
    Put(r, 60, s.before, 2);
    Put(r, 62, s.after, 2);
    Put(r, 64, static_cast<uint16_t>(s.left), 2);
    Put(r, 66, static_cast<uint16_t>(s.right), 2);
    Put(r, 68, static_cast<uint16_t>(s.first), 2);
    const size_t tabs = s.kind == 239 ? 111 : 112;
    for (size_t t = 0; t < s.tabs.size() && t < 30; ++t) {
      Put(r, tabs + 4 * t, s.tabs[t].first, 2);
      r[tabs + 4 * t + 2] = s.tabs[t].second;
    }
    PutSlot(styles, ss, static_cast<uint16_t>(i + 3), static_cast<uint32_t>(styles.data.size()), s.kind);
    styles.data.insert(styles.data.end(), r.begin(), r.end());
  }
  // FONTS: slot 1 the list of name offsets, slot 2 the names.
  StreamBytes fonts = NewStream("FONTS.!LG", 3, ss);
  {
    Bytes list(8 + 2 * doc.fonts.size(), 0), pool;
    for (size_t i = 0; i < doc.fonts.size(); ++i) {
      Put(list, 2 * i, static_cast<uint32_t>(pool.size()), 2);
      pool.insert(pool.end(), doc.fonts[i].begin(), doc.fonts[i].end());
      pool.push_back(0);
    }
    PutSlot(fonts, ss, 1, 0, static_cast<uint16_t>(list.size()));
    PutSlot(fonts, ss, 2, static_cast<uint32_t>(list.size()), static_cast<uint16_t>(pool.size()));
    fonts.data = list;
    fonts.data.insert(fonts.data.end(), pool.begin(), pool.end());
  }
  streams.push_back(std::move(pages));
  streams.push_back(std::move(styles));
  streams.push_back(std::move(fonts));
  // The text streams: block i in slotOf[i], linked in block order.
  for (const TextStream& t : doc.texts) {
    std::vector<uint16_t> slotOf = t.slotOf;
    for (size_t i = slotOf.size(); i < t.blocks.size(); ++i) slotOf.push_back(static_cast<uint16_t>(i + 1));
    const uint16_t top = slotOf.empty() ? 1 : *std::max_element(slotOf.begin(), slotOf.end());
    StreamBytes s = NewStream(t.name, static_cast<uint16_t>(top + 1), ss);
    for (size_t i = 0; i < t.blocks.size(); ++i) {
      const uint16_t prev = i == 0 ? 0 : slotOf[i - 1];
      const uint16_t next = i + 1 == t.blocks.size() ? 0 : slotOf[i + 1];
      const auto n = static_cast<uint16_t>(t.blocks[i].size());
      PutSlot(s, ss, slotOf[i], static_cast<uint32_t>(s.data.size()), n, n, prev, next);
      s.data.insert(s.data.end(), t.blocks[i].begin(), t.blocks[i].end());
    }
    streams.push_back(std::move(s));
  }
  // The header, the directory, the streams.
  Layout out;
  Bytes& b = out.bytes;
  b.assign(kDirAt + kEntrySize * streams.size(), 0);
  b[3] = static_cast<uint8_t>(doc.versionLetter);
  b[7] = static_cast<uint8_t>(doc.versionDigit);
  Put(b, 13, kDirAt - 15, 2);
  Put(b, 15, kEntrySize, 2);
  Put(b, 19, ss, 2);
  Put(b, 48, 0, 2);   // PAGES
  Put(b, 50, 1, 4);   // the first page record's slot
  Put(b, 104, 2, 2);  // FONTS
  b[220] = doc.initialFont;
  Put(b, 225, 1, 2);
  Put(b, 231, 2, 2);
  b[271] = doc.defaultStyle;
  Put(b, 510, static_cast<uint32_t>(kEntrySize * streams.size()), 2);
  for (size_t i = 0; i < streams.size(); ++i) {
    const StreamBytes& s = streams[i];
    const size_t entry = kDirAt + kEntrySize * i;
    for (size_t c = 0; c < s.name.size(); ++c) b[entry + c] = static_cast<uint8_t>(s.name[c]);
    const size_t start = b.size();
    Put(b, entry + 26, static_cast<uint32_t>(start), 4);
    Put(b, entry + 34, static_cast<uint32_t>(s.table.size() + 8 + s.data.size()), 4);
    Put(b, entry + 40, s.slotCount, 2);
    if (i == 0) out.pagesSlotTable = start;
    if (i >= 3) out.textSlotTables.push_back(start);
    b.insert(b.end(), s.table.begin(), s.table.end());
    b.resize(b.size() + 8, 0);
    if (i == 0) {
      for (size_t at : recordAt) out.pageRecords.push_back(b.size() + at);
    }
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return out;
}

// The slot of a text stream's table in the finished bytes.
inline size_t TextSlotAt(const Layout& l, size_t stream, uint16_t slot, uint16_t slotSize = 16) {
  return l.textSlotTables[stream] + size_t{slot} * slotSize;
}

// The sample: three styles (a plain body style, a bold centred heading
// with spacing, an italic underlined justified quote with indents and
// tabs), a page setup, two fonts, two text streams of several blocks and
// a page tree of two top-level records with children.
inline Document Sample() {
  Document doc;
  Style body;
  body.number = 1;
  body.tabs = {{720, 0x01}, {2880, 0x12}};
  Style heading;
  heading.number = 2;
  heading.kind = 239;
  heading.size = 160;
  heading.weight = 700;
  heading.align = 0x30;
  heading.font = 1;
  heading.before = 120;
  heading.after = 60;
  Style quote;
  quote.number = 3;
  quote.lines = 0x12;
  quote.align = 0x20;
  quote.left = 720;
  quote.right = 360;
  quote.first = -360;
  quote.tabs = {{1440, 0x03}, {4320, 0x24}, {5040, 0x02}};
  doc.styles = {body, heading, quote};
  TextStream first;
  first.blocks = {
      Cat({StyleToken(2), Text("The Title"), Par(), StyleToken(1), Text("Plain text with "), Bold(),
           Text("bold")}),
      Cat({Bold(), Text(" and "), Italic(2), Text("italic"), Italic(0), Text(" words, a"), Tab(), Text("tab"),
           Space(2), Text("and 1"), Script(0), Text("st"), Script(0x81), Text(" place"), {20}, Par()}),
      Cat({StyleToken(3), Text("A quote"), {19}, Text(" justified"), Par(), StyleToken(1), Align(3),
           Text("Centred by hand"), Par(), Align(4), Text("Back to the style"), Par()}),
  };
  TextStream second;
  second.name = "WORK0002.!LG";
  second.blocks = {
      Cat({Text("Second stream "), Underline(2), Text("under"), Underline(0), {9}, Text("lined"), {10}}),
      Cat({Strike(1), Text("struck"), Strike(0), GroupB(), Text("hidden"), GroupA(), Text("deeper"), GroupA(),
           GroupB(), Text(" shown"), Par(), Font(1), Size(100), Text("Arial ten"), PageBreak(), Par()}),
  };
  doc.texts = {first, second};
  Page one;  // records that are no pages, each with a page as its child
  one.children = {0};
  Page two;
  two.children = {1};
  doc.pages = {one, two};
  return doc;
}

}  // namespace wswbuild
