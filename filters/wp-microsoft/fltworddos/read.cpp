// The read loop: text in blocks, the character and paragraph runs that
// format it, section boundaries, breaks and the summary. How a read
// resumes (the SaveData and the flags) is described in places.cpp.
#include <algorithm>
#include <array>
#include <cstring>

#include "text.hpp"

namespace worddos {

// ---- positions ----

uint32_t Position(const Doc& d, uint32_t offset) { return d.save.blockPos + offset; }

void KeepPosition(Doc& d, uint32_t pos) {
  if (pos >= d.save.blockPos && pos - d.save.blockPos <= 0xFFFFu) {
    d.save.resumeOffset = static_cast<uint16_t>(pos - d.save.blockPos);
  } else {
    d.save.blockPos = pos;
    d.save.resumeOffset = 0;
  }
}

void LoadBlock(Doc& d) {
  State& s = d.state;
  s.blockGot = ReadAt(DocFile(d), d.save.blockPos, s.block, kBlockSize);
}

// Moves the reading position to pos, with the runs that hold it.
void MoveTo(Doc& d, uint32_t pos) {
  d.save.blockPos = pos;
  d.save.resumeOffset = 0;
  FindParaRun(d, pos);
  FindCharRun(d, pos);
}

// ---- paragraph decode ----

// What tells paragraph properties apart: the page as well as the offset
// (the same offset on another page is another property). kNoKey when the
// run decodes nothing.
int32_t PropertyKey(const RunPage& rp) {
  const int32_t offset = RunPropertyOffset(rp);
  if (offset >= 124) return kNoKey;
  return rp.none ? 0 : (rp.loaded << 8) | ((offset + 1) & 0xFF);
}

Outcome DecodeOneParagraph(Doc& d, uint32_t pos) {
  State& s = d.state;
  ParaState& ps = s.para;
  // A paragraph with the property decoded last is not decoded again.
  const int32_t key = PropertyKey(s.paraRuns);
  if (key == kNoKey || key == ps.lastOffset) return Outcome::Done;
  ps.lastOffset = key;

  Property p;
  const bool own = OwnProperty(s.paraRuns, p);
  const uint8_t style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  bool cellEnd = false;
  bool inTable = false;
  if (own) {
    cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  if (style != 0) MergeStyle(d, p, style, kParaProp);
  if (!own) {
    cellEnd = p.len >= 2 && (p.b[1] & 0x80) != 0;
    inTable = p.len >= 3 && (p.b[2] & 0x80) != 0;
  }
  ps.style = style;

  // A picture takes no part in a table: the read moves past it, and the
  // next paragraph is decoded whatever its property.
  if (IsWritePicture(s, p)) {
    if (!s.replaying) return WritePicture(d, pos);
    ps.lastOffset = kNotDecoded;
    return Outcome::Done;
  }
  if (s.replaying) return TableStep(d, p, inTable, cellEnd) ? Outcome::Stopped : Outcome::Done;
  const bool hasTabs = SendTabs(d, p, inTable);
  // A paragraph whose run was rebuilt already counts in its row.
  const bool tableDone = s.tableStepDone;
  s.tableStepDone = false;
  if (!tableDone && TableStep(d, p, inTable, cellEnd)) return Outcome::Stopped;
  SendParagraphFormat(d, p, hasTabs);
  return Outcome::Done;
}

namespace {

// Decodes the paragraph at the position, and the ones after it while they
// are pictures. 1 when the host stopped; moved tells that the position
// changed.
int16_t DecodeParagraphs(Doc& d, bool& moved) {
  moved = false;
  for (;;) {
    const uint32_t pos = Position(d, d.save.resumeOffset);
    const Outcome o = DecodeOneParagraph(d, pos);
    if (o == Outcome::Done) return 0;
    if (o == Outcome::Stopped) return 1;
    moved = true;
    if (o == Outcome::MovedStopped) return 1;
    if (d.save.blockPos >= d.state.textEnd) return 0;
  }
}

// ---- characters ----

enum class Flow { Go, Stop };

Flow ParagraphEnd(Doc& d, uint32_t offset) {
  const State& s = d.state;
  PictureCheck(d);
  d.save.resumeOffset = static_cast<uint16_t>(offset + 1);
  const uint16_t code = s.para.inTable && s.para.cellEnd ? SO_BREAK_CELLEND : SO_BREAK_PARAGRAPH;
  return d.out.Break(code, 0) ? Flow::Stop : Flow::Go;
}

void Control(Doc& d, uint8_t c) {
  const State& s = d.state;
  const sf::Output& out = d.out;
  const bool special = s.chr.special;
  const bool write = s.variant == Variant::Write;
  switch (c) {
    case 1: special ? out.EmitSpecial(SO_SPECIAL_PAGENUMBER, SO_CLASS_TEXT) : out.EmitClassChar(1, SO_CLASS_TEXT); break;
    case 2: special ? out.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT) : out.EmitClassChar(2, SO_CLASS_TEXT); break;
    case 3: special ? out.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT) : out.EmitClassChar(3, SO_CLASS_TEXT); break;
    case 4:
    case 5:
    case 7:
    case 8: out.EmitClassChar(special ? 32 : c, SO_CLASS_TEXT); break;
    case 9: special ? out.EmitChar(32) : out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
    case 11:
      PictureCheck(d);
      out.EmitSpecial(SO_SPECIAL_LINEBREAK, SO_CLASS_TEXT);
      break;
    case 12: out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); break;
    case 14:
      if (s.variant == Variant::Word5 || s.variant == Variant::Word6) {
        out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      } else {
        out.EmitChar(14);
      }
      break;
    case 15: out.EmitChar(special ? '-' : 32); break;
    case 31: out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
    case 196:
      (special || write) ? out.EmitChar(196) : out.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT);
      break;
    case 255: write ? out.EmitChar(255) : out.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); break;
    default:
      if (c >= 197) out.EmitChar(c);
      break;  // 0, 6, 13 and 16 to 30 are dropped
  }
}

Flow ProcessChars(Doc& d, uint32_t from, uint32_t to) {
  State& s = d.state;
  const uint8_t* b = s.block;
  const bool collecting = (s.chr.attrs & kHidden) != 0 && s.variant != Variant::Write;
  for (uint32_t i = from; i < to; ++i) {
    const uint8_t c = b[i];
    if (c >= 32 && c <= 195) {
      if (collecting) {
        Collect(s, c);
        if (Recognised(s)) continue;
      }
      d.out.EmitChar(c);
    } else if (c == 10) {
      if (ParagraphEnd(d, i) == Flow::Stop) return Flow::Stop;
    } else {
      Control(d, c);
    }
  }
  return Flow::Go;
}

// ---- the summary ----

void SendSummary(Doc& d) {
  struct Item {
    int at;
    uint16_t kind;
  };
  constexpr Item kItems[] = {{2, SO_DOCPROP_AUTHOR},
                             {0, SO_DOCPROP_TITLE},
                             {6, SO_DOCPROP_KEYWORDS},
                             {8, SO_DOCPROP_COMMENTS}};
  uint8_t block[kPageSize];
  ReadAt(DocFile(d), d.state.h.page28 * kPageSize, block, kPageSize);
  for (const Item& item : kItems) {
    const uint16_t offset = Word(block + item.at);
    if (offset == 0 || offset >= kPageSize) continue;
    SoDocProperty prop{};
    prop.kind = item.kind;
    d.out.BeginDocProperty(-1, prop);
    for (uint32_t i = offset; i < kPageSize && block[i] != 0; ++i) d.out.EmitChar(block[i]);
    d.out.EndDocProperty();
  }
}

// ---- the read ----

// What a read returns when the host stopped it at a break sent while a
// paragraph's property was decoded (a row end or a Write picture): like
// every stop, 0. The host takes any other value there for a failure.
constexpr int16_t kStoppedInDecode = 0;

// The document ends: the last row and the table, then the end.
int16_t EndOfText(Doc& d, uint32_t pos) {
  State& s = d.state;
  KeepPosition(d, pos);
  if (s.para.inTable) {
    if (SendRowClosing(d)) return kStoppedInDecode;
    s.para.inTable = false;
  }
  d.out.Break(SO_BREAK_EOF, 0);
  return -1;
}

// A read that begins at the end of the text (the host stopped at the last
// paragraph mark, or at the break after a Write picture that ends the text)
// ends the document in the state a read that had not stopped ends it in:
// the attributes of the last character's run, as its paragraph's style
// gives them, are on again; after a picture, those of the position past it
// (where the read that went past it decoded the run).
void ResumeAtEnd(Doc& d) {
  State& s = d.state;
  const uint32_t last = d.save.blockPos - 1;
  FindParaRun(d, last);
  Property p;
  const bool own = OwnProperty(s.paraRuns, p);
  const uint8_t style = own && (p.b[0] & 1) ? static_cast<uint8_t>(p.b[0] >> 1) : kDefaultStyle;
  if (style != 0) MergeStyle(d, p, style, kParaProp);
  s.para.style = style;
  FindCharRun(d, IsWritePicture(s, p) ? d.save.blockPos : last);
  DecodeCharRun(d);
}

void ResetForRead(State& s) {
  s.para = ParaState{};
  s.chr = CharState{};
  s.row = Row{};
  s.collected = 0;
  s.replaying = false;
  s.tableStepDone = false;
}

int16_t Loop(Doc& d) {
  State& s = d.state;
  Save& sv = d.save;
  uint32_t off = sv.resumeOffset;
  for (;;) {
    const uint32_t base = sv.blockPos;
    const uint32_t pos = base + off;
    const uint32_t need = std::min(kBlockSize, s.textEnd > base ? s.textEnd - base : 0);
    const bool shortBlock = s.blockGot < need;
    const uint32_t dataEnd = base + s.blockGot;
    const uint32_t textLimit = pos < s.mainTextEnd ? s.mainTextEnd : s.textEnd;
    const uint32_t paraEnd = RunEnd(s.paraRuns);
    const uint32_t charEnd = RunEnd(s.charRuns);
    uint32_t limit = std::min({base + kBlockSize, dataEnd, textLimit, s.nextSection, paraEnd, charEnd});
    limit = std::max(limit, pos);
    if (ProcessChars(d, off, limit - base) == Flow::Stop) return 0;
    off = limit - base;
    const uint32_t at = limit;

    if (at >= s.textEnd) return EndOfText(d, at);
    if (shortBlock && at >= dataEnd) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      return EndOfText(d, at);
    }
    if (at >= s.nextSection && AdvanceSection(d)) d.out.SetMargins(kLeftMargin, kRightEdge);
    if (at >= paraEnd) {
      FindParaRun(d, at);
      KeepPosition(d, at);
      const uint8_t style = s.para.style;
      bool moved = false;
      if (DecodeParagraphs(d, moved) == 1) return kStoppedInDecode;
      if (moved) {
        LoadBlock(d);
        DecodeCharRun(d);
        off = 0;
        continue;
      }
      if (s.para.style != style) DecodeCharRun(d);
    }
    if (at >= charEnd) {
      FindCharRun(d, at);
      DecodeCharRun(d);
    }
    if (off >= kBlockSize) {
      sv.blockPos = base + kBlockSize;
      sv.resumeOffset = 0;
      off = 0;
      LoadBlock(d);
    }
  }
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& sv = d.save;
  ClampSave(d);
  s.force = true;
  if (sv.summaryDone == 0 && s.variant != Variant::Write) SendSummary(d);
  sv.summaryDone = 1;
  const bool rowWasPending = sv.rowPending != 0;
  if (rowWasPending) {
    d.out.EndTable();
    sv.rowPending = 0;
  }
  sv.blockPos += sv.resumeOffset;
  sv.resumeOffset = 0;
  d.out.SetMargins(kLeftMargin, kRightEdge);
  ResetForRead(s);
  BeginFormatting(d);
  if (!rowWasPending) RebuildRow(d, sv.blockPos);
  ReportLoss(d);
  if (sv.blockPos < s.textEnd) {
    FindParaRun(d, sv.blockPos);
    FindCharRun(d, sv.blockPos);
    bool moved = false;
    const int16_t stopped = DecodeParagraphs(d, moved);
    // Only the paragraph at the position can count in a rebuilt row.
    s.tableStepDone = false;
    if (stopped == 1) return kStoppedInDecode;
    DecodeCharRun(d);
  } else if (sv.blockPos > kTextStart) {
    ResumeAtEnd(d);
  }
  s.tableStepDone = false;
  ReadSectionEntry(d);
  LoadBlock(d);
  s.force = false;
  s.collected = 0;
  return Loop(d);
}

}  // namespace worddos
