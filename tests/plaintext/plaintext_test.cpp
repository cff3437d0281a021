/*
 * Feeds short byte strings to the plain-text plugin through the host's Document and compares what
 * comes out with a compact notation, with traces of other runs and with iconv. Read does one
 * complete pass with three sinks attached and returns an Outcome for the table-driven tests. Other
 * tests call Document step by step to check bookmarks and interleaved reading, and one calls the
 * plugin's entry points directly. The documents share the plugin object that Load keeps, so state
 * mixed up between two openings would show as a wrong trace. The last tests run sfview as a child
 * process and compare its output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "sf/host/validator.hpp"

namespace fs = std::filesystem;
using namespace sf::host;

namespace {

const fs::path kPlugin = fs::path(SF_PLUGIN_DIR) / "fltunformatted.so";

// The first call loads the plugin and later calls return the same pointer. A failed load is
// reported once, by a non-fatal check, and the null pointer is then what later calls get too.
std::shared_ptr<Plugin> Load() {
  static std::shared_ptr<Plugin> plugin = [] {
    std::string error;
    auto p = Plugin::Load(kPlugin, &error);
    EXPECT_NE(p, nullptr) << error;
    return p;
  }();
  return plugin;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The output in short: characters as themselves (or <hex> outside
// printable ASCII), specials as <tab> <page> <line>, breaks as |code;
// runs of one token as token*count.
class Compact final : public OutputSink {
 public:
  // Turns one call into a token and merges it with the run in progress. A token is written out
  // only when a different one arrives, so the last run stays in last_ until Text() flushes it.
  void OnCall(const Call& c) override {
    std::string token;
    switch (c.id) {
      case SO_SETSECTIONTYPE: token = "[" + std::to_string(c.arg(0)) + "]"; break;
      case SO_EMITCHAR: {
        const auto ch = c.arg(0);
        // '*', '<' and '|' belong to the notation itself, so as characters they are written in
        // hex, as is the space: '*' gives <2a>, and U+00E9 gives <e9>.
        if (ch >= 0x21 && ch < 0x7F && ch != '*' && ch != '<' && ch != '|') {
          token = std::string(1, static_cast<char>(ch));
        } else {
          char b[16];
          std::snprintf(b, sizeof b, "<%llx>", static_cast<unsigned long long>(ch));
          token = b;
        }
        break;
      }
      case SO_EMITSPECIAL:
        token = c.arg(0) == SO_SPECIAL_TAB ? "<tab>" : c.arg(0) == SO_SPECIAL_PAGEBREAK ? "<page>"
              : c.arg(0) == SO_SPECIAL_LINEBREAK ? "<line>" : "<special>";
        // The question mark makes an unexpected second argument spoil the comparison, so the
        // expected strings need no notation for the normal value.
        if (c.arg(1) != SO_CLASS_TEXT) token += "?";
        break;
      case SO_BREAK: token = "|" + std::to_string(c.arg(0)) + (c.arg(1) != 0 ? "?" : ""); break;
      default: token = "{" + std::to_string(c.id) + "}"; break;
    }
    if (token == last_) {
      ++count_;
    } else {
      Put();
      last_ = token;
      count_ = 1;
    }
  }
  // Flushes the pending run and returns everything gathered so far. text_ is not cleared, so a
  // second call returns the earlier output with the new output behind it; clearing count_ keeps
  // the flushed run from being written twice.
  std::string Text() {
    Put();
    last_.clear();
    count_ = 0;
    return text_;
  }

 private:
  // Appends the pending run: eleven tabs become <tab>*11, a single one just <tab>. A count of 0
  // means nothing is pending, as before the first call or right after Text().
  void Put() {
    if (count_ == 0) return;
    text_ += last_;
    if (count_ > 1) text_ += "*" + std::to_string(count_);
  }
  std::string text_;
  std::string last_;
  size_t count_ = 0;
};

struct Outcome {
  std::string compact;
  OpenInfo info{};
  std::vector<std::string> trace;
  std::vector<std::string> faults;
};

// Reads a whole document and collects what the sinks saw. The sinks and the policy are set before
// Open so that nothing emitted from then on is missed. The checks here are non-fatal, so a failed
// open or read still returns an Outcome, and the caller's comparisons run on it.
Outcome Read(const std::string& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  MemoryFile file(Bytes(bytes));
  Compact compact;
  TraceSink trace;
  Validator validator;
  Document doc(Load(), file);
  doc.AddSink(&compact);
  doc.AddSink(&trace);
  doc.AddSink(&validator);
  doc.SetPolicy(policy);
  Outcome o;
  EXPECT_TRUE(doc.Open(fileId, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  o.info = doc.openInfo();
  doc.Close();
  // The validator is told that the run is over before its faults are read, so that it can also
  // judge what was left unfinished at the close.
  validator.Finish();
  o.compact = compact.Text();
  o.trace = trace.Take();
  o.faults = validator.faults();
  return o;
}

struct EdgeCase {
  const char* what;
  std::string bytes;
  uint16_t fileId;
  const char* expected;  // after the section type [0]
  uint16_t charSet;
};

// Builds a string from a counted literal. Without the count, the conversion from const char* would
// end at the first zero byte, and the cases with zeros inside would lose their tails.
std::string S(const char* s, size_t n) { return std::string(s, n); }

// Writes the byte order mark and then two bytes for each code unit. U+2028 becomes 28 20 in
// little-endian order and 20 28 in big-endian order. Surrogates pass through as separate units.
std::string Utf16(std::u16string text, bool bigEndian = false) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

// In the expected strings |1 is a line or paragraph end and |2 the end of the file. The long line
// shows the forced break: 3000 characters come out as 2049, a break, then 951. A line of exactly
// 2049 gets that break and its own as well, hence |1*2. Tabs have a limit of their own: the
// eleventh in a line brings a break, while ten do not.
const std::vector<EdgeCase>& Cases() {
  static const std::vector<EdgeCase> cases = {
      {"empty file", "", 4005, "|2", CHARSET_ANSI},
      {"A CR LF CR LF B", "A\r\n\r\nB", 4005, "A|1*2B|2", CHARSET_ANSI},
      {"pairs and singles", "a\r\nb\n\rc\rd\ne", 4005, "a|1b|1c|1d|1e|2", CHARSET_ANSI},
      {"CR CR and LF LF make two", "a\r\rb\n\nc", 4005, "a|1*2b|1*2c|2", CHARSET_ANSI},
      {"CR LF LF makes two", "a\r\n\nb", 4005, "a|1*2b|2", CHARSET_ANSI},
      {"3000 characters", std::string(3000, 'x') + "\r\n", 4005, "x*2049|1x*951|1|2", CHARSET_ANSI},
      {"2049 then the line end", std::string(2049, 'x') + "\n", 4005, "x*2049|1*2|2", CHARSET_ANSI},
      {"eleven tabs", std::string(11, '\t') + "x", 4005, "<tab>*11|1x|2", CHARSET_ANSI},
      {"ten tabs", std::string(10, '\t') + "x", 4005, "<tab>*10x|2", CHARSET_ANSI},
      {"form feed", "a\fb", 4005, "a<page>b|2", CHARSET_ANSI},
      {"4004 drops backspace", S("a\bb\x80", 4), 4004, "ab<80>|2", CHARSET_PC},
      {"4005 sends backspace", S("a\bb\x80", 4), 4005, "a<8>b<80>|2", CHARSET_ANSI},
      {"4000 drops high and control bytes", S("a\b\x01\x7F\x80\xFF\x0B\tb\0c", 12), 4000, "a<tab>bc|2", CHARSET_PC},
      {"4002 drops high and control bytes", S("a\x1B\xE9" "b", 4), 4002, "ab|2", CHARSET_ANSI},
      {"zero bytes vanish", S("a\0b", 3), 4005, "ab|2", CHARSET_ANSI},
      {"CR, zero, LF is two line ends", S("a\r\0\nb", 5), 4005, "a|1*2b|2", CHARSET_ANSI},
      {"4000: a dropped control byte still parts CR and LF", S("a\r\x01\nb", 5), 4000, "a|1*2b|2", CHARSET_PC},
      {"4000: a dropped backspace too", S("a\r\b\nb", 5), 4000, "a|1*2b|2", CHARSET_PC},
      {"UTF-16 with line and paragraph separators", Utf16(u"A\u2028B\u2029C"), 4003,
       "A<line>B|1C|2", CHARSET_UNICODE},
      {"UTF-16 big-endian", Utf16(u"A\u00E9\r\nB", true), 4003, "A<e9>|1B|2", CHARSET_UNICODE},
      {"UTF-16 odd length", Utf16(u"AB") + "C", 4003, "AB|2", CHARSET_UNICODE},
      {"UTF-16 form feed and inner mark", Utf16(u"a\u000Cb\uFEFFc"), 4003, "a<c>bc|2", CHARSET_UNICODE},
      {"UTF-16 zero and backspace are characters", Utf16(std::u16string(u"a\u0000\u0008", 3)), 4003,
       "a<0><8>|2", CHARSET_UNICODE},
      {"UTF-16 tabs count", Utf16(std::u16string(11, u'\t')), 4003, "<tab>*11|1|2", CHARSET_UNICODE},
      {"1999 with a mark", Utf16(u"hi"), 1999, "hi|2", CHARSET_UNICODE},
      {"4003 without a mark", "\xFFx", 4003, "<ff>x|2", CHARSET_ANSI},
      {"1999 without a mark", "ab", 1999, "ab|2", CHARSET_ANSI},
      {"4003 of one byte", "\xFF", 4003, "<ff>|2", CHARSET_ANSI},
      {"an unlisted id reads 8-bit", S("a\bb", 3), 1234, "a<8>b|2", CHARSET_ANSI},
  };
  return cases;
}

TEST(PlainText, EdgeCases) {
  for (const EdgeCase& c : Cases()) {
    const Outcome o = Read(c.bytes, c.fileId);
    EXPECT_EQ(o.compact, std::string("[0]") + c.expected) << c.what;
    EXPECT_EQ(o.info.charSet, c.charSet) << c.what;
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(o.faults.empty()) << c.what << ": " << o.faults.front();
  }
}

// Where the host stops must not change what is emitted. Each case is read once with the default
// policy and then with stops at every break, every second and every seventh, and the complete
// traces have to be equal.
TEST(PlainText, EveryBreakPolicyGivesTheSameTrace) {
  for (const EdgeCase& c : Cases()) {
    const Outcome all = Read(c.bytes, c.fileId);
    for (const BreakPolicy p : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(7)}) {
      const Outcome stepped = Read(c.bytes, c.fileId, p);
      EXPECT_EQ(stepped.trace, all.trace) << c.what;
      EXPECT_TRUE(stepped.faults.empty()) << c.what;
    }
  }
}

TEST(PlainText, OpenInfoKeepsTheHostsClassAndName) {
  const Outcome o = Read("x", 4005);
  EXPECT_EQ(o.info.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_STREQ(o.info.typeName, "ANSI 8 bit");
}

// ---- a host of its own, for a null OpenInfo ----

std::vector<std::string> g_direct;
int16_t DirectChar(uint16_t c, uint32_t, uint32_t) {
  g_direct.push_back(std::string(1, static_cast<char>(c)));
  return 0;
}
// Returns 1 at the end of the file and 0 at other breaks, which lets the direct read run through
// to the end in one call.
int16_t DirectBreak(uint16_t code, uint32_t, uint32_t, uint32_t) {
  g_direct.push_back("|" + std::to_string(code));
  return code == SO_BREAK_EOF ? 1 : 0;
}

// Calls the entry points in the order a host needs: allocate an instance, convert the file to a
// stream, register the callbacks, open, read, close, and then undo the first two steps in reverse.
// With no OpenInfo to receive a character set, type 4003 does not turn to UTF-16, and the mark FF
// FE arrives as two ordinary characters.
TEST(PlainText, NullOpenInfoReadsTheMarkAsBytes) {
  const EntryPoints& e = Load()->entry();
  MemoryFile file(Bytes("\xFF\xFEZ"));
  const uint16_t inst = e.allocProc();
  ASSERT_NE(inst, 0);
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  e.setSortN(SO_EMITCHAR, reinterpret_cast<SoRoutine>(&DirectChar), inst);
  e.setSortN(SO_BREAK, reinterpret_cast<SoRoutine>(&DirectBreak), inst);
  g_direct.clear();
  EXPECT_EQ(e.streamOpen(stream, 4003, "", nullptr, inst), 0);
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  EXPECT_EQ(g_direct, (std::vector<std::string>{"\xFF", "\xFE", "Z", "|2"}));
  e.streamClose(stream, inst);
  void* back = nullptr;
  // The way back must yield the very file pointer that localUp was given.
  e.localDown(stream, &back, inst);
  EXPECT_EQ(back, file.c());
  e.freeProc(inst);
}

// ---- returning to a place ----

// Reads with a stop at every break and a bookmark after every stop; then
// returns to each bookmark and checks that the rest reads as it did.
uint32_t PositionOf(const Bookmark& mark) {
  uint32_t position = 0;
  // The save data begins with the position in four bytes. They are copied out because a byte
  // vector promises no alignment for a uint32_t. The data must hold at least four bytes.
  std::memcpy(&position, mark.place.saveData.data(), sizeof position);
  return position;
}

// Keeps one bookmark for every `every` stops, and only those at position `from` or later. Each is
// paired with the number of trace lines written by then, which is where the rest of the first
// reading begins. Each bookmark costs another read to the end, so long texts need a large `every`.
void CheckEveryPlace(const std::string& bytes, uint16_t fileId, size_t every = 1,
                     uint32_t from = 0) {
  MemoryFile file(Bytes(bytes));
  TraceSink trace;
  Document doc(Load(), file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(fileId, ""));
  std::vector<std::pair<Bookmark, size_t>> marks;
  size_t steps = 0;
  for (;;) {
    const StepResult r = doc.Step();
    ASSERT_NE(r, StepResult::Failed);
    if (r == StepResult::Ended) break;
    if (++steps % every != 0) continue;
    const Bookmark mark = *doc.Mark();
    if (PositionOf(mark) >= from) marks.emplace_back(mark, trace.lines().size());
  }
  // Without this a text too short for `from` would pass with nothing checked.
  ASSERT_FALSE(marks.empty());
  // A copy, because the trace goes on growing with every reading that follows.
  const std::vector<std::string> whole = trace.lines();
  // Going from the last bookmark to the first makes each return go further back than the one
  // before, always from a document that has already reached its end.
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    ASSERT_TRUE(doc.Restore(it->first)) << doc.message();
    // Counted after Restore, so lines that the return itself might add are left out of the
    // comparison.
    const size_t before = trace.lines().size();
    ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
    const std::vector<std::string> again(trace.lines().begin() + static_cast<long>(before), trace.lines().end());
    const std::vector<std::string> expected(whole.begin() + static_cast<long>(it->second), whole.end());
    ASSERT_EQ(again, expected) << "bookmark at trace line " << it->second;
  }
}

TEST(PlainText, ABookmarkAfterTheCarriageReturnOfAPairGivesNoSecondBreak) {
  MemoryFile file(Bytes("A\r\nB"));
  Compact compact;
  Document doc(Load(), file);
  doc.AddSink(&compact);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(4005, ""));
  ASSERT_EQ(doc.Step(), StepResult::Stopped);  // at the break after the CR
  const auto mark = doc.Mark();
  ASSERT_TRUE(mark.has_value());
  // In A CR LF B the CR is at offset 1, so the next byte to read is at 2, stored low byte first.
  // The CR is saved behind it; that is how a reader starting at the LF can tell that it completes
  // a pair and gives no break.
  EXPECT_EQ(mark->place.saveData, (std::vector<uint8_t>{2, 0, 0, 0, '\r', 0}));
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  EXPECT_EQ(compact.Text(), "[0]A|1B|2");
  ASSERT_TRUE(doc.Restore(*mark));
  ASSERT_EQ(doc.ReadToEnd(), StepResult::Ended);
  EXPECT_EQ(compact.Text(), "[0]A|1B|2B|2");

  // The same place given to another opening of the document.
  Compact other;
  Document again(Load(), file);
  again.AddSink(&other);
  ASSERT_TRUE(again.Open(4005, ""));
  ASSERT_TRUE(again.Restore(*mark));
  ASSERT_EQ(again.ReadToEnd(), StepResult::Ended);
  // A is absent because reading began at the bookmark. The section type is there because this
  // opening has to report it itself, whereas the return within the first document added only B|2.
  EXPECT_EQ(other.Text(), "[0]B|2");
}

TEST(PlainText, EveryPlaceRestoresExactly) {
  CheckEveryPlace("one\r\ntwo\n\rthree\r\rfour\n\n\t\tfive\r\n", 4005);
  CheckEveryPlace(Utf16(u"a\r\nb\u2029c\r\n\u2028d"), 4003);
}

TEST(PlainText, BookmarksBeyondOffset65535RestoreExactly) {
  std::string text;
  for (int line = 0; text.size() < 90000; ++line) {
    // The three line ends take turns: CR LF, LF alone, and a tab followed by CR.
    text += "line " + std::to_string(line) + (line % 3 == 0 ? "\r\n" : line % 3 == 1 ? "\n" : "\t\r");
  }
  // Each line gives one stop, and 1009 leaves a remainder of 1 when divided by 3, so successive
  // bookmarks fall on different kinds of line end. Only positions that need more than 16 bits are
  // kept.
  CheckEveryPlace(text, 4005, 1009, 65536);
  std::u16string wide;
  // Eleven units a line make 45001 units in the end, or 90004 bytes with the mark. A position of
  // 65536 can therefore be reached only if it counts bytes and not units.
  for (int line = 0; wide.size() < 45000; ++line) wide += u"wide line\r\n";
  CheckEveryPlace(Utf16(wide), 4003, 499, 65536);
}

// Steps two documents in turn through one plugin, an 8-bit one and a UTF-16 one, so that a
// line-end or character-set state shared between them would disturb a trace. The solo traces were
// read without these stops, which is sound as the policy does not change the trace.
TEST(PlainText, TwoDocumentsReadAlternatelyGiveTheirSoloOutput) {
  const std::string first = "first\r\ndocument\r\nhas\r\nfour lines\r\n";
  const std::string second = Utf16(u"second\none\u2029x");
  const Outcome soloFirst = Read(first, 4005);
  const Outcome soloSecond = Read(second, 4003);
  MemoryFile a(Bytes(first)), b(Bytes(second));
  TraceSink ta, tb;
  Document da(Load(), a), db(Load(), b);
  da.AddSink(&ta);
  db.AddSink(&tb);
  da.SetPolicy(BreakPolicy::Every());
  db.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(da.Open(4005, ""));
  ASSERT_TRUE(db.Open(4003, ""));
  bool aDone = false, bDone = false;
  while (!aDone || !bDone) {
    if (!aDone) aDone = da.Step() == StepResult::Ended;
    if (!bDone) bDone = db.Step() == StepResult::Ended;
  }
  EXPECT_EQ(ta.lines(), soloFirst.trace);
  EXPECT_EQ(tb.lines(), soloSecond.trace);
}

// ---- the rendering against iconv ----

std::string Iconv(const std::string& bytes, const char* from) {
  char pattern[] = "/tmp/sfplain-XXXXXX";
  const int fd = mkstemp(pattern);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  const std::string command = std::string("iconv -f ") + from + " -t UTF-8 " + pattern;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  unlink(pattern);
  return out;
}

std::string Render(const std::string& bytes, uint16_t fileId) {
  MemoryFile file(Bytes(bytes));
  Renderer renderer;
  Document doc(Load(), file);
  doc.AddSink(&renderer);
  EXPECT_TRUE(doc.Open(fileId, ""));
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended);
  doc.Close();
  renderer.Finish();
  return renderer.text();
}

// iconv's text with CR LF as the line end the rendering gives.
std::string Lines(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

TEST(PlainText, Utf16RendersAsIconvConvertsIt) {
  // The smiling face lies outside the 16-bit range and is stored as the surrogates D83D DE00, so
  // the rendering must join the halves to match iconv's four UTF-8 bytes.
  const std::u16string text =
      u"Caf\u00E9 \u20AC 5\r\n\u65E5\u672C\u8A9E\ttab\r\n\U0001F600 smile\r\n\r\n\u0391\u03B2\u03B3\r\n";
  for (bool bigEndian : {false, true}) {
    const std::string bytes = Utf16(text, bigEndian);
    // Plain "UTF-16" lets iconv take the byte order from the mark and leave the mark out of its
    // output, as the rendering does.
    EXPECT_EQ(Render(bytes, 4003), Lines(Iconv(bytes, "UTF-16")));
  }
}

TEST(PlainText, CodePage437RendersAsIconvConvertsIt) {
  std::string bytes;
  for (int c = 0x20; c < 0x7F; ++c) bytes += static_cast<char>(c);
  bytes += "\r\n";
  // The counter is an int because an 8-bit one could never pass 0xFF and end the loop. 0x7F is in
  // neither range.
  for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
  bytes += "\r\n";
  // ASCII 8 bit: the whole code page.
  EXPECT_EQ(Render(bytes, 4004), Lines(Iconv(bytes, "CP437")));
  // ASCII 7 bit: the printable characters; the others are dropped.
  std::string printable;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) printable += c;
  }
  EXPECT_EQ(Render(bytes, 4000), Lines(Iconv(printable, "CP437")));
}

// The whole path through the program, from the command line to its standard output. The three box
// characters and the 01 byte are dropped while the spaces around them stay, so "Box" and "drawing"
// end up two spaces apart.
TEST(PlainText, SfviewWithType4000MatchesIconv) {
  std::string bytes = "Box \xC9\xCD\xBB drawing\r\nplain \x01 text ~\r\n";
  char pattern[] = "/tmp/sfplain437-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  std::string out;
  FILE* pipe = popen((std::string(SF_SFVIEW) + " --type 4000 " + pattern).c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
  unlink(pattern);
  std::string printable;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 0x20 && u < 0x7F) || u == '\r' || u == '\n') printable += c;
  }
  EXPECT_EQ(out, Lines(Iconv(printable, "CP437")));
}

}  // namespace

namespace {

// Returns what a command prints and checks that it exits with 0. Reading until the end of the pipe
// before pclose keeps the child from blocking on a full pipe.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << command;
  return out;
}

TEST(PlainText, SfviewTracesEveryFixtureAlikeWhateverThePolicy) {
  char pattern[] = "/tmp/sfplainfix-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  int index = 0;
  for (const EdgeCase& c : Cases()) {
    const fs::path file = dir / ("fixture" + std::to_string(index++));
    // The temporary stream is destroyed at the end of this statement, so the fixture is flushed
    // and closed before sfview opens it.
    std::ofstream(file, std::ios::binary) << c.bytes;
    const std::string base =
        std::string(SF_SFVIEW) + " --plugin fltunformatted --type " + std::to_string(c.fileId) + " --trace ";
    const std::string whole = Capture(base + file.string());
    EXPECT_EQ(Capture(base + "--stop-every-break " + file.string()), whole) << c.what;
    // Two empty or cut-off traces would also be equal, so the trace must show that the end of the
    // file was reached.
    EXPECT_NE(whole.find("SOBREAK code=SO_BREAK_EOF"), std::string::npos) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace
