// Pictures and embedded objects: the header at a picture character's
// picture position, and the reference the host is given for each.
//
// A picture stored in the document lies in the "WordDocument" stream (or,
// in a document that is not a compound file, in the file itself); a linked
// one names its file. An embedded object is the storage
// ObjectPool\_NNNNNNNNN of the compound file, N its number; the plug-in
// opens it only to read the presentation stream's sizes and to learn
// which picture stream it holds, and closes every storage and stream it
// opened before the reference goes out:
//
//   "ObjectPool" ──OpenChild──> the object's storage ──OpenChild──>
//       byte 3 + "PIC"  (76 bytes: sizes, scales, crops, borders)
//       byte 3 + "PICT" (a Macintosh picture: 5004; else the metafile
//                        stream byte 3 + "META", from its offset 8: 5000)
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sf/stream.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

constexpr uint8_t kObjectRun = 0x20, kEmbeddedObject = 0x40, kDataRun = 0x80;
constexpr char kPool[] = "ObjectPool";
constexpr char kPresentation[] = "\x03PIC";
constexpr char kMacPicture[] = "\x03PICT";
constexpr char kMetafile[] = "\x03META";
constexpr uint16_t kPresentationBytes = 76;
constexpr int kLinkedNameChars = 70;  // of a linked file's name

// A child storage or stream of parent, or null.
HostFile* OpenChild(HostFile* parent, uint32_t kind, const char* name) {
  if (parent == nullptr || parent->open == nullptr) return nullptr;
  HostOpenSpec spec{};
  spec.parent = parent;
  std::snprintf(spec.name, sizeof spec.name, "%s", name);
  HostFile* child = nullptr;
  if (parent->open(&child, kind, &spec, HOSTOPEN_READ) != 0) return nullptr;
  return child;
}

// Closes what OpenChild gave, when it gave something.
struct Child {
  HostFile* file;
  Child(HostFile* parent, uint32_t kind, const char* name) : file(OpenChild(parent, kind, name)) {}
  ~Child() {
    if (file != nullptr) file->close(file);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

int32_t Long(const uint8_t* b) {
  return static_cast<int32_t>(b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24));
}
uint16_t Short(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// The presentation stream's sizes; what it does not deliver counts as 0.
void ReadPresentation(HostFile* stream, PictureState& p) {
  uint8_t b[kPresentationBytes] = {};
  uint16_t got = 0;
  if (sf::HostFileRead(stream, b, kPresentationBytes, &got) != 0) got = 0;
  if (got < kPresentationBytes) std::memset(b + got, 0, kPresentationBytes - got);
  p.goalWidth = Long(b + 20);
  p.goalHeight = Long(b + 24);
  p.scaleX = static_cast<uint32_t>(Long(b + 44));
  p.scaleY = static_cast<uint32_t>(Long(b + 48));
  for (int i = 0; i < 4; ++i) p.crop[i] = Long(b + 52 + 4 * i);
  for (int i = 0; i < 4; ++i) p.border[i] = Short(b + 68 + 2 * i);
}

// The object's storage name: "_" and its number, at least 9 digits.
void ObjectName(uint32_t number, char* name, size_t size) {
  std::snprintf(name, size, "_%09lu", static_cast<unsigned long>(number));
}

void EmbeddedObject(Doc& d, SoGraphicRef& r) {
  State& s = d.state;
  PictureState& p = s.picture;
  char object[24];
  ObjectName(p.position, object, sizeof object);
  r.objectKind = 2;
  r.flags = SO_GRAPHIC_FIRST | SO_GRAPHIC_OBJECT;
  r.fileId = 5000;
  {
    const Child pool(s.document, HOSTOPEN_STORAGE, kPool);
    if (pool.file != nullptr) {
      p.goalWidth = p.goalHeight = 0;
      p.scaleX = p.scaleY = 0;
      std::fill(std::begin(p.crop), std::end(p.crop), 0);
      std::fill(std::begin(p.border), std::end(p.border), uint16_t{0});
      const Child storage(pool.file, HOSTOPEN_STORAGE, object);
      if (storage.file != nullptr) {
        {
          const Child presentation(storage.file, HOSTOPEN_STREAM, kPresentation);
          if (presentation.file != nullptr) ReadPresentation(presentation.file, p);
        }
        const Child pict(storage.file, HOSTOPEN_STREAM, kMacPicture);
        if (pict.file != nullptr) r.fileId = 5004;
      }
    }
  }
  const bool mac = r.fileId == 5004;
  r.first.kind = SO_GRAPHLOC_STREAM;
  std::snprintf(r.first.stream, sizeof r.first.stream, "%s\\%s\\%s", kPool, object, mac ? kMacPicture : kMetafile);
  r.first.offset = mac ? 0 : 8;
  r.first.length = SO_GRAPHLOC_TOEND;
  r.second.kind = SO_GRAPHLOC_STORAGE;
  std::snprintf(r.second.stream, sizeof r.second.stream, "%s\\%s", kPool, object);
}

}  // namespace

void ReadPictureHeader(Doc& d, const CharState& c) {
  State& s = d.state;
  PictureState& p = s.picture;
  if ((c.kind & kEmbeddedObject) != 0) {
    // Nothing is read for an object; its number is the position.
    p.position = c.picture;
    return;
  }
  p = PictureState{};
  p.scaleX = p.scaleY = 0;
  if ((c.kind & (kObjectRun | kDataRun)) != 0 || c.picture == 0) return;
  wordcommon::ReadWindowsHeader(s.src, p, c.picture, true, kLinkedNameChars);
}

void EmitPicture(Doc& d) {
  State& s = d.state;
  PictureState& p = s.picture;
  const uint8_t kind = s.chr.kind;
  if (p.position == 0 || (kind & (kDataRun | kObjectRun)) != 0) return;
  SoGraphicRef r = wordcommon::BlankGraphicRef();
  r.flags = SO_GRAPHIC_FIRST;
  if ((kind & kEmbeddedObject) != 0) {
    EmbeddedObject(d, r);
  } else if (p.kind == wordcommon::kLinkedPicture || p.kind == wordcommon::kLinkedPicture6) {
    r.fileId = 0;
    r.first.kind = SO_GRAPHLOC_FILE;
    wordcommon::CopyGraphicText(r.first.path, sizeof r.first.path, p.name, p.nameLength);
  } else {
    uint32_t offset = p.position + p.header;
    uint32_t length = wordcommon::DataLength(p);
    r.fileId = 5000;
    if (!s.madeOnWindows) {
      r.fileId = 5004;
      if (length >= 267) {
        offset += 266;
        length -= 266;
      }
    }
    // Without a compound file there is no stream to name: the data lies
    // in the document file itself.
    if (s.stream != nullptr) {
      r.first.kind = SO_GRAPHLOC_STREAM;
      wordcommon::CopyGraphicText(r.first.stream, sizeof r.first.stream, "WordDocument", 12);
    } else {
      r.first.kind = SO_GRAPHLOC_DOCUMENT;
    }
    r.first.offset = static_cast<int32_t>(offset);
    r.first.length = static_cast<int32_t>(length);
  }
  wordcommon::FillGraphicExtents(r, p, wordcommon::BorderFlavour::Word6);
  d.out.EmbedGraphic(r);
  p.position = 0;
}

}  // namespace winword6
