// The input is a run of output calls for the SVG sink, as a drawing plug-in
// and the host's returns to places might send them: vector headers,
// palettes, drawing attributes and objects of every code with data of any
// length (short ones included), breaks, and places noted and returned to.
// Every drawing that ends must be a whole document: its groups closed, no
// control characters, its size in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sf/host/svg.hpp"

namespace {

using namespace sf::host;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n, 0);
    for (size_t i = 0; i < n && at_ < size_; ++i) out[i] = data_[at_++];
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

size_t Count(const std::string& text, const char* what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

size_t inputSize = 0;

void Ended(SectionDrawing&& d) {
  const std::string& svg = d.svg;
  Check(svg.rfind("<?xml", 0) == 0);
  Check(svg.size() >= 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
  Check(Count(svg, "<g ") == Count(svg, "</g>"));
  Check(Count(svg, "<text ") == Count(svg, "</text>"));
  for (char c : svg) Check(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
  Check(svg.size() <= 4096 + 4096 * inputSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inputSize = size;
  Input in(data, size);
  SvgSink sink(Ended);
  if (size > 0) {
    OpenInfo info{};
    info.charSet = static_cast<uint16_t>(1 + data[0] % 6);
    sink.OnOpened(1, info);
  }
  SinkPlaces noted;
  while (in.more()) {
    Call call;
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
      case 0: {
        const std::vector<uint8_t> header = in.Bytes(sizeof(SoVectorHeader));
        call.id = SO_DEFINEVECTOR;
        call.record = header;
        sink.OnCall(call);
        break;
      }
      case 1: call.id = SO_BEGINPALETTE; sink.OnCall(call); break;
      case 2: {
        call.id = SO_DEFINEPALETTEENTRY;
        for (int i = 0; i < 3; ++i) call.Push(in.Byte());
        sink.OnCall(call);
        break;
      }
      case 3: call.id = SO_ENDPALETTE; sink.OnCall(call); break;
      case 4: {
        call.id = SO_SETDRAWATTR;
        call.Push(256 + in.Byte() % 16);
        const std::vector<uint8_t> bytes = in.Bytes(in.Byte() % 64);
        call.Push(static_cast<int64_t>(bytes.size()));
        call.data = bytes;
        sink.OnCall(call);
        break;
      }
      case 5:
      case 6: {
        call.id = SO_DRAWOBJECT;
        const int64_t code = 768 + in.Byte() % 48;
        call.Push(code);
        const size_t length = code == SO_OBJ_POINTS ? size_t{in.Byte()} * 4 : in.Byte() % 72;
        const std::vector<uint8_t> bytes = in.Bytes(length);
        call.Push(static_cast<int64_t>(bytes.size()));
        call.data = bytes;
        sink.OnCall(call);
        break;
      }
      case 7: {
        const uint8_t b = in.Byte();
        if (b < 128) {
          static constexpr int64_t kCodes[] = {SO_BREAK_VECTORRECORD, SO_BREAK_SECTION, SO_BREAK_EOF};
          call.id = SO_BREAK;
          call.Push(kCodes[b % 3]);
          call.Push(0);
          sink.OnCall(call);
        } else if ((b & 1) != 0 || noted.empty()) {
          if (noted.size() < 16) noted.push_back(sink.NotePlace());
        } else {
          sink.ReturnedTo({noted[(b >> 1) % noted.size()]});
        }
        break;
      }
    }
  }
  sink.Finish();
  return 0;
}
