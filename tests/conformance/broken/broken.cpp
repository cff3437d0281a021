// Deliberately broken builds of the scripted test plug-in, one fault each,
// chosen by SF_BROKEN, to show that the conformance checks catch them:
//   1  keeps its position in module data instead of the SaveData
//   2  repeats the paragraph it stopped after (every other stop)
//   3  never ends: at the end of data it sends empty paragraphs forever
//   4  leaks a global block per document
//   5  leaves a companion HostFile open
//   6  reads one byte past a buffer on every read
//   7  re-sends the attributes on at the start of a read, except when the
//      read begins at the document's end
//   8  trusts its companion file: a cut one makes it use a null entry
//   9  drops its companion file's text silently when memory runs out
//  10  reads 32 bytes past the SaveData in SFSETDATA
//  11  (sound) reads its companion file carefully and reports a failed
//      allocation: passes every check
//
// Builds 8, 9 and 11 read the file beside the document with the document's
// name and the extension ".sty": "STY1", a count N, the index of the entry
// that names the section, then N entries of a length byte and that many
// characters. The named entry becomes the first section's name.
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

#include <string>

namespace {

// ---- the companion file (builds 8, 9 and 11) ----

struct Companion {
  HGLOBAL16 block = 0;  // the section's name, zero-terminated
};
Companion gCompanion;

std::string CompanionPath(const char* path) {
  std::string p = path != nullptr ? path : "";
  const size_t slash = p.find_last_of('/');
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
  return p + ".sty";
}

// Reads the companion; a negative open code, or 0 (with the name in
// gCompanion.block when there is one).
[[maybe_unused]] int16_t ReadCompanion(sf::FilterStream* document, const char* path) {
  gCompanion = {};
  const std::string name = CompanionPath(path);
  HostFile* file = sf::HostFileOpenBeside(document->hostFile, name.c_str());
  if (file == nullptr) return 0;
  std::vector<uint8_t> bytes;
  uint8_t chunk[256];
  uint16_t got = 0;
  while (sf::HostFileRead(file, chunk, sizeof chunk, &got) == 0 && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  sf::HostFileClose(file);
  if (bytes.size() < 6 || bytes[0] != 'S' || bytes[1] != 'T' || bytes[2] != 'Y' || bytes[3] != '1') {
    return 0;
  }
  const size_t count = bytes[4];
  const size_t wanted = bytes[5];
  // The entries that are there.
  std::vector<const uint8_t*> entries;
  size_t at = 6;
  while (entries.size() < count && at < bytes.size() && at + 1 + bytes[at] <= bytes.size()) {
    entries.push_back(&bytes[at]);
    at += 1u + bytes[at];
  }
  const uint8_t* entry = nullptr;
  if constexpr (SF_BROKEN == 8) {
    // Fault: the header's count and index are trusted; a cut file has fewer
    // entries, and the index then finds none.
    entry = wanted < entries.size() ? entries[wanted] : nullptr;
    if (count == 0) return 0;
  } else {
    if (wanted >= entries.size()) {
      return 0;  // no such entry: no name
    }
    entry = entries[wanted];
  }
  const size_t length = entry[0];
  const HGLOBAL16 block = GlobalAlloc(GHND, static_cast<uint32_t>(length + 1));
  if (block == 0) {
    // Build 9 goes on without the name and says nothing; build 11 refuses.
    if constexpr (SF_BROKEN == 9) return 0;
    return SF_OPEN_NOMEMORY;
  }
  auto* text = static_cast<char*>(GlobalLock(block));
  if (text == nullptr) {
    GlobalFree(block);
    if constexpr (SF_BROKEN == 9) return 0;
    return SF_OPEN_NOMEMORY;
  }
  std::memcpy(text, entry + 1, length);
  text[length] = '\0';
  GlobalUnlock(block);
  gCompanion.block = block;
  return 0;
}

void FreeCompanion() {
  if (gCompanion.block != 0) GlobalFree(gCompanion.block);
  gCompanion = {};
}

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
    if constexpr (SF_BROKEN == 8 || SF_BROKEN == 9 || SF_BROKEN == 11) {
      const int16_t c = ReadCompanion(d.fs(), path);
      if (c != 0) {
        ScriptTraits::Close(d);
        return c;
      }
    }
    return 0;
  }

  static int16_t Section(Doc& d) {
    const int16_t r = ScriptTraits::Section(d);
    if (d.section.section == 0 && gCompanion.block != 0) {
      if (const auto* name = static_cast<const char*>(GlobalLock(gCompanion.block))) {
        d.out.SetSectionName(name);
        GlobalUnlock(gCompanion.block);
      }
    }
    return r;
  }

  static void Close(Doc& d) {
    FreeCompanion();
    ScriptTraits::Close(d);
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
    if constexpr (SF_BROKEN == 7) {
      // The attributes the ops before the place left on are sent again,
      // as the text model asks, but not for a read that begins at the end.
      const bool atEnd = start < ops.size() && ops[start].id == SO_BREAK &&
                         ops[start].args[0].value == SO_BREAK_EOF;
      if (!atEnd) {
        std::vector<std::pair<uint16_t, bool>> on;
        for (size_t i = 0; i < start && i < ops.size(); ++i) {
          if (ops[i].kind != OpKind::Call || ops[i].id != SO_SETCHARATTR) continue;
          const auto attr = static_cast<uint16_t>(ops[i].args[0].value);
          std::erase_if(on, [attr](const auto& a) { return a.first == attr; });
          if (ops[i].args[1].value != SO_OFF) on.emplace_back(attr, true);
        }
        for (const auto& a : on) d.out.SetCharAttr(a.first, SO_ON);
      }
    }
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

#if SF_BROKEN == 10
// The frame's SFSETDATA under another name; the exported one reads past the
// SaveData first.
#define SFSETDATA SfFrameSetData
SF_DEFINE_FILTER(BrokenTraits)
#undef SFSETDATA
SF_EXPORT void SFSETDATA(const void* d, uint16_t inst) {
  if (d != nullptr) {
    uint8_t copy[sizeof(ScriptSave) + 32];
    std::memcpy(copy, d, sizeof copy);  // fault: 32 bytes more than declared
    SfFrameSetData(copy, inst);
  }
}
#else
SF_DEFINE_FILTER(BrokenTraits)
#endif
