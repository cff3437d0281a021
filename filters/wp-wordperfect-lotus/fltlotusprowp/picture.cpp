// Pictures: the image data of a picture frame ("[isd]"), the size it
// settles, and the reference sent for a frame anchored in the text.
//
// The size a picture takes may depend on the pictures before it: one that
// gives no size of its own follows its frame in the proportions of the
// last picture that took its frame's size. Those proportions live in the
// SaveData (Save::pictureWidth, pictureHeight), so a read that returns to a
// place sizes the pictures after it as the straight read did.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "amipro.hpp"

namespace ami {

namespace {

constexpr int kLineSize = 20;
constexpr int kNameSize = 100;
constexpr int32_t kFitsFrame = 30;  // a picture this much smaller than its frame fills it
constexpr uint16_t kKeepAspect = 0x10;

// The picture kinds, by the first three letters of the extension.
enum Kind : int { kOther = 0, kOle, kBmp, kWmf, kTex, kSdw, kTgf, kPcx };

struct ExtensionKind {
  char letters[4];
  Kind kind;
};
constexpr ExtensionKind kKinds[] = {{"ole", kOle}, {"bmp", kBmp}, {"wmf", kWmf}, {"tex", kTex},
                                    {"sdw", kSdw}, {"tgf", kTgf}, {"pcx", kPcx}};

struct KindFileId {
  Kind kind;
  uint16_t fileId;
};
// A "tgf" picture is identified by the host when it reads the data.
constexpr KindFileId kFileIds[] = {{kBmp, 1500}, {kWmf, 5000}, {kSdw, 1511}, {kPcx, 1502}, {kTgf, 0}};
constexpr uint16_t kFileIdObject = 5002;

struct Image {
  uint16_t flags = 0;
  int32_t width = 0;   // PW, PH
  int32_t height = 0;
  int32_t x = 0;       // offsets in the frame
  int32_t y = 0;
};

int32_t Positive16(int32_t v) {
  if (v >= 0) return v;
  return std::abs(static_cast<int32_t>(static_cast<int16_t>(v)));
}

Image ReadImage(Stream* s) {
  Image img;
  char line[kLineSize];
  for (int i = 0; i < 3; ++i) ReadLine(s, line, sizeof line);
  img.flags = static_cast<uint16_t>(ReadNumber(s));
  for (int i = 0; i < 3; ++i) ReadNumber(s);
  img.width = Positive16(ReadLongNumber(s));
  img.height = Positive16(ReadLongNumber(s));
  ReadNumber(s);
  ReadNumber(s);
  const int16_t n = ReadNumber(s);
  bool ended = false;
  for (int16_t i = 0; i < n && !ended; ++i) ReadNumber(s, &ended);
  ReadLine(s, line, sizeof line);
  img.x = ReadNumber(s);
  img.y = ReadNumber(s);
  return img;
}

int32_t FrameWidth(const FrameHeader& f) { return int32_t{f.right} - f.left; }
int32_t FrameHeight(const FrameHeader& f) { return int32_t{f.bottom} - f.top; }

int32_t Scale(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

// The picture's size from its own, its frame's and the remembered one.
void Settle(Image& img, const FrameHeader& f, Save& sv) {
  const int32_t w = FrameWidth(f);
  const int32_t h = FrameHeight(f);
  const auto takeFrame = [&] {
    img.width = w;
    img.height = h;
    sv.pictureWidth = static_cast<int16_t>(w);
    sv.pictureHeight = static_cast<int16_t>(h);
  };
  if (img.width != 0 && img.height != 0) {
    if (f.keepWidth == 0 || f.keepHeight == 0) takeFrame();
    return;
  }
  const int32_t rw = sv.pictureWidth;
  const int32_t rh = sv.pictureHeight;
  if (rw == 0 || rh == 0) {
    takeFrame();
    return;
  }
  const bool keep = (img.flags & kKeepAspect) != 0;
  if (rh > rw) {
    img.height = h;
    img.width = keep ? Scale(h, rw, rh) : img.height;
  } else {
    img.width = w;
    img.height = keep ? Scale(w, rh, rw) : img.width;
  }
}

// The image data at pos (0: none, taken as all 0), settled for the frame
// header read last.
Image ImageAt(Doc& d, uint32_t pos) {
  Image img;
  if (pos != 0) {
    SeekTo(d.fs(), pos);
    img = ReadImage(d.fs());
  }
  Settle(img, d.state.frame, d.save);
  return img;
}

SoBorder Side(const FrameHeader& f, uint16_t bit) {
  return (f.sides & bit) != 0 ? LineBorder(f.line) : LineBorder(0);
}

SoGraphicLocation InDocument(int32_t offset, int32_t length) {
  SoGraphicLocation l{};
  l.kind = SO_GRAPHLOC_DOCUMENT;
  l.offset = offset;
  l.length = length;
  return l;
}

// The entry of the embedded index at the stream's position: the kind of
// its extension; false when the line has no '.'.
bool ReadExtension(Stream* s, Kind* kind) {
  ReadNumber(s);
  int c = GetByte(s);
  while (c >= 0 && c != '\n' && c != '.') c = GetByte(s);
  if (c != '.') return false;
  char letters[3];
  int count = 0;
  for (c = GetByte(s); c >= 0x41 && c <= 0x7A; c = GetByte(s)) {
    if (count < 3) letters[count] = static_cast<char>(c | 0x20);
    ++count;
  }
  *kind = kOther;
  if (count < 3) return true;
  for (const ExtensionKind& k : kKinds) {
    if (std::memcmp(letters, k.letters, 3) == 0) *kind = k.kind;
  }
  return true;
}

void Send(Doc& d, const FrameRecord& record) {
  Stream* s = d.fs();
  const FrameHeader& f = d.state.frame;
  SeekTo(s, record.framePos);
  ReadFrameHeader(d);
  Image img = ImageAt(d, record.imagePos);
  if (record.embeddedPos == 0) return;
  SeekTo(s, record.embeddedPos);
  Kind kind = kOther;
  if (!ReadExtension(s, &kind)) return;
  const int32_t a = ReadLongNumber(s);
  const int32_t b = ReadLongNumber(s);
  const int32_t c = ReadLongNumber(s);
  const int32_t dd = ReadLongNumber(s);
  char name[kNameSize];
  ReadLine(s, name, sizeof name);

  SoGraphicRef ref{};
  ref.size = SO_GRAPHICREF_SIZE;
  bool known = false;
  for (const KindFileId& k : kFileIds) {
    if (k.kind == kind) {
      ref.fileId = k.fileId;
      known = true;
    }
  }
  if (!known) {
    if (c != 0) {
      ref.fileId = kFileIdObject;
    } else if (a != 0) {
      ref.fileId = 0;
    } else if (name[0] == '\0') {
      return;
    }
  }
  if (kind == kOle || (!known && ref.fileId == kFileIdObject)) {
    ref.flags = kind == kOle ? (c != 0 ? SO_GRAPHIC_FIRST | SO_GRAPHIC_SECOND : SO_GRAPHIC_SECOND)
                             : SO_GRAPHIC_FIRST;
    ref.first = c != 0 ? InDocument(c, dd) : InDocument(0, 0);
    ref.second = kind == kOle ? InDocument(a, b) : InDocument(0, 0);
  } else {
    ref.flags = SO_GRAPHIC_FIRST;
    ref.first = InDocument(a, b);
    ref.second = InDocument(0, 0);
  }
  if (a == 0) {
    if (name[0] != '\0') {
      ref.first = SoGraphicLocation{};
      ref.first.kind = SO_GRAPHLOC_FILE;
      CopyName(ref.first.path, sizeof ref.first.path, name);
      ref.fileId = 0;
    } else if (c == 0) {
      return;
    }
  }

  const int32_t w = FrameWidth(f);
  const int32_t h = FrameHeight(f);
  ref.height = ref.shownHeight = h;
  ref.width = ref.shownWidth = w;
  if (w > img.width && w - img.width <= kFitsFrame) img.width = w;
  if (h > img.height && h - img.height <= kFitsFrame) img.height = h;
  if (img.width != 0 && img.height != 0) {
    const int64_t pw = img.width, ph = img.height;
    ref.cropTop = static_cast<int32_t>(int64_t{img.y} * h / ph);
    ref.cropLeft = static_cast<int32_t>(-(int64_t{img.x} * w / pw));
    ref.cropBottom = static_cast<int32_t>((ph - h - img.y) * h / ph);
    ref.cropRight = static_cast<int32_t>((img.x - w + pw) * w / pw);
  }
  ref.borderTop = Side(f, 0x8);
  ref.borderLeft = Side(f, 0x2);
  ref.borderRight = Side(f, 0x4);
  ref.borderBottom = Side(f, 0x10);
  d.out.EmbedGraphic(ref);
}

}  // namespace

void NoteImageData(Doc& d) {
  State& st = d.state;
  if ((st.frame.flags & kImageFrame) == 0 || !st.frameStored) return;
  Stream* s = d.fs();
  const uint32_t index = st.frames.count - 1;
  auto last = st.frames.Get<FrameRecord>(index);
  last.imagePos = Tell(s);
  Image img = ReadImage(s);
  Settle(img, st.frame, d.save);
  for (uint32_t i = 0; i < st.embedded.count; ++i) {
    const auto entry = st.embedded.Get<EmbeddedEntry>(i);
    if (entry.object == st.frame.object) {
      last.embeddedPos = entry.position;
      break;
    }
  }
  st.frames.Put(index, last);
}

void SendPicture(Doc& d, uint16_t anchor) {
  const State& st = d.state;
  for (uint32_t i = 0; i < st.frames.count; ++i) {
    const auto record = st.frames.Get<FrameRecord>(i);
    if (record.anchor != anchor) continue;
    Stream* s = d.fs();
    const uint32_t back = Tell(s);
    Send(d, record);
    SeekTo(s, back);
    return;
  }
}

}  // namespace ami
