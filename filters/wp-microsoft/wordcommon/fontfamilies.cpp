/*
 * Fills the fixed table that turns a document's font number into a font family and a face name.
 * The number is the index and no entry stores its own, so the order of the entries is part of the
 * data: inserting or moving one would give other numbers the wrong font. The include also decides
 * linkage, since the extern declaration there is what lets other files see this const array.
 */
#include "fontfamilies.hpp"

#include "sf/hostif.h"

namespace sf {

namespace {
constexpr uint16_t kModern = SO_FAMILY_MODERN;
constexpr uint16_t kSwiss = SO_FAMILY_SWISS;
constexpr uint16_t kRoman = SO_FAMILY_ROMAN;
constexpr uint16_t kScript = SO_FAMILY_SCRIPT;
constexpr uint16_t kAny = SO_FAMILY_ANY;
constexpr uint16_t kDecorative = SO_FAMILY_DECORATIVE;
constexpr uint16_t kSymbol = SO_FAMILY_SYMBOL;
}  // namespace

// Entries run three to a row, so number 8 is helvetica, the last of the third row. The other
// numbers up to 15 are modern, and 16 to 31 are roman. Fewer entries than the count would still
// compile and leave null names at the end.
const FontFamilyName FontFamilyNameTable[kFontFamilyNameCount] = {
    {kModern, "courier"},          {kModern, "courier"},      {kModern, "elite"},
    {kModern, "prestige"},         {kModern, "gothic"},       {kModern, "gothic ps"},
    {kModern, "cubic"},            {kModern, "lineprinter"},  {kSwiss, "helvetica"},
    {kModern, "avantegarde"},      {kModern, "spartan"},      {kModern, "metro"},
    {kModern, "presentation"},     {kModern, "apl"},          {kModern, "ocr a"},
    {kModern, "ocr b"},            {kRoman, "bold ps"},       {kRoman, "modern ps"},
    {kRoman, "madaleine"},         {kRoman, "zapf humanist"}, {kRoman, "clasic"},
    {kRoman, ""},                  {kRoman, ""},              {kRoman, ""},
    {kRoman, "roman"},             {kRoman, "century"},       {kRoman, "palatino"},
    {kRoman, "souvenir"},          {kRoman, "garamond"},      {kRoman, "caledonia"},
    {kRoman, "bodini"},            {kRoman, "university"},    {kScript, "script"},
    {kScript, "script ps"},        {kScript, ""},             {kScript, ""},
    {kScript, "commercial script"}, {kScript, "park avenue"}, {kScript, "coronet"},
    {kScript, "script"},           {kAny, "greek"},           {kAny, "kana"},
    {kAny, "hebrew"},              {kAny, ""},                {kAny, "russian"},
    {kAny, ""},                    {kAny, ""},                {kAny, ""},
    {kDecorative, "narrator"},     {kDecorative, "emphasis"}, {kDecorative, "zapf chancery"},
    {kDecorative, ""},             {kDecorative, "old english"}, {kDecorative, ""},
    {kDecorative, ""},             {kDecorative, "cooper black"}, {kSymbol, "symbol"},
    {kSymbol, "linedraw"},         {kSymbol, "math7"},        {kSymbol, "math8"},
    {kSymbol, "bar3of9"},          {kSymbol, "ean"},          {kSymbol, "pcline"},
    {kSymbol, ""},
};

}  // namespace sf
