// Builds of the scripted test plug-in that close the table when the host
// stops at a row's end, chosen by SF_TABLESTOP:
//   1  closes it before returning; the next read opens it again (sound)
//   2  closes it at the start of the next read and opens it again (sound)
//   3  closes and reopens it at every row end inside a read as well
//   4  as 1, but the reopened table loses the row after the stop
// The script plug-in is compiled in here with its own filter definition
// switched off; these traits reuse its parser and player.
#include "sf/frame.hpp"

#pragma push_macro("SF_DEFINE_FILTER")
#undef SF_DEFINE_FILTER
#define SF_DEFINE_FILTER(Traits)
#include "script.cpp"
#pragma pop_macro("SF_DEFINE_FILTER")

#ifndef SF_TABLESTOP
#error "SF_TABLESTOP selects the behaviour"
#endif

namespace {

constexpr uint32_t kReopen = 0x40000000u;  // with the op: the table was closed at the stop

bool IsCall(const std::vector<Op>& ops, size_t at, int id) {
  return at < ops.size() && ops[at].kind == OpKind::Call && ops[at].id == id;
}

// A table is open before the op at `at`.
bool InTable(const std::vector<Op>& ops, size_t at) {
  int depth = 0;
  for (size_t i = 0; i < at && i < ops.size(); ++i) {
    if (IsCall(ops, i, SO_BEGINTABLE)) ++depth;
    if (IsCall(ops, i, SO_ENDTABLE)) --depth;
  }
  return depth > 0;
}

// The op after the next row-end break from `at`.
[[maybe_unused]] size_t AfterNextRow(const std::vector<Op>& ops, size_t at) {
  for (size_t i = at; i < ops.size(); ++i) {
    if (IsCall(ops, i, SO_BREAK) && ops[i].args[0].value == SO_BREAK_ROWEND) return i + 1;
  }
  return at;
}

struct TableStopTraits : ScriptTraits {
  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    const int16_t r = ScriptTraits::Open(d, fileId, path, info);
    if (r != 0 || SF_TABLESTOP != 3) return r;
    // Behind every row end that more rows follow: the table closed and opened.
    for (auto& section : d.state.script->sections) {
      auto& ops = section.read;
      for (size_t i = 0; i < ops.size(); ++i) {
        if (IsCall(ops, i, SO_BREAK) && ops[i].args[0].value == SO_BREAK_ROWEND &&
            !IsCall(ops, i + 1, SO_ENDTABLE) && InTable(ops, i)) {
          Op end;
          end.id = SO_ENDTABLE;
          Op begin;
          begin.id = SO_BEGINTABLE;
          ops.insert(ops.begin() + static_cast<ptrdiff_t>(i + 1), {end, begin});
          i += 2;
        }
      }
    }
    return 0;
  }

  static int16_t Read(Doc& d) {
    Script& script = *d.state.script;
    if (d.section.section >= script.sections.size()) return -1;
    auto& ops = script.sections[d.section.section].read;
    size_t start = d.save.op & ~kReopen;
    if ((d.save.op & kReopen) != 0) {
      if constexpr (SF_TABLESTOP == 2) d.out.EndTable();
      d.out.BeginTable();
      if constexpr (SF_TABLESTOP == 4) start = AfterNextRow(ops, start);
    }
    const Outcome o = Play(d, ops, start);
    d.save.op = static_cast<uint32_t>(o.next);
    if (o.breakCode == SO_BREAK_SECTION) {
      ++d.section.section;
      d.save.op = 0;
    } else if (SF_TABLESTOP != 3 && o.stopped && o.breakCode == SO_BREAK_ROWEND &&
               !IsCall(ops, o.next, SO_ENDTABLE) && InTable(ops, o.next)) {
      if constexpr (SF_TABLESTOP != 2) d.out.EndTable();
      d.save.op |= kReopen;
    }
    return o.result;
  }
};

}  // namespace

SF_DEFINE_FILTER(TableStopTraits)
