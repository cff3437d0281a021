// Pictures and embedded objects: their data is passed over and a reference
// carrying their sizes is sent when their group closes.
#include "reader.hpp"

namespace rtf {

void Reader::PictureSizes(uint16_t width, uint16_t height) {
  st_.picWidth = st_.goalWidth = width;
  st_.picHeight = st_.goalHeight = height;
}

// "pict" and "object".
void Reader::StartPicture() {
  save_.flags = static_cast<uint8_t>(save_.flags | kPicture);
  save_.pictureLevel = Depth();
  PictureSizes(kPictureDefault, kPictureDefault);
}

// The '}' of the picture's group.
void Reader::EmbedPicture() {
  SoGraphicRef ref{};
  ref.size = SO_GRAPHICREF_SIZE;
  ref.objectKind = 0;
  ref.flags = SO_GRAPHIC_FIRST;
  ref.fileId = 0;
  ref.height = st_.picHeight;
  ref.width = st_.picWidth;
  ref.shownHeight = st_.goalHeight;
  ref.shownWidth = st_.goalWidth;
  const SoBorder frame{15, 0, SO_BORDER_SINGLE};
  ref.borderLeft = frame;
  ref.borderTop = frame;
  ref.borderBottom = frame;
  ref.borderRight = frame;
  ref.placement = 3;
  out_.EmbedGraphic(ref);
}

}  // namespace rtf
