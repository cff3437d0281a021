#include "paragraph.hpp"

#include <algorithm>
#include <cstdlib>

#include "sf/tabs.hpp"

namespace wordcommon {

namespace {

void RemoveTab(ParaState& p, int i) {
  std::copy(p.tabs + i + 1, p.tabs + p.tabCount, p.tabs + i);
  --p.tabCount;
}

// Inserts a stop in position order; an equal position is replaced
// (replace) or the stop goes after it. Past kMaxTabs the highest stop goes.
void InsertTab(ParaState& p, TabStop stop, bool replace) {
  int i = 0;
  while (i < p.tabCount && p.tabs[i].pos < stop.pos) ++i;
  if (replace && i < p.tabCount && p.tabs[i].pos == stop.pos) {
    p.tabs[i].descriptor = stop.descriptor;
    return;
  }
  while (i < p.tabCount && p.tabs[i].pos == stop.pos) ++i;
  if (i >= kMaxTabs) return;
  const int keep = std::min<int>(p.tabCount, kMaxTabs - 1);
  std::copy_backward(p.tabs + i, p.tabs + keep, p.tabs + keep + 1);
  p.tabs[i] = stop;
  p.tabCount = static_cast<uint8_t>(keep + 1);
}

// Word 1 and 2: the deletions are matched in the order of the stops; a
// deletion that matches no stop ends the matching.
void DeleteInOrder(ParaState& p, const TabChange& c) {
  uint16_t j = 0;
  int i = 0;
  while (j < c.deletionCount && i < p.tabCount) {
    const int32_t at = c.deletions[j];
    const int32_t pos = p.tabs[i].pos;
    if (pos == at) {
      RemoveTab(p, i);
      ++j;
    } else if (c.closes != nullptr && std::abs(static_cast<int64_t>(pos) - at) <= c.closes[j] / 2) {
      RemoveTab(p, i);
    } else {
      ++i;
    }
  }
}

// Word 6: every stop within each deletion's distance goes.
void DeleteAround(ParaState& p, const TabChange& c) {
  for (uint16_t j = 0; j < c.deletionCount; ++j) {
    const int64_t at = c.deletions[j];
    const int64_t distance = c.closes != nullptr ? c.closes[j] : 0;
    for (int i = p.tabCount - 1; i >= 0; --i) {
      if (std::abs(p.tabs[i].pos - at) <= distance) RemoveTab(p, i);
    }
  }
}

constexpr uint16_t kTabTypes[] = {SO_TAB_LEFT, SO_TAB_CENTER, SO_TAB_RIGHT, SO_TAB_DECIMAL};

SoTabStop ToStop(const TabStop& t, const ParaEmit& e) {
  const uint8_t align = TabAlignment(t.descriptor, e.macintosh);
  const uint8_t leader = TabLeaderCode(t.descriptor);
  SoTabStop s{};
  if (align < 4) {
    s.type = kTabTypes[align];
  } else {
    s.type = e.dialect == Dialect::Word6 ? uint16_t{0} : uint16_t{SO_TAB_LEFT};
  }
  s.alignChar = s.type == SO_TAB_DECIMAL ? uint16_t{'.'} : uint16_t{0};
  if (leader < 4) {
    s.leaderChar = sf::TabLeader(leader);
  } else if (e.dialect == Dialect::Word6) {
    s.leaderChar = leader == 4 ? uint16_t{1} : uint16_t{0};
  } else {
    s.leaderChar = ' ';
  }
  s.position = t.pos;
  return s;
}

bool Sendable(const TabStop& t, const ParaEmit& e) {
  if (t.pos == 0 || TabAlignment(t.descriptor, e.macintosh) == kBarTab) return false;
  return e.dialect != Dialect::Word6 || (t.pos > 0 && t.pos < 0xEFFF);
}

SoTabStop LeftStop(int32_t pos) {
  SoTabStop s{};
  s.type = SO_TAB_LEFT;
  s.alignChar = 0;
  s.leaderChar = ' ';
  s.position = pos;
  return s;
}

bool SameTabs(const ParaState& a, const ParaState& b) {
  if (a.tabCount != b.tabCount) return false;
  for (int i = 0; i < a.tabCount; ++i) {
    if (a.tabs[i].pos != b.tabs[i].pos || a.tabs[i].descriptor != b.tabs[i].descriptor) return false;
  }
  return true;
}

void SendTabs(const sf::Output& out, const ParaState& next, bool hanging, const ParaEmit& e) {
  out.BeginTabStops();
  const bool any = next.tabCount > 0;
  if (hanging && next.left != 0 && (!any || next.tabs[0].pos > next.left)) out.DefineTabStop(LeftStop(next.left));
  for (int i = 0; i < next.tabCount; ++i) {
    if (Sendable(next.tabs[i], e)) out.DefineTabStop(ToStop(next.tabs[i], e));
  }
  if (e.defaultStops && e.defaultTab > 0 && e.defaultTab != 720 && next.inTable == 0) {
    // From the first multiple of the width above the last stop listed.
    int64_t from = any ? next.tabs[next.tabCount - 1].pos : hanging ? next.left : 0;
    const int64_t width = e.defaultTab;
    int64_t pos = (from >= 0 ? from / width + 1 : -((-from) / width)) * width;
    if (pos <= from) pos += width;
    for (int n = 0; n < 30 && pos < e.textWidth; ++n, pos += width) {
      out.DefineTabStop(LeftStop(static_cast<int32_t>(pos)));
    }
  }
  out.EndTabStops();
}

}  // namespace

void ApplyTabChange(ParaState& p, const TabChange& c, Dialect dialect, bool macintosh) {
  if (dialect == Dialect::Word6) {
    DeleteAround(p, c);
  } else {
    DeleteInOrder(p, c);
  }
  for (uint16_t i = 0; i < c.additionCount; ++i) {
    const TabStop stop{c.additions[i], c.descriptors[i]};
    if (dialect == Dialect::MacWin12 && TabAlignment(stop.descriptor, macintosh) == kBarTab) continue;
    InsertTab(p, stop, dialect == Dialect::MacWin12);
  }
}

void EmitParaChanges(const sf::Output& out, ParaState& sent, const ParaState& next, ParaEmit& e) {
  // 1. tables
  if (sent.inTable != next.inTable || sent.rowEnd != next.rowEnd) {
    if (sent.inTable == 0 && next.inTable != 0 && !e.tableOpen) {
      out.BeginTable();
      e.tableOpen = true;
    } else if (sent.inTable != 0 && sent.rowEnd != 0 && next.inTable == 0 && e.tableOpen) {
      out.EndTable();
      e.tableOpen = false;
    }
  }
  // 2. indents
  const bool indents = sent.left != next.left || sent.first != next.first || sent.right != next.right;
  if (indents || e.force) {
    out.SetParaIndents(next.left, next.right, static_cast<int32_t>(next.left) + next.first);
  }
  // 3. spacing
  if (sent.line != next.line || sent.before != next.before || sent.after != next.after ||
      sent.lineMultiple != next.lineMultiple || e.force) {
    uint16_t rule = SO_SPACING_ATLEAST;
    int32_t line = 0;
    if (next.line > 0 || (next.lineMultiple && next.line != 0)) {
      rule = SO_SPACING_LINES;
      line = std::abs(static_cast<int32_t>(next.line));
    } else if (next.line < 0) {
      rule = SO_SPACING_EXACT;
      line = -static_cast<int32_t>(next.line);
    }
    out.SetParaSpacing(rule, line, next.before, next.after);
  }
  // 4. alignment
  constexpr uint16_t kAlign[] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
  if ((sent.align != next.align || e.force) && next.align < 4) out.SetParaAlign(kAlign[next.align]);
  // 5. tab stops
  bool hanging = sent.first != 0 || next.first != 0;
  if (e.dialect == Dialect::MacWin12) hanging = hanging && (indents || e.force);
  const bool send = hanging || e.force || !SameTabs(sent, next);
  if (send) {
    if (next.first != 0) hanging = true;
    // Word 6: the stop at the left indent and where the default stops
    // begin follow the paragraph's own first-line indent, so that its stops
    // do not depend on the paragraph before it (which a read that begins
    // at it has not sent).
    if (e.dialect == Dialect::Word6) hanging = next.first != 0;
    SendTabs(out, next, hanging, e);
  }
  // 6. a decimal stop alone in a cell aligns the cell's text on it
  if (next.inTable != 0 && next.tabCount == 1 &&
      TabAlignment(next.tabs[0].descriptor, e.macintosh) == kDecimalTab) {
    out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
  }
  // 7.
  sent = next;
}

}  // namespace wordcommon
