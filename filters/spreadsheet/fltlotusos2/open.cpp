// Lotus OS/2 worksheets: the record reader, the open and its index scan.
#include <algorithm>
#include <cstring>

#include "lotusos2.hpp"

namespace lotusos2 {

int Byte(Doc& d) { return sf::FilterStreamGetByte(d.fs()); }

// A word of which either byte lies past the end reports the truncation and
// reads -1.
uint16_t Word(Doc& d) {
  // The two bytes are read in separate statements so that the low byte surely comes first; inside
  // one expression the order of the calls would be open.
  const int lo = Byte(d);
  const int hi = Byte(d);
  if (lo < 0 || hi < 0) {
    d.out.ReportError(SO_ERROR_TRUNCATED);
    return 0xFFFF;
  }
  return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t Tell(Doc& d) { return sf::FilterStreamTell(d.fs()); }

void Seek(Doc& d, uint32_t position) {
  // The clamp turns a position past the data, kNone included, into the end of the data, where
  // ReadHeader gives false. It needs dataSize, so Open sets that before the first search.
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(std::min<uint32_t>(position, d.state.dataSize)), HOSTSEEK_SET);
}

namespace {

// Moves the reader over n bytes (at most to the end of the data).
void Skip(Doc& d, uint32_t n) {
  // The stream hands out what it has buffered, which may be less than n, so the skip goes span by
  // span; an empty span means there is nothing more to pass.
  while (n > 0) {
    const auto span = sf::FilterStreamBuffered(d.fs());
    if (span.empty()) return;
    const size_t take = std::min<size_t>(span.size(), n);
    sf::FilterStreamSkip(d.fs(), take);
    n -= static_cast<uint32_t>(take);
  }
}

}  // namespace

bool ReadHeader(Doc& d, Header& h) {
  h.start = Tell(d);
  // The natural end of the data ends a walk without a report; a header cut
  // short reports its truncation.
  if (h.start >= d.state.dataSize) return false;
  h.type = Word(d);
  if (h.type == 0xFFFF) return false;
  h.length = Word(d);
  if (h.length == 0xFFFF) return false;
  // The sum is taken in 64 bits so that it cannot wrap. With 100 bytes of data, a record at 90 may
  // have a body of 6 (it ends at 100) but not of 7.
  return uint64_t{h.start} + 4 + h.length <= d.state.dataSize;
}

const uint8_t* ReadBody(Doc& d, const Header& h, uint32_t n) {
  uint8_t* out = d.state.body.data();
  const uint32_t take = std::min<uint32_t>(n, h.length);
  uint32_t got = 0;
  while (got < take) {
    const auto span = sf::FilterStreamBuffered(d.fs());
    if (span.empty()) break;
    const size_t part = std::min<size_t>(span.size(), take - got);
    std::memcpy(out + got, span.data(), part);
    sf::FilterStreamSkip(d.fs(), part);
    got += static_cast<uint32_t>(part);
  }
  // The 16 bytes past n are cleared as well, so fixed offsets in a short record read as 0 and not
  // as an earlier record's bytes. The buffer is shared: the next ReadBody overwrites what the
  // returned pointer shows.
  std::memset(out + got, 0, std::min<size_t>(d.state.body.size(), size_t{n} + 16) - got);
  Skip(d, h.length - got);
  return out;
}

Address AddressAt(const uint8_t* b) {
  return {static_cast<uint16_t>(WordAt(b) - 1), static_cast<uint16_t>(WordAt(b + 2) - 1),
          static_cast<uint16_t>(WordAt(b + 4) - 1)};
}

namespace {

// Reads headers and skips bodies until a record of the type: true with the
// reader at its body; false at 0x0301, 0x20FF or the end of the data.
bool FindRecord(Doc& d, uint16_t type, bool fromStart, Header& h) {
  if (fromStart) Seek(d, 0);
  while (ReadHeader(d, h)) {
    if (h.type == type) return true;
    // This comes after the match, and it leaves the reader behind the end record's header. A
    // caller that wants to go on after a failed search has to seek back itself.
    if (h.type == kEndOfSheets || h.type == kEndOfCharts) return false;
    Skip(d, h.length);
  }
  return false;
}

uint32_t DataSize(HostFile* file) {
  const uint32_t here = sf::HostFileTell(file);
  // A failure gives size 0, with which ReadHeader refuses every record.
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, static_cast<int32_t>(here), HOSTSEEK_SET);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// The charts are the distinct chart numbers of the 0x0323 records (first
// word 5) that follow 0x0321.
uint16_t CountCharts(Doc& d) {
  const uint32_t kept = Tell(d);
  std::array<bool, 256> seen{};
  uint16_t count = 0;
  Header h;
  while (ReadHeader(d, h) && (h.type == kChartEntry || h.type == kChartMore)) {
    const uint8_t* b = ReadBody(d, h, 3);
    // Settings may repeat a number: entries for charts 3, 1 and 3 count as 2. Number 0 is not
    // counted.
    if (h.type == kChartEntry && h.length >= 3 && WordAt(b) == 5 && b[2] != 0 && !seen[b[2]]) {
      seen[b[2]] = true;
      ++count;
    }
  }
  Seek(d, kept);
  return count;
}

void IndexScan(Doc& d) {
  State& s = d.state;
  Header h;
  if (FindRecord(d, kWorkbookInfo, true, h)) {
    s.p030B = h.start;
    const uint8_t* b = ReadBody(d, h, 35);
    const uint16_t count = WordAt(b + 29);
    // The count becomes the index of the last sheet: 1 gives 0, and 300 is held at 255 because
    // sheetStarts has 256 entries. The cell walk below replaces the value if it meets cells and
    // then 0x0301.
    s.lastSheet = count == 0 ? 0 : static_cast<uint16_t>(std::min<uint16_t>(count - 1, 255));
    s.allColumns = WordAt(b + 31);
  } else {
    Seek(d, 0);
  }
  // From here each search goes on behind the record found before it, so the file order matters. If
  // one of these three is missing the scan ends and the later places stay kNone.
  if (!FindRecord(d, kFormatsStart, false, h)) return;
  s.p031B = h.start;
  Skip(d, h.length);
  if (!FindRecord(d, kSheetsMark, false, h)) return;
  s.p0326 = h.start;
  Skip(d, h.length);
  if (!FindRecord(d, kChartsStart, false, h)) return;
  s.p0321 = h.start;
  Skip(d, h.length);
  s.chartCount = CountCharts(d);
  if (FindRecord(d, kChartsEnd, false, h)) {
    Skip(d, h.length);
    const uint32_t next = Tell(d);
    if (ReadHeader(d, h) && h.type == kChartTail) {
      s.p0310 = h.start;
      Skip(d, h.length);
    } else {
      Seek(d, next);
    }
  } else {
    Seek(d, s.p0321);
    Header skip;
    if (ReadHeader(d, skip)) Skip(d, skip.length);
  }
  const uint32_t layoutSearch = Tell(d);
  if (FindRecord(d, kSheetLayout, false, h)) {
    s.p030F = h.start;
    // Back to the header, because the walk below reads this record again.
    Seek(d, h.start);
  } else {
    Seek(d, layoutSearch);
  }

  uint32_t nextSheet = 0;
  s.sheetStarts[0] = Tell(d);
  while (ReadHeader(d, h)) {
    if (h.type == kEndOfSheets) {
      if (nextSheet > 0) s.lastSheet = static_cast<uint16_t>(nextSheet - 1);
      return;
    }
    if (IsCellRecord(h.type)) {
      if (s.firstCell == kNone) s.firstCell = h.start;
      const uint8_t* b = ReadBody(d, h, 12);
      const Address a = AddressAt(h.type == kCellRun ? b + 6 : b);
      // Sheets without cells take the start of the next cell record. If the first cell lies on
      // sheet 2, sheets 0, 1 and 2 share its place, and ScanSheet sees from the address that it is
      // not theirs.
      for (; nextSheet <= a.sheet && nextSheet < 256; ++nextSheet) s.sheetStarts[nextSheet] = h.start;
    } else {
      if (IsNumberFormat(h.type) && s.firstNumberFormat == kNone) s.firstNumberFormat = h.start;
      Skip(d, h.length);
    }
  }
}

}  // namespace

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  std::memset(&d.save, 0, sizeof d.save);
  std::memset(&d.section, 0, sizeof d.section);
  s = State{};
  s.fileId = fileId;
  s.sheetStarts.fill(kNone);
  s.columnStarts.fill(kNone);
  std::fill(std::begin(d.save.columnPositions), std::end(d.save.columnPositions), kNone);
  d.save.sectionType = kSheetSection;
  ResetProgress(d.save);
  d.save.currentRow = kBeforeFirst;
  d.save.lastColumn = kNoColumn;
  d.save.sheetDefaultWidth = -1;
  d.save.sheetDefaultWidth2 = -1;
  d.save.sheetDefaultBytes[0] = d.save.sheetDefaultBytes[1] = 0xFF;
  s.dataSize = DataSize(d.fs()->hostFile);
  if (info != nullptr) info->charSet = CHARSET_PC;

  if (fileId != kWorksheet) {
    d.save.sectionType = kChartSection;
    d.save.chartFile = 1;
    s.chartCount = 1;
    return 0;
  }
  Header h;
  if (!FindRecord(d, kFileHeader, true, h)) {
    d.out.ReportError(SO_ERROR_BADDATA);
  } else {
    const uint8_t* b = ReadBody(d, h, 54);
    if (WordAt(b + 52) != 0) return -4;
  }
  IndexScan(d);
  Seek(d, 0);
  return 0;
}

}  // namespace lotusos2
