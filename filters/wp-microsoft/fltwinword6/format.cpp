// Applying the runs in force: the paragraph run (its style and modifier
// list, and its piece's modifier), the character run over the paragraph's
// style, then what differs goes to the host.
#include <algorithm>

#include "winword6.hpp"

namespace winword6 {

namespace {

using wordcommon::RunKind;

// The paragraph's style and list: a word count w, then 2 × w bytes that
// begin with the style number.
void BuildParagraph(Doc& d) {
  State& s = d.state;
  const wordcommon::RunPageCache& runs = s.paraRuns;
  const uint32_t at = s.paraFound ? 2u * wordcommon::RunPropertyOffset(s.fmt, runs, RunKind::Paragraph) : 0;
  if (at == 0 || at >= wordcommon::kRunPageSize - 1) {
    s.newPara = ParaState{};
    s.newChar = CharState{};
    s.styleChar = CharState{};
    return;
  }
  const uint8_t* p = runs.page + at + 1;
  const uint32_t n = std::min<uint32_t>(2u * runs.page[at], wordcommon::kRunPageSize - 1 - at);
  const uint16_t number = n >= 2 ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : uint16_t{0};
  const ResolvedStyle* style = ResolveStyle(d, number);
  if (style != nullptr) {
    s.newPara = style->para;
    s.styleChar = style->chr;
  } else {
    // A style the sheet does not have: the paragraph keeps the style it had.
    const ResolvedStyle* kept = ResolveStyle(d, s.para.style);
    s.newPara = kept != nullptr ? kept->para : ParaState{};
    s.styleChar = kept != nullptr ? kept->chr : CharState{};
  }
  s.newPara.style = style != nullptr ? number : s.newPara.style;
  s.styleChar.style = s.newPara.style;
  if (n > 2) {
    Target t{s.newChar, s.newPara, &s.styleChar};
    ApplyList(d, p + 2, n - 2, t);
  }
}

}  // namespace

void ApplyRuns(Doc& d, bool paragraph, bool characters) {
  State& s = d.state;
  wordcommon::RunPageCache& runs = s.paraRuns;
  bool rebuilt = false;
  if (paragraph) {
    // The same property entry as before gives the same paragraph, unless a
    // page came in or a piece's list asked for it again.
    const uint8_t offset = s.paraFound ? wordcommon::RunPropertyOffset(s.fmt, runs, RunKind::Paragraph) : 0;
    const ParaKey key{s.paraFound, runs.loaded, offset, s.onePiece ? uint16_t{0} : s.paraModifier};
    if (s.force || runs.reload == 255 || !s.paraKeyValid || !(key == s.paraKey)) {
      runs.reload = 0;
      s.paraKey = key;
      s.paraKeyValid = true;
      s.newChar = s.chr;
      BuildParagraph(d);
      rebuilt = true;
      characters = true;
    }
  }
  if (!rebuilt) s.newPara = s.para;
  if (characters) {
    s.newChar = s.styleChar;
    uint16_t n = 0;
    const uint8_t* list =
        s.charFound ? wordcommon::RunProperty(s.fmt, s.charRuns, RunKind::Character, n) : nullptr;
    if (list != nullptr) {
      // A character run's list changes the characters only.
      ParaState unused = s.newPara;
      Target t{s.newChar, unused, &s.styleChar};
      ApplyList(d, list, n, t);
    }
  }
  if (!s.onePiece && (characters || rebuilt)) {
    // The piece's modifier: after a new paragraph first the one of the
    // piece that holds its mark, then the current piece's when it is
    // another; a run inside the paragraph takes only the current piece's,
    // and only for its characters (the paragraph has had it).
    const uint16_t current = s.window.Current().modifier;
    if (rebuilt) {
      Target t{s.newChar, s.newPara, &s.styleChar};
      ApplyPieceModifier(d, s.paraModifier, t);
      if (current != s.paraModifier) ApplyPieceModifier(d, current, t);
    } else {
      ParaState unused = s.newPara;
      Target t{s.newChar, unused, &s.styleChar};
      ApplyPieceModifier(d, current, t);
    }
  }
  // The characters first: a table's end or begin that the paragraph sends
  // then has the same formatting around it however reading was paced.
  if (characters) {
    if (s.newChar.Special()) ReadPictureHeader(d, s.newChar);
    EmitCharChanges(d, s.newChar);
  }
  if (rebuilt) {
    EmitParaChanges(d, s.newPara);
    s.force = false;
  }
}

}  // namespace winword6
