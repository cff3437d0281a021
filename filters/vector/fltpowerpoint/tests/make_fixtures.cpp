// Writes the conformance fixtures into the folder given:
//   make_fixtures DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "builder.hpp"
#include "draw_builder.hpp"
#include "cfb_writer.hpp"

namespace {

using namespace ppttest;

// Binary mode keeps newline bytes as they are. The result covers the opening as well: in a folder
// that does not exist the write does nothing and false comes back.
bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Three slides over a master with a title, a body and a logo: shapes of
// every kind, turned, flipped and rotated ones, a freeform, a group, text
// with bullets, levels and character runs.
PresentationSpec Slideshow() {
  PresentationSpec p = Slides(3);
  p.schemes = {{7, {{255, 255, 240}, {0, 0, 0}, {90, 90, 90}, {0, 90, 180}, {230, 160, 0}, {0, 140, 70}, {180, 0, 60}, {120, 60, 160}}},
               {3, {{255, 255, 255}, {0, 0, 128}, {200, 30, 30}, {20, 160, 20}}}};
  p.fonts = {FontRecord("Arial"), FontRecord("Times New Roman", 700), FontRecord("Symbol")};
  // The place in the list is the text type. Type 1, the body, has three levels, and the fifth
  // ruler serves the caption of type 4 on slide 3.
  p.rulers = {Ruler({{0, 0}}), Ruler({{200, 100}, {500, 400}, {800, 700}}), Ruler({{0, 0}}), Ruler({{0, 0}}),
              Ruler({{50, 50}})};

  ShapeSpec title, body, logo;
  title.flags2 = body.flags2 = 1;
  title.L = 300, title.T = 200, title.R = 5400, title.B = 900;
  body.L = 300, body.T = 1100, body.R = 5400, body.B = 4000;
  logo.w24 = 4095, logo.L = 5000, logo.T = 3800, logo.R = 5600, logo.B = 4200, logo.fill = 4, logo.fillColour = 2;
  AddShapes(p.masterDrawing, {title, body, logo});
  // These are places in the list just added, so title and body have to stay its first two shapes.
  p.masterDrawing.title = 0, p.masterDrawing.body = 1;
  p.masterDrawing.scheme = 1;
  p.masterDrawing.textStore = TextStore({TextBlockSpec{0, "Master title"}, TextBlockSpec{1, "Master text"}}, 0, 1);

  // Slide 1: a title and a bulleted body over the master's logo.
  DrawingSpec& one = p.slides[0].drawing;
  one.flags = 1;
  AddShapes(one, {title, body});
  one.title = 0, one.body = 1;
  TextBlockSpec heading{0, "Quarterly review"};
  heading.characters = {CharRun{0, 1, 44, 0, 0, 2}};
  heading.paragraphs = {ParaRun{0, 0, 0, 0, 0, 0, 0, 1}};
  // The hex escape ends at the o, which is no hex digit; a letter from a to f there would become
  // part of it.
  TextBlockSpec points{1, "Sales up\rCosts\tdown\rNew\x0boffices"};
  // The lengths count the carriage returns: "Sales up" is 9 with its return, "Costs down" 11. The
  // first bullet (0x11) has its own colour, the second (0x45) its own font and size.
  points.paragraphs = {ParaRun{9, 0x11, 3, 0x95, 0, 0, 0, 0, 20, 10}, ParaRun{11, 0x45, 0, 0xB7, 2, 75, 1, 0, 20, 10},
                       ParaRun{0, 0, 0, 0, 0, 0, 0, 3}};
  // The first two runs cover 14 of the 31 characters; the last has length 0 and takes the other
  // 17.
  points.characters = {CharRun{5, 0, 28, 0x02, 0, 1}, CharRun{9, 1, 28, 0x04, 1, 3}, CharRun{0, 0, 24, 0, 0, 1}};
  one.textStore = TextStore({heading, points}, 0, 1);

  // Slide 2: one shape of each kind, turned, flipped and rotated.
  DrawingSpec& two = p.slides[1].drawing;
  two.scheme = 1;
  std::vector<ShapeSpec> shapes;
  for (uint16_t type = 0; type <= 14; ++type) {
    ShapeSpec s;
    s.w24 = type, s.w26 = 5400;
    // Five shapes to a row: type 7 is in column 2 of row 1, so its corner is at (2300, 1100).
    s.L = static_cast<int16_t>(100 + (type % 5) * 1100), s.T = static_cast<int16_t>(100 + (type / 5) * 1000);
    s.R = static_cast<int16_t>(s.L + 900), s.B = static_cast<int16_t>(s.T + 700);
    // Different divisors keep fill, style, width and colour from changing in step, which gives
    // many combinations in 15 shapes.
    s.fill = static_cast<uint16_t>(type % 7), s.style = static_cast<uint16_t>(type % 8), s.pattern = static_cast<uint8_t>(6 + type);
    s.lineWidth = static_cast<uint8_t>(type % 11), s.fillColour = static_cast<uint8_t>(type % 8), s.lineColour = 1;
    // Every third type is turned or flipped: 1, 4, 7, 10 and 13 get the codes 2, 5, 1, 4 and 7.
    if (type % 3 == 1) s.flags3 = 0x04, s.w24 = static_cast<uint16_t>(type | ((type % 7 + 1) << 12));
    shapes.push_back(s);
  }
  ShapeSpec rotated;
  rotated.w24 = 4094, rotated.w26 = 3000, rotated.flags2 = 0x04, rotated.L = 4500, rotated.T = 3200, rotated.R = 5500,
  rotated.B = 4000;
  ShapeSpec line;
  line.kind = kLine, line.L = 100, line.T = 3300, line.R = 2000, line.B = 4100, line.style = 4, line.lineWidth = 5;
  ShapeSpec arc;
  arc.kind = kArc, arc.L = 2200, arc.T = 3200, arc.R = 3200, arc.B = 4100, arc.w24 = 1440, arc.w26 = static_cast<uint16_t>(-720);
  AddShapes(two, shapes);
  AddShapes(two, {rotated, line, arc});
  // One record is enough, as the rounded rectangle alone has bit 0x04 in flags2; the turned shapes
  // use flags3. 480 sixteenths are 30 degrees.
  two.records = RotationRecord(480);

  // Slide 3: a freeform, a group and a rotated text box.
  DrawingSpec& three = p.slides[2].drawing;
  three.flags = 2;  // the master's colour scheme
  ShapeSpec free;
  free.kind = kFreeform, free.L = 500, free.T = 500, free.R = 2500, free.B = 2000;
  ShapeSpec member1, member2, group;
  member1.L = 3000, member1.T = 500, member1.R = 4000, member1.B = 1500, member1.fill = 1, member1.pattern = 9;
  member2 = member1;
  member2.L = 3500, member2.w24 = 4095;
  // The members are shapes 1 and 2 of the list below, the group is shape 3.
  group.kind = kGroup, group.w24 = 1, group.d28 = 2;
  ShapeSpec box;
  box.flags2 = 0x05, box.L = 1000, box.T = 2500, box.R = 5000, box.B = 3500;
  AddShapes(three, {free, member1, member2, group, box});
  std::vector<std::pair<int16_t, int16_t>> star;
  for (int i = 0; i < 10; ++i) {
    const int r = i % 2 == 0 ? 100 : 40;
    // Starts from the centre 100 and moves by at most 100, so all points stay within the bounds of
    // 0 to 200 given to Polygon. Point 0 is (200, 0), point 1 with the shorter radius (120, 80).
    const int16_t x = static_cast<int16_t>(100 + (i == 0 ? r : i == 5 ? -r : (i < 5 ? r / 2 : -r / 2)));
    const int16_t y = static_cast<int16_t>(100 + (i < 5 ? -r / (1 + i % 3) : r / (1 + i % 3)));
    star.push_back({x, y});
  }
  three.data = Polygon(star, true, 0, 0, 200, 200);
  three.records = RotationRecord(-240, true, 40, true);
  TextBlockSpec caption{4, "A rotated caption\rwith two lines"};
  // The first line with its return has 18 characters.
  caption.paragraphs = {ParaRun{18, 0, 0, 0, 0, 0, 0, 2}, ParaRun{}};
  caption.characters = {CharRun{18, 2, 20, 0x02, 0, 3}, CharRun{}};
  three.textStore = TextStore({caption});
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
  // The same bytes as slides.ppt, held as a stream in a compound file, so both fixtures carry one
  // slideshow.
  const Bytes compound = sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream("PP40", store)})).bytes;
  // Found by fuzzing: a slide list holder that names itself as its list.
  PresentationSpec self = Slideshow();
  self.listIsHolder = true;
  // The first write that fails skips the others, and the exit code is then 1; wrong arguments give
  // 2.
  const bool ok = Write(dir + "/slides.ppt", store) && Write(dir + "/compound.ppt", compound) &&
                  Write(dir + "/list-is-holder.ppt", Build(self));
  return ok ? 0 : 1;
}
