// The variable-length functions of page format, fonts, definitions,
// settings, display fields, boxes and rules. Each handler asks for the
// bytes it reads before it reads them (Body::Need); the read loop skips
// the rest of the function and checks its closing byte.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sf/readers.hpp"
#include "wordperfect5.hpp"

namespace wp5 {

// Keeps used_ in step with the stream position. It makes no check of its own, so the count given
// to Need has to include the skipped bytes.
void Body::Skip(uint32_t n) {
  used_ += n;
  sf::FilterStreamSeek(s_, static_cast<int32_t>(n), HOSTSEEK_CUR);
}

namespace {

constexpr int32_t kFirstMargin = 1440;

// lineSpacing has eight fraction bits: 0x0180 is one and a half, so a height of 240 gives 240 x
// 384 >> 8 = 360. The product of two 16-bit values fits in 32 unsigned bits.
void SendSpacing(Doc& d) {
  const Save& v = d.save;
  d.out.SetParaSpacing(v.lineRule, static_cast<int32_t>((uint32_t{v.lineHeight} * v.lineSpacing) >> 8),
                       0, 0);
}

// Left margin l (1200ths): the first change keeps 1440 twips as the page
// margin and the excess as the indent base; later ones set the base only.
void LeftRightMargins(Doc& d, uint16_t left) {
  Save& v = d.save;
  v.leftIndent = 0;
  v.firstIndent = 0;
  v.rightIndent = 0;
  d.state.horizontal = 0;
  const int32_t l = Twips(left);
  // The test is on the value, so this branch is taken as long as leftMargin is 1440, even after a
  // change whose excess went to indentBase. A margin of 2160 gives 1440 and a base of 720; a
  // margin of 720 is kept as it is, with base 0.
  if (v.leftMargin == kFirstMargin) {
    v.leftMargin = l;
    if (l > kFirstMargin) {
      v.indentBase = l - kFirstMargin;
      v.leftMargin = kFirstMargin;
    } else {
      v.indentBase = 0;
    }
  } else {
    // The page margin stays, and a margin to the left of it gives base 0. With leftMargin 720, a
    // new margin of 1200 gives a base of 480.
    v.indentBase = std::max(l - v.leftMargin, 0);
  }
  SendTabStops(d);
  d.out.SetMargins(v.leftMargin, v.pageWidth);
  d.out.SetParaIndents(v.indentBase, 0, v.indentBase);
}

// 0 and 4 both mean left; an unknown value keeps the alignment in force.
uint8_t Alignment(int justification, uint8_t current) {
  switch (justification) {
    case 0:
    case 4: return SO_ALIGN_LEFT;
    case 1: return SO_ALIGN_JUSTIFY;
    case 2: return SO_ALIGN_CENTER;
    case 3: return SO_ALIGN_RIGHT;
    default: return current;
  }
}

}  // namespace

// Need comes before the first change to d.save in each case, so a function that is too short
// leaves the settings as they were.
Handled PageFormat(Doc& d, int sub, Body& b, uint32_t length) {
  Save& v = d.save;
  switch (sub) {
    case 0: {
      if (!b.Need(4)) return Handled::Short;
      b.Skip(2);
      v.lineHeight = static_cast<uint16_t>(Twips(b.Word()));
      // A height of 0 stands for automatic spacing: it is stored as 240 with the lines rule, which
      // the line spacing case below recognizes by the 240.
      if (v.lineHeight == 0) {
        v.lineHeight = 240;
        v.lineRule = SO_SPACING_LINES;
      } else {
        v.lineRule = SO_SPACING_EXACT;
      }
      SendSpacing(d);
      return Handled::Done;
    }
    case 1: {
      if (!b.Need(8)) return Handled::Short;
      // Inside a table the margins stay as they are. The page width case does the same.
      if (v.inTable != 0) return Handled::Done;
      b.Skip(4);
      const uint16_t left = b.Word();
      b.Word();  // the right margin: not used
      LeftRightMargins(d, left);
      return Handled::Done;
    }
    case 2:
      if (!b.Need(4)) return Handled::Short;
      b.Skip(2);
      v.lineSpacing = b.Word();
      v.lineRule = v.lineHeight == 240 ? SO_SPACING_LINES : SO_SPACING_EXACT;
      SendSpacing(d);
      return Handled::Done;
    case 4:
      if (!b.Need(length == 204 ? 200 : 204)) return Handled::Short;
      // Taken before ReadTabSet moves the stream; it points 4 bytes before the start of the body.
      v.tabSetPosition = static_cast<int32_t>(sf::FilterStreamTell(b.stream()) - 4);
      ReadTabSet(d, b, length, true);
      return Handled::Done;
    case 5:
      if (!b.Need(6)) return Handled::Short;
      b.Skip(4);
      // Nothing is sent; the value is kept so that Settings and Rule can turn positions on the
      // page into distances from the top margin.
      v.topMargin = static_cast<uint16_t>(Twips(b.Word()));
      return Handled::Done;
    case 6:
      if (!b.Need(2)) return Handled::Short;
      b.Skip(1);
      v.alignment = Alignment(b.Byte(), v.alignment);
      d.out.SetParaAlign(v.alignment);
      return Handled::Done;
    case 11:
      if (!b.Need(146)) return Handled::Short;
      if (v.inTable != 0) return Handled::Done;
      b.Skip(144);
      v.pageWidth = Twips(b.Word());
      d.out.SetMargins(v.leftMargin, v.pageWidth);
      // Only the width has changed, so the running indents are added to the base again instead of
      // being cleared as in LeftRightMargins.
      d.out.SetParaIndents(v.indentBase + v.leftIndent, v.rightIndent, v.indentBase + v.firstIndent);
      return Handled::Done;
    default: return Handled::Done;
  }
}

Handled Font(Doc& d, int sub, Body& b, uint32_t length) {
  Save& v = d.save;
  if (sub == 0) {
    if (!b.Need(9)) return Handled::Short;
    b.Skip(9);
    return Handled::Closing;
  }
  if (sub != 1) return Handled::Done;
  uint8_t flags = 0;
  uint8_t font = 0;
  uint16_t size = 0;
  // The two layouts hold the same three values in different places, and the function length tells
  // them apart. The reads and skips add up to the 31 or 34 bytes asked for.
  if (length == 32) {
    if (!b.Need(31)) return Handled::Short;
    b.Skip(1);
    size = b.Word();
    b.Skip(13);
    flags = static_cast<uint8_t>(b.Byte());
    b.Skip(8);
    font = static_cast<uint8_t>(b.Byte());
    b.Skip(5);
  } else {
    if (!b.Need(34)) return Handled::Short;
    b.Skip(1);
    size = b.Word();
    b.Skip(22);
    font = static_cast<uint8_t>(b.Byte());
    b.Skip(4);
    flags = static_cast<uint8_t>(b.Byte());
    b.Skip(3);
  }
  // A size of 600 gives 24, the same as kDefaultBaseSize. It has to be stored before
  // SendFontHeight, which applies the size attributes still on to the new base.
  v.baseSize = static_cast<uint8_t>(size / 25);
  SendFontHeight(d);
  v.fontNumber = font;
  FontChange(d, flags);
  d.out.SelectFont(font);
  return Handled::Closing;
}

Handled Definitions(Doc& d, int sub, Body& b) {
  Save& v = d.save;
  switch (sub) {
    case 1:
      if (!b.Need(97)) return Handled::Short;
      return Handled::Done;
    case 5:
    case 8: {
      if (!b.Need(66)) return Handled::Short;
      b.Skip(64);
      const uint16_t borders = b.Word();
      (sub == 5 ? v.figureBorders : v.userBoxBorders) = borders;
      return Handled::Done;
    }
    case 11: return TableDefinition(d, b);
    default: return Handled::Done;
  }
}

Handled Settings(Doc& d, int sub, Body& b) {
  Save& v = d.save;
  switch (sub) {
    case 0:
      if (!b.Need(8)) return Handled::Short;
      b.Skip(4);
      v.decimalChar = static_cast<uint8_t>(b.Word() & 0xFF);
      return Handled::Done;
    case 1: {
      if (!b.Need(2)) return Handled::Short;
      b.Skip(1);
      const uint8_t mode = static_cast<uint8_t>(b.Byte() & 1);
      // Without a change there is nothing to swap, and a running underline is not interrupted.
      if (mode == v.underlineMode) return Handled::Done;
      v.underlineMode = mode;
      // A running underline has to change its kind now. SetAttribute would later switch off the
      // attribute of the new mode, and the old one would stay on.
      if ((v.codeAttrs & 0x02) != 0) {
        const uint16_t from = mode == 1 ? SO_ATTR_WORDUNDERLINE : SO_ATTR_UNDERLINE;
        const uint16_t to = mode == 1 ? SO_ATTR_UNDERLINE : SO_ATTR_WORDUNDERLINE;
        d.out.SetCharAttr(from, SO_OFF);
        d.out.SetCharAttr(to, SO_ON);
      }
      return Handled::Done;
    }
    case 6: {
      if (!b.Need(5)) return Handled::Short;
      const int flags = b.Byte();
      b.Skip(2);
      const int32_t at = Twips(b.Word());
      SoPosition p{};
      // Bit 0x02 chooses horizontal, bit 0x01 an absolute position. Flags 3 set x from the page, 2
      // move x, 1 set y from the page and 0 move y.
      if ((flags & 0x02) != 0) {
        p.mode = (flags & 0x01) != 0 ? SO_MOVE_HORIZONTAL : SO_MOVE_RELATIVE;
        p.x = at;
      } else if ((flags & 0x01) != 0) {
        p.mode = SO_MOVE_VERTICAL;
        // A position at or above the top margin becomes 0. With a top margin of 1440, a position
        // of 2000 gives 560.
        p.y = v.topMargin < static_cast<uint32_t>(at) ? at - v.topMargin : 0;
      } else {
        p.mode = SO_MOVE_RELATIVE;
        p.y = at;
      }
      d.out.MovePosition(p);
      return Handled::Done;
    }
    default: return Handled::Done;
  }
}

Handled DisplayField(Doc& d, int sub, Body& b, uint32_t length) {
  if (sub == 3) {
    d.out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_GENERATED);
    return Handled::Done;
  }
  if (sub != 0) return Handled::Done;
  if (length < 4) return Handled::Short;
  bool date = false;
  bool time = false;
  // Reads length - 4 format characters; the test above keeps i + 4 < length meaningful. Each kind
  // of field is sent at most once, date before time, whatever their order in the format.
  for (uint32_t i = 0; i + 4 < length; ++i) {
    const int c = b.Byte();
    date = date || (c >= '1' && c <= '6');
    time = time || (c >= '7' && c <= '9');
  }
  if (date) d.out.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_GENERATED);
  if (time) d.out.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_GENERATED);
  return Handled::Done;
}

namespace {

constexpr uint16_t kEmbeddedFileId = 5001;
constexpr size_t kBoxNameBytes = 21;
constexpr uint32_t kNumberedEntryBytes = 10;

SoBorder BorderOf(int code) {
  switch (code) {
    case 1:
    case 3: return {21, 0x00FF0000u, SO_BORDER_SINGLE};
    case 2: return {63, 0x00FF0000u, SO_BORDER_DOUBLE};
    case 4: return {21, 0x00FF0000u, SO_BORDER_DOTTED};
    case 5: return {42, 0x00FF0000u, SO_BORDER_THICK};
    case 6: return {84, 0x00FF0000u, SO_BORDER_THICK};
    default: return {0, 0, SO_BORDER_NONE};
  }
}

// The number the first run of digits in the name gives; the run starts
// and ends within the name's bytes.
uint32_t NameNumber(const uint8_t (&name)[kBoxNameBytes], bool& found) {
  // Finds the first digit, then reads to the end of that run: a name such as FIG12A3 gives 12. The
  // mask keeps the number within 16 bits, like the entry numbers it is compared with, so a long
  // run cannot overflow.
  size_t at = 0;
  while (at < kBoxNameBytes && (name[at] < '0' || name[at] > '9')) ++at;
  found = at < kBoxNameBytes;
  uint32_t number = 0;
  for (; at < kBoxNameBytes && name[at] >= '0' && name[at] <= '9'; ++at) {
    number = (number * 10 + static_cast<uint32_t>(name[at] - '0')) & 0xFFFF;
  }
  return number;
}

// An entry is offset, length and a 16-bit number at byte 8, 10 bytes in all, so fields may be
// unaligned and are copied with memcpy. The first match wins; with a length of 0, ref.flags stays
// as it was.
void FindNumberedName(const State& st, uint32_t number, SoGraphicRef& ref) {
  if (!st.numberedNames.held()) return;
  const uint8_t* table = st.numberedNames.data();
  for (uint32_t i = 0; i < st.numberedNameCount; ++i) {
    const uint8_t* entry = table + i * kNumberedEntryBytes;
    uint16_t entryNumber = 0;
    std::memcpy(&entryNumber, entry + 8, 2);
    if (entryNumber != number) continue;
    int32_t offset = 0;
    int32_t length = 0;
    std::memcpy(&offset, entry, 4);
    std::memcpy(&length, entry + 4, 4);
    ref.second.offset = offset;
    ref.second.length = length;
    if (length != 0) ref.flags = 3;
    return;
  }
}

Handled Rule(Doc& d, Body& b) {
  const Save& v = d.save;
  if (!b.Need(33)) return Handled::Short;
  b.Skip(2);
  const int flags = b.Byte();
  b.Byte();
  const int32_t width = std::max(Twips(b.Word()), 6);
  const int32_t height = std::max(Twips(b.Word()), 6);
  const int32_t x = Twips(b.Word());
  const int32_t y = Twips(b.Word());
  b.Skip(20);
  const int shade = std::min(b.Byte(), 100);
  SoPosition p{};
  // A position at or right of the left margin is made relative to it; one short of the margin is
  // used as it is.
  p.x = x >= v.leftMargin ? x - v.leftMargin : x;
  if ((flags & 0x1C) == 0x10) {
    p.mode = SO_RULE_PLACED;
    p.y = v.topMargin > y ? 0 : y - v.topMargin;
  } else {
    p.mode = SO_RULE_ONLINE;
  }
  // The shade is a percentage, limited to 100 above and scaled to 255: 50 gives 127.
  d.out.DrawRule(p, 0, static_cast<uint16_t>(shade * 255 / 100), width, height);
  return Handled::Done;
}

// v x percent / 100, in 64 bits and kept to 32.
int32_t Scaled(int32_t v, int32_t percent) {
  return static_cast<int32_t>(static_cast<int64_t>(v) * percent / 100);
}

Handled Picture(Doc& d, int sub, Body& b) {
  const Save& v = d.save;
  const State& st = d.state;
  // Need counts from the current position, so the first 49 bytes are asked for here and the
  // remaining 62 only once the content type is accepted.
  if (!b.Need(49)) return Handled::Short;
  b.Skip(4);
  const int32_t a = Twips(static_cast<int16_t>(b.Word()));
  const int32_t bb = Twips(static_cast<int16_t>(b.Word()));
  b.Skip(26);
  const int32_t width = Twips(b.Word());
  const int32_t height = Twips(b.Word());
  b.Skip(2);
  const int32_t scaleX = b.Word();
  const int32_t scaleY = b.Word();
  const int32_t offsetX = Scaled(Twips(b.Word()), scaleX);
  const int32_t offsetY = Scaled(Twips(b.Word()), scaleY);
  const int content = b.Byte();
  if (content != 2 && content != 0x40 && content < 0x80) return Handled::Done;
  if (!b.Need(111 - 49)) return Handled::Short;

  SoGraphicRef ref{};
  ref.size = SO_GRAPHICREF_SIZE;
  ref.flags = 1;
  ref.height = Scaled(height, scaleY);
  ref.width = Scaled(width, scaleX);
  // The four crops share what the scaled picture exceeds the box by, and the offsets move that
  // share from side to side. A width of 2000 at 200 percent with an offset of 150 gives 4000,
  // offset 300, left 1300 and right 700.
  ref.cropTop = (ref.height - height) / 2 - offsetY;
  ref.cropLeft = (ref.width - width) / 2 + offsetX;
  ref.cropBottom = (ref.height - height) / 2 + offsetY;
  ref.cropRight = (ref.width - width) / 2 - offsetX;
  ref.shownHeight = bb;
  ref.shownWidth = a;
  ref.placement = 3;
  ref.second.kind = SO_GRAPHLOC_DOCUMENT;

  uint8_t name[kBoxNameBytes];
  for (uint8_t& c : name) c = static_cast<uint8_t>(b.Byte());
  b.Skip(12);
  if (b.Word() != 0) {
    bool found = false;
    const uint32_t number = NameNumber(name, found);
    if (found) FindNumberedName(st, number, ref);
  }
  b.Skip(25);
  const uint16_t graphic = b.Word();
  // The length is the distance to the next offset, so the table needs one entry more than
  // graphicsCount. Content 2, or a number out of range, falls back to the file name.
  if (content != 2 && st.graphics.held() && graphic < st.graphicsCount) {
    uint32_t from = 0;
    uint32_t to = 0;
    std::memcpy(&from, st.graphics.data() + graphic * 4u, 4);
    std::memcpy(&to, st.graphics.data() + (graphic + 1u) * 4u, 4);
    ref.fileId = kEmbeddedFileId;
    ref.first.kind = SO_GRAPHLOC_DOCUMENT;
    ref.first.offset = static_cast<int32_t>(from);
    ref.first.length = static_cast<int32_t>(to - from);
  } else {
    ref.first.kind = SO_GRAPHLOC_FILE;
    std::memcpy(ref.first.path, name, kBoxNameBytes);
    // The name may fill all 21 bytes without a terminator, so path needs room for one more.
    ref.first.path[kBoxNameBytes] = '\0';
  }
  const uint16_t borders = sub == 3 ? v.userBoxBorders : v.figureBorders;
  // One hex digit for each side, from the top: left, right, top, bottom. 0x1234 gives single,
  // double, single and dotted.
  ref.borderLeft = BorderOf(borders >> 12 & 0xF);
  ref.borderTop = BorderOf(borders >> 4 & 0xF);
  ref.borderBottom = BorderOf(borders & 0xF);
  ref.borderRight = BorderOf(borders >> 8 & 0xF);
  d.out.EmbedGraphic(ref);
  return Handled::Done;
}

}  // namespace

SoBorder Border(int code) { return BorderOf(code); }

Handled Box(Doc& d, int sub, Body& b) {
  switch (sub) {
    case 0:
    case 3: return Picture(d, sub, b);
    case 5: return Rule(d, b);
    default: return Handled::Done;
  }
}

}  // namespace wp5
