// Works 2.0 for the Macintosh word-processor documents, with or without a
// MacBinary header in front, as one text section.
//
// After a 32-byte file header the document is a run of records: kind flags,
// a byte not used, flags2 (0x02: a page break comes first), a byte not used,
// a big-endian body length and the body. Text runs carry characters and
// inline format changes, paragraph records the paragraph format and tab
// stops, the document record the page margins and the two page texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/frame.hpp"
#include "sf/readers.hpp"

namespace {

#pragma pack(push, 1)
struct MacWorksSave {
  uint32_t position;
  // Character format as last sent.
  uint16_t font;
  uint16_t size;  // half-points
  // Set when a read stopped after the first page text of the document record
  // that starts at `position`: the next read skips that text.
  uint16_t pageTextsDone;
  // Set when a read stopped after a page text that changed the alignment:
  // the next read gives the paragraph format's alignment back.
  uint16_t alignToRestore;
  uint16_t style;  // kStyle* flags
  // Paragraph format as last sent, twips.
  uint16_t align;  // the document's code: 'L', 'C', 'R', 'F' or another
  int32_t spacing;
  int32_t leftIndent;
  int32_t firstIndent;
  int32_t rightEdge;
};
#pragma pack(pop)
static_assert(sizeof(MacWorksSave) == 32);
static_assert(offsetof(MacWorksSave, font) == 4);
static_assert(offsetof(MacWorksSave, size) == 6);
static_assert(offsetof(MacWorksSave, pageTextsDone) == 8);
static_assert(offsetof(MacWorksSave, alignToRestore) == 10);
static_assert(offsetof(MacWorksSave, style) == 12);
static_assert(offsetof(MacWorksSave, align) == 14);
static_assert(offsetof(MacWorksSave, spacing) == 16);
static_assert(offsetof(MacWorksSave, leftIndent) == 20);
static_assert(offsetof(MacWorksSave, firstIndent) == 24);
static_assert(offsetof(MacWorksSave, rightEdge) == 28);

struct MacWorksState {
  uint32_t docStart;   // 0, or 128 after a MacBinary header
  int32_t leftMargin;  // twips
  int32_t rightEdge;   // twips from the page's left edge
};
static_assert(sizeof(MacWorksSave) + sizeof(MacWorksState) == 44);

using Doc = sf::Doc<MacWorksSave, MacWorksState>;

constexpr uint16_t kFileId = 1060;
constexpr char kTypeName[] = "Microsoft Works (MAC) 2.0";
constexpr uint32_t kMacBinarySize = 128;
constexpr uint32_t kFileHeaderSize = 32;
constexpr uint32_t kRecordHeaderSize = 6;

constexpr int32_t kDefaultLeftMargin = 1440;
constexpr int32_t kDefaultRightEdge = 10800;
constexpr uint16_t kDefaultSize = 24;
constexpr int32_t kSingle = 240;

// Record kinds and flags.
constexpr int kKindParagraph = 0x80;
constexpr int kKindDocument = 0x02;
constexpr int kKindOther = 0x01;
constexpr int kRunEndsParagraph = 0x20;
constexpr int kFlags2PageBreak = 0x02;

// Text-run control bytes.
constexpr int kFormatChange = 2;
constexpr uint32_t kFormatChangeSize = 5;
constexpr int kObject = 5;
constexpr uint32_t kObjectSize = 67;
constexpr int kTab = 9;
constexpr int kSpecialChar = 0xFF;

// Paragraph record: alignment, spacing, four unused words, right edge,
// left indent, first-line indent; then two-byte tab entries.
constexpr uint32_t kParagraphFixedSize = 16;
constexpr uint32_t kParagraphUnusedSize = 8;

// Document record offsets.
constexpr uint32_t kDocumentMinSize = 240;
constexpr uint32_t kPageWidthAt = 28;
constexpr uint32_t kLeftMarginAt = 120;
constexpr uint32_t kRightMarginAt = 124;
constexpr uint32_t kFirstPageTextAt = 130;
constexpr uint32_t kSecondPageTextAt = 230;
constexpr uint32_t kPageTextMax = 99;

// The character style flags kept in the SaveData.
constexpr uint16_t kStyleBold = 0x01;
constexpr uint16_t kStyleUnderline = 0x04;
constexpr uint16_t kStyleItalic = 0x08;
constexpr uint16_t kStyleShadow = 0x10;
constexpr uint16_t kStyleOutline = 0x20;
constexpr uint16_t kStyleSubscript = 0x40;
constexpr uint16_t kStyleSuperscript = 0x80;

struct StyleBit {
  uint16_t documentBit;  // style bit of a format change
  uint16_t flag;         // kStyle* flag
  uint16_t attr;         // SoCharAttr
};

// In the order a format change sends its differences.
constexpr StyleBit kChangeOrder[] = {
    {0x01, kStyleBold, SO_ATTR_BOLD},           {0x02, kStyleItalic, SO_ATTR_ITALIC},
    {0x04, kStyleUnderline, SO_ATTR_UNDERLINE}, {0x08, kStyleOutline, SO_ATTR_OUTLINE},
    {0x10, kStyleShadow, SO_ATTR_SHADOW},       {0x40, kStyleSubscript, SO_ATTR_SUBSCRIPT},
    {0x20, kStyleSuperscript, SO_ATTR_SUPERSCRIPT},
};

// In the order a read sends the attributes in force.
constexpr StyleBit kResendOrder[] = {
    {0, kStyleBold, SO_ATTR_BOLD},           {0, kStyleItalic, SO_ATTR_ITALIC},
    {0, kStyleShadow, SO_ATTR_SHADOW},       {0, kStyleOutline, SO_ATTR_OUTLINE},
    {0, kStyleUnderline, SO_ATTR_UNDERLINE}, {0, kStyleSubscript, SO_ATTR_SUBSCRIPT},
    {0, kStyleSuperscript, SO_ATTR_SUPERSCRIPT},
};

constexpr uint16_t StyleFlagsOf(int documentBits) {
  uint16_t flags = 0;
  for (const StyleBit& bit : kChangeOrder) {
    if ((documentBits & bit.documentBit) != 0) flags = static_cast<uint16_t>(flags | bit.flag);
  }
  return flags;
}
static_assert(StyleFlagsOf(0x7F) == 0xFD);
static_assert(StyleFlagsOf(0x02) == kStyleItalic && StyleFlagsOf(0x20) == kStyleSuperscript);

// SoParaAlign of a document alignment code; 0 for a code that is not sent.
constexpr uint16_t AlignOf(uint16_t code) {
  switch (code) {
    case 'L': return SO_ALIGN_LEFT;
    case 'R': return SO_ALIGN_RIGHT;
    case 'C': return SO_ALIGN_CENTER;
    case 'F': return SO_ALIGN_JUSTIFY;
    default: return 0;
  }
}

constexpr int32_t SpacingOf(int code) {
  if ((code & 0x80) != 0) return kSingle;
  if (code == 2) return 360;
  if (code == 3) return 480;
  return kSingle;
}

constexpr uint16_t TabTypeOf(int entryFirstByte) {
  constexpr uint16_t kTypes[] = {SO_TAB_LEFT, SO_TAB_DECIMAL, SO_TAB_RIGHT, SO_TAB_CENTER};
  return kTypes[(entryFirstByte >> 6) & 3];
}

// The body of one record: reads never pass its end, so a damaged record
// cannot eat the header of the next one.
class Body {
 public:
  Body(sf::FilterStream* stream, uint16_t length) : stream_(stream), left_(length) {}

  uint32_t Left() const { return left_; }
  // True once a read inside the body ran past the end of the data.
  bool Ended() const { return ended_; }

  // The next byte, or -1 at the end of the body or of the data.
  int Byte() {
    if (left_ == 0) return -1;
    --left_;
    const int c = sf::FilterStreamGetByte(stream_);
    if (c < 0) ended_ = true;
    return c;
  }

  uint16_t Word() {
    if (left_ < 2) {
      const int high = Byte() & 0xFF;
      return static_cast<uint16_t>(high * 256 + Byte());
    }
    left_ -= 2;
    const uint16_t word = sf::GetWordBigEndian(stream_);
    if (stream_->bytesLeft < 0) ended_ = true;
    return word;
  }

  void Skip(uint32_t count) {
    count = std::min(count, left_);
    left_ -= count;
    sf::FilterStreamSkip(stream_, static_cast<uint16_t>(count));
    if (stream_->bytesLeft < 0) ended_ = true;
  }

  void SkipRest() { Skip(left_); }

  // Skips to an offset from the body's start, when it lies ahead.
  void SkipTo(uint32_t offset, uint32_t length) {
    const uint32_t at = length - left_;
    if (offset > at) Skip(offset - at);
  }

 private:
  sf::FilterStream* stream_;
  uint32_t left_;
  bool ended_ = false;
};

struct RecordHeader {
  int kind = 0;
  int flags2 = 0;
  uint16_t length = 0;
};

enum class HeaderRead { Ok, End, Damaged };

// The end of the data at the kind byte is the end of the document; anywhere
// else in the header, or a length of 0xFFFF, the header is damaged.
HeaderRead ReadRecordHeader(sf::FilterStream* s, RecordHeader& header) {
  header.kind = sf::FilterStreamGetByte(s);
  if (header.kind < 0) return HeaderRead::End;
  const int unused1 = sf::FilterStreamGetByte(s);
  header.flags2 = sf::FilterStreamGetByte(s);
  const int unused3 = sf::FilterStreamGetByte(s);
  const int high = sf::FilterStreamGetByte(s);
  const int low = sf::FilterStreamGetByte(s);
  if (unused1 < 0 || header.flags2 < 0 || unused3 < 0 || high < 0 || low < 0) {
    return HeaderRead::Damaged;
  }
  header.length = static_cast<uint16_t>(high * 256 + low);
  if (header.length == 0xFFFF) return HeaderRead::Damaged;
  return HeaderRead::Ok;
}

enum class RecordKind { TextRun, Paragraph, Document, Skipped };

RecordKind KindOf(const RecordHeader& header) {
  if ((header.kind & kKindParagraph) != 0) return RecordKind::Paragraph;
  if ((header.kind & kKindDocument) != 0) {
    if ((header.kind & kKindOther) != 0) return RecordKind::Skipped;
    return header.length >= kDocumentMinSize ? RecordKind::Document : RecordKind::Skipped;
  }
  if ((header.kind & kKindOther) != 0) return RecordKind::Skipped;
  return RecordKind::TextRun;
}

// The page width and margins of a document record (1/120 inch) as the left
// margin and the right edge in twips; false when the data ends first. The
// body is left at the first page text's length byte.
bool ReadPageLayout(Body& body, uint32_t length, int32_t& leftMargin, int32_t& rightEdge) {
  body.SkipTo(kPageWidthAt, length);
  const int32_t width = body.Word();
  body.SkipTo(kLeftMarginAt, length);
  const int32_t left = body.Word();
  body.SkipTo(kRightMarginAt, length);
  const int32_t right = body.Word();
  body.SkipTo(kFirstPageTextAt, length);
  if (body.Ended()) return false;
  leftMargin = left * 12;
  rightEdge = width * 12 - right * 12;
  return true;
}

enum class Step { Go, Stop };

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()) {}

  int16_t Run() {
    SendStateInForce();
    for (;;) {
      const uint32_t recordStart = sf::FilterStreamTell(s_);
      RecordHeader header;
      switch (ReadRecordHeader(s_, header)) {
        case HeaderRead::End:
          d_.out.Break(SO_BREAK_EOF);
          return -1;
        case HeaderRead::Damaged:
          d_.out.ReportError(SO_ERROR_BADDATA);
          return -1;
        case HeaderRead::Ok:
          break;
      }
      if (ReadRecord(header, recordStart) == Step::Stop) return 0;
    }
  }

 private:
  void SendStateInForce() {
    const MacWorksSave& v = d_.save;
    d_.out.SetMargins(d_.state.leftMargin, d_.state.rightEdge);
    SendIndents();
    d_.out.SetParaSpacing(SO_SPACING_LINES, v.spacing, 0, 0);
    const uint16_t style = v.style;
    for (const StyleBit& bit : kResendOrder) {
      if ((style & bit.flag) != 0) d_.out.SetCharAttr(bit.attr, SO_ON);
    }
    d_.out.SelectFont(v.font);
    d_.out.SetFontHeight(v.size);
    if (d_.save.alignToRestore != 0) RestoreAlign();
  }

  void SendIndents() {
    const MacWorksSave& v = d_.save;
    d_.out.SetParaIndents(v.leftIndent, d_.state.rightEdge - v.rightEdge, v.firstIndent);
  }

  void RestoreAlign() {
    const uint16_t align = AlignOf(d_.save.align);
    d_.out.SetParaAlign(align != 0 ? align : uint16_t{SO_ALIGN_LEFT});
    d_.save.alignToRestore = 0;
  }

  Step ReadRecord(const RecordHeader& header, uint32_t recordStart) {
    const RecordKind kind = KindOf(header);
    const bool resuming = d_.save.pageTextsDone != 0 && kind == RecordKind::Document;
    d_.save.pageTextsDone = 0;
    // A resumed document record has sent its page break already.
    if ((header.flags2 & kFlags2PageBreak) != 0 && !resuming) {
      d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
    }
    Body body(s_, header.length);
    switch (kind) {
      case RecordKind::TextRun:
        return ReadTextRun(body, (header.kind & kRunEndsParagraph) != 0);
      case RecordKind::Paragraph:
        ReadParagraph(body);
        return Step::Go;
      case RecordKind::Document:
        return ReadDocument(body, header.length, recordStart, resuming);
      case RecordKind::Skipped:
        body.SkipRest();
        return Step::Go;
    }
    return Step::Go;
  }

  Step ReadTextRun(Body& body, bool endsParagraph) {
    while (body.Left() > 0) {
      const int c = body.Byte();
      if (c < 0) {  // the data ended: the rest of the run is missing
        body.SkipRest();
        break;
      }
      if (c >= 0x20 && c <= 0xFE) {
        d_.out.EmitChar(static_cast<uint16_t>(c));
      } else if (c == kFormatChange) {
        ReadFormatChange(body);
      } else if (c == kObject) {
        body.Skip(kObjectSize);
      } else if (c == kTab) {
        d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      } else if (c == kSpecialChar) {
        d_.out.EmitSpecial(SO_SPECIAL_CHAR255, SO_CLASS_TEXT);
      }
    }
    if (endsParagraph && d_.out.Break(SO_BREAK_PARAGRAPH)) return Step::Stop;
    return Step::Go;
  }

  // Font word, size in points, style bits, a byte not used. One cut short
  // by the end of the body or of the data is dropped.
  void ReadFormatChange(Body& body) {
    if (body.Left() < kFormatChangeSize) {
      body.SkipRest();
      return;
    }
    int bytes[kFormatChangeSize];
    for (int& b : bytes) b = body.Byte();
    if (body.Ended()) return;
    const auto font = static_cast<uint16_t>(bytes[0] * 256 + bytes[1]);
    const auto size = static_cast<uint16_t>(bytes[2] * 2);
    const uint16_t style = StyleFlagsOf(bytes[3]);

    const uint16_t oldStyle = d_.save.style;
    for (const StyleBit& bit : kChangeOrder) {
      const bool on = (style & bit.flag) != 0;
      if (on != ((oldStyle & bit.flag) != 0)) d_.out.SetCharAttr(bit.attr, on ? SO_ON : SO_OFF);
    }
    if (size != d_.save.size) d_.out.SetFontHeight(size);
    if (font != d_.save.font) d_.out.SelectFont(font);
    d_.save.font = font;
    d_.save.size = size;
    d_.save.style = style;
  }

  void ReadParagraph(Body& body) {
    if (body.Left() < kParagraphFixedSize) {  // too short to hold a format
      body.SkipRest();
      return;
    }
    const int alignCode = body.Byte();
    const int spacingCode = body.Byte();
    body.Skip(kParagraphUnusedSize);
    const int32_t right = static_cast<int16_t>(body.Word());
    const int32_t left = static_cast<int16_t>(body.Word());
    const int32_t first = static_cast<int16_t>(body.Word());
    if (body.Ended()) return;

    const uint32_t tabs = body.Left() / 2;
    if (tabs > 0) {
      d_.out.BeginTabStops();
      for (uint32_t i = 0; i < tabs; ++i) {
        const int high = body.Byte();
        const int low = body.Byte();
        if (body.Ended()) break;
        SoTabStop stop{};
        stop.type = TabTypeOf(high);
        stop.alignChar = stop.type == SO_TAB_DECIMAL ? uint16_t{'.'} : uint16_t{0};
        stop.leaderChar = ' ';
        stop.position = (((high & 0x0F) << 8) | low) * 20;
        d_.out.DefineTabStop(stop);
      }
      d_.out.EndTabStops();
    }
    body.SkipRest();  // an odd byte left over

    const auto align = static_cast<uint16_t>(alignCode);
    const int32_t spacing = SpacingOf(spacingCode);
    const int32_t leftIndent = left * 20;
    const int32_t firstIndent = first * 20;
    const int32_t rightEdge = right * 20;
    MacWorksSave& v = d_.save;
    if (spacing != v.spacing) d_.out.SetParaSpacing(SO_SPACING_LINES, spacing, 0, 0);
    if (align != v.align && AlignOf(align) != 0) d_.out.SetParaAlign(AlignOf(align));
    const bool indentsChanged =
        leftIndent != v.leftIndent || firstIndent != v.firstIndent || rightEdge != v.rightEdge;
    v.align = align;
    v.spacing = spacing;
    v.leftIndent = leftIndent;
    v.firstIndent = firstIndent;
    v.rightEdge = rightEdge;
    if (indentsChanged) SendIndents();
  }

  // The margins, then the two page texts as paragraphs of their own, set
  // with indents 0, 0, 0; the paragraph format's indents are given back
  // after them. A read that stopped after the first text reads the record
  // again and goes on with the second.
  Step ReadDocument(Body& body, uint16_t length, uint32_t recordStart, bool resuming) {
    int32_t leftMargin = 0;
    int32_t rightEdge = 0;
    if (!ReadPageLayout(body, length, leftMargin, rightEdge)) {
      body.SkipRest();
      return Step::Go;
    }
    d_.state.leftMargin = leftMargin;
    d_.state.rightEdge = rightEdge;
    bool zeroIndents = false;
    if (!resuming) {
      d_.out.SetMargins(leftMargin, rightEdge);
      d_.out.SetParaIndents(0, 0, 0);
      zeroIndents = true;
    }
    for (int text = 0; text < 2; ++text) {
      body.SkipTo(text == 0 ? kFirstPageTextAt : kSecondPageTextAt, length);
      const int declared = body.Byte();
      const uint32_t count =
          declared < 0 ? 0 : std::min({static_cast<uint32_t>(declared), kPageTextMax, body.Left()});
      if (count == 0 || (text == 0 && resuming)) continue;
      if (!zeroIndents) {
        d_.out.SetParaIndents(0, 0, 0);
        zeroIndents = true;
      }
      const bool alignChanged = EmitPageText(body, count);
      if (d_.out.Break(SO_BREAK_PARAGRAPH)) {
        if (text == 0) {
          d_.save.pageTextsDone = 1;
          sf::FilterStreamSeek(s_, static_cast<int32_t>(recordStart), HOSTSEEK_SET);
        } else {
          body.SkipRest();
        }
        if (alignChanged) d_.save.alignToRestore = 1;
        return Step::Stop;  // the next read sends the indents in force
      }
      if (alignChanged) RestoreAlign();
    }
    body.SkipRest();
    const MacWorksSave& v = d_.save;
    if (zeroIndents &&
        (v.leftIndent != 0 || v.firstIndent != 0 || d_.state.rightEdge != v.rightEdge)) {
      SendIndents();
    }
    return Step::Go;
  }

  // One page text with its '&' codes; bold and italic that it switched on
  // are switched off again at its end. True when it changed the alignment.
  bool EmitPageText(Body& body, uint32_t count) {
    bool code = false;
    bool bold = false;
    bool italic = false;
    bool alignChanged = false;
    for (uint32_t i = 0; i < count; ++i) {
      const int c = body.Byte();
      if (c < 0) continue;
      if (!code) {
        if (c == '&') {
          code = true;
        } else {
          d_.out.EmitChar(static_cast<uint16_t>(c));
        }
        continue;
      }
      code = false;
      switch (c) {
        case '&': d_.out.EmitChar('&'); break;
        case 'B': d_.out.SetCharAttr(SO_ATTR_BOLD, SO_ON); bold = true; break;
        case 'I': d_.out.SetCharAttr(SO_ATTR_ITALIC, SO_ON); italic = true; break;
        case 'L': d_.out.SetParaAlign(SO_ALIGN_LEFT); alignChanged = true; break;
        case 'C': d_.out.SetParaAlign(SO_ALIGN_CENTER); alignChanged = true; break;
        case 'R': d_.out.SetParaAlign(SO_ALIGN_RIGHT); alignChanged = true; break;
        default: break;
      }
    }
    const uint16_t style = d_.save.style;
    if (bold && (style & kStyleBold) == 0) d_.out.SetCharAttr(SO_ATTR_BOLD, SO_OFF);
    if (italic && (style & kStyleItalic) == 0) d_.out.SetCharAttr(SO_ATTR_ITALIC, SO_OFF);
    return alignChanged;
  }

  Doc& d_;
  sf::FilterStream* s_;
};

// The margins in force at a place: those of the last document record
// before it, or of the record there when its page texts were begun.
void RebuildMargins(Doc& d, uint32_t place, bool includeRecordAtPlace) {
  sf::FilterStream* s = d.fs();
  d.state.leftMargin = kDefaultLeftMargin;
  d.state.rightEdge = kDefaultRightEdge;
  uint64_t at = d.state.docStart + kFileHeaderSize;
  while (at < place || (includeRecordAtPlace && at == place)) {
    if (sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return;
    RecordHeader header;
    if (ReadRecordHeader(s, header) != HeaderRead::Ok) return;
    if (KindOf(header) == RecordKind::Document) {
      Body body(s, header.length);
      int32_t leftMargin = 0;
      int32_t rightEdge = 0;
      if (ReadPageLayout(body, header.length, leftMargin, rightEdge)) {
        d.state.leftMargin = leftMargin;
        d.state.rightEdge = rightEdge;
      }
    }
    at += kRecordHeaderSize + header.length;
  }
}

struct MacWorksTraits {
  static constexpr uint16_t kSaveDataSize = 32;
  static constexpr uint16_t kPrivateDataSize = 44;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, kTypeName}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:00:19";
  using SaveData = MacWorksSave;
  using SectionData = sf::NoSectionData;
  using State = MacWorksState;

  // Every file is taken: one that is not a Works document reads as records
  // all the same.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    uint32_t docStart = 0;
    for (int i = 0; i < 3; ++i) {
      const int c = sf::FilterStreamGetByte(s);
      if (c < 0) break;
      if (c != 0) {
        docStart = kMacBinarySize;
        break;
      }
    }
    if (info != nullptr) {
      info->fileClass = FILECLASS_WORDPROCESSOR;
      info->charSet = CHARSET_MAC;
      static_assert(sizeof kTypeName <= SF_TYPENAME_SIZE);
      std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
    }
    const uint32_t start = docStart + kFileHeaderSize;
    sf::FilterStreamSeek(s, static_cast<int32_t>(start), HOSTSEEK_SET);

    MacWorksSave& v = d.save;
    v = MacWorksSave{};
    v.position = start;
    v.font = 0;
    v.size = kDefaultSize;
    v.style = 0;
    v.align = 'L';
    v.spacing = kSingle;
    v.leftIndent = 0;
    v.firstIndent = 0;
    v.rightEdge = kDefaultRightEdge;
    d.state.docStart = docStart;
    d.state.leftMargin = kDefaultLeftMargin;
    d.state.rightEdge = kDefaultRightEdge;
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }

  // The stream position and formats come from the SaveData; the margins,
  // kept outside it, are found again from the document records before the
  // place.
  static int16_t Seek(Doc& d) {
    const uint32_t place = d.save.position;
    RebuildMargins(d, place, d.save.pageTextsDone != 0);
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(place), HOSTSEEK_SET);
  }
};

}  // namespace

SF_DEFINE_FILTER(MacWorksTraits)
