// The read loop: the summary strings once, the position restored from the
// SaveData, then the text of each main-text piece in blocks of up to 128
// bytes, each byte under the character run that covers it.
//
//   start ──SendSummary (once)──> ──RestorePosition──> reading
//   reading ──HandleByte──> reading
//   HandleByte at a paragraph end ──sf::Stop──> returns 0 when the host stops
//   HandleByte at a field's start, separator, end ──FieldMark──> reading
//   reading ──NextPiece (piece used up)──> reading | end
//   end ──EndDocument──> SOBREAK(2), -1
#include <algorithm>
#include <cstring>

#include "fields.hpp"
#include "sf/stop.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

using wordcommon::RunKind;

wordcommon::RunContext CharContext(State& s) { return {s.src, s.fmt, s.charBins, s.onePiece}; }

// ---- the summary ----

void SendSummary(Doc& d) {
  State& s = d.state;
  d.save.summaryDone = 1;
  if (s.h.summaryLen == 0) return;
  wordcommon::Source& src = s.src;
  const uint32_t end = s.h.summaryPos + std::min(s.h.summaryLen, src.dataEnd - s.h.summaryPos);
  src.Seek(s.h.summaryPos + 2);
  uint8_t chars[256];
  auto next = [&]() -> uint16_t {
    if (src.Tell() >= end) return 0;
    const uint8_t n = src.Byte();
    const auto count = static_cast<uint16_t>(std::min<uint32_t>(n, src.Tell() < end ? end - src.Tell() : 0));
    for (uint16_t i = 0; i < count; ++i) chars[i] = src.Byte();
    return count;
  };
  next();
  next();
  for (uint16_t kind : {SO_DOCPROP_TITLE, SO_DOCPROP_SUBJECT, SO_DOCPROP_KEYWORDS, SO_DOCPROP_COMMENTS,
                        SO_DOCPROP_AUTHOR, SO_DOCPROP_LASTEDITOR}) {
    const uint16_t n = next();
    if (n == 0) continue;
    d.out.BeginDocProperty(0, SoDocProperty{kind, 0});
    for (uint16_t i = 0; i < n; ++i) {
      if (kind != SO_DOCPROP_COMMENTS) {
        d.out.EmitChar(chars[i]);
      } else if (chars[i] == 10) {
        d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, 1);
      } else if (chars[i] != 13) {
        d.out.EmitChar(chars[i]);
      }
    }
    d.out.EndDocProperty();
  }
}

// ---- runs ----

// The character run that holds pos; text no run covers has the defaults
// up to the end of its piece (pieceEnd), so that it is not looked up again
// byte by byte.
void LocateCharacterRun(State& s, uint32_t pos, uint32_t pieceEnd) {
  s.chr = CharState{};
  const uint32_t end = FindRun(CharContext(s), s.charRuns, RunKind::Character, pos);
  if (end == 0) {
    s.charStart = pos;
    s.charEnd = pieceEnd;
    return;
  }
  uint16_t length = 0;
  if (const uint8_t* list = RunProperty(s.fmt, s.charRuns, RunKind::Character, length)) {
    ApplyCharList(s.chr, list, length);
  }
  s.charStart = RunBoundary(s.src, s.charRuns, s.charRuns.run);
  s.charEnd = end > pos ? end : pos + 1;
  if (s.charStart > pos) s.charStart = pos;
}

// ---- fields ----

bool InResult(const Save& v) { return (v.fieldDepth & 1) != 0; }
bool InInstructions(const Save& v) { return v.fieldDepth != 0 && !InResult(v); }

void SetClass(State& s, Save& v, uint8_t cls) {
  s.fieldClass = cls;
  v.fieldFlags = static_cast<uint8_t>(cls != 0 ? v.fieldFlags | kFieldClass : v.fieldFlags & ~kFieldClass);
}

// SYMBOL n ["face"]: character n of the face (the symbol face when none
// is named), in the generated class.
void SymbolTest(Doc& d) {
  const State& s = d.state;
  wordcommon::EmitSymbolField(d.out, s.instruction, static_cast<size_t>(s.instructionLength), s.chr.font);
}

void FieldMark(Doc& d, uint8_t c, bool special) {
  State& s = d.state;
  Save& v = d.save;
  const uint8_t depth = v.fieldDepth;
  if (c == 19) {
    if (depth == 0) v.fieldFlags = static_cast<uint8_t>(v.fieldFlags & ~kResultSeen);
    s.instructionLength = 0;
    s.instruction[0] = 0;
    const unsigned grown = depth + ((depth & 1) != 0 ? 3u : 2u);
    v.fieldDepth = static_cast<uint8_t>(std::min(grown, 255u));
    SetClass(s, v, 6);
  } else if (c == 20) {
    if ((v.fieldFlags & kResultSeen) != 0 || depth == 2) {
      v.fieldFlags = static_cast<uint8_t>(v.fieldFlags | kResultSeen);
      if (special && depth != 0 && (depth & 1) == 0) v.fieldDepth = static_cast<uint8_t>(depth - 1);
    }
  } else if (depth <= 2) {
    v.fieldDepth = 0;
    SetClass(s, v, 0);
    SymbolTest(d);
  } else if ((v.fieldFlags & kResultSeen) != 0) {
    v.fieldDepth = static_cast<uint8_t>(depth - ((depth & 1) + 2));
    SetClass(s, v, 0);
  } else {
    v.fieldDepth = static_cast<uint8_t>(depth - 2);
  }
}

// ---- bytes ----

enum class Outcome { GoOn, Stopped, Ended };

// The class a special character of the text takes: 1 in a result or
// outside, none in instructions.
bool SpecialClass(const Save& v, uint16_t outside, uint16_t& cls) {
  if (InInstructions(v)) return false;
  cls = InResult(v) ? uint16_t{1} : outside;
  return true;
}

void TextByte(Doc& d, uint8_t c) {
  State& s = d.state;
  const Save& v = d.save;
  if (s.fieldClass == 0 || InResult(v)) {
    d.out.EmitChar(c);
  } else if (v.fieldDepth == 2 && c < 160 && s.instructionLength < kInstructionSize) {
    s.instruction[s.instructionLength++] = static_cast<char>(c);
    s.instruction[s.instructionLength] = 0;
  }
}

Outcome HandleByte(Doc& d, uint8_t c, uint32_t next, bool last) {
  State& s = d.state;
  const bool special = s.chr.special;
  const uint16_t cls = static_cast<uint16_t>(s.fieldClass + 1);
  uint16_t k = 0;
  if (!special && c >= 32 && c <= 159) {
    TextByte(d, c);
    return Outcome::GoOn;
  }
  switch (c) {
    case 0:
    case 3:
    case 4:
      if (special && SpecialClass(d.save, 1, k)) {
        d.out.EmitSpecial(c == 0 ? SO_SPECIAL_PAGENUMBER : c == 3 ? SO_SPECIAL_DATE : SO_SPECIAL_TIME, k);
      }
      return Outcome::GoOn;
    case 9:
      if (SpecialClass(d.save, cls, k)) d.out.EmitSpecial(SO_SPECIAL_TAB, k);
      return Outcome::GoOn;
    case 11:
      if (!special) d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, cls);
      return Outcome::GoOn;
    case 12:
      if (!special) d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, 1);
      return Outcome::GoOn;
    case 13:
      if (special) return Outcome::GoOn;
      if (last) return Outcome::Ended;
      if (sf::Stop(d, SO_BREAK_PARAGRAPH, [next](Save& v) { v.bufferPos = next; })) return Outcome::Stopped;
      return Outcome::GoOn;
    case 19:
    case 21:
      if (special) FieldMark(d, c, true);
      return Outcome::GoOn;
    case 20:
      FieldMark(d, c, special);
      return Outcome::GoOn;
    case 30:
      d.out.EmitSpecial(SO_SPECIAL_HARDHYPHEN, cls);
      return Outcome::GoOn;
    case 31:
      d.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, cls);
      return Outcome::GoOn;
    case 160:
      d.out.EmitSpecial(SO_SPECIAL_HARDSPACE, cls);
      return Outcome::GoOn;
    case 40:
      if (special) {
        d.out.SelectFont(s.chr.symbolFont);
        d.out.EmitChar(s.chr.symbolChar);
        d.out.SelectFont(s.chr.font);
        return Outcome::GoOn;
      }
      TextByte(d, c);
      return Outcome::GoOn;
    default:
      break;
  }
  if (c < 32) return Outcome::GoOn;
  if (c >= 32 && c <= 159) {
    // Special text bytes other than the symbol are text all the same.
    TextByte(d, c);
    return Outcome::GoOn;
  }
  // 161 to 255: outside a field and in a result they are letters.
  if (s.fieldClass == 0 || InResult(d.save)) d.out.EmitChar(c);
  return Outcome::GoOn;
}

int16_t EndDocument(Doc& d) {
  if (d.state.pieces.repeated) d.out.ReportError(SO_ERROR_BADDATA);
  d.out.Break(SO_BREAK_EOF);
  return -1;
}

// The piece window from the saved piece; false when no piece is there.
bool RestorePosition(Doc& d) {
  State& s = d.state;
  if (!s.onePiece) LoadPieceWindow(s.src, s.pieces, d.save.piece, s.window);
  s.charStart = s.charEnd = 0;
  return s.window.count > 1;
}

// The text of the current piece from save.bufferPos on.
Outcome ReadPiece(Doc& d) {
  State& s = d.state;
  const wordcommon::PieceEntry& piece = s.window.Current();
  const uint32_t end = piece.filePos + piece.bytes;
  const bool lastPiece = s.window.Number() + 1u >= s.pieces.main;
  uint8_t block[wordcommon::kTextBufferSize];
  while (d.save.bufferPos >= piece.filePos && d.save.bufferPos < end) {
    const uint32_t pos = d.save.bufferPos;
    const auto want = static_cast<uint16_t>(std::min<uint32_t>(wordcommon::kTextBufferSize, end - pos));
    const uint16_t got = s.src.ReadRaw(pos, block, want);
    if (got == 0) return Outcome::Ended;
    for (uint16_t i = 0; i < got; ++i) {
      const uint32_t p = pos + i;
      if (p < s.charStart || p >= s.charEnd) LocateCharacterRun(s, p, end);
      const Outcome o = HandleByte(d, block[i], p + 1, lastPiece && p + 1 == end);
      if (o != Outcome::GoOn) return o;
    }
    d.save.bufferPos = pos + got;
  }
  return Outcome::GoOn;
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  s.chr = CharState{};
  s.fieldClass = (d.save.fieldFlags & kFieldClass) != 0 ? uint8_t{6} : uint8_t{0};
  s.instructionLength = 0;
  s.instruction[0] = 0;
  if (d.save.summaryDone == 0) SendSummary(d);
  d.out.SetMargins(kDefaultMargin, kPageWidth - kDefaultMargin);
  d.out.SetFontHeight(20);
  d.out.SelectFont(0);
  if (!RestorePosition(d)) return EndDocument(d);
  while (s.window.Number() < s.pieces.main) {
    const Outcome o = ReadPiece(d);
    if (o == Outcome::Stopped) return 0;
    if (o == Outcome::Ended) break;
    d.save.pieceCp += s.window.Current().length;
    if (!NextPiece(s.src, s.pieces, s.window)) break;
    d.save.piece = s.window.Number();
    d.save.bufferPos = s.window.Current().filePos;
  }
  return EndDocument(d);
}

}  // namespace winword6
