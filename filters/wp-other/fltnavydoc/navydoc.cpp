// Navy DIF documents: 8-bit text with escapes. ESC 'E' ends a paragraph;
// ESC '[' opens a control sequence (a lead character, zeros, a decimal or,
// before 'm', hexadecimal parameter, a final character) for attributes,
// indents, the right end, spacing, centring, the column width, tab rulers
// and special characters.
//
// Read:  the state of the SaveData re-announced, the kept ruler parsed
//        again from its file position (Reader::Ruler in re-read mode),
//        the stream back at the place; then byte by byte until the data
//        ends or the host stops at a paragraph end (ParagraphEnd, whose
//        resets go out before the read returns).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace navydoc {
namespace {

constexpr uint16_t kFileId = 1019;
constexpr int32_t kRightEdge = 10800;
constexpr size_t kMaxColumns = 99;
constexpr int kEnd = -1;

#pragma pack(push, 1)
struct Save {
  int32_t position;
  int32_t decimalRulerPos;  // the parameters of the last ruler ended by 'G'; 0 none
  int32_t leftRulerPos;     // the same for 'N'
  int32_t halfLineHeight;
  int32_t leftIndent;
  int32_t tempIndent;       // cleared at each paragraph's end
  int32_t rightPos;
  int16_t columnTwips;
  uint8_t boldOn;
  uint8_t strikeOn;
  uint8_t unused32[3];
  uint8_t italicOn;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 36 && offsetof(Save, columnTwips) == 28 && offsetof(Save, italicOn) == 35);

struct State {
  std::vector<int> decimalTabs, leftTabs;  // columns 0 to 255, at most 99
  bool centring = false;
};

using Doc = sf::Doc<Save, State>;

bool Digit(int b) { return b >= '0' && b <= '9'; }

class Reader {
 public:
  explicit Reader(Doc& d) : d_(d), v_(d.save), st_(d.state), s_(d.fs()), out_(d.out) {}

  int16_t Run() {
    // Where this read goes on: the place the frame's seek restored, or where
    // the last read stopped (the host need not ask for the place between
    // reads, so the SaveData's position may be an older one).
    const uint32_t at = Tell();
    if (v_.boldOn != 0) out_.SetCharAttr(SO_ATTR_BOLD, SO_ON);
    if (v_.strikeOn != 0) out_.SetCharAttr(SO_ATTR_STRIKEOUT, SO_ON);
    if (v_.italicOn != 0) out_.SetCharAttr(SO_ATTR_ITALIC, SO_ON);
    SendSpacing();
    out_.SetMargins(0, kRightEdge);
    SendIndents();
    for (const int32_t ruler : {v_.leftRulerPos, v_.decimalRulerPos}) {
      if (ruler == 0) continue;
      SeekTo(static_cast<uint32_t>(ruler));
      Ruler(0, static_cast<uint32_t>(ruler), true);
    }
    SeekTo(at);
    for (;;) {
      const int b = Get();
      switch (b) {
        case kEnd: out_.Break(SO_BREAK_EOF, 0); return 0;
        case 9: out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
        case 27:
          if (Escape()) return 0;
          break;
        case 32:
          if (st_.centring) out_.SetParaAlign(SO_ALIGN_CENTER);
          out_.EmitChar(32);
          break;
        default:
          if (b > 32) out_.EmitChar(static_cast<uint16_t>(b));
          break;
      }
    }
  }

 private:
  int Get() { return sf::FilterStreamGetByte(s_); }
  uint32_t Tell() const { return sf::FilterStreamTell(s_); }
  void SeekTo(uint32_t at) { sf::FilterStreamSeek(s_, static_cast<int32_t>(at), HOSTSEEK_SET); }

  void SendSpacing() { out_.SetParaSpacing(SO_SPACING_EXACT, 2 * v_.halfLineHeight, 0, 0); }
  void SendIndents() {
    const int32_t left = std::max(v_.leftIndent, v_.tempIndent);
    out_.SetParaIndents(left, kRightEdge - v_.rightPos, left);
  }

  // After ESC; true when the host stopped at a paragraph end.
  bool Escape() {
    const int b = Get();
    if (b == 'E') return ParagraphEnd();
    if (b == '[') Control();
    return false;
  }

  bool ParagraphEnd() {
    const bool stop = out_.Break(SO_BREAK_PARAGRAPH, 0) != 0;
    if (centringEnds_) {
      out_.SetParaAlign(SO_ALIGN_LEFT);
      centringEnds_ = false;
    }
    if (v_.tempIndent != 0) {
      v_.tempIndent = 0;
      SendIndents();
    }
    st_.centring = false;
    return stop;
  }

  void Centre() {
    if (st_.centring) {
      centringEnds_ = true;
    } else {
      st_.centring = true;
      out_.SetParaAlign(SO_ALIGN_CENTER);
    }
  }

  // A parameter from its first digit (1 to 9): one digit; two, read as
  // hexadecimal before 'm' and else as decimal, a third digit joining a
  // decimal one. Gives the value and sets `final` to the byte after it.
  int Parameter(int first, int& final) {
    const int d1 = first - '0';
    const int b = Get();
    if (!Digit(b)) {
      final = b;
      return d1;
    }
    const int d2 = b - '0';
    const int c = Get();
    if (c == 'm') {
      final = c;
      return 16 * d1 + d2;
    }
    int n = 10 * d1 + d2;
    if (Digit(c)) {
      n = 10 * n + (c - '0');
      final = Get();
    } else {
      final = c;
    }
    return n;
  }

  void Attribute(int n) {
    struct Row {
      int value;
      uint8_t Save::*flag;
      uint16_t attr;
      bool on;
    };
    static constexpr Row kRows[] = {{1, &Save::boldOn, SO_ATTR_BOLD, true},       {0x22, &Save::boldOn, SO_ATTR_BOLD, false},
                                    {4, &Save::italicOn, SO_ATTR_ITALIC, true},   {0x24, &Save::italicOn, SO_ATTR_ITALIC, false},
                                    {9, &Save::strikeOn, SO_ATTR_STRIKEOUT, true}, {0x29, &Save::strikeOn, SO_ATTR_STRIKEOUT, false}};
    for (const Row& r : kRows) {
      if (r.value != n) continue;
      v_.*r.flag = r.on ? 1 : 0;
      out_.SetCharAttr(r.attr, r.on ? SO_ON : SO_OFF);
    }
  }

  // After ESC '['.
  void Control() {
    const uint32_t noted = Tell();
    const int lead = Get();
    int b = lead;
    while (b == '0') b = Get();
    if (b >= '1' && b <= '9') {
      int final = kEnd;
      const int n = Parameter(b, final);
      switch (final) {
        case 'm': Attribute(n); return;
        case ';': Ruler(n & 0xFF, noted, false); return;
        case '$': {
          const int c = Get();
          const int32_t measure = n * int32_t{v_.columnTwips};
          if (c == 'F') {
            v_.tempIndent = measure;
            SendIndents();
          } else if (c == '@') {
            v_.leftIndent = measure;
            SendIndents();
          } else if (c == 'A') {
            v_.rightPos = measure;
            SendIndents();
          } else if (c == '\\') {
            v_.halfLineHeight = ((Digit(lead) ? lead - '0' : 0) + 1) * 120;
            SendSpacing();
          }
          return;
        }
        case ' ':
          if (Get() == 'F') Centre();
          return;
        default: return;
      }
    }
    if (b == ' ') {
      const int c = Get();
      if (c == 'F') Centre();
      if (c == 'K' && lead == '0' && v_.columnTwips != 120) {
        // The stops are columns: they move with the width, as a read after
        // a stop would place them from the ruler parsed again.
        v_.columnTwips = 120;
        if (!st_.leftTabs.empty() || !st_.decimalTabs.empty()) SendStops();
      }
    } else if (b == '$') {
      switch (Get()) {
        case 'H': out_.EmitSpecial(SO_SPECIAL_HARDSPACE, SO_CLASS_TEXT); break;
        case 'I': out_.EmitSpecial(SO_SPECIAL_HARDHYPHEN, SO_CLASS_TEXT); break;
        case 'a': out_.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); break;
        case '`': out_.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT); break;
        default: break;
      }
    }
  }

  // A tab ruler: the first column, then a column after each separator (a
  // separator with no number repeats the last), up to 'G' (decimal stops)
  // or 'N' (left stops); a number right before the letter is not kept. In
  // re-read mode the stream is at the noted position and the first column
  // is read again there. At most 99 columns are kept (the rest is read to
  // the letter); the end of the data stops it with what was kept.
  void Ruler(int first, uint32_t noted, bool reread) {
    if (reread) {
      int b = Get();
      while (b == '0') b = Get();
      if (b < '1' || b > '9') return;
      int final = kEnd;
      first = Parameter(b, final) & 0xFF;
      if (final != ';') return;
    }
    std::vector<int> columns{first};
    const auto keep = [&columns](int c) {
      if (columns.size() < kMaxColumns) columns.push_back(c & 0xFF);
    };
    int kind = 0;
    for (int b = Get();; b = Get()) {
      while (b == '0') b = Get();
      if (b == kEnd) break;
      if (b == 'G' || b == 'N') {
        kind = b;
        break;
      }
      if (Digit(b)) {
        int n = b - '0';
        int sep = Get();
        if (Digit(sep)) {
          n = 10 * n + (sep - '0');
          sep = Get();
        }
        if (sep == kEnd) break;
        if (sep == 'G' || sep == 'N') {
          kind = sep;
          break;
        }
        keep(n);
      } else {
        keep(columns.back());
      }
    }
    if (kind == 0) return;  // cut by the end of the data: the read ends there
    st_.decimalTabs.clear();
    st_.leftTabs.clear();
    (kind == 'G' ? st_.decimalTabs : st_.leftTabs) = columns;
    if (!reread) {
      // The ruler replaces every stop: only it is parsed again later.
      v_.decimalRulerPos = kind == 'G' ? static_cast<int32_t>(noted) : 0;
      v_.leftRulerPos = kind == 'N' ? static_cast<int32_t>(noted) : 0;
    }
    SendStops();
  }

  // The stops of the kept lists: the decimal ones when there are any.
  void SendStops() {
    out_.BeginTabStops();
    const bool decimal = !st_.decimalTabs.empty();
    for (const int c : decimal ? st_.decimalTabs : st_.leftTabs) {
      SoTabStop stop{};
      stop.type = decimal ? SO_TAB_DECIMAL : SO_TAB_LEFT;
      stop.alignChar = decimal ? '.' : 0;
      stop.leaderChar = ' ';
      stop.position = (decimal ? c - 10 : c) * int32_t{v_.columnTwips};
      out_.DefineTabStop(stop);
    }
    out_.EndTabStops();
  }

  Doc& d_;
  Save& v_;
  State& st_;
  sf::FilterStream* s_;
  const sf::Output& out_;
  bool centringEnds_ = false;  // a second centre command: the paragraph's end sends left
};

struct Traits {
  static constexpr uint16_t kSaveDataSize = 36;
  static constexpr uint16_t kPrivateDataSize = 840;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFileId, FILECLASS_WORDPROCESSOR, "Navy DIF", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:36:46";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = navydoc::State;
  using Doc = navydoc::Doc;

  static int16_t Open(Doc& d, uint16_t, const char*, OpenInfo* info) {
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    const int32_t position = d.save.position;
    d.state = State{};
    d.save = Save{};
    d.save.position = position;
    d.save.halfLineHeight = 120;
    d.save.rightPos = 10080;
    d.save.columnTwips = 144;
    return 0;
  }

  static int16_t Read(Doc& d) { return Reader(d).Run(); }
};

}  // namespace
}  // namespace navydoc

SF_DEFINE_FILTER(navydoc::Traits)
