// Reading Word for Windows 6 documents through the host.
#include <benchmark/benchmark.h>

#include <string>

#include "cfb_writer.hpp"
#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::cfb_writer::PutLe16;
using sf::cfb_writer::PutLe32;

// The piece table (pieces of 4 KB over the text where it stands), then the
// document as the WordDocument stream of a compound file, beside `others`.
Bytes Finish(Bytes& b, uint32_t textLength, uint32_t textAt, std::vector<sf::cfb_writer::Node> others = {}) {
  // The piece table goes at the present end of the stream, so b must already hold its header, text
  // and tables; the header must reach past offset 360.
  const auto area = static_cast<uint32_t>(b.size());
  std::vector<uint32_t> cps;
  // Piece boundaries in characters, one more than there are pieces: a text of 10000 gives 0, 4096,
  // 8192, 10000 and k = 3. One byte is one character here, so the same numbers serve as byte
  // distances.
  for (uint32_t at = 0; at < textLength; at += 4096) cps.push_back(at);
  cps.push_back(textLength);
  const auto k = static_cast<uint32_t>(cps.size() - 1);
  // The byte 2 introduces the piece table; a 32-bit length follows, then k + 1 boundaries and k
  // descriptors of 8 bytes.
  b.push_back(2);
  const size_t lengthAt = b.size();
  b.resize(b.size() + 4 + 4 * (k + 1) + 8 * k, 0);
  // The length leaves out the marker and itself: for k = 3 it is 16 + 24 = 40.
  PutLe32(b, lengthAt, 4 * (k + 1) + 8 * k);
  for (uint32_t i = 0; i <= k; ++i) PutLe32(b, lengthAt + 4 + 4 * i, cps[i]);
  const size_t desc = lengthAt + 4 + 4 * (k + 1);
  // Each descriptor holds the piece's position in the stream at its offset 2; its other bytes stay
  // zero.
  for (uint32_t i = 0; i < k; ++i) PutLe32(b, desc + 8 * i + 2, textAt + cps[i]);
  PutLe32(b, 352, area);
  // Measured after the table is complete, and unlike the inner length it includes the five bytes
  // in front: 45 for k = 3.
  PutLe32(b, 356, static_cast<uint32_t>(b.size() - area));
  using sf::cfb_writer::Node;
  // The header fields are set before this point because b is handed over here as the finished
  // stream.
  others.insert(others.begin(), Node::Stream("WordDocument", b));
  return sf::cfb_writer::Write(Node::Storage("Root Entry", std::move(others))).bytes;
}

// A compound document whose WordDocument stream holds textBytes of
// paragraphs in pieces of about 4 KB, stored in the file in order.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "caf\xE9"};
  std::string text;
  // Stops after the paragraph that reaches textBytes, so the text runs over by up to one
  // paragraph. Paragraph numbers and shifted word order keep the paragraphs from being identical.
  for (unsigned n = 0; text.size() < textBytes; ++n) {
    if (n % 3 == 0) text += '\t';
    text += "Paragraph " + std::to_string(n) + ": ";
    for (unsigned w = 0; w < 40; ++w) text += std::string(kWords[(n + w) % 12]) + ' ';
    text += '\r';
  }
  constexpr uint32_t kTextAt = 512;
  Bytes b(kTextAt, 0);
  PutLe16(b, 0, 0xA5DC);
  PutLe16(b, 2, 101);
  // Offset 24 of the header holds where the text starts and offset 52 its length in characters.
  PutLe32(b, 24, kTextAt);
  PutLe32(b, 52, static_cast<uint32_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return Finish(b, static_cast<uint32_t>(text.size()), kTextAt);
}

// Runs of one kind written as 512-byte pages (entries of entrySize bytes;
// character properties a count byte and a list, paragraph properties a
// word count and as many words), and the bin table that finds them.
struct Run {
  // Positions in the stream, not in the text, with `to` just past the last byte. WritePages stores
  // one boundary between neighbours, so runs must be in order and each must start where the one
  // before ends.
  uint32_t from, to;
  Bytes props;  // already with its count byte
};

// Appends the pages to b and then the bin table, and records that table's position and length in
// the header at binAt. `runs` must not be empty.
void WritePages(Bytes& b, const std::vector<Run>& runs, uint32_t entrySize, uint32_t binAt) {
  std::vector<uint32_t> firsts, pages;
  size_t i = 0;
  while (i < runs.size()) {
    // Pages are found by number, position / 512, so each must start on a multiple of 512.
    b.resize((b.size() + 511) / 512 * 512, 0);
    Bytes p(512, 0);
    // As many runs as fit with their properties.
    size_t count = 0;
    // The page holds one boundary more than runs; these 4 bytes are for the extra one.
    uint32_t used = 4;
    while (i + count < runs.size() && count < 100) {
      // A run costs its boundary, its entry and its properties rounded up to an even size. A
      // character run with 3 property bytes needs 4 + 1 + 4 = 9.
      const uint32_t need = 4 + entrySize + static_cast<uint32_t>((runs[i + count].props.size() + 1) / 2 * 2);
      // Stopping at 500 leaves room for rounding and for the count in the last byte. A single run
      // must fit on an empty page, so its need may not exceed 496.
      if (used + need > 500) break;
      used += need;
      ++count;
    }
    const auto r = static_cast<uint32_t>(count);
    // The last byte of a page tells how many runs it has, and from that a reader works out where
    // the entries start.
    p[511] = static_cast<uint8_t>(r);
    // Properties start after the boundaries and entries, on an even offset, because an entry
    // stores half the offset in one byte. With 51 one-byte entries that is 208 + 51 = 259, rounded
    // to 260 and stored as 130.
    uint32_t prop = (4 * (r + 1) + entrySize * r + 1) / 2 * 2;
    for (uint32_t j = 0; j < r; ++j) {
      const Run& run = runs[i + j];
      PutLe32(p, 4 * j, run.from);
      // Sets the first byte of the entry; in the 7-byte paragraph entries the other six stay zero.
      p[4 * (r + 1) + entrySize * j] = static_cast<uint8_t>(prop / 2);
      std::copy(run.props.begin(), run.props.end(), p.begin() + prop);
      prop = (prop + static_cast<uint32_t>(run.props.size()) + 1) / 2 * 2;
    }
    // Closes the last run on the page.
    PutLe32(p, 4 * r, runs[i + count - 1].to);
    firsts.push_back(runs[i].from);
    pages.push_back(static_cast<uint32_t>(b.size() / 512));
    b.insert(b.end(), p.begin(), p.end());
    i += count;
  }
  const auto bin = static_cast<uint32_t>(b.size());
  const auto k = static_cast<uint32_t>(pages.size());
  // The bin table has the same shape as a page's start: k + 1 boundaries, then k page numbers,
  // here of 16 bits. Page numbers of that size reach the first 32 MB of the stream.
  b.resize(b.size() + 4 * (k + 1) + 2 * k, 0);
  for (uint32_t j = 0; j < k; ++j) {
    PutLe32(b, bin + 4 * j, firsts[j]);
    PutLe16(b, bin + 4 * (k + 1) + 2 * j, static_cast<uint16_t>(pages[j]));
  }
  // The end of the last run closes the table; the other boundaries are the first positions of the
  // pages.
  PutLe32(b, bin + 4 * k, runs.back().to);
  PutLe32(b, binAt, bin);
  PutLe32(b, binAt + 4, 4 * (k + 1) + 2 * k);
}

// The same text formatted: a style sheet (a normal style and a body style
// with an indent and two tab stops), a font table, paragraph runs, a
// bold and an italic word a paragraph in character runs, and after every
// eighth paragraph a row of two cells with table borders. With pictures,
// every fourth paragraph ends in a picture: one of four metafiles stored
// before the text, and every sixteenth an embedded object of the
// "ObjectPool" storage (four objects, two with a Macintosh picture).
constexpr uint32_t kPictureBytes = 2048;
constexpr uint32_t kPictures = 4;

Bytes MakeFormatted(size_t textBytes, bool pictures) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "caf\xE9"};
  // Pictures stand between header and text, so the text moves from 512 to 512 + 4 * 2048 = 8704.
  // Run positions are computed from this before b exists, so b must be filled to exactly this size
  // when the text is added.
  const uint32_t kTextAt = 512 + (pictures ? kPictures * kPictureBytes : 0);
  std::string text;
  std::vector<Run> paras, chars;
  // Appends one paragraph to the text and its run to paras, which keeps the two in step. The
  // properties are a count of 16-bit words, the style number and the list: {5, 3} becomes {2, 1,
  // 0, 5, 3}, an empty list {1, 1, 0}.
  auto para = [&](const std::string& t, Bytes list) {
    const auto from = static_cast<uint32_t>(kTextAt + text.size());
    text += t;
    Bytes body = {1, 0};  // style 1
    body.insert(body.end(), list.begin(), list.end());
    // The count is in words, so an odd body is padded to even.
    if (body.size() % 2 != 0) body.push_back(0);
    Bytes props = {static_cast<uint8_t>(body.size() / 2)};
    props.insert(props.end(), body.begin(), body.end());
    paras.push_back({from, static_cast<uint32_t>(kTextAt + text.size()), props});
  };
  const Bytes cell = {24, 1};
  // The paragraph that ends a row carries the cells' code 24 and also code 25, then the row's
  // borders and the cell edges 0, 4000 (0xA0, 0x0F) and 8000 (0x40, 0x1F).
  const Bytes row = {24, 1, 25, 1, 187, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0,
                     190, 15, 0, 2, 0, 0, 0xA0, 0x0F, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (unsigned n = 0; text.size() < textBytes; ++n) {
    std::string t;
    if (n % 3 == 0) t += '\t';
    t += "Paragraph " + std::to_string(n) + ": ";
    // Read before para() lengthens the text, so it is the position of this paragraph's first byte;
    // the offsets within t are added to it.
    const auto start = static_cast<uint32_t>(kTextAt + text.size());
    uint32_t boldAt = 0, italicAt = 0;
    for (unsigned w = 0; w < 40; ++w) {
      if (w == 5) boldAt = static_cast<uint32_t>(t.size());
      if (w == 20) italicAt = static_cast<uint32_t>(t.size());
      t += std::string(kWords[(n + w) % 12]) + ' ';
    }
    const bool picture = pictures && n % 4 == 1;
    const auto pictureAt = static_cast<uint32_t>(t.size());
    if (picture) t += '\x01';
    t += '\r';
    // These runs must cover the paragraph without gaps, its end mark included. The formatted ones
    // are five bytes long whatever the word, so a longer word is covered in part and a shorter one
    // together with what follows it.
    chars.push_back({start, start + boldAt, {0}});
    chars.push_back({start + boldAt, start + boldAt + 5, {2, 85, 1}});
    chars.push_back({start + boldAt + 5, start + italicAt, {0}});
    // Five property bytes: code 86 for italic, then code 93 with a 16-bit 1, the second font of
    // the table below (Arial).
    chars.push_back({start + italicAt, start + italicAt + 5, {5, 86, 1, 93, 1, 0}});
    if (picture) {
      // Code 68 (the position, or an object's number) and the special bit;
      // objects also code 75.
      const unsigned k = n / 4;
      // k counts the pictures. The first object is at k = 15, paragraph 61, and gets number 1; k =
      // 31 gets number 2, and after 4 the numbers start again. Other pictures cycle through
      // positions 512, 2560, 4608 and 6656.
      const bool object = k % 16 == 15;
      const uint32_t pos = object ? k / 16 % kPictures + 1 : 512 + k % kPictures * kPictureBytes;
      Bytes props = {8, 68, 0, 0, 0, 0, 0, 117, 1};
      // The position or number fills bytes 3 to 6; the byte after code 68 is left zero.
      PutLe32(props, 3, pos);
      if (object) props.insert(props.end(), {75, 1});
      // The count leaves out its own byte, so it is set after the optional code is added: 8 for a
      // picture, 10 for an object.
      props[0] = static_cast<uint8_t>(props.size() - 1);
      chars.push_back({start + italicAt + 5, start + pictureAt, {0}});
      // The picture's mark is a single character, so its properties get a one-byte run of their
      // own and the paragraph's remaining text is split around it.
      chars.push_back({start + pictureAt, start + pictureAt + 1, props});
      chars.push_back({start + pictureAt + 1, static_cast<uint32_t>(start + t.size()), {0}});
    } else {
      chars.push_back({start + italicAt + 5, static_cast<uint32_t>(start + t.size()), {0}});
    }
    para(t, n % 5 == 0 ? Bytes{5, 3} : Bytes{});
    // A row is three paragraphs: two cells, each ended by byte 7, and a lone byte 7 with the row's
    // properties. One plain character run spans the three, which keeps chars without gaps.
    if (n % 8 == 7) {
      const auto at = static_cast<uint32_t>(kTextAt + text.size());
      para("first cell\x07", cell);
      para("second cell\x07", cell);
      para("\x07", row);
      chars.push_back({at, static_cast<uint32_t>(kTextAt + text.size()), {0}});
    }
  }
  // A run without properties is written with no property offset.
  for (Run& r : chars) {
    if (r.props.size() == 1 && r.props[0] == 0) r.props.clear();
  }
  Bytes b(512, 0);  // the header; the pictures, if any, then the text
  PutLe16(b, 0, 0xA5DC);
  PutLe16(b, 2, 101);
  PutLe32(b, 24, kTextAt);
  PutLe32(b, 52, static_cast<uint32_t>(text.size()));
  // Each picture must take exactly kPictureBytes, or both the positions in the character runs and
  // the start of the text would be off.
  for (uint32_t i = 0; pictures && i < kPictures; ++i) {
    // A metafile picture: a 68-byte header (goal 1440 x 1440, scales
    // 1000), then its data.
    Bytes pic(kPictureBytes, static_cast<uint8_t>(0x20 + i));
    PutLe32(pic, 0, kPictureBytes);
    PutLe16(pic, 4, 68);
    PutLe16(pic, 6, 8);
    PutLe16(pic, 28, 1440);
    PutLe16(pic, 30, 1440);
    PutLe16(pic, 32, 1000);
    PutLe16(pic, 34, 1000);
    // Clears header bytes 36 to 67, which would otherwise hold the fill byte of the data.
    std::fill(pic.begin() + 36, pic.begin() + 68, 0);
    b.insert(b.end(), pic.begin(), pic.end());
  }
  b.insert(b.end(), text.begin(), text.end());
  // The style sheet: normal, and "Body" based on it.
  {
    const auto at = static_cast<uint32_t>(b.size());
    // A header length of 2, then the number of styles, 2. The count must match the calls to
    // style() below.
    Bytes sheet = {2, 0, 2, 0};
    // Appends one definition: fixed part, name, paragraph list, character list, each padded to an
    // even size. Styles are numbered by their order here, so the calls must run 0, 1.
    auto style = [&sheet](uint16_t number, uint16_t basedOn, const char* name, Bytes paraList, Bytes charList) {
      Bytes def(8, 0);
      // The low four bits give the kind, 1 for a paragraph style, and the twelve above them the
      // base style; 0xFFF means no base.
      PutLe16(def, 2, static_cast<uint16_t>(1 | (basedOn << 4)));
      const std::string n = name;
      def.push_back(static_cast<uint8_t>(n.size()));
      def.insert(def.end(), n.begin(), n.end());
      def.push_back(0);
      if (n.size() % 2 != 0) def.push_back(0);
      Bytes p = {static_cast<uint8_t>(number), 0};
      p.insert(p.end(), paraList.begin(), paraList.end());
      // The length excludes the padding byte, which a reader skips because the next part begins on
      // an even offset. The paragraph list counts the style number in front of it.
      def.push_back(static_cast<uint8_t>(p.size()));
      def.push_back(0);
      def.insert(def.end(), p.begin(), p.end());
      if (p.size() % 2 != 0) def.push_back(0);
      def.push_back(static_cast<uint8_t>(charList.size()));
      def.push_back(0);
      def.insert(def.end(), charList.begin(), charList.end());
      if (charList.size() % 2 != 0) def.push_back(0);
      sheet.push_back(static_cast<uint8_t>(def.size()));
      sheet.push_back(static_cast<uint8_t>(def.size() >> 8));
      sheet.insert(sheet.end(), def.begin(), def.end());
    };
    style(0, 0xFFF, "Normal", {}, {99, 24, 0});
    // An indent of 1440 with the first line at -480 (0xFE20), then two tab stops at 4000 and 8000.
    style(1, 0, "Body", {17, 0xA0, 0x05, 19, 0x20, 0xFE, 15, 8, 0, 2, 0xA0, 0x0F, 0x40, 0x1F, 0, 2}, {});
    b.insert(b.end(), sheet.begin(), sheet.end());
    PutLe32(b, 96, at);
    PutLe32(b, 100, static_cast<uint32_t>(sheet.size()));
  }
  {
    const auto at = static_cast<uint32_t>(b.size());
    // Two bytes kept for the table's total size, which counts them too and is set once the fonts
    // are in.
    b.resize(b.size() + 2, 0);
    for (const char* f : {"Times New Roman", "Arial"}) {
      const std::string n = f;
      // The length leaves out its own byte: five zeros, the name and its closing zero, so 11 for
      // "Arial".
      b.push_back(static_cast<uint8_t>(n.size() + 6));
      for (int i = 0; i < 5; ++i) b.push_back(0);
      b.insert(b.end(), n.begin(), n.end());
      b.push_back(0);
    }
    PutLe16(b, at, static_cast<uint16_t>(b.size() - at));
    PutLe32(b, 208, at);
    PutLe32(b, 212, static_cast<uint32_t>(b.size() - at));
  }
  // Character runs use one-byte entries and paragraph runs 7-byte ones; 184 and 192 are the header
  // places of their bin tables. Both calls add to b, so they come before Finish takes it.
  WritePages(b, chars, 1, 184);
  WritePages(b, paras, 7, 192);
  std::vector<sf::cfb_writer::Node> others;
  if (pictures) {
    using sf::cfb_writer::Node;
    std::vector<Node> objects;
    // Counts from 1 because the character runs refer to objects 1 to 4; the number ends the
    // storage's name, as in "_000000001".
    for (uint32_t i = 1; i <= kPictures; ++i) {
      Bytes presentation(76, 0);
      PutLe32(presentation, 20, 2880);
      PutLe32(presentation, 24, 1440);
      PutLe32(presentation, 44, 1000);
      PutLe32(presentation, 48, 1000);
      std::vector<Node> streams = {Node::Stream("\x03PIC", presentation),
                                   Node::Stream("\x03META", Bytes(1024, 0x4D))};
      // Objects 2 and 4 carry the Macintosh picture as well.
      if (i % 2 == 0) streams.push_back(Node::Stream("\x03PICT", Bytes(1024, 0x50)));
      objects.push_back(Node::Storage("_00000000" + std::to_string(i), std::move(streams)));
    }
    others.push_back(Node::Storage("ObjectPool", std::move(objects)));
  }
  // The piece table is added last, and the pool goes beside the document stream, not inside it.
  return Finish(b, static_cast<uint32_t>(text.size()), kTextAt, std::move(others));
}

// The one-argument forms give main a function of the same shape as MakeDocument to pass on.
Bytes MakeFormatted(size_t textBytes) { return MakeFormatted(textBytes, false); }
Bytes MakePictures(size_t textBytes) { return MakeFormatted(textBytes, true); }

const Bytes& Formatted() {
  // The 5 MB is the length of the text; styles, pages and tables come on top.
  static const Bytes doc = MakeFormatted(5u << 20);
  return doc;
}

const Bytes& WithPictures() {
  static const Bytes doc = MakePictures(5u << 20);
  return doc;
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WINWORD6_SAMPLE);
  return doc;
}

// Shared by the four documents, with the plug-in loaded on the first call. The bytes are generated
// or read while the arguments are evaluated, before the measured reading starts.
void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WINWORD6_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1082, "bench.doc", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Word6_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Word6_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Word6_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Word6_Formatted_PluginAlone(benchmark::State& s) { ReadAll(s, Formatted(), OutputMode::NoOp); }
void BM_Word6_Formatted_HostDecoding(benchmark::State& s) { ReadAll(s, Formatted(), OutputMode::Decode); }
void BM_Word6_Formatted_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Formatted(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Word6_Pictures_PluginAlone(benchmark::State& s) { ReadAll(s, WithPictures(), OutputMode::NoOp); }
void BM_Word6_Pictures_HostDecoding(benchmark::State& s) { ReadAll(s, WithPictures(), OutputMode::Decode); }
void BM_Word6_Pictures_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, WithPictures(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Word6_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Word6_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Word6_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Formatted_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Formatted_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Formatted_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Pictures_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Pictures_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Pictures_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Word6_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

// --write FILE [MB] gives the plain generated document, --write-formatted
// FILE [MB] the formatted one and --write-pictures FILE [MB] the formatted
// one with pictures, to time other readers on.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--write-formatted") {
    // argv holds pointers to writable characters, so a string literal cannot be put there; the
    // static array also stays valid throughout the call.
    static char write[] = "--write";
    // sfbench::Main is given the plain option name, and the different generator decides what gets
    // written. The file name and size behind it stay in place.
    argv[1] = write;
    return sfbench::Main(argc, argv, MakeFormatted);
  }
  if (argc >= 3 && std::string(argv[1]) == "--write-pictures") {
    static char write[] = "--write";
    argv[1] = write;
    return sfbench::Main(argc, argv, MakePictures);
  }
  return sfbench::Main(argc, argv, MakeDocument);
}
