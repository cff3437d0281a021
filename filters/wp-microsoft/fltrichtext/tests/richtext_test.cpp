// Behaviour of the Rich Text Format reader, call by call where it matters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.hpp"
#include "sf/host/files.hpp"
#include "sf/platform.h"
#include "sf/stream.hpp"

namespace rtftest {
namespace {

// The space after \ansi ends that control word, so a body starting with a letter, a digit or a
// space of its own is read as written. The last brace closes the document group; a body with an
// extra '}' of its own closes it early, and what follows is then not expected in the text.
std::string Doc(const std::string& body) { return "{\\rtf1\\ansi " + body + "}"; }

// Each line gets its own line end, the last one too, so expected strings must also end in one; no
// lines at all give an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The calls of the given routines, one per line.
std::string Calls(const std::string& body, std::initializer_list<const char*> names) {
  // Reads with the default pacing and drops calls of routines not named, so an expectation holds
  // only for the names listed. Faults are not looked at here; a test that cares must call Trace
  // itself.
  return Join(Only(Trace(Doc(body)).lines, names));
}

constexpr const char* kOn = "state=SO_ON";
constexpr const char* kOff = "state=SO_OFF";
// The result carries its line end, so several can be added together with + to spell a sequence in
// the form Join produces.
std::string Attr(const char* name, const char* state) {
  return std::string("SOSETCHARATTR attr=SO_ATTR_") + name + " " + state + "\n";
}
// Meant for ASCII letters: c is widened to int for %04X, and where char is signed a byte above
// 0x7F would come out as a negative number with more than four digits.
std::string Ch(char c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "SOEMITCHAR character=0x%04X '%c'\n", c, c);
  return buffer;
}
const std::string kCellEnd = "SOBREAK code=SO_BREAK_CELLEND info=0\n";
const std::string kRowEnd = "SOBREAK code=SO_BREAK_ROWEND info=0\n";
const std::string kPara = "SOBREAK code=SO_BREAK_PARAGRAPH info=0\n";
const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0\n";

// ---- opening ----

struct OpenCase {
  // Handed over as it stands, without Doc, because the opening bytes themselves are under test.
  const char* text;
  bool accepted;
  // Compared only for accepted documents; the refused rows hold 0 as a filler.
  uint16_t charSet;
};

// The rows fix that the words are matched without regard to case, that spaces may precede the
// first brace, and that a first word other than \mac or \pc gives the ANSI set, even a near miss
// such as \pca. After \rtf1 some further control word must follow: "{\rtf1 and no word" is
// refused.
TEST(RichTextOpen, CharacterSetAndRefusals) {
  const OpenCase cases[] = {
      {"{\\rtf1\\mac x}", true, CHARSET_MAC},
      {"{\\rtf1\\pc x}", true, CHARSET_PC},
      {"{\\rtf1\\ansi x}", true, CHARSET_ANSI},
      {"{\\rtf1\\pca x}", true, CHARSET_ANSI},
      {"{\\RTF1\\MAC x}", true, CHARSET_MAC},
      {"  {\\rtf1\\deff0 x}", true, CHARSET_ANSI},
      {"{\\rtf1{\\fonttbl{\\f0\\fnil A;}}x}", true, CHARSET_ANSI},
      {"", false, 0},
      {"rtf1 plain", false, 0},
      {"{rtf1\\ansi x}", false, 0},
      {"{\\rtx1\\ansi x}", false, 0},
      {"{\\rtf1 and no word", false, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = Trace(std::string(c.text));
    EXPECT_EQ(r.opened, c.accepted);
    // A refusal must report -1, and the loop then moves on, since the open information of a
    // refused document is not part of what is checked.
    if (!c.accepted) {
      EXPECT_EQ(r.openResult, -1);
      continue;
    }
    EXPECT_EQ(r.openInfo.charSet, c.charSet);
    EXPECT_STREQ(r.openInfo.typeName, "Microsoft Rich Text Format");
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  }
}

// Opening has to look past \rtf1 for a character set word, and here meets a font table instead.
// The table must still reach the host as a font definition and its face name must not leak into
// the text, which shows that looking ahead loses nothing.
TEST(RichTextOpen, GroupBeforeTheCharacterSetWordIsRead) {
  const auto r = Trace(std::string("{\\rtf1{\\fonttbl{\\f0\\fnil Face;}}x}"));
  EXPECT_EQ(Join(Only(r.lines, {"SODEFINEFONT"})),
            "SODEFINEFONT number=0 family=SO_FAMILY_ANY face=\"Face\"\n");
  EXPECT_EQ(PlainText(r.lines), "x");
}

// ---- text ----

struct TextCase {
  // Wrapped by Doc or handed to ExpectText by the tests, so it holds only what stands inside the
  // document group.
  const char* body;
  // In the form PlainText gives: "\n" for a paragraph, row end or line break, "\t" for a tab or
  // cell end, "[picture]" for an embedded graphic.
  const char* text;
};

// Braces count as structure only where they are not data. In "x\bin3 {}\y" the three bytes after
// the space, two braces and a backslash, are binary, so y is plain text and "xy" remains. In
// "{a\'7db}c" the escape yields byte 0x7D, a '}' that closes nothing, so b is still inside the
// group.
TEST(RichTextText, WhatIsShown) {
  const TextCase cases[] = {
      {"{a\\'7db}c", "a}bc"},                       // an escaped brace is text
      {"\\{\\}\\\\", "{}\\"},                       // literal braces and backslash
      {"{\\stylesheet{\\s0 Normal;}}x", "x"},       // compared by its first 9 letters
      {"{\\header h}{\\headerl h}{\\footer f}{\\footnote n}x", "x"},
      {"{\\info{\\title t}{\\author a}}{\\colortbl;\\red0;}x", "x"},
      {"{\\*\\generator gen;}x", "x"},
      {"{\\field{\\*\\fldinst { HYPERLINK \"u\" }}{\\fldrslt shown}}", "shown"},
      {"{\\field{\\*\\fldinst ASK b \"q\"}{\\fldrslt hidden}}after", "after"},
      {"{\\field{\\*\\fldinst  PAGE }{\\fldrslt 3}}", "3"},
      {"\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\bullet", "''\"\"---*"},
      {"a\\\nb\\\rc", "a\nb\nc"},                   // backslash at a line end
      {"{\\v hidden}", "hidden"},                   // \v does not hide
      {"a\r\nb", "ab"},                             // line ends are not text
      {"{\\b x\\b0}y", "xy"},                       // a word followed by '}'
      {"{\\*\\cs7 b}c", "c"},                       // "\*" opening a group skips it
      {"{a\\*\\cs7 b}c", "abc"},                    // elsewhere it is dropped
      {"{\\i\\*\\cs7 b}c", "bc"},
      {"{\r\n\\*\\cs7 b}c", "c"},                  // line ends are not text
      {"{ \\*\\cs7 b}c", " bc"},
      {"\\u8212\\'97x", "\x97x"},                   // unknown words are dropped
      {"\\par\\pard\\plain\\sectd\\deftab720 x", "\nx"},
      {"x\\bin3 {}\\y", "xy"},                      // binary data is passed over
      {"x{\\*\\blip\\bin4 }}}}y}z", "xz"},          // also inside a skipped group
      {"{\\pict\\wmetafile8 0102ff}x", "[picture]x"},
      {"{\\pict\\picw10\\pich10\n0102\n0304}x", "[picture]x"},
      {"{\\object\\objw9{\\*\\objdata 01}{\\result{\\pict\\picbpp4 ff}}}x", "[picture]x"},
      {"{\\pict{\\*\\picprop x}\\bin5 {{\\'}}x", "[picture]x"},
  };
  for (const TextCase& c : cases) {
    // Names the row in a failure message, which would otherwise point at the same line for the
    // whole table.
    SCOPED_TRACE(c.body);
    const auto r = Trace(Doc(c.body));
    EXPECT_EQ(PlainText(r.lines), c.text);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  }
}

// Text read whole and stopped at every break: the same content, no faults.
void ExpectText(const std::string& document, const std::string& text) {
  // Covers both readings below, so a failure in either one shows the document.
  SCOPED_TRACE(document);
  const auto whole = Trace(document);
  EXPECT_EQ(PlainText(whole.lines), text);
  EXPECT_TRUE(whole.faults.empty()) << whole.faults.front();
  // The policy can only be given with bytes, hence the conversion. The paced trace is compared
  // with the whole one on Content alone, leaving out formatting calls, which may differ when the
  // reading is resumed.
  const auto paced = Trace(Bytes(document), sf::host::BreakPolicy::Every());
  EXPECT_EQ(Content(paced.lines), Content(whole.lines));
  EXPECT_TRUE(paced.faults.empty()) << paced.faults.front();
}

// Only a space belongs to a control word; any other byte that ends it is
// text or structure and is read after it.
TEST(RichTextText, ByteAfterAControlWord) {
  const TextCase cases[] = {
      {"a\\b b", "ab"},
      {"a\\b  b", "a b"},                       // one space only
      {"Hello\\tab.World", "Hello\t.World"},
      {"a\\line;b", "a\n;b"},
      {"a\\par?b", "a\n?b"},
      {"\\uc0\\u233?x", "\xE9?x"},              // no fallback: the '?' is text
      {"a\\tab2b", "a\tb"},                     // a digit after a word is its number
      {"a\\fs20b", "ab"},                       // a letter after the number is text
      {"a\\li-36-0", "a-0"},                    // a second sign is text
      {"a\\par~b\\par_c\\par*d", "a\n~b\n_c\n*d"},
      {"a\\~b\\_c", "a b-c"},                   // control symbols
      {"\\trowd\\cellx100\\intbl a\\cell~b\\row_c", "a\t~b\n_c"},
      {"{\\pict\\picw9\\par~00}x", "\n[picture]x"},
      {"{\\info;{\\title t}}{\\stylesheet;{\\s0 N;}}x", "x"},  // skipped groups stay whole
      {"{\\fonttbl;{\\f0\\fswiss A;}}{\\f0;x}", ";x"},
  };
  for (const TextCase& c : cases) ExpectText(Doc(c.body), c.text);
  // Built without Doc, so the data stops right after the word with no closing brace. The word must
  // still take effect: \par yields its paragraph break.
  ExpectText("{\\rtf1\\ansi a\\par", "a\n");  // the end of the data
  ExpectText("{\\rtf1\\ansi a\\b", "a");
}

// \uN as the document's character set has it, its fallback passed over;
// a character the set lacks shows its fallback.
TEST(RichTextText, UnicodeCharacters) {
  const TextCase cases[] = {
      {"\\u233?x", "\xE9x"},
      {"\\u8364?\\u8220?\\u8221?\\u8211?", "\x80\x93\x94\x96"},
      {"\\u-3913?x", "?x"},                     // U+F0B7: not in the set
      {"\\u337?x", "?x"},
      {"\\u233 ?x", "\xE9x"},                   // the space ends the word
      {"\\uc0\\u233 x", "\xE9x"},
      {"\\uc2\\u233??x", "\xE9x"},
      {"\\uc2\\u233\\'e9\\'e9x", "\xE9x"},       // hex escapes count one each
      {"\\u8212\\_x", "\x97x"},                 // a control symbol counts one
      {"\\u8220\\ldblquote x", "\x93x"},        // so does a word for a character
      {"\\u233\\b ?x", "\xE9x"},                // a formatting word is not part of it
      {"\\u233\\par ?x", "\xE9\nx"},            // nor a break: the host may stop there
      {"\\uc3\\u233?}x", "\xE9"},               // a brace ends the fallback
      {"\\uc3{\\u233?}yz", "\xE9yz"},
      {"{\\uc2 \\u233??}\\u233?x", "\xE9\xE9x"},  // \uc is restored at '}'
      {"\\u123?\\u125?\\u92?", "{}\\"},         // braces and backslash are text
      {"\\u233", "\xE9"},
      {"\\u", ""},
  };
  for (const TextCase& c : cases) ExpectText(Doc(c.body), c.text);
  ExpectText("{\\rtf1\\mac \\u-1279?\\u233?}", "\xDE\x8E");  // U+FB01, then e acute
  ExpectText("{\\rtf1\\pc \\u233?\\u8364?}", "\x82?");
}

// The keyboard code page gives the set of an ANSI document; one without a
// table reads every fallback.
TEST(RichTextText, UnicodeCharactersInTheKeyboardCodePage) {
  const std::string doc = Doc("\\u233?\\u337?");
  // Must be set before the document is traced. It stays in force until set again, so each trace
  // below belongs to the call just before it.
  PlatformSetKBCodePage(437);
  const std::string cp437 = PlainText(Trace(doc).lines);
  PlatformSetKBCodePage(1250);
  const std::string cp1250 = PlainText(Trace(doc).lines);
  PlatformSetKBCodePage(1252);
  EXPECT_EQ(cp437, "\x82?");
  EXPECT_EQ(cp1250, "??");
}

// The text of a word-processor sample whose character style word stands in
// the middle of the group that holds the text.
TEST(RichTextText, StyleDestinationInsideAGroupKeepsTheText) {
  const std::filesystem::path path = std::filesystem::path(RTF_CORPUS_DIR) / "word-processor" /
                                     "testRTFIgnoredControlWord.rtf";
  std::ifstream in(path, std::ios::binary);
  // Skipping returns from the test at once, so a checkout without the sample documents reports a
  // skip and not a failure.
  if (!in) GTEST_SKIP() << "no sample documents";
  const auto r = Trace(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  // Looks for the sentence anywhere in the text, since the rest of the sample does not matter
  // here. Losing the group at the style word would remove it.
  EXPECT_NE(PlainText(r.lines).find("The quick brown fox jumps over the lazy dog"), std::string::npos);
}

// Several inputs share one code: \tab and a raw tab byte both give the tab, and \page, \column and
// \sect all give the page break. Byte 0xFF is expected through SOEMITCLASSCHAR, not through
// SOEMITCHAR as ordinary letters are, which is why both routines are listed.
TEST(RichTextText, SpecialsAndCharacter255) {
  EXPECT_EQ(Calls("\\tab \t\\~\\_\\-\\line\\page\\column\\sect\\chpgn\\chdate\\chtime\\'ff",
                  {"SOEMITSPECIAL", "SOEMITCLASSCHAR"}),
            "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_LINEBREAK class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_PAGENUMBER class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT\n"
            "SOEMITSPECIAL code=SO_SPECIAL_TIME class=SO_CLASS_TEXT\n"
            "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT\n");
}

// ---- character formatting ----

struct CallCase {
  const char* body;
  // The full filtered sequence, compared as one string: a call too many, a missing call or a
  // changed order fails the row.
  std::string calls;
};

// A call is sent only on a change of state: in "\b x\b\b0 y\b1 z" the second \b is silent, leaving
// on, off, on. Underline kinds exclude each other, so the old one goes off before the new one goes
// on. \plain clears in an order of its own, italic first and strikeout last, whatever order the
// words came in.
TEST(RichTextFormat, CharacterAttributes) {
  const CallCase cases[] = {
      {"\\b x\\b\\b0 y\\b1 z", Attr("BOLD", kOn) + Attr("BOLD", kOff) + Attr("BOLD", kOn)},
      // a 0 counts only when written: "\f0" before "\b" does not make it "\b0"
      {"\\f0\\b x", Attr("BOLD", kOn)},
      {"\\uldb x\\ul y", Attr("DOUBLEUNDERLINE", kOn) + Attr("DOUBLEUNDERLINE", kOff) +
                             Attr("UNDERLINE", kOn)},
      {"\\ul\\ul x", Attr("UNDERLINE", kOn)},
      {"\\ulw a\\uld b\\ul0 c",
       Attr("WORDUNDERLINE", kOn) + Attr("WORDUNDERLINE", kOff) + Attr("DOTTEDUNDERLINE", kOn) +
           Attr("DOTTEDUNDERLINE", kOff)},
      {"\\up6 a\\up0 b\\dn c\\dn0 d", Attr("SUPERSCRIPT", kOn) + Attr("SUPERSCRIPT", kOff) +
                                         Attr("SUBSCRIPT", kOn) + Attr("SUBSCRIPT", kOff)},
      {"\\strike\\caps\\scaps\\outl\\shad\\i x\\plain y",
       Attr("STRIKEOUT", kOn) + Attr("CAPS", kOn) + Attr("SMALLCAPS", kOn) + Attr("OUTLINE", kOn) +
           Attr("SHADOW", kOn) + Attr("ITALIC", kOn) + Attr("ITALIC", kOff) +
           Attr("SMALLCAPS", kOff) + Attr("CAPS", kOff) + Attr("OUTLINE", kOff) +
           Attr("SHADOW", kOff) + Attr("STRIKEOUT", kOff)},
      {"\\v\\cf2 x", ""},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Calls(c.body, {"SOSETCHARATTR"}), c.calls);
  }
}

TEST(RichTextFormat, PlainAlwaysSendsTheDefaultSize) {
  // The first call belongs to the start of the document and the second to \plain, which sends the
  // size although 24 is already in force.
  EXPECT_EQ(Calls("x\\plain y", {"SOSETFONTHEIGHT"}),
            "SOSETFONTHEIGHT halfPoints=24\nSOSETFONTHEIGHT halfPoints=24\n");
  // Elsewhere an unchanged value is not repeated, so the second \fs20 and the second \f3 send
  // nothing. The order differs too: the document start sends size then font, \plain sends font
  // then size.
  EXPECT_EQ(Calls("\\fs20\\fs20\\f3\\f3 x\\plain", {"SOSETFONTHEIGHT", "SOSELECTFONT"}),
            "SOSETFONTHEIGHT halfPoints=24\nSOSELECTFONT number=0\n"
            "SOSETFONTHEIGHT halfPoints=20\nSOSELECTFONT number=3\n"
            "SOSELECTFONT number=0\nSOSETFONTHEIGHT halfPoints=24\n");
}

// '}' gives back the outer group's formatting, sending only what differs
// (and the paragraph formatting always).
TEST(RichTextFormat, GroupRestoresItsFormatting) {
  const auto r = Trace(Doc("{\\b\\i\\fs30\\f2 x}y"));
  const auto& lines = r.lines;
  const auto x = std::find(lines.begin(), lines.end(), "SOEMITCHAR character=0x0078 'x'");
  // Ends the test if x is missing, because x + 1 below would otherwise step past the end of the
  // list.
  ASSERT_NE(x, lines.end());
  const std::vector<std::string> after(x + 1, lines.end());
  // Takes everything from x to the end of the document without a filter, so it also proves that
  // nothing else is sent. Size, font and attributes come back because they changed; alignment,
  // indents and spacing come although they did not.
  EXPECT_EQ(Join(after), "SOSETFONTHEIGHT halfPoints=24\n"
                         "SOSELECTFONT number=0\n" +
                             Attr("BOLD", kOff) + Attr("ITALIC", kOff) +
                             "SOSETPARAALIGN align=SO_ALIGN_LEFT\n"
                             "SOSETPARAINDENTS left=0 right=0 firstLine=0\n"
                             "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=0 after=0\n" +
                             Ch('y') + kEof);
}

// A group skipped whole after formatting words of its own takes back what
// they sent; one skipped from its start sends nothing at its end.
TEST(RichTextFormat, SkippedGroupTakesBackItsFormatting) {
  EXPECT_EQ(Calls("{\\b\\header h}y", {"SOSETCHARATTR", "SOEMITCHAR"}),
            Attr("BOLD", kOn) + Attr("BOLD", kOff) + Ch('y'));
  // The first two calls are the document's defaults. \qc and \fs30 are sent as they are read,
  // before \info shows that the group is to be skipped, so its end must undo both ahead of the y.
  EXPECT_EQ(Calls("{\\qc\\fs30\\info{\\title t}}y", {"SOSETPARAALIGN", "SOSETFONTHEIGHT", "SOEMITCHAR"}),
            "SOSETPARAALIGN align=SO_ALIGN_LEFT\nSOSETFONTHEIGHT halfPoints=24\n"
            "SOSETPARAALIGN align=SO_ALIGN_CENTER\nSOSETFONTHEIGHT halfPoints=30\n"
            "SOSETFONTHEIGHT halfPoints=24\nSOSETPARAALIGN align=SO_ALIGN_LEFT\n" + Ch('y'));
  // An ordinary '}' always sends the alignment again, so the single alignment call, the one from
  // the document start, proves that neither skipped group sent anything at its end. Bold stays on
  // across both.
  EXPECT_EQ(Calls("\\b x{\\header h}{\\fonttbl{\\f0\\fnil A;}}y", {"SOSETCHARATTR", "SOSETPARAALIGN"}),
            "SOSETPARAALIGN align=SO_ALIGN_LEFT\n" + Attr("BOLD", kOn));
}

// Groups deeper than five levels share the deepest state: what they change
// stays until the group that owns that state closes.
TEST(RichTextFormat, DeepGroupsShareTheDeepestState) {
  // The group from Doc counts as the first level, so \b stands in the sixth and changes the state
  // of the fifth. Closing the sixth leaves y bold; closing the fifth sends the off, before z.
  EXPECT_EQ(Calls("{{{{{\\b x}y}}}}z", {"SOSETCHARATTR", "SOEMITCHAR"}),
            Attr("BOLD", kOn) + Ch('x') + Ch('y') + Attr("BOLD", kOff) + Ch('z'));
}

TEST(RichTextFormat, ManyOpenGroupsNeverPopRealLevelsEarly) {
  std::string body = "{\\b ";
  // With the two groups around them these braces go far below the five levels that have a state of
  // their own. Closing them must not use up the outer levels' states: y comes after all 300
  // closings and no bold off may precede it.
  body += std::string(300, '{') + "x" + std::string(300, '}');
  body += "y}z";
  const auto r = Trace(Doc(body));
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(PlainText(r.lines).substr(0, 2), "xy");
  EXPECT_EQ(Join(Only(r.lines, {"SOSETCHARATTR"})), Attr("BOLD", kOn));
}

// ---- paragraph formatting ----

TEST(RichTextFormat, ParagraphWords) {
  // Each row starts with the default margins and indents. The right value is a position, 12240
  // less the right margin: 1800 gives 10440 and 2000 gives 10240. A margin word is followed by the
  // indents and is sent even if it changes nothing, as \margr1800 shows. firstLine is the sum of
  // \li and \fi: 720 alone, then 720 - 360 = 360.
  const CallCase cases[] = {
      {"\\margr1800 x", "SOSETMARGINS left=1800 right=10440\n"
                        "SOSETPARAINDENTS left=0 right=0 firstLine=0\n"
                        "SOSETMARGINS left=1800 right=10440\n"
                        "SOSETPARAINDENTS left=0 right=0 firstLine=0\n"},
      {"\\margl1000\\margr2000 x",
       "SOSETMARGINS left=1800 right=10440\nSOSETPARAINDENTS left=0 right=0 firstLine=0\n"
       "SOSETMARGINS left=1000 right=10440\n"
       "SOSETPARAINDENTS left=0 right=0 firstLine=0\nSOSETMARGINS left=1000 right=10240\n"
       "SOSETPARAINDENTS left=0 right=0 firstLine=0\n"},
      {"\\li720\\fi-360\\ri100 x",
       "SOSETMARGINS left=1800 right=10440\nSOSETPARAINDENTS left=0 right=0 firstLine=0\n"
       "SOSETPARAINDENTS left=720 right=0 firstLine=720\n"
       "SOSETPARAINDENTS left=720 right=0 firstLine=360\n"
       "SOSETPARAINDENTS left=720 right=100 firstLine=360\n"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Calls(c.body, {"SOSETMARGINS", "SOSETPARAINDENTS"}), c.calls);
  }
  // Any one spacing word sends all values together, so earlier ones are carried along. The sign of
  // \sl picks the rule: -300 means exactly 300, while 360 means at least 360.
  EXPECT_EQ(Calls("\\sb100\\sa50\\sl-300\\sl360 x", {"SOSETPARASPACING"}),
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=0 after=0\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=100 after=0\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=100 after=50\n"
            "SOSETPARASPACING rule=SO_SPACING_EXACT line=300 before=100 after=50\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=360 before=100 after=50\n");
  // \tx9 sends nothing by itself but leaves a changed list waiting; \pard empties the list and
  // sends it as a bare begin and end. The second \pard finds nothing changed and adds no calls.
  EXPECT_EQ(Calls("\\qc\\qr\\qj\\ql x\\qc\\li5\\sb1\\tx9 y\\pard\\pard z",
                  {"SOSETPARAALIGN", "SOSETPARAINDENTS", "SOSETPARASPACING", "SOBEGINTABSTOPS",
                   "SOENDTABSTOPS"}),
            "SOSETPARAINDENTS left=0 right=0 firstLine=0\nSOSETPARAALIGN align=SO_ALIGN_LEFT\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=0 after=0\n"
            "SOSETPARAALIGN align=SO_ALIGN_CENTER\nSOSETPARAALIGN align=SO_ALIGN_RIGHT\n"
            "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY\nSOSETPARAALIGN align=SO_ALIGN_LEFT\n"
            "SOSETPARAALIGN align=SO_ALIGN_CENTER\nSOSETPARAINDENTS left=5 right=0 firstLine=5\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=1 after=0\n"
            // pard: indents, spacing, the (unsent) tab list, the alignment
            "SOSETPARAINDENTS left=0 right=0 firstLine=0\n"
            "SOSETPARASPACING rule=SO_SPACING_ATLEAST line=240 before=0 after=0\n"
            "SOBEGINTABSTOPS\nSOENDTABSTOPS\nSOSETPARAALIGN align=SO_ALIGN_LEFT\n");
}

TEST(RichTextFormat, TabStopsAreSentAtTheParagraphEnd) {
  // Becomes \tx100 to \tx1100, one stop more than the ten expected to reach the host.
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += "\\tx" + std::to_string(i * 100);
  // The list goes out just before a paragraph break, and only if it is new or changed. The first
  // break sends even an empty one; the second in "a\par b\par" sends none. Alignment and leader
  // words come before the \tx they describe, so \tqr\tldot\tx1440 is a right stop with dots at
  // 1440.
  const CallCase cases[] = {
      {"a\\par b\\par", "SOBEGINTABSTOPS\nSOENDTABSTOPS\n" + kPara + kPara},
      {"\\tx720\\tqr\\tldot\\tx1440\\tqc\\tlhyph\\tx2000\\tqdec\\tlul\\tx3000 a\\par b\\par",
       "SOBEGINTABSTOPS\n"
       "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=720}\n"
       "SODEFINETABSTOP stop={type=SO_TAB_RIGHT alignChar=0x0000 leaderChar=0x002E '.' position=1440}\n"
       "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x002D '-' position=2000}\n"
       "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x005F '_' position=3000}\n"
       "SOENDTABSTOPS\n" + kPara + kPara},
      {"a\\par\\tx500 b\\par", "SOBEGINTABSTOPS\nSOENDTABSTOPS\n" + kPara + "SOBEGINTABSTOPS\n"
       "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=500}\n"
       "SOENDTABSTOPS\n" + kPara},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Calls(c.body, {"SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS", "SOBREAK"}),
              c.calls + kEof);
  }
  const auto r = Trace(Doc(eleven + " a\\par"));
  // The eleventh stop is dropped and the first ten are still sent.
  EXPECT_EQ(Only(r.lines, {"SODEFINETABSTOP"}).size(), 10u);
}

// The tab stops of a group end with it: the restored list is sent at the
// next paragraph end, whether or not the host stopped in between.
TEST(RichTextFormat, TabStopsOfAGroupEndWithIt) {
  const std::string kStop360 =
      "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=360}\n";
  // In the first row the closing brace brings back the empty outer list, which differs from the
  // one sent, so b's paragraph gets an empty list. In the second the stop at 720 lives and dies
  // within its group with no paragraph end, so the host sees only 360.
  const CallCase cases[] = {
      {"{\\tx360 a\\par}b\\par", "SOBEGINTABSTOPS\n" + kStop360 + "SOENDTABSTOPS\n" + kPara +
                                     "SOBEGINTABSTOPS\nSOENDTABSTOPS\n" + kPara},
      {"\\tx360 {\\tx720 a}b\\par", "SOBEGINTABSTOPS\n" + kStop360 + "SOENDTABSTOPS\n" + kPara},
      {"\\tx360 a\\par{\\b b}c\\par", "SOBEGINTABSTOPS\n" + kStop360 + "SOENDTABSTOPS\n" + kPara +
                                          kPara},  // a group that keeps them sends nothing
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    const std::initializer_list<const char*> names = {"SOBEGINTABSTOPS", "SODEFINETABSTOP",
                                                      "SOENDTABSTOPS", "SOBREAK"};
    EXPECT_EQ(Calls(c.body, names), c.calls + kEof);
  }
  // Stopped at every break, every paragraph gets the same list as read whole.
  const std::string body = Doc("{\\tx360 a\\par}b\\par{\\pard\\li360\\fi-360\\tx360\\tab c\\par}d\\par");
  // Keeps just the stops and the breaks, so an extra empty begin and end pair makes no difference,
  // while a stop lost, repeated or moved to another paragraph does.
  const auto tabs = [](const std::vector<std::string>& lines) {
    return Join(Only(lines, {"SODEFINETABSTOP", "SOBREAK"}));
  };
  EXPECT_EQ(tabs(Trace(Bytes(body), sf::host::BreakPolicy::Every()).lines), tabs(Trace(body).lines));
}

// ---- font table ----

TEST(RichTextFonts, TableIsDeclaredWhereItStands) {
  // The family comes from the word right after the font number: \f17\fbidi\froman yields ANY,
  // although \froman follows. \ftech and \fnil yield ANY as well. Nested groups such as \falt and
  // \panose add nothing to the face name, and \flomajor ahead of \f31500 does not hide the number.
  const auto r = Trace(Doc(
      "{\\fonttbl{\\f0\\fscript Brush;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\ftech Symbol;}"
      "{\\f3\\fdecor D;}{\\f4\\fmodern M;}{\\f5\\froman R{\\*\\falt Q};}{\\f6\\fnil N;}"
      "{\\f17\\fbidi\\froman{\\*\\panose 0202}Times;}{\\flomajor\\f31500\\fbidi \\froman"
      "\\fcharset0\\fprq2{\\*\\panose 02020603}Times New Roman;}{\\f8\\fnil\\fcharset128 \\'82l\\'82r;}}x"));
  // Fonts are defined in the order of the table, not by number, so 8 follows 31500. The selection
  // of font 0 from the document start comes before the table.
  EXPECT_EQ(Join(Only(r.lines, {"SOSELECTFONT", "SOBEGINFONTTABLE", "SODEFINEFONT",
                                "SOENDFONTTABLE", "SOEMITCHAR"})),
            "SOSELECTFONT number=0\n"
            "SOBEGINFONTTABLE\n"
            "SODEFINEFONT number=0 family=SO_FAMILY_SCRIPT face=\"Brush\"\n"
            "SODEFINEFONT number=1 family=SO_FAMILY_SWISS face=\"Arial\"\n"
            "SODEFINEFONT number=2 family=SO_FAMILY_ANY face=\"Symbol\"\n"
            "SODEFINEFONT number=3 family=SO_FAMILY_DECORATIVE face=\"D\"\n"
            "SODEFINEFONT number=4 family=SO_FAMILY_MODERN face=\"M\"\n"
            "SODEFINEFONT number=5 family=SO_FAMILY_ROMAN face=\"R\"\n"
            "SODEFINEFONT number=6 family=SO_FAMILY_ANY face=\"N\"\n"
            "SODEFINEFONT number=17 family=SO_FAMILY_ANY face=\"Times\"\n"
            "SODEFINEFONT number=31500 family=SO_FAMILY_ANY face=\"Times New Roman\"\n"
            "SODEFINEFONT number=8 family=SO_FAMILY_ANY face=\"\\x82l\\x82r\"\n"
            "SOENDFONTTABLE\n" +
                Ch('x'));
  EXPECT_TRUE(r.faults.empty());
}

TEST(RichTextFonts, LongNamesAreCutAndUnterminatedTablesEnd) {
  const std::string longName(80, 'N');
  const auto r = Trace(Doc("{\\fonttbl{\\f1\\froman " + longName + ";}{\\f2\\fnil B;}}x"));
  // Of the 80 letters 49 are kept. The rest must be passed over up to the ';', or the second font
  // would not be found with its own name.
  EXPECT_EQ(Join(Only(r.lines, {"SODEFINEFONT"})),
            "SODEFINEFONT number=1 family=SO_FAMILY_ROMAN face=\"" + longName.substr(0, 49) +
                "\"\nSODEFINEFONT number=2 family=SO_FAMILY_ANY face=\"B\"\n");
  // Data that ends inside a name, a table with no entries and an entry without its ';' must each
  // let the reading come to its end without a fault.
  for (const char* text : {"{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times", "{\\rtf1\\ansi{\\fonttbl}x}",
                           "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times}}x\\par}"}) {
    SCOPED_TRACE(text);
    const auto t = Trace(std::string(text));
    EXPECT_EQ(t.end, sf::host::StepResult::Ended);
    EXPECT_TRUE(t.faults.empty()) << t.faults.front();
  }
  EXPECT_EQ(PlainText(Trace(std::string("{\\rtf1\\ansi{\\fonttbl}x}")).lines), "x");
}

// ---- tables ----

const char* const kTableCalls[] = {"SOBEGINTABLE", "SOENDTABLE", "SODEFINEROW", "SODEFINECELL",
                                   "SOBREAK", "SOEMITCHAR"};

std::string TableCalls(const std::string& body) {
  // The entries are spelled out one by one because an array does not convert to the initializer
  // list that Only takes. A name added to the array must be added here too.
  return Join(Only(Trace(Doc(body)).lines,
                   {kTableCalls[0], kTableCalls[1], kTableCalls[2], kTableCalls[3], kTableCalls[4],
                    kTableCalls[5]}));
}

// Describes a cell without borders or shading. The width is the distance between two \cellx
// positions, not the position itself.
std::string Cell(int width, const char* merge = "0x0000") {
  const char* none = "{width=0 color=0x00000000 style=SO_BORDER_NONE}";
  return "SODEFINECELL cell={width=" + std::to_string(width) + " merge=" + merge +
         " shading=0 left=" + none + " right=" + none + " top=" + none + " bottom=" + none +
         "}\n";
}

TEST(RichTextTables, TwoCellRowCallForCall) {
  // The row is described after its contents: \row sends the definition and the cells, then the row
  // end. The \cellx values are right edges, so 3000 and 6000 make two cells of 3000. After \pard
  // without \intbl the table is closed before C is sent.
  EXPECT_EQ(TableCalls("\\trowd\\cellx3000\\cellx6000\\intbl A\\cell B\\cell\\row\\pard C\\par"),
            "SOBEGINTABLE\n" + Ch('A') + kCellEnd + Ch('B') + kCellEnd +
                "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT "
                "cells=2\n" +
                Cell(3000) + Cell(3000) + kRowEnd + "SOENDTABLE\n" + Ch('C') + kPara + kEof);
}

TEST(RichTextTables, RowSettings) {
  // The sign of \trrh picks the rule: -400 is exactly 400, 400 is at least 400, and no word leaves
  // the height automatic. Settings count up to \row, so \trgaph3 after the cell still applies. The
  // second row in that document has no \cellx of its own and still gets one cell, as the cell
  // positions outlast a row.
  const CallCase cases[] = {
      {"\\trowd\\trrh-400\\trgaph108\\trleft-108\\trqc\\cellx100\\intbl a\\cell\\row",
       "SODEFINEROW left=-108 height=400 rule=SO_ROWHEIGHT_EXACT gap=108 align=SO_ALIGN_CENTER "
       "cells=1\n"},
      {"\\trowd\\trrh400\\trqr\\cellx100\\intbl a\\cell\\row",
       "SODEFINEROW left=0 height=400 rule=SO_ROWHEIGHT_ATLEAST gap=0 align=SO_ALIGN_RIGHT "
       "cells=1\n"},
      // a row sent leaves alignment, left edge, gap and height at their defaults
      {"\\trowd\\trqc\\trleft5\\cellx100\\intbl a\\cell\\row\\intbl b\\cell\\trgaph3\\row",
       "SODEFINEROW left=5 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_CENTER cells=1\n"
       "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=3 align=SO_ALIGN_LEFT cells=1\n"},
      // only the cells ended are described
      {"\\trowd\\cellx100\\cellx200\\cellx300\\intbl a\\cell\\row",
       "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT cells=1\n"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Calls(c.body, {"SODEFINEROW"}), c.calls);
  }
}

TEST(RichTextTables, BordersAndMerges) {
  // \clbrdrt, \clbrdrb, \clbrdrl and \clbrdrr choose the side that the next border words describe,
  // and \cellx completes the cell. The edges 1000, 2500 and 3000 give widths of 1000, 1500 and
  // 500.
  const auto lines =
      Only(Trace(Doc("\\trowd\\clbrdrt\\brdrdb\\clbrdrb\\brdrth\\clbrdrl\\brdrs\\brdrw20\\clbrdrr"
                     "\\brdrdot\\clmgf\\cellx1000\\clbrdrr\\brdrhair\\clmrg\\cellx2500\\clbrdrr"
                     "\\brdrsh\\clmrg\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"))
               .lines,
           {"SODEFINECELL"});
  // Stops here on any other count, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u);
  // Only the left side has \brdrw, so only it gets 20; the others take a width from their style:
  // 15 for dotted, 45 for double, 30 for thick.
  EXPECT_EQ(lines[0],
            "SODEFINECELL cell={width=1000 merge=0x0002(SO_MERGE_RIGHT) shading=0 "
            "left={width=20 color=0x00000000 style=SO_BORDER_SINGLE} "
            "right={width=15 color=0x00000000 style=SO_BORDER_DOTTED} "
            "top={width=45 color=0x00000000 style=SO_BORDER_DOUBLE} "
            "bottom={width=30 color=0x00000000 style=SO_BORDER_THICK}}");
  // The merge value joins two bits: 1 for a cell merged with the one before it, 2 with the one
  // after. The middle cell has both, making 3; the first has 2 and the last has 1.
  EXPECT_NE(lines[1].find("width=1500 merge=0x0003"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("right={width=15 color=0x00000000 style=SO_BORDER_HAIRLINE}"),
            std::string::npos);
  EXPECT_NE(lines[2].find("width=500 merge=0x0001"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("right={width=15 color=0x00000000 style=SO_BORDER_SHADOW}"),
            std::string::npos);
}

// A cell paragraph that starts with \pard\intbl stays in the open table.
TEST(RichTextTables, NewParagraphInACellKeepsTheTable) {
  // \pard alone would lead out of the table, so the decision has to wait for the \intbl behind it.
  // Both rows share a single begin and end, and the second \trowd starts a fresh row of one cell.
  EXPECT_EQ(TableCalls("\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell\\pard\\intbl B\\cell"
                       "\\pard\\intbl\\row\\trowd\\cellx1000\\pard\\intbl C\\cell\\pard\\intbl\\row"),
            "SOBEGINTABLE\n" + Ch('A') + kCellEnd + Ch('B') + kCellEnd +
                "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT "
                "cells=2\n" +
                Cell(1000) + Cell(1000) + kRowEnd + Ch('C') + kCellEnd +
                "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT "
                "cells=1\n" +
                Cell(1000) + kRowEnd + "SOENDTABLE\n" + kEof);
}

TEST(RichTextTables, MoreThanFiftyCells) {
  std::string body = "\\trowd";
  // Each cell also has a border and a merge word, so the five beyond the limit of fifty carry
  // settings that must not spill into anything kept.
  for (int i = 1; i <= 55; ++i) body += "\\clbrdrt\\brdrs\\clmrg\\cellx" + std::to_string(i * 10);
  body += "\\intbl";
  for (int i = 0; i < 55; ++i) body += " c\\cell";
  body += "\\row";
  const auto r = Trace(Doc(body));
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(Join(Only(r.lines, {"SODEFINEROW"})),
            "SODEFINEROW left=0 height=0 rule=SO_ROWHEIGHT_AUTO gap=0 align=SO_ALIGN_LEFT "
            "cells=50\n");
  // The cells described must agree with the count given in the row, 50 and not 55.
  EXPECT_EQ(Only(r.lines, {"SODEFINECELL"}).size(), 50u);
}

TEST(RichTextTables, TableOpenAtTheEndIsClosed) {
  // The second body has a finished cell but no \row, so the table must be closed even with its
  // last row incomplete.
  for (const char* body : {"\\trowd\\cellx100\\intbl A\\cell\\row", "\\trowd\\cellx100\\intbl A\\cell"}) {
    SCOPED_TRACE(body);
    const auto r = Trace(Doc(body));
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const auto calls = Only(r.lines, {"SOENDTABLE", "SOBREAK"});
    // Guards the index below: with fewer than two calls, size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(calls.size(), 2u);
    // The table has to be closed before the last break, the one that ends the document.
    EXPECT_EQ(calls[calls.size() - 2], "SOENDTABLE");
  }
}

// ---- pictures ----

TEST(RichTextPictures, SizesOfTheReference) {
  // Without goal sizes the shown size equals the picture's own; \picwgoal and \pichgoal replace
  // only the shown one. If the height is missing, the width given is not used either and 1440
  // stands for both. An object takes \objw and \objh in the same way.
  const CallCase cases[] = {
      {"{\\pict\\picw2000\\pich1000\n00}", "height=1000 width=2000 crop={top=0 left=0 bottom=0 "
                                           "right=0} shownHeight=1000 shownWidth=2000"},
      {"{\\pict\\picw2000\\pich1000\\picwgoal500\\pichgoal400\n00}",
       "height=1000 width=2000 crop={top=0 left=0 bottom=0 right=0} shownHeight=400 "
       "shownWidth=500"},
      {"{\\pict\\picw2000\\wmetafile8\n00}", "height=1440 width=1440 crop={top=0 left=0 "
                                             "bottom=0 right=0} shownHeight=1440 shownWidth=1440"},
      {"{\\object\\objw300\\objh200{\\*\\objdata 01}}", "height=200 width=300 crop={top=0 "
                                                         "left=0 bottom=0 right=0} "
                                                         "shownHeight=200 shownWidth=300"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.body);
    const auto lines = Only(Trace(Doc(c.body)).lines, {"SOEMBEDGRAPHIC"});
    ASSERT_EQ(lines.size(), 1u);
    // Compares only the part of the line with the sizes; the checks after it cover what is the
    // same for the whole table.
    EXPECT_NE(lines[0].find(c.calls), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("flags=0x00000001(SO_GRAPHIC_FIRST) fileId=0"), std::string::npos);
    EXPECT_NE(lines[0].find("borderLeft={width=15 color=0x00000000 style=SO_BORDER_SINGLE}"),
              std::string::npos);
    EXPECT_NE(lines[0].find("placement=3 first={kind=SO_GRAPHLOC_NONE"), std::string::npos);
  }
}

// ---- the exported number reader ----

TEST(RichTextGetNum, ReadsDigitsAndStepsBack) {
  void* lib = dlopen(RTF_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  // Without the library dlsym has nothing to search, so the test ends here with the loader's own
  // message.
  ASSERT_NE(lib, nullptr) << dlerror();
  using GetNumFn = uint16_t (*)(void*, uint16_t);
  // The lookup is by plain name and carries no type, so GetNumFn has to match the exported
  // routine's signature; a mismatch would not be noticed by the compiler.
  auto getNum = reinterpret_cast<GetNumFn>(dlsym(lib, "GETNUM"));
  ASSERT_NE(getNum, nullptr);
  struct Case {
    const char* text;
    uint16_t value;
    // An int, so that -1 for the end of the data stays distinct from every byte value.
    int next;
  };
  // The result has 16 bits: 70000 - 65536 = 4464. No digits gives 0, and only the next byte tells
  // that apart from a written zero.
  const Case cases[] = {{"123x", 123, 'x'}, {"70000;", 4464, ';'}, {"x", 0, 'x'}, {"42", 42, -1},
                        {"", 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Declared before the stream is created on it and destroyed after it, at the end of the loop
    // body.
    sf::host::MemoryFile file(Bytes(c.text));
    sf::FilterStream* s = sf::FilterStreamCreate(file.c());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(getNum(s, 1), c.value);
    // The reader must take one byte too many to see that the number is over; this read shows that
    // it was put back.
    EXPECT_EQ(sf::FilterStreamGetByte(s), c.next);
    sf::FilterStreamDestroy(s);
  }
  // After this getNum points into a library that may be unloaded, so it comes after the last call.
  dlclose(lib);
}

}  // namespace
}  // namespace rtftest
