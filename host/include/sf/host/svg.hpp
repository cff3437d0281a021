// SvgSink: each vector section of a document as an SVG drawing.
//
// The frame of SODEFINEVECTOR becomes the viewBox, sized in inches and
// flipped when the y axis points up; pens become strokes, brushes fills,
// and each object its SVG element. What the sink cannot draw is kept as
// an XML comment, so the output is always well-formed. Sections are
// numbered like ImageSink's (from 1, counted at every section break), so
// a document's NNN.png and NNN.svg never share a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/sink.hpp"
#include "sf/hostif.h"

namespace sf::host {

struct SectionDrawing {
  size_t section = 0;  // from 1
  std::string svg;     // the whole document
  // "001": the file name without extension.
  std::string Name() const;
};

class SvgSink final : public OutputSink {
 public:
  using Ended = std::function<void(SectionDrawing&&)>;
  SvgSink() = default;  // drawings are kept (drawings())
  explicit SvgSink(Ended ended) : ended_(std::move(ended)) {}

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
  void Begin(const SoVectorHeader& header);
  void End();
  void Object(const Call& call);
  void Attr(const Call& call);
  std::string Colour(uint32_t color) const;
  std::string Stroke() const;
  std::string Fill() const;
  std::string PointList() const;
  void Comment(const std::string& text);

  Ended ended_;
  std::vector<SectionDrawing> drawings_;
  size_t section_ = 1;
  size_t written_ = 0;  // sections up to this one are done: output to them changes nothing
  bool drawing_ = false;
  bool inPalette_ = false;
  std::vector<Rgb> palette_;
  SoVectorHeader header_{};
  std::string body_;
  // drawing state
  SoPen pen_{SO_PEN_SOLID, 1, 1, 0};
  SoBrush brush_{SO_BRUSH_SOLID, 0xFFFFFF, 0};
  uint32_t textColor_ = 0;
  uint16_t polyKind_ = 0;
  std::vector<SoPoint> points_;
  SoPoint current_{0, 0};
};

}  // namespace sf::host
