// Works word-processor documents of Works for DOS 1.0 and 2.0 and Works for
// Windows 2.0 and 3.0. The layout is the Word for DOS one: a 128-byte
// header, the text as single bytes from 128 on, character and paragraph
// property pages of 128 bytes reached through two bin tables, a font table
// and an object table. A Works for Windows 3.0 document is a compound file
// whose document is the stream "MN0".
//
// Where a read is (the SaveData is the whole position, nothing else is
// kept between reads):
//
//   Open ──> SaveData = {text start, first pages, next object, cursors}
//   Read ──> BeginRead: block at textPos + resume, runs located, formatting
//            sent in full
//        ──> Characters up to the limit (block end, run ends, text end)
//            10: Stop with the place after it      ──> return 0
//        ──> Boundaries: text end ──> SOBREAK(EOF)  ──> return -1
//                        character run end ──> LocateRun + DecodeCharacter
//                        paragraph run end ──> LocateRun + DecodeParagraph
//                        block end          ──> LoadBlock
#pragma once

#include <cstdint>

#include "sf/format.hpp"
#include "sf/frame.hpp"
#include "sf/tabs.hpp"

namespace works {

using sf::FilterStream;

inline constexpr uint16_t kWorks1 = 1048;
inline constexpr uint16_t kWorks2 = 1049;
inline constexpr uint16_t kWorksWin2 = 1068;
inline constexpr uint16_t kWorksWin3 = 1093;

inline constexpr sf::FileType kFileTypes[] = {
    {kWorks1, FILECLASS_WORDPROCESSOR, "Microsoft Works 1.0", CHARSET_PC},
    {kWorks2, FILECLASS_WORDPROCESSOR, "Microsoft Works 2.0", CHARSET_PC},
    {kWorksWin2, FILECLASS_WORDPROCESSOR, "Microsoft Works (Windows)", CHARSET_ANSI},
    {kWorksWin3, FILECLASS_WORDPROCESSOR, "Microsoft Works (Windows) 3", CHARSET_ANSI},
};

inline constexpr uint32_t kBlock = 128;
inline constexpr uint32_t kPage = 128;
// Object positions count from a text that starts here.
inline constexpr uint32_t kObjectBase = 256;
// The next object when there is none: beyond every text position.
inline constexpr uint32_t kNoObjectPast = 258;
inline constexpr uint8_t kMaxRuns = 24;  // (k + 1) positions and k offsets fit 127 bytes
inline constexpr uint8_t kFontNameMax = 30;

#pragma pack(push, 1)
struct Save {
  uint16_t paraPage;
  uint16_t charPage;
  uint32_t textPos;  // file offset of the current 128-byte text block
  uint32_t reserved;
  uint16_t size;      // the font size last sent, half points
  uint8_t resume;     // offset in the block where the next read begins
  uint32_t nextObject;
  uint32_t objectPosCursor;
  uint32_t objectEntryCursor;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 27);

// The SaveData's values while a read goes on, unpacked.
struct Place {
  uint16_t paraPage = 0;
  uint16_t charPage = 0;
  uint32_t textPos = 0;
  uint16_t size = 24;
  uint8_t resume = 0;
  uint32_t nextObject = 0;
  uint32_t objectPosCursor = 0;
  uint32_t objectEntryCursor = 0;
};

inline Save ToSave(const Place& p) {
  Save s{};
  s.paraPage = p.paraPage;
  s.charPage = p.charPage;
  s.textPos = p.textPos;
  s.size = p.size;
  s.resume = p.resume;
  s.nextObject = p.nextObject;
  s.objectPosCursor = p.objectPosCursor;
  s.objectEntryCursor = p.objectEntryCursor;
  return s;
}

inline Place ToPlace(const Save& s) {
  Place p;
  p.paraPage = s.paraPage;
  p.charPage = s.charPage;
  p.textPos = s.textPos;
  p.size = s.size;
  p.resume = s.resume;
  p.nextObject = s.nextObject;
  p.objectPosCursor = s.objectPosCursor;
  p.objectEntryCursor = s.objectEntryCursor;
  return p;
}

enum class CharMap : uint8_t { None, Windows2, Windows3 };

// One kind of property pages: the pages a bin table gives and the page in
// memory with the run that covers the current position.
struct RunPages {
  uint16_t first = 0;     // the bin table's first page number
  uint16_t count = 0;     // pages the bin table counts (0: defaults for all text)
  int32_t loaded = -1;    // page number held in `bytes`, -1 none
  uint8_t bytes[kPage] = {};
  uint8_t runs = 0;       // run count of the loaded page, at most kMaxRuns
  // The run found for the position: its property offset (0 none) and end.
  uint8_t property = 0;
  uint32_t end = 0;
};

// Character properties as decoded.
struct CharProps {
  bool bold = false, italic = false, strike = false, underline = false;
  bool special = false, subscript = false, superscript = false;
  uint8_t font = 0;
  uint16_t size = 24;
};

struct ParaProps {
  uint16_t align = SO_ALIGN_LEFT;
  int32_t left = 0, right = 0, firstLine = 0;
  uint16_t spacingRule = SO_SPACING_ATLEAST;
  int32_t line = 240, before = 0, after = 0;
  bool ownTabs = false;  // a tab list with a count above 0
  sf::TabStops<64> tabs;  // the stops of it whose position is not 0
};

// The attributes in the order their changes are sent, and what the start of
// every read sends in full.
inline constexpr uint16_t kAttrs[] = {SO_ATTR_BOLD,      SO_ATTR_ITALIC,    SO_ATTR_STRIKEOUT,
                                      SO_ATTR_UNDERLINE, SO_ATTR_SUBSCRIPT, SO_ATTR_SUPERSCRIPT};
inline constexpr sf::FormatItem kResend[] = {sf::FormatItem::Margins, sf::FormatItem::Attrs,
                                             sf::FormatItem::Size,    sf::FormatItem::Font,
                                             sf::FormatItem::Align,   sf::FormatItem::Indents,
                                             sf::FormatItem::Spacing};
inline constexpr sf::FormatOrder kOrder{kAttrs, {}, kResend};

struct State {
  FilterStream* fs = nullptr;  // over the document or over "MN0"
  HostFile* mn0 = nullptr;     // the stream "MN0" when it was opened; closed at the end
  uint16_t fileId = kWorks1;
  CharMap map = CharMap::None;
  bool windows = false;        // Works for Windows: 196 and 202 are text

  uint32_t dataSize = 0;
  uint32_t textStart = 0;
  uint32_t textEnd = 0;        // header 38 minus 2, within the data
  uint32_t fontPos = 0;
  uint16_t fontLen = 0;
  int32_t leftMargin = 0, rightMargin = 0, pageWidth = 0;
  uint32_t objectTable = 0;    // position of the object table
  uint32_t objectCount = 0;    // 0: none
  uint32_t objectEntries = 0;  // the first 36-byte entry

  RunPages chars, paras;
  Place live;                  // the place of the read going on

  // The block in memory: its file offset and the bytes it holds.
  uint8_t block[kBlock] = {};
  uint32_t blockPos = 0;
  uint32_t blockEnd = 0;       // file offset after the last byte held
  uint32_t pos = 0;            // file offset of the next byte

  CharProps ch;
  ParaProps para;
  int32_t paraKey = -1;        // page and property offset decoded last, -1 none
  sf::FormatValues want{};
  sf::Formatting fmt{kOrder};
};

using Doc = sf::Doc<Save, State>;



// document.cpp
int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
int16_t Section(Doc& d);
void Close(Doc& d);
uint16_t Word(FilterStream* fs);
uint32_t Dword(FilterStream* fs);
void Seek(FilterStream* fs, uint32_t pos);
// Raw read through the HostFile: the bytes delivered, the rest zero-filled.
uint32_t ReadRaw(const State& s, uint32_t pos, uint8_t* out, uint32_t count);
// The page number that covers `pos` from `page` on, loaded, and its run.
void LocateRun(State& s, RunPages& pages, uint16_t& page, uint32_t pos);

// objects.cpp
void EmbedObject(Doc& d);

// read.cpp
int16_t Read(Doc& d);

}  // namespace works
