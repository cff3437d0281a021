// The read loop: the summary strings once, the position restored from the
// SaveData, the format in force, then the text in stretches that end where
// the character run, the paragraph run, the section or the piece inside
// the text buffer ends.
//
// A read moves through these steps (the function behind each):
//
//   start ──RestorePosition──> restored ──SendFormatInForce──> reading
//   reading ──HandleStretch──> stretch end ──Crossed──> reading
//   reading ──AdvanceText (buffer or piece used up)──> reading | end
//   HandleStretch at a paragraph, cell or row end ──Stop──> returns 0 when
//       the host stops (a row end first sends the row: SendRow)
//   HandleStretch at a field's start, separator, end ──FieldMark──> reading
//   end ──EndDocument──> SOENDTABLE when a table is open, SOBREAK(2), -1
#include <algorithm>
#include <array>
#include <cstring>

#include "fields.hpp"
#include "macwin12.hpp"
#include "sf/stop.hpp"

namespace macwin12 {

namespace {

using wordcommon::RunKind;

enum class Action : uint8_t {
  Char,
  Nothing,
  Collect,     // field instructions
  Tab,
  ParaEnd,
  LineBreak,
  PageBreak,
  HardHyphen,
  SoftHyphen,
  HardSpace,
  Char255,     // SOEMITCLASSCHAR(255, 1)
  TableMark,   // 7: the end of a cell or row inside a table
  Picture,     // 1 with the special bit
  PageNumber,  // 2, 3, 4 with the special bit (Macintosh)
  Date,
  Time,
  Field,       // 19, 20, 21 with the special bit (Windows)
};

enum FieldState : uint8_t { kOutside = 0, kInstructions = 1, kResult = 2 };

// What a byte does; special is the special-character bit of the format in
// force.
constexpr Action ActionOf(uint8_t c, bool windows, bool special, FieldState field) {
  if (c >= 32 && c <= 159) return field == kInstructions ? Action::Collect : Action::Char;
  const bool outside = field == kOutside;
  switch (c) {
    case 1: return special ? Action::Picture : Action::Nothing;
    case 2: return special && !windows ? Action::PageNumber : Action::Nothing;
    case 3: return special && !windows ? Action::Date : Action::Nothing;
    case 4: return special && !windows ? Action::Time : Action::Nothing;
    case 5: case 6: case 14: return Action::Nothing;
    case 7: return special ? Action::Nothing : Action::TableMark;
    case 9: return Action::Tab;
    case 10: return special ? Action::Nothing : Action::ParaEnd;
    case 13: return windows || special ? Action::Nothing : Action::ParaEnd;
    case 11: return special ? Action::Nothing : Action::LineBreak;
    case 12: return Action::PageBreak;
    case 19: case 20: case 21: return special && windows ? Action::Field : Action::Nothing;
    case 30: return Action::HardHyphen;
    case 31: return Action::SoftHyphen;
    case 160: return windows ? Action::HardSpace : Action::Char;
    case 202: return windows ? Action::Char : Action::HardSpace;
    // A field's result keeps every letter; its instructions show nothing.
    case 255: return outside ? Action::Char255 : field == kResult ? Action::Char : Action::Nothing;
    default: return field == kInstructions ? Action::Nothing : Action::Char;
  }
}

using ActionTable = std::array<Action, 256>;

constexpr ActionTable MakePlainTable(bool windows) {
  ActionTable t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = ActionOf(static_cast<uint8_t>(c), windows, false, kOutside);
  return t;
}

// Outside a field and without the special bit, the common case.
constexpr ActionTable kPlainWindows = MakePlainTable(true);
constexpr ActionTable kPlainMacintosh = MakePlainTable(false);

enum Kind : unsigned { kCharacter = 1, kParagraph = 2, kSection = 4 };

enum class Outcome { GoOn, Stopped, Ended };

const wordcommon::PieceEntry& Piece(const State& s) { return s.window.Current(); }
uint32_t PieceEnd(const State& s) { return Piece(s).filePos + Piece(s).bytes; }

// ---- the summary ----

void SendSummary(Doc& d) {
  State& s = d.state;
  d.save.summaryDone = 1;
  if (s.variant == kMac4 || s.h.summaryPos == 0 || s.h.summaryLen == 0) return;
  wordcommon::Source& src = s.src;
  const uint32_t end = std::min(src.dataEnd, s.h.summaryPos + std::min(s.h.summaryLen, src.dataEnd));
  src.Seek(s.h.summaryPos + 2);
  uint8_t chars[256];
  auto next = [&]() -> uint16_t {
    if (src.Tell() >= end) return 0;
    const uint8_t n = src.Byte();
    const auto count = static_cast<uint16_t>(std::min<uint32_t>(n, src.Tell() < end ? end - src.Tell() : 0));
    for (uint16_t i = 0; i < count; ++i) chars[i] = src.Byte();
    return count;
  };
  auto send = [&](uint16_t kind) {
    const uint16_t n = next();
    if (n == 0) return;
    d.out.BeginDocProperty(0, SoDocProperty{kind, 0});
    for (uint16_t i = 0; i < n; ++i) d.out.EmitChar(chars[i]);
    d.out.EndDocProperty();
  };
  if (s.windows) {
    next();
    next();
    for (uint16_t kind : {SO_DOCPROP_TITLE, SO_DOCPROP_SUBJECT, SO_DOCPROP_KEYWORDS,
                          SO_DOCPROP_COMMENTS, SO_DOCPROP_AUTHOR, SO_DOCPROP_LASTEDITOR}) {
      send(kind);
    }
  } else {
    send(SO_DOCPROP_TITLE);
    send(SO_DOCPROP_SUBJECT);
    send(SO_DOCPROP_AUTHOR);
    next();
    send(SO_DOCPROP_KEYWORDS);
    send(SO_DOCPROP_LASTEDITOR);
  }
}

// ---- runs ----

void FindCharacterRun(Doc& d, uint32_t pos) {
  State& s = d.state;
  s.charEnd = wordcommon::FindRun(CharContext(s), s.charRuns, RunKind::Character, pos);
  s.charFound = s.charEnd != 0;
}

// The paragraph run of the paragraph at pos (its mark may lie in a later
// piece).
void FindParagraphRun(Doc& d, uint32_t pos) {
  State& s = d.state;
  const wordcommon::ParagraphRun r = wordcommon::FindParagraphRun(ParaContext(s), s.paraRuns, s.pieces, s.window, pos);
  s.paraFound = r.found;
  s.paraEnd = r.end;
  s.paraPiece = r.piece;
  if (!s.onePiece) s.paraModifier = r.modifier;
}

// The runs at the start of the current piece, unless the paragraph found
// before lies further on.
void EnterPiece(Doc& d, uint32_t pos) {
  State& s = d.state;
  FindCharacterRun(d, pos);
  if (!s.paraFound || s.paraPiece < s.window.Number()) FindParagraphRun(d, pos);
}

// ---- position ----

void FillText(Doc& d) {
  State& s = d.state;
  const uint32_t p = s.bufPos;
  const uint32_t remaining = PieceEnd(s) > p ? PieceEnd(s) - p : 0;
  wordcommon::FillTextBuffer(s.src, s.onePiece ? nullptr : &s.window, p, remaining, s.text);
  s.offset = 0;
}

bool NextMainPiece(Doc& d) {
  State& s = d.state;
  if (s.window.Number() + 1u >= s.pieces.main) return false;
  return wordcommon::NextPiece(s.src, s.pieces, s.window);
}

void ClampPage(wordcommon::RunPageCache& cache, const wordcommon::BinTable& bins) {
  const uint16_t lo = std::min(bins.firstPage, bins.lastPage);
  const uint16_t hi = std::max(bins.firstPage, bins.lastPage);
  cache.wanted = std::clamp(cache.wanted, lo, hi);
}

// Rebuilds the piece window, the runs and the buffer from the SaveData;
// false when no text is left.
bool RestorePosition(Doc& d) {
  State& s = d.state;
  Save& save = d.save;
  if (s.pieces.main == 0) return false;
  if (s.onePiece) {
    ClampPage(s.charRuns, s.charBins);
    ClampPage(s.paraRuns, s.paraBins);
  } else {
    const uint16_t piece = std::min<uint16_t>(save.piece, static_cast<uint16_t>(s.pieces.main - 1));
    wordcommon::LoadPieceWindow(s.src, s.pieces, piece, s.window);
    if (s.window.count < 2) return false;
  }
  const uint8_t offset = std::min<uint8_t>(save.bufferOffset, wordcommon::kTextBufferSize - 1);
  uint64_t p = static_cast<uint64_t>(save.bufferPos) + offset;
  p = std::clamp<uint64_t>(p, Piece(s).filePos, PieceEnd(s));
  // A place at (or, in a buffer that joined pieces, past) the end of a
  // piece is in the next one.
  while (p >= PieceEnd(s)) {
    const uint64_t excess = p - PieceEnd(s);
    if (!NextMainPiece(d)) return false;
    p = std::min<uint64_t>(Piece(s).filePos + excess, PieceEnd(s));
  }
  s.bufPos = static_cast<uint32_t>(p);
  s.paraFound = false;
  EnterPiece(d, s.bufPos);
  return true;
}

// The SaveData for a stop with the next byte at offset.
void Snapshot(Doc& d, uint32_t offset, bool rowEnd = false) {
  State& s = d.state;
  Save& save = d.save;
  save.readState = static_cast<uint8_t>((save.readState & kTableOpen) | (rowEnd ? kRowEndStop : 0) |
                                        (s.field << kFieldShift));
  if (offset >= wordcommon::kTextBufferSize) {
    save.bufferPos = s.bufPos + offset;
    save.bufferOffset = 0;
  } else {
    save.bufferPos = s.bufPos;
    save.bufferOffset = static_cast<uint8_t>(offset);
  }
  save.piece = s.window.Number();
  save.pieceCp = Piece(s).cp;
}

// The buffer or the piece in it is used up: the next piece in the buffer,
// the next 128 bytes of the piece or the next piece. False at the end of
// the text.
bool AdvanceText(Doc& d) {
  State& s = d.state;
  wordcommon::TextBuffer& text = s.text;
  if (text.shortRead && s.offset >= text.fill) return false;
  if (text.pieceEnd < text.fill) {
    // The next piece was read with this one.
    if (!NextMainPiece(d)) return false;
    text.pieceEnd = static_cast<uint16_t>(std::min<uint32_t>(text.fill, text.pieceEnd + Piece(s).bytes));
    EnterPiece(d, s.bufPos + s.offset);
    ApplyCharacterRun(d);
    return true;
  }
  const uint32_t p = s.bufPos + s.offset;
  if (p < PieceEnd(s)) {
    s.bufPos = p;
  } else {
    if (!NextMainPiece(d)) return false;
    s.bufPos = Piece(s).filePos;
  }
  FillText(d);
  EnterPiece(d, s.bufPos);
  ApplyCharacterRun(d);
  return true;
}

int16_t EndDocument(Doc& d) {
  if ((d.save.readState & kTableOpen) != 0) {
    d.out.EndTable();
    d.save.readState = static_cast<uint8_t>(d.save.readState & ~kTableOpen);
  }
  // The text ends early where its pieces repeat more than the data holds.
  if (d.state.pieces.repeated) d.out.ReportError(SO_ERROR_BADDATA);
  d.out.Break(SO_BREAK_EOF);
  return -1;
}

// ---- bytes ----

bool LastTextByte(const State& s, uint32_t offset) {
  return s.window.Number() + 1u >= s.pieces.main && s.bufPos + offset >= PieceEnd(s);
}

uint16_t SpecialClass(const State& s) {
  return static_cast<uint16_t>(s.fieldClass + 1);
}

void SetField(State& s, uint8_t field) {
  s.field = field;
  s.fieldClass = field == kInstructions ? 6 : field == kResult ? 2 : 0;
}

// A SYMBOL field's instructions give a character by number, in the face
// named between the last two double quotes (or the symbol face).
void SymbolTest(Doc& d) {
  const State& s = d.state;
  wordcommon::EmitSymbolField(d.out, s.instruction, static_cast<size_t>(s.instructionLength), s.sentChar.font);
}

void FieldMark(Doc& d, uint8_t c) {
  State& s = d.state;
  if (c == 19) {
    s.instructionLength = 0;
    SetField(s, kInstructions);
  } else if (c == 20) {
    SetField(s, kResult);
  } else {
    SetField(s, kOutside);
    SymbolTest(d);
  }
}

void Collect(State& s, uint8_t c) {
  if (s.instructionLength >= kInstructionSize) return;
  s.instruction[s.instructionLength++] = static_cast<char>(c);
  s.instruction[s.instructionLength] = 0;
}

Outcome HandleStretch(Doc& d, uint32_t from, uint32_t to) {
  State& s = d.state;
  const uint8_t* bytes = s.text.bytes;
  const bool windows = s.windows;
  const ActionTable& plain = windows ? kPlainWindows : kPlainMacintosh;
  for (uint32_t i = from; i < to; ++i) {
    const uint8_t c = bytes[i];
    const bool fast = s.field == kOutside && !s.sentChar.Special();
    const Action a = fast ? plain[c] : ActionOf(c, windows, s.sentChar.Special(), static_cast<FieldState>(s.field));
    switch (a) {
      case Action::Char: d.out.EmitChar(c); break;
      case Action::Nothing: break;
      case Action::Picture: EmitPicture(d, Piece(s).cp + (s.bufPos + i - Piece(s).filePos)); break;
      case Action::Collect: Collect(s, c); break;
      case Action::Field: FieldMark(d, c); break;
      case Action::TableMark:
        if (s.sentPara.rowEnd != 0) {
          s.pieceList.valid = false;
          s.force = wordcommon::SendRow(d.out, s.tableRow, wordcommon::Dialect::MacWin12,
                                        s.variant == kWin1 ? wordcommon::BorderFlavour::Windows1
                                                           : wordcommon::BorderFlavour::MacWin2);
          if (sf::Stop(d, SO_BREAK_ROWEND, [&](Save&) { Snapshot(d, i + 1, true); })) return Outcome::Stopped;
        } else if (s.sentPara.inTable != 0) {
          if (sf::Stop(d, SO_BREAK_CELLEND, [&](Save&) { Snapshot(d, i + 1); })) return Outcome::Stopped;
        }
        break;
      case Action::Tab: d.out.EmitSpecial(SO_SPECIAL_TAB, SpecialClass(s)); break;
      case Action::LineBreak: d.out.EmitSpecial(SO_SPECIAL_LINEBREAK, SpecialClass(s)); break;
      case Action::HardHyphen: d.out.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SpecialClass(s)); break;
      case Action::SoftHyphen: d.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SpecialClass(s)); break;
      case Action::HardSpace: d.out.EmitSpecial(SO_SPECIAL_HARDSPACE, SpecialClass(s)); break;
      case Action::PageNumber: d.out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SpecialClass(s)); break;
      case Action::Date: d.out.EmitSpecial(SO_SPECIAL_DATE, SpecialClass(s)); break;
      case Action::Time: d.out.EmitSpecial(SO_SPECIAL_TIME, SpecialClass(s)); break;
      case Action::Char255: d.out.EmitClassChar(255, SO_CLASS_TEXT); break;
      case Action::PageBreak:
        d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, 1);
        ApplyParagraphRun(d);
        ApplyCharacterRun(d);
        break;
      case Action::ParaEnd:
        if (LastTextByte(s, i + 1)) return Outcome::Ended;
        if (sf::Stop(d, SO_BREAK_PARAGRAPH, [&](Save&) { Snapshot(d, i + 1); })) return Outcome::Stopped;
        break;
    }
  }
  return Outcome::GoOn;
}

// Where the stretch from the current offset ends, and why.
uint32_t StretchEnd(const State& s, unsigned& kinds) {
  const uint32_t p = s.bufPos + s.offset;
  uint32_t end = s.text.pieceEnd;
  kinds = 0;
  auto consider = [&](uint64_t at, unsigned kind) {
    const uint64_t rel = at - s.bufPos;
    if (rel > end) return;
    if (rel < end) {
      end = static_cast<uint32_t>(rel);
      kinds = kind;
    } else {
      kinds |= kind;
    }
  };
  if (s.paraFound && s.paraPiece == s.window.Number() && s.paraEnd > p) consider(s.paraEnd, kParagraph);
  const int64_t section = static_cast<int64_t>(s.sectionEnd) + Piece(s).filePos - Piece(s).cp;
  // The end of the last section is the end of the text, which needs no margins.
  if (s.sectionEnd < s.h.mainLength && section > static_cast<int64_t>(p)) consider(static_cast<uint64_t>(section), kSection);
  if (s.charFound && s.charEnd >= p) consider(s.charEnd, kCharacter);
  return end;
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& save = d.save;
  // A field's state carries over a stop (not its instructions).
  const uint8_t field = static_cast<uint8_t>((save.readState >> kFieldShift) & 3);
  SetField(s, field <= kResult ? field : uint8_t{kOutside});
  s.instructionLength = 0;
  s.force = true;
  s.paraRuns.reload = 255;
  save.section = std::min<uint16_t>(save.section > 0 ? save.section - 1 : 0, s.sectionCount);
  if (save.summaryDone == 0) SendSummary(d);
  if (!RestorePosition(d)) {
    Snapshot(d, 0);
    return EndDocument(d);
  }
  s.sentChar = CharState{};
  s.sentPara = ParaState{};
  // What the host holds of the table: open, and whether the stop was at
  // a row's end.
  s.sentPara.inTable = static_cast<uint8_t>(save.readState & kTableOpen);
  s.sentPara.rowEnd = (save.readState & kRowEndStop) != 0 ? 1 : 0;
  save.readState = static_cast<uint8_t>(save.readState & ~kRowEndStop);
  s.tableRow = wordcommon::TableRow{};
  s.paraKeyValid = false;
  s.pieceList.valid = false;
  EnterSection(d, Piece(s).cp + (s.bufPos - Piece(s).filePos));
  ApplyParagraphRun(d);
  ApplyCharacterRun(d);
  d.out.SetFontHeight(s.sentChar.size);
  d.out.SelectFont(s.sentChar.font);
  s.force = false;
  FillText(d);

  for (;;) {
    if (s.offset >= s.text.pieceEnd) {
      if (!AdvanceText(d)) return EndDocument(d);
      continue;
    }
    unsigned kinds = 0;
    const uint32_t end = StretchEnd(s, kinds);
    const Outcome outcome = HandleStretch(d, s.offset, end);
    if (outcome == Outcome::Stopped) return 0;
    if (outcome == Outcome::Ended) return EndDocument(d);
    s.offset = end;
    const uint32_t p = s.bufPos + end;
    if ((kinds & kSection) != 0) SendSectionMargins(d);
    if ((kinds & kParagraph) != 0) {
      FindParagraphRun(d, p);
      ApplyParagraphRun(d);
    }
    if ((kinds & kCharacter) != 0) FindCharacterRun(d, p);
    if ((kinds & (kParagraph | kCharacter)) != 0) ApplyCharacterRun(d);
  }
}

}  // namespace macwin12
