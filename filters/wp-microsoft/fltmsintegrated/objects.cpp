// Object anchors: the object table's next entry as a picture, as data kept
// in the document, or as an object kept in a storage beside the text.
#include <cstdio>
#include <cstring>

#include "works.hpp"

namespace works {

namespace {

constexpr uint16_t kKeptData = 0x0501;
constexpr uint16_t kStorageObject = 0x4F4D;  // "MO"
constexpr uint16_t kMetafileFileId = 5000;
constexpr uint32_t kPictureHeader = 8;

struct Entry {
  uint16_t width = 0, height = 0, goalWidth = 0, goalHeight = 0;
  uint32_t length = 0, position = 0;
};

Entry ReadEntry(FilterStream* fs, uint32_t at) {
  Entry e;
  Seek(fs, at + 6);
  e.width = Word(fs);
  e.height = Word(fs);
  e.goalWidth = Word(fs);
  e.goalHeight = Word(fs);
  e.length = Dword(fs);
  e.position = Dword(fs);
  return e;
}

void Name(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// Where the data lies: in the document, or in "MN0" when the document is
// that stream.
void Locate(const State& s, SoGraphicLocation& loc, uint32_t offset, uint32_t length) {
  SoGraphicLocation l{};
  l.kind = s.mn0 != nullptr ? SO_GRAPHLOC_STREAM : SO_GRAPHLOC_DOCUMENT;
  if (s.mn0 != nullptr) Name(l.stream, sizeof l.stream, "MN0");
  l.offset = static_cast<int32_t>(offset);
  l.length = static_cast<int32_t>(length);
  std::memcpy(&loc, &l, sizeof l);
}

}  // namespace

void EmbedObject(Doc& d) {
  State& s = d.state;
  Place& v = s.live;
  const uint32_t index = s.objectCount == 0 ? 0 : (v.objectEntryCursor - s.objectEntries) / 36u;
  if (s.objectCount == 0 || index >= s.objectCount) {
    v.nextObject = s.textEnd + kNoObjectPast;
    return;
  }
  // The anchor after this one; after the last object, none.
  if (index + 1 < s.objectCount) {
    Seek(s.fs, v.objectPosCursor);
    v.nextObject = Dword(s.fs) + kObjectBase;
    v.objectPosCursor += 4;
  } else {
    v.nextObject = s.textEnd + kNoObjectPast;
  }
  const Entry e = ReadEntry(s.fs, v.objectEntryCursor);
  v.objectEntryCursor += 36;

  SoGraphicRef ref{};
  ref.size = SO_GRAPHICREF_SIZE;
  ref.height = e.height;
  ref.width = e.width;
  ref.shownHeight = e.goalHeight;
  ref.shownWidth = e.goalWidth;
  SoBorder border{};
  border.style = 1;
  ref.borderLeft = ref.borderTop = ref.borderBottom = ref.borderRight = border;

  Seek(s.fs, e.position);
  const uint16_t kind = Word(s.fs);
  if (kind == kKeptData) {
    ref.flags = SO_GRAPHIC_SECOND;
    Locate(s, ref.second, e.position, e.length);
  } else if (kind == kStorageObject) {
    const uint16_t number = Word(s.fs);
    ref.flags = SO_GRAPHIC_OBJECT;
    SoGraphicLocation loc{};
    loc.kind = SO_GRAPHLOC_STORAGE;
    std::snprintf(loc.stream, sizeof loc.stream, "MatOST\\MatadorObject%u", unsigned{number});
    std::memcpy(&ref.second, &loc, sizeof loc);
  } else {
    ref.flags = SO_GRAPHIC_FIRST;
    Locate(s, ref.first, e.position + kPictureHeader, e.length >= kPictureHeader ? e.length - kPictureHeader : 0);
    Seek(s.fs, e.position + kPictureHeader);
    const uint16_t type = Word(s.fs);
    const uint16_t headerSize = Word(s.fs);
    if (type == 1 && headerSize == 9) ref.fileId = kMetafileFileId;
  }
  d.out.EmbedGraphic(ref);
}

}  // namespace works
