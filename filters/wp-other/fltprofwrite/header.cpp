// The signatures, the two kinds of document header and the page prefix.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "profwrite.hpp"
#include "sf/stream.hpp"

namespace profwrite {
namespace {

using namespace std::string_view_literals;

// The bytes from `at`, -1 for those past the end of the data (stored as
// they come, as the header readers take them).
template <size_t N>
std::array<int, N> BytesAt(sf::FilterStream* s, uint32_t at) {
  std::array<int, N> b{};
  sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET);
  for (int& v : b) v = sf::FilterStreamGetByte(s);
  return b;
}

template <size_t N>
bool Is(const std::array<int, N>& b, size_t at, std::string_view text) {
  if (at + text.size() > N) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (b[at + i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

// The first 1024 bytes, -1 past the end.
using Head = std::array<int, 1024>;

uint8_t Byte(const Head& h, size_t at) { return static_cast<uint8_t>(h[at]); }

// A little-endian word; a byte past the end enters the sum as -1.
uint16_t Word(const Head& h, size_t at) { return static_cast<uint16_t>(h[at] + h[at + 1] * 256); }

// The header and footer lines: length bytes at the four offsets, each text
// right after its length. A length of 0 is an absent line.
void ReadLines(Doc& d, const Head& h, const std::array<size_t, 4>& lengthAt) {
  constexpr uint16_t kBits[] = {kHeader1, kHeader2, kFooter1, kFooter2};
  for (size_t i = 0; i < 4; ++i) {
    d.state.lineLength[i] = Byte(h, lengthAt[i]);
    d.state.lineAt[i] = static_cast<uint32_t>(lengthAt[i] + 1);
    if (d.state.lineLength[i] != 0) d.save.pendingSubDoc |= kBits[i];
  }
}

// Appends a stop; false when the list is full.
bool AddStop(Save& v, int16_t column, uint8_t kind) {
  if (v.tabCount >= kMaxStops) return false;
  v.tabColumn[v.tabCount] = column;
  v.tabKind[v.tabCount] = kind;
  ++v.tabCount;
  return true;
}

void ClearStops(Save& v) {
  v.tabCount = 0;
  for (int i = 0; i < 100; ++i) {
    v.tabColumn[i] = -1;
    v.tabKind[i] = 255;
  }
}

uint8_t AlignLetter(uint8_t letter) {
  return letter == 'C' ? kCentred : letter == 'R' ? kRight : kLeft;
}

uint8_t StyleLetters(uint8_t a, uint8_t b) {
  uint8_t style = 0;
  for (uint8_t letter : {a, b}) {
    if (letter == 'U') style |= kUnderline;
    if (letter == 'B') style |= kBold;
  }
  return style;
}

// Layout 6: margins at 0 and 2, the lines, alignment and style letters, and
// the tab map at 366: 99 bytes (bit 0 of byte n a stop at column n) in
// version 2 when the byte at 18 is neither '2' nor '3', else 31 bytes of
// bit sets (bit b of byte m a stop at column 8m + b).
void ReadDocumentHeader(Doc& d, const Head& h) {
  Save& v = d.save;
  State& st = d.state;
  v.leftMargin = static_cast<int16_t>(Word(h, 0) - 1);
  v.rightMargin = static_cast<int16_t>(Word(h, 2) - 1);
  ReadLines(d, h, {28, 110, 192, 274});
  st.headerAlign = AlignLetter(Byte(h, 356));
  st.footerAlign = AlignLetter(Byte(h, 357));
  st.footerStyle = StyleLetters(Byte(h, 359), Byte(h, 360));
  st.headerStyle = StyleLetters(Byte(h, 363), Byte(h, 364));
  const int version = h[18];
  if (st.version == 2 && version != '2' && version != '3') {
    for (int n = 0; n < 99; ++n) {
      if ((Byte(h, 366 + static_cast<size_t>(n)) & 1) != 0 && !AddStop(v, static_cast<int16_t>(n), 0)) break;
    }
  } else {
    for (int m = 0; m < 31; ++m) {
      const uint8_t bits = Byte(h, 366 + static_cast<size_t>(m));
      for (int b = 0; b < 8; ++b) {
        if ((bits >> b & 1) != 0 && !AddStop(v, static_cast<int16_t>(8 * m + b), 0)) return;
      }
    }
  }
}

// Layouts 1 to 5: margins at 10 and 12 (layout 5: columns 9 and 69), 78
// tab kinds at 16 (every other byte) with their columns at 172 (not read in
// layout 5): left stops (kind 15) and decimal ones (16), each in column
// order, merged by column, a decimal stop first on a tie, at most 78; the
// lines; the alignment words (layouts 2 to 5; layout 1 centres both) and
// the style bytes (layouts 4 and 5).
void ReadLinesHeader(Doc& d, const Head& h) {
  Save& v = d.save;
  State& st = d.state;
  if (st.layout == 5) {
    v.leftMargin = 9;
    v.rightMargin = 69;
  } else {
    v.leftMargin = static_cast<int16_t>(Word(h, 10) - 1);
    v.rightMargin = static_cast<int16_t>(Word(h, 12) - 1);
    std::array<int16_t, 78> left{}, decimal{};
    size_t lefts = 0, decimals = 0;
    for (size_t i = 0; i < 78; ++i) {
      const auto column = static_cast<int16_t>(Word(h, 172 + 2 * i));
      if (column < 0) continue;  // -1 ends the list: no stop has a negative column
      const uint8_t kind = Byte(h, 16 + 2 * i);
      if (kind == 15) left[lefts++] = column;
      if (kind == 16) decimal[decimals++] = column;
    }
    std::stable_sort(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(lefts));
    std::stable_sort(decimal.begin(), decimal.begin() + static_cast<std::ptrdiff_t>(decimals));
    size_t l = 0, dc = 0;
    while ((l < lefts || dc < decimals) && v.tabCount < 78) {
      if (dc < decimals && (l == lefts || decimal[dc] <= left[l])) {
        AddStop(v, decimal[dc++], '.');
      } else {
        AddStop(v, left[l++], 0);
      }
    }
  }
  ReadLines(d, h, {328, 402, 484, 558});
  const auto align = [](uint16_t w) { return w == 0 ? kCentred : w == 2 ? kRight : kLeft; };
  if (st.layout == 1) {
    st.headerAlign = st.footerAlign = kCentred;
  } else {
    st.headerAlign = align(Word(h, 822));
    st.footerAlign = align(Word(h, 824));
  }
  if (st.layout >= 4) {
    st.headerStyle = Byte(h, 828) & (kUnderline | kBold | kItalic);
    st.footerStyle = Byte(h, 830) & (kUnderline | kBold | kItalic);
  }
}

// From 1024: up to and including the first form feed, then margin records;
// the text begins at the first byte that is not 7.
void SkipPagePrefix(Doc& d) {
  sf::FilterStream* s = d.fs();
  sf::FilterStreamSeek(s, static_cast<int32_t>(kPageAt), HOSTSEEK_SET);
  for (int b = sf::FilterStreamGetByte(s); b >= 0 && b != 12;) b = sf::FilterStreamGetByte(s);
  for (;;) {
    const uint32_t at = sf::FilterStreamTell(s);
    const int b = sf::FilterStreamGetByte(s);
    if (b != 7) {
      if (b >= 0) sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET);
      return;
    }
    ReadMarginRecord(d);
  }
}

}  // namespace

int Identify(Doc& d) {
  sf::FilterStream* s = d.fs();
  const auto gerbil = BytesAt<10>(s, 9);
  d.state.version = gerbil[9] == '3' ? 3 : 2;
  int layout = 0;
  if (Is(gerbil, 0, "GERBILDOC"sv)) {
    layout = 6;
  } else {
    const auto mark = BytesAt<9>(s, 641);
    if (Is(mark, 0, "WRD PC"sv) || Is(mark, 0, "TYPE 2"sv)) {
      layout = mark[8] == '1' ? 1 : mark[8] == '2' ? 2 : 0;
    } else if (Is(mark, 0, "IBM   "sv)) {
      layout = 3;
    } else if (Is(mark, 0, "TYPE 3"sv)) {
      layout = 4;
    } else if (Is(mark, 0, "TYPE 4"sv)) {
      layout = 5;
    }
  }
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  d.state.layout = static_cast<uint8_t>(layout);
  return layout;
}

void ReadHeader(Doc& d) {
  sf::FilterStream* s = d.fs();
  const Head h = BytesAt<1024>(s, 0);
  ClearStops(d.save);
  if (d.state.layout == 6) {
    ReadDocumentHeader(d, h);
    sf::FilterStreamSeek(s, static_cast<int32_t>(kLayout6Text), HOSTSEEK_SET);
    d.save.position = static_cast<int32_t>(kLayout6Text);
    d.save.skipFirstCR = 0;
  } else {
    ReadLinesHeader(d, h);
    SkipPagePrefix(d);
  }
}

bool ReadMarginRecord(Doc& d) {
  sf::FilterStream* s = d.fs();
  const int length = sf::FilterStreamGetByte(s);
  const int type = sf::FilterStreamGetByte(s);
  if (length < 0 || type < 0) return false;
  int fixed = 3;
  bool replaced = false;
  if (type == 1) {
    const int left = sf::FilterStreamGetByte(s);
    const int right = sf::FilterStreamGetByte(s);
    if (left < 0 || right < 0) return false;
    d.save.leftMargin = static_cast<int16_t>(left - 1);
    d.save.rightMargin = static_cast<int16_t>(right - 1);
    replaced = true;
    fixed = 5;
  }
  if (length > fixed) sf::FilterStreamSkip(s, static_cast<size_t>(length - fixed));
  return replaced;
}

}  // namespace profwrite
