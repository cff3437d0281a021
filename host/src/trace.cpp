/*
 * Turns each call that a plugin makes on its host into one line of readable text, and runs a
 * document through a plugin to collect those lines. A Document passes each Call to its sinks;
 * TraceSink hands it to FormatCall, which picks a layout by routine id and uses the small
 * formatters for records, payloads and strings. Payloads that are too short for their layout are
 * mostly dumped as raw bytes instead of being decoded. A sink without an output stream keeps its
 * lines in memory, while one with a stream buffers text that must be pushed out with Finish. The
 * TraceDocument overloads all end in Trace, which also runs a Validator over the same calls and
 * returns lines, faults and host notes together.
 */
#include "sf/host/trace.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sf/host/validator.hpp"
#include "sf/readers.hpp"

namespace sf::host {

namespace {

// The digit count is a minimum width: Hex(0x1F, 4) gives 0x001F, and a larger value simply prints
// longer. The longest 64-bit result is 2 + 16 characters plus the terminator, which fits the
// 24-byte buffer as long as callers ask for no more than 21 digits.
std::string Hex(uint64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*" PRIX64, digits, value);
  return buffer;
}

// Gives two upper-case hex digits per byte with single spaces between them, so the bytes 0A FF
// become [0A FF]. An empty span gives [].
std::string Bytes(std::span<const uint8_t> bytes) {
  std::string out = "[";
  char buffer[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    if (i != 0) out += ' ';
    out += buffer;
  }
  return out + "]";
}

// 64-bit FNV-1a: the exclusive-or comes before the multiply, and the product wraps modulo 2^64.
// Empty input returns the starting constant. It is used as a compact fingerprint for pixel data,
// so changing either constant would change the traces of all large scan line blocks.
uint64_t Fnv1a(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so a small
// numeric difference still shows in the trace. The price is text such as 0.10000000000000001 for
// 0.1.
std::string Double(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

template <class T>
T Load(std::span<const uint8_t> bytes, size_t offset = 0) {
  // Value-initialised first, because the copy below may fill only part of it. With a 4-byte
  // integer and 2 bytes available, the last two bytes in memory stay zero; an offset at or past
  // the end gives a zero value. Callers that must tell missing data from real zeros have to check
  // the length themselves.
  T value{};
  if (offset < bytes.size()) {
    // Copying byte by byte lets the source sit at any alignment, which matters because records are
    // read from arbitrary offsets inside a payload.
    std::memcpy(&value, bytes.data() + offset, std::min(sizeof value, bytes.size() - offset));
  }
  return value;
}

// For character arrays inside records. The scan stops at the first NUL or at the array's end, so a
// name that fills the whole array needs no terminator.
std::string FixedString(const char* text, size_t size) {
  return Quote(std::string_view(text, strnlen(text, size)));
}

// Writes the full value in hex and then the names of the set bits that appear in the list, in list
// order. A bit without a name is visible only in the hex part, and if no listed bit is set the
// parentheses are left out.
std::string Flags(uint64_t value, int digits, std::initializer_list<std::pair<uint64_t, const char*>> names) {
  std::string out = Hex(value, digits);
  std::string parts;
  for (const auto& [bit, name] : names) {
    if ((value & bit) != 0) {
      if (!parts.empty()) parts += '|';
      parts += name;
    }
  }
  if (!parts.empty()) out += "(" + parts + ")";
  return out;
}

// Shows the code in hex and adds the glyph only for printable ASCII, so 0x41 gives 0x0041 'A' and
// 0x09 gives just 0x0009. Quote and backslash are escaped inside the single quotes. A negative
// value is converted to unsigned 64-bit first and so prints sixteen digits.
std::string Character(int64_t c) {
  std::string out = Hex(static_cast<uint64_t>(c), 4);
  if (c >= 0x20 && c < 0x7F) {
    out += " '";
    if (c == '\'' || c == '\\') out += '\\';
    out += static_cast<char>(c);
    out += '\'';
  }
  return out;
}

std::string Family(int64_t family) {
  if ((family & SO_FAMILY_NAMEFLAG) != 0) {
    // The flag is widened to 64 bits before it is inverted, so only that bit is cleared and the
    // rest of the value reaches the name lookup unchanged.
    const int64_t low = family & ~int64_t{SO_FAMILY_NAMEFLAG};
    // With nothing left beside the flag, only the flag is printed; otherwise a zero family name
    // would be appended to it.
    return low == 0 ? "SO_FAMILY_NAMEFLAG" : "SO_FAMILY_NAMEFLAG|" + EnumName("family", low);
  }
  return EnumName("family", family);
}

std::string Format(const SoNumberFormat& f) {
  return "{storage=" + EnumName("storage", f.storage) + " display=" +
         EnumName("display", f.display) + " flags=" + Hex(f.flags, 8) +
         " decimals=" + std::to_string(f.decimals) + " align=" + EnumName("cellalign", f.align) +
         "}";
}

std::string Border(const SoBorder& b) {
  const uint16_t style = b.style;
  // SO_BORDER_OWNSIDE is a flag carried in the style word. It has to be masked off before the
  // lookup, since the combined value is not a plain style; the flag is then appended to the name
  // separately.
  std::string name = EnumName("border", style & ~uint16_t{SO_BORDER_OWNSIDE});
  if ((style & SO_BORDER_OWNSIDE) != 0) name += "|SO_BORDER_OWNSIDE";
  return "{width=" + std::to_string(b.width) + " color=" + Hex(b.color, 8) + " style=" + name + "}";
}

// Both path and stream are fixed arrays, so their sizes are passed along to bound the search for a
// terminator.
std::string Location(const SoGraphicLocation& l) {
  return "{kind=" + EnumName("graphloc", l.kind) + " path=" + FixedString(l.path, sizeof l.path) +
         " stream=" + FixedString(l.stream, sizeof l.stream) +
         " offset=" + std::to_string(l.offset) + " length=" + std::to_string(l.length) + "}";
}

std::string Point(const SoPoint& p) {
  std::string out(1, '(');
  out += std::to_string(p.x);
  out += ',';
  out += std::to_string(p.y);
  out += ')';
  return out;
}

std::string Rect(const SoRect& r) {
  return "{left=" + std::to_string(r.left) + " top=" + std::to_string(r.top) +
         " right=" + std::to_string(r.right) + " bottom=" + std::to_string(r.bottom) + "}";
}

// Scales and shears are printed as numerator/denominator and never divided, which keeps the exact
// stored integers and makes a zero denominator harmless here.
std::string Transform(const SoTransformEntry& t) {
  return "{kind=" + Hex(t.kind, 4) + " center=(" + std::to_string(t.centerX) + "," +
         std::to_string(t.centerY) + ") offset=(" + std::to_string(t.offsetX) + "," +
         std::to_string(t.offsetY) + ") scaleX=" + std::to_string(t.scaleXNum) + "/" +
         std::to_string(t.scaleXDenom) + " scaleY=" + std::to_string(t.scaleYNum) + "/" +
         std::to_string(t.scaleYDenom) + " shearX=" + std::to_string(t.shearX) + "/" +
         std::to_string(t.shearXDenom) + " shearY=" + std::to_string(t.shearY) + "/" +
         std::to_string(t.shearYDenom) + " angle=" + std::to_string(t.angle) + "}";
}

// Decodes a value by its storage code. Null is tested first because the span then says nothing
// about a value. Numeric cases go through Load, so a span shorter than the type is filled up with
// zero bytes, while an unlisted storage code falls back to a byte dump.
std::string Value(int32_t storage, std::span<const uint8_t> v, bool null) {
  if (null) return "null";
  switch (storage) {
    case SO_STORAGE_LONG:
    case SO_STORAGE_LONG1: return std::to_string(Load<int32_t>(v));
    case SO_STORAGE_FLOAT: return Double(static_cast<double>(Load<float>(v)));
    case SO_STORAGE_DOUBLE: return Double(Load<double>(v));
    case SO_STORAGE_EXTENDED: {
      // The converter gets a full 10-byte array, zero-filled when fewer bytes arrived. The raw
      // bytes are printed beside the result because a double holds less precision than the 80-bit
      // format, so two different inputs could otherwise look the same.
      uint8_t raw[10] = {};
      std::memcpy(raw, v.data(), std::min<size_t>(10, v.size()));
      return Double(sf::ExtendedToDouble(raw)) + " " + Bytes(v.first(std::min<size_t>(10, v.size())));
    }
    // Decimals are not converted; at most the first ten bytes are shown as they are.
    case SO_STORAGE_DECIMAL: return "decimal" + Bytes(v.first(std::min<size_t>(10, v.size())));
    case SO_STORAGE_EMPTY: return "empty";
    case SO_STORAGE_ERROR: return "error";
    case SO_STORAGE_TEXT: return Quote(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
    default: return Bytes(v);
  }
}

std::string CellValue(const Call& call) {
  const auto cell = call.As<SoValueCell>();
  const uint16_t storage = cell.format.storage;
  // A cell's value area has no length of its own here, so the storage code decides how many bytes
  // are meaningful. Codes not listed get zero bytes, which keeps leftover contents of the value
  // area out of the trace.
  size_t size = 0;
  switch (storage) {
    case SO_STORAGE_LONG: case SO_STORAGE_LONG1: case SO_STORAGE_FLOAT: size = 4; break;
    case SO_STORAGE_DOUBLE: case SO_STORAGE_DECIMAL: size = 8; break;
    case SO_STORAGE_EXTENDED: size = 10; break;
    default: size = 0;
  }
  // The span points into the local copy of the record. That is fine because the text is complete
  // before the function returns, but the span itself must not outlive it.
  std::span<const uint8_t> value(cell.value, size);
  return "{size=" + std::to_string(cell.size) + " format=" + Format(cell.format) +
         " attr=" + Hex(cell.attr, 4) + " value=" + Value(storage, value, false) + "}";
}

// For payloads made of a fixed head followed by text. The caller formats the head; this adds all
// bytes after it as a quoted string. The text length comes from the payload size and not from the
// count in the head, so a disagreement between the two stays visible in the line.
template <class Head>
std::string WithChars(std::span<const uint8_t> data, const std::string& head) {
  // The head text is dropped if the payload cannot hold a whole Head, since subspan with an offset
  // beyond the end is undefined.
  if (data.size() < sizeof(Head)) return "data=" + Bytes(data);
  auto rest = data.subspan(sizeof(Head));
  return head + " chars=" + Quote(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
}

// Chooses a layout by drawing object code. Each decoded case first checks its minimum length and
// otherwise breaks to the raw dump at the end; without that check Load would quietly supply zeros
// and the trace would show coordinates that were never sent. In the fixed layouts, bytes beyond
// the record are not printed.
std::string ObjectData(uint16_t code, std::span<const uint8_t> d) {
  auto need = [&](size_t n) { return d.size() >= n; };
  switch (code) {
    case SO_OBJ_ARC: case SO_OBJ_CHORD: case SO_OBJ_PIE: case SO_OBJ_ARC2:
      if (!need(16)) break;
      {
        const auto a = Load<SoArcObject>(d);
        return "data={rect=" + Rect(a.rect) + " start=" + Point(a.start) + " end=" + Point(a.end) + "}";
      }
    case SO_OBJ_ELLIPSE: case SO_OBJ_RECTANGLE: case SO_OBJ_BLOCKSTART:
      if (!need(8)) break;
      return "data={rect=" + Rect(Load<SoRect>(d)) + "}";
    case SO_OBJ_FLOODFILL: case SO_OBJ_PIXEL:
      if (!need(8)) break;
      {
        const auto p = Load<SoPixelObject>(d);
        return "data={x=" + std::to_string(p.x) + " y=" + std::to_string(p.y) + " color=" + Hex(p.color, 8) + "}";
      }
    case SO_OBJ_LINE:
      if (!need(8)) break;
      {
        const auto l = Load<SoLineObject>(d);
        return "data={from=" + Point(l.from) + " to=" + Point(l.to) + "}";
      }
    case SO_OBJ_POLYSTART:
      if (!need(4)) break;
      {
        const auto p = Load<SoPolyStart>(d);
        return "data={kind=" + EnumName("poly", p.kind) + " count=" + std::to_string(p.count) + "}";
      }
    case SO_OBJ_GROUPSTART: case SO_OBJ_XFORMGROUPSTART:
      if (!need(12)) break;
      {
        const auto g = Load<SoGroupStart>(d);
        std::string out = "data={size=" + std::to_string(g.size) + " bounds=" + Rect(g.bounds) +
                          " flags=" + Hex(g.flags, 4);
        // The payload length, not the object code, decides whether a transform is shown. A
        // transform group with only the 12-byte head therefore still prints its size, bounds and
        // flags.
        if (d.size() >= sizeof(SoXformGroupStart)) {
          out += " transform=" + Transform(Load<SoTransformEntry>(d, sizeof(SoGroupStart)));
        }
        return out + "}";
      }
    case SO_OBJ_GROUPPAINT:
      if (!need(2)) break;
      return "data={mode=" + EnumName("paint", Load<uint16_t>(d)) + "}";
    case SO_OBJ_ROUNDRECT:
      if (!need(12)) break;
      {
        const auto r = Load<SoRoundRectObject>(d);
        return "data={rect=" + Rect(r.rect) + " corner=(" + std::to_string(r.cornerWidth) + "," +
               std::to_string(r.cornerHeight) + ")}";
      }
    case SO_OBJ_TEXTAT:
      if (!need(8)) break;
      {
        const auto h = Load<SoTextAtHead>(d);
        return WithChars<SoTextAtHead>(d, "data={x=" + std::to_string(h.x) + " y=" + std::to_string(h.y) +
                                              " align=" + std::to_string(h.align) +
                                              " count=" + std::to_string(h.count) + "}");
      }
    case SO_OBJ_POINTS: {
      std::string out = "points=[";
      // Each point takes 4 bytes and only whole points are decoded. A 10-byte payload gives points
      // at offsets 0 and 4, and its last 2 bytes are printed as rest, so nothing is lost. An empty
      // payload gives points=[].
      for (size_t i = 0; i + 4 <= d.size(); i += 4) {
        if (i != 0) out += ' ';
        out += Point(Load<SoPoint>(d, i));
      }
      out += "]";
      if (d.size() % 4 != 0) out += " rest=" + Bytes(d.subspan(d.size() - d.size() % 4));
      return out;
    }
    case SO_OBJ_ANGLEARC: case SO_OBJ_CHORDANGLES: case SO_OBJ_PIEANGLES: case SO_OBJ_ANGLEARC2:
      if (!need(12)) break;
      {
        const auto a = Load<SoAngleArcObject>(d);
        return "data={rect=" + Rect(a.rect) + " start=" + std::to_string(a.startAngle) +
               " end=" + std::to_string(a.endAngle) + "}";
      }
    case SO_OBJ_MOVETO: case SO_OBJ_LINETO: case SO_OBJ_RECTTO:
      if (!need(4)) break;
      return "data={point=" + Point(Load<SoPoint>(d)) + "}";
    case SO_OBJ_TEXTHERE:
      if (!need(4)) break;
      {
        const auto h = Load<SoTextHereHead>(d);
        return WithChars<SoTextHereHead>(d, "data={align=" + std::to_string(h.align) +
                                                " count=" + std::to_string(h.count) + "}");
      }
    case SO_OBJ_ELLIPSEHERE:
      if (!need(4)) break;
      {
        const auto r = Load<SoRadii>(d);
        return "data={rx=" + std::to_string(r.rx) + " ry=" + std::to_string(r.ry) + "}";
      }
    case SO_OBJ_ARC3TO:
      if (!need(8)) break;
      {
        const auto a = Load<SoArc3ToObject>(d);
        return "data={through=" + Point(a.through) + " end=" + Point(a.end) + "}";
      }
    case SO_OBJ_CENTERARC:
      if (!need(6)) break;
      {
        const auto a = Load<SoCenterArcObject>(d);
        return "data={center=" + Point(a.center) + " sweep=" + std::to_string(a.sweep) + "}";
      }
    case SO_OBJ_WEDGEHERE:
      if (!need(8)) break;
      {
        const auto w = Load<SoWedgeHereObject>(d);
        return "data={rx=" + std::to_string(w.rx) + " ry=" + std::to_string(w.ry) +
               " start=" + std::to_string(w.startAngle) + " sweep=" + std::to_string(w.sweep) + "}";
      }
    case SO_OBJ_CHARTLABEL:
      if (!need(16)) break;
      {
        const auto h = Load<SoChartLabelHead>(d);
        return WithChars<SoChartLabelHead>(
            d, "data={rect=" + Rect(h.rect) + " angle=" + std::to_string(h.angle) +
                   " zero=" + std::to_string(h.zero) + " align=" + std::to_string(h.align) +
                   " count=" + std::to_string(h.count) + "}");
      }
    // The minimum of 18 bytes covers the rectangle (8) and the five 16-bit words (10) that the
    // loop prints.
    case SO_OBJ_TEXTFRAMESTART:
      if (!need(18)) break;
      {
        const auto f = Load<SoTextFrameStart>(d);
        std::string out = "data={rect=" + Rect(f.rect) + " words=[";
        for (int i = 0; i < 5; ++i) out += (i ? " " : "") + std::to_string(f.words[i]);
        return out + "]}";
      }
    case SO_OBJ_TEXTRUN:
      if (!need(2)) break;
      return WithChars<SoTextRunHead>(d, "data={count=" + std::to_string(Load<uint16_t>(d)) + "}");
    case SO_OBJ_ARC3POINT: case SO_OBJ_PIE3POINT: case SO_OBJ_CHORD3POINT: case SO_OBJ_ELLIPSECDP:
    case SO_OBJ_ELLIPARC: case SO_OBJ_ELLIPPIE: case SO_OBJ_ELLIPCHORD: {
      // This relies on the numeric order of the codes: those from SO_OBJ_ELLIPARC upwards carry
      // five points (20 bytes), the others in this group three (12 bytes). Renumbering the codes
      // or adding one to the case list needs a look at this comparison.
      const size_t points = code >= SO_OBJ_ELLIPARC ? 5 : 3;
      if (!need(points * 4)) break;
      std::string out = "data={points=[";
      for (size_t i = 0; i < points; ++i) out += (i ? " " : "") + Point(Load<SoPoint>(d, i * 4));
      return out + "]}";
    }
    default:
      break;
  }
  // Reached by unknown codes and by payloads that failed their length check. An empty payload is
  // written as none, which keeps it distinct from the null pointer that FormatCall reports itself.
  return d.empty() ? "data=none" : "data=" + Bytes(d);
}

// The counterpart of ObjectData for drawing attributes, with the same rule: a payload below its
// minimum length breaks out of the switch and is dumped as bytes.
std::string AttrData(uint16_t code, std::span<const uint8_t> d) {
  auto need = [&](size_t n) { return d.size() >= n; };
  switch (code) {
    case SO_DRAWATTR_FONT:
      if (!need(sizeof(SoLogFont))) break;
      {
        const auto f = Load<SoLogFont>(d);
        return "data={height=" + std::to_string(f.height) + " width=" + std::to_string(f.width) +
               " escapement=" + std::to_string(f.escapement) + " orientation=" +
               std::to_string(f.orientation) + " weight=" + std::to_string(f.weight) +
               " italic=" + std::to_string(f.italic) + " underline=" + std::to_string(f.underline) +
               " strikeOut=" + std::to_string(f.strikeOut) + " charSet=" + std::to_string(f.charSet) +
               " outPrecision=" + std::to_string(f.outPrecision) + " clipPrecision=" +
               std::to_string(f.clipPrecision) + " quality=" + std::to_string(f.quality) +
               " pitchAndFamily=" + std::to_string(f.pitchAndFamily) +
               " faceName=" + FixedString(f.faceName, sizeof f.faceName) + "}";
      }
    case SO_DRAWATTR_PEN:
      if (!need(sizeof(SoPen))) break;
      {
        const auto p = Load<SoPen>(d);
        return "data={style=" + EnumName("pen", p.style) + " widthX=" + std::to_string(p.widthX) +
               " widthY=" + std::to_string(p.widthY) + " color=" + Hex(p.color, 8) + "}";
      }
    case SO_DRAWATTR_BRUSH:
      if (!need(sizeof(SoBrush))) break;
      {
        const auto b = Load<SoBrush>(d);
        return "data={style=" + EnumName("brush", b.style) + " color=" + Hex(b.color, 8) +
               " hatch=" + EnumName("hatch", b.hatch) + "}";
      }
    case SO_DRAWATTR_TEXTCOLOR: case SO_DRAWATTR_BKCOLOR:
      if (!need(4)) break;
      return "data={color=" + Hex(Load<uint32_t>(d), 8) + "}";
    case SO_DRAWATTR_FILLMODE: case SO_DRAWATTR_CHAREXTRA: case SO_DRAWATTR_BKMODE:
    case SO_DRAWATTR_CLIP: case SO_DRAWATTR_COORDMODE: case SO_DRAWATTR_TEXTALIGN:
      if (!need(2)) break;
      // These attributes are read as signed 16-bit numbers, so the bytes FF FF print as -1.
      return "data={value=" + std::to_string(Load<int16_t>(d)) + "}";
    case SO_DRAWATTR_TRANSFORM: {
      if (!need(2)) break;
      const uint16_t n = Load<uint16_t>(d);
      std::string out = "data={count=" + std::to_string(n) + " entries=[";
      // Entries are 28 bytes each after a 2-byte count, and the loop ends at whichever comes
      // first, the count or the last entry that fits. With a count of 3 and 60 bytes, the entries
      // end at 30, 58 and 86, so two are printed while count=3 still shows what was claimed.
      for (size_t i = 0; i < n && 2 + (i + 1) * 28 <= d.size(); ++i) {
        out += (i ? " " : "") + Transform(Load<SoTransformEntry>(d, 2 + i * 28));
      }
      return out + "]}";
    }
    case SO_DRAWATTR_PARAINDENTS: case SO_DRAWATTR_PARASPACING: {
      // Indents carry three 16-bit words and spacing two, so the minimum lengths are 6 and 4
      // bytes.
      const size_t words = code == SO_DRAWATTR_PARAINDENTS ? 3 : 2;
      if (!need(words * 2)) break;
      std::string out = "data={words=[";
      for (size_t i = 0; i < words; ++i) out += (i ? " " : "") + std::to_string(Load<int16_t>(d, i * 2));
      return out + "]}";
    }
    default:
      break;
  }
  return d.empty() ? "data=none" : "data=" + Bytes(d);
}

// Numeric fields are decoded if enough bytes are present and dumped raw if not. Any other field
// code is treated as text.
std::string ArchiveData(uint16_t field, std::span<const uint8_t> d, bool null) {
  if (null) return "data=null";
  switch (field) {
    case SO_ARCFIELD_METHOD: case SO_ARCFIELD_DATE: case SO_ARCFIELD_TIME: case SO_ARCFIELD_VERSION:
      if (d.size() < 2) break;
      return "value=" + std::to_string(Load<uint16_t>(d));
    case SO_ARCFIELD_SIZE:
      if (d.size() < 4) break;
      return "value=" + std::to_string(Load<uint32_t>(d));
    default: {
      const auto* text = reinterpret_cast<const char*>(d.data());
      // The text ends at the first NUL or at the end of the data, so an unterminated string is not
      // read past its span and bytes after a NUL are not shown.
      return "text=" + Quote(std::string_view(text, strnlen(text, d.size())));
    }
  }
  return "data=" + Bytes(d);
}

// Replaces a record's text by null when the call had no record. The body is an ordinary argument
// and is therefore built in either case, so the formatting passed in must also work for a call
// whose record is null.
std::string Rec(const Call& call, const std::string& body) {
  return call.recordNull ? "null" : body;
}

// Keeps a null text pointer apart from an empty string: the first prints null without quotes, the
// second prints "".
std::string Chars(const Call& call) {
  return call.dataNull ? "null" : Quote(call.Text());
}

}  // namespace

// Makes any byte string printable on one line of ASCII. Quotes and backslashes get a backslash,
// and bytes outside 0x20 to 0x7E become \x plus two hex digits, so a line feed prints as \x0A.
// Because a real backslash is doubled, the literal text \x0A prints as \\x0A and cannot be
// mistaken for an escape.
std::string Quote(std::string_view bytes) {
  std::string out = "\"";
  char buffer[8];
  for (const char ch : bytes) {
    // The conversion to unsigned matters where char is signed: byte 0xE9 would otherwise be
    // negative and print as a long sign-extended number instead of \xE9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out + "\"";
}

// Builds the line for one call: the routine name, then space-separated key=value parts. Scalar
// arguments come from arg, structures from the record through As, and text or payload bytes from
// data. No newline is added here; the sink does that when it writes to a stream.
std::string FormatCall(const Call& c) {
  const char* name = RoutineName(c.id);
  // An id without a known name still gets a usable label, for example SO999 for id 999.
  std::string out = name != nullptr ? name : "SO" + std::to_string(c.id);
  auto arg = [&](size_t i) { return std::to_string(c.arg(i)); };
  auto add = [&](const std::string& text) { out += ' '; out += text; };
  switch (c.id) {
    case SO_EMITCHAR: add("character=" + Character(c.arg(0))); break;
    case SO_EMITCLASSCHAR:
      add("character=" + Character(c.arg(0)) + " class=" + EnumName("class", c.arg(1)));
      break;
    case SO_EMITSPECIAL:
      add("code=" + EnumName("special", c.arg(0)) + " class=" + EnumName("class", c.arg(1)));
      break;
    case SO_SETCHARATTR:
      add("attr=" + EnumName("attr", c.arg(0)) + " state=" + EnumName("onoff", c.arg(1)));
      break;
    case SO_SETFONTHEIGHT: add("halfPoints=" + arg(0)); break;
    case SO_SETPARAALIGN: add("align=" + EnumName("align", c.arg(0))); break;
    case SO_SETPARAINDENTS: add("left=" + arg(0) + " right=" + arg(1) + " firstLine=" + arg(2)); break;
    case SO_DEFINETABSTOP: {
      const auto s = c.As<SoTabStop>();
      add("stop=" + Rec(c, "{type=" + EnumName("tab", s.type) + " alignChar=" + Character(s.alignChar) +
                               " leaderChar=" + Character(s.leaderChar) +
                               " position=" + std::to_string(s.position) + "}"));
      break;
    }
    case SO_SETMARGINS: add("left=" + arg(0) + " right=" + arg(1)); break;
    case SO_SETSUBDOCTYPE: add("kind=" + EnumName("subdoc", c.arg(0)) + " detail=" + arg(1)); break;
    case SO_BREAK: add("code=" + EnumName("break", c.arg(0)) + " info=" + arg(1)); break;
    case SO_EMITCELL: add("cell=" + Rec(c, CellValue(c))); break;
    // Draws on three sources at once: the cell info comes from the record, the characters from the
    // data, and count and more from the arguments.
    case SO_EMITCELLTEXT: {
      const auto i = c.As<SoTextCellInfo>();
      add("info=" + Rec(c, "{size=" + std::to_string(i.size) + " align=" + EnumName("cellalign", i.align) +
                               " attr=" + Hex(i.attr, 4) + "}") +
          " count=" + arg(0) + " chars=" + Chars(c) + " more=" + arg(1));
      break;
    }
    case SO_EMITCELLTEXTMORE: add("count=" + arg(0) + " chars=" + Chars(c) + " more=" + arg(1)); break;
    case SO_EMITFIELD:
      // The storage code comes from the call itself and not from an argument; a negative one is
      // written as unknown.
      add("storage=" + (c.storage < 0 ? std::string("unknown") : EnumName("storage", c.storage)) +
          " value=" + Value(c.storage, c.data, c.dataNull));
      break;
    case SO_EMITFIELDTEXT:
    case SO_EMITFIELDTEXTMORE: add("chars=" + Chars(c) + " count=" + arg(0) + " more=" + arg(1)); break;
    case SO_DEFINECOLUMN: {
      const auto col = c.As<SoColumnInfo>();
      add("column=" + Rec(c, "{size=" + std::to_string(col.size) + " width=" + std::to_string(col.width) +
                                 " title=" + FixedString(col.title, sizeof col.title) + "}"));
      break;
    }
    case SO_DEFINEFIELD: {
      const auto f = c.As<SoFieldInfo>();
      add("field=" + Rec(c, "{size=" + std::to_string(f.size) + " width=" + std::to_string(f.width) +
                                " name=" + FixedString(f.name, sizeof f.name) + " format=" + Format(f.format) + "}"));
      break;
    }
    case SO_SETSECTIONTYPE: add("type=" + EnumName("section", c.arg(0))); break;
    case SO_SETSECTIONNAME: add("name=" + Chars(c)); break;
    case SO_SETDATEBASE: add("day=" + arg(0) + " flag=" + arg(1)); break;
    case SO_REPORTERROR: add("error=" + EnumName("error", c.arg(0))); break;
    case SO_GETCOLUMNRANGE:
      // What follows the arrow is read from the call's range, not from its arguments, so the line
      // shows the column limits together with the request.
      add("one=" + arg(0) + " -> first=" + std::to_string(c.range[0]) + " last=" + std::to_string(c.range[1]));
      break;
    case SO_STOREINDEXBLOCK: {
      // Without a record there are no entries to list, and the number is left out as well.
      if (c.recordNull) {
        add("block=null");
        break;
      }
      std::string entries;
      for (size_t i = 0; i < SO_INDEXBLOCK_ENTRIES; ++i) {
        if (i != 0) entries += ' ';
        // Entries are signed 4-byte integers. Load returns zero past the end, so a short record
        // still prints SO_INDEXBLOCK_ENTRIES values, the missing ones as 0.
        const auto e = Load<int32_t>(c.record, i * 4);
        entries += std::to_string(e);
      }
      add("-> number=" + arg(0) + " entries=[" + entries + "]");
      break;
    }
    case SO_LOADINDEXBLOCK: add("number=" + arg(0) + " -> " + std::to_string(c.answer)); break;
    case SO_DEFINEBITMAP: {
      const auto h = c.As<SoBitmapHeader>();
      add("header=" + Rec(c, "{size=" + std::to_string(h.size) + " flags=" +
                                 Flags(h.flags, 4, {{SO_BITMAP_BOTTOMUP, "SO_BITMAP_BOTTOMUP"},
                                                    {SO_BITMAP_GRAY, "SO_BITMAP_GRAY"},
                                                    {SO_BITMAP_MONO, "SO_BITMAP_MONO"},
                                                    {SO_BITMAP_PALETTE, "SO_BITMAP_PALETTE"},
                                                    {SO_BITMAP_RGB, "SO_BITMAP_RGB"},
                                                    {SO_BITMAP_BGR, "SO_BITMAP_BGR"},
                                                    {SO_BITMAP_MINISWHITE, "SO_BITMAP_MINISWHITE"}}) +
                                 " width=" + std::to_string(h.width) + " height=" + std::to_string(h.height) +
                                 " bandWidth=" + std::to_string(h.bandWidth) + " linesPerBand=" +
                                 std::to_string(h.linesPerBand) + " bitsPerPixel=" + std::to_string(h.bitsPerPixel) +
                                 " one=" + std::to_string(h.one) + " xResolution=" + std::to_string(h.xResolution) +
                                 " yResolution=" + std::to_string(h.yResolution) + "}"));
      break;
    }
    // Masking keeps that undefined part from making two equal traces differ: a word of 0x12FF
    // prints as 255.
    case SO_DEFINEPALETTEENTRY:
      // Only the low byte of each word counts; the high byte is undefined.
      add("red=" + std::to_string(c.arg(0) & 0xFF) + " green=" + std::to_string(c.arg(1) & 0xFF) +
          " blue=" + std::to_string(c.arg(2) & 0xFF));
      break;
    case SO_EMITSCANLINES:
      if (c.dataNull) {
        add("pixels=null");
      } else if (c.data.size() <= 64) {
        add("bytes=" + std::to_string(c.data.size()) + " pixels=" + Bytes(c.data));
      } else {
        add("bytes=" + std::to_string(c.data.size()) + " fnv1a=" + Hex(Fnv1a(c.data), 16));
      }
      break;
    case SO_DEFINEFONT: add("number=" + arg(0) + " family=" + Family(c.arg(1)) + " face=" + Chars(c)); break;
    case SO_SELECTFONT: add("number=" + arg(0)); break;
    case SO_SELECTFONTBYNAME: add("family=" + Family(c.arg(0)) + " face=" + Chars(c)); break;
    case SO_SETPARASPACING:
      add("rule=" + EnumName("linerule", c.arg(0)) + " line=" + arg(1) + " before=" + arg(2) + " after=" + arg(3));
      break;
    case SO_EMITARCHIVEFIELD:
      add("field=" + EnumName("arcfield", c.arg(0)) + " count=" + arg(1) + " " +
          ArchiveData(static_cast<uint16_t>(c.arg(0)), c.data, c.dataNull));
      break;
    case SO_DEFINEVECTOR: {
      const auto h = c.As<SoVectorHeader>();
      add("header=" + Rec(c, "{size=" + std::to_string(h.size) + " left=" + std::to_string(h.left) +
                                 " top=" + std::to_string(h.top) + " right=" + std::to_string(h.right) +
                                 " bottom=" + std::to_string(h.bottom) + " xUnitsPerInch=" +
                                 std::to_string(h.xUnitsPerInch) + " yUnitsPerInch=" + std::to_string(h.yUnitsPerInch) +
                                 " flags=" + Flags(h.flags, 4, {{SO_VECFLAG_NOPALETTE, "SO_VECFLAG_NOPALETTE"},
                                                               {SO_VECFLAG_PALETTE, "SO_VECFLAG_PALETTE"},
                                                               {SO_VECFLAG_YUP, "SO_VECFLAG_YUP"}}) +
                                 " background=" + Hex(h.background, 8) + "}"));
      break;
    }
    case SO_DRAWOBJECT:
      add("code=" + EnumName("object", c.arg(0)) + " count=" + arg(1) + " " +
          (c.dataNull ? std::string("data=null") : ObjectData(static_cast<uint16_t>(c.arg(0)), c.data)));
      break;
    case SO_SETDRAWATTR:
      add("code=" + EnumName("drawattr", c.arg(0)) + " count=" + arg(1) + " " +
          (c.dataNull ? std::string("data=null") : AttrData(static_cast<uint16_t>(c.arg(0)), c.data)));
      break;
    case SO_DEFINEROW:
      add("left=" + arg(0) + " height=" + arg(1) + " rule=" + EnumName("rowheight", c.arg(2)) + " gap=" + arg(3) +
          " align=" + EnumName("align", c.arg(4)) + " cells=" + arg(5));
      break;
    case SO_DEFINECELL: {
      const auto cell = c.As<SoCellFormat>();
      add("cell=" + Rec(c, "{width=" + std::to_string(cell.width) + " merge=" +
                               Flags(cell.merge, 4, {{SO_MERGE_LEFT, "SO_MERGE_LEFT"},
                                                     {SO_MERGE_RIGHT, "SO_MERGE_RIGHT"},
                                                     {SO_MERGE_ABOVE, "SO_MERGE_ABOVE"},
                                                     {SO_MERGE_BELOW, "SO_MERGE_BELOW"}}) +
                               " shading=" + std::to_string(cell.shading) + " left=" + Border(cell.left) +
                               " right=" + Border(cell.right) + " top=" + Border(cell.top) +
                               " bottom=" + Border(cell.bottom) + "}"));
      break;
    }
    case SO_EMBEDGRAPHIC: {
      const auto r = c.As<SoGraphicRef>();
      add("ref=" + Rec(c, "{size=" + std::to_string(r.size) + " objectKind=" + std::to_string(r.objectKind) +
                              " flags=" + Flags(r.flags, 8, {{SO_GRAPHIC_FIRST, "SO_GRAPHIC_FIRST"},
                                                            {SO_GRAPHIC_SECOND, "SO_GRAPHIC_SECOND"},
                                                            {SO_GRAPHIC_OBJECT, "SO_GRAPHIC_OBJECT"}}) +
                              " fileId=" + std::to_string(r.fileId) + " height=" + std::to_string(r.height) +
                              " width=" + std::to_string(r.width) + " crop={top=" + std::to_string(r.cropTop) +
                              " left=" + std::to_string(r.cropLeft) + " bottom=" + std::to_string(r.cropBottom) +
                              " right=" + std::to_string(r.cropRight) + "} shownHeight=" +
                              std::to_string(r.shownHeight) + " shownWidth=" + std::to_string(r.shownWidth) +
                              " borderLeft=" + Border(r.borderLeft) + " borderTop=" + Border(r.borderTop) +
                              " borderBottom=" + Border(r.borderBottom) + " borderRight=" + Border(r.borderRight) +
                              " placement=" + std::to_string(r.placement) + " first=" + Location(r.first) +
                              " second=" + Location(r.second) + "}"));
      break;
    }
    // Both routines pass the same position record; the rule adds colour, shade, width and height
    // as arguments, which are printed only for that id.
    case SO_MOVEPOSITION:
    case SO_DRAWRULE: {
      const auto p = c.As<SoPosition>();
      add("position=" + Rec(c, "{mode=" + std::to_string(p.mode) + " x=" + std::to_string(p.x) +
                                   " y=" + std::to_string(p.y) + "}"));
      if (c.id == SO_DRAWRULE) {
        add("color=" + Hex(static_cast<uint64_t>(c.arg(0)), 8) + " shade=" + arg(1) + " width=" + arg(2) +
            " height=" + arg(3));
      }
      break;
    }
    case SO_SETSHEETINFO: {
      const auto s = c.As<SoSheetInfo>();
      add("info=" + Rec(c, "{size=" + std::to_string(s.size) + " rows=" + std::to_string(s.rows) +
                               " one=" + std::to_string(s.one) + "}"));
      break;
    }
    case SO_BEGINDOCPROPERTY: {
      const auto p = c.As<SoDocProperty>();
      add("one=" + arg(0) + " zero=" + arg(1) + " flag=" + arg(2) + " property=" +
          Rec(c, "{kind=" + EnumName("docprop", p.kind) + " zero=" + std::to_string(p.zero) + "}"));
      break;
    }
    case SO_ENDDOCPROPERTY: add("one=" + arg(0) + " zero=" + arg(1) + " flag=" + arg(2)); break;
    // Routines without a layout of their own list their arguments as bare decimal numbers, so a
    // new routine appears in the trace even before it gets a case. A record or data passed with
    // such a call is not shown.
    default:
      for (size_t i = 0; i < c.argc; ++i) add(arg(i));
      break;
  }
  return out;
}

// Without a stream each call becomes one element of lines_. With a stream the text collects in
// pending_ and is written in large pieces, which avoids one write for each of possibly very many
// calls.
void TraceSink::OnCall(const Call& call) {
  if (out_ == nullptr) {
    lines_.push_back(FormatCall(call));
    return;
  }
  constexpr size_t kBuffer = size_t{1} << 20;  // written out when it holds this much
  pending_ += FormatCall(call);
  pending_ += '\n';
  // The size is tested after the line is appended, so the buffer may exceed 1 MiB by part of a
  // line, but lines are never split between two writes. Whatever stays below the limit waits for a
  // later Finish.
  if (pending_.size() >= kBuffer) Finish();
}

// Call this after the last call of a streaming trace, or the remaining text stays in memory. It
// does nothing for an in-memory trace or an empty buffer, and since the buffer is cleared after
// writing, a second call writes nothing twice. The stream is neither flushed nor closed here.
void TraceSink::Finish() {
  if (out_ == nullptr || pending_.empty()) return;
  std::fwrite(pending_.data(), 1, pending_.size(), out_);
  pending_.clear();
}

namespace {

// Runs one document from opening to closing with a trace and a validator attached, and gathers
// everything into the result. The file is only borrowed and must stay alive for the whole call.
TraceResult Trace(std::shared_ptr<Plugin> plugin, HostFileBase& file, uint16_t fileId, BreakPolicy policy,
                  const std::string& path, std::optional<std::array<uint16_t, 2>> range) {
  TraceResult result;
  // The sinks are declared before the document because it is given their addresses; locals are
  // destroyed in reverse order, so the document goes first and never holds a pointer to a dead
  // sink.
  TraceSink trace;
  Validator validator;
  Document doc(std::move(plugin), file);
  // Sinks, break policy and column range are all set before Open, so they are already in place for
  // any call the plugin makes while opening.
  doc.AddSink(&trace);
  doc.AddSink(&validator);
  doc.SetPolicy(policy);
  if (range) doc.SetColumnRange((*range)[0], (*range)[1]);
  result.opened = doc.Open(fileId, path);
  result.openResult = doc.openResult();
  result.openInfo = doc.openInfo();
  // Only an opened document is read and closed. After a failed open, end and failureCode keep
  // their defaults, and openResult and openInfo describe what happened.
  if (result.opened) {
    result.end = doc.ReadToEnd();
    result.failureCode = doc.failureCode();
    doc.Close();
  }
  // Comes after Close, so calls made while closing are included, and before faults() is read, so
  // that end-of-document findings are in the list. It also runs when opening failed.
  validator.Finish();
  result.message = doc.message();
  result.lines = trace.Take();
  result.faults = validator.faults();
  result.hostNotes = doc.hostNotes();
  return result;
}

// Loads the plugin and presents the bytes as a file in memory, with an empty path. If loading
// fails, the result holds only the error text in message, and opened keeps its default.
TraceResult TraceBytes(const std::filesystem::path& pluginPath, const std::vector<uint8_t>& bytes, uint16_t fileId,
                       BreakPolicy policy, std::optional<std::array<uint16_t, 2>> range) {
  std::string error;
  auto plugin = Plugin::Load(pluginPath, &error);
  if (!plugin) {
    TraceResult result;
    result.message = error;
    return result;
  }
  MemoryFile file(bytes);
  // The plugin pointer is passed as a copy, so this function's own reference keeps the plugin
  // alive until Trace has returned and its document is gone.
  return Trace(plugin, file, fileId, policy, "", range);
}

}  // namespace

// For callers that already hold a loaded plugin and a file object, for instance to trace several
// documents with one plugin. No column range is set.
TraceResult TraceDocument(std::shared_ptr<Plugin> plugin, HostFileBase& file, uint16_t fileId,
                          BreakPolicy policy, const std::string& path) {
  return Trace(std::move(plugin), file, fileId, policy, path, std::nullopt);
}

// Loads the plugin anew for this one trace and leaves the column range unset.
TraceResult TraceDocument(const std::filesystem::path& pluginPath, const std::vector<uint8_t>& bytes,
                          uint16_t fileId, BreakPolicy policy) {
  return TraceBytes(pluginPath, bytes, fileId, policy, std::nullopt);
}

// Like the overload above, but sets a column range on the document before it is opened. The two
// limits are passed on as given, without being checked or reordered here.
TraceResult TraceDocument(const std::filesystem::path& pluginPath, const std::vector<uint8_t>& bytes,
                          uint16_t fileId, uint16_t firstColumn, uint16_t lastColumn, BreakPolicy policy) {
  return TraceBytes(pluginPath, bytes, fileId, policy, std::array<uint16_t, 2>{firstColumn, lastColumn});
}

}  // namespace sf::host
