// Text blocks: commands, runs and paragraphs, styles, numbering, bullets,
// turned and zero-width boxes, long texts across windows and continuation
// records, and stops after paragraph ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder.hpp"
#include "trace_lines.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"

namespace {

using namespace fltest;

Bytes OnePage(const std::vector<Bytes>& records, const std::vector<Bytes>& before = {}) {
  std::vector<Bytes> all = {SetupRecord(208, 0, 0, 11520, 8640)};
  all.insert(all.end(), before.begin(), before.end());
  all.push_back(Page());
  all.insert(all.end(), records.begin(), records.end());
  all.push_back(End());
  return Doc(all);
}

sf::host::TraceResult Clean(const Bytes& bytes) {
  auto r = Trace(bytes);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  return r;
}

// The calls from the text frame's start to its end.
Lines Frame(const sf::host::TraceResult& r) {
  Lines out;
  bool on = false;
  for (const std::string& l : r.lines) {
    if (Has(l, "SO_OBJ_TEXTFRAMESTART")) on = true;
    if (on && !Has(l, "SODEFINEPALETTEENTRY")) out.push_back(l);
    if (Has(l, "SO_OBJ_TEXTFRAMEDONE")) on = false;
  }
  return out;
}

// The texts of the runs, in order.
std::vector<std::string> Runs(const Lines& lines) {
  std::vector<std::string> out;
  for (const std::string& l : With(lines, "SO_OBJ_TEXTRUN")) {
    const size_t q = l.find("chars=\"");
    out.push_back(q == std::string::npos ? l : l.substr(q + 7, l.rfind('"') - q - 7));
  }
  return out;
}

TEST(FreelanceText, ACommandAWordAndAParagraphEnd) {
  const auto r = Clean(OnePage({TextBlock("<+fs=300>Hello<=>")}));
  const Lines f = Frame(r);
  ASSERT_GE(f.size(), 8u);
  const Lines fonts = With(f, "SO_DRAWATTR_FONT");
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(Has(fonts[0], "height=-300")) << fonts[0];
  EXPECT_EQ(With(f, "SO_DRAWATTR_PARAINDENTS").size(), 2u);  // the paragraph and the one after '='
  EXPECT_TRUE(Has(With(f, "SO_DRAWATTR_TEXTALIGN")[0], "value=1"));
  EXPECT_EQ(With(f, "SO_DRAWATTR_PARASPACING").size(), 2u);
  const auto runs = Runs(f);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], "Hello");
  EXPECT_EQ(runs[1], "");  // the last run goes out even when empty
  EXPECT_EQ(With(f, "SO_OBJ_TEXTLINEDONE").size(), 2u);
  // A break after the paragraph end and one after the block.
  EXPECT_EQ(With(r.lines, "SO_BREAK_VECTORRECORD").size(), 2u);
}

TEST(FreelanceText, CodePage850) {
  const auto r = Clean(OnePage({TextBlock("a\x81\xE1\xF0")}));
  const Lines runs = With(r.lines, "SO_OBJ_TEXTRUN");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(Has(runs[0], "chars=\"a\\xFC\\xDF-\"")) << runs[0];  // 0x81, 0xE1, 0xF0
}

TEST(FreelanceText, PlaceholdersOnMasterPagesSendNothing) {
  const Bytes bytes = Doc({Master(), TextBlock("Click to add a title"), Override(1, 2), Rec(7, {}),
                           TextBlock("kept"), Page(1), TextBlock("on the page"), Rec(7, {}), End()});
  const auto r = Clean(bytes);
  EXPECT_EQ(Runs(r.lines), (std::vector<std::string>{"kept", "on the page"}));
}

TEST(FreelanceText, NumberBullets) {
  struct Case {
    const char* kind;
    int paragraphs;
    const char* expected;  // the last paragraph's number
  };
  const Case cases[] = {
      {"218", 14, "XIV."}, {"218", 19, "XIX."}, {"218", 20, "XX."},  {"218", 256, "CCLVI."},
      {"217", 10, "10."},  {"217", 100, "100."}, {"219", 3, "C."},  {"220", 2, "b."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.paragraphs));
    std::string text = std::string("<+bu=\\") + c.kind + ">";
    for (int i = 1; i < c.paragraphs; ++i) text += "x<=>";
    text += "x";
    const auto r = Clean(OnePage({TextBlock(text)}));
    const Lines numbers = With(r.lines, "SO_OBJ_TEXTAT");
    ASSERT_EQ(numbers.size(), static_cast<size_t>(c.paragraphs));
    EXPECT_TRUE(Has(numbers.back(), std::string("\"") + c.expected + "\"")) << numbers.back();
    EXPECT_TRUE(Has(numbers.back(), "align=26")) << numbers.back();
  }
}

TEST(FreelanceText, LevelsCountersAndNumbering) {
  // Level 2 counts its own paragraphs; a command without a level (the
  // paragraph end's) is back at level 1, and going down again starts level
  // 2 afresh.
  const auto r = Clean(OnePage({TextBlock("<+bu=\\217>a<=><Level2>b<=>c<=><Level1>d<=><Level2>e")}));
  std::vector<std::string> numbers;
  for (const std::string& l : With(r.lines, "SO_OBJ_TEXTAT")) numbers.push_back(l.substr(l.find('"')));
  EXPECT_EQ(numbers, (std::vector<std::string>{"\"1.\"", "\"1.\"", "\"2.\"", "\"3.\"", "\"1.\""}));
  // Level0 and Level9 are clamped; the numbering part names styles for
  // levels 0 and 3 (and 25, dropped).
  TextFields f;
  f.numbering = "nxxxx,r,7nxxxxyyyy4,r,8nxxxxyyyy26,r,9";
  const Bytes styled = OnePage({TextBlock("<Level0>a<=><Level9>b<=><Level4>c", f)},
                               {Styles({{7, "fs=111,"}, {8, "fs=444,"}, {9, "fs=999,"}})});
  const auto s = Clean(styled);
  const Lines fonts = With(s.lines, "SO_DRAWATTR_FONT");
  ASSERT_FALSE(fonts.empty());
  for (const std::string& f2 : fonts) EXPECT_FALSE(Has(f2, "height=-999")) << f2;
  EXPECT_TRUE(Has(fonts[0], "height=-111")) << fonts[0];  // Level0 is level 1
  EXPECT_TRUE(Has(fonts.back(), "height=-444")) << fonts.back();
}

TEST(FreelanceText, StylesAndTheLockedColour) {
  const std::vector<Bytes> styles = {Styles({{0, "fc=20,fs=200,qm=2,"}, {3, "fc=30,fe=35,"}})};
  TextFields f;
  f.numbering = "nxxxx,r,0nxxxxyyyy2,r,3";
  const auto r = Clean(OnePage({TextBlock("<+fc=25>a<Level2>b", f)}, styles));
  const Lines colours = With(r.lines, "SO_DRAWATTR_TEXTCOLOR");
  ASSERT_GE(colours.size(), 2u);
  EXPECT_TRUE(Has(colours[0], "0x01000002")) << colours[0];       // the block's style
  EXPECT_TRUE(Has(colours.back(), "0x01000007")) << colours.back();  // fc=25
  // Level 2's style: its colour is locked out, its effects apply.
  for (const std::string& c : colours) EXPECT_FALSE(Has(c, "0x0100000C")) << c;
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  EXPECT_TRUE(Has(fonts.back(), "weight=700") && Has(fonts.back(), "italic=1")) << fonts.back();
  EXPECT_TRUE(Has(With(r.lines, "SO_DRAWATTR_TEXTALIGN")[0], "value=3"));
}

TEST(FreelanceText, LongValuesAndFaceNames) {
  const std::string face(60, 'F');
  const std::string value(200, '7');
  const auto r = Clean(OnePage({TextBlock("<+fn=" + face + "+fs=" + value + "+bu=\\300>a<=><+bu=N_N46>b")}));
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  ASSERT_FALSE(fonts.empty());
  EXPECT_TRUE(Has(fonts[0], "faceName=\"" + std::string(31, 'F') + "\"")) << fonts[0];
  EXPECT_EQ(With(r.lines, "SO_OBJ_BLOCKSTART").size(), 0u);  // 300 counts as none, -10 too
}

TEST(FreelanceText, BulletShapes) {
  for (int kind = 1; kind <= 22; ++kind) {
    SCOPED_TRACE(kind);
    const auto r = Clean(OnePage({TextBlock("<+bz=60+bc=20+bu=\\" + std::to_string(kind) + ">a")}));
    const Lines f = Frame(r);
    const auto start = std::find_if(f.begin(), f.end(), [](const std::string& l) { return Has(l, "SO_OBJ_BLOCKSTART"); });
    ASSERT_NE(start, f.end());
    EXPECT_TRUE(Has(*start, "left=0 top=120 right=160 bottom=0")) << *start;
    EXPECT_TRUE(Has(*(start - 1), "SO_DRAWATTR_PEN") && Has(*(start - 1), "color=0x01000002")) << *(start - 1);
    EXPECT_TRUE(Has(*(start + 1), "SO_OBJ_")) << *(start + 1);
  }
}

Bytes BlockList() {
  Bytes b = Rec(83, {});
  b << Rec(59, {}) << Path({0, 0}, {Line({{10, 10}})}) << Rec(12, {}) << Path({0, 0}, {Line({{1, 1}})}) << Rec(84, {});
  return b;
}

TEST(FreelanceText, StoredBlockBullets) {
  // Block 0 is the group (extent from its path: -100, -50 to 300, 200),
  // block 1 the single path.
  const auto r = Clean(OnePage({TextBlock("<+bz=40+bu=\\23>a<=><+bu=\\40>b<=><+bu=\\200>c")}, {BlockList()}));
  const Lines transforms = With(r.lines, "SO_DRAWATTR_TRANSFORM");
  ASSERT_EQ(transforms.size(), 2u);
  // (The list's extents are read as minimum x, minimum y, maximum x,
  // maximum y from the path's rectangle -100, 200, 300, -50.)
  EXPECT_TRUE(Has(transforms[0], "offset=(100,-200)")) << transforms[0];
  EXPECT_TRUE(Has(transforms[0], "scaleX=80/400 scaleY=80/400")) << transforms[0];
  EXPECT_TRUE(Has(transforms[1], "count=1 entries=[{kind=0x0001")) << transforms[1];
  const Lines starts = With(r.lines, "SO_OBJ_BLOCKSTART");
  ASSERT_EQ(starts.size(), 2u);  // kind 40 names block 17 of 2: nothing
  EXPECT_TRUE(Has(starts[0], "left=-100 top=-50 right=433 bottom=200")) << starts[0];
  // The block's path inside the bullet, with the wide replay pen and no break.
  const Lines pens = With(r.lines, "widthX=10");
  EXPECT_FALSE(pens.empty());
}

TEST(FreelanceText, TurnedAndZeroWidthBoxes) {
  TextFields turned;
  turned.flags = 1;
  turned.angle = 450;
  turned.pivot = {7, 8};
  turned.l = 0x12345;
  const auto r = Clean(OnePage({TextBlock("a", turned)}));
  const Lines groups = With(r.lines, "SO_OBJ_XFORMGROUPSTART");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(Has(groups[0], "center=(1100,300)")) << groups[0];
  EXPECT_TRUE(Has(groups[0], "angle=450")) << groups[0];
  EXPECT_EQ(With(r.lines, "SO_OBJ_XFORMGROUPDONE").size(), 1u);
  EXPECT_TRUE(Has(With(r.lines, "SO_OBJ_TEXTFRAMESTART")[0], "words=[1 9029 450 7 8]"))
      << With(r.lines, "SO_OBJ_TEXTFRAMESTART")[0];

  TextFields zero;
  zero.corners = {{1000, 500}, {1000, 500}, {1000, 100}, {1000, 100}};
  const auto left = Clean(OnePage({TextBlock("a", zero)}));
  EXPECT_TRUE(Has(With(left.lines, "SO_OBJ_TEXTFRAMESTART")[0], "left=1000 top=500 right=11520 bottom=100"));
  const auto centred = Clean(OnePage({TextBlock("a", zero)}, {Styles({{0, "qm=2,fs=100,"}})}));
  EXPECT_TRUE(Has(With(centred.lines, "SO_OBJ_TEXTFRAMESTART")[0], "left=200 top=500 right=1800 bottom=100"));
  const auto clamped = Clean(OnePage({TextBlock("a", zero)}, {Styles({{0, "qm=2,fs=300,"}})}));
  EXPECT_TRUE(Has(With(clamped.lines, "SO_OBJ_TEXTFRAMESTART")[0], "left=0 top=500 right=2000 bottom=100"));
  // A box of zero height is 256 high.
  TextFields flat;
  flat.corners = {{0, 40}, {10, 40}, {10, 40}, {0, 40}};
  EXPECT_TRUE(Has(With(Clean(OnePage({TextBlock("a", flat)})).lines, "SO_OBJ_TEXTFRAMESTART")[0], "top=296"));
}

std::string LongText(size_t n) {
  std::string t;
  for (size_t i = 0; t.size() < n; ++i) t += "<Level1>Paragraph " + std::to_string(i) + " of the long text<=>";
  return t.substr(0, n);
}

TEST(FreelanceText, LongTextsAcrossWindowsAndContinuationRecords) {
  const std::string text = LongText(3000);
  Bytes body = ObjectStart();
  body << Pen() << Brush() << TextBody(text);
  Bytes split;
  for (size_t at = 0; at < body.size(); at += 700) {
    const size_t end = std::min(body.size(), at + 700);
    split << Rec(64, Bytes(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(end)),
                 end < body.size());
  }
  const auto whole = Clean(OnePage({Rec(64, body)}));
  const auto pieces = Clean(OnePage({split}));
  EXPECT_EQ(Frame(whole), Frame(pieces));
  std::string joined;
  for (const std::string& run : Runs(whole.lines)) joined += run;
  EXPECT_GT(joined.size(), 1500u);
  EXPECT_NE(joined.find("Paragraph 60 of"), std::string::npos);
  // A run of 1022 characters goes out at once.
  const auto full = Clean(OnePage({TextBlock(std::string(1500, 'w'))}));
  const Lines runs = With(full.lines, "SO_OBJ_TEXTRUN");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(Has(runs[0], "count=1024 ")) << runs[0].substr(0, 60);
  EXPECT_TRUE(Has(runs[1], "count=480 ")) << runs[1].substr(0, 60);
}

TEST(FreelanceText, StopsAfterParagraphEndsResumeExactly) {
  const Bytes bytes = OnePage({TextBlock("<+bu=\\217>one<=>two<=>three"), TextBlock(LongText(2600))});
  const auto whole = Clean(bytes);
  const auto stepped = Trace(bytes, sf::host::BreakPolicy::Every());
  EXPECT_TRUE(stepped.faults.empty());
  EXPECT_EQ(stepped.lines, whole.lines);
  const auto third = Trace(bytes, sf::host::BreakPolicy::EveryNth(3));
  EXPECT_EQ(third.lines, whole.lines);
}

}  // namespace

namespace {

// A style says each attribute once in effect: repeated entries are the
// last one's value, and its colour goes out once per application.
TEST(FreelanceText, RepeatedStyleEntriesActOnce) {
  std::string entries;
  for (int i = 0; i < 200; ++i) entries += "fc=" + std::to_string(18 + i % 7) + ",fs=" + std::to_string(100 + i) + ",";
  const auto r = Clean(OnePage({TextBlock("<>a<>b")}, {Styles({{0, entries}})}));
  const Lines colours = With(r.lines, "SO_DRAWATTR_TEXTCOLOR");
  ASSERT_EQ(colours.size(), 3u);  // the block's style, then each command's
  EXPECT_TRUE(Has(colours[0], "color=0x01000003")) << colours[0];  // the last entry: 18 + 199 % 7 = 21
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  ASSERT_FALSE(fonts.empty());
  EXPECT_TRUE(Has(fonts[0], "height=-299")) << fonts[0];
}

}  // namespace
