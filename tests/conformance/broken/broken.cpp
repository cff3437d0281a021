// Deliberately broken builds of the scripted test plug-in, one fault each,
// chosen by SF_BROKEN, to show that the conformance checks catch them:
//   1  keeps its position in module data instead of the SaveData
//   2  repeats the paragraph it stopped after (every other stop)
//   3  never ends: at the end of data it sends empty paragraphs forever
//   4  leaks a global block per document
//   5  leaves a companion HostFile open
//   6  reads one byte past a buffer on every read
// The script plug-in is compiled in here with its own filter definition
// switched off; the broken traits reuse its parser and player.
#include "sf/frame.hpp"
#include "sf/platform.h"

#pragma push_macro("SF_DEFINE_FILTER")
#undef SF_DEFINE_FILTER
#define SF_DEFINE_FILTER(Traits)
#include "script.cpp"
#pragma pop_macro("SF_DEFINE_FILTER")

#ifndef SF_BROKEN
#error "SF_BROKEN selects the fault"
#endif

namespace {

constexpr uint32_t kRepeated = 0x80000000u;

uint32_t gNext = 0;  // fault 1: the position outside the SaveData

// The op after the break before the one at `at` (the paragraph's start).
[[maybe_unused]] size_t ParagraphStart(const std::vector<Op>& ops, size_t at) {
  while (at > 0) {
    --at;
    if (ops[at].kind == OpKind::Call && ops[at].id == SO_BREAK) return at + 1;
  }
  return 0;
}

[[maybe_unused]] bool StopAtBreak(const Outcome& o) {
  return o.stopped && o.breakCode != 0 && o.breakCode != SO_BREAK_EOF &&
         o.breakCode != SO_BREAK_SECTION;
}

struct BrokenTraits : ScriptTraits {
  static int16_t Open(Doc& d, uint16_t fileId, const char* path, OpenInfo* info) {
    const int16_t r = ScriptTraits::Open(d, fileId, path, info);
    if (r != 0) return r;
    gNext = 0;
    if constexpr (SF_BROKEN == 3) {
      for (auto& section : d.state.script->sections) {
        for (Op& op : section.read) {
          if (op.id == SO_BREAK && op.args[0].value == SO_BREAK_EOF) {
            op.args[0].value = SO_BREAK_PARAGRAPH;
          }
        }
      }
    }
    if constexpr (SF_BROKEN == 4) GlobalAlloc(GHND, 64);
    if constexpr (SF_BROKEN == 5) sf::HostFileOpenBeside(d.fs()->hostFile, path);
    return 0;
  }

  static int16_t Read(Doc& d) {
    Script& script = *d.state.script;
    if (d.section.section >= script.sections.size()) return -1;
    auto& ops = script.sections[d.section.section].read;
    if constexpr (SF_BROKEN == 6) {
      std::vector<uint8_t> buffer(ops.size() + 1);
      volatile uint8_t past = buffer.data()[buffer.size()];
      (void)past;
    }
    const uint32_t saved = d.save.op;
    uint32_t start = saved & ~kRepeated;
    if constexpr (SF_BROKEN == 1) start = gNext;
    Outcome o = Play(d, ops, start);
    if constexpr (SF_BROKEN == 3) {
      while (!o.stopped && !ops.empty()) o = Play(d, ops, ops.size() - 1);
    }
    d.save.op = static_cast<uint32_t>(o.next);
    if constexpr (SF_BROKEN == 2) {
      if (StopAtBreak(o) && (saved & kRepeated) == 0) {
        d.save.op = static_cast<uint32_t>(ParagraphStart(ops, o.next - 1)) | kRepeated;
      }
    }
    gNext = d.save.op;
    if (o.breakCode == SO_BREAK_SECTION) {
      ++d.section.section;
      d.save.op = 0;
      gNext = 0;
    }
    return o.result;
  }
};

}  // namespace

SF_DEFINE_FILTER(BrokenTraits)
