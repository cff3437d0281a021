// The keyword table: control words the reader acts on, in table order.
#pragma once

#include <cstdint>
#include <cstring>

#include "richtext.hpp"

namespace rtf {

enum Keyword : int {
  kMargl, kMargr, kPar, kPard, kPlain, kPage, kS, kFi,
  kFooter, kFooterl, kFooterr, kFooterf, kFootnote, kFonttbl,
  kHeader, kHeaderl, kHeaderr, kHeaderf, kDeftab, kCols, kColumn, kColortbl,
  kCell, kCellx, kSectd, kSect, kStylesheet, kRi, kRow, kI, kI0, kIntbl, kInfo,
  kB, kB0, kUl, kUldb, kUlw, kUld, kUlnone, kUl0, kLi, kLine, kTab, kTx,
  kTqr, kTqc, kTqdec, kTrowd, kQl, kQr, kQc, kQj, kOutl, kOutl0, kShad, kShad0,
  kScaps, kScaps0, kCaps, kCaps0, kV, kV0, kFs, kUp, kDn, kTldot, kTlhyph, kTlul,
  kTlth, kStrike, kStrike0, kF, kSoftHyphen, kSb, kSa, kSl, kChpgn, kChdate,
  kChtime, kTilde, kUnderscore, kCf, kTrql, kTrqr, kTrqc, kTrgaph, kTrrh, kTrleft,
  kClbrdrb, kClbrdrt, kClbrdrl, kClbrdrr, kClmgf, kClmrg, kBrdrs, kBrdrdb, kBrdrth,
  kBrdrsh, kBrdrdot, kBrdrhair, kBrdrw, kBrdrcf, kObject, kObjw, kObjh, kObjdata,
  kPict, kPicw, kPich, kPicwgoal, kPichgoal, kPicbmp, kPicbpp, kWmetafile, kResult,
  kLquote, kRquote, kEmdash, kEndash, kBullet, kLdblquote, kRdblquote,
  kU, kUc,
  kKeywordCount
};

inline constexpr const char* kKeywords[] = {
    "margl", "margr", "par", "pard", "plain", "page", "s", "fi",
    "footer", "footerl", "footerr", "footerf", "footnote", "fonttbl",
    "header", "headerl", "headerr", "headerf", "deftab", "cols", "column", "colortbl",
    "cell", "cellx", "sectd", "sect", "styleshee", "ri", "row", "i", "i0", "intbl", "info",
    "b", "b0", "ul", "uldb", "ulw", "uld", "ulnone", "ul0", "li", "line", "tab", "tx",
    "tqr", "tqc", "tqdec", "trowd", "ql", "qr", "qc", "qj", "outl", "outl0", "shad", "shad0",
    "scaps", "scaps0", "caps", "caps0", "v", "v0", "fs", "up", "dn", "tldot", "tlhyph", "tlul",
    "tlth", "strike", "strike0", "f", "-", "sb", "sa", "sl", "chpgn", "chdate",
    "chtime", "~", "_", "cf", "trql", "trqr", "trqc", "trgaph", "trrh", "trleft",
    "clbrdrb", "clbrdrt", "clbrdrl", "clbrdrr", "clmgf", "clmrg", "brdrs", "brdrdb", "brdrth",
    "brdrsh", "brdrdot", "brdrhair", "brdrw", "brdrcf", "object", "objw", "objh", "objdata",
    "pict", "picw", "pich", "picwgoal", "pichgoal", "picbmp", "picbpp", "wmetafile", "result",
    "lquote", "rquote", "emdash", "endash", "bullet", "ldblquote", "rdblquote",
    "u", "uc",
};
static_assert(std::size(kKeywords) == 125 && kKeywordCount == 125);

// The entry of a word (exact comparison), or -1. A word given the number 0
// takes its "0" entry where the table has one ("b0").
int FindKeyword(const Token& t);

// The words that build a row definition. What one did to the definition:
enum class RowWord { None, Row, Cell };  // Row: sets the defined mark
RowWord ApplyRowWord(RowDef& row, int keyword, int32_t n);
void StartRow(RowDef& row);     // "trowd"
void ResetRowAfter(RowDef& row);  // what a sent row leaves

}  // namespace rtf
