// Small Ami Pro documents for the tests and the benchmark: a head of style
// definitions and page layouts, then the text.
#pragma once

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
};

inline std::string Style(const StyleDef& s) {
  std::string out = "[tag]\r\n\t" + s.name + "\r\n\t2\r\n";
  out += "\t[fnt]\r\n\t\t" + s.face + "\r\n" + Field(s.size) + Field(0) + Field(s.fontFlags);
  out += "\t[algn]\r\n" + Field(s.align) + Field(1) + Field(s.indentBase) + Field(s.firstOffset) +
         Field(s.leftOffset);
  out += "\t[spc]\r\n" + Field(s.spacingFlags) + Field(s.height) + Field(1) + Field(s.before) + Field(s.after);
  out += "\t[nfmt]\r\n" + Field(272) + Field(1) + Field(2) + "\t\t.\r\n\t\t,\r\n\t\t$\r\n";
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
          {"styles.sam", Document(head, text)}};
}

}  // namespace amitest

