// The document driver: one open document of one plug-in.
//
// Calling order, as every plug-in is tested against it:
//
//   SFALLOCPROC                      a new instance; 0 refuses the document
//   SFLOCALUP(file)                  the stream; a null stream refuses it
//   SFSETSORTN(id, routine)          for every callable id (all of 1 to 63
//                                    but 30, 31, 33, 50)
//   SFSETUSER(index, generation)     the document's place in the host's
//                                    table of open documents and the
//                                    generation of that place
//   SFSTREAMOPEN(stream, FileId, path, OpenInfo)
//                                    OpenInfo pre-filled with the class and
//                                    type name of the FileId and character
//                                    set 3; the type name is terminated
//                                    after the call; any non-zero result is
//                                    a refusal (SFLOCALDOWN and SFFREEPROC
//                                    follow, no SFSTREAMCLOSE)
//   then, per section:
//     [place where the section begins: SFSTREAMTELL, SFGETDATA,
//      (SFGETSECTIONDATA); right after SFSTREAMOPEN for the first section,
//      after the read that ended the section before (break 3) for others]
//     SFSTREAMSECTION
//     SFSTREAMREAD ... until a break 3 (the next section follows) or 2 (end)
//     [SFSTREAMREADRECORD(stream, key): a record read directly, only in a
//      database section, after its announcement or after a read that
//      stopped (not after the break that ended the section); the key is
//      one that a record break of this section gave, or any other value,
//      which names no record]
//   [SFDOSPECIAL(stream, 0, request block, progress routine, progress
//      value, &result, 0, 0): a special request (an archive member written
//      out), at any time between SFSTREAMOPEN and SFSTREAMCLOSE but never
//      from inside another entry point (so never from an output call); it
//      leaves the place of the reading as it was]
//   SFSTREAMCLOSE, SFLOCALDOWN, SFFREEPROC, then the host closes its file.
//
// Break answers are 0 or 1 only: always 1 to code 2 and code 3; other
// codes by the policy (stop at sections and the end only, at every break,
// or at every n-th break). A read that returns -1 (or any non-zero value)
// right after break 2 or 3 ends the document or section; anywhere else it
// is a failure.
//
// SFGETDATA and SFSETDATA (and the section data routines) are given a
// buffer of exactly the size the plug-in declared (SFGETINFO codes 1 and
// 11), which ends where an inaccessible page begins: a plug-in that reads
// or writes past its declared size faults at once, in every build.
//
// Returning to a place (Bookmark): the bookmark holds the plug-in's
// identity (name, SFGETINFO codes 1, 8, 9, 11, 12), the section index, the
// place where that section began and the place itself; a place is the
// SaveData and the SectionData taken with SFSTREAMTELL + SFGETDATA
// (+ SFGETSECTIONDATA). Restore does:
//   SFSETDATA(section begin), SFSETSECTIONDATA(section begin), SFSTREAMSEEK
//   SFSTREAMSECTION        (its output is discarded when the host already
//                           has the section)
//   SFSETDATA(place), SFSETSECTIONDATA(place), SFSTREAMSEEK
//   and the next step is SFSTREAMREAD.
// So a plug-in whose section description, cursor or chart choice is set up
// by SFSTREAMSECTION finds it set up for the right section.
//
// The rules of the text model that every word-processor plug-in relies on:
//  1. At the start of every SFSTREAMREAD the character attributes count as
//     all off: plug-ins re-send only the attributes that are on. Paragraph
//     formatting, font, size, tab stops, margins and the table context
//     carry over until changed.
//  2. SFSTREAMSECTION may be called again for a section already announced
//     (the host does so at every return to a place), so a plug-in frees or
//     reuses what its previous call for that section allocated.
//  3. An open sub-document (SO_BREAK_SUBDOCBEGIN without its
//     SO_BREAK_SUBDOCEND yet) carries over a stop like the paragraph
//     formatting: a read that begins inside one sends SOSETSUBDOCTYPE with
//     its kind among the state it re-sends, and that continues the open
//     sub-document; it begins none. Only SO_BREAK_SUBDOCBEGIN does, and its
//     kind is the next SOSETSUBDOCTYPE. The renderer prints a label when a
//     sub-document begins or changes kind, not for the same kind again.
//
// Output routines: every callable id is installed. Data passed by pointer
// is copied during the call, bounded by its count (see Call). The host
// answers SOGETCOLUMNRANGE with the real range (row order: 0 to the number
// of SODEFINECOLUMN - 1; column order, after SOSETSHEETINFO: 0 to rows - 1;
// never above 32767; (1, 0) when empty) and keeps the 256-byte blocks of
// SOSTOREINDEXBLOCK numbered 0, 1, 2 for the document's open life;
// SOLOADINDEXBLOCK of an unknown block answers -1 and leaves the buffer
// untouched. A section announced again stores its blocks under the same
// numbers as the first time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/sink.hpp"
#include "sf/platform.h"

namespace sf::host {

struct BreakPolicy {
  enum class Kind { SectionsOnly, EveryBreak, EveryNth };
  Kind kind = Kind::SectionsOnly;
  uint32_t n = 1;
  static BreakPolicy Sections() { return {}; }
  static BreakPolicy Every() { return {Kind::EveryBreak, 1}; }
  static BreakPolicy EveryNth(uint32_t n) { return {Kind::EveryNth, n == 0 ? 1 : n}; }
};

// A place: the SaveData and SectionData as the plug-in gave them.
struct Place {
  std::vector<uint8_t> saveData;
  std::vector<uint8_t> sectionData;
  bool operator==(const Place&) const = default;
};

struct PluginIdentity {
  std::string name;
  uint16_t saveDataSize = 0;
  std::string buildDate;
  std::string buildTime;
  uint16_t sectionDataSize = 0;
  uint32_t signature = 0;
  bool operator==(const PluginIdentity&) const = default;
  static PluginIdentity Of(const Plugin& plugin);
};

struct Bookmark {
  PluginIdentity plugin;
  size_t section = 0;
  Place sectionBegin;
  Place place;
  SinkPlaces sinkPlaces;  // what the sinks noted at the place
};

// What one step of reading came to.
enum class StepResult {
  Stopped,       // the host stopped the read at a break; the section goes on
  SectionEnded,  // break 3: the next step announces the next section
  Ended,         // break 2: the document is read
  Failed         // the plug-in failed (see failureCode)
};

// Output mode: decoded calls for the sinks, or routines that do nothing
// (for measuring a plug-in alone: breaks answered 0, 2 and 3 answered 1;
// a section's layout calls and the column range are still the host's own,
// so that a sheet's cells are all read).
enum class OutputMode { Decode, NoOp };

class Document final : public OpenContext {
 public:
  // The file is not owned and must outlive the document.
  Document(std::shared_ptr<Plugin> plugin, HostFileBase& file);
  // The document owns the file.
  Document(std::shared_ptr<Plugin> plugin, std::unique_ptr<HostFileBase> file);
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void AddSink(OutputSink* sink) {
    sinks_.push_back(sink);
    gatherChars_ = std::all_of(sinks_.begin(), sinks_.end(),
                               [](const OutputSink* s) { return s->TakesCharRuns(); });
  }
  void SetPolicy(BreakPolicy policy) { policy_ = policy; }
  void SetOutputMode(OutputMode mode) { mode_ = mode; }
  // Once this many output calls were made (0: no limit), every break is
  // answered 1, so that a plug-in that keeps sending breaks returns.
  void SetOutputBudget(uint64_t calls) { outputBudget_ = calls; }
  // The columns SOGETCOLUMNRANGE answers from now on (0-based, as given),
  // in place of the section's own; for reading only part of a sheet.
  void SetColumnRange(uint16_t first, uint16_t last) { columnRange_ = std::array<uint16_t, 2>{first, last}; }
  // From now on SOLOADINDEXBLOCK answers -1 for every block numbered `from`
  // or more, as a host that lost them would (for tests).
  void FailIndexBlockLoads(size_t from) { failLoadsFrom_ = from; }
  // Output calls the plug-in made for this document.
  uint64_t outputCalls() const;

  // The opening sequence up to SFSTREAMOPEN. True when the plug-in accepts
  // the document; otherwise openResult() holds its code (or the host's
  // reason in message()).
  bool Open(uint16_t fileId, const std::string& path);
  // One step: SFSTREAMSECTION first when a section is due, then one
  // SFSTREAMREAD.
  StepResult Step();
  // Steps until the end or a failure; Ended or Failed.
  StepResult ReadToEnd();
  // Announces the section that is due (SFSTREAMSECTION) without reading;
  // true when one was announced. Step() announces a due section itself.
  bool BeginSection();
  // A record of the current database section read directly through
  // SFSTREAMREADRECORD with a key a record break gave (or any other: the
  // plug-in then delivers every field empty). The plug-in's answer, or
  // nothing (with message()) when no database section is being read: before
  // its announcement, after the break that ended it, or in a plug-in
  // without the entry point. What the plug-in reads next is unchanged.
  std::optional<int16_t> ReadRecord(uint32_t key);
  // One SFDOSPECIAL request with the host's request block and progress
  // routine; the plug-in's result word goes to *result, kNoSpecialResult
  // when the plug-in left it unwritten (one that has no special requests of
  // its own). False (with
  // message()) when the document is not open, the plug-in has no such entry
  // point, or a call of the plug-in is under way. The next step reads on
  // from where the last one stopped.
  bool DoSpecial(HGLOBAL16 requestBlock, SFPROGRESS_FN progress, uint32_t progressValue, uint16_t* result);
  static constexpr uint16_t kNoSpecialResult = 0xFFFF;
  // Notes the current place (between steps).
  std::optional<Bookmark> Mark();
  // Returns to a bookmark of this plug-in; false with message() otherwise.
  bool Restore(const Bookmark& bookmark);
  // The closing sequence; also done by the destructor.
  void Close();

  bool opened() const { return opened_; }
  int16_t openResult() const { return openResult_; }
  int16_t failureCode() const { return failureCode_; }
  const std::string& message() const { return message_; }
  const OpenInfo& openInfo() const { return openInfo_; }
  size_t section() const { return section_; }
  const Plugin& plugin() const { return *plugin_; }
  // Index blocks the plug-in stored.
  size_t indexBlockCount() const { return indexBlocks_.size(); }
  // Reads that returned without a stop, files left open and the like.
  const std::vector<std::string>& hostNotes() const { return hostNotes_; }
  // The files of the operating system that the plug-in opened beside the
  // document (companions such as style sheets), each once, in the order
  // first opened.
  const std::vector<std::filesystem::path>& companionPaths() const { return companionPaths_; }

  // OpenContext
  std::optional<std::filesystem::path> DocumentDirectory() const override;
  void Adopt(std::unique_ptr<HostFileBase> file) override;
  bool Release(HostFileBase* file) override;

  // Calls made for documents that were closed (their user values no longer
  // match an open document), since the program started.
  static uint64_t StaleCalls();
  // The routine the host installs for an id (null for an id that is not
  // callable), and the user values it gave this document, for tests that
  // call the routines themselves.
  static SoRoutine InstalledRoutine(unsigned id);
  std::pair<uint32_t, uint32_t> userValues() const { return {slot_, generation_}; }

 private:
  friend struct RoutineTable;

  template <class Fn>
  auto Enter(EntryPoint entry, Fn&& fn);
  Place TakePlace();
  bool GivePlace(const Place& place);
  bool Announce();
  void Note(std::string note);
  int16_t Deliver(Call& call);
  int16_t DeliverChar(uint16_t c);
  // Hands the gathered characters on to the sinks, if there are any.
  void FlushChars();
  [[gnu::noinline]] void HandOnChars();
  // The characters gathered; while this document holds the host's window
  // for characters (see document.cpp), SOEMITCHAR counts them there.
  size_t Gathered() const;
  void SetGathered(size_t count);
  void OpenWindow();
  static void CloseWindow();
  int16_t AnswerBreak(uint16_t code);
  void ResetSectionState();

  std::shared_ptr<Plugin> plugin_;
  std::unique_ptr<HostFileBase> ownedFile_;
  HostFileBase* file_;
  std::vector<OutputSink*> sinks_;
  BreakPolicy policy_;
  OutputMode mode_ = OutputMode::Decode;
  uint64_t outputBudget_ = 0;
  uint64_t outputCalls_ = 0;
  std::optional<std::array<uint16_t, 2>> columnRange_;

  uint16_t inst_ = 0;
  void* stream_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
  bool registered_ = false;
  bool opened_ = false;
  bool closed_ = false;
  int16_t openResult_ = 0;
  int16_t failureCode_ = 0;
  std::string message_;
  OpenInfo openInfo_{};

  // reading
  size_t section_ = 0;
  bool sectionDue_ = true;
  bool ended_ = false;
  size_t announced_ = 0;  // sections whose output the host has
  std::vector<std::optional<Place>> sectionBegins_;
  std::vector<size_t> sectionFirstBlock_;
  bool discarding_ = false;
  bool direct_ = false;   // inside SFSTREAMREADRECORD called by the host
  int entered_ = 0;       // entry points of the plug-in under way
  int sectionType_ = -1;  // of the section announced last
  uint32_t breakCount_ = 0;
  int stopCode_ = 0;      // the break answered 1 in the current read
  int lastBreak_ = 0;     // the code of the last call if it was a break, else 0
  int readsWithoutStop_ = 0;

  // decoding state of the current section
  uint16_t columns_ = 0;
  bool columnOrder_ = false;
  uint32_t sheetRows_ = 0;
  std::optional<SoBitmapHeader> bitmap_;
  std::vector<SoFieldInfo> fields_;
  size_t fieldCursor_ = 0;
  std::vector<std::array<uint8_t, sizeof(SoIndexBlock)>> indexBlocks_;
  size_t nextBlock_ = 0;
  size_t failLoadsFrom_ = SIZE_MAX;
  std::vector<uint8_t> recordCopy_;
  std::vector<uint8_t> dataCopy_;

  uint64_t lostCalls_ = 0;  // calls a sink or a copy could not take
  // Characters gathered for sinks that take them together (only inside an
  // entry point whose output the sinks see; a routine called directly
  // delivers at once).
  bool gatherChars_ = true;  // every sink takes runs
  size_t gatherLimit_ = 0;   // chars_.size() while gathering, else 0
  size_t gathered_ = 0;      // when the window is not this document's
  std::array<uint16_t, 4096> chars_{};
  std::vector<std::unique_ptr<HostFileBase>> companions_;
  std::vector<std::filesystem::path> companionPaths_;
  std::vector<std::string> hostNotes_;
  // The buffers SFGETDATA / SFSETDATA and the section data routines see,
  // made on first use.
  std::shared_ptr<uint8_t> saveBuffer_;
  std::shared_ptr<uint8_t> sectionBuffer_;
};

}  // namespace sf::host
