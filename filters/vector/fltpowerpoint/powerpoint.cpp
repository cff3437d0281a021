// Presentations of the "PP40" object store: the whole file, or the stream
// of that name inside a compound file. One vector section a slide, 576
// units per inch, y down, with the slide's colour table before its header.
//
//   Open ──> Section(slide n) ──> Read: the slide drawn, n + 1 ──> break 3
//              ^                                     |   (break 2 after the last)
//              └─────────────────────────────────────┘
//
// The SaveData holds the number of the slide the next section shows; a
// return to a slide gives it back and Section sets that slide up again
// (its record is made once, at its first section, and kept). Tell and
// seek keep nothing else.
//
// Open (OpenStore) reads the store's header and handle table and resolves
// the document's objects: the slide list made into a tree, the master
// slide's record, the palette and its default palette, the ruler list.
// Section (ShowSlide) finds the slide's node, makes or reuses its record,
// picks the colour scheme and sends the palette and the header.
#include "powerpoint.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "sf/openinfo.hpp"
#include "sf/stream.hpp"

namespace ppt {

namespace {

constexpr uint16_t kFilePowerPoint = 1538;
constexpr uint16_t kUnitsPerInch = 576;
constexpr uint32_t kPaletteIndex0 = 0x01000000u;
// Colour indexes of shapes are bytes: more entries could never be used.
constexpr uint32_t kMostPaletteEntries = 256;
constexpr uint16_t kReadChunk = 0x8000;

// ---- reading the stream ----

HostFile* Over(const State& s) { return s.pp40 != nullptr ? s.pp40 : s.document; }

// `count` bytes at `offset` of the host file, in reads of the 16-bit
// helper; what it got.
uint64_t ReadRaw(HostFile* file, uint64_t offset, uint8_t* buffer, uint64_t count) {
  if (count == 0 || offset > 0x7FFFFFFF || sf::HostFileSeek(file, static_cast<int32_t>(offset), HOSTSEEK_SET) != 0) {
    return 0;
  }
  uint64_t done = 0;
  while (done < count) {
    const auto want = static_cast<uint16_t>(std::min<uint64_t>(count - done, kReadChunk));
    uint16_t got = 0;
    if (sf::HostFileRead(file, buffer + done, want, &got) != 0 || got == 0) break;
    done += got;
    if (got < want) break;
  }
  return done;
}

// The same through the buffered stream.
uint64_t ReadBuffered(sf::FilterStream* fs, uint64_t offset, uint8_t* buffer, uint64_t count) {
  if (count == 0 || offset > 0x7FFFFFFF || sf::FilterStreamSeek(fs, static_cast<int32_t>(offset), HOSTSEEK_SET) != 0) {
    return 0;
  }
  uint64_t done = 0;
  while (done < count) {
    const std::span<const uint8_t> held = sf::FilterStreamBuffered(fs);
    if (held.empty()) break;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(held.size(), count - done));
    std::memcpy(buffer + done, held.data(), take);
    sf::FilterStreamSkip(fs, take);
    done += take;
  }
  return done;
}

uint64_t StreamSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, 0, HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// ---- the document's objects ----

Drawing LoadDrawing(Store& store, uint32_t handle) {
  Drawing g;
  const View v = store.Get(handle);
  if (v.empty()) return g;
  g.present = true;
  g.textStore = v.U32(0);
  g.shapes = v.U32(4);
  g.shapeCount = v.U16(8);
  g.title = v.U16(14);
  g.body = v.U16(16);
  g.flags = v.U16(18);
  g.scheme = v.U16(20);
  g.records = v.U32(30);
  g.data = v.U32(34);
  // The objects it names are loaded with it.
  store.Get(g.textStore);
  store.Get(g.shapes);
  store.Get(g.records);
  store.Get(g.data);
  return g;
}

SlideRecord MakeSlideRecord(Store& store, uint32_t handle) {
  SlideRecord r;
  const View slide = store.Get(handle);
  if (slide.empty()) return r;
  const uint32_t drawing = slide.U32(8);
  const uint32_t second = slide.U32(12);
  r.values[0] = slide.U16(20);
  r.values[1] = slide.U16(22);
  r.values[2] = slide.U16(28);
  r.drawing = LoadDrawing(store, drawing);
  r.second = LoadDrawing(store, second);
  return r;
}

void OpenSlideList(State& s, uint32_t handle) {
  const View holder = s.store.Get(handle);
  s.slideValue = 0;
  if (holder.empty()) return;
  const uint32_t list = holder.U32(6);
  // The list object stays loaded like every other: the holder itself may
  // be it.
  s.slides = Tree::FromList(s.store.Get(list));
  // Every slide has its node: a count beyond them would only announce
  // empty sections.
  s.slideCount = static_cast<uint16_t>(std::min<size_t>(holder.U16(12), s.slides.size()));
  s.records.assign(s.slides.size(), std::nullopt);
}

void OpenDocument(State& s) {
  const uint32_t handle = s.store.root().U16(2);
  s.documentObject = s.store.Get(handle);
  s.haveDocument = !s.documentObject.empty();
  if (!s.haveDocument) return;
  const View doc = s.documentObject;
  OpenSlideList(s, doc.U32(34));
  s.master = MakeSlideRecord(s.store, doc.U32(42));
  s.palette = doc.U32(86);
  s.defaultPalette = s.store.Get(s.palette).U32(4);
  s.store.Get(s.defaultPalette);
  s.rulers.list = s.store.Get(doc.U32(78));
  s.rulerObjects.assign(s.rulers.count(), 0);
  for (uint16_t i = 0; i < s.rulers.count(); ++i) {
    s.rulerObjects[i] = s.rulers.Entry(i).U32(0);
    s.store.Get(s.rulerObjects[i]);
  }
}

void Close(Doc& d);
int16_t OpenStore(Doc& d);

void NoteMemory(Doc& d) {
  // Reported once for each failed allocation met.
  if (d.state.store.memoryFailed()) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
    d.state.store.ClearMemoryFailure();
  }
}

int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = PptSave{};
  static constexpr sf::FileType kOpened{kFilePowerPoint, FILECLASS_VECTOR, "PowerPoint"};
  sf::FillOpenInfo(info, kOpened, CHARSET_ANSI);
  s.document = d.file();
  HostFile* file = s.document;
  if (file->query(file, HOSTQUERY_COMPOUND, 0) == 0) {
    HostOpenSpec spec{};
    spec.parent = file;
    std::memcpy(spec.name, "PP40", 5);
    HostFile* stream = nullptr;
    if (file->open(&stream, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ) != 0 || stream == nullptr) return SF_OPEN_NOCOMPANION;
    s.pp40 = stream;
  }
  const int16_t result = OpenStore(d);
  // A refused document keeps nothing open.
  if (result != 0) Close(d);
  return result;
}

int16_t OpenStore(Doc& d) {
  State& s = d.state;
  s.fs = sf::FilterStreamCreate(Over(s));
  if (s.fs == nullptr) return SF_OPEN_NOMEMORY;
  d.save.slide = 1;
  d.save.node = kNoNode;
  Source source;
  State* state = &s;
  source.read = [state](uint64_t offset, uint8_t* buffer, uint64_t count) {
    return ReadRaw(Over(*state), offset, buffer, count);
  };
  source.head = [state](uint64_t offset, uint8_t* buffer, uint64_t count) {
    return ReadBuffered(state->fs, offset, buffer, count);
  };
  source.size = StreamSize(Over(s));
  try {
    switch (s.store.Open(source)) {
      case Store::Opened::BadMagic:
        return SF_OPEN_BADSTRUCTURE;
      case Store::Opened::NoMemory:
        return SF_OPEN_NOMEMORY;
      case Store::Opened::Ok:
        break;
    }
    OpenDocument(s);
  } catch (const std::bad_alloc&) {
    return SF_OPEN_NOMEMORY;
  }
  d.save.lastHandle = s.store.last();
  return 0;
}

// ---- the section ----

// Entry i of a colour table (eight bytes from `base`: red, green, blue as
// 16-bit values whose high byte is the component), when the object holds it.
bool SendEntry(const Doc& d, View table, uint64_t base, uint32_t i) {
  const View e = table.Sub(base + uint64_t{i} * 8, 8);
  if (e.size() < 6) return false;
  d.out.DefinePaletteEntry(e.U8(1), e.U8(3), e.U8(5));
  return true;
}

void SendSlidePalette(Doc& d, View scheme) {
  State& s = d.state;
  const View palette = s.store.Get(s.palette);
  const View fallback = s.store.Get(s.defaultPalette);
  const uint32_t schemeHigh = scheme.U16(52);
  const uint32_t fallbackHigh = fallback.U16(6);
  const uint32_t count = std::min<uint32_t>(palette.U16(0), kMostPaletteEntries);
  d.out.BeginPalette();
  for (uint32_t i = 0; i < count; ++i) {
    if (!scheme.empty() && i <= schemeHigh && SendEntry(d, scheme, 56, i)) continue;
    if (!fallback.empty() && i <= fallbackHigh) SendEntry(d, fallback, 10, i);
  }
  d.out.EndPalette();
  uint32_t high = 0;
  if (!scheme.empty()) high = schemeHigh;
  if (!fallback.empty()) high = std::max(high, fallbackHigh);
  s.highestColour = static_cast<uint16_t>(high);
}

// The node of slide n (1 for the first), in steps that fit a step count.
int SlideNode(Tree& slides, uint16_t n) {
  constexpr uint16_t kMostSteps = Tree::kAsFarAsPossible - 1;
  constexpr uint16_t kFromCurrent = 0x2;
  if (n == 0) return Tree::kNone;
  int node = slides.Step(Tree::kFromStart, static_cast<int16_t>(std::min(n, kMostSteps)));
  if (n > kMostSteps && node != Tree::kNone) node = slides.Step(kFromCurrent, static_cast<int16_t>(n - kMostSteps));
  return node;
}

const SlideRecord& RecordOf(State& s, int node) {
  std::optional<SlideRecord>& slot = s.records[static_cast<size_t>(node)];
  if (!slot) slot = MakeSlideRecord(s.store, s.slides.node(node).view().U32(6));
  return *slot;
}

int16_t Section(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  s.shown = false;
  s.current = Tree::kNone;
  d.save.node = kNoNode;
  if (!s.haveDocument) return 0;
  try {
    const int node = SlideNode(s.slides, d.save.slide);
    if (node == Tree::kNone) return 0;
    s.current = node;
    d.save.node = static_cast<uint32_t>(node);
    const SlideRecord& slide = RecordOf(s, node);

    const View doc = s.documentObject;
    s.header = SoVectorHeader{};
    s.header.size = sizeof(SoVectorHeader);
    s.header.left = doc.S16(8);
    s.header.top = doc.S16(10);
    s.header.right = doc.S16(12);
    s.header.bottom = doc.S16(14);
    s.header.xUnitsPerInch = kUnitsPerInch;
    s.header.yUnitsPerInch = kUnitsPerInch;
    s.header.flags = SO_VECFLAG_PALETTE;
    s.header.background = kPaletteIndex0;

    s.fonts.list = s.store.Get(doc.U32(98));
    s.schemes.list = s.store.Get(doc.U32(82));
    const Drawing& chooser = (slide.drawing.flags & Drawing::kMasterScheme) != 0 && s.master ? s.master->drawing
                                                                                             : slide.drawing;
    const View scheme = s.store.Get(s.schemes.Entry(chooser.scheme).U32(0));
    SendSlidePalette(d, scheme);
    NoteMemory(d);
    d.out.DefineVector(s.header);
    s.shown = true;
  } catch (const std::bad_alloc&) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
  }
  d.save.lastHandle = s.store.last();
  return 0;
}

void Close(Doc& d) {
  State& s = d.state;
  if (s.fs != nullptr) sf::FilterStreamDestroy(s.fs);
  s.fs = nullptr;
  if (s.pp40 != nullptr) sf::HostFileClose(s.pp40);
  s.pp40 = nullptr;
  s = State{};
}

struct Traits {
  static constexpr uint16_t kSaveDataSize = 14;
  static constexpr uint16_t kPrivateDataSize = 612;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Direct;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr sf::TellKind kSeek = sf::TellKind::KeepsNothing;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kFilePowerPoint, FILECLASS_BITMAP, "PowerPoint", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 26 1994";
  static constexpr char kBuildTime[] = "11:01:42";
  using SaveData = PptSave;
  using SectionData = sf::NoSectionData;
  using State = ppt::State;

  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    return ppt::Open(d, fileId, path, info);
  }
  static int16_t Section(Doc& d) { return ppt::Section(d); }
  static int16_t Read(Doc& d) {
    try {
      return DrawSlide(d);
    } catch (const std::bad_alloc&) {
      d.out.ReportError(SO_ERROR_NOMEMORY);
      EndSlide(d);
      return 0;
    }
  }
  static void Close(Doc& d) { ppt::Close(d); }
};

}  // namespace

}  // namespace ppt

SF_DEFINE_FILTER(ppt::Traits)
