// Writes the conformance fixtures into the folder given:
//   make_fixtures DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "builder.hpp"
#include "cfb_writer.hpp"

namespace {

using namespace ppttest;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

PresentationSpec Slideshow() {
  PresentationSpec p = Slides(3);
  p.schemes = {{7, {}}, {3, {{255, 255, 255}, {0, 0, 128}, {200, 30, 30}, {20, 160, 20}}}};
  p.slides[1].drawing.scheme = 1;
  p.slides[2].drawing.flags = 2;
  p.masterDrawing.scheme = 1;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fixtures DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes store = Build(Slideshow());
  using sf::cfb_writer::Node;
  const Bytes compound = sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream("PP40", store)})).bytes;
  // Found by fuzzing: a slide list holder that names itself as its list.
  PresentationSpec self = Slideshow();
  self.listIsHolder = true;
  const bool ok = Write(dir + "/slides.ppt", store) && Write(dir + "/compound.ppt", compound) &&
                  Write(dir + "/list-is-holder.ppt", Build(self));
  return ok ? 0 : 1;
}
