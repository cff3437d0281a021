// Tab-stop lists: a plug-in's entries (kind, leader, decimal character,
// position) as the SOBEGINTABSTOPS / SODEFINETABSTOP / SOENDTABSTOPS calls.
//
//   sf::TabStops<32> tabs;
//   tabs.Add(SO_TAB_DECIMAL, 1440, sf::TabLeader(1));   // '.' leader; decimal '.'
//   tabs.Send(d.out);                                    // begin, 1 stop, end
//
// TabStopWriter sends a list of any length as it is read.
//
// Formatting::Tabs (sf/format.hpp) sends a list only when it differs from
// the one the host holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sf/hostif.h"
#include "sf/output.hpp"

namespace sf {

// The leader characters most formats number 0 to 3: none (a space), dots,
// hyphens, a line. Other codes give the space.
constexpr uint16_t TabLeader(unsigned code) {
  constexpr uint16_t kLeaders[] = {' ', '.', '-', '_'};
  return code < 4 ? kLeaders[code] : uint16_t{' '};
}

// The character a tab of a kind aligns on: '.' for a decimal tab, else none.
constexpr uint16_t TabAlignChar(uint16_t kind) {
  return kind == SO_TAB_DECIMAL ? uint16_t{'.'} : uint16_t{0};
}

struct TabEntry {
  uint16_t kind = SO_TAB_LEFT;  // SO_TAB_*
  uint16_t leader = ' ';
  uint16_t decimal = 0;  // the character a decimal tab aligns on
  int32_t position = 0;  // twips
};

constexpr SoTabStop ToTabStop(const TabEntry& e) {
  SoTabStop stop{};
  stop.type = e.kind;
  stop.alignChar = e.decimal;
  stop.leaderChar = e.leader;
  stop.position = e.position;
  return stop;
}

// SOBEGINTABSTOPS, one SODEFINETABSTOP per stop, SOENDTABSTOPS (an empty
// list clears the host's).
inline void SendTabStops(const Output& out, std::span<const SoTabStop> stops) {
  out.BeginTabStops();
  for (const SoTabStop& stop : stops) out.DefineTabStop(stop);
  out.EndTabStops();
}

// A list sent as it is read, for lists of any length: SOBEGINTABSTOPS at
// construction, one SODEFINETABSTOP per Add, SOENDTABSTOPS at End (or when
// the writer goes out of scope).
class TabStopWriter {
 public:
  explicit TabStopWriter(const Output& out) : out_(out) { out_.BeginTabStops(); }
  ~TabStopWriter() { End(); }
  TabStopWriter(const TabStopWriter&) = delete;
  TabStopWriter& operator=(const TabStopWriter&) = delete;

  void Add(const TabEntry& e) {
    if (!ended_) out_.DefineTabStop(ToTabStop(e));
  }
  void Add(uint16_t kind, int32_t position, uint16_t leader = ' ') {
    Add(TabEntry{kind, leader, TabAlignChar(kind), position});
  }
  void End() {
    if (ended_) return;
    out_.EndTabStops();
    ended_ = true;
  }

 private:
  const Output& out_;
  bool ended_ = false;
};

// A list of at most N stops in the order the document gives them.
template <size_t N>
class TabStops {
 public:
  static constexpr size_t kCapacity = N;

  // False (and nothing added) when the list is full.
  bool Add(const TabEntry& e) {
    if (count_ >= N) return false;
    stops_[count_++] = ToTabStop(e);
    return true;
  }
  // A stop of a kind with the usual decimal character.
  bool Add(uint16_t kind, int32_t position, uint16_t leader = ' ') {
    return Add(TabEntry{kind, leader, TabAlignChar(kind), position});
  }
  void Clear() { count_ = 0; }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == N; }
  std::span<const SoTabStop> stops() const { return {stops_, count_}; }
  operator std::span<const SoTabStop>() const { return stops(); }  // NOLINT: a list is its stops

  void Send(const Output& out) const { SendTabStops(out, stops()); }

 private:
  SoTabStop stops_[N] = {};
  size_t count_ = 0;
};

}  // namespace sf
