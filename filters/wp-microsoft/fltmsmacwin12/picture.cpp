// Pictures: the header at a picture character's picture position, and the
// reference the host is given for each picture character.
//
// A Windows document's reference also names the picture before it in the
// text (content flags 3, its data at 1120 and 1124). Which picture that is
// must not depend on the order in which places were read, so the pictures
// sent are kept in a table ordered by text position (filled as reading
// goes: every place a read can resume from lies after pictures that were
// sent in this open) and each picture takes the entry before its own.
#include <algorithm>
#include <cstring>

#include "macwin12.hpp"
#include "sf/readers.hpp"

namespace macwin12 {

namespace {

constexpr uint32_t kFirstCapacity = 16;
constexpr uint32_t kMaxEntries = SF_GLOBAL_MAXBYTES / sizeof(SentPicture);

// Macintosh 5: the picture's frame at +6, the data length + 16 at +14 and
// the frame it is shown in at +22; the data follows at +30.
void ReadMac5Picture(State& s, uint32_t pos) {
  PictureState& p = s.picture;
  p.SetDefaults();
  p.position = pos;
  p.kind = wordcommon::kMac5Picture;
  p.header = 0;
  uint8_t b[30];
  s.src.ReadRaw(pos, b, sizeof b);
  auto word = [&](int at) { return static_cast<int16_t>(s.src.WordAt(b + at)); };
  const int32_t height1 = word(10) - word(6), width1 = word(12) - word(8);
  const uint32_t length = s.src.DwordAt(b + 14);
  p.total = length < 16 ? 0 : length - 16;
  const int32_t height2 = word(26) - word(22), width2 = word(28) - word(24);
  p.goalWidth = width2 * 20;
  p.goalHeight = height2 * 20;
  p.crop[0] = p.crop[2] = (width2 - width1) * 20 / 2;
  p.crop[1] = p.crop[3] = (height2 - height1) * 20 / 2;
}

// The entry at or after cp.
uint32_t LowerBound(const SentPictures& t, uint32_t cp) {
  const SentPicture* e = std::lower_bound(t.entries, t.entries + t.count, cp,
                                          [](const SentPicture& a, uint32_t v) { return a.cp < v; });
  return static_cast<uint32_t>(e - t.entries);
}

bool Grow(SentPictures& t) {
  if (t.capacity >= kMaxEntries) return false;
  const uint32_t capacity = t.capacity == 0 ? kFirstCapacity : std::min(kMaxEntries, t.capacity * 2);
  const uint32_t bytes = capacity * static_cast<uint32_t>(sizeof(SentPicture));
  if (t.handle == 0) {
    void* block = nullptr;
    if (sf::AllocLockedBlock(bytes, &t.handle, &block, &t.exists) != 0) return false;
    t.entries = static_cast<SentPicture*>(block);
  } else {
    GlobalUnlock(t.handle);
    const HGLOBAL16 grown = GlobalReAlloc(t.handle, bytes, GMEM_MOVEABLE);
    if (grown != 0) t.handle = grown;
    t.entries = static_cast<SentPicture*>(GlobalLock(t.handle));
    if (t.entries == nullptr) {
      // The entries can no longer be reached: keep none.
      t.count = t.capacity = 0;
      return false;
    }
    if (grown == 0) return false;
  }
  t.capacity = capacity;
  return true;
}

// Notes the picture at cp (once) and gives the picture sent before it in
// the text, or null.
const SentPicture* Record(Doc& d, const SentPicture& picture) {
  SentPictures& t = d.state.sent;
  uint32_t at = LowerBound(t, picture.cp);
  if (at == t.count || t.entries[at].cp != picture.cp) {
    if (t.count == t.capacity && !Grow(t)) {
      // Without room the picture has no entry; the loss is told once.
      if (!t.reported) d.out.ReportError(SO_ERROR_NOMEMORY);
      t.reported = true;
      at = LowerBound(t, picture.cp);
    } else {
      std::memmove(t.entries + at + 1, t.entries + at, (t.count - at) * sizeof(SentPicture));
      t.entries[at] = picture;
      ++t.count;
    }
  }
  return at > 0 && at <= t.count ? &t.entries[at - 1] : nullptr;
}

uint16_t LinkedFrameStyle(uint16_t frame) {
  constexpr uint16_t kStyles[] = {SO_BORDER_SINGLE, SO_BORDER_THICK, SO_BORDER_DOUBLE, SO_BORDER_SHADOW};
  return frame < 4 ? kStyles[frame] : uint16_t{SO_BORDER_NONE};
}

}  // namespace

void ReadPictureHeader(Doc& d, uint32_t pos) {
  State& s = d.state;
  PictureState& p = s.picture;
  if (s.windows) {
    wordcommon::ReadWindowsHeader(s.src, p, pos, false, wordcommon::kLinkedNameMax);
  } else if (s.variant == kMac5) {
    ReadMac5Picture(s, pos);
  } else {
    // Word for Macintosh 4 pictures have no header that is read.
    p.goalWidth = p.goalHeight = 1440;
    std::fill(std::begin(p.crop), std::end(p.crop), 0);
    p.position = pos;
  }
}

void EmitPicture(Doc& d, uint32_t cp) {
  State& s = d.state;
  const PictureState& p = s.picture;
  const wordcommon::BorderFlavour flavour =
      s.variant == kWin1 ? wordcommon::BorderFlavour::Windows1 : wordcommon::BorderFlavour::MacWin2;
  SoGraphicRef r = wordcommon::BlankGraphicRef();
  r.flags = SO_GRAPHIC_FIRST;
  wordcommon::FillGraphicExtents(r, p, flavour);
  r.placement = 3;
  r.second.kind = SO_GRAPHLOC_DOCUMENT;
  // Positions in the file: a Macintosh file header counts.
  const uint32_t at = p.position + s.src.base;
  r.first.kind = SO_GRAPHLOC_DOCUMENT;
  switch (p.kind) {
    case wordcommon::kLinkedPicture: {
      r.fileId = 1501;
      r.first.kind = SO_GRAPHLOC_FILE;
      wordcommon::CopyGraphicText(r.first.path, sizeof r.first.path, p.name, p.nameLength);
      SoBorder b{};
      b.width = 15;
      b.style = LinkedFrameStyle(p.frame);
      r.borderLeft = r.borderTop = r.borderBottom = r.borderRight = b;
      break;
    }
    case wordcommon::kMacPicture:
      r.fileId = 5003;
      r.first.offset = static_cast<int32_t>(at);
      r.first.length = static_cast<int32_t>(p.total);
      break;
    case wordcommon::kMac5Picture:
      r.fileId = 5004;
      r.first.offset = static_cast<int32_t>(at + 30u);
      r.first.length = static_cast<int32_t>(p.total);
      break;
    default:
      r.fileId = 5000;
      r.first.offset = static_cast<int32_t>(at + p.header);
      r.first.length = static_cast<int32_t>(wordcommon::DataLength(p));
      break;
  }
  const SentPicture* earlier = Record(d, SentPicture{cp, p.position, p.total, p.header});
  if (earlier != nullptr && s.windows) {
    r.flags = SO_GRAPHIC_FIRST | SO_GRAPHIC_SECOND;
    r.second.offset = static_cast<int32_t>(earlier->position + s.src.base + earlier->header);
    r.second.length = static_cast<int32_t>(earlier->header > earlier->total ? 0 : earlier->total - earlier->header);
  }
  d.out.EmbedGraphic(r);
  s.picture.position = 0;
}

void FreeSentPictures(Doc& d) {
  SentPictures& t = d.state.sent;
  if (t.handle != 0) {
    if (t.entries != nullptr) GlobalUnlock(t.handle);
    GlobalFree(t.handle);
  }
  t = SentPictures{};
}

}  // namespace macwin12
