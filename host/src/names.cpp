// Names of the output routines and of the enumeration values, for the
// trace.
#include <array>
#include <string>
#include <string_view>

#include "sf/host/sink.hpp"
#include "sf/host/trace.hpp"

namespace sf::host {

namespace {

// Translates numeric ids and constants into their source spellings, and routine spellings back
// into ids. Two constant tables hold the data: a flat one of routines, and one of enumeration
// values split into groups by a short key. The lookups scan these tables from the front and change
// nothing, so they need no setup call and the first matching entry wins. The table text is made by
// macros from the constants' own identifiers, so a name can't drift from the constant it stands
// for.
struct Named {
  int64_t value;
  const char* name;
};

// One enumeration under its lookup key. The values are split this way because constants of
// different enumerations may share a number, so a number alone doesn't settle the name.
struct Group {
  std::string_view group;
  // Refers to an array that lives as long as the table entry initialised with it in braces.
  // Copying a Group copies only this reference, not the values, so keep Group a plain aggregate
  // that is filled in place.
  std::initializer_list<Named> values;
};

// The # operator takes the argument as it is spelled, before any macro expansion, so N(SO_ON)
// becomes {SO_ON, "SO_ON"} even if the constant is itself a macro.
#define N(x) {x, #x}

// The keys are matched literally by EnumName, so renaming one here makes callers that still pass
// the old key get plain numbers, with no compile error. A new constant needs its own entry to be
// shown by name.
const Group kGroups[] = {
    {"break", {N(SO_BREAK_PARAGRAPH), N(SO_BREAK_EOF), N(SO_BREAK_SECTION), N(SO_BREAK_CELL),
               N(SO_BREAK_RECORD), N(SO_BREAK_SUBDOCBEGIN), N(SO_BREAK_SUBDOCEND),
               N(SO_BREAK_SCANLINE), N(SO_BREAK_ARCHIVEMEMBER), N(SO_BREAK_VECTORRECORD),
               N(SO_BREAK_ROWEND), N(SO_BREAK_CELLEND)}},
    {"section", {N(SO_SECTION_TEXT), N(SO_SECTION_SHEET), N(SO_SECTION_DATABASE),
                 N(SO_SECTION_BITMAP), N(SO_SECTION_ARCHIVE), N(SO_SECTION_VECTOR)}},
    {"error", {N(SO_ERROR_NOMEMORY), N(SO_ERROR_BADDATA), N(SO_ERROR_TRUNCATED)}},
    {"class", {N(SO_CLASS_DEFAULT), N(SO_CLASS_TEXT), N(SO_CLASS_GENERATED),
               N(SO_CLASS_FIELDRESULT), N(SO_CLASS_COMMANDTEXT), N(SO_CLASS_MARKUP)}},
    {"special", {N(SO_SPECIAL_TAB), N(SO_SPECIAL_UNKNOWNCHAR), N(SO_SPECIAL_SOFTHYPHEN),
                 N(SO_SPECIAL_PAGEBREAK), N(SO_SPECIAL_LINEBREAK), N(SO_SPECIAL_HARDSPACE),
                 N(SO_SPECIAL_HARDHYPHEN), N(SO_SPECIAL_PAGENUMBER), N(SO_SPECIAL_DATE),
                 N(SO_SPECIAL_TIME), N(SO_SPECIAL_GROUPTAB), N(SO_SPECIAL_SOFTPAGEBREAK),
                 N(SO_SPECIAL_CHAR255)}},
    {"attr", {N(SO_ATTR_BOLD), N(SO_ATTR_ITALIC), N(SO_ATTR_UNDERLINE),
              N(SO_ATTR_DOUBLEUNDERLINE), N(SO_ATTR_SMALLCAPS), N(SO_ATTR_OUTLINE),
              N(SO_ATTR_SHADOW), N(SO_ATTR_CAPS), N(SO_ATTR_SUBSCRIPT), N(SO_ATTR_SUPERSCRIPT),
              N(SO_ATTR_STRIKEOUT), N(SO_ATTR_WORDUNDERLINE), N(SO_ATTR_DOTTEDUNDERLINE),
              N(SO_ATTR_HIDDEN)}},
    {"onoff", {N(SO_OFF), N(SO_ON)}},
    {"align", {N(SO_ALIGN_LEFT), N(SO_ALIGN_RIGHT), N(SO_ALIGN_CENTER), N(SO_ALIGN_JUSTIFY)}},
    {"linerule", {N(SO_SPACING_ATLEAST), N(SO_SPACING_LINES), N(SO_SPACING_EXACT)}},
    {"rowheight", {N(SO_ROWHEIGHT_AUTO), N(SO_ROWHEIGHT_ATLEAST), N(SO_ROWHEIGHT_EXACT)}},
    {"tab", {N(SO_TAB_LEFT), N(SO_TAB_RIGHT), N(SO_TAB_CENTER), N(SO_TAB_DECIMAL)}},
    {"subdoc", {N(SO_SUBDOC_HEADER), N(SO_SUBDOC_FOOTER), N(SO_SUBDOC_FOOTNOTE),
                N(SO_SUBDOC_OTHERNOTE)}},
    {"family", {N(SO_FAMILY_ANY), N(SO_FAMILY_ROMAN), N(SO_FAMILY_SWISS), N(SO_FAMILY_MODERN),
                N(SO_FAMILY_SCRIPT), N(SO_FAMILY_DECORATIVE), N(SO_FAMILY_SYMBOL)}},
    {"border", {N(SO_BORDER_SINGLE), N(SO_BORDER_NONE), N(SO_BORDER_DOUBLE),
                N(SO_BORDER_HAIRLINE), N(SO_BORDER_THICK), N(SO_BORDER_SHADOW),
                N(SO_BORDER_DOTTED)}},
    {"docprop", {N(SO_DOCPROP_COMMENTS), N(SO_DOCPROP_KEYWORDS), N(SO_DOCPROP_LASTEDITOR),
                 N(SO_DOCPROP_AUTHOR), N(SO_DOCPROP_SUBJECT), N(SO_DOCPROP_TITLE)}},
    {"graphloc", {N(SO_GRAPHLOC_NONE), N(SO_GRAPHLOC_FILE), N(SO_GRAPHLOC_STORAGE),
                  N(SO_GRAPHLOC_DOCUMENT), N(SO_GRAPHLOC_STREAM)}},
    {"arcfield", {N(SO_ARCFIELD_NAME), N(SO_ARCFIELD_PATH), N(SO_ARCFIELD_METHOD),
                  N(SO_ARCFIELD_COMMENT), N(SO_ARCFIELD_DATE), N(SO_ARCFIELD_TIME),
                  N(SO_ARCFIELD_SIZE), N(SO_ARCFIELD_PACKEDSIZE), N(SO_ARCFIELD_CRC),
                  N(SO_ARCFIELD_VERSION), N(SO_ARCFIELD_FLAGS)}},
    {"storage", {N(SO_STORAGE_LONG), N(SO_STORAGE_LONG1), N(SO_STORAGE_FLOAT),
                 N(SO_STORAGE_DOUBLE), N(SO_STORAGE_EXTENDED), N(SO_STORAGE_DECIMAL),
                 N(SO_STORAGE_EMPTY), N(SO_STORAGE_ERROR), N(SO_STORAGE_TEXT),
                 N(SO_STORAGE_LONGTEXT)}},
    {"display", {N(SO_DISPLAY_GENERAL), N(SO_DISPLAY_CURRENCY), N(SO_DISPLAY_PERCENT),
                 N(SO_DISPLAY_SCIENTIFIC), N(SO_DISPLAY_FIXED), N(SO_DISPLAY_DATETIME),
                 N(SO_DISPLAY_DATE), N(SO_DISPLAY_TIME), N(SO_DISPLAY_BOOLEAN)}},
    {"cellalign", {N(SO_CELLALIGN_LEFT), N(SO_CELLALIGN_RIGHT), N(SO_CELLALIGN_CENTER),
                   N(SO_CELLALIGN_FILL)}},
    {"object", {N(SO_OBJ_ARC), N(SO_OBJ_CHORD), N(SO_OBJ_ELLIPSE), N(SO_OBJ_FLOODFILL),
                N(SO_OBJ_LINE), N(SO_OBJ_PIE), N(SO_OBJ_POLYSTART), N(SO_OBJ_POLYDONE),
                N(SO_OBJ_RECTANGLE), N(SO_OBJ_GROUPSTART), N(SO_OBJ_GROUPDONE),
                N(SO_OBJ_SUBPATHDONE), N(SO_OBJ_GROUPPAINT), N(SO_OBJ_XFORMGROUPSTART),
                N(SO_OBJ_XFORMGROUPDONE), N(SO_OBJ_ROUNDRECT), N(SO_OBJ_PIXEL),
                N(SO_OBJ_TEXTAT), N(SO_OBJ_POINTS), N(SO_OBJ_ANGLEARC), N(SO_OBJ_CHORDANGLES),
                N(SO_OBJ_PIEANGLES), N(SO_OBJ_MOVETO), N(SO_OBJ_LINETO), N(SO_OBJ_RECTTO),
                N(SO_OBJ_TEXTHERE), N(SO_OBJ_ELLIPSEHERE), N(SO_OBJ_ARC3TO),
                N(SO_OBJ_CENTERARC), N(SO_OBJ_WEDGEHERE), N(SO_OBJ_ARC2), N(SO_OBJ_ANGLEARC2),
                N(SO_OBJ_CHARTLABEL), N(SO_OBJ_BLOCKSTART), N(SO_OBJ_BLOCKDONE),
                N(SO_OBJ_TEXTFRAMESTART), N(SO_OBJ_TEXTFRAMEDONE), N(SO_OBJ_TEXTRUN),
                N(SO_OBJ_TEXTLINEDONE), N(SO_OBJ_ARC3POINT), N(SO_OBJ_PIE3POINT),
                N(SO_OBJ_CHORD3POINT), N(SO_OBJ_ELLIPSECDP), N(SO_OBJ_ELLIPARC),
                N(SO_OBJ_ELLIPPIE), N(SO_OBJ_ELLIPCHORD)}},
    {"poly", {N(SO_POLY_LINE), N(SO_POLY_GON), N(SO_POLY_BEZIER), N(SO_POLY_CLOSEDBEZIER),
              N(SO_POLY_SPLINE), N(SO_POLY_CLOSEDSPLINE), N(SO_POLY_FROMCURRENT)}},
    {"drawattr", {N(SO_DRAWATTR_FONT), N(SO_DRAWATTR_PEN), N(SO_DRAWATTR_BRUSH),
                  N(SO_DRAWATTR_FILLMODE), N(SO_DRAWATTR_CHAREXTRA), N(SO_DRAWATTR_TEXTCOLOR),
                  N(SO_DRAWATTR_BKMODE), N(SO_DRAWATTR_BKCOLOR), N(SO_DRAWATTR_TRANSFORM),
                  N(SO_DRAWATTR_CLIP), N(SO_DRAWATTR_COORDMODE), N(SO_DRAWATTR_PARAINDENTS),
                  N(SO_DRAWATTR_TEXTALIGN), N(SO_DRAWATTR_PARASPACING)}},
    {"pen", {N(SO_PEN_SOLID), N(SO_PEN_DASH), N(SO_PEN_DOT), N(SO_PEN_DASHDOT),
             N(SO_PEN_DASHDOTDOT), N(SO_PEN_NONE), N(SO_PEN_INSIDEFRAME)}},
    {"brush", {N(SO_BRUSH_SOLID), N(SO_BRUSH_HOLLOW), N(SO_BRUSH_HATCHED)}},
    {"hatch", {N(SO_HATCH_HORIZONTAL), N(SO_HATCH_VERTICAL), N(SO_HATCH_FDIAGONAL),
               N(SO_HATCH_BDIAGONAL), N(SO_HATCH_CROSS), N(SO_HATCH_DIAGCROSS)}},
    {"paint", {N(SO_PAINT_OUTLINE), N(SO_PAINT_FILL), N(SO_PAINT_FILLOUTLINE)}},
};

// The literal "SO" and the stringized name join into one string, so a list entry named Abc would
// be stored as "SOAbc". The slot and camel arguments are accepted only to fit the list's shape.
#define SF_ROUTINE_NAME(name, id, slot, camel) {id, "SO" #name},
const Named kRoutines[] = {SO_ROUTINE_LIST(SF_ROUTINE_NAME)};
#undef SF_ROUTINE_NAME

#undef N

}  // namespace

// Returns a string literal that the caller must not free, or null for an unknown id, so test the
// result before building a string from it.
const char* RoutineName(unsigned id) {
  for (const Named& r : kRoutines) {
    // The unsigned id is widened to the signed 64-bit value, so large ids don't turn negative in
    // the comparison.
    if (r.value == id) return r.name;
  }
  return nullptr;
}

// Reverse of RoutineName. The match is exact and case-sensitive and needs the "SO" prefix, so an
// empty name finds nothing.
int RoutineIdOfName(std::string_view name) {
  for (const Named& r : kRoutines) {
    if (name == r.name) return static_cast<int>(r.value);
  }
  // Signals an unknown name; test for it before passing the result to RoutineName, whose parameter
  // is unsigned.
  return -1;
}

// Gives a printable result for every input, by value rather than as a pointer into the table.
std::string EnumName(std::string_view group, int64_t value) {
  for (const Group& g : kGroups) {
    if (g.group != group) continue;
    for (const Named& n : g.values) {
      // Only equality counts, so a combination of flags is not split into its parts. If two
      // constants of a group share a value, the one listed first is returned.
      if (n.value == value) return n.name;
    }
  }
  // Reached for an unknown group as well as for an unlisted value, so EnumName("nosuch", 7) gives
  // "7" and a mistyped group looks like a missing value.
  return std::to_string(value);
}

}  // namespace sf::host
