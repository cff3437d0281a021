/*
 * The interface between the viewer host and the stream filters.
 *
 * Plain C records and tables of routine pointers, fixed-width integers,
 * little-endian.  Records that hold no pointer keep their packed on-disk
 * layout exactly (checked below); records that hold routine or object
 * pointers keep their field order and use native pointers.
 *
 * Never take the address of a member of a packed record: copy it out.
 */
#ifndef SF_HOSTIF_H
#define SF_HOSTIF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Host files                                                           */
/* ------------------------------------------------------------------ */

typedef struct HostFile HostFile;

/* Every routine returns 0 for success. */
typedef int32_t (*HostFileCloseFn)(HostFile* self);
/* The status and the byte count come back separately: the return value tells of failure, got how
   much arrived. */
typedef int32_t (*HostFileReadFn)(HostFile* self, void* buffer, uint32_t count, uint32_t* got);
/* The origin comes before the offset, the reverse of C's fseek, and a swapped pair of small
   integers would still compile. */
typedef int32_t (*HostFileSeekFn)(HostFile* self, uint16_t whence, int32_t offset);
typedef int32_t (*HostFileTellFn)(HostFile* self, uint32_t* position);
typedef int32_t (*HostFileQueryFn)(HostFile* self, uint32_t code, uint32_t argument);
/* open takes no HostFile of its own: kind 1 needs none, the others name
 * their parent in the HostOpenSpec. */
typedef int32_t (*HostFileOpenFn)(HostFile** result, uint32_t kind, void* spec, uint32_t mode);

/* A host file is a record of routine pointers, and a call passes the record itself as self, as in
   file->read(file, buffer, count, &got). The order of the fields is the binary contract between
   host and plug-ins: the slot that is never called must stay, or seek and the pointers after it
   would shift. */
struct HostFile {
  HostFileCloseFn close;
  HostFileReadFn read;
  void (*unused)(void); /* never called */
  HostFileSeekFn seek;
  HostFileTellFn tell;
  HostFileQueryFn query;
  HostFileOpenFn open;
};

/* The numbers match the usual SEEK_SET, SEEK_CUR and SEEK_END. */
enum {
  HOSTSEEK_SET = 0,
  HOSTSEEK_CUR = 1,
  HOSTSEEK_END = 2
};

/* The kind also settles the real type behind the void pointer spec: a plain string for 1, a
   HostOpenSpec for the others. The compiler cannot catch a mismatch. */
enum {
  HOSTOPEN_PATH = 1,    /* spec: zero-terminated path */
  HOSTOPEN_BESIDE = 9,  /* spec: HostOpenSpec, a file name in the parent's directory */
  HOSTOPEN_STREAM = 11, /* spec: HostOpenSpec, a named stream inside the parent */
  HOSTOPEN_STORAGE = 12 /* spec: HostOpenSpec, a named sub-storage inside the parent */
};

enum { HOSTOPEN_READ = 1 };
enum { HOSTQUERY_COMPOUND = 4 };

#define HOSTOPENSPEC_NAMESIZE 256

/* Contains a native pointer and so stands outside the packed records; with 8-byte pointers it
   takes 264 bytes. The name is stored inline, so it has to be copied in and must fit the 256
   bytes. */
typedef struct HostOpenSpec {
  HostFile* parent;
  char name[HOSTOPENSPEC_NAMESIZE];
} HostOpenSpec;

/* ------------------------------------------------------------------ */
/* File types and open information                                      */
/* ------------------------------------------------------------------ */

enum {
  /* These must fit the 8-bit fileClass of FileTypeEntry. OpenInfo carries the class in 16 bits. */
  FILECLASS_BITMAP = 4,
  FILECLASS_ARCHIVE = 5,
  FILECLASS_VECTOR = 6,
  FILECLASS_WORDPROCESSOR = 0x78,
  FILECLASS_SPREADSHEET = 0x79,
  FILECLASS_DATABASE = 0x7A
};

/* No character set has the value 0, which leaves 0 free in FileType::charSet for "decided at
   open". */
enum {
  CHARSET_PC = 1,
  CHARSET_MAC = 2,
  CHARSET_ANSI = 3,
  CHARSET_EBCDIC = 4,
  CHARSET_UNICODE = 6
};

/* Includes the terminating zero, so 39 characters are usable. */
#define SF_TYPENAME_SIZE 40

#pragma pack(push, 1)

/* A row of the "sffiletypes" section. Packing makes it 2 + 1 + 40 = 43 bytes, so the second row
   begins at the odd offset 43 and its fileId is not aligned. Changing the size would break hosts
   that step through the section. */
typedef struct FileTypeEntry {
  uint16_t fileId;
  uint8_t fileClass;
  char name[SF_TYPENAME_SIZE];
} FileTypeEntry;

/* Passed by SFSTREAMOPEN to the plug-in's Open. The class is two bytes wide here against one in
   FileTypeEntry, so the two records cannot be copied over each other. */
typedef struct OpenInfo {
  uint16_t fileClass;
  uint16_t charSet;
  char typeName[SF_TYPENAME_SIZE];
} OpenInfo;

#pragma pack(pop)

/* Results of SFSTREAMOPEN. */
enum {
  /* Zero is success and failures are negative. The frame itself uses two of these numbers: -6 for
     a null stream, and -1 for a stream given with an unknown instance. */
  SF_OPEN_OK = 0,
  SF_OPEN_BADID = -1,
  SF_OPEN_BADSTRUCTURE = -2,
  SF_OPEN_UNREADABLE = -3,
  SF_OPEN_PASSWORD = -4,
  SF_OPEN_NOCOMPANION = -5,
  SF_OPEN_NOMEMORY = -6,
  SF_OPEN_VERSION = -7
};

/* ------------------------------------------------------------------ */
/* SFGETINFO                                                            */
/* ------------------------------------------------------------------ */

enum {
  /* The code also fixes the length of the answer. Code 7 gives two bytes per file type, 8 and 9
     give strings of 12 and 9 bytes with their zero, 12 gives four bytes, and the rest give one
     16-bit word. */
  SFINFO_SAVEDATASIZE = 1,
  SFINFO_ROUTINETABLEOFFSET = 2,
  SFINFO_VALUE3 = 3,
  SFINFO_VALUE4 = 4,
  SFINFO_VALUE5 = 5,
  SFINFO_FILETYPECOUNT = 6,
  SFINFO_FILETYPEIDS = 7,
  SFINFO_BUILDDATE = 8,
  SFINFO_BUILDTIME = 9,
  SFINFO_VALUE10 = 10,
  SFINFO_SECTIONDATASIZE = 11,
  SFINFO_SIGNATURE = 12
};

/* No answer of SFGETINFO is longer than this. */
#define SFINFO_MAXSIZE 32
/* The value of code 12, the same in every plug-in and in the host. */
#define SFINFO_SIGNATURE_VALUE 0x53463934u /* "49FS" */

/* ------------------------------------------------------------------ */
/* Output routines: ids, slots and codes                                */
/* ------------------------------------------------------------------ */

/* A slot holds a routine of the type of its id; it is stored as this
 * generic pointer and called only through its real type. */
typedef void (*SoRoutine)(void);

/* Every output routine, once: X(NAME, id, slot, Name).
 *   NAME  gives the id SO_NAME, the routine's type SONAME_FN (below) and its
 *         name "SONAME";
 *   id    is what SFSETSORTN is given;
 *   slot  is where the routine is kept in the instance's output table: the
 *         id less one, except that the cell routines 14, 15 and 16 are kept
 *         in slots 15, 13 and 14;
 *   Name  is the routine's name in C++ code (sf::Output, the host's
 *         decoders).
 * The ids, slots, names and routine tables of the frame, the host and the
 * tests are all expanded from this list. Ids 30, 31, 33, 50 and 64 have no
 * routine (their slot is still the id less one). */
#define SO_ROUTINE_LIST(X) \
  X(EMITCHAR, 1, 0, EmitChar) \
  X(EMITCLASSCHAR, 2, 1, EmitClassChar) \
  X(EMITSPECIAL, 3, 2, EmitSpecial) \
  X(SETCHARATTR, 4, 3, SetCharAttr) \
  X(SETFONTHEIGHT, 5, 4, SetFontHeight) \
  X(SETPARAALIGN, 6, 5, SetParaAlign) \
  X(SETPARAINDENTS, 7, 6, SetParaIndents) \
  X(BEGINTABSTOPS, 8, 7, BeginTabStops) \
  X(ENDTABSTOPS, 9, 8, EndTabStops) \
  X(DEFINETABSTOP, 10, 9, DefineTabStop) \
  X(SETMARGINS, 11, 10, SetMargins) \
  X(SETSUBDOCTYPE, 12, 11, SetSubdocType) \
  X(BREAK, 13, 12, Break) \
  X(EMITCELL, 14, 15, EmitCell) \
  X(EMITCELLTEXT, 15, 13, EmitCellText) \
  X(EMITCELLTEXTMORE, 16, 14, EmitCellTextMore) \
  X(EMITFIELD, 17, 16, EmitField) \
  X(EMITFIELDTEXT, 18, 17, EmitFieldText) \
  X(EMITFIELDTEXTMORE, 19, 18, EmitFieldTextMore) \
  X(BEGINCOLUMNS, 20, 19, BeginColumns) \
  X(BEGINFIELDS, 21, 20, BeginFields) \
  X(DEFINECOLUMN, 22, 21, DefineColumn) \
  X(DEFINEFIELD, 23, 22, DefineField) \
  X(ENDCOLUMNS, 24, 23, EndColumns) \
  X(ENDFIELDS, 25, 24, EndFields) \
  X(SETSECTIONTYPE, 26, 25, SetSectionType) \
  X(SETSECTIONNAME, 27, 26, SetSectionName) \
  X(SETDATEBASE, 28, 27, SetDateBase) \
  X(REPORTERROR, 29, 28, ReportError) \
  X(GETCOLUMNRANGE, 32, 31, GetColumnRange) \
  X(STOREINDEXBLOCK, 34, 33, StoreIndexBlock) \
  X(LOADINDEXBLOCK, 35, 34, LoadIndexBlock) \
  X(DEFINEBITMAP, 36, 35, DefineBitmap) \
  X(BEGINPALETTE, 37, 36, BeginPalette) \
  X(DEFINEPALETTEENTRY, 38, 37, DefinePaletteEntry) \
  X(ENDPALETTE, 39, 38, EndPalette) \
  X(EMITSCANLINES, 40, 39, EmitScanLines) \
  X(BEGINFONTTABLE, 41, 40, BeginFontTable) \
  X(DEFINEFONT, 42, 41, DefineFont) \
  X(ENDFONTTABLE, 43, 42, EndFontTable) \
  X(SELECTFONT, 44, 43, SelectFont) \
  X(SELECTFONTBYNAME, 45, 44, SelectFontByName) \
  X(SETPARASPACING, 46, 45, SetParaSpacing) \
  X(EMITARCHIVEFIELD, 47, 46, EmitArchiveField) \
  X(BEGINARCHIVEINFO, 48, 47, BeginArchiveInfo) \
  X(ENDARCHIVEINFO, 49, 48, EndArchiveInfo) \
  X(DEFINEVECTOR, 51, 50, DefineVector) \
  X(DRAWOBJECT, 52, 51, DrawObject) \
  X(SETDRAWATTR, 53, 52, SetDrawAttr) \
  X(BEGINTABLE, 54, 53, BeginTable) \
  X(ENDTABLE, 55, 54, EndTable) \
  X(DEFINEROW, 56, 55, DefineRow) \
  X(DEFINECELL, 57, 56, DefineCell) \
  X(EMBEDGRAPHIC, 58, 57, EmbedGraphic) \
  X(MOVEPOSITION, 59, 58, MovePosition) \
  X(DRAWRULE, 60, 59, DrawRule) \
  X(SETSHEETINFO, 61, 60, SetSheetInfo) \
  X(BEGINDOCPROPERTY, 62, 61, BeginDocProperty) \
  X(ENDDOCPROPERTY, 63, 62, EndDocProperty)

/* Turns a row into an id constant: the row EMITCELL, 14, 15 becomes SO_EMITCELL = 14. The slot is
   ignored here. */
#define SO_ROUTINE_ENUM_(name, id, slot, camel) SO_##name = id,
enum { SO_ROUTINE_LIST(SO_ROUTINE_ENUM_) };
#undef SO_ROUTINE_ENUM_

/* One more than the highest id that has a routine. Id 64 still maps to slot 63. */
#define SO_MAXROUTINEID 64

/* Slot of an id in the output table, or -1 for an id outside 1 to 64. */
static inline int SoSlotOfId(unsigned id) {
  /* The listed ids take the slot from their row, so 14 gives 15. The ids without a routine fall to
     the default, so 30 gives 29, while 0 and 65 give -1. An id listed twice would fail to compile
     as a duplicate case label; a slot used twice would not be noticed here. */
  switch (id) {
#define SO_ROUTINE_SLOT_(name, i, slot, camel) \
  case i:                                      \
    return slot;
    SO_ROUTINE_LIST(SO_ROUTINE_SLOT_)
#undef SO_ROUTINE_SLOT_
    default: return id >= 1 && id <= SO_MAXROUTINEID ? (int)id - 1 : -1;
  }
}

/* Ids that no plug-in ever calls. */
static inline int SoIdIsCallable(unsigned id) {
  /* Answers 1 for an id that has a row in SO_ROUTINE_LIST and 0 otherwise: 29 gives 1, 30 gives 0.
     The expanded case labels fall through to the single return. */
  switch (id) {
#define SO_ROUTINE_CALLABLE_(name, i, slot, camel) case i:
    SO_ROUTINE_LIST(SO_ROUTINE_CALLABLE_)
#undef SO_ROUTINE_CALLABLE_
    return 1;
    default: return 0;
  }
}

/* SOBREAK codes */
enum {
  /* The code argument of SOBREAK, sent with a 32-bit info value. The numbers 11 to 18 are not
     defined here. */
  SO_BREAK_PARAGRAPH = 1,
  SO_BREAK_EOF = 2,
  SO_BREAK_SECTION = 3,
  SO_BREAK_CELL = 4,
  SO_BREAK_RECORD = 5,
  SO_BREAK_SUBDOCBEGIN = 6,
  SO_BREAK_SUBDOCEND = 7,
  SO_BREAK_SCANLINE = 8,
  SO_BREAK_ARCHIVEMEMBER = 9,
  SO_BREAK_VECTORRECORD = 10,
  SO_BREAK_ROWEND = 19,
  SO_BREAK_CELLEND = 20
};
/* SO_STOP is the non-zero one, so an answer can be tested as a truth value. */
enum { SO_CONTINUE = 0, SO_STOP = 1 };

/* SectionType */
enum {
  /* The value 3 is not used. Bitmap, archive and vector share their numbers with the FILECLASS
     values, but text is 0 against 0x78, so a file class cannot be passed as a section type. */
  SO_SECTION_TEXT = 0,
  SO_SECTION_SHEET = 1,
  SO_SECTION_DATABASE = 2,
  SO_SECTION_BITMAP = 4,
  SO_SECTION_ARCHIVE = 5,
  SO_SECTION_VECTOR = 6
};

/* SoFileError */
enum { SO_ERROR_NOMEMORY = 0, SO_ERROR_BADDATA = 1, SO_ERROR_TRUNCATED = 2 };

/* SoCharClass */
enum {
  /* The charClass argument of SOEMITCLASSCHAR and SOEMITSPECIAL. The values 4 and 5 are not
     defined here. */
  SO_CLASS_DEFAULT = 0,
  SO_CLASS_TEXT = 1,
  SO_CLASS_GENERATED = 2,
  SO_CLASS_FIELDRESULT = 3,
  SO_CLASS_COMMANDTEXT = 6,
  SO_CLASS_MARKUP = 7
};

/* SoSpecialCode */
enum {
  /* Sent through SOEMITSPECIAL, which has a code argument of its own, so these small numbers do
     not clash with character values. */
  SO_SPECIAL_TAB = 1,
  SO_SPECIAL_UNKNOWNCHAR = 2,
  SO_SPECIAL_SOFTHYPHEN = 3,
  SO_SPECIAL_PAGEBREAK = 4,
  SO_SPECIAL_LINEBREAK = 5,
  SO_SPECIAL_HARDSPACE = 6,
  SO_SPECIAL_HARDHYPHEN = 7,
  SO_SPECIAL_PAGENUMBER = 8,
  SO_SPECIAL_DATE = 9,
  SO_SPECIAL_TIME = 10,
  SO_SPECIAL_GROUPTAB = 11, /* a tab-like code that is not an ordinary tab */
  SO_SPECIAL_SOFTPAGEBREAK = 12,
  SO_SPECIAL_CHAR255 = 255
};

/* ------------------------------------------------------------------ */
/* Text sections                                                        */
/* ------------------------------------------------------------------ */

/* SoCharAttr; the second argument of SOSETCHARATTR is SO_ON or SO_OFF */
enum {
  /* Numbers, not bits: one SOSETCHARATTR call switches one attribute, so bold italic text takes
     two calls. */
  SO_ATTR_BOLD = 2,
  SO_ATTR_ITALIC = 3,
  SO_ATTR_UNDERLINE = 4,
  SO_ATTR_DOUBLEUNDERLINE = 5,
  SO_ATTR_SMALLCAPS = 6,
  SO_ATTR_OUTLINE = 7,
  SO_ATTR_SHADOW = 8,
  SO_ATTR_CAPS = 9,
  SO_ATTR_SUBSCRIPT = 10,
  SO_ATTR_SUPERSCRIPT = 11,
  SO_ATTR_STRIKEOUT = 12,
  SO_ATTR_WORDUNDERLINE = 13,
  SO_ATTR_DOTTEDUNDERLINE = 14,
  SO_ATTR_HIDDEN = 15
};
enum { SO_OFF = 0, SO_ON = 1 };

/* SoParaAlign */
enum { SO_ALIGN_LEFT = 1, SO_ALIGN_RIGHT = 2, SO_ALIGN_CENTER = 3, SO_ALIGN_JUSTIFY = 4 };

/* SoLineRule */
enum { SO_SPACING_ATLEAST = 1, SO_SPACING_LINES = 2, SO_SPACING_EXACT = 3 };

/* SoRowHeightRule */
enum { SO_ROWHEIGHT_AUTO = 1, SO_ROWHEIGHT_ATLEAST = 2, SO_ROWHEIGHT_EXACT = 3 };

/* SoTabType */
enum { SO_TAB_LEFT = 1, SO_TAB_RIGHT = 2, SO_TAB_CENTER = 3, SO_TAB_DECIMAL = 4 };

/* SoSubDocKind */
enum {
  /* The kind argument of SOSETSUBDOCTYPE, not of SOBREAK, which has its own codes for the begin
     and end of a subdocument. */
  SO_SUBDOC_HEADER = 1,
  SO_SUBDOC_FOOTER = 2,
  SO_SUBDOC_FOOTNOTE = 3,
  SO_SUBDOC_OTHERNOTE = 4
};

/* SoFontFamily */
enum {
  /* The flag lies above the family numbers 1 to 7, so it can be combined with one without
     disturbing it: 0x1000 with SO_FAMILY_ROMAN gives 0x1002. */
  SO_FAMILY_ANY = 1,
  SO_FAMILY_ROMAN = 2,
  SO_FAMILY_SWISS = 3,
  SO_FAMILY_MODERN = 4,
  SO_FAMILY_SCRIPT = 5,
  SO_FAMILY_DECORATIVE = 6,
  SO_FAMILY_SYMBOL = 7,
  SO_FAMILY_NAMEFLAG = 0x1000
};

/* SoBorderStyle */
enum {
  /* A single line is 0 and "no border" is 1. A SoBorder filled with zeros therefore has the style
     of a single line, and an absent border has to be set to SO_BORDER_NONE explicitly. */
  SO_BORDER_SINGLE = 0,
  SO_BORDER_NONE = 1,
  SO_BORDER_DOUBLE = 2,
  SO_BORDER_HAIRLINE = 4,
  SO_BORDER_THICK = 8,
  SO_BORDER_SHADOW = 16,
  SO_BORDER_DOTTED = 32,
  SO_BORDER_OWNSIDE = 0x40
};

/* SoDocPropertyKind */
enum {
  /* Goes into the kind field of SoDocProperty. */
  SO_DOCPROP_COMMENTS = 1,
  SO_DOCPROP_KEYWORDS = 2,
  SO_DOCPROP_LASTEDITOR = 3,
  SO_DOCPROP_AUTHOR = 4,
  SO_DOCPROP_SUBJECT = 5,
  SO_DOCPROP_TITLE = 6
};

/* Cell merge flags of SoCellFormat */
enum {
  /* Separate bits, so a cell can merge in several directions: left and above together are 0x05. */
  SO_MERGE_LEFT = 0x01,
  SO_MERGE_RIGHT = 0x02,
  SO_MERGE_ABOVE = 0x04,
  SO_MERGE_BELOW = 0x08
};

/* Modes of SOMOVEPOSITION and rule kinds of SODRAWRULE */
enum {
  /* Both groups travel in the mode field of SoPosition, and their numbers do not overlap: 0 to 2
     move, 3 and 4 draw a rule. */
  SO_MOVE_RELATIVE = 0,
  SO_MOVE_HORIZONTAL = 1,
  SO_MOVE_VERTICAL = 2,
  SO_RULE_PLACED = 3,
  SO_RULE_ONLINE = 4
};

/* SoGraphicLocationKind */
enum {
  /* Goes into the kind field of SoGraphicLocation. The values 3 and 5 are not defined here. */
  SO_GRAPHLOC_NONE = 0,
  SO_GRAPHLOC_FILE = 1,
  SO_GRAPHLOC_STORAGE = 2,
  SO_GRAPHLOC_DOCUMENT = 4,
  SO_GRAPHLOC_STREAM = 6
};
/* Large, yet still a positive value in the int32_t length field of SoGraphicLocation. */
#define SO_GRAPHLOC_TOEND 0x0FFFFFFF

/* content flags of SoGraphicRef */
enum { SO_GRAPHIC_FIRST = 1, SO_GRAPHIC_SECOND = 2, SO_GRAPHIC_OBJECT = 4 };

/* Must equal sizeof(SoGraphicRef). The layout check below repeats the number 1128 instead of using
   this name, so a change has to be made in both places. */
#define SO_GRAPHICREF_SIZE 1128

#pragma pack(push, 1)

/* Three 16-bit words put the 32-bit position at byte 6, where it is not naturally aligned; only
   the packing keeps the record at 10 bytes. */
typedef struct SoTabStop {
  uint16_t type;
  uint16_t alignChar;
  uint16_t leaderChar;
  int32_t position;
} SoTabStop;

/* The colour sits at byte 2. Ordinary alignment would pad the record from 8 to 12 bytes and move
   the fields of the larger records that embed it. */
typedef struct SoBorder {
  uint16_t width;
  uint32_t color;
  uint16_t style;
} SoBorder;

/* Three words and four borders, 6 + 4 * 8 = 38 bytes. The borders run left, right, top, bottom,
   unlike in SoGraphicRef, so they must be copied by name and not as a block. */
typedef struct SoCellFormat {
  uint16_t width;
  uint16_t merge;
  uint16_t shading;
  SoBorder left;
  SoBorder right;
  SoBorder top;
  SoBorder bottom;
} SoCellFormat;

typedef struct SoDocProperty {
  uint16_t kind;
  uint16_t zero;
} SoDocProperty;

/* Shared by SOMOVEPOSITION and SODRAWRULE; the routine that receives it decides which group of
   modes applies. */
typedef struct SoPosition {
  int32_t mode; /* move mode, or rule kind */
  int32_t x;
  int32_t y;
} SoPosition;

/* Both names are stored inline instead of by pointer, so a copy of the record is complete in
   itself: 4 + 256 + 256 + 4 + 4 = 524 bytes. */
typedef struct SoGraphicLocation {
  int32_t kind;
  char path[256];
  char stream[256];
  int32_t offset;
  int32_t length;
} SoGraphicLocation;

/* The sum is 80 bytes of fixed fields and two locations of 524 bytes, 1128 in all. With this size
   it is better passed by pointer, as SOEMBEDGRAPHIC does. */
typedef struct SoGraphicRef {
  uint16_t size;
  uint32_t objectKind;
  uint32_t flags;
  uint16_t fileId;
  /* Height comes before width here, and likewise top before left in the crop values and
     shownHeight before shownWidth. An initialiser that lists the width first would swap them
     without an error. */
  int32_t height;
  int32_t width;
  int32_t cropTop;
  int32_t cropLeft;
  int32_t cropBottom;
  int32_t cropRight;
  int32_t shownHeight;
  int32_t shownWidth;
  /* The order is left, top, bottom, right, unlike the left, right, top, bottom of SoCellFormat. */
  SoBorder borderLeft;
  SoBorder borderTop;
  SoBorder borderBottom;
  SoBorder borderRight;
  int32_t placement; /* 3, 2 or 0 as the callers give it */
  SoGraphicLocation first;
  SoGraphicLocation second;
} SoGraphicRef;

#pragma pack(pop)

/* ------------------------------------------------------------------ */
/* Bitmap and archive sections                                          */
/* ------------------------------------------------------------------ */

enum {
  /* Bits for the flags field of SoBitmapHeader, so row order, colour layout and polarity can be
     given together: a monochrome bottom-up image is 0x05. */
  SO_BITMAP_BOTTOMUP = 0x01,
  SO_BITMAP_GRAY = 0x02,
  SO_BITMAP_MONO = 0x04,
  SO_BITMAP_PALETTE = 0x08,
  SO_BITMAP_RGB = 0x10,
  SO_BITMAP_BGR = 0x20,
  SO_BITMAP_MINISWHITE = 0x40
};

/* SoArchiveField */
enum {
  /* The field argument of SOEMITARCHIVEFIELD. The numbers 2, 3, 11 and 12 are not defined here. */
  SO_ARCFIELD_NAME = 1,
  SO_ARCFIELD_PATH = 4,
  SO_ARCFIELD_METHOD = 5,
  SO_ARCFIELD_COMMENT = 6,
  SO_ARCFIELD_DATE = 7,
  SO_ARCFIELD_TIME = 8,
  SO_ARCFIELD_SIZE = 9,
  SO_ARCFIELD_PACKEDSIZE = 10,
  SO_ARCFIELD_CRC = 13,
  SO_ARCFIELD_VERSION = 14,
  SO_ARCFIELD_FLAGS = 15
};

#pragma pack(push, 1)

/* Ten 16-bit words, 20 bytes. SOEMITSCANLINES passes only a pixel pointer without a length, so the
   size of a band has to be worked out from this header. */
typedef struct SoBitmapHeader {
  uint16_t size;
  uint16_t flags;
  uint16_t width;
  uint16_t height;
  uint16_t bandWidth;
  uint16_t linesPerBand;
  uint16_t bitsPerPixel;
  uint16_t one;
  uint16_t xResolution;
  uint16_t yResolution;
} SoBitmapHeader;

#pragma pack(pop)

/* ------------------------------------------------------------------ */
/* Sheet and database sections                                          */
/* ------------------------------------------------------------------ */

/* SoStorageType */
enum {
  /* Tells how the raw bytes in SoValueCell::value are to be read. It is independent of the display
     type. */
  SO_STORAGE_LONG = 0,
  SO_STORAGE_LONG1 = 1,
  SO_STORAGE_FLOAT = 2,
  SO_STORAGE_DOUBLE = 4,
  SO_STORAGE_EXTENDED = 6,
  SO_STORAGE_DECIMAL = 8,
  SO_STORAGE_EMPTY = 9,
  SO_STORAGE_ERROR = 10,
  SO_STORAGE_TEXT = 11,
  SO_STORAGE_LONGTEXT = 12
};

/* SoDisplayType */
enum {
  /* Tells how a number is shown, whatever its storage: a value kept as a double can be displayed
     as a date. */
  SO_DISPLAY_GENERAL = 0,
  SO_DISPLAY_CURRENCY = 1,
  SO_DISPLAY_PERCENT = 2,
  SO_DISPLAY_SCIENTIFIC = 3,
  SO_DISPLAY_FIXED = 4,
  SO_DISPLAY_DATETIME = 5,
  SO_DISPLAY_DATE = 6,
  SO_DISPLAY_TIME = 7,
  SO_DISPLAY_BOOLEAN = 8
};

/* SoFormatFlags, byte 0 */
enum {
  /* Byte 0 is the low byte of the 32-bit flags field on a little-endian machine, so these can be
     combined directly with the whole word. */
  SO_FMTFLAG_NEGPARENS = 0x01,
  SO_FMTFLAG_NEGREDNOPARENS = 0x02,
  SO_FMTFLAG_NEGRED = 0x04,
  SO_FMTFLAG_THOUSANDS = 0x08,
  SO_FMTFLAG_PERCENTSCALED = 0x10
};

/* SoCellAlign */
enum {
  /* Counts from 0, while SoParaAlign counts from 1: right is 1 here and 2 there, so the two sets
     must not be mixed. */
  SO_CELLALIGN_LEFT = 0,
  SO_CELLALIGN_RIGHT = 1,
  SO_CELLALIGN_CENTER = 2,
  SO_CELLALIGN_FILL = 3
};

/* SoCellAttr */
enum {
  /* Bits combined in the attr word of a cell, unlike SoCharAttr, whose values are numbers: bold is
     0x01 here and 2 there. */
  SO_CELLATTR_BOLD = 0x01,
  SO_CELLATTR_ITALIC = 0x02,
  SO_CELLATTR_UNDERLINE = 0x04,
  SO_CELLATTR_STRIKEOUT = 0x08
};

#define SO_TEXTCHUNK_MAX 128
/* With 4-byte entries this gives the 256 bytes that the layout check of SoIndexBlock expects. */
#define SO_INDEXBLOCK_ENTRIES 64

#pragma pack(push, 1)

/* Embedded in both SoValueCell and SoFieldInfo, so changing its 12 bytes moves the fields or the
   size of both. */
typedef struct SoNumberFormat {
  uint16_t storage;
  uint16_t display;
  uint32_t flags;
  uint16_t decimals;
  uint16_t align;
} SoNumberFormat;

/* Adds up to 2 + 12 + 2 + 10 = 26 bytes. The value has a fixed width whatever its storage. */
typedef struct SoValueCell {
  uint16_t size;
  SoNumberFormat format;
  uint16_t attr;
  /* Raw bytes whose type is given by format.storage. Copy them into a variable of the right type
     instead of casting the address, since the packed record promises no alignment. */
  uint8_t value[10];
} SoValueCell;

/* Describes the text cell only; the characters and their count are separate arguments of
   SOEMITCELLTEXT. */
typedef struct SoTextCellInfo {
  uint16_t size;
  uint16_t align;
  uint16_t attr;
} SoTextCellInfo;

/* The first 46 bytes of SoFieldInfo have the same layout, with width at 2 and the text at 6. The
   size field at the start is what differs. */
typedef struct SoColumnInfo {
  uint16_t size;
  int32_t width;
  char title[40];
} SoColumnInfo;

/* A column record with a number format added at byte 46. SOEMITFIELD passes a bare pointer, so the
   receiver needs this format to know how to read the value. */
typedef struct SoFieldInfo {
  uint16_t size;
  int32_t width;
  char name[40];
  SoNumberFormat format;
} SoFieldInfo;

/* Its size field is 32 bits wide, while the bitmap, cell and vector records begin with a 16-bit
   size. Code that reads the size of a record must not treat them alike. */
typedef struct SoSheetInfo {
  uint32_t size;
  uint32_t unused;
  uint32_t rows;
  uint32_t one;
} SoSheetInfo;

/* SOSTOREINDEXBLOCK sends a block without a number, whereas SOLOADINDEXBLOCK asks for one by
   blockNumber and has it written into the caller's record. */
typedef struct SoIndexBlock {
  uint32_t entries[SO_INDEXBLOCK_ENTRIES];
} SoIndexBlock;

#pragma pack(pop)

/* ------------------------------------------------------------------ */
/* Vector sections                                                      */
/* ------------------------------------------------------------------ */

enum { SO_VECFLAG_NOPALETTE = 0x01, SO_VECFLAG_PALETTE = 0x02, SO_VECFLAG_YUP = 0x04 };

/* High byte of a drawing colour */
enum { SO_COLOR_DIRECT = 0x00, SO_COLOR_INDEX = 0x01, SO_COLOR_NEAREST = 0x02 };

/* SoObjectCode */
enum {
  /* The code tells SODRAWOBJECT's receiver which record lies behind the data pointer: 773 comes
     with a SoLineObject of 8 bytes, 784 with a SoRoundRectObject of 12. The records below carry
     their codes in a comment. The range starts at 768, clear of the drawing attributes from 256 to
     270. */
  SO_OBJ_ARC = 768,
  SO_OBJ_CHORD = 769,
  SO_OBJ_ELLIPSE = 771,
  SO_OBJ_FLOODFILL = 772,
  SO_OBJ_LINE = 773,
  SO_OBJ_PIE = 774,
  SO_OBJ_POLYSTART = 775,
  SO_OBJ_POLYDONE = 776,
  SO_OBJ_RECTANGLE = 777,
  SO_OBJ_GROUPSTART = 778,
  SO_OBJ_GROUPDONE = 779,
  SO_OBJ_SUBPATHDONE = 780,
  SO_OBJ_GROUPPAINT = 781,
  SO_OBJ_XFORMGROUPSTART = 782,
  SO_OBJ_XFORMGROUPDONE = 783,
  SO_OBJ_ROUNDRECT = 784,
  SO_OBJ_PIXEL = 785,
  SO_OBJ_TEXTAT = 786,
  SO_OBJ_POINTS = 787,
  SO_OBJ_ANGLEARC = 788,
  SO_OBJ_CHORDANGLES = 789,
  SO_OBJ_PIEANGLES = 790,
  SO_OBJ_MOVETO = 791,
  SO_OBJ_LINETO = 792,
  SO_OBJ_RECTTO = 793,
  SO_OBJ_TEXTHERE = 794,
  SO_OBJ_ELLIPSEHERE = 795,
  SO_OBJ_ARC3TO = 796,
  SO_OBJ_CENTERARC = 797,
  SO_OBJ_WEDGEHERE = 798,
  SO_OBJ_ARC2 = 799,
  SO_OBJ_ANGLEARC2 = 800,
  SO_OBJ_CHARTLABEL = 801,
  SO_OBJ_BLOCKSTART = 802,
  SO_OBJ_BLOCKDONE = 803,
  SO_OBJ_TEXTFRAMESTART = 804,
  SO_OBJ_TEXTFRAMEDONE = 805,
  SO_OBJ_TEXTRUN = 806,
  SO_OBJ_TEXTLINEDONE = 807,
  SO_OBJ_ARC3POINT = 808,
  SO_OBJ_PIE3POINT = 809,
  SO_OBJ_CHORD3POINT = 810,
  SO_OBJ_ELLIPSECDP = 811,
  SO_OBJ_ELLIPARC = 812,
  SO_OBJ_ELLIPPIE = 813,
  SO_OBJ_ELLIPCHORD = 814,
  /* other names in use for the same codes */
  SO_OBJ_ARC3HERE = SO_OBJ_ARC3TO,
  /* Aliases have equal values, so a switch may use only one name of each pair as a case label. */
  SO_OBJ_BULLETSTART = SO_OBJ_BLOCKSTART,
  SO_OBJ_BULLETDONE = SO_OBJ_BLOCKDONE
};

/* With 4 bytes per SoPoint, this many points take 512 bytes. */
#define SO_POINTS_MAX 128

/* SoPolyKind */
enum {
  /* The kind field of SoPolyStart. It settles how the points are joined, so the same points may
     give an open line or a closed shape. */
  SO_POLY_LINE = 1,
  SO_POLY_GON = 2,
  SO_POLY_BEZIER = 3,
  SO_POLY_CLOSEDBEZIER = 4,
  SO_POLY_SPLINE = 5,
  SO_POLY_CLOSEDSPLINE = 6,
  SO_POLY_FROMCURRENT = 7
};

/* paint modes of SO_OBJ_GROUPPAINT */
enum { SO_PAINT_OUTLINE = 1, SO_PAINT_FILL = 2, SO_PAINT_FILLOUTLINE = 3 };

/* text alignment bits of 786, 794 and 801 */
enum {
  /* The values equal those of the Windows TA_ constants, and some contain others: centre (6)
     includes the bit of right (2), and baseline (24) includes that of bottom (8). Mask before
     comparing, with 6 across and 24 down. For example, 30 is centre and baseline, although a plain
     test for the bit 2 would also find "right". */
  SO_TA_LEFT = 0,
  SO_TA_RIGHT = 2,
  SO_TA_CENTER = 6,
  SO_TA_TOP = 0,
  SO_TA_BOTTOM = 8,
  SO_TA_BASELINE = 24
};

/* SoDrawAttr */
enum {
  /* The code argument of SOSETDRAWATTR, which like SODRAWOBJECT sends a count and an untyped
     pointer: 256 goes with SoLogFont, 257 with SoPen, 258 with SoBrush. The number 261 is not
     defined here. */
  SO_DRAWATTR_FONT = 256,
  SO_DRAWATTR_PEN = 257,
  SO_DRAWATTR_BRUSH = 258,
  SO_DRAWATTR_FILLMODE = 259,
  SO_DRAWATTR_CHAREXTRA = 260,
  SO_DRAWATTR_TEXTCOLOR = 262,
  SO_DRAWATTR_BKMODE = 263,
  SO_DRAWATTR_BKCOLOR = 264,
  SO_DRAWATTR_TRANSFORM = 265,
  SO_DRAWATTR_CLIP = 266,
  SO_DRAWATTR_COORDMODE = 267,
  SO_DRAWATTR_PARAINDENTS = 268,
  SO_DRAWATTR_TEXTALIGN = 269,
  SO_DRAWATTR_PARASPACING = 270
};

/* SoPenStyle, SoBrushStyle, SoHatch */
enum {
  /* The same numbers as the Windows PS_ pen styles. */
  SO_PEN_SOLID = 0,
  SO_PEN_DASH = 1,
  SO_PEN_DOT = 2,
  SO_PEN_DASHDOT = 3,
  SO_PEN_DASHDOTDOT = 4,
  SO_PEN_NONE = 5,
  SO_PEN_INSIDEFRAME = 6
};
/* The same numbers as the Windows BS_ styles. A hatch pattern has a meaning only with
   SO_BRUSH_HATCHED. */
enum { SO_BRUSH_SOLID = 0, SO_BRUSH_HOLLOW = 1, SO_BRUSH_HATCHED = 2 };
enum {
  /* The same numbers as the Windows HS_ patterns. Horizontal is 0, so a zeroed hatch field is a
     valid pattern and not a sign for "none". */
  SO_HATCH_HORIZONTAL = 0,
  SO_HATCH_VERTICAL = 1,
  SO_HATCH_FDIAGONAL = 2,
  SO_HATCH_BDIAGONAL = 3,
  SO_HATCH_CROSS = 4,
  SO_HATCH_DIAGCROSS = 5
};

/* kind bits of SoTransformEntry */
enum {
  /* One entry can combine several steps: a move in both directions is 0x0C. The bits say which of
     the fields in the entry count. */
  SO_XFORM_RESET = 0x01,
  SO_XFORM_ROTATE = 0x02,
  SO_XFORM_OFFSETX = 0x04,
  SO_XFORM_OFFSETY = 0x08,
  SO_XFORM_SCALEX = 0x10,
  SO_XFORM_SCALEY = 0x20,
  SO_XFORM_SHEARX = 0x40,
  SO_XFORM_SHEARY = 0x80
};

#pragma pack(push, 1)

/* The bounds and the units per inch together give the real size: a picture from left 0 to right
   2880 with 1440 units per inch is 2 inches wide. The two axes may have different scales. */
typedef struct SoVectorHeader {
  uint16_t size;
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
  uint16_t xUnitsPerInch;
  uint16_t yUnitsPerInch;
  uint16_t flags;
  uint32_t background;
} SoVectorHeader;

/* Coordinates are signed 16-bit, from -32768 to 32767, so sums and differences should be computed
   in a wider type. */
typedef struct SoPoint {
  int16_t x;
  int16_t y;
} SoPoint;

/* Holds the four edges, not an origin with a size, so the width is right minus left. */
typedef struct SoRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
} SoRect;

/* Fourteen 16-bit words, 28 bytes. Fractions are kept as two integers because the record has no
   floating-point fields. */
typedef struct SoTransformEntry {
  uint16_t kind;
  int16_t centerX;
  int16_t centerY;
  int16_t offsetX;
  int16_t offsetY;
  /* The denominator comes before the numerator for both axes: halving x means scaleXDenom 2 and
     scaleXNum 1. Swapping them would double it. */
  int16_t scaleXDenom;
  int16_t scaleXNum;
  int16_t scaleYDenom;
  int16_t scaleYNum;
  /* With shearX 1 and shearXDenom 4, a point at y = 100 moves 25 units in x. A denominator of 0
     has no usable result when the bit is set. */
  int16_t shearXDenom; /* SO_XFORM_SHEARX: x gains y * shearX / shearXDenom */
  int16_t shearX;
  int16_t shearYDenom; /* SO_XFORM_SHEARY: y gains x * shearY / shearYDenom */
  int16_t shearY;
  int16_t angle;
} SoTransformEntry;

/* 768, 769, 774, 799 */
typedef struct SoArcObject {
  /* The bounding box of the ellipse, followed by two points that set the ends of the arc.
     SoAngleArcObject says the same with two angles. */
  SoRect rect;
  SoPoint start;
  SoPoint end;
} SoArcObject;

/* 772, 785 */
typedef struct SoPixelObject {
  int16_t x;
  int16_t y;
  uint32_t color;
} SoPixelObject;

/* 773 */
typedef struct SoLineObject {
  SoPoint from;
  SoPoint to;
} SoLineObject;

/* 775 */
typedef struct SoPolyStart {
  /* Carries only the kind and the number; the coordinates are not in this record. */
  uint16_t kind;
  uint16_t count;
} SoPolyStart;

/* 778 and the head of 782; the flag word doubles as the count of the
 * transform entries some senders append */
typedef struct SoGroupStart {
  /* The size field lets a receiver tell how much data came with the group when transform entries
     are appended. */
  uint16_t size;
  SoRect bounds;
  uint16_t flags;
} SoGroupStart;

/* 782 */
typedef struct SoXformGroupStart {
  /* The plain group head is the first member, so code for 778 can read the first 12 bytes of this
     record unchanged. The transform follows at byte 12. */
  SoGroupStart group;
  SoTransformEntry transform;
} SoXformGroupStart;

/* 784 */
typedef struct SoRoundRectObject {
  SoRect rect;
  int16_t cornerWidth;
  int16_t cornerHeight;
} SoRoundRectObject;

/* 786: the n characters follow the head */
typedef struct SoTextAtHead {
  /* The text starts right behind the head, at byte 8, and its length is given by count, so it need
     not end in a zero. */
  int16_t x;
  int16_t y;
  uint16_t align;
  uint16_t count;
} SoTextAtHead;

/* 788, 789, 790, 800 */
typedef struct SoAngleArcObject {
  SoRect rect;
  int16_t startAngle;
  int16_t endAngle;
} SoAngleArcObject;

/* 794: the n characters follow */
typedef struct SoTextHereHead {
  /* Has no position, unlike SoTextAtHead; the name of its code, SO_OBJ_TEXTHERE, points to the
     current one. The characters start at byte 4. */
  uint16_t align;
  uint16_t count;
} SoTextHereHead;

/* 795 */
typedef struct SoRadii {
  int16_t rx;
  int16_t ry;
} SoRadii;

/* 796 */
typedef struct SoArc3ToObject {
  /* Only two of the three points are sent, because the arc starts at the current position. */
  SoPoint through;
  SoPoint end;
} SoArc3ToObject;

/* 797 */
typedef struct SoCenterArcObject {
  SoPoint center;
  int16_t sweep;
} SoCenterArcObject;

/* 798 */
typedef struct SoWedgeHereObject {
  int16_t rx;
  int16_t ry;
  int16_t startAngle;
  int16_t sweep;
} SoWedgeHereObject;

/* 801: the n characters follow */
typedef struct SoChartLabelHead {
  /* The characters start at byte 16, behind the count. */
  SoRect rect;
  int16_t angle;
  int16_t zero;
  uint16_t align;
  uint16_t count;
} SoChartLabelHead;

/* 804 */
typedef struct SoTextFrameStart {
  SoRect rect;
  int16_t words[5];
} SoTextFrameStart;

/* 806: the n characters follow */
typedef struct SoTextRunHead {
  /* The shortest text head: just the count, with the characters from byte 2. */
  uint16_t count;
} SoTextRunHead;

/* 808, 809, 810, 811 */
typedef struct SoThreePoints {
  /* One record serves four codes, so what the points mean depends on the code it is sent with. */
  SoPoint p[3];
} SoThreePoints;

/* 812, 813, 814 */
typedef struct SoFivePoints {
  SoPoint p[5];
} SoFivePoints;

/* 256 */
typedef struct SoLogFont {
  /* Has the field order of the Windows LOGFONT with 16-bit numbers, 50 bytes in all. The 32-bit
     LOGFONTA begins with five 32-bit fields and takes 60 bytes, so the fields have to be copied
     one by one and not by a cast. */
  int16_t height;
  int16_t width;
  int16_t escapement;
  int16_t orientation;
  int16_t weight;
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint8_t outPrecision;
  uint8_t clipPrecision;
  uint8_t quality;
  uint8_t pitchAndFamily;
  /* A fixed 32-byte field, so a terminated face name has at most 31 characters. */
  char faceName[32];
} SoLogFont;

/* 257 */
typedef struct SoPen {
  /* Two widths, one for each axis, since the x and y units of the drawing can differ. */
  uint16_t style;
  int16_t widthX;
  int16_t widthY;
  uint32_t color;
} SoPen;

/* 258 */
typedef struct SoBrush {
  /* The hatch comes after the colour at byte 6, not next to the style. */
  uint16_t style;
  uint32_t color;
  uint16_t hatch;
} SoBrush;

#pragma pack(pop)

/* ------------------------------------------------------------------ */
/* Output routine types: own arguments, then the two user values.       */
/* ------------------------------------------------------------------ */

#define SO_USER uint32_t user1, uint32_t user2

/* The routine types end with the two values from SFSETUSER, which let a host routine find its own
   context. A slot stores them as SoRoutine, and calling one through a type other than that of its
   id is undefined behaviour. */
typedef int16_t (*SOEMITCHAR_FN)(uint16_t character, SO_USER);
typedef int16_t (*SOEMITCLASSCHAR_FN)(uint16_t character, uint16_t charClass, SO_USER);
typedef int16_t (*SOEMITSPECIAL_FN)(uint16_t code, uint16_t charClass, SO_USER);
typedef int16_t (*SOSETCHARATTR_FN)(uint16_t attr, uint16_t onOff, SO_USER);
/* In half points, so 24 means 12 point and odd values give sizes such as 10.5. */
typedef int16_t (*SOSETFONTHEIGHT_FN)(uint16_t halfPoints, SO_USER);
typedef int16_t (*SOSETPARAALIGN_FN)(uint16_t align, SO_USER);
typedef int16_t (*SOSETPARAINDENTS_FN)(int32_t left, int32_t right, int32_t firstLine, SO_USER);
typedef int16_t (*SOBEGINTABSTOPS_FN)(SO_USER);
typedef int16_t (*SOENDTABSTOPS_FN)(SO_USER);
/* One call per tab stop, between SOBEGINTABSTOPS and SOENDTABSTOPS. */
typedef int16_t (*SODEFINETABSTOP_FN)(const SoTabStop* stop, SO_USER);
typedef int16_t (*SOSETMARGINS_FN)(int32_t left, int32_t right, SO_USER);
typedef int16_t (*SOSETSUBDOCTYPE_FN)(uint16_t kind, uint16_t detail, SO_USER);
typedef int16_t (*SOBREAK_FN)(uint16_t code, uint32_t info, SO_USER);
typedef int16_t (*SOEMITCELL_FN)(const SoValueCell* cell, SO_USER);
/* The first piece of a cell's text, with its format. A non-zero more announces that
   SOEMITCELLTEXTMORE follows with the rest. */
typedef int16_t (*SOEMITCELLTEXT_FN)(const SoTextCellInfo* info, uint16_t count, const void* chars,
                                     uint16_t more, SO_USER);
/* Takes no SoTextCellInfo: the format was given with the first piece and holds for the whole cell. */
typedef int16_t (*SOEMITCELLTEXTMORE_FN)(uint16_t count, const void* chars, uint16_t more, SO_USER);
/* Gives neither type nor length. Both have to come from the format of the field as it was declared
   by SODEFINEFIELD. */
typedef int16_t (*SOEMITFIELD_FN)(const void* value, SO_USER);
/* The characters come before the count here, while SOEMITCELLTEXT has the count first. */
typedef int16_t (*SOEMITFIELDTEXT_FN)(const void* chars, uint16_t count, uint16_t more, SO_USER);
typedef int16_t (*SOEMITFIELDTEXTMORE_FN)(const void* chars, uint16_t count, uint16_t more,
                                          SO_USER);
typedef int16_t (*SOBEGINCOLUMNS_FN)(SO_USER);
typedef int16_t (*SOBEGINFIELDS_FN)(SO_USER);
typedef int16_t (*SODEFINECOLUMN_FN)(const SoColumnInfo* column, SO_USER);
typedef int16_t (*SODEFINEFIELD_FN)(const SoFieldInfo* field, SO_USER);
typedef int16_t (*SOENDCOLUMNS_FN)(SO_USER);
typedef int16_t (*SOENDFIELDS_FN)(SO_USER);
typedef int16_t (*SOSETSECTIONTYPE_FN)(uint16_t sectionType, SO_USER);
typedef int16_t (*SOSETSECTIONNAME_FN)(const char* name, SO_USER);
typedef int16_t (*SOSETDATEBASE_FN)(uint32_t dayNumber, uint16_t flag, SO_USER);
typedef int16_t (*SOREPORTERROR_FN)(uint16_t error, SO_USER);
/* The answer comes back through range, which the host's routine writes, so the caller must supply
   the storage. */
typedef int16_t (*SOGETCOLUMNRANGE_FN)(uint16_t one, uint16_t* range, SO_USER);
typedef int16_t (*SOSTOREINDEXBLOCK_FN)(const SoIndexBlock* block, SO_USER);
/* Here the block is an output argument, hence not const, unlike in SOSTOREINDEXBLOCK. */
typedef int16_t (*SOLOADINDEXBLOCK_FN)(uint16_t blockNumber, SoIndexBlock* block, SO_USER);
typedef int16_t (*SODEFINEBITMAP_FN)(const SoBitmapHeader* header, SO_USER);
typedef int16_t (*SOBEGINPALETTE_FN)(SO_USER);
typedef int16_t (*SODEFINEPALETTEENTRY_FN)(uint16_t red, uint16_t green, uint16_t blue, SO_USER);
typedef int16_t (*SOENDPALETTE_FN)(SO_USER);
/* No length is passed: the receiver must have kept the SoBitmapHeader to know how many bytes to
   read. */
typedef int16_t (*SOEMITSCANLINES_FN)(const void* pixels, SO_USER);
typedef int16_t (*SOBEGINFONTTABLE_FN)(SO_USER);
/* Ties a number to a face; SOSELECTFONT then names the font by that number alone, so the
   definition has to come first. */
typedef int16_t (*SODEFINEFONT_FN)(uint32_t fontNumber, uint16_t family, const char* face, SO_USER);
typedef int16_t (*SOENDFONTTABLE_FN)(SO_USER);
typedef int16_t (*SOSELECTFONT_FN)(uint32_t fontNumber, SO_USER);
typedef int16_t (*SOSELECTFONTBYNAME_FN)(uint16_t family, const char* face, SO_USER);
typedef int16_t (*SOSETPARASPACING_FN)(uint16_t rule, int32_t line, int32_t before, int32_t after,
                                       SO_USER);
/* The data has no terminator to rely on; count gives its length. */
typedef int16_t (*SOEMITARCHIVEFIELD_FN)(uint16_t field, uint16_t count, const void* data,
                                         SO_USER);
typedef int16_t (*SOBEGINARCHIVEINFO_FN)(SO_USER);
typedef int16_t (*SOENDARCHIVEINFO_FN)(SO_USER);
typedef int16_t (*SODEFINEVECTOR_FN)(const SoVectorHeader* header, SO_USER);
/* The meaning of data depends on code, and count tells how much of it there is. Text objects have
   a fixed head and a variable tail, so the size of the record type alone is not enough. */
typedef int16_t (*SODRAWOBJECT_FN)(uint16_t code, uint16_t count, const void* data, SO_USER);
typedef int16_t (*SOSETDRAWATTR_FN)(uint16_t code, uint16_t count, const void* data, SO_USER);
typedef int16_t (*SOBEGINTABLE_FN)(SO_USER);
typedef int16_t (*SOENDTABLE_FN)(SO_USER);
typedef int16_t (*SODEFINEROW_FN)(int32_t leftEdge, uint16_t height, uint16_t heightRule,
                                  uint16_t cellGap, uint16_t align, uint16_t cellCount, SO_USER);
typedef int16_t (*SODEFINECELL_FN)(const SoCellFormat* cell, SO_USER);
typedef int16_t (*SOEMBEDGRAPHIC_FN)(const SoGraphicRef* ref, SO_USER);
typedef int16_t (*SOMOVEPOSITION_FN)(const SoPosition* position, SO_USER);
/* The position arrives with one of the two rule modes, SO_RULE_PLACED or SO_RULE_ONLINE, in its
   mode field. */
typedef int16_t (*SODRAWRULE_FN)(const SoPosition* position, uint32_t color, uint16_t shade,
                                 int32_t width, int32_t height, SO_USER);
typedef int16_t (*SOSETSHEETINFO_FN)(const SoSheetInfo* info, SO_USER);
typedef int16_t (*SOBEGINDOCPROPERTY_FN)(uint16_t one, uint16_t zero, int32_t flag,
                                         const SoDocProperty* property, SO_USER);
typedef int16_t (*SOENDDOCPROPERTY_FN)(uint16_t one, uint16_t zero, int32_t flag, SO_USER);

#undef SO_USER

/* ------------------------------------------------------------------ */
/* Entry points                                                         */
/* ------------------------------------------------------------------ */

typedef int16_t (*SFSTREAMOPEN_FN)(void* stream, uint16_t fileId, const char* path,
                                   OpenInfo* info, uint16_t inst);
/* The stream argument is what SFLOCALUP gave out, not the HostFile as such: in buffered mode they
   are different objects. */
typedef int16_t (*SFSTREAMSECTION_FN)(void* stream, uint16_t inst);
typedef int16_t (*SFSTREAMREAD_FN)(void* stream, uint16_t inst);
typedef int16_t (*SFSTREAMTELL_FN)(void* stream, uint16_t inst);
typedef int16_t (*SFSTREAMSEEK_FN)(void* stream, uint16_t inst);
/* The instance argument is ignored by the frame, so any value will do before an instance exists. */
typedef int16_t (*SFGETINFO_FN)(void* result, uint16_t code, uint16_t inst);
typedef void (*SFGETDATA_FN)(void* destination, uint16_t inst);
typedef void (*SFSETDATA_FN)(const void* source, uint16_t inst);
typedef void (*SFLOCALUP_FN)(HostFile* file, void** streamOut, uint16_t inst);
/* In buffered mode the stream is destroyed by this call and must not be used again; the host goes
   on with the file returned through hostFileOut. */
typedef void (*SFLOCALDOWN_FN)(void* stream, void** hostFileOut, uint16_t inst);
/* Gives 0 for failure, otherwise a handle from 1 to 256 to be passed to the other entry points and
   finally to SFFREEPROC. */
typedef uint16_t (*SFALLOCPROC_FN)(void);
typedef void (*SFFREEPROC_FN)(uint16_t inst);
typedef void (*SFSETUSER_FN)(uint32_t user1, uint32_t user2, uint16_t inst);
/* Takes effect only after SFLOCALUP, which resets the table. The caller casts its typed routine to
   SoRoutine, so the compiler cannot check it against the id. */
typedef void (*SFSETSORTN_FN)(uint16_t id, SoRoutine routine, uint16_t inst);
typedef void (*SFSTREAMCLOSE_FN)(void* stream, uint16_t inst);
typedef void (*SFGETSECTIONDATA_FN)(void* destination, uint16_t inst);
typedef void (*SFSETSECTIONDATA_FN)(const void* source, uint16_t inst);
typedef int16_t (*SFSTREAMREADRECORD_FN)(void* stream, uint32_t record, uint16_t inst);
/* SFDOSPECIAL of an archive plug-in: the extraction of one member.
 * The request block (a global block passed by handle) holds the POSIX
 * descriptor to write to at byte 0 (-1 writes nothing) and the member's
 * number in the listing at byte 12 (signed 16-bit words); the other bytes
 * are not read. The result word says how the request ended: */
enum {
  /* Offsets in bytes, not in words. The size is that of the last field read, 12 + 2 = 14. */
  SF_EXTRACT_REQUEST_HANDLE = 0,  /* byte offsets in the request block */
  SF_EXTRACT_REQUEST_MEMBER = 12,
  SF_EXTRACT_REQUEST_SIZE = 14
};
enum {
  /* Results of the request, written to the result word. They are positive numbers of their own and
     not the negative SF_OPEN codes. */
  SF_EXTRACT_DONE = 0,        /* written whole, size and CRC verified */
  SF_EXTRACT_SHORTWRITE = 1,  /* a write wrote fewer bytes than asked */
  SF_EXTRACT_DAMAGED = 2,     /* damaged data, wrong size or CRC */
  SF_EXTRACT_ENCRYPTED = 3,   /* refused: the member is encrypted */
  SF_EXTRACT_METHOD = 4,      /* refused: its method is not supported */
  SF_EXTRACT_NOMEMBER = 5,    /* no member of that number */
  SF_EXTRACT_NOMEMORY = 6,    /* out of memory */
  SF_EXTRACT_CANCELLED = 7    /* cancelled by the progress routine */
};
/* Progress routine of SFDOSPECIAL: a non-zero answer asks to cancel. */
typedef int16_t (*SFPROGRESS_FN)(uint32_t progressValue, uint32_t percent);
/* The request block is a 16-bit handle, not a pointer, and has to be resolved before its bytes can
   be read. There is no return value, so the outcome is known only through result. */
typedef void (*SFDOSPECIAL_FN)(void* stream, uint16_t unused1, uint16_t requestBlock,
                               SFPROGRESS_FN progress, uint32_t progressValue, uint16_t* result,
                               uint16_t unused2, uint16_t unused3, uint16_t inst);
/* The count is the number of pointers that the caller's table can hold, not its size in bytes. */
typedef int16_t (*SFGETRTNS_FN)(void* routines, uint16_t count);
typedef int16_t (*WEP_FN)(int16_t exitType);

/* What SFGETRTNS fills, in this order. */
typedef struct FilterRoutines {
  /* A host reads these by position, so entries must keep their place and new ones can only go to
     the end. The frame copies a prefix, which is what lets a host with a shorter table work with
     the same plug-in. */
  SFSTREAMOPEN_FN streamOpen;
  SFSTREAMSECTION_FN streamSection;
  SFSTREAMREAD_FN streamRead;
  SFSTREAMTELL_FN streamTell;
  SFSTREAMSEEK_FN streamSeek;
  SFGETINFO_FN getInfo;
  SFGETDATA_FN getData;
  SFSETDATA_FN setData;
  SFLOCALUP_FN localUp;
  SFLOCALDOWN_FN localDown;
  SFALLOCPROC_FN allocProc;
  SFFREEPROC_FN freeProc;
  SFSETUSER_FN setUser;
  SFSETSORTN_FN setSortN;
  SFSTREAMCLOSE_FN streamClose;
  SFGETSECTIONDATA_FN getSectionData; /* null without SectionData */
  SFSETSECTIONDATA_FN setSectionData; /* null without SectionData */
  SFSTREAMREADRECORD_FN streamReadRecord;
  SFDOSPECIAL_FN doSpecial; /* written only when the count is 19 or more */
} FilterRoutines;

/* Must follow the number of fields in FilterRoutines; a static_assert in Frame::GetRtns compares
   the two. */
#define SF_ROUTINES_COUNT 19

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------ */
/* Layout checks                                                        */
/* ------------------------------------------------------------------ */

#ifdef __cplusplus
#define SF_STATIC_ASSERT static_assert
#else
/* The C11 keyword works without including assert.h, which C before C23 needs for the name
   static_assert. */
#define SF_STATIC_ASSERT _Static_assert
#endif

/* These checks stop the build when a compiler ignores the packing or an edit shifts a field,
   instead of letting host and plug-in read different bytes. Here 2 + 1 + 40 = 43; without packing
   the size would be rounded up to 44. */
SF_STATIC_ASSERT(sizeof(FileTypeEntry) == 43, "FileTypeEntry");
SF_STATIC_ASSERT(offsetof(FileTypeEntry, fileClass) == 2, "FileTypeEntry");
SF_STATIC_ASSERT(offsetof(FileTypeEntry, name) == 3, "FileTypeEntry");
SF_STATIC_ASSERT(sizeof(OpenInfo) == 44, "OpenInfo");
SF_STATIC_ASSERT(offsetof(OpenInfo, charSet) == 2, "OpenInfo");
SF_STATIC_ASSERT(offsetof(OpenInfo, typeName) == 4, "OpenInfo");

SF_STATIC_ASSERT(sizeof(SoTabStop) == 10, "SoTabStop");
SF_STATIC_ASSERT(offsetof(SoTabStop, alignChar) == 2, "SoTabStop");
SF_STATIC_ASSERT(offsetof(SoTabStop, leaderChar) == 4, "SoTabStop");
SF_STATIC_ASSERT(offsetof(SoTabStop, position) == 6, "SoTabStop");
SF_STATIC_ASSERT(sizeof(SoBorder) == 8, "SoBorder");
SF_STATIC_ASSERT(offsetof(SoBorder, color) == 2, "SoBorder");
SF_STATIC_ASSERT(offsetof(SoBorder, style) == 6, "SoBorder");
/* Pins the four borders 8 bytes apart, at 6, 14, 22 and 30. A change to SoBorder shows up here as
   well. */
SF_STATIC_ASSERT(sizeof(SoCellFormat) == 38, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, merge) == 2, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, shading) == 4, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, left) == 6, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, right) == 14, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, top) == 22, "SoCellFormat");
SF_STATIC_ASSERT(offsetof(SoCellFormat, bottom) == 30, "SoCellFormat");
SF_STATIC_ASSERT(sizeof(SoDocProperty) == 4, "SoDocProperty");
SF_STATIC_ASSERT(sizeof(SoPosition) == 12, "SoPosition");
SF_STATIC_ASSERT(offsetof(SoPosition, x) == 4, "SoPosition");
SF_STATIC_ASSERT(offsetof(SoPosition, y) == 8, "SoPosition");
SF_STATIC_ASSERT(sizeof(SoGraphicLocation) == 524, "SoGraphicLocation");
SF_STATIC_ASSERT(offsetof(SoGraphicLocation, path) == 4, "SoGraphicLocation");
SF_STATIC_ASSERT(offsetof(SoGraphicLocation, stream) == 260, "SoGraphicLocation");
SF_STATIC_ASSERT(offsetof(SoGraphicLocation, offset) == 516, "SoGraphicLocation");
SF_STATIC_ASSERT(offsetof(SoGraphicLocation, length) == 520, "SoGraphicLocation");
/* The literal has to match SO_GRAPHICREF_SIZE. The second location begins at 80 + 524 = 604 and
   ends at 1128. */
SF_STATIC_ASSERT(sizeof(SoGraphicRef) == 1128, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, objectKind) == 2, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, flags) == 6, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, fileId) == 10, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, height) == 12, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, width) == 16, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, cropTop) == 20, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, cropLeft) == 24, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, cropBottom) == 28, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, cropRight) == 32, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, shownHeight) == 36, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, shownWidth) == 40, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, borderLeft) == 44, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, borderTop) == 52, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, borderBottom) == 60, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, borderRight) == 68, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, placement) == 76, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, first) == 80, "SoGraphicRef");
SF_STATIC_ASSERT(offsetof(SoGraphicRef, second) == 604, "SoGraphicRef");

SF_STATIC_ASSERT(sizeof(SoBitmapHeader) == 20, "SoBitmapHeader");
SF_STATIC_ASSERT(offsetof(SoBitmapHeader, linesPerBand) == 10, "SoBitmapHeader");
SF_STATIC_ASSERT(offsetof(SoBitmapHeader, yResolution) == 18, "SoBitmapHeader");

SF_STATIC_ASSERT(sizeof(SoNumberFormat) == 12, "SoNumberFormat");
SF_STATIC_ASSERT(offsetof(SoNumberFormat, display) == 2, "SoNumberFormat");
SF_STATIC_ASSERT(offsetof(SoNumberFormat, flags) == 4, "SoNumberFormat");
SF_STATIC_ASSERT(offsetof(SoNumberFormat, decimals) == 8, "SoNumberFormat");
SF_STATIC_ASSERT(offsetof(SoNumberFormat, align) == 10, "SoNumberFormat");
/* The 12-byte format starts at 2, which puts attr at 14 and the raw value at 16. */
SF_STATIC_ASSERT(sizeof(SoValueCell) == 26, "SoValueCell");
SF_STATIC_ASSERT(offsetof(SoValueCell, format) == 2, "SoValueCell");
SF_STATIC_ASSERT(offsetof(SoValueCell, attr) == 14, "SoValueCell");
SF_STATIC_ASSERT(offsetof(SoValueCell, value) == 16, "SoValueCell");
SF_STATIC_ASSERT(sizeof(SoTextCellInfo) == 6, "SoTextCellInfo");
SF_STATIC_ASSERT(sizeof(SoColumnInfo) == 46, "SoColumnInfo");
SF_STATIC_ASSERT(offsetof(SoColumnInfo, width) == 2, "SoColumnInfo");
SF_STATIC_ASSERT(offsetof(SoColumnInfo, title) == 6, "SoColumnInfo");
SF_STATIC_ASSERT(sizeof(SoFieldInfo) == 58, "SoFieldInfo");
SF_STATIC_ASSERT(offsetof(SoFieldInfo, width) == 2, "SoFieldInfo");
SF_STATIC_ASSERT(offsetof(SoFieldInfo, name) == 6, "SoFieldInfo");
/* Byte 46 is where SoColumnInfo ends, so this also keeps the common head of the two records in
   step. */
SF_STATIC_ASSERT(offsetof(SoFieldInfo, format) == 46, "SoFieldInfo");
SF_STATIC_ASSERT(sizeof(SoSheetInfo) == 16, "SoSheetInfo");
SF_STATIC_ASSERT(offsetof(SoSheetInfo, rows) == 8, "SoSheetInfo");
SF_STATIC_ASSERT(offsetof(SoSheetInfo, one) == 12, "SoSheetInfo");
SF_STATIC_ASSERT(sizeof(SoIndexBlock) == 256, "SoIndexBlock");

SF_STATIC_ASSERT(sizeof(SoVectorHeader) == 20, "SoVectorHeader");
SF_STATIC_ASSERT(offsetof(SoVectorHeader, xUnitsPerInch) == 10, "SoVectorHeader");
SF_STATIC_ASSERT(offsetof(SoVectorHeader, flags) == 14, "SoVectorHeader");
SF_STATIC_ASSERT(offsetof(SoVectorHeader, background) == 16, "SoVectorHeader");
/* Only one word of each scale pair is pinned, but all four shear words are, so an exchange of
   denominator and factor in the shear fields fails to compile. */
SF_STATIC_ASSERT(sizeof(SoTransformEntry) == 28, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, scaleXDenom) == 10, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, scaleYNum) == 16, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, shearXDenom) == 18, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, shearX) == 20, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, shearYDenom) == 22, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, shearY) == 24, "SoTransformEntry");
SF_STATIC_ASSERT(offsetof(SoTransformEntry, angle) == 26, "SoTransformEntry");
SF_STATIC_ASSERT(sizeof(SoArcObject) == 16, "SoArcObject");
SF_STATIC_ASSERT(sizeof(SoPixelObject) == 8, "SoPixelObject");
SF_STATIC_ASSERT(sizeof(SoLineObject) == 8, "SoLineObject");
SF_STATIC_ASSERT(sizeof(SoPolyStart) == 4, "SoPolyStart");
SF_STATIC_ASSERT(sizeof(SoGroupStart) == 12, "SoGroupStart");
SF_STATIC_ASSERT(offsetof(SoGroupStart, flags) == 10, "SoGroupStart");
/* Equals the 12 bytes of the group head and the 28 of one transform entry, with no gap between
   them. */
SF_STATIC_ASSERT(sizeof(SoXformGroupStart) == 40, "SoXformGroupStart");
SF_STATIC_ASSERT(sizeof(SoRoundRectObject) == 12, "SoRoundRectObject");
/* For the text records the size is also the offset of the first character, so a change here would
   shift the text that follows. */
SF_STATIC_ASSERT(sizeof(SoTextAtHead) == 8, "SoTextAtHead");
SF_STATIC_ASSERT(sizeof(SoAngleArcObject) == 12, "SoAngleArcObject");
SF_STATIC_ASSERT(sizeof(SoTextHereHead) == 4, "SoTextHereHead");
SF_STATIC_ASSERT(sizeof(SoRadii) == 4, "SoRadii");
SF_STATIC_ASSERT(sizeof(SoArc3ToObject) == 8, "SoArc3ToObject");
SF_STATIC_ASSERT(sizeof(SoCenterArcObject) == 6, "SoCenterArcObject");
SF_STATIC_ASSERT(sizeof(SoWedgeHereObject) == 8, "SoWedgeHereObject");
SF_STATIC_ASSERT(sizeof(SoChartLabelHead) == 16, "SoChartLabelHead");
SF_STATIC_ASSERT(sizeof(SoTextFrameStart) == 18, "SoTextFrameStart");
SF_STATIC_ASSERT(sizeof(SoTextRunHead) == 2, "SoTextRunHead");
SF_STATIC_ASSERT(sizeof(SoThreePoints) == 12, "SoThreePoints");
SF_STATIC_ASSERT(sizeof(SoFivePoints) == 20, "SoFivePoints");
/* Five 16-bit numbers end at 10, eight single bytes at 18, and the 32-byte name at 50. */
SF_STATIC_ASSERT(sizeof(SoLogFont) == 50, "SoLogFont");
SF_STATIC_ASSERT(offsetof(SoLogFont, italic) == 10, "SoLogFont");
SF_STATIC_ASSERT(offsetof(SoLogFont, faceName) == 18, "SoLogFont");
SF_STATIC_ASSERT(sizeof(SoPen) == 10, "SoPen");
SF_STATIC_ASSERT(offsetof(SoPen, color) == 6, "SoPen");
SF_STATIC_ASSERT(sizeof(SoBrush) == 8, "SoBrush");
SF_STATIC_ASSERT(offsetof(SoBrush, hatch) == 6, "SoBrush");

#endif /* SF_HOSTIF_H */
