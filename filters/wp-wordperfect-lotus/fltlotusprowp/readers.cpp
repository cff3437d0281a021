// The line, tag, number and code readers every part of the plug-in uses.
#include <cstring>

#include "amipro.hpp"

namespace ami {

namespace {

// FindTag returns an index into this table and callers compare it with the kTag constants, so the
// entries must keep the order of those constants.
constexpr char kTags[kNoTag][10] = {
    "[tag]", "[fnt]",  "[algn]", "[lay]",  "[rght]",  "[lft]",   "[txt]",   "[elay]",
    "[frmlay]", "[nfmt]", "[frm]", "[tbl]", "[e]",    "[w]",     "[data]",  "[tble]",
    "[edoc]", "[hrght]", "[frght]", "[hlft]", "[flft]", "[spc]", "[h]", "[isd]"};

constexpr int kMaxFieldChars = 10;

enum class Keep { Nothing, Newline };

// A decimal field as text: digits and '-' kept; '[' or the end of the data
// stepped back over (the field is then "ended"); a line feed, a comma, a
// '>', or a space after a kept character ends it, and a '>' is left to be
// read. Null when the field was ended.
const char* ReadField(Stream* s, char (&text)[kMaxFieldChars + 1], Keep keep, bool* ended) {
  int kept = 0;
  if (ended != nullptr) *ended = false;
  while (kept < kMaxFieldChars) {
    const int c = GetByte(s);
    // The '[' stays in the stream so that the next ReadLine still sees the whole tag. The ended
    // flag is what tells a missing field from a real -1.
    if (c < 0 || c == '[') {
      StepBack(s);
      if (ended != nullptr) *ended = true;
      return nullptr;
    }
    if ((c >= '0' && c <= '9') || c == '-') {
      text[kept++] = static_cast<char>(c);
      continue;
    }
    // A line feed that stays makes the next field on that line empty, where it would otherwise be
    // taken from the next line. ReadFrameHeader reads keepWidth this way before keepHeight.
    if (c == '>' || (c == '\n' && keep == Keep::Newline)) {
      StepBack(s);
      break;
    }
    // Bytes that match no test are skipped, among them leading spaces and the carriage return: "
    // 12\r\n" gives "12" and leaves the stream after the line feed.
    if (c == '\n' || c == ',' || (c == ' ' && kept > 0)) break;
  }
  text[kept] = '\0';
  return text;
}

}  // namespace

// False means the data ended before a carriage return; the buffer then still holds the characters
// read so far. A line too long for the buffer is cut but read to its end, so the next call starts
// on a new line.
bool ReadLine(Stream* s, char* buffer, size_t length) {
  size_t kept = 0;
  const size_t room = length > 0 ? length - 1 : 0;
  for (;;) {
    const int c = GetByte(s);
    if (c < 0) {
      if (length > 0) buffer[kept] = '\0';
      return false;
    }
    if (c == '\r') break;
    if (c == '\t') continue;
    if (kept < room) buffer[kept++] = static_cast<char>(c);
  }
  GetByte(s);  // the line feed
  if (length > 0) buffer[kept] = '\0';
  return true;
}

// The whole line must equal the tag: a tag with text after it on the same line gives kNoTag.
int FindTag(const char* line) {
  for (int i = 0; i < kNoTag; ++i) {
    if (std::strcmp(line, kTags[i]) == 0) return i;
  }
  return kNoTag;
}

int16_t ReadNumber(Stream* s, bool* ended) {
  char text[kMaxFieldChars + 1];
  const char* field = ReadField(s, text, Keep::Nothing, ended);
  return field == nullptr ? int16_t{-1} : sf::StringToInt(field);
}

int16_t ReadNumberKeepNewline(Stream* s, bool* ended) {
  char text[kMaxFieldChars + 1];
  const char* field = ReadField(s, text, Keep::Newline, ended);
  return field == nullptr ? int16_t{-1} : sf::StringToInt(field);
}

int32_t ReadLongNumber(Stream* s, bool* ended) {
  char text[kMaxFieldChars + 1];
  const char* field = ReadField(s, text, Keep::Nothing, ended);
  return field == nullptr ? -1 : sf::StringToLong(field);
}

// Line ends and other bytes below 14 are skipped first. A '<' opens a four-byte form whose second
// byte picks the offset for the third: "</A>" gives 65 + 64 = 129. The end of the data gives 0.
uint8_t ReadCodedChar(Stream* s) {
  int c = GetByte(s);
  while (c >= 0 && c < 14) c = GetByte(s);
  if (c < 0) return 0;
  if (c != '<') return static_cast<uint8_t>(c);
  const int marker = GetByte(s);
  const int ch = GetByte(s);
  GetByte(s);  // the closing byte
  if (ch < 0) return 0;
  switch (marker) {
    case '*': return static_cast<uint8_t>(ch - 32);
    case '/': return static_cast<uint8_t>(ch + 64);
    case '\\': return static_cast<uint8_t>(ch + 128);
    default: return static_cast<uint8_t>(ch);
  }
}

// Reads until n open groups are closed; each nested '<' adds one to n. With n = 1, "a<b>c>" goes
// 1, 2, 1, 0 and stops after the last '>'.
void SkipGroups(Stream* s, int32_t n) {
  while (n > 0) {
    const int c = GetByte(s);
    if (c < 0) return;
    if (c == '<') {
      const int next = GetByte(s);
      if (next == '<') continue;  // a literal '<'
      StepBack(s);
      ++n;
    } else if (c == '>') {
      --n;
    }
  }
}

// Does not move when the stream is already at a '[', so a caller must have read the current tag
// line first.
void SkipToTag(Stream* s) {
  for (;;) {
    const int c = GetByte(s);
    if (c < 0) return;
    if (c == '[') {
      StepBack(s);
      return;
    }
  }
}

void SkipLine(Stream* s) {
  for (int c = GetByte(s); c >= 0 && c != '\n'; c = GetByte(s)) {
  }
}

void SkipCode(Stream* s) {
  for (int c = GetByte(s); c >= 0 && c != '>'; c = GetByte(s)) {
  }
}

// Spaces are dropped, so "Body Text" becomes "BodyText", the form the names are compared in.
void ReadNameLine(Stream* s, char* name, size_t size) {
  size_t kept = 0;
  for (int c = GetByte(s); c >= 0 && c != '\n'; c = GetByte(s)) {
    if (c >= 0x21 && c <= 0x7E && kept + 1 < size) name[kept++] = static_cast<char>(c);
  }
  name[kept] = '\0';
}

bool SameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void CopyName(char* to, size_t size, const char* from) {
  const size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Records are found by count * size, so one block must be given the same size in each call.
bool Block::Append(const void* record, uint32_t size) {
  constexpr uint32_t kGrowth = 10;
  if (count == capacity) {
    if (handle == 0) {
      const HGLOBAL16 h = GlobalAlloc(GMEM_MOVEABLE, kGrowth * size);
      if (h == 0) return false;
      void* p = GlobalLock(h);
      if (p == nullptr) {
        GlobalFree(h);
        return false;
      }
      handle = h;
      data = static_cast<uint8_t*>(p);
      capacity = kGrowth;
    } else {
      GlobalUnlock(handle);
      data = nullptr;
      // The block is unlocked first because a locked one cannot be moved to grow. When this fails
      // the old block is still valid: it is locked again, keeps its records, and only the new one
      // is refused.
      const HGLOBAL16 h = GlobalReAlloc(handle, (capacity + kGrowth) * size, GMEM_MOVEABLE);
      if (h != 0) handle = h;
      data = static_cast<uint8_t*>(GlobalLock(handle));
      if (data == nullptr) {
        // The records can no longer be reached: keep none.
        count = 0;
        // The handle stays set so that Free can still release the memory.
        capacity = 0;
        return false;
      }
      if (h == 0) return false;
      capacity += kGrowth;
    }
  }
  std::memcpy(data + static_cast<size_t>(count) * size, record, size);
  ++count;
  return true;
}

void Block::Free() {
  if (handle != 0) {
    if (data != nullptr) GlobalUnlock(handle);
    GlobalFree(handle);
  }
  handle = 0;
  data = nullptr;
  count = 0;
  capacity = 0;
}

}  // namespace ami
