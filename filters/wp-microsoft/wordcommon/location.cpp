/*
 * Turns positions in a Word document into text bytes and formatting runs. Reads go through Source,
 * which gives zeros until dataEnd is set, normally by Measure. ReadPieceArea and LoadPieceWindow
 * describe a document in pieces; OnePiece fills the same structures for one without a piece table.
 * FindRun takes a file position through the bin table to a run page, and RunProperty finds the
 * bytes in that page. The table functions share one stream position and move it, so a caller in
 * the middle of reading values must seek again afterwards.
 */
#include "location.hpp"

#include <algorithm>
#include <cstring>

namespace wordcommon {

// ---- Source ----

bool Source::Measure() {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return false;
  const uint32_t size = sf::HostFileTell(file);
  if (size == sf::kHostFileTellFailed) return false;
  // Positions are 32-bit signed for the host: data beyond 2 GiB is not read.
  const uint32_t usable = std::min<uint32_t>(size, 0x7FFFFFFFu);
  // With a base of 128 and a file of 1000 bytes this gives 872; a file no longer than base gives
  // 0.
  dataEnd = usable > base ? usable - base : 0;
  seekDue_ = true;
  return true;
}

void Source::Seek(uint32_t pos) {
  pos_ = std::min(pos, dataEnd);
  seekDue_ = true;
}

void Source::Skip(uint32_t n) {
  const uint32_t at = std::min(pos_, dataEnd);
  // Compares with the bytes left, so that a huge n cannot wrap the sum: from 90 in 100 bytes of
  // data, skipping 0xFFFFFFFF ends at 100.
  Seek(n >= dataEnd - at ? dataEnd : at + n);
}

// Past the end the result is 0 and the position stays, so only Tell or Past can tell a zero byte
// from the end. The host seek waits until a byte is asked for, so several Seek and Skip calls cost
// one.
uint8_t Source::Byte() {
  if (pos_ >= dataEnd) return 0;
  if (seekDue_) {
    if (sf::FilterStreamSeek(fs, static_cast<int32_t>(pos_ + base), HOSTSEEK_SET) != 0) {
      pos_ = dataEnd;
      return 0;
    }
    seekDue_ = false;
  }
  const int c = sf::FilterStreamGetByte(fs);
  if (c < 0) {
    // The host delivers less than it measured: the data ends here.
    dataEnd = pos_;
    return 0;
  }
  ++pos_;
  return static_cast<uint8_t>(c);
}

uint16_t Source::Word() {
  uint8_t b[2];
  b[0] = Byte();
  b[1] = Byte();
  return WordAt(b);
}

uint32_t Source::Dword() {
  uint8_t b[4];
  for (uint8_t& x : b) x = Byte();
  return DwordAt(b);
}

uint16_t Source::ReadRaw(uint32_t pos, uint8_t* buffer, uint16_t n) {
  // Cleared before the first return, so that a failure leaves zeros. Tell is not changed by this
  // read.
  std::memset(buffer, 0, n);
  if (pos >= dataEnd) return 0;
  const auto want = static_cast<uint16_t>(std::min<uint32_t>(n, dataEnd - pos));
  if (sf::HostFileSeek(file, static_cast<int32_t>(pos + base), HOSTSEEK_SET) != 0) return 0;
  uint16_t got = 0;
  if (sf::HostFileRead(file, buffer, want, &got) != 0) got = 0;
  if (got > want) got = want;
  std::memset(buffer + got, 0, n - got);
  return got;
}

// ---- the piece-table area ----

namespace {

// The main-text pieces of a sound document hold distinct stretches of the
// file, so together they hold no more bytes than the data. Pieces that map
// the same bytes again and again beyond that are damage: the main text ends
// before the first piece that would pass the data's size.
void LimitRepeatedText(Source& src, PieceTable& table) {
  const uint32_t n = table.count;
  const uint32_t descriptors = table.pos + 4u * (n + 1u);
  uint64_t total = 0;
  // The starts and the descriptors in blocks of pieces: read one value
  // after the other, the two tables' places would take turns in the
  // stream's buffer and read it again for every piece.
  constexpr uint32_t kBlock = 64;
  uint8_t cps[4 * (kBlock + 1)];
  uint8_t desc[8 * kBlock];
  for (uint32_t first = 0; first < table.main; first += kBlock) {
    const uint32_t count = std::min(kBlock, table.main - first);
    src.ReadRaw(table.pos + 4u * first, cps, static_cast<uint16_t>(4 * (count + 1)));
    src.ReadRaw(descriptors + 8u * first, desc, static_cast<uint16_t>(8 * count));
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t cp = src.DwordAt(cps + 4 * j), next = src.DwordAt(cps + 4 * (j + 1));
      const uint32_t filePos = src.DwordAt(desc + 8 * j + 2);
      const uint32_t length = next > cp ? next - cp : 0;
      total += filePos >= src.dataEnd ? 0 : std::min(length, src.dataEnd - filePos);
      // With 1000 bytes of data and three pieces that each map the same 400, the total goes 400,
      // 800, 1200: main becomes 2, which drops the third piece and those after it.
      if (total > src.dataEnd) {
        table.main = static_cast<uint16_t>(first + j);
        table.repeated = true;
        return;
      }
    }
  }
}

}  // namespace

int16_t ReadPieceArea(Source& src, const Format& fmt, uint32_t areaPos, uint32_t areaLength,
                      uint32_t mainLength, PieceTable& table) {
  table = PieceTable{};
  const uint32_t areaEnd =
      areaLength > src.dataEnd || areaPos > src.dataEnd - areaLength ? src.dataEnd
                                                                      : areaPos + areaLength;
  // First pass: count the modifier lists up to the piece table.
  src.Seek(areaPos);
  uint32_t tableLength = 0;
  bool found = false;
  while (src.Tell() < areaEnd) {
    const uint8_t type = src.Byte();
    if (type == 2) {
      tableLength = fmt.pieceLength32 ? src.Dword() : src.Word();
      found = true;
      break;
    }
    if (type != 1 && !fmt.anyByteIsModifierList) return -2;
    if (table.lists < 0xFFFF) ++table.lists;
    src.Skip(src.Word());
  }
  if (!found || src.Tell() > areaEnd) return -2;
  table.pos = src.Tell();
  // Only the pieces that the area and the data hold, and no more than a
  // 16-bit piece number can name.
  const uint32_t room = (areaEnd - table.pos) / 12;
  // A piece takes a 4-byte start and an 8-byte descriptor, and the division drops the closing
  // start: a length of 40 gives 3 pieces.
  uint32_t n = std::min(tableLength / 12, room);
  n = std::min<uint32_t>(n, 0xFFFE);
  table.count = static_cast<uint16_t>(n);
  table.main = table.count;
  src.Seek(table.pos);
  // The main text ends before the piece that starts exactly at mainLength: with starts 0, 500, 800
  // and a mainLength of 800, main is 2. Without a match, all pieces stay main text.
  for (uint32_t k = 0; k < n; ++k) {
    if (src.Dword() == mainLength) {
      table.main = static_cast<uint16_t>(k);
      break;
    }
  }
  LimitRepeatedText(src, table);
  // Second pass: note where every stride-th list begins.
  if (table.lists > 0) {
    // Keeps the notes within listAt: 100 lists give a stride of 4 and 25 notes, 65535 lists a
    // stride of 2048 and 32 notes.
    table.stride = static_cast<uint16_t>(table.lists / kListIndexSize + 1);
    src.Seek(areaPos);
    for (uint32_t i = 0; i < table.lists; ++i) {
      src.Skip(1);
      if (i % table.stride == 0 && table.noted < kListIndexSize) {
        table.listAt[table.noted++] = src.Tell();
      }
      src.Skip(src.Word());
    }
  }
  return 0;
}

void OnePiece(uint32_t textStart, uint32_t mainLength, uint32_t dataEnd, PieceTable& table,
              PieceWindow& w) {
  table = PieceTable{};
  table.count = 1;
  table.main = 1;
  w = PieceWindow{};
  // The second entry only marks the end, like the last one of a loaded window.
  w.count = 2;
  PieceEntry& e = w.e[0];
  e.filePos = textStart;
  e.length = mainLength;
  e.bytes = textStart >= dataEnd ? 0 : std::min(mainLength, dataEnd - textStart);
  w.e[1].cp = mainLength;
}

void LoadPieceWindow(Source& src, const PieceTable& table, uint16_t first, PieceWindow& w) {
  w.first = first;
  w.index = 0;
  w.count = 0;
  if (first > table.count) return;
  // One entry more than the pieces left, for the closing start. With 40 pieces, the window at 0
  // holds pieces 0 to 31, where 31 only ends piece 30; the window at 31 holds 9 pieces and the
  // closing start.
  const uint32_t count = std::min<uint32_t>(table.count - first + 1u, kPieceWindowSize);
  w.count = static_cast<uint8_t>(count);
  // The descriptors: 16 bits not read, the file position, the modifier word.
  src.Seek(table.pos + 4u * (table.count + 1u) + 8u * first + 2u);
  for (uint32_t k = 0; k < count; ++k) {
    PieceEntry& e = w.e[k];
    if (first + k < table.count) {
      e.filePos = src.Dword();
      e.modifier = src.Word();
      src.Skip(2);
    } else {
      e.filePos = 0;
      e.modifier = 0;
    }
  }
  src.Seek(table.pos + 4u * first);
  for (uint32_t k = 0; k < count; ++k) w.e[k].cp = src.Dword();
  for (uint32_t k = 0; k < count; ++k) {
    PieceEntry& e = w.e[k];
    e.length = k + 1 < count && w.e[k + 1].cp > e.cp ? w.e[k + 1].cp - e.cp : 0;
    // The part of the piece that lies inside the data.
    e.bytes = e.filePos >= src.dataEnd ? 0 : std::min(e.length, src.dataEnd - e.filePos);
    e.continues = 0;
    if (k > 0) {
      const PieceEntry& before = w.e[k - 1];
      e.continues = before.bytes == before.length && before.filePos + before.length == e.filePos;
    }
  }
  w.e[count - 1].continues = 0;
  w.e[count - 1].length = w.e[count - 1].bytes = 0;
}

bool NextPiece(Source& src, const PieceTable& table, PieceWindow& w) {
  if (w.Number() + 1u >= table.count) return false;
  // Entry 31 has no length in this window, so the next window starts with it.
  if (w.index + 1 >= kPieceWindowUsable) {
    LoadPieceWindow(src, table, static_cast<uint16_t>(w.first + kPieceWindowUsable), w);
    return w.count > 1;
  }
  ++w.index;
  return true;
}

bool SeekModifierList(Source& src, const PieceTable& table, uint16_t k) {
  if (k >= table.lists || table.stride == 0 || k / table.stride >= table.noted) return false;
  // A note points just behind a type byte, so each step skips a list's bytes and the next type
  // byte. With a stride of 4, list 10 is reached from note 2, which is list 8, in two steps.
  src.Seek(table.listAt[k / table.stride]);
  for (uint16_t i = 0; i < k % table.stride; ++i) src.Skip(src.Word() + 1u);
  return true;
}

// ---- bin tables ----

void SetBinTable(Source& src, uint32_t pos, uint32_t length, BinTable& table) {
  table = BinTable{};
  if (length < 4 || pos >= src.dataEnd) return;
  // Only entries the data holds.
  const uint32_t room = (src.dataEnd - pos - std::min<uint32_t>(4, src.dataEnd - pos)) / 6;
  table.pos = pos;
  // An entry is a 4-byte bound and a 2-byte page, with one closing bound: 22 bytes give 3 entries.
  table.count = static_cast<uint16_t>(std::min<uint32_t>((length - 4) / 6, std::min<uint32_t>(room, 0xFFFF)));
  if (table.count == 0) return;
  src.Seek(pos + 4u * (table.count + 1u));
  table.firstPage = src.Word();
  src.Seek(pos + 4u * (table.count + 1u) + 2u * (table.count - 1u));
  table.lastPage = src.Word();
}

bool FillBinWindow(Source& src, BinTable& table, uint16_t j) {
  BinWindow& w = table.window;
  w.start = j;
  w.count = 0;
  if (j >= table.count) return false;
  const auto count = static_cast<uint8_t>(std::min<uint32_t>(table.count - j, kBinWindowSize));
  src.Seek(table.pos + 4u * j);
  for (int k = 0; k <= count; ++k) w.bound[k] = src.Dword();
  src.Seek(table.pos + 4u * (table.count + 1u) + 2u * j);
  for (int k = 0; k < count; ++k) w.page[k] = src.Word();
  w.count = count;
  return true;
}

// Tries the window, then scans the table from its start, since pos may also lie before the window.
// The window is refilled from the entry found, so that positions a little further on are answered
// from memory.
uint16_t FindBinPage(Source& src, BinTable& table, uint32_t pos) {
  BinWindow& w = table.window;
  for (int k = 0; k < w.count; ++k) {
    if (w.bound[k] <= pos && pos < w.bound[k + 1]) return w.page[k];
  }
  if (w.count > 0 && w.start + w.count >= table.count && pos >= w.bound[w.count]) return 0;
  src.Seek(table.pos);
  uint32_t low = src.Dword();
  for (uint32_t j = 0; j < table.count; ++j) {
    const uint32_t high = src.Dword();
    if (low <= pos && pos < high) {
      if (!FillBinWindow(src, table, static_cast<uint16_t>(j))) return 0;
      return w.page[0];
    }
    low = high;
  }
  return 0;
}

// ---- run pages ----

int MaxRuns(const Format& fmt, RunKind kind) {
  // Runs need one boundary more than their number, plus the entries, in the 511 bytes before the
  // count byte: 507 / 5 allows 101 runs, 507 / 11 allows 46.
  const int entry = kind == RunKind::Paragraph ? fmt.paraEntrySize : 1;
  return static_cast<int>((kRunPageSize - 1 - 4) / static_cast<unsigned>(4 + entry));
}

uint32_t RunBoundary(const Source& src, const RunPageCache& cache, int j) {
  return src.DwordAt(cache.page + 4 * j);
}

namespace {

void ReadPage(Source& src, RunPageCache& cache, RunKind kind, const Format& fmt) {
  cache.reload = 255;
  src.ReadRaw(static_cast<uint32_t>(cache.wanted) * kRunPageSize, cache.page, kRunPageSize);
  cache.loaded = cache.wanted;
  cache.held = true;
  cache.runs = static_cast<uint8_t>(std::min<int>(cache.page[kRunPageSize - 1], MaxRuns(fmt, kind)));
}

}  // namespace

// Starts from the page in wanted. For one piece without bin windows, only the step to the next
// page changes wanted here, so the caller must set it before the first search and to go back.
uint32_t LoadRunPage(RunContext ctx, RunPageCache& cache, RunKind kind, uint32_t pos) {
  bool holds = false;
  for (int tries = 0; tries < 2 && !holds; ++tries) {
    if (!cache.held || cache.wanted != cache.loaded) ReadPage(ctx.src, cache, kind, ctx.fmt);
    cache.run = 0;
    cache.first = RunBoundary(ctx.src, cache, 0);
    cache.last = RunBoundary(ctx.src, cache, cache.runs);
    if (cache.last > pos) {
      holds = true;
      break;
    }
    uint16_t next = 0;
    if (ctx.onePiece && !ctx.fmt.onePieceBinWindows) {
      // The pages follow each other; none past the table's last.
      if (cache.wanted < ctx.bins.lastPage && cache.wanted >= ctx.bins.firstPage) {
        next = static_cast<uint16_t>(cache.wanted + 1);
      }
    } else {
      next = FindBinPage(ctx.src, ctx.bins, pos);
    }
    if (next == 0) break;
    cache.wanted = next;
    cache.held = false;
  }
  if (holds) {
    while (cache.run < cache.runs && RunBoundary(ctx.src, cache, cache.run + 1) <= pos) ++cache.run;
    if (cache.run < cache.runs) return RunBoundary(ctx.src, cache, cache.run + 1);
  }
  // Marks the cache as covering nothing: RunEnd and RunPropertyOffset then give 0, and a search by
  // table asks the bin table again.
  cache.first = kNoBoundary;
  cache.last = 0;
  return 0;
}

uint32_t FindRun(RunContext ctx, RunPageCache& cache, RunKind kind, uint32_t pos) {
  const bool byTable = !ctx.onePiece || ctx.fmt.onePieceBinWindows;
  if (byTable && (!cache.held || pos < cache.first || pos >= cache.last)) {
    const uint16_t page = FindBinPage(ctx.src, ctx.bins, pos);
    if (page == 0) {
      cache.first = kNoBoundary;
      cache.last = 0;
      return 0;
    }
    cache.wanted = page;
  }
  return LoadRunPage(ctx, cache, kind, pos);
}

uint8_t RunPropertyOffset(const Format& fmt, const RunPageCache& cache, RunKind kind) {
  if (!cache.Covers()) return 0;
  const int entry = kind == RunKind::Paragraph ? fmt.paraEntrySize : 1;
  // Entries follow the runs + 1 boundaries. With 3 runs and 7-byte entries, run 2 has its offset
  // at 16 + 14 = 30.
  return cache.page[4 * (cache.runs + 1) + entry * cache.run];
}

const uint8_t* RunProperty(const Format& fmt, const RunPageCache& cache, RunKind kind,
                           uint16_t& length) {
  length = 0;
  const uint32_t at = 2u * RunPropertyOffset(fmt, cache, kind);
  if (at == 0 || at >= kRunPageSize - 1) return nullptr;
  // A count of 40 at byte 500 is cut to 11. The pointer returned goes into the cache and is good
  // only until another page is read in.
  length = static_cast<uint16_t>(std::min<uint32_t>(cache.page[at], kRunPageSize - 1 - at));
  return cache.page + at + 1;
}

ParagraphRun FindParagraphRun(RunContext ctx, RunPageCache& cache, const PieceTable& table,
                              const PieceWindow& window, uint32_t pos) {
  ParagraphRun r;
  if (ctx.onePiece) {
    r.end = FindRun(ctx, cache, RunKind::Paragraph, pos);
    r.found = r.end != 0;
    return r;
  }
  // A copy, so the caller's window stays on its piece; the cache is the caller's and is left at
  // the last search.
  PieceWindow w = window;
  uint32_t at = pos;
  for (;;) {
    r.end = FindRun(ctx, cache, RunKind::Paragraph, at);
    r.found = r.end != 0;
    r.piece = w.Number();
    r.modifier = w.Current().modifier;
    // For a piece at 1000 to 1200 and a run ending at 1300, the paragraph mark is not in this
    // piece, so the search goes on at the next main piece's start. After the last one, the run is
    // returned as found.
    if (r.end == 0 || r.end <= w.Current().filePos + w.Current().bytes) return r;
    if (w.Number() + 1u >= table.main || !NextPiece(ctx.src, table, w)) return r;
    at = w.Current().filePos;
  }
}

// ---- text ----

void FillTextBuffer(Source& src, const PieceWindow* w, uint32_t pos, uint32_t remaining,
                    TextBuffer& buffer) {
  uint32_t total = 0;
  if (remaining >= kTextBufferSize) {
    total = kTextBufferSize;
    buffer.pieceEnd = kTextBufferSize;
  } else {
    total = remaining;
    buffer.pieceEnd = static_cast<uint16_t>(remaining);
    if (w != nullptr) {
      for (int k = w->index + 1; k + 1 < w->count && w->e[k].continues; ++k) {
        // Joins only while the sum stays under 128: 50 remaining and a next piece of 40 give 90,
        // and a third of 38 is left out. pieceEnd stays 50, where the current piece ends.
        if (total + w->e[k].bytes >= kTextBufferSize) break;
        total += w->e[k].bytes;
      }
    }
  }
  const uint16_t got = src.ReadRaw(pos, buffer.bytes, static_cast<uint16_t>(total));
  buffer.fill = got;
  buffer.shortRead = got < total;
  if (buffer.pieceEnd > got) buffer.pieceEnd = got;
}

}  // namespace wordcommon
