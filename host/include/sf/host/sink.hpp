// What the host's output routines hand on: one decoded Call per output
// call, given to every sink of the document.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sf/hostif.h"

namespace sf::host {

// The entry points a document's driver calls, for sinks that follow them.
enum class EntryPoint {
  AllocProc,
  LocalUp,
  SetSortN,
  SetUser,
  StreamOpen,
  StreamSection,
  StreamRead,
  StreamTell,
  GetData,
  GetSectionData,
  SetData,
  SetSectionData,
  StreamSeek,
  StreamClose,
  LocalDown,
  FreeProc,
  StreamReadRecord,
  DoSpecial
};
const char* EntryPointName(EntryPoint entry);

// One output call, with every argument copied out of the plug-in.
//
// args holds the routine's own word and dword arguments in their order,
// pointers left out. A pointer argument is copied: `record` for a pointer
// to a record (SoTabStop, SoValueCell, the SoTextCellInfo of
// SOEMITCELLTEXT, the two words of SOGETCOLUMNRANGE, ...), `data` for bytes
// and strings (text chunks by their count, object and attribute data by
// their byte count, face and section names up to their zero, field values
// by their storage type, bitmap bands by the size the header gives). The
// matching *Null flag tells a null pointer.
struct Call {
  uint16_t id = 0;
  uint8_t argc = 0;
  std::array<int64_t, 6> args;  // the first argc are set
  std::span<const uint8_t> record;
  std::span<const uint8_t> data;
  bool recordNull = false;
  bool dataNull = false;
  // SOEMITFIELD: the storage type its value was copied by, -1 when the
  // field list does not say.
  int32_t storage = -1;
  // What the host answered (SOBREAK, SOGETCOLUMNRANGE, SOLOADINDEXBLOCK).
  int16_t answer = 0;
  // The words SOGETCOLUMNRANGE filled in.
  std::array<uint16_t, 2> range{};

  int64_t arg(size_t i) const { return i < argc ? args[i] : 0; }
  void Push(int64_t value) {
    if (argc < args.size()) args[argc++] = value;
  }
  // The record, zero-padded when fewer bytes were copied.
  template <class R>
  R As() const {
    R r{};
    if (!record.empty()) std::memcpy(&r, record.data(), std::min(sizeof r, record.size()));
    return r;
  }
  std::string_view Text() const {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
  }
};

// The Call of one SOEMITCHAR.
inline Call CharCall(uint16_t c) {
  Call call;
  call.id = SO_EMITCHAR;
  call.Push(c);
  return call;
}

// What a sink keeps of the reading at a place (the validator: the lists and
// tables open there). It is noted with every bookmark and handed back when
// the bookmark is restored; each sink finds its own kind among them.
struct SinkPlace {
  virtual ~SinkPlace() = default;
};
using SinkPlaces = std::vector<std::shared_ptr<const SinkPlace>>;

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void OnCall(const Call& call) = 0;
  // A sink that answers true may get consecutive SOEMITCHAR calls of one
  // entry point together, through OnChars, at the next other call or when
  // the entry point returns: the driver gathers them only when every sink
  // of the document answers true. The others see one OnCall each.
  virtual bool TakesCharRuns() const { return false; }
  // Characters of consecutive SOEMITCHAR calls, in their order.
  virtual void OnChars(std::span<const uint16_t> chars) {
    for (uint16_t c : chars) OnCall(CharCall(c));
  }
  // Around each entry point the driver calls for the document.
  virtual void OnEntry(EntryPoint /*entry*/) {}
  virtual void OnReturn(EntryPoint /*entry*/, int /*result*/) {}
  // After a successful SFSTREAMOPEN, with the OpenInfo as the plug-in left it.
  virtual void OnOpened(uint16_t /*fileId*/, const OpenInfo& /*info*/) {}
  // The driver's own findings (a read that was not stopped, a file left
  // open, a call for a closed document ...).
  virtual void OnHostNote(std::string_view /*note*/) {}
  // Noted with a bookmark (Document::Mark); null when the sink keeps
  // nothing of the place.
  virtual std::shared_ptr<const SinkPlace> NotePlace() const { return nullptr; }
  // After a bookmark was restored, with what the sinks noted with it (also
  // the sinks of another document on the same file).
  virtual void ReturnedTo(const SinkPlaces& /*noted*/) {}
};

// The name of an output routine ("SOEMITCHAR"), or null for an unknown id.
const char* RoutineName(unsigned id);
// The id of a routine name, or -1.
int RoutineIdOfName(std::string_view name);

}  // namespace sf::host
