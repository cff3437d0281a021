// Works 2.0 for the Macintosh word-processor documents, with or without a
// MacBinary header in front, as one text section.
//
// After a 32-byte file header the document is a run of records: kind flags,
// a byte not used, flags2 (0x02: a page break comes first), a byte not used,
// a big-endian body length and the body. Text runs carry characters and
// inline format changes, paragraph records the paragraph format and tab
// stops, the document record the page margins and the two page texts.
//
// Where a read resumes (the SaveData; the frame's default tell keeps the
// stream position):
//
//   at a record ----------------------------------------- position only
//   after the first page text of a document record       pageTextsDone = 1,
//     (sf::Stop writes it; the stream goes back to the   position = the record
//      record, whose next read skips that text)
//   after a page text that set its own alignment         alignToRestore = 1
//     (the next read's start gives the paragraph         (cleared by RestoreAlign)
//      format's alignment back)
//
// Every read starts with the formatting in force (Reader::SendStateInForce:
// sf::Formatting::BeginRead with the SaveData's formats and the margins); the
// margins, kept outside the SaveData, are found again by Seek from the
// document records before the place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/records.hpp"
#include "sf/stop.hpp"
#include "sf/tabs.hpp"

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
  uint16_t style;  // sf::AttrBit of each attribute on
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

// The document's own data besides the SaveData.
struct MacWorksData {
  uint32_t docStart;   // 0, or 128 after a MacBinary header
  int32_t leftMargin;  // twips
  int32_t rightEdge;   // twips from the page's left edge
};
static_assert(sizeof(MacWorksSave) + sizeof(MacWorksData) == 44);

// ---- the order formatting is sent in ----

// A format change sends its attribute differences in this order...
constexpr uint16_t kChangeAttrs[] = {SO_ATTR_BOLD,    SO_ATTR_ITALIC,    SO_ATTR_UNDERLINE,
                                     SO_ATTR_OUTLINE, SO_ATTR_SHADOW,    SO_ATTR_SUBSCRIPT,
                                     SO_ATTR_SUPERSCRIPT};
// ...and a read's start the attributes on in this one.
constexpr uint16_t kResendAttrs[] = {SO_ATTR_BOLD,      SO_ATTR_ITALIC,    SO_ATTR_SHADOW,
                                     SO_ATTR_OUTLINE,   SO_ATTR_UNDERLINE, SO_ATTR_SUBSCRIPT,
                                     SO_ATTR_SUPERSCRIPT};
// Alignment and tab stops are not sent again at a read's start.
constexpr sf::FormatItem kResend[] = {sf::FormatItem::Margins, sf::FormatItem::Indents,
                                      sf::FormatItem::Spacing, sf::FormatItem::Attrs,
                                      sf::FormatItem::Font,    sf::FormatItem::Size};
constexpr sf::FormatOrder kOrder{kChangeAttrs, kResendAttrs, kResend};

struct MacWorksState {
  MacWorksData doc;
  sf::Formatting fmt{kOrder};
};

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

// The style bits of a format change and the attributes they stand for.
struct StyleBit {
  uint16_t documentBit;
  uint16_t attr;  // SoCharAttr
};
constexpr StyleBit kStyleBits[] = {
    {0x01, SO_ATTR_BOLD},    {0x02, SO_ATTR_ITALIC},    {0x04, SO_ATTR_UNDERLINE},
    {0x08, SO_ATTR_OUTLINE}, {0x10, SO_ATTR_SHADOW},    {0x40, SO_ATTR_SUBSCRIPT},
    {0x20, SO_ATTR_SUPERSCRIPT},
};

constexpr uint16_t AttrsOf(int documentBits) {
  uint32_t attrs = 0;
  for (const StyleBit& bit : kStyleBits) {
    if ((documentBits & bit.documentBit) != 0) attrs |= sf::AttrBit(bit.attr);
  }
  return static_cast<uint16_t>(attrs);
}
static_assert(AttrsOf(0x02) == sf::AttrBit(SO_ATTR_ITALIC));
static_assert(AttrsOf(0x20) == sf::AttrBit(SO_ATTR_SUPERSCRIPT));

constexpr bool IsOn(uint16_t attrs, uint16_t attr) { return (attrs & sf::AttrBit(attr)) != 0; }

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
using Body = sf::RecordReader;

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
bool ReadPageLayout(Body& body, int32_t& leftMargin, int32_t& rightEdge) {
  body.SkipTo(kPageWidthAt);
  const int32_t width = body.WordBE();
  body.SkipTo(kLeftMarginAt);
  const int32_t left = body.WordBE();
  body.SkipTo(kRightMarginAt);
  const int32_t right = body.WordBE();
  body.SkipTo(kFirstPageTextAt);
  if (body.Truncated()) return false;
  leftMargin = left * 12;
  rightEdge = width * 12 - right * 12;
  return true;
}

enum class Step { Go, Stop };

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), m_(d.state.doc), fmt_(d.state.fmt) {}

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
  // The paragraph format's right indent: from the margins' right edge.
  int32_t RightIndent() const { return m_.rightEdge - d_.save.rightEdge; }

  // The formats the SaveData holds, with the margins.
  sf::FormatValues InForce() const {
    const MacWorksSave& v = d_.save;
    sf::FormatValues f;
    f.attrs = v.style;
    f.font = v.font;
    f.size = v.size;
    f.align = AlignOf(v.align);
    f.leftIndent = v.leftIndent;
    f.rightIndent = RightIndent();
    f.firstIndent = v.firstIndent;
    f.spacingRule = SO_SPACING_LINES;
    f.lineSpacing = v.spacing;
    f.leftMargin = m_.leftMargin;
    f.rightMargin = m_.rightEdge;
    return f;
  }

  void SendStateInForce() {
    fmt_.BeginRead(d_.out, InForce());
    if (AlignOf(d_.save.align) == 0) fmt_.Forget(sf::FormatItem::Align);
    if (d_.save.alignToRestore != 0) RestoreAlign();
  }

  void SendIndents() {
    fmt_.Indents(d_.out, d_.save.leftIndent, RightIndent(), d_.save.firstIndent);
  }

  // The paragraph format's alignment after a page text set its own (a code
  // the host does not take gives left).
  void RestoreAlign() {
    fmt_.Forget(sf::FormatItem::Align);
    const uint16_t align = AlignOf(d_.save.align);
    if (align != 0) {
      fmt_.Align(d_.out, align);
    } else {
      d_.out.SetParaAlign(SO_ALIGN_LEFT);
    }
    d_.save.alignToRestore = 0;
  }

  // Indents 0, 0, 0 whatever the host has.
  void ZeroIndents() {
    fmt_.Forget(sf::FormatItem::Indents);
    fmt_.Indents(d_.out, 0, 0, 0);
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
        return ReadDocument(body, recordStart, resuming);
      case RecordKind::Skipped:
        body.SkipRest();
        return Step::Go;
    }
    return Step::Go;
  }

  Step ReadTextRun(Body& body, bool endsParagraph) {
    while (body.Left() > 0) {
      const int c = body.Next();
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
    for (int& b : bytes) b = body.Next();
    if (body.Truncated()) return;
    const auto font = static_cast<uint16_t>(bytes[0] * 256 + bytes[1]);
    const auto size = static_cast<uint16_t>(bytes[2] * 2);
    const uint16_t attrs = AttrsOf(bytes[3]);
    // The differences: attributes, size, font.
    fmt_.Attrs(d_.out, attrs);
    fmt_.Size(d_.out, size);
    fmt_.Font(d_.out, font);
    d_.save.font = font;
    d_.save.size = size;
    d_.save.style = attrs;
  }

  void ReadParagraph(Body& body) {
    if (body.Left() < kParagraphFixedSize) {  // too short to hold a format
      body.SkipRest();
      return;
    }
    const int alignCode = body.Next();
    const int spacingCode = body.Next();
    body.Skip(kParagraphUnusedSize);
    const int32_t right = static_cast<int16_t>(body.WordBE());
    const int32_t left = static_cast<int16_t>(body.WordBE());
    const int32_t first = static_cast<int16_t>(body.WordBE());
    if (body.Truncated()) return;

    const uint64_t tabs = body.Left() / 2;
    if (tabs > 0) {
      sf::TabStopWriter list(d_.out);
      for (uint64_t i = 0; i < tabs; ++i) {
        const int high = body.Next();
        const int low = body.Next();
        if (body.Truncated()) break;
        list.Add(TabTypeOf(high), (((high & 0x0F) << 8) | low) * 20);
      }
    }
    body.SkipRest();  // an odd byte left over

    MacWorksSave& v = d_.save;
    v.align = static_cast<uint16_t>(alignCode);
    v.spacing = SpacingOf(spacingCode);
    v.leftIndent = left * 20;
    v.firstIndent = first * 20;
    v.rightEdge = right * 20;
    // The differences: spacing, alignment, indents. An alignment code the
    // host does not take leaves the host's, which is then no longer known.
    fmt_.Spacing(d_.out, SO_SPACING_LINES, v.spacing, 0, 0);
    const uint16_t align = AlignOf(v.align);
    if (align != 0) {
      fmt_.Align(d_.out, align);
    } else {
      fmt_.Forget(sf::FormatItem::Align);
    }
    SendIndents();
  }

  // The margins, then the two page texts as paragraphs of their own, set
  // with indents 0, 0, 0; the paragraph format's indents are given back
  // after them. A read that stopped after the first text reads the record
  // again and goes on with the second.
  Step ReadDocument(Body& body, uint32_t recordStart, bool resuming) {
    int32_t leftMargin = 0;
    int32_t rightEdge = 0;
    if (!ReadPageLayout(body, leftMargin, rightEdge)) {
      body.SkipRest();
      return Step::Go;
    }
    m_.leftMargin = leftMargin;
    m_.rightEdge = rightEdge;
    bool zeroIndents = false;
    if (!resuming) {
      fmt_.Forget(sf::FormatItem::Margins);
      fmt_.Margins(d_.out, leftMargin, rightEdge);
      ZeroIndents();
      zeroIndents = true;
    }
    for (int text = 0; text < 2; ++text) {
      body.SkipTo(text == 0 ? kFirstPageTextAt : kSecondPageTextAt);
      const int declared = body.Next();
      const uint64_t count = declared < 0 ? 0
                                          : std::min<uint64_t>({static_cast<uint64_t>(declared),
                                                                kPageTextMax, body.Left()});
      if (count == 0 || (text == 0 && resuming)) continue;
      if (!zeroIndents) {
        ZeroIndents();
        zeroIndents = true;
      }
      const bool alignChanged = EmitPageText(body, count);
      // Stopped after the first text, the next read takes the record again
      // from its start and skips that text.
      const bool stopped = sf::Stop(d_, SO_BREAK_PARAGRAPH, [&](MacWorksSave& s) {
        if (text == 0) s.pageTextsDone = 1;
        if (alignChanged) s.alignToRestore = 1;
      });
      if (stopped) {
        if (text == 0) {
          sf::FilterStreamSeek(s_, static_cast<int32_t>(recordStart), HOSTSEEK_SET);
        } else {
          body.SkipRest();
        }
        return Step::Stop;  // the next read sends the indents in force
      }
      if (alignChanged) RestoreAlign();
    }
    body.SkipRest();
    if (zeroIndents) SendIndents();
    return Step::Go;
  }

  // One page text with its '&' codes, sent as they stand: they do not change
  // the formats in force. Bold and italic that it switched on are switched
  // off again at its end. True when it changed the alignment.
  bool EmitPageText(Body& body, uint64_t count) {
    bool code = false;
    bool bold = false;
    bool italic = false;
    bool alignChanged = false;
    for (uint64_t i = 0; i < count; ++i) {
      const int c = body.Next();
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
    if (bold && !IsOn(style, SO_ATTR_BOLD)) d_.out.SetCharAttr(SO_ATTR_BOLD, SO_OFF);
    if (italic && !IsOn(style, SO_ATTR_ITALIC)) d_.out.SetCharAttr(SO_ATTR_ITALIC, SO_OFF);
    if (alignChanged) fmt_.Forget(sf::FormatItem::Align);
    return alignChanged;
  }

  Doc& d_;
  sf::FilterStream* s_;
  MacWorksData& m_;
  sf::Formatting& fmt_;
};

// The margins in force at a place: those of the last document record
// before it, or of the record there when its page texts were begun.
void RebuildMargins(Doc& d, uint32_t place, bool includeRecordAtPlace) {
  sf::FilterStream* s = d.fs();
  MacWorksData& m = d.state.doc;
  m.leftMargin = kDefaultLeftMargin;
  m.rightEdge = kDefaultRightEdge;
  uint64_t at = m.docStart + kFileHeaderSize;
  while (at < place || (includeRecordAtPlace && at == place)) {
    if (sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return;
    RecordHeader header;
    if (ReadRecordHeader(s, header) != HeaderRead::Ok) return;
    if (KindOf(header) == RecordKind::Document) {
      Body body(s, header.length);
      int32_t leftMargin = 0;
      int32_t rightEdge = 0;
      if (ReadPageLayout(body, leftMargin, rightEdge)) {
        m.leftMargin = leftMargin;
        m.rightEdge = rightEdge;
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
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId, FILECLASS_WORDPROCESSOR, kTypeName, CHARSET_MAC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:00:19";
  using SaveData = MacWorksSave;
  using SectionData = sf::NoSectionData;
  using State = MacWorksState;

  // Every file is taken, under any FileId: one that is not a Works document
  // reads as records all the same.
  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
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
    static_assert(sizeof kTypeName <= SF_TYPENAME_SIZE);
    sf::FillOpenInfo<MacWorksTraits>(info, fileId, CHARSET_MAC);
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
    d.state.doc = MacWorksData{docStart, kDefaultLeftMargin, kDefaultRightEdge};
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
