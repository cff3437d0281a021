// The record chain, the sub-streams, the open, the section and the styles.
//
// Record chains are followed at most (file size / 20) steps: a chain that
// comes back on itself is not found, and so is a link past the file's end.
//
// Sub-streams expand a record's content: a byte stands for itself; 0xEE 0
// for 0xEE; 0xEE, a count of 7-bit groups (lowest first, bit 7 set on all
// but the last) and a byte, for a repeat. A count of more than five bytes,
// or above the bytes the content has left, is damage: the content ends
// there. Each sub-stream keeps the source state at the start of its
// buffered chunk (its checkpoint): a place is the checkpoint and the
// expanded position of the next byte.
//
// Text and token records are loaded against the document's allowance
// (justwrite.hpp), and found from the record being read when the one sought
// follows it: the chain holds the records of one identifier in rising index
// order, so that is the record a search from the directory finds.
#include <algorithm>
#include <cstring>
#include <string>

#include "justwrite.hpp"

namespace justwrite {

using Whence = wpother::BufferedReader::Whence;

// ---- sub-streams ----

void SubStream::Point(uint32_t start, uint32_t length) {
  start_ = start;
  length_ = length;
  cur_ = Source{start, length, 0, 0};
  mark_ = cur_;
  bufferPos_ = 0;
  count_ = next_ = 0;
}

uint32_t SubStream::Expand(wpother::BufferedReader& r, uint8_t* out, uint32_t room) {
  uint32_t n = 0;
  const auto put = [&](uint8_t b) {
    if (out != nullptr) out[n] = b;
    ++n;
    --cur_.remaining;
  };
  const auto damage = [&] {
    cur_.remaining = 0;
    cur_.repeat = 0;
  };
  while (n < room) {
    if (cur_.repeat > 0) {
      if (out == nullptr) {  // thrown away: the whole run at once
        const uint32_t take = std::min(cur_.repeat, room - n);
        n += take;
        cur_.repeat -= take;
        cur_.remaining -= take;
        continue;
      }
      --cur_.repeat;
      put(cur_.byte);
      continue;
    }
    if (cur_.remaining == 0) break;
    const int b = r.GetByte();
    if (b < 0) {
      damage();
      break;
    }
    if (b != 0xEE) {
      put(static_cast<uint8_t>(b));
      continue;
    }
    int c = r.GetByte();
    if (c == 0) {
      put(0xEE);
      continue;
    }
    uint64_t count = 0;
    bool broken = c < 0;
    for (int k = 0; !broken; ++k) {
      if (k == 5) {
        broken = true;
        break;
      }
      count += static_cast<uint64_t>(c & 0x7F) << (7 * k);
      if ((c & 0x80) == 0) break;
      c = r.GetByte();
      broken = c < 0;
    }
    const int byte = broken ? -1 : r.GetByte();
    if (broken || byte < 0 || count > cur_.remaining) {
      damage();
      break;
    }
    cur_.repeat = static_cast<uint32_t>(count);
    cur_.byte = static_cast<uint8_t>(byte);
  }
  cur_.pos = r.Tell();
  return n;
}

void SubStream::Fill(wpother::BufferedReader& r) {
  count_ = static_cast<uint16_t>(Expand(r, buffer_, capacity_));
  next_ = 0;
}

int SubStream::Refill(wpother::BufferedReader& r) {
  mark_ = cur_;
  bufferPos_ += count_;
  count_ = next_ = 0;
  if (cur_.remaining == 0) return -1;
  if (r.Seek(static_cast<int32_t>(std::min<uint32_t>(cur_.pos, INT32_MAX)), Whence::Set) != 0) {
    cur_.remaining = 0;
    return -1;
  }
  Fill(r);
  return count_ > 0 ? buffer_[next_++] : -1;
}

uint16_t SubStream::Word(wpother::BufferedReader& r) {
  const int low = GetByte(r);
  const int high = GetByte(r);
  return static_cast<uint16_t>((low < 0 ? 0 : low) | ((high < 0 ? 0 : high) << 8));
}

uint32_t SubStream::Dword(wpother::BufferedReader& r) {
  const uint32_t low = Word(r);
  return low | (uint32_t{Word(r)} << 16);
}

int16_t SubStream::Seek(wpother::BufferedReader& r, uint32_t offset, bool relative) {
  const uint64_t target = relative ? uint64_t{Tell()} + offset : offset;
  if (target >= length_) return -1;
  const auto to = static_cast<uint32_t>(target);
  if (to >= bufferPos_ && to < bufferPos_ + count_) {
    next_ = static_cast<uint16_t>(to - bufferPos_);
    return 0;
  }
  uint32_t skip = 0;
  if (to < bufferPos_) {
    cur_ = Source{start_, length_, 0, 0};
    bufferPos_ = 0;
    skip = to;
  } else {
    bufferPos_ += count_;
    skip = to - bufferPos_;
  }
  count_ = next_ = 0;
  if (r.Seek(static_cast<int32_t>(std::min<uint32_t>(cur_.pos, INT32_MAX)), Whence::Set) != 0) return -1;
  const uint32_t skipped = Expand(r, nullptr, skip);
  bufferPos_ += skipped;
  mark_ = cur_;
  return skipped == skip ? int16_t{0} : int16_t{-1};
}

Checkpoint SubStream::Mark() const {
  return Checkpoint{start_, length_, mark_.pos, mark_.remaining, mark_.repeat, mark_.byte, Tell()};
}

bool SubStream::Restore(wpother::BufferedReader& r, const Checkpoint& c) {
  start_ = c.start;
  length_ = c.length;
  const uint32_t remaining = c.remaining;  // (a packed record: copied, never bound)
  cur_ = Source{c.source, remaining < length_ ? remaining : length_, c.repeat, c.repeatByte};
  mark_ = cur_;
  bufferPos_ = length_ - cur_.remaining;
  count_ = next_ = 0;
  if (cur_.remaining > 0) {
    if (r.Seek(static_cast<int32_t>(std::min<uint32_t>(cur_.pos, INT32_MAX)), Whence::Set) != 0) return false;
    Fill(r);
  }
  if (c.position > bufferPos_) next_ = static_cast<uint16_t>(std::min<uint32_t>(c.position - bufferPos_, count_));
  return true;
}

namespace {

constexpr uint32_t kHeaderSize = 20;

uint32_t At(Doc& d, uint32_t pos, int width) {
  State& st = d.state;
  if (pos >= st.fileSize || st.reader.Seek(static_cast<int32_t>(pos), Whence::Set) != 0) return 0;
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const int c = st.reader.GetByte();
    if (c < 0) break;
    value |= static_cast<uint32_t>(c) << (8 * i);
  }
  return value;
}

// JustWriteReadHeader: the header at `pos`; false past the file's end or
// without the signature.
bool ReadHeader(Doc& d, uint32_t pos, Header& h) {
  if (uint64_t{pos} + kHeaderSize > d.state.fileSize) return false;
  h.signature = At(d, pos, 4);
  wpother::BufferedReader& r = d.state.reader;
  h.link = static_cast<int32_t>(r.GetDwordLittleEndian());
  h.id = r.GetDwordLittleEndian();
  h.flags = r.GetWordLittleEndian();
  h.index = r.GetWordLittleEndian();
  h.length = r.GetDwordLittleEndian();
  return h.Valid();
}

// JustWriteFindRecord from the header at `from`: the sub-stream at the
// content of the record with that identifier and index; its header's
// position, or -1. `followed` (when given) counts the links followed.
int64_t FindRecord(Doc& d, uint32_t id, uint16_t index, SubStream& in, uint32_t from, uint32_t* followed = nullptr) {
  const uint32_t steps = d.state.fileSize / kHeaderSize + 1;
  uint32_t pos = from;
  Header h;
  if (!ReadHeader(d, pos, h)) return -1;
  uint32_t step = 0;
  const auto follow = [&] {
    if (followed != nullptr) ++*followed;
    if (h.link <= 0 || ++step > steps) return false;
    pos = static_cast<uint32_t>(h.link);
    return ReadHeader(d, pos, h);
  };
  while (h.id != id) {
    if (!follow()) return -1;
  }
  while (h.index != index) {
    if (h.id != id || index < h.index || !follow()) return -1;
  }
  if ((h.flags & kHasContent) != 0) {
    in.Point(pos + kHeaderSize, h.length);
  } else {
    in.Point(0, 0);
  }
  return pos;
}

void DefaultStyle(State& st) { st.loaded = Style{}; }

// The text and token streams at the document's start: 0, or -1.
int16_t Prepare(Doc& d) {
  State& st = d.state;
  Save& v = d.save;
  st.prepared = false;
  const int64_t dir = FindRecord(d, st.dirId, 1, st.dirIn, st.areaStart);
  if (dir < 0) return -1;
  st.dirPos = static_cast<uint32_t>(dir);
  wpother::BufferedReader& r = st.reader;
  st.textTableAt = st.tokenTableAt = st.dirIn.Mark();
  st.dirIn.Seek(r, 2, false);
  st.textTable = st.dirIn.Word(r);
  st.textCount = st.dirIn.Word(r);
  st.tokenTable = st.dirIn.Word(r);
  st.tokenCount = st.dirIn.Word(r);
  v.textEntry = v.tokenEntry = 0;
  v.spent = 0;
  // The first records are looked for from the directory, whatever was read
  // before: what the search spends is the same at every preparation.
  st.textIn.Point(0, 0);
  st.tokenIn.Point(0, 0);
  if (static_cast<int16_t>(st.textCount) <= 0 || !LoadTextRecord(d)) return -1;
  if (static_cast<int16_t>(st.tokenCount) < 1 || !LoadTokenRecord(d)) return -1;
  const Token first = ReadToken(d);
  const Token second = ReadToken(d);
  const Token third = ReadToken(d);
  if (first.kind != 0 || first.run != 0xAA || first.value != 0 || second.kind != 21 || second.run != 0 ||
      third.kind < 0 || (third.kind & 0x40) == 0) {
    return -1;
  }
  v.run = third.run;
  v.style = third.value;
  v.attrs &= static_cast<uint8_t>(~kFieldMask);
  LoadStyle(d);
  st.prepared = true;
  return 0;
}

}  // namespace

void Attach(Doc& d) { d.state.reader.Attach(d.fs() != nullptr ? d.fs()->hostFile : nullptr); }

Token ReadToken(Doc& d) {
  Save& v = d.save;
  State& st = d.state;
  Token t;
  if (v.tokensLeft == 0) return t;
  --v.tokensLeft;
  const int kind = st.tokenIn.GetByte(st.reader);
  if (kind < 0) {
    t.kind = -1;
    return t;
  }
  t.kind = kind;
  const int run = st.tokenIn.GetByte(st.reader);
  t.run = static_cast<uint8_t>(run < 0 ? 0 : run);
  t.value = st.tokenIn.Word(st.reader);
  return t;
}

namespace {

// Spends `n` of the allowance, at most what is left.
void Spend(Doc& d, uint64_t n) {
  const uint32_t spent = d.save.spent;  // (a packed record: copied, never bound)
  const uint32_t left = spent < d.state.allowance ? d.state.allowance - spent : 0;
  d.save.spent = spent + static_cast<uint32_t>(std::min<uint64_t>(n, left));
}

// The directory reader at an entry of a table, from where the last entry of
// that table was read (`at`, kept for the next): its first word, or -1.
int32_t DirectoryEntry(Doc& d, Checkpoint& at, uint32_t offset) {
  State& st = d.state;
  if (!st.dirIn.Restore(st.reader, at) || st.dirIn.Seek(st.reader, offset, false) != 0) return -1;
  at = st.dirIn.Mark();
  return st.dirIn.Word(st.reader);
}

// The record of the directory's identifier with that index, into the text
// or token reader whose bytes cost `cost` each: false when it is not found
// or the allowance is spent.
bool LoadContent(Doc& d, uint16_t index, SubStream& in, uint32_t cost) {
  State& st = d.state;
  if (d.save.spent >= st.allowance) return false;
  // From the record being read when the one sought follows it.
  uint32_t from = st.dirPos;
  Header h;
  if (in.Start() >= kHeaderSize && ReadHeader(d, in.Start() - kHeaderSize, h) && h.id == st.dirId &&
      h.index <= index) {
    from = in.Start() - kHeaderSize;
  }
  uint32_t followed = 0;
  const int64_t found = FindRecord(d, st.dirId, index, in, from, &followed);
  Spend(d, uint64_t{followed + 1} * kStepCost);
  if (found < 0) return false;
  in.Cut((st.allowance - d.save.spent) / cost);
  return true;
}

}  // namespace

bool LoadTextRecord(Doc& d) {
  State& st = d.state;
  const int32_t index = DirectoryEntry(d, st.textTableAt, uint32_t{st.textTable} + 10u * d.save.textEntry);
  return index >= 0 && LoadContent(d, static_cast<uint16_t>(index), st.textIn, 1);
}

bool LoadTokenRecord(Doc& d) {
  State& st = d.state;
  const int32_t index = DirectoryEntry(d, st.tokenTableAt, uint32_t{st.tokenTable} + 10u * d.save.tokenEntry);
  if (index < 0) return false;
  st.dirIn.Word(st.reader);
  d.save.tokensLeft = st.dirIn.Word(st.reader);
  return LoadContent(d, static_cast<uint16_t>(index), st.tokenIn, kTokenByteCost);
}

bool NextTextRecord(Doc& d) {
  Spend(d, d.state.textIn.Tell());
  ++d.save.textEntry;
  return d.save.textEntry < d.state.textCount && LoadTextRecord(d);
}

bool NextTokenRecord(Doc& d) {
  Spend(d, uint64_t{kTokenByteCost} * d.state.tokenIn.Tell());
  ++d.save.tokenEntry;
  return d.save.tokenEntry < d.state.tokenCount && LoadTokenRecord(d);
}

void LoadStyle(Doc& d, bool charged) {
  State& st = d.state;
  Save& v = d.save;
  wpother::BufferedReader& r = st.reader;
  const uint16_t number = v.style;
  const int64_t known = number < kMaxStyles ? st.stylePos[number] : -1;
  const uint32_t from = known >= 0 ? static_cast<uint32_t>(known) : st.styleFallback;
  uint32_t followed = 0;
  const bool spent = charged && v.spent >= st.allowance;
  const int64_t found = spent ? -1 : FindRecord(d, st.styleId, number, st.styleIn, from, &followed);
  if (charged) Spend(d, uint64_t{followed} * kStepCost);
  if (found < 0) {
    DefaultStyle(st);
    v.style = 0;
    st.loadedStyle = 0;
    return;
  }
  SubStream& in = st.styleIn;
  Style s;
  if (st.version >= 7) in.Word(r);
  const uint16_t align = in.Word(r) & 0x03;
  s.align = align == 1 ? SO_ALIGN_CENTER : align == 2 ? SO_ALIGN_RIGHT : align == 3 ? SO_ALIGN_JUSTIFY : SO_ALIGN_LEFT;
  s.left = static_cast<int16_t>(in.Word(r));
  s.first = s.left + static_cast<int16_t>(in.Word(r));
  s.right = static_cast<int16_t>(in.Word(r));
  const auto byte = [&] {
    const int c = in.GetByte(r);
    return c < 0 ? 0 : c;
  };
  s.before = byte();
  s.after = byte();
  s.lineSpacing = byte();
  const int tabs = byte();
  s.tabCount = static_cast<uint8_t>(tabs > kMaxTabs ? 0 : tabs);
  for (uint8_t i = 0; i < s.tabCount; ++i) s.tabs[i] = in.Word(r);
  st.loaded = s;
  st.loadedStyle = number;
}

int16_t OpenDocument(Doc& d) {
  State& st = d.state;
  Save& v = d.save;
  wpother::BufferedReader& r = st.reader;
  r.Reset(1, wpother::BufferedReader::kBytes);
  Attach(d);
  st.styleIn.Init(st.styleBytes.data(), static_cast<uint16_t>(st.styleBytes.size()));
  st.dirIn.Init(st.dirBytes.data(), static_cast<uint16_t>(st.dirBytes.size()));
  st.textIn.Init(st.textBytes.data(), static_cast<uint16_t>(st.textBytes.size()));
  st.tokenIn.Init(st.tokenBytes.data(), static_cast<uint16_t>(st.tokenBytes.size()));
  st.stylePos.fill(-1);
  DefaultStyle(st);
  std::memset(&v, 0, sizeof v);
  v.size = 24;
  if (r.Seek(0, Whence::End) != 0) return -1;
  st.fileSize = r.Tell();
  if (st.fileSize < 22) return -1;
  st.allowance = static_cast<uint32_t>(
      std::min<uint64_t>(kAllowancePerByte * st.fileSize + kAllowanceSlack, UINT32_MAX));
  st.version = static_cast<uint8_t>(At(d, 8, 1));
  if (st.version > 8 || At(d, 9, 2) != 0 || At(d, 11, 1) != 0) return -1;
  st.pageSetupId = At(d, 18, 4);
  // The header block and where the records begin.
  if (st.version == 0) {
    st.areaStart = 173;
  } else {
    const uint32_t block = st.version == 8 ? 298 : 294;
    st.fontId = At(d, block, 4);
    st.fontCount = static_cast<uint16_t>(At(d, block + 4, 2));
    v.font = static_cast<uint16_t>(At(d, block + 8, 1));
    const uint32_t n = At(d, block + 9, 2);
    const uint32_t after = block + 11;
    if (n == 0) {
      st.areaStart = after;
    } else if (st.version == 1) {
      st.areaStart = after + 64;
    } else {
      const uint32_t skip = st.version <= 6 ? 38 : 52;
      const uint32_t m = At(d, after + skip, 2);
      uint32_t at = after + skip + 2 + m + 24;
      // The first record signature from there, byte by byte.
      if (at >= st.fileSize || r.Seek(static_cast<int32_t>(at), Whence::Set) != 0) return -1;
      uint32_t window = 0;
      for (;; ++at) {
        const int c = r.GetByte();
        if (c < 0) return -1;
        window = (window >> 8) | (static_cast<uint32_t>(c) << 24);
        if (window == kSignature && at >= 3) break;
      }
      st.areaStart = at - 3;
    }
  }
  // The page setup.
  wpother::BufferedReader& rd = r;
  if (FindRecord(d, st.pageSetupId, 1, st.dirIn, st.areaStart) < 0) return -1;
  SubStream& in = st.dirIn;
  st.pageWidth = in.Word(rd);
  in.Seek(rd, 4, false);
  st.tabInterval = in.Word(rd);
  in.Seek(rd, 8, false);
  st.leftMargin = in.Word(rd);
  in.Seek(rd, 12, false);
  st.rightEdge = st.pageWidth - static_cast<int32_t>(in.Word(rd));
  if (in.Seek(rd, 50, false) == 0) {
    in.Dword(rd);
    st.styleId = in.Dword(rd);
    st.dirId = in.Dword(rd);
  }
  // The style chain: the position of each style record by its index.
  const int64_t first = FindRecord(d, st.styleId, 1, st.styleIn, st.areaStart);
  if (first < 0) return -1;
  st.stylePos[1] = first;
  st.styleFallback = static_cast<uint32_t>(first);
  Header h;
  ReadHeader(d, static_cast<uint32_t>(first), h);
  const uint32_t steps = st.fileSize / kHeaderSize + 1;
  for (uint32_t step = 0; h.link > 0; ++step) {
    if (step >= steps) return -1;
    const auto pos = static_cast<uint32_t>(h.link);
    if (!ReadHeader(d, pos, h)) return -1;
    if (h.id != st.styleId || h.index >= kMaxStyles) break;
    if (st.stylePos[h.index] < 0) st.stylePos[h.index] = pos;
    st.styleFallback = pos;
  }
  // The streams, so that the place after the open is one to return to.
  Prepare(d);
  return 0;
}

int16_t SendSection(Doc& d) {
  State& st = d.state;
  const sf::Output& out = d.out;
  wpother::BufferedReader& r = st.reader;
  Attach(d);
  out.SetSectionType(SO_SECTION_TEXT);
  if (FindRecord(d, st.fontId, 1, st.dirIn, st.areaStart) >= 0) {
    out.BeginFontTable();
    // At most as many 40-byte entries as the allowance holds (a few stored
    // bytes can give a long font record).
    const uint32_t fonts = std::min<uint32_t>(st.fontCount, st.allowance / 40);
    for (uint32_t i = 0; i < fonts; ++i) {
      if (st.dirIn.Seek(r, 40 * i, false) != 0) break;
      st.dirIn.Dword(r);
      const uint16_t family = st.dirIn.Word(r) & 0xFF;
      for (int k = 0; k < 3; ++k) st.dirIn.GetByte(r);
      std::string name;
      for (int k = 0; k < 31; ++k) {
        const int c = st.dirIn.GetByte(r);
        if (c <= 0) break;
        if (k < 30) name.push_back(static_cast<char>(c));
      }
      out.DefineFont(i, static_cast<uint16_t>(family | SO_FAMILY_NAMEFLAG), name.c_str());
    }
    out.EndFontTable();
  }
  st.announced = true;
  st.formatOwed = false;
  return Prepare(d);
}

}  // namespace justwrite
