// OfficeWriter: 512-byte areas; the first begins with a ruler line, the
// second holds the header text, the third the footer text, the body runs
// from the fourth on; each text ends with 0xDE. One text section.
//
// Open:  ReadRuler at 0 without output (spacing, stops, width), then the
//        stream is left at 512.
// Seek:  ReadRuler at rulerPos without output, then back to the position.
// Read:  Reader::Announce re-sends what is in force, Reader::OpenArea says
//        which sub-document the place is in; then byte by byte (Act) until
//        a paragraph, line or page end is answered with a stop, or the text
//        ends (0xDE past the footer, or the end of the data).
//
// Areas: the header is [512, 1024), the footer [1024, 1536). The sub-
// document in force follows from the position alone, so that a read that
// begins anywhere agrees with a straight read: at 512 the header begins; a
// 0xDE ends its area and the reading goes on at the next one; text that
// runs into the next area without its 0xDE changes sub-document there as
// the 0xDE would have.
#include <array>
#include <cstddef>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace officewriter {
namespace {

constexpr uint16_t kFileId = 1051;
constexpr int32_t kColumn = 144;  // twips in a column
constexpr int kMaxStops = 251;
constexpr uint32_t kArea = 512;
constexpr uint32_t kHeaderAt = kArea;
constexpr uint32_t kFooterAt = 2 * kArea;
constexpr uint32_t kBodyAt = 3 * kArea;

enum : uint16_t { kBold = 0x02, kUnderline = 0x04, kSuper = 0x08, kSub = 0x10 };

#pragma pack(push, 1)
struct Save {
  int32_t position;
  int32_t rulerPos;
  int16_t lineSpacing;
  int16_t fontNumber;
  uint16_t charAttrs;
  int16_t leftColumn;
  int16_t fontHalfPoints;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 18);
static_assert(offsetof(Save, rulerPos) == 4 && offsetof(Save, lineSpacing) == 8 &&
              offsetof(Save, fontNumber) == 10 && offsetof(Save, charAttrs) == 12 &&
              offsetof(Save, leftColumn) == 14 && offsetof(Save, fontHalfPoints) == 16);

struct State {
  std::array<uint8_t, kMaxStops> tabColumn{};
  uint16_t tabCount = 0;
  uint16_t curColumn = 0;
  uint16_t rulerWidth = 60;
};

using Doc = sf::Doc<Save, State>;

constexpr int16_t SpacingOf(int first) {
  switch (first) {
    case 'Q': return 60;
    case 'H': return 120;
    case 'W': return 360;
    case '2': return 480;
    case '3': return 720;
    default: return 240;
  }
}

// A ruler line from the stream's position: the first byte the spacing,
// each 16 a stop at its offset, the 17 its end (width = its offset + 2);
// at most 251 stops, the reading ends at the 251st. Cut off by the end of
// the data, it changes nothing and gives -2. With `out`, the spacing and,
// for a new width, the margins go out. `next` reads a byte.
template <class Next>
int16_t ReadRuler(Doc& d, Next&& next, const sf::Output* out) {
  std::array<uint8_t, kMaxStops> stops{};
  uint16_t count = 0;
  int16_t spacing = 240;
  uint32_t read = 0;
  for (;;) {
    const int b = next();
    if (b < 0) return -2;
    if (read == 0) spacing = SpacingOf(b);
    ++read;
    if (b == 16) {
      stops[count++] = static_cast<uint8_t>(read - 1);
      if (count == kMaxStops) break;
    } else if (b == 17) {
      break;
    }
  }
  const auto width = static_cast<uint16_t>(read + 1);
  d.save.lineSpacing = spacing;
  d.state.tabColumn = stops;
  d.state.tabCount = count;
  if (out != nullptr) {
    out->SetParaSpacing(SO_SPACING_EXACT, spacing, 0, 0);
    if (width != d.state.rulerWidth) out->SetMargins(d.save.leftColumn * kColumn, width * kColumn);
  }
  d.state.rulerWidth = width;
  return 0;
}

int16_t RulerAt(Doc& d, uint32_t at) {
  sf::FilterStream* s = d.fs();
  if (sf::FilterStreamSeek(s, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) return -2;
  return ReadRuler(d, [s] { return sf::FilterStreamGetByte(s); }, nullptr);
}

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    at_ = sf::FilterStreamTell(s_);
    d_.state.curColumn = static_cast<uint16_t>(d_.save.leftColumn);
    d_.save.leftColumn = 0;  // a line end's hanging indent, taken over
    Announce();
    OpenArea();
    int b = Next();
    for (;;) {
      if (b < 0) return EndOfData();
      if (b == 0 || b == 250) {
        // A run of either is passed over.
        const int run = b;
        do {
          b = Next();
        } while (b == run);
        continue;
      }
      if (Act(b)) return 0;
      b = Next();
    }
  }

 private:
  // The stream's next byte (-1 at the end); text that reaches the next area
  // without its 0xDE changes sub-document there.
  int Next() {
    if (at_ == kFooterAt && area_ == Area::Header) {
      out_.Break(SO_BREAK_SUBDOCEND, 0);
      out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
      BeginArea(Area::Footer);
    } else if (at_ == kBodyAt && area_ == Area::Footer) {
      out_.Break(SO_BREAK_SUBDOCEND, 0);
      area_ = Area::None;
    }
    const int b = sf::FilterStreamGetByte(s_);
    if (b >= 0) ++at_;
    return b;
  }

  void Announce() {
    const Save& v = d_.save;
    const State& st = d_.state;
    out_.SetCharAttr(SO_ATTR_BOLD, (v.charAttrs & kBold) != 0 ? SO_ON : SO_OFF);
    out_.SetCharAttr(SO_ATTR_UNDERLINE, (v.charAttrs & kUnderline) != 0 ? SO_ON : SO_OFF);
    // Raised and lowered runs go on over a stop as well.
    if ((v.charAttrs & kSuper) != 0) out_.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
    if ((v.charAttrs & kSub) != 0) out_.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
    out_.SetMargins(0, st.rulerWidth * kColumn);
    out_.SetParaSpacing(SO_SPACING_EXACT, v.lineSpacing, 0, 0);
    out_.SetParaIndents(0, 0, 0);
    out_.SetParaAlign(SO_ALIGN_LEFT);
    SendStops();
    out_.SetFontHeight(static_cast<uint16_t>(v.fontHalfPoints));
    out_.SelectFont(static_cast<uint16_t>(v.fontNumber));
  }

  // The sub-document of the place: the header begins at 512; a place
  // further in the header (up to 1024, where the header still holds the
  // byte before) or in the footer continues it.
  void OpenArea() {
    if (at_ == kHeaderAt) {
      out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
      BeginArea(Area::Header);
    } else if (at_ > kHeaderAt && at_ <= kFooterAt) {
      area_ = Area::Header;
      out_.SetSubdocType(SO_SUBDOC_HEADER, 3);
    } else if (at_ > kFooterAt && at_ <= kBodyAt) {
      area_ = Area::Footer;
      out_.SetSubdocType(SO_SUBDOC_FOOTER, 3);
    }
  }

  enum class Area : uint8_t { None, Header, Footer };

  void BeginArea(Area area) {
    area_ = area;
    out_.SetSubdocType(area == Area::Header ? SO_SUBDOC_HEADER : SO_SUBDOC_FOOTER, 3);
  }

  void SendStops() const {
    const State& st = d_.state;
    out_.BeginTabStops();
    for (uint16_t i = 0; i < st.tabCount; ++i) {
      SoTabStop stop{};
      stop.type = SO_TAB_LEFT;
      stop.position = st.tabColumn[i] * kColumn;
      out_.DefineTabStop(stop);
    }
    out_.EndTabStops();
  }

  void Toggle(uint16_t bit, uint16_t attr) {
    d_.save.charAttrs ^= bit;
    out_.SetCharAttr(attr, (d_.save.charAttrs & bit) != 0 ? SO_ON : SO_OFF);
  }

  void Char(uint16_t c) {
    out_.EmitChar(c);
    ++d_.state.curColumn;
  }

  // The first stop from the next one on beyond the column (8-bit values
  // both); the next stop is then the one after it. Its column, or -1.
  int TakeStop() {
    const State& st = d_.state;
    const auto column = static_cast<uint8_t>(st.curColumn);
    for (uint16_t i = nextStop_; i < st.tabCount; ++i) {
      if (st.tabColumn[i] > column) {
        nextStop_ = static_cast<uint16_t>(i + 1);
        return st.tabColumn[i];
      }
    }
    return -1;
  }

  void Tab() {
    const int stop = TakeStop();
    out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
    uint16_t& column = d_.state.curColumn;
    ++column;
    if (stop > column) column = static_cast<uint16_t>(stop);
    ++column;
  }

  // A paragraph, line or page end; true when the host stopped the read.
  // What follows the break (the page break, the indents and alignment put
  // back) goes out before a stopped read returns too.
  bool End(int b) {
    Save& v = d_.save;
    const bool paragraph = b == 17;
    const uint16_t h = hanging_;
    if (h != 0) {
      out_.SetParaIndents(h * kColumn, 0, 0);
      if (!paragraph) v.leftColumn = static_cast<int16_t>(h);
    }
    const bool stop = out_.Break(SO_BREAK_PARAGRAPH, 0) != 0;
    d_.state.curColumn = static_cast<uint16_t>(v.leftColumn);
    nextStop_ = 0;
    if (b == 193) out_.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_GENERATED);
    if (h != 0) {
      // A stopped line end keeps the hanging indent for the next read,
      // which starts its column there and then clears it, as here.
      if (!stop) v.leftColumn = 0;
      out_.SetParaIndents(0, 0, 0);
      hanging_ = 0;
    }
    if (centred_) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      centred_ = false;
    }
    return stop;
  }

  // 0xDE: the end of an area's text; true at the end of the body.
  bool AreaEnd() {
    switch (at_ / kArea) {
      case 0:
        out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
        BeginArea(Area::Header);
        return SeekTo(kHeaderAt);
      case 1:
        out_.Break(SO_BREAK_SUBDOCEND, 0);
        out_.Break(SO_BREAK_SUBDOCBEGIN, 0);
        BeginArea(Area::Footer);
        return SeekTo(kFooterAt);
      case 2:
        out_.Break(SO_BREAK_SUBDOCEND, 0);
        area_ = Area::None;
        return SeekTo(kBodyAt);
      default:
        // A footer's mark in its area's last byte ends the document too.
        if (area_ != Area::None) out_.Break(SO_BREAK_SUBDOCEND, 0);
        out_.Break(SO_BREAK_EOF, 0);
        return true;
    }
  }

  bool SeekTo(uint32_t at) {
    sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET);
    at_ = at;
    return false;
  }

  // The body has no closing 0xDE: reported, an open header or footer
  // closed, and the document ends.
  int16_t EndOfData() {
    out_.ReportError(SO_ERROR_BADDATA);
    if (area_ != Area::None) out_.Break(SO_BREAK_SUBDOCEND, 0);
    out_.Break(SO_BREAK_EOF, 0);
    return 0;
  }

  // One byte's action; true when the read is over.
  bool Act(int b) {
    Save& v = d_.save;
    if (b >= 32 && b <= 126) {
      Char(static_cast<uint16_t>(b));
      return false;
    }
    switch (b) {
      case 1: {
        const int c = Next();
        if (c < 0) return EndOfData() == 0;
        Char(static_cast<uint16_t>(c));
        return false;
      }
      case 4:
        out_.SetParaAlign(SO_ALIGN_CENTER);
        centred_ = true;
        return false;
      case 16: Tab(); return false;
      case 26:
        TakeStop();
        hanging_ = d_.state.curColumn;
        return false;
      case 30:
        out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        ++d_.state.curColumn;
        ++nextStop_;
        return false;
      case 17:
      case 127:
      case 193: return End(b);
      case 19: Toggle(kBold, SO_ATTR_BOLD); return false;
      case 254: Toggle(kUnderline, SO_ATTR_UNDERLINE); return false;
      case 24: Toggle(kSuper, SO_ATTR_SUPERSCRIPT); return false;
      case 25: Toggle(kSub, SO_ATTR_SUBSCRIPT); return false;
      case 240:
        out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT);
        ++d_.state.curColumn;
        return false;
      case 159: {
        const int c = Next();
        if (c < 0) return EndOfData() == 0;
        v.fontNumber = static_cast<int16_t>(c - 49);
        out_.SelectFont(static_cast<uint16_t>(v.fontNumber));
        return false;
      }
      case 0xB3: {
        const int32_t rulerPos = static_cast<int32_t>(at_);
        if (ReadRuler(d_, [this] { return Next(); }, &out_) == 0) {
          v.rulerPos = rulerPos;
          SendStops();
        }
        return false;
      }
      case 0xDE: return AreaEnd();
      default: return false;
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  uint32_t at_ = 0;          // the stream's position
  Area area_ = Area::None;   // the sub-document open
  uint16_t hanging_ = 0;     // the hanging-indent column, 0 none
  uint16_t nextStop_ = 0;    // the next tab stop to consider
  bool centred_ = false;
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 18;
  static constexpr uint16_t kPrivateDataSize = 277;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "OfficeWriter", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "11:01:09";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = officewriter::State;
  using Doc = officewriter::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    sf::FilterStream* s = d.fs();
    d.state = State{};
    d.save = Save{};
    d.save.position = static_cast<int32_t>(sf::FilterStreamTell(s));
    d.save.lineSpacing = 240;
    d.save.fontNumber = 1;
    d.save.fontHalfPoints = 24;
    const int16_t ruler = ReadRuler(d, [s] { return sf::FilterStreamGetByte(s); }, nullptr);
    if (ruler != 0) return ruler;
    sf::FilterStreamSeek(s, static_cast<int32_t>(kHeaderAt), HOSTSEEK_SET);
    return 0;
  }

  static int16_t Seek(Doc& d) {
    const int16_t ruler = RulerAt(d, static_cast<uint32_t>(d.save.rulerPos));
    if (ruler != 0) return ruler;
    return sf::FilterStreamSeek(d.fs(), d.save.position, HOSTSEEK_SET);
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace officewriter

SF_DEFINE_FILTER(officewriter::Traits)
