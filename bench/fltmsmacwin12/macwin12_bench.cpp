// A large Word for Windows 2 document, generated: paragraphs of text with
// tabs, one piece per few paragraphs stored out of order in the file (so
// that every piece is found through the piece table), a character run
// every few words and a paragraph run per paragraph on 512-byte run pages.
// The formatted one has the same text with formatting: character runs
// that toggle bold and italic and change the font, paragraphs with
// indents and a tab stop, a two-cell table row and a SYMBOL field every
// few paragraphs, a normal style of its own. The one with pictures is the
// formatted one with a picture at the end of every fourth paragraph (two
// metafiles stored before the text, in turn).
//
//   fltmsmacwin12_bench [benchmark flags]             runs the benchmarks
//   fltmsmacwin12_bench --write FILE [MB]             writes the plain document
//   fltmsmacwin12_bench --write-formatted FILE [MB]   writes the formatted one
//   fltmsmacwin12_bench --write-pictures FILE [MB]    writes the one with pictures
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPage = 512;
constexpr uint32_t kHeader = 512;
constexpr uint32_t kPictureBytes = 2048;
constexpr uint32_t kPictures = 2;

void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Add16(Bytes& b, uint32_t v) { Put16(b, b.size(), v); }
void Add32(Bytes& b, uint32_t v) { Put32(b, b.size(), v); }

// Run pages over the boundaries (file positions, ascending), up to 100 runs
// a page (80 with properties). Run j takes the properties blobs[kinds[j]]
// (kind 0 or no kinds: none), each blob stored once a page from its end;
// paragraph blobs count in words. Appends the bin table's boundaries and
// pages to `bins`.
void AddRunPages(Bytes& f, const std::vector<uint32_t>& bounds, std::vector<uint32_t>& binBounds,
                 std::vector<uint16_t>& binPages, const std::vector<uint8_t>& kinds = {},
                 const std::vector<Bytes>& blobs = {}, bool para = false) {
  size_t i = 0;
  while (i + 1 < bounds.size()) {
    const size_t runs = std::min<size_t>(kinds.empty() ? 100 : 80, bounds.size() - 1 - i);
    const auto at = static_cast<uint32_t>(f.size());
    f.resize(at + kPage, 0);
    for (size_t j = 0; j <= runs; ++j) Put32(f, at + 4 * j, bounds[i + j]);
    f[at + kPage - 1] = static_cast<uint8_t>(runs);
    if (!kinds.empty()) {
      std::vector<uint8_t> offsets(blobs.size(), 0);
      uint32_t free = kPage - 1;
      for (size_t k = 1; k < blobs.size(); ++k) {
        free = (free - static_cast<uint32_t>(blobs[k].size()) - 1) & ~1u;
        f[at + free] = static_cast<uint8_t>(para ? blobs[k].size() / 2 : blobs[k].size());
        std::copy(blobs[k].begin(), blobs[k].end(), f.begin() + at + free + 1);
        offsets[k] = static_cast<uint8_t>(free / 2);
      }
      for (size_t j = 0; j < runs; ++j) f[at + 4 * (runs + 1) + j] = offsets[kinds[i + j]];
    }
    binBounds.push_back(bounds[i]);
    binPages.push_back(static_cast<uint16_t>(at / kPage));
    i += runs;
  }
  binBounds.push_back(bounds.back());
}

uint32_t AddBinTable(Bytes& f, const std::vector<uint32_t>& bounds, const std::vector<uint16_t>& pages) {
  const auto at = static_cast<uint32_t>(f.size());
  for (uint32_t b : bounds) Add32(f, b);
  for (uint16_t p : pages) Add16(f, p);
  return static_cast<uint32_t>(f.size()) - at;
}

// The properties the formatted document's runs take (0: none).
enum CharKind : uint8_t { kPlainChars, kBold, kItalic, kFont, kSpecial, kPicture };
enum ParaKind : uint8_t { kNoPara, kIndented, kCell, kRowEnd };

Bytes ParaBlob(std::initializer_list<uint8_t> list) {
  Bytes b = {0, 0, 0, 0, 0, 0, 0};
  for (uint8_t c : list) b.push_back(c);
  if (b.size() % 2 != 0) b.push_back(0);
  return b;
}

// The picture blobs: the special bit and the picture position (byte 14).
const std::vector<Bytes>& CharBlobs() {
  static const std::vector<Bytes> blobs = [] {
    std::vector<Bytes> b = {{}, {0x01}, {0x02}, {0, 0, 0x02, 0, 1, 0}, {0, 0x02}};
    for (uint32_t k = 0; k < kPictures; ++k) {
      Bytes image(18, 0);
      image[1] = 0x02;
      Put32(image, 14, kHeader + k * kPictureBytes);
      b.push_back(image);
    }
    return b;
  }();
  return blobs;
}

// A metafile picture: a short header, or a 68-byte one with its sizes.
Bytes Picture(uint32_t k) {
  Bytes p(kPictureBytes, static_cast<uint8_t>(0x30 + k));
  const uint32_t header = k % 2 == 0 ? 8 : 68;
  Put32(p, 0, kPictureBytes);
  Put16(p, 4, header);
  Put16(p, 6, 8);
  if (header > 8) {
    std::fill(p.begin() + 8, p.begin() + 68, 0);
    Put16(p, 28, 2880);
    Put16(p, 30, 1440);
    Put16(p, 32, 1000);
    Put16(p, 34, 1000);
  }
  return p;
}

const std::vector<Bytes>& ParaBlobs() {
  // Indents 720 / -360 and a stop at 1440; a cell; a row end with two
  // cells of 2000 and 3000 twips, single borders.
  static const std::vector<Bytes> blobs = {
      {},
      ParaBlob({17, 0xD0, 0x02, 19, 0x98, 0xFE, 15, 5, 0, 1, 0xA0, 0x05, 0}),
      ParaBlob({24, 1}),
      ParaBlob({24, 1, 25, 1, 152, 27, 0, 2, 0, 0, 0xD0, 0x07, 0xB8, 0x0B, 0, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08,
                0, 0, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0})};
  return blobs;
}

Bytes MakeDocument(size_t textBytes, bool formatted, bool pictures = false) {
  const uint32_t textStart = kHeader + (pictures ? kPictures * kPictureBytes : 0);
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  // The pieces' text, in the order of the document.
  std::vector<std::string> pieces;
  const size_t pieceCount = std::min<size_t>(5000, textBytes / 900 + 1);
  const size_t perPiece = textBytes / pieceCount + 1;
  unsigned n = 0;
  for (size_t k = 0; k < pieceCount; ++k) {
    std::string piece;
    while (piece.size() < perPiece) {
      if (formatted && n % 8 == 6) piece += "cell one\x07" "cell two\x07" "\x07";
      piece += "Paragraph " + std::to_string(n) + "\t";
      if (formatted && n % 8 == 5) piece += "\x13SYMBOL 183 \\f \"Symbol\" \\s 10\x14\xb7\x15";
      for (int w = 0; w < 14; ++w) piece += std::string(kWords[(n + static_cast<unsigned>(w)) % 12]) + " ";
      if (pictures && n % 4 == 1) piece += '\x01';
      piece += "\r\n";
      ++n;
    }
    pieces.push_back(piece);
  }
  // Stored pair by pair the other way round.
  std::vector<size_t> order(pieces.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k ^ 1u;
  if (order.size() % 2 == 1) order.back() = order.size() - 1;
  Bytes f(kHeader, 0);
  for (uint32_t k = 0; pictures && k < kPictures; ++k) {
    const Bytes p = Picture(k);
    f.insert(f.end(), p.begin(), p.end());
  }
  std::vector<uint32_t> filePos(pieces.size());
  std::vector<uint32_t> charBounds{textStart}, paraBounds{textStart};
  std::vector<uint8_t> charKinds, paraKinds;
  unsigned runs = 0;
  uint32_t pictureCount = 0;
  for (size_t k : order) {
    filePos[k] = static_cast<uint32_t>(f.size());
    int words = 0;
    int cells = 0;
    auto charEnd = [&](uint8_t kind) {
      charBounds.push_back(static_cast<uint32_t>(f.size()));
      charKinds.push_back(kind);
    };
    for (char c : pieces[k]) {
      const auto u = static_cast<uint8_t>(c);
      if (formatted && u >= 19 && u <= 21) {
        // A field mark is a run of its own with the special bit.
        if (charBounds.back() != f.size()) charEnd(kPlainChars);
        f.push_back(u);
        charEnd(kSpecial);
        continue;
      }
      if (u == 1) {
        // A picture is a run of its own: the pictures in turn.
        if (charBounds.back() != f.size()) charEnd(kPlainChars);
        f.push_back(u);
        charEnd(static_cast<uint8_t>(kPicture + pictureCount++ % kPictures));
        continue;
      }
      f.push_back(u);
      if (c == ' ' && ++words % 4 == 0) charEnd(static_cast<uint8_t>(++runs % 4));
      if (c == '\x07' || c == '\n') {
        paraBounds.push_back(static_cast<uint32_t>(f.size()));
        paraKinds.push_back(c == '\n' ? kIndented : ++cells == 3 ? kRowEnd : kCell);
        if (c == '\n') cells = 0;
      }
    }
    if (charBounds.back() != f.size()) charEnd(kPlainChars);
  }
  if (!formatted) {
    charKinds.clear();
    paraKinds.clear();
  }
  const auto textEnd = static_cast<uint32_t>(f.size());
  f.resize((f.size() + kPage - 1) / kPage * kPage, 0);
  std::vector<uint32_t> charBins, paraBins;
  std::vector<uint16_t> charPages, paraPages;
  AddRunPages(f, charBounds, charBins, charPages, charKinds, CharBlobs());
  AddRunPages(f, paraBounds, paraBins, paraPages, paraKinds, ParaBlobs(), true);

  // One style; the formatted document's is 11 points.
  const auto style = static_cast<uint32_t>(f.size());
  for (uint32_t v : {0u, 2u}) Add16(f, v);
  if (formatted) {
    Add16(f, 11);
    for (int b : {8, 0, 0, 4, 0, 0, 0, 22, 0}) f.push_back(static_cast<uint8_t>(b));
  } else {
    Add16(f, 3);
    f.push_back(255);
  }
  Add16(f, 3);
  f.push_back(255);
  Add16(f, 1);
  f.push_back(0);
  f.push_back(222);
  const uint32_t styleLen = static_cast<uint32_t>(f.size()) - style;
  const auto fonts = static_cast<uint32_t>(f.size());
  Add16(f, 0);
  for (const char* name : {"Tms Rmn", "Helv"}) {
    f.push_back(static_cast<uint8_t>(std::strlen(name) + 3));
    Add16(f, 0x12);
    f.insert(f.end(), name, name + std::strlen(name) + 1);
  }
  Put16(f, fonts, static_cast<uint32_t>(f.size()) - fonts);
  const uint32_t fontLen = static_cast<uint32_t>(f.size()) - fonts;
  const auto charBin = static_cast<uint32_t>(f.size());
  const uint32_t charBinLen = AddBinTable(f, charBins, charPages);
  const auto paraBin = static_cast<uint32_t>(f.size());
  const uint32_t paraBinLen = AddBinTable(f, paraBins, paraPages);
  uint32_t mainLength = 0;
  for (const std::string& p : pieces) mainLength += static_cast<uint32_t>(p.size());
  const auto sections = static_cast<uint32_t>(f.size());
  Add32(f, 0);
  Add32(f, mainLength);
  Add16(f, 0);
  Add32(f, 0xFFFFFFFF);
  const auto settings = static_cast<uint32_t>(f.size());
  f.resize(f.size() + 16, 0);
  const auto area = static_cast<uint32_t>(f.size());
  f.push_back(2);
  Add16(f, static_cast<uint32_t>(12 * pieces.size() + 4));
  uint32_t cp = 0;
  for (const std::string& p : pieces) {
    Add32(f, cp);
    cp += static_cast<uint32_t>(p.size());
  }
  Add32(f, cp);
  for (size_t k = 0; k < pieces.size(); ++k) {
    Add16(f, 0);
    Add32(f, filePos[k]);
    Add16(f, 0);
  }
  const uint32_t areaLen = static_cast<uint32_t>(f.size()) - area;

  Put16(f, 0, 0xA5DB);
  Put16(f, 2, 0x2D);
  Put32(f, 24, textStart);
  Put32(f, 28, textEnd);
  Put32(f, 52, mainLength);
  auto pair = [&](size_t at, uint32_t pos, uint32_t len) {
    Put32(f, at, pos);
    Put16(f, at + 4, len);
  };
  pair(94, style, styleLen);
  pair(124, sections, 14);
  pair(160, charBin, charBinLen);
  pair(166, paraBin, paraBinLen);
  pair(178, fonts, fontLen);
  Put32(f, 274, settings);
  pair(286, area, areaLen);
  Put32(f, 32, static_cast<uint32_t>(f.size()));
  return f;
}

Bytes MakeWin2(size_t textBytes) { return MakeDocument(textBytes, false); }
Bytes MakeFormatted(size_t textBytes) { return MakeDocument(textBytes, true); }
Bytes MakePictures(size_t textBytes) { return MakeDocument(textBytes, true, true); }

enum class Kind { Plain, Formatted, Pictures };

const Bytes& Document(Kind kind) {
  static const Bytes plain = MakeWin2(5u << 20);
  static const Bytes rich = MakeFormatted(5u << 20);
  static const Bytes pictures = MakePictures(5u << 20);
  return kind == Kind::Plain ? plain : kind == Kind::Formatted ? rich : pictures;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections(), bool formatted = false,
             bool pictures = false) {
  static const auto plugin = sfbench::LoadPlugin(MACWIN12_PLUGIN);
  const Kind kind = pictures ? Kind::Pictures : formatted ? Kind::Formatted : Kind::Plain;
  sfbench::ReadAll(state, plugin, Document(kind), 1065, "bench.doc", mode, policy);
}

void BM_Win2_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_Win2_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }
// Each read begins where the last stopped: it must not cost more the
// further it is into the document.
void BM_Win2_StopAtEveryBreak(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every());
}
void BM_Win2Formatted_PluginAlone(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::NoOp, sf::host::BreakPolicy::Sections(), true);
}
void BM_Win2Formatted_HostDecoding(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Sections(), true);
}
void BM_Win2Formatted_StopAtEveryBreak(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every(), true);
}

void BM_Win2Pictures_PluginAlone(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::NoOp, sf::host::BreakPolicy::Sections(), true, true);
}
void BM_Win2Pictures_HostDecoding(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Sections(), true, true);
}
void BM_Win2Pictures_StopAtEveryBreak(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every(), true, true);
}

BENCHMARK(BM_Win2_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Formatted_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Formatted_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Formatted_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Pictures_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Pictures_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win2Pictures_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-formatted") == 0) {
    argv[1] = const_cast<char*>("--write");
    return sfbench::Main(argc, argv, MakeFormatted);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--write-pictures") == 0) {
    argv[1] = const_cast<char*>("--write");
    return sfbench::Main(argc, argv, MakePictures);
  }
  return sfbench::Main(argc, argv, MakeWin2);
}
