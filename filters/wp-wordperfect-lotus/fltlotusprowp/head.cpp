// Opening a document: the embedded-object index behind the text, then two
// passes over the head.
//
//   first pass    line by line, reading the "BodyText" and "TableText"
//                 definitions, up to the first "[lay]", "[frm]" or "[edoc]"
//                 (FirstPass);
//   the tag that ended it   the first page layout, or the defaults of a
//                 document without one (StartLayout);
//   second pass   tag line by tag line up to "[edoc]": the "Standard"
//                 layout, frames, the largest table (SecondPass).
//
// A failed open frees what it allocated: the host never closes it.
#include <algorithm>
#include <cstring>

#include "amipro.hpp"

namespace ami {

namespace {

constexpr int kLineSize = 20;
constexpr char kEncrypted[] = "[encrypt]";
constexpr char kEmbedded[] = "[Embedded]";
constexpr char kStandard[] = "Standard";
constexpr int16_t kFailed = -1;
constexpr int16_t kEndedEarly = -2;
constexpr int16_t kProtected = -4;

void ReadEmbeddedIndex(Doc& d) {
  Stream* s = d.fs();
  if (sf::FilterStreamSeek(s, -10, HOSTSEEK_END) != 0) return;
  const int32_t pointer = ReadLongNumber(s);
  if (pointer <= 0 || static_cast<uint32_t>(pointer) >= d.state.fileSize) return;
  SeekTo(s, static_cast<uint32_t>(pointer));
  char line[kLineSize];
  ReadLine(s, line, sizeof line);
  if (std::strncmp(line, kEmbedded, sizeof kEmbedded - 1) != 0) return;
  for (;;) {
    const uint32_t entryPos = Tell(s);
    const auto object = static_cast<uint16_t>(ReadNumber(s));
    int c = GetByte(s);
    while (c >= 0 && c != '\n' && c != '.') c = GetByte(s);
    if (c == '\n') return;
    const EmbeddedEntry entry{object, entryPos};
    // A block that cannot grow keeps the entries it holds.
    if (!d.state.embedded.Append(&entry, sizeof entry)) {
      d.state.memoryLost = true;
      return;
    }
    if (!ReadLine(s, line, sizeof line)) return;
  }
}

void ResetPageValues(Doc& d) {
  d.state.leftEdge = kDefaultLeftEdge;
  d.state.rightEdge = kDefaultRightEdge;
  d.save.firstIndent = d.save.rightIndent = d.save.leftIndent = 0;
  d.save.align = SO_ALIGN_LEFT;
  d.save.lineRule = SO_SPACING_ATLEAST;
  d.save.lineHeight = 240;
  d.save.spaceBefore = d.save.spaceAfter = 0;
}

void ResetForOpen(Doc& d) {
  d.state.frames.Free();
  d.state.embedded.Free();
  const uint32_t fileSize = d.state.fileSize;
  d.state = State{};
  d.state.fileSize = fileSize;
  d.save = Save{};
  ResetPageValues(d);
  d.state.ch.size = 24;
  d.state.ch.family = 2;
  std::strcpy(d.state.ch.face, "Tms Rmn");
  d.save.styleMark = kNoStyle;
}

// The style definition after a "[tag]" line, when it is one the open reads.
void ReadStyleAtOpen(Doc& d) {
  Stream* s = d.fs();
  char name[40];
  ReadNameLine(s, name, sizeof name);
  State& st = d.state;
  if (st.bodyText == kEmptySlot && SameName(name, "BodyText")) {
    st.bodyText = static_cast<uint8_t>(st.slotsUsed);
    ReadStyleDefinition(d, name);
  } else if (st.tableText == kEmptySlot && SameName(name, "TableText")) {
    st.tableText = static_cast<uint8_t>(st.slotsUsed);
    ReadStyleDefinition(d, name);
  }
}

// Up to the first "[lay]", "[frm]" or "[edoc]": its tag, or kNoTag when the
// data ended first.
int FirstPass(Doc& d) {
  Stream* s = d.fs();
  char line[kLineSize];
  for (;;) {
    if (!ReadLine(s, line, sizeof line)) return kNoTag;
    const int tag = FindTag(line);
    if (tag == kTagLay || tag == kTagEdoc || tag == kTagFrm) return tag;
    if (tag == kTagTag) ReadStyleAtOpen(d);
    SkipToTag(s);
  }
}

void StartLayoutHere(Doc& d) {
  const uint32_t here = Tell(d.fs());
  d.save.layoutPos = here;
  d.state.firstLayoutPos = here;
  ReadPageLayout(d, true);
}

int16_t StartLayout(Doc& d, int tag) {
  Stream* s = d.fs();
  switch (tag) {
    case kTagFrm: {
      AddFrame(d);
      char line[kLineSize];
      for (;;) {
        if (!ReadLine(s, line, sizeof line)) {
          d.out.ReportError(1);
          return kFailed;
        }
        if (FindTag(line) == kTagFrmlay) break;
      }
      StartLayoutHere(d);
      return 0;
    }
    case kTagLay: {
      int c = GetByte(s);
      while (c >= 0 && c != ']') c = GetByte(s);
      while (c >= 0 && c != '\n') c = GetByte(s);
      StartLayoutHere(d);
      return 0;
    }
    default:  // "[edoc]": no page layout
      d.state.leftEdge = kDefaultLeftEdge;
      d.state.rightEdge = kDefaultRightEdge;
      d.save.firstIndent = d.save.rightIndent = d.save.leftIndent = 0;
      SetDefaultRuler(d.state);
      return 0;
  }
}

// The layout name after "[lay]": tabs and line ends dropped, at most 13
// characters, up to a carriage return and one byte after it.
void ReadLayoutName(Stream* s, char (&name)[14]) {
  size_t kept = 0;
  for (int c = GetByte(s); c >= 0; c = GetByte(s)) {
    if (c == '\r') {
      GetByte(s);
      break;
    }
    if (c == '\t' || c == '\n') continue;
    if (kept + 1 < sizeof name) name[kept++] = static_cast<char>(c);
  }
  name[kept] = '\0';
}

void NoteTable(Doc& d) {
  Stream* s = d.fs();
  State& st = d.state;
  if ((st.frame.flags & kTableFrame) != 0 && st.frameStored) {
    auto last = st.frames.Get<FrameRecord>(st.frames.count - 1);
    last.framePos = Tell(s);
    st.frames.Put(st.frames.count - 1, last);
  }
  // Negative sizes are ignored; the largest are capped (TableLimits).
  const int32_t rows = std::min<int32_t>(ReadNumber(s), kMaxTableRows);
  const int32_t columns = std::min<int32_t>(ReadNumber(s), kMaxTableColumns);
  if (rows > st.maxRows) st.maxRows = static_cast<uint16_t>(rows);
  if (columns > st.maxColumns) st.maxColumns = static_cast<uint16_t>(columns);
  if (rows > 0 && columns > 0 && static_cast<uint32_t>(rows * columns) > st.maxCells) {
    st.maxCells = std::min(static_cast<uint32_t>(st.maxRows) * st.maxColumns, MaxTableCells(st));
  }
}

// Tag line by tag line up to "[edoc]".
int16_t SecondPass(Doc& d) {
  Stream* s = d.fs();
  char line[kLineSize];
  bool standard = false;
  bool frameRead = false;
  for (;;) {
    if (!ReadLine(s, line, sizeof line)) return kEndedEarly;
    switch (FindTag(line)) {
      case kTagEdoc:
        return 0;
      case kTagLay: {
        char name[14];
        ReadLayoutName(s, name);
        standard = SameName(name, kStandard);
        SkipToTag(s);
        break;
      }
      case kTagRght:
      case kTagLft:
        if (standard) {
          d.save.layoutPos = Tell(s);
          ReadPageLayout(d, true);
        } else {
          SkipToTag(s);
        }
        break;
      case kTagElay:
        break;
      case kTagFrmlay:
        if (frameRead) {
          ResetPageValues(d);
          frameRead = false;
        }
        SkipToTag(s);
        break;
      case kTagFrm:
        frameRead = true;
        AddFrame(d);
        SkipToTag(s);
        break;
      case kTagTbl:
        NoteTable(d);
        break;
      case kTagIsd:
        NoteImageData(d);
        SkipToTag(s);
        break;
      default:
        SkipToTag(s);
        break;
    }
  }
}

int16_t Fail(Doc& d, int16_t result) {
  d.state.frames.Free();
  d.state.embedded.Free();
  return result;
}

}  // namespace

void ReadFrameHeader(Doc& d) {
  Stream* s = d.fs();
  FrameHeader& f = d.state.frame;
  ReadNumber(s);
  f.flags = static_cast<uint32_t>(ReadLongNumber(s));
  f.left = ReadNumber(s);
  f.top = ReadNumber(s);
  f.right = ReadNumber(s);
  f.bottom = ReadNumber(s);
  f.sides = static_cast<uint16_t>(ReadNumber(s));
  if ((f.sides & 0x1) != 0) f.sides |= 0x2 | 0x4 | 0x8 | 0x10;
  ReadNumber(s);
  f.line = ReadNumber(s);
  char rest[kLineSize];
  ReadLine(s, rest, sizeof rest);
  ReadLongNumber(s);
  ReadLongNumber(s);
  f.object = static_cast<uint16_t>(ReadNumber(s));
  f.anchor = static_cast<uint16_t>(ReadNumber(s));
  ReadNumber(s);
  f.keepWidth = ReadNumberKeepNewline(s);
  f.keepHeight = ReadNumber(s);
}

void AddFrame(Doc& d) {
  const uint32_t headerPos = Tell(d.fs());
  ReadFrameHeader(d);
  const FrameHeader& f = d.state.frame;
  const FrameRecord record{f.object, f.anchor, f.flags, 0, headerPos, 0, 0};
  // A list that cannot grow keeps the frames it holds; the frame is lost.
  d.state.frameStored = d.state.frames.Append(&record, sizeof record);
  if (!d.state.frameStored) d.state.memoryLost = true;
}

int16_t OpenDocument(Doc& d, uint16_t /*fileId*/) {
  Stream* s = d.fs();
  char line[kLineSize];
  ReadLine(s, line, sizeof line);
  if (std::strncmp(line, kEncrypted, sizeof kEncrypted - 1) == 0) return kProtected;

  uint32_t size = 0;
  if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) size = Tell(s);
  d.state.fileSize = size;
  ResetForOpen(d);
  ReadEmbeddedIndex(d);
  SeekTo(s, 0);

  ResetStyles(d.state);
  const int tag = FirstPass(d);
  if (tag == kNoTag) return Fail(d, kEndedEarly);
  if (d.state.tableText == kEmptySlot) d.state.tableText = d.state.bodyText;
  if (const int16_t r = StartLayout(d, tag); r != 0) return Fail(d, r);
  d.save.styleMark = kNoStyle;
  if (tag != kTagEdoc) {
    if (const int16_t r = SecondPass(d); r != 0) return Fail(d, r);
  }
  d.state.textStart = Tell(s);
  d.save.position = d.state.textStart;
  d.state.current = d.state.bodyText;
  return 0;
}

void CloseDocument(Doc& d) {
  FreeTableArrays(d.state);
  d.state.frames.Free();
  d.state.embedded.Free();
}

}  // namespace ami
