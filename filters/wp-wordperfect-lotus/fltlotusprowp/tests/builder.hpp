// Small Ami Pro documents for the tests and the benchmark: a head of style
// definitions and page layouts, then the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace amitest {

using Bytes = std::vector<uint8_t>;
using Stops = std::vector<std::pair<int, int>>;  // kind word, position

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string Field(long v, const char* indent = "\t\t") { return indent + std::to_string(v) + "\r\n"; }

struct StyleDef {
  std::string name = "Body Text";
  std::string face = "Times New Roman";
  int size = 240;  // twentieths of a point
  int fontFlags = 0;
  int align = 0x101;  // "[algn]" first number
  int indentBase = 0, firstOffset = 0, leftOffset = 0;
  int spacingFlags = 1, height = 240, before = 0, after = 0;
  bool tabList = false;  // a tab list behind the number format
  Stops tabs;
  int tabRight = 0;
  int numberFlags = 272, numberKind = 1;
};

inline std::string Style(const StyleDef& s) {
  std::string out = "[tag]\r\n\t" + s.name + "\r\n\t2\r\n";
  out += "\t[fnt]\r\n\t\t" + s.face + "\r\n" + Field(s.size) + Field(0) + Field(s.fontFlags);
  out += "\t[algn]\r\n" + Field(s.align) + Field(1) + Field(s.indentBase) + Field(s.firstOffset) +
         Field(s.leftOffset);
  out += "\t[spc]\r\n" + Field(s.spacingFlags) + Field(s.height) + Field(1) + Field(s.before) + Field(s.after);
  out += "\t[nfmt]\r\n" + Field(s.numberFlags) + Field(s.numberKind) + Field(2) + "\t\t.\r\n\t\t,\r\n\t\t$\r\n";
  if (s.tabList) {
    out += Field(static_cast<long>(s.tabs.size()));
    for (const auto& [kind, position] : s.tabs) out += Field(kind) + Field(position);
    out += Field(s.tabRight);
  }
  return out;
}

// A layout of one ruler: "[lay]", its name, a "[rght]" page.
inline std::string Layout(const std::string& name, int left, int right, const Stops& stops) {
  std::string out = "[lay]\r\n\t" + name + "\r\n\t512\r\n[rght]\r\n";
  for (int i = 0; i < 14; ++i) out += Field(i == 0 ? 15840 : 0);
  out += Field(1) + Field(left) + Field(right) + Field(static_cast<long>(stops.size()));
  for (const auto& [kind, position] : stops) out += Field(kind) + Field(position);
  return out + "[elay]\r\n";
}

inline std::string Document(const std::string& head, const std::string& text) {
  return "[ver]\r\n\t4\r\n" + head + "[edoc]\r\n" + text + ">\r\n";
}

// A "[frm]" section: a picture frame (flags 0x1) or a table frame (0x100000).
struct FrameDef {
  long flags = 0x1;
  int left = 1440, top = 1440, right = 4320, bottom = 2880;
  int sides = 0, line = 0;
  int object = 1, anchor = 1;
  int keepWidth = 0, keepHeight = 0;
};

inline std::string Frame(const FrameDef& f) {
  return "[frm]\r\n" + Field(0) + Field(f.flags) + Field(f.left) + Field(f.top) + Field(f.right) +
         Field(f.bottom) + Field(f.sides) + Field(0) + Field(f.line) + "\t\tframe\r\n" + Field(0) + Field(0) +
         Field(f.object) + Field(f.anchor) + Field(0) + "\t\t" + std::to_string(f.keepWidth) + "," +
         std::to_string(f.keepHeight) + "\r\n";
}

// An "[isd]" section: the picture's own size and its offsets in the frame.
struct ImageDef {
  int flags = 0;
  long width = 0, height = 0;
  int x = 0, y = 0;
};

inline std::string Image(const ImageDef& i) {
  return "[isd]\r\n\t\tone\r\n\t\ttwo\r\n\t\tthree\r\n" + Field(i.flags) + Field(0) + Field(0) + Field(0) +
         Field(i.width) + Field(i.height) + Field(0) + Field(0) + Field(2) + Field(5) + Field(6) + "\t\tline\r\n" +
         Field(i.x) + Field(i.y);
}

// A picture frame with its image data.
inline std::string Picture(const FrameDef& f, const ImageDef& i) { return Frame(f) + Image(i); }

// One entry of the embedded-object index. Its data (when not empty) is
// put behind the text, and A and B point at it.
struct EmbeddedDef {
  int object = 1;
  std::string extension = "bmp";
  std::string data;
  long c = 0, d = 0;
  std::string linked;
};

// The document with the data of the entries, the index and the pointer to
// it in the last 10 bytes.
inline std::string WithIndex(std::string doc, const std::vector<EmbeddedDef>& entries) {
  std::vector<std::pair<size_t, size_t>> at;
  for (const EmbeddedDef& e : entries) {
    at.emplace_back(e.data.empty() ? 0 : doc.size(), e.data.size());
    doc += e.data;
  }
  const size_t indexAt = doc.size();
  doc += "[Embedded]\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const EmbeddedDef& e = entries[i];
    doc += std::to_string(e.object) + ",object." + e.extension + "," + std::to_string(at[i].first) + "," +
           std::to_string(at[i].second) + "," + std::to_string(e.c) + "," + std::to_string(e.d) + "," + e.linked +
           "\r\n";
  }
  doc += "\r\n";
  const std::string pointer = std::to_string(indexAt);
  return doc + std::string(8 - pointer.size(), ' ') + pointer + "\r\n";
}

// A cell entry of a table definition and its text (ended by "\r\n>").
struct CellDef {
  int row = 0, column = 0;
  int flags = 0;
  int rowSpan = 1, columnSpan = 1;
  int border = 0;
  std::string text;  // none when empty
};

struct TableDef {
  int rows = 2, columns = 2;
  int height = 300, width = 1440, gap = 100, rowFlags = 0;
  std::vector<std::pair<int, int>> heights;  // "[h]": row, height
  std::vector<std::array<int, 3>> widths;    // "[w]": column, width, gap
  std::vector<CellDef> cells;
};

// A table frame anchored as `anchor` with its "[tbl]" section.
inline std::string Table(int anchor, const TableDef& t) {
  FrameDef f;
  f.flags = 0x100000;
  f.object = 100 + anchor;
  f.anchor = anchor;
  std::string out = Frame(f) + "[tbl]\r\n";
  for (long v : {t.rows, t.columns, t.height, 0, t.width, t.gap}) out += std::to_string(v) + ",";
  out += std::to_string(t.rowFlags) + "\r\n";
  if (!t.heights.empty()) {
    out += "[h]\r\n";
    for (const auto& [row, height] : t.heights) out += std::to_string(row) + "," + std::to_string(height) + "\r\n";
  }
  if (!t.widths.empty()) {
    out += "[w]\r\n";
    for (const auto& w : t.widths) {
      out += std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]) + "\r\n";
    }
  }
  out += "[data]\r\n";
  for (const CellDef& c : t.cells) {
    for (long v : {c.row, c.column, c.flags, c.rowSpan, c.columnSpan, 0, c.border}) out += std::to_string(v) + ",";
    out += c.text.empty() ? "0\r\n" : "1\r\n" + c.text + "\r\n>\r\n";
  }
  return out + "[tble]\r\n";
}

// Pictures of every kind of index entry. A picture without a size of its
// own follows its frame in the proportions of the last one that took its
// frame's size: the wide frame's picture is sized differently before and
// after the tall one.
inline std::string PicturesDocument() {
  StyleDef body;
  std::string head = Style(body) + Layout("Standard", 1440, 10800, {{0, 1440}});
  FrameDef f;
  ImageDef own;
  own.width = 2860;  // 20 narrower than the frame: takes its width
  own.height = 1400;
  f.keepWidth = f.keepHeight = 1;
  f.sides = 0x1;
  f.line = 8;
  FrameDef wide;
  wide.object = wide.anchor = 2;
  wide.right = 7200;
  wide.sides = 0x2 | 0x10;
  wide.line = 3;
  FrameDef tall;
  tall.object = tall.anchor = 3;
  tall.bottom = 7200;
  ImageDef offset;  // a size of its own without keep-size: takes the frame's
  offset.width = 1000;
  offset.height = 1000;
  offset.x = 100;
  offset.y = 50;
  FrameDef ole;
  ole.object = ole.anchor = 4;
  FrameDef linked;
  linked.object = linked.anchor = 5;
  ImageDef aspect;
  aspect.flags = 0x10;
  head += Picture(f, own) + Picture(tall, offset) + Picture(wide, ImageDef{}) + Picture(ole, offset) +
          Picture(linked, aspect);
  const std::string text =
      "A bitmap <:A1> in a double border\r\n\r\n"
      "A wide frame<:A2>\r\n\r\n"
      "Then a tall one <:A3>, the wide again <:A2>, an object <:A4>, a linked file <:A5>\r\n\r\n"
      "and the bitmap again <:A1> and an anchor of no frame <:A9>.\r\n";
  const std::string bmp = "BM" + std::string(60, 'b');
  return WithIndex(Document(head, text), {{1, "BMP", bmp, 0, 0, ""},
                                          {2, "wmf", "WMF-data", 0, 0, ""},
                                          {3, "pcx", "PCX-data", 0, 0, ""},
                                          {4, "ole", "OLE-object", 12, 34, ""},
                                          {5, "tif", "", 0, 0, "scan.tif"}});
}

// Tables: a two-by-two table, one with number cells, empty cells, a
// spanned cell, cells of several paragraphs and a last row of empty cells,
// and a second anchor of the first table (which does nothing).
inline std::string TablesDocument() {
  StyleDef body;
  body.size = 200;  // not the size a read starts with
  StyleDef tableText;
  tableText.name = "Table Text";
  tableText.numberFlags = 0x40;
  tableText.numberKind = 4;
  std::string head = Style(body) + Style(tableText) + Layout("Standard", 1440, 10800, {{0, 1440}});
  TableDef small;
  small.cells = {{0, 0, 0, 1, 1, 0x1111, "A1"}, {0, 1, 0, 1, 1, 0, "B1"},
                 {1, 0, 0, 1, 1, 0, "A2"},      {1, 1, 0, 1, 1, 0x8888, "B2"}};
  head += Table(1, small);
  TableDef mixed;
  mixed.rows = 3;
  mixed.columns = 3;
  mixed.rowFlags = 1;
  mixed.heights = {{1, 500}};
  mixed.widths = {{0, 2000, 120}, {2, 1000, 120}};
  mixed.cells = {{0, 0, 0x100, 1, 2, 0x2143, "spans two"},
                 {0, 2, 0, 1, 1, 0, "12.50"},
                 {1, 0, 0, 1, 1, 0, "first\r\n\r\nsecond paragraph"},
                 {1, 2, 0, 1, 1, 0, "-7"},
                 {2, 1, 0, 1, 1, 0, "<+!>bold<-!> cell\r\n\r\n<:A1>\r\n\r\nthird"}};
  head += Table(2, mixed);
  const std::string text =
      "Before the tables<:t1>\r\n"
      "Between the tables\r\n\r\n"
      "<:t2>\r\n"
      "After the tables <:t7>no table 7\r\n\r\n"
      "again<:t1>\r\nThe end\r\n\r\n";
  return Document(head, text);
}

// The documents stored in tests/fixtures/.
inline std::vector<std::pair<std::string, std::string>> Fixtures() {
  StyleDef body;
  body.align = 0x14;  // centred
  body.indentBase = 0;
  body.leftOffset = 360;
  StyleDef heading;
  heading.name = "Heading 1";
  heading.face = "Arial";
  heading.size = 360;
  heading.fontFlags = 0x4000 | 0x1;
  heading.spacingFlags = 0;
  heading.height = 400;
  heading.after = 120;
  StyleDef list;
  list.name = "Bullet";
  list.tabList = true;
  list.tabs = {{0, 1000}, {3, 5000}, {0x4004, 7000}};
  const std::string head = Style(body) + Style(heading) + Style(list) +
                           Layout("Standard", 1800, 10440, {{0, 1440}, {2, 4320}, {0xC003, 8640}}) +
                           Layout("Wide", 720, 11520, {{0, 2880}});
  const std::string text =
      "@Heading 1@A heading<+!> in bold<-!>\r\n\r\n"
      "A centred paragraph of body text that goes on\r\nover a second line.\r\n\r\n"
      "@Body Text@Same values, <+\"><+#>italic and underlined<+ > words\r\n\r\n"
      "<+A>Right aligned by a code<:S+-2>\r\n\r\n"
      "@Bullet@\tA tab list of its own\r\n\r\n"
      "Back to body<:I100,0,200,50>\r\n\r\n"
      "<:R1,3,1,600,4,3000,3,6000>After an inline ruler<:f280,1Courier New,0,0,0> in Courier<:f240>\r\n\r\n"
      "Codes: <<, >>, <;>, <[>, <\\A>, <*7>, <**>, </`>, <:D>, <:P>.\r\n\r\n"
      "<:R>Default stops\r\n\r\n"
      "<:p<:x>Wide>On a wide page\r\n\r\n"
      "@Missing@An unknown style\r\n\r\n"
      "The end\r\n";
  return {{"minimal.sam", "[ver]\r\n\t4\r\n[edoc]\r\nHello world\r\n\r\n>\r\n"},
          {"styles.sam", Document(head, text)},
          {"pictures.sam", PicturesDocument()},
          {"tables.sam", TablesDocument()}};
}

}  // namespace amitest

