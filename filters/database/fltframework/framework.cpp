// Framework III files: a sequence of frames (text, containers of frames,
// lists of linked texts, ...), each text frame a text section of its own,
// named from its name frame.
//
// A frame at F (little-endian words): + 0 its length in 16-byte paragraphs
// (the next frame at F + length x 16), + 2 its id, + 4 a byte (0xFF: the
// end), + 5 its type, + 6 a count (children, text length), + 8 the text's
// offset from F, + 30 the id of its name frame. The first frame is at the
// word at 0 x 16.
//
//   type 0   text; + 83 ruler flags, + 84 left margin, + 86 right margin
//            column, + 88 alignment and first-line indent, + 89 tab byte,
//            then named tab rulers up to the text
//   type 4   text delivered only once a type-21 list has named it
//   10, 12   containers: + 6 children, their ids from + 89
//   21       a list of ids (+ 6 count, + 8 offset): those above 255 are
//            linked texts
//
// The walk (Plan, at the open): the frames in file order, a container's
// children in list order right after it (at most 10 levels, no container
// inside itself), each frame delivered at most once, so that a child met
// again later in the file is passed over. The walk is fixed by the file,
// so it is worked out once into the list of frames to deliver, and a place
// is the frame delivered (its start in the SaveData) and the stream
// position in its text: Seek finds the frame again by its start.
//
//   opened (plan made, first frame's header read) --Section--> type 0 and
//   name --Read: DeliverText--> stopped at a break (the next read goes on
//   from the stream position) or done: the next frame's header read,
//   SO_BREAK_SECTION; after the last SO_BREAK_EOF
//
//   type 14  a sheet, or a database when bit 0x08 at + 83 is set: + 6 the
//            row count, + 96 the id of its column-width frame (type 20: the
//            column count at + 12, widths from + 18, a word each, the low
//            byte kept), the row ids from + 98. A row (found by id) has
//            its cell count at + 6 and cell ids from + 12 (bit 0 set: an
//            empty cell); a cell (found by id) its type at + 5 (7 and 8
//            text), the text's length at + 6 and offset at + 8, the format
//            byte at + 17. Rows and cells are found from the table's end
//            by a walk over length words whose low 12 bits count.
//
// A table's place is its row index and the column within the row (the
// SaveData); a row wider than the columns (or fields) announced ends the
// section before any of its values, and the next section announces the
// extra columns and delivers the row whole:
//
//   table current (BeginTable: row 0, or row 1 for a database, whose
//   first row names the fields) --Section--> columns or fields, the name
//   (not for a section of extra columns) --Read: Sheet::Deliver or the
//   record loop--> stopped at a cell or record break (the place in the
//   SaveData) | a wider row: SO_BREAK_SECTION, the row given back |
//   done: the next frame, SO_BREAK_SECTION or SO_BREAK_EOF
//
// What a table delivers is bounded by the file: each table may send at
// most 6 cells per byte of the file (shared among the tables), so that
// rows named again and again cannot multiply a small file's output.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace {

constexpr uint16_t kFramework = 1203;
constexpr size_t kMaxLevels = 10;
constexpr size_t kMaxLinked = 6;
constexpr size_t kMaxTabs = 32;
constexpr int kMaxRegularTabs = 29;
constexpr int32_t kTwipsPerColumn = 144;
constexpr int kRightColumn = 65;
constexpr size_t kNameChars = 40;
constexpr uint8_t kNoFrame = 255;
constexpr size_t kMaxWidths = 500;
constexpr size_t kCellChars = 499;
constexpr size_t kFieldNameChars = 39;
constexpr uint8_t kDefaultWidth = 10;   // a table without a width frame
constexpr uint64_t kCellsPerByte = 6;   // a file's cell allowance, shared by its tables
constexpr uint64_t kMinCells = 256;     // each table's least allowance
constexpr uint32_t kNoRow = 0xFFFFFFFF;

enum FrameType : uint8_t {
  kText = 0,
  kLinkedText = 4,
  kCellText = 7,
  kCellText2 = 8,
  kContainer = 10,
  kContainer2 = 12,
  kTable = 14,
  kWidths = 20,
  kList = 21
};

#pragma pack(push, 1)
struct FrameworkSave {
  int32_t position;
  int32_t frameStart;
  int32_t nextRow;
  uint16_t frameId;
  uint16_t rowIndex;
  uint8_t frameType;
  uint8_t deepest;
  uint8_t database;
  uint8_t spare;
  uint16_t extraColumns;
  uint8_t attributes;
  uint16_t leftMargin;
  uint16_t rightIndent;
  uint8_t alignment;
  int16_t firstIndent;
  uint8_t tabInterval;
  uint16_t column;
  uint16_t rowId;
  int32_t rowPosition;
  uint16_t extraFlag;
};

struct Level {
  uint8_t type;
  uint32_t start;
  uint32_t end;
  uint16_t count;
  uint8_t spare;
};

struct FrameworkSection {
  Level levels[kMaxLevels];
  uint8_t levelIndex;
  uint16_t columnCount;
  uint16_t widthCount;
  uint8_t spare;
  uint8_t widths[500];
  uint8_t tabList;
  uint16_t tabs[kMaxTabs];
  uint32_t textEnd;
  uint32_t textStart;
  uint8_t tabCount;
};
#pragma pack(pop)
static_assert(sizeof(FrameworkSave) == 41);
static_assert(sizeof(FrameworkSection) == 700);

// A frame of the file, as the open's scan found it.
struct Frame {
  uint32_t start = 0;
  uint32_t end = 0;
  uint16_t id = 0;
  uint8_t type = 0;
};

// A frame to deliver, and the levels of containers above it.
struct Delivery {
  uint32_t start = 0;
  uint32_t end = 0;
  uint16_t id = 0;
  uint8_t type = 0;
  uint8_t depth = 0;
  Level levels[kMaxLevels] = {};
};

// The frames' ids and places in the list: frames by id, in file order.
using IdIndex = std::vector<std::pair<uint16_t, uint32_t>>;

IdIndex IndexById(const std::vector<Frame>& frames) {
  IdIndex index;
  index.reserve(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) index.emplace_back(frames[i].id, static_cast<uint32_t>(i));
  std::sort(index.begin(), index.end());
  return index;
}

// The place of the first frame with this id at or after place `from`;
// `count` when there is none.
size_t FindById(const IdIndex& index, size_t count, uint16_t id, size_t from) {
  const auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(id, static_cast<uint32_t>(from)));
  return at != index.end() && at->first == id ? at->second : count;
}

// A cell's text as delivered: at most 499 characters, the attributes of
// its sequences and its alignment.
struct CellValue {
  bool text = false;
  uint16_t align = SO_CELLALIGN_LEFT;
  uint16_t attr = 0;
  std::string chars;
};

// The current table, as worked out from the file when it becomes current
// (and again at a return to a place).
struct Table {
  uint32_t start = kNoRow;          // none yet
  uint32_t end = 0;
  uint16_t rows = 0;                // row-list entries within the frame
  bool database = false;
  size_t from = 0;                  // rows and cells are found from this place in `cells`
  uint64_t allowance = 0;           // cells the table may send
  std::vector<std::pair<uint32_t, uint32_t>> keys;  // record rows' starts and places in `cells`, by start
  bool keysMade = false;
};

struct FrameworkState {
  uint32_t fileSize = 0;
  std::vector<Frame> frames;        // in file order
  IdIndex byId;
  // With tables only: the file's bytes, the frames as the walk over rows
  // and cells sees them (low 12 bits of the length), and cells read once.
  std::vector<uint8_t> image;
  std::vector<Frame> cells;
  IdIndex cellsById;
  std::vector<uint32_t> parsedOf;   // per place in `cells`: 1 + its entry in `parsed`, 0 unread
  std::vector<CellValue> parsed;
  size_t tables = 0;
  Table table;
  sf::db::RecordFlags flags;
  std::vector<Delivery> plan;       // the frames to deliver, in order
  std::vector<std::pair<uint32_t, uint32_t>> byStart;  // the plan's starts and entries, by start
  size_t current = 0;               // the plan's entry being delivered
  uint16_t reading = 0;
};

using Doc = sf::Doc<FrameworkSave, FrameworkState, FrameworkSection>;

class Reader {
 public:
  explicit Reader(sf::FilterStream* s) : s_(s) {}
  uint16_t Word(uint64_t at) const {
    sf::db::SeekTo(s_, at);
    return sf::GetInstanceWordLittleEndian(s_);
  }
  int Byte(uint64_t at) const {
    sf::db::SeekTo(s_, at);
    return sf::FilterStreamGetByte(s_);
  }

 private:
  sf::FilterStream* s_;
};

// The file's bytes held in memory (for tables): bytes past the end read as
// -1, as the stream's do.
class Image {
 public:
  explicit Image(const std::vector<uint8_t>& bytes) : b_(bytes) {}
  int Byte(uint64_t at) const { return at < b_.size() ? b_[at] : -1; }
  uint16_t Word(uint64_t at) const {
    return static_cast<uint16_t>((Byte(at) & 0xFF) | (Byte(at + 1) & 0xFF) << 8);
  }

 private:
  const std::vector<uint8_t>& b_;
};

// ---- the open: the frames and the plan ----

// Every frame from the first: a length of 0, the 0xFF byte at + 4 and the
// end of the file end the list.
template <class R>
std::vector<Frame> ScanFrames(const R& r, uint32_t first, uint32_t fileSize, uint16_t lengthMask = 0xFFFF) {
  std::vector<Frame> frames;
  for (uint64_t at = first; at + 6 <= fileSize;) {
    const auto length = static_cast<uint16_t>(r.Word(at) & lengthMask);
    const int marker = r.Byte(at + 4);
    if (length == 0 || marker == 0xFF || marker < 0) break;
    Frame f;
    f.start = static_cast<uint32_t>(at);
    f.end = static_cast<uint32_t>(std::min<uint64_t>(at + uint64_t{length} * 16, fileSize));
    f.id = r.Word(at + 2);
    f.type = static_cast<uint8_t>(r.Byte(at + 5));
    frames.push_back(f);
    at += uint64_t{length} * 16;
  }
  return frames;
}

class Planner {
 public:
  Planner(const Reader& r, const std::vector<Frame>& frames, const IdIndex& byId)
      : r_(r), frames_(frames), byId_(byId), used_(frames.size(), false) {}

  std::vector<Delivery> Run() {
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (used_[i]) continue;
      Visit(i, 0);
    }
    return std::move(plan_);
  }

 private:
  void Deliver(size_t i, size_t depth) {
    used_[i] = true;
    Delivery d;
    d.start = frames_[i].start;
    d.end = frames_[i].end;
    d.id = frames_[i].id;
    d.type = frames_[i].type;
    d.depth = static_cast<uint8_t>(depth);
    std::copy(std::begin(levels_), std::end(levels_), std::begin(d.levels));
    d.levels[depth] = {d.type, d.start, d.end, r_.Word(d.start + 6u), 0};
    plan_.push_back(d);
  }

  // A frame met by the walk (depth 0) or as a child (depth above 0).
  void Visit(size_t i, size_t depth) {
    const Frame& f = frames_[i];
    switch (f.type) {
      case kText: Deliver(i, depth); return;
      case kLinkedText: {
        const auto named = std::find(linked_.begin(), linked_.end(), f.id);
        if (depth == 0 && named == linked_.end()) return;
        if (depth > 0 && !linkedFlag_) return;
        if (named != linked_.end()) linked_.erase(named);
        linkedFlag_ = true;
        Deliver(i, depth);
        return;
      }
      case kContainer:
      case kContainer2: Enter(i, depth); return;
      case kTable: Deliver(i, depth); return;
      case kList: {
        used_[i] = true;
        const uint16_t count = r_.Word(f.start + 6u);
        const uint16_t offset = r_.Word(f.start + 8u);
        for (uint32_t k = 0; k < count && uint64_t{f.start} + offset + 2 * k + 2 <= f.end; ++k) {
          const uint16_t id = r_.Word(uint64_t{f.start} + offset + 2 * k);
          if (id > 255 && linked_.size() < kMaxLinked) linked_.push_back(id);
        }
        return;
      }
      default: return;
    }
  }

  // A container: its children in list order, each one level down; at most
  // 10 levels, and never a container that is already open above.
  void Enter(size_t i, size_t depth) {
    used_[i] = true;
    if (depth >= kMaxLevels - 1) return;
    const Frame& f = frames_[i];
    const uint16_t count = r_.Word(f.start + 6u);
    levels_[depth] = {f.type, f.start, f.end, count, 0};
    for (uint32_t k = 0; k < count && uint64_t{f.start} + 89 + 2 * k + 2 <= f.end; ++k) {
      const uint16_t id = r_.Word(uint64_t{f.start} + 89 + 2 * k);
      const size_t child = FindById(byId_, frames_.size(), id, i);
      if (child >= frames_.size() || used_[child]) continue;
      const uint8_t type = frames_[child].type;
      if (type == kText || type == kContainer || type == kContainer2 || type == kTable ||
          (type == kLinkedText && linkedFlag_)) {
        Visit(child, depth + 1);
      }
    }
    levels_[depth] = Level{};
  }

  const Reader& r_;
  const std::vector<Frame>& frames_;
  const IdIndex& byId_;
  std::vector<bool> used_;
  std::vector<Delivery> plan_;
  std::vector<uint16_t> linked_;
  bool linkedFlag_ = false;
  Level levels_[kMaxLevels] = {};
};

// The frame becomes the current one: its place in the SaveData, the levels
// above it in the SectionData.
void MakeCurrent(Doc& d, const Delivery& f) {
  d.save.frameStart = static_cast<int32_t>(f.start);
  d.save.frameId = f.id;
  d.save.frameType = f.type;
  d.save.deepest = f.depth;
  std::copy(std::begin(f.levels), std::end(f.levels), std::begin(d.section.levels));
  d.section.levelIndex = f.depth;
}

// ---- text frames ----

// The first-line indent of an alignment byte: bits 2-7 as a signed 6-bit
// number of columns; outside -30 to 30 it is 0.
int16_t FirstIndentOf(uint8_t b) {
  int v = b >> 2;
  if (v >= 32) v -= 64;
  return static_cast<int16_t>(v < -30 || v > 30 ? 0 : v);
}

constexpr uint16_t kAlignments[] = {SO_ALIGN_RIGHT, SO_ALIGN_LEFT, SO_ALIGN_JUSTIFY, SO_ALIGN_CENTER};

class Text {
 public:
  explicit Text(Doc& d) : d_(d), s_(d.fs()), r_(d.fs()), sv_(d.save), sd_(d.section) {}

  // The frame becomes the current one: the text's extent, for type 0 the
  // ruler; the stream at the text's start.
  void Begin(const Delivery& f) {
    MakeCurrent(d_, f);
    const uint64_t start = uint64_t{f.start} + r_.Word(f.start + 8u);
    const uint64_t end = start + r_.Word(f.start + 6u);
    sd_.textStart = static_cast<uint32_t>(std::min<uint64_t>(start, f.end));
    sd_.textEnd = static_cast<uint32_t>(std::min<uint64_t>(end, f.end));
    if (f.type == kText) {
      const int flags = r_.Byte(f.start + 83u);
      sv_.leftMargin = (flags & 0x80) != 0 ? 0 : r_.Word(f.start + 84u);
      const int right = r_.Word(f.start + 86u);
      sv_.rightIndent = static_cast<uint16_t>((flags & 0x40) != 0 ? 0 : std::max(kRightColumn - right, 0));
      const auto align = static_cast<uint8_t>(r_.Byte(f.start + 88u));
      sv_.alignment = static_cast<uint8_t>(align & 3);
      sv_.firstIndent = FirstIndentOf(align);
      SetTabs(static_cast<uint8_t>(r_.Byte(f.start + 89u)), f.start);
    }
    sv_.attributes = 0;
    sf::db::SeekTo(s_, sd_.textStart);
    sv_.position = static_cast<int32_t>(sd_.textStart);
  }

  // Delivers from the stream position; 1 when the host stopped it, 0 when
  // the text is done.
  int16_t Deliver() {
    // A stop at the text's last break leaves nothing of it to deliver.
    if (Here() >= sd_.textEnd) return 0;
    SendRuler();
    SendAttributes(0, sv_.attributes);
    bool open = false;  // characters since the last paragraph break
    while (Here() < sd_.textEnd) {
      const int c = sf::FilterStreamGetByte(s_);
      if (c < 0) break;
      if (c >= 32 && c <= 253) {
        d_.out.EmitChar(static_cast<uint16_t>(c));
        open = true;
      } else if (c == 9) {
        if (sd_.tabCount > 0 && sv_.alignment == 1) d_.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
        open = true;
      } else if (c == 13) {
        d_.out.EmitChar(' ');
        open = true;
      } else if (c == 254) {
        d_.out.EmitClassChar(' ', SO_CLASS_TEXT);
        open = true;
      } else if (c == 0 && Control(open) > 0) {
        return 1;
      }
    }
    // The last paragraph closed (also where the text has no final 13, or
    // the file ends inside it).
    sf::db::SeekTo(s_, sd_.textEnd);
    if (open && d_.out.BreakAnswer(SO_BREAK_PARAGRAPH, 0) != 0) return 1;
    return 0;
  }

 private:
  uint32_t Here() const { return sf::FilterStreamTell(s_); }
  // The next byte of the text, -1 at its end or the file's.
  int Next() {
    if (Here() >= sd_.textEnd) return -1;
    return sf::FilterStreamGetByte(s_);
  }
  void Pass(int n) {
    for (int i = 0; i < n; ++i) Next();
  }

  void SetTabs(uint8_t tab, uint32_t frameStart) {
    sd_.tabCount = 0;
    sd_.tabList = 0;
    sv_.tabInterval = 0;
    if (tab == 255) return;
    if ((tab & 0x40) != 0) {
      // The named ruler with this id, among those before the text; the
      // stream is left where it stood (a ruler inside the text names one).
      sd_.tabList = 1;
      const uint32_t here = Here();
      FindNamedRuler(tab, frameStart);
      sf::db::SeekTo(s_, here);
      return;
    }
    sv_.tabInterval = static_cast<uint8_t>(tab & 0x7F);
    if (sv_.tabInterval == 0) return;
    for (int i = 1; i <= kMaxRegularTabs; ++i) {
      const int column = sv_.tabInterval * i;
      if (column >= kRightColumn - sv_.rightIndent) break;
      sd_.tabs[sd_.tabCount++] = static_cast<uint16_t>(column);
    }
  }

  // The named rulers from + 90 up to the text: an id byte, then tab
  // columns up to a 0 (at most 32 are kept).
  void FindNamedRuler(uint8_t tab, uint32_t frameStart) {
    uint64_t at = uint64_t{frameStart} + 90;
    while (at < sd_.textStart) {
      const int id = r_.Byte(at++);
      if (id < 0) return;
      size_t n = 0;
      uint16_t columns[kMaxTabs];
      for (int c = r_.Byte(at); c > 0 && at < sd_.textStart; c = r_.Byte(++at)) {
        if (n < kMaxTabs) columns[n++] = static_cast<uint16_t>(c);
      }
      ++at;
      if (id == tab) {
        std::copy(columns, columns + n, sd_.tabs);
        sd_.tabCount = static_cast<uint8_t>(n);
        return;
      }
    }
  }

  void SendIndents() {
    d_.out.SetParaIndents(sv_.leftMargin * kTwipsPerColumn, sv_.rightIndent * kTwipsPerColumn,
                          sv_.firstIndent * kTwipsPerColumn);
  }
  void SendTabs() {
    d_.out.BeginTabStops();
    for (size_t i = 0; i < sd_.tabCount; ++i) {
      SoTabStop stop{};
      stop.type = 1;
      stop.position = sd_.tabs[i] * kTwipsPerColumn;
      d_.out.DefineTabStop(stop);
    }
    d_.out.EndTabStops();
  }
  void SendRuler() {
    d_.out.SetMargins(0, 9360);
    SendIndents();
    d_.out.SetParaAlign(kAlignments[sv_.alignment & 3]);
    SendTabs();
  }

  void SendAttributes(uint8_t from, uint8_t to) {
    constexpr uint16_t kAttrs[] = {SO_ATTR_BOLD, SO_ATTR_ITALIC, SO_ATTR_UNDERLINE};
    for (int bit = 0; bit < 3; ++bit) {
      const bool was = (from >> bit & 1) != 0, is = (to >> bit & 1) != 0;
      if (was != is) d_.out.SetCharAttr(kAttrs[bit], is ? 1 : 0);
    }
  }

  // A control sequence after its 0 byte; gives 1 when the host stopped the
  // delivery at a break it sent, 0 otherwise. `open` is cleared by a break.
  int Control(bool& open) {
    const int kind = Next();
    if (kind < 0) return 0;
    switch (kind & 0x3F) {
      case 1: {  // a ruler: left margin, right margin column, alignment, tabs, a byte
        const int left = Next(), right = Next(), align = Next(), tab = Next();
        Pass(1);
        const uint16_t oldLeft = sv_.leftMargin, oldRight = sv_.rightIndent;
        const uint8_t oldAlign = sv_.alignment;
        const int16_t oldFirst = sv_.firstIndent;
        const uint8_t oldTabs = sd_.tabCount;
        uint16_t oldStops[kMaxTabs];
        std::copy(sd_.tabs, sd_.tabs + kMaxTabs, oldStops);
        sv_.leftMargin = (kind & 0x80) != 0 || left < 0 ? 0 : static_cast<uint16_t>(left);
        sv_.rightIndent =
            static_cast<uint16_t>((kind & 0x40) != 0 || right < 0 ? 0 : std::max(kRightColumn - right, 0));
        if (align >= 0) {
          sv_.alignment = static_cast<uint8_t>(align & 3);
          sv_.firstIndent = FirstIndentOf(static_cast<uint8_t>(align));
        }
        if (tab >= 0) SetTabs(static_cast<uint8_t>(tab), static_cast<uint32_t>(sv_.frameStart));
        open = false;
        if (d_.out.BreakAnswer(SO_BREAK_PARAGRAPH, 0) != 0) return 1;
        if (Here() >= sd_.textEnd) return 0;
        if (sv_.leftMargin != oldLeft || sv_.rightIndent != oldRight || sv_.firstIndent != oldFirst) SendIndents();
        if (sv_.alignment != oldAlign) d_.out.SetParaAlign(kAlignments[sv_.alignment & 3]);
        if (sd_.tabCount != oldTabs || !std::equal(sd_.tabs, sd_.tabs + sd_.tabCount, oldStops)) SendTabs();
        return 0;
      }
      case 3: {  // a page break and its marker line
        const int page = Next();
        Pass(1);
        d_.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        const bool bold = (sv_.attributes & 1) == 0;
        if (bold) d_.out.SetCharAttr(SO_ATTR_BOLD, 1);
        char line[24];
        size_t n = 0;
        for (int i = 0; i < 10; ++i) line[n++] = '-';
        line[n++] = ' ';
        line[n++] = static_cast<char>('0' + (page < 0 ? 0 : page));
        line[n++] = ' ';
        for (int i = 0; i < 10; ++i) line[n++] = '-';
        for (size_t i = 0; i < n; ++i) d_.out.EmitClassChar(static_cast<uint8_t>(line[i]), SO_CLASS_GENERATED);
        if (bold) d_.out.SetCharAttr(SO_ATTR_BOLD, 0);
        open = false;
        return d_.out.BreakAnswer(SO_BREAK_PARAGRAPH, 0) != 0 ? 1 : 0;
      }
      case 5: {  // character attributes
        const int bits = Next();
        Pass(1);
        const uint8_t to = (kind & 0x80) != 0 || bits < 0 ? 0 : static_cast<uint8_t>(bits & 7);
        SendAttributes(sv_.attributes, to);
        sv_.attributes = to;
        return 0;
      }
      case 7:
        d_.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_GENERATED);
        Pass(2);
        return 0;
      case 10: {  // generated text, in bold
        Pass(3);
        const bool bold = (sv_.attributes & 1) == 0;
        if (bold) d_.out.SetCharAttr(SO_ATTR_BOLD, 1);
        for (int c = Next(); c > 0; c = Next()) {
          d_.out.EmitChar(static_cast<uint16_t>(c));
          open = true;
        }
        if (bold) d_.out.SetCharAttr(SO_ATTR_BOLD, 0);
        return 0;
      }
      default:
        for (int c = Next(); c > 0; c = Next()) {
        }
        return 0;
    }
  }

  Doc& d_;
  sf::FilterStream* s_;
  Reader r_;
  FrameworkSave& sv_;
  FrameworkSection& sd_;
};

// The name of the current frame from its name frame (the first frame with
// the id at + 30 after the frame's end): its text without control
// sequences (a 0, then bytes up to the next 0), cut to 39 characters.
void SendName(Doc& d) {
  const FrameworkState& st = d.state;
  const Reader r(d.fs());
  const auto start = static_cast<uint32_t>(d.save.frameStart);
  const uint16_t id = r.Word(start + 30u);
  if (id == 0) return;
  const auto self = std::lower_bound(st.frames.begin(), st.frames.end(), start,
                                     [](const Frame& f, uint32_t at) { return f.start < at; });
  if (self == st.frames.end() || self->start != start) return;
  const size_t found = FindById(st.byId, st.frames.size(), id, static_cast<size_t>(self - st.frames.begin()) + 1);
  if (found >= st.frames.size()) return;
  const Frame* name = &st.frames[found];
  const uint16_t length = r.Word(name->start + 6u);
  const uint64_t from = uint64_t{name->start} + r.Word(name->start + 8u);
  const uint64_t to = std::min<uint64_t>(from + length, name->end);
  char text[kNameChars] = {};
  size_t n = 0;
  bool control = false;
  for (uint64_t at = from; at < to && n + 1 < kNameChars; ++at) {
    const int c = r.Byte(at);
    if (c < 0) break;
    if (c == 0) {
      control = !control;
      continue;
    }
    if (!control) text[n++] = static_cast<char>(c);
  }
  d.out.SetSectionName(text);
}

// ---- sheet and database frames ----

// Column titles: A to Z, then AA, AB ... (any number of letters).
void ColumnTitle(uint32_t index, char* out, size_t size) {
  char letters[8];
  size_t n = 0;
  for (uint64_t v = uint64_t{index} + 1; v > 0 && n < sizeof letters; v = (v - 1) / 26) {
    letters[n++] = static_cast<char>('A' + (v - 1) % 26);
  }
  size_t k = 0;
  while (n > 0 && k + 1 < size) out[k++] = letters[--n];
  out[k] = '\0';
}

class Tables {
 public:
  explicit Tables(Doc& d) : d_(d), st_(d.state), sv_(d.save), sd_(d.section), im_(d.state.image) {}

  // The table becomes the current frame: its first row (a database's
  // second: the first names the fields), no extra columns.
  void Begin(const Delivery& f) {
    MakeCurrent(d_, f);
    Load(f);
    sv_.database = st_.table.database ? 1 : 0;
    sv_.rowIndex = st_.table.database ? 1 : 0;
    sv_.column = 0;
    sv_.extraColumns = 0;
    sv_.extraFlag = 0;
    sv_.attributes = 0;
    sv_.nextRow = static_cast<int32_t>(st_.table.database ? RowKey(1) : kNoRow);
    sf::db::SeekTo(d_.fs(), f.start);
    sv_.position = static_cast<int32_t>(f.start);
  }

  // What the file says of the table: its rows, its columns and widths (in
  // the SectionData); worked out again at every return to a place.
  void Load(const Delivery& f) {
    Table& t = st_.table;
    if (t.start != f.start) {
      t = Table{};
      t.start = f.start;
    }
    t.end = f.end;
    const int flags = im_.Byte(f.start + 83u);
    t.database = flags >= 0 && (flags & 0x08) != 0;
    const uint32_t listRoom = f.end > f.start + 98u ? (f.end - f.start - 98u) / 2 : 0;
    t.rows = static_cast<uint16_t>(std::min<uint32_t>(im_.Word(f.start + 6u), listRoom));
    t.from = static_cast<size_t>(
        std::lower_bound(st_.cells.begin(), st_.cells.end(), f.end,
                         [](const Frame& c, uint32_t at) { return c.start < at; }) -
        st_.cells.begin());
    t.allowance = std::max<uint64_t>(kCellsPerByte * st_.fileSize / std::max<size_t>(st_.tables, 1), kMinCells);

    // The width frame: the first frame after the table with its id and type 20.
    uint32_t columns = 0, widths = 0;
    if (const Frame* w = FindWidths(im_.Word(f.start + 96u))) {
      const uint32_t room = w->end > w->start + 18u ? (w->end - w->start - 18u) / 2 : 0;
      columns = std::min<uint32_t>(im_.Word(w->start + 12u), room);
      widths = std::min<uint32_t>(columns, kMaxWidths);
      for (uint32_t k = 0; k < widths; ++k) sd_.widths[k] = static_cast<uint8_t>(im_.Byte(w->start + 18u + 2 * k));
    }
    // A database has a field for every cell of its first row too.
    if (t.database) columns = std::max<uint32_t>(columns, CellCount(Row(0)));
    sd_.columnCount = static_cast<uint16_t>(std::min<uint64_t>(columns, std::min<uint64_t>(t.allowance, 0xFFFF)));
    sd_.widthCount = static_cast<uint16_t>(widths);
  }

  // Load, unless this table is the one worked out last (the SectionData
  // is then its own: only a return to a place sets another, and Seek loads).
  void Ensure(const Delivery& f) {
    if (st_.table.start != f.start) Load(f);
  }

  // The columns (or fields) of the current section.
  uint32_t Columns() const { return std::min<uint32_t>(uint32_t{sd_.columnCount} + sv_.extraColumns, 0xFFFF); }

  void AnnounceColumns(bool named) const {
    d_.out.SetSectionType(SO_SECTION_SHEET);
    if (named) SendName(d_);
    d_.out.BeginColumns();
    for (uint32_t k = 0; k < Columns(); ++k) {
      SoColumnInfo c{};
      c.size = sizeof(SoColumnInfo);
      c.width = Width(k);
      ColumnTitle(k, c.title, sizeof c.title);
      d_.out.DefineColumn(c);
    }
    d_.out.EndColumns();
  }

  // The fields, named by the text cells of the first row; every value a
  // long text.
  void AnnounceFields(bool named) {
    d_.out.SetSectionType(SO_SECTION_DATABASE);
    if (named) SendName(d_);
    d_.out.BeginFields();
    const Frame* names = Row(0);
    uint16_t align = SO_CELLALIGN_LEFT;
    for (uint32_t k = 0; k < Columns(); ++k) {
      SoFieldInfo f{};
      f.size = sizeof(SoFieldInfo);
      f.width = Width(k);
      if (const CellValue* v = Cell(names, k); v != nullptr && v->text) {
        const size_t n = std::min(v->chars.size(), kFieldNameChars);
        std::memcpy(f.name, v->chars.data(), n);
        align = v->align;
      }
      f.format.storage = SO_STORAGE_LONGTEXT;
      f.format.align = align;
      d_.out.DefineField(f);
    }
    d_.out.EndFields();
  }

  // Sheet rows from the place in the SaveData: 1 when the host stopped the
  // delivery, 4 after the section break of a wider row, 0 when the table
  // is done.
  int16_t DeliverSheet() {
    uint16_t first = 1, last = 0;
    d_.out.GetColumnRange(first, last);
    while (sv_.rowIndex < st_.table.rows) {
      const Frame* row = Row(sv_.rowIndex);
      if (sv_.column == 0) {
        const uint32_t cells = CellCount(row);
        if (!Allowed(std::max(Columns(), cells))) break;
        if (cells > Columns()) return GiveBack(cells);
      }
      const uint32_t columns = Columns();
      const auto range =
          columns == 0 ? std::nullopt : sheet::ClampHostRange(first, last, static_cast<uint16_t>(columns - 1));
      if (!range) break;
      for (uint32_t c = std::max<uint32_t>(sv_.column, range->first); c <= range->last; ++c) {
        DeliverCell(Cell(row, c));
        sv_.column = static_cast<uint16_t>(c + 1);
        if (c == range->last) NextRow();
        if (d_.out.BreakAnswer(SO_BREAK_CELL, 0) != 0) return 1;
      }
      if (sv_.column != 0) NextRow();
    }
    return 0;
  }

  // The record loop's side (sf::db::RunRecordLoop).
  bool More() {
    if (sv_.rowIndex >= st_.table.rows) return false;
    return Allowed(std::max(Columns(), CellCount(Row(sv_.rowIndex))));
  }
  uint32_t NextKey() const { return RowKey(sv_.rowIndex); }
  // The record at the row index; a row wider than the fields ends the
  // section before any of its values and is given back.
  int16_t ReadNext(uint32_t key) {
    const Frame* row = Row(sv_.rowIndex);
    const uint32_t cells = CellCount(row);
    if (cells > Columns()) return GiveBack(cells);
    SendValues(row);
    NextRow();
    sv_.nextRow = static_cast<int32_t>(sv_.rowIndex < st_.table.rows ? RowKey(sv_.rowIndex) : kNoRow);
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }
  void EndRecord() { sv_.column = 0; }
  // A record read directly: the row whose frame starts at the key, with
  // the current section's fields; nothing of the place changes.
  int16_t ReadAt(uint32_t key) {
    SendValues(RowAt(key));
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

 private:
  const Frame* Find(uint16_t id) const {
    const size_t at = FindById(st_.cellsById, st_.cells.size(), id, st_.table.from);
    return at < st_.cells.size() ? &st_.cells[at] : nullptr;
  }
  const Frame* FindWidths(uint16_t id) const {
    auto at = std::lower_bound(st_.cellsById.begin(), st_.cellsById.end(),
                               std::make_pair(id, static_cast<uint32_t>(st_.table.from)));
    for (; at != st_.cellsById.end() && at->first == id; ++at) {
      if (st_.cells[at->second].type == kWidths) return &st_.cells[at->second];
    }
    return nullptr;
  }
  // The frame of row i of the row list; none for id 0 or an id not found.
  const Frame* Row(uint32_t i) const {
    if (i >= st_.table.rows) return nullptr;
    const uint16_t id = im_.Word(uint64_t{st_.table.start} + 98 + 2 * i);
    return id == 0 ? nullptr : Find(id);
  }
  uint32_t RowKey(uint32_t i) const {
    const Frame* row = Row(i);
    return row != nullptr ? row->start : kNoRow;
  }
  // A row's cells, as many as its frame holds.
  uint32_t CellCount(const Frame* row) const {
    if (row == nullptr) return 0;
    const uint32_t room = row->end > row->start + 12u ? (row->end - row->start - 12u) / 2 : 0;
    return std::min<uint32_t>(im_.Word(row->start + 6u), room);
  }
  // Cell k of a row; none for an empty cell.
  const CellValue* Cell(const Frame* row, uint32_t k) {
    if (k >= CellCount(row)) return nullptr;
    const uint16_t id = im_.Word(uint64_t{row->start} + 12 + 2 * k);
    if ((id & 1) != 0) return nullptr;
    const size_t at = FindById(st_.cellsById, st_.cells.size(), id, st_.table.from);
    if (at >= st_.cells.size()) return nullptr;
    if (st_.parsedOf[at] == 0) {
      st_.parsed.push_back(Parse(st_.cells[at]));
      st_.parsedOf[at] = static_cast<uint32_t>(st_.parsed.size());
    }
    return &st_.parsed[st_.parsedOf[at] - 1];
  }
  // A cell's text within its frame: a 0 starts a sequence, kind 5 (low 7
  // bits) with the attribute bits after it (none with bit 0x80 of the
  // kind) and one byte more, other kinds only themselves; at most 499
  // characters. The format byte's bits 0xC0 give the alignment, and a
  // type-8 cell below format 64 is right-aligned unless it set attributes.
  CellValue Parse(const Frame& c) const {
    CellValue v;
    v.text = c.type == kCellText || c.type == kCellText2;
    const int formatByte = im_.Byte(c.start + 17u);
    const auto format = static_cast<uint8_t>(formatByte < 0 ? 0 : formatByte);
    bool attributes = false;
    if (v.text) {
      uint64_t at = uint64_t{c.start} + im_.Word(c.start + 8u);
      const uint64_t end = std::min<uint64_t>(at + im_.Word(c.start + 6u), c.end);
      const auto next = [&] { return at < end ? im_.Byte(at++) : -1; };
      for (int b = next(); b >= 0 && v.chars.size() < kCellChars; b = next()) {
        if (b != 0) {
          v.chars.push_back(static_cast<char>(b));
          continue;
        }
        const int kind = next();
        if (kind < 0 || (kind & 0x7F) != 5) continue;
        const int bits = next();
        next();
        v.attr = static_cast<uint16_t>((kind & 0x80) != 0 || bits < 0 ? 0 : bits & 7);
        attributes = true;
      }
    }
    switch (format & 0xC0) {
      case 0x80: v.align = SO_CELLALIGN_CENTER; break;
      case 0xC0: v.align = SO_CELLALIGN_RIGHT; break;
      default: v.align = SO_CELLALIGN_LEFT; break;
    }
    if (c.type == kCellText2 && format < 64 && !attributes) v.align = SO_CELLALIGN_RIGHT;
    return v;
  }
  // The row of a record key: a row of the list after the first.
  const Frame* RowAt(uint32_t key) {
    Table& t = st_.table;
    if (!t.keysMade) {
      for (uint32_t i = 1; i < t.rows; ++i) {
        if (const Frame* row = Row(i)) t.keys.emplace_back(row->start, static_cast<uint32_t>(row - st_.cells.data()));
      }
      std::sort(t.keys.begin(), t.keys.end());
      t.keysMade = true;
    }
    const auto at = std::lower_bound(t.keys.begin(), t.keys.end(), std::make_pair(key, uint32_t{0}));
    return at != t.keys.end() && at->first == key ? &st_.cells[at->second] : nullptr;
  }

  int32_t Width(uint32_t k) const {
    if (sd_.widthCount == 0) return kDefaultWidth;
    return sd_.widths[std::min<uint32_t>(k, sd_.widthCount - 1u)];
  }
  // Whether one more row this wide stays within the table's allowance
  // (the rows before it counted as wide as the section's columns).
  bool Allowed(uint32_t width) const {
    const uint64_t before = sv_.rowIndex - (st_.table.database ? 1u : 0u);
    return (before + 1) * std::max<uint32_t>(width, 1) <= st_.table.allowance;
  }
  void NextRow() {
    ++sv_.rowIndex;
    sv_.column = 0;
  }
  // A row wider than the section: its extra columns for the next one.
  int16_t GiveBack(uint32_t cells) {
    sv_.extraColumns = static_cast<uint16_t>(cells - sd_.columnCount);
    sv_.extraFlag = 1;
    d_.out.Break(SO_BREAK_SECTION, 0);
    return 4;
  }

  void DeliverCell(const CellValue* v) const {
    if (v == nullptr) {
      d_.out.EmitCell(sheet::EmptyCell());
      return;
    }
    const SoTextCellInfo info{sizeof(SoTextCellInfo), v->align, v->attr};
    const std::string_view chars = v->text ? std::string_view(v->chars) : std::string_view("");
    sheet::EmitCellText(d_.out, info, reinterpret_cast<const uint8_t*>(chars.data()), chars.size());
  }
  // One long-text value per field: a text cell's text, empty otherwise.
  void SendValues(const Frame* row) {
    for (uint32_t k = 0; k < Columns(); ++k) {
      const CellValue* v = Cell(row, k);
      if (v != nullptr && v->text) {
        sf::db::EmitLongText(d_.out, v->chars.data(), v->chars.size());
      } else {
        sf::db::EmitLongText(d_.out, nullptr, 0);
      }
    }
  }

  Doc& d_;
  FrameworkState& st_;
  FrameworkSave& sv_;
  FrameworkSection& sd_;
  Image im_;
};

// The plan's entry of the frame that starts at `start` (each frame is
// delivered at most once).
size_t EntryOf(const FrameworkState& st, uint32_t start) {
  const auto at = std::lower_bound(st.byStart.begin(), st.byStart.end(), std::make_pair(start, uint32_t{0}));
  return at != st.byStart.end() && at->first == start ? at->second : st.plan.size();
}

struct FrameworkTraits {
  static constexpr uint16_t kSaveDataSize = 41;
  static constexpr uint16_t kPrivateDataSize = 2983;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFramework, FILECLASS_DATABASE, "Framework III ", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:45:28";
  using SaveData = FrameworkSave;
  using SectionData = FrameworkSection;
  using State = FrameworkState;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    sf::FilterStream* s = d.fs();
    FrameworkState& st = d.state;
    st = FrameworkState{};
    d.save = FrameworkSave{};
    d.section = FrameworkSection{};
    d.save.frameType = kNoFrame;
    d.save.nextRow = -1;
    sf::FillOpenInfo<FrameworkTraits>(info, kFramework, CHARSET_PC);
    if (sf::FilterStreamSeek(s, 0, HOSTSEEK_END) == 0) st.fileSize = sf::FilterStreamTell(s);
    const Reader r(s);
    st.frames = ScanFrames(r, uint32_t{r.Word(0)} * 16, st.fileSize);
    st.byId = IndexById(st.frames);
    st.plan = Planner(r, st.frames, st.byId).Run();
    if (st.plan.empty()) return SF_OPEN_UNREADABLE;
    for (size_t i = 0; i < st.plan.size(); ++i) st.byStart.emplace_back(st.plan[i].start, static_cast<uint32_t>(i));
    std::sort(st.byStart.begin(), st.byStart.end());
    st.current = 0;
    st.tables = static_cast<size_t>(
        std::count_if(st.plan.begin(), st.plan.end(), [](const Delivery& e) { return e.type == kTable; }));
    if (st.tables > 0) {
      // Rows and cells are read from the file's bytes in memory.
      st.image.resize(st.fileSize);
      sf::db::SeekTo(s, 0);
      sf::db::ReadStreamBytes(s, st.image.data(), st.image.size(), 0xFF);
      const Image im(st.image);
      st.cells = ScanFrames(im, uint32_t{im.Word(0)} * 16, st.fileSize, 0x0FFF);
      st.cellsById = IndexById(st.cells);
      st.parsedOf.assign(st.cells.size(), 0);
    }
    Begin(d, st.plan[0]);
    return 0;
  }

  static void Begin(Doc& d, const Delivery& f) {
    if (f.type == kTable) {
      Tables(d).Begin(f);
    } else {
      Text(d).Begin(f);
    }
  }

  // The current frame is done: the next one becomes current; the break
  // that follows.
  static uint16_t Advance(Doc& d) {
    FrameworkState& st = d.state;
    if (st.current + 1 >= st.plan.size()) return SO_BREAK_EOF;
    ++st.current;
    Begin(d, st.plan[st.current]);
    return SO_BREAK_SECTION;
  }

  static int16_t Section(Doc& d) {
    sf::FilterStream* s = d.fs();
    const uint32_t kept = sf::FilterStreamTell(s);
    if (d.save.frameType == kTable && d.state.current < d.state.plan.size()) {
      Tables t(d);
      t.Load(d.state.plan[d.state.current]);
      // The name comes before the columns or fields; a section of extra
      // columns goes on the named one before it.
      const bool named = d.save.extraFlag == 0;
      if (d.save.database != 0) {
        t.AnnounceFields(named);
      } else {
        t.AnnounceColumns(named);
      }
    } else {
      d.out.SetSectionType(SO_SECTION_TEXT);
      if (d.save.frameType == kText) SendName(d);
    }
    sf::db::SeekTo(s, kept);
    return 0;
  }

  // The record loop of a database frame.
  struct Records {
    Doc& d;
    Tables t;
    bool More() { return t.More(); }
    uint32_t NextKey() const { return t.NextKey(); }
    int16_t Read(uint32_t key) { return t.ReadNext(key); }
    void EndRecord() { t.EndRecord(); }
    sf::db::TableEnd End() { return {Advance(d), 0}; }
  };

  static int16_t ReadRecord(Doc& d, uint32_t key) {
    if (d.save.frameType != kTable || d.save.database == 0 || d.state.current >= d.state.plan.size()) return 0;
    Tables t(d);
    t.Ensure(d.state.plan[d.state.current]);
    if (d.state.flags.reading != 0) return t.ReadNext(key);
    return t.ReadAt(key);
  }

  static int16_t Read(Doc& d) {
    FrameworkState& st = d.state;
    st.reading = 1;
    d.section.levelIndex = 0;
    if (st.current >= st.plan.size() || st.plan[st.current].start != static_cast<uint32_t>(d.save.frameStart)) {
      st.current = EntryOf(st, static_cast<uint32_t>(d.save.frameStart));
    }
    if (st.current >= st.plan.size()) {
      d.out.Break(SO_BREAK_EOF, 0);
      st.reading = 0;
      return 0;
    }
    int16_t delivered = 0;
    if (d.save.frameType == kTable) {
      Records records{d, Tables(d)};
      records.t.Ensure(st.plan[st.current]);
      if (d.save.database != 0) {
        sf::db::RunRecordLoop(d.out, st.flags, records);
        st.reading = 0;
        return 0;
      }
      delivered = records.t.DeliverSheet();
    } else {
      delivered = Text(d).Deliver();
    }
    // The frame is done: the next one becomes current, then the break.
    if (delivered == 0) d.out.Break(Advance(d), 0);
    st.reading = 0;
    return 0;
  }

  // A place: the frame by its start, the stream at the position kept.
  static int16_t Seek(Doc& d) {
    FrameworkState& st = d.state;
    st.current = EntryOf(st, static_cast<uint32_t>(d.save.frameStart));
    if (st.current >= st.plan.size()) return -1;
    if (st.plan[st.current].type == kTable) Tables(d).Load(st.plan[st.current]);
    sf::db::SeekTo(d.fs(), static_cast<uint32_t>(d.save.position));
    return 0;
  }
};

}  // namespace

SF_DEFINE_FILTER(FrameworkTraits)
