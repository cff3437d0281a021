// The model of the effective state: which calls set state, which are
// content, and which open a definition list whose whole is one state item.
#include <algorithm>
#include <optional>
#include <string>

#include "sf/conformance/conformance.hpp"
#include "sf/host/trace.hpp"

namespace sf::conformance {
namespace {

// State calls update a keyed map instead of making an event; Content calls become events that
// carry the state then in force. Ignored calls leave no trace, except that within an open list
// every call is taken into the list's text.
enum class Role { Content, State, ListBegin, ListEnd, Ignored };

struct RoleOf {
  int id;
  Role role;
  // Two calls may share a key: SO_SELECTFONT and SO_SELECTFONTBYNAME both write "font", so the
  // later one replaces the earlier.
  const char* key;  // the state item it sets (State, ListBegin)
};

// Everything not listed is content.
constexpr RoleOf kRoles[] = {
    {SO_SETCHARATTR, Role::State, "attr"},
    {SO_SETFONTHEIGHT, Role::State, "size"},
    {SO_SETPARAALIGN, Role::State, "align"},
    {SO_SETPARAINDENTS, Role::State, "indents"},
    {SO_BEGINTABSTOPS, Role::ListBegin, "tabs"},
    {SO_ENDTABSTOPS, Role::ListEnd, ""},
    {SO_SETMARGINS, Role::State, "margins"},
    {SO_SETSUBDOCTYPE, Role::State, "subdoc"},
    {SO_BEGINCOLUMNS, Role::ListBegin, "columns"},
    {SO_BEGINFIELDS, Role::ListBegin, "fields"},
    {SO_ENDCOLUMNS, Role::ListEnd, ""},
    {SO_ENDFIELDS, Role::ListEnd, ""},
    {SO_SETSECTIONTYPE, Role::State, "section"},
    {SO_SETSECTIONNAME, Role::State, "sectionname"},
    {SO_SETDATEBASE, Role::State, "datebase"},
    {SO_GETCOLUMNRANGE, Role::Ignored, ""},
    {SO_STOREINDEXBLOCK, Role::Ignored, ""},
    {SO_LOADINDEXBLOCK, Role::Ignored, ""},
    {SO_DEFINEBITMAP, Role::State, "bitmap"},
    {SO_BEGINPALETTE, Role::ListBegin, "palette"},
    {SO_ENDPALETTE, Role::ListEnd, ""},
    {SO_BEGINFONTTABLE, Role::ListBegin, "fonttable"},
    {SO_ENDFONTTABLE, Role::ListEnd, ""},
    {SO_SELECTFONT, Role::State, "font"},
    {SO_SELECTFONTBYNAME, Role::State, "font"},
    {SO_SETPARASPACING, Role::State, "spacing"},
    {SO_BEGINARCHIVEINFO, Role::ListBegin, "archiveinfo"},
    {SO_ENDARCHIVEINFO, Role::ListEnd, ""},
    {SO_DEFINEVECTOR, Role::State, "vector"},
    {SO_SETDRAWATTR, Role::State, "drawattr"},
    {SO_DEFINEROW, Role::State, "row"},
    {SO_DEFINECELL, Role::State, "cells"},
    {SO_SETSHEETINFO, Role::State, "sheet"},
};

// Callers treat nullptr as content, so an id missing from the table still yields an event.
const RoleOf* Find(unsigned id) {
  for (const RoleOf& r : kRoles) {
    if (static_cast<unsigned>(r.id) == id) return &r;
  }
  return nullptr;
}

}  // namespace

void Model::OnEntry(host::EntryPoint entry) {
  if (entry == host::EntryPoint::StreamRead) {
    ClearAttributes();
    // Needed by TableGoesOn: a table counts as going on only if a read lies between the row stop
    // and the new SO_BEGINTABLE.
    if (table_.atRowStop) readSinceRowStop_ = true;
  } else if (entry == host::EntryPoint::StreamClose) {
    // A table closed at the last stop and never opened again was closed.
    Push(std::nullopt);
  } else if (entry == host::EntryPoint::StreamSection) {
    inAnnouncement_ = true;
    if (!ignoreAnnouncements_) {
      sectionStarts_.push_back(events_.size());
      state_.clear();
      stateDirty_ = true;
    }
  }
}

void Model::OnReturn(host::EntryPoint entry, int /*result*/) {
  if (entry != host::EntryPoint::StreamSection) return;
  inAnnouncement_ = false;
  // Taken on return, once the announcement's calls have been applied to the cleared state.
  if (!ignoreAnnouncements_) sectionStates_.push_back(state_);
}

// The prefix matches the keys OnCall builds for SO_SETCHARATTR, such as "attr:3". Keys of the form
// "drawattr:3" do not start with it and survive a read.
void Model::ClearAttributes() {
  for (auto it = state_.begin(); it != state_.end();) {
    if (it->first.starts_with("attr:")) {
      it = state_.erase(it);
      stateDirty_ = true;
    } else {
      ++it;
    }
  }
}

// Starts a fresh event list from a given state and table stop. An end held in the table stop comes
// out ahead of the first event pushed here. From now on the calls made during section
// announcements are dropped, as the given state stands in for them.
void Model::Continue(const std::map<std::string, std::string>& state, const TableStop& table) {
  events_.clear();
  table_ = table;
  readSinceRowStop_ = false;
  state_ = state;
  stateDirty_ = true;
  listKind_ = 0;
  listText_.clear();
  breaks_ = 0;
  ignoreAnnouncements_ = true;
}

// Joins the values in key order, so the order in which items were set does not show. Events share
// the returned string; a change makes a new one and leaves earlier events untouched.
const std::shared_ptr<const std::string>& Model::StateText() {
  if (stateDirty_ || !stateText_) {
    std::string text;
    for (const auto& [key, value] : state_) {
      if (!text.empty()) text += " | ";
      text += value;
    }
    // State that changed and changed back, such as an attribute switched on and off between two
    // events, keeps the same shared string.
    if (!stateText_ || *stateText_ != text) {
      stateText_ = std::make_shared<const std::string>(std::move(text));
    }
    stateDirty_ = false;
  }
  return stateText_;
}

namespace {

// Characters are most of the calls: a short form of their trace line.
std::string CharacterLine(int64_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "SOEMITCHAR character=0x0000";
  // Fills the zeros from the right, one hex digit per four bits: 0x41 puts 1 last and 4 before it,
  // giving 0x0041. Only the low 16 bits appear.
  for (size_t i = 0; i < 4; ++i) {
    text[text.size() - 1 - i] = kHex[(static_cast<uint64_t>(c) >> (4 * i)) & 0xF];
  }
  if (c >= 0x20 && c < 0x7F) {
    text += " '";
    text += static_cast<char>(c);
    text += '\'';
  }
  return text;
}

}  // namespace

// Any event ends the chance that a table goes on, so a held table end is released first, in its
// original place. With nullopt it only releases that end.
void Model::Push(std::optional<Event> event) {
  if (table_.closedEnd) events_.push_back(std::move(*table_.closedEnd));
  table_ = {};
  readSinceRowStop_ = false;
  if (event) events_.push_back(std::move(*event));
}

// Hides the close and reopen of a table around a stop at a row's end. The SO_ENDTABLE after the
// stop is held; if a read and then SO_BEGINTABLE follow with no event between, both are dropped
// and counted once. Returns true when the call has been dealt with.
bool Model::TableGoesOn(const host::Call& call) {
  if (call.id == SO_ENDTABLE && table_.atRowStop && !table_.closedEnd) {
    // Built now, so that the end keeps the state and break count of its own moment even if it is
    // released later.
    table_.closedEnd = Event{host::FormatCall(call), StateText(), breaks_};
    return true;
  }
  if (call.id == SO_BEGINTABLE && table_.closedEnd && readSinceRowStop_) {
    ++tablesGoingOn_;
    table_ = {};
    readSinceRowStop_ = false;
    return true;
  }
  return false;
}

void Model::OnCall(const host::Call& call) {
  if (ignoreAnnouncements_ && inAnnouncement_) return;
  // Skips the role search and the full formatting for the most frequent call.
  if (call.id == SO_EMITCHAR && listKind_ == 0) {
    Push(Event{CharacterLine(call.arg(0)), StateText(), breaks_});
    return;
  }
  if ((call.id == SO_BEGINTABLE || call.id == SO_ENDTABLE) && listKind_ == 0 &&
      TableGoesOn(call)) {
    return;
  }
  const RoleOf* role = Find(call.id);
  const std::string text = host::FormatCall(call);
  if (listKind_ != 0) {
    if (role != nullptr && role->role == Role::ListEnd) {
      // Any list end closes the open list, and the key comes from the begin. Find cannot fail
      // here, as listKind_ is only set from an id found in the table.
      const RoleOf* begin = Find(static_cast<unsigned>(listKind_));
      state_[begin->key] = listText_ + " ]";
      stateDirty_ = true;
      listKind_ = 0;
      return;
    }
    listText_ += ' ';
    listText_ += text;
    return;
  }
  if (inAnnouncement_ && call.id != SO_BREAK && (role == nullptr || role->role == Role::Content)) {
    // What a section's announcement says besides its description (a report
    // of what it found) belongs to the section: a return to the section's
    // start, whose announcement the host already has, does not say it again.
    state_["announcement"] += text + ' ';
    stateDirty_ = true;
    return;
  }
  if (role == nullptr || role->role == Role::Content || role->role == Role::ListEnd) {
    // A list end without its begin is content: the validator reports it.
    Push(Event{text, StateText(), breaks_});
    if (call.id == SO_BREAK) {
      // Counted after the push, so a break carries the number of breaks before it: the first has
      // 0, and what follows it has 1.
      ++breaks_;
      // A stop at a row's end may close the table; the next read opens it.
      table_.atRowStop = call.arg(0) == SO_BREAK_ROWEND && call.answer != 0;
    }
    return;
  }
  switch (role->role) {
    case Role::Ignored: return;
    case Role::ListBegin:
      // Until a list end arrives, calls are gathered as text, including a further list begin,
      // which does not nest.
      listKind_ = call.id;
      listText_ = text + " [";
      return;
    case Role::State: {
      std::string key = role->key;
      // Each attribute gets its own item, for example "attr:3", so setting one does not replace
      // another.
      if (call.id == SO_SETCHARATTR || call.id == SO_SETDRAWATTR) {
        key += ':' + std::to_string(call.arg(0));
      }
      // An attribute switched off is removed, which makes the state equal to one where it was
      // never set.
      if (call.id == SO_SETCHARATTR && call.arg(1) == SO_OFF) {
        stateDirty_ |= state_.erase(key) != 0;
      } else if (call.id == SO_DEFINECELL) {
        // Cells add up in one item in call order, where other items are replaced; SO_DEFINEROW
        // erases the item.
        state_[key] += text + ' ';
        stateDirty_ = true;
      } else {
        if (call.id == SO_DEFINEROW) state_.erase("cells");
        auto& slot = state_[key];
        if (slot != text) {
          slot = text;
          stateDirty_ = true;
        }
      }
      return;
    }
    default: return;
  }
}

}  // namespace sf::conformance
