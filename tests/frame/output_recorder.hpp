// An sf::Output whose routines are the test recorders (sftest::Recorder),
// and the calls it recorded as short text lines for comparing sequences.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "recorder.hpp"
#include "sf/output.hpp"

namespace sftest {

// Builds a routine table by id and an sf::Output over it. The table and the user values live in
// the same object as out, which is built from pointers to them. Construction also resets the one
// shared Recorder, so create this object before making the calls to be compared.
struct RecordingOutput {
  RecordingOutput() {
    for (int id = 1; id <= 64; ++id) {
      const int slot = sf::Output::SlotOf(id);
      // An id without a slot gives a negative number, which the cast below would turn into a huge
      // index.
      if (slot < 0) continue;
      SoRoutine r = RecorderForId(id);
      // An id that has no recorder falls back to the null routine for that id.
      table[static_cast<size_t>(slot)] = r != nullptr ? r : sf::NullRoutineForId(static_cast<unsigned>(id));
    }
    out = sf::Output(table.data(), static_cast<int>(table.size()), user);
    Recorder::Get().Reset();
  }
  std::array<SoRoutine, 64> table{};
  uint32_t user[2] = {7, 9};
  sf::Output out;
};

// Ids not named here come out as "other", still followed by their arguments in RecordedLines.
inline const char* ShortName(int id) {
  switch (id) {
    case SO_EMITCHAR: return "char";
    case SO_SETCHARATTR: return "attr";
    case SO_SETFONTHEIGHT: return "size";
    case SO_SETPARAALIGN: return "align";
    case SO_SETPARAINDENTS: return "indents";
    case SO_BEGINTABSTOPS: return "tabs{";
    case SO_DEFINETABSTOP: return "tab";
    case SO_ENDTABSTOPS: return "}tabs";
    case SO_SETMARGINS: return "margins";
    case SO_BREAK: return "break";
    case SO_SELECTFONT: return "font";
    case SO_SETPARASPACING: return "spacing";
    case SO_REPORTERROR: return "error";
    default: return "other";
  }
}

// "attr 2 1", "indents 0 0 720", ...; a tab stop's record shows as "tab".
inline std::vector<std::string> RecordedLines() {
  std::vector<std::string> lines;
  for (const OutputCall& c : Recorder::Get().calls) {
    std::string line = ShortName(c.id);
    if (c.id != SO_DEFINETABSTOP) {
      for (int64_t a : c.args) {
        line += ' ';
        line += std::to_string(a);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace sftest
