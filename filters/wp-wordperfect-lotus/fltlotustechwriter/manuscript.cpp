// The Lotus Manuscript plug-in: its SFGETINFO answers, file types, the open
// and the return to a place. Format blocks are read in blocks.cpp, the text
// in text.cpp.
#include <cstring>

#include "manuscript.hpp"
#include "sf/openinfo.hpp"
#include "sf/replay.hpp"

namespace manuscript {

namespace {

void ResetTabList(TabList& list) {
  for (int i = 0; i < kTabSlots; ++i) {
    list.column[i] = kNotGiven;
    list.kind[i] = kNotGiven;
  }
}

}  // namespace

void ResetOverrideSet(OverrideSet& set) {
  set = OverrideSet{};
  ResetTabList(set.tabs);
}

namespace {

LevelFormat EmptyLevelFormat(int16_t tabCount) {
  LevelFormat f{};
  f.attrMask = 0;
  f.indentMode = kNotGiven;
  f.font = 0;
  f.spacing = 100;
  f.justify = kNotGiven;
  f.tabCount = tabCount;
  return f;
}

}  // namespace

void ResetSave(Save& v) {
  std::memset(&v, 0, sizeof v);
  v.mode = kModeFirstBlock;
  v.ones[0] = 1;
  v.ones[1] = 1;
  v.blockFlags = kBlockEndedByNul | kBlockHadB | kBlockResetsB;
  v.alignSent = 4;
  v.pending = 0x0E;
  v.fontSize = 24;
  v.cLinePos = -1;
  v.bLinePos = -1;
  for (int l = 0; l < kLevels; ++l) {
    v.heading[l] = EmptyLevelFormat(kNotGiven);
    v.text[l] = EmptyLevelFormat(0);
  }
  LevelFormat t0 = v.text[0];
  t0.tabCount = 1;
  v.text[0] = t0;
}

void ResetSettings(Settings& g) {
  g.styleArea = -1;
  g.revision = 2;
  g.b1 = false;
  g.defaultLevelIndent = 0;
  for (int16_t& entry : g.levelIndent) entry = kIndentUnset;
  for (int l = 0; l < kLevels; ++l) {
    ResetTabList(g.headingTabs[l]);
    ResetTabList(g.textTabs[l]);
  }
  g.textTabs[0].column[0] = 5;
}

namespace {

// The document as the open leaves it, but for what the open of this
// document has learnt over its reads.
void StartOver(Doc& d) {
  State& st = d.state;
  ResetSettings(st.settings);
  ResetOverrideSet(st.bSet);
  ResetOverrideSet(st.cSet);
  st.firstBlockRead = false;
  st.noteMark = false;
  st.seeking = false;
}

struct ManuscriptTraits {
  static constexpr uint16_t kSaveDataSize = 290;
  static constexpr uint16_t kPrivateDataSize = 4758;
  static constexpr uint16_t kValue3 = 0;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileIdManuscript1, FILECLASS_WORDPROCESSOR, "Lotus Manuscript 1", CHARSET_PC},
      {kFileIdManuscript2, FILECLASS_WORDPROCESSOR, "Lotus Manuscript 2", CHARSET_PC}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:50:52";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = manuscript::State;

  // Every file opens; nothing is read until the first read. Both types are
  // named as the first.
  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    if (info != nullptr) sf::FillOpenInfo<ManuscriptTraits>(info, kFileIdManuscript1, CHARSET_PC);
    ResetSave(d.save);
    d.state = manuscript::State{};
    StartOver(d);
    d.state.sectionBegin = d.save;
    return 0;
  }

  static int16_t Read(Doc& d) { return ReadText(d); }

  // The SaveData is the place. The document's settings are those its reads
  // have met, unless a block after the first changed them, the place lies
  // beyond what this open has read, or a note's block changed the sets
  // there: then the document is read again silently up to the place, which
  // gives the sets too. Otherwise the sets are read back from the blocks the
  // SaveData names.
  static int16_t Seek(Doc& d) {
    State& st = d.state;
    sf::FilterStream* s = d.fs();
    const Save place = d.save;
    if (std::memcmp(&place, &st.sectionBegin, sizeof place) == 0) {
      // The beginning: what the first block sets it sets again, unless a
      // later block changed it, and then from the open's values.
      if (st.laterChange) StartOver(d);
      ResetOverrideSet(st.bSet);
      ResetOverrideSet(st.cSet);
      st.noteMark = false;
      return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
    }
    const bool replay = !st.firstBlockRead || st.laterChange || place.position > st.readUpTo ||
                        place.setsTouched != 0;
    if (replay) {
      const sf::ReplayEnd end = sf::SilentReplay<ManuscriptTraits>(d, [](Doc& doc) {
        doc.save = doc.state.sectionBegin;
        StartOver(doc);
        return sf::FilterStreamSeek(doc.fs(), 0, HOSTSEEK_SET) == 0;
      });
      st.noteMark = false;
      if (end == sf::ReplayEnd::Reached) {
        return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
      }
    }
    if (!RereadSets(d, place.position)) return -1;
    return sf::FilterStreamSeek(s, static_cast<int32_t>(place.position), HOSTSEEK_SET);
  }
};

}  // namespace
}  // namespace manuscript

SF_DEFINE_FILTER(manuscript::ManuscriptTraits)
