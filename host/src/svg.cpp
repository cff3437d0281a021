#include "sf/host/svg.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sf::host {

namespace {

constexpr size_t kMaxPaletteColours = 256;
constexpr size_t kMaxPathPoints = size_t{1} << 20;  // points kept for one polygon

template <typename T>
T Load(std::span<const uint8_t> data, size_t at = 0) {
  T value{};
  if (at < data.size()) std::memcpy(&value, data.data() + at, std::min(sizeof value, data.size() - at));
  return value;
}

std::string Num(int64_t v) { return std::to_string(v); }

std::string Escaped(std::span<const uint8_t> chars) {
  std::string out;
  for (uint8_t c : chars) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else if (c >= 0xA0) {  // Latin-1 above the control range, as UTF-8
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
        break;
    }
  }
  return out;
}

// "--" may not stand inside an XML comment.
std::string CommentSafe(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

}  // namespace

std::string SectionDrawing::Name() const {
  char name[32];
  std::snprintf(name, sizeof name, "%03zu", section);
  return name;
}

struct SvgSink::Noted final : SinkPlace {
  size_t section = 1;
};

std::shared_ptr<const SinkPlace> SvgSink::NotePlace() const {
  auto noted = std::make_shared<Noted>();
  noted->section = section_;
  return noted;
}

void SvgSink::ReturnedTo(const SinkPlaces& noted) {
  for (const auto& place : noted) {
    if (const auto* mine = dynamic_cast<const Noted*>(place.get())) {
      section_ = mine->section;
      return;
    }
  }
}

void SvgSink::OnCall(const Call& call) {
  // A section already written, reached again by a return, changes nothing.
  const bool done = section_ <= written_;
  switch (call.id) {
    case SO_DEFINEVECTOR:
      if (!done) Begin(call.As<SoVectorHeader>());
      break;
    case SO_BEGINPALETTE:
      if (!done && !drawing_) palette_.clear();
      inPalette_ = !done;
      break;
    case SO_ENDPALETTE: inPalette_ = false; break;
    case SO_DEFINEPALETTEENTRY:
      if (inPalette_ && palette_.size() < kMaxPaletteColours) {
        palette_.push_back({static_cast<uint8_t>(call.arg(0)), static_cast<uint8_t>(call.arg(1)),
                            static_cast<uint8_t>(call.arg(2))});
      }
      break;
    case SO_SETDRAWATTR:
      if (!done) Attr(call);
      break;
    case SO_DRAWOBJECT:
      if (drawing_ && !done) Object(call);
      break;
    case SO_BREAK:
      if (call.arg(0) == SO_BREAK_EOF || call.arg(0) == SO_BREAK_SECTION) {
        if (!done) End();
        if (call.arg(0) == SO_BREAK_SECTION) {
          written_ = std::max(written_, section_);
          ++section_;
          // Palette and attributes belong to their section.
          palette_.clear();
          pen_ = SoPen{SO_PEN_SOLID, 1, 1, 0};
          brush_ = SoBrush{SO_BRUSH_SOLID, 0xFFFFFF, 0};
          textColor_ = 0;
        }
      }
      break;
    default: break;
  }
}

void SvgSink::Finish() { End(); }

void SvgSink::Begin(const SoVectorHeader& h) {
  End();
  header_ = h;
  drawing_ = true;
  body_.clear();
  points_.clear();
  current_ = {0, 0};
}

void SvgSink::End() {
  if (!drawing_) return;
  drawing_ = false;
  const SoVectorHeader& h = header_;
  const int64_t left = std::min(h.left, h.right), right = std::max(h.left, h.right);
  const int64_t top = std::min(h.top, h.bottom), bottom = std::max(h.top, h.bottom);
  // A frame of no width or height is drawn as one unit; 0 units per inch as 1440.
  const int64_t width = std::max<int64_t>(right - left, 1), height = std::max<int64_t>(bottom - top, 1);
  const double xPerInch = h.xUnitsPerInch ? h.xUnitsPerInch : 1440.0;
  const double yPerInch = h.yUnitsPerInch ? h.yUnitsPerInch : 1440.0;
  char size[128];
  std::snprintf(size, sizeof size, "width=\"%.4fin\" height=\"%.4fin\"", static_cast<double>(width) / xPerInch,
                static_cast<double>(height) / yPerInch);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " +
                    std::string(size) + " viewBox=\"" + Num(left) + " " + Num(top) + " " + Num(width) + " " +
                    Num(height) + "\" preserveAspectRatio=\"none\">\n";
  svg += "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) + "\" height=\"" +
         Num(height) + "\" fill=\"" + Colour(h.background) + "\"/>\n";
  if (h.flags & SO_VECFLAG_YUP) {
    svg += "<g transform=\"matrix(1 0 0 -1 0 " + Num(2 * top + height) + ")\">\n" + body_ + "</g>\n";
  } else {
    svg += body_;
  }
  svg += "</svg>\n";
  body_.clear();
  SectionDrawing d;
  d.section = section_;
  d.svg = std::move(svg);
  if (ended_) ended_(std::move(d));
  else drawings_.push_back(std::move(d));
}

std::string SvgSink::Colour(uint32_t color) const {
  Rgb c;
  const uint32_t kind = color >> 24;
  if (kind == SO_COLOR_INDEX) {
    const size_t index = color & 0xFFFF;
    if (index < palette_.size()) c = palette_[index];  // black past the end
  } else {
    // Direct and nearest-entry colours are 0x00BBGGRR.
    c = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16)};
  }
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", c.r, c.g, c.b);
  return out;
}

std::string SvgSink::Stroke() const {
  if (pen_.style == SO_PEN_NONE) return " stroke=\"none\"";
  std::string s = " stroke=\"" + Colour(pen_.color) + "\" stroke-width=\"" + Num(std::max<int16_t>(pen_.widthX, 1)) + "\"";
  switch (pen_.style) {
    case SO_PEN_DASH: s += " stroke-dasharray=\"18 6\""; break;
    case SO_PEN_DOT: s += " stroke-dasharray=\"3 3\""; break;
    case SO_PEN_DASHDOT: s += " stroke-dasharray=\"9 6 3 6\""; break;
    case SO_PEN_DASHDOTDOT: s += " stroke-dasharray=\"9 3 3 3 3 3\""; break;
    default: break;
  }
  return s;
}

std::string SvgSink::Fill() const {
  if (brush_.style == SO_BRUSH_HOLLOW) return " fill=\"none\"";
  return " fill=\"" + Colour(brush_.color) + "\"";
}

std::string SvgSink::PointList() const {
  std::string out;
  for (const SoPoint& p : points_) {
    if (!out.empty()) out += ' ';
    out += Num(p.x) + "," + Num(p.y);
  }
  return out;
}

void SvgSink::Comment(const std::string& text) { body_ += "<!-- " + CommentSafe(text) + " -->\n"; }

void SvgSink::Attr(const Call& call) {
  switch (call.arg(0)) {
    case SO_DRAWATTR_PEN:
      if (call.data.size() >= sizeof(SoPen)) pen_ = Load<SoPen>(call.data);
      break;
    case SO_DRAWATTR_BRUSH:
      if (call.data.size() >= sizeof(SoBrush)) brush_ = Load<SoBrush>(call.data);
      break;
    case SO_DRAWATTR_TEXTCOLOR: textColor_ = Load<uint32_t>(call.data); break;
    default: break;
  }
}

void SvgSink::Object(const Call& call) {
  const int64_t code = call.arg(0);
  const auto d = call.data;
  auto rect = [&](const SoRect& r) {
    const int64_t x = std::min(r.left, r.right), y = std::min(r.top, r.bottom);
    return "x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(std::abs(r.right - r.left)) +
           "\" height=\"" + Num(std::abs(r.bottom - r.top)) + "\"";
  };
  switch (code) {
    case SO_OBJ_LINE: {
      const auto l = Load<SoLineObject>(d);
      body_ += "<line x1=\"" + Num(l.from.x) + "\" y1=\"" + Num(l.from.y) + "\" x2=\"" + Num(l.to.x) + "\" y2=\"" +
               Num(l.to.y) + "\"" + Stroke() + "/>\n";
      current_ = l.to;
      break;
    }
    case SO_OBJ_RECTANGLE:
      body_ += "<rect " + rect(Load<SoRect>(d)) + Fill() + Stroke() + "/>\n";
      break;
    case SO_OBJ_ROUNDRECT: {
      const auto r = Load<SoRoundRectObject>(d);
      body_ += "<rect " + rect(r.rect) + " rx=\"" + Num(std::abs(r.cornerWidth) / 2) + "\" ry=\"" +
               Num(std::abs(r.cornerHeight) / 2) + "\"" + Fill() + Stroke() + "/>\n";
      break;
    }
    case SO_OBJ_ELLIPSE: {
      const auto r = Load<SoRect>(d);
      const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
      char e[160];
      std::snprintf(e, sizeof e, "<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\"", cx, cy,
                    std::abs(r.right - r.left) / 2.0, std::abs(r.bottom - r.top) / 2.0);
      body_ += e + Fill() + Stroke() + "/>\n";
      break;
    }
    case SO_OBJ_PIXEL: {
      const auto p = Load<SoPixelObject>(d);
      body_ += "<rect x=\"" + Num(p.x) + "\" y=\"" + Num(p.y) + "\" width=\"1\" height=\"1\" fill=\"" +
               Colour(p.color) + "\"/>\n";
      break;
    }
    case SO_OBJ_MOVETO: current_ = Load<SoPoint>(d); break;
    case SO_OBJ_LINETO: {
      const auto to = Load<SoPoint>(d);
      body_ += "<line x1=\"" + Num(current_.x) + "\" y1=\"" + Num(current_.y) + "\" x2=\"" + Num(to.x) +
               "\" y2=\"" + Num(to.y) + "\"" + Stroke() + "/>\n";
      current_ = to;
      break;
    }
    case SO_OBJ_POLYSTART:
      polyKind_ = Load<SoPolyStart>(d).kind;
      points_.clear();
      if (polyKind_ == SO_POLY_FROMCURRENT) points_.push_back(current_);
      break;
    case SO_OBJ_POINTS:
      for (size_t at = 0; at + 4 <= d.size() && points_.size() < kMaxPathPoints; at += 4) {
        points_.push_back(Load<SoPoint>(d, at));
      }
      break;
    case SO_OBJ_POLYDONE: {
      if (points_.empty()) break;
      const bool closed = polyKind_ == SO_POLY_GON || polyKind_ == SO_POLY_CLOSEDBEZIER ||
                          polyKind_ == SO_POLY_CLOSEDSPLINE;
      if (polyKind_ == SO_POLY_BEZIER || polyKind_ == SO_POLY_CLOSEDBEZIER) {
        std::string path;
        auto add = [&path](const char* before, const SoPoint& p) {
          path += before;
          path += Num(p.x);
          path += ',';
          path += Num(p.y);
        };
        add("M", points_[0]);
        size_t i = 1;
        for (; i + 3 <= points_.size(); i += 3) {
          add(" C ", points_[i]);
          add(" ", points_[i + 1]);
          add(" ", points_[i + 2]);
        }
        for (; i < points_.size(); ++i) add(" L", points_[i]);
        if (closed) path += " Z";
        body_ += "<path d=\"" + path + "\"" + (closed ? Fill() : std::string(" fill=\"none\"")) + Stroke() + "/>\n";
      } else {
        body_ += std::string(closed ? "<polygon" : "<polyline") + " points=\"" + PointList() + "\"" +
                 (closed ? Fill() : std::string(" fill=\"none\"")) + Stroke() + "/>\n";
      }
      current_ = points_.back();
      points_.clear();
      break;
    }
    case SO_OBJ_TEXTAT: {
      const auto x = Load<int16_t>(d, 0), y = Load<int16_t>(d, 2);
      const auto count = Load<uint16_t>(d, 6);
      const size_t have = d.size() > 8 ? std::min<size_t>(count, d.size() - 8) : 0;
      body_ += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" fill=\"" + Colour(textColor_) + "\">" +
               Escaped(d.subspan(std::min<size_t>(8, d.size()), have)) + "</text>\n";
      break;
    }
    default:
      Comment("object " + Num(code) + " of " + Num(static_cast<int64_t>(d.size())) + " bytes not drawn");
      break;
  }
}

}  // namespace sf::host
