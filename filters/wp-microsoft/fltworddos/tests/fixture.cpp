/*
 * Builds small documents and style sheets as byte vectors, and reads such bytes through the
 * plug-in to get a trace. A built file is a row of 128-byte pages: a header, the text, then
 * property pages and tables. Each part's page number is patched into the header from the file's
 * size at that moment, so every part must end on a page boundary and the order of the appends
 * matters. Read drives a host document to its end and gathers trace lines and validator faults in
 * a Result; the last functions reduce those lines to what a test compares.
 */
#include "fixture.hpp"
#include "support/trace_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wdtest {

namespace {

constexpr size_t kPage = 128;

// Stores the low byte first and grows the buffer when it is too short, so a write past the end
// lengthens the file.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Rounds up, so 130 bytes become 256, while a whole number of pages stays as it is.
void PadToPage(Bytes& b) { b.resize((b.size() + kPage - 1) / kPage * kPage); }

size_t PageOf(const Bytes& b) { return b.size() / kPage; }

// Property pages for runs whose ends are absolute file offsets; appended
// to the file. The number of pages.
size_t AppendRunPages(Bytes& file, const std::vector<Run>& runs, uint32_t textEnd) {
  std::vector<Run> list = runs;
  // Run ends count from the start of the text but textEnd from the start of the file, so the
  // 128-byte header is taken off.
  if (list.empty()) list.push_back(Run{textEnd - 128, std::nullopt});
  size_t pages = 0;
  size_t i = 0;
  while (i < list.size()) {
    Bytes page(kPage, 0);
    // A page opens with the offset where its first run starts, which is the previous page's last
    // end, so the pages join without a gap.
    Put32(page, 0, i == 0 ? 128 : 128 + list[i - 1].end);
    size_t count = 0;
    size_t propTop = 127;  // properties grow down from here
    while (i < list.size() && count < 20) {
      const Run& r = list[i];
      // Heeded only once the page holds a run; on an empty page it would end the loop with count 0
      // and abort below.
      if (count > 0 && r.newPage) break;
      const size_t need = r.prop ? r.prop->size() + 1 : 0;
      const size_t fodEnd = 4 + 6 * (count + 1);
      // Entries grow up while properties grow down, and they must not meet. A 102-byte table
      // property needs 103 bytes plus a 6-byte entry, so each such paragraph fills a page of its
      // own.
      if (fodEnd + need > propTop) break;
      Put32(page, 4 + 6 * count, 128 + r.end);
      if (r.prop) {
        propTop -= need;
        page[propTop] = static_cast<uint8_t>(r.prop->size());
        std::copy(r.prop->begin(), r.prop->end(), page.begin() + static_cast<long>(propTop) + 1);
        // The stored offset counts from byte 4, after the page's start offset. A first property of
        // 4 bytes lands at 122 and is stored as 118.
        Put16(page, 8 + 6 * count, static_cast<uint32_t>(propTop - 4));
      } else {
        Put16(page, 8 + 6 * count, 0xFFFF);
      }
      ++count;
      ++i;
    }
    if (count == 0) std::abort();  // a property that does not fit a page
    page[127] = static_cast<uint8_t>(count);
    file.insert(file.end(), page.begin(), page.end());
    ++pages;
  }
  return pages;
}

}  // namespace

Bytes BuildDocument(const DocSpec& spec) {
  Bytes f(kPage, 0);
  Put16(f, 0, 0xBE31);
  f.insert(f.end(), spec.text.begin(), spec.text.end());
  // Taken before the padding, so the header gives the true end of the text and not the end of its
  // page.
  const auto textEnd = static_cast<uint32_t>(f.size());
  PadToPage(f);
  Put32(f, 14, textEnd);
  AppendRunPages(f, spec.chars, textEnd);
  Put16(f, 18, static_cast<uint32_t>(PageOf(f)));
  AppendRunPages(f, spec.paras, textEnd);
  // An empty footnote table; its section property page follows.
  Put16(f, 20, static_cast<uint32_t>(PageOf(f)));
  Put16(f, 22, static_cast<uint32_t>(PageOf(f)));
  f.resize(f.size() + kPage, 0);
  // The table's first page; the field at 26 gives the page after it. Without sections the two are
  // equal, which marks the table as empty.
  Put16(f, 24, static_cast<uint32_t>(PageOf(f)));
  if (!spec.sections.empty()) {
    Bytes page(kPage, 0);
    Put16(page, 0, static_cast<uint32_t>(spec.sections.size()));
    Put16(page, 2, static_cast<uint32_t>(spec.sections.size()));
    for (size_t i = 0; i < spec.sections.size(); ++i) {
      Put32(page, 4 + 10 * i, spec.sections[i]);
      Put32(page, 4 + 10 * i + 6, 0xFFFFFFFF);
    }
    f.insert(f.end(), page.begin(), page.end());
  }
  Put16(f, 26, static_cast<uint32_t>(PageOf(f)));
  const bool write = spec.fileId == kWrite;
  const bool word6 = spec.fileId == kWord6;
  if (word6) {
    Put16(f, 120, static_cast<uint32_t>(PageOf(f)));
    f.resize(f.size() + kPage, 0);  // the page before the font table
  }
  if (write || word6) {
    const size_t at = f.size();
    if (write) Put16(f, 28, static_cast<uint32_t>(PageOf(f)));
    f.insert(f.end(), spec.fontTable.begin(), spec.fontTable.end());
    PadToPage(f);
    if (write) Put16(f, 96, static_cast<uint32_t>(PageOf(f)));
    // An empty Word 6 font table still gets one page, so the summary does not start where the
    // table should.
    if (word6 && f.size() == at) f.resize(f.size() + kPage, 0);
  }
  if (!write) {
    Put16(f, 28, static_cast<uint32_t>(PageOf(f)));
    Bytes page(kPage, 0);
    // Strings start after the slots, each followed by a zero from the cleared page: "A title" goes
    // to 10 and "Someone" to 18. An empty string leaves its slot 0.
    size_t next = 10;
    constexpr size_t kSlots[] = {0, 2, 6, 8};  // title, author, keywords, comments
    for (size_t i = 0; i < spec.summary.size() && i < 4; ++i) {
      if (spec.summary[i].empty()) continue;
      Put16(page, kSlots[i], static_cast<uint32_t>(next));
      std::memcpy(page.data() + next, spec.summary[i].data(), spec.summary[i].size());
      next += spec.summary[i].size() + 1;
    }
    f.insert(f.end(), page.begin(), page.end());
  }
  // At most 64 bytes from 30 on, which ends at 94 and stays clear of the field at 96.
  std::memcpy(f.data() + 30, spec.styleName.data(), std::min<size_t>(spec.styleName.size(), 64));
  f[116] = spec.fontFlag;
  if (spec.password) Put16(f, 12, 1);
  return f;
}

Bytes BuildStyleSheet(const std::vector<StyleSpec>& styles) {
  Bytes f(kPage, 0);
  std::vector<Run> chars;
  std::vector<Run> paras;
  for (size_t k = 0; k < styles.size(); ++k) {
    Bytes entry(32, ' ');
    entry[0] = styles[k].code;
    f.insert(f.end(), entry.begin(), entry.end());
    // Entry k and run k cover the same 32 bytes in both lists; this shared position ties a style's
    // code to its properties.
    const auto end = static_cast<uint32_t>(32 * (k + 1));
    chars.push_back(Run{end, styles[k].charProp});
    paras.push_back(Run{end, styles[k].paraProp});
  }
  const auto textEnd = static_cast<uint32_t>(f.size());
  PadToPage(f);
  Put32(f, 14, textEnd);
  AppendRunPages(f, chars, textEnd);
  Put16(f, 18, static_cast<uint32_t>(PageOf(f)));
  AppendRunPages(f, paras, textEnd);
  Put16(f, 22, static_cast<uint32_t>(PageOf(f)));
  return f;
}

Bytes TableCell(uint16_t place, bool endsCell, uint16_t width, uint16_t colours,
                uint8_t borderWidths, uint8_t flags16, uint8_t flags17) {
  // ReadTableFields takes each field only if the property is long enough, and its last one is byte
  // 101, hence 102 bytes. It uses flags17 only for Word 6 and when flags16 is 32.
  Bytes p(102, 0);
  p[0] = 0;
  p[1] = endsCell ? 0x80 : 0;
  p[2] = 0x80;
  p[16] = flags16;
  p[17] = flags17;
  Put16(p, 92, colours);
  Put16(p, 94, width);
  Put16(p, 96, place);
  p[100] = borderWidths;
  p.resize(102);
  return p;
}

std::shared_ptr<sf::host::Plugin> LoadPlugin() {
  // Loaded once for the whole process. A failed load is kept too: it is reported once, and later
  // calls return null.
  static std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(WORDDOS_PLUGIN, &error);
    if (!p) ADD_FAILURE() << error;
    return p;
  }();
  return plugin;
}

Result Read(const Bytes& bytes, uint16_t fileId, sf::host::BreakPolicy policy,
            const std::optional<std::filesystem::path>& directory, const std::string& path) {
  Result r;
  auto plugin = LoadPlugin();
  if (!plugin) return r;
  sf::host::MemoryFile file(bytes, directory);
  sf::host::TraceSink sink;
  sf::host::Validator validator;
  {
    // The inner scope destroys the document before the validator finishes and the lines are taken,
    // so whatever closing it sends is included. The file and the sinks are declared outside
    // because they must outlive it.
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.AddSink(&validator);
    doc.SetPolicy(policy);
    r.opened = doc.Open(fileId, path);
    r.openResult = doc.openResult();
    r.info = doc.openInfo();
    if (r.opened) {
      for (int steps = 0; steps < 1000000; ++steps) {
        const sf::host::StepResult s = doc.Step();
        ++r.reads;
        if (s == sf::host::StepResult::Ended || s == sf::host::StepResult::Failed) {
          r.end = s;
          r.failureCode = doc.failureCode();
          break;
        }
      }
    }
  }
  validator.Finish();
  r.faults = validator.faults();
  r.lines = sink.Take();
  return r;
}

std::vector<std::string> Only(const std::vector<std::string>& lines,
                              std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(lines, names);
}

std::vector<std::string> Content(const std::vector<std::string>& lines) {
  return Only(lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK",
                      "SODEFINEROW", "SODEFINECELL", "SOEMBEDGRAPHIC", "SODEFINEFONT",
                      "SOBEGINDOCPROPERTY"});
}

std::string PlainText(const std::vector<std::string>& lines) {
  sftest::TextMarks marks;
  marks.specials = {{"SO_SPECIAL_TAB", "\t"}, {"SO_SPECIAL_LINEBREAK", "\n"}, {"SO_SPECIAL_PAGEBREAK", "\f"}};
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "\n"}, {"SO_BREAK_CELLEND", "|"}, {"SO_BREAK_ROWEND", "#\n"}};
  marks.picture = "[picture]";
  return sftest::TraceText(lines, marks);
}

bool Has(const std::vector<std::string>& lines, const std::string& fragment) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace wdtest
