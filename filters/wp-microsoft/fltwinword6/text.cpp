// The read loop: the summary strings once, the position, the section and
// the table state restored from the SaveData, the format in force, then
// the text of each main-text piece in blocks of up to 128 bytes, each byte
// under the paragraph and character runs that cover it.
//
//   start ──SendSummary (once)──> ──RestorePosition──> ──SendFormatInForce──> reading
//   reading ──Crossed (a run or section boundary)──> reading
//   reading ──HandleByte──> reading
//   HandleByte at a paragraph, cell or row end ──sf::Stop──> returns 0 when
//       the host stops (a row end first sends the row: SendRow)
//   HandleByte at a field's start, separator, end ──FieldMark──> reading
//   reading ──NextPiece (piece used up)──> reading | end
//   end ──EndDocument──> SOENDTABLE when a table is open, SOBREAK(2), -1
#include <algorithm>
#include <cstring>

#include "fields.hpp"
#include "sf/stop.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

using wordcommon::RunKind;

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
void FindCharacterRun(State& s, uint32_t pos, uint32_t pieceEnd) {
  const uint32_t end = FindRun(CharContext(s), s.charRuns, RunKind::Character, pos);
  s.charFound = end != 0;
  if (end == 0) {
    s.charStart = pos;
    s.charEnd = pieceEnd;
    return;
  }
  s.charStart = RunBoundary(s.src, s.charRuns, s.charRuns.run);
  s.charEnd = end > pos ? end : pos + 1;
  if (s.charStart > pos) s.charStart = pos;
}

// The paragraph run of the paragraph at pos (its mark may lie in a later
// piece).
void FindParagraphRun(State& s, uint32_t pos) {
  const wordcommon::ParagraphRun r = wordcommon::FindParagraphRun(ParaContext(s), s.paraRuns, s.pieces, s.window, pos);
  s.paraFound = r.found;
  s.paraEnd = r.end;
  s.paraPiece = r.piece;
  s.paraModifier = r.modifier;
}

// The runs at pos, the start of the current piece's text, unless the
// paragraph found before lies further on.
void EnterPiece(State& s, uint32_t pos, uint32_t pieceEnd) {
  FindCharacterRun(s, pos, pieceEnd);
  if (!s.paraFound || s.paraPiece < s.window.Number()) FindParagraphRun(s, pos);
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

// The SaveData's table state for a stop: whether the text is in a table,
// and the open table's marks.
uint8_t TableBits(const Doc& d) {
  const uint8_t marks = d.save.tableState & (kTableOpen | kFirstRow);
  return static_cast<uint8_t>(marks | (d.state.para.inTable != 0 ? kInTable : 0));
}

// The edit a stop before the byte at next makes.
auto Snapshot(const Doc& d, uint32_t next, bool rowEnd = false) {
  const uint8_t bits = static_cast<uint8_t>(TableBits(d) | (rowEnd ? kRowEndStop : 0));
  return [next, bits](Save& v) {
    v.bufferPos = next;
    v.tableState = bits;
  };
}

// Byte 7: a row's end when the paragraph ends a row, else a cell's end in
// a table.
Outcome TableMark(Doc& d, uint32_t next) {
  State& s = d.state;
  if (s.para.rowEnd != 0) {
    s.force = wordcommon::SendRow(d.out, s.tableRow, wordcommon::Dialect::Word6, wordcommon::BorderFlavour::Word6);
    d.save.tableState = static_cast<uint8_t>(d.save.tableState & ~kFirstRow);
    if (sf::Stop(d, SO_BREAK_ROWEND, Snapshot(d, next, true))) return Outcome::Stopped;
  } else if (s.para.inTable != 0) {
    if (sf::Stop(d, SO_BREAK_CELLEND, Snapshot(d, next))) return Outcome::Stopped;
  }
  return Outcome::GoOn;
}

Outcome HandleByte(Doc& d, uint8_t c, uint32_t next, bool last) {
  State& s = d.state;
  const bool special = s.chr.Special();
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
    case 1:
      if (special) EmitPicture(d);
      return Outcome::GoOn;
    case 7:
      if (special) return Outcome::GoOn;
      return TableMark(d, next);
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
      if (sf::Stop(d, SO_BREAK_PARAGRAPH, Snapshot(d, next))) return Outcome::Stopped;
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
  if ((d.save.tableState & kTableOpen) != 0) {
    d.out.EndTable();
    d.save.tableState = static_cast<uint8_t>(d.save.tableState & ~(kTableOpen | kFirstRow));
  }
  if (d.state.pieces.repeated) d.out.ReportError(SO_ERROR_BADDATA);
  d.out.Break(SO_BREAK_EOF);
  return -1;
}

const wordcommon::PieceEntry& Piece(const State& s) { return s.window.Current(); }
uint32_t PieceEnd(const State& s) { return Piece(s).filePos + Piece(s).bytes; }

// The next file position, in the current piece, where a run or the
// section ends.
void NextBoundary(State& s) {
  uint32_t at = s.charEnd;
  if (s.paraFound && s.paraPiece == s.window.Number()) at = std::min(at, s.paraEnd);
  // The end of the last section is the end of the text, which needs no margins.
  if (s.sectionEnd < s.h.mainLength) {
    const wordcommon::PieceEntry& e = Piece(s);
    const uint64_t section = s.sectionEnd <= e.cp ? e.filePos : uint64_t{e.filePos} + (s.sectionEnd - e.cp);
    if (section < at) at = static_cast<uint32_t>(section);
  }
  s.boundary = at;
}

// The text reached a boundary at p: the next section's margins, the next
// paragraph or character run.
void Crossed(Doc& d, uint32_t p) {
  State& s = d.state;
  if (s.sectionEnd < s.h.mainLength) {
    const wordcommon::PieceEntry& e = Piece(s);
    const uint64_t section = s.sectionEnd <= e.cp ? e.filePos : uint64_t{e.filePos} + (s.sectionEnd - e.cp);
    if (section <= p) SendSectionMargins(d, e.cp + (p - e.filePos));
  }
  bool paragraph = false, characters = false;
  if (s.paraFound && s.paraPiece == s.window.Number() && s.paraEnd <= p) {
    FindParagraphRun(s, p);
    paragraph = true;
  }
  if (p >= s.charEnd || p < s.charStart) {
    FindCharacterRun(s, p, PieceEnd(s));
    characters = true;
  }
  if (paragraph || characters) ApplyRuns(d, paragraph, characters);
  NextBoundary(s);
}

// The runs at the start of the piece's text at pos.
void StartPiece(Doc& d, uint32_t pos) {
  State& s = d.state;
  const bool paragraph = !s.paraFound || s.paraPiece < s.window.Number();
  EnterPiece(s, pos, PieceEnd(s));
  ApplyRuns(d, paragraph, true);
  NextBoundary(s);
}

// The next main-text piece that holds text (pieces without any are passed
// over: their runs are not looked up); false at the end of the main text.
bool NextMainPiece(Doc& d) {
  State& s = d.state;
  do {
    if (s.window.Number() + 1u >= s.pieces.main || !NextPiece(s.src, s.pieces, s.window)) return false;
  } while (Piece(s).bytes == 0);
  d.save.piece = s.window.Number();
  d.save.pieceCp = Piece(s).cp;
  d.save.bufferPos = Piece(s).filePos;
  return true;
}

// The piece window from the saved piece, on the piece that holds the next
// byte (a stop at a piece's last byte goes on in the next one); false when
// no text is left.
bool RestorePosition(Doc& d) {
  State& s = d.state;
  if (s.pieces.main == 0) return false;
  if (!s.onePiece) {
    const uint16_t piece = std::min<uint16_t>(d.save.piece, static_cast<uint16_t>(s.pieces.main - 1));
    LoadPieceWindow(s.src, s.pieces, piece, s.window);
  }
  if (s.window.count < 2) return false;
  while (d.save.bufferPos < Piece(s).filePos || d.save.bufferPos >= PieceEnd(s)) {
    if (!NextMainPiece(d)) return false;
  }
  return true;
}

// The text of the current piece from save.bufferPos on.
Outcome ReadPiece(Doc& d) {
  State& s = d.state;
  const wordcommon::PieceEntry& piece = Piece(s);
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
      if (p >= s.boundary || p < s.charStart) Crossed(d, p);
      const Outcome o = HandleByte(d, block[i], p + 1, lastPiece && p + 1 == end);
      if (o != Outcome::GoOn) return o;
    }
    d.save.bufferPos = pos + got;
  }
  return Outcome::GoOn;
}

// At a read's start: what the host holds of the table, the field, the
// section and the format in force.
void SendFormatInForce(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  s.chr = CharState{};
  s.para = ParaState{};
  s.para.inTable = (v.tableState & kInTable) != 0 ? 1 : 0;
  s.para.rowEnd = (v.tableState & kRowEndStop) != 0 ? 1 : 0;
  v.tableState = static_cast<uint8_t>(v.tableState & ~kRowEndStop);
  s.tableRow = wordcommon::TableRow{};
  s.tableRow.firstRow = (v.tableState & kFirstRow) != 0;
  s.paraKeyValid = false;
  s.paraFound = false;
  s.charFound = false;
  s.charStart = s.charEnd = 0;
  s.force = true;
  s.paraRuns.reload = 255;
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  s.fieldClass = (d.save.fieldFlags & kFieldClass) != 0 ? uint8_t{6} : uint8_t{0};
  s.instructionLength = 0;
  s.instruction[0] = 0;
  SendFormatInForce(d);
  if (d.save.summaryDone == 0) SendSummary(d);
  if (!RestorePosition(d)) {
    EnterSection(d, s.h.mainLength);
    return EndDocument(d);
  }
  EnterSection(d, Piece(s).cp + (d.save.bufferPos - Piece(s).filePos));
  StartPiece(d, d.save.bufferPos);
  d.out.SetFontHeight(s.chr.size);
  d.out.SelectFont(s.chr.font);
  s.force = false;
  for (;;) {
    const Outcome o = ReadPiece(d);
    if (o == Outcome::Stopped) return 0;
    if (o == Outcome::Ended || !NextMainPiece(d)) break;
    StartPiece(d, d.save.bufferPos);
  }
  return EndDocument(d);
}

}  // namespace winword6
