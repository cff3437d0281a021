// A writer of JustWrite documents for the tests, the fixtures and the
// benchmark: the file header and header block of a version, the record
// chain (page setup, styles, fonts, the document directory, text records
// and token records) with run-length-compressed contents, and the text as
// characters and tokens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jwbuild {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, size_t at, uint32_t value, int width) {
  if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width), 0);
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
inline void Append(Bytes& b, uint32_t value, int width) { Put(b, b.size(), value, width); }

// Runs of four or more equal bytes as repeats, 0xEE as 0xEE 0.
inline Bytes Compress(const Bytes& plain) {
  Bytes out;
  for (size_t i = 0; i < plain.size();) {
    size_t run = 1;
    while (i + run < plain.size() && plain[i + run] == plain[i]) ++run;
    if (run >= 4) {
      out.push_back(0xEE);
      for (size_t n = run; ; n >>= 7) {
        if (n < 0x80) {
          out.push_back(static_cast<uint8_t>(n));
          break;
        }
        out.push_back(static_cast<uint8_t>(0x80 | (n & 0x7F)));
      }
      out.push_back(plain[i]);
    } else {
      for (size_t k = 0; k < run; ++k) {
        out.push_back(plain[i]);
        if (plain[i] == 0xEE) out.push_back(0);
      }
    }
    i += run;
  }
  return out;
}

// One piece of the text: characters, or a token (kind, value).
struct Piece {
  std::string chars;
  int kind = -1;  // -1: characters
  uint16_t value = 0;
};
inline Piece Chars(std::string_view s) { return {std::string(s), -1, 0}; }
inline Piece Tok(int kind, uint16_t value = 0) { return {{}, kind, value}; }
inline Piece Style(uint16_t n) { return Tok(0x40, n); }
inline Piece Bold(bool on) { return Tok(34, on ? 1 : 0); }
inline Piece Italic(bool on) { return Tok(35, on ? 1 : 0); }
inline Piece Underline(bool on) { return Tok(36, on ? 1 : 0); }
inline Piece Strike(bool on) { return Tok(39, on ? 1 : 0); }
inline Piece Font(uint16_t n) { return Tok(37, n); }
inline Piece Size(uint16_t fifths) { return Tok(38, fifths); }
inline Piece Script(int16_t v) { return Tok(41, static_cast<uint16_t>(v)); }
inline Piece TabToken() { return Tok(42); }
inline Piece FieldToken(uint16_t v) { return Tok(48, v); }  // then a character 5

struct StyleSpec {
  uint16_t number = 1;
  uint16_t align = 0;  // 1 centred, 2 right, 3 justified
  int16_t left = 0, first = 0, right = 0;
  uint8_t before = 0, after = 0, spacing = 2;
  std::vector<uint16_t> tabs;  // (position / 8) << 4 | leader << 2 | type
};

struct FontSpec {
  uint8_t family = 1;
  std::string name;
};

// A text record's content as stored, and its expanded length.
struct RawContent {
  Bytes packed;
  uint32_t length = 0;
};

struct Document {
  uint8_t version = 8;
  bool headerPad = false;  // n != 0 in the header block (versions 1, 2 to 8 then scan)
  uint8_t initialFont = 0;
  uint16_t pageWidth = 12240, tabInterval = 720, leftMargin = 1440, rightMargin = 1440;
  std::vector<StyleSpec> styles = {StyleSpec{}};
  std::vector<FontSpec> fonts = {{1, "Times New Roman"}, {2, "Arial"}};
  bool fontRecord = true;
  std::vector<Piece> text;
  size_t textRecordBytes = 4096;  // characters per text record
  size_t tokenRecordTokens = 256;
  std::vector<RawContent> rawTexts;  // in place of the characters' records
};

constexpr uint32_t kPageSetupId = 0x101, kStyleId = 0x202, kDirId = 0x303, kFontId = 0x404;

struct Layout {
  Bytes bytes;
  std::vector<size_t> records;  // each record's header position, in chain order
};

struct Record {
  uint32_t id;
  uint16_t index;
  Bytes content;
  bool hasContent = true;
  const Bytes* packed = nullptr;  // stored as it is, `content` then only gives the length
};


inline Layout Build(const Document& doc) {
  // The streams: characters and tokens with their run counts.
  Bytes chars;
  std::vector<Bytes> tokens;
  const auto token = [&](int kind, uint8_t run, uint16_t value) {
    tokens.push_back({static_cast<uint8_t>(kind), run, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  };
  token(0, 0xAA, 0);
  token(21, 0, 0);
  const auto runAfter = [&](size_t i) {
    size_t n = 0;
    for (size_t k = i; k < doc.text.size() && doc.text[k].kind < 0; ++k) n += doc.text[k].chars.size();
    return n;
  };
  // The third token: the style the text begins with.
  size_t i = 0;
  uint16_t firstStyle = doc.styles.empty() ? 0 : doc.styles[0].number;
  if (!doc.text.empty() && doc.text[0].kind >= 0 && (doc.text[0].kind & 0x40) != 0) {
    firstStyle = doc.text[0].value;
    i = 1;
  }
  const auto withRun = [&](int kind, uint16_t value, size_t run) {
    if (run <= 255) {
      token(kind, static_cast<uint8_t>(run), value);
    } else {
      token(kind, 0, value);
      token(0, 0xAA, static_cast<uint16_t>(run));
    }
  };
  withRun(0x40, firstStyle, runAfter(i));
  for (; i < doc.text.size(); ++i) {
    const Piece& p = doc.text[i];
    if (p.kind < 0) {
      chars.insert(chars.end(), p.chars.begin(), p.chars.end());
    } else {
      withRun(p.kind, p.value, runAfter(i + 1));
    }
  }
  // The records.
  std::vector<Record> records;
  {
    Bytes setup(62, 0);
    Put(setup, 0, doc.pageWidth, 2);
    Put(setup, 4, doc.tabInterval, 2);
    Put(setup, 8, doc.leftMargin, 2);
    Put(setup, 12, doc.rightMargin, 2);
    Put(setup, 54, kStyleId, 4);
    Put(setup, 58, kDirId, 4);
    records.push_back({kPageSetupId, 1, setup});
  }
  for (const StyleSpec& s : doc.styles) {
    Bytes r;
    if (doc.version >= 7) Append(r, 0, 2);
    Append(r, s.align, 2);
    Append(r, static_cast<uint16_t>(s.left), 2);
    Append(r, static_cast<uint16_t>(s.first), 2);
    Append(r, static_cast<uint16_t>(s.right), 2);
    r.push_back(s.before);
    r.push_back(s.after);
    r.push_back(s.spacing);
    r.push_back(static_cast<uint8_t>(s.tabs.size()));
    for (uint16_t t : s.tabs) Append(r, t, 2);
    records.push_back({kStyleId, s.number, r});
  }
  if (doc.fontRecord) {
    Bytes f;
    for (const FontSpec& font : doc.fonts) {
      Bytes e(40, 0);
      e[4] = font.family;
      for (size_t k = 0; k < font.name.size() && k < 30; ++k) e[9 + k] = static_cast<uint8_t>(font.name[k]);
      f.insert(f.end(), e.begin(), e.end());
    }
    records.push_back({kFontId, 1, f});
  }
  std::vector<Bytes> textParts, tokenParts;
  std::vector<uint16_t> tokenCounts;
  for (size_t at = 0; at < chars.size() || textParts.empty(); at += doc.textRecordBytes) {
    const size_t end = std::min(chars.size(), at + doc.textRecordBytes);
    textParts.emplace_back(chars.begin() + static_cast<std::ptrdiff_t>(at), chars.begin() + static_cast<std::ptrdiff_t>(end));
    if (end == chars.size()) break;
  }
  if (!doc.rawTexts.empty()) {
    textParts.assign(doc.rawTexts.size(), Bytes{});
    for (size_t k = 0; k < textParts.size(); ++k) textParts[k].resize(doc.rawTexts[k].length);
  }
  for (size_t at = 0; at < tokens.size(); at += doc.tokenRecordTokens) {
    Bytes part;
    const size_t end = std::min(tokens.size(), at + doc.tokenRecordTokens);
    for (size_t k = at; k < end; ++k) part.insert(part.end(), tokens[k].begin(), tokens[k].end());
    tokenParts.push_back(part);
    tokenCounts.push_back(static_cast<uint16_t>(end - at));
  }
  {
    Bytes dir(10, 0);
    const size_t textTable = 10, tokenTable = 10 + 10 * textParts.size();
    Put(dir, 2, static_cast<uint32_t>(textTable), 2);
    Put(dir, 4, static_cast<uint32_t>(textParts.size()), 2);
    Put(dir, 6, static_cast<uint32_t>(tokenTable), 2);
    Put(dir, 8, static_cast<uint32_t>(tokenParts.size()), 2);
    for (size_t k = 0; k < textParts.size(); ++k) Put(dir, textTable + 10 * k, static_cast<uint32_t>(2 + k), 2);
    for (size_t k = 0; k < tokenParts.size(); ++k) {
      Put(dir, tokenTable + 10 * k, static_cast<uint32_t>(2 + textParts.size() + k), 2);
      Put(dir, tokenTable + 10 * k + 4, tokenCounts[k], 2);
    }
    dir.resize(tokenTable + 10 * tokenParts.size(), 0);
    records.push_back({kDirId, 1, dir});
  }
  for (size_t k = 0; k < textParts.size(); ++k) {
    records.push_back({kDirId, static_cast<uint16_t>(2 + k), textParts[k]});
    if (!doc.rawTexts.empty()) records.back().packed = &doc.rawTexts[k].packed;
  }
  for (size_t k = 0; k < tokenParts.size(); ++k) {
    records.push_back({kDirId, static_cast<uint16_t>(2 + textParts.size() + k), tokenParts[k]});
  }
  // The file header and header block.
  Layout out;
  Bytes& b = out.bytes;
  b.assign(22, 0);
  b[8] = doc.version;
  Put(b, 18, kPageSetupId, 4);
  if (doc.version == 0) {
    b.resize(173, 0);
  } else {
    const size_t block = doc.version == 8 ? 298 : 294;
    b.resize(block, 0);
    Append(b, doc.fontRecord ? kFontId : 0, 4);
    Append(b, static_cast<uint32_t>(doc.fonts.size()), 2);
    Append(b, 0, 2);
    b.push_back(doc.initialFont);
    Append(b, doc.headerPad ? 1 : 0, 2);
    if (doc.headerPad) {
      if (doc.version == 1) {
        b.resize(b.size() + 64, 0x11);
      } else {
        b.resize(b.size() + (doc.version <= 6 ? 38 : 52), 0x22);
        Append(b, 6, 2);  // m
        b.resize(b.size() + 6 + 24, 0x33);
        b.resize(b.size() + 5, 0x44);  // bytes before the first record, found by the scan
      }
    }
  }
  for (size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    const Bytes packed = r.packed != nullptr ? *r.packed : Compress(r.content);
    const size_t at = b.size();
    out.records.push_back(at);
    Append(b, 0x0DF0FE5Au, 4);
    const size_t link = b.size();
    Append(b, 0, 4);
    Append(b, r.id, 4);
    Append(b, r.hasContent ? 0x8000u : 0u, 2);
    Append(b, r.index, 2);
    Append(b, static_cast<uint32_t>(r.content.size()), 4);
    b.insert(b.end(), packed.begin(), packed.end());
    if (k + 1 < records.size()) Put(b, link, static_cast<uint32_t>(b.size()), 4);
  }
  return out;
}

// One record as stored: header (its link to the bytes right after it) and
// the packed content; the position of its link.
inline size_t AppendRecord(Bytes& b, uint32_t id, uint16_t index, const Bytes& packed, uint32_t length) {
  Append(b, 0x0DF0FE5Au, 4);
  const size_t link = b.size();
  Append(b, 0, 4);
  Append(b, id, 4);
  Append(b, 0x8000u, 2);
  Append(b, index, 2);
  Append(b, length, 4);
  b.insert(b.end(), packed.begin(), packed.end());
  Put(b, link, static_cast<uint32_t>(b.size()), 4);
  return link;
}

// A few hundred bytes that stand for a great deal: a version 0 document
// whose directory lists one text record `entries` times (every entry the
// bytes 02, naming index 0x0202; one repeat), the text record 7620
// paragraph ends (60 repeats of 127) and one token record of 25403 tokens,
// after the three leading ones all of kind 0xAA, each for 170 characters
// (200 repeats of 508 bytes).
inline Bytes OneRecordManyTimes(uint16_t entries) {
  Bytes b(173, 0);
  Put(b, 18, kPageSetupId, 4);
  Bytes setup(62, 0);
  Put(setup, 0, 12240, 2);
  Put(setup, 4, 720, 2);
  Put(setup, 8, 1440, 2);
  Put(setup, 12, 1440, 2);
  Put(setup, 54, kStyleId, 4);
  Put(setup, 58, kDirId, 4);
  AppendRecord(b, kPageSetupId, 1, Compress(setup), static_cast<uint32_t>(setup.size()));
  const Bytes style = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  AppendRecord(b, kStyleId, 1, Compress(style), static_cast<uint32_t>(style.size()));
  // The token table at 10 (one entry: index 3, 65535 tokens), the text
  // table at 20.
  Bytes head(20, 0);
  Put(head, 2, 20, 2);
  Put(head, 4, entries, 2);
  Put(head, 6, 10, 2);
  Put(head, 8, 1, 2);
  Put(head, 10, 3, 2);
  Put(head, 14, 3 + 200 * 127, 2);
  Bytes dir = Compress(head);
  for (const uint8_t c : Compress(Bytes(10u * entries, 0x02))) dir.push_back(c);
  AppendRecord(b, kDirId, 1, dir, 20u + 10u * entries);
  const Bytes leading = {0x00, 0xAA, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x40, 0xAA, 0x01, 0x00};
  Bytes tokens = leading;
  for (int k = 0; k < 200; ++k) tokens.insert(tokens.end(), {0xEE, 0xFC, 0x03, 0xAA});
  AppendRecord(b, kDirId, 3, tokens, 12u + 200u * 508);
  Bytes text;
  for (int k = 0; k < 60; ++k) text.insert(text.end(), {0xEE, 0x7F, 0x0D});
  const size_t last = AppendRecord(b, kDirId, 0x0202, text, 60u * 127);
  Put(b, last, 0, 4);
  return b;
}

// The sample: three styles (left with tabs, centred with spacing, an
// indented justified one), two fonts, text over three text records and
// two token records: attributes, fonts and sizes, scripts, tabs, fields.
inline Document Sample() {
  Document doc;
  StyleSpec body;
  body.number = 1;
  body.tabs = {(1440 / 8) << 4 | 0, (2880 / 8) << 4 | 1 << 2 | 2};
  StyleSpec heading;
  heading.number = 2;
  heading.align = 1;
  heading.before = 6;
  heading.after = 3;
  StyleSpec quote;
  quote.number = 3;
  quote.align = 3;
  quote.left = 720;
  quote.first = -360;
  quote.right = 360;
  quote.spacing = 3;
  quote.tabs = {(720 / 8) << 4 | 3, (360 / 8) << 4 | 1};
  doc.styles = {body, heading, quote};
  doc.text = {Style(2), Chars("The Title\r"), Style(1), Chars("Plain text with "), Bold(true), Chars("bold"),
              Bold(false), Chars(" and "), Italic(true), Chars("italic"), Italic(false), Chars(", a"), TabToken(),
              Chars("tab, 1"), Script(1), Chars("st"), Script(0), Chars(" and H"), Script(-1), Chars("2"), Script(0),
              Chars("O.\r"), Style(3), Chars("A quote "), Underline(true), Chars("under"), Underline(false),
              Strike(true), Chars("struck"), Strike(false), Chars("\r"), Style(1), Font(1), Size(100),
              Chars("Arial ten, page "), FieldToken(2), Chars("\x05"), Chars(", date "), FieldToken(7),
              Chars("\x05"), Chars("\rAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r"), Tok(16), Chars("After the break"),
              Tok(14), Chars("last")};
  doc.textRecordBytes = 60;
  doc.tokenRecordTokens = 20;
  return doc;
}

}  // namespace jwbuild
