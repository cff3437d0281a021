// A test database plug-in over plain lines (one record per line, one text
// field, the key of a record its first byte's position + 1), in a sound
// build and in builds with one fault of direct record reads each, chosen by
// SF_RECORDS, to show that the record access check catches them:
//   1  (sound) a direct read delivers the record its key names and leaves
//      the sequential place as it was; a key that names no line gives an
//      empty field
//   2  a direct read moves the sequential place past the record it read
//   3  a direct read ignores its key and delivers the next sequential record
//   4  a key past the data delivers the last line, one inside a line that
//      line
#include <algorithm>
#include <cstring>

#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"

#ifndef SF_RECORDS
#error "SF_RECORDS selects the build"
#endif

namespace {

#pragma pack(push, 1)
struct LinesSave {
  int32_t position;  // the frame's default tell and seek
  uint32_t next;     // the key of the next record
};
#pragma pack(pop)

struct LinesState {
  uint32_t size = 0;
  sf::db::RecordFlags flags;
  char value[256] = {};
};

using Doc = sf::Doc<LinesSave, LinesState>;

// The line starting at `start` (up to its line end or 255 bytes); the
// stream stands after its line end.
size_t ReadLine(Doc& d, uint32_t start) {
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(start), HOSTSEEK_SET);
  size_t n = 0;
  for (uint32_t at = start; at < d.state.size; ++at) {
    const int c = sf::FilterStreamGetByte(d.fs());
    if (c < 0 || c == '\n') break;
    if (n + 1 < sizeof d.state.value) d.state.value[n++] = static_cast<char>(c == 0 ? ' ' : c);
  }
  d.state.value[n] = '\0';
  return n;
}

// The start of the line after the one at `start`.
uint32_t NextLine(Doc& d, uint32_t start) {
  ReadLine(d, start);
  return std::min(sf::FilterStreamTell(d.fs()), d.state.size);
}

// True when a line begins at `start`.
bool LineAt(Doc& d, uint32_t start) {
  if (start >= d.state.size) return false;
  if (start == 0) return true;
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(start - 1), HOSTSEEK_SET);
  return sf::FilterStreamGetByte(d.fs()) == '\n';
}

struct Lines {
  Doc& d;
  bool More() const { return d.save.next - 1 < d.state.size; }
  uint32_t NextKey() const { return d.save.next; }
  int16_t Read(uint32_t key);
  void EndRecord() {}
  sf::db::TableEnd End() const { return {SO_BREAK_EOF, 0}; }
};

int16_t ReadRecord(Doc& d, uint32_t key) {
  const bool sequential = d.state.flags.reading != 0;
  const uint32_t back = sf::FilterStreamTell(d.fs());
  uint32_t start = key - 1;
  if (SF_RECORDS == 3 && !sequential) start = d.save.next - 1;
  if (SF_RECORDS == 4 && !sequential && key != 0 && d.state.size > 1) {
    // Clamped into the data and moved back to the start of its line.
    start = std::min(start, d.state.size - 2);
    while (!LineAt(d, start)) --start;
  }
  if (key != 0 && LineAt(d, start) && ReadLine(d, start) > 0) {
    d.out.EmitField(d.state.value);
  } else {
    d.out.EmitField(nullptr);
  }
  if (sequential || SF_RECORDS == 2) {
    d.save.next = NextLine(d, start) + 1;
  } else {
    sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(back), HOSTSEEK_SET);
  }
  return sf::db::EndRecordWithBreak(d.out, d.state.flags, key);
}

int16_t Lines::Read(uint32_t key) { return ReadRecord(d, key); }

struct LinesTraits {
  static constexpr uint16_t kSaveDataSize = 8;
  static constexpr uint16_t kPrivateDataSize = 300;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{4998, FILECLASS_DATABASE, "Test Lines"}};
  static constexpr char kBuildDate[] = "Dec 27 2026";
  static constexpr char kBuildTime[] = "04:00:00";
  using SaveData = LinesSave;
  using SectionData = sf::NoSectionData;
  using State = LinesState;

  static int16_t Open(Doc& d, uint16_t fileId, const char*, OpenInfo* info) {
    if (fileId != 4998) return -2;
    d.state = LinesState{};
    if (sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_END) == 0) d.state.size = sf::FilterStreamTell(d.fs());
    sf::FilterStreamSeek(d.fs(), 0, HOSTSEEK_SET);
    d.save = LinesSave{0, 1};
    sf::FillOpenInfo<LinesTraits>(info, fileId);
    return 0;
  }
  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    d.out.BeginFields();
    SoFieldInfo f{};
    f.size = sizeof f;
    f.width = 40;
    std::memcpy(f.name, "LINE", 5);
    f.format.storage = SO_STORAGE_TEXT;
    d.out.DefineField(f);
    d.out.EndFields();
    return 0;
  }
  static int16_t Read(Doc& d) {
    Lines lines{d};
    return sf::db::RunRecordLoop(d.out, d.state.flags, lines);
  }
  static int16_t ReadRecord(Doc& d, uint32_t key) { return ::ReadRecord(d, key); }
};

}  // namespace

SF_DEFINE_FILTER(LinesTraits)
