// Text blocks: the frame, the text read window by window (1024 bytes)
// following its continuation records, and the text's commands:
//
//   <+xy=value+xy=value>   attributes (font, colour, bullet, indents ...)
//   <Level2>               the outline level, and that level's style
//   <=>                    a paragraph end (a break after each)
//   - ends a command, < restarts it
//
// A run of up to 1022 characters goes out at each command, at each
// paragraph end, when it is full and at the text's end; a paragraph with a
// bullet draws it before its first run. A stop after a paragraph end goes
// on from the text's next byte, the frame and the turned group already
// sent.
#include <algorithm>
#include <cstring>

#include "freelance.hpp"

namespace freelance {

namespace {

// Code page 850 to Windows ANSI, for 0x80 to 0xFF.
constexpr uint8_t kCp850[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0xC1, 0xC2, 0xC0, 0xA9, 0x2D, 0x2D, 0x2D, 0x2D, 0xA2, 0xA5, 0x2D,
    0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0xE3, 0xC3, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0xA4,
    0xF0, 0xD1, 0xCA, 0xCB, 0xC8, 0x2D, 0xCD, 0xCE, 0xCF, 0x2D, 0x2D, 0x2D, 0x2D, 0xA6, 0xCC, 0x2D,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0x2D, 0xB1, 0x2D, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x2D, 0x2D};
// The table is indexed by the character less 0x80, so 0x81 must be found at entry 1. The build
// stops here if the first row is shifted.
static_assert(kCp850[0x01] == 0xFC);

constexpr uint16_t kStyle = 30;
constexpr uint16_t kPlaceholder = 7;
constexpr uint16_t kOverride = 89;


TextState& Text(Doc& d) { return d.state.text; }

// The record being read and its read count, kept over a read elsewhere.
struct KeptRecord {
  // A record's reading state lives in two places, the state's rec and three fields of the save
  // block. Both halves are kept and put back together, so that a read elsewhere leaves neither of
  // them changed.
  RecordState rec;
  uint32_t count;
  uint16_t length;
  uint16_t cont;
};

KeptRecord KeepRecord(const Doc& d) {
  return {d.state.rec, U32(d.save, at::kReadCount), U16(d.save, at::kRecordLength), U16(d.save, at::kRecordCont)};
}

void RestoreRecord(Doc& d, const KeptRecord& k) {
  d.state.rec = k.rec;
  Put32(d.save, at::kReadCount, k.count);
  Put16(d.save, at::kRecordLength, k.length);
  Put16(d.save, at::kRecordCont, k.cont);
}

// The clamp makes the result a valid index into the ten level styles. There are just four
// counters, so code that uses the level for t.counters checks for a level below 4 first.
int16_t Level(const Doc& d) { return std::clamp<int16_t>(S16(d.save, at::kLevel), 0, 9); }

void SendFont(Doc& d) {
  SoLogFont font = d.state.draw.font;
  // The stored height stays positive, since WidenBox multiplies it; the sign is turned on this
  // copy. "fs=300" therefore goes out as a height of -300.
  font.height = static_cast<int16_t>(-font.height);
  d.out.SetDrawAttr(SO_DRAWATTR_FONT, sizeof font, &font);
}

void SendTextColour(Doc& d) {
  const uint32_t colour = d.state.draw.textColor;
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTCOLOR, 4, &colour);
}

// Counters deeper than `level` start again.
void ClearDeeper(TextState& t, int level) {
  // The counter of the level itself survives, so level 0 clears counters 1 to 3 and keeps 0.
  // Coming back up goes on counting, while going down again starts at 1.
  for (int i = std::max(level + 1, 0); i < 4; ++i) t.counters[static_cast<size_t>(i)] = 0;
}

constexpr uint16_t Alignment(int16_t value) {
  // The result is the value sent for the alignment, and WidenBox tests it too: "qm=2" becomes 3,
  // which it treats as centred.
  switch (value) {
    case 1: return 2;
    case 2: return 3;
    case 3: case 4: case 5: case 6: return 4;
    default: return 1;
  }
}

// "bu": "\\" and a number, or 'N', any byte, 'N' and a number less 56;
// kinds outside 0 to 255 count as none.
uint8_t BulletKind(const char* v) {
  // "\217" gives 217, and "N_N46" gives 46 - 56 = -10, which ends as 0, no bullet. The test of
  // v[1] before v[2] keeps a value of just "N" from being read past its closing zero.
  int kind = 0;
  if (v[0] == '\\') {
    kind = sf::StringToInt(v + 1);
  } else if (v[0] == 'N' && v[1] != 0 && v[2] == 'N') {
    kind = sf::StringToInt(v + 3) - 56;
  }
  return kind >= 0 && kind <= 255 ? static_cast<uint8_t>(kind) : uint8_t{0};
}

// One attribute, from a text command or a style record.
void SetAttribute(Doc& d, char group, char name, const char* value, bool fromStyle, bool colourLocked) {
  TextState& t = Text(d);
  SoLogFont& font = d.state.draw.font;
  const int16_t n = sf::StringToInt(value);
  const auto is = [&](const char* key) { return group == key[0] && name == key[1]; };
  if (is("bc")) {
    t.bulletColour = IndexColor(d, static_cast<uint16_t>(n));
  } else if (is("bu")) {
    t.bulletKind = BulletKind(value);
  } else if (is("bz")) {
    // The size is kept at twice the value: "bz=60" gives 120, the height of the bullet's box.
    t.bulletSize = static_cast<int16_t>(2 * n);
  } else if (is("fc")) {
    if (fromStyle && colourLocked) return;
    d.state.draw.textColor = IndexColor(d, static_cast<uint16_t>(n));
    SendTextColour(d);
    // A colour given by a command outlasts the next level style. In "<+fc=25>a<Level2>b" the style
    // of level 2 is applied with the lock on, so b keeps colour 25; the callers of ApplyLevelStyle
    // then drop the lock.
    if (!fromStyle) t.colourLocked = true;
  } else if (is("fe")) {
    // The value is a set of bits: 35 is 32 + 2 + 1, so bold, underlined and italic together. Bits
    // that are not set switch their effect off again.
    font.italic = (n & 1) != 0 ? 1 : 0;
    font.underline = (n & 2) != 0 ? 1 : 0;
    font.weight = (n & 32) != 0 ? 700 : 400;
    t.fontChanged = true;
  } else if (is("fn")) {
    std::memset(font.faceName, 0, sizeof font.faceName);
    // The name is cut to leave room for the closing zero, which the memset has already put there.
    // The same clearing removes the rest of a longer name set before.
    for (size_t i = 0; i + 1 < sizeof font.faceName && value[i] != 0; ++i) font.faceName[i] = value[i];
    t.fontChanged = true;
  } else if (is("fs")) {
    font.height = n;
    t.fontChanged = true;
  } else if (is("ip")) {
    t.ip = n;
  } else if (is("if")) {
    t.indentFirst = n;
  } else if (is("pr")) {
    t.pr = n;
  } else if (is("pl")) {
    t.pl = n;
  } else if (is("ll")) {
    t.ll = n;
  } else if (is("qm")) {
    t.align = Alignment(n);
  }
}

// ---- bullets ----

struct Frac {
  int num, den;
};
struct FracPoint {
  Frac x, y;
};

SoPoint At(int s, FracPoint p) {
  // The multiplication comes first, because the fractions are all at most 1 and dividing first
  // would lose them: 3/8 of 120 is 360 / 8 = 45.
  return SoPoint{static_cast<int16_t>(s * p.x.num / p.x.den), static_cast<int16_t>(s * p.y.num / p.y.den)};
}

void Polygon(Doc& d, int s, std::initializer_list<FracPoint> points) {
  // The array has room for ten points and the count is not checked. The star of kind 8 uses all
  // ten, so a shape with more points needs a larger array.
  SoPoint out[10];
  uint16_t n = 0;
  for (const FracPoint& p : points) out[n++] = At(s, p);
  const SoPolyStart start{SO_POLY_GON, n};
  d.out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
  d.out.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(n * sizeof(SoPoint)), out);
  d.out.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
}

void Box(Doc& d, uint16_t code, int s, FracPoint a, FracPoint b) {
  const SoPoint p = At(s, a), q = At(s, b);
  const SoRect r{p.x, p.y, q.x, q.y};
  d.out.DrawObject(code, sizeof r, &r);
}

void Line(Doc& d, int s, FracPoint a, FracPoint b) {
  const SoLineObject line{At(s, a), At(s, b)};
  d.out.DrawObject(SO_OBJ_LINE, sizeof line, &line);
}

constexpr Frac k0{0, 1}, k1{1, 1}, kHalf{1, 2}, kQuarter{1, 4}, k3q{3, 4}, kEighth{1, 8}, k7e{7, 8}, kThird{1, 3},
    k2t{2, 3}, k3e{3, 8}, k5e{5, 8}, kSixth{1, 6}, k5s{5, 6};

void BulletShape(Doc& d, uint8_t k, int s) {
  // Shapes are given as fractions of a square of side s with its origin at the bottom left and y
  // growing upwards. Several kinds share one shape, and a kind without a case draws nothing.
  switch (k) {
    case 1: case 3: case 6: Polygon(d, s, {{k0, k3q}, {kHalf, kHalf}, {k0, kQuarter}}); break;
    case 2: case 4: Polygon(d, s, {{kHalf, k1}, {k1, kHalf}, {kHalf, k0}, {k0, kHalf}}); break;
    case 5: case 14: Box(d, SO_OBJ_RECTANGLE, s, {kEighth, k7e}, {k7e, kEighth}); break;
    case 7:
      Line(d, s, {kHalf, k0}, {kHalf, k1});
      Line(d, s, {k0, kHalf}, {k1, kHalf});
      break;
    case 8:
      Polygon(d, s, {{kHalf, k1}, {k2t, k2t}, {k1, k2t}, {k3q, kThird}, {k5s, k0}, {kHalf, kQuarter},
                     {kSixth, k0}, {kQuarter, kThird}, {k0, k2t}, {kThird, k2t}});
      break;
    case 9:
      Line(d, s, {k0, k0}, {k1, k1});
      Line(d, s, {k1, k0}, {k0, k1});
      break;
    case 10:
      Line(d, s, {k0, k3e}, {k3e, k0});
      Polygon(d, s, {{k0, k3e}, {k3e, k0}, {k1, k1}, {k3q, k1}, {k3e, kEighth}, {kEighth, kHalf}});
      break;
    case 11:
      Polygon(d, s, {{k0, k5e}, {k2t, k5e}, {k2t, k3q}, {k1, kHalf}, {k2t, kQuarter}, {k2t, k3e}, {k0, k3e}});
      break;
    case 12: Box(d, SO_OBJ_RECTANGLE, s, {k0, k2t}, {k1, kThird}); break;
    case 13: Box(d, SO_OBJ_RECTANGLE, s, {k0, k0}, {k1, k1}); break;
    case 15: Box(d, SO_OBJ_ELLIPSE, s, {k0, k0}, {k1, k1}); break;
    default:
      if (k >= 16 && k <= 22) Box(d, SO_OBJ_ELLIPSE, s, {k3q, kQuarter}, {k0, k1});
      break;
  }
}

// Roman numerals of 1 to 3999.
uint16_t Roman(unsigned n, char* out) {
  static constexpr struct {
    unsigned value;
    const char* text;
  } kRoman[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"}};
  uint16_t len = 0;
  // The largest value that still fits is taken again and again. With the pairs such as IX and IV
  // in the table as values of their own, 14 becomes X and then IV, and 256 becomes C, C, L, V, I.
  for (const auto& r : kRoman) {
    while (n >= r.value) {
      for (const char* c = r.text; *c != 0; ++c) out[len++] = *c;
      n -= r.value;
    }
  }
  return len;
}

void SendNumberText(Doc& d) {
  const TextState& t = Text(d);
  const int level = Level(d);
  // The counter holds the paragraphs already ended at this level, so the label shows one more: a
  // counter of 2 gives "3.", "III.", "C." or "c.". Levels from 4 on have no counter and use 0.
  const unsigned counter = level < 4 ? t.counters[static_cast<size_t>(level)] : 0u;
  // The 16 bytes after the head hold the label with its full stop. The longest numeral up to 3999
  // is MMMDCCCLXXXVIII with 15 letters, which leaves one byte for the full stop.
  uint8_t record[sizeof(SoTextAtHead) + 16];
  char* text = reinterpret_cast<char*>(record + sizeof(SoTextAtHead));
  uint16_t n = 0;
  switch (t.bulletKind) {
    case 217: {
      char digits[8];
      int k = 0;
      // The digits come out lowest first and are then copied backwards. The value starts at 1 or
      // more, so there is at least one digit.
      for (unsigned v = counter + 1; v != 0; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
      while (k > 0) text[n++] = digits[--k];
      break;
    }
    case 218: n = Roman(counter + 1, text); break;
    case 219: text[n++] = static_cast<char>(static_cast<uint8_t>('A' + counter)); break;
    case 220: text[n++] = static_cast<char>(static_cast<uint8_t>('a' + counter)); break;
    default: return;
  }
  text[n++] = '.';
  const SoTextAtHead head{0, 0, 26, n};
  std::memcpy(record, &head, sizeof head);
  d.out.DrawObject(SO_OBJ_TEXTAT, static_cast<uint16_t>(sizeof head + n), record);
}

SoTransformEntry Entry(uint16_t kind) {
  SoTransformEntry e{};
  e.kind = kind;
  return e;
}

void SendTransform(Doc& d, std::initializer_list<SoTransformEntry> entries) {
  // The buffer is a two-byte count followed by at most two entries; a caller with a third entry
  // would need it enlarged.
  uint8_t data[2 + 2 * sizeof(SoTransformEntry)];
  const auto n = static_cast<uint16_t>(entries.size());
  std::memcpy(data, &n, 2);
  size_t at = 2;
  for (const SoTransformEntry& e : entries) {
    std::memcpy(data + at, &e, sizeof e);
    at += sizeof e;
  }
  d.out.SetDrawAttr(SO_DRAWATTR_TRANSFORM, static_cast<uint16_t>(at), data);
}

void DrawBullet(Doc& d) {
  FlState& st = d.state;
  const TextState& t = st.text;
  const uint8_t k = t.bulletKind;
  if (k == 0) return;
  const int s = t.bulletSize;
  const uint16_t transparent = 1;
  (void)transparent;
  const SoBrush brush{SO_BRUSH_SOLID, t.bulletColour, 0};
  const SoPen pen{SO_PEN_SOLID, 2, 2, t.bulletColour};
  d.out.SetDrawAttr(SO_DRAWATTR_BRUSH, sizeof brush, &brush);
  d.out.SetDrawAttr(SO_DRAWATTR_PEN, sizeof pen, &pen);
  const bool stored = k >= 23 && k <= 199;
  // The box is a third wider than high, which leaves a gap before the text: a size of 120 gives a
  // right edge of 160. ParagraphFormat adds the same amount to the indent, so the two must change
  // together.
  SoRect box{0, static_cast<int16_t>(s), static_cast<int16_t>(s + s / 3), 0};
  if (stored) {
    const unsigned b = k - 23u;
    // A kind that names no stored block draws no bullet: with two blocks, kind 40 asks for block
    // 17 and ends here. The width test also keeps the scale's denominator above zero for the usual
    // extents.
    if (b >= st.blockCount || st.blocks[b].maxX <= st.blocks[b].minX) return;
    const StoredBlock& blk = st.blocks[b];
    // The block's minimum corner is moved to the origin first and the result is then scaled. The
    // block's width sets the scale in both directions, so its proportions stay: a block from x
    // -100 to 300 with size 80 is moved by 100 and scaled by 80/400.
    SoTransformEntry move = Entry(SO_XFORM_OFFSETX | SO_XFORM_OFFSETY);
    move.offsetX = static_cast<int16_t>(-blk.minX);
    move.offsetY = static_cast<int16_t>(-blk.minY);
    SoTransformEntry scale = Entry(SO_XFORM_SCALEX | SO_XFORM_SCALEY);
    const auto span = static_cast<int16_t>(blk.maxX - blk.minX);
    scale.scaleXDenom = scale.scaleYDenom = span;
    scale.scaleXNum = scale.scaleYNum = static_cast<int16_t>(s);
    SendTransform(d, {move, scale});
    // This box is in the block's own coordinates, since the transform is already in force. It is
    // again a third wider than the block: 300 + 400 / 3 = 433.
    box = SoRect{blk.minX, blk.maxY, static_cast<int16_t>(blk.maxX + span / 3), blk.minY};
  }
  d.out.DrawObject(SO_OBJ_BULLETSTART, sizeof box, &box);
  if (k >= 23 && k <= 200) {
    ReplayStoredBlock(d, static_cast<uint16_t>(k - 23));
  } else if (k > 200) {
    SendNumberText(d);
  } else {
    BulletShape(d, k, s);
  }
  d.out.DrawObject(SO_OBJ_BULLETDONE, 0, nullptr);
  // The transform is taken back just where one was sent, so that the text after the bullet is not
  // moved and scaled with it.
  if (stored) SendTransform(d, {Entry(SO_XFORM_RESET)});
}

// ---- runs and paragraphs ----

void SendRun(Doc& d, bool evenEmpty = false) {
  TextState& t = Text(d);
  if (t.runCount == 0 && !evenEmpty) return;
  // The bullet waits for the paragraph's first run to go out. An empty paragraph that ends with a
  // paragraph end therefore shows none, while the block's last run, sent even when empty, still
  // draws its bullet.
  if (t.paraStart && t.bulletKind != 0) DrawBullet(d);
  t.paraStart = false;
  // The first two bytes of the buffer are reserved for the count and the characters start at
  // offset 2, so the run goes out as one piece without copying.
  std::memcpy(t.run, &t.runCount, 2);
  d.out.DrawObject(SO_OBJ_TEXTRUN, static_cast<uint16_t>(2 + t.runCount), t.run);
  t.runCount = 0;
}

void ParagraphFormat(Doc& d) {
  const TextState& t = Text(d);
  // With a bullet, the second indent is the first one plus the width of the bullet's box, so a
  // size of 120 gives 160 more. The "ip" value counts just for paragraphs without a bullet.
  const int16_t second =
      t.bulletKind != 0 ? static_cast<int16_t>(t.indentFirst + t.bulletSize + t.bulletSize / 3) : t.ip;
  const int16_t indents[3] = {t.indentFirst, second, t.pr};
  d.out.SetDrawAttr(SO_DRAWATTR_PARAINDENTS, sizeof indents, indents);
  d.out.SetDrawAttr(SO_DRAWATTR_TEXTALIGN, 2, &t.align);
  const int16_t spacing[2] = {t.ll, static_cast<int16_t>(t.pl + t.ll)};
  d.out.SetDrawAttr(SO_DRAWATTR_PARASPACING, sizeof spacing, spacing);
}

void ApplyLevelStyle(Doc& d) {
  TextState& t = Text(d);
  ApplyTextStyle(d, t.levelStyles[static_cast<size_t>(Level(d))], t.colourLocked);
}

void SetLevel(Doc& d, int16_t level) {
  // The level is kept in the save block, not in TextState. Each change of it has to come through
  // here for the deeper counters to start again.
  ClearDeeper(Text(d), level);
  Put16(d.save, at::kLevel, static_cast<uint16_t>(level));
}

void EndAttribute(Doc& d) {
  TextState& t = Text(d);
  t.value[std::min<uint16_t>(t.valueLength, sizeof t.value - 1)] = 0;
  SetAttribute(d, t.attrGroup, t.attrName, t.value, false, false);
  t.attrStep = 0;
}

// The next window of the text, from where the last one ended.
void NextWindow(Doc& d) {
  TextState& t = Text(d);
  // The windows are read from the place where the last one ended, not from where the stream
  // stands, because drawing may have moved it. The place and its record state belong together,
  // since the text can run on through continuation records.
  const uint32_t back = Tell(d);
  const KeptRecord kept = KeepRecord(d);
  SeekTo(d, t.afterWindow);
  d.state.rec = t.afterWindowRecord;
  t.windowStart = static_cast<uint16_t>(t.windowStart + t.windowLength);
  // A text of 3000 bytes comes in windows of 1024, 1024 and 952. If the data ends early the window
  // is shorter, and an empty one ends the loop in DrawTextBlock.
  const auto want = static_cast<uint16_t>(std::min<uint32_t>(sizeof t.window, t.length - t.windowStart));
  uint16_t got = 0;
  while (got < want) {
    const int c = DataByte(d);
    if (c < 0) break;
    t.window[got++] = static_cast<uint8_t>(c);
  }
  t.windowLength = got;
  t.afterWindow = Tell(d);
  t.afterWindowRecord = d.state.rec;
  SeekTo(d, back);
  RestoreRecord(d, kept);
}

enum class Step { Go, Stop };

// A paragraph end; a break after it.
Step EndParagraph(Doc& d) {
  TextState& t = Text(d);
  // The offset already points behind the '=', so after a stop the next byte read is normally the
  // '>' that closes the command. TextState still says that a command is open, and EndCommand then
  // formats the new paragraph.
  Put16(d.save, at::kTextResume, t.offset);
  Put16(d.save, at::kTextWindow, t.windowStart);
  SendRun(d);
  d.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  t.runCount = 0;
  const int level = Level(d);
  // Just the numbered kinds count, and they count at the end of the paragraph, after its own
  // number has been drawn. An empty paragraph counts as well.
  if (t.bulletKind > 200 && level < 4) ++t.counters[static_cast<size_t>(level)];
  t.paraStart = true;
  // While a stored block is being replayed inside something else there is no break, as the stop
  // could not be resumed from the middle of the replay.
  if (U16(d.save, at::kNestedReplay) == 0 && Break(d, SO_BREAK_VECTORRECORD)) return Step::Stop;
  return Step::Go;
}

void EndCommand(Doc& d) {
  TextState& t = Text(d);
  t.inCommand = false;
  // StartCommand sets the command's level to 0, so a command that names none goes back to the
  // first level; the paragraph end "<=>" does this too. The level must be set before the style,
  // which is looked up by it.
  if (t.commandLevel != Level(d)) SetLevel(d, t.commandLevel);
  if (t.stylePending) {
    ApplyLevelStyle(d);
    t.stylePending = false;
    t.colourLocked = false;
  }
  // The font goes out once, after the style and all attributes of the command have changed it.
  if (t.fontChanged) {
    SendFont(d);
    t.fontChanged = false;
  }
  // Indents, alignment and spacing are sent just while the paragraph has no characters yet. A
  // change in mid-paragraph is stored and shows from the next paragraph on.
  if (t.paraStart && t.runCount == 0) ParagraphFormat(d);
}

void StartCommand(TextState& t) {
  t.inCommand = true;
  t.commandLevel = 0;
  t.stylePending = true;
  t.firstAttr = true;
  t.tokenLength = 0;
  t.attrStep = 0;
}

Step CommandByte(Doc& d, uint8_t c) {
  TextState& t = Text(d);
  // The steps follow an attribute such as "fs=300": 1 takes 'f', 2 takes 's', 3 waits for the '='
  // and 4 collects "300". Step 0 is outside an attribute, where bytes are commands or parts of a
  // word.
  switch (t.attrStep) {
    case 1: t.attrGroup = static_cast<char>(c); t.attrStep = 2; return Step::Go;
    case 2: t.attrName = static_cast<char>(c); t.attrStep = 3; return Step::Go;
    case 3:
      if (c == '=') {
        t.attrStep = 4;
        t.valueLength = 0;
      }
      return Step::Go;
    case 4:
      // Just '>' and '+' end a value, so a '-' in it is kept as a sign. Whichever ended it goes on
      // to the switch below, where it closes the command or starts the next attribute.
      if (c != '>' && c != '+') {
        // An overlong value loses its tail, but its bytes are still consumed, so what follows is
        // read in step.
        if (t.valueLength < sizeof t.value - 1) t.value[t.valueLength++] = static_cast<char>(c);
        return Step::Go;
      }
      EndAttribute(d);
      break;
    default: break;
  }
  switch (c) {
    case '+':
      // The level's style goes in before the command's first attribute, so the attributes overrule
      // it. Applied later, it would undo them.
      if (t.firstAttr) {
        if (t.stylePending) {
          ApplyLevelStyle(d);
          t.stylePending = false;
          t.colourLocked = false;
        }
        t.fontChanged = true;
        t.firstAttr = false;
      }
      t.attrStep = 1;
      t.tokenLength = 0;
      return Step::Go;
    case '-': t.inCommand = false; return Step::Go;
    case '<': StartCommand(t); return Step::Go;
    case '=': t.tokenLength = 0; return EndParagraph(d);
    case '>': EndCommand(d); return Step::Go;
    default: break;
  }
  // The level is the single digit straight after the five letters. Levels are stored from 0: '2'
  // gives 1, '9' gives 8, and '0' gives -1, which is clamped to 0.
  if (t.tokenLength == 5 && std::memcmp(t.token, "Level", 5) == 0 && c >= '0' && c <= '9') {
    const auto level = static_cast<int16_t>(std::clamp(c - '0' - 1, 0, 9));
    t.commandLevel = level;
    SetLevel(d, level);
    ApplyLevelStyle(d);
    // The style is in force now, so a later '+' or the closing '>' must not apply it a second
    // time.
    t.stylePending = false;
    t.colourLocked = false;
    t.fontChanged = true;
    t.tokenLength = 0;
    return Step::Go;
  }
  if (t.tokenLength < sizeof t.token) t.token[t.tokenLength++] = static_cast<char>(c);
  return Step::Go;
}

Step TextByte(Doc& d, uint8_t c) {
  TextState& t = Text(d);
  if (t.inCommand) return CommandByte(d, c);
  if (c == '<') {
    SendRun(d);
    StartCommand(t);
    return Step::Go;
  }
  constexpr uint16_t kRunMax = 1022;
  t.run[2 + t.runCount++] = c >= 0x80 ? kCp850[c - 0x80] : c;
  // A full run goes out at once, without ending the paragraph: 1500 characters make runs of 1022
  // and 478. The second draws no bullet, as SendRun has cleared paraStart.
  if (t.runCount == kRunMax) {
    Put16(d.save, at::kTextResume, t.offset);
    Put16(d.save, at::kTextWindow, t.windowStart);
    SendRun(d);
  }
  return Step::Go;
}

// The numbering part: 'n' entries naming the level, 'r' entries the
// level's style.
void ReadNumberingPart(Doc& d, uint16_t length) {
  TextState& t = Text(d);
  // The part is collected first, because it can cross into continuation records, and then parsed
  // by index. A part that is cut short is parsed as far as it goes.
  std::vector<uint8_t> part;
  part.reserve(length);
  for (uint16_t i = 0; i < length; ++i) {
    const int c = DataByte(d);
    if (c < 0) break;
    part.push_back(static_cast<uint8_t>(c));
  }
  size_t i = 0;
  int level = 0;
  auto digits = [&part, &i]() {
    int v = 0;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9') {
      // The number stops at 32767, so a long row of digits cannot overflow.
      v = std::min(v * 10 + (part[i] - '0'), 0x7FFF);
      ++i;
    }
    return v;
  };
  while (i < part.size()) {
    const uint8_t c = part[i++];
    if (c == 'n') {
      // In "nxxxx,r,7nxxxxyyyy4,r,8" the comma after the first four bytes means level 0, which
      // gets style 7. The second entry has four bytes more and then a number, so 4 - 1 = 3 gets
      // style 8.
      i += 4;
      if (i < part.size() && part[i] == ',') {
        ++i;
        level = 0;
      } else {
        i += 4;
        level = digits() - 1;
        if (i < part.size() && part[i] == ',') ++i;
      }
    } else if (c == 'r') {
      ++i;
      const int style = digits();
      // Levels outside the table are dropped: an entry for 26 gives level 25 and its style goes
      // nowhere.
      if (level >= 0 && level <= 9) t.levelStyles[static_cast<size_t>(level)] = static_cast<uint16_t>(style);
    }
  }
}

// The box and the header of a text block, its text's first window and
// its numbering part.
void ReadBlockHeader(Doc& d) {
  TextState& t = Text(d);
  // The fields are read strictly in the order in which they are stored. The reads whose results
  // are dropped keep the later fields in place.
  const uint16_t flags = DataWord(d);
  DataWord(d);
  DataWord(d);
  const uint16_t lLow = DataWord(d);
  DataWord(d);
  t.angle = static_cast<int16_t>(DataWord(d));
  DataByte(d);
  t.length = DataWord(d);
  const uint16_t numbering = DataWord(d);
  SoPoint c[4];
  for (SoPoint& p : c) p = DataPoint(d);
  t.pivot = DataPoint(d);
  t.rotated = (flags & 1) != 0;
  t.frameWord = lLow;
  // The box is the smallest upright one around all four corners, whatever their order.
  int16_t minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
  for (const SoPoint& p : c) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // A flat box becomes 256 high: corners all at y 40 give a top of 296, held within 16 bits.
  if (maxY == minY) maxY = static_cast<int16_t>(std::min(minY + 256, 0x7FFF));
  t.box = SoRect{minX, maxY, maxX, minY};
  // The first window, then the numbering part after the rest of the text.
  t.windowStart = 0;
  t.windowLength = 0;
  const auto want = static_cast<uint16_t>(std::min<uint32_t>(sizeof t.window, t.length));
  while (t.windowLength < want) {
    const int ch = DataByte(d);
    if (ch < 0) break;
    t.window[t.windowLength++] = static_cast<uint8_t>(ch);
  }
  // The end of the window is noted before reading on, since NextWindow starts there. The rest of
  // the text is passed byte by byte because continuation records may lie in between.
  t.afterWindow = Tell(d);
  t.afterWindowRecord = d.state.rec;
  for (uint32_t i = t.windowLength; i < t.length; ++i) {
    if (DataByte(d) < 0) break;
  }
  ReadNumberingPart(d, numbering);
  t.textEnd = Tell(d);
  t.textEndRecord = d.state.rec;
}

// A zero-width box: eight font heights each way when centred (not past
// the page's left edge, the right side mirroring the clamp), otherwise to
// the page's right edge.
void WidenBox(Doc& d) {
  TextState& t = Text(d);
  if (t.box.right != t.box.left) return;
  const SoVectorHeader& h = d.state.header;
  const int x = t.box.left;
  if (t.align == 3) {
    // With the box at x 1000, a height of 100 gives 200 to 1800. A height of 300 would start at
    // -1400, so the left edge becomes 0 and the right one 2000, still centred on 1000. Alignment
    // and height come from the block's style, which has to be applied before.
    const int w = 8 * d.state.draw.font.height;
    int left = x - w, right = x + w;
    if (left < h.left) {
      left = h.left;
      right = 2 * x - h.left;
    }
    t.box.left = static_cast<int16_t>(std::clamp(left, -0x8000, 0x7FFF));
    t.box.right = static_cast<int16_t>(std::clamp(right, -0x8000, 0x7FFF));
  } else {
    t.box.right = h.right;
  }
}

void OpenFrame(Doc& d) {
  TextState& t = Text(d);
  if (t.rotated) {
    // The group and its centre use the box as read, before WidenBox changes it. The flag in the
    // save block tells CloseBlock to end the group, even when stops lie in between.
    SoXformGroupStart g{};
    g.group.size = 12;
    g.group.bounds = t.box;
    g.group.flags = 1;
    g.transform.kind = SO_XFORM_ROTATE;
    g.transform.centerX = static_cast<int16_t>((t.box.left + t.box.right) / 2);
    g.transform.centerY = static_cast<int16_t>((t.box.bottom + t.box.top) / 2);
    g.transform.angle = t.angle;
    d.out.DrawObject(SO_OBJ_XFORMGROUPSTART, sizeof g, &g);
    d.save.b[at::kXformOpen] = 1;
  }
  WidenBox(d);
  if (d.save.b[at::kTextFrames] != 0) d.out.DrawObject(SO_OBJ_RECTANGLE, sizeof t.box, &t.box);
  SoTextFrameStart frame{};
  frame.rect = t.box;
  if (t.rotated) {
    frame.words[0] = 1;
    frame.words[1] = static_cast<int16_t>(t.frameWord);
    frame.words[2] = t.angle;
    frame.words[3] = t.pivot.x;
    frame.words[4] = t.pivot.y;
  } else {
    frame.words[1] = static_cast<int16_t>(t.frameWord);
  }
  d.out.DrawObject(SO_OBJ_TEXTFRAMESTART, sizeof frame, &frame);
}

int16_t CloseBlock(Doc& d) {
  TextState& t = Text(d);
  // The stream may stand anywhere after the windows, so it is set behind the numbering part, with
  // the matching record state, before SkipRecord leaves the record.
  SeekTo(d, t.textEnd);
  d.state.rec = t.textEndRecord;
  SendRun(d, true);
  d.out.DrawObject(SO_OBJ_TEXTLINEDONE, 0, nullptr);
  Put16(d.save, at::kContinued, 0);
  d.out.DrawObject(SO_OBJ_TEXTFRAMEDONE, 0, nullptr);
  if (d.save.b[at::kXformOpen] != 0) {
    d.out.DrawObject(SO_OBJ_XFORMGROUPDONE, 0, nullptr);
    d.save.b[at::kXformOpen] = 0;
  }
  SkipRecord(d);
  if (U16(d.save, at::kNestedReplay) == 0 && Break(d, SO_BREAK_VECTORRECORD)) return 1;
  return 0;
}

}  // namespace

// A type-7 record after the block (past one colour override) makes it a
// placeholder. The stream is left where it was.
bool IsPlaceholderText(Doc& d) {
  const uint32_t back = Tell(d);
  SeekTo(d, RecordEnd(d));
  // The top bit is masked off, so the type compares equal with or without it.
  uint16_t type = GetInt(d) & 0x7FFF;
  if (type == kOverride) {
    const uint16_t length = GetInt(d);
    Skip(d, length);
    type = GetInt(d) & 0x7FFF;
  }
  SeekTo(d, back);
  return type == kPlaceholder;
}

namespace {

// Reads the style records after the style count once (up to the first
// record of another type).
void ReadStyles(Doc& d) {
  FlState& st = d.state;
  // This is set before reading, so a document without usable styles is not searched again for each
  // block.
  st.stylesRead = true;
  const uint32_t back = Tell(d);
  SeekTo(d, st.after29);
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    const uint16_t type = GetInt(d) & 0x7FFF;
    const uint16_t length = GetInt(d);
    const uint32_t start = Tell(d);
    // A record that would run past the end of the file also ends the list.
    if (type != kStyle || start + length > st.fileSize) break;
    const uint16_t number = GetInt(d);
    // The first record with a given number counts and later ones are passed over. The index kept
    // is the record's position in the list, which ApplyTextStyle compares with the style count.
    if (st.styleTable.count(number) == 0) {
      Style style{i, {}};
      uint32_t at = 2;
      // The first two bytes were the style's number. After the record's last byte this gives -1,
      // so an entry without its comma still ends there.
      auto next = [&]() -> int { return at < length ? (++at, GetC(d) & 0xFF) : -1; };
      for (;;) {
        const int group = next();
        const int name = next();
        if (group < 0 || name < 0) break;
        int c = next();
        while (c >= 0 && c != '=') c = next();
        std::string value;
        for (c = next(); c >= 0 && c != ','; c = next()) {
          if (value.size() < 79) value.push_back(static_cast<char>(c));
        }
        const auto g = static_cast<char>(group), n = static_cast<char>(name);
        auto same = std::find_if(style.entries.begin(), style.entries.end(),
                                 [g, n](const StyleEntry& e) { return e.group == g && e.name == n; });
        // A repeated attribute replaces the earlier one and moves to the end: 200 pairs of "fc"
        // and "fs" leave two entries with the last values.
        if (same != style.entries.end()) style.entries.erase(same);
        style.entries.push_back(StyleEntry{g, n, std::move(value)});
        if (c < 0) break;
      }
      st.styleTable.emplace(number, std::move(style));
    }
    SeekTo(d, start + length);
  }
  SeekTo(d, back);
}

}  // namespace

// The style asked for, among the S records after the style count: its
// entries applied as the commands do ("fc" not while the colour is
// locked). The text colour goes out once, after the entries.
void ApplyTextStyle(Doc& d, uint16_t style, bool colourLocked) {
  FlState& st = d.state;
  if (!st.have29) return;
  if (!st.stylesRead) ReadStyles(d);
  const auto found = st.styleTable.find(style);
  if (found == st.styleTable.end() || found->second.index >= st.styles) return;
  bool coloured = false;
  for (const StyleEntry& e : found->second.entries) {
    if (e.group == 'f' && e.name == 'c') {
      if (colourLocked) continue;
      st.draw.textColor = IndexColor(d, static_cast<uint16_t>(sf::StringToInt(e.value.c_str())));
      coloured = true;
      continue;
    }
    // A changed font is just marked here; EndCommand sends it.
    SetAttribute(d, e.group, e.name, e.value.c_str(), true, colourLocked);
  }
  if (coloured) SendTextColour(d);
}

int16_t DrawTextBlock(Doc& d, bool first) {
  TextState& t = Text(d);
  // A later call, after a stop, skips all this and goes on from what TextState holds. The result
  // is 1 for a stop and 0 when the block is done.
  if (first) {
    t.ip = t.indentFirst = t.pr = 0;
    Put32(d.save, at::kTextData, Tell(d));
    ReadBlockHeader(d);
    // The style comes before OpenFrame, since a zero-width box is widened by its alignment and
    // font height.
    ApplyTextStyle(d, t.levelStyles[static_cast<size_t>(Level(d))], false);
    if (U16(d.save, at::kMasterDue) != 0 && IsPlaceholderText(d)) {
      SeekTo(d, t.textEnd);
      d.state.rec = t.textEndRecord;
      SkipRecord(d);
      return 0;
    }
    OpenFrame(d);
    Put16(d.save, at::kLevel, 0);
    t.counters = {};
    t.paraStart = true;
    t.runCount = 0;
    t.inCommand = false;
    t.attrStep = 0;
    t.offset = 0;
    Put16(d.save, at::kTextResume, 0);
    Put16(d.save, at::kTextWindow, 0);
  }
  // This stays set over the stops within the block, and CloseBlock puts it back to 0.
  Put16(d.save, at::kContinued, 64);
  while (t.offset < t.length) {
    if (t.offset >= t.windowStart + t.windowLength) {
      NextWindow(d);
      if (t.windowLength == 0) break;
    }
    const uint8_t c = t.window[t.offset - t.windowStart];
    // The offset moves on before the byte is handled, so a stop inside TextByte resumes with the
    // next byte and no paragraph end is handled twice.
    ++t.offset;
    if (TextByte(d, c) == Step::Stop) return 1;
  }
  return CloseBlock(d);
}

}  // namespace freelance
