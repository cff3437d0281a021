// Word for Windows 6 documents built in memory for the tests: a plain
// document with its text, runs, styles, sections, pieces, fonts and
// summary, and the same as the stream "WordDocument" of a compound file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace w6test {

using Bytes = std::vector<uint8_t>;
using sf::cfb_writer::PutLe16;
using sf::cfb_writer::PutLe32;

// A character run: its text bytes [from, to) and its modifier list.
struct CharRun {
  uint32_t from, to;
  Bytes list;
};

// A paragraph run: its text bytes [from, to), its style and modifier list.
struct ParaRun {
  uint32_t from, to;
  uint16_t style;
  Bytes list;
  bool none = false;  // the run has no properties
};

// A style of the style sheet (defined = false: its length is 0).
struct StyleDef {
  uint8_t kind = 1;  // 1 paragraph, 2 character
  uint16_t basedOn = 0x0FFF;
  uint16_t identifier = 0;
  Bytes paraList, charList;
  bool defined = true;
};

// A section: where it ends (a character position) and its properties.
struct SectionDef {
  uint32_t end;
  Bytes list;
};

struct DocSpec {
  std::string text;
  std::vector<ParaRun> paras;               // sorted, covering the text
  std::vector<StyleDef> styles;
  std::vector<SectionDef> sections;
  std::vector<uint16_t> pieceModifiers;     // one a piece, when given
  std::vector<Bytes> lists;                 // modifier lists of the piece area
  uint16_t defaultTab = 0;                  // 0: no settings block
  uint16_t format = 101;
  uint8_t flags = 0;
  uint16_t charSet = 0;
  std::vector<CharRun> runs;                // sorted, may leave gaps
  std::vector<std::string> fonts;
  std::vector<std::string> summary;         // the six strings after the two skipped
  std::vector<uint32_t> pieces;             // lengths of the pieces the text is cut into
  bool piecesInPlace = false;               // the pieces name the text where it is (runs then cover them)
};

constexpr uint32_t kTextAt = 512;

inline void Align(Bytes& b, size_t to) { b.resize((b.size() + to - 1) / to * to, 0); }

inline Bytes Build(const DocSpec& spec) {
  Bytes b(kTextAt, 0);
  PutLe16(b, 0, 0xA5DC);
  PutLe16(b, 2, spec.format);
  b[11] = spec.flags;
  PutLe16(b, 20, spec.charSet);
  const auto n = static_cast<uint32_t>(spec.text.size());
  PutLe32(b, 24, kTextAt);
  PutLe32(b, 52, n);
  b.insert(b.end(), spec.text.begin(), spec.text.end());
  // Pieces: the text in the order given, stored in the file in reverse.
  if (!spec.pieces.empty()) {
    Align(b, 16);
    const auto area = static_cast<uint32_t>(b.size());
    std::vector<uint32_t> cps{0};
    for (uint32_t len : spec.pieces) cps.push_back(cps.back() + len);
    std::vector<Bytes> lists = spec.lists;
    if (lists.empty()) lists.push_back({0x55, 0x66});  // a list the reader passes over
    for (const Bytes& l : lists) {
      b.push_back(1);
      b.push_back(static_cast<uint8_t>(l.size()));
      b.push_back(static_cast<uint8_t>(l.size() >> 8));
      b.insert(b.end(), l.begin(), l.end());
    }
    b.push_back(2);
    const auto k = static_cast<uint32_t>(spec.pieces.size());
    const size_t lengthAt = b.size();
    b.resize(b.size() + 4 + 4 * (k + 1) + 8 * k, 0);
    PutLe32(b, lengthAt, 4 * (k + 1) + 8 * k);
    for (uint32_t i = 0; i <= k; ++i) PutLe32(b, lengthAt + 4 + 4 * i, cps[i]);
    const size_t desc = lengthAt + 4 + 4 * (k + 1);
    // Each piece's bytes again, in reverse order, after the table.
    std::vector<uint32_t> at(k);
    for (uint32_t i = k; i-- > 0;) {
      at[i] = static_cast<uint32_t>(b.size());
      b.insert(b.end(), spec.text.begin() + cps[i], spec.text.begin() + cps[i + 1]);
    }
    for (uint32_t i = 0; i < k; ++i) {
      PutLe32(b, desc + 8 * i + 2, spec.piecesInPlace ? kTextAt + cps[i] : at[i]);
      if (i < spec.pieceModifiers.size()) PutLe16(b, desc + 8 * i + 6, spec.pieceModifiers[i]);
    }
    PutLe32(b, 352, area);
    PutLe32(b, 356, static_cast<uint32_t>(desc + 8 * k - area));
  }
  if (!spec.runs.empty()) {
    Align(b, 512);
    const auto page = static_cast<uint32_t>(b.size());
    Bytes p(512, 0);
    const auto r = static_cast<uint8_t>(spec.runs.size());
    p[511] = r;
    uint32_t prop = 4 * (r + 1u) + r;
    prop = (prop + 1) / 2 * 2;
    for (uint8_t j = 0; j < r; ++j) {
      PutLe32(p, 4u * j, kTextAt + spec.runs[j].from);
      const Bytes& l = spec.runs[j].list;
      if (l.empty()) continue;
      p[4u * (r + 1) + j] = static_cast<uint8_t>(prop / 2);
      p[prop] = static_cast<uint8_t>(l.size());
      std::copy(l.begin(), l.end(), p.begin() + prop + 1);
      prop = (prop + 1 + static_cast<uint32_t>(l.size()) + 1) / 2 * 2;
    }
    PutLe32(p, 4u * r, kTextAt + spec.runs.back().to);
    b.insert(b.end(), p.begin(), p.end());
    const auto bin = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 10, 0);
    PutLe32(b, bin, kTextAt);
    PutLe32(b, bin + 4, kTextAt + n);
    PutLe16(b, bin + 8, static_cast<uint16_t>(page / 512));
    PutLe32(b, 184, bin);
    PutLe32(b, 188, 10);
  }
  if (!spec.paras.empty()) {
    // 7-byte entries; the properties a word count w and 2 x w bytes. At
    // most 16 runs a page.
    std::vector<uint32_t> pages, firsts;
    for (size_t from = 0; from < spec.paras.size(); from += 16) {
      const size_t count = std::min<size_t>(16, spec.paras.size() - from);
      Align(b, 512);
      pages.push_back(static_cast<uint32_t>(b.size() / 512));
      firsts.push_back(kTextAt + spec.paras[from].from);
      Bytes p(512, 0);
      const auto r = static_cast<uint8_t>(count);
      p[511] = r;
      uint32_t prop = 4 * (r + 1u) + 7u * r;
      prop = (prop + 1) / 2 * 2;
      for (uint8_t j = 0; j < r; ++j) {
        const ParaRun& run = spec.paras[from + j];
        PutLe32(p, 4u * j, kTextAt + run.from);
        if (run.none) continue;
        Bytes body(2, 0);
        PutLe16(body, 0, run.style);
        body.insert(body.end(), run.list.begin(), run.list.end());
        if (body.size() % 2 != 0) body.push_back(0);
        p[4u * (r + 1) + 7u * j] = static_cast<uint8_t>(prop / 2);
        p[prop] = static_cast<uint8_t>(body.size() / 2);
        std::copy(body.begin(), body.end(), p.begin() + prop + 1);
        prop = (prop + 1 + static_cast<uint32_t>(body.size()) + 1) / 2 * 2;
      }
      PutLe32(p, 4u * r, kTextAt + spec.paras[from + count - 1].to);
      b.insert(b.end(), p.begin(), p.end());
    }
    const auto bin = static_cast<uint32_t>(b.size());
    const auto k = static_cast<uint32_t>(pages.size());
    b.resize(b.size() + 4 * (k + 1) + 2 * k, 0);
    for (uint32_t i = 0; i < k; ++i) {
      PutLe32(b, bin + 4 * i, firsts[i]);
      PutLe16(b, bin + 4 * (k + 1) + 2 * i, static_cast<uint16_t>(pages[i]));
    }
    PutLe32(b, bin + 4 * k, kTextAt + n);
    PutLe32(b, 192, bin);
    PutLe32(b, 196, 4 * (k + 1) + 2 * k);
  }
  if (!spec.styles.empty()) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4, 0);
    PutLe16(b, at, 2);  // the header: the count alone
    PutLe16(b, at + 2, static_cast<uint16_t>(spec.styles.size()));
    for (size_t i = 0; i < spec.styles.size(); ++i) {
      const StyleDef& st = spec.styles[i];
      Bytes def;
      if (st.defined) {
        def.resize(8, 0);
        PutLe16(def, 0, st.identifier);
        PutLe16(def, 2, static_cast<uint16_t>(st.kind | (st.basedOn << 4)));
        const std::string name = std::string("S").append(std::to_string(i));
        def.push_back(static_cast<uint8_t>(name.size()));
        def.insert(def.end(), name.begin(), name.end());
        def.push_back(0);
        if (name.size() % 2 != 0) def.push_back(0);
        auto part = [&def](const Bytes& body) {
          const size_t lengthAt = def.size();
          def.resize(def.size() + 2, 0);
          PutLe16(def, lengthAt, static_cast<uint16_t>(body.size()));
          def.insert(def.end(), body.begin(), body.end());
          if (body.size() % 2 != 0) def.push_back(0);
        };
        if (st.kind == 1) {
          Bytes para(2, 0);
          PutLe16(para, 0, static_cast<uint16_t>(i));
          para.insert(para.end(), st.paraList.begin(), st.paraList.end());
          part(para);
        }
        part(st.charList);
      }
      const size_t lengthAt = b.size();
      b.resize(b.size() + 2, 0);
      PutLe16(b, lengthAt, static_cast<uint16_t>(def.size()));
      b.insert(b.end(), def.begin(), def.end());
    }
    PutLe32(b, 96, at);
    PutLe32(b, 100, static_cast<uint32_t>(b.size() - at));
  }
  if (!spec.sections.empty()) {
    std::vector<uint32_t> props;
    for (const SectionDef& sec : spec.sections) {
      props.push_back(static_cast<uint32_t>(b.size()));
      b.push_back(static_cast<uint8_t>(sec.list.size()));
      b.push_back(0);
      b.insert(b.end(), sec.list.begin(), sec.list.end());
    }
    const auto at = static_cast<uint32_t>(b.size());
    const auto k = static_cast<uint32_t>(spec.sections.size());
    b.resize(b.size() + 4 * (k + 1) + 12 * k, 0);
    for (uint32_t i = 0; i < k; ++i) {
      PutLe32(b, at + 4 * (i + 1), spec.sections[i].end);
      PutLe32(b, at + 4 * (k + 1) + 12 * i + 2, props[i]);
    }
    PutLe32(b, 136, at);
    PutLe32(b, 140, 4 * (k + 1) + 12 * k);
  }
  if (spec.defaultTab != 0) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 12, 0);
    PutLe16(b, at + 10, spec.defaultTab);
    PutLe32(b, 336, at);
    PutLe32(b, 340, 12);
  }
  if (!spec.fonts.empty()) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 2, 0);
    for (const std::string& f : spec.fonts) {
      b.push_back(static_cast<uint8_t>(f.size() + 6));
      for (int i = 0; i < 5; ++i) b.push_back(0);
      b.insert(b.end(), f.begin(), f.end());
      b.push_back(0);
    }
    PutLe16(b, at, static_cast<uint16_t>(b.size() - at));
    PutLe32(b, 208, at);
    PutLe32(b, 212, static_cast<uint32_t>(b.size() - at));
  }
  if (!spec.summary.empty()) {
    const auto at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4, 0);  // two bytes, then the two strings not sent (empty)
    for (const std::string& s : spec.summary) {
      b.push_back(static_cast<uint8_t>(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    PutLe32(b, 344, at);
    PutLe32(b, 348, static_cast<uint32_t>(b.size() - at));
  }
  return b;
}

// The document as the stream `name` beside the other entries of the root
// storage (by default a stream "ObjectPool").
inline Bytes Compound(const Bytes& document, const char* name = "WordDocument",
                      std::vector<sf::cfb_writer::Node> others = {sf::cfb_writer::Node::Text("ObjectPool", "x")}) {
  using sf::cfb_writer::Node;
  std::vector<Node> children;
  children.push_back(Node::Stream(name, document));
  for (Node& n : others) children.push_back(std::move(n));
  return sf::cfb_writer::Write(Node::Storage("Root Entry", std::move(children))).bytes;
}

inline sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId = 1082,
                           sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WINWORD6_PLUGIN, bytes, fileId, policy);
}

inline std::string Text(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  const auto r = Read(bytes, 1082, policy);
  EXPECT_TRUE(r.opened) << r.openResult << " " << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults[0]);
  return sftest::TraceText(r.lines);
}


// ---- pictures ----

// A stored picture: a header of h bytes (above 8: goal size, scales 500
// and 2000, crops 100, -50, 200, 150) and n bytes of data.
inline Bytes StoredPicture(uint16_t h, uint32_t n, uint16_t goalWidth, uint16_t goalHeight) {
  Bytes b(std::max<size_t>(h, 8), 0);
  PutLe32(b, 0, h + n);
  PutLe16(b, 4, h);
  PutLe16(b, 6, 8);
  if (h > 8) {
    b.resize(std::max<size_t>(h, 46), 0);
    PutLe16(b, 28, goalWidth);
    PutLe16(b, 30, goalHeight);
    PutLe16(b, 32, 500);
    PutLe16(b, 34, 2000);
    const int16_t crops[4] = {100, -50, 200, 150};
    for (int i = 0; i < 4; ++i) PutLe16(b, 36 + 2 * static_cast<unsigned>(i), static_cast<uint16_t>(crops[i]));
    b.resize(h);
  }
  for (uint32_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(0x40 + i % 32));
  return b;
}

// A linked picture of kind 98 or 94: a 56-byte header (goal 1440 x 1440,
// scales 1000), the name's length and the name.
inline Bytes LinkedPicture(uint16_t kind, const std::string& name) {
  Bytes b(56, 0);
  PutLe16(b, 4, 56);
  PutLe16(b, 6, kind);
  PutLe16(b, 28, 1440);
  PutLe16(b, 30, 1440);
  PutLe16(b, 32, 1000);
  PutLe16(b, 34, 1000);
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  PutLe32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

// The first n of the 76 bytes of an object's presentation stream: goal
// 3000 x 2000, scales 1500 and 1000, crops 10, 20, 30, 40, no borders.
inline Bytes Presentation(size_t n) {
  Bytes b(76, 0);
  PutLe32(b, 20, 3000);
  PutLe32(b, 24, 2000);
  PutLe32(b, 44, 1500);
  PutLe32(b, 48, 1000);
  for (uint32_t i = 0; i < 4; ++i) PutLe32(b, 52 + 4 * i, 10 * (i + 1));
  b.resize(n);
  return b;
}

// A picture character's run: a stored picture (its data follows the
// document), an embedded object (its number; the run also sets scales
// 1000 and crops 1, 2, 3, 4) or a stored picture whose run also has a
// one-byte code set (71 a data run, 118 an object run).
struct PictureRun {
  Bytes data;
  uint32_t object = 0;
  bool isObject = false;
  uint8_t flag = 0;
  static PictureRun Stored(Bytes b) { return {std::move(b), 0, false, 0}; }
  static PictureRun Object(uint32_t number) { return {{}, number, true, 0}; }
  static PictureRun Flagged(uint8_t code) { return {{0x0C, 0, 0, 0, 0x08, 0, 0x08, 0, 0, 0, 0, 0}, 0, false, code}; }
};

struct PictureDoc {
  Bytes bytes;
  std::vector<uint32_t> positions;  // of the stored pictures, in run order (0 for objects)
};

// "Picture N: <1>" a paragraph, then "The end."; made on Windows unless
// onWindows is false (header byte 18).
inline PictureDoc PictureDocument(const std::vector<PictureRun>& runs, bool onWindows = true) {
  auto spec = [&](const std::vector<uint32_t>& positions) {
    DocSpec d;
    for (size_t i = 0; i < runs.size(); ++i) {
      const PictureRun& r = runs[i];
      const auto from = static_cast<uint32_t>(d.text.size());
      d.text.append("Picture ").append(std::to_string(i + 1)).append(": ");
      const auto at = static_cast<uint32_t>(d.text.size());
      d.runs.push_back({from, at, {}});
      const uint32_t pos = r.isObject ? r.object : i < positions.size() ? positions[i] : 0;
      Bytes list = {68, 0, 0, 0, 0, 0, 117, 1};  // 68: a byte, then the position
      PutLe32(list, 2, pos);
      if (r.isObject) {
        list.insert(list.end(), {75, 1, 120, 0});
        for (int v : {1000, 1000, 1, 2, 3, 4}) list.insert(list.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
      }
      if (r.flag != 0) list.insert(list.end(), {r.flag, 1});
      d.runs.push_back({at, at + 1, list});
      d.text += "\x01\r";
    }
    const auto from = static_cast<uint32_t>(d.text.size());
    d.text += "The end.\r";
    d.runs.push_back({from, static_cast<uint32_t>(d.text.size()), {}});
    return d;
  };
  PictureDoc out;
  auto at = static_cast<uint32_t>(Build(spec({})).size());
  for (const PictureRun& r : runs) {
    out.positions.push_back(r.isObject ? 0 : at);
    at += static_cast<uint32_t>(r.data.size());
  }
  out.bytes = Build(spec(out.positions));
  out.bytes[18] = onWindows ? 0 : 1;
  for (const PictureRun& r : runs) out.bytes.insert(out.bytes.end(), r.data.begin(), r.data.end());
  return out;
}

// The picture fixtures. In a compound file: a stored picture, a linked
// one and three embedded objects (with a PICT stream, with only META, and
// one "ObjectPool" does not hold). Plain and made on a Macintosh: a stored
// picture of 300 bytes and an object.
inline Bytes PictureFixture(bool compound) {
  using sf::cfb_writer::Node;
  if (!compound) {
    return PictureDocument({PictureRun::Stored(StoredPicture(68, 300, 2880, 1440)), PictureRun::Object(1)}, false)
        .bytes;
  }
  const PictureDoc doc =
      PictureDocument({PictureRun::Stored(StoredPicture(68, 40, 2880, 1440)), PictureRun::Stored(LinkedPicture(98, "CHART.WMF")),
                       PictureRun::Object(1), PictureRun::Object(2), PictureRun::Object(3)});
  Bytes meta(8, 0);
  for (int i = 0; i < 32; ++i) meta.push_back(static_cast<uint8_t>('m'));
  std::vector<Node> objects = {
      Node::Storage("_000000001", {Node::Stream("\x03PIC", Presentation(76)), Node::Stream("\x03META", meta),
                                   Node::Stream("\x03PICT", Bytes(24, 'p'))}),
      Node::Storage("_000000002", {Node::Stream("\x03PIC", Presentation(76)), Node::Stream("\x03META", meta)})};
  return Compound(doc.bytes, "WordDocument", {Node::Storage("ObjectPool", std::move(objects))});
}

}  // namespace w6test
