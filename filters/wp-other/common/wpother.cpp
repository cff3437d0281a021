#include "wpother/wpother.hpp"

namespace wpother {

void EmitCharAttributes(const sf::Output& out, sf::Formatting& fmt, uint8_t flags) {
  fmt.Forget(sf::FormatItem::Attrs);
  for (const FlagAttr& f : kFlagAttrs) fmt.Attr(out, f.attr, (flags & f.flag) != 0);
}

uint16_t ParseWordDigits(std::span<const uint16_t> cells) {
  size_t i = 0;
  while (i < cells.size() && cells[i] == ' ') ++i;
  uint16_t value = 0;
  for (; i < cells.size() && cells[i] >= '0' && cells[i] <= '9'; ++i) {
    value = static_cast<uint16_t>(value * 10u + (cells[i] - '0'));
  }
  return value;
}

}  // namespace wpother
