// Where the text and the property runs of a binary Word document lie, for
// the Word plug-ins that share this layout (Macintosh 4 and 5, Windows 1, 2
// and 6): the document's values read in its byte order, the piece-table
// area and the window of pieces held in memory, the index of the modifier
// lists stored beside the piece table, the two property bin tables with
// their windows, the 512-byte run pages with their caches and the 128-byte
// text buffer.
//
// Every position here is relative to the start of the document: a
// Macintosh file header in front of it (`Source::base`) is added only when
// the file is read. Nothing is read beyond the document's data: a value or
// a buffer that would lie past it is zero, and every count taken from the
// document is bounded by what the data or its table can hold.
//
// Each plug-in lists these sources in its own sf_add_filter, so that they
// are built (and fuzzed) with the plug-in's flags.
#pragma once

#include <cstdint>

#include "sf/stream.hpp"

namespace wordcommon {

// How the formats of one plug-in differ.
struct Format {
  bool bigEndian = false;          // Macintosh documents
  bool pieceLength32 = false;      // the piece table's length field is 32 bits
  uint8_t paraEntrySize = 1;       // bytes per run on a paragraph page (1 or 7)
  bool onePieceBinWindows = false; // a document in one piece also finds pages by its bin windows
  bool anyByteIsModifierList = false;  // in the piece area, every type byte but 2 begins a list
};

inline constexpr uint32_t kNoBoundary = 0xEFFFFFFFu;  // first boundary of a page covering nothing

// The document's values and raw blocks. Values come through the
// FilterStream, pages and text straight from its host file.
struct Source {
  sf::FilterStream* fs = nullptr;
  HostFile* file = nullptr;
  uint32_t base = 0;     // bytes in front of the document
  uint32_t dataEnd = 0;  // bytes of the document (after base)
  bool bigEndian = false;

  // Measures the data behind base; false when the host cannot tell.
  bool Measure();

  void Seek(uint32_t pos);
  uint32_t Tell() const { return pos_; }
  bool Past() const { return pos_ >= dataEnd; }
  uint8_t Byte();
  uint16_t Word();
  uint32_t Dword();
  void Skip(uint32_t n);
  // n bytes at pos into buffer; what is not delivered is zero. The bytes
  // delivered, which are fewer than n only at the end of the data or when
  // the host fails.
  uint16_t ReadRaw(uint32_t pos, uint8_t* buffer, uint16_t n);

  // A value of the document's byte order in a buffer.
  uint16_t WordAt(const uint8_t* p) const {
    return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1])
                     : static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t DwordAt(const uint8_t* p) const {
    const uint32_t a = WordAt(p), b = WordAt(p + 2);
    return bigEndian ? (a << 16) | b : a | (b << 16);
  }

 private:
  uint32_t pos_ = 0;
  bool seekDue_ = true;
};

// ---- the piece table ----

inline constexpr int kPieceWindowSize = 32;
inline constexpr int kPieceWindowUsable = kPieceWindowSize - 1;
inline constexpr int kListIndexSize = 32;

struct PieceTable {
  uint32_t pos = 0;     // the table itself, after its length field
  uint16_t count = 0;   // pieces
  uint16_t main = 0;    // pieces that hold the main text
  bool repeated = false;  // the main text was cut where pieces repeat more bytes than the data holds
  uint16_t lists = 0;   // modifier lists in the area
  uint16_t stride = 1;  // lists between two noted positions
  uint8_t noted = 0;
  uint32_t listAt[kListIndexSize] = {};  // just after the type byte of lists 0, stride, ...
};

// Walks the piece-table area: the modifier lists, then the piece table.
// Main-text pieces from the one that brings their bytes over the data's
// size on are not main text (`repeated` tells). 0, or -2 when the area
// holds an unknown type byte or ends (or the data ends) before the
// table's type byte.
int16_t ReadPieceArea(Source& src, const Format& fmt, uint32_t areaPos, uint32_t areaLength,
                      uint32_t mainLength, PieceTable& table);

struct PieceEntry {
  uint32_t filePos = 0;
  uint32_t cp = 0;        // character position of its first character
  uint32_t length = 0;    // characters; 0 when the next start falls
  uint32_t bytes = 0;     // the part of the length the data holds
  uint16_t modifier = 0;
  uint8_t continues = 0;  // begins where the one before ends in the file
};

struct PieceWindow {
  PieceEntry e[kPieceWindowSize];
  uint16_t first = 0;
  uint8_t count = 0;  // entries held; the last only ends the one before it
  uint8_t index = 0;
  const PieceEntry& Current() const { return e[index]; }
  uint16_t Number() const { return static_cast<uint16_t>(first + index); }
};

// A document without a piece table: one piece of mainLength characters
// from textStart, as much of it as the data (up to dataEnd) holds.
void OnePiece(uint32_t textStart, uint32_t mainLength, uint32_t dataEnd, PieceTable& table,
              PieceWindow& w);
// The window of pieces first, first + 1, ...; index 0.
void LoadPieceWindow(Source& src, const PieceTable& table, uint16_t first, PieceWindow& w);
// The next piece (the window moves on past its usable entries); false past
// the last piece of the table.
bool NextPiece(Source& src, const PieceTable& table, PieceWindow& w);
// Puts the stream on the length of modifier list k; false when there is none.
bool SeekModifierList(Source& src, const PieceTable& table, uint16_t k);

// ---- property bin tables and run pages ----

inline constexpr int kBinWindowSize = 84;
inline constexpr uint32_t kRunPageSize = 512;

struct BinWindow {
  uint32_t bound[kBinWindowSize + 1] = {};
  uint16_t page[kBinWindowSize] = {};
  uint16_t start = 0;
  uint8_t count = 0;
};

struct BinTable {
  uint32_t pos = 0;
  uint16_t count = 0;  // entries
  uint16_t firstPage = 0, lastPage = 0;  // pages of entries 0 and count - 1
  BinWindow window;
};

// Sets the table from its header values; positions beyond the data leave it empty.
void SetBinTable(Source& src, uint32_t pos, uint32_t length, BinTable& table);
// Fills the window from entry j; false when no entry is there.
bool FillBinWindow(Source& src, BinTable& table, uint16_t j);
// The page whose runs cover pos, or 0.
uint16_t FindBinPage(Source& src, BinTable& table, uint32_t pos);

enum class RunKind : uint8_t { Character, Paragraph };

struct RunPageCache {
  uint16_t wanted = 0;
  uint16_t loaded = 0;
  bool held = false;     // `loaded` names a page in `page`
  uint8_t reload = 0;    // 255 whenever a page is read in
  uint8_t runs = 0;      // runs on the page (bounded)
  uint8_t run = 0;       // the current run
  uint32_t first = kNoBoundary, last = 0;
  uint8_t page[kRunPageSize] = {};

  bool Covers() const { return first != kNoBoundary; }
};

struct RunContext {
  Source& src;
  const Format& fmt;
  BinTable& bins;
  bool onePiece;
};

// Makes the run holding pos current (at most two pages are tried); its end
// boundary, or 0 when no run holds pos.
uint32_t LoadRunPage(RunContext ctx, RunPageCache& cache, RunKind kind, uint32_t pos);
// The same, first asking the bin table for the page when the page held
// does not cover pos (documents in pieces jump about the file).
uint32_t FindRun(RunContext ctx, RunPageCache& cache, RunKind kind, uint32_t pos);
uint32_t RunBoundary(const Source& src, const RunPageCache& cache, int j);
inline uint32_t RunEnd(const Source& src, const RunPageCache& cache) {
  return cache.Covers() ? RunBoundary(src, cache, cache.run + 1) : 0;
}
// The property offset of the current run (in 16-bit units; 0: none).
uint8_t RunPropertyOffset(const Format& fmt, const RunPageCache& cache, RunKind kind);
// The current run's property bytes after its count byte, cut at the page
// end; null when the run has none.
const uint8_t* RunProperty(const Format& fmt, const RunPageCache& cache, RunKind kind,
                           uint16_t& length);
// The most runs a page may state for the kind, so that its boundaries and
// entries stay inside it.
int MaxRuns(const Format& fmt, RunKind kind);

// The paragraph run of the paragraph at pos: the run that holds its
// paragraph mark, which in a document in pieces may lie in a later
// main-text piece (the search goes on from each piece's start). The piece
// where it stopped, and that piece's modifier word.
struct ParagraphRun {
  bool found = false;
  uint32_t end = 0;
  uint16_t piece = 0;
  uint16_t modifier = 0;
};
ParagraphRun FindParagraphRun(RunContext ctx, RunPageCache& cache, const PieceTable& table,
                              const PieceWindow& window, uint32_t pos);

// ---- the text buffer ----

inline constexpr uint16_t kTextBufferSize = 128;

struct TextBuffer {
  uint8_t bytes[kTextBufferSize] = {};
  uint16_t fill = 0;     // bytes held
  uint16_t pieceEnd = 0; // offset at which the current piece ends inside it
  bool shortRead = false;  // the host gave fewer bytes than asked
};

// Refills the buffer from pos with remaining bytes of the current piece,
// joining the pieces after it that continue it in the file.
void FillTextBuffer(Source& src, const PieceWindow* w, uint32_t pos, uint32_t remaining,
                    TextBuffer& buffer);

}  // namespace wordcommon
