// What the host benchmarks read: generated plain text and the plain-text
// plug-in of the build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/plugin.hpp"

namespace sfbench {

using sf::host::Plugin;

// Lines of words with some Windows-1252 letters, CR LF line ends.
std::vector<uint8_t> Text(size_t bytes) {
  static const char* const kWords[] = {"the", "stream", "filter", "reads", "caf\xE9", "na\xEFve",
                                       "\x80" "5",  "document", "text", "\xE9t\xE9", "plain",
                                       "\x93quoted\x94", "and", "a", "tab\there"};
  std::vector<uint8_t> out;
  out.reserve(bytes + 128);
  uint32_t seed = 12345;
  size_t column = 0;
  while (out.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const char* word = kWords[(seed >> 16) % std::size(kWords)];
    out.insert(out.end(), word, word + std::strlen(word));
    column += std::strlen(word) + 1;
    if (column > 70) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(bytes);
  return out;
}

std::shared_ptr<Plugin> PlainText() {
  static std::shared_ptr<Plugin> plugin = [] {
    std::string error;
    auto p = Plugin::Load(std::string(SF_PLUGIN_DIR) + "/fltunformatted.so", &error);
    if (!p) std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return plugin;
}

}  // namespace sfbench
