// A plug-in for tests: the document is a script of output calls, which the
// plug-in plays through the host's routines.
//
// One line per call or directive; '#' starts a comment.
//   open N             SFSTREAMOPEN answers N (default 0)
//   charset N          the character set reported in OpenInfo (default 3)
//   section            the calls that follow are sent by SFSTREAMSECTION
//   read               the calls that follow are sent by SFSTREAMREAD
//   return N           SFSTREAMREAD (or SFSTREAMSECTION) returns N here
//   NAME arg ...       one call of the routine NAME (SOEMITCHAR, SOBREAK, ...)
// Arguments follow the routine's own arguments in order:
//   123, -1, 0x41      a word or dword
//   "text"             a pointer to the zero-terminated bytes (\" \\ \xNN \n \t)
//   {w:1 d:720 ...}    a pointer to a packed record: b: byte, w: word,
//                      d: dword, q: 64-bit, f: float, g: double,
//                      x:0102FF raw bytes, tN:"..." text in an N-byte field
//   null               a null pointer
// A SOBREAK the host answers with 1 (and every break 2) ends the read; the
// next read goes on after it, and after a break 3 with the next section.
// Every pointer addresses a zero-padded buffer of at least 64 KiB (or the
// band size of the last SODEFINEBITMAP), so that a count that says more
// than the script gives never makes the host read outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sf/frame.hpp"

namespace {

#pragma pack(push, 1)
// Resume point of a read: an index into the current section's read list. Read stores Outcome::next
// here, so the following Read starts at the first call not yet sent. Its size is what
// kSaveDataSize reports.
struct ScriptSave {
  uint32_t op;  // the next call of the read
};
// Index into Script::sections. Read alone advances it, after a section break; Open sets it back to
// 0.
struct ScriptSection {
  uint32_t section;
};
#pragma pack(pop)

// A byte count held in 16 bits is at most 65535, so it stays inside a buffer of this size.
constexpr size_t kMinBuffer = 65536 + 64;

// One argument in both possible forms; Convert picks the form from the routine's parameter type.
// Copies share the same buffer, so growing it in Pad is seen through each of them.
struct Arg {
  int64_t value = 0;
  std::shared_ptr<std::vector<uint8_t>> bytes;  // null: no pointer
  void* Pointer() const { return bytes ? bytes->data() : nullptr; }
};

enum class OpKind { Call, Return };

// A Call keeps exactly six args once parsed; a Return keeps none, so the kind must be tested
// before args is indexed.
struct Op {
  OpKind kind = OpKind::Call;
  int id = 0;
  int64_t value = 0;  // Return
  std::vector<Arg> args;
};

// Section plays announce from its start each time, while read is played in pieces from the saved
// op.
struct SectionOps {
  std::vector<Op> announce;
  std::vector<Op> read;
};

struct Script {
  int16_t openResult = 0;
  uint16_t charSet = CHARSET_ANSI;
  std::vector<SectionOps> sections;
  // Set by Pad when a bitmap definition is played and used for the scan lines played after it, so
  // it depends on playing order.
  uint64_t bandBytes = 0;
};

// The script is null until Open has parsed one and again after Close; Section and Read dereference
// it without a test.
struct ScriptState {
  std::unique_ptr<Script> script;
};

using Doc = sf::Doc<ScriptSave, ScriptState, ScriptSection>;

// ---- parsing ----

struct RoutineNameId {
  const char* name;
  int id;
};

// Each id must be below 64 and also occur in sf::CallableRoutineIds, because Play calls the
// kInvokers entry without checking it for null.
constexpr RoutineNameId kRoutines[] = {
    {"SOEMITCHAR", 1}, {"SOEMITCLASSCHAR", 2}, {"SOEMITSPECIAL", 3}, {"SOSETCHARATTR", 4},
    {"SOSETFONTHEIGHT", 5}, {"SOSETPARAALIGN", 6}, {"SOSETPARAINDENTS", 7},
    {"SOBEGINTABSTOPS", 8}, {"SOENDTABSTOPS", 9}, {"SODEFINETABSTOP", 10}, {"SOSETMARGINS", 11},
    {"SOSETSUBDOCTYPE", 12}, {"SOBREAK", 13}, {"SOEMITCELL", 14}, {"SOEMITCELLTEXT", 15},
    {"SOEMITCELLTEXTMORE", 16}, {"SOEMITFIELD", 17}, {"SOEMITFIELDTEXT", 18},
    {"SOEMITFIELDTEXTMORE", 19}, {"SOBEGINCOLUMNS", 20}, {"SOBEGINFIELDS", 21},
    {"SODEFINECOLUMN", 22}, {"SODEFINEFIELD", 23}, {"SOENDCOLUMNS", 24}, {"SOENDFIELDS", 25},
    {"SOSETSECTIONTYPE", 26}, {"SOSETSECTIONNAME", 27}, {"SOSETDATEBASE", 28},
    {"SOREPORTERROR", 29}, {"SOGETCOLUMNRANGE", 32}, {"SOSTOREINDEXBLOCK", 34},
    {"SOLOADINDEXBLOCK", 35}, {"SODEFINEBITMAP", 36}, {"SOBEGINPALETTE", 37},
    {"SODEFINEPALETTEENTRY", 38}, {"SOENDPALETTE", 39}, {"SOEMITSCANLINES", 40},
    {"SOBEGINFONTTABLE", 41}, {"SODEFINEFONT", 42}, {"SOENDFONTTABLE", 43},
    {"SOSELECTFONT", 44}, {"SOSELECTFONTBYNAME", 45}, {"SOSETPARASPACING", 46},
    {"SOEMITARCHIVEFIELD", 47}, {"SOBEGINARCHIVEINFO", 48}, {"SOENDARCHIVEINFO", 49},
    {"SODEFINEVECTOR", 51}, {"SODRAWOBJECT", 52}, {"SOSETDRAWATTR", 53}, {"SOBEGINTABLE", 54},
    {"SOENDTABLE", 55}, {"SODEFINEROW", 56}, {"SODEFINECELL", 57}, {"SOEMBEDGRAPHIC", 58},
    {"SOMOVEPOSITION", 59}, {"SODRAWRULE", 60}, {"SOSETSHEETINFO", 61},
    {"SOBEGINDOCPROPERTY", 62}, {"SOENDDOCPROPERTY", 63},
};

// Names match exactly, case included; -1 makes Parse reject the whole script.
int IdOf(const std::string& name) {
  for (const auto& r : kRoutines) {
    if (name == r.name) return r.id;
  }
  return -1;
}

// Cursor over one line. It keeps a reference to the string, so the line must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& line) : s_(line) {}

  // A '#' counts as a comment only where a new token would begin; inside quotes Quoted consumes it
  // as text.
  bool AtEnd() {
    Skip();
    return i_ >= s_.size() || s_[i_] == '#';
  }

  // Stopping at '}' lets the last field of a record touch the brace: in {w:1} the word is 1 and
  // the brace is left for Record to see.
  std::string Word() {
    Skip();
    const size_t start = i_;
    while (i_ < s_.size() && !Blank(s_[i_]) && s_[i_] != '}') ++i_;
    return s_.substr(start, i_ - start);
  }

  // A quoted string; false when unterminated.
  bool Quoted(std::string& out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\' && i_ < s_.size()) {
        const char e = s_[i_++];
        if (e == 'n') c = '\n';
        else if (e == 't') c = '\t';
        else if (e == 'r') c = '\r';
        else if (e == 'x' && i_ + 1 < s_.size()) {
          c = static_cast<char>(std::strtol(s_.substr(i_, 2).c_str(), nullptr, 16));
          i_ += 2;
        } else {
          c = e;
        }
      }
      out += c;
    }
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }

  bool Argument(Arg& arg) {
    Skip();
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '"') {
      std::string text;
      if (!Quoted(text)) return false;
      // No terminator is stored here. The zeros that Pad appends before the call end any text
      // shorter than kMinBuffer.
      arg.bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
      return true;
    }
    if (s_[i_] == '{') {
      ++i_;
      arg.bytes = std::make_shared<std::vector<uint8_t>>();
      return Record(*arg.bytes);
    }
    const std::string word = Word();
    // Both fields keep their defaults, so the argument reads as a null pointer or as 0.
    if (word == "null") return true;
    char* end = nullptr;
    // Base 0 takes the radix from the prefix: 0x10 is 16 and 010 is 8. The whole word must be used
    // up, so 12ab is refused.
    arg.value = std::strtoll(word.c_str(), &end, 0);
    return end != nullptr && *end == '\0' && !word.empty();
  }

 private:
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  void Skip() {
    while (i_ < s_.size() && Blank(s_[i_])) ++i_;
  }

  template <class T>
  static void Put(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    // Copies the value in the machine's own byte order with no alignment padding, which keeps the
    // record packed.
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
  }

  // Appends fields until the closing brace; a line that ends first, or an unknown field type,
  // fails the script.
  bool Record(std::vector<uint8_t>& out) {
    for (;;) {
      Skip();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      const size_t colon = s_.find(':', i_);
      if (colon == std::string::npos) return false;
      const std::string type = s_.substr(i_, colon - i_);
      i_ = colon + 1;
      if (type[0] == 't') {
        // The field takes exactly N bytes: t4:"ab" gives 61 62 00 00, and longer text is cut,
        // leaving no terminator. Quoted skips no blanks, so the quote must directly follow the
        // colon.
        const size_t width = std::strtoul(type.c_str() + 1, nullptr, 10);
        std::string text;
        if (!Quoted(text)) return false;
        text.resize(width, '\0');
        out.insert(out.end(), text.begin(), text.end());
        continue;
      }
      const std::string word = Word();
      if (type == "x") {
        // Takes two hex digits per byte, so 0102FF gives three bytes; an odd last digit is
        // dropped.
        for (size_t k = 0; k + 1 < word.size(); k += 2) {
          out.push_back(static_cast<uint8_t>(std::strtol(word.substr(k, 2).c_str(), nullptr, 16)));
        }
        continue;
      }
      // The casts below keep the low bits, so w:-1 stores FF FF. The f and g types parse the word
      // again as a floating-point number.
      const int64_t v = std::strtoll(word.c_str(), nullptr, 0);
      if (type == "b") Put(out, static_cast<uint8_t>(v));
      else if (type == "w") Put(out, static_cast<uint16_t>(v));
      else if (type == "d") Put(out, static_cast<uint32_t>(v));
      else if (type == "q") Put(out, static_cast<uint64_t>(v));
      else if (type == "f") Put(out, std::strtof(word.c_str(), nullptr));
      else if (type == "g") Put(out, std::strtod(word.c_str(), nullptr));
      else return false;
    }
  }

  const std::string& s_;
  size_t i_ = 0;
};

// Turns the text into sections, or gives null at the first line it can't accept. target is the
// list that new operations join; it is null until the first section line.
std::unique_ptr<Script> Parse(const std::string& text) {
  auto script = std::make_unique<Script>();
  std::vector<Op>* target = nullptr;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    Parser p(line);
    if (p.AtEnd()) continue;
    const std::string word = p.Word();
    if (word == "section") {
      script->sections.emplace_back();
      // Adding a section may move the earlier ones in memory, so target is taken afresh from the
      // new one.
      target = &script->sections.back().announce;
      continue;
    }
    if (word == "read") {
      if (script->sections.empty()) return nullptr;
      target = &script->sections.back().read;
      continue;
    }
    // open and charset may stand before any section, but return needs a list to join.
    if (word == "open" || word == "charset" || word == "return") {
      Arg value;
      if (!p.Argument(value)) return nullptr;
      if (word == "open") script->openResult = static_cast<int16_t>(value.value);
      if (word == "charset") script->charSet = static_cast<uint16_t>(value.value);
      if (word == "return") {
        if (target == nullptr) return nullptr;
        Op op;
        op.kind = OpKind::Return;
        op.value = value.value;
        target->push_back(std::move(op));
      }
      continue;
    }
    const int id = IdOf(word);
    if (id < 0 || target == nullptr) return nullptr;
    Op op;
    op.id = id;
    while (!p.AtEnd()) {
      Arg arg;
      if (!p.Argument(arg)) return nullptr;
      op.args.push_back(std::move(arg));
    }
    // Omitted arguments become 0 or null and any beyond the sixth are dropped. InvokeWith and Pad
    // index args without checking its size, so they rely on this.
    op.args.resize(6);
    target->push_back(std::move(op));
  }
  // At least one section is required, even in a script that only makes the open fail with its own
  // code.
  if (script->sections.empty()) return nullptr;
  return script;
}

// ---- playing ----

template <class T>
T Convert(const Arg& arg) {
  // The choice is made at compile time from the parameter type: a number given for a pointer
  // parameter arrives as null, and a pointer given for a number arrives as 0.
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<T>(arg.Pointer());
  } else {
    return static_cast<T>(arg.value);
  }
}

template <int Id, class Tuple, size_t... I>
int16_t InvokeWith(const sf::Output& out, const std::vector<Arg>& args, std::index_sequence<I...>) {
  return out.Call<Id>(Convert<std::tuple_element_t<I, Tuple>>(args[I])...);
}

// The function pointer serves only to deduce the parameter types A. The routine's last two
// parameters are not taken from the script, hence the - 2.
template <int Id, class... A>
int16_t InvokeTyped(const sf::Output& out, const std::vector<Arg>& args, int16_t (*)(A...)) {
  return InvokeWith<Id, std::tuple<A...>>(out, args, std::make_index_sequence<sizeof...(A) - 2>{});
}

template <int Id>
int16_t Invoke(const sf::Output& out, const std::vector<Arg>& args) {
  // A null pointer of the routine's type is enough, since it is never called.
  return InvokeTyped<Id>(out, args, static_cast<typename sf::RoutineType<Id>::type>(nullptr));
}

using Invoker = int16_t (*)(const sf::Output&, const std::vector<Arg>&);

// Fills one slot per callable id, each with its own Invoke instance; ids not in the sequence stay
// null.
template <int... Ids>
constexpr std::array<Invoker, 64> MakeInvokers(std::integer_sequence<int, Ids...>) {
  std::array<Invoker, 64> table{};
  ((table[Ids] = &Invoke<Ids>), ...);
  return table;
}

constexpr auto kInvokers = MakeInvokers(sf::CallableRoutineIds{});

// Pads every pointer's buffer so that no count reaches past it.
void Pad(Script& script, Op& op) {
  // The size test comes first because bytes 8 to 13 are read before any padding. With 1000, 64 and
  // 24 in the three words, a line takes (1000 * 24 + 7) / 8 = 3000 bytes and the band 192000.
  if (op.id == SO_DEFINEBITMAP && op.args[0].bytes && op.args[0].bytes->size() >= 14) {
    const auto* b = op.args[0].bytes->data();
    const uint64_t bandWidth = b[8] | (uint64_t{b[9]} << 8);
    const uint64_t lines = b[10] | (uint64_t{b[11]} << 8);
    const uint64_t bits = b[12] | (uint64_t{b[13]} << 8);
    script.bandBytes = (bandWidth * bits + 7) / 8 * lines;
  }
  const size_t size = std::max<size_t>(kMinBuffer, op.id == SO_EMITSCANLINES ? script.bandBytes : 0);
  for (Arg& arg : op.args) {
    // Buffers only grow, so replaying an operation costs no new allocation. Growing can move the
    // data, so this must run before Convert takes the pointers.
    if (arg.bytes && arg.bytes->size() < size) arg.bytes->resize(size, 0);
  }
}

// What Play reports to its callers: next is where to resume, and breakCode is nonzero only if a
// break ended the run.
struct Outcome {
  bool stopped = false;
  int16_t result = 0;
  size_t next = 0;
  int breakCode = 0;
};

// Sends operations in order from index from. The answers of routines other than SOBREAK are
// ignored.
Outcome Play(Doc& d, std::vector<Op>& ops, size_t from) {
  for (size_t i = from; i < ops.size(); ++i) {
    Op& op = ops[i];
    if (op.kind == OpKind::Return) return {true, static_cast<int16_t>(op.value), i + 1, 0};
    Pad(*d.state.script, op);
    const int16_t answer = kInvokers[static_cast<size_t>(op.id)](d.out, op.args);
    if (op.id == SO_BREAK) {
      const auto code = static_cast<int>(op.args[0].value);
      // Resuming at i + 1 keeps the break from being sent twice.
      if (answer != 0 || code == SO_BREAK_EOF) return {true, 0, i + 1, code};
    }
  }
  // With next at the end of the list, a further read of this section sends nothing and returns 0.
  return {false, 0, ops.size(), 0};
}

struct ScriptTraits {
  static constexpr uint16_t kSaveDataSize = sizeof(ScriptSave);
  static constexpr uint16_t kPrivateDataSize = 32;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 256;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{4999, FILECLASS_WORDPROCESSOR, "Test script"}};
  static constexpr char kBuildDate[] = "Jan 01 2000";
  static constexpr char kBuildTime[] = "00:00:00";
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  using SaveData = ScriptSave;
  using SectionData = ScriptSection;
  using State = ScriptState;

  // Reads the document byte by byte until a negative value marks its end, then parses it once;
  // later calls work from the parsed script alone.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    std::string text;
    sf::FilterStream* s = d.fs();
    sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
    for (int c = sf::FilterStreamGetByte(s); c >= 0; c = sf::FilterStreamGetByte(s)) {
      text += static_cast<char>(c);
    }
    d.state.script = Parse(text);
    if (!d.state.script) return SF_OPEN_BADSTRUCTURE;
    // The scripted failure is passed on as it is, and the script is freed first so that no state
    // remains from a failed open.
    if (d.state.script->openResult != 0) {
      const int16_t r = d.state.script->openResult;
      d.state.script.reset();
      return r;
    }
    if (info != nullptr) info->charSet = d.state.script->charSet;
    d.save.op = 0;
    d.section.section = 0;
    return 0;
  }

  // Plays the announcement from its first call and leaves the read position alone. An index past
  // the last section gives -1.
  static int16_t Section(Doc& d) {
    Script& script = *d.state.script;
    if (d.section.section >= script.sections.size()) return -1;
    const Outcome o = Play(d, script.sections[d.section.section].announce, 0);
    return o.result;
  }

  static int16_t Read(Doc& d) {
    Script& script = *d.state.script;
    if (d.section.section >= script.sections.size()) return -1;
    auto& ops = script.sections[d.section.section].read;
    const Outcome o = Play(d, ops, d.save.op);
    d.save.op = static_cast<uint32_t>(o.next);
    // Overrides the position just saved: the next section starts at its first operation, and
    // whatever followed the break in this one is not played.
    if (o.breakCode == SO_BREAK_SECTION) {
      ++d.section.section;
      d.save.op = 0;
    }
    return o.result;
  }

  static void Close(Doc& d) { d.state.script.reset(); }
};

}  // namespace

SF_DEFINE_FILTER(ScriptTraits)
