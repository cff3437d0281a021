/*
 * Lays out a document byte by byte from a DocSpec, and helps the tests read it back as trace
 * lines. Build writes the text, property pages, bin tables, fonts and objects in that order, keeps
 * each part's position as it goes and enters those positions in the header last. Compound wraps
 * the finished bytes in a compound file, and Read hands either form to the plugin. Only, After and
 * PlainText then pick from the lines of the result. Nothing is shared between calls: all data
 * passes through parameters and return values.
 */
#include "builder.hpp"

#include <cstdlib>
#include <cstring>

#include "cfb_writer.hpp"

namespace workstest {

namespace {

// Stores the low 16 bits of v, low byte first, so 0x1234 becomes 34 12. A buffer that is too short
// grows with zero bytes.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

template <class Range>
void Append(Bytes& b, const Range& r) {
  const size_t at = b.size();
  b.resize(at + r.size());
  // An empty range may have a null data pointer, which memcpy must not be given.
  if (!r.empty()) std::memcpy(b.data() + at, r.data(), r.size());
}

void PadTo(Bytes& b, size_t multiple) {
  while (b.size() % multiple != 0) b.push_back(0);
}

// One page of 128 bytes: the start position, k end positions, k offset bytes, then the properties,
// with k in byte 127. With two runs the offset bytes are at 12 and 13 and the first property is at
// 14.
Bytes Page(const std::vector<Run>& runs, uint32_t pageStart) {
  Bytes page(128, 0);
  const size_t k = runs.size();
  Put32(page, 0, pageStart);
  for (size_t i = 0; i < k; ++i) Put32(page, 4 * (i + 1), kTextStart + runs[i].end);
  size_t at = 4 * (k + 1) + k;
  for (size_t i = 0; i < k; ++i) {
    if (!runs[i].property) continue;
    const Bytes& p = *runs[i].property;
    // The length byte and the property must end before byte 127, or they would overwrite the
    // count. A spec with too much on one page stops the test program here.
    if (at + 1 + p.size() > 127) std::abort();
    page[4 * (k + 1) + i] = static_cast<uint8_t>(at);
    page[at] = static_cast<uint8_t>(p.size());
    std::memcpy(page.data() + at + 1, p.data(), p.size());
    at += 1 + p.size();
  }
  page[127] = static_cast<uint8_t>(k);
  return page;
}

// The pages at the end of `out`, and a bin table of them; gives its place.
struct Table {
  uint32_t pos = 0;
  uint16_t len = 0;
};

uint32_t AddPages(Bytes& out, const std::vector<std::vector<Run>>& pages) {
  // The bin table names a page by its offset divided by 128, so pages must begin on a multiple of
  // 128.
  PadTo(out, 128);
  const auto first = static_cast<uint32_t>(out.size() / 128);
  uint32_t start = kTextStart;
  for (const auto& runs : pages) {
    const Bytes page = Page(runs, start);
    Append(out, page);
    // The next page starts where this one ends; an empty page leaves the position as it is.
    if (!runs.empty()) start = kTextStart + runs.back().end;
  }
  return first;
}

// k entries: the text position where each page begins and where the last
// ends, then the page numbers.
Table AddBinTable(Bytes& out, const std::vector<std::vector<Run>>& pages, uint32_t firstPage) {
  Table t;
  const size_t count = pages.size();
  if (count == 0) return t;
  t.pos = static_cast<uint32_t>(out.size());
  // count + 1 positions of 4 bytes and count page numbers of 2 bytes, so 16 bytes for two pages.
  t.len = static_cast<uint16_t>(6 * count + 4);
  Bytes table(t.len, 0);
  uint32_t start = kTextStart;
  for (size_t i = 0; i < count; ++i) {
    Put32(table, 4 * i, start);
    if (!pages[i].empty()) start = kTextStart + pages[i].back().end;
    Put16(table, 4 * (count + 1) + 2 * i, firstPage + static_cast<uint32_t>(i));
  }
  Put32(table, 4 * count, start);
  Append(out, table);
  return t;
}

// The last run of the document reaches the header's end of the text (two
// bytes past the text, as the writing program leaves it).
std::vector<std::vector<Run>> ToTheEnd(std::vector<std::vector<Run>> pages, uint32_t textLength) {
  // Works on a copy, so the spec keeps its own ends. A last run that stops short of the text's end
  // is left alone.
  if (!pages.empty() && !pages.back().empty() && pages.back().back().end == textLength) pages.back().back().end += 2;
  return pages;
}

}  // namespace

std::vector<std::vector<Run>> OnePage(std::vector<Run> runs) { return {std::move(runs)}; }

Bytes CharProp(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

Bytes ParaProp(std::initializer_list<uint8_t> codes) {
  Bytes b = {0, 0, 0};
  for (uint8_t c : codes) b.push_back(c);
  return b;
}

Bytes Build(const DocSpec& spec) {
  Bytes out(kTextStart, 0);
  out[0] = spec.first;
  out[1] = 0xFE;
  Append(out, spec.text);
  const auto textLength = static_cast<uint32_t>(spec.text.size());
  Append(out, std::string("\r\n"));
  // Pages and bin tables must both come from these adjusted runs, or their last positions would
  // differ by 2.
  const auto charPages = ToTheEnd(spec.charPages, textLength);
  const auto paraPages = ToTheEnd(spec.paraPages, textLength);
  const uint32_t charFirst = AddPages(out, charPages);
  const uint32_t paraFirst = AddPages(out, paraPages);
  const Table charBin = AddBinTable(out, charPages, charFirst);
  const Table paraBin = AddBinTable(out, paraPages, paraFirst);
  Table fonts;
  // A table that is present but empty still gets a position; without a table, position and length
  // both stay 0.
  if (spec.fonts) {
    fonts.pos = static_cast<uint32_t>(out.size());
    for (const Font& f : *spec.fonts) {
      out.push_back(f.number);
      out.push_back(f.family);
      out.push_back(static_cast<uint8_t>(f.name.size()));
      Append(out, f.name);
    }
    fonts.len = static_cast<uint16_t>(out.size() - fonts.pos);
  }
  Table objects;
  if (!spec.objects.empty()) {
    const size_t k = spec.objects.size();
    objects.pos = static_cast<uint32_t>(out.size());
    // k + 1 anchors of 4 bytes and k entries of 36 bytes: 124 bytes for three objects, the entries
    // starting 16 bytes in.
    objects.len = static_cast<uint16_t>(40 * k + 4);
    Bytes table(objects.len, 0);
    for (size_t i = 0; i < k; ++i) Put32(table, 4 * i, spec.objects[i].anchor);
    Put32(table, 4 * k, textLength);
    Append(out, table);
    for (size_t i = 0; i < k; ++i) {
      const Object& o = spec.objects[i];
      // Kept as an offset, not a pointer, because appending the data may move the buffer.
      const size_t entry = objects.pos + 4 * (k + 1) + 36 * i;
      Put16(out, entry + 6, o.width);
      Put16(out, entry + 8, o.height);
      Put16(out, entry + 10, o.goalWidth);
      Put16(out, entry + 12, o.goalHeight);
      Put32(out, entry + 14, static_cast<uint32_t>(o.data.size()));
      // Taken before the data is appended, so this is where the object's data begins.
      Put32(out, entry + 18, static_cast<uint32_t>(out.size()));
      Append(out, o.data);
    }
  }
  // The header can be filled only now that the positions are known. Its fields lie within the 256
  // bytes reserved at the start, so these writes do not change the size.
  Put32(out, 34, kTextStart);
  Put32(out, 38, kTextStart + textLength + 2);
  Put32(out, 46, charBin.pos);
  Put16(out, 50, charBin.len);
  Put32(out, 52, paraBin.pos);
  Put16(out, 56, paraBin.len);
  Put32(out, 94, fonts.pos);
  Put16(out, 98, fonts.len);
  Put16(out, 104, spec.leftMargin);
  Put16(out, 106, spec.rightMargin);
  Put16(out, 110, spec.pageWidth);
  Put32(out, 128, objects.pos);
  Put16(out, 132, objects.len);
  Put32(out, 42, static_cast<uint32_t>(out.size()));  // the size of the document
  return out;
}

Bytes Compound(const Bytes& document, bool withMn0) {
  using sf::cfb_writer::Node;
  std::vector<Node> children;
  children.push_back(Node::Stream(withMn0 ? "MN0" : "CONTENTS", document));
  children.push_back(Node::Storage("MatOST", {Node::Text("MatadorObject1", "object")}));
  return sf::cfb_writer::Write(Node::Storage("Root Entry", std::move(children))).bytes;
}

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId, sf::host::BreakPolicy policy) {
  return sf::host::TraceDocument(WORKS_PLUGIN, bytes, fileId, policy);
}

std::vector<std::string> Only(const std::vector<std::string>& lines, std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* name : names) {
      const size_t n = std::strlen(name);
      // The name must be the whole first word, so a longer call name that begins with it does not
      // match.
      if (line.compare(0, n, name) == 0 && (line.size() == n || line[n] == ' ')) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> After(const std::vector<std::string>& lines, const char* name) {
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Compares a prefix only, so the name may carry arguments, such as "SOEMITCHAR
    // character=0x0061".
    if (lines[i].compare(0, n, name) == 0) return {lines.begin() + static_cast<long>(i), lines.end()};
  }
  return {};
}

std::string PlainText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.rfind("SOEMITCHAR ", 0) == 0 || line.rfind("SOEMITCLASSCHAR ", 0) == 0) {
      const size_t at = line.find("character=0x");
      if (at != std::string::npos) out += static_cast<char>(std::strtoul(line.c_str() + at + 12, nullptr, 16) & 0xFF);
    } else if (line.rfind("SOEMITSPECIAL ", 0) == 0) {
      if (line.find("SO_SPECIAL_TAB") != std::string::npos) out += '\t';
    } else if (line.rfind("SOBREAK ", 0) == 0 && line.find("SO_BREAK_PARAGRAPH") != std::string::npos) {
      out += '\n';
    }
  }
  return out;
}

}  // namespace workstest
