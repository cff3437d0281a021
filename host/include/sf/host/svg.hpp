// SvgSink: each vector section of a document as an SVG drawing.
//
// The frame of SODEFINEVECTOR becomes the viewBox, sized in inches and
// flipped when the y axis points up; pens become strokes, brushes fills
// or hatch patterns, and every shape one path element in the drawing's own
// units, under the transform in force (an SVG matrix). Groups collect
// their objects into one compound path that the paint draws; text is
// drawn upright on the screen whichever way the y axis points. What the
// sink cannot draw (a flood fill) is kept as an XML comment, so the output
// is always well-formed. Sections are numbered like ImageSink's (from 1,
// counted at every section break), so a document's NNN.png and NNN.svg
// never share a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sf/host/sink.hpp"
#include "sf/hostif.h"

namespace sf::host {

class CharsetConverter;

struct SectionDrawing {
  size_t section = 0;  // from 1
  std::string svg;     // the whole document
  // "001": the file name without extension.
  std::string Name() const;
};

// A plane affine map in SVG's order: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool Identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // this after inner: (this * inner)(p) = this(inner(p)).
  Affine operator*(const Affine& inner) const;
  void Apply(double x, double y, double& outX, double& outY) const;
};

// One transform entry: about its centre, scale and shear first, then the
// rotation (counter-clockwise on the page, so its sense in the drawing's
// units depends on which way y points), then the translation. A
// denominator of 0 drops that scale or shear.
Affine EntryTransform(const SoTransformEntry& entry, bool yUp);
// A list of entries: its last entry acts first; an entry with the reset
// bit drops the entries before it.
Affine ListTransform(std::span<const SoTransformEntry> entries, bool yUp);

class SvgSink final : public OutputSink {
 public:
  using Ended = std::function<void(SectionDrawing&&)>;
  SvgSink();  // drawings are kept (drawings())
  explicit SvgSink(Ended ended);
  ~SvgSink() override;

  void OnOpened(uint16_t fileId, const OpenInfo& info) override;
  void OnCall(const Call& call) override;
  bool TakesCharRuns() const override { return true; }
  void OnChars(std::span<const uint16_t> /*chars*/) override {}
  std::shared_ptr<const SinkPlace> NotePlace() const override;
  void ReturnedTo(const SinkPlaces& noted) override;
  // Ends the drawing in progress (a document that ended without its break).
  void Finish();

  const std::vector<SectionDrawing>& drawings() const { return drawings_; }

 private:
  struct Noted;
  struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
  };
  struct Run {  // a piece of a text frame's line
    std::string style;
    std::string text;
    double size = 0;
    std::string background;  // the filter of an opaque background, or empty
  };
  void Begin(const SoVectorHeader& header);
  void End();
  void ResetAttributes();
  void Object(const Call& call);
  void Attr(const Call& call);
  void Palette(const Call& call);

  // The drawing's sense of "up": +1 when y grows upwards.
  double Up() const { return s_.yUp_ ? 1.0 : -1.0; }
  Affine Current() const;
  Rgb Resolve(uint32_t color) const;
  std::string Colour(uint32_t color) const;
  std::string Stroke() const;
  std::string FillOf(bool filled);
  std::string Hatch();
  // Draws path data: filled shapes with the brush and the pen, open ones
  // with the pen. Inside a group the data joins the group's path.
  void Shape(const std::string& d, bool filled);
  void Paint(int mode);
  void Emit(const std::string& d, const std::string& paint, const Affine& m);
  void Clip(bool on);
  void Comment(const std::string& text);
  std::string Chars(std::span<const uint8_t> bytes);
  std::string FontStyle() const;
  std::string Background();
  double FontSize() const;
  // Text at (x, y) of the drawing, turned by angle (tenths of a degree,
  // counter-clockwise) and aligned by the Windows alignment bits.
  void Text(double x, double y, int angle, unsigned align, const std::string& content);
  void FrameLine();
  void FrameDone();
  void Arc(double cx, double cy, double ux, double uy, double vx, double vy, double t0, double sweep,
           std::string& d, bool move) const;
  void EllipseArc(const SoRect& r, double t0, double sweep, int close);
  void PointsDone();
  SoPoint Relative(SoPoint p) const;

  Ended ended_;
  std::vector<SectionDrawing> drawings_;
  std::unique_ptr<CharsetConverter> converter_;
  uint16_t charSet_ = 0;
  size_t section_ = 1;
  size_t written_ = 0;  // sections up to this one are done: output to them changes nothing
  uint64_t serials_ = 0;  // drawings begun
  uint64_t serial_ = 0;   // the drawing in progress, 0 for none
  std::string body_;
  std::string defs_;
  // The sizes of body_ and defs_ each return into the drawing cut them to.
  std::vector<std::pair<size_t, size_t>> cuts_;
  // What else a place noted inside a drawing gives back at a return: the
  // drawing's header, palette and attributes, and its open brackets.
  struct State {
    bool drawing_ = false;
    bool inPalette_ = false;
    bool yUp_ = false;
    double perInch_ = 1440;
    std::vector<Rgb> palette_;
    SoVectorHeader header_{};
    std::map<std::string, std::string> patterns_;  // key -> id
    size_t clips_ = 0;
    bool clipOpen_ = false;
    // attributes
    SoPen pen_{};
    SoBrush brush_{};
    SoLogFont font_{};
    uint32_t textColor_ = 0;
    uint32_t bkColor_ = 0xFFFFFF;
    uint16_t bkMode_ = 1;
    uint16_t fillMode_ = 1;
    int16_t charExtra_ = 0;
    uint16_t coordMode_ = 0;
    uint16_t frameAlign_ = 1;
    Affine attrTransform_;
    std::vector<Affine> groupTransforms_;  // of the open 782 brackets, outermost first
    // the current point, the open polygon
    SoPoint current_{0, 0};
    uint16_t polyKind_ = 0;
    std::vector<SoPoint> points_;
    // the open path group, and the path last drawn (for a repaint and a clip)
    bool inGroup_ = false;
    bool subpathOpen_ = false;
    std::string groupPath_;
    Affine groupTransform_;
    std::string lastPath_;
    Affine lastTransform_;
    size_t lastUses_ = 0;  // paints and clips of it so far
    // the open text frame
    bool inFrame_ = false;
    SoRect frame_{};
    std::vector<std::vector<Run>> lines_;
    std::vector<Run> line_;
  };
  State s_;
};

}  // namespace sf::host
