// The presentation reader's per-document state, shared by the open and
// section code (powerpoint.cpp) and the slide drawing (draw.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sf/frame.hpp"
#include "store.hpp"

namespace ppt {

#pragma pack(push, 1)
struct PptSave {
  uint8_t unused[4];
  uint16_t slide;       // the slide the next section shows, 1 for the first
  uint32_t node;        // the index of the current slide's node
  uint32_t lastHandle;  // the handle asked for last
};
#pragma pack(pop)
static_assert(sizeof(PptSave) == 14);

inline constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// A drawing object: its text store, shape array, record array and data
// block (handles), shape count, the shape numbers of the title and body
// placeholders, flags and colour scheme number.
struct Drawing {
  bool present = false;
  uint32_t textStore = 0;
  uint32_t shapes = 0;
  uint32_t records = 0;
  uint32_t data = 0;
  uint16_t shapeCount = 0;
  uint16_t title = 0;
  uint16_t body = 0;
  uint16_t flags = 0;
  uint16_t scheme = 0;

  static constexpr uint16_t kMasterShapesFirst = 0x1;
  static constexpr uint16_t kMasterScheme = 0x2;
};

// What a slide object gives: its drawing, a second drawing, three values.
struct SlideRecord {
  Drawing drawing;
  Drawing second;
  uint16_t values[3] = {};
};

// A node of the drawing-order list: the shapes before and after.
struct OrderLink {
  int next = -1;
  int prev = -1;
};

struct State {
  HostFile* document = nullptr;  // the HostFile handed in
  HostFile* pp40 = nullptr;      // the stream opened here, inside a compound file
  sf::FilterStream* fs = nullptr;
  Store store;

  bool haveDocument = false;
  View documentObject;
  // The slide list: its tree (a node a slide, in order), the number of
  // slides and the value handed to every slide record.
  Tree slides;
  uint16_t slideCount = 0;
  uint32_t slideValue = 0;
  // Each slide's record, made at its first section and kept to the close.
  std::vector<std::optional<SlideRecord>> records;
  std::optional<SlideRecord> master;

  uint32_t palette = 0;         // the palette object (handle)
  uint32_t defaultPalette = 0;  // its default palette
  EntryList rulers;
  EntryList schemes;
  EntryList fonts;
  std::vector<uint32_t> rulerObjects;  // the handle of each ruler entry
  uint16_t highestColour = 0;

  SoVectorHeader header{};
  // The drawing's work array (grown with the shape count, kept to the
  // close) and the pen and brush last sent in the slide being drawn.
  std::vector<OrderLink> order;
  size_t orderCount = 0;
  SoPen pen{};
  SoBrush brush{};
  bool penSent = false;
  bool brushSent = false;
  int current = Tree::kNone;  // the node of the slide being shown
  bool shown = false;         // the section has a header (a slide to draw)
};

using Doc = sf::Doc<PptSave, State>;

// The next slide's number into the SaveData, then the section's break (the
// end break after the last slide).
inline void EndSlide(Doc& d) {
  const uint32_t next = uint32_t{d.save.slide} + 1;
  d.save.slide = static_cast<uint16_t>(next);
  d.out.Break(next <= d.state.slideCount ? SO_BREAK_SECTION : SO_BREAK_EOF);
}

// The slide drawing: the whole slide in one call, then the break.
int16_t DrawSlide(Doc& d);

}  // namespace ppt
