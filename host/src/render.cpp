#include "sf/host/render.hpp"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "sf/charset_tables.hpp"
#include "sf/readers.hpp"
#include "sf/host/pictures.hpp"
#include "sf/host/table_convert.hpp"
#include "sf/host/trace.hpp"

namespace sf::host {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr size_t kOutputBuffer = size_t{1} << 16;  // written out when it holds this much
// A paragraph (or unconverted text) longer than this is written out in
// pieces, so that what is held does not grow with the document.
constexpr size_t kPiece = size_t{64} << 10;

// The length of the longest start of text[0, end) that ends with a whole
// UTF-8 sequence.
size_t WholeUtf8(std::string_view text, size_t end) {
  size_t lead = end;
  while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return end;
  const auto c = static_cast<unsigned char>(text[lead - 1]);
  const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return end - (lead - 1) >= length ? end : lead - 1;
}

std::string Number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

template <class T>
T Load(std::span<const uint8_t> bytes) {
  T value{};
  if (!bytes.empty()) std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
  return value;
}

// The scale code in bits 4 to 7 of a number format's flags: how the stored
// number relates to the value meant.
constexpr uint32_t ScaleCode(uint32_t flags) { return (flags >> 4) & 0x0F; }

// The factors of scale codes 2 to 9, by which a stored number is multiplied;
// the small numbers of the release 3 worksheets carry them.
constexpr double kScaleFactors[] = {5000.0, 500.0, 0.05, 0.005, 0.0005, 0.00005, 1.0 / 16, 1.0 / 64};

// The value meant by a stored number under its scale code (code 1: the
// stored number is 100 times the value; codes 2 to 9: the factors above).
double Scaled(double stored, uint32_t code) {
  if (code == 1) return stored / 100.0;
  if (code >= 2 && code <= 9) return stored * kScaleFactors[code - 2];
  return stored;
}

// The bytes of a packed decimal: a cell's value holds 8 of them, a field's 10.
constexpr size_t kCellDecimalBytes = 8;
constexpr size_t kFieldDecimalBytes = 10;

// A packed decimal: byte 0 the sign (bit 7) and 54 plus the number of
// digits of the magnitude (bits 0 to 6); the following bytes (7 of a cell,
// 9 of a field) the first 14 or 18 of those digits, two a byte, high nibble
// first; the last `places` digits of the magnitude lie after the decimal
// point. A nibble above 9 is no digit: the value is shown as an error.
//
// A cell's value goes through a double, as its other numbers do. A field's
// holds up to 18 digits, more than a double keeps, and is written out digit
// by digit (trailing zeros after the point dropped, as for a double) unless
// a scale code asks for arithmetic.
std::string PackedDecimal(std::span<const uint8_t> v, uint16_t places, uint32_t scale) {
  const size_t size = v.size() >= kFieldDecimalBytes ? kFieldDecimalBytes : kCellDecimalBytes;
  uint8_t raw[kFieldDecimalBytes] = {};
  std::memcpy(raw, v.data(), std::min(size, v.size()));
  const int stored = static_cast<int>(size - 1) * 2;
  std::string digits;
  for (int i = 0; i < stored; ++i) {
    const uint8_t nibble = (i % 2 == 0) ? raw[1 + i / 2] >> 4 : raw[1 + i / 2] & 0x0F;
    if (nibble > 9) return "#ERROR";
    digits += static_cast<char>('0' + nibble);
  }
  const int length = (raw[0] & 0x7F) - 54;
  const bool negative = (raw[0] & 0x80) != 0;
  if (digits.find_first_not_of('0') == std::string::npos || length <= 0) return "0";
  if (size == kFieldDecimalBytes && scale == 0 && length <= 64) {
    // The magnitude's digits: the stored ones (cut or padded with zeros to
    // its length), then the point before the last `places`.
    std::string magnitude = digits.substr(0, std::min(digits.size(), static_cast<size_t>(length)));
    magnitude.resize(static_cast<size_t>(length), '0');
    if (places >= magnitude.size()) magnitude.insert(0, places - magnitude.size() + 1, '0');
    std::string whole = magnitude.substr(0, magnitude.size() - places);
    std::string fraction = magnitude.substr(magnitude.size() - places);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = negative ? "-" + whole : whole;
    if (!fraction.empty()) text += "." + fraction;
    return text;
  }
  // The digits read are the magnitude's first ones: 10^(length - stored)
  // times them is the magnitude, 10^-places of that the value.
  double value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  const int exponent = length - stored - places;
  value = exponent >= 0 ? value * std::pow(10.0, exponent) : value / std::pow(10.0, -exponent);
  if (negative) value = -value;
  return Number(Scaled(value, scale));
}

// Whether a number format's decimals word counts decimal places (for dates
// and times it holds the order of their elements).
constexpr bool CountsPlaces(uint16_t display) {
  return display != SO_DISPLAY_DATE && display != SO_DISPLAY_TIME && display != SO_DISPLAY_DATETIME;
}

std::string StoredValue(uint16_t storage, std::span<const uint8_t> v, uint32_t flags = 0, uint16_t places = 0) {
  const uint32_t scale = ScaleCode(flags);
  switch (storage) {
    case SO_STORAGE_LONG:
    case SO_STORAGE_LONG1:
      if (scale >= 1 && scale <= 9) return Number(Scaled(static_cast<double>(Load<int32_t>(v)), scale));
      return std::to_string(Load<int32_t>(v));
    case SO_STORAGE_FLOAT: return Number(Scaled(static_cast<double>(Load<float>(v)), scale));
    case SO_STORAGE_DOUBLE: return Number(Scaled(Load<double>(v), scale));
    case SO_STORAGE_EXTENDED: {
      uint8_t raw[10] = {};
      std::memcpy(raw, v.data(), std::min(sizeof raw, v.size()));
      return Number(Scaled(sf::ExtendedToDouble(raw), scale));
    }
    case SO_STORAGE_DECIMAL: return PackedDecimal(v, places, scale);
    case SO_STORAGE_EMPTY: return "";
    case SO_STORAGE_ERROR: return "#ERROR";
    default: return "";
  }
}

// The proleptic Gregorian date of a Julian day number, as YYYY-MM-DD.
std::string IsoDate(int64_t julianDay) {
  // The usual integer conversion, over whole 400-year cycles, in 64 bits.
  const int64_t f = julianDay + 1401 + (((4 * julianDay + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  const int64_t day = (h % 153) / 5 + 1;
  const int64_t month = (h / 153 + 2) % 12 + 1;
  const int64_t year = e / 1461 - 4716 + (14 - month) / 12;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return buffer;
}

std::string ClockTime(int64_t seconds) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

// A numeric field value (integer, float, double or 10-byte extended) as a
// double.
double RealOf(uint16_t storage, std::span<const uint8_t> v) {
  switch (storage) {
    case SO_STORAGE_LONG:
    case SO_STORAGE_LONG1: return static_cast<double>(Load<int32_t>(v));
    case SO_STORAGE_FLOAT: return static_cast<double>(Load<float>(v));
    case SO_STORAGE_EXTENDED: {
      uint8_t raw[10] = {};
      std::memcpy(raw, v.data(), std::min(sizeof raw, v.size()));
      return sf::ExtendedToDouble(raw);
    }
    default: return Load<double>(v);
  }
}

// Day numbers further from the date base than this (some 27 million years)
// are shown as the numbers they are: no calendar date is meant.
constexpr double kFarthestDay = 1e10;

// A numeric field value as its field's number format shows it: dates (and
// the date of a date and time) as YYYY-MM-DD of the Julian day `dateBase`
// + the value, the time of a day as hh:mm:ss (an integer value counts
// seconds, a fraction of the day otherwise), booleans as TRUE or FALSE; any
// other display as the plain number.
std::string FieldValue(const SoNumberFormat& format, uint32_t dateBase, std::span<const uint8_t> v) {
  const uint16_t storage = format.storage;
  const bool integer = storage == SO_STORAGE_LONG || storage == SO_STORAGE_LONG1;
  const bool real = storage == SO_STORAGE_DOUBLE || storage == SO_STORAGE_FLOAT || storage == SO_STORAGE_EXTENDED;
  // A decimal field's point stands where its format's decimals put it (the
  // scale codes of the flags are a matter of sheet cells).
  if (!integer && !real) return StoredValue(storage, v, 0, CountsPlaces(format.display) ? format.decimals : 0);
  const double value = RealOf(storage, v);
  switch (format.display) {
    case SO_DISPLAY_BOOLEAN: return value != 0 ? "TRUE" : "FALSE";
    case SO_DISPLAY_DATE:
    case SO_DISPLAY_DATETIME: {
      if (!std::isfinite(value) || std::fabs(value) > kFarthestDay) break;
      const double days = std::floor(value);
      auto seconds = static_cast<int64_t>(std::llround((value - days) * 86400.0));
      auto day = static_cast<int64_t>(days);
      if (seconds >= 86400) {
        ++day;
        seconds -= 86400;
      }
      std::string text = IsoDate(int64_t{dateBase} + day);
      if (format.display == SO_DISPLAY_DATETIME) {
        text += ' ';
        text += ClockTime(seconds);
      }
      return text;
    }
    case SO_DISPLAY_TIME: {
      if (!std::isfinite(value) || std::fabs(value) > kFarthestDay) break;
      if (integer) {
        const auto s = static_cast<int64_t>(value);
        if (s >= 0) return ClockTime(s);
        std::string text(1, '-');
        text += ClockTime(-s);
        return text;
      }
      const double fraction = value - std::floor(value);
      return ClockTime(std::min<int64_t>(std::llround(fraction * 86400.0), 86399));
    }
    default: break;
  }
  return StoredValue(storage, v);
}

const char* SubdocLabel(int64_t kind) {
  switch (kind) {
    case SO_SUBDOC_HEADER: return "header";
    case SO_SUBDOC_FOOTER: return "footer";
    case SO_SUBDOC_FOOTNOTE: return "footnote";
    case SO_SUBDOC_OTHERNOTE: return "note";
    default: return "sub-document";
  }
}

// The method word of an archive member.
std::string MethodName(uint16_t word) {
  static constexpr const char* kNames[] = {"stored",    "shrunk",   "reduced", "imploded",
                                           "tokenized", "deflated", "other"};
  return word < std::size(kNames) ? kNames[word] : "method " + std::to_string(word);
}

const char* PropertyLabel(int64_t kind) {
  switch (kind) {
    case SO_DOCPROP_COMMENTS: return "Comments";
    case SO_DOCPROP_KEYWORDS: return "Keywords";
    case SO_DOCPROP_LASTEDITOR: return "Last editor";
    case SO_DOCPROP_AUTHOR: return "Author";
    case SO_DOCPROP_SUBJECT: return "Subject";
    case SO_DOCPROP_TITLE: return "Title";
    default: return "Property";
  }
}

}  // namespace

// ---- CharsetConverter ----

namespace {

using convert::Utf8;

constexpr convert::Table Encode(const std::array<uint16_t, 256>& codes) {
  convert::Table out{};
  for (size_t i = 0; i < codes.size(); ++i) {
    const unsigned c = codes[i];
    if (c < 0x80) {
      out[i] = {static_cast<char>(c), 0, 0, 1};
    } else if (c < 0x800) {
      out[i] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
    } else {
      out[i] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F)), 3};
    }
  }
  return out;
}

constexpr convert::Table kCp437Utf8 = Encode(charsets::kCp437);
constexpr convert::Table kMacRomanUtf8 = Encode(charsets::kMacRoman);
constexpr convert::Table kWindows1252Utf8 = Encode(charsets::kWindows1252);
constexpr convert::Table kEbcdic037Utf8 = Encode(charsets::kEbcdic037);

const convert::Table* EncodedTableOf(uint16_t charSet) {
  switch (charSet) {
    case CHARSET_PC: return &kCp437Utf8;
    case CHARSET_MAC: return &kMacRomanUtf8;
    case CHARSET_EBCDIC: return &kEbcdic037Utf8;
    case CHARSET_UNICODE: return nullptr;
    default: return &kWindows1252Utf8;
  }
}

}  // namespace

const char* CharsetConverter::NameOf(uint16_t charSet) {
  switch (charSet) {
    case CHARSET_PC: return "CP437";
    case CHARSET_MAC: return "MACINTOSH";
    case CHARSET_ANSI: return "CP1252";
    case CHARSET_EBCDIC: return "IBM037";
    case CHARSET_UNICODE: return "UTF-16LE";
    default: return "CP1252";
  }
}

namespace {

// What iconv gives for each byte of a single-byte code page; U+FFFD for a
// byte it does not convert.
std::unique_ptr<convert::Table> TableFromIconv(const char* name) {
  iconv_t cd = ::iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto table = std::make_unique<convert::Table>();
  for (unsigned b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[4] = {};
    char* src = in;
    char* dst = out;
    size_t inLeft = 1;
    size_t outLeft = 3;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = ::iconv(cd, &src, &inLeft, &dst, &outLeft);
    const auto n = static_cast<size_t>(dst - out);
    Utf8& e = (*table)[b];
    if (r == static_cast<size_t>(-1) || n == 0) {
      e = {kReplacement[0], kReplacement[1], kReplacement[2], 3};
    } else {
      e = {out[0], out[1], out[2], static_cast<char>(n)};
    }
  }
  ::iconv_close(cd);
  return table;
}

const char* AnsiCodePageName(uint16_t codePage) {
  switch (codePage) {
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    default: return nullptr;
  }
}

// Sets 1 to 4 carry a character above 0xFF as a double-byte Shift-JIS
// code, lead byte high.
bool CarriesShiftJis(uint16_t charSet) { return charSet >= CHARSET_PC && charSet <= CHARSET_EBCDIC; }

void AppendShiftJis(uint16_t code, std::string& out) {
  static const iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out += kReplacement;
    return;
  }
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  char buffer[8];
  char* src = in;
  char* dst = buffer;
  size_t inLeft = 2;
  size_t outLeft = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t r = ::iconv(cd, &src, &inLeft, &dst, &outLeft);
  if (r == static_cast<size_t>(-1) || dst == buffer) {
    out += kReplacement;
  } else {
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
}

}  // namespace

CharsetConverter::CharsetConverter(uint16_t charSet, uint16_t codePage)
    : unicode_(charSet == CHARSET_UNICODE), table_(EncodedTableOf(charSet)) {
  if (charSet == CHARSET_ANSI && AnsiCodePageName(codePage) != nullptr) {
    ownTable_ = TableFromIconv(AnsiCodePageName(codePage));
    if (ownTable_) table_ = ownTable_.get();
  }
  if (table_ != nullptr) {
    bool asciiSame = true;  // each byte below 0x80 is itself
    for (unsigned b = 0; b < 0x80; ++b) {
      const Utf8& e = (*table_)[b];
      asciiSame = asciiSame && e[0] == static_cast<char>(b) && e[3] == 1;
    }
    if (asciiSame) planes_ = std::make_unique<convert::HighPlanes>(convert::PlanesOf(*table_));
    return;
  }
  iconv_t cd = ::iconv_open("UTF-8", NameOf(charSet));
  cd_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

template <class Unit>
void CharsetConverter::AppendThroughTable(std::span<const Unit> units, std::string& out) const {
  // Written in place: each entry is copied whole, count byte included, into
  // room for three bytes a unit and one over, then the text is cut to size.
  const size_t start = out.size();
  out.resize(start + units.size() * 3 + 1);
  char* const begin = out.data() + start;
  char* p = begin;
  const convert::Table& table = *table_;
  for (const Unit unit : units) {
    const Utf8 e = table[static_cast<unsigned>(unit) & 0xFF];  // a copy: the stores cannot touch it
    std::memcpy(p, e.data(), e.size());
    p += static_cast<unsigned char>(e[3]);
  }
  out.resize(start + static_cast<size_t>(p - begin));
}

// Through the table; with StopAboveByte, a unit above 0xFF (rare: a
// double-byte character) is seen from all the units or'ed together, and
// the run is then converted again up to that unit. A short run (most are:
// the characters between two tabs or breaks) is converted on the stack and
// appended, which spares the resizing of the text around it.
template <bool StopAboveByte>
size_t CharsetConverter::AppendUnitsThroughTable(std::span<const uint16_t> units,
                                                 std::string& out) const {
  constexpr size_t kShort = 256;
  const convert::Table& table = *table_;
  unsigned all = 0;
  size_t count = units.size();
  auto upToWide = [&](char* begin) {
    for (count = 0; count < units.size() && units[count] <= 0xFF; ++count) {}
    return convert::ThroughTable(table, planes_.get(), units.first(count), begin, all);
  };
  if (units.size() <= kShort) {
    std::array<char, kShort * 3 + 1> room;
    char* p = convert::ThroughTable(table, planes_.get(), units, room.data(), all);
    if (StopAboveByte && all > 0xFF) p = upToWide(room.data());
    out.append(room.data(), static_cast<size_t>(p - room.data()));
    return count;
  }
  const size_t start = out.size();
  out.resize(start + units.size() * 3 + 1);
  char* const begin = out.data() + start;
  char* p = convert::ThroughTable(table, planes_.get(), units, begin, all);
  if (StopAboveByte && all > 0xFF) p = upToWide(begin);
  out.resize(start + static_cast<size_t>(p - begin));
  return count;
}

void CharsetConverter::AppendUnits(std::span<const uint16_t> units, std::string& out) const {
  AppendUnitsThroughTable<false>(units, out);
}

size_t CharsetConverter::AppendByteUnits(std::span<const uint16_t> units, std::string& out) const {
  return AppendUnitsThroughTable<true>(units, out);
}

CharsetConverter::~CharsetConverter() {
  if (cd_ != nullptr) ::iconv_close(static_cast<iconv_t>(cd_));
}

void CharsetConverter::Append(std::string_view bytes, std::string& out) {
  Convert(bytes, out, true);
}

size_t CharsetConverter::AppendWhole(std::string_view bytes, std::string& out) {
  return Convert(bytes, out, false);
}

size_t CharsetConverter::Convert(std::string_view bytes, std::string& out, bool last) {
  if (table_ != nullptr) {
    AppendThroughTable(std::span<const char>(bytes.data(), bytes.size()), out);
    return bytes.size();
  }
  if (cd_ == nullptr) {
    // Without a converter only ASCII is certain.
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x80) out += c; else out += kReplacement;
    }
    return bytes.size();
  }
  auto cd = static_cast<iconv_t>(cd_);
  const size_t unit = unicode_ ? 2 : 1;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A sequence the bytes end inside waits for the rest.
      if (errno == EINVAL && !last) break;
      // An invalid or incomplete sequence: one unit becomes the replacement.
      out += kReplacement;
      const size_t skip = std::min(unit, inLeft);
      in += skip;
      inLeft -= skip;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return bytes.size() - inLeft;
}

// ---- Renderer ----

Renderer::Renderer(std::FILE* out) : out_(out), converter_(std::make_unique<CharsetConverter>(CHARSET_ANSI)) {}

Renderer::~Renderer() { Finish(); }

void Renderer::OnOpened(uint16_t /*fileId*/, const OpenInfo& info) {
  ConvertHeldUnits();  // (in the set they came in)
  charSet_ = info.charSet;
  converter_ = std::make_unique<CharsetConverter>(charSet_, codePage_);
}

void Renderer::Emit(std::string_view utf8) {
  if (out_ == nullptr) {
    collected_.append(utf8);
    return;
  }
  output_.append(utf8);
  if (output_.size() >= kOutputBuffer) {
    std::fwrite(output_.data(), 1, output_.size(), out_);
    output_.clear();
  }
}

void Renderer::Finish() {
  Flush();
  if (LineOpen()) EndLine();
  if (out_ != nullptr && !output_.empty()) {
    std::fwrite(output_.data(), 1, output_.size(), out_);
    output_.clear();
    std::fflush(out_);
  }
}

void Renderer::Flush() {
  ConvertHeldUnits();
  if (raw_.empty()) return;
  converter_->Append(raw_, line_);
  raw_.clear();
}

void Renderer::ConvertHeldUnits() {
  if (heldUnits_.empty()) return;
  AppendSingleByte(heldUnits_);
  heldUnits_.clear();
}

void Renderer::FlushWhole() {
  const size_t used = converter_->AppendWhole(raw_, line_);
  raw_.erase(0, used);
}

void Renderer::EmitHeldTabs() {
  if (heldTabs_ == 0) [[likely]] return;
  for (; heldTabs_ > 0; heldTabs_ -= std::min(heldTabs_, kPiece)) {
    Emit(std::string(std::min(heldTabs_, kPiece), '\t'));
  }
}

// The paragraph so far goes out, but for the tabs it ends with (the end of
// a row drops them) and a UTF-8 sequence not yet whole; what follows is
// the same paragraph. Ending tabs beyond the bound are only counted.
void Renderer::WritePiece() {
  size_t end = line_.size();
  while (end > 0 && line_[end - 1] == '\t') --end;
  end = WholeUtf8(line_, end);
  if (end > 0) {
    if (!begun_ && inProperty_) Emit("[" + propertyLabel_ + ": ");
    begun_ = true;
    EmitHeldTabs();
    Emit(std::string_view(line_).substr(0, end));
    line_.erase(0, end);
  }
  if (line_.size() >= kPiece && line_.find_first_not_of('\t') == std::string::npos) {
    heldTabs_ += line_.size();
    line_.clear();
  }
}

void Renderer::Bound() {
  if (heldUnits_.size() >= kPiece) ConvertHeldUnits();
  if (raw_.size() >= kPiece) FlushWhole();
  if (line_.size() >= kPiece) WritePiece();
}

void Renderer::EndLine() {
  Flush();
  EmitHeldTabs();
  line_ += '\n';
  Emit(line_);
  line_.clear();
  begun_ = false;
}

Renderer::Held Renderer::TakeLine() {
  Held held{std::move(line_), begun_, heldTabs_};
  line_.clear();
  begun_ = false;
  heldTabs_ = 0;
  return held;
}

void Renderer::RestoreLine() {
  if (savedLines_.empty()) return;
  Held& held = savedLines_.back();
  line_ = std::move(held.text);
  begun_ = held.begun;
  heldTabs_ = held.tabs;
  savedLines_.pop_back();
}

void Renderer::OnChars(std::span<const uint16_t> chars) {
  if (sectionType_ != SO_SECTION_TEXT && sectionType_ >= 0) return;
  if (converter_->singleByte()) {
    heldUnits_.insert(heldUnits_.end(), chars.begin(), chars.end());
    Bound();
  } else {
    for (uint16_t c : chars) Character(c);
    Bound();
  }
}

// (Flattened: a run of text is converted with no calls in between but the
// table's own.)
[[gnu::flatten]] void Renderer::AppendSingleByte(std::span<const uint16_t> chars) {
  if (!CarriesShiftJis(charSet_)) {
    converter_->AppendUnits(chars, line_);
    return;
  }
  for (;;) {
    const size_t n = converter_->AppendByteUnits(chars, line_);
    if (n == chars.size()) return;
    AppendWide(chars[n]);
    chars = chars.subspan(n + 1);
  }
}

// A unit above 0xFF of a single-byte set: EBCDIC units 0x100 to 0x1FF are
// characters of the symbol code page 259, which has no table here yet;
// others are double-byte Shift-JIS codes.
void Renderer::AppendWide(uint16_t c) {
  if (charSet_ == CHARSET_EBCDIC && c <= 0x1FF) {
    line_ += kReplacement;
  } else {
    AppendShiftJis(c, line_);
  }
}

void Renderer::Character(uint16_t c) {
  if (converter_->singleByte()) {
    heldUnits_.push_back(c);  // (a Shift-JIS code too: see AppendSingleByte)
  } else if (converter_->unicode()) {
    raw_ += static_cast<char>(c & 0xFF);
    raw_ += static_cast<char>(c >> 8);
  } else {
    raw_ += static_cast<char>(c & 0xFF);
  }
}

void Renderer::Special(int64_t code) {
  if ((code == SO_SPECIAL_TAB || code == SO_SPECIAL_GROUPTAB) && converter_->tabIsItself()) {
    heldUnits_.push_back('\t');
    return;
  }
  Flush();
  switch (code) {
    case SO_SPECIAL_TAB:
    case SO_SPECIAL_GROUPTAB: line_ += '\t'; break;
    case SO_SPECIAL_PAGEBREAK: line_ += '\f'; break;
    case SO_SPECIAL_LINEBREAK: line_ += '\n'; break;
    case SO_SPECIAL_HARDSPACE: line_ += "\xC2\xA0"; break;
    case SO_SPECIAL_HARDHYPHEN: line_ += "\xE2\x80\x91"; break;
    case SO_SPECIAL_UNKNOWNCHAR: line_ += kReplacement; break;
    case SO_SPECIAL_PAGENUMBER: line_ += "#"; break;
    case SO_SPECIAL_DATE: line_ += "[date]"; break;
    case SO_SPECIAL_TIME: line_ += "[time]"; break;
    case SO_SPECIAL_CHAR255: Character(255); Flush(); break;
    default: break;  // soft hyphens and soft page breaks show nothing
  }
}

std::string Renderer::TakeCellText() {
  std::string out;
  converter_->Append(cellText_, out);
  cellText_.clear();
  return out;
}

void Renderer::SheetCell(std::string value) { cells_.push_back(std::move(value)); }

void Renderer::EndSection() {
  Flush();
  if (LineOpen()) EndLine();
  // A cell or record that the section's last break closed.
  if (cellValue_ || !cellText_.empty()) Break(SO_BREAK_CELL);
  if (!record_.empty()) Break(SO_BREAK_RECORD);
  switch (sectionType_) {
    case SO_SECTION_SHEET: {
      const size_t first = rangeFirst_;
      const size_t last = rangeLast_;
      if (last < first) break;
      const size_t span = last - first + 1;
      std::string header;
      for (size_t c = first; c <= last && c < titles_.size(); ++c) {
        if (c != first) header += '\t';
        header += titles_[c];
      }
      if (!titles_.empty()) Emit(header + "\n");
      if (!columnOrder_) {
        for (size_t i = 0; i < cells_.size(); i += span) {
          std::string row;
          for (size_t j = 0; j < span && i + j < cells_.size(); ++j) {
            if (j != 0) row += '\t';
            row += cells_[i + j];
          }
          Emit(row + "\n");
        }
      } else {
        // Delivered column by column: span rows per column.
        const size_t columns = (cells_.size() + span - 1) / span;
        for (size_t r = 0; r < span; ++r) {
          std::string row;
          for (size_t c = 0; c < columns; ++c) {
            if (c != 0) row += '\t';
            const size_t i = c * span + r;
            if (i < cells_.size()) row += cells_[i];
          }
          Emit(row + "\n");
        }
      }
      break;
    }
    case SO_SECTION_BITMAP:
    case SO_SECTION_VECTOR:
      if (!summary_.empty()) {
        Emit(summary_ + (sectionType_ == SO_SECTION_BITMAP ? ", " + std::to_string(units_) + " bands]\n"
                                                           : ", " + std::to_string(units_) + " objects]\n"));
      }
      break;
    default: break;
  }
  cells_.clear();
  titles_.clear();
  summary_.clear();
  units_ = 0;
}

void Renderer::Break(int64_t code) {
  switch (code) {
    case SO_BREAK_PARAGRAPH:
      if (inProperty_) break;
      if (tableDepth_ > 0) {
        Flush();
        line_ += ' ';
      } else {
        EndLine();
      }
      break;
    case SO_BREAK_CELLEND: Flush(); line_ += '\t'; break;
    case SO_BREAK_ROWEND:
      Flush();
      while (!line_.empty() && line_.back() == '\t') line_.pop_back();
      if (line_.empty()) heldTabs_ = 0;
      EndLine();
      break;
    case SO_BREAK_SUBDOCBEGIN:
      Flush();
      savedLines_.push_back(TakeLine());
      subdocs_.push_back({"sub-document", false});
      break;
    case SO_BREAK_SUBDOCEND:
      Flush();
      if (LineOpen()) EndLine();
      if (!subdocs_.empty()) {
        Emit("[end of " + subdocs_.back().label + "]\n");
        subdocs_.pop_back();
      }
      RestoreLine();
      break;
    case SO_BREAK_CELL: {
      std::string text = TakeCellText();
      SheetCell(cellValue_ ? std::move(*cellValue_) : std::move(text));
      cellValue_.reset();
      break;
    }
    case SO_BREAK_RECORD: {
      std::string row;
      for (size_t i = 0; i < record_.size(); ++i) {
        if (i != 0) row += '\t';
        row += record_[i];
      }
      if (recordKeys_ && recordKey_) {
        if (!record_.empty()) row += '\t';
        row += std::to_string(*recordKey_);
      }
      Emit(row + "\n");
      record_.clear();
      break;
    }
    case SO_BREAK_ARCHIVEMEMBER: {
      // number, path/name, size, packed size, method, date and time, CRC,
      // status letters, and the member's comment when it has one
      std::string name, path, size, packed, date, time, method, crc, flags, comment;
      for (const auto& [field, value] : member_) {
        switch (field) {
          case SO_ARCFIELD_NAME: name = value; break;
          case SO_ARCFIELD_PATH: path = value; break;
          case SO_ARCFIELD_SIZE: size = value; break;
          case SO_ARCFIELD_PACKEDSIZE: packed = value; break;
          case SO_ARCFIELD_DATE: date = value; break;
          case SO_ARCFIELD_TIME: time = value; break;
          case SO_ARCFIELD_METHOD: method = value; break;
          case SO_ARCFIELD_CRC: crc = value; break;
          case SO_ARCFIELD_FLAGS: flags = value; break;
          case SO_ARCFIELD_COMMENT: comment = value; break;
          default: break;
        }
      }
      std::string row = std::to_string(members_++) + "\t" + (path.empty() ? name : path + "/" + name) + "\t" +
                        size + "\t" + packed + "\t" + method + "\t" + date + " " + time + "\t" + crc + "\t" +
                        flags;
      if (!comment.empty()) row += "\t" + comment;
      Emit(row + "\n");
      member_.clear();
      break;
    }
    case SO_BREAK_SCANLINE:
    case SO_BREAK_VECTORRECORD: break;
    case SO_BREAK_SECTION:
    case SO_BREAK_EOF: EndSection(); break;
    default: break;
  }
}

void Renderer::OnCall(const Call& c) {
  Take(c);
  Bound();
}

void Renderer::Take(const Call& c) {
  switch (c.id) {
    case SO_EMITCHAR:
      if (sectionType_ == SO_SECTION_TEXT || sectionType_ < 0) Character(static_cast<uint16_t>(c.arg(0)));
      break;
    case SO_EMITCLASSCHAR:
      if (c.arg(1) != SO_CLASS_COMMANDTEXT && c.arg(1) != SO_CLASS_MARKUP) {
        Character(static_cast<uint16_t>(c.arg(0)));
      }
      break;
    case SO_EMITSPECIAL: Special(c.arg(0)); break;
    case SO_BREAK:
      if (c.arg(0) == SO_BREAK_RECORD) recordKey_ = c.arg(1);
      Break(c.arg(0));
      recordKey_.reset();
      break;
    case SO_SETSUBDOCTYPE: {
      // Printed when a sub-document begins or changes kind; the same kind
      // again is the plug-in restoring its state at a read's start.
      const std::string label = SubdocLabel(c.arg(0));
      if (!subdocs_.empty()) {
        Subdoc& open = subdocs_.back();
        if (open.shown && open.label == label) break;
        open = {label, true};
      }
      Emit("[" + label + "]\n");
      break;
    }
    case SO_EMBEDGRAPHIC:
      Flush();
      if (!c.recordNull) line_ += DescribeGraphicRef(c.As<SoGraphicRef>());
      break;
    case SO_BEGINTABLE: ++tableDepth_; break;
    case SO_ENDTABLE:
      if (tableDepth_ > 0) --tableDepth_;
      break;
    case SO_BEGINDOCPROPERTY:
      Flush();
      savedLines_.push_back(TakeLine());
      inProperty_ = true;
      propertyLabel_ = PropertyLabel(c.As<SoDocProperty>().kind);
      break;
    case SO_ENDDOCPROPERTY:
      Flush();
      if (!begun_) Emit("[" + propertyLabel_ + ": ");
      EmitHeldTabs();
      Emit(line_ + "]\n");
      line_.clear();
      begun_ = false;
      RestoreLine();
      inProperty_ = false;
      break;
    case SO_SETSECTIONTYPE:
      if (sections_++ > 0) Emit("\n");
      sectionType_ = static_cast<int>(c.arg(0));
      columnOrder_ = false;
      headerDone_ = false;
      storages_.clear();
      fieldFormats_.clear();
      dateBase_ = 0;
      titles_.clear();
      member_.clear();
      members_ = 0;
      rangeFirst_ = 1;
      rangeLast_ = 0;
      break;
    case SO_SETSECTIONNAME: {
      std::string name;
      converter_->Append(c.Text(), name);
      Emit("== " + name + " ==\n");
      break;
    }
    case SO_DEFINECOLUMN: {
      const auto col = c.As<SoColumnInfo>();
      std::string title;
      converter_->Append(std::string_view(col.title, strnlen(col.title, sizeof col.title)), title);
      titles_.push_back(title);
      break;
    }
    case SO_SETSHEETINFO:
      columnOrder_ = true;
      rows_ = c.As<SoSheetInfo>().rows;
      break;
    case SO_GETCOLUMNRANGE:
      rangeFirst_ = c.range[0];
      rangeLast_ = c.range[1];
      break;
    case SO_EMITCELL: {
      const auto cell = c.As<SoValueCell>();
      // A decimal cell holds 8 bytes of its 10 (a field's value all 10).
      const size_t size = cell.format.storage == SO_STORAGE_DECIMAL ? kCellDecimalBytes : sizeof cell.value;
      cellValue_ = StoredValue(cell.format.storage, std::span<const uint8_t>(cell.value, size),
                               cell.format.flags, CountsPlaces(cell.format.display) ? cell.format.decimals : 0);
      break;
    }
    case SO_EMITCELLTEXT:
    case SO_EMITCELLTEXTMORE:
    case SO_EMITFIELDTEXT:
    case SO_EMITFIELDTEXTMORE:
      cellText_.append(c.Text());
      if (c.id >= SO_EMITFIELDTEXT && c.arg(1) == 0) {
        record_.push_back(TakeCellText());
      }
      break;
    case SO_DEFINEFIELD: {
      const auto f = c.As<SoFieldInfo>();
      std::string name;
      converter_->Append(std::string_view(f.name, strnlen(f.name, sizeof f.name)), name);
      titles_.push_back(name);
      fieldFormats_.push_back(f.format);
      break;
    }
    case SO_SETDATEBASE: dateBase_ = static_cast<uint32_t>(c.arg(0)); break;
    case SO_ENDFIELDS: {
      std::string header;
      for (size_t i = 0; i < titles_.size(); ++i) header += (i ? "\t" : "") + titles_[i];
      Emit(header + "\n");
      break;
    }
    case SO_EMITFIELD: {
      std::string value;
      if (!c.dataNull) {
        if (c.storage == SO_STORAGE_TEXT) {
          converter_->Append(c.Text(), value);
        } else if (c.storage >= 0) {
          const size_t field = record_.size();
          SoNumberFormat format{};
          format.storage = static_cast<uint16_t>(c.storage);
          if (field < fieldFormats_.size() && fieldFormats_[field].storage == format.storage) {
            format = fieldFormats_[field];
          }
          value = FieldValue(format, dateBase_, c.data);
        }
      }
      record_.push_back(value);
      break;
    }
    case SO_EMITARCHIVEFIELD: {
      const int64_t field = c.arg(0);
      std::string value;
      if (field == SO_ARCFIELD_SIZE) {
        value = std::to_string(Load<uint32_t>(c.data));
      } else if (field == SO_ARCFIELD_METHOD || field == SO_ARCFIELD_DATE ||
                 field == SO_ARCFIELD_TIME || field == SO_ARCFIELD_VERSION) {
        const auto w = Load<uint16_t>(c.data);
        if (field == SO_ARCFIELD_DATE) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", 1980 + (w >> 9), (w >> 5) & 15, w & 31);
          value = buffer;
        } else if (field == SO_ARCFIELD_TIME) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", w >> 11, (w >> 5) & 63, (w & 31) * 2);
          value = buffer;
        } else if (field == SO_ARCFIELD_METHOD) {
          value = MethodName(w);
        } else {
          value = std::to_string(w);
        }
      } else {
        const auto* text = reinterpret_cast<const char*>(c.data.data());
        converter_->Append(std::string_view(text, strnlen(text, c.data.size())), value);
      }
      member_.emplace_back(field, value);
      break;
    }
    case SO_DEFINEBITMAP: {
      const auto h = c.As<SoBitmapHeader>();
      summary_ = "[bitmap " + std::to_string(h.width) + " x " + std::to_string(h.height) + ", " +
                 std::to_string(h.bitsPerPixel) + " bits per pixel";
      break;
    }
    case SO_EMITSCANLINES: ++units_; break;
    case SO_DEFINEVECTOR: {
      const auto h = c.As<SoVectorHeader>();
      summary_ = "[drawing " + std::to_string(h.left) + "," + std::to_string(h.top) + " to " +
                 std::to_string(h.right) + "," + std::to_string(h.bottom) + " at " +
                 std::to_string(h.xUnitsPerInch) + " units per inch";
      break;
    }
    case SO_DRAWOBJECT: ++units_; break;
    default: break;
  }
}

}  // namespace sf::host
