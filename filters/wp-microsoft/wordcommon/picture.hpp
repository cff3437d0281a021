// Pictures of the binary Word formats: the picture header that stands at
// a picture's position in the document, the state a picture character's
// formatting builds, and the SoGraphicRef fields both Word plug-ins fill
// alike (sizes, crops, shown extents, borders).
//
// Windows picture header, values in the document's byte order:
//
//   0  total length (32)     4  header length h     6  kind
//   h above 8:  8..27 not used, 28 goal width, 30 goal height,
//               32 horizontal and 34 vertical scale (thousandths),
//               36 crop left, 38 top, 40 right, 42 bottom, 44 frame kind
//   h above 46: 46 top, 48 left, 50 bottom, 52 right border words
//
// A linked picture (kind 98; Word 6 also 94) has a length byte and the
// linked file's name at position + h.
#pragma once

#include <cstdint>

#include "location.hpp"
#include "table.hpp"
#include "sf/hostif.h"

namespace wordcommon {

inline constexpr uint16_t kLinkedPicture = 98;
inline constexpr uint16_t kLinkedPicture6 = 94;  // Word 6 only
inline constexpr uint16_t kMacPicture = 99;      // a picture with its header in its data
inline constexpr uint16_t kMac5Picture = 69;     // kind given to Word for Macintosh 5 pictures
inline constexpr int kLinkedNameMax = 255;

// The next picture as its character's formatting and header give it.
struct PictureState {
  uint32_t position = 0;  // of the header; Word 6 embedded objects: the object's number
  uint32_t total = 0;     // data and header
  uint16_t header = 0;
  uint16_t kind = 0;
  int32_t goalWidth = 1440, goalHeight = 1440;
  uint32_t scaleX = 1000, scaleY = 1000;  // thousandths
  int32_t crop[4] = {};                   // left, top, right, bottom
  uint16_t frame = 0;
  uint16_t border[4] = {};  // top, left, bottom, right
  uint16_t nameLength = 0;
  char name[kLinkedNameMax + 1] = {};  // a linked picture's file, zero-terminated

  // Goal size 1440 x 1440, scales 1000, no crops, frame kind 0, no borders,
  // no name; position, lengths and kind are kept.
  void SetDefaults();
};

// Reads the Windows header at pos into p (the parts h leaves out take the
// defaults) and, for a linked kind, the name: at most nameMax bytes and
// only those the data holds.
void ReadWindowsHeader(Source& src, PictureState& p, uint32_t pos, bool linked94, int nameMax);

// The picture's data length: total less the header, 0 when the header
// length is above the total.
inline uint32_t DataLength(const PictureState& p) { return p.header > p.total ? 0 : p.total - p.header; }

// A reference of the record's size with no location and no borders.
SoGraphicRef BlankGraphicRef();

// Goal size, crops and shown extents of p (computed in 64 bits, then
// narrowed), and the four borders from its border words.
void FillGraphicExtents(SoGraphicRef& r, const PictureState& p, BorderFlavour flavour);

// Copies at most n bytes of text into a zero-terminated field of `size`.
void CopyGraphicText(char* field, size_t size, const char* text, size_t n);

}  // namespace wordcommon
