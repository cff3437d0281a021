// The slide drawing.
#include "powerpoint.hpp"

namespace ppt {

int16_t DrawSlide(Doc& d) {
  EndSlide(d);
  return 0;
}

}  // namespace ppt
