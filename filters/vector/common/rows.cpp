/*
 * Lengthens a held row block for wider rows, never shrinking it.
 */
#include "wpg/rows.hpp"

namespace wpg {

bool RowBuffer::Fit(uint32_t bytes) {
  if (bytes > kMaxRowBytes || !block_.held()) return false;
  if (bytes <= block_.size()) return true;
  return block_.Resize(bytes);
}

}  // namespace wpg
