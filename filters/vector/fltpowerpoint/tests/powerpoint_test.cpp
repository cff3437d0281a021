// The plug-in through the host: the open's answers (plain stores, stores
// inside compound files, refused ones), the sections of the slides with
// their headers and colour tables, returns to slides, and the breaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder.hpp"
#include "draw_builder.hpp"
#include "cfb_writer.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace {

using namespace ppttest;
using Lines = std::vector<std::string>;

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1538) {
  return sf::host::TraceDocument(PPT_PLUGIN, bytes, fileId);
}

Bytes Compound(const Bytes& store, const std::string& name = "PP40") {
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream(name, store), Node::Text("Other", "x")})).bytes;
}

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

std::string Entry(int r, int g, int b) {
  return "SODEFINEPALETTEENTRY red=" + std::to_string(r) + " green=" + std::to_string(g) + " blue=" + std::to_string(b);
}

// The lines of each section, the section's own break included.
std::vector<Lines> Sections(const Lines& lines) {
  std::vector<Lines> out;
  for (const std::string& l : lines) {
    if (l.rfind("SOSETSECTIONTYPE", 0) == 0) out.emplace_back();
    if (!out.empty()) out.back().push_back(l);
  }
  return out;
}

TEST(PowerPoint, OpensPlainAndCompoundStores) {
  const Bytes store = Build(Slides(2));
  ASSERT_EQ(store[0], 0xED);
  ASSERT_EQ(store[3], 0x0B);
  const auto plain = Trace(store);
  ASSERT_TRUE(plain.opened) << plain.openResult;
  EXPECT_TRUE(plain.faults.empty()) << plain.faults.front();
  EXPECT_TRUE(plain.hostNotes.empty()) << plain.hostNotes.front();
  EXPECT_EQ(std::string(plain.openInfo.typeName), "PowerPoint");
  EXPECT_EQ(plain.openInfo.fileClass, FILECLASS_VECTOR);
  EXPECT_EQ(plain.openInfo.charSet, CHARSET_ANSI);
  ASSERT_EQ(Sections(plain.lines).size(), 2u);
  // The FileId is not looked at.
  EXPECT_EQ(Trace(store, 1).lines, plain.lines);

  const auto compound = Trace(Compound(store));
  ASSERT_TRUE(compound.opened) << compound.openResult;
  EXPECT_EQ(compound.lines, plain.lines);
  EXPECT_TRUE(compound.hostNotes.empty()) << compound.hostNotes.front();
}

TEST(PowerPoint, RefusedDocumentsKeepNothingOpen) {
  const Bytes store = Build(Slides(1));
  Bytes bad = store;
  bad[1] = 0;
  Bytes macintosh = store;  // the other byte order's magic
  macintosh[0] = 0x0B, macintosh[1] = 0xAD, macintosh[2] = 0xDE, macintosh[3] = 0xED;
  const struct {
    const char* name;
    Bytes bytes;
    int16_t result;
  } cases[] = {
      {"bad magic", bad, -2},
      {"big-endian magic", macintosh, -2},
      {"compound, bad magic", Compound(bad), -2},
      {"compound, big-endian magic", Compound(macintosh), -2},
      {"compound without the stream", Compound(store, "PP41"), -5},
      {"four bytes", Bytes{0xED, 0xDE, 0xAD, 0x0B}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes);
    EXPECT_EQ(r.openResult, c.result);
    EXPECT_TRUE(r.hostNotes.empty()) << r.hostNotes.front();
    EXPECT_EQ(std::string(r.openInfo.typeName), "PowerPoint");
  }
}

TEST(PowerPoint, SlideHeaderAndPalette) {
  PresentationSpec p = Slides(1);
  p.left = -10, p.top = 20, p.right = 5000, p.bottom = 3000;
  const auto r = Trace(Build(p));
  const Lines s = Sections(r.lines).at(0);
  // The colour table comes before the header.
  // Type, palette, header, the read's background and fill modes, break.
  ASSERT_EQ(s.size(), 1u + 1 + 16 + 1 + 1 + 2 + 1);
  EXPECT_EQ(s[1], "SOBEGINPALETTE");
  EXPECT_EQ(s[18], "SOENDPALETTE");
  EXPECT_EQ(s[19], "SODEFINEVECTOR header={size=20 left=-10 top=20 right=5000 bottom=3000 xUnitsPerInch=576 "
                   "yUnitsPerInch=576 flags=0x0002(SO_VECFLAG_PALETTE) background=0x01000000}");
  // Scheme 0 holds 0 to 7, the default palette 8 to 15.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s[2 + i], Entry(0x80 + static_cast<int>(i), 0, static_cast<int>(i))) << i;
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(s[2 + i], Entry(16 * static_cast<int>(i), 16 * static_cast<int>(i), 16 * static_cast<int>(i))) << i;
  EXPECT_EQ(s[22], "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(PowerPoint, ColourSchemeChoice) {
  PresentationSpec p = Slides(4);
  p.schemes = {{7, {}}, {2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}};
  p.slides[1].drawing.scheme = 1;
  p.slides[2].drawing.scheme = 2;  // outside the list: the default palette alone
  p.slides[3].drawing.scheme = 0;
  p.slides[3].drawing.flags = 2;   // the master's scheme
  p.masterDrawing.scheme = 1;
  p.paletteCount = 20;             // past both: nothing for 16 to 19
  const std::vector<Lines> s = Sections(Trace(Build(p)).lines);
  ASSERT_EQ(s.size(), 4u);
  const auto palette = [](const Lines& l) { return With(l, "SODEFINEPALETTEENTRY"); };
  EXPECT_EQ(palette(s[0]).size(), 16u);
  const Lines second = palette(s[1]);
  ASSERT_EQ(second.size(), 16u);
  EXPECT_EQ(second[0], Entry(1, 2, 3));
  EXPECT_EQ(second[2], Entry(7, 8, 9));
  EXPECT_EQ(second[3], Entry(48, 48, 48));
  const Lines third = palette(s[2]);
  ASSERT_EQ(third.size(), 16u);
  EXPECT_EQ(third[0], Entry(0, 0, 0));
  EXPECT_EQ(third[7], Entry(112, 112, 112));
  EXPECT_EQ(palette(s[3]), second);
}

TEST(PowerPoint, BreaksAndEmptyStores) {
  const auto breaks = [](const Bytes& b) { return With(Trace(b).lines, "SOBREAK"); };
  EXPECT_EQ(breaks(Build(Slides(3))), (Lines{"SOBREAK code=SO_BREAK_SECTION info=0", "SOBREAK code=SO_BREAK_SECTION info=0",
                                             "SOBREAK code=SO_BREAK_EOF info=0"}));
  // No document object: one section with nothing in it.
  StoreBuilder none;
  none.Add(Bytes(8, 0));
  none.SetRoot(ByteWriter().Word(0).Word(0x8000).bytes());
  const auto r = Trace(none.Build());
  EXPECT_EQ(r.lines, (Lines{"SOSETSECTIONTYPE type=SO_SECTION_VECTOR", "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // No slides: the same.
  EXPECT_EQ(Trace(Build(Slides(0))).lines, r.lines);
  // A holder that is its own list: a list of as many elements as its
  // first word says (0 here), read while the holder is in use.
  PresentationSpec self = Slides(2);
  self.listIsHolder = true;
  const auto selfRead = Trace(Build(self));
  EXPECT_TRUE(selfRead.opened);
  EXPECT_TRUE(selfRead.faults.empty()) << selfRead.faults.front();
  EXPECT_EQ(selfRead.lines, r.lines);
  // A count beyond the slides the list holds: as many sections as slides.
  PresentationSpec more = Slides(2);
  more.slideCount = 9;
  EXPECT_EQ(Sections(Trace(Build(more)).lines).size(), 2u);
}

// The tables of 9000 handles and an object of 70 000 bytes are read whole
// (beyond one 16-bit read).
TEST(PowerPoint, LargeTablesAndObjects) {
  StoreBuilder s;
  for (int i = 0; i < 8990; ++i) s.Add(Bytes{static_cast<uint8_t>(i)});
  PresentationSpec p = Slides(1);
  p.schemes = {{0, {{1, 2, 3}}}};
  p.schemesFrom = 17000;  // the scheme's entry 102 018 bytes into its list
  p.slides[0].drawing.scheme = 17000;
  const auto r = Trace(Build(p, s));
  ASSERT_TRUE(r.opened) << r.openResult;
  const Lines entries = With(r.lines, "SODEFINEPALETTEENTRY");
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0], Entry(1, 2, 3));
  EXPECT_EQ(entries[1], Entry(16, 16, 16));
}

// Slides visited out of order and twice give what the first read gave.
TEST(PowerPoint, ReturnsToSlides) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(PPT_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  PresentationSpec p = Slides(3);
  p.schemes = {{7, {}}, {3, {{9, 9, 9}}}, {1, {{5, 5, 5}}}};
  p.slides[1].drawing.scheme = 1;
  p.slides[2].drawing.scheme = 2;
  // Each slide begins with the pen and brush the one before ended with:
  // still sent, whichever slide came before.
  ShapeSpec thin, thick;
  thick.lineWidth = 6, thick.fill = 4;
  AddShapes(p.slides[0].drawing, {thick, thin});
  AddShapes(p.slides[1].drawing, {thin, thick});
  AddShapes(p.slides[2].drawing, {thick});
  p.slides[2].drawing.flags = 1;
  AddShapes(p.masterDrawing, {thin});
  sf::host::MemoryFile file(Build(p));
  sf::host::Document doc(plugin, file);
  sf::host::TraceSink trace;
  doc.AddSink(&trace);
  ASSERT_TRUE(doc.Open(1538, ""));
  std::vector<sf::host::Bookmark> starts;
  std::vector<size_t> from;
  for (;;) {
    auto mark = doc.Mark();
    ASSERT_TRUE(mark);
    starts.push_back(*mark);
    from.push_back(trace.lines().size());
    const auto step = doc.Step();
    ASSERT_NE(step, sf::host::StepResult::Failed);
    if (step == sf::host::StepResult::Ended) break;
  }
  ASSERT_EQ(starts.size(), 3u);
  const Lines first = trace.lines();
  for (size_t slide : {size_t{0}, size_t{2}, size_t{0}, size_t{1}, size_t{1}}) {
    SCOPED_TRACE(slide);
    ASSERT_TRUE(doc.Restore(starts[slide]));
    const size_t at = trace.lines().size();
    const auto step = doc.Step();
    EXPECT_EQ(step, slide == 2 ? sf::host::StepResult::Ended : sf::host::StepResult::SectionEnded);
    const Lines again(trace.lines().begin() + static_cast<std::ptrdiff_t>(at), trace.lines().end());
    const size_t end = slide + 1 < from.size() ? from[slide + 1] : first.size();
    const Lines before(first.begin() + static_cast<std::ptrdiff_t>(from[slide]), first.begin() + static_cast<std::ptrdiff_t>(end));
    // The section is announced again without being traced: the read's
    // lines are the end of the first read's.
    ASSERT_LE(again.size(), before.size());
    EXPECT_TRUE(std::equal(again.rbegin(), again.rend(), before.rbegin()));
    EXPECT_EQ(With(again, "SO_DRAWATTR_PEN").size(), 2u);
  }
  doc.Close();
}

}  // namespace
