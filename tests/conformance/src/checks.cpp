// The checks over one document.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>

#include <unistd.h>

#include "session.hpp"
#include "sf/platform.h"

namespace sf::conformance {
namespace {

constexpr size_t kMaxListed = 5;  // findings listed per check and document

std::string Name(const Sample& s) { return s.path.filename().string(); }

// Faults and problems of one run become failures of the check.
void Judge(Report& report, const std::string& where, const RunResult& r) {
  // Counted before anything is judged, so a run without findings shows in the total too.
  ++report.runs;
  size_t listed = 0;
  // A finding repeated within the run is listed once, in order of first appearance. With 8
  // distinct ones, five are listed and the sixth pass adds "3 more finding(s)" and stops.
  // Problems, further down, are not capped.
  std::vector<std::string> faults;
  for (const std::string& f : r.faults) {
    if (std::find(faults.begin(), faults.end(), f) == faults.end()) faults.push_back(f);
  }
  for (const std::string& f : faults) {
    if (listed++ == kMaxListed) {
      report.Fail("protocol: " + where + ": " + std::to_string(faults.size() - kMaxListed) +
                  " more finding(s)");
      break;
    }
    report.Fail("protocol: " + where + ": " + f);
  }
  for (const std::string& p : r.problems) report.Fail("robustness: " + where + ": " + p);
}

// A break policy with the words that the messages use for it.
struct NamedPolicy {
  const char* name;
  host::BreakPolicy policy;
};

// The policies compared with the reference run. Stopping at sections only is missing because it is
// the reference itself. A policy added here also needs a larger share of time in CheckPacing's
// guard.
const NamedPolicy kPacings[] = {
    {"stopping at every break", host::BreakPolicy::Every()},
    {"stopping at every 2nd break", host::BreakPolicy::EveryNth(2)},
    {"stopping at every 3rd break", host::BreakPolicy::EveryNth(3)},
    {"stopping at every 7th break", host::BreakPolicy::EveryNth(7)},
};

// Draws one value from `rng`, or two for the last case, where n lies between 2 and 10. The
// caller's later draws depend on how many were taken here.
host::BreakPolicy RandomPolicy(std::mt19937_64& rng) {
  switch (rng() % 3) {
    case 0: return host::BreakPolicy::Sections();
    case 1: return host::BreakPolicy::Every();
    default: return host::BreakPolicy::EveryNth(static_cast<uint32_t>(2 + rng() % 9));
  }
}

// Names a policy for messages. The numbers ending in 11 to 13 are tested first since they take
// "th" in spite of their last digit: 12 gives "12th", 22 gives "22nd".
std::string PolicyName(const host::BreakPolicy& p) {
  switch (p.kind) {
    case host::BreakPolicy::Kind::SectionsOnly: return "sections only";
    case host::BreakPolicy::Kind::EveryBreak: return "every break";
    default: {
      const uint32_t n = p.n;
      const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                           : n % 10 == 1                      ? "st"
                           : n % 10 == 2                      ? "nd"
                           : n % 10 == 3                      ? "rd"
                                                              : "th";
      return "every " + std::to_string(n) + suffix + " break";
    }
  }
}

// Arms the watchdog for the runs of one check on one document.
struct Guard {
  // Disarming in the destructor covers the early returns of the checks, which would otherwise
  // leave the watchdog running after the check is over.
  Guard(double seconds, const std::string& what) { Watchdog::Arm(seconds, what); }
  ~Guard() { Watchdog::Disarm(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// The time allowed for `runs` reads of the document, from the budget for one read of its size.
double Seconds(const Sample& s, double runs) { return Budget::For(s.bytes.size()).seconds * runs; }

}  // namespace

// ---- pacing ----

Report CheckPacing(const Subject& subject, const Sample& sample) {
  Report report;
  const std::string name = Name(sample);
  // Five runs: the reference and the four in kPacings.
  const Guard guard(Seconds(sample, 5), "the pacing check of " + name);
  // Default options stop at sections only, which makes this run the reference for the others.
  const RunResult ref = RunDocument(subject, sample.bytes, sample.path);
  Judge(report, name + " (stopping at sections and the end only)", ref);
  for (const NamedPolicy& p : kPacings) {
    RunOptions options;
    options.policy = p.policy;
    const RunResult r = RunDocument(subject, sample.bytes, sample.path, options);
    Judge(report, name + " (" + p.name + ")", r);
    // How the document ended is compared apart from its content, so one policy can give both
    // failures: a read that breaks off early has another outcome and usually lacks events as well.
    if (r.Outcome() != ref.Outcome()) {
      report.Fail("pacing: " + name + ": " + p.name + " the document is " + r.Outcome() +
                  ", stopping only at sections and the end it is " + ref.Outcome());
    }
    // Events carry the effective state, so formatting sent again does not show here. The raw
    // traces are looked at only when the events agree, and a difference between them is a note,
    // not a failure.
    const std::string diff = FirstDifference(ref.events, r.events);
    if (!diff.empty()) {
      report.Fail("pacing: " + name + ": " + p.name +
                  " gives other content than stopping only at sections and the end; " + diff);
    } else if (r.trace != ref.trace) {
      const std::string tables =
          r.tablesGoingOn == ref.tablesGoingOn
              ? std::string()
              : " and " + std::to_string(r.tablesGoingOn) +
                    " table(s) closed at a stop and opened again by the next read";
      report.Note("pacing: " + name + ": " + p.name +
                  " gives the same content; the raw traces differ only in re-sent formatting" +
                  tables + ", " + FirstDifference(ref.trace, r.trace));
    }
  }
  return report;
}

// ---- returning to places ----

namespace {

// A bookmark from the first read with what is needed to judge a return to it: where its
// continuation starts in the reference, and the state the model must start from.
struct PlaceAt {
  host::Bookmark mark;
  size_t event = 0;    // first event after the place in the reference
  size_t section = 0;  // the section it lies in
  size_t number = 0;   // 0: the start, n: after the n-th stop
  // The state in force at the place: the host keeps what carries over.
  std::map<std::string, std::string> state;
  TableStop table;  // a table closed at the stop that made the place
};

// Restores each place in order and compares its continuation; false when a
// continuation could not even be read.
void Continue(Report& report, Session& s, const std::vector<const PlaceAt*>& order,
              const std::vector<Event>& ref, const Model& refModel, const std::string& label,
              bool required) {
  // Counts every differing place, also those past the listing limit, so that the closing line can
  // say how many were left out.
  size_t differing = 0;
  const auto& starts = refModel.sectionStarts();
  const auto& states = refModel.sectionStates();
  for (const PlaceAt* p : order) {
    // The continuation is read up to the next section, so the expected events end where that
    // section's announcement begins, or at the end of the reference for the last one. With
    // sections starting at events 0 and 40, a place at event 12 of section 0 expects events 12 to
    // 39.
    const size_t end = p->section + 1 < starts.size() ? starts[p->section + 1] : ref.size();
    // Each continuation gets a budget of its own; otherwise the reads of many places would add up
    // to an overrun that no single read caused.
    s.ResetBudget();
    // The start lies before the section's announcement, whose output the
    // host already has.
    if (p->number == 0 && p->section < states.size()) {
      // The model is given the state from after the announcement, as the expected events already
      // build on it. For other places the state and any table closed at the stop were stored with
      // the place.
      s.model().Continue(states[p->section]);
    } else {
      s.model().Continue(p->state, p->table);
    }
    // Set again for each place: the first read stopped at every break, while a continuation should
    // run through to the end of its section.
    s.SetPolicy(host::BreakPolicy::Sections());
    std::string diff;
    const std::string where = p->number == 0 ? std::string("the start")
                                             : "the place after stop " + std::to_string(p->number);
    if (!s.Restore(p->mark)) {
      diff = "the host could not return: " + s.document().message();
    } else {
      const host::StepResult r = s.Read(true);
      const std::vector<Event> expected(ref.begin() + static_cast<ptrdiff_t>(p->event),
                                        ref.begin() + static_cast<ptrdiff_t>(end));
      // The offset makes the message number its lines as in the whole first read, not from the
      // place.
      diff = FirstDifference(expected, s.model().events(), p->event);
      // A failed read is reported by itself only when the content agrees; a content difference
      // says more about where things went wrong.
      if (diff.empty() && r == host::StepResult::Failed) {
        diff = "the continuation failed: " + s.document().message();
      }
    }
    if (diff.empty()) continue;
    if (++differing > kMaxListed) continue;
    const std::string text = "places: " + label + ": returning to " + where + " (section " +
                             std::to_string(p->section) + ") does not continue as the first read; " +
                             diff;
    if (required) {
      report.Fail(text);
    } else {
      report.Note(text);
    }
  }
  if (differing > kMaxListed) {
    const std::string text = "places: " + label + ": " + std::to_string(differing - kMaxListed) +
                             " more place(s) differ";
    if (required) {
      report.Fail(text);
    } else {
      report.Note(text);
    }
  }
}

}  // namespace

// Reads the document once, stopping at every break and taking a bookmark at each stop, then
// returns to these places in the same session in reverse and in random order. A second session
// tries them again, with content differences only noted. The bookmarks, events and states of the
// first read are the reference for all three passes.
Report CheckPlaces(const Subject& subject, const Sample& sample, const Scale& scale) {
  Report report;
  const std::string name = Name(sample);
  std::string error;
  auto plugin = LoadPlugin(subject.plugin, &error);
  if (!plugin) {
    report.Fail("places: cannot load " + subject.plugin.string() + ": " + error);
    return report;
  }
  const Guard guard(Seconds(sample, 10), "the places check of " + name);
  Session a(plugin, sample.bytes, sample.path, false);
  a.SetPolicy(host::BreakPolicy::Every());
  // A refused document has no places, so this is a note and not a failure.
  if (!a.Open(subject.fileId)) {
    report.Note("places: " + name + " is refused (" + std::to_string(a.result().openResult) +
                "); nothing to return to");
    return report;
  }
  // `chosen` later holds pointers into this vector, so nothing may be added to it once they are
  // taken.
  std::vector<PlaceAt> places;
  // Stores the place with the model's position and state at that moment. When the host gives no
  // bookmark the stop is left out, but its number is used up, so the numbers in messages still
  // count stops.
  auto mark = [&](size_t number) {
    if (auto m = a.Mark()) {
      places.push_back(
          {*m, a.model().events().size(), a.document().section(), number, a.model().state(),
           a.model().tableStop()});
    }
  };
  // The start, taken before the first step, has number 0; Continue treats that number specially.
  mark(0);
  host::StepResult r = host::StepResult::Stopped;
  size_t stops = 0;
  while (r != host::StepResult::Ended && r != host::StepResult::Failed) {
    r = a.Step();
    if (r == host::StepResult::Stopped) mark(++stops);
  }
  // Without a complete first read there is no reference, so no place is tried. Finish comes before
  // Judge so that the result judged is that of a closed session.
  if (r == host::StepResult::Failed) {
    report.Fail("places: " + name + ": the first read fails: " + a.document().message());
    a.Finish();
    Judge(report, name + " (places)", a.result());
    return report;
  }
  // Copies, not references: returning to a place makes the session's model forget its events and
  // start again from another state.
  const std::vector<Event> ref = a.model().events();
  const Model refModel = a.model();
  a.FreezeProtocol();

  std::vector<const PlaceAt*> chosen;
  for (const PlaceAt& p : places) chosen.push_back(&p);
  // Seeded from the scale and the document's size, so the same seed and document choose the same
  // places in the same order.
  std::mt19937_64 rng(scale.seed * 7919u + sample.bytes.size());
  if (chosen.size() > scale.placeSample) {
    // Shuffling from the second element keeps the start in the sample. With 200 places and a
    // sample of 64, that leaves the start and 63 others, sorted again by stop so that the reverse
    // order below really runs backwards.
    std::shuffle(chosen.begin() + 1, chosen.end(), rng);
    chosen.resize(scale.placeSample);
    std::sort(chosen.begin(), chosen.end(),
              [](const PlaceAt* x, const PlaceAt* y) { return x->number < y->number; });
  }
  std::vector<const PlaceAt*> reverse(chosen.rbegin(), chosen.rend());
  std::vector<const PlaceAt*> shuffled = chosen;
  // Goes on with the same generator, so this order also depends on whether a sample was drawn
  // above.
  std::shuffle(shuffled.begin(), shuffled.end(), rng);

  Continue(report, a, reverse, ref, refModel, name + " (reverse order)", true);
  Continue(report, a, shuffled, ref, refModel,
           name + " (random order, SF_CONFORMANCE_SEED=" + std::to_string(scale.seed) + ")", true);
  a.Finish();
  Judge(report, name + " (places)", a.result());

  // A second open may lack what the first one learnt: reported only.
  Session b(plugin, sample.bytes, sample.path, false);
  // A second open that is refused is not reported; there is just nothing to compare.
  if (b.Open(subject.fileId)) {
    Report second;
    // The places come from the first session and are restored in the second. With `required` false
    // the differences arrive as notes.
    Continue(second, b, shuffled, ref, refModel, name + " (second open)", false);
    for (const auto& n : second.notes) report.Note(n);
  }
  b.Finish();
  // Budgets overrun, leaks and files left open still fail the check here, even though differing
  // content does not.
  for (const auto& p : b.result().problems) report.Fail("robustness: " + name + " (second open): " + p);
  return report;
}

// ---- robustness ----

Mutant Mutate(const std::vector<uint8_t>& bytes, uint64_t seed) {
  // The same bytes and seed give the same mutant. The generator's sequence is fixed by the C++
  // standard, and plain remainders are used instead of library distributions, whose results may
  // differ between implementations.
  std::mt19937_64 rng(seed);
  Mutant m{bytes, {}};
  auto& b = m.bytes;
  // One to four edits, each applied to the result of the one before, so the offsets in the
  // description refer to the bytes as they stood at that edit.
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // An empty input gets offset 0, which avoids a remainder by zero; the cases that need existing
    // bytes then do nothing, while an insertion still works.
    const size_t at = b.empty() ? 0 : static_cast<size_t>(rng() % b.size());
    if (!m.description.empty()) m.description += ", ";
    switch (rng() % 5) {
      case 0: {
        if (b.empty()) break;
        // A mask with a single bit set, and it is the mask that the description prints: bit 3
        // appears as 8.
        const auto bit = static_cast<uint8_t>(1u << (rng() % 8));
        b[at] ^= bit;
        m.description += "flip bit " + std::to_string(bit) + " at " + std::to_string(at);
        break;
      }
      case 1: {
        const size_t n = 1 + static_cast<size_t>(rng() % 64);
        std::vector<uint8_t> run(n);
        for (auto& x : run) x = static_cast<uint8_t>(rng());
        b.insert(b.begin() + static_cast<ptrdiff_t>(at), run.begin(), run.end());
        m.description += "insert " + std::to_string(n) + " bytes at " + std::to_string(at);
        break;
      }
      case 2: {
        if (b.empty()) break;
        // Limited to what is left after `at`: in 100 bytes, a deletion of 10 drawn at offset 98
        // removes 2.
        const size_t n = std::min<size_t>(1 + rng() % 64, b.size() - at);
        b.erase(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + n));
        m.description += "delete " + std::to_string(n) + " bytes at " + std::to_string(at);
        break;
      }
      // Takes two of the five draws, so words are overwritten twice as often as any other edit is
      // made.
      default: {
        if (b.size() < 2) break;
        constexpr uint16_t kBoundary[] = {0, 0xFF, 0x7F, 0x80, 0xFFFF, 0x7FFF, 0x8000};
        const uint16_t v = kBoundary[rng() % std::size(kBoundary)];
        // Moves the offset back when needed so that both bytes fit: in 10 bytes, offset 9 becomes
        // 8. The word is written low byte first, so 0xFF becomes FF 00.
        const size_t w = std::min(at, b.size() - 2);
        b[w] = static_cast<uint8_t>(v & 0xFF);
        b[w + 1] = static_cast<uint8_t>(v >> 8);
        m.description += "word " + std::to_string(v) + " at " + std::to_string(w);
        break;
      }
    }
  }
  if (m.description.empty()) m.description = "unchanged";
  return m;
}

namespace {

// Returns the lengths to cut a document to, in rising order and without duplicates. The full
// length is never among them, as that would be no cut, and an empty document gives none.
std::vector<size_t> CutPoints(size_t size, size_t everyBelow, size_t spread) {
  std::vector<size_t> cuts;
  if (size < everyBelow) {
    cuts.resize(size);
    std::iota(cuts.begin(), cuts.end(), size_t{0});
    return cuts;
  }
  // A larger document is cut densely at its first 24 lengths, evenly in between and at the last
  // three bytes. For 6500 bytes and a spread of 64 that is 0 to 23, then 100, 200 and so on to
  // 6400, then 6497 to 6499.
  for (size_t i = 0; i < std::min<size_t>(size, 24); ++i) cuts.push_back(i);
  for (size_t i = 1; i <= spread; ++i) cuts.push_back(size * i / (spread + 1));
  for (size_t i = 1; i <= std::min<size_t>(size, 3); ++i) cuts.push_back(size - i);
  std::sort(cuts.begin(), cuts.end());
  // Works only on sorted values, since std::unique drops equal neighbours and no others.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The name is made from the plug-in, the document and the tag alone, so the path handed to the
// watchdog before a run is the one SaveReproducer writes to after it. Tags must therefore differ
// between the cases of a document.
std::filesystem::path ReproducerPath(const Subject& subject, const Sample& sample,
                                     const std::string& tag) {
  const char* dir = std::getenv("SF_CONFORMANCE_OUT");
  std::filesystem::path out = dir != nullptr ? std::filesystem::path(dir)
                                             : std::filesystem::temp_directory_path();
  return out / (subject.plugin.stem().string() + "-" + Name(sample) + "-" + tag + ".bin");
}

std::filesystem::path SaveReproducer(const Subject& subject, const Sample& sample,
                                     const std::string& tag, const std::vector<uint8_t>& bytes) {
  const auto out = ReproducerPath(subject, sample, tag);
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out;
}

}  // namespace

namespace {

// A scratch folder holding copies of a document and its companions, so that
// one companion at a time can be cut or mutated where the plug-in looks for
// it. Removed with everything in it.
class ScratchFolder {
 public:
  // Leaves `path_` empty when no folder could be made, which ok() reports; callers must ask before
  // writing. The process id keeps parallel processes apart, and the counter keeps the folders of
  // one process apart.
  explicit ScratchFolder(const std::string& tag) {
    static unsigned counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned tries = 0; tries < 100; ++tries) {
      const auto p = base / ("sfconformance-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter) + "-" + tag);
      std::error_code ec;
      // Returns false for a name that already exists, so a folder left by someone else is never
      // taken over; the next try uses a new number.
      if (std::filesystem::create_directory(p, ec)) {
        path_ = p;
        return;
      }
    }
  }
  ~ScratchFolder() {
    // The overload with an error code does not throw on file system errors, which matters in a
    // destructor. A folder that was never made is skipped.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, or while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // Truncates an existing file, so a short cut fully replaces the longer content written before
  // it.
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(path_ / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
  }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Runs the document once for each cut and mutant, then does the same for each companion file it
// opens. `damage` produces the changed inputs and `one` runs and judges them. Content is not
// compared: a run fails only by protocol faults or by problems such as leaks and overrun budgets.
Report CheckRobustness(const Subject& subject, const Sample& sample, const Scale& scale) {
  Report report;
  const std::string name = Name(sample);
  // Counts failing cases, not findings: one case may give several failures and still uses up one
  // place in the list.
  size_t failing = 0;
  // One run of the document (at `path`) whose input `changed` (the document
  // or one of its companions) was cut or mutated as `what` says.
  auto one = [&](const std::vector<uint8_t>& document, const std::filesystem::path& path,
                 const std::vector<uint8_t>& changed, const std::string& what,
                 const std::string& tag, uint64_t seed) {
    // The break policy and the return to a place both follow from the case's seed, so running
    // again with the same scale seed repeats the case exactly.
    std::mt19937_64 rng(seed);
    RunOptions options;
    options.policy = RandomPolicy(rng);
    options.keepTrace = false;
    options.keepModel = false;
    // About one case in four also goes back to a place, at one of the first eight stops.
    if (rng() % 4 == 0) options.returnAtStop = static_cast<uint32_t>(1 + rng() % 8);
    const std::string where = name + " " + what + " (" + PolicyName(options.policy) +
                              (options.returnAtStop != 0 ? ", returning to stop " +
                                                               std::to_string(options.returnAtStop)
                                                         : std::string()) +
                              ")";
    // If the process dies in the run, nothing after this call is reached. So the watchdog gets the
    // input and the path in advance, and `changed` has to stay alive until Disarm.
    Watchdog::Arm(Budget::For(document.size()).seconds,
                  subject.plugin.stem().string() + " on " + where, &changed,
                  ReproducerPath(subject, sample, tag));
    const RunResult r = RunDocument(subject, document, path, options);
    Watchdog::Disarm();
    // Judged into a report of its own, so that the run is counted even when its findings are
    // dropped by the listing limit.
    Report found;
    Judge(found, where, r);
    report.runs += found.runs;
    if (found.ok()) return;
    if (++failing > kMaxListed) return;
    // Saves the changed input, which for a companion case is the companion's bytes and not the
    // document's.
    const auto file = SaveReproducer(subject, sample, tag, changed);
    for (const auto& f : found.failures) report.Fail(f + " [reproducer: " + file.string() + "]");
  };
  // Cuts and mutants of one input; `run` takes the changed bytes.
  auto damage = [&](const std::vector<uint8_t>& bytes, const std::string& prefix,
                    const std::string& tagPrefix, uint64_t salt, auto&& run) {
    for (size_t cut : CutPoints(bytes.size(), scale.everyCutBelow, scale.spreadCuts)) {
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
      run(part, prefix + "cut at " + std::to_string(cut), tagPrefix + "cut" + std::to_string(cut),
          cut * 31 + scale.seed + salt);
    }
    for (size_t i = 0; i < scale.mutations; ++i) {
      // The scale's seed fills the upper half and the index the lower: seed 1 and mutant 5 give
      // 4294967301. Two seeds thus share no mutant seeds for the document itself, where the salt
      // is 0.
      const uint64_t seed = (uint64_t{scale.seed} << 32) + i + salt;
      const Mutant m = Mutate(bytes, seed);
      run(m.bytes,
          prefix + "mutant " + std::to_string(i) + " [" + m.description +
              "] (SF_CONFORMANCE_SEED=" + std::to_string(scale.seed) + ")",
          tagPrefix + "mutant" + std::to_string(scale.seed) + "-" + std::to_string(i), seed);
    }
  };
  // The document runs under its real path although its bytes are changed, so its companions are
  // still found beside it, unharmed.
  damage(sample.bytes, "", "", 0,
         [&](const std::vector<uint8_t>& bytes, const std::string& what, const std::string& tag,
             uint64_t seed) { one(bytes, sample.path, bytes, what, tag, seed); });

  // Each companion file the document opens, cut and mutated in turn beside
  // a copy of the document, the others whole.
  RunOptions plain;
  plain.keepTrace = false;
  plain.keepModel = false;
  // A run of the unchanged document, made to learn which companions it opens; its result is not
  // judged here.
  const RunResult whole = RunDocument(subject, sample.bytes, sample.path, plain);
  if (!whole.companions.empty()) {
    // Must outlive the runs below, since its destructor deletes the files they read.
    ScratchFolder scratch(subject.plugin.stem().string());
    if (!scratch.ok()) {
      report.Fail("robustness: " + name + ": no scratch folder for its companion files");
      return report;
    }
    const std::string docName = sample.path.filename().string();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> companions;
    bool copied = scratch.Write(docName, sample.bytes);
    // Each companion is kept in memory as well as copied, because its original bytes are needed
    // for the cuts and to restore the copy. The files beside the real document are only read.
    for (const auto& c : whole.companions) {
      companions.emplace_back(c.filename().string(), ReadBytes(c));
      copied = copied && scratch.Write(companions.back().first, companions.back().second);
    }
    if (!copied) {
      report.Fail("robustness: " + name + ": cannot copy its companion files to " +
                  scratch.path().string());
      return report;
    }
    const auto path = scratch.path() / docName;
    uint64_t salt = 0;
    for (const auto& [companion, bytes] : companions) {
      // Gives each companion seeds that differ from the document's and from those of the other
      // companions. The sum may wrap, which is well defined for unsigned numbers.
      salt += 0x9E3779B97F4A7C15ull;
      damage(bytes, "with its companion " + companion + " ", "companion-" + companion + "-", salt,
             [&, &companion = companion](const std::vector<uint8_t>& changed,
                                         const std::string& what, const std::string& tag,
                                         uint64_t seed) {
               // The changed companion has to be on disk before the run, as the plug-in opens it
               // there by itself; the document passed in is the unchanged one.
               scratch.Write(companion, changed);
               one(sample.bytes, path, changed, what, tag, seed);
             });
      // Made whole again before the next companion's turn, so that a failure can be put down to
      // the one input named in the message.
      scratch.Write(companion, bytes);
    }
  }
  if (failing > kMaxListed) {
    report.Fail("robustness: " + name + ": " + std::to_string(failing - kMaxListed) +
                " more failing case(s)");
  }
  return report;
}

// ---- allocation failure ----

Report CheckAllocationFailure(const Subject& subject, const Sample& sample) {
  // A first run without failures gives the reference and the number of allocations. The document
  // is then run again with one chosen allocation failing each time, and each result must be a
  // refusal, a reported loss or unchanged content.
  Report report;
  const std::string name = Name(sample);
  RunOptions options;
  options.keepTrace = false;
  PlatformResetCounts();
  const RunResult ref = RunDocument(subject, sample.bytes, sample.path, options);
  const uint32_t count = PlatformAllocCount();
  constexpr uint32_t kMaxTries = 300;
  // Rounded up so that at most 300 runs are made. For 1000 allocations the step is 4, which tries
  // 1, 5, 9 and so on to 997, or 250 runs.
  const uint32_t step = count <= kMaxTries ? 1 : (count + kMaxTries - 1) / kMaxTries;
  size_t failing = 0;
  for (uint32_t n = 1; n <= count; n += step) {
    const std::string where =
        name + " (allocation " + std::to_string(n) + " of " + std::to_string(count) + " failed)";
    // Reset for each run, so that `n` counts from the beginning of this run and not from the
    // reference.
    PlatformResetCounts();
    PlatformFailNthAlloc(n);
    Watchdog::Arm(Seconds(sample, 1), "the allocation check of " + where);
    const RunResult r = RunDocument(subject, sample.bytes, sample.path, options);
    Watchdog::Disarm();
    // Switched off again before the result is judged, so that no allocation outside the run is
    // made to fail.
    PlatformFailNthAlloc(0);
    Report one;
    Judge(one, where, r);
    // The rule (README): the open or the read ends with the out-of-memory
    // code, or the plug-in goes on and reports the loss through
    // SOREPORTERROR (SO_ERROR_NOMEMORY); otherwise the content is the same.
    const bool refused = !r.opened && r.openResult == SF_OPEN_NOMEMORY;
    const bool failed =
        r.opened && r.end == host::StepResult::Failed && r.failureCode == SF_OPEN_NOMEMORY;
    // More reports than in the reference, not just any: a document may lead to such a report
    // without a failed allocation, and that must not pass for an answer to this one.
    const bool reported = r.memoryReports > ref.memoryReports;
    // A failed allocation need not matter, for instance when the plug-in can do without it; then
    // the outcome and every event have to be the same as before.
    const bool same = r.opened == ref.opened && r.openResult == ref.openResult &&
                      r.end == ref.end && r.events == ref.events;
    if (!refused && !failed && !reported && !same) {
      std::string how = r.Outcome();
      // Tells a refusal with the wrong code from one that the reference shows as well.
      if (!r.opened && r.openResult != ref.openResult) how += ", not " + std::to_string(SF_OPEN_NOMEMORY);
      if (r.opened && r.end == host::StepResult::Failed) {
        how += ", not " + std::to_string(SF_OPEN_NOMEMORY);
      }
      std::string reportedText = " and no out-of-memory error (SOREPORTERROR " +
                                 std::to_string(SO_ERROR_NOMEMORY) + ") reported";
      if (r.errorReports > ref.errorReports) {
        reportedText += " (only error " + std::to_string(r.firstErrorCode) + ")";
      }
      one.Fail("allocation: " + where + ": the document is " + how +
               (r.opened && r.end != host::StepResult::Failed ? " with other content than without the failure"
                                                              : std::string()) +
               reportedText + ", a silent difference" +
               (r.opened ? "; " + FirstDifference(ref.events, r.events) : std::string()));
    }
    report.runs += one.runs;
    // Leaks and protocol faults found by Judge count here too, even when the failed allocation
    // itself was answered properly.
    if (!one.ok() && ++failing <= kMaxListed) {
      report.failures.insert(report.failures.end(), one.failures.begin(), one.failures.end());
    }
  }
  if (failing > kMaxListed) {
    report.Fail("allocation: " + name + ": " + std::to_string(failing - kMaxListed) +
                " more failing allocation(s)");
  }
  return report;
}

// ---- record access ----

namespace {

// The records of a read: for each record break, its section, key and the
// events of the record (from the break or announcement before it up to the
// break itself).
class RecordWatch final : public host::OutputSink {
 public:
  // Keeps a reference to the model, which must outlive the watch. The model also has to receive
  // each call first, because the event count read at a break is meant to include that break.
  explicit RecordWatch(const Model& model) : model_(model) {}
  // Events `begin` up to but not including `end`. If two record breaks are events 4 and 9, the
  // second record has begin 5 and end 10.
  struct Record {
    size_t section = 0;
    uint32_t key = 0;
    size_t begin = 0;
    size_t end = 0;
  };
  void OnCall(const host::Call& call) override {
    if (call.id == SO_SETSECTIONTYPE) {
      // A new section starts without fields; they are counted again from its definitions.
      database_ = call.arg(0) == SO_SECTION_DATABASE;
      anyDatabase_ = anyDatabase_ || database_;
      fields_ = 0;
    } else if (call.id == SO_BEGINFIELDS) {
      fields_ = 0;
    } else if (call.id == SO_DEFINEFIELD) {
      ++fields_;
    } else if (call.id == SO_BREAK) {
      const size_t now = model_.events().size();
      lastWasRecord_ = database_ && call.arg(0) == SO_BREAK_RECORD;
      // Direct reads add no record and do not move the mark, so the number of records here stays
      // in step with the reference, which is read without them.
      if (lastWasRecord_ && !direct_) {
        records_.push_back({section_, static_cast<uint32_t>(call.arg(1)), mark_, now});
      }
      // Raised after the record is stored, so what comes before a section break belongs to the
      // section that ends there.
      if (call.arg(0) == SO_BREAK_SECTION) ++section_;
      if (!direct_) mark_ = now;
    }
  }
  void OnReturn(host::EntryPoint entry, int /*result*/) override {
    // The section's announcement is over at this point, so its events are not taken as part of the
    // first record.
    if (entry == host::EntryPoint::StreamSection) mark_ = model_.events().size();
  }
  const std::vector<Record>& records() const { return records_; }
  bool anyDatabase() const { return anyDatabase_; }
  bool database() const { return database_; }
  bool lastWasRecord() const { return lastWasRecord_; }
  size_t fields() const { return fields_; }
  void set_direct(bool direct) { direct_ = direct; }

 private:
  const Model& model_;
  std::vector<Record> records_;
  size_t section_ = 0;
  size_t mark_ = 0;
  size_t fields_ = 0;
  bool database_ = false;
  bool anyDatabase_ = false;
  bool lastWasRecord_ = false;
  bool direct_ = false;
};

// Drops the state and keeps the calls alone, so a record read directly may come under other
// formatting and still be equal. An `end` beyond the list is cut off.
std::vector<std::string> Contents(const std::vector<Event>& events, size_t begin, size_t end) {
  std::vector<std::string> out;
  for (size_t i = begin; i < end && i < events.size(); ++i) out.push_back(events[i].content);
  return out;
}

bool EmptyValue(const std::string& content) {
  // Relies on the wording of the model's event text and must change with it. The space after
  // SOEMITFIELD keeps that test from matching SOEMITFIELDTEXT.
  return (content.starts_with("SOEMITFIELD ") && content.ends_with(" value=null")) ||
         (content.starts_with("SOEMITFIELDTEXT ") && content.find(" count=0 ") != std::string::npos);
}

}  // namespace

// Reads the document twice, stopping at every break. The first read is the reference and records
// where each record lies; the second makes direct reads at chosen record stops and compares them
// with the reference. At the end the direct reads are cut out of the second read, and what remains
// must equal the first.
Report CheckRecordAccess(const Subject& subject, const Sample& sample, const Scale& scale) {
  Report report;
  const std::string name = Name(sample);
  std::string error;
  auto plugin = LoadPlugin(subject.plugin, &error);
  if (!plugin) {
    report.Fail("record access: cannot load " + subject.plugin.string() + ": " + error);
    return report;
  }
  const Guard guard(Seconds(sample, 6), "the record access check of " + name);
  // The reference: a read stopping at every break.
  Session ref(plugin, sample.bytes, sample.path, false);
  RecordWatch refWatch(ref.model());
  // Added before Open, so that no call of the opening or of the first section is missed.
  ref.document().AddSink(&refWatch);
  ref.SetPolicy(host::BreakPolicy::Every());
  if (!ref.Open(subject.fileId)) {
    report.Note("record access: " + name + " is refused; nothing to read");
    return report;
  }
  const host::StepResult refEnd = ref.Read();
  ref.Finish();
  if (!refWatch.anyDatabase()) {
    report.Note("record access: " + name + " has no database section; skipped");
    return report;
  }
  Judge(report, name + " (record access, the first read)", ref.result());
  const std::vector<Event> refEvents = ref.model().events();
  const auto& refRecords = refWatch.records();

  // The record stops tried: every one, or a seeded sample of a large table.
  std::mt19937_64 rng(scale.seed * 104729u + sample.bytes.size());
  // With few records every stop is tried. Otherwise the draws may hit the same record twice, so
  // the sample can be smaller than asked for; the first and last records are always added.
  std::vector<bool> tried(refRecords.size(), refRecords.size() <= scale.placeSample);
  if (refRecords.size() > scale.placeSample) {
    for (size_t i = 0; i < scale.placeSample; ++i) tried[rng() % refRecords.size()] = true;
    tried.front() = tried.back() = true;
  }

  Session s(plugin, sample.bytes, sample.path, false);
  RecordWatch watch(s.model());
  s.document().AddSink(&watch);
  s.SetPolicy(host::BreakPolicy::Every());
  if (!s.Open(subject.fileId)) {
    report.Fail("record access: " + name + ": the second open is refused");
    return report;
  }
  // In order and without overlap, which the removal after the loop depends on.
  std::vector<std::pair<size_t, size_t>> directs;  // events of the direct reads
  size_t listed = 0;
  auto fail = [&](const std::string& text) {
    if (listed++ < kMaxListed) report.Fail("record access: " + name + ": " + text);
  };
  // Reads one record by its key and returns the calls it made. The flag around the read tells the
  // watch to leave its records alone, and the range of events is noted even when the host could
  // not read the key.
  auto direct = [&](uint32_t key) {
    const size_t before = s.model().events().size();
    watch.set_direct(true);
    const std::optional<int16_t> answer = s.ReadRecord(key);
    watch.set_direct(false);
    const size_t after = s.model().events().size();
    directs.emplace_back(before, after);
    if (!answer) fail("the host could not read key " + std::to_string(key) + ": " + s.document().message());
    return Contents(s.model().events(), before, after);
  };
  const std::vector<uint32_t> strangers = {0, 0xFFFFFFFFu, static_cast<uint32_t>(sample.bytes.size() + 1)};
  std::vector<bool> sectionsTried;
  host::StepResult r = host::StepResult::Stopped;
  while (r != host::StepResult::Ended && r != host::StepResult::Failed) {
    r = s.Step();
    if (r != host::StepResult::Stopped || !watch.lastWasRecord()) continue;
    // The record just passed, by its index in the reference too. Records beyond the reference are
    // skipped here; the comparison of the whole read shows them.
    const size_t k = watch.records().size() - 1;
    if (k >= refRecords.size() || !tried[k]) continue;
    const auto& here = refRecords[k];
    const std::string at = "at the stop after the record of key " + std::to_string(here.key);
    const auto expected = Contents(refEvents, here.begin, here.end);
    const auto again = direct(here.key);
    if (again != expected) {
      fail(at + ", reading it directly gives another record; " + FirstDifference(expected, again));
    }
    // An earlier record of the same section.
    size_t first = k;
    while (first > 0 && refRecords[first - 1].section == here.section) --first;
    const size_t j = first + static_cast<size_t>(rng() % (k - first + 1));
    const auto earlier = Contents(refEvents, refRecords[j].begin, refRecords[j].end);
    const auto got = direct(refRecords[j].key);
    if (got != earlier) {
      fail(at + ", reading the record of key " + std::to_string(refRecords[j].key) +
           " directly gives another record; " + FirstDifference(earlier, got));
    }
    // Keys without a record are tried once per section, at its first stop that is tried; the
    // vector grows as sections turn up.
    if (sectionsTried.size() <= here.section) sectionsTried.resize(here.section + 1);
    if (sectionsTried[here.section]) continue;
    sectionsTried[here.section] = true;
    for (uint32_t key : strangers) {
      const auto empty = direct(key);
      // In a section of three fields this means four calls: three empty values, then a record
      // break that carries the key asked for. The test for no calls comes first, since back()
      // needs an element.
      const bool ok = !empty.empty() &&
                      empty.back() == "SOBREAK code=SO_BREAK_RECORD info=" + std::to_string(key) &&
                      empty.size() == watch.fields() + 1 &&
                      std::all_of(empty.begin(), empty.end() - 1, EmptyValue);
      if (!ok) {
        fail(at + ", key " + std::to_string(key) + " (which names no record) does not give " +
             std::to_string(watch.fields()) + " empty value(s) and its record break; it gives " +
             std::to_string(empty.size()) + " call(s)" +
             (empty.empty() ? std::string() : ", the first " + empty.front()));
      }
    }
  }
  // If the reference fails as well, the direct reads are not to blame.
  if (r == host::StepResult::Failed && refEnd != host::StepResult::Failed) {
    fail("with direct reads between its records the read fails: " + s.document().message());
  }
  // Without the direct reads, the read is the reference.
  std::vector<Event> sequential;
  size_t next = 0;
  const auto& events = s.model().events();
  // Copies what lies between the direct reads. With 20 events and direct reads at 5 to 8 and 8 to
  // 11, ends excluded, events 0 to 4 and 11 to 19 remain.
  for (const auto& [from, to] : directs) {
    sequential.insert(sequential.end(), events.begin() + static_cast<ptrdiff_t>(next),
                      events.begin() + static_cast<ptrdiff_t>(from));
    next = to;
  }
  sequential.insert(sequential.end(), events.begin() + static_cast<ptrdiff_t>(next), events.end());
  // Whole events are compared here, state included, so a direct read that alters the formatting in
  // force for later records is found as well.
  const std::string diff = FirstDifference(refEvents, sequential);
  if (!diff.empty()) fail("with direct reads between its records the read goes on otherwise; " + diff);
  s.Finish();
  Judge(report, name + " (record access)", s.result());
  report.runs += 1;
  return report;
}

Report CheckAll(const Subject& subject, const Sample& sample, const Scale& scale) {
  // Each check opens the document anew and runs whatever the ones before it found, so one report
  // can hold failures of several kinds.
  Report report = CheckPacing(subject, sample);
  report.Merge(CheckPlaces(subject, sample, scale));
  report.Merge(CheckRobustness(subject, sample, scale));
  report.Merge(CheckAllocationFailure(subject, sample));
  report.Merge(CheckRecordAccess(subject, sample, scale));
  return report;
}

}  // namespace sf::conformance
