// Character and paragraph formatting: what a run's or paragraph's property,
// merged with its style, gives, and sending only what changed.
#include <algorithm>
#include <array>
#include <cstring>

#include "text.hpp"

namespace worddos {

namespace {

// ---- character formatting ----

constexpr uint16_t kAttrOrder[] = {
    SO_ATTR_HIDDEN,    SO_ATTR_BOLD, SO_ATTR_ITALIC,    SO_ATTR_STRIKEOUT,  SO_ATTR_UNDERLINE,
    SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_CAPS, SO_ATTR_SMALLCAPS, SO_ATTR_SUBSCRIPT, SO_ATTR_SUPERSCRIPT,
};

CharState DecodeCharProperty(const State& s, const Property& p, bool special) {
  CharState n;
  n.font = 0;
  n.size = 24;
  n.special = special;
  if (p.len >= 2) {
    n.font = static_cast<uint16_t>(p.b[1] >> 2);
    if (p.b[1] & 1) n.attrs |= kBold;
    if (p.b[1] & 2) n.attrs |= kItalic;
  }
  if (p.len >= 3) n.size = p.b[2];
  if (p.len >= 4) {
    const uint8_t b3 = p.b[3];
    if (b3 & 1) n.attrs |= kUnderline;
    if (b3 & 2) n.attrs |= kStrike;
    if (b3 & 4) n.attrs |= kDoubleUnderline;
    const int caps = (b3 >> 4) & 3;
    if (caps == 1) n.attrs |= kCaps;
    if (caps == 3) n.attrs |= kSmallCaps;
    if (b3 & 0x80) n.attrs |= kHidden;
  }
  if (p.len >= 5 && s.variant == Variant::Word6 && special) n.font = p.b[4] & 0x3F;
  if (p.len >= 6) {
    const uint8_t b5 = p.b[5];
    if (b5 >= 0x80) {
      n.attrs |= kSubscript;
    } else if (b5 != 0) {
      n.attrs |= kSuperscript;
    }
  }
  return n;
}

}  // namespace

void DecodeCharRun(Doc& d) {
  State& s = d.state;
  Property p;
  bool special = false;
  if (OwnProperty(s.charRuns, p)) {
    // The special bit is the run's own: a style reaching byte 3 does not give it.
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
    if (p.b[0] & 1) MergeStyle(d, p, p.b[0] >> 1u, kCharProp);
  } else {
    int length = 0;
    const uint8_t* style = nullptr;
    if (s.para.style != 0) style = StyleProperty(d, s.para.style, kCharProp, length);
    if (style == nullptr) style = StyleProperty(d, kDefaultStyle, kCharProp, length);
    if (style != nullptr) {
      p.len = length;
      std::memcpy(p.b, style, static_cast<size_t>(length));
    }
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
  }
  const CharState n = DecodeCharProperty(s, p, special);
  CharState& c = s.chr;
  const uint16_t changed = static_cast<uint16_t>(c.attrs ^ n.attrs);
  for (int i = 0; i < 10; ++i) {
    const auto bit = static_cast<uint16_t>(1u << i);
    if (changed & bit) d.out.SetCharAttr(kAttrOrder[i], (n.attrs & bit) ? SO_ON : SO_OFF);
  }
  if (n.size != c.size) d.out.SetFontHeight(n.size);
  if (n.font != c.font) d.out.SelectFont(n.font);
  c = n;
  if (Recognised(s)) c.attrs |= kHidden;
}

// ---- paragraph formatting ----

bool SendTabs(Doc& d, const Property& p, bool inTable) {
  if (p.len <= 22) return false;
  const int end = inTable ? std::min(p.len, 22 + 64) : p.len;
  bool begun = false;
  for (int i = 22; i + 3 <= end; i += 4) {
    const uint16_t position = Word(p.b + i);
    if (position == 0) break;
    const uint8_t type = p.b[i + 2];
    const int kind = type & 7;
    if (kind == 4) {
      const bool last = !(i + 7 <= end && Word(p.b + i + 4) != 0);
      if (!last) continue;
    }
    SoTabStop t{};
    t.type = kind == 1 ? SO_TAB_CENTER : kind == 2 ? SO_TAB_RIGHT
             : kind == 3 ? SO_TAB_DECIMAL : SO_TAB_LEFT;
    t.alignChar = kind == 3 ? '.' : 0;
    const int leader = (type >> 3) & 7;
    t.leaderChar = leader == 1 ? '.' : leader == 2 ? '-' : leader == 3 ? '_' : ' ';
    t.position = position;
    if (!begun) d.out.BeginTabStops();
    begun = true;
    d.out.DefineTabStop(t);
  }
  if (begun) d.out.EndTabStops();
  return begun;
}

void SendParagraphFormat(Doc& d, const Property& p, bool hasTabs) {
  State& s = d.state;
  ParaState& ps = s.para;
  const int32_t right = Value16(p, 4, 0);
  const int32_t left = Value16(p, 6, 0);
  const int32_t first = Value16(p, 8, 0);
  if (s.force || left != ps.left || right != ps.right || first != ps.first) {
    d.out.SetParaIndents(left, right, std::max<int32_t>(0, left + first));
    ps.left = left;
    ps.right = right;
    ps.first = first;
  }
  const int32_t line = Value16(p, 10, -80);
  const int32_t before = Value16(p, 12, 0);
  const int32_t after = Value16(p, 14, 0);
  if (s.force || line != ps.line || before != ps.before || after != ps.after) {
    d.out.SetParaSpacing(line > 0 ? SO_SPACING_EXACT : SO_SPACING_ATLEAST, line > 0 ? line : -line,
                         before, after);
    ps.line = line;
    ps.before = before;
    ps.after = after;
  }
  constexpr uint16_t kAlign[] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
  const auto align = static_cast<uint8_t>(p.len >= 2 ? p.b[1] & 3 : 0);
  if (s.force || align != ps.align) {
    d.out.SetParaAlign(kAlign[align]);
    ps.align = align;
  }
  // The first paragraph of a read clears a list the host may still hold.
  if ((ps.hadTabs || s.force) && !hasTabs) {
    d.out.BeginTabStops();
    d.out.EndTabStops();
  }
  ps.hadTabs = hasTabs;
}

}  // namespace worddos
