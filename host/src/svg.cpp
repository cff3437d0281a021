/*
 * Turns a stream of vector drawing calls into one SVG text per section. OnCall sorts the calls:
 * attributes change the state in s_, objects add elements to body_, and hatches, clips and text
 * backgrounds also add definitions to defs_. Begin opens a drawing and clears the last one's
 * paths; End wraps both strings in the SVG frame and passes the result to the callback, or stores
 * it when there is none. Attributes may arrive before the drawing they serve, so Begin leaves them
 * alone. NotePlace and ReturnedTo let the host go back to an earlier point of the stream without a
 * section being written twice.
 */
#include "sf/host/svg.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "sf/host/render.hpp"

namespace sf::host {

namespace {

constexpr size_t kMaxPaletteColours = 256;
constexpr size_t kMaxPathPoints = size_t{1} << 20;  // points kept for one polygon
constexpr size_t kMaxGroupNesting = 64;              // open 782 brackets that still transform
// Paints and clips of one path: enough for any repaint, while a run of
// them cannot copy a long path without end.
constexpr size_t kMaxPathUses = 8;
constexpr double kPi = std::numbers::pi;

// Copies a record out of the call's bytes. Data shorter than the record fills its front and the
// rest stays zero, and an offset past the end gives a zero record. Copying also means the bytes
// need no alignment.
template <typename T>
T Load(std::span<const uint8_t> data, size_t at = 0) {
  T value{};
  if (at < data.size()) std::memcpy(&value, data.data() + at, std::min(sizeof value, data.size() - at));
  return value;
}

// A coordinate: whole numbers as such, others to three decimals.
void AppendNum(std::string& out, double v) {
  // SVG has no spelling for infinity or not-a-number, so both become 0.
  if (!std::isfinite(v)) v = 0;
  char buf[40];
  const double r = std::round(v);
  // 2.9998 lies within 0.0005 of 3 and is written as 3. The 1e15 bound keeps the cast to a 64-bit
  // integer in range.
  if (std::fabs(v - r) < 0.0005 && std::fabs(r) < 1e15) {
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(r));
    out.append(buf, res.ptr);
    return;
  }
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  // Three decimals with the trailing zeros cut, then the point if nothing follows it: 12.500
  // becomes 12.5.
  char* end = res.ptr;
  while (end > buf && end[-1] == '0') --end;
  if (end > buf && end[-1] == '.') --end;
  if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
    out += '0';
    return;
  }
  out.append(buf, end);
}

std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

std::string Whole(int64_t v) { return std::to_string(v); }

// A matrix coefficient, to six decimals.
std::string Coefficient(double v) {
  if (!std::isfinite(v)) v = 0;
  // Rounding noise vanishes here: the cosine of a quarter turn comes out near 6e-17 and is written
  // as 0. Since whole values leave by this line, the trimming below never has to remove a bare
  // decimal point.
  if (std::fabs(v - std::round(v)) < 5e-7) return Num(std::round(v));
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  char* end = res.ptr;
  while (end > buf && end[-1] == '0') --end;
  return std::string(buf, end);
}

std::string Matrix(const Affine& m) {
  // The order is SVG's own: the images of the x and y axes, then the offset. The first four
  // numbers get multiplied by coordinates, so an error in them grows with distance; the offset
  // needs no more than a coordinate's three decimals.
  return "matrix(" + Coefficient(m.a) + " " + Coefficient(m.b) + " " + Coefficient(m.c) + " " + Coefficient(m.d) +
         " " + Num(m.e) + " " + Num(m.f) + ")";
}

// The string before the point carries the command letter and any space, so one helper writes
// moves, lines and the three points of a curve.
void AppendPoint(std::string& d, const char* before, double x, double y) {
  d += before;
  AppendNum(d, x);
  d += ',';
  AppendNum(d, y);
}

// UTF-8 text for character data and attribute values: the XML specials
// escaped, control characters (which XML does not allow) left out.
std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char ch : utf8) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters, 0x80 and up, pass the test
    // below. Tabs and line ends are under 0x20 and are dropped too.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c >= 0x20 && c != 0x7F) out += ch;
        break;
    }
  }
  return out;
}

// "--" may not stand inside an XML comment.
std::string CommentSafe(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Looks at what was written, not at what was read, so longer runs are split throughout: "---"
    // becomes "- - -".
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

// An angle folded into (0, 2 pi]: the counter-clockwise way from one
// angle to another, a full turn when they meet.
double Forward(double delta) {
  // fmod keeps the sign, so the remainder lies between minus and plus one turn, and one added turn
  // is enough: -90 degrees becomes 270. The small tolerance makes angles that differ by a hair of
  // rounding count as meeting.
  double t = std::fmod(delta, 2 * kPi);
  if (t <= 1e-12) t += 2 * kPi;
  return t;
}

// By value: fields of the packed records may not be bound to references.
constexpr int Lo(int a, int b) { return a < b ? a : b; }
constexpr int Hi(int a, int b) { return a < b ? b : a; }

// Tenths of a degree to radians: 900 gives pi / 2.
double Tenths(int v) { return v * kPi / 1800.0; }

Affine Translate(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }

}  // namespace

// The product applies the right-hand matrix first and this one after it. Translate(5, 0) times a
// scale by 2 takes x to 2x + 5, not 2(x + 5); the order of factors below depends on this.
Affine Affine::operator*(const Affine& i) const {
  return Affine{a * i.a + c * i.b, b * i.a + d * i.b, a * i.c + c * i.d,
                b * i.c + d * i.d, a * i.e + c * i.f + e, b * i.e + d * i.f + f};
}

void Affine::Apply(double x, double y, double& outX, double& outY) const {
  outX = a * x + c * y + e;
  outY = b * x + d * y + f;
}

// Builds one matrix from an entry's parts; a part whose flag is not set takes its neutral value.
Affine EntryTransform(const SoTransformEntry& t, bool yUp) {
  const auto ratio = [](bool on, int16_t num, int16_t den, double none) {
    // A zero denominator counts as an absent part: 1 for a scale, 0 for a shear. The numerator is
    // widened before the division, so 1 over 2 gives 0.5 and not 0.
    return on && den != 0 ? static_cast<double>(num) / den : none;
  };
  const Affine scale{ratio(t.kind & SO_XFORM_SCALEX, t.scaleXNum, t.scaleXDenom, 1), 0, 0,
                     ratio(t.kind & SO_XFORM_SCALEY, t.scaleYNum, t.scaleYDenom, 1), 0, 0};
  const Affine shear{1, ratio(t.kind & SO_XFORM_SHEARY, t.shearY, t.shearYDenom, 0),
                     ratio(t.kind & SO_XFORM_SHEARX, t.shearX, t.shearXDenom, 0), 1, 0, 0};
  Affine rotate;
  if (t.kind & SO_XFORM_ROTATE) {
    // Counter-clockwise on the page: with y pointing down that is the
    // other way round in the drawing's units.
    const double up = yUp ? 1 : -1, th = Tenths(t.angle);
    // With y down and an angle of 900, up is -1 and the point (1, 0) goes to (0, -1), which is up
    // on the page.
    rotate = Affine{std::cos(th), up * std::sin(th), -up * std::sin(th), std::cos(th), 0, 0};
  }
  const Affine move = Translate((t.kind & SO_XFORM_OFFSETX) ? t.offsetX : 0, (t.kind & SO_XFORM_OFFSETY) ? t.offsetY : 0);
  // Read from the right: the centre goes to the origin, then scale, shear and rotation act, the
  // centre goes back, and the offset comes last. Scaling by 2 about x = 10 takes 12 to 2, then 4,
  // then 14.
  return move * Translate(t.centerX, t.centerY) * rotate * shear * scale * Translate(-t.centerX, -t.centerY);
}

// Each entry is multiplied on the right, so a later entry acts on the points before the earlier
// ones do. An empty list gives the identity.
Affine ListTransform(std::span<const SoTransformEntry> entries, bool yUp) {
  Affine m;
  for (const SoTransformEntry& e : entries) {
    // A reset discards the entries before it; the other parts of the same entry still count, as
    // they are multiplied in on the next line.
    if (e.kind & SO_XFORM_RESET) m = Affine{};
    m = m * EntryTransform(e, yUp);
  }
  return m;
}

std::string SectionDrawing::Name() const {
  char name[32];
  // Padded to three digits so that names sort in section order: 7 gives 007. Numbers from 1000 on
  // simply grow longer.
  std::snprintf(name, sizeof name, "%03zu", section);
  return name;
}

// A point in the stream to which the sink can go back. The two texts are noted by length alone,
// because a drawing in progress only appends to them and can be cut back to that length; the rest
// of its state is copied whole.
struct SvgSink::Noted final : SinkPlace {
  size_t section = 1;
  uint64_t serial = 0;  // the drawing in progress, 0 for none
  size_t body = 0, defs = 0;
  size_t generation = 0;  // the returns into the drawing before it was noted
  std::shared_ptr<const State> state;  // with a drawing in progress
};

SvgSink::SvgSink() { ResetAttributes(); }
SvgSink::SvgSink(Ended ended) : ended_(std::move(ended)) { ResetAttributes(); }
SvgSink::~SvgSink() = default;

void SvgSink::OnOpened(uint16_t /*fileId*/, const OpenInfo& info) {
  charSet_ = info.charSet;
  // Dropped so that Chars makes a new converter for the character set just given.
  converter_.reset();
}

std::shared_ptr<const SinkPlace> SvgSink::NotePlace() const {
  auto noted = std::make_shared<Noted>();
  noted->section = section_;
  // Outside a drawing there is nothing to cut back to, so the place holds just the section and its
  // state pointer stays null.
  if (s_.drawing_) {
    noted->serial = serial_;
    noted->body = body_.size();
    noted->defs = defs_.size();
    noted->generation = cuts_.size();
    noted->state = std::make_shared<State>(s_);
  }
  return noted;
}

// The host sends nothing of a section announced again at a return, then
// gives the place. Back inside the drawing in progress, the drawing is as
// it was at the place (what follows is sent again); any other drawing in
// progress is dropped: it is drawn again from its start, or its section is
// written already.
void SvgSink::ReturnedTo(const SinkPlaces& noted) {
  const Noted* mine = nullptr;
  for (const auto& place : noted) {
    // The list may hold places of other sinks; the first one of this sink's own type is taken, and
    // without one nothing changes.
    if ((mine = dynamic_cast<const Noted*>(place.get())) != nullptr) break;
  }
  if (mine == nullptr) return;
  section_ = mine->section;
  if (s_.drawing_ && mine->state && serial_ == mine->serial) {
    // Each return cuts the drawing back; what was written after a cut was
    // written again, so a place past a later cut is no longer in the
    // drawing, which then stays as it is.
    bool kept = true;
    // Say a place was noted at length 100 and a later return cut the text to 40. Even if it has
    // since grown to 120, its first 100 bytes are no longer the ones noted, and 100 <= 40 fails.
    // Cuts made before the place was noted do not touch it, hence the start at its generation.
    for (size_t j = mine->generation; j < cuts_.size(); ++j) {
      kept = kept && mine->body <= cuts_[j].first && mine->defs <= cuts_[j].second;
    }
    if (kept && mine->body <= body_.size() && mine->defs <= defs_.size()) {
      // The cut is recorded before the texts shrink, so that places noted beyond it are recognised
      // at the next return.
      cuts_.emplace_back(mine->body, mine->defs);
      body_.resize(mine->body);
      defs_.resize(mine->defs);
      // The pattern table and the clip counter are part of this state, so they go back together
      // with defs_: an identifier whose definition was just cut off is forgotten too, and is
      // defined anew when needed.
      s_ = *mine->state;
    }
  } else if (section_ <= written_ || mine->state) {
    s_.drawing_ = false;
    serial_ = 0;
    body_.clear();
    defs_.clear();
  }
}

// The attributes a section starts with: a solid pen, a solid white brush, and black text on a
// white background that is not painted, as only background mode 2 paints it. Fill mode 1 means
// even-odd, and frame alignment 1 sets lines at the left.
void SvgSink::ResetAttributes() {
  s_.pen_ = SoPen{SO_PEN_SOLID, 1, 1, 0};
  s_.brush_ = SoBrush{SO_BRUSH_SOLID, 0xFFFFFF, 0};
  s_.font_ = SoLogFont{};
  s_.textColor_ = 0;
  s_.bkColor_ = 0xFFFFFF;
  s_.bkMode_ = 1;
  s_.fillMode_ = 1;
  s_.charExtra_ = 0;
  s_.coordMode_ = 0;
  s_.frameAlign_ = 1;
  s_.attrTransform_ = Affine{};
}

// Routes each call to its handler. Objects count only inside a drawing, while palette entries and
// attributes are taken before one as well.
void SvgSink::OnCall(const Call& call) {
  // A section already written, reached again by a return, changes nothing.
  const bool done = section_ <= written_;
  switch (call.id) {
    case SO_DEFINEVECTOR:
      if (!done) Begin(call.As<SoVectorHeader>());
      break;
    case SO_BEGINPALETTE:
      if (!done) s_.palette_.clear();
      // For a section already written this stays false, which makes Palette ignore the entries
      // that follow.
      s_.inPalette_ = !done;
      break;
    case SO_ENDPALETTE: s_.inPalette_ = false; break;
    case SO_DEFINEPALETTEENTRY: Palette(call); break;
    case SO_SETDRAWATTR:
      if (!done) Attr(call);
      break;
    case SO_DRAWOBJECT:
      if (s_.drawing_ && !done) Object(call);
      break;
    case SO_BREAK:
      if (call.arg(0) == SO_BREAK_EOF || call.arg(0) == SO_BREAK_SECTION) {
        // End stamps the drawing with section_, so it has to run before the number moves on.
        if (!done) End();
        // After a return section_ may be lower than what is written already, so the mark must
        // never go down.
        written_ = std::max(written_, section_);
        if (call.arg(0) == SO_BREAK_SECTION) {
          ++section_;
          // Palette and attributes belong to their section.
          s_.palette_.clear();
          ResetAttributes();
        }
      }
      break;
    default: break;
  }
}

void SvgSink::Palette(const Call& call) {
  // Entries past the limit are dropped, and a colour that refers to one of them resolves to black.
  if (s_.inPalette_ && s_.palette_.size() < kMaxPaletteColours) {
    s_.palette_.push_back({static_cast<uint8_t>(call.arg(0)), static_cast<uint8_t>(call.arg(1)),
                        static_cast<uint8_t>(call.arg(2))});
  }
}

// Writes a drawing left open when the stream stops without a closing break. After a break there is
// none in progress and End does nothing.
void SvgSink::Finish() { End(); }

void SvgSink::Begin(const SoVectorHeader& h) {
  // A drawing still open is written out before its state is cleared for the new one.
  End();
  // Every drawing has its own serial, so a place noted in an earlier one cannot match it, and its
  // list of cuts starts empty.
  serial_ = ++serials_;
  cuts_.clear();
  s_.header_ = h;
  s_.drawing_ = true;
  s_.yUp_ = (h.flags & SO_VECFLAG_YUP) != 0;
  s_.perInch_ = h.xUnitsPerInch ? h.xUnitsPerInch : 1440.0;
  body_.clear();
  defs_.clear();
  s_.patterns_.clear();
  s_.clips_ = 0;
  s_.clipOpen_ = false;
  s_.points_.clear();
  s_.current_ = {0, 0};
  s_.groupTransforms_.clear();
  s_.inGroup_ = false;
  s_.groupPath_.clear();
  s_.lastPath_.clear();
  s_.inFrame_ = false;
  s_.lines_.clear();
  s_.line_.clear();
}

void SvgSink::End() {
  if (!s_.drawing_) return;
  // Order matters: a text frame still open puts its lines into body_, and they belong inside the
  // clip group, which is closed next.
  if (s_.inFrame_) FrameDone();
  if (s_.clipOpen_) body_ += "</g>\n";
  s_.drawing_ = false;
  serial_ = 0;
  const SoVectorHeader& h = s_.header_;
  // The header may give its corners in either order; the view box needs the smaller one and a
  // positive size.
  const int64_t left = Lo(h.left, h.right), right = Hi(h.left, h.right);
  const int64_t top = Lo(h.top, h.bottom), bottom = Hi(h.top, h.bottom);
  // A frame of no width or height is drawn as one unit; 0 units per inch as 1440.
  const int64_t width = std::max<int64_t>(right - left, 1), height = std::max<int64_t>(bottom - top, 1);
  const double xPerInch = h.xUnitsPerInch ? h.xUnitsPerInch : 1440.0;
  const double yPerInch = h.yUnitsPerInch ? h.yUnitsPerInch : 1440.0;
  char size[128];
  // 2880 units at 1440 per inch give 2.0000in. The two axes may have different units per inch, so
  // the picture is told below not to keep the view box's proportions.
  std::snprintf(size, sizeof size, "width=\"%.4fin\" height=\"%.4fin\"", static_cast<double>(width) / xPerInch,
                static_cast<double>(height) / yPerInch);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " +
                    std::string(size) + " viewBox=\"" + Whole(left) + " " + Whole(top) + " " + Whole(width) + " " +
                    Whole(height) + "\" preserveAspectRatio=\"none\">\n";
  if (!defs_.empty()) svg += "<defs>\n" + defs_ + "</defs>\n";
  // Comes before the body so that everything else is painted over it. It covers the whole view box
  // and so needs no flip.
  svg += "<rect x=\"" + Whole(left) + "\" y=\"" + Whole(top) + "\" width=\"" + Whole(width) + "\" height=\"" +
         Whole(height) + "\" fill=\"" + Colour(h.background) + "\"/>\n";
  if (s_.yUp_) {
    // Mirrors y within the view box: y becomes 2 * top + height - y. With top 100 and height 50,
    // 100 goes to 150 and 150 to 100.
    svg += "<g transform=\"matrix(1 0 0 -1 0 " + Whole(2 * top + height) + ")\">\n" + body_ + "</g>\n";
  } else {
    svg += body_;
  }
  svg += "</svg>\n";
  body_.clear();
  defs_.clear();
  SectionDrawing d;
  d.section = section_;
  d.svg = std::move(svg);
  if (ended_) ended_(std::move(d));
  else drawings_.push_back(std::move(d));
}

// The top byte tells how the rest is read. A direct colour holds red in its lowest byte, then
// green, then blue, so 0x0000FF is red.
SvgSink::Rgb SvgSink::Resolve(uint32_t color) const {
  const uint32_t kind = color >> 24;
  const Rgb direct{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16)};
  if (kind == SO_COLOR_INDEX) {
    const size_t index = color & 0xFFFF;
    return index < s_.palette_.size() ? s_.palette_[index] : Rgb{};  // black past the end
  }
  // The palette entry with the smallest squared distance wins, the earlier one on a tie. With an
  // empty palette the colour is used as it stands, as it is for kinds not named here.
  if (kind == SO_COLOR_NEAREST && !s_.palette_.empty()) {
    const auto distance = [&direct](const Rgb& c) {
      const int dr = c.r - direct.r, dg = c.g - direct.g, db = c.b - direct.b;
      return dr * dr + dg * dg + db * db;
    };
    return *std::min_element(s_.palette_.begin(), s_.palette_.end(),
                             [&](const Rgb& x, const Rgb& y) { return distance(x) < distance(y); });
  }
  return direct;
}

std::string SvgSink::Colour(uint32_t color) const {
  const Rgb c = Resolve(color);
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", c.r, c.g, c.b);
  return out;
}

// The attribute transform is the outermost, then the open group brackets from the outside in, so
// the innermost bracket acts on the points first.
Affine SvgSink::Current() const {
  Affine m = s_.attrTransform_;
  for (const Affine& g : s_.groupTransforms_) m = m * g;
  return m;
}

std::string SvgSink::Stroke() const {
  if (s_.pen_.style == SO_PEN_NONE) return " stroke=\"none\"";
  // A pen is at least as wide as a fine line on paper (1/144 inch), as a
  // device's one-pixel pen is.
  const double width = std::max({std::fabs(static_cast<double>(s_.pen_.widthX)), 1.0, s_.perInch_ / 144});
  std::string s = " stroke=\"" + Colour(s_.pen_.color) + "\" stroke-width=\"" + Num(width) + "\"";
  // Dashes grow with the pen but have a least length of 1/48 inch. With a thin pen at 1440 units
  // per inch the unit is 30, and a dashed line becomes "90 30".
  const double u = std::max(width, s_.perInch_ / 48);
  const auto dashes = [&s, u](std::initializer_list<int> parts) {
    s += " stroke-dasharray=\"";
    bool first = true;
    for (int p : parts) {
      if (!first) s += ' ';
      first = false;
      AppendNum(s, p * u);
    }
    s += '"';
  };
  switch (s_.pen_.style) {
    case SO_PEN_DASH: dashes({3, 1}); break;
    case SO_PEN_DOT: dashes({1, 1}); break;
    case SO_PEN_DASHDOT: dashes({3, 1, 1, 1}); break;
    case SO_PEN_DASHDOTDOT: dashes({3, 1, 1, 1, 1, 1}); break;
    default: break;  // solid, and solid inside the frame
  }
  return s;
}

// Returns the identifier of a pattern for the current hatched brush and adds its definition at
// first use. The brush, its colours and the background mode all take part in the key, so equal
// brushes share one definition.
std::string SvgSink::Hatch() {
  const bool opaque = s_.bkMode_ == 2;
  // A hatch number out of range is drawn as a cross.
  uint16_t hatch = s_.brush_.hatch <= SO_HATCH_DIAGCROSS ? s_.brush_.hatch : uint16_t{SO_HATCH_CROSS};
  // With y pointing up the pattern is flipped with the drawing: the
  // diagonals swap so that they lean as on the page.
  if (s_.yUp_ && hatch == SO_HATCH_FDIAGONAL) hatch = SO_HATCH_BDIAGONAL;
  else if (s_.yUp_ && hatch == SO_HATCH_BDIAGONAL) hatch = SO_HATCH_FDIAGONAL;
  const std::string colour = Colour(s_.brush_.color);
  const std::string back = opaque ? Colour(s_.bkColor_) : std::string("none");
  const std::string key = std::to_string(hatch) + colour + back;
  auto found = s_.patterns_.find(key);
  if (found != s_.patterns_.end()) return found->second;
  // Numbered before the entry goes in, so the first one gets 1. Text backgrounds share this table
  // and its count; their identifiers have a prefix of their own.
  const std::string id = "hatch" + std::to_string(s_.patterns_.size() + 1);
  s_.patterns_.emplace(key, id);
  // A tile is 1/16 inch wide, 90 units at 1440 per inch, and never under 4. The straight lines run
  // through its middle, where the tile's edge does not cut their width.
  const double s = std::max(s_.perInch_ / 16, 4.0), h = s / 2;
  std::string d;
  const auto line = [&d](double x0, double y0, double x1, double y1) {
    AppendPoint(d, d.empty() ? "M" : " M", x0, y0);
    AppendPoint(d, " L", x1, y1);
  };
  if (hatch == SO_HATCH_HORIZONTAL || hatch == SO_HATCH_CROSS) line(0, h, s, h);
  if (hatch == SO_HATCH_VERTICAL || hatch == SO_HATCH_CROSS) line(h, 0, h, s);
  if (hatch == SO_HATCH_FDIAGONAL || hatch == SO_HATCH_DIAGCROSS) line(0, 0, s, s);
  if (hatch == SO_HATCH_BDIAGONAL || hatch == SO_HATCH_DIAGCROSS) line(0, s, s, 0);
  defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + Num(s) + "\" height=\"" + Num(s) +
           "\">";
  if (opaque) defs_ += "<rect width=\"" + Num(s) + "\" height=\"" + Num(s) + "\" fill=\"" + back + "\"/>";
  defs_ += "<path d=\"" + d + "\" stroke=\"" + colour + "\" stroke-width=\"" + Num(s / 8) + "\"/></pattern>\n";
  return id;
}

// Not const, since a hatched brush may have to add its pattern to defs_.
std::string SvgSink::FillOf(bool filled) {
  if (!filled || s_.brush_.style == SO_BRUSH_HOLLOW) return " fill=\"none\"";
  std::string s = s_.brush_.style == SO_BRUSH_HATCHED ? " fill=\"url(#" + Hatch() + ")\"" : " fill=\"" + Colour(s_.brush_.color) + "\"";
  // Without the attribute SVG fills by the nonzero rule, which is what mode 2 stands for here.
  if (s_.fillMode_ != 2) s += " fill-rule=\"evenodd\"";
  return s;
}

void SvgSink::Emit(const std::string& d, const std::string& paint, const Affine& m) {
  body_ += "<path d=\"";
  body_ += d;
  body_ += '"';
  body_ += paint;
  if (!m.Identity()) body_ += " transform=\"" + Matrix(m) + "\"";
  body_ += "/>\n";
}

// Outside a group a path is drawn at once and kept, with its transform, for a later Paint or Clip.
// Inside a group the data is just collected: pen, brush and the filled flag play no part until the
// group is painted.
void SvgSink::Shape(const std::string& d, bool filled) {
  if (d.empty()) return;
  if (s_.inGroup_) {
    if (!s_.groupPath_.empty()) s_.groupPath_ += ' ';
    s_.groupPath_ += d;
    return;
  }
  const Affine m = Current();
  Emit(d, FillOf(filled) + Stroke(), m);
  s_.lastPath_ = d;
  s_.lastTransform_ = m;
  s_.lastUses_ = 0;
}

// Draws the kept path again with the pen and brush of now but the transform of then. Modes other
// than outline and fill do both.
void SvgSink::Paint(int mode) {
  if (s_.lastPath_.empty() || s_.lastUses_ >= kMaxPathUses) return;
  ++s_.lastUses_;
  std::string paint;
  if (mode == SO_PAINT_OUTLINE) paint = " fill=\"none\"" + Stroke();
  else if (mode == SO_PAINT_FILL) paint = FillOf(true) + " stroke=\"none\"";
  else paint = FillOf(true) + Stroke();
  Emit(s_.lastPath_, paint, s_.lastTransform_);
}

void SvgSink::Clip(bool on) {
  // A new clip replaces the old one instead of narrowing it, so the open group is closed first,
  // also when clipping is being turned off.
  if (s_.clipOpen_) body_ += "</g>\n";
  s_.clipOpen_ = false;
  if (!on || s_.lastPath_.empty() || s_.lastUses_ >= kMaxPathUses) return;
  ++s_.lastUses_;
  const std::string id = "clip" + std::to_string(++s_.clips_);
  defs_ += "<clipPath id=\"" + id + "\" clipPathUnits=\"userSpaceOnUse\"><path d=\"" + s_.lastPath_ + "\"";
  // The clipping path is read in the coordinates of the group that refers to it, and that group
  // has no transform, so the path must bring its own.
  if (!s_.lastTransform_.Identity()) defs_ += " transform=\"" + Matrix(s_.lastTransform_) + "\"";
  defs_ += "/></clipPath>\n";
  body_ += "<g clip-path=\"url(#" + id + ")\">\n";
  s_.clipOpen_ = true;
}

void SvgSink::Comment(const std::string& text) { body_ += "<!-- " + CommentSafe(text) + " -->\n"; }

std::string SvgSink::Chars(std::span<const uint8_t> bytes) {
  // Made when the first text needs it and kept for the texts that follow.
  if (!converter_) converter_ = std::make_unique<CharsetConverter>(charSet_);
  std::string utf8;
  converter_->Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), utf8);
  // Escaping comes after conversion, because until then a byte need not be a character of its own.
  return Escaped(utf8);
}

double SvgSink::FontSize() const {
  // The sign of the height is ignored. A height of 0 falls back to a sixth of an inch, 240 units
  // at 1440 per inch.
  const double h = std::fabs(static_cast<double>(s_.font_.height));
  return h > 0 ? h : s_.perInch_ / 6;  // twelve points
}

std::string SvgSink::FontStyle() const {
  std::string face;
  for (char c : s_.font_.faceName) {
    if (c == 0) break;
    // A comma would split the name into two families. Quotes and other XML specials may stay, as
    // Escaped deals with them below.
    if (c >= 0x20 && c < 0x7F && c != ',') face += c;
  }
  const char* generic = "sans-serif";
  // The high bits name the family, from which the generic fallback is chosen. Where they name none
  // of these, a fixed pitch in the low two bits still gives monospace.
  switch (s_.font_.pitchAndFamily & 0xF0) {
    case 0x10: generic = "serif"; break;
    case 0x30: generic = "monospace"; break;
    case 0x40: generic = "cursive"; break;
    case 0x50: generic = "fantasy"; break;
    default:
      if ((s_.font_.pitchAndFamily & 3) == 1) generic = "monospace";
      break;
  }
  std::string s = " font-family=\"" + (face.empty() ? std::string() : Escaped(face) + ", ") + generic +
                  "\" font-size=\"" + Num(FontSize()) + "\"";
  // 400 is SVG's normal weight and can be left out, as can 0, which stands for no choice.
  if (s_.font_.weight > 0 && s_.font_.weight != 400) s += " font-weight=\"" + std::to_string(std::min<int>(s_.font_.weight, 900)) + "\"";
  if (s_.font_.italic) s += " font-style=\"italic\"";
  if (s_.font_.underline || s_.font_.strikeOut) {
    s += " text-decoration=\"";
    s += s_.font_.underline ? (s_.font_.strikeOut ? "underline line-through" : "underline") : "line-through";
    s += '"';
  }
  if (s_.charExtra_ != 0) s += " letter-spacing=\"" + Num(s_.charExtra_) + "\"";
  s += " fill=\"" + Colour(s_.textColor_) + "\"";
  return s;
}

// An opaque background mode fills the box of the text with the background
// colour: a filter over the text's own box, the flood under the glyphs.
// Turned or slanted text goes without (renderers fill the filter's box
// upright, which would cover what lies around it): see Upright.
namespace {
std::string Upright(const Affine& m, std::string background) {
  // Tests the two off-diagonal terms alone, so text that is scaled or mirrored still keeps its
  // background.
  return m.b == 0 && m.c == 0 ? background : std::string();
}
}  // namespace

std::string SvgSink::Background() {
  if (s_.bkMode_ != 2) return {};
  const std::string colour = Colour(s_.bkColor_);
  // The prefix keeps these keys apart from those of the hatches, which begin with a number, in the
  // table both share.
  const std::string key = "text" + colour;
  auto found = s_.patterns_.find(key);
  if (found == s_.patterns_.end()) {
    const std::string id = "back" + std::to_string(s_.patterns_.size() + 1);
    found = s_.patterns_.emplace(key, id).first;
    // The filter region is exactly the text's bounding box. The first merge node names no input
    // and so takes the result just before it, the flood; the glyphs are merged second and lie on
    // top.
    defs_ += "<filter id=\"" + id + "\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"><feFlood flood-color=\"" + colour +
             "\"/><feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>\n";
  }
  return " filter=\"url(#" + found->second + ")\"";
}

// Writes one piece of text at a point. The element itself stays at the origin, and the matrix
// carries place, angle and flip, so the alignment offset turns along with the text.
void SvgSink::Text(double x, double y, int angle, unsigned align, const std::string& content) {
  if (content.empty()) return;
  const double size = FontSize();
  const char* anchor = (align & 6) == SO_TA_CENTER ? "middle" : (align & 6) == SO_TA_RIGHT ? "end" : "start";
  // The text's own frame points down; its y is the baseline's offset.
  double dy = 0.8 * size;  // top
  // Compared with all its bits and ahead of the bottom test, so that a bit shared by the two is
  // not taken for bottom. For size 100 the offsets are 80 for top, 0 for baseline and -20 for
  // bottom.
  if ((align & SO_TA_BASELINE) == SO_TA_BASELINE) dy = 0;
  else if (align & SO_TA_BOTTOM) dy = -0.2 * size;
  const double th = Tenths(angle);
  // Counter-clockwise on the page; with y up, the text is flipped back upright.
  Affine m = Current() * Translate(x, y);
  // The second column points against the drawing's y axis, which undoes the flip End puts around
  // the body; without it the glyphs would stand on their heads.
  if (s_.yUp_) m = m * Affine{std::cos(th), std::sin(th), std::sin(th), -std::cos(th), 0, 0};
  else m = m * Affine{std::cos(th), -std::sin(th), std::sin(th), std::cos(th), 0, 0};
  body_ += "<text x=\"0\" y=\"" + Num(dy) + "\" transform=\"" + Matrix(m) + "\" text-anchor=\"" + anchor + "\"" +
           FontStyle() + Upright(m, Background()) + ">" + content + "</text>\n";
}

void SvgSink::FrameLine() {
  // Empty lines are stored too, since they still take up height in FrameDone. The clear afterwards
  // puts the moved-from line into a known state.
  s_.lines_.push_back(std::move(s_.line_));
  s_.line_.clear();
}

void SvgSink::FrameDone() {
  // Runs that no line end followed still make a last line.
  if (!s_.line_.empty()) FrameLine();
  s_.inFrame_ = false;
  const double left = Lo(s_.frame_.left, s_.frame_.right), right = Hi(s_.frame_.left, s_.frame_.right);
  const double top = s_.yUp_ ? Hi(s_.frame_.top, s_.frame_.bottom) : Lo(s_.frame_.top, s_.frame_.bottom);
  double x = left;
  const char* anchor = "start";
  if (s_.frameAlign_ == 2) {
    x = right;
    anchor = "end";
  } else if (s_.frameAlign_ == 3) {
    x = (left + right) / 2;
    anchor = "middle";
  }
  double down = 0;  // from the frame's top to the line's top
  for (const auto& line : s_.lines_) {
    double h = 0;
    for (const Run& r : line) h = std::max(h, r.size);
    // A line without runs is as high as the current font.
    if (h == 0) h = FontSize();
    // With y down, a frame top of 0 and lines of size 100 and 200, the baselines lie at 80 and at
    // 100 + 160 = 260.
    const double baseline = top - Up() * (down + 0.8 * h);
    down += h;
    if (line.empty()) continue;
    Affine m = Current() * Translate(x, baseline);
    if (s_.yUp_) m = m * Affine{1, 0, 0, -1, 0, 0};
    // The filter belongs to the whole element, so the background of the first run serves for the
    // line. The runs are spans of one element, which lets the anchor align the line as a whole.
    body_ += "<text x=\"0\" y=\"0\" transform=\"" + Matrix(m) + "\" text-anchor=\"" + anchor + "\"" +
             Upright(m, line.front().background) + ">";
    for (const Run& r : line) body_ += "<tspan" + r.style + ">" + r.text + "</tspan>";
    body_ += "</text>\n";
  }
  s_.lines_.clear();
}

// Cubic pieces of the arc of c + u cos t + v sin t from t0 over the sweep
// (radians, positive from u towards v), at most a quarter turn each.
void SvgSink::Arc(double cx, double cy, double ux, double uy, double vx, double vy, double t0, double sweep,
                  std::string& d, bool move) const {
  const auto at = [&](double t, double& x, double& y) {
    x = cx + ux * std::cos(t) + vx * std::sin(t);
    y = cy + uy * std::cos(t) + vy * std::sin(t);
  };
  const auto slope = [&](double t, double& x, double& y) {
    x = -ux * std::sin(t) + vx * std::cos(t);
    y = -uy * std::sin(t) + vy * std::cos(t);
  };
  double x, y;
  at(t0, x, y);
  // With move the arc starts a subpath of its own; otherwise a straight line leads from the end of
  // the path to its start.
  AppendPoint(d, move ? (d.empty() ? "M" : " M") : " L", x, y);
  // The small subtraction keeps a quarter turn that rounding has made a hair too long from being
  // split in two. A sweep of 100 degrees gives two pieces of 50, and a full turn gives four.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  // The handle length that makes a cubic follow an arc of angle h, about 0.5523 of the radius for
  // a quarter turn. A negative sweep makes h and k negative, so the same formulas run the other
  // way round.
  const double h = sweep / pieces, k = 4.0 / 3.0 * std::tan(h / 4);
  for (int i = 0; i < pieces; ++i) {
    const double a = t0 + h * i, b = a + h;
    double ax, ay, bx, by, sax, say, sbx, sby;
    at(a, ax, ay);
    at(b, bx, by);
    slope(a, sax, say);
    slope(b, sbx, sby);
    AppendPoint(d, " C", ax + k * sax, ay + k * say);
    AppendPoint(d, " ", bx - k * sbx, by - k * sby);
    AppendPoint(d, " ", bx, by);
  }
}

// An arc of the ellipse in the rectangle: t0 and the sweep are angles on
// the page. close: 0 open, 1 by its chord, 2 by the two radii.
void SvgSink::EllipseArc(const SoRect& r, double t0, double sweep, int close) {
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double rx = std::abs(r.right - r.left) / 2.0, ry = std::abs(r.bottom - r.top) / 2.0;
  std::string d;
  // A pie starts at the centre; Arc then draws the first radius as its leading line, and the
  // closing Z draws the second.
  if (close == 2) AppendPoint(d, "M", cx, cy);
  // The second axis points up the page whichever way y runs, so positive sweeps go
  // counter-clockwise.
  Arc(cx, cy, rx, 0, 0, Up() * ry, t0, sweep, d, close != 2);
  if (close) d += " Z";
  Shape(d, close != 0);
}

// Applied to the points of moves, lines and rectangles drawn from the current point. The other
// objects take their points as given in either mode.
SoPoint SvgSink::Relative(SoPoint p) const {
  if (s_.coordMode_ != 1) return p;
  return SoPoint{static_cast<int16_t>(s_.current_.x + p.x), static_cast<int16_t>(s_.current_.y + p.y)};
}

void SvgSink::Attr(const Call& call) {
  const auto d = call.data;
  switch (call.arg(0)) {
    case SO_DRAWATTR_FONT: s_.font_ = Load<SoLogFont>(d); break;
    case SO_DRAWATTR_PEN: s_.pen_ = Load<SoPen>(d); break;
    case SO_DRAWATTR_BRUSH: s_.brush_ = Load<SoBrush>(d); break;
    case SO_DRAWATTR_FILLMODE: s_.fillMode_ = Load<uint16_t>(d); break;
    case SO_DRAWATTR_CHAREXTRA: s_.charExtra_ = Load<int16_t>(d); break;
    case SO_DRAWATTR_TEXTCOLOR: s_.textColor_ = Load<uint32_t>(d); break;
    case SO_DRAWATTR_BKMODE: s_.bkMode_ = Load<uint16_t>(d); break;
    case SO_DRAWATTR_BKCOLOR: s_.bkColor_ = Load<uint32_t>(d); break;
    case SO_DRAWATTR_TRANSFORM: {
      // A list of no entries changes nothing.
      const size_t n = std::min<size_t>(Load<uint16_t>(d), d.size() >= 2 ? (d.size() - 2) / 28 : 0);
      if (n == 0) break;
      std::vector<SoTransformEntry> entries(n);
      // The entries start two bytes into the data, so they are copied out to stand as proper
      // records for the span ListTransform takes.
      for (size_t i = 0; i < n; ++i) entries[i] = Load<SoTransformEntry>(d, 2 + 28 * i);
      // Replaces the earlier attribute transform; lists sent one after another do not add up.
      s_.attrTransform_ = ListTransform(entries, s_.yUp_);
      break;
    }
    case SO_DRAWATTR_CLIP:
      // Clipping cuts by the last path drawn and writes into the drawing, so outside one it is
      // passed over.
      if (s_.drawing_) Clip(Load<uint16_t>(d) == 1);
      break;
    case SO_DRAWATTR_COORDMODE: s_.coordMode_ = Load<uint16_t>(d); break;
    case SO_DRAWATTR_TEXTALIGN: s_.frameAlign_ = Load<uint16_t>(d); break;
    default: break;  // paragraph indents and spacing of text frames
  }
}

// Turns the collected points into path data of the kind given at the start, then empties the list,
// so a second end without new points draws nothing.
void SvgSink::PointsDone() {
  if (s_.points_.empty()) return;
  const uint16_t kind = s_.polyKind_;
  const bool closed = kind == SO_POLY_GON || kind == SO_POLY_CLOSEDBEZIER || kind == SO_POLY_CLOSEDSPLINE;
  const size_t n = s_.points_.size();
  const auto& p = s_.points_;
  std::string d;
  // The first point is the current one, put there when the polygon started. The open subpath
  // stands there already, so the lines go on from the second point without a new move.
  if (kind == SO_POLY_FROMCURRENT && s_.inGroup_ && s_.subpathOpen_) {
    for (size_t i = 1; i < n; ++i) AppendPoint(d, d.empty() ? "L" : " L", p[i].x, p[i].y);
  } else {
    AppendPoint(d, "M", p[0].x, p[0].y);
    if (kind == SO_POLY_BEZIER || kind == SO_POLY_CLOSEDBEZIER) {
      size_t i = 1;
      // After the first point each piece takes three. With 8 points, pieces start at 1 and 4, and
      // point 7 is left over and joined by a line.
      for (; i + 3 <= n; i += 3) {
        AppendPoint(d, " C", p[i].x, p[i].y);
        AppendPoint(d, " ", p[i + 1].x, p[i + 1].y);
        AppendPoint(d, " ", p[i + 2].x, p[i + 2].y);
      }
      for (; i < n; ++i) AppendPoint(d, " L", p[i].x, p[i].y);
    } else if ((kind == SO_POLY_SPLINE || kind == SO_POLY_CLOSEDSPLINE) && n > 2) {
      // Through every point: each piece leaves a point along the line
      // between its neighbours (a Catmull-Rom spline).
      const size_t segments = closed ? n : n - 1;
      const auto pt = [&](long i) -> const SoPoint& {
        const long m = static_cast<long>(n);
        // In a closed curve the neighbours wrap round, so index -1 is the last point. In an open
        // one they stop at the ends, where the end point serves as its own neighbour.
        if (closed) return p[static_cast<size_t>(((i % m) + m) % m)];
        return p[static_cast<size_t>(std::clamp(i, 0L, m - 1))];
      };
      for (size_t s = 0; s < segments; ++s) {
        const long i = static_cast<long>(s);
        const SoPoint &a = pt(i - 1), &b = pt(i), &c = pt(i + 1), &e = pt(i + 2);
        // The handles are a sixth of the way between the neighbours. For a piece from (60, 0) to
        // (120, 60) with (0, 0) before it, the first handle is (60 + 120 / 6, 0 + 60 / 6) = (80,
        // 10).
        AppendPoint(d, " C", b.x + (c.x - a.x) / 6.0, b.y + (c.y - a.y) / 6.0);
        AppendPoint(d, " ", c.x - (e.x - b.x) / 6.0, c.y - (e.y - b.y) / 6.0);
        AppendPoint(d, " ", c.x, c.y);
      }
    } else {
      for (size_t i = 1; i < n; ++i) AppendPoint(d, " L", p[i].x, p[i].y);
      // A lone point gets a line to itself, so the path has a segment and is not a bare move.
      if (n == 1) AppendPoint(d, " L", p[0].x, p[0].y);
    }
  }
  if (closed) d += " Z";
  // Of the polygon kinds, just this one moves the current point.
  if (kind == SO_POLY_FROMCURRENT) s_.current_ = p.back();
  s_.subpathOpen_ = !closed;
  Shape(d, closed);
  s_.points_.clear();
}

// Draws one object. Records are loaded with missing bytes as zero, most outlines go through Shape
// so that groups can collect them, and the current point moves only where a case sets it.
void SvgSink::Object(const Call& call) {
  const int64_t code = call.arg(0);
  const auto d = call.data;
  const auto rectPath = [](double x0, double y0, double x1, double y1) {
    std::string p;
    AppendPoint(p, "M", x0, y0);
    AppendPoint(p, " L", x1, y0);
    AppendPoint(p, " L", x1, y1);
    AppendPoint(p, " L", x0, y1);
    return p + " Z";
  };
  // Angles on the page of points about a centre, for circles and the
  // ellipse of a rectangle (rx, ry its radii).
  const auto angleOf = [this](double cx, double cy, double rx, double ry, double x, double y) {
    // The ellipse's own parameter, not the plain angle: both sides are scaled so that the ellipse
    // becomes a circle. With radii 200 and 100, an offset of 200 across and 100 up gives 45
    // degrees. Multiplying instead of dividing copes with a radius of 0.
    return std::atan2((y - cy) * Up() * rx, (x - cx) * ry);
  };
  // A circular arc through three points; close as EllipseArc. Points in a
  // line make a line.
  const auto threePoint = [&](SoPoint a, SoPoint b, SoPoint c, int close, bool move) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    // Zero when the three points lie on one line or two of them coincide; no circle can be found
    // then, and the division below would fail.
    const double den = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    std::string p;
    if (std::fabs(den) < 1e-9) {
      AppendPoint(p, move ? "M" : "L", ax, ay);
      AppendPoint(p, " L", cx, cy);
    } else {
      const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
      // The centre is equally far from all three points. For (0, 0), (10, 0) and (0, 10) the
      // divisor is 200 and the centre (5, 5).
      const double ox = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / den;
      const double oy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / den;
      const double r = std::hypot(ax - ox, ay - oy);
      const double t0 = angleOf(ox, oy, 1, 1, ax, ay), t1 = angleOf(ox, oy, 1, 1, bx, by);
      const double t2 = angleOf(ox, oy, 1, 1, cx, cy);
      const double toEnd = Forward(t2 - t0), toMiddle = Forward(t1 - t0);
      // The arc must pass the middle point. If that comes before the end counter-clockwise, this
      // way is right; if not, the arc goes clockwise. With the start at 0, the end at 90 and the
      // middle at 180 degrees, the sweep is 90 - 360 = -270.
      const double sweep = toMiddle <= toEnd ? toEnd : toEnd - 2 * kPi;
      if (close == 2) AppendPoint(p, "M", ox, oy);
      Arc(ox, oy, r, 0, 0, Up() * r, t0, sweep, p, move && close != 2);
      if (!move && close != 2) p.erase(0, 1);  // goes on from the current point: " L" to "L"
    }
    if (close) p += " Z";
    return p;
  };
  switch (code) {
    case SO_OBJ_ARC:
    case SO_OBJ_CHORD:
    case SO_OBJ_PIE:
    case SO_OBJ_ARC2: {  // 799 is drawn as an arc
      const auto a = Load<SoArcObject>(d);
      const double cx = (a.rect.left + a.rect.right) / 2.0, cy = (a.rect.top + a.rect.bottom) / 2.0;
      const double rx = std::abs(a.rect.right - a.rect.left) / 2.0, ry = std::abs(a.rect.bottom - a.rect.top) / 2.0;
      const double t0 = angleOf(cx, cy, rx, ry, a.start.x, a.start.y);
      const double t1 = angleOf(cx, cy, rx, ry, a.end.x, a.end.y);
      // The two points need not lie on the ellipse, as only their directions count. Equal
      // directions give the whole ellipse.
      EllipseArc(a.rect, t0, Forward(t1 - t0), code == SO_OBJ_CHORD ? 1 : code == SO_OBJ_PIE ? 2 : 0);
      break;
    }
    case SO_OBJ_ANGLEARC:
    case SO_OBJ_CHORDANGLES:
    case SO_OBJ_PIEANGLES: {
      const auto a = Load<SoAngleArcObject>(d);
      // A start of 3150 and an end of 450 differ by -2700, which Forward turns into a sweep of 90
      // degrees through zero.
      EllipseArc(a.rect, Tenths(a.startAngle), Forward(Tenths(a.endAngle - a.startAngle)),
                 code == SO_OBJ_CHORDANGLES ? 1 : code == SO_OBJ_PIEANGLES ? 2 : 0);
      break;
    }
    case SO_OBJ_ANGLEARC2: {  // the other way round
      const auto a = Load<SoAngleArcObject>(d);
      // The difference is taken the other way and negated: from 900 to 0 gives a sweep of -90
      // degrees.
      EllipseArc(a.rect, Tenths(a.startAngle), -Forward(Tenths(a.startAngle - a.endAngle)), 0);
      break;
    }
    case SO_OBJ_ELLIPSE: {
      const auto r = Load<SoRect>(d);
      EllipseArc(r, 0, 2 * kPi, 1);
      break;
    }
    case SO_OBJ_LINE: {
      const auto l = Load<SoLineObject>(d);
      std::string p;
      AppendPoint(p, "M", l.from.x, l.from.y);
      AppendPoint(p, " L", l.to.x, l.to.y);
      Shape(p, false);
      break;
    }
    case SO_OBJ_RECTANGLE: {
      const auto r = Load<SoRect>(d);
      Shape(rectPath(r.left, r.top, r.right, r.bottom), true);
      break;
    }
    case SO_OBJ_ROUNDRECT: {
      const auto r = Load<SoRoundRectObject>(d);
      const double x0 = Lo(r.rect.left, r.rect.right), x1 = Hi(r.rect.left, r.rect.right);
      const double y0 = Lo(r.rect.top, r.rect.bottom), y1 = Hi(r.rect.top, r.rect.bottom);
      // The corner sizes are full widths and heights of an ellipse, so they are halved, and held
      // to half a side so that opposite corners cannot overlap.
      const double rx = std::min(std::abs(r.cornerWidth) / 2.0, (x1 - x0) / 2);
      const double ry = std::min(std::abs(r.cornerHeight) / 2.0, (y1 - y0) / 2);
      std::string p;
      AppendPoint(p, "M", x0 + rx, y0);
      // Four quarter arcs, each joined to the one before by the line Arc draws first. The figure
      // is symmetric, so the direction of y makes no difference.
      Arc(x1 - rx, y0 + ry, rx, 0, 0, ry, -kPi / 2, kPi / 2, p, false);
      Arc(x1 - rx, y1 - ry, rx, 0, 0, ry, 0, kPi / 2, p, false);
      Arc(x0 + rx, y1 - ry, rx, 0, 0, ry, kPi / 2, kPi / 2, p, false);
      Arc(x0 + rx, y0 + ry, rx, 0, 0, ry, kPi, kPi / 2, p, false);
      Shape(p + " Z", true);
      break;
    }
    case SO_OBJ_PIXEL: {
      const auto px = Load<SoPixelObject>(d);
      const Affine m = Current();
      // Goes past Shape on purpose of effect: a pixel is painted at once even inside a group, and
      // does not replace the path kept for Paint and Clip.
      Emit(rectPath(px.x, px.y, px.x + 1, px.y + 1), " fill=\"" + Colour(px.color) + "\" stroke=\"none\"", m);
      break;
    }
    case SO_OBJ_MOVETO:
      s_.current_ = Relative(Load<SoPoint>(d));
      if (s_.inGroup_) {
        AppendPoint(s_.groupPath_, s_.groupPath_.empty() ? "M" : " M", s_.current_.x, s_.current_.y);
        s_.subpathOpen_ = true;
      }
      break;
    case SO_OBJ_LINETO: {
      const SoPoint to = Relative(Load<SoPoint>(d));
      if (s_.inGroup_) {
        // After a closed subpath, or at the start of a group, the line needs a move to the current
        // point first.
        if (!s_.subpathOpen_) AppendPoint(s_.groupPath_, s_.groupPath_.empty() ? "M" : " M", s_.current_.x, s_.current_.y);
        AppendPoint(s_.groupPath_, " L", to.x, to.y);
        s_.subpathOpen_ = true;
      } else {
        std::string p;
        AppendPoint(p, "M", s_.current_.x, s_.current_.y);
        AppendPoint(p, " L", to.x, to.y);
        Shape(p, false);
      }
      s_.current_ = to;
      break;
    }
    case SO_OBJ_RECTTO: {
      const SoPoint to = Relative(Load<SoPoint>(d));
      // The current point stays where it is; the rectangle does not move it to the far corner.
      Shape(rectPath(s_.current_.x, s_.current_.y, to.x, to.y), true);
      break;
    }
    case SO_OBJ_ELLIPSEHERE: {
      const auto r = Load<SoRadii>(d);
      const SoRect box{static_cast<int16_t>(s_.current_.x - r.rx), static_cast<int16_t>(s_.current_.y - r.ry),
                       static_cast<int16_t>(s_.current_.x + r.rx), static_cast<int16_t>(s_.current_.y + r.ry)};
      EllipseArc(box, 0, 2 * kPi, 1);
      break;
    }
    case SO_OBJ_ARC3TO: {
      const auto a = Load<SoArc3ToObject>(d);
      const bool goesOn = s_.inGroup_ && s_.subpathOpen_;
      // With an open subpath in a group the arc joins on to it, and its data starts with a line
      // instead of a move.
      std::string p = threePoint(s_.current_, a.through, a.end, 0, !goesOn);
      if (s_.inGroup_) {
        if (!s_.groupPath_.empty()) s_.groupPath_ += ' ';
        s_.groupPath_ += p;
        s_.subpathOpen_ = true;
      } else {
        Shape(p, false);
      }
      s_.current_ = a.end;
      break;
    }
    case SO_OBJ_CENTERARC: {
      const auto a = Load<SoCenterArcObject>(d);
      const double r = std::hypot(s_.current_.x - a.center.x, s_.current_.y - a.center.y);
      const double t0 = angleOf(a.center.x, a.center.y, 1, 1, s_.current_.x, s_.current_.y);
      // The sign of the sweep is kept, positive being counter-clockwise, so Forward is not applied
      // here.
      const double sweep = Tenths(a.sweep);
      std::string p;
      Arc(a.center.x, a.center.y, r, 0, 0, Up() * r, t0, sweep, p, true);
      Shape(p, false);
      // The arc's end becomes the current point, rounded to whole units as the record type
      // requires.
      s_.current_ = {static_cast<int16_t>(std::lround(a.center.x + r * std::cos(t0 + sweep))),
                  static_cast<int16_t>(std::lround(a.center.y + Up() * r * std::sin(t0 + sweep)))};
      break;
    }
    case SO_OBJ_WEDGEHERE: {
      const auto w = Load<SoWedgeHereObject>(d);
      std::string p;
      AppendPoint(p, "M", s_.current_.x, s_.current_.y);
      // The path starts at the current point as the centre, so the line before the arc and the
      // closing Z form the two radii.
      Arc(s_.current_.x, s_.current_.y, std::abs(w.rx), 0, 0, Up() * std::abs(w.ry), Tenths(w.startAngle), Tenths(w.sweep), p,
          false);
      Shape(p + " Z", true);
      break;
    }
    case SO_OBJ_ARC3POINT:
    case SO_OBJ_PIE3POINT:
    case SO_OBJ_CHORD3POINT: {
      const auto t = Load<SoThreePoints>(d);
      const int close = code == SO_OBJ_PIE3POINT ? 2 : code == SO_OBJ_CHORD3POINT ? 1 : 0;
      Shape(threePoint(t.p[0], t.p[1], t.p[2], close, true), close != 0);
      break;
    }
    case SO_OBJ_ELLIPSECDP:
    case SO_OBJ_ELLIPARC:
    case SO_OBJ_ELLIPPIE:
    case SO_OBJ_ELLIPCHORD: {
      // The centre and the ends of two conjugate diameters: the ellipse
      // c + u cos t + v sin t; the arcs run from the start vector's
      // direction to the end vector's, from u towards v.
      const auto f = Load<SoFivePoints>(d);
      const double cx = f.p[0].x, cy = f.p[0].y;
      const double ux = f.p[1].x - cx, uy = f.p[1].y - cy, vx = f.p[2].x - cx, vy = f.p[2].y - cy;
      std::string p;
      if (code == SO_OBJ_ELLIPSECDP) {
        Arc(cx, cy, ux, uy, vx, vy, 0, 2 * kPi, p, true);
        Shape(p + " Z", true);
        break;
      }
      const double det = ux * vy - vx * uy, sign = det < 0 ? -1 : 1;
      const auto param = [&](double dx, double dy) {
        // Solves u cos t + v sin t for the given direction. The determinant would divide both
        // terms, but atan2 needs only its sign. With u = (10, 0), v = (0, -5) and direction (0,
        // -1), the terms are 10 and 0, giving 90 degrees, which is v itself.
        return std::atan2(sign * (ux * dy - uy * dx), sign * (vy * dx - vx * dy));
      };
      const double t0 = param(f.p[3].x, f.p[3].y), t1 = param(f.p[4].x, f.p[4].y);
      const int close = code == SO_OBJ_ELLIPPIE ? 2 : code == SO_OBJ_ELLIPCHORD ? 1 : 0;
      if (close == 2) AppendPoint(p, "M", cx, cy);
      Arc(cx, cy, ux, uy, vx, vy, t0, Forward(t1 - t0), p, close != 2);
      if (close) p += " Z";
      Shape(p, close != 0);
      break;
    }
    case SO_OBJ_POLYSTART:
      s_.polyKind_ = Load<SoPolyStart>(d).kind;
      s_.points_.clear();
      // PointsDone relies on this seed: the first point of this kind is always the current one.
      if (s_.polyKind_ == SO_POLY_FROMCURRENT) s_.points_.push_back(s_.current_);
      break;
    case SO_OBJ_POINTS:
      // Several calls may add to one polygon. A tail shorter than a point is ignored, and points
      // past the limit are dropped.
      for (size_t at = 0; at + 4 <= d.size() && s_.points_.size() < kMaxPathPoints; at += 4) {
        s_.points_.push_back(Load<SoPoint>(d, at));
      }
      break;
    case SO_OBJ_POLYDONE: PointsDone(); break;
    case SO_OBJ_GROUPSTART: {
      const auto g = Load<SoGroupStart>(d);
      // At most two entries, and no more than fit behind the 12-byte head.
      const size_t n = std::min<size_t>({g.flags, 2, d.size() >= 12 ? (d.size() - 12) / 28 : 0});
      std::vector<SoTransformEntry> entries(n);
      for (size_t i = 0; i < n; ++i) entries[i] = Load<SoTransformEntry>(d, 12 + 28 * i);
      // Fixed at the start of the group: attribute changes and brackets inside it do not alter how
      // its path is placed.
      s_.groupTransform_ = Current() * ListTransform(entries, s_.yUp_);
      s_.inGroup_ = true;
      s_.subpathOpen_ = false;
      s_.groupPath_.clear();
      break;
    }
    case SO_OBJ_SUBPATHDONE:
      if (s_.inGroup_ && s_.subpathOpen_) s_.groupPath_ += " Z";
      s_.subpathOpen_ = false;
      break;
    case SO_OBJ_GROUPDONE:
      if (!s_.inGroup_) break;
      s_.inGroup_ = false;
      // Ending a group draws nothing. Its path becomes the kept one, which a following Paint or
      // Clip then uses.
      s_.lastPath_ = s_.groupPath_;
      s_.lastTransform_ = s_.groupTransform_;
      s_.lastUses_ = 0;
      s_.groupPath_.clear();
      break;
    case SO_OBJ_GROUPPAINT: Paint(Load<uint16_t>(d)); break;
    case SO_OBJ_XFORMGROUPSTART: {
      const auto g = Load<SoGroupStart>(d);
      // Unlike the path group above, a count of 0 is read as one entry here, provided its bytes
      // are there.
      const size_t n = std::min<size_t>({static_cast<size_t>(Hi(g.flags, 1)), 2, d.size() >= 12 ? (d.size() - 12) / 28 : 0});
      std::vector<SoTransformEntry> entries(n);
      for (size_t i = 0; i < n; ++i) entries[i] = Load<SoTransformEntry>(d, 12 + 28 * i);
      // Past a sane depth the brackets are counted but transform no more.
      s_.groupTransforms_.push_back(s_.groupTransforms_.size() < kMaxGroupNesting ? ListTransform(entries, s_.yUp_) : Affine{});
      break;
    }
    case SO_OBJ_XFORMGROUPDONE:
      // A closing bracket without an opening one is ignored.
      if (!s_.groupTransforms_.empty()) s_.groupTransforms_.pop_back();
      break;
    case SO_OBJ_TEXTAT: {
      const auto h = Load<SoTextAtHead>(d);
      const size_t have = d.size() > 8 ? std::min<size_t>(h.count, d.size() - 8) : 0;
      // The text follows an 8-byte head. Its length is the smaller of the count and the bytes
      // present, and the offset is held to the size of the data, since a span may not start past
      // its end.
      Text(h.x, h.y, s_.font_.escapement, h.align, Chars(d.subspan(std::min<size_t>(8, d.size()), have)));
      break;
    }
    case SO_OBJ_TEXTHERE: {
      const auto h = Load<SoTextHereHead>(d);
      const size_t have = d.size() > 4 ? std::min<size_t>(h.count, d.size() - 4) : 0;
      Text(s_.current_.x, s_.current_.y, s_.font_.escapement, h.align, Chars(d.subspan(std::min<size_t>(4, d.size()), have)));
      break;
    }
    case SO_OBJ_CHARTLABEL: {
      // Placed in its rectangle by the alignment bits, turned by its angle.
      const auto h = Load<SoChartLabelHead>(d);
      const size_t have = d.size() > 16 ? std::min<size_t>(h.count, d.size() - 16) : 0;
      const SoRect& r = h.rect;
      const double x0 = Lo(r.left, r.right), x1 = Hi(r.left, r.right);
      const double pageTop = s_.yUp_ ? Hi(r.top, r.bottom) : Lo(r.top, r.bottom);
      const double pageBottom = s_.yUp_ ? Lo(r.top, r.bottom) : Hi(r.top, r.bottom);
      const double x = (h.align & 6) == SO_TA_CENTER ? (x0 + x1) / 2 : (h.align & 6) == SO_TA_RIGHT ? x1 : x0;
      double y = pageTop;
      unsigned align = h.align;
      if ((h.align & SO_TA_BASELINE) == SO_TA_BASELINE) {  // in the middle
        // The baseline goes 0.3 of the font size below the middle. With y down, a rectangle from 0
        // to 100 and size 20 it lies at 56; Text gets the same bits and adds no offset of its own.
        y = (pageTop + pageBottom) / 2 - Up() * 0.3 * FontSize();
      } else if (h.align & SO_TA_BOTTOM) {
        y = pageBottom;
      }
      Text(x, y, h.angle, align, Chars(d.subspan(std::min<size_t>(16, d.size()), have)));
      break;
    }
    case SO_OBJ_TEXTFRAMESTART:
      // A frame still open is drawn before its lines are cleared for the new one.
      if (s_.inFrame_) FrameDone();
      s_.inFrame_ = true;
      s_.frame_ = Load<SoRect>(d);
      s_.lines_.clear();
      s_.line_.clear();
      break;
    case SO_OBJ_TEXTRUN: {
      if (!s_.inFrame_) break;
      const auto n = Load<uint16_t>(d);
      const size_t have = d.size() > 2 ? std::min<size_t>(n, d.size() - 2) : 0;
      // The style, size and background are taken now, because attributes may change before
      // FrameDone writes the line.
      s_.line_.push_back(Run{FontStyle(), Chars(d.subspan(std::min<size_t>(2, d.size()), have)), FontSize(), Background()});
      break;
    }
    case SO_OBJ_TEXTLINEDONE:
      if (s_.inFrame_) FrameLine();
      break;
    case SO_OBJ_TEXTFRAMEDONE:
      if (s_.inFrame_) FrameDone();
      break;
    case SO_OBJ_BLOCKSTART:
    case SO_OBJ_BLOCKDONE: break;  // brackets only: what they hold is drawn as it comes
    default:
      // Leaves a trace in the output with the object's code and size, so that a gap in a picture
      // can be explained.
      Comment("object " + std::to_string(code) + " of " + std::to_string(d.size()) + " bytes not drawn");
      break;
  }
}

}  // namespace sf::host
