/*
 * Assembles whole documents byte by byte and picks apart the trace lines that come back from
 * reading them. Build writes the body through Writer and fills in the header last, once positions
 * and lengths are known; the byte order follows from the spec's fileId. Table, Fields and
 * PictureDocument prepare a DocSpec for it. Layout reports where parts landed, and Put16At and
 * Put32At need that Layout together with the same DocSpec to overwrite values afterwards.
 */
#include "builder.hpp"
#include "support/trace_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mw12test {

namespace {

// Run pages must start at multiples of this size, because bin tables name them by position divided
// by it, in 16 bits.
constexpr uint32_t kPage = 512;

// Decides byte order as well as header and font table layout. An id outside these three is built
// as a Macintosh document.
bool Windows(uint16_t id) { return id == kWin1 || id == kWin2 || id == kWin2b; }

// A growing buffer with one byte order fixed at construction. Values can be appended or written at
// an absolute position, which is how lengths and header fields are filled in late.
class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  Bytes b;
  uint32_t size() const { return static_cast<uint32_t>(b.size()); }
  // Grows the buffer when the value lies past its end, filling any gap with zeros, so appending is
  // the same as writing at size(). Bits above the low 16 are dropped.
  void Put16(uint32_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    const auto lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    b[at] = big_ ? hi : lo;
    b[at + 1] = big_ ? lo : hi;
  }
  // Places the halves so that all four bytes follow one order: 0x00010203 becomes 00 01 02 03
  // big-endian and 03 02 01 00 little-endian.
  void Put32(uint32_t at, uint32_t v) {
    Put16(at + (big_ ? 2 : 0), v & 0xFFFF);
    Put16(at + (big_ ? 0 : 2), v >> 16);
  }
  void Add8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void Add16(uint32_t v) { Put16(size(), v); }
  void Add32(uint32_t v) { Put32(size(), v); }
  void AddText(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  // Rounds the size up to a whole page: 513 becomes 1024, while 512 stays as it is.
  void Pad() { b.resize((b.size() + kPage - 1) / kPage * kPage); }

 private:
  bool big_;
};

// Run pages covering [from, to) in chunks of `every` bytes (0: one chunk);
// one run per page without properties. The page numbers and boundaries.
struct Pages {
  // Holds one entry more than `pages`: page k covers bounds[k] up to bounds[k + 1].
  std::vector<uint32_t> bounds;
  std::vector<uint16_t> pages;
};

// With from 512, to 523 and every 4, the pages cover 512-516, 516-520 and 520-523, and bounds
// becomes 512, 516, 520, 523. The buffer must already end on a page boundary.
Pages AddRunPages(Writer& w, uint32_t from, uint32_t to, uint32_t every) {
  Pages p;
  // At least 1, so that an empty range still has a valid step.
  const uint32_t step = every == 0 ? std::max<uint32_t>(to - from, 1) : every;
  // The second condition gives an empty range one page, so the bin table has an entry even for a
  // document without text.
  for (uint32_t at = from; at < to || p.pages.empty(); at += step) {
    const uint32_t end = std::min(to, at + step);
    const uint32_t page = w.size();
    w.b.resize(page + kPage, 0);
    w.Put32(page, at);
    w.Put32(page + 4, end);
    // The offset byte follows the two 4-byte boundaries of the single run.
    w.b[page + 8] = 0;  // no properties
    // The last byte of a page holds its number of runs.
    w.b[page + kPage - 1] = 1;
    p.bounds.push_back(at);
    p.pages.push_back(static_cast<uint16_t>(page / kPage));
    if (end >= to) {
      p.bounds.push_back(end);
      break;
    }
  }
  return p;
}

// One page holding the given runs over [from, to): boundaries, property
// offsets, then the properties from the page's end down.
Pages AddPropertyPage(Writer& w, uint32_t from, uint32_t to, const std::vector<Run>& runs, bool para) {
  Pages p;
  const uint32_t page = w.size();
  w.b.resize(page + kPage, 0);
  const auto r = static_cast<uint32_t>(runs.size());
  // Properties grow down from here; the byte at 511 is kept for the run count.
  uint32_t free = kPage - 1;
  for (uint32_t i = 0; i < r; ++i) {
    const uint32_t start = from + runs[i].at;
    // A run ends where the next one begins, so the runs must be given in ascending order. The
    // shared boundary is written twice with the same value.
    const uint32_t end = i + 1 < r ? from + runs[i + 1].at : to;
    w.Put32(page + 4 * i, start);
    w.Put32(page + 4 * (i + 1), end);
    uint8_t offset = 0;
    if (!runs[i].props.empty()) {
      const Bytes& props = runs[i].props;
      const auto n = static_cast<uint32_t>(props.size());
      // Counts the properties with their length byte, r + 1 boundaries and r offset bytes against
      // the room left.
      if (n + 1 + 4 * (r + 1) + r > free) std::abort();  // more than a page holds
      // The start is rounded down to an even number because the offset byte stores half of it.
      // Three property bytes on a fresh page go to (511 - 4) & ~1 = 506, stored as 253.
      free = (free - n - 1) & ~1u;
      // Paragraph properties give their length in 16-bit words, which is why ParaProps pads to an
      // even size; character properties give it in bytes.
      w.b[page + free] = static_cast<uint8_t>(para ? n / 2 : n);
      std::copy(props.begin(), props.end(), w.b.begin() + page + free + 1);
      offset = static_cast<uint8_t>(free / 2);
    }
    // Offset 0 marks a run without properties, so those runs take no room in the lower part of the
    // page.
    w.b[page + 4 * (r + 1) + i] = offset;
  }
  w.b[page + kPage - 1] = static_cast<uint8_t>(r);
  p.bounds = {from, to};
  p.pages = {static_cast<uint16_t>(page / kPage)};
  return p;
}

// A bin table; its length.
uint32_t AddBinTable(Writer& w, const Pages& p) {
  // The boundaries come first, then the page numbers. A single page takes 2 * 4 + 2 = 10 bytes.
  const uint32_t at = w.size();
  for (uint32_t b : p.bounds) w.Add32(b);
  for (uint16_t page : p.pages) w.Add16(page);
  return w.size() - at;
}

}  // namespace

// Positions are noted while the parts are appended, and the header is filled from them at the end.
// A new part can go anywhere in the body, as long as the run pages stay on page boundaries.
Bytes Build(const DocSpec& spec, Layout* layoutOut) {
  Layout layout;
  const bool windows = Windows(spec.fileId);
  const bool win1 = spec.fileId == kWin1;
  const bool mac5 = spec.fileId == kMac5;
  Writer w(!windows);
  // Reserves the first page for the header, so the text starts at 512.
  w.b.resize(kPage, 0);
  // The text.
  layout.textStart = w.size();
  std::vector<uint32_t> filePos, cps;
  uint32_t cp = 0;
  for (const std::string& piece : spec.pieces) {
    filePos.push_back(w.size());
    cps.push_back(cp);
    cp += static_cast<uint32_t>(piece.size());
    w.AddText(piece);
    // The gap separates pieces in the file but not in character positions, so a reader has to go
    // through the piece table to find the text.
    if (!spec.adjacent && spec.inPieces) w.AddText("~gap~");
  }
  // The closing position: the piece table needs one more than there are pieces.
  cps.push_back(cp);
  // Leaves out gaps and trailing text, unlike textEnd, which the run pages must reach.
  const uint32_t mainLength = cp;
  w.AddText(spec.trailing);
  const uint32_t textEnd = w.size();
  // Without this the page numbers in the bin tables would not lead to the pages.
  w.Pad();
  layout.firstCharPage = w.size();
  const Pages charPages = spec.charRuns.empty()
                              ? AddRunPages(w, layout.textStart, textEnd, spec.charPageEvery)
                              : AddPropertyPage(w, layout.textStart, textEnd, spec.charRuns, false);
  const Pages paraPages = spec.paraRuns.empty()
                              ? AddRunPages(w, layout.textStart, textEnd, spec.paraPageEvery)
                              : AddPropertyPage(w, layout.textStart, textEnd, spec.paraRuns, true);

  // The style sheet: the built-in count, no names, the two definition
  // tables and the style list.
  const uint32_t style = w.size();
  // Without a style sheet the header still gets a position, with length 0.
  if (!spec.noStyleSheet) {
    w.Add16(spec.styles.builtIns);
    w.Add16(2);
    for (bool para : {false, true}) {
      const uint32_t table = w.size();
      // Room for the table's length, filled in below once it is known; the length includes these
      // two bytes.
      w.Add16(0);
      for (const Style& st : spec.styles.styles) {
        const std::optional<Bytes>& def = para ? st.para : st.chars;
        // 255 means no definition, which differs from a definition of length 0.
        if (!def) {
          w.Add8(255);
          continue;
        }
        w.Add8(static_cast<uint32_t>(def->size()));
        w.b.insert(w.b.end(), def->begin(), def->end());
      }
      w.Put16(table, w.size() - table);
    }
    w.Add16(static_cast<uint32_t>(spec.styles.styles.size()));
    for (const Style& st : spec.styles.styles) {
      w.Add8(0);
      w.Add8(st.basedOn);
    }
  }
  const uint32_t styleLen = w.size() - style;

  layout.fontTable = w.size();
  if (windows) {
    w.Add16(0);
    for (const Font& f : spec.fonts) {
      // Covers the family value, the name and its closing zero, but not this byte itself. "Times"
      // gives 8, or 7 for Windows 1, whose family value is one byte.
      const auto n = static_cast<uint32_t>(f.name.size() + 1 + (win1 ? 1 : 2));
      w.Add8(n);
      if (win1) {
        w.Add8(f.family);
      } else {
        w.Add16(f.family);
      }
      w.AddText(f.name);
      w.Add8(0);
    }
    w.Put16(layout.fontTable, w.size() - layout.fontTable);
  } else {
    // The Macintosh table begins with a count instead of a length, and its names have a length
    // byte and no closing zero.
    w.Add16(static_cast<uint32_t>(spec.fonts.size()));
    for (const Font& f : spec.fonts) {
      w.Add32(f.number);
      w.Add8(static_cast<uint32_t>(f.name.size()));
      w.AddText(f.name);
    }
  }
  const uint32_t fontLen = w.size() - layout.fontTable;

  layout.charBin = w.size();
  const uint32_t charBinLen = AddBinTable(w, charPages);
  const uint32_t paraBin = w.size();
  const uint32_t paraBinLen = AddBinTable(w, paraPages);

  // The sections (one without properties unless given), their property
  // lists after them.
  std::vector<Section> sectionList = spec.sections;
  // The default section ends with the main text, so it covers every piece.
  if (sectionList.empty()) sectionList.push_back({mainLength, std::nullopt});
  const uint32_t sections = w.size();
  w.Add32(0);
  for (const Section& sec : sectionList) w.Add32(sec.end);
  std::vector<uint32_t> propsAt;
  for (size_t k = 0; k < sectionList.size(); ++k) {
    w.Add16(0);
    // Remembers where the list position goes; it stays 0xFFFFFFFF for a section without
    // properties.
    propsAt.push_back(w.size());
    w.Add32(0xFFFFFFFF);
  }
  // Taken before the lists are appended, so it covers the table alone: 8 + 6 = 14 bytes for one
  // section.
  const uint32_t sectionLen = w.size() - sections;
  for (size_t k = 0; k < sectionList.size(); ++k) {
    if (!sectionList[k].props) continue;
    w.Put32(propsAt[k], w.size());
    w.Add8(static_cast<uint32_t>(sectionList[k].props->size()));
    w.b.insert(w.b.end(), sectionList[k].props->begin(), sectionList[k].props->end());
  }
  const uint32_t settings = w.size();
  w.b.resize(w.size() + 16, 0);
  // The settings block is written for every kind of document, but only the Windows 2 header points
  // to it.
  if (spec.defaultTab != 0) w.Put16(settings + 10, static_cast<uint16_t>(spec.defaultTab));

  layout.summary = w.size();
  if (!spec.summary.empty()) {
    w.Add16(0);
    if (windows) {
      for (const char* skipped : {"first", "second"}) {
        w.Add8(static_cast<uint32_t>(std::strlen(skipped)));
        w.AddText(skipped);
      }
    }
    for (const std::string& s : spec.summary) {
      w.Add8(static_cast<uint32_t>(s.size()));
      w.AddText(s);
    }
  }
  layout.summaryLen = w.size() - layout.summary;

  layout.pieceArea = w.size();
  if (spec.inPieces) {
    // Filler lists, each with its index as two bytes of data. They come before `lists`, so setting
    // both shifts the numbers by which pieces refer to `lists`.
    for (uint16_t i = 0; i < spec.modifierLists; ++i) {
      w.Add8(1);
      w.Add16(2);
      w.Add16(i);
    }
    for (const Bytes& list : spec.lists) {
      w.Add8(1);
      w.Add16(static_cast<uint32_t>(list.size()));
      w.b.insert(w.b.end(), list.begin(), list.end());
    }
    w.Add8(2);
    const auto n = static_cast<uint32_t>(spec.pieces.size());
    // n + 1 character positions of 4 bytes and n descriptors of 8: two pieces give 28.
    w.Add16(12 * n + 4);
    layout.pieceTable = w.size();
    for (uint32_t c : cps) w.Add32(c);
    for (uint32_t k = 0; k < n; ++k) {
      w.Add16(0);
      w.Add32(filePos[k]);
      // Pieces beyond the given modifiers get 0.
      w.Add16(k < spec.pieceModifiers.size() ? spec.pieceModifiers[k] : 0);
    }
  }
  const uint32_t pieceLen = w.size() - layout.pieceArea;

  // The header.
  auto pair = [&](uint32_t at, uint32_t pos, uint32_t len) {
    w.Put32(at, pos);
    w.Put16(at + 4, len);
  };
  if (windows) {
    w.Put16(0, win1 ? 0xA59B : 0xA5DB);
    w.b[11] = spec.encrypted ? 1 : 0;
    layout.textStartAt = 24;
    w.Put32(24, layout.textStart);
    w.Put32(52, mainLength);
    pair(94, style, styleLen);
    pair(178, layout.fontTable, fontLen);
    layout.fontLenAt = 182;
    pair(160, layout.charBin, charBinLen);
    layout.charBinLenAt = 164;
    pair(166, paraBin, paraBinLen);
    if (win1) {
      pair(268, layout.summary, layout.summaryLen);
      pair(274, layout.pieceArea, pieceLen);
    } else {
      pair(124, sections, sectionLen);
      w.Put32(274, settings);
      pair(280, layout.summary, layout.summaryLen);
      pair(286, layout.pieceArea, pieceLen);
    }
  } else {
    w.Put16(0, 0xFE37);
    w.Put16(2, mac5 ? 0x23 : 0x1C);
    layout.textStartAt = 20;
    w.Put32(20, layout.textStart);
    w.Put32(36, mainLength);
    pair(70, style, styleLen);
    pair(194, layout.fontTable, fontLen);
    layout.fontLenAt = 198;
    pair(118, layout.charBin, charBinLen);
    layout.charBinLenAt = 122;
    pair(124, paraBin, paraBinLen);
    // Version 4 documents hold the summary strings too if the spec has any, but nothing in their
    // header points to them.
    if (mac5) pair(212, layout.summary, layout.summaryLen);
    pair(172, layout.pieceArea, pieceLen);
  }
  // Inserted after every position is written, so the stored positions still count from the
  // document's start; layout.base carries the shift.
  if (spec.macHeader) {
    Bytes header(128, 0);
    header[1] = 8;
    std::memcpy(header.data() + 2, "MACDOC", 6);
    w.b.insert(w.b.begin(), header.begin(), header.end());
    layout.base = 128;
  }
  if (layoutOut != nullptr) *layoutOut = layout;
  return w.b;
}

// Adds the file header's length to pos. A position past the end grows the document, with zeros in
// between.
void Put16At(Bytes& doc, const DocSpec& spec, const Layout& layout, uint32_t pos, uint32_t v) {
  const size_t at = pos + layout.base;
  if (doc.size() < at + 2) doc.resize(at + 2);
  const auto lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
  const bool big = !Windows(spec.fileId);
  doc[at] = big ? hi : lo;
  doc[at + 1] = big ? lo : hi;
}

void Put32At(Bytes& doc, const DocSpec& spec, const Layout& layout, uint32_t pos, uint32_t v) {
  const bool big = !Windows(spec.fileId);
  Put16At(doc, spec, layout, pos + (big ? 2 : 0), v & 0xFFFF);
  Put16At(doc, spec, layout, pos + (big ? 0 : 2), v >> 16);
}

// Negative values come out in two's complement: -400 gives 70 FE.
Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A code with a 16-bit operand, little-endian.
Bytes Code16(uint8_t code, int v) { return Cat({{code}, Le16(v)}); }

DocSpec OneParagraph(uint16_t fileId, const std::string& text) {
  DocSpec spec;
  spec.fileId = fileId;
  spec.pieces = {text};
  return spec;
}

// Edges are stored instead of widths: left -108 with widths 2000 and 3000 gives -108, 1892 and
// 4892. With no descriptors given, the definition ends after the edges.
Bytes RowDefinition(int left, const std::vector<int>& widths, const std::vector<std::array<int, 5>>& cells,
                    bool big) {
  auto v16 = [&](int v) { return big ? Be16(v) : Le16(v); };
  Bytes op{static_cast<uint8_t>(widths.size())};
  int at = left;
  op = Cat({op, v16(at)});
  for (int w : widths) op = Cat({op, v16(at += w)});
  for (const auto& c : cells) {
    for (int v : c) op = Cat({op, v16(v)});
  }
  // The length counts what follows it. Two cells with two descriptors give 1 + 2 + 4 + 20 = 27.
  return Cat({{152}, v16(static_cast<int>(op.size())), op});
}

DocSpec Table(const TableDoc& t) {
  const bool mac = t.fileId == kMac5 || t.fileId == kMac4;
  const std::string end = mac ? "\r" : "\r\n";
  // The literals are split because \x07 would otherwise take the following B or a as another hex
  // digit.
  DocSpec spec = OneParagraph(t.fileId, t.cut ? "A\x07" "B" : "A\x07" "B\x07" "\x07" "after" + end);
  const Bytes cell = {24, 1};
  // The run starts are offsets in the text above: cell A at 0, cell B at 2, the row end at 4 and
  // "after" at 5. Changing the text means changing these.
  spec.paraRuns = {{0, ParaProps(0, cell)}, {2, ParaProps(0, cell)}};
  if (!t.cut) spec.paraRuns.push_back({4, ParaProps(0, Cat({cell, {25, 1}, t.rowCodes}))});
  if (!t.cut) spec.paraRuns.push_back({5, {}});
  return spec;
}

// Gives each field mark a run of its own. "x<19>PAGE<21>y" yields runs at 0, 1, 2, 6 and 7, of
// which 1 and 6 are special.
DocSpec Fields(const std::string& text) {
  DocSpec spec = OneParagraph(kWin2, text);
  const Bytes special = {0x00, 0x02};
  uint32_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 19 || c > 21) continue;
    // Avoids an empty run when a mark begins the text or directly follows another.
    if (i > at) spec.charRuns.push_back({at, {}});
    spec.charRuns.push_back({static_cast<uint32_t>(i), special});
    at = static_cast<uint32_t>(i + 1);
  }
  spec.charRuns.push_back({at, {}});
  spec.fonts = {{0, 0x12, "Times"}, {1, 0x22, "Arial"}};
  return spec;
}

// The style and six zero bytes, then the list. A list of even length leaves an odd total and gets
// a zero at the end, since run pages store the length in words.
Bytes ParaProps(uint8_t style, const Bytes& list) {
  Bytes b = {style, 0, 0, 0, 0, 0, 0};
  for (uint8_t c : list) b.push_back(c);
  if (b.size() % 2 != 0) b.push_back(0);
  return b;
}

// The total is written as given and not computed, so a test can state one that disagrees with the
// data.
Bytes WinPicture(const WinHeader& h, uint32_t dataBytes, const std::string& linkedName) {
  Writer w(false);
  w.Add32(h.total);
  w.Add16(h.header);
  w.Add16(h.kind);
  if (h.header > 8) {
    // Bytes 8 to 27 stay zero, which puts the goal size at 28, the crops at 36 and the frame at
    // 44. The borders then start at 46.
    w.b.resize(28, 0);
    for (uint16_t v : {h.goalWidth, h.goalHeight, h.scaleX, h.scaleY}) w.Add16(v);
    for (int16_t v : h.crops) w.Add16(static_cast<uint16_t>(v));
    w.Add16(h.frame);
  }
  if (h.header > 46) {
    for (uint16_t v : h.borders) w.Add16(v);
  }
  w.b.resize(std::max<size_t>(w.b.size(), h.header), 0);
  // Cuts fields the header length does not cover: a length of 30 keeps goalWidth and drops the
  // rest.
  w.b.resize(h.header);
  if (!linkedName.empty()) {
    w.Add8(static_cast<uint32_t>(linkedName.size()));
    w.AddText(linkedName);
  }
  for (uint32_t i = 0; i < dataBytes; ++i) w.Add8(0x40 + i % 32);
  return w.b;
}

// The frame lies at 6, the length value at 14, the shown frame at 22 and the data at 30. The
// length value is independent of dataBytes.
Bytes Mac5Picture(std::array<int16_t, 4> frame, std::array<int16_t, 4> shown, uint32_t lengthValue,
                  uint32_t dataBytes) {
  Writer w(true);
  w.b.resize(6, 0);
  for (int16_t v : frame) w.Add16(static_cast<uint16_t>(v));
  w.Add32(lengthValue);
  w.Add32(0);
  for (int16_t v : shown) w.Add16(static_cast<uint16_t>(v));
  for (uint32_t i = 0; i < dataBytes; ++i) w.Add8(0x60 + i % 32);
  return w.b;
}

PictureDoc PictureDocument(uint16_t fileId, const std::vector<Bytes>& pictures, bool macHeader,
                           void (*edit)(DocSpec&)) {
  const bool windows = Windows(fileId);
  const bool win2 = fileId == kWin2 || fileId == kWin2b;
  // Called twice, first without positions and then with them. Both results must have the same
  // size, so `edit` must not make the size depend on the positions.
  auto spec = [&](const std::vector<uint32_t>& positions) {
    DocSpec d;
    d.fileId = fileId;
    d.macHeader = macHeader;
    const std::string end = windows ? "\r\n" : "\r";
    std::string text;
    d.charRuns.push_back({0, {}});
    for (size_t i = 0; i < pictures.size(); ++i) {
      text += "Picture " + std::to_string(i + 1) + ": ";
      // The special bit and the picture position (Windows 2 at byte 14,
      // the others at byte 8).
      Bytes image(win2 ? 18 : 12, 0);
      image[1] = windows ? 0x02 : 0x40;
      // 0 on the first pass; the field has a fixed width, so the document does not move when the
      // value is filled in.
      const uint32_t pos = i < positions.size() ? positions[i] : 0;
      const size_t at = win2 ? 14 : 8;
      for (int k = 0; k < 4; ++k) {
        image[at + static_cast<size_t>(k)] = static_cast<uint8_t>(windows ? pos >> (8 * k) : pos >> (24 - 8 * k));
      }
      // This run covers just the picture character; the next one returns to no properties for the
      // line end and the text after it.
      d.charRuns.push_back({static_cast<uint32_t>(text.size()), image});
      text += '\x01';
      d.charRuns.push_back({static_cast<uint32_t>(text.size()), {}});
      text += end;
    }
    text += "The end." + end;
    d.pieces = {text};
    if (edit != nullptr) edit(d);
    return d;
  };
  Layout layout;
  // Built to learn the document's size, since the pictures begin right where it ends.
  const Bytes first = Build(spec({}), &layout);
  PictureDoc out;
  auto at = static_cast<uint32_t>(first.size() - layout.base);
  for (const Bytes& p : pictures) {
    out.positions.push_back(at);
    out.fileOffsets.push_back(at + layout.base);
    at += static_cast<uint32_t>(p.size());
  }
  out.bytes = Build(spec(out.positions));
  for (const Bytes& p : pictures) out.bytes.insert(out.bytes.end(), p.begin(), p.end());
  return out;
}

std::string Field(const std::string& line, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one.
  const std::string key = " " + name + "=";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  // For the last field on the line find gives npos, and substr then runs to the line's end.
  return line.substr(from, line.find(' ', from) - from);
}

std::string Second(const std::string& line) {
  const size_t at = line.find("second={");
  if (at == std::string::npos) return "";
  // 8 is the length of "second={".
  const size_t from = at + 8;
  return line.substr(from, line.find('}', from) - from);
}

sf::host::TraceResult Read(const Bytes& bytes, uint16_t fileId, sf::host::BreakPolicy policy) {
  return sf::host::TraceDocument(MACWIN12_PLUGIN, bytes, fileId, policy);
}

std::vector<std::string> Only(const std::vector<std::string>& lines,
                              std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(lines, names);
}

std::string PlainText(const std::vector<std::string>& lines) {
  sftest::TextMarks marks;
  marks.specials = {{"SO_SPECIAL_TAB", "\t"}, {"SO_SPECIAL_LINEBREAK", "\v"}, {"SO_SPECIAL_PAGEBREAK", "\f"}};
  marks.skipDocProperties = true;
  return sftest::TraceText(lines, marks);
}

}  // namespace mw12test
